// Checks that drawing shadows allocates nothing once warm: shadow cameras placed for a directional light's four
// cascades (focused on the lit geometry), a spot light and a point light's six faces, their casters collected on
// worker threads and their maps drawn, with a turning camera, through the forward and deferred paths.
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Resources/XMLFile.h>

#include "AllocationTestSupport.h"
#include "RenderAllocationTestSupport.h"

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Adds nothing to RenderAllocationTest; it reuses that fixture's engine, camera, zone and box
// model.
class ShadowAllocation : public RenderAllocationTest
{
};

}

TEST_F(ShadowAllocation, WarmShadowDrawingAllocatesNothing)
{
    // SetUpScene's asserts return only from SetUpScene, so the fatal-failure check stops the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(SetUpScene());
    Scene* scene = scene_;
    Model* box = box_;
    cameraNode_->SetPosition(Vector3(0.0f, 8.0f, -12.0f));

    // The ground is the box model scaled to 60 by 1 by 60 and lowered half a unit, so its top sits
    // at y=0.
    Node* groundNode = scene->CreateChild();
    groundNode->SetScale(Vector3(60.0f, 1.0f, 60.0f));
    groundNode->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
    groundNode->CreateComponent<StaticModel>()->SetModel(box);
    // There are 200 shadow-casting unit boxes on a 20 by 10 grid, with x from -20 to 18 and z from
    // 0 to 18, resting on the ground at y=0.5.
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
    // The split distances are 5, 12, 25 and 60, which gives the sun its four cascades.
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
    ASSERT_TRUE(deferred->Load(cache_->GetResource<XMLFile>("RenderPaths/Deferred.xml")));
    renderer_->SetViewport(0, new Viewport(context_, scene, camera_));
    // The second viewport draws the same camera through the deferred path in a 160 by 120 corner.
    renderer_->SetViewport(1, new Viewport(context_, scene, camera_, IntRect(0, 0, 160, 120), deferred));

    unsigned frame = 0;
    const auto draw = [&]() {
        // Yaw cycles through -15, -9, -3, 3, 9 and 15 at a pitch of 25, repeating every six
        // frames. The eight warm-up frames cover a whole cycle, and the twelve measured frames
        // cover two.
        cameraNode_->SetRotation(Quaternion(25.0f, (float)(frame % 6) * 6.0f - 15.0f, 0.0f));
        ++frame;
        DrawFrame();
    };
    for (int i = 0; i < 8; ++i)
        draw();
    ASSERT_EQ(renderer_->GetNumViews(), 2u);
    // At least one shadow map per shadowing light must exist after the warm-up.
    ASSERT_GE(renderer_->GetNumShadowMaps(), 3u);

    const unsigned long before = AllocationCount();
    for (int i = 0; i < 12; ++i)
        draw();
    EXPECT_EQ(AllocationCount() - before, 0u);
}
