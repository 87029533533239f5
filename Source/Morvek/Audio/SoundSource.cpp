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

#include <immintrin.h>

namespace Morvek
{

namespace
{

/// Seconds a stopped source with auto-removal waits before removing its component.
const float AUTOREMOVE_DELAY = 0.25f;
/// Milliseconds of decoded samples a stream buffer holds.
const unsigned STREAM_BUFFER_LENGTH = 100;

// GCC vectorises the plain mixing loops only when asked to; clang does at its optimisation levels and knows no
// such attribute.
#if defined(__clang__)
#define MORVEK_VECTORIZED
#else
#define MORVEK_VECTORIZED __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif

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
MORVEK_VECTORIZED void MixContiguous(int32_t* __restrict dest, const typename S::Type* __restrict in, unsigned count,
    const MixParams& params)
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
/// What MixInterpolatedVector leaves: the last few frames of a block, and blocks at the highest volume.
template <class S, bool SS, bool OS>
void MixInterpolatedBlock(int32_t* __restrict dest, const int16_t* __restrict current, const int16_t* __restrict next,
    const uint16_t* __restrict fractions, size_t count, const MixParams& params)
{
    const int volume = params.volume_;
    const int leftVolume = params.leftVolume_;
    const int rightVolume = params.rightVolume_;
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

/// Interpolate eight 16-bit values toward the next ones as Interpolate16 does.
inline __m128i Interpolate16x8(__m128i current, __m128i next, __m128i fractions)
{
    // All ones where the value falls: the magnitude and the step are negated there.
    const __m128i down = _mm_cmpgt_epi16(current, next);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(_mm_sub_epi16(next, current), down), down);
    const __m128i quotient = _mm_mulhi_epu16(magnitude, fractions);
    return _mm_add_epi16(current, _mm_sub_epi16(_mm_xor_si128(quotient, down), down));
}

/// Scale pairs of equal 16-bit values by a volume split into two halves that fit 16 bits (pairwise multiply and
/// add gives value * volume exactly), then as Scale does.
template <class S> inline __m128i ScalePairs(__m128i pairs, __m128i volumes)
{
    const __m128i product = _mm_madd_epi16(pairs, volumes);
    if constexpr (S::sixteenBit)
    {
        // Division by 256 truncating toward zero: negative products are rounded up first.
        const __m128i bias = _mm_srli_epi32(_mm_srai_epi32(product, 31), 24);
        return _mm_srai_epi32(_mm_add_epi32(product, bias), 8);
    }
    else
        return product;
}

inline void Accumulate(int32_t* dest, __m128i values)
{
    __m128i* at = reinterpret_cast<__m128i*>(dest);
    _mm_storeu_si128(at, _mm_add_epi32(_mm_loadu_si128(at), values));
}

/// Per 32-bit lane, a volume as two halves of at most 32767; volumes up to MAX_VOLUME - 1 fit.
inline __m128i SplitVolumes(int first, int second)
{
    const short firstHalf = (short)(first / 2);
    const short secondHalf = (short)(second / 2);
    return _mm_setr_epi16(firstHalf, (short)(first - firstHalf), secondHalf, (short)(second - secondHalf), firstHalf,
        (short)(first - firstHalf), secondHalf, (short)(second - secondHalf));
}

/// MixInterpolatedBlock for eight gathered values at a time, in SSE2 vector code with the same results, for
/// volumes below MAX_VOLUME; returns how many frames it mixed, the caller mixes the rest.
template <class S, bool SS, bool OS>
size_t MixInterpolatedVector(int32_t* __restrict dest, const int16_t* __restrict current,
    const int16_t* __restrict next, const uint16_t* __restrict fractions, size_t count, const MixParams& params)
{
    constexpr size_t frames = SS ? 4 : 8;
    const __m128i volumes = SS || !OS ? SplitVolumes(params.volume_, params.volume_)
                                      : SplitVolumes(params.leftVolume_, params.rightVolume_);
    size_t i = 0;
    for (; i + frames <= count; i += frames)
    {
        const size_t channels = SS ? 2 : 1;
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + i * channels));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next + i * channels));
        __m128i fraction;
        if constexpr (SS)
        {
            // One fraction for both channels of a frame.
            fraction = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(fractions + i));
            fraction = _mm_unpacklo_epi16(fraction, fraction);
        }
        else
            fraction = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fractions + i));
        const __m128i values = Interpolate16x8(here, after, fraction);
        const __m128i low = _mm_unpacklo_epi16(values, values);
        const __m128i high = _mm_unpackhi_epi16(values, values);
        if constexpr (SS && OS)
        {
            Accumulate(dest + 2 * i, ScalePairs<S>(low, volumes));
            Accumulate(dest + 2 * i + 4, ScalePairs<S>(high, volumes));
        }
        else if constexpr (SS)
        {
            // The mean of both sides, truncating; it fits 16 bits again.
            const __m128i sum = _mm_madd_epi16(values, _mm_set1_epi16(1));
            const __m128i mean = _mm_srai_epi32(_mm_add_epi32(sum, _mm_srli_epi32(sum, 31)), 1);
            const __m128i packed = _mm_packs_epi32(mean, mean);
            Accumulate(dest + i, ScalePairs<S>(_mm_unpacklo_epi16(packed, packed), volumes));
        }
        else if constexpr (OS)
        {
            // Each value twice, for the left and the right volume.
            Accumulate(dest + 2 * i, ScalePairs<S>(_mm_unpacklo_epi32(low, low), volumes));
            Accumulate(dest + 2 * i + 4, ScalePairs<S>(_mm_unpackhi_epi32(low, low), volumes));
            Accumulate(dest + 2 * i + 8, ScalePairs<S>(_mm_unpacklo_epi32(high, high), volumes));
            Accumulate(dest + 2 * i + 12, ScalePairs<S>(_mm_unpackhi_epi32(high, high), volumes));
        }
        else
        {
            Accumulate(dest + i, ScalePairs<S>(low, volumes));
            Accumulate(dest + i + 4, ScalePairs<S>(high, volumes));
        }
    }
    return i;
}

