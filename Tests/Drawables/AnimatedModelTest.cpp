// Animated models without a graphics device: bone nodes, skin matrices, animation application and its LOD,
// master and follower models, the animation-state attribute and the morph weights' bookkeeping.
#include "AnimationTestSupport.h"
#include "SkinnedModelTestSupport.h"

#include <Common/TempDirectory.h>
#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/DrawableEvents.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/OctreeQuery.h>

#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Scene.h>

#include <cmath>
#include <limits>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Counts the bone-hierarchy events a node sends.
class HierarchyRecorder : public Object
{
    MORVEK_OBJECT(HierarchyRecorder, Object);

public:
    // Subscribes to that node only, so hierarchies built under other nodes are not counted.
    HierarchyRecorder(Context* context, Node* node) : Object(context)
    {
        SubscribeToEvent(node, E_BONEHIERARCHYCREATED, MORVEK_HANDLER(HierarchyRecorder, Handle));
    }
    void Handle(StringHash, VariantMap& eventData)
    {
        ++count_;
        // Keeps the raw pointer without a reference, only for comparison in the test.
        node_ = static_cast<Node*>(eventData[BoneHierarchyCreated::P_NODE].GetPtr());
    }

    int count_ = 0;
    Node* node_ = nullptr;
};

// Checks all 12 elements within 1e-4 and names the index of any that differs.
void ExpectMatrixNear(const Matrix3x4& expected, const Matrix3x4& actual)
{
    for (unsigned i = 0; i < 12; ++i)
        EXPECT_NEAR(expected.Data()[i], actual.Data()[i], 1e-4f) << "element " << i;
}

class AnimatedModelTest : public AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        scene_ = new Scene(context_);
        // node_ is weak, so a removed body node is not kept alive by the fixture.
        node_ = scene_->CreateChild("Body");
    }

    SharedPtr<Model> LoadModel(const SkinnedModelDesc& desc = SkinnedModelDesc(), const char* name = "Body.mdl")
    {
        SharedPtr<Model> model(new Model(context_));
        const PODVector<unsigned char> bytes = SkinnedBoxesModel(desc);
        MemoryBuffer source(bytes);
        EXPECT_TRUE(model->Load(source));
        model->SetName(name);
        return model;
    }

    // The resource name given here is separate from the animation name inside the file. The
    // removal test looks states up by both.
    SharedPtr<Animation> MakeAnimation(const AnimationDesc& desc, const char* resourceName)
    {
        SharedPtr<Animation> animation(new Animation(context_));
        const PODVector<unsigned char> bytes = ToPOD(KaniFile(desc));
        MemoryBuffer source(bytes);
        EXPECT_TRUE(animation->Load(source));
        animation->SetName(resourceName);
        return animation;
    }

    /// An animation putting "Upper" at a fixed position (position channel only).
    SharedPtr<Animation> UpperAt(const Vector3& position, const char* resourceName = "Anims/Lift.ani",
        const char* animationName = "Lift")
    {
        // Both keys hold the same position, so sampling at any time puts "Upper" there.
        AnimationDesc desc{animationName, 1.0f,
            {TrackDesc{"Upper", CHANNEL_POSITION,
                {KeyDesc{0.0f, position, Quaternion::IDENTITY, Vector3::ONE},
                    KeyDesc{1.0f, position, Quaternion::IDENTITY, Vector3::ONE}}}}};
        return MakeAnimation(desc, resourceName);
    }

    AnimatedModel* AddModel(Model* model, Node* node = nullptr)
    {
        auto* animated = (node ? node : node_.Get())->CreateComponent<AnimatedModel>();
        animated->SetModel(model);
        return animated;
    }

    // Runs one animation update with a 0.016 s step. Tests that apply twice pass a new frame
    // number for the second call.
    void Apply(AnimatedModel* model, unsigned frameNumber = 1)
    {
        FrameInfo frame;
        frame.frameNumber = frameNumber;
        frame.timeStep = 0.016f;
        model->Update(frame);
    }

    SharedPtr<Scene> scene_;
    WeakPtr<Node> node_;
};

