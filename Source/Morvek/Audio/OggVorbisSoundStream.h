// Decodes a compressed Ogg Vorbis sound while it plays.
#pragma once

#include <Morvek/Audio/SoundStream.h>
#include <Morvek/Foundation/SharedArrayPtr.h>

struct stb_vorbis;

namespace Morvek
{

class Sound;

/// A decoder over the compressed data of one Sound. It shares the data with the sound, so it keeps decoding
/// what it was created with even when the sound is reloaded or destroyed. Output is 16-bit, stereo when the
/// file has more than one channel (more channels are mixed down to two by the decoder).
class OggVorbisSoundStream : public SoundStream
{
public:
    /// Open a decoder over a compressed sound's data. The stream rewinds at the end when the sound loops and
    /// stops there otherwise. A decoder that cannot be opened makes a stream that produces nothing.
    explicit OggVorbisSoundStream(const Sound* sound);
    OggVorbisSoundStream(const OggVorbisSoundStream&) = delete;
    OggVorbisSoundStream& operator=(const OggVorbisSoundStream&) = delete;
    ~OggVorbisSoundStream() override;

    /// Decode up to size bytes (whole 16-bit samples); rewinds once to fill the rest unless stopping at the end.
    unsigned FillBuffer(signed char* dest, unsigned size) override;

    /// Whether the decoder could be opened.
    bool IsValid() const { return decoder_ != nullptr; }

private:
    /// Decode into dest with room for size bytes; returns the bytes written.
    unsigned Decode(signed char* dest, unsigned size);

    stb_vorbis* decoder_ = nullptr;
    /// Everything the decoder allocates comes from here.
    char* decoderMemory_ = nullptr;
    SharedArrayPtr<signed char> data_;
    unsigned dataSize_ = 0;
};

}
