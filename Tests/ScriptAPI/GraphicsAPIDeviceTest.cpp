// The graphics script API with a graphics device and a renderer on the virtual display.
#include "GraphicsAPITestSupport.h"

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Renderer.h>

using namespace Morvek;
using namespace MorvekTest;

// Reads back the Graphics properties of a 320x240 window and drives its setters. flushGPU and
// forceSM2 accept a write but still report false, and the multisample level list holds the single
// level 1. A screenshot succeeds only into an existing image, which then matches the window at
// 320x240 with 3 components. SetMode(200, 100) is expected to change the reported size at once,
// and after the long SetMode call with one true flag, resizable reads true. The window position,
// icon and Maximize/Minimize calls only have to run without stopping the script.
TEST_F(DeviceScriptTest, GraphicsSettingsAndSupport)
{
    // The window size is fixed first because the script reads 320 and 240 back and checks that the
    // desktop resolution is at least that large.
    OpenWindow(320, 240);
    // Each Report in the body adds one entry to run.reports_ in call order. Bar joins the entries
    // with '|' for a single string comparison, so one extra or missing Report shifts every later
    // value.
    const ScriptRun run = env_.RunBody(R"(
    Report(graphics !is null);
    Report(graphics.width); Report(graphics.height); Report(graphics.multiSample); Report(graphics.initialized);
    Report(graphics.deviceLost); Report(graphics.fullscreen); Report(graphics.borderless); Report(graphics.resizable);
    Report(graphics.vsync); Report(graphics.tripleBuffer);
    // Accepted and ignored: they always read false.
    graphics.flushGPU = true;
    graphics.forceSM2 = true;
    Report(graphics.flushGPU); Report(graphics.forceSM2);
    Report(graphics.sm3Support); Report(graphics.hardwareShadowSupport); Report(graphics.readableDepthSupport);
    bool support = graphics.instancingSupport || graphics.lightPrepassSupport || graphics.deferredSupport ||
        graphics.sRGBSupport || graphics.sRGBWriteSupport;
    graphics.sRGB = false;
    Report(graphics.sRGB);
    graphics.windowTitle = "Script title";
    Report(graphics.windowTitle);
    graphics.orientations = "LandscapeLeft";
    Report(graphics.orientations);
    Image@ icon = Image();
    icon.SetSize(16, 16, 4);
    @graphics.windowIcon = icon;
    @graphics.windowIcon = null;
    graphics.windowPosition = IntVector2(10, 20);
    IntVector2 position = graphics.windowPosition;
    graphics.SetWindowPosition(30, 40);
    IntVector2 desktop = graphics.desktopResolution;
    Report(desktop.x >= 320 && desktop.y >= 240);
    Array<IntVector2>@ resolutions = graphics.resolutions;
    Report(resolutions !is null);
    Array<int>@ levels = graphics.multiSampleLevels;
    Report(levels.length); Report(levels[0]);
    Report(graphics.numPrimitives); Report(graphics.numBatches);

    // A screenshot needs an image.
    Report(graphics.TakeScreenShot(null));
    Image@ shot = Image();
    Report(graphics.TakeScreenShot(shot)); Report(shot.width); Report(shot.height); Report(shot.components);
    graphics.PrecacheShaders(cast<File>(null));
    VectorBuffer empty;
    graphics.PrecacheShaders(empty);

    Report(graphics.SetMode(200, 100));
    Report(graphics.width); Report(graphics.height);
    Report(graphics.SetMode(240, 120, false, false, true, false, false, 1));
    Report(graphics.resizable);
    graphics.Maximize();
    graphics.Minimize();
)");
    // This check is fatal: a script that did not run to its end stops the test before the string
    // comparison can show a partial list as a value mismatch.
    ASSERT_FINISHED(run);
    // In order: after 320|240, the 1 is the multisample level. The nine entries that follow run
    // from initialized through forceSM2, the three trues are the support queries, and the false is
    // sRGB after it was cleared. After the title and orientation come the desktop check, the
    // resolution list, the level count and level, the two zero counters, the null and real
    // screenshots with 320|240|3, and then both SetMode results with the new 200|100 size and
    // resizable.
    EXPECT_EQ(Bar(run.reports_),
        "true|320|240|1|true|false|false|false|false|false|false|false|false|true|true|true|"
        "false|Script title|LandscapeLeft|true|true|1|1|0|0|false|true|320|240|3|true|200|"
        "100|true|true");
}

