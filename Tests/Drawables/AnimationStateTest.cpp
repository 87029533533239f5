// Animation states on node hierarchies: time, triggers, applying key frames and track weights.
#include "AnimationTestSupport.h"

#include <Morvek/Drawables/AnimationState.h>
#include <Morvek/Foundation/DrawableEvents.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Node.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

struct Fired
{
    Node* node;
    String name;
    float time;
    Variant data;
};

// Records the trigger events a node sends; may run an action from inside the handler.
class TriggerRecorder : public Object
{
    MORVEK_OBJECT(TriggerRecorder, Object);

public:
    TriggerRecorder(Context* context, Node* node) : Object(context)
    {
        SubscribeToEvent(node, E_ANIMATIONTRIGGER, MORVEK_HANDLER(TriggerRecorder, HandleTrigger));
    }

    void HandleTrigger(StringHash, VariantMap& eventData)
    {
        using namespace AnimationTrigger;
        fired_.push_back(Fired{static_cast<Node*>(eventData[P_NODE].GetPtr()), eventData[P_NAME].GetString(),
            eventData[P_TIME].GetFloat(), eventData[P_DATA]});
        if (action_)
            action_();
    }

    std::vector<Fired> fired_;
    std::function<void()> action_;
};

// A component of the scene layer that plays a node animation: it names the state class from inside a
// Component subclass, where the attribute animation's private record once hid that name.
class Player : public Component
{
    MORVEK_OBJECT(Player, Component);

public:
    explicit Player(Context* context) : Component(context) {}

    void Play(Animation* animation) { state_ = new AnimationState(GetNode(), animation); }
    void Step(float delta)
    {
        state_->AddTime(delta);
        state_->Apply();
    }

    SharedPtr<AnimationState> state_;
};

// Hears when its node is marked dirty, and notes the node's position at that moment.
class DirtyProbe : public Component
{
    MORVEK_OBJECT(DirtyProbe, Component);

public:
    explicit DirtyProbe(Context* context) : Component(context) {}

    void OnMarkedDirty(Node* node) override { heard_.push_back(node->GetPosition()); }

    std::vector<Vector3> heard_;
};

class AnimationStateTest : public AnimationFixture
{
protected:
    SharedPtr<Animation> Make(const AnimationDesc& desc)
    {
        SharedPtr<Animation> animation(new Animation(context_));
        PODVector<unsigned char> data = ToPOD(KaniFile(desc));
        MemoryBuffer source(data);
        EXPECT_TRUE(animation->Load(source));
        return animation;
    }

    // An animation of the given length whose single track has one key.
    SharedPtr<Animation> Plain(float length)
    {
        return Make(AnimationDesc{"Plain", length, {{"Root", 7, {NumberedKey(0, 0)}}}});
    }

    SharedPtr<Node> Root()
    {
        SharedPtr<Node> root(new Node(context_));
        root->SetName("Root");
        return root;
    }
};

