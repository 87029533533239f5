#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ImageFileCheck.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

// The image writer's deflate, which its header declares only inside the implementation.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int dataLength, int* outLength, int quality);

using namespace Morvek;

namespace
{

using Bytes = std::vector<unsigned char>;

const char* const CUT = "the file ends within its pixel data";

/// A file of Tests/Resources/fixtures (make_decoder_fixtures.py writes those the decoder once misread).
Bytes ReadFixture(const std::string& name)
{
    std::ifstream file(std::string(MORVEK_SOURCE_DIR) + "/Tests/Resources/fixtures/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// Test pattern: component c of pixel (x, y).
unsigned char Pattern(int x, int y, int c) { return (unsigned char)(x * 40 + y * 70 + c * 13 + 5); }

Bytes PatternPixels(int width, int height, int components)
{
    Bytes pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                pixels.push_back(Pattern(x, y, c));
    return pixels;
}

void Append(Bytes& data, const Bytes& more) { data.insert(data.end(), more.begin(), more.end()); }
void Append(Bytes& data, const char* text) { data.insert(data.end(), text, text + strlen(text)); }
void PutBe16(Bytes& data, unsigned value) { Append(data, {(unsigned char)(value >> 8), (unsigned char)value}); }
void PutBe32(Bytes& data, uint32_t value)
{
    PutBe16(data, value >> 16);
    PutBe16(data, value & 0xFFFF);
}
void PutLe16(Bytes& data, unsigned value) { Append(data, {(unsigned char)value, (unsigned char)(value >> 8)}); }
void PutLe32(Bytes& data, uint32_t value)
{
    PutLe16(data, value & 0xFFFF);
    PutLe16(data, value >> 16);
}

void AppendToBytes(void* context, void* data, int size)
{
    auto* bytes = static_cast<Bytes*>(context);
    bytes->insert(bytes->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
}

/// Offset of a chunk's length field in a PNG, or 0.
size_t FindPngChunk(const Bytes& png, const char* type)
{
    for (size_t pos = 8; pos + 8 <= png.size();)
    {
        const uint32_t length = (uint32_t)png[pos] << 24 | png[pos + 1] << 16 | png[pos + 2] << 8 | png[pos + 3];
        if (memcmp(&png[pos + 4], type, 4) == 0)
            return pos;
        pos += 12 + (size_t)length;
    }
    return 0;
}

Bytes PngChunk(const char* type, const Bytes& data)
{
    Bytes chunk;
    PutBe32(chunk, (uint32_t)data.size());
    Append(chunk, type);
    Append(chunk, data);
    PutBe32(chunk, 0);
    return chunk;
}

/// PNG of 8-bit samples whose rows are given whole (filter byte first), compressed by the writer's deflate; a
/// palette for colour type 3.
Bytes Png(uint32_t width, uint32_t height, unsigned colorType, const Bytes& rows, const Bytes& palette = {})
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    PutBe32(header, width);
    PutBe32(header, height);
    Append(header, {8, (unsigned char)colorType, 0, 0, 0});
    Append(png, PngChunk("IHDR", header));
    if (!palette.empty())
        Append(png, PngChunk("PLTE", palette));
    int length = 0;
    unsigned char* compressed =
        stbi_zlib_compress(const_cast<unsigned char*>(rows.data()), (int)rows.size(), &length, 9);
    Append(png, PngChunk("IDAT", Bytes(compressed, compressed + length)));
    free(compressed);
    Append(png, PngChunk("IEND", {}));
    return png;
}

Bytes TgaHeader(unsigned mapped, unsigned type, unsigned paletteLength, unsigned paletteBits, int width, int height,
    unsigned bits)
{
    Bytes tga = {0, (unsigned char)mapped, (unsigned char)type};
    PutLe16(tga, 0);
    PutLe16(tga, paletteLength);
    tga.push_back((unsigned char)paletteBits);
    PutLe32(tga, 0);
    PutLe16(tga, width);
    PutLe16(tga, height);
    // Rows from the top.
    Append(tga, {(unsigned char)bits, 0x20});
    return tga;
}

/// GIF codes for the given colour indices: a clear code, one literal code per pixel (at the code size the decoder
/// expects as its table grows) and the end code, in data blocks.
Bytes GifCodes(const Bytes& indices, unsigned minimumBits, size_t endAfter)
{
    const unsigned clear = 1u << minimumBits;
    unsigned codeBits = minimumBits + 1;
    unsigned available = clear + 2;
    Bytes packed;
    uint32_t bits = 0;
    unsigned count = 0;
    auto emit = [&](unsigned code) {
        bits |= code << count;
        count += codeBits;
        while (count >= 8)
        {
            packed.push_back((unsigned char)bits);
            bits >>= 8;
            count -= 8;
        }
    };
    emit(clear);
    for (size_t i = 0; i < indices.size() && i < endAfter; ++i)
    {
        emit(indices[i]);
        if (i)
            ++available;
        if ((available & ((1u << codeBits) - 1)) == 0 && available <= 0xFFF)
            ++codeBits;
    }
    emit(clear + 1);
    if (count)
        packed.push_back((unsigned char)bits);
    Bytes blocks = {(unsigned char)minimumBits};
    for (size_t i = 0; i < packed.size(); i += 255)
    {
        const size_t length = std::min<size_t>(255, packed.size() - i);
        blocks.push_back((unsigned char)length);
        blocks.insert(blocks.end(), packed.begin() + (long)i, packed.begin() + (long)(i + length));
    }
    blocks.push_back(0);
    return blocks;
}

/// GIF with a four-colour palette: a canvas and one frame of the given pixels, whose codes end after endAfter.
Bytes Gif(int canvasWidth, int canvasHeight, int frameWidth, int frameHeight, const Bytes& indices,
    size_t endAfter = SIZE_MAX)
{
    Bytes gif;
    Append(gif, "GIF89a");
    PutLe16(gif, canvasWidth);
    PutLe16(gif, canvasHeight);
    Append(gif, {0x81, 0, 0});
    Append(gif, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    // A comment block before the frame.
    Append(gif, {0x21, 0xFE, 2, 'h', 'i', 0, 0x2C});
    PutLe16(gif, 0);
    PutLe16(gif, 0);
    PutLe16(gif, frameWidth);
    PutLe16(gif, frameHeight);
    gif.push_back(0);
    Append(gif, GifCodes(indices, 2, endAfter));
    gif.push_back(0x3B);
    return gif;
}

Bytes PsdHeader(unsigned channels, uint32_t width, uint32_t height, unsigned depth)
{
    Bytes psd;
    Append(psd, "8BPS");
    PutBe16(psd, 1);
    Append(psd, Bytes(6, 0));
    PutBe16(psd, channels);
    PutBe32(psd, height);
    PutBe32(psd, width);
    PutBe16(psd, depth);
    PutBe16(psd, 3);
    // Colour mode data, image resources (4 bytes), layer and mask data.
    PutBe32(psd, 0);
    PutBe32(psd, 4);
    Append(psd, {1, 2, 3, 4});
    PutBe32(psd, 0);
    return psd;
}

Bytes PicHeader(int width, int height, const std::vector<Bytes>& packets)
{
    Bytes pic = {0x53, 0x80, 0xF6, 0x34};
    Append(pic, Bytes(84, 0));
    Append(pic, "PICT");
    PutBe16(pic, width);
    PutBe16(pic, height);
    Append(pic, Bytes(8, 0));
    for (const Bytes& packet : packets)
        Append(pic, packet);
    return pic;
}

/// A JPEG segment.
Bytes Segment(unsigned marker, const Bytes& body)
{
    Bytes segment = {0xFF, (unsigned char)marker};
    PutBe16(segment, (unsigned)body.size() + 2);
    Append(segment, body);
    return segment;
}

/// Offset of the first marker 0xFF followed by the given byte.
size_t FindMarker(const Bytes& data, unsigned marker)
{
    for (size_t i = 0; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == marker)
            return i;
    return 0;
}

Bytes GreyPng(uint32_t width, uint32_t height, const Bytes& rows) { return Png(width, height, 0, rows); }

/// A file the loader refuses, and the reason it gives.
struct RefusedCase
{
    const char* what_;
    Bytes file_;
    const char* reason_;
};

/// A fixture file the loader refuses, and the reason it gives.
struct RefusedFixture
{
    const char* fixture_;
    const char* reason_;
};

class ImageFileCheckTest : public ::testing::Test
{
protected:
    /// Load into the image kept by the fixture; an image that fails to load keeps what it held.
    bool Load(const Bytes& file)
    {
        MemoryBuffer source(file.data(), (unsigned)file.size());
        return image_->Load(source);
    }

    std::string Error() const { return image_->GetLoadError().CString(); }

    void ExpectRefused(const RefusedCase& c)
    {
        EXPECT_FALSE(Load(c.file_)) << c.what_;
        EXPECT_EQ(Error(), c.reason_) << c.what_;
    }

    void ExpectRefused(const RefusedFixture& c)
    {
        const Bytes file = ReadFixture(c.fixture_);
        ASSERT_FALSE(file.empty()) << c.fixture_;
        ExpectRefused({c.fixture_, file, c.reason_});
    }

    SharedPtr<Context> context_{new Context()};
    SharedPtr<Image> image_{new Image(context_)};
};

struct FormatCase
{
    const char* what_;
    Bytes file_;
    int width_;
    int height_;
    unsigned components_;
    /// Expected pixels; none when only the size is checked (lossy or converted formats).
    Bytes pixels_;
    /// Offsets at which the file is cut.
    std::vector<size_t> cuts_;
};

std::vector<FormatCase> FormatCases()
{
    std::vector<FormatCase> cases;
    const Bytes rgb = PatternPixels(5, 3, 3);

    {
        Bytes png;
        stbi_write_png_to_func(AppendToBytes, &png, 5, 3, 3, rgb.data(), 15);
        const size_t idat = FindPngChunk(png, "IDAT");
        cases.push_back({"PNG", png, 5, 3, 3, rgb, {idat + 10, idat + 4, FindPngChunk(png, "IEND") + 2}});
    }
    {
        Bytes bmp;
        stbi_write_bmp_to_func(AppendToBytes, &bmp, 5, 3, 3, rgb.data());
        // Rows of 15 bytes padded to 16: the last row needs its 15.
        cases.push_back({"BMP, 24 bits", bmp, 5, 3, 3, rgb, {54 + 16, bmp.size() - 2}});

        // 8 bits with a palette of three entries: the header, 12 bytes of palette, rows of 4 bytes.
        Bytes indexed = {'B', 'M'};
        PutLe32(indexed, 54 + 12 + 12);
        PutLe32(indexed, 0);
        PutLe32(indexed, 54 + 12);
        PutLe32(indexed, 40);
        PutLe32(indexed, 3);
        PutLe32(indexed, 3);
        PutLe16(indexed, 1);
        PutLe16(indexed, 8);
        Append(indexed, Bytes(24, 0));
        Append(indexed, {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0});
        Append(indexed, {0, 1, 2, 0, 1, 2, 0, 0, 2, 2, 2, 0});
        // Stored from the bottom; colours come out as red, green, blue.
        // Rows from the top: indices 2 2 2, 1 2 0, 0 1 2.
        const Bytes pixels = {90, 80, 70, 90, 80, 70, 90, 80, 70, 60, 50, 40, 90, 80, 70, 30, 20, 10, 30, 20, 10, 60,
            50, 40, 90, 80, 70};
        cases.push_back({"BMP, 8-bit palette", indexed, 3, 3, 3, pixels, {54 + 12 + 5, 54 + 6}});
    }
    {
        Bytes tga = TgaHeader(0, 2, 0, 0, 5, 3, 24);
        for (size_t i = 0; i < rgb.size(); i += 3)
            Append(tga, {rgb[i + 2], rgb[i + 1], rgb[i]});
        cases.push_back({"TGA", tga, 5, 3, 3, rgb, {18 + 20, tga.size() - 1}});

        Bytes runs;
        stbi_write_tga_to_func(AppendToBytes, &runs, 5, 3, 3, rgb.data());
        cases.push_back({"TGA, run-length packets", runs, 5, 3, 3, rgb, {20, runs.size() - 1}});

        // A palette of two 24-bit entries and one index per pixel.
        Bytes mapped = TgaHeader(1, 1, 2, 24, 2, 2, 8);
        Append(mapped, {1, 2, 3, 4, 5, 6, 0, 1, 1, 0});
        cases.push_back({"TGA, palette", mapped, 2, 2, 3, {3, 2, 1, 6, 5, 4, 6, 5, 4, 3, 2, 1}, {20, 24, 27}});

        // The 23-byte file a terrain took as a 7133 x 1534 height map.
        Bytes grey = TgaHeader(0, 3, 0, 0, 7133, 1534, 8);
        Append(grey, {1, 2, 3, 4, 5});
        cases.push_back({"TGA, grey, 23 bytes of 7133 x 1534", grey, 0, 0, 0, {}, {grey.size()}});
    }
    {
        Bytes indices = {0, 1, 2, 3, 0, 1, 2, 3, 3, 2, 1, 0};
        const Bytes gif = Gif(4, 3, 4, 3, indices);
        Bytes pixels;
        const unsigned char palette[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
            {255, 255, 255, 255}};
        for (unsigned char index : indices)
            pixels.insert(pixels.end(), palette[index], palette[index] + 4);
        cases.push_back({"GIF", gif, 4, 3, 4, pixels, {gif.size() - 6, 30, 36}});
    }
    {
        Bytes raw = PsdHeader(3, 5, 3, 8);
        PutBe16(raw, 0);
        Bytes pixels;
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 15; ++i)
                raw.push_back(rgb[i * 3 + c]);
        for (int i = 0; i < 15; ++i)
            Append(pixels, {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255});
        cases.push_back({"PSD", raw, 5, 3, 4, pixels, {raw.size() - 1, raw.size() - 20}});

        // Run-length rows: each channel one run of 15 equal bytes, behind a table of row lengths.
        Bytes runs = PsdHeader(3, 5, 3, 8);
        PutBe16(runs, 1);
        Append(runs, Bytes(3 * 3 * 2, 0));
        // Red: one run of 15; green: a no-op, 5 literal bytes and a run of 10; blue: one run of 15.
        Append(runs, {(unsigned char)(257 - 15), 10, 0x80, 4, 20, 21, 22, 23, 24, (unsigned char)(257 - 10), 30});
        Append(runs, {(unsigned char)(257 - 15), 40});
        Bytes runPixels;
        for (int i = 0; i < 15; ++i)
            Append(runPixels, {10, (unsigned char)(i < 5 ? 20 + i : 30), 40, 255});
        cases.push_back({"PSD, run-length rows", runs, 5, 3, 4, runPixels, {runs.size() - 1, runs.size() - 4}});
    }
    {
        // One RGB packet, uncompressed.
        Bytes raw = PicHeader(5, 3, {{0, 8, 0, 0xE0}});
        Append(raw, rgb);
        cases.push_back({"PIC", raw, 5, 3, 3, rgb, {raw.size() - 1, 110}});
        // Mixed runs: per row a repeat of 4 pixels and one literal pixel.
        Bytes mixed = PicHeader(5, 3, {{0, 8, 2, 0xE0}});
        Bytes pixels;
        for (int y = 0; y < 3; ++y)
        {
            Append(mixed, {131, (unsigned char)y, 1, 2, 0, 9, 9, (unsigned char)y});
            for (int x = 0; x < 5; ++x)
                Append(pixels,
                    {(unsigned char)(x < 4 ? y : 9), (unsigned char)(x < 4 ? 1 : 9), (unsigned char)(x < 4 ? 2 : y)});
        }
        cases.push_back({"PIC, mixed runs", mixed, 5, 3, 3, pixels, {mixed.size() - 1, mixed.size() - 8}});
    }
    {
        Bytes jpeg;
        const Bytes large = PatternPixels(40, 24, 3);
        stbi_write_jpg_to_func(AppendToBytes, &jpeg, 40, 24, 3, large.data(), 90);
        const size_t scan = FindMarker(jpeg, 0xDA);
        cases.push_back({"JPEG", jpeg, 40, 24, 3, {}, {scan + 14, scan + 40, jpeg.size() - 2}});
    }
    {
        Bytes ppm;
        Append(ppm, "P6\n# a comment\n5 3\n255\n");
        Append(ppm, rgb);
        cases.push_back({"PPM", ppm, 5, 3, 3, rgb, {ppm.size() - 1, 30}});
        Bytes pgm;
        Append(pgm, "P5 2 2 65535\n");
        Append(pgm, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x00, 0x01});
        cases.push_back({"PGM, 16 bits", pgm, 2, 2, 1, {}, {pgm.size() - 1, 14}});
    }
    {
        std::vector<float> light(12 * 2 * 3);
        for (size_t i = 0; i < light.size(); ++i)
            light[i] = (float)(i % 7) * 0.1f;
        // Rows of 12 pixels are written as runs, rows of 5 flat.
        Bytes runs;
        stbi_write_hdr_to_func(AppendToBytes, &runs, 12, 2, 3, light.data());
        cases.push_back({"HDR, run-length rows", runs, 12, 2, 3, {}, {runs.size() - 1, runs.size() - 30}});
        Bytes flat;
        stbi_write_hdr_to_func(AppendToBytes, &flat, 5, 2, 3, light.data());
        cases.push_back({"HDR", flat, 5, 2, 3, {}, {flat.size() - 1, flat.size() - 21}});
    }
    return cases;
}

}

// A file cut anywhere within its pixel data is refused and says so, for every format the decoder reads; the whole
// file loads. The decoder itself fills what is missing with zeros, with whatever memory held, or (HDR runs) spins
// forever.
TEST_F(ImageFileCheckTest, CutFilesAreRefusedWithTheirReason)
{
    for (const FormatCase& c : FormatCases())
    {
        SCOPED_TRACE(c.what_);
        if (c.width_)
        {
            ASSERT_TRUE(Load(c.file_)) << Error();
            EXPECT_EQ(Error(), "");
            EXPECT_EQ(image_->GetWidth(), c.width_);
            EXPECT_EQ(image_->GetHeight(), c.height_);
            EXPECT_EQ(image_->GetComponents(), c.components_);
            if (!c.pixels_.empty())
            {
                EXPECT_EQ(Bytes(image_->GetData(), image_->GetData() + image_->GetMemoryUse()), c.pixels_);
            }
        }
        const Bytes before(image_->GetData(), image_->GetData() + image_->GetMemoryUse());
        for (size_t cut : c.cuts_)
        {
            SCOPED_TRACE(cut);
            ASSERT_LE(cut, c.file_.size());
            EXPECT_FALSE(Load(Bytes(c.file_.begin(), c.file_.begin() + (long)cut)));
            EXPECT_EQ(Error().substr(0, strlen(CUT)), CUT);
            EXPECT_EQ(Bytes(image_->GetData(), image_->GetData() + image_->GetMemoryUse()), before);
        }
    }
}

// The decoder compiled into the engine gives the shared library's pixels for every file both read alike (all but
// PNM samples of two bytes, which the library reduces to their less significant byte).
TEST_F(ImageFileCheckTest, DecodedPixelsMatchTheSharedLibrary)
{
    for (const FormatCase& c : FormatCases())
    {
        if (!c.width_ || std::string(c.what_) == "PGM, 16 bits")
            continue;
        SCOPED_TRACE(c.what_);
        ASSERT_TRUE(Load(c.file_)) << Error();
        int width = 0, height = 0, components = 0;
        unsigned char* pixels =
            stbi_load_from_memory(c.file_.data(), (int)c.file_.size(), &width, &height, &components, 0);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(Bytes(image_->GetData(), image_->GetData() + image_->GetMemoryUse()),
            Bytes(pixels, pixels + (size_t)width * height * components));
        stbi_image_free(pixels);
    }
}

// Declared lengths that run past the end of the file are refused before the decoder reserves them.
TEST_F(ImageFileCheckTest, LengthsPastTheEndOfTheFileAreRefused)
{
    const Bytes rgb = PatternPixels(8, 8, 3);
    Bytes png;
    stbi_write_png_to_func(AppendToBytes, &png, 8, 8, 3, rgb.data(), 24);

    // A 122-byte PNG whose data chunk claims 1.2 GB: the decoder would ask for all of it at once.
    Bytes huge = png;
    const size_t idat = FindPngChunk(huge, "IDAT");
    huge.resize(122);
    huge[idat] = 1200000000u >> 24;
    huge[idat + 1] = (1200000000u >> 16) & 255;
    huge[idat + 2] = (1200000000u >> 8) & 255;
    huge[idat + 3] = 1200000000u & 255;

    // A text chunk before the data claiming nearly 4 GB.
    Bytes text(png.begin(), png.begin() + (long)idat);
    Append(text, {0xFF, 0xFF, 0xFF, 0xF0, 't', 'E', 'X', 't', 'a', 'b'});
    Append(text, Bytes(png.begin() + (long)idat, png.end()));

    Bytes psd = PsdHeader(3, 2, 2, 8);
    psd[30] = 0x7F;
    PutBe16(psd, 0);
    Append(psd, Bytes(12, 1));

    Bytes jpeg;
    stbi_write_jpg_to_func(AppendToBytes, &jpeg, 8, 8, 3, rgb.data(), 90);
    Bytes app = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF};
    Append(app, Bytes(jpeg.begin() + 2, jpeg.end()));

