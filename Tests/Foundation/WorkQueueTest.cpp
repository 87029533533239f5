/*
 * Exercises WorkQueue, which keeps a priority-ordered list of WorkItem objects drawn from a
 * reusable pool. It runs them on worker threads, or on the calling thread (index 0) during
 * Complete and, without workers, at each Time::BeginFrame. Each test item runs RecordItem, which
 * logs its id and thread index into a Journal and can be held by the journal's gate or slowed by
 * its sleep, so tests can observe order, threads and timing. Complete, PurgeCompleted and
 * BeginFrame retire finished items, optionally sending a completion event; pooled items go back to
 * the pool, which PurgePool trims only after a drop larger than the tolerance. The last tests
 * cover WorkSlices, which cuts an element count into contiguous slices, and CompleteInSlices,
 * which runs one item per slice.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Foundation/WorkQueueEvents.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Shared record of what the items of one test did. Items only touch it through its own lock or atomics.
struct Journal
{
    void Record(int id, unsigned threadIndex)
    {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(id);
        threads.insert(threadIndex);
    }

    // Returns a copy taken under the lock, so the test reads a consistent snapshot while workers
    // may still be recording.
    std::vector<int> Order()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return order;
    }

    std::set<unsigned> Threads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }

    // Guards order and threads; the atomics below are used without it.
    std::mutex mutex;
    std::vector<int> order;
    std::set<unsigned> threads;
    // Counts items that have entered RecordItem, before the gate, so a test can tell that a worker
    // has taken an item even while the gate holds it.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    // While this is false, every item spins after counting itself as started; tests use it to keep
    // workers busy.
    std::atomic<bool> gate{true};
    // Extra time each item takes, in milliseconds; 0 means no sleep.
    std::atomic<unsigned> sleepMs{0};
};

// start: the item's id (as an integer in the pointer); aux: the journal.
void RecordItem(const WorkItem* item, unsigned threadIndex)
{
    // aux_ is the Journal set by MakeItem; start_ only carries the id and is never dereferenced.
    Journal* journal = static_cast<Journal*>(item->aux_);
    journal->started.fetch_add(1);
    while (!journal->gate.load())
        Time::Sleep(0);
    if (const unsigned ms = journal->sleepMs.load())
        Time::Sleep(ms);
    // Recording happens after the gate and the sleep, so order is the completion order, not the
    // start order.
    journal->Record((int)(intptr_t)item->start_, threadIndex);
    journal->finished.fetch_add(1);
}

SharedPtr<WorkItem> MakeItem(WorkQueue* queue, Journal& journal, int id, unsigned priority)
{
    // Only the work function, id, journal and priority are set, leaving sendEvent_ as GetFreeItem
    // left it.
    SharedPtr<WorkItem> item = queue->GetFreeItem();
    item->workFunction_ = RecordItem;
    item->start_ = (void*)(intptr_t)id;
    item->aux_ = &journal;
    item->priority_ = priority;
    return item;
}

// Counts "WorkItemCompleted" and remembers the items it named.
class CompletionListener : public Object
{
    MORVEK_OBJECT(CompletionListener, Object);

public:
    explicit CompletionListener(Context* context) : Object(context)
    {
        SubscribeToEvent(E_WORKITEMCOMPLETED, MORVEK_HANDLER(CompletionListener, HandleCompleted));
    }

    void HandleCompleted(StringHash, VariantMap& eventData)
    {
        using namespace WorkItemCompleted;
        // P_ITEM carries the WorkItem as a pointer Variant.
        const Variant& item = eventData[P_ITEM];
        EXPECT_EQ(VAR_PTR, item.GetType());
        WorkItem* workItem = static_cast<WorkItem*>(item.GetPtr());
        // The item is reported before it goes back to the pool.
        EXPECT_TRUE(workItem && workItem->completed_.load());
        // The stored pointers are only compared later, never dereferenced.
        items.push_back(workItem);
    }

    std::vector<WorkItem*> items;
};

class WorkQueueTest : public ::testing::Test
{
protected:
    // context_ is set by its member initializer before this body runs, so both subsystems can be
    // created here; the tests drive the queue's per-frame work through BeginFrame on Time.
    WorkQueueTest()
    {
        time_ = new Time(context_);
        context_->RegisterSubsystem(time_);
        queue_ = new WorkQueue(context_);
        context_->RegisterSubsystem(queue_);
    }

    void WaitUntilCompleted(unsigned priority)
    {
        // Only waits and never runs items itself, so it is used only where workers exist to finish
        // them.
        while (!queue_->IsCompleted(priority))
            Time::Sleep(0);
    }

    SharedPtr<Context> context_{new Context()};
    Time* time_;
    WorkQueue* queue_;
};

// Same fixture, for the tests that start worker threads.
class WorkQueueThreaded : public WorkQueueTest
{
};

} // namespace

TEST_F(WorkQueueTest, StartsWithoutThreads)
{
    // GetType is the hash of the type name.
    EXPECT_EQ(StringHash("WorkQueue"), queue_->GetType());
    EXPECT_EQ(0u, queue_->GetNumThreads());
    EXPECT_FALSE(queue_->IsPaused());
    // Budget in milliseconds for running items at frame start when there are no workers.
    EXPECT_EQ(5, queue_->GetNonThreadedWorkMs());
    // Pool-trim tolerance, in items, used by PurgePool.
    EXPECT_EQ(10, queue_->GetTolerance());
    EXPECT_TRUE(queue_->IsCompleted(0));
}

TEST_F(WorkQueueTest, PriorityOrder)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned> priorities;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Among equal priorities the item added last runs first.
        {"equal", {5, 5, 5}, {2, 1, 0}},
        {"rising", {1, 2, 3}, {2, 1, 0}},
        {"falling", {3, 2, 1}, {0, 1, 2}},
        // Below every queued priority: appended, runs last.
        {"lowest last", {7, 9, 8, 0}, {1, 2, 0, 3}},
        {"mixed", {2, 7, 2, 0xffffffffu, 7, 0}, {3, 4, 1, 2, 0, 5}},
    };

    // A new item goes before the first queued item whose priority is not above its own, so it
    // leads its equal-priority group. "mixed" traced: [0] → [1,0] → [1,2,0] → [3,1,2,0] →
    // [3,4,1,2,0] → [3,4,1,2,0,5].
    for (const Case& c : cases)
    {
        Journal journal;
        for (size_t i = 0; i < c.priorities.size(); ++i)
            queue_->AddWorkItem(MakeItem(queue_, journal, (int)i, c.priorities[i]));
        // Without workers, Complete runs everything on thread 0 and retires it, so the queue ends
        // up empty.
        queue_->Complete(0);
        EXPECT_EQ(c.expected, journal.Order()) << c.name;
        EXPECT_EQ((std::set<unsigned>{0}), journal.Threads()) << c.name;
        EXPECT_EQ(0u, queue_->GetNumWorkItems()) << c.name;
    }
}

TEST_F(WorkQueueTest, CompleteRunsOnlyTheGivenPriorityAndAbove)
{
    Journal journal;
    queue_->AddWorkItem(MakeItem(queue_, journal, 0, 1));
    queue_->AddWorkItem(MakeItem(queue_, journal, 1, 10));
    queue_->AddWorkItem(MakeItem(queue_, journal, 2, 5));

    // Only priorities of at least 5 run: id 1 (priority 10), then id 2 (priority 5); id 0 at
    // priority 1 stays queued.
    queue_->Complete(5);
    EXPECT_EQ((std::vector<int>{1, 2}), journal.Order());
    EXPECT_TRUE(queue_->IsCompleted(5));
    EXPECT_FALSE(queue_->IsCompleted(1));
    EXPECT_EQ(1u, queue_->GetNumWorkItems());

    queue_->Complete(0);
    EXPECT_EQ((std::vector<int>{1, 2, 0}), journal.Order());
    EXPECT_TRUE(queue_->IsCompleted(0));
}

TEST_F(WorkQueueTest, NullItemIsIgnored)
{
    // A null pointer is not queued, and Complete then has nothing to do.
    queue_->AddWorkItem(SharedPtr<WorkItem>());
    EXPECT_EQ(0u, queue_->GetNumWorkItems());
    queue_->Complete(0);
}

TEST_F(WorkQueueTest, PoolReusesRetiredItems)
{
    SharedPtr<WorkItem> item = queue_->GetFreeItem();
    WorkItem* const raw = item.Get();
    // A newly created pool item starts at priority 0, while a recycled one comes back at
    // 0xffffffff with every pointer cleared.
    EXPECT_TRUE(item->pooled_);
    EXPECT_EQ(0u, item->priority_);
    EXPECT_FALSE(item->sendEvent_);
    EXPECT_FALSE(item->completed_.load());

    Journal journal;
    item->workFunction_ = RecordItem;
    item->start_ = (void*)7;
    item->end_ = (void*)8;
    item->aux_ = &journal;
    item->priority_ = 3;
    queue_->AddWorkItem(item);
    item.Reset();
    queue_->Complete(0);
    // Complete retired the item back into the pool.
    EXPECT_EQ(1u, queue_->GetNumPoolItems());

    SharedPtr<WorkItem> again = queue_->GetFreeItem();
    // The pool hands back the same object it retired.
    EXPECT_EQ(raw, again.Get());
    EXPECT_EQ(0u, queue_->GetNumPoolItems());
    EXPECT_TRUE(again->pooled_);
    EXPECT_EQ(nullptr, again->workFunction_);
    EXPECT_EQ(nullptr, again->start_);
    EXPECT_EQ(nullptr, again->end_);
    EXPECT_EQ(nullptr, again->aux_);
    EXPECT_EQ(0xffffffffu, again->priority_);
    EXPECT_FALSE(again->sendEvent_);
    EXPECT_FALSE(again->completed_.load());

    // The pool is empty again: the next item is new.
    SharedPtr<WorkItem> fresh = queue_->GetFreeItem();
    EXPECT_NE(raw, fresh.Get());
}

TEST_F(WorkQueueTest, ItemsOutsideThePoolAreReleasedWhenRetired)
{
    Journal journal;
    SharedPtr<WorkItem> item(new WorkItem());
    item->workFunction_ = RecordItem;
    item->aux_ = &journal;
    queue_->AddWorkItem(item);
    // One reference is held by the test and one by the queue.
    EXPECT_EQ(2, item.Refs());

    queue_->Complete(0);
    // Retiring dropped the queue's reference, and an item not obtained from GetFreeItem does not
    // join the pool.
    EXPECT_EQ(1, item.Refs());
    EXPECT_EQ(0u, queue_->GetNumPoolItems());
    // Untouched by retiring.
    EXPECT_EQ(&journal, item->aux_);
    EXPECT_TRUE(item->completed_.load());
}

TEST_F(WorkQueueTest, CompletionEventOnlyWhenAskedFor)
{
    SharedPtr<CompletionListener> listener(new CompletionListener(context_));
    Journal journal;
    SharedPtr<WorkItem> loud = MakeItem(queue_, journal, 0, 1);
    loud->sendEvent_ = true;
    SharedPtr<WorkItem> quiet = MakeItem(queue_, journal, 1, 1);
    queue_->AddWorkItem(loud);
    queue_->AddWorkItem(quiet);
    // The raw address is kept so it can be compared after the test's references are gone.
    WorkItem* const loudItem = loud.Get();
    loud.Reset();
    quiet.Reset();

    queue_->Complete(0);
    // Only loud, the item with sendEvent_ set, produced an event.
    ASSERT_EQ(1u, listener->items.size());
    EXPECT_EQ(loudItem, listener->items[0]);

    // Retired once: later purges report nothing.
    queue_->PurgeCompleted(0);
    time_->BeginFrame(0.0f);
    EXPECT_EQ(1u, listener->items.size());
}

TEST_F(WorkQueueTest, WithoutThreadsQueuedItemsRunAtBeginFrame)
{
    Journal journal;
    // Each item sleeps 1 ms, so the frame budget can be measured in items.
    journal.sleepMs = 1;
    const int count = 20;
    for (int i = 0; i < count; ++i)
        queue_->AddWorkItem(MakeItem(queue_, journal, i, 0));
    EXPECT_EQ(0, journal.finished.load());

    // Each item takes at least 1 ms, so a 5 ms budget fits at most 5 of them.
    time_->BeginFrame(0.0f);
    const int firstFrame = journal.finished.load();
    EXPECT_GE(firstFrame, 1);
    EXPECT_LE(firstFrame, 5);
    // What ran is retired at once.
    EXPECT_EQ((unsigned)(count - firstFrame), queue_->GetNumWorkItems());

    int frames = 1;
    // The frame cap keeps a stalled queue from hanging the test.
    while (journal.finished.load() < count && frames < 100)
    {
        time_->BeginFrame(0.0f);
        ++frames;
    }
    EXPECT_EQ(count, journal.finished.load());
    // At most 5 items per frame means at least 20 / 5 = 4 frames.
    EXPECT_GE(frames, count / 5);
    EXPECT_EQ(0u, queue_->GetNumWorkItems());
    EXPECT_EQ((std::set<unsigned>{0}), journal.Threads());
    // Run in queue order.
    std::vector<int> expected;
    // All priorities are equal, so the last item added leads the queue and runs first.
    for (int i = count - 1; i >= 0; --i)
        expected.push_back(i);
    EXPECT_EQ(expected, journal.Order());
}

TEST_F(WorkQueueTest, BudgetIsCheckedBeforeEachItem)
{
    Journal journal;
    // At 12 ms per item, the very first item exceeds the 5 ms budget.
    journal.sleepMs = 12;
    for (int i = 0; i < 3; ++i)
        queue_->AddWorkItem(MakeItem(queue_, journal, i, 0));

    // The first item runs past the budget; no second one starts in the same frame.
    for (int frame = 1; frame <= 3; ++frame)
    {
        time_->BeginFrame(0.0f);
        EXPECT_EQ(frame, journal.finished.load());
    }
}

TEST_F(WorkQueueTest, PoolShrinksOnlyAfterALargeDrop)
{
    std::vector<SharedPtr<WorkItem>> items;
    for (int i = 0; i < 30; ++i)
        items.push_back(queue_->GetFreeItem());
    Journal journal;
    for (SharedPtr<WorkItem>& item : items)
    {
        item->workFunction_ = RecordItem;
        item->aux_ = &journal;
        queue_->AddWorkItem(item);
    }
    items.clear();
    queue_->Complete(0);
    // An ASSERT, because every later count depends on exactly 30 pooled items.
    ASSERT_EQ(30u, queue_->GetNumPoolItems());

    // Growth never trims.
    queue_->PurgePool();
    EXPECT_EQ(30u, queue_->GetNumPoolItems());

    // A drop of exactly the tolerance keeps the pool.
    for (int i = 0; i < 10; ++i)
        items.push_back(queue_->GetFreeItem());
    queue_->PurgePool();
    EXPECT_EQ(20u, queue_->GetNumPoolItems());

    // A drop of 11 removes up to 11 more from the front.
    for (int i = 0; i < 11; ++i)
        items.push_back(queue_->GetFreeItem());
    queue_->PurgePool();
    EXPECT_EQ(0u, queue_->GetNumPoolItems());

    // The recorded size is the one before trimming (9): from there to 0 is no large drop.
    queue_->PurgePool();
    EXPECT_EQ(0u, queue_->GetNumPoolItems());
}

TEST_F(WorkQueueTest, BeginFrameTrimsThePool)
{
    Journal journal;
    std::vector<SharedPtr<WorkItem>> items;
    for (int i = 0; i < 40; ++i)
        items.push_back(MakeItem(queue_, journal, i, 0));
    for (SharedPtr<WorkItem>& item : items)
        queue_->AddWorkItem(item);
    items.clear();
    queue_->Complete(0);
    time_->BeginFrame(0.0f);
    // The first BeginFrame records 40; nothing has been taken from the pool yet.
    EXPECT_EQ(40u, queue_->GetNumPoolItems());

    for (int i = 0; i < 15; ++i)
        items.push_back(queue_->GetFreeItem());
    time_->BeginFrame(0.0f);
    // Taking 15 leaves 25, a drop of 15 above the tolerance of 10, so 15 more are trimmed: 25 − 15
    // = 10.
    EXPECT_EQ(10u, queue_->GetNumPoolItems());
}

TEST_F(WorkQueueThreaded, CreateThreadsOnceAndPaused)
{
    // Workers are created paused.
    queue_->CreateThreads(7);
    EXPECT_EQ(7u, queue_->GetNumThreads());
    EXPECT_TRUE(queue_->IsPaused());

    // A second call adds no threads.
    queue_->CreateThreads(3);
    EXPECT_EQ(7u, queue_->GetNumThreads());
}

TEST_F(WorkQueueThreaded, WorkersRunAddedItems)
{
    // More workers than this machine is likely to have cores.
    queue_->CreateThreads(7);

    Journal journal;
    journal.sleepMs = 2;
    const int count = 70;
    for (int i = 0; i < count; ++i)
        queue_->AddWorkItem(MakeItem(queue_, journal, i, 0));
    // Adding work to a queue with workers resumed it.
    EXPECT_FALSE(queue_->IsPaused());

    // Nobody helps from the main thread here.
    WaitUntilCompleted(0);
    EXPECT_EQ(count, journal.finished.load());
    const std::set<unsigned> threads = journal.Threads();
    // Worker indices run from 1 to the thread count; 0 is the main thread, which ran nothing here.
    EXPECT_EQ(0u, threads.count(0));
    for (unsigned index : threads)
        EXPECT_TRUE(index >= 1 && index <= 7) << index;
    // 70 items of 2 ms each leave time for at least two workers to take some.
    EXPECT_GE(threads.size(), 2u);

    std::vector<int> order = journal.Order();
    std::sort(order.begin(), order.end());
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(i, order[i]);

    // Complete finds everything done, retires it and pauses the queue again.
    queue_->Complete(0);
    EXPECT_TRUE(queue_->IsPaused());
    EXPECT_EQ(0u, queue_->GetNumWorkItems());
    // Every item came from the pool and returned to it on retirement.
    EXPECT_EQ((unsigned)count, queue_->GetNumPoolItems());
}

TEST_F(WorkQueueThreaded, CompleteWithWorkersHelping)
{
    queue_->CreateThreads(3);
    for (int round = 0; round < 50; ++round)
    {
        Journal journal;
        const int count = 40;
        // Priorities 0, 1 and 2 interleave, and 50 rounds repeat the hand-off between Complete and
        // the workers.
        for (int i = 0; i < count; ++i)
            queue_->AddWorkItem(MakeItem(queue_, journal, i, (unsigned)(i % 3)));
        queue_->Complete(0);
        ASSERT_EQ(count, journal.finished.load());
        EXPECT_TRUE(queue_->IsPaused());
        EXPECT_EQ(0u, queue_->GetNumWorkItems());
        const std::set<unsigned> threads = journal.Threads();
        // The main thread (index 0) may help, so the only bound is the highest worker index.
        for (unsigned index : threads)
            EXPECT_LE(index, 3u);
    }
}

TEST_F(WorkQueueThreaded, CompleteLeavesLowerPrioritiesRunning)
{
    queue_->CreateThreads(2);

    Journal low;
    low.gate = false;
    for (int i = 0; i < 6; ++i)
        queue_->AddWorkItem(MakeItem(queue_, low, i, 1));
    // Both workers are now stuck in low items; the rest wait in the queue.
    while (low.started.load() < 2)
        Time::Sleep(0);

    Journal high;
    for (int i = 0; i < 5; ++i)
        queue_->AddWorkItem(MakeItem(queue_, high, i, 9));
    // The five priority-9 items finish in this call even though both workers are held inside low
    // items.
    queue_->Complete(9);

    EXPECT_EQ(5, high.finished.load());
    EXPECT_TRUE(queue_->IsCompleted(9));
    EXPECT_FALSE(queue_->IsCompleted(1));
    // Lower-priority work is still pending, so Complete(9) leaves the queue running.
    EXPECT_FALSE(queue_->IsPaused());
    EXPECT_EQ(0, low.finished.load());
    // All six low items remain: two held by workers and four waiting.
    EXPECT_EQ(6u, queue_->GetNumWorkItems());

    low.gate = true;
    queue_->Complete(1);
    EXPECT_EQ(6, low.finished.load());
    EXPECT_TRUE(queue_->IsPaused());
    EXPECT_EQ(0u, queue_->GetNumWorkItems());
}

TEST_F(WorkQueueThreaded, PauseStopsWorkersTakingItems)
{
    queue_->CreateThreads(4);
    Journal journal;
    journal.sleepMs = 1;
    const int count = 200;
    for (int i = 0; i < count; ++i)
        queue_->AddWorkItem(MakeItem(queue_, journal, i, 0));
    while (journal.started.load() < 4)
        Time::Sleep(0);

    // The pause comes after at least four items have started, so work is in flight.
    queue_->Pause();
    EXPECT_TRUE(queue_->IsPaused());
    // Items taken just before the pause may still be starting.
    Time::Sleep(10);
    const int startedAtPause = journal.started.load();
    Time::Sleep(30);
    EXPECT_EQ(startedAtPause, journal.started.load());
    // 200 items of 1 ms across four workers take far longer than these delays, so some items were
    // never started.
    EXPECT_LT(startedAtPause, count);

    queue_->Resume();
    EXPECT_FALSE(queue_->IsPaused());
    WaitUntilCompleted(0);
    EXPECT_EQ(count, journal.finished.load());
    // Retires the finished items and pauses the queue before teardown.
    queue_->Complete(0);
}

TEST_F(WorkQueueThreaded, CompletionEventAtTheFirstPurgeThatReachesTheItem)
{
    SharedPtr<CompletionListener> listener(new CompletionListener(context_));
    queue_->CreateThreads(2);

    Journal journal;
    SharedPtr<WorkItem> item = MakeItem(queue_, journal, 0, 5);
    item->sendEvent_ = true;
    WorkItem* const raw = item.Get();
    queue_->AddWorkItem(item);
    item.Reset();
    // The workers complete the item, but nothing retires it until a purge reaches it.
    WaitUntilCompleted(0);

    // Completed, but below the purged priority: kept, no event.
    queue_->PurgeCompleted(6);
    EXPECT_TRUE(listener->items.empty());
    EXPECT_EQ(1u, queue_->GetNumWorkItems());

    // Purging at priority 5 reaches the item, retires it and sends its event once.
    queue_->PurgeCompleted(5);
    ASSERT_EQ(1u, listener->items.size());
    EXPECT_EQ(raw, listener->items[0]);
    EXPECT_EQ(0u, queue_->GetNumWorkItems());

    queue_->PurgeCompleted(0);
    time_->BeginFrame(0.0f);
    EXPECT_EQ(1u, listener->items.size());
}

TEST_F(WorkQueueThreaded, BeginFrameRetiresWhatWorkersFinished)
{
    queue_->CreateThreads(2);
    Journal journal;
    for (int i = 0; i < 10; ++i)
        queue_->AddWorkItem(MakeItem(queue_, journal, i, 0));
    WaitUntilCompleted(0);

    // BeginFrame retires the items the workers finished and returns them to the pool.
    time_->BeginFrame(0.0f);
    EXPECT_EQ(0u, queue_->GetNumWorkItems());
    EXPECT_EQ(10u, queue_->GetNumPoolItems());
    // Workers never ran anything on the main thread's behalf.
    EXPECT_EQ(0u, journal.Threads().count(0));
}

namespace
{

void RecordRounding(const WorkItem* item, unsigned threadIndex)
{
    // Slot 0 belongs to the main thread and is left alone; each worker writes only its own slot.
    if (threadIndex)
        static_cast<std::atomic<int>*>(item->aux_)[threadIndex].store(fegetround());
}

} // namespace

TEST_F(WorkQueueThreaded, WorkersRoundToNearest)
{
    // New threads inherit the creating thread's rounding; the workers must set their own.
    const int mainRounding = fegetround();
    fesetround(FE_UPWARD);
    queue_->CreateThreads(3);
    // The main thread's mode is restored at once, so the rest of the test runs with its usual
    // rounding.
    fesetround(mainRounding);

    // One slot per thread index 0 to 3; -1 marks a worker that ran no item.
    std::atomic<int> rounding[4];
    for (std::atomic<int>& value : rounding)
        value = -1;
    for (int i = 0; i < 60; ++i)
    {
        SharedPtr<WorkItem> item = queue_->GetFreeItem();
        item->workFunction_ = RecordRounding;
        item->aux_ = rounding;
        queue_->AddWorkItem(item);
    }
    WaitUntilCompleted(0);
    queue_->Complete(0);

    int workersSeen = 0;
    for (int index = 1; index <= 3; ++index)
    {
        if (rounding[index] != -1)
        {
            ++workersSeen;
            EXPECT_EQ(FE_TONEAREST, rounding[index].load()) << index;
        }
    }
    // Workers that never got an item leave -1, so at least one must have reported.
    EXPECT_GE(workersSeen, 1);
}

TEST_F(WorkQueueThreaded, DestroyWithItemsStillQueued)
{
    // Declared outside the block, so it outlives the queue and any item still using it.
    Journal journal;
    journal.sleepMs = 2;
    const int count = 300;
    {
        SharedPtr<Context> context(new Context());
        // A separate context and queue, so destroying them here leaves the fixture's alone.
        SharedPtr<WorkQueue> queue(new WorkQueue(context));
        queue->CreateThreads(3);
        for (int i = 0; i < count; ++i)
            queue->AddWorkItem(MakeItem(queue, journal, i, 0));
        while (journal.started.load() < 3)
            Time::Sleep(0);

        queue->Pause();
        // Items taken just before the pause may still be starting.
        Time::Sleep(10);
        const int startedAtPause = journal.started.load();
        // Destroying the queue waits for its workers: afterwards every started item has also
        // finished.
        queue.Reset();

        // Each worker finished what it ran and took at most one more item.
        EXPECT_LE(journal.started.load(), startedAtPause + 3);
        EXPECT_EQ(journal.started.load(), journal.finished.load());
        // Items still queued at destruction are dropped without running.
        EXPECT_LT(journal.finished.load(), count);
    }

    // Destroying a running (unpaused) queue also ends its workers.
    {
        Journal running;
        running.sleepMs = 1;
        SharedPtr<Context> context(new Context());
        SharedPtr<WorkQueue> queue(new WorkQueue(context));
        queue->CreateThreads(2);
        for (int i = 0; i < 100; ++i)
            queue->AddWorkItem(MakeItem(queue, running, i, 0));
        // The queue is destroyed while unpaused and with work still queued.
        queue.Reset();
        EXPECT_EQ(running.started.load(), running.finished.load());
    }

    // And a paused queue that never had work.
    {
        SharedPtr<Context> context(new Context());
        SharedPtr<WorkQueue> queue(new WorkQueue(context));
        // Leaving the scope destroys a paused queue whose workers never had work; this must
        // return.
        queue->CreateThreads(4);
    }
}

TEST_F(WorkQueueThreaded, ParallelSumMatches)
{
    queue_->CreateThreads(4);
    std::vector<int> values(100000);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = (int)(i % 1000);
    // The values repeat 0 to 999, so the expected sum is 100 · 499500 = 49950000.
    long long expected = 0;
    for (int value : values)
        expected += value;

    struct Partial
    {
        long long sum = 0;
    };
    const int parts = 16;
    std::vector<Partial> partials(parts);
    for (int round = 0; round < 20; ++round)
    {
        for (int part = 0; part < parts; ++part)
        {
            SharedPtr<WorkItem> item = queue_->GetFreeItem();
            // The split part·size/parts covers every index exactly once: part 1 spans 6250 to
            // 12500.
            const size_t begin = values.size() * part / parts;
            const size_t end = values.size() * (part + 1) / parts;
            item->start_ = values.data() + begin;
            item->end_ = values.data() + end;
            item->aux_ = &partials[part];
            // The highest priority, so Complete(0xffffffff) covers all 16 items.
            item->priority_ = 0xffffffffu;
            item->workFunction_ = [](const WorkItem* work, unsigned) {
                long long sum = 0;
                for (const int* value = static_cast<const int*>(work->start_); value != work->end_; ++value)
                    sum += *value;
                // Each item writes only its own Partial, so no lock is needed; the sum is
                // overwritten each round, not added to.
                static_cast<Partial*>(work->aux_)->sum = sum;
            };
            queue_->AddWorkItem(item);
        }
        // The partials are read right after this returns, so it must have run all 16 items.
        queue_->Complete(0xffffffffu);

        long long total = 0;
        for (const Partial& partial : partials)
            total += partial.sum;
        ASSERT_EQ(expected, total) << round;
    }
}

namespace
{

/// Each element counts the items that visited it; the item's first element records the thread that ran it.
struct SliceVisits
{
    explicit SliceVisits(unsigned count) : visits(count), threads(count) {}

    // Increments every element of the item's slice and stores threadIndex + 1 at the slice's first
    // element, so a 0 in threads means no slice began there.
    static void Visit(const WorkItem* item, unsigned threadIndex)
    {
        auto* visits = static_cast<SliceVisits*>(item->aux_);
        auto* start = static_cast<std::atomic<unsigned>*>(item->start_);
        auto* end = static_cast<std::atomic<unsigned>*>(item->end_);
        for (std::atomic<unsigned>* it = start; it != end; ++it)
            it->fetch_add(1);
        visits->threads[start - visits->visits.data()] = threadIndex + 1;
        visits->items.fetch_add(1);
    }

    // Atomic, because items on different threads update it.
    std::vector<std::atomic<unsigned>> visits;
    std::vector<unsigned> threads;
    std::atomic<unsigned> items{0};
};

} // namespace

TEST(WorkSlices, CutAListIntoEqualSlicesTheLastTakingTheRest)
{
    struct Case
    {
        unsigned count;
        unsigned maxItems;
        std::vector<unsigned> sizes;
    };
    // The number of slices is min(count, maxItems); each slice takes count / slices elements and
    // the last adds the remainder. For example, 10 in 4 gives 2 each and 10 − 6 = 4 last, and
    // 10001 in 8 gives 1250 each and 1251 last.
    const Case cases[] = {
        {0, 4, {}},
        {3, 4, {1, 1, 1}},
        {4, 4, {1, 1, 1, 1}},
        {10, 4, {2, 2, 2, 4}},
        {5, 1, {5}},
        {10001, 8, {1250, 1250, 1250, 1250, 1250, 1250, 1250, 1251}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.count) + " in " + std::to_string(c.maxItems));
        const WorkSlices slices(c.count, c.maxItems);
        ASSERT_EQ(slices.numItems_, c.sizes.size());
        unsigned next = 0;
        for (unsigned i = 0; i < slices.numItems_; ++i)
        {
            EXPECT_EQ(slices.Begin(i), next);
            EXPECT_EQ(slices.End(i) - slices.Begin(i), c.sizes[i]);
            // IndexOf maps an element to its slice; the first and last elements of each slice must
            // both map back to it.
            EXPECT_EQ(slices.IndexOf(slices.Begin(i)), i);
            EXPECT_EQ(slices.IndexOf(slices.End(i) - 1), i);
            next = slices.End(i);
        }
        // The slices are contiguous and together cover the whole count.
        EXPECT_EQ(next, c.count);
    }
}

TEST_F(WorkQueueTest, SlicesWithoutWorkersRunInOrderOnTheMainThread)
{
    // A null queue and a queue without workers both run the slices in order on thread 0.
    for (WorkQueue* queue : {(WorkQueue*)nullptr, queue_})
    {
        SliceVisits visits(10);
        CompleteInSlices(queue, visits.visits.data(), WorkSlices(10, 4), SliceVisits::Visit, &visits);
        // WorkSlices(10, 4) gives four slices of sizes 2, 2, 2 and 4, starting at 0, 2, 4 and 6.
        EXPECT_EQ(visits.items.load(), 4u);
        for (unsigned i = 0; i < 10; ++i)
            EXPECT_EQ(visits.visits[i].load(), 1u) << i;
        // Thread 0 (recorded as 1) at the start of each slice, nothing elsewhere.
        EXPECT_EQ(visits.threads, (std::vector<unsigned>{1, 0, 1, 0, 1, 0, 1, 0, 0, 0}));
    }
    // One slice per thread: the main thread's only.
    SliceVisits visits(7);
    // Given a plain count, the queue chooses the slicing itself, and with no workers that is a
    // single slice.
    CompleteInSlices(queue_, visits.visits.data(), 7u, SliceVisits::Visit, &visits);
    EXPECT_EQ(visits.items.load(), 1u);
    EXPECT_EQ(visits.visits[6].load(), 1u);
}

TEST_F(WorkQueueThreaded, SlicesOnWorkersVisitEveryElementOnce)
{
    queue_->CreateThreads(3);
    for (const unsigned count : {0u, 2u, 1000u, 100003u})
    {
        SCOPED_TRACE(count);
        SliceVisits visits(count);
        CompleteInSlices(queue_, visits.visits.data(), count, SliceVisits::Visit, &visits);
        // With three workers, a plain count is cut into at most 4 slices: 100003 gives three of
        // 25000 and one of 25003, and 0 gives none.
        EXPECT_EQ(visits.items.load(), WorkSlices(count, 4).numItems_);
        for (unsigned i = 0; i < count; ++i)
            ASSERT_EQ(visits.visits[i].load(), 1u) << i;
        // Every item has been retired: the queue is empty and paused again.
        EXPECT_EQ(queue_->GetNumWorkItems(), 0u);
        EXPECT_TRUE(queue_->IsPaused());
    }
}

TEST_F(WorkQueueThreaded, WorkersTakeNewWorkAfterShortAndLongIdleSpells)
{
    // Idle workers first watch for new work, then wait on the queue lock: items added after either kind of spell,
    // by Complete or by AddWorkItem alone, are all taken exactly once.
    queue_->CreateThreads(3);
    for (const unsigned idleMs : {0u, 20u, 0u, 1u, 20u})
    {
        SCOPED_TRACE(idleMs);
        // The sleep before each round sets how long the workers have been idle.
        Time::Sleep(idleMs);
        SliceVisits visits(1000);
        CompleteInSlices(queue_, visits.visits.data(), WorkSlices(1000, 16), SliceVisits::Visit, &visits);
        // 1000 in 16 slices gives fifteen of 62 and a last one of 1000 − 930 = 70.
        EXPECT_EQ(visits.items.load(), 16u);
        for (unsigned i = 0; i < 1000; ++i)
            ASSERT_EQ(visits.visits[i].load(), 1u) << i;
        EXPECT_TRUE(queue_->IsPaused());

        // Nobody helps from the main thread: the workers must notice the items themselves.
        Time::Sleep(idleMs);
        Journal journal;
        for (int i = 0; i < 8; ++i)
            queue_->AddWorkItem(MakeItem(queue_, journal, i, 0));
        // Until this wait ends, only AddWorkItem and the workers are involved.
        WaitUntilCompleted(0);
        EXPECT_EQ(journal.finished.load(), 8);
        EXPECT_EQ(journal.Threads().count(0), 0u);
        queue_->Complete(0);
        EXPECT_TRUE(queue_->IsPaused());
    }
}
