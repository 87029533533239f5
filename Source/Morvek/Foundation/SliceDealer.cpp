#include <Morvek/Foundation/SliceDealer.h>

namespace Morvek
{

namespace
{

inline std::uint64_t PackRange(unsigned begin, unsigned end) { return (std::uint64_t)end << 32 | begin; }
inline unsigned RangeBegin(std::uint64_t range) { return (unsigned)(range & 0xffffffffu); }
inline unsigned RangeEnd(std::uint64_t range) { return (unsigned)(range >> 32); }

inline void RunItem(const WorkItem& item, unsigned threadIndex) { item.workFunction_(&item, threadIndex); }

/// First slice of a share: shares differ by at most one slice, the later ones taking the extra.
inline unsigned ShareBegin(unsigned share, unsigned numSlices, unsigned numShares)
{
    return (unsigned)((std::uint64_t)share * numSlices / numShares);
}

}

void SliceDealer::RunSlices(WorkQueue* queue, void* elements, std::size_t stride, const WorkSlices& slices,
    WorkFunction work, void* aux)
{
    const unsigned numThreads = GetNumParallelItems(queue);
    unsigned char* base = static_cast<unsigned char*>(elements);
    if (numThreads < 2 || slices.numItems_ < 2)
    {
        // Nothing to deal out: the slices in order on the main thread.
        WorkItem item;
        item.workFunction_ = work;
        item.aux_ = aux;
        for (unsigned i = 0; i < slices.numItems_; ++i)
        {
            item.start_ = base + slices.Begin(i) * stride;
            item.end_ = base + slices.End(i) * stride;
            work(&item, 0);
        }
        return;
    }

    // No more shares than slices, so that every share has one.
    numShares_ = numThreads < slices.numItems_ ? numThreads : slices.numItems_;
    if (capacity_ < numShares_)
    {
        shares_.reset(new Share[numShares_]);
        capacity_ = numShares_;
    }
    for (unsigned i = 0; i < numShares_; ++i)
    {
        shares_[i].range.store(
            PackRange(ShareBegin(i, slices.numItems_, numShares_), ShareBegin(i + 1, slices.numItems_, numShares_)),
            std::memory_order_relaxed);
    }
    while (sliceItems_.Size() < slices.numItems_)
        sliceItems_.Push(SharedPtr<WorkItem>(new WorkItem()));
    for (unsigned i = 0; i < slices.numItems_; ++i)
    {
        WorkItem& item = *sliceItems_[i];
        item.workFunction_ = work;
        item.aux_ = aux;
        item.start_ = base + slices.Begin(i) * stride;
        item.end_ = base + slices.End(i) * stride;
    }
    // One item per thread; the queue's lock publishes the shares and slice items to the workers that take them.
    queue->CompleteSlices(shares_.get(), sizeof(Share), WorkSlices(numThreads, numThreads), ShareWork, this);
}

void SliceDealer::ShareWork(const WorkItem* item, unsigned threadIndex)
{
    SliceDealer* dealer = static_cast<SliceDealer*>(item->aux_);
    const unsigned numShares = dealer->numShares_;
    const unsigned own = threadIndex % numShares;
    unsigned slice;
    while (dealer->Take(own, true, slice))
        RunItem(*dealer->sliceItems_[slice], threadIndex);
    // Then help the others, the next thread's share first, taking their last slices: the owners keep the first ones.
    for (unsigned i = 1; i < numShares; ++i)
    {
        const unsigned share = (own + i) % numShares;
        while (dealer->Take(share, false, slice))
            RunItem(*dealer->sliceItems_[slice], threadIndex);
    }
}

bool SliceDealer::Take(unsigned share, bool front, unsigned& slice)
{
    std::atomic<std::uint64_t>& range = shares_[share].range;
    std::uint64_t current = range.load(std::memory_order_relaxed);
    for (;;)
    {
        const unsigned begin = RangeBegin(current);
        const unsigned end = RangeEnd(current);
        if (begin >= end)
            return false;
        const std::uint64_t next = front ? PackRange(begin + 1, end) : PackRange(begin, end - 1);
        if (range.compare_exchange_weak(current, next, std::memory_order_acq_rel, std::memory_order_relaxed))
        {
            slice = front ? begin : end - 1;
            return true;
        }
    }
}

}