    const RefusedCase cases[] = {
        {"PNG data chunk", huge, "the file ends within its pixel data: its 'IDAT' chunk claims 1200000000 bytes"},
        {"PNG text chunk", text, "its 'tEXt' chunk claims 4294967280 bytes, past the end of the file"},
        {"PSD image resources", psd, "its image resource section claims 2130706436 bytes, past the end of the file"},
        {"JPEG application segment", app, "its segment 0xFFE1 claims 65535 bytes, past the end of the file"},
    };
    for (const RefusedCase& c : cases)
    {
        ExpectRefused(c);
        ImageFileCheck check;
        EXPECT_FALSE(check.Check(c.file_.data(), (unsigned)c.file_.size())) << c.what_;
        EXPECT_STREQ(check.GetError().CString(), c.reason_) << c.what_;
    }
    EXPECT_TRUE(Load(png));
    EXPECT_TRUE(Load(jpeg));
}

// Pixel data that is all there in the file but cannot describe the declared pixels is refused: the decoder would
// reserve them all and then leave most unwritten or fail.
TEST_F(ImageFileCheckTest, PixelDataTooShortForItsSizeIsRefused)
{
    // 10000 x 10000 grey pixels need 100 MB of rows; 900 bytes of deflate data give at most some 930 KB.
    Bytes rows(900);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = (unsigned char)(i * 2654435761u >> 13);
    const Bytes png = GreyPng(10000, 10000, rows);
    const Bytes gif = Gif(4, 4, 4, 4, Bytes(16, 1), 3);

    // A JPEG whose scan keeps 2 bytes for its 40 x 24 pixels.
    const Bytes pattern = PatternPixels(40, 24, 3);
    Bytes jpeg;
    stbi_write_jpg_to_func(AppendToBytes, &jpeg, 40, 24, 3, pattern.data(), 90);
    const size_t scan = FindMarker(jpeg, 0xDA);
    const size_t scanData = scan + 2 + (jpeg[scan + 2] << 8 | jpeg[scan + 3]);
    Bytes shortScan(jpeg.begin(), jpeg.begin() + (long)scanData);
    Append(shortScan, {0x12, 0x34, 0xFF, 0xD9});

    // The same scan naming only its first component: the other two would keep what memory held.
    Bytes oneComponent(jpeg.begin(), jpeg.begin() + (long)scan);
    Append(oneComponent, Segment(0xDA, {1, jpeg[scan + 5], jpeg[scan + 6], 0, 63, 0}));
    Append(oneComponent, Bytes(jpeg.begin() + (long)scanData, jpeg.end()));

    Bytes noData = GreyPng(4, 4, Bytes(20, 0));
    const size_t idat = FindPngChunk(noData, "IDAT");
    noData[idat + 4] = 't';
    noData[idat + 5] = 'E';
    noData[idat + 6] = 'X';
    noData[idat + 7] = 't';

    const RefusedCase cases[] = {
        {"PNG", png, "its pixel data is too short for 10000 x 10000 pixels"},
        {"PNG without data", noData, "it holds no pixel data"},
        {"GIF codes ending after 3 of 16 pixels", gif, "its pixel data is too short for 4 x 4 pixels"},
        {"JPEG scan", shortScan, "its pixel data is too short for 40 x 24 pixels"},
        {"JPEG component left out", oneComponent, "its scans leave out a colour component"},
    };
    for (const RefusedCase& c : cases)
        ExpectRefused(c);
    EXPECT_TRUE(Load(GreyPng(4, 4, Bytes(20, 0))));
    EXPECT_TRUE(Load(Gif(4, 4, 4, 4, Bytes(16, 1))));
    EXPECT_TRUE(Load(jpeg));
}

