// A texture (or one face of it) as a render target.
#pragma once

#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

class Graphics;
class Texture;

/// Makes a texture a render target. A packed depth-stencil surface renders into a renderbuffer of its own
/// instead of the texture.
class RenderSurface : public RefCounted
{
public:
    explicit RenderSurface(Texture* parentTexture);
    /// Releases the surface, so that nothing keeps it bound.
    ~RenderSurface() override;

    /// Make a renderbuffer of that size and format to render into; false without a graphics device.
    bool CreateRenderBuffer(int width, int height, unsigned format);
    /// Unbind the surface everywhere the device has it and delete the renderbuffer.
    void Release();
    /// The context is gone: unbind the surface and forget the renderbuffer (it died with the context).
    void OnDeviceLost();
    /// The parent texture is being destroyed: release, and leave the surface (if still referenced) empty.
    void OnParentDestroyed();

    Texture* GetParentTexture() const { return parentTexture_; }
    /// OpenGL target attached: GL_TEXTURE_2D, or the face of a cube texture.
    unsigned GetTarget() const { return target_; }
    void SetTarget(unsigned target) { target_ = target; }
    /// OpenGL renderbuffer; 0 when the surface renders into its texture.
    unsigned GetRenderBuffer() const { return renderBuffer_; }
    int GetWidth() const;
    int GetHeight() const;
    TextureUsage GetUsage() const;

private:
    Graphics* GetGraphics() const;
    /// Take the surface off the device's targets and out of every pooled framebuffer.
    void Unbind(Graphics* graphics);

    Texture* parentTexture_;
    unsigned target_;
    unsigned renderBuffer_ = 0;
};

}
