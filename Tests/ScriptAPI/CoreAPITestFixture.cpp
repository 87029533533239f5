/*
 * Builds a Context with Time and Script subsystems, adds overloaded Report functions to the script
 * engine, and runs snippets of script code while collecting what they report and the engine's
 * messages. Execute compiles each snippet into a fresh module, points a file-local pointer at the
 * run's report list while main runs so the Report callbacks can reach it, then discards the
 * module. Reports wraps Execute with expectations that the code compiled and finished. The
 * destructor hands the message callback back to the Script subsystem.
 */
#include "CoreAPITestFixture.h"

#include <Morvek/Foundation/String.h>

#include <gtest/gtest.h>

#include <cstdio>

using namespace Morvek;

namespace CoreAPITest
{

namespace
{

// Set only while Execute runs a script's main; Push drops Report calls made at any other time.
std::vector<std::string>* currentReports = nullptr;

void Push(const std::string& text)
{
    if (currentReports)
        currentReports->push_back(text);
}

void ReportString(const String& value) { Push(std::string(value.CString(), value.Length())); }
void ReportInt(int value) { Push(std::to_string(value)); }
void ReportUInt(unsigned value) { Push(std::to_string(value)); }
void ReportBool(bool value) { Push(value ? "true" : "false"); }
void ReportFloat(float value)
{
    char buffer[64];
    // %g gives the short form, so 0.25f reports as "0.25" and 60.0f as "60".
    snprintf(buffer, sizeof(buffer), "%g", value);
    Push(buffer);
}

}

Fixture::Fixture() :
    context_(new Context())
{
    context_->RegisterSubsystem(new Time(context_));
    script_ = new Script(context_);
    context_->RegisterSubsystem(script_);
    asIScriptEngine* engine = GetEngine();
    // Later messages come here; the construction's last one stays with the subsystem.
    engine->SetMessageCallback(asMETHOD(Fixture, MessageCallback), this, asCALL_THISCALL);
    bool ok = engine->RegisterGlobalFunction("void Report(const String&in)", asFUNCTION(ReportString), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(int)", asFUNCTION(ReportInt), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(uint)", asFUNCTION(ReportUInt), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(bool)", asFUNCTION(ReportBool), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(float)", asFUNCTION(ReportFloat), asCALL_CDECL) >= 0;
    // Each registration returns a negative code on failure; the &= folds all five results into one
    // expectation.
    EXPECT_TRUE(ok);
}

Fixture::~Fixture()
{
    // Restores the subsystem's own callback so the engine no longer calls into this destroyed
    // fixture.
    if (script_->GetScriptEngine())
        script_->GetScriptEngine()->SetMessageCallback(asMETHOD(Script, MessageCallback), script_.Get(),
            asCALL_THISCALL);
}

void Fixture::MessageCallback(const asSMessageInfo* msg)
{
    // Formats as section:row,col message, e.g. "test:3,5 ..." for an error in the snippet's
    // section.
    messages_.push_back(std::string(msg->section) + ":" + std::to_string(msg->row) + "," +
        std::to_string(msg->col) + " " + msg->message);
}

Run Fixture::Execute(const std::string& code)
{
    Run run;
    messages_.clear();
    asIScriptEngine* engine = GetEngine();
    // The counter gives each run its own module name, CoreTest0 then CoreTest1, and
    // asGM_ALWAYS_CREATE replaces any module with that name.
    const std::string name = "CoreTest" + std::to_string(moduleCounter_++);
    asIScriptModule* module = engine->GetModule(name.c_str(), asGM_ALWAYS_CREATE);
    module->AddScriptSection("test", code.c_str(), code.size());
    run.compiled_ = module->Build() >= 0;
    if (run.compiled_)
    {
        asIScriptFunction* main = module->GetFunctionByDecl("void main()");
        if (main)
        {
            asIScriptContext* context = engine->CreateContext();
            context->Prepare(main);
            // Reports are routed to this run only around Execute and cleared right after, so none
            // land in a run that has already returned.
            currentReports = &run.reports_;
            run.state_ = context->Execute();
            currentReports = nullptr;
            if (run.state_ == asEXECUTION_EXCEPTION)
                run.exception_ = context->GetExceptionString();
            context->Release();
        }
    }
    // Discarding the module and collecting garbage keeps script objects of one run out of the
    // next.
    module->Discard();
    engine->GarbageCollect();
    run.messages_ = messages_;
    return run;
}

std::vector<std::string> Fixture::Reports(const std::string& code)
{
    Run run = Execute(code);
    // The first captured engine message is appended to the failure output.
    EXPECT_TRUE(run.compiled_) << code << "\n" << (run.messages_.empty() ? "" : run.messages_.front());
    EXPECT_EQ(run.state_, asEXECUTION_FINISHED) << code << "\n" << run.exception_;
    return run.reports_;
}

}
