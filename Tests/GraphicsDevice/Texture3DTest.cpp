// Volume textures: "volume" and "colorlut" descriptions, images with depth and their mip chains, box bounds.
#include <Morvek/GraphicsDevice/Texture3D.h>

#include "TextureTestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <climits>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class Texture3DTest : public TextureFileTest
{
protected:
    SharedPtr<Texture3D> NewTexture() { return SharedPtr<Texture3D>(new Texture3D(context_)); }

    Bytes VolumeLevel(Texture3D& texture, unsigned level)
    {
        const size_t size = texture.GetDataSize(texture.GetLevelWidth(level), texture.GetLevelHeight(level),
            texture.GetLevelDepth(level));
        return ReadLevel(*graphics_, texture, GL_TEXTURE_3D, level, size);
    }
};

}

TEST_F(Texture3DTest, VolumeImageFromADescription)
{
    // Volume of width 8, height 4 and depth 4 with four bytes per texel, so 512 bytes from seed 9;
    // MakeRgbaDds takes the same three sizes.
    const Bytes pixels = Pseudorandom(8 * 4 * 4 * 4, 9);
    WriteBytes("Textures/Fog.dds", MakeRgbaDds(8, 4, 4, pixels));
    dir_.WriteFile("Textures/Fog.xml", "<texture3d><volume name=\"Fog.dds\"/><filter mode=\"bilinear\"/></texture3d>");

    Texture3D* texture = cache_->GetResource<Texture3D>("Textures/Fog.xml");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 8);
    EXPECT_EQ(texture->GetHeight(), 4);
    EXPECT_EQ(texture->GetDepth(), 4);
    EXPECT_EQ(texture->GetFormat(), (unsigned)GL_RGBA);
    EXPECT_EQ(texture->GetFilterMode(), FILTER_BILINEAR);
    // Reading level 0 back must give the 512 input bytes unchanged, so the DDS volume is uploaded
    // as stored.
    EXPECT_EQ(VolumeLevel(*texture, 0), pixels);
    // Expected memory use is the fixed 164 plus the 512 bytes of level 0, which is 676.
    EXPECT_EQ(texture->GetMemoryUse(), 164u + pixels.size());
}

TEST_F(Texture3DTest, AColorLookupImageBecomesSixteenCubed)
{
    // A 256 x 16 image with three components holds sixteen 16 x 16 squares side by side, one per
    // depth slice.
    SharedPtr<Image> lut = MakeImage(256, 16, 3);
    SavePng(*lut, "Textures/Grade.png");
    dir_.WriteFile("Textures/Grade.xml", "<texture3d><colorlut name=\"Textures/Grade.png\"/></texture3d>");

    Texture3D* texture = cache_->GetResource<Texture3D>("Textures/Grade.xml");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetHeight(), 16);
    EXPECT_EQ(texture->GetDepth(), 16);
    EXPECT_EQ(texture->GetFormat(), (unsigned)GL_RGB);
    // Slice z is the image's z-th 16 x 16 square from the left.
    Bytes expected;
    for (int z = 0; z < 16; ++z)
    {
        for (int y = 0; y < 16; ++y)
        {
            // Row y of slice z starts (y * 256 + z * 16) * 3 bytes in; for z = 2 and y = 1 that is
            // (256 + 32) * 3 = 864, and 48 bytes are copied.
            const unsigned char* row = lut->GetData() + ((size_t)y * 256 + (size_t)z * 16) * 3;
            expected.insert(expected.end(), row, row + 16 * 3);
        }
    }
    EXPECT_EQ(VolumeLevel(*texture, 0), expected);
}

TEST_F(Texture3DTest, DescriptionsWithoutAnImageFail)
{
    SavePng(*MakeImage(256, 16, 4), "Textures/Rgba.png");
    SavePng(*MakeImage(64, 16, 3), "Textures/Narrow.png");
    // In order, the descriptions are: an empty element, an image element, a colorlut that does not
    // exist, a four-component colorlut, a colorlut 64 pixels wide, a volume that does not exist,
    // and XML that is cut off.
    const char* const descriptions[] = {
        "<texture3d/>",
        "<texture3d><image name=\"Rgba.png\"/></texture3d>",
        "<texture3d><colorlut name=\"Missing.png\"/></texture3d>",
        "<texture3d><colorlut name=\"Rgba.png\"/></texture3d>",
        "<texture3d><colorlut name=\"Narrow.png\"/></texture3d>",
        "<texture3d><volume name=\"Missing.png\"/></texture3d>",
        "<texture3d><volume",
    };
    int index = 0;
    for (const char* description : descriptions)
    {
        // Each description gets its own file name, so each one is loaded separately.
        const std::string name = "Textures/Bad" + std::to_string(index++) + ".xml";
        dir_.WriteFile(name, description);
        EXPECT_EQ(cache_->GetResource<Texture3D>(String(name.c_str())), nullptr) << description;
    }
}

