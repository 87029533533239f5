// The script classes of animation on a headless context: a script writes a skinned model and an animation with
// its own writers and plays it with a controller under steps it controls; animation states, animated models,
// trigger points and the edge cases of their accessors.
#include "GraphicsAPITestSupport.h"

#include <Common/BoxModelScript.h>
#include <Common/SkinnedModelScript.h>

#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// The writers, then a helper that makes the skinned model and the "Walk" animation (2 s, "Upper" going to x = 1
/// and back), the latter kept by the cache as "Anims/Walk.ani".
std::string WithCharacter(const std::string& code)
{
    // Joins the two shared writer scripts, the helpers in the raw string and the caller's code
    // into one script text. The helpers seek each buffer back to 0 before loading, and AddWalk
    // hands the animation to the cache so that controllers can find it by the path
    // "Anims/Walk.ani".
    return std::string(MorvekTest::BOX_MODEL_SCRIPT) + MorvekTest::SKINNED_MODEL_SCRIPT + R"(
Model@ LoadBody()
{
    VectorBuffer buf;
    WriteSkinnedBoxes(buf);
    buf.Seek(0);
    Model@ model = Model("Models/Body.mdl");
    return model.Load(buf) ? model : null;
}

Animation@ AddWalk()
{
    VectorBuffer buf;
    Array<float> times = {0.0f, 1.0f, 2.0f};
    Array<Vector3> positions = {Vector3(0, 1.5f, 0), Vector3(1, 1.5f, 0), Vector3(0, 1.5f, 0)};
    WriteUpperAnimation(buf, "Walk", 2.0f, times, positions);
    buf.Seek(0);
    Animation@ walk = Animation("Anims/Walk.ani");
    if (!walk.Load(buf))
        return null;
    cache.AddManualResource(walk);
    return walk;
}

/// A character node with the animated model (set through a static model handle) and a controller.
AnimationController@ AddCharacter(Scene@ scene, Model@ model)
{
    Node@ node = scene.CreateChild("Body");
    AnimatedModel@ animated = node.CreateComponent("AnimatedModel");
    StaticModel@ asStatic = animated;
    @asStatic.model = model;
    return node.CreateComponent("AnimationController");
}
)" + code;
}

}

