/*
 * Checks the Ogg Vorbis decoder stream against stb_vorbis run directly on the same fixture files,
 * first in isolation and then through playback mixed by an AudioContext. Reference samples come
 * from decoding a fixture straight through the library. The sound under test is loaded from the
 * same bytes, and its stream is pulled dry in fixed-size blocks. Stream tests compare the drained
 * samples with the reference across looping, odd buffer sizes, a discarded sound and damaged data.
 * Playback tests compare captured output with the reference followed by silence or by a second
 * pass.
 */
#include "AudioTestSupport.h"

#include <Morvek/Audio/OggVorbisSoundStream.h>
#include <Morvek/Resources/MemoryBuffer.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// The whole file decoded straight through the decoder library, interleaved in the given channel count.
std::vector<int16_t> DecodeDirectly(const std::string& bytes, int channels)
{
    // An empty result means the decoder could not open the bytes, so a later comparison fails
    // instead of passing.
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
        (int)bytes.size(), &error, nullptr);
    std::vector<int16_t> ret;
    if (!decoder)
        return ret;
    short block[4096];
    for (;;)
    {
        // The last argument is the buffer size in shorts, so a stereo call returns at most 2048
        // frames. The return counts frames, and frames * channels shorts were written.
        const int frames = stb_vorbis_get_samples_short_interleaved(decoder, channels, block, 4096);
        // Zero or less marks the end of the data.
        if (frames <= 0)
            break;
        ret.insert(ret.end(), block, block + frames * channels);
    }
    stb_vorbis_close(decoder);
    return ret;
}

SharedPtr<Sound> LoadOgg(Context* context, const std::string& fixture)
{
    const std::string bytes = ReadBytes(FixturePath(fixture));
    SharedPtr<Sound> sound(new Sound(context));
    MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
    // A null pointer tells the caller the fixture did not load, which SurroundIsRefused checks.
    if (!sound->LoadOggVorbis(buffer))
        return SharedPtr<Sound>();
    return sound;
}

/// Everything a stream gives, asked for in blocks of the size, until it gives nothing or the limit is reached.
std::vector<int16_t> Drain(SoundStream* stream, unsigned blockSize, size_t limit)
{
    std::vector<int16_t> ret;
    // One extra sample of room lets an odd byte count fit: 9 bytes need 5 shorts, while 9 / 2 is
    // only 4.
    std::vector<int16_t> block(blockSize / 2 + 1);
    // The limit is in samples and is checked before each block, so the result can overrun it by
    // one block. The limit is the only thing that stops a looped stream.
    while (ret.size() < limit)
    {
        const unsigned got = stream->FillBuffer(reinterpret_cast<signed char*>(block.data()), blockSize);
        if (!got)
            break;
        // got is in bytes; halving it gives the number of 16-bit samples written.
        ret.insert(ret.end(), block.begin(), block.begin() + got / 2);
    }
    return ret;
}

class SoundStreams : public ::testing::Test
{
protected:
    SharedPtr<Context> context_{new Context()};
};

}

TEST_F(SoundStreams, DecodesLikeTheDecoderAndStopsAtTheEnd)
{
    SharedPtr<Sound> sound = LoadOgg(context_, "mono22050.ogg");
    ASSERT_TRUE(sound);
    const std::vector<int16_t> direct = DecodeDirectly(ReadBytes(FixturePath("mono22050.ogg")), 1);
    // The fixture is 1.5 s of mono at 22050 Hz, about 33075 samples. This catches a wrong fixture
    // before the real checks.
    ASSERT_NEAR((double)direct.size(), 1.5 * 22050, 100.0);

    SharedPtr<SoundStream> stream = sound->CreateDecoderStream();
    EXPECT_EQ(stream->GetIntFrequency(), 22050u);
    EXPECT_TRUE(stream->IsSixteenBit());
    EXPECT_FALSE(stream->IsStereo());
    EXPECT_EQ(stream->GetSampleSize(), 2u);
    ASSERT_TRUE(stream->GetStopAtEnd());
    // With twice the reference length as the limit, a stream that failed to stop would show up as
    // extra samples.
    EXPECT_EQ(Drain(stream, 1000, direct.size() * 2), direct);
    // Once drained, a one-shot stream keeps returning 0.
    EXPECT_EQ(stream->FillBuffer(nullptr, 1000), 0u);
}

TEST_F(SoundStreams, LoopedStreamRewindsWithoutAGap)
{
    SharedPtr<Sound> sound = LoadOgg(context_, "mono22050.ogg");
    ASSERT_TRUE(sound);
    sound->SetLooped(true);
    const std::vector<int16_t> direct = DecodeDirectly(ReadBytes(FixturePath("mono22050.ogg")), 1);

    SharedPtr<SoundStream> stream = sound->CreateDecoderStream();
    EXPECT_FALSE(stream->GetStopAtEnd());
    // Blocks that do not divide the length: the block that reaches the end is completed from the start.
    const std::vector<int16_t> decoded = Drain(stream, 998, direct.size() * 2 + 5000);
    // Reaching the limit shows that the looped stream never returned 0.
    ASSERT_GE(decoded.size(), direct.size() * 2 + 5000);
    // Output index i must equal the reference at i modulo its length, so any gap or repeat at the
    // wrap shifts every later sample.
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_EQ(decoded[i], direct[i % direct.size()]) << i;
}

