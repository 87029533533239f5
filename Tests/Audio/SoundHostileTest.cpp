// Sound files that must not load: hostile and broken Ogg Vorbis containers and headers, WAV formats that would
// play wrong, and the crafted files of the fuzzer. Each fails with its reason and leaves the sound as it was.
#include "AudioTestSupport.h"

#include <Morvek/Audio/OggVorbisHeaders.h>
#include <Morvek/Audio/SoundStream.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>

#include <Common/PeakMemory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

void PutUInt32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = (char)(value >> (8 * i));
}

/// Offsets of the pages of an Ogg file, as far as they are whole.
std::vector<size_t> PageOffsets(const std::string& bytes)
{
    std::vector<size_t> offsets;
    size_t offset = 0;
    while (offset + 27 <= bytes.size() && !bytes.compare(offset, 4, "OggS"))
    {
        const unsigned segments = (unsigned char)bytes[offset + 26];
        if (offset + 27 + segments > bytes.size())
            break;
        size_t end = offset + 27 + segments;
        for (unsigned i = 0; i < segments; ++i)
            end += (unsigned char)bytes[offset + 27 + i];
        if (end > bytes.size())
            break;
        offsets.push_back(offset);
        offset = end;
    }
    return offsets;
}

/// Where the data of a page begins.
size_t PageData(const std::string& bytes, size_t page) { return page + 27 + (unsigned char)bytes[page + 26]; }

/// The file with the checksum of every whole page recomputed, as an editor of the file would leave it.
std::string WithChecksums(std::string bytes)
{
    for (size_t page : PageOffsets(bytes))
    {
        size_t end = PageData(bytes, page);
        for (unsigned i = 0; i < (unsigned char)bytes[page + 26]; ++i)
            end += (unsigned char)bytes[page + 27 + i];
        PutUInt32(bytes, page + 22, 0);
        PutUInt32(bytes, page + 22,
            OggVorbisHeaders::Checksum(reinterpret_cast<const unsigned char*>(bytes.data() + page),
                (unsigned)(end - page)));
    }
    return bytes;
}

/// The file with the pages after the first that hold the comment and setup headers split into pages of at most
/// the given number of segments, as another encoder may write them: packets then continue across pages.
std::string Repaginated(const std::string& bytes, unsigned maxSegments)
{
    const std::vector<size_t> pages = PageOffsets(bytes);
    OggVorbisHeaders headers;
    headers.Parse(reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned)bytes.size());
    std::string out = bytes.substr(0, pages[1]);
    std::vector<unsigned char> lacing;
    std::string data;
    size_t page = 1;
    for (; page < pages.size() && pages[page] < headers.GetHeaderBytes(); ++page)
    {
        const size_t offset = pages[page];
        const unsigned segments = (unsigned char)bytes[offset + 26];
        size_t position = PageData(bytes, offset);
        for (unsigned i = 0; i < segments; ++i)
        {
            const unsigned char length = (unsigned char)bytes[offset + 27 + i];
            lacing.push_back(length);
            data += bytes.substr(position, length);
            position += length;
        }
    }
    const std::string header = bytes.substr(pages[1], 27);
    uint32_t sequence = 1;
    bool continued = false;
    size_t dataPosition = 0;
    for (size_t first = 0; first < lacing.size(); first += maxSegments)
    {
        const size_t count = std::min<size_t>(maxSegments, lacing.size() - first);
        std::string pageBytes = header;
        pageBytes[5] = continued ? 1 : 0;
        PutUInt32(pageBytes, 18, sequence++);
        pageBytes[26] = (char)count;
        size_t length = 0;
        for (size_t i = first; i < first + count; ++i)
        {
            pageBytes += (char)lacing[i];
            length += lacing[i];
        }
        pageBytes += data.substr(dataPosition, length);
        dataPosition += length;
        continued = lacing[first + count - 1] == 255;
        out += pageBytes;
    }
    // Audio pages keep their own sequence numbers: the decoder does not check them.
    out += bytes.substr(page < pages.size() ? pages[page] : bytes.size());
    return WithChecksums(out);
}

struct Refusal
{
    const char* what_;
    std::string bytes_;
    /// A part of the reported reason.
    const char* reason_;
};

