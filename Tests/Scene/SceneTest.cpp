/*
 * Tests Scene behaviour outside files: ID allocation in the replicated and local ranges, lookup,
 * displacement under taken IDs and clearing. They also cover the update event chain with time
 * scale and smoothing, setter clamps, variable names and required packages. UpdateRecorder
 * subscribes to a scene's update events and records their order, senders and data for the timing
 * tests. In the threaded test, work items run MoveNodes over slices of nodes between
 * BeginThreadedUpdate and EndThreadedUpdate. Meanwhile MainThreadProbe defers its marked-dirty
 * reaction through DelayedMarkedDirty until the end call replays it on the calling thread.
 */
#include "SceneTestSupport.h"

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <atomic>
#include <thread>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Fixture without extra members, inheriting the context and test components from SceneFixture.
class SceneTest : public SceneFixture
{
};

// Records the scene update events with their data, in order.
class UpdateRecorder : public Object
{
    MORVEK_OBJECT(UpdateRecorder, Object);

public:
    explicit UpdateRecorder(Context* context) : Object(context) {}

    // Subscribes to the five events only as sent by this scene, so events of other scenes are not
    // recorded.
    void Listen(Scene* scene)
    {
        for (StringHash event :
            {E_SCENEUPDATE, E_ATTRIBUTEANIMATIONUPDATE, E_SCENESUBSYSTEMUPDATE, E_UPDATESMOOTHING, E_SCENEPOSTUPDATE})
            SubscribeToEvent(scene, event, MORVEK_HANDLER(UpdateRecorder, Handle));
    }

    // The smoothing event carries the smoothing constant and squared snap threshold. The other
    // four carry a time step and the scene, which the code reads with SceneUpdate's parameter
    // names.
    void Handle(StringHash eventType, VariantMap& eventData)
    {
        types_.push_back(eventType);
        senders_.push_back(GetEventSender());
        if (eventType == E_UPDATESMOOTHING)
        {
            constant_ = eventData[UpdateSmoothing::P_CONSTANT].GetFloat();
            squaredSnapThreshold_ = eventData[UpdateSmoothing::P_SQUAREDSNAPTHRESHOLD].GetFloat();
        }
        else
        {
            steps_.push_back(eventData[SceneUpdate::P_TIMESTEP].GetFloat());
            scenes_.push_back(eventData[SceneUpdate::P_SCENE].GetPtr());
        }
    }

    // Parallel vectors: types_ and senders_ get an entry per event, while steps_ and scenes_ get
    // one per event other than smoothing.
    std::vector<StringHash> types_;
    std::vector<Object*> senders_;
    std::vector<float> steps_;
    std::vector<RefCounted*> scenes_;
    // -1 marks that no smoothing event has arrived yet.
    float constant_ = -1.0f;
    float squaredSnapThreshold_ = -1.0f;
};

TEST_F(SceneTest, IDRangesOfANewScene)
{
    SharedPtr<Scene> scene(new Scene(context_));
    // A new scene is its own node with ID 1, reachable through GetNode.
    EXPECT_EQ(scene->GetID(), 1u);
    EXPECT_EQ(scene->GetScene(), scene.Get());
    EXPECT_EQ(scene->GetNode(1), scene.Get());
    // Replicated nodes start at 2 and local nodes at FIRST_LOCAL_ID, on separate counters, so R2
    // gets 3 after L.
    EXPECT_EQ(scene->CreateChild("R")->GetID(), 2u);
    EXPECT_EQ(scene->CreateChild("L", LOCAL)->GetID(), FIRST_LOCAL_ID);
    EXPECT_EQ(scene->CreateChild("R2")->GetID(), 3u);
    // Components have their own counters, so the first replicated one gets 1 even though the scene
    // has ID 1.
    EXPECT_EQ(scene->CreateComponent<Probe>()->GetID(), 1u);
    EXPECT_EQ(scene->CreateComponent<Probe>(LOCAL)->GetID(), FIRST_LOCAL_ID);
    // 0 is never a valid ID.
    EXPECT_EQ(scene->GetNode(0), nullptr);
    EXPECT_EQ(scene->GetComponent(12345u), nullptr);
}

