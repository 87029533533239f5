// The script classes of the terrain and its patches: a terrain built from a script-filled image answers its
// queries, is hit by script rays and draws.
#include "GraphicsAPITestSupport.h"

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Scene/Scene.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// A 65 x 65 image of value 100 with one raised pixel, a terrain of patch size 16 and spacing (2, 0.5, 2) on it,
/// then its queries; a camera looking down at it, a light and a zone with blue fog in viewport 0.
const char* const BUILD_TERRAIN = R"(
void main()
{
    scene.CreateComponent("Octree");
    Image@ image = Image();
    image.SetSize(65, 65, 1);
    for (int y = 0; y < 65; ++y)
    {
        for (int x = 0; x < 65; ++x)
            image.SetPixel(x, y, Color(100.0 / 255.0, 0, 0));
    }
    image.SetPixel(40, 24, Color(200.0 / 255.0, 0, 0));
    Terrain@ terrain = scene.CreateChild("Ground").CreateComponent("Terrain");
    terrain.patchSize = 16;
    terrain.patchSize = 48;
    terrain.spacing = Vector3(2, 0.5, 2);
    // A handle property takes the handle with '@'.
    @terrain.heightMap = image;
    Report(terrain.heightMap is image);
    Report(terrain.patchSize);
    Report(terrain.numPatches.x); Report(terrain.numPatches.y); Report(terrain.numVertices.x);
    Report(terrain.GetHeight(Vector3(0, 0, 0)));
    // Vertex (40, 40) is pixel (40, 24): world (-64 + 80, z -64 + 80).
    Report(terrain.GetHeight(Vector3(16, 0, 16)));
    Report(terrain.GetHeight(Vector3(17, 0, 16)));
    Vector3 up = terrain.GetNormal(Vector3(-40, 0, -40));
    Report(up.y);
    Report(terrain.GetNormal(Vector3(18, 0, 16)).x > 0.1);
    IntVector2 pixel = terrain.WorldToHeightMap(Vector3(16.5, 0, 16.5));
    Report(pixel.x); Report(pixel.y);
    Report(terrain.GetPatch(3, 3) is terrain.patches[15]);
    Report(terrain.GetPatch(-1, 0) is null); Report(terrain.GetPatch(4, 0) is null);
    Report(terrain.patches[16] is null);
    Report(terrain.GetPatch(1, 2).node.name);
    Drawable@ drawable = terrain.patches[0];
    Report(cast<TerrainPatch>(drawable) is terrain.patches[0]);

    Material@ material = Material();
    material.SetTechnique(0, cache.GetResource("Technique", "Techniques/NoTexture.xml"));
    material.shaderParameters["MatDiffColor"] = Variant(Color(0.2, 1, 0.2));
    @terrain.material = material;
    terrain.smoothing = true; terrain.smoothing = false;
    terrain.castShadows = true; terrain.occluder = true; terrain.occludee = false;
    terrain.drawDistance = 500; terrain.shadowDistance = 300; terrain.lodBias = 2;
    terrain.viewMask = 3; terrain.lightMask = 5; terrain.shadowMask = 6; terrain.zoneMask = 7; terrain.maxLights = 2;
    Report(terrain.material is material);
    Report(terrain.castShadows && terrain.occluder && !terrain.occludee && !terrain.smoothing);
    Report(terrain.drawDistance + terrain.shadowDistance + terrain.lodBias);
    Report(terrain.viewMask + terrain.lightMask + terrain.shadowMask + terrain.zoneMask + terrain.maxLights);
    TerrainPatch@ patch = terrain.patches[5];
    Report(patch.lightMask); Report(patch.maxLights);
    terrain.occludee = true; terrain.viewMask = 0xffffffff;

    Node@ cameraNode = scene.CreateChild("Camera");
    cameraNode.position = Vector3(0, 120, -50);
    cameraNode.LookAt(Vector3(0, 50, 0));
    Camera@ camera = cameraNode.CreateComponent("Camera");
    camera.farClip = 300;
    Node@ lightNode = scene.CreateChild("Light");
    lightNode.direction = Vector3(0.2, -1, 0.3);
    Light@ light = lightNode.CreateComponent("Light");
    light.lightType = LIGHT_DIRECTIONAL;
    Zone@ zone = scene.CreateChild("Zone").CreateComponent("Zone");
    zone.boundingBox = BoundingBox(-1000, 1000);
    zone.fogColor = Color(0, 0, 1);
    zone.fogStart = 250; zone.fogEnd = 290;
    zone.ambientColor = Color(0.2, 0.2, 0.2);
    @renderer.viewports[0] = Viewport(scene, camera);
}
)";

