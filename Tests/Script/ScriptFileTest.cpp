/*
 * Tests script files loaded through the resource cache: compiling text and byte code, resolving
 * include directives, running functions with Variant arguments, making script objects, and delayed
 * calls, along with how each failure is reported. The fixture gives every test a fresh context
 * with FileSystem, ResourceCache and Script. It adds the temporary directory as a resource folder
 * and registers two native functions, Mark and RunNested, with the script engine. For the
 * fixture's lifetime, the harness's static report pointer names reports_, so scripts that call
 * Report fill it. Mark records the order in which global initialisers run. RunNested calls back
 * into the file stored in nestedFile, and the test reads back the nesting level and the result.
 */
#include <Common/ScriptHarness.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>

#include <gtest/gtest.h>

#include <angelscript.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Morvek;
using MorvekTest::ScriptHarness;
using MorvekTest::TempDirectory;

namespace
{

// Filled by Mark in the order global initialisers run. It is cleared by each fixture constructor.
std::vector<std::string> marks;

int Mark(const String& name)
{
    marks.emplace_back(name.CString());
    // Returns an int so that scripts can use it to initialise a global, as in int a = Mark("A").
    return 0;
}

// RunNested reads this without a check, so a test sets it before any script calls RunNested.
ScriptFile* nestedFile = nullptr;
bool nestedResult = false;
unsigned nestedLevel = 0;

// Runs a script function of the test's file from inside a running script.
void RunNested(const String& declaration)
{
    // The level is read before the nested Execute starts, so it is the level of the call that is
    // already running.
    nestedLevel = nestedFile->GetScriptSubsystem()->GetNestingLevel();
    nestedResult = nestedFile->Execute(declaration);
}

// Subscribes in its constructor, so it only sees E_RESOURCENOTFOUND events sent while it is alive.
// Each name is kept in arrival order.
class ResourceNotFoundLog : public Object
{
    MORVEK_OBJECT(ResourceNotFoundLog, Object);

public:
    explicit ResourceNotFoundLog(Context* context) : Object(context)
    {
        SubscribeToEvent(E_RESOURCENOTFOUND, MORVEK_HANDLER(ResourceNotFoundLog, HandleNotFound));
    }

    std::vector<std::string> names_;

private:
    void HandleNotFound(StringHash, VariantMap& eventData)
    {
        names_.emplace_back(eventData[ResourceNotFound::P_RESOURCENAME].GetString().CString());
    }
};

// Collects byte code written by the script library.
class ByteCodeWriter : public asIBinaryStream
{
public:
    // Only saving goes through this stream, so reading always fails.
    int Read(void*, asUINT) override { return -1; }
    int Write(const void* ptr, asUINT size) override
    {
        bytes_.append(static_cast<const char*>(ptr), size);
        // Returning the full size tells the library that every byte was taken.
        return static_cast<int>(size);
    }
    std::string bytes_;
};

class ScriptFileTest : public ::testing::Test
{
protected:
    ScriptFileTest() : context_(new Context())
    {
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        script_ = new Script(context_);
        context_->RegisterSubsystem(script_);
        harness_ = std::make_unique<ScriptHarness>(script_->GetScriptEngine());
        asIScriptEngine* engine = script_->GetScriptEngine();
        engine->RegisterGlobalFunction("int Mark(const String&in)", asFUNCTION(Mark), asCALL_CDECL);
        engine->RegisterGlobalFunction("void RunNested(const String&in)", asFUNCTION(RunNested), asCALL_CDECL);
        EXPECT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        marks.clear();
        reports_.clear();
        // The pointer is static, so the destructor clears it; otherwise a later Report would write
        // into a destroyed vector.
        ScriptHarness::currentReports_ = &reports_;
    }

    ~ScriptFileTest() override { ScriptHarness::currentReports_ = nullptr; }

    void Write(const std::string& name, const std::string& text) { dir_.WriteFile(name, text); }

    // Without SetReturnFailedResources(true), a file that fails to load comes back as null. Tests
    // that inspect failed files turn that setting on first.
    ScriptFile* Load(const char* name) { return cache_->GetResource<ScriptFile>(name); }

