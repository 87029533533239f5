/*
 * Loads, edits and saves images held either as plain bytes with one to four components per pixel,
 * or as compressed block data with a run of levels. BeginLoad picks a loader by the file
 * identifier. DDS, KTX and PVR containers are parsed here and stored through SetCompressed;
 * anything else goes to DecodeStream, which checks the file with ImageFileCheck before the general
 * decoder runs. Plain images can be resized, flipped, sampled and halved into mip levels kept in
 * nextLevel_, which SetSize, SetData, the plain flips and Resize reset. GetCompressedLevel finds a
 * level by summing the sizes of the levels before it, as FlipCompressed and GetSubimage do.
 */
#include <SDL2/SDL.h>
#include <stb/stb_image_write.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ImageDecoder.h>
#include <Morvek/Resources/ImageFileCheck.h>
#include <Morvek/Resources/JpegEncoder.h>
#include <Morvek/Resources/Serializer.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace Morvek
{

namespace
{

// Values of a DDS header's format field that select the three block formats, compared as
// little-endian words.
constexpr uint32_t DDS_FOURCC_DXT1 = 0x31545844;
constexpr uint32_t DDS_FOURCC_DXT3 = 0x33545844;
constexpr uint32_t DDS_FOURCC_DXT5 = 0x35545844;
// Size of the DDS header that follows the 4-byte identifier already read by BeginLoad.
constexpr unsigned DDS_HEADER_BYTES = 124;
// Counts of 32-bit words read by ReadWords for the KTX and PVR headers; 13 and 12 words both fit
// its 64-byte buffer.
constexpr unsigned KTX_HEADER_WORDS = 13;
constexpr unsigned PVR_HEADER_WORDS = 12;

inline uint32_t ReadLE32(const unsigned char* p)
{
    // Assembles bytes little-endian whatever the host's order: bytes 01 02 03 04 give 0x04030201.
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/// Read count little-endian words; false when the stream ends first.
bool ReadWords(Deserializer& source, uint32_t* words, unsigned count)
{
    // 64 bytes hold up to 16 words; the two callers here pass 12 or 13.
    unsigned char bytes[64];
    if (source.Read(bytes, count * 4) != count * 4)
        return false;
    for (unsigned i = 0; i < count; ++i)
        words[i] = ReadLE32(bytes + i * 4);
    return true;
}

// Takes uint64_t so that 32-bit header fields are checked before any narrowing to int.
bool ValidDimension(uint64_t value) { return value >= 1 && value <= (uint64_t)MAX_IMAGE_DIMENSION; }

/// New byte array of size bytes, or null when the allocation fails.
unsigned char* AllocateBytes(uint64_t size) { return new (std::nothrow) unsigned char[size ? (size_t)size : 1]; }

/// Move the read position forward by count bytes; false when that passes the end of the stream.
bool Skip(Deserializer& source, uint32_t count)
{
    // Computed in 64 bits so that a count near 2^32 cannot wrap past the size check; the Seek
    // result confirms the move.
    const uint64_t target = (uint64_t)source.GetPosition() + count;
    if (target > source.GetSize())
        return false;
    return source.Seek((unsigned)target) == target;
}

// These are the identifiers that BeginLoad sends to the container loaders, and that LoadColorLUT
// refuses.
bool IsContainerId(const String& id) { return id == "DDS " || id == "\253KTX" || id == "PVR\3"; }

/// Layout of one level of compressed data: bytes per block (bits per pixel for PVRTC), bytes per row of
/// blocks, rows of blocks and bytes in all.
struct LevelShape
{
    uint64_t blockSize_;
    uint64_t rowSize_;
    uint64_t rows_;
    uint64_t dataSize_;
};

LevelShape GetLevelShape(CompressedFormat format, int width, int height, int depth)
{
    LevelShape shape;
    // A plain level of 10x6x1 has rowSize 40, 6 rows and a dataSize of 240.
    if (format == CF_RGBA)
    {
        shape.blockSize_ = 4;
        shape.rowSize_ = (uint64_t)width * 4;
        shape.rows_ = (uint64_t)height;
        shape.dataSize_ = depth * shape.rows_ * shape.rowSize_;
    }
    else if (format <= CF_ETC1)
    {
        // Blocks cover 4x4 pixels, and partial blocks round up. A 10x6 DXT5 level has 3 blocks of
        // 16 bytes per row (48 bytes), 2 rows, and 96 bytes in all.
        shape.blockSize_ = format == CF_DXT1 || format == CF_ETC1 ? 8 : 16;
        shape.rowSize_ = (uint64_t)(width + 3) / 4 * shape.blockSize_;
        shape.rows_ = (uint64_t)(height + 3) / 4;
        shape.dataSize_ = depth * shape.rows_ * shape.rowSize_;
    }
    else
    {
        const bool twoBpp = format == CF_PVRTC_RGB_2BPP || format == CF_PVRTC_RGBA_2BPP;
        shape.blockSize_ = twoBpp ? 2 : 4;
        // PVRTC stores at least 16x8 pixels (2 bpp) or 8x8 (4 bpp). A 4x4 level at 4 bpp takes
        // 8*8*4/8 = 32 bytes, split into 8 rows of 4 bytes.
        const uint64_t storedWidth = (uint64_t)std::max(width, twoBpp ? 16 : 8);
        const uint64_t storedHeight = (uint64_t)std::max(height, 8);
        shape.dataSize_ = (storedWidth * storedHeight * shape.blockSize_ + 7) / 8;
        shape.rows_ = storedHeight;
        shape.rowSize_ = shape.dataSize_ / shape.rows_;
    }
    return shape;
}

/// Texel-space position of a normalised coordinate, clamped to the texel centres; NaN reads as 0.
float SampleCoordinate(float coordinate, int size)
{
    // On 4 texels, 0.5 gives 1.5, halfway between texels 1 and 2. 0 gives -0.5, clamped to 0, and
    // 1 gives 3.5, clamped to 3.
    const float position = coordinate * size - 0.5f;
    return position > 0.0f && size > 1 ? Min(position, (float)(size - 1)) : 0.0f;
}

/// Decode the whole stream, from its start, with the general image decoder, keeping the file's channels; the
/// reason in error on failure.
bool DecodeStream(Deserializer& source, ImageDecoder& out, String& error)
{
    // Rewinds past the identifier already read by BeginLoad or LoadColorLUT, because the decoder
    // needs the whole file.
    source.Seek(0);
    const unsigned size = source.GetSize();
    if (size == 0)
    {
        error = "the file is empty";
        return false;
    }
    // Sizes above INT_MAX are refused before the file is read into memory.
    if (size > (unsigned)INT_MAX)
    {
        error = "larger than 2 GB";
        return false;
    }
    const SharedArrayPtr<unsigned char> buffer = source.ReadBytes(size);
    if (!buffer)
    {
        error = "the file could not be read whole";
        return false;
    }
    // The decoder believes its headers: check that the file holds what its header declares, and the size it
    // claims, before anything is decoded.
    ImageFileCheck check;
    if (!check.Check(buffer.Get(), size))
    {
        error = check.GetError();
        return false;
    }
    int width = 0;
    int height = 0;
    int components = 0;
    if (!ImageDecoder::ReadInfo(buffer.Get(), size, width, height, components))
    {
        error = ToString("the %s decoder cannot read its header", check.GetFormatName());
        return false;
    }
    // The decoder reports the height of a BMP stored from the top as negative.
    if (height < 0 && height != INT_MIN)
        height = -height;
    // Components are clamped to 1..4 only for this estimate. An 8000x8000 image with 4 components
    // needs 256,000,000 bytes, which is compared with MAX_IMAGE_DATA_SIZE.
    const uint64_t decodedSize = (uint64_t)width * (uint64_t)height * (uint64_t)Clamp(components, 1, 4);
    if (width < 1 || height < 1 || !ValidDimension((uint64_t)width) || !ValidDimension((uint64_t)height) ||
        decodedSize > MAX_IMAGE_DATA_SIZE)
    {
        error = ToString("its %d x %d pixels are more than an image holds", width, height);
        return false;
    }
    if (!out.Decode(buffer.Get(), size, check))
    {
        error = ToString("the %s decoder cannot read it", check.GetFormatName());
        return false;
    }
    return true;
}

/// Right and left shifts that bring the top bits of a channel mask into one byte.
void MaskShifts(uint32_t mask, unsigned& right, unsigned& left)
{
    // A mask of 0xFF00 shifts right by 8 to 0xFF. 0x001F shifts left by 3 to 0xF8. A mask of 0, or
    // one already at or above 0x80 and below 0x100, needs no shift.
    right = 0;
    left = 0;
    if (mask >= 0x100)
    {
        right = 1;
        while ((mask >> right) >= 0x100)
            ++right;
    }
    else if (mask > 0 && mask < 0x80)
    {
        left = 1;
        while ((mask << left) < 0x80)
            ++left;
    }
}

/// Box filters for the next mip level, one instance per component count so that the inner loops unroll.
template <unsigned C> void HalveLine(const unsigned char* src, unsigned char* dest, int count)
{
    // Averages each neighbouring pair with a truncating shift, so 10 and 13 give 11.
    for (int i = 0; i < count; ++i, src += 2 * C, dest += C)
        for (unsigned c = 0; c < C; ++c)
            dest[c] = (unsigned char)(((unsigned)src[c] + src[c + C]) >> 1);
}

template <unsigned C>
void HalvePlane(const unsigned char* src, unsigned char* dest, int srcWidth, int width, int height)
{
    // Each output pixel averages a 2x2 block. With an odd source width, the last column is left
    // out: srcWidth 5 gives width 2 and reads columns 0 to 3.
    const size_t srcRow = (size_t)srcWidth * C;
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* top = src + (size_t)(2 * y) * srcRow;
        const unsigned char* bottom = top + srcRow;
        unsigned char* out = dest + (size_t)y * width * C;
        for (int x = 0; x < width; ++x, top += 2 * C, bottom += 2 * C, out += C)
            for (unsigned c = 0; c < C; ++c)
                out[c] = (unsigned char)(((unsigned)top[c] + top[c + C] + bottom[c] + bottom[c + C]) >> 2);
    }
}

template <unsigned C>
void HalveVolume(const unsigned char* src, unsigned char* dest, int srcWidth, int srcHeight, int srcDepth, int width,
    int height, int depth)
{
    // A source side of one pixel is used twice rather than read past its end.
    const size_t rowBytes = (size_t)srcWidth * C;
    const size_t sliceBytes = rowBytes * srcHeight;
    // A zero step reads the same byte again. A 1x4x4 volume counts each pixel twice in x, keeping
    // eight samples so that the shift by 3 still averages them.
    const size_t nextX = srcWidth > 1 ? C : 0;
    const size_t nextY = srcHeight > 1 ? rowBytes : 0;
    const size_t nextZ = srcDepth > 1 ? sliceBytes : 0;
    for (int z = 0; z < depth; ++z)
    {
        for (int y = 0; y < height; ++y)
        {
            const unsigned char* p = src + (size_t)(2 * z) * sliceBytes + (size_t)(2 * y) * rowBytes;
            unsigned char* out = dest + (((size_t)z * height + y) * width) * C;
            for (int x = 0; x < width; ++x, p += 2 * C, out += C)
            {
                for (unsigned c = 0; c < C; ++c)
                {
                    const unsigned sum = (unsigned)p[c] + p[c + nextX] + p[c + nextY] + p[c + nextX + nextY] +
                        p[c + nextZ] + p[c + nextZ + nextX] + p[c + nextZ + nextY] + p[c + nextZ + nextX + nextY];
                    out[c] = (unsigned char)(sum >> 3);
                }
            }
        }
    }
}

template <unsigned C> void Halve(const Image& src, Image& dest)
{
    const unsigned char* in = src.GetData();
    unsigned char* out = dest.GetData();
    // A 1x1x1 image copies its only pixel. A flat line is halved along its one long side, whose
    // new length is the larger of the new width and height.
    if (src.GetWidth() == 1 && src.GetHeight() == 1 && src.GetDepth() == 1)
        std::memcpy(out, in, C);
    else if (src.GetDepth() == 1 && (src.GetWidth() == 1 || src.GetHeight() == 1))
        HalveLine<C>(in, out, std::max(dest.GetWidth(), dest.GetHeight()));
    else if (src.GetDepth() == 1)
        HalvePlane<C>(in, out, src.GetWidth(), dest.GetWidth(), dest.GetHeight());
    else
        HalveVolume<C>(in, out, src.GetWidth(), src.GetHeight(), src.GetDepth(), dest.GetWidth(), dest.GetHeight(),
            dest.GetDepth());
}

// Write callback for stb_image_write: each call appends size bytes to the PODVector given as
// context, so the PNG builds up in memory.
void AppendToVector(void* context, void* data, int size)
{
    auto* buffer = static_cast<PODVector<unsigned char>*>(context);
    const unsigned start = buffer->Size();
    buffer->Resize(start + (unsigned)size);
    std::memcpy(buffer->Buffer() + start, data, (size_t)size);
}

}

bool CompressedLevel::Decompress(unsigned char* dest) const
{
    // Null data, which GetCompressedLevel gives for a level past the stored bytes, fails here
    // instead of being decoded.
    if (!data_ || !dest)
        return false;
    switch (format_)
    {
    case CF_DXT1:
    case CF_DXT3:
    case CF_DXT5:
        // DXT decoding takes the depth as well; the ETC1 and PVRTC decoders take only width and
        // height.
        DecodeDxtImage(dest, data_, width_, height_, depth_, format_);
        return true;

    case CF_ETC1:
        DecodeEtc1Image(dest, data_, width_, height_);
        return true;

    case CF_PVRTC_RGB_2BPP:
    case CF_PVRTC_RGBA_2BPP:
    case CF_PVRTC_RGB_4BPP:
    case CF_PVRTC_RGBA_4BPP:
        DecodePvrtcImage(dest, data_, width_, height_, format_);
        return true;

    // Formats not listed, CF_RGBA among them, are not decoded here and give false.
    default:
        return false;
    }
}

Image::Image(Context* context) : Resource(context) {}

Image::~Image() = default;

bool Image::BeginLoad(Deserializer& source)
{
    // Cleared first so that a reason from an earlier load does not survive a new one.
    loadError_.Clear();
    // ReadFileID consumes the identifier, so each container loader starts reading just after it.
    const String id = source.ReadFileID();
    if (id == "DDS ")
        return LoadDds(source);
    if (id == "\253KTX")
        return LoadKtx(source);
    if (id == "PVR\3")
        return LoadPvr(source);
    // Any other identifier, including a short one, goes to the general decoder, which rewinds and
    // checks the whole file.
    return LoadDecoded(source);
}

bool Image::Refuse(const String& reason)
{
    // Records why a load failed and returns false, so a loader can fail and report in one
    // statement.
    loadError_ = reason;
    return false;
}

void Image::SetCompressed(SharedArrayPtr<unsigned char> data, unsigned dataSize, CompressedFormat format, int width,
    int height, int depth, unsigned components, unsigned levels)
{
    // Replaces data, format and size in one step. nextLevel_ is reset because the mip chain
    // belongs to plain data. dataSize becomes the memory use, which GetCompressedLevel and
    // FlipCompressed treat as the count of stored bytes.
    data_ = std::move(data);
    compressedFormat_ = format;
    width_ = width;
    height_ = height;
    depth_ = depth;
    components_ = components;
    numCompressedLevels_ = levels;
    nextLevel_.Reset();
    SetMemoryUse(dataSize);
}

bool Image::LoadDds(Deserializer& source)
{
    unsigned char header[DDS_HEADER_BYTES];
    // A header shorter than 124 bytes fails without a reason in loadError_.
    if (source.Read(header, DDS_HEADER_BYTES) != DDS_HEADER_BYTES)
        return false;
    // Offsets in the header are from the start of the file, which has the 4-byte identifier before it.
    auto field = [&header](unsigned fileOffset) { return ReadLE32(header + fileOffset - 4); };
    // field(12) reads header bytes 8 to 11, which hold the height at file offset 12.
    const uint32_t height = field(12);
    const uint32_t width = field(16);
    const uint32_t depth = field(24);
    const uint32_t mipCount = field(28);
    const uint32_t fourCC = field(84);
    const uint32_t bitsPerPixel = field(88);

    // Depth may be 0 here and is treated as one slice below; width and height must be at least 1.
    if (!ValidDimension(width) || !ValidDimension(height) || depth > (uint32_t)MAX_IMAGE_DIMENSION)
        return false;

    CompressedFormat format;
    unsigned components;
    switch (fourCC)
    {
    case DDS_FOURCC_DXT1:
        format = CF_DXT1;
        components = 3;
        break;
    case DDS_FOURCC_DXT3:
        format = CF_DXT3;
        components = 4;
        break;
    case DDS_FOURCC_DXT5:
        format = CF_DXT5;
        components = 4;
        break;
    // No block format: data of 16, 24 or 32 bits per pixel, converted below to 4 bytes per pixel
    // through the header's channel masks.
    case 0:
        if (bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16)
            return false;
        format = CF_RGBA;
        components = 4;
        break;
    default:
        return false;
    }

    // Everything after the header is taken as level data. A position past the size gives 0 rather
    // than wrapping.
    const unsigned dataSize = source.GetSize() > source.GetPosition() ? source.GetSize() - source.GetPosition() : 0;
    if (dataSize > MAX_IMAGE_DATA_SIZE)
        return false;
    // The largest level must be whole; smaller levels past the end of the data read as missing.
    const int levelDepth = (int)std::max(depth, 1u);
    // A 256x256 DXT1 file needs 64*64 blocks of 8 bytes, which is 32768 bytes. A 256x256 plain
    // file at 24 bits needs 196608 bytes.
    const uint64_t firstLevel = format == CF_RGBA
        ? (uint64_t)width * height * (uint64_t)levelDepth * (bitsPerPixel / 8)
        : GetLevelShape(format, (int)width, (int)height, levelDepth).dataSize_;
    if (firstLevel > dataSize)
        return Refuse(ImageFileCheck::CUT_REASON);
    SharedArrayPtr<unsigned char> data = source.ReadBytes(dataSize);
    if (!data)
        return false;

    unsigned memoryUse = dataSize;
    if (format == CF_RGBA)
    {
        // The masks at file offsets 92 to 104 place the four output channels within a source
        // pixel; a zero mask gives that channel 0.
        const uint32_t masks[4] = {field(92), field(96), field(100), field(104)};
        unsigned right[4];
        unsigned left[4];
        for (unsigned i = 0; i < 4; ++i)
            MaskShifts(masks[i], right[i], left[i]);

        const unsigned sourceBytes = bitsPerPixel / 8;
        // Every whole pixel in the data is converted, smaller levels included; a remainder shorter
        // than one pixel is dropped.
        const uint64_t pixels = dataSize / sourceBytes;
        const uint64_t convertedSize = pixels * 4;
        if (convertedSize > MAX_IMAGE_DATA_SIZE)
            return false;
        SharedArrayPtr<unsigned char> converted(AllocateBytes(convertedSize));
        if (!converted)
            return false;
        const unsigned char* in = data.Get();
        unsigned char* out = converted.Get();
        for (uint64_t i = 0; i < pixels; ++i, in += sourceBytes, out += 4)
        {
            uint32_t p;
            if (sourceBytes == 4)
                p = ReadLE32(in);
            else if (sourceBytes == 3)
                p = (uint32_t)in[0] | (uint32_t)in[1] << 8 | (uint32_t)in[2] << 16;
            else
                p = (uint32_t)in[0] | (uint32_t)in[1] << 8;
            // Each channel is isolated by its mask and moved into one byte: mask 0xFF0000 with
            // right shift 16 turns pixel 0x00AB1234 into 0xAB.
            for (unsigned c = 0; c < 4; ++c)
                out[c] = (unsigned char)(((p & masks[c]) << left[c]) >> right[c]);
        }
        // The converted bytes replace the file's, so every level is stored at 4 bytes per pixel,
        // and memory use becomes the converted size.
        data = converted;
        memoryUse = (unsigned)convertedSize;
    }

    // A mip count of 0 in the header is stored as one level.
    SetCompressed(data, memoryUse, format, (int)width, (int)height, (int)depth, components, mipCount ? mipCount : 1);
    return true;
}

bool Image::LoadKtx(Deserializer& source)
{
    // The rest of the 12-byte identifier is not checked.
    unsigned char rest[8];
    if (source.Read(rest, sizeof rest) != sizeof rest)
        return false;
    uint32_t h[KTX_HEADER_WORDS];
    if (!ReadWords(source, h, KTX_HEADER_WORDS))
        return false;
    const uint32_t endianness = h[0], dataType = h[1], pixelFormat = h[3], internalFormat = h[4];
    const uint32_t width = h[6], height = h[7], depth = h[8], faces = h[10], levels = h[11], keyValueBytes = h[12];
    // Accepts only the byte-order word 0x04030201, type and format words of 0, at most one slice,
    // at most one face, and at least one level.
    if (endianness != 0x04030201 || dataType != 0 || pixelFormat != 0 || depth > 1 || faces > 1 || levels == 0)
        return false;
    if (!ValidDimension(width) || !ValidDimension(height))
        return false;

    CompressedFormat format;
    unsigned components;
    // The internal format word selects the block format; unlisted values fail without a reason.
    switch (internalFormat)
    {
    case 0x83F1:
        format = CF_DXT1;
        components = 4;
        break;
    case 0x83F2:
        format = CF_DXT3;
        components = 4;
        break;
    case 0x83F3:
        format = CF_DXT5;
        components = 4;
        break;
    case 0x8D64:
        format = CF_ETC1;
        components = 3;
        break;
    case 0x8C00:
        format = CF_PVRTC_RGB_4BPP;
        components = 3;
        break;
    case 0x8C01:
        format = CF_PVRTC_RGB_2BPP;
        components = 3;
        break;
    case 0x8C02:
        format = CF_PVRTC_RGBA_4BPP;
        components = 4;
        break;
    case 0x8C03:
        format = CF_PVRTC_RGBA_2BPP;
        components = 4;
        break;
    default:
        return false;
    }

    if (!Skip(source, keyValueBytes))
        return Refuse(ToString("its key/value data claims %u bytes, past the end of the file", keyValueBytes));
    // Every level has a 4-byte size word in front of it; more levels than words fit cannot be there.
    const unsigned start = source.GetPosition();
    // Counts every byte after the key/value data, including the size words and the padding.
    const unsigned left = source.GetSize() - start;
    const uint64_t sizeWords = (uint64_t)levels * 4;
    if (sizeWords > left)
        return Refuse(ImageFileCheck::CUT_REASON);
    // With 3 levels and 1000 bytes left, 12 bytes go to size words, and dataSize is 988, an upper
    // bound on the packed level bytes.
    const unsigned dataSize = (unsigned)(left - sizeWords);
    if (dataSize > MAX_IMAGE_DATA_SIZE)
        return false;
    if (GetLevelShape(format, (int)width, (int)height, std::max(depth_, 1)).dataSize_ > dataSize)
        return Refuse(ImageFileCheck::CUT_REASON);
    // The levels are read whole and then packed together in place, leaving out their size words and the
    // padding that aligns each to 4 bytes of the file.
    SharedArrayPtr<unsigned char> data = source.ReadBytes(left);
    if (!data)
        return false;

    // offset is where the next level is packed, and at is where the next size word is read. Each
    // level moves at 4 bytes further than offset, so memmove only moves data toward the front.
    uint64_t offset = 0;
    uint64_t at = 0;
    for (uint32_t i = 0; i < levels; ++i)
    {
        if (at + 4 > left)
            return Refuse(ImageFileCheck::CUT_REASON);
        const uint32_t levelSize = ReadLE32(data.Get() + at);
        at += 4;
        // Both the packed end and the read end are checked, so no size word can copy past the
        // buffer or past dataSize.
        if (offset + levelSize > dataSize || at + levelSize > left)
            return Refuse(ToString("its level %u claims %u bytes, past the end of the file", i, levelSize));
        memmove(data.Get() + offset, data.Get() + at, levelSize);
        offset += levelSize;
        at += levelSize;
        // With start 80 and at 13, 93 rounds up to 96, so at becomes 16. Padding that would pass
        // the end of the file is not skipped.
        const uint64_t padded = ((start + at + 3) & ~(uint64_t)3) - start;
        if (padded <= left)
            at = padded;
    }

    // dataSize, not offset, becomes the stored size, so any bytes left after the last packed level
    // count as stored data.
    SetCompressed(data, dataSize, format, (int)width, (int)height, depth_, components, levels);
    return true;
}

bool Image::LoadPvr(Deserializer& source)
{
    uint32_t h[PVR_HEADER_WORDS];
    if (!ReadWords(source, h, PVR_HEADER_WORDS))
        return false;
    const uint32_t pixelFormat = h[1], height = h[5], width = h[6], depth = h[7], faces = h[9], levels = h[10];
    const uint32_t metadataBytes = h[11];
    // As in the KTX loader: one slice, one face, at least one level, and valid width and height.
    if (depth > 1 || faces > 1 || levels == 0 || !ValidDimension(width) || !ValidDimension(height))
        return false;

    CompressedFormat format;
    unsigned components;
    // The pixel format word selects the block format; unlisted values fail without a reason.
    switch (pixelFormat)
    {
    case 0:
        format = CF_PVRTC_RGB_2BPP;
        components = 3;
        break;
    case 1:
        format = CF_PVRTC_RGBA_2BPP;
        components = 4;
        break;
    case 2:
        format = CF_PVRTC_RGB_4BPP;
        components = 3;
        break;
    case 3:
        format = CF_PVRTC_RGBA_4BPP;
        components = 4;
        break;
    case 6:
        format = CF_ETC1;
        components = 3;
        break;
    case 7:
        format = CF_DXT1;
        components = 4;
        break;
    case 9:
        format = CF_DXT3;
        components = 4;
        break;
    case 11:
        format = CF_DXT5;
        components = 4;
        break;
    default:
        return false;
    }

    // Metadata is skipped whole; a count past the end of the file is refused with a reason.
    if (!Skip(source, metadataBytes))
        return Refuse(ToString("its metadata claims %u bytes, past the end of the file", metadataBytes));
    const unsigned dataSize = source.GetSize() - source.GetPosition();
    if (dataSize > MAX_IMAGE_DATA_SIZE)
        return false;
    if (GetLevelShape(format, (int)width, (int)height, std::max(depth_, 1)).dataSize_ > dataSize)
        return Refuse(ImageFileCheck::CUT_REASON);
    // Everything after the metadata is kept as one block, with the levels taken to lie back to
    // back, as GetCompressedLevel expects.
    SharedArrayPtr<unsigned char> data = source.ReadBytes(dataSize);
    if (!data)
        return false;

    SetCompressed(data, dataSize, format, (int)width, (int)height, depth_, components, levels);
    return true;
}

bool Image::LoadDecoded(Deserializer& source)
{
    ImageDecoder decoded;
    // On failure, DecodeStream has already written its reason into loadError_.
    if (!DecodeStream(source, decoded, loadError_))
        return false;
    // SetSize makes a one-slice image with the decoder's channel count; SetData then copies
    // width*height*components bytes from it.
    if (!SetSize(decoded.GetWidth(), decoded.GetHeight(), (unsigned)decoded.GetComponents()))
        return false;
    SetData(decoded.GetPixels());
    return true;
}

bool Image::Save(Serializer& dest) const
{
    if (!CanSave())
        return false;
    PODVector<unsigned char> png;
    // The PNG is encoded into memory through AppendToVector and then written in one call. Rows are
    // width times components bytes apart, with no padding.
    if (!stbi_write_png_to_func(AppendToVector, &png, width_, height_, (int)components_, data_.Get(),
            width_ * (int)components_))
        return false;
    // Succeeds only when every byte is written.
    return dest.Write(png.Buffer(), png.Size()) == png.Size();
}

bool Image::SetSize(int width, int height, unsigned components) { return SetSize(width, height, 1, components); }

bool Image::SetSize(int width, int height, int depth, unsigned components)
{
    // A compressed image of the same size still needs new plain data.
    if (width == width_ && height == height_ && depth == depth_ && components == components_ && data_ &&
        !IsCompressed())
        return true;
    // Components are limited to 1..4, the layouts every accessor here handles.
    if (width < 1 || height < 1 || depth < 1 || components < 1 || components > 4)
        return false;
    if (width > MAX_IMAGE_DIMENSION || height > MAX_IMAGE_DIMENSION || depth > MAX_IMAGE_DIMENSION)
        return false;
    // Computed in 64 bits so that the product of four factors cannot wrap before it is compared
    // with MAX_IMAGE_DATA_SIZE.
    const uint64_t size = (uint64_t)width * (uint64_t)height * (uint64_t)depth * components;
    if (size > MAX_IMAGE_DATA_SIZE)
        return false;
    // The new bytes are left as allocated; callers fill them with SetData, ClearInt or their own
    // writes.
    unsigned char* data = AllocateBytes(size);
    if (!data)
        return false;

    // The old data goes only once the new allocation has succeeded, so a failure leaves the image
    // as it was.
    data_ = data;
    width_ = width;
    height_ = height;
    depth_ = depth;
    components_ = components;
    compressedFormat_ = CF_NONE;
    numCompressedLevels_ = 0;
    nextLevel_.Reset();
    SetMemoryUse((unsigned)size);
    return true;
}

void Image::SetData(const unsigned char* pixelData)
{
    // Ignored for compressed images, without data, or for null input. The caller must supply
    // width*height*depth*components bytes.
    if (!data_ || IsCompressed() || !pixelData)
        return;
    std::memcpy(data_.Get(), pixelData, (size_t)width_ * height_ * depth_ * components_);
    // The mip chain is dropped because it was built from the old pixels.
    nextLevel_.Reset();
}

void Image::SetPixel(int x, int y, const Color& color) { SetPixelInt(x, y, 0, color.ToUInt()); }

void Image::SetPixel(int x, int y, int z, const Color& color) { SetPixelInt(x, y, z, color.ToUInt()); }

void Image::SetPixelInt(int x, int y, unsigned color) { SetPixelInt(x, y, 0, color); }

void Image::SetPixelInt(int x, int y, int z, unsigned color)
{
    if (!data_ || x < 0 || x >= width_ || y < 0 || y >= height_ || z < 0 || z >= depth_ || IsCompressed())
        return;
    // Pixels lie slice by slice and row by row, with components interleaved. Out-of-range
    // coordinates were ignored above rather than clamped.
    unsigned char* dest = data_.Get() + (((size_t)z * height_ + y) * width_ + x) * components_;
    // Component c takes byte c of the colour, lowest first: 0xFF0000FF with 3 components writes FF
    // 00 00.
    for (unsigned c = 0; c < components_; ++c)
        dest[c] = (unsigned char)(color >> (8 * c));
}

void Image::Clear(const Color& color) { ClearInt(color.ToUInt()); }

void Image::ClearInt(unsigned color)
{
    if (!data_ || IsCompressed())
        return;
    const unsigned char bytes[4] = {(unsigned char)color, (unsigned char)(color >> 8), (unsigned char)(color >> 16),
        (unsigned char)(color >> 24)};
    if (components_ == 1)
    {
        // One component fills the buffer with the low byte. Here GetMemoryUse equals the pixel
        // count, as SetSize or Resize set it.
        std::memset(data_.Get(), bytes[0], GetMemoryUse());
        return;
    }
    const size_t pixels = (size_t)width_ * height_ * depth_;
    unsigned char* dest = data_.Get();
    for (size_t i = 0; i < pixels; ++i, dest += components_)
        std::memcpy(dest, bytes, components_);
}

bool Image::LoadColorLUT(Deserializer& source)
{
    loadError_.Clear();
    const String id = source.ReadFileID();
    // Container files hold block data and cannot become a lookup table.
    if (IsContainerId(id))
        return false;
    ImageDecoder decoded;
    // Only three-channel images are accepted, because the table is built as 16x16x16 RGB.
    if (!DecodeStream(source, decoded, loadError_) || decoded.GetComponents() != 3)
        return false;
    // The 16 slices lie side by side, each 16 pixels square.
    if (decoded.GetWidth() < 256 || decoded.GetHeight() < 16)
        return false;
    if (!SetSize(16, 16, 16, 3))
        return false;

    const size_t sourceRow = (size_t)decoded.GetWidth() * 3;
    unsigned char* dest = data_.Get();
    for (int z = 0; z < 16; ++z)
    {
        for (int y = 0; y < 16; ++y)
        {
            // Slice z is the 16-pixel-wide strip starting at x = z*16 in source row y; any width
            // or height beyond 256x16 is ignored.
            std::memcpy(dest, decoded.GetPixels() + y * sourceRow + (size_t)z * 16 * 3, 16 * 3);
            dest += 16 * 3;
        }
    }
    nextLevel_.Reset();
    SetMemoryUse(16 * 16 * 16 * 3);
    return true;
}

bool Image::FlipHorizontal()
{
    // Volumes are not flipped. Compressed data is flipped block by block, without decoding.
    if (!data_ || depth_ > 1)
        return false;
    if (IsCompressed())
        return FlipCompressed(false);

    const size_t rowBytes = (size_t)width_ * components_;
    // Flipping goes into a new buffer, so a failed allocation leaves the image unchanged.
    SharedArrayPtr<unsigned char> flipped(AllocateBytes(GetMemoryUse()));
    if (!flipped)
        return false;
    for (int y = 0; y < height_; ++y)
    {
        const unsigned char* src = data_.Get() + y * rowBytes;
        // Each destination row is filled backward from its last pixel, so source x=0 lands at
        // width-1.
        unsigned char* dest = flipped.Get() + y * rowBytes + rowBytes - components_;
        for (int x = 0; x < width_; ++x, src += components_, dest -= components_)
            std::memcpy(dest, src, components_);
    }
    data_ = flipped;
    nextLevel_.Reset();
    return true;
}

bool Image::FlipVertical()
{
    if (!data_ || depth_ > 1)
        return false;
    if (IsCompressed())
        return FlipCompressed(true);

    const size_t rowBytes = (size_t)width_ * components_;
    SharedArrayPtr<unsigned char> flipped(AllocateBytes(GetMemoryUse()));
    if (!flipped)
        return false;
    for (int y = 0; y < height_; ++y)
        std::memcpy(flipped.Get() + y * rowBytes, data_.Get() + (size_t)(height_ - 1 - y) * rowBytes, rowBytes);
    data_ = flipped;
    nextLevel_.Reset();
    return true;
}

bool Image::FlipCompressed(bool vertical)
{
    // Only formats ordered up to CF_DXT5 are flipped; others give false, with the data unchanged.
    if (compressedFormat_ > CF_DXT5)
        return false;
    const unsigned size = GetMemoryUse();
    SharedArrayPtr<unsigned char> flipped(AllocateBytes(size));
    if (!flipped)
        return false;
    // Bytes past the last level stay as they were.
    std::memcpy(flipped.Get(), data_.Get(), size);

    // The levels are walked in one pass: a file may claim billions of them.
    int width = width_;
    int height = height_;
    uint64_t offset = 0;
    // Each level is one slice and halves toward 1x1. A level that would pass the stored bytes
    // fails the whole flip and leaves data_ unchanged.
    for (unsigned i = 0; i < numCompressedLevels_; ++i)
    {
        const LevelShape shape = GetLevelShape(compressedFormat_, width, height, 1);
        if (offset + shape.dataSize_ > size)
            return false;
        const unsigned char* src = data_.Get() + offset;
        unsigned char* dest = flipped.Get() + offset;
        offset += shape.dataSize_;
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);

        const unsigned blockSize = (unsigned)shape.blockSize_;
        const size_t rowSize = (size_t)shape.rowSize_;
        const size_t rows = (size_t)shape.rows_;
        for (size_t y = 0; y < rows; ++y)
        {
            const unsigned char* srcRow = src + y * rowSize;
            if (vertical)
            {
                // Vertical: block rows swap ends, and FlipBlocksVertical flips each block within
                // itself.
                unsigned char* destRow = dest + (rows - 1 - y) * rowSize;
                for (unsigned x = 0; x + blockSize <= rowSize; x += blockSize)
                    FlipBlocksVertical(destRow + x, srcRow + x, compressedFormat_);
            }
            else
            {
                // Horizontal: rows stay in place and the blocks in each row swap ends, so the
                // first destination block comes from the last source block.
                unsigned char* destRow = dest + (size_t)y * rowSize;
                for (unsigned x = 0; x + blockSize <= rowSize; x += blockSize)
                    FlipBlocksHorizontal(destRow + x, srcRow + rowSize - blockSize - x, compressedFormat_);
            }
        }
    }
    // nextLevel_ is left alone, as SetCompressed already reset it for compressed data.
    data_ = flipped;
    return true;
}

