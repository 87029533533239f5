/*
 * Exercises the sound source component. Its setters and attributes clamp their inputs, Play takes
 * the sound's own rate when it is given none, seeking lands on whole frames, and playback state
 * survives a scene save and load. Each test builds an AudioContext and makes sources through it,
 * on a node, or free-standing. Time is driven by calling the Audio subsystem's UpdateSources
 * directly, so positions, stop times and removals follow exactly from sample counts, rates and
 * step sizes. Play positions are byte offsets from the sound's start, and they read back in
 * seconds through GetTimePosition.
 */
#include "AudioTestSupport.h"

#include <Morvek/Foundation/AudioNames.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

TEST(SoundSource, SettersClamp)
{
    AudioContext audio;
    SoundSource* source = audio.CreateSource();
    // Each case pairs a setter with its getter through member pointers, so one loop covers every
    // clamp. value_ is passed in and stored_ is what the getter must return. For example, a
    // frequency of 1.0e9 is stored as the 535232 upper limit, and a panning of 2 is stored as 1.
    const struct
    {
        void (SoundSource::*set_)(float);
        float (SoundSource::*get_)() const;
        float value_;
        float stored_;
    } cases[] = {
        {&SoundSource::SetFrequency, &SoundSource::GetFrequency, -5.0f, 0.0f},
        {&SoundSource::SetFrequency, &SoundSource::GetFrequency, 1.0e9f, 535232.0f},
        {&SoundSource::SetFrequency, &SoundSource::GetFrequency, 22050.0f, 22050.0f},
        {&SoundSource::SetGain, &SoundSource::GetGain, -1.0f, 0.0f},
        {&SoundSource::SetGain, &SoundSource::GetGain, 8.0f, 8.0f},
        {&SoundSource::SetAttenuation, &SoundSource::GetAttenuation, -0.5f, 0.0f},
        {&SoundSource::SetPanning, &SoundSource::GetPanning, 2.0f, 1.0f},
        {&SoundSource::SetPanning, &SoundSource::GetPanning, -3.0f, -1.0f},
        {&SoundSource::SetPanning, &SoundSource::GetPanning, 0.25f, 0.25f},
    };
    for (const auto& c : cases)
    {
        (source->*c.set_)(c.value_);
        // The streamed value names the failing row, since the same setter appears in several rows.
        EXPECT_FLOAT_EQ((source->*c.get_)(), c.stored_) << c.value_;
    }
}

TEST(SoundSource, AttributesInOrderThroughTheSetters)
{
    AudioContext audio;
    SoundSource* source = audio.CreateSource();
    // Order is part of what is tested: the index checks below rely on Sound at 1, Type at 2, Gain
    // at 4, and Autoremove and Play Position at 8 and 9.
    const Vector<AttributeInfo>* attributes = source->GetAttributes();
    ASSERT_TRUE(attributes);
    const char* names[] = {"Is Enabled", "Sound", "Type", "Frequency", "Gain", "Attenuation", "Panning", "Is Playing",
        "Autoremove on Stop", "Play Position"};
    ASSERT_EQ(attributes->Size(), 10u);
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ((*attributes)[i].name_, names[i]);
    EXPECT_EQ((*attributes)[1].defaultValue_.GetResourceRef().type, Sound::GetTypeStatic());
    EXPECT_EQ((*attributes)[2].defaultValue_.GetString(), SOUND_EFFECT);
    // Autoremove and Play Position carry AM_FILE and Gain carries AM_DEFAULT, so a change to
    // either mode shows up here.
    EXPECT_EQ((*attributes)[8].mode_, AM_FILE);
    EXPECT_EQ((*attributes)[9].mode_, AM_FILE);
    EXPECT_EQ((*attributes)[4].mode_, AM_DEFAULT);

    // Values from a scene file go through the clamps: a negative rate would step before the data.
    const struct
    {
        const char* name_;
        float value_;
        float stored_;
    } values[] = {{"Frequency", -44100.0f, 0.0f}, {"Frequency", 1.0e7f, 535232.0f}, {"Gain", -2.0f, 0.0f},
        {"Attenuation", -1.0f, 0.0f}, {"Panning", -7.0f, -1.0f}, {"Panning", 0.5f, 0.5f}};
    for (const auto& v : values)
    {
        // SetAttribute must still report success when the value is clamped; only the stored value
        // differs from the one given.
        ASSERT_TRUE(source->SetAttribute(v.name_, v.value_));
        EXPECT_FLOAT_EQ(source->GetAttribute(v.name_).GetFloat(), v.stored_) << v.name_;
    }
    // SetAttribute returns true for "Master", yet the type stays at the SOUND_EFFECT default: the
    // string is accepted but not applied to a source.
    ASSERT_TRUE(source->SetAttribute("Type", String("Master")));
    EXPECT_EQ(source->GetSoundType(), SOUND_EFFECT);
    ASSERT_TRUE(source->SetAttribute("Autoremove on Stop", true));
    EXPECT_TRUE(source->GetAutoRemove());
}