/// Whether this processor shuffles bytes by a vector of indices (SSSE3): every x86-64 one since 2006 or so.
bool HasByteShuffle()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

const bool byteShuffle = HasByteShuffle();

/// Gathers the frames of 16-bit samples that interpolated output frames read, at steps of at most one frame: the
/// frames that a group of output frames reads then lie within a few consecutive ones, so two unaligned loads and a
/// byte shuffle replace a read per frame. Gathers whole groups (8 output frames of mono sound, 4 of stereo) while
/// the loads stay within the available frames, and returns how many output frames it gathered; the caller gathers
/// the rest one by one.
template <size_t channels>
__attribute__((target("ssse3"))) size_t GatherShuffled16(const int16_t* in, uint64_t& fraction, uint64_t step,
    size_t count, size_t available, int16_t* __restrict current, int16_t* __restrict next,
    uint16_t* __restrict fractions)
{
    constexpr size_t group = 8 / channels;
    const uint32_t s = (uint32_t)step;
    // Each output frame's distance from the group's first position, in 16.16 fixed point; its low half is the
    // fraction's offset too (wrapping in 16 bits as the fraction does).
    const __m128i offsets = _mm_setr_epi32(0, (int)s, (int)(2 * s), (int)(3 * s));
    const __m128i offsetsHigh = _mm_add_epi32(offsets, _mm_set1_epi32((int)(4 * s)));
    const __m128i fractionOffsets = _mm_setr_epi16(0, (short)s, (short)(2 * s), (short)(3 * s), (short)(4 * s),
        (short)(5 * s), (short)(6 * s), (short)(7 * s));
    size_t i = 0;
    for (; i + group <= count; i += group, fraction += group * step)
    {
        const size_t first = (size_t)(fraction >> 16);
        // The loads read the frames first .. first + group.
        if (first + group >= available)
            break;
        const uint32_t f = (uint32_t)(fraction & 0xffff);
        const __m128i base = _mm_set1_epi32((int)f);
        __m128i mask;
        if constexpr (channels == 1)
        {
            const __m128i frames = _mm_packs_epi32(_mm_srli_epi32(_mm_add_epi32(base, offsets), 16),
                _mm_srli_epi32(_mm_add_epi32(base, offsetsHigh), 16));
            // Frame d's bytes are 2d and 2d + 1.
            mask = _mm_add_epi16(_mm_mullo_epi16(frames, _mm_set1_epi16(0x0202)), _mm_set1_epi16(0x0100));
        }
        else
        {
            const __m128i frames = _mm_slli_epi32(_mm_srli_epi32(_mm_add_epi32(base, offsets), 16), 2);
            // Frame d's bytes are 4d .. 4d + 3: spread each 4d over its lane's bytes and count up.
            mask = _mm_add_epi8(
                _mm_shuffle_epi8(frames, _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12)),
                _mm_setr_epi8(0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3));
        }
        const int16_t* frame = in + first * channels;
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + channels));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(current + i * channels), _mm_shuffle_epi8(here, mask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(next + i * channels), _mm_shuffle_epi8(after, mask));
        const __m128i groupFractions = _mm_add_epi16(_mm_set1_epi16((short)f), fractionOffsets);
        if constexpr (channels == 1)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(fractions + i), groupFractions);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(fractions + i), groupFractions);
    }
    return i;
}