// Where a format lets a few bytes declare a large canvas, the decoded size is bounded by the file's size.
TEST_F(ImageFileCheckTest, SmallFilesCannotDeclareLargeCanvases)
{
    // A 4000 x 4000 canvas (64 MB decoded, and three such buffers while decoding) around a 2 x 2 frame.
    const Bytes gif = Gif(4000, 4000, 2, 2, {0, 1, 2, 3});
    EXPECT_FALSE(Load(gif));
    EXPECT_EQ(Error(),
        ToString("it declares 4000 x 4000 pixels, more than its %u bytes can describe", (unsigned)gif.size())
            .CString());
    // 1000 rows of 65535 pixels (262 MB decoded), each one run of 6 bytes.
    Bytes pic = PicHeader(65535, 1000, {{0, 8, 2, 0xE0}});
    for (int y = 0; y < 1000; ++y)
        Append(pic, {128, 0xFF, 0xFF, 1, 2, 3});
    EXPECT_FALSE(Load(pic));
    EXPECT_EQ(Error(),
        ToString("it declares 65535 x 1000 pixels, more than its %u bytes can describe", (unsigned)pic.size())
            .CString());

    // The same frame on a canvas within the bound loads, the rest of the canvas transparent.
    ASSERT_TRUE(Load(Gif(100, 100, 2, 2, {0, 1, 2, 3})));
    EXPECT_EQ(image_->GetWidth(), 100);
    EXPECT_EQ(image_->GetPixelInt(50, 50), 0u);
    EXPECT_EQ(image_->GetPixelInt(1, 1), 0xFFFFFFFFu);
}

