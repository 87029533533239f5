// Mixed output through SDL's disk driver, compared sample by sample.
#include "AudioTestSupport.h"

#include <Morvek/Foundation/AudioNames.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// One row of the table: a sound, how it is played and the output expected from the first mixed
// frame on.
struct MixCase
{
    const char* name_;
    /// 16-bit samples, or 8-bit ones when eightBit_ is set (values must fit).
    std::vector<int16_t> samples_;
    // When set, SoundOf narrows samples_ to int8_t.
    bool eightBit_;
    bool soundStereo_;
    unsigned soundRate_;
    // gain_ and panning_ go to Play; the cases show panning -1 as left only and 1 as right only.
    float gain_;
    float panning_;
    // mixRate_, outputStereo_ and interpolation_ set up the device through CaptureOutput.
    int mixRate_;
    bool outputStereo_;
    bool interpolation_;
    /// Output from the first mixed frame on; zeros after the sound are part of it.
    std::vector<int16_t> expected_;
};

class Mixer : public ::testing::TestWithParam<MixCase>
{
};

// 8-bit cases convert each int16_t to int8_t, which keeps the value only when it lies in -128 to
// 127.
SharedPtr<Sound> SoundOf(Context* context, const MixCase& c)
{
    if (!c.eightBit_)
        return MakeSound(context, c.samples_, c.soundRate_, c.soundStereo_);
    std::vector<int8_t> bytes(c.samples_.begin(), c.samples_.end());
    return MakeSound8(context, bytes, c.soundRate_, c.soundStereo_);
}

// a is taken by value so it can be appended to and returned.
std::vector<int16_t> Concat(std::vector<int16_t> a, const std::vector<int16_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<int16_t> Zeros(size_t count) { return std::vector<int16_t>(count, 0); }

bool AllZero(const std::vector<int16_t>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](int16_t s) { return s == 0; });
}

}

// Plays one sound to its end through the disk driver and compares the output, after the leading
// silence, with the expected frames and the trailing zeros.
TEST_P(Mixer, MixesExactly)
{
    const MixCase& c = GetParam();
    AudioContext audio;
    SharedPtr<Sound> sound = SoundOf(audio.context_, c);
    SoundSource* source = audio.CreateSource();
    source->Play(sound, 0.0f, c.gain_, c.panning_);
    ASSERT_TRUE(source->IsPlaying());
    // Frequency 0 in Play leaves the source at the sound's own rate.
    EXPECT_FLOAT_EQ(source->GetFrequency(), (float)c.soundRate_);

    const CapturedOutput output =
        CaptureOutput(audio, c.mixRate_, c.outputStereo_, c.interpolation_, [source] { return !source->IsPlaying(); });
    ASSERT_TRUE(output.opened_);
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, c.expected_));
    // The sound ended during a pass: nothing plays, and the time position reads 0.
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_FLOAT_EQ(source->GetTimePosition(), 0.0f);
}

