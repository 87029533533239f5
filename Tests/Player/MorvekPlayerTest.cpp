// Runs the real player program on scripts in a temporary resource directory.
#include <Common/ChildProcess.h>
#include <Common/ScopedEnvironment.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using MorvekTest::ChildResult;
using MorvekTest::PlayerPath;
using MorvekTest::RunChild;
using MorvekTest::ScopedEnvironment;
using MorvekTest::TempDirectory;

namespace
{

const std::string GENERIC_ERROR = "MorvekPlayer: Application has been terminated due to unexpected error.";

/// The player failed: exit status 1, the generic first line and below it the causes (each line ending in
/// a line break).
void ExpectFailure(const ChildResult& result, const std::string& causes)
{
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 1);
    EXPECT_EQ(result.stderr_, GENERIC_ERROR + "\n" + causes);
}

class MorvekPlayerTest : public ::testing::Test
{
protected:
    /// Run the player headless on the temporary resource directory, with the script first.
    ChildResult Play(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all = arguments;
        all.insert(all.end(), {"-headless", "-p", resources_.Path()});
        return RunChild(PlayerPath(), all, std::string(), {"MORVEK_NO_DIALOG=1"});
    }

    TempDirectory resources_;
};

}

TEST_F(MorvekPlayerTest, StartThatExitsEndsWithZero)
{
    ASSERT_TRUE(std::filesystem::exists(PlayerPath())) << PlayerPath();
    resources_.WriteFile("Game.as", "void Start() { engine.Exit(); }\nvoid Stop() { engine.Exit(); }\n");
    const ChildResult result = Play({"Game.as"});
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(result.stderr_, "");
}

TEST_F(MorvekPlayerTest, FramesRunUntilTheScriptExits)
{
    // The program can only end through the call that the frame loop runs.
    resources_.WriteFile("Scripts/Frames.as",
        "int frames = 0;\n"
        "void Start() { scriptFile.DelayedExecute(0.0f, true, \"void Frame()\"); }\n"
        "void Frame() { ++frames; if (frames == 5) engine.Exit(); }\n");
    const ChildResult result = Play({"Scripts/Frames.as"});
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
}

TEST_F(MorvekPlayerTest, ScriptsWithoutAWorkingStartEndWithOne)
{
    struct Case
    {
        const char* name;
        const char* text;
        /// The whole standard error output below the generic first line.
        std::string causes;
    };
    const Case cases[] = {
        {"NoStart.as", "void Begin() { engine.Exit(); }\n",
            "Script file NoStart.as has no function \"void Start()\"\n"},
        {"Broken.as", "void Start() { this does not compile }\n",
            "Script file could not be loaded: Broken.as\n"
            "Broken.as:1,1: info: Compiling void Start()\n"
            "Broken.as:1,21: error: Expected ';'\n"
            "Broken.as:1,21: error: Instead found identifier 'does'\n"},
        {"Missing.as", nullptr,
            "Script file not found: Missing.as\nResource folders searched: " + resources_.Path() + "\n"},
    };
    for (const Case& c : cases)
    {
        if (c.text)
            resources_.WriteFile(c.name, c.text);
        const ChildResult result = Play({c.name});
        ExpectFailure(result, c.causes);
    }

    // Refused before any script is looked for: the message says all there is to say.
    for (const char* name : {"Game.LUA", "Game.luc"})
    {
        resources_.WriteFile(name, "void Start() { engine.Exit(); }\n");
        const ChildResult result = Play({name});
        EXPECT_EQ(result.exitCode_, 1) << name;
        EXPECT_EQ(result.stderr_, "MorvekPlayer: Lua is not enabled!\n") << name;
    }
}

TEST_F(MorvekPlayerTest, CompilerMessagesOfTheScriptAndItsIncludesFollowTheFirstLine)
{
    // Errors in an included file and in the main file: every message, in the order the compiler gave them.
    resources_.WriteFile("Lib/Util.as", "int Helper()\n{\n    return x\n}\n");
    resources_.WriteFile("Game.as", "#include \"Lib/Util.as\"\nvoid Start()\n{\n    Helper(;\n}\n");
    ChildResult result = Play({"Game.as"});
    ExpectFailure(result,
        "Script file could not be loaded: Game.as\n"
        "Lib/Util.as:1,1: info: Compiling int Helper()\n"
        "Lib/Util.as:4,1: error: Expected ';'\n"
        "Lib/Util.as:4,1: error: Instead found '}'\n"
        "Game.as:2,1: info: Compiling void Start()\n"
        "Game.as:4,12: error: Expected expression value\n"
        "Game.as:4,12: error: Instead found ';'\n");

    // An include that is nowhere to be found.
    resources_.WriteFile("Lost.as", "#include \"Lib/Missing.as\"\nvoid Start() { engine.Exit(); }\n");
    result = Play({"Lost.as"});
    ExpectFailure(result,
        "Script file could not be loaded: Lost.as\n"
        "Script file 'Lost.as': row 1 includes 'Lib/Missing.as', which was not found in the resource folder " +
            (resources_.Path().back() == '/' ? resources_.Path() : resources_.Path() + "/") + "\n");
}

