// Checks that the renderer's frame allocates nothing once warm: queueing back-buffer and render-target
// viewports, the render-surface update and the clear.
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Scene/Scene.h>

#include "AllocationTestSupport.h"

#include <Common/EngineHarness.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Adds nothing to EngineWindowTest; both tests run on its windowed engine under this name.
class RendererAllocation : public EngineWindowTest
{
};

}

TEST_F(RendererAllocation, WarmFramesAllocateNothing)
{
    Initialize();
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    Renderer* renderer = context_->GetSubsystem<Renderer>();
    ASSERT_TRUE(renderer->IsInitialized());

    // Back-buffer viewports with gaps, and a render target that queues its viewports every frame.
    SharedPtr<Scene> scene(new Scene(context_));
    Camera* camera = scene->CreateChild("Camera")->CreateComponent<Camera>();
    // Viewport slots 0, 2 and 5 leave slots 1, 3 and 4 empty, and widths of 100, 102 and 105 keep
    // the three rectangles different.
    for (unsigned i : {0u, 2u, 5u})
        renderer->SetViewport(i, new Viewport(context_, scene, camera, IntRect(0, 0, 100 + (int)i, 100)));
    SharedPtr<Texture2D> target(new Texture2D(context_));
    ASSERT_TRUE(target->SetSize(32, 32, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
    // With SURFACE_UPDATEALWAYS the surface asks for an update every frame, so its three viewports
    // are queued on every measured frame.
    target->GetRenderSurface()->SetUpdateMode(SURFACE_UPDATEALWAYS);
    for (unsigned i = 0; i < 3; ++i)
        target->GetRenderSurface()->SetViewport(i, new Viewport(context_, scene, camera));

    const auto frame = [&]() {
        renderer->Update(0.016f);
        ASSERT_TRUE(graphics->BeginFrame());
        renderer->Render();
        graphics->EndFrame();
    };
    // Three unmeasured frames let the renderer's lists and views grow first.
    for (int i = 0; i < 3; ++i)
        frame();

    unsigned long allocations = 0;
    // Only Update and Render are measured; BeginFrame and EndFrame stay outside both counts.
    for (int i = 0; i < 20; ++i)
    {
        const unsigned long before = AllocationCount();
        renderer->Update(0.016f);
        allocations += AllocationCount() - before;
        ASSERT_TRUE(graphics->BeginFrame());
        const unsigned long beforeRender = AllocationCount();
        renderer->Render();
        allocations += AllocationCount() - beforeRender;
        graphics->EndFrame();
    }
    EXPECT_EQ(allocations, 0u);
    // Rendering is expected to have consumed the surface's queued update by the end of the last
    // frame.
    EXPECT_FALSE(target->GetRenderSurface()->IsUpdateQueued());
}

TEST_F(RendererAllocation, WarmEngineFramesAllocateNothing)
{
    Initialize();
    Renderer* renderer = context_->GetSubsystem<Renderer>();
    SharedPtr<Scene> scene(new Scene(context_));
    renderer->SetViewport(0, new Viewport(context_, scene, scene->CreateChild()->CreateComponent<Camera>()));
    // Three warm-up frames before the twenty that are counted.
    for (int i = 0; i < 3; ++i)
        engine_->RunFrame();
    // The whole engine frame: events, input polling, the renderer's update and render, the swap.
    const unsigned long before = AllocationCount();
    for (int i = 0; i < 20; ++i)
        engine_->RunFrame();
    EXPECT_EQ(AllocationCount() - before, 0u);
}
