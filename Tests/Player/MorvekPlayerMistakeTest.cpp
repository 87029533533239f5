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

// Each case is one game: the mistake runs every frame, and the expected standard error is compared
// whole, so a message repeated each frame fails the case.
struct MistakeCase
{
    // The case's label, printed with each of its failed expectations.
    const char* what_;
    /// The body of "void Mistake()", run once a frame.
    const char* mistake_;
    /// More script: handlers and classes the mistake names.
    const char* extra_;
    /// Resource files the game has, name and text.
    std::vector<std::pair<std::string, std::string>> files_;
    /// The whole standard error output, "{DIR}" standing for the resource folder and "{CORE}" for CoreData.
    std::string told_;
};

// Replaces every occurrence of the marker. The search resumes after the inserted text, so a
// replacement containing the marker is not replaced again: Replaced("{DIR}x{DIR}", "{DIR}", "/a/")
// gives "/a/x/a/".
std::string Replaced(std::string text, const std::string& marker, const std::string& by)
{
    for (size_t pos = text.find(marker); pos != std::string::npos; pos = text.find(marker, pos + by.size()))
        text.replace(pos, marker.size(), by);
    return text;
}

/// A folder as the resource cache names it.
std::string AsResourceDir(const std::string& path) { return path.back() == '/' ? path : path + "/"; }

// The engine's CoreData folder under bin in the source tree named by MORVEK_SOURCE_DIR.
const std::string CORE_DATA = std::string(MORVEK_SOURCE_DIR) + "/bin/CoreData";

/// Writes the case's game into the folder and plays it with the options given, the folder first among the
/// resource folders.
ChildResult PlayMistake(TempDirectory& resources, const MistakeCase& c, std::vector<std::string> options,
    const std::string& moreDirs)
{
    // The case's files stay in the folder after the case, so later cases that share the folder see
    // them too.
    for (const auto& file : c.files_)
        resources.WriteFile(file.first, file.second);
    // Game.as is rewritten each time. It holds the frame loop, the mistake as the body of
    // Mistake(), and then the case's extra script.
    resources.WriteFile("Game.as",
        std::string(GAME_FRAME) + "void Mistake()\n{\n" + c.mistake_ + "\n}\n" + c.extra_ + "\n");
    // The script name must come first among the player's arguments, ahead of the options passed
    // in.
    options.insert(options.begin(), "Game.as");
    options.push_back("-p");
    // moreDirs is appended to the same -p value. The windowed test passes ";" and CoreData, giving
    // a second folder after the case's own.
    options.push_back(resources.Path() + moreDirs);
    return RunChild(PlayerPath(), options, std::string(), {"MORVEK_NO_DIALOG=1"}, CHILD_TIMEOUT_MS);
}

/// The case's game went on to its normal end and said exactly what the case says.
void ExpectToldOnce(const ChildResult& result, const MistakeCase& c, const std::string& dir)
{
    // The game must reach its own engine.Exit(), so a mistake that stopped the frames shows up as
    // a time-out.
    EXPECT_FALSE(result.timedOut_) << c.what_;
    EXPECT_EQ(result.exitCode_, 0) << c.what_ << "\n" << result.stderr_;
    // {CORE} becomes CoreData with a trailing slash, as the cache names folders.
    EXPECT_EQ(result.stderr_, Replaced(Replaced(c.told_, "{DIR}", dir), "{CORE}", AsResourceDir(CORE_DATA))) << c.what_;
}

class MorvekPlayerMistake : public ::testing::Test
{
protected:
    // Headless, with the case's folder as the only resource folder.
    ChildResult Play(const MistakeCase& c) { return PlayMistake(resources_, c, {"-headless"}, ""); }

    /// The resource folder as the cache names it.
    std::string Dir() const { return AsResourceDir(resources_.Path()); }

    // One folder serves every case of a test, one after another.
    TempDirectory resources_;
};
}

