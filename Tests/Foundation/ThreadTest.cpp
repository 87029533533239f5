/*
 * Exercises Thread, Mutex, MutexLock, Timer, HiresTimer and Platform::Sleep. Small Thread
 * subclasses record whether and how often their ThreadFunction ran. Most of them call Stop in
 * their own destructor so the thread ends before their members do. The tests check Run, Stop,
 * restarting, destruction and main-thread recording against those records. ManualClock shifts the
 * millisecond clock through Platform's tick offset so timer tests can cross the 32-bit wrap at
 * once, and MillisecondHiresClock returns HiresTimer to its millisecond fallback around tests that
 * change it.
 */
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Timer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>
#include <signal.h>

using namespace Morvek;

namespace
{

// Loops until told to stop, counting how often it was entered and how far it got.
class CountingThread : public Thread
{
public:
    // Stops here, while entered and iterations still exist; the base destructor runs only after
    // they are destroyed.
    ~CountingThread() override { Stop(); }

    // entered counts the calls, so a second Run that wrongly started another thread would show as
    // 2.
    void ThreadFunction() override
    {
        ++entered;
        while (shouldRun_)
        {
            ++iterations;
            // Sleep(0) yields, so the loop does not hog a core while the test polls iterations.
            Platform::Sleep(0);
        }
    }

    std::atomic<int> entered{0};
    std::atomic<long> iterations{0};
};

// Polls once per millisecond with no timeout, so a thread that never runs hangs the test instead
// of failing it.
void WaitFor(const std::atomic<long>& value, long atLeast)
{
    while (value.load() < atLeast)
        Platform::Sleep(1);
}

// Uses its own members on every pass, so it must be stopped before they are destroyed.
class MemberUsingThread : public Thread
{
public:
    explicit MemberUsingThread(std::atomic<bool>& finished) : finished_(finished) {}
    ~MemberUsingThread() override { Stop(); }

    // Grows and clears a vector and a string on every pass, so a thread still running after the
    // object's members were destroyed would touch freed memory. finished_ is set only after the
    // loop sees the run flag cleared.
    void ThreadFunction() override
    {
        while (shouldRun_)
        {
            values_.push_back((int)values_.size());
            if (values_.size() > 64)
                values_.clear();
            text_ += 'x';
            if (text_.size() > 64)
                text_.clear();
            Platform::Sleep(0);
        }
        finished_ = true;
    }

private:
    std::vector<int> values_;
    std::string text_;
    std::atomic<bool>& finished_;
};

// Relies on the base destructor alone; its body touches nothing but the base's run flag.
class BaseStoppedThread : public Thread
{
public:
    BaseStoppedThread(std::atomic<bool>& entered, std::atomic<bool>& finished) : entered_(entered), finished_(finished)
    {
    }

    // No derived destructor calls Stop, so the base destructor stops this thread after entered_
    // and finished_ are gone. The reference is copied to a local before the loop so that nothing
    // of the derived part is read after the loop ends.
    void ThreadFunction() override
    {
        std::atomic<bool>& finished = finished_;
        entered_ = true;
        while (shouldRun_)
            Platform::Sleep(0);
        finished = true;
    }

private:
    std::atomic<bool>& entered_;
    std::atomic<bool>& finished_;
};

class MainThreadProbe : public Thread
{
public:
    ~MainThreadProbe() override { Stop(); }
    void ThreadFunction() override { isMain = Thread::IsMainThread(); }
    // Starts true, so a probe whose ThreadFunction never ran cannot pass as "not main".
    std::atomic<bool> isMain{true};
};

} // namespace

TEST(Thread, StopWithoutRunDoesNothing)
{
    CountingThread thread;
    thread.Stop();
    thread.Stop();
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_EQ(0, thread.entered.load());
}

