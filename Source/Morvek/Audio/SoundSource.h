// Scene component that plays one sound at a time through the Audio subsystem.
#pragma once

#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Scene/Component.h>

#include <atomic>
#include <cstdint>

namespace Morvek
{

class Audio;
class Sound;
class SoundStream;

/// Highest playback frequency in frames per second.
static const float MAX_SOUND_FREQUENCY = 535232.0f;
/// Highest mixing volume (256 is unit gain): any sample times it fits in 32 bits, and a source adds less than
/// 2^23 to an output sample.
static const int MAX_VOLUME = 65535;

/// Plays one Sound at a time, with its own rate, gain, attenuation and panning, mixed into the output of the
/// Audio subsystem on the device thread by integer mixers chosen by the sound's and the output's channel
/// counts and the interpolation setting. Compressed sounds play through a decoder stream that refills a
/// 100 ms ring buffer before each mixing pass. A source can remove its component from its node some time
/// after it stops.
///
/// Threads: the device thread mixes a playing source while holding the Audio mutex. The main thread changes
/// what is played (Play, Stop, SetPlayPosition, the "Sound" attribute) only under that mutex, and keeps the
/// values the mixer reads once per pass (frequency, gains, panning, enabled) in atomics. A source keeps its
/// own reference to the sample data it plays, so a sound reloaded meanwhile finishes playing the old data.
class SoundSource : public Component
{
    MORVEK_OBJECT(SoundSource, Component);

public:
    /// Adds itself to the Audio subsystem's sources when there is one.
    explicit SoundSource(Context* context);
    /// Removes itself from the Audio subsystem's sources.
    ~SoundSource() override;
    static void RegisterObject(Context* context);

    /// Play a sound from its start; without a sound (or one without data) stop and forget the sound. A
    /// frequency of 0 first takes the sound's own. Nothing without an Audio subsystem.
    void Play(Sound* sound);
    void Play(Sound* sound, float frequency);
    void Play(Sound* sound, float frequency, float gain);
    void Play(Sound* sound, float frequency, float gain, float panning);
    /// Stop playing; the sound is kept, so playing again starts it over.
    void Stop();
    /// Sound type selecting the master gain; "Master" itself is ignored.
    void SetSoundType(const String& type);
    /// Playback rate in frames per second, clamped to 0..535232; 0 makes the next Play take the sound's rate.
    void SetFrequency(float frequency);
    /// Linear gain, at least 0.
    void SetGain(float gain);
    /// Extra linear gain, at least 0.
    void SetAttenuation(float attenuation);
    /// Panning of mono sounds on stereo output, clamped to -1 (left)..1 (right).
    void SetPanning(float panning);
    /// Remove the component from its node once it has been stopped for more than 0.25 s.
    void SetAutoRemove(bool enable) { autoRemove_ = enable; }
    /// Continue playing the current (uncompressed) sound at a position within its data: clamped to the data
    /// and rounded up to a whole frame. A stopped source starts playing there. Ignored while a stream plays.
    void SetPlayPosition(signed char* position);

    Sound* GetSound() const { return sound_; }
    const String& GetSoundType() const { return soundType_; }
    float GetFrequency() const { return frequency_.load(std::memory_order_relaxed); }
    float GetGain() const { return gain_.load(std::memory_order_relaxed); }
    float GetAttenuation() const { return attenuation_.load(std::memory_order_relaxed); }
    float GetPanning() const { return panning_.load(std::memory_order_relaxed); }
    bool GetAutoRemove() const { return autoRemove_; }
    /// Seconds of the sound played so far.
    float GetTimePosition() const { return timePosition_.load(std::memory_order_relaxed); }
    /// The combined master gain of the sound type.
    float GetTypeGain() const { return typeGain_.load(std::memory_order_relaxed); }
    bool IsPlaying() const;

    /// Re-read the combined master gain of the sound type from Audio.
    void RefreshTypeGain();
    /// Per-frame update on the main thread: time keeping without a device, release of an ended stream and
    /// auto-removal.
    virtual void Update(float timeStep);
    /// Add this source's contribution to frames of dest (one integer per channel and frame). Device thread,
    /// Audio mutex held.
    void MixInto(int32_t* dest, unsigned frames, int mixRate, bool stereo, bool interpolation);

