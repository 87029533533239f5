/*
 * Covers loading and shaping Sound resources. That includes WAV parsing for each PCM format,
 * skipping unknown chunks, and rejecting malformed files without touching the existing data. It
 * also covers raw data described by an XML parameter file, and Ogg Vorbis kept compressed with one
 * decoder per stream. It pins the rules for loop ranges and format changes: ends and loop points
 * fall on whole frames, and the four guard bytes after the end mirror the loop start when looping
 * and are zero otherwise. Sounds are loaded either through the ResourceCache of an AudioContext or
 * by calling the Sound load methods on an in-memory buffer.
 */
#include "AudioTestSupport.h"

#include <Morvek/Audio/OggVorbisSoundStream.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Copies count bytes from offset. Reading from the data size onwards reaches the guard bytes that
// follow the samples.
std::vector<signed char> Bytes(const Sound* sound, unsigned offset, unsigned count)
{
    return std::vector<signed char>(sound->GetStart() + offset, sound->GetStart() + offset + count);
}

bool LoadWavBytes(Sound* sound, const std::string& bytes)
{
    MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
    return sound->LoadWav(buffer);
}

// One WAV format: its channel count and bits per sample, plus the flags and bytes-per-frame sample
// size that Sound must report. name_ becomes the test name.
struct WavCase
{
    const char* name_;
    int channels_;
    int bits_;
    bool sixteenBit_;
    bool stereo_;
    unsigned sampleSize_;
};

class SoundWav : public ::testing::TestWithParam<WavCase>
{
};

class SoundResource : public ::testing::Test
{
protected:
    SharedPtr<Context> context_{new Context()};
};

}

TEST_P(SoundWav, LoadsFormatAndSamples)
{
    const WavCase& c = GetParam();
    AudioContext audio;
    // Eight bytes are a whole number of frames in every format, so the data size is 8 throughout.
    const std::string data("\x10\x80\xff\x00\x7f\x01\x02\x03", 8);
    audio.WriteResource("Sounds/a.wav", MakeWav(c.channels_, c.bits_, 22050, data));

    Sound* sound = audio.context_->GetSubsystem<ResourceCache>()->GetResource<Sound>("Sounds/a.wav");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->IsSixteenBit(), c.sixteenBit_);
    EXPECT_EQ(sound->IsStereo(), c.stereo_);
    EXPECT_EQ(sound->GetSampleSize(), c.sampleSize_);
    EXPECT_EQ(sound->GetIntFrequency(), 22050u);
    EXPECT_FALSE(sound->IsCompressed());
    EXPECT_FALSE(sound->IsLooped());
    EXPECT_EQ(sound->GetDataSize(), 8u);
    // Memory use is the 8 data bytes plus the 4 guard bytes after them.
    EXPECT_EQ(sound->GetMemoryUse(), 12u);
    EXPECT_EQ(sound->GetEnd(), sound->GetStart() + 8);
    if (c.sixteenBit_)
        EXPECT_EQ(0, memcmp(sound->GetStart(), data.data(), 8));
    else
    {
        // Unsigned WAV bytes become signed samples: 0x80 is silence.
        EXPECT_EQ(Bytes(sound, 0, 8), (std::vector<signed char>{-112, 0, 127, -128, -1, -127, -126, -125}));
    }
    // Guard bytes of a sound that does not loop are zero.
    EXPECT_EQ(Bytes(sound, 8, 4), (std::vector<signed char>{0, 0, 0, 0}));
}

// The lambda turns name_ into the test suffix, such as Stereo16.
INSTANTIATE_TEST_SUITE_P(Formats, SoundWav,
    ::testing::Values(WavCase{"Mono8", 1, 8, false, false, 1}, WavCase{"Stereo8", 2, 8, false, true, 2},
        WavCase{"Mono16", 1, 16, true, false, 2}, WavCase{"Stereo16", 2, 16, true, true, 4}),
    [](const ::testing::TestParamInfo<WavCase>& info) { return std::string(info.param.name_); });

