// A context with the file system and the script subsystem, and a runner for script modules on its engine.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Script/Script.h>

#include <Common/ScriptHarness.h>
#include <Common/TempDirectory.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MorvekTest
{
inline namespace ScriptAPISupport
{

using RunResult = MorvekTest::ScriptRun;

/// Context, file system and script subsystem as the player has them; scripts run as module functions on the
/// subsystem's execution context.
class ScriptIOFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = new Morvek::Context();
        context_->RegisterSubsystem(new Morvek::FileSystem(context_));
        script_ = new Morvek::Script(context_);
        context_->RegisterSubsystem(script_);
        engine_ = script_->GetScriptEngine();
        ASSERT_NE(engine_, nullptr);
        registrationMessage_ = std::string(script_->GetLastMessage().CString());
        harness_ = std::make_unique<MorvekTest::ScriptHarness>(engine_);
        ASSERT_TRUE(harness_->RegistrationOk());
        harness_->SetScript(script_);
        harness_->CaptureMessages();
    }

    void TearDown() override
    {
        script_.Reset();
        context_.Reset();
        // Last: the engine sends its messages here until it is gone.
        harness_.reset();
    }

    /// Build the code as a module and run its "void main()".
    RunResult Run(const std::string& code) { return harness_->Run(code); }

    /// Run and expect a clean finish; returns the reports.
    std::vector<std::string> RunOk(const std::string& code)
    {
        RunResult run = Run(code);
        EXPECT_TRUE(run.compiled_) << Messages(run) << code;
        EXPECT_EQ(run.state_, asEXECUTION_FINISHED) << run.exception_;
        return run.reports_;
    }

    static std::string Messages(const RunResult& run)
    {
        std::string text;
        for (const std::string& message : run.messages_)
            text += message + "\n";
        return text;
    }

    /// A script string literal holding the text.
    static std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::SharedPtr<Morvek::Script> script_;
    asIScriptEngine* engine_ = nullptr;
    std::string registrationMessage_;
    std::unique_ptr<MorvekTest::ScriptHarness> harness_;
    MorvekTest::TempDirectory temp_;
};

}
}