TEST_F(AnimatedModelTest, SetModelBuildsTheBoneHierarchyOnceAndSendsItsEvent)
{
    SharedPtr<Model> model = LoadModel();
    SharedPtr<HierarchyRecorder> recorder(new HierarchyRecorder(context_, node_));
    auto* animated = node_->CreateComponent<AnimatedModel>();
    // Through the static model's setter, as the attribute of a base pointer and scripts call it.
    static_cast<StaticModel*>(animated)->SetModel(model);

    // Exactly one event, from the model's own node.
    EXPECT_EQ(1, recorder->count_);
    EXPECT_EQ(node_.Get(), recorder->node_);
    Node* root = node_->GetChild("Root");
    ASSERT_NE(nullptr, root);
    Node* upper = root->GetChild("Upper");
    ASSERT_NE(nullptr, upper);
    // The only child is the Root bone node; Upper nests below it at its bind position of 1.5.
    EXPECT_EQ(1u, node_->GetNumChildren());
    EXPECT_EQ(Vector3(0.0f, 1.5f, 0.0f), upper->GetPosition());
    // Bone nodes are created without replication.
    EXPECT_FALSE(upper->IsReplicated());
    EXPECT_EQ(upper, animated->GetSkeleton().GetBone("Upper")->node.Get());
    EXPECT_EQ(2u, animated->GetBatches().Size());
    EXPECT_EQ(GEOMETRY_SKINNED, animated->GetBatches()[1].geometryType);

    // Setting the same model again keeps the hierarchy: no second event, same node.
    animated->SetModel(model);
    EXPECT_EQ(1, recorder->count_);
    EXPECT_EQ(upper, node_->GetChild("Upper", true));

    // A null model removes the bone nodes and all batches.
    animated->SetModel(nullptr);
    EXPECT_EQ(0u, node_->GetNumChildren());
    EXPECT_EQ(0u, animated->GetBatches().Size());
}

TEST_F(AnimatedModelTest, ALoadedSceneLinksItsSavedBoneNodes)
{
    MorvekTest::TempDirectory dir;
    const PODVector<unsigned char> bytes = SkinnedBoxesModel();
    // The model goes into a temporary resource directory so the "Model" attribute can load it
    // through the cache by name.
    dir.WriteFile("Body.mdl", std::string(reinterpret_cast<const char*>(bytes.Buffer()), bytes.Size()));
    context_->RegisterSubsystem(new FileSystem(context_));
    auto* cache = new ResourceCache(context_);
    context_->RegisterSubsystem(cache);
    ASSERT_TRUE(cache->AddResourceDir(dir.Path().c_str()));

    auto* animated = node_->CreateComponent<AnimatedModel>();
    animated->SetAttribute("Model", ResourceRef(Model::GetTypeStatic(), "Body.mdl"));
    // Moving Upper away from its bind pose before saving shows that loading links the saved nodes
    // instead of rebuilding them.
    node_->GetChild("Upper", true)->SetPosition(Vector3(0.0f, 6.0f, 0.0f));
    struct Case
    {
        const char* name;
        bool xml;
    };
    for (const Case& c : {Case{"binary", false}, Case{"XML", true}})
    {
        SCOPED_TRACE(c.name);
        VectorBuffer saved;
        ASSERT_TRUE(c.xml ? scene_->SaveXML(saved) : scene_->Save(saved));
        SharedPtr<Scene> loaded(new Scene(context_));
        saved.Seek(0);
        ASSERT_TRUE(c.xml ? loaded->LoadXML(saved) : loaded->Load(saved));

        Node* body = loaded->GetChild("Body");
        ASSERT_NE(nullptr, body);
        auto* loadedModel = body->GetComponent<AnimatedModel>();
        ASSERT_NE(nullptr, loadedModel);
        // One child after loading: the saved bones are reused, not duplicated.
        EXPECT_EQ(1u, body->GetNumChildren());
        Node* upper = body->GetChild("Upper", true);
        ASSERT_NE(nullptr, upper);
        EXPECT_EQ(Vector3(0.0f, 6.0f, 0.0f), upper->GetPosition());
        EXPECT_EQ(upper, loadedModel->GetSkeleton().GetBone("Upper")->node.Get());
        loadedModel->UpdateGeometry(FrameInfo());
        // Skin matrix = bone world transform times inverse bind. Upper sits at 6 against a bind
        // height of 1.5, giving a translation of 4.5.
        ExpectMatrixNear(Matrix3x4(Vector3(0.0f, 4.5f, 0.0f), Quaternion::IDENTITY, 1.0f),
            loadedModel->GetSkinMatrices()[1]);
    }
}

