/*
 * Tests Image's loading, level layout and pixel operations. MakeDds, MakeKtx and MakePvr build
 * DDS, KTX and PVR containers byte by byte in memory, or fixture files are read from disk. Load
 * feeds these bytes to Image::BeginLoad through a MemoryBuffer, and the tests check the format,
 * the component count, the offsets and sizes GetCompressedLevel reports, and decoded pixels
 * against reference files. Failure tests overwrite single header words with Put32 and expect the
 * load to fail while an image loaded earlier keeps its pixels. Other tests cover plain images
 * (sizing, pixel access, sampling, mip levels, resizing, flips, subimages, colour lookup tables,
 * saving, SDL surfaces) and a seeded mutation loop over container headers.
 */
#include <SDL2/SDL.h>
#include <stb/stb_image.h>

#include <Common/TempDirectory.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Decompress.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

using Bytes = std::vector<unsigned char>;

// Reads a fixture from the source tree as raw bytes. If the file can't be opened the stream yields
// nothing and the result is an empty vector.
Bytes ReadFixture(const std::string& name)
{
    std::ifstream file(std::string(MORVEK_SOURCE_DIR) + "/Tests/Resources/fixtures/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Stores value little-endian at offset, first growing the vector with zero bytes when it is too
// short. For example, Put32(d, 4, 124) writes 7C 00 00 00 into bytes 4 to 7. Tests use it both to
// build headers and to overwrite one field of a finished file.
void Put32(Bytes& data, size_t offset, uint32_t value)
{
    if (data.size() < offset + 4)
        data.resize(offset + 4);
    for (int i = 0; i < 4; ++i)
        data[offset + i] = (unsigned char)(value >> (8 * i));
}

// Writing at the current size makes Put32 grow the vector by exactly four bytes.
void Append32(Bytes& data, uint32_t value) { Put32(data, data.size(), value); }

void AppendBytes(Bytes& data, const Bytes& more) { data.insert(data.end(), more.begin(), more.end()); }

// Byte i is start + i truncated to eight bits, so Sequence(3, 254) gives 254, 255, 0. Known
// contents let tests check where each byte lands after loading.
Bytes Sequence(size_t count, unsigned start = 0)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = (unsigned char)(start + i);
    return bytes;
}

/// DDS file: 128-byte header then the data.
Bytes MakeDds(uint32_t width, uint32_t height, uint32_t fourCC, const Bytes& data, uint32_t mipCount = 1,
    uint32_t bitsPerPixel = 0, const uint32_t* masks = nullptr, uint32_t depth = 0)
{
    // Zero-filled, so every header field not written below (depth and masks by default) reads 0.
    Bytes file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    // The header-size word: 4 bytes of magic plus 124 make the 128 bytes that the data follows.
    Put32(file, 4, 124);
    Put32(file, 12, height);
    Put32(file, 16, width);
    Put32(file, 24, depth);
    Put32(file, 28, mipCount);
    // The pixel-format block's own size word. A fourCC of 0 with a nonzero bitsPerPixel gives an
    // uncompressed file that is read through the masks.
    Put32(file, 76, 32);
    Put32(file, 84, fourCC);
    Put32(file, 88, bitsPerPixel);
    // Masks are optional: with nullptr the four mask words stay zero.
    for (int i = 0; masks && i < 4; ++i)
        Put32(file, 92 + 4 * i, masks[i]);
    AppendBytes(file, data);
    return file;
}

// Header fields for MakeKtx. The defaults describe an 8 x 8 image with one face, one level and
// internal format 0x83F1, which the table in KtxFormatsMapToComponents maps to CF_DXT1. A single
// 32-byte level of four 8-byte blocks fills it. Tests change one field at a time from these
// defaults.
struct KtxHeader
{
    // Written little-endian. BadKtxFails uses 0x01020304 for a big-endian file.
    uint32_t endianness = 0x04030201;
    uint32_t dataType = 0;
    uint32_t pixelFormat = 0;
    uint32_t internalFormat = 0x83F1;
    uint32_t width = 8;
    uint32_t height = 8;
    uint32_t depth = 0;
    uint32_t faces = 1;
    uint32_t levels = 1;
    uint32_t keyValueBytes = 0;
};

/// KTX file with the given levels, each with its size word and padding to 4 bytes.
Bytes MakeKtx(const KtxHeader& h, const std::vector<Bytes>& levels)
{
    // The fixed 12-byte KTX identifier.
    Bytes file = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
    // The thirteen header words in file order; the constant 1 and the zeros fill fields the struct
    // does not carry. keyValueBytes is the last word, at 12 + 12 * 4 = 60, the offset the failure
    // tests patch. The header ends at 64.
    const uint32_t words[13] = {h.endianness, h.dataType, 1, h.pixelFormat, h.internalFormat, 0, h.width, h.height,
        h.depth, 0, h.faces, h.levels, h.keyValueBytes};
    for (uint32_t word : words)
        Append32(file, word);
    // Filled with 0x55 for exactly the claimed length, so here the claim is always backed by
    // bytes. Tests that want a false claim patch offset 60 afterwards.
    file.resize(file.size() + h.keyValueBytes, 0x55);
    for (const Bytes& level : levels)
    {
        // Each level is written as its byte count, then its bytes, then 0xEE padding up to a
        // multiple of four. For example, a 6-byte level starting at 64 puts its size word at 64 to
        // 67, its data at 68 to 73 and two pad bytes after, so the next size word starts at 76.
        Append32(file, (uint32_t)level.size());
        AppendBytes(file, level);
        while (file.size() % 4)
            file.push_back(0xEE);
    }
    return file;
}

// Header fields for MakePvr. The defaults describe a 32 x 32 image with one level and pixel format
// 2, which PvrFormatsAndFailures maps to CF_PVRTC_RGB_4BPP. At four bits per pixel that level
// takes 32 * 32 / 2 = 512 bytes.
struct PvrHeader
{
    uint32_t pixelFormat = 2;
    uint32_t width = 32;
    uint32_t height = 32;
    uint32_t depth = 1;
    uint32_t faces = 1;
    uint32_t levels = 1;
    uint32_t metadataBytes = 0;
};

Bytes MakePvr(const PvrHeader& h, const Bytes& data)
{
    // The 4-byte signature, then twelve words with height before width. metadataBytes is the last
    // word, at 4 + 11 * 4 = 48, and the header ends at 52.
    Bytes file = {'P', 'V', 'R', 3};
    const uint32_t words[12] = {0, h.pixelFormat, 0, 0, 0, h.height, h.width, h.depth, 1, h.faces, h.levels,
        h.metadataBytes};
    for (uint32_t word : words)
        Append32(file, word);
    // Filled with 0x77 for the claimed length, so the pixel data starts right after it. Tests that
    // want a false claim patch offset 48 afterwards.
    file.resize(file.size() + h.metadataBytes, 0x77);
    AppendBytes(file, data);
    return file;
}

// Loads the bytes as a stream and returns BeginLoad's result. The size is narrowed to unsigned,
// which every file here fits.
bool Load(Image& image, const Bytes& file)
{
    MemoryBuffer buffer(file.data(), (unsigned)file.size());
    return image.BeginLoad(buffer);
}

// Copies GetMemoryUse bytes from GetData, so for a compressed image this is the stored data of all
// levels, not decoded pixels. Tests compare such copies before and after an operation to show
// nothing changed.
Bytes Pixels(const Image& image) { return Bytes(image.GetData(), image.GetData() + image.GetMemoryUse()); }

/// Plain image whose byte i is i (mod 256).
SharedPtr<Image> MakeImage(Context* context, int width, int height, int depth, unsigned components)
{
    SharedPtr<Image> image(new Image(context));
    EXPECT_TRUE(image->SetSize(width, height, depth, components));
    // The count is computed in size_t. For example, a 3 x 2 x 1 image with 3 components gets bytes
    // 0 to 17, which later tests expect at known offsets.
    const Bytes bytes = Sequence((size_t)width * height * depth * components);
    image->SetData(bytes.data());
    return image;
}

// Decompresses one level at four bytes per pixel and counts a depth of 0 as one slice; a 22 x 13
// level needs 22 * 13 * 4 = 1144 bytes. A failed Decompress is reported, but the zero-filled
// buffer is still returned.
Bytes Decode(const CompressedLevel& level)
{
    Bytes pixels((size_t)level.width_ * level.height_ * std::max(level.depth_, 1) * 4);
    EXPECT_TRUE(level.Decompress(pixels.data()));
    return pixels;
}

// Compares all four channels; a tolerance of 0 demands exact equality.
void ExpectColorNear(const Color& actual, const Color& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.r, expected.r, tolerance);
    EXPECT_NEAR(actual.g, expected.g, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.a, expected.a, tolerance);
}

// Each test gets its own Context held by a SharedPtr, so subsystems registered in one test, such
// as the FileSystem in SaveFilesAndReadThemBack, don't reach other tests.
class ImageTest : public ::testing::Test
{
protected:
    SharedPtr<Context> context_{new Context()};
};

}

// An image that was never sized or loaded has no data and no levels.
TEST_F(ImageTest, NewImageIsEmpty)
{
    Image image(context_);
    EXPECT_EQ(image.GetTypeName(), "Image");
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetDepth(), 0);
    EXPECT_EQ(image.GetCompressedFormat(), CF_NONE);
    EXPECT_FALSE(image.IsCompressed());
    EXPECT_EQ(image.GetData(), nullptr);
    // With no data, reads return opaque black: alpha 0xff and colour zero.
    EXPECT_EQ(image.GetPixelInt(0, 0), 0xff000000u);
    EXPECT_FALSE(image.GetNextLevel());
    EXPECT_EQ(image.GetCompressedLevel(0).data_, nullptr);
}

