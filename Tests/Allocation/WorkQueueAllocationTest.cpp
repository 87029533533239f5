// Checks that the work queue allocates nothing once warm, however far its worker falls behind the items added.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>

#include "AllocationTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Morvek;

namespace
{

struct Frame
{
    std::atomic<unsigned> started{0};
    /// While set, a worker that starts an item holds on to it.
    std::atomic<bool> hold{false};
};

void HoldingWork(const WorkItem* item, unsigned threadIndex)
{
    Frame* frame = static_cast<Frame*>(item->aux_);
    frame->started.fetch_add(1, std::memory_order_acq_rel);
    while (threadIndex && frame->hold.load(std::memory_order_acquire))
        Time::Sleep(0);
}

void WaitForStarted(const Frame& frame, unsigned count)
{
    while (frame.started.load(std::memory_order_acquire) < count)
        Time::Sleep(0);
}

/// A frame's work as the view queues its per-light items: added one by one, then completed with the main thread
/// helping. A keeping-up worker has taken each item before the next is added, so never more than one waits; a
/// lagging worker holds on to the first while all the others wait behind it. Gives the number of items run.
unsigned RunFrame(WorkQueue* queue, unsigned count, bool lagging)
{
    Frame frame;
    frame.hold.store(lagging, std::memory_order_release);
    for (unsigned i = 0; i < count; ++i)
    {
        SharedPtr<WorkItem> item = queue->GetFreeItem();
        item->priority_ = M_MAX_UNSIGNED;
        item->workFunction_ = HoldingWork;
        item->aux_ = &frame;
        queue->AddWorkItem(item);
        if (!lagging || i == 0)
            WaitForStarted(frame, i + 1);
    }
    frame.hold.store(false, std::memory_order_release);
    queue->Complete(M_MAX_UNSIGNED);
    return frame.started.load();
}

}

TEST(WorkQueueAllocation, LaggingWorkerAllocatesNothingOnceWarm)
{
    SharedPtr<Context> context(new Context());
    auto* queue = new WorkQueue(context);
    context->RegisterSubsystem(queue);
    queue->CreateThreads(1);

    // Warm frames where the worker keeps up: the queue never holds more than one item.
    const unsigned count = 8;
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(RunFrame(queue, count, false), count);
    ASSERT_EQ(queue->GetNumPoolItems(), count);

    unsigned run = 0;
    const unsigned long before = MorvekTest::AllocationCount();
    for (int i = 0; i < 4; ++i)
    {
        run += RunFrame(queue, count, true);
        run += RunFrame(queue, count, false);
    }
    EXPECT_EQ(MorvekTest::AllocationCount() - before, 0u);
    EXPECT_EQ(run, 8 * count);
    EXPECT_EQ(queue->GetNumPoolItems(), count);
}
