/*
 * Builds a scene-scripting test fixture. SetUp assembles a context with the file system, resource
 * cache, scene library, two test components and the script subsystem, and binds Mover's members, a
 * speed property and overloaded Report functions on the script engine. Run compiles each code
 * string into a fresh module, executes its void main() if it has one, and gathers reports, state,
 * exception text and compiler messages into a RunResult. Report calls reach a result only through
 * currentReports, which points at it only while Execute runs.
 */
#include "SceneAPITestSupport.h"

#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/ScriptAPI/SceneAPITemplates.h>

#include <cstdio>

using namespace Morvek;

namespace MorvekTest
{
inline namespace ScriptAPISupport
{

namespace
{

// Stays null except during Execute, so Push drops any report made at another time.
std::vector<std::string>* currentReports = nullptr;

void Push(const std::string& text)
{
    if (currentReports)
        currentReports->push_back(text);
}

// Builds the text from a pointer and a length, so characters after an embedded null are kept.
void ReportString(const String& value) { Push(std::string(value.CString(), value.Length())); }
void ReportInt(int value) { Push(std::to_string(value)); }
void ReportUInt(unsigned value) { Push(std::to_string(value)); }
void ReportBool(bool value) { Push(value ? "true" : "false"); }
void ReportDouble(double value)
{
    char buffer[64];
    // %.6g keeps at most six significant digits, so 0.1 reports as "0.1" and 1234567.0 as
    // "1.23457e+06".
    snprintf(buffer, sizeof(buffer), "%.6g", value);
    Push(buffer);
}

// Registered as asCALL_CDECL_OBJLAST, which is why the Mover pointer comes after the value.
void MoverSetSpeed(float speed, Mover* mover) { mover->speed_ = speed; }
float MoverGetSpeed(const Mover* mover) { return mover->speed_; }

}

void Mover::RegisterObject(Context* context)
{
    context->RegisterFactory<Mover>("Test Movement");
    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Speed", float, speed_, 1.0f, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Label", String, label_, String::EMPTY, AM_DEFAULT);
}

void Marker::RegisterObject(Context* context) { context->RegisterFactory<Marker>("Test Movement"); }

void SceneScriptFixture::SetUp()
{
    context_ = new Context();
    context_->RegisterSubsystem(new FileSystem(context_));
    cache_ = new ResourceCache(context_);
    context_->RegisterSubsystem(cache_);
    RegisterSceneLibrary(context_);
    DebugRenderer::RegisterObject(context_);
    Mover::RegisterObject(context_);
    Marker::RegisterObject(context_);
    script_ = new Script(context_);
    context_->RegisterSubsystem(script_);
    // Files the tests write into the temporary directory can then be loaded by name.
    ASSERT_TRUE(cache_->AddResourceDir(String(temp_.Path().c_str())));

    asIScriptEngine* engine = script_->GetScriptEngine();
    ASSERT_NE(engine, nullptr);
    // A component class of another area, registered after the scene area through its family.
    BindComponentMembers<Mover>(engine, "Mover");
    // Each result is folded in with &=, so every registration is attempted and any single failure
    // fails the assertion.
    bool ok = true;
    ok &= engine->RegisterObjectMethod("Mover", "void set_speed(float)", asFUNCTION(MoverSetSpeed),
              asCALL_CDECL_OBJLAST) >= 0;
    ok &= engine->RegisterObjectMethod("Mover", "float get_speed() const", asFUNCTION(MoverGetSpeed),
              asCALL_CDECL_OBJLAST) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(const String&in)", asFUNCTION(ReportString), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(int)", asFUNCTION(ReportInt), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(uint)", asFUNCTION(ReportUInt), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(bool)", asFUNCTION(ReportBool), asCALL_CDECL) >= 0;
    ok &= engine->RegisterGlobalFunction("void Report(double)", asFUNCTION(ReportDouble), asCALL_CDECL) >= 0;
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::string(script_->GetLastMessage().CString()), "");
    // From here on the test sees the compiler's messages.
    engine->SetMessageCallback(asMETHOD(SceneScriptFixture, MessageCallback), this, asCALL_THISCALL);
}

void SceneScriptFixture::TearDown()
{
    // The raw pointers are cleared before the context they were registered with is released.
    cache_ = nullptr;
    script_ = nullptr;
    context_.Reset();
}

void SceneScriptFixture::MessageCallback(const asSMessageInfo* msg)
{
    messages_.push_back(std::string(msg->section) + ":" + std::to_string(msg->row) + "," + std::to_string(msg->col) +
        " " + msg->message);
}

RunResult SceneScriptFixture::Run(const std::string& code)
{
    RunResult run;
    messages_.clear();
    asIScriptEngine* engine = script_->GetScriptEngine();
    // Names run SceneTest0, SceneTest1 and so on, so asGM_ALWAYS_CREATE never replaces a module
    // from an earlier run.
    const std::string name = "SceneTest" + std::to_string(moduleCounter_++);
    asIScriptModule* module = engine->GetModule(name.c_str(), asGM_ALWAYS_CREATE);
    module->AddScriptSection("test", code.c_str(), code.size());
    // A failed build leaves compiled_ false and state_ at -1, and the result carries only the
    // compiler messages.
    if (module->Build() < 0)
    {
        run.messages_ = messages_;
        module->Discard();
        return run;
    }
    run.compiled_ = true;
    // Code without void main() still counts as compiled, with state_ left at -1 and no reports.
    if (asIScriptFunction* main = module->GetFunctionByDecl("void main()"))
    {
        asIScriptContext* context = engine->CreateContext();
        context->Prepare(main);
        currentReports = &run.reports_;
        run.state_ = context->Execute();
        // Cleared right after Execute so the pointer never refers to a result that has been
        // returned.
        currentReports = nullptr;
        if (run.state_ == asEXECUTION_EXCEPTION)
            run.exception_ = context->GetExceptionString();
        context->Release();
    }
    run.messages_ = messages_;
    module->Discard();
    engine->GarbageCollect();
    return run;
}

}
}
