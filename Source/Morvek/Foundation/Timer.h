// Millisecond timer.
#pragma once

#include <cstdint>

namespace Morvek
{

/// Measures milliseconds on the wrapping 32-bit millisecond clock.
class Timer
{
public:
    /// Starts now.
    Timer();

    /// Milliseconds since the start; with reset the timer restarts at this reading. Correct across one
    /// wrap of the 32-bit clock.
    unsigned GetMSec(bool reset);
    /// Restart now.
    void Reset();

private:
    uint32_t startTime_;
};

}