// No window is opened first. Each format getter is reported as a plain number and compared with
// fixed values. GetFormat is checked to map the names "rgba" and "d24s8" onto the same values as
// the matching getters.
TEST_F(DeviceScriptTest, TextureFormatsAreTheOpenGLConstants)
{
    const ScriptRun run = env_.RunBody(R"(
    Report(GetAlphaFormat()); Report(GetLuminanceFormat()); Report(GetLuminanceAlphaFormat()); Report(GetRGBFormat());
    Report(GetRGBAFormat()); Report(GetRGBA16Format()); Report(GetRGBAFloat16Format()); Report(GetRGBAFloat32Format());
    Report(GetRG16Format()); Report(GetRGFloat16Format()); Report(GetRGFloat32Format()); Report(GetFloat16Format());
    Report(GetFloat32Format()); Report(GetDepthStencilFormat()); Report(GetReadableDepthFormat());
    Report(GetFormat("rgba") == GetRGBAFormat()); Report(GetFormat("d24s8") == GetDepthStencilFormat());
)");
    ASSERT_FINISHED(run);
    // The expected values follow the same order as the fifteen getter Reports above. They are
    // written in hex here and turned into decimal by std::to_string so they match the reported
    // text.
    const unsigned formats[] = {0x1906, 0x1909, 0x190a, 0x1907, 0x1908, 0x805b, 0x881a, 0x8814, 0x822c, 0x822f, 0x8230,
        0x881e, 0x8818, 0x88f0, 0x81a6};
    std::string expected;
    // Each value gets its own trailing separator, so the two GetFormat results can be appended
    // without a leading '|'.
    for (unsigned format : formats)
        expected += std::to_string(format) + "|";
    EXPECT_EQ(Bar(run.reports_), expected + "true|true");
}

