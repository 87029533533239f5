// Shared part of the insertion-ordered hash containers: node links, the bucket array and iterator base.
#pragma once

#include <Morvek/Foundation/Allocator.h>
#include <Morvek/Foundation/Hash.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Sort.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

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
    explicit HashIteratorBase(HashNodeBase* ptr) : ptr_(ptr) {}

    bool operator==(const HashIteratorBase& rhs) const { return ptr_ == rhs.ptr_; }
    bool operator!=(const HashIteratorBase& rhs) const { return ptr_ != rhs.ptr_; }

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
/// never had an insertion has none. The node templates work on a Node type that derives from HashNodeBase
/// and gives its key with Key().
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

    ~HashBase() { ::operator delete(ptrs_); }

    HashBase(const HashBase&) = delete;
    HashBase& operator=(const HashBase&) = delete;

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
        ptrs_ =
            static_cast<HashNodeBase**>(::operator new((static_cast<std::size_t>(count) + 2) * sizeof(HashNodeBase*)));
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

    /// Make the node allocator and the sentinel, room reserved for the given number of nodes. Without
    /// nodes to reserve, both wait for the first insertion: a container that stays empty allocates nothing
    /// and ends at the shared sentinel.
    template <class Node> void InitializeNodes(unsigned nodes)
    {
        if (!nodes)
            return;
        allocator_ = AllocatorInitialize(static_cast<unsigned>(sizeof(Node)), nodes + 1, alignof(Node));
        // The sentinel carries links only: it is never a member, so its key and value are never read.
        tail_ = ::new (AllocatorReserve(allocator_)) HashNodeBase();
        head_ = tail_;
    }

    /// Free every node, the sentinel and the allocator.
    template <class Node> void DestroyNodes()
    {
        // Nodes that need no destructor go with the allocator's blocks, without a pass over them: a big
        // container's nodes have mostly left the caches by the time it is destroyed.
        if constexpr (!std::is_trivially_destructible_v<Node>)
            ClearNodes<Node>();
        AllocatorUninitialize(allocator_);
    }

    /// Free every node. The buckets and the allocator's nodes stay for reuse.
    template <class Node> void ClearNodes()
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

    /// Bucket of a key; only valid once the buckets exist.
    template <class T> unsigned Hash(const T& key) const { return MakeHash(key) & (NumBuckets() - 1); }

    /// Node of a key in its bucket chain, or null.
    template <class Node, class T> Node* FindNode(const T& key, unsigned hashKey) const
    {
        Node* node = static_cast<Node*>(Ptrs()[hashKey]);
        while (node && !(node->Key() == key))
            node = static_cast<Node*>(node->down_);
        return node;
    }

    /// Find the key's node, or make one with the given constructor arguments at the end of the order.
    /// Tells whether the key was there; an existing node is returned as it is.
    template <class Node, class T, class... Args> Node* InsertNode(const T& key, bool& existed, Args&&... args)
    {
        if (!ptrs_)
            AllocateBuckets(0, MIN_BUCKETS);

        const unsigned hashKey = Hash(key);
        if (Node* found = FindNode<Node>(key, hashKey))
        {
            existed = true;
            return found;
        }
        existed = false;
        return AddNode<Node>(key, hashKey, std::forward<Args>(args)...);
    }

    /// Make a node for a key the caller knows to be absent, at the end of the order, without searching its
    /// bucket chain: the chain's nodes may lie anywhere in memory.
    template <class Node, class T, class... Args> Node* InsertAbsentNode(const T& key, Args&&... args)
    {
        if (!ptrs_)
            AllocateBuckets(0, MIN_BUCKETS);
        return AddNode<Node>(key, Hash(key), std::forward<Args>(args)...);
    }

    /// Remove a key's node; true when it was present.
    template <class Node, class T> bool EraseKey(const T& key)
    {
        if (!ptrs_)
            return false;
        const unsigned hashKey = Hash(key);
        HashNodeBase* previous = nullptr;
        Node* node = static_cast<Node*>(Ptrs()[hashKey]);
        while (node && !(node->Key() == key))
        {
            previous = node;
            node = static_cast<Node*>(node->down_);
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

    /// Remove the node at an iterator position; returns the node that followed it. End, a null position
    /// or a node of another container erases nothing and gives the sentinel.
    template <class Node> HashNodeBase* EraseAt(HashNodeBase* position)
    {
        if (!ptrs_ || !position || position == tail_ || position == &emptySentinel_)
            return tail_;
        Node* node = static_cast<Node*>(position);
        const unsigned hashKey = Hash(node->Key());
        HashNodeBase* current = Ptrs()[hashKey];
        HashNodeBase* previous = nullptr;
        while (current && current != node)
        {
            previous = current;
            current = current->down_;
        }
        // A node of another container is not in this one's chains: leave it alone.
        if (!current)
            return tail_;
        if (previous)
            previous->down_ = node->down_;
        else
            Ptrs()[hashKey] = node->down_;
        return EraseNode(node);
    }

    /// Reorder the iteration by ascending key. Buckets and nodes stay where they are.
    template <class Node> void SortNodes()
    {
        const unsigned count = Size();
        if (!count)
            return;
        PODVector<Node*> nodes;
        nodes.Reserve(count);
        for (HashNodeBase* node = head_; node != tail_; node = node->next_)
            nodes.Push(static_cast<Node*>(node));
        Morvek::Sort(nodes.Begin(), nodes.End(),
            [](const Node* lhs, const Node* rhs) { return lhs->Key() < rhs->Key(); });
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

    /// End of every container that has not had a node yet; never written.
    static inline HashNodeBase emptySentinel_;
    /// First node in iteration order; the sentinel when empty.
    HashNodeBase* head_ = &emptySentinel_;
    /// Sentinel node that marks End; it is in no bucket chain.
    HashNodeBase* tail_ = &emptySentinel_;
    /// Bucket array, or null before the first insertion.
    HashNodeBase** ptrs_ = nullptr;
    AllocatorBlock* allocator_ = nullptr;

private:
    /// Link a new node for the key at the end of the order and at the head of its bucket chain.
    template <class Node, class T, class... Args> Node* AddNode(const T& key, unsigned hashKey, Args&&... args)
    {
        if (!allocator_)
            InitializeNodes<Node>(1);
        Node* node = ::new (AllocatorReserve(allocator_)) Node(key, std::forward<Args>(args)...);
        LinkAtEnd(node);
        const unsigned size = Size() + 1;
        SetSize(size);
        node->down_ = Ptrs()[hashKey];
        Ptrs()[hashKey] = node;

        const unsigned buckets = NumBuckets();
        if (size > buckets * MAX_LOAD_FACTOR)
        {
            AllocateBuckets(size, buckets << 1);
            Rehash<Node>();
        }
        return node;
    }

    /// Push every node, in iteration order, at the front of its bucket chain.
    template <class Node> void Rehash()
    {
        HashNodeBase** heads = Ptrs();
        for (HashNodeBase* node = head_; node != tail_; node = node->next_)
        {
            const unsigned hashKey = Hash(static_cast<Node*>(node)->Key());
            node->down_ = heads[hashKey];
            heads[hashKey] = node;
        }
    }

    /// Take a node out of the iteration list (it is already out of its chain); returns the next node.
    template <class Node> HashNodeBase* EraseNode(Node* node)
    {
        HashNodeBase* next = node->next_;
        UnlinkNode(node);
        FreeNode(node);
        SetSize(Size() - 1);
        return next;
    }

    template <class Node> void FreeNode(Node* node)
    {
        node->~Node();
        AllocatorFree(allocator_, node);
    }
};

}
