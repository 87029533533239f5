// Views on a real device: definition and its failures, visibility against brute force, zones, the update events,
// the once-per-frame octree update and the renderer's statistics.
#include "ViewTestSupport.h"

#include <Common/EngineHarness.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Resources/File.h>

#include <cmath>
#include <functional>

using namespace MorvekTest;

namespace
{

// Fixture for the view tests. Its helpers define views directly, without a frame, and build render
// path commands. The cases build their scene, camera and renderer state on the inherited members.
class ViewTest : public ViewFixture
{
protected:
    void SetUp() override { SetUpViews(0); }

    /// A fresh view defined for the viewport.
    SharedPtr<View> Defined(Viewport* viewport, bool expected = true, RenderSurface* surface = nullptr)
    {
        // The view is built fresh each call, so nothing from an earlier definition carries over
        // unless the caller reuses the returned view.
        SharedPtr<View> view(new View(context_));
        // A Define result that differs from the expected one is recorded as a failure, but the
        // view is still returned. Callers can then inspect a view whose definition failed. With
        // the default null surface the view targets the screen, whose size is WIDTH by HEIGHT.
        EXPECT_EQ(view->Define(surface, viewport), expected);
        return view;
    }

    static RenderPathCommand Command(RenderCommandType type, const char* pass = "", const char* metadata = "")
    {
        RenderPathCommand command;
        command.type_ = type;
        command.pass_ = pass;
        command.metadata_ = metadata;
        // Every command made here writes its first output to "viewport". A scene pass that adds
        // more outputs therefore writes the viewport among others, which the deferred ambient
        // check relies on.
        command.SetOutputName(0, "viewport");
        return command;
    }
};

}

