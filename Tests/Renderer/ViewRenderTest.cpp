// Views drawing their scenes on a real device: the forward render path's picture (unlit colour, zone ambient and
// fog, the clear in the far-clip zone's fog colour), draw calls with and without instancing, render-to-texture,
// ping-ponging quads, render target sizes and the command failures that are remembered.
#include "ViewTestSupport.h"

#include <Common/EngineHarness.h>
#include <Common/GLCallCounter.h>

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/XMLFile.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace MorvekTest;

namespace
{

// Both constants use the 0xBBGGRR layout of Packed and TexturePixel, with red in the low byte and
// blue in the high byte. BLUE matches the fog colour the zone gets in SetUp, so the tests also
// expect it wherever the view is cleared and no geometry is drawn.
constexpr unsigned RED = 0x0000ffu;
constexpr unsigned BLUE = 0xff0000u;

/// 0xBBGGRR of a colour, rounded as the window stores it.
unsigned Packed(const Color& color)
{
    // The channel is clamped to [0, 1], scaled to 255 and has 0.5 added before truncation, so it
    // rounds to the nearest byte. For example 0.2 gives 51.5, stored as 51, and 0.5 gives 128.
    const auto channel = [](float value) { return (unsigned)(Clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    // r lands in bits 0–7, g in bits 8–15 and b in bits 16–23. Color(0.2, 0.4, 0.6) packs to
    // 0x996633.
    return channel(color.r) | channel(color.g) << 8 | channel(color.b) << 16;
}

/// Each channel within the tolerance.
bool Near(unsigned lhs, unsigned rhs, int tolerance = 2)
{
    // Only the three 8-bit channels at shifts 0, 8 and 16 are compared; any bits from 24 up are
    // ignored.
    for (int shift = 0; shift < 24; shift += 8)
    {
        // Each channel is cast to int before subtracting, so a smaller lhs gives a negative
        // difference instead of wrapping as unsigned. For example 0x33 against 0x35 differs by 2,
        // which passes the default tolerance.
        if (std::abs((int)((lhs >> shift) & 0xff) - (int)((rhs >> shift) & 0xff)) > tolerance)
            return false;
    }
    // Reached only when no channel differed by more than the tolerance.
    return true;
}

class ViewRenderTest : public ViewFixture
{
protected:
    // Zero is passed where the threaded occlusion fixture passes 3 and then checks that the queue
    // has three threads, so these views run without worker threads.
    void SetUp() override
    {
        SetUpViews(0);
        // If the base set-up hit a fatal assertion, no zone is added; gtest then skips the test
        // body for that fatal failure.
        if (HasFatalFailure())
            return;
        // One zone holds the camera and the far clip point.
        zone_ = AddZone(Vector3::ZERO, 500.0f, 0);
        zone_->SetFogColor(Color(0.0f, 0.0f, 1.0f));
        zone_->SetFogStart(100.0f);
        zone_->SetFogEnd(140.0f);
        // The default material is expected to show exactly this ambient colour, within rounding.
        zone_->SetAmbientColor(Color(0.2f, 0.4f, 0.6f));
    }

    /// A material of the unlit technique in that colour.
    SharedPtr<Material> UnlitMaterial(const Color& color)
    {
        // The returned SharedPtr is the caller's reference; tests keep it in a local while models
        // use the material.
        SharedPtr<Material> material(new Material(context_));
        material->SetTechnique(0, cache_->GetResource<Technique>("Techniques/Unlit.xml"));
        // MatDiffColor carries the colour that the unlit technique draws.
        material->SetShaderParameter("MatDiffColor", color);
        return material;
    }

    /// A 10 x 10 x 10 grid of small boxes in front of the camera, all in view.
    void AddGrid(Material* material, int perSide = 10)
    {
        // The grid has perSide cubed boxes, spaced one unit apart and half a unit in size. With 10
        // per side, x and y run from -4.5 to 4.5 and z from 30 to 39, giving 1,000 boxes; 15 per
        // side gives 3,375.
        for (int x = 0; x < perSide; ++x)
            for (int y = 0; y < perSide; ++y)
                for (int z = 0; z < perSide; ++z)
                    AddModel(Vector3((float)x - 4.5f, (float)y - 4.5f, 30.0f + (float)z), material,
                        Vector3::ONE * 0.5f);
    }

    /// The RGBA8 pixel at (x, y) of a texture, as 0xBBGGRR.
    static unsigned TexturePixel(Texture2D* texture, int x, int y)
    {
        // Four bytes per pixel, so the texture must have an RGBA8 format; a float target needs
        // four times as much, as the persistent-target test shows. The size_t casts keep the
        // product out of int range.
        std::vector<unsigned char> data((size_t)texture->GetWidth() * (size_t)texture->GetHeight() * 4);
        // EXPECT rather than ASSERT, because a static helper that returns a value cannot use
        // ASSERT. If the read fails, the zero-filled vector gives a black pixel.
        EXPECT_TRUE(texture->GetData(0, data.data()));
        // Rows are stored one after another. In a 32 x 24 texture, (16, 12) starts at byte (12 *
        // 32 + 16) * 4 = 1600.
        const unsigned char* pixel = &data[((size_t)y * (size_t)texture->GetWidth() + (size_t)x) * 4];
        // The R, G and B bytes are packed as 0xBBGGRR and alpha is dropped, so results compare
        // directly with RED, BLUE and Packed.
        return pixel[0] | pixel[1] << 8 | pixel[2] << 16;
    }

    // Set in SetUp; the large-group test replaces it after removing every node from the scene.
    Zone* zone_ = nullptr;
};

}

// The red box five units ahead covers the centre pixel. Two pixels in from opposite corners the
// box is absent, so the pixel shows the clear in the fog colour.
TEST_F(ViewRenderTest, UnlitRedBoxOverTheFarClipZonesFogColour)
{
    ShowScene();
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddModel(Vector3(0.0f, 0.0f, 5.0f), red);
    DrawFrame();
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), RED);
    EXPECT_EQ(ScreenPixel(1, 1), BLUE);
    EXPECT_EQ(ScreenPixel(WIDTH - 2, HEIGHT - 2), BLUE);
    EXPECT_GE(renderer_->GetNumBatches(), 1u);
}