/// Broken forms of a valid stereo file, each with the reason it is refused for.
std::vector<Refusal> OggRefusals()
{
    const std::string valid = ReadBytes(FixturePath("stereo44100.ogg"));
    const std::vector<size_t> pages = PageOffsets(valid);
    if (pages.size() < 3)
        return {};
    // The identification header is the data of the first page, the comment header begins the second page's.
    const size_t id = PageData(valid, pages[0]);
    const size_t comment = PageData(valid, pages[1]);
    const uint32_t vendorLength = (unsigned char)valid[comment + 7] | (unsigned char)valid[comment + 8] << 8;
    OggVorbisHeaders headers;
    headers.Parse(reinterpret_cast<const unsigned char*>(valid.data()), (unsigned)valid.size());
    const size_t setup = valid.find("\x05vorbis", comment + 7);

    auto edit = [&valid](size_t offset, const std::string& bytes) {
        std::string ret = valid;
        ret.replace(offset, bytes.size(), bytes);
        return WithChecksums(ret);
    };
    auto editUInt32 = [&valid](size_t offset, uint32_t value) {
        std::string ret = valid;
        PutUInt32(ret, offset, value);
        return WithChecksums(ret);
    };
    // One comment, claimed as nearly 4 GB long.
    std::string withComment = valid;
    PutUInt32(withComment, comment + 11 + vendorLength, 1);
    PutUInt32(withComment, comment + 15 + vendorLength, 0xfffffffeu);
    withComment = WithChecksums(withComment);
    std::string badChecksum = valid;
    badChecksum[id + 20] ^= 1;

    return {
        {"not Ogg", "RIFF" + valid.substr(4), "not an Ogg file"},
        {"empty", "", "not an Ogg file"},
        {"bad checksum", badChecksum, "fails its checksum"},
        {"no first page flag", edit(pages[0] + 5, std::string(1, '\0')), "identification header"},
        {"not Vorbis", edit(id + 1, "vorbiz"), "not a Vorbis stream"},
        {"six channels", ReadBytes(FixturePath("surround.ogg")), "more than two channels"},
        {"no channels", edit(id + 11, std::string(1, '\0')), "no channels"},
        {"rate 0", editUInt32(id + 12, 0), "sample rate"},
        {"rate 4 GHz", editUInt32(id + 12, 0xffffffffu), "sample rate"},
        {"block sizes", edit(id + 28, "\x5e"), "block sizes"},
        // A vendor string claimed as 2 GB: the decoder library would allocate it and read it byte by byte.
        {"vendor length", editUInt32(comment + 7, 0x7ffffff0u), "runs past its packet"},
        {"comment count", editUInt32(comment + 11 + vendorLength, 0x40000000u), "runs past its packet"},
        {"comment length", withComment, "runs past its packet"},
        {"no setup header", setup == std::string::npos ? std::string() : edit(setup, "\x07"), "setup header"},
        {"cut in the headers", valid.substr(0, comment + 20), "ends within its header pages"},
        {"cut page header", valid.substr(0, pages[1] + 10), "ends within its header pages"},
        // Headers without audio: the decoder opens it but gives nothing.
        {"no audio", valid.substr(0, headers.GetHeaderBytes()), "gets no samples"},
    };
}

class SoundHostile : public ::testing::Test
{
protected:
    /// Everything a sound loaded from the bytes plays, decoded through its stream; empty when it does not load.
    std::string DecodeAll(const std::string& bytes)
    {
        SharedPtr<Sound> sound(new Sound(context_));
        MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
        DiagnosticCapture capture;
        if (!sound->LoadOggVorbis(buffer))
            return std::string();
        SharedPtr<SoundStream> stream = sound->CreateDecoderStream();
        std::string out;
        char block[4096];
        while (unsigned got = stream->FillBuffer(reinterpret_cast<signed char*>(block), sizeof block))
            out.append(block, got);
        return out;
    }

    /// Load the bytes into a sound that already holds a short mono sound; expect failure with the reason, the
    /// sound unchanged.
    void ExpectRefused(const std::string& what, const std::string& bytes, const char* reason, bool ogg)
    {
        SharedPtr<Sound> sound = MakeSound(context_, {1, 2}, 8000, false);
        const signed char* data = sound->GetStart();
        DiagnosticCapture capture;
        MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
        sound->SetName("Sounds/" + String(what.c_str()) + (ogg ? ".ogg" : ".wav"));
        EXPECT_FALSE(ogg ? sound->LoadOggVorbis(buffer) : sound->LoadWav(buffer)) << what;
        const std::string text = capture.GetText().CString();
        EXPECT_EQ(text.find("Sound 'Sounds/" + what), 0u) << what << ": " << text;
        EXPECT_NE(text.find(reason), std::string::npos) << what << ": " << text;
        EXPECT_EQ(text.find('\n'), std::string::npos) << what << ": reported once";
        EXPECT_EQ(sound->GetStart(), data) << what;
        EXPECT_EQ(sound->GetDataSize(), 4u) << what;
        EXPECT_FALSE(sound->IsCompressed()) << what;
        EXPECT_FALSE(sound->IsStereo()) << what;
        EXPECT_EQ(sound->GetIntFrequency(), 8000u) << what;
        capture.TakeText();
    }

