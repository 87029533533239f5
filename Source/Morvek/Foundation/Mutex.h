// The engine's lock and its scoped holder.
#pragma once

#include <mutex>

namespace Morvek
{

/// Recursive lock: the thread that holds it may acquire it again, and it is free again after as many
/// releases as acquisitions.
class Mutex
{
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    /// Take the lock, waiting while another thread holds it.
    void Acquire() { lock_.lock(); }
    /// Give back one acquisition.
    void Release() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

/// Holds a Mutex for its own lifetime.
class MutexLock
{
public:
    explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Acquire(); }
    ~MutexLock() { mutex_.Release(); }

    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

private:
    Mutex& mutex_;
};

}