TEST_F(SceneTest, ReplicatedCounterWrapsToTheFirstFreeID)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* second = scene->CreateChild("Two");
    ASSERT_EQ(second->GetID(), 2u);
    // Pointing the counter at the last replicated ID makes the next node take it and forces a wrap
    // on the one after.
    EXPECT_TRUE(scene->SetAttribute("Next Replicated Node ID", static_cast<int>(LAST_REPLICATED_ID)));
    EXPECT_EQ(scene->CreateChild()->GetID(), LAST_REPLICATED_ID);
    // 1 is the scene and 2 is taken.
    EXPECT_EQ(scene->CreateChild()->GetID(), 3u);
    EXPECT_EQ(scene->GetAttribute("Next Replicated Node ID").GetInt(), 4);

    EXPECT_TRUE(scene->SetAttribute("Next Local Component ID", static_cast<int>(LAST_LOCAL_ID)));
    EXPECT_EQ(scene->CreateComponent<Probe>(LOCAL)->GetID(), LAST_LOCAL_ID);
    // The local component counter wraps the same way, from LAST_LOCAL_ID back to FIRST_LOCAL_ID.
    EXPECT_EQ(scene->CreateComponent<Probe>(LOCAL)->GetID(), FIRST_LOCAL_ID);
}

// Counters from a file that lie outside their ranges are brought into them before use.
TEST_F(SceneTest, LoadedCountersAreClampedIntoTheirRanges)
{
    struct Case
    {
        const char* attribute;
        unsigned stored;
        bool nodes;
        CreateMode mode;
    };
    // Stored values of 0, far above the range or in the other range's IDs. Each must still yield
    // an ID of the counter's own kind.
    const Case cases[] = {
        {"Next Replicated Node ID", 0, true, REPLICATED},
        {"Next Replicated Node ID", FIRST_LOCAL_ID, true, REPLICATED},
        {"Next Replicated Node ID", 0xffffffffu, true, REPLICATED},
        {"Next Local Node ID", 0, true, LOCAL},
        {"Next Local Node ID", 5, true, LOCAL},
        {"Next Replicated Component ID", 0, false, REPLICATED},
        {"Next Replicated Component ID", 0x80000000u, false, REPLICATED},
        {"Next Local Component ID", 0, false, LOCAL},
        {"Next Local Component ID", 0x10, false, LOCAL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.attribute) + " " + std::to_string(c.stored));
        // Through the scene's binary attribute record, as a file would bring it.
        SharedPtr<Scene> written(new Scene(context_));
        // The value goes through SetAttribute unchanged, so the saved record carries it out of
        // range.
        ASSERT_TRUE(written->SetAttribute(c.attribute, static_cast<int>(c.stored)));
        VectorBuffer record;
        ASSERT_TRUE(written->Save(record));

        SharedPtr<Scene> scene(new Scene(context_));
        // The save leaves the buffer at its end, so it is rewound before loading.
        record.Seek(0);
        ASSERT_TRUE(scene->Load(record));
        // The loaded attribute reports the stored value as it was. Only allocation brings it into
        // range.
        EXPECT_EQ(static_cast<unsigned>(scene->GetAttribute(c.attribute).GetInt()), c.stored);

        const unsigned id = c.nodes ? scene->CreateChild(String::EMPTY, c.mode)->GetID()
                                    : scene->CreateComponent<Probe>(c.mode)->GetID();
        EXPECT_NE(id, 0u);
        // The ID must be nonzero and on the counter's side of the replicated/local split.
        EXPECT_EQ(IsReplicatedID(id), c.mode == REPLICATED) << id;
        if (c.nodes)
        {
            // The node is registered in the scene under that ID.
            EXPECT_EQ(scene->GetNode(id)->GetScene(), scene.Get());
        }
    }
}

