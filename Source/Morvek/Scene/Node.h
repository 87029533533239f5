// The element of the scene graph: a named object with a transform, children and components.
#pragma once

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/TypeNameHint.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Animatable.h>
#include <Morvek/Scene/SceneTypes.h>

#include <memory>

namespace Morvek
{

class Component;
class Deserializer;
class ReplicationState;
class Scene;
class SceneResolver;
class Serializer;
class XMLElement;

// A node owns its children and components. Inside a scene it has an ID from the scene and its
// changes are announced by events sent from the scene.
class Node : public Animatable
{
    // Nodes and scenes form one family whose reported base type is "Node", while the class chain
    // (for IsInstanceOf) still runs through Animatable.
    MORVEK_FAMILY_ROOT_OBJECT(Node, Animatable);

public:
    friend class Scene;

    explicit Node(Context* context);
    // Removes the children and components without events, then leaves the scene.
    ~Node() override;
    // Plain nodes come from blocks of their own (derived classes of another size from the heap).
    static void* operator new(std::size_t size);
    static void operator delete(void* node, std::size_t size);
    static void RegisterObject(Context* context);

    // Deepest nesting of child records below the loaded node that the loaders accept: deeper data is
    // refused as corrupt instead of exhausting the stack.
    static constexpr unsigned MAX_LOAD_DEPTH = 4000;

    // The node's binary record with its components and subtree. The node keeps its own ID; ID
    // attributes are resolved and every attribute applied after a successful load.
    bool Load(Deserializer& source, bool setInstanceDefault = false) override;
    // The node's XML record ("id" of the element, attributes, components, child "node" elements).
    bool LoadXML(const XMLElement& source, bool setInstanceDefault = false) override;
    bool Save(Serializer& dest) const override;
    bool SaveXML(XMLElement& dest) const override;
    // A whole XML document with the root "node".
    virtual bool SaveXML(Serializer& dest, const String& indentation = "\t") const;
    // Record readers after the caller has read the stored node ID. The node's children and components
    // are replaced; the stored IDs of everything created are recorded in the resolver. With rewriteIDs
    // every node and component gets a fresh ID instead of its stored one.
    bool Load(Deserializer& source, SceneResolver& resolver, bool loadChildren = true, bool rewriteIDs = false,
        CreateMode mode = REPLICATED);
    bool LoadXML(const XMLElement& source, SceneResolver& resolver, bool loadChildren = true, bool rewriteIDs = false,
        CreateMode mode = REPLICATED);

    // Applies the attributes of every component, then of every child, recursively.
    void ApplyAttributes() override;
    bool SaveDefaultAttributes() const override { return true; }
    void MarkNetworkUpdate() override;
    // Resolves "#index" child steps and "@Type#index" component steps before the attribute name.
    void SetObjectAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode,
        float speed) override;

    // Hierarchy.
    void AddChild(Node* node, unsigned index = M_MAX_UNSIGNED);
    void RemoveChild(Node* node);
    void RemoveAllChildren();
    void RemoveChildren(bool removeReplicated, bool removeLocal, bool recursive);
    // Removes the node from its parent.
    void Remove();
    // Null when the scene has no free ID left in the range of the mode.
    Node* CreateChild(const String& name = String::EMPTY, CreateMode mode = REPLICATED, unsigned id = 0);
    Node* CreateChild(unsigned id, CreateMode mode);
    // Reparents while keeping the world transform.
    void SetParent(Node* parent);

    void SetName(const String& name);
    const String& GetName() const { return name_; }
    StringHash GetNameHash() const { return nameHash_; }
    Node* GetParent() const { return parent_; }
    Scene* GetScene() const { return scene_; }
    unsigned GetID() const { return id_; }
    // Only stores the value; used by the scene.
    void SetID(unsigned id) { id_ = id; }
    bool IsReplicated() const { return IsReplicatedID(id_); }

