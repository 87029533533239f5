// The animation controller: playing by either name, fade timing under fixed steps, automatic fade-out and
// removal, node animations, trigger events, and its attributes, replicated animations among them.
#include "AnimationTestSupport.h"
#include "SkinnedModelTestSupport.h"

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/AnimationController.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/DrawableEvents.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <functional>
#include <limits>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// Records the trigger events a node sends and may run an action from inside the handler.
class TriggerListener : public Object
{
    MORVEK_OBJECT(TriggerListener, Object);

public:
    TriggerListener(Context* context, Node* node) : Object(context)
    {
        // The node is passed as the sender, so only triggers raised for this one node are
        // recorded; triggers from other characters in the same scene are ignored.
        SubscribeToEvent(node, E_ANIMATIONTRIGGER, MORVEK_HANDLER(TriggerListener, HandleTrigger));
    }

    // Each event adds one entry to each of the four vectors, so the same index in nodes_, names_,
    // times_ and data_ describes one firing. The action runs only after the entry is stored, so a
    // firing whose action removes the controller is still counted.
    void HandleTrigger(StringHash, VariantMap& eventData)
    {
        using namespace AnimationTrigger;
        nodes_.push_back(static_cast<Node*>(eventData[P_NODE].GetPtr()));
        names_.push_back(eventData[P_NAME].GetString());
        times_.push_back(eventData[P_TIME].GetFloat());
        data_.push_back(eventData[P_DATA]);
        if (action_)
            action_();
    }

    // This and the next three vectors are parallel: they always have the same size, one entry per
    // trigger event heard.
    std::vector<Node*> nodes_;
    std::vector<String> names_;
    std::vector<float> times_;
    std::vector<Variant> data_;
    // This is empty unless a test sets it. When it is empty, the handler only records.
    std::function<void()> action_;
};

class AnimationControllerTest : public AnimationFixture
{
protected:
    // The FileSystem and ResourceCache are registered before any animation is added, because
    // AddAnimation hands each animation to cache_. If the skinned model fails to load, the ASSERT
    // ends SetUp and the test does not run.
    void SetUp() override
    {
        AnimationFixture::SetUp();
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        scene_ = new Scene(context_);
        model_ = new Model(context_);
        const PODVector<unsigned char> bytes = SkinnedBoxesModel();
        MemoryBuffer source(bytes);
        ASSERT_TRUE(model_->Load(source));
        model_->SetName("Body.mdl");
        // "Walk": 2 s looping candidate moving "Upper" up by 1 over its length; "Wave": 1 s, "Upper" only too.
        AddAnimation("Anims/Walk.ani", "Walk", 2.0f, Vector3(0.0f, 1.5f, 0.0f), Vector3(0.0f, 2.5f, 0.0f));
        // Its start and end keys are equal, so "Wave" holds "Upper" at x = 1 for its whole second.
        AddAnimation("Anims/Wave.ani", "Wave", 1.0f, Vector3(1.0f, 1.5f, 0.0f), Vector3(1.0f, 1.5f, 0.0f));
        // It keeps "Upper" at the bind height 1.5 for 3 s. It serves as a second layer, and as the
        // length that scales the replicated time.
        AddAnimation("Anims/Long.ani", "Long", 3.0f, Vector3(0.0f, 1.5f, 0.0f), Vector3(0.0f, 1.5f, 0.0f));
        // Its length is zero, which the SetTime case uses to check how time is stored when there
        // is no length.
        AddAnimation("Anims/Still.ani", "Still", 0.0f, Vector3(0.0f, 1.5f, 0.0f), Vector3(0.0f, 1.5f, 0.0f));
    }

    /// A track moving its node from one position to another over the length.
    static TrackDesc Move(const char* trackName, float length, const Vector3& from, const Vector3& to)
    {
        // Only the position channel is animated. Rotation stays at identity and scale at one, and
        // the two keys sit at time 0 and at the full length. With length 0 both keys fall at time
        // 0.
        return TrackDesc{trackName, CHANNEL_POSITION,
            {KeyDesc{0.0f, from, Quaternion::IDENTITY, Vector3::ONE},
                KeyDesc{length, to, Quaternion::IDENTITY, Vector3::ONE}}};
    }

