// Animation playback by name: controls, fades, the per-frame update and the replicated animation records.
#include <Morvek/Drawables/AnimationController.h>

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

// Control byte bits of a "Network Animations" record.
static constexpr unsigned char CTRL_LOOPED = 0x1;
// Set when the state's start bone is not the skeleton's root bone. The record then carries that
// bone's name hash after the fade-time byte. A receiver given a record without this bit clears its
// start bone.
static constexpr unsigned char CTRL_STARTBONE = 0x2;
// Set when autoFadeTime is above 0. One byte of autoFadeTime × 64 follows, so the longest
// auto-fade that can be sent is 255 / 64 ≈ 3.98 seconds.
static constexpr unsigned char CTRL_AUTOFADE = 0x4;
// Set while setTimeTtl is running. A revision byte and a 16-bit fraction of the length follow, and
// a receiver applies them only when the revision differs from the last one it took.
static constexpr unsigned char CTRL_SETTIME = 0x8;
// Like the set-time bit, but for weight: a revision byte and then the weight × 255.
static constexpr unsigned char CTRL_SETWEIGHT = 0x10;

/// Seconds for which a set-time or set-weight command is replicated.
static constexpr float COMMAND_STAY_TIME = 0.25f;
/// Fade-out of an animation that a "Network Animations" value no longer lists.
static constexpr float EXTRA_ANIM_FADEOUT_TIME = 0.1f;

/// value × scale truncated toward 0 and clamped; values that are not numbers give 0. Casting a float out of the
/// integer's range is undefined, so the clamp happens in floating point first.
static int Quantize(float value, float scale, int minValue, int maxValue)
{
    const float scaled = value * scale;
    if (IsNaN(scaled))
        return 0;
    // For example, speed 1.5 × 2048 gives 3072. A fade time of 5 s × 64 gives 320, which is
    // clamped to 255. A weight of 0.999 × 255 = 254.7 truncates to 254.
    return (int)Clamp(scaled, (float)minValue, (float)maxValue);
}

AnimationController::AnimationController(Context* context) : Component(context) {}

AnimationController::~AnimationController() = default;

void AnimationController::RegisterObject(Context* context)
{
    context->RegisterFactory<AnimationController>("Logic");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    // In files, each control is saved as five variants in this order: name, speed, target weight,
    // fade time and auto-fade time.
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Animations", GetAnimationsAttr, SetAnimationsAttr, VariantVector,
        Variant::emptyVariantVector, AM_FILE | AM_NOEDIT);
    // Replicated as the packed records built by GetNetAnimationsAttr and read back by
    // SetNetAnimationsAttr.
    MORVEK_ACCESSOR_ATTRIBUTE("Network Animations", GetNetAnimationsAttr, SetNetAnimationsAttr,
        PODVector<unsigned char>, Variant::emptyBuffer, AM_NET | AM_LATESTDATA | AM_NOEDIT);
    // Node-only states are saved as a count followed by one triple per state: animation reference,
    // looped flag and time.
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Node Animation States", GetNodeAnimationStatesAttr, SetNodeAnimationStatesAttr,
        VariantVector, Variant::emptyVariantVector, AM_FILE | AM_NOEDIT);
}

// The post-update subscription follows both the enabled state and the scene membership, so it is
// recomputed after each of them changes.
void AnimationController::OnSetEnabled() { UpdateSceneSubscription(); }

void AnimationController::OnNodeSet(Node* node)
{
    Component::OnNodeSet(node);
    UpdateSceneSubscription();
}

void AnimationController::UpdateSceneSubscription()
{
    Scene* scene = GetScene();
    // The controller updates only while it is in a scene and is effectively enabled. Otherwise no
    // Update runs, so fades and times stay frozen.
    if (scene && IsEnabledEffective())
        SubscribeToEvent(scene, E_SCENEPOSTUPDATE, MORVEK_HANDLER(AnimationController, HandleScenePostUpdate));
    else
        UnsubscribeFromEvent(E_SCENEPOSTUPDATE);
}

void AnimationController::HandleScenePostUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    const auto timeStep = eventData.Find(ScenePostUpdate::P_TIMESTEP);
    // A missing time step means an update of 0. Weights and times do not advance, but controls
    // already at weight 0 with target 0 are still removed.
    Update(timeStep != eventData.End() ? timeStep->second_.GetFloat() : 0.0f);
}