// A null material leaves the model on the default material, so the centre pixel should come out
// near the zone's ambient colour, 0x996633, within 2 per channel.
TEST_F(ViewRenderTest, DefaultMaterialShowsTheZonesAmbient)
{
    ShowScene();
    AddModel(Vector3(0.0f, 0.0f, 5.0f), nullptr);
    DrawFrame();
    const unsigned pixel = ScreenPixel(WIDTH / 2, HEIGHT / 2);
    EXPECT_TRUE(Near(pixel, Packed(Color(0.2f, 0.4f, 0.6f)))) << std::hex << pixel;
}

// Fog ends at 2 and the box is at 5, so the box is drawn fully in the fog colour.
TEST_F(ViewRenderTest, BeyondFogEndIsTheFogColour)
{
    ShowScene();
    zone_->SetFogStart(1.0f);
    zone_->SetFogEnd(2.0f);
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddModel(Vector3(0.0f, 0.0f, 5.0f), red);
    DrawFrame();
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), BLUE);
    // Half way through the fog the two colours mix evenly.
    zone_->SetFogStart(2.0f);
    zone_->SetFogEnd(7.0f);
    DrawFrame();
    EXPECT_TRUE(Near(ScreenPixel(WIDTH / 2, HEIGHT / 2), Packed(Color(0.5f, 0.0f, 0.5f)), 4))
        << std::hex << ScreenPixel(WIDTH / 2, HEIGHT / 2);
}

// All 1,000 boxes share one material and geometry, so instancing can group them into a few calls.
TEST_F(ViewRenderTest, IdenticalBoxesTakeAtMostThreeDrawCallsWithDynamicInstancing)
{
    ShowScene();
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddGrid(red);
    DrawFrame();
    ASSERT_EQ(renderer_->GetNumGeometries(), 1000u);
    EXPECT_LE(renderer_->GetNumBatches(), 3u);
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), RED);

    // Without dynamic instancing every box is its own batch, giving 1,000 calls for the same
    // picture.
    renderer_->SetDynamicInstancing(false);
    DrawFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 1000u);
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), RED);
}