    /// An animation of one track moving "Upper", kept by the cache under its resource name.
    Animation* AddAnimation(const char* resourceName, const char* name, float length, const Vector3& from,
        const Vector3& to)
    {
        // A one-track animation, so the controller maps the track onto the skinned bone of the
        // same name.
        return AddAnimation(resourceName, AnimationDesc{name, length, {Move("Upper", length, from, to)}});
    }

    // Load failure is reported with EXPECT rather than ASSERT, because this helper returns a
    // value. The resource name is set to the path, so Play and cache_->GetResource can find it by
    // that path.
    Animation* AddAnimation(const char* resourceName, const AnimationDesc& desc)
    {
        SharedPtr<Animation> animation(new Animation(context_));
        const PODVector<unsigned char> bytes = ToPOD(KaniFile(desc));
        MemoryBuffer source(bytes);
        EXPECT_TRUE(animation->Load(source));
        animation->SetName(resourceName);
        cache_->AddManualResource(animation);
        return animation;
    }

    /// A node with the skinned model and a controller.
    AnimationController* AddCharacter(const char* name = "Body")
    {
        // Each call makes a separate node carrying its own copy of the model's bones. The
        // replication tests pass "Copy" so that source and target do not share state.
        Node* node = scene_->CreateChild(name);
        node->CreateComponent<AnimatedModel>()->SetModel(model_);
        return node->CreateComponent<AnimationController>();
    }

    /// Run the model's own update, which applies its states to the bone nodes.
    static void Pose(AnimationController* controller)
    {
        // A fresh frame number is used on every call, and the time step is zero. The model
        // therefore applies its states at their current times without moving them forward.
        FrameInfo frame;
        frame.frameNumber = ++frameNumber_;
        frame.timeStep = 0.0f;
        controller->GetComponent<AnimatedModel>()->Update(frame);
    }

    ResourceCache* cache_ = nullptr;
    SharedPtr<Scene> scene_;
    SharedPtr<Model> model_;
    // The counter is static, so it is shared by all tests of the fixture and only ever grows.
    static unsigned frameNumber_;
};

unsigned AnimationControllerTest::frameNumber_ = 0;

/// The records of a "Network Animations" value, read as the controller writes them.
struct NetRecord
{
    String name;
    // Flag bits. Bit 1 is set for a looped animation: the looped "Walk" record reads 1. Bits 2, 4,
    // 8 and 16 each add one optional field, read below in that order.
    unsigned char ctrl;
    unsigned char layer;
    // Fixed point at 2048 per unit: a speed of -1.5 is stored as -1.5 × 2048 = -3072.
    short speed;
    // The target weight scaled by 255: a target of 0.6 is stored as 153.
    unsigned char targetWeight;
    // Seconds at 64 per second: 0.5 s is stored as 32. A non-finite time saturates at 255. The
    // auto-fade field uses the same scale.
    unsigned char fadeTime;
    // The StringHash value of the start bone's name, present only when bit 2 is set.
    unsigned startBone = 0;
    unsigned char autoFade = 0;
    unsigned char setTimeRev = 0;
    // The time as a fraction of the length, scaled by 65535: 1.5 s of a 3 s animation gives 0.5 ×
    // 65535 = 32767.5, stored as 32767.
    unsigned short setTime = 0;
    unsigned char setWeightRev = 0;
    // A weight scaled by 255: 0.4 is stored as 102.
    unsigned char setWeight = 0;
};

// The VLE count sizes the vector, then each record is read field by field in the writer's order.
// The final IsEof check fails the test if any bytes are left over, so a change in layout shows up
// here.
std::vector<NetRecord> ReadNetRecords(const PODVector<unsigned char>& value)
{
    MemoryBuffer buf(value);
    std::vector<NetRecord> records(buf.ReadVLE());
    for (NetRecord& r : records)
    {
        r.name = buf.ReadString();
        r.ctrl = buf.ReadUByte();
        r.layer = buf.ReadUByte();
        r.speed = buf.ReadShort();
        r.targetWeight = buf.ReadUByte();
        r.fadeTime = buf.ReadUByte();
        if (r.ctrl & 2)
            r.startBone = buf.ReadUInt();
        if (r.ctrl & 4)
            r.autoFade = buf.ReadUByte();
        if (r.ctrl & 8)
        {
            r.setTimeRev = buf.ReadUByte();
            r.setTime = buf.ReadUShort();
        }
        if (r.ctrl & 16)
        {
            r.setWeightRev = buf.ReadUByte();
            r.setWeight = buf.ReadUByte();
        }
    }
    EXPECT_TRUE(buf.IsEof());
    return records;
}

}