TEST_F(MorvekPlayerTest, WarningsOfAScriptThatCompilesAreToldAndTheGameRuns)
{
    resources_.WriteFile("Game.as",
        "void Start()\n{\n    int a = 1;\n    uint b = 2;\n    if (a < b)\n        engine.Exit();\n}\n");
    const ChildResult result = Play({"Game.as"});
    EXPECT_EQ(result.exitCode_, 0);
    EXPECT_EQ(result.stderr_,
        "Game.as:1,1: info: Compiling void Start()\n"
        "Game.as:5,11: warning: Signed/Unsigned mismatch\n");
}

TEST_F(MorvekPlayerTest, ExceptionsInStartAndStopAreToldWithTheirCallStackAndAreNoFailure)
{
    resources_.WriteFile("Game.as",
        "int Divide(int z)\n{\n    return 1 / z;\n}\n"
        "void Start()\n{\n    engine.Exit();\n    Divide(0);\n}\n"
        "void Stop()\n{\n    Node@ none;\n    none.Remove();\n}\n");
    const ChildResult result = Play({"Game.as"});
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(result.stderr_,
        "Game.as:3,5: error: Exception 'Divide by zero' in 'int Divide(int)'\n"
        "AngelScript callstack:\n"
        "\tGame.as:int Divide(int):3,5\n"
        "\tGame.as:void Start():8,5\n"
        "Game.as:13,5: error: Exception 'Null pointer access' in 'void Stop()'\n"
        "AngelScript callstack:\n"
        "\tGame.as:void Stop():13,5\n");
}

TEST_F(MorvekPlayerTest, ExceptionsThatDoNotEndTheGameAreToldOnceEach)
{
    // A handler, a delayed call and a script object's Update throw in every frame; the game runs on.
    resources_.WriteFile("Game.as",
        "Scene@ world;\n"
        "int frames = 0;\n"
        "class Thrower : ScriptObject\n"
        "{\n"
        "    void Update(float timeStep)\n"
        "    {\n"
        "        Array<int> a;\n"
        "        a[1] = 0;\n"
        "    }\n"
        "}\n"
        "void Start()\n"
        "{\n"
        "    @world = Scene();\n"
        "    world.CreateChild(\"Thrower\").CreateScriptObject(scriptFile, \"Thrower\");\n"
        "    SubscribeToEvent(\"PostUpdate\", \"HandlePostUpdate\");\n"
        "    scriptFile.DelayedExecute(0.0f, true, \"void Frame()\");\n"
        "}\n"
        "void HandlePostUpdate()\n"
        "{\n"
        "    Node@ none;\n"
        "    none.name = \"x\";\n"
        "}\n"
        "void Frame()\n"
        "{\n"
        "    if (++frames == 5)\n"
        "        engine.Exit();\n"
        "    int z = 0;\n"
        "    z = frames / z;\n"
        "}\n");
    const ChildResult result = Play({"Game.as"});
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    // The scene, created first, updates before the delayed calls run.
    EXPECT_EQ(result.stderr_,
        "Game.as:8,9: error: Exception 'Index out of bounds' in 'void Thrower::Update(float)'\n"
        "AngelScript callstack:\n"
        "\tGame.as:void Thrower::Update(float):8,9\n"
        "Game.as:28,5: error: Exception 'Divide by zero' in 'void Frame()'\n"
        "AngelScript callstack:\n"
        "\tGame.as:void Frame():28,5\n"
        "Game.as:21,5: error: Exception 'Null pointer access' in 'void HandlePostUpdate()'\n"
        "AngelScript callstack:\n"
        "\tGame.as:void HandlePostUpdate():21,5\n");
}