TEST_F(ImageTest, DdsDxt5MatchesReferenceDecode)
{
    Image image(context_);
    ASSERT_TRUE(Load(image, ReadFixture("gradient_dxt5.dds")));
    EXPECT_EQ(image.GetCompressedFormat(), CF_DXT5);
    EXPECT_EQ(image.GetComponents(), 4u);
    EXPECT_EQ(image.GetWidth(), 22);
    EXPECT_EQ(image.GetHeight(), 13);
    EXPECT_EQ(image.GetNumCompressedLevels(), 1u);
    // At 22 x 13 the image rounds up to 6 x 4 blocks of 4 x 4 pixels. At 16 bytes a block that is
    // 24 * 16 = 384 bytes, in rows of 6 * 16 = 96 bytes.
    EXPECT_EQ(image.GetMemoryUse(), 384u);
    EXPECT_TRUE(image.IsCompressed());
    // Pixel access is for plain images only.
    EXPECT_EQ(image.GetPixelInt(0, 0), 0xff000000u);
    ExpectColorNear(image.GetPixel(0, 0), Color::BLACK);

    const CompressedLevel level = image.GetCompressedLevel(0);
    ASSERT_NE(level.data_, nullptr);
    EXPECT_EQ(level.dataSize_, 384u);
    EXPECT_EQ(level.rowSize_, 6u * 16u);
    EXPECT_EQ(level.rows_, 4u);
    const Bytes decoded = Decode(level);
    const Bytes reference = ReadFixture("gradient_dxt5.rgba");
    ASSERT_EQ(decoded.size(), reference.size());
    // Decoders may round differently, so each byte may differ from the reference by one.
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_LE(std::abs(decoded[i] - reference[i]), 1) << "byte " << i;
}

TEST_F(ImageTest, DdsMipChainFromImageMagick)
{
    Image image(context_);
    ASSERT_TRUE(Load(image, ReadFixture("mips_dxt1.dds")));
    EXPECT_EQ(image.GetNumCompressedLevels(), 5u);
    EXPECT_EQ(image.GetMemoryUse(), 184u);
    // A 16 x 16 DXT1 chain. The 4 x 4 blocks of 8 bytes give 128 and the 2 x 2 blocks give 32,
    // while the 4 x 4, 2 x 2 and 1 x 1 levels each fill one whole 8-byte block: 128 + 32 + 8 + 8 +
    // 8 = 184.
    const unsigned sizes[5] = {128, 32, 8, 8, 8};
    const int sides[5] = {16, 8, 4, 2, 1};
    unsigned offset = 0;
    for (unsigned i = 0; i < 5; ++i)
    {
        const CompressedLevel level = image.GetCompressedLevel(i);
        // Levels are packed back to back, so level i starts at the sum of the sizes before it.
        EXPECT_EQ(level.data_, image.GetData() + offset) << i;
        EXPECT_EQ(level.dataSize_, sizes[i]) << i;
        EXPECT_EQ(level.width_, sides[i]) << i;
        EXPECT_EQ(level.blockSize_, 8u);
        offset += sizes[i];
    }
    const Bytes decoded = Decode(image.GetCompressedLevel(0));
    const Bytes reference = ReadFixture("mips_dxt1.rgba");
    ASSERT_EQ(decoded.size(), reference.size());
    for (size_t i = 0; i < decoded.size(); ++i)
        ASSERT_LE(std::abs(decoded[i] - reference[i]), 1) << "byte " << i;
    // The 1x1 level of a smooth gradient is about its mean colour.
    const Bytes last = Decode(image.GetCompressedLevel(4));
    // (0xff + 0x10) / 2 is 135 in integer division. The red channel of the 1 x 1 level must lie
    // within 24 of it.
    EXPECT_NEAR(last[0], (0xff + 0x10) / 2, 24);
}

TEST_F(ImageTest, DdsDxt1HasThreeComponentsAndMipCountZeroIsOneLevel)
{
    Image image(context_);
    Bytes file = ReadFixture("random_dxt1.dds");
    ASSERT_GT(file.size(), 128u);
    // Offset 28 holds the level count MakeDds writes. A count of 0 still loads as one level.
    Put32(file, 28, 0);
    ASSERT_TRUE(Load(image, file));
    EXPECT_EQ(image.GetCompressedFormat(), CF_DXT1);
    // Loaded from DDS, DXT1 reports 3 components, while the same format loaded from KTX reports 4.
    EXPECT_EQ(image.GetComponents(), 3u);
    EXPECT_EQ(image.GetNumCompressedLevels(), 1u);
    // Everything after the 128-byte header is kept as data.
    EXPECT_EQ(image.GetMemoryUse(), file.size() - 128);
}

TEST_F(ImageTest, UncompressedDdsIsWidenedByItsMasks)
{
    // 24 bits, red in the high byte, no alpha mask: alpha comes out 0.
    {
        const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0};
        // Read little-endian these pixels are 0x102030 and 0x112233. The red mask 0xFF0000 picks
        // 0x10 and 0x11, so each pixel comes out as R, G, B in order with alpha 0.
        const Bytes data = {0x30, 0x20, 0x10, 0x33, 0x22, 0x11};
        Image image(context_);
        ASSERT_TRUE(Load(image, MakeDds(2, 1, 0, data, 1, 24, masks)));
        EXPECT_EQ(image.GetCompressedFormat(), CF_RGBA);
        EXPECT_EQ(image.GetComponents(), 4u);
        // Widened to 4 components: two pixels at 4 bytes each.
        EXPECT_EQ(image.GetMemoryUse(), 8u);
        EXPECT_EQ(Pixels(image), (Bytes{0x10, 0x20, 0x30, 0, 0x11, 0x22, 0x33, 0}));
        const CompressedLevel level = image.GetCompressedLevel(0);
        EXPECT_EQ(level.blockSize_, 4u);
        EXPECT_EQ(level.rowSize_, 8u);
        // The level is already plain, so Decompress has nothing to do and returns false.
        EXPECT_FALSE(level.Decompress(Bytes(8).data()));
    }
    // 16 bits 5:6:5: channels keep their top bits.
    {
        const uint32_t masks[4] = {0xF800, 0x07E0, 0x001F, 0};
        const uint16_t p = 0xFFFF, q = 0x8421;
        // Stored little-endian. For q = 0x8421, red (q & 0xF800) >> 8 is 0x80, green (q & 0x07E0)
        // >> 3 is 0x84 and blue (q & 0x1F) << 3 is 0x08. For p = 0xFFFF the channels are 0xF8,
        // 0xFC, 0xF8, so the freed low bits stay zero.
        const Bytes data = {(unsigned char)p, (unsigned char)(p >> 8), (unsigned char)q, (unsigned char)(q >> 8)};
        Image image(context_);
        ASSERT_TRUE(Load(image, MakeDds(2, 1, 0, data, 1, 16, masks)));
        EXPECT_EQ(Pixels(image),
            (Bytes{0xF8, 0xFC, 0xF8, 0, (q & 0xF800) >> 8, (q & 0x07E0) >> 3, (unsigned char)((q & 0x1F) << 3), 0}));
    }
    // 32 bits with alpha.
    {
        // Masks that match the byte order pass the bytes through unchanged.
        const uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
        const Bytes data = {1, 2, 3, 4};
        Image image(context_);
        ASSERT_TRUE(Load(image, MakeDds(1, 1, 0, data, 1, 32, masks)));
        EXPECT_EQ(Pixels(image), (Bytes{1, 2, 3, 4}));
    }
}

