/*
 * Tests the Script subsystem itself: engine properties and registered types, one-line execution in
 * the "ExecuteImmediate" module, console command handling, the object type cache, the nesting
 * limit, and how compiler messages and script exceptions reach the log and GetLastMessage.
 * ScriptFixture builds a context, a Script and a ScriptHarness on that script's engine. Its
 * Execute points ScriptHarness::currentReports_ at a local vector for one call, so Report output
 * lands there. Nest recurses through a native function registered with the engine, using three
 * globals that the nesting test sets before the first call.
 */
#include <Common/ScriptHarness.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Script/Script.h>

#include <gtest/gtest.h>

using namespace Morvek;
using MorvekTest::ScriptHarness;

namespace
{

struct ScriptFixture
{
    // harness_ is built from script_'s engine, so it must stay declared after script_.
    ScriptFixture() : context_(new Context()), script_(new Script(context_)), harness_(script_->GetScriptEngine()) {}

    std::vector<std::string> Execute(const char* line, bool expected = true)
    {
        std::vector<std::string> reports;
        // Report output is gathered through currentReports_; it is set back to null afterwards so
        // that nothing writes into the local once it is gone.
        ScriptHarness::currentReports_ = &reports;
        EXPECT_EQ(script_->Execute(line), expected) << line;
        ScriptHarness::currentReports_ = nullptr;
        return reports;
    }

    SharedPtr<Context> context_;
    SharedPtr<Script> script_;
    ScriptHarness harness_;
};

// Nest is a plain function called from script, so it reaches its state through these globals;
// nestingScript and nestingFunction must be set before it runs.
Script* nestingScript = nullptr;
asIScriptFunction* nestingFunction = nullptr;
unsigned deepestLevel = 0;

// Runs the script function one nesting level deeper, as script files do.
void Nest()
{
    asIScriptContext* context = nestingScript->GetExecutionContext();
    // A null context ends the recursion; the test expects that to happen once the level reaches
    // MAX_SCRIPT_NESTING_LEVEL.
    if (!context)
        return;
    // Records the level this call would run at, before any context is prepared.
    if (nestingScript->GetNestingLevel() + 1 > deepestLevel)
        deepestLevel = nestingScript->GetNestingLevel() + 1;
    context->Prepare(nestingFunction);
    // The level is raised only around Execute, so a nested Nest sees the deeper level, and it is
    // lowered again so that the level returns to 0 once the outermost call finishes.
    nestingScript->IncNestingLevel();
    context->Execute();
    nestingScript->DecNestingLevel();
    context->Unprepare();
}

}

TEST(Script, EngineSetUp)
{
    ScriptFixture f;
    asIScriptEngine* engine = f.script_->GetScriptEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_TRUE(f.script_->IsAPIValid());
    EXPECT_TRUE(f.harness_.RegistrationOk());
    // The engine's user data points back at the Script that owns it.
    EXPECT_EQ(engine->GetUserData(), f.script_.Get());
    EXPECT_EQ(engine->GetEngineProperty(asEP_PROPERTY_ACCESSOR_MODE), 2u);
    EXPECT_EQ(engine->GetEngineProperty(asEP_USE_CHARACTER_LITERALS), 1u);
    EXPECT_EQ(engine->GetEngineProperty(asEP_ALLOW_UNSAFE_REFERENCES), 1u);
    EXPECT_EQ(engine->GetEngineProperty(asEP_ALLOW_IMPLICIT_HANDLE_TYPES), 1u);
    EXPECT_EQ(engine->GetEngineProperty(asEP_BUILD_WITHOUT_LINE_CUES), 1u);
    EXPECT_NE(engine->GetTypeInfoByName("ScriptObject"), nullptr);
    EXPECT_NE(engine->GetTypeInfoByName("Dictionary"), nullptr);
    EXPECT_TRUE(f.script_->GetExecuteConsoleCommands());
    EXPECT_NE(f.script_->GetImmediateContext(), nullptr);
    // The version of the AngelScript headers in use is accepted, while the string "2.29.1" and
    // null are rejected.
    EXPECT_TRUE(Script::IsLibraryVersionSupported(ANGELSCRIPT_VERSION_STRING));
    EXPECT_FALSE(Script::IsLibraryVersionSupported("2.29.1"));
    EXPECT_FALSE(Script::IsLibraryVersionSupported(nullptr));
}

