// The real player drawing effects a script made itself: a particle emitter with a script-built effect on the left,
// a billboard set filled through its handles on the right; both show within a second of frames, a ray hits one
// billboard by index, and removing the particles and the billboards clears the picture again.
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>
#include <Common/VirtualDisplay.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

// Start builds the scene with a camera at z = -10 on viewport 0, a green emitter at x = -3 and a
// blue set of four billboards at x = 3; HandleUpdate adds each frame's time step to elapsed.
// HandleEndFrame shoots frame 1, then, at the first frame from 3 on with at least 0.25 s elapsed,
// logs, shoots "effects", casts a ray and clears both effects, keeping that frame in clearedAt;
// two frames later it shoots "cleared" and exits. Each Shoot logs whether TakeScreenShot
// succeeded, so the log holds three "shot" lines.
const char* const GAME_SCRIPT = R"(
Scene@ world;
ParticleEmitter@ emitter;
BillboardSet@ set;
int frames = 0;
int clearedAt = 0;
float elapsed = 0.0f;
File@ logFile;

Material@ UnlitMaterial(const Color&in color)
{
    Material@ material = Material();
    material.SetTechnique(0, cache.GetResource("Technique", "Techniques/Unlit.xml"));
    material.shaderParameters["MatDiffColor"] = Variant(color);
    return material;
}

void Start()
{
    @logFile = File(LOG_PATH, FILE_WRITE);
    @world = Scene();
    world.CreateComponent("Octree");
    Zone@ zone = world.CreateComponent("Zone");
    zone.boundingBox = BoundingBox(-1000.0f, 1000.0f);
    zone.fogColor = Color(0.2f, 0.2f, 0.2f);
    zone.ambientColor = Color(1.0f, 1.0f, 1.0f);

    Node@ cameraNode = world.CreateChild("Camera");
    cameraNode.position = Vector3(0.0f, 0.0f, -10.0f);
    Camera@ camera = cameraNode.CreateComponent("Camera");
    @renderer.viewports[0] = Viewport(world, camera);

    // Particles born in a small box that stay where they are born for a long life.
    ParticleEffect@ effect = ParticleEffect();
    @effect.material = UnlitMaterial(Color(0.0f, 1.0f, 0.0f));
    effect.emitterType = EMITTER_BOX;
    effect.emitterSize = Vector3(1.0f, 1.0f, 0.2f);
    effect.numParticles = 200;
    effect.minEmissionRate = 400.0f;
    effect.maxEmissionRate = 400.0f;
    effect.minTimeToLive = 30.0f;
    effect.maxTimeToLive = 30.0f;
    effect.minVelocity = 0.0f;
    effect.maxVelocity = 0.0f;
    effect.minParticleSize = Vector2(0.3f, 0.3f);
    effect.maxParticleSize = Vector2(0.3f, 0.3f);
    effect.AddColorTime(Color(1.0f, 1.0f, 1.0f), 0.0f);
    Node@ emitterNode = world.CreateChild("Emitter");
    emitterNode.position = Vector3(-3.0f, 0.0f, 0.0f);
    @emitter = emitterNode.CreateComponent("ParticleEmitter");
    @emitter.effect = effect;

    // Four billboards in a square around their node.
    Node@ setNode = world.CreateChild("Billboards");
    setNode.position = Vector3(3.0f, 0.0f, 0.0f);
    @set = setNode.CreateComponent("BillboardSet");
    @set.material = UnlitMaterial(Color(0.0f, 0.0f, 1.0f));
    set.numBillboards = 4;
    for (uint i = 0; i < 4; ++i)
    {
        Billboard@ billboard = set.billboards[i];
        billboard.position = Vector3(i % 2 == 0 ? -0.75f : 0.75f, i < 2 ? -0.75f : 0.75f, 0.0f);
        billboard.size = Vector2(0.5f, 0.5f);
        billboard.enabled = true;
    }
    set.Commit();
    SubscribeToEvent("Update", "HandleUpdate");
    SubscribeToEvent("EndFrame", "HandleEndFrame");
}

void HandleUpdate(StringHash eventType, VariantMap& eventData)
{
    elapsed += eventData["TimeStep"].GetFloat();
}

void Shoot(const String&in name)
{
    Image@ image = Image();
    logFile.WriteLine("shot " + graphics.TakeScreenShot(image));
    image.SavePNG(SHOT_DIR + "/" + name + ".png");
}

