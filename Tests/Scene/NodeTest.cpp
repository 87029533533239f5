/*
 * Exercises Node and Component in the scene graph through gtest cases that run on SceneFixture's
 * context_. The cases cover parenting, ID assignment and registration with a Scene, scene events,
 * enabled state, transform listeners, attributes, cloning, serialization and pooled node storage.
 * Most cases build a small tree first and then create a Recorder, so records_ holds, in order,
 * only the events raised by the calls under test. Recorder's action_ runs code inside an event
 * handler, and the later cases use it to remove, move or destroy objects while an operation is
 * still running.
 */
#include "SceneTestSupport.h"

#include <Morvek/Foundation/HugePagePool.h>
#ifdef MORVEK_POOL_POISONING
#include <sanitizer/lsan_interface.h>
#include <unistd.h>
#endif
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Fixture with no members of its own; every case gets context_ from SceneFixture.
class NodeTest : public SceneFixture
{
};

TEST_F(NodeTest, RefusedAddChildChangesNothing)
{
    // Each of the five AddChild calls below must be refused without sending any event or touching
    // any parent link.
    SharedPtr<Scene> scene(new Scene(context_));
    Node* a = scene->CreateChild("A");
    Node* b = a->CreateChild("B");
    SharedPtr<Recorder> recorder(new Recorder(context_));

    // A node cannot be its own child.
    a->AddChild(a);
    // b is a's child, so making a the child of b would close a cycle.
    b->AddChild(a);
    // b is already a's child, so this must not add a second entry or send a removed/added pair;
    // the child count stays at 1.
    a->AddChild(b);
    a->AddChild(nullptr);
    // A scene is always a root.
    SharedPtr<Scene> other(new Scene(context_));
    // Unlike the other refusals, this call targets a Scene, which keeps a null parent and stays
    // its own scene.
    a->AddChild(other);

    EXPECT_TRUE(recorder->records_.empty());
    EXPECT_EQ(a->GetParent(), scene.Get());
    EXPECT_EQ(b->GetParent(), a);
    EXPECT_EQ(a->GetNumChildren(), 1u);
    EXPECT_EQ(other->GetParent(), nullptr);
    EXPECT_EQ(other->GetScene(), other.Get());
}

#ifdef MORVEK_POOL_POISONING
// Nodes live in a pool: under AddressSanitizer a destroyed node's memory is poisoned like a freed heap block's, so a
// stale pointer to a removed node is reported.
TEST_F(NodeTest, UseOfARemovedNodeIsReported)
{
    // The scene holds the only reference to the node, so Remove destroys it and returns its memory
    // to the pool.
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild("Gone");
    // The poisoning can only be reported when nodes really come from the pool, so the case stops
    // here otherwise.
    ASSERT_TRUE(HugePagePool::USED);
    node->Remove();
    // EXPECT_DEATH runs the read in a child process, which must die with an AddressSanitizer
    // use-after-poison report.
    EXPECT_DEATH(EXPECT_EQ(node->GetName(), "Gone"), "AddressSanitizer: use-after-poison");
}

// The pools are not scanned for pointers: a pooled node that nobody frees leaves what it owns on the heap
// unreachable, and the leak check still reports it.
TEST_F(NodeTest, LeakedNodeIsStillReported)
{
    // The threadsafe style re-runs the test binary for the death test, so the child starts from a
    // clean process rather than a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Exit code 4 means leaks already existed before the node was made; 3 means the leak check
    // found the unreleased node; 0 means it went unreported. Only 3 passes. The AddRef is never
    // balanced, and clearing the pointer leaves the node, with its name and component,
    // unreachable.
    EXPECT_EXIT(
        {
            // _exit: the check at exit would report the leak again and set its own status.
            if (__lsan_do_recoverable_leak_check())
                _exit(4);
            Node* node = new Node(context_);
            node->AddRef();
            node->SetName(String(std::string(300, 'n').c_str()));
            node->CreateComponent<Probe>();
            node = nullptr;
            _exit(__lsan_do_recoverable_leak_check() ? 3 : 0);
        },
        ::testing::ExitedWithCode(3), "LeakSanitizer: detected memory leaks");
}
#endif

// A script that moves thousands of nodes per frame touches one cache line per node: the members a transform
// change reads and writes lie in one 64-byte line of the node, and pooled nodes start on a line.
TEST_F(NodeTest, TransformMembersShareOneCacheLine)
{
    SharedPtr<Scene> scene(new Scene(context_));
    // Several nodes are checked so that more than one pool slot is covered.
    for (unsigned i = 0; i < 3; ++i)
    {
        Node* node = scene->CreateChild();
        const auto start = reinterpret_cast<std::uintptr_t>(node);
        // The 64-byte alignment of the node's start only holds for pooled nodes; the offset checks
        // below run either way.
        if (HugePagePool::USED)
        {
            EXPECT_EQ(start % 64, 0u);
        }
        // Offsets are taken from the node's start. The span runs from the position member to the
        // last byte of the children container: &GetChildren() + 1 points one past that object, and
        // the - 1 steps back onto its last byte.
        const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(&node->GetPosition()) - start;
        const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(&node->GetChildren() + 1) - 1 - start;
        const std::uintptr_t rotation = reinterpret_cast<std::uintptr_t>(&node->GetRotation()) - start;
        EXPECT_EQ(first / 64, last / 64);
        EXPECT_EQ(rotation / 64, first / 64);
    }
}

TEST_F(NodeTest, MoveWithinSceneSendsRemovedThenAddedAndKeepsID)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* a = scene->CreateChild("A");
    Node* b = scene->CreateChild("B");
    Node* moved = a->CreateChild("Moved");
    const unsigned id = moved->GetID();
    // The recorder is created after the setup, so it holds only the events of the move below.
    SharedPtr<Recorder> recorder(new Recorder(context_));

    // The move stays within one scene, yet it is reported as a removal from a followed by an
    // addition to b, and both events come from the scene.
    b->AddChild(moved);

    ASSERT_EQ(recorder->records_.size(), 2u);
    EXPECT_EQ(recorder->records_[0].type_, E_NODEREMOVED);
    EXPECT_EQ(recorder->records_[0].parent_, a);
    EXPECT_EQ(recorder->records_[1].type_, E_NODEADDED);
    EXPECT_EQ(recorder->records_[1].parent_, b);
    for (const Record& record : recorder->records_)
    {
        EXPECT_EQ(record.sender_, scene.Get());
        EXPECT_EQ(record.scene_, scene.Get());
        EXPECT_EQ(record.node_, moved);
    }
    // The ID is kept, and the scene's ID lookup still resolves it to the same node.
    EXPECT_EQ(moved->GetID(), id);
    EXPECT_EQ(scene->GetNode(id), moved);
    EXPECT_EQ(a->GetNumChildren(), 0u);
    EXPECT_EQ(b->GetChild(0u), moved);
}

