// Shared part of the doubly linked list: node links, iterator base and the node allocator handle.
#pragma once

#include <Morvek/Foundation/Allocator.h>

namespace Morvek
{

/// Links of a list node.
struct ListNodeBase
{
    ListNodeBase* prev_ = nullptr;
    ListNodeBase* next_ = nullptr;
};

/// Position in a list.
struct ListIteratorBase
{
    ListIteratorBase() = default;
    explicit ListIteratorBase(ListNodeBase* ptr) : ptr_(ptr) {}

    bool operator==(const ListIteratorBase& rhs) const { return ptr_ == rhs.ptr_; }
    bool operator!=(const ListIteratorBase& rhs) const { return ptr_ != rhs.ptr_; }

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

    ListNodeBase* ptr_ = nullptr;
};

/// Head, sentinel tail, node allocator and size of a list.
class ListBase
{
public:
    unsigned Size() const { return size_; }
    bool Empty() const { return size_ == 0; }

protected:
    ListBase() = default;

    void Swap(ListBase& other) noexcept
    {
        ListNodeBase* head = head_;
        head_ = other.head_;
        other.head_ = head;
        ListNodeBase* tail = tail_;
        tail_ = other.tail_;
        other.tail_ = tail;
        AllocatorBlock* allocator = allocator_;
        allocator_ = other.allocator_;
        other.allocator_ = allocator;
        unsigned size = size_;
        size_ = other.size_;
        other.size_ = size;
    }

    /// First node; the sentinel when empty.
    ListNodeBase* head_ = nullptr;
    /// Sentinel node that marks End and holds no element.
    ListNodeBase* tail_ = nullptr;
    AllocatorBlock* allocator_ = nullptr;
    /// Number of elements, the sentinel not counted.
    unsigned size_ = 0;
};

}
