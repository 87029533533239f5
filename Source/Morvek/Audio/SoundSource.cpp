#include <Morvek/Audio/SoundSource.h>

#include <Morvek/Audio/Audio.h>
#include <Morvek/Audio/Sound.h>
#include <Morvek/Audio/SoundStream.h>
#include <Morvek/Foundation/AudioNames.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>

#include <cmath>
#include <cstring>
#include <utility>

namespace Morvek
{

namespace
{

/// Seconds a stopped source with auto-removal waits before removing its component.
const float AUTOREMOVE_DELAY = 0.25f;
/// Milliseconds of decoded samples a stream buffer holds.
const unsigned STREAM_BUFFER_LENGTH = 100;

/// Where the mixer stands in the data it plays.
struct MixCursor
{
    /// Byte offset of the next frame.
    size_t position_;
    /// Sub-frame position in 1/65536 frames.
    int fraction_;
    /// Set when a sound that does not loop ended during the pass.
    bool ended_;
};

/// What one mixing pass of a source needs, computed once per pass.
struct MixParams
{
    const signed char* data_;
    /// Byte offsets, on whole frames.
    size_t end_;
    /// 0 when the sound does not loop.
    size_t loopLength_;
    size_t frameSize_;
    /// Frames advanced per output frame, in 16.16 fixed point.
    uint64_t step_;
    int volume_;
    int leftVolume_;
    int rightVolume_;
};

/// A volume from its float form: truncated and limited to 0..MAX_VOLUME.
int ToVolume(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= (float)MAX_VOLUME)
        return MAX_VOLUME;
    return (int)value;
}

/// Move an offset at or past the end back into the loop; false when the sound does not loop.
bool WrapOffset(size_t& position, size_t end, size_t loopLength)
{
    if (!loopLength)
        return false;
    position = end - loopLength + (position - end) % loopLength;
    return true;
}

/// Signed 8-bit samples.
struct Samples8
{
    using Type = signed char;
    static constexpr bool sixteenBit = false;
};

/// Signed 16-bit samples, read from data allocated as bytes.
struct Samples16
{
    typedef int16_t Type __attribute__((may_alias));
    static constexpr bool sixteenBit = true;
};

/// 16-bit samples are scaled by volume / 256, 8-bit ones by the volume alone: both reach the 16-bit range. The
/// volume limit keeps the product within 32 bits.
template <class S> inline int Scale(int sample, int volume)
{
    if constexpr (S::sixteenBit)
        return sample * volume / 256;
    else
        return sample * volume;
}

/// A run of frames at a step of exactly one frame and no fraction: interpolation changes nothing, and the
/// samples are read in order. The common case of plain playback, so worth vectorising whatever the run length.
template <class S, bool SS, bool OS>
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void MixContiguous(int32_t* __restrict dest,
    const typename S::Type* __restrict in, unsigned count, const MixParams& params)
{
    const int volume = params.volume_;
    if constexpr (SS && OS)
    {
        for (unsigned i = 0; i < count * 2; ++i)
            dest[i] += Scale<S>(in[i], volume);
    }
    else if constexpr (SS)
    {
        for (unsigned i = 0; i < count; ++i)
            dest[i] += Scale<S>((in[2 * i] + in[2 * i + 1]) / 2, volume);
    }
    else if constexpr (OS)
    {
        const int left = params.leftVolume_;
        const int right = params.rightVolume_;
        for (unsigned i = 0; i < count; ++i)
        {
            dest[2 * i] += Scale<S>(in[i], left);
            dest[2 * i + 1] += Scale<S>(in[i], right);
        }
    }
    else
    {
        for (unsigned i = 0; i < count; ++i)
            dest[i] += Scale<S>(in[i], volume);
    }
}

/// Frames of an interpolated run gathered at a time: small enough for the stack and the first-level cache.
constexpr size_t INTERPOLATION_BLOCK = 256;

/// Linear interpolation toward the next value, current + (next - current) * fraction / 65536 with the division
/// truncating toward zero, in a form the compiler vectorises: the result lies between the two values, so it fits
/// 16 bits, and the magnitude of the difference and the fraction are 16-bit unsigned numbers whose product's top
/// half is the truncated quotient's magnitude.
inline int16_t Interpolate16(int16_t current, int16_t next, uint16_t fraction)
{
    const bool up = next >= current;
    const uint16_t magnitude = up ? (uint16_t)(next - current) : (uint16_t)(current - next);
    const uint16_t quotient = (uint16_t)(((uint32_t)magnitude * fraction) >> 16);
    return (int16_t)(up ? current + quotient : current - quotient);
}

/// Mix gathered frames: the value at each frame (per channel), the one after it and the fraction between them.
/// V holds the volumes: int16_t when they fit, which lets the compiler multiply 16 by 16 bits into 32.
template <class S, bool SS, bool OS, class V>
__attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic"))) void MixInterpolatedBlock(
    int32_t* __restrict dest, const int16_t* __restrict current, const int16_t* __restrict next,
    const uint16_t* __restrict fractions, size_t count, const MixParams& params)
{
    const V volume = (V)params.volume_;
    const V leftVolume = (V)params.leftVolume_;
    const V rightVolume = (V)params.rightVolume_;
    for (size_t i = 0; i < count; ++i)
    {
        if constexpr (SS)
        {
            const int16_t left = Interpolate16(current[2 * i], next[2 * i], fractions[i]);
            const int16_t right = Interpolate16(current[2 * i + 1], next[2 * i + 1], fractions[i]);
            if constexpr (OS)
            {
                dest[2 * i] += Scale<S>(left, volume);
                dest[2 * i + 1] += Scale<S>(right, volume);
            }
            else
                dest[i] += Scale<S>((int16_t)(((int)left + right) / 2), volume);
        }
        else
        {
            const int16_t sample = Interpolate16(current[i], next[i], fractions[i]);
            if constexpr (OS)
            {
                dest[2 * i] += Scale<S>(sample, leftVolume);
                dest[2 * i + 1] += Scale<S>(sample, rightVolume);
            }
            else
                dest[i] += Scale<S>(sample, volume);
        }
    }
}

