// Two-dimensional texture, also as a render target or depth-stencil target.
#pragma once

#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture.h>

namespace Morvek
{

/// A 2D texture. Render-target and depth-stencil textures carry a render surface; a packed depth-stencil
/// format makes the surface render into a renderbuffer and creates no OpenGL texture.
class Texture2D : public Texture
{
    MORVEK_RESOURCE(Texture2D, Texture);

public:
    explicit Texture2D(Context* context);
    ~Texture2D() override;

    /// Size and format the texture and create it with undefined contents. Render targets and
    /// depth-stencil targets get a render surface, clamped addressing, nearest filtering and one level.
    bool SetSize(int width, int height, unsigned format, TextureUsage usage = TEXTURE_STATIC);
    /// Upload a region of a mip level. Compressed regions start on 4 x 4 blocks. While the device is lost
    /// the data is only marked pending.
    bool SetData(unsigned level, int x, int y, int width, int height, const void* data);
    /// Read a whole mip level; dest must hold GetDataSize of the level.
    bool GetData(unsigned level, void* dest) const;
    RenderSurface* GetRenderSurface() const { return renderSurface_; }

    bool Create() override;
    /// Forget the texture, then the surface's renderbuffer.
    void OnDeviceLost() override;
    /// Delete the texture, unbinding it from every unit, and release the surface.
    void Release() override;

private:
    SharedPtr<RenderSurface> renderSurface_;
};

}
