// Small hash table of 16 fixed buckets keyed by a 32-bit hash.
#pragma once

#include <Morvek/Foundation/Allocator.h>
#include <Morvek/Foundation/PODVector.h>

#include <utility>

namespace Morvek
{

/// Table of 16 bucket chains keyed by a precomputed 32-bit hash; nodes come from a node allocator made
/// at the first insertion.
template <class T> class FixedHashTable
{
public:
    static constexpr unsigned NUM_BUCKETS = 16;

    struct Node
    {
        Node(unsigned hash, const T& value) : hash_(hash), value_(value) {}

        unsigned hash_;
        T value_;
        Node* next_ = nullptr;
    };

    FixedHashTable() = default;

    ~FixedHashTable()
    {
        Clear();
        AllocatorUninitialize(allocator_);
    }

    FixedHashTable(const FixedHashTable&) = delete;
    FixedHashTable& operator=(const FixedHashTable&) = delete;

    /// Set the value of a hash: replaces the value of an existing node, else adds a node at the front of
    /// the bucket (hash AND 15).
    void Insert(unsigned hash, const T& value)
    {
        if (Node* node = FindNode(hash))
        {
            node->value_ = value;
            return;
        }
        if (!allocator_)
            allocator_ = AllocatorInitialize(static_cast<unsigned>(sizeof(Node)), 1, alignof(Node));
        Node* node = ::new (AllocatorReserve(allocator_)) Node(hash, value);
        Node*& head = heads_[hash & (NUM_BUCKETS - 1)];
        node->next_ = head;
        head = node;
    }

    /// The value of a hash, or null.
    T* Find(unsigned hash) const
    {
        Node* node = FindNode(hash);
        return node ? &node->value_ : nullptr;
    }

    /// Remove a hash; true when it was present.
    bool Erase(unsigned hash)
    {
        Node** link = &heads_[hash & (NUM_BUCKETS - 1)];
        while (*link)
        {
            Node* node = *link;
            if (node->hash_ == hash)
            {
                *link = node->next_;
                FreeNode(node);
                return true;
            }
            link = &node->next_;
        }
        return false;
    }

    /// Append every value to the vector, bucket by bucket from 0 to 15, each chain from its head.
    void GetValues(PODVector<T>& dest) const
    {
        ForEach([&dest](unsigned, const T& value) { dest.Push(value); });
    }

    /// Call the function with the hash and value of every node, in the order of GetValues.
    template <class F> void ForEach(F function) const
    {
        for (Node* head : heads_)
        {
            for (Node* node = head; node; node = node->next_)
                function(node->hash_, node->value_);
        }
    }

    /// Remove every value; the allocator keeps its nodes.
    void Clear()
    {
        for (Node*& head : heads_)
        {
            while (head)
            {
                Node* next = head->next_;
                FreeNode(head);
                head = next;
            }
        }
    }

private:
    Node* FindNode(unsigned hash) const
    {
        for (Node* node = heads_[hash & (NUM_BUCKETS - 1)]; node; node = node->next_)
        {
            if (node->hash_ == hash)
                return node;
        }
        return nullptr;
    }

    void FreeNode(Node* node)
    {
        node->~Node();
        AllocatorFree(allocator_, node);
    }

    AllocatorBlock* allocator_ = nullptr;
    Node* heads_[NUM_BUCKETS] = {};
};

}
