// Instantiating binary and XML node records as new children with fresh IDs and resolved ID attributes.
#include "SceneFileTestSupport.h"

#include <Morvek/Resources/XMLFile.h>

#include <set>

using namespace MorvekTest;

namespace
{

// Fixture for the instantiate tests: the constructor builds a prefab in source_, and each test
// saves it as a binary record or XML text, instantiates copies and checks their IDs and
// references.
class SceneFileInstantiateTest : public SceneFixture
{
protected:
    // source_ owns the whole tree, so prefab_ and the nodes made below stay alive for the test.
    SceneFileInstantiateTest() : source_(new Scene(context_))
    {
        // A prefab whose probes point at its root, its other child and a component inside it.
        prefab_ = source_->CreateChild("Prefab");
        // A scale of 3 that is not a default, so the tests can see that instantiation sets
        // position and rotation but keeps the stored scale.
        prefab_->SetScale(Vector3(3.0f, 3.0f, 3.0f));
        Node* left = prefab_->CreateChild("Left");
        // Right is local, so the record holds local IDs; ModeDecidesTheRanges checks that they
        // stay local in a copy.
        Node* right = prefab_->CreateChild("Right", LOCAL);
        Other* other = right->CreateComponent<Other>();
        Probe* probe = left->CreateComponent<Probe>();
        probe->targetNode_ = static_cast<int>(prefab_->GetID());
        probe->targetComponent_ = static_cast<int>(other->GetID());
        // ExpectResolved expects the first element to stay 2 and Right's ID to be remapped. 777
        // belongs to no node in the record, so it must come back as 0.
        probe->targetNodes_ = VariantVector{Variant(2), Variant(static_cast<int>(right->GetID())), Variant(777)};
        // Outside the prefab: kept as stored.
        Node* outside = source_->CreateChild("Outside");
        // The probe sits on Right, inside the prefab, but points at Outside. Because Outside is
        // not in the record, that ID must stay unchanged in every copy.
        Probe* outsideProbe = right->CreateComponent<Probe>(LOCAL);
        outsideProbe->targetNode_ = static_cast<int>(outside->GetID());
    }

    // Every node and component ID in the subtree.
    static void CollectIDs(Node* node, std::set<unsigned>& nodes, std::set<unsigned>& components)
    {
        // The sets are keyed by ID, so the size checks below also prove that no ID repeats within
        // one subtree.
        nodes.insert(node->GetID());
        for (unsigned i = 0; i < node->GetNumComponents(); ++i)
            components.insert(node->GetComponents()[i]->GetID());
        for (unsigned i = 0; i < node->GetNumChildren(); ++i)
            CollectIDs(node->GetChild(i), nodes, components);
    }

    // The probes of a copy refer inside that copy.
    static void ExpectResolved(Node* copy)
    {
        Node* left = copy->GetChild("Left");
        Node* right = copy->GetChild("Right");
        // A failed ASSERT only leaves this helper. The test that called it goes on running.
        ASSERT_TRUE(left && right);
        auto* probe = left->GetComponent<Probe>();
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->targetNode_, static_cast<int>(copy->GetID()));
        EXPECT_EQ(probe->targetComponent_, static_cast<int>(right->GetComponent<Other>()->GetID()));
        ASSERT_EQ(probe->targetNodes_.Size(), 3u);
        EXPECT_EQ(probe->targetNodes_[0].GetInt(), 2);
        EXPECT_EQ(probe->targetNodes_[1].GetInt(), static_cast<int>(right->GetID()));
        // Not part of the data: no node stands for it.
        EXPECT_EQ(probe->targetNodes_[2].GetInt(), 0);
        // A count of exactly one shows the probe's apply step ran once for each copy, not once for
        // each resolved attribute.
        EXPECT_EQ(probe->applyCalls_, 1);
    }

    SharedPtr<Scene> source_;
    // This pointer does not own the prefab; source_ keeps it alive.
    Node* prefab_ = nullptr;
};

}

