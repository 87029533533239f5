#include <Morvek/Resources/FileWatcher.h>

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Resources/FileSystem.h>

namespace Morvek
{

FileWatcher::FileWatcher(Context* context) : Object(context), fileSystem_(GetSubsystem<FileSystem>()) {}

FileWatcher::~FileWatcher() { StopWatching(); }

void FileWatcher::ThreadFunction() {}

bool FileWatcher::StartWatching(const String& /*pathName*/, bool /*watchSubDirs*/)
{
    if (!fileSystem_)
        return false;
    StopWatching();
    // No directory watching on this platform: nothing starts, and path and watchSubDirs stay as they were.
    return false;
}

void FileWatcher::StopWatching()
{
    if (dirHandle_ == -1)
        return;
    Stop();
    dirHandle_ = -1;
    path_.Clear();
}

bool FileWatcher::GetNextChange(String& dest)
{
    MutexLock lock(changesMutex_);
    // Any delay a script sets, NaN and infinities included, converts without overflow.
    const float delay = delay_ * 1000.0f;
    const unsigned delayMs = delay > 0.0f ? (delay < 4294967040.0f ? static_cast<unsigned>(delay) : M_MAX_UNSIGNED) : 0;
    if (changes_.Empty())
        return false;
    for (auto it = changes_.Begin(); it != changes_.End(); ++it)
    {
        if (it->second_.GetMSec(false) >= delayMs)
        {
            dest = it->first_;
            changes_.Erase(it);
            return true;
        }
    }
    return false;
}

}