TEST_F(NodeTest, AddChildInsertsAtClampedIndex)
{
    SharedPtr<Node> root(new Node(context_));
    Node* first = root->CreateChild("First");
    Node* second = root->CreateChild("Second");
    SharedPtr<Node> front(new Node(context_));
    SharedPtr<Node> back(new Node(context_));
    // Index 0 inserts before First and Second.
    root->AddChild(front, 0);
    // An index past the end is clamped: with three children, 100 appends at position 3.
    root->AddChild(back, 100);
    ASSERT_EQ(root->GetNumChildren(), 4u);
    EXPECT_EQ(root->GetChild(0u), front.Get());
    EXPECT_EQ(root->GetChild(1u), first);
    EXPECT_EQ(root->GetChild(2u), second);
    EXPECT_EQ(root->GetChild(3u), back.Get());
    // A child index out of range yields null rather than failing.
    EXPECT_EQ(root->GetChild(4u), nullptr);
}

TEST_F(NodeTest, CreateChildIDs)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* first = scene->CreateChild("First");
    ASSERT_NE(first, nullptr);

    // requested is the ID passed to CreateChild, mode its CreateMode, and keeps whether the node
    // must end up with exactly that ID.
    struct Case
    {
        unsigned requested;
        CreateMode mode;
        bool keeps;
    };
    // An ID is kept only when it is free in the scene and non-zero. Otherwise a fresh ID is drawn
    // from the range the mode asks for, even when the requested ID lies in the other range, as in
    // the second case.
    const Case cases[] = {
        {first->GetID(), REPLICATED, false}, // taken: a fresh replicated ID
        {first->GetID(), LOCAL, false}, // taken: a fresh local ID
        {500, REPLICATED, true}, {0x2000000, LOCAL, true}, {0, REPLICATED, false}, {0, LOCAL, false},
        {1, LOCAL, false}, // the scene's own ID
    };
    for (const Case& c : cases)
    {
        Node* child = scene->CreateChild(String::EMPTY, c.mode, c.requested);
        ASSERT_NE(child, nullptr);
        if (c.keeps)
            EXPECT_EQ(child->GetID(), c.requested);
        else
        {
            EXPECT_NE(child->GetID(), c.requested);
            // The range check runs only for fresh IDs, since a kept ID is already compared
            // exactly.
            EXPECT_EQ(IsReplicatedID(child->GetID()), c.mode == REPLICATED) << child->GetID();
        }
        // Kept and fresh IDs alike must be registered with the scene.
        EXPECT_EQ(scene->GetNode(child->GetID()), child);
    }

    // Outside a scene the ID is stored as given.
    SharedPtr<Node> loose(new Node(context_));
    EXPECT_EQ(loose->CreateChild(String::EMPTY, REPLICATED, 77)->GetID(), 77u);
    // Without a scene, even 0 is stored and nothing is looked up or allocated.
    EXPECT_EQ(loose->CreateChild(String::EMPTY, LOCAL, 0)->GetID(), 0u);
}

TEST_F(NodeTest, CreateComponentByType)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild("N");

    // An unknown type hash yields null.
    EXPECT_EQ(node->CreateComponent(StringHash("NoSuchType")), nullptr);
    // A registered type that is no component.
    EXPECT_EQ(node->CreateComponent(Node::GetTypeStatic()), nullptr);
    // Neither refused call may leave a component behind.
    EXPECT_EQ(node->GetNumComponents(), 0u);

    Probe* probe = node->CreateComponent<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetNode(), node);
    EXPECT_EQ(probe->GetScene(), scene.Get());
    // A node made with the default mode gets replicated component IDs, and the scene registers the
    // component under its ID.
    EXPECT_TRUE(IsReplicatedID(probe->GetID()));
    EXPECT_EQ(scene->GetComponent(probe->GetID()), probe);
    // The component is told of its node exactly once on creation.
    ASSERT_EQ(probe->nodeSetCalls_.size(), 1u);
    EXPECT_EQ(probe->nodeSetCalls_[0], node);
    // Told about the transform at once.
    EXPECT_EQ(probe->markedDirty_.size(), 1u);
    // Probe reports Component as its base type, while Node and Scene both report Node.
    EXPECT_EQ(probe->GetBaseType(), Component::GetTypeStatic());
    EXPECT_EQ(node->GetBaseType(), Node::GetTypeStatic());
    EXPECT_EQ(scene->GetBaseType(), Node::GetTypeStatic());

    // Components of a local node are local.
    Node* local = scene->CreateChild("L", LOCAL);
    // The local node's mode wins over the REPLICATED request, so the component gets a local ID.
    Probe* localProbe = local->CreateComponent<Probe>(REPLICATED);
    EXPECT_FALSE(IsReplicatedID(localProbe->GetID()));

    // GetOrCreateComponent returns the existing Probe instead of adding a second one; Other is
    // created because none exists yet.
    EXPECT_EQ(node->GetOrCreateComponent<Probe>(), probe);
    Other* other = node->GetOrCreateComponent<Other>();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(node->GetNumComponents(), 2u);
    EXPECT_TRUE(node->HasComponent(Other::GetTypeStatic()));
    // A component's GetComponent searches the components of its own node, so it finds its sibling.
    EXPECT_EQ(probe->GetComponent<Other>(), other);
}

TEST_F(NodeTest, ComponentRemovalUnregisters)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild("N");
    // The shared pointer keeps the probe alive after its node drops it.
    SharedPtr<Probe> probe(node->CreateComponent<Probe>());
    const unsigned id = probe->GetID();
    SharedPtr<Recorder> recorder(new Recorder(context_));

    // Removal clears the node link and zeroes the ID. It unregisters the component from the scene,
    // tells the component its node is now null, and sends one E_COMPONENTREMOVED that still names
    // the old node.
    probe->Remove();

    EXPECT_EQ(probe->GetNode(), nullptr);
    EXPECT_EQ(probe->GetID(), 0u);
    EXPECT_EQ(scene->GetComponent(id), nullptr);
    EXPECT_EQ(probe->nodeSetCalls_.back(), nullptr);
    ASSERT_EQ(recorder->records_.size(), 1u);
    EXPECT_EQ(recorder->records_[0].type_, E_COMPONENTREMOVED);
    EXPECT_EQ(recorder->records_[0].component_, probe.Get());
    EXPECT_EQ(recorder->records_[0].node_, node);

    // Removing again does nothing.
    probe->Remove();
    EXPECT_EQ(recorder->records_.size(), 1u);
}

TEST_F(NodeTest, RemoveComponentsByMode)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild("N");
    Probe* replicated = node->CreateComponent<Probe>(REPLICATED);
    node->CreateComponent<Probe>(LOCAL);
    Other* other = node->CreateComponent<Other>(LOCAL);

    // RemoveComponent takes only the given instance; both probes remain.
    node->RemoveComponent(other);
    EXPECT_EQ(node->GetNumComponents(), 2u);
    // With these arguments the LOCAL probe is removed and the REPLICATED one stays.
    node->RemoveComponents(false, true);
    ASSERT_EQ(node->GetNumComponents(), 1u);
    EXPECT_EQ(node->GetComponent<Probe>(), replicated);
    // The templated form removes the remaining Probe by type.
    node->RemoveComponent<Probe>();
    EXPECT_EQ(node->GetNumComponents(), 0u);
}