TEST_F(AnimationStateTest, TimeWrapsWhenLoopedAndClampsOtherwise)
{
    struct Case
    {
        float length;
        bool looped;
        float start;
        float delta;
        float expected;
    };
    const Case cases[] = {
        {2.0f, true, 1.5f, 1.0f, 0.5f}, {2.0f, false, 1.5f, 1.0f, 2.0f}, {1.0f, true, 0.1f, -0.25f, 0.85f},
        {1.0f, false, 0.1f, -0.25f, 0.0f}, {1.0f, true, 0.25f, 0.0f, 0.25f},
        {2.0f, true, 0.5f, 4.25f, 0.75f}, // several lengths at once
        {2.0f, true, 0.5f, -6.25f, 0.25f},
        {1.0f, true, 0.5f, 1e9f, 0.0f}, // far beyond: the exact remainder, without a loop of that length
        {1.0f, true, 0.5f, NAN, 0.5f}, // deltas that are not finite are ignored
        {1.0f, false, 0.5f, INFINITY, 0.5f}, {1.0f, true, 0.5f, -INFINITY, 0.5f},
        {0.0f, true, 0.0f, 0.5f, 0.0f}, // no length, no time
        {-1.0f, true, 0.0f, 0.5f, 0.0f}, // a negative length from a corrupt file does not loop forever
        {INFINITY, true, 0.0f, 0.5f, 0.0f}, // nor does an infinite one turn the time into NaN
    };
    SharedPtr<Node> root = Root();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.length << (c.looped ? " looped " : " ") << c.start << " + " << c.delta);
        SharedPtr<AnimationState> state(new AnimationState(root, Plain(c.length)));
        state->SetLooped(c.looped);
        state->SetTime(c.start);
        state->AddTime(c.delta);
        EXPECT_FLOAT_EQ(state->GetTime(), c.expected);
        EXPECT_TRUE(std::isfinite(state->GetTime()));
    }

    SharedPtr<AnimationState> state(new AnimationState(root, Plain(2.0f)));
    state->SetTime(-1.0f);
    EXPECT_EQ(state->GetTime(), 0.0f);
    state->SetTime(3.0f);
    EXPECT_EQ(state->GetTime(), 2.0f);
    state->SetTime(NAN);
    state->SetTime(-INFINITY);
    EXPECT_EQ(state->GetTime(), 2.0f);
    EXPECT_EQ(state->GetLength(), 2.0f);

    // Without an animation nothing moves; without a live node time does not pass.
    SharedPtr<AnimationState> empty(new AnimationState(root, nullptr));
    empty->SetTime(1.0f);
    empty->AddTime(1.0f);
    EXPECT_EQ(empty->GetTime(), 0.0f);
    EXPECT_EQ(empty->GetLength(), 0.0f);
    SharedPtr<AnimationState> orphan(new AnimationState(Root(), Plain(2.0f)));
    orphan->AddTime(1.0f);
    EXPECT_EQ(orphan->GetTime(), 0.0f);
}

TEST_F(AnimationStateTest, WeightsAndLayer)
{
    SharedPtr<Node> root = Root();
    SharedPtr<AnimationState> state(new AnimationState(root, Plain(1.0f)));
    EXPECT_EQ(state->GetWeight(), 1.0f);
    EXPECT_TRUE(state->IsEnabled());
    EXPECT_FALSE(state->IsLooped());
    EXPECT_EQ(state->GetNode(), root.Get());
    EXPECT_EQ(state->GetModel(), nullptr);
    EXPECT_EQ(state->GetStartBone(), nullptr);
    state->SetWeight(1.5f);
    EXPECT_EQ(state->GetWeight(), 1.0f);
    state->AddWeight(-0.75f);
    EXPECT_EQ(state->GetWeight(), 0.25f);
    state->SetWeight(NAN);
    EXPECT_EQ(state->GetWeight(), 0.25f);
    state->AddWeight(-1.0f);
    EXPECT_EQ(state->GetWeight(), 0.0f);
    EXPECT_FALSE(state->IsEnabled());
    state->SetLayer(3);
    EXPECT_EQ(state->GetLayer(), 3u);
}

