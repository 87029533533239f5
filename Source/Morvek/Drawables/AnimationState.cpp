// Animation states: time, weights and triggers, and writing key frames into nodes.
#include <Morvek/Drawables/AnimationState.h>

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Foundation/DrawableEvents.h>
#include <Morvek/Foundation/MathDefs.h>

#include <cmath>
#include <utility>

namespace Morvek
{

static Vector3 AbsVector(const Vector3& value) { return Vector3(Abs(value.x), Abs(value.y), Abs(value.z)); }

static constexpr unsigned char CHANNEL_ALL = CHANNEL_POSITION | CHANNEL_ROTATION | CHANNEL_SCALE;

// What the node pass of Apply did to a track's node: nothing, or wrote a node that was clean or dirty before.
static constexpr unsigned char WRITE_NONE = 0;
static constexpr unsigned char WRITE_CLEAN = 1;
static constexpr unsigned char WRITE_DIRTY = 2;

// Model state: records the animation's tracks version, then builds its tracks from the skeleton's
// root bone through SetStartBone(nullptr). Unlike the node constructor, it does not set the weight
// to 1.
AnimationState::AnimationState(AnimatedModel* model, Animation* animation) : model_(model), animation_(animation)
{
    if (animation)
        tracksVersion_ = animation->GetTracksVersion();
    SetStartBone(nullptr);
}

// Builds the tracks for the start bone itself and for the bones whose nodes lie below the start
// bone's node, matched by name hash. Tracks of bones outside that subtree, or of bones without a
// node, are left out. Does nothing without a live model or an animation.
void AnimationState::SetStartBone(Bone* startBone)
{
    AnimatedModel* model = model_.Get();
    if (!model || !animation_)
        return;
    Skeleton& skeleton = model->GetSkeleton();
    if (!startBone)
    {
        startBone = skeleton.GetRootBone();
        if (!startBone)
            return;
    }
    // An empty track list, as RebuildTracks leaves it, forces a rebuild even when the same bone is
    // asked for again.
    if (startBone == startBone_ && !stateTracks_.Empty())
        return;
    startBone_ = startBone;
    stateTracks_.Clear();
    tracksVersion_ = animation_->GetTracksVersion();

    Node* startNode = startBone->node.Get();
    // The start bone is kept, but with no node the state has no tracks.
    if (!startNode)
        return;
    const Vector<AnimationTrack>& tracks = animation_->GetTracks();
    stateTracks_.Reserve(tracks.Size());
    for (const AnimationTrack& track : tracks)
    {
        Bone* bone = nullptr;
        // Any node found by this hash anywhere below the start node lets the skeleton look up the
        // bone of that hash.
        if (track.nameHash == startBone->nameHash)
            bone = startBone;
        else if (startNode->GetChild(track.nameHash, true))
            bone = skeleton.GetBone(track.nameHash);
        if (!bone || !bone->node)
            continue;
        AnimationStateTrack stateTrack;
        stateTrack.track = &track;
        stateTrack.bone = bone;
        stateTrack.node = bone->node;
        stateTrack.nodeNameHash = bone->node->GetNameHash();
        stateTracks_.Push(stateTrack);
    }
    MarkModelDirty(false);
}

// Node state: starts at full weight and builds its tracks with no earlier weights to carry over.
AnimationState::AnimationState(Node* node, Animation* animation) : node_(node), animation_(animation), weight_(1.0f)
{
    if (animation)
        tracksVersion_ = animation->GetTracksVersion();
    BuildNodeTracks(Vector<AnimationStateTrack>());
}

// Maps each track to a target node: the state's own node when the hash matches it, otherwise the
// first descendant found by hash. Tracks without a target are dropped, so track indexes need not
// match the animation's. The weight of a track is taken from the earlier entry with the same
// target node.
void AnimationState::BuildNodeTracks(const Vector<AnimationStateTrack>& earlier) const
{
    stateTracks_.Clear();
    Node* node = node_.Get();
    if (!node || !animation_)
        return;

    const Vector<AnimationTrack>& tracks = animation_->GetTracks();
    stateTracks_.Reserve(tracks.Size());
    for (const AnimationTrack& track : tracks)
    {
        // With exactly one track, the name is ignored: a single track named "Arm", played on a
        // node named "Body", drives "Body".
        Node* target =
            (track.nameHash == node->GetNameHash() || tracks.Size() == 1) ? node : node->GetChild(track.nameHash, true);
        if (!target)
            continue;
        AnimationStateTrack stateTrack;
        stateTrack.track = &track;
        stateTrack.node = target;
        stateTrack.nodeNameHash = target->GetNameHash();
        for (const AnimationStateTrack& old : earlier)
        {
            if (old.node.Get() == target)
            {
                stateTrack.weight = old.weight;
                break;
            }
        }
        stateTracks_.Push(stateTrack);
    }
}

// Records the current tracks version. A node state then rebuilds its tracks at once and keeps the
// per-node weights.
void AnimationState::RebuildTracks() const
{
    tracksVersion_ = animation_->GetTracksVersion();
    if (!model_.Expired())
    {
        // A model state's tracks come from its skeleton: SetStartBone makes them again.
        stateTracks_.Clear();
        return;
    }
    // Moved out first because BuildNodeTracks clears stateTracks_; the moved entries supply the
    // weights to copy.
    const Vector<AnimationStateTrack> earlier(std::move(stateTracks_));
    BuildNodeTracks(earlier);
}

AnimationState::~AnimationState() = default;

// NaN is ignored and other values are clamped, so 1.4 stores 1.0. The model is marked dirty only
// when the value changes.
void AnimationState::SetWeight(float weight)
{
    if (std::isnan(weight))
        return;
    weight = Clamp(weight, 0.0f, 1.0f);
    if (weight != weight_)
    {
        weight_ = weight;
        MarkModelDirty(false);
    }
}

// Goes through SetWeight, so it is clamped: 0.9 plus 0.3 gives 1.0.
void AnimationState::AddWeight(float delta)
{
    if (delta != 0.0f)
        SetWeight(weight_ + delta);
}

void AnimationState::SetTime(float time)
{
    // A time that is not finite would stay in the state for good: every later step keeps it.
    if (!animation_ || !std::isfinite(time))
        return;
    // Clamped to 0..length: with length 2, a time of 2.5 stores 2.0 and a time of -1 stores 0.
    const float length = animation_->GetLength();
    if (time > length)
        time = length;
    if (time < 0.0f)
        time = 0.0f;
    if (time != time_)
    {
        time_ = time;
        MarkModelDirty(false);
    }
}

void AnimationState::SetLayer(unsigned char layer)
{
    if (layer != layer_)
    {
        layer_ = layer;
        MarkModelDirty(true);
    }
}

void AnimationState::AddTime(float delta)
{
    // Needs an animation, a live model or node, and a nonzero finite delta.
    if (!animation_ || (model_.Expired() && node_.Expired()) || delta == 0.0f || !std::isfinite(delta))
        return;
    // A length that is negative, or not finite, would keep the wrapping below from ending or give NaN.
    const float length = animation_->GetLength();
    if (!(length > 0.0f) || !std::isfinite(length))
        return;

    float oldTime = time_;
    float newTime = oldTime + delta;
    // A non-looping time is clamped only inside SetTime; newTime itself stays unclamped for the
    // trigger range below.
    if (looped_)
    {
        // One wrap subtracts or adds the length once; a delta of many lengths takes the exact remainder
        // instead of a loop as long as the delta.
        if (newTime >= length)
        {
            // With length 2: 1.5 + 0.8 = 2.3 becomes 0.3, and 1.5 + 7 = 8.5 becomes 6.5, then fmod
            // gives 0.5. Going backward, 0.5 - 7 = -6.5 becomes -4.5, then fmod gives -0.5, plus 2
            // gives 1.5.
            newTime -= length;
            if (newTime >= length)
                newTime = std::fmod(newTime, length);
        }
        if (newTime < 0.0f)
        {
            newTime += length;
            if (newTime < 0.0f)
                newTime = std::fmod(newTime, length) + length;
        }
    }
    SetTime(newTime);

    // The trigger range uses the unclamped new time: across a forward wrap only the points between 0 and
    // the new time fire, and a state parked at its end fires a point at the length on every call.
    if (!animation_->GetNumTriggers())
        return;
    bool wrap = false;
    // A forward wrap, for example from 1.5 to 0.3 with length 2, shifts the old time to -0.5, so
    // the range is [-0.5, 0.3).
    if (delta > 0.0f && oldTime > newTime)
    {
        oldTime -= length;
        wrap = true;
    }
    // A backward wrap, for example from 0.3 to 1.5, shifts the new time to -0.5; after the swap
    // the range is again [-0.5, 0.3). A wrap can only be seen when looping.
    if (delta < 0.0f && newTime > oldTime)
    {
        newTime -= length;
        wrap = true;
    }
    if (oldTime > newTime)
        std::swap(oldTime, newTime);

    // Handlers may release this state, change the trigger list or remove the node: hold what the loop reads
    // and look at the list afresh after every event.
    SharedPtr<AnimationState> self = KeepAlive(this);
    SharedPtr<Animation> animation = animation_;
    const Vector<AnimationTriggerPoint>& triggers = animation->GetTriggers();
    for (unsigned i = 0; i < triggers.Size(); ++i)
    {
        const AnimationTriggerPoint& point = triggers[i];
        // After a wrap, a point at exactly the length maps to 0 and so fires within the shifted
        // range. Other points are compared as stored.
        const float t = (looped_ && wrap) ? std::fmod(point.time, length) : point.time;
        if (!(oldTime <= t && t < newTime))
            continue;
        // Looked up again for each event, because a handler may have removed the model or the
        // node; when none is left, the walk ends.
        Node* sender = GetSenderNode();
        if (!sender)
            return;
        SharedPtr<Node> keepSender = KeepAlive(sender);
        using namespace AnimationTrigger;
        // The sender's own event data map is filled and reused for each event.
        VariantMap& eventData = sender->GetEventDataMap();
        eventData[P_NODE] = sender;
        eventData[P_NAME] = animation->GetAnimationName();
        eventData[P_TIME] = point.time;
        eventData[P_DATA] = point.data;
        sender->SendEvent(E_ANIMATIONTRIGGER, eventData);
    }
}

// Out-of-range indexes, including M_MAX_UNSIGNED from a failed lookup, and NaN are ignored. When
// recursive, the clamped weight goes to each direct child that has a track, and on down from
// there, even when this track's weight did not change. A child without a track ends the descent in
// its branch.
void AnimationState::SetBoneWeight(unsigned index, float weight, bool recursive)
{
    RefreshTracks();
    if (index >= stateTracks_.Size() || std::isnan(weight))
        return;
    weight = Clamp(weight, 0.0f, 1.0f);
    if (weight != stateTracks_[index].weight)
    {
        stateTracks_[index].weight = weight;
        MarkModelDirty(false);
    }

    if (!recursive)
        return;
    Node* node = stateTracks_[index].node.Get();
    if (!node)
        return;
    for (const SharedPtr<Node>& child : node->GetChildren())
    {
        const unsigned childIndex = GetTrackIndex(child.Get());
        if (childIndex != M_MAX_UNSIGNED)
            SetBoneWeight(childIndex, weight, true);
    }
}

void AnimationState::SetBoneWeight(const String& name, float weight, bool recursive)
{
    SetBoneWeight(GetTrackIndex(name), weight, recursive);
}

void AnimationState::SetBoneWeight(StringHash nameHash, float weight, bool recursive)
{
    SetBoneWeight(GetTrackIndex(nameHash), weight, recursive);
}

void AnimationState::Apply()
{
    // The !(> 0) test also skips a NaN weight. Only the model path uses the weights further; the
    // node path writes the sampled values in full.
    if (!animation_ || !(weight_ > 0.0f))
        return;
    RefreshTracks();
    if (!model_.Expired())
        ApplyToModel();
    else
        ApplyToNodes();
}

// The effective weight is the track weight times the state weight. A partial weight blends from
// the node's current value, so it blends over what earlier states wrote. For example, at weight
// 0.25, a current x of 0 and a sampled x of 4 give 1.
void AnimationState::ApplyToModel()
{
    for (AnimationStateTrack& stateTrack : stateTracks_)
    {
        const float weight = stateTrack.weight * weight_;
        // Tracks are skipped at about zero weight, without a bone, or when the bone is not
        // animated.
        if (Equals(weight, 0.0f) || !stateTrack.bone || !stateTrack.bone->animated)
            continue;
        Node* node = stateTrack.node.Get();
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
        if (!node || !SampleTrack(stateTrack, position, rotation, scale))
            continue;
        const unsigned char mask = stateTrack.track->channelMask;
        // The model marks its bones dirty once after all its states.
        if (Equals(weight, 1.0f))
        {
            if (mask & CHANNEL_POSITION)
                node->SetPositionSilent(position);
            if (mask & CHANNEL_ROTATION)
                node->SetRotationSilent(rotation);
            if (mask & CHANNEL_SCALE)
                node->SetScaleSilent(scale);
        }
        else
        {
            if (mask & CHANNEL_POSITION)
                node->SetPositionSilent(node->GetPosition().Lerp(position, weight));
            if (mask & CHANNEL_ROTATION)
                node->SetRotationSilent(node->GetRotation().Slerp(rotation, weight));
            if (mask & CHANNEL_SCALE)
                node->SetScaleSilent(node->GetScale().Lerp(scale, weight));
        }
    }
}

void AnimationState::ApplyToNodes()
{
    // The nodes end as the ordinary setters leave them, with every value in place before any listener hears
    // of it. Each node written is marked dirty unless the marking of a node above it, in this pass, already
    // did so: a tracked node below another would otherwise walk its subtree again for every ancestor.
    if (nodeWrites_.Size() != stateTracks_.Size())
        nodeWrites_.Resize(stateTracks_.Size());
    // First pass: sample each track, record the node's dirty flag before writing, and write the
    // values silently.
    for (unsigned i = 0; i < stateTracks_.Size(); ++i)
    {
        AnimationStateTrack& stateTrack = stateTracks_[i];
        Node* node = stateTrack.node.Get();
        Vector3 position;
        Quaternion rotation;
        Vector3 scale;
        if (!node || !SampleTrack(stateTrack, position, rotation, scale))
        {
            nodeWrites_[i] = WRITE_NONE;
            continue;
        }
        // A node that is clean here but dirty in the second pass was reached by an ancestor's
        // MarkDirty earlier in that pass.
        nodeWrites_[i] = node->IsDirty() ? WRITE_DIRTY : WRITE_CLEAN;
        const unsigned char mask = stateTrack.track->channelMask;
        if (mask & CHANNEL_POSITION)
            node->SetPositionSilent(position);
        if (mask & CHANNEL_ROTATION)
            node->SetRotationSilent(rotation);
        // As the scale setter does.
        if (mask & CHANNEL_SCALE)
            node->SetScaleSilent(AbsVector(scale));
    }
    // Second pass: mark and notify the nodes, now that every value is in place.
    for (unsigned i = 0; i < stateTracks_.Size(); ++i)
    {
        const unsigned char written = nodeWrites_[i];
        // A mask with no channel bits wrote nothing, so that node is left alone.
        if (written == WRITE_NONE || !(stateTracks_[i].track->channelMask & CHANNEL_ALL))
            continue;
        // Listeners may remove nodes.
        Node* node = stateTracks_[i].node.Get();
        if (!node)
            continue;
        // A node that was already dirty before the write is always marked again. A node that was
        // clean is marked only when no ancestor's marking has reached it.
        if (written == WRITE_DIRTY || !node->IsDirty())
            node->MarkDirty();
        // Only nodes in a scene take part in replication.
        if (node->GetScene())
            node->MarkNetworkUpdate();
    }
}

// Returns false for a missing track or one without key frames. The key index found for the current
// time is stored in the state track. Channels outside the mask keep the key frame's own values.
bool AnimationState::SampleTrack(AnimationStateTrack& stateTrack, Vector3& position, Quaternion& rotation,
    Vector3& scale)
{
    const AnimationTrack* track = stateTrack.track;
    if (!track || track->keyFrames.Empty())
        return false;

    track->GetKeyFrameIndex(time_, stateTrack.keyFrame);
    const Vector<AnimationKeyFrame>& keys = track->keyFrames;
    const AnimationKeyFrame& key = keys[stateTrack.keyFrame];
    const unsigned char mask = track->channelMask;
    position = key.position;
    rotation = key.rotation;
    scale = key.scale;

    unsigned nextIndex = stateTrack.keyFrame + 1;
    if (nextIndex >= keys.Size())
    {
        // At the last key, a non-looping state holds that key.
        if (!looped_)
            return true;
        nextIndex = 0;
    }
    const AnimationKeyFrame& next = keys[nextIndex];
    float interval = next.time - key.time;
    // Looping from the last key back to key 0: with length 2, a last key at 1.5 and a first key at
    // 0 give an interval of -1.5 + 2 = 0.5, so a time of 1.75 gives t = 0.5.
    if (interval < 0.0f)
        interval += animation_->GetLength();
    // Keys at the same time give t = 1, so the next key is used outright.
    const float t = interval > 0.0f ? (time_ - key.time) / interval : 1.0f;
    if (mask & CHANNEL_POSITION)
        position = key.position.Lerp(next.position, t);
    if (mask & CHANNEL_ROTATION)
        rotation = key.rotation.Slerp(next.rotation, t);
    if (mask & CHANNEL_SCALE)
        scale = key.scale.Lerp(next.scale, t);
    return true;
}

float AnimationState::GetLength() const { return animation_ ? animation_->GetLength() : 0.0f; }

float AnimationState::GetBoneWeight(unsigned index) const
{
    RefreshTracks();
    // 0 for an index with no track.
    return index < stateTracks_.Size() ? stateTracks_[index].weight : 0.0f;
}

float AnimationState::GetBoneWeight(const String& name) const { return GetBoneWeight(GetTrackIndex(name)); }

float AnimationState::GetBoneWeight(StringHash nameHash) const { return GetBoneWeight(GetTrackIndex(nameHash)); }

// The first track whose live node is the given node; a null node never matches.
unsigned AnimationState::GetTrackIndex(Node* node) const
{
    RefreshTracks();
    for (unsigned i = 0; i < stateTracks_.Size(); ++i)
    {
        if (node && stateTracks_[i].node.Get() == node)
            return i;
    }
    return M_MAX_UNSIGNED;
}

// Live nodes are compared by their current name, and the first match wins. Tracks whose node is
// gone are compared by their stored hash, and that match is used only when no live node matches.
// With tracks [gone "Hand", live "Hand"], the result is 1.
unsigned AnimationState::GetTrackIndex(const String& name) const
{
    RefreshTracks();
    // The name is hashed only when a track's node is gone.
    StringHash nameHash;
    bool hashed = false;
    unsigned gone = M_MAX_UNSIGNED;
    for (unsigned i = 0; i < stateTracks_.Size(); ++i)
    {
        const AnimationStateTrack& stateTrack = stateTracks_[i];
        if (Node* node = stateTrack.node.Get())
        {
            if (node->GetName() == name)
                return i;
        }
        else if (gone == M_MAX_UNSIGNED)
        {
            if (!hashed)
            {
                nameHash = StringHash(name);
                hashed = true;
            }
            if (stateTrack.nodeNameHash == nameHash)
                gone = i;
        }
    }
    return gone;
}

// The same rule by hash: a live node's hash is preferred over the first stored hash of a node that
// is gone.
unsigned AnimationState::GetTrackIndex(StringHash nameHash) const
{
    RefreshTracks();
    unsigned gone = M_MAX_UNSIGNED;
    for (unsigned i = 0; i < stateTracks_.Size(); ++i)
    {
        const AnimationStateTrack& stateTrack = stateTracks_[i];
        if (Node* node = stateTrack.node.Get())
        {
            if (node->GetNameHash() == nameHash)
                return i;
        }
        else if (gone == M_MAX_UNSIGNED && stateTrack.nodeNameHash == nameHash)
            gone = i;
    }
    return gone;
}

// Does nothing for a node state. Layer changes mark the model's animation order dirty; the other
// changes mark its animation dirty.
void AnimationState::MarkModelDirty(bool orderChanged)
{
    AnimatedModel* model = model_.Get();
    if (!model)
        return;
    if (orderChanged)
        model->MarkAnimationOrderDirty();
    else
        model->MarkAnimationDirty();
}

// The model's node while the model is alive, otherwise the state's own node; null when both are
// gone.
Node* AnimationState::GetSenderNode() const
{
    if (AnimatedModel* model = model_.Get())
        return model->GetNode();
    return node_.Get();
}

}
