// Replication states attached to nodes and scenes: the IDs they are given, and either one going first.
#include "SceneTestSupport.h"

#include <Morvek/Scene/ReplicationState.h>

#include <memory>
#include <set>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

std::set<unsigned> Dirty(const ReplicationState& state)
{
    std::set<unsigned> ids;
    for (auto i = state.GetDirtyNodes().Begin(); i != state.GetDirtyNodes().End(); ++i)
        ids.insert(*i);
    return ids;
}

class ReplicationStateTest : public SceneFixture
{
};

TEST_F(ReplicationStateTest, AttachedStatesReceiveTheIDsOfWhatChanges)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* a = scene->CreateChild("A");
    Node* b = a->CreateChild("B");
    Node* local = scene->CreateChild("Local", LOCAL);
    EXPECT_EQ(a->GetNetworkState(), nullptr);

    // A node's attach makes its network state once and enters its own ID only.
    ReplicationState nodeState;
    a->AttachReplicationState(&nodeState);
    a->AttachReplicationState(&nodeState);
    a->AttachReplicationState(nullptr);
    ASSERT_NE(a->GetNetworkState(), nullptr);
    EXPECT_EQ(a->GetNetworkState()->replicationStates_.Size(), 1u);
    EXPECT_EQ(b->GetNetworkState(), nullptr);
    EXPECT_EQ(Dirty(nodeState), (std::set<unsigned>{a->GetID()}));

    // The node's replicated content changing enters it again; another node's does not.
    nodeState.ClearDirtyNodes();
    b->CreateComponent<Probe>();
    EXPECT_TRUE(Dirty(nodeState).empty());
    a->CreateComponent<Probe>();
    EXPECT_EQ(Dirty(nodeState), (std::set<unsigned>{a->GetID()}));

    // A scene's attach enters every replicated node, the scene included, and no local one.
    ReplicationState sceneState;
    scene->AttachReplicationState(&sceneState);
    EXPECT_NE(scene->GetNetworkState(), nullptr);
    EXPECT_EQ(Dirty(sceneState), (std::set<unsigned>{scene->GetID(), a->GetID(), b->GetID()}));
    EXPECT_EQ(Dirty(sceneState).count(local->GetID()), 0u);

    // A watched node leaving the scene is entered under the ID it had.
    nodeState.ClearDirtyNodes();
    const unsigned aID = a->GetID();
    SharedPtr<Node> kept(a);
    a->Remove();
    EXPECT_EQ(a->GetID(), 0u);
    EXPECT_EQ(Dirty(nodeState), (std::set<unsigned>{aID}));

    // A node without an ID is watched from its attach on and entered once it has one.
    ReplicationState looseState;
    SharedPtr<Node> loose(new Node(context_));
    loose->AttachReplicationState(&looseState);
    EXPECT_TRUE(Dirty(looseState).empty());
    scene->AddChild(loose);
    EXPECT_EQ(Dirty(looseState), (std::set<unsigned>{loose->GetID()}));
}

TEST_F(ReplicationStateTest, StatesAndNodesMayGoInEitherOrder)
{
    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<Node> node(scene->CreateChild("A"));
    auto first = std::make_unique<ReplicationState>();
    ReplicationState second;
    node->AttachReplicationState(first.get());
    node->AttachReplicationState(&second);
    scene->AttachReplicationState(first.get());

    // A state gone first leaves the nodes that listed it.
    first.reset();
    ASSERT_NE(node->GetNetworkState(), nullptr);
    EXPECT_EQ(node->GetNetworkState()->replicationStates_.Size(), 1u);
    EXPECT_EQ(node->GetNetworkState()->replicationStates_[0], &second);
    EXPECT_TRUE(scene->GetNetworkState()->replicationStates_.Empty());
    second.ClearDirtyNodes();
    node->CreateComponent<Probe>();
    EXPECT_EQ(Dirty(second), (std::set<unsigned>{node->GetID()}));

    // A node gone first leaves nothing for the state to touch when it goes.
    node->Remove();
    node.Reset();
}

}
