/*
 * Tests the script binding of value and object animations, animation event frames, scene update
 * settings and object category listing. EventLog collects the integer "Value" of every event of
 * one type from any sender. Two local component classes are registered in categories of their own
 * so that the category listing can be checked for sorting. Each script reports values in order,
 * which are compared with fixed lists or, for categories, with a list built from the context.
 */
#include "SceneAPITestSupport.h"

#include <Morvek/Foundation/Sort.h>
#include <Morvek/Scene/Scene.h>

using namespace Morvek;
using MorvekTest::RunResult;
using MorvekTest::SceneScriptFixture;
using MorvekTest::Split;

namespace
{

using SceneScriptAPI = SceneScriptFixture;

// Records the data of one event type from any sender.
class EventLog : public Object
{
    MORVEK_OBJECT(EventLog, Object);

public:
    EventLog(Context* context, StringHash eventType) : Object(context)
    {
        SubscribeToEvent(eventType, MORVEK_HANDLER(EventLog, Handle));
    }

    // A missing "Value" entry reads as 0, which the event-frame test expects for the frame sent
    // without data.
    void Handle(StringHash /*eventType*/, VariantMap& eventData) { values_.push_back(eventData["Value"].GetInt()); }

    std::vector<int> values_;
};

// A component class whose name starts with a lower-case letter, for the byte-wise order of type names.
class lowerCaseThing : public Component
{
    MORVEK_OBJECT(lowerCaseThing, Component);

public:
    explicit lowerCaseThing(Context* context) : Component(context) {}
};

class AnotherThing : public Component
{
    MORVEK_OBJECT(AnotherThing, Component);

public:
    explicit AnotherThing(Context* context) : Component(context) {}
};

}

TEST_F(SceneScriptAPI, AnimatesAttributesWithValueAnimations)
{
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene();
    Node@ n = scene.CreateChild("N");
    ValueAnimation@ slide = ValueAnimation("Slide");
    Report(slide.name);
    Report(int(slide.valueType));
    slide.interpolationMethod = IM_LINEAR;
    slide.SetKeyFrame(0.0f, Variant(Vector3(0, 0, 0)));
    slide.SetKeyFrame(1.0f, Variant(Vector3(10, 0, 0)));
    // A key frame of another type is refused without a word.
    slide.SetKeyFrame(2.0f, Variant("text"));
    Report(int(slide.valueType));
    Report(int(slide.interpolationMethod));
    slide.splineTension = 0.25f;
    Report(slide.splineTension);

    n.SetAttributeAnimation("Position", slide, WM_CLAMP, 2.0f);
    Report(n.GetAttributeAnimation("Position") is slide);
    Report(int(n.GetAttributeAnimationWrapMode("Position")));
    Report(n.GetAttributeAnimationSpeed("Position"));
    scene.Update(0.25f);
    Report(n.position.ToString());

    // The flag only holds the animation still.
    n.animationEnabled = false;
    Report(n.animationEnabled);
    scene.Update(0.25f);
    Report(n.position.ToString());
    n.animationEnabled = true;
    n.SetAttributeAnimationSpeed("Position", 1.0f);
    scene.Update(0.25f);
    Report(n.position.ToString());
    scene.Update(5.0f);
    Report(n.position.ToString());

    // Played once, the animation ends and is dropped.
    n.SetAttributeAnimationWrapMode("Position", WM_ONCE);
    n.position = Vector3(0, 0, 0);
    n.SetAttributeAnimation("Position", slide, WM_ONCE);
    scene.Update(2.0f);
    Report(n.position.ToString());
    Report(n.GetAttributeAnimation("Position") is null);

    // Unknown attributes and missing entries.
    n.SetAttributeAnimation("No Such Attribute", slide);
    Report(n.GetAttributeAnimation("No Such Attribute") is null);
    Report(int(n.GetAttributeAnimationWrapMode("Scale")));
    Report(n.GetAttributeAnimationSpeed("Scale"));

    // Components animate too, and the time scale of the scene applies.
    Component@ mover = n.CreateComponent("Mover");
    ValueAnimation@ ramp = ValueAnimation();
    ramp.SetKeyFrame(0.0f, Variant(0.0f));
    ramp.SetKeyFrame(4.0f, Variant(8.0f));
    mover.SetAttributeAnimation("Speed", ramp, WM_LOOP);
    scene.timeScale = 2.0f;
    scene.Update(0.5f);
    Report(mover.GetAttribute("Speed").GetFloat());
}
)");
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // At speed 2, an update of 0.25 s reaches 0.5 s of the 0-to-10 slide, so x is 5. While
    // disabled the time stays put; back at speed 1, another 0.25 s gives 0.75 s and x is 7.5, and
    // 5 s more clamps x at 10. Played once for 2 s, the node ends at 10 and the animation is
    // removed. For the component, time scale 2 turns 0.5 s into 1 s of the 0-to-8 ramp over 4 s,
    // so Speed is 2.
    EXPECT_EQ(run.reports_, Split("Slide|0|5|0|0.25|true|2|2|5 0 0|false|5 0 0|7.5 0 0|10 0 0|10 0 0|true|true|0|1|2"));
}

