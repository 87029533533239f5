/*
 * Checks the ScriptInstance and ScriptFile API that scripts see: first that each expected
 * declaration is registered with the engine, then that scripts reach their own instance, file,
 * node and scene through it. Each test runs methods of the shared apiScript. Every Report call
 * adds one string to reports_, and the test compares that list with the expected sequence. Tests
 * drive scripts from C++ through Execute, scene updates and attribute writes. They then read back
 * queued delayed calls, component counts, class names and subsystem settings.
 */
#include "ScriptTestSupport.h"

#include <Morvek/Script/ScriptInstance.h>

using namespace Morvek;
using MorvekTest::ScriptHostFixture;

namespace
{

// Api probes self and the two queues of delayed calls. Global runs outside any object, so self is
// null there. NodeApi creates and looks up script objects on nodes and on the scene. Targeter
// holds Node and Scene handles that appear as ID attributes.
const char* apiScript =
    "class Api : ScriptObject {\n"
    "  void Start() { Report(self !is null); Report(self.className); Report(self.scriptFile is scriptFile); }\n"
    "  void Queue() { DelayedExecute(1.0f, false, \"void Later(int)\", {Variant(4)}); }\n"
    "  void QueueOnSelf() { self.DelayedExecute(0.0f, true, \"void Later(int)\", {Variant(9)}); }\n"
    "  void ClearAll() { ClearDelayedExecute(); }\n"
    "  void Later(int n) { Report(\"later \" + n); }\n"
    "  void RunOwn() { Report(self.Execute(\"void Later(int)\", {Variant(1)})); Report(self.Execute(\"void None()\")); }\n"
    "  void Drop() { Remove(); Report(self is null); }\n"
    "  void Rename() { self.className = \"Other\"; }\n"
    "}\n"
    "class Other : ScriptObject { void Start() { Report(\"other\"); } }\n"
    "void Global() { Report(self is null); DelayedExecute(0.0f, false, \"void FromFile()\"); }\n"
    "void FromFile() { Report(\"file\"); }\n"
    "void NodeApi() {\n"
    "  Node@ n = scene.CreateChild(\"Scripted\");\n"
    "  Report(n.CreateScriptObject(scriptFile, \"Missing\") is null); Report(n.CreateScriptObject(scriptFile, \"Missing\") is null);\n"
    "  Report(n.numComponents);\n"
    "  ScriptObject@ a = n.CreateScriptObject(scriptFile, \"Other\"); Report(n.numComponents);\n"
    "  ScriptObject@ b = n.CreateScriptObject(\"Api.as\", \"Other\"); Report(n.numComponents);\n"
    "  Report(a !is null && b !is null && a !is b);\n"
    "  Report(n.GetScriptObject() is a); Report(n.scriptObject is a);\n"
    "  Report(n.GetScriptObject(\"other\") is null); Report(n.GetScriptObject(\"Other\") is a);\n"
    "  Report(n.CreateScriptObject(null, \"Other\") is null);\n"
    "  Report(scene.GetScriptObject() is null); Report(scene.CreateScriptObject(scriptFile, \"Other\") !is null);\n"
    "  Report(scene.scriptObject !is null);\n"
    "}\n"
    "class Targeter : ScriptObject { Node@ target; Scene@ world;\n"
    "  void Show() { Report(target is null ? \"none\" : target.name); Report(world is null ? \"none\" : world.name); } }\n";

// Each test gets a fresh scene with one child node, plus the script compiled once from apiScript.
class ScriptInstanceAPITest : public ScriptHostFixture
{
protected:
    // scene_ is held by a SharedPtr, so the scene and its children live until the fixture is
    // destroyed.
    ScriptInstanceAPITest() : scene_(new Scene(context_))
    {
        file_ = LoadScript("Api.as", apiScript);
        node_ = scene_->CreateChild("Node");
    }

