#include <Morvek/Scene/Scene.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Resources/FileReadAhead.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/NodeWalk.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/ReplicationState.h>
#include <Morvek/Scene/SceneResolver.h>
#include <Morvek/Scene/SmoothedTransform.h>
#include <Morvek/Scene/SplinePath.h>
#include <Morvek/Scene/UnknownComponent.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <typeinfo>

namespace Morvek
{

void RegisterSceneLibrary(Context* context)
{
    ValueAnimation::RegisterObject(context);
    ObjectAnimation::RegisterObject(context);
    Node::RegisterObject(context);
    Scene::RegisterObject(context);
    SmoothedTransform::RegisterObject(context);
    UnknownComponent::RegisterObject(context);
    SplinePath::RegisterObject(context);
}

Scene::Scene(Context* context) : Node(context)
{
    id_ = GetFreeNodeID(REPLICATED);
    NodeAdded(this);
    SubscribeToEvent(E_UPDATE, MORVEK_HANDLER(Scene, HandleUpdate));
    SubscribeToEvent(E_RESOURCEBACKGROUNDLOADED, MORVEK_HANDLER(Scene, HandleResourceBackgroundLoaded));
}

Scene::~Scene()
{
    // No events: the count is 0 by now.
    RemoveChildrenOfDestroyedScene();
    for (unsigned i = components_.Size(); i > 0; --i)
        RemoveComponentAt(i - 1);

    // Nodes held elsewhere outlive the scene without pointing at it.
    for (auto i = replicatedNodes_.Begin(); i != replicatedNodes_.End(); ++i)
        i->second_->ResetScene();
    for (auto i = localNodes_.Begin(); i != localNodes_.End(); ++i)
        i->second_->ResetScene();
}

void Scene::RegisterObject(Context* context)
{
    context->RegisterFactory<Scene>();

    const unsigned counterMode = AM_FILE | AM_NOEDIT;
    MORVEK_ACCESSOR_ATTRIBUTE("Name", GetName, SetName, String, String::EMPTY, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Time Scale", GetTimeScale, SetTimeScale, float, 1.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Smoothing Constant", GetSmoothingConstant, SetSmoothingConstant, float, 50.0f,
        AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Snap Threshold", GetSnapThreshold, SetSnapThreshold, float, 5.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Elapsed Time", GetElapsedTime, SetElapsedTime, float, 0.0f, AM_FILE);
    MORVEK_ATTRIBUTE("Next Replicated Node ID", int, replicatedNodeID_, static_cast<int>(FIRST_REPLICATED_ID),
        counterMode);
    MORVEK_ATTRIBUTE("Next Replicated Component ID", int, replicatedComponentID_, static_cast<int>(FIRST_REPLICATED_ID),
        counterMode);
    MORVEK_ATTRIBUTE("Next Local Node ID", int, localNodeID_, static_cast<int>(FIRST_LOCAL_ID), counterMode);
    MORVEK_ATTRIBUTE("Next Local Component ID", int, localComponentID_, static_cast<int>(FIRST_LOCAL_ID), counterMode);
    MORVEK_ATTRIBUTE("Variables", VariantMap, vars_, Variant::emptyVariantMap, AM_FILE);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Variable Names", GetVarNamesAttr, SetVarNamesAttr, String, String::EMPTY,
        counterMode);
}

bool Scene::Load(Deserializer& source, bool setInstanceDefault)
{
    if (source.ReadFileID() != "KSCN")
        return false;

    SharedPtr<Scene> self = KeepAlive(this);
    Clear(true, true);
    // The stored root ID is resolved to the scene, which keeps its own ID.
    if (File* file = FileReadAhead::Readable(source))
    {
        // The read-ahead has taken in most of the file's checksum by the end of the load.
        FileReadAhead reader(*file);
        if (!Node::Load(reader, setInstanceDefault))
            return false;
        checksum_ = reader.GetChecksum();
    }
    else
    {
        if (!Node::Load(source, setInstanceDefault))
            return false;
        checksum_ = source.GetChecksum();
    }
    fileName_ = source.GetName();
    return true;
}

bool Scene::Save(Serializer& dest) const
{
    if (!dest.WriteFileID("KSCN"))
        return false;
    if (!Node::Save(dest))
        return false;

    if (Deserializer* file = dynamic_cast<Deserializer*>(&dest))
    {
        fileName_ = file->GetName();
        checksum_ = file->GetChecksum();
    }
    return true;
}

