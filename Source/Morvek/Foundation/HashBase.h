// Shared part of the insertion-ordered hash containers: node links, the bucket array and iterator base.
#pragma once

#include <Morvek/Foundation/Allocator.h>
#include <Morvek/Foundation/Hash.h>

#include <cstddef>
#include <cstdint>

namespace Morvek
{

/// Links of a hash node: the next node of its bucket chain, then its neighbours in iteration order.
struct HashNodeBase
{
    HashNodeBase* down_ = nullptr;
    HashNodeBase* prev_ = nullptr;
    HashNodeBase* next_ = nullptr;
};

/// Position in a hash container's iteration order.
struct HashIteratorBase
{
    HashIteratorBase() = default;
    explicit HashIteratorBase(HashNodeBase* ptr) :
        ptr_(ptr)
    {
    }

    bool operator ==(const HashIteratorBase& rhs) const { return ptr_ == rhs.ptr_; }
    bool operator !=(const HashIteratorBase& rhs) const { return ptr_ != rhs.ptr_; }

    void GotoNext()
    {
        if (ptr_)
            ptr_ = ptr_->next_;
    }

    void GotoPrev()
    {
        if (ptr_)
            ptr_ = ptr_->prev_;
    }

    HashNodeBase* ptr_ = nullptr;
};

/// Iteration list, bucket array and node allocator of HashMap and HashSet. The bucket array is one
/// allocation: the size and the bucket count in its first slots, then the chain heads. A container that
/// never had an insertion has none.
class HashBase
{
public:
    /// Buckets created at the first insertion.
    static constexpr unsigned MIN_BUCKETS = 8;
    /// The bucket count doubles when the size exceeds this many nodes per bucket.
    static constexpr unsigned MAX_LOAD_FACTOR = 4;

    unsigned Size() const { return ptrs_ ? *reinterpret_cast<const unsigned*>(ptrs_) : 0; }
    unsigned NumBuckets() const { return ptrs_ ? *reinterpret_cast<const unsigned*>(ptrs_ + 1) : 0; }
    bool Empty() const { return Size() == 0; }

protected:
    HashBase() = default;

    ~HashBase()
    {
        ::operator delete(ptrs_);
    }

    HashBase(const HashBase&) = delete;
    HashBase& operator =(const HashBase&) = delete;

    void Swap(HashBase& other) noexcept
    {
        HashNodeBase* head = head_;
        head_ = other.head_;
        other.head_ = head;
        HashNodeBase* tail = tail_;
        tail_ = other.tail_;
        other.tail_ = tail;
        HashNodeBase** ptrs = ptrs_;
        ptrs_ = other.ptrs_;
        other.ptrs_ = ptrs;
        AllocatorBlock* allocator = allocator_;
        allocator_ = other.allocator_;
        other.allocator_ = allocator;
    }

    void SetSize(unsigned size) { *reinterpret_cast<unsigned*>(ptrs_) = size; }
    HashNodeBase** Ptrs() const { return ptrs_ + 2; }

    /// Replace the bucket array by one of count buckets holding the given size and empty chains.
    void AllocateBuckets(unsigned size, unsigned count)
    {
        ::operator delete(ptrs_);
        ptrs_ = static_cast<HashNodeBase**>(::operator new((static_cast<std::size_t>(count) + 2) * sizeof(HashNodeBase*)));
        ::new (static_cast<void*>(ptrs_)) unsigned(size);
        ::new (static_cast<void*>(ptrs_ + 1)) unsigned(count);
        ResetPtrs();
    }

    /// Empty every bucket chain.
    void ResetPtrs()
    {
        if (!ptrs_)
            return;
        HashNodeBase** heads = Ptrs();
        const unsigned count = NumBuckets();
        for (unsigned i = 0; i < count; ++i)
            heads[i] = nullptr;
    }

    /// Join the iteration neighbours of a node that is leaving the list.
    void UnlinkNode(HashNodeBase* node)
    {
        HashNodeBase* prev = node->prev_;
        HashNodeBase* next = node->next_;
        next->prev_ = prev;
        if (prev)
            prev->next_ = next;
        else
            head_ = next;
    }

    /// Link a node into the iteration list before the sentinel.
    void LinkAtEnd(HashNodeBase* node)
    {
        HashNodeBase* prev = tail_->prev_;
        node->prev_ = prev;
        node->next_ = tail_;
        tail_->prev_ = node;
        if (prev)
            prev->next_ = node;
        else
            head_ = node;
    }

    /// First node in iteration order; the sentinel when empty.
    HashNodeBase* head_ = nullptr;
    /// Sentinel node that marks End; it is in no bucket chain.
    HashNodeBase* tail_ = nullptr;
    /// Bucket array, or null before the first insertion.
    HashNodeBase** ptrs_ = nullptr;
    AllocatorBlock* allocator_ = nullptr;
};

}
