#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Resources/AsyncExecRequest.h>
#include <Morvek/Resources/FileSystem.h>

#include <Common/ScopedEnvironment.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace Morvek;
using MorvekTest::ScopedEnvironment;
namespace fs = std::filesystem;

namespace
{

// Goes through c_str, so any text after an embedded NUL byte is lost.
String S(const std::string& text) { return String(text.c_str()); }

std::string Quote(const std::string& text) { return Platform::QuoteForShell(text); }

/// Waits (polling) until a file exists; false after a generous limit.
bool WaitForFile(const std::string& path)
{
    // 2000 polls of 5 ms give the file roughly ten seconds to appear.
    for (int i = 0; i < 2000; ++i)
    {
        if (fs::exists(path))
            return true;
        Platform::Sleep(5);
    }
    return false;
}

/// Records "AsyncExecFinished" events as (request ID, exit code) pairs.
class FinishedRecorder : public Object
{
    MORVEK_OBJECT(FinishedRecorder, Object);

public:
    explicit FinishedRecorder(Context* context) : Object(context)
    {
        // Subscribes in the constructor, so a recorder must exist before the frame that reports a
        // request, or that event is missed.
        SubscribeToEvent(E_ASYNCEXECFINISHED, MORVEK_HANDLER(FinishedRecorder, HandleFinished));
    }

    void HandleFinished(StringHash, VariantMap& eventData)
    {
        using namespace AsyncExecFinished;
        // The request ID arrives as an int and is cast back to the unsigned value that the Async
        // calls returned, so the pairs compare directly.
        events_.emplace_back((unsigned)eventData[P_REQUESTID].GetInt(), eventData[P_EXITCODE].GetInt());
    }

    // Pairs are kept in arrival order, which the ordering tests check.
    std::vector<std::pair<unsigned, int>> events_;
};

using Events = std::vector<std::pair<unsigned, int>>;

class SystemCommandTest : public ::testing::Test
{
protected:
    // Declaration order matters: fileSystem_ is built from context_, so context_ must be
    // initialised first.
    SharedPtr<Context> context_{new Context()};
    SharedPtr<FileSystem> fileSystem_{new FileSystem(context_)};
    MorvekTest::TempDirectory temp_;
};

} // namespace

// Each word is printed with printf '%s' so nothing in it is treated as a format, and the file must
// match byte for byte. Quotes, substitutions, globs, a newline, a tab, a leading dash and the
// empty word must all reach printf as exactly one argument.
TEST(ShellQuoting, WordsSurviveTheShellUnchanged)
{
    MorvekTest::TempDirectory temp;
    const std::string out = temp / "out";
    const std::string words[] = {"", "plain", "with space", "it's", "'", "''", "a\"b", "$HOME", "`id`", "$(id)",
        "back\\slash", "semi;colon", "new\nline", "*", "tab\there", "-n"};
    for (const std::string& word : words)
    {
        const std::string command = "printf '%s' " + Quote(word) + " > " + Quote(out);
        // ASSERT stops at the first word the shell rejects, so later words are not blamed for it.
        ASSERT_EQ(0, Platform::RunShellCommand(command.c_str())) << word;
        EXPECT_EQ(word, MorvekTest::TempDirectory::ReadFile(out)) << word;
    }
}

TEST_F(SystemCommandTest, ExitCodes)
{
    struct Case
    {
        const char* command;
        int exitCode;
    };
    // 127 is the shell's status for a command it cannot find. kill -9 $$ kills the shell itself,
    // so there is no normal exit.
    const Case cases[] = {
        {"exit 0", 0},
        {"true", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"false", 1},
        {"no-such-command-morvek 2>/dev/null", 127},
        // Killed by a signal: did not exit normally.
        {"kill -9 $$", -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.exitCode, fileSystem_->SystemCommand(c.command)) << c.command;
        // Each command is also run with stderr captured, which must not change the exit code.
        EXPECT_EQ(c.exitCode, fileSystem_->SystemCommand(c.command, true)) << c.command;
    }
}

TEST_F(SystemCommandTest, CommandRunsInTheCurrentDirectoryWithTheEnvironment)
{
    // The variable is set only for this scope, and the child shell inherits it.
    ScopedEnvironment variable("MORVEK_TEST_VALUE", "passed on");
    const std::string out = temp_ / "env out";
    // The double quotes keep the value with its space as one printf argument.
    EXPECT_EQ(0, fileSystem_->SystemCommand(S("printf '%s' \"$MORVEK_TEST_VALUE\" > " + Quote(out))));
    EXPECT_EQ("passed on", MorvekTest::TempDirectory::ReadFile(out));
}

