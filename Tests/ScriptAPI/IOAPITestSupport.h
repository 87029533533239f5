// A context with the file system and the script subsystem, and a runner for script modules on its engine.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Script/Script.h>

#include <Common/TempDirectory.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace IOAPITest
{

struct RunResult
{
    bool compiled_ = false;
    int state_ = -1;
    std::string exception_;
    std::vector<std::string> reports_;
    std::vector<std::string> messages_;

    bool Finished() const { return compiled_ && state_ == asEXECUTION_FINISHED; }
};

inline std::vector<std::string>* currentReports = nullptr;

inline void Push(const std::string& text)
{
    if (currentReports)
        currentReports->push_back(text);
}
inline void ReportString(const Morvek::String& value) { Push(std::string(value.CString(), value.Length())); }
inline void ReportInt(int value) { Push(std::to_string(value)); }
inline void ReportUInt(unsigned value) { Push(std::to_string(value)); }
inline void ReportBool(bool value) { Push(value ? "true" : "false"); }
inline void ReportDouble(double value)
{
    char buffer[64];
    snprintf(buffer, sizeof buffer, "%.9g", value);
    Push(buffer);
}

/// Context, file system and script subsystem as the player has them; scripts run as module functions.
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
        bool ok = true;
        ok &= engine_->RegisterGlobalFunction("void Report(const String&in)", asFUNCTION(ReportString), asCALL_CDECL) >= 0;
        ok &= engine_->RegisterGlobalFunction("void Report(int)", asFUNCTION(ReportInt), asCALL_CDECL) >= 0;
        ok &= engine_->RegisterGlobalFunction("void Report(uint)", asFUNCTION(ReportUInt), asCALL_CDECL) >= 0;
        ok &= engine_->RegisterGlobalFunction("void Report(bool)", asFUNCTION(ReportBool), asCALL_CDECL) >= 0;
        ok &= engine_->RegisterGlobalFunction("void Report(double)", asFUNCTION(ReportDouble), asCALL_CDECL) >= 0;
        ASSERT_TRUE(ok);
        engine_->SetMessageCallback(asMETHOD(ScriptIOFixture, MessageCallback), this, asCALL_THISCALL);
    }

    void TearDown() override
    {
        script_.Reset();
        context_.Reset();
    }

    /// Build the code as a module and run its "void main()" on the script subsystem's context.
    RunResult Run(const std::string& code)
    {
        RunResult run;
        messages_.clear();
        const std::string name = "IOTest" + std::to_string(moduleCounter_++);
        asIScriptModule* module = engine_->GetModule(name.c_str(), asGM_ALWAYS_CREATE);
        module->AddScriptSection("test", code.c_str(), code.size());
        if (module->Build() >= 0)
        {
            run.compiled_ = true;
            if (asIScriptFunction* main = module->GetFunctionByDecl("void main()"))
            {
                asIScriptContext* context = script_->GetExecutionContext();
                context->Prepare(main);
                currentReports = &run.reports_;
                script_->IncNestingLevel();
                run.state_ = context->Execute();
                script_->DecNestingLevel();
                currentReports = nullptr;
                if (run.state_ == asEXECUTION_EXCEPTION)
                    run.exception_ = context->GetExceptionString();
                context->Unprepare();
            }
        }
        module->Discard();
        engine_->GarbageCollect();
        run.messages_ = messages_;
        return run;
    }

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

    void MessageCallback(const asSMessageInfo* msg)
    {
        messages_.push_back(std::string(msg->section) + ":" + std::to_string(msg->row) + " " + msg->message);
    }

    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::SharedPtr<Morvek::Script> script_;
    asIScriptEngine* engine_ = nullptr;
    std::string registrationMessage_;
    std::vector<std::string> messages_;
    unsigned moduleCounter_ = 0;
    MorvekTest::TempDirectory temp_;
};

}
