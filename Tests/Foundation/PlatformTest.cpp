/*
 * Linux checks for Platform: the executable path, environment lookups, display detection and
 * message boxes, the counter and millisecond clocks, CPU counts under affinity masks, and the
 * floating-point rounding mode. ScopedEnvironment sets a variable for one scope, or unsets it when
 * given nullptr as these cases use it; the check after both environment scopes relies on the unset
 * state coming back. CPU counts are compared with sched_getaffinity, and in a helper thread with a
 * narrowed mask.
 */
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Thread.h>

#include <Common/ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sched.h>
#include <unistd.h>

using namespace Morvek;
using MorvekTest::ScopedEnvironment;

TEST(Platform, ProgramPathIsTheRunningExecutable)
{
    const std::string path = Platform::GetProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ('/', path[0]);
    const std::string name = "/FoundationTests";
    ASSERT_GE(path.size(), name.size());
    // The path must end with the test binary's own name.
    EXPECT_EQ(name, path.substr(path.size() - name.size()));
    EXPECT_EQ(0, access(path.c_str(), X_OK));
}

TEST(Platform, EnvironmentVariableSetEmptyOrUnset)
{
    {
        ScopedEnvironment env("MORVEK_PLATFORM_TEST", "value");
        ASSERT_NE(nullptr, Platform::GetEnvironmentVariable("MORVEK_PLATFORM_TEST"));
        EXPECT_STREQ("value", Platform::GetEnvironmentVariable("MORVEK_PLATFORM_TEST"));
    }
    {
        ScopedEnvironment env("MORVEK_PLATFORM_TEST", "");
        ASSERT_NE(nullptr, Platform::GetEnvironmentVariable("MORVEK_PLATFORM_TEST"));
        // An empty value still counts as set: a non-null empty string, unlike the unset case
        // below.
        EXPECT_STREQ("", Platform::GetEnvironmentVariable("MORVEK_PLATFORM_TEST"));
    }
    EXPECT_EQ(nullptr, Platform::GetEnvironmentVariable("MORVEK_PLATFORM_TEST"));
    EXPECT_EQ(nullptr, Platform::GetEnvironmentVariable(nullptr));
}

TEST(Platform, DisplayNeedsANonEmptyDisplayVariable)
{
    struct Case
    {
        const char* x11;
        const char* wayland;
        bool expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, false},
        {"", "", false},
        {":99", nullptr, true},
        {nullptr, "wayland-0", true},
    };
    for (const Case& c : cases)
    {
        ScopedEnvironment x11("DISPLAY", c.x11);
        ScopedEnvironment wayland("WAYLAND_DISPLAY", c.wayland);
        // Only a non-empty value counts, whichever variable carries it; empty strings mean no
        // display.
        EXPECT_EQ(c.expected, Platform::HasDisplay()) << (c.x11 ? c.x11 : "(unset)");
    }
}

TEST(Platform, NoMessageBoxWithoutADisplay)
{
    ScopedEnvironment x11("DISPLAY", nullptr);
    ScopedEnvironment wayland("WAYLAND_DISPLAY", nullptr);
    // With no display the call has to return false rather than wait for a user.
    EXPECT_FALSE(Platform::ShowMessageBox("Title", "Message"));
}

TEST(Platform, CounterAndMillisecondClockAdvanceTogether)
{
    const int64_t counterStart = Platform::GetCounter();
    const uint32_t msStart = Platform::GetTickMs();
    Platform::Sleep(30);
    // The millisecond interval lies inside the counter's.
    const uint32_t msElapsed = Platform::GetTickMs() - msStart;
    const int64_t counterElapsed = Platform::GetCounter() - counterStart;
    // These thresholds treat one counter tick as a microsecond: 30 ms gives at least 30000.
    EXPECT_GE(counterElapsed, 30000);
    // The +2 slack in the next check covers millisecond truncation at both ends; a counter
    // interval of 30999 ticks allows up to 32 ms.
    EXPECT_GE(msElapsed, 30u);
    // Both clocks measure the same interval, to within their resolution.
    EXPECT_LE(msElapsed, (uint32_t)(counterElapsed / 1000 + 2));
}