// Covers the renderer's viewport list and how its settings are clamped. The list is capped at 64
// entries: a write at index 64 or 0xffffffff is dropped rather than growing or wrapping the list,
// a write at index 3 grows it to 4, and asking for 1000 viewports leaves 64. Assigning null as the
// default render path, directly or through SetDefaultRenderPath, keeps the path set before it. A
// viewport built without a path reads the renderer's default one.
TEST_F(DeviceScriptTest, RendererSettingsClampAndViewportIndicesAreCapped)
{
    OpenWindow(320, 240);
    // The two numViewports reads of 1 around the rejected writes show that the capped indices
    // changed nothing. viewports[0] stays null because the list's single slot was never filled.
    const ScriptRun run = env_.RunBody(R"(
    Report(renderer !is null);
    Report(renderer.numViewports);
    Scene@ scene = Scene();
    Camera@ camera = scene.CreateChild("Eye").CreateComponent("Camera");
    Viewport@ viewport = Viewport(scene, camera);
    // The renderer's default path stands in for none.
    Report(viewport.renderPath is renderer.defaultRenderPath);
    // Indices at or above the cap change nothing: no wrap, no huge list.
    @renderer.viewports[0xffffffff] = viewport;
    @renderer.viewports[64] = viewport;
    Report(renderer.numViewports);
    Report(renderer.viewports[0] is null);
    @renderer.viewports[3] = viewport;
    Report(renderer.numViewports); Report(renderer.viewports[3] is viewport); Report(renderer.viewports[9] is null);
    renderer.numViewports = 1000;
    Report(renderer.numViewports);
    renderer.numViewports = 1;

    renderer.textureAnisotropy = 0; Report(renderer.textureAnisotropy);
    renderer.textureQuality = -5; Report(renderer.textureQuality);
    renderer.textureQuality = QUALITY_HIGH; Report(renderer.textureQuality);
    renderer.materialQuality = 99; Report(renderer.materialQuality == QUALITY_MAX);
    renderer.shadowMapSize = 100; Report(renderer.shadowMapSize);
    renderer.shadowQuality = SHADOWQUALITY_LOW_24BIT; Report(renderer.shadowQuality);
    renderer.maxShadowMaps = 0; Report(renderer.maxShadowMaps);
    renderer.minInstances = 0; Report(renderer.minInstances);
    renderer.maxInstanceTriangles = 10; renderer.maxSortedInstances = 20; renderer.maxOccluderTriangles = 30;
    Report(renderer.maxInstanceTriangles); Report(renderer.maxSortedInstances); Report(renderer.maxOccluderTriangles);
    renderer.occlusionBufferSize = 1; Report(renderer.occlusionBufferSize);
    renderer.occluderSizeThreshold = 0.5f; Report(renderer.occluderSizeThreshold);
    renderer.mobileShadowBiasMul = 2; renderer.mobileShadowBiasAdd = 0.5f;
    Report(renderer.mobileShadowBiasMul); Report(renderer.mobileShadowBiasAdd);
    renderer.hdrRendering = true; renderer.specularLighting = false; renderer.drawShadows = false;
    renderer.reuseShadowMaps = false; renderer.dynamicInstancing = false;
    Report(renderer.hdrRendering); Report(renderer.specularLighting); Report(renderer.drawShadows);
    Report(renderer.reuseShadowMaps); Report(renderer.dynamicInstancing);
    renderer.textureFilterMode = FILTER_BILINEAR; Report(renderer.textureFilterMode == FILTER_BILINEAR);

    // The default resources are usable wherever their class is expected.
    Texture@ ramp = renderer.defaultLightRamp;
    Report(ramp !is null);
    Light@ light = scene.CreateComponent("Light");
    @light.rampTexture = renderer.defaultLightRamp;
    Report(light.rampTexture is ramp);
    Report(renderer.defaultLightSpot !is null);
    Report(renderer.defaultZone !is null);
    RenderPath@ path = RenderPath();
    @renderer.defaultRenderPath = path;
    @renderer.defaultRenderPath = null;
    Report(renderer.defaultRenderPath is path);
    renderer.SetDefaultRenderPath(null);
    Report(renderer.defaultRenderPath is path);
    renderer.ReloadShaders();
    renderer.DrawDebugGeometry(true);
    Report(renderer.numViews); Report(renderer.numPrimitives); Report(renderer.numBatches);
    Report(renderer.numGeometries[true] + renderer.numLights[false] + renderer.numShadowMaps[true] +
        renderer.numOccluders[false]);
    Report(QUALITY_LOW + QUALITY_MEDIUM + QUALITY_HIGH); Report(QUALITY_MAX);
    Report(SHADOWQUALITY_LOW_16BIT); Report(SHADOWQUALITY_HIGH_24BIT);
)");
    ASSERT_FINISHED(run);
    // Clamped values read back as follows: anisotropy 0 becomes 1, texture quality -5 becomes 0,
    // shadow map size 100 becomes 128, max shadow maps 0 becomes 1, and min instances 0 becomes 2.
    // The instance, sorted and occluder limits keep 10, 20 and 30, and occlusion buffer size 1
    // stays 1. The final four entries are QUALITY_LOW + QUALITY_MEDIUM + QUALITY_HIGH = 3,
    // QUALITY_MAX = 15, and the low 16-bit and high 24-bit shadow qualities, 0 and 3.
    EXPECT_EQ(Bar(run.reports_),
        "true|1|true|1|true|4|true|true|64|1|0|2|true|128|1|1|2|10|20|30|1|0.5|2|0.5|"
        "true|false|false|false|false|true|true|true|true|true|true|true|0|0|0|0|3|15|0|3");
}

