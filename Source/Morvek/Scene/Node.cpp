#include <Morvek/Scene/Node.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/HugePagePool.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/NodeWalk.h>
#include <Morvek/Scene/ReplicationState.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/SceneResolver.h>
#include <Morvek/Scene/SmoothedTransform.h>
#include <Morvek/Scene/UnknownComponent.h>

#include <new>

namespace Morvek
{

namespace
{

// Children let go by node destructors on this thread. The outermost destructor releases them one at a time,
// so that a tree of any depth is destroyed without a native stack frame per level.
thread_local Vector<SharedPtr<Node>> releasedChildren;
thread_local bool releasingChildren = false;

thread_local unsigned attachCount = 0;

// Whether the node is a scene or of a class derived from one; a plain node, the usual case, is told apart
// without a walk over its class's bases.
bool IsScene(const Node* node)
{
    const TypeInfo* type = node->GetTypeInfo();
    return type != Node::GetTypeInfoStatic() && type->IsTypeOf(Scene::GetTypeInfoStatic());
}

void ReleaseChildren()
{
    if (releasingChildren)
        return;
    releasingChildren = true;
    while (!releasedChildren.Empty())
    {
        // Out of the list before the release: the child's own destructor adds to it.
        SharedPtr<Node> child = releasedChildren.Back();
        releasedChildren.Pop();
        child.Reset();
    }
    releasingChildren = false;
}

/// Plain nodes come from blocks advised for huge pages: a big scene loaded in a fresh process then costs a few
/// page faults instead of one per 4 KB of nodes, which is most of its load time where faults are dear.
HugePagePool& GetNodePool()
{
    // Never destroyed: nodes may outlive the static objects.
    // Slots aligned to cache lines, so that the members a transform change touches share one line.
    static HugePagePool* pool = new HugePagePool((sizeof(Node) + 63) / 64 * 64);
    return *pool;
}

}

void* Node::operator new(std::size_t size)
{
    if (!HugePagePool::USED || size != sizeof(Node))
        return ::operator new(size);
    return GetNodePool().Allocate();
}

void Node::operator delete(void* node, std::size_t size)
{
    if (!HugePagePool::USED || size != sizeof(Node))
        ::operator delete(node);
    else
        GetNodePool().Free(node);
}

Node::Node(Context* context) : Animatable(context) {}

Node::~Node()
{
    // No events: the count is 0. Every child that nobody else holds dies with its own subtree once the
    // outermost destructor releases it.
    RemoveChildrenWhileDestroyed();
    for (unsigned i = components_.Size(); i > 0; --i)
        RemoveComponentAt(i - 1);
    if (scene_)
        scene_->NodeRemoved(this);
    ReleaseChildren();
}

void Node::RegisterObject(Context* context)
{
    context->RegisterFactory<Node>();

    const unsigned networkMode = AM_NET | AM_LATESTDATA | AM_NOEDIT;
    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Name", GetName, SetName, String, String::EMPTY, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Position", GetPosition, SetPosition, Vector3, Vector3::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Rotation", GetRotation, SetRotation, Quaternion, Quaternion::IDENTITY, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Scale", GetScale, SetScale, Vector3, Vector3::ONE, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Variables", VariantMap, vars_, Variant::emptyVariantMap, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Network Position", GetNetPositionAttr, SetNetPositionAttr, Vector3, Vector3::ZERO,
        networkMode);
    MORVEK_ACCESSOR_ATTRIBUTE("Network Rotation", GetNetRotationAttr, SetNetRotationAttr, PODVector<unsigned char>,
        Variant::emptyBuffer, networkMode);
    MORVEK_ACCESSOR_ATTRIBUTE("Network Parent Node", GetNetParentAttr, SetNetParentAttr, PODVector<unsigned char>,
        Variant::emptyBuffer, networkMode);
}

void Node::ApplyAttributes()
{
    SharedPtr<Node> self = KeepAlive(this);
    auto apply = [](const SharedPtr<Node>& node, unsigned /*depth*/) {
        for (unsigned i = 0; i < node->components_.Size(); ++i)
            node->components_[i]->ApplyAttributes();
        return WalkStep::Descend;
    };
    apply(self, 0);
    WalkSubtree(self, apply);
}

