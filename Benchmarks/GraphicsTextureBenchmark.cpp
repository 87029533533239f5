// 2D texture uploads from images: a full mip chain through Texture2D (into its texture, and as a first upload)
// against the same CPU chain uploaded with raw glTexImage2D calls and against glGenerateMipmap; a DXT5 image uploaded
// as stored against decompressed; a cube texture loaded from a 6144 x 1024 strip. They open a window (see
// GraphicsBenchmarkWindow.h); without a display they are skipped with an error.
#include "GraphicsBenchmarkWindow.h"

#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Morvek;
using MorvekBenchmark::BenchmarkGraphics;

namespace
{

SharedPtr<Image> RgbaImage(Context* context, int size)
{
    SharedPtr<Image> image(new Image(context));
    image->SetSize(size, size, 4);
    std::vector<unsigned char> pixels((size_t)size * size * 4);
    unsigned seed = 1;
    for (unsigned char& byte : pixels)
    {
        seed = seed * 1103515245u + 12345u;
        byte = (unsigned char)(seed >> 16);
    }
    image->SetData(pixels.data());
    return image;
}

enum class Chain
{
    Texture2D,
    /// Texture2D, its OpenGL texture deleted before each upload: the cost of a texture's first upload (and of
    /// every upload before uploads of an unchanged size and format kept the texture).
    Texture2DFirstUpload,
    RawUploads,
    GenerateMipmap
};

// The argument is the image's width and height.
void BM_GraphicsTextureChainUpload(benchmark::State& state, Chain chain)
{
    Graphics* graphics = BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window (run on a display)");
        return;
    }
    const int size = (int)state.range(0);
    SharedPtr<Image> image = RgbaImage(graphics->GetContext(), size);
    SharedPtr<Texture2D> texture(new Texture2D(graphics->GetContext()));
    GLuint raw = 0;
    glGenTextures(1, &raw);
    for (auto _ : state)
    {
        switch (chain)
        {
        case Chain::Texture2D:
            texture->SetData(image);
            break;
        case Chain::Texture2DFirstUpload:
            texture->Release();
            texture->SetData(image);
            break;
        case Chain::RawUploads:
        {
            // The same box-filtered chain, uploaded level by level.
            glBindTexture(GL_TEXTURE_2D, raw);
            SharedPtr<Image> level = image;
            for (int i = 0; level; ++i)
            {
                glTexImage2D(GL_TEXTURE_2D, i, GL_RGBA, level->GetWidth(), level->GetHeight(), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, level->GetData());
                level = level->GetWidth() > 1 || level->GetHeight() > 1 ? level->GetNextLevel() : SharedPtr<Image>();
            }
            glBindTexture(GL_TEXTURE_2D, 0);
            break;
        }
        case Chain::GenerateMipmap:
            glBindTexture(GL_TEXTURE_2D, raw);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, image->GetData());
            glGenerateMipmapEXT(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, 0);
            break;
        }
        glFinish();
    }
    glDeleteTextures(1, &raw);
    state.SetBytesProcessed((int64_t)state.iterations() * size * size * 4);
}

BENCHMARK_CAPTURE(BM_GraphicsTextureChainUpload, Texture2D, Chain::Texture2D)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphicsTextureChainUpload, Texture2DFirstUpload, Chain::Texture2DFirstUpload)
    ->Arg(1024)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphicsTextureChainUpload, RawUploads, Chain::RawUploads)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_GraphicsTextureChainUpload, GenerateMipmap, Chain::GenerateMipmap)
    ->Arg(1024)
    ->Arg(2048)
    ->Unit(benchmark::kMillisecond);

/// A 2048 x 2048 DXT5 image with its full chain of pseudorandom blocks.
SharedPtr<Image> Dxt5Image(Context* context)
{
    const int size = 2048;
    std::vector<unsigned char> file(128, 0);
    auto put32 = [&file](size_t offset, unsigned value) {
        for (int i = 0; i < 4; ++i)
            file[offset + i] = (unsigned char)(value >> (8 * i));
    };
    std::memcpy(file.data(), "DDS ", 4);
    put32(4, 124);
    put32(12, size);
    put32(16, size);
    put32(28, 12);
    put32(76, 32);
    put32(80, 0x4);
    put32(84, 0x35545844);
    unsigned seed = 3;
    for (int level = 0; level < 12; ++level)
    {
        const int blocks = ((size >> level) + 3) / 4;
        for (size_t i = 0; i < (size_t)blocks * blocks * 16; ++i)
        {
            seed = seed * 1103515245u + 12345u;
            file.push_back((unsigned char)(seed >> 16));
        }
    }
    SharedPtr<Image> image(new Image(context));
    MemoryBuffer source(file.data(), (unsigned)file.size());
    image->Load(source);
    return image;
}

