/*
 * Links a component to its node and scene: lookups go through the node, and enabling, network
 * marking and animation updates reach the scene. Serialization writes type and ID before the
 * attributes. Attribute animations advance on the scene's animation update event, which is
 * subscribed when the first animation is added and left when the last is removed.
 */
#include <Morvek/Scene/Component.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

Component::Component(Context* context) : Animatable(context) {}

Component::~Component() = default;

bool Component::Save(Serializer& dest) const
{
    if (!dest.WriteStringHash(GetType()))
        return false;
    if (!dest.WriteUInt(id_))
        return false;
    return Animatable::Save(dest);
}

bool Component::SaveXML(XMLElement& dest) const
{
    if (!dest.SetString("type", GetTypeName()))
        return false;
    // Written as a signed number: local IDs from 0x80000000 read back as the same 32 bits.
    if (!dest.SetInt("id", static_cast<int>(id_)))
        return false;
    return Animatable::SaveXML(dest);
}

void Component::MarkNetworkUpdate()
{
    // networkUpdate_ stops repeated queuing; IDs that are not replicated are never queued.
    if (networkUpdate_ || !IsReplicatedID(id_))
        return;
    if (Scene* scene = GetScene())
    {
        scene->MarkNetworkUpdate(this);
        // Set only when a scene took the component, so one without a scene can still be queued
        // after it joins a scene.
        networkUpdate_ = true;
    }
}

void Component::DrawDebugGeometry(DebugRenderer* /*debug*/, bool /*depthTest*/) {}

void Component::OnNodeSet(Node* /*node*/) {}

void Component::OnMarkedDirty(Node* /*node*/) {}

void Component::OnNodeSetEnabled(Node* /*node*/) {}

void Component::SetEnabled(bool enable)
{
    if (enable == enabled_)
        return;

    enabled_ = enable;
    // The hook and the network mark run before the event, so listeners see the new state already
    // applied.
    OnSetEnabled();
    MarkNetworkUpdate();

    if (Scene* scene = GetScene())
    {
        using namespace ComponentEnabledChanged;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_SCENE] = scene;
        eventData[P_NODE] = node_;
        eventData[P_COMPONENT] = this;
        scene->SendEvent(E_COMPONENTENABLEDCHANGED, eventData);
    }
}

bool Component::IsEnabledEffective() const { return enabled_ && node_ && node_->IsEnabled(); }

void Component::Remove()
{
    if (node_)
        node_->RemoveComponent(this);
}

Scene* Component::GetScene() const { return node_ ? node_->GetScene() : nullptr; }

Component* Component::GetComponent(StringHash type) const { return node_ ? node_->GetComponent(type) : nullptr; }

void Component::GetComponents(PODVector<Component*>& dest, StringHash type) const
{
    if (node_)
        node_->GetComponents(dest, type, false);
    else
        dest.Clear();
}

void Component::SetNode(Node* node)
{
    // Stored before the hook, so OnNodeSet overrides can already use GetNode and GetScene.
    node_ = node;
    OnNodeSet(node_);
}

void Component::OnAttributeAnimationAdded()
{
    Scene* scene = GetScene();
    // A size of 1 means the map just got its first entry; later additions are already covered by
    // this subscription.
    if (scene && GetAttributeAnimationInfos().Size() == 1)
        SubscribeToEvent(scene, E_ATTRIBUTEANIMATIONUPDATE, MORVEK_HANDLER(Component, HandleAttributeAnimationUpdate));
}

void Component::OnAttributeAnimationRemoved()
{
    Scene* scene = GetScene();
    if (scene && GetAttributeAnimationInfos().Empty())
        UnsubscribeFromEvent(scene, E_ATTRIBUTEANIMATIONUPDATE);
}

void Component::HandleAttributeAnimationUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    auto i = eventData.Find(AttributeAnimationUpdate::P_TIMESTEP);
    // A missing time step advances the animations by 0.
    UpdateAttributeAnimations(i != eventData.End() ? i->second_.GetFloat() : 0.0f);
}

}
