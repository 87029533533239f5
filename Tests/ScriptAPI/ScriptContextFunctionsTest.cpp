/*
 * Checks that the script-context lookups find the running script file, its listener and object
 * views, and the engine context while a script runs, and find nothing outside one.
 * TestContextLookups, registered for scripts, compares each lookup with the expected globals that
 * the test sets, and scripts send its result back through Report. It is run from a ScriptFile's
 * Start, from a harness module and from Script::Execute. expectedFile is cleared for the last two
 * because that code belongs to no script file.
 */
#include <Common/ScriptHarness.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptContextFunctions.h>
#include <Morvek/Script/ScriptFile.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

ScriptFile* expectedFile = nullptr;
Context* expectedContext = nullptr;

bool TestContextLookups()
{
    ScriptFile* file = GetScriptContextFile();
    // The listener and object lookups must return the same file seen through its base classes, so
    // a single mismatch gives false.
    return file == expectedFile && GetScriptContextEventListener() == static_cast<ScriptEventListener*>(file) &&
        GetScriptContextEventListenerObject() == static_cast<Object*>(file) && GetScriptContext() == expectedContext;
}

}

TEST(ScriptContextFunctions, FindTheRunningScriptsFileAndContext)
{
    TempDirectory dir;
    dir.WriteFile("Lookup.as", "void Start() { Report(TestContextLookups()); }\n");
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(new FileSystem(context));
    ResourceCache* cache = new ResourceCache(context);
    context->RegisterSubsystem(cache);
    ASSERT_TRUE(cache->AddResourceDir(String(dir.Path().c_str())));
    Script* script = new Script(context);
    context->RegisterSubsystem(script);
    ScriptHarness harness(script->GetScriptEngine());
    script->GetScriptEngine()->RegisterGlobalFunction("bool TestContextLookups()", asFUNCTION(TestContextLookups),
        asCALL_CDECL);

    // Outside any script there is nothing to find.
    EXPECT_EQ(GetScriptContext(), nullptr);
    EXPECT_EQ(GetScriptContextFile(), nullptr);
    EXPECT_EQ(GetScriptContextEventListener(), nullptr);
    EXPECT_EQ(GetScriptContextEventListenerObject(), nullptr);
    EXPECT_EQ(CreateScriptArray("Array<int>", 2), nullptr);

    ScriptFile* file = cache->GetResource<ScriptFile>("Lookup.as");
    ASSERT_NE(file, nullptr);
    expectedFile = file;
    expectedContext = context;
    std::vector<std::string> reports;
    // file->Execute runs outside the harness's Run, so the report target is set by hand around it.
    ScriptHarness::currentReports_ = &reports;
    EXPECT_TRUE(file->Execute("void Start()"));
    ScriptHarness::currentReports_ = nullptr;
    EXPECT_EQ(reports, std::vector<std::string>{"true"});

    // Code outside any script file: no file, no listener, but still the engine's context.
    expectedFile = nullptr;
    EXPECT_EQ(harness.Run("void main() { Report(TestContextLookups()); }").reports_, std::vector<std::string>{"true"});
    ScriptHarness::currentReports_ = &reports;
    reports.clear();
    EXPECT_TRUE(script->Execute("Report(TestContextLookups())"));
    ScriptHarness::currentReports_ = nullptr;
    EXPECT_EQ(reports, std::vector<std::string>{"true"});
    // Reset so the global does not keep pointing at a context that is released when the test ends.
    expectedContext = nullptr;
}