TEST_F(AnimatedModelTest, AReloadKeepsCompatibleBonesAndRebuildsOthers)
{
    SharedPtr<Model> model = LoadModel();
    AnimatedModel* animated = AddModel(model);
    SharedPtr<Animation> lift = UpperAt(Vector3(0.0f, 3.0f, 0.0f));
    ASSERT_NE(nullptr, animated->AddAnimationState(lift));
    Node* upper = node_->GetChild("Upper", true);

    struct Case
    {
        const char* upperName;
        bool keeps;
    };
    for (const Case& c : {Case{"Upper", true}, Case{"Arm", false}})
    {
        SCOPED_TRACE(c.upperName);
        SkinnedModelDesc desc;
        desc.upperBoneName = c.upperName;
        const PODVector<unsigned char> bytes = SkinnedBoxesModel(desc);
        MemoryBuffer source(bytes);
        ASSERT_TRUE(model->Load(source));
        // Sends the reload event on the model so the animated model reacts to its new data.
        model->SendEvent(E_RELOADFINISHED);
        EXPECT_EQ(c.keeps, node_->GetChild("Upper", true) == upper);
        // When the bone names change, the hierarchy is rebuilt and the state animating Upper is
        // dropped.
        EXPECT_EQ(c.keeps ? 1u : 0u, animated->GetNumAnimationStates());
        EXPECT_NE(nullptr, node_->GetChild(c.upperName, true));
        // Still one child, so a rebuild replaced the old hierarchy rather than adding beside it.
        EXPECT_EQ(1u, node_->GetNumChildren());
    }
}

TEST_F(AnimatedModelTest, SkinMatricesFollowBoneNodesThroughTheMappings)
{
    SharedPtr<Model> model = LoadModel();
    AnimatedModel* animated = AddModel(model);
    node_->SetPosition(Vector3(5.0f, 0.0f, 0.0f));
    Node* upper = node_->GetChild("Upper", true);
    upper->SetPosition(Vector3(0.0f, 3.5f, 0.0f));
    // Moving a bone marks the skinning for a worker-thread update; UpdateGeometry clears it.
    EXPECT_EQ(UPDATE_GEOMETRY_WORKER_THREAD, animated->GetUpdateGeometryType());
    animated->UpdateGeometry(FrameInfo());
    EXPECT_EQ(UPDATE_GEOMETRY_NONE, animated->GetUpdateGeometryType());

    // The upper bone moved 2 up: its skin matrix moves the upper box's vertices by exactly that.
    const Matrix3x4 expectedUpper(Vector3(5.0f, 2.0f, 0.0f), Quaternion::IDENTITY, 1.0f);
    const Matrix3x4 expectedRoot(Vector3(5.0f, 0.0f, 0.0f), Quaternion::IDENTITY, 1.0f);
    ExpectMatrixNear(expectedUpper, animated->GetSkinMatrices()[1]);
    ExpectMatrixNear(expectedRoot, animated->GetSkinMatrices()[0]);
    // With mappings, the upper batch takes only its one mapped matrix, the upper bone's.
    const SourceBatch& upperBatch = animated->GetBatches()[1];
    ASSERT_EQ(1u, upperBatch.numWorldTransforms);
    ExpectMatrixNear(expectedUpper, upperBatch.worldTransform[0]);
    ExpectMatrixNear(expectedRoot, animated->GetBatches()[0].worldTransform[0]);

    // A bone without a node skins with the model node's transform.
    upper->Remove();
    node_->SetPosition(Vector3(7.0f, 0.0f, 0.0f));
    animated->UpdateGeometry(FrameInfo());
    ExpectMatrixNear(node_->GetWorldTransform(), animated->GetSkinMatrices()[1]);
    ExpectMatrixNear(node_->GetWorldTransform(), animated->GetBatches()[1].worldTransform[0]);
}

TEST_F(AnimatedModelTest, WithoutMappingsEveryBatchSkinsWithAllBones)
{
    SkinnedModelDesc desc;
    desc.boneMappings = false;
    AnimatedModel* animated = AddModel(LoadModel(desc));
    for (const SourceBatch& batch : animated->GetBatches())
    {
        EXPECT_EQ(2u, batch.numWorldTransforms);
        // The batches point at the skin matrix array itself rather than at copies.
        EXPECT_EQ(animated->GetSkinMatrices().Buffer(), batch.worldTransform);
    }
}

