// Rewrites the ID attributes of freshly loaded or cloned components to the objects now standing for
// the stored IDs.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{

class Component;
class Node;

// Maps stored node and component IDs to the objects created for them during one load or clone.
class SceneResolver
{
public:
    // Forgets every recorded object.
    void Reset();
    // A later object for the same ID replaces the earlier one; null objects are not recorded.
    void AddNode(unsigned oldID, Node* node);
    void AddComponent(unsigned oldID, Component* component);
    // Rewrites the node-ID, component-ID and node-ID-vector attributes of the recorded components that
    // still exist, then forgets everything.
    void Resolve();

private:
    // The node standing for a stored ID, or null when none was recorded or it is gone.
    Node* FindNode(unsigned oldID);

    // Nodes as they were recorded: a load records every node, but only components with node ID attributes
    // look them up, so the map by ID is made at the first lookup. Kept in blocks of a fixed size that never
    // move: a big load would otherwise copy the growing list into fresh memory again and again.
    Vector<Vector<Pair<unsigned, WeakPtr<Node>>>> recordedNodes_;
    HashMap<unsigned, WeakPtr<Node>> nodes_;
    HashMap<unsigned, WeakPtr<Component>> components_;
};

}