// Worked cases: PannedRightHalf has volumeFloat 256.5, left trunc(0.5 * 256.5) = 128 and right
// trunc(1.5 * 256.5) = 384, so 1000 gives 500 and 1500; HugeGain caps the volume at 65535, so 1
// gives trunc(65535 / 256) = 255; InterpolatedFullSwing ends with 32767 halfway toward the zero
// guard, 32767 + trunc(-32767 / 2) = 16384; StereoToMono8 averages 10 and -20 to -5, which times
// 256 is -1280. The last lambda names each test after name_.
INSTANTIATE_TEST_SUITE_P(Cases, Mixer,
    ::testing::Values(
        // Unit gain: vol = trunc(256.5) = 256 passes 16-bit samples unchanged.
        MixCase{"MonoUnchanged", {1000, -1000, 32767, -32768, 5}, false, false, 44100, 1.0f, 0.0f, 44100, false, false,
            Concat({1000, -1000, 32767, -32768, 5}, Zeros(8))},
        MixCase{"StereoUnchanged", {1000, -2000, 3, -4}, false, true, 44100, 1.0f, 0.0f, 44100, true, true,
            Concat({1000, -2000, 3, -4}, Zeros(8))},
        // Half gain: vol 128; -3 * 128 / 256 truncates toward zero to -1.
        MixCase{"HalfGain16", {1000, -3, 3, -1000}, false, false, 22050, 0.5f, 0.0f, 22050, false, false,
            Concat({500, -1, 1, -500}, Zeros(8))},
        // 8-bit samples scale by the volume alone.
        MixCase{"HalfGain8", {-3, 100, -128, 127}, true, false, 22050, 0.5f, 0.0f, 22050, false, false,
            Concat({-384, 12800, -16384, 16256}, Zeros(8))},
        MixCase{"UnitGain8", {-128, 1}, true, false, 22050, 1.0f, 0.0f, 22050, false, false,
            Concat({-32768, 256}, Zeros(8))},
        // Half rate with interpolation: every second frame lies halfway; 0 toward -1 truncates to 0, and the
        // last frame interpolates toward the zero guard bytes.
        MixCase{"InterpolatedHalfRate", {100, 200, 0, -1}, false, false, 22050, 1.0f, 0.0f, 44100, false, true,
            Concat({100, 150, 200, 100, 0, 0, -1, -1}, Zeros(8))},
        // The full swing between two samples is interpolated without overflowing.
        MixCase{"InterpolatedFullSwing", {-32768, 32767}, false, false, 22050, 1.0f, 0.0f, 44100, false, true,
            Concat({-32768, -1, 32767, 16384}, Zeros(8))},
        MixCase{"HalfRateWithoutInterpolation", {100, 200, 0, -1}, false, false, 22050, 1.0f, 0.0f, 44100, false, false,
            Concat({100, 100, 200, 200, 0, 0, -1, -1}, Zeros(8))},
        MixCase{"InterpolatedStereo", {100, -100, 300, -300}, false, true, 22050, 1.0f, 0.0f, 44100, true, true,
            Concat({100, -100, 200, -200, 300, -300, 150, -150}, Zeros(8))},
        MixCase{"Interpolated8", {10, 20}, true, false, 22050, 1.0f, 0.0f, 44100, false, true,
            Concat({2560, 3840, 5120, 2560}, Zeros(8))},
        // Double rate skips every second frame.
        MixCase{"DoubleRate", {1, 2, 3, 4, 5, 6}, false, false, 44100, 1.0f, 0.0f, 22050, false, true,
            Concat({1, 3, 5}, Zeros(8))},
        // Mono on stereo output: full left gets trunc(2 * 256.5) = 513, right nothing.
        MixCase{"PannedLeft", {1000, -1000}, false, false, 44100, 1.0f, -1.0f, 44100, true, false,
            Concat({2003, 0, -2003, 0}, Zeros(8))},
        MixCase{"Centred", {1000, -1000}, false, false, 44100, 1.0f, 0.0f, 44100, true, false,
            Concat({1000, 1000, -1000, -1000}, Zeros(8))},
        MixCase{"PannedRightHalf", {1000}, false, false, 44100, 1.0f, 0.5f, 44100, true, true,
            Concat({500, 1500}, Zeros(8))},
        MixCase{"PannedInterpolated", {1000, 2000}, false, false, 22050, 1.0f, 1.0f, 44100, true, true,
            Concat({0, 2003, 0, 3005, 0, 4007, 0, 2003}, Zeros(8))},
        // A stereo sound ignores panning.
        MixCase{"StereoIgnoresPanning", {1000, 2000}, false, true, 44100, 1.0f, -1.0f, 44100, true, false,
            Concat({1000, 2000}, Zeros(8))},
        // Stereo on mono output: the mean of both sides, truncating.
        MixCase{"StereoToMono", {1000, 2000, 3, -4, -1001, 0}, false, true, 44100, 1.0f, 0.0f, 44100, false, false,
            Concat({1500, 0, -500}, Zeros(8))},
        MixCase{"StereoToMonoInterpolated", {1000, 2000, 3000, 4000}, false, true, 22050, 1.0f, 0.0f, 44100, false,
            true, Concat({1500, 2500, 3500, 1750}, Zeros(8))},
        MixCase{"StereoToMono8", {10, -20}, true, true, 44100, 1.0f, 0.0f, 44100, false, false,
            Concat({-1280}, Zeros(8))},
        // Gains far beyond 1 reach at most 256 times (volume 65535) and saturate with the samples' signs.
        MixCase{"HugeGain", {1000, -1000, 0, 1}, false, false, 44100, 1.0e6f, 0.0f, 44100, false, false,
            Concat({32767, -32768, 0, 255}, Zeros(8))},
        MixCase{"EnormousGain", {1000, -1000, 0, -2}, false, false, 44100, 1.0e30f, 0.0f, 44100, true, false,
            Concat({32767, 32767, -32768, -32768, 0, 0, -511, -511}, Zeros(8))},
        MixCase{"EnormousGain8", {1, -1}, true, true, 44100, 3.0e38f, 0.0f, 44100, true, true,
            Concat({32767, -32768}, Zeros(8))}),
    [](const ::testing::TestParamInfo<MixCase>& info) { return std::string(info.param.name_); });

