// Checks that preparing views allocates nothing once warm: definition, the octree update, the events and the
// visibility pass over worker threads with an occluder drawn into the occlusion buffer, with a moving camera.
#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/View.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Scene/Scene.h>

#include "AllocationTestSupport.h"

#include <Common/EngineHarness.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class ViewBox : public Drawable
{
    MORVEK_OBJECT(ViewBox, Drawable);

public:
    explicit ViewBox(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
    {
        boundingBox_ = BoundingBox(-1.0f, 1.0f);
    }

protected:
    void OnWorldBoundingBoxUpdate() override
    {
        worldBoundingBox_ = boundingBox_.Transformed(GetNode()->GetWorldTransform());
    }
};

/// A 4 x 10 wall facing the camera that draws its two triangles into the occlusion buffer.
class ViewWall : public Drawable
{
    MORVEK_OBJECT(ViewWall, Drawable);

public:
    explicit ViewWall(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
    {
        boundingBox_ = BoundingBox(Vector3(-2.0f, -5.0f, -0.1f), Vector3(2.0f, 5.0f, 0.1f));
        SetOccluder(true);
    }

    unsigned GetNumOccluderTriangles() override { return 2; }
    bool DrawOcclusion(OcclusionBuffer* buffer) override
    {
        // Clockwise on screen seen from -Z.
        static const Vector3 corners[] = {Vector3(-2.0f, 5.0f, 0.0f), Vector3(2.0f, 5.0f, 0.0f),
            Vector3(2.0f, -5.0f, 0.0f), Vector3(-2.0f, 5.0f, 0.0f), Vector3(2.0f, -5.0f, 0.0f),
            Vector3(-2.0f, -5.0f, 0.0f)};
        return buffer->AddTriangles(GetNode()->GetWorldTransform(), corners, sizeof(Vector3), 0, 6);
    }

protected:
    void OnWorldBoundingBoxUpdate() override
    {
        worldBoundingBox_ = boundingBox_.Transformed(GetNode()->GetWorldTransform());
    }
};

class ViewAllocation : public EngineWindowTest
{
};

}

TEST_F(ViewAllocation, WarmViewUpdatesAllocateNothing)
{
    VariantMap parameters = WindowParameters();
    parameters["WorkerThreads"] = true;
    Initialize(parameters);
    context_->RegisterFactory<ViewBox>();
    context_->RegisterFactory<ViewWall>();
    Renderer* renderer = context_->GetSubsystem<Renderer>();
    Time* time = context_->GetSubsystem<Time>();
    ASSERT_TRUE(renderer->IsInitialized());

    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateComponent<Octree>();
    Node* cameraNode = scene->CreateChild("Camera");
    Camera* camera = cameraNode->CreateComponent<Camera>();
    for (int i = 0; i < 2000; ++i)
    {
        Node* node = scene->CreateChild();
        node->SetPosition(Vector3((float)(i % 40) * 3.0f - 60.0f, (float)(i % 7) - 3.0f, (float)(i / 40) * 3.0f));
        node->CreateComponent<ViewBox>();
    }
    for (int i = 0; i < 8; ++i)
    {
        Node* node = scene->CreateChild();
        node->SetPosition(Vector3((float)i * 10.0f - 40.0f, 2.0f, 30.0f));
        node->CreateComponent<Light>()->SetRange(20.0f);
        auto* zone = scene->CreateChild()->CreateComponent<Zone>();
        zone->GetNode()->SetPosition(Vector3((float)i * 15.0f - 60.0f, 0.0f, 40.0f));
        zone->SetBoundingBox(BoundingBox(-10.0f, 10.0f));
        zone->SetPriority(i % 3);
    }

    // A narrow wall ahead hides some of the boxes while the camera faces it: those frames draw it into a pooled
    // occlusion buffer.
    Node* wall = scene->CreateChild("Wall");
    wall->SetPosition(Vector3(0.0f, 0.0f, 12.0f));
    wall->CreateComponent<ViewWall>();

    // A scene pass, so that the view looks into its scene.
    SharedPtr<RenderPath> path(new RenderPath());
    RenderPathCommand command;
    command.type_ = CMD_SCENEPASS;
    command.pass_ = "base";
    command.SetOutputName(0, "viewport");
    path->AddCommand(command);
    renderer->SetViewport(0, new Viewport(context_, scene, camera, path));
    renderer->SetViewport(1, new Viewport(context_, scene, camera, IntRect(0, 0, 100, 80), path));

    unsigned frame = 0;
    unsigned occludedFrames = 0;
    const auto update = [&]() {
        // Turning back and forth: the visible set changes but stays within what the warm frames saw.
        cameraNode->SetRotation(Quaternion(0.0f, (float)(frame % 8) * 10.0f - 40.0f, 0.0f));
        ++frame;
        time->BeginFrame(0.016f);
        renderer->Update(0.016f);
        const OcclusionBuffer* buffer = renderer->GetView(0) ? renderer->GetView(0)->GetOcclusionBuffer() : nullptr;
        occludedFrames += buffer && buffer->GetNumTriangles() ? 1 : 0;
    };
    for (int i = 0; i < 16; ++i)
        update();
    ASSERT_EQ(renderer->GetNumViews(), 2u);
    ASSERT_GT(renderer->GetNumGeometries(), 100u);
    ASSERT_GT(occludedFrames, 0u);

    occludedFrames = 0;
    const unsigned long before = AllocationCount();
    for (int i = 0; i < 24; ++i)
        update();
    EXPECT_EQ(AllocationCount() - before, 0u);
    EXPECT_GT(occludedFrames, 0u);
    EXPECT_GT(renderer->GetNumGeometries(true), 200u);
}
