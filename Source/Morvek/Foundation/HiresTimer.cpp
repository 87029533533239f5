/*
 * Measures microseconds per timer over one process-wide clock choice: SetCounter sets the shared
 * flag and frequency, ReadClock reads the counter or millisecond clock accordingly, and GetUSec
 * converts elapsed ticks.
 */
#include <Morvek/Foundation/HiresTimer.h>

#include <Morvek/Foundation/Platform.h>

namespace Morvek
{

std::atomic<bool> HiresTimer::supported{false};
std::atomic<long long> HiresTimer::frequency{1000};

HiresTimer::HiresTimer() { Reset(); }

long long HiresTimer::ReadClock()
{
    if (IsSupported())
        return Platform::GetCounter();
    // The millisecond clock read as a 64-bit value: it still wraps at 32 bits.
    return (long long)Platform::GetTickMs();
}

long long HiresTimer::GetUSec(bool reset)
{
    const long long now = ReadClock();
    long long elapsed = now - startTime_;
    // A wrapped clock, or a start read from the other clock, gives zero instead of a negative
    // interval.
    if (elapsed < 0)
        elapsed = 0;
    if (reset)
        startTime_ = now;

    // elapsed * 1000000 / frequency, truncated, without overflowing the multiplication on long intervals.
    const long long ticksPerSecond = GetFrequency();
    if (ticksPerSecond == 1000000)
        return elapsed;
    // Whole seconds and remainder are scaled apart: at 1000 ticks per second, 2500 ticks give 2 *
    // 1000000 + 500 * 1000000 / 1000 = 2500000.
    return elapsed / ticksPerSecond * 1000000 + elapsed % ticksPerSecond * 1000000 / ticksPerSecond;
}

void HiresTimer::Reset() { startTime_ = ReadClock(); }

void HiresTimer::InitCounter() { SetCounter(true, Platform::COUNTER_FREQUENCY); }

void HiresTimer::SetCounter(bool isSupported, long long ticksPerSecond)
{
    // The fallback keeps the frequency positive, so GetUSec never divides by zero.
    if (!isSupported || ticksPerSecond <= 0)
    {
        isSupported = false;
        ticksPerSecond = 1000;
    }
    frequency.store(ticksPerSecond, std::memory_order_relaxed);
    supported.store(isSupported, std::memory_order_relaxed);
}

}
