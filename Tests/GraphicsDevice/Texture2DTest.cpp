// 2D textures from images and files: quality skips, formats, compressed uploads and their decompression,
// region bounds, memory use, context re-creation; render surface viewports and update queueing.
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>

#include "TextureTestSupport.h"

#include <Common/GLCallCounter.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

/// Uncompressed level contents of a texture.
Bytes TextureLevel(const Texture2D& texture, unsigned level)
{
    // Filled with 0xcd so that bytes GetData does not write show up as a mismatch.
    Bytes data(texture.GetDataSize(texture.GetLevelWidth(level), texture.GetLevelHeight(level)), 0xcd);
    EXPECT_TRUE(texture.GetData(level, data.data()));
    return data;
}

// Adds only a way to make a texture outside the resource cache.
class Texture2DTest : public TextureFileTest
{
protected:
    SharedPtr<Texture2D> NewTexture() { return SharedPtr<Texture2D>(new Texture2D(context_)); }
};

/// Textures decoded on the resource cache's loader thread and uploaded on this one.
class Texture2DThreaded : public Texture2DTest
{
protected:
    /// Run frames until the cache's background queue is empty; false after too many.
    bool RunFramesUntilLoaded()
    {
        // At most 4999 frames with a 1 ms sleep each, which gives the loader thread time between
        // frames.
        for (int frame = 1; frame < 5000; ++frame)
        {
            // Checked before each frame, so an empty queue returns at once.
            if (!cache_->GetNumBackgroundLoadResources())
                return true;
            VariantMap& eventData = context_->GetEventDataMap();
            eventData[BeginFrame::P_FRAMENUMBER] = frame;
            eventData[BeginFrame::P_TIMESTEP] = 0.016f;
            cache_->SendEvent(E_BEGINFRAME, eventData);
            Platform::Sleep(1);
        }
        return false;
    }
};

}

TEST_F(Texture2DTest, FileWithParametersSkipsLevelsByQuality)
{
    SharedPtr<Image> source = MakeImage(256, 256, 4);
    SavePng(*source, "Textures/Big.png");
    // Skipping 2 levels at every quality: the texture starts at the image's second mip level.
    dir_.WriteFile("Textures/Big.xml",
        "<texture><quality low=\"2\" medium=\"2\" high=\"2\"/><filter mode=\"NEAREST\"/>"
        "<address coord=\"U\" mode=\"clamp\"/><unknown/></texture>");

    // The XML next to the PNG supplies the quality skips, the filter and the U address mode. V
    // keeps the default wrap, and the unknown element is ignored.
    Texture2D* texture = cache_->GetResource<Texture2D>("Textures/Big.png");
    ASSERT_NE(texture, nullptr);
    // 256 >> 2 = 64. The 9 levels from 256 down to 1, less the 2 skipped, leave 7.
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_EQ(texture->GetHeight(), 64);
    EXPECT_EQ(texture->GetLevels(), 7u);
    EXPECT_EQ(texture->GetFormat(), (unsigned)GL_RGBA);
    EXPECT_EQ(texture->GetFilterMode(), FILTER_NEAREST);
    EXPECT_EQ(texture->GetAddressMode(COORD_U), ADDRESS_CLAMP);
    EXPECT_EQ(texture->GetAddressMode(COORD_V), ADDRESS_WRAP);

    SharedPtr<Image> level = source->GetNextLevel()->GetNextLevel();
    uint64_t uploaded = 0;
    for (unsigned i = 0; i < texture->GetLevels(); ++i)
    {
        EXPECT_EQ(TextureLevel(*texture, i), Pixels(*level)) << "level " << i;
        uploaded += (uint64_t)level->GetWidth() * level->GetHeight() * 4;
        level = level->GetNextLevel();
    }
    // 164 plus 4 bytes per pixel of each uploaded level: 64² + 32² + … + 1².
    EXPECT_EQ(texture->GetMemoryUse(), 164u + uploaded);
}