bool Scene::LoadXML(Deserializer& source)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    if (!xml->Load(source))
        return false;

    SharedPtr<Scene> self = KeepAlive(this);
    Clear(true, true);
    // The root's name is not checked: a node document loads as a scene.
    if (!Node::LoadXML(xml->GetRoot(), false))
        return false;

    fileName_ = source.GetName();
    checksum_ = source.GetChecksum();
    return true;
}

bool Scene::LoadXML(const XMLElement& source, bool setInstanceDefault)
{
    return Node::LoadXML(source, setInstanceDefault);
}

bool Scene::SaveXML(Serializer& dest, const String& indentation) const
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("scene");
    if (!Node::SaveXML(root))
        return false;
    if (!xml->Save(dest, indentation))
        return false;

    if (Deserializer* file = dynamic_cast<Deserializer*>(&dest))
    {
        fileName_ = file->GetName();
        checksum_ = file->GetChecksum();
    }
    return true;
}

namespace
{

// Creates a child under a fresh ID, loads it with its stored ID resolved to the new one, and places it.
template <class LoadFunction>
Node* InstantiateNode(Scene* scene, unsigned storedID, const Vector3& position, const Quaternion& rotation,
    CreateMode mode, LoadFunction load)
{
    SceneResolver resolver;
    SharedPtr<Node> node(scene->CreateChild(0, mode));
    if (!node)
        return nullptr;
    resolver.AddNode(storedID, node);

    if (!load(*node, resolver))
    {
        node->Remove();
        return nullptr;
    }
    resolver.Resolve();
    node->ApplyAttributes();
    node->SetTransform(position, rotation);
    // A handler may have removed it meanwhile.
    return node->GetParent() ? node.Get() : nullptr;
}

}

Node* Scene::Instantiate(Deserializer& source, const Vector3& position, const Quaternion& rotation, CreateMode mode)
{
    SharedPtr<Scene> self = KeepAlive(this);
    // Nothing is created for a stream too short for the root's ID.
    if (source.GetSize() - source.GetPosition() < 4)
        return nullptr;
    const unsigned storedID = source.ReadUInt();
    return InstantiateNode(this, storedID, position, rotation, mode,
        [&](Node& node, SceneResolver& resolver) { return node.Load(source, resolver, true, true, mode); });
}

Node* Scene::InstantiateXML(Deserializer& source, const Vector3& position, const Quaternion& rotation, CreateMode mode)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    if (!xml->Load(source))
        return nullptr;
    return InstantiateXML(xml->GetRoot(), position, rotation, mode);
}

Node* Scene::InstantiateXML(const XMLElement& source, const Vector3& position, const Quaternion& rotation,
    CreateMode mode)
{
    if (source.IsNull())
        return nullptr;

    SharedPtr<Scene> self = KeepAlive(this);
    const unsigned storedID = static_cast<unsigned>(source.GetInt("id"));
    return InstantiateNode(this, storedID, position, rotation, mode,
        [&](Node& node, SceneResolver& resolver) { return node.LoadXML(source, resolver, true, true, mode); });
}

Node* Scene::GetNode(unsigned id) const
{
    // An ID above every one ever registered is absent: no search through a bucket chain, whose nodes a big
    // scene has long pushed out of the caches.
    if (id > (IsReplicatedID(id) ? replicatedNodeIDBound_ : localNodeIDBound_))
        return nullptr;
    const HashMap<unsigned, Node*>& nodes = IsReplicatedID(id) ? replicatedNodes_ : localNodes_;
    auto i = nodes.Find(id);
    return i != nodes.End() ? i->second_ : nullptr;
}

Component* Scene::GetComponent(unsigned id) const
{
    const HashMap<unsigned, Component*>& components = IsReplicatedID(id) ? replicatedComponents_ : localComponents_;
    auto i = components.Find(id);
    return i != components.End() ? i->second_ : nullptr;
}

unsigned Scene::GetFreeNodeID(CreateMode mode)
{
    if (mode == REPLICATED)
        return AllocateID(replicatedNodeID_, FIRST_REPLICATED_ID, LAST_REPLICATED_ID, replicatedNodes_);
    return AllocateID(localNodeID_, FIRST_LOCAL_ID, LAST_LOCAL_ID, localNodes_);
}

