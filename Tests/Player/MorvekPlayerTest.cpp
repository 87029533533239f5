// Runs the real player program on scripts in a temporary resource directory.
#include <Common/ChildProcess.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using MorvekTest::ChildResult;
using MorvekTest::RunChild;
using MorvekTest::TempDirectory;

namespace
{

const char* const GENERIC_ERROR = "MorvekPlayer: Application has been terminated due to unexpected error.";

/// Sanitizer builds keep their player in the build tree, the normal build in bin/ of the sources.
std::string PlayerPath()
{
    const std::string inBuild = std::string(MORVEK_BINARY_DIR) + "/bin/MorvekPlayer";
    if (std::filesystem::exists(inBuild))
        return inBuild;
    return std::string(MORVEK_SOURCE_DIR) + "/bin/MorvekPlayer";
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
        const char* expected;
    };
    const Case cases[] = {
        {"NoStart.as", "void Begin() { engine.Exit(); }\n", GENERIC_ERROR},
        {"Broken.as", "void Start() { this does not compile }\n", GENERIC_ERROR},
        {"Missing.as", nullptr, GENERIC_ERROR},
        {"Game.LUA", "void Start() { engine.Exit(); }\n", "MorvekPlayer: Lua is not enabled!"},
        {"Game.luc", "void Start() { engine.Exit(); }\n", "MorvekPlayer: Lua is not enabled!"},
    };
    for (const Case& c : cases)
    {
        if (c.text)
            resources_.WriteFile(c.name, c.text);
        const ChildResult result = Play({c.name});
        EXPECT_FALSE(result.timedOut_) << c.name;
        EXPECT_EQ(result.exitCode_, 1) << c.name;
        EXPECT_EQ(result.stderr_, std::string(c.expected) + "\n") << c.name;
    }
}

TEST_F(MorvekPlayerTest, ExceptionInStartIsNoFailure)
{
    resources_.WriteFile("Game.as", "void Start() { engine.Exit(); int z = 0; z = 1 / z; }\n");
    const ChildResult result = Play({"Game.as"});
    EXPECT_EQ(result.exitCode_, 0) << result.stderr_;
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
    EXPECT_EQ(result.exitCode_, 1);
    EXPECT_EQ(result.stderr_, std::string(GENERIC_ERROR) + "\n");
    EXPECT_FALSE(std::filesystem::exists(output / "nostart.txt"));
}
