// The engine's own check of an image file before the general image decoder reads it.
#include <Morvek/Resources/ImageFileCheck.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Morvek
{

namespace
{

/// The decoder refuses larger sides; what it refuses needs no check here.
constexpr int64_t MAX_DECODER_SIDE = 1 << 24;
/// Deflate's most compact code, a length of 258 and its distance in one bit each, expands 1032 times.
constexpr uint64_t MAX_DEFLATE_EXPANSION = 1032;
/// PNG chunk types.
constexpr uint32_t PNG_HEADER = 0x49484452;
constexpr uint32_t PNG_PALETTE = 0x504C5445;
constexpr uint32_t PNG_DATA = 0x49444154;
constexpr uint32_t PNG_END = 0x49454E44;
/// GIF code tables hold this many codes.
constexpr unsigned GIF_CODES = 8192;
/// Most pixels a GIF frame's codes describe per byte: a code of 12 bits stands for at most 4096 pixels.
constexpr uint64_t GIF_PIXELS_PER_CODE_BYTE = 2731;
/// A GIF canvas may have this many pixels per pixel of its frames; the rest of it is described by nothing.
constexpr uint64_t GIF_CANVAS_PER_FRAME_PIXEL = 4;
/// Longest header line the HDR reader keeps.
constexpr unsigned HDR_LINE = 1024;
/// Coefficients of a JPEG block, and the state of one that no scan has coded yet.
constexpr unsigned JPEG_COEFFICIENTS = 64;
constexpr int8_t JPEG_UNCODED = -1;

bool HasPrefix(const unsigned char* data, uint64_t size, const char* prefix)
{
    const size_t length = strlen(prefix);
    return size >= length && memcmp(data, prefix, length) == 0;
}

/// Reads as the decoder reads a file in memory: past the end it gets 0 and stays there.
struct Cursor
{
    unsigned Get() { return pos_ < size_ ? data_[pos_++] : 0; }
    bool AtEnd() const { return pos_ >= size_; }

    const unsigned char* data_;
    uint64_t size_;
    uint64_t pos_;
};

bool IsPnmSpace(unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

void SkipPnmSpace(Cursor& in, unsigned& c)
{
    for (;;)
    {
        while (!in.AtEnd() && IsPnmSpace(c))
            c = in.Get();
        if (in.AtEnd() || c != '#')
            return;
        while (!in.AtEnd() && c != '\n' && c != '\r')
            c = in.Get();
    }
}

/// A decimal number as the decoder reads it, into an int; -1 when it passes the int's range (the decoder's
/// arithmetic would overflow).
int64_t ReadPnmInteger(Cursor& in, unsigned& c)
{
    int64_t value = 0;
    while (!in.AtEnd() && c >= '0' && c <= '9')
    {
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return -1;
        c = in.Get();
    }
    return value;
}

/// One header line of an HDR file without its line break, as the decoder takes it: a C string, so that the line
/// ends at a NUL byte for it, though the bytes up to the line break are read and count towards its length limit.
String ReadHdrLine(Cursor& in)
{
    String line;
    unsigned length = 0;
    bool ended = false;
    unsigned c = in.Get();
    while (!in.AtEnd() && c != '\n')
    {
        ended = ended || c == 0;
        if (!ended)
            line += (char)c;
        if (++length == HDR_LINE - 1)
        {
            while (!in.AtEnd() && in.Get() != '\n')
            {
            }
            break;
        }
        c = in.Get();
    }
    return line;
}

/// Bytes per stored pixel of a TGA file, and whether it is 15/16-bit RGB; 0 for a depth the decoder refuses.
unsigned TgaComponents(unsigned bits, bool grey, bool& rgb16)
{
    rgb16 = false;
    switch (bits)
    {
    case 8:
        return 1;
    case 16:
        if (grey)
            return 2;
        rgb16 = true;
        return 3;
    case 15:
        rgb16 = true;
        return 3;
    case 24:
    case 32:
        return bits / 8;
    default:
        return 0;
    }
}

/// A JPEG scan's header: the frame components it codes and the coefficient bits.
struct JpegScan
{
    unsigned numComponents;
    /// Each component's place in the frame and its id.
    unsigned index[4];
    unsigned id[4];
    unsigned spectralStart;
    unsigned spectralEnd;
    unsigned approximationHigh;
    unsigned approximationLow;
};

/// Why a progressive scan does not follow the scans before it, whose coded bits codedFrom holds (the lowest bit
/// coded of each component's coefficients); empty when it does, and codedFrom then holds its bits too. Each bit of
/// a coefficient is coded once: a first scan codes the bits down to its Al, each refinement the next one down.
String FollowProgression(const JpegScan& scan, int8_t (*codedFrom)[JPEG_COEFFICIENTS])
{
    const unsigned high = scan.approximationHigh, low = scan.approximationLow;
    if (scan.spectralStart == 0 && scan.spectralEnd != 0)
        return "its progressive scan mixes the DC coefficient with AC ones";
    if (scan.spectralStart != 0 && scan.numComponents != 1)
        return "its progressive AC scan holds more than one component";
    if (high && low + 1 != high)
        return "its refinement scan does not code exactly one bit";
    for (unsigned i = 0; i < scan.numComponents; ++i)
    {
        int8_t* coded = codedFrom[scan.index[i]];
        const unsigned id = scan.id[i];
        // The decoder clears a block's AC coefficients when it decodes its first DC scan.
        if (scan.spectralStart && coded[0] == JPEG_UNCODED)
            return ToString("its scan codes AC coefficients of component %u before its DC coefficient", id);
        for (unsigned k = scan.spectralStart; k <= scan.spectralEnd; ++k)
        {
            if (coded[k] == JPEG_UNCODED ? high != 0 : high == 0 || (int)high > coded[k])
            {
                return ToString(coded[k] == JPEG_UNCODED
                        ? "its scan refines coefficient %u of component %u before coding it"
                        : "its scan codes a bit of coefficient %u of component %u a second time",
                    k, id);
            }
            if (coded[k] != JPEG_UNCODED && (int)high < coded[k])
                return ToString("its scan skips bits of coefficient %u of component %u", k, id);
        }
    }
    for (unsigned i = 0; i < scan.numComponents; ++i)
        memset(codedFrom[scan.index[i]] + scan.spectralStart, (int)low, scan.spectralEnd - scan.spectralStart + 1);
    return String();
}

/// The kind of JPEG a frame or table marker belongs to when the decoder reads no file of that kind; null for others.
const char* UnreadJpegKind(unsigned marker)
{
    switch (marker)
    {
    case 0xC3:
        return "lossless";
    case 0xC5:
    case 0xC6:
    case 0xDE:
    case 0xDF:
        return "hierarchical";
    case 0xC7:
        return "hierarchical and lossless";
    case 0xC9:
    case 0xCA:
    case 0xCC:
        return "arithmetic-coded";
    case 0xCB:
        return "lossless and arithmetic-coded";
    case 0xCD:
    case 0xCE:
        return "hierarchical and arithmetic-coded";
    case 0xCF:
        return "hierarchical, lossless and arithmetic-coded";
    default:
        return nullptr;
    }
}

bool IsPng(const unsigned char* data, uint64_t size) { return HasPrefix(data, size, "\x89PNG\r\n\x1a\n"); }

bool IsGif(const unsigned char* data, uint64_t size)
{
    return HasPrefix(data, size, "GIF8") && size >= 6 && (data[4] == '7' || data[4] == '9') && data[5] == 'a';
}

bool IsJpeg(const unsigned char* data, uint64_t size)
{
    if (size < 2 || data[0] != 0xFF)
        return false;
    uint64_t pos = 1;
    while (pos < size && data[pos] == 0xFF)
        ++pos;
    return pos < size && data[pos] == 0xD8;
}

bool IsPnm(const unsigned char* data, uint64_t size)
{
    return size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6');
}

bool IsHdr(const unsigned char* data, uint64_t size)
{
    return HasPrefix(data, size, "#?RADIANCE\n") || HasPrefix(data, size, "#?RGBE\n");
}

}

bool ImageFileCheck::Check(const unsigned char* data, unsigned size)
{
    data_ = data;
    size_ = data ? size : 0;
    width_ = 0;
    height_ = 0;
    formatName_ = "";
    shortPalette_ = false;
    corePalette_ = false;
    sampleMaxValue_ = 0;
    sampleOffset_ = 0;
    error_.Clear();

    // Tried in the order the decoder tries them, with its own tests, so that both see the same format.
    if (IsPng(data_, size_))
        return CheckPng();
    const uint32_t bmpHeader = Le32(14);
    if (Byte(0) == 'B' && Byte(1) == 'M' &&
        (bmpHeader == 12 || bmpHeader == 40 || bmpHeader == 56 || bmpHeader == 108 || bmpHeader == 124))
        return CheckBmp();
    if (IsGif(data_, size_))
        return CheckGif();
    if (HasPrefix(data_, size_, "8BPS"))
        return CheckPsd();
    if (Be32(0) == 0x5380F634 && Be32(88) == 0x50494354)
        return CheckPic();
    if (IsJpeg(data_, size_))
        return CheckJpeg();
    if (IsPnm(data_, size_))
        return CheckPnm();
    if (IsHdr(data_, size_))
        return CheckHdr();

    // TGA has no identifier: the decoder takes what has a plausible header.
    const unsigned mapped = Byte(1), type = Byte(2), bits = Byte(16);
    bool tga = mapped <= 1 && Le16(12) >= 1 && Le16(14) >= 1;
    if (mapped == 1)
    {
        const unsigned paletteBits = Byte(7);
        tga = tga && (type == 1 || type == 9) && (bits == 8 || bits == 16) &&
            (paletteBits == 8 || paletteBits == 15 || paletteBits == 16 || paletteBits == 24 || paletteBits == 32);
    }
    else
    {
        tga = tga && (type == 2 || type == 3 || type == 10 || type == 11) &&
            (bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32);
    }
    if (tga)
        return CheckTga();
    return Fail("it is not in an image format the engine reads");
}

bool ImageFileCheck::CheckPng()
{
    formatName_ = "PNG";
    uint64_t pos = 8;
    uint64_t compressedBytes = 0;
    bool header = false;
    bool shortPalette = false;
    unsigned bitDepth = 0;
    unsigned colorType = 0;
    // The decoder reads chunks up to the end chunk; each length is checked before the decoder would reserve it.
    for (;;)
    {
        if (pos + 8 > size_)
            return FailCut();
        const uint32_t length = Be32(pos);
        const uint32_t type = Be32(pos + 4);
        pos += 8;
        if (length > size_ - pos && type == PNG_DATA)
            return Fail(ToString("%s: its 'IDAT' chunk claims %u bytes", CUT_REASON, length));
        if (length > size_ - pos)
        {
            char name[5];
            for (int i = 0; i < 4; ++i)
            {
                const char c = (char)(type >> (24 - 8 * i));
                name[i] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? c : '?';
            }
            name[4] = 0;
            return FailPastEnd(ToString("'%s' chunk", name), length);
        }
        if (type == PNG_HEADER && length == 13 && !header)
        {
            width_ = Be32(pos);
            height_ = Be32(pos + 4);
            bitDepth = Byte(pos + 8);
            colorType = Byte(pos + 9);
            header = true;
        }
        else if (type == PNG_DATA)
            compressedBytes += length;
        else if (type == PNG_PALETTE && length < 3 * 256)
            shortPalette = true;
        else if (type == PNG_END)
            break;
        // The chunk's checksum follows its data.
        pos += (uint64_t)length + 4;
    }

    static const unsigned channelsByType[7] = {1, 0, 3, 1, 2, 0, 4};
    // The decoder refuses a file without a valid header or with absurd sides before it reserves anything.
    if (!header || colorType > 6 || !channelsByType[colorType] || bitDepth > 16 || width_ < 1 || height_ < 1 ||
        width_ > MAX_DECODER_SIDE || height_ > MAX_DECODER_SIDE)
        return true;
    if (!compressedBytes)
        return Fail("it holds no pixel data");
    shortPalette_ = shortPalette && colorType == 3;
    // The rows need at least their pixels' bits, and a deflate stream cannot grow beyond its bound.
    const uint64_t bits = (uint64_t)width_ * (uint64_t)height_ * channelsByType[colorType] * bitDepth;
    if ((bits + 7) / 8 > compressedBytes * MAX_DEFLATE_EXPANSION + MAX_DEFLATE_EXPANSION)
        return FailTooShort();
    return true;
}

bool ImageFileCheck::CheckBmp()
{
    formatName_ = "BMP";
    const uint32_t offset = Le32(10);
    const uint32_t headerSize = Le32(14);
    unsigned bitsPerPixel;
    // Signed, as the decoder reads it: it takes a negative value for no compression.
    int32_t compression = 0;
    if (headerSize == 12)
    {
        width_ = Le16(18);
        height_ = Le16(20);
        bitsPerPixel = Le16(24);
    }
    else
    {
        width_ = Le32(18);
        // Negative for rows stored from the top.
        height_ = std::abs((int64_t)(int32_t)Le32(22));
        bitsPerPixel = Le16(28);
        compression = (int32_t)Le32(30);
    }
    if (compression < 0)
        return Fail(ToString("its compression type %d is unknown", compression));
    if (width_ < 1 || height_ < 1 || width_ > MAX_DECODER_SIDE || height_ > MAX_DECODER_SIDE || compression == 1 ||
        compression == 2 || compression >= 4)
        return true;

    uint64_t rowBytes;
    switch (bitsPerPixel)
    {
    case 1:
        rowBytes = ((uint64_t)width_ + 7) / 8;
        break;
    case 4:
        rowBytes = ((uint64_t)width_ + 1) / 2;
        break;
    case 8:
    case 16:
    case 24:
    case 32:
        rowBytes = (uint64_t)width_ * (bitsPerPixel / 8);
        break;
    default:
        // The decoder reserves the pixels and then refuses the depth.
        return FailCorrupt();
    }

    // Masks follow a 40- or 56-byte header when the pixels are bit fields.
    const bool masks =
        (headerSize == 40 || headerSize == 56) && compression == 3 && (bitsPerPixel == 16 || bitsPerPixel == 32);
    const uint64_t headerEnd = 14 + (uint64_t)headerSize + (masks ? 12 : 0);
    if (offset < headerEnd)
        return Fail("its pixel data starts inside its header");
    // The palette holds as many entries as fit between the header and the pixels. The decoder counts four fewer
    // after the 12-byte header, whose entries are of three bytes: such a file is decoded from WidenCoreHeader's copy.
    int64_t entries = 256;
    if (bitsPerPixel < 16)
    {
        entries = headerSize == 12 ? ((int64_t)offset - 26) / 3 : ((int64_t)offset - 14 - headerSize) / 4;
        if (entries < 1 || entries > 256)
            return FailCorrupt();
        corePalette_ = headerSize == 12;
    }

    const uint64_t stride = (rowBytes + 3) & ~(uint64_t)3;
    if (offset + stride * (uint64_t)(height_ - 1) + rowBytes > size_)
        return FailCut();
    // A colour index past the entries read would take its colour from whatever the decoder's palette held.
    if (bitsPerPixel < 16 && entries < (1 << bitsPerPixel))
    {
        for (int64_t y = 0; y < height_; ++y)
        {
            const unsigned char* row = data_ + offset + stride * (uint64_t)y;
            for (int64_t x = 0; x < width_; ++x)
            {
                const unsigned shift = (unsigned)(8 - bitsPerPixel - (x * bitsPerPixel) % 8);
                if (((row[x * bitsPerPixel / 8] >> shift) & ((1u << bitsPerPixel) - 1)) >= entries)
                    return Fail("its pixels use colours its palette lacks");
            }
        }
    }
    return true;
}

bool ImageFileCheck::CheckGif()
{
    formatName_ = "GIF";
    width_ = Le16(6);
    height_ = Le16(8);
    const unsigned flags = Byte(10);
    // The decoder reserves the whole canvas before it reads the first frame.
    if (!CheckExpansion(width_, height_, 4))
        return false;
    uint64_t pos = 13;
    if (flags & 0x80)
        pos += 3 * (2u << (flags & 7));

    // Up to the first frame, which is the one the decoder reads.
    for (;;)
    {
        if (pos >= size_)
            return FailCut();
        const unsigned block = data_[pos++];
        if (block == 0x2C)
        {
            if (pos + 9 > size_)
                return FailCut();
            const unsigned x = Le16(pos), y = Le16(pos + 2), width = Le16(pos + 4), height = Le16(pos + 6);
            const unsigned frameFlags = Byte(pos + 8);
            pos += 9;
            if (x + width > width_ || y + height > height_)
                return FailCorrupt();
            if (frameFlags & 0x80)
                pos += 3 * (2u << (frameFlags & 7));
            else if (!(flags & 0x80))
                return FailCorrupt();
            return CheckGifCodes(pos, (uint64_t)width * height) && CheckGifCanvas(pos, (uint64_t)width * height);
        }
        if (block == 0x21)
        {
            if (pos >= size_)
                return FailCut();
            if (data_[pos++] == 0xF9)
            {
                // A graphic control block of another length than 4 is skipped whole by the decoder.
                if (pos >= size_)
                    return FailCut();
                const unsigned length = data_[pos++];
                pos += length;
                if (length != 4)
                    continue;
            }
            for (;;)
            {
                if (pos >= size_)
                    return FailCut();
                const unsigned length = data_[pos++];
                if (!length)
                    break;
                pos += length;
            }
            continue;
        }
        if (block == 0x3B)
            return Fail("it holds no pixel data");
        return FailCorrupt();
    }
}

bool ImageFileCheck::CheckGifCanvas(uint64_t pos, uint64_t framePixels)
{
    const uint64_t canvas = (uint64_t)width_ * (uint64_t)height_;
    uint64_t described = framePixels;
    auto covered = [&] {
        return canvas * 4 <= MIN_DECODE_ALLOWANCE || canvas <= GIF_CANVAS_PER_FRAME_PIXEL * described;
    };
    // Data blocks up to an empty one; the number of bytes they hold.
    auto skipBlocks = [this](uint64_t& at) {
        uint64_t bytes = 0;
        while (at < size_ && data_[at])
        {
            bytes += data_[at];
            at += 1 + (uint64_t)data_[at];
        }
        ++at;
        return bytes;
    };
    // The decoder reads the first frame only, but later ones describe the canvas as well.
    ++pos;
    skipBlocks(pos);
    while (!covered() && pos < size_)
    {
        const unsigned block = data_[pos++];
        if (block == 0x2C)
        {
            const uint64_t pixels = (uint64_t)Le16(pos + 4) * Le16(pos + 6);
            const unsigned frameFlags = Byte(pos + 8);
            pos += 9;
            if (frameFlags & 0x80)
                pos += 3 * (2u << (frameFlags & 7));
            ++pos;
            described += std::min(pixels, GIF_PIXELS_PER_CODE_BYTE * skipBlocks(pos));
        }
        else if (block == 0x21)
        {
            ++pos;
            skipBlocks(pos);
        }
        else
            break;
    }
    return covered() ||
        Fail(
            ToString("it declares %u x %u pixels, more than its frames describe", (unsigned)width_, (unsigned)height_));
}

bool ImageFileCheck::CheckGifCodes(uint64_t pos, uint64_t pixels)
{
    if (pos >= size_)
        return FailCut();
    const unsigned minimumBits = data_[pos++];
    if (minimumBits > 12)
        return FailCorrupt();
    // Follows the decoder's reading of the codes, counting the pixels each code stands for.
    const unsigned clear = 1u << minimumBits;
    unsigned codeBits = minimumBits + 1;
    unsigned codeMask = (1u << codeBits) - 1;
    unsigned available = clear + 2;
    int previous = -1;
    bool cleared = false;
    std::vector<uint16_t> lengths(GIF_CODES, 1);
    uint64_t decoded = 0;
    uint32_t bits = 0;
    unsigned validBits = 0;
    unsigned blockLeft = 0;
    auto finish = [&](bool fileEnded) { return decoded >= pixels || (fileEnded ? FailCut() : FailTooShort()); };
    for (;;)
    {
        if (decoded >= pixels)
            return true;
        if (validBits < codeBits)
        {
            if (!blockLeft)
            {
                if (pos >= size_)
                    return finish(true);
                blockLeft = data_[pos++];
                if (!blockLeft)
                    return finish(false);
            }
            --blockLeft;
            if (pos >= size_)
                return finish(true);
            bits |= (uint32_t)data_[pos++] << validBits;
            validBits += 8;
            continue;
        }
        const unsigned code = bits & codeMask;
        bits >>= codeBits;
        validBits -= codeBits;
        if (code == clear)
        {
            codeBits = minimumBits + 1;
            codeMask = (1u << codeBits) - 1;
            available = clear + 2;
            previous = -1;
            cleared = true;
        }
        else if (code == clear + 1)
            return finish(false);
        else if (code <= available && cleared)
        {
            if (previous >= 0)
            {
                if (available >= GIF_CODES)
                    return FailCorrupt();
                lengths[available++] = (uint16_t)(lengths[previous] + 1);
            }
            else if (code == available)
                return FailCorrupt();
            decoded += lengths[code];
            if ((available & codeMask) == 0 && available <= 0x0FFF)
            {
                ++codeBits;
                codeMask = (1u << codeBits) - 1;
            }
            previous = (int)code;
        }
        else
            return FailCorrupt();
    }
}

bool ImageFileCheck::CheckPsd()
{
    formatName_ = "PSD";
    const unsigned channels = Be16(12);
    height_ = (int32_t)Be32(14);
    width_ = (int32_t)Be32(18);
    const unsigned depth = Be16(22);
    if (Be16(4) != 1 || channels > 16 || width_ < 1 || height_ < 1 || width_ > MAX_DECODER_SIDE ||
        height_ > MAX_DECODER_SIDE || (depth != 8 && depth != 16) || Be16(24) != 3)
        return true;
    // The decoder would make every pixel up from nothing.
    if (!channels)
        return Fail("it has no colour channels");

    uint64_t pos = 26;
    for (const char* section : {"colour mode section", "image resource section", "layer and mask section"})
    {
        if (pos + 4 > size_)
            return FailCut();
        const uint32_t length = Be32(pos);
        pos += 4;
        if (length > size_ - pos)
            return FailPastEnd(section, length);
        pos += length;
    }
    if (pos + 2 > size_)
        return FailCut();
    const unsigned compression = Be16(pos);
    pos += 2;
    if (compression > 1)
        return true;

    // The decoder reads the first four channels only.
    const uint64_t pixels = (uint64_t)width_ * (uint64_t)height_;
    const unsigned used = std::min(channels, 4u);
    if (!compression)
        return used * pixels * (depth / 8) <= size_ - pos || FailCut();

    // Run-length data: a table of row lengths, which the decoder skips, then each channel's runs.
    const uint64_t rowTable = (uint64_t)height_ * channels * 2;
    if (rowTable > size_ - pos)
        return FailCut();
    pos += rowTable;
    for (unsigned channel = 0; channel < used; ++channel)
    {
        uint64_t count = 0;
        while (count < pixels)
        {
            if (pos >= size_)
                return FailCut();
            const unsigned length = data_[pos++];
            if (length == 128)
                continue;
            const uint64_t run = length < 128 ? length + 1 : 257 - length;
            if (run > pixels - count)
                return FailCorrupt();
            const uint64_t bytes = length < 128 ? run : 1;
            if (bytes > size_ - pos)
                return FailCut();
            pos += bytes;
            count += run;
        }
    }
    return true;
}

bool ImageFileCheck::CheckPic()
{
    formatName_ = "PIC";
    width_ = Be16(92);
    height_ = Be16(94);
    if (size_ <= 96)
        return FailCut();
    // The decoder reserves the pixels before it reads the packets, and a failure after that takes the process down
    // (it goes on to convert the pixels it has just freed): every failure it can meet is found here first.
    if (!CheckExpansion(width_, height_, 4))
        return false;

    struct Packet
    {
        unsigned type_;
        unsigned channels_;
    };
    Packet packets[10];
    unsigned numPackets = 0;
    bool withChannels = false;
    uint64_t pos = 104;
    for (;;)
    {
        if (numPackets == 10)
            return FailCorrupt();
        const unsigned chained = Byte(pos), bits = Byte(pos + 1);
        Packet& packet = packets[numPackets++];
        packet.type_ = Byte(pos + 2);
        // One byte per channel among red, green, blue and alpha.
        const unsigned mask = Byte(pos + 3);
        packet.channels_ = !!(mask & 0x80) + !!(mask & 0x40) + !!(mask & 0x20) + !!(mask & 0x10);
        pos += 4;
        if (pos >= size_)
            return FailCut();
        if (bits != 8)
            return FailCorrupt();
        withChannels = withChannels || packet.channels_;
        if (!chained)
            break;
    }
    // Runs of a packet without channels carry no bytes and describe nothing: some packet must describe the pixels.
    if (!withChannels && (uint64_t)width_ * (uint64_t)height_ * 4 > MIN_DECODE_ALLOWANCE)
        return Fail(ToString("it declares %u x %u pixels, more than its packets describe", (unsigned)width_,
            (unsigned)height_));

    // Each run of a row, as the decoder reads it: a count is never the file's last byte.
    const uint64_t width = (uint64_t)width_;
    for (int64_t y = 0; y < height_; ++y)
    {
        for (unsigned p = 0; p < numPackets; ++p)
        {
            const uint64_t channels = packets[p].channels_;
            switch (packets[p].type_)
            {
            case 0:
                if (width * channels > size_ - std::min(pos, size_))
                    return FailCut();
                pos += width * channels;
                break;

            case 1:
                for (uint64_t left = width; left > 0;)
                {
                    if (pos + 2 > size_)
                        return FailCut();
                    const uint64_t count = std::min((uint64_t)data_[pos++], left);
                    if (pos + channels > size_)
                        return FailCut();
                    pos += channels;
                    left -= count;
                }
                break;

            case 2:
                for (uint64_t left = width; left > 0;)
                {
                    if (pos + 2 > size_)
                        return FailCut();
                    uint64_t count = data_[pos++];
                    uint64_t bytes;
                    if (count >= 128)
                    {
                        if (count == 128)
                        {
                            // Read as the decoder reads: zeros past the end, where it stays.
                            count = Be16(pos);
                            pos = std::min(pos + 2, size_);
                        }
                        else
                            count -= 127;
                        bytes = channels;
                    }
                    else
                    {
                        ++count;
                        bytes = count * channels;
                    }
                    if (count > left)
                        return FailCorrupt();
                    if (pos + bytes > size_)
                        return FailCut();
                    pos += bytes;
                    left -= count;
                }
                break;

            default:
                return FailCorrupt();
            }
        }
    }
    return true;
}

bool ImageFileCheck::CheckJpeg()
{
    formatName_ = "JPEG";
    uint64_t pos = 0;
    while (pos < size_ && data_[pos] == 0xFF)
        ++pos;
    ++pos;

    struct Component
    {
        unsigned id_;
        unsigned h_;
        unsigned v_;
        unsigned quantization_;
        bool covered_;
    };
    Component components[4];
    unsigned numComponents = 0;
    // Tables the file has defined so far. The decoder keeps tables in memory that nothing else sets, and a scan may
    // name any of the four of each kind.
    bool dcDefined[4] = {}, acDefined[4] = {}, quantizationDefined[4] = {};
    unsigned hMax = 1, vMax = 1;
    bool frame = false;
    bool progressive = false;
    unsigned scans = 0;
    // Blocks the decoder walks in all scans: it walks every block of a scan's components whatever data the scan
    // holds, reading zeros where the data runs out.
    uint64_t walked = 0;
    // For each component and coefficient of a progressive file, the lowest bit the scans so far have coded.
    int8_t codedFrom[4][JPEG_COEFFICIENTS];
    memset(codedFrom, JPEG_UNCODED, sizeof codedFrom);
    int pending = -1;
    for (;;)
    {
        unsigned marker;
        if (pending >= 0)
        {
            marker = (unsigned)pending;
            pending = -1;
        }
        else
        {
            if (pos >= size_)
                return FailCut();
            if (data_[pos] != 0xFF)
            {
                // Before the frame header the decoder skips bytes between segments; after it, it refuses them.
                if (frame)
                    return FailCorrupt();
                ++pos;
                continue;
            }
            while (pos < size_ && data_[pos] == 0xFF)
                ++pos;
            if (pos >= size_)
                return FailCut();
            marker = data_[pos++];
        }

        if (marker == 0xD9 && frame)
            break;
        const bool startOfFrame = marker == 0xC0 || marker == 0xC1 || marker == 0xC2;
        const bool segment = marker == 0xDB || marker == 0xC4 || marker == 0xDD || (marker >= 0xE0 && marker <= 0xEF) ||
            marker == 0xFE || (marker == 0xDA && frame) || (startOfFrame && !frame);
        if (marker == 0xDC && frame)
        {
            if (pos + 4 > size_)
                return FailCut();
            pos += 4;
            continue;
        }
        if (!segment)
        {
            if (const char* kind = UnreadJpegKind(marker))
                return Fail(ToString("its frame is %s, which the JPEG decoder cannot read", kind));
            return FailCorrupt();
        }
        if (pos + 2 > size_)
            return FailCut();
        const unsigned length = Be16(pos);
        if (length < 2)
            return FailCorrupt();
        if (length > size_ - pos)
        {
            const char* digits = "0123456789ABCDEF";
            return FailPastEnd(ToString("segment 0xFF%c%c", digits[marker >> 4], digits[marker & 15]), length);
        }

        if (startOfFrame)
        {
            height_ = Be16(pos + 3);
            width_ = Be16(pos + 5);
            numComponents = Byte(pos + 7);
            const unsigned precision = Byte(pos + 2);
            if (precision != 8)
                return Fail(
                    ToString("its samples have %u bits, and the JPEG decoder reads only 8-bit samples", precision));
            if (!width_ || !height_ || (numComponents != 1 && numComponents != 3 && numComponents != 4) ||
                length != 8 + 3 * numComponents)
                return FailCorrupt();
            for (unsigned i = 0; i < numComponents; ++i)
            {
                Component& component = components[i];
                component.id_ = Byte(pos + 8 + 3 * i);
                component.h_ = Byte(pos + 9 + 3 * i) >> 4;
                component.v_ = Byte(pos + 9 + 3 * i) & 15;
                component.quantization_ = Byte(pos + 10 + 3 * i);
                component.covered_ = false;
                if (component.h_ < 1 || component.h_ > 4 || component.v_ < 1 || component.v_ > 4 ||
                    component.quantization_ > 3)
                    return FailCorrupt();
                hMax = std::max(hMax, component.h_);
                vMax = std::max(vMax, component.v_);
            }
            for (unsigned i = 0; i < numComponents; ++i)
            {
                if (hMax % components[i].h_ || vMax % components[i].v_)
                    return FailCorrupt();
            }
            frame = true;
            progressive = marker == 0xC2;
            pos += length;
            continue;
        }
        if (marker == 0xC4 || marker == 0xDB)
        {
            // Tables, one after another, that fill the segment exactly (the decoder refuses it otherwise).
            const uint64_t end = pos + length;
            uint64_t at = pos + 2;
            while (at < end)
            {
                const unsigned kind = Byte(at) >> 4, slot = Byte(at) & 15;
                if (marker == 0xDB)
                {
                    if (kind > 1 || slot > 3)
                        return FailCorrupt();
                    quantizationDefined[slot] = true;
                    at += kind ? 129 : 65;
                    continue;
                }
                if (kind > 1 || slot > 3)
                    return FailCorrupt();
                unsigned codes = 0;
                for (unsigned i = 0; i < 16; ++i)
                    codes += Byte(at + 1 + i);
                // The decoder keeps 256 codes per table and writes past them for more.
                if (codes > 256)
                    return Fail("its Huffman table holds more than 256 codes");
                (kind ? acDefined : dcDefined)[slot] = true;
                at += 17 + (uint64_t)codes;
            }
            if (at != end)
                return FailCorrupt();
            pos = end;
            continue;
        }
        if (marker != 0xDA)
        {
            pos += length;
            continue;
        }

        // A scan: its components, then entropy-coded data up to the next marker other than a restart marker.
        JpegScan scan;
        scan.numComponents = Byte(pos + 2);
        if (scan.numComponents < 1 || scan.numComponents > 4 || scan.numComponents > numComponents ||
            length != 6 + 2 * scan.numComponents)
            return FailCorrupt();
        unsigned dc[4], ac[4];
        for (unsigned i = 0; i < scan.numComponents; ++i)
        {
            const unsigned id = Byte(pos + 3 + 2 * i);
            unsigned k = 0;
            while (k < numComponents && components[k].id_ != id)
                ++k;
            if (k == numComponents)
                return FailCorrupt();
            // A scan names each component once: the decoder would take its blocks twice in every unit, and a
            // progressive scan would code its bits twice.
            if (std::find(scan.index, scan.index + i, k) != scan.index + i)
                return Fail(ToString("its scan names component %u twice", id));
            scan.index[i] = k;
            scan.id[i] = id;
            dc[i] = Byte(pos + 4 + 2 * i) >> 4;
            ac[i] = Byte(pos + 4 + 2 * i) & 15;
            if (dc[i] > 3 || ac[i] > 3)
                return FailCorrupt();
        }
        scan.spectralStart = Byte(pos + 3 + 2 * scan.numComponents);
        scan.spectralEnd = Byte(pos + 4 + 2 * scan.numComponents);
        scan.approximationHigh = Byte(pos + 5 + 2 * scan.numComponents) >> 4;
        scan.approximationLow = Byte(pos + 5 + 2 * scan.numComponents) & 15;
        if (progressive ? scan.spectralStart > 63 || scan.spectralEnd > 63 || scan.spectralStart > scan.spectralEnd ||
                    scan.approximationHigh > 13 || scan.approximationLow > 13
                        : scan.spectralStart || scan.approximationHigh || scan.approximationLow)
            return FailCorrupt();
        // The tables the scan decodes with: both kinds in a sequential scan; in a progressive one the DC table for a
        // first DC scan, the AC table for an AC scan and none for a DC refinement.
        const bool dcScan = scan.spectralStart == 0;
        const bool usesDc = !progressive || (dcScan && scan.approximationHigh == 0);
        const bool usesAc = !progressive || !dcScan;
        for (unsigned i = 0; i < scan.numComponents; ++i)
        {
            if ((usesDc && !dcDefined[dc[i]]) || (usesAc && !acDefined[ac[i]]))
                return Fail("its scan uses a Huffman table it does not define");
            // A sequential scan scales its coefficients as it decodes them, a progressive file after its last scan.
            if (!progressive && !quantizationDefined[components[scan.index[i]].quantization_])
                return Fail("its scan uses a quantisation table it does not define");
        }
        if (progressive)
        {
            const String broken = FollowProgression(scan, codedFrom);
            if (!broken.Empty())
                return Fail(broken);
        }
        pos += length;

        const uint64_t start = pos;
        uint64_t end;
        for (;;)
        {
            const void* found = pos < size_ ? memchr(data_ + pos, 0xFF, (size_t)(size_ - pos)) : nullptr;
            if (!found)
                return FailCut();
            end = (uint64_t)(static_cast<const unsigned char*>(found) - data_);
            pos = end + 1;
            while (pos < size_ && data_[pos] == 0xFF)
                ++pos;
            if (pos >= size_)
                return FailCut();
            const unsigned next = data_[pos++];
            if (next && (next < 0xD0 || next > 0xD7))
            {
                pending = (int)next;
                break;
            }
        }

        // Every block of a sequential scan takes at least two codes (its DC difference and an end of block), every
        // block of a first DC scan of a progressive file one, each at least one bit, and every block of a DC
        // refinement its one bit. Only AC scans may code all their blocks in a few bytes.
        const unsigned bitsPerBlock = !progressive ? 2 : (dcScan ? 1 : 0);
        uint64_t blocks;
        if (scan.numComponents == 1)
        {
            const Component& c = components[scan.index[0]];
            const uint64_t x = ((uint64_t)width_ * c.h_ + hMax - 1) / hMax;
            const uint64_t y = ((uint64_t)height_ * c.v_ + vMax - 1) / vMax;
            blocks = ((x + 7) / 8) * ((y + 7) / 8);
        }
        else
        {
            uint64_t perUnit = 0;
            for (unsigned i = 0; i < scan.numComponents; ++i)
                perUnit += components[scan.index[i]].h_ * components[scan.index[i]].v_;
            blocks = (((uint64_t)width_ + 8 * hMax - 1) / (8 * hMax)) *
                (((uint64_t)height_ + 8 * vMax - 1) / (8 * vMax)) * perUnit;
        }
        if (blocks * bitsPerBlock > (end - start) * 8)
            return FailTooShort();
        if (bitsPerBlock)
        {
            for (unsigned i = 0; i < scan.numComponents; ++i)
                components[scan.index[i]].covered_ = true;
        }
        walked += blocks;
        ++scans;
    }

    if (!scans)
        return Fail("it holds no pixel data");
    // The progression lets each coefficient bit be coded once, but a scan of a few bytes that codes one coefficient
    // still walks every block: the walk is bounded by the file's bytes, unless the image is small.
    const uint64_t decoded = (uint64_t)width_ * (uint64_t)height_ * (numComponents == 1 ? 1 : 3);
    if (decoded > MIN_DECODE_ALLOWANCE && walked > MAX_SCAN_BLOCKS_PER_BYTE * size_)
    {
        // The engine's formatting has no 64-bit numbers: the count is formatted on its own.
        char blocks[24];
        snprintf(blocks, sizeof blocks, "%llu", (unsigned long long)walked);
        return Fail(ToString("its %u scans walk %s blocks, more than its %u bytes can describe", scans, blocks,
            (unsigned)size_));
    }
    // The decoder leaves a component no scan writes as whatever its memory held.
    for (unsigned i = 0; i < numComponents; ++i)
    {
        if (!components[i].covered_)
            return Fail("its scans leave out a colour component");
        if (progressive && !quantizationDefined[components[i].quantization_])
            return Fail("its scan uses a quantisation table it does not define");
    }
    return true;
}

bool ImageFileCheck::CheckPnm()
{
    formatName_ = "PNM";
    Cursor in{data_, size_, 0};
    in.Get();
    const unsigned components = in.Get() == '6' ? 3 : 1;
    unsigned c = in.Get();
    SkipPnmSpace(in, c);
    width_ = ReadPnmInteger(in, c);
    SkipPnmSpace(in, c);
    height_ = ReadPnmInteger(in, c);
    SkipPnmSpace(in, c);
    const int64_t maxValue = ReadPnmInteger(in, c);
    if (width_ < 0 || height_ < 0 || maxValue < 0)
        return Fail("its header holds a number too large for the PNM decoder");
    if (width_ < 1 || height_ < 1 || width_ > MAX_DECODER_SIDE || height_ > MAX_DECODER_SIDE || maxValue > 65535)
        return true;
    // Samples run from 0 to the maximum value, which cannot be 0.
    if (!maxValue)
        return Fail("its largest sample value is 0");
    sampleMaxValue_ = (unsigned)maxValue;
    sampleOffset_ = in.pos_;
    const uint64_t bytes = (uint64_t)width_ * (uint64_t)height_ * components * (maxValue > 255 ? 2 : 1);
    return bytes <= size_ - std::min(in.pos_, size_) || FailCut();
}

bool ImageFileCheck::CheckHdr()
{
    formatName_ = "HDR";
    Cursor in{data_, size_, 0};
    ReadHdrLine(in);
    bool format = false;
    for (;;)
    {
        const String line = ReadHdrLine(in);
        if (line.Empty())
            break;
        format = format || line == "FORMAT=32-bit_rle_rgbe";
    }
    const String sizeLine = ReadHdrLine(in);
    const char* text = sizeLine.CString();
    if (!format || strncmp(text, "-Y ", 3))
        return true;
    char* next = nullptr;
    height_ = (int)strtol(text + 3, &next, 10);
    while (*next == ' ')
        ++next;
    if (strncmp(next, "+X ", 3))
        return true;
    width_ = (int)strtol(next + 3, nullptr, 10);
    if (width_ < 1 || height_ < 1 || width_ > MAX_DECODER_SIDE || height_ > MAX_DECODER_SIDE)
        return true;

    const uint64_t width = (uint64_t)width_;
    const uint64_t flatBytes = 4 * width * (uint64_t)height_;
    uint64_t pos = in.pos_;
    if (width < 8 || width >= 32768)
        return flatBytes <= size_ - pos || FailCut();
    for (int64_t y = 0; y < height_; ++y)
    {
        // A row that does not start as a run-length row makes the decoder read the whole image flat from there.
        if (Byte(pos) != 2 || Byte(pos + 1) != 2 || (Byte(pos + 2) & 0x80))
            return flatBytes <= size_ - std::min(pos, size_) || FailCut();
        if (pos + 4 > size_)
            return FailCut();
        if (Be16(pos + 2) != width)
            return FailCorrupt();
        pos += 4;
        // Each of the four channels as runs; the decoder would spin forever on a row that ends with the file.
        for (unsigned channel = 0; channel < 4; ++channel)
        {
            for (uint64_t x = 0; x < width;)
            {
                if (pos >= size_)
                    return FailCut();
                const unsigned count = data_[pos++];
                const uint64_t run = count > 128 ? count - 128 : count;
                if (run > width - x)
                    return FailCorrupt();
                const uint64_t bytes = count > 128 ? 1 : run;
                if (bytes > size_ - pos)
                    return FailCut();
                pos += bytes;
                x += run;
            }
        }
    }
    return true;
}

bool ImageFileCheck::CheckTga()
{
    formatName_ = "TGA";
    const unsigned idLength = Byte(0);
    const bool mapped = Byte(1) == 1;
    unsigned type = Byte(2);
    const unsigned paletteStart = Le16(3), paletteLength = Le16(5), paletteBits = Byte(7);
    width_ = Le16(12);
    height_ = Le16(14);
    const unsigned bits = Byte(16);
    const bool runLength = type >= 8;
    if (runLength)
        type -= 8;

    bool rgb16 = false;
    const unsigned components =
        mapped ? TgaComponents(paletteBits, false, rgb16) : TgaComponents(bits, type == 3, rgb16);
    if (!components)
        return true;
    uint64_t pos = 18 + (uint64_t)idLength;
    uint64_t pixelBytes = rgb16 ? 2 : components;
    if (mapped)
    {
        // The decoder reserves the pixels and then refuses an empty palette.
        if (!paletteLength)
            return FailCorrupt();
        // It skips as many bytes as the index of the first palette entry.
        pos += paletteStart + (uint64_t)paletteLength * pixelBytes;
        pixelBytes = bits == 8 ? 1 : 2;
    }
    if (pos > size_)
        return FailCut();

    uint64_t left = (uint64_t)width_ * (uint64_t)height_;
    if (!runLength)
        return left * pixelBytes <= size_ - pos || FailCut();
    // Packets of up to 128 pixels: one pixel repeated or as many stored; the last may claim more than is left.
    while (left)
    {
        if (pos >= size_)
            return FailCut();
        const unsigned packet = data_[pos++];
        const uint64_t count = std::min((uint64_t)(packet & 127) + 1, left);
        const uint64_t bytes = (packet & 0x80) ? pixelBytes : count * pixelBytes;
        if (bytes > size_ - pos)
            return FailCut();
        pos += bytes;
        left -= count;
    }
    return true;
}

PODVector<unsigned char> ImageFileCheck::PadPalettes(const unsigned char* data, unsigned size) const
{
    PODVector<unsigned char> padded;
    padded.Reserve(size + 3 * 256);
    auto append = [&padded](const unsigned char* bytes, uint64_t count) {
        const unsigned at = padded.Size();
        padded.Resize(at + (unsigned)count);
        if (bytes)
            memcpy(padded.Buffer() + at, bytes, (size_t)count);
        else
            memset(padded.Buffer() + at, 0, (size_t)count);
    };
    // Chunks up to the end chunk are whole (Check found them so); the rest is copied as it is.
    uint64_t pos = 8;
    append(data, pos);
    while (pos + 8 <= size)
    {
        const uint32_t length = (uint32_t)data[pos] << 24 | data[pos + 1] << 16 | data[pos + 2] << 8 | data[pos + 3];
        const uint32_t type = (uint32_t)data[pos + 4] << 24 | data[pos + 5] << 16 | data[pos + 6] << 8 | data[pos + 7];
        const uint64_t end = std::min(pos + 12 + length, (uint64_t)size);
        // The decoder refuses a palette that is not whole entries; it stays so.
        if (type == PNG_PALETTE && length < 3 * 256 && length % 3 == 0 && end == pos + 12 + length)
        {
            const unsigned char header[8] = {0, 0, 3, 0, 'P', 'L', 'T', 'E'};
            append(header, 8);
            append(data + pos + 8, length);
            append(nullptr, 3 * 256 - length);
            append(data + end - 4, 4);
        }
        else
            append(data + pos, end - pos);
        pos = end;
        if (type == PNG_END)
            break;
    }
    append(data + pos, size - pos);
    return padded;
}

PODVector<unsigned char> ImageFileCheck::WidenCoreHeader(const unsigned char* data, unsigned size) const
{
    // Check found the header and the palette within the file, and the pixels at or after their end.
    const uint32_t offset = Le32(10);
    const unsigned entries = (offset - 26) / 3;
    const unsigned gap = offset - 26 - 3 * entries;
    const uint32_t widenedOffset = 54 + 4 * entries + gap;
    PODVector<unsigned char> widened;
    widened.Resize(widenedOffset + (size - offset));
    unsigned char* out = widened.Buffer();
    memset(out, 0, widenedOffset);
    auto put32 = [](unsigned char* at, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            at[i] = (unsigned char)(value >> (8 * i));
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(out + 2, widened.Size());
    put32(out + 10, widenedOffset);
    put32(out + 14, 40);
    // Sides of 16 bits become 32, and stay positive: the rows are stored from the bottom in both.
    put32(out + 18, Le16(18));
    put32(out + 22, Le16(20));
    // Planes and bits per pixel as they were; no compression and default resolution, entry counts and masks.
    memcpy(out + 26, data + 22, 4);
    for (unsigned i = 0; i < entries; ++i)
        memcpy(out + 54 + 4 * i, data + 26 + 3 * i, 3);
    memcpy(out + 54 + 4 * entries, data + 26 + 3 * entries, gap);
    memcpy(out + widenedOffset, data + offset, size - offset);
    return widened;
}

bool ImageFileCheck::CheckExpansion(uint64_t width, uint64_t height, uint64_t components)
{
    const uint64_t decoded = width * height * components;
    if (decoded <= std::max(MIN_DECODE_ALLOWANCE, size_ * MAX_DECODE_EXPANSION))
        return true;
    // Sides are at most 65535 here and files below 2 GB.
    return Fail(ToString("it declares %u x %u pixels, more than its %u bytes can describe", (unsigned)width,
        (unsigned)height, (unsigned)size_));
}

bool ImageFileCheck::Fail(const String& reason)
{
    error_ = reason;
    return false;
}

bool ImageFileCheck::FailCut() { return Fail(CUT_REASON); }

bool ImageFileCheck::FailCorrupt() { return Fail(ToString("the %s decoder cannot read its pixel data", formatName_)); }

bool ImageFileCheck::FailTooShort()
{
    return Fail(ToString("its pixel data is too short for %u x %u pixels", (unsigned)width_, (unsigned)height_));
}

bool ImageFileCheck::FailPastEnd(const String& what, uint32_t length)
{
    return Fail(ToString("its %s claims %u bytes, past the end of the file", what.CString(), length));
}

}
