// Once warm, the renderer's lending to views allocates nothing: screen buffer and depth-stencil lookups,
// the per-view reset, buffer expiry, the instancing buffer within its size, light volumes, cull modes and
// the shader choice of batches and light volumes.
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Batch.h>
#include <Morvek/Renderer/BatchQueue.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include "AllocationTestSupport.h"

#include <Common/EngineHarness.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Adds nothing to EngineWindowTest; the test uses its windowed engine.
class ScreenBufferAllocation : public EngineWindowTest
{
};

}

TEST_F(ScreenBufferAllocation, WarmLookupsAllocateNothing)
{
    Initialize();
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    Renderer* renderer = context_->GetSubsystem<Renderer>();
    ASSERT_TRUE(renderer->IsInitialized());
    SharedPtr<Scene> scene(new Scene(context_));
    Camera* camera = scene->CreateChild()->CreateComponent<Camera>();
    // This is the camera handed to ApplyCullMode and to the light volume batch.
    camera->SetFlipVertical(true);
    Light* light = scene->CreateChild()->CreateComponent<Light>();
    light->SetLightType(LIGHT_POINT);

    ResourceCache* cache = context_->GetSubsystem<ResourceCache>();
    ASSERT_TRUE(cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
    Technique* technique = cache->GetResource<Technique>("Techniques/NoTexture.xml");
    ASSERT_NE(technique, nullptr);
    // The light is queued once as a vertex light for the base batch and once as the per-pixel
    // light shared by the lit and volume batches.
    LightBatchQueue vertexLights;
    vertexLights.vertexLights.Push(light);
    LightBatchQueue pixelLight;
    pixelLight.light = light;
    Batch base;
    base.pass = technique->GetPass("base");
    base.lightQueue = &vertexLights;
    Batch lit;
    lit.pass = technique->GetPass("light");
    lit.lightQueue = &pixelLight;
    Batch volume;
    // The volume batch has no pass; its shaders come only from ChooseLightVolumeShaders.
    volume.lightQueue = &pixelLight;
    volume.camera = camera;
    const String volumeShader("Lit");
    const String volumeDefines("PREPASS");

    // What a view with a few render targets and batches asks for.
    const auto view = [&]() {
        renderer->BeginViewRendering();
        // Two identical requests in one view, plus the keyed, the odd-sized and the depth-stencil
        // requests, match the five screen buffers expected at the end, so later views must reuse
        // them rather than add more.
        bool ok = renderer->GetScreenBuffer(320, 240, Graphics::GetRGBFormat(), true, false) != nullptr;
        ok &= renderer->GetScreenBuffer(320, 240, Graphics::GetRGBFormat(), true, false) != nullptr;
        ok &= renderer->GetScreenBuffer(80, 60, Graphics::GetRGBAFloat16Format(), false, false, 1234) != nullptr;
        // A zero width with a very large height is only required to return some buffer.
        ok &= renderer->GetScreenBuffer(0, 100000, Graphics::GetRGBAFormat(), false, false) != nullptr;
        ok &= renderer->GetDepthStencil(200, 150) != nullptr;
        ok &= renderer->GetLightGeometry(light) != nullptr;
        // After the first view the buffer already holds 1000 instances, so later calls stay within
        // its size.
        ok &= renderer->ResizeInstancingBuffer(1000);
        renderer->ApplyCullMode(CULL_CCW, camera);
        // Expiry runs mid-view, after the lookups, and must keep the buffers this view just took.
        renderer->ExpireBuffers();
        renderer->ChooseBatchShaders(base, technique, true);
        renderer->ChooseBatchShaders(lit, technique, true);
        renderer->ChooseLightVolumeShaders(volume, volumeShader, volumeShader, String::EMPTY, volumeDefines);
        ok &= base.vertexShader && lit.pixelShader && volume.pixelShader;
        return ok;
    };
    // All 53 views run inside one BeginFrame and EndFrame pair.
    ASSERT_TRUE(graphics->BeginFrame());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(view());

    const unsigned long before = AllocationCount();
    bool ok = true;
    for (int i = 0; i < 50; ++i)
        ok &= view();
    // Taken before EndFrame, so the frame end is not counted.
    const unsigned long allocations = AllocationCount() - before;
    graphics->EndFrame();
    EXPECT_TRUE(ok);
    EXPECT_EQ(allocations, 0u);
    EXPECT_EQ(renderer->GetNumScreenBuffers(), 5u);
}
