// Graphics: render targets and the pooled framebuffers they are drawn through, bound before the next draw.
#include <Morvek/GraphicsDevice/Graphics.h>

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>

#include <GL/glew.h>

namespace Morvek
{

// Only records the binding and marks the framebuffer state dirty; the OpenGL attachment work waits
// for the next PrepareDraw. An index of 4 or more, or the surface already bound there, changes
// nothing.
void Graphics::SetRenderTarget(unsigned index, RenderSurface* surface)
{
    if (index >= MAX_RENDERTARGETS || surface == renderTargets_[index])
        return;
    renderTargets_[index] = surface;
    if (surface)
    {
        // A texture cannot be sampled while it is rendered to: its backup takes its place.
        Texture* parent = surface->GetParentTexture();
        // Every unit holding the target's texture is switched, not just the first, so the same
        // texture bound on several units is replaced on all of them.
        for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
        {
            if (textures_[i] == parent)
                SetTexture(i, parent->GetBackupTexture());
        }
    }
    impl_->fboDirty_ = true;
}

// A null texture unbinds the slot, like ResetRenderTarget.
void Graphics::SetRenderTarget(unsigned index, Texture2D* texture)
{
    SetRenderTarget(index, texture ? texture->GetRenderSurface() : nullptr);
}

// When colour target 0 is set and no depth surface is given, a depth-stencil texture of the same
// size is taken from depthTextures_, created on first need and kept for reuse. Targets wider or
// taller than the window get none and stay without depth.
void Graphics::SetDepthStencil(RenderSurface* surface)
{
    // OpenGL cannot pair a texture target with the window's depth buffer: take a shared one of the size.
    if (renderTargets_[0] && !surface)
    {
        const int width = renderTargets_[0]->GetWidth();
        const int height = renderTargets_[0]->GetHeight();
        if (width <= width_ && height <= height_)
        {
            // Width in the high 16 bits, height in the low: 512x256 gives 0x02000100.
            const unsigned key = ((unsigned)width << 16) | (unsigned)height;
            HashMap<unsigned, SharedPtr<Texture2D>>::Iterator i = depthTextures_.Find(key);
            if (i != depthTextures_.End())
                surface = i->second_->GetRenderSurface();
            else
            {
                SharedPtr<Texture2D> depthTexture(new Texture2D(GetContext()));
                depthTexture->SetSize(width, height, GetDepthStencilFormat(), TEXTURE_DEPTHSTENCIL);
                depthTextures_[key] = depthTexture;
                surface = depthTexture->GetRenderSurface();
            }
        }
    }
    // The shared depth texture found for the same size is the same surface, so repeated calls mark
    // nothing dirty.
    if (surface != depthStencil_)
    {
        depthStencil_ = surface;
        impl_->fboDirty_ = true;
    }
}

void Graphics::SetDepthStencil(Texture2D* texture) { SetDepthStencil(texture ? texture->GetRenderSurface() : nullptr); }

void Graphics::ResetRenderTarget(unsigned index) { SetRenderTarget(index, (RenderSurface*)nullptr); }

void Graphics::ResetDepthStencil() { SetDepthStencil((RenderSurface*)nullptr); }

void Graphics::ResetRenderTargets()
{
    for (unsigned i = 0; i < MAX_RENDERTARGETS; ++i)
        ResetRenderTarget(i);
    ResetDepthStencil();
    // The viewport goes back to the whole window along with the targets.
    SetViewport(IntRect(0, 0, width_, height_));
}

// Must run before each draw so that the bindings set since the last draw reach OpenGL; with
// nothing changed it returns at once. With no colour or depth target the window's framebuffer is
// bound and the device's own sRGB setting applies.
void Graphics::PrepareDraw()
{
    if (!impl_->fboDirty_)
        return;
    impl_->fboDirty_ = false;

    bool noTargets = !depthStencil_;
    for (RenderSurface* target : renderTargets_)
    {
        if (target)
            noTargets = false;
    }
    if (noTargets)
    {
        if (impl_->boundFBO_ != impl_->systemFBO_)
        {
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, impl_->systemFBO_);
            impl_->boundFBO_ = impl_->systemFBO_;
        }
        SetSRGBWrite(sRGB_);
        return;
    }

