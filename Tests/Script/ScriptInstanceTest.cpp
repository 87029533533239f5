/*
 * Tests ScriptInstance in a test fixture: lifecycle method order on scene updates, objects that
 * cannot be created, the delayed-call queue, event subscriptions, context lookups, destruction and
 * reloading of the file. The fixture registers GetTestScene and Probe as global script functions,
 * then loads one script file with several classes and creates one node in its own scene. The
 * testScene and probe globals are shared between the fixture and these script-callable functions.
 * The constructor resets both, and the destructor clears testScene.
 */
#include "ScriptTestSupport.h"

#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Script/ScriptContextFunctions.h>
#include <Morvek/Script/ScriptInstance.h>

#include <functional>

using namespace Morvek;
using MorvekTest::ScriptHostFixture;

namespace
{

// Globals, because the script calls these through plain cdecl functions with no object pointer.
Scene* testScene = nullptr;

Object* GetTestScene() { return testScene; }

/// What the running script sees of its instance, node and scene.
struct ContextProbe
{
    ScriptInstance* instance = nullptr;
    Node* node = nullptr;
    Scene* scene = nullptr;
    unsigned calls = 0;
};

ContextProbe probe;

// Records what the three context lookups return at the moment a script calls it. The call count
// shows a call happened even when all three are null.
void Probe()
{
    probe.instance = GetScriptContextInstance();
    probe.node = GetScriptContextNode();
    probe.scene = GetScriptContextScene();
    ++probe.calls;
}

// Mover implements every lifecycle method. Starter has no Update or PostUpdate, and Plain does not
// derive from ScriptObject. Listener subscribes in Start, and Prober probes in Start and in Stop,
// where it also reports whether self is null.
const char* lifecycleScript =
    "class Mover : ScriptObject {\n"
    "  void Start() { Report(\"start\"); }\n"
    "  void DelayedStart() { Report(\"delayedstart\"); }\n"
    "  void Update(float t) { Report(\"update \" + t); }\n"
    "  void PostUpdate(float t) { Report(\"post \" + t); }\n"
    "  void FixedUpdate(float) { Report(\"fixed\"); }\n"
    "  void FixedPostUpdate(float) { Report(\"fixedpost\"); }\n"
    "  void Stop() { Report(\"stop\"); }\n"
    "  void Later() { Report(\"later\"); }\n"
    "  void Tick() { Report(\"tick\"); }\n"
    "  void Die() { Remove(); Report(\"after\"); }\n"
    "  void ClearAll() { Report(\"clear\"); ClearDelayedExecute(); }\n"
    "  void Queue() { Report(\"queue\"); DelayedExecute(0.0f, false, \"void Later()\"); }\n"
    "}\n"
    "class Starter : ScriptObject { void Start() { Report(\"start\"); } void Later() { Report(\"later\"); }\n"
    "  void Stop() { Report(\"stop\"); } }\n"
    "class Plain { void Start() { Report(\"plain\"); } }\n"
    "class Listener : ScriptObject {\n"
    "  void Start() { SubscribeToEvent(\"TestEvent\", \"OnTest\"); }\n"
    "  void Update(float) { Report(\"update\"); }\n"
    "  void OnTest(StringHash, VariantMap& data) { Report(\"test \" + data[\"Value\"].GetInt()); }\n"
    "  void DropAll() { UnsubscribeFromAllEvents(); }\n"
    "  void DropScene() { UnsubscribeFromEvents(GetTestScene()); }\n"
    "}\n"
    "class Prober : ScriptObject {\n"
    "  void Start() { Probe(); }\n"
    "  void Stop() { ScriptInstance@ s = self; Report(s is null); Probe(); SendEvent(\"Dying\"); }\n"
    "}\n"
    "void ProbeGlobal() { Probe(); }\n";

class ScriptInstanceTest : public ScriptHostFixture
{
protected:
    ScriptInstanceTest() : scene_(new Scene(context_))
    {
        asIScriptEngine* engine = script_->GetScriptEngine();
        // Registered before LoadScript, since the script names both functions. AngelScript returns
        // a negative code on failure.
        EXPECT_GE(engine->RegisterGlobalFunction("Object@+ GetTestScene()", asFUNCTION(GetTestScene), asCALL_CDECL), 0);
        EXPECT_GE(engine->RegisterGlobalFunction("void Probe()", asFUNCTION(Probe), asCALL_CDECL), 0);
        testScene = scene_;
        probe = ContextProbe();
        file_ = LoadScript("Instance.as", lifecycleScript);
        node_ = scene_->CreateChild("Node");
    }