void Node::MarkNetworkUpdate()
{
    if (!networkUpdate_ && scene_ && IsReplicatedID(id_))
    {
        scene_->MarkNetworkUpdate(this);
        networkUpdate_ = true;
    }
}

void Node::AttachReplicationState(ReplicationState* state)
{
    if (!state)
        return;
    AllocateNetworkState();
    PODVector<ReplicationState*>& states = GetNetworkState()->replicationStates_;
    if (!states.Contains(state))
    {
        states.Push(state);
        state->watchedNodes_.Push(WeakPtr<Node>(this));
    }
    state->MarkNodeDirty(id_);
}

void Node::MarkReplicationStatesDirty()
{
    for (ReplicationState* state : GetNetworkState()->replicationStates_)
        state->MarkNodeDirty(id_);
}

void Node::SetObjectAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode,
    float speed)
{
    Vector<String> names = name.Split('/');
    if (names.Size() == 1)
    {
        SetAttributeAnimation(name, attributeAnimation, wrapMode, speed);
        return;
    }

    // Leading "#index" parts walk down by child index.
    Node* node = this;
    unsigned part = 0;
    for (; part < names.Size() && names[part].StartsWith("#"); ++part)
    {
        const int index = ToInt(names[part].Substring(1));
        node = index >= 0 ? node->GetChild(static_cast<unsigned>(index)) : nullptr;
        if (!node)
            return;
    }

    const unsigned remaining = names.Size() - part;
    if (remaining == 1)
        node->SetAttributeAnimation(names[part], attributeAnimation, wrapMode, speed);
    else if (remaining == 2 && names[part].StartsWith("@"))
    {
        // "@Type" is the first component of the type, "@Type#index" the one at that position among them.
        String typeName = names[part].Substring(1);
        const String& attributeName = names[part + 1];
        const unsigned separator = typeName.Find('#');
        if (separator == NPOS)
        {
            if (Component* component = node->GetComponent(StringHash(typeName)))
                component->SetAttributeAnimation(attributeName, attributeAnimation, wrapMode, speed);
        }
        else
        {
            const int index = ToInt(typeName.Substring(separator + 1));
            typeName = typeName.Substring(0, separator);
            PODVector<Component*> components;
            node->GetComponents(components, StringHash(typeName), false);
            if (index >= 0 && static_cast<unsigned>(index) < components.Size())
                components[index]->SetAttributeAnimation(attributeName, attributeAnimation, wrapMode, speed);
        }
    }
}

void Node::AddChild(Node* node, unsigned index)
{
    // A scene is always a root.
    if (!node || node == this || node->parent_ == this || IsScene(node))
        return;
    // Only a node with children can be an ancestor.
    if (!node->children_.Empty())
    {
        for (Node* ancestor = parent_; ancestor; ancestor = ancestor->parent_)
        {
            if (ancestor == node)
                return;
        }
    }

    // Handlers of the events below may release either node.
    SharedPtr<Node> nodeShared(node);
    SharedPtr<Node> self = KeepAlive(this);

    if (Node* oldParent = node->parent_)
    {
        Scene* oldScene = oldParent->scene_;
        if (oldScene == scene_)
        {
            // A move within one scene keeps the node's ID and registration.
            if (oldScene)
            {
                using namespace NodeRemoved;
                VariantMap& eventData = GetEventDataMap();
                eventData[P_SCENE] = oldScene;
                eventData[P_PARENT] = oldParent;
                eventData[P_NODE] = node;
                oldScene->SendEvent(E_NODEREMOVED, eventData);
            }
            if (Node* currentParent = node->parent_)
            {
                const unsigned oldIndex = currentParent->FindChild(node);
                node->parent_ = nullptr;
                if (oldIndex != M_MAX_UNSIGNED)
                    currentParent->children_.Erase(oldIndex);
            }
        }
        else
            oldParent->RemoveChild(node);
    }

    // A handler may have placed the node already.
    if (node->parent_)
        return;

    if (index >= children_.Size())
        children_.Push(nodeShared);
    else
        children_.Insert(index, nodeShared);
    if (!node->components_.Empty() || !node->children_.Empty())
        ++attachCount;
    if (scene_ && node->scene_ != scene_)
        scene_->NodeAdded(node);

    node->parent_ = this;
    node->MarkDirty();
    node->MarkNetworkUpdate();

    if (scene_ && scene_->HasReceiversOf(E_NODEADDED))
    {
        using namespace NodeAdded;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_SCENE] = scene_;
        eventData[P_PARENT] = this;
        eventData[P_NODE] = node;
        scene_->SendEvent(E_NODEADDED, eventData);
    }
}

