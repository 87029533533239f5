// Texture formats, level arithmetic, 2D uploads and read-backs, and sampling parameters.
#include <Morvek/GraphicsDevice/Texture2D.h>

#include <Common/GraphicsHarness.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Reads one integer parameter of the texture through the GL_TEXTURE_2D binding, then unbinds unit
// 0 so the test's later binds start from an empty unit.
GLint TextureParameter(Texture& texture, GLenum parameter)
{
    texture.GetGraphics()->SetTextureForUpdate(&texture);
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    texture.GetGraphics()->SetTexture(0, nullptr);
    return value;
}

// Headless fixture. Without a graphics subsystem, SetSize fails but stores size and format, which
// is enough for the size and format arithmetic.
class TextureHeadlessTest : public ::testing::Test
{
protected:
    /// A texture of the format; without a graphics device only the size and format are stored.
    SharedPtr<Texture2D> Make(unsigned format, int width = 8, int height = 8)
    {
        SharedPtr<Texture2D> texture(new Texture2D(context_));
        // SetSize is expected to fail here; a true result would mean a device object was created.
        EXPECT_FALSE(texture->SetSize(width, height, format));
        return texture;
    }

    SharedPtr<Context> context_{new Context()};
};

// Fixture with a device. The window is opened only when the base set-up succeeded.
class TextureTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (!HasFatalFailure())
            OpenWindow(32, 32);
    }
};

}

TEST(GraphicsFormats, GettersAndNames)
{
    // The format getters are static, so they are checked without a device or window.
    EXPECT_EQ(Graphics::GetAlphaFormat(), (unsigned)GL_ALPHA);
    EXPECT_EQ(Graphics::GetLuminanceFormat(), (unsigned)GL_LUMINANCE);
    EXPECT_EQ(Graphics::GetLuminanceAlphaFormat(), (unsigned)GL_LUMINANCE_ALPHA);
    EXPECT_EQ(Graphics::GetRGBFormat(), (unsigned)GL_RGB);
    EXPECT_EQ(Graphics::GetRGBAFormat(), (unsigned)GL_RGBA);
    EXPECT_EQ(Graphics::GetRGBA16Format(), (unsigned)GL_RGBA16);
    EXPECT_EQ(Graphics::GetRGBAFloat16Format(), (unsigned)GL_RGBA16F_ARB);
    EXPECT_EQ(Graphics::GetRGBAFloat32Format(), (unsigned)GL_RGBA32F_ARB);
    EXPECT_EQ(Graphics::GetRG16Format(), (unsigned)GL_RG16);
    EXPECT_EQ(Graphics::GetRGFloat16Format(), (unsigned)GL_RG16F);
    EXPECT_EQ(Graphics::GetRGFloat32Format(), (unsigned)GL_RG32F);
    EXPECT_EQ(Graphics::GetFloat16Format(), (unsigned)GL_LUMINANCE16F_ARB);
    EXPECT_EQ(Graphics::GetFloat32Format(), (unsigned)GL_LUMINANCE32F_ARB);
    EXPECT_EQ(Graphics::GetDepthStencilFormat(), (unsigned)GL_DEPTH24_STENCIL8_EXT);
    EXPECT_EQ(Graphics::GetReadableDepthFormat(), (unsigned)GL_DEPTH_COMPONENT24);

    struct Case
    {
        const char* name;
        GLenum format;
    };
    // Name lookup ignores case and surrounding whitespace (" RGBA16F\t"). "float" means the 32-bit
    // one-channel format, "lineardepth" and "depth" give RGBA, "HWDepth" gives the readable depth
    // format, and unknown or empty names fall back to RGB.
    const Case cases[] = {{"a", GL_ALPHA}, {"l", GL_LUMINANCE}, {"la", GL_LUMINANCE_ALPHA}, {"rgb", GL_RGB},
        {"rgba", GL_RGBA}, {"rgba16", GL_RGBA16}, {"rgba16f", GL_RGBA16F_ARB}, {" RGBA16F\t", GL_RGBA16F_ARB},
        {"rgba32f", GL_RGBA32F_ARB}, {"rg16", GL_RG16}, {"rg16f", GL_RG16F}, {"rg32f", GL_RG32F},
        {"r16f", GL_LUMINANCE16F_ARB}, {"r32f", GL_LUMINANCE32F_ARB}, {"float", GL_LUMINANCE32F_ARB},
        {"lineardepth", GL_RGBA}, {"depth", GL_RGBA}, {"d24s8", GL_DEPTH24_STENCIL8_EXT},
        {"readabledepth", GL_DEPTH_COMPONENT24}, {"HWDepth", GL_DEPTH_COMPONENT24}, {"nonsense", GL_RGB}, {"", GL_RGB}};
    for (const Case& c : cases)
        EXPECT_EQ(Graphics::GetFormat(String(c.name)), (unsigned)c.format) << "'" << c.name << "'";
}