TEST_F(MorvekPlayerMistake, EachMistakeIsToldOnceAndTheGameGoesOn)
{
    // The layout case's message ends with this text after the widget name.
    const std::string layoutIs = "' is not a user-interface element type\n";
    // A case that sets waiting keeps Frame from exiting until its handler clears it; the
    // background-load case does this on frame 0 so its failure is reported before the exit. The
    // script-object case keeps its scene in the global world so the object and its subscription
    // outlive frame 0.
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
            "XMLFile 'UI/Broken.xml': is not valid XML at line 1, column 32: start-end tags mismatch\n"},
        {"a layout with a broken line",
            "ui.root.AddChild(ui.LoadLayout(cache.GetResource(\"XMLFile\", \"UI/Panel.xml\")));", "",
            {{"UI/Panel.xml",
                "<element>\n    <element type=\"Text\">\n        <attribute name=\"Text\" value=Hello />\n"
                "    </element>\n</element>\n"}},
            "XMLFile 'UI/Panel.xml': is not valid XML at line 3, column 38: error parsing element attribute\n"},
        {"a style the style file lacks",
            "@ui.root.defaultStyle = cache.GetResource(\"XMLFile\", \"UI/Style.xml\");\n"
            "ui.root.CreateChild(\"Text\").SetStyle(\"Txet\");\n"
            "ui.root.CreateChild(\"Text\").SetStyleAuto();\n"
            "ui.root.CreateChild(\"Button\").SetStyleAuto();",
            "", {{"UI/Style.xml", "<elements><element type=\"Text\" /></elements>"}},
            "Style 'Txet': the style file 'UI/Style.xml' has no style of that name\n"},
        {"an attribute the element does not have",
            "ui.root.AddChild(ui.LoadLayout(cache.GetResource(\"XMLFile\", \"UI/Title.xml\")));", "",
            {{"UI/Title.xml",
                "<element>\n    <element type=\"Text\">\n        <attribute name=\"Name\" value=\"Title\" />\n"
                "        <attribute name=\"Txet\" value=\"Hello\" />\n    </element>\n</element>\n"}},
            "Layout 'UI/Title.xml': a 'Text' element named 'Title' has no attribute 'Txet'\n"},
        {"a layout naming an unknown widget",
            "ui.root.AddChild(ui.LoadLayout(cache.GetResource(\"XMLFile\", \"UI/Odd.xml\")));", "",
            {{"UI/Odd.xml", "<element><element type=\"Buton\" /><element type=\"Text\" /></element>"}},
            "Layout 'UI/Odd.xml': 'Buton" + layoutIs},
        {"an unknown widget type", "ui.root.CreateChild(\"Buton\");", "", {},
            "Object type 'Buton': no such type is registered (did you mean 'Button'?)\n"},
        {"an unknown component type", "Scene().CreateComponent(\"Octre\");", "", {},
            "Object type 'Octre': no such type is registered (did you mean 'Octree'?)\n"},
        {"a component type that no factory makes", "Scene().CreateComponent(\"Drawable\");", "", {},
            "Object type 'Drawable': no factory is registered for it\n"},
        {"a script include that is not there", "cache.GetResource(\"ScriptFile\", \"Scripts/Extra.as\");", "",
            {{"Scripts/Extra.as", "// Helpers.\n#include \"Lib/Helpers.as\"\nvoid Help() {}\n"}},
            "Script file 'Scripts/Extra.as': row 2 includes 'Lib/Helpers.as', which was not found (nor as "
            "'Scripts/Lib/Helpers.as') in the resource folder {DIR}\n"},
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
    // Each case runs as a separate player process; the first case that fails does not stop the
    // rest.
    for (const MistakeCase& c : cases)
        ExpectToldOnce(Play(c), c, Dir());
}

// The body runs in each of the game's frames, repeating the background load and the optional
// lookups, and still nothing may be printed. The include in Scripts/Extra.as resolves only as
// Scripts/Lib/Helpers.as, the path relative to the including file.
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
        "cache.BackgroundLoadResource(\"XMLFile\", \"Later.xml\");\n"
        "@ui.root.defaultStyle = cache.GetResource(\"XMLFile\", \"UI/Style.xml\");\n"
        "ui.root.CreateChild(\"Text\").SetStyle(\"Title\");\n"
        "ui.root.CreateChild(\"Button\").SetStyleAuto();\n"
        "cache.GetResource(\"ScriptFile\", \"Scripts/Extra.as\");",
        "void HandleUpdate() {}",
        {{"UI/Good.xml",
             "<element><element type=\"Button\" /><element type=\"Text\">"
             "<attribute name=\"Text\" value=\"Hello\" /></element></element>"},
            {"Later.xml", "<later/>"},
            {"UI/Style.xml",
                "<elements><element type=\"Text\" /><element type=\"Title\" style=\"Text\">"
                "<attribute name=\"Font Size\" value=\"20\" /></element></elements>"},
            {"Scripts/Extra.as", "#include \"Lib/Helpers.as\"\nvoid Help() { Helper(); }\n"},
            {"Scripts/Lib/Helpers.as", "void Helper() {}\n"}},
        ""};
    const ChildResult result = Play(game);
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // Empty standard error shows that correct calls, optional lookups and checks for absent files
    // print nothing.
    EXPECT_EQ(result.stderr_, "");
}