TEST_F(ImageTest, BadDdsFailsAndKeepsTheImage)
{
    // 64 bytes are enough for an 8 x 8 level with 8- or 16-byte blocks, so the cases other than
    // the short header fail on the header field each one changes.
    const Bytes blocks(64, 0x5A);
    struct Case
    {
        const char* what;
        Bytes file;
    } cases[] = {
        {"unknown code", MakeDds(8, 8, 0x31495441, blocks)},
        {"8-bit pixels", MakeDds(8, 8, 0, blocks, 1, 8)},
        {"zero width", MakeDds(0, 8, 0x31545844, blocks)},
        {"zero height", MakeDds(8, 0, 0x31545844, blocks)},
        {"absurd width", MakeDds(0x80000000u, 8, 0x31545844, blocks)},
        {"absurd height", MakeDds(8, 100000, 0x31545844, blocks)},
        {"absurd depth", MakeDds(8, 8, 0x31545844, blocks, 1, 0, nullptr, 0xFFFFFFFFu)},
        {"short header", Bytes{'D', 'D', 'S', ' ', 124, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // Every case loads over a 3 x 2 RGB image, and a failed load must leave its size, plain
        // state and pixels as they were.
        SharedPtr<Image> image = MakeImage(context_, 3, 2, 1, 3);
        const Bytes before = Pixels(*image);
        EXPECT_FALSE(Load(*image, c.file)) << c.what;
        EXPECT_EQ(image->GetWidth(), 3) << c.what;
        EXPECT_FALSE(image->IsCompressed()) << c.what;
        EXPECT_EQ(Pixels(*image), before) << c.what;
    }
}

TEST_F(ImageTest, KtxLevelsAreJoinedWithoutSizeWordsAndPadding)
{
    KtxHeader h;
    h.levels = 2;
    h.keyValueBytes = 8;
    // An 8 x 8 DXT1 level is four 8-byte blocks (32 bytes) and the 4 x 4 level is one block (8
    // bytes). The 8 key/value bytes in front of them are skipped.
    const Bytes level0 = Sequence(32, 0), level1 = Sequence(8, 100);
    Image image(context_);
    ASSERT_TRUE(Load(image, MakeKtx(h, {level0, level1})));
    EXPECT_EQ(image.GetCompressedFormat(), CF_DXT1);
    EXPECT_EQ(image.GetComponents(), 4u);
    EXPECT_EQ(image.GetWidth(), 8);
    EXPECT_EQ(image.GetNumCompressedLevels(), 2u);
    // 32 + 8 bytes, with the size words and key/value data dropped.
    EXPECT_EQ(image.GetMemoryUse(), 40u);
    Bytes joined = level0;
    AppendBytes(joined, level1);
    EXPECT_EQ(Pixels(image), joined);
    EXPECT_EQ(image.GetCompressedLevel(1).data_, image.GetData() + 32);

    // Odd-sized levels are padded in the file; the buffer keeps the padding's share at its end.
    KtxHeader e;
    e.internalFormat = 0x8D64;
    e.width = 4;
    e.height = 4;
    e.levels = 2;
    Image etc(context_);
    ASSERT_TRUE(Load(etc, MakeKtx(e, {Sequence(6), Sequence(3, 50)})));
    EXPECT_EQ(etc.GetCompressedFormat(), CF_ETC1);
    EXPECT_EQ(etc.GetComponents(), 3u);
    // The padded sizes 6 + 2 and 3 + 1 give the 12 bytes. Only the first 9 are compared: the two
    // levels back to back, 0 to 5 then 50 to 52.
    EXPECT_EQ(etc.GetMemoryUse(), 12u);
    EXPECT_EQ(Bytes(etc.GetData(), etc.GetData() + 9), (Bytes{0, 1, 2, 3, 4, 5, 50, 51, 52}));
}

TEST_F(ImageTest, KtxFormatsMapToComponents)
{
    // Each internal-format value in the table maps to a CompressedFormat and a component count.
    // The DXT formats report 4 components from KTX, while ETC1 and the RGB PVRTC formats report 3.
    const struct
    {
        uint32_t internal;
        CompressedFormat format;
        unsigned components;
    } formats[] = {{0x83F1, CF_DXT1, 4}, {0x83F2, CF_DXT3, 4}, {0x83F3, CF_DXT5, 4}, {0x8D64, CF_ETC1, 3},
        {0x8C00, CF_PVRTC_RGB_4BPP, 3}, {0x8C01, CF_PVRTC_RGB_2BPP, 3}, {0x8C02, CF_PVRTC_RGBA_4BPP, 4},
        {0x8C03, CF_PVRTC_RGBA_2BPP, 4}};
    for (const auto& f : formats)
    {
        KtxHeader h;
        h.internalFormat = f.internal;
        Image image(context_);
        ASSERT_TRUE(Load(image, MakeKtx(h, {Sequence(64)}))) << f.internal;
        EXPECT_EQ(image.GetCompressedFormat(), f.format);
        EXPECT_EQ(image.GetComponents(), f.components);
    }
}

TEST_F(ImageTest, BadKtxFails)
{
    struct Case
    {
        const char* what;
        KtxHeader header;
        std::vector<Bytes> levels;
    };
    std::vector<Case> cases;
    // Each case starts from a default KtxHeader, applies one change through the lambda, and uses
    // one 32-byte level unless others are given.
    auto add = [&](const char* what, auto change, std::vector<Bytes> levels = {Sequence(32)}) {
        Case c{what, KtxHeader(), levels};
        change(c.header);
        cases.push_back(c);
    };
    add("data type", [](KtxHeader& h) { h.dataType = 0x1401; });
    add("pixel format", [](KtxHeader& h) { h.pixelFormat = 0x1908; });
    add("six faces", [](KtxHeader& h) { h.faces = 6; });
    add("depth 2", [](KtxHeader& h) { h.depth = 2; });
    add("no levels", [](KtxHeader& h) { h.levels = 0; });
    add("big-endian", [](KtxHeader& h) { h.endianness = 0x01020304; });
    add("unknown format", [](KtxHeader& h) { h.internalFormat = 0x8058; });
    add("zero width", [](KtxHeader& h) { h.width = 0; });
    add("absurd height", [](KtxHeader& h) { h.height = 0xFFFFFFF0u; });
    // More size words than the file can hold would make the data size wrap around.
    add("too many levels", [](KtxHeader& h) { h.levels = 1000; });
    add("all levels", [](KtxHeader& h) { h.levels = 0xFFFFFFFFu; });
    add("key/value data past the end", [](KtxHeader& h) { h.keyValueBytes = 0x7FFFFFF0u; }, {});
    for (Case& c : cases)
    {
        // The file is built without key/value filler and the claimed count is patched in at offset
        // 60 afterwards, so no claim is backed by bytes. For example, 0x7FFFFFF0 points far past
        // the end of a file with no levels.
        KtxHeader header = c.header;
        header.keyValueBytes = 0;
        Bytes file = MakeKtx(header, c.levels);
        Put32(file, 60, c.header.keyValueBytes);
        Image image(context_);
        EXPECT_FALSE(Load(image, file)) << c.what;
        // A failed load into a fresh image leaves it without data.
        EXPECT_EQ(image.GetData(), nullptr) << c.what;
    }

    // A level whose size word points past the data.
    KtxHeader h;
    Bytes file = MakeKtx(h, {Sequence(32)});
    // With no key/value data, offset 64 is the first level's size word. 33 claims one byte more
    // than the 32 present, and 0xFFFFFFFF claims the most a word can hold.
    Put32(file, 64, 33);
    Image image(context_);
    EXPECT_FALSE(Load(image, file));
    Put32(file, 64, 0xFFFFFFFFu);
    EXPECT_FALSE(Load(image, file));
    // A file cut inside the header.
    file.resize(40);
    // 40 bytes stop inside the 64-byte header.
    EXPECT_FALSE(Load(image, file));
}

// Container files must hold their largest level whole; the smaller ones may be missing, and read as missing.
TEST_F(ImageTest, ContainersCutWithinTheirFirstLevelAreRefused)
{
    const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0};
    KtxHeader dxt5;
    dxt5.internalFormat = 0x83F3;
    PvrHeader pvrtc;
    // A valid KTX file whose key/value size is then raised to 1000 at offset 60, with no bytes
    // behind the claim.
    Bytes keyValue = MakeKtx(KtxHeader(), {Sequence(32)});
    Put32(keyValue, 60, 1000);
    Bytes metadata = MakePvr(pvrtc, Sequence(512));
    // The same for PVR, raising the metadata size at offset 48.
    Put32(metadata, 48, 1000);
    // Each cut file lacks at least one byte of its first level. An 8 x 8 DXT1 needs 32, a 2 x 2
    // 24-bit image 12, and a 4 x 4 x 4 DXT5 volume four 16-byte blocks (64). An 8 x 8 DXT5 KTX
    // needs 64 but gets 32, and 32 x 32 PVRTC at four bits needs 512.
    const struct
    {
        const char* what;
        Bytes whole;
        Bytes cut;
        const char* reason;
    } cases[] = {
        {"DDS, DXT1 8 x 8", MakeDds(8, 8, 0x31545844, Sequence(32)), MakeDds(8, 8, 0x31545844, Sequence(31)),
            "the file ends within its pixel data"},
        {"DDS, 24-bit 2 x 2", MakeDds(2, 2, 0, Sequence(12), 1, 24, masks),
            MakeDds(2, 2, 0, Sequence(11), 1, 24, masks), "the file ends within its pixel data"},
        {"DDS, DXT5 volume 4 x 4 x 4", MakeDds(4, 4, 0x35545844, Sequence(64), 1, 0, nullptr, 4),
            MakeDds(4, 4, 0x35545844, Sequence(63), 1, 0, nullptr, 4), "the file ends within its pixel data"},
        {"KTX, DXT5 8 x 8", MakeKtx(dxt5, {Sequence(64)}), MakeKtx(dxt5, {Sequence(32)}),
            "the file ends within its pixel data"},
        {"KTX key/value data", MakeKtx(KtxHeader(), {Sequence(32)}), keyValue,
            "its key/value data claims 1000 bytes, past the end of the file"},
        {"PVR, PVRTC 32 x 32", MakePvr(pvrtc, Sequence(512)), MakePvr(pvrtc, Sequence(511)),
            "the file ends within its pixel data"},
        {"PVR metadata", MakePvr(pvrtc, Sequence(512)), metadata,
            "its metadata claims 1000 bytes, past the end of the file"},
    };
    for (const auto& c : cases)
    {
        SharedPtr<Image> image = MakeImage(context_, 3, 2, 1, 3);
        const Bytes before = Pixels(*image);
        EXPECT_FALSE(Load(*image, c.cut)) << c.what;
        // The message from GetLoadError must match word for word.
        EXPECT_STREQ(image->GetLoadError().CString(), c.reason) << c.what;
        EXPECT_EQ(Pixels(*image), before) << c.what;
        // The same image then loads the whole file, which also checks that a successful load
        // clears the earlier error.
        EXPECT_TRUE(Load(*image, c.whole)) << c.what;
        EXPECT_EQ(image->GetLoadError(), String::EMPTY) << c.what;
        EXPECT_NE(image->GetCompressedLevel(0).data_, nullptr) << c.what;
    }
}

TEST_F(ImageTest, PvrLevelsOfA32x32Pvrtc4Image)
{
    PvrHeader h;
    h.levels = 4;
    h.metadataBytes = 12;
    Image image(context_);
    ASSERT_TRUE(Load(image, MakePvr(h, Sequence(512 + 128 + 32 + 32))));
    EXPECT_EQ(image.GetCompressedFormat(), CF_PVRTC_RGB_4BPP);
    EXPECT_EQ(image.GetComponents(), 3u);
    // At four bits per pixel, 32 x 32 is 512 bytes, 16 x 16 is 128 and 8 x 8 is 32. The 4 x 4
    // level also takes 32 rather than 8, so sizes stop shrinking there. 512 + 128 + 32 + 32 = 704,
    // after skipping the 12 metadata bytes.
    EXPECT_EQ(image.GetMemoryUse(), 704u);
    const unsigned sizes[4] = {512, 128, 32, 32};
    unsigned offset = 0;
    for (unsigned i = 0; i < 4; ++i)
    {
        const CompressedLevel level = image.GetCompressedLevel(i);
        EXPECT_EQ(level.dataSize_, sizes[i]) << i;
        EXPECT_EQ(level.blockSize_, 4u);
        EXPECT_EQ(level.data_, image.GetData() + offset) << i;
        offset += sizes[i];
        const Bytes pixels = Decode(level);
        EXPECT_EQ(pixels.size(), (size_t)level.width_ * level.height_ * 4);
    }
    EXPECT_EQ(image.GetCompressedLevel(3).width_, 4);
    // Past the fourth level there is no data.
    EXPECT_EQ(image.GetCompressedLevel(4).data_, nullptr);
}

// PVR files with a full chain of levels made by fixtures/make_pvrtc_fixtures.py, which also works out the expected
// pixels of every level (side by side from the left in the PNG) with its own per-texel model of the format.
TEST_F(ImageTest, PvrtcFilesDecodeToTheirExpectedPixels)
{
    const struct
    {
        const char* name;
        CompressedFormat format;
        unsigned levels;
    } cases[] = {{"pvrtc2_mips", CF_PVRTC_RGBA_2BPP, 8}, {"pvrtc4_mips", CF_PVRTC_RGBA_4BPP, 7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Image image(context_);
        ASSERT_TRUE(Load(image, ReadFixture(std::string(c.name) + ".pvr")));
        ASSERT_EQ(image.GetCompressedFormat(), c.format);
        ASSERT_EQ(image.GetNumCompressedLevels(), c.levels);
        Image expected(context_);
        ASSERT_TRUE(Load(expected, ReadFixture(std::string(c.name) + ".png")));
        ASSERT_EQ(expected.GetComponents(), 4u);
        ASSERT_EQ(expected.GetHeight(), image.GetHeight());

        // The PNG holds the levels side by side from the left. left is the sum of the widths
        // before level i and must end at the PNG's width.
        int left = 0;
        for (unsigned i = 0; i < c.levels; ++i)
        {
            const CompressedLevel level = image.GetCompressedLevel(i);
            ASSERT_NE(level.data_, nullptr) << "level " << i;
            const Bytes pixels = Decode(level);
            ASSERT_LE(left + level.width_, expected.GetWidth());
            int wrong = 0;
            for (int y = 0; y < level.height_; ++y)
            {
                // At four bytes per pixel, row y of this level starts at column left of PNG row y.
                const unsigned char* row = expected.GetData() + ((size_t)y * expected.GetWidth() + left) * 4;
                for (int x = 0; x < level.width_ * 4; ++x)
                {
                    // wrong grows only on a mismatch, and only the first three mismatches are
                    // reported in detail. The total is checked after the loop.
                    if (pixels[(size_t)y * level.width_ * 4 + x] != row[x] && ++wrong <= 3)
                        ADD_FAILURE() << "level " << i << " (" << level.width_ << "x" << level.height_ << ") pixel "
                                      << x / 4 << "," << y << " channel " << x % 4 << ": "
                                      << (int)pixels[(size_t)y * level.width_ * 4 + x] << ", expected " << (int)row[x];
                }
            }
            EXPECT_EQ(wrong, 0) << "level " << i;
            left += level.width_;
        }
        EXPECT_EQ(left, expected.GetWidth());
    }
}

TEST_F(ImageTest, PvrFormatsAndFailures)
{
    const struct
    {
        uint32_t pixelFormat;
        CompressedFormat format;
        unsigned components;
    } formats[] = {{0, CF_PVRTC_RGB_2BPP, 3}, {1, CF_PVRTC_RGBA_2BPP, 4}, {2, CF_PVRTC_RGB_4BPP, 3},
        {3, CF_PVRTC_RGBA_4BPP, 4}, {6, CF_ETC1, 3}, {7, CF_DXT1, 4}, {9, CF_DXT3, 4}, {11, CF_DXT5, 4}};
    // Every listed PVR pixel format maps to a CompressedFormat and a component count; as with KTX,
    // the DXT formats report 4 components.
    for (const auto& f : formats)
    {
        PvrHeader h;
        h.pixelFormat = f.pixelFormat;
        Image image(context_);
        // Enough for the first level of any of them (32 x 32 DXT5: 1024 bytes).
        ASSERT_TRUE(Load(image, MakePvr(h, Sequence(1024)))) << f.pixelFormat;
        EXPECT_EQ(image.GetCompressedFormat(), f.format);
        EXPECT_EQ(image.GetComponents(), f.components);
    }

    struct Case
    {
        const char* what;
        PvrHeader header;
    };
    // Each case changes one field of the default 32 x 32 header.
    std::vector<Case> cases(8);
    cases[0] = {"depth 2", {}};
    cases[0].header.depth = 2;
    cases[1] = {"six faces", {}};
    cases[1].header.faces = 6;
    cases[2] = {"no levels", {}};
    cases[2].header.levels = 0;
    cases[3] = {"unknown format", {}};
    cases[3].header.pixelFormat = 5;
    cases[4] = {"zero width", {}};
    cases[4].header.width = 0;
    cases[5] = {"absurd width", {}};
    cases[5].header.width = 0xFFFFFFFFu;
    cases[6] = {"metadata past the end", {}};
    cases[6].header.metadataBytes = 64 + 1;
    cases[7] = {"zero height", {}};
    cases[7].header.height = 0;
    for (const Case& c : cases)
    {
        Image image(context_);
        PvrHeader header = c.header;
        header.metadataBytes = 0;
        Bytes file = MakePvr(header, Sequence(64));
        // Built without metadata and then patched at offset 48, so the claim is never backed. A
        // claim of 65 is one byte more than the 64 data bytes after the header.
        Put32(file, 48, c.header.metadataBytes);
        EXPECT_FALSE(Load(image, file)) << c.what;
        EXPECT_EQ(image.GetData(), nullptr) << c.what;
    }
}

TEST_F(ImageTest, CompressedLevelWalk)
{
    // 16x16 DXT5 with 5 levels: 256 + 64 + 16 + 16 + 16 bytes.
    Image image(context_);
    ASSERT_TRUE(Load(image, MakeDds(16, 16, 0x35545844, Sequence(368), 5)));
    const CompressedLevel level = image.GetCompressedLevel(3);
    EXPECT_EQ(level.width_, 2);
    EXPECT_EQ(level.height_, 2);
    EXPECT_EQ(level.depth_, 1);
    EXPECT_EQ(level.blockSize_, 16u);
    EXPECT_EQ(level.rowSize_, 16u);
    EXPECT_EQ(level.rows_, 1u);
    EXPECT_EQ(level.dataSize_, 16u);
    // The first three levels take 256 + 64 + 16 = 336 bytes before level 3.
    EXPECT_EQ(level.data_, image.GetData() + 336);
    EXPECT_EQ(level.format_, CF_DXT5);
    EXPECT_NE(image.GetCompressedLevel(4).data_, nullptr);
    // Asking past the last level gives an empty level: no data and width 0.
    const CompressedLevel beyond = image.GetCompressedLevel(5);
    EXPECT_EQ(beyond.data_, nullptr);
    EXPECT_EQ(beyond.width_, 0);

    // Data that stops inside level 2: it and every later level are missing.
    Image cut(context_);
    // 330 bytes hold levels 0 and 1 (320 bytes) but only 10 of level 2's 16, so level 2 is missing
    // although the count claims 0xFFFFFFFF levels.
    ASSERT_TRUE(Load(cut, MakeDds(16, 16, 0x35545844, Sequence(330), 0xFFFFFFFFu)));
    EXPECT_NE(cut.GetCompressedLevel(1).data_, nullptr);
    EXPECT_EQ(cut.GetCompressedLevel(2).data_, nullptr);
    EXPECT_EQ(cut.GetCompressedLevel(3).data_, nullptr);
    // The width keeps halving down to 1 however far the index goes, but there is no data, so
    // Decompress refuses.
    const CompressedLevel far = cut.GetCompressedLevel(0xFFFFFFF0u);
    EXPECT_EQ(far.data_, nullptr);
    EXPECT_EQ(far.width_, 1);
    EXPECT_FALSE(far.Decompress(Bytes(64).data()));
    // A default-constructed level has no data either.
    EXPECT_FALSE(CompressedLevel().Decompress(Bytes(64).data()));
}

TEST_F(ImageTest, SetSizeChecksSizesAndKeepsDataWhenUnchanged)
{
    Image image(context_);
    // Every size in this list is refused and leaves the image without data. They are zero or
    // negative sides, 0 or 5 components, a side over MAX_IMAGE_DIMENSION, or too many bytes in
    // total. 65536 * 65536 * 4 is 16 GiB, 46341 * 46341 = 2147488281 exceeds the largest 32-bit
    // int, and 4096 cubed times 4 is 256 GiB.
    const struct
    {
        int width, height, depth;
        unsigned components;
    } bad[] = {{0, 4, 1, 3}, {4, 0, 1, 3}, {4, 4, 0, 3}, {-1, 4, 1, 3}, {4, 4, 1, 0}, {4, 4, 1, 5},
        {MAX_IMAGE_DIMENSION + 1, 1, 1, 1}, {1, 1, MAX_IMAGE_DIMENSION + 1, 1}, {65536, 65536, 1, 4},
        {46341, 46341, 1, 1}, {4096, 4096, 4096, 4}};
    for (const auto& b : bad)
    {
        EXPECT_FALSE(image.SetSize(b.width, b.height, b.depth, b.components)) << b.width << "x" << b.height;
        EXPECT_EQ(image.GetData(), nullptr);
    }

    // The three-argument form takes width, height and components with depth 1: 4 * 3 * 2 = 24
    // bytes.
    ASSERT_TRUE(image.SetSize(4, 3, 2));
    EXPECT_EQ(image.GetDepth(), 1);
    EXPECT_EQ(image.GetMemoryUse(), 24u);
    // With 2 components only the low two bytes, 0x11 and 0x22, are stored.
    image.ClearInt(0x00332211);
    unsigned char* data = image.GetData();
    // An unchanged size keeps the same buffer and its contents.
    EXPECT_TRUE(image.SetSize(4, 3, 1, 2));
    EXPECT_EQ(image.GetData(), data);
    // Two components read back as red and green, with blue 0 and alpha 0xff.
    EXPECT_EQ(image.GetPixelInt(3, 2), 0xff002211u);

    ASSERT_TRUE(image.SetSize(2, 2, 3, 4));
    EXPECT_EQ(image.GetMemoryUse(), 48u);

    // A compressed image of the same size gets plain data.
    Image compressed(context_);
    ASSERT_TRUE(Load(compressed, MakeDds(8, 8, 0x35545844, Sequence(64), 1)));
    // Depth 0 is refused here too.
    ASSERT_TRUE(compressed.SetSize(8, 8, 0, 4) == false);
    // Sizing a compressed image, even to its own dimensions, replaces it with plain data and drops
    // its levels.
    ASSERT_TRUE(compressed.SetSize(8, 8, 1, 4));
    EXPECT_FALSE(compressed.IsCompressed());
    EXPECT_EQ(compressed.GetNumCompressedLevels(), 0u);
    compressed.SetPixelInt(1, 1, 0x01020304);
    EXPECT_EQ(compressed.GetPixelInt(1, 1), 0x01020304u);
}

TEST_F(ImageTest, PixelsByComponentCount)
{
    // Expected reads for each component count. One channel reads as grey with opaque alpha, two as
    // red and green with opaque alpha, three as red, green and blue with opaque alpha, and four in
    // full.
    const struct
    {
        unsigned components;
        unsigned expectedInt;
        Color expected;
    } cases[] = {
        {1, 0xff101010, Color(16 / 255.0f, 16 / 255.0f, 16 / 255.0f, 1)},
        {2, 0xff002010, Color(16 / 255.0f, 32 / 255.0f, 1, 1)},
        {3, 0xff302010, Color(16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 1)},
        {4, 0x40302010, Color(16 / 255.0f, 32 / 255.0f, 48 / 255.0f, 64 / 255.0f)},
    };
    for (const auto& c : cases)
    {
        Image image(context_);
        ASSERT_TRUE(image.SetSize(3, 2, 2, c.components));
        image.ClearInt(0);
        // Writes red 0x10 in the low byte up to alpha 0x40 in slice 1. Each component count stores
        // only its first channels.
        image.SetPixelInt(2, 1, 1, 0x40302010);
        EXPECT_EQ(image.GetPixelInt(2, 1, 1), c.expectedInt) << c.components;
        ExpectColorNear(image.GetPixel(2, 1, 1), c.expected);
        // Clamped to the edge in x and y, not in z.
        EXPECT_EQ(image.GetPixelInt(7, 9, 1), c.expectedInt);
        // Unlike x and y, a z outside 0 to depth - 1 reads opaque black.
        EXPECT_EQ(image.GetPixelInt(2, 1, 2), 0xff000000u);
        EXPECT_EQ(image.GetPixelInt(2, 1, -1), 0xff000000u);
        ExpectColorNear(image.GetPixel(2, 1, 2), Color::BLACK);
        // Slice 0 was cleared to zero, which reads as 0 with four components and as opaque black
        // with fewer.
        EXPECT_EQ(image.GetPixelInt(2, 1), c.components == 1 ? 0xff000000u : (c.components == 4 ? 0u : 0xff000000u));

        const Bytes before = Pixels(image);
        // Writes out of range are dropped, not clamped, in x, y and z alike.
        image.SetPixelInt(3, 0, 0xffffffff);
        image.SetPixelInt(-1, 0, 0xffffffff);
        image.SetPixelInt(0, 2, 0xffffffff);
        image.SetPixelInt(0, 0, 2, 0xffffffff);
        EXPECT_EQ(Pixels(image), before);
    }

    Image image(context_);
    ASSERT_TRUE(image.SetSize(2, 1, 3));
    // 0.5 * 255 = 127.5 is stored as 127, and with three components no alpha is stored.
    image.Clear(Color(1, 0, 0.5f));
    EXPECT_EQ(Pixels(image), (Bytes{255, 0, 127, 255, 0, 127}));
    image.SetPixel(1, 0, Color(0, 1, 0));
    EXPECT_EQ(image.GetPixelInt(1, 0), 0xff00ff00u);
}

TEST_F(ImageTest, BilinearSamplingHitsCornersExactly)
{
    Image image(context_);
    ASSERT_TRUE(image.SetSize(2, 2, 4));
    image.SetPixelInt(0, 0, 0xff000000);
    image.SetPixelInt(1, 0, 0xff0000ff);
    image.SetPixelInt(0, 1, 0xff00ff00);
    image.SetPixelInt(1, 1, 0xffff0000);
    // Coordinates run from 0 to 1 across the pixel centres, so 0 and 1 land exactly on the corner
    // pixels.
    ExpectColorNear(image.GetPixelBilinear(0, 0), image.GetPixel(0, 0), 0);
    ExpectColorNear(image.GetPixelBilinear(1, 1), image.GetPixel(1, 1), 0);
    // Red, green and blue each come from one corner at full strength, so at the centre each
    // averages to 0.25.
    ExpectColorNear(image.GetPixelBilinear(0.5f, 0.5f), Color(0.25f, 0.25f, 0.25f, 1));
    // Halfway between the black pixel and the red one at (1, 0).
    ExpectColorNear(image.GetPixelBilinear(0.5f, 0.0f), Color(0.5f, 0, 0, 1));
    // Coordinates outside 0 to 1 are clamped: (-3, 7) becomes the corner (0, 1).
    ExpectColorNear(image.GetPixelBilinear(-3, 7), image.GetPixel(0, 1), 0);
}

TEST_F(ImageTest, TrilinearSamplingBlendsSlicesAndStaysInTheLastSlice)
{
    Image image(context_);
    ASSERT_TRUE(image.SetSize(2, 2, 3, 1));
    for (int z = 0; z < 3; ++z)
        for (int i = 0; i < 4; ++i)
            image.SetPixelInt(i % 2, i / 2, z, z * 100);
    // Slice centres sit at (z + 0.5) / depth.
    EXPECT_NEAR(image.GetPixelTrilinear(0.5f, 0.5f, 0.5f / 3).r, 0, 1e-6f);
    // z = 1/3 lies halfway between the centres of slice 0 (1/6) and slice 1 (1/2), so the value
    // lies halfway between 0 and 100.
    EXPECT_NEAR(image.GetPixelTrilinear(0.5f, 0.5f, 1.0f / 3).r, 50 / 255.0f, 1e-5f);
    EXPECT_NEAR(image.GetPixelTrilinear(0.5f, 0.5f, 1.5f / 3).r, 100 / 255.0f, 1e-5f);
    // From the centre of the last slice to the far edge the sample is that slice, not slice 0.
    for (float z : {2.5f / 3, 0.9f, 1.0f, 2.0f})
        EXPECT_NEAR(image.GetPixelTrilinear(1.0f, 1.0f, z).r, 200 / 255.0f, 1e-5f) << z;
    // Only the far corner of slice 2 changes, so x = y = 1 reads it and x = y = 0 does not.
    image.SetPixelInt(1, 1, 2, 250);
    EXPECT_NEAR(image.GetPixelTrilinear(1.0f, 1.0f, 1.0f).r, 250 / 255.0f, 1e-5f);
    EXPECT_NEAR(image.GetPixelTrilinear(0.0f, 0.0f, 1.0f).r, 200 / 255.0f, 1e-5f);

    Image flat(context_);
    ASSERT_TRUE(flat.SetSize(2, 1, 1));
    flat.SetPixelInt(1, 0, 255);
    // With a single slice, trilinear sampling ignores z and equals the bilinear result.
    ExpectColorNear(flat.GetPixelTrilinear(0.5f, 0.3f, 0.9f), flat.GetPixelBilinear(0.5f, 0.3f), 0);
}

TEST_F(ImageTest, NextLevelBoxFilters)
{
    // 5x3: 2x1 from columns 0-3 and rows 0-1.
    SharedPtr<Image> odd = MakeImage(context_, 5, 3, 1, 1);
    // Halving rounds down, so 5 x 3 gives 2 x 1 and leaves out column 4 and row 2. Row 0 holds
    // bytes 0 to 4 and row 1 holds 5 to 9, and sums are shifted right: (0 + 1 + 5 + 6) >> 2 = 3.
    SharedPtr<Image> next = odd->GetNextLevel();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetWidth(), 2);
    EXPECT_EQ(next->GetHeight(), 1);
    EXPECT_EQ(Pixels(*next), (Bytes{(0 + 1 + 5 + 6) >> 2, (2 + 3 + 7 + 8) >> 2}));

    // A 1x4 line: pairs in memory order.
    SharedPtr<Image> line = MakeImage(context_, 1, 4, 1, 2);
    next = line->GetNextLevel();
    EXPECT_EQ(next->GetWidth(), 1);
    EXPECT_EQ(next->GetHeight(), 2);
    // The rows hold (0, 1), (2, 3), (4, 5) and (6, 7), and the single column is averaged in pairs:
    // (0 + 2) / 2 = 1 and (1 + 3) / 2 = 2, then 5 and 6.
    EXPECT_EQ(Pixels(*next), (Bytes{1, 2, 5, 6}));

    // Every component count of the plane filter.
    for (unsigned c = 1; c <= 4; ++c)
    {
        // The two set pixels fall in the 2 x 2 group of output pixel (1, 0); the group's other two
        // pixels are zero.
        SharedPtr<Image> plane = MakeImage(context_, 4, 2, 1, c);
        plane->ClearInt(0);
        plane->SetPixelInt(2, 0, 0x04030201);
        plane->SetPixelInt(3, 1, 0x05050505);
        next = plane->GetNextLevel();
        ASSERT_EQ(next->GetWidth(), 2);
        // Per channel (k + 5) >> 2 for k = 1 to 4, giving 1, 1, 2, 2.
        const unsigned full = ((1 + 5) >> 2) | ((2 + 5) >> 2) << 8 | ((3 + 5) >> 2) << 16 | ((4 + 5) >> 2) << 24;
        // Only the channels an image of c components stores are compared. c = 4 gets the full mask
        // directly, because shifting by 32 bits is undefined.
        const unsigned mask = c == 4 ? 0xffffffffu : (1u << (8 * c)) - 1;
        EXPECT_EQ(next->GetPixelInt(1, 0) & mask, full & mask) << c;
    }

    // A volume averages eight pixels; a side of one pixel is not read past.
    SharedPtr<Image> volume = MakeImage(context_, 2, 2, 2, 1);
    next = volume->GetNextLevel();
    EXPECT_EQ(next->GetDepth(), 1);
    // 0 + 1 + ... + 7 = 28, and 28 >> 3 = 3.
    EXPECT_EQ(Pixels(*next), (Bytes{(0 + 1 + 2 + 3 + 4 + 5 + 6 + 7) >> 3}));
    SharedPtr<Image> column = MakeImage(context_, 1, 1, 2, 4);
    next = column->GetNextLevel();
    // A 1 x 1 x 2 column averages its two pixels channel by channel: (0, 1, 2, 3) and (4, 5, 6, 7)
    // give 2, 3, 4, 5.
    EXPECT_EQ(Pixels(*next), (Bytes{2, 3, 4, 5}));
    SharedPtr<Image> slab = MakeImage(context_, 3, 1, 4, 1);
    next = slab->GetNextLevel();
    EXPECT_EQ(next->GetDepth(), 2);
    // 3 x 1 x 4 halves to 1 x 1 x 2, and the single row is counted twice. Slice 0 gives (0 + 1 + 3
    // + 4) * 2 >> 3 = 2, and slice 1 gives (6 + 7 + 9 + 10) * 2 >> 3 = 8.
    EXPECT_EQ(Pixels(*next), (Bytes{(0 + 0 + 1 + 1 + 3 + 3 + 4 + 4) >> 3, (6 + 6 + 7 + 7 + 9 + 9 + 10 + 10) >> 3}));

    // The level below 1x1 is a copy.
    SharedPtr<Image> dot = MakeImage(context_, 1, 1, 1, 3);
    next = dot->GetNextLevel();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetWidth(), 1);
    EXPECT_EQ(Pixels(*next), Pixels(*dot));
    // The copy is a new image with the same pixels, not the source itself.
    EXPECT_NE(next, dot);
}