TEST_F(AnimationControllerTest, PlayFindsAnimationsByEitherNameAndControlsCarryTheResourceName)
{
    AnimationController* controller = AddCharacter();
    auto* model = controller->GetComponent<AnimatedModel>();
    // A resource that does not exist makes Play return false and leaves the model with no
    // animation state.
    EXPECT_FALSE(controller->Play("Anims/Missing.ani", 0, true));
    EXPECT_EQ(0u, model->GetNumAnimationStates());

    // The stored name finds nothing to load; once playing, it finds the state.
    EXPECT_FALSE(controller->Play("Walk", 2, true));
    ASSERT_TRUE(controller->Play("Anims/Walk.ani", 2, true));
    ASSERT_EQ(1u, controller->GetAnimations().Size());
    EXPECT_EQ("Anims/Walk.ani", controller->GetAnimations()[0].name);
    EXPECT_EQ(StringHash("Anims/Walk.ani"), controller->GetAnimations()[0].hash);
    // Once the state exists, the stored animation name finds it as well. Playing again reuses the
    // one control and state instead of adding a second.
    EXPECT_TRUE(controller->Play("Walk", 2, true));
    EXPECT_EQ(1u, controller->GetAnimations().Size());
    EXPECT_EQ(1u, model->GetNumAnimationStates());
    EXPECT_TRUE(controller->IsPlaying("Walk"));
    EXPECT_TRUE(controller->IsPlaying("Anims/Walk.ani"));
    EXPECT_EQ(2u, controller->GetLayer("Walk"));
    EXPECT_TRUE(controller->IsLooped("Anims/Walk.ani"));
    EXPECT_EQ(2.0f, controller->GetLength("Walk"));
    EXPECT_EQ(controller->GetAnimationState("Walk"), controller->GetAnimationState(StringHash("Anims/Walk.ani")));

    // Fade time 0: full weight at the next update.
    EXPECT_EQ(0.0f, controller->GetWeight("Walk"));
    scene_->Update(0.5f);
    // After a zero fade, one 0.5 s update gives full weight and moves the time from 0 to 0.5.
    EXPECT_EQ(1.0f, controller->GetWeight("Walk"));
    EXPECT_EQ(0.5f, controller->GetTime("Walk"));

    EXPECT_TRUE(controller->SetStartBone("Walk", "Upper"));
    EXPECT_EQ("Upper", controller->GetStartBone("Walk"));
    // An unknown bone name still succeeds, but the start bone falls back to "Root".
    EXPECT_TRUE(controller->SetStartBone("Walk", "nothing"));
    EXPECT_EQ("Root", controller->GetStartBone("Walk"));
    // "Wave" is not playing, so the setters return false and the getters return 0 and an empty
    // name.
    EXPECT_FALSE(controller->SetStartBone("Wave", "Upper"));
    EXPECT_FALSE(controller->SetSpeed("Wave", 2.0f));
    EXPECT_EQ(0.0f, controller->GetSpeed("Wave"));
    EXPECT_EQ("", controller->GetStartBone("Wave"));
}