TEST_F(NodeTest, GetChildMatchesNameHashDepthFirst)
{
    SharedPtr<Node> root(new Node(context_));
    Node* a = root->CreateChild("A");
    Node* deep = a->CreateChild("Target");
    Node* b = root->CreateChild("Target");
    b->CreateComponent<Probe>();
    a->CreateComponent<Probe>();

    // Name lookups compare name hashes, which ignore case here, so "TARGET" finds the direct child
    // named "Target".
    EXPECT_EQ(root->GetChild("TARGET"), b);
    // A recursive search is depth-first. a's subtree is searched before the later sibling b, so
    // the deeper node wins.
    EXPECT_EQ(root->GetChild("target", true), deep);
    EXPECT_EQ(root->GetChild(StringHash("Target"), false), b);
    EXPECT_EQ(root->GetChild("Missing", true), nullptr);

    PODVector<Node*> all;
    // The recursive listing is in pre-order: a, then its child deep, then b. The recursive count
    // agrees with it.
    root->GetChildren(all, true);
    ASSERT_EQ(all.Size(), 3u);
    EXPECT_EQ(all[0], a);
    EXPECT_EQ(all[1], deep);
    EXPECT_EQ(all[2], b);
    EXPECT_EQ(root->GetNumChildren(true), 3u);

    PODVector<Node*> withProbe;
    // Only a and b carry a Probe, in the same depth-first order.
    root->GetChildrenWithComponent(withProbe, Probe::GetTypeStatic(), true);
    ASSERT_EQ(withProbe.Size(), 2u);
    EXPECT_EQ(withProbe[0], a);
    EXPECT_EQ(withProbe[1], b);

    PODVector<Component*> probes;
    root->GetComponents(probes, Probe::GetTypeStatic(), true);
    EXPECT_EQ(probes.Size(), 2u);
    // GetComponents clears the destination first. The root itself has no Probe, so the
    // non-recursive call leaves the two earlier results gone.
    root->GetComponents(probes, Probe::GetTypeStatic(), false);
    EXPECT_EQ(probes.Size(), 0u);
}

TEST_F(NodeTest, RemoveChildrenByModeRecursively)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* replicated = scene->CreateChild("R", REPLICATED);
    Node* localUnderReplicated = replicated->CreateChild("L1", LOCAL);
    Node* replicatedUnderReplicated = replicated->CreateChild("R1", REPLICATED);
    Node* local = scene->CreateChild("L", LOCAL);
    const unsigned localID = local->GetID();
    const unsigned innerLocalID = localUnderReplicated->GetID();

    // With these arguments only local children go, searched through the whole subtree. L and L1
    // are removed, while R and its replicated child R1 stay.
    scene->RemoveChildren(false, true, true);

    EXPECT_EQ(scene->GetNumChildren(), 1u);
    EXPECT_EQ(scene->GetChild(0u), replicated);
    EXPECT_EQ(replicated->GetNumChildren(), 1u);
    EXPECT_EQ(replicated->GetChild(0u), replicatedUnderReplicated);
    // Removed local nodes are also unregistered from the scene, including the one nested under a
    // replicated parent.
    EXPECT_EQ(scene->GetNode(localID), nullptr);
    EXPECT_EQ(scene->GetNode(innerLocalID), nullptr);
}

TEST_F(NodeTest, RemovedSubtreeIsUnregistered)
{
    SharedPtr<Scene> scene(new Scene(context_));
    // The shared pointer keeps top, and with it inner, alive after removal.
    SharedPtr<Node> top(scene->CreateChild("Top"));
    Node* inner = top->CreateChild("Inner");
    Probe* probe = inner->CreateComponent<Probe>();
    const unsigned innerID = inner->GetID();
    const unsigned probeID = probe->GetID();

    // Removing top detaches its whole subtree. Every node and component in it loses its scene and
    // has its ID zeroed, and the scene forgets the old IDs.
    top->Remove();

    EXPECT_EQ(top->GetParent(), nullptr);
    for (Node* node : {top.Get(), inner})
    {
        EXPECT_EQ(node->GetScene(), nullptr);
        EXPECT_EQ(node->GetID(), 0u);
    }
    EXPECT_EQ(probe->GetID(), 0u);
    EXPECT_EQ(scene->GetNode(innerID), nullptr);
    EXPECT_EQ(scene->GetComponent(probeID), nullptr);
}

// A subtree built outside a scene, or moved from another scene, registers every node and component.
TEST_F(NodeTest, AttachedSubtreeRegistersEverything)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<Node> top(new Node(context_));
    Node* inner = top->CreateChild("Inner");
    // 0x3000000 is requested with LOCAL and is kept once the subtree joins the scene.
    Node* innerLocal = inner->CreateChild("InnerLocal", LOCAL, 0x3000000);
    Probe* probe = inner->CreateComponent<Probe>();
    Probe* localProbe = innerLocal->CreateComponent<Probe>(LOCAL);

    // Attaching registers the loose subtree. Nodes without a scene got no allocated IDs, so the
    // scene assigns them here, except innerLocal, whose requested ID is free and kept.
    scene->AddChild(top);

    for (Node* node : {top.Get(), inner, innerLocal})
    {
        EXPECT_EQ(node->GetScene(), scene.Get());
        EXPECT_NE(node->GetID(), 0u);
        EXPECT_EQ(scene->GetNode(node->GetID()), node);
    }
    EXPECT_EQ(innerLocal->GetID(), 0x3000000u);
    for (Probe* p : {probe, localProbe})
    {
        EXPECT_NE(p->GetID(), 0u);
        EXPECT_EQ(scene->GetComponent(p->GetID()), p);
    }

    // Moving to another scene unregisters in the first and registers in the second.
    SharedPtr<Scene> second(new Scene(context_));
    const unsigned oldInnerID = inner->GetID();
    SharedPtr<Recorder> recorder(new Recorder(context_));
    // One removed/added pair is sent for top alone, not one per node of the subtree. The old scene
    // sends the removal and the new scene the addition.
    second->AddChild(top);
    EXPECT_EQ(scene->GetNode(oldInnerID), nullptr);
    EXPECT_EQ(scene->GetNumChildren(), 0u);
    for (Node* node : {top.Get(), inner, innerLocal})
    {
        EXPECT_EQ(node->GetScene(), second.Get());
        EXPECT_NE(node->GetID(), 0u);
        EXPECT_EQ(second->GetNode(node->GetID()), node);
    }
    // The old scene took the IDs away: new ones follow the range of the parent's ID.
    EXPECT_TRUE(IsReplicatedID(innerLocal->GetID()));
    // localProbe also switches to a replicated ID, following its node.
    EXPECT_TRUE(IsReplicatedID(localProbe->GetID()));
    for (Probe* p : {probe, localProbe})
        EXPECT_EQ(second->GetComponent(p->GetID()), p);
    ASSERT_EQ(recorder->records_.size(), 2u);
    EXPECT_EQ(recorder->records_[0].type_, E_NODEREMOVED);
    EXPECT_EQ(recorder->records_[0].sender_, scene.Get());
    EXPECT_EQ(recorder->records_[1].type_, E_NODEADDED);
    EXPECT_EQ(recorder->records_[1].sender_, second.Get());
}