/// A run of frames at any step, starting at a fraction; every frame read lies before the end. Interpolated runs
/// gather the frames they read into blocks first, so that the arithmetic runs as vector code.
template <class S, bool SS, bool OS, bool I>
void MixStepped(int32_t* __restrict dest, const typename S::Type* __restrict in, unsigned count, uint64_t fraction,
    const MixParams& params)
{
    constexpr size_t channels = SS ? 2 : 1;
    const uint64_t step = params.step_;
    if constexpr (I)
    {
        int16_t current[INTERPOLATION_BLOCK * channels];
        int16_t next[INTERPOLATION_BLOCK * channels];
        uint16_t fractions[INTERPOLATION_BLOCK];
        // Volumes that fit 16 signed bits: gains below 128 (below 64 when panned to one side).
        const bool narrowVolumes = Max(params.volume_, Max(params.leftVolume_, params.rightVolume_)) <= 32767;
        while (count)
        {
            const size_t blockCount = Min((size_t)count, INTERPOLATION_BLOCK);
            for (size_t i = 0; i < blockCount; ++i, fraction += step)
            {
                const typename S::Type* frame = in + (fraction >> 16) * channels;
                for (size_t c = 0; c < channels; ++c)
                {
                    current[i * channels + c] = frame[c];
                    next[i * channels + c] = frame[channels + c];
                }
                fractions[i] = (uint16_t)(fraction & 0xffff);
            }
            if (narrowVolumes)
                MixInterpolatedBlock<S, SS, OS, int16_t>(dest, current, next, fractions, blockCount, params);
            else
                MixInterpolatedBlock<S, SS, OS, int>(dest, current, next, fractions, blockCount, params);
            dest += blockCount * (OS ? 2 : 1);
            count -= (unsigned)blockCount;
        }
        return;
    }

    for (unsigned i = 0; i < count; ++i, fraction += step)
    {
        const typename S::Type* frame = in + (fraction >> 16) * channels;
        if constexpr (SS)
        {
            const int left = frame[0];
            const int right = frame[1];
            if constexpr (OS)
            {
                dest[0] += Scale<S>(left, params.volume_);
                dest[1] += Scale<S>(right, params.volume_);
                dest += 2;
            }
            else
                *dest++ += Scale<S>((left + right) / 2, params.volume_);
        }
        else
        {
            if constexpr (OS)
            {
                dest[0] += Scale<S>(frame[0], params.leftVolume_);
                dest[1] += Scale<S>(frame[0], params.rightVolume_);
                dest += 2;
            }
            else
                *dest++ += Scale<S>(frame[0], params.volume_);
        }
    }
}