TEST_F(Texture3DTest, ImagesWithDepthUploadTheirChain)
{
    SharedPtr<Image> image(new Image(context_));
    ASSERT_TRUE(image->SetSize(8, 4, 8, 4));
    image->SetData(Pseudorandom(8 * 4 * 8 * 4, 5).data());
    SharedPtr<Texture3D> texture = NewTexture();
    ASSERT_TRUE(texture->SetData(image));
    // 8 x 4 x 8 halves to 4 x 2 x 4, then 2 x 1 x 2, then 1 x 1 x 1, which makes four levels.
    EXPECT_EQ(texture->GetLevels(), 4u);
    SharedPtr<Image> level = image;
    uint64_t bytes = 0;
    for (unsigned i = 0; i < texture->GetLevels(); ++i)
    {
        EXPECT_EQ(VolumeLevel(*texture, i), Pixels(*level)) << "level " << i;
        // The levels hold 1024 + 128 + 16 + 4 = 1172 bytes, so memory use should be 164 + 1172 =
        // 1336.
        bytes += (uint64_t)level->GetWidth() * level->GetHeight() * level->GetDepth() * 4;
        level = level->GetNextLevel();
    }
    EXPECT_EQ(texture->GetMemoryUse(), 164u + bytes);
    // An empty image pointer is refused.
    EXPECT_FALSE(texture->SetData(SharedPtr<Image>()));
}

TEST_F(Texture3DTest, BoxUploadsCheckTheirBounds)
{
    SharedPtr<Texture3D> texture = NewTexture();
    // A depth of zero is refused.
    EXPECT_FALSE(texture->SetSize(8, 8, 0, GL_RGBA));
    // Two levels are asked for before creation, so level 0 is 8 x 8 x 8 and level 1 is 4 x 4 x 4;
    // any box on level 2 is then refused.
    texture->SetNumLevels(2);
    // Errors left by earlier calls do not fail the creation.
    glEnable(0xffff);
    ASSERT_TRUE(texture->SetSize(8, 8, 8, GL_RGBA));
    const Bytes data = Pseudorandom(8 * 8 * 8 * 4, 3);
    struct Box
    {
        unsigned level;
        int x, y, z, width, height, depth;
        bool valid;
    };
    // The refused boxes are: z 1 plus depth 4 past the 4 slices of level 1; a negative z; a depth
    // of zero; z 5 plus 4 past 8; z at INT_MAX; z 4 plus depth INT_MAX - 2, whose sum overflows
    // int; x 5 plus 4 past 8; and level 2.
    const Box boxes[] = {{0, 0, 0, 0, 8, 8, 8, true}, {0, 4, 4, 4, 4, 4, 4, true}, {1, 0, 0, 0, 4, 4, 4, true},
        {1, 0, 0, 1, 4, 4, 4, false}, {0, 0, 0, -1, 2, 2, 2, false}, {0, 0, 0, 0, 2, 2, 0, false},
        {0, 0, 0, 5, 4, 4, 4, false}, {0, 0, 0, INT_MAX, 1, 1, 1, false}, {0, 0, 0, 4, 1, 1, INT_MAX - 2, false},
        {0, 5, 0, 0, 4, 4, 4, false}, {2, 0, 0, 0, 1, 1, 1, false}};
    for (const Box& b : boxes)
    {
        EXPECT_EQ(texture->SetData(b.level, b.x, b.y, b.z, b.width, b.height, b.depth, data.data()), b.valid)
            << "level " << b.level << " at " << b.x << "," << b.y << "," << b.z << " size " << b.width << "x"
            << b.height << "x" << b.depth;
    }

    // A box inside the volume lands where it says: slice 7, row 7, the last texel.
    const Bytes texel = {1, 2, 3, 4};
    // The whole volume is filled first, so every byte except the one texel has a known value.
    ASSERT_TRUE(texture->SetData(0, 0, 0, 0, 8, 8, 8, data.data()));
    ASSERT_TRUE(texture->SetData(0, 7, 7, 7, 1, 1, 1, texel.data()));
    const Bytes stored = VolumeLevel(*texture, 0);
    // Texel (7, 7, 7) starts at ((7 * 8 + 7) * 8 + 7) * 4 = 2044, which is the last four bytes of
    // 2048.
    EXPECT_EQ(Bytes(stored.end() - 4, stored.end()), texel);
    EXPECT_EQ(Bytes(stored.begin(), stored.end() - 4), Bytes(data.begin(), data.end() - 4));
}
