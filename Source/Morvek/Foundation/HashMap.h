// Insertion-ordered hash map with nodes from the node allocator.
#pragma once

#include <Morvek/Foundation/HashBase.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Pair.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/Vector.h>

#include <initializer_list>
#include <utility>

namespace Morvek
{

/// Hash map that iterates in insertion order. Starts with 8 buckets at the first insertion and doubles
/// them when the size exceeds four nodes per bucket. Nodes never move: insertion invalidates no iterator.
template <class T, class U> class HashMap : public HashBase
{
public:
    using KeyType = T;
    using ValueType = U;

    /// Key and value of an entry.
    class KeyValue
    {
    public:
        KeyValue(const T& first, const U& second) :
            first_(first),
            second_(second)
        {
        }

        KeyValue(const T& first, U&& second) :
            first_(first),
            second_(std::move(second))
        {
        }

        bool operator ==(const KeyValue& rhs) const { return first_ == rhs.first_ && second_ == rhs.second_; }
        bool operator !=(const KeyValue& rhs) const { return !(*this == rhs); }

        const T first_;
        U second_;
    };

    struct Node : public HashNodeBase
    {
        template <class V> Node(const T& key, V&& value) :
            pair_(key, std::forward<V>(value))
        {
        }

        Node* Down() const { return static_cast<Node*>(down_); }
        Node* Next() const { return static_cast<Node*>(next_); }

        KeyValue pair_;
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

        KeyValue* operator ->() const { return &static_cast<Node*>(ptr_)->pair_; }
        KeyValue& operator *() const { return static_cast<Node*>(ptr_)->pair_; }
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

        const KeyValue* operator ->() const { return &static_cast<const Node*>(ptr_)->pair_; }
        const KeyValue& operator *() const { return static_cast<const Node*>(ptr_)->pair_; }
    };

    HashMap()
    {
        Initialize(1);
    }

    HashMap(const HashMap& map)
    {
        Initialize(map.Size() + 1);
        Insert(map);
    }

    HashMap(HashMap&& map)
    {
        Initialize(1);
        HashBase::Swap(map);
    }

    HashMap(std::initializer_list<Pair<T, U>> list)
    {
        Initialize(static_cast<unsigned>(list.size()) + 1);
        for (const Pair<T, U>& pair : list)
            Insert(pair.first_, pair.second_);
    }

    ~HashMap()
    {
        Clear();
        tail_->~HashNodeBase();
        AllocatorUninitialize(allocator_);
    }

    HashMap& operator =(const HashMap& rhs)
    {
        if (&rhs != this)
        {
            Clear();
            Insert(rhs);
        }
        return *this;
    }

    HashMap& operator =(HashMap&& rhs) noexcept
    {
        HashBase::Swap(rhs);
        return *this;
    }

    /// Equal when both hold the same keys with equal values, in any order.
    bool operator ==(const HashMap& rhs) const
    {
        if (Size() != rhs.Size())
            return false;
        for (ConstIterator it = Begin(); it != End(); ++it)
        {
            ConstIterator other = rhs.Find(it->first_);
            if (other == rhs.End() || !(other->second_ == it->second_))
                return false;
        }
        return true;
    }

    bool operator !=(const HashMap& rhs) const { return !(*this == rhs); }

    /// The value of a key; an absent key is first inserted with a default value at the end of the order.
    U& operator [](const T& key)
    {
        return InsertNode(key, U(), false)->pair_.second_;
    }

    void Swap(HashMap& map) noexcept { HashBase::Swap(map); }

    /// Insert a key with its value; an existing key keeps its position and takes the new value.
    Iterator Insert(const T& key, const U& value) { return Iterator(InsertNode(key, value, true)); }
    Iterator Insert(const T& key, U&& value) { return Iterator(InsertNode(key, std::move(value), true)); }
    Iterator Insert(const Pair<T, U>& pair) { return Insert(pair.first_, pair.second_); }

    /// Insert every entry of another map in its order, replacing values of keys already present.
    void Insert(const HashMap& map)
    {
        if (&map == this)
            return;
        for (ConstIterator it = map.Begin(); it != map.End(); ++it)
            InsertNode(it->first_, it->second_, true);
    }

    /// Remove a key; true when it was present.
    bool Erase(const T& key)
    {
        if (!ptrs_)
            return false;
        const unsigned hashKey = Hash(key);
        Node* previous;
        Node* node = FindNode(key, hashKey, previous);
        if (!node)
            return false;
        if (previous)
            previous->down_ = node->down_;
        else
            Ptrs()[hashKey] = node->down_;
        EraseNode(node);
        return true;
    }

    /// Remove the entry at the iterator; returns the iterator of the entry that followed it.
    Iterator Erase(const ConstIterator& it)
    {
        if (!ptrs_ || !it.ptr_ || it.ptr_ == tail_)
            return End();
        Node* node = static_cast<Node*>(it.ptr_);
        const unsigned hashKey = Hash(node->pair_.first_);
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

    /// Remove every entry. The buckets and the allocator's nodes stay for reuse.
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
        Morvek::Sort(nodes.Begin(), nodes.End(), [](const Node* lhs, const Node* rhs) { return lhs->pair_.first_ < rhs->pair_.first_; });
        Relink(nodes.Buffer(), count);
    }

    /// Iterator of the key's entry, or End.
    Iterator Find(const T& key)
    {
        if (!ptrs_)
            return End();
        Node* node = FindNode(key, Hash(key));
        return node ? Iterator(node) : End();
    }

    ConstIterator Find(const T& key) const { return const_cast<HashMap*>(this)->Find(key); }

    bool Contains(const T& key) const
    {
        return ptrs_ && FindNode(key, Hash(key));
    }

    /// Copy the key's value out; false when the key is absent.
    bool TryGetValue(const T& key, U& out) const
    {
        if (!ptrs_)
            return false;
        Node* node = FindNode(key, Hash(key));
        if (!node)
            return false;
        out = node->pair_.second_;
        return true;
    }

    /// All keys in iteration order.
    Vector<T> Keys() const
    {
        Vector<T> result;
        result.Reserve(Size());
        for (ConstIterator it = Begin(); it != End(); ++it)
            result.Push(it->first_);
        return result;
    }

    /// All values in iteration order.
    Vector<U> Values() const
    {
        Vector<U> result;
        result.Reserve(Size());
        for (ConstIterator it = Begin(); it != End(); ++it)
            result.Push(it->second_);
        return result;
    }

    Iterator Begin() { return Iterator(head_); }
    ConstIterator Begin() const { return ConstIterator(head_); }
    Iterator End() { return Iterator(tail_); }
    ConstIterator End() const { return ConstIterator(tail_); }
    KeyValue& Front() { return *Begin(); }
    const KeyValue& Front() const { return *Begin(); }
    KeyValue& Back() { return static_cast<Node*>(tail_->prev_)->pair_; }
    const KeyValue& Back() const { return static_cast<const Node*>(tail_->prev_)->pair_; }

    // Range-based for loops.
    Iterator begin() { return Begin(); }
    ConstIterator begin() const { return Begin(); }
    Iterator end() { return End(); }
    ConstIterator end() const { return End(); }

private:
    void Initialize(unsigned nodes)
    {
        allocator_ = AllocatorInitialize(static_cast<unsigned>(sizeof(Node)), nodes, alignof(Node));
        // The sentinel carries links only: it is never a member, so its key and value are never read.
        tail_ = ::new (AllocatorReserve(allocator_)) HashNodeBase();
        head_ = tail_;
    }

    unsigned Hash(const T& key) const { return MakeHash(key) & (NumBuckets() - 1); }

    Node* FindNode(const T& key, unsigned hashKey) const
    {
        Node* node = static_cast<Node*>(Ptrs()[hashKey]);
        while (node && !(node->pair_.first_ == key))
            node = node->Down();
        return node;
    }

    Node* FindNode(const T& key, unsigned hashKey, Node*& previous) const
    {
        previous = nullptr;
        Node* node = static_cast<Node*>(Ptrs()[hashKey]);
        while (node && !(node->pair_.first_ == key))
        {
            previous = node;
            node = node->Down();
        }
        return node;
    }

    /// Find the key's node, or make one at the end of the order. An existing node takes the value only
    /// when replace is set.
    template <class V> Node* InsertNode(const T& key, V&& value, bool replace)
    {
        if (!ptrs_)
            AllocateBuckets(0, MIN_BUCKETS);

        unsigned hashKey = Hash(key);
        if (Node* existing = FindNode(key, hashKey))
        {
            if (replace)
                existing->pair_.second_ = std::forward<V>(value);
            return existing;
        }

        Node* node = ::new (AllocatorReserve(allocator_)) Node(key, std::forward<V>(value));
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
            const unsigned hashKey = Hash(static_cast<Node*>(node)->pair_.first_);
            node->down_ = heads[hashKey];
            heads[hashKey] = node;
        }
    }

    /// Take a node out of the iteration list (it is already out of its chain); returns the next node.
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

    /// Relink the iteration list in the given node order.
    void Relink(Node** nodes, unsigned count)
    {
        head_ = nodes[0];
        nodes[0]->prev_ = nullptr;
        for (unsigned i = 1; i < count; ++i)
        {
            nodes[i - 1]->next_ = nodes[i];
            nodes[i]->prev_ = nodes[i - 1];
        }
        nodes[count - 1]->next_ = tail_;
        tail_->prev_ = nodes[count - 1];
    }
};

}
