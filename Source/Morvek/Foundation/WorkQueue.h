// Prioritised work items run on worker threads, with the main thread helping.
#pragma once

#include <Morvek/Foundation/List.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>

#include <atomic>
#include <cstddef>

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

/// The work function of an item.
using WorkFunction = void (*)(const WorkItem* item, unsigned threadIndex);

/// How a list of count elements is cut into at most maxItems work items: slices of count / items elements, the
/// last one taking the rest. Never more items than elements, so no item is empty; none for an empty list.
struct WorkSlices
{
    explicit WorkSlices(unsigned count = 0, unsigned maxItems = 1) :
        count_(count),
        numItems_(count < maxItems ? count : maxItems),
        perItem_(numItems_ ? count / numItems_ : 0)
    {
    }

    /// First element of a slice.
    unsigned Begin(unsigned index) const { return index * perItem_; }
    /// One past the last element of a slice.
    unsigned End(unsigned index) const { return index + 1 == numItems_ ? count_ : (index + 1) * perItem_; }
    /// The slice that starts at or holds an element.
    unsigned IndexOf(unsigned element) const
    {
        const unsigned index = perItem_ ? element / perItem_ : 0;
        return index < numItems_ ? index : numItems_ - 1;
    }

    unsigned count_;
    unsigned numItems_;
    unsigned perItem_;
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
    /// Run work over the slices of elements apart as items of the highest priority, the main thread taking part,
    /// and wait for all of them. Each item's start and end point at the first and one past the last element of its
    /// slice, and its aux is aux.
    void CompleteSlices(void* elements, std::size_t stride, const WorkSlices& slices, WorkFunction work, void* aux);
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
    /// The loop of a worker thread; returns at shutdown.
    void ProcessItems(const WorkerThread& worker);
    /// Run queued items without workers, retire finished items and trim the pool.
    void HandleBeginFrame(StringHash eventType, VariantMap& eventData);
    /// Take the queue lock for adding items; whether the queue was empty.
    bool BeginAdding();
    /// Give the queue room for every item added and not yet retired; called with the queue lock held.
    void ReserveQueue();
    /// Release the queue lock after adding items and let the workers run.
    void EndAdding(bool wasEmpty);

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

/// Items of the engine's per-frame parallel work: one per worker thread and one for the main thread.
inline unsigned GetNumParallelItems(const WorkQueue* queue) { return (queue ? queue->GetNumThreads() : 0) + 1; }

/// The parallel pattern of the engine's per-frame work: run work over the slices of a list as work items with the
/// main thread taking part, and wait. Without a queue or worker threads the main thread runs the slices itself, in
/// order, as thread 0.
template <class T>
void CompleteInSlices(WorkQueue* queue, T* elements, const WorkSlices& slices, WorkFunction work, void* aux)
{
    if (queue && queue->GetNumThreads())
    {
        queue->CompleteSlices(elements, sizeof(T), slices, work, aux);
        return;
    }
    WorkItem item;
    item.workFunction_ = work;
    item.aux_ = aux;
    for (unsigned i = 0; i < slices.numItems_; ++i)
    {
        item.start_ = elements + slices.Begin(i);
        item.end_ = elements + slices.End(i);
        work(&item, 0);
    }
}

/// The same over count elements in one slice per worker thread and one for the main thread.
template <class T> void CompleteInSlices(WorkQueue* queue, T* elements, unsigned count, WorkFunction work, void* aux)
{
    CompleteInSlices(queue, elements, WorkSlices(count, GetNumParallelItems(queue)), work, aux);
}

}