bool AnimationController::Play(const String& name, unsigned char layer, bool looped, float fadeInTime)
{
    unsigned index;
    AnimationState* state;
    // The name may be either the resource name or the animation's own name. If no state matches,
    // the resource is loaded through the cache and a state is added. Play fails only when there is
    // no cache or the resource does not load.
    FindAnimation(name, index, state);
    if (!state)
    {
        auto* cache = GetSubsystem<ResourceCache>();
        state = AddAnimationState(cache ? cache->GetResource<Animation>(name) : nullptr);
        if (!state)
            return false;
    }
    // A new control always takes the resource name and hash, even when the state was found by the
    // animation name, because FindAnimation matches controls by resource hash.
    if (index == M_MAX_UNSIGNED)
    {
        AnimationControl newControl;
        newControl.name = state->GetAnimation()->GetName();
        newControl.hash = state->GetAnimation()->GetNameHash();
        animations_.Push(newControl);
        index = animations_.Size() - 1;
    }

    state->SetLayer(layer);
    state->SetLooped(looped);
    // The state's weight is left alone. Update moves it toward 1 at a rate of 1 / fadeInTime per
    // second, so playing an animation that is fading out turns it back from its current weight.
    animations_[index].targetWeight = 1.0f;
    animations_[index].fadeTime = fadeInTime;
    MarkNetworkUpdate();
    return true;
}

bool AnimationController::PlayExclusive(const String& name, unsigned char layer, bool looped, float fadeTime)
{
    // Other animations on this animation's current layer fade to 0 over the same time that this
    // one fades in.
    FadeOthers(name, 0.0f, fadeTime);
    return Play(name, layer, looped, fadeTime);
}

void AnimationController::Stop(const String& name, float fadeOutTime)
{
    AnimationState* state;
    AnimationControl* control = FindControl(name, state);
    if (!control)
        return;
    // Only the target changes. Update removes the control and its state once the weight reaches 0;
    // with a fade time of 0 that happens on the next update.
    control->targetWeight = 0.0f;
    control->fadeTime = fadeOutTime;
    MarkNetworkUpdate();
}

void AnimationController::StopLayer(unsigned char layer, float fadeOutTime)
{
    bool needUpdate = false;
    for (AnimationControl& control : animations_)
    {
        // Controls whose state can no longer be found are skipped. A network update is marked only
        // if some control matched the layer.
        AnimationState* state = GetAnimationState(control.hash);
        if (state && state->GetLayer() == layer)
        {
            control.targetWeight = 0.0f;
            control.fadeTime = fadeOutTime;
            needUpdate = true;
        }
    }
    if (needUpdate)
        MarkNetworkUpdate();
}

void AnimationController::StopAll(float fadeOutTime)
{
    for (AnimationControl& control : animations_)
    {
        control.targetWeight = 0.0f;
        control.fadeTime = fadeOutTime;
    }
    if (!animations_.Empty())
        MarkNetworkUpdate();
}

bool AnimationController::Fade(const String& name, float targetWeight, float fadeTime)
{
    AnimationState* state;
    AnimationControl* control = FindControl(name, state);
    if (!control)
        return false;
    // A target of 0 makes Update remove the animation once its weight gets there.
    control->targetWeight = Clamp(targetWeight, 0.0f, 1.0f);
    control->fadeTime = fadeTime;
    MarkNetworkUpdate();
    return true;
}

bool AnimationController::FadeOthers(const String& name, float targetWeight, float fadeTime)
{
    AnimationState* state;
    AnimationControl* control = FindControl(name, state);
    // Both the control and the state are needed, because the layer to match comes from the state.
    // The control itself is skipped by address.
    if (!control || !state)
        return false;

    const unsigned char layer = state->GetLayer();
    bool needUpdate = false;
    for (unsigned i = 0; i < animations_.Size(); ++i)
    {
        if (&animations_[i] == control)
            continue;
        AnimationControl& other = animations_[i];
        AnimationState* otherState = GetAnimationState(other.hash);
        if (otherState && otherState->GetLayer() == layer)
        {
            other.targetWeight = Clamp(targetWeight, 0.0f, 1.0f);
            other.fadeTime = fadeTime;
            needUpdate = true;
        }
    }
    if (needUpdate)
        MarkNetworkUpdate();
    return true;
}

