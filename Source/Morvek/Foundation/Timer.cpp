/*
 * Tracks elapsed milliseconds since a stored tick reading.
 */
#include <Morvek/Foundation/Timer.h>

#include <Morvek/Foundation/Platform.h>

namespace Morvek
{

Timer::Timer() { Reset(); }

unsigned Timer::GetMSec(bool reset)
{
    const uint32_t now = Platform::GetTickMs();
    // Unsigned subtraction survives one wrap: start 4294967291, now 5 gives 10.
    const uint32_t elapsed = now - startTime_;
    if (reset)
        startTime_ = now;
    return elapsed;
}

void Timer::Reset() { startTime_ = Platform::GetTickMs(); }

}