TEST_F(ImageTest, PrecomputedMipChain)
{
    SharedPtr<Image> image = MakeImage(context_, 8, 2, 1, 4);
    // Stores the chain down to 1 x 1, so later GetNextLevel calls return stored levels.
    image->PrecomputeMipLevels();
    SharedPtr<Image> level = image->GetNextLevel();
    ASSERT_TRUE(level);
    // Asking twice returns the same stored object.
    EXPECT_EQ(level, image->GetNextLevel());
    // 8 x 2 halves to 4 x 1, 2 x 1 and 1 x 1, with the height staying at 1.
    const int widths[] = {4, 2, 1};
    for (int width : widths)
    {
        ASSERT_TRUE(level);
        EXPECT_EQ(level->GetWidth(), width);
        EXPECT_EQ(level->GetHeight(), 1);
        level = level->GetNextLevel();
    }
    // The 1x1 level has no stored successor: asking makes a fresh copy.
    EXPECT_EQ(level->GetWidth(), 1);

    // Changing the data drops the chain.
    const Bytes zeros(64, 0);
    // 8 * 2 * 4 = 64 bytes. New data drops the stored chain, so each call now builds a separate
    // level.
    image->SetData(zeros.data());
    EXPECT_NE(image->GetNextLevel(), image->GetNextLevel());
}

