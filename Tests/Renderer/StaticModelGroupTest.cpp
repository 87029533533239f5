// StaticModelGroup and Skybox without a device: instance lists and their "Instance Nodes" attribute (with the
// bounded count and the remapping of instantiated scenes), enabled instances as transforms and bounds, ray hits
// per instance; the skybox's endless bounds and its absence from ray results.
#include "DrawableTestSupport.h"
#include "PrimitiveModelTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/Skybox.h>
#include <Morvek/Drawables/StaticModelGroup.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>

using namespace MorvekTest;

namespace
{

// Copies the raw model bytes into a string for WriteFile.
std::string Bytes(const PODVector<unsigned char>& data)
{
    return std::string(reinterpret_cast<const char*>(data.Buffer()), data.Size());
}

// Builds the "Instance Nodes" layout: a count followed by that many node IDs.
VariantVector Ints(std::initializer_list<int> values)
{
    VariantVector result;
    for (int value : values)
        result.Push(value);
    return result;
}

// No device is needed: models are written as files into a temporary resource directory and loaded
// through the resource cache.
class StaticModelGroupTest : public DrawableFixture
{
protected:
    void SetUp() override
    {
        Thread::SetMainThread();
        DrawableFixture::SetUp();
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        ASSERT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        // Box.mdl is written before any test calls GetResource on it.
        dir_.WriteFile("Models/Box.mdl", Bytes(WriteModelFile(BuildPrimitiveMesh("Box"))));
    }

    StaticModelGroup* AddGroup()
    {
        auto* group = scene_->CreateChild("Group")->CreateComponent<StaticModelGroup>();
        group->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
        return group;
    }

    // Instances are children of the scene, not of the group's node, so their positions are
    // independent of the group.
    Node* AddInstance(StaticModelGroup* group, const Vector3& position)
    {
        Node* node = scene_->CreateChild("Instance");
        node->SetPosition(position);
        group->AddInstanceNode(node);
        return node;
    }

    MorvekTest::TempDirectory dir_;
    SharedPtr<ResourceCache> cache_;
};

}

TEST_F(StaticModelGroupTest, EnabledInstancesBecomeTransformsAndBounds)
{
    StaticModelGroup* group = AddGroup();
    EXPECT_FALSE(group->GetWorldBoundingBox().defined);
    Node* a = AddInstance(group, Vector3(0, 0, 0));
    AddInstance(group, Vector3(4, 0, 0));
    Node* c = AddInstance(group, Vector3(8, 0, 0));
    c->SetEnabled(false);
    // Transforms and bounds are read after an octree update, which gathers the enabled instances.
    octree_->Update(FrameInfo());
    EXPECT_EQ(group->GetNumWorldTransforms(), 2u);
    // The instance boxes run 0.5 each side of their centres. The enabled instances at x 0 and 4
    // give -0.5 to 4.5, and the disabled one at 8 is left out.
    EXPECT_EQ(group->GetWorldBoundingBox(), BoundingBox(Vector3(-0.5f, -0.5f, -0.5f), Vector3(4.5f, 0.5f, 0.5f)));

    // Enabling the third or moving the first reaches the group with no other call.
    c->SetEnabled(true);
    // x now runs from -10.5 (a) to 8.5 (c).
    a->SetPosition(Vector3(-10, 0, 0));
    octree_->Update(FrameInfo());
    EXPECT_EQ(group->GetNumWorldTransforms(), 3u);
    EXPECT_EQ(group->GetWorldBoundingBox().min.x, -10.5f);
    EXPECT_EQ(group->GetWorldBoundingBox().max.x, 8.5f);

    // A ray through the second enabled instance names it; the first one off, the third becomes the second.
    PODVector<RayQueryResult> results;
    // With a disabled, the enabled list is the node at 4 and then c, so c is sub-object 1. The ray
    // starts at y 5 and meets the top face at 0.5, so the distance is 4.5.
    RayOctreeQuery query(results, Ray(Vector3(8, 5, 0), Vector3::DOWN), RAY_TRIANGLE);
    a->SetEnabled(false);
    octree_->Update(FrameInfo());
    octree_->Raycast(query);
    ASSERT_EQ(results.Size(), 1u);
    EXPECT_EQ(results[0].subObject_, 1u);
    EXPECT_NEAR(results[0].distance_, 4.5f, 1e-4f);
    EXPECT_NEAR(results[0].normal_.y, 1.0f, 1e-4f);
    // The hit names the group's own node, not the instance node; the instance is given only by
    // subObject_.
    EXPECT_EQ(results[0].node_, group->GetNode());

    // Every instance gone or disabled: an undefined box and no transforms.
    c->SetEnabled(false);
    // Instance 1, the node at x 4, is removed from the scene. The group is left holding a itself,
    // and a is disabled.
    group->GetInstanceNode(1)->Remove();
    octree_->Update(FrameInfo());
    group->RemoveInstanceNode(c);
    EXPECT_EQ(group->GetInstanceNode(0), a);
    EXPECT_EQ(group->GetInstanceNode(1), nullptr);
    // Any index past the list returns null.
    EXPECT_EQ(group->GetInstanceNode(7), nullptr);
    EXPECT_FALSE(group->GetWorldBoundingBox().defined);
    EXPECT_EQ(group->GetNumWorldTransforms(), 0u);
}