TEST_F(NodeTest, AttachedSubtreeWithTakenIDsGetsFreshOnes)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* existing = scene->CreateChild("Existing");
    Probe* existingProbe = existing->CreateComponent<Probe>();

    SharedPtr<Node> top(new Node(context_));
    // inner asks for the ID that existing already holds in the scene, and innerProbe for
    // existingProbe's ID.
    Node* inner = top->CreateChild(String::EMPTY, REPLICATED, existing->GetID());
    Probe* innerProbe = inner->CreateComponent<Probe>(REPLICATED, existingProbe->GetID());
    // The objects already in the scene keep their IDs and registrations, while the newcomers get
    // fresh ones.
    scene->AddChild(top);

    EXPECT_EQ(scene->GetNode(existing->GetID()), existing);
    EXPECT_EQ(existing->GetScene(), scene.Get());
    EXPECT_NE(inner->GetID(), existing->GetID());
    EXPECT_EQ(scene->GetNode(inner->GetID()), inner);
    EXPECT_EQ(scene->GetComponent(existingProbe->GetID()), existingProbe);
    EXPECT_NE(innerProbe->GetID(), existingProbe->GetID());
    EXPECT_EQ(scene->GetComponent(innerProbe->GetID()), innerProbe);
}

TEST_F(NodeTest, EventsOnlyInsideAScene)
{
    SharedPtr<Recorder> recorder(new Recorder(context_));
    SharedPtr<Node> loose(new Node(context_));
    Node* child = loose->CreateChild("Child");
    Probe* probe = child->CreateComponent<Probe>();
    // The node is in no scene, so none of these changes may send an event, but the component is
    // still notified directly.
    child->SetName("Renamed");
    child->SetEnabled(false);
    probe->SetEnabled(false);
    // One notification comes from the node's disable and one from the probe's own.
    EXPECT_EQ(probe->setEnabledCalls_, 2);
    probe->Remove();
    child->Remove();
    EXPECT_TRUE(recorder->records_.empty());
}

TEST_F(NodeTest, SceneEventsCarryTheirData)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<Recorder> recorder(new Recorder(context_));

    Node* node = scene->CreateChild("N");
    Probe* probe = node->CreateComponent<Probe>();
    // Setting the same name again sends nothing.
    node->SetName("N");
    node->SetName("M");
    probe->SetEnabled(false);
    probe->SetEnabled(false);
    node->SetEnabled(false);

    // Traced: CreateChild sends added and then name changed, because the name is set after
    // insertion. CreateComponent sends component added, SetName("M") sends name changed, the first
    // probe disable sends component enabled changed, and the repeated disable sends nothing.
    // Disabling the node sends node enabled changed and then one more component event for the
    // probe.
    const std::vector<StringHash> expected = {E_NODEADDED, E_NODENAMECHANGED, E_COMPONENTADDED, E_NODENAMECHANGED,
        E_COMPONENTENABLEDCHANGED, E_NODEENABLEDCHANGED, E_COMPONENTENABLEDCHANGED};
    EXPECT_EQ(recorder->Types(), expected);
    for (const Record& record : recorder->records_)
    {
        EXPECT_EQ(record.sender_, scene.Get());
        EXPECT_EQ(record.scene_, scene.Get());
        EXPECT_EQ(record.node_, node);
    }
    EXPECT_EQ(recorder->records_[0].parent_, scene.Get());
    EXPECT_EQ(recorder->records_[2].component_, probe);
    // Entries 2, 4 and 6 are the component events.
    EXPECT_EQ(recorder->records_[4].component_, probe);
    EXPECT_EQ(recorder->records_[6].component_, probe);
    // The same value again: no event and no notification.
    EXPECT_EQ(probe->setEnabledCalls_, 2);
    // The probe's count stays at 2: the first disable and the node's disable. The repeated disable
    // reached nothing.
    EXPECT_FALSE(probe->IsEnabledEffective());
}

// Receives the node-added and name events of one scene only, or of every sender.
class SceneEventListener : public Object
{
    // Gives the listener its type identity within the Object system.
    MORVEK_OBJECT(SceneEventListener, Object);

public:
    // A non-null sender restricts both subscriptions to that object; null subscribes to the events
    // of every sender.
    SceneEventListener(Context* context, Object* sender) : Object(context)
    {
        for (StringHash event : {E_NODEADDED, E_NODENAMECHANGED})
        {
            if (sender)
                SubscribeToEvent(sender, event, MORVEK_HANDLER(SceneEventListener, Handle));
            else
                SubscribeToEvent(event, MORVEK_HANDLER(SceneEventListener, Handle));
        }
    }

    // Both events are read through NodeAdded::P_NODE, so the name event must carry its node under
    // the same key. The text is the event kind plus the node's name at that moment.
    void Handle(StringHash eventType, VariantMap& eventData)
    {
        const Node* node = static_cast<Node*>(eventData[NodeAdded::P_NODE].GetPtr());
        heard_.push_back((eventType == E_NODEADDED ? "added " : "named ") + std::string(node->GetName().CString()));
    }

    // One string per handled event, in arrival order.
    std::vector<std::string> heard_;
};

TEST_F(NodeTest, LoadSendsNodeAddedAndNameEventsToReceiversOfTheSceneOrOfAllSenders)
{
    SharedPtr<Scene> source(new Scene(context_));
    Node* a = source->CreateChild("A");
    a->CreateChild("A1");
    a->CreateChild("A2");
    source->CreateChild("B");
    VectorBuffer file;
    // The same saved scene is loaded fresh for every case below.
    ASSERT_TRUE(source->Save(file));

    // A node is added before its record (and so its name) is read.
    const std::vector<std::string> everything = {"added ", "named A", "added ", "named A1", "added ", "named A2",
        "added ", "named B"};
    struct Case
    {
        const char* name_;
        bool listen_;
        bool ofScene_;
        bool unsubscribe_;
        std::vector<std::string> heard_;
    };
    const Case cases[] = {
        {"nobody listens", false, false, false, {}},
        {"listener of the scene", true, true, false, everything},
        {"listener of all senders", true, false, false, everything},
        {"listener of the scene, unsubscribed", true, true, true, {}},
        {"listener of all senders, unsubscribed", true, false, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name_);
        SharedPtr<Scene> scene(new Scene(context_));
        SharedPtr<SceneEventListener> listener;
        if (c.listen_)
            listener = new SceneEventListener(context_, c.ofScene_ ? scene.Get() : nullptr);
        // Unsubscribing must silence both kinds of listener.
        if (c.unsubscribe_)
            listener->UnsubscribeFromAllEvents();
        // Rewinds the shared buffer, since the previous case's Load read it to the end.
        file.Seek(0);
        ASSERT_TRUE(scene->Load(file));
        // With no listener, the expected list is empty.
        EXPECT_EQ(listener ? listener->heard_ : std::vector<std::string>(), c.heard_);
        ASSERT_EQ(scene->GetNumChildren(), 2u);
        EXPECT_EQ(scene->GetChild(0u)->GetName(), "A");
        EXPECT_EQ(scene->GetChild(0u)->GetChild(1u)->GetName(), "A2");
        EXPECT_EQ(scene->GetChild(1u)->GetName(), "B");
        // The name hash is set from the loaded name, not only the string.
        EXPECT_EQ(scene->GetChild(1u)->GetNameHash(), StringHash("B"));
    }
}

