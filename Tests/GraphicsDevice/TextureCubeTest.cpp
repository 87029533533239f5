// Cube textures: the five single-image layouts, face elements, face checks, faces outside the six, render-target
// cubes with a surface per face, memory use.
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Renderer/Viewport.h>

#include "TextureTestSupport.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class TextureCubeTest : public TextureFileTest
{
protected:
    SharedPtr<TextureCube> NewTexture() { return SharedPtr<TextureCube>(new TextureCube(context_)); }

    /// Level contents of a face.
    Bytes FaceLevel(TextureCube& texture, int face, unsigned level)
    {
        // GL numbers the six cube face targets one after another in the order +X, -X, +Y, -Y, +Z,
        // -Z. Adding the face index to GL_TEXTURE_CUBE_MAP_POSITIVE_X therefore picks a face, as
        // long as CubeMapFace uses that same order.
        const size_t size = texture.GetDataSize(texture.GetLevelWidth(level), texture.GetLevelHeight(level));
        return ReadLevel(*graphics_, texture, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, size);
    }

    /// The pixels of one tile of an image.
    Bytes Tile(const Image& image, int column, int row, int size)
    {
        // Column c and row r cover pixels c * size to (c + 1) * size; for example column 1 of a
        // 100-pixel strip is 100..200. A null subimage gives empty bytes, so the comparison fails
        // instead of dereferencing null.
        SharedPtr<Image> tile(
            image.GetSubimage(IntRect(column * size, row * size, (column + 1) * size, (row + 1) * size)));
        return tile ? Pixels(*tile) : Bytes();
    }
};

/// Bytes of a square RGBA face and its full mip chain.
uint64_t ChainMemory(int size)
{
    // The loop adds each halved square face at four bytes per texel until 1 x 1, so 8 gives 256 +
    // 64 + 16 + 4 = 340 and 16 gives 1364. Size must be positive, so that halving reaches 1.
    uint64_t bytes = 0;
    for (int s = size;; s /= 2)
    {
        bytes += (uint64_t)s * s * 4;
        if (s == 1)
            return bytes;
    }
}

}

TEST_F(TextureCubeTest, LayoutsCutTheFacesFromOneImage)
{
    struct Case
    {
        // The layout string is used both as the layout attribute and as the file name.
        const char* layout;
        int columns, rows;
        /// Column and row of +X, -X, +Y, -Y, +Z, -Z.
        int tiles[6][2];
    };
    // Layout names are read without regard to case; an unknown one is the horizontal strip.
    const Case cases[] = {
        {"horizontal", 6, 1, {{1, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 0}, {2, 0}}},
        {"HorizontalNVidia", 6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
        {"horizontalcross", 4, 3, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}}},
        {"VERTICALCROSS", 3, 4, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}}},
        {"blender", 3, 2, {{2, 0}, {0, 0}, {1, 1}, {0, 1}, {2, 1}, {1, 0}}},
        {"sideways", 6, 1, {{1, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 0}, {2, 0}}},
    };
    // Faces of 8 give four levels: 8, 4, 2 and 1.
    const int size = 8;
    // The seed is raised before each use, so every layout gets a different image, starting from
    // seed 2.
    unsigned seed = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layout);
        // The source is columns x rows tiles of 8 pixels; for example the horizontal cross is 32 x
        // 24.
        SharedPtr<Image> source = MakeImage(c.columns * size, c.rows * size, 4, ++seed);
        const std::string name = std::string("Textures/") + c.layout;
        SavePng(*source, name + ".png");
        dir_.WriteFile(name + ".xml",
            "<cubemap><image name=\"" + std::string(c.layout) + ".png\" layout=\"" + c.layout + "\"/></cubemap>");

        TextureCube* texture = cache_->GetResource<TextureCube>(String((name + ".xml").c_str()));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), size);
        EXPECT_EQ(texture->GetHeight(), size);
        EXPECT_EQ(texture->GetFormat(), (unsigned)GL_RGBA);
        EXPECT_EQ(texture->GetLevels(), 4u);
        // Faces loaded from a layout are expected to clamp on the W coordinate.
        EXPECT_EQ(texture->GetAddressMode(COORD_W), ADDRESS_CLAMP);
        for (int face = 0; face < 6; ++face)
        {
            SharedPtr<Image> tile(source->GetSubimage(IntRect(c.tiles[face][0] * size, c.tiles[face][1] * size,
                (c.tiles[face][0] + 1) * size, (c.tiles[face][1] + 1) * size)));
            ASSERT_NE(tile, nullptr);
            // The vertical cross holds -Z turned upside down.
            if (face == FACE_NEGATIVE_Z && c.columns == 3 && c.rows == 4)
            {
                // Flipping both ways turns the tile half a turn, to match how -Z is stored in the
                // vertical cross.
                tile->FlipVertical();
                tile->FlipHorizontal();
            }
            EXPECT_EQ(FaceLevel(*texture, face, 0), Pixels(*tile)) << "face " << face;
            // Level 1 of each face must equal the next level of that face's own tile, so mips are
            // built from each face alone.
            EXPECT_EQ(FaceLevel(*texture, face, 1), Pixels(*tile->GetNextLevel())) << "face " << face;
        }
        // Six chains of 340 bytes plus the fixed 216 make 2256.
        EXPECT_EQ(texture->GetMemoryUse(), 216u + 6 * ChainMemory(size));
    }
}