    // Pooled by size and by the format of the first target (built in 64 bits).
    const IntVector2 size = GetRenderTargetDimensions();
    const RenderSurface* formatSource = renderTargets_[0] ? renderTargets_[0] : depthStencil_;
    const uint64_t format = formatSource ? formatSource->GetParentTexture()->GetFormat() : 0;
    // Format in the high 32 bits, width << 16 | height below: a 1024x768 target gives 0x04000300
    // in the low half. Each size and format pair gets its own framebuffer, whose cached
    // attachments then mostly match.
    const uint64_t key = (format << 32) | (((uint64_t)size.x << 16) | (uint64_t)size.y);
    HashMap<uint64_t, FrameBufferObject>::Iterator i = impl_->frameBuffers_.Find(key);
    if (i == impl_->frameBuffers_.End())
    {
        FrameBufferObject newFbo;
        glGenFramebuffersEXT(1, &newFbo.fbo_);
        i = impl_->frameBuffers_.Insert(key, newFbo);
    }
    FrameBufferObject& fbo = i->second_;
    // Keeps this framebuffer younger than FRAMEBUFFER_MAX_AGE so CleanupFramebuffers leaves it.
    fbo.useTimer_.Reset();

    if (impl_->boundFBO_ != fbo.fbo_)
    {
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo.fbo_);
        impl_->boundFBO_ = fbo.fbo_;
    }
    // The 0xffffffff start value never equals GL_NONE, so a new framebuffer always gets its read
    // buffer set once.
    if (fbo.readBuffers_ != GL_NONE)
    {
        glReadBuffer(GL_NONE);
        fbo.readBuffers_ = GL_NONE;
    }

    // Draw buffers name the bound targets only, so targets with gaps between them work.
    unsigned drawBufferMask = 0;
    for (unsigned j = 0; j < MAX_RENDERTARGETS; ++j)
    {
        if (renderTargets_[j])
            drawBufferMask |= 1u << j;
    }
    if (drawBufferMask != fbo.drawBuffers_)
    {
        // A depth-only framebuffer draws to no colour buffer.
        if (!drawBufferMask)
            glDrawBuffer(GL_NONE);
        else
        {
            GLenum drawBuffers[MAX_RENDERTARGETS];
            GLsizei count = 0;
            for (unsigned j = 0; j < MAX_RENDERTARGETS; ++j)
            {
                if (drawBufferMask & (1u << j))
                    drawBuffers[count++] = GL_COLOR_ATTACHMENT0_EXT + j;
            }
            glDrawBuffers(count, drawBuffers);
        }
        fbo.drawBuffers_ = drawBufferMask;
    }

    for (unsigned j = 0; j < MAX_RENDERTARGETS; ++j)
    {
        RenderSurface* target = renderTargets_[j];
        if (target)
        {
            Texture* texture = target->GetParentTexture();
            // A texture with pending sampler parameter changes gets them applied before it is
            // attached.
            ApplyParametersOnUnitZero(texture);
            // Attachment calls are made only when the cached surface differs, so an unchanged
            // framebuffer costs just the bind.
            if (fbo.colorAttachments_[j] != target)
            {
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + j, target->GetTarget(),
                    texture->GetGPUObjectName(), 0);
                fbo.colorAttachments_[j] = target;
            }
        }
        else if (fbo.colorAttachments_[j])
        {
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + j, GL_TEXTURE_2D, 0, 0);
            fbo.colorAttachments_[j] = nullptr;
        }
    }

    if (depthStencil_)
    {
        Texture* texture = depthStencil_->GetParentTexture();
        // The stencil attachment is set only when the texture has the device's depth-stencil
        // format; any other depth format gets stencil attachment 0.
        const bool hasStencil = texture->GetFormat() == GetDepthStencilFormat();
        const unsigned renderBuffer = depthStencil_->GetRenderBuffer();
        // A surface backed by a renderbuffer is attached as one; otherwise its texture is
        // attached.
        if (!renderBuffer)
        {
            ApplyParametersOnUnitZero(texture);
            if (fbo.depthAttachment_ != depthStencil_)
            {
                const unsigned name = texture->GetGPUObjectName();
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, name, 0);
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D,
                    hasStencil ? name : 0, 0);
                fbo.depthAttachment_ = depthStencil_;
            }
        }
        else if (fbo.depthAttachment_ != depthStencil_)
        {
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                renderBuffer);
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                hasStencil ? renderBuffer : 0);
            fbo.depthAttachment_ = depthStencil_;
        }
    }
    else if (fbo.depthAttachment_)
    {
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
        fbo.depthAttachment_ = nullptr;
    }

    // sRGB writes follow the texture of colour target 0; depth-only framebuffers use the device's
    // setting.
    const Texture* firstTexture = renderTargets_[0] ? renderTargets_[0]->GetParentTexture() : nullptr;
    SetSRGBWrite(firstTexture ? firstTexture->GetSRGB() : sRGB_);
}