    /// Compile the text as a module and save its byte code.
    std::string ByteCode(const std::string& text)
    {
        // asGM_ALWAYS_CREATE replaces any module of this name. The module is discarded after
        // saving, so it does not stay in the engine beside the test's files.
        asIScriptModule* module = script_->GetScriptEngine()->GetModule("ByteCodeSource", asGM_ALWAYS_CREATE);
        module->AddScriptSection("source", text.c_str(), text.size());
        EXPECT_GE(module->Build(), 0);
        ByteCodeWriter writer;
        EXPECT_GE(module->SaveByteCode(&writer), 0);
        module->Discard();
        return writer.bytes_;
    }

    TempDirectory dir_;
    SharedPtr<Context> context_;
    ResourceCache* cache_ = nullptr;
    Script* script_ = nullptr;
    std::unique_ptr<ScriptHarness> harness_;
    std::vector<std::string> reports_;
};

}

TEST_F(ScriptFileTest, LoadsThroughTheCacheAndRunsFunctions)
{
    const std::string text = "void Start() { Report(\"started\"); }\nvoid Stop() { Report(\"stopped\"); }\n";
    Write("Game.as", text);
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsCompiled());
    EXPECT_EQ(file->GetTypeName(), "ScriptFile");
    EXPECT_EQ(file->GetBaseType(), Resource::GetTypeStatic());
    ASSERT_NE(file->GetScriptModule(), nullptr);
    EXPECT_STREQ(file->GetScriptModule()->GetName(), "Game.as");
    EXPECT_EQ(file->GetScriptModule()->GetUserData(), file);
    // Memory use is expected to equal the length of the source text in bytes.
    EXPECT_EQ(file->GetMemoryUse(), text.size());

    EXPECT_TRUE(file->Execute("void Start()"));
    EXPECT_TRUE(file->Execute("void Stop()"));
    EXPECT_EQ(reports_, (std::vector<std::string>{"started", "stopped"}));
    EXPECT_EQ(script_->GetNestingLevel(), 0u);
}