    Node* GetChild(unsigned index) const;
    // First match by name hash, depth first in pre-order when recursive.
    Node* GetChild(const String& name, bool recursive = false) const;
    Node* GetChild(const char* name, bool recursive = false) const;
    Node* GetChild(StringHash nameHash, bool recursive = false) const;
    const Vector<SharedPtr<Node>>& GetChildren() const { return children_; }
    void GetChildren(PODVector<Node*>& dest, bool recursive = false) const;
    void GetChildrenWithComponent(PODVector<Node*>& dest, StringHash type, bool recursive = false) const;
    unsigned GetNumChildren(bool recursive = false) const;

    // Components.
    // Null for an unknown type or a type that is no component.
    Component* CreateComponent(StringHash type, CreateMode mode = REPLICATED, unsigned id = 0);
    template <class T> T* CreateComponent(CreateMode mode = REPLICATED, unsigned id = 0)
    {
        return static_cast<T*>(CreateComponent(T::GetTypeStatic(), mode, id));
    }
    Component* GetOrCreateComponent(StringHash type, CreateMode mode = REPLICATED, unsigned id = 0);
    template <class T> T* GetOrCreateComponent(CreateMode mode = REPLICATED, unsigned id = 0)
    {
        return static_cast<T*>(GetOrCreateComponent(T::GetTypeStatic(), mode, id));
    }
    /// By the name of the type: a name that no type has is reported by that name.
    Component* CreateComponent(const String& typeName, CreateMode mode = REPLICATED, unsigned id = 0)
    {
        const TypeNameHint named(typeName);
        return CreateComponent(StringHash(typeName), mode, id);
    }
    Component* CreateComponent(const char* typeName, CreateMode mode = REPLICATED, unsigned id = 0)
    {
        return CreateComponent(String(typeName), mode, id);
    }
    Component* GetOrCreateComponent(const String& typeName, CreateMode mode = REPLICATED, unsigned id = 0)
    {
        const TypeNameHint named(typeName);
        return GetOrCreateComponent(StringHash(typeName), mode, id);
    }
    Component* GetOrCreateComponent(const char* typeName, CreateMode mode = REPLICATED, unsigned id = 0)
    {
        return GetOrCreateComponent(String(typeName), mode, id);
    }
    Component* CloneComponent(Component* source, unsigned id = 0);
    Component* CloneComponent(Component* source, CreateMode mode, unsigned id = 0);
    // Falls back to an UnknownComponent that keeps the data of a type without a factory.
    Component* CreateComponentOrUnknown(const String& typeName, StringHash type, CreateMode mode, unsigned id);
    void AddComponent(Component* component, unsigned id, CreateMode mode);
    void RemoveComponent(Component* component);
    void RemoveComponent(StringHash type);
    template <class T> void RemoveComponent() { RemoveComponent(T::GetTypeStatic()); }
    void RemoveAllComponents();
    void RemoveComponents(bool removeReplicated, bool removeLocal);
    Component* GetComponent(StringHash type) const;
    template <class T> T* GetComponent() const { return static_cast<T*>(GetComponent(T::GetTypeStatic())); }
    void GetComponents(PODVector<Component*>& dest, StringHash type, bool recursive = false) const;
    bool HasComponent(StringHash type) const { return GetComponent(type) != nullptr; }
    const Vector<SharedPtr<Component>>& GetComponents() const { return components_; }
    unsigned GetNumComponents() const { return components_.Size(); }

    // Enabled state.
    // The attribute and script property form: stores the value for a later reset, not recursive.
    void SetEnabled(bool enable) { SetEnabled(enable, false, true); }
    void SetEnabled(bool enable, bool recursive, bool storeSelf);
    void SetDeepEnabled(bool enable) { SetEnabled(enable, true, false); }
    void SetEnabledRecursive(bool enable) { SetEnabled(enable, true, true); }
    // Restores the value stored by the last non-deep change, on the whole subtree.
    void ResetDeepEnabled();
    bool IsEnabled() const { return enabled_; }
    bool IsEnabledSelf() const { return enabledPrev_; }