TEST(SoundSource, PlayTakesTheSoundsRateWhenNoneIsSet)
{
    AudioContext audio;
    // Four 16-bit mono samples at 22050 Hz, enough data for Play to accept the sound.
    SharedPtr<Sound> sound = MakeSound(audio.context_, {1, 2, 3, 4}, 22050, false);
    SoundSource* source = audio.CreateSource();
    // No frequency is passed, so the source takes the sound's 22050 Hz.
    source->Play(sound);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->GetSound(), sound);
    EXPECT_FLOAT_EQ(source->GetFrequency(), 22050.0f);

    // An explicit 0 is treated like no frequency, and the sound's rate is used again.
    source->Play(sound, 0.0f);
    EXPECT_FLOAT_EQ(source->GetFrequency(), 22050.0f);
    // Non-zero arguments override rate, gain and panning, and Play restarts at time 0.
    source->Play(sound, 30000.0f, 0.5f, -0.5f);
    EXPECT_FLOAT_EQ(source->GetFrequency(), 30000.0f);
    EXPECT_FLOAT_EQ(source->GetGain(), 0.5f);
    EXPECT_FLOAT_EQ(source->GetPanning(), -0.5f);
    EXPECT_FLOAT_EQ(source->GetTimePosition(), 0.0f);

    // Stop ends playback but leaves the sound attached.
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->GetSound(), sound);
}

TEST(SoundSource, PlayWithoutDataStopsAndForgets)
{
    AudioContext audio;
    SharedPtr<Sound> sound = MakeSound(audio.context_, {1, 2}, 22050, false);
    // A Sound constructed without samples has no data. Playing it must stop the source and drop
    // the earlier sound, rather than keep playing the old one.
    SharedPtr<Sound> empty(new Sound(audio.context_));
    SoundSource* source = audio.CreateSource();
    source->Play(sound);
    source->Play(empty);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FALSE(source->GetSound());
    source->Play(sound);
    // A null sound behaves the same way: stopped and forgotten.
    source->Play(nullptr);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FALSE(source->GetSound());
}

TEST(SoundSource, NothingPlaysWithoutAudio)
{
    // A bare context with only the scene library and the SoundSource type registered, and no Audio
    // subsystem.
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    SoundSource::RegisterObject(context);
    SharedPtr<Sound> sound = MakeSound(context, {1, 2}, 22050, false);
    SharedPtr<Scene> scene(new Scene(context));
    SoundSource* source = scene->CreateComponent<SoundSource>();
    // With no Audio subsystem, Play leaves the source idle, with no sound and a frequency still at
    // 0.
    source->Play(sound);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FALSE(source->GetSound());
    EXPECT_FLOAT_EQ(source->GetFrequency(), 0.0f);
    // Seeking does not start playback either.
    source->SetPlayPosition(sound->GetStart());
    EXPECT_FALSE(source->IsPlaying());
}

TEST(SoundSource, KeepsTimeWithoutADevice)
{
    AudioContext audio;
    // 0.1 s one-shot and 0.1 s loop, played at twice their rate.
    SharedPtr<Sound> oneShot = MakeSound(audio.context_, std::vector<int16_t>(2205, 1), 22050, false);
    SharedPtr<Sound> loop = MakeSound(audio.context_, std::vector<int16_t>(2205, 1), 22050, false);
    loop->SetLooped(true);
    SoundSource* first = audio.CreateSource();
    SoundSource* second = audio.CreateSource();
    first->Play(oneShot, 44100.0f);
    second->Play(loop, 44100.0f);

    Audio* output = audio.GetAudio();
    // Each 0.02 s step moves 0.04 s through the data. After three steps the one-shot has covered
    // 0.12 s, past its 0.1 s end, so it stops and its position resets to 0. The loop wraps to 0.12
    // - 0.1 = 0.02 s.
    output->UpdateSources(0.02f);
    EXPECT_FLOAT_EQ(first->GetTimePosition(), 0.04f);
    output->UpdateSources(0.02f);
    // At 0.08 s the one-shot is still short of its end.
    EXPECT_TRUE(first->IsPlaying());
    output->UpdateSources(0.02f);
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_FLOAT_EQ(first->GetTimePosition(), 0.0f);
    EXPECT_TRUE(second->IsPlaying());
    EXPECT_NEAR(second->GetTimePosition(), 0.02f, 1e-5f);
}