TEST_F(ImageTest, ResizeSamplesEdgesExactly)
{
    SharedPtr<Image> image = MakeImage(context_, 3, 3, 1, 3);
    SharedPtr<Image> copy = MakeImage(context_, 3, 3, 1, 3);
    ASSERT_TRUE(copy->Resize(1, 1));
    // A 1 x 1 result samples the top-left source pixel, bytes 0, 1, 2.
    EXPECT_EQ(Pixels(*copy), (Bytes{0, 1, 2}));

    // 5 * 2 * 3 = 30 bytes.
    ASSERT_TRUE(image->Resize(5, 2));
    EXPECT_EQ(image->GetWidth(), 5);
    EXPECT_EQ(image->GetMemoryUse(), 30u);
    // Output edges map onto source edges. (0, 0) reads source (0, 0), and (4, 1) reads source (2,
    // 2) at byte (2 * 3 + 2) * 3 = 24, giving 0x18, 0x19, 0x1a.
    EXPECT_EQ(image->GetPixelInt(0, 0), 0xff020100u);
    EXPECT_EQ(image->GetPixelInt(4, 1), 0xff1a1918u);
    // The middle column samples source column 1 exactly.
    EXPECT_EQ(image->GetPixelInt(2, 0), 0xff050403u);

    // Refused for a zero side, for a volume and for a compressed image.
    EXPECT_FALSE(image->Resize(0, 3));
    SharedPtr<Image> volume = MakeImage(context_, 2, 2, 2, 1);
    EXPECT_FALSE(volume->Resize(4, 4));
    Image compressed(context_);
    ASSERT_TRUE(Load(compressed, MakeDds(4, 4, 0x31545844, Sequence(8))));
    EXPECT_FALSE(compressed.Resize(2, 2));
}

