/*
 * Exercises ValueAnimationInfo, which moves a running time through a ValueAnimation, hands the
 * interpolated value to ApplyValue and sends event frames as events from the target object.
 * RecordingInfo captures each applied value and Listener captures each event and its data, with an
 * optional callback that can change the animation or release the target while events are being
 * sent. The fixture's animation runs from time 1 to 3, so a loop period is 2. The cases check how
 * each wrap mode maps the time, which event frames each update sends, and how playback ends when
 * the animation, the target or its validity is missing.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Scene/ValueAnimation.h>
#include <Morvek/Scene/ValueAnimationInfo.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace Morvek;

namespace
{

class Target : public Object
{
    MORVEK_OBJECT(Target, Object);

public:
    explicit Target(Context* context) : Object(context) {}
};

// Records the values it is given.
class RecordingInfo : public ValueAnimationInfo
{
public:
    RecordingInfo(Object* target, ValueAnimation* animation, WrapMode wrapMode, float speed) :
        ValueAnimationInfo(target, animation, wrapMode, speed)
    {
    }

    std::vector<Variant> values_;

protected:
    // Stores the value instead of applying it to the target, so the tests can read back every
    // value in order.
    void ApplyValue(const Variant& newValue) override { values_.push_back(newValue); }
};

// Receives the events of the event frames, in order, and can act on them.
class Listener : public Object
{
    MORVEK_OBJECT(Listener, Object);

public:
    explicit Listener(Context* context) : Object(context) {}

    void Listen(Object* sender, const std::vector<const char*>& names)
    {
        for (const char* name : names)
            SubscribeToEvent(sender, StringHash(name), MORVEK_HANDLER(Listener, HandleEvent));
    }

    void HandleEvent(StringHash eventType, VariantMap& eventData)
    {
        received_.push_back(eventType);
        // The data is stored before onEvent_ runs, so a handler's changes never show in data_.
        data_.push_back(eventData);
        if (onEvent_)
            onEvent_(eventType, eventData);
    }

    std::vector<StringHash> received_;
    std::vector<VariantMap> data_;
    std::function<void(StringHash, VariantMap&)> onEvent_;
};

class ValueAnimationInfoTest : public ::testing::Test
{
protected:
    // Float values ten times the time, from 1 to 3, with events "A", "B" and "C" at 1, 2 and 3.
    SharedPtr<ValueAnimation> MakeAnimation()
    {
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        // Two key frames give values ten times the time in the range 1 to 3, for example 15 at
        // time 1.5.
        animation->SetKeyFrame(1.0f, Variant(10.0f));
        animation->SetKeyFrame(3.0f, Variant(30.0f));
        VariantMap data;
        data[StringHash("Index")] = 1;
        animation->SetEventFrame(1.0f, StringHash("A"), data);
        data[StringHash("Index")] = 2;
        animation->SetEventFrame(2.0f, StringHash("B"), data);
        data[StringHash("Index")] = 3;
        animation->SetEventFrame(3.0f, StringHash("C"), data);
        return animation;
    }

    static std::vector<StringHash> Names(const std::vector<const char*>& names)
    {
        std::vector<StringHash> result;
        for (const char* name : names)
            result.push_back(StringHash(name));
        return result;
    }

    // Each test gets a fresh context and target; some tests reset target_ to destroy the target in
    // the middle of playback.
    SharedPtr<Context> context_{new Context()};
    SharedPtr<Target> target_{new Target(context_)};
};

struct WrapCase
{
    const char* name;
    WrapMode wrapMode;
    float speed;
    std::vector<float> steps;
    // Applied value (ten times the scaled time) and finished flag after each step.
    std::vector<float> values;
    std::vector<bool> finished;
};

TEST_F(ValueAnimationInfoTest, WrapModesMapTheRunningTimeIntoTheAnimation)
{
    const WrapCase cases[] = {
        {"loop", WM_LOOP, 1.0f, {1.0f, 1.0f, 1.0f, 0.5f}, {10.0f, 20.0f, 10.0f, 15.0f}, {false, false, false, false}},
        // Below the begin time the remainder is shifted by one period.
        {"loop before begin", WM_LOOP, 1.0f, {0.5f}, {25.0f}, {false}},
        {"loop at double speed", WM_LOOP, 2.0f, {0.5f, 0.5f, 0.25f}, {10.0f, 20.0f, 25.0f}, {false, false, false}},
        {"once", WM_ONCE, 1.0f, {0.5f, 1.5f, 1.0f}, {10.0f, 20.0f, 30.0f}, {false, false, true}},
        {"once past the end", WM_ONCE, 1.0f, {5.0f}, {30.0f}, {true}},
        {"clamp", WM_CLAMP, 1.0f, {2.0f, 2.0f, 2.0f}, {20.0f, 30.0f, 30.0f}, {false, false, false}},
        {"unnamed mode", static_cast<WrapMode>(7), 1.0f, {2.0f, 5.0f}, {10.0f, 10.0f}, {false, false}},
        // Speed 0 never leaves time 0, before the end.
        {"once at speed 0", WM_ONCE, 0.0f, {1.0f, 100.0f}, {10.0f, 10.0f}, {false, false}},
    };
    for (const WrapCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<RecordingInfo> info(new RecordingInfo(target_, MakeAnimation(), c.wrapMode, c.speed));
        for (unsigned i = 0; i < c.steps.size(); ++i)
        {
            // Update returns whether playback has finished, and every step applies exactly one
            // value.
            EXPECT_EQ(info->Update(c.steps[i]), c.finished[i]) << "step " << i;
            ASSERT_EQ(info->values_.size(), i + 1);
            EXPECT_FLOAT_EQ(info->values_[i].GetFloat(), c.values[i]) << "step " << i;
        }
    }
}

TEST_F(ValueAnimationInfoTest, SpeedIsClampedOnlyWhenConstructed)
{
    // A negative speed is raised to 0 when passed to either constructor.
    ValueAnimationInfo info(target_, MakeAnimation(), WM_LOOP, -2.0f);
    EXPECT_EQ(info.GetSpeed(), 0.0f);
    ValueAnimationInfo withoutTarget(MakeAnimation(), WM_CLAMP, -1.0f);
    EXPECT_EQ(withoutTarget.GetSpeed(), 0.0f);
    EXPECT_EQ(withoutTarget.GetTarget(), nullptr);
    // SetSpeed stores a negative speed as given.
    info.SetSpeed(-3.0f);
    EXPECT_EQ(info.GetSpeed(), -3.0f);
    info.SetWrapMode(WM_ONCE);
    EXPECT_EQ(info.GetWrapMode(), WM_ONCE);
}

TEST_F(ValueAnimationInfoTest, MissingPartsFinishPlaybackWithoutApplyingAnything)
{
    SharedPtr<RecordingInfo> noAnimation(new RecordingInfo(target_, nullptr, WM_LOOP, 1.0f));
    // With no animation, Update reports finished at once and applies nothing.
    EXPECT_TRUE(noAnimation->Update(1.0f));

    SharedPtr<RecordingInfo> noTarget(new RecordingInfo(nullptr, MakeAnimation(), WM_LOOP, 1.0f));
    EXPECT_TRUE(noTarget->Update(1.0f));

    SharedPtr<ValueAnimation> single(new ValueAnimation(context_));
    single->SetKeyFrame(0.0f, Variant(1.0f));
    // A single key frame makes the animation invalid, so no value is applied and no event is sent.
    single->SetEventFrame(0.0f, StringHash("A"));
    SharedPtr<Listener> listener(new Listener(context_));
    listener->Listen(target_, {"A"});
    SharedPtr<RecordingInfo> invalid(new RecordingInfo(target_, single, WM_LOOP, 1.0f));
    EXPECT_TRUE(invalid->Update(0.5f));
    // Time still advanced before the validity check.
    EXPECT_EQ(invalid->GetTime(), 0.5f);
    EXPECT_TRUE(listener->received_.empty());

    SharedPtr<RecordingInfo> orphan(new RecordingInfo(target_, MakeAnimation(), WM_LOOP, 1.0f));
    // The first update applies one value; once the target is gone, the next update finishes
    // without applying another.
    EXPECT_FALSE(orphan->Update(1.0f));
    target_.Reset();
    EXPECT_TRUE(orphan->Update(1.0f));
    EXPECT_EQ(orphan->values_.size(), 1u);

    for (RecordingInfo* info : {noAnimation.Get(), noTarget.Get(), invalid.Get()})
        EXPECT_TRUE(info->values_.empty());
}

TEST_F(ValueAnimationInfoTest, EventFramesPassedAreSentFromTheTarget)
{
    SharedPtr<Listener> listener(new Listener(context_));
    listener->Listen(target_, {"A", "B", "C"});
    SharedPtr<RecordingInfo> info(new RecordingInfo(target_, MakeAnimation(), WM_LOOP, 1.0f));

    // The first range starts at 0, not at the begin time.
    info->Update(1.5f);
    EXPECT_EQ(listener->received_, Names({"A"}));
    // A frame at the scaled time is sent now and again by the next update.
    info->Update(0.5f);
    EXPECT_EQ(listener->received_, Names({"A", "B"}));
    // Not advancing takes the wrap branch: the rest of the period, then its start.
    info->Update(0.0f);
    EXPECT_EQ(listener->received_, Names({"A", "B", "B", "C", "A", "B"}));
    // Wrapping from 2 to 1.5.
    listener->received_.clear();
    // Time 2 plus 1.5 wraps to 1.5: B and C up to the end, then A from the begin time, whose data
    // holds Index 1.
    info->Update(1.5f);
    EXPECT_EQ(listener->received_, Names({"B", "C", "A"}));
    EXPECT_EQ(listener->data_.back()[StringHash("Index")], Variant(1));
}

TEST_F(ValueAnimationInfoTest, OnceAndClampSendTheFramesOfTheirRangeOnly)
{
    for (WrapMode wrapMode : {WM_ONCE, WM_CLAMP})
    {
        SharedPtr<Listener> listener(new Listener(context_));
        listener->Listen(target_, {"A", "B", "C"});
        SharedPtr<RecordingInfo> info(new RecordingInfo(target_, MakeAnimation(), wrapMode, 1.0f));
        // 2.5 sends A and B; the step of 5 passes 3 and sends C.
        info->Update(2.5f);
        EXPECT_EQ(listener->received_, Names({"A", "B"}));
        info->Update(5.0f);
        EXPECT_EQ(listener->received_, Names({"A", "B", "C"}));
        if (wrapMode == WM_CLAMP)
        {
            // Holding at the end sends the last frame at every update.
            info->Update(1.0f);
            EXPECT_EQ(listener->received_, Names({"A", "B", "C", "C"}));
        }
    }
}

TEST_F(ValueAnimationInfoTest, HandlersGetACopyOfTheEventData)
{
    SharedPtr<ValueAnimation> animation = MakeAnimation();
    SharedPtr<Listener> listener(new Listener(context_));
    listener->Listen(target_, {"A", "B", "C"});
    listener->onEvent_ = [](StringHash, VariantMap& eventData) {
        eventData[StringHash("Index")] = 99;
        eventData[StringHash("Extra")] = "added";
    };
    SharedPtr<RecordingInfo> info(new RecordingInfo(target_, animation, WM_LOOP, 1.0f));
    info->Update(1.5f);
    // The wrap from 1.5 sends B, C and A after the first A, four events in all.
    info->Update(0.0f);
    ASSERT_EQ(listener->data_.size(), 4u);
    for (const VariantMap& data : listener->data_)
        EXPECT_EQ(data.Size(), 1u);
    EXPECT_EQ(listener->data_[0][StringHash("Index")], Variant(1));
    // The stored frames are untouched.
    for (unsigned i = 0; i < 3; ++i)
    {
        const VariantMap& stored = animation->GetEventFrames()[i].eventData_;
        EXPECT_EQ(stored.Size(), 1u);
        EXPECT_EQ(stored.Find(StringHash("Index"))->second_, Variant(static_cast<int>(i + 1)));
    }
}

TEST_F(ValueAnimationInfoTest, HandlersMayChangeTheAnimationWhileItsEventsAreSent)
{
    SharedPtr<ValueAnimation> animation = MakeAnimation();
    SharedPtr<Listener> listener(new Listener(context_));
    listener->Listen(target_, {"A", "B", "C"});
    // Every event adds frames (moving the stored ones) and the first one drops the caller's reference.
    ValueAnimation* raw = animation.Get();
    // The added Z frames are not listened for, and resetting animation drops the test's own
    // reference while events are being sent.
    listener->onEvent_ = [&](StringHash, VariantMap&) {
        for (int i = 0; i < 20; ++i)
            raw->SetEventFrame(0.0f, StringHash("Z"));
        animation.Reset();
    };
    SharedPtr<RecordingInfo> info(new RecordingInfo(target_, animation, WM_LOOP, 1.0f));
    info->Update(1.5f);
    info->Update(0.0f);
    // The same events arrive as in an unchanged run: A, then B, C and A from the wrap.
    EXPECT_EQ(listener->received_, Names({"A", "B", "C", "A"}));
}

TEST_F(ValueAnimationInfoTest, DestroyingTheTargetStopsTheRemainingEvents)
{
    SharedPtr<Listener> listener(new Listener(context_));
    listener->Listen(target_, {"A", "B", "C"});
    // Destroying the target during the first event must stop the frames after it in the same
    // update.
    listener->onEvent_ = [this](StringHash, VariantMap&) { target_.Reset(); };
    SharedPtr<RecordingInfo> info(new RecordingInfo(target_, MakeAnimation(), WM_CLAMP, 1.0f));
    // Time 3 would reach B and C as well, but only A is sent and the update does not report
    // finished.
    EXPECT_FALSE(info->Update(3.0f));
    EXPECT_EQ(listener->received_, Names({"A"}));
    // With the target gone, the next update reports finished.
    EXPECT_TRUE(info->Update(1.0f));
}

}
