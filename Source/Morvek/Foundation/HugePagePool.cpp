#include <Morvek/Foundation/HugePagePool.h>

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <thread>

#ifdef MORVEK_POOL_POISONING
#include <sanitizer/asan_interface.h>
#define MORVEK_POISON(memory, size) ASAN_POISON_MEMORY_REGION(memory, size)
#define MORVEK_UNPOISON(memory, size) ASAN_UNPOISON_MEMORY_REGION(memory, size)
#else
#define MORVEK_POISON(memory, size) ((void)(memory), (void)(size))
#define MORVEK_UNPOISON(memory, size) ((void)(memory), (void)(size))
#endif

namespace Morvek
{

namespace
{

std::size_t RoundSlotSize(std::size_t slotSize)
{
    return slotSize <= 8 ? 8 : std::min((slotSize + 15) & ~(std::size_t)15, HugePagePool::BLOCK_SIZE);
}

/// The gap after each slot: none in normal builds. Under AddressSanitizer it is the largest power of two up to 64
/// that divides the slot size, so that every slot keeps the alignment its size gives it.
std::size_t SlotStride(std::size_t slotSize)
{
#ifdef MORVEK_POOL_POISONING
    std::size_t gap = 64;
    while (slotSize % gap)
        gap /= 2;
    if (slotSize + gap <= HugePagePool::BLOCK_SIZE)
        return slotSize + gap;
#endif
    return slotSize;
}

}

void HugePagePool::Lock::Wait()
{
    do
    {
        while (held_.load(std::memory_order_relaxed))
            std::this_thread::yield();
    } while (held_.exchange(true, std::memory_order_acquire));
}

HugePagePool::HugePagePool(std::size_t slotSize) : slotSize_(RoundSlotSize(slotSize)), stride_(SlotStride(slotSize_)) {}

HugePagePool::~HugePagePool()
{
    for (uintptr_t block : blocks_)
    {
        // Memory mapped later at these addresses starts clean.
        MORVEK_UNPOISON(reinterpret_cast<void*>(block), BLOCK_SIZE);
        UnmapBlocks(reinterpret_cast<void*>(block), BLOCK_SIZE);
    }
}

void* HugePagePool::Allocate()
{
    Lock lock(held_);
    if (free_)
    {
        FreeSlot* slot = free_;
        MORVEK_UNPOISON(slot, slotSize_);
        free_ = slot->next_;
        return slot;
    }
    if ((std::size_t)(end_ - next_) < slotSize_)
    {
        char* block = static_cast<char*>(MapBlocks(BLOCK_SIZE));
        if (!block)
            throw std::bad_alloc();
        // Nothing of a new block is in use yet.
        MORVEK_POISON(block, BLOCK_SIZE);
        blocks_.insert(std::upper_bound(blocks_.begin(), blocks_.end(), (uintptr_t)block), (uintptr_t)block);
        next_ = block;
        end_ = block + BLOCK_SIZE;
    }
    void* slot = next_;
    next_ += std::min(stride_, (std::size_t)(end_ - next_));
    MORVEK_UNPOISON(slot, slotSize_);
    return slot;
}

void HugePagePool::Free(void* slot)
{
    if (!slot)
        return;
    Lock lock(held_);
    FreeSlot* freed = static_cast<FreeSlot*>(slot);
    freed->next_ = free_;
    free_ = freed;
    // The link stays readable to the pool alone: it unpoisons the slot before reading it.
    MORVEK_POISON(slot, slotSize_);
}

bool HugePagePool::Contains(const void* memory) const
{
    const uintptr_t block = (uintptr_t)memory & ~(uintptr_t)(BLOCK_SIZE - 1);
    Lock lock(held_);
    return std::binary_search(blocks_.begin(), blocks_.end(), block);
}

void* HugePagePool::MapBlocks(std::size_t size)
{
    size = (size + BLOCK_SIZE - 1) & ~(BLOCK_SIZE - 1);
    // One block more than needed, then trimmed to an aligned run: huge pages need the alignment.
    void* mapped = mmap(nullptr, size + BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    char* start = static_cast<char*>(mapped);
    char* aligned = reinterpret_cast<char*>(((uintptr_t)start + BLOCK_SIZE - 1) & ~(uintptr_t)(BLOCK_SIZE - 1));
    if (aligned > start)
        munmap(start, (std::size_t)(aligned - start));
    char* end = start + size + BLOCK_SIZE;
    if (aligned + size < end)
        munmap(aligned + size, (std::size_t)(end - (aligned + size)));
    // Only advice: without huge pages the memory works the same.
    madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}

void HugePagePool::UnmapBlocks(void* memory, std::size_t size)
{
    if (memory)
        munmap(memory, (size + BLOCK_SIZE - 1) & ~(BLOCK_SIZE - 1));
}

}