// Both copies go back into source_, where the prefab's stored IDs are already in use, so the
// loader has to hand out fresh ones.
TEST_F(SceneFileInstantiateTest, BinaryPrefabTwiceGivesDisjointIDs)
{
    const PODVector<unsigned char> record = SaveNodeRecord(prefab_);
    const unsigned outsideID = source_->GetChild("Outside")->GetID();

    // Instantiated into the scene it came from, where every stored ID is taken.
    Node* copies[2];
    for (int i = 0; i < 2; ++i)
    {
        // A new MemoryBuffer is made on each pass because reading moves its position. The record
        // itself is saved once and reused.
        MemoryBuffer buffer(record);
        copies[i] = source_->Instantiate(buffer, Vector3(10.0f * i, 0.0f, 0.0f), Quaternion(90.0f, Vector3::UP));
        ASSERT_TRUE(copies[i]);
        EXPECT_EQ(copies[i]->GetParent(), source_.Get());
        EXPECT_EQ(copies[i]->GetPosition(), Vector3(10.0f * i, 0.0f, 0.0f));
        EXPECT_EQ(copies[i]->GetRotation(), Quaternion(90.0f, Vector3::UP));
        // The scale stays as loaded.
        EXPECT_EQ(copies[i]->GetScale(), Vector3(3.0f, 3.0f, 3.0f));
        ExpectResolved(copies[i]);
        // This ID points outside the prefab, so each copy still refers to the original Outside
        // node.
        EXPECT_EQ(copies[i]->GetChild("Right")->GetComponent<Probe>()->targetNode_, static_cast<int>(outsideID));
    }

    // Index 0 is the original and 1 and 2 are the copies. The inner loop runs j > i, which covers
    // all three pairs once.
    std::set<unsigned> nodes[3], components[3];
    CollectIDs(prefab_, nodes[0], components[0]);
    CollectIDs(copies[0], nodes[1], components[1]);
    CollectIDs(copies[1], nodes[2], components[2]);
    for (int i = 0; i < 3; ++i)
    {
        // Three nodes (Prefab, Left, Right) and three components (Other, Left's Probe, Right's
        // local Probe).
        EXPECT_EQ(nodes[i].size(), 3u);
        EXPECT_EQ(components[i].size(), 3u);
        for (int j = i + 1; j < 3; ++j)
        {
            for (unsigned id : nodes[i])
                EXPECT_EQ(nodes[j].count(id), 0u);
            for (unsigned id : components[i])
                EXPECT_EQ(components[j].count(id), 0u);
        }
    }
}

TEST_F(SceneFileInstantiateTest, ModeDecidesTheRanges)
{
    const PODVector<unsigned char> record = SaveNodeRecord(prefab_);
    // An empty scene, so no stored ID clashes here and only the mode decides the range.
    SharedPtr<Scene> scene(new Scene(context_));

    MemoryBuffer replicated(record);
    Node* copy = scene->Instantiate(replicated, Vector3::ZERO, Quaternion::IDENTITY);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->IsReplicated());
    EXPECT_TRUE(copy->GetChild("Left")->IsReplicated());
    // Stored local objects stay local.
    EXPECT_FALSE(copy->GetChild("Right")->IsReplicated());

    MemoryBuffer local(record);
    // In LOCAL mode every ID goes into the local range, including those of objects stored as
    // replicated.
    Node* localCopy = scene->Instantiate(local, Vector3::ZERO, Quaternion::IDENTITY, LOCAL);
    ASSERT_TRUE(localCopy);
    std::set<unsigned> nodes, components;
    CollectIDs(localCopy, nodes, components);
    for (unsigned id : nodes)
        EXPECT_FALSE(IsReplicatedID(id));
    for (unsigned id : components)
        EXPECT_FALSE(IsReplicatedID(id));
}

