// Scene: loading over several frames, with the resources it names preloaded in the background first.
#include <Morvek/Scene/Scene.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Component.h>

namespace Morvek
{

// Starts a binary load that UpdateAsyncLoading continues frame by frame. It checks the file ID,
// clears the scene unless only resources are wanted, and queues the resources. It then reads the
// root record and the count of root children, leaving the children themselves for later steps. In
// LOAD_RESOURCES_ONLY mode the scene content is left as it is.
bool Scene::LoadAsync(File* file, LoadMode mode)
{
    if (!file)
        return false;
    // hold keeps the file alive even when it is the same file that StopAsyncLoading is about to
    // release from asyncProgress_.file_.
    SharedPtr<File> hold(file);
    SharedPtr<Scene> self = KeepAlive(this);
    // Any load already running ends here, without an AsyncLoadFinished event.
    StopAsyncLoading();

    // The start is remembered so that a record without the file ID can be read again from its
    // first byte.
    const unsigned start = file->GetPosition();
    bool isSceneFile = file->ReadFileID() == "KSCN";
    if (!isSceneFile)
    {
        // Only resources can be taken from a bare node record (a prefab).
        if (mode != LOAD_RESOURCES_ONLY)
            return false;
        file->Seek(start);
    }

    // Clearing comes after the ID check, so a rejected file leaves the scene unchanged.
    if (mode != LOAD_RESOURCES_ONLY)
        Clear(true, true);

    asyncLoading_ = true;
    asyncProgress_.file_ = file;
    asyncProgress_.mode_ = mode;
    // Counters and the resource set are reset here; StopAsyncLoading has already reset the
    // resolver.
    asyncProgress_.loadedResources_ = asyncProgress_.totalResources_ = 0;
    asyncProgress_.loadedNodes_ = asyncProgress_.totalNodes_ = 0;
    asyncProgress_.resources_.Clear();

    if (mode == LOAD_RESOURCES_ONLY)
    {
        // The result is ignored: a corrupt record only stops the queuing. With no nodes to read,
        // the load finishes once the queued resources have arrived.
        PreloadResources(*file, isSceneFile, 0);
        return true;
    }
    if (mode == LOAD_SCENE_AND_RESOURCES)
    {
        // The resource walk consumes the whole record, so the stream is rewound to the root record
        // for the real read.
        const unsigned position = file->GetPosition();
        PreloadResources(*file, true, 0);
        file->Seek(position);
    }

    // The root record without its children, which are read frame by frame.
    if (file->GetSize() - file->GetPosition() < 4)
    {
        StopAsyncLoading();
        return false;
    }
    // Registering the stored root ID as this scene lets ID attributes in the file that point at
    // the root resolve to the scene.
    const unsigned rootID = file->ReadUInt();
    asyncProgress_.resolver_.AddNode(rootID, this);
    // asyncLoading_ is checked again because the load may have been stopped while the root was
    // being read.
    if (!Node::Load(*file, asyncProgress_.resolver_, false, false, REPLICATED) || !asyncLoading_)
    {
        StopAsyncLoading();
        return false;
    }
    // With no count left in the stream, totalNodes_ is 0 and the first step finishes at once.
    asyncProgress_.totalNodes_ = file->IsEof() ? 0 : file->ReadVLE();
    return true;
}

// The whole document is parsed up front, so an unparsable file fails before Clear and leaves the
// scene unchanged. Root children are then counted by walking the "node" elements.
bool Scene::LoadAsyncXML(File* file, LoadMode mode)
{
    if (!file)
        return false;
    SharedPtr<File> hold(file);
    SharedPtr<Scene> self = KeepAlive(this);
    StopAsyncLoading();

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    if (!xml->Load(*file))
        return false;

    if (mode != LOAD_RESOURCES_ONLY)
        Clear(true, true);

    asyncLoading_ = true;
    asyncProgress_.file_ = file;
    asyncProgress_.xmlFile_ = xml;
    asyncProgress_.mode_ = mode;
    asyncProgress_.loadedResources_ = asyncProgress_.totalResources_ = 0;
    asyncProgress_.loadedNodes_ = asyncProgress_.totalNodes_ = 0;
    asyncProgress_.resources_.Clear();

    XMLElement root = xml->GetRoot();
    // Resources of the root and its whole subtree are queued in every mode except LOAD_SCENE.
    if (mode != LOAD_SCENE)
        PreloadResourcesXML(root, 0);
    if (mode == LOAD_RESOURCES_ONLY)
        return true;

    asyncProgress_.resolver_.AddNode(static_cast<unsigned>(root.GetInt("id")), this);
    if (!Node::LoadXML(root, asyncProgress_.resolver_, false, false, REPLICATED) || !asyncLoading_)
    {
        StopAsyncLoading();
        return false;
    }

    // xmlElement_ is the cursor that each step advances; for example, three "node" children give
    // totalNodes_ 3.
    asyncProgress_.xmlElement_ = root.GetChild("node");
    for (XMLElement child = asyncProgress_.xmlElement_; child; child = child.GetNext("node"))
        ++asyncProgress_.totalNodes_;
    return true;
}

// Counters and mode are left as they are, but with asyncLoading_ false GetAsyncProgress reports 1.
// Resetting the resolver drops its pending ID mappings without resolving them.
void Scene::StopAsyncLoading()
{
    asyncLoading_ = false;
    asyncProgress_.file_.Reset();
    asyncProgress_.xmlFile_.Reset();
    asyncProgress_.xmlElement_ = XMLElement();
    asyncProgress_.resources_.Clear();
    asyncProgress_.resolver_.Reset();
}

// Nodes and resources weigh the same. For example, 10 nodes and 30 resources with 15 resources
// loaded give 15/40 = 0.375. Nodes are read only after every resource has arrived, so progress is
// already 30/40 before the first node.
float Scene::GetAsyncProgress() const
{
    const unsigned total = asyncProgress_.totalNodes_ + asyncProgress_.totalResources_;
    if (!asyncLoading_ || !total)
        return 1.0f;
    return static_cast<float>(asyncProgress_.loadedNodes_ + asyncProgress_.loadedResources_) /
        static_cast<float>(total);
}

// Waits while resources are outstanding, then reads root children until all are read or the time
// budget runs out. At least one child is read per call, because the timer is checked only after a
// child.
void Scene::UpdateAsyncLoading()
{
    if (asyncProgress_.loadedResources_ < asyncProgress_.totalResources_)
        return;

    // Handlers of the node events may stop this load or start another: each step checks that the
    // load it began with is still the current one.
    const SharedPtr<File> file = asyncProgress_.file_;
    // Timing starts after the resource wait, so only node reading uses the budget.
    HiresTimer timer;
    for (;;)
    {
        // In LOAD_RESOURCES_ONLY mode totalNodes_ is 0, so the load finishes as soon as the
        // resources are in.
        if (asyncProgress_.loadedNodes_ >= asyncProgress_.totalNodes_)
        {
            FinishAsyncLoading();
            return;
        }

        if (asyncProgress_.xmlFile_)
        {
            const XMLElement element = asyncProgress_.xmlElement_;
            // The cursor moves on before the child is read, so the next step takes the next
            // sibling whatever happens to this one.
            asyncProgress_.xmlElement_ = element.GetNext("node");
            const unsigned storedID = static_cast<unsigned>(element.GetInt("id"));
            // A node that fails to read stays as far as it was read; its siblings are unaffected.
            if (Node* child = CreateChild(storedID, IsReplicatedID(storedID) ? REPLICATED : LOCAL))
            {
                SharedPtr<Node> childHold(child);
                // Creating the child may already have ended or replaced this load; in that case
                // the element is not read into it.
                if (asyncLoading_ && asyncProgress_.file_ == file)
                {
                    asyncProgress_.resolver_.AddNode(storedID, child);
                    child->LoadXML(element, asyncProgress_.resolver_, true, false, REPLICATED);
                }
            }
        }
        else
        {
            // A binary record that fails leaves the stream at an unknown place: nothing after it can
            // be trusted, so a truncated or corrupt file ends the load here with what was read.
            if (file->GetSize() - file->GetPosition() < 4)
            {
                FinishAsyncLoading();
                return;
            }
            const unsigned storedID = file->ReadUInt();
            Node* child = CreateChild(storedID, IsReplicatedID(storedID) ? REPLICATED : LOCAL);
            // Without a child the record's bytes cannot be skipped, so the load ends with what was
            // read so far.
            if (!child)
            {
                if (asyncLoading_ && asyncProgress_.file_ == file)
                    FinishAsyncLoading();
                return;
            }
            SharedPtr<Node> childHold(child);
            // When the load was stopped or replaced, this step returns without touching the state
            // of the new load.
            if (!asyncLoading_ || asyncProgress_.file_ != file)
                return;
            asyncProgress_.resolver_.AddNode(storedID, child);
            if (!child->Load(*file, asyncProgress_.resolver_, true, false, REPLICATED))
            {
                if (asyncLoading_ && asyncProgress_.file_ == file)
                {
                    // The partly read child stays in the scene and is counted before the load
                    // finishes.
                    ++asyncProgress_.loadedNodes_;
                    FinishAsyncLoading();
                }
                return;
            }
        }

        if (!asyncLoading_ || asyncProgress_.file_ != file)
            return;
        ++asyncProgress_.loadedNodes_;
        // With the default of 5 ms the budget is 5000 µs.
        if (timer.GetUSec(false) >= static_cast<long long>(asyncLoadingMs_) * 1000)
            break;
    }

    using namespace AsyncLoadProgress;
    // Progress is sent only when the budget runs out; finishing sends AsyncLoadFinished instead.
    VariantMap& eventData = GetEventDataMap();
    eventData[P_SCENE] = this;
    eventData[P_PROGRESS] = GetAsyncProgress();
    eventData[P_LOADEDNODES] = static_cast<int>(asyncProgress_.loadedNodes_);
    eventData[P_TOTALNODES] = static_cast<int>(asyncProgress_.totalNodes_);
    eventData[P_LOADEDRESOURCES] = static_cast<int>(asyncProgress_.loadedResources_);
    eventData[P_TOTALRESOURCES] = static_cast<int>(asyncProgress_.totalResources_);
    SendEvent(E_ASYNCLOADPROGRESS, eventData);
}

// The resolver collected IDs from every node read, so it resolves them all at once before
// ApplyAttributes. This must happen before StopAsyncLoading, which resets both the resolver and
// the file.
void Scene::FinishAsyncLoading()
{
    if (asyncProgress_.mode_ != LOAD_RESOURCES_ONLY)
    {
        asyncProgress_.resolver_.Resolve();
        ApplyAttributes();
        if (File* file = asyncProgress_.file_)
        {
            fileName_ = file->GetName();
            checksum_ = file->GetChecksum();
        }
    }
    StopAsyncLoading();

    using namespace AsyncLoadFinished;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_SCENE] = this;
    SendEvent(E_ASYNCLOADFINISHED, eventData);
}