void Node::RemoveChild(Node* node)
{
    if (!node || node->parent_ != this)
        return;
    const unsigned index = FindChild(node);
    if (index != M_MAX_UNSIGNED)
        RemoveChildAt(index);
}

void Node::RemoveAllChildren() { RemoveChildren(true, true, true); }

void Node::RemoveChildren(bool removeReplicated, bool removeLocal, bool recursive)
{
    if (children_.Empty())
        return;

    // Children go from the last to the first, each after its own subtree when recursive. The subtrees are
    // cleared with a stack of their own: a tree may be deeper than the thread's stack.
    struct Level
    {
        SharedPtr<Node> node_;
        unsigned index_;
        bool removed_;
        // The child whose subtree is being cleared, to be removed itself afterwards.
        SharedPtr<Node> child_;
    };
    Vector<Level> levels;
    levels.Push(Level{SharedPtr<Node>(this), children_.Size(), false, SharedPtr<Node>()});
    while (!levels.Empty())
    {
        Level& level = levels.Back();
        Node* node = level.node_;
        if (level.child_)
        {
            const SharedPtr<Node> child = level.child_;
            level.child_.Reset();
            if (child->parent_ == node && (IsReplicatedID(child->id_) ? removeReplicated : removeLocal))
            {
                const unsigned i = level.index_;
                const unsigned index =
                    i < node->children_.Size() && node->children_[i] == child ? i : node->FindChild(child);
                if (index != M_MAX_UNSIGNED)
                {
                    node->RemoveChildAt(index);
                    level.removed_ = true;
                }
            }
            continue;
        }
        if (level.index_ == 0)
        {
            if (level.removed_)
                node->MarkDirtyForReplication();
            levels.Pop();
            continue;
        }
        // Handlers may have removed other children meanwhile.
        if (--level.index_ >= node->children_.Size())
        {
            level.index_ = node->children_.Size();
            continue;
        }
        level.child_ = node->children_[level.index_];
        if (recursive && !level.child_->children_.Empty())
        {
            // The push may move the levels: nothing refers to them after it.
            const SharedPtr<Node> child = level.child_;
            levels.Push(Level{child, child->children_.Size(), false, SharedPtr<Node>()});
        }
    }
}

void Node::Remove()
{
    if (parent_)
        parent_->RemoveChild(this);
}

Node* Node::CreateChild(const String& name, CreateMode mode, unsigned id)
{
    Node* child = CreateChild(id, mode);
    if (child)
        child->SetName(name);
    return child;
}

Node* Node::CreateChild(unsigned id, CreateMode mode)
{
    if (scene_ && (!id || scene_->GetNode(id)))
    {
        id = scene_->GetFreeNodeID(mode);
        // The range is full.
        if (!id)
            return nullptr;
    }

    SharedPtr<Node> newNode(new Node(context_));
    newNode->SetID(id);
    AddChild(newNode);
    // A handler of "NodeAdded" may have removed it again; only our reference is left then.
    return newNode->Refs() > 1 ? newNode.Get() : nullptr;
}

void Node::SetParent(Node* parent)
{
    if (!parent)
        return;

    SharedPtr<Node> self = KeepAlive(this);
    const Matrix3x4 oldWorldTransform = GetWorldTransform();
    parent->AddChild(this);
    // Refused (the parent is a descendant) or moved on by a handler.
    if (parent_ != parent)
        return;

    const Matrix3x4 newTransform =
        parent == scene_ ? oldWorldTransform : parent->GetWorldTransform().Inverse() * oldWorldTransform;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
    newTransform.Decompose(position, rotation, scale);
    SetTransform(position, rotation, scale);
}

void Node::SetName(const String& name)
{
    if (name == name_)
        return;

    name_ = name;
    nameHash_ = StringHash(name_);
    MarkNetworkUpdate();

    if (scene_ && scene_->HasReceiversOf(E_NODENAMECHANGED))
    {
        using namespace NodeNameChanged;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_SCENE] = scene_;
        eventData[P_NODE] = this;
        scene_->SendEvent(E_NODENAMECHANGED, eventData);
    }
}

