/*
 * Tests the script binding of Image. It checks that pixels a script writes survive saving in
 * several formats, both when read back through the resource cache and when loaded directly by the
 * engine. It also checks that JPEG quality changes the written size, that SetSize rejects
 * out-of-range sizes and leaves the image untouched, and that the editing calls behave at the
 * edges and outside the image. Pattern and PATTERN_FUNCTION compute the same value in C++ and in
 * script, so the engine's decoding can be compared with what the script wrote.
 */
#include "ResourceAPITestSupport.h"

#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>

using namespace Morvek;
using MorvekTest::ResourceScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

using ResourceScriptImage = ResourceScriptFixture;

// The script's pattern: every pixel distinct in every component.
unsigned Pattern(int x, int y)
{
    // Packs one byte per channel, with red in the low byte, then green, blue and alpha. Over the
    // 5x3 image every byte stays within 0..255: at x=4, y=2 the bytes are 170, 140, 84 and 173, so
    // no channel spills into the next.
    return (unsigned)(x * 40 + 10) | ((unsigned)(y * 60 + 20) << 8) | ((unsigned)(x * 7 + y * 13 + 30) << 16) |
        ((unsigned)(255 - x * 20 - y) << 24);
}

// Must match Pattern above term for term: the script writes pixels with this copy and the C++ side
// checks them with the other.
const char* const PATTERN_FUNCTION = R"(
uint Pattern(int x, int y)
{
    return uint(x * 40 + 10) | (uint(y * 60 + 20) << 8) | (uint(x * 7 + y * 13 + 30) << 16) |
        (uint(255 - x * 20 - y) << 24);
}
)";

}

TEST_F(ResourceScriptImage, SavedImagesDecodeToTheSamePixels)
{
    struct Case
    {
        const char* format_;
        const char* name_;
        // The channel count passed to SetSize. It also decides how many low bytes of each pixel
        // are compared after loading.
        unsigned components_;
    };
    // Each format is saved at the component counts it is expected to keep unchanged, such as 3 for
    // BMP and 2 or 4 for TGA.
    const Case cases[] = {
        {"PNG", "out.png", 4},
        {"PNG", "gray.png", 1},
        {"PNG", "rgb.png", 3},
        {"BMP", "out.bmp", 3},
        {"TGA", "out.tga", 4},
        {"TGA", "pair.tga", 2},
    };
    for (const Case& c : cases)
    {
        // Names the failing case in assertion messages, since every case runs inside the same
        // test.
        SCOPED_TRACE(c.name_);
        // The component count, the Save method suffix (such as SavePNG) and the absolute output
        // path are spliced into the script. The read-back uses only the bare name, because the
        // temporary directory is the cache's resource directory.
        const std::string code = std::string(PATTERN_FUNCTION) + R"(
void main()
{
    Image@ image = Image();
    Report(image.SetSize(5, 3, )" +
            std::to_string(c.components_) + R"());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.SetPixelInt(x, y, Pattern(x, y));
    image.Save)" +
            c.format_ + "(\"" + PathOf(c.name_) + R"(");

    Image@ back = cast<Image>(cache.GetResource("Image", ")" +
            c.name_ + R"("));
    Report(back.width);
    Report(back.height);
    Report(back.components);
    bool same = true;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            same = same && back.GetPixelInt(x, y) == image.GetPixelInt(x, y);
    Report(same);
}
)";
        const RunResult run = Run(code);
        EXPECT_RUN(run);
        // Expected results: SetSize reports true, the image is 5 wide and 3 high with the case's
        // component count, and every pixel equals what was set.
        EXPECT_EQ(run.reports_, Split("true|5|3|" + std::to_string(c.components_) + "|true"));

        // The bytes on disk are the script's pattern, as the engine decodes them.
        SharedPtr<Image> image(new Image(context_));
        File file(context_, String(PathOf(c.name_).c_str()));
        ASSERT_TRUE(image->Load(file));
        // Keeps only the bytes the image holds: 1 component gives 0xff and 3 give 0xffffff. Four
        // components are special-cased because shifting a 32-bit 1u by 32 is undefined in C++.
        const unsigned mask = c.components_ == 4 ? 0xffffffffu : (1u << (8 * c.components_)) - 1;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(image->GetPixelInt(x, y) & mask, Pattern(x, y) & mask) << x << "," << y;
    }
}

