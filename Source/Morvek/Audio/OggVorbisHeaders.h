// The engine's own check of an Ogg Vorbis file's container and header packets.
#pragma once

#include <Morvek/Foundation/String.h>

namespace Morvek
{

/// Reads the pages that carry the three Vorbis header packets (identification, comment, setup) of an Ogg file
/// in memory and checks what the decoder library would otherwise trust: page structure and checksums, packet
/// types and lengths within the file, comment lengths within their packet, one or two channels and a sane
/// sample rate. The decoder library fails badly on some files that break these rules (freeing what it never
/// allocated, or allocating gigabytes that a comment length claims), so a file reaches it only once this check
/// has passed. Audio pages after the headers are left to the decoder, which reads them defensively.
class OggVorbisHeaders
{
public:
    /// Check the file; false with the reason (GetError) when it is refused.
    bool Parse(const unsigned char* data, unsigned size);

    /// Why the last Parse refused the file; empty after success.
    const String& GetError() const { return error_; }
    unsigned GetChannels() const { return channels_; }
    unsigned GetSampleRate() const { return sampleRate_; }
    /// Samples of the long block (the larger of the two block sizes).
    unsigned GetLongBlockSize() const { return longBlockSize_; }
    /// Bytes of the setup packet, which describes the codebooks the decoder builds.
    unsigned GetSetupSize() const { return setupSize_; }
    /// Bytes of the pages that hold the three header packets, from the start of the file.
    unsigned GetHeaderBytes() const { return headerBytes_; }
    /// Bytes of memory the decoder library may use for this file's headers and decoding: a fixed allowance
    /// for its working buffers (which the channels and block size bound) plus a small multiple of the header
    /// pages' size (the codebooks and comments it copies are described there). A valid file needs well below
    /// it; a hostile one that asks for more fails to open.
    unsigned GetDecoderMemoryLimit() const;

    /// The Ogg page checksum (polynomial 0x04c11db7, no reflection, initial value 0) over bytes.
    static unsigned Checksum(const unsigned char* data, unsigned size, unsigned crc = 0);

private:
    bool Fail(const char* reason);

    String error_;
    unsigned channels_ = 0;
    unsigned sampleRate_ = 0;
    unsigned longBlockSize_ = 0;
    unsigned setupSize_ = 0;
    unsigned headerBytes_ = 0;
};

}
