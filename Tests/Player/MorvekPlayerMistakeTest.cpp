// Tiny games that each make one common mistake: the player says it once, in one line, and the game goes on.
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>
#include <Common/VirtualDisplay.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

/// Runs the mistake in each of several frames, then ends the game, unless a case waits for something.
const char* const GAME_FRAME = R"GAME(
int frames = 0;
bool waiting = false;
void Start()
{
    scriptFile.DelayedExecute(0.0f, true, "void Frame()");
}
void Frame()
{
    Mistake();
    if (++frames >= 3 && !waiting)
        engine.Exit();
}
)GAME";

struct MistakeCase
{
    const char* what_;
    /// The body of "void Mistake()", run once a frame.
    const char* mistake_;
    /// More script: handlers and classes the mistake names.
    const char* extra_;
    /// Resource files the game has, name and text.
    std::vector<std::pair<std::string, std::string>> files_;
    /// The whole standard error output, "{DIR}" standing for the resource folder.
    std::string told_;
};

std::string Replaced(std::string text, const std::string& dir)
{
    const std::string marker = "{DIR}";
    for (size_t pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos + dir.size()))
        text.replace(pos, marker.size(), dir);
    return text;
}

class MorvekPlayerMistake : public ::testing::Test
{
protected:
    ChildResult Play(const MistakeCase& c)
    {
        for (const auto& file : c.files_)
            resources_.WriteFile(file.first, file.second);
        resources_.WriteFile("Game.as",
            std::string(GAME_FRAME) + "void Mistake()\n{\n" + c.mistake_ + "\n}\n" + c.extra_ + "\n");
        return RunChild(PlayerPath(), {"Game.as", "-headless", "-p", resources_.Path()}, std::string(),
            {"MORVEK_NO_DIALOG=1"});
    }

    /// The resource folder as the cache names it.
    std::string Dir() const { return resources_.Path().back() == '/' ? resources_.Path() : resources_.Path() + "/"; }

    TempDirectory resources_;
};
}

TEST_F(MorvekPlayerMistake, EachMistakeIsToldOnceAndTheGameGoesOn)
{
    const std::string layoutIs = "' is not a user-interface element type\n";
    const std::vector<MistakeCase> cases = {
        {"a misspelt model", "cache.GetResource(\"Model\", \"Models/Boxx.mdl\");", "", {},
            "Model 'Models/Boxx.mdl': was not found in the resource folder {DIR}\n"},
        {"a misspelt material on a model",
            "StaticModel@ box = Scene().CreateChild(\"Box\").CreateComponent(\"StaticModel\");\n"
            "@box.material = cast<Material>(cache.GetResource(\"Material\", \"Materials/Stonne.xml\"));",
            "", {}, "Material 'Materials/Stonne.xml': was not found in the resource folder {DIR}\n"},
        {"a misspelt sound", "cache.GetResource(\"Sound\", \"Sounds/Bleepp.wav\");", "", {},
            "Sound 'Sounds/Bleepp.wav': was not found in the resource folder {DIR}\n"},
        {"a misspelt font", "Text@ text = ui.root.CreateChild(\"Text\");\ntext.SetFont(\"Fonts/Anonymuos.ttf\", 12);",
            "", {}, "Font 'Fonts/Anonymuos.ttf': was not found in the resource folder {DIR}\n"},
        {"a file read directly", "cache.GetFile(\"Data/Levels.txt\");", "", {},
            "File 'Data/Levels.txt': was not found in the resource folder {DIR}\n"},
        {"a layout that is not XML", "ui.LoadLayout(cache.GetResource(\"XMLFile\", \"UI/Broken.xml\"));", "",
            {{"UI/Broken.xml", "<element><element type=\"Button\">"}},
            "XMLFile 'UI/Broken.xml': could not be loaded from its file\n"},
        {"a layout naming an unknown widget",
            "ui.root.AddChild(ui.LoadLayout(cache.GetResource(\"XMLFile\", \"UI/Odd.xml\")));", "",
            {{"UI/Odd.xml", "<element><element type=\"Buton\" /><element type=\"Text\" /></element>"}},
            "Layout 'UI/Odd.xml': 'Buton" + layoutIs},
        {"an unknown widget type", "ui.root.CreateChild(\"Buton\");", "", {},
            "Object type 'Buton': no such type is registered (did you mean 'Button'?)\n"},
        {"an unknown component type", "Scene().CreateComponent(\"Octre\");", "", {},
            "Object type 'Octre': no such type is registered (did you mean 'Octree'?)\n"},
        {"an unknown resource type", "cache.GetResource(\"Modle\", \"Models/Box.mdl\");", "", {},
            "Resource 'Models/Box.mdl': its type 'Modle' is not a registered resource type\n"},
        {"a misspelt handler", "SubscribeToEvent(\"Update\", \"HandleUpdat\");", "void HandleUpdate() {}", {},
            "Event handler 'HandleUpdat': Game.as has no function \"void HandleUpdat(StringHash, VariantMap&)\" or "
            "\"void HandleUpdat()\"\n"},
        {"a misspelt handler of a script object",
            "if (frames == 0) { @world = Scene(); world.CreateChild(\"Top\").CreateScriptObject(scriptFile, "
            "\"Spinner\"); }",
            "Scene@ world;\nclass Spinner : ScriptObject\n{\n    void Start() { SubscribeToEvent(\"Update\", \"Spinn\"); }\n"
            "    void Spin() {}\n}",
            {},
            "Event handler 'Spinn': class Spinner of Game.as has no method \"void Spinn(StringHash, VariantMap&)\" or "
            "\"void Spinn()\"\n"},
        {"a model loaded in the background",
            "if (frames == 0)\n{\n    waiting = true;\n    SubscribeToEvent(\"ResourceBackgroundLoaded\", \"Loaded\");\n"
            "    cache.BackgroundLoadResource(\"Model\", \"Models/Far.mdl\");\n}",
            "void Loaded() { waiting = false; }", {},
            "Model 'Models/Far.mdl': was not found in the resource folder {DIR}\n"},
    };
    for (const MistakeCase& c : cases)
    {
        const ChildResult result = Play(c);
        EXPECT_FALSE(result.timedOut_) << c.what_;
        EXPECT_EQ(result.exitCode_, 0) << c.what_ << "\n" << result.stderr_;
        EXPECT_EQ(result.stderr_, Replaced(c.told_, Dir())) << c.what_;
    }
}

