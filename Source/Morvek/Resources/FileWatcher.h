// Watches a resource directory for changed files.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Timer.h>

namespace Morvek
{

class FileSystem;

/// One watched resource directory. This platform offers no directory watching, so StartWatching
/// always fails, no watcher thread ever runs and GetNextChange never reports a change. Reloading on
/// request through the resource cache works regardless.
class FileWatcher : public Object, public Thread
{
    MORVEK_OBJECT(FileWatcher, Object);

public:
    explicit FileWatcher(Context* context);
    ~FileWatcher() override;

    /// Watcher thread body; nothing to do without directory watching.
    void ThreadFunction() override;

    /// Start watching a directory. Always false here; path and watchSubDirs are left as they were.
    bool StartWatching(const String& pathName, bool watchSubDirs);
    /// Stop a running watch; none ever runs here.
    void StopWatching();
    /// Seconds a file must stay unchanged before it is reported.
    void SetDelay(float interval) { delay_ = interval; }
    /// Take the oldest change that has settled for the delay; false, leaving dest alone, when none has.
    bool GetNextChange(String& dest);

    const String& GetPath() const { return path_; }
    float GetDelay() const { return delay_; }
    bool GetWatchSubDirs() const { return watchSubDirs_; }

private:
    SharedPtr<FileSystem> fileSystem_;
    String path_;
    /// Changed file names relative to path_, each with the time since its latest change.
    HashMap<String, Timer> changes_;
    Mutex changesMutex_;
    float delay_ = 1.0f;
    bool watchSubDirs_ = false;
    /// Platform directory handle; stays -1 as nothing is watched.
    int dirHandle_ = -1;
};

}
