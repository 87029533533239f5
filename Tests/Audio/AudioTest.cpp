/*
 * Tests the Audio subsystem directly on an AudioContext, with no engine. It covers the modes
 * SetMode grants for given buffer lengths, rates and channel counts, and how lengths in
 * milliseconds turn into frame requests. It also covers failed and reopened devices, master gains
 * per sound type, the list of registered sources, and how RenderUpdate events move playing sources
 * along. Tests that open a device use NullAudioDriver or the dummy driver, and one names a driver
 * that does not exist so that opening fails.
 */
#include "AudioTestSupport.h"

#include <Morvek/Foundation/AudioNames.h>
#include <Morvek/Foundation/CoreEvents.h>

#include <Common/ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <climits>

using namespace Morvek;
using namespace MorvekTest;
using MorvekTest::ScopedEnvironment;

namespace
{

// The first four fields are what SetMode is asked for. The last three are the rate, device buffer
// frames and fragment size the subsystem must then report.
struct ModeCase
{
    const char* name_;
    int bufferLength_;
    int mixRate_;
    bool stereo_;
    int grantedRate_;
    unsigned bufferFrames_;
    unsigned fragmentSize_;
};

class AudioSetMode : public ::testing::TestWithParam<ModeCase>
{
};

}

TEST_P(AudioSetMode, OpensTheDeviceAsAsked)
{
    const ModeCase& c = GetParam();
    // The driver is created before the context, so its variables are set when the device opens and
    // are still set when the context goes first at scope end.
    NullAudioDriver driver;
    AudioContext audio;
    Audio* output = audio.GetAudio();

    ASSERT_TRUE(output->SetMode(c.bufferLength_, c.mixRate_, c.stereo_, false));
    EXPECT_TRUE(output->IsInitialized());
    EXPECT_TRUE(output->IsPlaying());
    EXPECT_EQ(output->GetMixRate(), c.grantedRate_);
    EXPECT_EQ(output->IsStereo(), c.stereo_);
    EXPECT_EQ(output->GetSampleSize(), c.stereo_ ? 4u : 2u);
    EXPECT_FALSE(output->GetInterpolation());
    EXPECT_EQ(output->GetDeviceBufferFrames(), c.bufferFrames_);
    EXPECT_EQ(output->GetFragmentSize(), c.fragmentSize_);
}

// Default wants 4410 frames and gets 4096. FastRateAndNoBuffer raises 0 ms to 20 ms and lowers the
// rate to 48000 Hz, giving 960 frames and so 1024. In every case the fragment is 1024 or the whole
// buffer if that is smaller.
INSTANTIATE_TEST_SUITE_P(Modes, AudioSetMode,
    ::testing::Values(ModeCase{"Default", 100, 44100, true, 44100, 4096, 1024},
        // 10 ms becomes 20 ms and 8000 Hz becomes 11025: 220 frames wanted, 256 asked.
        ModeCase{"ShortSlowMono", 10, 8000, false, 11025, 256, 256},
        ModeCase{"Twenty", 20, 44100, true, 44100, 1024, 1024}, ModeCase{"Forty", 40, 44100, true, 44100, 2048, 1024},
        ModeCase{"FastRateAndNoBuffer", 0, 96000, true, 48000, 1024, 1024},
        // 768 frames lie halfway between 512 and 1024: the larger one is asked for.
        ModeCase{"Tie", 20, 38400, true, 38400, 1024, 1024}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name_); });

TEST(Audio, BufferRequest)
{
    EXPECT_EQ(Audio::GetBufferRequest(100, 44100), 4096u);
    EXPECT_EQ(Audio::GetBufferRequest(20, 44100), 1024u);
    EXPECT_EQ(Audio::GetBufferRequest(40, 44100), 2048u);
    EXPECT_EQ(Audio::GetBufferRequest(300, 44100), 16384u);
    EXPECT_EQ(Audio::GetBufferRequest(20, 11025), 256u);
    EXPECT_EQ(Audio::GetBufferRequest(20, 38400), 1024u);
    EXPECT_EQ(Audio::GetBufferRequest(21, 38400), 1024u);
    EXPECT_EQ(Audio::GetBufferRequest(19, 38400), 512u);
    // More than 16 bits of frames leave the choice to the device, also for absurd lengths.
    EXPECT_EQ(Audio::GetBufferRequest(2000, 44100), 0u);
    EXPECT_EQ(Audio::GetBufferRequest(INT_MAX, 48000), 0u);
}

TEST(Audio, HugeBufferLetsTheDeviceChoose)
{
    NullAudioDriver driver;
    AudioContext audio;
    // INT_MAX ms asks for no particular size, as BufferRequest shows. SetMode is called without
    // the interpolation argument, and interpolation then reads back as on.
    ASSERT_TRUE(audio.GetAudio()->SetMode(INT_MAX, 44100, true));
    EXPECT_GT(audio.GetAudio()->GetDeviceBufferFrames(), 0u);
    EXPECT_LE(audio.GetAudio()->GetFragmentSize(), 1024u);
    EXPECT_TRUE(audio.GetAudio()->GetInterpolation());
}

TEST(Audio, MissingDeviceLeavesNoDevice)
{
    ScopedEnvironment driver("SDL_AUDIODRIVER", "no-such-driver");
    AudioContext audio;
    Audio* output = audio.GetAudio();
    EXPECT_FALSE(output->SetMode(100, 44100, true));
    EXPECT_FALSE(output->IsInitialized());
    EXPECT_FALSE(output->IsPlaying());
    // Play fails while no device is open.
    EXPECT_FALSE(output->Play());
    EXPECT_FALSE(output->IsPlaying());
}