TEST_F(ViewRenderTest, LargeInstancedGroupsDrawInTwoFlushedHalvesWithTheSamePicture)
{
    ShowScene();
    // Unlit boxes draw in the base scene pass, lit ones in the forward lights' lit base pass.
    struct Case
    {
        const char* name;
        bool lit;
    };
    const Case cases[] = {{"unlit", false}, {"lit", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removing all children also removes the camera and zone nodes, so both are rebuilt.
        // ShowScene runs again because camera_ is a new component.
        scene_->RemoveAllChildren();
        cameraNode_ = scene_->CreateChild("Camera");
        camera_ = cameraNode_->CreateComponent<Camera>();
        camera_->SetFarClip(150.0f);
        ShowScene();
        zone_ = AddZone(Vector3::ZERO, 500.0f, 0);
        zone_->SetAmbientColor(Color(0.2f, 0.4f, 0.6f));
        SharedPtr<Material> material = UnlitMaterial(Color::RED);
        if (c.lit)
        {
            // The lit case replaces the unlit material with NoTexture under a directional light,
            // so the boxes draw in the lit base pass instead.
            material = new Material(context_);
            material->SetTechnique(0, cache_->GetResource<Technique>("Techniques/NoTexture.xml"));
            material->SetShaderParameter("MatDiffColor", Color(0.8f, 0.8f, 0.8f));
            material->SetShaderParameter("MatSpecColor", Color(0.3f, 0.3f, 0.3f, 16.0f));
            Light* light = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
            light->GetNode()->SetRotation(Quaternion(-50.0f, 30.0f, 0.0f));
        }
        AddGrid(material);

        // A frame is drawn and the screenshot bytes are copied out, so frames with different split
        // settings can be compared byte for byte.
        const auto picture = [&]() {
            DrawFrame();
            Image image(context_);
            EXPECT_TRUE(graphics_->TakeScreenShot(image));
            const unsigned char* data = image.GetData();
            return std::vector<unsigned char>(data,
                data + (size_t)image.GetWidth() * (size_t)image.GetHeight() * image.GetComponents());
        };
        // Zero turns splitting off, which gives the baseline: one call for the whole group of
        // 1,000.
        renderer_->SetSplitInstances(0);
        const std::vector<unsigned char> whole = picture();
        ASSERT_EQ(renderer_->GetNumGeometries(), 1000u);
        EXPECT_EQ(renderer_->GetNumBatches(), 1u);
        EXPECT_NE(ScreenPixel(WIDTH / 2, HEIGHT / 2), BLUE) << "the boxes are in view";

        // From the threshold on, the group of 1,000 draws in two halves; the primitives and the picture stay.
        struct Threshold
        {
            int instances;
            unsigned batches;
        };
        // A threshold of 1001 exceeds the group size, so the group stays in one call. From 1000
        // down, the group draws in two halves.
        const Threshold thresholds[] = {{1001, 1}, {1000, 2}, {512, 2}, {2, 2}};
        const unsigned primitives = renderer_->GetNumPrimitives();
        for (const Threshold& t : thresholds)
        {
            SCOPED_TRACE(t.instances);
            renderer_->SetSplitInstances(t.instances);
            // Vector equality compares every byte of the screenshot, so splitting must not change
            // any pixel.
            EXPECT_EQ(picture(), whole);
            EXPECT_EQ(renderer_->GetNumBatches(), t.batches);
            // The same triangles are drawn whether the group is split or not, so the primitive
            // count must not change.
            EXPECT_EQ(renderer_->GetNumPrimitives(), primitives);
        }
    }
    // A negative value is expected to read back as 0, which means no splitting.
    renderer_->SetSplitInstances(-1);
    EXPECT_EQ(renderer_->GetSplitInstances(), 0);
}

TEST_F(ViewRenderTest, AnInstancedGroupSplitsOnlyWithTwoOrMoreInstances)
{
    // With every group instanced and split from one instance on, a single box still draws in one call and two
    // boxes draw one each, with the picture of the unsplit frame.
    ShowScene();
    // A minimum of one makes even a single box an instanced group.
    renderer_->SetMinInstances(1);
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    struct Case
    {
        int boxes;
        unsigned splitBatches;
    };
    // Boxes accumulate across cases: each case adds one box at x = -1.5, -0.5 and then 0.5.
    // Splitting from one instance leaves one box in one call, and two or three boxes in two calls,
    // never three.
    const Case cases[] = {{1, 1}, {2, 2}, {3, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.boxes);
        AddModel(Vector3((float)(c.boxes - 1) - 1.5f, 0.0f, 10.0f), red);
        renderer_->SetSplitInstances(0);
        DrawFrame();
        EXPECT_EQ(renderer_->GetNumBatches(), 1u);
        const unsigned primitives = renderer_->GetNumPrimitives();
        Image whole(context_);
        ASSERT_TRUE(graphics_->TakeScreenShot(whole));
        renderer_->SetSplitInstances(1);
        DrawFrame();
        EXPECT_EQ(renderer_->GetNumBatches(), c.splitBatches);
        EXPECT_EQ(renderer_->GetNumPrimitives(), primitives);
        Image split(context_);
        ASSERT_TRUE(graphics_->TakeScreenShot(split));
        // Width is asserted equal before the raw byte comparison, which uses the size of the
        // unsplit image.
        const size_t size = (size_t)whole.GetWidth() * (size_t)whole.GetHeight() * whole.GetComponents();
        ASSERT_EQ(split.GetWidth(), whole.GetWidth());
        EXPECT_EQ(std::memcmp(split.GetData(), whole.GetData(), size), 0);
    }
}

TEST_F(ViewRenderTest, GroupsBelowTheMinimumDrawOncePerInstance)
{
    ShowScene();
    // Groups of fewer than five instances are not instanced, so four boxes take four calls. The
    // fifth box brings the group to the minimum, and it becomes one call.
    renderer_->SetMinInstances(5);
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    for (int i = 0; i < 4; ++i)
        AddModel(Vector3((float)i - 1.5f, 0.0f, 10.0f), red);
    DrawFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 4u);
    AddModel(Vector3(0.0f, 1.5f, 10.0f), red);
    DrawFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 1u);
}

