// The root node of a game world: ID registry, per-frame update and shared settings.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Pair.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/SceneResolver.h>

#include <atomic>

namespace Morvek
{

class Deserializer;
class PackageFile;
class Serializer;

// What an asynchronous load does.
enum LoadMode
{
    // Only queue the resources the file refers to for background loading.
    LOAD_RESOURCES_ONLY = 0,
    // Only read the scene, without waiting for resources.
    LOAD_SCENE,
    // Queue the resources, wait for them, then read the scene.
    LOAD_SCENE_AND_RESOURCES
};

// State of an asynchronous load, kept across frames.
struct AsyncProgress
{
    SharedPtr<File> file_;
    // The parsed document of an XML load, null for a binary one.
    SharedPtr<XMLFile> xmlFile_;
    // The next root child to read in an XML load.
    XMLElement xmlElement_;
    LoadMode mode_ = LOAD_SCENE_AND_RESOURCES;
    // Resources queued and not yet arrived, by type and sanitised name hash.
    HashSet<Pair<StringHash, StringHash>> resources_;
    unsigned loadedResources_ = 0;
    unsigned totalResources_ = 0;
    // Nodes count the direct children of the scene root.
    unsigned loadedNodes_ = 0;
    unsigned totalNodes_ = 0;
    SceneResolver resolver_;
};

// Registers the object types of the scene graph with the context.
void RegisterSceneLibrary(Context* context);

// Root of a node tree. Finds nodes and components by ID, hands out new IDs and drives the scene
// update events from the engine's "Update".
class Scene : public Node
{
    MORVEK_OBJECT(Scene, Node);
    friend class Node;

public:
    using Node::GetComponent;
    using Node::Load;
    using Node::LoadXML;
    using Node::MarkNetworkUpdate;
    using Node::SaveXML;

    // Takes the first free replicated ID and registers itself.
    explicit Scene(Context* context);
    // Removes the content without events, then detaches every node still registered.
    ~Scene() override;
    static void RegisterObject(Context* context);

    // Binary scene file: the file ID "KSCN", then the scene's node record. A stream without the file
    // ID fails with the scene unchanged; a stream that fails later leaves what was read so far.
    bool Load(Deserializer& source, bool setInstanceDefault = false) override;
    // Also takes the stream's name and checksum as the scene's file when the stream is readable.
    bool Save(Serializer& dest) const override;
    // Replaces the scene by an XML document; an unreadable document fails with the scene unchanged.
    bool LoadXML(Deserializer& source);
    // Loads from an element (of any name) without clearing the scene first.
    bool LoadXML(const XMLElement& source, bool setInstanceDefault = false) override;
    // A whole XML document with the root "scene".
    bool SaveXML(Serializer& dest, const String& indentation = "\t") const override;

    // A new child from a binary node record or an XML node element, every object in it with a fresh
    // ID and its ID attributes pointing inside the copy, placed at the position and rotation. Null,
    // leaving nothing behind, when the data cannot be read.
    Node* Instantiate(Deserializer& source, const Vector3& position, const Quaternion& rotation,
        CreateMode mode = REPLICATED);
    Node* InstantiateXML(Deserializer& source, const Vector3& position, const Quaternion& rotation,
        CreateMode mode = REPLICATED);
    Node* InstantiateXML(const XMLElement& source, const Vector3& position, const Quaternion& rotation,
        CreateMode mode = REPLICATED);

    // Null when no node or component has the ID.
    Node* GetNode(unsigned id) const;
    Component* GetComponent(unsigned id) const;
    // The next free ID of the mode's range; 0 when the whole range is in use.
    unsigned GetFreeNodeID(CreateMode mode);
    unsigned GetFreeComponentID(CreateMode mode);
    // The next free ID of [first, last] from the counter, which is clamped into the range first and
    // left one past the result (wrapping). Gives up with 0 after one full turn over the range.
    template <class T>
    static unsigned AllocateID(unsigned& next, unsigned first, unsigned last, const HashMap<unsigned, T*>& used)
    {
        next = Clamp(next, first, last);
        const unsigned long long rangeSize = static_cast<unsigned long long>(last) - first + 1;
        for (unsigned long long tries = 0; tries < rangeSize; ++tries)
        {
            const unsigned candidate = next;
            next = candidate >= last ? first : candidate + 1;
            if (!used.Contains(candidate))
                return candidate;
        }
        return 0;
    }

    // Registration, called by nodes. A node that arrives registers its whole subtree.
    void NodeAdded(Node* node);
    // Unregisters the node and its whole subtree.
    void NodeRemoved(Node* node);
    void ComponentAdded(Component* component);
    void ComponentRemoved(Component* component);

    // Removes the replicated and/or local content and resets the matching ID counters.
    void Clear(bool clearReplicated = true, bool clearLocal = true);
    // One update: the scene update events with the step multiplied by the time scale.
    void Update(float timeStep);

    // Whether the engine's "Update" drives Update.
    void SetUpdateEnabled(bool enable) { updateEnabled_ = enable; }
    bool IsUpdateEnabled() const { return updateEnabled_; }
    void SetTimeScale(float scale);
    float GetTimeScale() const { return timeScale_; }
    void SetSmoothingConstant(float constant);
    float GetSmoothingConstant() const { return smoothingConstant_; }
    void SetSnapThreshold(float threshold);
    float GetSnapThreshold() const { return snapThreshold_; }
    void SetElapsedTime(float time) { elapsedTime_ = time; }
    float GetElapsedTime() const { return elapsedTime_; }