TEST_F(NodeTest, ComponentWithoutNode)
{
    SharedPtr<Probe> probe(new Probe(context_));
    // A component is enabled by itself, but it is not effectively enabled without a node.
    EXPECT_TRUE(probe->IsEnabled());
    EXPECT_FALSE(probe->IsEnabledEffective());
    EXPECT_EQ(probe->GetScene(), nullptr);
    EXPECT_EQ(probe->GetComponent<Probe>(), nullptr);
    PODVector<Component*> dest;
    // GetComponents must clear dest, even when it cannot search any node.
    dest.Push(probe);
    probe->GetComponents(dest, Probe::GetTypeStatic());
    EXPECT_TRUE(dest.Empty());
    // Removing a component that has no node does nothing.
    probe->Remove();
    EXPECT_EQ(probe->GetNode(), nullptr);
}

TEST_F(NodeTest, ComponentOfTwoNodesIsRefused)
{
    SharedPtr<Node> a(new Node(context_));
    SharedPtr<Node> b(new Node(context_));
    Probe* probe = a->CreateComponent<Probe>();
    // The probe already belongs to a, so b refuses it: b gets no component and the probe keeps its
    // node.
    b->AddComponent(probe, 0, REPLICATED);
    EXPECT_EQ(b->GetNumComponents(), 0u);
    EXPECT_EQ(probe->GetNode(), a.Get());
}

TEST_F(NodeTest, NetworkUpdateSetsTakeReplicatedObjectsOnly)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* replicated = scene->CreateChild("R");
    Node* local = scene->CreateChild("L", LOCAL);
    Probe* replicatedProbe = replicated->CreateComponent<Probe>();
    Probe* localProbe = local->CreateComponent<Probe>();
    // The transform and enabled changes below affect both kinds of object, yet only replicated IDs
    // enter the network update sets.
    replicated->SetPosition(Vector3::ONE);
    local->SetPosition(Vector3::ONE);
    localProbe->SetEnabled(false);

    EXPECT_TRUE(scene->GetNetworkUpdateNodes().Contains(replicated->GetID()));
    EXPECT_FALSE(scene->GetNetworkUpdateNodes().Contains(local->GetID()));
    EXPECT_TRUE(scene->GetNetworkUpdateComponents().Contains(replicatedProbe->GetID()));
    EXPECT_FALSE(scene->GetNetworkUpdateComponents().Contains(localProbe->GetID()));
}

TEST_F(NodeTest, DeepEnabledAndReset)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* a = scene->CreateChild("A");
    Node* b = a->CreateChild("B");
    Node* c = b->CreateChild("C");
    Probe* listener = scene->CreateComponent<Probe>();
    // The listener is registered with b only, and the records from b's own disable are then
    // cleared.
    b->AddListener(listener);
    b->SetEnabled(false);
    listener->nodeSetEnabled_.clear();

    // Neither call changes the scene, which stays enabled.
    scene->SetEnabled(false);
    scene->SetDeepEnabled(false);
    EXPECT_TRUE(scene->IsEnabled());

    // A deep disable turns off the effective state of the subtree but keeps each node's own flag:
    // a's stays true and b's stays false.
    a->SetDeepEnabled(false);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_FALSE(c->IsEnabled());
    EXPECT_TRUE(a->IsEnabledSelf());
    EXPECT_FALSE(b->IsEnabledSelf());

    // Across the deep disable and this deep enable, the listener on b hears exactly one call,
    // naming b.
    a->SetDeepEnabled(true);
    ASSERT_EQ(listener->nodeSetEnabled_.size(), 1u);
    EXPECT_EQ(listener->nodeSetEnabled_[0], b);

    a->SetDeepEnabled(false);
    // ResetDeepEnabled restores each node's own flag: a and c come back enabled, b stays disabled.
    a->ResetDeepEnabled();
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_TRUE(c->IsEnabled());

    // Unlike SetDeepEnabled, SetEnabledRecursive also overwrites every own flag, so the reset that
    // follows keeps c off.
    a->SetEnabledRecursive(false);
    EXPECT_FALSE(c->IsEnabledSelf());
    a->ResetDeepEnabled();
    EXPECT_FALSE(c->IsEnabled());

    // The attribute stores the value for a later reset.
    c->SetAttribute("Is Enabled", true);
    EXPECT_TRUE(c->IsEnabledSelf());
}

TEST_F(NodeTest, ListenersHearOfDirtinessAndExpire)
{
    SharedPtr<Node> node(new Node(context_));
    SharedPtr<Probe> listener(new Probe(context_));
    // Clean: no call on adding.
    node->GetWorldTransform();
    node->AddListener(listener);
    // Registering the same listener twice must not make it hear twice: one transform change gives
    // exactly one call.
    node->AddListener(listener);
    EXPECT_TRUE(listener->markedDirty_.empty());
    node->SetPosition(Vector3::ONE);
    EXPECT_EQ(listener->markedDirty_.size(), 1u);

    // Dirty: told at once.
    SharedPtr<Probe> late(new Probe(context_));
    // The node is dirty from the previous SetPosition, so late is notified as soon as it is added.
    node->AddListener(late);
    EXPECT_EQ(late->markedDirty_.size(), 1u);

    // late's last reference is dropped; the next transform change must still reach listener
    // despite the expired entry.
    late.Reset();
    node->SetPosition(Vector3::ZERO);
    EXPECT_EQ(listener->markedDirty_.size(), 2u);

    // After removal, further changes reach the listener no more, and its count stays at 2.
    node->RemoveListener(listener);
    node->SetPosition(Vector3::ONE);
    EXPECT_EQ(listener->markedDirty_.size(), 2u);
}

