/*
 * Checks WriteJpegFile from the outside. Each test builds pixels with MakePicture or by hand,
 * writes them to a file in its own TempDirectory, and reads the file back with stb_image, the
 * djpeg tool or the small marker parser ParseJpeg. Decoded pixels are compared with the source
 * through Psnr. FileLayout and the quality tests inspect the raw DQT, SOF0, DHT and SOS segments
 * byte by byte. The helpers share no state, and cases that reuse one path overwrite the previous
 * file before reading it.
 */
#include <Morvek/Resources/JpegEncoder.h>

#include "Common/TempDirectory.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace Morvek;

namespace
{

using Bytes = std::vector<unsigned char>;

bool FileExists(const std::string& path)
{
    struct stat info;
    // Any stat success counts, so a directory at the path also reports true.
    // RefusesBadArgumentsWithoutCreatingAFile relies on a false here to show that no file was left
    // behind.
    return stat(path.c_str(), &info) == 0;
}

Bytes ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // Reads the whole file as raw bytes. A path that cannot be opened gives an empty vector rather
    // than an error.
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A picture with smooth gradients, hard edges and some texture.
Bytes MakePicture(int width, int height, int components)
{
    Bytes pixels((size_t)width * height * components);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            unsigned char* p = &pixels[((size_t)y * width + x) * components];
            // Alternating 16 x 16 squares give green its hard edges: x = 20, y = 3 gives (1 + 0) %
            // 2 = 1, so green is 40 there.
            const bool square = ((x / 16) + (y / 16)) % 2 == 0;
            // Red ramps from 0 at the left edge to 255 at the right, and the max keeps a
            // one-pixel-wide picture from dividing by zero. With width 97, x = 48 gives 48 * 255 /
            // 96 = 127.
            const int r = x * 255 / std::max(width - 1, 1);
            const int g = square ? 200 : 40;
            const int b = (int)(127.5 + 127.5 * std::sin(x * 0.13 + y * 0.07));
            p[0] = (unsigned char)r;
            // One-component pictures keep only the red ramp as their grey value. The alpha byte of
            // four-component pictures follows a pattern of its own.
            if (components >= 3)
            {
                p[1] = (unsigned char)g;
                p[2] = (unsigned char)(b);
            }
            if (components == 4)
                p[3] = (unsigned char)((x * 7 + y * 3) & 255);
        }
    }
    return pixels;
}

// Peak signal-to-noise ratio over the red, green and blue channels.
double Psnr(const Bytes& original, int components, const unsigned char* decoded, size_t pixelCount)
{
    double squared = 0.0;
    for (size_t i = 0; i < pixelCount; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            // A grey source byte is compared with each of the three decoded channels. For four
            // components the alpha byte is never read, because c only runs from 0 to 2.
            const int source = original[i * components + (components == 1 ? 0 : c)];
            const double diff = (double)source - decoded[i * 3 + c];
            squared += diff * diff;
        }
    }
    const double mse = squared / (double)(pixelCount * 3);
    // An exact match returns 99 instead of dividing by zero. Otherwise an MSE of 6.5 gives 10 *
    // log10(65025 / 6.5), about 40.0, the lowest threshold the tests use.
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// After a successful decode, rgb holds width * height * 3 bytes; otherwise it stays empty.
struct StbImage
{
    int width = 0, height = 0;
    Bytes rgb;
};

StbImage DecodeWithStb(const std::string& path)
{
    StbImage image;
    int channels = 0;
    // Asks stb_image for three channels whatever the file holds, so grey files also come back as
    // RGB triples.
    unsigned char* data = stbi_load(path.c_str(), &image.width, &image.height, &channels, 3);
    if (data)
    {
        image.rgb.assign(data, data + (size_t)image.width * image.height * 3);
        stbi_image_free(data);
    }
    return image;
}

// The marker segments of a file up to the scan, and the entropy-coded data between SOS and EOI.
struct JpegLayout
{
    // Marker byte and payload without the length field, in file order, ending with SOS.
    std::vector<std::pair<int, Bytes>> segments;
    Bytes scan;
    bool endsWithEoi = false;
};

