// The audio subsystem: owns the output device and mixes every playing sound source into it.
#pragma once

#include <Morvek/Audio/SoundListener.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/WeakPtr.h>

#include <atomic>
#include <cstdint>

namespace Morvek
{

class SoundSource;

/// Mixes every playing SoundSource in software into one stream of signed 16-bit samples that the output
/// device pulls from its own thread through a callback. Keeps the list of every SoundSource that exists and a
/// master gain per sound type ("Master" applies to all; type names are matched without regard to case).
///
/// Threads: the main thread changes state; the device thread runs FillOutputBuffer and every source's
/// MixInto while holding the Audio mutex for the whole callback. Everything the device thread reads is
/// written under that mutex or through atomics. Never call into SDL's audio functions while holding the
/// mutex: the device thread holds SDL's device lock when it waits for ours.
///
/// SDL's audio subsystem is started here, not by the window, so a headless engine can play sound too.
class Audio : public Object
{
    MORVEK_OBJECT(Audio, Object);

public:
    /// Registers the audio library's object types and subscribes to "RenderUpdate". Opens no device.
    explicit Audio(Context* context);
    /// Closes the device. Sources that outlive the subsystem find it gone.
    ~Audio() override;

    /// Reopen the output device: buffer length at least 20 ms, mix rate clamped to 11025..48000, signed 16-bit
    /// mono or stereo output; then start playback. False (and no device) when the device cannot be opened or
    /// insists on another sample format.
    bool SetMode(int bufferLengthMSec, int mixRate, bool stereo, bool interpolation = true);
    /// Start mixing. True when already playing; false without a device.
    bool Play();
    /// Stop mixing: the device keeps running and outputs silence; sources keep their places.
    void Stop();
    /// Store a sound type's gain clamped to 0..1, then have every source refresh its type gain.
    void SetMasterGain(const String& type, float gain);
    /// The listener that 3D sources are heard from, held weakly; null for none. Main thread.
    void SetListener(SoundListener* listener) { listener_ = listener; }

    /// The stored gain of a sound type; 1 when the type has none.
    float GetMasterGain(const String& type) const;
    bool HasMasterGain(const String& type) const;
    /// The listener, or null when none was set or it is gone.
    SoundListener* GetListener() const { return listener_; }
    /// The gain a source of the type plays with: "Master" times the type's own gain once one was set.
    float GetCombinedMasterGain(StringHash type) const;
    /// Bytes per output frame: 4 for stereo, 2 for mono; 0 before a device was opened.
    unsigned GetSampleSize() const { return sampleSize_; }
    /// Output frames per second as granted by the device.
    int GetMixRate() const { return mixRate_; }
    bool IsStereo() const { return stereo_; }
    bool GetInterpolation() const { return interpolation_; }
    bool IsPlaying() const { return playing_.load(std::memory_order_relaxed); }
    /// Whether an output device is open.
    bool IsInitialized() const { return deviceID_ != 0; }
    /// Frames mixed per pass.
    unsigned GetFragmentSize() const { return fragmentSize_; }
    /// Frames of the device's buffer as granted.
    unsigned GetDeviceBufferFrames() const { return deviceBufferFrames_; }

    /// Register a source (its constructor does).
    void AddSource(SoundSource* source);
    /// Unregister a source (its destructor does).
    void RemoveSource(SoundSource* source);
    /// Every source that exists, in creation order. Main thread.
    const PODVector<SoundSource*>& GetSoundSources() const { return soundSources_; }
    /// The lock held by the device thread while it mixes.
    Mutex& GetMutex() { return mutex_; }

    /// Mix frames of output into dest (interleaved left, right when stereo). Device thread, Audio mutex held.
    void FillOutputBuffer(int16_t* dest, unsigned frames);
    /// Per-frame update of every source, last to first, so that sources may remove themselves. Main thread.
    void UpdateSources(float timeStep);

    /// Frames of the device buffer to ask for: the power of two nearest to the buffer length at the mix rate
    /// (a tie keeps the larger), 0 (the device's choice) when that needs more than 16 bits.
    static unsigned GetBufferRequest(int bufferLengthMSec, int mixRate);

private:
    /// Stop playing and close the device, then drop the clip buffer.
    void CloseDevice();
    void HandleRenderUpdate(StringHash eventType, VariantMap& eventData);

    /// Accumulator of one mixing pass, fragment size times output channels.
    SharedArrayPtr<int32_t> clipBuffer_;
    Mutex mutex_;
    unsigned deviceID_ = 0;
    unsigned sampleSize_ = 0;
    unsigned fragmentSize_ = 0;
    unsigned deviceBufferFrames_ = 0;
    int mixRate_ = 0;
    bool interpolation_ = false;
    bool stereo_ = false;
    /// Read once per callback by the device thread.
    std::atomic<bool> playing_{false};
    /// Whether this subsystem started SDL's audio subsystem (and so stops it).
    bool sdlAudioStarted_ = false;
    VariantMap masterGains_;
    PODVector<SoundSource*> soundSources_;
    WeakPtr<SoundListener> listener_;
};

/// Register the factories and attributes of Sound, SoundSource, SoundSource3D and SoundListener.
void RegisterAudioLibrary(Context* context);

}
