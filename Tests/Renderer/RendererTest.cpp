// The renderer with a real device: initialisation with the window, settings, viewports and the frame.
#include "RendererFixtureTestSupport.h"
#include <Common/EngineHarness.h>

#include <Common/GraphicsHarness.h>

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>

#include <GL/glew.h>

#include <functional>

using namespace Morvek;

namespace
{

// The window size passed to OpenWindow; pixel positions and the expected target sizes are derived
// from it.
constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;

class RendererTest : public MorvekTest::RendererFixture
{
protected:
    /// One frame as the engine runs it, the back buffer read before the swap; the pixel at (x, y) as 0xBBGGRR.
    unsigned FramePixel(int x = WIDTH / 2, int y = HEIGHT / 2)
    {
        using namespace RenderUpdate;
        // The context's shared event map is filled with a 0.016 s step, as in an engine frame.
        VariantMap& eventData = context_->GetEventDataMap();
        eventData[P_TIMESTEP] = 0.016f;
        // Sent as an event rather than calling Update, so the renderer and any other receivers of
        // E_RENDERUPDATE run as they do in an engine frame.
        renderer_->SendEvent(E_RENDERUPDATE, eventData);
        EXPECT_TRUE(graphics_->BeginFrame());
        renderer_->Render();
        const unsigned pixel = ScreenPixel(x, y);
        graphics_->EndFrame();
        return pixel;
    }

    /// Fill the back buffer with state a frame may leave behind: another colour, no colour writes, a scissor.
    void DirtyTheDevice()
    {
        ASSERT_TRUE(graphics_->BeginFrame());
        // Magenta, depth 0.25 and stencil 7 are values the renderer's own clear must overwrite;
        // the frame-without-views test checks for depth 1 and stencil 0 afterwards.
        graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL, Color(1.0f, 0.0f, 1.0f), 0.25f, 7);
        // These states stay set when the frame ends, so the next frame starts with colour writes
        // off, additive blending, a 4 x 4 scissor and a stencil test, all of which its clear has
        // to get past.
        graphics_->SetColorWrite(false);
        graphics_->SetBlendMode(BLEND_ADD);
        graphics_->SetScissorTest(true, IntRect(0, 0, 4, 4));
        graphics_->SetStencilTest(true, CMP_NOTEQUAL);
        graphics_->EndFrame();
    }
};

}