JpegLayout ParseJpeg(const Bytes& file)
{
    JpegLayout layout;
    // Starts at 2 to step over the SOI marker. Each segment length counts its own two bytes, so
    // the payload runs from at + 4 to at + 2 + length, clipped to the file size.
    size_t at = 2;
    while (at + 4 <= file.size() && file[at] == 0xff)
    {
        const int marker = file[at + 1];
        const size_t length = (size_t)file[at + 2] << 8 | file[at + 3];
        layout.segments.emplace_back(marker,
            Bytes(file.begin() + at + 4, file.begin() + std::min(file.size(), at + 2 + length)));
        at += 2 + length;
        // The entropy-coded data follows SOS directly and has no length field, so segment parsing
        // stops here.
        if (marker == 0xda)
            break;
    }
    if (file.size() >= at + 2)
    {
        // Everything after SOS except the final two bytes is taken as scan data. endsWithEoi then
        // tells whether those two bytes really are the EOI marker.
        layout.scan.assign(file.begin() + at, file.end() - 2);
        layout.endsWithEoi = file[file.size() - 2] == 0xff && file[file.size() - 1] == 0xd9;
    }
    return layout;
}

// The payload of the first segment with the marker; empty when there is none.
Bytes FindSegment(const Bytes& file, int marker)
{
    // Parses the whole file again for each lookup.
    for (const auto& segment : ParseJpeg(file).segments)
        if (segment.first == marker)
            return segment.second;
    return Bytes();
}

}

TEST(JpegEncoder, DecodesWithStbAtHighQuality)
{
    MorvekTest::TempDirectory dir;
    // Each row gives size, component count, quality and the lowest PSNR accepted. Quality 0
    // encodes as quality 90, as QualityIsClampedAndScaled shows. The 1 x 1, 9 x 8 and 8 x 9 rows
    // leave blocks only partly covered by pixels.
    const struct
    {
        int width, height, components, quality;
        double minPsnr;
    } cases[] = {
        {97, 61, 3, 90, 40.0},
        {97, 61, 3, 100, 48.0},
        {64, 48, 4, 0, 40.0},
        {33, 17, 1, 95, 45.0},
        {1, 1, 3, 90, 40.0},
        {9, 8, 3, 90, 40.0},
        {8, 9, 3, 90, 40.0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.components << " q" << c.quality);
        const Bytes pixels = MakePicture(c.width, c.height, c.components);
        // Every case writes the same path, so each encode replaces the previous file before it is
        // decoded.
        const std::string path = dir / "picture.jpg";
        ASSERT_TRUE(WriteJpegFile(path.c_str(), pixels.data(), c.width, c.height, c.components, c.quality));
        const StbImage decoded = DecodeWithStb(path);
        ASSERT_EQ(decoded.width, c.width);
        ASSERT_EQ(decoded.height, c.height);
        EXPECT_GE(Psnr(pixels, c.components, decoded.rgb.data(), (size_t)c.width * c.height), c.minPsnr);
    }
}

TEST(JpegEncoder, LowerQualityGivesSmallerFilesAndLowerFidelity)
{
    MorvekTest::TempDirectory dir;
    const Bytes pixels = MakePicture(128, 96, 3);
    // Start values above any real result let the first quality, 100, pass both strictly-decreasing
    // checks.
    double lastPsnr = 1000.0;
    size_t lastSize = SIZE_MAX;
    for (int quality : {100, 75, 50, 10, 1})
    {
        const std::string path = dir / ("q" + std::to_string(quality) + ".jpg");
        ASSERT_TRUE(WriteJpegFile(path.c_str(), pixels.data(), 128, 96, 3, quality));
        const StbImage decoded = DecodeWithStb(path);
        ASSERT_EQ(decoded.width, 128);
        const double psnr = Psnr(pixels, 3, decoded.rgb.data(), 128 * 96);
        const size_t size = ReadBytes(path).size();
        EXPECT_LT(psnr, lastPsnr) << quality;
        EXPECT_LT(size, lastSize) << quality;
        lastPsnr = psnr;
        lastSize = size;
    }
}