/// One of the mixers: sample type S, sound stereo SS, output stereo OS, interpolation I. Mono sounds on stereo
/// output use the panned volumes, everything else the centre volume. Mixes in runs that end where the
/// position reaches the end, then wraps (or ends) there: the same positions as stepping frame by frame.
template <class S, bool SS, bool OS, bool I>
void MixFrames(int32_t* dest, unsigned frames, MixCursor& cursor, const MixParams& params)
{
    const typename S::Type* samples = reinterpret_cast<const typename S::Type*>(params.data_);
    constexpr size_t channels = SS ? 2 : 1;
    const size_t frameSize = params.frameSize_;
    const size_t end = params.end_ / frameSize;
    const size_t loopLength = params.loopLength_ / frameSize;
    const uint64_t step = params.step_;
    size_t position = cursor.position_ / frameSize;
    uint64_t fraction = (uint64_t)cursor.fraction_;

    while (frames)
    {
        // Frames whose position lies before the end.
        const uint64_t room = ((uint64_t)(end - position) << 16) - fraction;
        const unsigned count = step ? (unsigned)Min<uint64_t>(frames, (room + step - 1) / step) : frames;
        const typename S::Type* in = samples + position * channels;
        if (step == 65536 && !fraction)
            MixContiguous<S, SS, OS>(dest, in, count, params);
        else
            MixStepped<S, SS, OS, I>(dest, in, count, fraction, params);
        dest += count * (OS ? 2 : 1);
        frames -= count;

        const uint64_t advanced = fraction + count * step;
        position += (size_t)(advanced >> 16);
        fraction = advanced & 0xffff;
        if (position >= end && !WrapOffset(position, end, loopLength))
        {
            cursor.ended_ = true;
            break;
        }
    }

    cursor.position_ = position * frameSize;
    cursor.fraction_ = (int)fraction;
}

using MixFunction = void (*)(int32_t*, unsigned, MixCursor&, const MixParams&);

/// Indexed by sixteen bit, sound stereo, output stereo, interpolation.
const MixFunction mixers[2][2][2][2] = {
    {{{MixFrames<Samples8, false, false, false>, MixFrames<Samples8, false, false, true>},
         {MixFrames<Samples8, false, true, false>, MixFrames<Samples8, false, true, true>}},
        {{MixFrames<Samples8, true, false, false>, MixFrames<Samples8, true, false, true>},
            {MixFrames<Samples8, true, true, false>, MixFrames<Samples8, true, true, true>}}},
    {{{MixFrames<Samples16, false, false, false>, MixFrames<Samples16, false, false, true>},
         {MixFrames<Samples16, false, true, false>, MixFrames<Samples16, false, true, true>}},
        {{MixFrames<Samples16, true, false, false>, MixFrames<Samples16, true, false, true>},
            {MixFrames<Samples16, true, true, false>, MixFrames<Samples16, true, true, true>}}}};

}