// Covers the render surfaces of render-target textures. A 2D texture has no surface until SetSize
// with TEXTURE_RENDERTARGET, after which the surface mirrors the texture's 64x32 size and usage.
// Surface viewports grow to index + 1 and ignore index 0xffffffff. Linking a surface as its own
// render target is refused, and a null link clears the depth-stencil link. Once the script drops
// its texture handle, the surface it still holds loses its parent and reports width 0.
TEST_F(DeviceScriptTest, RenderSurfacesOfTargetTextures)
{
    OpenWindow(320, 240);
    // Cube faces 6 and -7 lie outside the six faces and are expected to read null rather than stop
    // the script. A plain Texture2D given an image through SetData takes that image's width of 4
    // without a prior SetSize.
    const ScriptRun run = env_.RunBody(R"(
    Texture2D@ target = Texture2D();
    Report(target.renderSurface is null);
    Report(target.SetSize(64, 32, GetRGBAFormat(), TEXTURE_RENDERTARGET));
    RenderSurface@ surface = target.renderSurface;
    Report(surface.parentTexture is target); Report(surface.width); Report(surface.height);
    Report(surface.usage == TEXTURE_RENDERTARGET);
    Scene@ scene = Scene();
    Viewport@ viewport = Viewport(scene, scene.CreateChild().CreateComponent("Camera"));
    Report(surface.numViewports);
    @surface.viewports[3] = viewport;
    Report(surface.numViewports); Report(surface.viewports[3] is viewport); Report(surface.viewports[4] is null);
    @surface.viewports[0xffffffff] = viewport;
    Report(surface.numViewports);
    surface.numViewports = 1;
    surface.updateMode = SURFACE_UPDATEALWAYS;
    Report(surface.updateMode == SURFACE_UPDATEALWAYS);
    surface.QueueUpdate();

    // A surface is not linked to itself; the links are weak and null clears them.
    Texture2D@ depth = Texture2D();
    Report(depth.SetSize(64, 32, GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL));
    @surface.linkedDepthStencil = depth.renderSurface;
    @surface.linkedRenderTarget = surface;
    Report(surface.linkedRenderTarget is null); Report(surface.linkedDepthStencil is depth.renderSurface);
    @surface.linkedDepthStencil = null;
    Report(surface.linkedDepthStencil is null);
    @depth.renderSurface.linkedRenderTarget = surface;
    // A surface a script still holds outlives its texture without one.
    @target = null;
    Report(surface.parentTexture is null); Report(surface.width);

    TextureCube@ cube = TextureCube();
    Report(cube.SetSize(16, GetRGBAFormat(), TEXTURE_RENDERTARGET));
    Report(cube.renderSurfaces[FACE_POSITIVE_Y] !is null);
    Report(cube.renderSurfaces[CubeMapFace(6)] is null); Report(cube.renderSurfaces[CubeMapFace(-7)] is null);
    Texture3D@ volume = Texture3D();
    Report(volume.SetSize(8, 8, 16, GetRGBAFormat(), TEXTURE_DYNAMIC));
    Report(volume.width); Report(volume.format == GetRGBAFormat()); Report(volume.usage == TEXTURE_DYNAMIC);
    Image@ image = Image();
    image.SetSize(4, 4, 4);
    Texture2D@ plain = Texture2D();
    Report(plain.SetData(image, true)); Report(plain.width);
)");
    ASSERT_FINISHED(run);
    // In this list, 0|4 are the surface's viewport counts before and after the index-3 write, and
    // the next 4 is the count left after the ignored 0xffffffff write. The 0 after two trues is
    // the orphaned surface's width, and 8 is the volume texture's width.
    EXPECT_EQ(Bar(run.reports_),
        "true|true|true|64|32|true|0|4|true|true|4|true|true|true|true|true|true|0|true|"
        "true|true|true|true|8|true|true|true|4");
}