TEST_F(SoundResource, WavExtensionIsComparedInLowerCase)
{
    AudioContext audio;
    for (const char* name : {"Sounds/b.WAV", "Sounds/c.Wav"})
    {
        // 44100 frames of 4 bytes at 44100 Hz are exactly 1 s.
        audio.WriteResource(name, MakeWav(2, 16, 44100, std::string(44100 * 4, '\x01')));
        Sound* sound = audio.context_->GetSubsystem<ResourceCache>()->GetResource<Sound>(name);
        ASSERT_TRUE(sound) << name;
        EXPECT_TRUE(sound->IsStereo());
        EXPECT_EQ(sound->GetSampleSize(), 4u);
        EXPECT_FLOAT_EQ(sound->GetLength(), 1.0f);
    }
}

TEST_F(SoundResource, WavSkipsOtherChunksByTheirLength)
{
    SharedPtr<Sound> sound(new Sound(context_));
    // An odd-length chunk is skipped by its stated length exactly, and a long "fmt " chunk to its end.
    const std::string bytes = MakeWav({{"LIST", "abc"}, {"fmt ", FormatChunk(1, 16, 8000) + "xy"}, {"fact", "1234"},
        {"data", SampleBytes({1000, -1000})}});
    ASSERT_TRUE(LoadWavBytes(sound, bytes));
    EXPECT_EQ(sound->GetIntFrequency(), 8000u);
    // The rate and the two samples 1000 and -1000 come through only if every chunk boundary was
    // found at its stated length.
    ASSERT_EQ(sound->GetDataSize(), 4u);
    int16_t samples[2];
    memcpy(samples, sound->GetStart(), 4);
    EXPECT_EQ(samples[0], 1000);
    EXPECT_EQ(samples[1], -1000);
}

TEST_F(SoundResource, BadWavFailsAndKeepsTheSound)
{
    const std::string fmt = FormatChunk(1, 16, 8000);
    const std::string data = SampleBytes({5, 6});
    // Each case is a different malformed file. A zero-length chunk before fmt is among them, so
    // such a file is rejected too.
    const struct
    {
        const char* what_;
        std::string bytes_;
    } cases[] = {
        {"no RIFF", "RIFX" + MakeWav(1, 16, 8000, data).substr(4)},
        {"no WAVE", MakeWav(1, 16, 8000, data).replace(8, 4, "WAVF")},
        {"no fmt chunk", MakeWav({{"data", data}})},
        {"no data chunk", MakeWav({{"fmt ", fmt}})},
        {"zero-length chunk before fmt", MakeWav({{"JUNK", ""}, {"fmt ", fmt}, {"data", data}})},
        {"not PCM", MakeWav({{"fmt ", FormatChunk(1, 16, 8000, 3)}, {"data", data}})},
        // Too short for its fields: its end would lie before them.
        {"short fmt chunk", MakeWav({{"fmt ", fmt.substr(0, 12)}, {"data", data}})},
        // A length that would wrap the stream position back to the start.
        {"chunk length wrapping", MakeWav({{"JUNK", "", 0xfffffff8}, {"fmt ", fmt}, {"data", data}})},
        {"empty", ""},
    };

    for (const auto& c : cases)
    {
        SharedPtr<Sound> sound(new Sound(context_));
        // A valid 8-bit stereo sound at 11025 Hz is loaded first, so a failed load can be told
        // apart from one that changed the sound.
        ASSERT_TRUE(LoadWavBytes(sound, MakeWav(2, 8, 11025, "\x80\x81")));
        const signed char* data = sound->GetStart();
        EXPECT_FALSE(LoadWavBytes(sound, c.bytes_)) << c.what_;
        // The data pointer, rate, channels and sample width all stay as they were after each
        // failure.
        EXPECT_EQ(sound->GetStart(), data) << c.what_;
        EXPECT_EQ(sound->GetIntFrequency(), 11025u) << c.what_;
        EXPECT_TRUE(sound->IsStereo()) << c.what_;
        EXPECT_FALSE(sound->IsSixteenBit()) << c.what_;
    }
}

