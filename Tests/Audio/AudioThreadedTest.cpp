// The main thread changing sources and sounds while the device thread mixes them.
#include "AudioTestSupport.h"

#include <Morvek/Audio/SoundListener.h>
#include <Morvek/Audio/SoundSource3D.h>
#include <Morvek/Foundation/AudioNames.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Values climb from first by one and restart every 500 samples: Ramp(3000, 100) gives 100 to 599
// six times, Ramp(2000, -900) runs from -900 to -401, and Ramp(40000, 1) gives 1 to 500 over and
// over, so with first at 1 no sample is zero and NonZero keeps the whole sound.
std::vector<int16_t> Ramp(size_t count, int16_t first)
{
    std::vector<int16_t> ret(count);
    for (size_t i = 0; i < count; ++i)
        ret[i] = (int16_t)(first + (int)(i % 500));
    return ret;
}

}

// One thousand steps cycle through six sources (i % 6), four sounds (i % 4) and ten kinds of
// change (i % 10) while the disk driver's device thread keeps mixing. The only expectation is that
// Audio stays initialized; the changes themselves are not measured.
TEST(AudioThreaded, PlayAndStopWhileTheDeviceMixes)
{
    NullAudioDriver driver;

    AudioContext audio;
    Audio* output = audio.GetAudio();
    std::vector<SharedPtr<Sound>> sounds;
    // Stereo 16-bit, mono 16-bit, mono 8-bit and an Ogg Vorbis sound, so every sample layout and
    // the compressed path are mixed; only the first one loops.
    sounds.push_back(MakeSound(audio.context_, Ramp(3000, 100), 44100, true));
    sounds.push_back(MakeSound(audio.context_, Ramp(2000, -900), 22050, false));
    std::vector<int8_t> bytes(1500, 5);
    sounds.push_back(MakeSound8(audio.context_, bytes, 11025, false));
    const std::string ogg = ReadBytes(FixturePath("mono22050.ogg"));
    SharedPtr<Sound> compressed(new Sound(audio.context_));
    MemoryBuffer buffer(ogg.data(), (unsigned)ogg.size());
    ASSERT_TRUE(compressed->LoadOggVorbis(buffer));
    sounds.push_back(compressed);
    sounds[0]->SetLooped(true);

    std::vector<SoundSource*> sources;
    for (int i = 0; i < 6; ++i)
        sources.push_back(audio.CreateSource());
    ASSERT_TRUE(output->SetMode(20, 44100, true, true));

    for (int i = 0; i < 1000; ++i)
    {
        SoundSource* source = sources[i % sources.size()];
        Sound* sound = sounds[i % sounds.size()];
        switch (i % 10)
        {
        case 0:
        case 5:
            // Frequency 0 keeps the sound's own rate, as MixesExactly checks; panning cycles
            // through -1, 0 and 1 with i % 3.
            source->Play(sound, 0.0f, 0.5f, (float)(i % 3) - 1.0f);
            break;
        case 1:
            source->Stop();
            break;
        case 2:
            // Rates run from 8080 at i = 2 up to 47680 at i = 992, so sources play both slower and
            // faster than the 44100 output; gain steps through 0, 0.5, 1 and 1.5.
            source->SetFrequency((float)(8000 + i * 40));
            source->SetGain((float)(i % 4) * 0.5f);
            break;
        case 3:
            source->SetPlayPosition(sound->GetStart() + i);
            break;
        case 4:
            // Loop changes and new data under playing sources.
            if (!sound->IsCompressed())
            {
                // Steps 4, 24, 44, ... set a loop from byte i to the end of the data, and steps
                // 14, 34, ... end looping instead; the compressed sound is left alone.
                if (i % 20 == 4)
                    sound->SetLoopRange((unsigned)i, sound->GetDataSize());
                else
                    sound->SetLooped(false);
            }
            break;
        case 6:
            // Step i % 20 == 6 changes the effect gain and i % 20 == 16 the master gain, to 0,
            // 0.25, 0.5, 0.75 or 1 by i % 5.
            output->SetMasterGain(i % 20 == 6 ? SOUND_EFFECT : SOUND_MASTER, (float)(i % 5) / 4.0f);
            break;
        case 7:
            // The node is disabled at i = 7, 27, ... and enabled again at 17, 37, ...; the source
            // itself is disabled at i = 7, 37, 67, ...
            source->GetNode()->SetEnabled(i % 20 != 7);
            source->SetEnabled(i % 30 != 7);
            break;
        case 8:
        {
            // A source that comes and goes while others mix.
            SoundSource* passing = audio.CreateSource();
            passing->Play(sound);
            // The node goes away right after Play, while the device thread may already be mixing
            // its source.
            passing->GetNode()->Remove();
            // Once per hundred steps (i = 8, 108, ...) an uncompressed sound gets 2000 bytes of
            // new storage while sources play it; the replacement ramp only supplies the size.
            if (i % 100 == 8)
            {
                std::vector<int16_t> replacement = Ramp(1000, 7);
                if (!sound->IsCompressed())
                    sound->AllocateSamples((unsigned)(replacement.size() * 2));
            }
            break;
        }
        case 9:
            // The output stops at i = 9, 109, ... and plays again at the next step ending in 9, so
            // the device pauses and resumes under playing sources.
            output->UpdateSources(0.01f);
            if (i % 100 == 9)
                output->Stop();
            else
                output->Play();
            break;
        }
    }

    EXPECT_TRUE(output->IsInitialized());
    // The device closes while sources still play.
    audio.context_->RemoveSubsystem<Audio>();
}

