// Playback of one animation on a model's bones or on a hierarchy of scene nodes.
#pragma once

#include <Morvek/Drawables/Animation.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

class AnimatedModel;
struct Bone;

/// One animation track that found its bone or node, with its own weight and key-frame cursor.
struct AnimationStateTrack
{
    /// Owned by the animation, which the state holds.
    const AnimationTrack* track = nullptr;
    /// The bone in the model's skeleton; null in node states.
    Bone* bone = nullptr;
    WeakPtr<Node> node;
    /// The node's name hash when the track was bound: lookups by name find the track by it once the node is gone.
    StringHash nodeNameHash;
    /// 0 to 1.
    float weight = 1.0f;
    /// Where the key-frame search starts next time.
    unsigned keyFrame = 0;
};

/// The play position, weight, layer and looping of one animation on one target: the bones of an animated
/// model (a model state) or the nodes below a root node (a node state). AddTime moves the position and sends
/// "AnimationTrigger" from the target's node for each trigger point passed; Apply writes the key frames at
/// the position into the target's nodes. A state whose target is gone does nothing.
class AnimationState : public RefCounted
{
public:
    /// A model state: its tracks come from the model skeleton's root bone down.
    AnimationState(AnimatedModel* model, Animation* animation);
    /// A node state: a track drives the root node when it bears the root's name or is the animation's only
    /// track, otherwise the first node of its name below the root. Tracks that find no node are left out.
    AnimationState(Node* node, Animation* animation);
    ~AnimationState() override;

    /// Model states: take the tracks from this bone down (null for the skeleton's root bone).
    void SetStartBone(Bone* startBone);
    void SetLooped(bool looped) { looped_ = looped; }
    /// Clamped to 0..1. A node state uses its weight only to be enabled: it applies at full weight.
    void SetWeight(float weight);
    void AddWeight(float delta);
    /// Clamped to 0..length; nothing without an animation or for a time that is not finite.
    void SetTime(float time);
    /// Move the position by delta (wrapping when looped) and send the triggers passed. Nothing for a delta
    /// that is 0 or not finite, or for an animation without a positive, finite length.
    void AddTime(float delta);
    void SetLayer(unsigned char layer);
    /// Weight of one track, clamped to 0..1; recursive also sets it on the tracks of every tracked node
    /// below that track's node. Nothing for an index out of range.
    void SetBoneWeight(unsigned index, float weight, bool recursive = false);
    void SetBoneWeight(const String& name, float weight, bool recursive = false);
    void SetBoneWeight(const char* name, float weight, bool recursive = false)
    {
        SetBoneWeight(String(name), weight, recursive);
    }
    void SetBoneWeight(StringHash nameHash, float weight, bool recursive = false);
    /// Write the key frames at the current time into the target's nodes.
    void Apply();

    Animation* GetAnimation() const { return animation_; }
    AnimatedModel* GetModel() const { return model_.Get(); }
    Node* GetNode() const { return node_.Get(); }
    /// Null when the state has no live model.
    Bone* GetStartBone() const { return model_.Expired() ? nullptr : startBone_; }
    bool IsEnabled() const { return weight_ > 0.0f; }
    bool IsLooped() const { return looped_; }
    float GetWeight() const { return weight_; }
    float GetTime() const { return time_; }
    unsigned char GetLayer() const { return layer_; }
    /// 0 without an animation.
    float GetLength() const;
    /// 0 when no track matches.
    float GetBoneWeight(unsigned index) const;
    float GetBoneWeight(const String& name) const;
    float GetBoneWeight(const char* name) const { return GetBoneWeight(String(name)); }
    float GetBoneWeight(StringHash nameHash) const;
    /// The first track moving that node, or whose node has that name or name hash (the exact, case-sensitive
    /// name: the node's, not the animation track's); M_MAX_UNSIGNED when none. A track whose node is gone is
    /// found by the name its node had when the track was bound, and only when no live node matches.
    unsigned GetTrackIndex(Node* node) const;
    unsigned GetTrackIndex(const String& name) const;
    unsigned GetTrackIndex(const char* name) const { return GetTrackIndex(String(name)); }
    unsigned GetTrackIndex(StringHash nameHash) const;
    /// The state tracks; found again first when the animation's tracks have changed since.
    const Vector<AnimationStateTrack>& GetTracks() const
    {
        RefreshTracks();
        return stateTracks_;
    }
    unsigned GetNumTracks() const { return GetTracks().Size(); }

private:
    void ApplyToModel();
    void ApplyToNodes();
    /// A reload of the animation replaces its tracks, to which the state tracks point: find them again.
    void RefreshTracks() const
    {
        if (animation_ && animation_->GetTracksVersion() != tracksVersion_)
            RebuildTracks();
    }
    void RebuildTracks() const;
    /// Make the tracks of a node state, taking over the weights of earlier tracks that drove the same node.
    void BuildNodeTracks(const Vector<AnimationStateTrack>& earlier) const;
    /// The track's values at the current time, moving its key-frame cursor; false when it has no key frames.
    bool SampleTrack(AnimationStateTrack& stateTrack, Vector3& position, Quaternion& rotation, Vector3& scale);
    /// Tell a model state's model that its pose or the order of its states changed.
    void MarkModelDirty(bool orderChanged);
    /// The node that sends this state's trigger events.
    Node* GetSenderNode() const;

    WeakPtr<AnimatedModel> model_;
    WeakPtr<Node> node_;
    SharedPtr<Animation> animation_;
    Bone* startBone_ = nullptr;
    // Mutable so that queries can find the tracks again after the animation changed them.
    mutable Vector<AnimationStateTrack> stateTracks_;
    mutable unsigned tracksVersion_ = 0;
    /// Per state track, what the last node pass of Apply wrote; kept to spare the pass an allocation.
    PODVector<unsigned char> nodeWrites_;
    bool looped_ = false;
    float weight_ = 0.0f;
    float time_ = 0.0f;
    unsigned char layer_ = 0;
};

}
