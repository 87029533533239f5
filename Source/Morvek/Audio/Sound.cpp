#include <Morvek/Audio/Sound.h>

#include <Morvek/Audio/Audio.h>
#include <Morvek/Audio/OggVorbisHeaders.h>
#include <Morvek/Audio/OggVorbisSoundStream.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Morvek
{

namespace
{

/// Bytes after the sample data that interpolating mixers may read.
const unsigned GUARD_BYTES = 4;

/// Holds the Audio mutex, when an Audio subsystem exists, while a sound changes what the mixer reads.
class MixerDataLock
{
public:
    explicit MixerDataLock(const Object* owner) : audio_(owner->GetSubsystem<Audio>())
    {
        if (audio_)
            audio_->GetMutex().Acquire();
    }
    ~MixerDataLock()
    {
        if (audio_)
            audio_->GetMutex().Release();
    }
    MixerDataLock(const MixerDataLock&) = delete;
    MixerDataLock& operator=(const MixerDataLock&) = delete;

private:
    Audio* audio_;
};

/// Zeroed sample storage with its guard bytes.
SharedArrayPtr<signed char> NewSampleData(unsigned size)
{
    return SharedArrayPtr<signed char>(new signed char[(size_t)size + GUARD_BYTES]());
}

/// Whether the four bytes at the position could be a chunk ID: printable ASCII.
bool IsChunkIdAt(Deserializer& source, uint64_t position)
{
    if (position + 8 > source.GetSize())
        return false;
    const unsigned saved = source.GetPosition();
    source.Seek((unsigned)position);
    unsigned char id[4];
    const bool read = source.Read(id, 4) == 4;
    source.Seek(saved);
    if (!read)
        return false;
    for (unsigned char c : id)
    {
        if (c < 0x20 || c > 0x7e)
            return false;
    }
    return true;
}

/// Where the chunk after one that ends at the position begins. A chunk of odd length is followed by a pad byte;
/// a few writers leave it out, so the unpadded position is taken when only it holds something like a chunk ID.
uint64_t NextChunkStart(Deserializer& source, uint64_t end, unsigned length)
{
    if (!(length & 1) || IsChunkIdAt(source, end + 1) || !IsChunkIdAt(source, end))
        return end + (length & 1);
    return end;
}

/// Read a chunk header at a time until the chunk with the ID; each other chunk is skipped by its length and pad
/// byte. False at the end of the stream or at a zero-length chunk.
bool FindChunk(Deserializer& source, const char* id, unsigned& length)
{
    for (;;)
    {
        const String chunkId = source.ReadFileID();
        length = source.ReadUInt();
        if (chunkId == id)
            return true;
        // Lengths near 4 GB must not wrap the position back to the start of the stream.
        const uint64_t end = (uint64_t)source.GetPosition() + length;
        if (!length || end >= source.GetSize())
            return false;
        const uint64_t next = NextChunkStart(source, end, length);
        if (next >= source.GetSize())
            return false;
        source.Seek((unsigned)next);
    }
}

/// Memory the decoder library works in, zeroed: its allocations come from here, so a hostile file cannot make it
/// take more, and on a failed open it frees nothing.
struct DecoderMemory
{
    explicit DecoderMemory(unsigned size) : memory_(static_cast<char*>(calloc(size, 1)), &free), size_(size) {}
    std::unique_ptr<char, decltype(&free)> memory_;
    unsigned size_;
};

}

Sound::Sound(Context* context) : Resource(context) {}

Sound::~Sound() = default;

void Sound::RegisterObject(Context* context) { context->RegisterFactory<Sound>(); }

bool Sound::BeginLoad(Deserializer& source)
{
    const String extension = GetExtension(source.GetName());
    bool success;
    if (extension == ".ogg")
        success = LoadOggVorbis(source);
    else if (extension == ".wav")
        success = LoadWav(source);
    else
        success = LoadRaw(source);

    if (success)
        LoadParameters(source.GetName());
    return success;
}

const String& Sound::GetLoadName(Deserializer& source) const
{
    return source.GetName().Empty() ? GetName() : source.GetName();
}

bool Sound::LoadOggVorbis(Deserializer& source)
{
    const unsigned size = source.GetSize() - source.GetPosition();
    if (size > INT_MAX)
    {
        ReportFailure("Sound", GetLoadName(source), "larger than 2 GB");
        return false;
    }
    // Guard bytes too: a later SetSampleFormat turns the bytes into plain samples.
    SharedArrayPtr<signed char> data = NewSampleData(size);
    if (source.Read(data.Get(), size) != size)
    {
        ReportFailure("Sound", GetLoadName(source), "the file could not be read whole");
        return false;
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(data.Get());

    // The decoder library trusts the headers; what it must not see is refused here.
    OggVorbisHeaders headers;
    if (!headers.Parse(bytes, size))
    {
        ReportFailure("Sound", GetLoadName(source), headers.GetError());
        return false;
    }
    DecoderMemory memory(headers.GetDecoderMemoryLimit());
    if (!memory.memory_)
    {
        ReportFailure("Sound", GetLoadName(source), "no memory for its decoder");
        return false;
    }
    const stb_vorbis_alloc alloc{memory.memory_.get(), (int)memory.size_};
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_memory(bytes, (int)size, &error, &alloc);
    if (!decoder)
    {
        ReportFailure("Sound", GetLoadName(source),
            error == VORBIS_outofmem ? String("its headers ask the decoder for more memory than the file can need")
                                     : ToString("the decoder cannot open it (error %d)", error));
        return false;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(decoder);
    const float length = stb_vorbis_stream_length_in_seconds(decoder);
    // Some files open but give no samples: such a sound would play silence.
    short firstFrame[2];
    const int frames = stb_vorbis_get_samples_short_interleaved(decoder, info.channels, firstFrame, info.channels);
    stb_vorbis_close(decoder);
    if (frames <= 0)
    {
        ReportFailure("Sound", GetLoadName(source), "the decoder gets no samples from it");
        return false;
    }

    {
        MixerDataLock lock(this);
        data_ = data;
        dataSize_ = size;
        frequency_ = info.sample_rate;
        stereo_ = info.channels > 1;
        sixteenBit_ = true;
        compressed_ = true;
        compressedLength_ = length;
        decoderMemory_ = memory.size_;
        // A compressed sound plays through its decoder; only the looped flag of the loop fields applies.
        repeat_ = nullptr;
        end_ = nullptr;
    }
    SetMemoryUse(size);
    return true;
}

bool Sound::LoadWav(Deserializer& source)
{
    const String fileId = source.ReadFileID();
    source.ReadUInt();
    if (fileId != "RIFF" || source.ReadFileID() != "WAVE")
    {
        ReportFailure("Sound", GetLoadName(source), "no RIFF WAVE header");
        return false;
    }

    unsigned length;
    if (!FindChunk(source, "fmt ", length))
    {
        ReportFailure("Sound", GetLoadName(source), "no format chunk");
        return false;
    }
    // A shorter chunk cannot hold the fields below.
    if (length < 16)
    {
        ReportFailure("Sound", GetLoadName(source), ToString("a format chunk of %u bytes", length));
        return false;
    }
    const unsigned formatStart = source.GetPosition();
    const unsigned short formatTag = source.ReadUShort();
    const unsigned short channels = source.ReadUShort();
    const unsigned frequency = source.ReadUInt();
    source.ReadUInt();
    source.ReadUShort();
    const unsigned short bits = source.ReadUShort();
    const uint64_t formatEnd = NextChunkStart(source, (uint64_t)formatStart + length, length);
    source.Seek(formatEnd < source.GetSize() ? (unsigned)formatEnd : source.GetSize());
    if (formatTag != 1)
    {
        ReportFailure("Sound", GetLoadName(source), ToString("format tag %u (only PCM plays)", (unsigned)formatTag));
        return false;
    }
    // Other depths and channel layouts would play as noise or interleaved as mono.
    if (bits != 8 && bits != 16)
    {
        ReportFailure("Sound", GetLoadName(source),
            ToString("%u-bit samples (only 8 and 16 bits play)", (unsigned)bits));
        return false;
    }
    if (channels != 1 && channels != 2)
    {
        ReportFailure("Sound", GetLoadName(source),
            ToString("%u channels (only mono and stereo play)", (unsigned)channels));
        return false;
    }

    if (!FindChunk(source, "data", length))
    {
        ReportFailure("Sound", GetLoadName(source), "no data chunk");
        return false;
    }

    // A chunk that claims more than the stream holds is read as far as the stream goes.
    const unsigned size = Min(length, source.GetSize() - source.GetPosition());
    const bool sixteenBit = bits == 16;
    if (size)
    {
        SharedArrayPtr<signed char> data = NewSampleData(size);
        source.Read(data.Get(), size);
        // WAV keeps 8-bit samples unsigned.
        if (!sixteenBit)
        {
            for (unsigned i = 0; i < size; ++i)
                data[i] = (signed char)(unsigned char)((unsigned char)data[i] + 128u);
        }
        SetSamples(data, size);
    }
    SetSampleFormat(frequency, sixteenBit, channels == 2);
    return true;
}

bool Sound::LoadRaw(Deserializer& source)
{
    const unsigned size = source.GetSize() - source.GetPosition();
    if (!size)
        return true;
    SharedArrayPtr<signed char> data = NewSampleData(size);
    if (source.Read(data.Get(), size) != size)
    {
        ReportFailure("Sound", GetLoadName(source), "the file could not be read whole");
        return false;
    }
    SetSamples(data, size);
    return true;
}

void Sound::AllocateSamples(unsigned size)
{
    if (size)
        SetSamples(NewSampleData(size), size);
}

void Sound::SetSamples(const SharedArrayPtr<signed char>& data, unsigned size)
{
    {
        MixerDataLock lock(this);
        data_ = data;
        dataSize_ = size;
        compressed_ = false;
        decoderMemory_ = 0;
        SetPlayRange(false, 0, size);
    }
    SetMemoryUse((unsigned)Min<uint64_t>((uint64_t)size + GUARD_BYTES, UINT_MAX));
}

void Sound::SetSampleFormat(unsigned frequency, bool sixteenBit, bool stereo)
{
    MixerDataLock lock(this);
    frequency_ = frequency;
    sixteenBit_ = sixteenBit;
    stereo_ = stereo;
    compressed_ = false;
    // Keep the loop start and the end on whole frames of the new format.
    if (data_)
        SetPlayRange(looped_, repeat_ ? (unsigned)(repeat_ - data_.Get()) : 0,
            end_ ? (unsigned)(end_ - data_.Get()) : dataSize_);
}

void Sound::SetLooped(bool enable)
{
    if (enable)
        SetLoopRange(0, dataSize_);
    else
    {
        MixerDataLock lock(this);
        looped_ = false;
        if (!compressed_ && data_)
            SetPlayRange(false, repeat_ ? (unsigned)(repeat_ - data_.Get()) : 0, dataSize_);
    }
}

void Sound::SetLoopRange(unsigned repeatOffset, unsigned endOffset)
{
    MixerDataLock lock(this);
    if (compressed_)
        looped_ = true;
    else if (data_)
        SetPlayRange(true, repeatOffset, endOffset);
}

void Sound::SetPlayRange(bool looped, unsigned repeatOffset, unsigned endOffset)
{
    const unsigned sampleSize = GetSampleSize();
    repeatOffset = Min(repeatOffset, dataSize_) / sampleSize * sampleSize;
    endOffset = Min(endOffset, dataSize_) / sampleSize * sampleSize;
    // The mixers wrap by the loop length, which must be positive.
    if (looped && repeatOffset >= endOffset)
        looped = false;
    if (!looped)
        endOffset = dataSize_ / sampleSize * sampleSize;

    looped_ = looped;
    repeat_ = data_.Get() + repeatOffset;
    end_ = data_.Get() + endOffset;
    UpdateGuardBytes();
}

void Sound::UpdateGuardBytes()
{
    if (!data_ || compressed_)
        return;
    if (looped_)
        memmove(end_, repeat_, GUARD_BYTES);
    else
        memset(end_, 0, GUARD_BYTES);
}

SharedPtr<SoundStream> Sound::CreateDecoderStream() const
{
    if (!compressed_)
        return SharedPtr<SoundStream>();
    return SharedPtr<SoundStream>(new OggVorbisSoundStream(this));
}

float Sound::GetLength() const
{
    if (compressed_)
        return compressedLength_;
    if (!frequency_)
        return 0.0f;
    return (float)dataSize_ / (float)GetSampleSize() / (float)frequency_;
}

unsigned Sound::GetSampleSize() const { return (sixteenBit_ ? 2u : 1u) * (stereo_ ? 2u : 1u); }

void Sound::LoadParameters(const String& fileName)
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;
    SharedPtr<XMLFile> file = cache->GetTempResource<XMLFile>(ReplaceExtension(fileName, ".xml"), false);
    if (!file)
        return;

    for (XMLElement element = file->GetRoot().GetChild(); element; element = element.GetNext())
    {
        const String name = element.GetName();
        if (name == "format" && !compressed_)
        {
            unsigned frequency = frequency_;
            bool sixteenBit = sixteenBit_;
            bool stereo = stereo_;
            if (element.HasAttribute("frequency"))
                frequency = (unsigned)Max(element.GetInt("frequency"), 0);
            if (element.HasAttribute("sixteenbit"))
                sixteenBit = element.GetBool("sixteenbit");
            if (element.HasAttribute("16bit"))
                sixteenBit = element.GetBool("16bit");
            if (element.HasAttribute("stereo"))
                stereo = element.GetBool("stereo");
            SetSampleFormat(frequency, sixteenBit, stereo);
        }
        else if (name == "loop")
        {
            if (element.HasAttribute("enable"))
                SetLooped(element.GetBool("enable"));
            if (element.HasAttribute("start") && element.HasAttribute("end"))
                SetLoopRange((unsigned)element.GetInt("start"), (unsigned)element.GetInt("end"));
        }
    }
}

}