TEST(SoundSource, FreeStandingSourceNeverAdvances)
{
    AudioContext audio;
    // Constructed directly, so it sits on no node and in no scene.
    SharedPtr<SoundSource> source(new SoundSource(audio.context_));
    source->SetAutoRemove(true);
    source->Play(MakeSound(audio.context_, {1, 2}, 22050, false));
    EXPECT_TRUE(source->IsPlaying());
    // A full second of updates neither moves this source nor removes it, although auto-remove is
    // on and the sound lasts only 2/22050 s.
    audio.GetAudio()->UpdateSources(1.0f);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FLOAT_EQ(source->GetTimePosition(), 0.0f);
}

TEST(SoundSource, AutoRemovesAQuarterSecondAfterStopping)
{
    AudioContext audio;
    // 0.125 s, with time steps of 1/16 s: binary fractions keep the sums exact.
    SharedPtr<Sound> sound = MakeSound(audio.context_, std::vector<int16_t>(1000, 1), 8000, false);
    Node* node = audio.scene_->CreateChild();
    SoundSource* source = node->CreateComponent<SoundSource>();
    SoundSource* other = audio.CreateSource();
    source->SetAutoRemove(true);
    source->Play(sound);

    Audio* output = audio.GetAudio();
    // The first step reaches 0.0625 s. The second reaches the 0.125 s end and stops the source.
    output->UpdateSources(0.0625f);
    EXPECT_TRUE(source->IsPlaying());
    output->UpdateSources(0.0625f);
    EXPECT_FALSE(source->IsPlaying());
    // Stopped for 0.0625, then 0.25 s more is not yet more than 0.25 s.
    for (int i = 0; i < 3; ++i)
        output->UpdateSources(0.0625f);
    EXPECT_TRUE(node->GetComponent<SoundSource>());
    // One more step pushes the time stopped past the quarter second, so the component is removed
    // from its node.
    output->UpdateSources(0.0625f);
    EXPECT_FALSE(node->GetComponent<SoundSource>());
    // Removal also takes the source out of the Audio's list, leaving only the other source, which
    // never played.
    ASSERT_EQ(output->GetSoundSources().Size(), 1u);
    EXPECT_EQ(output->GetSoundSources()[0], other);
}

TEST(SoundSource, PlayPositionLandsOnWholeFrames)
{
    AudioContext audio;
    // 16-bit stereo: four bytes per frame; an offset of 2 would swap left and right.
    SharedPtr<Sound> stereo = MakeSound(audio.context_, std::vector<int16_t>(400, 1), 100, true);
    SoundSource* source = audio.CreateSource();
    // Play then Stop leaves the source stopped, so each SetPlayPosition below must start playback
    // by itself.
    source->Play(stereo);
    source->Stop();
    // Offsets round up to a multiple of the 4-byte frame and are clamped to the 800 bytes of data.
    // So 2 becomes 4, 5 becomes 8, -100 becomes 0, and 5000 becomes 800.
    const struct
    {
        int offset_;
        int stored_;
    } cases[] = {{2, 4}, {5, 8}, {8, 8}, {-100, 0}, {799, 800}, {5000, 800}};
    for (const auto& c : cases)
    {
        source->SetPlayPosition(stereo->GetStart() + c.offset_);
        EXPECT_TRUE(source->IsPlaying()) << c.offset_;
        EXPECT_EQ(source->GetPositionAttr(), c.stored_) << c.offset_;
        // At 100 frames of 4 bytes per second, 400 bytes are one second, so 800 bytes read back as
        // 2 s.
        EXPECT_FLOAT_EQ(source->GetTimePosition(), (float)c.stored_ / 400.0f) << c.offset_;
    }

    SharedPtr<Sound> mono = MakeSound(audio.context_, {1, 2, 3, 4}, 100, false);
    source->Play(mono);
    // For 16-bit mono a frame is 2 bytes, so an offset of 3 rounds up to 4 through the attribute
    // as well.
    ASSERT_TRUE(source->SetAttribute("Play Position", 3));
    EXPECT_EQ(source->GetAttribute("Play Position").GetInt(), 4);
}