void SoundSource::PlayData::Set(const Sound* sound)
{
    data_ = sound->GetData();
    const signed char* start = data_.Get();
    repeat_ = sound->GetRepeat() && start ? (size_t)(sound->GetRepeat() - start) : 0;
    end_ = sound->GetEnd() && start ? (size_t)(sound->GetEnd() - start) : 0;
    frequency_ = sound->GetIntFrequency();
    looped_ = sound->IsLooped();
    sixteenBit_ = sound->IsSixteenBit();
    stereo_ = sound->IsStereo();
}

void SoundSource::PlayData::Refresh(const Sound* sound)
{
    // Another buffer (a reload) or another format: keep playing what was started.
    if (sound->GetData().Get() != data_.Get() || sound->IsCompressed() || sound->IsSixteenBit() != sixteenBit_ ||
        sound->IsStereo() != stereo_ || !data_)
        return;
    repeat_ = (size_t)(sound->GetRepeat() - data_.Get());
    end_ = (size_t)(sound->GetEnd() - data_.Get());
    frequency_ = sound->GetIntFrequency();
    looped_ = sound->IsLooped();
}

SoundSource::SoundSource(Context* context) : Component(context), soundType_(SOUND_EFFECT), soundTypeHash_(SOUND_EFFECT)
{
    audio_ = GetSubsystem<Audio>();
    if (audio_)
    {
        audio_->AddSource(this);
        RefreshTypeGain();
    }
}

SoundSource::~SoundSource()
{
    // Off the list first: from then on the mixer never touches this source.
    if (audio_)
        audio_->RemoveSource(this);
}

