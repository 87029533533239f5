// Shared set-up of the audio tests: an engine context with audio, sounds built from sample values, WAV
// files in memory and output captured through SDL's disk driver.
#pragma once

#include <Morvek/Audio/Audio.h>
#include <Morvek/Audio/Sound.h>
#include <Morvek/Audio/SoundSource.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <Common/ScopedEnvironment.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace MorvekTest
{
inline namespace AudioSupport
{

/// Directory of the committed Ogg Vorbis fixtures.
std::string FixturePath(const std::string& name);
/// Bytes of a file; empty when it cannot be read.
std::string ReadBytes(const std::string& path);

/// A context with FileSystem, ResourceCache (over a temporary resource directory) and Audio, and a scene to
/// put sources in.
struct AudioContext
{
    AudioContext();
    ~AudioContext();

    Morvek::Audio* GetAudio() const;
    /// A source on a new node of the scene.
    Morvek::SoundSource* CreateSource();
    /// Write a file into the resource directory.
    void WriteResource(const std::string& name, const std::string& bytes) const;

    MorvekTest::TempDirectory dir_;
    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::SharedPtr<Morvek::Scene> scene_;
};

/// A sound of 16-bit samples (interleaved when stereo).
Morvek::SharedPtr<Morvek::Sound> MakeSound(Morvek::Context* context, const std::vector<int16_t>& samples,
    unsigned frequency, bool stereo);
/// A sound of signed 8-bit samples.
Morvek::SharedPtr<Morvek::Sound> MakeSound8(Morvek::Context* context, const std::vector<int8_t>& samples,
    unsigned frequency, bool stereo);

/// One chunk of a RIFF file.
struct WavChunk
{
    std::string id_;
    std::string data_;
    /// Length written into the header; the data's size when negative.
    int64_t length_ = -1;
};
/// A "fmt " chunk body for PCM (or another format tag).
std::string FormatChunk(int channels, int bits, unsigned frequency, int formatTag = 1);
/// A RIFF/WAVE file of the chunks, in order.
std::string MakeWav(const std::vector<WavChunk>& chunks);
/// A plain PCM WAV of the sample bytes.
std::string MakeWav(int channels, int bits, unsigned frequency, const std::string& data);
/// Little-endian bytes of 16-bit samples.
std::string SampleBytes(const std::vector<int16_t>& samples);

/// SDL's disk driver writing to /dev/null without delay, for the lifetime of the object: a real device thread
/// that mixes as fast as it can, where the output itself is not looked at.
class NullAudioDriver
{
public:
    NullAudioDriver();

private:
    MorvekTest::ScopedEnvironment driver_;
    MorvekTest::ScopedEnvironment file_;
    MorvekTest::ScopedEnvironment delay_;
};

/// Output written by SDL's disk driver while one device was open.
struct CapturedOutput
{
    std::vector<int16_t> samples_;
    bool opened_ = false;
};

/// Open the output device of the context's Audio with SDL's disk driver (by default without delay between
/// buffers), wait until done() is true (or a few seconds passed), close the device by removing the Audio
/// subsystem, and return what was written.
CapturedOutput CaptureOutput(AudioContext& audio, int mixRate, bool stereo, bool interpolation,
    const std::function<bool()>& done, int bufferLengthMSec = 20, const char* delayMSec = "0");

/// Whether the output is some silence followed by exactly the expected samples (which hold at least one
/// non-zero sample); the mix starts after whatever silence the device wrote while it was still paused.
::testing::AssertionResult MatchesAfterSilence(const std::vector<int16_t>& output,
    const std::vector<int16_t>& expected);

/// The samples without the zeros: what was heard, wherever silence came between.
std::vector<int16_t> NonZero(const std::vector<int16_t>& samples);

/// A condition that holds once the disk driver has written at least that many bytes of the capture.
std::function<bool()> Written(const AudioContext& audio, uintmax_t bytes);
/// A condition that holds once the disk driver has written at least that many bytes of the capture from its
/// first non-zero sample on: a loaded machine may write any amount of silence before the mix starts.
std::function<bool()> Heard(const AudioContext& audio, uintmax_t bytes);

/// Sleep-poll until the condition holds or the time runs out.
bool WaitFor(const std::function<bool()>& condition, int timeoutMSec = 20000);

}
}