TEST_F(TextureCubeTest, AStripOfSixGivesSquareFacesWithPositiveZFromTheLeft)
{
    // A 600 x 100 strip is cut into six squares of 100.
    SharedPtr<Image> strip = MakeImage(600, 100, 3);
    SavePng(*strip, "Textures/Strip.png");
    dir_.WriteFile("Textures/Strip.xml", "<cubemap><image name=\"Strip.png\" layout=\"horizontal\"/></cubemap>");
    TextureCube* texture = cache_->GetResource<TextureCube>("Textures/Strip.xml");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 100);
    EXPECT_EQ(texture->GetFormat(), (unsigned)GL_RGB);
    // +Z is the leftmost square and +X the second, as in the horizontal row of the layouts table.
    EXPECT_EQ(FaceLevel(*texture, FACE_POSITIVE_Z, 0), Tile(*strip, 0, 0, 100));
    EXPECT_EQ(FaceLevel(*texture, FACE_POSITIVE_X, 0), Tile(*strip, 1, 0, 100));
}

TEST_F(TextureCubeTest, FaceElementsUploadTheFirstSix)
{
    std::vector<SharedPtr<Image>> faces;
    std::string description = "<cubemap><filter mode=\"nearest\"/>";
    for (int i = 0; i < 7; ++i)
    {
        // The seventh is of another size: were it uploaded, it would be refused and fail nothing either.
        faces.push_back(MakeImage(i < 6 ? 16 : 4, i < 6 ? 16 : 4, 4, 40 + i));
        // Names without a folder lie beside the description; one names its folder.
        const std::string file = i == 2 ? "Textures/Other/Face2.png" : "Textures/Face" + std::to_string(i) + ".png";
        SavePng(*faces.back(), file);
        // substr(9) drops the nine characters of "Textures/", so five names are relative to the
        // description. Face 2 keeps its full path "Textures/Other/Face2.png".
        description += "<face name=\"" + (i == 2 ? file : file.substr(9)) + "\"/>";
    }
    dir_.WriteFile("Textures/Faces.xml", description + "</cubemap>");

    TextureCube* texture = cache_->GetResource<TextureCube>("Textures/Faces.xml");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetWidth(), 16);
    EXPECT_EQ(texture->GetFilterMode(), FILTER_NEAREST);
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(FaceLevel(*texture, face, 0), Pixels(*faces[face])) << "face " << face;
    // 216 + 6 * 1364 = 8400.
    EXPECT_EQ(texture->GetMemoryUse(), 216u + 6 * ChainMemory(16));
}