// SetTextureForUpdate binds the texture on unit 0 so UpdateParameters can act on it; whatever unit
// 0 held before is then rebound. Does nothing when the parameters are not dirty.
void Graphics::ApplyParametersOnUnitZero(Texture* texture)
{
    if (!texture->GetParametersDirty())
        return;
    // Unit 0 may hold the texture of the draw being prepared: it is put back afterwards.
    Texture* previous = textures_[0];
    SetTextureForUpdate(texture);
    texture->UpdateParameters();
    SetTexture(0, previous);
}

void Graphics::SetSRGBWrite(bool enable)
{
    // Nothing happens when sRGB writes are unsupported or already in the asked state, so repeated
    // calls cost no OpenGL call.
    if (!sRGBWriteSupport_ || enable == impl_->sRGBWrite_)
        return;
    if (enable)
        glEnable(GL_FRAMEBUFFER_SRGB_EXT);
    else
        glDisable(GL_FRAMEBUFFER_SRGB_EXT);
    impl_->sRGBWrite_ = enable;
}

// The next PrepareDraw then re-evaluates every binding even if none changed.
void Graphics::MarkFBODirty() { impl_->fboDirty_ = true; }

void Graphics::CleanupFramebuffers(bool force)
{
    HashMap<uint64_t, FrameBufferObject>& frameBuffers = impl_->frameBuffers_;
    // With the device lost the framebuffer names are no longer valid, so the pool is only emptied,
    // without delete calls.
    if (IsDeviceLost())
    {
        impl_->boundFBO_ = 0;
        frameBuffers.Clear();
        return;
    }
    for (HashMap<uint64_t, FrameBufferObject>::Iterator i = frameBuffers.Begin(); i != frameBuffers.End();)
    {
        FrameBufferObject& fbo = i->second_;
        // The bound framebuffer is never deleted; others go when force is set or after more than
        // 2000 ms unused.
        if (fbo.fbo_ != impl_->boundFBO_ && (force || fbo.useTimer_.GetMSec(false) > FRAMEBUFFER_MAX_AGE))
        {
            glDeleteFramebuffersEXT(1, &fbo.fbo_);
            // Erase returns the following entry, so the loop advances only in the else branch.
            i = frameBuffers.Erase(i);
        }
        else
            ++i;
    }
}

void Graphics::ReleaseFramebuffers()
{
    HashMap<uint64_t, FrameBufferObject>& frameBuffers = impl_->frameBuffers_;
    // The window's framebuffer is bound first so none of the deleted ones is left bound.
    if (!IsDeviceLost())
    {
        if (impl_->boundFBO_ != impl_->systemFBO_)
            glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, impl_->systemFBO_);
        for (HashMap<uint64_t, FrameBufferObject>::Iterator i = frameBuffers.Begin(); i != frameBuffers.End(); ++i)
            glDeleteFramebuffersEXT(1, &i->second_.fbo_);
    }
    frameBuffers.Clear();
    impl_->boundFBO_ = impl_->systemFBO_;
    // boundFBO_ now names the window and the dirty flag makes the next PrepareDraw rebuild a
    // framebuffer for any targets still set.
    impl_->fboDirty_ = true;
}