TEST_F(AnimatedModelTest, AMappingEntryBeyondTheBonesKeepsItsSlotAtTheModelTransform)
{
    for (unsigned entry : {2u, 1000000u})
    {
        SCOPED_TRACE(entry);
        SkinnedModelDesc desc;
        desc.extraMappingEntry = entry;
        Node* node = scene_->CreateChild();
        // An offset node makes the fallback transform differ from identity.
        node->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
        const String name = "Hostile" + String(entry) + ".mdl";
        DiagnosticCapture capture;
        AnimatedModel* animated = AddModel(LoadModel(desc, name.CString()), node);
        const String report = capture.TakeText();
        EXPECT_NE(NPOS, report.Find(name)) << report.CString();
        EXPECT_NE(NPOS, report.Find("names bone " + String(entry) + " of 2")) << report.CString();
        node->GetChild("Upper", true)->SetPosition(Vector3(0.0f, 9.0f, 0.0f));
        animated->UpdateGeometry(FrameInfo());
        const SourceBatch& batch = animated->GetBatches()[1];
        // The batch keeps both slots. The valid entry maps bone 1, and the bad one holds the model
        // node's transform.
        ASSERT_EQ(2u, batch.numWorldTransforms);
        ExpectMatrixNear(animated->GetSkinMatrices()[1], batch.worldTransform[0]);
        ExpectMatrixNear(node->GetWorldTransform(), batch.worldTransform[1]);
    }
}

TEST_F(AnimatedModelTest, MoreBonesThanTheShadersTakeAreReportedAndLeftOut)
{
    SkinnedModelDesc desc;
    desc.boneMappings = false;
    // 2 + 63 = 65 bones. Every skin matrix is kept, but each batch passes only the first 64.
    desc.extraBones = 63;
    DiagnosticCapture capture;
    AnimatedModel* animated = AddModel(LoadModel(desc, "Octopus.mdl"));
    const String report = capture.TakeText();
    EXPECT_NE(NPOS, report.Find("Octopus.mdl")) << report.CString();
    EXPECT_NE(NPOS, report.Find("more than 64 bones")) << report.CString();
    EXPECT_EQ(65u, animated->GetSkinMatrices().Size());
    for (const SourceBatch& batch : animated->GetBatches())
        EXPECT_EQ(64u, batch.numWorldTransforms);
}

TEST_F(AnimatedModelTest, StatesApplyByLayerReplacingBlendingAndSkippingZeroTracks)
{
    AnimatedModel* animated = AddModel(LoadModel());
    Node* upper = node_->GetChild("Upper", true);
    SharedPtr<Animation> high = UpperAt(Vector3(0.0f, 4.0f, 0.0f), "Anims/High.ani", "High");
    SharedPtr<Animation> low = UpperAt(Vector3(0.0f, 2.0f, 0.0f), "Anims/Low.ani", "Low");

    AnimationState* blend = animated->AddAnimationState(high);
    AnimationState* base = animated->AddAnimationState(low);
    ASSERT_NE(nullptr, blend);
    ASSERT_NE(nullptr, base);
    EXPECT_EQ(blend, animated->AddAnimationState(high));
    // Added first but on the higher layer, so it blends over the full-weight base.
    blend->SetLayer(1);
    blend->SetWeight(0.5f);
    base->SetWeight(1.0f);
    Apply(animated);
    EXPECT_FALSE(animated->IsAnimationDirty());
    // States sort by layer, so the base added second comes first.
    EXPECT_EQ(base, animated->GetAnimationState(0u));
    EXPECT_NEAR(3.0f, upper->GetPosition().y, 1e-5f);
    EXPECT_NEAR(3.0f, upper->GetWorldPosition().y, 1e-5f);

    // A track weight of 0 skips the track; the skeleton's reset brings back the bind pose first.
    base->SetBoneWeight("Upper", 0.0f);
    Apply(animated, 2);
    // Base skipped, the reset leaves the bind height 1.5, then the blend gives 1.5 + 0.5 × (4 −
    // 1.5) = 2.75.
    EXPECT_NEAR(2.75f, upper->GetPosition().y, 1e-5f);

    // Removal by the resource name and by the name inside the file.
    animated->RemoveAnimationState("Anims/Low.ani");
    EXPECT_EQ(nullptr, animated->GetAnimationState("Low"));
    animated->RemoveAnimationState(StringHash("High"));
    EXPECT_EQ(0u, animated->GetNumAnimationStates());
}