TEST_F(ViewRenderTest, TheInstancingBufferGrowsToHoldTheFrame)
{
    ShowScene();
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    // 3,375 instances, where 1,000 instances give a 1,024-vertex buffer in the chunk test; the
    // buffer is expected to reach 4,096, the power of two above 3,375.
    AddGrid(red, 15);
    DrawFrame();
    ASSERT_EQ(renderer_->GetNumGeometries(), 3375u);
    VertexBuffer* buffer = renderer_->GetInstancingBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetVertexCount(), 4096u);
    EXPECT_LE(renderer_->GetNumBatches(), 3u);
}

namespace
{

/// The forward path with quads copying the viewport onto itself after the scene: they ping-pong.
const char* const PINGPONG_PATH = R"(<renderpath>
    <command type="clear" color="fog" depth="1.0" stencil="0" />
    <command type="scenepass" pass="base" vertexlights="true" marktostencil="true" />
    <command type="quad" vs="CopyFramebuffer" ps="CopyFramebuffer" output="viewport">
        <texture unit="diffuse" name="viewport" />
    </command>
    <command type="quad" vs="CopyFramebuffer" ps="CopyFramebuffer" output="viewport">
        <texture unit="diffuse" name="viewport" />
    </command>
</renderpath>)";

class ViewRenderPathTest : public ViewRenderTest
{
protected:
    // Parse and load failures are only reported, so a broken path is still returned and used.
    SharedPtr<RenderPath> LoadPath(const char* text)
    {
        SharedPtr<XMLFile> file(new XMLFile(context_));
        EXPECT_TRUE(file->FromString(text));
        SharedPtr<RenderPath> path(new RenderPath());
        EXPECT_TRUE(path->Load(file));
        return path;
    }