    ~ScriptInstanceTest() override { testScene = nullptr; }

    // Defaults to the fixture's node. A failed CreateObject is only an EXPECT failure, so the
    // instance may come back without an object.
    ScriptInstance* Create(const char* className, Node* node = nullptr)
    {
        auto* instance = (node ? node : node_)->CreateComponent<ScriptInstance>();
        EXPECT_TRUE(instance->CreateObject(file_, className));
        return instance;
    }

    SharedPtr<Scene> scene_;
    ScriptFile* file_ = nullptr;
    Node* node_ = nullptr;
};

}

TEST_F(ScriptInstanceTest, LifecycleMethodsFollowTheSceneUpdates)
{
    ScriptInstance* instance = Create("Mover");
    EXPECT_EQ(instance->GetTypeName(), "ScriptInstance");
    EXPECT_EQ(instance->GetBaseType(), Component::GetTypeStatic());
    EXPECT_EQ(instance->GetCategory(), "Logic");
    EXPECT_EQ(instance->GetClassName(), "Mover");
    EXPECT_EQ(instance->GetScriptFile(), file_);
    ASSERT_NE(instance->GetScriptObject(), nullptr);
    // Start has already run, inside CreateObject.
    EXPECT_EQ(reports_, std::vector<std::string>{"start"});

    // Delayed calls first, then the one "void DelayedStart()", then "void Update(float)".
    instance->DelayedExecute(0.0f, false, "void Later()");
    reports_.clear();
    // Trace of the first update: the delayed Later runs first, then DelayedStart once, then Update
    // and PostUpdate. The 0.5 step is printed as "0.5".
    scene_->Update(0.5f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"later", "delayedstart", "update 0.5", "post 0.5"}));
    reports_.clear();
    scene_->Update(0.25f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"update 0.25", "post 0.25"}));

    // A disabled node gets no updates; enabled again it resumes without a second "void DelayedStart()".
    reports_.clear();
    node_->SetEnabled(false);
    scene_->Update(0.25f);
    EXPECT_TRUE(reports_.empty());
    node_->SetEnabled(true);
    scene_->Update(0.125f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"update 0.125", "post 0.125"}));
    // Disabling the component itself also stops updates, so the report count stays at 2.
    instance->SetEnabled(false);
    scene_->Update(0.125f);
    EXPECT_EQ(reports_.size(), 2u);

    // "void Stop()" runs once, when the last reference goes.
    reports_.clear();
    node_->RemoveComponent(instance);
    EXPECT_EQ(reports_, std::vector<std::string>{"stop"});
}

TEST_F(ScriptInstanceTest, ObjectsThatCannotBeCreated)
{
    struct Case
    {
        const char* className;
        bool withFile;
    };
    // Four failures: a class that does not exist, a class not derived from ScriptObject, an empty
    // name, and a known class with no file. Each leaves six attributes, with no script fields
    // added.
    const Case cases[] = {{"Unknown", true}, {"Plain", true}, {"", true}, {"Mover", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        auto* instance = node_->CreateComponent<ScriptInstance>();
        EXPECT_FALSE(instance->CreateObject(c.withFile ? file_ : nullptr, c.className));
        EXPECT_EQ(instance->GetScriptObject(), nullptr);
        EXPECT_FALSE(instance->Execute("void Start()"));
        EXPECT_EQ(instance->GetNumAttributes(), 6u);
        // Without an object, delayed calls are not taken.
        instance->DelayedExecute(0.0f, false, "void Later()");
        EXPECT_TRUE(instance->GetDelayedCalls().Empty());
    }
    EXPECT_TRUE(reports_.empty());
}

TEST_F(ScriptInstanceTest, StartOnlyClassSubscribesOnceCallsAreQueued)
{
    ScriptInstance* instance = Create("Starter");
    // Starter has no update methods, so it is not subscribed to scene updates until a delayed call
    // is queued.
    EXPECT_FALSE(instance->HasSubscribedToEvent(scene_, E_SCENEUPDATE));
    EXPECT_FALSE(instance->HasSubscribedToEvent(scene_, E_SCENEPOSTUPDATE));
    instance->DelayedExecute(1.0f, false, "void Later()");
    EXPECT_TRUE(instance->HasSubscribedToEvent(scene_, E_SCENEUPDATE));
    // Two 0.5 s steps reach the 1.0 s delay, so "later" is reported only after the second.
    scene_->Update(0.5f);
    scene_->Update(0.5f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"start", "later"}));
    EXPECT_TRUE(instance->Execute("void Later()"));
    EXPECT_FALSE(instance->Execute("void Missing()"));
}