// Refusals where the decoder would make pixels up: colours from outside a BMP's palette, a PSD without channels.
TEST_F(ImageFileCheckTest, PixelsTheDecoderWouldMakeUpAreRefused)
{
    Bytes bmp = {'B', 'M'};
    PutLe32(bmp, 0);
    PutLe32(bmp, 0);
    PutLe32(bmp, 54 + 8);
    PutLe32(bmp, 40);
    PutLe32(bmp, 2);
    PutLe32(bmp, 1);
    PutLe16(bmp, 1);
    PutLe16(bmp, 8);
    Append(bmp, Bytes(24, 0));
    Append(bmp, {1, 2, 3, 0, 4, 5, 6, 0});
    Append(bmp, {1, 0, 0, 0});
    ASSERT_TRUE(Load(bmp));
    EXPECT_EQ(image_->GetPixelInt(0, 0), 0xFF040506u);
    bmp[bmp.size() - 4] = 200;
    EXPECT_FALSE(Load(bmp));
    EXPECT_EQ(Error(), "its pixels use colours its palette lacks");

    Bytes psd = PsdHeader(0, 64, 64, 8);
    PutBe16(psd, 0);
    EXPECT_FALSE(Load(psd));
    EXPECT_EQ(Error(), "it has no colour channels");
}