TEST_F(StaticModelGroupTest, InstanceNodesAttribute)
{
    StaticModelGroup* group = AddGroup();
    // An empty group still stores its count, 0.
    EXPECT_EQ(group->GetAttribute("Instance Nodes").GetVariantVector(), Ints({0}));
    Node* node = AddInstance(group, Vector3::ZERO);
    // Adding the same node twice keeps a single entry.
    group->AddInstanceNode(node);
    EXPECT_EQ(group->GetNumInstanceNodes(), 1u);
    EXPECT_EQ(group->GetAttribute("Instance Nodes").GetVariantVector(), Ints({1, (int)node->GetID()}));

    struct Case
    {
        const char* name;
        VariantVector given;
        VariantVector stored;
    };
    // The absurd count is bounded to 65536. The expected value is that count, the one given ID 5,
    // and zeros padding up to 65536 IDs, 65537 entries in all.
    VariantVector hostile = Ints({0x7fffffff, 5});
    VariantVector hostileStored = Ints({65536, 5});
    hostileStored.Resize(65537);
    for (unsigned i = 2; i < hostileStored.Size(); ++i)
        hostileStored[i] = 0;
    VariantVector mixed = Ints({2});
    mixed.Push(String("x"));
    mixed.Push(7);
    const Case cases[] = {
        {"missing IDs become 0", Ints({3, 10, 11}), Ints({3, 10, 11, 0})},
        {"negative count", Ints({-2}), Ints({0})},
        {"empty", VariantVector(), Ints({0})},
        {"extra IDs dropped", Ints({1, 4, 5, 6}), Ints({1, 4})},
        {"non-integers read as 0", mixed, Ints({2, 0, 7})},
        {"hostile count bounded", hostile, hostileStored},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<StaticModelGroup> probe(new StaticModelGroup(context_));
        // Malformed vectors are accepted and stored in their normalised form, as the cases list.
        ASSERT_TRUE(probe->SetAttribute("Instance Nodes", c.given));
        EXPECT_EQ(probe->GetAttribute("Instance Nodes").GetVariantVector(), c.stored);
    }

    // ApplyAttributes finds the existing nodes among the IDs.
    Node* first = scene_->CreateChild("First");
    // The IDs are stored at once, but the instance list changes only in ApplyAttributes, so it
    // still holds one node. ID 99999 matches no node and is skipped.
    Node* second = scene_->CreateChild("Second");
    group->SetAttribute("Instance Nodes", Ints({3, (int)first->GetID(), 99999, (int)second->GetID()}));
    EXPECT_EQ(group->GetNumInstanceNodes(), 1u);
    group->ApplyAttributes();
    ASSERT_EQ(group->GetNumInstanceNodes(), 2u);
    EXPECT_EQ(group->GetInstanceNode(0), first);
    EXPECT_EQ(group->GetInstanceNode(1), second);
}

TEST_F(StaticModelGroupTest, InstantiatedCopiesPointAtTheirOwnInstances)
{
    Node* root = scene_->CreateChild("Root");
    auto* group = root->CreateComponent<StaticModelGroup>();
    Node* instance = root->CreateChild("Instance");
    // The instance is a child of root, so saving root also saves the instance.
    group->AddInstanceNode(instance);

    VectorBuffer binary;
    ASSERT_TRUE(root->Save(binary));
    // Reading restarts at the beginning of what was just written.
    binary.Seek(0);
    // Instantiating gives the copied nodes new IDs. The group's stored ID must be remapped to the
    // copy's own child, not left pointing at the original instance.
    Node* copy = scene_->Instantiate(binary, Vector3::ZERO, Quaternion::IDENTITY);
    ASSERT_NE(copy, nullptr);
    auto* copiedGroup = copy->GetComponent<StaticModelGroup>();
    ASSERT_NE(copiedGroup, nullptr);
    ASSERT_EQ(copiedGroup->GetNumInstanceNodes(), 1u);
    EXPECT_NE(copiedGroup->GetInstanceNode(0), instance);
    EXPECT_EQ(copiedGroup->GetInstanceNode(0)->GetParent(), copy);

    VectorBuffer xml;
    ASSERT_TRUE(root->SaveXML(xml));
    xml.Seek(0);
    Node* xmlCopy = scene_->InstantiateXML(xml, Vector3::ZERO, Quaternion::IDENTITY);
    ASSERT_NE(xmlCopy, nullptr);
    auto* xmlGroup = xmlCopy->GetComponent<StaticModelGroup>();
    ASSERT_EQ(xmlGroup->GetNumInstanceNodes(), 1u);
    EXPECT_EQ(xmlGroup->GetInstanceNode(0)->GetParent(), xmlCopy);
}

TEST_F(StaticModelGroupTest, SkyboxHoldsEveryViewAndIsNeverHit)
{
    auto* skybox = scene_->CreateChild("Sky")->CreateComponent<Skybox>();
    skybox->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
    // The scale has no effect on the world bounds checked next.
    skybox->GetNode()->SetScale(10.0f);
    octree_->Update(FrameInfo());
    // The world box is the fixed ±1e8 box, not the model's scaled bounds, so every view finds the
    // skybox inside its frustum.
    EXPECT_EQ(skybox->GetWorldBoundingBox(), BoundingBox(-1e8f, 1e8f));

    // A ray at any of the three levels returns no skybox hit, although the ray starts inside the
    // box.
    for (RayQueryLevel level : {RAY_AABB, RAY_OBB, RAY_TRIANGLE})
    {
        PODVector<RayQueryResult> results;
        RayOctreeQuery query(results, Ray(Vector3::ZERO, Vector3::FORWARD), level);
        octree_->Raycast(query);
        EXPECT_TRUE(results.Empty()) << level;
    }
    // Its attributes are the static model's.
    EXPECT_EQ(skybox->GetAttributes()->Size(), context_->GetAttributes(StaticModel::GetTypeStatic())->Size());
}