TEST_F(SoundResource, WavDataChunkLongerThanTheFileReadsWhatIsThere)
{
    SharedPtr<Sound> sound(new Sound(context_));
    // A length near 4 GB must neither wrap the allocation size nor read past it.
    const std::string bytes =
        MakeWav({{"fmt ", FormatChunk(1, 16, 8000)}, {"data", SampleBytes({7, 8, 9}), 0xfffffffe}});
    // Only the 6 bytes present are read, and memory use is those 6 plus 4 guard bytes.
    ASSERT_TRUE(LoadWavBytes(sound, bytes));
    EXPECT_EQ(sound->GetDataSize(), 6u);
    EXPECT_EQ(sound->GetEnd(), sound->GetStart() + 6);
    EXPECT_EQ(sound->GetMemoryUse(), 10u);
    int16_t samples[3];
    memcpy(samples, sound->GetStart(), 6);
    EXPECT_EQ(samples[2], 9);
}

TEST_F(SoundResource, EmptyDataChunkKeepsTheData)
{
    SharedPtr<Sound> sound(new Sound(context_));
    ASSERT_TRUE(LoadWavBytes(sound, MakeWav(1, 16, 8000, "")));
    // An empty data chunk still loads, but leaves no sample buffer and a length of 0.
    EXPECT_FALSE(sound->GetStart());
    EXPECT_EQ(sound->GetDataSize(), 0u);
    EXPECT_FLOAT_EQ(sound->GetLength(), 0.0f);
}

TEST_F(SoundResource, LoopRangeIsClampedToWholeFramesWithGuardBytes)
{
    // Four 16-bit mono samples are 8 bytes, with 2-byte frames.
    SharedPtr<Sound> sound = MakeSound(context_, {0x0100, 0x0302, 0x0504, 0x0706}, 44100, false);
    // The start 3 is rounded down to the frame at 2, and the end 10 is clamped to the 8 bytes of
    // data.
    sound->SetLoopRange(3, 10);
    EXPECT_TRUE(sound->IsLooped());
    EXPECT_EQ(sound->GetRepeat(), sound->GetStart() + 2);
    EXPECT_EQ(sound->GetEnd(), sound->GetStart() + 8);
    // The guard bytes repeat the loop start.
    EXPECT_EQ(Bytes(sound, 8, 4), Bytes(sound, 2, 4));

    // Unlooping keeps the end but zeroes the guard bytes.
    sound->SetLooped(false);
    EXPECT_FALSE(sound->IsLooped());
    EXPECT_EQ(sound->GetEnd(), sound->GetStart() + 8);
    EXPECT_EQ(Bytes(sound, 8, 4), (std::vector<signed char>{0, 0, 0, 0}));

    // Looping again covers the whole sound from its start; the earlier range is not kept.
    sound->SetLooped(true);
    EXPECT_EQ(sound->GetRepeat(), sound->GetStart());
    EXPECT_EQ(Bytes(sound, 8, 4), Bytes(sound, 0, 4));
}

TEST_F(SoundResource, LoopRangeWithoutLengthLeavesTheSoundUnlooped)
{
    SharedPtr<Sound> sound = MakeSound(context_, {1, 2, 3, 4}, 44100, false);
    // Each range is empty once clamped: 6..2 ends before it starts, 4..4 has no length, and 8..100
    // starts at the end of the data.
    for (const auto& range : {std::pair<unsigned, unsigned>{6, 2}, {4, 4}, {8, 100}})
    {
        sound->SetLoopRange(range.first, range.second);
        EXPECT_FALSE(sound->IsLooped()) << range.first << ".." << range.second;
        EXPECT_EQ(sound->GetEnd(), sound->GetStart() + 8);
        EXPECT_EQ(Bytes(sound, 8, 4), (std::vector<signed char>{0, 0, 0, 0}));
    }
}

