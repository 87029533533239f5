/*
 * Exercises Animatable through a test type, Animated, whose four registered attributes are driven
 * by ValueAnimation key frames. Animated subscribes to a Clock's attribute animation update when
 * its first record appears and unsubscribes when its last goes. So each Clock::Tick advances every
 * record by time step times speed, writes the interpolated values and calls ApplyAttributes.
 * Counters and the objectCalls_ log record the add and remove callbacks and the object-animation
 * hook. onSetPosition_ lets a test run code in the middle of an update, and Releaser drops the
 * last reference to an object from inside an event that object sends.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Animatable.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Stands in for a scene: sends the animation update with a time step.
class Clock : public Object
{
    MORVEK_OBJECT(Clock, Object);

public:
    explicit Clock(Context* context) : Object(context) {}

    // P_SCENE is set to the clock itself; listeners subscribe to this sender, and the time step
    // travels as a float.
    void Tick(float timeStep)
    {
        using namespace AttributeAnimationUpdate;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_SCENE] = this;
        eventData[P_TIMESTEP] = timeStep;
        SendEvent(E_ATTRIBUTEANIMATIONUPDATE, eventData);
    }
};

// An animatable object that, like nodes and components, listens to its clock's update while it has
// attribute animations.
class Animated : public Animatable
{
    MORVEK_OBJECT(Animated, Animatable);

public:
    Animated(Context* context, Clock* clock = nullptr) : Animatable(context), clock_(clock) {}

    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Animated>();
        // Float is registered with AM_DEFAULT and the other three with AM_FILE; in these tests
        // only Float shows up among the animated network attributes.
        MORVEK_ATTRIBUTE("Float", float, float_, 0.0f, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Color", Color, color_, Color::WHITE, AM_FILE);
        // Position goes through GetPosition and SetPosition, so animating it also runs
        // onSetPosition_.
        MORVEK_ACCESSOR_ATTRIBUTE("Position", GetPosition, SetPosition, Vector3, Vector3::ZERO, AM_FILE);
        MORVEK_ATTRIBUTE("Count", int, count_, 0, AM_FILE);
    }

    const Vector3& GetPosition() const { return position_; }
    void SetPosition(const Vector3& position)
    {
        position_ = position;
        if (onSetPosition_)
            onSetPosition_();
    }

    // Counts the calls; the tests see one per update that wrote values.
    void ApplyAttributes() override { ++applied_; }

    void OnAttributeAnimationAdded() override
    {
        ++added_;
        // Size() == 1 means the record just added is the first, so the object subscribes once
        // however many animations follow.
        if (clock_ && GetAttributeAnimationInfos().Size() == 1)
            SubscribeToEvent(clock_, E_ATTRIBUTEANIMATIONUPDATE, MORVEK_HANDLER(Animated, HandleUpdate));
    }

    void OnAttributeAnimationRemoved() override
    {
        ++removed_;
        // The last record is gone, so the object stops listening to the clock.
        if (clock_ && GetAttributeAnimationInfos().Empty())
            UnsubscribeFromEvent(clock_, E_ATTRIBUTEANIMATIONUPDATE);
    }

    void SetObjectAttributeAnimation(const String& name, ValueAnimation* attributeAnimation, WrapMode wrapMode,
        float speed) override
    {
        // "+" for an animation handed in and "-" for a null one, followed by the full entry name,
        // so tests can read which hook calls came in what order.
        objectCalls_.push_back(std::string(attributeAnimation ? "+" : "-") + name.CString());
        Animatable::SetObjectAttributeAnimation(name, attributeAnimation, wrapMode, speed);
    }

    void HandleUpdate(StringHash, VariantMap& eventData)
    {
        const Variant& timeStep = eventData[AttributeAnimationUpdate::P_TIMESTEP];
        // A time step that is not a float counts as zero and advances nothing.
        UpdateAttributeAnimations(timeStep.GetType() == VAR_FLOAT ? timeStep.GetFloat() : 0.0f);
    }

    // Null when made without a clock; the object then never subscribes and advances only through
    // direct UpdateAttributeAnimations calls.
    Clock* clock_;
    float float_ = 0.0f;
    Color color_;
    Vector3 position_;
    int count_ = 0;
    int applied_ = 0;
    int added_ = 0;
    int removed_ = 0;
    std::vector<std::string> objectCalls_;
    // Run after every position change, including those made by an animation update.
    std::function<void()> onSetPosition_;
};

// Releases the object it holds when that object sends an event.
class Releaser : public Object
{
    MORVEK_OBJECT(Releaser, Object);

public:
    Releaser(Context* context, Object* sender, StringHash eventType) : Object(context)
    {
        SubscribeToEvent(sender, eventType, MORVEK_HANDLER(Releaser, HandleEvent));
    }
    // When held_ holds the last reference, resetting it destroys the sender while that sender is
    // still sending.
    void HandleEvent(StringHash, VariantMap&) { held_.Reset(); }
    SharedPtr<Object> held_;
};

class AnimatableTest : public ::testing::Test
{
protected:
    // The factory and the attribute descriptions must exist before any attribute name can be
    // animated.
    void SetUp() override { Animated::RegisterObject(context_); }

    // Every object made here is tied to clock_, so Tick reaches it once it has an animation.
    SharedPtr<Animated> Make() { return SharedPtr<Animated>(new Animated(context_, clock_)); }

    // Float values from 0 to 10 over one second.
    SharedPtr<ValueAnimation> FloatAnimation(float from = 0.0f, float to = 10.0f)
    {
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        animation->SetKeyFrame(0.0f, Variant(from));
        // Keys 0 at time 0 and 10 at time 1 interpolate to 2.5 at 0.25 and 7.5 at 0.75.
        animation->SetKeyFrame(1.0f, Variant(to));
        return animation;
    }

    SharedPtr<ValueAnimation> ColorAnimation()
    {
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        animation->SetKeyFrame(0.0f, Variant(Color::BLACK));
        // Black to white over two seconds: grey 0.5 at time 1 and 0.75 at 1.5, with alpha staying
        // 1.
        animation->SetKeyFrame(2.0f, Variant(Color::WHITE));
        return animation;
    }

    SharedPtr<Context> context_{new Context()};
    SharedPtr<Clock> clock_{new Clock(context_)};
    MorvekTest::TempDirectory dir_;
};

TEST_F(AnimatableTest, AnimationsAdvanceOnTheUpdateAndApplyTheirValues)
{
    SharedPtr<Animated> object = Make();
    object->SetAttributeAnimation("Float", FloatAnimation());
    EXPECT_EQ(object->added_, 1);
    // Time 0.25 gives 2.5, a further 0.5 reaches 0.75 and 7.5, and another 0.5 reaches 1.25, which
    // the loop plays as 0.25, so 2.5 again.
    clock_->Tick(0.25f);
    EXPECT_EQ(object->float_, 2.5f);
    EXPECT_EQ(object->applied_, 1);
    clock_->Tick(0.5f);
    EXPECT_EQ(object->float_, 7.5f);
    // Looping by default.
    clock_->Tick(0.5f);
    EXPECT_EQ(object->float_, 2.5f);

    // Through an accessor.
    SharedPtr<ValueAnimation> position(new ValueAnimation(context_));
    position->SetKeyFrame(0.0f, Variant(Vector3::ZERO));
    position->SetKeyFrame(1.0f, Variant(Vector3(4.0f, 0.0f, -4.0f)));
    // Clamp is given for Position; one more 0.25 puts it a quarter of the way to (4, 0, -4), that
    // is (1, 0, -1), while Float's time 1.5 plays as 0.5, giving 5.
    object->SetAttributeAnimation("Position", position, WM_CLAMP);
    EXPECT_EQ(object->added_, 2);
    clock_->Tick(0.25f);
    EXPECT_EQ(object->position_, Vector3(1.0f, 0.0f, -1.0f));
    EXPECT_EQ(object->float_, 5.0f);

    // Disabled: nothing advances.
    object->SetAnimationEnabled(false);
    EXPECT_FALSE(object->GetAnimationEnabled());
    clock_->Tick(0.25f);
    EXPECT_EQ(object->float_, 5.0f);
    // The stored time stays 1.5 while disabled; re-enabled, 0.25 more makes 1.75, played as 0.75
    // and 7.5.
    EXPECT_EQ(object->GetAttributeAnimationInfo("Float")->GetTime(), 1.5f);
    object->SetAnimationEnabled(true);
    clock_->Tick(0.25f);
    EXPECT_EQ(object->float_, 7.5f);
}

// Most objects are never animated; every query, removal, load and save of such an object answers as for
// one without animations, and its first animation afterwards starts as on a fresh object.
TEST_F(AnimatableTest, AnObjectNeverAnimatedAnswersEveryQueryAndTakesAFirstAnimationLater)
{
    SharedPtr<Animated> object = Make();
    EXPECT_EQ(object->GetObjectAnimation(), nullptr);
    EXPECT_TRUE(object->GetAttributeAnimationInfos().Empty());
    EXPECT_TRUE(object->GetAnimatedNetworkAttributes().Empty());
    EXPECT_EQ(object->GetAttributeAnimationInfo("Float"), nullptr);
    EXPECT_EQ(object->GetAttributeAnimation("Float"), nullptr);
    EXPECT_EQ(object->GetAttributeAnimationWrapMode("Float"), WM_LOOP);
    EXPECT_EQ(object->GetAttributeAnimationSpeed("Float"), 1.0f);

    // Each call concerns a record that does not exist and leaves the object as it was, including a
    // null object animation and an update with nothing to advance.
    object->SetAttributeAnimation("Float", nullptr);
    object->SetAttributeAnimationWrapMode("Float", WM_CLAMP);
    object->SetAttributeAnimationSpeed("Float", 2.0f);
    object->SetObjectAnimation(nullptr);
    object->UpdateAttributeAnimations(0.5f);
    // Refused animations leave it as it was.
    object->SetAttributeAnimation("Unknown", FloatAnimation());
    object->SetAttributeAnimation("Float", ColorAnimation());
    EXPECT_EQ(object->added_, 0);
    EXPECT_EQ(object->removed_, 0);
    EXPECT_EQ(object->applied_, 0);
    EXPECT_TRUE(object->GetAttributeAnimationInfos().Empty());

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("object");
    // Saving writes no animation elements, and loading adds none and calls no added hook.
    ASSERT_TRUE(object->SaveXML(root));
    EXPECT_FALSE(root.GetChild("objectanimation"));
    EXPECT_FALSE(root.GetChild("attributeanimation"));
    ASSERT_TRUE(object->LoadXML(root));
    EXPECT_EQ(object->GetObjectAnimation(), nullptr);
    EXPECT_TRUE(object->GetAttributeAnimationInfos().Empty());
    EXPECT_EQ(object->added_, 0);

    // Clamp and speed 2: the 0.25 tick advances 0.5 of animation time, giving 5.
    object->SetAttributeAnimation("Float", FloatAnimation(), WM_CLAMP, 2.0f);
    EXPECT_EQ(object->added_, 1);
    EXPECT_EQ(object->GetAttributeAnimationInfos().Size(), 1u);
    EXPECT_TRUE(object->GetAnimatedNetworkAttributes().Contains("Float"));
    const int applied = object->applied_;
    clock_->Tick(0.25f);
    EXPECT_EQ(object->float_, 5.0f);
    EXPECT_EQ(object->applied_, applied + 1);

    // Another object stays without any.
    SharedPtr<Animated> other = Make();
    EXPECT_TRUE(other->GetAttributeAnimationInfos().Empty());
    EXPECT_TRUE(other->GetAnimatedNetworkAttributes().Empty());
}

TEST_F(AnimatableTest, SettingTheSameAnimationAgainChangesOnlyWrapModeAndSpeed)
{
    SharedPtr<Animated> object = Make();
    SharedPtr<ValueAnimation> animation = FloatAnimation();
    object->SetAttributeAnimation("Float", animation, WM_LOOP, -1.0f);
    // A new record clamps a negative speed.
    EXPECT_EQ(object->GetAttributeAnimationSpeed("Float"), 0.0f);
    // Same animation with speed 1 keeps the record, so the 0.5 tick advances its time to 0.5.
    object->SetAttributeAnimation("Float", animation, WM_CLAMP, 1.0f);
    clock_->Tick(0.5f);
    object->SetAttributeAnimation("Float", animation, WM_ONCE, -2.0f);
    EXPECT_EQ(object->GetAttributeAnimationWrapMode("Float"), WM_ONCE);
    // Stored unchanged for an existing record, and the running time continues.
    EXPECT_EQ(object->GetAttributeAnimationSpeed("Float"), -2.0f);
    EXPECT_EQ(object->GetAttributeAnimationInfo("Float")->GetTime(), 0.5f);
    EXPECT_EQ(object->added_, 1);

    // The speed setter stores negative values too, unlike a new record.
    object->SetAttributeAnimationSpeed("Float", -4.0f);
    EXPECT_EQ(object->GetAttributeAnimationSpeed("Float"), -4.0f);
    object->SetAttributeAnimationWrapMode("Float", WM_CLAMP);
    EXPECT_EQ(object->GetAttributeAnimationWrapMode("Float"), WM_CLAMP);
    // No effect without a record.
    object->SetAttributeAnimationSpeed("Color", 3.0f);
    object->SetAttributeAnimationWrapMode("Color", WM_ONCE);
    EXPECT_EQ(object->GetAttributeAnimationSpeed("Color"), 1.0f);
    EXPECT_EQ(object->GetAttributeAnimationWrapMode("Color"), WM_LOOP);
    EXPECT_EQ(object->GetAttributeAnimation("Color"), nullptr);

    // Another animation for the same attribute starts a new record without another added call.
    SharedPtr<ValueAnimation> other = FloatAnimation(100.0f, 200.0f);
    // The record is replaced, so its time restarts at 0.
    object->SetAttributeAnimation("Float", other);
    EXPECT_EQ(object->GetAttributeAnimation("Float"), other);
    EXPECT_EQ(object->GetAttributeAnimationInfo("Float")->GetTime(), 0.0f);
    EXPECT_EQ(object->added_, 1);
}

TEST_F(AnimatableTest, MismatchedTypesAndUnknownNamesChangeNothing)
{
    SharedPtr<Animated> object = Make();
    SharedPtr<ValueAnimation> floats = FloatAnimation();
    object->SetAttributeAnimation("Float", floats, WM_CLAMP, 2.0f);
    // Refused in turn: a colour animation for Float, a float animation for Color, lower-case
    // "float" since names compare exactly, an unknown name, and an animation without key frames
    // for Count.
    object->SetAttributeAnimation("Float", ColorAnimation());
    object->SetAttributeAnimation("Color", floats);
    object->SetAttributeAnimation("float", floats);
    object->SetAttributeAnimation("Missing", floats);
    object->SetAttributeAnimation("Count", SharedPtr<ValueAnimation>(new ValueAnimation(context_)));
    // The Float record keeps its animation and its Clamp wrap mode through all the refusals.
    EXPECT_EQ(object->GetAttributeAnimation("Float"), floats);
    EXPECT_EQ(object->GetAttributeAnimationWrapMode("Float"), WM_CLAMP);
    EXPECT_EQ(object->GetAttributeAnimationInfos().Size(), 1u);
    EXPECT_EQ(object->added_, 1);
    EXPECT_EQ(object->removed_, 0);

    // Removing what is not there does nothing.
    object->SetAttributeAnimation("Color", nullptr);
    EXPECT_EQ(object->removed_, 0);
    object->SetAttributeAnimation("Float", nullptr);
    // Removing the only record fires the removed hook once.
    EXPECT_EQ(object->removed_, 1);
    EXPECT_TRUE(object->GetAttributeAnimationInfos().Empty());
}

TEST_F(AnimatableTest, OnceAnimationsAreRemovedAfterApplyingTheirEnd)
{
    SharedPtr<Animated> object = Make();
    // Float plays once and Color loops.
    object->SetAttributeAnimation("Float", FloatAnimation(), WM_ONCE);
    object->SetAttributeAnimation("Color", ColorAnimation(), WM_LOOP);
    clock_->Tick(0.5f);
    EXPECT_EQ(object->float_, 5.0f);
    // Float reaches its end time 1 after 0.5 + 0.5, writes 10 and its record is removed with one
    // removed call; Color at time 1 of its two-second ramp is 0.5 grey.
    clock_->Tick(0.5f);
    EXPECT_EQ(object->float_, 10.0f);
    EXPECT_EQ(object->GetAttributeAnimation("Float"), nullptr);
    EXPECT_EQ(object->removed_, 1);
    EXPECT_EQ(object->color_, Color(0.5f, 0.5f, 0.5f, 1.0f));
    // The loop goes on.
    clock_->Tick(0.5f);
    // Float keeps 10 without a record; Color at time 1.5 gives 0.75.
    EXPECT_EQ(object->float_, 10.0f);
    EXPECT_EQ(object->color_, Color(0.75f, 0.75f, 0.75f, 1.0f));

    // An animation without enough key frames ends at its first update.
    SharedPtr<ValueAnimation> single(new ValueAnimation(context_));
    single->SetKeyFrame(0.0f, Variant(1.0f));
    object->SetAttributeAnimation("Float", single);
    clock_->Tick(0.1f);
    EXPECT_EQ(object->GetAttributeAnimation("Float"), nullptr);
    // The single key frame's value 1 is never written: float_ keeps 10 when the record disappears.
    EXPECT_EQ(object->float_, 10.0f);
}

TEST_F(AnimatableTest, ReplicatedAttributesAreTracked)
{
    SharedPtr<Animated> object = Make();
    object->SetAttributeAnimation("Float", FloatAnimation());
    object->SetAttributeAnimation("Color", ColorAnimation());
    // Color is animated as well but, registered AM_FILE, is not listed.
    EXPECT_EQ(object->GetAnimatedNetworkAttributes().Size(), 1u);
    EXPECT_TRUE(object->GetAnimatedNetworkAttributes().Contains("Float"));
    object->SetAttributeAnimation("Float", nullptr);
    EXPECT_TRUE(object->GetAnimatedNetworkAttributes().Empty());
}

TEST_F(AnimatableTest, ObjectAnimationsApplyFollowAndLeave)
{
    SharedPtr<Animated> object = Make();
    SharedPtr<ValueAnimation> direct = ColorAnimation();
    object->SetAttributeAnimation("Color", direct);

    SharedPtr<ObjectAnimation> objectAnimation(new ObjectAnimation(context_));
    // The entry's wrap mode and speed carry over to the object's record; speed 2 turns the 0.25
    // tick into time 0.5, giving 5.
    objectAnimation->AddAttributeAnimation("Float", FloatAnimation(), WM_CLAMP, 2.0f);
    object->SetObjectAnimation(objectAnimation);
    EXPECT_EQ(object->GetObjectAnimation(), objectAnimation);
    EXPECT_EQ(object->GetAttributeAnimationWrapMode("Float"), WM_CLAMP);
    EXPECT_EQ(object->GetAttributeAnimationSpeed("Float"), 2.0f);
    clock_->Tick(0.25f);
    EXPECT_EQ(object->float_, 5.0f);

    // Later additions and removals are followed.
    SharedPtr<ValueAnimation> position(new ValueAnimation(context_));
    position->SetKeyFrame(0.0f, Variant(Vector3::ZERO));
    position->SetKeyFrame(1.0f, Variant(Vector3::ONE));
    objectAnimation->AddAttributeAnimation("Position", position, WM_ONCE);
    EXPECT_EQ(object->GetAttributeAnimation("Position"), position);
    objectAnimation->RemoveAttributeAnimation("Position");
    EXPECT_EQ(object->GetAttributeAnimation("Position"), nullptr);

    // The same object animation again changes nothing.
    object->objectCalls_.clear();
    object->SetObjectAnimation(objectAnimation);
    EXPECT_TRUE(object->objectCalls_.empty());

    // Clearing removes exactly the animations it owns.
    object->SetObjectAnimation(nullptr);
    // Position was already removed, so Float is the only entry to undo; Color was set directly and
    // stays.
    EXPECT_EQ(object->objectCalls_, (std::vector<std::string>{"-Float"}));
    EXPECT_EQ(object->GetAttributeAnimation("Float"), nullptr);
    EXPECT_EQ(object->GetAttributeAnimation("Color"), direct);
    // No longer followed.
    objectAnimation->AddAttributeAnimation("Position", position);
    EXPECT_EQ(object->GetAttributeAnimation("Position"), nullptr);
}

TEST_F(AnimatableTest, EntriesGoThroughTheObjectHookWithTheirNames)
{
    SharedPtr<Animated> object = Make();
    SharedPtr<ObjectAnimation> objectAnimation(new ObjectAnimation(context_));
    objectAnimation->AddAttributeAnimation("#1/@Light#0/Color", ColorAnimation());
    objectAnimation->AddAttributeAnimation("Float", FloatAnimation());
    object->SetObjectAnimation(objectAnimation);
    // Entries reach the hook in the order they were added, the path name passed as is.
    EXPECT_EQ(object->objectCalls_, (std::vector<std::string>{"+#1/@Light#0/Color", "+Float"}));
    // The path names no attribute of this object: only "Float" is animated here.
    EXPECT_EQ(object->GetAttributeAnimationInfos().Size(), 1u);

    // Replacing the object animation removes the old one's entries first.
    SharedPtr<ObjectAnimation> next(new ObjectAnimation(context_));
    next->AddAttributeAnimation("Color", ColorAnimation());
    object->objectCalls_.clear();
    object->SetObjectAnimation(next);
    // The old Float record is removed before Color arrives; the path entry, which never became a
    // record here, gets no removal call.
    EXPECT_EQ(object->objectCalls_, (std::vector<std::string>{"-Float", "+Color"}));
    objectAnimation->RemoveAttributeAnimation("Float");
    // The old object animation is no longer followed, so removing its Float entry logs nothing.
    EXPECT_EQ(object->objectCalls_.size(), 2u);
}

TEST_F(AnimatableTest, LoadingAnObjectAnimationInUseKeepsNamesItNoLongerHas)
{
    SharedPtr<Animated> object = Make();
    SharedPtr<ObjectAnimation> objectAnimation(new ObjectAnimation(context_));
    objectAnimation->AddAttributeAnimation("Float", FloatAnimation());
    objectAnimation->AddAttributeAnimation("Color", ColorAnimation());
    object->SetObjectAnimation(objectAnimation);

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    // The loaded animation has only Color, running from red to blue over one second.
    ASSERT_TRUE(xml->FromString("<objectanimation><attributeanimation name=\"Color\" speed=\"1\">"
                                "<keyframe time=\"0\" type=\"Color\" value=\"1 0 0 1\"/>"
                                "<keyframe time=\"1\" type=\"Color\" value=\"0 0 1 1\"/>"
                                "</attributeanimation></objectanimation>"));
    ASSERT_TRUE(objectAnimation->LoadXML(xml->GetRoot()));
    // Float, which the object animation no longer has, stays on the object.
    EXPECT_NE(object->GetAttributeAnimation("Float"), nullptr);
    EXPECT_EQ(object->GetAttributeAnimation("Color"), objectAnimation->GetAttributeAnimation("Color"));
    clock_->Tick(0.5f);
    // Color now plays the newly loaded animation, at time 0.5 halfway from red to blue.
    EXPECT_EQ(object->color_, Color(0.5f, 0.0f, 0.5f, 1.0f));
}

TEST_F(AnimatableTest, XMLThroughRealFileRestoresAttributeAndObjectAnimations)
{
    SharedPtr<Animated> source = Make();
    source->float_ = 3.0f;
    source->SetAttributeAnimation("Float", FloatAnimation(), WM_ONCE, 0.5f);
    source->SetAttributeAnimation("Color", ColorAnimation(), WM_CLAMP, 3.0f);
    SharedPtr<ObjectAnimation> objectAnimation(new ObjectAnimation(context_));
    SharedPtr<ValueAnimation> position(new ValueAnimation(context_));
    position->SetKeyFrame(0.0f, Variant(Vector3::ZERO));
    position->SetKeyFrame(1.0f, Variant(Vector3::ONE));
    objectAnimation->AddAttributeAnimation("Position", position, WM_LOOP, 2.0f);
    source->SetObjectAnimation(objectAnimation);

    const String path((dir_ / "animated.xml").c_str());
    {
        SharedPtr<XMLFile> xml(new XMLFile(context_));
        XMLElement root = xml->CreateRoot("object");
        ASSERT_TRUE(source->SaveXML(root));
        // Attribute animations of the object animation are written inside it only.
        unsigned inline_ = 0;
        for (XMLElement e = root.GetChild("attributeanimation"); e; e = e.GetNext("attributeanimation"))
            ++inline_;
        EXPECT_EQ(inline_, 2u);
        File file(context_, path, FILE_WRITE);
        ASSERT_TRUE(xml->Save(file));
    }
    const std::string text = MorvekTest::TempDirectory::ReadFile(path.CString());
    // The saved attribute value is 3, as set before saving; the Color element carries
    // interpolation, wrap mode and speed as attributes.
    EXPECT_NE(text.find("<attribute name=\"Float\" value=\"3\" />"), std::string::npos) << text;
    EXPECT_NE(
        text.find("<attributeanimation name=\"Color\" interpolationmethod=\"Linear\" wrapmode=\"Clamp\" speed=\"3\">"),
        std::string::npos)
        << text;

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    File file(context_, path, FILE_READ);
    ASSERT_TRUE(xml->Load(file));
    SharedPtr<Animated> loaded = Make();
    ASSERT_TRUE(loaded->LoadXML(xml->GetRoot()));
    EXPECT_EQ(loaded->float_, 3.0f);
    EXPECT_EQ(loaded->GetAttributeAnimationWrapMode("Float"), WM_ONCE);
    EXPECT_EQ(loaded->GetAttributeAnimationSpeed("Float"), 0.5f);
    EXPECT_EQ(loaded->GetAttributeAnimationWrapMode("Color"), WM_CLAMP);
    EXPECT_EQ(loaded->GetAttributeAnimationSpeed("Color"), 3.0f);
    ASSERT_NE(loaded->GetObjectAnimation(), nullptr);
    EXPECT_EQ(loaded->GetAttributeAnimationSpeed("Position"), 2.0f);
    // The entry's owner is the object animation, not the loaded object.
    EXPECT_EQ(loaded->GetAttributeAnimation("Position")->GetOwner(), loaded->GetObjectAnimation());
    // Position runs at speed 2 and Float at 0.5, so the 0.25 tick puts Position at time 0.5 and
    // Float at 0.125 of its 0 to 10 ramp, 1.25.
    clock_->Tick(0.25f);
    EXPECT_EQ(loaded->position_, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(loaded->float_, 1.25f);

    // Saving the loaded object gives the same document.
    SharedPtr<XMLFile> again(new XMLFile(context_));
    XMLElement root = again->CreateRoot("object");
    // A fresh object is used, so no tick has changed the loaded values before saving, and the text
    // must match the loaded file exactly.
    SharedPtr<Animated> fresh = Make();
    ASSERT_TRUE(fresh->LoadXML(xml->GetRoot()));
    ASSERT_TRUE(fresh->SaveXML(root));
    EXPECT_EQ(again->ToString(), xml->ToString());
}

TEST_F(AnimatableTest, ObjectAnimationsFromFilesAreNotWrittenInline)
{
    SharedPtr<Animated> object = Make();
    SharedPtr<ObjectAnimation> objectAnimation(new ObjectAnimation(context_));
    // With a name set, neither the object animation nor its entries are written inline.
    objectAnimation->SetName("Objects/Blink.xml");
    objectAnimation->AddAttributeAnimation("Color", ColorAnimation());
    object->SetObjectAnimation(objectAnimation);
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("object");
    ASSERT_TRUE(object->SaveXML(root));
    EXPECT_FALSE(root.GetChild("objectanimation"));
    EXPECT_FALSE(root.GetChild("attributeanimation"));
}

TEST_F(AnimatableTest, LoadingReplacesAnimationsAndAMissingSpeedDoesNotAdvance)
{
    SharedPtr<Animated> object = Make();
    object->SetAttributeAnimation("Color", ColorAnimation());
    SharedPtr<ObjectAnimation> objectAnimation(new ObjectAnimation(context_));
    objectAnimation->AddAttributeAnimation("Position", SharedPtr<ValueAnimation>(new ValueAnimation(context_)));
    object->SetObjectAnimation(objectAnimation);

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    // The Float element has no speed attribute.
    ASSERT_TRUE(xml->FromString("<object><attribute name=\"Count\" value=\"4\"/>"
                                "<attributeanimation name=\"Float\" wrapmode=\"Once\">"
                                "<keyframe time=\"0\" type=\"Float\" value=\"1\"/>"
                                "<keyframe time=\"1\" type=\"Float\" value=\"2\"/>"
                                "</attributeanimation></object>"));
    const int removedBefore = object->removed_;
    ASSERT_TRUE(object->LoadXML(xml->GetRoot()));
    // Emptied without the removal callback.
    EXPECT_EQ(object->removed_, removedBefore);
    // Count comes from its attribute element, while the directly set Color and the object
    // animation are dropped.
    EXPECT_EQ(object->count_, 4);
    EXPECT_EQ(object->GetObjectAnimation(), nullptr);
    EXPECT_EQ(object->GetAttributeAnimation("Color"), nullptr);
    // A missing speed reads as 0, so two one-second ticks leave the time at 0 and float_ at the
    // first key frame's value 1.
    EXPECT_EQ(object->GetAttributeAnimationSpeed("Float"), 0.0f);
    clock_->Tick(1.0f);
    clock_->Tick(1.0f);
    EXPECT_EQ(object->float_, 1.0f);
    EXPECT_EQ(object->GetAttributeAnimationInfo("Float")->GetTime(), 0.0f);

    XMLElement null;
    // A null element makes LoadXML fail.
    EXPECT_FALSE(object->LoadXML(null));
}

// The attribute list of the type grows after the animation was set, moving every description.
TEST_F(AnimatableTest, AnimationsSurviveGrowthOfTheAttributeList)
{
    SharedPtr<Animated> object = Make();
    object->SetAttributeAnimation("Color", ColorAnimation());
    object->SetAttributeAnimation("Position", [this] {
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
        animation->SetKeyFrame(0.0f, Variant(Vector3::ZERO));
        animation->SetKeyFrame(1.0f, Variant(Vector3::ONE));
        return animation;
    }());
    const Vector<AttributeInfo>* before = object->GetAttributes();
    const AttributeInfo* firstBefore = &(*before)[0];
    // Both records exist before 100 more attributes are registered for Animated, and the assertion
    // below shows the attribute storage moved, so the records must still find their attributes
    // afterwards.
    for (int i = 0; i < 100; ++i)
        context_->RegisterAttribute<Animated>(AttributeInfo(VAR_INT, ("Extra" + String(i)).CString(),
            MORVEK_OFFSETOF(Animated, count_), Variant(0), AM_FILE));
    ASSERT_NE(&(*object->GetAttributes())[0], firstBefore);

    // One second: Color at time 1 is 0.5 grey, and looping Position wraps from 1 to 0, giving
    // zero; another 0.5 gives 0.5 on each axis.
    clock_->Tick(1.0f);
    EXPECT_EQ(object->color_, Color(0.5f, 0.5f, 0.5f, 1.0f));
    EXPECT_EQ(object->position_, Vector3::ZERO);
    clock_->Tick(0.5f);
    EXPECT_EQ(object->position_, Vector3(0.5f, 0.5f, 0.5f));
    ASSERT_NE(object->GetAttributeAnimationInfo("Color")->GetAttributeInfo(), nullptr);
    EXPECT_EQ(object->GetAttributeAnimationInfo("Color")->GetAttributeInfo()->name_, "Color");
    // None of the extra attributes, which share count_'s offset, was written by the update.
    EXPECT_EQ(object->count_, 0);
}

TEST_F(AnimatableTest, HandlersMayRemoveAnimationsOrDestroyTheObjectDuringAnUpdate)
{
    SharedPtr<Animated> object = Make();
    object->SetAttributeAnimation(
        "Position",
        [this] {
            SharedPtr<ValueAnimation> animation(new ValueAnimation(context_));
            animation->SetKeyFrame(0.0f, Variant(Vector3::ZERO));
            animation->SetKeyFrame(1.0f, Variant(Vector3::ONE));
            return animation;
        }(),
        WM_ONCE);
    object->SetAttributeAnimation("Color", ColorAnimation());
    // The position setter removes the colour animation, which then does not play.
    Animated* raw = object.Get();
    // Position is written before Color in this tick, so its setter's removal of Color comes first
    // and color_ keeps its starting WHITE.
    object->onSetPosition_ = [raw] { raw->SetAttributeAnimation("Color", nullptr); };
    clock_->Tick(0.5f);
    EXPECT_EQ(object->color_, Color::WHITE);
    EXPECT_EQ(object->GetAttributeAnimation("Color"), nullptr);

    // An event frame whose handler releases the last reference to the object.
    SharedPtr<ValueAnimation> fatal = FloatAnimation();
    // The event frame at 0.5 makes the object send Boom during its own update.
    fatal->SetEventFrame(0.5f, StringHash("Boom"));
    object->onSetPosition_ = nullptr;
    object->SetAttributeAnimation("Float", fatal);
    WeakPtr<Animated> watch(object);
    SharedPtr<Releaser> releaser(new Releaser(context_, object, StringHash("Boom")));
    releaser->held_ = object;
    // From here the releaser's held_ is the only reference, so its handler destroys the object
    // mid-update, which watch confirms.
    object.Reset();
    clock_->Tick(0.5f);
    EXPECT_TRUE(watch.Expired());
    // Later updates reach nobody.
    clock_->Tick(0.5f);
}

}