TEST(Audio, StopAndPlayKeepTheDeviceOpen)
{
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    AudioContext audio;
    Audio* output = audio.GetAudio();
    ASSERT_TRUE(output->SetMode(20, 22050, false));
    output->Stop();
    EXPECT_FALSE(output->IsPlaying());
    EXPECT_TRUE(output->IsInitialized());
    EXPECT_TRUE(output->Play());
    EXPECT_TRUE(output->IsPlaying());
    // Calling Play on a device that is already playing still returns true.
    EXPECT_TRUE(output->Play());

    // Reopening closes the old device first.
    ASSERT_TRUE(output->SetMode(20, 44100, true));
    EXPECT_EQ(output->GetMixRate(), 44100);
    EXPECT_TRUE(output->IsStereo());
}

TEST(Audio, MasterGains)
{
    AudioContext audio;
    Audio* output = audio.GetAudio();
    EXPECT_TRUE(output->HasMasterGain(SOUND_MASTER));
    EXPECT_FALSE(output->HasMasterGain(SOUND_MUSIC));
    // A type with no gain of its own reads back 1.
    EXPECT_FLOAT_EQ(output->GetMasterGain(SOUND_MUSIC), 1.0f);

    // Gains are clamped to 0 through 1 and type names match case-insensitively: 2.0 set as "music"
    // reads 1.0, and -1.0 set as "MUSIC" reads 0.
    output->SetMasterGain(SOUND_MUSIC, 2.0f);
    EXPECT_TRUE(output->HasMasterGain("music"));
    EXPECT_FLOAT_EQ(output->GetMasterGain(SOUND_MUSIC), 1.0f);
    output->SetMasterGain("MUSIC", -1.0f);
    EXPECT_FLOAT_EQ(output->GetMasterGain(SOUND_MUSIC), 0.0f);

    SoundSource* effect = audio.CreateSource();
    EXPECT_EQ(effect->GetSoundType(), SOUND_EFFECT);
    output->SetMasterGain("master", 0.5f);
    // "Effect" has no gain of its own yet: the source plays with "Master" alone.
    EXPECT_FLOAT_EQ(output->GetCombinedMasterGain(SOUND_EFFECT), 0.5f);
    EXPECT_FLOAT_EQ(effect->GetTypeGain(), 0.5f);
    output->SetMasterGain(SOUND_EFFECT, 0.25f);
    // The combined gain is the master gain times the type's gain: 0.5 × 0.25 = 0.125. An empty
    // hash and the master hash both give the master gain alone.
    EXPECT_FLOAT_EQ(output->GetCombinedMasterGain(SOUND_EFFECT), 0.125f);
    EXPECT_FLOAT_EQ(effect->GetTypeGain(), 0.125f);
    EXPECT_FLOAT_EQ(output->GetCombinedMasterGain(StringHash()), 0.5f);
    EXPECT_FLOAT_EQ(output->GetCombinedMasterGain(SOUND_MASTER_HASH), 0.5f);

    // A source typed "master" plays with the master gain alone; "Master" itself is refused.
    effect->SetSoundType(SOUND_MASTER);
    EXPECT_EQ(effect->GetSoundType(), SOUND_EFFECT);
    effect->SetSoundType("master");
    EXPECT_EQ(effect->GetSoundType(), "master");
    EXPECT_FLOAT_EQ(effect->GetTypeGain(), 0.5f);
    // A type with no gain of its own falls back to the master gain.
    effect->SetSoundType("Footsteps");
    EXPECT_FLOAT_EQ(effect->GetTypeGain(), 0.5f);
}

TEST(Audio, SourcesRegisterAndLeave)
{
    AudioContext audio;
    Audio* output = audio.GetAudio();
    SoundSource* first = audio.CreateSource();
    // A source registers itself when it is constructed, even without a node. The list keeps the
    // order of creation, and a source leaves it when destroyed or removed.
    SharedPtr<SoundSource> free(new SoundSource(audio.context_));
    ASSERT_EQ(output->GetSoundSources().Size(), 2u);
    EXPECT_EQ(output->GetSoundSources()[0], first);
    EXPECT_EQ(output->GetSoundSources()[1], free.Get());
    free.Reset();
    EXPECT_EQ(output->GetSoundSources().Size(), 1u);
    first->Remove();
    EXPECT_EQ(output->GetSoundSources().Size(), 0u);
}

TEST(Audio, RenderUpdateDrivesTheSources)
{
    AudioContext audio;
    // 4410 samples at 44100 Hz last 0.1 s, so one 0.05 s step moves the position to 0.05 without
    // reaching the end.
    SharedPtr<Sound> sound = MakeSound(audio.context_, std::vector<int16_t>(4410, 100), 44100, false);
    SoundSource* source = audio.CreateSource();
    source->Play(sound);

    VariantMap eventData;
    eventData[RenderUpdate::P_TIMESTEP] = 0.05f;
    audio.context_->GetSubsystem<Audio>()->SendEvent(E_RENDERUPDATE, eventData);
    EXPECT_FLOAT_EQ(source->GetTimePosition(), 0.05f);
    // A time step that is not a float counts as none.
    eventData[RenderUpdate::P_TIMESTEP] = 1;
    audio.context_->GetSubsystem<Audio>()->SendEvent(E_RENDERUPDATE, eventData);
    EXPECT_FLOAT_EQ(source->GetTimePosition(), 0.05f);
}