TEST_F(SoundResource, FormatChangeKeepsTheEndOnWholeFrames)
{
    // Six bytes are one and a half 16-bit stereo frames: the half frame never plays.
    SharedPtr<Sound> sound = MakeSound(context_, {1, 2, 3}, 44100, false);
    EXPECT_EQ(sound->GetEnd(), sound->GetStart() + 6);
    sound->SetSampleFormat(22050, true, true);
    EXPECT_EQ(sound->GetEnd(), sound->GetStart() + 4);
    // The data size stays 6 while the end moves down to 4.
    EXPECT_EQ(sound->GetDataSize(), 6u);
}

TEST_F(SoundResource, LengthAndSampleSize)
{
    // 22050 8-bit stereo bytes are 11025 frames of 2 bytes, which is 1 s at 11025 Hz.
    SharedPtr<Sound> sound = MakeSound8(context_, std::vector<int8_t>(22050, 1), 11025, true);
    EXPECT_EQ(sound->GetSampleSize(), 2u);
    EXPECT_FLOAT_EQ(sound->GetLength(), 1.0f);
    // With a rate of 0 the length is reported as 0, and no decoder stream is made.
    sound->SetSampleFormat(0, false, true);
    EXPECT_FLOAT_EQ(sound->GetLength(), 0.0f);
    EXPECT_FALSE(sound->CreateDecoderStream());
}

TEST_F(SoundResource, RawDataTakesItsFormatFromTheParameterFile)
{
    AudioContext audio;
    ResourceCache* cache = audio.context_->GetSubsystem<ResourceCache>();
    // 88200 bytes at 22050 Hz, 16-bit stereo, are 22050 frames of 4 bytes, which is 1 s. The loop
    // runs from byte 4000 to the end.
    audio.WriteResource("Sounds/raw.dat", std::string(88200, '\x02'));
    // The unknown element between format and loop does not stop the loop element from being read.
    audio.WriteResource("Sounds/raw.xml",
        "<sound><format frequency=\"22050\" sixteenbit=\"true\" stereo=\"true\" />"
        "<ignored /><loop enable=\"true\" start=\"4000\" end=\"88200\" /></sound>");
    audio.WriteResource("Sounds/plain.dat", std::string(100, '\x03'));

    Sound* sound = cache->GetResource<Sound>("Sounds/raw.dat");
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->GetIntFrequency(), 22050u);
    EXPECT_TRUE(sound->IsSixteenBit());
    EXPECT_TRUE(sound->IsStereo());
    EXPECT_TRUE(sound->IsLooped());
    EXPECT_EQ(sound->GetRepeat(), sound->GetStart() + 4000);
    EXPECT_EQ(sound->GetEnd(), sound->GetStart() + 88200);
    EXPECT_FLOAT_EQ(sound->GetLength(), 1.0f);

    // Without a parameter file raw data is 44100 Hz 8-bit mono.
    Sound* plain = cache->GetResource<Sound>("Sounds/plain.dat");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->GetIntFrequency(), 44100u);
    EXPECT_FALSE(plain->IsSixteenBit());
    EXPECT_FALSE(plain->IsStereo());
    EXPECT_EQ(plain->GetDataSize(), 100u);
}