// An independent, strict decoder: any warning about the data fails the test.
TEST(JpegEncoder, DecodesWithDjpeg)
{
    // std::system returns non-zero when the shell cannot find djpeg, which skips the test instead
    // of failing it.
    if (std::system("command -v djpeg > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "djpeg is not installed";
    MorvekTest::TempDirectory dir;
    const int width = 203, height = 119;
    const Bytes pixels = MakePicture(width, height, 3);
    const std::string jpg = dir / "picture.jpg";
    const std::string ppm = dir / "picture.ppm";
    const std::string err = dir / "stderr.txt";
    ASSERT_TRUE(WriteJpegFile(jpg.c_str(), pixels.data(), width, height, 3, 92));
    // djpeg's standard error goes to a file. Any warning it prints about the data therefore fails
    // the empty-string check below, even when the exit status is 0.
    const std::string command = "djpeg -ppm -outfile '" + ppm + "' '" + jpg + "' 2> '" + err + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(MorvekTest::TempDirectory::ReadFile(err), "");

    const Bytes file = ReadBytes(ppm);
    // A binary PPM has a text header of magic, width, height and maximum value. The pixel bytes
    // follow it, 203 * 119 * 3 = 72471 of them.
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    ASSERT_EQ(file.size(), header.size() + (size_t)width * height * 3);
    ASSERT_EQ(std::string(file.begin(), file.begin() + header.size()), header);
    EXPECT_GE(Psnr(pixels, 3, file.data() + header.size(), (size_t)width * height), 40.0);
}

TEST(JpegEncoder, FileLayout)
{
    MorvekTest::TempDirectory dir;
    // A width of 300 uses both bytes of the 16-bit size fields, and a height of 7 is smaller than
    // one block.
    const Bytes pixels = MakePicture(300, 7, 3);
    const std::string path = dir / "layout.jpg";
    ASSERT_TRUE(WriteJpegFile(path.c_str(), pixels.data(), 300, 7, 3, 50));
    const Bytes file = ReadBytes(path);
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[0], 0xff);
    EXPECT_EQ(file[1], 0xd8);

    const JpegLayout layout = ParseJpeg(file);
    // Exactly five segments come before the scan: APP0, DQT, SOF0, DHT and SOS, checked in that
    // order below.
    ASSERT_EQ(layout.segments.size(), 5u);
    EXPECT_EQ(layout.segments[0].first, 0xe0);
    EXPECT_EQ(layout.segments[0].second, (Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));

    // Quality 50 stores the typical tables themselves, in zig-zag order.
    ASSERT_EQ(layout.segments[1].first, 0xdb);
    const Bytes& dqt = layout.segments[1].second;
    // One segment holds both tables, each a table-id byte plus 64 one-byte entries: 2 * 65 = 130.
    // Byte 0 is id 0 for luminance, byte 64 is the last luminance entry and byte 65 is id 1 for
    // chroma.
    ASSERT_EQ(dqt.size(), 130u);
    EXPECT_EQ(dqt[0], 0);
    EXPECT_EQ(Bytes(dqt.begin() + 1, dqt.begin() + 9), (Bytes{16, 11, 12, 14, 12, 10, 16, 14}));
    EXPECT_EQ(dqt[64], 99);
    EXPECT_EQ(dqt[65], 1);
    EXPECT_EQ(Bytes(dqt.begin() + 66, dqt.begin() + 72), (Bytes{17, 18, 18, 24, 21, 24}));

    ASSERT_EQ(layout.segments[2].first, 0xc0);
    // SOF0 payload: 8-bit precision, height 0x0007, width 0x012c = 300, then three components.
    // These have ids 1 to 3 and sampling 0x11 each; the first uses quantisation table 0 and the
    // others table 1.
    EXPECT_EQ(layout.segments[2].second, (Bytes{8, 0, 7, 0x01, 0x2c, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));

    // Four Huffman tables: DC tables hold categories 0 to 11, AC tables every run/size pair, EOB and ZRL once.
    ASSERT_EQ(layout.segments[3].first, 0xc4);
    const Bytes& dht = layout.segments[3].second;
    // Each table is a class/id byte, 16 count bytes and its symbols. DC tables have 12 symbols,
    // giving 1 + 16 + 12 = 29 bytes. AC tables have 16 * 10 + 2 = 162 symbols, giving 179 bytes.
    // In total 2 * 29 + 2 * 179 = 416.
    ASSERT_EQ(dht.size(), 416u);
    size_t at = 0;
    for (int classAndId : {0x00, 0x10, 0x01, 0x11})
    {
        ASSERT_EQ(dht[at], classAndId);
        size_t count = 0;
        for (int i = 0; i < 16; ++i)
            count += dht[at + 1 + i];
        // A set drops duplicates, which the size check then catches, and makes the comparison
        // ignore symbol order.
        std::set<int> symbols(dht.begin() + at + 17, dht.begin() + at + 17 + count);
        EXPECT_EQ(symbols.size(), count);
        std::set<int> expected;
        if (classAndId & 0x10)
        {
            for (int run = 0; run < 16; ++run)
                for (int size = 1; size <= 10; ++size)
                    expected.insert(run << 4 | size);
            expected.insert(0x00);
            expected.insert(0xf0);
        }
        else
        {
            for (int category = 0; category <= 11; ++category)
                expected.insert(category);
        }
        EXPECT_EQ(symbols, expected) << classAndId;
        at += 17 + count;
    }
    EXPECT_EQ(at, dht.size());

    ASSERT_EQ(layout.segments[4].first, 0xda);
    // SOS payload: three components, the first using DC/AC tables 0 and 0 and the others 1 and 1.
    // Then come a spectral range of 0 to 0x3f and no successive approximation.
    EXPECT_EQ(layout.segments[4].second, (Bytes{3, 1, 0, 2, 0x11, 3, 0x11, 0, 0x3f, 0}));

    // Entropy-coded data: every 0xFF is stuffed with a zero byte; the file ends with EOI.
    EXPECT_TRUE(layout.endsWithEoi);
    for (size_t i = 0; i < layout.scan.size(); ++i)
    {
        if (layout.scan[i] == 0xff)
        {
            ASSERT_LT(i + 1, layout.scan.size());
            EXPECT_EQ(layout.scan[i + 1], 0) << "at " << i;
            // Skips the stuffed zero so it is not examined as a data byte of its own.
            ++i;
        }
    }
}

TEST(JpegEncoder, QualityIsClampedAndScaled)
{
    MorvekTest::TempDirectory dir;
    const Bytes pixels = MakePicture(40, 24, 3);
    auto encode = [&](int quality) {
        const std::string path = dir / ("q" + std::to_string(quality) + ".jpg");
        EXPECT_TRUE(WriteJpegFile(path.c_str(), pixels.data(), 40, 24, 3, quality));
        return ReadBytes(path);
    };
    auto quantTables = [](const Bytes& file) { return FindSegment(file, 0xdb); };

    // Out-of-range qualities map onto valid ones: 0 gives the same bytes as 90, 150 the same as
    // 100, and -5 the same as 1.
    EXPECT_EQ(encode(0), encode(90));
    EXPECT_EQ(encode(150), encode(100));
    EXPECT_EQ(encode(-5), encode(1));

    // Indices 0 and 65 are the table-id bytes of the luminance and chroma tables. Every other
    // entry is 1 at quality 100.
    Bytes allOnes(130, 1);
    allOnes[0] = 0;
    allOnes[65] = 1;
    EXPECT_EQ(quantTables(encode(100)), allOnes);

    // Quality 1 scales by 5000 %: every entry clamps to 255.
    Bytes all255(130, 255);
    all255[0] = 0;
    all255[65] = 1;
    EXPECT_EQ(quantTables(encode(-5)), all255);

    // Quality 90 scales by 20 %: 16 -> (16 * 20 + 50) / 100 = 3, 11 -> 2, 10 -> 2; chroma 17 -> 3, 99 -> 20.
    const Bytes q90 = quantTables(encode(90));
    ASSERT_EQ(q90.size(), 130u);
    EXPECT_EQ(q90[1], 3);
    EXPECT_EQ(q90[2], 2);
    EXPECT_EQ(q90[3], 2);
    EXPECT_EQ(q90[66], 3);
    EXPECT_EQ(q90[129], 20);
}

TEST(JpegEncoder, UniformGreyCodesOnlyZeroDcAndEndOfBlock)
{
    MorvekTest::TempDirectory dir;
    // Baseline JPEG shifts samples by 128 before the transform, so this block is all zeros. Only a
    // DC difference of 0 and an end-of-block code remain to be coded.
    const Bytes grey(8 * 8, 128);
    const std::string path = dir / "grey.jpg";
    ASSERT_TRUE(WriteJpegFile(path.c_str(), grey.data(), 8, 8, 1, 75));
    const JpegLayout layout = ParseJpeg(ReadBytes(path));
    // Y: DC category 0 "00", EOB "1010"; Cb and Cr: DC "00", EOB "00" each: 00101000 000000 + seven one-bits.
    EXPECT_EQ(layout.scan, (Bytes{0x28, 0x03}));
    EXPECT_TRUE(layout.endsWithEoi);
}

TEST(JpegEncoder, ComponentLayoutsEncodeTheSameColours)
{
    MorvekTest::TempDirectory dir;
    const int width = 21, height = 13;
    const Bytes rgba = MakePicture(width, height, 4);
    Bytes rgb, grey, greyAsRgb;
    // rgb drops the alpha byte. grey and greyAsRgb both take the green channel, once as one byte
    // and once repeated three times.
    for (size_t i = 0; i < (size_t)width * height; ++i)
    {
        rgb.insert(rgb.end(), &rgba[i * 4], &rgba[i * 4] + 3);
        grey.push_back(rgba[i * 4 + 1]);
        greyAsRgb.insert(greyAsRgb.end(), 3, rgba[i * 4 + 1]);
    }
    auto encode = [&](const Bytes& pixels, int components) {
        const std::string path = dir / ("c" + std::to_string(components) + ".jpg");
        EXPECT_TRUE(WriteJpegFile(path.c_str(), pixels.data(), width, height, components, 85));
        return ReadBytes(path);
    };
    // Byte-equal files show that the alpha byte is ignored and that one-component input is coded
    // like equal red, green and blue.
    EXPECT_EQ(encode(rgba, 4), encode(rgb, 3));
    EXPECT_EQ(encode(grey, 1), encode(greyAsRgb, 3));

    // Grey input still makes a three-component file whose chroma is near zero.
    const std::string path = dir / "grey.jpg";
    ASSERT_TRUE(WriteJpegFile(path.c_str(), grey.data(), width, height, 1, 85));
    const StbImage decoded = DecodeWithStb(path);
    ASSERT_EQ(decoded.width, width);
    int worstSpread = 0;
    // The spread between the largest and smallest channel of a pixel measures leftover colour. A
    // limit of 2 allows for rounding in the colour conversion.
    for (size_t i = 0; i < decoded.rgb.size(); i += 3)
    {
        const int lo = std::min({decoded.rgb[i], decoded.rgb[i + 1], decoded.rgb[i + 2]});
        const int hi = std::max({decoded.rgb[i], decoded.rgb[i + 1], decoded.rgb[i + 2]});
        worstSpread = std::max(worstSpread, hi - lo);
    }
    EXPECT_LE(worstSpread, 2);
}

TEST(JpegEncoder, EdgeBlocksRepeatTheLastColumnAndRow)
{
    MorvekTest::TempDirectory dir;
    // 9 x 9: the ninth column and row are a colour of their own; the blocks beyond them repeat it.
    Bytes pixels(9 * 9 * 3, 30);
    for (int i = 0; i < 9; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            pixels[(i * 9 + 8) * 3 + c] = (unsigned char)(c == 0 ? 240 : 60);
            pixels[(8 * 9 + i) * 3 + c] = (unsigned char)(c == 0 ? 240 : 60);
        }
    }
    const std::string path = dir / "edges.jpg";
    // Quality 100 keeps quantisation from hiding the colour. The coded area is 16 x 16, so columns
    // and rows 9 to 15 exist only as padding.
    ASSERT_TRUE(WriteJpegFile(path.c_str(), pixels.data(), 9, 9, 3, 100));
    const StbImage decoded = DecodeWithStb(path);
    ASSERT_EQ(decoded.width, 9);
    ASSERT_EQ(decoded.height, 9);
    for (int i = 0; i < 9; ++i)
    {
        // Flat padded blocks reproduce the edge colour closely.
        EXPECT_NEAR(decoded.rgb[(i * 9 + 8) * 3], 240, 4) << i;
        EXPECT_NEAR(decoded.rgb[(8 * 9 + i) * 3], 240, 4) << i;
        EXPECT_NEAR(decoded.rgb[(8 * 9 + i) * 3 + 1], 60, 4) << i;
    }
}

TEST(JpegEncoder, RefusesBadArgumentsWithoutCreatingAFile)
{
    MorvekTest::TempDirectory dir;
    const Bytes pixels(16 * 16 * 4, 77);
    // All cases share one path, so FileExists must stay false after every refused call.
    const std::string path = dir / "refused.jpg";
    const struct
    {
        const char* what;
        const char* name;
        const void* data;
        int width, height, components;
    } cases[] = {
        {"null name", nullptr, pixels.data(), 16, 16, 3},
        {"null pixels", path.c_str(), nullptr, 16, 16, 3},
        {"zero width", path.c_str(), pixels.data(), 0, 16, 3},
        {"zero height", path.c_str(), pixels.data(), 16, 0, 3},
        {"negative width", path.c_str(), pixels.data(), -16, 16, 3},
        {"negative height", path.c_str(), pixels.data(), 16, -1, 3},
        {"width above 65535", path.c_str(), pixels.data(), 65536, 1, 3},
        {"height above 65535", path.c_str(), pixels.data(), 1, 70000, 3},
        {"two components", path.c_str(), pixels.data(), 16, 16, 2},
        {"no components", path.c_str(), pixels.data(), 16, 16, 0},
        {"five components", path.c_str(), pixels.data(), 16, 16, 5},
    };
    for (const auto& c : cases)
    {
        // Quality 90 is valid, so each refusal has to come from the case's own arguments.
        EXPECT_FALSE(WriteJpegFile(c.name, c.data, c.width, c.height, c.components, 90)) << c.what;
        EXPECT_FALSE(FileExists(path)) << c.what;
    }
}

TEST(JpegEncoder, LargestSizeIsWrittenInSixteenBits)
{
    MorvekTest::TempDirectory dir;
    // 65535 one-byte grey pixels in one row, the widest picture allowed.
    const Bytes pixels(65535, 200);
    const std::string path = dir / "wide.jpg";
    ASSERT_TRUE(WriteJpegFile(path.c_str(), pixels.data(), 65535, 1, 1, 50));
    const Bytes sof = FindSegment(ReadBytes(path), 0xc0);
    ASSERT_GE(sof.size(), 5u);
    // SOF0 starts with precision 8, height 0x0001 and width 0xffff, the largest value its two
    // bytes hold.
    EXPECT_EQ(Bytes(sof.begin(), sof.begin() + 5), (Bytes{8, 0, 1, 0xff, 0xff}));
}

TEST(JpegEncoder, ReportsFilesThatCannotBeWritten)
{
    MorvekTest::TempDirectory dir;
    const Bytes small = MakePicture(16, 16, 3);
    const Bytes large = MakePicture(512, 512, 3); // larger than any output buffer

    // One path runs through directories that do not exist, and the other names the temporary
    // directory itself. Neither can be opened as a file for writing, so both calls must return
    // false.
    EXPECT_FALSE(WriteJpegFile((dir / "missing/folder/out.jpg").c_str(), small.data(), 16, 16, 3, 90));
    EXPECT_FALSE(WriteJpegFile(dir.Path().c_str(), small.data(), 16, 16, 3, 90));

    // Without /dev/full the rest is skipped, but the expectations above still count.
    if (!FileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // The device takes no bytes: the failure shows when the buffered data is written or the file closed.
    EXPECT_FALSE(WriteJpegFile("/dev/full", small.data(), 16, 16, 3, 90));
    // The large picture makes a write fail while encoding, while the small picture can only fail
    // when buffered bytes are flushed or the file is closed.
    EXPECT_FALSE(WriteJpegFile("/dev/full", large.data(), 512, 512, 3, 90));
}