unsigned Scene::GetFreeComponentID(CreateMode mode)
{
    if (mode == REPLICATED)
        return AllocateID(replicatedComponentID_, FIRST_REPLICATED_ID, LAST_REPLICATED_ID, replicatedComponents_);
    return AllocateID(localComponentID_, FIRST_LOCAL_ID, LAST_LOCAL_ID, localComponents_);
}

void Scene::NodeAdded(Node* node)
{
    if (!node || node->scene_ == this)
        return;
    if (node->scene_)
        node->scene_->NodeRemoved(node);

    RegisterNode(node, REPLICATED, true);
    // Components and descendants come along, as NodeRemoved takes them away; a new node has neither.
    if (!node->components_.Empty() || !node->children_.Empty())
        RegisterSubtree(node);
}

void Scene::RegisterNode(Node* node, CreateMode mode, bool displace)
{
    node->scene_ = this;

    unsigned id = node->id_;
    if (id && !displace)
    {
        Node* other = GetNode(id);
        if (other && other != node)
            id = GetFreeNodeID(IsReplicatedID(id) ? REPLICATED : LOCAL);
    }
    else if (!id)
        id = GetFreeNodeID(mode);
    node->id_ = id;
    // A full range leaves the node without an ID.
    if (!id)
        return;

    HashMap<unsigned, Node*>& nodes = IsReplicatedID(id) ? replicatedNodes_ : localNodes_;
    unsigned& bound = IsReplicatedID(id) ? replicatedNodeIDBound_ : localNodeIDBound_;
    if (id > bound)
    {
        // Above every ID registered so far, as the nodes of a loading scene come one after another.
        bound = id;
        nodes.InsertAbsent(id, node);
    }
    else
    {
        // One search: an absent ID is added at the end of the order with no node yet.
        Node*& registered = nodes[id];
        if (registered != node)
        {
            if (registered)
                registered->ResetScene();
            registered = node;
        }
    }

    if (IsReplicatedID(id))
    {
        // The node's own mark would add the same ID again: it is taken as made.
        MarkNetworkUpdate(node);
        node->networkUpdate_ = true;
        node->MarkDirtyForReplication();
    }
}

void Scene::RegisterSubtree(Node* node)
{
    // Components without an ID, or with one taken, get one of their node's mode.
    auto registerComponents = [this](Node* owner) {
        const CreateMode mode = IsReplicatedID(owner->id_) ? REPLICATED : LOCAL;
        for (unsigned i = 0; i < owner->components_.Size(); ++i)
        {
            Component* component = owner->components_[i];
            const unsigned id = component->id_;
            Component* other = id ? GetComponent(id) : nullptr;
            if (!id || (other && other != component))
                component->id_ = GetFreeComponentID(id ? (IsReplicatedID(id) ? REPLICATED : LOCAL) : mode);
            if (component->id_)
                ComponentAdded(component);
        }
    };

    registerComponents(node);
    // A walk with a stack of its own: the subtree may be deeper than the thread's stack. A child without an ID
    // gets one of its parent's mode, the parent being registered first.
    WalkSubtree(node, [&](Node* child, unsigned /*depth*/) {
        if (child->scene_ == this)
            return WalkStep::Skip;
        if (child->scene_)
            child->scene_->NodeRemoved(child);
        RegisterNode(child, IsReplicatedID(child->parent_->id_) ? REPLICATED : LOCAL, false);
        registerComponents(child);
        return WalkStep::Descend;
    });
}

void Scene::NodeRemoved(Node* node) { UnregisterSubtree(node, false); }

