// A watcher of scene nodes for replication: leaving the nodes that still list it.
#include <Morvek/Scene/ReplicationState.h>

#include <Morvek/Scene/Node.h>

namespace Morvek
{

ReplicationState::~ReplicationState()
{
    for (const WeakPtr<Node>& watched : watchedNodes_)
    {
        Node* node = watched.Get();
        if (NetworkState* state = node ? node->GetNetworkState() : nullptr)
            state->replicationStates_.Remove(this);
    }
}

}