TEST_F(ImageTest, FlipPlainImages)
{
    SharedPtr<Image> image = MakeImage(context_, 3, 2, 1, 2);
    ASSERT_TRUE(image->FlipHorizontal());
    // The pixels (0, 1), (2, 3), (4, 5) of row 0 are reversed as pairs, and likewise in row 1.
    EXPECT_EQ(Pixels(*image), (Bytes{4, 5, 2, 3, 0, 1, 10, 11, 8, 9, 6, 7}));
    ASSERT_TRUE(image->FlipVertical());
    // The vertical flip then swaps the two rows.
    EXPECT_EQ(Pixels(*image), (Bytes{10, 11, 8, 9, 6, 7, 4, 5, 2, 3, 0, 1}));

    SharedPtr<Image> volume = MakeImage(context_, 2, 2, 2, 1);
    // Volumes and empty images can't be flipped.
    EXPECT_FALSE(volume->FlipVertical());
    EXPECT_FALSE(volume->FlipHorizontal());
    Image empty(context_);
    EXPECT_FALSE(empty.FlipVertical());
}

TEST_F(ImageTest, FlipCompressedImagesMatchesFlippedDecode)
{
    // A fixed seed keeps the random blocks the same on every run.
    std::mt19937 rng(7);
    for (uint32_t fourCC : {0x31545844u, 0x33545844u, 0x35545844u})
    {
        const bool dxt1 = fourCC == 0x31545844u;
        // 8x8 with two levels.
        Bytes blocks((dxt1 ? 8 : 16) * 5);
        // Five blocks: four for the 8 x 8 level and one for the 4 x 4 level, at 8 bytes each for
        // the code marked dxt1 and 16 for the others.
        for (auto& b : blocks)
            b = (unsigned char)rng();
        Image image(context_);
        ASSERT_TRUE(Load(image, MakeDds(8, 8, fourCC, blocks, 2)));
        const Bytes original = Decode(image.GetCompressedLevel(0));
        const Bytes originalSmall = Decode(image.GetCompressedLevel(1));

        // The flipped level 0 must decode to the original with its rows reversed (7 - y).
        ASSERT_TRUE(image.FlipVertical());
        Bytes flipped = Decode(image.GetCompressedLevel(0));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(flipped[(y * 8 + x) * 4 + c], original[((7 - y) * 8 + x) * 4 + c]);
        ASSERT_TRUE(image.FlipVertical());
        // The image is flipped back first, so the horizontal check starts from the original data.
        ASSERT_TRUE(image.FlipHorizontal());
        flipped = Decode(image.GetCompressedLevel(0));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(flipped[(y * 8 + x) * 4 + c], original[(y * 8 + 7 - x) * 4 + c]);
        // Level 1 is flipped too; its first channel is checked mirrored within its four columns.
        const Bytes small = Decode(image.GetCompressedLevel(1));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(small[(y * 4 + x) * 4], originalSmall[(y * 4 + 3 - x) * 4]);
    }

    // Uncompressed DDS pixels are mirrored one by one.
    const uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    Image rgba(context_);
    ASSERT_TRUE(Load(rgba, MakeDds(2, 2, 0, Sequence(16), 1, 32, masks)));
    ASSERT_TRUE(rgba.FlipHorizontal());
    // In each row the two 4-byte pixels swap places.
    EXPECT_EQ(Pixels(rgba), (Bytes{4, 5, 6, 7, 0, 1, 2, 3, 12, 13, 14, 15, 8, 9, 10, 11}));

    // ETC1, PVRTC and images whose levels are missing stay as they are.
    KtxHeader e;
    e.internalFormat = 0x8D64;
    Image etc(context_);
    ASSERT_TRUE(Load(etc, MakeKtx(e, {Sequence(32)})));
    // ETC1 refuses both flips and keeps its bytes; PVRTC refuses as well.
    EXPECT_FALSE(etc.FlipVertical());
    EXPECT_FALSE(etc.FlipHorizontal());
    EXPECT_EQ(Pixels(etc), Sequence(32));
    Image pvr(context_);
    ASSERT_TRUE(Load(pvr, MakePvr(PvrHeader(), Sequence(512))));
    EXPECT_FALSE(pvr.FlipHorizontal());
    Image cut(context_);
    // 33 bytes hold level 0 (32 bytes) but not level 1's 8, so the flip is refused and nothing
    // changes.
    ASSERT_TRUE(Load(cut, MakeDds(8, 8, 0x31545844, Sequence(33), 3)));
    EXPECT_FALSE(cut.FlipVertical());
    EXPECT_EQ(Pixels(cut), Sequence(33));
}

TEST_F(ImageTest, PlainSubimage)
{
    SharedPtr<Image> image = MakeImage(context_, 4, 3, 1, 2);
    // IntRect here is left, top, right, bottom, so this takes columns 1 and 2 of rows 1 and 2.
    SharedPtr<Image> sub(image->GetSubimage(IntRect(1, 1, 3, 3)));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetWidth(), 2);
    EXPECT_EQ(sub->GetHeight(), 2);
    // Rows are 4 * 2 = 8 bytes long, so column 1 of row 1 starts at byte 10 and column 1 of row 2
    // at byte 18.
    EXPECT_EQ(Pixels(*sub), (Bytes{10, 11, 12, 13, 18, 19, 20, 21}));

    // Refused: a negative left or top, a right past the width of 4, a bottom past the height of 3,
    // zero width, and a bottom above the top.
    const IntRect bad[] = {IntRect(-1, 0, 2, 2), IntRect(0, -1, 2, 2), IntRect(0, 0, 5, 2), IntRect(0, 0, 2, 4),
        IntRect(2, 0, 2, 2), IntRect(0, 2, 2, 1)};
    for (const IntRect& rect : bad)
        EXPECT_EQ(image->GetSubimage(rect), nullptr) << rect.left << "," << rect.top;
    SharedPtr<Image> volume = MakeImage(context_, 2, 2, 2, 1);
    // Volumes give no subimage.
    EXPECT_EQ(volume->GetSubimage(IntRect(0, 0, 1, 1)), nullptr);
}

TEST_F(ImageTest, CompressedSubimageWalksLevelsWhileAligned)
{
    // 16x16 DXT5, 5 levels; every block holds its level and block index.
    Bytes data;
    // Blocks per side for the levels of side 16, 8, 4, 2 and 1; each of the three smallest levels
    // needs a single block.
    const int sides[] = {4, 2, 1, 1, 1};
    for (int level = 0; level < 5; ++level)
        for (int b = 0; b < sides[level] * sides[level]; ++b)
        {
            // Each block is filled with level * 32 plus its index; for example, block 1 of level 1
            // holds 33.
            Bytes block(16, (unsigned char)(level * 32 + b));
            AppendBytes(data, block);
        }
    Image image(context_);
    ASSERT_TRUE(Load(image, MakeDds(16, 16, 0x35545844, data, 5)));

    // The rectangle starts inside block 0, so the 8 x 8 taken starts at the block boundary. That
    // gives blocks 0, 1, 4 and 5 of level 0, then block 0 of level 1, which holds 32.
    SharedPtr<Image> sub(image.GetSubimage(IntRect(2, 2, 10, 10)));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->GetWidth(), 8);
    EXPECT_EQ(sub->GetHeight(), 8);
    EXPECT_EQ(sub->GetDepth(), 1);
    EXPECT_EQ(sub->GetCompressedFormat(), CF_DXT5);
    EXPECT_EQ(sub->GetComponents(), 4u);
    EXPECT_EQ(sub->GetNumCompressedLevels(), 2u);
    // Four 16-byte blocks for the 8 x 8 level and one for its 4 x 4 level. The next level would be
    // 2 x 2, less than a block, so only two levels are kept.
    ASSERT_EQ(sub->GetMemoryUse(), 4u * 16 + 16);
    const unsigned char expected[] = {0, 1, 4, 5, 32};
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(sub->GetData()[b * 16], expected[b]) << b;

    SharedPtr<Image> corner(image.GetSubimage(IntRect(8, 8, 16, 16)));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->GetNumCompressedLevels(), 2u);
    // Block (2, 2) of level 0 has index 2 * 4 + 2 = 10, and the matching block (1, 1) of level 1
    // holds 32 + 3.
    EXPECT_EQ(corner->GetData()[0], 10);
    EXPECT_EQ(corner->GetData()[4 * 16], 32 + 3);
    SharedPtr<Image> whole(image.GetSubimage(IntRect(0, 0, 16, 16)));
    ASSERT_TRUE(whole);
    // The whole image keeps the levels of side 16, 8 and 4: 16 + 4 + 1 = 21 blocks, copied
    // unchanged.
    EXPECT_EQ(whole->GetNumCompressedLevels(), 3u);
    EXPECT_EQ(Pixels(*whole), Bytes(image.GetData(), image.GetData() + 21 * 16));

    // Smaller than one block: nothing to take.
    EXPECT_EQ(image.GetSubimage(IntRect(1, 1, 3, 3)), nullptr);
}

