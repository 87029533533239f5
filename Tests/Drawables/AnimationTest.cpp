// Animation files: reading and writing every channel, trigger files, corrupt files and the key-frame search.
#include "AnimationTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/Animation.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>

#include <cmath>
#include <fstream>

#if defined(__SANITIZE_ADDRESS__)
// Any single allocation this large in the tests of this area is a size taken from corrupt data.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=64"; }
#endif

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// A track per channel mask, each with its own number of key frames.
AnimationDesc EveryMask()
{
    AnimationDesc desc{"Walk cycle", 2.5f, {}};
    for (unsigned mask = 0; mask < 8; ++mask)
    {
        TrackDesc track{"Bone" + std::to_string(mask), (unsigned char)mask, {}};
        for (unsigned k = 0; k < mask % 4 + 1; ++k)
            track.keys.push_back(NumberedKey(0.5f * k, (float)(mask * 10 + k)));
        desc.tracks.push_back(track);
    }
    return desc;
}

unsigned NumKeys(const AnimationDesc& desc)
{
    unsigned ret = 0;
    for (const TrackDesc& track : desc.tracks)
        ret += (unsigned)track.keys.size();
    return ret;
}

class AnimationTest : public AnimationFixture
{
protected:
    SharedPtr<Animation> Load(const Bytes& bytes, bool* ok = nullptr)
    {
        SharedPtr<Animation> animation(new Animation(context_));
        PODVector<unsigned char> data = ToPOD(bytes);
        MemoryBuffer source(data);
        const bool loaded = animation->Load(source);
        if (ok)
            *ok = loaded;
        return animation;
    }

    Bytes Save(const Animation* animation)
    {
        VectorBuffer out;
        EXPECT_TRUE(animation->Save(out));
        const PODVector<unsigned char>& buffer = out.GetBuffer();
        return Bytes(buffer.Begin(), buffer.End());
    }
};

// Resources loaded by name through a cache over a temporary directory.
class AnimationCacheTest : public AnimationFixture
{
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        Thread::SetMainThread();
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        cache_->AddResourceDir(dir_.Path().c_str());
    }

    void Write(const std::string& name, const Bytes& bytes)
    {
        dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
    }

    MorvekTest::TempDirectory dir_;
    SharedPtr<ResourceCache> cache_;
};