    // Names of user-variable hashes.
    void RegisterVar(const String& name);
    void UnregisterVar(const String& name);
    void UnregisterAllVars();
    const String& GetVarName(StringHash hash) const;
    // Every registered name, joined by ";".
    String GetVarNamesAttr() const;
    void SetVarNamesAttr(const String& value);

    // Ignores null and empty packages.
    void AddRequiredPackageFile(PackageFile* package);
    void ClearRequiredPackageFiles();
    const Vector<SharedPtr<PackageFile>>& GetRequiredPackageFiles() const { return requiredPackageFiles_; }
    const String& GetFileName() const { return fileName_; }
    unsigned GetChecksum() const { return checksum_; }
    bool IsAsyncLoading() const { return asyncLoading_; }

    // Loads a binary scene file over several frames: resources first (on the background loader),
    // then the root's children within a time budget per frame. "AsyncLoadProgress" reports each frame
    // and "AsyncLoadFinished" the end. False when nothing was started.
    bool LoadAsync(File* file, LoadMode mode = LOAD_SCENE_AND_RESOURCES);
    bool LoadAsyncXML(File* file, LoadMode mode = LOAD_SCENE_AND_RESOURCES);
    // Ends an asynchronous load at once, keeping what was read, without an event.
    void StopAsyncLoading();
    // 0..1; 1 when nothing is loading.
    float GetAsyncProgress() const;
    LoadMode GetAsyncLoadMode() const { return asyncProgress_.mode_; }
    // Milliseconds of node reading per frame; at least 1.
    void SetAsyncLoadingMs(int ms) { asyncLoadingMs_ = Max(ms, 1); }
    int GetAsyncLoadingMs() const { return asyncLoadingMs_; }

    // Used by the octree around the drawable updates on worker threads: while on, components pass
    // reactions that must run on the main thread to DelayedMarkedDirty.
    void BeginThreadedUpdate();
    void EndThreadedUpdate();
    // Thread-safe while the threaded update is on.
    void DelayedMarkedDirty(Component* component);
    bool IsThreadedUpdate() const { return threadedUpdate_; }

    // Also enters the ID of every replicated node of the scene into the state.
    void AttachReplicationState(ReplicationState* state) override;

    // Queues the object's ID for a network update; thread-safe while the threaded update is on.
    void MarkNetworkUpdate(Node* node);
    void MarkNetworkUpdate(Component* component);
    const HashSet<unsigned>& GetNetworkUpdateNodes() const { return networkUpdateNodes_; }
    const HashSet<unsigned>& GetNetworkUpdateComponents() const { return networkUpdateComponents_; }

private:
    // Registers one node under its ID, allocating one of the mode's range when it has none. With
    // displace, a node holding the same ID loses it; otherwise this node takes a fresh ID.
    void RegisterNode(Node* node, CreateMode mode, bool displace);
    // Registers the components and descendants of a node that just arrived.
    void RegisterSubtree(Node* node);
    // NodeRemoved; with checkQuiet, also whether destroying the subtree would run nothing but the engine's own
    // bookkeeping (false without it).
    bool UnregisterSubtree(Node* node, bool checkQuiet);
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    void HandleResourceBackgroundLoaded(StringHash eventType, VariantMap& eventData);
    // One frame of an asynchronous load.
    void UpdateAsyncLoading();
    void FinishAsyncLoading();
    // Queue the resources named by the component attributes of a binary node record and its
    // subtree; false when the record is corrupt, which ends the walk.
    bool PreloadResources(Deserializer& source, bool isSceneRoot, unsigned depth);
    void PreloadResourcesXML(const XMLElement& element, unsigned depth);
    void PreloadResource(const Variant& value);
    // Adds an ID to a network-update set whose IDs are all at most bound, keeping the bound.
    static void AddNetworkUpdate(HashSet<unsigned>& ids, unsigned& bound, unsigned id);

    HashMap<unsigned, Node*> replicatedNodes_;
    HashMap<unsigned, Node*> localNodes_;
    HashMap<unsigned, Component*> replicatedComponents_;
    HashMap<unsigned, Component*> localComponents_;
    // Set by saving, which leaves the content alone.
    mutable String fileName_;
    Vector<SharedPtr<PackageFile>> requiredPackageFiles_;
    HashMap<StringHash, String> varNames_;
    HashSet<unsigned> networkUpdateNodes_;
    HashSet<unsigned> networkUpdateComponents_;
    PODVector<Component*> delayedDirtyComponents_;
    Mutex sceneMutex_;
    AsyncProgress asyncProgress_;
    VariantMap smoothingData_;
    unsigned replicatedNodeID_ = FIRST_REPLICATED_ID;
    unsigned replicatedComponentID_ = FIRST_REPLICATED_ID;
    unsigned localNodeID_ = FIRST_LOCAL_ID;
    unsigned localComponentID_ = FIRST_LOCAL_ID;
    // The highest ID ever put into the node maps and the network-update sets; none of them holds a greater one.
    unsigned replicatedNodeIDBound_ = 0;
    unsigned localNodeIDBound_ = 0;
    unsigned networkUpdateNodeBound_ = 0;
    unsigned networkUpdateComponentBound_ = 0;
    mutable unsigned checksum_ = 0;
    int asyncLoadingMs_ = 5;
    float timeScale_ = 1.0f;
    float elapsedTime_ = 0.0f;
    float smoothingConstant_ = 50.0f;
    float snapThreshold_ = 5.0f;
    bool updateEnabled_ = true;
    bool asyncLoading_ = false;
    std::atomic<bool> threadedUpdate_{false};
};

}