    void OnSetEnabled() override;
    void OnNodeSet(Node* node) override;

    /// "Sound" attribute: the sound's reference; setting it plays the new sound when playing.
    void SetSoundAttr(const ResourceRef& value);
    ResourceRef GetSoundAttr() const;
    /// "Is Playing" attribute.
    void SetPlayingAttr(bool value);
    bool GetPlayingAttr() const { return IsPlaying(); }
    /// "Play Position" attribute: byte offset within the data of the plain sound being played.
    void SetPositionAttr(int value);
    int GetPositionAttr() const;

protected:
    /// The Audio subsystem this source plays through; null once it is gone.
    Audio* GetAudio() const { return audio_; }
    /// Store attenuation and panning computed every frame, without marking the component for network update: a
    /// value that is not a number counts as silence or the centre.
    void SetComputedAttenuation(float attenuation, float panning);

private:
    /// What the mixer reads of the data it plays, kept by the source so that changes of the sound (a reload,
    /// another format) never pull data or places from under a playing position.
    struct PlayData
    {
        SharedArrayPtr<signed char> data_;
        /// Byte offsets of the loop start and of the end of play, on whole frames.
        size_t repeat_ = 0;
        size_t end_ = 0;
        unsigned frequency_ = 0;
        bool looped_ = false;
        bool sixteenBit_ = false;
        bool stereo_ = false;

        /// Take over a sound's data, format and loop range.
        void Set(const Sound* sound);
        /// Take over the loop range when the sound still has this data in this format.
        void Refresh(const Sound* sound);
        unsigned FrameSize() const { return (sixteenBit_ ? 2u : 1u) * (stereo_ ? 2u : 1u); }
    };

    /// Everything that changes together when playback starts or stops; prepared outside the Audio mutex and
    /// swapped in under it, so that allocation and freeing happen outside too.
    struct Playback
    {
        SharedPtr<SoundStream> stream_;
        SharedPtr<Sound> streamBuffer_;
        PlayData play_;
        signed char* position_ = nullptr;
    };

    /// Start playing a sound (or stop and forget it when it has no data).
    void StartPlayback(Sound* sound);
    /// Swap a prepared playback in under the Audio mutex (or without one when there is no Audio).
    void Install(Playback& playback, Sound* sound, bool setSound, float timePosition);
    /// Stop playing: no position, no stream.
    void ResetPlayback();
    /// Continue the plain sound at a byte offset, rounded up to a whole frame and clamped to the data.
    void SetPositionOffset(int64_t offset);
    /// Keep the effectively enabled state for the mixer.
    void UpdateEnabled();

    WeakPtr<Audio> audio_;
    String soundType_;
    StringHash soundTypeHash_;
    std::atomic<float> frequency_{0.0f};
    std::atomic<float> gain_{1.0f};
    std::atomic<float> attenuation_{1.0f};
    std::atomic<float> panning_{0.0f};
    std::atomic<float> typeGain_{1.0f};
    float autoRemoveTimer_ = 0.0f;
    bool autoRemove_ = false;
    /// Whether the component is effectively enabled, kept for the mixer (which must not walk to the node).
    std::atomic<bool> enabledEffective_{false};

    // Written by the main thread only under the Audio mutex; read by the mixer under it.
    SharedPtr<Sound> sound_;
    SharedPtr<SoundStream> stream_;
    SharedPtr<Sound> streamBuffer_;
    PlayData play_;
    /// Next frame to mix within play_.data_; null when stopped. The mixer ends playback by setting it null.
    std::atomic<signed char*> position_{nullptr};
    /// Sub-frame position in 1/65536 frames.
    int fractPosition_ = 0;
    std::atomic<float> timePosition_{0.0f};
    /// Bytes left in the stream buffer after the last pass.
    unsigned unusedStreamSize_ = 0;
};

}
