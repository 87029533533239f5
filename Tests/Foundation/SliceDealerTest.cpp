// Sliced work dealt to the threads in fixed shares: every slice runs exactly once with its own range, in order on the
// main thread without workers, and a thread stuck in a slice has the rest of its share taken over by the others.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/SliceDealer.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// What the slices of one run did: visits per element, and per slice the range and thread it ran with.
struct SliceRecord
{
    explicit SliceRecord(unsigned count, unsigned numSlices) : visits(new std::atomic<unsigned>[count]), count(count)
    {
        for (unsigned i = 0; i < count; ++i)
            visits[i] = 0;
        slices.resize(numSlices);
    }

    static void Visit(const WorkItem* item, unsigned threadIndex)
    {
        auto* record = static_cast<SliceRecord*>(item->aux_);
        auto* start = static_cast<std::atomic<unsigned>*>(item->start_);
        auto* end = static_cast<std::atomic<unsigned>*>(item->end_);
        const unsigned begin = (unsigned)(start - record->visits.get());
        {
            std::lock_guard<std::mutex> lock(record->mutex);
            record->order.push_back(begin);
            record->ranges.push_back({begin, (unsigned)(end - record->visits.get())});
            record->threads.push_back(threadIndex);
        }
        if (record->stuck)
            record->stuck(*record);
        for (auto* it = start; it != end; ++it)
            it->fetch_add(1);
        record->finished.fetch_add(1);
    }

    std::unique_ptr<std::atomic<unsigned>[]> visits;
    unsigned count;
    std::vector<unsigned> slices;
    std::mutex mutex;
    std::vector<unsigned> order;
    std::vector<std::pair<unsigned, unsigned>> ranges;
    std::vector<unsigned> threads;
    std::atomic<unsigned> finished{0};
    std::atomic<bool> holding{false};
    std::atomic<bool> timedOut{false};
    void (*stuck)(SliceRecord& record) = nullptr;
};

// Every element once, and the slices' ranges exactly the cut's, whatever thread ran them.
void ExpectEverySliceOnce(SliceRecord& record, const WorkSlices& slices, unsigned numThreads)
{
    for (unsigned i = 0; i < record.count; ++i)
        ASSERT_EQ(record.visits[i].load(), 1u) << i;
    ASSERT_EQ(record.ranges.size(), slices.numItems_);
    std::vector<bool> seen(slices.numItems_, false);
    for (unsigned i = 0; i < record.ranges.size(); ++i)
    {
        const unsigned slice = slices.IndexOf(record.ranges[i].first);
        EXPECT_FALSE(seen[slice]) << slice;
        seen[slice] = true;
        EXPECT_EQ(record.ranges[i].first, slices.Begin(slice));
        EXPECT_EQ(record.ranges[i].second, slices.End(slice));
        EXPECT_LT(record.threads[i], numThreads);
    }
}

class SliceDealerTest : public ::testing::Test
{
protected:
    SliceDealerTest()
    {
        queue_ = new WorkQueue(context_);
        context_->RegisterSubsystem(queue_);
    }

    SharedPtr<Context> context_{new Context()};
    WorkQueue* queue_;
};

// Same fixture, for the tests that start worker threads.
class SliceDealerThreaded : public SliceDealerTest
{
};

}

TEST_F(SliceDealerTest, WithoutWorkersTheMainThreadRunsTheSlicesInOrder)
{
    for (WorkQueue* queue : {(WorkQueue*)nullptr, queue_})
    {
        SliceDealer dealer;
        const WorkSlices slices(10, 4);
        SliceRecord record(10, slices.numItems_);
        dealer.Run(queue, record.visits.get(), slices, SliceRecord::Visit, &record);
        ExpectEverySliceOnce(record, slices, 1);
        EXPECT_EQ(record.order, (std::vector<unsigned>{0, 2, 4, 6}));
    }
}

TEST_F(SliceDealerThreaded, EverySliceRunsOnceFrameAfterFrame)
{
    // Fewer slices than threads, one share each, several slices a share, and a share of one slice beside larger ones.
    struct Case
    {
        unsigned workers;
        unsigned count;
        unsigned maxSlices;
    };
    const Case cases[] = {{1, 1, 4}, {1, 100, 8}, {3, 2, 16}, {3, 3, 16}, {3, 1000, 16}, {3, 1000, 6}, {7, 5, 32},
        {7, 10007, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.workers) + " workers, " + std::to_string(c.count) + " elements in " +
            std::to_string(c.maxSlices));
        // The number of threads is fixed by a queue's first CreateThreads.
        SharedPtr<Context> context(new Context());
        auto* queue = new WorkQueue(context);
        context->RegisterSubsystem(queue);
        queue->CreateThreads(c.workers);
        SliceDealer dealer;
        const WorkSlices slices(c.count, c.maxSlices);
        for (unsigned frame = 0; frame < 20; ++frame)
        {
            SliceRecord record(c.count, slices.numItems_);
            dealer.Run(queue, record.visits.get(), slices, SliceRecord::Visit, &record);
            ExpectEverySliceOnce(record, slices, c.workers + 1);
            if (HasFatalFailure() || HasNonfatalFailure())
                return;
            EXPECT_EQ(queue->GetNumWorkItems(), 0u);
            EXPECT_TRUE(queue->IsPaused());
        }
    }
}

TEST_F(SliceDealerThreaded, AStuckThreadsShareIsTakenOverByTheOthers)
{
    queue_->CreateThreads(3);
    SliceDealer dealer;
    // 16 slices, four a thread: the first slice to start holds its thread until every other slice has finished,
    // which only happens when the other threads take the three slices left in its share.
    const WorkSlices slices(1600, 16);
    for (unsigned frame = 0; frame < 5; ++frame)
    {
        SliceRecord record(1600, slices.numItems_);
        record.stuck = [](SliceRecord& self) {
            bool expected = false;
            if (!self.holding.compare_exchange_strong(expected, true))
                return;
            // Not a timing condition: the wait ends when the others are done; the limit only keeps a broken dealer
            // from hanging the test.
            HiresTimer timer;
            while (self.finished.load() < 15)
            {
                if (timer.GetUSec(false) > 20000000)
                {
                    self.timedOut.store(true);
                    return;
                }
                Time::Sleep(1);
            }
        };
        dealer.Run(queue_, record.visits.get(), slices, SliceRecord::Visit, &record);
        EXPECT_FALSE(record.timedOut.load());
        EXPECT_EQ(record.finished.load(), 16u);
        ExpectEverySliceOnce(record, slices, 4);
    }
}
