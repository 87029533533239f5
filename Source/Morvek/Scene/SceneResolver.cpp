/*
 * Records the nodes and components made during one load or clone under their stored IDs, then
 * rewrites the components' ID attributes to the IDs of the objects now standing for them. AddNode
 * appends to fixed-size blocks, and the first FindNode folds those blocks into the node map.
 * AddComponent writes straight into the component map. Resolve walks the components' attributes
 * through both maps and ends with Reset, so the resolver must be filled again before another
 * Resolve.
 */
#include <Morvek/Scene/SceneResolver.h>

#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

void SceneResolver::Reset()
{
    recordedNodes_.Clear();
    nodes_.Clear();
    components_.Clear();
}

namespace
{

constexpr unsigned RECORDED_BLOCK_SIZE = 4096;

}

void SceneResolver::AddNode(unsigned oldID, Node* node)
{
    if (!node)
        return;
    // A new block is opened when there is none or the last one holds 4096 entries; reserving it
    // whole means pushes into it do not reallocate.
    if (recordedNodes_.Empty() || recordedNodes_.Back().Size() == RECORDED_BLOCK_SIZE)
    {
        recordedNodes_.Resize(recordedNodes_.Size() + 1);
        recordedNodes_.Back().Reserve(RECORDED_BLOCK_SIZE);
    }
    recordedNodes_.Back().Push(MakePair(oldID, WeakPtr<Node>(node)));
}

Node* SceneResolver::FindNode(unsigned oldID)
{
    // Folded in recording order, so that a later object for an ID replaces the earlier one.
    if (!recordedNodes_.Empty())
    {
        for (Vector<Pair<unsigned, WeakPtr<Node>>>& block : recordedNodes_)
        {
            for (Pair<unsigned, WeakPtr<Node>>& recorded : block)
                nodes_[recorded.first_] = std::move(recorded.second_);
        }
        recordedNodes_.Clear();
    }
    auto i = nodes_.Find(oldID);
    return i != nodes_.End() ? i->second_.Get() : nullptr;
}

void SceneResolver::AddComponent(unsigned oldID, Component* component)
{
    if (component)
        components_[oldID] = component;
}

void SceneResolver::Resolve()
{
    // Types known to hold no ID attributes need not be walked again.
    HashSet<StringHash> noIDAttributes;

    for (auto i = components_.Begin(); i != components_.End(); ++i)
    {
        Component* component = i->second_.Get();
        // The weak pointer is null once the component is destroyed.
        if (!component || noIDAttributes.Contains(component->GetType()))
            continue;

        bool hasIDAttributes = false;
        const Vector<AttributeInfo>* attributes = component->GetAttributes();
        if (!attributes)
        {
            noIDAttributes.Insert(component->GetType());
            continue;
        }

        for (unsigned j = 0; j < attributes->Size(); ++j)
        {
            const unsigned mode = attributes->At(j).mode_;
            // These are else-if branches, so an attribute carrying several of these flags is
            // handled only by the first match.
            if (mode & AM_NODEID)
            {
                hasIDAttributes = true;
                const unsigned oldNodeID = static_cast<unsigned>(component->GetAttribute(j).GetInt());
                // 0 means no ID, and an ID with no recorded node keeps its stored value.
                if (oldNodeID)
                {
                    if (Node* node = FindNode(oldNodeID))
                        component->SetAttribute(j, Variant(node->GetID()));
                }
            }
            else if (mode & AM_COMPONENTID)
            {
                hasIDAttributes = true;
                const unsigned oldComponentID = static_cast<unsigned>(component->GetAttribute(j).GetInt());
                if (oldComponentID)
                {
                    auto k = components_.Find(oldComponentID);
                    if (k != components_.End() && k->second_)
                        component->SetAttribute(j, Variant(k->second_->GetID()));
                }
            }
            else if (mode & AM_NODEIDVECTOR)
            {
                hasIDAttributes = true;
                const Variant oldValue = component->GetAttribute(j);
                const VariantVector& oldIDs = oldValue.GetVariantVector();
                if (!oldIDs.Empty())
                {
                    // The first element is the count; the IDs follow.
                    VariantVector newIDs;
                    newIDs.Reserve(oldIDs.Size());
                    newIDs.Push(Variant(static_cast<unsigned>(oldIDs[0].GetInt())));
                    for (unsigned k = 1; k < oldIDs.Size(); ++k)
                    {
                        const unsigned oldNodeID = static_cast<unsigned>(oldIDs[k].GetInt());
                        Node* node = FindNode(oldNodeID);
                        // An unfound ID becomes 0, so positions still line up with the count: [2,
                        // 7, 9] with 7 now node 40 and 9 unrecorded gives [2, 40, 0].
                        newIDs.Push(Variant(node ? node->GetID() : 0u));
                    }
                    component->SetAttribute(j, Variant(newIDs));
                }
            }
        }

        // A type is remembered only after a full walk finds none of the three flags.
        if (!hasIDAttributes)
            noIDAttributes.Insert(component->GetType());
    }

    Reset();
}

}
