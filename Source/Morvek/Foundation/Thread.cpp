/*
 * Starts and joins the one std::thread a Thread owns, and records the main thread's id for later
 * comparison.
 */
#include <Morvek/Foundation/Thread.h>

#include <Morvek/Foundation/Platform.h>

#include <system_error>

namespace Morvek
{

std::atomic<uint64_t> Thread::mainThreadId{0};

Thread::~Thread() { Stop(); }

bool Thread::Run()
{
    if (handle_.joinable())
        return false;

    // Set before the thread exists, so a body that tests shouldRun_ at once never sees the false
    // left by Stop.
    shouldRun_ = true;
    try
    {
        handle_ = std::thread([this]() { ThreadFunction(); });
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return handle_.joinable();
}

void Thread::Stop()
{
    if (!handle_.joinable())
        return;
    shouldRun_ = false;
    handle_.join();
}

void Thread::SetMainThread() { mainThreadId = Platform::GetCurrentThreadId(); }

bool Thread::IsMainThread() { return mainThreadId.load() == Platform::GetCurrentThreadId(); }

}
