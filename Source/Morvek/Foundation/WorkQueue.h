// Prioritised work items run on worker threads, with the main thread helping.
#pragma once

#include <Morvek/Foundation/List.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>

#include <atomic>

namespace Morvek
{

class WorkerThread;

/// One piece of work for the WorkQueue. Take it from the queue's pool with GetFreeItem, fill in the
/// function, data and priority, then AddWorkItem.
struct WorkItem : public RefCounted
{
    /// The work: called with the item and the index of the running thread (0 is the main thread, 1 to n
    /// the worker threads). It must touch only the data that start, end and aux give it.
    void (*workFunction_)(const WorkItem* item, unsigned threadIndex) = nullptr;
    /// Caller's data, typically the start of a range.
    void* start_ = nullptr;
    /// Caller's data, typically the end of a range.
    void* end_ = nullptr;
    /// Further caller data.
    void* aux_ = nullptr;
    /// Higher runs earlier.
    unsigned priority_ = 0;
    /// Send "WorkItemCompleted" when the finished item is retired.
    bool sendEvent_ = false;
    /// Set by the running thread once the work function has returned.
    std::atomic<bool> completed_{false};
    /// Belongs to the queue's pool: returns there when retired.
    bool pooled_ = false;
};

/// Runs work items by falling priority on worker threads, the main thread helping in Complete; without
/// worker threads the main thread runs queued items at "BeginFrame" within a time budget.
///
/// With worker threads the queue is either paused (the main thread holds the queue lock and the workers
/// wait on it) or running. It starts paused, runs from the first AddWorkItem or Complete, and Complete
/// pauses it again when it leaves the queue empty. Running workers that find nothing to do yield their
/// time slice and look again. Every operation but ProcessItems is for the main thread.
class WorkQueue : public Object
{
    MORVEK_OBJECT(WorkQueue, Object);

    friend class WorkerThread;

public:
    explicit WorkQueue(Context* context);
    /// Stops the workers; each finishes at most the item it is running or takes next.
    ~WorkQueue() override;

    /// Create and start count worker threads, paused. Only the first call with threads creates any.
    void CreateThreads(unsigned count);
    /// An item from the pool, or a new pooled item.
    SharedPtr<WorkItem> GetFreeItem();
    /// Queue an item by priority; among equal priorities the item added last runs first. Null is ignored.
    void AddWorkItem(const SharedPtr<WorkItem>& item);
    /// Keep the workers from taking items.
    void Pause();
    /// Let the workers take items again.
    void Resume();
    /// Run, with the workers, every item of at least the priority, wait for all of them and retire them.
    void Complete(unsigned priority);
    /// Retire the finished items of at least the priority: send their events and pool them.
    void PurgeCompleted(unsigned priority);
    /// Trim the pool after it has shrunk by more than the tolerance since the last call.
    void PurgePool();

    /// Number of worker threads.
    unsigned GetNumThreads() const { return threads_.Size(); }
    /// Whether every item of at least the priority has finished.
    bool IsCompleted(unsigned priority) const;
    /// Whether the main thread holds the workers off.
    bool IsPaused() const { return paused_; }
    /// Milliseconds of queued work the main thread does per frame when there are no workers.
    int GetNonThreadedWorkMs() const { return maxNonThreadedWorkMs_; }
    /// Pool-shrink tolerance.
    int GetTolerance() const { return tolerance_; }
    /// Items waiting in the pool.
    unsigned GetNumPoolItems() const { return poolItems_.Size(); }
    /// Items added and not yet retired.
    unsigned GetNumWorkItems() const { return workItems_.Size(); }

private:
    /// The loop of worker thread threadIndex; returns at shutdown.
    void ProcessItems(unsigned threadIndex);
    /// Run queued items without workers, retire finished items and trim the pool.
    void HandleBeginFrame(StringHash eventType, VariantMap& eventData);

    Vector<SharedPtr<WorkerThread>> threads_;
    List<SharedPtr<WorkItem>> poolItems_;
    /// Every item added and not yet retired, in order of addition; keeps them alive.
    List<SharedPtr<WorkItem>> workItems_;
    /// Items waiting to run, highest priority first. Guarded by queueMutex_.
    List<WorkItem*> queue_;
    /// Guards queue_; held by the main thread while paused.
    Mutex queueMutex_;
    std::atomic<bool> shutDown_{false};
    std::atomic<bool> pausing_{false};
    bool paused_ = false;
    int tolerance_ = 10;
    unsigned lastSize_ = 0;
    int maxNonThreadedWorkMs_ = 5;
};

}