// A source that was stopped never mixes: 64 KiB of stereo 16-bit output, 32768 samples, must all
// be zero.
TEST(MixerOutput, SilenceWithoutSources)
{
    AudioContext audio;
    SoundSource* stopped = audio.CreateSource();
    stopped->Play(MakeSound(audio.context_, {1000, 1000}, 44100, false));
    stopped->Stop();
    const CapturedOutput output = CaptureOutput(audio, 44100, true, true, Written(audio, 64 * 1024));
    ASSERT_TRUE(output.opened_);
    EXPECT_GE(output.samples_.size(), 32u * 1024);
    EXPECT_TRUE(AllZero(output.samples_));
}

// Two sources with the same data add before clamping: 30000 + 30000 = 60000 saturates to 32767,
// -60000 to -32768, and 100 + 100 gives 200.
TEST(MixerOutput, SourcesSumAndClamp)
{
    AudioContext audio;
    SharedPtr<Sound> sound = MakeSound(audio.context_, {30000, -30000, 100}, 44100, false);
    SoundSource* first = audio.CreateSource();
    SoundSource* second = audio.CreateSource();
    first->Play(sound);
    second->Play(sound);
    const CapturedOutput output =
        CaptureOutput(audio, 44100, false, false, [&] { return !first->IsPlaying() && !second->IsPlaying(); });
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, Concat({32767, -32768, 200}, Zeros(8))));
}

// Gain 1000 gives volume trunc(256000.5), capped at 65535; one source alone scales 32767 to about
// 8.4 million and 600 of them sum past 32-bit range, yet each frame must come out saturated with
// its sample's sign, even the 3, which gives 767 per source.
TEST(MixerOutput, ManyLoudSourcesSaturate)
{
    AudioContext audio;
    SharedPtr<Sound> sound = MakeSound(audio.context_, {32767, -32768, 3}, 44100, false);
    std::vector<SoundSource*> sources;
    for (int i = 0; i < 600; ++i)
    {
        sources.push_back(audio.CreateSource());
        sources.back()->Play(sound, 0.0f, 1000.0f);
    }
    const CapturedOutput output =
        CaptureOutput(audio, 44100, false, false, [&] { return !sources.back()->IsPlaying(); });
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, Concat({32767, -32768, 32767}, Zeros(8))));
}

// The source without SetSoundType takes the effect gain here, as the expected 250 = 1000 * 64 /
// 256 shows; music gain 0 makes the other source's volume 0.
TEST(MixerOutput, MasterAndTypeGainsMultiply)
{
    AudioContext audio;
    audio.GetAudio()->SetMasterGain(SOUND_MASTER, 0.5f);
    audio.GetAudio()->SetMasterGain(SOUND_EFFECT, 0.5f);
    audio.GetAudio()->SetMasterGain(SOUND_MUSIC, 0.0f);
    SharedPtr<Sound> sound = MakeSound(audio.context_, {1000, -1000}, 44100, false);
    SoundSource* effect = audio.CreateSource();
    SoundSource* music = audio.CreateSource();
    music->SetSoundType(SOUND_MUSIC);
    effect->Play(sound);
    music->Play(sound);
    const CapturedOutput output =
        CaptureOutput(audio, 44100, false, false, [&] { return !effect->IsPlaying() && !music->IsPlaying(); });
    // 0.25 gives vol = trunc(64.5) = 64; the muted music ends on time without output.
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, Concat({250, -250}, Zeros(8))));
}

// Three sources play the same sound; one is disabled itself and one through its node, and only the
// enabled one may be heard.
TEST(MixerOutput, DisabledSourcesAreSkipped)
{
    AudioContext audio;
    SharedPtr<Sound> sound = MakeSound(audio.context_, {1000, 2000, 3000}, 44100, false);
    SoundSource* on = audio.CreateSource();
    SoundSource* off = audio.CreateSource();
    SoundSource* offNode = audio.CreateSource();
    on->Play(sound);
    off->Play(sound);
    offNode->Play(sound);
    off->SetEnabled(false);
    offNode->GetNode()->SetEnabled(false);
    const CapturedOutput output = CaptureOutput(audio, 44100, false, false, [&] { return !on->IsPlaying(); });
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, Concat({1000, 2000, 3000}, Zeros(8))));
    // Skipped sources do not advance.
    EXPECT_TRUE(off->IsPlaying());
    EXPECT_TRUE(offNode->IsPlaying());
}