bool Image::Resize(int width, int height)
{
    // Only plain one-slice images resize; a compressed image gives false.
    if (IsCompressed() || depth_ > 1 || !data_ || width < 1 || height < 1)
        return false;
    if (width > MAX_IMAGE_DIMENSION || height > MAX_IMAGE_DIMENSION)
        return false;
    const uint64_t size = (uint64_t)width * (uint64_t)height * components_;
    if (size > MAX_IMAGE_DATA_SIZE)
        return false;
    SharedArrayPtr<unsigned char> resized(AllocateBytes(size));
    if (!resized)
        return false;

    unsigned char* dest = resized.Get();
    for (int y = 0; y < height; ++y)
    {
        // Shrinking to 3 rows samples v = 0, 0.5 and 1, so the first and last rows fall on the
        // source's edge texels.
        const float v = height > 1 ? (float)y / (float)(height - 1) : 0.0f;
        for (int x = 0; x < width; ++x, dest += components_)
        {
            const float u = width > 1 ? (float)x / (float)(width - 1) : 0.0f;
            // GetPixelBilinear reads from the old data_, which is replaced only after every pixel
            // has been written.
            const unsigned color = GetPixelBilinear(u, v).ToUInt();
            // Only the first components_ bytes of the colour are kept, as in SetPixelInt.
            for (unsigned c = 0; c < components_; ++c)
                dest[c] = (unsigned char)(color >> (8 * c));
        }
    }

    data_ = resized;
    width_ = width;
    height_ = height;
    nextLevel_.Reset();
    SetMemoryUse((unsigned)size);
    return true;
}