    SharedPtr<Context> context_{new Context()};
};

}

TEST_F(SoundHostile, OggHeadersThatBreakTheRulesAreRefusedWithTheirReason)
{
    const std::vector<Refusal> cases = OggRefusals();
    ASSERT_EQ(cases.size(), 17u);
    for (const Refusal& c : cases)
        ExpectRefused(c.what_, c.bytes_, c.reason_, true);
}

TEST_F(SoundHostile, ValidOggFilesPassTheHeaderCheck)
{
    const struct
    {
        const char* name_;
        unsigned channels_;
        unsigned rate_;
    } files[] = {{"mono22050.ogg", 1, 22050}, {"stereo44100.ogg", 2, 44100}};
    for (const auto& file : files)
    {
        const std::string bytes = ReadBytes(FixturePath(file.name_));
        OggVorbisHeaders headers;
        ASSERT_TRUE(headers.Parse(reinterpret_cast<const unsigned char*>(bytes.data()), (unsigned)bytes.size()))
            << file.name_ << ": " << headers.GetError().CString();
        EXPECT_EQ(headers.GetChannels(), file.channels_);
        EXPECT_EQ(headers.GetSampleRate(), file.rate_);
        EXPECT_GT(headers.GetSetupSize(), 0u);
        EXPECT_LT(headers.GetHeaderBytes(), bytes.size());
        // The decoder's allowance: a fixed part and a small multiple of the header pages.
        EXPECT_LE(headers.GetDecoderMemoryLimit(), (1u << 20) + 16 * headers.GetHeaderBytes());
        // Recomputing the checksums changes nothing in a valid file.
        EXPECT_EQ(WithChecksums(bytes), bytes);
    }
}

TEST_F(SoundHostile, HeadersContinuedAcrossPagesStillLoad)
{
    for (const char* name : {"mono22050.ogg", "stereo44100.ogg"})
    {
        const std::string bytes = ReadBytes(FixturePath(name));
        const std::string expected = DecodeAll(bytes);
        ASSERT_FALSE(expected.empty()) << name;
        for (unsigned maxSegments : {1u, 2u, 7u, 255u})
        {
            const std::string paged = Repaginated(bytes, maxSegments);
            // More pages, each with its own header.
            if (maxSegments < 255u)
            {
                ASSERT_GT(paged.size(), bytes.size()) << name << " " << maxSegments;
            }
            EXPECT_EQ(DecodeAll(paged), expected) << name << " " << maxSegments;
        }
    }
}

TEST_F(SoundHostile, RefusedOggThroughTheCacheNamesTheFileAndKeepsTheResource)
{
    AudioContext audio;
    ResourceCache* cache = audio.context_->GetSubsystem<ResourceCache>();
    const std::string valid = ReadBytes(FixturePath("mono22050.ogg"));
    audio.WriteResource("Sounds/tone.ogg", valid);
    SharedPtr<Sound> sound(cache->GetResource<Sound>("Sounds/tone.ogg"));
    ASSERT_TRUE(sound);
    const signed char* data = sound->GetStart();

    // The file is replaced by one whose headers ask for a 2 GB vendor string; the reload fails.
    const std::vector<Refusal> cases = OggRefusals();
    ASSERT_FALSE(cases.empty());
    audio.WriteResource("Sounds/tone.ogg", cases[10].bytes_);
    DiagnosticCapture capture;
    EXPECT_FALSE(cache->ReloadResource(sound));
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Sound 'Sounds/tone.ogg': a comment header length runs past its packet");
    EXPECT_EQ(sound->GetStart(), data);
    EXPECT_TRUE(sound->IsCompressed());
    EXPECT_EQ(sound->GetIntFrequency(), 22050u);
    EXPECT_TRUE(sound->CreateDecoderStream());
}