TEST_F(MorvekPlayerTest, FailedInitialisationNamesTheStepAndTheCause)
{
    resources_.WriteFile("Game.as", "void Start() { engine.Exit(); }\n");
    const std::string step = "Could not set up the resource folders: ";
    struct Case
    {
        std::vector<std::string> arguments;
        std::string cause;
    };
    resources_.WriteFile("Broken.pak", "not a package");
    const Case cases[] = {
        {{"-p", resources_.Path() + ";" + (resources_ / "NoSuchFolder")},
            "resource folder not found: " + (resources_ / "NoSuchFolder")},
        // A relative folder is looked for beside the resource prefix, as a package first.
        {{"-pp", resources_.Path(), "-p", "Nope"},
            "resource folder not found: " + (resources_ / "Nope") + " (nor a resource package " +
                (resources_ / "Nope.pak") + ")"},
        // A package that exists but is none.
        {{"-p", resources_.Path(), "-pf", resources_ / "Broken.pak"},
            "resource package could not be opened: " + (resources_ / "Broken.pak")},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> arguments{"Game.as", "-headless"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ChildResult result = RunChild(PlayerPath(), arguments, std::string(), {"MORVEK_NO_DIALOG=1"});
        ExpectFailure(result, step + c.cause + "\n");
    }
}

TEST_F(MorvekPlayerTest, NoDisplayWithoutHeadlessNamesTheDisplay)
{
    resources_.WriteFile("Game.as", "void Start() { engine.Exit(); }\n");
    ScopedEnvironment noX11("DISPLAY", nullptr);
    ScopedEnvironment noWayland("WAYLAND_DISPLAY", nullptr);
    const ChildResult result =
        RunChild(PlayerPath(), {"Game.as", "-p", resources_.Path()}, std::string(), {"MORVEK_NO_DIALOG=1"});
    ExpectFailure(result,
        "Could not open a window: no display is available (neither DISPLAY nor "
        "WAYLAND_DISPLAY is set); run with -headless (or set the engine parameter \"Headless\" to true) to play without a window\n");
}

TEST_F(MorvekPlayerTest, OnlyTheFirstArgumentNamesTheScript)
{
    // Only the script that is meant to run exits cleanly; the other has no Start.
    resources_.WriteFile("demo.asc", "void Start() { engine.Exit(); }\n");
    resources_.WriteFile("Other.as", "void NotStart() {}\n");

    // A switch first: the default script.
    ChildResult result = RunChild(PlayerPath(), {"-headless", "-p", resources_.Path(), "Other.as"}, std::string(),
        {"MORVEK_NO_DIALOG=1"});
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    result = Play({"Other.as"});
    EXPECT_EQ(result.exitCode_, 1) << result.stderr_;

    // Backslashes in the name become slashes.
    resources_.WriteFile("Sub/Good.as", "void Start() { engine.Exit(); }\n");
    result = Play({"Sub\\Good.as"});
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
}

TEST_F(MorvekPlayerTest, CommandLineFileBesideTheProgramServesWhenThereAreNoArguments)
{
    // A copy of the program in a directory of its own, so that its Data folder is ours.
    TempDirectory programDir;
    const std::string program = programDir / "MorvekPlayer";
    std::filesystem::copy_file(PlayerPath(), program);
    resources_.WriteFile("Game.as", "void Start() { engine.Exit(); }\n");
    resources_.WriteFile("Other.as", "void NotStart() {}\n");
    programDir.WriteFile("Data/CommandLine.txt",
        "Game.as -headless -p " + resources_.Path() + "\nOther.as -headless -p " + resources_.Path() + "\n");

    ChildResult result = RunChild(program, {}, std::string(), {"MORVEK_NO_DIALOG=1"});
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;

    // Arguments on the command line win: the file is not read.
    result =
        RunChild(program, {"Other.as", "-headless", "-p", resources_.Path()}, std::string(), {"MORVEK_NO_DIALOG=1"});
    EXPECT_EQ(result.exitCode_, 1) << result.stderr_;
}

TEST_F(MorvekPlayerTest, BundledDemoRunsByItself)
{
    // As the README runs it: in bin/, without arguments.
    const ChildResult result =
        RunChild(PlayerPath(), {}, std::string(MORVEK_SOURCE_DIR) + "/bin", {"MORVEK_NO_DIALOG=1"});
    EXPECT_FALSE(result.timedOut_);
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(result.stderr_, "");
}

TEST_F(MorvekPlayerTest, StopLeavesAFileAfterTheLastFrame)
{
    // The script's Stop writes a file: the program's own output says Stop ran, and after how many frames.
    TempDirectory output;
    auto writeOut = [&](const std::string& name, const std::string& text) {
        return "File@ f = File(\"" + output / name + "\", FILE_WRITE); f.WriteLine(" + text + "); f.Close();";
    };
    resources_.WriteFile("Game.as",
        "int frames = 0;\n"
        "void Start() { scriptFile.DelayedExecute(0.0f, true, \"void Frame()\"); }\n"
        "void Frame() { ++frames; if (frames == 3) engine.Exit(); }\n"
        "void Stop() { " +
            writeOut("game.txt", "\"stopped after \" + frames") + " }\n");
    resources_.WriteFile("NoStart.as", "void Stop() { " + writeOut("nostart.txt", "\"stopped\"") + " }\n");

    ChildResult result = Play({"Game.as"});
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
    EXPECT_EQ(TempDirectory::ReadFile(output / "game.txt"), "stopped after 3\r\n");

    result = Play({"NoStart.as"});
    ExpectFailure(result, "Script file NoStart.as has no function \"void Start()\"\n");
    EXPECT_FALSE(std::filesystem::exists(output / "nostart.txt"));
}