TEST_F(NodeTest, UserVariablesAndAttributes)
{
    SharedPtr<Node> node(new Node(context_));
    node->SetVar("Health", 10);
    EXPECT_EQ(node->GetVar("Health").GetInt(), 10);
    EXPECT_TRUE(node->GetVar("Missing").IsEmpty());

    VariantMap vars;
    vars["Speed"] = 2.5f;
    // The "Variables" attribute replaces the whole map, so Health is gone afterwards.
    EXPECT_TRUE(node->SetAttribute("Variables", vars));
    EXPECT_EQ(node->GetVar("Speed").GetFloat(), 2.5f);
    EXPECT_TRUE(node->GetVar("Health").IsEmpty());

    // Negative scale components are stored as their absolute values: (-2, 3, -4) becomes (2, 3,
    // 4).
    EXPECT_TRUE(node->SetAttribute("Scale", Vector3(-2.0f, 3.0f, -4.0f)));
    EXPECT_EQ(node->GetScale(), Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(node->SetAttribute("Name", String("Named")));
    // The name hash ignores case, so "Named" hashes equal to "NAMED".
    EXPECT_EQ(node->GetNameHash(), StringHash("NAMED"));

    // The attributes must be registered in exactly this order, nine of them.
    const char* const names[] = {"Is Enabled", "Name", "Position", "Rotation", "Scale", "Variables", "Network Position",
        "Network Rotation", "Network Parent Node"};
    ASSERT_EQ(node->GetNumAttributes(), 9u);
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(node->GetAttributes()->At(i).name_, names[i]);
    EXPECT_TRUE(node->SaveDefaultAttributes());
}

TEST_F(NodeTest, NetworkRotationAttributeRoundTrips)
{
    SharedPtr<Node> node(new Node(context_));
    const Quaternion rotation(30.0f, Vector3(1.0f, 2.0f, 3.0f).Normalized());
    node->SetRotation(rotation);
    const Variant packed = node->GetAttribute("Network Rotation");
    // The rotation is packed into an 8-byte buffer.
    ASSERT_EQ(packed.GetBuffer().Size(), 8u);

    SharedPtr<Node> other(new Node(context_));
    EXPECT_TRUE(other->SetAttribute("Network Rotation", packed));
    // A dot product near 1 means the unpacked rotation matches to within packing precision, with
    // the same sign.
    EXPECT_NEAR(other->GetRotation().DotProduct(rotation), 1.0f, 1e-4f);

    EXPECT_TRUE(other->SetAttribute("Network Position", Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(other->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(NodeTest, NetworkParentAttribute)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* replicatedParent = scene->CreateChild("RP");
    Node* localParent = replicatedParent->CreateChild("LocalParent", LOCAL);
    Node* child = localParent->CreateChild("Child");
    Node* other = replicatedParent->CreateChild("Other");

    // A node whose parent is the scene writes an empty buffer.
    EXPECT_TRUE(replicatedParent->GetAttribute("Network Parent Node").GetBuffer().Empty());

    // Local parent: the nearest replicated ancestor and the parent's name hash.
    const PODVector<unsigned char> localForm = child->GetAttribute("Network Parent Node").GetBuffer();
    ASSERT_EQ(localForm.Size(), 7u);
    MemoryBuffer reader(localForm);
    EXPECT_EQ(reader.ReadNetID(), replicatedParent->GetID());
    EXPECT_EQ(reader.ReadStringHash(), StringHash("LocalParent"));

    // Replicated parent: its ID alone.
    const PODVector<unsigned char> replicatedForm = other->GetAttribute("Network Parent Node").GetBuffer();
    // A replicated parent takes only its 3-byte network ID.
    EXPECT_EQ(replicatedForm.Size(), 3u);

    // Writing reparents without changing the local transform.
    other->SetPosition(Vector3(5.0f, 0.0f, 0.0f));
    // Reading the local form finds RP by ID and then its child by name hash.
    EXPECT_TRUE(other->SetAttribute("Network Parent Node", Variant(localForm)));
    EXPECT_EQ(other->GetParent(), localParent);
    // The local position is kept, not the world position.
    EXPECT_EQ(other->GetPosition(), Vector3(5.0f, 0.0f, 0.0f));
    EXPECT_TRUE(other->SetAttribute("Network Parent Node", Variant(replicatedForm)));
    EXPECT_EQ(other->GetParent(), replicatedParent);
    // An empty buffer parents the node to the scene itself.
    EXPECT_TRUE(other->SetAttribute("Network Parent Node", Variant(PODVector<unsigned char>())));
    EXPECT_EQ(other->GetParent(), scene.Get());

    // Unknown IDs and names are ignored.
    VectorBuffer unknown;
    unknown.WriteNetID(0x777777);
    // The attribute write still reports success, but an ID that resolves to no node leaves the
    // parent unchanged.
    EXPECT_TRUE(other->SetAttribute("Network Parent Node", Variant(unknown.GetBuffer())));
    EXPECT_EQ(other->GetParent(), scene.Get());
}

TEST_F(NodeTest, CloneCopiesSubtreeAndResolvesIDs)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* outside = scene->CreateChild("Outside");
    Node* original = scene->CreateChild("Original");
    original->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    original->SetVar("Key", 5);
    Node* child = original->CreateChild("Child", LOCAL);
    Node* temporaryChild = original->CreateChild("Temporary");
    temporaryChild->SetTemporary(true);
    Probe* childProbe = child->CreateComponent<Probe>();
    Probe* probe = original->CreateComponent<Probe>();
    Probe* temporaryProbe = original->CreateComponent<Probe>();
    temporaryProbe->SetTemporary(true);
    // netOnly_ is set but must not carry over to the clone.
    probe->value_ = 42;
    probe->netOnly_ = 9;
    // The target fields hold IDs of nodes and components inside and outside the copied subtree, so
    // the clone's copies can be checked for remapping.
    probe->targetNode_ = static_cast<int>(child->GetID());
    probe->targetComponent_ = static_cast<int>(childProbe->GetID());
    probe->targetNodes_ = {Variant(2), Variant(child->GetID()), Variant(outside->GetID())};
    childProbe->targetNode_ = static_cast<int>(outside->GetID());

    SharedPtr<Recorder> recorder(new Recorder(context_));
    // Clone places the copy under the original's parent and skips temporary children and
    // components.
    Node* clone = original->Clone();
    ASSERT_NE(clone, nullptr);

    EXPECT_EQ(clone->GetParent(), scene.Get());
    EXPECT_NE(clone->GetID(), original->GetID());
    EXPECT_EQ(clone->GetName(), "Original");
    EXPECT_EQ(clone->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(clone->GetVar("Key").GetInt(), 5);
    // The temporary child and the temporary probe are skipped, leaving one child and one
    // component.
    ASSERT_EQ(clone->GetNumChildren(), 1u);
    ASSERT_EQ(clone->GetNumComponents(), 1u);
    Node* clonedChild = clone->GetChild(0u);
    EXPECT_EQ(clonedChild->GetName(), "Child");
    // The child was LOCAL and its copy stays local.
    EXPECT_FALSE(IsReplicatedID(clonedChild->GetID()));
    Probe* clonedProbe = clone->GetComponent<Probe>();
    Probe* clonedChildProbe = clonedChild->GetComponent<Probe>();
    ASSERT_NE(clonedChildProbe, nullptr);

    EXPECT_EQ(clonedProbe->value_, 42);
    // netOnly_ is not copied, so the clone keeps its starting value of 0.
    EXPECT_EQ(clonedProbe->netOnly_, 0);
    // IDs that point inside the copied subtree are remapped to the matching cloned node and
    // component.
    EXPECT_EQ(clonedProbe->targetNode_, static_cast<int>(clonedChild->GetID()));
    EXPECT_EQ(clonedProbe->targetComponent_, static_cast<int>(clonedChildProbe->GetID()));
    ASSERT_EQ(clonedProbe->targetNodes_.Size(), 3u);
    // The leading 2 is kept as is, while the entries after it are resolved as node IDs.
    EXPECT_EQ(clonedProbe->targetNodes_[0].GetInt(), 2);
    EXPECT_EQ(static_cast<unsigned>(clonedProbe->targetNodes_[1].GetInt()), clonedChild->GetID());
    // A node outside the copy is not recorded: 0 in a vector, unchanged in a single attribute.
    EXPECT_EQ(clonedProbe->targetNodes_[2].GetInt(), 0);
    EXPECT_EQ(clonedChildProbe->targetNode_, static_cast<int>(outside->GetID()));
    // Attributes are applied to the cloned component at least once.
    EXPECT_GE(clonedProbe->applyCalls_, 1);

    // The original is untouched.
    EXPECT_EQ(probe->targetNode_, static_cast<int>(child->GetID()));
    EXPECT_EQ(original->GetNumChildren(), 2u);

    // "NodeAdded" for every cloned node.
    int added = 0;
    for (const Record& record : recorder->records_)
        added += record.type_ == E_NODEADDED;
    // The clone and its one copied child each send an added event; the skipped temporary child
    // sends none.
    EXPECT_EQ(added, 2);

    // Clone returns null for a scene and for a node that has no scene.
    EXPECT_EQ(scene->Clone(), nullptr);
    SharedPtr<Node> loose(new Node(context_));
    EXPECT_EQ(loose->Clone(), nullptr);

    // Clone(LOCAL) makes local IDs for the copy and its components, even though the original is
    // replicated.
    Node* localClone = original->Clone(LOCAL);
    ASSERT_NE(localClone, nullptr);
    EXPECT_FALSE(IsReplicatedID(localClone->GetID()));
    EXPECT_FALSE(IsReplicatedID(localClone->GetComponent<Probe>()->GetID()));
}

TEST_F(NodeTest, CloneComponentCopiesFileAttributes)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild("N");
    Probe* local = node->CreateComponent<Probe>(LOCAL);
    local->color_ = Color(0.5f, 0.25f, 0.125f);
    local->SetEnabled(false);

    Node* target = scene->CreateChild("T");
    // The copy keeps the source's local mode and takes its file attributes, here the color and the
    // disabled state, then applies them once.
    Probe* copy = static_cast<Probe*>(target->CloneComponent(local));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(IsReplicatedID(copy->GetID()));
    EXPECT_EQ(copy->color_, Color(0.5f, 0.25f, 0.125f));
    EXPECT_FALSE(copy->IsEnabled());
    EXPECT_EQ(copy->applyCalls_, 1);
    // A null source yields null.
    EXPECT_EQ(target->CloneComponent(nullptr), nullptr);
}

TEST_F(NodeTest, ApplyAttributesReachesTheSubtree)
{
    SharedPtr<Node> root(new Node(context_));
    Probe* top = root->CreateComponent<Probe>();
    Probe* deep = root->CreateChild("A")->CreateChild("B")->CreateComponent<Probe>();
    // ApplyAttributes reaches a component two levels down as well as the root's own.
    root->ApplyAttributes();
    EXPECT_EQ(top->applyCalls_, 1);
    EXPECT_EQ(deep->applyCalls_, 1);
}

TEST_F(NodeTest, NodesHeldElsewhereOutliveTheScene)
{
    SharedPtr<Node> kept;
    SharedPtr<Probe> keptProbe;
    {
        // The scene's only reference is dropped at the end of this block.
        SharedPtr<Scene> scene(new Scene(context_));
        kept = scene->CreateChild("Kept");
        kept->CreateChild("Inner");
        keptProbe = scene->CreateChild("Other")->CreateComponent<Probe>();
    }
    // Destroying the scene detaches everything held elsewhere. Kept loses its scene, parent and
    // ID, its child loses its scene, and the probe loses its node and ID.
    EXPECT_EQ(kept->GetScene(), nullptr);
    EXPECT_EQ(kept->GetParent(), nullptr);
    EXPECT_EQ(kept->GetID(), 0u);
    EXPECT_EQ(kept->GetChild(0u)->GetScene(), nullptr);
    EXPECT_EQ(keptProbe->GetNode(), nullptr);
    EXPECT_EQ(keptProbe->GetID(), 0u);
}

// Handlers that release the objects the events are about must not leave dangling pointers behind.
TEST_F(NodeTest, HandlersMayDeleteNodesAndComponents)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<Recorder> recorder(new Recorder(context_));

    // The added node is removed at once.
    recorder->action_ = [](StringHash type, VariantMap& data) {
        if (type == E_NODEADDED)
            static_cast<Node*>(data[NodeAdded::P_NODE].GetPtr())->Remove();
    };
    EXPECT_EQ(scene->CreateChild("Gone"), nullptr);
    EXPECT_EQ(scene->GetNumChildren(), 0u);

    // The added component is removed at once.
    recorder->action_ = nullptr;
    Node* holder = scene->CreateChild("Holder");
    // Likewise for a component removed from within E_COMPONENTADDED.
    recorder->action_ = [](StringHash type, VariantMap& data) {
        if (type == E_COMPONENTADDED)
            static_cast<Component*>(data[ComponentAdded::P_COMPONENT].GetPtr())->Remove();
    };
    EXPECT_EQ(holder->CreateComponent<Probe>(), nullptr);
    EXPECT_EQ(holder->GetNumComponents(), 0u);

    // Removing a component removes its node, with the scene's last reference to it.
    recorder->action_ = nullptr;
    holder->CreateComponent<Probe>();
    holder->CreateComponent<Other>();
    // Removing the first component makes the handler remove holder. That drops the scene's last
    // reference while RemoveAllComponents is still working on holder's components.
    recorder->action_ = [&](StringHash type, VariantMap& data) {
        if (type == E_COMPONENTREMOVED)
            static_cast<Node*>(data[ComponentRemoved::P_NODE].GetPtr())->Remove();
    };
    holder->RemoveAllComponents();
    EXPECT_EQ(scene->GetNumChildren(), 0u);

    // Removing a child releases its parent.
    recorder->action_ = nullptr;
    Node* parent = scene->CreateChild("Parent");
    for (int i = 0; i < 4; ++i)
        parent->CreateChild("Child")->CreateComponent<Probe>();
    // The first child removal removes parent itself from the scene while RemoveAllChildren is
    // still iterating its children.
    recorder->action_ = [&](StringHash type, VariantMap& data) {
        if (type == E_NODEREMOVED && data[NodeRemoved::P_PARENT].GetPtr() == parent)
            parent->Remove();
    };
    parent->RemoveAllChildren();
    EXPECT_EQ(scene->GetNumChildren(), 0u);

    // Each removal takes the previous sibling with it.
    recorder->action_ = nullptr;
    for (int i = 0; i < 6; ++i)
        scene->CreateChild("Sibling");
    // Each removal takes a second sibling, so the child list shrinks by two per event while
    // RemoveAllChildren walks it. The search starts at index 1 because the first child has no
    // previous sibling.
    recorder->action_ = [&](StringHash type, VariantMap& data) {
        if (type != E_NODEREMOVED)
            return;
        Node* node = static_cast<Node*>(data[NodeRemoved::P_NODE].GetPtr());
        Node* previous = nullptr;
        for (unsigned i = 1; i < scene->GetNumChildren(); ++i)
        {
            if (scene->GetChild(i) == node)
                previous = scene->GetChild(i - 1);
        }
        if (previous)
            previous->Remove();
    };
    scene->RemoveAllChildren();
    EXPECT_EQ(scene->GetNumChildren(), 0u);

    // Disabling a node whose handler destroys the whole scene.
    recorder->action_ = nullptr;
    Node* victim = scene->CreateChild("Victim");
    victim->CreateComponent<Probe>();
    victim->CreateComponent<Probe>();
    victim->CreateChild("Below");
    // Resetting the test's only reference destroys the scene from inside the first enabled event,
    // while the deep disable still has two components and a child of victim to reach.
    recorder->action_ = [&](StringHash type, VariantMap&) {
        if (type == E_NODEENABLEDCHANGED)
            scene.Reset();
    };
    victim->SetDeepEnabled(false);
    // Only the null pointer is checked; the case passes if the disable finishes without touching
    // the destroyed scene.
    EXPECT_EQ(scene.Get(), nullptr);
}

TEST_F(NodeTest, HandlerMovingTheNodeDuringAMove)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* a = scene->CreateChild("A");
    Node* b = scene->CreateChild("B");
    Node* c = scene->CreateChild("C");
    Node* moved = a->CreateChild("Moved");
    SharedPtr<Recorder> recorder(new Recorder(context_));
    // The flag keeps the handler from acting again on the removal that its own move sends.
    bool once = false;
    recorder->action_ = [&](StringHash type, VariantMap&) {
        if (type == E_NODEREMOVED && !once)
        {
            once = true;
            c->AddChild(moved);
        }
    };
    // The handler moves the node to c in the middle of the move to b.
    b->AddChild(moved);
    // The handler's move happened inside; the node ends in exactly one child list.
    const unsigned total = a->GetNumChildren() + b->GetNumChildren() + c->GetNumChildren();
    // The node must end up in exactly one child list, and that list's first entry must be the
    // node.
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(moved->GetParent()->GetChild(0u), moved);
}

TEST_F(NodeTest, ComponentRecords)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild("N", LOCAL);
    // Sets the next local component ID through the scene attribute, so the next local component
    // gets 0xff000000.
    scene->SetAttribute("Next Local Component ID", static_cast<int>(0xff000000u));
    Probe* probe = node->CreateComponent<Probe>();
    ASSERT_EQ(probe->GetID(), 0xff000000u);
    probe->value_ = 17;

    // Binary: type hash, ID, then the attribute record.
    VectorBuffer buffer;
    ASSERT_TRUE(probe->Save(buffer));
    buffer.Seek(0);
    EXPECT_EQ(buffer.ReadStringHash(), Probe::GetTypeStatic());
    // The ID is written as a plain 32-bit unsigned value.
    EXPECT_EQ(buffer.ReadUInt(), 0xff000000u);
    SharedPtr<Probe> copy(new Probe(context_));
    // Load reads the attribute record that follows; Value survives, and reading stops exactly at
    // the end of the buffer.
    ASSERT_TRUE(copy->Load(buffer));
    EXPECT_EQ(copy->value_, 17);
    EXPECT_TRUE(buffer.IsEof());

    // XML: the type name and the ID as a signed number.
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("component");
    ASSERT_TRUE(probe->SaveXML(root));
    EXPECT_EQ(root.GetAttribute("type"), "Probe");
    // As a signed 32-bit int, 0xff000000 is 4278190080 - 4294967296 = -16777216, and reading it
    // back as int and casting returns the original ID.
    EXPECT_EQ(root.GetAttribute("id"), "-16777216");
    EXPECT_EQ(static_cast<unsigned>(root.GetInt("id")), 0xff000000u);
    XMLElement attribute = root.GetChild("attribute");
    ASSERT_TRUE(attribute.NotNull());
    // The first attribute child is Probe's Value.
    EXPECT_EQ(attribute.GetAttribute("name"), "Value");
}

}