void Image::PrecomputeMipLevels()
{
    if (!data_ || IsCompressed())
        return;
    // The chain is rebuilt from the current pixels; an image that is already 1x1 has no next
    // level.
    nextLevel_.Reset();
    if (width_ <= 1 && height_ <= 1)
        return;
    nextLevel_ = GetNextLevel();
    Image* level = nextLevel_.Get();
    // Each level builds the next until one is 1x1 in width and height; depth is not part of the
    // stop test.
    while (level && (level->width_ > 1 || level->height_ > 1))
    {
        level->nextLevel_ = level->GetNextLevel();
        level = level->nextLevel_.Get();
    }
}

bool Image::CanSave(const String& fileName) const
{
    auto* fileSystem = GetSubsystem<FileSystem>();
    // The file's directory must pass the file system's access check whenever that subsystem
    // exists.
    if (fileSystem && !fileSystem->CheckAccess(GetPath(fileName)))
        return false;
    return CanSave();
}

bool Image::CanSave() const { return data_ && !IsCompressed() && components_ >= 1 && components_ <= 4; }

bool Image::SavePNG(const String& fileName) const
{
    if (!CanSave(fileName))
        return false;
    // Rows are passed tightly packed, width times components bytes apart.
    return stbi_write_png(fileName.CString(), width_, height_, (int)components_, data_.Get(),
               width_ * (int)components_) != 0;
}

