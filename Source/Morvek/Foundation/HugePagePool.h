// Equal-size slots carved from 2 MB blocks that the kernel may back with huge pages.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Morvek
{

#if defined(__SANITIZE_ADDRESS__)
#define MORVEK_POOL_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVEK_POOL_POISONING 1
#endif
#endif

/// A pool of slots of one size for objects that a process makes by the hundred thousand (scene nodes, their count
/// blocks, pages of parsed XML): fresh memory costs a page fault per 4 KB, which dominates building large structures
/// where faults are dear, while a block advised for huge pages costs one. Freed slots are reused; blocks are kept for
/// the pool's lifetime. Thread-safe.
///
/// Under AddressSanitizer every byte of a block that is not a slot in use is poisoned: a freed slot until it is
/// handed out again, and a gap after each slot, so that use after free and overruns of pooled objects are reported
/// as they are for the heap's.
class HugePagePool
{
public:
    static constexpr std::size_t BLOCK_SIZE = 2 * 1024 * 1024;
    /// Whether the engine's users of the pools take memory from them. The thread sanitizer's build uses the heap,
    /// whose memory it follows; the address sanitizer's uses the pools, which poison what is not in use.
#if defined(__SANITIZE_THREAD__)
    static constexpr bool USED = false;
#else
    static constexpr bool USED = true;
#endif

    /// Slots of at least slotSize bytes (rounded up to 16, or 8 for slots of up to 8 bytes), at most a block each.
    explicit HugePagePool(std::size_t slotSize);
    HugePagePool(const HugePagePool&) = delete;
    HugePagePool& operator=(const HugePagePool&) = delete;
    ~HugePagePool();

    /// A slot aligned to 16 bytes (8 for 8-byte slots); throws std::bad_alloc when no memory can be mapped.
    void* Allocate();
    /// Give back a slot of this pool.
    void Free(void* slot);
    /// Whether the memory lies in one of this pool's blocks.
    bool Contains(const void* memory) const;
    std::size_t GetSlotSize() const { return slotSize_; }

    /// Map memory of at least size bytes aligned to BLOCK_SIZE and advised for huge pages; null on failure.
    static void* MapBlocks(std::size_t size);
    static void UnmapBlocks(void* memory, std::size_t size);

private:
    struct FreeSlot
    {
        FreeSlot* next_;
    };

    /// Holds the pool for a few instructions: a mutex's lock and unlock cost more than the work they guard, twice
    /// for every pooled object made and freed. A waiting thread spins, yielding, for the rare map of a new block.
    class Lock
    {
    public:
        explicit Lock(std::atomic<bool>& held) : held_(held)
        {
            if (held_.exchange(true, std::memory_order_acquire))
                Wait();
        }
        ~Lock() { held_.store(false, std::memory_order_release); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        /// Spin until the pool is free and take it; apart, so that the common lock is inlined whole.
        void Wait();

        std::atomic<bool>& held_;
    };

    const std::size_t slotSize_;
    /// Distance between slots: the slot size, and under AddressSanitizer a poisoned gap of the slot's alignment.
    const std::size_t stride_;
    mutable std::atomic<bool> held_{false};
    FreeSlot* free_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
    /// Start addresses of the blocks, sorted.
    std::vector<uintptr_t> blocks_;
};

}