TEST_F(AnimationControllerTest, FadesFollowTheStepsExactly)
{
    AnimationController* controller = AddCharacter();

    // Fade in over 0.5 s with steps of 0.1 s: 0.2 per update, ending on exactly 1.
    ASSERT_TRUE(controller->Play("Anims/Walk.ani", 0, true, 0.5f));
    EXPECT_TRUE(controller->IsFadingIn("Walk"));
    // Each 0.1 s step adds 0.1 / 0.5 = 0.2 to the weight. Steps 1 to 4 are compared loosely
    // because the sums round. The fifth step is checked exactly after the loop, because it reaches
    // the target of 1.
    for (int step = 1; step <= 5; ++step)
    {
        scene_->Update(0.1f);
        if (step < 5)
        {
            EXPECT_FLOAT_EQ(0.2f * (float)step, controller->GetWeight("Walk")) << step;
        }
    }
    EXPECT_EQ(1.0f, controller->GetWeight("Walk"));
    EXPECT_FALSE(controller->IsFadingIn("Walk"));

    // Speed 0 keeps the time but still fades.
    const float time = controller->GetTime("Walk");
    EXPECT_TRUE(controller->SetSpeed("Walk", 0.0f));
    // The target 0.5 is below the current weight 1, so this is a fade-out. The weight moves by the
    // update's step divided by the fade time.
    EXPECT_TRUE(controller->Fade("Walk", 0.5f, 1.0f));
    EXPECT_TRUE(controller->IsFadingOut("Walk"));
    scene_->Update(0.25f);
    EXPECT_EQ(time, controller->GetTime("Walk"));
    // Worked through: 0.25 / 1.0 = 0.25 off the weight, giving 0.75. The time stays where it was
    // because the speed is 0.
    EXPECT_FLOAT_EQ(0.75f, controller->GetWeight("Walk"));
    scene_->Update(0.5f);
    // A further 0.5 s would take 0.5 off the weight, but it stops at the target 0.5. A non-zero
    // target keeps the animation playing.
    EXPECT_EQ(0.5f, controller->GetWeight("Walk"));
    EXPECT_TRUE(controller->IsPlaying("Walk"));

    // Stop with fade 0 removes the animation and its state at the next update.
    controller->Stop("Walk");
    // Stop only sets the target. The control and its state remain until an update runs.
    EXPECT_TRUE(controller->IsPlaying("Walk"));
    scene_->Update(0.1f);
    EXPECT_FALSE(controller->IsPlaying("Walk"));
    EXPECT_EQ(0u, controller->GetComponent<AnimatedModel>()->GetNumAnimationStates());
}

TEST_F(AnimationControllerTest, FinishedAnimationFadesOutAutomaticallyAndGoesWithItsState)
{
    AnimationController* controller = AddCharacter();
    auto* model = controller->GetComponent<AnimatedModel>();
    ASSERT_TRUE(controller->Play("Anims/Wave.ani", 0, false));
    EXPECT_TRUE(controller->SetAutoFade("Wave", 0.25f));
    // "Walk" is not playing, so the call fails.
    EXPECT_FALSE(controller->SetAutoFade("Walk", 0.25f));
    EXPECT_TRUE(controller->SetAutoFade("Wave", -1.0f));
    // A negative auto-fade time is stored as 0.
    EXPECT_EQ(0.0f, controller->GetAutoFade("Wave"));
    EXPECT_TRUE(controller->SetAutoFade("Wave", 0.25f));

    // Steps of 0.125 s: the end is reached on the eighth update, which fades halfway already.
    for (int step = 0; step < 7; ++step)
        scene_->Update(0.125f);
    // After seven steps the time is 0.875, short of the 1 s end, so no fade has started.
    EXPECT_EQ(1.0f, controller->GetWeight("Wave"));
    EXPECT_FALSE(controller->IsFadingOut("Wave"));
    // The eighth step stops the non-looped time at 1.0. The auto fade starts in that same update
    // and takes 0.125 / 0.25 = 0.5 off the weight.
    scene_->Update(0.125f);
    EXPECT_EQ(1.0f, controller->GetTime("Wave"));
    EXPECT_EQ(0.5f, controller->GetWeight("Wave"));
    EXPECT_TRUE(controller->IsFadingOut("Wave"));
    EXPECT_EQ(1u, model->GetNumAnimationStates());
    // One more step takes off the remaining 0.5. At weight 0 the control and the model's state are
    // both removed.
    scene_->Update(0.125f);
    EXPECT_FALSE(controller->IsPlaying("Wave"));
    EXPECT_EQ(0u, model->GetNumAnimationStates());

    // With the state gone the bones are back in their bind pose.
    Pose(controller);
    // (0, 1.5, 0) is the bind position of "Upper", which is also the start key of every animation
    // used here.
    EXPECT_EQ(Vector3(0.0f, 1.5f, 0.0f), controller->GetNode()->GetChild("Upper", true)->GetPosition());
}

