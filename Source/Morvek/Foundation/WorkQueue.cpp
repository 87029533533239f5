#include <Morvek/Foundation/WorkQueue.h>

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueueEvents.h>

namespace Morvek
{

namespace
{

/// How long an idle worker watches for new work before it falls back to waiting on the queue lock. Waking a
/// thread that sleeps in the kernel can take longer than a whole parallel pass of a frame, and a frame runs several
/// passes close together: workers that keep watching between them start on the next pass at once.
const long long WORKER_SPIN_USEC = 500;
/// CPU pauses between two readings of the clock (and yields of the time slice) while watching.
const unsigned WORKER_SPINS_PER_CLOCK_READ = 64;

inline void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}

/// A worker of the WorkQueue: runs the queue's item loop until the queue shuts down.
class WorkerThread : public Thread, public RefCounted
{
public:
    WorkerThread(WorkQueue* owner, unsigned index) : owner_(owner), index_(index) {}

    ~WorkerThread() override { Stop(); }

    void ThreadFunction() override
    {
        // Workers compute like the main thread.
        InitFPU();
        owner_->ProcessItems(*this);
    }

    unsigned GetIndex() const { return index_; }

    /// Tell the worker that items were added to an empty queue.
    void Notify() { work_.fetch_add(1, std::memory_order_release); }
    /// The count of notifications so far; read before looking at the queue.
    unsigned GetNotifications() const { return work_.load(std::memory_order_acquire); }
    /// Watch for a notification after the count seen, for a short while: true when one came or the queue shuts
    /// down, false when the time ran out.
    bool WatchForWork(unsigned seen, const std::atomic<bool>& shutDown) const
    {
        HiresTimer timer;
        for (;;)
        {
            for (unsigned i = 0; i < WORKER_SPINS_PER_CLOCK_READ; ++i)
            {
                if (work_.load(std::memory_order_acquire) != seen || shutDown.load(std::memory_order_acquire))
                    return true;
                CpuRelax();
            }
            if (timer.GetUSec(false) >= WORKER_SPIN_USEC)
                return false;
            // Stay runnable, yet let a busy machine run other threads (the main thread among them) meanwhile.
            Time::Sleep(0);
        }
    }

private:
    WorkQueue* owner_;
    unsigned index_;
    /// Written by the main thread and watched by this worker alone: kept off the cache lines of other workers.
    alignas(64) std::atomic<unsigned> work_{0};
};

namespace
{

/// Queue an item before the first of lower or equal priority: among equal priorities the item added last runs first.
void InsertByPriority(List<WorkItem*>& queue, WorkItem* item)
{
    List<WorkItem*>::Iterator position = queue.Begin();
    while (position != queue.End() && (*position)->priority_ > item->priority_)
        ++position;
    queue.Insert(position, item);
}

void NotifyWorkers(const Vector<SharedPtr<WorkerThread>>& threads)
{
    for (const SharedPtr<WorkerThread>& thread : threads)
        thread->Notify();
}

}

WorkQueue::WorkQueue(Context* context) : Object(context)
{
    SubscribeToEvent(E_BEGINFRAME, MORVEK_HANDLER(WorkQueue, HandleBeginFrame));
}

WorkQueue::~WorkQueue()
{
    // Workers see the flag before they take another item; a paused queue must let go of them first.
    shutDown_.store(true, std::memory_order_release);
    Resume();

    for (unsigned i = 0; i < threads_.Size(); ++i)
        threads_[i]->Stop();
}

void WorkQueue::CreateThreads(unsigned count)
{
    // The number of threads is fixed by the first call.
    if (!threads_.Empty())
        return;

    Pause();

    for (unsigned i = 0; i < count; ++i)
    {
        SharedPtr<WorkerThread> thread(new WorkerThread(this, i + 1));
        thread->Run();
        threads_.Push(thread);
    }
}

SharedPtr<WorkItem> WorkQueue::GetFreeItem()
{
    if (!poolItems_.Empty())
    {
        SharedPtr<WorkItem> item = poolItems_.Front();
        poolItems_.PopFront();
        return item;
    }

    SharedPtr<WorkItem> item(new WorkItem());
    item->pooled_ = true;
    return item;
}

void WorkQueue::AddWorkItem(const SharedPtr<WorkItem>& item)
{
    if (!item)
        return;

    workItems_.Push(item);
    item->completed_.store(false, std::memory_order_relaxed);

    const bool wasEmpty = BeginAdding();
    ReserveQueue();
    InsertByPriority(queue_, item.Get());
    EndAdding(wasEmpty);
}

bool WorkQueue::BeginAdding()
{
    // While paused the main thread holds the lock already.
    if (!threads_.Empty() && !paused_)
        queueMutex_.Acquire();
    return queue_.Empty();
}

void WorkQueue::ReserveQueue()
{
    // Every queued item is also among the items added and not yet retired, so with room for as many the queue
    // never takes memory however far the workers lag: its room then depends on what a frame adds, which the first
    // frames show, not on the scheduling of the threads that take the items.
    queue_.Reserve(workItems_.Capacity());
}

void WorkQueue::EndAdding(bool wasEmpty)
{
    if (threads_.Empty())
        return;
    // Adding to a paused queue lets the workers run; a worker that found the queue empty watches for the first
    // item added to it.
    queueMutex_.Release();
    paused_ = false;
    if (wasEmpty)
        NotifyWorkers(threads_);
}

void WorkQueue::Pause()
{
    if (paused_)
        return;

    // Idle workers stay off the lock while pausing, so the main thread gets it promptly.
    pausing_.store(true, std::memory_order_release);
    queueMutex_.Acquire();
    paused_ = true;
    pausing_.store(false, std::memory_order_release);
}

void WorkQueue::Resume()
{
    if (!paused_)
        return;

    queueMutex_.Release();
    paused_ = false;
}

void WorkQueue::Complete(unsigned priority)
{
    if (!threads_.Empty())
    {
        Resume();

        // Help the workers with the items of at least the priority.
        for (;;)
        {
            queueMutex_.Acquire();
            if (queue_.Empty() || queue_.Front()->priority_ < priority)
            {
                queueMutex_.Release();
                break;
            }
            WorkItem* item = queue_.Front();
            queue_.PopFront();
            queueMutex_.Release();
            item->workFunction_(item, 0);
            item->completed_.store(true, std::memory_order_release);
        }

        // The workers may still be running some of them.
        while (!IsCompleted(priority))
        {
        }

        // Only the main thread adds items, so an empty queue stays empty until the lock is taken.
        queueMutex_.Acquire();
        const bool empty = queue_.Empty();
        queueMutex_.Release();
        if (empty)
            Pause();
    }
    else
    {
        while (!queue_.Empty() && queue_.Front()->priority_ >= priority)
        {
            WorkItem* item = queue_.Front();
            queue_.PopFront();
            item->workFunction_(item, 0);
            item->completed_.store(true, std::memory_order_release);
        }
    }

    PurgeCompleted(priority);
}

void WorkQueue::CompleteSlices(void* elements, std::size_t stride, const WorkSlices& slices, WorkFunction work,
    void* aux)
{
    if (!slices.numItems_)
        return;
    // All items go in under one hold of the lock, as AddWorkItem would queue them one by one: workers that start on
    // the first items do not contend for the lock with the main thread adding the rest.
    workItems_.Reserve(workItems_.Size() + slices.numItems_);
    const bool wasEmpty = BeginAdding();
    ReserveQueue();
    unsigned char* base = static_cast<unsigned char*>(elements);
    for (unsigned i = 0; i < slices.numItems_; ++i)
    {
        SharedPtr<WorkItem> item = GetFreeItem();
        item->priority_ = M_MAX_UNSIGNED;
        item->workFunction_ = work;
        item->aux_ = aux;
        item->start_ = base + slices.Begin(i) * stride;
        item->end_ = base + slices.End(i) * stride;
        item->completed_.store(false, std::memory_order_relaxed);
        workItems_.Push(item);
        InsertByPriority(queue_, item.Get());
    }
    EndAdding(wasEmpty);
    Complete(M_MAX_UNSIGNED);
}

bool WorkQueue::IsCompleted(unsigned priority) const
{
    for (List<SharedPtr<WorkItem>>::ConstIterator i = workItems_.Begin(); i != workItems_.End(); ++i)
    {
        if ((*i)->priority_ >= priority && !(*i)->completed_.load(std::memory_order_acquire))
            return false;
    }
    return true;
}

void WorkQueue::ProcessItems(const WorkerThread& worker)
{
    const unsigned threadIndex = worker.GetIndex();
    bool wasActive = false;

    while (!shutDown_.load(std::memory_order_acquire))
    {
        // Read before looking at the queue: an item added after the look notifies past this count.
        const unsigned seen = worker.GetNotifications();
        // An idle worker keeps off the lock while the main thread is pausing the queue.
        if (!pausing_.load(std::memory_order_acquire) || wasActive)
        {
            queueMutex_.Acquire();
            if (!queue_.Empty())
            {
                WorkItem* item = queue_.Front();
                queue_.PopFront();
                queueMutex_.Release();
                item->workFunction_(item, threadIndex);
                // The item belongs to the main thread again from here on.
                item->completed_.store(true, std::memory_order_release);
                wasActive = true;
                continue;
            }
            queueMutex_.Release();
            wasActive = false;
        }

        // Nothing to take: watch for new work for a while, then give up the time slice and wait on the lock as
        // before (a paused queue holds the worker there without costing time).
        if (!worker.WatchForWork(seen, shutDown_))
            Time::Sleep(0);
    }
}

void WorkQueue::PurgeCompleted(unsigned priority)
{
    using namespace WorkItemCompleted;

    for (List<SharedPtr<WorkItem>>::Iterator i = workItems_.Begin(); i != workItems_.End();)
    {
        WorkItem* item = i->Get();
        if (!item->completed_.load(std::memory_order_acquire) || item->priority_ < priority)
        {
            ++i;
            continue;
        }

        if (item->sendEvent_)
        {
            VariantMap& eventData = GetEventDataMap();
            eventData[P_ITEM] = static_cast<RefCounted*>(item);
            SendEvent(E_WORKITEMCOMPLETED, eventData);
        }

        if (item->pooled_)
        {
            item->start_ = nullptr;
            item->end_ = nullptr;
            item->aux_ = nullptr;
            item->workFunction_ = nullptr;
            item->priority_ = M_MAX_UNSIGNED;
            item->sendEvent_ = false;
            item->completed_.store(false, std::memory_order_relaxed);
            poolItems_.Push(*i);
        }

        i = workItems_.Erase(i);
    }
}

void WorkQueue::PurgePool()
{
    const unsigned currentSize = poolItems_.Size();
    const int difference = (int)lastSize_ - (int)currentSize;

    // Trim only after the pool has shrunk noticeably, which means it had grown for a burst of work.
    if (!poolItems_.Empty() && difference > tolerance_)
    {
        for (int i = 0; i < difference && !poolItems_.Empty(); ++i)
            poolItems_.PopFront();
    }

    lastSize_ = currentSize;
}

void WorkQueue::HandleBeginFrame(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Without workers the main thread does queued work here, within a time budget; the budget is
    // checked before each item, so at least one runs and the last may run past it.
    if (threads_.Empty() && !queue_.Empty())
    {
        HiresTimer timer;
        while (!queue_.Empty() && timer.GetUSec(false) < (long long)maxNonThreadedWorkMs_ * 1000)
        {
            WorkItem* item = queue_.Front();
            queue_.PopFront();
            item->workFunction_(item, 0);
            item->completed_.store(true, std::memory_order_release);
        }
    }

    PurgeCompleted(0);
    PurgePool();
}

}