// A PNG's colour index past its palette's entries reads black, every time (the decoder's palette memory is not
// cleared).
TEST_F(ImageFileCheckTest, IndicesPastAShortPngPaletteReadBlack)
{
    const Bytes png = Png(4, 1, 3, {0, 0, 1, 2, 255}, {10, 20, 30, 40, 50, 60});
    const Bytes expected = {10, 20, 30, 40, 50, 60, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(Load(png)) << Error();
        EXPECT_EQ(image_->GetComponents(), 3u);
        EXPECT_EQ(Bytes(image_->GetData(), image_->GetData() + image_->GetMemoryUse()), expected);
    }
    ImageFileCheck check;
    ASSERT_TRUE(check.Check(png.data(), (unsigned)png.size()));
    EXPECT_TRUE(check.HasShortPalette());
}

// BMP files stored from the top (a negative height) load like those stored from the bottom.
TEST_F(ImageFileCheckTest, BmpStoredFromTheTopLoads)
{
    const Bytes rgb = PatternPixels(3, 2, 3);
    Bytes bmp;
    stbi_write_bmp_to_func(AppendToBytes, &bmp, 3, 2, 3, rgb.data());
    // Make the height negative and put the rows in the other order.
    bmp[22] = 0xFE;
    bmp[23] = bmp[24] = bmp[25] = 0xFF;
    Bytes rows(bmp.begin() + 54, bmp.end());
    std::copy(rows.begin() + 12, rows.end(), bmp.begin() + 54);
    std::copy(rows.begin(), rows.begin() + 12, bmp.begin() + 66);
    ASSERT_TRUE(Load(bmp)) << Error();
    EXPECT_EQ(image_->GetHeight(), 2);
    EXPECT_EQ(Bytes(image_->GetData(), image_->GetData() + image_->GetMemoryUse()), rgb);
}