TEST_F(TextureHeadlessTest, RowAndDataSizes)
{
    // row10 is the bytes of a 10-texel row, dataType and external are what an upload or read-back
    // of the format passes to OpenGL.
    struct Case
    {
        GLenum format;
        unsigned row10;
        GLenum dataType;
        GLenum external;
    };
    // Worked rows for 10 texels: RGBA16 is 4 x 2 bytes each, 80; RGBA16F is held as 4 floats, 160;
    // DXT1 rounds up to 3 blocks of 8 bytes, 24; DXT5 is 3 blocks of 16, 48. The sRGB entries
    // expect a row size of 0 while mapping to the plain external format.
    const Case cases[] = {
        {GL_ALPHA, 10, GL_UNSIGNED_BYTE, GL_ALPHA},
        {GL_LUMINANCE, 10, GL_UNSIGNED_BYTE, GL_LUMINANCE},
        {GL_LUMINANCE_ALPHA, 20, GL_UNSIGNED_BYTE, GL_LUMINANCE_ALPHA},
        {GL_RGB, 30, GL_UNSIGNED_BYTE, GL_RGB},
        {GL_RGBA, 40, GL_UNSIGNED_BYTE, GL_RGBA},
        {GL_RGBA16, 80, GL_UNSIGNED_SHORT, GL_RGBA},
        {GL_RG16, 40, GL_UNSIGNED_SHORT, GL_RG},
        {GL_RGBA16F_ARB, 160, GL_FLOAT, GL_RGBA},
        {GL_RGBA32F_ARB, 160, GL_FLOAT, GL_RGBA},
        {GL_LUMINANCE16F_ARB, 40, GL_FLOAT, GL_LUMINANCE},
        {GL_LUMINANCE32F_ARB, 40, GL_FLOAT, GL_LUMINANCE},
        {GL_RG16F, 80, GL_FLOAT, GL_RG},
        {GL_RG32F, 80, GL_FLOAT, GL_RG},
        {GL_DEPTH24_STENCIL8_EXT, 40, GL_UNSIGNED_INT_24_8_EXT, GL_DEPTH_STENCIL_EXT},
        {GL_DEPTH_COMPONENT16, 10, GL_UNSIGNED_BYTE, GL_DEPTH_COMPONENT},
        {GL_DEPTH_COMPONENT24, 10, GL_UNSIGNED_BYTE, GL_DEPTH_COMPONENT},
        {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 24, GL_UNSIGNED_BYTE, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
        {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 48, GL_UNSIGNED_BYTE, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
        {GL_SRGB_ALPHA_EXT, 0, GL_UNSIGNED_BYTE, GL_RGBA},
        {GL_SLUMINANCE_EXT, 0, GL_UNSIGNED_BYTE, GL_LUMINANCE},
    };
    for (const Case& c : cases)
    {
        // The trace names the failing format in hex, since each case checks three values.
        SCOPED_TRACE(testing::Message() << std::hex << c.format);
        SharedPtr<Texture2D> texture = Make(c.format);
        EXPECT_EQ(texture->GetRowDataSize(10), c.row10);
        EXPECT_EQ(Texture::GetDataType(c.format), (unsigned)c.dataType);
        EXPECT_EQ(Texture::GetExternalFormat(c.format), (unsigned)c.external);
    }
    // Compressed data counts rows of 4 x 4 blocks.
    SharedPtr<Texture2D> dxt1 = Make(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    EXPECT_TRUE(dxt1->IsCompressed());
    // 10 x 10 DXT1 gives 3 block rows of 24 bytes, 72; a third argument of 2 doubles this to 144.
    EXPECT_EQ(dxt1->GetDataSize(10, 10), 24u * 3u);
    EXPECT_EQ(dxt1->GetDataSize(10, 10, 2), 24u * 3u * 2u);
    SharedPtr<Texture2D> rgb = Make(GL_RGB);
    EXPECT_FALSE(rgb->IsCompressed());
    // Uncompressed RGB is 10 x 10 texels x 3 bytes, 300.
    EXPECT_EQ(rgb->GetDataSize(10, 10), 300u);
}

TEST_F(TextureHeadlessTest, LevelsAndMipSkips)
{
    // The defaults hold for any new texture: low skips 2, medium 1, high 0.
    SharedPtr<Texture2D> texture = Make(GL_RGBA, 20, 5);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_LOW), 2);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_MEDIUM), 1);
    EXPECT_EQ(texture->GetMipsToSkip(QUALITY_HIGH), 0);
    // Quality 3 is past the table, so it reads 0.
    EXPECT_EQ(texture->GetMipsToSkip(3), 0);
    // Raising low to 1 keeps the order low >= medium >= high, so medium stays 1 and high 0.
    texture->SetMipsToSkip(0, 1);
    EXPECT_EQ(texture->GetMipsToSkip(0), 1);
    EXPECT_EQ(texture->GetMipsToSkip(1), 1);
    EXPECT_EQ(texture->GetMipsToSkip(2), 0);
    texture->SetMipsToSkip(2, 3);
    // High is held at or below medium, so asking for 3 gives 1.
    EXPECT_EQ(texture->GetMipsToSkip(2), 1);
    // Quality 5 is ignored, so low keeps its 1.
    texture->SetMipsToSkip(5, 4);
    EXPECT_EQ(texture->GetMipsToSkip(0), 1);

    // No OpenGL texture: no levels, so level 0 is the last with a size.
    EXPECT_EQ(texture->GetLevelWidth(0), 20);
    // A level index greater than the level count (0 here) gives width 0.
    EXPECT_EQ(texture->GetLevelWidth(1), 0);
    // MAX_COORDS is not a coordinate, so the set is ignored and W keeps the default wrap.
    texture->SetAddressMode(MAX_COORDS, ADDRESS_BORDER);
    EXPECT_EQ(texture->GetAddressMode(COORD_W), ADDRESS_WRAP);
}