// Argument 1: uploaded as stored; 0: decompressed to RGBA (as on a device without DXT support).
void BM_GraphicsTextureDxt5Upload(benchmark::State& state)
{
    Graphics* graphics = BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window (run on a display)");
        return;
    }
    SharedPtr<Image> image = Dxt5Image(graphics->GetContext());
    SharedPtr<Texture2D> texture(new Texture2D(graphics->GetContext()));
    const bool direct = state.range(0) != 0;
    for (auto _ : state)
    {
        if (!direct)
            graphics->DisableDXTTextureSupport();
        texture->SetData(image);
        glFinish();
    }
    // The next context finds the support again; until then it is set back by a mode change.
    if (!direct)
        graphics->SetMode(graphics->GetWidth() == 64 ? 65 : 64, 64);
}

BENCHMARK(BM_GraphicsTextureDxt5Upload)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

/// A resource cache in the shared device's context over a folder of this run holding "Strip.png", a 6144 x 1024
/// RGB image of smooth gradients with some grain (as a sky), and "Strip.xml", a cube description naming it in
/// the horizontal layout. Null without a display.
ResourceCache* CubeStripCache()
{
    static ResourceCache* cache = nullptr;
    static MorvekBenchmark::BenchmarkShaderCache folder; // only for its temporary folder
    static bool tried = false;
    if (tried)
        return cache;
    tried = true;
    Graphics* graphics = BenchmarkGraphics();
    if (!graphics || folder.path_.empty())
        return nullptr;
    Context* context = graphics->GetContext();
    if (!context->GetSubsystem<FileSystem>())
        context->RegisterSubsystem(new FileSystem(context));
    if (!context->GetSubsystem<ResourceCache>())
        context->RegisterSubsystem(new ResourceCache(context));
    SharedPtr<Image> strip(new Image(context));
    const int width = 6144, height = 1024;
    strip->SetSize(width, height, 3);
    unsigned char* pixel = strip->GetData();
    unsigned seed = 5;
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            seed = seed * 1103515245u + 12345u;
            const int grain = (int)((seed >> 16) & 7);
            *pixel++ = (unsigned char)(((x % 1024) >> 2) + grain);
            *pixel++ = (unsigned char)((y >> 2) + grain);
            *pixel++ = (unsigned char)(((x / 1024) * 40) + grain);
        }
    }
    const std::string folderPath = folder.path_ + "/";
    if (!strip->SavePNG(String((folderPath + "Strip.png").c_str())))
        return nullptr;
    File description(context, String((folderPath + "Strip.xml").c_str()), FILE_WRITE);
    const String xml = "<cubemap><image name=\"Strip.png\" layout=\"horizontal\"/></cubemap>";
    description.Write(xml.CString(), xml.Length());
    description.Close();
    cache = context->GetSubsystem<ResourceCache>();
    cache->AddResourceDir(String(folderPath.c_str()));
    return cache;
}

// A cube texture loaded from its description and a 6144 x 1024 strip (argument 0): decoding, cutting six faces,
// their mip chains and the uploads; against decoding the strip alone (argument 1).
void BM_GraphicsTextureCubeFromStrip(benchmark::State& state)
{
    ResourceCache* cache = CubeStripCache();
    if (!cache)
    {
        state.SkipWithError("no window (run on a display)");
        return;
    }
    const bool decodeOnly = state.range(0) != 0;
    for (auto _ : state)
    {
        if (decodeOnly)
        {
            SharedPtr<Image> image = cache->GetTempResource<Image>("Strip.png");
            if (!image || image->GetWidth() != 6144)
                state.SkipWithError("the strip did not load");
        }
        else
        {
            SharedPtr<TextureCube> cube = cache->GetTempResource<TextureCube>("Strip.xml");
            glFinish();
            if (!cube || cube->GetWidth() != 1024 || cube->GetMemoryUse() < 6u * 1024 * 1024 * 3)
                state.SkipWithError("the cube did not load");
        }
    }
}

BENCHMARK(BM_GraphicsTextureCubeFromStrip)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}