TEST_F(Texture2DTest, TheRenderersTextureQualityChoosesTheSkip)
{
    SharedPtr<Image> source = MakeImage(256, 256, 4);
    SharedPtr<Texture2D> texture = NewTexture();
    // Without a renderer the quality is high: nothing is skipped by default.
    ASSERT_TRUE(texture->SetData(source));
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(texture->GetLevels(), 9u);

    SharedPtr<Renderer> renderer(new Renderer(context_));
    context_->RegisterSubsystem(renderer);
    // Indexed by quality: low skips 2 levels, medium skips 1 and high skips none, so the level
    // count is 7 + quality.
    const int expectedWidths[] = {64, 128, 256};
    for (int quality = QUALITY_LOW; quality <= QUALITY_HIGH; ++quality)
    {
        renderer->SetTextureQuality(quality);
        // The renderer's setting is the device's: textures read it there.
        EXPECT_EQ(graphics_->GetTextureQuality(), quality);
        // The same texture takes the current quality on every SetData.
        ASSERT_TRUE(texture->SetData(source));
        EXPECT_EQ(texture->GetWidth(), expectedWidths[quality]) << quality;
        EXPECT_EQ(texture->GetLevels(), 7u + quality) << quality;
    }
    SharedPtr<Image> second = source->GetNextLevel()->GetNextLevel();
    renderer->SetTextureQuality(QUALITY_LOW);
    ASSERT_TRUE(texture->SetData(source));
    // At low quality, level 0 holds the image's third level, which is 64 × 64.
    EXPECT_EQ(TextureLevel(*texture, 0), Pixels(*second));
    context_->RemoveSubsystem<Renderer>();
    // A renderer that goes leaves the device at high quality, as it was without one.
    renderer.Reset();
    EXPECT_EQ(graphics_->GetTextureQuality(), QUALITY_HIGH);
    ASSERT_TRUE(texture->SetData(source));
    EXPECT_EQ(texture->GetWidth(), 256);
}

TEST_F(Texture2DTest, ComponentCountsChooseTheFormat)
{
    struct Case
    {
        unsigned components;
        bool useAlpha;
        GLenum format;
    };
    // One component maps to luminance, or to alpha when useAlpha is set. Two, three and four
    // components map to luminance-alpha, RGB and RGBA.
    const Case cases[] = {{1, false, GL_LUMINANCE}, {1, true, GL_ALPHA}, {2, false, GL_LUMINANCE_ALPHA},
        {3, false, GL_RGB}, {4, false, GL_RGBA}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.components << " components, useAlpha " << c.useAlpha);
        // Odd sizes: rows are not padded.
        SharedPtr<Image> image = MakeImage(5, 3, c.components, c.components);
        SharedPtr<Texture2D> texture = NewTexture();
        ASSERT_TRUE(texture->SetData(image, c.useAlpha));
        EXPECT_EQ(texture->GetFormat(), (unsigned)c.format);
        // The levels are 5 × 3, 2 × 1 and 1 × 1.
        EXPECT_EQ(texture->GetLevels(), 3u);
        EXPECT_EQ(TextureLevel(*texture, 0), Pixels(*image));
        EXPECT_EQ(TextureLevel(*texture, 1), Pixels(*image->GetNextLevel()));
        // 15 + 2 + 1 pixels over the three levels, times the bytes per pixel.
        EXPECT_EQ(texture->GetMemoryUse(), 164u + (15u + 2u + 1u) * c.components);
    }
    SharedPtr<Texture2D> texture = NewTexture();
    EXPECT_FALSE(texture->SetData(SharedPtr<Image>()));
}

