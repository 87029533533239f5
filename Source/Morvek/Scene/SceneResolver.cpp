#include <Morvek/Scene/SceneResolver.h>

#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

void SceneResolver::Reset()
{
    nodes_.Clear();
    components_.Clear();
}

void SceneResolver::AddNode(unsigned oldID, Node* node)
{
    if (node)
        nodes_[oldID] = node;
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
            if (mode & AM_NODEID)
            {
                hasIDAttributes = true;
                const unsigned oldNodeID = static_cast<unsigned>(component->GetAttribute(j).GetInt());
                if (oldNodeID)
                {
                    auto k = nodes_.Find(oldNodeID);
                    if (k != nodes_.End() && k->second_)
                        component->SetAttribute(j, Variant(k->second_->GetID()));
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
                        auto n = nodes_.Find(oldNodeID);
                        newIDs.Push(Variant(n != nodes_.End() && n->second_ ? n->second_->GetID() : 0u));
                    }
                    component->SetAttribute(j, Variant(newIDs));
                }
            }
        }

        if (!hasIDAttributes)
            noIDAttributes.Insert(component->GetType());
    }

    Reset();
}

}