Node* Node::GetChild(unsigned index) const { return index < children_.Size() ? children_[index].Get() : nullptr; }

Node* Node::GetChild(const String& name, bool recursive) const { return GetChild(StringHash(name), recursive); }

Node* Node::GetChild(const char* name, bool recursive) const { return GetChild(StringHash(name), recursive); }

Node* Node::GetChild(StringHash nameHash, bool recursive) const
{
    const Node* found = nullptr;
    WalkSubtree(this, [&](const Node* child, unsigned /*depth*/) {
        if (child->nameHash_ == nameHash)
        {
            found = child;
            return WalkStep::Stop;
        }
        return recursive ? WalkStep::Descend : WalkStep::Skip;
    });
    return const_cast<Node*>(found);
}

void Node::GetChildren(PODVector<Node*>& dest, bool recursive) const
{
    dest.Clear();
    if (!recursive)
    {
        for (unsigned i = 0; i < children_.Size(); ++i)
            dest.Push(children_[i]);
    }
    else
        GetChildrenRecursive(dest);
}

void Node::GetChildrenWithComponent(PODVector<Node*>& dest, StringHash type, bool recursive) const
{
    dest.Clear();
    if (!recursive)
    {
        for (unsigned i = 0; i < children_.Size(); ++i)
        {
            if (children_[i]->HasComponent(type))
                dest.Push(children_[i]);
        }
    }
    else
        GetChildrenWithComponentRecursive(dest, type);
}

unsigned Node::GetNumChildren(bool recursive) const
{
    if (!recursive)
        return children_.Size();
    unsigned count = 0;
    WalkSubtree(this, [&](const Node* /*child*/, unsigned /*depth*/) {
        ++count;
        return WalkStep::Descend;
    });
    return count;
}

Component* Node::CreateComponent(StringHash type, CreateMode mode, unsigned id)
{
    SharedPtr<Object> object = context_->CreateObject(type);
    if (!object || !object->IsInstanceOf<Component>())
        return nullptr;
    SharedPtr<Component> component(static_cast<Component*>(object.Get()));
    object.Reset();

    // Components of a local node are local.
    if (mode == REPLICATED && !IsReplicatedID(id_))
        mode = LOCAL;

    AddComponent(component, id, mode);
    // Not attached when the ID range is full, or removed again by a handler.
    return component->Refs() > 1 ? component.Get() : nullptr;
}

Component* Node::GetOrCreateComponent(StringHash type, CreateMode mode, unsigned id)
{
    if (Component* existing = GetComponent(type))
        return existing;
    return CreateComponent(type, mode, id);
}

Component* Node::CloneComponent(Component* source, unsigned id)
{
    if (!source)
        return nullptr;
    return CloneComponent(source, IsReplicatedID(source->GetID()) ? REPLICATED : LOCAL, id);
}

Component* Node::CloneComponent(Component* source, CreateMode mode, unsigned id)
{
    if (!source)
        return nullptr;

    Component* clone = CreateComponentOrUnknown(source->GetTypeName(), source->GetType(), mode, id);
    if (!clone)
        return nullptr;

    SharedPtr<Component> cloneShared = KeepAlive(clone);
    source->CopyFileAttributes(clone);
    clone->ApplyAttributes();
    return clone;
}

Component* Node::CreateComponentOrUnknown(const String& typeName, StringHash type, CreateMode mode, unsigned id)
{
    if (mode == REPLICATED && !IsReplicatedID(id_))
        mode = LOCAL;
    // A record naming the stand-in class itself is kept like any other unknown type.
    if (type != UnknownComponent::GetTypeStatic() && !context_->GetTypeName(type).Empty())
        return CreateComponent(type, mode, id);

    SharedPtr<UnknownComponent> component(new UnknownComponent(context_));
    // Binary records carry only the hash; a name saved from such a stand-in is a derived one too.
    if (typeName.Empty() || typeName.StartsWith("Unknown", false))
        component->SetType(type);
    else
        component->SetTypeName(typeName);
    AddComponent(component, id, mode);
    // Not attached when the ID range is full, or removed again by a handler.
    return component->Refs() > 1 ? component.Get() : nullptr;
}

