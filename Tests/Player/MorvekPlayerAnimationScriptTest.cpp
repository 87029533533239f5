// The real player animating a character a script wrote itself: a skinned model and animations with trigger files
// written into the game's data folder, played by an animation controller under time steps the script takes; what
// the screenshots show, the trigger events the script hears, and a trigger handler that removes its controller.
#include <Common/BoxModelScript.h>
#include <Common/SkinnedModelScript.h>
#include <Common/TempDirectory.h>
#include <Common/VirtualDisplay.h>
#include <Common/WindowedGame.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Image.h>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

/// Each frame the script steps the scene by 0.25 s itself. "Walk" (2 s, looping) swings the upper box to x = 1.5
/// at 0.5 s and to x = -1.5 at 1.5 s; its trigger at 1 s carries "step". Screenshots after frames 2 and 6; then
/// "Walk" stops with a fade of 0.5 s and the screenshot after frame 9 shows the bind pose. "Kick" then plays once;
/// its trigger's handler removes the controller, which no script handle holds, while the controller's update runs.
const char* const GAME_SCRIPT = R"(
Scene@ world;
Node@ body;
AnimatedModel@ animated;
File@ logFile;
int frames = 0;

void SaveBuffer(VectorBuffer& buf, const String&in path)
{
    File@ file = File(path, FILE_WRITE);
    for (uint i = 0; i < buf.size; ++i)
        file.WriteUByte(buf[i]);
    file.Close();
}

void SaveText(const String&in text, const String&in path)
{
    File@ file = File(path, FILE_WRITE);
    file.WriteLine(text);
    file.Close();
}

void WriteData()
{
    fileSystem.CreateDir(DATA_DIR + "/Models");
    fileSystem.CreateDir(DATA_DIR + "/Anims");
    VectorBuffer model;
    WriteSkinnedBoxes(model);
    SaveBuffer(model, DATA_DIR + "/Models/Body.mdl");

    VectorBuffer walk;
    Array<float> times = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
    Array<Vector3> positions = {Vector3(0, 1.5f, 0), Vector3(1.5f, 1.5f, 0), Vector3(0, 1.5f, 0),
        Vector3(-1.5f, 1.5f, 0), Vector3(0, 1.5f, 0)};
    WriteUpperAnimation(walk, "Walk", 2.0f, times, positions);
    SaveBuffer(walk, DATA_DIR + "/Anims/Walk.ani");
    SaveText("<animation><trigger time=\"1\" type=\"String\" value=\"step\" /></animation>",
        DATA_DIR + "/Anims/Walk.xml");

    VectorBuffer kick;
    Array<float> kickTimes = {0.0f, 1.0f};
    Array<Vector3> kickPositions = {Vector3(0, 1.5f, 0), Vector3(0, 1.5f, -1)};
    WriteUpperAnimation(kick, "Kick", 1.0f, kickTimes, kickPositions);
    SaveBuffer(kick, DATA_DIR + "/Anims/Kick.ani");
    SaveText("<animation><trigger normalizedtime=\"0.1\" type=\"Int\" value=\"7\" /></animation>",
        DATA_DIR + "/Anims/Kick.xml");
}

void Start()
{
    @logFile = File(LOG_PATH, FILE_WRITE);
    WriteData();

    @world = Scene();
    world.updateEnabled = false;
    world.CreateComponent("Octree");
    Zone@ zone = world.CreateComponent("Zone");
    zone.boundingBox = BoundingBox(-1000.0f, 1000.0f);
    zone.fogColor = Color(0.2f, 0.4f, 0.6f);
    zone.fogStart = 100.0f;
    zone.fogEnd = 200.0f;
    zone.ambientColor = Color(0.5f, 0.5f, 0.5f);
    Node@ sunNode = world.CreateChild("Sun");
    sunNode.direction = Vector3(0.0f, -0.5f, 1.0f);
    Light@ sun = sunNode.CreateComponent("Light");
    sun.lightType = LIGHT_DIRECTIONAL;
    Node@ cameraNode = world.CreateChild("Camera");
    cameraNode.position = Vector3(0.0f, 1.25f, -8.0f);
    @renderer.viewports[0] = Viewport(world, cameraNode.CreateComponent("Camera"));

    @body = world.CreateChild("Body");
    @animated = body.CreateComponent("AnimatedModel");
    @animated.model = cache.GetResource("Model", "Models/Body.mdl");
    // The script steps the scene's time itself while the player runs unlimited frames: animation LOD, which
    // counts real frame time, would skip the pose of a frame shorter than about 2 ms and show the one before.
    animated.animationLodBias = 0.0f;
    Material@ red = Material();
    red.shaderParameters["MatDiffColor"] = Variant(Color(1.0f, 0.0f, 0.0f));
    @animated.material = red;
    AnimationController@ controller = body.CreateComponent("AnimationController");
    logFile.WriteLine("play " + controller.Play("Anims/Walk.ani", 0, true));
    logFile.WriteLine("triggers " + controller.GetAnimationState("Walk").animation.numTriggers);

    SubscribeToEvent(body, "AnimationTrigger", "HandleTrigger");
    SubscribeToEvent("Update", "HandleUpdate");
    SubscribeToEvent("EndFrame", "HandleEndFrame");
}