TEST_F(ViewTest, DefineFailsForViewportsThatCannotBeDrawn)
{
    MorvekTest::TempDirectory directory;
    // A scene holding only an octree. Loading it in the background is what the two loading cases
    // need.
    const std::string sceneFile = directory.WriteFile("Loading.xml",
        "<scene id=\"1\"><node id=\"2\"><component type=\"Octree\" id=\"3\" /></node></scene>");

    // A path of one clear command and no scene passes, so a viewport using it needs neither scene
    // nor camera.
    SharedPtr<RenderPath> clearOnly(new RenderPath());
    RenderPathCommand clear;
    clear.type_ = CMD_CLEAR;
    clear.clearFlags_ = CLEAR_COLOR;
    clear.SetOutputName(0, "viewport");
    clearOnly->AddCommand(clear);

    SharedPtr<Scene> otherScene(new Scene(context_));
    // A camera outside scene_. While scene_ is emptied by its load, the viewport still has a
    // camera that is alive.
    Camera* otherCamera = otherScene->CreateChild()->CreateComponent<Camera>();

    struct Case
    {
        const char* name;
        std::function<SharedPtr<Viewport>()> make;
        bool defined;
    };
    // Each case builds its viewport after the loop has made a fresh scene, octree and camera. It
    // may first break one of them, and it states whether Define should succeed.
    const Case cases[] = {
        {"usable", [&] { return SharedPtr<Viewport>(new Viewport(context_, scene_, camera_)); }, true},
        {"no render path",
            [&] {
                // A viewport made where no renderer offers a default path has none.
                context_->RemoveSubsystem<Renderer>();
                SharedPtr<Viewport> viewport(new Viewport(context_, scene_, camera_));
                // The renderer is registered again before returning, so the Frame that follows and
                // the later cases find the subsystem.
                context_->RegisterSubsystem(renderer_);
                return viewport;
            },
            false},
        {"no scene", [&] { return SharedPtr<Viewport>(new Viewport(context_, nullptr, camera_)); }, false},
        {"no camera", [&] { return SharedPtr<Viewport>(new Viewport(context_, scene_, nullptr)); }, false},
        {"camera disabled",
            [&] {
                camera_->SetEnabled(false);
                return SharedPtr<Viewport>(new Viewport(context_, scene_, camera_));
            },
            false},
        {"camera node disabled",
            [&] {
                cameraNode_->SetEnabled(false);
                return SharedPtr<Viewport>(new Viewport(context_, scene_, camera_));
            },
            false},
        {"no octree",
            [&] {
                octree_->Remove();
                return SharedPtr<Viewport>(new Viewport(context_, scene_, camera_));
            },
            false},
        {"invalid projection",
            [&] {
                // The near clip is set after the far clip. A near of 10 behind a far of 5 leaves a
                // projection that cannot be used.
                camera_->SetFarClip(5.0f);
                camera_->SetNearClip(10.0f);
                return SharedPtr<Viewport>(new Viewport(context_, scene_, camera_));
            },
            false},
        {"scene loading in the background",
            [&] {
                // Loading empties the scene: the camera looks from another one.
                SharedPtr<File> file(new File(context_, sceneFile.c_str()));
                EXPECT_TRUE(scene_->LoadAsyncXML(file));
                EXPECT_TRUE(scene_->IsAsyncLoading());
                return SharedPtr<Viewport>(new Viewport(context_, scene_, otherCamera));
            },
            false},
        {"scene loading only resources in the background",
            [&] {
                SharedPtr<File> file(new File(context_, sceneFile.c_str()));
                // A load of resources only, unlike the previous case, leaves the scene's nodes in
                // place, so the original camera still defines.
                EXPECT_TRUE(scene_->LoadAsyncXML(file, LOAD_RESOURCES_ONLY));
                return SharedPtr<Viewport>(new Viewport(context_, scene_, camera_));
            },
            true},
        {"no scene passes needs no scene or camera",
            [&] { return SharedPtr<Viewport>(new Viewport(context_, nullptr, nullptr, clearOnly)); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The scene is rebuilt for every case. Cases disable the camera, remove the octree or
        // start a load, and without a rebuild that state would leak into the next case.
        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
        cameraNode_ = scene_->CreateChild("Camera");
        camera_ = cameraNode_->CreateComponent<Camera>();
        SharedPtr<Viewport> viewport = c.make();
        // The view is discarded; only the result of Define matters here.
        Defined(viewport, c.defined);

        // Through the renderer a viewport that cannot be defined is skipped for the frame.
        renderer_->SetViewport(0, viewport);
        Frame();
        // One view per frame for a viewport that defines, none for one that does not. A failed
        // viewport leaves no view behind at index 0.
        EXPECT_EQ(renderer_->GetNumViews(), c.defined ? 1u : 0u);
        EXPECT_EQ(renderer_->GetView(0) != nullptr, c.defined);
        // Ends any load a case started before scene_ is replaced on the next pass.
        scene_->StopAsyncLoading();
    }
}

TEST_F(ViewTest, DefineClampsTheRectangle)
{
    struct Case
    {
        IntRect given;
        IntRect expected;
    };
    // Given rectangles and the view rectangle expected for the screen. A zero rectangle means the
    // whole target, and a rectangle whose right or bottom is not past its left or top becomes one
    // pixel wide and high. For example, (10, 10, 5, 5) becomes (10, 10, 11, 11).
    const Case cases[] = {
        {IntRect::ZERO, IntRect(0, 0, WIDTH, HEIGHT)},
        {IntRect(8, 4, 40, 30), IntRect(8, 4, 40, 30)},
        {IntRect(-10, -5, 200, 300), IntRect(0, 0, WIDTH, HEIGHT)},
        // Outside the target: at least one pixel wide and high.
        {IntRect(70, 50, 80, 60), IntRect(WIDTH - 1, HEIGHT - 1, WIDTH, HEIGHT)},
        {IntRect(10, 10, 5, 5), IntRect(10, 10, 11, 11)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.given.ToString().CString());
        SharedPtr<Viewport> viewport(new Viewport(context_, scene_, camera_, c.given));
        SharedPtr<View> view = Defined(viewport);
        EXPECT_EQ(view->GetViewRect(), c.expected);
        EXPECT_EQ(view->GetViewSize(), c.expected.Size());
        // The render target size stays the full screen whatever the view rectangle is.
        EXPECT_EQ(view->GetRenderTargetSize(), IntVector2(WIDTH, HEIGHT));
    }

    // A render target is addressed from the bottom: the rectangle flips vertically.
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    // The target is 64 by 32 and differs from the screen size, so the target's own height drives
    // the flip.
    ASSERT_TRUE(texture->SetSize(64, 32, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
    SharedPtr<Viewport> viewport(new Viewport(context_, scene_, camera_, IntRect(0, 0, 32, 8)));
    SharedPtr<View> view = Defined(viewport, true, texture->GetRenderSurface());
    // Flipped against the height of 32: the top becomes 32 - 8 = 24 and the bottom 32 - 0 = 32.
    EXPECT_EQ(view->GetViewRect(), IntRect(0, 24, 32, 32));
    EXPECT_EQ(view->GetRenderTargetSize(), IntVector2(64, 32));
    EXPECT_EQ(view->GetRenderTarget(), texture->GetRenderSurface());
}

TEST_F(ViewTest, DefineTakesRendererSettingsAndCameraOverrides)
{
    renderer_->SetMaterialQuality(QUALITY_MEDIUM);
    renderer_->SetMinInstances(5);
    // Values the view copies from the renderer at definition unless a camera override or the
    // aspect rule changes them.
    renderer_->SetMaxOccluderTriangles(1234);

    struct Case
    {
        const char* name;
        unsigned overrideFlags;
        IntRect rect;
        int materialQuality;
        bool drawShadows;
        int maxOccluderTriangles;
    };
    // Shadows are not set here, so the expected value is whatever the renderer already has. Only
    // the override case forces it false.
    const bool shadows = renderer_->GetDrawShadows();
    // The last three cases show the aspect rule. At three or four times taller than wide,
    // occlusion keeps the renderer's 1234 triangles; at five times (8 by 40) the limit drops to 0.
    const Case cases[] = {
        {"none", VO_NONE, IntRect::ZERO, QUALITY_MEDIUM, shadows, 1234},
        {"low material quality", VO_LOW_MATERIAL_QUALITY, IntRect::ZERO, QUALITY_LOW, shadows, 1234},
        {"no shadows", VO_DISABLE_SHADOWS, IntRect::ZERO, QUALITY_MEDIUM, false, 1234},
        {"no occlusion", VO_DISABLE_OCCLUSION, IntRect::ZERO, QUALITY_MEDIUM, shadows, 0},
        {"three times taller than wide", VO_NONE, IntRect(0, 0, 12, 36), QUALITY_MEDIUM, shadows, 1234},
        {"four times taller than wide", VO_NONE, IntRect(0, 0, 10, 40), QUALITY_MEDIUM, shadows, 1234},
        {"five times taller than wide", VO_NONE, IntRect(0, 0, 8, 40), QUALITY_MEDIUM, shadows, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case sets its own flags on the shared camera, so one case's overrides cannot leak
        // into the next.
        camera_->SetViewOverrideFlags(c.overrideFlags);
        SharedPtr<Viewport> viewport(new Viewport(context_, scene_, camera_, c.rect));
        SharedPtr<View> view = Defined(viewport);
        EXPECT_EQ(view->GetMaterialQuality(), c.materialQuality);
        EXPECT_EQ(view->GetDrawShadows(), c.drawShadows);
        EXPECT_EQ(view->GetMaxOccluderTriangles(), c.maxOccluderTriangles);
        // No case touches the minimum instance count; it is always copied from the renderer.
        EXPECT_EQ(view->GetMinInstances(), 5);
    }
}

TEST_F(ViewTest, DefineReadsThePassesOfTheRenderPath)
{
    // The default forward path: base, alpha, light passes by their own names; lit base on; no stencil reads.
    {
        SharedPtr<Viewport> viewport(new Viewport(context_, scene_, camera_));
        SharedPtr<View> view = Defined(viewport);
        EXPECT_TRUE(view->HasScenePasses());
        EXPECT_EQ(view->GetBasePassName(), StringHash("base"));
        EXPECT_EQ(view->GetLitBasePassName(), StringHash("litbase"));
        EXPECT_EQ(view->GetAlphaPassName(), StringHash("alpha"));
        EXPECT_EQ(view->GetLitAlphaPassName(), StringHash("litalpha"));
        EXPECT_EQ(view->GetLightPassName(), StringHash("light"));
        // The forward path has no G-buffer pass, so that name is the empty hash.
        EXPECT_EQ(view->GetGBufferPassName(), StringHash());
        EXPECT_FALSE(view->IsDeferred());
        EXPECT_TRUE(view->GetUseLitBase());
        EXPECT_NE(view->GetBatchQueue("base"), nullptr);
        // Queues are looked up by pass name, and a name with no scene pass gives null.
        EXPECT_EQ(view->GetBatchQueue("nosuchpass"), nullptr);
    }

    SharedPtr<RenderPath> path(new RenderPath());
    // The metadata, not the pass name, gives each scene pass its role.
    path->AddCommand(Command(CMD_SCENEPASS, "deferred", "gbuffer"));
    // Two passes carry "base" metadata. The base pass name is taken from the first of them,
    // "refract", as the expectations below show.
    path->AddCommand(Command(CMD_SCENEPASS, "refract", "base"));
    path->AddCommand(Command(CMD_SCENEPASS, "base", "base"));
    RenderPathCommand glass = Command(CMD_SCENEPASS, "glass", "alpha");
    glass.sortMode_ = SORT_BACKTOFRONT;
    glass.markToStencil_ = true;
    glass.vertexLights_ = true;
    path->AddCommand(glass);
    RenderPathCommand disabled = Command(CMD_SCENEPASS, "skipped", "base");
    disabled.enabled_ = false;
    // A disabled command leaves no scene pass behind. The four passes below are deferred, refract,
    // base and glass, in command order.
    path->AddCommand(disabled);
    RenderPathCommand lights = Command(CMD_FORWARDLIGHTS, "mylight");
    lights.useLitBase_ = false;
    path->AddCommand(lights);
    SharedPtr<Viewport> viewport(new Viewport(context_, scene_, camera_, path));

    SharedPtr<View> view = Defined(viewport);
    EXPECT_EQ(view->GetGBufferPassName(), StringHash("deferred"));
    EXPECT_EQ(view->GetBasePassName(), StringHash("refract"));
    EXPECT_EQ(view->GetLitBasePassName(), StringHash("litrefract"));
    EXPECT_EQ(view->GetAlphaPassName(), StringHash("glass"));
    EXPECT_EQ(view->GetLitAlphaPassName(), StringHash("litglass"));
    EXPECT_EQ(view->GetLightPassName(), StringHash("mylight"));
    // The forward lights command turned lit base off, so the view does not use it.
    EXPECT_FALSE(view->GetUseLitBase());
    EXPECT_FALSE(view->GetNoStencil());
    const Vector<ScenePassEntry>& passes = view->GetScenePasses();
    ASSERT_EQ(passes.Size(), 4u);
    EXPECT_EQ(passes[3].pass, StringHash("glass"));
    // Back-to-front sorting rules out instancing for the glass pass. The first pass keeps its
    // default sort and allows it.
    EXPECT_FALSE(passes[3].allowInstancing);
    EXPECT_TRUE(passes[3].markToStencil);
    EXPECT_TRUE(passes[3].vertexLights);
    EXPECT_TRUE(passes[0].allowInstancing);
    // A pass entry and a lookup by name give the same queue object.
    EXPECT_EQ(passes[3].batchQueue, view->GetBatchQueue("glass"));

    // Queues persist from one definition to the next.
    BatchQueue* glassQueue = view->GetBatchQueue("glass");
    EXPECT_TRUE(view->Define(nullptr, viewport));
    EXPECT_EQ(view->GetBatchQueue("glass"), glassQueue);

    // A depth-stencil read anywhere turns stencil marking off; light volumes make the path deferred; a scene
    // pass writing the viewport among other outputs draws deferred ambient light.
    RenderPathCommand gbuffer = Command(CMD_SCENEPASS, "deferred", "gbuffer");
    gbuffer.SetOutputName(1, "normal");
    gbuffer.SetDepthStencilName("depth");
    // This appends a fifth scene pass, so the glass pass keeps index 3 below.
    path->AddCommand(gbuffer);
    path->AddCommand(Command(CMD_LIGHTVOLUMES));
    EXPECT_TRUE(view->Define(nullptr, viewport));
    EXPECT_TRUE(view->GetNoStencil());
    // The command still asks for stencil marking, but the depth-stencil read elsewhere clears it
    // in the pass entry.
    EXPECT_FALSE(view->GetScenePasses()[3].markToStencil);
    EXPECT_TRUE(view->IsDeferred());
    EXPECT_TRUE(view->IsDeferredAmbient());
}

TEST_F(ViewTest, VisibilityMatchesBruteForce)
{
    BuildCrowd(3000);
    ShowScene();
    // Four frames with the camera turned 10 and 70 degrees further each frame and moved by (3, -2,
    // 0). Frame 3, for example, sits at (9, -6, 1) turned by (30, 210, 0).
    for (unsigned frame = 0; frame < 4; ++frame)
    {
        SCOPED_TRACE(frame);
        cameraNode_->SetRotation(Quaternion(10.0f * frame, 70.0f * frame, 0.0f));
        cameraNode_->SetPosition(Vector3(3.0f * frame, -2.0f * frame, 1.0f));
        Frame();
        ASSERT_EQ(renderer_->GetNumViews(), 1u);
        View* view = renderer_->GetView(0);
        ExpectSeesWhatItShould(view);
        // Lower bounds that keep the brute-force comparison from passing on a view that sees
        // nearly nothing.
        EXPECT_GT(view->GetGeometries().Size(), 100u);
        EXPECT_GT(view->GetLights().Size(), 3u);
        // The statistics read the prepared view.
        EXPECT_EQ(renderer_->GetNumGeometries(), view->GetGeometries().Size());
        EXPECT_EQ(renderer_->GetNumLights(true), view->GetLights().Size());
        EXPECT_EQ(renderer_->GetNumOccluders(), 0u);
        // The statistics show no occluders and no shadow maps for this view.
        EXPECT_EQ(renderer_->GetNumShadowMaps(true), 0u);
    }

    // Nothing in front of the camera: an empty result with a depth range of zero.
    cameraNode_->SetPosition(Vector3(0.0f, 10000.0f, 0.0f));
    // A pitch of -90 turns the camera from the crowd, so the frustum holds no geometry.
    cameraNode_->SetRotation(Quaternion(-90.0f, 0.0f, 0.0f));
    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetGeometries().Size(), 0u);
    EXPECT_EQ(view->GetMinZ(), 0.0f);
    EXPECT_EQ(view->GetMaxZ(), 0.0f);
}

TEST_F(ViewTest, LightsAtNaNAreKeptOnceAndSortLast)
{
    // A script may place lights at NaN: their sort values are NaN and must neither be lost nor duplicated.
    ShowScene();
    std::vector<Light*> nanLights;
    // Sixty point lights spread from z = 10 to z = 69, with x cycling through -3..3 and y through
    // -2..2.
    for (unsigned i = 0; i < 60; ++i)
    {
        Light* light = AddLight(Vector3((float)(i % 7) - 3.0f, (float)(i % 5) - 2.0f, 10.0f + (float)i), LIGHT_POINT,
            Color(1.0f, 1.0f, 1.0f), 5.0f);
        // Every fourth light from i = 1 is moved to NaN: 15 lights. Those with i % 8 == 1 (i = 1,
        // 9, ..., 57) are per-vertex: 8 of them, so 7 are per-pixel.
        if (i % 4 == 1)
        {
            light->SetPerVertex(i % 8 == 1);
            nanLights.push_back(light);
        }
    }
    // One frame with every light at a finite position before the NaN lights are moved.
    Frame();
    for (Light* light : nanLights)
        light->GetNode()->SetPosition(Vector3(NAN, NAN, NAN));
    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    const PODVector<Light*>& lights = view->GetLights();
    const std::set<Light*> unique(lights.Begin(), lights.End());
    // A set of the list's pointers as large as the list means no light appears twice.
    EXPECT_EQ(unique.size(), lights.Size());
    bool seenPixel = false;
    bool seenNaNInGroup = false;
    // The list is read as a run of per-vertex lights followed by a run of per-pixel lights. Inside
    // each run, once a NaN sort value is seen no number may follow, and the NaN flag resets when
    // the pixel run starts.
    for (Light* light : lights)
    {
        if (!light->GetPerVertex() && !seenPixel)
        {
            seenPixel = true;
            seenNaNInGroup = false;
        }
        EXPECT_FALSE(light->GetPerVertex() && seenPixel) << "per-vertex lights come first";
        const bool isNaN = std::isnan(light->GetSortValue());
        EXPECT_FALSE(seenNaNInGroup && !isNaN) << "NaN sorts after every number";
        seenNaNInGroup = seenNaNInGroup || isNaN;
    }
}

TEST_F(ViewTest, CameraZoneAndFarClipZone)
{
    ShowScene();
    AddBox(Vector3(0.0f, 0.0f, 20.0f));
    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    // No zones: both are the renderer's default zone.
    EXPECT_EQ(view->GetCameraZone(), renderer_->GetDefaultZone());
    EXPECT_EQ(view->GetFarClipZone(), renderer_->GetDefaultZone());

    Zone* low = AddZone(Vector3::ZERO, 10.0f, 1);
    Zone* high = AddZone(Vector3(1.0f, 0.0f, 0.0f), 10.0f, 5);
    // All three zones hold the camera. Two share priority 5, above the first's 1.
    Zone* equal = AddZone(Vector3(-1.0f, 0.0f, 0.0f), 10.0f, 5);
    Frame();
    view = renderer_->GetView(0);
    EXPECT_EQ(view->GetHighestZonePriority(), 5);
    // Of two equal priorities the one the query returned first wins.
    Zone* firstOfEquals = nullptr;
    // The zone list is in query order, so the first of the two equal zones met here is the one
    // expected to win.
    for (Drawable* zone : view->GetZones())
    {
        if (zone == high || zone == equal)
        {
            firstOfEquals = static_cast<Zone*>(zone);
            break;
        }
    }
    EXPECT_EQ(view->GetCameraZone(), firstOfEquals);
    // With no zone at the far clip point the far clip zone is the camera zone.
    EXPECT_EQ(view->GetFarClipZone(), view->GetCameraZone());
    EXPECT_FALSE(view->GetCameraZoneOverride());
    // Raising the first zone to 9 puts it above both priority-5 zones.
    low->SetPriority(9);
    Frame();
    EXPECT_EQ(renderer_->GetView(0)->GetCameraZone(), low);

    // The far clip point adds only the z component of the camera's direction times the far clip: looking along
    // (0.6, 0, 0.8) it is (0, 0, 120), not the true far point (90, 0, 120).
    const float farClip = camera_->GetFarClip();
    cameraNode_->SetDirection(Vector3(0.6f, 0.0f, 0.8f));
    // The literal zone has priority 0 against the other's 10. It can be the far clip zone only
    // because the priority-10 zone does not hold the point actually queried.
    Zone* literal = AddZone(Vector3(0.0f, 0.0f, 0.8f * farClip), 35.0f, 0);
    Zone* trueFar = AddZone(Vector3(0.6f * farClip, 0.0f, 0.8f * farClip), 5.0f, 10);
    Frame();
    view = renderer_->GetView(0);
    EXPECT_EQ(view->GetFarClipZone(), literal);
    EXPECT_NE(view->GetFarClipZone(), trueFar);

    // An overriding camera zone stands for every drawable's zone.
    low->SetOverride(true);
    Frame();
    view = renderer_->GetView(0);
    EXPECT_TRUE(view->GetCameraZoneOverride());
    // With an override the far clip zone is the camera zone, even though the zone at the far point
    // is still there.
    EXPECT_EQ(view->GetFarClipZone(), low);
    for (Drawable* drawable : view->GetGeometries())
        EXPECT_EQ(view->ZoneOf(drawable), low);
}

TEST_F(ViewTest, AssignZonePicksTheHighestPriorityZoneHoldingTheCentre)
{
    ShowScene();
    Zone* wide = AddZone(Vector3(0.0f, 0.0f, 20.0f), 30.0f, 1);
    Zone* inner = AddZone(Vector3(0.0f, 0.0f, 20.0f), 5.0f, 3);
    // Disjoint masks, so a drawable's zone mask can admit one zone and exclude the other.
    wide->SetZoneMask(0x1);
    inner->SetZoneMask(0x2);
    TestBox* center = AddBox(Vector3(0.0f, 0.0f, 20.0f));
    // x = 8 is beyond the small inner zone but inside the wide one.
    TestBox* outer = AddBox(Vector3(8.0f, 0.0f, 20.0f));
    // A long box reaching into the frustum from behind the camera: its centre is outside.
    TestBox* behind = AddBox(Vector3(0.0f, 0.0f, -8.0f), 20.0f);
    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);

    EXPECT_EQ(center->GetZone(), inner);
    // A zone found for a centre inside the frustum is final, so the drawable's zone is not left
    // dirty.
    EXPECT_FALSE(center->IsZoneDirty());
    EXPECT_EQ(outer->GetZone(), wide);
    EXPECT_EQ(view->ZoneOf(outer), wide);
    EXPECT_EQ(behind->GetZone(), wide);
    EXPECT_TRUE(behind->IsZoneDirty()) << "a zone found for a centre outside the frustum is temporary";

    // The zone mask limits the choice; masks combine with the zone's.
    center->SetZoneMask(0x1);
    view->AssignZone(center);
    // Mask 0x1 admits only the wide zone, so the higher-priority inner zone is passed over.
    EXPECT_EQ(center->GetZone(), wide);
    center->SetLightMask(0xf0);
    wide->SetLightMask(0x3c);
    // The drawable's light mask is combined with its zone's: 0xf0 & 0x3c = 0x30.
    EXPECT_EQ(view->LightMaskOf(center), 0x30u);

    // A zone still valid is kept; one below the highest visible priority is replaced.
    center->SetZoneMask(0x3);
    center->SetZone(inner);
    view->AssignZone(center);
    EXPECT_EQ(center->GetZone(), inner);
    center->SetZone(wide);
    view->AssignZone(center);
    // The wide zone's priority of 1 is below the highest visible priority of 3, so it is replaced
    // by the inner zone that holds the centre.
    EXPECT_EQ(center->GetZone(), inner);
    // No zone holds the centre: none.
    center->GetNode()->SetPosition(Vector3(0.0f, 0.0f, 100.0f));
    view->AssignZone(center);
    EXPECT_EQ(center->GetZone(), nullptr);
    // A drawable with no zone falls back to the camera zone.
    EXPECT_EQ(view->ZoneOf(center), view->GetCameraZone());
}

TEST_F(ViewTest, UpdateEventsCarryTheView)
{
    SharedPtr<MorvekTest::EventRecorder> recorder(
        new MorvekTest::EventRecorder(context_, {"BeginViewUpdate", "EndViewUpdate"}));
    ShowScene();
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    ASSERT_TRUE(texture->SetSize(32, 32, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
    RenderSurface* surface = texture->GetRenderSurface();
    // Updating always queues the surface's viewport in this frame.
    surface->SetUpdateMode(SURFACE_UPDATEALWAYS);
    surface->SetViewport(0, new Viewport(context_, scene_, camera_));
    // A viewport that cannot be defined sends nothing.
    renderer_->SetViewport(1, new Viewport(context_, nullptr, camera_));
    Frame();

    ASSERT_EQ(renderer_->GetNumViews(), 2u);
    // Two defined views each send a begin and an end event, and the undefined viewport adds none.
    ASSERT_EQ(recorder->records_.size(), 4u);
    using namespace BeginViewUpdate;
    for (unsigned i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const MorvekTest::EventRecorder::Record& r = recorder->records_[i];
        // Even records are begins and odd ones ends. Each view's pair comes together, and i / 2
        // picks the view.
        EXPECT_EQ(r.name_, i % 2 ? "EndViewUpdate" : "BeginViewUpdate");
        View* view = renderer_->GetView(i / 2);
        EXPECT_EQ(r.data_.Find(P_VIEW)->second_.GetPtr(), view);
        EXPECT_EQ(r.data_.Find(P_SCENE)->second_.GetPtr(), scene_.Get());
        EXPECT_EQ(r.data_.Find(P_CAMERA)->second_.GetPtr(), camera_);
        // The back buffer first (queued first), then the render surface.
        EXPECT_EQ(r.data_.Find(P_SURFACE)->second_.GetPtr(), i < 2 ? nullptr : surface);
        EXPECT_EQ(r.data_.Find(P_TEXTURE)->second_.GetPtr(), i < 2 ? nullptr : texture.Get());
    }
}

TEST_F(ViewTest, SceneSeenTwiceIsUpdatedOncePerFrame)
{
    BuildCrowd(500);
    Camera* second = scene_->CreateChild("Second")->CreateComponent<Camera>();
    // The second camera looks the other way, so the two views see different parts of the crowd.
    second->GetNode()->SetDirection(Vector3::BACK);
    renderer_->SetViewport(0, new Viewport(context_, scene_, camera_));
    renderer_->SetViewport(1, new Viewport(context_, scene_, second, IntRect(0, 0, 32, 24)));

    SharedPtr<MorvekTest::EventRecorder> recorder(
        new MorvekTest::EventRecorder(context_, {"SceneDrawableUpdateFinished"}));
    TestBox* moving = AddBox(Vector3(0.0f, 0.0f, 10.0f));
    // The box asks for an update, so its counter shows how many times the shared scene updated it.
    moving->MarkForUpdate();
    Frame();
    EXPECT_EQ(recorder->records_.size(), 1u);
    // Two views of one scene still give one scene update and one update of the box.
    EXPECT_EQ(moving->updates_.load(), 1u);
    // The octree is updated with the first queued viewport: the last index.
    EXPECT_EQ(renderer_->GetFrameInfo().camera, second);
    // The frame info carries the rectangle of the second viewport: 32 by 24.
    EXPECT_EQ(renderer_->GetFrameInfo().viewSize, IntVector2(32, 24));

    ASSERT_EQ(renderer_->GetNumViews(), 2u);
    View* first = renderer_->GetView(0);
    View* other = renderer_->GetView(1);
    // View 0 belongs to the second camera, because views follow the queue order, in which the last
    // viewport index comes first.
    EXPECT_EQ(first->GetCamera(), second);
    EXPECT_EQ(other->GetCamera(), camera_);
    ExpectSeesWhatItShould(other);
    EXPECT_EQ(renderer_->GetNumGeometries(false), first->GetGeometries().Size());
    // With false only view 0 is counted; with true the counts of both views are added.
    EXPECT_EQ(renderer_->GetNumGeometries(true), first->GetGeometries().Size() + other->GetGeometries().Size());
    EXPECT_EQ(renderer_->GetNumLights(true), first->GetLights().Size() + other->GetLights().Size());

    Frame();
    // The next frame adds exactly one more scene update.
    EXPECT_EQ(recorder->records_.size(), 2u);

    // Views that went with their viewports count nothing; no views at all count zero.
    renderer_->SetViewport(1, nullptr);
    // Removing the viewport drops its view from the count at once, without a new frame.
    EXPECT_EQ(renderer_->GetNumGeometries(false), 0u);
    renderer_->SetNumViewports(0);
    Frame();
    // With no viewports no view is prepared, and every statistic reads zero.
    EXPECT_EQ(renderer_->GetNumViews(), 0u);
    EXPECT_EQ(renderer_->GetNumGeometries(true), 0u);
    EXPECT_EQ(renderer_->GetNumLights(false), 0u);
}
