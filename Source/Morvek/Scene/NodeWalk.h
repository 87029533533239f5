// Depth-first walks over node trees that keep a stack of their own: a tree may be deeper than a thread's stack
// allows for native recursion.
#pragma once

#include <Morvek/Foundation/Pair.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

/// What a subtree walk does after visiting a node.
enum class WalkStep
{
    Descend,
    Skip,
    Stop
};

/// Visits every node below root, each before its children, with its depth below root (children are 1). NodePtr
/// is a raw pointer for walks that change nothing, SharedPtr<Node> where a visit sends events whose handlers may
/// remove nodes on the way. False when a visit stopped the walk.
template <class NodePtr, class Visit> bool WalkSubtree(NodePtr root, Visit&& visit)
{
    // The node whose children are being visited and the index of the next one; its ancestors wait on the
    // stack with theirs. A node without children is never pushed, so a flat walk allocates nothing.
    Vector<Pair<NodePtr, unsigned>> ancestors;
    NodePtr node = root;
    unsigned next = 0;
    for (;;)
    {
        if (next < node->GetChildren().Size())
        {
            NodePtr child(node->GetChildren()[next++]);
            const WalkStep step = visit(child, ancestors.Size() + 1);
            if (step == WalkStep::Stop)
                return false;
            if (step == WalkStep::Descend && !child->GetChildren().Empty())
            {
                ancestors.Push(MakePair(node, next));
                node = child;
                next = 0;
            }
        }
        else if (ancestors.Empty())
            return true;
        else
        {
            node = ancestors.Back().first_;
            next = ancestors.Back().second_;
            ancestors.Pop();
        }
    }
}

}