bool AnimationController::SetLayer(const String& name, unsigned char layer)
{
    AnimationState* state = GetAnimationState(name);
    if (!state)
        return false;
    // This acts on the state only, so it works even for a state that has no control.
    state->SetLayer(layer);
    MarkNetworkUpdate();
    return true;
}

bool AnimationController::SetStartBone(const String& name, const String& startBoneName)
{
    // Node states have no bones.
    auto* model = GetModel();
    // The bone is looked up by name in the model's skeleton.
    AnimationState* state = model ? model->GetAnimationState(name) : nullptr;
    if (!state)
        return false;
    state->SetStartBone(model->GetSkeleton().GetBone(startBoneName));
    MarkNetworkUpdate();
    return true;
}

bool AnimationController::SetTime(const String& name, float time)
{
    AnimationState* state;
    AnimationControl* control = FindControl(name, state);
    if (!control || !state)
        return false;

    const float length = state->GetLength();
    time = Clamp(time, 0.0f, length);
    // Example: for a length of 2 s and a time of 0.5, the fraction is 0.25, which is sent as 16383
    // (0.25 × 65535 = 16383.75, truncated). The bump of the revision is what makes receivers apply
    // it once.
    state->SetTime(time);
    // An animation of length 0 has no fraction to replicate: it stays at its start.
    control->setTime = (unsigned short)(length > 0.0f ? Quantize(time / length, 65535.0f, 0, 65535) : 0);
    // The command rides along in the replicated records until Update counts this down to 0.
    control->setTimeTtl = COMMAND_STAY_TIME;
    ++control->setTimeRev;
    MarkNetworkUpdate();
    return true;
}

bool AnimationController::SetWeight(const String& name, float weight)
{
    AnimationState* state;
    AnimationControl* control = FindControl(name, state);
    if (!control || !state)
        return false;

    weight = Clamp(weight, 0.0f, 1.0f);
    // Update keeps moving the state's weight toward the control's target, so a weight set here
    // lasts only where it matches that target. For example, 0.5 is sent as 127.
    state->SetWeight(weight);
    control->setWeight = (unsigned char)Quantize(weight, 255.0f, 0, 255);
    control->setWeightTtl = COMMAND_STAY_TIME;
    ++control->setWeightRev;
    MarkNetworkUpdate();
    return true;
}

bool AnimationController::SetLooped(const String& name, bool enable)
{
    AnimationState* state = GetAnimationState(name);
    if (!state)
        return false;
    state->SetLooped(enable);
    MarkNetworkUpdate();
    return true;
}

bool AnimationController::SetSpeed(const String& name, float speed)
{
    AnimationState* state;
    AnimationControl* control = FindControl(name, state);
    if (!control)
        return false;
    // Speed lives on the control, and Update adds speed × timeStep to the state's time. A speed of
    // 0 skips AddTime entirely.
    control->speed = speed;
    MarkNetworkUpdate();
    return true;
}

bool AnimationController::SetAutoFade(const String& name, float fadeOutTime)
{
    AnimationState* state;
    AnimationControl* control = FindControl(name, state);
    if (!control)
        return false;
    // Zero or negative values turn auto-fade off.
    control->autoFadeTime = fadeOutTime > 0.0f ? fadeOutTime : 0.0f;
    MarkNetworkUpdate();
    return true;
}

// True while a control exists, including while it is fading out toward removal.
bool AnimationController::IsPlaying(const String& name) const { return FindControl(name) != nullptr; }

bool AnimationController::IsFadingIn(const String& name) const
{
    AnimationState* state;
    const AnimationControl* control = FindControl(name, state);
    if (!control || !state)
        return false;
    return control->fadeTime != 0.0f && control->targetWeight > state->GetWeight();
}

bool AnimationController::IsFadingOut(const String& name) const
{
    AnimationState* state;
    const AnimationControl* control = FindControl(name, state);
    if (!control || !state)
        return false;
    // It also counts as fading out once a non-looped state has reached its end with auto-fade on,
    // since Update then targets 0 over autoFadeTime.
    return (control->fadeTime != 0.0f && control->targetWeight < state->GetWeight()) ||
        (!state->IsLooped() && state->GetTime() >= state->GetLength() && control->autoFadeTime != 0.0f);
}

