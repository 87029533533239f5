// The real player drawing a lit world a script wrote itself: a box model file written into a buffer, a
// material made in script, a light and a zone; what the screenshots show, the renderer's view statistics and
// debug lines drawn over the scene.
#include <Common/BoxModelScript.h>
#include <Common/TempDirectory.h>
#include <Common/VirtualDisplay.h>
#include <Common/WindowedGame.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Image.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

/// Scenes of lit boxes shown through viewports. MODE "box": one red box in the middle of the screen; after the
/// third frame a screenshot, then a blue material, a screenshot of the next frame, then debug lines drawn over
/// everything and a last screenshot. MODE "stats": two scenes side by side with 5 and 3 boxes, whose view
/// statistics are written to the log.
const char* const GAME_SCRIPT = R"(
Array<Scene@> scenes;
Model@ boxModel;
StaticModel@ centreBox;
Camera@ mainCamera;
Camera@ frustumCamera;
Node@ axesNode;
int frames = 0;
bool drawDebug = false;
File@ logFile;

Material@ MakeMaterial(const Color&in color)
{
    Material@ material = Material();
    material.shaderParameters["MatDiffColor"] = Variant(color);
    return material;
}

Scene@ MakeScene(const Color&in fog, bool shadows)
{
    Scene@ scene = Scene();
    scenes.Push(scene);
    scene.CreateComponent("Octree");
    scene.CreateComponent("DebugRenderer");
    Zone@ zone = scene.CreateComponent("Zone");
    zone.boundingBox = BoundingBox(-1000.0f, 1000.0f);
    zone.fogColor = fog;
    zone.fogStart = 100.0f;
    zone.fogEnd = 200.0f;
    zone.ambientColor = Color(0.2f, 0.2f, 0.2f);
    Node@ sunNode = scene.CreateChild("Sun");
    sunNode.direction = Vector3(0.3f, -0.5f, 1.0f);
    Light@ sun = sunNode.CreateComponent("Light");
    sun.lightType = LIGHT_DIRECTIONAL;
    sun.castShadows = shadows;
    return scene;
}

StaticModel@ AddBox(Scene@ scene, const Vector3&in position, Material@ material)
{
    Node@ node = scene.CreateChild("Box");
    node.position = position;
    StaticModel@ box = node.CreateComponent("StaticModel");
    @box.model = boxModel;
    @box.material = material;
    box.castShadows = true;
    return box;
}

Viewport@ Show(Scene@ scene, const IntRect&in rect)
{
    Node@ cameraNode = scene.CreateChild("Camera");
    cameraNode.position = Vector3(0.0f, 0.0f, -6.0f);
    Camera@ camera = cameraNode.CreateComponent("Camera");
    camera.farClip = 300.0f;
    @mainCamera = camera;
    if (rect == IntRect(0, 0, 0, 0))
        return Viewport(scene, camera);
    return Viewport(scene, camera, rect);
}

void Start()
{
    @logFile = File(LOG_PATH, FILE_WRITE);
    VectorBuffer buffer;
    WriteBox(buffer, MODE == "box" ? 1.0f : 0.5f);
    buffer.Seek(0);
    @boxModel = Model("Box");
    logFile.WriteLine("model " + boxModel.Load(buffer));
    if (MODE == "box")
    {
        Scene@ scene = MakeScene(Color(0.2f, 0.4f, 0.6f), false);
        @centreBox = AddBox(scene, Vector3(0.0f, 0.0f, 0.0f), MakeMaterial(Color(1.0f, 0.0f, 0.0f)));
        @renderer.viewports[0] = Show(scene, IntRect(0, 0, 0, 0));
        // A small camera whose frustum the debug lines show, and a node whose axes they show.
        Node@ frustumNode = scene.CreateChild("FrustumCamera");
        frustumNode.position = Vector3(-2.6f, -1.8f, 0.0f);
        frustumNode.direction = Vector3(1.0f, 0.0f, 0.0f);
        @frustumCamera = frustumNode.CreateComponent("Camera");
        frustumCamera.nearClip = 0.1f;
        frustumCamera.farClip = 0.8f;
        @axesNode = scene.CreateChild("Axes");
        axesNode.position = Vector3(2.2f, -1.8f, 0.0f);
    }
    else
    {
        Scene@ left = MakeScene(Color(0.2f, 0.4f, 0.6f), true);
        Material@ material = MakeMaterial(Color(1.0f, 0.0f, 0.0f));
        for (int i = 0; i < 5; ++i)
            AddBox(left, Vector3(-3.0f + 1.5f * i, 0.0f, 10.0f), material).occluder = i < 2;
        Scene@ right = MakeScene(Color(0.8f, 0.6f, 0.0f), false);
        for (int i = 0; i < 3; ++i)
            AddBox(right, Vector3(-1.5f + 1.5f * i, 0.0f, 10.0f), material);
        renderer.numViewports = 2;
        @renderer.viewports[0] = Show(left, IntRect(0, 0, 320, 480));
        @renderer.viewports[1] = Show(right, IntRect(320, 0, 640, 480));
    }
    SubscribeToEvent("PostRenderUpdate", "HandlePostRenderUpdate");
    SubscribeToEvent("EndFrame", "HandleEndFrame");
}

