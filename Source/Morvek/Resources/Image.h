// Image resource: plain 8-bit pixels or the untouched levels of a block-compressed texture file.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/Decompress.h>
#include <Morvek/Resources/Resource.h>

#include <cstdint>

struct SDL_Surface;

namespace Morvek
{

/// Largest width, height or depth an image accepts, from a file header or from SetSize.
static constexpr int MAX_IMAGE_DIMENSION = 65536;
/// Largest pixel or level data an image holds, in bytes; memory use and stream positions are 32-bit.
static constexpr uint64_t MAX_IMAGE_DATA_SIZE = 0x7fffffffu;

/// One mip level of a compressed image, pointing into the image's data.
struct CompressedLevel
{
    /// Decode the level into 8-bit RGBA pixels (width * height * depth * 4 bytes for DXT, one slice
    /// for ETC1 and PVRTC). False for a missing level and for CF_NONE and CF_RGBA.
    bool Decompress(unsigned char* dest) const;

    /// Start of the level's bytes; null when the image data does not hold the whole level.
    unsigned char* data_ = nullptr;
    CompressedFormat format_ = CF_NONE;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
    /// Bytes per block; bits per pixel for PVRTC.
    unsigned blockSize_ = 0;
    unsigned dataSize_ = 0;
    /// Bytes per row of blocks.
    unsigned rowSize_ = 0;
    /// Rows of blocks.
    unsigned rows_ = 0;
};

/// Pixel data in a 2D or 3D grid of 1 to 4 byte-sized components, or the level data of a DDS, KTX or
/// PVR file kept as stored so that textures upload it unchanged.
class Image : public Resource
{
    MORVEK_RESOURCE(Image, Resource);

public:
    explicit Image(Context* context);
    ~Image() override;

    /// Read a DDS, KTX or PVR file, or any file the image decoder knows. On failure the image is unchanged and
    /// GetLoadError may say why.
    bool BeginLoad(Deserializer& source) override;
    /// Write as PNG.
    bool Save(Serializer& dest) const override;

    /// New 2D plain data (contents undefined until written). False for bad sizes; keeps the data when
    /// nothing changes.
    bool SetSize(int width, int height, unsigned components);
    bool SetSize(int width, int height, int depth, unsigned components);
    /// Copy width * height * depth * components bytes in.
    void SetData(const unsigned char* pixelData);
    void SetPixel(int x, int y, const Color& color);
    void SetPixel(int x, int y, int z, const Color& color);
    /// Colour packed with red in the lowest byte.
    void SetPixelInt(int x, int y, unsigned color);
    void SetPixelInt(int x, int y, int z, unsigned color);
    void Clear(const Color& color);
    void ClearInt(unsigned color);
    /// Load a 16x16x16 colour lookup table from 16 square RGB slices laid side by side.
    bool LoadColorLUT(Deserializer& source);
    /// Mirror left to right; plain and DXT images only, 2D only.
    bool FlipHorizontal();
    /// Mirror top to bottom; plain and DXT images only, 2D only.
    bool FlipVertical();
    /// Bilinear resampling of a plain 2D image.
    bool Resize(int width, int height);
    /// Build the chain of next levels down to 1x1.
    void PrecomputeMipLevels();

    bool SavePNG(const String& fileName) const;
    bool SaveBMP(const String& fileName) const;
    bool SaveTGA(const String& fileName) const;
    bool SaveJPG(const String& fileName, int quality) const;

    /// Opaque black outside the data or for compressed images; x and y clamp to the edges.
    Color GetPixel(int x, int y) const;
    Color GetPixel(int x, int y, int z) const;
    /// 0xff000000 where GetPixel gives black for lack of a pixel.
    unsigned GetPixelInt(int x, int y) const;
    unsigned GetPixelInt(int x, int y, int z) const;
    /// Sample slice 0 at normalised coordinates.
    Color GetPixelBilinear(float x, float y) const;
    /// Sample between slices at normalised coordinates.
    Color GetPixelTrilinear(float x, float y, float z) const;
    /// The next smaller mip level of a plain image (a new image unless precomputed); null if compressed.
    SharedPtr<Image> GetNextLevel() const;
    /// Describe level index of a compressed image; a default level otherwise.
    CompressedLevel GetCompressedLevel(unsigned index) const;
    /// Copy of a rectangle of a 2D image; null for a bad rectangle.
    Image* GetSubimage(const IntRect& rect) const;
    /// SDL surface of a plain 2D RGB or RGBA image (the whole image for an empty or bad rectangle),
    /// owned by the caller.
    SDL_Surface* CreateSDLSurface(const IntRect& rect = IntRect()) const;

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetDepth() const { return depth_; }
    unsigned GetComponents() const { return components_; }
    CompressedFormat GetCompressedFormat() const { return compressedFormat_; }
    unsigned GetNumCompressedLevels() const { return numCompressedLevels_; }
    bool IsCompressed() const { return compressedFormat_ != CF_NONE; }
    unsigned char* GetData() const { return data_.Get(); }
    /// Why the last BeginLoad or LoadColorLUT failed, when the reason is known ("the file ends within its pixel
    /// data", ...); empty after success.
    const String& GetLoadError() const { return loadError_; }

private:
    bool LoadDds(Deserializer& source);
    bool LoadKtx(Deserializer& source);
    bool LoadPvr(Deserializer& source);
    bool LoadDecoded(Deserializer& source);
    /// Fail a load with its reason.
    bool Refuse(const String& reason);
    /// Take over loaded compressed data as a whole.
    void SetCompressed(SharedArrayPtr<unsigned char> data, unsigned dataSize, CompressedFormat format, int width,
        int height, int depth, unsigned components, unsigned levels);
    /// Bilinear sample of one slice at pixel coordinates already scaled and clamped.
    Color SampleSlice(float fx, float fy, int z) const;
    bool FlipCompressed(bool vertical);
    /// Whether there are plain pixels to write.
    bool CanSave() const;
    /// The same, and the file system (when there is one) allows the file's directory.
    bool CanSave(const String& fileName) const;

    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
    unsigned components_ = 0;
    unsigned numCompressedLevels_ = 0;
    CompressedFormat compressedFormat_ = CF_NONE;
    SharedArrayPtr<unsigned char> data_;
    SharedPtr<Image> nextLevel_;
    String loadError_;
};

}
