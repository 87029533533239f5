/*
 * Runs a scripted application through its whole lifecycle and checks what it calls, what Run
 * returns and what ends up on standard error. TestApplication records each lifecycle call and each
 * update in calls_, and fails at the point its FailAt value names. RunApplication builds a fresh
 * context and application for each run, sends any given log messages as events before Run,
 * captures standard error only around Run and returns the exit code, the call list and the
 * captured text. The tests compare these with the expected sequences and messages for a clean run,
 * each kind of failure, collected error logs and causes reported by a failing step.
 */
#include <Common/TempDirectory.h>

#include <Morvek/Engine/Application.h>
#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/IOEvents.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

using namespace Morvek;
using MorvekTest::TempDirectory;

namespace
{

/// Where a test application fails on purpose.
enum class FailAt
{
    // The application runs three frames and then asks the engine to exit by itself.
    Nowhere,
    Setup,
    Initialize,
    Start,
    // Unlike the other failures, this one happens inside the update handler, not inside a
    // lifecycle step.
    ThirdFrame,
    OutOfMemory,
};

class TestApplication : public Application
{
    MORVEK_OBJECT(TestApplication, Application);

public:
    TestApplication(Context* context, const std::string& resourceDir, FailAt failAt) :
        Application(context),
        resourceDir_(resourceDir),
        failAt_(failAt)
    {
        // Subscribed in the constructor, so every update the engine sends once Run starts is
        // counted.
        SubscribeToEvent(E_UPDATE, MORVEK_HANDLER(TestApplication, HandleUpdate));
    }

    void Setup() override
    {
        calls_.push_back("Setup");
        engineParameters_["Headless"] = true;
        // The Initialize case swaps in a folder that does not exist, so engine initialisation
        // fails after Setup has returned, and Setup is the only recorded call.
        engineParameters_["ResourcePaths"] =
            failAt_ == FailAt::Initialize ? String("NoSuchDirectory") : String(resourceDir_.c_str());
        if (failAt_ == FailAt::Setup)
            ErrorExit("Setup failed.");
    }

    void Start() override
    {
        calls_.push_back("Start");
        // Reported before either failure check, so the text reaches standard error whether Start
        // then fails or succeeds.
        ReportDiagnostic(startReport_);
        if (failAt_ == FailAt::Start)
            ErrorExit();
        // A bad_alloc out of Start ends the run with code 1 and the out-of-memory message, and
        // Stop is not called.
        if (failAt_ == FailAt::OutOfMemory)
            throw std::bad_alloc();
    }

    void Stop() override { calls_.push_back("Stop"); }

    std::vector<std::string> calls_;
    int frames_ = 0;
    /// Reported by Start, before it fails or not.
    String startReport_;

private:
    void HandleUpdate(StringHash, VariantMap&)
    {
        ++frames_;
        calls_.push_back("Frame");
        // frames_ counts from 1, so the third update either fails or calls Exit; both expected
        // call lists hold exactly three "Frame" entries and then "Stop".
        if (frames_ == 3)
        {
            if (failAt_ == FailAt::ThirdFrame)
                ErrorExit("Lost in the third frame.");
            else
                GetEngine()->Exit();
        }
    }

    std::string resourceDir_;
    FailAt failAt_;
};

struct RunResult
{
    int exitCode_;
    std::vector<std::string> calls_;
    std::string stderr_;
};

RunResult RunApplication(FailAt failAt, const std::vector<std::pair<int, std::string>>& logMessages = {},
    const char* startReport = "")
{
    setenv("MORVEK_NO_DIALOG", "1", 1);
    // An existing, empty folder serves as the resource path in every case except Initialize.
    TempDirectory resources;
    SharedPtr<Context> context(new Context());
    SharedPtr<TestApplication> application(new TestApplication(context, resources.Path(), failAt));
    application->startReport_ = startReport;
    // Sent before Run and before standard error is captured; the error-level messages come back as
    // the dialog text once a step fails.
    for (const auto& [level, message] : logMessages)
    {
        VariantMap data;
        data[LogMessage::P_LEVEL] = level;
        data[LogMessage::P_MESSAGE] = String(message.c_str());
        application->SendEvent(E_LOGMESSAGE, data);
    }

    // Capture starts only now, so nothing written during set-up lands in stderr_.
    testing::internal::CaptureStderr();
    RunResult result;
    result.exitCode_ = application->Run();
    result.stderr_ = testing::internal::GetCapturedStderr();
    // Copied out before the application and its context go out of scope at return.
    result.calls_ = application->calls_;
    return result;
}

using Calls = std::vector<std::string>;

}