unsigned char AnimationController::GetLayer(const String& name) const
{
    const AnimationState* state = GetAnimationState(name);
    return state ? state->GetLayer() : (unsigned char)0;
}

const String& AnimationController::GetStartBone(const String& name) const
{
    const AnimationState* state = GetAnimationState(name);
    const Bone* bone = state ? state->GetStartBone() : nullptr;
    return bone ? bone->name : String::EMPTY;
}

float AnimationController::GetTime(const String& name) const
{
    const AnimationState* state = GetAnimationState(name);
    return state ? state->GetTime() : 0.0f;
}

float AnimationController::GetWeight(const String& name) const
{
    const AnimationState* state = GetAnimationState(name);
    return state ? state->GetWeight() : 0.0f;
}

bool AnimationController::IsLooped(const String& name) const
{
    const AnimationState* state = GetAnimationState(name);
    return state && state->IsLooped();
}

float AnimationController::GetLength(const String& name) const
{
    const AnimationState* state = GetAnimationState(name);
    return state ? state->GetLength() : 0.0f;
}

float AnimationController::GetSpeed(const String& name) const
{
    const AnimationControl* control = FindControl(name);
    return control ? control->speed : 0.0f;
}

float AnimationController::GetFadeTarget(const String& name) const
{
    const AnimationControl* control = FindControl(name);
    return control ? control->targetWeight : 0.0f;
}

float AnimationController::GetAutoFade(const String& name) const
{
    const AnimationControl* control = FindControl(name);
    return control ? control->autoFadeTime : 0.0f;
}

AnimatedModel* AnimationController::GetModel() const
{
    // Kept while it stays on this node; looked up again otherwise, so a model added or removed later is seen.
    AnimatedModel* model = model_.Get();
    Node* node = GetNode();
    if (model && model->GetNode() == node)
        return model;
    model = node ? node->GetComponent<AnimatedModel>() : nullptr;
    model_ = model;
    return model;
}

AnimationState* AnimationController::GetAnimationState(const String& name) const
{
    return GetAnimationState(StringHash(name));
}

AnimationState* AnimationController::GetAnimationState(StringHash nameHash) const
{
    // When a model is present, its states take precedence and node-only states are never
    // consulted. Without one, a node state matches either its resource name hash or its animation
    // name hash.
    if (auto* model = GetModel())
        return model->GetAnimationState(nameHash);
    for (const SharedPtr<AnimationState>& state : nodeAnimationStates_)
    {
        const Animation* animation = state->GetAnimation();
        if (animation && (animation->GetNameHash() == nameHash || animation->GetAnimationNameHash() == nameHash))
            return state;
    }
    return nullptr;
}

void AnimationController::FindAnimation(StringHash nameHash, unsigned& index, AnimationState*& state) const
{
    // The state knows both names of its animation; controls carry the resource name only.
    state = GetAnimationState(nameHash);
    if (state)
        nameHash = state->GetAnimation()->GetNameHash();
    // M_MAX_UNSIGNED means no control was found. When there is no state, the hash given is used
    // unchanged for the control search.
    index = M_MAX_UNSIGNED;
    for (unsigned i = 0; i < animations_.Size(); ++i)
    {
        if (animations_[i].hash == nameHash)
        {
            index = i;
            return;
        }
    }
}

const AnimationControl* AnimationController::FindControl(const String& name, AnimationState*& state) const
{
    unsigned index;
    FindAnimation(name, index, state);
    return index != M_MAX_UNSIGNED ? &animations_[index] : nullptr;
}

AnimationState* AnimationController::AddAnimationState(Animation* animation)
{
    if (!animation)
        return nullptr;
    if (auto* model = GetModel())
        return model->AddAnimationState(animation);
    // Without a model, the state belongs to this controller's node list, which Update applies
    // itself.
    SharedPtr<AnimationState> state(new AnimationState(GetNode(), animation));
    nodeAnimationStates_.Push(state);
    return state;
}

void AnimationController::RemoveAnimationState(AnimationState* state)
{
    if (!state)
        return;
    if (auto* model = GetModel())
    {
        model->RemoveAnimationState(state);
        return;
    }
    for (unsigned i = 0; i < nodeAnimationStates_.Size(); ++i)
    {
        if (nodeAnimationStates_[i] == state)
        {
            nodeAnimationStates_.Erase(i);
            return;
        }
    }
}