TEST_F(HeadlessScriptTest, ControllerTimingIsExactUnderStepsTheScriptTakes)
{
    const ScriptRun run = env_.Run(WithCharacter(R"(
void main()
{
    Model@ model = LoadBody();
    Animation@ walk = AddWalk();
    Report(model !is null && walk !is null);
    Scene@ scene = Scene();
    scene.updateEnabled = false;
    AnimationController@ controller = AddCharacter(scene, model);
    // The static model handle's setter made the bone nodes, as the animated model's own does.
    Report(controller.node.GetChild("Upper", true) !is null);

    // Fading in over 0.5 s by steps of 0.1 s.
    Report(controller.Play("Anims/Walk.ani", 0, true, 0.5f));
    String weights;
    for (int i = 0; i < 5; ++i)
    {
        scene.Update(0.1f);
        weights += " " + controller.GetWeight("Walk");
    }
    Report(weights);
    Report(controller.GetWeight("Walk") == 1.0f);
    Report(controller.IsPlaying("Walk") && controller.IsPlaying("Anims/Walk.ani"));

    // Speed 0 keeps the time and still fades.
    float time = controller.GetTime("Walk");
    controller.SetSpeed("Walk", 0);
    controller.Fade("Walk", 0.5f, 1.0f);
    scene.Update(0.25f);
    Report(controller.GetTime("Walk") == time);
    Report(controller.GetWeight("Walk"));

    // SetTime of 1.5 on the 2 s animation, seen in the replicated record: set time and its revision.
    controller.SetTime("Walk", 1.0f);
    VectorBuffer net = controller.GetAttribute("Network Animations").GetBuffer();
    Report(net.ReadVLE());
    Report(net.ReadString());
    uint8 ctrl = net.ReadUByte();
    Report(ctrl);
    net.ReadUByte();
    net.ReadShort();
    net.ReadUByte();
    net.ReadUByte();
    Report(net.ReadUByte());
    Report(net.ReadUShort());

    // Stop with fade 0: gone at the next update, with its state.
    controller.Stop("Walk");
    scene.Update(0.1f);
    Report(controller.IsPlaying("Walk"));
    AnimatedModel@ animated = controller.node.GetComponent("AnimatedModel");
    Report(animated.numAnimationStates);
}
)"));
    // Stops the test when the script did not run to the end, before any report is compared.
    ASSERT_FINISHED(run);
    // After the weights, the reports show the replicated record: one entry named Anims/Walk.ani
    // followed by its fields; after Stop with fade 0 and one update, the animation no longer plays
    // and the model keeps no animation state.
    EXPECT_EQ(Bar(run.reports_),
        "true|true|true| 0.2 0.4 0.6 0.8 1|true|true|true|0.75|1|Anims/Walk.ani|9|1|32767|false|0");
}

// Covers the empty skeleton before a model is set, the two bones Root and Upper after it, how
// weight enables a state, track lookups, removal of states, a state driving a plain node, and weak
// bone nodes.
TEST_F(HeadlessScriptTest, AnimationStatesAndAnimatedModelsAsScriptsSeeThem)
{
    const ScriptRun run = env_.Run(WithCharacter(R"(
void main()
{
    Model@ model = LoadBody();
    Animation@ walk = AddWalk();
    Scene@ scene = Scene();
    Node@ node = scene.CreateChild("Body");
    AnimatedModel@ animated = node.CreateComponent("AnimatedModel");

    // Without a model the skeleton is empty.
    Skeleton@ empty = animated.skeleton;
    Report(empty.numBones); Report(empty.rootBone is null); Report(empty.bones[0] is null);
    Report(empty.GetBone("nothing") is null);
    Report(animated.numMorphs); Report(animated.morphNames[0] == ""); Report(animated.morphWeights["none"]);

    @animated.model = model;
    Skeleton@ skeleton = animated.skeleton;
    Report(skeleton.numBones); Report(skeleton.rootBone.name); Report(skeleton.bones[2] is null);
    Bone@ upper = skeleton.GetBone("Upper");
    Report(upper.node.name);

    // A model state, reached by either name.
    AnimationState@ state = animated.AddAnimationState(walk);
    Report(state.model is animated); Report(state.node is null); Report(state.animation is walk);
    Report(animated.animationStates["Walk"] is state); Report(animated.animationStates["Anims/Walk.ani"] is state);
    Report(animated.GetAnimationState(0) is state); Report(animated.GetAnimationState(1) is null);
    Report(state.startBone.name); Report(state.length); Report(state.enabled);
    state.weight = 0.5f;
    Report(state.enabled);
    state.weight = 0;
    Report(state.enabled);
    state.looped = true; state.layer = 3; state.time = 0.5f;
    Report(state.looped); Report(state.layer); Report(state.time);
    Report(state.GetTrackIndex("Upper")); Report(state.GetTrackIndex("Root"));
    state.boneWeights["Upper"] = 0.25f;
    Report(state.boneWeights["Upper"]); Report(state.GetBoneWeight(0));
    state.SetBoneWeight(StringHash("Upper"), 0.75f);
    Report(state.GetBoneWeight(StringHash("Upper")));
    animated.RemoveAnimationState("Walk");
    Report(animated.numAnimationStates);
    Report(state.animation is walk);

    // A node state whose only reference is the script's; the animation's one track moves the root itself.
    Node@ rig = scene.CreateChild("Rig");
    AnimationState@ nodeState = AnimationState(rig, walk);
    Report(nodeState.refs); Report(nodeState.node is rig); Report(nodeState.model is null);
    Report(nodeState.startBone is null); Report(nodeState.weight); Report(nodeState.enabled);
    nodeState.AddTime(1.0f);
    nodeState.Apply();
    Report(rig.position.ToString());
    nodeState.weight = 0;
    Report(nodeState.enabled);

    // Bone handles read the node weakly.
    Node@ boneNode = upper.node;
    boneNode.Remove();
    @boneNode = null;
    Report(upper.node is null);
}
)"));
    // Stops the test when the script did not run to the end, before any report is compared.
    ASSERT_FINISHED(run);
    // A new state has weight 0 and is disabled until weight 0.5 enables it; "Upper" is track 0 and
    // "Root" is not found (4294967295); AddTime(1) on the node state reaches the keyframe
    // Vector3(1, 1.5, 0), hence "1 1.5 0"; after removal the state keeps its animation because the
    // script still holds it.
    EXPECT_EQ(Bar(run.reports_),
        "0|true|true|true|0|true|0|2|Root|true|Upper|true|true|true|true|true|true|true|"
        "Root|2|false|true|false|true|3|0.5|0|4294967295|0.25|0.25|0.75|0|true|1|true|true|"
        "true|1|true|1 1.5 0|false|true");
}

TEST_F(HeadlessScriptTest, BoneWeightsByNameFollowTheNodeATrackDrives)
{
    // The walk's one track, named "Upper", drives the root node "Rig" of a node state: the node's name reaches
    // the track's weight, the track's own name reaches nothing.
    const ScriptRun run = env_.Run(WithCharacter(R"(
void main()
{
    Animation@ walk = AddWalk();
    Scene@ scene = Scene();
    Node@ rig = scene.CreateChild("Rig");
    AnimationState@ state = AnimationState(rig, walk);
    Report(state.GetTrackIndex("Rig")); Report(state.GetTrackIndex(StringHash("Rig")));
    Report(state.GetTrackIndex("Upper"));
    state.boneWeights["Rig"] = 0.25f;
    state.boneWeights["Upper"] = 0.75f;
    Report(state.boneWeights["Rig"]); Report(state.GetBoneWeight(0)); Report(state.boneWeights["Upper"]);
    state.SetBoneWeight("Rig", 0.5f);
    Report(state.GetBoneWeight(StringHash("Rig")));
}
)"));
    // Stops the test when the script did not run to the end, before any report is compared.
    ASSERT_FINISHED(run);
    // "Rig" finds track 0 by name and by hash, while "Upper" is not found; the 0.75 written under
    // "Upper" goes nowhere and reads back 0, and SetBoneWeight("Rig") changes track 0 to 0.5.
    EXPECT_EQ(Bar(run.reports_), "0|0|4294967295|0.25|0.25|0|0.5");
}

// A trigger handle edits the point inside the animation: after point.time and point.data change,
// triggers[0] reads 0.25 and 7; indexes past the end give null.
TEST_F(HeadlessScriptTest, TriggerPointsAreUncountedHandlesIntoTheirAnimation)
{
    const ScriptRun run = env_.RunBody(R"(
    Animation@ animation = Animation("Anims/Empty.ani");
    Report(animation.numTriggers); Report(animation.triggers[0] is null);
    animation.AddTrigger(0.5f, false, Variant("half"));
    AnimationTriggerPoint@ point = animation.triggers[0];
    Report(point.time); Report(point.data.GetString());
    point.time = 0.25f;
    point.data = Variant(7);
    Report(animation.triggers[0].time); Report(animation.triggers[0].data.GetInt());
    Report(animation.triggers[1] is null);
    animation.numTriggers = 3;
    Report(animation.numTriggers); Report(animation.triggers[2].time);
    // One script line cannot ask for gigabytes.
    animation.numTriggers = 4000000000;
    Report(animation.numTriggers);
    animation.RemoveTrigger(0);
    animation.RemoveAllTriggers();
    Report(animation.numTriggers); Report(animation.numTracks); Report(animation.length);
    Report(animation.animationName == "");
)");
    // Stops the test when the script did not run to the end, before any report is compared.
    ASSERT_FINISHED(run);
    // Raising numTriggers to 3 adds points at time 0; asking for 4000000000 reads back as 65536,
    // and after RemoveAllTriggers the count is 0.
    EXPECT_EQ(Bar(run.reports_), "0|true|0.5|half|0.25|7|true|3|0|65536|0|0|0|true");
}

// Only compilation is checked: every animation declaration must resolve, with null handles
// standing in for real objects.
TEST_F(HeadlessScriptTest, EveryAnimationDeclarationBuildsInOneModule)
{
    // On failure the harness messages are joined into the failure output.
    EXPECT_TRUE(env_.BodyCompiles(R"(
    AnimationController@ c;
    bool b = c.Play("a", 1, true) && c.Play("a", 1, true, 0.5f) && c.PlayExclusive("a", 0, false, 0.1f);
    c.Stop("a"); c.Stop("a", 0.5f); c.StopLayer(1); c.StopLayer(1, 0.5f); c.StopAll(); c.StopAll(0.5f);
    b = c.Fade("a", 1, 0.5f) && c.FadeOthers("a", 0, 0.5f) && c.SetLayer("a", 2) && c.SetStartBone("a", "b") &&
        c.SetTime("a", 1) && c.SetWeight("a", 1) && c.SetLooped("a", true) && c.SetSpeed("a", 2) &&
        c.SetAutoFade("a", 1) && c.IsPlaying("a") && c.IsFadingIn("a") && c.IsFadingOut("a") && c.GetLooped("a");
    uint8 layer = c.GetLayer("a");
    String bone = c.GetStartBone("a");
    float f = c.GetTime("a") + c.GetWeight("a") + c.GetLength("a") + c.GetSpeed("a") + c.GetAutoFade("a") +
        c.GetFadeTarget("a");
    AnimationState@ s = c.GetAnimationState("a");
    @s = c.GetAnimationState(StringHash("a"));
    Component@ asComponent = c;
    Node@ n = c.node;
    AnimatedModel@ m;
    Animation@ none;
    @s = m.AddAnimationState(none);
    m.RemoveAnimationState(none); m.RemoveAnimationState("a"); m.RemoveAnimationState(s);
    m.RemoveAnimationState(0); m.RemoveAllAnimationStates(); m.SetMorphWeight(0, 1); m.ResetMorphWeights();
    f = m.GetMorphWeight(0) + m.animationLodBias + m.morphWeights["a"];
    m.animationLodBias = 2; m.updateInvisible = true; m.morphWeights["a"] = 1;
    @s = m.GetAnimationState(none);
    @s = m.GetAnimationState(0);
    @s = m.animationStates["a"];
    Skeleton@ k = m.skeleton;
    String morph = m.morphNames[0];
    uint count = m.numAnimationStates + m.numMorphs;
    Model@ model = m.model;
    @m.model = model;
    StaticModel@ asStatic = m;
    s.AddWeight(1); s.AddTime(1); s.Apply(); s.SetBoneWeight(0, 1); s.SetBoneWeight("a", 1, true);
    s.SetBoneWeight(StringHash("a"), 1);
    f = s.GetBoneWeight(0) + s.GetBoneWeight(StringHash("a")) + s.weight + s.time + s.length + s.boneWeights["a"];
    count = s.GetTrackIndex("a") + s.GetTrackIndex(StringHash("a"));
    @s.startBone = s.startBone;
    s.looped = s.looped; s.weight = 1; s.time = 1; s.layer = s.layer; s.boneWeights["a"] = 1;
    b = s.enabled && s.animation is null && s.model is null && s.node is null;
    RefCounted@ counted = s;
    Animation@ a = Animation();
    String name = a.animationName;
    a.AddTrigger(0, true, Variant()); a.RemoveTrigger(0); a.RemoveAllTriggers();
    f = a.length; count = a.numTracks + a.numTriggers; a.numTriggers = 2;
    AnimationTriggerPoint@ p = a.triggers[0];
    Resource@ asResource = a;
)")) << Join(env_.Messages());
}
