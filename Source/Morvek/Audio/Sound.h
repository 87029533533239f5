// Sound resource: sample data in memory, or a compressed Ogg Vorbis file decoded while it plays.
#pragma once

#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

class SoundStream;

/// One sound's sample data and format: frequency, 8 or 16 bits (signed, little-endian), mono or stereo, and
/// an optional loop range. Loads ".wav" files as samples, keeps ".ogg" files compressed (decoded by an
/// OggVorbisSoundStream per playing source) and takes any other file as raw samples; an XML file of the same
/// name beside it can then set the format of raw data and the loop range.
///
/// Uncompressed data is allocated with 4 guard bytes after it: while the sound loops they repeat the first
/// bytes at the loop start, otherwise they are zero, so that interpolating mixers can read one frame past the
/// last one that plays. The loop start and the end always lie on whole frames.
///
/// The data is shared: sources and decoder streams keep their own reference to what they play, so a reload
/// never frees data under the mixer. Changes that the mixing thread can see (format, loop range, guard bytes)
/// are made under the Audio mutex when an Audio subsystem exists.
class Sound : public Resource
{
    MORVEK_RESOURCE(Sound, Resource);

public:
    explicit Sound(Context* context);
    ~Sound() override;
    static void RegisterObject(Context* context);

    /// Load by the stream name's extension (".ogg", ".wav", else raw), then read the parameter file beside it.
    bool BeginLoad(Deserializer& source) override;
    /// Keep a whole Ogg Vorbis file compressed. The container and header packets are checked before the decoder
    /// library sees them; files with more than two channels and files that give no samples are refused. On
    /// failure the reason is reported and the sound is unchanged.
    bool LoadOggVorbis(Deserializer& source);
    /// Decode an 8- or 16-bit PCM WAV file of one or two channels. On failure the reason is reported and the
    /// sound is unchanged.
    bool LoadWav(Deserializer& source);
    /// Take the whole stream as samples in the current format. A short read is reported.
    bool LoadRaw(Deserializer& source);

    /// New uncompressed data of size bytes, zeroed, not looped. Size 0 changes nothing.
    void AllocateSamples(unsigned size);
    /// Set the format of uncompressed data; the loop range is kept on whole frames of the new format.
    void SetSampleFormat(unsigned frequency, bool sixteenBit, bool stereo);
    /// Loop over the whole data, or stop looping (the end moves to the end of the data).
    void SetLooped(bool enable);
    /// Loop from the start to the end byte offset, each clamped to the data and rounded down to a whole frame.
    /// A range whose start is not below its end leaves the sound unlooped. A compressed sound only turns on
    /// looping.
    void SetLoopRange(unsigned repeatOffset, unsigned endOffset);

    /// A new decoder over this sound when it is compressed; null otherwise. Every call makes a fresh decoder.
    SharedPtr<SoundStream> CreateDecoderStream() const;

    /// Shared reference to the data (samples, or the compressed file).
    const SharedArrayPtr<signed char>& GetData() const { return data_; }
    /// Start of the data.
    signed char* GetStart() const { return data_.Get(); }
    /// Where playback continues after the end while looping.
    signed char* GetRepeat() const { return repeat_; }
    /// One past the last frame that plays.
    signed char* GetEnd() const { return end_; }
    /// Bytes of sample data without the guard bytes, or bytes of the compressed file.
    unsigned GetDataSize() const { return dataSize_; }
    /// Length in seconds; 0 with a frequency of 0.
    float GetLength() const;
    /// Bytes per frame: 1, 2 or 4.
    unsigned GetSampleSize() const;
    float GetFrequency() const { return (float)frequency_; }
    unsigned GetIntFrequency() const { return frequency_; }
    bool IsLooped() const { return looped_; }
    bool IsSixteenBit() const { return sixteenBit_; }
    bool IsStereo() const { return stereo_; }
    bool IsCompressed() const { return compressed_; }
    /// Bytes of memory a decoder of this compressed sound works in (the limit its headers allow); 0 otherwise.
    unsigned GetDecoderMemory() const { return decoderMemory_; }

private:
    /// Install new uncompressed data of size bytes (allocated with guard bytes), not looped.
    void SetSamples(const SharedArrayPtr<signed char>& data, unsigned size);
    /// Copy the bytes at the loop start after the end while looping, else zero them.
    void UpdateGuardBytes();
    /// Set looped, the loop start and the end (byte offsets on whole frames) and the guard bytes.
    void SetPlayRange(bool looped, unsigned repeatOffset, unsigned endOffset);
    /// Apply the parameter XML file named like the stream, when there is one.
    void LoadParameters(const String& fileName);
    /// The name failures are reported under: the stream's, else the resource's.
    const String& GetLoadName(Deserializer& source) const;

    SharedArrayPtr<signed char> data_;
    signed char* repeat_ = nullptr;
    signed char* end_ = nullptr;
    unsigned dataSize_ = 0;
    unsigned frequency_ = 44100;
    bool looped_ = false;
    bool sixteenBit_ = false;
    bool stereo_ = false;
    bool compressed_ = false;
    float compressedLength_ = 0.0f;
    unsigned decoderMemory_ = 0;
};

}