TEST_F(SceneFileInstantiateTest, XMLPrefabTwice)
{
    const std::string text = SaveXMLText(prefab_);
    SharedPtr<Scene> scene(new Scene(context_));
    Node* copies[2];
    for (int i = 0; i < 2; ++i)
    {
        // The buffer spans exactly the text's bytes, without a terminating null.
        MemoryBuffer buffer(text.data(), static_cast<unsigned>(text.size()));
        copies[i] = scene->InstantiateXML(buffer, Vector3(1.0f, 2.0f, 3.0f), Quaternion::IDENTITY);
        ASSERT_TRUE(copies[i]);
        EXPECT_EQ(copies[i]->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
        ExpectResolved(copies[i]);
    }
    std::set<unsigned> nodes[2], components[2];
    CollectIDs(copies[0], nodes[0], components[0]);
    CollectIDs(copies[1], nodes[1], components[1]);
    for (unsigned id : nodes[0])
        EXPECT_EQ(nodes[1].count(id), 0u);
    for (unsigned id : components[0])
        EXPECT_EQ(components[1].count(id), 0u);
}

TEST_F(SceneFileInstantiateTest, SceneDocumentInstantiatesAsANode)
{
    SharedPtr<Scene> other(new Scene(context_));
    other->SetName("Level");
    other->SetTimeScale(4.0f);
    other->CreateChild("Inside")->CreateComponent<Probe>()->value_ = 3;

    SharedPtr<Scene> scene(new Scene(context_));
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    ASSERT_TRUE(xml->FromString(SaveXMLText(other).c_str()));
    // This overload takes an already parsed element. Here it is the document's scene root, which
    // gets loaded as a plain node.
    Node* node = scene->InstantiateXML(xml->GetRoot(), Vector3::ZERO, Quaternion::IDENTITY);
    ASSERT_TRUE(node);
    // The scene's attributes that nodes lack are skipped.
    EXPECT_EQ(node->GetName(), "Level");
    EXPECT_FLOAT_EQ(scene->GetTimeScale(), 1.0f);
    ASSERT_TRUE(node->GetChild("Inside"));
    EXPECT_EQ(node->GetChild("Inside")->GetComponent<Probe>()->value_, 3);
}

TEST_F(SceneFileInstantiateTest, FailureLeavesNothingBehind)
{
    PODVector<unsigned char> record = SaveNodeRecord(prefab_);
    // Cutting three bytes off the end makes the load fail only after the root node has been
    // created.
    record.Resize(record.Size() - 3);
    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateChild("Existing");
    // The recorder captures the events sent through context_, so the test can see what was
    // announced.
    Recorder recorder(context_);

    MemoryBuffer buffer(record);
    EXPECT_FALSE(scene->Instantiate(buffer, Vector3::ZERO, Quaternion::IDENTITY));
    EXPECT_EQ(scene->GetNumChildren(true), 1u);
    // The partly built node was announced and then removed.
    ASSERT_FALSE(recorder.records_.empty());
    EXPECT_EQ(recorder.records_.back().type_, E_NODEREMOVED);

    // Unreadable XML and a null element create nothing at all.
    recorder.records_.clear();
    // Five bytes of an unclosed tag, which cannot be parsed.
    MemoryBuffer badXML("<node", 5);
    EXPECT_FALSE(scene->InstantiateXML(badXML, Vector3::ZERO, Quaternion::IDENTITY));
    EXPECT_FALSE(scene->InstantiateXML(XMLElement(), Vector3::ZERO, Quaternion::IDENTITY));
    EXPECT_TRUE(recorder.records_.empty());
    EXPECT_EQ(scene->GetNumChildren(true), 1u);

    // A stream too short for the root's ID neither.
    const PODVector<unsigned char> shortRecord{1, 0};
    MemoryBuffer tooShort(shortRecord);
    EXPECT_FALSE(scene->Instantiate(tooShort, Vector3::ZERO, Quaternion::IDENTITY));
    EXPECT_TRUE(recorder.records_.empty());
    EXPECT_EQ(scene->GetNumChildren(true), 1u);
}
