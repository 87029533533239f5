// Per-frame sliced work dealt to the threads in fixed shares, so that a slice runs on the same thread frame after
// frame.
#pragma once

#include <Morvek/Foundation/WorkQueue.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Morvek
{

/// Runs work over the slices of a list like CompleteInSlices, but deals the slices out in fixed shares: consecutive
/// slices per thread, the main thread (index 0) taking the first share. Each thread runs its own share from the front
/// and then takes slices from the back of the shares of threads that are late. While every thread keeps up, the same
/// slice runs on the same thread every frame, and so do the slices of another pass cut the same way over the same
/// elements: what a pass writes into the elements stays in one core's cache instead of moving between cores.
///
/// Which thread runs a slice is all that changes; every slice still runs exactly once, and without worker threads
/// the main thread runs them in order. For the main thread only; one Run at a time.
class SliceDealer
{
public:
    SliceDealer() = default;
    SliceDealer(const SliceDealer&) = delete;
    SliceDealer& operator=(const SliceDealer&) = delete;

    /// Run work over the slices of elements apart and wait for all of them. Each call of work gets an item whose
    /// start and end point at the first and one past the last element of a slice, and whose aux is aux.
    template <class T> void Run(WorkQueue* queue, T* elements, const WorkSlices& slices, WorkFunction work, void* aux)
    {
        RunSlices(queue, elements, sizeof(T), slices, work, aux);
    }

private:
    /// The slices of a share not taken yet: the first in the low half, one past the last in the high half. Owner and
    /// thieves take from opposite ends with one compare-and-swap each.
    struct alignas(64) Share
    {
        std::atomic<std::uint64_t> range{0};
    };

    void RunSlices(WorkQueue* queue, void* elements, std::size_t stride, const WorkSlices& slices, WorkFunction work,
        void* aux);
    /// The work function of the items: one per thread, each running whatever slices it can take.
    static void ShareWork(const WorkItem* item, unsigned threadIndex);
    /// Take a slice from the front (owner) or the back (thief) of a share; false when it is empty.
    bool Take(unsigned share, bool front, unsigned& slice);

    std::unique_ptr<Share[]> shares_;
    unsigned capacity_ = 0;
    unsigned numShares_ = 0;
    /// One item per slice, filled in by the main thread: workers run them without making items of their own.
    Vector<SharedPtr<WorkItem>> sliceItems_;
};

}
