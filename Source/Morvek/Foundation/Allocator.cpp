#include <Morvek/Foundation/Allocator.h>

#include <cstddef>
#include <cstdint>

namespace Morvek
{

namespace
{

// Blocks come from operator new, aligned for any fundamental type; the header keeps that alignment for the
// nodes behind it.
constexpr std::size_t BLOCK_ALIGNMENT = ALLOCATOR_MAX_ALIGNMENT;

constexpr std::size_t RoundUp(std::size_t value, std::size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

constexpr std::size_t HEADER_SIZE = RoundUp(sizeof(AllocatorBlock), BLOCK_ALIGNMENT);

AllocatorNode* NodeAt(AllocatorBlock* block, unsigned index)
{
    unsigned char* nodes = reinterpret_cast<unsigned char*>(block) + HEADER_SIZE;
    return reinterpret_cast<AllocatorNode*>(nodes + static_cast<std::size_t>(block->stride_) * index);
}

AllocatorBlock* AllocateBlock(unsigned nodeSize, unsigned stride, unsigned count)
{
    // Computed in 64 bits: a 32-bit count times the stride cannot wrap.
    void* memory = ::operator new(HEADER_SIZE + static_cast<std::size_t>(stride) * count);
    AllocatorBlock* block = static_cast<AllocatorBlock*>(memory);
    block->nodeSize_ = nodeSize;
    block->capacity_ = count;
    block->free_ = nullptr;
    block->next_ = nullptr;
    block->stride_ = stride;
    block->untouchedCount_ = 0;
    block->untouched_ = nullptr;
    return block;
}

/// Chain a block of count nodes behind the first one and hand its nodes out next.
void AddBlock(AllocatorBlock* allocator, unsigned count)
{
    AllocatorBlock* block = AllocateBlock(allocator->nodeSize_, allocator->stride_, count);
    // Nodes of the previous block never handed out join the free list, or they would be lost.
    for (; allocator->untouchedCount_; --allocator->untouchedCount_)
    {
        AllocatorNode* node = allocator->untouched_;
        allocator->untouched_ =
            reinterpret_cast<AllocatorNode*>(reinterpret_cast<unsigned char*>(node) + allocator->stride_);
        node->next_ = allocator->free_;
        allocator->free_ = node;
    }
    block->next_ = allocator->next_;
    allocator->next_ = block;
    allocator->capacity_ += count;
    allocator->untouched_ = NodeAt(block, 0);
    allocator->untouchedCount_ = count;
}

/// Nodes a growing allocator adds: half its capacity (rounded up), at least minimum, within the 32-bit limit.
unsigned GrowthCount(unsigned capacity, unsigned minimum)
{
    unsigned count = static_cast<unsigned>((static_cast<std::uint64_t>(capacity) + 1) / 2);
    if (count < minimum)
        count = minimum;
    if (count > 0xffffffffu - capacity)
        count = 0xffffffffu - capacity;
    if (!count)
        throw std::bad_alloc();
    return count;
}

}

AllocatorBlock* AllocatorInitialize(unsigned nodeSize, unsigned initialCapacity, unsigned alignment)
{
    if (!initialCapacity)
        initialCapacity = 1;
    if (alignment < alignof(AllocatorNode))
        alignment = alignof(AllocatorNode);
    // A free node keeps its link in its payload, so a node is at least one pointer.
    const std::size_t payload = nodeSize < sizeof(AllocatorNode) ? sizeof(AllocatorNode) : nodeSize;
    const unsigned stride = static_cast<unsigned>(RoundUp(payload, alignment));
    AllocatorBlock* block = AllocateBlock(nodeSize, stride, initialCapacity);
    block->untouched_ = NodeAt(block, 0);
    block->untouchedCount_ = initialCapacity;
    return block;
}

void AllocatorUninitialize(AllocatorBlock* allocator)
{
    while (allocator)
    {
        AllocatorBlock* next = allocator->next_;
        ::operator delete(allocator);
        allocator = next;
    }
}

void* AllocatorReserve(AllocatorBlock* allocator)
{
    if (!allocator)
        return nullptr;

    // Freed nodes first, most recently freed first.
    if (AllocatorNode* node = allocator->free_)
    {
        allocator->free_ = node->next_;
        return node;
    }

    if (!allocator->untouchedCount_)
        AddBlock(allocator, GrowthCount(allocator->capacity_, 1));

    AllocatorNode* node = allocator->untouched_;
    allocator->untouched_ =
        reinterpret_cast<AllocatorNode*>(reinterpret_cast<unsigned char*>(node) + allocator->stride_);
    --allocator->untouchedCount_;
    return node;
}

void AllocatorEnsureCapacity(AllocatorBlock* allocator, unsigned capacity)
{
    if (!allocator || allocator->capacity_ >= capacity)
        return;
    AddBlock(allocator, GrowthCount(allocator->capacity_, capacity - allocator->capacity_));
}

void AllocatorFree(AllocatorBlock* allocator, void* payload)
{
    if (!allocator || !payload)
        return;
    AllocatorNode* node = static_cast<AllocatorNode*>(payload);
    node->next_ = allocator->free_;
    allocator->free_ = node;
}

}