TEST(MixerOutput, LoopWrapsByTheLoopLength)
{
    AudioContext audio;
    SharedPtr<Sound> sound = MakeSound(audio.context_, {1, 2, 3, 4, 5, 6, 7, 8}, 44100, false);
    // Offsets are in bytes: byte 5 lies inside frame 2 (bytes 4 and 5) and byte 12 starts frame 6,
    // and the expected output loops frames 2 to 5.
    sound->SetLoopRange(5, 12);
    SoundSource* source = audio.CreateSource();
    source->Play(sound);
    // Heard waits for 64 KiB from the first non-zero sample, 32768 samples, more than the 1000
    // expected ones.
    const CapturedOutput output = CaptureOutput(audio, 44100, false, true, Heard(audio, 64 * 1024));

    // Frames 2 to 5 repeat; the last frame of the loop interpolates toward its start at no fraction.
    std::vector<int16_t> expected = {1, 2};
    while (expected.size() < 1000)
        expected.insert(expected.end(), {3, 4, 5, 6});
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, expected));
    EXPECT_TRUE(source->IsPlaying());
}

TEST(MixerOutput, LoopWrapsWithinAPassAtHighRates)
{
    AudioContext audio;
    SharedPtr<Sound> sound = MakeSound(audio.context_, {10, 20, 30}, 11025, false);
    sound->SetLooped(true);
    SoundSource* source = audio.CreateSource();
    // Five frames per output frame over a loop of three.
    source->Play(sound, 55125.0f);
    const CapturedOutput output = CaptureOutput(audio, 11025, false, false, Heard(audio, 16 * 1024));
    std::vector<int16_t> expected;
    for (int i = 0; i < 300; ++i)
        expected.push_back((int16_t)(10 * ((i * 5) % 3 + 1)));
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, expected));
}

TEST(MixerOutput, PlayPositionAtTheEndWrapsBeforeReading)
{
    AudioContext audio;
    // 16-bit stereo: interpolating at the end itself would read a whole frame past the guard bytes.
    SharedPtr<Sound> sound = MakeSound(audio.context_, {1, 2, 3, 4, 5, 6, 7, 8}, 44100, true);
    sound->SetLooped(true);
    SoundSource* source = audio.CreateSource();
    source->Play(sound);
    source->Stop();
    // Four stereo 16-bit frames are 16 bytes, so the end is byte 16; setting a position after Stop
    // makes the source play again, as the assertion shows.
    source->SetPlayPosition(sound->GetEnd());
    ASSERT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->GetPositionAttr(), 16);
    // Looped from its end, the first mixed frame is the sound's first, so the output repeats 1 to
    // 8 from the start.
    const CapturedOutput output = CaptureOutput(audio, 44100, true, true, Heard(audio, 16 * 1024));
    std::vector<int16_t> expected;
    while (expected.size() < 400)
        expected.insert(expected.end(), {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, expected));
}

TEST(MixerOutput, MutedSoundsAdvanceSilently)
{
    AudioContext audio;
    // Just below 1/512: 0.001 * 256 + 0.5 truncates to 0.
    SharedPtr<Sound> sound = MakeSound(audio.context_, std::vector<int16_t>(3000, 20000), 44100, false);
    SharedPtr<Sound> looped = MakeSound(audio.context_, std::vector<int16_t>(300, 20000), 44100, false);
    looped->SetLooped(true);
    SoundSource* oneShot = audio.CreateSource();
    SoundSource* loop = audio.CreateSource();
    oneShot->Play(sound, 0.0f, 0.001f);
    // Gain 0 gives volume trunc(0.5) = 0; the looped source still advances and wraps, so its time
    // stays under the sound's length.
    loop->Play(looped, 0.0f, 0.0f);
    // The capture ends when the 3000-frame one-shot has run out, which shows muted sources
    // advance; every output sample must still be zero.
    const CapturedOutput output = CaptureOutput(audio, 44100, true, true, [&] { return !oneShot->IsPlaying(); });
    ASSERT_TRUE(output.opened_);
    EXPECT_FALSE(oneShot->IsPlaying());
    EXPECT_TRUE(loop->IsPlaying());
    EXPECT_LT(loop->GetTimePosition(), looped->GetLength());
    EXPECT_TRUE(AllZero(output.samples_));
}