// Removes the surface from every pooled framebuffer's colour and depth attachments; a null or
// unattached surface returns without touching OpenGL.
void Graphics::CleanupRenderSurface(RenderSurface* surface)
{
    if (!surface)
        return;
    HashMap<uint64_t, FrameBufferObject>& frameBuffers = impl_->frameBuffers_;
    // A surface attached nowhere (a new one, say) leaves pending bindings pending.
    bool attached = false;
    for (HashMap<uint64_t, FrameBufferObject>::Iterator i = frameBuffers.Begin(); i != frameBuffers.End() && !attached;
         ++i)
    {
        const FrameBufferObject& fbo = i->second_;
        attached = fbo.depthAttachment_ == surface;
        for (RenderSurface* attachment : fbo.colorAttachments_)
            attached = attached || attachment == surface;
    }
    if (!attached)
        return;

    const bool lost = IsDeviceLost();
    // Pending binding changes are applied first so impl_->boundFBO_ is current; it is the binding
    // restored at the end.
    if (!lost)
        PrepareDraw();

    // bound follows the temporary binds made while detaching, leaving impl_->boundFBO_ as it was.
    unsigned bound = impl_->boundFBO_;
    for (HashMap<uint64_t, FrameBufferObject>::Iterator i = frameBuffers.Begin(); i != frameBuffers.End(); ++i)
    {
        FrameBufferObject& fbo = i->second_;
        for (unsigned j = 0; j < MAX_RENDERTARGETS; ++j)
        {
            if (fbo.colorAttachments_[j] != surface)
                continue;
            // With the device lost only the cached pointers are cleared.
            if (!lost)
            {
                if (bound != fbo.fbo_)
                {
                    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo.fbo_);
                    bound = fbo.fbo_;
                }
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT + j, GL_TEXTURE_2D, 0, 0);
            }
            fbo.colorAttachments_[j] = nullptr;
            // The draw buffers are set again at the next use.
            fbo.drawBuffers_ = 0xffffffff;
        }
        if (fbo.depthAttachment_ == surface)
        {
            if (!lost)
            {
                if (bound != fbo.fbo_)
                {
                    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, fbo.fbo_);
                    bound = fbo.fbo_;
                }
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
                glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT, GL_TEXTURE_2D, 0, 0);
            }
            fbo.depthAttachment_ = nullptr;
        }
    }
    // Restores the framebuffer that was bound before, if a temporary bind changed it.
    if (bound != impl_->boundFBO_)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, impl_->boundFBO_);
}

bool Graphics::ResolveToTexture(Texture2D* destination, const IntRect& viewport)
{
    // Returns false for a null destination or a texture without a render surface, copying nothing.
    if (!destination || !destination->GetRenderSurface())
        return false;

    IntRect rect = viewport;
    // An empty or inverted rectangle grows to one pixel: left 10, right 10 becomes right 11. Each
    // edge is then clamped to the window.
    if (rect.right <= rect.left)
        rect.right = rect.left + 1;
    if (rect.bottom <= rect.top)
        rect.bottom = rect.top + 1;
    rect.left = Clamp(rect.left, 0, width_);
    rect.right = Clamp(rect.right, 0, width_);
    rect.top = Clamp(rect.top, 0, height_);
    rect.bottom = Clamp(rect.bottom, 0, height_);
    // A copy larger than the texture would fail as a whole: what does not fit is left out.
    const int width = Min(rect.Width(), destination->GetWidth());
    const int height = Min(rect.Height(), destination->GetHeight());

    ResetRenderTargets();
    SetTextureForUpdate(destination);
    // OpenGL counts rows from the bottom, so the source y is height_ - rect.bottom: with a
    // 600-pixel window and bottom 300 the copy starts at row 300. Unit 0 is left empty afterwards.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rect.left, height_ - rect.bottom, width, height);
    SetTexture(0, nullptr);
    return true;
}

RenderSurface* Graphics::GetRenderTarget(unsigned index) const
{
    // An index of 4 or more returns null.
    return index < MAX_RENDERTARGETS ? renderTargets_[index] : nullptr;
}

// Colour target 0 decides the size, then the depth surface, then the window.
IntVector2 Graphics::GetRenderTargetDimensions() const
{
    if (renderTargets_[0])
        return IntVector2(renderTargets_[0]->GetWidth(), renderTargets_[0]->GetHeight());
    if (depthStencil_)
        return IntVector2(depthStencil_->GetWidth(), depthStencil_->GetHeight());
    return IntVector2(width_, height_);
}

}
