#include <Morvek/Foundation/HugePagePool.h>

#include <algorithm>
#include <new>
#include <sys/mman.h>

namespace Morvek
{

HugePagePool::HugePagePool(std::size_t slotSize) :
    slotSize_(slotSize <= 8 ? 8 : std::min((slotSize + 15) & ~(std::size_t)15, BLOCK_SIZE))
{
}

HugePagePool::~HugePagePool()
{
    for (uintptr_t block : blocks_)
        UnmapBlocks(reinterpret_cast<void*>(block), BLOCK_SIZE);
}

void* HugePagePool::Allocate()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (free_)
    {
        FreeSlot* slot = free_;
        free_ = slot->next_;
        return slot;
    }
    if ((std::size_t)(end_ - next_) < slotSize_)
    {
        char* block = static_cast<char*>(MapBlocks(BLOCK_SIZE));
        if (!block)
            throw std::bad_alloc();
        blocks_.insert(std::upper_bound(blocks_.begin(), blocks_.end(), (uintptr_t)block), (uintptr_t)block);
        next_ = block;
        end_ = block + BLOCK_SIZE;
    }
    void* slot = next_;
    next_ += slotSize_;
    return slot;
}

void HugePagePool::Free(void* slot)
{
    if (!slot)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    FreeSlot* freed = static_cast<FreeSlot*>(slot);
    freed->next_ = free_;
    free_ = freed;
}

bool HugePagePool::Contains(const void* memory) const
{
    const uintptr_t block = (uintptr_t)memory & ~(uintptr_t)(BLOCK_SIZE - 1);
    std::lock_guard<std::mutex> lock(mutex_);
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