void HandlePostRenderUpdate()
{
    if (!drawDebug)
        return;
    DebugRenderer@ debug = scenes[0].debugRenderer;
    // Behind the box: seen only because the depth test is off.
    debug.AddLine(Vector3(-3.0f, 0.0f, 2.0f), Vector3(3.0f, 0.0f, 2.0f), Color(1.0f, 1.0f, 0.0f), false);
    debug.AddBoundingBox(BoundingBox(Vector3(-3.0f, 1.2f, 0.0f), Vector3(-2.0f, 2.0f, 0.5f)), Color(0.0f, 1.0f, 1.0f),
        false);
    debug.AddSphere(Sphere(Vector3(2.5f, 1.6f, 0.0f), 0.4f), Color(1.0f, 0.0f, 1.0f), false);
    debug.AddFrustum(frustumCamera.frustum, Color(1.0f, 1.0f, 1.0f), false);
    debug.AddNode(axesNode, 0.6f, false);
    debug.AddNode(null, 1.0f, false);
}

void HandleEndFrame()
{
    if (++frames < 3)
        return;
    if (MODE == "stats")
    {
        logFile.WriteLine("views " + renderer.numViews);
        logFile.WriteLine("geometries " + renderer.numGeometries[false] + " " + renderer.numGeometries[true]);
        logFile.WriteLine("lights " + renderer.numLights[false] + " " + renderer.numLights[true]);
        logFile.WriteLine("shadowmaps " + renderer.numShadowMaps[false] + " " + renderer.numShadowMaps[true]);
        logFile.WriteLine("occluders " + renderer.numOccluders[false] + " " + renderer.numOccluders[true]);
        logFile.Close();
        engine.Exit();
        return;
    }
    Image@ image = Image();
    logFile.WriteLine("shot " + graphics.TakeScreenShot(image));
    image.SavePNG(SHOT_DIR + "/shot" + frames + ".png");
    if (frames == 3)
    {
        logFile.WriteLine("geometries " + renderer.numGeometries[false] + " lights " + renderer.numLights[false]);
        // The screen ray starts on the near plane; the box's front face lies 5 units ahead of the camera.
        RayQueryResult hit =
            scenes[0].octree.RaycastSingle(mainCamera.GetScreenRay(0.5f, 0.5f), RAY_TRIANGLE, M_INFINITY, DRAWABLE_GEOMETRY);
        logFile.WriteLine("ray " + (Abs(hit.distance + mainCamera.nearClip - 5.0f) < 0.01f) + " " + (hit.drawable is centreBox) + " " +
            (hit.node is centreBox.node));
        // Seen from the next frame on.
        @centreBox.material = MakeMaterial(Color(0.0f, 0.0f, 1.0f));
    }
    else if (frames == 4)
        drawDebug = true;
    else
    {
        logFile.Close();
        engine.Exit();
    }
}
)";

using Rgb = std::array<int, 3>;

class MorvekPlayerModelScript : public DisplayTest
{
protected:
    /// Run the game script windowed at 640 x 480 in the mode given.
    void RunGame(const std::string& mode)
    {
        const ChildResult result = RunWindowedGame(resources_,
            "const String LOG_PATH = \"" + logPath_ + "\";\nconst String SHOT_DIR = \"" + resources_.Path() +
                "\";\nconst String MODE = \"" + mode + "\";\n" + BOX_MODEL_SCRIPT + GAME_SCRIPT);
        EXPECT_FALSE(result.timedOut_);
        ASSERT_EQ(result.exitCode_, 0) << result.stderr_;
        context_ = new Morvek::Context();
    }