// Reads the record in the loader's order: the node ID, the node's file attributes, the component
// blocks, the child count, then each child in turn. Only component attributes are queued.
bool Scene::PreloadResources(Deserializer& source, bool isSceneRoot, unsigned depth)
{
    // The same bounds as the record reader: a corrupt count or size ends the walk instead of
    // looping over or allocating for data that is not there.
    if (source.GetSize() - source.GetPosition() < 4)
        return false;
    // The node ID is skipped; only attribute values matter here.
    source.ReadUInt();

    const Vector<AttributeInfo>* nodeAttributes =
        context_->GetAttributes(isSceneRoot ? Scene::GetTypeStatic() : Node::GetTypeStatic());
    if (nodeAttributes)
    {
        for (unsigned i = 0; i < nodeAttributes->Size(); ++i)
        {
            const AttributeInfo& attr = nodeAttributes->At(i);
            if (!(attr.mode_ & AM_FILE))
                continue;
            if (source.IsEof())
                return false;
            source.ReadVariant(attr.type_);
        }
    }

    if (source.IsEof())
        return false;
    const unsigned numComponents = source.ReadVLE();
    // Every component block holds at least its size, type and ID.
    if (static_cast<unsigned long long>(numComponents) * 9 > source.GetSize() - source.GetPosition())
        return false;
    for (unsigned i = 0; i < numComponents; ++i)
    {
        const unsigned size = source.ReadVLE();
        // Fewer than 8 bytes cannot hold the type and ID.
        if (size < 8)
            return false;
        // Copying the block keeps attribute reads from running into the next component, and lets
        // blocks of unknown types be skipped whole.
        VectorBuffer block(source, size);
        // A shorter copy means the stream was truncated.
        if (block.GetSize() != size)
            return false;
        const StringHash type = block.ReadStringHash();
        block.ReadUInt();
        const Vector<AttributeInfo>* attributes = context_->GetAttributes(type);
        if (!attributes)
            continue;
        // Reading stops at the end of the block even if the type lists more attributes.
        for (unsigned j = 0; j < attributes->Size() && !block.IsEof(); ++j)
        {
            const AttributeInfo& attr = attributes->At(j);
            if (!(attr.mode_ & AM_FILE))
                continue;
            const Variant value = block.ReadVariant(attr.type_);
            PreloadResource(value);
        }
    }

    if (source.IsEof())
        return false;
    const unsigned numChildren = source.ReadVLE();
    if (!numChildren)
        return true;
    // Each child needs at least its 4-byte ID, and nesting deeper than MAX_LOAD_DEPTH fails the
    // walk.
    if (depth >= MAX_LOAD_DEPTH ||
        static_cast<unsigned long long>(numChildren) * 4 > source.GetSize() - source.GetPosition())
        return false;
    for (unsigned i = 0; i < numChildren; ++i)
    {
        if (!PreloadResources(source, false, depth + 1))
            return false;
    }
    return true;
}

