// Base class of every thread the engine runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace Morvek
{

/// A thread whose body is the derived class's ThreadFunction.
///
/// A looping ThreadFunction tests shouldRun_ and returns once it is false. Stop() clears it and waits
/// for the function to return, so the function must end by itself (or through whatever its owner tells
/// it). Stop() is called by the owner, never by the thread itself.
///
/// A derived class whose ThreadFunction uses the derived object (its members or its virtual functions)
/// must call Stop() in its own destructor: by the time ~Thread runs, the derived members are already
/// gone and the object is no longer of the derived type. Stop() may be called any number of times.
class Thread
{
public:
    Thread() = default;
    /// Stops the thread (see the class note on derived classes).
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// The body that runs on the new thread.
    virtual void ThreadFunction() = 0;

    /// Start the thread. False when it is already running or the system refuses to create it.
    bool Run();
    /// Clear shouldRun_ and wait for the thread to end. Does nothing when not running.
    void Stop();
    /// Whether the thread was started and not stopped since.
    bool IsStarted() const { return handle_.joinable(); }

    /// Record the calling thread as the main thread.
    static void SetMainThread();
    /// Whether the calling thread is the recorded main thread (false on every thread before SetMainThread).
    static bool IsMainThread();

protected:
    /// Set by Run, cleared by Stop; read by the running thread.
    std::atomic<bool> shouldRun_{false};

private:
    std::thread handle_;

    static std::atomic<uint64_t> mainThreadId;
};

}