bool Image::SaveBMP(const String& fileName) const
{
    if (!CanSave(fileName))
        return false;
    return stbi_write_bmp(fileName.CString(), width_, height_, (int)components_, data_.Get()) != 0;
}

bool Image::SaveTGA(const String& fileName) const
{
    if (!CanSave(fileName))
        return false;
    return stbi_write_tga(fileName.CString(), width_, height_, (int)components_, data_.Get()) != 0;
}

bool Image::SaveJPG(const String& fileName, int quality) const
{
    if (!CanSave(fileName))
        return false;
    return WriteJpegFile(fileName.CString(), data_.Get(), width_, height_, (int)components_, quality);
}

Color Image::GetPixel(int x, int y) const { return GetPixel(x, y, 0); }

Color Image::GetPixel(int x, int y, int z) const
{
    // Out-of-range slices and compressed images give black, while x and y are clamped to the edges
    // instead.
    if (!data_ || z < 0 || z >= depth_ || IsCompressed())
        return Color::BLACK;
    x = Clamp(x, 0, width_ - 1);
    y = Clamp(y, 0, height_ - 1);
    const unsigned char* p = data_.Get() + (((size_t)z * height_ + y) * width_ + x) * components_;
    const float scale = 1.0f / 255.0f;
    switch (components_)
    {
    case 4:
        return Color(p[0] * scale, p[1] * scale, p[2] * scale, p[3] * scale);
    case 3:
        return Color(p[0] * scale, p[1] * scale, p[2] * scale, 1.0f);
    case 2:
        // Two components read as red and green with blue set to 1. A single component is grey,
        // copied into all three colour channels.
        return Color(p[0] * scale, p[1] * scale, 1.0f, 1.0f);
    default:
        return Color(p[0] * scale, p[0] * scale, p[0] * scale, 1.0f);
    }
}

