// Two-dimensional texture, also as a render target or depth-stencil target.
#pragma once

#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture.h>

namespace Morvek
{

class Image;
class XMLFile;

/// A 2D texture. Render-target and depth-stencil textures carry a render surface; a packed depth-stencil
/// format makes the surface render into a renderbuffer and creates no OpenGL texture.
class Texture2D : public Texture
{
    MORVEK_RESOURCE(Texture2D, Texture);

public:
    explicit Texture2D(Context* context);
    ~Texture2D() override;

    /// Decode the image (and, on the loader thread, its mip levels) and find the parameter XML beside it.
    bool BeginLoad(Deserializer& source) override;
    /// Apply the parameters and upload the image.
    bool EndLoad() override;

    /// Size and format the texture and create it with undefined contents. Render targets and
    /// depth-stencil targets get a render surface, clamped addressing, nearest filtering and one level.
    bool SetSize(int width, int height, unsigned format, TextureUsage usage = TEXTURE_STATIC);
    /// Upload a region of a mip level. Compressed regions start on 4 x 4 blocks. While the device is lost
    /// the data is only marked pending.
    bool SetData(unsigned level, int x, int y, int width, int height, const void* data);
    /// Size, format and fill the texture from an image: top levels skipped by the texture quality, a full
    /// mip chain for plain images, block-compressed levels uploaded as they are or decompressed to RGBA when
    /// the device cannot sample them. A one-component image is alpha with useAlpha, else luminance.
    bool SetData(SharedPtr<Image> image, bool useAlpha = false);
    /// Read a whole mip level; dest must hold GetDataSize of the level.
    bool GetData(unsigned level, void* dest) const;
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
