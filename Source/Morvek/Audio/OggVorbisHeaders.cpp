#include <Morvek/Audio/OggVorbisHeaders.h>

#include <Morvek/Foundation/MathDefs.h>

#include <cstdint>
#include <cstring>

namespace Morvek
{

namespace
{

/// Bytes of a page header before its segment table.
const unsigned PAGE_HEADER_SIZE = 27;
const unsigned char CONTINUED_PACKET = 0x01;
const unsigned char FIRST_PAGE = 0x02;
const unsigned char LAST_PAGE = 0x04;
/// Bytes of the identification packet.
const unsigned IDENTIFICATION_SIZE = 30;
/// Type byte and "vorbis" at the start of every header packet.
const unsigned PACKET_PREFIX_SIZE = 7;
/// Sample rates outside this range are no sound anyone means to play.
const unsigned MIN_SAMPLE_RATE = 1000;
const unsigned MAX_SAMPLE_RATE = 384000;
/// What the decoder library may use besides a multiple of the header bytes: its decoding buffers for two
/// channels of the longest block and the tables of the block sizes come to about a third of this.
const unsigned DECODER_MEMORY_BASE = 1u << 20;
/// The decoder library's codebooks and copied comments take a few times the bytes that describe them.
const unsigned DECODER_MEMORY_PER_HEADER_BYTE = 16;
/// Header packets longer than this are no Vorbis stream anyone encoded.
const unsigned MAX_HEADER_BYTES = 16u << 20;

struct ChecksumTable
{
    ChecksumTable()
    {
        for (unsigned i = 0; i < 256; ++i)
        {
            uint32_t value = (uint32_t)i << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = value & 0x80000000u ? (value << 1) ^ 0x04c11db7u : value << 1;
            values_[i] = value;
        }
    }
    uint32_t values_[256];
};

const ChecksumTable checksumTable;

inline uint32_t ReadUInt32(const unsigned char* data)
{
    return (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24;
}

inline bool HasPrefix(const unsigned char* packet, unsigned size, unsigned char type)
{
    return size >= PACKET_PREFIX_SIZE && packet[0] == type && !memcmp(packet + 1, "vorbis", 6);
}

/// One page of the file, its header checked.
struct Page
{
    unsigned char flags_;
    uint32_t serial_;
    const unsigned char* segments_;
    unsigned segmentCount_;
    /// Offset of the page's data within the file, and of the next page.
    unsigned dataStart_;
    unsigned end_;
};

/// Read and check the page at the offset; the reason in error when it is no whole, intact page.
bool ReadPage(const unsigned char* data, unsigned size, unsigned offset, Page& page, const char*& error)
{
    if (size - offset < PAGE_HEADER_SIZE)
    {
        error = "the file ends within its header pages";
        return false;
    }
    const unsigned char* header = data + offset;
    if (memcmp(header, "OggS", 4) || header[4] != 0)
    {
        error = "no Ogg page where one must begin";
        return false;
    }
    page.flags_ = header[5];
    page.serial_ = ReadUInt32(header + 14);
    page.segmentCount_ = header[26];
    page.segments_ = header + PAGE_HEADER_SIZE;
    if (size - offset - PAGE_HEADER_SIZE < page.segmentCount_)
    {
        error = "the file ends within its header pages";
        return false;
    }
    unsigned dataSize = 0;
    for (unsigned i = 0; i < page.segmentCount_; ++i)
        dataSize += page.segments_[i];
    page.dataStart_ = offset + PAGE_HEADER_SIZE + page.segmentCount_;
    if (size - page.dataStart_ < dataSize)
    {
        error = "the file ends within its header pages";
        return false;
    }
    page.end_ = page.dataStart_ + dataSize;

    // The checksum covers the whole page with its own field taken as zero.
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    uint32_t crc = OggVorbisHeaders::Checksum(header, 22);
    crc = OggVorbisHeaders::Checksum(zeros, 4, crc);
    crc = OggVorbisHeaders::Checksum(header + 26, page.end_ - offset - 26, crc);
    if (crc != ReadUInt32(header + 22))
    {
        error = "a header page fails its checksum";
        return false;
    }
    return true;
}

/// Check the comment packet: every length within the packet, then the framing bit.
const char* CheckComments(const unsigned char* packet, unsigned size)
{
    const char* const overrun = "a comment header length runs past its packet";
    unsigned position = PACKET_PREFIX_SIZE;
    if (size - position < 4)
        return overrun;
    const uint32_t vendorLength = ReadUInt32(packet + position);
    position += 4;
    if (vendorLength > size - position)
        return overrun;
    position += vendorLength;
    if (size - position < 4)
        return overrun;
    const uint32_t count = ReadUInt32(packet + position);
    position += 4;
    if (count > (size - position) / 4)
        return overrun;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (size - position < 4)
            return overrun;
        const uint32_t length = ReadUInt32(packet + position);
        position += 4;
        if (length > size - position)
            return overrun;
        position += length;
    }
    if (position >= size || !(packet[position] & 1))
        return "the comment header has no framing bit";
    return nullptr;
}

}

unsigned OggVorbisHeaders::Checksum(const unsigned char* data, unsigned size, unsigned crc)
{
    uint32_t value = crc;
    for (unsigned i = 0; i < size; ++i)
        value = (value << 8) ^ checksumTable.values_[((value >> 24) ^ data[i]) & 0xff];
    return value;
}

bool OggVorbisHeaders::Fail(const char* reason)
{
    error_ = reason;
    return false;
}

bool OggVorbisHeaders::Parse(const unsigned char* data, unsigned size)
{
    error_.Clear();
    channels_ = sampleRate_ = longBlockSize_ = setupSize_ = headerBytes_ = 0;
    if (!data || size < 4 || memcmp(data, "OggS", 4))
        return Fail("not an Ogg file");

    const char* error = nullptr;
    Page page;
    if (!ReadPage(data, size, 0, page, error))
        return Fail(error);
    // The identification packet stands alone on the stream's first page.
    if (!(page.flags_ & FIRST_PAGE) || (page.flags_ & (CONTINUED_PACKET | LAST_PAGE)) || page.segmentCount_ != 1 ||
        page.segments_[0] != IDENTIFICATION_SIZE)
        return Fail("the first page does not hold a Vorbis identification header");
    const unsigned char* id = data + page.dataStart_;
    if (!HasPrefix(id, IDENTIFICATION_SIZE, 1))
        return Fail("not a Vorbis stream");
    if (ReadUInt32(id + 7) != 0)
        return Fail("an unknown Vorbis version");
    channels_ = id[11];
    if (channels_ < 1 || channels_ > 2)
        return Fail(channels_ ? "more than two channels (only mono and stereo play)" : "no channels");
    sampleRate_ = ReadUInt32(id + 12);
    if (sampleRate_ < MIN_SAMPLE_RATE || sampleRate_ > MAX_SAMPLE_RATE)
        return Fail("a sample rate outside 1000..384000 Hz");
    const unsigned shortLog = id[28] & 15;
    const unsigned longLog = id[28] >> 4;
    if (shortLog < 6 || longLog > 13 || shortLog > longLog)
        return Fail("invalid block sizes");
    longBlockSize_ = 1u << longLog;
    if (!(id[29] & 1))
        return Fail("the identification header has no framing bit");
    const uint32_t serial = page.serial_;

    // The comment and setup packets follow on the next pages of the same stream, possibly across several.
    const unsigned char* packet = nullptr;
    unsigned packetSize = 0;
    // Where the packet being gathered lies when it is on one page; copied only when it spans pages.
    String gathered;
    bool spansPages = false;
    unsigned packetIndex = 1;
    unsigned offset = page.end_;
    while (packetIndex < 3)
    {
        if (offset >= size)
            return Fail("the file ends within its header pages");
        if (!ReadPage(data, size, offset, page, error))
            return Fail(error);
        if (page.serial_ != serial)
            return Fail("another stream interleaved with the Vorbis headers");
        const bool continues = (page.flags_ & CONTINUED_PACKET) != 0;
        if (continues != spansPages)
            return Fail(continues ? "a header page continues no packet" : "a header packet is cut off");
        if (page.flags_ & FIRST_PAGE)
            return Fail("a second stream start among the headers");

        unsigned position = page.dataStart_;
        for (unsigned i = 0; i < page.segmentCount_ && packetIndex < 3; ++i)
        {
            const unsigned length = page.segments_[i];
            if (!packetSize && !spansPages)
                packet = data + position;
            if (spansPages)
                gathered.Append(reinterpret_cast<const char*>(data + position), length);
            packetSize += length;
            position += length;
            if (packetSize > MAX_HEADER_BYTES)
                return Fail("a header packet of more than 16 MB");
            if (length == 255)
                continue;

            // A whole packet.
            const unsigned char* whole =
                spansPages ? reinterpret_cast<const unsigned char*>(gathered.CString()) : packet;
            if (packetIndex == 1)
            {
                if (!HasPrefix(whole, packetSize, 3))
                    return Fail("no Vorbis comment header after the identification header");
                if (const char* reason = CheckComments(whole, packetSize))
                    return Fail(reason);
            }
            else
            {
                if (!HasPrefix(whole, packetSize, 5))
                    return Fail("no Vorbis setup header after the comment header");
                setupSize_ = packetSize;
            }
            ++packetIndex;
            packetSize = 0;
            spansPages = false;
            gathered.Clear();
        }
        // A packet still open at the end of the page goes on in the next one.
        if (packetIndex < 3 && packetSize && !spansPages)
        {
            gathered.Append(reinterpret_cast<const char*>(packet), packetSize);
            spansPages = true;
        }
        if (packetIndex < 3 && (page.flags_ & LAST_PAGE))
            return Fail("the stream ends within its headers");
        offset = page.end_;
    }
    headerBytes_ = offset;
    return true;
}

unsigned OggVorbisHeaders::GetDecoderMemoryLimit() const
{
    return DECODER_MEMORY_BASE + Min(headerBytes_, MAX_HEADER_BYTES * 3) * DECODER_MEMORY_PER_HEADER_BYTE;
}

}