TEST_F(SystemCommandTest, RedirectedErrorsGoToTheCaptureFileUnderAHomeWithSpaces)
{
    // A home directory with a space and a quote in it: the capture path must reach the shell whole.
    const std::string home = temp_ / "user's home dir";
    fs::create_directories(home);
    ScopedEnvironment homeVar("HOME", home.c_str());
    ScopedEnvironment dataVar("XDG_DATA_HOME", (home + "/.local/share").c_str());

    const std::string prefs = home + "/.local/share/morvek/temp/";
    // The preferences directory is XDG_DATA_HOME followed by the two names, with a trailing slash,
    // and the capture file is written there.
    EXPECT_EQ(S(prefs), fileSystem_->GetAppPreferencesDir("morvek", "temp"));

    // Only stderr is captured. The inner shell's exit 4 is the last status, so it becomes the
    // result.
    EXPECT_EQ(4, fileSystem_->SystemCommand("echo to-stdout; sh -c 'echo captured-text >&2; exit 4'", true));
    EXPECT_EQ("captured-text\n", MorvekTest::TempDirectory::ReadFile(prefs + "command-stderr"));
    // Nothing stray was made where an unquoted path would have split.
    EXPECT_FALSE(fs::exists(temp_ / "user"));
    EXPECT_FALSE(fs::exists("user's"));

    // Every run starts the capture afresh; a long capture is read whole (in pieces).
    const std::string longText(1000, 'e');
    // This second run must replace the earlier capture rather than append to it. The 1000 bytes
    // must come back in full.
    EXPECT_EQ(0, fileSystem_->SystemCommand(S("sh -c 'printf " + longText + " >&2'"), true));
    EXPECT_EQ(longText, MorvekTest::TempDirectory::ReadFile(prefs + "command-stderr"));
}

TEST_F(SystemCommandTest, ConsoleCommandsAddressedToTheFileSystemRun)
{
    const std::string home = temp_ / "console home";
    fs::create_directories(home);
    ScopedEnvironment dataVar("XDG_DATA_HOME", home.c_str());
    const std::string marker = temp_ / "ran marker";

    // Reuses the FileSystem's shared event data map. P_ID is set only when an ID is given, so
    // send(Variant()) sends no ID at all.
    const auto send = [&](const Variant& id) {
        using namespace ConsoleCommand;
        VariantMap& eventData = fileSystem_->GetEventDataMap();
        eventData[P_COMMAND] = S("touch " + Quote(marker));
        if (id.GetType() != VAR_NONE)
            eventData[P_ID] = id;
        fileSystem_->SendEvent(E_CONSOLECOMMAND, eventData);
    };

    send(Variant(String("Script")));
    send(Variant());
    send(Variant(String("filesystem")));
    send(Variant((int)StringHash("FileSystem").Value()));
    // Neither another subsystem's name, a missing ID, a lower-case name nor the name's hash as an
    // int made the command run.
    EXPECT_FALSE(fs::exists(marker));

    fileSystem_->SetExecuteConsoleCommands(false);
    EXPECT_FALSE(fileSystem_->GetExecuteConsoleCommands());
    send(Variant(String("FileSystem")));
    EXPECT_FALSE(fs::exists(marker));

    fileSystem_->SetExecuteConsoleCommands(true);
    // Enabling twice in a row must still leave commands working, and the next one runs.
    fileSystem_->SetExecuteConsoleCommands(true);
    send(Variant(String("FileSystem")));
    EXPECT_TRUE(fs::exists(marker));
}

// sh -c takes out as $0 and the words as $@, then prints each word in brackets. Any splitting,
// globbing or expansion of an argument would change the output.
TEST_F(SystemCommandTest, ProgramsGetTheirArgumentsUnchanged)
{
    const std::string out = temp_ / "args out";
    Vector<String> arguments;
    arguments.Push("-c");
    arguments.Push("printf '[%s]' \"$@\" > \"$0\"");
    arguments.Push(S(out));
    const char* words[] = {"a b", "c", "", "*", "it's", "\"quoted\"", "$HOME", "x\\y"};
    for (const char* word : words)
        arguments.Push(word);

    EXPECT_EQ(0, fileSystem_->SystemRun("/bin/sh", arguments));
    EXPECT_EQ("[a b][c][][*][it's][\"quoted\"][$HOME][x\\y]", MorvekTest::TempDirectory::ReadFile(out));

    // Found on PATH by name; the exit code comes back.
    Vector<String> exitArguments;
    exitArguments.Push("-c");
    exitArguments.Push("exit 9");
    // A bare name is looked up on PATH.
    EXPECT_EQ(9, fileSystem_->SystemRun("sh", exitArguments));
    EXPECT_EQ(0, fileSystem_->SystemRun("true", Vector<String>()));

    // A program that cannot start.
    EXPECT_EQ(-1, fileSystem_->SystemRun("no-such-program-morvek", Vector<String>()));
    EXPECT_EQ(-1, fileSystem_->SystemRun(S(temp_ / "missing"), Vector<String>()));
    EXPECT_EQ(-1, fileSystem_->SystemRun("", Vector<String>()));
}

