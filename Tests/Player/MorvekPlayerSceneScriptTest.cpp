// The real player building its 3D world from script alone: scenes, zones, cameras and viewports, and the
// screenshot of what it rendered.
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>
#include <Common/VirtualDisplay.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

/// Builds one or two scenes of a zone, an octree and a camera, shows them through viewports and, after the
/// next frames, saves a screenshot and the colours it expects. TWO_VIEWPORTS selects the left and right halves.
const char* const SCENE_SCRIPT = R"(
Array<Scene@> scenes;
int frames = 0;

Viewport@ Show(const Color&in fog, const IntRect&in rect)
{
    Scene@ scene = Scene();
    scenes.Push(scene);
    scene.CreateComponent("Octree");
    Zone@ zone = scene.CreateComponent("Zone");
    zone.boundingBox = BoundingBox(-1000.0f, 1000.0f);
    zone.fogColor = fog;
    zone.ambientColor = Color(0.5f, 0.5f, 0.5f);
    Node@ cameraNode = scene.CreateChild("Camera");
    cameraNode.position = Vector3(0.0f, 2.0f, -10.0f);
    Camera@ camera = cameraNode.CreateComponent("Camera");
    camera.farClip = 300.0f;
    if (rect == IntRect(0, 0, 0, 0))
        return Viewport(scene, camera);
    return Viewport(scene, camera, rect);
}

void Start()
{
    // What a frame without views of a scene shows: set apart from the zones' colours.
    renderer.defaultZone.fogColor = Color(1.0f, 0.0f, 1.0f);
    if (TWO_VIEWPORTS)
    {
        renderer.numViewports = 2;
        @renderer.viewports[0] = Show(Color(0.2f, 0.4f, 0.6f), IntRect(0, 0, 320, 480));
        @renderer.viewports[1] = Show(Color(0.8f, 0.6f, 0.0f), IntRect(320, 0, 640, 480));
    }
    else
        @renderer.viewports[0] = Show(Color(0.2f, 0.4f, 0.6f), IntRect(0, 0, 0, 0));
    SubscribeToEvent("EndFrame", "HandleEndFrame");
}

void HandleEndFrame()
{
    if (++frames < 3)
        return;
    Image@ image = Image();
    File@ log = File(LOG_PATH, FILE_WRITE);
    log.WriteLine("shot " + graphics.TakeScreenShot(image));
    log.WriteLine("size " + image.width + " " + image.height + " " + image.components);
    log.WriteLine("viewports " + renderer.numViewports);
    log.Close();
    image.SavePNG(SHOT_PATH);
    engine.Exit();
}
)";

using Rgb = std::array<int, 3>;

// Each test writes its Game.as into its own resource folder, runs the player as a child process
// and checks the saved screenshot pixel by pixel.
class MorvekPlayerSceneScript : public DisplayTest
{
protected:
    /// Run the scene script windowed at 640 x 480; false when the player failed.
    void RunScene(bool twoViewports)
    {
        // The constants go before SCENE_SCRIPT so that the script can use them. The paths are
        // pasted inside double quotes unescaped, so they must hold no double quote.
        resources_.WriteFile("Game.as",
            "const String LOG_PATH = \"" + logPath_ + "\";\nconst String SHOT_PATH = \"" + shotPath_ +
                "\";\nconst bool TWO_VIEWPORTS = " + (twoViewports ? "true" : "false") + ";\n" + SCENE_SCRIPT);
        // Two resource folders are joined by ';': the test's own folder, which holds Game.as, and
        // the engine's CoreData.
        const ChildResult result = RunChild(PlayerPath(),
            {"Game.as", "-w", "-x", "640", "-y", "480", "-nolimit", "-p",
                resources_.Path() + ";" + MORVEK_SOURCE_DIR + "/bin/CoreData"},
            std::string(), {"MORVEK_NO_DIALOG=1"}, CHILD_TIMEOUT_MS);
        EXPECT_FALSE(result.timedOut_);
        ASSERT_EQ(result.exitCode_, 0) << result.stderr_;
        // The script writes these lines only at frame 3: TakeScreenShot returned true, the image
        // size and channel count, and the number of viewports. A run that exits 0 earlier leaves
        // no matching log.
        EXPECT_EQ(TempDirectory::ReadLines(logPath_),
            (std::vector<std::string>{"shot true", "size 640 480 3",
                "viewports " + std::string(twoViewports ? "2" : "1")}));
        // This context is made only after the child has ended, and it serves only to load the PNG
        // in this process.
        context_ = new Morvek::Context();
        image_ = new Morvek::Image(context_);
        Morvek::File file(context_, Morvek::String(shotPath_.c_str()));
        ASSERT_TRUE(image_->Load(file));
        ASSERT_EQ(image_->GetWidth(), 640);
        ASSERT_EQ(image_->GetHeight(), 480);
        ASSERT_EQ(image_->GetComponents(), 3u);
    }

