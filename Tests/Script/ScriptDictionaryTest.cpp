/*
 * Tests the script Dictionary through AngelScript programs, using the same case-table form as the
 * array tests. Each body runs in main after the Obj class and must Report the listed values and
 * end with the listed exception text or with none. The cases cover numeric conversion in Get, list
 * initialisation, key order, case-sensitive keys, handles and value copies. A last test builds a
 * dictionary in script and then reads and empties it from native code after the script has
 * returned.
 */
#include <Common/ScriptHarness.h>

#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptDictionary.h>
#include <Morvek/Script/ScriptString.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;
using MorvekTest::ScriptHarness;
using MorvekTest::ScriptRun;

namespace
{

struct Case
{
    const char* body;
    std::vector<std::string> reports;
    const char* exception;
};

const char* CLASSES = "class Obj { int v; Obj() {} Obj(int x) { v = x; } }\n";

}

TEST(ScriptDictionary, RegistrationAccepted)
{
    // The script subsystem's configuration: unsafe references allowed.
    asIScriptEngine* engine = asCreateScriptEngine();
    engine->SetEngineProperty(asEP_ALLOW_UNSAFE_REFERENCES, 1);
    EXPECT_TRUE(RegisterArray(engine));
    EXPECT_TRUE(RegisterString(engine));
    EXPECT_TRUE(RegisterDictionary(engine));
    engine->ShutDownAndRelease();
}

TEST(ScriptDictionary, Behaviours)
{
    // Worked conversions: 2.75 read into int64 gives 2 and -2.75 gives -2, and int64 7 read into
    // double gives 7. Keys written as z, a, m, z come back as "zam", so rewriting a key keeps its
    // first position. "Key" and "key" are separate entries. Indexing a non-const dictionary
    // creates a missing key, while reading a missing key through a const one throws. A value
    // stored by copy keeps 4 after the original changes to 9.
    const Case cases[] = {
        {"Dictionary d; d.Set(\"a\", int64(7)); double x; Report(d.Get(\"a\", x)); Report(x);", {"true", "7"}, ""},
        {"Dictionary d; d.Set(\"a\", 2.75); int64 i; Report(d.Get(\"a\", i)); Report(i); float f; Report(d.Get(\"a\", f));",
            {"true", "2", "true"}, ""},
        {"Dictionary d; d.Set(\"a\", -2.75); int64 i; d.Get(\"a\", i); Report(i);", {"-2"}, ""},
        {"Dictionary d = {{\"i\", 3}, {\"f\", 1.5f}, {\"s\", \"text\"}, {\"b\", true}}; int64 i; double f; String s; bool b;"
         " Report(d.Get(\"i\", i)); Report(i); Report(d.Get(\"f\", f)); Report(f); Report(d.Get(\"s\", s)); Report(s);"
         " Report(d.Get(\"b\", b)); Report(b); int n; Report(d.Get(\"i\", n));",
            {"true", "3", "true", "1.5", "true", "text", "true", "true", "true"}, ""},
        {"Dictionary d; d[\"new\"]; Report(d.Exists(\"new\")); Report(d.length);", {"true", "1"}, ""},
        {"Dictionary d; d[\"z\"] = 1; d[\"a\"] = 2; d[\"m\"] = 3; d[\"z\"] = 4; Array<String>@ k = d.keys;"
         " Report(k[0] + k[1] + k[2]);",
            {"zam"}, ""},
        {"Dictionary d; d.Erase(\"none\"); d[\"Key\"] = 1; d[\"key\"] = 2; Report(d.length); d.Erase(\"Key\"); Report(d.length);"
         " d.Clear(); Report(d.empty);",
            {"2", "1", "true"}, ""},
        {"Dictionary d; d[\"a\"] = 5; d = d; Report(d.length); int64 v = int64(d[\"a\"]); Report(v);", {"1", "5"}, ""},
        {"const Dictionary d; int64 v = int64(d[\"missing\"]);", {}, "Invalid access to non-existing value"},
        {"Dictionary d; Obj o(4); d[\"h\"] = @o; Obj@ back = cast<Obj>(d[\"h\"]); Report(back is o);"
         " Dictionary e = {{\"o\", o}}; Obj copy; Report(e.Get(\"o\", copy)); Report(copy.v); o.v = 9;"
         " Report(e.Get(\"o\", copy)); Report(copy.v);",
            {"true", "true", "4", "true", "4"}, ""},
        {"Dictionary d = {{\"h\", Obj(6)}}; Dictionary c; c = d; Obj@ o; Report(c.Get(\"h\", @o)); Report(o.v);",
            {"true", "6"}, ""},
        {"Dictionary d = {{\"a\", @Obj(1)}, {\"b\", @Obj(2)}, {\"n\", 5}}; Obj@ a; Obj@ b; d.Get(\"a\", @a); d.Get(\"b\", @b);"
         " Report(a.v); Report(b.v); int64 n; d.Get(\"n\", n); Report(n);",
            {"1", "2", "5"}, ""},
        {"Dictionary d; d[\"x\"] = 1.5; double v = double(d[\"x\"]); Report(v); d[\"x\"] = 3; int64 i = int64(d[\"x\"]); Report(i);",
            {"1.5", "3"}, ""},
    };
    ScriptHarness harness;
    ASSERT_TRUE(harness.RegistrationOk());
    for (const Case& c : cases)
    {
        const ScriptRun run = harness.Run(std::string(CLASSES) + "void main() {\n" + c.body + "\n}\n");
        ASSERT_TRUE(run.compiled_) << c.body << (harness.GetMessages().empty() ? "" : harness.GetMessages()[0]);
        EXPECT_EQ(run.exception_, c.exception) << c.body;
        EXPECT_EQ(run.reports_, c.reports) << c.body;
    }
}

// A handle stored in a dictionary keeps its object alive until the entry goes, and the entry can be
// freed from native code while no script runs.
TEST(ScriptDictionary, HeldHandlesAndFreeingWithoutScript)
{
    ScriptHarness harness;
    asIScriptEngine* engine = harness.GetEngine();
    asIScriptModule* module = engine->GetModule("held", asGM_ALWAYS_CREATE);
    const char* code = "class Obj { int v = 3; }\nDictionary@ make() { Dictionary d; d[\"o\"] = @Obj(); return d; }\n";
    module->AddScriptSection("held", code);
    ASSERT_GE(module->Build(), 0);
    asIScriptContext* context = engine->CreateContext();
    context->Prepare(module->GetFunctionByDecl("Dictionary@ make()"));
    // The dictionary comes back as a handle held by the context. AddRef keeps it alive after the
    // context is released.
    ASSERT_EQ(context->Execute(), asEXECUTION_FINISHED);
    CScriptDictionary* dictionary = static_cast<CScriptDictionary*>(context->GetReturnObject());
    dictionary->AddRef();
    context->Release();
    // No script context is active from here on, so the calls below run from native code alone.
    ASSERT_EQ(asGetActiveContext(), nullptr);
    EXPECT_EQ(dictionary->GetSize(), 1u);
    float f = 0.0f;
    // Reading an object entry into a float fails with a false result and throws nothing.
    EXPECT_FALSE(dictionary->Get("o", &f, asTYPEID_FLOAT));
    CScriptDictValue* value = (*dictionary)["o"];
    ASSERT_NE(value->valueObj_, nullptr);
    // Deleting the only entry drops the Obj handle it held. The module is discarded only after the
    // dictionary is released.
    dictionary->Delete("o");
    EXPECT_EQ(dictionary->GetSize(), 0u);
    dictionary->Release();
    module->Discard();
}