void Node::AddComponent(Component* component, unsigned id, CreateMode mode)
{
    // A component belongs to one node at a time.
    if (!component || component->node_)
        return;

    SharedPtr<Component> componentShared(component);
    SharedPtr<Node> self = KeepAlive(this);

    if (scene_)
    {
        if (!id || scene_->GetComponent(id))
            id = scene_->GetFreeComponentID(mode);
        // The range is full.
        if (!id)
            return;
    }

    components_.Push(componentShared);
    ++attachCount;
    component->SetID(id);
    if (scene_)
        scene_->ComponentAdded(component);

    component->SetNode(this);
    component->OnMarkedDirty(this);
    component->MarkNetworkUpdate();
    MarkNetworkUpdate();
    MarkDirtyForReplication();

    if (scene_)
    {
        using namespace ComponentAdded;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_SCENE] = scene_;
        eventData[P_NODE] = this;
        eventData[P_COMPONENT] = component;
        scene_->SendEvent(E_COMPONENTADDED, eventData);
    }
}

void Node::RemoveComponent(Component* component)
{
    if (!component || component->node_ != this)
        return;
    const unsigned index = FindComponent(component);
    if (index == M_MAX_UNSIGNED)
        return;
    SharedPtr<Node> self = KeepAlive(this);
    RemoveComponentAt(index);
    MarkDirtyForReplication();
}

void Node::RemoveComponent(StringHash type)
{
    for (unsigned i = 0; i < components_.Size(); ++i)
    {
        if (components_[i]->GetType() == type)
        {
            SharedPtr<Node> self = KeepAlive(this);
            RemoveComponentAt(i);
            MarkDirtyForReplication();
            return;
        }
    }
}

void Node::RemoveAllComponents() { RemoveComponents(true, true); }

void Node::RemoveComponents(bool removeReplicated, bool removeLocal)
{
    if (components_.Empty())
        return;
    SharedPtr<Node> self = KeepAlive(this);
    bool removed = false;

    for (unsigned i = components_.Size(); i > 0;)
    {
        --i;
        if (i >= components_.Size())
        {
            i = components_.Size();
            continue;
        }
        if (IsReplicatedID(components_[i]->GetID()) ? removeReplicated : removeLocal)
        {
            RemoveComponentAt(i);
            removed = true;
        }
    }

    if (removed)
        MarkDirtyForReplication();
}

Component* Node::GetComponent(StringHash type) const
{
    for (unsigned i = 0; i < components_.Size(); ++i)
    {
        if (components_[i]->GetType() == type)
            return components_[i];
    }
    return nullptr;
}

void Node::GetComponents(PODVector<Component*>& dest, StringHash type, bool recursive) const
{
    dest.Clear();
    if (!recursive)
    {
        for (unsigned i = 0; i < components_.Size(); ++i)
        {
            if (components_[i]->GetType() == type)
                dest.Push(components_[i]);
        }
    }
    else
        GetComponentsRecursive(dest, type);
}

void Node::SetEnabled(bool enable, bool recursive, bool storeSelf)
{
    // A scene cannot be disabled.
    if (IsScene(this))
        return;

    SharedPtr<Node> self = KeepAlive(this);

    if (storeSelf)
        enabledPrev_ = enable;

    if (enable != enabled_)
    {
        enabled_ = enable;
        MarkNetworkUpdate();

        for (unsigned i = 0; i < listeners_.Size();)
        {
            if (Component* listener = listeners_[i])
            {
                listener->OnNodeSetEnabled(this);
                ++i;
            }
            else
                listeners_.Erase(i);
        }

        if (scene_)
        {
            using namespace NodeEnabledChanged;
            VariantMap& eventData = GetEventDataMap();
            eventData[P_SCENE] = scene_;
            eventData[P_NODE] = this;
            scene_->SendEvent(E_NODEENABLEDCHANGED, eventData);
        }

        for (unsigned i = 0; i < components_.Size(); ++i)
        {
            SharedPtr<Component> component = components_[i];
            component->OnSetEnabled();
            if (scene_)
            {
                using namespace ComponentEnabledChanged;
                VariantMap& eventData = GetEventDataMap();
                eventData[P_SCENE] = scene_;
                eventData[P_NODE] = this;
                eventData[P_COMPONENT] = component.Get();
                scene_->SendEvent(E_COMPONENTENABLEDCHANGED, eventData);
            }
        }
    }

    if (recursive)
    {
        WalkSubtree(self, [=](const SharedPtr<Node>& child, unsigned /*depth*/) {
            child->SetEnabled(enable, false, storeSelf);
            return WalkStep::Descend;
        });
    }
}

