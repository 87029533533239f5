// The per-frame calls of script objects reuse one prepared context per nesting level: these tests pin that the
// reuse changes nothing a script can see (call order, lifetimes, "node" of nested calls, failures).
#include "ScriptTestSupport.h"

#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Script/ScriptInstance.h>

#include <algorithm>
#include <cstdint>

using namespace Morvek;
using MorvekTest::ScriptHostFixture;

namespace
{

// Each Walker's constructor pushes a handle into the global walkers array, so objects stay alive
// until Forget or a flag clears it. The destructor's "gone" report shows exactly when an object is
// freed. Start copies the node name into name, so the destructor and opCmp can use it without a
// node. Flags set through Configure, Ask, Replace and Change choose what the next Update does.
const char* dispatchScript =
    "Array<Walker@> walkers;\n"
    "class Walker : ScriptObject {\n"
    "  Walker() { walkers.Push(this); }\n"
    "  ~Walker() { Report(\"gone \" + name); }\n"
    "  String name;\n"
    "  int victim = -1;\n"
    "  bool selfRemove = false;\n"
    "  bool callOther = false;\n"
    "  bool fail = false;\n"
    "  bool spawn = false;\n"
    "  int disable = -1;\n"
    "  String replacement = \"-\";\n"
    "  bool sortAll = false;\n"
    "  bool dropThenAsk = false;\n"
    "  void Start() { name = node.name; }\n"
    "  void Update(float t) {\n"
    "    Report(\"update \" + node.name + \" \" + t);\n"
    "    if (callOther) walkers[1].Tell();\n"
    "    if (victim >= 0) { Node@ n = walkers[victim].Home(); walkers.Clear();"
    " n.RemoveAllComponents(); Report(\"removed\"); }\n"
    "    if (selfRemove) { walkers.Clear(); Remove(); Report(\"after\"); }\n"
    "    if (fail) { Node@ none; none.name = \"x\"; }\n"
    "    if (spawn) { spawn = false; node.parent.CreateChild(\"D\")"
    ".CreateScriptObject(scriptFile, \"Walker\"); Report(\"spawned\"); }\n"
    "    if (disable >= 0) { walkers[disable].Off(); Report(\"disabled\"); }\n"
    "    if (replacement != \"-\") { walkers.Clear(); self.className = replacement; Report(\"replaced \" + name); }\n"
    "    if (sortAll) { Array<Walker@> all = walkers; all.Sort(); Report(\"sorted \" + node.name); }\n"
    "    if (dropThenAsk) { walkers.Clear(); self.className = \"\";"
    " Report(node is null ? \"no node\" : \"node \" + node.name); }\n"
    "  }\n"
    "  void PostUpdate(float t) { Report(\"post \" + node.name + \" \" + t); }\n"
    "  void Tell() { Report(\"tell \" + node.name); }\n"
    "  void Off() { self.enabled = !self.enabled; }\n"
    "  Node@ Home() { return node; }\n"
    "  int opCmp(const Walker@ other) const {\n"
    "    Report(node.name == name ? \"compare\" : \"compare on \" + node.name + \" for \" + name);\n"
    "    return name < other.name ? -1 : (name == other.name ? 0 : 1);\n"
    "  }\n"
    "}\n"
    "void Configure(int index, int victim, bool selfRemove, bool callOther, bool fail) {\n"
    "  walkers[index].victim = victim; walkers[index].selfRemove = selfRemove;\n"
    "  walkers[index].callOther = callOther; walkers[index].fail = fail;\n"
    "}\n"
    "void Forget() { walkers.Clear(); }\n"
    "void Ask(int index, bool sortAll, bool dropThenAsk) {\n"
    "  walkers[index].sortAll = sortAll; walkers[index].dropThenAsk = dropThenAsk;\n"
    "}\n"
    "void Replace(int index, const String&in className) { walkers[index].replacement = className; }\n"
    "void Change(int index, bool spawn, int disable) {\n"
    "  walkers[index].spawn = spawn; walkers[index].disable = disable;\n"
    "}\n"
    "class Starter : ScriptObject {\n"
    "  void DelayedStart() { Report(\"delayed \" + node.name); self.className = \"Walker\"; }\n"
    "  void Update(float t) { Report(\"starter update\"); }\n"
    "}\n"
    "class Idle : ScriptObject {\n"
    "  ~Idle() { Report(\"idle gone\"); }\n"
    "  void Start() { Report(\"idle start \" + node.name); }\n"
    "  void Update(float t) { Report(\"idle \" + node.name); }\n"
    "}\n"
    "class Base : ScriptObject {\n"
    "  void DelayedStart() { Report(\"base delayed \" + node.name); }\n"
    "  void Update(float t) { Report(\"base update \" + node.name); }\n"
    "  void PostUpdate(float t) { Report(\"base post \" + node.name); }\n"
    "}\n"
    "class Derived : Base {\n"
    "  void DelayedStart() override { Report(\"derived delayed \" + node.name); }\n"
    "  void Update(float t) override { Report(\"derived update \" + node.name); Base::Update(t); }\n"
    "}\n"
    "class Heir : Base {}\n"
    "class Switcher : ScriptObject {\n"
    "  void Update(float t) { Report(\"update \" + node.name); }\n"
    "  void Tick(StringHash type, VariantMap& data) { Report(\"tick \" + node.name); }\n"
    "  void Later() { Report(\"later \" + node.name); }\n"
    "}\n";

// Every test starts with A, B and C in creation order, each running a Walker from the shared file.
class ScriptInstanceDispatchTest : public ScriptHostFixture
{
protected:
    ScriptInstanceDispatchTest()
    {
        file_ = LoadScript("Dispatch.as", dispatchScript);
        CreateScene();
    }