TEST_F(Texture2DTest, UploadsOfAnUnchangedSizeAndFormatKeepTheTexture)
{
    SharedPtr<Texture2D> texture = NewTexture();
    ASSERT_TRUE(texture->SetData(MakeImage(16, 16, 4, 1)));
    const unsigned name = texture->GetGPUObjectName();
    SharedPtr<Image> second = MakeImage(16, 16, 4, 2);
    {
        GLCallRecording recording;
        // Same size and format as before, so the existing GL texture takes the new data.
        ASSERT_TRUE(texture->SetData(second));
        EXPECT_EQ(GLCallCounter::Count("glGenTextures"), 0u);
        EXPECT_EQ(GLCallCounter::Count("glDeleteTextures"), 0u);
    }
    EXPECT_EQ(texture->GetGPUObjectName(), name);
    // The full chain for 16: 16, 8, 4, 2 and 1.
    EXPECT_EQ(texture->GetLevels(), 5u);
    EXPECT_EQ(TextureLevel(*texture, 0), Pixels(*second));
    EXPECT_EQ(TextureLevel(*texture, 4),
        Pixels(*second->GetNextLevel()->GetNextLevel()->GetNextLevel()->GetNextLevel()));

    // Another size, format or level count, or a render target, makes the texture anew.
    struct Case
    {
        int size;
        unsigned components;
        unsigned levels;
    };
    // Each case changes one thing from the case before: first the size, then the format, then the
    // level count.
    const Case cases[] = {{8, 4, 0}, {8, 3, 0}, {8, 3, 1}};
    for (const Case& c : cases)
    {
        texture->SetNumLevels(c.levels);
        GLCallRecording recording;
        ASSERT_TRUE(texture->SetData(MakeImage(c.size, c.size, c.components)));
        EXPECT_EQ(GLCallCounter::Count("glGenTextures"), 1u) << c.size << " " << c.components << " " << c.levels;
    }
    EXPECT_EQ(texture->GetLevels(), 1u);
    SharedPtr<Texture2D> target = NewTexture();
    ASSERT_TRUE(target->SetSize(8, 8, GL_RGBA, TEXTURE_RENDERTARGET));
    // Held by a SharedPtr so the old surface stays alive, and the inequality below cannot come
    // from a reused address.
    SharedPtr<RenderSurface> surface(target->GetRenderSurface());
    ASSERT_TRUE(target->SetSize(8, 8, GL_RGBA, TEXTURE_RENDERTARGET));
    EXPECT_NE(target->GetRenderSurface(), surface.Get());
}

TEST_F(Texture2DTest, SkippingStopsAtOnePixel)
{
    SharedPtr<Image> image = MakeImage(1, 1, 4);
    SharedPtr<Texture2D> texture = NewTexture();
    // Skips are set for every quality, so the result does not depend on the device's quality.
    texture->SetMipsToSkip(QUALITY_LOW, 5);
    texture->SetMipsToSkip(QUALITY_MEDIUM, 5);
    texture->SetMipsToSkip(QUALITY_HIGH, 5);
    ASSERT_TRUE(texture->SetData(image));
    EXPECT_EQ(texture->GetWidth(), 1);
    EXPECT_EQ(texture->GetLevels(), 1u);
    EXPECT_EQ(TextureLevel(*texture, 0), Pixels(*image));

    // A 4 x 2 image stops at 1 x 1 after two of its three levels are skipped... and no further.
    SharedPtr<Image> wide = MakeImage(4, 2, 3);
    ASSERT_TRUE(texture->SetData(wide));
    EXPECT_EQ(texture->GetWidth(), 1);
    EXPECT_EQ(texture->GetHeight(), 1);
    // The levels are 4 × 2, 2 × 1 and 1 × 1. Only two of them can be skipped, which leaves the
    // image's third.
    EXPECT_EQ(TextureLevel(*texture, 0), Pixels(*wide->GetNextLevel()->GetNextLevel()));
}