void HandleTrigger(StringHash eventType, VariantMap& eventData)
{
    String name = eventData["Name"].GetString();
    Variant data = eventData["Data"];
    Node@ sender = eventData["Node"].GetPtr();
    logFile.WriteLine("trigger " + name + " " + eventData["Time"].GetFloat() + " " +
        (data.type == VAR_STRING ? data.GetString() : String(data.GetInt())) + " " +
        (sender is body) + " frame " + (frames + 1));
    // No script handle holds the controller: the removal is its last reference but for its own update's.
    if (name == "Kick")
        body.RemoveComponent("AnimationController");
}

void HandleUpdate(StringHash eventType, VariantMap& eventData)
{
    world.Update(0.25f);
}

void HandleEndFrame()
{
    ++frames;
    AnimationController@ controller = body.GetComponent("AnimationController");
    if (frames == 2 || frames == 6 || frames == 9)
    {
        Image@ image = Image();
        logFile.WriteLine("shot " + frames + " " + graphics.TakeScreenShot(image));
        image.SavePNG(DATA_DIR + "/shot" + frames + ".png");
    }
    if (frames == 6)
        controller.Stop("Walk", 0.5f);
    else if (frames == 9)
    {
        logFile.WriteLine("walk " + controller.IsPlaying("Walk") + " states " + animated.numAnimationStates);
        logFile.WriteLine("kick " + controller.Play("Anims/Kick.ani", 0, false));
    }
    else if (frames == 12)
    {
        logFile.WriteLine("controller " + (controller is null));
        logFile.Close();
        engine.Exit();
    }
}
)";

using Rgb = std::array<int, 3>;

class MorvekPlayerAnimationScript : public DisplayTest
{
protected:
    void RunGame()
    {
        const ChildResult result = RunWindowedGame(resources_,
            "const String LOG_PATH = \"" + logPath_ + "\";\nconst String DATA_DIR = \"" + resources_.Path() + "\";\n" +
                BOX_MODEL_SCRIPT + SKINNED_MODEL_SCRIPT + GAME_SCRIPT);
        EXPECT_FALSE(result.timedOut_);
        ASSERT_EQ(result.exitCode_, 0) << result.stderr_;
        context_ = new Morvek::Context();
    }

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

/// The red pixels of the rectangle [left, right) x [top, bottom): red at least twice each other channel, and lit.
int CountRed(const Morvek::Image& image, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
        {
            const Rgb pixel = Pixel(image, x, y);
            count += pixel[0] >= 60 && pixel[0] >= 2 * pixel[1] + 1 && pixel[0] >= 2 * pixel[2] + 1 ? 1 : 0;
        }
    }
    return count;
}

/// Pixels of the rectangle that differ between two images.
int CountDifferent(const Morvek::Image& a, const Morvek::Image& b, int left, int top, int right, int bottom)
{
    int count = 0;
    for (int y = top; y < bottom; ++y)
    {
        for (int x = left; x < right; ++x)
            count += Pixel(a, x, y) != Pixel(b, x, y) ? 1 : 0;
    }
    return count;
}

}

TEST_F(MorvekPlayerAnimationScript, ControllerMovesTheAnimatedBoneAndItsTriggerHandlerMayRemoveIt)
{
    ASSERT_NO_FATAL_FAILURE(RunGame());
    // "Walk" crosses its trigger at 1 s once, in the fifth step (1.0 to 1.25); "Kick" crosses its own in the first
    // step after it started, and the handler's removal ends the controller's update without harm.
    EXPECT_EQ(TempDirectory::ReadLines(logPath_),
        (std::vector<std::string>{"play true", "triggers 1", "shot 2 true", "trigger Walk 1 step true frame 5",
            "shot 6 true", "shot 9 true", "walk false states 0", "kick true", "trigger Kick 0.1 7 true frame 10",
            "controller true"}));

    const Morvek::SharedPtr<Morvek::Image> right = LoadShot(2);
    const Morvek::SharedPtr<Morvek::Image> left = LoadShot(6);
    const Morvek::SharedPtr<Morvek::Image> bind = LoadShot(9);
    ASSERT_FALSE(HasFailure());

    // The camera sees about 72 pixels per unit at the character: the upper box (y 1.5..2.5) spans rows 150..222,
    // the lower one (y 0..1) rows 258..330; x = ±1.5 is about ±109 pixels from the middle.
    const int upperTop = 160;
    const int upperBottom = 212;
    EXPECT_GT(CountRed(*right, 405, upperTop, 455, upperBottom), 2000);
    EXPECT_EQ(CountRed(*right, 185, upperTop, 235, upperBottom), 0);
    EXPECT_GT(CountRed(*left, 185, upperTop, 235, upperBottom), 2000);
    EXPECT_EQ(CountRed(*left, 405, upperTop, 455, upperBottom), 0);
    EXPECT_GT(CountDifferent(*right, *left, 0, 140, 640, 230), 4000);

    // The unanimated lower box stays where it is.
    EXPECT_GT(CountRed(*right, 295, 268, 345, 320), 2000);
    EXPECT_EQ(CountDifferent(*right, *left, 0, 250, 640, 480), 0);

    // Stopped and faded out: the bind pose, the upper box above the lower one.
    EXPECT_GT(CountRed(*bind, 295, upperTop, 345, upperBottom), 2000);
    EXPECT_EQ(CountRed(*bind, 405, upperTop, 455, upperBottom), 0);
    EXPECT_EQ(CountRed(*bind, 185, upperTop, 235, upperBottom), 0);
    EXPECT_EQ(CountDifferent(*right, *bind, 0, 250, 640, 480), 0);
}
