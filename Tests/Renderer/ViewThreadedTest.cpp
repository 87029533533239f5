// The visibility pass on real worker threads: slices merged in order find exactly what brute force finds.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Renderer/Material.h>

using namespace MorvekTest;

namespace
{

/// A box whose geometry is updated where it says.
class UpdatedBox : public TestBox
{
    MORVEK_OBJECT(UpdatedBox, TestBox);

public:
    explicit UpdatedBox(Context* context) : TestBox(context) {}
    UpdateGeometryType GetUpdateGeometryType() override { return updateType_; }

    UpdateGeometryType updateType_ = UPDATE_GEOMETRY_NONE;
};

class ViewThreaded : public ViewFixture
{
protected:
    void SetUp() override { SetUpViews(3); }
};

}

TEST_F(ViewThreaded, VisibilityInParallelMatchesBruteForce)
{
    ASSERT_EQ(queue_->GetNumThreads(), 3u);
    BuildCrowd(2500);
    Zone* zone = AddZone(Vector3(0.0f, 0.0f, 40.0f), 30.0f, 2);
    ShowScene();
    // A second view of the same scene through a render target: both prepared in one frame.
    Camera* back = scene_->CreateChild("Back")->CreateComponent<Camera>();
    back->SetFarClip(150.0f);
    back->GetNode()->SetDirection(Vector3::BACK);
    renderer_->SetViewport(1, new Viewport(context_, scene_, back));

    for (unsigned frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        cameraNode_->SetRotation(Quaternion(5.0f * frame, 40.0f * frame, 0.0f));
        Frame();
        ASSERT_EQ(renderer_->GetNumViews(), 2u);
        View* backView = renderer_->GetView(0);
        View* frontView = renderer_->GetView(1);
        ExpectSeesWhatItShould(frontView);
        // The zone assigned on a worker thread is the one holding each centre.
        for (Drawable* drawable : frontView->GetGeometries())
        {
            const bool inZone = zone->IsInside(drawable->GetWorldBoundingBox().Center());
            EXPECT_EQ(drawable->GetZone() == zone, inZone);
        }
        ASSERT_NE(backView, nullptr);
        EXPECT_EQ(backView->GetCamera(), back);
        EXPECT_EQ(renderer_->GetNumGeometries(true),
            frontView->GetGeometries().Size() + backView->GetGeometries().Size());
    }
}

TEST_F(ViewThreaded, FewerDrawablesThanThreads)
{
    ShowScene();
    AddBox(Vector3(0.0f, 0.0f, 10.0f));
    AddBox(Vector3(1.0f, 0.0f, 12.0f));
    Frame();
    ExpectSeesWhatItShould(renderer_->GetView(0));
    EXPECT_EQ(renderer_->GetNumGeometries(), 2u);
}

TEST_F(ViewThreaded, SplitOctreeWalkFindsTheSerialWalkInItsOrder)
{
    // A deep tree with drawables of many sizes, so that they sit in octants of every level.
    octree_->SetSize(BoundingBox(-256.0f, 256.0f), 8);
    std::mt19937 random(99);
    std::uniform_real_distribution<float> coordinate(-140.0f, 140.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (unsigned i = 0; i < 2500; ++i)
    {
        const float size = unit(random) < 0.04f ? 10.0f + 60.0f * unit(random) : 0.1f + 2.0f * unit(random);
        TestBox* box = AddBox(Vector3(coordinate(random), coordinate(random), coordinate(random)), size);
        if (i % 5 == 1)
            box->SetViewMask(0x2);
        if (i % 97 == 0)
            box->SetOccluder(true);
    }
    for (unsigned i = 0; i < 6; ++i)
        AddZone(Vector3(coordinate(random), coordinate(random), coordinate(random)), 5.0f + 20.0f * unit(random), i);
    for (unsigned i = 0; i < 30; ++i)
        AddLight(Vector3(coordinate(random), coordinate(random), coordinate(random)), LIGHT_POINT, Color::WHITE);
    camera_->SetViewMask(~0x2u);
    camera_->SetFov(90.0f);
    ShowScene();

    PODVector<Drawable*> serial;
    PODVector<Drawable*> serialZones;
    PODVector<OctreeQueryPart> parts;
    for (unsigned frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        cameraNode_->SetRotation(Quaternion(10.0f * frame, 75.0f * frame, 0.0f));
        Frame();
        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);

        // The main thread's walk of the same tree, in one piece.
        FrustumOctreeQuery query(serial, camera_->GetFrustum(), DRAWABLE_GEOMETRY, camera_->GetViewMask());
        octree_->GetDrawables(query);
        ASSERT_GT(serial.Size(), 200u);
        EXPECT_TRUE(view->GetGeometries() == serial)
            << view->GetGeometries().Size() << " found, " << serial.Size() << " expected";
        ZoneOccluderOctreeQuery zoneQuery(serialZones, camera_->GetFrustum(), DRAWABLE_ZONE, camera_->GetViewMask());
        octree_->GetDrawables(zoneQuery);
        PODVector<Drawable*> zones;
        for (Drawable* drawable : serialZones)
        {
            if (drawable->GetDrawableFlags() & DRAWABLE_ZONE)
                zones.Push(drawable);
        }
        EXPECT_TRUE(view->GetZones() == zones);
        ExpectSeesWhatItShould(view);

        // The tree is deep enough for the walk to be shared out in many parts.
        octree_->SplitQuery(query, octree_->GetNumDrawables() / 32, parts);
        EXPECT_GT(parts.Size(), 16u);
    }
}