bool Scene::UnregisterSubtree(Node* node, bool checkQuiet)
{
    if (!node || node->scene_ != this)
        return false;

    bool quiet = checkQuiet;
    auto unregister = [this, &quiet](Node* leaving) {
        const unsigned id = leaving->id_;
        HashMap<unsigned, Node*>& nodes = IsReplicatedID(id) ? replicatedNodes_ : localNodes_;
        auto i = nodes.Find(id);
        const bool registered = i != nodes.End() && i->second_ == leaving;
        if (registered)
            nodes.Erase(i);
        // Its watchers learn that it is gone while it still has its ID.
        if (IsReplicatedID(id))
            leaving->MarkDirtyForReplication();
        leaving->ResetScene();
        for (unsigned j = 0; j < leaving->components_.Size(); ++j)
            ComponentRemoved(leaving->components_[j]);
        // Destroying a plain node runs nothing but the engine's own bookkeeping: no component, listener,
        // attribute animation or event handler of its own, no destructor of a derived class. One not found
        // under its own ID might still be found under another.
        if (quiet)
        {
            quiet = registered && typeid(*leaving) == typeid(Node) && leaving->components_.Empty() &&
                leaving->listeners_.Empty() && !leaving->HasEventHandlers() &&
                leaving->GetAttributeAnimationInfos().Empty();
        }
    };

    unregister(node);
    // A walk with a stack of its own: the subtree may be deeper than the thread's stack.
    WalkSubtree(node, [&](Node* child, unsigned /*depth*/) {
        if (child->scene_ != this)
        {
            // Not looked at, yet destroyed with the rest.
            quiet = false;
            return WalkStep::Skip;
        }
        unregister(child);
        return WalkStep::Descend;
    });
    return quiet;
}

void Scene::ComponentAdded(Component* component)
{
    if (!component)
        return;

    const unsigned id = component->id_;
    HashMap<unsigned, Component*>& components = IsReplicatedID(id) ? replicatedComponents_ : localComponents_;
    auto i = components.Find(id);
    if (i != components.End())
    {
        // A different component under the same ID loses it but stays attached to its node.
        if (i->second_ != component)
        {
            i->second_->id_ = 0;
            i->second_ = component;
        }
    }
    else
        components.Insert(id, component);
}

void Scene::ComponentRemoved(Component* component)
{
    if (!component)
        return;

    const unsigned id = component->id_;
    HashMap<unsigned, Component*>& components = IsReplicatedID(id) ? replicatedComponents_ : localComponents_;
    auto i = components.Find(id);
    if (i != components.End() && i->second_ == component)
        components.Erase(i);
    component->id_ = 0;
}

void Scene::Clear(bool clearReplicated, bool clearLocal)
{
    SharedPtr<Scene> self = KeepAlive(this);
    StopAsyncLoading();

    RemoveChildren(clearReplicated, clearLocal, true);
    RemoveComponents(clearReplicated, clearLocal);

    if (clearReplicated && clearLocal)
    {
        UnregisterAllVars();
        SetName(String::EMPTY);
        fileName_.Clear();
        checksum_ = 0;
    }
    if (clearReplicated)
    {
        replicatedNodeID_ = FIRST_REPLICATED_ID;
        replicatedComponentID_ = FIRST_REPLICATED_ID;
    }
    if (clearLocal)
    {
        localNodeID_ = FIRST_LOCAL_ID;
        localComponentID_ = FIRST_LOCAL_ID;
    }
}

void Scene::Update(float timeStep)
{
    // Handlers may release the scene.
    SharedPtr<Scene> self = KeepAlive(this);

    // Scene content still arriving from an asynchronous load is not updated, nor in the frame the
    // load finishes; preloading resources alone leaves the scene running.
    if (asyncLoading_)
    {
        UpdateAsyncLoading();
        if (asyncProgress_.mode_ != LOAD_RESOURCES_ONLY)
            return;
    }

    timeStep *= timeScale_;

    using namespace SceneUpdate;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_SCENE] = this;
    eventData[P_TIMESTEP] = timeStep;

    SendEvent(E_SCENEUPDATE, eventData);
    SendEvent(E_ATTRIBUTEANIMATIONUPDATE, eventData);
    SendEvent(E_SCENESUBSYSTEMUPDATE, eventData);

    const float remaining = Clamp(Pow(2.0f, -smoothingConstant_ * timeStep), 0.0f, 1.0f);
    smoothingData_[UpdateSmoothing::P_CONSTANT] = 1.0f - remaining;
    smoothingData_[UpdateSmoothing::P_SQUAREDSNAPTHRESHOLD] = snapThreshold_ * snapThreshold_;
    SendEvent(E_UPDATESMOOTHING, smoothingData_);

    SendEvent(E_SCENEPOSTUPDATE, eventData);

    elapsedTime_ += timeStep;
}

void Scene::SetTimeScale(float scale)
{
    timeScale_ = Max(scale, M_EPSILON);
    Node::MarkNetworkUpdate();
}