// Queues the resources of the element's components, then walks the child nodes up to
// MAX_LOAD_DEPTH. It returns nothing because the document has already been parsed.
void Scene::PreloadResourcesXML(const XMLElement& element, unsigned depth)
{
    for (XMLElement compElem = element.GetChild("component"); compElem; compElem = compElem.GetNext("component"))
    {
        const StringHash type(compElem.GetAttribute("type"));
        const Vector<AttributeInfo>* attributes = context_->GetAttributes(type);
        if (!attributes || attributes->Empty())
            continue;

        // Matched by name as the attribute reader does: from the attribute after the last match.
        const unsigned numAttributes = attributes->Size();
        unsigned startIndex = 0;
        for (XMLElement attrElem = compElem.GetChild("attribute"); attrElem; attrElem = attrElem.GetNext("attribute"))
        {
            const unsigned i = FindFileAttribute(*attributes, attrElem.GetAttributeChars("name"), startIndex);
            if (i == M_MAX_UNSIGNED)
                continue;
            // The search wraps around; for example, with 5 attributes a match at index 4 makes the
            // next search start at 0.
            startIndex = (i + 1) % numAttributes;

            const AttributeInfo& attr = attributes->At(i);
            if (attr.type_ == VAR_RESOURCEREF || attr.type_ == VAR_RESOURCEREFLIST)
                PreloadResource(attrElem.GetVariantValue(attr.type_));
        }
    }

    // Nodes below the depth limit are not walked.
    if (depth >= MAX_LOAD_DEPTH)
        return;
    for (XMLElement childElem = element.GetChild("node"); childElem; childElem = childElem.GetNext("node"))
        PreloadResourcesXML(childElem, depth + 1);
}