TEST(Thread, NoThreadIsMainBeforeItIsRecorded)
{
    // A fresh process, so that no earlier test has recorded a main thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only when neither the calling thread nor the probe's thread reports
    // itself as main. The threadsafe style re-runs the binary for the child, so SetMainThread from
    // other tests has not happened there.
    EXPECT_EXIT(
        {
            MainThreadProbe probe;
            probe.Run();
            probe.Stop();
            std::exit(Thread::IsMainThread() || probe.isMain ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ThreadThreaded, RunStartsTheFunctionAndStopEndsIt)
{
    CountingThread thread;
    ASSERT_TRUE(thread.Run());
    EXPECT_TRUE(thread.IsStarted());
    // Stop comes only after at least ten passes, so the loop is known to have been running.
    WaitFor(thread.iterations, 10);
    thread.Stop();
    EXPECT_FALSE(thread.IsStarted());
    // If Stop returned before the thread ended, iterations would still grow during the 5 ms sleep.
    const long iterations = thread.iterations;
    Platform::Sleep(5);
    EXPECT_EQ(iterations, thread.iterations.load());
    EXPECT_EQ(1, thread.entered.load());
}

TEST(ThreadThreaded, SecondRunWhileRunningStartsNothing)
{
    CountingThread thread;
    ASSERT_TRUE(thread.Run());
    // Run on a started thread returns false and leaves the running thread alone, so entered stays
    // at 1.
    EXPECT_FALSE(thread.Run());
    WaitFor(thread.iterations, 1);
    thread.Stop();
    EXPECT_EQ(1, thread.entered.load());
}

TEST(ThreadThreaded, RunsAgainAfterStop)
{
    CountingThread thread;
    for (int round = 1; round <= 3; ++round)
    {
        ASSERT_TRUE(thread.Run());
        // A second Stop on a stopped thread does nothing, and each Run afterwards calls
        // ThreadFunction exactly once more.
        thread.Stop();
        thread.Stop();
        EXPECT_EQ(round, thread.entered.load());
    }
}

TEST(ThreadThreaded, DerivedObjectStopsItsThreadBeforeItsMembersDie)
{
    // Destroyed at once (often before the thread got going) and after it has been working a while.
    for (int i = 0; i < 100; ++i)
    {
        std::atomic<bool> finished{false};
        auto thread = std::make_unique<MemberUsingThread>(finished);
        ASSERT_TRUE(thread->Run());
        // Odd rounds wait a millisecond, so destruction is tried both before the thread starts its
        // loop and while it is inside it.
        if (i % 2)
            Platform::Sleep(1);
        thread.reset();
        // finished is set only after the loop exits, so true here means the destructor waited for
        // the thread.
        EXPECT_TRUE(finished.load());
    }
}

TEST(ThreadThreaded, DestroyingARunningThreadWaitsForIt)
{
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    {
        BaseStoppedThread thread(entered, finished);
        ASSERT_TRUE(thread.Run());
        // Waits until the thread is in its loop, so leaving the scope has to stop a running thread
        // rather than one yet to start.
        while (!entered)
            Platform::Sleep(1);
    }
    EXPECT_TRUE(finished.load());
}

TEST(ThreadThreaded, OnlyTheRecordedThreadIsMain)
{
    // Records the calling thread as main; a thread run afterwards must still report false.
    Thread::SetMainThread();
    EXPECT_TRUE(Thread::IsMainThread());
    MainThreadProbe probe;
    ASSERT_TRUE(probe.Run());
    probe.Stop();
    EXPECT_FALSE(probe.isMain.load());
    EXPECT_TRUE(Thread::IsMainThread());
}

TEST(ThreadThreaded, ThreadIdsDifferPerThreadAndAreNeverZero)
{
    struct IdThread : Thread
    {
        ~IdThread() override { Stop(); }
        void ThreadFunction() override { id = Platform::GetCurrentThreadId(); }
        std::atomic<uint64_t> id{0};
    } thread;
    ASSERT_TRUE(thread.Run());
    thread.Stop();
    // The probe has already ended. Its recorded id must be nonzero and differ from the test
    // thread's own.
    EXPECT_NE(0u, Platform::GetCurrentThreadId());
    EXPECT_NE(0u, thread.id.load());
    EXPECT_NE(Platform::GetCurrentThreadId(), thread.id.load());
}

namespace
{

// Adds to a shared plain counter under the mutex, taking it twice over (recursively) each time.
class AddingThread : public Thread
{
public:
    AddingThread(Mutex& mutex, long& counter) : mutex_(mutex), counter_(counter) {}
    ~AddingThread() override { Stop(); }

    // Each pass takes the mutex twice on one thread, so a non-recursive mutex would deadlock here.
    // The counter is a plain long, so only mutual exclusion keeps the 4 × 20000 total exact. The
    // loop never checks the run flag, so Stop waits for all the passes.
    void ThreadFunction() override
    {
        for (int i = 0; i < 20000; ++i)
        {
            MutexLock outer(mutex_);
            MutexLock inner(mutex_);
            ++counter_;
        }
    }

private:
    Mutex& mutex_;
    long& counter_;
};

class AcquiringThread : public Thread
{
public:
    explicit AcquiringThread(Mutex& mutex) : mutex_(mutex) {}
    ~AcquiringThread() override { Stop(); }

    // Blocks in Acquire until the mutex is free, then sets acquired so the test can see when that
    // happened.
    void ThreadFunction() override
    {
        mutex_.Acquire();
        acquired = true;
        mutex_.Release();
    }

    std::atomic<bool> acquired{false};

private:
    Mutex& mutex_;
};

} // namespace

TEST(MutexThreaded, ExcludesOtherThreadsAndNestsOnOne)
{
    Mutex mutex;
    long counter = 0;
    std::vector<std::unique_ptr<AddingThread>> threads;
    for (int i = 0; i < 4; ++i)
        threads.push_back(std::make_unique<AddingThread>(mutex, counter));
    for (auto& thread : threads)
        ASSERT_TRUE(thread->Run());
    for (auto& thread : threads)
        thread->Stop();
    EXPECT_EQ(4 * 20000, counter);
}

TEST(MutexThreaded, StaysHeldUntilEveryAcquisitionIsReleased)
{
    Mutex mutex;
    mutex.Acquire();
    mutex.Acquire();
    AcquiringThread other(mutex);
    ASSERT_TRUE(other.Run());
    // After one of two releases the mutex is still held, so the other thread must stay blocked
    // through the 20 ms sleep.
    mutex.Release();
    Platform::Sleep(20);
    EXPECT_FALSE(other.acquired.load());
    mutex.Release();
    // Stop waits for the other thread, which can finish only after the second Release.
    other.Stop();
    EXPECT_TRUE(other.acquired.load());
}

TEST(MutexLock, ReleasesWhenItGoesOutOfScope)
{
    Mutex mutex;
    {
        MutexLock lock(mutex);
    }
    // Free again: another thread can take it.
    AcquiringThread other(mutex);
    ASSERT_TRUE(other.Run());
    other.Stop();
    EXPECT_TRUE(other.acquired.load());
}

namespace
{

// Moves the millisecond clock by hand, and puts it back afterwards: a test that must see the clock pass a point
// (such as its 32-bit wrap) moves it there instead of sleeping and hoping the machine keeps up.
class ManualClock
{
public:
    // Starts and ends with a zero offset, so other tests see the unshifted clock.
    ManualClock() { Platform::SetTickOffsetMs(0); }
    ~ManualClock() { Platform::SetTickOffsetMs(0); }
    /// Make the clock read about this value now; it runs on from there.
    void Place(uint32_t reading)
    {
        // Clears the offset so GetTickMs gives the raw reading, then computes the new offset in
        // wrapping unsigned arithmetic. Example: a raw reading of 5000 and a target of 4293967295
        // give an offset of 4293962295. The clock then reads 4293967295 at once and keeps ticking
        // from there.
        Platform::SetTickOffsetMs(0);
        offset_ = reading - Platform::GetTickMs();
        Platform::SetTickOffsetMs(offset_);
    }
    void Advance(uint32_t ms)
    {
        // Adds in wrapping arithmetic, so the reading can pass 0xffffffff and restart near zero.
        offset_ += ms;
        Platform::SetTickOffsetMs(offset_);
    }

private:
    uint32_t offset_ = 0;
};

/// A reading far enough before the wrap that no stall of the machine between two calls crosses it by itself.
constexpr uint32_t BEFORE_THE_WRAP = 0xffffffffu - 1000000u;
/// A step from there that always crosses it.
constexpr uint32_t ACROSS_THE_WRAP = 2000000u;

class MillisecondHiresClock
{
public:
    // Puts HiresTimer on the millisecond fallback at frequency 1000 both on entry and on exit. A
    // test that enables the counter therefore leaves the fallback in place for later tests.
    MillisecondHiresClock() { HiresTimer::SetCounter(false, 1000); }
    ~MillisecondHiresClock() { HiresTimer::SetCounter(false, 1000); }
};

} // namespace

TEST(Timer, MeasuresAtLeastTheTimeSlept)
{
    Timer timer;
    Platform::Sleep(25);
    const unsigned elapsed = timer.GetMSec(false);
    EXPECT_GE(elapsed, 25u);
    // The upper bound only rejects an absurd reading; it is far above what a slow machine needs.
    EXPECT_LT(elapsed, 60000u);
}

TEST(Timer, ResetOnReadStartsANewInterval)
{
    Timer timer;
    Platform::Sleep(50);
    const unsigned first = timer.GetMSec(true);
    // Reading with reset starts a new interval, so this immediate second read must be below the
    // first read of 50 ms or more.
    const unsigned second = timer.GetMSec(true);
    EXPECT_GE(first, 50u);
    EXPECT_LT(second, first);
    timer.Reset();
    EXPECT_LT(timer.GetMSec(false), first);
}

TEST(Timer, MeasuresAcrossTheWrapOfTheMillisecondClock)
{
    ManualClock clock;
    clock.Place(BEFORE_THE_WRAP);
    Timer timer;
    const uint32_t start = Platform::GetTickMs();
    clock.Advance(ACROSS_THE_WRAP);
    // The timer started just before the wrap; after the 2000000 ms step the raw reading is below
    // start.
    EXPECT_LT(Platform::GetTickMs(), start);
    const unsigned elapsed = timer.GetMSec(false);
    // The elapsed time must still cover the whole step, so the timer's subtraction has to wrap
    // correctly. The 600000 ms margin only bounds the real time the test takes.
    EXPECT_GE(elapsed, ACROSS_THE_WRAP);
    EXPECT_LT(elapsed, ACROSS_THE_WRAP + 600000u);
}

TEST(HiresTimer, WithoutTheCounterCountsWholeMilliseconds)
{
    MillisecondHiresClock clock;
    EXPECT_FALSE(HiresTimer::IsSupported());
    EXPECT_EQ(1000, HiresTimer::GetFrequency());
    HiresTimer timer;
    Platform::Sleep(12);
    const long long elapsed = timer.GetUSec(false);
    EXPECT_GE(elapsed, 12000);
    // With only the millisecond clock behind it, the microsecond count comes in whole thousands.
    EXPECT_EQ(0, elapsed % 1000);
}

TEST(HiresTimer, ClockBelowTheStartGivesZero)
{
    MillisecondHiresClock millisecondClock;
    ManualClock clock;
    clock.Place(BEFORE_THE_WRAP);
    HiresTimer timer;
    clock.Advance(ACROSS_THE_WRAP);
    // The wrapped reading is now below the timer's start, and GetUSec must return 0 for it rather
    // than a huge value.
    ASSERT_LT(Platform::GetTickMs(), BEFORE_THE_WRAP);
    EXPECT_EQ(0, timer.GetUSec(true));
    // The reset took the wrapped reading as the new start.
    clock.Advance(3);
    EXPECT_GE(timer.GetUSec(false), 3000);
}

TEST(HiresTimer, CounterCountsMicroseconds)
{
    MillisecondHiresClock restore;
    // InitCounter switches to the microsecond counter; the restore object puts the millisecond
    // fallback back afterwards.
    HiresTimer::InitCounter();
    EXPECT_TRUE(HiresTimer::IsSupported());
    EXPECT_EQ(1000000, HiresTimer::GetFrequency());
    HiresTimer timer;
    Platform::Sleep(15);
    const long long first = timer.GetUSec(true);
    EXPECT_GE(first, 15000);
    EXPECT_LT(first, 60000000);
    EXPECT_LT(timer.GetUSec(false), first);
}

TEST(HiresTimer, RejectedFrequencyFallsBackToMilliseconds)
{
    MillisecondHiresClock restore;
    // A request for the counter at frequency 0 must be refused, leaving the millisecond fallback
    // at 1000.
    HiresTimer::SetCounter(true, 0);
    EXPECT_FALSE(HiresTimer::IsSupported());
    EXPECT_EQ(1000, HiresTimer::GetFrequency());
}

namespace
{

// Written from the signal handler, so it is atomic.
std::atomic<int> signalsCaught{0};

void CountSignal(int) { ++signalsCaught; }

class SignallingThread : public Thread
{
public:
    explicit SignallingThread(pthread_t target) : target_(target) {}
    ~SignallingThread() override { Stop(); }

    void ThreadFunction() override
    {
        // Sends SIGUSR1 to the target thread up to five times, 10 ms apart, stopping early once
        // the run flag is cleared.
        for (int i = 0; i < 5 && shouldRun_; ++i)
        {
            Platform::Sleep(10);
            pthread_kill(target_, SIGUSR1);
        }
    }

private:
    pthread_t target_;
};

} // namespace

TEST(SleepThreaded, SignalsDoNotCutASleepShort)
{
    struct sigaction action = {};
    // Holds the previous SIGUSR1 action, which is put back after the sleep.
    struct sigaction previous = {};
    action.sa_handler = CountSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the sleep really is interrupted
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));

    signalsCaught = 0;
    SignallingThread signaller(pthread_self());
    const int64_t start = Platform::GetCounter();
    ASSERT_TRUE(signaller.Run());
    // Up to five signals arrive during this 150 ms sleep. The counter gap must still reach 150000
    // and at least one signal must have been caught, so the signals did not cut the sleep short.
    Platform::Sleep(150);
    const int64_t slept = Platform::GetCounter() - start;
    signaller.Stop();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GT(signalsCaught.load(), 0);
    EXPECT_GE(slept, 150000);
}
