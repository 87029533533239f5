/*
 * Advances one playback of a shared value animation. Update adds the speed-scaled step to the
 * running time and maps it into the animation's key range by the wrap mode. It hands the value to
 * the virtual ApplyValue and sends the target each event frame passed since the last update.
 * lastScaledTime_ carries the previous mapped time between calls, so each step collects the frames
 * between two mapped times. The base ApplyValue discards the value; derived classes supply the
 * effect.
 */
#include <Morvek/Scene/ValueAnimationInfo.h>

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Scene/ValueAnimation.h>

namespace Morvek
{

ValueAnimationInfo::ValueAnimationInfo(ValueAnimation* animation, WrapMode wrapMode, float speed) :
    animation_(animation),
    wrapMode_(wrapMode),
    speed_(Max(speed, 0.0f))
{
}

ValueAnimationInfo::ValueAnimationInfo(Object* target, ValueAnimation* animation, WrapMode wrapMode, float speed) :
    target_(target),
    animation_(animation),
    wrapMode_(wrapMode),
    speed_(Max(speed, 0.0f))
{
}

// Copies the playback state, but the copy gets a newly constructed reference count and an empty
// event scratch list.
ValueAnimationInfo::ValueAnimationInfo(const ValueAnimationInfo& other) :
    RefCounted(),
    target_(other.target_),
    animation_(other.animation_),
    wrapMode_(other.wrapMode_),
    speed_(other.speed_),
    currentTime_(other.currentTime_),
    lastScaledTime_(other.lastScaledTime_)
{
}

ValueAnimationInfo::~ValueAnimationInfo() = default;

Object* ValueAnimationInfo::GetTarget() const { return target_.Get(); }

bool ValueAnimationInfo::Update(float timeStep)
{
    // A missing animation or an expired target ends playback: true tells the caller to drop the
    // record.
    if (!animation_ || target_.Expired())
        return true;

    // Time advances even while the animation has too few keys, so keys added later play from the
    // running time.
    currentTime_ += speed_ * timeStep;
    if (!animation_->IsValid())
        return true;

    bool finished = false;
    const float scaledTime = CalculateScaledTime(currentTime_, finished);
    // Handlers below may drop the last other reference to the animation.
    SharedPtr<ValueAnimation> animation(animation_);
    ApplyValue(animation->GetAnimationValue(scaledTime));

    if (animation->HasEventFrames())
    {
        eventFrames_.Clear();
        GetEventFrames(lastScaledTime_, scaledTime, eventFrames_);
        if (!eventFrames_.Empty())
        {
            // Handlers may change the shared animation (moving its frames) or the data they receive:
            // each gets its own copy of a frame taken before the first event is sent.
            Vector<VAnimEventFrame> frames(eventFrames_.Size());
            for (unsigned i = 0; i < eventFrames_.Size(); ++i)
                frames[i] = *eventFrames_[i];
            eventFrames_.Clear();

            for (unsigned i = 0; i < frames.Size(); ++i)
            {
                Object* target = target_.Get();
                // A handler destroyed the target: the remaining events have no sender.
                if (!target)
                    break;
                target->SendEvent(frames[i].eventType_, frames[i].eventData_);
            }
        }
    }

    lastScaledTime_ = scaledTime;
    return finished;
}

void ValueAnimationInfo::ApplyValue(const Variant& /*newValue*/) {}

float ValueAnimationInfo::CalculateScaledTime(float currentTime, bool& finished) const
{
    const float beginTime = animation_->GetBeginTime();
    const float endTime = animation_->GetEndTime();

    switch (wrapMode_)
    {
    case WM_LOOP:
    {
        // Update calls this only for a valid animation, whose distinct first and last key times
        // make span above zero. A remainder below zero, from a time before the begin, is raised by
        // one span: with begin 1, end 3 and a remainder of -1, time becomes 1 and the result is 2.
        const float span = endTime - beginTime;
        float time = Mod(currentTime - beginTime, span);
        if (time < 0.0f)
            time += span;
        return beginTime + time;
    }
    case WM_ONCE:
        finished = currentTime >= endTime;
        return Clamp(currentTime, beginTime, endTime);
    case WM_CLAMP:
        return Clamp(currentTime, beginTime, endTime);
    default:
        return beginTime;
    }
}

void ValueAnimationInfo::GetEventFrames(float beginTime, float endTime, PODVector<const VAnimEventFrame*>& eventFrames)
{
    switch (wrapMode_)
    {
    case WM_LOOP:
        // Example: begin 0 and end 4, last time 3.5 and new time 0.5 collect the frames from 3.5
        // to 4, then from 0 to 0.5.
        if (beginTime < endTime)
            animation_->GetEventFrames(beginTime, endTime, eventFrames);
        else
        {
            // The time wrapped (or stood still): the rest of the period, then its start.
            animation_->GetEventFrames(beginTime, animation_->GetEndTime(), eventFrames);
            animation_->GetEventFrames(animation_->GetBeginTime(), endTime, eventFrames);
        }
        break;
    case WM_ONCE:
    case WM_CLAMP:
        animation_->GetEventFrames(beginTime, endTime, eventFrames);
        break;
    default:
        break;
    }
}

}
