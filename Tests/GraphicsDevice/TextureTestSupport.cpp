/*
 * Builds the texture tests' inputs and reads their results. DdsHeader writes a 128-byte DDS header
 * in little-endian fields, which MakeDds and MakeRgbaDds complete and follow with payload bytes.
 * ChainBytes sizes a block-compressed chain for such a payload, Pseudorandom fills pixels from a
 * seed, and ReadLevel reads a level back from OpenGL for comparison. TextureFileTest opens a
 * window before registering FileSystem and the ResourceCache, and points the cache at its
 * temporary folder, so files written with WriteBytes or SavePng can be loaded by name.
 */
#include "TextureTestSupport.h"

#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <GL/glew.h>

#include <cstring>

using namespace Morvek;

namespace MorvekTest
{
inline namespace GraphicsDeviceSupport
{

namespace
{

// Stores the value little-endian, lowest byte first, at offset..offset+3; the caller must have
// sized `data` to cover them.
void Put32(Bytes& data, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        data[offset + i] = (unsigned char)(value >> (8 * i));
}

Bytes DdsHeader(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels)
{
    // The header is zero-filled, so any field not written below reads as 0.
    Bytes file(128, 0);
    std::memcpy(file.data(), "DDS ", 4);
    Put32(file, 4, 124);
    Put32(file, 12, height);
    Put32(file, 16, width);
    Put32(file, 24, depth);
    Put32(file, 28, levels);
    Put32(file, 76, 32);
    return file;
}

}

Bytes MakeDds(uint32_t width, uint32_t height, uint32_t fourCC, uint32_t levels, const Bytes& blocks)
{
    // Depth 0 is written for compressed files.
    Bytes file = DdsHeader(width, height, 0, levels);
    Put32(file, 80, 0x4); // the pixel format names a four-character code
    Put32(file, 84, fourCC);
    file.insert(file.end(), blocks.begin(), blocks.end());
    return file;
}

Bytes MakeRgbaDds(uint32_t width, uint32_t height, uint32_t depth, const Bytes& pixels)
{
    Bytes file = DdsHeader(width, height, depth, 1);
    Put32(file, 80, 0x41); // RGB with alpha
    Put32(file, 88, 32);
    // The masks select R from the lowest byte of each little-endian 32-bit pixel, then G, B and A
    // in turn, matching R, G, B, A byte order.
    Put32(file, 92, 0x000000ff);
    Put32(file, 96, 0x0000ff00);
    Put32(file, 100, 0x00ff0000);
    Put32(file, 104, 0xff000000);
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

size_t ChainBytes(int width, int height, unsigned blockSize, unsigned levels)
{
    size_t total = 0;
    for (unsigned i = 0; i < levels; ++i)
    {
        // Each level halves both sides but never below 1, and a partial 4 x 4 block counts as a
        // whole one. For 8 x 8 with 8-byte blocks and 4 levels that is 32 + 8 + 8 + 8 = 56.
        const int w = std::max(width >> i, 1), h = std::max(height >> i, 1);
        total += (size_t)((w + 3) / 4) * ((h + 3) / 4) * blockSize;
    }
    return total;
}

Bytes Pseudorandom(size_t count, unsigned seed)
{
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^32. Each byte is bits 16..23 of the next state, so
        // the same seed always gives the same bytes.
        seed = seed * 1103515245u + 12345u;
        bytes[i] = (unsigned char)(seed >> 16);
    }
    return bytes;
}

Bytes Pixels(const Image& image)
{
    // The product is taken in size_t and counts every texel of every slice, one byte per
    // component.
    const size_t size = (size_t)image.GetWidth() * image.GetHeight() * image.GetDepth() * image.GetComponents();
    return Bytes(image.GetData(), image.GetData() + size);
}

Bytes ReadLevel(Graphics& graphics, Texture& texture, unsigned target, unsigned level, size_t size)
{
    // The buffer is pre-filled with 0xcd so bytes the read leaves unwritten do not pass as zeros.
    Bytes data(size, 0xcd);
    graphics.SetTextureForUpdate(&texture);
    // Compressed levels are read back as raw blocks; others are converted to the format's external
    // format and data type, the same pair used for uploads.
    if (texture.IsCompressed())
        glGetCompressedTexImage(target, (GLint)level, data.data());
    else
    {
        glGetTexImage(target, (GLint)level, Texture::GetExternalFormat(texture.GetFormat()),
            Texture::GetDataType(texture.GetFormat()), data.data());
    }
    // Unit 0 is unbound after the read so later binds by the test start from a known state.
    graphics.SetTexture(0, nullptr);
    return data;
}

void TextureFileTest::SetUp()
{
    GraphicsTest::SetUp();
    // The base set-up's fatal assertion only leaves that function, so this set-up has to return on
    // its own.
    if (HasFatalFailure())
        return;
    OpenWindow(32, 32);
    if (HasFatalFailure())
        return;
    // FileSystem is registered before the cache, which is then registered and also kept in cache_.
    context_->RegisterSubsystem(new FileSystem(context_));
    cache_ = new ResourceCache(context_);
    context_->RegisterSubsystem(cache_);
    // The temporary folder becomes a resource directory, so names passed to WriteBytes and SavePng
    // can be loaded through the cache.
    ASSERT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
}

SharedPtr<Image> TextureFileTest::MakeImage(int width, int height, unsigned components, unsigned seed)
{
    SharedPtr<Image> image(new Image(context_));
    EXPECT_TRUE(image->SetSize(width, height, components));
    // Size and data both count width x height x components bytes, so SetData reads exactly the
    // generated buffer.
    image->SetData(Pseudorandom((size_t)width * height * components, seed).data());
    return image;
}

SharedPtr<Image> TextureFileTest::LoadImage(const Bytes& file)
{
    SharedPtr<Image> image(new Image(context_));
    MemoryBuffer buffer(file.data(), (unsigned)file.size());
    // A failed load is reported, but the image is still returned so the test can go on.
    EXPECT_TRUE(image->Load(buffer));
    return image;
}

void TextureFileTest::SavePng(const Image& image, const std::string& name)
{
    // Writing an empty file first creates the folders of the name's path before SavePNG writes the
    // image over it.
    dir_.WriteFile(name, "");
    ASSERT_TRUE(image.SavePNG(String((dir_ / name).c_str())));
}

void TextureFileTest::WriteBytes(const std::string& name, const Bytes& bytes)
{
    // The bytes are copied unchanged into a string, so zero bytes inside binary data are kept.
    dir_.WriteFile(name, std::string(bytes.begin(), bytes.end()));
}

}
}