void AnimationController::Update(float timeStep)
{
    // Trigger handlers run inside AddTime and may remove this controller, its node or its animations: keep the
    // controller alive, stop once it left its node, and find the control again after each call.
    SharedPtr<AnimationController> self = KeepAlive(this);
    Node* node = GetNode();

    // Here i advances only when the control at i is kept. An erase or a changed list leaves i
    // where it is.
    for (unsigned i = 0; i < animations_.Size();)
    {
        // Holding a shared pointer keeps the state alive through trigger handlers and through
        // RemoveAnimationState further down. A control whose state is gone is dropped.
        SharedPtr<AnimationState> state(GetAnimationState(animations_[i].hash));
        bool remove = !state;
        if (state)
        {
            if (animations_[i].speed != 0.0f)
            {
                const StringHash hash = animations_[i].hash;
                state->AddTime(animations_[i].speed * timeStep);
                if (GetNode() != node)
                    return;
                // The list changed under the handler: take the control now at this place from the start.
                if (i >= animations_.Size())
                    break;
                // A different control now sits at i, so the loop evaluates it from the start
                // without advancing.
                if (animations_[i].hash != hash)
                    continue;
            }

            const AnimationControl& control = animations_[i];
            float targetWeight = control.targetWeight;
            float fadeTime = control.fadeTime;
            // A non-looped state that has reached its end fades to 0 over autoFadeTime, overriding
            // the control's own target.
            if (!state->IsLooped() && state->GetTime() >= state->GetLength() && control.autoFadeTime > 0.0f)
            {
                targetWeight = 0.0f;
                fadeTime = control.autoFadeTime;
            }

            const float weight = state->GetWeight();
            if (weight != targetWeight)
            {
                if (fadeTime > 0.0f)
                {
                    // Example: with fadeTime 0.5 and a step of 0.1, the delta is 0.2, so a full
                    // 0→1 fade takes five updates, with Min/Max stopping at the target.
                    const float weightDelta = timeStep / fadeTime;
                    if (weight < targetWeight)
                        state->SetWeight(Min(weight + weightDelta, targetWeight));
                    else
                        state->SetWeight(Max(weight - weightDelta, targetWeight));
                }
                else
                    state->SetWeight(targetWeight);
            }
            // A control fading in from weight 0 with target above 0 is kept. Weight 0 reached with
            // a target of 0, or with an instant fade, removes it.
            remove = state->GetWeight() == 0.0f && (targetWeight == 0.0f || fadeTime == 0.0f);
        }

        AnimationControl& control = animations_[i];
        // These timers only decide how long the set-time and set-weight commands are written into
        // the replicated records.
        if (control.setTimeTtl > 0.0f)
            control.setTimeTtl = Max(control.setTimeTtl - timeStep, 0.0f);
        if (control.setWeightTtl > 0.0f)
            control.setWeightTtl = Max(control.setWeightTtl - timeStep, 0.0f);

        if (remove)
        {
            RemoveAnimationState(state);
            animations_.Erase(i);
            MarkNetworkUpdate();
        }
        else
            ++i;
    }

    // Model states are applied by the model's own update.
    for (unsigned i = 0; i < nodeAnimationStates_.Size(); ++i)
        nodeAnimationStates_[i]->Apply();
}

void AnimationController::SetAnimationsAttr(const VariantVector& value)
{
    animations_.Clear();
    // A trailing group of fewer than five entries is ignored; for example, 12 entries give 2
    // controls. Only controls are rebuilt here, and any control whose state is missing at the next
    // Update is dropped.
    animations_.Reserve(value.Size() / 5);
    for (unsigned index = 0; index + 5 <= value.Size(); index += 5)
    {
        AnimationControl newControl;
        newControl.name = value[index].GetString();
        newControl.hash = StringHash(newControl.name);
        newControl.speed = value[index + 1].GetFloat();
        newControl.targetWeight = value[index + 2].GetFloat();
        newControl.fadeTime = value[index + 3].GetFloat();
        newControl.autoFadeTime = value[index + 4].GetFloat();
        animations_.Push(newControl);
    }
}