void Scene::SetSmoothingConstant(float constant)
{
    smoothingConstant_ = Max(constant, M_EPSILON);
    Node::MarkNetworkUpdate();
}

void Scene::SetSnapThreshold(float threshold)
{
    snapThreshold_ = Max(threshold, 0.0f);
    Node::MarkNetworkUpdate();
}

void Scene::RegisterVar(const String& name) { varNames_[StringHash(name)] = name; }

void Scene::UnregisterVar(const String& name) { varNames_.Erase(StringHash(name)); }

void Scene::UnregisterAllVars() { varNames_.Clear(); }

const String& Scene::GetVarName(StringHash hash) const
{
    auto i = varNames_.Find(hash);
    return i != varNames_.End() ? i->second_ : String::EMPTY;
}

String Scene::GetVarNamesAttr() const
{
    String ret;
    for (auto i = varNames_.Begin(); i != varNames_.End(); ++i)
    {
        ret += i->second_;
        ret += ';';
    }
    if (!ret.Empty())
        ret.Resize(ret.Length() - 1);
    return ret;
}

void Scene::SetVarNamesAttr(const String& value)
{
    Vector<String> names = value.Split(';');
    varNames_.Clear();
    for (unsigned i = 0; i < names.Size(); ++i)
        varNames_[StringHash(names[i])] = names[i];
}

void Scene::AddRequiredPackageFile(PackageFile* package)
{
    if (!package || !package->GetNumFiles())
        return;
    requiredPackageFiles_.Push(SharedPtr<PackageFile>(package));
}

void Scene::ClearRequiredPackageFiles() { requiredPackageFiles_.Clear(); }

void Scene::BeginThreadedUpdate()
{
    // Without worker threads everything runs on the main thread at once.
    WorkQueue* queue = GetSubsystem<WorkQueue>();
    if (queue && queue->GetNumThreads())
        threadedUpdate_ = true;
}

void Scene::EndThreadedUpdate()
{
    if (!threadedUpdate_)
        return;

    threadedUpdate_ = false;
    MutexLock lock(sceneMutex_);
    for (unsigned i = 0; i < delayedDirtyComponents_.Size(); ++i)
    {
        Component* component = delayedDirtyComponents_[i];
        component->OnMarkedDirty(component->GetNode());
    }
    delayedDirtyComponents_.Clear();
}

void Scene::DelayedMarkedDirty(Component* component)
{
    MutexLock lock(sceneMutex_);
    delayedDirtyComponents_.Push(component);
}

void Scene::AddNetworkUpdate(HashSet<unsigned>& ids, unsigned& bound, unsigned id)
{
    // The sets are never emptied: an ID above every one added so far is absent, and goes in without a search.
    if (id > bound)
    {
        bound = id;
        ids.InsertAbsent(id);
    }
    else
        ids.Insert(id);
}

void Scene::AttachReplicationState(ReplicationState* state)
{
    Node::AttachReplicationState(state);
    if (!state)
        return;
    // A new receiver has the whole replicated content to receive.
    for (auto i = replicatedNodes_.Begin(); i != replicatedNodes_.End(); ++i)
    {
        if (i->second_)
            state->MarkNodeDirty(i->first_);
    }
}

void Scene::MarkNetworkUpdate(Node* node)
{
    if (!node)
        return;
    if (threadedUpdate_)
    {
        MutexLock lock(sceneMutex_);
        AddNetworkUpdate(networkUpdateNodes_, networkUpdateNodeBound_, node->GetID());
    }
    else
        AddNetworkUpdate(networkUpdateNodes_, networkUpdateNodeBound_, node->GetID());
}

void Scene::MarkNetworkUpdate(Component* component)
{
    if (!component)
        return;
    if (threadedUpdate_)
    {
        MutexLock lock(sceneMutex_);
        AddNetworkUpdate(networkUpdateComponents_, networkUpdateComponentBound_, component->GetID());
    }
    else
        AddNetworkUpdate(networkUpdateComponents_, networkUpdateComponentBound_, component->GetID());
}

void Scene::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!updateEnabled_)
        return;
    auto i = eventData.Find(Update::P_TIMESTEP);
    Update(i != eventData.End() ? i->second_.GetFloat() : 0.0f);
}

}