TEST_F(AnimationTest, EveryChannelMaskLoadsAndSavesByteForByte)
{
    const AnimationDesc desc = EveryMask();
    const Bytes file = KaniFile(desc);
    bool ok = false;
    SharedPtr<Animation> animation = Load(file, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(animation->GetAnimationName(), "Walk cycle");
    EXPECT_EQ(animation->GetAnimationNameHash(), StringHash("Walk cycle"));
    EXPECT_EQ(animation->GetLength(), 2.5f);
    ASSERT_EQ(animation->GetNumTracks(), 8u);
    for (unsigned mask = 0; mask < 8; ++mask)
    {
        SCOPED_TRACE(mask);
        const AnimationTrack& track = animation->GetTracks()[mask];
        const TrackDesc& expected = desc.tracks[mask];
        EXPECT_EQ(track.name, expected.name.c_str());
        EXPECT_EQ(track.nameHash, StringHash(expected.name.c_str()));
        EXPECT_EQ(track.channelMask, mask);
        ASSERT_EQ(track.keyFrames.Size(), expected.keys.size());
        for (unsigned k = 0; k < track.keyFrames.Size(); ++k)
        {
            const AnimationKeyFrame& key = track.keyFrames[k];
            EXPECT_EQ(key.time, expected.keys[k].time);
            // Absent channels keep a new key frame's values.
            EXPECT_EQ(key.position, (mask & 1) ? expected.keys[k].position : Vector3::ZERO);
            EXPECT_EQ(key.rotation, (mask & 2) ? expected.keys[k].rotation : Quaternion::IDENTITY);
            EXPECT_EQ(key.scale, (mask & 4) ? expected.keys[k].scale : Vector3::ZERO);
        }
    }
    EXPECT_EQ(animation->GetTrack(StringHash("Bone5")), &animation->GetTracks()[5]);
    EXPECT_EQ(animation->GetTrack(StringHash("Tail")), nullptr);
    EXPECT_EQ(animation->GetTrack(8u), nullptr);
    EXPECT_EQ(animation->GetMemoryUse(), 88u + 32u * 8u + 44u * NumKeys(desc));
    EXPECT_EQ(animation->GetNumTriggers(), 0u);

    EXPECT_EQ(Save(animation), file);
}

TEST_F(AnimationTest, EmptyAnimationRoundTrips)
{
    const Bytes file = KaniFile(AnimationDesc{"", 0.0f, {}});
    SharedPtr<Animation> animation = Load(file);
    EXPECT_EQ(animation->GetNumTracks(), 0u);
    EXPECT_EQ(animation->GetMemoryUse(), 88u);
    EXPECT_EQ(Save(animation), file);
}

TEST_F(AnimationTest, WrongIdentifierFailsOnceAndKeepsTheLoadedAnimation)
{
    SharedPtr<Animation> animation = Load(KaniFile(EveryMask()));
    animation->SetName("Anims/Walk.ani");
    Bytes wrong = KaniFile(AnimationDesc{"Other", 1.0f, {{"X", 7, {NumberedKey(0, 1)}}}});
    wrong[3] = 'X';

    DiagnosticCapture capture;
    PODVector<unsigned char> data = ToPOD(wrong);
    MemoryBuffer source(data);
    EXPECT_FALSE(animation->Load(source));
    const String report = capture.TakeText();
    EXPECT_NE(report.Find("Anims/Walk.ani"), NPOS) << report.CString();
    EXPECT_NE(report.Find("KANI"), NPOS) << report.CString();
    EXPECT_EQ(report.Find('\n'), NPOS) << report.CString();

    EXPECT_EQ(animation->GetAnimationName(), "Walk cycle");
    EXPECT_EQ(animation->GetNumTracks(), 8u);
    EXPECT_EQ(animation->GetMemoryUse(), 88u + 32u * 8u + 44u * NumKeys(EveryMask()));

    // Too short for an identifier at all.
    DiagnosticCapture second;
    bool ok = true;
    Load(Bytes{'K', 'A'}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(second.TakeText().Empty());
}

// Counts are bounded by what the remaining bytes can hold: a file that ends early or claims more than it has
// loads the tracks and whole key frames it holds, and succeeds.
TEST_F(AnimationTest, CountsBeyondTheFileAreCutToWhatItHolds)
{
    struct Case
    {
        const char* what;
        Bytes file;
        unsigned tracks;
        unsigned keysOfFirstTrack;
    };
    Bytes hugeTracks = KaniFile(AnimationDesc{"A", 1.0f, {{"Root", 7, {NumberedKey(0, 1)}}}});
    // The track count follows "KANI", "A\0" and the length.
    hugeTracks[10] = hugeTracks[11] = hugeTracks[12] = hugeTracks[13] = 0xff;
    Bytes hugeKeys = KaniFile(AnimationDesc{"A", 1.0f, {{"Root", 0, {NumberedKey(0, 1), NumberedKey(1, 2)}}}});
    // The key count follows the track name "Root\0" and the mask: 2^31.
    hugeKeys[20] = hugeKeys[21] = hugeKeys[22] = 0;
    hugeKeys[23] = 0x80;
    const Bytes whole = KaniFile(AnimationDesc{"A", 1.0f, {{"Root", 7, {NumberedKey(0, 1), NumberedKey(1, 2)}}}});
    Bytes cutInKey(whole.begin(), whole.end() - 10);
    Bytes cutInHeader(whole.begin(), whole.begin() + 12);

    const Case cases[] = {
        {"track count 0xffffffff", hugeTracks, 1, 1},
        {"key count 2^31", hugeKeys, 1, 2},
        {"cut inside the second key", cutInKey, 1, 1},
        {"cut inside the track count", cutInHeader, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool ok = false;
        SharedPtr<Animation> animation = Load(c.file, &ok);
        EXPECT_TRUE(ok);
        ASSERT_EQ(animation->GetNumTracks(), c.tracks);
        if (c.tracks)
        {
            EXPECT_EQ(animation->GetTracks()[0].keyFrames.Size(), c.keysOfFirstTrack);
            EXPECT_EQ(animation->GetTracks()[0].keyFrames[0].time, 0.0f);
        }
        EXPECT_LE(animation->GetMemoryUse(), 88u + 32u * c.tracks + 44u * 2u);
    }

    // Every cut of a file ends cleanly.
    for (size_t size = 0; size < whole.size(); ++size)
        Load(Bytes(whole.begin(), whole.begin() + size));
}

TEST_F(AnimationTest, SaveFailsWhenAWriteFails)
{
    SharedPtr<Animation> animation = Load(KaniFile(EveryMask()));
    const Bytes file = KaniFile(EveryMask());
    // A stream that is full before the end, at several places.
    for (size_t size : {(size_t)0, (size_t)3, (size_t)20, file.size() - 1})
    {
        std::vector<unsigned char> storage(size + 1);
        MemoryBuffer full(storage.data(), (unsigned)size);
        EXPECT_FALSE(animation->Save(full)) << size;
    }
    std::vector<unsigned char> storage(file.size());
    MemoryBuffer exact(storage.data(), (unsigned)storage.size());
    EXPECT_TRUE(animation->Save(exact));
    EXPECT_EQ(storage, file);

    // A file that is not open for writing.
    MorvekTest::TempDirectory dir;
    const std::string path = dir.WriteFile("Walk.ani", "x");
    File readOnly(context_, path.c_str(), FILE_READ);
    EXPECT_FALSE(animation->Save(readOnly));
    File closed(context_);
    EXPECT_FALSE(animation->Save(closed));
}

TEST_F(AnimationTest, TriggersStaySortedAndEqualTimesKeepTheirOrder)
{
    SharedPtr<Animation> animation = Load(KaniFile(AnimationDesc{"A", 2.0f, {}}));
    animation->AddTrigger(1.0f, false, Variant("one"));
    animation->AddTrigger(0.5f, false, Variant("half"));
    animation->AddTrigger(0.375f, true, Variant("three quarters"));
    animation->AddTrigger(0.5f, false, Variant("second half"));
    animation->AddTrigger(NAN, false, Variant("nan"));
    const char* expected[] = {"half", "second half", "three quarters", "one", "nan"};
    ASSERT_EQ(animation->GetNumTriggers(), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(animation->GetTrigger(i)->data.GetString(), expected[i]) << i;
    EXPECT_EQ(animation->GetTrigger(2)->time, 0.75f);
    EXPECT_EQ(animation->GetTrigger(5), nullptr);

    animation->RemoveTrigger(4);
    animation->RemoveTrigger(4);
    EXPECT_EQ(animation->GetNumTriggers(), 4u);
    animation->RemoveTrigger(0);
    EXPECT_EQ(animation->GetTrigger(0)->data.GetString(), "second half");
    // Grown points are empty and not sorted in.
    animation->SetNumTriggers(4);
    EXPECT_EQ(animation->GetTrigger(3)->time, 0.0f);
    EXPECT_TRUE(animation->GetTrigger(3)->data.IsEmpty());
    animation->RemoveAllTriggers();
    EXPECT_EQ(animation->GetNumTriggers(), 0u);
}

TEST(AnimationTrack, KeyFrameSearchMovesTheCursorBothWays)
{
    AnimationTrack track;
    for (float time : {0.5f, 1.0f, 2.0f})
    {
        AnimationKeyFrame key;
        key.time = time;
        track.keyFrames.Push(key);
    }
    struct Case
    {
        float time;
        unsigned cursor;
        unsigned expected;
    };
    const Case cases[] = {
        {0.0f, 2, 0}, // before the first key
        {-3.0f, 1, 0}, // a negative time counts as 0
        {5.0f, 0, 2}, // beyond the last key
        {1.0f, 0, 1}, // exactly on a key, moving forward
        {1.0f, 2, 1}, // exactly on a key, moving back
        {0.5f, 2, 0},
        {2.0f, 1, 2},
        {1.5f, 7, 1}, // a cursor out of range starts from the last key
        {0.75f, 0, 0}, // between keys
        {1.99f, 2, 1},
    };
    for (const Case& c : cases)
    {
        unsigned index = c.cursor;
        track.GetKeyFrameIndex(c.time, index);
        EXPECT_EQ(index, c.expected) << c.time << " from " << c.cursor;
    }
}

TEST_F(AnimationCacheTest, TriggerFileBesideTheAnimation)
{
    Write("Anims/Walk.ani", KaniFile(AnimationDesc{"Walking", 2.0f, {{"Root", 1, {NumberedKey(0, 1)}}}}));
    dir_.WriteFile("Anims/Walk.xml",
        "<animation>\n"
        "  <trigger time=\"1.5\" type=\"String\" value=\"late\" />\n"
        "  <trigger normalizedtime=\"0.25\" time=\"1.9\" type=\"Int\" value=\"7\" />\n"
        "  <trigger type=\"Bool\" value=\"true\" />\n"
        "  <other time=\"0.1\" type=\"Int\" value=\"1\" />\n"
        "  <trigger time=\"1\" type=\"Vector3\" value=\"1 2 3\" />\n"
        "</animation>\n");
    Write("Anims/Run.ani", KaniFile(AnimationDesc{"Running", 1.0f, {}}));

    auto* walk = cache_->GetResource<Animation>("Anims/Walk.ani");
    ASSERT_NE(walk, nullptr);
    ASSERT_EQ(walk->GetNumTriggers(), 3u);
    // "normalizedtime" wins over "time"; an element with neither is skipped; the points end sorted.
    EXPECT_EQ(walk->GetTrigger(0)->time, 0.5f);
    EXPECT_EQ(walk->GetTrigger(0)->data, Variant(7));
    EXPECT_EQ(walk->GetTrigger(1)->time, 1.0f);
    EXPECT_EQ(walk->GetTrigger(1)->data, Variant(Vector3(1, 2, 3)));
    EXPECT_EQ(walk->GetTrigger(2)->time, 1.5f);
    EXPECT_EQ(walk->GetTrigger(2)->data, Variant("late"));
    const unsigned memoryUse = 88u + 32u + 44u + 24u * 3u;
    EXPECT_EQ(walk->GetMemoryUse(), memoryUse);

    // A reload holds each of the file's points once and reports the same memory use.
    EXPECT_TRUE(cache_->ReloadResource(walk));
    EXPECT_EQ(walk->GetNumTriggers(), 3u);
    EXPECT_EQ(walk->GetMemoryUse(), memoryUse);

    // Without a trigger file there are no points and none are counted.
    auto* run = cache_->GetResource<Animation>("Anims/Run.ani");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->GetNumTriggers(), 0u);
    EXPECT_EQ(run->GetMemoryUse(), 88u);
}

TEST_F(AnimationCacheTest, SavingWritesTheTriggerFileInSeconds)
{
    Write("Anims/Walk.ani", KaniFile(AnimationDesc{"Walking", 2.0f, {{"Root", 3, {NumberedKey(0, 1)}}}}));
    auto* walk = cache_->GetResource<Animation>("Anims/Walk.ani");
    ASSERT_NE(walk, nullptr);
    walk->AddTrigger(0.5f, true, Variant("middle"));
    // Times that the text form cannot tell apart keep their order through a save and a load.
    walk->AddTrigger(1.5000001f, false, Variant("first"));
    walk->AddTrigger(1.5000002f, false, Variant("second"));
    walk->AddTrigger(1.5f, false, Variant("third"));

    const std::string savedPath = dir_ / "Saved/Walk.ani";
    FileSystem(context_).CreateDir((dir_ / "Saved").c_str());
    {
        File out(context_, savedPath.c_str(), FILE_WRITE);
        ASSERT_TRUE(walk->Save(out));
    }
    XMLFile xml(context_);
    {
        File in(context_, (dir_ / "Saved/Walk.xml").c_str());
        ASSERT_TRUE(xml.Load(in));
    }
    XMLElement trigger = xml.GetRoot("animation").GetChild("trigger");
    ASSERT_TRUE(trigger);
    EXPECT_EQ(trigger.GetAttribute("time"), "1");
    EXPECT_FALSE(trigger.HasAttribute("normalizedtime"));
    EXPECT_EQ(trigger.GetAttribute("type"), "String");
    EXPECT_EQ(trigger.GetAttribute("value"), "middle");

    auto* saved = cache_->GetResource<Animation>("Saved/Walk.ani");
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->GetNumTriggers(), 4u);
    const char* order[] = {"middle", "third", "first", "second"};
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(saved->GetTrigger(i)->data.GetString(), order[i]) << i;
    EXPECT_EQ(saved->GetTrigger(0)->time, 1.0f);

    // Saving to a memory stream writes no trigger file; saving without points leaves the existing one.
    VectorBuffer memory;
    EXPECT_TRUE(walk->Save(memory));
    const std::string before = MorvekTest::TempDirectory::ReadFile(dir_ / "Saved/Walk.xml");
    saved->RemoveAllTriggers();
    {
        File out(context_, savedPath.c_str(), FILE_WRITE);
        ASSERT_TRUE(saved->Save(out));
    }
    EXPECT_EQ(MorvekTest::TempDirectory::ReadFile(dir_ / "Saved/Walk.xml"), before);
    EXPECT_TRUE(cache_->ReloadResource(saved));
    EXPECT_EQ(saved->GetNumTriggers(), 4u);

    // A trigger file that cannot be written fails the save.
    FileSystem(context_).CreateDir((dir_ / "Blocked").c_str());
    FileSystem(context_).CreateDir((dir_ / "Blocked/Walk.xml").c_str());
    File blocked(context_, (dir_ / "Blocked/Walk.ani").c_str(), FILE_WRITE);
    ASSERT_TRUE(blocked.IsOpen());
    EXPECT_FALSE(saved->Save(blocked));
}

}
