// Shared set-up of the texture tests: a window, a resource cache over a temporary folder, and image fixtures
// made in the tests (plain pixels, PNG files, DDS containers).
#pragma once

#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>

#include <Common/GraphicsHarness.h>
#include <Common/TempDirectory.h>

#include <cstdint>
#include <string>
#include <vector>

namespace MorvekTest
{
inline namespace GraphicsDeviceSupport
{

using Bytes = std::vector<unsigned char>;

constexpr uint32_t FOURCC_DXT1 = 0x31545844;
constexpr uint32_t FOURCC_DXT5 = 0x35545844;

/// A DDS file of block-compressed levels: the 128-byte header, then the levels' blocks.
Bytes MakeDds(uint32_t width, uint32_t height, uint32_t fourCC, uint32_t levels, const Bytes& blocks);
/// A DDS file of one level of 32-bit RGBA pixels (depth 1 for a 2D image), the pixels in R, G, B, A order.
Bytes MakeRgbaDds(uint32_t width, uint32_t height, uint32_t depth, const Bytes& pixels);
/// Bytes of a block-compressed chain from width x height down to 1 x 1.
size_t ChainBytes(int width, int height, unsigned blockSize, unsigned levels);
/// Bytes where every one differs from its neighbours.
Bytes Pseudorandom(size_t count, unsigned seed);
/// The pixel bytes of a plain image.
Bytes Pixels(const Morvek::Image& image);
/// A whole mip level of a bound-able texture target read back with glGetTexImage (the target is a cube face
/// for cube textures) in the texture's own external format; size is the level's byte count.
Bytes ReadLevel(Morvek::Graphics& graphics, Morvek::Texture& texture, unsigned target, unsigned level, size_t size);

/// A 32 x 32 window, FileSystem and ResourceCache with the fixture's temporary folder as its resource directory.
class TextureFileTest : public GraphicsTest
{
protected:
    void SetUp() override;

    /// A plain image whose every byte differs from its neighbours.
    Morvek::SharedPtr<Morvek::Image> MakeImage(int width, int height, unsigned components, unsigned seed = 7);
    Morvek::SharedPtr<Morvek::Image> LoadImage(const Bytes& file);
    /// Save as PNG into the resource directory, creating its folders.
    void SavePng(const Morvek::Image& image, const std::string& name);
    void WriteBytes(const std::string& name, const Bytes& bytes);

    TempDirectory dir_;
    Morvek::SharedPtr<Morvek::ResourceCache> cache_;
};

}
}
