// Microsecond timer.
#pragma once

#include <atomic>
#include <cstdint>

namespace Morvek
{

/// Measures microseconds. Until the high-resolution counter is switched on (InitCounter, done by Time
/// at start-up) it works from the millisecond clock, so its readings are whole milliseconds.
class HiresTimer
{
public:
    /// Starts now.
    HiresTimer();

    /// Microseconds since the start (0 if the clock reads below the start); with reset the timer
    /// restarts at this reading.
    long long GetUSec(bool reset);
    /// Restart now.
    void Reset();

    /// Switch every HiresTimer to the platform's high-resolution counter. Called once at start-up
    /// before other threads exist; timers started before the switch must be reset.
    static void InitCounter();
    /// Choose the clock directly: the high-resolution counter with its frequency, or (supported false)
    /// the millisecond clock at 1000 ticks per second.
    static void SetCounter(bool supported, long long frequency);
    /// Whether the high-resolution counter is used.
    static bool IsSupported() { return supported.load(std::memory_order_relaxed); }
    /// Ticks per second of the clock in use.
    static long long GetFrequency() { return frequency.load(std::memory_order_relaxed); }

private:
    static long long ReadClock();

    long long startTime_;

    static std::atomic<bool> supported;
    static std::atomic<long long> frequency;
};

}