    /// Nodes A, B and C, each with a "Walker".
    void CreateScene()
    {
        // Assigning a new scene releases the previous one. instances_ is cleared because its
        // pointers belong to that scene.
        scene_ = new Scene(context_);
        instances_.clear();
        for (const char* name : {"A", "B", "C"})
        {
            Node* node = scene_->CreateChild(name);
            instances_.push_back(node->CreateComponent<ScriptInstance>());
            EXPECT_TRUE(instances_.back()->CreateObject(file_, "Walker"));
        }
    }

    // Arguments are passed in the order of the script function's declaration. An ASSERT failure
    // here returns only from this helper.
    void Configure(int index, int victim, bool selfRemove = false, bool callOther = false, bool fail = false)
    {
        VariantVector parameters{Variant(index), Variant(victim), Variant(selfRemove), Variant(callOther),
            Variant(fail)};
        ASSERT_TRUE(file_->Execute("void Configure(int, int, bool, bool, bool)", parameters));
    }

    // Each call to scene_->Update is one frame: every Update call, then every PostUpdate call.
    void Frames(int count, float timeStep = 0.5f)
    {
        for (int i = 0; i < count; ++i)
            scene_->Update(timeStep);
    }

    SharedPtr<Scene> scene_;
    ScriptFile* file_ = nullptr;
    std::vector<ScriptInstance*> instances_;
};

}

TEST_F(ScriptInstanceDispatchTest, EveryFrameCallsKeepTheirOrderAndArguments)
{
    // The first frame's output is discarded, so the list holds only the two 0.25 frames.
    Frames(1, 0.5f);
    reports_.clear();
    Frames(2, 0.25f);
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"update A 0.25", "update B 0.25", "update C 0.25", "post A 0.25", "post B 0.25",
            "post C 0.25", "update A 0.25", "update B 0.25", "update C 0.25", "post A 0.25", "post B 0.25",
            "post C 0.25"}));
}

TEST_F(ScriptInstanceDispatchTest, EveryFrameCallsTakeEachFramesStepAfterOtherCalls)
{
    // B's update ends in an exception, and a plain call runs on the same context between the frames: the next
    // updates still read the step of their own frame.
    Configure(1, -1, false, false, true);
    reports_.clear();
    Frames(1, 0.25f);
    // A plain script call between frames, which also resets A's flags.
    Configure(0, -1);
    Frames(1, 0.75f);
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"update A 0.25", "update B 0.25", "update C 0.25", "post A 0.25", "post B 0.25",
            "post C 0.25", "update A 0.75", "update B 0.75", "update C 0.75", "post A 0.75", "post B 0.75",
            "post C 0.75"}));
}

TEST_F(ScriptInstanceDispatchTest, RemovedInstancesLetTheirObjectsGoAtOnce)
{
    // With walkers empty, each instance holds the only reference to its object.
    ASSERT_TRUE(file_->Execute("void Forget()"));
    Frames(3);
    // The context that ran A last must not keep A's object alive.
    reports_.clear();
    // Removing the component frees A's object before the call returns.
    instances_[0]->GetNode()->RemoveComponent(instances_[0]);
    EXPECT_EQ(reports_, std::vector<std::string>{"gone A"});
    reports_.clear();
    // An empty class name frees C's object the same way.
    instances_[2]->SetClassName("");
    EXPECT_EQ(reports_, std::vector<std::string>{"gone C"});
    reports_.clear();
    Frames(1);
    EXPECT_EQ(reports_, (std::vector<std::string>{"update B 0.5", "post B 0.5"}));
}