TEST_F(RendererTest, InitialisesOnceTheWindowExists)
{
    // Before a window exists the renderer is not initialised and has no default render path, but
    // it already has a default zone.
    EXPECT_FALSE(renderer_->IsInitialized());
    EXPECT_EQ(renderer_->GetDefaultRenderPath(), nullptr);
    // The default zone exists from the start, in no scene, with a zone's defaults.
    Zone* zone = renderer_->GetDefaultZone();
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(zone->GetScene(), nullptr);
    EXPECT_EQ(zone->GetFogColor(), Color::BLACK);
    EXPECT_EQ(zone->GetAmbientColor(), Color(0.1f, 0.1f, 0.1f));
    EXPECT_EQ(renderer_->GetNumViewports(), 0u);
    // Without a device the frame does nothing.
    renderer_->Update(0.1f);
    renderer_->Render();
    // With no device, the update is skipped, so the frame's time step stays 0 rather than taking
    // the 0.1 given.
    EXPECT_EQ(renderer_->GetFrameInfo().timeStep, 0.0f);

    // Opening the window initialises the renderer made in SetUp: one empty viewport slot, the
    // default path, the default material and the light textures.
    OpenWindow(WIDTH, HEIGHT);
    EXPECT_TRUE(renderer_->IsInitialized());
    EXPECT_EQ(renderer_->GetNumViewports(), 1u);
    EXPECT_EQ(renderer_->GetViewport(0), nullptr);
    ASSERT_NE(renderer_->GetDefaultRenderPath(), nullptr);
    EXPECT_NE(renderer_->GetDefaultMaterial(), nullptr);
    ASSERT_NE(renderer_->GetDefaultLightRamp(), nullptr);
    ASSERT_NE(renderer_->GetDefaultLightSpot(), nullptr);
    EXPECT_EQ(renderer_->GetDefaultLightRamp()->GetWidth(), 256);
    EXPECT_EQ(renderer_->GetDefaultLightSpot()->GetWidth(), 128);

    // The default path draws forward: clear to the fog colour, opaque geometry with vertex lights marking the
    // stencil, the per-pixel lights, then refraction and transparent geometry back to front.
    struct Expected
    {
        RenderCommandType type;
        const char* pass;
        RenderCommandSortMode sort;
        bool vertexLights;
    };
    // Row i is compared with command i of the path, so both the order and the count matter.
    const Expected commands[] = {{CMD_CLEAR, "", SORT_FRONTTOBACK, false},
        {CMD_SCENEPASS, "base", SORT_FRONTTOBACK, true}, {CMD_FORWARDLIGHTS, "light", SORT_FRONTTOBACK, false},
        {CMD_SCENEPASS, "postopaque", SORT_FRONTTOBACK, false}, {CMD_SCENEPASS, "refract", SORT_FRONTTOBACK, false},
        {CMD_SCENEPASS, "alpha", SORT_BACKTOFRONT, true}, {CMD_SCENEPASS, "postalpha", SORT_BACKTOFRONT, false}};
    RenderPath* forward = renderer_->GetDefaultRenderPath();
    // Seven rows, so the path must hold exactly seven commands.
    ASSERT_EQ(forward->GetNumCommands(), sizeof(commands) / sizeof(commands[0]));
    for (unsigned i = 0; i < forward->GetNumCommands(); ++i)
    {
        const RenderPathCommand& command = *forward->GetCommand(i);
        EXPECT_EQ(command.type_, commands[i].type) << i;
        EXPECT_EQ(command.pass_, commands[i].pass) << i;
        EXPECT_EQ(command.sortMode_, commands[i].sort) << i;
        EXPECT_EQ(command.vertexLights_, commands[i].vertexLights) << i;
        // Only the base pass, command 1, marks the stencil.
        EXPECT_EQ(command.markToStencil_, i == 1) << i;
    }
    const RenderPathCommand& clear = *forward->GetCommand(0);
    EXPECT_EQ(clear.clearFlags_, CLEAR_COLOR | CLEAR_DEPTH | CLEAR_STENCIL);
    EXPECT_TRUE(clear.useFogColor_);
    EXPECT_EQ(clear.clearDepth_, 1.0f);
    EXPECT_EQ(clear.clearStencil_, 0u);
    // Command 4, the refract pass, reads the viewport as its environment texture.
    EXPECT_EQ(forward->GetCommand(4)->GetTextureName(TU_ENVIRONMENT), "viewport");

    // A later screen mode keeps the renderer and its default path.
    RenderPath* path = renderer_->GetDefaultRenderPath();
    // The window is widened by 16 pixels; the default path afterwards is the same object as
    // before.
    ASSERT_TRUE(graphics_->SetMode(WIDTH + 16, HEIGHT));
    EXPECT_EQ(renderer_->GetDefaultRenderPath(), path);

    EXPECT_EQ(renderer_->GetDefaultZone(), zone);
    // Now that the device exists, the update takes its time step. The frame number comes from
    // Time, and the first update also resets the shaders, so the reset frame is this frame.
    renderer_->Update(0.25f);
    EXPECT_EQ(renderer_->GetFrameInfo().timeStep, 0.25f);
    EXPECT_EQ(renderer_->GetFrameInfo().frameNumber, context_->GetSubsystem<Time>()->GetFrameNumber());
    EXPECT_EQ(renderer_->GetShaderResetFrame(), renderer_->GetFrameInfo().frameNumber);

    // A renderer made while the window exists initialises at once.
    context_->RemoveSubsystem<Renderer>();
    // renderer_ now holds the new renderer, so TearDown removes that one.
    renderer_ = new Renderer(context_);
    context_->RegisterSubsystem(renderer_);
    EXPECT_TRUE(renderer_->IsInitialized());
}