TEST_F(TextureTest, LevelChainsAndUploads)
{
    struct Case
    {
        int width, height;
        unsigned levels;
    };
    // The level count is floor(log2(larger side)) + 1. For 256 that is 8 + 1 = 9, for 300
    // (256..511) also 9, for 3 x 40 (32..63) it is 6, and for 1 x 1 it is 1.
    const Case cases[] = {{1, 1, 1}, {256, 256, 9}, {300, 20, 9}, {3, 40, 6}};
    for (const Case& c : cases)
    {
        SharedPtr<Texture2D> texture(new Texture2D(context_));
        ASSERT_TRUE(texture->SetSize(c.width, c.height, Graphics::GetRGBAFormat()));
        EXPECT_EQ(texture->GetLevels(), c.levels) << c.width << " x " << c.height;
        // A level index equal to the count still reports the width clamped to 1 (300 >> 9 = 0,
        // raised to 1). Only past it is the width 0.
        EXPECT_EQ(texture->GetLevelWidth(c.levels), 1);
        EXPECT_EQ(texture->GetLevelWidth(c.levels + 1), 0);
    }

    SharedPtr<Texture2D> texture(new Texture2D(context_));
    // The level count must be set before SetSize, which creates the chain. Here there is one
    // level.
    texture->SetNumLevels(1);
    ASSERT_TRUE(texture->SetSize(4, 4, Graphics::GetRGBAFormat(), TEXTURE_DYNAMIC));
    EXPECT_EQ(texture->GetUsage(), TEXTURE_DYNAMIC);
    std::vector<unsigned> texels(16, 0xff000000u);
    ASSERT_TRUE(texture->SetData(0, 0, 0, 4, 4, texels.data()));
    const unsigned patch[4] = {1, 2, 3, 4};
    // A 2 x 2 patch at x 1, y 2 covers rows 2 and 3, columns 1 and 2. patch[0] lands at index 2 *
    // 4 + 1 and patch[3] at index 3 * 4 + 2.
    ASSERT_TRUE(texture->SetData(0, 1, 2, 2, 2, patch));
    std::vector<unsigned> read(16);
    ASSERT_TRUE(texture->GetData(0, read.data()));
    EXPECT_EQ(read[0], 0xff000000u);
    EXPECT_EQ(read[2 * 4 + 1], 1u);
    EXPECT_EQ(read[3 * 4 + 2], 4u);

    // 3 + 2 runs past the 4-texel edge, -1 is before it, level 1 does not exist and null data is
    // refused. Each fails instead of writing partially.
    EXPECT_FALSE(texture->SetData(0, 3, 3, 2, 2, patch));
    EXPECT_FALSE(texture->SetData(0, -1, 0, 2, 2, patch));
    EXPECT_FALSE(texture->SetData(1, 0, 0, 1, 1, patch));
    EXPECT_FALSE(texture->SetData(0, 0, 0, 1, 1, nullptr));
    EXPECT_FALSE(texture->GetData(1, read.data()));
    EXPECT_FALSE(texture->GetData(0, nullptr));

    // The context's loss takes the texture with it: nothing to write into until the device is back, when it
    // returns empty with its data marked lost.
    graphics_->Release(false, false);
    EXPECT_FALSE(texture->SetData(0, 0, 0, 1, 1, patch));
    graphics_->Restore();
    // Restore creates a new object for the texture but not its texels, which IsDataLost reports.
    EXPECT_NE(texture->GetGPUObjectName(), 0u);
    EXPECT_TRUE(texture->IsDataLost());

    // The factory is registered with the device.
    EXPECT_NE(context_->CreateObject<Texture2D>(), nullptr);
}

