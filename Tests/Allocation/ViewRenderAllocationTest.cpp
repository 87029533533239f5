// Checks that drawing views allocates nothing once warm: sorting on worker threads, the instancing buffer,
// screen buffers, the forward path's clear and scene passes, and quads ping-ponging through viewport textures,
// with a turning camera, for a window viewport and a render-to-texture viewport.
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Resources/XMLFile.h>

#include "AllocationTestSupport.h"
#include "RenderAllocationTestSupport.h"

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Adds nothing to RenderAllocationTest. The setup, DrawFrame and the scene, camera, zone and box
// members all come from there.
class ViewRenderAllocation : public RenderAllocationTest
{
};

}

// Twelve warm frames, then twenty-four counted ones. The camera cycles through six yaws, from -15
// to 15 in steps of 6, so the warm frames draw every counted state twice.
TEST_F(ViewRenderAllocation, WarmViewRenderingAllocatesNothing)
{
    // ASSERT_NO_FATAL_FAILURE stops the test here if SetUpScene raised a fatal failure, which a
    // plain call would not pass up.
    ASSERT_NO_FATAL_FAILURE(SetUpScene());
    ResourceCache* cache = cache_;
    Scene* scene = scene_;
    Camera* camera = camera_;
    zone_->SetFogColor(Color(0.1f, 0.2f, 0.3f));

    SharedPtr<Material> unlit(new Material(context_));
    unlit->SetTechnique(0, cache->GetResource<Technique>("Techniques/Unlit.xml"));
    Material* glass = cache->GetResource<Material>("Materials/NoTextureAlpha.xml");
    ASSERT_NE(glass, nullptr);
    Model* box = box_;
    // 600 boxes on a 30 × 5 grid, in four layers three units apart: i = 0 sits at (-15, -2, 10)
    // and i = 599 at (14, 2, 19).
    for (int i = 0; i < 600; ++i)
    {
        Node* node = scene->CreateChild();
        node->SetPosition(
            Vector3((float)(i % 30) - 15.0f, (float)((i / 30) % 5) - 2.0f, 10.0f + (float)(i / 150) * 3.0f));
        node->SetScale(0.5f);
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(box);
        // Instanced groups, a default-material group and back-to-front sorted alpha batches.
        model->SetMaterial(i % 3 == 0 ? unlit.Get() : i % 3 == 1 ? glass : nullptr);
    }

    SharedPtr<XMLFile> file(new XMLFile(context_));
    // The clear uses the fog colour set above and resets stencil to 0 for the base pass to mark.
    // The half target's size is the viewport's divided by 2 each way.
    ASSERT_TRUE(file->FromString(R"(<renderpath>
        <rendertarget name="half" sizedivisor="2 2" format="rgba" filter="true" />
        <command type="clear" color="fog" depth="1.0" stencil="0" />
        <command type="scenepass" pass="base" vertexlights="true" marktostencil="true" />
        <command type="scenepass" pass="alpha" vertexlights="true" sort="backtofront" metadata="alpha" />
        <command type="quad" vs="CopyFramebuffer" ps="CopyFramebuffer" output="half">
            <texture unit="diffuse" name="viewport" />
        </command>
        <command type="quad" vs="CopyFramebuffer" ps="CopyFramebuffer" output="viewport">
            <texture unit="diffuse" name="viewport" />
        </command>
        <command type="quad" vs="CopyFramebuffer" ps="CopyFramebuffer" output="viewport">
            <texture unit="diffuse" name="viewport" />
        </command>
    </renderpath>)"));
    SharedPtr<RenderPath> pingPong(new RenderPath());
    ASSERT_TRUE(pingPong->Load(file));
    renderer_->SetViewport(0, new Viewport(context_, scene, camera));
    // The three views share one scene and camera: the whole window with no render path given, a
    // 160 × 120 corner of it, and the texture below. The last two use pingPong.
    renderer_->SetViewport(1, new Viewport(context_, scene, camera, IntRect(0, 0, 160, 120), pingPong));
    SharedPtr<Texture2D> target(new Texture2D(context_));
    ASSERT_TRUE(target->SetSize(64, 48, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
    // The count of three views below needs the texture's view drawn every frame, and nothing in
    // the scene samples that texture.
    target->GetRenderSurface()->SetUpdateMode(SURFACE_UPDATEALWAYS);
    target->GetRenderSurface()->SetViewport(0, new Viewport(context_, scene, camera, pingPong));

    unsigned frame = 0;
    const auto draw = [&]() {
        cameraNode_->SetRotation(Quaternion(0.0f, (float)(frame % 6) * 6.0f - 15.0f, 0.0f));
        ++frame;
        DrawFrame();
    };
    for (int i = 0; i < 12; ++i)
        draw();
    // These checks show that the warm frames really drew, so a zero below does not come from an
    // idle renderer.
    ASSERT_EQ(renderer_->GetNumViews(), 3u);
    ASSERT_GT(renderer_->GetNumGeometries(), 100u);
    ASSERT_GT(renderer_->GetNumBatches(), 10u);

    const unsigned long before = AllocationCount();
    for (int i = 0; i < 24; ++i)
        draw();
    EXPECT_EQ(AllocationCount() - before, 0u);
}