TEST_F(MorvekPlayerMistake, ACorrectGameSaysNothing)
{
    // The same calls, right: optional lookups and checks for files that are not there say nothing either.
    const MistakeCase game = {"a correct game",
        "Scene@ scene = Scene();\n"
        "scene.CreateComponent(\"Octree\");\n"
        "ui.root.CreateChild(\"Button\");\n"
        "ui.root.AddChild(ui.LoadLayout(cache.GetResource(\"XMLFile\", \"UI/Good.xml\")));\n"
        "SubscribeToEvent(\"Update\", \"HandleUpdate\");\n"
        "cache.GetResource(\"XMLFile\", \"Optional.xml\", false);\n"
        "cache.Exists(\"Nowhere.xml\");\n"
        "cache.BackgroundLoadResource(\"XMLFile\", \"Later.xml\");",
        "void HandleUpdate() {}",
        {{"UI/Good.xml", "<element><element type=\"Button\" /><element type=\"Text\" /></element>"},
            {"Later.xml", "<later/>"}},
        ""};
    const ChildResult result = Play(game);
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(result.stderr_, "");
}

namespace
{

class MorvekPlayerMistakeWindowed : public DisplayTest
{
protected:
    TempDirectory resources_;
};

}

// Resource folders given without the engine's own: the scene's view has no render path to draw with, and says
// where it looked and where the render paths are, once.
TEST_F(MorvekPlayerMistakeWindowed, AMissingDefaultRenderPathNamesTheFoldersAndCoreData)
{
    resources_.WriteFile("Game.as",
        "Scene@ world;\nint frames = 0;\n"
        "void Start()\n{\n"
        "    @world = Scene();\n    world.CreateComponent(\"Octree\");\n"
        "    Camera@ camera = world.CreateChild(\"Camera\").CreateComponent(\"Camera\");\n"
        "    @renderer.viewports[0] = Viewport(world, camera);\n"
        "    SubscribeToEvent(\"Update\", \"HandleUpdate\");\n}\n"
        "void HandleUpdate() { if (++frames == 5) engine.Exit(); }\n");
    const ChildResult result =
        RunChild(PlayerPath(), {"Game.as", "-w", "-x", "160", "-y", "120", "-nolimit", "-p", resources_.Path()},
            std::string(), {"MORVEK_NO_DIALOG=1"}, CHILD_TIMEOUT_MS);
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    const std::string dir = resources_.Path().back() == '/' ? resources_.Path() : resources_.Path() + "/";
    EXPECT_EQ(result.stderr_,
        "Render path 'RenderPaths/Forward.xml': was not found in the resource folder " + dir +
            "; CoreData, which holds the engine's render paths and shaders, is not among them: views with the "
            "default render path draw nothing\n");
}
