// The frame clock subsystem.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Timer.h>

namespace Morvek
{

/// Counts frames, holds the current time step and announces the start and end of every frame with
/// "BeginFrame" and "EndFrame". Also owns the OS timer-period request and the wall-clock queries.
/// Frame methods and events are main-thread only; the static queries may be called from any thread.
class Time : public Object
{
    MORVEK_OBJECT(Time, Object);

public:
    /// Starts the elapsed-time clock and switches the microsecond timers to the high-resolution counter.
    explicit Time(Context* context);
    /// Ends a timer period that was begun.
    ~Time() override;

    /// Start a frame: advance the frame number (0 is never a frame number) and send "BeginFrame".
    void BeginFrame(float timeStep);
    /// End a frame: send "EndFrame" with an empty data map.
    void EndFrame();
    /// End the timer period in force (if any) and begin one of the given milliseconds (none for 0).
    void SetTimerPeriod(unsigned mSec);

    /// Number of the current frame; 0 before the first.
    unsigned GetFrameNumber() const { return frameNumber_; }
    /// Time step of the current frame in seconds.
    float GetTimeStep() const { return timeStep_; }
    /// Timer period in force in milliseconds, 0 for none.
    unsigned GetTimerPeriod() const { return timerPeriod_; }
    /// Seconds since construction, a whole number of milliseconds.
    float GetElapsedTime();

    /// The wrapping 32-bit millisecond clock.
    static unsigned GetSystemTime();
    /// Seconds since 1970-01-01 00:00 UTC, low 32 bits.
    static unsigned GetTimeSinceEpoch();
    /// Current local date and time as "Www Mmm dd hh:mm:ss yyyy" (English names, day padded with a space).
    static String GetTimeStamp();
    /// Suspend the calling thread; 0 gives up the rest of the time slice.
    static void Sleep(unsigned mSec);

protected:
    /// Never reset.
    Timer elapsedTime_;
    unsigned frameNumber_;
    float timeStep_;
    unsigned timerPeriod_;

private:
    /// Reused for "EndFrame" so that ending a frame allocates nothing.
    VariantMap endFrameData_;
};

}