TEST_F(Texture2DTest, CompressedSkipKeepsAWholeBlock)
{
    const Bytes blocks = Pseudorandom(ChainBytes(8, 8, 8, 4), 3);
    SharedPtr<Image> image = LoadImage(MakeDds(8, 8, FOURCC_DXT1, 4, blocks));
    ASSERT_TRUE(image->IsCompressed());
    SharedPtr<Texture2D> texture = NewTexture();
    texture->SetMipsToSkip(QUALITY_MEDIUM, 2);
    texture->SetMipsToSkip(QUALITY_HIGH, 2);
    ASSERT_TRUE(texture->SetData(image));
    // 8 >> 2 is below a block: one level less is skipped.
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_EQ(texture->GetHeight(), 4);
    // Of the 8, 4, 2, 1 chain only the first level is skipped, leaving 4, 2 and 1.
    EXPECT_EQ(texture->GetLevels(), 3u);
    EXPECT_EQ(texture->GetFormat(), (unsigned)GL_COMPRESSED_RGBA_S3TC_DXT1_EXT);
    for (unsigned i = 0; i < 3; ++i)
    {
        // Texture level i is image level i + 1 because of the one skipped level.
        const CompressedLevel level = image->GetCompressedLevel(i + 1);
        EXPECT_EQ(TextureLevel(*texture, i), Bytes(level.data_, level.data_ + level.dataSize_)) << "level " << i;
    }
    // Each remaining level fits in one DXT1 block of 8 bytes.
    EXPECT_EQ(texture->GetMemoryUse(), 164u + 3 * 8u);
}

TEST_F(Texture2DTest, DXTBlocksUploadAsTheyAreOrDecompressWithoutSupport)
{
    const Bytes blocks = Pseudorandom(ChainBytes(16, 8, 16, 5), 11);
    WriteBytes("Textures/Blocks.dds", MakeDds(16, 8, FOURCC_DXT5, 5, blocks));

    Texture2D* direct = cache_->GetResource<Texture2D>("Textures/Blocks.dds");
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->GetFormat(), (unsigned)GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    // The five levels of 16 × 8 are 16 × 8, 8 × 4, 4 × 2, 2 × 1 and 1 × 1.
    EXPECT_EQ(direct->GetLevels(), 5u);
    EXPECT_EQ(direct->GetMemoryUse(), 164u + blocks.size());
    size_t offset = 0;
    for (unsigned i = 0; i < 5; ++i)
    {
        const Bytes level = TextureLevel(*direct, i);
        // The levels lie back to back in the blocks data, so each level is the next run of bytes.
        EXPECT_EQ(level, Bytes(blocks.begin() + offset, blocks.begin() + offset + level.size())) << "level " << i;
        offset += level.size();
    }

    // The same image on a device without DXT: RGBA equal to the image's own decoding, level by level.
    graphics_->DisableDXTTextureSupport();
    SharedPtr<Image> image = LoadImage(MakeDds(16, 8, FOURCC_DXT5, 5, blocks));
    SharedPtr<Texture2D> texture = NewTexture();
    ASSERT_TRUE(texture->SetData(image));
    // Without DXT support the blocks are decoded and uploaded as RGBA.
    EXPECT_EQ(texture->GetFormat(), (unsigned)GL_RGBA);
    ASSERT_EQ(texture->GetLevels(), 5u);
    uint64_t uploaded = 0;
    for (unsigned i = 0; i < 5; ++i)
    {
        const CompressedLevel level = image->GetCompressedLevel(i);
        Bytes expected((size_t)level.width_ * level.height_ * 4);
        ASSERT_TRUE(level.Decompress(expected.data()));
        EXPECT_EQ(TextureLevel(*texture, i), expected) << "level " << i;
        uploaded += expected.size();
    }
    // Memory use counts the decoded RGBA bytes, not the compressed ones.
    EXPECT_EQ(texture->GetMemoryUse(), 164u + uploaded);
}