TEST(Application, RunsSetupStartFramesAndStop)
{
    const RunResult result = RunApplication(FailAt::Nowhere);
    EXPECT_EQ(result.exitCode_, 0);
    EXPECT_EQ(result.calls_, (Calls{"Setup", "Start", "Frame", "Frame", "Frame", "Stop"}));
    EXPECT_EQ(result.stderr_, "");
}

TEST(Application, FailuresEndWithOneAndADialog)
{
    // The first line when a step fails without a message of its own.
    const std::string generic = "TestApplication: Application has been terminated due to unexpected error.\n";
    // Below the first line: why initialisation failed. A relative resource path lies beside the program.
    const std::string programDir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
    const std::string missingFolder =
        "Could not set up the resource folders: resource folder not found: " + programDir +
        "NoSuchDirectory (nor a resource package " + programDir + "NoSuchDirectory.pak)\n";
    struct Case
    {
        FailAt failAt;
        Calls calls;
        std::string message;
    };
    const Case cases[] = {
        {FailAt::Setup, {"Setup"}, "TestApplication: Setup failed.\n"},
        {FailAt::Initialize, {"Setup"}, generic + missingFolder},
        {FailAt::Start, {"Setup", "Start"}, generic},
        // A failure inside the frame loop ends it after that frame; Stop still runs.
        {FailAt::ThirdFrame, {"Setup", "Start", "Frame", "Frame", "Frame", "Stop"},
            "TestApplication: Lost in the third frame.\n"},
        {FailAt::OutOfMemory, {"Setup", "Start"},
            "TestApplication: An out-of-memory error occurred. The application will now exit.\n"},
    };
    // Each case runs a fresh application; the message is streamed into the first two checks so
    // that a failure names its case.
    for (const Case& c : cases)
    {
        const RunResult result = RunApplication(c.failAt);
        EXPECT_EQ(result.exitCode_, 1) << c.message;
        EXPECT_EQ(result.calls_, c.calls) << c.message;
        EXPECT_EQ(result.stderr_, c.message);
    }
}

TEST(Application, ErrorLogMessagesBecomeTheDialogText)
{
    const RunResult result = RunApplication(FailAt::Start,
        {{3, "[Mon Dec 14 12:00:00 2026] ERROR: Could not find resource Missing.as"}, {2, "[x] WARNING: ignored"},
            {3, "No brackets"}, {1, "[x] INFO: ignored"}});
    EXPECT_EQ(result.exitCode_, 1);
    // Only the level-3 messages are kept, in order: a leading bracketed part and the space after
    // it are dropped, a message without brackets stays whole, and the text ends with one blank
    // line.
    EXPECT_EQ(result.stderr_, "TestApplication: ERROR: Could not find resource Missing.as\nNo brackets\n\n");
}

TEST(Application, CausesReportedByAFailedStepFollowTheFirstLine)
{
    const char* cause = "Script file not found: Game.as\nResource folders searched: /games/";
    RunResult result = RunApplication(FailAt::Start, {}, cause);
    EXPECT_EQ(result.exitCode_, 1);
    EXPECT_EQ(result.stderr_,
        "TestApplication: Application has been terminated due to unexpected error.\n" + std::string(cause) + "\n");

    // Below collected error messages too.
    result = RunApplication(FailAt::Start, {{3, "[x] ERROR: Broken"}}, cause);
    // Collected error messages take the place of the generic first line, and the cause still
    // follows them.
    EXPECT_EQ(result.stderr_, "TestApplication: ERROR: Broken\n" + std::string(cause) + "\n");

    // A step that succeeds hands what it collected on to standard error, and the program runs on.
    result = RunApplication(FailAt::Nowhere, {}, "Game.as:3,1: warning: Unused variable");
    EXPECT_EQ(result.exitCode_, 0);
    EXPECT_EQ(result.calls_, (Calls{"Setup", "Start", "Frame", "Frame", "Frame", "Stop"}));
    EXPECT_EQ(result.stderr_, "Game.as:3,1: warning: Unused variable\n");
}
