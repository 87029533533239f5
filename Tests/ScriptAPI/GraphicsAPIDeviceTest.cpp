// The graphics script API with a graphics device and a renderer on the virtual display.
#include "GraphicsAPITestSupport.h"

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Renderer.h>

using namespace Morvek;
using namespace GraphicsAPITest;

namespace
{

std::string Bar(const std::vector<std::string>& reports)
{
    std::string text;
    for (size_t i = 0; i < reports.size(); ++i)
        text += (i ? "|" : "") + reports[i];
    return text;
}

}

TEST_F(DeviceScriptTest, GraphicsSettingsAndSupport)
{
    OpenWindow(320, 240);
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
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_),
        "true|320|240|1|true|false|false|false|false|false|false|false|false|true|true|true|"
        "false|Script title|LandscapeLeft|true|true|1|1|0|0|false|true|320|240|3|true|200|"
        "100|true|true");
}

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
    const unsigned formats[] = {0x1906, 0x1909, 0x190a, 0x1907, 0x1908, 0x805b, 0x881a, 0x8814, 0x822c, 0x822f, 0x8230,
        0x881e, 0x8818, 0x88f0, 0x81a6};
    std::string expected;
    for (unsigned format : formats)
        expected += std::to_string(format) + "|";
    EXPECT_EQ(Bar(run.reports_), expected + "true|true");
}

TEST_F(DeviceScriptTest, RendererSettingsClampAndViewportIndicesAreCapped)
{
    OpenWindow(320, 240);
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
    EXPECT_EQ(Bar(run.reports_),
        "true|1|true|1|true|4|true|true|64|1|0|2|true|128|1|1|2|10|20|30|1|0.5|2|0.5|"
        "true|false|false|false|false|true|true|true|true|true|true|true|0|0|0|0|3|15|0|3");
}

TEST_F(DeviceScriptTest, RenderSurfacesOfTargetTextures)
{
    OpenWindow(320, 240);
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
    EXPECT_EQ(Bar(run.reports_),
        "true|true|true|64|32|true|0|4|true|true|4|true|true|true|true|true|true|0|true|"
        "true|true|true|true|8|true|true|true|4");
}