TEST_F(ResourceScriptImage, JpegIsWrittenAtTheGivenQuality)
{
    const RunResult run = Run(R"(
void main()
{
    Image@ image = Image();
    image.SetSize(16, 16, 3);
    image.Clear(Color(0.2f, 0.4f, 0.6f));
    image.SaveJPG(")" +
        PathOf("low.jpg") + R"(", 10);
    image.SaveJPG(")" +
        PathOf("high.jpg") + R"(", 100);
    Image@ back = cast<Image>(cache.GetResource("Image", "high.jpg"));
    Report(back.width);
    Color c = back.GetPixel(8, 8);
    Report(Abs(c.b - 0.6f) < 0.02f);
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("16|true"));
    // Both files are read raw from disk so that their byte sizes can be compared.
    const size_t low = MorvekTest::TempDirectory::ReadFile(PathOf("low.jpg")).size();
    const size_t high = MorvekTest::TempDirectory::ReadFile(PathOf("high.jpg")).size();
    EXPECT_GT(low, 0u);
    // For the same solid colour, quality 10 must produce a non-empty file smaller than quality
    // 100.
    EXPECT_LT(low, high);
}

TEST_F(ResourceScriptImage, SizesAreCheckedInSixtyFourBits)
{
    // Products that overflow 32 bits, negative and zero sizes and bad component counts all fail and leave
    // the image as it was.
    const RunResult run = Run(R"(
void main()
{
    Image@ image = Image();
    Report(image.SetSize(3, 2, 4));
    image.ClearInt(0x11223344);
    Report(image.SetSize(65536, 65536, 1));
    Report(image.SetSize(40000, 40000, 2));
    Report(image.SetSize(65536, 65536, 65536, 4));
    Report(image.SetSize(2000, 2000, 2000, 1));
    Report(image.SetSize(65537, 1, 1));
    Report(image.SetSize(-1, 4, 3));
    Report(image.SetSize(4, -4, 3));
    Report(image.SetSize(4, 4, 0, 3));
    Report(image.SetSize(4, 4, 0));
    Report(image.SetSize(4, 4, 5));
    Report(image.SetSize(4, 4, 4294967295));
    Report(image.width);
    Report(image.height);
    Report(image.depth);
    Report(image.components);
    Report(image.GetPixelInt(2, 1) == 0x11223344);
    // Unchanged sizes succeed at once and keep the pixels.
    Report(image.SetSize(3, 2, 4));
    Report(image.GetPixelInt(2, 1) == 0x11223344);
}
)");
    EXPECT_RUN(run);
    // The first SetSize succeeds and all eleven bad calls report false, so the image stays 3x2x1
    // with 4 components and keeps its cleared pixel. For example, 65536*65536*1 is 2^32, which
    // wraps to 0 in 32-bit unsigned arithmetic.
    EXPECT_EQ(run.reports_,
        Split("true|false|false|false|false|false|false|false|false|false|false|false|3|2|1|4|true|true|true"));
}

TEST_F(ResourceScriptImage, EditingOperations)
{
    // The trilinear sample at (0.375, 0.625, 0.75) is the centre of pixel (1, 2, 1) in the 4x4x2
    // volume, since (1+0.5)/4, (2+0.5)/4 and (1+0.5)/2 give those coordinates, so it reads that
    // pixel's red value of 1. The flips move the white pixel from (0, 0) to (3, 0) and then to (3,
    // 1), which leaves black at (0, 0) for the bilinear read.
    const RunResult run = Run(R"(
void main()
{
    Image@ image = Image();
    Report(image.SetSize(4, 4, 2, 3));
    Report(image.depth);
    image.Clear(Color(0, 0, 0));
    image.SetPixel(1, 2, 1, Color(1, 0, 0));
    Report(image.GetPixel(1, 2, 1).r);
    Report(image.GetPixel(1, 2, 0).r);
    Report(image.GetPixelInt(1, 2, 1) == 0xff0000ff);
    image.SetPixelInt(0, 0, 1, 0x00ff00);
    Report(image.GetPixel(0, 0, 1).g);
    Report(image.GetPixelTrilinear(0.375f, 0.625f, 0.75f).r);

    Report(image.SetSize(4, 2, 4));
    image.ClearInt(0xff000000);
    image.SetPixel(0, 0, Color(1, 1, 1, 1));
    // Outside the image nothing changes.
    image.SetPixel(9, 9, Color(0, 1, 0, 1));
    image.SetPixelInt(-1, 0, 0xffffffff);
    Report(image.FlipHorizontal());
    Report(image.GetPixelInt(3, 0) == 0xffffffff);
    Report(image.FlipVertical());
    Report(image.GetPixelInt(3, 1) == 0xffffffff);
    Report(image.GetPixelBilinear(0.0f, 0.0f).r);
    Report(image.Resize(8, 6));
    Report(image.width);
    Report(image.height);
    Report(image.compressed);
    Report(image.compressedFormat == CF_NONE);
    Report(image.numCompressedLevels);

    Image@ sub = image.GetSubimage(IntRect(2, 1, 6, 4));
    Report(sub.refs);
    Report(sub.width);
    Report(sub.height);
    Report(image.GetSubimage(IntRect(0, 0, 9, 9)) is null);

    File@ none;
    Report(image.LoadColorLUT(none));
    VectorBuffer empty;
    Report(image.LoadColorLUT(empty));
    Report(image.width);
}
)");
    EXPECT_RUN(run);
    // Subimage IntRect(2, 1, 6, 4) of the 8x6 image is 4x3 and has one reference, while (0, 0, 9,
    // 9) reaches past the edge and gives null. Both LUT loads fail, and the width stays 8.
    EXPECT_EQ(run.reports_,
        Split("true|2|1|0|true|1|1|true|true|true|true|true|0|true|8|6|false|true|0|1|4|3|true|"
              "false|false|8"));
}