TEST(Script, ExecuteOneLine)
{
    ScriptFixture f;
    EXPECT_EQ(f.Execute("Report(\"x\" + 2)"), (std::vector<std::string>{"x2"}));
    // The first Execute creates the ExecuteImmediate module, and the check after the second run
    // shows that the same module is reused.
    asIScriptModule* module = f.script_->GetScriptEngine()->GetModule("ExecuteImmediate", asGM_ONLY_IF_EXISTS);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(f.Execute("int[] a = {1, 2}; Report(a.length)"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(f.script_->GetScriptEngine()->GetModule("ExecuteImmediate", asGM_ONLY_IF_EXISTS), module);

    // A syntax error makes Execute return false and leaves the immediate context uninitialized.
    f.Execute("Report(", false);
    EXPECT_EQ(f.script_->GetImmediateContext()->GetState(), asEXECUTION_UNINITIALIZED);

    // An exception still counts as run; its report names the exception, function and stack, whose one-line
    // level has no section name.
    EXPECT_EQ(f.Execute("int[] a; a[3] = 1; Report(\"no\")"), (std::vector<std::string>{}));
    // No report was made, so the exception text is read from GetLastMessage.
    const std::string last = f.script_->GetLastMessage().CString();
    EXPECT_NE(last.find("- Exception 'Index out of bounds' in 'void f()'"), std::string::npos) << last;
    EXPECT_NE(last.find("AngelScript callstack:\n\t:void f():"), std::string::npos) << last;
}

TEST(Script, ConsoleCommands)
{
    ScriptFixture f;
    std::vector<std::string> reports;
    ScriptHarness::currentReports_ = &reports;
    VariantMap data;
    data[ConsoleCommand::P_COMMAND] = "Report(1)";
    data[ConsoleCommand::P_ID] = "Script";
    f.script_->SendEvent(E_CONSOLECOMMAND, data);
    data[ConsoleCommand::P_ID] = "Other";
    f.script_->SendEvent(E_CONSOLECOMMAND, data);
    data[ConsoleCommand::P_ID] = 5;
    f.script_->SendEvent(E_CONSOLECOMMAND, data);
    // Only the command whose P_ID is the string "Script" ran; "Other" and the integer 5 were
    // ignored.
    EXPECT_EQ(reports, (std::vector<std::string>{"1"}));

    f.script_->SetExecuteConsoleCommands(false);
    // Each setter is called twice to check that repeating a value leaves the setting as given
    // rather than toggling it.
    f.script_->SetExecuteConsoleCommands(false);
    data[ConsoleCommand::P_ID] = "Script";
    f.script_->SendEvent(E_CONSOLECOMMAND, data);
    EXPECT_EQ(reports.size(), 1u);
    f.script_->SetExecuteConsoleCommands(true);
    f.script_->SetExecuteConsoleCommands(true);
    f.script_->SendEvent(E_CONSOLECOMMAND, data);
    EXPECT_EQ(reports.size(), 2u);
    // Cleared so that later tests do not write into this local.
    ScriptHarness::currentReports_ = nullptr;
}

TEST(Script, ObjectTypeCache)
{
    ScriptFixture f;
    static const char* decl = "Array<String>";
    // Repeated lookups of the same declaration return the same type pointer, and an unknown name
    // gives null.
    asITypeInfo* type = f.script_->GetObjectType(decl);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetName(), "Array");
    EXPECT_EQ(f.script_->GetObjectType(decl), type);
    EXPECT_EQ(f.script_->GetObjectType("NoSuchType"), nullptr);
    // Running one-line code in between must not invalidate the cached type.
    f.Execute("Report(1)");
    EXPECT_EQ(f.script_->GetObjectType(decl), type);
}

TEST(Script, NestingIsBounded)
{
    ScriptFixture f;
    asIScriptEngine* engine = f.script_->GetScriptEngine();
    // Recurse in script calls back into Nest, which prepares Recurse again one level deeper.
    ASSERT_GE(engine->RegisterGlobalFunction("void Nest()", asFUNCTION(Nest), asCALL_CDECL), 0);
    asIScriptModule* module = engine->GetModule("nest", asGM_ALWAYS_CREATE);
    module->AddScriptSection("nest", "void Recurse() { Nest(); }\n");
    ASSERT_GE(module->Build(), 0);
    nestingScript = f.script_.Get();
    nestingFunction = module->GetFunctionByDecl("void Recurse()");
    deepestLevel = 0;
    // The first call comes from native code outside any script, so the recursion starts at level
    // 0.
    Nest();
    EXPECT_EQ(deepestLevel, MAX_SCRIPT_NESTING_LEVEL);
    // Every level was lowered again, and the refused call left "Too many nested calls" as the last
    // message.
    EXPECT_EQ(f.script_->GetNestingLevel(), 0u);
    EXPECT_NE(std::string(f.script_->GetLastMessage().CString()).find("Too many nested calls"), std::string::npos);
    nestingScript = nullptr;
}

TEST(Script, CompilerMessagesAndExceptionsAreReported)
{
    ScriptFixture f;
    // TakeText empties the capture: the second TakeText returns only the exceptions, not the
    // earlier compiler output.
    DiagnosticCapture capture;
    asIScriptModule* module = f.script_->GetScriptEngine()->GetModule("warned", asGM_ALWAYS_CREATE);
    // Comparing int a with uint b on row 5, column 11 of this section yields the signed/unsigned
    // warning.
    module->AddScriptSection("Warned.as", "void Compare()\n{\n    int a = 1;\n    uint b = 2;\n    if (a < b) {}\n}\n");
    ASSERT_GE(module->Build(), 0);
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Warned.as:1,1: info: Compiling void Compare()\nWarned.as:5,11: warning: Signed/Unsigned mismatch");
    // GetLastMessage keeps only the warning, in the form "section:row,col text", with no severity.
    EXPECT_EQ(std::string(f.script_->GetLastMessage().CString()), "Warned.as:5,11 Signed/Unsigned mismatch");

    // The same exception again and again is told once; another one is told too.
    for (int i = 0; i < 3; ++i)
        f.Execute("int[] a; a[3] = 1");
    // The three identical index exceptions are logged once; the divide by zero is different and is
    // logged as well.
    f.Execute("int z = 0; z = 1 / z");
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        ":1,10: error: Exception 'Index out of bounds' in 'void f()'\nAngelScript callstack:\n\t:void f():1,10\n"
        ":1,12: error: Exception 'Divide by zero' in 'void f()'\nAngelScript callstack:\n\t:void f():1,12");
    // The last message keeps its own form.
    EXPECT_EQ(std::string(f.script_->GetLastMessage().CString()),
        ":1,12 - Exception 'Divide by zero' in 'void f()'\nAngelScript callstack:\n\t:void f():1,12\n");
}