TEST_F(TextureCubeTest, BadDescriptionsFailTheLoad)
{
    // Broken.xml is cut off, Missing.xml names an image that does not exist, and Absent.xml is
    // never written.
    dir_.WriteFile("Textures/Broken.xml", "<cubemap><image name=");
    dir_.WriteFile("Textures/Missing.xml", "<cubemap><image name=\"Nowhere.png\"/></cubemap>");
    for (const char* name : {"Textures/Broken.xml", "Textures/Missing.xml", "Textures/Absent.xml"})
        EXPECT_EQ(cache_->GetResource<TextureCube>(name), nullptr) << name;

    // A face image that cannot be had fails the load: a cube with a hole would draw wrongly without a word.
    SavePng(*MakeImage(8, 8, 4), "Textures/Face.png");
    // The second face names an image that does not exist, so the whole load must fail.
    dir_.WriteFile("Textures/Partial.xml",
        "<cubemap><face name=\"Face.png\"/><face name=\"Gone.png\"/>"
        "<face name=\"Face.png\"/></cubemap>");
    EXPECT_EQ(cache_->GetResource<TextureCube>("Textures/Partial.xml"), nullptr);

    // Fewer than six faces that all load are still a texture, with the faces given.
    dir_.WriteFile("Textures/Fewer.xml", "<cubemap><face name=\"Face.png\"/><face name=\"Face.png\"/></cubemap>");
    TextureCube* fewer = cache_->GetResource<TextureCube>("Textures/Fewer.xml");
    ASSERT_NE(fewer, nullptr);
    EXPECT_EQ(fewer->GetWidth(), 8);
    // Two chains of 340 plus 216 make 896.
    EXPECT_EQ(fewer->GetMemoryUse(), 216u + 2 * ChainMemory(8));
}

TEST_F(TextureCubeTest, FacesPastTheSixthAreNeitherDecodedNorLookedFor)
{
    // Were every face decoded, the undecodable seventh and the thousand missing ones would fail the load, and a
    // large image named a thousand times would be held a thousand times.
    SavePng(*MakeImage(8, 8, 4), "Textures/Face.png");
    // The file is not an image, so decoding it would fail.
    dir_.WriteFile("Textures/Garbage.png", "not an image");
    std::string description = "<cubemap>";
    for (int i = 0; i < 6; ++i)
        description += "<face name=\"Face.png\"/>";
    description += "<face name=\"Garbage.png\"/>";
    for (int i = 0; i < 1000; ++i)
        description += "<face name=\"Missing" + std::to_string(i) + ".png\"/>";
    dir_.WriteFile("Textures/Crowded.xml", description + "</cubemap>");
    TextureCube* texture = cache_->GetResource<TextureCube>("Textures/Crowded.xml");
    ASSERT_NE(texture, nullptr);
    // Only the first six faces are counted in memory use.
    EXPECT_EQ(texture->GetMemoryUse(), 216u + 6 * ChainMemory(8));
}