TEST_F(TextureTest, SamplingParameters)
{
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    texture->SetNumLevels(1);
    ASSERT_TRUE(texture->SetSize(8, 8, Graphics::GetRGBAFormat()));
    // SetSize applies the parameters while creating the texture, so a new texture is not dirty.
    EXPECT_FALSE(texture->GetParametersDirty());
    // The device's default is trilinear; with a single level it needs no mipmaps.
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    // The default address mode is wrap, which is GL_REPEAT.
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_WRAP_S), GL_REPEAT);

    texture->SetFilterMode(FILTER_NEAREST);
    texture->SetAddressMode(COORD_U, ADDRESS_MIRROR);
    texture->SetAddressMode(COORD_V, ADDRESS_CLAMP);
    texture->SetAddressMode(COORD_W, ADDRESS_BORDER);
    texture->SetBorderColor(Color(0.0f, 0.5f, 1.0f, 1.0f));
    texture->SetShadowCompare(true);
    // Each setter only marks the parameters dirty; OpenGL sees them at the next bind.
    EXPECT_TRUE(texture->GetParametersDirty());
    // Binding on unit 2 sends the pending parameters and clears the flag.
    graphics_->SetTexture(2, texture);
    EXPECT_FALSE(texture->GetParametersDirty());
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_WRAP_S), GL_MIRRORED_REPEAT);
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    // The border address mode is expected to read back as GL_CLAMP.
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_WRAP_R), GL_CLAMP);
    // Shadow compare turns on depth comparison with a less-or-equal test.
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_COMPARE_FUNC), GL_LEQUAL);
    GLfloat border[4] = {};
    // The border colour is a float vector, so it is read directly instead of through the integer
    // helper.
    graphics_->SetTextureForUpdate(texture);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_FLOAT_EQ(border[1], 0.5f);

    // Anisotropic filtering takes the device's anisotropy; changing it marks every texture dirty.
    texture->SetFilterMode(FILTER_ANISOTROPIC);
    // Changing the device's anisotropy marks the texture dirty even though its own filter was set
    // first. The next bind sends 4.
    graphics_->SetTextureAnisotropy(4);
    EXPECT_TRUE(texture->GetParametersDirty());
    graphics_->SetTexture(2, texture);
    GLfloat anisotropy = 0.0f;
    graphics_->SetTextureForUpdate(texture);
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_FLOAT_EQ(anisotropy, 4.0f);
    texture->SetFilterMode(FILTER_DEFAULT);
    graphics_->SetTexture(2, texture);
    // With FILTER_DEFAULT the texture follows the device default, so changing that default marks
    // it dirty again. With one level, bilinear and trilinear both give GL_LINEAR.
    graphics_->SetDefaultTextureFilterMode(FILTER_BILINEAR);
    EXPECT_TRUE(texture->GetParametersDirty());
    EXPECT_EQ(TextureParameter(*texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(graphics_->GetDefaultTextureFilterMode(), FILTER_BILINEAR);
}

TEST_F(TextureTest, SRGBAndCompressedFormats)
{
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    ASSERT_TRUE(texture->SetSize(4, 4, Graphics::GetRGBAFormat()));
    // sRGB is set after SetSize, so the texture is expected to be recreated in its sRGB format.
    // The internal format check below confirms it.
    texture->SetSRGB(true);
    EXPECT_TRUE(texture->GetSRGB());
    EXPECT_EQ(texture->GetSRGBFormat(GL_RGBA), (unsigned)GL_SRGB_ALPHA_EXT);
    // A format with no sRGB variant is returned unchanged.
    EXPECT_EQ(texture->GetSRGBFormat(GL_RGB16), (unsigned)GL_RGB16);
    graphics_->SetTextureForUpdate(texture);
    GLint internal = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    // The driver may report the unsized or the sized sRGB format, so either is accepted.
    EXPECT_TRUE(internal == GL_SRGB_ALPHA_EXT || internal == GL_SRGB8_ALPHA8_EXT) << std::hex << internal;

    EXPECT_EQ(graphics_->GetFormat(CF_RGBA), (unsigned)GL_RGBA);
    EXPECT_EQ(graphics_->GetFormat(CF_DXT1), (unsigned)GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    EXPECT_EQ(graphics_->GetFormat(CF_DXT3), (unsigned)GL_COMPRESSED_RGBA_S3TC_DXT3_EXT);
    EXPECT_EQ(graphics_->GetFormat(CF_DXT5), (unsigned)GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    // 0 means the device cannot take the compressed kind, so a caller has to decompress. ETC1 and
    // CF_NONE both give 0 here.
    EXPECT_EQ(graphics_->GetFormat(CF_ETC1), 0u);
    EXPECT_EQ(graphics_->GetFormat(CF_NONE), 0u);

    // Compressed textures upload whole blocks.
    SharedPtr<Texture2D> compressed(new Texture2D(context_));
    compressed->SetNumLevels(1);
    // 8 x 8 DXT1 is 2 x 2 blocks of 8 bytes, the 32 bytes of `blocks`.
    ASSERT_TRUE(compressed->SetSize(8, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
    std::vector<unsigned char> blocks(32, 0x55);
    EXPECT_TRUE(compressed->SetData(0, 0, 0, 8, 8, blocks.data()));
    // An update at offset 5, 6 that is not block-aligned is expected to succeed. Every byte is
    // 0x55, so the read-back still equals `blocks`.
    EXPECT_TRUE(compressed->SetData(0, 5, 6, 3, 2, blocks.data()));
    std::vector<unsigned char> read(32);
    ASSERT_TRUE(compressed->GetData(0, read.data()));
    EXPECT_EQ(read, blocks);
}

// Fixture that never opens a window, so the device has reported no compressed-format support.
class GraphicsWithoutWindowTest : public GraphicsTest
{
};

// A device without S3TC support (none before a window opens) asks for decompression.
TEST_F(GraphicsWithoutWindowTest, CompressedFormatsWithoutSupport)
{
    // DXT5 gives 0 without support, while plain RGBA still resolves.
    EXPECT_EQ(graphics_->GetFormat(CF_DXT5), 0u);
    EXPECT_EQ(graphics_->GetFormat(CF_RGBA), (unsigned)GL_RGBA);
}