TEST(AudioThreaded, PositionalSourcesMoveWhileTheDeviceMixes)
{
    NullAudioDriver driver;

    AudioContext audio;
    Audio* output = audio.GetAudio();
    Node* listenerNode = audio.scene_->CreateChild("Listener");
    output->SetListener(listenerNode->CreateComponent<SoundListener>());
    SharedPtr<Sound> sound = MakeSound(audio.context_, Ramp(3000, 100), 22050, false);
    sound->SetLooped(true);
    std::vector<SoundSource3D*> sources;
    for (int i = 0; i < 8; ++i)
    {
        // Eight looped 3D sources with differing distance attenuation circle the listener while it
        // turns; the odd ones also get angle attenuation.
        SoundSource3D* source = audio.scene_->CreateChild()->CreateComponent<SoundSource3D>();
        source->SetDistanceAttenuation(1.0f, 30.0f, 1.0f + (float)i * 0.25f);
        if (i % 2)
            source->SetAngleAttenuation(45.0f, 135.0f);
        source->Play(sound);
        sources.push_back(source);
    }
    ASSERT_TRUE(output->SetMode(20, 44100, true, true));

    // Every update writes attenuation and panning that the device thread reads as it mixes.
    for (int frame = 0; frame < 500; ++frame)
    {
        listenerNode->SetRotation(Quaternion((float)frame * 3.0f, Vector3::UP));
        for (size_t i = 0; i < sources.size(); ++i)
            sources[i]->GetNode()->SetPosition(
                Vector3(Sin((float)(frame + i * 40)) * 20.0f, 0.0f, Cos((float)(frame * 2 + i * 40)) * 20.0f));
        // At frames 25, 125, 225, ... the listener is removed and at 75, 175, ... it is set again,
        // so updates run both with and without one.
        if (frame % 50 == 25)
            output->SetListener(frame % 100 == 25 ? nullptr : listenerNode->GetComponent<SoundListener>());
        output->UpdateSources(0.01f);
    }
    // After 500 updates the looped sounds still play and every attenuation stayed within 0 to 1.
    for (SoundSource3D* source : sources)
    {
        EXPECT_TRUE(source->IsPlaying());
        EXPECT_GE(source->GetAttenuation(), 0.0f);
        EXPECT_LE(source->GetAttenuation(), 1.0f);
    }
    audio.context_->RemoveSubsystem<Audio>();
}

TEST(AudioThreaded, ReloadedSoundFinishesItsOldData)
{
    AudioContext audio;
    const std::vector<int16_t> samples = Ramp(40000, 1);
    SharedPtr<Sound> sound = MakeSound(audio.context_, samples, 44100, false);
    SoundSource* source = audio.CreateSource();
    source->Play(sound);

    bool reloaded = false;
    // 20000 bytes after the first non-zero sample are 10000 mono samples, a quarter of the 40000,
    // so the reload happens with most of the sound still to play.
    auto written = Heard(audio, 20000);
    const CapturedOutput output = CaptureOutput(
        audio, 44100, false, false,
        [&] {
            if (!reloaded && written())
            {
                // New data, new format, new loop: none of it reaches the playing source.
                sound->AllocateSamples(64);
                sound->SetSampleFormat(11025, false, true);
                sound->SetLooped(true);
                reloaded = true;
            }
            // The capture ends only once the source has stopped by itself after the reload.
            return reloaded && !source->IsPlaying();
        },
        20, "2");
    ASSERT_TRUE(reloaded);
    // Every sample of Ramp(40000, 1) is non-zero, so dropping the zeros leaves exactly what was
    // heard: the old data in full, in order, and nothing after it.
    EXPECT_EQ(NonZero(output.samples_), samples);
}

TEST(AudioThreaded, LoopEndedWhilePlaying)
{
    AudioContext audio;
    const std::vector<int16_t> samples = Ramp(3000, 1);
    SharedPtr<Sound> sound = MakeSound(audio.context_, samples, 44100, false);
    sound->SetLooped(true);
    SoundSource* source = audio.CreateSource();
    source->Play(sound);

    bool unlooped = false;
    // 100000 bytes are 50000 samples, more than 16 passes of the 3000-sample loop, before looping
    // ends.
    auto written = Heard(audio, 100000);
    const CapturedOutput output = CaptureOutput(
        audio, 44100, false, false,
        [&] {
            if (!unlooped && written())
            {
                sound->SetLooped(false);
                unlooped = true;
            }
            return unlooped && !source->IsPlaying();
        },
        20, "1");
    ASSERT_TRUE(unlooped);
    EXPECT_FALSE(source->IsPlaying());

    // Whole passes of the loop, then the sound ran out at its end.
    const std::vector<int16_t> heard = NonZero(output.samples_);
    ASSERT_GE(heard.size(), samples.size() * 2);
    // The source stopped at the end of a pass, so the heard samples are a whole number of passes,
    // at least two.
    ASSERT_EQ(heard.size() % samples.size(), 0u);
    for (size_t i = 0; i < heard.size(); ++i)
        ASSERT_EQ(heard[i], samples[i % samples.size()]) << i;
}
