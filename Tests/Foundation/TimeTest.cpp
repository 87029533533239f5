/*
 * Checks the Time subsystem: frame counting, the BeginFrame and EndFrame events, timer-period
 * requests, the switch to the high-resolution counter, elapsed and system time, the time-stamp
 * format and driving a profiler. FrameClock exposes the frame counter so the wrap past 0xffffffff
 * can be reached in a few frames. FrameListener subscribes on the same Context as the Time under
 * test and records the data of each frame event it receives. Each test gets a fresh Context from
 * the fixture.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Profiler.h>
#include <Morvek/Foundation/Time.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Lets a test place the frame counter where it wants it.
class FrameClock : public Time
{
public:
    using Time::Time;
    // Sets the counter that BeginFrame advances; a value just below the maximum reaches the wrap
    // within two frames.
    void SetFrameNumber(unsigned frameNumber) { frameNumber_ = frameNumber; }
};

// Records every "BeginFrame" and "EndFrame" it receives.
class FrameListener : public Object
{
    MORVEK_OBJECT(FrameListener, Object);

public:
    explicit FrameListener(Context* context) : Object(context)
    {
        SubscribeToEvent(E_BEGINFRAME, MORVEK_HANDLER(FrameListener, HandleBeginFrame));
        SubscribeToEvent(E_ENDFRAME, MORVEK_HANDLER(FrameListener, HandleEndFrame));
    }

    // The frame number must arrive as an Int variant, so GetUInt reads 0xffffffff back from the -1
    // it carries. The map size shows BeginFrame sends exactly these two parameters.
    void HandleBeginFrame(StringHash, VariantMap& eventData)
    {
        using namespace BeginFrame;
        const Variant& frameNumber = eventData[P_FRAMENUMBER];
        const Variant& timeStep = eventData[P_TIMESTEP];
        EXPECT_EQ(VAR_INT, frameNumber.GetType());
        EXPECT_EQ(VAR_FLOAT, timeStep.GetType());
        frameNumbers.push_back(frameNumber.GetUInt());
        timeSteps.push_back(timeStep.GetFloat());
        beginParameters.push_back(eventData.Size());
    }

    void HandleEndFrame(StringHash, VariantMap& eventData)
    {
        // Records the map size on arrival, which must be 0 each time.
        endParameters.push_back(eventData.Size());
        // Scribble into the map: the next "EndFrame" must still arrive empty.
        eventData[StringHash("Leftover")] = 1;
    }

    std::vector<unsigned> frameNumbers;
    std::vector<float> timeSteps;
    std::vector<unsigned> beginParameters;
    std::vector<unsigned> endParameters;
};

class TimeTest : public ::testing::Test
{
protected:
    // A new Context for each test, so subsystems and subscriptions do not carry over between
    // tests.
    SharedPtr<Context> context_{new Context()};
};

} // namespace

TEST_F(TimeTest, StartsBeforeTheFirstFrame)
{
    SharedPtr<Time> time(new Time(context_));
    EXPECT_EQ(StringHash("Time"), time->GetType());
    EXPECT_EQ("Time", time->GetTypeName());
    EXPECT_EQ(0u, time->GetFrameNumber());
    EXPECT_EQ(0.0f, time->GetTimeStep());
    EXPECT_EQ(0u, time->GetTimerPeriod());
}

TEST_F(TimeTest, BeginFrameCountsAndAnnounces)
{
    SharedPtr<Time> time(new Time(context_));
    SharedPtr<FrameListener> listener(new FrameListener(context_));

    // The engine's first frame has no measured time step yet.
    time->BeginFrame(0.0f);
    time->EndFrame();
    time->BeginFrame(0.016f);
    time->EndFrame();
    time->BeginFrame(0.25f);

    EXPECT_EQ(3u, time->GetFrameNumber());
    EXPECT_EQ(0.25f, time->GetTimeStep());
    // Frame numbers start at 1, and each BeginFrame announces the new number with the step it was
    // given. Two EndFrames ran, so two empty maps were recorded.
    EXPECT_EQ((std::vector<unsigned>{1, 2, 3}), listener->frameNumbers);
    EXPECT_EQ((std::vector<float>{0.0f, 0.016f, 0.25f}), listener->timeSteps);
    EXPECT_EQ((std::vector<unsigned>{2, 2, 2}), listener->beginParameters);
    EXPECT_EQ((std::vector<unsigned>{0, 0}), listener->endParameters);
}

TEST_F(TimeTest, FrameNumberSkipsZeroWhenItWraps)
{
    SharedPtr<FrameClock> time(new FrameClock(context_));
    SharedPtr<FrameListener> listener(new FrameListener(context_));

    // Two below the maximum: the frame after 0xffffffff becomes 1, not 0, the value Time holds
    // before its first frame.
    time->SetFrameNumber(0xfffffffeu);
    time->BeginFrame(0.1f);
    EXPECT_EQ(0xffffffffu, time->GetFrameNumber());
    time->BeginFrame(0.1f);
    EXPECT_EQ(1u, time->GetFrameNumber());
    time->BeginFrame(0.1f);
    EXPECT_EQ(2u, time->GetFrameNumber());

    // Frame 4294967295 travels as the Int -1.
    EXPECT_EQ((std::vector<unsigned>{0xffffffffu, 1, 2}), listener->frameNumbers);
}

TEST_F(TimeTest, EndFrameCarriesNoParameters)
{
    SharedPtr<Time> time(new Time(context_));
    SharedPtr<FrameListener> listener(new FrameListener(context_));

    // Data left in the shared map of this nesting level must not leak into "EndFrame".
    VariantMap& levelMap = context_->GetEventDataMap();
    levelMap[StringHash("Stale")] = 42;
    time->EndFrame();
    // The second call also checks that the listener's own "Leftover" write from the first is gone.
    time->EndFrame();

    EXPECT_EQ((std::vector<unsigned>{0, 0}), listener->endParameters);
}

TEST_F(TimeTest, TimerPeriodIsBegunAndEndedInPairs)
{
    // The platform's count is process-wide, so it is compared with its value at the start rather
    // than with zero.
    const unsigned before = Platform::GetNumTimerPeriods();
    {
        SharedPtr<Time> time(new Time(context_));

        // Nothing is in force: ending nothing calls nothing.
        time->SetTimerPeriod(0);
        EXPECT_EQ(before, Platform::GetNumTimerPeriods());

        time->SetTimerPeriod(1);
        EXPECT_EQ(1u, time->GetTimerPeriod());
        EXPECT_EQ(before + 1, Platform::GetNumTimerPeriods());
        EXPECT_EQ(1u, Platform::GetTimerPeriod());

        // The same value again ends the first request before making the second.
        time->SetTimerPeriod(1);
        EXPECT_EQ(before + 1, Platform::GetNumTimerPeriods());

        // A new value ends the old request and begins one at 4, so the count stays one above the
        // start.
        time->SetTimerPeriod(4);
        EXPECT_EQ(before + 1, Platform::GetNumTimerPeriods());
        EXPECT_EQ(4u, Platform::GetTimerPeriod());

        // Zero ends the request in force and begins none.
        time->SetTimerPeriod(0);
        EXPECT_EQ(0u, time->GetTimerPeriod());
        EXPECT_EQ(before, Platform::GetNumTimerPeriods());

        time->SetTimerPeriod(1);
        EXPECT_EQ(before + 1, Platform::GetNumTimerPeriods());
    }
    // Destruction ends the period in force.
    EXPECT_EQ(before, Platform::GetNumTimerPeriods());
}

TEST_F(TimeTest, ConstructionSwitchesToTheHighResolutionCounter)
{
    // Puts HiresTimer on the millisecond fallback first, so the switch made by constructing Time
    // can be seen.
    HiresTimer::SetCounter(false, 1000);
    ASSERT_FALSE(HiresTimer::IsSupported());

    SharedPtr<Time> time(new Time(context_));
    EXPECT_TRUE(HiresTimer::IsSupported());
    EXPECT_EQ(Platform::COUNTER_FREQUENCY, HiresTimer::GetFrequency());
}

TEST_F(TimeTest, ElapsedTimeIsWholeMilliseconds)
{
    SharedPtr<Time> time(new Time(context_));
    Time::Sleep(15);
    const float elapsed = time->GetElapsedTime();
    EXPECT_GE(elapsed, 0.015f);
    const float milliseconds = elapsed * 1000.0f;
    // The elapsed seconds times 1000 must be within 0.01 of a whole number.
    EXPECT_NEAR(std::round(milliseconds), milliseconds, 0.01f);
}

TEST_F(TimeTest, SleepWaitsAtLeastTheGivenTime)
{
    const unsigned start = Time::GetSystemTime();
    Time::Sleep(20);
    // Unsigned subtraction keeps the difference right even if the millisecond clock wraps in
    // between.
    EXPECT_GE(Time::GetSystemTime() - start, 20u);
    // Zero only yields.
    Time::Sleep(0);
}

TEST_F(TimeTest, SystemTimeIsTheMillisecondClock)
{
    const unsigned before = Platform::GetTickMs();
    const unsigned systemTime = Time::GetSystemTime();
    const unsigned after = Platform::GetTickMs();
    // Both sides are unsigned differences from before, so a systemTime below before wraps to a
    // huge value and fails. Example: before 10, after 12 and systemTime 9 give 4294967295 against
    // 2.
    EXPECT_LE(systemTime - before, after - before);
}

TEST_F(TimeTest, TimeSinceEpochIsWallClockSeconds)
{
    const unsigned expected = (unsigned)(uint64_t)std::time(nullptr);
    const unsigned seconds = Time::GetTimeSinceEpoch();
    // The difference is unsigned, so a result behind time() wraps and fails; only equal or one
    // second ahead passes.
    EXPECT_LE(seconds - expected, 1u);
    // Well after 2020-01-01.
    EXPECT_GT(seconds, 1577836800u);
}

namespace
{

// The precise wall clock: time() may lag behind it by a scheduler tick.
std::time_t RealTimeSeconds()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// The same form through the C library, in the "C" locale the engine never changes.
std::string ExpectedTimeStamp(std::time_t seconds)
{
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    // This format always gives 24 characters: three-letter day and month names, the day padded to
    // two by %e with a space, the time and a four-digit year, with single spaces between.
    std::strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y", &local);
    return buffer;
}

void CheckTimeStamp()
{
    // Retry when the second changes between the readings.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        // The second is read on both sides of GetTimeStamp; only when the two readings match is
        // the expected text certain.
        const std::time_t before = RealTimeSeconds();
        const String stamp = Time::GetTimeStamp();
        const std::time_t after = RealTimeSeconds();
        if (before != after)
            continue;

        ASSERT_EQ(24u, stamp.Length());
        EXPECT_EQ(ExpectedTimeStamp(before), std::string(stamp.CString()));
        // The stamp must carry no trailing newline.
        EXPECT_EQ(nullptr, strchr(stamp.CString(), '\n'));
        return;
    }
    FAIL() << "the clock kept changing seconds";
}

} // namespace

TEST_F(TimeTest, TimeStampHasTheFixedEnglishForm)
{
    CheckTimeStamp();

    // Another time zone moves the hour, not the form.
    const char* oldZone = getenv("TZ");
    const std::string savedZone = oldZone ? oldZone : "";
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    CheckTimeStamp();
    if (oldZone)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(TimeTest, FramesDriveAnExistingProfiler)
{
    SharedPtr<Time> time(new Time(context_));
    Profiler* profiler = new Profiler(context_);
    // Registered on the fixture's context, the one the Time looks up subsystems in.
    context_->RegisterSubsystem(profiler);

    time->BeginFrame(0.1f);
    // BeginFrame opens a "RunFrame" block, and EndFrame closes it, returns to the root and counts
    // one frame.
    ASSERT_NE(nullptr, profiler->GetCurrentBlock()->GetName());
    EXPECT_STREQ("RunFrame", profiler->GetCurrentBlock()->GetName());
    time->EndFrame();
    EXPECT_EQ(profiler->GetRootBlock(), profiler->GetCurrentBlock());
    EXPECT_EQ(1u, profiler->GetTotalFrames());

    time->BeginFrame(0.1f);
    time->EndFrame();
    EXPECT_EQ(2u, profiler->GetTotalFrames());
    // Both frames reuse the same "RunFrame" child, so its total count reaches 2 instead of a
    // second child appearing.
    EXPECT_EQ(2u, profiler->GetRootBlock()->children_[0]->totalCount_);
}

TEST_F(TimeTest, FramesWithoutProfilerMeasureNothing)
{
    SharedPtr<Time> time(new Time(context_));
    // No profiler is registered; frames must still advance the frame number.
    EXPECT_EQ(nullptr, context_->GetSubsystem<Profiler>());
    time->BeginFrame(0.1f);
    time->EndFrame();
    EXPECT_EQ(1u, time->GetFrameNumber());
}