    SharedPtr<Scene> scene_;
    ScriptFile* file_ = nullptr;
    // node_ is a child of scene_ and is not owned by the fixture.
    Node* node_ = nullptr;
};

}

// Builds its own Context and Script instead of using the fixture, so registration runs from
// scratch and its outcome is checked directly.
TEST(ScriptInstanceAPIRegistration, EveryDeclarationIsAccepted)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    SharedPtr<Script> script(new Script(context));
    ASSERT_NE(script->GetScriptEngine(), nullptr);
    EXPECT_TRUE(script->IsAPIValid());
    // A refused registration leaves its message.
    EXPECT_EQ(script->GetLastMessage(), "");
    asIScriptEngine* engine = script->GetScriptEngine();
    asITypeInfo* type = engine->GetTypeInfoByName("ScriptInstance");
    ASSERT_NE(type, nullptr);
    // AngelScript exposes the get_/set_ pairs as properties, which lets scripts write
    // self.className and self.scriptFile. The streamed declaration names the one that failed to
    // resolve.
    for (const char* declaration : {"bool CreateObject(ScriptFile@+, const String&in)",
             "bool Execute(const String&in, const Array<Variant>@+ = null)",
             "void DelayedExecute(float, bool, const String&in, const Array<Variant>@+ = null)",
             "void ClearDelayedExecute(const String&in = String())", "ScriptFile@+ get_scriptFile() const",
             "void set_scriptFile(ScriptFile@+)", "ScriptObject@+ get_scriptObject() const",
             "void set_className(const String&in)", "const String& get_className() const"})
        EXPECT_NE(type->GetMethodByDecl(declaration), nullptr) << declaration;
    // DelayedExecute and ClearDelayedExecute exist both as instance methods and as globals. The
    // global forms queue on the calling object's instance, or on the file when there is none, as
    // ScriptsReachTheirInstance shows.
    for (const char* declaration : {"ScriptInstance@+ get_self()", "void MarkNetworkUpdate()", "void Remove()",
             "void DelayedExecute(float, bool, const String&in, const Array<Variant>@+ = null)",
             "void ClearDelayedExecute(const String&in = String())"})
        EXPECT_NE(engine->GetGlobalFunctionByDecl(declaration), nullptr) << declaration;
}

TEST_F(ScriptInstanceAPITest, TheScriptSubsystemForScripts)
{
    ScriptFile* file = LoadScript("Subsystem.as",
        "void Run() { Report(script !is null); Report(script.executeConsoleCommands);\n"
        "  @script.defaultScriptFile = scriptFile; Report(script.defaultScriptFile is scriptFile);\n"
        "  Report(script.Execute(\"Report(DOXYGEN + C_HEADER)\")); script.executeConsoleCommands = false; }\n");
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->Execute("void Run()"));
    // The fourth report comes from the line run by script.Execute, and the fifth is that call's
    // own result. The checks below confirm that the script's writes reached the C++ subsystem.
    EXPECT_EQ(reports_, (std::vector<std::string>{"true", "true", "true", "1", "true"}));
    EXPECT_EQ(script_->GetDefaultScriptFile(), file);
    EXPECT_FALSE(script_->GetExecuteConsoleCommands());
}

TEST_F(ScriptInstanceAPITest, ScriptFilesAreResourcesToScripts)
{
    // The file's name and the casts with Resource and Object, from inside the file and on one made by a script.
    ScriptFile* file = LoadScript("Resourceful.as",
        "void Start() { String n = scriptFile.name; Resource@ r = scriptFile; Report(n); Report(r.name);\n"
        "  ScriptFile@ back = r; Report(back is scriptFile); Object@ o = scriptFile; ScriptFile@ fromObject = o;\n"
        "  Report(fromObject is scriptFile); Report(scriptFile.typeName);\n"
        "  Report(scriptFile.baseType == StringHash(\"Resource\")); Report(scriptFile.memoryUse > 0);\n"
        "  ScriptFile@ made = ScriptFile(\"Made.as\"); Report(made.name); Report(made.compiled);\n"
        "  Report(ScriptFile().name.empty); Resource@ image = Image(); ScriptFile@ none = image;\n"
        "  Report(none is null); }\n");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(script_->IsAPIValid());
    ASSERT_TRUE(file->Execute("void Start()")) << script_->GetLastMessage().CString();
    // "Made.as" then "false" come from a ScriptFile built by name, which is not compiled. An
    // unnamed ScriptFile has an empty name, and an Image cast to ScriptFile gives null.
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"Resourceful.as", "Resourceful.as", "true", "true", "ScriptFile", "true", "true",
            "Made.as", "false", "true", "true"}));
}