TEST_F(AnimatedModelTest, ModelTracksAreFoundByTheNamesOfTheirBoneNodes)
{
    AnimatedModel* animated = AddModel(LoadModel());
    AnimationState* state = animated->AddAnimationState(UpperAt(Vector3(0.0f, 4.0f, 0.0f)));
    ASSERT_NE(nullptr, state);
    Node* upper = node_->GetChild("Upper", true);
    ASSERT_NE(nullptr, upper);
    ASSERT_EQ(1u, state->GetNumTracks());
    EXPECT_EQ(upper, state->GetTracks()[0].node.Get());
    EXPECT_EQ(0u, state->GetTrackIndex("Upper"));
    // The bone node renamed: its new name finds the track, the bone's and the animation track's no longer.
    upper->SetName("Arm");
    EXPECT_EQ(0u, state->GetTrackIndex("Arm"));
    EXPECT_EQ(0u, state->GetTrackIndex(StringHash("Arm")));
    // M_MAX_UNSIGNED means no track answers to that name.
    EXPECT_EQ(M_MAX_UNSIGNED, state->GetTrackIndex("Upper"));
    state->SetBoneWeight("Arm", 0.5f);
    EXPECT_EQ(0.5f, state->GetBoneWeight(0u));
    // An unknown name reads as weight 0.
    EXPECT_EQ(0.0f, state->GetBoneWeight("Upper"));
}