TEST_F(ViewThreaded, RunsThatCheckWhatTheyWalkKeepTheSerialOrder)
{
    // No zones and no occlusion: each run of the walk checks its own drawables. A zone added later brings back the
    // separate checks; removed again, the tree counts none.
    BuildCrowd(2500, 777);
    camera_->SetViewOverrideFlags(VO_DISABLE_OCCLUSION);
    camera_->SetFov(90.0f);
    ShowScene();
    ASSERT_EQ(octree_->GetNumZones(), 0u);
    PODVector<Drawable*> serial;
    Node* zoneNode = nullptr;
    for (unsigned frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        if (frame == 2)
        {
            zoneNode = AddZone(Vector3(0.0f, 0.0f, 40.0f), 30.0f, 2)->GetNode();
            Frame();
            EXPECT_EQ(octree_->GetNumZones(), 1u);
            // Moving between octants keeps the count.
            zoneNode->SetPosition(Vector3(5.0f, 90.0f, -40.0f));
        }
        if (frame == 3)
            zoneNode->Remove();
        cameraNode_->SetRotation(Quaternion(7.0f * frame, 50.0f * frame, 0.0f));
        Frame();
        EXPECT_EQ(octree_->GetNumZones(), frame == 2 ? 1u : 0u);
        View* view = renderer_->GetView(0);
        ExpectSeesWhatItShould(view);

        // The serial walk's order, less what the checks drop.
        const Visible expected = BruteForce();
        FrustumOctreeQuery query(serial, camera_->GetFrustum(), DRAWABLE_GEOMETRY, camera_->GetViewMask());
        octree_->GetDrawables(query);
        PODVector<Drawable*> ordered;
        for (Drawable* drawable : serial)
        {
            if (expected.geometries.count(drawable))
                ordered.Push(drawable);
        }
        ASSERT_GT(ordered.Size(), 200u);
        EXPECT_TRUE(view->GetGeometries() == ordered)
            << view->GetGeometries().Size() << " found, " << ordered.Size() << " expected";
        for (Drawable* drawable : view->GetGeometries())
        {
            const Vector3 center = drawable->GetWorldBoundingBox().Center();
            const Matrix3x4& viewMatrix = camera_->GetView();
            const Vector3 viewZ(viewMatrix.m20, viewMatrix.m21, viewMatrix.m22);
            EXPECT_NEAR(drawable->GetMinZ() + drawable->GetMaxZ(), 2.0f * (viewZ.DotProduct(center) + viewMatrix.m23),
                1e-3f);
        }
    }
}

TEST_F(ViewThreaded, RunsSortGeometriesForBatchesInTheSerialOrder)
{
    // Runs that check what they walk also sort the geometries by where their geometry is updated and note those
    // with batches; the lists and the base queue's instances keep the order of the visible geometries, with and
    // without visible lights.
    context_->RegisterFactory<UpdatedBox>();
    SharedPtr<Material> material(new Material(context_));
    Model* boxModel = cache_->GetResource<Model>("Models/Box.mdl");
    ASSERT_NE(boxModel, nullptr);
    std::mt19937 random(4242);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    for (unsigned i = 0; i < 2400; ++i)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(Vector3(coordinate(random), coordinate(random), coordinate(random)));
        if (i % 4 == 0)
        {
            auto* model = node->CreateComponent<StaticModel>();
            model->SetModel(boxModel);
            model->SetMaterial(material);
        }
        else
            node->CreateComponent<UpdatedBox>()->updateType_ = (UpdateGeometryType)(i % 3);
    }
    camera_->SetViewOverrideFlags(VO_DISABLE_OCCLUSION);
    camera_->SetFov(90.0f);
    ShowScene();
    for (unsigned frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        if (frame == 2)
            AddLight(Vector3(0.0f, 0.0f, 20.0f), LIGHT_POINT, Color::WHITE, 30.0f);
        cameraNode_->SetRotation(Quaternion(0.0f, 60.0f * frame, 0.0f));
        Frame();
        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetLights().Size(), frame == 2 ? 1u : 0u);
        ASSERT_GT(view->GetGeometries().Size(), 400u);

        PODVector<Drawable*> nonThreaded;
        PODVector<Drawable*> threaded;
        PODVector<const Matrix3x4*> transforms;
        for (Drawable* drawable : view->GetGeometries())
        {
            if (drawable->GetUpdateGeometryType() == UPDATE_GEOMETRY_MAIN_THREAD)
                nonThreaded.Push(drawable);
            else if (drawable->GetUpdateGeometryType() == UPDATE_GEOMETRY_WORKER_THREAD)
                threaded.Push(drawable);
            if (drawable->GetType() == StaticModel::GetTypeStatic())
                transforms.Push(&drawable->GetNode()->GetWorldTransform());
        }
        EXPECT_TRUE(view->GetNonThreadedGeometries() == nonThreaded);
        EXPECT_TRUE(view->GetThreadedGeometries() == threaded);
        if (frame == 2)
            continue;
        // One material and one geometry: every visible model is an instance of the base pass's one group.
        BatchQueue* base = view->GetBatchQueue(view->GetBasePassName());
        ASSERT_NE(base, nullptr);
        ASSERT_EQ(base->batchGroups_.Size(), 1u);
        ASSERT_TRUE(base->batches_.Empty());
        const PODVector<BatchInstance>& instances = base->batchGroups_.Begin()->second_.instances;
        ASSERT_EQ(instances.Size(), transforms.Size());
        for (unsigned i = 0; i < instances.Size(); ++i)
            EXPECT_EQ(instances[i].worldTransform, transforms[i]) << i;
    }
}