TEST_F(SystemCommandTest, ProgramInADirectoryWithSpaces)
{
    const std::string program = temp_.WriteFile("bin dir/my tool", "#!/bin/sh\nexit 6\n");
    // owner_all includes execute permission, so the script can be started by its path, which has
    // spaces in it.
    fs::permissions(program, fs::perms::owner_all);
    EXPECT_EQ(6, fileSystem_->SystemRun(S(program), Vector<String>()));
}

TEST_F(SystemCommandTest, OpenUsesTheDesktopHandler)
{
    // A stand-in for the desktop's handler that records what it was asked to open.
    const std::string handlerDir = temp_ / "handler bin";
    const std::string record = temp_ / "opened";
    // The handler writes to a .part file and then renames it. WaitForFile only checks that the
    // file exists, so it never sees a half-written record.
    const std::string handler = temp_.WriteFile("handler bin/xdg-open",
        "#!/bin/sh\nprintf '%s' \"$1\" > " + Quote(record + ".part") + " && mv " + Quote(record + ".part") + " " +
            Quote(record) + "\n");
    fs::permissions(handler, fs::perms::owner_all);
    const std::string document = temp_.WriteFile("my doc's.txt", "x");
    fs::create_directory(temp_ / "a folder");

    {
        ScopedEnvironment path("PATH", (handlerDir + ":/usr/bin:/bin").c_str());
        // A missing file is refused without the handler ever running.
        EXPECT_FALSE(fileSystem_->SystemOpen(S(temp_ / "missing.txt")));
        EXPECT_FALSE(fs::exists(record));

        EXPECT_TRUE(fileSystem_->SystemOpen(S(document), "open"));
        ASSERT_TRUE(WaitForFile(record));
        EXPECT_EQ(document, MorvekTest::TempDirectory::ReadFile(record));
        fs::remove(record);

        EXPECT_TRUE(fileSystem_->SystemOpen(S(temp_ / "a folder/")));
        ASSERT_TRUE(WaitForFile(record));
        // The trailing slash of the folder path is passed to the handler unchanged.
        EXPECT_EQ(temp_ / "a folder/", MorvekTest::TempDirectory::ReadFile(record));
    }
    {
        // No handler installed.
        ScopedEnvironment path("PATH", (temp_ / "empty").c_str());
        EXPECT_FALSE(fileSystem_->SystemOpen(S(document)));
    }
}

// The constructor takes its ID from nextID and advances the counter. From 0xfffffffe the next
// value would be 0xffffffff and then 0, both skipped, so the counter lands on 1.
TEST(AsyncExecRequest, IdsSkipZeroAndTheLargestValue)
{
    unsigned nextID = 1;
    AsyncSystemCommand first(nextID, "true");
    EXPECT_EQ(1u, first.GetRequestID());
    EXPECT_EQ(2u, nextID);

    nextID = 0xfffffffeu;
    AsyncSystemCommand last(nextID, "true");
    EXPECT_EQ(0xfffffffeu, last.GetRequestID());
    EXPECT_EQ(1u, nextID);
    // A request is not yet completed right after it is constructed.
    EXPECT_FALSE(last.IsCompleted());
}

// ---------------------------------------------------------------------------------------------------
// Asynchronous runs: real threads.

class SystemCommandThreaded : public SystemCommandTest
{
protected:
    /// Waits until every queued request has ended, without reporting any.
    bool WaitForAllCompleted()
    {
        // 6000 polls of 5 ms give about thirty seconds before the wait gives up.
        for (int i = 0; i < 6000; ++i)
        {
            bool all = true;
            for (AsyncExecRequest* request : fileSystem_->GetAsyncExecQueue())
                all = all && request->IsCompleted();
            if (all)
                return true;
            Platform::Sleep(5);
        }
        return false;
    }

