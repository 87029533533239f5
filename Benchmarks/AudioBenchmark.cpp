// Mixing and decoding speed of the audio output, measured through SDL's disk driver without delay, beside plain
// loops that do the same arithmetic directly.
#include <Morvek/Audio/Audio.h>
#include <Morvek/Audio/Sound.h>
#include <Morvek/Audio/SoundListener.h>
#include <Morvek/Audio/SoundSource.h>
#include <Morvek/Audio/SoundSource3D.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Morvek;

namespace
{

const int MIX_RATE = 44100;
/// Bytes of one second of 16-bit stereo output.
const uintmax_t SECOND_BYTES = MIX_RATE * 4;
const unsigned FRAGMENT = 1024;

std::string ReadFixture(const char* name)
{
    std::ifstream in(std::string(MORVEK_SOURCE_DIR) + "/Tests/Audio/fixtures/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/// An engine context with audio and a scene, whose device writes to a temporary file through the disk driver.
struct DiskOutput
{
    DiskOutput()
    {
        char name[] = "/tmp/morvek-audio-bench-XXXXXX";
        const int fd = mkstemp(name);
        if (fd >= 0)
            close(fd);
        path_ = name;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path_.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "0", 1);

        context_ = new Context();
        context_->RegisterSubsystem(new FileSystem(context_));
        context_->RegisterSubsystem(new ResourceCache(context_));
        context_->RegisterSubsystem(new Audio(context_));
        RegisterSceneLibrary(context_);
        scene_ = new Scene(context_);
    }

    ~DiskOutput()
    {
        scene_.Reset();
        context_->RemoveSubsystem<Audio>();
        unlink(path_.c_str());
    }

    SoundSource* CreateSource() { return scene_->CreateChild()->CreateComponent<SoundSource>(); }

    uintmax_t Written() const
    {
        struct stat info;
        return stat(path_.c_str(), &info) == 0 ? (uintmax_t)info.st_size : 0;
    }

    /// Each iteration lets the device run for a quarter of a second and reports the wall time per second of
    /// output written meanwhile; the counters give how many times faster than real time that is, by the wall
    /// clock and by the process's processor time (which a loaded machine distorts less; it includes the device
    /// thread's file writes). The main thread sleeps throughout: polling the file meanwhile slows the device
    /// thread down severalfold on this machine.
    void Measure(benchmark::State& state)
    {
        if (!context_->GetSubsystem<Audio>()->SetMode(100, MIX_RATE, true, true))
        {
            state.SkipWithError("no disk audio device");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

        double audioSeconds = 0.0;
        double wallSeconds = 0.0;
        double cpuSeconds = 0.0;
        for (auto _ : state)
        {
            const uintmax_t startBytes = Written();
            const double startCpu = ProcessSeconds();
            const auto begin = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            const double cpu = ProcessSeconds() - startCpu;
            const double audio = (double)(Written() - startBytes) / (double)SECOND_BYTES;
            if (audio <= 0.0)
            {
                state.SkipWithError("no output");
                return;
            }
            state.SetIterationTime(seconds / audio);
            audioSeconds += audio;
            wallSeconds += seconds;
            cpuSeconds += cpu;
        }
        state.counters["xRealTime"] = audioSeconds / wallSeconds;
        state.counters["xRealTimeCPU"] = audioSeconds / cpuSeconds;
        state.counters["cpuMsPerSecond"] = cpuSeconds * 1000.0 / audioSeconds;
    }

    static double ProcessSeconds()
    {
        timespec now;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
    }

    std::string path_;
    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
};

/// Two seconds of a tone, 16-bit, looped.
SharedPtr<Sound> Tone(Context* context, unsigned frequency, bool stereo, float pitch)
{
    const unsigned frames = frequency * 2;
    const unsigned channels = stereo ? 2 : 1;
    std::vector<int16_t> samples(frames * channels);
    for (unsigned i = 0; i < frames; ++i)
    {
        for (unsigned c = 0; c < channels; ++c)
            samples[i * channels + c] =
                (int16_t)(8000.0f * std::sin((float)i * pitch * (float)(c + 1) / (float)frequency));
    }
    SharedPtr<Sound> sound(new Sound(context));
    sound->AllocateSamples((unsigned)(samples.size() * 2));
    memcpy(sound->GetStart(), samples.data(), samples.size() * 2);
    sound->SetSampleFormat(frequency, true, stereo);
    sound->SetLooped(true);
    return sound;
}

/// The 32 sources of the mixing benchmarks: 16 stereo 16-bit sounds at the output rate (group 1), 16 mono ones at
/// half the rate, interpolated and panned (group 2); group 0 is all of them. The sounds are kept in the list.
std::vector<SoundSource*> AddMixSources(DiskOutput& output, std::vector<SharedPtr<Sound>>& sounds, int64_t group)
{
    for (int i = 0; i < 4; ++i)
    {
        sounds.push_back(Tone(output.context_, MIX_RATE, true, 200.0f + 50.0f * (float)i));
        sounds.push_back(Tone(output.context_, MIX_RATE / 2, false, 300.0f + 70.0f * (float)i));
    }
    std::vector<SoundSource*> sources;
    for (int i = 0; i < 32; ++i)
    {
        const bool stereo = i < 16;
        if ((group == 1 && !stereo) || (group == 2 && stereo))
            continue;
        Sound* sound = sounds[(i % 4) * 2 + (stereo ? 0 : 1)];
        SoundSource* source = output.CreateSource();
        source->Play(sound, 0.0f, 0.03f, stereo ? 0.0f : -0.8f + 0.1f * (float)(i - 16));
        source->SetPlayPosition(sound->GetStart() + (i * 4000) % sound->GetDataSize());
        sources.push_back(source);
    }
    return sources;
}

// All 32 sources through the device. One iteration is one second of output.
void BM_AudioMix32Sources(benchmark::State& state)
{
    DiskOutput output;
    std::vector<SharedPtr<Sound>> sounds;
    AddMixSources(output, sounds, 0);
    output.Measure(state);
}
BENCHMARK(BM_AudioMix32Sources)->UseManualTime()->Unit(benchmark::kMillisecond);

// The mixing of the same sources alone, called directly without a device: all of them (0), the stereo half (1)
// and the mono half (2).
void BM_AudioMixInto32Sources(benchmark::State& state)
{
    DiskOutput output;
    std::vector<SharedPtr<Sound>> sounds;
    const std::vector<SoundSource*> sources = AddMixSources(output, sounds, state.range(0));
    std::vector<int32_t> clip(FRAGMENT * 2);
    for (auto _ : state)
    {
        for (unsigned frames = 0; frames < (unsigned)MIX_RATE; frames += FRAGMENT)
        {
            std::fill(clip.begin(), clip.end(), 0);
            for (SoundSource* source : sources)
                source->MixInto(clip.data(), FRAGMENT, MIX_RATE, true, true);
        }
        benchmark::DoNotOptimize(clip.data());
    }
}
BENCHMARK(BM_AudioMixInto32Sources)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The plain arithmetic of the same second: 32 interleaved stereo int16 streams scaled by integer gains into an
// int32 buffer, one fragment at a time, then clamped to 16 bits.
void BM_PlainMix32Streams(benchmark::State& state)
{
    const unsigned samplesPerSecond = MIX_RATE * 2;
    std::vector<std::vector<int16_t>> streams(32, std::vector<int16_t>(samplesPerSecond));
    for (unsigned s = 0; s < streams.size(); ++s)
    {
        for (unsigned i = 0; i < samplesPerSecond; ++i)
            streams[s][i] = (int16_t)(8000.0f * std::sin((float)i * (0.01f + 0.001f * (float)s)));
    }
    std::vector<int32_t> clip(FRAGMENT * 2);
    std::vector<int16_t> out(samplesPerSecond);
    for (auto _ : state)
    {
        for (unsigned start = 0; start < samplesPerSecond; start += FRAGMENT * 2)
        {
            const unsigned count = std::min(FRAGMENT * 2, samplesPerSecond - start);
            std::fill(clip.begin(), clip.begin() + count, 0);
            for (unsigned s = 0; s < streams.size(); ++s)
            {
                const int16_t* in = streams[s].data() + start;
                const int gain = 8 + (int)s;
                for (unsigned i = 0; i < count; ++i)
                    clip[i] += in[i] * gain / 256;
            }
            for (unsigned i = 0; i < count; ++i)
                out[start + i] = (int16_t)std::min(std::max(clip[i], -32768), 32767);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainMix32Streams)->Unit(benchmark::kMillisecond);

/// Eight sources playing the looped Ogg Vorbis fixture; null when the fixture cannot be read.
SharedPtr<Sound> PlayOgg8(DiskOutput& output, std::vector<SoundSource*>* sources = nullptr)
{
    const std::string bytes = ReadFixture("stereo44100.ogg");
    SharedPtr<Sound> sound(new Sound(output.context_));
    MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
    if (!sound->LoadOggVorbis(buffer))
        return SharedPtr<Sound>();
    sound->SetLooped(true);
    for (int i = 0; i < 8; ++i)
    {
        SoundSource* source = output.CreateSource();
        source->Play(sound, 0.0f, 0.1f);
        if (sources)
            sources->push_back(source);
    }
    return sound;
}

// Eight sources playing one looped Ogg Vorbis sound, each through its own decoder stream and ring buffer. One
// iteration is one second of output.
void BM_AudioOggStreams8(benchmark::State& state)
{
    DiskOutput output;
    SharedPtr<Sound> sound = PlayOgg8(output);
    if (!sound)
    {
        state.SkipWithError("fixture missing");
        return;
    }
    output.Measure(state);
}
BENCHMARK(BM_AudioOggStreams8)->UseManualTime()->Unit(benchmark::kMillisecond);

// The stream path alone, without a device: the same eight sources refilling their ring buffers from their
// decoders and mixing them, one fragment at a time. One iteration is one second of output.
void BM_AudioOggMixInto8(benchmark::State& state)
{
    DiskOutput output;
    std::vector<SoundSource*> sources;
    if (!PlayOgg8(output, &sources))
    {
        state.SkipWithError("fixture missing");
        return;
    }
    std::vector<int32_t> clip(FRAGMENT * 2);
    for (auto _ : state)
    {
        for (unsigned frames = 0; frames < (unsigned)MIX_RATE; frames += FRAGMENT)
        {
            std::fill(clip.begin(), clip.end(), 0);
            for (SoundSource* source : sources)
                source->MixInto(clip.data(), FRAGMENT, MIX_RATE, true, true);
        }
        benchmark::DoNotOptimize(clip.data());
    }
}
BENCHMARK(BM_AudioOggMixInto8)->Unit(benchmark::kMillisecond);

// The same decoding straight through the decoder: eight decoders over the file, in blocks of the mixing fragment,
// rewinding at the end; one second each in turn (0), or all eight at once, a fragment of each in turn as the
// device takes them (1). One iteration is one second of each.
void BM_DirectOggDecode8(benchmark::State& state)
{
    const bool interleaved = state.range(0) != 0;
    const std::string bytes = ReadFixture("stereo44100.ogg");
    std::vector<stb_vorbis*> decoders;
    for (int i = 0; i < 8; ++i)
    {
        int error = 0;
        stb_vorbis* decoder = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.data()),
            (int)bytes.size(), &error, nullptr);
        if (!decoder)
        {
            state.SkipWithError("fixture missing");
            return;
        }
        decoders.push_back(decoder);
    }
    std::vector<short> block(FRAGMENT * 2);
    auto decode = [&block](stb_vorbis* decoder, int frames) {
        while (frames > 0)
        {
            const int got = stb_vorbis_get_samples_short_interleaved(decoder, 2, block.data(),
                (int)std::min<size_t>(block.size(), (size_t)frames * 2));
            if (got <= 0)
                stb_vorbis_seek_start(decoder);
            frames -= got;
        }
    };
    for (auto _ : state)
    {
        if (interleaved)
        {
            for (int frames = 0; frames < MIX_RATE; frames += (int)FRAGMENT)
            {
                for (stb_vorbis* decoder : decoders)
                    decode(decoder, std::min((int)FRAGMENT, MIX_RATE - frames));
            }
        }
        else
        {
            for (stb_vorbis* decoder : decoders)
                decode(decoder, MIX_RATE);
        }
        benchmark::DoNotOptimize(block.data());
    }
    for (stb_vorbis* decoder : decoders)
        stb_vorbis_close(decoder);
}
BENCHMARK(BM_DirectOggDecode8)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/// A PCM WAV file in memory: one second of a 16-bit stereo tone at 44100 Hz behind a list chunk.
std::string WavFile()
{
    std::string data;
    for (int i = 0; i < MIX_RATE * 2; ++i)
    {
        const int16_t sample = (int16_t)(8000.0f * std::sin((float)i * 0.05f));
        data.append(reinterpret_cast<const char*>(&sample), 2);
    }
    auto u32 = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    auto u16 = [](uint16_t value) { return std::string(reinterpret_cast<const char*>(&value), 2); };
    const std::string format = u16(1) + u16(2) + u32(MIX_RATE) + u32(MIX_RATE * 4) + u16(4) + u16(16);
    const std::string body = "WAVE" + std::string("LIST") + u32(4) + "abcd" + "fmt " + u32((uint32_t)format.size()) +
        format + "data" + u32((uint32_t)data.size()) + data;
    return "RIFF" + u32((uint32_t)body.size()) + body;
}

// Loading sounds from memory: a one-second 16-bit stereo WAV (0), the mono (1) and the stereo (2) Ogg Vorbis
// fixtures. One iteration is one load into a new sound.
void BM_SoundLoad(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    const std::string bytes = state.range(0) == 0 ? WavFile()
        : state.range(0) == 1                     ? ReadFixture("mono22050.ogg")
                                                  : ReadFixture("stereo44100.ogg");
    for (auto _ : state)
    {
        SharedPtr<Sound> sound(new Sound(context));
        MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
        const bool loaded = state.range(0) == 0 ? sound->LoadWav(buffer) : sound->LoadOggVorbis(buffer);
        if (!loaded)
        {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(sound->GetStart());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(BM_SoundLoad)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One frame's update of 1,000 positional sources (each playing a looped sound, half of them with a cone) heard by a
// listener that turns a little every frame: attenuation and panning of every source, then its own update. One
// iteration is one frame.
void BM_SoundSource3DUpdate1000(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(new Audio(context));
    RegisterSceneLibrary(context);
    SharedPtr<Scene> scene(new Scene(context));
    Audio* audio = context->GetSubsystem<Audio>();
    Node* listenerNode = scene->CreateChild("Listener");
    audio->SetListener(listenerNode->CreateComponent<SoundListener>());
    SharedPtr<Sound> sound = Tone(context, 22050, false, 300.0f);
    for (int i = 0; i < 1000; ++i)
    {
        Node* node = scene->CreateChild();
        node->SetPosition(Vector3((float)(i % 37) * 3.0f - 50.0f, (float)(i % 5), (float)(i / 37) * 4.0f - 50.0f));
        node->SetRotation(Quaternion((float)(i * 7 % 360), Vector3::UP));
        SoundSource3D* source = node->CreateComponent<SoundSource3D>();
        source->SetDistanceAttenuation(2.0f, 80.0f, 1.5f);
        if (i % 2)
            source->SetAngleAttenuation(60.0f, 150.0f);
        source->Play(sound);
    }
    float angle = 0.0f;
    for (auto _ : state)
    {
        angle += 1.0f;
        listenerNode->SetRotation(Quaternion(angle, Vector3::UP));
        audio->UpdateSources(1.0f / 60.0f);
    }
    scene.Reset();
}
BENCHMARK(BM_SoundSource3DUpdate1000)->Unit(benchmark::kMicrosecond);

}