TEST_F(AnimatedModelTest, TheLodThrottleAppliesEveryThirdFrameAt100)
{
    AnimatedModel* animated = AddModel(LoadModel());
    AnimationState* state = animated->AddAnimationState(UpperAt(Vector3(0.0f, 4.0f, 0.0f)));
    state->SetWeight(1.0f);
    Node* cameraNode = scene_->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 1.0f, -30.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();

    FrameInfo frame;
    frame.camera = camera;
    frame.timeStep = 0.016f;
    frame.frameNumber = 1;
    // The first batch update measures the camera's distance, 30 units away, for the animation LOD.
    animated->UpdateBatches(frame);
    // Scale the LOD so that this camera sees the model at an animation LOD distance of 100.
    animated->SetLodBias(animated->GetAnimationLodDistance() / 100.0f);
    frame.frameNumber = 2;
    animated->UpdateBatches(frame);
    ASSERT_NEAR(100.0f, animated->GetAnimationLodDistance(), 1e-3f);

    // The first update starts the timer and applies.
    animated->MarkInView(frame);
    animated->Update(frame);
    EXPECT_FALSE(animated->IsAnimationDirty());
    EXPECT_EQ(0.0f, animated->GetAnimationLodTimer());
    // At distance 100 the animation applies only on the third update; the first two leave it
    // dirty.
    const bool expectApplied[3] = {false, false, true};
    for (unsigned i = 0; i < 3; ++i)
    {
        animated->MarkAnimationDirty();
        animated->Update(frame);
        EXPECT_EQ(!expectApplied[i], animated->IsAnimationDirty()) << "frame " << i;
    }
    EXPECT_NEAR(20.0f, animated->GetAnimationLodTimer(), 1e-2f);

    // A bias that is not a number stores 0, which turns the throttle off instead of stopping the animation.
    animated->SetAnimationLodBias(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(0.0f, animated->GetAnimationLodBias());
    animated->MarkAnimationDirty();
    animated->Update(frame);
    EXPECT_FALSE(animated->IsAnimationDirty());
}

// The model is never marked in view, so Update advances nothing on its bones.
TEST_F(AnimatedModelTest, AnInvisibleModelKeepsItsBonesStillWhileStatesAdvance)
{
    AnimatedModel* animated = AddModel(LoadModel());
    AnimationState* state = animated->AddAnimationState(UpperAt(Vector3(0.0f, 4.0f, 0.0f)));
    state->SetWeight(1.0f);
    Node* upper = node_->GetChild("Upper", true);
    auto* camera = scene_->CreateChild("Camera")->CreateComponent<Camera>();
    FrameInfo frame;
    frame.camera = camera;
    frame.frameNumber = 10;
    frame.timeStep = 0.016f;

    state->AddTime(0.25f);
    animated->Update(frame);
    // The state's own time still moved by 0.25, while Upper keeps its bind height and the
    // animation stays dirty.
    EXPECT_EQ(0.25f, state->GetTime());
    EXPECT_EQ(Vector3(0.0f, 1.5f, 0.0f), upper->GetPosition());
    EXPECT_TRUE(animated->IsAnimationDirty());

    // With invisible updates allowed, the same Update applies the state and Upper reaches 4.
    animated->SetUpdateInvisible(true);
    animated->Update(frame);
    EXPECT_EQ(Vector3(0.0f, 4.0f, 0.0f), upper->GetPosition());
}

TEST_F(AnimatedModelTest, BoneBoxesUseHalfTheRadiusAndRaysTheFullOne)
{
    SkinnedModelDesc desc;
    desc.rootCollisionMask = 1;
    desc.rootRadius = 2.0f;
    AnimatedModel* animated = AddModel(LoadModel(desc));
    Apply(animated);
    const BoundingBox& box = animated->GetBoneBoundingBox();
    // The root bone's radius 2 becomes a box of half that size, from −1 to 1. The top at 2.5 comes
    // from the upper bone's box.
    EXPECT_FLOAT_EQ(-1.0f, box.min.x);
    EXPECT_FLOAT_EQ(-1.0f, box.min.y);
    EXPECT_FLOAT_EQ(2.5f, box.max.y);
    EXPECT_FLOAT_EQ(-1.0f, animated->GetWorldBoundingBox().min.x);

    PODVector<RayQueryResult> results;
    RayOctreeQuery query(results, Ray(Vector3(-10.0f, 0.0f, 0.0f), Vector3::RIGHT), RAY_TRIANGLE);
    animated->ProcessRayQuery(query, results);
    ASSERT_EQ(1u, results.Size());
    // The ray from x = −10 meets the root's full radius 2 at x = −2, a distance of 8. The hit is
    // reported as bone 0.
    EXPECT_FLOAT_EQ(8.0f, results[0].distance_);
    EXPECT_EQ(0u, results[0].subObject_);

    // The upper bone's box, in its node's space.
    results.Clear();
    RayOctreeQuery boxQuery(results, Ray(Vector3(-10.0f, 2.2f, 0.0f), Vector3::RIGHT), RAY_TRIANGLE);
    animated->ProcessRayQuery(boxQuery, results);
    ASSERT_EQ(1u, results.Size());
    // At height 2.2 the ray misses the root and hits the upper bone's box at x = −0.5, a distance
    // of 9.5, as bone 1.
    EXPECT_FLOAT_EQ(9.5f, results[0].distance_);
    EXPECT_EQ(1u, results[0].subObject_);
}

TEST_F(AnimatedModelTest, ASecondModelFollowsTheMaster)
{
    SkinnedModelDesc desc;
    desc.shiftMorph = true;
    SharedPtr<Model> model = LoadModel(desc);
    AnimatedModel* master = AddModel(model);
    AnimatedModel* follower = AddModel(model);
    // A second animated model on the same node is not the master. It takes no animation states and
    // adds no bone nodes of its own.
    EXPECT_TRUE(master->IsMaster());
    EXPECT_FALSE(follower->IsMaster());
    EXPECT_EQ(nullptr, follower->AddAnimationState(UpperAt(Vector3::ONE)));
    EXPECT_EQ(1u, node_->GetNumChildren());

    Node* upper = node_->GetChild("Upper", true);
    EXPECT_EQ(upper, follower->GetSkeleton().GetBone("Upper")->node.Get());
    upper->SetPosition(Vector3(0.0f, 2.5f, 0.0f));
    follower->UpdateGeometry(FrameInfo());
    // The follower skins with the master's bone nodes: Upper at 2.5 against a bind height of 1.5
    // gives 1.0.
    ExpectMatrixNear(Matrix3x4(Vector3(0.0f, 1.0f, 0.0f), Quaternion::IDENTITY, 1.0f), follower->GetSkinMatrices()[1]);

    Apply(master);
    const BoundingBox& masterBox = master->GetWorldBoundingBox();
    EXPECT_EQ(masterBox.min, follower->GetWorldBoundingBox().min);
    EXPECT_EQ(masterBox.max, follower->GetWorldBoundingBox().max);

    master->SetMorphWeight("Shift", 0.5f);
    // Morph weights set or reset on the master read back the same on the follower.
    EXPECT_EQ(0.5f, follower->GetMorphWeight("Shift"));
    master->ResetMorphWeights();
    EXPECT_EQ(0.0f, follower->GetMorphWeight("Shift"));
}

TEST_F(AnimatedModelTest, TheAnimationStatesAttributeClampsItsCount)
{
    AnimatedModel* animated = AddModel(LoadModel());
    VariantVector value;
    // The first value is the state count, followed by six values per state: animation, start bone,
    // looped, weight, time and layer.
    value.Push(300);
    for (unsigned i = 0; i < 300; ++i)
    {
        value.Push(ResourceRef(Animation::GetTypeStatic(), String::EMPTY));
        value.Push(String("Upper"));
        value.Push(true);
        value.Push(0.5f);
        value.Push(0.0f);
        value.Push(2);
    }
    animated->SetAttribute("Animation States", value);
    // 300 requested states are clamped to 256, and each keeps its record's layer of 2.
    EXPECT_EQ(256u, animated->GetNumAnimationStates());
    EXPECT_EQ(2, animated->GetAnimationState(255u)->GetLayer());

    // A count of 2 with only four values, less than one full record; both states are still
    // created, without animations.
    VariantVector shortValue;
    shortValue.Push(2);
    for (int i = 0; i < 4; ++i)
        shortValue.Push(i);
    animated->SetAttribute("Animation States", shortValue);
    ASSERT_EQ(2u, animated->GetNumAnimationStates());
    EXPECT_EQ(nullptr, animated->GetAnimationState(1u)->GetAnimation());

    const VariantVector saved = animated->GetAttribute("Animation States").GetVariantVector();
    // Saved as the count plus six values per state: 1 + 2 × 6 = 13.
    EXPECT_EQ(13u, saved.Size());
    EXPECT_EQ(2, saved[0].GetInt());
}

TEST_F(AnimatedModelTest, MorphWeightsCloneOnTheFirstPositiveWeight)
{
    SkinnedModelDesc desc;
    desc.shiftMorph = true;
    AnimatedModel* animated = AddModel(LoadModel(desc));
    ASSERT_EQ(2u, animated->GetNumMorphs());

    animated->SetMorphWeight(0u, 0.0f);
    // A zero weight clones nothing, and the geometry keeps its single buffer.
    EXPECT_TRUE(animated->GetMorphVertexBuffers().Empty());
    EXPECT_EQ(1u, animated->GetBatches()[0].geometry->GetNumVertexBuffers());

    animated->SetMorphWeight(0u, 1.5f);
    // 1.5 is clamped to 1. A positive weight clones a dynamic, shadowed buffer holding only
    // positions.
    EXPECT_EQ(1.0f, animated->GetMorphWeight(0u));
    ASSERT_EQ(1u, animated->GetMorphVertexBuffers().Size());
    VertexBuffer* clone = animated->GetMorphVertexBuffers()[0];
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ((unsigned)MASK_POSITION, clone->GetElementMask());
    EXPECT_TRUE(clone->IsDynamic());
    EXPECT_TRUE(clone->IsShadowed());
    for (const SourceBatch& batch : animated->GetBatches())
    {
        // Each batch draws positions from the clone as buffer 1, and buffer 0 no longer supplies
        // them.
        ASSERT_EQ(2u, batch.geometry->GetNumVertexBuffers());
        EXPECT_EQ(clone, batch.geometry->GetVertexBuffer(1));
        EXPECT_EQ((unsigned)MASK_POSITION, batch.geometry->GetVertexElementMask(1));
        EXPECT_EQ(0u, batch.geometry->GetVertexElementMask(0) & MASK_POSITION);
    }
    EXPECT_EQ(UPDATE_GEOMETRY_MAIN_THREAD, animated->GetUpdateGeometryType());

    // Setting the stored weight again changes nothing; without a device the morphs wait.
    animated->UpdateGeometry(FrameInfo());
    EXPECT_EQ(UPDATE_GEOMETRY_MAIN_THREAD, animated->GetUpdateGeometryType());

    animated->SetMorphWeight(1u, 0.999f);
    const PODVector<unsigned char> bytes = animated->GetAttribute("Morphs").GetBuffer();
    ASSERT_EQ(2u, bytes.Size());
    // Weights are stored as bytes: 1.0 → 255 and 0.999 × 255 = 254.7 → 254.
    EXPECT_EQ(255, bytes[0]);
    EXPECT_EQ(254, bytes[1]);
    PODVector<unsigned char> half;
    half.Push(128);
    // A single byte of 128 sets morph 0, Stretch, to 128/255.
    animated->SetAttribute("Morphs", half);
    EXPECT_NEAR(128.0f / 255.0f, animated->GetMorphWeight("Stretch"), 1e-6f);
}

}
