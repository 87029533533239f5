#include <Morvek/Audio/OggVorbisSoundStream.h>

#include <Morvek/Audio/Sound.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

namespace Morvek
{

OggVorbisSoundStream::OggVorbisSoundStream(const Sound* sound)
{
    SetSampleFormat(sound->GetIntFrequency(), true, sound->IsStereo());
    // A looped compressed sound rewinds forever; its loop range is not used.
    SetStopAtEnd(!sound->IsLooped());

    data_ = sound->GetData();
    dataSize_ = sound->GetDataSize();
    if (data_)
    {
        int error = 0;
        decoder_ = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(data_.Get()), (int)dataSize_, &error,
            nullptr);
    }
}

OggVorbisSoundStream::~OggVorbisSoundStream()
{
    if (decoder_)
        stb_vorbis_close(decoder_);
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
