// Node: binary and XML records of a node with its components and subtree.
#include <Morvek/Scene/Node.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/NodeWalk.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/SceneResolver.h>

#include <typeinfo>

namespace Morvek
{

namespace
{

// Size prefix, type hash and ID: the least a component block can take in a stream.
const unsigned MIN_COMPONENT_BLOCK_SIZE = 9;

// Whether no saved descendant lies deeper below the node than the loaders accept. A deeper tree is not
// saved, so that whatever the engine saves it can load again.
bool FitsLoadDepth(const Node* node)
{
    return WalkSubtree(node, [](const Node* child, unsigned depth) {
        if (child->IsTemporary())
            return WalkStep::Skip;
        return depth > Node::MAX_LOAD_DEPTH ? WalkStep::Stop : WalkStep::Descend;
    });
}

}

bool Node::Load(Deserializer& source, bool /*setInstanceDefault*/)
{
    SharedPtr<Node> self = KeepAlive(this);
    SceneResolver resolver;
    // The stored ID of the root stands for this node, which keeps its own.
    if (source.GetSize() - source.GetPosition() < 4)
        return false;
    const unsigned storedID = source.ReadUInt();
    resolver.AddNode(storedID, this);
    const unsigned attachedBefore = GetAttachCount();
    if (!Load(source, resolver, true, false, REPLICATED))
        return false;
    resolver.Resolve();
    ApplyLoadedAttributes(attachedBefore);
    return true;
}

bool Node::LoadXML(const XMLElement& source, bool /*setInstanceDefault*/)
{
    if (source.IsNull())
        return false;
    SharedPtr<Node> self = KeepAlive(this);
    SceneResolver resolver;
    resolver.AddNode(static_cast<unsigned>(source.GetInt("id")), this);
    const unsigned attachedBefore = GetAttachCount();
    if (!LoadXML(source, resolver, true, false, REPLICATED))
        return false;
    resolver.Resolve();
    ApplyLoadedAttributes(attachedBefore);
    return true;
}

void Node::ApplyLoadedAttributes(unsigned attachedBefore)
{
    // The record replaced the node's children and components: a component in the subtree now was attached
    // during the load, or kept by this node when a removal handler interfered. Without either, the walk over
    // a big scene of plain nodes would find nothing to apply. A derived class may apply more itself.
    const bool plain = typeid(*this) == typeid(Node) || typeid(*this) == typeid(Scene);
    if (!plain || GetAttachCount() != attachedBefore || !components_.Empty())
        ApplyAttributes();
}

bool Node::Load(Deserializer& source, SceneResolver& resolver, bool loadChildren, bool rewriteIDs, CreateMode mode)
{
    SharedPtr<Node> self = KeepAlive(this);
    // A failure mark left on the stream by earlier reads cannot be told apart from ours: only the
    // checks of the bytes remaining apply then.
    return LoadRecord(source, resolver, loadChildren, rewriteIDs, mode, source.HasReadFailed(), 0);
}

bool Node::LoadRecord(Deserializer& source, SceneResolver& resolver, bool loadChildren, bool rewriteIDs,
    CreateMode mode, bool failedBefore, unsigned depth)
{
    RemoveAllChildren();
    RemoveAllComponents();

    // The Serializable record only: Scene and Node read whole files through their own Load.
    if (!Serializable::Load(source, false) || (!failedBefore && source.HasReadFailed()))
        return false;

    // Counts and sizes are checked against the bytes left, so a corrupt or hostile record fails at
    // once instead of looping over, or allocating for, data that is not there.
    if (source.IsEof())
        return false;
    const unsigned numComponents = source.ReadVLE();
    if (!failedBefore && source.HasReadFailed())
        return false;
    if (static_cast<unsigned long long>(numComponents) * MIN_COMPONENT_BLOCK_SIZE >
        source.GetSize() - source.GetPosition())
        return false;
    for (unsigned i = 0; i < numComponents; ++i)
    {
        if (!LoadComponentBlock(source, resolver, rewriteIDs, mode))
            return false;
    }

    if (!loadChildren)
        return true;

    if (source.IsEof())
        return false;
    const unsigned numChildren = source.ReadVLE();
    if (!failedBefore && source.HasReadFailed())
        return false;
    if (!numChildren)
        return true;
    if (depth >= MAX_LOAD_DEPTH)
        return false;
    // Every child record starts with its 4-byte ID.
    if (static_cast<unsigned long long>(numChildren) * 4 > source.GetSize() - source.GetPosition())
        return false;
    // Room for them all at once, instead of growing step by step.
    children_.Reserve(children_.Size() + numChildren);
    for (unsigned i = 0; i < numChildren; ++i)
    {
        if (source.GetSize() - source.GetPosition() < 4)
            return false;
        const unsigned storedID = source.ReadUInt();
        Node* child =
            CreateChild(rewriteIDs ? 0 : storedID, mode == LOCAL || !IsReplicatedID(storedID) ? LOCAL : REPLICATED);
        // No free ID left, or removed again by a handler: the rest of the stream cannot be placed.
        if (!child)
            return false;
        resolver.AddNode(storedID, child);
        if (!child->LoadRecord(source, resolver, true, rewriteIDs, mode, failedBefore, depth + 1))
            return false;
    }
    return true;
}

bool Node::LoadComponentBlock(Deserializer& source, SceneResolver& resolver, bool rewriteIDs, CreateMode mode)
{
    if (source.IsEof())
        return false;
    const unsigned size = source.ReadVLE();
    // A block too small for the type and ID is corrupt.
    if (size < 8)
        return false;
    // Never more than the stream still holds.
    VectorBuffer block(source, size);
    const StringHash type = block.ReadStringHash();
    const unsigned storedID = block.ReadUInt();
    Component* component = CreateComponentOrUnknown(String::EMPTY, type,
        mode == LOCAL || !IsReplicatedID(storedID) ? LOCAL : REPLICATED, rewriteIDs ? 0 : storedID);
    if (component)
    {
        resolver.AddComponent(storedID, component);
        // The block bounds what the component reads, so a misread stays inside it; its result is ignored.
        component->Load(block);
    }
    // A block cut short by the end of the stream ends the load after the component took what was there.
    return block.GetSize() == size;
}

bool Node::LoadXML(const XMLElement& source, SceneResolver& resolver, bool loadChildren, bool rewriteIDs,
    CreateMode mode)
{
    SharedPtr<Node> self = KeepAlive(this);
    return LoadXMLRecord(source, resolver, loadChildren, rewriteIDs, mode, 0);
}

bool Node::LoadXMLRecord(const XMLElement& source, SceneResolver& resolver, bool loadChildren, bool rewriteIDs,
    CreateMode mode, unsigned depth)
{
    RemoveAllChildren();
    RemoveAllComponents();

    if (!Animatable::LoadXML(source, false))
        return false;

    for (XMLElement compElem = source.GetChild("component"); compElem; compElem = compElem.GetNext("component"))
    {
        const String typeName = compElem.GetAttribute("type");
        const unsigned storedID = static_cast<unsigned>(compElem.GetInt("id"));
        Component* component = CreateComponentOrUnknown(typeName, StringHash(typeName),
            mode == LOCAL || !IsReplicatedID(storedID) ? LOCAL : REPLICATED, rewriteIDs ? 0 : storedID);
        if (component)
        {
            resolver.AddComponent(storedID, component);
            if (!component->LoadXML(compElem))
                return false;
        }
    }

    if (!loadChildren)
        return true;

    for (XMLElement childElem = source.GetChild("node"); childElem; childElem = childElem.GetNext("node"))
    {
        if (depth >= MAX_LOAD_DEPTH)
            return false;
        // Read from the document's text, without a name string built for every child.
        const unsigned storedID = static_cast<unsigned>(ToInt(childElem.GetAttributeChars("id")));
        Node* child =
            CreateChild(rewriteIDs ? 0 : storedID, mode == LOCAL || !IsReplicatedID(storedID) ? LOCAL : REPLICATED);
        if (!child)
            return false;
        resolver.AddNode(storedID, child);
        if (!child->LoadXMLRecord(childElem, resolver, true, rewriteIDs, mode, depth + 1))
            return false;
    }
    return true;
}

bool Node::Save(Serializer& dest) const
{
    // One node's record, ending with the count of the child records that follow it. Nodes go in the order
    // of a walk that visits each before its children, with a stack of its own.
    VectorBuffer block;
    auto saveRecord = [&dest, &block](const Node* node) {
        if (!dest.WriteUInt(node->id_) || !node->Serializable::Save(dest))
            return false;
        unsigned numComponents = 0;
        for (unsigned i = 0; i < node->components_.Size(); ++i)
        {
            if (!node->components_[i]->IsTemporary())
                ++numComponents;
        }
        if (!dest.WriteVLE(numComponents))
            return false;
        // Each component record is sized, so that a reader can skip what it cannot interpret.
        for (unsigned i = 0; i < node->components_.Size(); ++i)
        {
            const Component* component = node->components_[i];
            if (component->IsTemporary())
                continue;
            block.Clear();
            if (!component->Save(block))
                return false;
            if (!dest.WriteVLE(block.GetSize()) || dest.Write(block.GetData(), block.GetSize()) != block.GetSize())
                return false;
        }
        unsigned numChildren = 0;
        for (unsigned i = 0; i < node->children_.Size(); ++i)
        {
            if (!node->children_[i]->IsTemporary())
                ++numChildren;
        }
        return dest.WriteVLE(numChildren);
    };

    if (!FitsLoadDepth(this) || !saveRecord(this))
        return false;
    return WalkSubtree(this, [&saveRecord](const Node* child, unsigned /*depth*/) {
        if (child->IsTemporary())
            return WalkStep::Skip;
        return saveRecord(child) ? WalkStep::Descend : WalkStep::Stop;
    });
}

bool Node::SaveXML(XMLElement& dest) const
{
    // One node's element with its attributes and components; the child elements follow from a walk with a
    // stack of its own.
    auto saveRecord = [](const Node* node, XMLElement& element) {
        // Written as a signed number: local IDs from 0x80000000 read back as the same 32 bits.
        if (!element.SetInt("id", static_cast<int>(node->id_)) || !node->Animatable::SaveXML(element))
            return false;
        for (unsigned i = 0; i < node->components_.Size(); ++i)
        {
            const Component* component = node->components_[i];
            if (component->IsTemporary())
                continue;
            XMLElement compElem = element.CreateChild("component");
            if (!component->SaveXML(compElem))
                return false;
        }
        return true;
    };

    if (!FitsLoadDepth(this) || !saveRecord(this, dest))
        return false;
    // The element of the latest node at each depth: a child's goes into its parent's.
    Vector<XMLElement> elements;
    elements.Push(dest);
    return WalkSubtree(this, [&](const Node* child, unsigned depth) {
        if (child->IsTemporary())
            return WalkStep::Skip;
        elements.Resize(depth);
        elements.Push(elements[depth - 1].CreateChild("node"));
        return saveRecord(child, elements.Back()) ? WalkStep::Descend : WalkStep::Stop;
    });
}

bool Node::SaveXML(Serializer& dest, const String& indentation) const
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("node");
    if (!SaveXML(root))
        return false;
    return xml->Save(dest, indentation);
}

}
