// A texture (or one face of it) as a render target.
#pragma once

#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

class Graphics;
class Texture;
class Viewport;

/// Most viewports a render surface holds; indices at or above it are ignored.
static constexpr unsigned MAX_SURFACE_VIEWPORTS = 64;

/// Makes a texture a render target and carries the viewports the renderer draws into it. A packed
/// depth-stencil surface renders into a renderbuffer of its own instead of the texture.
class RenderSurface : public RefCounted
{
public:
    explicit RenderSurface(Texture* parentTexture);
    /// Releases the surface, so that nothing keeps it bound.
    ~RenderSurface() override;

    /// Resize the viewport list; new entries are empty. Counts above MAX_SURFACE_VIEWPORTS are capped.
    void SetNumViewports(unsigned num);
    /// Set a viewport, growing the list as needed; indices of MAX_SURFACE_VIEWPORTS or more are ignored.
    void SetViewport(unsigned index, Viewport* viewport);
    void SetUpdateMode(RenderSurfaceUpdateMode mode);
    /// A surface rendered together with this one; a surface linked to itself is ignored.
    void SetLinkedRenderTarget(RenderSurface* surface);
    /// The depth-stencil used when rendering this surface; a surface linked to itself is ignored.
    void SetLinkedDepthStencil(RenderSurface* surface);
    /// Ask for the viewports to be rendered this frame (once per frame); nothing without a viewport.
    void QueueUpdate();
    /// Start a new frame: the surface may be queued again.
    void ResetUpdateQueued();
    /// The renderer has drawn the surface: it may be queued again.
    void WasUpdated() { ResetUpdateQueued(); }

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
    unsigned GetNumViewports() const { return viewports_.Size(); }
    /// Null when out of range.
    Viewport* GetViewport(unsigned index) const;
    RenderSurfaceUpdateMode GetUpdateMode() const { return updateMode_; }
    RenderSurface* GetLinkedRenderTarget() const { return linkedRenderTarget_.Get(); }
    RenderSurface* GetLinkedDepthStencil() const { return linkedDepthStencil_.Get(); }
    /// Whether the surface was queued for rendering this frame.
    bool IsUpdateQueued() const { return updateQueued_; }

private:
    Graphics* GetGraphics() const;
    /// Take the surface off the device's targets and out of every pooled framebuffer.
    void Unbind(Graphics* graphics);

    Texture* parentTexture_;
    unsigned target_;
    unsigned renderBuffer_ = 0;
    Vector<SharedPtr<Viewport>> viewports_;
    WeakPtr<RenderSurface> linkedRenderTarget_;
    WeakPtr<RenderSurface> linkedDepthStencil_;
    RenderSurfaceUpdateMode updateMode_ = SURFACE_UPDATEVISIBLE;
    bool updateQueued_ = false;
};

}