TEST_F(ScriptInstanceAPITest, ScriptsReachTheirInstance)
{
    auto* instance = node_->CreateComponent<ScriptInstance>();
    // CreateObject runs Api's Start, which reports self non-null, the class name, and that
    // self.scriptFile is the file.
    ASSERT_TRUE(instance->CreateObject(file_, "Api"));
    EXPECT_EQ(reports_, (std::vector<std::string>{"true", "Api", "true"}));

    // The global DelayedExecute of an object's method queues on its instance, not on its file.
    ASSERT_TRUE(instance->Execute("void Queue()"));
    // Queue waits 1.0 s, so the call stays queued on the instance and nothing runs yet.
    ASSERT_EQ(instance->GetDelayedCalls().Size(), 1u);
    EXPECT_TRUE(file_->GetDelayedCalls().Empty());
    ASSERT_TRUE(instance->Execute("void ClearAll()"));
    EXPECT_TRUE(instance->GetDelayedCalls().Empty());
    ASSERT_TRUE(instance->Execute("void QueueOnSelf()"));
    reports_.clear();
    // QueueOnSelf uses a delay of 0.0 with repeat on, so the first scene update runs it and
    // reports "later 9".
    scene_->Update(0.1f);
    EXPECT_EQ(reports_, std::vector<std::string>{"later 9"});

    reports_.clear();
    ASSERT_TRUE(instance->Execute("void RunOwn()"));
    // Execute with a declared method runs Later(1) and reports true. "void None()" is not
    // declared, so that call reports false.
    EXPECT_EQ(reports_, (std::vector<std::string>{"later 1", "true", "false"}));

    // From a global function there is no instance; the call goes to the file.
    instance->ClearDelayedExecute();
    reports_.clear();
    ASSERT_TRUE(file_->Execute("void Global()"));
    EXPECT_EQ(file_->GetDelayedCalls().Size(), 1u);
    // Calls queued on the file are run by SendUpdate here, not by scene_->Update. The list holds
    // Global's "true" (self is null) and then FromFile's report.
    SendUpdate(0.1f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"true", "file"}));

    // Renaming the class from script replaces the object.
    reports_.clear();
    ASSERT_TRUE(instance->Execute("void Rename()"));
    EXPECT_EQ(reports_, std::vector<std::string>{"other"});
    // Setting className from script creates an Other object at once, whose Start reports "other".
    EXPECT_EQ(instance->GetClassName(), "Other");
}

TEST_F(ScriptInstanceAPITest, RemoveFromScript)
{
    // The SharedPtr keeps the instance alive after Remove detaches it from node_.
    SharedPtr<ScriptInstance> instance(node_->CreateComponent<ScriptInstance>());
    ASSERT_TRUE(instance->CreateObject(file_, "Api"));
    reports_.clear();
    ASSERT_TRUE(instance->Execute("void Drop()"));
    // Still held here, so still its own instance.
    EXPECT_EQ(reports_, std::vector<std::string>{"false"});
    EXPECT_EQ(node_->GetNumComponents(), 0u);
    // Removal emptied the node and cleared the instance's node pointer, although the instance
    // object still exists.
    EXPECT_EQ(instance->GetNode(), nullptr);
}