// Files whose fields the check once read otherwise than the decoder (another sign, a line that ends at a NUL byte,
// tables named but never defined) are refused, at once, with their reason.
TEST_F(ImageFileCheckTest, FieldsAreReadAsTheDecoderReadsThem)
{
    const RefusedFixture cases[] = {
        // Read as a signed number, the decoder takes the compression for none and reads 192 MB past the end.
        {"bmp_negative_compression.bmp", "its compression type -2147483648 is unknown"},
        {"bmp_negative_compression_8bit.bmp", "its compression type -2147483648 is unknown"},
        // For the decoder the header ends at the line holding only a NUL byte (or the format line ends at its NUL),
        // and it would spin forever on the cut row that follows.
        {"hdr_nul_line.hdr", CUT},
        {"hdr_nul_in_format_cut.hdr", CUT},
        // The decoder would decode with tables that nothing set, or write past a table's 256 codes.
        {"jpeg_undefined_huffman.jpg", "its scan uses a Huffman table it does not define"},
        {"jpeg_undefined_quantization.jpg", "its scan uses a quantisation table it does not define"},
        {"jpeg_huffman_overflow.jpg", "its Huffman table holds more than 256 codes"},
    };
    for (const RefusedFixture& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        ExpectRefused(c);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.fixture_;
    }

    // The JPEG files differ from a valid one by a table number.
    Bytes jpeg = ReadFixture("jpeg_undefined_huffman.jpg");
    jpeg[FindMarker(jpeg, 0xDA) + 6] = 0;
    EXPECT_TRUE(Load(jpeg)) << Error();
    jpeg = ReadFixture("jpeg_undefined_quantization.jpg");
    jpeg[FindMarker(jpeg, 0xC0) + 12] = 0;
    EXPECT_TRUE(Load(jpeg)) << Error();

    // A format line that goes on after a NUL byte counts, as it does for the decoder.
    ASSERT_TRUE(Load(ReadFixture("hdr_nul_in_format.hdr"))) << Error();
    EXPECT_EQ(image_->GetWidth(), 2);
    EXPECT_EQ(image_->GetComponents(), 3u);
    EXPECT_NE(image_->GetPixelInt(0, 0), 0xFF000000u);
    EXPECT_EQ(image_->GetPixelInt(1, 0), 0xFF000000u);
}

// BMP files with the 12-byte header and palette entries of three bytes load with their palette's colours, those of
// the last four entries too (the decoder counts four too few), as another decoder reads them.
TEST_F(ImageFileCheckTest, Os2BitmapsLoadWithTheirPaletteColours)
{
    for (const char* name : {"os2_1bit", "os2_4bit", "os2_8bit"})
    {
        SCOPED_TRACE(name);
        const Bytes file = ReadFixture(std::string(name) + ".bmp");
        const Bytes expected = ReadFixture(std::string(name) + ".rgb");
        ASSERT_TRUE(Load(file)) << Error();
        EXPECT_EQ(image_->GetWidth(), 13);
        EXPECT_EQ(image_->GetHeight(), 7);
        ASSERT_EQ(image_->GetComponents(), 3u);
        EXPECT_EQ(Bytes(image_->GetData(), image_->GetData() + image_->GetMemoryUse()), expected);
        ImageFileCheck check;
        ASSERT_TRUE(check.Check(file.data(), (unsigned)file.size()));
        EXPECT_TRUE(check.HasCorePalette());
    }
    // An index past the palette is still refused.
    Bytes bmp = ReadFixture("os2_4bit.bmp");
    bmp[10] -= 3;
    bmp.erase(bmp.begin() + bmp[10], bmp.begin() + bmp[10] + 3);
    EXPECT_FALSE(Load(bmp));
    EXPECT_EQ(Error(), "its pixels use colours its palette lacks");
}