void SoundSource::RegisterObject(Context* context)
{
    context->RegisterFactory<SoundSource>("Audio");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Sound", GetSoundAttr, SetSoundAttr, ResourceRef,
        ResourceRef(Sound::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Type", GetSoundType, SetSoundType, String, SOUND_EFFECT, AM_DEFAULT);
    // Through the setters: a value out of range from a file must not reach the mixer.
    MORVEK_ACCESSOR_ATTRIBUTE("Frequency", GetFrequency, SetFrequency, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Gain", GetGain, SetGain, float, 1.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Attenuation", GetAttenuation, SetAttenuation, float, 1.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Panning", GetPanning, SetPanning, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Playing", GetPlayingAttr, SetPlayingAttr, bool, false, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Autoremove on Stop", bool, autoRemove_, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Play Position", GetPositionAttr, SetPositionAttr, int, 0, AM_FILE);
}

void SoundSource::Play(Sound* sound)
{
    if (!audio_)
        return;
    if (sound && GetFrequency() == 0.0f)
        frequency_.store(Clamp(sound->GetFrequency(), 0.0f, MAX_SOUND_FREQUENCY), std::memory_order_relaxed);
    StartPlayback(sound);
    MarkNetworkUpdate();
}

void SoundSource::Play(Sound* sound, float frequency)
{
    SetFrequency(frequency);
    Play(sound);
}

void SoundSource::Play(Sound* sound, float frequency, float gain)
{
    SetFrequency(frequency);
    SetGain(gain);
    Play(sound);
}

void SoundSource::Play(Sound* sound, float frequency, float gain, float panning)
{
    SetFrequency(frequency);
    SetGain(gain);
    SetPanning(panning);
    Play(sound);
}

void SoundSource::Stop()
{
    if (!audio_)
        return;
    ResetPlayback();
    MarkNetworkUpdate();
}

void SoundSource::SetSoundType(const String& type)
{
    if (type == SOUND_MASTER)
        return;
    soundType_ = type;
    soundTypeHash_ = StringHash(type);
    RefreshTypeGain();
    MarkNetworkUpdate();
}

void SoundSource::SetFrequency(float frequency)
{
    frequency_.store(Clamp(frequency, 0.0f, MAX_SOUND_FREQUENCY), std::memory_order_relaxed);
    MarkNetworkUpdate();
}

void SoundSource::SetGain(float gain)
{
    gain_.store(Max(gain, 0.0f), std::memory_order_relaxed);
    MarkNetworkUpdate();
}

void SoundSource::SetAttenuation(float attenuation)
{
    attenuation_.store(Max(attenuation, 0.0f), std::memory_order_relaxed);
    MarkNetworkUpdate();
}

void SoundSource::SetPanning(float panning)
{
    panning_.store(Clamp(panning, -1.0f, 1.0f), std::memory_order_relaxed);
    MarkNetworkUpdate();
}

void SoundSource::SetPlayPosition(signed char* position)
{
    if (!sound_ || !sound_->GetStart())
        return;
    // As an offset: a position outside the data is no valid pointer to compute with.
    SetPositionOffset((int64_t)((intptr_t)position - (intptr_t)sound_->GetStart()));
}

void SoundSource::SetPositionOffset(int64_t offset)
{
    if (!audio_ || !sound_ || stream_ || sound_->IsCompressed() || !sound_->GetStart())
        return;

    Playback next;
    next.play_.Set(sound_);
    // Round up to a whole frame: a stereo frame must not start with its right sample.
    const int64_t frameSize = next.play_.FrameSize();
    offset = Clamp<int64_t>(offset, 0, (int64_t)next.play_.end_);
    offset = Min((offset + frameSize - 1) / frameSize * frameSize, (int64_t)next.play_.end_);
    next.position_ = next.play_.data_.Get() + offset;

    const float frequency = sound_->GetFrequency();
    const float timePosition = frequency > 0.0f ? (float)offset / ((float)frameSize * frequency) : 0.0f;
    Install(next, nullptr, false, timePosition);
}

bool SoundSource::IsPlaying() const { return (sound_ || stream_) && position_.load(std::memory_order_relaxed); }

void SoundSource::RefreshTypeGain()
{
    if (audio_)
        typeGain_.store(audio_->GetCombinedMasterGain(soundTypeHash_), std::memory_order_relaxed);
}

void SoundSource::Update(float timeStep)
{
    if (!audio_ || !IsEnabledEffective())
        return;

    // Without a device nothing mixes: keep time here so that one-shot sounds still end on time.
    if (!audio_->IsInitialized() && sound_ && position_.load(std::memory_order_relaxed))
    {
        MutexLock lock(audio_->GetMutex());
        const float soundFrequency = sound_->GetFrequency();
        float timePosition = GetTimePosition();
        if (soundFrequency > 0.0f)
            timePosition += GetFrequency() * timeStep / soundFrequency;
        const float length = sound_->GetLength();
        if (timePosition >= length)
        {
            if (sound_->IsLooped())
                timePosition -= length;
            else
            {
                position_.store(nullptr, std::memory_order_relaxed);
                timePosition = 0.0f;
            }
        }
        timePosition_.store(timePosition, std::memory_order_relaxed);
    }

    // A stream that ended is released here, on the main thread.
    if (stream_ && !position_.load(std::memory_order_relaxed))
        ResetPlayback();

    if (autoRemove_)
    {
        if (IsPlaying())
            autoRemoveTimer_ = 0.0f;
        else
        {
            autoRemoveTimer_ += timeStep;
            if (autoRemoveTimer_ > AUTOREMOVE_DELAY)
            {
                // May destroy this source: nothing may follow.
                Remove();
                return;
            }
        }
    }
}

void SoundSource::MixInto(int32_t* dest, unsigned frames, int mixRate, bool stereo, bool interpolation)
{
    signed char* position = position_.load(std::memory_order_relaxed);
    if (!position || (!sound_ && !stream_) || !enabledEffective_.load(std::memory_order_relaxed) || !frames ||
        mixRate <= 0)
        return;

    const float frequency = GetFrequency();
    signed char* const start = play_.data_.Get();

    // Refill the stream buffer with what this pass needs plus four frames.
    unsigned filled = 0;
    unsigned produced = 0;
    if (stream_ && streamBuffer_)
    {
        const int64_t sampleSize = stream_->GetSampleSize();
        const int64_t room = (int64_t)streamBuffer_->GetDataSize() - unusedStreamSize_;
        int64_t needed = ((int64_t)(frequency * (float)frames / (float)mixRate) + 4) * sampleSize - unusedStreamSize_;
        needed = Clamp<int64_t>(needed, 0, Max<int64_t>(room, 0));
        position = start;
        signed char* fillStart = start + unusedStreamSize_;
        if (needed > 0)
        {
            produced = stream_->FillBuffer(fillStart, (unsigned)needed);
            if (produced < needed)
                memset(fillStart + produced, 0, (size_t)(needed - produced));
        }
        filled = unusedStreamSize_ + (unsigned)needed;
    }

    const Sound* sound = stream_ ? streamBuffer_.Get() : sound_.Get();
    if (!sound || !start)
        return;
    play_.Refresh(sound);

    MixCursor cursor{(size_t)(position - start), fractPosition_, false};
    const size_t end = play_.end_;
    const size_t frameSize = play_.FrameSize();
    const size_t loopLength = play_.looped_ ? (play_.end_ - play_.repeat_) & ~(size_t)(play_.sixteenBit_ ? 1 : 0) : 0;

    // A position left at or past the end (by a changed loop range or a play position at the end) wraps or
    // ends before anything is read there.
    if (cursor.position_ >= end && !WrapOffset(cursor.position_, end, loopLength))
        cursor.ended_ = true;

    if (!cursor.ended_)
    {
        const float gain = GetTypeGain() * GetAttenuation() * GetGain();
        const float volume = gain * 256.0f + 0.5f;
        const bool panned = !play_.stereo_ && stereo;
        const float panning = GetPanning();
        MixParams params;
        params.data_ = start;
        params.end_ = end;
        params.loopLength_ = loopLength;
        params.frameSize_ = frameSize;
        params.volume_ = ToVolume(volume);
        params.leftVolume_ = ToVolume((1.0f - panning) * volume);
        params.rightVolume_ = ToVolume((1.0f + panning) * volume);

        if (panned ? !params.leftVolume_ && !params.rightVolume_ : !params.volume_)
        {
            // Silent: advance as far as the pass would have.
            const float step = frequency * (float)frames / (float)mixRate;
            cursor.fraction_ += (int)((step - std::floor(step)) * 65536.0f);
            if (cursor.fraction_ > 65535)
            {
                cursor.fraction_ -= 65536;
                cursor.position_ += frameSize;
            }
            cursor.position_ += (size_t)step * frameSize;
            // A position exactly at the end stays until the next pass.
            if (cursor.position_ > end && !WrapOffset(cursor.position_, end, loopLength))
                cursor.ended_ = true;
        }
        else
        {
            const float step = frequency / (float)mixRate;
            params.step_ = ((uint64_t)step << 16) + (uint64_t)((step - std::floor(step)) * 65536.0f);
            mixers[play_.sixteenBit_][play_.stereo_][stereo][interpolation](dest, frames, cursor, params);
        }
    }

    fractPosition_ = cursor.fraction_;
    if (stream_)
    {
        const float streamFrequency = stream_->GetFrequency();
        if (streamFrequency > 0.0f)
            timePosition_.store(GetTimePosition() + ((float)frames / (float)mixRate) * frequency / streamFrequency,
                std::memory_order_relaxed);

        // Carry what this pass did not use to the start of the buffer for the next one.
        const int64_t left = (int64_t)filled - (int64_t)cursor.position_;
        unusedStreamSize_ = left > 0 ? (unsigned)left : 0;
        if (left > 0)
            memmove(start, start + cursor.position_, (size_t)left);
        position_.store(produced == 0 && stream_->GetStopAtEnd() ? nullptr : start, std::memory_order_relaxed);
    }
    else if (cursor.ended_)
    {
        position_.store(nullptr, std::memory_order_relaxed);
        timePosition_.store(0.0f, std::memory_order_relaxed);
    }
    else
    {
        position_.store(start + cursor.position_, std::memory_order_relaxed);
        timePosition_.store(play_.frequency_ ? (float)cursor.position_ / ((float)frameSize * (float)play_.frequency_)
                                             : 0.0f,
            std::memory_order_relaxed);
    }
}

void SoundSource::OnSetEnabled() { UpdateEnabled(); }

void SoundSource::OnNodeSet(Node* node)
{
    Component::OnNodeSet(node);
    UpdateEnabled();
}

void SoundSource::UpdateEnabled() { enabledEffective_.store(IsEnabledEffective(), std::memory_order_relaxed); }

void SoundSource::SetSoundAttr(const ResourceRef& value)
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    Sound* sound = cache && !value.name.Empty() ? cache->GetResource<Sound>(value.name) : nullptr;
    if (IsPlaying())
        Play(sound);
    else
    {
        // Keep it for a later Play, without playing it now.
        Playback stopped;
        Install(stopped, sound, true, GetTimePosition());
    }
}