VariantVector AnimationController::GetAnimationsAttr() const
{
    VariantVector ret;
    ret.Reserve(animations_.Size() * 5);
    for (const AnimationControl& control : animations_)
    {
        ret.Push(control.name);
        ret.Push(control.speed);
        ret.Push(control.targetWeight);
        ret.Push(control.fadeTime);
        ret.Push(control.autoFadeTime);
    }
    return ret;
}

void AnimationController::SetNetAnimationsAttr(const PODVector<unsigned char>& value)
{
    MemoryBuffer buf(value);
    auto* model = GetModel();
    auto* cache = GetSubsystem<ResourceCache>();

    // The records a hostile value claims are bounded by its bytes: each takes at least its name's terminator.
    PODVector<StringHash> processed;
    // The count is only an upper bound. The loop also stops at the end of the buffer.
    unsigned numAnimations = buf.ReadVLE();
    while (numAnimations-- && !buf.IsEof())
    {
        const String animName = buf.ReadString();
        StringHash animHash(animName);
        unsigned index;
        AnimationState* state;
        FindAnimation(animHash, index, state);
        if (!state)
        {
            // An empty name or a resource that cannot be loaded ends the parse. The records after
            // it go unread, so their animations are not in processed and fade out below.
            state = AddAnimationState(cache && !animName.Empty() ? cache->GetResource<Animation>(animName) : nullptr);
            if (!state)
                break;
        }
        // The hash is taken from the resource name, so the processed list and the controls agree
        // no matter which of the two names was sent.
        animHash = state->GetAnimation()->GetNameHash();
        processed.Push(animHash);
        if (index == M_MAX_UNSIGNED)
        {
            AnimationControl newControl;
            newControl.name = state->GetAnimation()->GetName();
            newControl.hash = animHash;
            animations_.Push(newControl);
            index = animations_.Size() - 1;
        }
        AnimationControl& control = animations_[index];

        const unsigned char ctrl = buf.ReadUByte();
        state->SetLayer(buf.ReadUByte());
        state->SetLooped((ctrl & CTRL_LOOPED) != 0);
        // Decoding mirrors GetNetAnimationsAttr. For example, 3072 / 2048 gives a speed of 1.5,
        // and a fade byte of 32 / 64 gives 0.5 s.
        control.speed = (float)buf.ReadShort() / 2048.0f;
        control.targetWeight = (float)buf.ReadUByte() / 255.0f;
        control.fadeTime = (float)buf.ReadUByte() / 64.0f;
        if (ctrl & CTRL_STARTBONE)
        {
            const StringHash boneHash = buf.ReadStringHash();
            if (model)
                state->SetStartBone(model->GetSkeleton().GetBone(boneHash));
        }
        else
            state->SetStartBone(nullptr);
        control.autoFadeTime = (ctrl & CTRL_AUTOFADE) ? (float)buf.ReadUByte() / 64.0f : 0.0f;
        if (ctrl & CTRL_SETTIME)
        {
            const unsigned char setTimeRev = buf.ReadUByte();
            const unsigned short setTime = buf.ReadUShort();
            // Because the same command is resent for COMMAND_STAY_TIME, comparing revisions
            // applies it only once instead of resetting the time on every record.
            if (setTimeRev != control.setTimeRev)
            {
                state->SetTime(((float)setTime / 65535.0f) * state->GetLength());
                control.setTimeRev = setTimeRev;
            }
        }
        if (ctrl & CTRL_SETWEIGHT)
        {
            const unsigned char setWeightRev = buf.ReadUByte();
            const unsigned char setWeight = buf.ReadUByte();
            if (setWeightRev != control.setWeightRev)
            {
                state->SetWeight((float)setWeight / 255.0f);
                control.setWeightRev = setWeightRev;
            }
        }
    }

    // What the value no longer lists fades out.
    for (AnimationControl& control : animations_)
    {
        if (!processed.Contains(control.hash))
        {
            control.targetWeight = 0.0f;
            control.fadeTime = EXTRA_ANIM_FADEOUT_TIME;
        }
    }
}