TEST_F(TextureCubeTest, FacesMustBeSquareAndMatchTheFirst)
{
    SharedPtr<TextureCube> texture = NewTexture();
    SharedPtr<Image> first = MakeImage(16, 16, 4);
    // Before the first face there is no texture to match.
    EXPECT_FALSE(texture->SetData(FACE_NEGATIVE_X, first));
    // The first face sets the size to 16 and the format to four components, and later faces are
    // compared to these.
    ASSERT_TRUE(texture->SetData(FACE_POSITIVE_X, first));
    EXPECT_EQ(texture->GetMemoryUse(), 216u + ChainMemory(16));

    struct Case
    {
        int width, height;
        unsigned components;
        bool accepted;
    };
    // The candidates are: not square, smaller, three components, larger, and a match; only the
    // match is accepted.
    const Case cases[] = {{16, 8, 4, false}, {8, 8, 4, false}, {16, 16, 3, false}, {32, 32, 4, false},
        {16, 16, 4, true}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(texture->SetData(FACE_NEGATIVE_Y, MakeImage(c.width, c.height, c.components)), c.accepted)
            << c.width << "x" << c.height << "x" << c.components;
    }
    // Only +X and the one accepted -Y upload are counted, so two chains of 1364.
    EXPECT_EQ(texture->GetMemoryUse(), 216u + 2 * ChainMemory(16));
    // An empty image pointer is refused.
    EXPECT_FALSE(texture->SetData(FACE_POSITIVE_Y, SharedPtr<Image>()));

    // After skipping a level the 32 x 32 image matches a first face of 16 x 16.
    texture->SetMipsToSkip(QUALITY_HIGH, 1);
    // With one level skipped, a 16 x 16 image no longer matches, and the width stays 16.
    EXPECT_TRUE(texture->SetData(FACE_POSITIVE_Z, MakeImage(32, 32, 4)));
    EXPECT_FALSE(texture->SetData(FACE_NEGATIVE_Z, MakeImage(16, 16, 4)));
    EXPECT_EQ(texture->GetWidth(), 16);
}

TEST_F(TextureCubeTest, FacesOutsideTheSixAreRefused)
{
    SharedPtr<TextureCube> texture = NewTexture();
    // A render target cube of 8, which has a single level.
    ASSERT_TRUE(texture->SetSize(8, GL_RGBA, TEXTURE_RENDERTARGET));
    const Bytes data(8 * 8 * 4, 0x33);
    // -1, 6, 7 and a large index are all cast to CubeMapFace and must be refused by all three
    // calls.
    for (int face : {-1, 6, 7, 1000000})
    {
        EXPECT_FALSE(texture->SetData((CubeMapFace)face, 0, 0, 0, 8, 8, data.data())) << face;
        EXPECT_FALSE(texture->SetData((CubeMapFace)face, MakeImage(8, 8, 4))) << face;
        EXPECT_EQ(texture->GetRenderSurface((CubeMapFace)face), nullptr) << face;
    }
    EXPECT_TRUE(texture->SetData(FACE_NEGATIVE_Z, 0, 0, 0, 8, 8, data.data()));
    EXPECT_EQ(FaceLevel(*texture, FACE_NEGATIVE_Z, 0), data);
    // Region bounds as in 2D.
    EXPECT_TRUE(texture->SetData(FACE_NEGATIVE_Z, 0, 4, 4, 4, 4, data.data()));
    // x 5 plus width 4 ends at 9, past the 8-pixel face.
    EXPECT_FALSE(texture->SetData(FACE_NEGATIVE_Z, 0, 5, 4, 4, 4, data.data()));
    // A render target has only level 0, so level 1 is refused.
    EXPECT_FALSE(texture->SetData(FACE_NEGATIVE_Z, 1, 0, 0, 4, 4, data.data()));
}

