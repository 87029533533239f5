// The component that plays, fades and blends animations on its node's animated model or child nodes.
#pragma once

#include <Morvek/Drawables/AnimationState.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Component.h>

namespace Morvek
{

class AnimatedModel;

/// How the controller plays one animation: its speed, the weight it fades toward, and the pending set-time and
/// set-weight commands that replication carries.
struct AnimationControl
{
    /// Resource name of the animation.
    String name;
    /// Hash of the resource name; controls are found by it.
    StringHash hash;
    /// Time multiplier; negative plays backward.
    float speed = 1.0f;
    float targetWeight = 0.0f;
    /// Seconds for a fade over the full weight range; 0 jumps at once.
    float fadeTime = 0.0f;
    /// Fade-out time once a non-looping animation reaches its end; 0 for none.
    float autoFadeTime = 0.0f;
    /// Seconds for which the last set-time command is still replicated.
    float setTimeTtl = 0.0f;
    /// Seconds for which the last set-weight command is still replicated.
    float setWeightTtl = 0.0f;
    /// Last commanded time as a fraction of the length × 65535.
    unsigned short setTime = 0;
    /// Last commanded weight × 255.
    unsigned char setWeight = 0;
    unsigned char setTimeRev = 0;
    unsigned char setWeightRev = 0;
};

/// Plays animations on the node's AnimatedModel, or, without one, on the child nodes named by the tracks (node
/// animation states it owns). Every scene post-update it advances the animations, moves their weights toward
/// their targets, fades finished non-looping animations out, and drops those whose weight has reached 0.
/// Animations are named by their resource name or by the name stored in the file; controls always carry the
/// resource name.
class AnimationController : public Component
{
    MORVEK_OBJECT(AnimationController, Component);

public:
    explicit AnimationController(Context* context);
    ~AnimationController() override;
    static void RegisterObject(Context* context);

    void OnSetEnabled() override;

    /// Start or keep playing on the layer, fading in to full weight. Loads the animation when it has no state
    /// yet; false when it cannot be loaded or no state can be made for it.
    bool Play(const String& name, unsigned char layer, bool looped, float fadeInTime = 0.0f);
    /// Play after fading out the others of the layer the animation had before (none when it never played).
    bool PlayExclusive(const String& name, unsigned char layer, bool looped, float fadeTime = 0.0f);
    /// Fade to 0, after which the update removes the animation.
    void Stop(const String& name, float fadeOutTime = 0.0f);
    void StopLayer(unsigned char layer, float fadeOutTime = 0.0f);
    void StopAll(float fadeOutTime = 0.0f);
    /// Fade toward a weight (clamped to 0..1); false when the animation is not playing.
    bool Fade(const String& name, float targetWeight, float fadeTime);
    /// Fade the other animations of this one's layer; false when it is not playing or has no state.
    bool FadeOthers(const String& name, float targetWeight, float fadeTime);
    bool SetLayer(const String& name, unsigned char layer);
    /// Take the model state's tracks from the named bone down (the root bone when there is none of that name);
    /// false without an animated model or without the animation's state on it.
    bool SetStartBone(const String& name, const String& startBoneName);
    /// Jump to a time (clamped to the length) and replicate the command.
    bool SetTime(const String& name, float time);
    /// Set the weight at once (clamped to 0..1) and replicate the command.
    bool SetWeight(const String& name, float weight);
    bool SetLooped(const String& name, bool enable);
    bool SetSpeed(const String& name, float speed);
    /// Negative values store 0.
    bool SetAutoFade(const String& name, float fadeOutTime);

    /// Whether the animation has a control.
    bool IsPlaying(const String& name) const;
    bool IsFadingIn(const String& name) const;
    bool IsFadingOut(const String& name) const;
    /// The state's values; 0, false or the empty string without a state.
    unsigned char GetLayer(const String& name) const;
    const String& GetStartBone(const String& name) const;
    float GetTime(const String& name) const;
    float GetWeight(const String& name) const;
    bool IsLooped(const String& name) const;
    float GetLength(const String& name) const;
    /// The control's values; 0 without a control.
    float GetSpeed(const String& name) const;
    float GetFadeTarget(const String& name) const;
    float GetAutoFade(const String& name) const;
    /// On the animated model, or among the node states: the state whose animation has that resource name or
    /// stored name; null when none.
    AnimationState* GetAnimationState(const String& name) const;
    AnimationState* GetAnimationState(const char* name) const { return GetAnimationState(String(name)); }
    AnimationState* GetAnimationState(StringHash nameHash) const;

    const Vector<AnimationControl>& GetAnimations() const { return animations_; }
    const Vector<SharedPtr<AnimationState>>& GetNodeAnimationStates() const { return nodeAnimationStates_; }

    /// Advance, fade and drop the animations by a time step, then apply the node states. Trigger handlers may
    /// remove the controller or its node: the walk stops there.
    void Update(float timeStep);

    void SetAnimationsAttr(const VariantVector& value);
    VariantVector GetAnimationsAttr() const;
    /// A value without the record of a playing animation fades that animation out over 0.1 s.
    void SetNetAnimationsAttr(const PODVector<unsigned char>& value);
    const PODVector<unsigned char>& GetNetAnimationsAttr() const;
    void SetNodeAnimationStatesAttr(const VariantVector& value);
    VariantVector GetNodeAnimationStatesAttr() const;

    /// The most node states the "Node Animation States" attribute makes.
    static constexpr unsigned MAX_NODE_ANIMATION_STATES = 256;

protected:
    void OnNodeSet(Node* node) override;

private:
    /// The state of the animation and the index of its control (M_MAX_UNSIGNED when none).
    void FindAnimation(StringHash nameHash, unsigned& index, AnimationState*& state) const;
    void FindAnimation(const String& name, unsigned& index, AnimationState*& state) const
    {
        FindAnimation(StringHash(name), index, state);
    }
    /// The control of a playing animation, null when none; its state, or null, goes to the second argument.
    const AnimationControl* FindControl(const String& name, AnimationState*& state) const;
    AnimationControl* FindControl(const String& name, AnimationState*& state)
    {
        return const_cast<AnimationControl*>(static_cast<const AnimationController*>(this)->FindControl(name, state));
    }
    const AnimationControl* FindControl(const String& name) const
    {
        AnimationState* state;
        return FindControl(name, state);
    }
    /// The node's animated model, whose states the controller plays; null without one.
    AnimatedModel* GetModel() const;
    /// On the animated model, or a new node state; null for a null animation or a refusing model.
    AnimationState* AddAnimationState(Animation* animation);
    void RemoveAnimationState(AnimationState* state);
    /// Subscribe to the scene's post-update while in a scene and enabled.
    void UpdateSceneSubscription();
    void HandleScenePostUpdate(StringHash eventType, VariantMap& eventData);

    Vector<AnimationControl> animations_;
    Vector<SharedPtr<AnimationState>> nodeAnimationStates_;
    /// The animated model found last; checked to be still on the node before use.
    mutable WeakPtr<AnimatedModel> model_;
    /// The last "Network Animations" value written.
    mutable VectorBuffer attrBuffer_;
};

}