unsigned Image::GetPixelInt(int x, int y) const { return GetPixelInt(x, y, 0); }

unsigned Image::GetPixelInt(int x, int y, int z) const
{
    if (!data_ || z < 0 || z >= depth_ || IsCompressed())
        return 0xff000000;
    x = Clamp(x, 0, width_ - 1);
    y = Clamp(y, 0, height_ - 1);
    const unsigned char* p = data_.Get() + (((size_t)z * height_ + y) * width_ + x) * components_;
    switch (components_)
    {
    case 4:
        return p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 | (unsigned)p[3] << 24;
    case 3:
        return p[0] | (unsigned)p[1] << 8 | (unsigned)p[2] << 16 | 0xff000000;
    case 2:
        return p[0] | (unsigned)p[1] << 8 | 0xff000000;
    default:
        // 0x010101 copies the grey byte into the three low bytes: 0x40 gives 0xFF404040.
        return p[0] * 0x010101u | 0xff000000;
    }
}

Color Image::SampleSlice(float fx, float fy, int z) const
{
    // The coordinates come from SampleCoordinate and are never negative, so truncation and Floor
    // agree. GetPixel clamps ix+1 and iy+1 at the far edges.
    const int ix = (int)fx;
    const int iy = (int)fy;
    const float tx = fx - Floor(fx);
    const float ty = fy - Floor(fy);
    const Color top = GetPixel(ix, iy, z).Lerp(GetPixel(ix + 1, iy, z), tx);
    const Color bottom = GetPixel(ix, iy + 1, z).Lerp(GetPixel(ix + 1, iy + 1, z), tx);
    // An fx of 1.25 blends 75% of texel 1 with 25% of texel 2 along x; the two rows are then
    // blended by ty.
    return top.Lerp(bottom, ty);
}

