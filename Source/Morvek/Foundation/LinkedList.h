// Intrusive singly linked list whose nodes are owned (and deleted) by the list.
#pragma once

namespace Morvek
{

// Base of a node of an intrusive singly linked list.
struct LinkedListNode
{
    LinkedListNode() = default;
    // Nodes are deleted through their base by the list.
    virtual ~LinkedListNode() = default;

    LinkedListNode* next_ = nullptr;
};

// Singly linked list of owned nodes of type T, most recently inserted first.
template <class T> class LinkedList
{
public:
    LinkedList() = default;
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;
    ~LinkedList() { Clear(); }

    // Deletes every node from the front.
    void Clear()
    {
        T* node = First();
        while (node)
        {
            T* next = Next(node);
            delete node;
            node = next;
        }
        head_ = nullptr;
    }

    // Takes ownership of a node and puts it first.
    void InsertFront(T* node)
    {
        if (!node)
            return;
        node->next_ = head_;
        head_ = node;
    }

    // Erases and deletes a node whose predecessor is known (null for the first node).
    void Erase(T* node, T* previous)
    {
        if (previous)
            previous->next_ = node->next_;
        else
            head_ = node->next_;
        delete node;
    }

    // Erases and deletes a node after finding its predecessor; false when the node is not in the list.
    bool Erase(T* node)
    {
        if (!node)
            return false;
        T* previous = nullptr;
        for (T* current = First(); current; current = Next(current))
        {
            if (current == node)
            {
                Erase(node, previous);
                return true;
            }
            previous = current;
        }
        return false;
    }

    T* First() const { return static_cast<T*>(head_); }
    static T* Next(T* node) { return node ? static_cast<T*>(node->next_) : nullptr; }
    bool Empty() const { return head_ == nullptr; }

private:
    LinkedListNode* head_ = nullptr;
};

}