TEST_F(Texture2DTest, RegionUploadsCheckTheirBounds)
{
    SharedPtr<Texture2D> texture = NewTexture();
    texture->SetNumLevels(2);
    ASSERT_TRUE(texture->SetSize(8, 8, GL_RGBA));
    const Bytes data(8 * 8 * 4, 0x5a);
    struct Region
    {
        unsigned level;
        int x, y, width, height;
        bool valid;
    };
    // An 8 × 8 texture with levels of 8 and 4. The rejected cases run past an edge (1 + 4 > 4, 5 +
    // 4 > 8), start below zero, have zero width, sit at INT_MAX, reach past it when x + width is
    // added (4 + INT_MAX − 2), or name the missing level 2.
    const Region regions[] = {{0, 0, 0, 8, 8, true}, {0, 4, 4, 4, 4, true}, {1, 0, 0, 4, 4, true},
        {1, 1, 1, 4, 4, false}, {0, 5, 5, 4, 4, false}, {0, -1, 0, 2, 2, false}, {0, 0, 0, 0, 1, false},
        {0, INT_MAX, 0, 1, 1, false}, {0, 1, 1, INT_MAX, 1, false}, {0, 4, 0, INT_MAX - 2, 1, false},
        {2, 0, 0, 1, 1, false}};
    for (const Region& r : regions)
    {
        EXPECT_EQ(texture->SetData(r.level, r.x, r.y, r.width, r.height, data.data()), r.valid)
            << "level " << r.level << " at " << r.x << "," << r.y << " size " << r.width << "x" << r.height;
    }

    // Compressed regions start on a block: (5, 5) writes the block at (4, 4).
    SharedPtr<Texture2D> blocks = NewTexture();
    blocks->SetNumLevels(1);
    ASSERT_TRUE(blocks->SetSize(8, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT));
    // Zero-fills the 2 × 2 blocks of 8 bytes each, so untouched blocks read back as zero.
    ASSERT_TRUE(blocks->SetData(0, 0, 0, 8, 8, Bytes(32, 0).data()));
    const Bytes block = Pseudorandom(8, 5);
    EXPECT_TRUE(blocks->SetData(0, 5, 5, 4, 4, block.data()));
    // 4 + 8 runs past the right edge of 8, so this write is refused and the stored data keeps only
    // the first block write.
    EXPECT_FALSE(blocks->SetData(0, 4, 4, 8, 4, block.data()));
    const Bytes stored = TextureLevel(*blocks, 0);
    // Blocks are stored row by row, so the block at (4, 4) is the fourth, at bytes 24 to 31.
    EXPECT_EQ(Bytes(stored.begin() + 24, stored.end()), block);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 24), Bytes(24, 0));
}

TEST_F(Texture2DTest, ContextRecreationReloadsFilesAndEmptiesMemoryTextures)
{
    SharedPtr<Image> source = MakeImage(16, 16, 3);
    SavePng(*source, "Textures/Small.png");
    SharedPtr<Texture2D> fromFile(cache_->GetResource<Texture2D>("Textures/Small.png"));
    ASSERT_NE(fromFile, nullptr);
    SharedPtr<Texture2D> fromMemory = NewTexture();
    ASSERT_TRUE(fromMemory->SetData(MakeImage(8, 8, 4)));

    // After the mode change, the file texture is loaded again from its PNG with full data and is
    // not marked as lost.
    ASSERT_TRUE(graphics_->SetMode(48, 40, false, false, false, false, false, 1));
    EXPECT_FALSE(fromFile->IsDataLost());
    ASSERT_NE(fromFile->GetGPUObjectName(), 0u);
    EXPECT_EQ(fromFile->GetLevels(), 5u);
    EXPECT_EQ(TextureLevel(*fromFile, 0), Pixels(*source));
    EXPECT_EQ(TextureLevel(*fromFile, 1), Pixels(*source->GetNextLevel()));

    // A texture set from memory keeps its GL object, size and format but is marked as having lost
    // its data.
    EXPECT_TRUE(fromMemory->IsDataLost());
    EXPECT_NE(fromMemory->GetGPUObjectName(), 0u);
    EXPECT_EQ(fromMemory->GetWidth(), 8);
    EXPECT_EQ(fromMemory->GetFormat(), (unsigned)GL_RGBA);
}