const PODVector<unsigned char>& AnimationController::GetNetAnimationsAttr() const
{
    attrBuffer_.Clear();
    auto* model = GetModel();

    // The count is written before the records, so controls without a state are counted first and
    // then skipped in the same way when writing.
    unsigned validAnimations = 0;
    for (const AnimationControl& control : animations_)
    {
        if (GetAnimationState(control.hash))
            ++validAnimations;
    }
    attrBuffer_.WriteVLE(validAnimations);

    for (const AnimationControl& control : animations_)
    {
        const AnimationState* state = GetAnimationState(control.hash);
        if (!state)
            continue;
        const Bone* startBone = state->GetStartBone();
        unsigned char ctrl = 0;
        if (state->IsLooped())
            ctrl |= CTRL_LOOPED;
        // A start bone equal to the root is not sent; the receiver clears its start bone when the
        // bit is absent.
        if (startBone && model && startBone != model->GetSkeleton().GetRootBone())
            ctrl |= CTRL_STARTBONE;
        if (control.autoFadeTime > 0.0f)
            ctrl |= CTRL_AUTOFADE;
        if (control.setTimeTtl > 0.0f)
            ctrl |= CTRL_SETTIME;
        if (control.setWeightTtl > 0.0f)
            ctrl |= CTRL_SETWEIGHT;

        // Field order must match SetNetAnimationsAttr: name, control byte, layer, speed, target
        // weight, fade time, then the optional parts in bit order.
        attrBuffer_.WriteString(control.name);
        attrBuffer_.WriteUByte(ctrl);
        attrBuffer_.WriteUByte(state->GetLayer());
        attrBuffer_.WriteShort((short)Quantize(control.speed, 2048.0f, -32767, 32767));
        attrBuffer_.WriteUByte((unsigned char)Quantize(control.targetWeight, 255.0f, 0, 255));
        attrBuffer_.WriteUByte((unsigned char)Quantize(control.fadeTime, 64.0f, 0, 255));
        if (ctrl & CTRL_STARTBONE)
            attrBuffer_.WriteStringHash(startBone->nameHash);
        if (ctrl & CTRL_AUTOFADE)
            attrBuffer_.WriteUByte((unsigned char)Quantize(control.autoFadeTime, 64.0f, 0, 255));
        if (ctrl & CTRL_SETTIME)
        {
            attrBuffer_.WriteUByte(control.setTimeRev);
            attrBuffer_.WriteUShort(control.setTime);
        }
        if (ctrl & CTRL_SETWEIGHT)
        {
            attrBuffer_.WriteUByte(control.setWeightRev);
            attrBuffer_.WriteUByte(control.setWeight);
        }
    }
    return attrBuffer_.GetBuffer();
}

void AnimationController::SetNodeAnimationStatesAttr(const VariantVector& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    nodeAnimationStates_.Clear();
    // A first entry that is not an int means no states. The count is clamped to
    // MAX_NODE_ANIMATION_STATES.
    int count = !value.Empty() && value[0].GetType() == VAR_INT ? value[0].GetInt() : 0;
    count = Clamp(count, 0, (int)MAX_NODE_ANIMATION_STATES);

    unsigned index = 1;
    for (int i = 0; i < count; ++i)
    {
        // When the triples run out, a state with no animation is pushed so that the count still
        // holds. For example, count 2 with 4 entries gives one full state and one empty state.
        if (index + 2 < value.Size())
        {
            const ResourceRef& ref = value[index].GetResourceRef();
            Animation* animation = cache && !ref.name.Empty() ? cache->GetResource<Animation>(ref.name) : nullptr;
            SharedPtr<AnimationState> state(new AnimationState(GetNode(), animation));
            nodeAnimationStates_.Push(state);
            state->SetLooped(value[index + 1].GetBool());
            state->SetTime(value[index + 2].GetFloat());
            index += 3;
        }
        else
            nodeAnimationStates_.Push(SharedPtr<AnimationState>(new AnimationState(GetNode(), nullptr)));
    }
}

VariantVector AnimationController::GetNodeAnimationStatesAttr() const
{
    VariantVector ret;
    ret.Reserve(nodeAnimationStates_.Size() * 3 + 1);
    ret.Push((int)nodeAnimationStates_.Size());
    for (const SharedPtr<AnimationState>& state : nodeAnimationStates_)
    {
        const Animation* animation = state->GetAnimation();
        // A state without an animation is saved with an empty name, which loading turns back into
        // a state with no animation.
        ret.Push(ResourceRef(Animation::GetTypeStatic(), animation ? animation->GetName() : String::EMPTY));
        ret.Push(state->IsLooped());
        ret.Push(state->GetTime());
    }
    return ret;
}

}
