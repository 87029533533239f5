// System commands and programs that run on a thread of their own.
#pragma once

#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Vector.h>

#include <atomic>

namespace Morvek
{

/// One asynchronous run. The thread stores the exit code and then marks the request completed; the
/// owner reads the exit code only after seeing it completed.
class AsyncExecRequest : public Thread
{
public:
    /// Takes requestID as this request's ID and advances it to the next one: IDs run from 1 to
    /// 0xfffffffe and then start again at 1, so 0 and 0xffffffff are never issued.
    explicit AsyncExecRequest(unsigned& requestID);

    /// Start the thread. When no thread can be made the request completes at once with exit code -1.
    void Start();

    unsigned GetRequestID() const { return requestID_; }
    /// The exit code; valid once the request is completed.
    int GetExitCode() const { return exitCode_; }
    /// Whether the run has ended.
    bool IsCompleted() const { return completed_.load(std::memory_order_acquire); }

protected:
    /// Store the exit code and publish it. The thread's last action.
    void Complete(int exitCode)
    {
        exitCode_ = exitCode;
        completed_.store(true, std::memory_order_release);
    }

private:
    unsigned requestID_;
    int exitCode_ = 0;
    std::atomic<bool> completed_{false};
};

/// A command line run through the shell, without output redirection.
class AsyncSystemCommand : public AsyncExecRequest
{
public:
    AsyncSystemCommand(unsigned& requestID, const String& commandLine);
    /// Waits for the command to end.
    ~AsyncSystemCommand() override;

    void ThreadFunction() override;

private:
    String commandLine_;
};

/// A program run with its arguments.
class AsyncSystemRun : public AsyncExecRequest
{
public:
    AsyncSystemRun(unsigned& requestID, const String& fileName, const Vector<String>& arguments);
    /// Waits for the program to end.
    ~AsyncSystemRun() override;

    void ThreadFunction() override;

private:
    String fileName_;
    Vector<String> arguments_;
};

}
