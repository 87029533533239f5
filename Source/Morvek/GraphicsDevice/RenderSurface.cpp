#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture.h>

#include <GL/glew.h>

namespace Morvek
{

RenderSurface::RenderSurface(Texture* parentTexture) : parentTexture_(parentTexture), target_(GL_TEXTURE_2D) {}

RenderSurface::~RenderSurface() { Release(); }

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