TEST_F(ImageTest, ColorLookupTable)
{
    // A 256 x 16 strip of sixteen 16 x 16 tiles. Red is x within the tile, green is y, and blue is
    // the tile index x / 16.
    SharedPtr<Image> strip = MakeImage(context_, 256, 16, 1, 3);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 256; ++x)
            strip->SetPixelInt(x, y, (unsigned)(x % 16) | (unsigned)y << 8 | (unsigned)(x / 16) << 16);
    // Saved as PNG into memory, then rewound before reading.
    VectorBuffer png;
    ASSERT_TRUE(strip->Save(png));

    Image lut(context_);
    png.Seek(0);
    // The tiles become the slices of a 16 x 16 x 16 cube with 3 components, 16 * 16 * 16 * 3 =
    // 12288 bytes. Pixel (x, y, z) holds red x, green y and blue z.
    ASSERT_TRUE(lut.LoadColorLUT(png));
    EXPECT_EQ(lut.GetWidth(), 16);
    EXPECT_EQ(lut.GetHeight(), 16);
    EXPECT_EQ(lut.GetDepth(), 16);
    EXPECT_EQ(lut.GetComponents(), 3u);
    EXPECT_EQ(lut.GetMemoryUse(), 12288u);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(lut.GetPixelInt(x, y, z), 0xff000000u | x | y << 8 | z << 16);

    const Bytes before = Pixels(lut);
    // Every refused source must leave the cube untouched. The sources are four or one components,
    // a strip one pixel too narrow or too low, and a tiny image.
    struct Case
    {
        const char* what;
        int width, height;
        unsigned components;
    } cases[] = {{"RGBA", 256, 16, 4}, {"grey", 256, 16, 1}, {"too narrow", 255, 16, 3}, {"too low", 256, 15, 3},
        {"tiny", 4, 4, 3}};
    for (const Case& c : cases)
    {
        SharedPtr<Image> source = MakeImage(context_, c.width, c.height, 1, c.components);
        VectorBuffer file;
        ASSERT_TRUE(source->Save(file));
        file.Seek(0);
        EXPECT_FALSE(lut.LoadColorLUT(file)) << c.what;
        EXPECT_EQ(Pixels(lut), before) << c.what;
    }
    // A DDS with the right pixel size is refused too, as are bytes that are no image at all.
    const Bytes dds = MakeDds(256, 16, 0, Bytes(256 * 16 * 4), 1, 32);
    MemoryBuffer ddsBuffer(dds.data(), (unsigned)dds.size());
    EXPECT_FALSE(lut.LoadColorLUT(ddsBuffer));
    const Bytes garbage(100, 0x42);
    MemoryBuffer garbageBuffer(garbage.data(), (unsigned)garbage.size());
    EXPECT_FALSE(lut.LoadColorLUT(garbageBuffer));
}

TEST_F(ImageTest, PngThroughStreamsAndDecoderFailures)
{
    for (unsigned c = 1; c <= 4; ++c)
    {
        SharedPtr<Image> image = MakeImage(context_, 7, 5, 1, c);
        VectorBuffer png;
        ASSERT_TRUE(image->Save(png));
        // The stream must be rewound before the image reads from it.
        png.Seek(0);
        Image loaded(context_);
        ASSERT_TRUE(loaded.BeginLoad(png)) << c;
        EXPECT_EQ(loaded.GetComponents(), c);
        EXPECT_EQ(loaded.GetDepth(), 1);
        EXPECT_FALSE(loaded.IsCompressed());
        // Saving and loading keeps the component count and every byte.
        EXPECT_EQ(Pixels(loaded), Pixels(*image));
    }

    // A cut PNG and unknown bytes fail and keep the image.
    SharedPtr<Image> image = MakeImage(context_, 7, 5, 1, 3);
    VectorBuffer png;
    ASSERT_TRUE(image->Save(png));
    // The first half of a valid PNG.
    const Bytes cut(png.GetData(), png.GetData() + png.GetSize() / 2);
    SharedPtr<Image> target = MakeImage(context_, 2, 2, 1, 1);
    EXPECT_FALSE(Load(*target, cut));
    EXPECT_FALSE(Load(*target, Bytes(40, 0x13)));
    EXPECT_FALSE(Load(*target, Bytes()));
    // After three failed loads the 2 x 2 target still holds bytes 0 to 3.
    EXPECT_EQ(Pixels(*target), (Bytes{0, 1, 2, 3}));

    // Compressed or empty images have nothing to write.
    Image compressed(context_);
    ASSERT_TRUE(Load(compressed, MakeDds(4, 4, 0x31545844, Sequence(8))));
    VectorBuffer out;
    // Compressed and empty images can't be saved.
    EXPECT_FALSE(compressed.Save(out));
    EXPECT_FALSE(Image(context_).Save(out));
    // A stream that cannot take the bytes.
    unsigned char small[16];
    // A 16-byte buffer can't hold a whole PNG, so Save reports failure.
    MemoryBuffer full(small, sizeof small);
    EXPECT_FALSE(image->Save(full));
}

TEST_F(ImageTest, SaveFilesAndReadThemBack)
{
    MorvekTest::TempDirectory dir;
    // The writers ask the file system, when there is one, whether the directory may be written.
    context_->RegisterSubsystem(new FileSystem(context_));
    SharedPtr<Image> image(new Image(context_));
    // 64 x 48 with 3 components, with a smooth gradient in each channel.
    ASSERT_TRUE(image->SetSize(64, 48, 3));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            image->SetPixelInt(x, y, (unsigned)(x * 4) | (unsigned)(y * 5) << 8 | (unsigned)((x + y) * 2) << 16);

    for (const char* ext : {"png", "bmp", "tga"})
    {
        const std::string path = dir / (std::string("out.") + ext);
        bool written = false;
        // The writer is chosen by the extension's first letter, which differs for png, bmp and
        // tga.
        if (ext[0] == 'p')
            written = image->SavePNG(path.c_str());
        else if (ext[0] == 'b')
            written = image->SaveBMP(path.c_str());
        else
            written = image->SaveTGA(path.c_str());
        ASSERT_TRUE(written) << ext;
        const std::string contents = MorvekTest::TempDirectory::ReadFile(path);
        Image loaded(context_);
        MemoryBuffer buffer(contents.data(), (unsigned)contents.size());
        ASSERT_TRUE(loaded.BeginLoad(buffer)) << ext;
        // These three formats are lossless, so every byte must come back.
        EXPECT_EQ(Pixels(loaded), Pixels(*image)) << ext;
    }

    // JPEG: lossy, so compared by signal-to-noise ratio after decoding.
    const std::string jpg = dir / "out.jpg";
    ASSERT_TRUE(image->SaveJPG(jpg.c_str(), 95));
    int w, h, c;
    // Decoded with stb_image, forcing three channels to match the image.
    unsigned char* decoded = stbi_load(jpg.c_str(), &w, &h, &c, 3);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    double error = 0;
    for (int i = 0; i < 64 * 48 * 3; ++i)
        error += std::pow(decoded[i] - image->GetData()[i], 2.0);
    stbi_image_free(decoded);
    // PSNR = 10 log10(255^2 / mean squared error), which must exceed 35 dB at quality 95.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (error / (64 * 48 * 3)));
    EXPECT_GT(psnr, 35.0);

    // Unwritable places, compressed and empty images.
    const std::string missing = dir / "no/such/dir/out.png";
    // A path whose directories don't exist fails for every writer.
    EXPECT_FALSE(image->SavePNG(missing.c_str()));
    EXPECT_FALSE(image->SaveBMP(missing.c_str()));
    EXPECT_FALSE(image->SaveTGA(missing.c_str()));
    EXPECT_FALSE(image->SaveJPG(missing.c_str(), 80));
    Image compressed(context_);
    ASSERT_TRUE(Load(compressed, MakeDds(4, 4, 0x31545844, Sequence(8))));
    EXPECT_FALSE(compressed.SavePNG((dir / "c.png").c_str()));
    EXPECT_FALSE(compressed.SaveJPG((dir / "c.jpg").c_str(), 80));
    EXPECT_FALSE(Image(context_).SaveBMP((dir / "e.bmp").c_str()));
}

TEST_F(ImageTest, SdlSurfaces)
{
    SharedPtr<Image> rgba = MakeImage(context_, 5, 4, 1, 4);
    SDL_Surface* surface = rgba->CreateSDLSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 5);
    EXPECT_EQ(surface->h, 4);
    EXPECT_EQ(surface->format->BitsPerPixel, 32);
    // 32 bits with red in the lowest byte, the image's own byte order, so the first row of 5 * 4 =
    // 20 bytes matches byte for byte.
    EXPECT_EQ(surface->format->Rmask, 0xffu);
    EXPECT_EQ(std::memcmp(surface->pixels, rgba->GetData(), 20), 0);
    SDL_FreeSurface(surface);

    SharedPtr<Image> rgb = MakeImage(context_, 5, 4, 1, 3);
    // Columns 1 to 3 and rows 2 to 3 of a 5 x 4 RGB image: 3 x 2 pixels at 24 bits.
    surface = rgb->CreateSDLSurface(IntRect(1, 2, 4, 4));
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 3);
    EXPECT_EQ(surface->h, 2);
    EXPECT_EQ(surface->format->BitsPerPixel, 24);
    // Rows are stepped by the surface pitch, which may be larger than 3 * 3 bytes.
    const unsigned char* row1 = static_cast<unsigned char*>(surface->pixels) + surface->pitch;
    // The second surface row is source row 3 starting at column 1: byte (3 * 5 + 1) * 3 = 48.
    EXPECT_EQ(row1[0], (3 * 5 + 1) * 3);
    SDL_FreeSurface(surface);

    // A bad rectangle stands for the whole image.
    surface = rgb->CreateSDLSurface(IntRect(3, 0, 2, 4));
    // Right 2 lies left of left 3, so the full width of 5 is used.
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, 5);
    SDL_FreeSurface(surface);

    // Two components, a volume and an empty image each give no surface.
    EXPECT_EQ(MakeImage(context_, 2, 2, 1, 2)->CreateSDLSurface(), nullptr);
    EXPECT_EQ(MakeImage(context_, 2, 2, 2, 4)->CreateSDLSurface(), nullptr);
    EXPECT_EQ(Image(context_).CreateSDLSurface(), nullptr);
}