    /// A screenshot the game saved after the frame given.
    Morvek::SharedPtr<Morvek::Image> LoadShot(int frame) { return LoadGameShot(context_, resources_, frame); }

    TempDirectory resources_;
    std::string logPath_ = resources_ / "game.log";
    Morvek::SharedPtr<Morvek::Context> context_;
};

Rgb Pixel(const Morvek::Image& image, int x, int y)
{
    const unsigned char* pixel = image.GetData() + (y * image.GetWidth() + x) * 3;
    return {pixel[0], pixel[1], pixel[2]};
}

/// How many pixels of the rectangle [left, right) x [top, bottom) pass the test.
int CountPixels(const Morvek::Image& image, int left, int top, int right, int bottom,
    const std::function<bool(const Rgb&)>& test)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
            count += test(Pixel(image, x, y)) ? 1 : 0;
    }
    return count;
}

std::function<bool(const Rgb&)> Is(const Rgb& color)
{
    return [color](const Rgb& pixel) { return pixel == color; };
}

/// A channel at least twice each other one and clearly lit.
std::function<bool(const Rgb&)> Dominant(int channel)
{
    return [channel](const Rgb& pixel) {
        for (int i = 0; i < 3; ++i)
        {
            if (i != channel && pixel[channel] < 2 * pixel[i] + 1)
                return false;
        }
        return pixel[channel] >= 60;
    };
}

const Rgb FOG = {51, 102, 153};

/// The 32 x 32 corners are all fog.
void ExpectFogCorners(const Morvek::Image& image)
{
    for (const std::array<int, 2>& corner : std::vector<std::array<int, 2>>{{0, 0}, {608, 0}, {0, 448}, {608, 448}})
    {
        EXPECT_EQ(CountPixels(image, corner[0], corner[1], corner[0] + 32, corner[1] + 32, Is(FOG)), 32 * 32)
            << "corner " << corner[0] << " " << corner[1];
    }
}

}

TEST_F(MorvekPlayerModelScript, ScriptWrittenBoxIsDrawnLitWithItsMaterialAndDebugLines)
{
    ASSERT_NO_FATAL_FAILURE(RunGame("box"));
    EXPECT_EQ(TempDirectory::ReadLines(logPath_),
        (std::vector<std::string>{"model true", "shot true", "geometries 1 lights 1", "ray true true true", "shot true",
            "shot true"}));

    // The box covers the middle of the screen: red where the first material shows, fog in the corners.
    const Morvek::SharedPtr<Morvek::Image> red = LoadShot(3);
    const Morvek::SharedPtr<Morvek::Image> blue = LoadShot(4);
    const Morvek::SharedPtr<Morvek::Image> debug = LoadShot(5);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(CountPixels(*red, 280, 200, 360, 280, Dominant(0)), 80 * 80);
    ExpectFogCorners(*red);

    // The material set after a frame shows in the next one.
    EXPECT_EQ(CountPixels(*blue, 280, 200, 360, 280, Dominant(2)), 80 * 80);
    ExpectFogCorners(*blue);

    // Debug lines without depth test: the line behind the box crosses its middle; the box, the sphere, the frustum
    // and the node's axes each show their colour in their own part of the screen.
    EXPECT_GT(CountPixels(*debug, 260, 236, 380, 245, Is({255, 255, 0})), 100);
    EXPECT_GT(CountPixels(*debug, 0, 0, 320, 240, Is({0, 255, 255})), 20);
    EXPECT_GT(CountPixels(*debug, 320, 0, 640, 240, Is({255, 0, 255})), 20);
    EXPECT_GT(CountPixels(*debug, 0, 240, 320, 480, Is({255, 255, 255})), 20);
    EXPECT_GT(CountPixels(*debug, 320, 240, 640, 480, Is({0, 255, 0})), 10);
    ExpectFogCorners(*debug);
}

TEST_F(MorvekPlayerModelScript, ViewStatisticsCountTheFirstViewOrAllViews)
{
    ASSERT_NO_FATAL_FAILURE(RunGame("stats"));
    // Views are queued from the last viewport backwards, so the first view is the right half's: 3 boxes, no shadows
    // and no occluders there; the left half adds 5 boxes, a shadowed light and 2 occluders.
    EXPECT_EQ(TempDirectory::ReadLines(logPath_),
        (std::vector<std::string>{"model true", "views 2", "geometries 3 8", "lights 1 2", "shadowmaps 0 1",
            "occluders 0 2"}));
}