void Node::ResetDeepEnabled()
{
    SharedPtr<Node> self = KeepAlive(this);
    SetEnabled(enabledPrev_, false, false);
    WalkSubtree(self, [](const SharedPtr<Node>& child, unsigned /*depth*/) {
        child->SetEnabled(child->enabledPrev_, false, false);
        return WalkStep::Descend;
    });
}

void Node::AddListener(Component* component)
{
    if (!component)
        return;
    for (unsigned i = 0; i < listeners_.Size(); ++i)
    {
        if (listeners_[i] == component)
            return;
    }
    listeners_.Push(WeakPtr<Component>(component));
    // A listener added to a stale node hears of it at once.
    if (dirty_)
        component->OnMarkedDirty(this);
}

void Node::RemoveListener(Component* component)
{
    for (unsigned i = 0; i < listeners_.Size(); ++i)
    {
        if (listeners_[i] == component)
        {
            listeners_.Erase(i);
            return;
        }
    }
}

bool Node::IsOnlyListener(const Component* component) const
{
    for (const WeakPtr<Component>& listener : listeners_)
    {
        const Component* other = listener.Get();
        if (other && other != component)
            return false;
    }
    return true;
}

void Node::SetVar(StringHash key, const Variant& value)
{
    vars_[key] = value;
    MarkNetworkUpdate();
}

const Variant& Node::GetVar(StringHash key) const
{
    auto i = vars_.Find(key);
    return i != vars_.End() ? i->second_ : Variant::EMPTY;
}

Node* Node::Clone(CreateMode mode)
{
    // A scene has no parent, so it is never cloned.
    if (!parent_)
        return nullptr;

    SharedPtr<Node> self = KeepAlive(this);
    SceneResolver resolver;
    Node* clone = CloneRecursive(parent_, resolver, mode);
    if (!clone)
        return nullptr;
    SharedPtr<Node> cloneShared = KeepAlive(clone);
    resolver.Resolve();
    clone->ApplyAttributes();
    return clone;
}

Node* Node::CloneRecursive(Node* parent, SceneResolver& resolver, CreateMode mode)
{
    // One node with its attributes and components, without children, as a new child of the parent.
    auto cloneNode = [&resolver, mode](Node* source, Node* cloneParent) -> Node* {
        const CreateMode cloneMode = mode == LOCAL || !IsReplicatedID(source->id_) ? LOCAL : REPLICATED;
        Node* clone = cloneParent->CreateChild(0, cloneMode);
        if (!clone)
            return nullptr;
        SharedPtr<Node> cloneShared = KeepAlive(clone);
        resolver.AddNode(source->id_, clone);

        source->CopyFileAttributes(clone);

        for (unsigned i = 0; i < source->components_.Size(); ++i)
        {
            SharedPtr<Component> component = source->components_[i];
            if (component->IsTemporary())
                continue;
            const CreateMode componentMode = mode == LOCAL || !IsReplicatedID(component->GetID()) ? LOCAL : REPLICATED;
            Component* cloneComponent = clone->CloneComponent(component, componentMode, 0);
            resolver.AddComponent(component->GetID(), cloneComponent);
        }
        return clone;
    };

    SharedPtr<Node> self = KeepAlive(this);
    const SharedPtr<Node> clone(cloneNode(this, parent));
    if (!clone)
        return nullptr;
    // The subtree is walked with a stack of its own; the clone of the latest node at each depth is kept for
    // the children to go into.
    Vector<SharedPtr<Node>> clones;
    clones.Push(clone);
    WalkSubtree(self, [&](const SharedPtr<Node>& child, unsigned depth) {
        if (child->IsTemporary())
            return WalkStep::Skip;
        clones.Resize(depth);
        Node* copy = cloneNode(child, clones[depth - 1]);
        if (!copy)
            return WalkStep::Skip;
        clones.Push(SharedPtr<Node>(copy));
        return WalkStep::Descend;
    });
    return clone;
}

unsigned Node::GetAttachCount() { return attachCount; }

void Node::ResetScene()
{
    id_ = 0;
    scene_ = nullptr;
}