TEST_F(SceneTest, AllocationGivesUpAfterOneFullTurn)
{
    HashMap<unsigned, Node*> used;
    for (unsigned id = 1; id <= 8; ++id)
        used[id] = nullptr;

    unsigned next = 5;
    // Every ID from 1 to 8 is taken, so the search goes round once and returns 0 with the counter
    // still inside the range.
    EXPECT_EQ(Scene::AllocateID(next, 1u, 8u, used), 0u);
    EXPECT_GE(next, 1u);
    EXPECT_LE(next, 8u);

    // One gap: found after wrapping, and the counter ends one past it.
    used.Erase(3);
    next = 6;
    // Starting at 6, the search sees 6, 7 and 8 taken, wraps to 1, passes 2, and finds 3. The
    // counter ends at 4.
    EXPECT_EQ(Scene::AllocateID(next, 1u, 8u, used), 3u);
    EXPECT_EQ(next, 4u);

    // A counter out of range is clamped first.
    used.Erase(8);
    next = 100;
    // 100 is brought into 1..8 before the search. 8 is the only free ID, and the counter past 8
    // wraps to 1.
    EXPECT_EQ(Scene::AllocateID(next, 1u, 8u, used), 8u);
    EXPECT_EQ(next, 1u);

    // The whole 32-bit top of the range.
    HashMap<unsigned, Component*> none;
    unsigned top = 0xffffffffu;
    // At the top of the 32-bit range, returning 0xffffffff moves the counter to the range's start,
    // 0xfffffffe, without overflowing to 0.
    EXPECT_EQ(Scene::AllocateID(top, 0xfffffffeu, 0xffffffffu, none), 0xffffffffu);
    EXPECT_EQ(top, 0xfffffffeu);
}

TEST_F(SceneTest, LookupUsesTheMapOfTheIDsRange)
{
    SharedPtr<Scene> scene(new Scene(context_));
    // Creating with an explicit ID uses it when free.
    Node* replicated = scene->CreateChild("R", REPLICATED, 0x123);
    Node* local = scene->CreateChild("L", LOCAL, FIRST_LOCAL_ID);
    EXPECT_EQ(scene->GetNode(0x123), replicated);
    EXPECT_EQ(scene->GetNode(FIRST_LOCAL_ID), local);
    // An ID in the local range with nothing registered there finds nothing, even though 0x123 is
    // taken in the replicated range.
    EXPECT_EQ(scene->GetNode(FIRST_LOCAL_ID + 0x123), nullptr);
}

TEST_F(SceneTest, RegisteringUnderATakenIDDisplacesTheOther)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* existing = scene->CreateChild("Existing");
    const unsigned id = existing->GetID();

    SharedPtr<Node> newcomer(new Node(context_));
    // The newcomer arrives with an ID already in use in the scene.
    newcomer->SetID(id);
    scene->AddChild(newcomer);
    EXPECT_EQ(scene->GetNode(id), newcomer.Get());
    // The displaced node loses its ID and its scene.
    EXPECT_EQ(existing->GetID(), 0u);
    EXPECT_EQ(existing->GetScene(), nullptr);

    // A component under a taken ID takes it over; the other keeps its node.
    Probe* first = scene->CreateComponent<Probe>();
    SharedPtr<Probe> second(new Probe(context_));
    second->SetID(first->GetID());
    // The component is registered directly, without being added to a node.
    scene->ComponentAdded(second);
    EXPECT_EQ(scene->GetComponent(second->GetID()), second.Get());
    EXPECT_EQ(first->GetID(), 0u);
    EXPECT_EQ(first->GetNode(), scene.Get());
    // Unregisters the component that was registered without being added to a node.
    scene->ComponentRemoved(second);
}