/// A run of frames at any step, starting at a fraction; every frame read lies before the end, and available
/// frames follow in. Interpolated runs gather the frames they read into blocks first, so that the arithmetic runs
/// as vector code.
template <class S, bool SS, bool OS, bool I>
void MixStepped(int32_t* __restrict dest, const typename S::Type* __restrict in, unsigned count, uint64_t fraction,
    size_t available, const MixParams& params)
{
    constexpr size_t channels = SS ? 2 : 1;
    const uint64_t step = params.step_;
    if constexpr (I)
    {
        int16_t current[INTERPOLATION_BLOCK * channels];
        int16_t next[INTERPOLATION_BLOCK * channels];
        uint16_t fractions[INTERPOLATION_BLOCK];
        const bool vectorVolumes = Max(params.volume_, Max(params.leftVolume_, params.rightVolume_)) < MAX_VOLUME;
        while (count)
        {
            const size_t blockCount = Min((size_t)count, INTERPOLATION_BLOCK);
            size_t i = 0;
            if constexpr (S::sixteenBit)
            {
                if (byteShuffle && step <= 65536)
                    i = GatherShuffled16<channels>(in, fraction, step, blockCount, available, current, next, fractions);
            }
            for (; i < blockCount; ++i, fraction += step)
            {
                const typename S::Type* frame = in + (fraction >> 16) * channels;
                for (size_t c = 0; c < channels; ++c)
                {
                    current[i * channels + c] = frame[c];
                    next[i * channels + c] = frame[channels + c];
                }
                fractions[i] = (uint16_t)(fraction & 0xffff);
            }
            const size_t vectorCount = vectorVolumes
                ? MixInterpolatedVector<S, SS, OS>(dest, current, next, fractions, blockCount, params)
                : 0;
            const size_t outputChannels = OS ? 2 : 1;
            MixInterpolatedBlock<S, SS, OS>(dest + vectorCount * outputChannels, current + vectorCount * channels,
                next + vectorCount * channels, fractions + vectorCount, blockCount - vectorCount, params);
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
            MixStepped<S, SS, OS, I>(dest, in, count, fraction, end - position, params);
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

void SoundSource::SetComputedAttenuation(float attenuation, float panning)
{
    attenuation_.store(attenuation > 0.0f ? attenuation : 0.0f, std::memory_order_relaxed);
    panning_.store(IsNaN(panning) ? 0.0f : Clamp(panning, -1.0f, 1.0f), std::memory_order_relaxed);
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
