#include <Morvek/Audio/OggVorbisSoundStream.h>

#include <Morvek/Audio/Sound.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <cstdlib>

namespace Morvek
{

OggVorbisSoundStream::OggVorbisSoundStream(const Sound* sound)
{
    SetSampleFormat(sound->GetIntFrequency(), true, sound->IsStereo());
    // A looped compressed sound rewinds forever; its loop range is not used.
    SetStopAtEnd(!sound->IsLooped());

    data_ = sound->GetData();
    dataSize_ = sound->GetDataSize();
    // The data passed the sound's header check; the decoder works in the memory that check allowed it, so it
    // allocates nothing while it plays and never more than the file can need.
    const unsigned memorySize = sound->GetDecoderMemory();
    if (data_ && memorySize)
        decoderMemory_ = static_cast<char*>(calloc(memorySize, 1));
    if (decoderMemory_)
    {
        const stb_vorbis_alloc alloc{decoderMemory_, (int)memorySize};
        int error = 0;
        decoder_ =
            stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(data_.Get()), (int)dataSize_, &error, &alloc);
    }
}

OggVorbisSoundStream::~OggVorbisSoundStream()
{
    if (decoder_)
        stb_vorbis_close(decoder_);
    free(decoderMemory_);
}

unsigned OggVorbisSoundStream::FillBuffer(signed char* dest, unsigned size)
{
    if (!decoder_)
        return 0;

    unsigned written = Decode(dest, size);
    if (written < size && !GetStopAtEnd())
    {
        stb_vorbis_seek_start(decoder_);
        written += Decode(dest + written, size - written);
    }
    return written;
}

unsigned OggVorbisSoundStream::Decode(signed char* dest, unsigned size)
{
    const int channels = IsStereo() ? 2 : 1;
    const unsigned maxSamples = size / 2;
    if (maxSamples < (unsigned)channels)
        return 0;
    const int frames =
        stb_vorbis_get_samples_short_interleaved(decoder_, channels, reinterpret_cast<short*>(dest), (int)maxSamples);
    return (unsigned)frames * (unsigned)channels * 2u;
}

}