// Nodes registered in any order of IDs are found, IDs above all of them are not, and the network-update
// marks keep the order they were made in.
TEST_F(SceneTest, NodesRegisterUnderIDsInAnyOrder)
{
    SharedPtr<Scene> scene(new Scene(context_));
    // Replicated and local IDs mixed and out of order, including a local ID below another local
    // one.
    const unsigned ids[] = {50, 10, 70, 0x01000005, 0x01000002, 90};
    std::vector<Node*> nodes;
    for (unsigned id : ids)
    {
        // The create mode follows the ID's range, so each explicit ID is accepted as given.
        nodes.push_back(scene->CreateChild(id, IsReplicatedID(id) ? REPLICATED : LOCAL));
        ASSERT_NE(nodes.back(), nullptr);
        EXPECT_EQ(nodes.back()->GetID(), id);
    }
    for (unsigned i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(scene->GetNode(ids[i]), nodes[i]);
    // IDs between and above the registered ones, in both ranges, must not match a neighbour.
    for (unsigned absent : {11u, 71u, 91u, 0x01000003u, 0x01000006u})
        EXPECT_EQ(scene->GetNode(absent), nullptr) << absent;
    // A taken ID gives the newcomer a fresh one.
    Node* again = scene->CreateChild(10, REPLICATED);
    EXPECT_NE(again->GetID(), 10u);
    EXPECT_EQ(scene->GetNode(again->GetID()), again);

    // Local nodes are not marked on creation. Only the scene and the replicated nodes appear, in
    // creation order, with the fresh ID last.
    std::vector<unsigned> marked;
    for (auto i = scene->GetNetworkUpdateNodes().Begin(); i != scene->GetNetworkUpdateNodes().End(); ++i)
        marked.push_back(*i);
    EXPECT_EQ(marked, (std::vector<unsigned>{scene->GetID(), 50, 10, 70, 90, again->GetID()}));

    // After a removal the ID is free again, also at the top.
    nodes[5]->Remove();
    EXPECT_EQ(scene->GetNode(90), nullptr);
    // Once removed, 90 can be taken again by an explicit request.
    Node* back = scene->CreateChild(90, REPLICATED);
    EXPECT_EQ(back->GetID(), 90u);
    EXPECT_EQ(scene->GetNode(90), back);
}

TEST_F(SceneTest, ClearReplicatedOnly)
{
    SharedPtr<Scene> scene(new Scene(context_));
    scene->SetName("World");
    scene->RegisterVar("Score");
    Node* replicated = scene->CreateChild("R");
    // The SharedPtr keeps RL alive after the clear, so its scene can still be checked.
    SharedPtr<Node> replicatedChildOfLocal;
    Node* local = scene->CreateChild("L", LOCAL);
    replicatedChildOfLocal = local->CreateChild("RL", REPLICATED);
    // A local node under a replicated one goes with its replicated ancestor.
    Node* localBelowReplicated = replicated->CreateChild("LR", LOCAL);
    const unsigned localBelowID = localBelowReplicated->GetID();
    scene->CreateComponent<Probe>(REPLICATED);
    Probe* localProbe = scene->CreateComponent<Probe>(LOCAL);
    scene->CreateChild("R2");
    scene->CreateChild("L2", LOCAL);

    // Removes replicated nodes and components and keeps local ones. Name and variable names stay.
    scene->Clear(true, false);

    // Replicated nodes go with their whole subtree; local ones stay but lose replicated descendants.
    EXPECT_EQ(scene->GetNumChildren(), 2u);
    EXPECT_EQ(scene->GetChild(0u), local);
    EXPECT_EQ(local->GetNumChildren(), 0u);
    EXPECT_EQ(replicatedChildOfLocal->GetScene(), nullptr);
    EXPECT_EQ(scene->GetNode(localBelowID), nullptr);
    ASSERT_EQ(scene->GetNumComponents(), 1u);
    EXPECT_EQ(scene->GetComponents()[0], localProbe);
    EXPECT_EQ(scene->GetName(), "World");
    EXPECT_EQ(scene->GetVarName("Score"), "Score");
    // The replicated node counter is reset to 1.
    EXPECT_EQ(scene->GetAttribute("Next Replicated Node ID").GetInt(), 1);
    // The local node counter is not reset: L, LR and L2 used three local IDs.
    EXPECT_EQ(scene->GetAttribute("Next Local Node ID").GetInt(), static_cast<int>(FIRST_LOCAL_ID + 3));
    // The scene keeps its own ID.
    EXPECT_EQ(scene->GetNode(1), scene.Get());
    // With the counter at 1, which the scene holds, the first free ID found is 2.
    EXPECT_EQ(scene->CreateChild()->GetID(), 2u);

    // The full clear also resets name, variable names and the local counter.
    scene->Clear();
    EXPECT_EQ(scene->GetNumChildren(), 0u);
    EXPECT_EQ(scene->GetNumComponents(), 0u);
    EXPECT_EQ(scene->GetName(), "");
    EXPECT_EQ(scene->GetVarName("Score"), "");
    EXPECT_EQ(scene->GetAttribute("Next Local Node ID").GetInt(), static_cast<int>(FIRST_LOCAL_ID));
}

TEST_F(SceneTest, UpdateChainWithTimeScale)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<UpdateRecorder> recorder(new UpdateRecorder(context_));
    recorder->Listen(scene);
    scene->SetTimeScale(0.5f);
    scene->SetElapsedTime(1.0f);

    VariantMap& frame = recorder->GetEventDataMap();
    // The frame's step of 0.02 is scaled by 0.5 to 0.01 for every scene event.
    frame[Update::P_TIMESTEP] = 0.02f;
    recorder->SendEvent(E_UPDATE, frame);

    const std::vector<StringHash> expected = {E_SCENEUPDATE, E_ATTRIBUTEANIMATIONUPDATE, E_SCENESUBSYSTEMUPDATE,
        E_UPDATESMOOTHING, E_SCENEPOSTUPDATE};
    // One engine update sends the five scene events in this order, all from the scene.
    EXPECT_EQ(recorder->types_, expected);
    for (Object* sender : recorder->senders_)
        EXPECT_EQ(sender, scene.Get());
    // Four events carry a step. The smoothing event carries the constant and threshold instead.
    ASSERT_EQ(recorder->steps_.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(recorder->steps_[i], 0.01f);
        EXPECT_EQ(recorder->scenes_[i], scene.Get());
    }
    // The elapsed time advances by the scaled step, from 1.0 to 1.01.
    EXPECT_FLOAT_EQ(scene->GetElapsedTime(), 1.01f);
    // 1 - 2^-(50 * 0.01)
    EXPECT_NEAR(recorder->constant_, 1.0f - std::pow(2.0f, -0.5f), 1e-6f);
    // 25 is the default snap threshold of 5, squared.
    EXPECT_FLOAT_EQ(recorder->squaredSnapThreshold_, 25.0f);
}

