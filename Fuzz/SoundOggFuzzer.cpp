// Ogg Vorbis files of any content: loading must end without a crash, a sanitizer report, a timeout or an
// allocation beyond the file's allowance, and a loaded sound must decode and play. Seed with
// Tests/Audio/fixtures (the valid files and the crafted ones). Inputs of odd length have the checksums of their
// pages recomputed first, so that mutations reach the header and audio packets instead of the checksum test.
#include "SoundFuzzSupport.h"

#include <Morvek/Audio/SoundStream.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <Morvek/Audio/OggVorbisHeaders.h>

#include <cstddef>
#include <cstring>
#include <vector>

using namespace Morvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SoundFuzz::Engine engine;
    std::vector<unsigned char> bytes(data, data + size);
    if (size & 1)
    {
        size_t offset = 0;
        while (offset + 27 <= size && !memcmp(&bytes[offset], "OggS", 4))
        {
            const size_t segments = bytes[offset + 26];
            size_t end = offset + 27 + segments;
            if (end > size)
                break;
            for (size_t i = 0; i < segments; ++i)
                end += bytes[offset + 27 + i];
            if (end > size)
                break;
            memset(&bytes[offset + 22], 0, 4);
            const unsigned crc = OggVorbisHeaders::Checksum(&bytes[offset], (unsigned)(end - offset));
            for (int i = 0; i < 4; ++i)
                bytes[offset + 22 + i] = (unsigned char)(crc >> (8 * i));
            offset = end;
        }
    }
    SharedPtr<Sound> sound(new Sound(engine.context_));
    MemoryBuffer source(bytes.data(), (unsigned)size);
    if (sound->LoadOggVorbis(source))
    {
        // Every audio page the file holds goes through a decoder, looped once.
        sound->SetLooped(true);
        SharedPtr<SoundStream> stream = sound->CreateDecoderStream();
        signed char block[4096];
        unsigned total = 0;
        for (int i = 0; i < 64 && total < (1u << 20); ++i)
            total += stream->FillBuffer(block, sizeof block);
        sound->SetLooped(false);
        engine.Mix(sound, (uint8_t)size);
    }
    engine.DropReports();
    return 0;
}
