// A watcher of scene nodes for replication and the IDs of the nodes it has still to send.
#pragma once

#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{

class Node;

/// What one receiver of a scene's replication has yet to be sent: the IDs of the nodes that changed. Nodes
/// that it is attached to (Node::AttachReplicationState) enter their ID whenever their replicated content
/// changes. The engine itself makes none; a network layer owns its states. Attached nodes keep a plain
/// pointer to the state, which its destructor takes out of every node still alive, so the two may go in
/// either order.
class ReplicationState
{
public:
    ReplicationState() = default;
    ReplicationState(const ReplicationState&) = delete;
    ReplicationState& operator=(const ReplicationState&) = delete;
    ~ReplicationState();

    /// Enter a node ID; 0 (no node) is left out.
    void MarkNodeDirty(unsigned id)
    {
        if (id)
            dirtyNodes_.Insert(id);
    }
    const HashSet<unsigned>& GetDirtyNodes() const { return dirtyNodes_; }
    /// Forget the entered IDs, once they are sent.
    void ClearDirtyNodes() { dirtyNodes_.Clear(); }

private:
    friend class Node;

    HashSet<unsigned> dirtyNodes_;
    /// The nodes that list this state, for the destructor.
    Vector<WeakPtr<Node>> watchedNodes_;
};

}