TEST_F(SoundStreams, OddSizesGiveWholeSamples)
{
    SharedPtr<Sound> sound = LoadOgg(context_, "stereo44100.ogg");
    ASSERT_TRUE(sound);
    SharedPtr<SoundStream> stream = sound->CreateDecoderStream();
    EXPECT_EQ(stream->GetSampleSize(), 4u);
    int16_t block[8] = {};
    // 9 bytes hold two 4-byte frames and one spare byte, so 8 bytes are filled.
    EXPECT_EQ(stream->FillBuffer(reinterpret_cast<signed char*>(block), 9), 8u);
    // Room for less than one stereo frame gives nothing.
    EXPECT_EQ(stream->FillBuffer(reinterpret_cast<signed char*>(block), 3), 0u);
}

TEST_F(SoundStreams, SurroundIsRefused)
{
    // The decoder library mixes more than two channels down wrongly: such files do not load.
    EXPECT_FALSE(LoadOgg(context_, "surround.ogg"));
}

TEST_F(SoundStreams, KeepDecodingWhenTheSoundIsGone)
{
    SharedPtr<Sound> sound = LoadOgg(context_, "mono22050.ogg");
    ASSERT_TRUE(sound);
    SharedPtr<SoundStream> stream = sound->CreateDecoderStream();
    // The sound's data is replaced, then the sound itself goes: the stream holds its own reference.
    sound->AllocateSamples(16);
    sound.Reset();
    // The stream still yields the whole original decode, so it does not read the sound's current
    // data.
    EXPECT_EQ(Drain(stream, 1000, 1u << 20), DecodeDirectly(ReadBytes(FixturePath("mono22050.ogg")), 1));
}

TEST_F(SoundStreams, UndecodableDataGivesNothing)
{
    SharedPtr<Sound> sound = LoadOgg(context_, "mono22050.ogg");
    ASSERT_TRUE(sound);
    // Truncate the data after loading: the decoder cannot open it.
    memset(sound->GetStart(), 0, 64);
    // Built directly on the damaged sound, because the damage happens after LoadOggVorbis has
    // accepted the data.
    OggVorbisSoundStream stream(sound);
    EXPECT_FALSE(stream.IsValid());
    signed char block[16];
    EXPECT_EQ(stream.FillBuffer(block, sizeof block), 0u);
}

TEST(SoundStreamPlayback, LoopedStreamPlaysContinuously)
{
    AudioContext audio;
    const std::string bytes = ReadBytes(FixturePath("mono22050.ogg"));
    const std::vector<int16_t> direct = DecodeDirectly(bytes, 1);
    SharedPtr<Sound> sound = LoadOgg(audio.context_, "mono22050.ogg");
    ASSERT_TRUE(sound);
    sound->SetLooped(true);
    SoundSource* source = audio.CreateSource();
    source->Play(sound);
    EXPECT_FLOAT_EQ(source->GetFrequency(), 22050.0f);

    std::vector<int16_t> expected = direct;
    // The expected output is one full pass followed by the first 10000 samples again, so a gap at
    // the loop point would misalign the tail.
    expected.insert(expected.end(), direct.begin(), direct.begin() + 10000);
    const CapturedOutput output = CaptureOutput(audio, 22050, false, false, Heard(audio, expected.size() * 2 + 65536));
    ASSERT_TRUE(output.opened_);
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, expected));
    EXPECT_TRUE(source->IsPlaying());
    // After more than one pass the time position exceeds the 1.5 s length of the sound.
    EXPECT_GT(source->GetTimePosition(), 1.5f);
}

TEST(SoundStreamPlayback, StreamEndsPlayback)
{
    AudioContext audio;
    const std::vector<int16_t> direct = DecodeDirectly(ReadBytes(FixturePath("mono22050.ogg")), 1);
    SharedPtr<Sound> sound = LoadOgg(audio.context_, "mono22050.ogg");
    ASSERT_TRUE(sound);
    SoundSource* source = audio.CreateSource();
    source->Play(sound);
    ASSERT_TRUE(source->IsPlaying());

    const CapturedOutput output = CaptureOutput(audio, 22050, false, false, [&] { return !source->IsPlaying(); });
    std::vector<int16_t> expected = direct;
    // After the last decoded sample the output must be silent for at least 256 more samples.
    expected.resize(expected.size() + 256, 0);
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, expected));
    EXPECT_FALSE(source->IsPlaying());
    // The ended stream is let go on the main thread; the sound stays for a later Play.
    source->Update(0.0f);
    EXPECT_EQ(source->GetSound(), sound);
    EXPECT_FALSE(source->IsPlaying());
}

TEST(SoundStreamPlayback, EachSourceDecodesOnItsOwn)
{
    AudioContext audio;
    const std::vector<int16_t> direct = DecodeDirectly(ReadBytes(FixturePath("stereo44100.ogg")), 2);
    SharedPtr<Sound> sound = LoadOgg(audio.context_, "stereo44100.ogg");
    ASSERT_TRUE(sound);
    SoundSource* first = audio.CreateSource();
    SoundSource* second = audio.CreateSource();
    first->Play(sound, 0.0f, 0.5f);
    // Two sources on one Sound, each at gain 0.5. A shared decoder would split the data between
    // them and break the sum.
    second->Play(sound, 0.0f, 0.5f);

    const CapturedOutput output =
        CaptureOutput(audio, 44100, true, true, [&] { return !first->IsPlaying() && !second->IsPlaying(); });
    // Two halves of every sample: (s * 128 / 256) twice.
    std::vector<int16_t> expected;
    // Each source scales with integer truncation before the sum. A sample of 3 gives 384 / 256 = 1
    // per source and 2 in total, not 3.
    for (int16_t sample : direct)
        expected.push_back((int16_t)(2 * (sample * 128 / 256)));
    expected.resize(expected.size() + 256, 0);
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, expected));
}