TEST_F(ImageTest, MutatedContainerHeadersNeverCrash)
{
    // The seeds reach each loader. They include two DXT fixtures, a 16-bit masked DDS claiming 3
    // levels over 128 bytes, and KTX files with DXT1, ETC1 and PVRTC data. The PVR files have 4
    // levels of the default format and 2 of pixel format 0.
    std::vector<Bytes> seeds;
    seeds.push_back(ReadFixture("gradient_dxt1.dds"));
    seeds.push_back(ReadFixture("random_dxt5.dds"));
    const uint32_t masks[4] = {0xF800, 0x07E0, 0x001F, 0x8000};
    seeds.push_back(MakeDds(8, 8, 0, Sequence(128), 3, 16, masks));
    KtxHeader kd;
    kd.levels = 3;
    kd.keyValueBytes = 4;
    seeds.push_back(MakeKtx(kd, {Sequence(32), Sequence(8), Sequence(8)}));
    KtxHeader ke;
    ke.internalFormat = 0x8D64;
    ke.levels = 2;
    seeds.push_back(MakeKtx(ke, {Sequence(32), Sequence(8)}));
    KtxHeader kp;
    kp.internalFormat = 0x8C01;
    kp.width = 16;
    kp.height = 16;
    seeds.push_back(MakeKtx(kp, {Sequence(64)}));
    PvrHeader ph;
    ph.levels = 4;
    seeds.push_back(MakePvr(ph, Sequence(704)));
    PvrHeader p2;
    p2.pixelFormat = 0;
    p2.levels = 2;
    seeds.push_back(MakePvr(p2, Sequence(300)));

    // A fixed seed makes a failing iteration repeat on every run.
    std::mt19937 rng(1234);
    // Header values worth trying besides random bytes.
    const uint32_t specials[] = {0, 1, 2, 3, 4, 7, 8, 15, 16, 17, 255, 256, 4096, 65535, 65536, 65537, 0x7FFFFFFF,
        0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u};
    // Counts the mutated files that still loaded.
    unsigned loaded = 0;
    for (int iteration = 0; iteration < 6000; ++iteration)
    {
        Bytes file = seeds[rng() % seeds.size()];
        // Header size by first byte: 52 for PVR, 128 for DDS and 64 for KTX.
        const size_t headerBytes = file[0] == 'P' ? 52 : (file[0] == 'D' ? 128 : 64);
        const int mutations = 1 + (int)(rng() % 4);
        for (int m = 0; m < mutations; ++m)
        {
            // A word-aligned offset from 4 up to the header's last word, so the leading four bytes
            // are never changed; for DDS this is 4 to 124.
            const size_t word = 4 + (rng() % ((headerBytes - 4) / 4)) * 4;
            // Either a whole word from specials or one random byte within that word.
            if (rng() % 2)
                Put32(file, word, specials[rng() % (sizeof specials / sizeof specials[0])]);
            else
                file[word + rng() % 4] = (unsigned char)rng();
        }
        // One time in four the file is cut to a random shorter length, possibly to nothing.
        // Otherwise, one time in eight, it gets up to 63 filler bytes.
        if (rng() % 4 == 0)
            file.resize(rng() % file.size());
        else if (rng() % 8 == 0)
            file.resize(file.size() + rng() % 64, 0x99);

        Image image(context_);
        if (!Load(image, file))
            continue;
        ++loaded;
        // At most 20 levels plus the one past the end are checked.
        const unsigned levels = std::min(image.GetNumCompressedLevels(), 20u);
        for (unsigned i = 0; i < levels + 1; ++i)
        {
            const CompressedLevel level = image.GetCompressedLevel(i);
            if (!level.data_)
                continue;
            // Every level that has data must lie wholly inside the image's buffer.
            ASSERT_LE(level.data_ + level.dataSize_, image.GetData() + image.GetMemoryUse());
            const uint64_t pixels = (uint64_t)level.width_ * level.height_ * std::max(level.depth_, 1);
            // A level may describe at most 64 Mi pixels, which keeps the decode buffer below
            // within reach.
            ASSERT_LE(pixels, 64u << 20);
            // One spare byte beyond four per pixel.
            Bytes decoded(pixels * 4 + 1);
            level.Decompress(decoded.data());
        }
        // These calls only need to return; their results are not checked.
        image.GetCompressedLevel(0xFFFFFFFFu);
        SharedPtr<Image> sub(
            image.GetSubimage(IntRect(0, 0, std::min(image.GetWidth(), 64), std::min(image.GetHeight(), 64))));
        image.FlipVertical();
        image.FlipHorizontal();
        image.GetPixelBilinear(0.5f, 0.5f);
    }
    // At least 1000 of the 6000 mutated files must still load, so the checks above run on many
    // loaded images.
    EXPECT_GT(loaded, 1000u);
}

TEST_F(ImageTest, FlipsOfClaimedLevelsTakeOnePassOverTheData)
{
    // A 1x1 DXT1 image claiming every level a 32-bit count can: 8 bytes each, 131072 of them in 1 MB.
    const size_t levels = 131072;
    // 131072 * 8 = 1048576 bytes, one 8-byte block per 1 x 1 level.
    const Bytes data = Sequence(levels * 8);
    Image all(context_);
    ASSERT_TRUE(Load(all, MakeDds(1, 1, 0x31545844, data, (uint32_t)levels)));
    ASSERT_TRUE(all.FlipVertical());
    // Every level is its own block mirrored; twice mirrored, the data is as it was.
    const Bytes once = Pixels(all);
    // Samples every 131072 / 7 + 1 = 18725th level.
    for (size_t level = 0; level < levels; level += levels / 7 + 1)
    {
        unsigned char expected[8];
        // FlipBlocksVertical gives the expected block for each sampled level.
        FlipBlocksVertical(expected, data.data() + level * 8, CF_DXT1);
        EXPECT_TRUE(std::equal(expected, expected + 8, once.begin() + level * 8)) << level;
    }
    ASSERT_TRUE(all.FlipVertical());
    EXPECT_EQ(Pixels(all), data);
    // The last level, 131071, is present; the one after it is not.
    EXPECT_NE(all.GetCompressedLevel((unsigned)levels - 1).data_, nullptr);
    EXPECT_EQ(all.GetCompressedLevel((unsigned)levels).data_, nullptr);

    // Claiming more levels than the data holds: the flip fails and leaves the data as it was.
    Image claimed(context_);
    // A level count of 0xFFFFFFFF over the same 1 MiB of data.
    ASSERT_TRUE(Load(claimed, MakeDds(1, 1, 0x31545844, data, 0xFFFFFFFFu)));
    EXPECT_FALSE(claimed.FlipVertical());
    EXPECT_FALSE(claimed.FlipHorizontal());
    EXPECT_EQ(Pixels(claimed), data);
    // Levels that the data does hold are still found at level * 8.
    EXPECT_EQ(claimed.GetCompressedLevel((unsigned)levels - 1).data_, claimed.GetData() + (levels - 1) * 8);
    EXPECT_EQ(claimed.GetCompressedLevel(0xFFFFFFFEu).data_, nullptr);
}

TEST_F(ImageTest, SamplingAtNaNReadsCoordinateZero)
{
    Image image(context_);
    ASSERT_TRUE(image.SetSize(2, 2, 2, 4));
    // Red holds i * 30 for pixel i, with x counting fastest, then y, then z.
    for (int i = 0; i < 8; ++i)
        image.SetPixelInt(i % 2, (i / 2) % 2, i / 4, 0xff000000u | (unsigned)(i * 30));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // NaN reads as coordinate 0 on its axis.
    ExpectColorNear(image.GetPixelBilinear(nan, nan), image.GetPixel(0, 0), 0);
    ExpectColorNear(image.GetPixelBilinear(nan, 1.0f), image.GetPixel(0, 1), 0);
    // Infinities clamp: +infinity to 1 and -infinity to 0.
    ExpectColorNear(image.GetPixelBilinear(infinity, -infinity), image.GetPixel(1, 0), 0);
    ExpectColorNear(image.GetPixelTrilinear(nan, nan, nan), image.GetPixel(0, 0, 0), 0);
    ExpectColorNear(image.GetPixelTrilinear(infinity, infinity, infinity), image.GetPixel(1, 1, 1), 0);
    // Huge finite values clamp the same way, and a NaN z reads slice 0.
    ExpectColorNear(image.GetPixelTrilinear(3e38f, -3e38f, nan), image.GetPixel(1, 0, 0), 0);
}

TEST_F(ImageTest, HeadersClaimingMorePixelsThanTheirFileCanHoldAreRefused)
{
    // An uncompressed 32-bit TGA header claiming 30000x15000 pixels (1.8 GB) over 89 bytes of data.
    Bytes tga(18, 0);
    // Byte 2 is the image type, bytes 12 to 15 hold width and height little-endian, and byte 16
    // holds bits per pixel. 30000 * 15000 * 4 bytes is 1.8 GB against 89 bytes of data.
    tga[2] = 2;
    tga[12] = 30000 & 0xff;
    tga[13] = 30000 >> 8;
    tga[14] = 15000 & 0xff;
    tga[15] = 15000 >> 8;
    tga[16] = 32;
    AppendBytes(tga, Sequence(89));
    int width = 0;
    int height = 0;
    int components = 0;
    // stb_image accepts the header by itself, yet the load below must still fail.
    ASSERT_TRUE(stbi_info_from_memory(tga.data(), (int)tga.size(), &width, &height, &components));
    ASSERT_EQ(width, 30000);
    SharedPtr<Image> target = MakeImage(context_, 2, 2, 1, 1);
    // The failed load leaves the target's pixels as they were.
    EXPECT_FALSE(Load(*target, tga));
    EXPECT_EQ(Pixels(*target), (Bytes{0, 1, 2, 3}));

    // Within the engine's limits the same header over its real data loads.
    Bytes small(18, 0);
    // A 3 x 2, 32-bit header followed by its full 3 * 2 * 4 = 24 bytes of data.
    small[2] = 2;
    small[12] = 3;
    small[14] = 2;
    small[16] = 32;
    AppendBytes(small, Sequence(3 * 2 * 4));
    Image image(context_);
    ASSERT_TRUE(Load(image, small));
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
}