namespace
{

// Cases run in a window, with their own resource folder.
class MorvekPlayerMistakeWindowed : public DisplayTest
{
protected:
    TempDirectory resources_;
};

}

// Mistakes that only drawing meets, in a window with the engine's own resources.
TEST_F(MorvekPlayerMistakeWindowed, EachDrawingMistakeIsToldOnceAndTheGameGoesOn)
{
    // The shader is looked for in both folders, so the message lists the case's folder and then
    // CoreData.
    const std::vector<MistakeCase> cases = {
        {"a render path naming a shader that is not there",
            "if (frames == 0)\n{\n    Scene@ world = Scene();\n    world.CreateComponent(\"Octree\");\n"
            "    Camera@ camera = world.CreateChild(\"Camera\").CreateComponent(\"Camera\");\n"
            "    Viewport@ viewport = Viewport(world, camera);\n"
            "    viewport.SetRenderPath(cache.GetResource(\"XMLFile\", \"RenderPaths/Tinted.xml\"));\n"
            "    @renderer.viewports[0] = viewport;\n}",
            "",
            {{"RenderPaths/Tinted.xml",
                "<renderpath>\n    <command type=\"clear\" color=\"0 0 0 1\" />\n"
                "    <command type=\"quad\" vs=\"Tint\" ps=\"Tint\" output=\"viewport\" />\n</renderpath>\n"}},
            "Shader 'Shaders/GLSL/Tint.glsl': was not found in the resource folders {DIR}, {CORE}\n"},
    };
    for (const MistakeCase& c : cases)
    {
        // CoreData is added after the case's folder, so the engine's render paths load and only
        // the case's missing shader is reported. The window is 160 x 120 with -nolimit.
        ExpectToldOnce(PlayMistake(resources_, c, {"-w", "-x", "160", "-y", "120", "-nolimit"}, ";" + CORE_DATA), c,
            AsResourceDir(resources_.Path()));
    }
}

// Resource folders given without the engine's own: the scene's view has no render path to draw with, and says
// where it looked and where the render paths are, once.
TEST_F(MorvekPlayerMistakeWindowed, AMissingDefaultRenderPathNamesTheFoldersAndCoreData)
{
    // With no Mistake frame, the game ends on its fifth update.
    resources_.WriteFile("Game.as",
        "Scene@ world;\nint frames = 0;\n"
        "void Start()\n{\n"
        "    @world = Scene();\n    world.CreateComponent(\"Octree\");\n"
        "    Camera@ camera = world.CreateChild(\"Camera\").CreateComponent(\"Camera\");\n"
        "    @renderer.viewports[0] = Viewport(world, camera);\n"
        "    SubscribeToEvent(\"Update\", \"HandleUpdate\");\n}\n"
        "void HandleUpdate() { if (++frames == 5) engine.Exit(); }\n");
    // Only the test folder is given, without CoreData, so the default render path cannot be found.
    const ChildResult result =
        RunChild(PlayerPath(), {"Game.as", "-w", "-x", "160", "-y", "120", "-nolimit", "-p", resources_.Path()},
            std::string(), {"MORVEK_NO_DIALOG=1"}, CHILD_TIMEOUT_MS);
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // Trailing slash added as the cache names the folder, as AsResourceDir does.
    const std::string dir = resources_.Path().back() == '/' ? resources_.Path() : resources_.Path() + "/";
    // The whole standard error must be this one line, although the view exists for five frames.
    EXPECT_EQ(result.stderr_,
        "Render path 'RenderPaths/Forward.xml': was not found in the resource folder " + dir +
            "; CoreData, which holds the engine's render paths and shaders, is not among them: views with the "
            "default render path draw nothing\n");
}