void Node::SetNetPositionAttr(const Vector3& value)
{
    if (SmoothedTransform* transform = GetComponent<SmoothedTransform>())
        transform->SetTargetPosition(value);
    else
        SetPosition(value);
}

VectorBuffer& Node::GetAttrBuffer() const
{
    if (!attrBuffer_)
        attrBuffer_ = std::make_unique<VectorBuffer>();
    attrBuffer_->Clear();
    return *attrBuffer_;
}

const PODVector<unsigned char>& Node::GetNetRotationAttr() const
{
    VectorBuffer& buffer = GetAttrBuffer();
    buffer.WritePackedQuaternion(rotation_);
    return buffer.GetBuffer();
}

void Node::SetNetRotationAttr(const PODVector<unsigned char>& value)
{
    MemoryBuffer buffer(value);
    const Quaternion rotation = buffer.ReadPackedQuaternion();
    if (SmoothedTransform* transform = GetComponent<SmoothedTransform>())
        transform->SetTargetRotation(rotation);
    else
        SetRotation(rotation);
}

const PODVector<unsigned char>& Node::GetNetParentAttr() const
{
    VectorBuffer& buffer = GetAttrBuffer();
    if (scene_ && parent_ && parent_ != scene_)
    {
        if (IsReplicatedID(parent_->id_))
            buffer.WriteNetID(parent_->id_);
        else
        {
            // A local parent is found by name below its nearest replicated ancestor.
            Node* base = parent_->parent_;
            while (base && !IsReplicatedID(base->id_))
                base = base->parent_;
            if (base)
            {
                buffer.WriteNetID(base->id_);
                buffer.WriteStringHash(parent_->nameHash_);
            }
        }
    }
    return buffer.GetBuffer();
}

void Node::SetNetParentAttr(const PODVector<unsigned char>& value)
{
    if (!scene_)
        return;

    if (value.Empty())
    {
        scene_->AddChild(this);
        return;
    }

    MemoryBuffer buffer(value);
    Node* newParent = scene_->GetNode(buffer.ReadNetID());
    if (!newParent)
        return;
    if (!buffer.IsEof())
    {
        newParent = newParent->GetChild(buffer.ReadStringHash(), true);
        if (!newParent)
            return;
    }
    newParent->AddChild(this);
}

void Node::OnAttributeAnimationAdded()
{
    if (scene_ && GetAttributeAnimationInfos().Size() == 1)
        SubscribeToEvent(scene_, E_ATTRIBUTEANIMATIONUPDATE, MORVEK_HANDLER(Node, HandleAttributeAnimationUpdate));
}

void Node::OnAttributeAnimationRemoved()
{
    if (scene_ && GetAttributeAnimationInfos().Empty())
        UnsubscribeFromEvent(scene_, E_ATTRIBUTEANIMATIONUPDATE);
}

void Node::RemoveChildAt(unsigned index)
{
    SharedPtr<Node> child = children_[index];
    SharedPtr<Node> self = KeepAlive(this);
    const bool destroying = Refs() == 0;

    if (!destroying && scene_)
    {
        using namespace NodeRemoved;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_SCENE] = scene_;
        eventData[P_PARENT] = this;
        eventData[P_NODE] = child.Get();
        scene_->SendEvent(E_NODEREMOVED, eventData);

        // Handlers may have removed or moved it already.
        if (child->parent_ != this)
            return;
        if (index >= children_.Size() || children_[index] != child)
        {
            index = FindChild(child);
            if (index == M_MAX_UNSIGNED)
                return;
        }
    }

    child->parent_ = nullptr;
    // While this node is destroyed, a child that nobody else holds (beyond the list and the local
    // reference) goes with it unseen.
    if (!destroying || child->Refs() > 2)
    {
        child->MarkDirty();
        child->MarkNetworkUpdate();
    }
    if (scene_)
        scene_->NodeRemoved(child);
    // A node being destroyed leaves the release of its children to the outermost destructor.
    if (destroying)
        releasedChildren.Push(child);
    children_.Erase(index);
}

void Node::RemoveChildrenWhileDestroyed()
{
    const unsigned first = releasedChildren.Size();
    for (unsigned i = children_.Size(); i > 0; --i)
    {
        // A child only the list holds, outside any scene, just moves over: nothing else is told of it.
        SharedPtr<Node>& child = children_[i - 1];
        if (!scene_ && child->Refs() == 1)
        {
            child->parent_ = nullptr;
            releasedChildren.Push(std::move(child));
            children_.Pop();
        }
        else
            RemoveChildAt(i - 1);
    }
    // The release pops from the back: the last child, detached first, must go first.
    std::reverse(releasedChildren.Begin() + first, releasedChildren.End());
}