TEST_F(ScriptFileTest, FunctionsAreFoundByTheirExactDeclaration)
{
    Write("Game.as", "void Update(float timeStep) { Report(timeStep); }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetFunction("void Stop()"), nullptr);
    EXPECT_FALSE(file->Execute("void Stop()"));
    // The failed lookup is tried twice, to check that a second attempt gives the same result as
    // the first.
    EXPECT_FALSE(file->Execute("void Stop()"));
    EXPECT_NE(file->GetFunction("void Update(float)"), nullptr);
    // Repeated lookups of the same declaration are expected to return the same function pointer.
    EXPECT_EQ(file->GetFunction("void Update(float)"), file->GetFunction("void Update(float)"));
    EXPECT_EQ(file->GetFunction("void Update(int)"), nullptr);
    EXPECT_FALSE(file->Execute("void Update(int)", {Variant(1)}));
    EXPECT_TRUE(reports_.empty());
}

TEST_F(ScriptFileTest, ScriptExceptionsStillCountAsRun)
{
    Write("Game.as", "void Fail() { Report(\"before\"); int z = 0; int x = 1 / z; Report(\"after\"); }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    // Execute still returns true although the division raised a script exception. Only the Report
    // before the exception runs.
    EXPECT_TRUE(file->Execute("void Fail()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"before"});
    EXPECT_NE(std::string(script_->GetLastMessage().CString()).find("Divide by zero"), std::string::npos);
}

TEST_F(ScriptFileTest, IncludedFilesComeFirstDepthFirstAndOnce)
{
    // Expected order D, B, C, A: each include is added depth-first before the file that names it.
    // When C names D a second time, D is skipped.
    Write("Scripts/A.as", "#include \"Scripts/B.as\"\n#include \"Scripts/C.as\"\nint a = Mark(\"A\");\n");
    Write("Scripts/B.as", "#include \"Scripts/D.as\"\nint b = Mark(\"B\");\n");
    // C names D again in another letter case: it is added once all the same.
    Write("Scripts/C.as", "#include \"scripts/d.AS\"\nint c = Mark(\"C\");\n");
    Write("Scripts/D.as", "int d = Mark(\"D\");\n");
    ScriptFile* file = Load("Scripts/A.as");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsCompiled()) << script_->GetLastMessage().CString();
    EXPECT_EQ(marks, (std::vector<std::string>{"D", "B", "C", "A"}));
}

TEST_F(ScriptFileTest, IncludeNamesAreTriedBesideTheMainScript)
{
    // Sub/Helper.as is resolved relative to Scripts/, the folder of the main script.
    Write("Scripts/Main.as", "#include \"Sub/Helper.as\"\nvoid Start() { Helper(); }\n");
    // The nested include names a file beside the main script, not beside the file that holds it.
    Write("Scripts/Sub/Helper.as", "#include \"Util.as\"\nvoid Helper() { Util(); Report(\"helper\"); }\n");
    Write("Scripts/Util.as", "void Util() { Report(\"util\"); }\n");
    ScriptFile* file = Load("Scripts/Main.as");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Execute("void Start()"));
    EXPECT_EQ(reports_, (std::vector<std::string>{"util", "helper"}));
}

TEST_F(ScriptFileTest, MissingIncludeFailsTheLoad)
{
    ResourceNotFoundLog log(context_);
    DiagnosticCapture capture;
    Write("Main.as", "#include \"Nowhere.as\"\nvoid Start() {}\n");
    EXPECT_EQ(Load("Main.as"), nullptr);
    EXPECT_NE(std::find(log.names_.begin(), log.names_.end(), "Nowhere.as"), log.names_.end());
    // The expected message names the folder with a trailing slash, so one is added when the path
    // lacks it.
    const std::string dir = dir_.Path().back() == '/' ? dir_.Path() : dir_.Path() + "/";
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Script file 'Main.as': row 1 includes 'Nowhere.as', which was not found in the resource folder " + dir);

    // Told by the file and row that hold the directive, with the name beside the main script also tried.
    Write("Scripts/Main.as", "#include \"Sub/Helper.as\"\nvoid Start() { Helper(); }\n");
    Write("Scripts/Sub/Helper.as", "// Helper\n\n#include \"Gone.as\"\nvoid Helper() {}\n");
    EXPECT_EQ(Load("Scripts/Main.as"), nullptr);
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Script file 'Scripts/Sub/Helper.as': row 3 includes 'Gone.as', which was not found (nor as "
        "'Scripts/Gone.as') in the resource folder " +
            dir);
}

TEST_F(ScriptFileTest, OnlyTopLevelDirectivesWithQuotedNamesAreIncludes)
{
    Write("Lib.as", "void Lib() {}\n");
    // Rejected forms: a directive inside a function body, a directive inside a class body, angle
    // brackets, single quotes, an empty name, and a directive other than include.
    const char* rejected[] = {
        "void f() {\n#include \"Lib.as\"\n}\n",
        "class C { void f() {}\n#include \"Lib.as\"\n}\n",
        "#include <Lib.as>\n",
        "#include 'Lib.as'\n",
        "#include \"\"\n",
        "#pragma once\n",
    };
    for (const char* text : rejected)
    {
        Write("Main.as", text);
        // Releasing everything before each Load makes the cache read the rewritten Main.as instead
        // of returning the resource it already held.
        cache_->ReleaseAllResources(true);
        EXPECT_EQ(Load("Main.as"), nullptr) << text;
    }

    // Comments, whole statements and blocks before the directive do not hide it.
    Write("Main.as",
        "// note\nint x = 1; /* { */\nclass K { int y; }\nvoid g() { if (true) { x = 2; } }\n"
        "#include \"Lib.as\"\nvoid Start() { Lib(); }\n");
    cache_->ReleaseAllResources(true);
    ScriptFile* file = Load("Main.as");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Execute("void Start()"));
}

TEST_F(ScriptFileTest, BlankedDirectivesKeepLinePositions)
{
    Write("Lib.as", "void Lib() {}\n");
    // A directive may spread over lines: its line breaks stay.
    Write("Main.as", "#include\n\"Lib.as\"\nvoid Fail()\n{\n    int z = 0; z = 1 / z;\n}\n");
    ScriptFile* file = Load("Main.as");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Execute("void Fail()"));
    // rfind with position 0 only matches at the start, so this checks that the message begins with
    // "Main.as:5,".
    EXPECT_EQ(std::string(script_->GetLastMessage().CString()).rfind("Main.as:5,", 0), 0u)
        << script_->GetLastMessage().CString();
}