namespace
{

// Narrows its own thread's affinity and reads both CPU counts from inside it; sched_setaffinity
// with pid 0 acts on the calling thread only, so the main test thread keeps its mask.
class CPUCountThread : public Thread
{
public:
    explicit CPUCountThread(int allowedCPUs) : allowedCPUs_(allowedCPUs) {}
    ~CPUCountThread() override { Stop(); }

    void ThreadFunction() override
    {
        cpu_set_t current;
        CPU_ZERO(&current);
        if (sched_getaffinity(0, sizeof current, &current) != 0)
            return;
        // Keep the first allowedCPUs of the CPUs this thread may run on.
        cpu_set_t restricted;
        CPU_ZERO(&restricted);
        int kept = 0;
        // Takes the lowest-numbered allowed CPUs: with {2, 5, 7} allowed and allowedCPUs_ 2,
        // restricted becomes {2, 5}.
        for (int cpu = 0; cpu < CPU_SETSIZE && kept < allowedCPUs_; ++cpu)
        {
            if (CPU_ISSET(cpu, &current))
            {
                CPU_SET(cpu, &restricted);
                ++kept;
            }
        }
        // Too few allowed CPUs or a refused mask leave both counts at −1, which fails the caller's
        // checks.
        if (kept != allowedCPUs_ || sched_setaffinity(0, sizeof restricted, &restricted) != 0)
            return;
        physical = (int)Platform::GetNumPhysicalCPUs();
        logical = (int)Platform::GetNumLogicalCPUs();
    }

    // −1 until the thread has read a count.
    std::atomic<int> physical{-1};
    std::atomic<int> logical{-1};

private:
    int allowedCPUs_;
};

int AllowedCPUCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Zero on failure makes the logical-count bound fail and the two-CPU case skip.
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

} // namespace

TEST(Platform, CPUCountsFitTheProcessorsThisProcessMayUse)
{
    const unsigned physical = Platform::GetNumPhysicalCPUs();
    const unsigned logical = Platform::GetNumLogicalCPUs();
    EXPECT_GE(physical, 1u);
    EXPECT_LE(physical, logical);
    EXPECT_LE(logical, (unsigned)AllowedCPUCount());
    // Logical CPUs may exceed neither the affinity mask nor the processors online.
    EXPECT_LE(logical, (unsigned)sysconf(_SC_NPROCESSORS_ONLN));
}

TEST(PlatformThreaded, CPUCountsFollowTheAffinityMask)
{
    CPUCountThread one(1);
    ASSERT_TRUE(one.Run());
    one.Stop();
    EXPECT_EQ(1, one.physical.load());
    EXPECT_EQ(1, one.logical.load());

    if (AllowedCPUCount() < 2)
        GTEST_SKIP() << "needs two usable CPUs";
    CPUCountThread two(2);
    ASSERT_TRUE(two.Run());
    two.Stop();
    EXPECT_EQ(2, two.logical.load());
    // Two logical CPUs may share one core, so the physical count may be 1 or 2.
    EXPECT_GE(two.physical.load(), 1);
    EXPECT_LE(two.physical.load(), 2);
}

TEST(Platform, FloatRoundingBecomesNearest)
{
    fesetround(FE_UPWARD);
    Platform::SetFloatRoundingToNearest();
    EXPECT_EQ(FE_TONEAREST, fegetround());
    // Upward rounding would give -0x1.555554p-2 here.
    volatile float third = -1.0f;
    third /= 3.0f;
    const float result = third;
    uint32_t bits;
    // The bits are compared so the check is exact rather than within a tolerance.
    memcpy(&bits, &result, sizeof bits);
    EXPECT_EQ(0xbeaaaaabu, bits);
}