    /// A render target texture showing the scene through the camera.
    SharedPtr<Texture2D> RenderTexture(Scene* scene, Camera* camera, RenderSurfaceUpdateMode mode,
        RenderPath* path = nullptr)
    {
        // Half the 64 x 48 window in each direction, so pixel (16, 12) is the texture's centre.
        SharedPtr<Texture2D> texture(new Texture2D(context_));
        EXPECT_TRUE(texture->SetSize(32, 24, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
        RenderSurface* surface = texture->GetRenderSurface();
        // The surface's viewport gets the camera and scene directly; with no path argument it gets
        // a null path.
        surface->SetViewport(0, new Viewport(context_, scene, camera, path));
        surface->SetUpdateMode(mode);
        return texture;
    }
};

}

TEST_F(ViewRenderPathTest, RenderSurfacesGetThePictureWhetherUpdatedAlwaysOrWhenSeen)
{
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    // High in the view: render targets are filled the other way up, so that texture coordinates read them upright.
    AddModel(Vector3(0.0f, 1.2f, 5.0f), red);
    SharedPtr<Texture2D> always = RenderTexture(scene_, camera_, SURFACE_UPDATEALWAYS);

    // ShowScene is not called in this test, so the texture's view is the only view. Its begin and
    // end are the only events recorded.
    SharedPtr<MorvekTest::EventRecorder> events(
        new MorvekTest::EventRecorder(context_, {"BeginViewRender", "EndViewRender"}));
    DrawFrame();
    EXPECT_EQ(events->Names(), (std::vector<std::string>{"BeginViewRender", "EndViewRender"}));
    ASSERT_EQ(events->records_.size(), 2u);
    for (const MorvekTest::EventRecorder::Record& record : events->records_)
    {
        // Each view event is expected to name the surface, texture, scene, camera and view it
        // belongs to.
        EXPECT_EQ(record.Get("Surface").GetPtr(), always->GetRenderSurface());
        EXPECT_EQ(record.Get("Texture").GetPtr(), always.Get());
        EXPECT_EQ(record.Get("Scene").GetPtr(), scene_.Get());
        EXPECT_EQ(record.Get("Camera").GetPtr(), camera_);
        EXPECT_NE(record.Get("View").GetPtr(), nullptr);
    }
    // The centre and a point six rows below it show fog, while the point six rows above the centre
    // shows the red box.
    EXPECT_EQ(TexturePixel(always, 16, 12), BLUE);
    EXPECT_EQ(TexturePixel(always, 16, 6), RED);
    EXPECT_EQ(TexturePixel(always, 16, 18), BLUE);

    // A texture updated only while seen: a box in the window shows it, and the texture gets the same picture.
    SharedPtr<Texture2D> whenSeen = RenderTexture(scene_, camera_, SURFACE_UPDATEVISIBLE);
    // A second scene holds a camera and a box three units ahead that wears the visible-only
    // texture. The window shows this scene, so the texture is updated only because that box is
    // seen.
    SharedPtr<Scene> shown(new Scene(context_));
    shown->CreateComponent<Octree>();
    Camera* shownCamera = shown->CreateChild()->CreateComponent<Camera>();
    SharedPtr<Material> screen(new Material(context_));
    screen->SetTechnique(0, cache_->GetResource<Technique>("Techniques/TexturedUnlit.xml"));
    screen->SetTexture(TU_DIFFUSE, whenSeen);
    Node* screenNode = shown->CreateChild();
    screenNode->SetPosition(Vector3(0.0f, 0.0f, 3.0f));
    auto* screenModel = screenNode->CreateComponent<StaticModel>();
    screenModel->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
    screenModel->SetMaterial(screen);
    renderer_->SetViewport(0, new Viewport(context_, shown, shownCamera));
    DrawFrame();
    // Events from the first frame are dropped, so only the second frame's events are checked.
    events->Clear();
    DrawFrame();
    // Queued after the window's view, drawn before it.
    const std::vector<MorvekTest::EventRecorder::Record> begun = events->Of("BeginViewRender");
    ASSERT_EQ(begun.size(), 3u);
    // The window's own view has no surface and is the third view to begin.
    EXPECT_EQ(begun[2].Get("Surface").GetPtr(), nullptr);
    EXPECT_EQ(begun[2].Get("Scene").GetPtr(), shown.Get());
    // Every third pixel is sampled. Both textures show the same scene through the same camera at
    // the same size, so each pair of pixels must match.
    for (int y = 0; y < 24; y += 3)
        for (int x = 0; x < 32; x += 3)
            EXPECT_EQ(TexturePixel(whenSeen, x, y), TexturePixel(always, x, y)) << x << " " << y;
}

TEST_F(ViewRenderPathTest, QuadsPingPongAndTheLastGoesStraightIntoATextureDestination)
{
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddModel(Vector3(0.0f, 0.0f, 5.0f), red);
    SharedPtr<RenderPath> path = LoadPath(PINGPONG_PATH);
    // The window's viewport gets the ping-pong path, so the back buffer is the destination.
    renderer_->SetViewport(0, new Viewport(context_, scene_, camera_, path));

    // The back buffer: the quads alternate between two viewport textures, the last is copied to the window.
    DrawFrame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    EXPECT_NE(view->GetViewportTexture(0), nullptr);
    EXPECT_NE(view->GetViewportTexture(1), nullptr);
    // Two different textures are needed so that each quad reads one while writing the other.
    EXPECT_NE(view->GetViewportTexture(0), view->GetViewportTexture(1));
    EXPECT_EQ(view->GetSubstituteRenderTarget(), nullptr);
    ASSERT_NE(view->GetCurrentRenderTarget(), nullptr);
    // After two quads the result is in the second viewport texture. The final copy to the window
    // draws from it.
    EXPECT_EQ(view->GetCurrentRenderTarget()->GetParentTexture(), view->GetViewportTexture(1));
    // The box, two quads and the copy.
    EXPECT_EQ(renderer_->GetNumBatches(), 4u);
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), RED);
    EXPECT_EQ(ScreenPixel(1, 1), BLUE);

    // A texture: the picture is copied into a viewport texture for the first quad, and the last quad draws into
    // the texture itself, so nothing is copied at the end.
    renderer_->SetViewport(0, nullptr);
    SharedPtr<Texture2D> texture = RenderTexture(scene_, camera_, SURFACE_UPDATEALWAYS, path);
    DrawFrame();
    view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    // The texture's own surface is the current target, so the last quad drew straight into it.
    EXPECT_EQ(view->GetCurrentRenderTarget(), texture->GetRenderSurface());
    // Still four calls: the copy into a viewport texture before the first quad takes the place of
    // the final copy.
    EXPECT_EQ(renderer_->GetNumBatches(), 4u);
    EXPECT_EQ(TexturePixel(texture, 16, 12), RED);
    EXPECT_EQ(TexturePixel(texture, 1, 1), BLUE);
}

TEST_F(ViewRenderPathTest, NothingReadingTheViewportBorrowsNoViewportTextures)
{
    // The forward path's refraction pass reads the viewport, but nothing is drawn in it.
    ShowScene();
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddModel(Vector3(0.0f, 0.0f, 5.0f), red);
    DrawFrame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    // No quad reads the viewport here, so neither viewport texture nor any screen buffer is
    // borrowed.
    EXPECT_EQ(view->GetViewportTexture(0), nullptr);
    EXPECT_EQ(view->GetViewportTexture(1), nullptr);
    EXPECT_EQ(view->GetSubstituteRenderTarget(), nullptr);
    EXPECT_EQ(renderer_->GetNumScreenBuffers(), 0u);
}