TEST_F(ScriptFileTest, IncludingTheMainFileAddsItTwice)
{
    // Main includes Other, which includes Main again. Main is added a second time, so its
    // definitions appear twice and the load fails.
    Write("Main.as", "#include \"Other.as\"\nvoid Start() {}\n");
    Write("Other.as", "#include \"Main.as\"\n");
    EXPECT_EQ(Load("Main.as"), nullptr);
}

TEST_F(ScriptFileTest, CompileErrorsLeaveTheFileUncompiled)
{
    // Failed resources are returned, so the uncompiled file itself can be inspected.
    cache_->SetReturnFailedResources(true);
    Write("Broken.as", "void Start() { this is not code }\n");
    ScriptFile* file = Load("Broken.as");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->IsCompiled());
    EXPECT_EQ(file->GetFunction("void Start()"), nullptr);
    EXPECT_FALSE(file->Execute("void Start()"));
    EXPECT_EQ(file->CreateObject("Anything"), nullptr);
}

TEST_F(ScriptFileTest, ByteCodeLoadsAndRuns)
{
    // The four-letter "ASBC" ID in front of the saved byte code marks the file as byte code rather
    // than text.
    Write("Game.asc", "ASBC" + ByteCode("void Start() { Report(\"from byte code\"); }\n"));
    ScriptFile* file = Load("Game.asc");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsCompiled());
    EXPECT_TRUE(file->Execute("void Start()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"from byte code"});
}

TEST_F(ScriptFileTest, ByteCodeIsNeverScannedForIncludes)
{
    // Text after the file ID is byte code, even when it holds what looks like a directive.
    Write("Game.asc",
        "ASBC" +
            ByteCode("const String text = \"\\n#include \\\"Missing.as\\\"\\n\";\n"
                     "void Start() { Report(text); }\n"));
    // The log exists before Load, so a not-found event caused by scanning the byte code for
    // includes would be recorded.
    ResourceNotFoundLog log(context_);
    ScriptFile* file = Load("Game.asc");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Execute("void Start()"));
    EXPECT_TRUE(log.names_.empty());
}

TEST_F(ScriptFileTest, TruncatedByteCodeFailsTheLoad)
{
    cache_->SetReturnFailedResources(true);
    const std::string byteCode = ByteCode(
        "class Thing { int value = 3; }\nint Twice(int x) { return 2 * x; }\nvoid Start() { Report(Twice(2)); }\n");
    // Lengths 0, 1, a third, a half, and one byte short of the whole. Each cut is expected to
    // leave the file uncompiled, with Start never run.
    for (size_t length : {size_t(0), size_t(1), byteCode.size() / 3, byteCode.size() / 2, byteCode.size() - 1})
    {
        Write("Cut.asc", "ASBC" + byteCode.substr(0, length));
        cache_->ReleaseAllResources(true);
        ScriptFile* file = Load("Cut.asc");
        ASSERT_NE(file, nullptr);
        EXPECT_FALSE(file->IsCompiled()) << length;
        EXPECT_FALSE(file->Execute("void Start()"));
    }
    EXPECT_TRUE(reports_.empty());
}

