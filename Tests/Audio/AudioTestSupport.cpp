/*
 * Helpers the audio tests share. AudioContext owns a context with file system, resource cache and
 * Audio subsystems, plus a scene, with resources loaded from a temporary directory. There are
 * builders for Sound objects and for RIFF WAVE bytes, and CaptureOutput records what SDL's disk
 * audio driver writes. CaptureOutput opens the device with the driver pointed at a file in the
 * context's directory and waits on a condition such as Written or Heard polling that file. It then
 * removes Audio to close the device and reads the samples back, which MatchesAfterSilence compares
 * with an expected mix.
 */
#include "AudioTestSupport.h"

#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

using namespace Morvek;

namespace MorvekTest
{
inline namespace AudioSupport
{

std::string FixturePath(const std::string& name)
{
    return std::string(MORVEK_SOURCE_DIR) + "/Tests/Audio/fixtures/" + name;
}

// A path that cannot be opened puts no characters into the stream, so the result is an empty
// string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// FileSystem is registered before ResourceCache, and the temporary directory is added as the only
// resource directory given here.
AudioContext::AudioContext() : context_(new Context())
{
    context_->RegisterSubsystem(new FileSystem(context_));
    context_->RegisterSubsystem(new ResourceCache(context_));
    context_->RegisterSubsystem(new Audio(context_));
    RegisterSceneLibrary(context_);
    context_->GetSubsystem<ResourceCache>()->AddResourceDir(dir_.Path().c_str());
    scene_ = new Scene(context_);
}

AudioContext::~AudioContext()
{
    // Sources go before the subsystems they registered with.
    scene_.Reset();
}

Audio* AudioContext::GetAudio() const { return context_->GetSubsystem<Audio>(); }

// Each source gets its own new child node of the scene.
SoundSource* AudioContext::CreateSource() { return scene_->CreateChild()->CreateComponent<SoundSource>(); }

void AudioContext::WriteResource(const std::string& name, const std::string& bytes) const
{
    dir_.WriteFile(name, bytes);
}

// The sample bytes are copied in before the format is set. For example, 4410 mono samples take
// 8820 bytes.
SharedPtr<Sound> MakeSound(Context* context, const std::vector<int16_t>& samples, unsigned frequency, bool stereo)
{
    SharedPtr<Sound> sound(new Sound(context));
    sound->AllocateSamples((unsigned)(samples.size() * 2));
    memcpy(sound->GetStart(), samples.data(), samples.size() * 2);
    sound->SetSampleFormat(frequency, true, stereo);
    return sound;
}

SharedPtr<Sound> MakeSound8(Context* context, const std::vector<int8_t>& samples, unsigned frequency, bool stereo)
{
    SharedPtr<Sound> sound(new Sound(context));
    sound->AllocateSamples((unsigned)samples.size());
    memcpy(sound->GetStart(), samples.data(), samples.size());
    sound->SetSampleFormat(frequency, false, stereo);
    return sound;
}

namespace
{

// Writes the low byte first, as RIFF needs: 0x12345678 becomes the bytes 78 56 34 12.
void AppendU32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((char)((value >> (8 * i)) & 0xff));
}

void AppendU16(std::string& out, uint16_t value)
{
    out.push_back((char)(value & 0xff));
    out.push_back((char)(value >> 8));
}

}

// Block align is channels × bits / 8 and the byte rate is the frequency times that. For example, 2
// channels of 16 bits at 44100 Hz give 4 and 176400.
std::string FormatChunk(int channels, int bits, unsigned frequency, int formatTag)
{
    std::string out;
    AppendU16(out, (uint16_t)formatTag);
    AppendU16(out, (uint16_t)channels);
    AppendU32(out, frequency);
    AppendU32(out, frequency * (unsigned)(channels * bits / 8));
    AppendU16(out, (uint16_t)(channels * bits / 8));
    AppendU16(out, (uint16_t)bits);
    return out;
}

// A negative length_ writes the real data size. Any other value is written as given even when it
// disagrees with the data, and no padding byte is added. The RIFF size covers everything after it,
// including "WAVE".
std::string MakeWav(const std::vector<WavChunk>& chunks)
{
    std::string body = "WAVE";
    for (const WavChunk& chunk : chunks)
    {
        body += chunk.id_;
        AppendU32(body, chunk.length_ < 0 ? (uint32_t)chunk.data_.size() : (uint32_t)chunk.length_);
        body += chunk.data_;
    }
    std::string out = "RIFF";
    AppendU32(out, (uint32_t)body.size());
    return out + body;
}

std::string MakeWav(int channels, int bits, unsigned frequency, const std::string& data)
{
    return MakeWav({{"fmt ", FormatChunk(channels, bits, frequency)}, {"data", data}});
}

std::string SampleBytes(const std::vector<int16_t>& samples)
{
    // Copies the samples in host byte order.
    return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
}

// SDL's disk driver writes into /dev/null with no delay, so a device opens without being heard.
NullAudioDriver::NullAudioDriver() :
    driver_("SDL_AUDIODRIVER", "disk"),
    file_("SDL_DISKAUDIOFILE", "/dev/null"),
    delay_("SDL_DISKAUDIODELAY", "0")
{
}

// The condition is checked before the deadline, so one that is already true returns true even with
// a timeout of 0. Otherwise it is polled every 200 µs.
bool WaitFor(const std::function<bool()>& condition, int timeoutMSec)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMSec);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

