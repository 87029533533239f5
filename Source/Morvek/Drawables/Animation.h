// The animation resource: key-frame tracks per bone or node, trigger points, and its "KANI" file.
#pragma once

#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

/// Track channel: key frames carry a position.
static constexpr unsigned char CHANNEL_POSITION = 0x1;
/// Track channel: key frames carry a rotation.
static constexpr unsigned char CHANNEL_ROTATION = 0x2;
/// Track channel: key frames carry a scale.
static constexpr unsigned char CHANNEL_SCALE = 0x4;

/// One key of a track. Only the channels of the track's mask are meaningful.
struct AnimationKeyFrame
{
    float time = 0.0f;
    Vector3 position = Vector3::ZERO;
    Quaternion rotation = Quaternion::IDENTITY;
    Vector3 scale = Vector3::ZERO;
};

/// The key frames of one bone or node, matched by name.
struct AnimationTrack
{
    /// Move index to the key frame in effect at time, starting from the index given, so that playback moving
    /// forward costs one step per key passed. Before the first key gives 0, beyond the last the last. Only
    /// for tracks with at least one key frame.
    void GetKeyFrameIndex(float time, unsigned& index) const;

    String name;
    StringHash nameHash;
    /// CHANNEL_POSITION, CHANNEL_ROTATION and CHANNEL_SCALE bits.
    unsigned char channelMask = 0;
    /// Expected in ascending time.
    Vector<AnimationKeyFrame> keyFrames;
};

/// A point in time at which playback sends "AnimationTrigger" with the data.
struct AnimationTriggerPoint
{
    /// Seconds from the start.
    float time = 0.0f;
    Variant data;
};

/// A skeletal or node animation, loaded from a "KANI" file; its trigger points come from the XML file of the
/// same name beside it ("Walk.ani" and "Walk.xml"). The counts in the file are bounded by the bytes that
/// remain: a file that ends early loads the tracks and whole key frames it holds.
class Animation : public Resource
{
    MORVEK_RESOURCE(Animation, Resource);

public:
    explicit Animation(Context* context);
    ~Animation() override;
    static void RegisterObject(Context* context);

    /// Read the file and its trigger file. False, with the animation unchanged, when the file does not start
    /// with "KANI". A load replaces the trigger points with those of the trigger file.
    bool BeginLoad(Deserializer& source) override;
    /// Write the file and, when there are trigger points and the destination is a file, the trigger file
    /// beside it. False when any write fails.
    bool Save(Serializer& dest) const override;

    void SetAnimationName(const String& name);
    void SetLength(float length) { length_ = length; }
    /// Add a trigger point at time seconds, or at time × length when timeIsNormalized. The points stay in
    /// ascending time; points of equal time keep the order in which they were added.
    void AddTrigger(float time, bool timeIsNormalized, const Variant& data);
    /// Nothing when the index is out of range.
    void RemoveTrigger(unsigned index);
    void RemoveAllTriggers() { triggers_.Clear(); }
    /// Resize the trigger list; new points have time 0 and no data. The list is not sorted again.
    void SetNumTriggers(unsigned num) { triggers_.Resize(num); }
    /// The track list, for code that builds animations. Counts as a change of the tracks.
    Vector<AnimationTrack>& GetModifiableTracks()
    {
        ++tracksVersion_;
        return tracks_;
    }

    const String& GetAnimationName() const { return animationName_; }
    StringHash GetAnimationNameHash() const { return animationNameHash_; }
    float GetLength() const { return length_; }
    unsigned GetNumTracks() const { return tracks_.Size(); }
    const Vector<AnimationTrack>& GetTracks() const { return tracks_; }
    /// Null when the index is out of range.
    const AnimationTrack* GetTrack(unsigned index) const { return index < tracks_.Size() ? &tracks_[index] : nullptr; }
    /// The first track of that name hash; null when none.
    const AnimationTrack* GetTrack(StringHash nameHash) const;
    /// Changes whenever the track list may have been replaced (a load, or GetModifiableTracks), so that
    /// animation states know to find their tracks again.
    unsigned GetTracksVersion() const { return tracksVersion_; }
    unsigned GetNumTriggers() const { return triggers_.Size(); }
    const Vector<AnimationTriggerPoint>& GetTriggers() const { return triggers_; }
    /// Null when the index is out of range.
    AnimationTriggerPoint* GetTrigger(unsigned index) { return index < triggers_.Size() ? &triggers_[index] : nullptr; }

private:
    /// Read the trigger file beside the resource; whether one was found.
    bool LoadTriggers();
    bool SaveTriggers(const String& fileName) const;
    void SortTriggers();

    String animationName_;
    StringHash animationNameHash_;
    float length_ = 0.0f;
    Vector<AnimationTrack> tracks_;
    Vector<AnimationTriggerPoint> triggers_;
    unsigned tracksVersion_ = 0;
};

}
