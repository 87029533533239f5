// Loads resources on a worker thread and finishes them on the main thread.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Pair.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

class ResourceCache;

/// Queue key: (resource type, name hash).
using BackgroundLoadKey = Pair<StringHash, StringHash>;

/// One queued background load.
struct BackgroundLoadItem
{
    /// Held until the main thread has finished it.
    SharedPtr<Resource> resource_;
    /// Queued resources whose first step this one still waits for.
    HashSet<BackgroundLoadKey> dependencies_;
    /// Queued resources that wait for this one.
    HashSet<BackgroundLoadKey> dependents_;
    /// Whether failures send "LoadFailed" (and unknown types "UnknownResourceType").
    bool sendEventOnFailure_ = true;
    /// Set on the main thread while the item is being finished, so that nothing finishes it twice.
    bool finishing_ = false;
    /// The loader thread found no file for it.
    bool fileMissing_ = false;
    /// What BeginLoad reported on the loader thread, handed on by the main thread when it finishes the item.
    String diagnostics_;
    /// BeginLoad reported something, or met a failure it had reported before (DiagnosticCapture::HasReports).
    bool explained_ = false;
};

/// Runs BeginLoad of queued resources on its own thread; the main thread runs EndLoad, sends the
/// result events and stores the resources in the owning cache, a time budget's worth per frame or at
/// once when the cache is asked for one of them. A resource may queue further loads with itself as
/// caller from its BeginLoad; it is not finished before those have completed their BeginLoad.
class BackgroundLoader : public RefCounted, public Thread
{
public:
    /// The thread starts with the first queued load.
    explicit BackgroundLoader(ResourceCache* owner);
    /// Stops the thread before the queue and its resources go.
    ~BackgroundLoader() override;

    /// Loader thread body.
    void ThreadFunction() override;

    /// Queue a load of an already sanitised name. False when it is already queued, the type is no
    /// resource or the loader thread cannot start. Any thread.
    bool QueueResource(StringHash type, const String& name, bool sendEventOnFailure, Resource* caller);
    /// When that resource is queued, wait for its first step and finish it now. Main thread.
    void WaitForResource(StringHash type, StringHash nameHash);
    /// Finish ready loads until maxMs milliseconds have passed; at least one is looked at. Main thread.
    void FinishResources(int maxMs);
    /// Number of queued loads, including loaded ones not yet finished.
    unsigned GetNumQueuedResources() const;

private:
    /// Main-thread end of one load, whose item is already marked as finishing. Removes the item.
    void FinishBackgroundLoading(const BackgroundLoadKey& key, BackgroundLoadItem& item);
    /// Whether the item is ready to finish; called holding the mutex.
    static bool IsReady(const BackgroundLoadItem& item);

    ResourceCache* owner_;
    mutable Mutex backgroundLoadMutex_;
    HashMap<BackgroundLoadKey, BackgroundLoadItem> backgroundLoadQueue_;
    /// Counts removals from the queue, so that a walk notices when other items left meanwhile.
    unsigned removals_ = 0;
};

}