Color Image::GetPixelBilinear(float x, float y) const
{
    const float fx = SampleCoordinate(x, width_);
    const float fy = SampleCoordinate(y, height_);
    return SampleSlice(fx, fy, 0);
}

Color Image::GetPixelTrilinear(float x, float y, float z) const
{
    // A single slice falls back to bilinear sampling of slice 0.
    if (depth_ < 2)
        return GetPixelBilinear(x, y);
    const float fx = SampleCoordinate(x, width_);
    const float fy = SampleCoordinate(y, height_);
    const float fz = SampleCoordinate(z, depth_);
    const int iz = (int)fz;
    const Color near = SampleSlice(fx, fy, iz);
    // The last slice has nothing beyond it to blend toward.
    if (iz >= depth_ - 1)
        return near;
    return near.Lerp(SampleSlice(fx, fy, iz + 1), fz - Floor(fz));
}

SharedPtr<Image> Image::GetNextLevel() const
{
    if (IsCompressed() || components_ < 1 || components_ > 4 || !data_)
        return SharedPtr<Image>();
    // A level built by PrecomputeMipLevels is returned shared. Otherwise a fresh level is made on
    // every call and is not kept.
    if (nextLevel_)
        return nextLevel_;

    SharedPtr<Image> level(new Image(GetContext()));
    // Each side halves, rounding down, to at least 1: 5x3x1 gives 2x1x1.
    const int width = std::max(1, width_ / 2);
    const int height = std::max(1, height_ / 2);
    const int depth = std::max(1, depth_ / 2);
    if (!level->SetSize(width, height, depth, components_))
        return SharedPtr<Image>();

    switch (components_)
    {
    case 1:
        Halve<1>(*this, *level);
        break;
    case 2:
        Halve<2>(*this, *level);
        break;
    case 3:
        Halve<3>(*this, *level);
        break;
    default:
        Halve<4>(*this, *level);
        break;
    }
    return level;
}