TEST_F(ScriptInstanceDispatchTest, UpdateThatRemovesItsOwnOrAnotherInstance)
{
    struct Case
    {
        int index;
        int victim;
        bool selfRemove;
        std::vector<std::string> reports;
    };
    // SCOPED_TRACE tags each case as index * 10 + victim: 10, 12 and 9.
    const std::vector<Case> cases = {
        // B removes A, whose object the context ran just before: A goes at once, C still updates.
        {1, 0, false,
            {"update A 0.5", "update B 0.5", "gone A", "removed", "update C 0.5", "post B 0.5", "post C 0.5"}},
        // B removes C, which has not run yet this frame.
        {1, 2, false, {"update A 0.5", "update B 0.5", "gone C", "removed", "post A 0.5", "post B 0.5"}},
        // B removes itself: its object survives its own call, then goes.
        {1, -1, true, {"update A 0.5", "update B 0.5", "after", "gone B", "update C 0.5", "post A 0.5", "post C 0.5"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index * 10 + c.victim);
        // Each case clears the previous scene's handles and rebuilds A, B and C. Two frames then
        // run before the flags are set.
        ASSERT_TRUE(file_->Execute("void Forget()"));
        CreateScene();
        Frames(2);
        Configure(c.index, c.victim, c.selfRemove);
        reports_.clear();
        Frames(1);
        EXPECT_EQ(reports_, c.reports);
        ASSERT_TRUE(file_->Execute("void Forget()"));
        reports_.clear();
        scene_.Reset();
        // Two objects remain in each case, and resetting the scene frees both.
        EXPECT_EQ(reports_.size(), 2u);
    }
}

TEST_F(ScriptInstanceDispatchTest, NestedCallsSeeTheirOwnNode)
{
    Configure(0, -1, false, true);
    Frames(1);
    reports_.clear();
    Frames(1);
    // A's update calls Tell on B's object, which reports B's node, before B's own update runs.
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"update A 0.5", "tell B", "update B 0.5", "update C 0.5", "post A 0.5", "post B 0.5",
            "post C 0.5"}));
}

TEST_F(ScriptInstanceDispatchTest, FailedUpdateLeavesTheNextFramesWorking)
{
    Configure(0, -1, false, false, true);
    reports_.clear();
    Frames(2);
    // A's failure is reported nowhere. Both frames still run every call in order.
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"update A 0.5", "update B 0.5", "update C 0.5", "post A 0.5", "post B 0.5",
            "post C 0.5", "update A 0.5", "update B 0.5", "update C 0.5", "post A 0.5", "post B 0.5", "post C 0.5"}));
    ASSERT_TRUE(file_->Execute("void Forget()"));
    reports_.clear();
    scene_.Reset();
    // Resetting the scene frees the objects in reverse creation order.
    EXPECT_EQ(reports_, (std::vector<std::string>{"gone C", "gone B", "gone A"}));
}

TEST_F(ScriptInstanceDispatchTest, UpdateThatAddsOrTogglesInstances)
{
    struct Case
    {
        int index;
        bool spawn;
        int disable;
        std::vector<std::string> reports;
    };
    // Traces read index * 10 + disable: -1, 12 and 20.
    const std::vector<Case> cases = {
        // A new instance subscribes after the others and runs in the same frame, after them.
        {0, true, -1,
            {"update A 0.5", "spawned", "update B 0.5", "update C 0.5", "update D 0.5", "post A 0.5", "post B 0.5",
                "post C 0.5", "post D 0.5"}},
        // B turns C off before C's turn: C runs neither update.
        {1, false, 2, {"update A 0.5", "update B 0.5", "disabled", "post A 0.5", "post B 0.5"}},
        // C turns A off after A's update: A misses only its post-update.
        {2, false, 0, {"update A 0.5", "update B 0.5", "update C 0.5", "disabled", "post B 0.5", "post C 0.5"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index * 10 + c.disable);
        ASSERT_TRUE(file_->Execute("void Forget()"));
        CreateScene();
        // One frame runs before the change, so every Walker has started.
        Frames(1);
        VariantVector parameters{Variant(c.index), Variant(c.spawn), Variant(c.disable)};
        ASSERT_TRUE(file_->Execute("void Change(int, bool, int)", parameters));
        reports_.clear();
        Frames(1);
        EXPECT_EQ(reports_, c.reports);
    }

    // Turned off and on again, A subscribes anew after the others: it now runs last in both updates.
    ASSERT_TRUE(file_->Execute("void Forget()"));
    CreateScene();
    Frames(1);
    // Disabling and re-enabling moves A's subscriptions behind those of B and C.
    instances_[0]->SetEnabled(false);
    instances_[0]->SetEnabled(true);
    reports_.clear();
    Frames(1);
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"update B 0.5", "update C 0.5", "update A 0.5", "post B 0.5", "post C 0.5",
            "post A 0.5"}));
}

