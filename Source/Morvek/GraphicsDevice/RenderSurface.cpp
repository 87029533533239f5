/*
 * Ties a render target to its parent texture: size, usage and the graphics device all come through
 * that texture, and a surface whose parent is gone reports zeros and no device. Viewports are held
 * strongly and linked surfaces weakly. QueueUpdate hands each viewport to the device once until
 * ResetUpdateQueued. Release and OnDeviceLost take the surface off every device binding.
 */
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/Renderer/Viewport.h>

#include <Morvek/Foundation/MathDefs.h>

#include <GL/glew.h>

namespace Morvek
{

RenderSurface::RenderSurface(Texture* parentTexture) : parentTexture_(parentTexture), target_(GL_TEXTURE_2D) {}

RenderSurface::~RenderSurface() { Release(); }

void RenderSurface::SetNumViewports(unsigned num) { viewports_.Resize(Min(num, MAX_SURFACE_VIEWPORTS)); }

void RenderSurface::SetViewport(unsigned index, Viewport* viewport)
{
    // Scripts reach this: an index near the top of the range must neither wrap nor allocate gigabytes.
    if (index >= MAX_SURFACE_VIEWPORTS)
        return;
    if (index >= viewports_.Size())
        viewports_.Resize(index + 1);
    viewports_[index] = viewport;
}

void RenderSurface::SetUpdateMode(RenderSurfaceUpdateMode mode) { updateMode_ = mode; }

void RenderSurface::SetLinkedRenderTarget(RenderSurface* surface)
{
    if (surface != this)
        linkedRenderTarget_ = surface;
}

void RenderSurface::SetLinkedDepthStencil(RenderSurface* surface)
{
    if (surface != this)
        linkedDepthStencil_ = surface;
}

// Queuing happens once until ResetUpdateQueued or WasUpdated, and a list of only empty slots
// queues nothing. Without a device, the surface still counts as queued.
void RenderSurface::QueueUpdate()
{
    if (updateQueued_)
        return;
    bool hasViewport = false;
    for (const SharedPtr<Viewport>& viewport : viewports_)
    {
        if (viewport)
        {
            hasViewport = true;
            break;
        }
    }
    if (!hasViewport)
        return;
    updateQueued_ = true;
    // The viewports held now are drawn, as the renderer's own queue would take them.
    if (Graphics* graphics = parentTexture_ ? parentTexture_->GetSubsystem<Graphics>() : nullptr)
    {
        const WeakPtr<RenderSurface> surface(this);
        for (const SharedPtr<Viewport>& viewport : viewports_)
        {
            if (viewport)
                graphics->QueueRenderSurfaceViewport(surface, WeakPtr<Viewport>(viewport));
        }
    }
}

void RenderSurface::ResetUpdateQueued() { updateQueued_ = false; }

Viewport* RenderSurface::GetViewport(unsigned index) const
{
    return index < viewports_.Size() ? viewports_[index].Get() : nullptr;
}

// Any earlier renderbuffer is released first, and the binding is set back to 0 after storage is
// allocated so it does not stay bound.
bool RenderSurface::CreateRenderBuffer(int width, int height, unsigned format)
{
    if (!GetGraphics())
        return false;
    Release();
    glGenRenderbuffersEXT(1, &renderBuffer_);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, renderBuffer_);
    glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, format, width, height);
    glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    return true;
}

// GL objects are touched only while the device is live. After a loss the handle is just zeroed.
void RenderSurface::Release()
{
    Graphics* graphics = GetGraphics();
    if (graphics && !graphics->IsDeviceLost())
    {
        Unbind(graphics);
        if (renderBuffer_)
            glDeleteRenderbuffersEXT(1, &renderBuffer_);
    }
    renderBuffer_ = 0;
}

void RenderSurface::OnDeviceLost()
{
    if (Graphics* graphics = GetGraphics())
        Unbind(graphics);
    renderBuffer_ = 0;
}

// Release runs while parentTexture_ is still set, because the device is reached through it.
void RenderSurface::OnParentDestroyed()
{
    Release();
    parentTexture_ = nullptr;
}

int RenderSurface::GetWidth() const { return parentTexture_ ? parentTexture_->GetWidth() : 0; }

int RenderSurface::GetHeight() const { return parentTexture_ ? parentTexture_->GetHeight() : 0; }

TextureUsage RenderSurface::GetUsage() const { return parentTexture_ ? parentTexture_->GetUsage() : TEXTURE_STATIC; }

Graphics* RenderSurface::GetGraphics() const { return parentTexture_ ? parentTexture_->GetGraphics() : nullptr; }

void RenderSurface::Unbind(Graphics* graphics)
{
    // Every render target slot is checked, since a surface may be bound in more than one.
    for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
    {
        if (graphics->GetRenderTarget(i) == this)
            graphics->ResetRenderTarget(i);
    }
    if (graphics->GetDepthStencil() == this)
        graphics->ResetDepthStencil();
    graphics->CleanupRenderSurface(this);
}

}