CompressedLevel Image::GetCompressedLevel(unsigned index) const
{
    CompressedLevel level;
    if (!IsCompressed() || index >= numCompressedLevels_)
        return level;

    level.format_ = compressedFormat_;
    int width = width_;
    int height = height_;
    int depth = depth_;
    uint64_t offset = 0;
    // A compressed image without data counts as having no bytes, so each level comes back with
    // null data.
    const uint64_t available = data_ ? GetMemoryUse() : 0;

    for (unsigned i = 0;; ++i)
    {
        // Sides are floored at 1 at each step, so 8x2 goes to 4x1, then 2x1, then 1x1.
        width = std::max(width, 1);
        height = std::max(height, 1);
        depth = std::max(depth, 1);
        const LevelShape shape = GetLevelShape(compressedFormat_, width, height, depth);
        // From 1x1x1 on all levels look the same: step straight to the one asked for, so that a file
        // claiming billions of levels costs no walk through them.
        if (width == 1 && height == 1 && depth == 1 && i < index)
        {
            // If index 10 is reached at i = 4 with 1x1 DXT1 levels of 8 bytes, the offset jumps by
            // 6*8 = 48.
            offset += (uint64_t)(index - i) * shape.dataSize_;
            i = index;
        }
        // A level past the stored bytes is still described, but with null data.
        const bool present = offset + shape.dataSize_ <= available;
        if (i == index)
        {
            level.data_ = present ? data_.Get() + offset : nullptr;
            level.width_ = width;
            level.height_ = height;
            level.depth_ = depth;
            level.blockSize_ = (unsigned)shape.blockSize_;
            // Sizes are capped at UINT_MAX to fit the unsigned fields.
            level.dataSize_ = (unsigned)std::min<uint64_t>(shape.dataSize_, UINT_MAX);
            level.rowSize_ = (unsigned)std::min<uint64_t>(shape.rowSize_, UINT_MAX);
            level.rows_ = (unsigned)shape.rows_;
            return level;
        }
        offset += shape.dataSize_;
        width /= 2;
        height /= 2;
        depth /= 2;
    }
}