TEST_F(AnimationStateTest, TriggersFireInTheHalfOpenRange)
{
    struct Case
    {
        const char* what;
        bool looped;
        float start;
        float delta;
        std::vector<float> expected;
    };
    // Triggers of a 1 s animation at 0.05, 0.25, 0.5, 0.95 and 1.0.
    const Case cases[] = {
        {"forward: the old time fires, the new does not", false, 0.25f, 0.25f, {0.25f}},
        {"backward: the new time fires, the old does not", false, 0.5f, -0.25f, {0.25f}},
        // Across a wrap the points are taken modulo the length: the one at the length counts as 0.
        {"forward wrap fires only from 0 to the new time", true, 0.9f, 0.2f, {0.05f, 1.0f}},
        {"backward wrap fires only from the old time down to 0", true, 0.1f, -0.25f, {0.05f, 1.0f}},
        {"non-looped at its end fires the point at the length", false, 1.0f, 0.5f, {1.0f}},
        {"the whole length", false, 0.0f, 1.0f, {0.05f, 0.25f, 0.5f, 0.95f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharedPtr<Animation> animation = Plain(1.0f);
        for (float time : {1.0f, 0.5f, 0.05f, 0.95f, 0.25f})
            animation->AddTrigger(time, false, Variant(time * 100.0f));
        SharedPtr<Node> root = Root();
        SharedPtr<TriggerRecorder> recorder(new TriggerRecorder(context_, root));
        SharedPtr<AnimationState> state(new AnimationState(root, animation));
        state->SetLooped(c.looped);
        state->SetTime(c.start);
        recorder->fired_.clear();
        state->AddTime(c.delta);
        std::vector<float> times;
        for (const Fired& fired : recorder->fired_)
            times.push_back(fired.time);
        EXPECT_EQ(times, c.expected);
    }
}

TEST_F(AnimationStateTest, TriggerEventCarriesTheStoredPoint)
{
    // A point stored beyond the length fires, when wrapped, at its remainder but reports its stored time.
    SharedPtr<Animation> animation = Plain(1.0f);
    animation->SetAnimationName("Stored name");
    animation->SetName("Anims/File.ani");
    animation->AddTrigger(1.05f, false, Variant("step"));
    SharedPtr<Node> root = Root();
    SharedPtr<TriggerRecorder> recorder(new TriggerRecorder(context_, root));
    SharedPtr<AnimationState> state(new AnimationState(root, animation));
    state->SetLooped(true);
    state->SetTime(0.9f);
    state->AddTime(0.2f);
    ASSERT_EQ(recorder->fired_.size(), 1u);
    EXPECT_EQ(recorder->fired_[0].node, root.Get());
    EXPECT_EQ(recorder->fired_[0].name, "Stored name");
    EXPECT_EQ(recorder->fired_[0].time, 1.05f);
    EXPECT_EQ(recorder->fired_[0].data, Variant("step"));

    // Parked at the end of a non-looped state, a point at the length fires on every call.
    animation->RemoveAllTriggers();
    animation->AddTrigger(1.0f, true, Variant());
    state->SetLooped(false);
    state->SetTime(1.0f);
    recorder->fired_.clear();
    for (int i = 0; i < 3; ++i)
        state->AddTime(0.1f);
    EXPECT_EQ(recorder->fired_.size(), 3u);
}

TEST_F(AnimationStateTest, HandlersMayReleaseTheStateAndChangeTheTriggers)
{
    SharedPtr<Animation> animation = Plain(1.0f);
    for (float time : {0.1f, 0.2f, 0.3f})
        animation->AddTrigger(time, false, Variant(time));
    SharedPtr<Node> root = Root();
    SharedPtr<TriggerRecorder> recorder(new TriggerRecorder(context_, root));
    SharedPtr<AnimationState> state(new AnimationState(root, animation));
    recorder->action_ = [&] {
        state.Reset();
        animation->RemoveAllTriggers();
        animation.Reset();
    };
    state->AddTime(0.5f);
    EXPECT_EQ(recorder->fired_.size(), 1u);
    EXPECT_EQ(state.Get(), nullptr);
}

TEST_F(AnimationStateTest, TracksFindTheirNodesBelowTheRoot)
{
    SharedPtr<Node> root = Root();
    Node* arm = root->CreateChild("Arm");
    Node* hand = arm->CreateChild("Hand");
    SharedPtr<Animation> animation = Make(AnimationDesc{"A", 1.0f,
        {{"Hand", 1, {NumberedKey(0, 1)}}, {"Root", 1, {NumberedKey(0, 2)}}, {"Missing", 1, {NumberedKey(0, 3)}},
            {"Arm", 1, {NumberedKey(0, 4)}}}});
    SharedPtr<AnimationState> state(new AnimationState(root, animation));
    ASSERT_EQ(state->GetNumTracks(), 3u);
    EXPECT_EQ(state->GetTracks()[0].node.Get(), hand);
    EXPECT_EQ(state->GetTracks()[1].node.Get(), root.Get());
    EXPECT_EQ(state->GetTracks()[2].node.Get(), arm);
    EXPECT_EQ(state->GetTracks()[2].track, &animation->GetTracks()[3]);
    EXPECT_EQ(state->GetTracks()[0].bone, nullptr);
    EXPECT_EQ(state->GetTracks()[0].weight, 1.0f);
    EXPECT_EQ(state->GetTrackIndex(arm), 2u);
    EXPECT_EQ(state->GetTrackIndex("Hand"), 0u);
    EXPECT_EQ(state->GetTrackIndex("hand"), M_MAX_UNSIGNED);
    EXPECT_EQ(state->GetTrackIndex(StringHash("Root")), 1u);
    EXPECT_EQ(state->GetTrackIndex(StringHash("Missing")), M_MAX_UNSIGNED);

    // A single track drives the root whatever its name.
    SharedPtr<AnimationState> single(
        new AnimationState(root, Make(AnimationDesc{"B", 1.0f, {{"Hand", 1, {NumberedKey(0, 1)}}}})));
    ASSERT_EQ(single->GetNumTracks(), 1u);
    EXPECT_EQ(single->GetTracks()[0].node.Get(), root.Get());
    single->Apply();
    EXPECT_EQ(root->GetPosition(), NumberedKey(0, 1).position);
}

TEST_F(AnimationStateTest, ApplyInterpolatesTheChannelsOfTheMask)
{
    const KeyDesc first = NumberedKey(0.0f, 1.0f);
    const KeyDesc second = NumberedKey(1.0f, 2.0f);
    const KeyDesc last = NumberedKey(3.0f, 3.0f);
    SharedPtr<Node> root = Root();
    Node* all = root->CreateChild("All");
    Node* rotationOnly = root->CreateChild("RotationOnly");
    Node* single = root->CreateChild("Single");
    SharedPtr<Animation> animation = Make(AnimationDesc{"A", 4.0f,
        {{"All", 7, {first, second, last}}, {"RotationOnly", 2, {first, second, last}}, {"Single", 5, {second}}}});
    SharedPtr<AnimationState> state(new AnimationState(root, animation));
    // A node state applies at full weight whatever its weight.
    state->SetWeight(0.5f);
    EXPECT_EQ(state->GetWeight(), 0.5f);
    const Vector3 untouched(9, 9, 9);
    rotationOnly->SetPosition(untouched);
    rotationOnly->SetScale(untouched);

    struct Case
    {
        bool looped;
        float time;
        KeyDesc from;
        KeyDesc to;
        float t;
    };
    const Case cases[] = {
        {false, 0.25f, first, second, 0.25f},
        {false, 2.0f, second, last, 0.5f},
        {true, 0.5f, first, second, 0.5f},
        // Past the last key: not looped, its values as they are; looped, toward the first key over the
        // interval wrapped by the length (3 → 4 + 0).
        {false, 3.5f, last, last, 0.0f},
        {true, 3.5f, last, first, 0.5f},
        // Going back in time moves the cursor back.
        {false, 0.5f, first, second, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.time << (c.looped ? " looped" : ""));
        state->SetLooped(c.looped);
        state->SetTime(c.time);
        root->GetWorldTransform();
        all->GetWorldTransform();
        state->Apply();
        // The ordinary setters: the nodes are marked dirty.
        EXPECT_TRUE(all->IsDirty());
        const Vector3 position = c.from.position.Lerp(c.to.position, c.t);
        const Quaternion rotation = c.from.rotation.Slerp(c.to.rotation, c.t);
        const Vector3 scale = c.from.scale.Lerp(c.to.scale, c.t);
        EXPECT_TRUE(all->GetPosition().Equals(position)) << all->GetPosition().ToString().CString();
        EXPECT_TRUE(all->GetRotation().Equals(rotation)) << all->GetRotation().ToString().CString();
        EXPECT_TRUE(all->GetScale().Equals(scale)) << all->GetScale().ToString().CString();
        EXPECT_TRUE(rotationOnly->GetRotation().Equals(rotation));
        EXPECT_EQ(rotationOnly->GetPosition(), untouched);
        EXPECT_EQ(rotationOnly->GetScale(), untouched);
        // A track with one key writes it at every time; its rotation channel is not in the mask.
        EXPECT_EQ(single->GetPosition(), second.position);
        EXPECT_EQ(single->GetScale(), second.scale);
        EXPECT_EQ(single->GetRotation(), Quaternion::IDENTITY);
    }

    // Weight 0 applies nothing.
    all->SetPosition(untouched);
    state->SetWeight(0.0f);
    state->Apply();
    EXPECT_EQ(all->GetPosition(), untouched);
}

TEST_F(AnimationStateTest, RecursiveBoneWeightReachesTrackedDescendants)
{
    SharedPtr<Node> root = Root();
    Node* upper = root->CreateChild("UpperArm");
    Node* fore = upper->CreateChild("Forearm");
    Node* hand = fore->CreateChild("Hand");
    Node* finger = hand->CreateChild("Finger");
    Node* strap = upper->CreateChild("Strap");
    Node* buckle = strap->CreateChild("Buckle");
    (void)finger;
    (void)buckle;
    AnimationDesc desc{"A", 1.0f, {}};
    for (const char* name : {"Root", "UpperArm", "Forearm", "Hand", "Finger", "Buckle"})
        desc.tracks.push_back({name, 1, {NumberedKey(0, 1)}});
    SharedPtr<AnimationState> state(new AnimationState(root, Make(desc)));
    ASSERT_EQ(state->GetNumTracks(), 6u);

    state->SetBoneWeight("UpperArm", 0.0f, true);
    // The untracked "Strap" stops the walk: "Buckle" below it keeps its weight.
    const float expected[] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(state->GetBoneWeight(i), expected[i]) << i;
    EXPECT_EQ(state->GetBoneWeight("Hand"), 0.0f);
    EXPECT_EQ(state->GetBoneWeight(StringHash("Buckle")), 1.0f);
    EXPECT_EQ(state->GetBoneWeight("Strap"), 0.0f);

    state->SetBoneWeight(StringHash("Forearm"), 2.0f, false);
    EXPECT_EQ(state->GetBoneWeight("Forearm"), 1.0f);
    EXPECT_EQ(state->GetBoneWeight("Hand"), 0.0f);
    state->SetBoneWeight(99u, 0.5f, true);
    state->SetBoneWeight("Nobody", 0.5f, true);
    EXPECT_EQ(state->GetBoneWeight(99u), 0.0f);
    (void)hand;
}

TEST_F(AnimationStateTest, TracksAreFoundByTheNameOfTheNodeTheyMove)
{
    // A single track drives the root whatever its name: the node's name finds it, the track's does not.
    SharedPtr<Node> rig(new Node(context_));
    rig->SetName("Rig");
    SharedPtr<AnimationState> single(
        new AnimationState(rig, Make(AnimationDesc{"A", 1.0f, {{"Upper", 1, {NumberedKey(0, 1)}}}})));
    ASSERT_EQ(single->GetNumTracks(), 1u);
    EXPECT_EQ(single->GetTrackIndex("Rig"), 0u);
    EXPECT_EQ(single->GetTrackIndex(StringHash("Rig")), 0u);
    EXPECT_EQ(single->GetTrackIndex("Upper"), M_MAX_UNSIGNED);
    EXPECT_EQ(single->GetTrackIndex(StringHash("Upper")), M_MAX_UNSIGNED);
    single->SetBoneWeight("Rig", 0.25f);
    single->SetBoneWeight("Upper", 0.75f);
    single->SetBoneWeight(StringHash("Upper"), 0.75f);
    EXPECT_EQ(single->GetBoneWeight(0u), 0.25f);
    EXPECT_EQ(single->GetBoneWeight("Rig"), 0.25f);
    EXPECT_EQ(single->GetBoneWeight(StringHash("Rig")), 0.25f);
    EXPECT_EQ(single->GetBoneWeight("Upper"), 0.0f);
    // A live node answers to the name it has now.
    rig->SetName("Body");
    EXPECT_EQ(single->GetTrackIndex("Body"), 0u);
    EXPECT_EQ(single->GetTrackIndex("Rig"), M_MAX_UNSIGNED);
    rig->SetName("Rig");

    // A track whose node is gone answers to the name its node had, unless a live node of that name is tracked.
    Node* arm = rig->CreateChild("Arm");
    SharedPtr<AnimationState> state(new AnimationState(rig,
        Make(AnimationDesc{"B", 1.0f, {{"Arm", 1, {NumberedKey(0, 1)}}, {"Rig", 1, {NumberedKey(0, 2)}}}})));
    ASSERT_EQ(state->GetNumTracks(), 2u);
    rig->RemoveChild(arm);
    EXPECT_EQ(state->GetTrackIndex("Arm"), 0u);
    EXPECT_EQ(state->GetTrackIndex(StringHash("Arm")), 0u);
    rig->SetName("Arm");
    EXPECT_EQ(state->GetTrackIndex("Arm"), 1u);
    EXPECT_EQ(state->GetTrackIndex(StringHash("Arm")), 1u);
    rig = nullptr;
    EXPECT_EQ(single->GetTrackIndex("Rig"), 0u);
    EXPECT_EQ(single->GetTrackIndex("Upper"), M_MAX_UNSIGNED);
}

TEST_F(AnimationStateTest, DeadNodesAreSkipped)
{
    SharedPtr<Node> root = Root();
    Node* arm = root->CreateChild("Arm");
    SharedPtr<AnimationState> state(new AnimationState(root,
        Make(AnimationDesc{"A", 1.0f, {{"Arm", 1, {NumberedKey(0, 1)}}, {"Root", 1, {NumberedKey(0, 2)}}}})));
    root->RemoveChild(arm);
    state->Apply();
    EXPECT_EQ(root->GetPosition(), NumberedKey(0, 2).position);
    EXPECT_EQ(state->GetTrackIndex(static_cast<Node*>(nullptr)), M_MAX_UNSIGNED);
    state->SetBoneWeight("Arm", 0.5f, true);
    EXPECT_EQ(state->GetBoneWeight("Arm"), 0.5f);
}

TEST_F(AnimationStateTest, ComponentsNameTheStateClass)
{
    context_->RegisterFactory<Player>();
    SharedPtr<Node> root = Root();
    Node* arm = root->CreateChild("Arm");
    auto* player = root->CreateComponent<Player>();
    ASSERT_NE(player, nullptr);
    player->Play(Make(AnimationDesc{"A", 2.0f,
        {{"Arm", 1, {NumberedKey(0, 0), NumberedKey(2, 2)}}, {"Root", 2, {NumberedKey(0, 1)}}}}));
    player->Step(1.0f);
    EXPECT_EQ(player->state_->GetTime(), 1.0f);
    EXPECT_TRUE(arm->GetPosition().Equals(NumberedKey(0, 0).position.Lerp(NumberedKey(2, 2).position, 0.5f)));
}

}

namespace
{

TEST_F(AnimationStateTest, ListenersHearOfTheWrittenValues)
{
    SharedPtr<Node> root = Root();
    Node* arm = root->CreateChild("Arm");
    Node* hand = arm->CreateChild("Hand");
    SharedPtr<DirtyProbe> armProbe(new DirtyProbe(context_));
    SharedPtr<DirtyProbe> handProbe(new DirtyProbe(context_));
    arm->AddListener(armProbe);
    hand->AddListener(handProbe);
    SharedPtr<Animation> animation = Make(AnimationDesc{"A", 2.0f,
        {{"Root", 1, {NumberedKey(0, 1), NumberedKey(2, 2)}}, {"Arm", 5, {NumberedKey(0, 3), NumberedKey(2, 4)}}}});
    SharedPtr<AnimationState> state(new AnimationState(root, animation));

    for (float time : {0.5f, 1.5f})
    {
        SCOPED_TRACE(time);
        hand->GetWorldTransform();
        armProbe->heard_.clear();
        handProbe->heard_.clear();
        state->SetTime(time);
        state->Apply();
        const Vector3 armPosition = NumberedKey(0, 3).position.Lerp(NumberedKey(2, 4).position, time / 2.0f);
        // Every node below a written one is dirty, and its listeners heard of it with the values in place.
        EXPECT_TRUE(root->IsDirty());
        EXPECT_TRUE(arm->IsDirty());
        EXPECT_TRUE(hand->IsDirty());
        ASSERT_FALSE(armProbe->heard_.empty());
        EXPECT_TRUE(armProbe->heard_.back().Equals(armPosition));
        EXPECT_FALSE(handProbe->heard_.empty());
        const Matrix3x4 expected = root->GetTransform() * arm->GetTransform();
        EXPECT_TRUE(arm->GetWorldTransform().Equals(expected));
    }

    // A node that was dirty before is marked again: its listeners hear of the new values too.
    root->GetWorldTransform();
    arm->MarkDirty();
    armProbe->heard_.clear();
    state->SetTime(1.0f);
    state->Apply();
    ASSERT_FALSE(armProbe->heard_.empty());
    EXPECT_TRUE(armProbe->heard_.back().Equals(NumberedKey(0, 3).position.Lerp(NumberedKey(2, 4).position, 0.5f)));
}

}

namespace
{

// A reload replaces the animation's tracks: states find them again instead of reading the old ones.
TEST_F(AnimationStateTest, ReloadedAnimationIsFoundAgain)
{
    SharedPtr<Node> root = Root();
    Node* arm = root->CreateChild("Arm");
    Node* hand = arm->CreateChild("Hand");
    SharedPtr<Animation> animation =
        Make(AnimationDesc{"A", 1.0f, {{"Arm", 1, {NumberedKey(0, 1)}}, {"Hand", 1, {NumberedKey(0, 2)}}}});
    SharedPtr<AnimationState> state(new AnimationState(root, animation));
    state->SetBoneWeight("Hand", 0.25f);
    ASSERT_EQ(state->GetNumTracks(), 2u);

    PODVector<unsigned char> data = ToPOD(KaniFile(AnimationDesc{"B", 1.0f,
        {{"Root", 1, {NumberedKey(0, 3)}}, {"Hand", 1, {NumberedKey(0, 4)}}, {"Arm", 1, {NumberedKey(0, 5)}}}}));
    MemoryBuffer source(data);
    ASSERT_TRUE(animation->Load(source));

    state->Apply();
    EXPECT_EQ(root->GetPosition(), NumberedKey(0, 3).position);
    EXPECT_EQ(hand->GetPosition(), NumberedKey(0, 4).position);
    EXPECT_EQ(arm->GetPosition(), NumberedKey(0, 5).position);
    ASSERT_EQ(state->GetNumTracks(), 3u);
    EXPECT_EQ(state->GetTrackIndex("Hand"), 1u);
    EXPECT_EQ(state->GetBoneWeight("Hand"), 0.25f);
    EXPECT_EQ(state->GetBoneWeight("Arm"), 1.0f);
}

}