TEST_F(SceneScriptAPI, AnimatesWithObjectAnimations)
{
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene();
    Node@ n = scene.CreateChild("N");
    Node@ child = n.CreateChild("Child");
    Component@ mover = child.CreateComponent("Mover");
    ValueAnimation@ move = ValueAnimation();
    move.SetKeyFrame(0.0f, Variant(Vector3(0, 0, 0)));
    move.SetKeyFrame(1.0f, Variant(Vector3(0, 4, 0)));
    ValueAnimation@ speed = ValueAnimation();
    speed.SetKeyFrame(0.0f, Variant(0.0f));
    speed.SetKeyFrame(1.0f, Variant(2.0f));

    ObjectAnimation@ object = ObjectAnimation("Both");
    object.AddAttributeAnimation("Position", move, WM_CLAMP);
    object.AddAttributeAnimation("#0/@Mover/Speed", speed, WM_LOOP, 0.5f);
    Report(object.name);
    Report(object.GetAttributeAnimation("Position") is move);
    Report(object.attributeAnimations["Position"] is move);
    Report(int(object.wrapModes["Position"]));
    Report(object.speeds["#0/@Mover/Speed"]);
    Report(int(object.GetAttributeAnimationWrapMode("#0/@Mover/Speed")));
    Report(object.GetAttributeAnimationSpeed("Position"));
    // Names without an entry.
    Report(object.attributeAnimations["Missing"] is null);
    Report(int(object.wrapModes["Missing"]));
    Report(object.speeds["Missing"]);

    @n.objectAnimation = object;
    Report(n.objectAnimation is object);
    Report(n.GetAttributeAnimation("Position") is move);
    Report(mover.GetAttributeAnimation("Speed") is speed);
    scene.Update(0.5f);
    Report(n.position.ToString());
    Report(mover.GetAttribute("Speed").GetFloat());

    // The objects follow later changes of the object animation.
    object.RemoveAttributeAnimation("Position");
    Report(n.GetAttributeAnimation("Position") is null);
    object.RemoveAttributeAnimation(speed);
    Report(mover.GetAttributeAnimation("Speed") is null);
    Report(object.GetAttributeAnimation("#0/@Mover/Speed") is null);
    @n.objectAnimation = null;
    Report(n.objectAnimation is null);
}
)");
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // After 0.5 s the position is halfway from 0 to 4, giving 0 2 0. The speed animation runs at
    // 0.5, so it reaches 0.25 s of its 0-to-2 ramp, giving 0.5. Names without an entry read as
    // null, wrap mode 0 and speed 1.
    EXPECT_EQ(run.reports_, Split("Both|true|true|2|0.5|0|1|true|0|1|true|true|true|0 2 0|0.5|true|true|true|true"));
}

TEST_F(SceneScriptAPI, EventFramesSendTheNamedEventInAnyLetterCase)
{
    // The log subscribes with an all-lower-case name, while the script's frames use two other
    // spellings. Both arrive, because the names compare without regard to letter case.
    SharedPtr<EventLog> log(new EventLog(context_, StringHash("animationping")));
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene();
    Node@ n = scene.CreateChild("N");
    ValueAnimation@ anim = ValueAnimation();
    anim.SetKeyFrame(0.0f, Variant(Vector3(0, 0, 0)));
    anim.SetKeyFrame(1.0f, Variant(Vector3(1, 0, 0)));
    VariantMap data;
    data["Value"] = 12;
    anim.SetEventFrame(0.5f, "AnimationPing", data);
    anim.SetEventFrame(0.75f, "ANIMATIONPING");
    n.SetAttributeAnimation("Position", anim, WM_CLAMP);
    scene.Update(0.6f);
    scene.Update(0.6f);
}
)");
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // The first 0.6 s update passes the frame at 0.5, which carries Value 12. The second passes
    // the frame at 0.75, which has no data and reads as 0.
    EXPECT_EQ(log->values_, (std::vector<int>{12, 0}));
}