    // Listeners hear of transform and enabled changes of this node.
    void AddListener(Component* component);
    void RemoveListener(Component* component);
    // Whether no component other than the given one hears of this node's changes.
    bool IsOnlyListener(const Component* component) const;

    // User variables.
    void SetVar(StringHash key, const Variant& value);
    const Variant& GetVar(StringHash key) const;
    const VariantMap& GetVars() const { return vars_; }
    VariantMap& GetVars() { return vars_; }

    // A copy of this node and its subtree (temporary objects left out) as a new child of the same
    // parent, its ID attributes pointing inside the copy. Null for a scene or a node without a parent.
    Node* Clone(CreateMode mode = REPLICATED);

    // Forgets the scene and the ID; used by the scene.
    void ResetScene();
    // Replication bookkeeping. The engine makes no replication states; a network layer attaches its own.
    // Enters the node's ID into the replication states watching it.
    void MarkDirtyForReplication()
    {
        if (GetNetworkState())
            MarkReplicationStatesDirty();
    }
    // Makes the state watch the node (the first one creates the node's network state) and enters the node's
    // ID into it. A scene also enters every replicated node ID it holds. Nothing for null.
    virtual void AttachReplicationState(ReplicationState* state);

    // Network attribute forms.
    const Vector3& GetNetPositionAttr() const { return position_; }
    void SetNetPositionAttr(const Vector3& value);
    const PODVector<unsigned char>& GetNetRotationAttr() const;
    void SetNetRotationAttr(const PODVector<unsigned char>& value);
    const PODVector<unsigned char>& GetNetParentAttr() const;
    void SetNetParentAttr(const PODVector<unsigned char>& value);