TEST_F(AnimationControllerTest, StoppingWithAFadeEndsInTheBindPose)
{
    AnimationController* controller = AddCharacter();
    Node* upper = controller->GetNode()->GetChild("Upper", true);
    ASSERT_TRUE(controller->Play("Anims/Walk.ani", 0, true));
    scene_->Update(1.0f);
    Pose(controller);
    // At 1 s of the 2 s "Walk", "Upper" is halfway from 1.5 to 2.5. Equals allows for
    // interpolation rounding.
    EXPECT_TRUE(upper->GetPosition().Equals(Vector3(0.0f, 2.0f, 0.0f))) << upper->GetPosition().ToString().CString();

    // With a 0.2 s fade, each 0.1 s step removes half the weight. The second step reaches 0 and
    // removes the control.
    controller->Stop("Walk", 0.2f);
    scene_->Update(0.1f);
    EXPECT_FLOAT_EQ(0.5f, controller->GetWeight("Walk"));
    EXPECT_TRUE(controller->IsFadingOut("Walk"));
    scene_->Update(0.1f);
    EXPECT_FALSE(controller->IsPlaying("Walk"));
    Pose(controller);
    EXPECT_EQ(Vector3(0.0f, 1.5f, 0.0f), upper->GetPosition());
}

TEST_F(AnimationControllerTest, StopLayerStopAllAndPlayExclusiveFadeOnlyWhatTheyName)
{
    AnimationController* controller = AddCharacter();
    ASSERT_TRUE(controller->Play("Anims/Walk.ani", 0, true));
    ASSERT_TRUE(controller->Play("Anims/Long.ani", 1, true));

    // Never played before: its layer is not known, so nothing fades.
    ASSERT_TRUE(controller->PlayExclusive("Anims/Wave.ani", 0, true, 0.3f));
    EXPECT_EQ(1.0f, controller->GetFadeTarget("Walk"));
    EXPECT_EQ(1.0f, controller->GetFadeTarget("Long"));
    // Played: the others of its layer fade out, the other layer keeps playing.
    ASSERT_TRUE(controller->PlayExclusive("Wave", 0, true, 0.3f));
    EXPECT_EQ(0.0f, controller->GetFadeTarget("Walk"));
    EXPECT_EQ(1.0f, controller->GetFadeTarget("Long"));
    EXPECT_EQ(1.0f, controller->GetFadeTarget("Wave"));
    // FadeOthers fails for an animation that is not playing.
    EXPECT_FALSE(controller->FadeOthers("Anims/Missing.ani", 0.0f, 1.0f));

    // Only "Long" is on layer 1, so it is the only control whose target drops.
    controller->StopLayer(1, 0.5f);
    EXPECT_EQ(0.0f, controller->GetFadeTarget("Long"));
    EXPECT_EQ(1.0f, controller->GetFadeTarget("Wave"));
    // The call succeeds, but the target 7 is clamped to 1.
    EXPECT_TRUE(controller->Fade("Wave", 7.0f, 0.5f));
    EXPECT_EQ(1.0f, controller->GetFadeTarget("Wave"));
    // With no fade time given, every control gets target 0 and fade time 0, and the next update
    // removes them all.
    controller->StopAll();
    for (const AnimationControl& control : controller->GetAnimations())
    {
        EXPECT_EQ(0.0f, control.targetWeight);
        EXPECT_EQ(0.0f, control.fadeTime);
    }
    scene_->Update(0.1f);
    EXPECT_TRUE(controller->GetAnimations().Empty());
}

