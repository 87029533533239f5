// Doubly linked list with nodes from the node allocator.
#pragma once

#include <Morvek/Foundation/ListBase.h>
#include <Morvek/Foundation/NodeIterator.h>

#include <initializer_list>
#include <utility>

namespace Morvek
{

/// Doubly linked list. Nodes never move, so iterators stay valid until their node is erased.
template <class T> class List : public ListBase
{
public:
    using ValueType = T;

    struct Node : public ListNodeBase
    {
        explicit Node(const T& value) : value_(value) {}

        explicit Node(T&& value) : value_(std::move(value)) {}

        T& Value() { return value_; }

        T value_;
    };

    using Iterator = NodeIterator<ListIteratorBase, Node, T>;
    using ConstIterator = NodeIterator<ListIteratorBase, Node, const T>;

    List() { Initialize(1); }

    List(const List& list)
    {
        Initialize(list.Size() + 1);
        for (ConstIterator it = list.Begin(); it != list.End(); ++it)
            Push(*it);
    }

    List(List&& list)
    {
        Initialize(1);
        ListBase::Swap(list);
    }

    List(std::initializer_list<T> list)
    {
        Initialize(static_cast<unsigned>(list.size()) + 1);
        for (const T& value : list)
            Push(value);
    }

    ~List()
    {
        Clear();
        AllocatorUninitialize(allocator_);
    }

    List& operator=(const List& rhs)
    {
        if (&rhs != this)
        {
            Clear();
            for (ConstIterator it = rhs.Begin(); it != rhs.End(); ++it)
                Push(*it);
        }
        return *this;
    }

    List& operator=(List&& rhs) noexcept
    {
        ListBase::Swap(rhs);
        return *this;
    }

    bool operator==(const List& rhs) const
    {
        if (size_ != rhs.size_)
            return false;
        ConstIterator i = Begin();
        ConstIterator j = rhs.Begin();
        for (; i != End(); ++i, ++j)
        {
            if (!(*i == *j))
                return false;
        }
        return true;
    }

    bool operator!=(const List& rhs) const { return !(*this == rhs); }

    void Swap(List& list) noexcept { ListBase::Swap(list); }

    /// Append a value.
    void Push(const T& value) { InsertNode(tail_, ReserveNode(value)); }
    void Push(T&& value) { InsertNode(tail_, ReserveNode(std::move(value))); }

    /// Insert a value at the front.
    void PushFront(const T& value) { InsertNode(head_, ReserveNode(value)); }

    /// Insert a value before the position (before End it appends); returns the new element's iterator.
    Iterator Insert(const ConstIterator& dest, const T& value)
    {
        ListNodeBase* node = ReserveNode(value);
        InsertNode(dest.ptr_, node);
        return Iterator(node);
    }

    /// Erase the element at the iterator; returns the iterator of the next one. End or a null iterator
    /// erases nothing and gives End.
    Iterator Erase(const ConstIterator& it) { return Iterator(EraseNode(it.ptr_)); }

    /// Erase the elements from start up to end; returns end.
    Iterator Erase(const ConstIterator& start, const ConstIterator& end)
    {
        ListNodeBase* node = start.ptr_;
        while (node && node != end.ptr_ && node != tail_)
            node = EraseNode(node);
        return Iterator(end.ptr_);
    }

    /// Remove the first and last element, if any.
    void PopFront()
    {
        if (size_)
            EraseNode(head_);
    }

    void Pop()
    {
        if (size_)
            EraseNode(tail_->prev_);
    }

    /// Remove every element; the allocator keeps its nodes for reuse.
    void Clear()
    {
        ListNodeBase* node = head_;
        while (node != tail_)
        {
            ListNodeBase* next = node->next_;
            FreeNode(static_cast<Node*>(node));
            node = next;
        }
        head_ = tail_;
        tail_->prev_ = nullptr;
        size_ = 0;
    }

    /// Make room for count elements in all: up to that many are held without taking more memory. Room is never
    /// given back before destruction.
    void Reserve(unsigned count)
    {
        // One node more for the sentinel.
        if (count >= allocator_->capacity_)
            AllocatorEnsureCapacity(allocator_, count < 0xffffffffu ? count + 1 : count);
    }

    /// Number of elements the list holds without taking more memory.
    unsigned Capacity() const { return allocator_->capacity_ - 1; }

    /// Iterator of the first element equal to the value, or End.
    Iterator Find(const T& value)
    {
        Iterator it = Begin();
        while (it != End() && !(*it == value))
            ++it;
        return it;
    }

    ConstIterator Find(const T& value) const { return const_cast<List*>(this)->Find(value); }
    bool Contains(const T& value) const { return Find(value) != End(); }

    Iterator Begin() { return Iterator(head_); }
    ConstIterator Begin() const { return ConstIterator(head_); }
    Iterator End() { return Iterator(tail_); }
    ConstIterator End() const { return ConstIterator(tail_); }
    T& Front() { return *Begin(); }
    const T& Front() const { return *Begin(); }
    T& Back() { return static_cast<Node*>(tail_->prev_)->value_; }
    const T& Back() const { return static_cast<const Node*>(tail_->prev_)->value_; }

    // Range-based for loops.
    Iterator begin() { return Begin(); }
    ConstIterator begin() const { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator end() const { return End(); }

private:
    void Initialize(unsigned nodes)
    {
        allocator_ = AllocatorInitialize(static_cast<unsigned>(sizeof(Node)), nodes, alignof(Node));
        // The sentinel carries links only; its value is never constructed or read.
        tail_ = ::new (AllocatorReserve(allocator_)) ListNodeBase();
        head_ = tail_;
    }

    template <class U> Node* ReserveNode(U&& value)
    {
        return ::new (AllocatorReserve(allocator_)) Node(std::forward<U>(value));
    }

    void FreeNode(Node* node)
    {
        node->~Node();
        AllocatorFree(allocator_, node);
    }

    /// Link a node in before dest (null or the sentinel appends).
    void InsertNode(ListNodeBase* dest, ListNodeBase* node)
    {
        if (!dest)
            dest = tail_;
        ListNodeBase* prev = dest->prev_;
        node->next_ = dest;
        node->prev_ = prev;
        if (prev)
            prev->next_ = node;
        dest->prev_ = node;
        if (dest == head_)
            head_ = node;
        ++size_;
    }

    ListNodeBase* EraseNode(ListNodeBase* node)
    {
        if (!node || node == tail_)
            return tail_;
        ListNodeBase* prev = node->prev_;
        ListNodeBase* next = node->next_;
        if (prev)
            prev->next_ = next;
        next->prev_ = prev;
        if (node == head_)
            head_ = next;
        FreeNode(static_cast<Node*>(node));
        --size_;
        return next;
    }
};

}