ResourceRef SoundSource::GetSoundAttr() const { return MakeResourceRef(sound_.Get()); }

void SoundSource::SetPlayingAttr(bool value)
{
    if (!value)
        Stop();
    else if (!IsPlaying())
        Play(sound_);
}

void SoundSource::SetPositionAttr(int value)
{
    if (sound_)
        SetPositionOffset(value);
}

int SoundSource::GetPositionAttr() const
{
    const signed char* position = position_.load(std::memory_order_relaxed);
    if (!sound_ || stream_ || !position || !play_.data_)
        return 0;
    return (int)(position - play_.data_.Get());
}

void SoundSource::StartPlayback(Sound* sound)
{
    Playback next;
    if (sound && !sound->IsCompressed() && sound->GetStart())
    {
        next.play_.Set(sound);
        next.position_ = next.play_.data_.Get();
    }
    else if (sound && sound->IsCompressed())
    {
        next.stream_ = sound->CreateDecoderStream();
        // A ring buffer of 100 ms in the stream's format, looping over its whole data.
        const SoundStream* stream = next.stream_;
        const unsigned bufferSize = stream->GetSampleSize() * stream->GetIntFrequency() * STREAM_BUFFER_LENGTH / 1000;
        next.streamBuffer_ = new Sound(context_);
        next.streamBuffer_->AllocateSamples(bufferSize);
        next.streamBuffer_->SetSampleFormat(stream->GetIntFrequency(), stream->IsSixteenBit(), stream->IsStereo());
        next.streamBuffer_->SetLooped(true);
        next.play_.Set(next.streamBuffer_);
        next.position_ = next.play_.data_.Get();
    }
    else
        sound = nullptr;

    Install(next, sound, true, 0.0f);
}

void SoundSource::ResetPlayback()
{
    Playback stopped;
    Install(stopped, nullptr, false, 0.0f);
}

void SoundSource::Install(Playback& playback, Sound* sound, bool setSound, float timePosition)
{
    SharedPtr<Sound> soundHolder(sound);
    {
        Audio* audio = audio_;
        if (audio)
            audio->GetMutex().Acquire();
        std::swap(stream_, playback.stream_);
        std::swap(streamBuffer_, playback.streamBuffer_);
        std::swap(play_, playback.play_);
        position_.store(playback.position_, std::memory_order_relaxed);
        fractPosition_ = 0;
        unusedStreamSize_ = 0;
        timePosition_.store(timePosition, std::memory_order_relaxed);
        if (setSound)
            std::swap(sound_, soundHolder);
        if (audio)
            audio->GetMutex().Release();
    }
    // What was replaced is freed here, outside the lock.
}

}
