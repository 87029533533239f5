// The animation resource: reading and writing its file and trigger file, and the key-frame search.
#include <Morvek/Drawables/Animation.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/Serializer.h>
#include <Morvek/Resources/XMLFile.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace Morvek
{

// Key frames are read and written as the raw bytes of the file: a record with every channel is the in-memory
// key frame, field for field.
static_assert(std::is_trivially_copyable<AnimationKeyFrame>::value, "key frames are copied as bytes");
static_assert(sizeof(AnimationKeyFrame) == 44, "a key frame with every channel is 44 bytes in the file");
static_assert(offsetof(AnimationKeyFrame, position) == 4 && offsetof(AnimationKeyFrame, rotation) == 16 &&
        offsetof(AnimationKeyFrame, scale) == 32,
    "key frame fields lie in file order");

// The smallest track record: an empty name's terminator, the channel mask and the key count.
static constexpr unsigned MIN_TRACK_RECORD_SIZE = 1 + 1 + 4;
static constexpr unsigned CHANNEL_ALL = CHANNEL_POSITION | CHANNEL_ROTATION | CHANNEL_SCALE;

// The memory use the cache budgets with, fixed figures rather than this platform's sizes.
static constexpr unsigned long long ANIMATION_MEMORY_USE = 88;
static constexpr unsigned long long TRACK_MEMORY_USE = 32;
static constexpr unsigned long long KEYFRAME_MEMORY_USE = 44;
static constexpr unsigned long long TRIGGER_MEMORY_USE = 24;

static unsigned Remaining(const Deserializer& source)
{
    return source.GetSize() > source.GetPosition() ? source.GetSize() - source.GetPosition() : 0;
}

static unsigned KeyFrameRecordSize(unsigned char mask)
{
    unsigned size = sizeof(float);
    if (mask & CHANNEL_POSITION)
        size += sizeof(Vector3);
    if (mask & CHANNEL_ROTATION)
        size += sizeof(Quaternion);
    if (mask & CHANNEL_SCALE)
        size += sizeof(Vector3);
    return size;
}

// Spread records of the mask's channels, lying packed at the front of keys, to their key frames. From the
// back, so that no record is overwritten before it has been moved: record i starts at or before key frame i.
template <unsigned char MASK> static void SpreadKeyFrames(AnimationKeyFrame* keys, unsigned count)
{
    constexpr unsigned floats = 1 + ((MASK & CHANNEL_POSITION) ? 3 : 0) + ((MASK & CHANNEL_ROTATION) ? 4 : 0) +
        ((MASK & CHANNEL_SCALE) ? 3 : 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(keys);
    for (unsigned i = count; i-- > 0;)
    {
        float record[floats];
        memcpy(record, bytes + (size_t)i * sizeof record, sizeof record);
        AnimationKeyFrame key;
        key.time = record[0];
        unsigned offset = 1;
        if (MASK & CHANNEL_POSITION)
        {
            key.position = Vector3(record[offset], record[offset + 1], record[offset + 2]);
            offset += 3;
        }
        if (MASK & CHANNEL_ROTATION)
        {
            key.rotation = Quaternion(record[offset], record[offset + 1], record[offset + 2], record[offset + 3]);
            offset += 4;
        }
        if (MASK & CHANNEL_SCALE)
            key.scale = Vector3(record[offset], record[offset + 1], record[offset + 2]);
        keys[i] = key;
    }
}

// Read count records of the mask's channels into keys, which hold default key frames. The records are read
// in one piece into the front of the key array; a record with every channel is already a key frame.
static void ReadKeyFrames(Deserializer& source, unsigned char mask, AnimationKeyFrame* keys, unsigned count)
{
    auto* bytes = reinterpret_cast<unsigned char*>(keys);
    const unsigned size = count * KeyFrameRecordSize(mask);
    const unsigned got = source.Read(bytes, size);
    if (got < size)
        memset(bytes + got, 0, size - got);

    switch (mask & CHANNEL_ALL)
    {
    case 0:
        SpreadKeyFrames<0>(keys, count);
        break;
    case 1:
        SpreadKeyFrames<1>(keys, count);
        break;
    case 2:
        SpreadKeyFrames<2>(keys, count);
        break;
    case 3:
        SpreadKeyFrames<3>(keys, count);
        break;
    case 4:
        SpreadKeyFrames<4>(keys, count);
        break;
    case 5:
        SpreadKeyFrames<5>(keys, count);
        break;
    case 6:
        SpreadKeyFrames<6>(keys, count);
        break;
    default:
        break;
    }
}

static bool WriteKeyFrames(Serializer& dest, unsigned char mask, const Vector<AnimationKeyFrame>& keys)
{
    if (keys.Empty())
        return true;
    if ((mask & CHANNEL_ALL) == CHANNEL_ALL)
    {
        const unsigned size = keys.Size() * (unsigned)sizeof(AnimationKeyFrame);
        return dest.Write(keys.Buffer(), size) == size;
    }

    const unsigned recordSize = KeyFrameRecordSize(mask);
    bool ok = true;
    for (const AnimationKeyFrame& key : keys)
    {
        float record[11];
        record[0] = key.time;
        unsigned offset = 1;
        if (mask & CHANNEL_POSITION)
        {
            memcpy(record + offset, &key.position, sizeof(Vector3));
            offset += 3;
        }
        if (mask & CHANNEL_ROTATION)
        {
            memcpy(record + offset, &key.rotation, sizeof(Quaternion));
            offset += 4;
        }
        if (mask & CHANNEL_SCALE)
            memcpy(record + offset, &key.scale, sizeof(Vector3));
        ok &= dest.Write(record, recordSize) == recordSize;
    }
    return ok;
}

void AnimationTrack::GetKeyFrameIndex(float time, unsigned& index) const
{
    if (time < 0.0f)
        time = 0.0f;
    const unsigned count = keyFrames.Size();
    if (index >= count)
        index = count - 1;
    const AnimationKeyFrame* keys = keyFrames.Buffer();
    while (index && time < keys[index].time)
        --index;
    while (index < count - 1 && time >= keys[index + 1].time)
        ++index;
}

Animation::Animation(Context* context) : Resource(context) {}

Animation::~Animation() = default;

void Animation::RegisterObject(Context* context) { context->RegisterFactory<Animation>(); }

bool Animation::BeginLoad(Deserializer& source)
{
    if (source.ReadFileID() != "KANI")
    {
        ReportFailure("Animation", GetName().Empty() ? source.GetName() : GetName(),
            "is not an animation file: it does not start with \"KANI\"");
        return false;
    }

    SetAnimationName(source.ReadString());
    length_ = source.ReadFloat();

    // Counts the stream cannot hold come from corrupt data: keep only the records that can be there.
    unsigned numTracks = source.ReadUInt();
    numTracks = std::min(numTracks, Remaining(source) / MIN_TRACK_RECORD_SIZE);
    tracks_.Clear();
    tracks_.Resize(numTracks);
    ++tracksVersion_;

    unsigned long long numKeyFrames = 0;
    for (unsigned i = 0; i < numTracks; ++i)
    {
        // A file that ends early keeps the tracks it holds whole.
        if (source.IsEof())
        {
            tracks_.Resize(i);
            break;
        }
        AnimationTrack& track = tracks_[i];
        source.ReadString(track.name);
        track.nameHash = StringHash(track.name);
        track.channelMask = source.ReadUByte();
        unsigned numKeys = source.ReadUInt();
        numKeys = std::min(numKeys, Remaining(source) / KeyFrameRecordSize(track.channelMask));
        track.keyFrames.Resize(numKeys);
        if (numKeys)
            ReadKeyFrames(source, track.channelMask, track.keyFrames.Buffer(), numKeys);
        numKeyFrames += numKeys;
    }

    unsigned long long memoryUse =
        ANIMATION_MEMORY_USE + TRACK_MEMORY_USE * tracks_.Size() + KEYFRAME_MEMORY_USE * numKeyFrames;
    // A reload must not add the trigger file's points a second time.
    triggers_.Clear();
    if (LoadTriggers())
        memoryUse += TRIGGER_MEMORY_USE * triggers_.Size();
    SetMemoryUse((unsigned)std::min(memoryUse, 0xffffffffull));
    return true;
}

bool Animation::LoadTriggers()
{
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache || GetName().Empty())
        return false;
    SharedPtr<XMLFile> file = cache->GetTempResource<XMLFile>(ReplaceExtension(GetName(), ".xml"), false);
    if (!file)
        return false;

    XMLElement root = file->GetRoot();
    for (XMLElement element = root.GetChild("trigger"); element; element = element.GetNext("trigger"))
    {
        AnimationTriggerPoint point;
        if (element.HasAttribute("normalizedtime"))
            point.time = element.GetFloat("normalizedtime") * length_;
        else if (element.HasAttribute("time"))
            point.time = element.GetFloat("time");
        else
            continue;
        point.data = element.GetVariant();
        triggers_.Push(point);
    }
    SortTriggers();
    return true;
}

bool Animation::Save(Serializer& dest) const
{
    bool ok = dest.WriteFileID("KANI");
    ok &= dest.WriteString(animationName_);
    ok &= dest.WriteFloat(length_);
    ok &= dest.WriteUInt(tracks_.Size());
    for (const AnimationTrack& track : tracks_)
    {
        ok &= dest.WriteString(track.name);
        ok &= dest.WriteUByte(track.channelMask);
        ok &= dest.WriteUInt(track.keyFrames.Size());
        ok &= WriteKeyFrames(dest, track.channelMask, track.keyFrames);
    }

    // Without trigger points an existing trigger file stays as it is. A stream that is not a file has no
    // place for one.
    if (ok && !triggers_.Empty())
    {
        if (auto* file = dynamic_cast<File*>(&dest))
            ok = SaveTriggers(ReplaceExtension(file->GetName(), ".xml"));
    }
    return ok;
}

bool Animation::SaveTriggers(const String& fileName) const
{
    XMLFile xml(context_);
    XMLElement root = xml.CreateRoot("animation");
    for (const AnimationTriggerPoint& point : triggers_)
    {
        XMLElement element = root.CreateChild("trigger");
        element.SetFloat("time", point.time);
        element.SetVariant(point.data);
    }
    File out(context_, fileName, FILE_WRITE);
    return out.IsOpen() && xml.Save(out);
}

void Animation::SetAnimationName(const String& name)
{
    animationName_ = name;
    animationNameHash_ = StringHash(name);
}

void Animation::AddTrigger(float time, bool timeIsNormalized, const Variant& data)
{
    AnimationTriggerPoint point;
    point.time = timeIsNormalized ? time * length_ : time;
    point.data = data;
    triggers_.Push(point);
    SortTriggers();
}

void Animation::RemoveTrigger(unsigned index)
{
    if (index < triggers_.Size())
        triggers_.Erase(index);
}

void Animation::SortTriggers()
{
    // Stable, so that points of equal time (also times that became equal when written as text and read back)
    // keep their order. A NaN time sorts last rather than breaking the ordering.
    std::stable_sort(triggers_.Buffer(), triggers_.Buffer() + triggers_.Size(),
        [](const AnimationTriggerPoint& lhs, const AnimationTriggerPoint& rhs) {
            return !std::isnan(lhs.time) && (std::isnan(rhs.time) || lhs.time < rhs.time);
        });
}

const AnimationTrack* Animation::GetTrack(StringHash nameHash) const
{
    for (const AnimationTrack& track : tracks_)
    {
        if (track.nameHash == nameHash)
            return &track;
    }
    return nullptr;
}

}