TEST_F(TextureCubeTest, SizesAndUsages)
{
    SharedPtr<TextureCube> texture = NewTexture();
    // Zero size is refused.
    EXPECT_FALSE(texture->SetSize(0, GL_RGBA));
    // Negative size is refused.
    EXPECT_FALSE(texture->SetSize(-4, GL_RGBA));
    // Depth-stencil usage is refused for a cube.
    EXPECT_FALSE(texture->SetSize(16, Graphics::GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL));
    ASSERT_TRUE(texture->SetSize(16, GL_RGB));
    // 16 halves down to 1 in five levels: 16, 8, 4, 2 and 1.
    EXPECT_EQ(texture->GetLevels(), 5u);
    EXPECT_EQ(texture->GetRenderSurface(FACE_POSITIVE_X), nullptr);
    // A plain texture has no face surfaces, and its memory use stays zero until a face is
    // uploaded.
    EXPECT_EQ(texture->GetMemoryUse(), 0u);

    // Errors left by earlier calls do not fail the creation.
    glEnable(0xffff);
    ASSERT_TRUE(texture->SetSize(16, GL_RGBA, TEXTURE_RENDERTARGET));
    // The error left by the bad glEnable must not remain pending after creation.
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    // Render target cubes have one level and nearest filtering.
    EXPECT_EQ(texture->GetLevels(), 1u);
    EXPECT_EQ(texture->GetFilterMode(), FILTER_NEAREST);
    for (int face = 0; face < 6; ++face)
    {
        RenderSurface* surface = texture->GetRenderSurface((CubeMapFace)face);
        ASSERT_NE(surface, nullptr);
        // Each face surface points at its own GL face target and back at the texture.
        EXPECT_EQ(surface->GetTarget(), (unsigned)(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face));
        EXPECT_EQ(surface->GetParentTexture(), texture.Get());
        EXPECT_EQ(surface->GetWidth(), 16);
    }
}

TEST_F(TextureCubeTest, RenderingIntoOneFace)
{
    SharedPtr<TextureCube> texture = NewTexture();
    ASSERT_TRUE(texture->SetSize(16, GL_RGBA, TEXTURE_RENDERTARGET));
    for (int face = 0; face < 6; ++face)
    {
        // Every face is cleared blue first, so a clear that reached the wrong face would show up
        // as a second red face.
        graphics_->SetRenderTarget(0, texture->GetRenderSurface((CubeMapFace)face));
        graphics_->SetViewport(IntRect(0, 0, 16, 16));
        graphics_->Clear(CLEAR_COLOR, Color(0.0f, 0.0f, 1.0f, 1.0f));
    }
    graphics_->SetRenderTarget(0, texture->GetRenderSurface(FACE_NEGATIVE_Y));
    graphics_->SetViewport(IntRect(0, 0, 16, 16));
    graphics_->Clear(CLEAR_COLOR, Color(1.0f, 0.0f, 0.0f, 1.0f));
    // The default targets are restored before the faces are read back.
    graphics_->ResetRenderTargets();

    Bytes red, blue;
    for (int i = 0; i < 16 * 16; ++i)
    {
        // 256 texels of four bytes each: red is 255, 0, 0, 255 and blue is 0, 0, 255, 255.
        red.insert(red.end(), {255, 0, 0, 255});
        blue.insert(blue.end(), {0, 0, 255, 255});
    }
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(FaceLevel(*texture, face, 0), face == FACE_NEGATIVE_Y ? red : blue) << "face " << face;

    // Face surfaces that update always queue themselves on "RenderSurfaceUpdate"; the others do not.
    SharedPtr<Viewport> viewport(new Viewport(context_));
    for (int face = 0; face < 6; ++face)
        texture->GetRenderSurface((CubeMapFace)face)->SetViewport(0, viewport);
    texture->GetRenderSurface(FACE_POSITIVE_Z)->SetUpdateMode(SURFACE_UPDATEALWAYS);
    // The event is sent to the texture, which passes it to its face surfaces.
    texture->SendEvent(E_RENDERSURFACEUPDATE);
    for (int face = 0; face < 6; ++face)
    {
        EXPECT_EQ(texture->GetRenderSurface((CubeMapFace)face)->IsUpdateQueued(), face == FACE_POSITIVE_Z)
            << "face " << face;
    }

    // Surfaces that outlive their texture are left empty.
    SharedPtr<RenderSurface> surface(texture->GetRenderSurface(FACE_POSITIVE_X));
    // Only the test's reference to the texture is dropped; the surface is kept alive by its own
    // shared pointer.
    texture.Reset();
    EXPECT_EQ(surface->GetParentTexture(), nullptr);
}