std::vector<int16_t> NonZero(const std::vector<int16_t>& samples)
{
    std::vector<int16_t> ret;
    for (int16_t sample : samples)
    {
        if (sample)
            ret.push_back(sample);
    }
    return ret;
}

std::function<bool()> Written(const AudioContext& audio, uintmax_t bytes)
{
    const std::string path = audio.dir_ / "output.raw";
    return [path, bytes] {
        std::error_code error;
        // On error, file_size returns the largest uintmax_t, which would pass the size test alone,
        // so the error must be checked as well.
        return std::filesystem::file_size(path, error) >= bytes && !error;
    };
}

std::function<bool()> Heard(const AudioContext& audio, uintmax_t bytes)
{
    const std::string path = audio.dir_ / "output.raw";
    // Where the scan for the first sound stopped, and where the sound starts once found.
    auto scanned = std::make_shared<uintmax_t>(0);
    auto first = std::make_shared<uintmax_t>(UINTMAX_MAX);
    return [path, bytes, scanned, first] {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (error)
            return false;
        // Only whole samples are read. A 1001-byte file counts as 1000 bytes, and scanning stops
        // once the first sound is found.
        if (*first == UINTMAX_MAX && size / 2 * 2 > *scanned)
        {
            std::ifstream in(path, std::ios::binary);
            in.seekg((std::streamoff)*scanned);
            std::vector<int16_t> samples((size_t)((size / 2 * 2 - *scanned) / 2));
            in.read(reinterpret_cast<char*>(samples.data()), (std::streamsize)(samples.size() * 2));
            // A short read shrinks the buffer to the samples actually read.
            samples.resize((size_t)in.gcount() / 2);
            for (size_t i = 0; i < samples.size() && *first == UINTMAX_MAX; ++i)
            {
                if (samples[i])
                    *first = *scanned + i * 2;
            }
            *scanned += samples.size() * 2;
        }
        // The byte count is taken from the first nonzero sample, not from the start of the file.
        return *first != UINTMAX_MAX && size - *first >= bytes;
    };
}

CapturedOutput CaptureOutput(AudioContext& audio, int mixRate, bool stereo, bool interpolation,
    const std::function<bool()>& done, int bufferLengthMSec, const char* delayMSec)
{
    const std::string fileName = audio.dir_ / "output.raw";
    // The variables last only for this call, so the device must open inside it. If it fails to
    // open, the wait is skipped.
    MorvekTest::ScopedEnvironment driver("SDL_AUDIODRIVER", "disk");
    MorvekTest::ScopedEnvironment file("SDL_DISKAUDIOFILE", fileName.c_str());
    MorvekTest::ScopedEnvironment delay("SDL_DISKAUDIODELAY", delayMSec);

    CapturedOutput ret;
    ret.opened_ = audio.GetAudio()->SetMode(bufferLengthMSec, mixRate, stereo, interpolation);
    if (ret.opened_)
        WaitFor(done);
    // Removing the subsystem closes the device before the file is read. Bytes beyond the last
    // whole sample are dropped.
    audio.context_->RemoveSubsystem<Audio>();

    const std::string bytes = ReadBytes(fileName);
    ret.samples_.resize(bytes.size() / 2);
    memcpy(ret.samples_.data(), bytes.data(), ret.samples_.size() * 2);
    return ret;
}

::testing::AssertionResult MatchesAfterSilence(const std::vector<int16_t>& output, const std::vector<int16_t>& expected)
{
    // Leading zeros in expected are silence that the output may stretch: start lines up the first
    // nonzero samples. For example, expected {0, 0, 5, 7} against output {0, 0, 0, 0, 5, 7} gives
    // firstExpected 2, firstOutput 4 and start 2. Output after the expected length is ignored.
    size_t firstExpected = 0;
    while (firstExpected < expected.size() && !expected[firstExpected])
        ++firstExpected;
    if (firstExpected == expected.size())
        return ::testing::AssertionFailure() << "the expected output is silent";
    size_t firstOutput = 0;
    while (firstOutput < output.size() && !output[firstOutput])
        ++firstOutput;
    if (firstOutput == output.size())
        return ::testing::AssertionFailure() << "the output (" << output.size() << " samples) is silent";
    if (firstOutput < firstExpected)
        return ::testing::AssertionFailure()
            << "output starts at sample " << firstOutput << ", expected at least " << firstExpected;

    const size_t start = firstOutput - firstExpected;
    if (output.size() - start < expected.size())
        return ::testing::AssertionFailure() << "output holds " << output.size() - start
                                             << " samples from the mix start, " << expected.size() << " expected";
    for (size_t i = 0; i < expected.size(); ++i)
    {
        if (output[start + i] != expected[i])
            return ::testing::AssertionFailure()
                << "sample " << i << " is " << output[start + i] << ", expected " << expected[i];
    }
    return ::testing::AssertionSuccess();
}

}
}