namespace
{

/// One module that names every declaration of the device, renderer, render path, viewport, camera, light and
/// zone classes: the value-type constructors and the accessors that depart from the standard forms included.
const char* const EVERY_DECLARATION = R"(
void Device(Graphics@ g)
{
    g.SetMode(320, 240, false, false, false, false, false, 1);
    g.SetMode(320, 240);
    g.SetWindowPosition(1, 2);
    Image@ shot = Image();
    g.TakeScreenShot(shot);
    g.BeginDumpShaders(DUMP_PATH);
    g.EndDumpShaders();
    g.PrecacheShaders(cast<File>(null));
    VectorBuffer buffer;
    g.PrecacheShaders(buffer);
    g.windowTitle = g.windowTitle;
    @g.windowIcon = shot;
    g.windowPosition = g.windowPosition;
    g.sRGB = g.sRGB; g.flushGPU = g.flushGPU; g.orientations = g.orientations; g.forceSM2 = g.forceSM2;
    int sizes = g.width + g.height + g.multiSample;
    bool flags = g.fullscreen || g.resizable || g.borderless || g.vsync || g.tripleBuffer || g.initialized ||
        g.deviceLost || g.sm3Support || g.instancingSupport || g.lightPrepassSupport || g.deferredSupport ||
        g.hardwareShadowSupport || g.readableDepthSupport || g.sRGBSupport || g.sRGBWriteSupport;
    uint counts = g.numPrimitives + g.numBatches;
    Array<IntVector2>@ resolutions = g.resolutions;
    Array<int>@ levels = g.multiSampleLevels;
    IntVector2 desktop = g.desktopResolution;
    uint formats = GetAlphaFormat() + GetLuminanceFormat() + GetLuminanceAlphaFormat() + GetRGBFormat() +
        GetRGBAFormat() + GetRGBA16Format() + GetRGBAFloat16Format() + GetRGBAFloat32Format() + GetRG16Format() +
        GetRGFloat16Format() + GetRGFloat32Format() + GetFloat16Format() + GetFloat32Format() +
        GetDepthStencilFormat() + GetReadableDepthFormat() + GetFormat("rgb");
}

void Textures(Image@ image)
{
    Texture2D@ t2 = Texture2D();
    t2.SetSize(8, 8, GetRGBAFormat(), TEXTURE_RENDERTARGET);
    Texture2D().SetData(image, false);
    RenderSurface@ s = t2.renderSurface;
    s.QueueUpdate();
    Texture@ parent = s.parentTexture;
    int size = s.width + s.height;
    TextureUsage usage = s.usage;
    s.numViewports = s.numViewports;
    @s.viewports[0] = s.viewports[0];
    s.updateMode = s.updateMode;
    @s.linkedRenderTarget = s.linkedRenderTarget;
    @s.linkedDepthStencil = s.linkedDepthStencil;
    Texture3D@ t3 = Texture3D("Volume");
    t3.SetSize(4, 4, 4, GetRGBAFormat(), TEXTURE_STATIC);
    t3.SetData(image);
    RenderSurface@ s3 = t3.renderSurface;
    TextureCube@ cube = TextureCube();
    cube.SetSize(4, GetRGBAFormat());
    cube.SetData(FACE_POSITIVE_X, image, true);
    RenderSurface@ face = cube.renderSurfaces[FACE_NEGATIVE_Y];
    Texture@ t = Texture();
    t.SetNumLevels(1); t.ClearDataLost();
    uint info = t.format + t.levels + t.width + t.height + t.levelWidth[0] + t.levelHeight[0];
    bool b = t.compressed || t.dataLost || t.usage == TEXTURE_DYNAMIC;
    t.filterMode = t.filterMode;
    t.addressMode[COORD_V] = t.addressMode[COORD_V];
    t.borderColor = t.borderColor;
    t.sRGB = t.sRGB;
    @t.backupTexture = t.backupTexture;
    t.mipsToSkip[QUALITY_MEDIUM] = t.mipsToSkip[QUALITY_MEDIUM];
    ADDRESS_MIRROR; COORD_U; COORD_W; FILTER_TRILINEAR; FILTER_ANISOTROPIC; FILTER_DEFAULT; TEXTURE_DEPTHSTENCIL;
    FACE_NEGATIVE_X; FACE_POSITIVE_Z; FACE_NEGATIVE_Z; SURFACE_MANUALUPDATE; SURFACE_UPDATEVISIBLE;
}

void Paths(XMLFile@ file)
{
    RenderTargetInfo info;
    RenderTargetInfo copy(info);
    copy = info;
    info.name = "n"; info.tag = "t"; info.format = GetRGBFormat(); info.size = Vector2(1, 1);
    info.sizeMode = SIZE_VIEWPORTDIVISOR; info.enabled = true; info.filtered = true; info.sRGB = false;
    info.persistent = true;
    RenderPathCommand command;
    RenderPathCommand commandCopy(command);
    commandCopy = command;
    command.tag = "t"; command.type = CMD_QUAD; command.sortMode = SORT_BACKTOFRONT; command.pass = "base";
    command.metadata = "m"; command.clearFlags = 1; command.clearColor = Color(); command.clearDepth = 1;
    command.clearStencil = 0; command.enabled = true; command.useFogColor = true; command.markToStencil = true;
    command.vertexLights = true; command.useLitBase = false; command.vertexShaderName = "v";
    command.pixelShaderName = "p"; command.vertexShaderDefines = "A"; command.pixelShaderDefines = "B";
    command.RemoveShaderParameter("x");
    command.textureNames[TU_NORMAL] = command.textureNames[TU_NORMAL];
    command.shaderParameters["x"] = command.shaderParameters["x"];
    command.numOutputs = command.numOutputs;
    command.outputNames[0] = command.outputNames[0];
    command.depthStencilName = command.depthStencilName;
    RenderPath@ path = RenderPath();
    RenderPath@ clone = path.Clone();
    path.Load(file); path.Append(file);
    path.SetEnabled("t", false); path.ToggleEnabled("t");
    path.AddRenderTarget(info); path.RemoveRenderTarget(0); path.RemoveRenderTarget("n");
    path.RemoveRenderTargts("t");
    path.AddCommand(command); path.InsertCommand(0, command); path.RemoveCommand(0); path.RemoveCommands("t");
    path.renderTargets[path.numRenderTargets] = info;
    RenderTargetInfo read = path.renderTargets[0];
    path.commands[path.numCommands] = command;
    RenderPathCommand readCommand = path.commands[0];
    path.shaderParameters["x"] = path.shaderParameters["x"];
    CMD_NONE; CMD_CLEAR; CMD_SCENEPASS; CMD_FORWARDLIGHTS; CMD_LIGHTVOLUMES; CMD_RENDERUI; SORT_FRONTTOBACK;
    SIZE_ABSOLUTE; SIZE_VIEWPORTMULTIPLIER;
    TU_DIFFUSE; TU_SPECULAR; TU_EMISSIVE; TU_ENVIRONMENT; TU_LIGHTRAMP; TU_LIGHTSHAPE; TU_SHADOWMAP; TU_FACESELECT;
    TU_INDIRECTION; TU_ALBEDOBUFFER; TU_NORMALBUFFER; TU_DEPTHBUFFER; TU_LIGHTBUFFER; TU_VOLUMEMAP; TU_ZONE;
    MAX_MATERIAL_TEXTURE_UNITS; MAX_NAMED_TEXTURE_UNITS; MAX_TEXTURE_UNITS;
}

void Views(Renderer@ r, Scene@ scene, Camera@ camera, XMLFile@ file)
{
    Viewport@ v = Viewport();
    Viewport@ whole = Viewport(scene, camera);
    Viewport@ rect = Viewport(scene, camera, IntRect(0, 0, 8, 8), RenderPath());
    v.SetRenderPath(file);
    @v.scene = v.scene; @v.camera = v.camera; @v.renderPath = v.renderPath; v.rect = v.rect;
    v.drawDebug = v.drawDebug;
    Ray ray = whole.GetScreenRay(1, 1);
    IntVector2 pixel = whole.WorldToScreenPoint(Vector3(0, 0, 1));
    Vector3 point = whole.ScreenToWorldPoint(1, 1, 2.0f);
    r.DrawDebugGeometry(false); r.ReloadShaders(); r.SetDefaultRenderPath(file);
    r.numViewports = r.numViewports;
    @r.viewports[0] = r.viewports[0];
    @r.defaultRenderPath = r.defaultRenderPath;
    Zone@ zone = r.defaultZone;
    Texture2D@ ramp = r.defaultLightRamp;
    Texture2D@ spot = r.defaultLightSpot;
    r.hdrRendering = r.hdrRendering; r.specularLighting = r.specularLighting;
    r.textureAnisotropy = r.textureAnisotropy; r.textureFilterMode = r.textureFilterMode;
    r.textureQuality = r.textureQuality; r.materialQuality = r.materialQuality; r.drawShadows = r.drawShadows;
    r.shadowMapSize = r.shadowMapSize; r.shadowQuality = r.shadowQuality; r.maxShadowMaps = r.maxShadowMaps;
    r.reuseShadowMaps = r.reuseShadowMaps; r.dynamicInstancing = r.dynamicInstancing;
    r.minInstances = r.minInstances; r.maxInstanceTriangles = r.maxInstanceTriangles;
    r.maxSortedInstances = r.maxSortedInstances; r.maxOccluderTriangles = r.maxOccluderTriangles;
    r.occlusionBufferSize = r.occlusionBufferSize; r.occluderSizeThreshold = r.occluderSizeThreshold;
    r.mobileShadowBiasMul = r.mobileShadowBiasMul; r.mobileShadowBiasAdd = r.mobileShadowBiasAdd;
    uint stats = r.numPrimitives + r.numBatches + r.numViews + r.numGeometries[true] + r.numLights[true] +
        r.numShadowMaps[false] + r.numOccluders[false];
    int qualities = QUALITY_LOW + QUALITY_MEDIUM + QUALITY_HIGH + QUALITY_MAX + SHADOWQUALITY_LOW_16BIT +
        SHADOWQUALITY_LOW_24BIT + SHADOWQUALITY_HIGH_16BIT + SHADOWQUALITY_HIGH_24BIT;
}

void Components(Node@ node, const Camera@ constCamera, const Zone@ constZone)
{
    uint flags = VO_NONE | VO_LOW_MATERIAL_QUALITY | VO_DISABLE_SHADOWS | VO_DISABLE_OCCLUSION;
    Camera@ c = node.CreateComponent("Camera");
    c.SetOrthoSize(Vector2(2, 2));
    Frustum split = c.GetSplitFrustum(1, 2);
    Ray ray = c.GetScreenRay(0.5f, 0.5f);
    Vector2 screen = c.WorldToScreenPoint(Vector3(0, 0, 1));
    Vector3 world = c.ScreenToWorldPoint(Vector3(0.5f, 0.5f, 1));
    float d = c.GetDistance(Vector3()) + c.GetDistanceSquared(Vector3());
    c.nearClip = c.nearClip; c.farClip = c.farClip; c.fov = c.fov; c.orthoSize = c.orthoSize;
    c.aspectRatio = c.aspectRatio; c.zoom = c.zoom; c.lodBias = c.lodBias; c.orthographic = c.orthographic;
    c.autoAspectRatio = c.autoAspectRatio; c.projectionOffset = c.projectionOffset;
    c.useReflection = c.useReflection; c.useClipping = c.useClipping;
    constCamera.reflectionPlane = c.reflectionPlane; constCamera.clipPlane = c.clipPlane;
    c.viewMask = c.viewMask; c.viewOverrideFlags = flags; c.fillMode = FILL_POINT; c.fillMode = FILL_SOLID;
    FillMode mode = c.fillMode;
    Frustum frustum = c.frustum;
    Matrix4 projection = c.projection;
    Matrix3x4 view = c.view;
    Frustum viewSpace = c.viewSpaceFrustum;
    float half = c.halfViewSize;
    Matrix3x4 effective = c.effectiveWorldTransform;

    CascadeParameters cascade;
    CascadeParameters cascadeCopy(cascade);
    CascadeParameters cascadeFive(1, 2, 3, 4, 0.5f);
    CascadeParameters cascadeSix(1, 2, 3, 4, 0.5f, 2);
    cascade.split1 = cascade.split2 + cascade.split3 + cascade.split4 + cascade.fadeStart + cascade.biasAutoAdjust;
    FocusParameters focus;
    FocusParameters focusCopy(focus);
    FocusParameters focusValues(true, true, true, 0.5f, 1);
    focus.focus = focus.nonUniform || focus.autoSize;
    focus.quantize = focus.minView;
    BiasParameters bias;
    BiasParameters biasCopy(bias);
    BiasParameters biasValues(0.1f, 0.2f);
    bias.constantBias = bias.slopeScaledBias;

    Light@ l = node.CreateComponent("Light");
    l.lightType = LIGHT_POINT; l.lightType = LIGHT_DIRECTIONAL; l.lightType = LIGHT_SPOT;
    l.lightType = l.lightType;
    l.perVertex = l.perVertex; l.color = l.color; l.specularIntensity = l.specularIntensity;
    l.brightness = l.brightness; l.range = l.range; l.fov = l.fov; l.aspectRatio = l.aspectRatio;
    l.fadeDistance = l.fadeDistance; l.shadowBias = l.shadowBias; l.shadowCascade = l.shadowCascade;
    l.shadowFocus = l.shadowFocus; l.shadowFadeDistance = l.shadowFadeDistance;
    l.shadowIntensity = l.shadowIntensity; l.shadowResolution = l.shadowResolution;
    l.shadowNearFarRatio = l.shadowNearFarRatio;
    @l.rampTexture = l.rampTexture; @l.shapeTexture = l.shapeTexture;
    Frustum lightFrustum = l.frustum;
    int splits = l.numShadowSplits;
    bool negative = l.negative;
    Color effectiveColor = l.effectiveColor;
    float intensity = l.effectiveSpecularIntensity;

    Zone@ z = node.CreateComponent("Zone");
    z.boundingBox = constZone.boundingBox;
    Matrix3x4 inverse = constZone.inverseWorldTransform;
    z.ambientColor = constZone.ambientColor;
    Color start = z.ambientStartColor;
    Color end = z.ambientEndColor;
    z.fogColor = constZone.fogColor; z.fogStart = constZone.fogStart; z.fogEnd = constZone.fogEnd;
    z.fogHeight = constZone.fogHeight; z.fogHeightScale = constZone.fogHeightScale; z.priority = constZone.priority;
    z.heightFog = constZone.heightFog; z.override = constZone.override;
    z.ambientGradient = constZone.ambientGradient;
    @z.zoneTexture = constZone.zoneTexture;
}

void main()
{
    Scene@ scene = Scene();
    Node@ node = scene.CreateChild("Node");
    Camera@ camera = node.CreateComponent("Camera");
    Zone@ zone = node.CreateComponent("Zone");
    XMLFile@ file = XMLFile();
    file.CreateRoot("renderpath");
    Image@ image = Image();
    image.SetSize(4, 4, 4);
    Device(graphics);
    Textures(image);
    Paths(file);
    Views(renderer, scene, camera, file);
    Components(node, camera, zone);
    graphics.Maximize();
    graphics.Minimize();
    Report("done");
}
)";

}

// Runs one module that calls every device, texture, render path, viewport, camera, light and zone
// binding. Its main builds a scene node carrying a Camera and a Zone, an XMLFile with a renderpath
// root, and a 4x4 image, then passes them to each helper. It reports done only after every helper
// and the Maximize and Minimize calls return, so that single report shows the whole module
// compiled and ran.
TEST_F(DeviceScriptTest, OneModuleUsesEveryDeclaration)
{
    OpenWindow(320, 240);
    // Run takes a whole module with its own main, whereas the other tests pass only a body to
    // RunBody. DUMP_PATH is declared ahead of the module because Device passes it to
    // BeginDumpShaders, and it points at Shaders.xml inside temp_.
    const ScriptRun run = env_.Run("const String DUMP_PATH = \"" + temp_ / "Shaders.xml" + "\";\n" + EVERY_DECLARATION);
    // On failure, the joined reports are streamed into the message to help locate where the run
    // ended.
    ASSERT_FINISHED(run) << Bar(run.reports_);
    // The module's only Report is its last statement, so exactly "done" is expected.
    EXPECT_EQ(Bar(run.reports_), "done");
}
