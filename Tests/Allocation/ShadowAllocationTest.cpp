// Checks that drawing shadows allocates nothing once warm: shadow cameras placed for a directional light's four
// cascades (focused on the lit geometry), a spot light and a point light's six faces, their casters collected on
// worker threads and their maps drawn, with a turning camera, through the forward and deferred paths.
#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>

#include "AllocationCounter.h"

#include <Common/EngineHarness.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class ShadowAllocation : public EngineWindowTest
{
};

}

TEST_F(ShadowAllocation, WarmShadowDrawingAllocatesNothing)
{
    VariantMap parameters = WindowParameters();
    parameters["WorkerThreads"] = true;
    parameters["ResourcePrefixPath"] = String(MORVEK_SOURCE_DIR "/bin");
    parameters["ResourcePaths"] = String("CoreData");
    Initialize(parameters);
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    Renderer* renderer = context_->GetSubsystem<Renderer>();
    Time* time = context_->GetSubsystem<Time>();
    auto* cache = context_->GetSubsystem<ResourceCache>();
    ASSERT_TRUE(renderer->IsInitialized());

    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateComponent<Octree>();
    auto* zone = scene->CreateChild()->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(-500.0f, 500.0f));
    Node* cameraNode = scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 8.0f, -12.0f));
    Camera* camera = cameraNode->CreateComponent<Camera>();

    Model* box = cache->GetResource<Model>("Models/Box.mdl");
    ASSERT_NE(box, nullptr);
    Node* groundNode = scene->CreateChild();
    groundNode->SetScale(Vector3(60.0f, 1.0f, 60.0f));
    groundNode->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
    groundNode->CreateComponent<StaticModel>()->SetModel(box);
    for (int i = 0; i < 200; ++i)
    {
        Node* node = scene->CreateChild();
        node->SetPosition(Vector3((float)(i % 20) * 2.0f - 20.0f, 0.5f, (float)(i / 20) * 2.0f));
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(box);
        model->SetCastShadows(true);
    }

    Node* sunNode = scene->CreateChild();
    sunNode->SetDirection(Vector3(0.5f, -1.0f, 0.8f));
    auto* sun = sunNode->CreateComponent<Light>();
    sun->SetLightType(LIGHT_DIRECTIONAL);
    sun->SetCastShadows(true);
    sun->SetShadowCascade(CascadeParameters(5.0f, 12.0f, 25.0f, 60.0f, 0.8f));
    Node* spotNode = scene->CreateChild();
    spotNode->SetPosition(Vector3(-5.0f, 6.0f, 5.0f));
    spotNode->SetDirection(Vector3::DOWN);
    auto* spot = spotNode->CreateComponent<Light>();
    spot->SetLightType(LIGHT_SPOT);
    spot->SetRange(15.0f);
    spot->SetCastShadows(true);
    Node* pointNode = scene->CreateChild();
    pointNode->SetPosition(Vector3(5.0f, 3.0f, 8.0f));
    auto* point = pointNode->CreateComponent<Light>();
    point->SetLightType(LIGHT_POINT);
    point->SetRange(10.0f);
    point->SetCastShadows(true);

    SharedPtr<RenderPath> deferred(new RenderPath());
    ASSERT_TRUE(deferred->Load(cache->GetResource<XMLFile>("RenderPaths/Deferred.xml")));
    renderer->SetViewport(0, new Viewport(context_, scene, camera));
    renderer->SetViewport(1, new Viewport(context_, scene, camera, IntRect(0, 0, 160, 120), deferred));

    unsigned frame = 0;
    const auto draw = [&]() {
        cameraNode->SetRotation(Quaternion(25.0f, (float)(frame % 6) * 6.0f - 15.0f, 0.0f));
        ++frame;
        time->BeginFrame(0.016f);
        renderer->Update(0.016f);
        ASSERT_TRUE(graphics->BeginFrame());
        renderer->Render();
        graphics->EndFrame();
    };
    for (int i = 0; i < 8; ++i)
        draw();
    ASSERT_EQ(renderer->GetNumViews(), 2u);
    ASSERT_GE(renderer->GetNumShadowMaps(), 3u);

    const unsigned long before = AllocationCount();
    for (int i = 0; i < 12; ++i)
        draw();
    EXPECT_EQ(AllocationCount() - before, 0u);
}