TEST_F(AnimationControllerTest, WithoutAnimatedModelChildNodesAreAnimatedByName)
{
    Node* root = scene_->CreateChild("Rig");
    Node* arm = root->CreateChild("Arm");
    Node* upper = arm->CreateChild("Upper");
    auto* controller = root->CreateComponent<AnimationController>();
    // Two tracks, so that neither drives the root node itself; the hand has no node.
    AddAnimation("Anims/Arm.ani",
        AnimationDesc{"Arm", 1.0f,
            {Move("Upper", 1.0f, Vector3::ZERO, Vector3(0.0f, 4.0f, 0.0f)),
                Move("Hand", 1.0f, Vector3::ZERO, Vector3::ONE)}});
    // There is no AnimatedModel, so the controller makes a node animation state rooted at its own
    // node.
    ASSERT_TRUE(controller->Play("Anims/Arm.ani", 0, false));
    ASSERT_EQ(1u, controller->GetNodeAnimationStates().Size());
    EXPECT_EQ(root, controller->GetNodeAnimationStates()[0]->GetNode());
    EXPECT_EQ("Anims/Arm.ani", controller->GetAnimations()[0].name);
    scene_->Update(0.5f);
    // At 0.5 s of a 1 s move from 0 to 4, "Upper" is at 2. "Arm" has no track, so it does not
    // move.
    EXPECT_EQ(Vector3(0.0f, 2.0f, 0.0f), upper->GetPosition());
    EXPECT_EQ(Vector3::ZERO, arm->GetPosition());

    // Saved states: animation, looping and time per state after the count.
    const VariantVector saved = controller->GetNodeAnimationStatesAttr();
    // One count, then three values for the single state.
    ASSERT_EQ(4u, saved.Size());
    EXPECT_EQ(1, saved[0].GetInt());
    EXPECT_EQ("Anims/Arm.ani", saved[1].GetResourceRef().name);
    EXPECT_FALSE(saved[2].GetBool());
    EXPECT_EQ(0.5f, saved[3].GetFloat());

    auto* copy = scene_->CreateChild("Copy")->CreateComponent<AnimationController>();
    copy->SetNodeAnimationStatesAttr(saved);
    // Setting the saved value on a fresh controller reproduces it exactly.
    EXPECT_EQ(saved, copy->GetNodeAnimationStatesAttr());

    // The count is clamped to 256; states without their three values come without animation.
    VariantVector huge;
    huge.Push(100000);
    copy->SetNodeAnimationStatesAttr(huge);
    // The count 100000 is capped at 256 states. No values follow the count, so each state has no
    // animation.
    EXPECT_EQ(256u, copy->GetNodeAnimationStates().Size());
    EXPECT_EQ(nullptr, copy->GetNodeAnimationStates()[0]->GetAnimation());
    huge[0] = -5;
    copy->SetNodeAnimationStatesAttr(huge);
    // A negative count produces no states at all.
    EXPECT_TRUE(copy->GetNodeAnimationStates().Empty());
}

TEST_F(AnimationControllerTest, TriggersReachHandlersOncePerCrossingAndAHandlerMayRemoveTheController)
{
    AnimationController* controller = AddCharacter();
    Node* node = controller->GetNode();
    auto* walk = cache_->GetResource<Animation>("Anims/Walk.ani");
    // The trigger is normalized at 0.5, so on the 2 s "Walk" it fires at 1.0 s, as times_ shows
    // below.
    walk->AddTrigger(0.5f, true, Variant("step"));
    SharedPtr<TriggerListener> listener(new TriggerListener(context_, node));
    ASSERT_TRUE(controller->Play("Anims/Walk.ani", 0, true));
    // Eight steps of 0.25 s cover one 2 s loop, which crosses 1.0 s exactly once.
    for (int i = 0; i < 8; ++i)
        scene_->Update(0.25f);
    ASSERT_EQ(1u, listener->times_.size());
    EXPECT_EQ(node, listener->nodes_[0]);
    // The event carries the animation's own name, not its resource path.
    EXPECT_EQ("Walk", listener->names_[0]);
    EXPECT_EQ(1.0f, listener->times_[0]);
    EXPECT_EQ(Variant("step"), listener->data_[0]);

    // The handler removes the controller while its update walks the controls: the walk stops there.
    ASSERT_TRUE(controller->Play("Anims/Wave.ani", 0, true));
    // A non-normalized trigger at 0 s, crossed when "Wave" wraps.
    cache_->GetResource<Animation>("Anims/Wave.ani")->AddTrigger(0.0f, false, Variant(1));
    WeakPtr<AnimationController> weak(controller);
    // The action captures the node and the weak pointer by reference. Both outlive the loop below.
    listener->action_ = [&]() { node->RemoveComponent(weak.Get()); };
    // The loop stops as soon as the controller is gone, because scene_->Update would no longer
    // reach it.
    for (int i = 0; i < 8 && weak; ++i)
        scene_->Update(0.25f);
    EXPECT_TRUE(weak.Expired());
    // Exactly one more record: the firing whose handler removed the controller, with no further
    // firing after it.
    EXPECT_EQ(2u, listener->times_.size());
}

