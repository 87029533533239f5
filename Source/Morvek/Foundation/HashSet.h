// Insertion-ordered hash set with nodes from the node allocator.
#pragma once

#include <Morvek/Foundation/HashBase.h>
#include <Morvek/Foundation/NodeIterator.h>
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
        explicit Node(const T& key) : key_(key) {}

        Node* Down() const { return static_cast<Node*>(down_); }
        const T& Key() const { return key_; }
        const T& Value() const { return key_; }

        const T key_;
    };

    using Iterator = NodeIterator<HashIteratorBase, Node, const T>;
    using ConstIterator = NodeIterator<HashIteratorBase, Node, const T>;

    HashSet() = default;

    HashSet(const HashSet& set)
    {
        Initialize(set.Size());
        Insert(set);
    }

    HashSet(HashSet&& set) { HashBase::Swap(set); }

    HashSet(std::initializer_list<T> list)
    {
        Initialize(static_cast<unsigned>(list.size()));
        for (const T& key : list)
            Insert(key);
    }

    ~HashSet() { DestroyNodes<Node>(); }

    HashSet& operator=(const HashSet& rhs)
    {
        if (&rhs != this)
        {
            Clear();
            Insert(rhs);
        }
        return *this;
    }

    HashSet& operator=(HashSet&& rhs) noexcept
    {
        HashBase::Swap(rhs);
        return *this;
    }

    /// Equal when both hold the same keys, in any order.
    bool operator==(const HashSet& rhs) const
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

    bool operator!=(const HashSet& rhs) const { return !(*this == rhs); }

    void Swap(HashSet& set) noexcept { HashBase::Swap(set); }

    /// Insert a key when absent; returns the iterator of the key's node either way.
    Iterator Insert(const T& key)
    {
        bool existed;
        return Iterator(InsertNode<Node>(key, existed));
    }

    /// Insert a key when absent and tell whether it was already there.
    Iterator Insert(const T& key, bool& existed) { return Iterator(InsertNode<Node>(key, existed)); }

    /// Insert a key the caller knows to be absent, without searching for it (which is then undefined when present).
    Iterator InsertAbsent(const T& key) { return Iterator(InsertAbsentNode<Node>(key)); }

    /// Insert every key of another set in its order.
    void Insert(const HashSet& set)
    {
        if (&set == this)
            return;
        bool existed;
        for (ConstIterator it = set.Begin(); it != set.End(); ++it)
            InsertNode<Node>(*it, existed);
    }

    /// Remove a key; true when it was present.
    bool Erase(const T& key) { return EraseKey<Node>(key); }

    /// Remove the key at the iterator; returns the iterator of the key that followed it.
    Iterator Erase(const ConstIterator& it) { return Iterator(EraseAt<Node>(it.ptr_)); }

    /// Remove every key. The buckets and the allocator's nodes stay for reuse.
    void Clear() { ClearNodes<Node>(); }

    /// Reorder the iteration by ascending key. Buckets and nodes stay where they are.
    void Sort() { SortNodes<Node>(); }

    /// Iterator of the key's node, or End.
    Iterator Find(const T& key)
    {
        if (!ptrs_)
            return End();
        Node* node = FindNode<Node>(key, Hash(key));
        return node ? Iterator(node) : End();
    }

    ConstIterator Find(const T& key) const { return const_cast<HashSet*>(this)->Find(key); }

    bool Contains(const T& key) const { return ptrs_ && FindNode<Node>(key, Hash(key)); }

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
    void Initialize(unsigned nodes) { InitializeNodes<Node>(nodes); }
};

}