TEST_F(ViewRenderPathTest, RenderTargetsAreSizedByDivisorMultiplierOrPixels)
{
    // In a 64 x 48 window, half is 64 / 2 by 48 / 4 = 32 x 12 and scaled is 64 * 1.5 by 48 * 0.5 =
    // 96 x 24. tiny rounds below one pixel and is raised to 1 x 1. The disabled off target gets no
    // buffer at all.
    SharedPtr<RenderPath> path = LoadPath(R"(<renderpath>
        <rendertarget name="half" sizedivisor="2 4" format="rgba" />
        <rendertarget name="scaled" sizemultiplier="1.5 0.5" format="rgba" />
        <rendertarget name="fixed" size="10 20" format="rgba" />
        <rendertarget name="tiny" sizedivisor="1000 1000" format="rgba" />
        <rendertarget name="off" size="8 8" format="rgba" enabled="false" />
        <command type="clear" color="0 0 1 1" />
    </renderpath>)");
    renderer_->SetViewport(0, new Viewport(context_, scene_, camera_, path));
    DrawFrame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    const struct
    {
        const char* name;
        int width;
        int height;
    } cases[] = {{"half", 32, 12}, {"scaled", 96, 24}, {"fixed", 10, 20}, {"tiny", 1, 1}};
    for (const auto& c : cases)
    {
        Texture2D* buffer = view->GetRenderTargetBuffer(c.name);
        ASSERT_NE(buffer, nullptr) << c.name;
        EXPECT_EQ(buffer->GetWidth(), c.width) << c.name;
        EXPECT_EQ(buffer->GetHeight(), c.height) << c.name;
    }
    EXPECT_EQ(view->GetRenderTargetBuffer("off"), nullptr);
    // The clear goes to the viewport, so the window shows blue.
    EXPECT_EQ(ScreenPixel(1, 1), BLUE);
}

TEST_F(ViewRenderPathTest, PersistentFloatTargetsStartClearedAndStayTheirs)
{
    // The clear writes only to the viewport, so any zeros in history come from the target's own
    // start-up clear.
    SharedPtr<RenderPath> path = LoadPath(R"(<renderpath>
        <rendertarget name="history" size="8 8" format="rgba16f" persistent="true" />
        <command type="clear" color="0 0 1 1" />
    </renderpath>)");
    renderer_->SetViewport(0, new Viewport(context_, scene_, camera_, path));
    DrawFrame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    Texture2D* history = view->GetRenderTargetBuffer("history");
    ASSERT_NE(history, nullptr);
    // Float textures are read back one float per component.
    std::vector<unsigned char> data(8 * 8 * 4 * sizeof(float), 0xab);
    ASSERT_TRUE(history->GetData(0, data.data()));
    // The cast matches count's signed result type; the check passes only if every byte is zero.
    EXPECT_EQ(std::count(data.begin(), data.end(), 0), (long)data.size());
    DrawFrame();
    // A persistent target keeps its texture from one frame to the next.
    EXPECT_EQ(renderer_->GetView(0)->GetRenderTargetBuffer("history"), history);
}

TEST_F(ViewRenderPathTest, CommandFailuresAreRememberedAndIncompleteQuadsSkipped)
{
    // The commands are numbered 0 to 4: the clear, a quad with missing textures, a quad with no
    // pixel shader, a quad with an unknown vertex shader, and the UI.
    SharedPtr<RenderPath> path = LoadPath(R"(<renderpath>
        <command type="clear" color="0 0 1 1" />
        <command type="quad" vs="CopyFramebuffer" ps="CopyFramebuffer" output="viewport">
            <texture unit="diffuse" name="Textures/NoSuchTexture.png" />
            <texture unit="normal" name="Textures/NoSuchCube.xml" />
        </command>
        <command type="quad" vs="CopyFramebuffer" output="viewport" />
        <command type="quad" vs="NoSuchShader" ps="CopyFramebuffer" output="viewport" />
        <command type="renderui" />
    </renderpath>)");
    renderer_->SetViewport(0, new Viewport(context_, scene_, camera_, path));
    DrawFrame();
    RenderPathCommand* textured = path->GetCommand(1);
    // Texture names that failed to load are cleared, so the next frame does not look for them
    // again.
    EXPECT_TRUE(textured->GetTextureName(TU_DIFFUSE).Empty());
    EXPECT_TRUE(textured->GetTextureName(TU_NORMAL).Empty());
    // A quad with no pixel shader keeps its vertex shader name but is skipped as incomplete.
    EXPECT_EQ(path->GetCommand(2)->vertexShaderName_, "CopyFramebuffer");
    // The unknown vertex shader's name is cleared and the pixel shader's name is kept.
    EXPECT_TRUE(path->GetCommand(3)->vertexShaderName_.Empty());
    EXPECT_EQ(path->GetCommand(3)->pixelShaderName_, "CopyFramebuffer");
    // Only the first quad draws; the user interface draws nothing while there is none.
    EXPECT_EQ(renderer_->GetNumBatches(), 1u);
    // A second frame draws the same single call, so the cleared names stay cleared.
    DrawFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 1u);
}