TEST_F(Texture2DTest, QueuedSurfacesWaitWithTheDeviceForTheRenderersUpdate)
{
    SharedPtr<Texture2D> texture = NewTexture();
    ASSERT_TRUE(texture->SetSize(16, 16, GL_RGBA, TEXTURE_RENDERTARGET));
    RenderSurface* surface = texture->GetRenderSurface();
    ASSERT_NE(surface, nullptr);
    SharedPtr<Viewport> first(new Viewport(context_));
    SharedPtr<Viewport> second(new Viewport(context_));
    surface->SetViewport(0, first);
    // Slot 1 stays empty between the two viewports.
    surface->SetViewport(2, second);
    Vector<Pair<WeakPtr<RenderSurface>, WeakPtr<Viewport>>>& queued = graphics_->GetQueuedRenderSurfaceViewports();
    // Starts from an empty queue so that only this surface's entries are counted.
    queued.Clear();

    // The viewports held when the surface was queued, in index order, without the empty slot.
    surface->QueueUpdate();
    // Changed after queueing. The first entry still holds "first", which shows the queue copied
    // the viewports at that moment.
    surface->SetViewport(0, second);
    ASSERT_EQ(queued.Size(), 2u);
    EXPECT_EQ(queued[0].first_.Get(), surface);
    EXPECT_EQ(queued[0].second_.Get(), first.Get());
    EXPECT_EQ(queued[1].first_.Get(), surface);
    EXPECT_EQ(queued[1].second_.Get(), second.Get());
    // Queued once until it was updated.
    surface->QueueUpdate();
    EXPECT_EQ(queued.Size(), 2u);
    queued.Clear();
}

TEST_F(Texture2DTest, SurfaceViewportsLinksAndUpdates)
{
    SharedPtr<Texture2D> always = NewTexture();
    ASSERT_TRUE(always->SetSize(16, 16, GL_RGBA, TEXTURE_RENDERTARGET));
    RenderSurface* surface = always->GetRenderSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->GetUpdateMode(), SURFACE_UPDATEVISIBLE);

    surface->SetNumViewports(2);
    EXPECT_EQ(surface->GetNumViewports(), 2u);
    EXPECT_EQ(surface->GetViewport(0), nullptr);
    // An index past the count reads as null.
    EXPECT_EQ(surface->GetViewport(5), nullptr);
    // Without a viewport there is nothing to render: the surface stays unqueued.
    surface->QueueUpdate();
    EXPECT_FALSE(surface->IsUpdateQueued());

    SharedPtr<Viewport> viewport(new Viewport(context_));
    surface->SetViewport(1, viewport);
    EXPECT_EQ(surface->GetViewport(1), viewport.Get());
    // Indices a script may pass: neither wrapping to the front nor allocating gigabytes.
    for (unsigned index : {0xffffffffu, 1000000000u, MAX_SURFACE_VIEWPORTS})
    {
        surface->SetViewport(index, viewport);
        // None of these indices grows the list, and slot 0 stays empty.
        EXPECT_EQ(surface->GetNumViewports(), 2u) << index;
        EXPECT_EQ(surface->GetViewport(0), nullptr) << index;
    }
    // One below the maximum is accepted and grows the list to the maximum.
    surface->SetViewport(MAX_SURFACE_VIEWPORTS - 1, viewport);
    EXPECT_EQ(surface->GetNumViewports(), MAX_SURFACE_VIEWPORTS);
    surface->SetNumViewports(1000000000u);
    // The count is clamped to MAX_SURFACE_VIEWPORTS.
    EXPECT_EQ(surface->GetNumViewports(), MAX_SURFACE_VIEWPORTS);
    surface->SetNumViewports(2);

    // A surface cannot link to itself, so both links stay null.
    surface->SetLinkedRenderTarget(surface);
    surface->SetLinkedDepthStencil(surface);
    EXPECT_EQ(surface->GetLinkedRenderTarget(), nullptr);
    EXPECT_EQ(surface->GetLinkedDepthStencil(), nullptr);
    SharedPtr<Texture2D> depth = NewTexture();
    ASSERT_TRUE(depth->SetSize(16, 16, Graphics::GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL));
    surface->SetLinkedDepthStencil(depth->GetRenderSurface());
    EXPECT_EQ(surface->GetLinkedDepthStencil(), depth->GetRenderSurface());
    surface->SetLinkedRenderTarget(depth->GetRenderSurface());
    EXPECT_EQ(surface->GetLinkedRenderTarget(), depth->GetRenderSurface());

    // Only surfaces that update always queue themselves on "RenderSurfaceUpdate".
    SharedPtr<Texture2D> visible = NewTexture();
    ASSERT_TRUE(visible->SetSize(16, 16, GL_RGBA, TEXTURE_RENDERTARGET));
    visible->GetRenderSurface()->SetViewport(0, viewport);
    depth->GetRenderSurface()->SetViewport(0, viewport);
    depth->GetRenderSurface()->SetUpdateMode(SURFACE_UPDATEALWAYS);
    surface->SetUpdateMode(SURFACE_UPDATEALWAYS);
    always->SendEvent(E_RENDERSURFACEUPDATE);
    EXPECT_TRUE(surface->IsUpdateQueued());
    // Left in its default update mode, this surface is not queued by the event.
    EXPECT_FALSE(visible->GetRenderSurface()->IsUpdateQueued());
    // A depth-stencil texture is not a render target and does not listen.
    EXPECT_FALSE(depth->GetRenderSurface()->IsUpdateQueued());

    // WasUpdated and ResetUpdateQueued each clear the queued flag.
    surface->WasUpdated();
    EXPECT_FALSE(surface->IsUpdateQueued());
    // QueueUpdate still queues a surface in its default mode when it has a viewport.
    visible->GetRenderSurface()->QueueUpdate();
    EXPECT_TRUE(visible->GetRenderSurface()->IsUpdateQueued());
    visible->GetRenderSurface()->ResetUpdateQueued();
    EXPECT_FALSE(visible->GetRenderSurface()->IsUpdateQueued());

    // A render target stops listening once it is sized as something else.
    ASSERT_TRUE(always->SetSize(16, 16, GL_RGBA, TEXTURE_STATIC));
    EXPECT_EQ(always->GetRenderSurface(), nullptr);
}