TEST_F(ScriptInstanceDispatchTest, DelayedStartThatReplacesItsObject)
{
    // S is created after A, B and C, so its calls come last in each update.
    Node* node = scene_->CreateChild("S");
    auto* instance = node->CreateComponent<ScriptInstance>();
    ASSERT_TRUE(instance->CreateObject(file_, "Starter"));
    ASSERT_TRUE(file_->Execute("void Forget()"));
    reports_.clear();
    Frames(1);
    // The new object's update runs in the frame that created it, in place of the old one's.
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"update A 0.5", "update B 0.5", "update C 0.5", "delayed S", "update S 0.5",
            "post A 0.5", "post B 0.5", "post C 0.5", "post S 0.5"}));
    reports_.clear();
    Frames(1);
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"update A 0.5", "update B 0.5", "update C 0.5", "update S 0.5", "post A 0.5",
            "post B 0.5", "post C 0.5", "post S 0.5"}));
}

TEST_F(ScriptInstanceDispatchTest, UpdateThatLetsGoOfItsOwnObject)
{
    struct Case
    {
        const char* className;
        std::vector<std::string> reports;
    };
    // The object outlives its own call (it still reads its field), goes as soon as the call has returned, and
    // the next instance runs as before; a new object's subscriptions come after the others'.
    const std::vector<Case> cases = {
        {"", {"update A 0.5", "update B 0.5", "replaced B", "gone B", "update C 0.5", "post A 0.5", "post C 0.5"}},
        {"Idle",
            {"update A 0.5", "update B 0.5", "idle start B", "replaced B", "gone B", "update C 0.5", "idle B",
                "post A 0.5", "post C 0.5"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        ASSERT_TRUE(file_->Execute("void Forget()"));
        CreateScene();
        Frames(2);
        // Index 1 selects B. The class name travels as a String to the script's Replace.
        VariantVector parameters{Variant(1), Variant(String(c.className))};
        ASSERT_TRUE(file_->Execute("void Replace(int, const String&in)", parameters));
        reports_.clear();
        Frames(1);
        EXPECT_EQ(reports_, c.reports);
        EXPECT_EQ(instances_[1]->GetClassName(), String(c.className));
        ASSERT_TRUE(file_->Execute("void Forget()"));
        reports_.clear();
        scene_.Reset();
        // A non-empty name leaves Idle's destructor report as the third.
        EXPECT_EQ(reports_.size(), c.className[0] ? 3u : 2u);
    }
}

TEST_F(ScriptInstanceDispatchTest, EveryFrameCallsRunTheObjectsOwnClassMethods)
{
    ASSERT_TRUE(file_->Execute("void Forget()"));
    scene_ = new Scene(context_);
    struct Case
    {
        const char* node;
        const char* className;
    };
    // An override runs in place of its base's method, an inherited method as the base has it.
    for (const Case& c : {Case{"A", "Base"}, Case{"B", "Derived"}, Case{"C", "Heir"}})
        ASSERT_TRUE(scene_->CreateChild(c.node)->CreateComponent<ScriptInstance>()->CreateObject(file_, c.className));
    reports_.clear();
    Frames(2);
    // In the first frame, each instance runs DelayedStart right before its first Update. Derived's
    // Update reports twice through Base::Update, and B has no PostUpdate override, so it reports
    // "base post B".
    EXPECT_EQ(reports_,
        (std::vector<std::string>{"base delayed A", "base update A", "derived delayed B", "derived update B",
            "base update B", "base delayed C", "base update C", "base post A", "base post B", "base post C",
            "base update A", "derived update B", "base update B", "base update C", "base post A", "base post B",
            "base post C"}));
}

TEST_F(ScriptInstanceDispatchTest, NodeSeenByEveryFrameCallsAndWhatTheyRun)
{
    struct Case
    {
        bool sortAll;
        bool dropThenAsk;
        std::vector<std::string> reports;
    };
    // Trace prints 1 for the sort case and 0 for the release case.
    const std::vector<Case> cases = {
        // Comparisons that the sort runs inside B's update (A's, B's and C's objects) each see their own node.
        {true, false,
            {"update A 0.5", "update B 0.5", "sorted B", "update C 0.5", "post A 0.5", "post B 0.5", "post C 0.5"}},
        // B's object, let go of by its own update, has no node for the rest of the call.
        {false, true,
            {"update A 0.5", "update B 0.5", "no node", "gone B", "update C 0.5", "post A 0.5", "post C 0.5"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sortAll);
        ASSERT_TRUE(file_->Execute("void Forget()"));
        CreateScene();
        Frames(1);
        VariantVector parameters{Variant(1), Variant(c.sortAll), Variant(c.dropThenAsk)};
        ASSERT_TRUE(file_->Execute("void Ask(int, bool, bool)", parameters));
        reports_.clear();
        Frames(1);
        std::vector<std::string> compared;
        std::vector<std::string> others;
        for (const std::string& report : reports_)
            (report.rfind("compare", 0) == 0 ? compared : others).push_back(report);
        EXPECT_EQ(others, c.reports);
        EXPECT_EQ(compared, std::vector<std::string>(c.sortAll ? compared.size() : 0, "compare"));
        // Sorting three walkers needs at least two comparisons. Each must report plain "compare",
        // meaning node.name matched name.
        EXPECT_GE(compared.size(), c.sortAll ? 2u : 0u);
        ASSERT_TRUE(file_->Execute("void Forget()"));
        scene_.Reset();
    }
}

TEST_F(ScriptInstanceDispatchTest, SubscriptionsChangedAfterFramesRanTakeEffectOnTheNextFrame)
{
    // Frames already ran before each change, so the instances' scene update handlers were found and kept.
    struct Case
    {
        const char* change;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases = {
        {"script handler for the scene's update", {"update A", "tick B", "update C"}},
        {"scene update unsubscribed", {"update A", "update C"}},
        {"script handler for another scene's update", {"update A", "update B", "update C", "tick B"}},
        {"delayed call queued", {"update A", "later B", "update B", "update C"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.change);
        ASSERT_TRUE(file_->Execute("void Forget()"));
        CreateScene();
        for (ScriptInstance* instance : instances_)
            ASSERT_TRUE(instance->CreateObject(file_, "Switcher"));
        SharedPtr<Scene> other(new Scene(context_));
        // Two frames run first, so the handlers are already kept when the change is made.
        Frames(2);
        ScriptInstance* b = instances_[1];
        const std::string change = c.change;
        if (change == "script handler for the scene's update")
            b->AddEventHandler(scene_, E_SCENEUPDATE, "Tick");
        else if (change == "scene update unsubscribed")
            b->RemoveEventHandler(scene_, E_SCENEUPDATE);
        else if (change == "script handler for another scene's update")
            b->AddEventHandler(other, E_SCENEUPDATE, "Tick");
        else
            b->DelayedExecute(0.0f, false, "void Later()");
        reports_.clear();
        Frames(1);
        other->Update(0.5f);
        EXPECT_EQ(reports_, c.reports);
        // And so on the frame after.
        reports_.clear();
        Frames(1);
        other->Update(0.5f);
        std::vector<std::string> again = c.reports;
        // The delayed call does not repeat, so it is dropped from the second frame's list.
        again.erase(std::remove(again.begin(), again.end(), "later B"), again.end());
        EXPECT_EQ(reports_, again);
        scene_.Reset();
    }
}

TEST_F(ScriptInstanceDispatchTest, InstancesStartOnACacheLine)
{
    // The fields every frame reads take two lines after the first only from a line's start: whichever way an
    // instance is made, the allocation honours the class's alignment.
    std::vector<const void*> made(instances_.begin(), instances_.end());
    // Besides the three from CreateComponent, one instance made through the context and one from
    // cloning a node cover the other ways of creating an instance.
    SharedPtr<Object> loose = context_->CreateObject(ScriptInstance::GetTypeStatic());
    made.push_back(loose.Get());
    Node* clone = instances_[0]->GetNode()->Clone();
    ASSERT_NE(clone, nullptr);
    made.push_back(clone->GetComponent<ScriptInstance>());
    for (const void* instance : made)
    {
        ASSERT_NE(instance, nullptr);
        // Each address must be a multiple of 64 bytes.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(instance) % 64, 0u);
    }
}
