/*
 * Keeps the frame counter and time step, brackets each frame with the profiler and the
 * "BeginFrame"/"EndFrame" events, and holds the OS timer-period request. The profiler frame begins
 * before the "BeginFrame" handlers run and ends after the "EndFrame" handlers, so their work lies
 * inside it. The wall-clock queries forward to Platform, apart from the timestamp formatting.
 */
#include <Morvek/Foundation/Time.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Profiler.h>

#include <cstdio>

namespace Morvek
{

Time::Time(Context* context) : Object(context), frameNumber_(0), timeStep_(0.0f), timerPeriod_(0)
{
    HiresTimer::InitCounter();
}

Time::~Time() { SetTimerPeriod(0); }

void Time::BeginFrame(float timeStep)
{
    ++frameNumber_;
    // After 2^32 - 1 frames the counter wraps; skipping 0 keeps 0 meaning no frame yet.
    if (!frameNumber_)
        ++frameNumber_;

    timeStep_ = timeStep;

    if (Profiler* profiler = GetSubsystem<Profiler>())
        profiler->BeginFrame();

    using namespace BeginFrame;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_FRAMENUMBER] = (int)frameNumber_;
    eventData[P_TIMESTEP] = timeStep_;
    SendEvent(E_BEGINFRAME, eventData);
}

void Time::EndFrame()
{
    // A receiver of an earlier "EndFrame" may have written into the map.
    endFrameData_.Clear();
    SendEvent(E_ENDFRAME, endFrameData_);

    if (Profiler* profiler = GetSubsystem<Profiler>())
        profiler->EndFrame();
}

void Time::SetTimerPeriod(unsigned mSec)
{
    // Ending the old request first keeps at most one period in force; the destructor relies on
    // this by passing 0.
    if (timerPeriod_)
        Platform::EndTimerPeriod(timerPeriod_);

    timerPeriod_ = mSec;

    if (timerPeriod_)
        Platform::BeginTimerPeriod(timerPeriod_);
}

float Time::GetElapsedTime() { return (float)elapsedTime_.GetMSec(false) / 1000.0f; }

unsigned Time::GetSystemTime() { return Platform::GetTickMs(); }

unsigned Time::GetTimeSinceEpoch() { return (unsigned)(uint64_t)Platform::GetSecondsSinceEpoch(); }

String Time::GetTimeStamp()
{
    static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
        "Dec"};

    std::tm local{};
    if (!Platform::GetLocalTime(Platform::GetSecondsSinceEpoch(), local))
        return String();

    // Fixed English names: the process locale must not change the text.
    const char* weekday = local.tm_wday >= 0 && local.tm_wday < 7 ? weekdays[local.tm_wday] : "???";
    const char* month = local.tm_mon >= 0 && local.tm_mon < 12 ? months[local.tm_mon] : "???";
    char buffer[64];
    // tm_year counts from 1900, and %2d pads a single-digit day with a space.
    snprintf(buffer, sizeof buffer, "%s %s %2d %02d:%02d:%02d %d", weekday, month, local.tm_mday, local.tm_hour,
        local.tm_min, local.tm_sec, local.tm_year + 1900);
    return String(buffer);
}

void Time::Sleep(unsigned mSec) { Platform::Sleep(mSec); }

}
