/*
 * Opens an SDL output device and mixes every registered SoundSource into it on the device thread.
 * SetMode closes any old device, clamps the buffer length and rate, and opens a new device. It
 * then stores the granted format under the mutex and calls Play. SDLAudioCallback takes the mutex
 * and runs FillOutputBuffer, which sums sources fragment by fragment in a 32-bit accumulator. The
 * main thread updates sources on each RenderUpdate and keeps master gains keyed by type hash.
 */
#include <Morvek/Audio/Audio.h>

#include <Morvek/Audio/Sound.h>
#include <Morvek/Audio/SoundListener.h>
#include <Morvek/Audio/SoundSource.h>
#include <Morvek/Audio/SoundSource3D.h>
#include <Morvek/Foundation/AudioNames.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/MathDefs.h>

#include <SDL2/SDL.h>

#include <cstring>

namespace Morvek
{

namespace
{

const int MIN_BUFFER_LENGTH = 20;
const int MIN_MIX_RATE = 11025;
const int MAX_MIX_RATE = 48000;
/// A source adds less than 2^23 to a sample; after this many, the sums are brought back to within 2^23 so that
/// the next as many cannot overflow 32 bits. Only far louder than full scale can tell the difference.
const unsigned SOURCES_PER_CLAMP = 255;
const int32_t MAX_PARTIAL_SUM = (1 << 23) - 1;

void SDLAudioCallback(void* userdata, Uint8* stream, int len)
{
    Audio* audio = static_cast<Audio*>(userdata);
    MutexLock lock(audio->GetMutex());
    // SDL passes a byte count; dividing by the sample size gives frames, e.g. 4096 bytes of stereo
    // at 4 bytes each are 1024 frames.
    audio->FillOutputBuffer(reinterpret_cast<int16_t*>(stream), (unsigned)len / audio->GetSampleSize());
}

}

void RegisterAudioLibrary(Context* context)
{
    Sound::RegisterObject(context);
    SoundSource::RegisterObject(context);
    SoundSource3D::RegisterObject(context);
    SoundListener::RegisterObject(context);
}

Audio::Audio(Context* context) : Object(context)
{
    masterGains_[SOUND_MASTER_HASH] = 1.0f;
    RegisterAudioLibrary(context_);
    SubscribeToEvent(E_RENDERUPDATE, MORVEK_HANDLER(Audio, HandleRenderUpdate));
}

Audio::~Audio()
{
    CloseDevice();
    if (sdlAudioStarted_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

unsigned Audio::GetBufferRequest(int bufferLengthMSec, int mixRate)
{
    // Worked example: 50 ms at 44100 Hz wants 2205 frames; power climbs to 4096, half is 2048, and
    // 157 < 1891 picks 2048. Equal distances keep power because the test is strict.
    const int64_t wanted = (int64_t)mixRate * bufferLengthMSec / 1000;
    int64_t power = 1;
    while (power < wanted)
        power <<= 1;
    // The device takes a 16-bit frame count.
    power &= 0xffff;
    // Any power of 65536 or more masks to 0, so half is 0 too; both distances equal wanted, and
    // the tie returns 0.
    const int64_t half = power / 2;
    const int64_t halfDistance = half > wanted ? half - wanted : wanted - half;
    const int64_t distance = power > wanted ? power - wanted : wanted - power;
    return (unsigned)(halfDistance < distance ? half : power);
}

bool Audio::SetMode(int bufferLengthMSec, int mixRate, bool stereo, bool interpolation)
{
    CloseDevice();

    if (!sdlAudioStarted_)
    {
        sdlAudioStarted_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!sdlAudioStarted_)
            return false;
    }

    bufferLengthMSec = Max(bufferLengthMSec, MIN_BUFFER_LENGTH);
    mixRate = Clamp(mixRate, MIN_MIX_RATE, MAX_MIX_RATE);

    SDL_AudioSpec desired;
    SDL_zero(desired);
    desired.freq = mixRate;
    desired.format = AUDIO_S16SYS;
    desired.channels = stereo ? 2 : 1;
    desired.samples = (Uint16)GetBufferRequest(bufferLengthMSec, mixRate);
    desired.callback = SDLAudioCallback;
    desired.userdata = this;

    // The channel count stays as asked: the mixer knows mono and stereo only, and SDL converts for devices
    // with other layouts.
    SDL_AudioSpec obtained;
    SDL_zero(obtained);
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained,
        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_FORMAT_CHANGE);
    if (!device)
        return false;
    // The mixer writes signed 16-bit samples in this machine's (little-endian) byte order only.
    if (obtained.format != AUDIO_S16LSB || (obtained.channels != 1 && obtained.channels != 2))
    {
        SDL_CloseAudioDevice(device);
        return false;
    }

    {
        // The device thread exists already (paused); it reads these under the lock.
        MutexLock lock(mutex_);
        deviceID_ = device;
        stereo_ = obtained.channels == 2;
        sampleSize_ = stereo_ ? 4 : 2;
        mixRate_ = obtained.freq;
        deviceBufferFrames_ = obtained.samples;
        // At 44100 Hz, 44100 >> 6 = 689 rounds up to 1024, then is capped at the frames the device
        // granted. This uses the requested rate, not the granted one.
        fragmentSize_ = Min(NextPowerOfTwo((unsigned)(mixRate >> 6)), (unsigned)obtained.samples);
        interpolation_ = interpolation;
        // The buffer holds one fragment for each channel; FillOutputBuffer never mixes more than
        // fragmentSize_ frames per pass, so each pass fits.
        clipBuffer_ = new int32_t[(size_t)fragmentSize_ * (stereo_ ? 2 : 1)];
    }

    return Play();
}

bool Audio::Play()
{
    if (IsPlaying())
        return true;
    if (!deviceID_)
        return false;
    // The device is unpaused before the flag is set; callbacks that run in between see playing_
    // false and write silence.
    SDL_PauseAudioDevice(deviceID_, 0);
    playing_.store(true, std::memory_order_relaxed);
    return true;
}

void Audio::Stop() { playing_.store(false, std::memory_order_relaxed); }

void Audio::SetMasterGain(const String& type, float gain)
{
    // The type is stored by hash; each source then rereads its type gain so the change is heard at
    // once.
    masterGains_[StringHash(type)] = Clamp(gain, 0.0f, 1.0f);
    for (SoundSource* source : soundSources_)
        source->RefreshTypeGain();
}

float Audio::GetMasterGain(const String& type) const
{
    auto i = masterGains_.Find(StringHash(type));
    if (i == masterGains_.End())
        return 1.0f;
    // An entry that is not a float reads as 0, not as the default of 1.
    return i->second_.GetType() == VAR_FLOAT ? i->second_.GetFloat() : 0.0f;
}

bool Audio::HasMasterGain(const String& type) const { return masterGains_.Contains(StringHash(type)); }

float Audio::GetCombinedMasterGain(StringHash type) const
{
    auto master = masterGains_.Find(SOUND_MASTER_HASH);
    const float masterGain =
        master != masterGains_.End() && master->second_.GetType() == VAR_FLOAT ? master->second_.GetFloat() : 0.0f;
    // A zero hash or "Master" itself gets only the master gain. Otherwise with Master 0.5 and
    // Music 0.8, a Music source plays at 0.4.
    if (!type.Value() || type == SOUND_MASTER_HASH)
        return masterGain;
    auto i = masterGains_.Find(type);
    if (i == masterGains_.End())
        return masterGain;
    return i->second_.GetFloat() * masterGain;
}

void Audio::AddSource(SoundSource* source)
{
    MutexLock lock(mutex_);
    soundSources_.Push(source);
}

void Audio::RemoveSource(SoundSource* source)
{
    const unsigned index = soundSources_.IndexOf(source);
    if (index == soundSources_.Size())
        return;
    // Only the erase is locked: that is the change that would disturb the device thread while it
    // walks the list.
    MutexLock lock(mutex_);
    soundSources_.Erase(index);
}

void Audio::FillOutputBuffer(int16_t* dest, unsigned frames)
{
    // Without a device or while stopped the whole request is zeroed, so the device plays silence.
    if (!playing_.load(std::memory_order_relaxed) || !clipBuffer_)
    {
        memset(dest, 0, (size_t)frames * sampleSize_);
        return;
    }

    const unsigned channels = stereo_ ? 2 : 1;
    int32_t* clip = clipBuffer_.Get();
    while (frames)
    {
        // A request longer than a fragment is mixed in several passes, e.g. 1024 frames with
        // fragments of 512 take two.
        const unsigned workFrames = Min(frames, fragmentSize_);
        const unsigned count = workFrames * channels;
        memset(clip, 0, count * sizeof(int32_t));

        unsigned mixed = 0;
        for (SoundSource* source : soundSources_)
        {
            source->MixInto(clip, workFrames, mixRate_, stereo_, interpolation_);
            // After a clamp each sum lies within 2^23−1; 255 more sources, each adding less than
            // 2^23, stay below 256·2^23 = 2^31 and so fit an int32.
            if (++mixed == SOURCES_PER_CLAMP)
            {
                mixed = 0;
                for (unsigned i = 0; i < count; ++i)
                    clip[i] = Clamp(clip[i], -MAX_PARTIAL_SUM, MAX_PARTIAL_SUM);
            }
        }

        for (unsigned i = 0; i < count; ++i)
            dest[i] = (int16_t)Clamp(clip[i], -32768, 32767);

        dest += count;
        frames -= workFrames;
    }
}

void Audio::UpdateSources(float timeStep)
{
    // A source may remove itself (and others) while updating: re-read the count on every step.
    unsigned i = soundSources_.Size();
    while (i)
    {
        // Example: three sources. Source 2 updates and removes itself and source 0, so one source
        // remains. The count drops to 1, i becomes min(2,1)=1, and the former source 1, now at
        // index 0, is still updated.
        i = Min(i, soundSources_.Size());
        if (!i)
            break;
        --i;
        soundSources_[i]->Update(timeStep);
    }
}

void Audio::CloseDevice()
{
    // The device is closed without holding the mutex, as SDL's device lock requires.
    playing_.store(false, std::memory_order_relaxed);
    if (!deviceID_)
        return;
    // Closing ends the device thread; nothing mixes afterwards.
    SDL_CloseAudioDevice(deviceID_);
    deviceID_ = 0;
    // The buffer is dropped only after the close, once the device thread can no longer write into
    // it.
    clipBuffer_.Reset();
}

void Audio::HandleRenderUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace RenderUpdate;
    auto i = eventData.Find(P_TIMESTEP);
    // A missing or non-float time step updates the sources with 0.
    UpdateSources(i != eventData.End() && i->second_.GetType() == VAR_FLOAT ? i->second_.GetFloat() : 0.0f);
}

}