TEST_F(SoundHostile, CraftedFilesOfTheFuzzerFailWithinBoundedMemory)
{
    // Files that made the decoder library free what it never allocated, or allocate gigabytes a header length
    // claimed, when it read them unchecked.
    std::vector<std::string> names;
    const std::string dir = FixturePath("");
    if (DIR* handle = opendir(dir.c_str()))
    {
        while (dirent* entry = readdir(handle))
        {
            if (!strncmp(entry->d_name, "crafted-", 8))
                names.push_back(entry->d_name);
        }
        closedir(handle);
    }
    ASSERT_GE(names.size(), 4u);

    const uint64_t peakBefore = MorvekTest::PeakResidentBytes();
    for (const std::string& name : names)
    {
        const std::string bytes = ReadBytes(FixturePath(name));
        ASSERT_FALSE(bytes.empty()) << name;
        SharedPtr<Sound> sound(new Sound(context_));
        DiagnosticCapture capture;
        MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
        sound->SetName(name.c_str());
        EXPECT_FALSE(sound->LoadOggVorbis(buffer)) << name;
        EXPECT_EQ(capture.GetText().Find("Sound '" + String(name.c_str()) + "': "), 0u) << name;
        EXPECT_FALSE(sound->GetStart()) << name;
        capture.TakeText();
    }
    EXPECT_LT(MorvekTest::PeakResidentBytes() - peakBefore, 64u << 20);
}

TEST_F(SoundHostile, WavFormatsThatWouldPlayWrongAreRefused)
{
    const std::string data(24, '\x10');
    const struct
    {
        const char* what_;
        std::string bytes_;
        const char* reason_;
    } cases[] = {
        {"bits24", MakeWav(1, 24, 44100, data), "24-bit samples"},
        {"bits32", MakeWav(2, 32, 44100, data), "32-bit samples"},
        {"bits4", MakeWav(1, 4, 44100, data), "4-bit samples"},
        {"channels3", MakeWav(3, 16, 44100, data), "3 channels"},
        {"channels6", MakeWav(6, 16, 48000, data), "6 channels"},
        {"channels0", MakeWav(0, 16, 48000, data), "0 channels"},
        {"float", MakeWav({{"fmt ", FormatChunk(2, 32, 44100, 3)}, {"data", data}}), "format tag 3"},
        {"extensible", MakeWav({{"fmt ", FormatChunk(2, 16, 44100, 0xfffe)}, {"data", data}}), "format tag 65534"},
        {"noriff", "RIFX" + MakeWav(1, 16, 8000, data).substr(4), "no RIFF WAVE header"},
        {"nofmt", MakeWav({{"data", data}}), "no format chunk"},
        {"nodata", MakeWav({{"fmt ", FormatChunk(1, 16, 8000)}}), "no data chunk"},
        {"shortfmt", MakeWav({{"fmt ", FormatChunk(1, 16, 8000).substr(0, 12)}, {"data", data}}),
            "a format chunk of 12 bytes"},
    };
    for (const auto& c : cases)
        ExpectRefused(c.what_, c.bytes_, c.reason_, false);
}

TEST_F(SoundHostile, WavChunksHonourThePadByteAfterAnOddLength)
{
    const std::string samples = SampleBytes({1000, -1000, 7});
    const struct
    {
        const char* what_;
        std::string bytes_;
    } cases[] = {
        // A valid file: each odd-length chunk is followed by its pad byte.
        {"padded before fmt",
            MakeWav({{"LIST", std::string("abc\0", 4), 3}, {"fmt ", FormatChunk(1, 16, 8000)}, {"data", samples}})},
        {"padded before data",
            MakeWav({{"fmt ", FormatChunk(1, 16, 8000)}, {"junk", std::string("abcde\0", 6), 5}, {"data", samples}})},
        {"padded format chunk",
            MakeWav({{"fmt ", FormatChunk(1, 16, 8000) + std::string("x\0", 2), 17}, {"data", samples}})},
        // Some writers leave the pad byte out; such files played before and still do.
        {"unpadded", MakeWav({{"junk", "abcde"}, {"fmt ", FormatChunk(1, 16, 8000)}, {"data", samples}})},
    };
    for (const auto& c : cases)
    {
        SharedPtr<Sound> sound(new Sound(context_));
        MemoryBuffer buffer(c.bytes_.data(), (unsigned)c.bytes_.size());
        ASSERT_TRUE(sound->LoadWav(buffer)) << c.what_;
        EXPECT_EQ(sound->GetIntFrequency(), 8000u) << c.what_;
        ASSERT_EQ(sound->GetDataSize(), 6u) << c.what_;
        EXPECT_EQ(0, memcmp(sound->GetStart(), samples.data(), 6)) << c.what_;
    }
}