TEST(MixerOutput, StopAndPlayResumeWhereTheyWere)
{
    AudioContext audio;
    // Values 1 to 32000, never zero, so NonZero keeps every mixed sample.
    std::vector<int16_t> samples(100000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (int16_t)(i % 32000 + 1);
    // Looped while the output stops and plays again, so that however late a loaded machine gets to it, the sound
    // is still playing; then unlooped to end.
    SharedPtr<Sound> sound = MakeSound(audio.context_, samples, 44100, false);
    sound->SetLooped(true);
    SoundSource* source = audio.CreateSource();
    source->Play(sound);

    int stage = 0;
    // Stage 0 waits for 40000 bytes of sound; stage 1 stops the output and waits for 40000 more
    // bytes, 20000 silent mono samples; stage 2 plays again and unloops, and the capture ends when
    // the source stops.
    auto heard = Heard(audio, 40000);
    std::function<bool()> silenceFollowed;
    const CapturedOutput output = CaptureOutput(
        audio, 44100, false, false,
        [&] {
            Audio* output = audio.GetAudio();
            if (stage == 0 && heard())
            {
                output->Stop();
                std::error_code error;
                // The file's current size plus 40000 makes the next condition count only bytes
                // written from now on.
                silenceFollowed = Written(audio, std::filesystem::file_size(audio.dir_ / "output.raw", error) + 40000);
                stage = 1;
            }
            else if (stage == 1 && silenceFollowed())
            {
                EXPECT_TRUE(source->IsPlaying());
                EXPECT_TRUE(output->Play());
                sound->SetLooped(false);
                stage = 2;
            }
            return stage == 2 && !source->IsPlaying();
        },
        20, "2");
    ASSERT_EQ(stage, 2);

    // Silence came between the sound's samples, which continue where they stopped to the sound's end.
    const std::vector<int16_t> heardSamples = NonZero(output.samples_);
    ASSERT_FALSE(heardSamples.empty());
    // Resumed where it paused, the heard samples continue the sound's sequence without a skip and
    // end on its last frame, a whole number of passes.
    ASSERT_EQ(heardSamples.size() % samples.size(), 0u);
    for (size_t i = 0; i < heardSamples.size(); ++i)
        ASSERT_EQ(heardSamples[i], samples[i % samples.size()]) << i;
    // The zeros between the first and last non-zero samples must number at least 1024: the pause
    // wrote silence in the middle of the sound, not only around it.
    const auto first = std::find_if(output.samples_.begin(), output.samples_.end(), [](int16_t s) { return s; });
    const auto last = std::find_if(output.samples_.rbegin(), output.samples_.rend(), [](int16_t s) { return s; });
    const size_t inner = (size_t)(last.base() - first);
    EXPECT_GE(inner - (size_t)std::count_if(first, last.base(), [](int16_t s) { return s; }), 1024u);
}

namespace
{

/// The mixing arithmetic of one source written out plainly, frame by frame: the reference the mixers must meet
/// to the sample whatever their own order of work. A sound looped from the frame loopStart on gives the first
/// outputFrames output frames.
std::vector<int16_t> ReferenceMix(const std::vector<int16_t>& samples, bool eightBit, bool soundStereo,
    unsigned soundRate, float gain, float panning, int mixRate, bool outputStereo, bool looped = false,
    size_t loopStart = 0, size_t outputFrames = 0)
{
    const size_t channels = soundStereo ? 2 : 1;
    const size_t frames = samples.size() / channels;
    // Truncates toward zero, caps at 65535 and gives 0 for values not above 0; gain 0.37 with
    // panning 0.3 gives volumeFloat 95.22, volume 95, left trunc(66.65) = 66 and right
    // trunc(123.79) = 123.
    auto volumeOf = [](float value) { return value > 0.0f ? (value >= 65535.0f ? 65535 : (int)value) : 0; };
    const float volumeFloat = gain * 256.0f + 0.5f;
    const int volume = volumeOf(volumeFloat);
    const int leftVolume = volumeOf((1.0f - panning) * volumeFloat);
    const int rightVolume = volumeOf((1.0f + panning) * volumeFloat);
    const float stepFloat = (float)soundRate / (float)mixRate;
    // 16.16 fixed point: the whole part shifted up 16 bits plus the fraction times 65536,
    // truncated; 22050 over 44100 gives 32768, and 44099 over 44100 gives about 65534.
    const uint64_t step = ((uint64_t)stepFloat << 16) + (uint64_t)((stepFloat - std::floor(stepFloat)) * 65536.0f);
    auto at = [&](size_t frame, size_t channel) {
        // After the end come the loop's first frames (or silence).
        if (frame >= frames && looped)
            frame = loopStart + (frame - frames);
        // Only frame + 1 ever lies past the end, so one frame of look-ahead maps onto loopStart
        // when looped, or reads 0 otherwise, the guard the table's last frames interpolate toward.
        return frame < frames ? (int)samples[frame * channels + channel] : 0;
    };
    auto interpolate = [](int current, int next, int fraction) {
        // int64_t because a full swing of 65535 times a fraction up to 65535 passes 32-bit range;
        // halfway through InterpolatedFullSwing, -32768 + trunc(65535 * 32768 / 65536) = -1.
        const int64_t difference = next - current;
        // Truncating division toward zero.
        return current + (int)(difference * fraction / 65536);
    };
    // 16-bit samples are scaled by volume / 256 with truncation toward zero; 8-bit samples by the
    // volume alone, so an 8-bit 1 at volume 256 gives 256.
    auto scale = [eightBit](int sample, int volume) { return eightBit ? sample * volume : sample * volume / 256; };
    auto clamp = [](int value) { return (int16_t)std::min(std::max(value, -32768), 32767); };

    std::vector<int16_t> out;
    // Unlooped, frames are produced until the integer position passes the last frame; looped,
    // until outputFrames frames are out, twice as many samples in stereo.
    for (uint64_t position = 0; looped ? out.size() < outputFrames * (outputStereo ? 2 : 1) : (position >> 16) < frames;
         position += step)
    {
        // Wrapping subtracts whole loop lengths and keeps the fraction, so a step larger than the
        // loop still lands inside it.
        while (looped && (position >> 16) >= frames)
            position -= (uint64_t)(frames - loopStart) << 16;
        const size_t frame = (size_t)(position >> 16);
        const int fraction = (int)(position & 0xffff);
        const int left = interpolate(at(frame, 0), at(frame + 1, 0), fraction);
        const int right = soundStereo ? interpolate(at(frame, 1), at(frame + 1, 1), fraction) : left;
        // A stereo sound keeps both sides at the unpanned volume on stereo output and averages
        // them on mono output, truncating toward zero ((3 + -4) / 2 = 0); only a mono sound on
        // stereo output takes the panned volumes.
        if (soundStereo && outputStereo)
        {
            out.push_back(clamp(scale(left, volume)));
            out.push_back(clamp(scale(right, volume)));
        }
        else if (soundStereo)
            out.push_back(clamp(scale((left + right) / 2, volume)));
        else if (outputStereo)
        {
            out.push_back(clamp(scale(left, leftVolume)));
            out.push_back(clamp(scale(left, rightVolume)));
        }
        else
            out.push_back(clamp(scale(left, volume)));
    }
    return out;
}

}

// Sixteen cases: each of the eight layouts at 30011 Hz, slower than the 44100 output, with a small
// gain and large amplitude, and at 61007 Hz, faster, with gain 129.
TEST(MixerOutput, InterpolatedMixersMatchTheirArithmeticOnLongSounds)
{
    struct Case
    {
        bool eightBit;
        bool soundStereo;
        bool outputStereo;
        float gain;
        int amplitude;
        unsigned soundRate;
    };
    // Every layout at a slower and a faster rate than the output, with volumes that fit 16 bits and ones that
    // do not (gains over 128), at amplitudes that keep most samples from clamping.
    std::vector<Case> cases;
    for (int layout = 0; layout < 8; ++layout)
    {
        const bool eightBit = (layout & 4) != 0;
        const bool soundStereo = (layout & 2) != 0;
        const bool outputStereo = (layout & 1) != 0;
        cases.push_back({eightBit, soundStereo, outputStereo, eightBit ? 0.7f : 0.37f, eightBit ? 127 : 32767, 30011});
        // Gain 129 gives volume trunc(33024.5) = 33024, above 32767; amplitude 150 then reaches
        // 150 * 33024 / 256 = 19350 for 16-bit samples.
        cases.push_back({eightBit, soundStereo, outputStereo, 129.0f, eightBit ? 1 : 150, 61007});
    }

    // A fixed seed gives the same pseudo-random samples on every run.
    unsigned seed = 12345;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "8-bit " << c.eightBit << ", sound stereo " << c.soundStereo
                                        << ", output stereo " << c.outputStereo << ", gain " << c.gain);
        const size_t channels = c.soundStereo ? 2 : 1;
        std::vector<int16_t> samples(1500 * channels);
        for (int16_t& sample : samples)
        {
            seed = seed * 1103515245u + 12345u;
            // (seed >> 8) modulo 2 * amplitude + 1, minus amplitude, lies in -amplitude to
            // amplitude: -127 to 127 for 8-bit, which fits int8_t.
            sample = (int16_t)((int)((seed >> 8) % (unsigned)(2 * c.amplitude + 1)) - c.amplitude);
        }
        // The output starts with sound on every channel.
        for (size_t channel = 0; channel < channels; ++channel)
            samples[channel] = (int16_t)c.amplitude;

        AudioContext audio;
        SharedPtr<Sound> sound;
        if (c.eightBit)
            sound = MakeSound8(audio.context_, std::vector<int8_t>(samples.begin(), samples.end()), c.soundRate,
                c.soundStereo);
        else
            sound = MakeSound(audio.context_, samples, c.soundRate, c.soundStereo);
        SoundSource* source = audio.CreateSource();
        source->Play(sound, 0.0f, c.gain, 0.3f);
        // Panning 0.3 and interpolation are on in every case, matching the reference call below.
        const CapturedOutput output =
            CaptureOutput(audio, 44100, c.outputStereo, true, [source] { return !source->IsPlaying(); });
        ASSERT_TRUE(output.opened_);
        // The non-zero first frame set above lets the expected output line up after the leading
        // silence; eight trailing zeros follow as in the table.
        EXPECT_TRUE(MatchesAfterSilence(output.samples_,
            Concat(ReferenceMix(samples, c.eightBit, c.soundStereo, c.soundRate, c.gain, 0.3f, 44100, c.outputStereo),
                Zeros(8))));
    }
}