    /// Sends frames until the recorder has the given number of events.
    bool PumpFramesUntil(FinishedRecorder& recorder, size_t count)
    {
        // Each begin-frame event lets the FileSystem report the requests that have ended since the
        // last frame.
        for (int i = 0; i < 6000 && recorder.events_.size() < count; ++i)
        {
            fileSystem_->SendEvent(E_BEGINFRAME);
            Platform::Sleep(5);
        }
        return recorder.events_.size() >= count;
    }
};

TEST_F(SystemCommandThreaded, FinishedCommandsAreReportedInOrderOfStarting)
{
    SharedPtr<FinishedRecorder> recorder(new FinishedRecorder(context_));
    // A fresh FileSystem numbers requests from 1. The first command sleeps, so the second ends
    // earlier, yet both are reported in the order they were started.
    EXPECT_EQ(1u, fileSystem_->SystemCommandAsync("sleep 0.3; exit 5"));
    EXPECT_EQ(2u, fileSystem_->SystemCommandAsync("exit 7"));
    EXPECT_EQ(2u, fileSystem_->GetAsyncExecQueue().Size());

    ASSERT_TRUE(WaitForAllCompleted());
    // Ended requests stay unreported until a frame arrives.
    EXPECT_TRUE(recorder->events_.empty());
    fileSystem_->SendEvent(E_BEGINFRAME);
    EXPECT_EQ((Events{{1u, 5}, {2u, 7}}), recorder->events_);
    // Reported requests are removed from the queue.
    EXPECT_TRUE(fileSystem_->GetAsyncExecQueue().Empty());

    // Nothing more to report.
    fileSystem_->SendEvent(E_BEGINFRAME);
    EXPECT_EQ(2u, recorder->events_.size());
}

TEST_F(SystemCommandThreaded, RunningRequestsStayUntilTheyEnd)
{
    SharedPtr<FinishedRecorder> recorder(new FinishedRecorder(context_));
    const std::string gate = temp_ / "gate file";
    // The first command waits for the test to open the gate.
    const unsigned waiting =
        fileSystem_->SystemCommandAsync(S("while [ ! -e " + Quote(gate) + " ]; do sleep 0.01; done; exit 2"));
    Vector<String> arguments;
    arguments.Push("-c");
    arguments.Push("exit 3");
    const unsigned program = fileSystem_->SystemRunAsync("sh", arguments);
    const unsigned missing = fileSystem_->SystemRunAsync("no-such-program-morvek", Vector<String>());

    ASSERT_TRUE(PumpFramesUntil(*recorder, 2));
    // These two may end in either order.
    Events ended = recorder->events_;
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ((Events{{program, 3}, {missing, -1}}), ended);
    // The two later requests were reported while the earlier one was still running, and only the
    // running one remains queued.
    EXPECT_EQ(1u, fileSystem_->GetAsyncExecQueue().Size());

    temp_.WriteFile("gate file", "");
    ASSERT_TRUE(PumpFramesUntil(*recorder, 3));
    ASSERT_EQ(3u, recorder->events_.size());
    EXPECT_EQ((std::pair<unsigned, int>{waiting, 2}), recorder->events_[2]);
}

TEST_F(SystemCommandThreaded, ArgumentsOfAsyncProgramsAreTheRequestsOwn)
{
    SharedPtr<FinishedRecorder> recorder(new FinishedRecorder(context_));
    const std::string out = temp_ / "async args";
    unsigned id = 0;
    {
        Vector<String> arguments;
        arguments.Push("-c");
        arguments.Push("printf '[%s]' \"$@\" > \"$0\"");
        arguments.Push(S(out));
        arguments.Push("one two");
        // The vector is destroyed before the worker thread runs the program, so the request must
        // hold its own arguments.
        id = fileSystem_->SystemRunAsync("sh", arguments);
        // The caller's vector goes away at once.
    }
    ASSERT_TRUE(PumpFramesUntil(*recorder, 1));
    EXPECT_EQ((Events{{id, 0}}), recorder->events_);
    EXPECT_EQ("[one two]", MorvekTest::TempDirectory::ReadFile(out));
}

TEST_F(SystemCommandThreaded, ShutdownWaitsForRunningCommands)
{
    const std::string marker = temp_ / "finished marker";
    fileSystem_->SystemCommandAsync(S("sleep 0.2; touch " + Quote(marker)));
    // Releasing the fixture's reference destroys the FileSystem. The marker exists at once
    // afterwards, so destruction waited for the queued command to finish.
    fileSystem_.Reset();
    EXPECT_TRUE(fs::exists(marker));
}