    // Local transform.
    void SetPosition(const Vector3& position);
    void SetRotation(const Quaternion& rotation);
    void SetDirection(const Vector3& direction);
    void SetScale(const Vector3& scale);
    void SetScale(float scale);
    void SetTransform(const Vector3& position, const Quaternion& rotation);
    void SetTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    void SetTransform(const Vector3& position, const Quaternion& rotation, float scale);
    // Stores the transform without marking anything: its owner updates the node itself.
    void SetTransformSilent(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    /// Store one part of the local transform as given, without dirty marking or listener calls.
    void SetPositionSilent(const Vector3& position) { position_ = position; }
    void SetRotationSilent(const Quaternion& rotation) { rotation_ = rotation; }
    void SetScaleSilent(const Vector3& scale) { scale_ = scale; }
    const Vector3& GetPosition() const { return position_; }
    const Quaternion& GetRotation() const { return rotation_; }
    const Vector3& GetScale() const { return scale_; }
    Vector3 GetDirection() const { return rotation_ * Vector3::FORWARD; }
    Vector3 GetUp() const { return rotation_ * Vector3::UP; }
    Vector3 GetRight() const { return rotation_ * Vector3::RIGHT; }
    Matrix3x4 GetTransform() const { return Matrix3x4(position_, rotation_, scale_); }

    // World transform.
    void SetWorldPosition(const Vector3& position);
    void SetWorldRotation(const Quaternion& rotation);
    void SetWorldDirection(const Vector3& direction);
    void SetWorldScale(const Vector3& scale);
    void SetWorldScale(float scale);
    void SetWorldTransform(const Vector3& position, const Quaternion& rotation);
    void SetWorldTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    void SetWorldTransform(const Vector3& position, const Quaternion& rotation, float scale);
    const Matrix3x4& GetWorldTransform() const
    {
        if (dirty_)
            UpdateWorldTransform();
        return worldTransform_;
    }
    Vector3 GetWorldPosition() const { return GetWorldTransform().Translation(); }
    Quaternion GetWorldRotation() const
    {
        if (dirty_)
            UpdateWorldTransform();
        return worldRotation_;
    }
    Vector3 GetWorldScale() const { return GetWorldTransform().Scale(); }
    Vector3 GetWorldDirection() const { return GetWorldRotation() * Vector3::FORWARD; }
    Vector3 GetWorldUp() const { return GetWorldRotation() * Vector3::UP; }
    Vector3 GetWorldRight() const { return GetWorldRotation() * Vector3::RIGHT; }
    Vector3 LocalToWorld(const Vector3& position) const { return GetWorldTransform() * position; }
    Vector3 LocalToWorld(const Vector4& vector) const { return GetWorldTransform() * vector; }
    Vector3 WorldToLocal(const Vector3& position) const { return GetWorldTransform().Inverse() * position; }
    Vector3 WorldToLocal(const Vector4& vector) const { return GetWorldTransform().Inverse() * vector; }
    bool IsDirty() const { return dirty_; }
    /// The first thing GetWorldTransform reads, so that passes over many nodes can ask for it ahead of time.
    const void* GetTransformStateAddress() const { return &dirty_; }

    // Movement.
    void Translate(const Vector3& delta, TransformSpace space = TS_LOCAL);
    void Rotate(const Quaternion& delta, TransformSpace space = TS_LOCAL);
    void RotateAround(const Vector3& point, const Quaternion& delta, TransformSpace space = TS_LOCAL);
    void Pitch(float angle, TransformSpace space = TS_LOCAL);
    void Yaw(float angle, TransformSpace space = TS_LOCAL);
    void Roll(float angle, TransformSpace space = TS_LOCAL);
    // False, changing nothing, when the target is at the node or the up vector is along the direction.
    bool LookAt(const Vector3& target, const Vector3& up = Vector3::UP, TransformSpace space = TS_WORLD);
    void Scale(const Vector3& scale);
    void Scale(float scale);

    // Planar forms: positions with z = 0, scales with z = 1, rotations about the forward axis.
    void SetPosition2D(const Vector2& position) { SetPosition(Vector3(position.x, position.y, 0.0f)); }
    void SetPosition2D(float x, float y) { SetPosition(Vector3(x, y, 0.0f)); }
    Vector2 GetPosition2D() const { return Vector2(position_.x, position_.y); }
    void SetRotation2D(float angle) { SetRotation(Quaternion(angle)); }
    float GetRotation2D() const { return rotation_.RollAngle(); }
    void SetScale2D(const Vector2& scale) { SetScale(Vector3(scale.x, scale.y, 1.0f)); }
    void SetScale2D(float x, float y) { SetScale(Vector3(x, y, 1.0f)); }
    Vector2 GetScale2D() const { return Vector2(scale_.x, scale_.y); }
    void SetTransform2D(const Vector2& position, float angle);
    void SetTransform2D(const Vector2& position, float angle, const Vector2& scale);
    void SetTransform2D(const Vector2& position, float angle, float scale);
    void SetWorldPosition2D(const Vector2& position) { SetWorldPosition(Vector3(position.x, position.y, 0.0f)); }
    void SetWorldPosition2D(float x, float y) { SetWorldPosition(Vector3(x, y, 0.0f)); }
    Vector2 GetWorldPosition2D() const;
    void SetWorldRotation2D(float angle) { SetWorldRotation(Quaternion(angle)); }
    float GetWorldRotation2D() const { return GetWorldRotation().RollAngle(); }
    void SetWorldScale2D(const Vector2& scale) { SetWorldScale(Vector3(scale.x, scale.y, 1.0f)); }
    void SetWorldScale2D(float x, float y) { SetWorldScale(Vector3(x, y, 1.0f)); }
    Vector2 GetWorldScale2D() const;
    void SetWorldTransform2D(const Vector2& position, float angle);
    void SetWorldTransform2D(const Vector2& position, float angle, const Vector2& scale);
    void SetWorldTransform2D(const Vector2& position, float angle, float scale);
    void Translate2D(const Vector2& delta, TransformSpace space = TS_LOCAL)
    {
        Translate(Vector3(delta.x, delta.y, 0.0f), space);
    }
    void Rotate2D(float angle, TransformSpace space = TS_LOCAL) { Roll(angle, space); }
    void RotateAround2D(const Vector2& point, float angle, TransformSpace space = TS_LOCAL)
    {
        RotateAround(Vector3(point.x, point.y, 0.0f), Quaternion(angle), space);
    }
    void Scale2D(const Vector2& scale) { Scale(Vector3(scale.x, scale.y, 1.0f)); }
    Vector2 LocalToWorld2D(const Vector2& vector) const;
    Vector2 WorldToLocal2D(const Vector2& vector) const;

    // Marks the world transform stale here and below, telling every listener on the way.
    void MarkDirty();

protected:
    void OnAttributeAnimationAdded() override;
    void OnAttributeAnimationRemoved() override;

private:
    // The part of MarkDirtyForReplication for a node with a network state.
    void MarkReplicationStatesDirty();
    void UpdateWorldTransform() const;
    // The parent whose world transform counts: neither null nor the scene.
    Node* GetTransformParent() const;
    // Detaches the child at the index: events, unregistration, release of the reference.
    void RemoveChildAt(unsigned index);
    // While this node is destroyed: detaches every child, to be released last child first by the
    // outermost destructor.
    void RemoveChildrenWhileDestroyed();
    // The same while a scene is destroyed, releasing at once the children whose destruction nobody can see.
    void RemoveChildrenOfDestroyedScene();
    void RemoveComponentAt(unsigned index);
    // Index of a child or component, or M_MAX_UNSIGNED.
    unsigned FindChild(const Node* node) const;
    unsigned FindComponent(const Component* component) const;
    Node* CloneRecursive(Node* parent, SceneResolver& resolver, CreateMode mode);
    bool LoadRecord(Deserializer& source, SceneResolver& resolver, bool loadChildren, bool rewriteIDs, CreateMode mode,
        bool failedBefore, unsigned depth);
    // One sized component block; false when the block is corrupt or cut short.
    bool LoadComponentBlock(Deserializer& source, SceneResolver& resolver, bool rewriteIDs, CreateMode mode);
    bool LoadXMLRecord(const XMLElement& source, SceneResolver& resolver, bool loadChildren, bool rewriteIDs,
        CreateMode mode, unsigned depth);
    void GetChildrenRecursive(PODVector<Node*>& dest) const;
    void GetChildrenWithComponentRecursive(PODVector<Node*>& dest, StringHash type) const;
    void GetComponentsRecursive(PODVector<Component*>& dest, StringHash type) const;
    void HandleAttributeAnimationUpdate(StringHash eventType, VariantMap& eventData);
    // Counts, per thread, the components attached and the nodes with content attached as children: a load that
    // saw none attached has no component in its subtree to apply attributes to.
    static unsigned GetAttachCount();
    // Applies the attributes after a whole record was loaded, unless nothing in the subtree can take them.
    void ApplyLoadedAttributes(unsigned attachedBefore);
    // The network attributes' buffer, emptied.
    VectorBuffer& GetAttrBuffer() const;

    Scene* scene_ = nullptr;
    Node* parent_ = nullptr;
    unsigned id_ = 0;
    StringHash nameHash_;
    String name_;
    Vector<SharedPtr<Component>> components_;
    // A transform change reads and writes only these: they fill the one cache line that starts 128 bytes
    // into a node (pooled nodes are aligned to lines), which matters when thousands of nodes move every
    // frame.
    bool networkUpdate_ = false;
    mutable bool dirty_ = false;
    bool enabled_ = true;
    bool enabledPrev_ = true;
    Vector3 position_;
    Quaternion rotation_;
    Vector<SharedPtr<Node>> children_;
    Vector<WeakPtr<Component>> listeners_;
    // What the destructor reads besides the lines above lies in the next one, with the listeners' buffer: the
    // world transform and scale, which it leaves alone, fill the node's last line.
    VariantMap vars_;
    // The network attributes' encoding, made when one is first read: most nodes are never replicated.
    mutable std::unique_ptr<VectorBuffer> attrBuffer_;
    mutable Quaternion worldRotation_;
    mutable Matrix3x4 worldTransform_;
    Vector3 scale_ = Vector3::ONE;
};

}