TEST_F(SceneTest, SmoothingConstantOfHalf)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<UpdateRecorder> recorder(new UpdateRecorder(context_));
    recorder->Listen(scene);
    scene->SetSnapThreshold(3.0f);
    scene->Update(0.02f);
    // A step of 0.02 gives 1 - 2^-(50 * 0.02) = 1 - 2^-1 = 0.5, and the threshold of 3 is sent
    // squared as 9.
    EXPECT_NEAR(recorder->constant_, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(recorder->squaredSnapThreshold_, 9.0f);

    // A zero step gives no smoothing; a huge one full smoothing.
    scene->Update(0.0f);
    EXPECT_FLOAT_EQ(recorder->constant_, 0.0f);
    scene->Update(1000.0f);
    EXPECT_FLOAT_EQ(recorder->constant_, 1.0f);
}

TEST_F(SceneTest, DisabledUpdateIgnoresTheEngineButNotDirectCalls)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<UpdateRecorder> recorder(new UpdateRecorder(context_));
    recorder->Listen(scene);
    scene->SetUpdateEnabled(false);
    EXPECT_FALSE(scene->IsUpdateEnabled());

    VariantMap& frame = recorder->GetEventDataMap();
    frame[Update::P_TIMESTEP] = 0.5f;
    // With updates disabled, the engine's update event produces no scene events and no elapsed
    // time.
    recorder->SendEvent(E_UPDATE, frame);
    EXPECT_TRUE(recorder->types_.empty());
    EXPECT_EQ(scene->GetElapsedTime(), 0.0f);

    // A direct Update call still sends all five events and advances time.
    scene->Update(0.5f);
    EXPECT_EQ(recorder->types_.size(), 5u);
    EXPECT_EQ(scene->GetElapsedTime(), 0.5f);

    // A step of another type counts as 0.
    scene->SetUpdateEnabled(true);
    VariantMap& odd = recorder->GetEventDataMap();
    // An int step is read as 0, so time stays at 0.5 while the five events are still sent, ten in
    // total.
    odd[Update::P_TIMESTEP] = 3;
    recorder->SendEvent(E_UPDATE, odd);
    EXPECT_EQ(scene->GetElapsedTime(), 0.5f);
    EXPECT_EQ(recorder->types_.size(), 10u);
}