TEST_F(RendererTest, SettingsClamp)
{
    OpenWindow(WIDTH, HEIGHT);
    // One setting per case: a setter, a getter that turns the value into an int, and the value
    // expected back.
    struct Case
    {
        const char* name;
        std::function<void(Renderer&)> set;
        std::function<int(const Renderer&)> get;
        int expected;
    };
    // Getters shared by several cases. Booleans and the occluder threshold are turned into ints
    // inline, the threshold scaled by 1000, so a clamp to 0 reads 0.
    const auto shadowMapSize = [](const Renderer& r) { return r.GetShadowMapSize(); };
    const auto materialQuality = [](const Renderer& r) { return r.GetMaterialQuality(); };
    const auto anisotropy = [](const Renderer& r) { return r.GetTextureAnisotropy(); };
    const auto maxShadowMaps = [](const Renderer& r) { return r.GetMaxShadowMaps(); };
    const auto shadowQuality = [](const Renderer& r) { return r.GetShadowQuality(); };
    // The cases run in order on one renderer, so each reads the state the earlier ones left: "max
    // shadow maps 0" and "-3" read 1 only because no earlier case set a count. Traced: a size of
    // 100 reads 128, and 10 or -5 read 64; material quality 20 reads QUALITY_MAX, texture quality
    // 9 reads QUALITY_HIGH.
    const Case cases[] = {
        {"shadow map size 100", [](Renderer& r) { r.SetShadowMapSize(100); }, shadowMapSize, 128},
        {"shadow map size 10", [](Renderer& r) { r.SetShadowMapSize(10); }, shadowMapSize, 64},
        {"shadow map size -5", [](Renderer& r) { r.SetShadowMapSize(-5); }, shadowMapSize, 64},
        {"shadow map size 2048", [](Renderer& r) { r.SetShadowMapSize(2048); }, shadowMapSize, 2048},
        {"min instances 0", [](Renderer& r) { r.SetMinInstances(0); },
            [](const Renderer& r) { return r.GetMinInstances(); }, 2},
        {"min instances 5", [](Renderer& r) { r.SetMinInstances(5); },
            [](const Renderer& r) { return r.GetMinInstances(); }, 5},
        {"material quality 20", [](Renderer& r) { r.SetMaterialQuality(20); }, materialQuality, QUALITY_MAX},
        {"material quality -1", [](Renderer& r) { r.SetMaterialQuality(-1); }, materialQuality, QUALITY_LOW},
        {"texture quality 9", [](Renderer& r) { r.SetTextureQuality(9); },
            [](const Renderer& r) { return r.GetTextureQuality(); }, QUALITY_HIGH},
        {"texture quality -9", [](Renderer& r) { r.SetTextureQuality(-9); },
            [](const Renderer& r) { return r.GetTextureQuality(); }, QUALITY_LOW},
        {"occlusion buffer size 0", [](Renderer& r) { r.SetOcclusionBufferSize(0); },
            [](const Renderer& r) { return r.GetOcclusionBufferSize(); }, 1},
        {"anisotropy 0", [](Renderer& r) { r.SetTextureAnisotropy(0); }, anisotropy, 1},
        {"anisotropy 1", [](Renderer& r) { r.SetTextureAnisotropy(1); }, anisotropy, 1},
        {"anisotropy 2", [](Renderer& r) { r.SetTextureAnisotropy(2); }, anisotropy, 2},
        {"shadow quality 7", [](Renderer& r) { r.SetShadowQuality(7); }, shadowQuality, SHADOWQUALITY_HIGH_24BIT},
        {"shadow quality 4", [](Renderer& r) { r.SetShadowQuality(4); }, shadowQuality, SHADOWQUALITY_LOW_16BIT},
        {"shadow quality 1", [](Renderer& r) { r.SetShadowQuality(1); }, shadowQuality, SHADOWQUALITY_LOW_24BIT},
        {"max shadow maps 0 ignored", [](Renderer& r) { r.SetMaxShadowMaps(0); }, maxShadowMaps, 1},
        {"max shadow maps -3 ignored", [](Renderer& r) { r.SetMaxShadowMaps(-3); }, maxShadowMaps, 1},
        {"max shadow maps 4", [](Renderer& r) { r.SetMaxShadowMaps(4); }, maxShadowMaps, 4},
        {"instance triangles -1", [](Renderer& r) { r.SetMaxInstanceTriangles(-1); },
            [](const Renderer& r) { return r.GetMaxInstanceTriangles(); }, 0},
        {"sorted instances -1", [](Renderer& r) { r.SetMaxSortedInstances(-1); },
            [](const Renderer& r) { return r.GetMaxSortedInstances(); }, 0},
        {"occluder triangles -1", [](Renderer& r) { r.SetMaxOccluderTriangles(-1); },
            [](const Renderer& r) { return r.GetMaxOccluderTriangles(); }, 0},
        {"occluder size threshold -1", [](Renderer& r) { r.SetOccluderSizeThreshold(-1.0f); },
            [](const Renderer& r) { return (int)(r.GetOccluderSizeThreshold() * 1000.0f); }, 0},
        // The device draws instanced, so the renderer has its instancing buffer (without one this stays off,
        // see ScreenBufferTest).
        {"dynamic instancing off", [](Renderer& r) { r.SetDynamicInstancing(false); },
            [](const Renderer& r) { return (int)r.GetDynamicInstancing(); }, 0},
        {"dynamic instancing", [](Renderer& r) { r.SetDynamicInstancing(true); },
            [](const Renderer& r) { return (int)r.GetDynamicInstancing(); }, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.set(*renderer_);
        EXPECT_EQ(c.get(*renderer_), c.expected);
    }

    // Values stored unchanged.
    renderer_->SetTextureFilterMode(FILTER_NEAREST);
    // Negative shadow bias values are stored as given, unlike the clamped settings above.
    renderer_->SetMobileShadowBiasMul(-3.0f);
    renderer_->SetMobileShadowBiasAdd(-0.5f);
    renderer_->SetHDRRendering(true);
    renderer_->SetSpecularLighting(false);
    renderer_->SetReuseShadowMaps(false);
    EXPECT_EQ(renderer_->GetTextureFilterMode(), FILTER_NEAREST);
    EXPECT_EQ(renderer_->GetMobileShadowBiasMul(), -3.0f);
    EXPECT_EQ(renderer_->GetMobileShadowBiasAdd(), -0.5f);
    EXPECT_TRUE(renderer_->GetHDRRendering());
    EXPECT_FALSE(renderer_->GetSpecularLighting());
    EXPECT_FALSE(renderer_->GetReuseShadowMaps());

    // Shadows can be turned off and on on this device.
    renderer_->SetDrawShadows(false);
    EXPECT_FALSE(renderer_->GetDrawShadows());
    renderer_->SetDrawShadows(true);
    EXPECT_TRUE(renderer_->GetDrawShadows());
}

TEST_F(RendererTest, TextureQualityReloadsTheCachedTextures)
{
    OpenWindow(WIDTH, HEIGHT);
    // The default spot texture, loaded through the cache, starts 128 wide.
    Texture2D* spot = renderer_->GetDefaultLightSpot();
    ASSERT_NE(spot, nullptr);
    ASSERT_EQ(spot->GetWidth(), 128);
    // Loaded textures skip their top levels by the quality (two at low, one at medium).
    const std::pair<int, int> steps[] = {{QUALITY_LOW, 32}, {QUALITY_LOW, 32}, {QUALITY_MEDIUM, 64}, {99, 128}};
    for (const auto& step : steps)
    {
        renderer_->SetTextureQuality(step.first);
        // The same texture object changes width, so setting the quality reloads textures already
        // held by the cache.
        EXPECT_EQ(spot->GetWidth(), step.second) << step.first;
    }
}

TEST_F(RendererTest, ReloadingShadersReleasesThePassesOfCachedMaterials)
{
    OpenWindow(WIDTH, HEIGHT);
    // A material from the engine data, loaded through the cache, so its technique is the cached
    // one whose passes the renderer releases.
    Material* material = cache_->GetResource<Material>("Materials/NoTexture.xml");
    ASSERT_NE(material, nullptr);
    Technique* technique = material->GetTechnique(0);
    ASSERT_NE(technique, nullptr);
    Pass* pass = technique->GetPass("base");
    ASSERT_NE(pass, nullptr);
    // Supplies the vertex and pixel variations that are pushed into the pass below.
    Shader* shader = cache_->GetResource<Shader>("Shaders/GLSL/Basic.glsl");
    ASSERT_NE(shader, nullptr);
    Time* time = context_->GetSubsystem<Time>();
    // The first update reloads: a new renderer starts with its shaders due.
    FramePixel();
    // The frame on which the first update reset the shaders, compared with the reset frame later.
    const unsigned firstReset = renderer_->GetShaderResetFrame();
    // Stand-ins for variations a batch loaded; without a reload request they stay.
    pass->GetVertexShaders().Push(SharedPtr<ShaderVariation>(shader->GetVariation(VS, "")));
    pass->GetPixelShaders().Push(SharedPtr<ShaderVariation>(shader->GetVariation(PS, "")));
    // Advances the frame number, so the next update falls on a new frame; without this, the reset
    // frame could not be seen to move.
    time->BeginFrame(0.016f);
    FramePixel();
    EXPECT_EQ(pass->GetVertexShaders().Size(), 1u);
    EXPECT_EQ(renderer_->GetShaderResetFrame(), firstReset);

    // Released at the next update, not at the request.
    renderer_->ReloadShaders();
    // The request alone leaves the variations in place.
    EXPECT_EQ(pass->GetVertexShaders().Size(), 1u);
    time->BeginFrame(0.016f);
    FramePixel();
    EXPECT_TRUE(pass->GetVertexShaders().Empty());
    EXPECT_TRUE(pass->GetPixelShaders().Empty());
    // The reset frame moves to the frame of the update that released the variations.
    EXPECT_NE(renderer_->GetShaderResetFrame(), firstReset);
    EXPECT_EQ(renderer_->GetShaderResetFrame(), time->GetFrameNumber());
}

TEST_F(RendererTest, ShadowSettingsFollowTheDevice)
{
    // Before the window there is no device to set them for.
    renderer_->SetShadowMapSize(100);
    renderer_->SetShadowQuality(SHADOWQUALITY_LOW_16BIT);
    renderer_->SetDrawShadows(false);
    // Set before the window, the values are ignored: the defaults of 1024, HIGH_16BIT and shadows
    // on remain.
    EXPECT_EQ(renderer_->GetShadowMapSize(), 1024);
    EXPECT_EQ(renderer_->GetShadowQuality(), SHADOWQUALITY_HIGH_16BIT);
    EXPECT_TRUE(renderer_->GetDrawShadows());

    OpenWindow(WIDTH, HEIGHT);
    // Without a 24-bit shadow map format only the 16-bit qualities remain.
    graphics_->DisableShadowMapFormats(true);
    // Each 24-bit quality falls to its 16-bit counterpart: HIGH_24BIT reads HIGH_16BIT and
    // LOW_24BIT reads LOW_16BIT.
    renderer_->SetShadowQuality(SHADOWQUALITY_HIGH_24BIT);
    EXPECT_EQ(renderer_->GetShadowQuality(), SHADOWQUALITY_HIGH_16BIT);
    renderer_->SetShadowQuality(SHADOWQUALITY_LOW_24BIT);
    EXPECT_EQ(renderer_->GetShadowQuality(), SHADOWQUALITY_LOW_16BIT);

    // Without shadow maps at all the renderer turns shadows off when it takes the device's features again, and
    // they stay off.
    graphics_->DisableShadowMapFormats(false);
    // Still on, because the renderer has not yet taken the device's features again.
    EXPECT_TRUE(renderer_->GetDrawShadows());
    // The features event is what makes the renderer read the device again and turn shadows off.
    graphics_->SendEvent(E_GRAPHICSFEATURES);
    EXPECT_FALSE(renderer_->GetDrawShadows());
    // Once shadows are off for lack of shadow maps, turning them on is refused.
    renderer_->SetDrawShadows(true);
    EXPECT_FALSE(renderer_->GetDrawShadows());
}

TEST_F(RendererTest, ViewportList)
{
    OpenWindow(WIDTH, HEIGHT);
    SharedPtr<Viewport> viewport(new Viewport(context_));
    // Made after the renderer: the default path is shared, not copied.
    EXPECT_EQ(viewport->GetRenderPath(), renderer_->GetDefaultRenderPath());

    // Index 5 grows the list to six slots, with slots 0 to 4 empty.
    renderer_->SetViewport(5, viewport);
    ASSERT_EQ(renderer_->GetNumViewports(), 6u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(renderer_->GetViewport(i), nullptr) << i;
    EXPECT_EQ(renderer_->GetViewport(5), viewport.Get());
    // Reading past the end gives null.
    EXPECT_EQ(renderer_->GetViewport(6), nullptr);

    // Indices a script may pass: neither wrapping to the front nor allocating gigabytes.
    for (unsigned index : {0xffffffffu, 0x7fffffffu, 1000000000u, MAX_VIEWPORTS})
    {
        // Each index here is at or past MAX_VIEWPORTS, so the call is ignored: the count stays 6
        // and slot 0 is not written, even for 0xffffffff, which would wrap to 0 if one were added
        // to it.
        renderer_->SetViewport(index, viewport);
        EXPECT_EQ(renderer_->GetNumViewports(), 6u) << index;
        EXPECT_EQ(renderer_->GetViewport(0), nullptr) << index;
    }
    // MAX_VIEWPORTS - 1 is the last index accepted; the list grows to MAX_VIEWPORTS slots.
    renderer_->SetViewport(MAX_VIEWPORTS - 1, viewport);
    EXPECT_EQ(renderer_->GetNumViewports(), MAX_VIEWPORTS);
    // A count above the limit is clamped to MAX_VIEWPORTS.
    renderer_->SetNumViewports(0xffffffffu);
    EXPECT_EQ(renderer_->GetNumViewports(), MAX_VIEWPORTS);
    // Shrinking to two keeps slots 0 and 1. Slot 1 was empty, and the viewport in slot 5 is
    // dropped.
    renderer_->SetNumViewports(2);
    EXPECT_EQ(renderer_->GetNumViewports(), 2u);
    EXPECT_EQ(renderer_->GetViewport(1), nullptr);
    // Null is accepted and empties the slot.
    renderer_->SetViewport(0, nullptr);
    EXPECT_EQ(renderer_->GetViewport(0), nullptr);
}

TEST_F(RendererTest, DefaultRenderPathFromFiles)
{
    OpenWindow(WIDTH, HEIGHT);
    // Holding a reference keeps the old path alive after it is replaced, so comparing pointers
    // cannot match a new path made at a freed address.
    SharedPtr<RenderPath> path(renderer_->GetDefaultRenderPath());
    ASSERT_NE(path, nullptr);
    // A null path, a null file and an XMLFile with no content are each ignored, and the default
    // path stays unchanged.
    renderer_->SetDefaultRenderPath(static_cast<RenderPath*>(nullptr));
    EXPECT_EQ(renderer_->GetDefaultRenderPath(), path.Get());
    renderer_->SetDefaultRenderPath(static_cast<XMLFile*>(nullptr));
    EXPECT_EQ(renderer_->GetDefaultRenderPath(), path.Get());
    SharedPtr<XMLFile> empty(new XMLFile(context_));
    renderer_->SetDefaultRenderPath(empty);
    EXPECT_EQ(renderer_->GetDefaultRenderPath(), path.Get());

    // A file with a single clear command replaces the default path, and the new path holds exactly
    // that command.
    SharedPtr<XMLFile> file(new XMLFile(context_));
    ASSERT_TRUE(file->FromString("<renderpath><command type=\"clear\" color=\"fog\" /></renderpath>"));
    renderer_->SetDefaultRenderPath(file);
    ASSERT_NE(renderer_->GetDefaultRenderPath(), path.Get());
    EXPECT_EQ(renderer_->GetDefaultRenderPath()->GetNumCommands(), 1u);
}

TEST_F(RendererTest, FrameWithoutViewsClearsToTheFogColour)
{
    OpenWindow(WIDTH, HEIGHT);
    SharedPtr<Scene> scene(new Scene(context_));
    Camera* camera = scene->CreateChild("Camera")->CreateComponent<Camera>();

    // An arrangement, the fog colour of the default zone, and the pixel expected in 0xBBGGRR, e.g.
    // Color(1, 1, 0) gives 0x00ffff.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        Color fog;
        unsigned pixel;
    };
    // The cases build on each other. After "no viewport", three slots are made empty; the scene's
    // viewport goes into slot 1; then its scene is dropped while the viewport stays; and "black"
    // changes only the fog.
    const Case cases[] = {
        {"no viewport", [&] { renderer_->SetNumViewports(0); }, Color(1.0f, 0.0f, 0.0f), 0x0000ffu},
        {"null viewports", [&] { renderer_->SetNumViewports(3); }, Color(0.0f, 1.0f, 0.0f), 0x00ff00u},
        // Until views are prepared a live viewport is the clear too.
        {"a viewport of a scene", [&] { renderer_->SetViewport(1, new Viewport(context_, scene, camera)); },
            Color(0.0f, 0.0f, 1.0f), 0xff0000u},
        {"a viewport whose scene died", [&] { scene.Reset(); }, Color(1.0f, 1.0f, 0.0f), 0x00ffffu},
        {"black", [] {}, Color::BLACK, 0x000000u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from a device left in the state described above, so the checks prove
        // that the renderer's clear undoes it.
        DirtyTheDevice();
        c.arrange();
        // Every frame here clears to the default zone's fog colour, since no view is drawn.
        renderer_->GetDefaultZone()->SetFogColor(c.fog);
        // Each FramePixel runs a whole frame; the centre and both corners must all show the clear
        // colour.
        EXPECT_EQ(FramePixel(), c.pixel);
        // The whole back buffer, not only what the last scissor left.
        EXPECT_EQ(FramePixel(0, 0), c.pixel);
        EXPECT_EQ(FramePixel(WIDTH - 1, HEIGHT - 1), c.pixel);
        // No view was made and nothing was drawn.
        EXPECT_EQ(renderer_->GetNumViews(), 0u);
        EXPECT_EQ(renderer_->GetNumPrimitives(), 0u);
        EXPECT_EQ(renderer_->GetNumBatches(), 0u);
        // Depth and stencil cleared too, and the frame's texture settings handed to the device.
        EXPECT_TRUE(graphics_->BeginFrame());
        // One more frame, read before EndFrame, because pixels are read from the back buffer
        // before the swap.
        renderer_->Render();
        float depth = 0.0f;
        int stencil = -1;
        // Depth 1 and stencil 0 are the values of the default path's clear command, checked in the
        // initialisation test.
        glReadPixels(WIDTH / 2, HEIGHT / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        glReadPixels(WIDTH / 2, HEIGHT / 2, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
        graphics_->EndFrame();
        EXPECT_EQ(depth, 1.0f);
        EXPECT_EQ(stencil, 0);
        // Anisotropy and filter mode set on the renderer must reach the device while it renders.
        EXPECT_EQ(graphics_->GetTextureAnisotropy(), (unsigned)renderer_->GetTextureAnisotropy());
        EXPECT_EQ(graphics_->GetDefaultTextureFilterMode(), renderer_->GetTextureFilterMode());
    }
}

TEST_F(RendererTest, RenderSurfacesQueueTheirViewports)
{
    OpenWindow(WIDTH, HEIGHT);
    SharedPtr<Scene> scene(new Scene(context_));
    Camera* camera = scene->CreateChild("Camera")->CreateComponent<Camera>();
    SharedPtr<Viewport> viewport(new Viewport(context_, scene, camera));

    SharedPtr<Texture2D> texture(new Texture2D(context_));
    // A render-target texture, whose surface exists once its size is set.
    ASSERT_TRUE(texture->SetSize(16, 16, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
    // A weak pointer lets the test see the surface go when the texture is dropped, without keeping
    // it alive.
    WeakPtr<RenderSurface> surface(texture->GetRenderSurface());
    surface->SetViewport(0, viewport);
    // Always updated, so the surface queues itself on every update, not only when asked.
    surface->SetUpdateMode(SURFACE_UPDATEALWAYS);

    // The surface queues itself on "RenderSurfaceUpdate"; the renderer tells it afterwards that it was updated.
    int queued = 0;
    // Made after the texture: its receiver runs after the texture has queued its surface.
    SharedPtr<MorvekTest::EventRecorder> recorder(new MorvekTest::EventRecorder(context_, {"RenderSurfaceUpdate"}));
    // Runs during the event, so the surface must already be queued by the texture's earlier
    // receiver.
    recorder->action_ = [&](const MorvekTest::EventRecorder::Record&) {
        ++queued;
        EXPECT_TRUE(surface->IsUpdateQueued());
    };
    // One update sends RenderSurfaceUpdate once; afterwards the surface is no longer queued.
    renderer_->Update(0.0f);
    EXPECT_EQ(queued, 1);
    EXPECT_FALSE(surface->IsUpdateQueued());

    // A surface or viewport that dies while queued is passed over.
    const std::function<void()> deaths[] = {[&] {
                                                surface->SetViewport(0, nullptr);
                                                viewport.Reset();
                                            },
        [&] { texture.Reset(); }};
    for (const std::function<void()>& death : deaths)
    {
        // Each death gets a fresh viewport on the surface; in the second round the surface is
        // still alive from the first.
        surface->SetViewport(0, new Viewport(context_, scene, camera));
        // The death happens inside the event, after the surface has queued itself, so the
        // renderer's queue holds something that is already gone.
        recorder->action_ = [&](const MorvekTest::EventRecorder::Record&) { death(); };
        renderer_->Update(0.0f);
        // No view is drawn for the dead entry, and the frame clears to black, the default zone's
        // fog colour.
        EXPECT_EQ(FramePixel(), 0x000000u);
        EXPECT_EQ(renderer_->GetNumViews(), 0u);
    }
    // After the second round the texture and its surface are gone.
    EXPECT_TRUE(surface.Expired());

    // Queued directly: a null surface or viewport queues nothing.
    renderer_->QueueRenderSurface(nullptr);
    // Null arguments queue nothing, and the update after them runs with an empty queue.
    renderer_->QueueViewport(nullptr, nullptr);
    renderer_->Update(0.0f);
}
