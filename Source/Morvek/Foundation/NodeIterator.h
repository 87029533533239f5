// The bidirectional iterator of the node-based containers (List, HashMap, HashSet).
#pragma once

#include <type_traits>

namespace Morvek
{

/// Iterator over linked nodes. Base is the container's position type (ListIteratorBase or HashIteratorBase),
/// Node its node type, which gives its element with Value(), and Value the element as the iterator shows it:
/// const for a ConstIterator, which can be made from the matching Iterator.
template <class Base, class Node, class Value> struct NodeIterator : public Base
{
    NodeIterator() = default;
    using Base::Base;
    template <class Other, class = std::enable_if_t<std::is_same_v<const Other, Value>>>
    NodeIterator(const NodeIterator<Base, Node, Other>& it) : Base(it.ptr_)
    {
    }

    NodeIterator& operator++()
    {
        this->GotoNext();
        return *this;
    }
    NodeIterator operator++(int)
    {
        NodeIterator it = *this;
        this->GotoNext();
        return it;
    }
    NodeIterator& operator--()
    {
        this->GotoPrev();
        return *this;
    }
    NodeIterator operator--(int)
    {
        NodeIterator it = *this;
        this->GotoPrev();
        return it;
    }

    Value* operator->() const { return &static_cast<Node*>(this->ptr_)->Value(); }
    Value& operator*() const { return static_cast<Node*>(this->ptr_)->Value(); }
};

}