TEST_F(ViewRenderTest, BatchesOfEqualStateCostOnlyTheirTransformAndDraw)
{
    ShowScene();
    // Instancing is turned off so that each box is its own batch and adds its own GL calls.
    renderer_->SetDynamicInstancing(false);
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddGrid(red, 4);
    // GL calls are counted only around Render, not around the frame update or the frame's begin
    // and end.
    const auto callsOfAFrame = [&]() {
        Frame();
        EXPECT_TRUE(graphics_->BeginFrame());
        unsigned calls = 0;
        {
            MorvekTest::GLCallRecording recording;
            renderer_->Render();
            calls = MorvekTest::GLCallCounter::Total();
        }
        graphics_->EndFrame();
        return calls;
    };
    // Each configuration is measured on its second frame; the first one only sets things up.
    callsOfAFrame();
    const unsigned with64 = callsOfAFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 64u);
    // 36 more boxes in a 6 x 6 layer at z = 20, with the same material, bring the frame to 100
    // batches.
    for (int i = 0; i < 36; ++i)
        AddModel(Vector3((float)(i % 6) - 2.5f, (float)(i / 6) - 2.5f, 20.0f), red, Vector3::ONE * 0.5f);
    callsOfAFrame();
    const unsigned with100 = callsOfAFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 100u);
    // One transform upload and one draw call for each further box: no state is set again between them.
    EXPECT_EQ(with100 - with64, 36u * 2u);
}

TEST_F(ViewRenderTest, GroupsNotPlacedInTheInstancingBufferDrawInChunks)
{
    ShowScene();
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    // 1,000 instances make the instancing buffer 1,024 vertices.
    AddGrid(red);
    DrawFrame();
    VertexBuffer* buffer = renderer_->GetInstancingBuffer();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetVertexCount(), 1024u);
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    // The view's queues are still alive after the frame, so the base group can be changed and
    // drawn again.
    BatchQueue* base = view->GetBatchQueue("base");
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->batchGroups_.Size(), 1u);
    BatchGroup& group = base->batchGroups_.Begin()->second_;
    ASSERT_EQ(group.geometryType, GEOMETRY_INSTANCED);
    // 2,500 instances that were never written into the 1,024-instance buffer: three chunks.
    const PODVector<BatchInstance> thousand = group.instances;
    group.instances.Push(thousand);
    group.instances.Push(thousand);
    group.instances.Resize(2500);
    group.startIndex = BatchGroup::NO_START_INDEX;
    // BeginFrame is needed before drawing outside the renderer; the count is taken from graphics_,
    // which tracks each draw call.
    ASSERT_TRUE(graphics_->BeginFrame());
    const unsigned before = graphics_->GetNumBatches();
    group.Draw(view, true);
    EXPECT_EQ(graphics_->GetNumBatches() - before, 3u);
    // Drawing in chunks must not grow the buffer.
    EXPECT_EQ(buffer->GetVertexCount(), 1024u);
    graphics_->EndFrame();
}

// A light's shadow casters draw as one instanced draw call per split that has casters, in one split and in four.
TEST_F(ViewRenderTest, ShadowCastersDrawOneInstancedCallPerSplit)
{
    // The first cascade has one non-zero split distance and the second has four, so the light gets
    // one split and then four.
    const CascadeParameters cascades[] = {
        CascadeParameters(100.0f, 0.0f, 0.0f, 0.0f, 0.8f, 1.0f),
        CascadeParameters(10.0f, 20.0f, 50.0f, 100.0f, 0.8f, 1.0f),
    };
    ShowScene();
    // From this corner the camera sees the whole 10 x 10 x 10 cube of boxes, so casters fall into
    // every split.
    cameraNode_->SetPosition(Vector3(11.0f, 9.0f, 13.0f));
    cameraNode_->LookAt(Vector3::ZERO);
    std::vector<StaticModel*> boxes;
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            for (int z = 0; z < 10; ++z)
                boxes.push_back(
                    AddModel(Vector3((float)x - 4.5f, (float)y - 4.5f, (float)z - 4.5f), nullptr, Vector3::ONE * 0.5f));
    for (StaticModel* box : boxes)
        box->SetCastShadows(true);
    Light* sun = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    sun->GetNode()->SetRotation(Quaternion(-50.0f, 30.0f, 0.0f));
    sun->SetCastShadows(true);

    for (const CascadeParameters& cascade : cascades)
    {
        sun->SetShadowCascade(cascade);
        DrawFrame();
        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);
        const Vector<LightBatchQueue>& queues = view->GetLightQueues();
        ASSERT_EQ(queues.Size(), 1u);
        const LightBatchQueue& queue = queues[0];
        ASSERT_NE(queue.shadowMap, nullptr);
        ASSERT_GE(queue.shadowSplits.Size(), 1u);
        unsigned splitsWithCasters = 0;
        unsigned shadowInstances = 0;
        for (const ShadowBatchQueue& split : queue.shadowSplits)
        {
            if (split.shadowBatches.IsEmpty())
                continue;
            ++splitsWithCasters;
            // Every caster sits in an instanced group; none is left in the queue's list of single
            // batches.
            EXPECT_TRUE(split.shadowBatches.batches_.Empty());
            ASSERT_EQ(split.shadowBatches.batchGroups_.Size(), 1u);
            const BatchGroup& group = split.shadowBatches.batchGroups_.Begin()->second_;
            EXPECT_EQ(group.geometryType, GEOMETRY_INSTANCED);
            shadowInstances += split.shadowBatches.CountInstances();
        }
        EXPECT_GE(splitsWithCasters, 1u);
        // At least 1,000 instances, because a box that lies in more than one split is counted in
        // each.
        EXPECT_GE(shadowInstances, 1000u);
        // The lit boxes in two flushed halves, then one call per split with casters: shadow maps draw whole.
        EXPECT_EQ(renderer_->GetNumBatches(), 2u + splitsWithCasters);
    }
}