TEST_F(AnimationControllerTest, AnimationsAttributeKeepsFiveValuesPerControl)
{
    AnimationController* controller = AddCharacter();
    ASSERT_TRUE(controller->Play("Anims/Walk.ani", 0, true, 0.5f));
    ASSERT_TRUE(controller->SetSpeed("Walk", -1.5f));
    ASSERT_TRUE(controller->SetAutoFade("Walk", 0.75f));
    const VariantVector saved = controller->GetAnimationsAttr();
    // The five values per control are the resource name, speed, target weight, fade time and
    // auto-fade time. The 0.5 s fade from Play gives target 1.0 and fade 0.5.
    EXPECT_EQ((VariantVector{Variant("Anims/Walk.ani"), -1.5f, 1.0f, 0.5f, 0.75f}), saved);

    AnimationController* copy = AddCharacter("Copy");
    VariantVector value = saved;
    value.Push(Variant("Anims/Wave.ani"));
    value.Push(2.0f);
    // The trailing pair is less than a full group of five, so it is ignored and the copy reads
    // back only "Walk".
    copy->SetAnimationsAttr(value);
    EXPECT_EQ(saved, copy->GetAnimationsAttr());
    // The control exists without its state; the next update removes it.
    EXPECT_TRUE(copy->IsPlaying("Anims/Walk.ani"));
    scene_->Update(0.1f);
    EXPECT_FALSE(copy->IsPlaying("Anims/Walk.ani"));
}

TEST_F(AnimationControllerTest, NetworkAnimationsReproduceOneControllerInAnother)
{
    AnimationController* source = AddCharacter();
    ASSERT_TRUE(source->Play("Anims/Long.ani", 3, false, 0.5f));
    ASSERT_TRUE(source->Fade("Long", 0.6f, 0.5f));
    ASSERT_TRUE(source->SetSpeed("Long", -1.5f));
    ASSERT_TRUE(source->SetAutoFade("Long", 0.5f));
    ASSERT_TRUE(source->SetStartBone("Long", "Upper"));
    ASSERT_TRUE(source->SetTime("Long", 1.5f));
    ASSERT_TRUE(source->SetWeight("Long", 0.4f));
    ASSERT_TRUE(source->Play("Anims/Walk.ani", 0, true));

    const PODVector<unsigned char> value = source->GetNetAnimationsAttr();
    const std::vector<NetRecord> records = ReadNetRecords(value);
    ASSERT_EQ(2u, records.size());
    const NetRecord& r = records[0];
    EXPECT_EQ("Anims/Long.ani", r.name);
    // 2 | 4 | 8 | 16 = 30: a start bone, an auto fade, a pending time and a pending weight. Bit 1
    // is clear because "Long" is not looped.
    EXPECT_EQ(2 | 4 | 8 | 16, r.ctrl);
    EXPECT_EQ(3, r.layer);
    EXPECT_EQ(-3072, r.speed);
    EXPECT_EQ(153, r.targetWeight);
    EXPECT_EQ(32, r.fadeTime);
    EXPECT_EQ(StringHash("Upper").Value(), r.startBone);
    EXPECT_EQ(32, r.autoFade);
    EXPECT_EQ(1, r.setTimeRev);
    EXPECT_EQ(32767, r.setTime);
    EXPECT_EQ(1, r.setWeightRev);
    EXPECT_EQ(102, r.setWeight);
    // "Walk" is looped and has none of the optional fields.
    EXPECT_EQ(1, records[1].ctrl);

    AnimationController* copy = AddCharacter("Copy");
    copy->SetNetAnimationsAttr(value);
    ASSERT_EQ(2u, copy->GetAnimations().Size());
    const AnimationControl& control = copy->GetAnimations()[0];
    EXPECT_EQ("Anims/Long.ani", control.name);
    EXPECT_EQ(3u, copy->GetLayer("Long"));
    EXPECT_FALSE(copy->IsLooped("Long"));
    EXPECT_TRUE(copy->IsLooped("Walk"));
    EXPECT_EQ(-1.5f, control.speed);
    // The copy decodes 153 back to 153/255 rather than to the original 0.6.
    EXPECT_EQ(153.0f / 255.0f, control.targetWeight);
    EXPECT_EQ(0.5f, control.fadeTime);
    EXPECT_EQ(0.5f, control.autoFadeTime);
    EXPECT_EQ("Upper", copy->GetStartBone("Long"));
    EXPECT_EQ(1, control.setTimeRev);
    // 32767 / 65535 of the 3 s length, slightly under the 1.5 s set on the source.
    EXPECT_FLOAT_EQ(32767.0f / 65535.0f * 3.0f, copy->GetTime("Long"));
    EXPECT_EQ(1, control.setWeightRev);
    // 102 / 255 equals 0.4 exactly.
    EXPECT_EQ(0.4f, copy->GetWeight("Long"));

    // The same revisions again do not set time or weight once more.
    copy->GetAnimationState("Long")->SetTime(0.25f);
    copy->SetNetAnimationsAttr(value);
    // Both revisions match the ones already applied, so the time set by hand remains.
    EXPECT_EQ(0.25f, copy->GetTime("Long"));

    // The commands stop being replicated once their time is up; a value without a playing animation's record
    // fades that animation out over 0.1 s.
    scene_->Update(0.3f);
    // After 0.3 s the pending time and weight flags are cleared from the source's records.
    EXPECT_EQ(0, ReadNetRecords(source->GetNetAnimationsAttr())[0].ctrl & (8 | 16));
    source->Stop("Walk");
    scene_->Update(0.1f);
    ASSERT_FALSE(source->IsPlaying("Walk"));
    copy->SetNetAnimationsAttr(source->GetNetAnimationsAttr());
    EXPECT_EQ(0.0f, copy->GetFadeTarget("Walk"));
    // The copy keeps the "Walk" control and fades it toward 0 over 0.1 s, rather than dropping it
    // at once.
    EXPECT_FLOAT_EQ(0.1f, copy->GetAnimations()[1].fadeTime);
}

