#include <Morvek/Resources/Decompress.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

using Bytes = std::vector<unsigned char>;

Bytes ReadFixture(const std::string& name)
{
    std::ifstream file(std::string(MORVEK_SOURCE_DIR) + "/Tests/Resources/fixtures/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint32_t ReadLE32(const Bytes& data, size_t offset)
{
    return data[offset] | data[offset + 1] << 8 | data[offset + 2] << 16 | (uint32_t)data[offset + 3] << 24;
}

struct Rgba
{
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& os, const Rgba& c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

Rgba PixelAt(const Bytes& pixels, int width, int x, int y)
{
    const unsigned char* p = &pixels[((size_t)y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Pixel (x, y) of a single decoded 4x4 block.
Rgba DecodeBlockPixel(const Bytes& block, CompressedFormat format, int x, int y)
{
    Bytes pixels(64);
    if (format == CF_ETC1)
        DecodeEtc1Image(pixels.data(), block.data(), 4, 4);
    else
        DecodeDxtImage(pixels.data(), block.data(), 4, 4, 1, format);
    return PixelAt(pixels, 4, x, y);
}

Bytes RandomBytes(std::mt19937& rng, size_t count)
{
    Bytes bytes(count);
    for (auto& b : bytes)
        b = (unsigned char)(rng() & 0xff);
    return bytes;
}

}

// Textures encoded and decoded by an independent tool (see fixtures/make_texture_fixtures.py).
TEST(Decompress, DxtMatchesReferenceDecodes)
{
    const struct
    {
        const char* name;
        CompressedFormat format;
    } cases[] = {
        {"gradient_dxt1", CF_DXT1},
        {"gradient_dxt3", CF_DXT3},
        {"gradient_dxt5", CF_DXT5},
        {"random_dxt1", CF_DXT1},
        {"random_dxt3", CF_DXT3},
        {"random_dxt5", CF_DXT5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes dds = ReadFixture(std::string(c.name) + ".dds");
        const Bytes reference = ReadFixture(std::string(c.name) + ".rgba");
        ASSERT_GT(dds.size(), 128u);
        const int height = (int)ReadLE32(dds, 12);
        const int width = (int)ReadLE32(dds, 16);
        ASSERT_EQ(reference.size(), (size_t)width * height * 4);
        const size_t blockSize = c.format == CF_DXT1 ? 8 : 16;
        // Exactly the stored blocks, so that any read past them is caught under AddressSanitizer.
        const Bytes blocks(dds.begin() + 128, dds.end());
        ASSERT_EQ(blocks.size(), (size_t)((width + 3) / 4) * ((height + 3) / 4) * blockSize);

        Bytes decoded(reference.size());
        DecodeDxtImage(decoded.data(), blocks.data(), width, height, 1, c.format);
        int worst = 0;
        for (size_t i = 0; i < decoded.size(); ++i)
            worst = std::max(worst, std::abs(decoded[i] - reference[i]));
        EXPECT_LE(worst, 1);
    }
}

TEST(Decompress, DxtSixBySixConsumesFourBlocksAndWritesOnlyTheImage)
{
    // Four blocks of different solid colours (index 0 everywhere).
    Bytes blocks;
    const unsigned colors[4] = {0xf800, 0x07e0, 0x001f, 0xffff};
    for (unsigned c : colors)
    {
        const unsigned char block[8] = {(unsigned char)c, (unsigned char)(c >> 8), 0, 0, 0, 0, 0, 0};
        blocks.insert(blocks.end(), block, block + 8);
    }
    ASSERT_EQ(blocks.size(), 32u);

    const size_t guard = 64;
    Bytes dest(guard + 36 * 4 + guard, 0xab);
    DecodeDxtImage(dest.data() + guard, blocks.data(), 6, 6, 1, CF_DXT1);
    for (size_t i = 0; i < guard; ++i)
    {
        EXPECT_EQ(dest[i], 0xab);
        EXPECT_EQ(dest[guard + 36 * 4 + i], 0xab);
    }
    const Bytes image(dest.begin() + guard, dest.begin() + guard + 36 * 4);
    EXPECT_EQ(PixelAt(image, 6, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(image, 6, 5, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(image, 6, 0, 5), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(image, 6, 5, 5), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(image, 6, 3, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(image, 6, 4, 4), (Rgba{255, 255, 255, 255}));
}

TEST(Decompress, DxtColourModes)
{
    // Colour 0 = 0x8410 (16, 32, 16 -> 132, 130, 132); pixel x of row 0 uses index x.
    const Bytes equal = {0x10, 0x84, 0x10, 0x84, 0xe4, 0, 0, 0};
    EXPECT_EQ(DecodeBlockPixel(equal, CF_DXT1, 0, 0), (Rgba{132, 130, 132, 255}));
    EXPECT_EQ(DecodeBlockPixel(equal, CF_DXT1, 1, 0), (Rgba{132, 130, 132, 255}));
    EXPECT_EQ(DecodeBlockPixel(equal, CF_DXT1, 2, 0), (Rgba{132, 130, 132, 255}));
    EXPECT_EQ(DecodeBlockPixel(equal, CF_DXT1, 3, 0), (Rgba{0, 0, 0, 0}));

    // Colour 0 = black, colour 1 = white (0 < 0xffff): three-colour mode in DXT1 ...
    const Bytes rising = {0x00, 0x00, 0xff, 0xff, 0xe4, 0, 0, 0};
    EXPECT_EQ(DecodeBlockPixel(rising, CF_DXT1, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(DecodeBlockPixel(rising, CF_DXT1, 1, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(DecodeBlockPixel(rising, CF_DXT1, 2, 0), (Rgba{127, 127, 127, 255}));
    EXPECT_EQ(DecodeBlockPixel(rising, CF_DXT1, 3, 0), (Rgba{0, 0, 0, 0}));
    // ... and four-colour mode when the order is reversed: 2/3 and 1/3 of the way, rounded down.
    const Bytes falling = {0xff, 0xff, 0x00, 0x00, 0xe4, 0, 0, 0};
    EXPECT_EQ(DecodeBlockPixel(falling, CF_DXT1, 2, 0), (Rgba{170, 170, 170, 255}));
    EXPECT_EQ(DecodeBlockPixel(falling, CF_DXT1, 3, 0), (Rgba{85, 85, 85, 255}));

    // DXT3 and DXT5 colour blocks always use four colours, even with colour 0 below colour 1.
    for (CompressedFormat format : {CF_DXT3, CF_DXT5})
    {
        Bytes block(16, 0);
        block[0] = 255; // DXT5: alpha 0 = 255 with index 0 everywhere; DXT3: alpha nibbles 15 and 0
        block[1] = format == CF_DXT3 ? 0xff : 0;
        std::copy(rising.begin(), rising.end(), block.begin() + 8);
        EXPECT_EQ(DecodeBlockPixel(block, format, 2, 0), (Rgba{85, 85, 85, 255}));
        EXPECT_EQ(DecodeBlockPixel(block, format, 3, 0), (Rgba{170, 170, 170, 255}));
    }
}

TEST(Decompress, DxtAlphaBlocks)
{
    // DXT3: nibble i of row 0 = 4 * i + 3: alphas 51, 119, 187, 255; rows 1 to 3 stay 0.
    Bytes dxt3(16, 0);
    dxt3[0] = 0x73;
    dxt3[1] = 0xfb;
    EXPECT_EQ(DecodeBlockPixel(dxt3, CF_DXT3, 0, 0).a, 51);
    EXPECT_EQ(DecodeBlockPixel(dxt3, CF_DXT3, 1, 0).a, 119);
    EXPECT_EQ(DecodeBlockPixel(dxt3, CF_DXT3, 2, 0).a, 187);
    EXPECT_EQ(DecodeBlockPixel(dxt3, CF_DXT3, 3, 0).a, 255);
    EXPECT_EQ(DecodeBlockPixel(dxt3, CF_DXT3, 3, 3).a, 0);

    // DXT5 with pixel i using index i % 8: 0,1,2,...,7 twice; packed 3 bits each from bit 0.
    auto dxt5Block = [](int alpha0, int alpha1) {
        Bytes block(16, 0);
        block[0] = (unsigned char)alpha0;
        block[1] = (unsigned char)alpha1;
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i)
            bits |= (uint64_t)(i % 8) << (3 * i);
        for (int i = 0; i < 6; ++i)
            block[2 + i] = (unsigned char)(bits >> (8 * i));
        return block;
    };
    const struct
    {
        int alpha0, alpha1;
        int expected[8];
    } cases[] = {
        // Equal endpoints use the six-value palette with 0 and 255.
        {200, 200, {200, 200, 200, 200, 200, 200, 0, 255}},
        // alpha0 > alpha1: six interpolated values, (7 - i) / 7 and i / 7, rounded down.
        {255, 0, {255, 0, 218, 182, 145, 109, 72, 36}},
        // alpha0 < alpha1: four interpolated values, then 0 and 255.
        {10, 110, {10, 110, 30, 50, 70, 90, 0, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.alpha0);
        const Bytes block = dxt5Block(c.alpha0, c.alpha1);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(DecodeBlockPixel(block, CF_DXT5, i % 4, i / 4).a, c.expected[i % 8]) << "pixel " << i;
    }
}

TEST(Decompress, DxtDepthSlicesFollowEachOther)
{
    // 3 x 5 x 2: two blocks per slice, each a different solid colour.
    const unsigned colors[4] = {0xf800, 0x07e0, 0x001f, 0x0000};
    Bytes blocks;
    for (unsigned c : colors)
    {
        const unsigned char block[8] = {(unsigned char)c, (unsigned char)(c >> 8), 0xff, 0xff, 0, 0, 0, 0};
        blocks.insert(blocks.end(), block, block + 8);
    }
    Bytes dest(3 * 5 * 2 * 4 + 4, 0xab);
    DecodeDxtImage(dest.data(), blocks.data(), 3, 5, 2, CF_DXT1);
    EXPECT_EQ(PixelAt(dest, 3, 2, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(dest, 3, 2, 4), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(PixelAt(dest, 3, 0, 5), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(dest, 3, 2, 9), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(dest[3 * 5 * 2 * 4], 0xab);

    // No depth, no output.
    Bytes untouched(64, 0xab);
    DecodeDxtImage(untouched.data(), blocks.data(), 4, 4, 0, CF_DXT1);
    DecodeDxtImage(untouched.data(), blocks.data(), 4, 4, -1, CF_DXT5);
    EXPECT_EQ(untouched, Bytes(64, 0xab));
}

// ETC1 blocks worked out by hand from the format's bit layout (block stored most significant byte first).
TEST(Decompress, Etc1HandDerivedBlocks)
{
    // Individual mode, flip 0 (left and right halves): left base nibbles F (255) with table 7 (47, 183),
    // right base 0 with table 0 (2, 8). Pixel index = row: MSB plane 0xCCCC, LSB plane 0xAAAA.
    const Bytes individual = {0xf0, 0xf0, 0xf0, 0xe0, 0xcc, 0xcc, 0xaa, 0xaa};
    const int left[4] = {255, 255, 208, 72};
    const int right[4] = {2, 8, 0, 0};
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const int v = x < 2 ? left[y] : right[y];
            EXPECT_EQ(DecodeBlockPixel(individual, CF_ETC1, x, y), (Rgba{v, v, v, 255})) << x << "," << y;
        }
    }

    // Differential mode, flip 1 (top and bottom halves): red 16 with difference -4 (132, 99), green 0 with +3
    // (0, 24), blue 10 with 0 (82, 82); tables 3 (13, 42) and 5 (24, 80). Pixel index = column:
    // MSB plane 0xFF00, LSB plane 0xF0F0.
    const Bytes differential = {0x84, 0x03, 0x50, 0x77, 0xff, 0x00, 0xf0, 0xf0};
    const Rgba top[4] = {{145, 13, 95, 255}, {174, 42, 124, 255}, {119, 0, 69, 255}, {90, 0, 40, 255}};
    const Rgba bottom[4] = {{123, 48, 106, 255}, {179, 104, 162, 255}, {75, 0, 58, 255}, {19, 0, 2, 255}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(DecodeBlockPixel(differential, CF_ETC1, x, y), y < 2 ? top[x] : bottom[x]) << x << "," << y;

    // Individual mode with flip 1: the top half (nibbles 8 = 136) and bottom half (nibbles 4 = 68), index 0.
    const Bytes individualFlipped = {0x84, 0x84, 0x84, 0x01, 0, 0, 0, 0};
    EXPECT_EQ(DecodeBlockPixel(individualFlipped, CF_ETC1, 3, 1), (Rgba{138, 138, 138, 255}));
    EXPECT_EQ(DecodeBlockPixel(individualFlipped, CF_ETC1, 0, 2), (Rgba{70, 70, 70, 255}));

    // Differential mode with flip 0: red 31 + 0 (255), green 7 - 1 (57, 49), blue 0 + 2 (0, 16); table 1 for
    // the left half, 6 for the right; every pixel index 3 (largest negative).
    const Bytes differentialLeftRight = {0xf8, 0x3f, 0x02, 0x3a, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(DecodeBlockPixel(differentialLeftRight, CF_ETC1, 1, 3), (Rgba{238, 40, 0, 255}));
    EXPECT_EQ(DecodeBlockPixel(differentialLeftRight, CF_ETC1, 2, 0), (Rgba{149, 0, 0, 255}));
}

TEST(Decompress, Etc1EveryModifierTable)
{
    // Individual mode, both halves base 8 * 17 = 136, table t for both; pixel index = row.
    const int modifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
    for (int t = 0; t < 8; ++t)
    {
        const Bytes block = {0x88, 0x88, 0x88, (unsigned char)(t << 5 | t << 2), 0xcc, 0xcc, 0xaa, 0xaa};
        const int expected[4] = {136 + modifiers[t][0], std::min(255, 136 + modifiers[t][1]), 136 - modifiers[t][0],
            std::max(0, 136 - modifiers[t][1])};
        for (int y = 0; y < 4; ++y)
            EXPECT_EQ(DecodeBlockPixel(block, CF_ETC1, y, y).r, expected[y]) << "table " << t << " index " << y;
    }
}

TEST(Decompress, Etc1PartialBlocksAreDropped)
{
    // 5 x 3: two blocks, left one white-ish (nibble F, table 0, index 0 = 255), right one nibble 2 (34 + 2).
    const Bytes blocks = {0xff, 0xff, 0xff, 0x00, 0, 0, 0, 0, 0x22, 0x22, 0x22, 0x00, 0, 0, 0, 0};
    Bytes dest(5 * 3 * 4 + 8, 0xab);
    DecodeEtc1Image(dest.data(), blocks.data(), 5, 3);
    EXPECT_EQ(PixelAt(dest, 5, 3, 2), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(dest, 5, 4, 0), (Rgba{36, 36, 36, 255}));
    EXPECT_EQ(PixelAt(dest, 5, 4, 2), (Rgba{36, 36, 36, 255}));
    EXPECT_EQ(Bytes(dest.end() - 8, dest.end()), Bytes(8, 0xab));
}

namespace
{

// Builds PVRTC data of the given number of words, all the same.
Bytes PvrtcWords(size_t count, uint32_t modulation, uint32_t colors)
{
    Bytes data;
    for (size_t i = 0; i < count; ++i)
    {
        for (int b = 0; b < 4; ++b)
            data.push_back((unsigned char)(modulation >> (8 * b)));
        for (int b = 0; b < 4; ++b)
            data.push_back((unsigned char)(colors >> (8 * b)));
    }
    return data;
}

void SetPvrtcColors(Bytes& data, size_t word, uint32_t colors)
{
    for (int b = 0; b < 4; ++b)
        data[word * 8 + 4 + b] = (unsigned char)(colors >> (8 * b));
}

Bytes DecodePvrtc(const Bytes& data, int width, int height, CompressedFormat format)
{
    Bytes pixels((size_t)width * height * 4);
    DecodePvrtcImage(pixels.data(), data.data(), width, height, format);
    return pixels;
}

void ExpectUniform(const Bytes& pixels, const Rgba& expected)
{
    const int count = (int)(pixels.size() / 4);
    int wrong = 0;
    for (int i = 0; i < count; ++i)
        if (!(PixelAt(pixels, count, i, 0) == expected))
            ++wrong;
    EXPECT_EQ(wrong, 0) << "expected every pixel to be " << expected << ", first is " << PixelAt(pixels, count, 0, 0);
}

// Colour A opaque red (bit 15, red 31), colour B opaque blue (bit 15, blue 31).
const uint32_t redAndBlue = 0x801fu << 16 | 0xfc00u;

}

TEST(Decompress, PvrtcUniformWords)
{
    const struct
    {
        const char* what;
        CompressedFormat format;
        int width, height;
        uint32_t modulation, colors;
        Rgba expected;
    } cases[] = {
        {"4bpp weight 0 gives colour A", CF_PVRTC_RGB_4BPP, 8, 8, 0, redAndBlue, {255, 0, 0, 255}},
        {"4bpp weight 8 gives colour B", CF_PVRTC_RGBA_4BPP, 8, 8, 0xffffffff, redAndBlue, {0, 0, 255, 255}},
        // Value 1 weighs 3/8: red 255 * 5 / 8, blue 255 * 3 / 8, rounded down.
        {"4bpp value 1", CF_PVRTC_RGB_4BPP, 16, 8, 0x55555555, redAndBlue, {159, 0, 95, 255}},
        {"4bpp value 2", CF_PVRTC_RGB_4BPP, 8, 16, 0xaaaaaaaa, redAndBlue, {95, 0, 159, 255}},
        // Mode bit set: punch-through, value 2 weighs 4/8 and is transparent, value 1 weighs 4/8 too.
        {"4bpp punch-through value 2", CF_PVRTC_RGBA_4BPP, 8, 8, 0xaaaaaaaa, redAndBlue | 1, {127, 0, 127, 0}},
        {"4bpp punch-through value 1", CF_PVRTC_RGBA_4BPP, 8, 8, 0x55555555, redAndBlue | 1, {127, 0, 127, 255}},
        // Translucent colour A: alpha 7 -> 14 -> 238, red/green 15 and blue 7 widen to 31 -> 255.
        {"4bpp translucent A", CF_PVRTC_RGBA_4BPP, 8, 8, 0, 0x7ffe, {255, 255, 255, 238}},
        // Translucent colour B: alpha 3 -> 6 -> 102, red 8 -> 17 -> 136 + 4, green 0, blue 15 -> 255.
        {"4bpp translucent B", CF_PVRTC_RGBA_4BPP, 8, 8, 0xffffffff, 0x380fu << 16, {140, 0, 255, 102}},
        // Opaque colour A keeps 4 bits of blue: 0xf -> 31 -> 255; colour B's 5 bits: 0x10 -> 16 -> 132.
        {"4bpp opaque A blue", CF_PVRTC_RGB_4BPP, 8, 8, 0, 0x801e, {0, 0, 255, 255}},
        {"4bpp opaque B blue", CF_PVRTC_RGB_4BPP, 8, 8, 0xffffffff, 0x8010u << 16, {0, 0, 132, 255}},
        {"2bpp one bit clear", CF_PVRTC_RGB_2BPP, 16, 8, 0, redAndBlue, {255, 0, 0, 255}},
        {"2bpp one bit set", CF_PVRTC_RGBA_2BPP, 16, 8, 0xffffffff, redAndBlue, {0, 0, 255, 255}},
        {"2bpp translucent A", CF_PVRTC_RGBA_2BPP, 32, 16, 0, 0x7ffe, {255, 255, 255, 238}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int wordWidth = (c.format == CF_PVRTC_RGB_2BPP || c.format == CF_PVRTC_RGBA_2BPP) ? 8 : 4;
        const size_t words = (size_t)std::max(c.width / wordWidth, 2) * std::max(c.height / 4, 2);
        ExpectUniform(DecodePvrtc(PvrtcWords(words, c.modulation, c.colors), c.width, c.height, c.format), c.expected);
    }
}

namespace
{

// Colour A opaque black, colour B opaque white: a texel of weight w (out of 8) decodes to 255 * w / 8.
const uint32_t blackAndWhite = 0xffffu << 16 | 0x8000u;

// Checks a 2 bpp level decoded with colours blackAndWhite against the weights of its texels.
void ExpectTwoBppWeights(const Bytes& pixels, int width, int height, const int (*weights)[8], int weightRows)
{
    int wrong = 0;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const int value = 255 * weights[y % weightRows][x % 8] / 8;
            const Rgba pixel = PixelAt(pixels, width, x, y);
            if (!(pixel == Rgba{value, value, value, 255}) && ++wrong <= 5)
                ADD_FAILURE() << "texel " << x << "," << y << " is " << pixel << ", expected weight "
                              << weights[y % weightRows][x % 8];
        }
    }
    EXPECT_EQ(wrong, 0);
}

}

// Words built by hand, all four words of a 16 x 8 level alike, with the weight of every texel worked out from
// the format. The interpolated words store these values (weights 0, 3, 5, 8) on the texels whose column + row
// is even, from the lowest bits up:
//   row 0:  F . 1 . 3 . 0 .     F: first value; its low bit is a flag and the value is 0 or 3 by its high bit
//   row 1:  . 2 . 0 . 3 . 1
//   row 2:  3 . 1 . C . 2 .     C: value at row 2, column 4; with the flag set the same holds for it
//   row 3:  . 0 . 2 . 1 . 3
// and the texels in between take the mean of their neighbours, reaching across the word's edges into the
// neighbouring (equal) words: (four + 2) / 4 with the flag clear; with it set (two + 1) / 2 of the left and
// right ones when C's low bit is clear, of the ones above and below when it is set.
TEST(Decompress, PvrtcTwoBppModulationModes)
{
    const struct
    {
        const char* what;
        uint32_t modulation;
        bool interpolated;
        int weights[4][8];
    } cases[] = {
        // Bytes 0xa5, 0xc3, 0x3c, 0x5a: one bit per texel, rows from the lowest byte, columns from the lowest bit.
        {"one bit per texel", 0x5a3cc3a5, false,
            {{8, 0, 8, 0, 0, 8, 0, 8}, {8, 8, 0, 0, 0, 0, 8, 8}, {0, 0, 8, 8, 8, 8, 0, 0}, {0, 8, 0, 8, 8, 0, 8, 0}}},
        // F = 2 (flag clear: all four neighbours; rebuilt as 3), C = 2 stays. Row 0, column 1:
        // (8 + 3 + 0 + 5 + 2) / 4 = 4; row 1, column 0: (3 + 5 + 8 + 8 + 2) / 4 = 6.
        {"all four neighbours", 0xd8a77236, true,
            {{8, 4, 3, 4, 8, 5, 0, 5}, {6, 5, 3, 0, 5, 8, 4, 3}, {8, 4, 3, 3, 5, 5, 5, 6}, {6, 0, 3, 5, 5, 3, 4, 8}}},
        // F = 1 (flag set; rebuilt as 0), C = 2 (low bit clear: left and right; rebuilt as 3). Row 0, column 3:
        // (3 + 8 + 1) / 2 = 6; row 0, column 7 wraps to column 0: (0 + 0 + 1) / 2 = 0.
        {"left and right", 0xd8a77235, true,
            {{0, 2, 3, 6, 8, 4, 0, 0}, {4, 5, 3, 0, 4, 8, 6, 3}, {8, 6, 3, 6, 8, 7, 5, 7}, {4, 0, 3, 5, 4, 3, 6, 8}}},
        // F = 3 (flag set; rebuilt as 3), C = 1 (low bit set: above and below; rebuilt as 0). Row 1, column 4:
        // (8 + 0 + 1) / 2 = 4; row 0, column 1 takes row 3 of the word above: (0 + 5 + 1) / 2 = 3.
        {"above and below", 0xd8977237, true,
            {{8, 3, 3, 3, 8, 6, 0, 6}, {8, 5, 3, 0, 4, 8, 3, 3}, {8, 3, 3, 3, 0, 6, 5, 6}, {8, 0, 3, 5, 4, 3, 3, 8}}},
        // Rows 0 and 2 store 3, rows 1 and 3 store 0; F = C = 3 (above and below): the texels in between take
        // the other rows' value, so the level turns into columns of 8 and 0.
        {"above and below, stripes", 0x00ff00ff, true,
            {{8, 0, 8, 0, 8, 0, 8, 0}, {8, 0, 8, 0, 8, 0, 8, 0}, {8, 0, 8, 0, 8, 0, 8, 0}, {8, 0, 8, 0, 8, 0, 8, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Bytes data = PvrtcWords(4, c.modulation, blackAndWhite | (c.interpolated ? 1 : 0));
        ExpectTwoBppWeights(DecodePvrtc(data, 16, 8, CF_PVRTC_RGB_2BPP), 16, 8, c.weights, 4);
    }
}

// The rule for the texels in between is the word's own. Word (0, 0) of a 16 x 8 level stores only zeros; the
// other three words have one bit per texel, all set (weight 8), so only the word's texels next to them change.
TEST(Decompress, PvrtcTwoBppRebuildingRuleBelongsToTheWord)
{
    const struct
    {
        const char* what;
        uint32_t modulation;
        int weights[4][8];
    } cases[] = {
        // Row 0 has the word below (wrapping) above it, row 3 the same word below it; column 7 has the word
        // to the right next to it, column 0 the same word (wrapping) to its left.
        // All four: row 0, column 1: (8 + 2) / 4 = 2; row 0, column 7: (8 + 8 + 2) / 4 = 4.
        {"all four neighbours", 0x00000000,
            {{0, 2, 0, 2, 0, 2, 0, 4}, {2, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 2}, {4, 0, 2, 0, 2, 0, 2, 0}}},
        // Left and right: (8 + 0 + 1) / 2 = 4 at the left and right edges only.
        {"left and right", 0x00000001,
            {{0, 0, 0, 0, 0, 0, 0, 4}, {4, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 4}, {4, 0, 0, 0, 0, 0, 0, 0}}},
        // Above and below: (8 + 0 + 1) / 2 = 4 at the top and bottom edges only.
        {"above and below", 0x00100001,
            {{0, 4, 0, 4, 0, 4, 0, 4}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {4, 0, 4, 0, 4, 0, 4, 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Bytes data = PvrtcWords(4, 0xffffffff, blackAndWhite);
        const Bytes first = PvrtcWords(1, c.modulation, blackAndWhite | 1);
        std::copy(first.begin(), first.end(), data.begin());
        const Bytes pixels = DecodePvrtc(data, 16, 8, CF_PVRTC_RGB_2BPP);
        // Word (0, 0) covers columns 0 to 7 of rows 0 to 3; every other texel is white.
        Bytes left((size_t)8 * 4 * 4);
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 16; ++x)
            {
                if (x < 8 && y < 4)
                    std::copy_n(&pixels[((size_t)y * 16 + x) * 4], 4, &left[((size_t)y * 8 + x) * 4]);
                else
                    EXPECT_EQ(PixelAt(pixels, 16, x, y), (Rgba{255, 255, 255, 255})) << x << "," << y;
            }
        }
        ExpectTwoBppWeights(left, 8, 4, c.weights, 4);
    }
}

TEST(Decompress, PvrtcWordsAreTwiddledAndInterpolated)
{
    // One word red, all others black: the centre of that word is pure red, its neighbours fade.
    const struct
    {
        int width, height, wx, wy;
        size_t index;
    } cases[] = {
        {8, 8, 1, 0, 2}, // square: bit 0 from y, bit 1 from x
        {8, 8, 0, 1, 1},
        {16, 16, 3, 2, 14}, // x 11, y 10 -> 1110
        {16, 8, 2, 0, 4}, // wider: x's high bits above the interleaved ones
        {16, 8, 3, 1, 7},
        {8, 16, 1, 2, 6}, // taller: y's high bits above
        {8, 16, 0, 3, 5},
    };
    const uint32_t black = 0x8000u << 16 | 0x8000u;
    const uint32_t red = 0x8000u << 16 | 0xfc00u;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " word " << c.wx << "," << c.wy);
        Bytes data = PvrtcWords((size_t)(c.width / 4) * (c.height / 4), 0, black);
        SetPvrtcColors(data, c.index, red);
        const Bytes pixels = DecodePvrtc(data, c.width, c.height, CF_PVRTC_RGB_4BPP);
        const int cx = c.wx * 4 + 2;
        const int cy = c.wy * 4 + 2;
        EXPECT_EQ(PixelAt(pixels, c.width, cx, cy), (Rgba{255, 0, 0, 255}));
        // Halfway to the next word across: (31 * 2 * 4) >> 1 = 124, + 124 / 32 = 127.
        EXPECT_EQ(PixelAt(pixels, c.width, (cx + 2) % c.width, cy), (Rgba{127, 0, 0, 255}));
        EXPECT_EQ(PixelAt(pixels, c.width, cx, (cy + 2) % c.height), (Rgba{127, 0, 0, 255}));
        // A quarter of the way diagonally: t = 31 * 3 = 93, value 93 * 3 = 279, >> 1 = 139, + 139 / 32 = 143.
        EXPECT_EQ(PixelAt(pixels, c.width, (cx + 1) % c.width, (cy + 1) % c.height), (Rgba{143, 0, 0, 255}));
        // The centres of all other words are black.
        for (int wy = 0; wy < c.height / 4; ++wy)
        {
            for (int wx = 0; wx < c.width / 4; ++wx)
            {
                if (wx != c.wx || wy != c.wy)
                {
                    EXPECT_EQ(PixelAt(pixels, c.width, wx * 4 + 2, wy * 4 + 2), (Rgba{0, 0, 0, 255}));
                }
            }
        }
    }
}

TEST(Decompress, PvrtcSmallLevelsReadTwoByTwoWords)
{
    // Exactly 4 words: a 4 x 4 level at 4 bpp and an 8 x 8 level at 2 bpp (reads past them are caught
    // under AddressSanitizer). Word 3 (x 1, y 1) is blue, the rest red: pixel (2, 2) lies on word 0's centre.
    for (CompressedFormat format : {CF_PVRTC_RGBA_4BPP, CF_PVRTC_RGBA_2BPP})
    {
        const int size = format == CF_PVRTC_RGBA_4BPP ? 4 : 8;
        Bytes data = PvrtcWords(4, 0, 0x8000u << 16 | 0xfc00u);
        SetPvrtcColors(data, 3, 0x8000u << 16 | 0x801eu);
        const Bytes pixels = DecodePvrtc(data, size, size, format);
        const int centre = size == 4 ? 2 : 4;
        EXPECT_EQ(PixelAt(pixels, size, centre, 2), (Rgba{255, 0, 0, 255})) << format;
        // Pixel (0, 0) lies midway between all four words.
        const Rgba corner = PixelAt(pixels, size, 0, 0);
        EXPECT_GT(corner.b, 0) << format;
        EXPECT_GT(corner.r, corner.b) << format;
    }
}

// Levels smaller than 2 x 2 words (16 x 8 at 2 bpp, 8 x 8 at 4 bpp) store those words: they decode as a level of
// that size cut down to their own, not with their neighbours wrapping around at their own size.
TEST(Decompress, PvrtcSmallLevelsAreCutFromTheStoredSize)
{
    const struct
    {
        CompressedFormat format;
        int width, height;
    } cases[] = {
        {CF_PVRTC_RGBA_4BPP, 4, 4},
        {CF_PVRTC_RGBA_4BPP, 1, 1},
        {CF_PVRTC_RGB_4BPP, 2, 8},
        {CF_PVRTC_RGB_4BPP, 8, 2},
        {CF_PVRTC_RGBA_4BPP, 4, 16},
        {CF_PVRTC_RGBA_4BPP, 32, 4},
        {CF_PVRTC_RGBA_2BPP, 8, 8},
        {CF_PVRTC_RGBA_2BPP, 1, 1},
        {CF_PVRTC_RGB_2BPP, 16, 4},
        {CF_PVRTC_RGB_2BPP, 8, 16},
        {CF_PVRTC_RGBA_2BPP, 4, 2},
        {CF_PVRTC_RGBA_2BPP, 64, 2},
        {CF_PVRTC_RGBA_2BPP, 2, 32},
    };
    std::mt19937 rng(8);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.width << "x" << c.height);
        const bool twoBpp = c.format <= CF_PVRTC_RGBA_2BPP;
        const int storedWidth = std::max(c.width, twoBpp ? 16 : 8);
        const int storedHeight = std::max(c.height, 8);
        // Random words: every modulation mode, opaque and translucent colours.
        const Bytes data = RandomBytes(rng, (size_t)storedWidth * storedHeight * (twoBpp ? 2 : 4) / 8);
        const Bytes stored = DecodePvrtc(data, storedWidth, storedHeight, c.format);
        const Bytes level = DecodePvrtc(data, c.width, c.height, c.format);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(PixelAt(level, c.width, x, y), PixelAt(stored, storedWidth, x, y)) << x << "," << y;
    }

    // A level no larger than one word lies wholly in the first word: only that word's weights count (0 here,
    // colour A; the other words' are 8).
    for (CompressedFormat format : {CF_PVRTC_RGBA_4BPP, CF_PVRTC_RGBA_2BPP})
    {
        Bytes data = PvrtcWords(4, 0xffffffff, redAndBlue);
        const Bytes first = PvrtcWords(1, 0, redAndBlue);
        std::copy(first.begin(), first.end(), data.begin());
        const int sizes[][2] = {{1, 1}, {2, 2}, {format == CF_PVRTC_RGBA_4BPP ? 4 : 8, 4}};
        for (const auto& size : sizes)
        {
            SCOPED_TRACE(testing::Message() << "format " << format << ", " << size[0] << "x" << size[1]);
            ExpectUniform(DecodePvrtc(data, size[0], size[1], format), Rgba{255, 0, 0, 255});
        }
    }
}

namespace
{

// Decodes one block (as a 4 x 4 image) and mirrors the pixels.
Bytes DecodeAndMirror(const Bytes& block, CompressedFormat format, bool vertical)
{
    Bytes pixels(64);
    DecodeDxtImage(pixels.data(), block.data(), 4, 4, 1, format);
    Bytes mirrored(64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const int sx = vertical ? x : 3 - x;
            const int sy = vertical ? 3 - y : y;
            std::copy_n(&pixels[(sy * 4 + sx) * 4], 4, &mirrored[(y * 4 + x) * 4]);
        }
    return mirrored;
}

}

TEST(Decompress, FlippedBlocksDecodeToMirroredPixels)
{
    std::mt19937 rng(11);
    for (CompressedFormat format : {CF_DXT1, CF_DXT3, CF_DXT5})
    {
        const size_t blockSize = format == CF_DXT1 ? 8 : 16;
        for (int trial = 0; trial < 200; ++trial)
        {
            const Bytes block = RandomBytes(rng, blockSize);
            for (bool vertical : {true, false})
            {
                Bytes flipped(blockSize);
                if (vertical)
                    FlipBlocksVertical(flipped.data(), block.data(), format);
                else
                    FlipBlocksHorizontal(flipped.data(), block.data(), format);
                Bytes decoded(64);
                DecodeDxtImage(decoded.data(), flipped.data(), 4, 4, 1, format);
                ASSERT_EQ(decoded, DecodeAndMirror(block, format, vertical))
                    << "format " << format << (vertical ? " vertical" : " horizontal");

                // Mirroring twice gives the block back.
                Bytes twice(blockSize);
                if (vertical)
                    FlipBlocksVertical(twice.data(), flipped.data(), format);
                else
                    FlipBlocksHorizontal(twice.data(), flipped.data(), format);
                ASSERT_EQ(twice, block);
            }
        }
    }
}

TEST(Decompress, FlipOtherFormats)
{
    const Bytes pixel = {1, 2, 3, 4};
    Bytes out(4);
    FlipBlocksVertical(out.data(), pixel.data(), CF_RGBA);
    EXPECT_EQ(out, pixel);
    out.assign(4, 0);
    FlipBlocksHorizontal(out.data(), pixel.data(), CF_RGBA);
    EXPECT_EQ(out, pixel);

    // Formats that cannot be mirrored block by block write nothing.
    const Bytes block(16, 0x5a);
    for (CompressedFormat format : {CF_NONE, CF_ETC1, CF_PVRTC_RGB_2BPP, CF_PVRTC_RGBA_4BPP})
    {
        Bytes untouched(16, 0xab);
        FlipBlocksVertical(untouched.data(), block.data(), format);
        FlipBlocksHorizontal(untouched.data(), block.data(), format);
        EXPECT_EQ(untouched, Bytes(16, 0xab)) << format;
    }
}

// Random and mutated data of odd sizes through every decoder, with source and destination buffers of exactly
// the level's size: under AddressSanitizer any read or write outside them fails the test.
TEST(Decompress, RandomDataOfAnySizeStaysInsideTheBuffers)
{
    std::mt19937 rng(1234);
    const int sizes[][2] = {{1, 1}, {3, 5}, {5, 3}, {1, 9}, {7, 1}, {4, 4}, {13, 7}, {12, 20}, {33, 9}, {8, 8},
        {16, 32}, {64, 16}, {2, 2}, {17, 17}};
    const CompressedFormat formats[] = {CF_DXT1, CF_DXT3, CF_DXT5, CF_ETC1, CF_PVRTC_RGB_2BPP, CF_PVRTC_RGBA_2BPP,
        CF_PVRTC_RGB_4BPP, CF_PVRTC_RGBA_4BPP};
    for (const auto& size : sizes)
    {
        const int width = size[0];
        const int height = size[1];
        for (CompressedFormat format : formats)
        {
            const bool pvrtc = format >= CF_PVRTC_RGB_2BPP;
            const bool dxt = format <= CF_DXT5;
            const int depth = dxt ? 2 : 1;
            size_t sourceSize;
            if (pvrtc)
            {
                // The level size an image reserves for PVRTC data.
                const int bpp = format <= CF_PVRTC_RGBA_2BPP ? 2 : 4;
                const size_t storedWidth = (size_t)std::max(width, bpp == 2 ? 16 : 8);
                const size_t storedHeight = (size_t)std::max(height, 8);
                sourceSize = (storedWidth * storedHeight * bpp + 7) / 8;
            }
            else
            {
                const size_t blockSize = (format == CF_DXT1 || format == CF_ETC1) ? 8 : 16;
                sourceSize = (size_t)((width + 3) / 4) * ((height + 3) / 4) * blockSize * depth;
            }
            Bytes source = RandomBytes(rng, sourceSize);
            for (int round = 0; round < 20; ++round)
            {
                // Mutate a few bytes each round, sometimes to extremes.
                for (int m = 0; m < 4; ++m)
                {
                    const size_t at = rng() % source.size();
                    const unsigned r = rng() % 3;
                    source[at] = r == 0 ? 0 : r == 1 ? 0xff : (unsigned char)(source[at] ^ (1u << (rng() % 8)));
                }
                Bytes dest((size_t)width * height * depth * 4);
                if (dxt)
                    DecodeDxtImage(dest.data(), source.data(), width, height, depth, format);
                else if (format == CF_ETC1)
                    DecodeEtc1Image(dest.data(), source.data(), width, height);
                else
                    DecodePvrtcImage(dest.data(), source.data(), width, height, format);
            }
        }
    }
}

namespace
{

uint64_t Fnv1a(const Bytes& bytes)
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char b : bytes)
        hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

}

// Fingerprints of decodes of fixed pseudo-random data, taken when these decoders were known to match the formats'
// reference decoders on real files: any change to their output shows up here.
TEST(Decompress, DecodedOutputOfFixedDataIsUnchanged)
{
    const struct
    {
        CompressedFormat format;
        int width, height, depth;
        // PVRTC 2 bpp only: clear every mode bit, leaving one bit per pixel.
        bool directOnly;
        uint64_t expected;
    } cases[] = {
        {CF_DXT1, 13, 7, 1, false, 0x2efd14a122e814d9ull},
        {CF_DXT1, 64, 32, 2, false, 0x98524e8044903f65ull},
        {CF_DXT3, 13, 7, 1, false, 0x40eeb1f382636d46ull},
        {CF_DXT3, 32, 64, 2, false, 0xde37164fb0cc24f1ull},
        {CF_DXT5, 13, 7, 1, false, 0xdf6243d2e5683cc2ull},
        {CF_DXT5, 64, 64, 2, false, 0x5467c32051f0239dull},
        {CF_ETC1, 13, 7, 1, false, 0xd9eed7f755cddb46ull},
        {CF_ETC1, 64, 32, 1, false, 0xe941ef3f4fbe1b1dull},
        {CF_PVRTC_RGB_4BPP, 8, 8, 1, false, 0xf36f32eb1b2bd54full},
        {CF_PVRTC_RGBA_4BPP, 16, 8, 1, false, 0x6775a50d2eb2a4afull},
        {CF_PVRTC_RGBA_4BPP, 8, 32, 1, false, 0x79e53b71e77b91daull},
        {CF_PVRTC_RGBA_4BPP, 64, 64, 1, false, 0xbf35ac3639bad836ull},
        {CF_PVRTC_RGB_4BPP, 128, 32, 1, false, 0x374ab88caf9e0ffaull},
        {CF_PVRTC_RGBA_2BPP, 16, 8, 1, true, 0x95a5369219a6a48full},
        {CF_PVRTC_RGBA_2BPP, 64, 32, 1, true, 0xf91f45deca20cd87ull},
        {CF_PVRTC_RGB_2BPP, 32, 128, 1, true, 0x6c25194351b56144ull},
    };
    std::mt19937 rng(59);
    for (const auto& c : cases)
    {
        size_t sourceSize;
        if (c.format >= CF_PVRTC_RGB_2BPP)
            sourceSize = (size_t)c.width * c.height * (c.format <= CF_PVRTC_RGBA_2BPP ? 2 : 4) / 8;
        else
            sourceSize = (size_t)((c.width + 3) / 4) * ((c.height + 3) / 4) * c.depth *
                (c.format == CF_DXT1 || c.format == CF_ETC1 ? 8 : 16);
        Bytes source = RandomBytes(rng, sourceSize);
        if (c.directOnly)
            for (size_t word = 0; word < sourceSize; word += 8)
                source[word + 4] &= 0xfe;
        Bytes dest((size_t)c.width * c.height * c.depth * 4);
        if (c.format <= CF_DXT5)
            DecodeDxtImage(dest.data(), source.data(), c.width, c.height, c.depth, c.format);
        else if (c.format == CF_ETC1)
            DecodeEtc1Image(dest.data(), source.data(), c.width, c.height);
        else
            DecodePvrtcImage(dest.data(), source.data(), c.width, c.height, c.format);
        EXPECT_EQ(Fnv1a(dest), c.expected) << "format " << c.format << ", " << c.width << "x" << c.height << "x"
                                           << c.depth << std::hex << ": 0x" << Fnv1a(dest) << "ull";
    }
}
