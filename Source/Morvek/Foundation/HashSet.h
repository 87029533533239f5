// Insertion-ordered hash set with nodes from the node allocator.
#pragma once

#include <Morvek/Foundation/HashBase.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/Vector.h>

#include <initializer_list>
#include <utility>

namespace Morvek
{

/// Hash set that iterates in insertion order. Starts with 8 buckets at the first insertion and doubles
/// them when the size exceeds four nodes per bucket. Nodes never move: insertion invalidates no iterator.
template <class T> class HashSet : public HashBase
{
public:
    using KeyType = T;

    struct Node : public HashNodeBase
    {
        explicit Node(const T& key) :
            key_(key)
        {
        }

        Node* Down() const { return static_cast<Node*>(down_); }

        const T key_;
    };

    struct Iterator : public HashIteratorBase
    {
        Iterator() = default;
        explicit Iterator(HashNodeBase* ptr) :
            HashIteratorBase(ptr)
        {
        }

        Iterator& operator ++() { GotoNext(); return *this; }
        Iterator operator ++(int) { Iterator it = *this; GotoNext(); return it; }
        Iterator& operator --() { GotoPrev(); return *this; }
        Iterator operator --(int) { Iterator it = *this; GotoPrev(); return it; }

        const T* operator ->() const { return &static_cast<Node*>(ptr_)->key_; }
        const T& operator *() const { return static_cast<Node*>(ptr_)->key_; }
    };

    struct ConstIterator : public HashIteratorBase
    {
        ConstIterator() = default;
        explicit ConstIterator(HashNodeBase* ptr) :
            HashIteratorBase(ptr)
        {
        }
        ConstIterator(const Iterator& it) :
            HashIteratorBase(it.ptr_)
        {
        }

        ConstIterator& operator ++() { GotoNext(); return *this; }
        ConstIterator operator ++(int) { ConstIterator it = *this; GotoNext(); return it; }
        ConstIterator& operator --() { GotoPrev(); return *this; }
        ConstIterator operator --(int) { ConstIterator it = *this; GotoPrev(); return it; }

        const T* operator ->() const { return &static_cast<const Node*>(ptr_)->key_; }
        const T& operator *() const { return static_cast<const Node*>(ptr_)->key_; }
    };

    HashSet()
    {
        Initialize(1);
    }

    HashSet(const HashSet& set)
    {
        Initialize(set.Size() + 1);
        Insert(set);
    }

    HashSet(HashSet&& set)
    {
        Initialize(1);
        HashBase::Swap(set);
    }

    HashSet(std::initializer_list<T> list)
    {
        Initialize(static_cast<unsigned>(list.size()) + 1);
        for (const T& key : list)
            Insert(key);
    }

    ~HashSet()
    {
        Clear();
        tail_->~HashNodeBase();
        AllocatorUninitialize(allocator_);
    }

    HashSet& operator =(const HashSet& rhs)
    {
        if (&rhs != this)
        {
            Clear();
            Insert(rhs);
        }
        return *this;
    }

    HashSet& operator =(HashSet&& rhs) noexcept
    {
        HashBase::Swap(rhs);
        return *this;
    }

    /// Equal when both hold the same keys, in any order.
    bool operator ==(const HashSet& rhs) const
    {
        if (Size() != rhs.Size())
            return false;
        for (ConstIterator it = Begin(); it != End(); ++it)
        {
            if (!rhs.Contains(*it))
                return false;
        }
        return true;
    }

    bool operator !=(const HashSet& rhs) const { return !(*this == rhs); }

    void Swap(HashSet& set) noexcept { HashBase::Swap(set); }

    /// Insert a key when absent; returns the iterator of the key's node either way.
    Iterator Insert(const T& key)
    {
        bool existed;
        return Iterator(InsertNode(key, existed));
    }

    /// Insert a key when absent and tell whether it was already there.
    Iterator Insert(const T& key, bool& existed) { return Iterator(InsertNode(key, existed)); }

    /// Insert every key of another set in its order.
    void Insert(const HashSet& set)
    {
        if (&set == this)
            return;
        bool existed;
        for (ConstIterator it = set.Begin(); it != set.End(); ++it)
            InsertNode(*it, existed);
    }

    /// Remove a key; true when it was present.
    bool Erase(const T& key)
    {
        if (!ptrs_)
            return false;
        const unsigned hashKey = Hash(key);
        Node* previous = nullptr;
        Node* node = static_cast<Node*>(Ptrs()[hashKey]);
        while (node && !(node->key_ == key))
        {
            previous = node;
            node = node->Down();
        }
        if (!node)
            return false;
        if (previous)
            previous->down_ = node->down_;
        else
            Ptrs()[hashKey] = node->down_;
        EraseNode(node);
        return true;
    }

    /// Remove the key at the iterator; returns the iterator of the key that followed it.
    Iterator Erase(const ConstIterator& it)
    {
        if (!ptrs_ || !it.ptr_ || it.ptr_ == tail_)
            return End();
        Node* node = static_cast<Node*>(it.ptr_);
        const unsigned hashKey = Hash(node->key_);
        Node* current = static_cast<Node*>(Ptrs()[hashKey]);
        Node* previous = nullptr;
        while (current && current != node)
        {
            previous = current;
            current = current->Down();
        }
        // A node of another container is not in this one's chains: leave it alone.
        if (!current)
            return End();
        if (previous)
            previous->down_ = node->down_;
        else
            Ptrs()[hashKey] = node->down_;
        return Iterator(EraseNode(node));
    }

    /// Remove every key. The buckets and the allocator's nodes stay for reuse.
    void Clear()
    {
        if (Size())
        {
            HashNodeBase* node = head_;
            while (node != tail_)
            {
                HashNodeBase* next = node->next_;
                FreeNode(static_cast<Node*>(node));
                node = next;
            }
            head_ = tail_;
            tail_->prev_ = nullptr;
            SetSize(0);
        }
        ResetPtrs();
    }

    /// Reorder the iteration by ascending key. Buckets and nodes stay where they are.
    void Sort()
    {
        const unsigned count = Size();
        if (!count)
            return;
        PODVector<Node*> nodes;
        nodes.Reserve(count);
        for (HashNodeBase* node = head_; node != tail_; node = node->next_)
            nodes.Push(static_cast<Node*>(node));
        Morvek::Sort(nodes.Begin(), nodes.End(), [](const Node* lhs, const Node* rhs) { return lhs->key_ < rhs->key_; });
        Node** order = nodes.Buffer();
        head_ = order[0];
        order[0]->prev_ = nullptr;
        for (unsigned i = 1; i < count; ++i)
        {
            order[i - 1]->next_ = order[i];
            order[i]->prev_ = order[i - 1];
        }
        order[count - 1]->next_ = tail_;
        tail_->prev_ = order[count - 1];
    }

    /// Iterator of the key's node, or End.
    Iterator Find(const T& key)
    {
        if (!ptrs_)
            return End();
        Node* node = FindNode(key, Hash(key));
        return node ? Iterator(node) : End();
    }

    ConstIterator Find(const T& key) const { return const_cast<HashSet*>(this)->Find(key); }

    bool Contains(const T& key) const
    {
        return ptrs_ && FindNode(key, Hash(key));
    }

    /// All keys in iteration order.
    Vector<T> Keys() const
    {
        Vector<T> result;
        result.Reserve(Size());
        for (ConstIterator it = Begin(); it != End(); ++it)
            result.Push(*it);
        return result;
    }

    Iterator Begin() { return Iterator(head_); }
    ConstIterator Begin() const { return ConstIterator(head_); }
    Iterator End() { return Iterator(tail_); }
    ConstIterator End() const { return ConstIterator(tail_); }
    const T& Front() const { return *Begin(); }
    const T& Back() const { return static_cast<const Node*>(tail_->prev_)->key_; }

    // Range-based for loops.
    Iterator begin() { return Begin(); }
    ConstIterator begin() const { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator end() const { return End(); }

private:
    void Initialize(unsigned nodes)
    {
        allocator_ = AllocatorInitialize(static_cast<unsigned>(sizeof(Node)), nodes, alignof(Node));
        // The sentinel carries links only: it is never a member, so its key is never read.
        tail_ = ::new (AllocatorReserve(allocator_)) HashNodeBase();
        head_ = tail_;
    }

    unsigned Hash(const T& key) const { return MakeHash(key) & (NumBuckets() - 1); }

    Node* FindNode(const T& key, unsigned hashKey) const
    {
        Node* node = static_cast<Node*>(Ptrs()[hashKey]);
        while (node && !(node->key_ == key))
            node = node->Down();
        return node;
    }

    Node* InsertNode(const T& key, bool& existed)
    {
        if (!ptrs_)
            AllocateBuckets(0, MIN_BUCKETS);

        const unsigned hashKey = Hash(key);
        if (Node* found = FindNode(key, hashKey))
        {
            existed = true;
            return found;
        }
        existed = false;

        Node* node = ::new (AllocatorReserve(allocator_)) Node(key);
        LinkAtEnd(node);
        const unsigned size = Size() + 1;
        SetSize(size);
        node->down_ = Ptrs()[hashKey];
        Ptrs()[hashKey] = node;

        const unsigned buckets = NumBuckets();
        if (size > buckets * MAX_LOAD_FACTOR)
        {
            AllocateBuckets(size, buckets << 1);
            Rehash();
        }
        return node;
    }

    /// Push every node, in iteration order, at the front of its bucket chain.
    void Rehash()
    {
        HashNodeBase** heads = Ptrs();
        for (HashNodeBase* node = head_; node != tail_; node = node->next_)
        {
            const unsigned hashKey = Hash(static_cast<Node*>(node)->key_);
            node->down_ = heads[hashKey];
            heads[hashKey] = node;
        }
    }

    HashNodeBase* EraseNode(Node* node)
    {
        HashNodeBase* next = node->next_;
        UnlinkNode(node);
        FreeNode(node);
        SetSize(Size() - 1);
        return next;
    }

    void FreeNode(Node* node)
    {
        node->~Node();
        AllocatorFree(allocator_, node);
    }
};

}