TEST_F(SceneTest, HandlerReleasingTheSceneDuringTheUpdate)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<Recorder> recorder(new Recorder(context_));
    recorder->SubscribeToEvent(scene, E_SCENESUBSYSTEMUPDATE,
        new EventHandlerImpl<Recorder>(recorder, &Recorder::Handle));
    // The handler drops the test's only SharedPtr to the scene in the middle of its update.
    recorder->action_ = [&](StringHash, VariantMap&) { scene.Reset(); };
    Scene* raw = scene.Get();
    // The update is called through a raw pointer, so this call holds no reference of its own.
    raw->Update(0.1f);
    EXPECT_EQ(scene.Get(), nullptr);
}

TEST_F(SceneTest, SettersClampTheirValues)
{
    SharedPtr<Scene> scene(new Scene(context_));
    // A time scale of 0 is raised to 0.000001, and a negative smoothing constant is raised to the
    // same minimum.
    scene->SetTimeScale(0.0f);
    EXPECT_FLOAT_EQ(scene->GetTimeScale(), 0.000001f);
    scene->SetSmoothingConstant(-5.0f);
    EXPECT_FLOAT_EQ(scene->GetSmoothingConstant(), 0.000001f);
    // A negative snap threshold is raised to 0.
    scene->SetSnapThreshold(-1.0f);
    EXPECT_EQ(scene->GetSnapThreshold(), 0.0f);
    scene->SetTimeScale(2.0f);
    EXPECT_EQ(scene->GetTimeScale(), 2.0f);
    // The setters mark the scene, ID 1, for network update.
    EXPECT_TRUE(scene->GetNetworkUpdateNodes().Contains(1));
}

TEST_F(SceneTest, SceneCannotBeDisabled)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<Recorder> recorder(new Recorder(context_));
    // Neither disabling call has any effect on the scene itself.
    scene->SetEnabled(false);
    scene->SetEnabledRecursive(false);
    EXPECT_TRUE(scene->IsEnabled());
    EXPECT_TRUE(recorder->records_.empty());
}

