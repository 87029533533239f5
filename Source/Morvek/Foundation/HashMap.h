// Insertion-ordered hash map with nodes from the node allocator.
#pragma once

#include <Morvek/Foundation/HashBase.h>
#include <Morvek/Foundation/NodeIterator.h>
#include <Morvek/Foundation/Pair.h>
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
        KeyValue(const T& first, const U& second) : first_(first), second_(second) {}

        KeyValue(const T& first, U&& second) : first_(first), second_(std::move(second)) {}

        bool operator==(const KeyValue& rhs) const { return first_ == rhs.first_ && second_ == rhs.second_; }
        bool operator!=(const KeyValue& rhs) const { return !(*this == rhs); }

        const T first_;
        U second_;
    };

    struct Node : public HashNodeBase
    {
        template <class V> Node(const T& key, V&& value) : pair_(key, std::forward<V>(value)) {}

        Node* Down() const { return static_cast<Node*>(down_); }
        Node* Next() const { return static_cast<Node*>(next_); }
        const T& Key() const { return pair_.first_; }
        KeyValue& Value() { return pair_; }

        KeyValue pair_;
    };

    using Iterator = NodeIterator<HashIteratorBase, Node, KeyValue>;
    using ConstIterator = NodeIterator<HashIteratorBase, Node, const KeyValue>;

    HashMap() = default;

    HashMap(const HashMap& map)
    {
        Initialize(map.Size());
        Insert(map);
    }

    HashMap(HashMap&& map) { HashBase::Swap(map); }

    HashMap(std::initializer_list<Pair<T, U>> list)
    {
        Initialize(static_cast<unsigned>(list.size()));
        for (const Pair<T, U>& pair : list)
            Insert(pair.first_, pair.second_);
    }

    ~HashMap() { DestroyNodes<Node>(); }

    HashMap& operator=(const HashMap& rhs)
    {
        if (&rhs != this)
        {
            Clear();
            Insert(rhs);
        }
        return *this;
    }

    HashMap& operator=(HashMap&& rhs) noexcept
    {
        HashBase::Swap(rhs);
        return *this;
    }

    /// Equal when both hold the same keys with equal values, in any order.
    bool operator==(const HashMap& rhs) const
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

    bool operator!=(const HashMap& rhs) const { return !(*this == rhs); }

    /// The value of a key; an absent key is first inserted with a default value at the end of the order.
    U& operator[](const T& key) { return InsertNode(key, U(), false)->pair_.second_; }

    void Swap(HashMap& map) noexcept { HashBase::Swap(map); }

    /// Insert a key with its value; an existing key keeps its position and takes the new value.
    Iterator Insert(const T& key, const U& value) { return Iterator(InsertNode(key, value, true)); }
    Iterator Insert(const T& key, U&& value) { return Iterator(InsertNode(key, std::move(value), true)); }
    Iterator Insert(const Pair<T, U>& pair) { return Insert(pair.first_, pair.second_); }

    /// Insert a key the caller knows to be absent, without searching for it (which is then undefined when present).
    Iterator InsertAbsent(const T& key, const U& value) { return Iterator(InsertAbsentNode<Node>(key, value)); }

    /// Insert every entry of another map in its order, replacing values of keys already present.
    void Insert(const HashMap& map)
    {
        if (&map == this)
            return;
        for (ConstIterator it = map.Begin(); it != map.End(); ++it)
            InsertNode(it->first_, it->second_, true);
    }

    /// Remove a key; true when it was present.
    bool Erase(const T& key) { return EraseKey<Node>(key); }

    /// Remove the entry at the iterator; returns the iterator of the entry that followed it.
    Iterator Erase(const ConstIterator& it) { return Iterator(EraseAt<Node>(it.ptr_)); }

    /// Remove every entry. The buckets and the allocator's nodes stay for reuse.
    void Clear() { ClearNodes<Node>(); }

    /// Reorder the iteration by ascending key. Buckets and nodes stay where they are.
    void Sort() { SortNodes<Node>(); }

    /// Iterator of the key's entry, or End.
    Iterator Find(const T& key)
    {
        if (!ptrs_)
            return End();
        Node* node = FindNode<Node>(key, Hash(key));
        return node ? Iterator(node) : End();
    }

    ConstIterator Find(const T& key) const { return const_cast<HashMap*>(this)->Find(key); }

    bool Contains(const T& key) const { return ptrs_ && FindNode<Node>(key, Hash(key)); }

    /// Copy the key's value out; false when the key is absent.
    bool TryGetValue(const T& key, U& out) const
    {
        if (!ptrs_)
            return false;
        Node* node = FindNode<Node>(key, Hash(key));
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
    void Initialize(unsigned nodes) { InitializeNodes<Node>(nodes); }

    /// Find the key's node, or make one at the end of the order. An existing node takes the value only
    /// when replace is set.
    template <class V> Node* InsertNode(const T& key, V&& value, bool replace)
    {
        bool existed;
        Node* node = HashBase::InsertNode<Node>(key, existed, std::forward<V>(value));
        // An existing node did not use the value: it is still there to move from.
        if (existed && replace)
            node->pair_.second_ = std::forward<V>(value);
        return node;
    }
};

}