// PNM samples run from 0 to the file's largest value, which becomes 255: samples of one byte below a maximum other
// than 255, and samples of two bytes, most significant first. Samples above the maximum read as full.
TEST_F(ImageFileCheckTest, PnmSamplesAreScaledToTheFullRange)
{
    Bytes wide;
    Append(wide, "P5 2 2 65535\n");
    Append(wide, {0x12, 0x34, 0xAB, 0xCD, 0xFF, 0xFF, 0x00, 0x01});
    Bytes full;
    Append(full, "P5 3 1 255\n");
    Append(full, {0, 128, 255});
    const struct
    {
        const char* what_;
        Bytes file_;
        Bytes pixels_;
    } cases[] = {
        {"maximum 100", ReadFixture("pnm_maxval_100.ppm"), {255, 128, 0, 3, 252, 255}},
        {"maximum 1000, two bytes", ReadFixture("pnm_maxval_1000.pgm"), {255, 128, 255}},
        {"maximum 65535", wide, {18, 171, 255, 0}},
        {"maximum 255", full, {0, 128, 255}},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(Load(c.file_)) << c.what_ << ": " << Error();
        EXPECT_EQ(Bytes(image_->GetData(), image_->GetData() + image_->GetMemoryUse()), c.pixels_) << c.what_;
    }

    Bytes zero;
    Append(zero, "P5 1 1 0\n");
    zero.push_back(0);
    Bytes huge;
    Append(huge, "P5 4294967297 1 255\n");
    huge.push_back(0);
    ExpectRefused({"maximum 0", zero, "its largest sample value is 0"});
    ExpectRefused({"width past an int", huge, "its header holds a number too large for the PNM decoder"});
}

// A GIF canvas is bounded by its frames, a PIC image by packets that carry colour channels: what neither describes
// is not decoded into hundreds of megabytes from a few kilobytes.
TEST_F(ImageFileCheckTest, LargeImagesMustBeDescribedByTheirData)
{
    ExpectRefused(
        {"GIF", ReadFixture("gif_small_frame.gif"), "it declares 2000 x 2000 pixels, more than its frames describe"});
    ExpectRefused(
        {"PIC", ReadFixture("pic_no_channels.pic"), "it declares 12000 x 30 pixels, more than its packets describe"});

    // A 1 x 1 frame on a 1024 x 512 canvas and a comment that makes the file large enough for such a canvas:
    // refused alone, loaded when a later frame covers a quarter of the canvas.
    Bytes oneFrame = Gif(1024, 512, 1, 1, {1});
    oneFrame.pop_back();
    Append(oneFrame, {0x21, 0xFE, 200});
    Append(oneFrame, Bytes(200, 'c'));
    Append(oneFrame, {0, 0x3B});
    ExpectRefused({"GIF, one small frame", oneFrame, "it declares 1024 x 512 pixels, more than its frames describe"});
    Bytes twoFrames(oneFrame.begin(), oneFrame.end() - 1);
    twoFrames.push_back(0x2C);
    PutLe16(twoFrames, 0);
    PutLe16(twoFrames, 0);
    PutLe16(twoFrames, 1024);
    PutLe16(twoFrames, 128);
    twoFrames.push_back(0);
    Append(twoFrames, GifCodes(Bytes(200, 2), 2, SIZE_MAX));
    twoFrames.push_back(0x3B);
    ASSERT_TRUE(Load(twoFrames)) << Error();
    EXPECT_EQ(image_->GetWidth(), 1024);
    EXPECT_EQ(image_->GetPixelInt(0, 0), 0xFF00FF00u);

    // The same PIC rows with a colour in each run.
    Bytes pic = PicHeader(12000, 30, {{0, 8, 2, 0xE0}});
    for (int y = 0; y < 30; ++y)
        Append(pic, {128, 12000 >> 8, 12000 & 255, 10, 20, 30});
    ASSERT_TRUE(Load(pic)) << Error();
    EXPECT_EQ(image_->GetPixelInt(11999, 29), 0xFF1E140Au);
}

// Progressive JPEG files as encoders write them (cjpeg's and ImageMagick's progressions, restart intervals,
// jpegtran's scan scripts of up to 100 scans, bits sent one at a time) load with the pixels of the sequential file
// jpegtran writes from the same coefficients; so do flat files that walk exactly 1024 blocks per byte, or more in an
// image of no more than 1 MB.
TEST_F(ImageFileCheckTest, ProgressiveJpegFilesLoadAsTheirSequentialTwins)
{
    const char* const names[] = {"jpeg_progressive_grey", "jpeg_progressive_420", "jpeg_progressive_444",
        "jpeg_progressive_rgb", "jpeg_interlaced_grey", "jpeg_interlaced_422", "jpeg_progressive_restart_rows",
        "jpeg_progressive_restart_blocks", "jpeg_scans_100_grey", "jpeg_scans_100_colour", "jpeg_scans_deep",
        "jpeg_walk_within_bound", "jpeg_walk_1024x1024"};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        const Bytes progressive = ReadFixture(std::string(name) + ".jpg");
        const Bytes sequential = ReadFixture(std::string(name) + "_baseline.jpg");
        // Only the first takes the decoder's progressive path.
        ASSERT_NE(FindMarker(progressive, 0xC2), 0u);
        ASSERT_EQ(FindMarker(sequential, 0xC2), 0u);
        ASSERT_TRUE(Load(sequential)) << Error();
        const int width = image_->GetWidth(), height = image_->GetHeight();
        const unsigned components = image_->GetComponents();
        const Bytes pixels(image_->GetData(), image_->GetData() + image_->GetMemoryUse());
        ASSERT_TRUE(Load(progressive)) << Error();
        EXPECT_EQ(image_->GetWidth(), width);
        EXPECT_EQ(image_->GetHeight(), height);
        EXPECT_EQ(image_->GetComponents(), components);
        // Not EXPECT_EQ: it would print megabytes.
        EXPECT_TRUE(Bytes(image_->GetData(), image_->GetData() + image_->GetMemoryUse()) == pixels);
    }
}