TEST_F(SceneTest, VariableNames)
{
    SharedPtr<Scene> scene(new Scene(context_));
    EXPECT_EQ(scene->GetVarNamesAttr(), "");
    scene->RegisterVar("Health");
    scene->RegisterVar("Ammo");
    // Registering a name twice keeps one entry, in first-registration order.
    scene->RegisterVar("Health");
    EXPECT_EQ(scene->GetAttribute("Variable Names").GetString(), "Health;Ammo");
    // The lookup by hash of "ammo" finds the registered name "Ammo".
    EXPECT_EQ(scene->GetVarName(StringHash("ammo")), "Ammo");
    scene->UnregisterVar("Health");
    EXPECT_EQ(scene->GetVarName("Health"), "");

    // Setting the attribute replaces the whole list and drops empty entries, so Ammo is no longer
    // registered.
    EXPECT_TRUE(scene->SetAttribute("Variable Names", String(";Speed;;Name;")));
    EXPECT_EQ(scene->GetVarNamesAttr(), "Speed;Name");
    EXPECT_EQ(scene->GetVarName("Ammo"), "");
    scene->UnregisterAllVars();
    EXPECT_EQ(scene->GetVarNamesAttr(), "");
}

TEST_F(SceneTest, AttributesInRegistrationOrder)
{
    SharedPtr<Scene> scene(new Scene(context_));
    const char* const names[] = {"Name", "Time Scale", "Smoothing Constant", "Snap Threshold", "Elapsed Time",
        "Next Replicated Node ID", "Next Replicated Component ID", "Next Local Node ID", "Next Local Component ID",
        "Variables", "Variable Names"};
    // Eleven attributes in this fixed order. The XML layout test expects the same list.
    ASSERT_EQ(scene->GetNumAttributes(), 11u);
    for (unsigned i = 0; i < 11; ++i)
        EXPECT_EQ(scene->GetAttributes()->At(i).name_, names[i]);
    // The local node counter defaults to FIRST_LOCAL_ID, not to 1 like the replicated one.
    EXPECT_EQ(scene->GetAttributeDefault("Next Local Node ID").GetInt(), static_cast<int>(FIRST_LOCAL_ID));

    // The variables attribute holds the scene's own user variables.
    scene->SetVar("Level", 3);
    // Setting a scene variable shows up in the Variables attribute as one entry.
    EXPECT_EQ(scene->GetAttribute("Variables").GetVariantMap().Size(), 1u);
}

TEST_F(SceneTest, RequiredPackageFilesSkipNullAndEmpty)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<PackageFile> empty(new PackageFile(context_));
    // A null package and a package with nothing loaded are both ignored.
    scene->AddRequiredPackageFile(nullptr);
    scene->AddRequiredPackageFile(empty);
    EXPECT_TRUE(scene->GetRequiredPackageFiles().Empty());
    scene->ClearRequiredPackageFiles();
    EXPECT_TRUE(scene->GetRequiredPackageFiles().Empty());
}

TEST_F(SceneTest, ThreadedUpdateNeedsWorkerThreads)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Probe* probe = scene->CreateChild("N")->CreateComponent<Probe>();
    // No WorkQueue subsystem is registered yet, so the threaded mode cannot start.
    scene->BeginThreadedUpdate();
    EXPECT_FALSE(scene->IsThreadedUpdate());

    // A queue without threads does not switch it on either.
    context_->RegisterSubsystem(new WorkQueue(context_));
    scene->BeginThreadedUpdate();
    EXPECT_FALSE(scene->IsThreadedUpdate());

    // Without the flag the end does nothing, even with a queued component.
    scene->DelayedMarkedDirty(probe);
    probe->markedDirty_.clear();
    // Without the threaded flag, the end call does not run queued components.
    scene->EndThreadedUpdate();
    EXPECT_TRUE(probe->markedDirty_.empty());
}

// A component whose reaction to a transform change must run on the main thread.
class MainThreadProbe : public Component
{
    MORVEK_OBJECT(MainThreadProbe, Component);

public:
    explicit MainThreadProbe(Context* context) : Component(context) {}

    // During a threaded update the reaction is queued on the scene and skipped here. Otherwise the
    // node and the current thread are recorded.
    void OnMarkedDirty(Node* node) override
    {
        Scene* scene = GetScene();
        if (scene && scene->IsThreadedUpdate())
        {
            scene->DelayedMarkedDirty(this);
            return;
        }
        reactions_.push_back(node);
        threads_.push_back(std::this_thread::get_id());
    }