TEST_F(SoundResource, OggVorbisStaysCompressed)
{
    AudioContext audio;
    ResourceCache* cache = audio.context_->GetSubsystem<ResourceCache>();
    const std::string bytes = ReadBytes(FixturePath("mono22050.ogg"));
    ASSERT_FALSE(bytes.empty());
    audio.WriteResource("Sounds/tone.ogg", bytes);
    // A format element does not apply to a compressed sound; a loop element does.
    audio.WriteResource("Sounds/tone.xml",
        "<sound><format frequency=\"8000\" stereo=\"true\" /><loop enable=\"true\" /></sound>");
    audio.WriteResource("Sounds/stereo.ogg", ReadBytes(FixturePath("stereo44100.ogg")));

    Sound* sound = cache->GetResource<Sound>("Sounds/tone.ogg");
    ASSERT_TRUE(sound);
    EXPECT_TRUE(sound->IsCompressed());
    EXPECT_TRUE(sound->IsSixteenBit());
    EXPECT_FALSE(sound->IsStereo());
    EXPECT_TRUE(sound->IsLooped());
    EXPECT_EQ(sound->GetIntFrequency(), 22050u);
    EXPECT_NEAR(sound->GetLength(), 1.5f, 0.01f);
    // For a compressed sound, data size and memory use both equal the file size, with no guard
    // bytes added.
    EXPECT_EQ(sound->GetDataSize(), bytes.size());
    EXPECT_EQ(sound->GetMemoryUse(), bytes.size());
    EXPECT_EQ(0, memcmp(sound->GetStart(), bytes.data(), bytes.size()));

    // The stereo file has no parameter file, so it stays unlooped.
    Sound* stereo = cache->GetResource<Sound>("Sounds/stereo.ogg");
    ASSERT_TRUE(stereo);
    EXPECT_TRUE(stereo->IsStereo());
    EXPECT_FALSE(stereo->IsLooped());

    // Each call makes its own decoder.
    SharedPtr<SoundStream> first = sound->CreateDecoderStream();
    SharedPtr<SoundStream> second = sound->CreateDecoderStream();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    // The looped sound's stream runs on, while the unlooped stereo sound's stream stops at its
    // end.
    EXPECT_FALSE(first->GetStopAtEnd());
    EXPECT_TRUE(stereo->CreateDecoderStream()->GetStopAtEnd());
}

TEST_F(SoundResource, CorruptOggVorbisFailsAndKeepsTheSound)
{
    SharedPtr<Sound> sound = MakeSound(context_, {1, 2}, 8000, false);
    const signed char* data = sound->GetStart();
    const std::string bytes = ReadBytes(FixturePath("corrupt.ogg"));
    ASSERT_FALSE(bytes.empty());
    MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
    // The failed load leaves the earlier 8000 Hz uncompressed data in place.
    EXPECT_FALSE(sound->LoadOggVorbis(buffer));
    EXPECT_EQ(sound->GetStart(), data);
    EXPECT_FALSE(sound->IsCompressed());
    EXPECT_EQ(sound->GetIntFrequency(), 8000u);

    AudioContext audio;
    audio.WriteResource("Sounds/bad.ogg", bytes);
    // Through the cache, a corrupt file gives no resource at all.
    EXPECT_FALSE(audio.context_->GetSubsystem<ResourceCache>()->GetResource<Sound>("Sounds/bad.ogg", false));
}

TEST_F(SoundResource, AllocateSamplesOfZeroChangesNothing)
{
    SharedPtr<Sound> sound = MakeSound(context_, {1, 2}, 8000, false);
    const signed char* data = sound->GetStart();
    // A size of 0 leaves the old buffer and its 4 bytes in place.
    sound->AllocateSamples(0);
    EXPECT_EQ(sound->GetStart(), data);
    EXPECT_EQ(sound->GetDataSize(), 4u);

    // A non-zero size gives a new buffer: 6 data bytes and 4 guard bytes make a memory use of 10,
    // and the sound is not looped.
    sound->AllocateSamples(6);
    EXPECT_NE(sound->GetStart(), data);
    EXPECT_EQ(sound->GetDataSize(), 6u);
    EXPECT_EQ(sound->GetMemoryUse(), 10u);
    EXPECT_FALSE(sound->IsLooped());
}