// The decoder walks every block of a progressive scan's components whatever data the scan holds, so only the
// progression of each coefficient, a bit at a time, bounds a file's scans: a few kilobytes of repeated scans could
// take seconds. Each file is one that loads with the one change its name says (make_jpeg_scan_fixtures.py); all are
// refused, before the decoder walks any block.
TEST_F(ImageFileCheckTest, JpegScansOutsideTheirProgressionAreRefused)
{
    const RefusedFixture cases[] = {
        {"jpeg_repeated_ac_first_scan.jpg", "its scan codes a bit of coefficient 1 of component 1 a second time"},
        {"jpeg_repeated_ac_refinement.jpg", "its scan codes a bit of coefficient 1 of component 3 a second time"},
        {"jpeg_repeated_dc_first_scan.jpg", "its scan codes a bit of coefficient 0 of component 1 a second time"},
        {"jpeg_dc_refinement_empty.jpg", "its pixel data is too short for 37 x 29 pixels"},
        {"jpeg_repeated_dc_refinement_empty.jpg", "its scan codes a bit of coefficient 0 of component 1 a second time"},
        // Coefficients 1-5 are coded down to the refinement's bit, 6-63 not yet.
        {"jpeg_refinement_before_first_scan.jpg", "its scan refines coefficient 6 of component 1 before coding it"},
        {"jpeg_skipped_bits.jpg", "its scan skips bits of coefficient 1 of component 71"},
        {"jpeg_refinement_two_bits.jpg", "its refinement scan does not code exactly one bit"},
        // After the DC of component 1.
        {"jpeg_ac_before_dc.jpg", "its scan codes AC coefficients of component 2 before its DC coefficient"},
        {"jpeg_dc_with_ac.jpg", "its progressive scan mixes the DC coefficient with AC ones"},
        {"jpeg_interleaved_ac.jpg", "its progressive AC scan holds more than one component"},
        // Ids 1, 1, 2: each listed component looks uncoded before the scan. A sequential scan is refused alike.
        {"jpeg_component_named_twice.jpg", "its scan names component 1 twice"},
        {"jpeg_component_named_twice_baseline.jpg", "its scan names component 1 twice"},
        {"jpeg_walk_past_bound.jpg", "its 513 scans walk 9769572 blocks, more than its 9533 bytes can describe"},
    };
    for (const RefusedFixture& c : cases)
        ExpectRefused(c);
}

// JPEG files of the kinds the decoder does not read are refused by their kind: each is a sequential file whose frame
// marker, sample precision or tables say it is another kind.
TEST_F(ImageFileCheckTest, JpegKindsTheDecoderDoesNotReadAreNamed)
{
    const Bytes sequential = ReadFixture("jpeg_progressive_444_baseline.jpg");
    ASSERT_TRUE(Load(sequential)) << Error();
    const size_t frame = FindMarker(sequential, 0xC0);
    ASSERT_NE(frame, 0u);
    const auto withFrameMarker = [&](unsigned char marker) {
        Bytes file = sequential;
        file[frame + 1] = marker;
        return file;
    };
    const auto withSegmentBeforeFrame = [&](unsigned marker, const Bytes& body) {
        Bytes file(sequential.begin(), sequential.begin() + (std::ptrdiff_t)frame);
        Append(file, Segment(marker, body));
        file.insert(file.end(), sequential.begin() + (std::ptrdiff_t)frame, sequential.end());
        return file;
    };
    Bytes twelveBits = withFrameMarker(0xC1);
    twelveBits[frame + 4] = 12;
    const RefusedCase cases[] = {
        {"lossless", withFrameMarker(0xC3), "its frame is lossless, which the JPEG decoder cannot read"},
        {"hierarchical", withFrameMarker(0xC5), "its frame is hierarchical, which the JPEG decoder cannot read"},
        {"hierarchical lossless", withFrameMarker(0xC7),
            "its frame is hierarchical and lossless, which the JPEG decoder cannot read"},
        {"arithmetic coding", withFrameMarker(0xC9),
            "its frame is arithmetic-coded, which the JPEG decoder cannot read"},
        {"progressive arithmetic coding", withFrameMarker(0xCA),
            "its frame is arithmetic-coded, which the JPEG decoder cannot read"},
        {"arithmetic conditioning table", withSegmentBeforeFrame(0xCC, {0x00, 0x10}),
            "its frame is arithmetic-coded, which the JPEG decoder cannot read"},
        {"hierarchical progression",
            withSegmentBeforeFrame(0xDE, {8, 0, 29, 0, 37, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}),
            "its frame is hierarchical, which the JPEG decoder cannot read"},
        {"12-bit samples", twelveBits, "its samples have 12 bits, and the JPEG decoder reads only 8-bit samples"},
    };
    for (const RefusedCase& c : cases)
        ExpectRefused(c);
}