TEST_F(ScriptInstanceTest, DelayedCallsThatChangeTheirQueueOrRemoveTheInstance)
{
    ScriptInstance* instance = Create("Mover");
    reports_.clear();
    // Trace: Queue runs and appends Later. ClearAll then empties the queue, dropping the repeating
    // Tick and the new Later, so neither reports and the queue ends empty.
    instance->DelayedExecute(0.0f, false, "void Queue()");
    instance->DelayedExecute(0.0f, true, "void ClearAll()");
    instance->DelayedExecute(0.0f, true, "void Tick()");
    scene_->Update(0.0f);
    // The queued call runs in the same pass; clearing the queue ends the pass.
    EXPECT_EQ(reports_, (std::vector<std::string>{"queue", "clear", "delayedstart", "update 0", "post 0"}));
    EXPECT_TRUE(instance->GetDelayedCalls().Empty());

    // A call that removes the instance from its node: the update goes on with the instance held, and the
    // instance goes at its end, running "void Stop()".
    reports_.clear();
    // Die removes the instance and still reports "after". Tick and Update follow, PostUpdate no
    // longer reaches it, and Stop comes last, when the held instance is let go.
    instance->DelayedExecute(0.0f, false, "void Die()");
    instance->DelayedExecute(0.0f, true, "void Tick()");
    scene_->Update(0.0f);
    EXPECT_EQ(reports_, (std::vector<std::string>{"after", "tick", "update 0", "stop"}));
    EXPECT_EQ(node_->GetNumComponents(), 0u);
    reports_.clear();
    // With the instance gone, nothing reports.
    scene_->Update(0.0f);
    EXPECT_TRUE(reports_.empty());
}

TEST_F(ScriptInstanceTest, ScriptEventsGoThroughTheInstance)
{
    ScriptInstance* instance = Create("Listener");
    ASSERT_NE(instance->GetScriptObject(), nullptr);
    // The file holds no event invokers: the subscription made in the object's Start is carried by
    // the instance.
    EXPECT_EQ(file_->GetNumEventInvokers(), 0u);
    auto send = [&](int value) {
        VariantMap data;
        data["Value"] = value;
        // The event is sent by the Script subsystem, with the value in the "Value" entry.
        context_->GetSubsystem<Script>()->SendEvent("TestEvent", data);
    };
    send(1);
    EXPECT_EQ(reports_, std::vector<std::string>{"test 1"});

    // A disabled node gets no script events but keeps its subscriptions.
    reports_.clear();
    node_->SetEnabled(false);
    send(2);
    EXPECT_TRUE(reports_.empty());
    EXPECT_TRUE(instance->HasSubscribedToEvent(StringHash("TestEvent")));
    node_->SetEnabled(true);

    // Dropping all script handlers keeps the scene update.
    ASSERT_TRUE(instance->Execute("void DropAll()"));
    // After DropAll, "TestEvent" no longer reaches the object, while the scene update still does.
    send(3);
    scene_->Update(0.1f);
    EXPECT_EQ(reports_, std::vector<std::string>{"update"});
    EXPECT_TRUE(instance->HasSubscribedToEvent(scene_, E_SCENEUPDATE));

    // Dropping the scene as a sender loses the scene update too.
    ASSERT_TRUE(instance->Execute("void DropScene()"));
    // DropScene unsubscribes from events sent by GetTestScene(), which is scene_, so the scene
    // update subscription goes too.
    EXPECT_FALSE(instance->HasSubscribedToEvent(scene_, E_SCENEUPDATE));
}

