// Base of everything that can be attached to a scene node.
#pragma once

#include <Morvek/Scene/Animatable.h>
#include <Morvek/Scene/SceneTypes.h>

namespace Morvek
{

class DebugRenderer;
class Node;
class Scene;

// A part of a node: owned by at most one node, identified by an ID unique within its scene.
class Component : public Animatable
{
    // Components form one family whose reported base type is "Component" itself, while the class
    // chain (for IsInstanceOf) still runs through Animatable.
    MORVEK_FAMILY_ROOT_OBJECT(Component, Animatable);

public:
    friend class Node;
    friend class Scene;

    explicit Component(Context* context);
    ~Component() override;

    // Type hash and ID, then the attribute record.
    bool Save(Serializer& dest) const override;
    // "type" and "id", then the attributes and animations.
    bool SaveXML(XMLElement& dest) const override;
    // Queues a replicated component of a scene for a network update once.
    void MarkNetworkUpdate() override;

    // Called after the component's own enabled flag or its node's flag changed.
    virtual void OnSetEnabled() {}
    // Adds the component's debug shapes; draws nothing by default.
    virtual void DrawDebugGeometry(DebugRenderer* debug, bool depthTest);
    // Called when the component was attached to a node, or detached (null).
    virtual void OnNodeSet(Node* node);
    // Called when a node the component listens to changed its world transform.
    virtual void OnMarkedDirty(Node* node);
    // Called when the enabled flag of a node the component listens to changed.
    virtual void OnNodeSetEnabled(Node* node);

    void SetEnabled(bool enable);
    bool IsEnabled() const { return enabled_; }
    // The own flag, a node present and that node enabled.
    bool IsEnabledEffective() const;
    // Asks the node to remove this component.
    void Remove();

    unsigned GetID() const { return id_; }
    Node* GetNode() const { return node_; }
    Scene* GetScene() const;
    // The first component of the type on the same node.
    Component* GetComponent(StringHash type) const;
    template <class T> T* GetComponent() const { return static_cast<T*>(GetComponent(T::GetTypeStatic())); }
    // The components of the type on the same node; cleared without a node.
    void GetComponents(PODVector<Component*>& dest, StringHash type) const;

    // Used by the node and the scene when registering.
    void SetID(unsigned id) { id_ = id; }
    // Stores the node, then tells the component.
    void SetNode(Node* node);

protected:
    void OnAttributeAnimationAdded() override;
    void OnAttributeAnimationRemoved() override;

private:
    void HandleAttributeAnimationUpdate(StringHash eventType, VariantMap& eventData);

    Node* node_ = nullptr;
    unsigned id_ = 0;
    bool networkUpdate_ = false;
    bool enabled_ = true;
};

}
