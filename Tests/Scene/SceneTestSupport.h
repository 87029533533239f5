// Components and event recorders shared by the scene graph tests.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace MorvekTest
{
inline namespace SceneSupport
{

using namespace Morvek;

// A component that counts its notifications and carries ID attributes.
class Probe : public Component
{
    MORVEK_OBJECT(Probe, Component);

public:
    explicit Probe(Context* context) : Component(context) {}

    // Registers the factory and every attribute on the given context, and must run before a
    // Probe's attributes are read, set or cloned; SceneFixture does this for each test.
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Probe>();
        MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Value", int, value_, 0, AM_DEFAULT);
        // Target Node, Target Component and Target Nodes are plain ints or a vector flagged as
        // node or component IDs, so tests can watch how ID attributes are treated apart from
        // Value.
        MORVEK_ATTRIBUTE("Target Node", int, targetNode_, 0, AM_DEFAULT | AM_NODEID);
        MORVEK_ATTRIBUTE("Target Component", int, targetComponent_, 0, AM_DEFAULT | AM_COMPONENTID);
        MORVEK_ATTRIBUTE("Target Nodes", VariantVector, targetNodes_, Variant::emptyVariantVector,
            AM_DEFAULT | AM_NODEIDVECTOR);
        MORVEK_ATTRIBUTE("Color", Color, color_, Color::WHITE, AM_DEFAULT);
        // Not copied by cloning.
        MORVEK_ATTRIBUTE("Net Only", int, netOnly_, 0, AM_NET);
    }

    void OnSetEnabled() override { ++setEnabledCalls_; }
    // Each override records its call before running any hook, so a hook already finds its own call
    // in the list.
    void OnNodeSet(Node* node) override
    {
        nodeSetCalls_.push_back(node);
        if (onNodeSet_)
            onNodeSet_(node);
    }
    // Every call appends, so a node notified twice appears twice, in call order.
    void OnMarkedDirty(Node* node) override
    {
        markedDirty_.push_back(node);
        if (onMarkedDirty_)
            onMarkedDirty_(node);
    }
    void OnNodeSetEnabled(Node* node) override { nodeSetEnabled_.push_back(node); }
    void ApplyAttributes() override { ++applyCalls_; }

    int value_ = 0;
    int targetNode_ = 0;
    int targetComponent_ = 0;
    VariantVector targetNodes_;
    Color color_;
    int netOnly_ = 0;

    // Counters and node lists filled only by the overrides above; tests compare them with the
    // calls they expect.
    int setEnabledCalls_ = 0;
    int applyCalls_ = 0;
    std::vector<Node*> nodeSetCalls_;
    std::vector<Node*> markedDirty_;
    std::vector<Node*> nodeSetEnabled_;
    // Optional hooks that let a test act inside a notification; an empty function is skipped.
    std::function<void(Node*)> onNodeSet_;
    std::function<void(Node*)> onMarkedDirty_;
};

// A second component type, for lookups by type.
class Other : public Component
{
    MORVEK_OBJECT(Other, Component);

public:
    explicit Other(Context* context) : Component(context) {}
    static void RegisterObject(Context* context) { context->RegisterFactory<Other>(); }
};

// One recorded scene-graph event.
struct Record
{
    // The pointers are raw and own nothing, so they are for comparison only and may dangle once
    // the event's objects are gone.
    StringHash type_;
    Object* sender_ = nullptr;
    RefCounted* scene_ = nullptr;
    RefCounted* parent_ = nullptr;
    RefCounted* node_ = nullptr;
    RefCounted* component_ = nullptr;
};

// Records every scene-graph event from any sender; an optional action runs inside the handler.
class Recorder : public Object
{
    MORVEK_OBJECT(Recorder, Object);

public:
    // Subscribes with no sender filter, so events from every scene, node and component in the
    // context land in records_ in the order they are sent.
    explicit Recorder(Context* context) : Object(context)
    {
        const StringHash events[] = {E_NODEADDED, E_NODEREMOVED, E_COMPONENTADDED, E_COMPONENTREMOVED,
            E_NODENAMECHANGED, E_NODEENABLEDCHANGED, E_COMPONENTENABLEDCHANGED};
        for (StringHash event : events)
            SubscribeToEvent(event, MORVEK_HANDLER(Recorder, Handle));
    }

    void Handle(StringHash eventType, VariantMap& eventData)
    {
        Record record;
        record.type_ = eventType;
        record.sender_ = GetEventSender();
        // The same parameter keys, taken from NodeAdded and ComponentAdded, are read for all seven
        // event types.
        record.scene_ = eventData[NodeAdded::P_SCENE].GetPtr();
        record.parent_ = eventData[NodeAdded::P_PARENT].GetPtr();
        record.node_ = eventData[NodeAdded::P_NODE].GetPtr();
        record.component_ = eventData[ComponentAdded::P_COMPONENT].GetPtr();
        records_.push_back(record);
        // The action runs after the record is pushed, so any event it triggers is recorded after
        // this one.
        if (action_)
            action_(eventType, eventData);
    }

    // Event types in arrival order, for comparing sequences without the pointers.
    std::vector<StringHash> Types() const
    {
        std::vector<StringHash> types;
        for (const Record& record : records_)
            types.push_back(record.type_);
        return types;
    }

    std::vector<Record> records_;
    std::function<void(StringHash, VariantMap&)> action_;
};

// A context with the scene library and the test components registered.
class SceneFixture : public ::testing::Test
{
protected:
    // Each test gets a new Context, so registrations and subscriptions never carry over between
    // tests; the scene library is registered before the two test components.
    SceneFixture() : context_(new Context())
    {
        RegisterSceneLibrary(context_);
        Probe::RegisterObject(context_);
        Other::RegisterObject(context_);
    }

    SharedPtr<Context> context_;
};

}
}