TEST_F(Texture2DThreaded, BackgroundLoadsDecodeAwayAndUploadHere)
{
    // Marks this thread as the main one, where the uploads run.
    Thread::SetMainThread();
    std::vector<SharedPtr<Image>> sources;
    for (int i = 0; i < 4; ++i)
    {
        // Widths of 32 << i, that is 32, 64, 128 and 256, all 16 pixels high.
        sources.push_back(MakeImage(32 << i, 16, 4, 20 + i));
        SavePng(*sources.back(), "Textures/Background" + std::to_string(i) + ".png");
    }
    // Only the second texture turns mipmaps off, so it gets a single level.
    dir_.WriteFile("Textures/Background1.xml", "<texture><mipmap enable=\"false\"/></texture>");
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(cache_->BackgroundLoadResource<Texture2D>(
            String(("Textures/Background" + std::to_string(i) + ".png").c_str())));
    ASSERT_TRUE(RunFramesUntilLoaded());

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        // FindResource reads what is already in the cache, so this checks what the background
        // loads left there.
        Texture2D* texture = static_cast<Texture2D*>(cache_->FindResource(Texture2D::GetTypeStatic(),
            StringHash(("Textures/Background" + std::to_string(i) + ".png").c_str())));
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), 32 << i);
        // 32 × 16 has 6 levels, from 32 down to 1 along the width. Each doubling of the width adds
        // one level, giving 6 + i, except for the texture without mipmaps.
        EXPECT_EQ(texture->GetLevels(), i == 1 ? 1u : 6u + i);
        SharedPtr<Image> level = sources[i];
        // The image's own chain gives the expected content of each texture level.
        for (unsigned l = 0; l < texture->GetLevels(); ++l, level = level->GetNextLevel())
            EXPECT_EQ(TextureLevel(*texture, l), Pixels(*level)) << "level " << l;
    }
}