TEST_F(ScriptFileTest, ReleasingTheResourceDiscardsTheModule)
{
    asIScriptEngine* engine = script_->GetScriptEngine();
    Write("Game.as", "void Start() {}\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    EXPECT_NE(engine->GetModule("Game.as", asGM_ONLY_IF_EXISTS), nullptr);

    // After release, the module is gone from the engine as well, and the file reports zero memory
    // and no compiled state.
    file->ReleaseModule();
    EXPECT_EQ(file->GetScriptModule(), nullptr);
    EXPECT_FALSE(file->IsCompiled());
    EXPECT_EQ(file->GetMemoryUse(), 0u);
    EXPECT_FALSE(file->Execute("void Start()"));
    EXPECT_EQ(engine->GetModule("Game.as", asGM_ONLY_IF_EXISTS), nullptr);

    // Reloading rebuilds the module from the unchanged file, so Start runs again.
    ASSERT_TRUE(cache_->ReloadResource(file));
    EXPECT_TRUE(file->Execute("void Start()"));
    // Releasing the file through the cache also discards its module in the engine.
    cache_->ReleaseResource(ScriptFile::GetTypeStatic(), "Game.as", true);
    EXPECT_EQ(engine->GetModule("Game.as", asGM_ONLY_IF_EXISTS), nullptr);
}

TEST_F(ScriptFileTest, ReloadReplacesTheModule)
{
    Write("Game.as", "void Start() { Report(\"first\"); }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file->GetFunction("void Start()"), nullptr);
    // The reload reads the new text, so Stop now exists and Start reports "second".
    Write("Game.as", "void Start() { Report(\"second\"); }\nvoid Stop() {}\n");
    ASSERT_TRUE(cache_->ReloadResource(file));
    EXPECT_NE(file->GetFunction("void Stop()"), nullptr);
    EXPECT_TRUE(file->Execute("void Start()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"second"});
}

TEST_F(ScriptFileTest, ArgumentsPassOnlyWhenTheirTypeMatches)
{
    Write("Args.as",
        "void Numbers(int i, float f, bool b, int8 c, uint16 s, uint u) { Report(i); Report(f); Report(b); "
        "Report(int(c)); Report(uint(s)); Report(u); }\n"
        "void Strings(const String&in s, String t) { Report(\"[\" + s + \"][\" + t + \"]\"); }\n"
        "void Handles(ScriptFile@ f, Dictionary@ d) { Report(f is null); Report(d is null); }\n"
        "void Refs(int &out o, float &in i, String &out s) { o = 7; Report(i); s = \"x\"; }\n");
    ScriptFile* file = Load("Args.as");
    ASSERT_NE(file, nullptr);

    // Each case runs one declaration with its arguments and compares everything that was reported.
    // reports_ is cleared before each case.
    struct Case
    {
        const char* declaration;
        VariantVector arguments;
        std::vector<std::string> expected;
    };
    // In the Refs cases, the &out parameters print nothing and the float &in parameter is
    // reported. It gets 1.5 from a float Variant and 0 from an int Variant.
    const Case cases[] = {
        {"void Numbers(int, float, bool, int8, uint16, uint)",
            {Variant(-5), Variant(2.5f), Variant(true), Variant(-2), Variant(65535), Variant(7)},
            {"-5", "2.5", "true", "-2", "65535", "7"}},
        // Values of other types give zeros: no conversion between types.
        {"void Numbers(int, float, bool, int8, uint16, uint)",
            {Variant(2.5f), Variant(3), Variant(1), Variant(true), Variant("9"), Variant(1.0f)},
            {"0", "0", "false", "0", "0", "0"}},
        // Missing arguments keep what preparation gave; extra ones are ignored.
        {"void Numbers(int, float, bool, int8, uint16, uint)", {Variant(4)}, {"4", "0", "false", "0", "0", "0"}},
        {"void Strings(const String&in, String)", {Variant("in"), Variant("copy"), Variant(3)}, {"[in][copy]"}},
        {"void Strings(const String&in, String)", {Variant(12), Variant(Vector3::ONE)}, {"[][]"}},
        {"void Strings(const String&in, String)", {}, {"[][]"}},
        // A handle never receives the address of something else.
        {"void Handles(ScriptFile@, Dictionary@)", {Variant(file), Variant(file)}, {"false", "true"}},
        {"void Handles(ScriptFile@, Dictionary@)", {Variant(static_cast<void*>(file)), Variant(String("d"))},
            {"true", "true"}},
        {"void Handles(ScriptFile@, Dictionary@)", {Variant(static_cast<RefCounted*>(context_.Get()))},
            {"true", "true"}},
        {"void Refs(int&out, float&in, String&out)", {Variant(1), Variant(1.5f), Variant(2)}, {"1.5"}},
        {"void Refs(int&out, float&in, String&out)", {Variant(1), Variant(1), Variant(2)}, {"0"}},
    };
    for (const Case& c : cases)
    {
        reports_.clear();
        // Execute is expected to return true even when arguments are missing, extra or of the
        // wrong type.
        EXPECT_TRUE(file->Execute(c.declaration, c.arguments)) << c.declaration;
        EXPECT_EQ(reports_, c.expected) << c.declaration;
    }
}

TEST_F(ScriptFileTest, ExpiredEngineObjectsPassAsNull)
{
    Write("Args.as", "void Take(ScriptFile@ f) { Report(f is null); }\n");
    Write("Other.as", "void Start() {}\n");
    ScriptFile* file = Load("Args.as");
    ASSERT_NE(file, nullptr);
    // The Variant holds the pointer to Other.as. After the cache releases that file, the test
    // expects the same Variant to pass as null.
    const Variant other(static_cast<RefCounted*>(Load("Other.as")));
    EXPECT_TRUE(file->Execute("void Take(ScriptFile@)", {other}));
    cache_->ReleaseResource(ScriptFile::GetTypeStatic(), "Other.as", true);
    EXPECT_TRUE(file->Execute("void Take(ScriptFile@)", {other}));
    EXPECT_EQ(reports_, (std::vector<std::string>{"false", "true"}));
}

TEST_F(ScriptFileTest, ScriptsSeeTheirOwnFile)
{
    // Scripts see a global named scriptFile for the file that runs them; its compiled property is
    // read here.
    Write("Game.as", "void Start() { Report(scriptFile !is null && scriptFile.compiled); }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Execute("void Start()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"true"});
}

TEST_F(ScriptFileTest, NestedExecutionGetsADeeperContext)
{
    Write("Game.as",
        "int depth = 0;\nvoid Outer() { depth = 1; RunNested(\"void Inner()\"); Report(depth); }\n"
        "void Inner() { Report(\"inner\"); depth = 2; }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    // Set before Outer runs, because Outer calls RunNested, which reads it.
    nestedFile = file;
    EXPECT_TRUE(file->Execute("void Outer()"));
    EXPECT_TRUE(nestedResult);
    // RunNested ran inside a top-level Execute, so it saw level 1; once everything returns, the
    // level is back to 0.
    EXPECT_EQ(nestedLevel, 1u);
    // Inner sets the global depth to 2 before Outer's Report(depth), so the nested call shares the
    // module's globals.
    EXPECT_EQ(reports_, (std::vector<std::string>{"inner", "2"}));
    EXPECT_EQ(script_->GetNestingLevel(), 0u);
}

TEST_F(ScriptFileTest, CreatesObjectsOfScriptObjectClasses)
{
    Write("Game.as",
        "class Good : ScriptObject { Good() { Report(\"made\"); } void Hit(int n) { Report(n); } }\n"
        "class Plain { Plain() { Report(\"plain\"); } }\n"
        "class NoDefault : ScriptObject { NoDefault(int x) {} }\n"
        "class Nested : ScriptObject { Nested() { RunNested(\"void Other()\"); } }\n"
        "void Other() { Report(\"other\"); }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);

    // Good derives from ScriptObject and has a default constructor, so it can be made; its
    // constructor reports "made".
    asIScriptObject* object = file->CreateObject("Good");
    ASSERT_NE(object, nullptr);
    asIScriptFunction* hit = file->GetMethod(object, "void Hit(int)");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(file->GetMethod(object, "void Hit(float)"), nullptr);
    EXPECT_EQ(file->GetMethod(nullptr, "void Hit(int)"), nullptr);
    EXPECT_TRUE(file->Execute(object, hit, {Variant(5)}));
    // A null object fails even though the method itself is valid.
    EXPECT_FALSE(file->Execute(nullptr, hit, {Variant(5)}));
    // The caller releases the object that CreateObject returned.
    object->Release();

    // No object is made for these three: Plain does not derive from ScriptObject, NoDefault has no
    // default constructor, and Missing is not declared. None of their constructors report.
    EXPECT_EQ(file->CreateObject("Plain"), nullptr);
    EXPECT_EQ(file->CreateObject("NoDefault"), nullptr);
    EXPECT_EQ(file->CreateObject("Missing"), nullptr);
    EXPECT_EQ(reports_, (std::vector<std::string>{"made", "5"}));

    // The constructor runs on the context of the current level, so a file execution from inside it
    // finds that context busy.
    nestedFile = file;
    // The result is preset to true, so a false value shows that the nested Execute ran and failed.
    nestedResult = true;
    asIScriptObject* nested = file->CreateObject("Nested");
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(nestedResult);
    nested->Release();
}

TEST_F(ScriptFileTest, DelayedCallsRunOnUpdate)
{
    Write("Game.as", "void Once() { Report(\"once\"); }\nvoid Tick(int n) { Report(n); }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    auto update = [&](float timeStep) {
        VariantMap data;
        data[Update::P_TIMESTEP] = timeStep;
        file->SendEvent(E_UPDATE, data);
    };

    // The negative delay is stored as 0, so Once runs on the next update.
    file->DelayedExecute(-1.0f, false, "void Once()");
    file->DelayedExecute(1.0f, true, "void Tick(int)", {Variant(1)});
    EXPECT_EQ(file->GetDelayedCalls()[0].delay_, 0.0f);
    // A step of 0.5 runs Once and removes it. Tick's delay drops from 1.0 to 0.5, so Tick does not
    // run yet.
    update(0.5f);
    EXPECT_EQ(reports_, std::vector<std::string>{"once"});
    ASSERT_EQ(file->GetDelayedCalls().Size(), 1u);

    // A step of three periods runs a repeating call once and leaves it behind.
    reports_.clear();
    update(3.0f);
    EXPECT_EQ(reports_, std::vector<std::string>{"1"});
    // Worked trace: 0.5 - 3.0 = -2.5, so the call runs once and one period of 1.0 is added back,
    // giving -1.5. The next update of 0.0 finds -1.5 ≤ 0 and runs it again.
    EXPECT_FLOAT_EQ(file->GetDelayedCalls()[0].delay_, -1.5f);
    update(0.0f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"1", "1"}));

    // Clearing a declaration that is not queued leaves the list as it was.
    file->ClearDelayedExecute("void Nothing()");
    EXPECT_EQ(file->GetDelayedCalls().Size(), 1u);
    file->ClearDelayedExecute("void Tick(int)");
    EXPECT_TRUE(file->GetDelayedCalls().Empty());
}

TEST_F(ScriptFileTest, OneLineCommandsCompileInTheDefaultFile)
{
    Write("Game.as", "void Hello() { Report(\"hello\"); }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    // A one-line command can only name functions of the default file; with none set, Hello is
    // unknown.
    EXPECT_FALSE(script_->Execute("Hello()"));
    script_->SetDefaultScriptFile(file);
    EXPECT_EQ(script_->GetDefaultScriptFile(), file);
    EXPECT_TRUE(script_->Execute("Hello()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"hello"});

    cache_->ReleaseResource(ScriptFile::GetTypeStatic(), "Game.as", true);
    // Releasing the default file through the cache also clears it as the default.
    EXPECT_EQ(script_->GetDefaultScriptFile(), nullptr);
    EXPECT_FALSE(script_->Execute("Hello()"));
    // A command that needs no file function still runs without a default file.
    EXPECT_TRUE(script_->Execute("int x = 1"));
}

TEST(ScriptFileAlone, WithoutAScriptEngineNothingLoads)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<ScriptFile> file(new ScriptFile(context));
    // The context has no Script subsystem, so the file has no engine: it cannot compile, run or
    // make objects.
    EXPECT_EQ(file->GetScriptSubsystem(), nullptr);
    EXPECT_FALSE(file->IsCompiled());
    EXPECT_FALSE(file->Execute("void Start()"));
    EXPECT_EQ(file->CreateObject("Thing"), nullptr);
}

TEST_F(ScriptFileTest, ScriptsCallAndQueueTheirOwnFunctions)
{
    Write("Game.as",
        "void Start() { Report(scriptFile.Execute(\"void Other()\")); Report(scriptFile.Execute(\"void None()\"));\n"
        "  scriptFile.DelayedExecute(0.5f, false, \"void Later()\");\n"
        "  scriptFile.DelayedExecute(0.0f, true, \"void Gone()\"); scriptFile.ClearDelayedExecute(\"void Gone()\"); }\n"
        "void Other() { Report(\"other\"); }\nvoid Later() { Report(\"later\"); }\nvoid Gone() {}\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->Execute("void Start()"));
    // Execute from inside a script returns true for Other and false for the undeclared None.
    EXPECT_EQ(reports_, (std::vector<std::string>{"other", "true", "false"}));
    // Gone is queued and then cleared in the same call, so only Later stays, with its 0.5 delay.
    ASSERT_EQ(file->GetDelayedCalls().Size(), 1u);
    EXPECT_EQ(file->GetDelayedCalls()[0].declaration_, "void Later()");
    EXPECT_EQ(file->GetDelayedCalls()[0].delay_, 0.5f);
}

TEST_F(ScriptFileTest, RunawayRecursionEndsInAStackOverflow)
{
    Write("Game.as",
        "int Recurse(int x) { return Recurse(x + 1) + 1; }\n"
        "void Start() { Report(\"before\"); Recurse(0); Report(\"after\"); }\n"
        "void Again() { Report(\"again\"); }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    // Like any script exception, it ends the function without ending the run.
    EXPECT_TRUE(file->Execute("void Start()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"before"});
    const std::string message = script_->GetLastMessage().CString();
    // Only the first 2000 characters are printed when this fails, to keep the output short.
    EXPECT_NE(message.find("Stack overflow"), std::string::npos) << message.substr(0, 2000);
    // The report lists the ends of the call stack, not every one of its levels.
    EXPECT_LT(std::count(message.begin(), message.end(), '\n'), 60) << message.substr(0, 2000);
    EXPECT_NE(message.find("more levels"), std::string::npos);
    EXPECT_NE(message.find("void Start()"), std::string::npos);

    // The context is usable again.
    EXPECT_TRUE(file->Execute("void Again()"));
    EXPECT_EQ(reports_, (std::vector<std::string>{"before", "again"}));
}

TEST_F(ScriptFileTest, DeepButBoundedRecursionStillRuns)
{
    Write("Game.as",
        "int Depth(int x) { return x == 0 ? 0 : Depth(x - 1) + 1; }\n"
        "void Start() { Report(\"\" + Depth(50000)); }\n");
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    // 50000 nested calls are expected to finish normally, so the overflow limit lies above this
    // depth.
    EXPECT_TRUE(file->Execute("void Start()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"50000"});
}

TEST_F(ScriptFileTest, IncludeScanStaysInsideTheText)
{
    // Directives whose name token runs to the end of the text: unterminated heredocs and strings.
    cache_->SetReturnFailedResources(true);
    // Each text ends inside a directive, an unterminated heredoc or string, or an open block
    // comment.
    const char* texts[] = {
        "#include\"\"\"",
        "#include\"\"\"x",
        "#include \"\"\"\n",
        "#include\"\"\"\"",
        "#include\"\"\"\"\"",
        "#include\"",
        "#include \"a",
        "#include\"\"\" void Start() {}",
        "#",
        "#include",
        "#include ",
        "void Start() {} #include\"\"\"",
        "{\"\"\"",
        "/* #include \"x\"",
    };
    for (const char* text : texts)
    {
        Write("Scan.as", text);
        cache_->ReleaseAllResources(true);
        ScriptFile* file = Load("Scan.as");
        ASSERT_NE(file, nullptr) << text;
        // Every text is returned as a stored resource but left uncompiled.
        EXPECT_FALSE(file->IsCompiled()) << text;
    }
}

TEST_F(ScriptFileTest, ScriptTextBeginningWithTheByteCodeIDIsCompiled)
{
    // Only byte code has the library's flag byte, 0 or 1, after the four letters.
    Write("Game.as",
        "ASBCounter counter;\nclass ASBCounter { int count = 4; }\n"
        "void Start() { Report(\"\" + counter.count); }\n");
    // "ASBCounter" starts with the same four letters as the ID, but the next byte is 'o' rather
    // than 0 or 1. The file is therefore compiled as text, and count is 4.
    ScriptFile* file = Load("Game.as");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsCompiled());
    EXPECT_TRUE(file->Execute("void Start()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"4"});
}