TEST_F(ScriptInstanceAPITest, TransformChangesReachTheObject)
{
    Write("Transform.as", "class Watcher : ScriptObject { void TransformChanged() { Report(\"changed\"); } }\n");
    auto* file = cache_->GetResource<ScriptFile>("Transform.as");
    ASSERT_NE(file, nullptr);
    auto* instance = node_->CreateComponent<ScriptInstance>();
    // Watcher only defines TransformChanged, so any report in this test comes from a transform
    // notification.
    ASSERT_TRUE(instance->CreateObject(file, "Watcher"));
    // A node that is stale already tells its new listener at once.
    node_->GetWorldPosition();
    reports_.clear();
    node_->SetPosition(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(reports_, std::vector<std::string>{"changed"});
    // A disabled instance stops listening.
    node_->GetWorldPosition();
    reports_.clear();
    // Disabling takes effect at once: the next SetPosition must produce no report at all.
    instance->SetEnabled(false);
    node_->SetPosition(Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_TRUE(reports_.empty());
}

TEST_F(ScriptInstanceAPITest, NodesCreateAndFindScriptObjects)
{
    // Makes the script's global scene refer to scene_, which NodeApi uses for CreateChild and the
    // scene-level calls.
    script_->SetDefaultScene(scene_);
    scene_->SetName("World");
    ASSERT_TRUE(file_->Execute("void NodeApi()"));
    // The two failed creations return null, but the node still counts 1 component, and the next
    // creation of Other keeps that count at 1. The second Other, made through the file name,
    // brings it to 2. Lookup by class name is case-sensitive: "other" finds nothing. A null file
    // gives null. The scene starts with no script object, then gets one.
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"true", "true", "1", "other", "1", "other", "2", "true", "true", "true", "true",
            "true", "true", "true", "other", "true", "true"}));
}

TEST_F(ScriptInstanceAPITest, NodeHandlesAreStoredAsIDs)
{
    Node* target = scene_->CreateChild("Target");
    scene_->SetName("World");
    auto* instance = node_->CreateComponent<ScriptInstance>();
    ASSERT_TRUE(instance->CreateObject(file_, "Targeter"));
    const AttributeInfo* targetInfo = nullptr;
    for (const AttributeInfo& attr : *instance->GetAttributes())
    {
        if (attr.name_ == "target")
            targetInfo = &attr;
    }
    ASSERT_NE(targetInfo, nullptr);
    // A Node@ field is stored as an int ID with AM_NODEID, not as a handle.
    EXPECT_EQ(targetInfo->type_, VAR_INT);
    EXPECT_EQ(targetInfo->mode_, AM_FILE | AM_NODEID);

    ASSERT_TRUE(instance->SetAttribute("target", Variant(static_cast<int>(target->GetID()))));
    ASSERT_TRUE(instance->SetAttribute("world", Variant(static_cast<int>(scene_->GetID()))));
    // ApplyAttributes turns the written IDs into handles. Show then reads the names of the target
    // node and the scene.
    instance->ApplyAttributes();
    ASSERT_TRUE(instance->Execute("void Show()"));
    EXPECT_EQ(reports_, (std::vector<std::string>{"Target", "World"}));
    // Reading the attribute after apply gives back the ID, not a handle.
    EXPECT_EQ(instance->GetAttribute("target"), Variant(static_cast<int>(target->GetID())));

    // A node that does not exist gives null.
    reports_.clear();
    ASSERT_TRUE(instance->SetAttribute("target", Variant(0x7fffff)));
    instance->ApplyAttributes();
    ASSERT_TRUE(instance->Execute("void Show()"));
    // Only the unresolved target becomes null. The world handle from the earlier apply is
    // unchanged.
    EXPECT_EQ(reports_, (std::vector<std::string>{"none", "World"}));
    // An empty class name releases the script object and the handles it holds while scene_ still
    // exists.
    instance->SetClassName("");
}
