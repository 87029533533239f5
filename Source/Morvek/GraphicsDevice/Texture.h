// Base of the texture resources: format, size, mip levels and sampling parameters.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Resources/Resource.h>

#include <cstdint>
#include <functional>

namespace Morvek
{

class Image;
class RenderSurface;
class XMLElement;
class XMLFile;

/// Most top mip levels a texture quality may skip.
static constexpr unsigned MAX_MIPS_TO_SKIP = 15;

/// A texture resource owning an OpenGL texture. Sampling parameters are applied lazily: setters mark them
/// dirty and binding the texture applies them. The format arithmetic of uploads and read-backs lives here.
class Texture : public Resource, public GPUObject
{
    MORVEK_RESOURCE(Texture, Resource);

public:
    explicit Texture(Context* context);
    ~Texture() override;

    /// Create the OpenGL texture from the stored size and format; the base has nothing to create.
    virtual bool Create();
    /// Rebuild after a context loss: reload from the resource's file when there is one, else come back
    /// empty with the data marked lost.
    void OnDeviceReset() override;

    /// Mip levels of the next Create; 0 for a full chain.
    void SetNumLevels(unsigned levels);
    void SetFilterMode(TextureFilterMode mode);
    void SetAddressMode(TextureCoordinate coord, TextureAddressMode mode);
    void SetBorderColor(const Color& color);
    /// Sample with depth comparison (shadow maps).
    void SetShadowCompare(bool enable);
    /// Sample as sRGB; kept only when the device supports sRGB textures. Re-creates the texture.
    void SetSRGB(bool enable);
    /// Texture sampled in this one's place while it is being rendered to.
    void SetBackupTexture(Texture* texture);
    /// Top mip levels to skip at a texture quality (0 to 2, others ignored), clamped to 0..MAX_MIPS_TO_SKIP; a
    /// higher quality never skips more than a lower.
    void SetMipsToSkip(int quality, int toSkip);
    /// Read sampling parameters from the root element of a parameter file; nothing for null.
    void SetParameters(XMLFile* file);
    /// Read sampling parameters from the children of an element: "address", "border", "filter", "mipmap",
    /// "quality" and "srgb". Unknown modes fall back to wrap and the default filter; other elements are
    /// skipped.
    void SetParameters(const XMLElement& element);
    /// When the resources of a type use more memory than the cache's budget for it, release the unused
    /// materials (and with them their textures' last references).
    void CheckTextureBudget(StringHash type);
    /// Apply the sampling parameters at the next bind.
    void SetParametersDirty();
    /// Apply the sampling parameters to the bound texture.
    void UpdateParameters();