TEST(MixerOutput, InterpolatedLoopsMatchTheirArithmetic)
{
    // 16-bit layouts at rates just below the output's, half of it and less, over a loop whose end the
    // interpolation reads across many times.
    for (int layout = 0; layout < 4; ++layout)
    {
        for (unsigned soundRate : {44099u, 30011u, 22050u, 9001u})
        {
            const bool soundStereo = (layout & 2) != 0;
            const bool outputStereo = (layout & 1) != 0;
            SCOPED_TRACE(testing::Message()
                << "sound stereo " << soundStereo << ", output stereo " << outputStereo << ", rate " << soundRate);
            const size_t channels = soundStereo ? 2 : 1;
            std::vector<int16_t> samples(45 * channels);
            // Large values on every fifth sample and small ones otherwise, plus 1; (x - 1000) * 30
            // or * 3 is never -1, so no sample is zero.
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = (int16_t)(((int)(i * 7919 % 2001) - 1000) * (i % 5 == 0 ? 30 : 3) + 1);

            AudioContext audio;
            SharedPtr<Sound> sound = MakeSound(audio.context_, samples, soundRate, soundStereo);
            const size_t loopStart = 11;
            // Bytes: the loop runs from frame 11 (44 bytes in stereo, 22 in mono) to the end of
            // the data.
            sound->SetLoopRange((int)(loopStart * channels * 2), (int)(samples.size() * 2));
            SoundSource* source = audio.CreateSource();
            source->Play(sound, 0.0f, 0.8f, -0.4f);
            // 48 KiB after the first non-zero sample covers the 5000 reference frames, at most
            // 10000 samples or 20000 bytes.
            const CapturedOutput output = CaptureOutput(audio, 44100, outputStereo, true, Heard(audio, 48 * 1024));
            ASSERT_TRUE(output.opened_);
            EXPECT_TRUE(MatchesAfterSilence(output.samples_,
                ReferenceMix(samples, false, soundStereo, soundRate, 0.8f, -0.4f, 44100, outputStereo, true, loopStart,
                    5000)));
        }
    }
}
