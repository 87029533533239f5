// Node allocator for the node-based containers: blocks of fixed-size nodes with a free list.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace Morvek
{

struct AllocatorNode;

/// Header of one allocator block; the first block of the chain is the allocator's handle.
struct AllocatorBlock
{
    /// Payload bytes of one node.
    unsigned nodeSize_;
    /// In the first block: nodes of all blocks together. In a later block: that block's nodes.
    unsigned capacity_;
    /// First free node (kept in the first block only); null when none is free.
    AllocatorNode* free_;
    /// Next block of the chain.
    AllocatorBlock* next_;
    /// Distance in bytes from one node to the next.
    unsigned stride_;
    /// Nodes of the newest block never handed out yet, taken in address order once the free list is empty
    /// (first block only). Keeping them apart spares a pass over a fresh block to thread its nodes.
    unsigned untouchedCount_;
    AllocatorNode* untouched_;
};

/// A free node: its payload holds the link to the next free node.
struct AllocatorNode
{
    AllocatorNode* next_;
};

/// Largest node alignment the allocator provides.
static constexpr unsigned ALLOCATOR_MAX_ALIGNMENT = alignof(std::max_align_t);

/// Create an allocator whose first block holds max(initialCapacity, 1) nodes of nodeSize bytes, each aligned
/// to alignment (a power of two up to ALLOCATOR_MAX_ALIGNMENT).
AllocatorBlock* AllocatorInitialize(unsigned nodeSize, unsigned initialCapacity = 1,
    unsigned alignment = alignof(std::max_align_t));
/// Free every block of the allocator.
void AllocatorUninitialize(AllocatorBlock* allocator);
/// Take a node and return its (uninitialised) payload. When none is free, a block of half the current
/// capacity (rounded up) is added first. A null allocator gives null.
void* AllocatorReserve(AllocatorBlock* allocator);
/// Give a node back; it is the first to be reused. Nothing happens when either argument is null.
void AllocatorFree(AllocatorBlock* allocator, void* payload);
/// Make the allocator hold at least capacity nodes in all, handed out or not, so that that many can be in use
/// without a further block. When it holds fewer, one block is added of the missing nodes or half the current
/// capacity (rounded up), whichever is more: a capacity raised one node at a time allocates as rarely as taking
/// nodes does. A null allocator gives nothing.
void AllocatorEnsureCapacity(AllocatorBlock* allocator, unsigned capacity);

/// Typed front end of the node allocator that constructs and destroys the objects it hands out.
template <class T> class Allocator
{
public:
    explicit Allocator(unsigned initialCapacity = 1) :
        allocator_(AllocatorInitialize(static_cast<unsigned>(sizeof(T)), initialCapacity, alignof(T)))
    {
        static_assert(alignof(T) <= ALLOCATOR_MAX_ALIGNMENT, "Node allocator payloads are not aligned for this type");
    }

    ~Allocator() { AllocatorUninitialize(allocator_); }

    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    /// Construct an object in a reserved node.
    template <class... Args> T* Reserve(Args&&... args)
    {
        void* payload = AllocatorReserve(allocator_);
        return ::new (payload) T(std::forward<Args>(args)...);
    }

    /// Destroy an object and give its node back.
    void Free(T* object)
    {
        if (!object)
            return;
        object->~T();
        AllocatorFree(allocator_, object);
    }

private:
    AllocatorBlock* allocator_;
};

}
