#include <Morvek/Foundation/Allocator.h>

#include <cstddef>
#include <cstdint>

namespace Morvek
{

namespace
{

// Payloads start on this boundary: blocks come from operator new, the header and every node stride are
// multiples of it, and the link word fills the gap in front of each payload.
constexpr std::size_t NODE_ALIGNMENT = alignof(std::max_align_t);
constexpr std::size_t LINK_SIZE = NODE_ALIGNMENT;

constexpr std::size_t RoundUp(std::size_t value, std::size_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

constexpr std::size_t HEADER_SIZE = RoundUp(sizeof(AllocatorBlock), NODE_ALIGNMENT);

std::size_t NodeStride(unsigned nodeSize)
{
    return LINK_SIZE + RoundUp(nodeSize, NODE_ALIGNMENT);
}

AllocatorNode* NodeAt(AllocatorBlock* block, std::size_t stride, unsigned index)
{
    unsigned char* nodes = reinterpret_cast<unsigned char*>(block) + HEADER_SIZE;
    return reinterpret_cast<AllocatorNode*>(nodes + stride * index);
}

/// Allocate a block of count nodes with its nodes threaded into a free chain in address order.
AllocatorBlock* AllocateBlock(unsigned nodeSize, unsigned count)
{
    if (!count)
        count = 1;
    const std::size_t stride = NodeStride(nodeSize);
    // Computed in 64 bits: a 32-bit count times the node stride cannot wrap.
    AllocatorBlock* block = static_cast<AllocatorBlock*>(::operator new(HEADER_SIZE + stride * count));
    block->nodeSize_ = nodeSize;
    block->capacity_ = count;
    block->free_ = nullptr;
    block->next_ = nullptr;
    for (unsigned i = 0; i + 1 < count; ++i)
        NodeAt(block, stride, i)->next_ = NodeAt(block, stride, i + 1);
    NodeAt(block, stride, count - 1)->next_ = nullptr;
    return block;
}

}

AllocatorBlock* AllocatorInitialize(unsigned nodeSize, unsigned initialCapacity)
{
    AllocatorBlock* block = AllocateBlock(nodeSize, initialCapacity);
    block->free_ = NodeAt(block, NodeStride(nodeSize), 0);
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

    if (!allocator->free_)
    {
        // Grow by half the total capacity; stop at the 32-bit limit of the count.
        const unsigned total = allocator->capacity_;
        unsigned count = static_cast<unsigned>((static_cast<std::uint64_t>(total) + 1) / 2);
        if (count > 0xffffffffu - total)
            count = 0xffffffffu - total;
        if (!count)
            throw std::bad_alloc();
        AllocatorBlock* block = AllocateBlock(allocator->nodeSize_, count);
        block->next_ = allocator->next_;
        allocator->next_ = block;
        allocator->capacity_ = total + count;
        allocator->free_ = NodeAt(block, NodeStride(allocator->nodeSize_), 0);
    }

    AllocatorNode* node = allocator->free_;
    allocator->free_ = node->next_;
    node->next_ = nullptr;
    return reinterpret_cast<unsigned char*>(node) + LINK_SIZE;
}

void AllocatorFree(AllocatorBlock* allocator, void* payload)
{
    if (!allocator || !payload)
        return;
    AllocatorNode* node = reinterpret_cast<AllocatorNode*>(static_cast<unsigned char*>(payload) - LINK_SIZE);
    node->next_ = allocator->free_;
    allocator->free_ = node;
}

}