TEST_F(NodeTest, ThousandsOfNodesKeepTheirDataWhileOthersComeAndGo)
{
    // More nodes than one block of node storage holds, freed in a scattered order and made again in between,
    // with scenes (another size) among them.
    std::vector<SharedPtr<Node>> nodes;
    std::vector<SharedPtr<Scene>> scenes;
    // 12000 nodes, with a Scene made at i = 0, 3000, 6000 and 9000, so four scenes are mixed in.
    for (int i = 0; i < 12000; ++i)
    {
        nodes.emplace_back(new Node(context_));
        nodes.back()->SetName("N" + String(i));
        nodes.back()->SetPosition(Vector3((float)i, 0.0f, 0.0f));
        if (i % 3000 == 0)
            scenes.emplace_back(new Scene(context_));
    }
    // Every third node, 4000 in all starting at 0, is released, leaving holes spread across the
    // storage.
    for (int i = 0; i < 12000; i += 3)
        nodes[(size_t)i].Reset();
    // The released slots are refilled with new nodes carrying the same name and position, so the
    // check below cannot tell old and new apart.
    for (int i = 0; i < 12000; i += 3)
    {
        nodes[(size_t)i] = new Node(context_);
        nodes[(size_t)i]->SetName("N" + String(i));
        nodes[(size_t)i]->SetPosition(Vector3((float)i, 0.0f, 0.0f));
    }
    for (int i = 0; i < 12000; ++i)
    {
        ASSERT_EQ(nodes[(size_t)i]->GetName(), "N" + String(i));
        ASSERT_EQ(nodes[(size_t)i]->GetPosition().x, (float)i);
        // Each node's only reference is the one in the vector.
        ASSERT_EQ(nodes[(size_t)i]->Refs(), 1);
    }
    for (const SharedPtr<Scene>& scene : scenes)
        EXPECT_EQ(scene->GetNumChildren(), 0u);
}