    TextureUsage GetUsage() const { return usage_; }
    /// OpenGL texture target.
    unsigned GetTarget() const { return target_; }
    /// OpenGL internal format.
    unsigned GetFormat() const { return format_; }
    bool IsCompressed() const;
    unsigned GetLevels() const { return levels_; }
    unsigned GetRequestedLevels() const { return requestedLevels_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetDepth() const { return depth_; }
    bool GetParametersDirty() const { return parametersDirty_; }
    TextureFilterMode GetFilterMode() const { return filterMode_; }
    TextureAddressMode GetAddressMode(TextureCoordinate coord) const { return addressModes_[coord]; }
    const Color& GetBorderColor() const { return borderColor_; }
    bool GetShadowCompare() const { return shadowCompare_; }
    bool GetSRGB() const { return sRGB_; }
    Texture* GetBackupTexture() const { return backupTexture_; }
    /// 0 for a quality above 2.
    int GetMipsToSkip(int quality) const;
    /// Size of a mip level, at least 1; 0 beyond the level count.
    int GetLevelWidth(unsigned level) const;
    int GetLevelHeight(unsigned level) const;
    int GetLevelDepth(unsigned level) const;
    /// Bytes of one row of the format (a row of 4 x 4 blocks when compressed).
    unsigned GetRowDataSize(int width) const;
    /// Bytes of a 2D region of the format.
    unsigned GetDataSize(int width, int height) const;
    /// Bytes of a 3D region of the format.
    unsigned GetDataSize(int width, int height, int depth) const;
    /// The sRGB counterpart of a format when this texture samples sRGB on a device that supports it.
    unsigned GetSRGBFormat(unsigned format) const;

    /// OpenGL component type of uploads of a format.
    static unsigned GetDataType(unsigned format);
    /// OpenGL pixel format of uploads of a format.
    static unsigned GetExternalFormat(unsigned format);

protected:
    /// What an image upload does to the texture: size it (or check it) for the first uploaded level, then
    /// fill each whole level. The kinds of texture differ only here.
    struct ImageUpload
    {
        std::function<bool(int width, int height, int depth, unsigned format)> size_;
        std::function<bool(unsigned level, int width, int height, int depth, const void* data)> level_;
    };

    /// How the start of loading from an XML description went.
    enum DescriptionLoad
    {
        /// Nothing to load into: no device (headless), or the device is lost (the data is marked pending).
        DESCRIPTION_SKIPPED,
        DESCRIPTION_FAILED,
        DESCRIPTION_LOADED
    };

    /// Start loading a volume or cube texture: forget the recorded dependencies and read the description.
    DescriptionLoad LoadDescription(Deserializer& source, SharedPtr<XMLFile>& description);
    /// The file an element's "name" attribute names; a name without a directory lies beside the texture.
    String GetDescribedFileName(const XMLElement& element) const;
    /// Report why loading this texture fails; returns false.
    bool FailLoad(const String& reason) const;
    /// Why an image this texture names did not load: "<what> 'name' was not found" or "... could not be
    /// decoded".
    String DescribeImageFailure(const char* what, const String& name) const;
    /// Upload a region of a mip level to a target of the texture (a cube face, or the texture's own target).
    /// Compressed regions start on 4 x 4 blocks; z and depth count only for volumes (0 and 1 otherwise).
    /// While the device is lost the data is only marked pending.
    bool UploadRegion(unsigned target, unsigned level, int x, int y, int z, int width, int height, int depth,
        const void* data);
    /// Upload an image with its mip chain: top levels skipped by the texture quality (stopping at 1 x 1, and
    /// for compressed images while a level holds a whole 4 x 4 block), plain images with a full chain,
    /// compressed levels as stored or decompressed to RGBA when the device cannot sample them. A
    /// one-component image is alpha with useAlpha, else luminance. Adds the uploaded bytes to uploadedBytes.
    bool UploadImage(SharedPtr<Image> image, bool useAlpha, const ImageUpload& upload, uint64_t& uploadedBytes);
    /// Whether sizing to these values may keep the current OpenGL texture: it exists with its storage made,
    /// the device has it, and the size, format, usage and level count would not change. Render targets and
    /// depth-stencils are always made anew (their surfaces start over).
    bool CanKeepStorage(int width, int height, int depth, unsigned format, TextureUsage usage) const;
    /// The texture quality the renderer set on the device; high without a device.
    int GetTextureQuality() const;
    /// Report a memory use to the resource cache, saturated at the largest 32-bit value.
    void SetMemoryUse64(uint64_t bytes);
    /// Unbind the texture from every unit and delete it (unless the device is lost), and forget its name.
    void DeleteTextureObject();
    /// Level count of a full mip chain of the stored size.
    unsigned GetFullLevelCount() const;
    /// Let go of a surface the texture replaces; a viewport holding it keeps a surface without a parent.
    static void DropSurface(SharedPtr<RenderSurface>& surface);
    /// Take a usage; a render target follows "RenderSurfaceUpdate" to queue its always-updated surfaces.
    void TakeUsage(TextureUsage usage);
    /// Take a usage for a texture of one surface: the old surface goes, and render targets and depth-stencils
    /// get a new one and sample clamped, unfiltered and from one level.
    void TakeUsage(TextureUsage usage, SharedPtr<RenderSurface>& surface);
    /// Queue the surfaces that update every frame; on "RenderSurfaceUpdate".
    virtual void QueueAlwaysUpdatedSurfaces() {}
    /// Queue a surface's update when it updates every frame.
    static void QueueIfUpdatedAlways(RenderSurface* surface);

    TextureUsage usage_ = TEXTURE_STATIC;
    unsigned target_ = 0;
    unsigned format_ = 0;
    unsigned levels_ = 0;
    unsigned requestedLevels_ = 0;
    int width_ = 0;
    int height_ = 0;
    int depth_ = 0;
    bool shadowCompare_ = false;
    bool parametersDirty_ = true;
    TextureFilterMode filterMode_ = FILTER_DEFAULT;
    TextureAddressMode addressModes_[MAX_COORDS];
    unsigned mipsToSkip_[MAX_TEXTURE_QUALITY_LEVELS];
    Color borderColor_;
    bool sRGB_ = false;
    /// The last Create made the OpenGL texture with all its storage.
    bool storageCreated_ = false;
    SharedPtr<Texture> backupTexture_;

private:
    void HandleRenderSurfaceUpdate(StringHash eventType, VariantMap& eventData);
};

}