/// After a frame: rays from script hit the patches at the height the terrain gives.
const char* const RAYS = R"(
void main()
{
    Terrain@ terrain = cast<Terrain>(scene.GetChild("Ground").GetComponent("Terrain"));
    for (int i = 0; i < 3; ++i)
    {
        Vector3 start(-30.3 + 23.1 * i, 100, 10.7 - 17.2 * i);
        RayQueryResult result = scene.octree.RaycastSingle(Ray(start, Vector3(0, -1, 0)), RAY_TRIANGLE, 1000,
            DRAWABLE_GEOMETRY);
        TerrainPatch@ patch = cast<TerrainPatch>(result.drawable);
        Report(patch !is null);
        Report(Abs(result.position.y - terrain.GetHeight(start)) < 0.01);
    }
}
)";

using TerrainScriptTest = DeviceScriptTest;

}

// The expected reports trace as follows. A patch size of 48 is refused, so 16 stays, and 65
// vertices give 4 patches per axis. Value 100 times spacing y 0.5 gives height 50, and the raised
// pixel gives 100. x = 17 lies halfway between vertex 40 (100) and vertex 41 (50), so it reads 75.
// World 16.5 maps to column 40 and row 64 - 40 = 24. Patch (3, 3) is patches[3 * 4 + 3]. The sums
// are 500 + 300 + 2 = 802 and 3 + 5 + 6 + 7 + 2 = 23. Patch 5 takes the terrain's light mask 5 and
// max lights 2.
TEST_F(TerrainScriptTest, TerrainBuiltFromAScriptImageAnswersQueriesAndDraws)
{
    OpenWindow(64, 48);
    SharedPtr<Scene> scene(new Scene(context_));
    // The scripts reach the scene through their default scene, so both script runs work on this
    // same scene.
    env_.script_->SetDefaultScene(scene);
    const ScriptRun run = env_.Run(BUILD_TERRAIN);
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_),
        "true|16|4|4|65|50|100|75|1|true|40|24|true|true|true|true|Patch_1_2|true|"
        "true|true|802|23|5|2");

    auto* renderer = context_->GetSubsystem<Renderer>();
    // The renderer is updated before rendering; BeginFrame must succeed before Render may draw
    // into the frame.
    renderer->Update(0.016f);
    ASSERT_TRUE(graphics_->BeginFrame());
    renderer->Render();
    graphics_->EndFrame();
    SharedPtr<Image> screen(new Image(context_));
    ASSERT_TRUE(graphics_->TakeScreenShot(*screen));
    // The camera looks down at the terrain: the lower half is lit ground, not the blue background.
    for (int y = 24; y < 48; ++y)
    {
        for (int x = 0; x < 64; ++x)
        {
            // The mask drops the top byte of each pixel before comparing it with the background
            // value.
            const unsigned pixel = screen->GetPixelInt(x, y) & 0xffffff;
            ASSERT_NE(pixel, 0xff0000u) << x << ", " << y;
            // Bits 8 to 15 hold the channel that the material's green diffuse color drives. Above
            // 60 means the pixel shows lit terrain rather than fog or background.
            ASSERT_GT((pixel >> 8) & 0xff, 60u) << x << ", " << y;
        }
    }

    // RAYS finds the terrain by node name in the same default scene. Each of the three vertical
    // rays must hit a TerrainPatch within 0.01 of GetHeight at its start.
    const ScriptRun rays = env_.Run(RAYS);
    ASSERT_FINISHED(rays);
    EXPECT_EQ(Bar(rays.reports_), "true|true|true|true|true|true");
    // Clears the default scene so that the script subsystem no longer refers to this test's scene.
    env_.script_->SetDefaultScene(nullptr);
}

TEST_F(HeadlessScriptTest, TerrainIsAComponentAndItsPatchesAreDrawables)
{
    // A patch converts to both Drawable and Component; the terrain converts only to Component, as
    // the next two lines check.
    EXPECT_TRUE(env_.BodyCompiles("TerrainPatch@ p; Drawable@ d = p; Component@ c = p;"));
    EXPECT_TRUE(env_.BodyCompiles("Terrain@ t; Component@ c = t; Terrain@ back = cast<Terrain>(c);"));
    EXPECT_FALSE(env_.BodyCompiles("Terrain@ t; Drawable@ d = t;"));
    const ScriptRun run = env_.RunBody(R"(
    Scene@ scene = Scene();
    Terrain@ terrain = scene.CreateChild().CreateComponent("Terrain");
    Report(terrain.patchSize); Report(terrain.spacing.y); Report(terrain.numPatches.x);
    Report(terrain.patches[0] is null); Report(terrain.GetPatch(0, 0) is null);
    Report(terrain.GetHeight(Vector3(1, 2, 3)));
    Report(terrain.GetNormal(Vector3(1, 2, 3)).y);
    terrain.ApplyHeightMap();
    Report(terrain.heightMap is null);
)");
    ASSERT_FINISHED(run);
    // A terrain without a height map has patch size 32, spacing y 0.25 and no patches. Its height
    // reads 0 and its normal straight up. ApplyHeightMap leaves the height map null.
    EXPECT_EQ(Bar(run.reports_), "32|0.25|0|true|true|0|1|true");
}