TEST(SoundSource, PlayPositionIgnoredForCompressedSounds)
{
    AudioContext audio;
    audio.WriteResource("Sounds/tone.ogg", ReadBytes(FixturePath("mono22050.ogg")));
    Sound* sound = audio.context_->GetSubsystem<ResourceCache>()->GetResource<Sound>("Sounds/tone.ogg");
    ASSERT_TRUE(sound);
    SoundSource* source = audio.CreateSource();
    source->Play(sound);
    // For compressed data the position stays at 0 while playing, whatever offset is asked for.
    source->SetPlayPosition(sound->GetStart() + 100);
    EXPECT_EQ(source->GetPositionAttr(), 0);
    source->Stop();
    // Seeking a stopped compressed source does not start it.
    source->SetPlayPosition(sound->GetStart() + 100);
    EXPECT_FALSE(source->IsPlaying());
}

TEST(SoundSource, SoundAndPlayingAttributes)
{
    AudioContext audio;
    // a.wav is 8000 Hz mono, which the frequency check after Is Playing depends on.
    audio.WriteResource("Sounds/a.wav", MakeWav(1, 16, 8000, SampleBytes({1, 2, 3, 4})));
    audio.WriteResource("Sounds/b.wav", MakeWav(1, 16, 11025, SampleBytes({5, 6})));
    SoundSource* source = audio.CreateSource();

    // Not playing: the sound is kept for later.
    ASSERT_TRUE(source->SetAttribute("Sound", ResourceRef(Sound::GetTypeStatic(), "Sounds/a.wav")));
    ASSERT_TRUE(source->GetSound());
    EXPECT_EQ(source->GetSound()->GetName(), "Sounds/a.wav");
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(source->GetAttribute("Sound").GetResourceRef().name, "Sounds/a.wav");

    // Turning Is Playing on plays the kept sound at its own rate.
    ASSERT_TRUE(source->SetAttribute("Is Playing", true));
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FLOAT_EQ(source->GetFrequency(), 8000.0f);

    // Playing: the new sound plays at once.
    ASSERT_TRUE(source->SetAttribute("Sound", ResourceRef(Sound::GetTypeStatic(), "Sounds/b.wav")));
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->GetSound()->GetName(), "Sounds/b.wav");

    // Turning it off stops playback but keeps the sound.
    ASSERT_TRUE(source->SetAttribute("Is Playing", false));
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_TRUE(source->GetSound());

    // A reference with a type and no name clears the sound, while the attribute still reports the
    // Sound type.
    ASSERT_TRUE(source->SetAttribute("Sound", ResourceRef(Sound::GetTypeStatic())));
    EXPECT_FALSE(source->GetSound());
    EXPECT_EQ(source->GetAttribute("Sound").GetResourceRef().type, Sound::GetTypeStatic());
}

TEST(SoundSource, RestoredSourceResumesAtItsPlayPosition)
{
    AudioContext audio;
    // 2000 16-bit stereo samples are 4000 bytes, or 1000 frames of 4 bytes. 1200 is a whole-frame
    // offset, so it must come back unchanged.
    std::vector<int16_t> samples(2000, 7);
    audio.WriteResource("Sounds/long.wav", MakeWav(2, 16, 22050, SampleBytes(samples)));
    Sound* sound = audio.context_->GetSubsystem<ResourceCache>()->GetResource<Sound>("Sounds/long.wav");
    ASSERT_TRUE(sound);

    SoundSource* source = audio.CreateSource();
    source->SetGain(0.75f);
    source->SetSoundType(SOUND_MUSIC);
    source->Play(sound);
    source->SetPlayPosition(sound->GetStart() + 1200);

    // Both the binary and the XML scene formats must carry the sound, playing state, position,
    // gain, type and frequency.
    for (bool binary : {true, false})
    {
        VectorBuffer buffer;
        ASSERT_TRUE(binary ? audio.scene_->Save(buffer) : audio.scene_->SaveXML(buffer));
        // Rewound so the load reads from the first saved byte.
        buffer.Seek(0);
        SharedPtr<Scene> restored(new Scene(audio.context_));
        ASSERT_TRUE(binary ? restored->Load(buffer) : restored->LoadXML(buffer));
        ASSERT_EQ(restored->GetNumChildren(), 1u);
        SoundSource* copy = restored->GetChildren()[0]->GetComponent<SoundSource>();
        ASSERT_TRUE(copy);
        // The restored source refers to the same cached Sound object, compared by pointer.
        EXPECT_EQ(copy->GetSound(), sound);
        EXPECT_TRUE(copy->IsPlaying());
        EXPECT_EQ(copy->GetPositionAttr(), 1200);
        EXPECT_FLOAT_EQ(copy->GetGain(), 0.75f);
        EXPECT_EQ(copy->GetSoundType(), SOUND_MUSIC);
        EXPECT_FLOAT_EQ(copy->GetFrequency(), 22050.0f);
    }
}