void HandleEndFrame()
{
    ++frames;
    if (frames == 1)
        Shoot("first");
    else if (clearedAt == 0 && frames >= 3 && elapsed >= 0.25f)
    {
        // A quarter of a second of frames is plenty for the particles to show.
        logFile.WriteLine("particles " + (emitter.numParticles == 200) + " " + (elapsed < 1.0f));
        Shoot("effects");
        RayQueryResult hit = world.octree.RaycastSingle(Ray(Vector3(3.75f, 0.75f, -10.0f), Vector3(0.0f, 0.0f, 1.0f)),
            RAY_TRIANGLE, 100.0f, DRAWABLE_GEOMETRY);
        logFile.WriteLine("ray " + (hit.drawable is set) + " " + hit.subObject);
        emitter.emitting = false;
        emitter.RemoveAllParticles();
        set.numBillboards = 0;
        clearedAt = frames;
    }
    else if (clearedAt != 0 && frames == clearedAt + 2)
    {
        Shoot("cleared");
        logFile.Close();
        engine.Exit();
    }
}
)";

// The fixture's temporary folder is the player's first resource path and also where the script
// writes its log and shots; CountLit reads those shots back.
class MorvekPlayerEffectsScript : public DisplayTest
{
protected:
    /// Count the pixels of the box [left, right) x [top, bottom) of a saved shot that show the colour channel lit
    /// above the fog, which is a grey of 51.
    int CountLit(const std::string& name, int channel, int left, int top, int right, int bottom)
    {
        Morvek::SharedPtr<Morvek::Context> context(new Morvek::Context());
        Morvek::Image image(context);
        Morvek::File file(context, Morvek::String((resources_ / (name + ".png")).c_str()));
        EXPECT_TRUE(image.Load(file)) << name;
        // The indexing below assumes rows of 640 pixels of three bytes, so any other shot gives up
        // with -1 after ADD_FAILURE has already marked the test failed.
        if (image.GetWidth() != 640 || image.GetHeight() != 480 || image.GetComponents() != 3)
        {
            ADD_FAILURE() << name << " has an unexpected size";
            return -1;
        }
        int count = 0;
        for (int y = top; y < bottom; ++y)
        {
            for (int x = left; x < right; ++x)
                count += image.GetData()[(y * 640 + x) * 3 + channel] > 150 ? 1 : 0;
        }
        return count;
    }

    TempDirectory resources_;
};

}

TEST_F(MorvekPlayerEffectsScript, ParticlesAndBillboardsAppearAndAreCleared)
{
    const std::string logPath = resources_ / "game.log";
    // LOG_PATH and SHOT_DIR are prepended as script constants, so the log and screenshots land in
    // the same temporary folder.
    resources_.WriteFile("Game.as",
        "const String LOG_PATH = \"" + logPath + "\";\nconst String SHOT_DIR = \"" + resources_.Path() + "\";\n" +
            GAME_SCRIPT);
    // The resource paths are the temporary folder, where Game.as was written, and the engine's
    // CoreData, from which Techniques/Unlit.xml loads.
    const ChildResult result = RunChild(PlayerPath(),
        {"Game.as", "-w", "-x", "640", "-y", "480", "-p",
            resources_.Path() + ";" + MORVEK_SOURCE_DIR + "/bin/CoreData"},
        std::string(), {"MORVEK_NO_DIALOG=1"}, CHILD_TIMEOUT_MS);
    EXPECT_FALSE(result.timedOut_);
    ASSERT_EQ(result.exitCode_, 0) << result.stderr_;
    // The ray line expects index 3: billboard 3 has i % 2 = 1 and i ≥ 2, so x = 0.75 and y = 0.75
    // from its node at x = 3, which puts it at (3.75, 0.75) on the ray's path from z = -10.
    EXPECT_EQ(TempDirectory::ReadLines(logPath),
        (std::vector<std::string>{"shot true", "particles true true", "shot true", "ray true 3", "shot true"}));

    // The emitter's node projects to the left third of the screen, the set's to the right third.
    const int particles = CountLit("effects", 1, 100, 140, 300, 340);
    // Green counts the particles and blue the billboards, since each unlit material's colour
    // lights only its own channel above 150.
    const int billboards = CountLit("effects", 2, 340, 140, 540, 340);
    EXPECT_GT(particles, 1000);
    EXPECT_GT(billboards, 4000);
    // The set was committed before the first frame; the particles had barely begun.
    EXPECT_LT(CountLit("first", 1, 100, 140, 300, 340), particles);
    // Equal counts also show the billboards unchanged between the first shot and the "effects"
    // one.
    EXPECT_EQ(CountLit("first", 2, 340, 140, 540, 340), billboards);
    // Both zero: stopping emission, removing the live particles and setting zero billboards leave
    // only fog in the boxes two frames later.
    EXPECT_EQ(CountLit("cleared", 1, 100, 140, 300, 340), 0);
    EXPECT_EQ(CountLit("cleared", 2, 340, 140, 540, 340), 0);
}