void Scene::PreloadResource(const Variant& value)
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;

    auto queue = [&](StringHash type, const String& name) {
        const String sanitated = cache->SanitateResourceName(name);
        // Resources that the cache declines to queue are not counted, so the load never waits for
        // them.
        if (!cache->BackgroundLoadResource(type, sanitated, true, nullptr))
            return;
        // Keyed by type too: two types may share one file name, and each arrives on its own.
        const Pair<StringHash, StringHash> key(type, StringHash(sanitated));
        // Duplicates count once; for example, two components naming the same texture add 1 to
        // totalResources_.
        if (!asyncProgress_.resources_.Contains(key))
        {
            asyncProgress_.resources_.Insert(key);
            ++asyncProgress_.totalResources_;
        }
    };

    if (value.GetType() == VAR_RESOURCEREF)
    {
        const ResourceRef& ref = value.GetResourceRef();
        queue(ref.type, ref.name);
    }
    else if (value.GetType() == VAR_RESOURCEREFLIST)
    {
        const ResourceRefList& refs = value.GetResourceRefList();
        for (unsigned i = 0; i < refs.names.Size(); ++i)
            queue(refs.type, refs.names[i]);
    }
}

// Counts each arriving resource that this load queued.
void Scene::HandleResourceBackgroundLoaded(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!asyncLoading_)
        return;
    // Failed loads arrive too, so the load never waits for ever on them.
    auto i = eventData.Find(ResourceBackgroundLoaded::P_RESOURCE);
    Resource* resource = i != eventData.End() ? dynamic_cast<Resource*>(i->second_.GetPtr()) : nullptr;
    if (!resource)
        return;
    // Erase succeeds only for a key that was queued, so unrelated or repeated arrivals do not move
    // the counter.
    if (asyncProgress_.resources_.Erase(Pair<StringHash, StringHash>(resource->GetType(), resource->GetNameHash())))
        ++asyncProgress_.loadedResources_;
}

}