TEST_F(ViewRenderTest, ShadowCastersDrawNearestTheLightFirst)
{
    // A row of boxes the camera looks along while the light shines back towards it: the view sees them nearest
    // the camera first, the shadow map gets them nearest the light first, so that the depth test turns away
    // what lies behind early. A directional light's depth is along its direction, a spot light's from itself.
    ShowScene();
    // The camera looks along +z at the row, while the light sits at the far end and looks back
    // towards -z.
    cameraNode_->SetPosition(Vector3(0.0f, 3.0f, -14.0f));
    cameraNode_->LookAt(Vector3::ZERO);
    // The boxes run along z from -5 to 5.5. Their x offsets of 0, 0.3 and 0.6 keep them from
    // lining up exactly.
    for (int i = 0; i < 8; ++i)
        AddModel(Vector3(0.3f * (float)(i % 3), 0.0f, 1.5f * (float)i - 5.0f), nullptr, Vector3::ONE * 0.5f)
            ->SetCastShadows(true);

    const LightType types[] = {LIGHT_DIRECTIONAL, LIGHT_SPOT};
    for (LightType type : types)
    {
        SCOPED_TRACE(type == LIGHT_DIRECTIONAL ? "directional" : "spot");
        // Each light type gets a new light; the earlier one is disabled at the end of its loop so
        // that only one light queue exists.
        Light* light = AddLight(Vector3(0.0f, 6.0f, 14.0f), type, Color::WHITE, 60.0f);
        light->GetNode()->LookAt(Vector3(0.0f, 0.0f, -5.0f));
        light->SetFov(60.0f);
        light->SetCastShadows(true);
        light->SetShadowCascade(CascadeParameters(100.0f, 0.0f, 0.0f, 0.0f, 0.8f, 1.0f));
        DrawFrame();

        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);
        const Vector<LightBatchQueue>& queues = view->GetLightQueues();
        ASSERT_EQ(queues.Size(), 1u);
        ASSERT_EQ(queues[0].shadowSplits.Size(), 1u);
        const ShadowBatchQueue& split = queues[0].shadowSplits[0];
        ASSERT_EQ(split.shadowBatches.batchGroups_.Size(), 1u);
        const BatchGroup& group = split.shadowBatches.batchGroups_.Begin()->second_;
        ASSERT_EQ(group.instances.Size(), 8u);
        const Vector3 lightPosition = light->GetNode()->GetWorldPosition();
        // In the shadow camera's view space, z grows along a directional light's direction, so it
        // ranks depth from that light.
        const Matrix3x4& lightView = split.shadowCamera->GetView();
        for (unsigned i = 1; i < group.instances.Size(); ++i)
        {
            const Vector3 previous = group.instances[i - 1].worldTransform->Translation();
            const Vector3 current = group.instances[i].worldTransform->Translation();
            // The camera would have drawn them the other way round.
            EXPECT_GT(camera_->GetDistance(previous), camera_->GetDistance(current));
            if (type == LIGHT_DIRECTIONAL)
                EXPECT_LT((lightView * previous).z, (lightView * current).z) << i;
            else
                EXPECT_LT((previous - lightPosition).Length(), (current - lightPosition).Length()) << i;
        }
        // Disabling the light keeps it out of the next type's frame, which is asserted to have
        // only one light queue.
        light->SetEnabled(false);
    }
}