Image* Image::GetSubimage(const IntRect& rect) const
{
    if (!data_ || depth_ > 1)
        return nullptr;
    // The rectangle must lie wholly inside the image and have positive size; right and bottom are
    // exclusive.
    if (rect.left < 0 || rect.top < 0 || rect.right > width_ || rect.bottom > height_ || rect.Width() <= 0 ||
        rect.Height() <= 0)
        return nullptr;

    if (!IsCompressed())
    {
        auto* image = new Image(GetContext());
        image->SetSize(rect.Width(), rect.Height(), components_);
        const size_t rowBytes = (size_t)rect.Width() * components_;
        for (int y = 0; y < rect.Height(); ++y)
            std::memcpy(image->data_.Get() + y * rowBytes,
                data_.Get() + (((size_t)(rect.top + y) * width_) + rect.left) * components_, rowBytes);
        return image;
    }

    // The walk below is laid out for 4x4 blocks; single-pixel and PVRTC data are not cut.
    if (compressedFormat_ < CF_DXT1 || compressedFormat_ > CF_ETC1)
        return nullptr;

    // Edges round down to 4-pixel block boundaries, so a rectangle of 5,6,13,10 becomes 4,4,12,8.
    const IntRect padded(rect.left & ~3, rect.top & ~3, rect.right & ~3, rect.bottom & ~3);
    IntRect current = padded;
    PODVector<unsigned char> bytes;
    unsigned levels = 0;
    for (unsigned i = 0; i < numCompressedLevels_; ++i)
    {
        const CompressedLevel level = GetCompressedLevel(i);
        // A level missing from the stored bytes ends the copy, and the levels already copied are
        // kept.
        if (!level.data_)
            break;
        const unsigned destRowBytes = (unsigned)(current.Width() / 4) * level.blockSize_;
        const unsigned levelBytes = (unsigned)(current.Height() / 4) * destRowBytes;
        // A rectangle narrower or shorter than one block at this level has nothing to copy and
        // ends the walk.
        if (!levelBytes)
            break;
        const unsigned start = bytes.Size();
        bytes.Resize(start + levelBytes);
        unsigned char* dest = bytes.Buffer() + start;
        for (int y = current.top; y < current.bottom; y += 4, dest += destRowBytes)
        {
            // The source byte is block row y/4 times the row size, plus block column left/4 times
            // the block size.
            const size_t src = (size_t)(y / 4) * level.rowSize_ + (size_t)(current.left / 4) * level.blockSize_;
            // A copy that would read past the level gives null.
            if (src + destRowBytes > level.dataSize_)
                return nullptr;
            std::memcpy(dest, level.data_ + src, destRowBytes);
        }
        ++levels;
        // An edge that is not a multiple of 8 would leave block boundaries after halving, so the
        // walk stops after this level.
        if ((current.left | current.right | current.top | current.bottom) & 4)
            break;
        // 8,8,24,16 halves to 4,4,12,8, which is copied and then ends the walk.
        current = IntRect(current.left / 2, current.top / 2, current.right / 2, current.bottom / 2);
    }
    if (!levels)
        return nullptr;

    auto* image = new Image(GetContext());
    SharedArrayPtr<unsigned char> data(AllocateBytes(bytes.Size()));
    std::memcpy(data.Get(), bytes.Buffer(), bytes.Size());
    // The result is one slice of the padded size, holding as many levels as were copied.
    image->SetCompressed(data, bytes.Size(), compressedFormat_, padded.Width(), padded.Height(), 1, components_,
        levels);
    return image;
}

SDL_Surface* Image::CreateSDLSurface(const IntRect& rect) const
{
    if (!data_ || depth_ > 1 || IsCompressed() || components_ < 3)
        return nullptr;
    IntRect area = rect;
    // A rectangle that is out of range or empty means the whole image.
    if (area.left < 0 || area.top < 0 || area.right > width_ || area.bottom > height_ || area.left >= area.right ||
        area.top >= area.bottom)
        area = IntRect(0, 0, width_, height_);

    // The masks read byte 0 as red through byte 3 as alpha, the order data_ stores; bits per pixel
    // follow components_.
    SDL_Surface* surface = SDL_CreateRGBSurface(0, area.Width(), area.Height(), (int)components_ * 8, 0x000000ff,
        0x0000ff00, 0x00ff0000, 0xff000000);
    if (!surface)
        return nullptr;
    SDL_LockSurface(surface);
    const size_t rowBytes = (size_t)area.Width() * components_;
    unsigned char* dest = static_cast<unsigned char*>(surface->pixels);
    // Rows are copied one at a time because the surface pitch may be wider than width times
    // components.
    for (int y = 0; y < area.Height(); ++y)
        std::memcpy(dest + (size_t)y * surface->pitch,
            data_.Get() + (((size_t)(area.top + y) * width_) + area.left) * components_, rowBytes);
    SDL_UnlockSurface(surface);
    // The caller owns the returned surface.
    return surface;
}

}