    std::vector<Node*> reactions_;
    std::vector<std::thread::id> threads_;
};

// A half-open slice [begin, end) of the node list for one work item, with the scene for network
// marks.
struct WorkRange
{
    Scene* scene;
    Node** begin;
    Node** end;
};

// Runs on a worker thread. It moves each node in its slice, which calls the probes' marked-dirty
// reactions, and marks each node for network update from that thread.
void MoveNodes(const WorkItem* item, unsigned /*threadIndex*/)
{
    const WorkRange* range = static_cast<const WorkRange*>(item->start_);
    for (Node** node = range->begin; node != range->end; ++node)
    {
        (*node)->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
        range->scene->MarkNetworkUpdate(*node);
    }
}

TEST(SceneThreaded, DelayedMarkedDirtyRunsOnTheMainThreadAfterTheWorkers)
{
    // Its own context, since worker threads are added to this one's queue.
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    context->RegisterFactory<MainThreadProbe>();
    WorkQueue* queue = new WorkQueue(context);
    context->RegisterSubsystem(queue);
    // Three worker threads, so BeginThreadedUpdate can switch the mode on.
    queue->CreateThreads(3);
    ASSERT_EQ(queue->GetNumThreads(), 3u);

    SharedPtr<Scene> scene(new Scene(context));
    const unsigned count = 400;
    std::vector<Node*> nodes;
    std::vector<MainThreadProbe*> probes;
    for (unsigned i = 0; i < count; ++i)
    {
        // Alternates replicated and local nodes, so both ID ranges are moved and marked.
        Node* node = scene->CreateChild("N", i % 2 ? LOCAL : REPLICATED);
        MainThreadProbe* probe = node->CreateComponent<MainThreadProbe>();
        // The probe listens to its node, so a move of the node reaches OnMarkedDirty.
        node->AddListener(probe);
        node->GetWorldTransform();
        // Setup reactions are discarded, so each round counts only what the workers cause.
        probe->reactions_.clear();
        probe->threads_.clear();
        nodes.push_back(node);
        probes.push_back(probe);
    }

    for (int round = 0; round < 3; ++round)
    {
        scene->BeginThreadedUpdate();
        ASSERT_TRUE(scene->IsThreadedUpdate());

        // Eight items over 400 nodes give 50 nodes each. Item 3, for example, covers indices 150
        // to 199.
        const unsigned numItems = 8;
        std::vector<WorkRange> ranges(numItems);
        for (unsigned i = 0; i < numItems; ++i)
        {
            ranges[i] = {scene, nodes.data() + i * count / numItems, nodes.data() + (i + 1) * count / numItems};
            SharedPtr<WorkItem> item = queue->GetFreeItem();
            item->workFunction_ = MoveNodes;
            item->start_ = &ranges[i];
            queue->AddWorkItem(item);
        }
        // Waits until every queued item has finished before the main thread checks anything.
        queue->Complete(0);

        // Nothing reacted while the workers ran.
        for (MainThreadProbe* probe : probes)
            EXPECT_TRUE(probe->reactions_.empty());

        // The end call replays the queued reactions on this thread. Each probe reacts once per
        // round, with its own node.
        scene->EndThreadedUpdate();
        EXPECT_FALSE(scene->IsThreadedUpdate());
        for (unsigned i = 0; i < count; ++i)
        {
            ASSERT_EQ(probes[i]->reactions_.size(), 1u) << i;
            EXPECT_EQ(probes[i]->reactions_[0], nodes[i]);
            EXPECT_EQ(probes[i]->threads_[0], std::this_thread::get_id());
            probes[i]->reactions_.clear();
            probes[i]->threads_.clear();
        }
    }

    for (Node* node : nodes)
    {
        EXPECT_EQ(node->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
        // Marks made from the workers reached the scene's set for every node, local ones included.
        EXPECT_TRUE(scene->GetNetworkUpdateNodes().Contains(node->GetID()));
    }
}

}