void Node::RemoveChildrenOfDestroyedScene()
{
    // Each child, last first, is unregistered with its subtree as RemoveChildAt does. When that subtree's
    // destruction runs nothing but our own bookkeeping, the child is released right away, while its nodes are
    // still in the caches, instead of after every other child was unregistered too: no code could see the
    // difference. That needs the outermost destruction, with nothing of another node waiting for release, and a
    // scene without components (whose removal comes before any release).
    Scene* scene = static_cast<Scene*>(this);
    const unsigned first = releasedChildren.Size();
    unsigned i = children_.Size();
    if (scene_ == this && components_.Empty() && !releasingChildren && releasedChildren.Empty())
    {
        for (; i > 0; --i)
        {
            SharedPtr<Node> child = children_[i - 1];
            // One held elsewhere is marked dirty on its way out, which its listeners hear.
            if (child->Refs() > 2)
                break;
            child->parent_ = nullptr;
            const bool quiet = scene->UnregisterSubtree(child, true);
            releasedChildren.Push(child);
            children_.Erase(i - 1);
            child.Reset();
            if (!quiet)
            {
                // Released first once every other child is unregistered.
                --i;
                break;
            }
            ReleaseChildren();
        }
    }
    for (; i > 0; --i)
        RemoveChildAt(i - 1);
    // The release pops from the back: the last child, detached first, must go first.
    std::reverse(releasedChildren.Begin() + first, releasedChildren.End());
}

void Node::RemoveComponentAt(unsigned index)
{
    SharedPtr<Component> component = components_[index];
    SharedPtr<Node> self = KeepAlive(this);

    if (Refs() > 0 && scene_)
    {
        using namespace ComponentRemoved;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_SCENE] = scene_;
        eventData[P_NODE] = this;
        eventData[P_COMPONENT] = component.Get();
        scene_->SendEvent(E_COMPONENTREMOVED, eventData);

        if (component->node_ != this)
            return;
    }

    RemoveListener(component);
    if (scene_)
        scene_->ComponentRemoved(component);
    component->SetNode(nullptr);

    // The component's own reaction may have changed the list.
    if (index >= components_.Size() || components_[index] != component)
        index = FindComponent(component);
    if (index != M_MAX_UNSIGNED)
        components_.Erase(index);
}

unsigned Node::FindChild(const Node* node) const
{
    for (unsigned i = 0; i < children_.Size(); ++i)
    {
        if (children_[i] == node)
            return i;
    }
    return M_MAX_UNSIGNED;
}

unsigned Node::FindComponent(const Component* component) const
{
    for (unsigned i = 0; i < components_.Size(); ++i)
    {
        if (components_[i] == component)
            return i;
    }
    return M_MAX_UNSIGNED;
}

void Node::GetChildrenRecursive(PODVector<Node*>& dest) const
{
    WalkSubtree(this, [&dest](const Node* child, unsigned /*depth*/) {
        dest.Push(const_cast<Node*>(child));
        return WalkStep::Descend;
    });
}

void Node::GetChildrenWithComponentRecursive(PODVector<Node*>& dest, StringHash type) const
{
    WalkSubtree(this, [&dest, type](const Node* child, unsigned /*depth*/) {
        if (child->HasComponent(type))
            dest.Push(const_cast<Node*>(child));
        return WalkStep::Descend;
    });
}

void Node::GetComponentsRecursive(PODVector<Component*>& dest, StringHash type) const
{
    auto collect = [&dest, type](const Node* node, unsigned /*depth*/) {
        for (unsigned i = 0; i < node->components_.Size(); ++i)
        {
            if (node->components_[i]->GetType() == type)
                dest.Push(node->components_[i]);
        }
        return WalkStep::Descend;
    };
    collect(this, 0);
    WalkSubtree(this, collect);
}

void Node::HandleAttributeAnimationUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    auto i = eventData.Find(AttributeAnimationUpdate::P_TIMESTEP);
    UpdateAttributeAnimations(i != eventData.End() ? i->second_.GetFloat() : 0.0f);
}

}
