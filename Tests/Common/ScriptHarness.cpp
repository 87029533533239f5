/*
 * Wraps an AngelScript engine so tests can compile or run snippets and collect what they hand
 * back. Run builds each snippet as its own module, executes its main while the static
 * currentReports_ points at the run's vector so the Report overloads append there, then discards
 * the module. Compiler messages reach messages_ through MessageCallback and are copied into each
 * ScriptRun; RunBodyText flattens a run into one string that Split takes apart again.
 */
#include <Common/ScriptHarness.h>

#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptDictionary.h>
#include <Morvek/Script/ScriptString.h>

#include <cinttypes>
#include <cstdio>

using namespace Morvek;

namespace MorvekTest
{

// Null outside a run, so a Report call made then is dropped.
std::vector<std::string>* ScriptHarness::currentReports_ = nullptr;

namespace
{

void Push(const std::string& text)
{
    if (ScriptHarness::currentReports_)
        ScriptHarness::currentReports_->push_back(text);
}

void ReportString(const String& value) { Push(std::string(value.CString(), value.Length())); }
void ReportInt(int value) { Push(std::to_string(value)); }
void ReportUInt(unsigned value) { Push(std::to_string(value)); }
void ReportInt64(std::int64_t value) { Push(std::to_string(value)); }
void ReportDouble(double value)
{
    char buffer[64];
    // %.17g prints enough digits that the text reads back as the same double, so exact values can
    // be compared.
    snprintf(buffer, sizeof(buffer), "%.17g", value);
    Push(buffer);
}
void ReportBool(bool value) { Push(value ? "true" : "false"); }

}

ScriptHarness::ScriptHarness() : engine_(asCreateScriptEngine()), owned_(true)
{
    engine_->SetMessageCallback(asMETHOD(ScriptHarness, MessageCallback), this, asCALL_THISCALL);
    engine_->SetEngineProperty(asEP_PROPERTY_ACCESSOR_MODE, 2);
    engine_->SetEngineProperty(asEP_ALLOW_UNSAFE_REFERENCES, 1);
    engine_->SetEngineProperty(asEP_USE_CHARACTER_LITERALS, 1);
    // Any message during registration counts as failure, even when every call returned success.
    registrationOk_ = RegisterArray(engine_) && RegisterString(engine_) && RegisterDictionary(engine_) &&
        RegisterReport(engine_) && messages_.empty();
}

ScriptHarness::ScriptHarness(asIScriptEngine* engine) : engine_(engine), owned_(false)
{
    // Only the Report overloads are added; the given engine keeps its own message callback until
    // CaptureMessages is called.
    registrationOk_ = RegisterReport(engine_);
}

ScriptHarness::~ScriptHarness()
{
    if (owned_)
        engine_->ShutDownAndRelease();
}

bool ScriptHarness::RegisterReport(asIScriptEngine* engine)
{
    // Each registration is attempted even after one fails; ok records whether any returned a
    // negative code.
    bool ok = true;
    ok &= engine->RegisterGlobalFunction("void Report(const String&in)", asFUNCTION(ReportString), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(int)", asFUNCTION(ReportInt), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(uint)", asFUNCTION(ReportUInt), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(int64)", asFUNCTION(ReportInt64), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(double)", asFUNCTION(ReportDouble), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(bool)", asFUNCTION(ReportBool), asCALL_CDECL) >= 0;
    return ok;
}

void ScriptHarness::CaptureMessages()
{
    engine_->SetMessageCallback(asMETHOD(ScriptHarness, MessageCallback), this, asCALL_THISCALL);
}

void ScriptHarness::MessageCallback(const asSMessageInfo* msg)
{
    messages_.push_back(std::string(msg->section) + ":" + std::to_string(msg->row) + " " + msg->message);
}

bool ScriptHarness::Compiles(const std::string& code)
{
    messages_.clear();
    // The counter gives consecutive builds distinct modules, e.g. the third build of this harness
    // is named Test2.
    const std::string name = "Test" + std::to_string(moduleCounter_++);
    asIScriptModule* module = engine_->GetModule(name.c_str(), asGM_ALWAYS_CREATE);
    module->AddScriptSection("test", code.c_str(), code.size());
    const bool ok = module->Build() >= 0;
    module->Discard();
    return ok;
}

ScriptRun ScriptHarness::Run(const std::string& code)
{
    ScriptRun run;
    messages_.clear();
    const std::string name = "Test" + std::to_string(moduleCounter_++);
    asIScriptModule* module = engine_->GetModule(name.c_str(), asGM_ALWAYS_CREATE);
    module->AddScriptSection("test", code.c_str(), code.size());
    if (module->Build() < 0)
    {
        // Build messages are copied before the module goes, so a failed run still explains itself.
        run.messages_ = messages_;
        module->Discard();
        return run;
    }
    run.compiled_ = true;
    asIScriptFunction* main = module->GetFunctionByDecl("void main()");
    // Without main nothing executes: compiled_ stays true while state_ keeps -1.
    asIScriptContext* context = !main ? nullptr : script_ ? script_->GetExecutionContext() : engine_->CreateContext();
    if (context)
    {
        context->Prepare(main);
        // Reports go to this run only while it executes; the pointer is cleared right after.
        currentReports_ = &run.reports_;
        if (script_)
            script_->IncNestingLevel();
        run.state_ = context->Execute();
        if (script_)
            script_->DecNestingLevel();
        currentReports_ = nullptr;
        if (run.state_ == asEXECUTION_EXCEPTION)
            run.exception_ = context->GetExceptionString();
        // The subsystem's context is reused by later runs.
        if (script_)
            context->Unprepare();
        else
            context->Release();
    }
    run.messages_ = messages_;
    module->Discard();
    // Collecting after the discard frees script objects this run left in cycles, so they do not
    // outlive it.
    engine_->GarbageCollect();
    return run;
}

std::string ScriptHarness::RunBodyText(const std::string& body)
{
    const ScriptRun run = Run("void main()\n{\n" + body + "\n}\n");
    if (!run.compiled_)
        return "not compiled: " + Join(run.messages_);
    std::string text;
    for (size_t i = 0; i < run.reports_.size(); ++i)
        text += (i ? "|" : "") + run.reports_[i];
    if (!run.exception_.empty())
        text += "!" + run.exception_;
    return text;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true)
    {
        const size_t bar = text.find('|', start);
        // An empty text or a trailing bar yields an empty part, so "" gives one empty string and
        // "a|" gives "a" and "".
        parts.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "\n" + line;
    return text;
}

}