TEST_F(ScriptInstanceTest, ContextLookupsFromObjectsAndGlobals)
{
    // Not made the default until the global probe without a default scene has run.
    SharedPtr<Scene> defaultScene(new Scene(context_));
    ScriptInstance* instance = Create("Prober");
    EXPECT_EQ(probe.instance, instance);
    EXPECT_EQ(probe.node, node_);
    EXPECT_EQ(probe.scene, scene_.Get());

    // A global function sees no instance, and the default scene once one is set.
    ASSERT_TRUE(file_->Execute("void ProbeGlobal()"));
    EXPECT_EQ(probe.instance, nullptr);
    EXPECT_EQ(probe.scene, nullptr);
    script_->SetDefaultScene(defaultScene);
    ASSERT_TRUE(file_->Execute("void ProbeGlobal()"));
    EXPECT_EQ(probe.scene, defaultScene.Get());
    // An object on a node still sees its node's scene.
    ASSERT_TRUE(instance->Execute("void Start()"));
    EXPECT_EQ(probe.scene, scene_.Get());
    // Dropping the only reference destroys the default scene, so the next global lookup finds no
    // scene.
    defaultScene.Reset();
    ASSERT_TRUE(file_->Execute("void ProbeGlobal()"));
    EXPECT_EQ(probe.scene, nullptr);

    // Releasing the object while the instance lives: "void Stop()" sees everything.
    reports_.clear();
    // Clearing the class name releases the object while the instance lives. Stop reports "false"
    // because self is not null, and the probe sees the instance and node.
    instance->SetClassName("");
    EXPECT_EQ(reports_, std::vector<std::string>{"false"});
    EXPECT_EQ(probe.instance, instance);
    EXPECT_EQ(probe.node, node_);
}

TEST_F(ScriptInstanceTest, StopDuringDestructionTakesNoReferences)
{
    // Removing the component, removing its node from the scene, and destroying the whole scene: each
    // destroys the instance, and "void Stop()" sees no instance, node or scene to take a handle to.
    const std::vector<std::function<void(ScriptInstance*)>> destroyers = {
        [&](ScriptInstance* instance) { node_->RemoveComponent(instance); },
        [&](ScriptInstance*) { node_->Remove(); },
        [&](ScriptInstance*) { scene_.Reset(); },
    };
    for (unsigned i = 0; i < destroyers.size(); ++i)
    {
        SCOPED_TRACE(i);
        // The third destroyer resets scene_, so each pass recreates it if needed and repoints
        // testScene.
        if (!scene_)
            scene_ = new Scene(context_);
        testScene = scene_;
        node_ = scene_->CreateChild("Node");
        ScriptInstance* instance = Create("Prober");
        // The default scene is set to the scene being destroyed. A null scene in the probe then
        // shows the lookup does not fall back to it during destruction.
        script_->SetDefaultScene(scene_);
        reports_.clear();
        probe = ContextProbe();
        destroyers[i](instance);
        EXPECT_EQ(reports_, std::vector<std::string>{"true"});
        // The probe was reset after Start, so one call means Stop ran exactly once.
        EXPECT_EQ(probe.calls, 1u);
        EXPECT_EQ(probe.instance, nullptr);
        EXPECT_EQ(probe.node, nullptr);
        EXPECT_EQ(probe.scene, nullptr);
    }
}

TEST_F(ScriptInstanceTest, ReloadOfTheFileCreatesANewObject)
{
    ScriptInstance* instance = Create("Starter");
    asIScriptObject* first = instance->GetScriptObject();
    reports_.clear();
    // The file's reload-started event releases the object, running Stop. Reload-finished creates a
    // new one, running Start.
    file_->SendEvent(E_RELOADSTARTED);
    EXPECT_EQ(instance->GetScriptObject(), nullptr);
    file_->SendEvent(E_RELOADFINISHED);
    EXPECT_EQ(reports_, (std::vector<std::string>{"stop", "start"}));
    EXPECT_NE(instance->GetScriptObject(), nullptr);
    (void)first;

    // Setting the same file again while an object exists changes nothing.
    reports_.clear();
    // Setting the same file while an object exists runs neither Stop nor Start.
    EXPECT_TRUE(instance->SetAttribute("Script File", ResourceRef(ScriptFile::GetTypeStatic(), "Instance.as")));
    EXPECT_TRUE(reports_.empty());
    EXPECT_EQ(instance->GetAttribute("Script File"), Variant(ResourceRef(ScriptFile::GetTypeStatic(), "Instance.as")));

    // Once the cache lets the file go, the instance holds none.
    reports_.clear();
    // The object is released first, then the cache drops the file. The attribute then holds a
    // reference with only the type, and no object can be made without a file.
    instance->SetClassName("");
    cache_->ReleaseAllResources(true);
    EXPECT_EQ(instance->GetScriptFile(), nullptr);
    EXPECT_EQ(instance->GetAttribute("Script File"), Variant(ResourceRef(ScriptFile::GetTypeStatic())));
    instance->SetClassName("Starter");
    EXPECT_EQ(instance->GetScriptObject(), nullptr);
}