TEST_F(SceneScriptAPI, SteersTheSceneUpdateAndItsSettings)
{
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene("Level");
    Report(scene.updateEnabled);
    scene.updateEnabled = false;
    Report(scene.updateEnabled);
    scene.timeScale = 2.0f;
    scene.Update(0.25f);
    Report(scene.elapsedTime);
    Report(scene.timeScale);
    scene.elapsedTime = 10.0f;
    Report(scene.elapsedTime);
    scene.smoothingConstant = 20.0f;
    scene.snapThreshold = 2.5f;
    Report(scene.smoothingConstant);
    Report(scene.snapThreshold);
    Report(scene.asyncLoading);
    Report(scene.checksum);
    Report(scene.fileName.length);
    Report(scene.requiredPackageFiles.length);
    scene.AddRequiredPackageFile(null);
    Report(scene.requiredPackageFiles.length);
    scene.ClearRequiredPackageFiles();

    scene.RegisterVar("Health");
    scene.RegisterVar("Armor");
    Report(scene.GetVarName(StringHash("Health")));
    scene.UnregisterVar("Health");
    Report(scene.GetVarName(StringHash("Health")).length);
    // The argument means nothing: every name goes.
    scene.UnregisterAllVars("Health");
    Report(scene.GetVarName(StringHash("Armor")).length);

    // IDs and clearing.
    Node@ replicated = scene.CreateChild("R");
    Node@ local = scene.CreateChild("L", LOCAL);
    Report(scene.GetNode(replicated.id) is replicated);
    Report(scene.GetNode(12345) is null);
    Report(scene.GetComponent(12345) is null);
    scene.Clear(false, true);
    Report(scene.numChildren);
    scene.Clear();
    Report(scene.numChildren);
    Report(replicated.scene is null);
}
)");
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // Time advances even with updateEnabled false: Update(0.25) at time scale 2 gives 0.5 elapsed.
    // Adding a null package file changes nothing, and each unregister call empties the names it
    // covers. Clear(false, true) keeps one of the two children, then Clear() removes the rest and
    // leaves the replicated node outside any scene.
    EXPECT_EQ(run.reports_, Split("true|false|0.5|2|10|20|2.5|false|0|0|0|0|Health|0|0|true|true|true|1|0|true"));
}

TEST_F(SceneScriptAPI, ListsObjectCategoriesAndTheirTypesSorted)
{
    // The categories are registered with "Test Movement" before "Another Group", so the sorted
    // listing differs from the registration order. In byte order 'M' comes before 'l', so
    // lowerCaseThing is listed after Marker and Mover.
    context_->RegisterFactory<lowerCaseThing>("Test Movement");
    context_->RegisterFactory<AnotherThing>("Another Group");
    const RunResult run = Run(R"(
void main()
{
    Array<String>@ categories = GetObjectCategories();
    Report(categories.length);
    for (uint i = 0; i < categories.length; ++i)
        Report(categories[i]);
    Array<String>@ types = GetObjectsByCategory("Test Movement");
    for (uint i = 0; i < types.length; ++i)
        Report(types[i]);
    // Category names compare with their letter case.
    Report(GetObjectsByCategory("test movement").length);
    Report(GetObjectsByCategory("") !is null);
}
)");
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);

    // The expected categories are every category the context knows, sorted with the engine's Sort,
    // so the check holds whatever else is registered.
    Vector<String> expected;
    for (auto i = context_->GetObjectCategories().Begin(); i != context_->GetObjectCategories().End(); ++i)
        expected.Push(i->first_);
    Sort(expected.Begin(), expected.End());
    std::vector<std::string> reports{std::to_string(expected.Size())};
    for (const String& name : expected)
        reports.push_back(name.CString());
    // The three type names in "Test Movement" follow, then 0 for the lower-case query, because
    // category names compare with letter case, and then true for the empty name.
    for (const char* type : {"Marker", "Mover", "lowerCaseThing", "0", "true"})
        reports.push_back(type);
    EXPECT_EQ(run.reports_, reports);
    // The test's own categories were registered out of order.
    EXPECT_GE(expected.Size(), 2u);
}
