// Volume texture, loaded from an XML description naming a volume image or a colour lookup table.
#pragma once

#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture.h>

namespace Morvek
{

class Image;
class XMLFile;

/// A 3D texture. Its description file holds a "volume" element naming an image with depth, or a "colorlut"
/// element naming a 256 x 16 RGB image of 16 slices side by side (a 16 x 16 x 16 colour lookup table).
class Texture3D : public Texture
{
    MORVEK_RESOURCE(Texture3D, Texture);

public:
    explicit Texture3D(Context* context);
    ~Texture3D() override;

    /// Read the description and load the image it names (with its mip levels on the loader thread).
    bool BeginLoad(Deserializer& source) override;
    /// Apply the description's sampling parameters and upload the image.
    bool EndLoad() override;

    /// Size and format the texture and create it with undefined contents; render targets get a surface.
    bool SetSize(int width, int height, int depth, unsigned format, TextureUsage usage = TEXTURE_STATIC);
    /// Upload a box of a mip level. Compressed boxes start on 4 x 4 blocks. While the device is lost the data
    /// is only marked pending.
    bool SetData(unsigned level, int x, int y, int z, int width, int height, int depth, const void* data);
    /// Size, format and fill the texture from a volume image, as 2D textures do from plain images.
    bool SetData(SharedPtr<Image> image, bool useAlpha = false);
    RenderSurface* GetRenderSurface() const { return renderSurface_; }

    bool Create() override;
    /// Forget the texture, then the surface's renderbuffer.
    void OnDeviceLost() override;
    /// Delete the texture, unbinding it from every unit, and release the surface.
    void Release() override;

private:
    /// Queue an always-updated surface for rendering.
    void QueueAlwaysUpdatedSurfaces() override;

    SharedPtr<RenderSurface> renderSurface_;
    SharedPtr<Image> loadImage_;
    SharedPtr<XMLFile> loadParameters_;
};

}