    /// The colour of every pixel of the columns [left, right); (-1, -1, -1) when they differ.
    Rgb UniformColor(int left, int right) const
    {
        // The data is row-major RGB, 3 bytes per pixel, with no padding: pixel (x, y) starts at (y
        // * width + x) * 3, so (320, 1) starts at 2880. The reference is the top pixel of column
        // left.
        const unsigned char* data = image_->GetData();
        const Rgb first = {data[left * 3], data[left * 3 + 1], data[left * 3 + 2]};
        for (int y = 0; y < image_->GetHeight(); ++y)
        {
            for (int x = left; x < right; ++x)
            {
                const unsigned char* pixel = data + (y * image_->GetWidth() + x) * 3;
                if (Rgb{pixel[0], pixel[1], pixel[2]} != first)
                    return {-1, -1, -1};
            }
        }
        // The colour is returned only when every pixel of the strip matches it exactly, with no
        // tolerance for rounding.
        return first;
    }

    TempDirectory resources_;
    // These are declared after resources_ because members initialise in declaration order, so the
    // folder exists before its paths are built.
    std::string logPath_ = resources_ / "scene.log";
    std::string shotPath_ = resources_ / "shot.png";
    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::SharedPtr<Morvek::Image> image_;
};

// Each view clears its rectangle to its zone's fog colour; the default zone's (255, 0, 255) must show nowhere.
const Rgb LEFT_FOG = {51, 102, 153};
// These are the script's fog colours scaled to bytes: 0.2, 0.4, 0.6 times 255 give 51, 102, 153,
// and 0.8, 0.6, 0.0 give 204, 153, 0.
const Rgb RIGHT_FOG = {204, 153, 0};

}

// With an all-zero rectangle the one viewport covers the whole screen. The scene holds only an
// octree, a zone and a camera, so all 640 columns must be LEFT_FOG.
TEST_F(MorvekPlayerSceneScript, ScreenshotIsTheZonesFogColour)
{
    ASSERT_NO_FATAL_FAILURE(RunScene(false));
    const Rgb color = UniformColor(0, 640);
    EXPECT_EQ(color, LEFT_FOG) << color[0] << " " << color[1] << " " << color[2];
}

// The halves split at column 320, as in the script's rectangles; a magenta pixel in either half
// would mean a part of the screen that no view cleared.
TEST_F(MorvekPlayerSceneScript, TwoViewportsShowTheirScenesSideBySide)
{
    ASSERT_NO_FATAL_FAILURE(RunScene(true));
    const Rgb left = UniformColor(0, 320);
    const Rgb right = UniformColor(320, 640);
    EXPECT_EQ(left, LEFT_FOG) << left[0] << " " << left[1] << " " << left[2];
    EXPECT_EQ(right, RIGHT_FOG) << right[0] << " " << right[1] << " " << right[2];
}

// Without a window the script sees null graphics and renderer, and a DebugRenderer created on a
// child node does not become the scene's debugRenderer. The script writes its findings to a log,
// since this run saves no picture.
TEST(MorvekPlayerSceneScriptHeadless, GraphicsAndRendererAreNullWithoutAWindow)
{
    TempDirectory resources;
    const std::string logPath = resources / "headless.log";
    resources.WriteFile("Game.as",
        "void Start()\n{\n    File@ log = File(\"" + logPath +
            "\", FILE_WRITE);\n"
            "    log.WriteLine(\"graphics \" + (graphics is null) + \" renderer \" + (renderer is null));\n"
            "    Scene@ scene = Scene();\n"
            "    scene.CreateChild(\"Child\").CreateComponent(\"DebugRenderer\");\n"
            "    log.WriteLine(\"debugRenderer \" + (scene.debugRenderer is null));\n"
            "    log.Close();\n    engine.Exit();\n}\n");
    // Here only the test's folder is the resource path, without CoreData.
    const ChildResult result = RunChild(PlayerPath(), {"Game.as", "-headless", "-p", resources.Path()}, std::string(),
        {"MORVEK_NO_DIALOG=1"}, CHILD_TIMEOUT_MS);
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(TempDirectory::ReadLines(logPath),
        (std::vector<std::string>{"graphics true renderer true", "debugRenderer true"}));
}