TEST_F(AnimationControllerTest, SetTimeOfAnAnimationWithoutLengthStoresTheStart)
{
    AnimationController* controller = AddCharacter();
    ASSERT_TRUE(controller->Play("Anims/Still.ani", 0, true));
    ASSERT_TRUE(controller->SetTime("Still", 1.0f));
    // With a zero length the stored time is 0, but the revision still advances to 1.
    EXPECT_EQ(0, controller->GetAnimations()[0].setTime);
    EXPECT_EQ(1, controller->GetAnimations()[0].setTimeRev);
    // Values that are not numbers replicate as 0 rather than as an undefined conversion.
    ASSERT_TRUE(controller->SetSpeed("Still", std::numeric_limits<float>::quiet_NaN()));
    ASSERT_TRUE(controller->Fade("Still", 1.0f, std::numeric_limits<float>::infinity()));
    const std::vector<NetRecord> records = ReadNetRecords(controller->GetNetAnimationsAttr());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(0, records[0].speed);
    // An infinite fade time saturates the byte at 255.
    EXPECT_EQ(255, records[0].fadeTime);
    // "Walk" was never played on this controller, so setting its time or weight fails.
    EXPECT_FALSE(controller->SetTime("Walk", 1.0f));
    EXPECT_FALSE(controller->SetWeight("Walk", 1.0f));
}

TEST_F(AnimationControllerTest, HostileNetworkValuesStopAtTheirEnd)
{
    AnimationController* controller = AddCharacter();
    ASSERT_TRUE(controller->Play("Anims/Walk.ani", 0, true));
    const std::vector<std::vector<unsigned char>> values = {
        // A count of 2^28 records with nothing after it.
        {0xff, 0xff, 0xff, 0x7f},
        // One record of a known animation cut after its name.
        {0xff, 0xff, 0xff, 0x7f, 'A', 'n', 'i', 'm', 's', '/', 'W', 'a', 'v', 'e', '.', 'a', 'n', 'i', 0},
        // A name without terminator.
        {0x05, 'A', 'n', 'i', 'm'},
        {},
    };
    // Each value is copied into a PODVector and applied to a controller that is already playing
    // "Walk". Reading stops at the end of the bytes, the empty value included.
    for (const std::vector<unsigned char>& bytes : values)
    {
        PODVector<unsigned char> value;
        for (unsigned char byte : bytes)
            value.Push(byte);
        controller->SetNetAnimationsAttr(value);
        // The bound allows the "Walk" control plus at most one control from the cut record.
        EXPECT_LE(controller->GetAnimations().Size(), 2u);
    }
    // An update then runs with whatever controls the values left behind.
    scene_->Update(0.1f);
}
