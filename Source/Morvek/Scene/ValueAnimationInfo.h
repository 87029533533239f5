// Plays one value animation on a target object.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{

class Object;
class ValueAnimation;
class Variant;
struct VAnimEventFrame;

// How playback maps the running time into the animation's time range. Scripts may store any value, so
// the type holds every int.
enum WrapMode : int
{
    // Repeat from the begin time.
    WM_LOOP = 0,
    // Play to the end time, then report finished.
    WM_ONCE,
    // Play to the end time and hold the last value.
    WM_CLAMP,
};

// Running state of one animation on one target; derived classes decide what a value is applied to.
class ValueAnimationInfo : public RefCounted
{
public:
    ValueAnimationInfo(ValueAnimation* animation, WrapMode wrapMode, float speed);
    ValueAnimationInfo(Object* target, ValueAnimation* animation, WrapMode wrapMode, float speed);
    ValueAnimationInfo(const ValueAnimationInfo& other);
    ~ValueAnimationInfo() override;

    // Advances the running time, applies the value and sends the events of the event frames passed;
    // true when playback is finished and the record may be dropped. The caller keeps a reference to
    // the record while it runs: event handlers may release every other one.
    bool Update(float timeStep);

    void SetWrapMode(WrapMode wrapMode) { wrapMode_ = wrapMode; }
    // Stored as given.
    void SetSpeed(float speed) { speed_ = speed; }

    Object* GetTarget() const;
    ValueAnimation* GetAnimation() const { return animation_; }
    WrapMode GetWrapMode() const { return wrapMode_; }
    float GetSpeed() const { return speed_; }
    float GetTime() const { return currentTime_; }

protected:
    virtual void ApplyValue(const Variant& newValue);

private:
    // The scaled time of the current time; sets finished for a once-played animation at its end.
    float CalculateScaledTime(float currentTime, bool& finished) const;
    // The event frames passed between the last and the new scaled time.
    void GetEventFrames(float beginTime, float endTime, PODVector<const VAnimEventFrame*>& eventFrames);

    WeakPtr<Object> target_;
    SharedPtr<ValueAnimation> animation_;
    WrapMode wrapMode_;
    float speed_;
    float currentTime_ = 0.0f;
    float lastScaledTime_ = 0.0f;
    // Reused across updates so that stepping allocates nothing once warm.
    PODVector<const VAnimEventFrame*> eventFrames_;
};

}
