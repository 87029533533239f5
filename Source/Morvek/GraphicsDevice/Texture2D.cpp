#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/Texture2D.h>

#include <GL/glew.h>

namespace Morvek
{

Texture2D::Texture2D(Context* context) : Texture(context)
{
    target_ = GL_TEXTURE_2D;
    RegisterWithGraphics();
}

Texture2D::~Texture2D()
{
    UnregisterFromGraphics();
    Release();
    if (renderSurface_)
        renderSurface_->OnParentDestroyed();
}

bool Texture2D::SetSize(int width, int height, unsigned format, TextureUsage usage)
{
    if (renderSurface_)
    {
        renderSurface_->OnParentDestroyed();
        renderSurface_.Reset();
    }
    usage_ = usage;
    if (usage == TEXTURE_RENDERTARGET || usage == TEXTURE_DEPTHSTENCIL)
    {
        renderSurface_ = new RenderSurface(this);
        addressModes_[COORD_U] = ADDRESS_CLAMP;
        addressModes_[COORD_V] = ADDRESS_CLAMP;
        filterMode_ = FILTER_NEAREST;
        requestedLevels_ = 1;
        parametersDirty_ = true;
    }
    width_ = width;
    height_ = height;
    format_ = format;
    return Create();
}

bool Texture2D::Create()
{
    Release();
    Graphics* graphics = GetGraphics();
    if (!graphics || width_ <= 0 || height_ <= 0)
        return false;
    if (graphics->IsDeviceLost())
        return true;

    const unsigned format = GetSRGBFormat(format_);
    if (format == Graphics::GetDepthStencilFormat())
    {
        // Packed depth-stencil renders into a renderbuffer; there is no texture to sample.
        if (!renderSurface_)
            return false;
        renderSurface_->CreateRenderBuffer(width_, height_, format);
        return true;
    }

    glGenTextures(1, &object_);
    graphics->SetTextureForUpdate(this);
    bool success = true;
    if (!IsCompressed())
    {
        ClearGLErrors();
        glTexImage2D(target_, 0, (GLint)format, width_, height_, 0, GetExternalFormat(format_), GetDataType(format_),
            nullptr);
        success = glGetError() == GL_NO_ERROR;
    }

    levels_ = requestedLevels_ ? requestedLevels_ : GetFullLevelCount();
    glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, (GLint)levels_ - 1);
    UpdateParameters();
    graphics->SetTexture(0, nullptr);
    return success;
}

bool Texture2D::SetData(unsigned level, int x, int y, int width, int height, const void* data)
{
    Graphics* graphics = GetGraphics();
    if (!object_ || !graphics || !data || level >= levels_)
        return false;
    if (graphics->IsDeviceLost())
    {
        dataPending_ = true;
        return true;
    }
    if (IsCompressed())
    {
        x &= ~3;
        y &= ~3;
    }
    const int levelWidth = GetLevelWidth(level);
    const int levelHeight = GetLevelHeight(level);
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > levelWidth || y + height > levelHeight)
        return false;

    graphics->SetTextureForUpdate(this);
    const bool whole = x == 0 && y == 0 && width == levelWidth && height == levelHeight;
    const unsigned format = GetSRGBFormat(format_);
    if (!IsCompressed())
    {
        if (whole)
            glTexImage2D(target_, (GLint)level, (GLint)format, width, height, 0, GetExternalFormat(format_),
                GetDataType(format_), data);
        else
            glTexSubImage2D(target_, (GLint)level, x, y, width, height, GetExternalFormat(format_),
                GetDataType(format_), data);
    }
    else if (whole)
        glCompressedTexImage2D(target_, (GLint)level, format, width, height, 0, (GLsizei)GetDataSize(width, height),
            data);
    else
        glCompressedTexSubImage2D(target_, (GLint)level, x, y, width, height, format,
            (GLsizei)GetDataSize(width, height), data);
    graphics->SetTexture(0, nullptr);
    return true;
}

bool Texture2D::GetData(unsigned level, void* dest) const
{
    Graphics* graphics = GetGraphics();
    if (!object_ || !graphics || !dest || level >= levels_ || graphics->IsDeviceLost())
        return false;
    graphics->SetTextureForUpdate(const_cast<Texture2D*>(this));
    if (IsCompressed())
        glGetCompressedTexImage(target_, (GLint)level, dest);
    else
        glGetTexImage(target_, (GLint)level, GetExternalFormat(format_), GetDataType(format_), dest);
    graphics->SetTexture(0, nullptr);
    return true;
}

void Texture2D::OnDeviceLost()
{
    GPUObject::OnDeviceLost();
    if (renderSurface_)
        renderSurface_->OnDeviceLost();
}

void Texture2D::Release()
{
    Graphics* graphics = GetGraphics();
    if (object_ && graphics)
    {
        if (!graphics->IsDeviceLost())
        {
            for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
            {
                if (graphics->GetTexture(i) == this)
                    graphics->SetTexture(i, nullptr);
            }
            glDeleteTextures(1, &object_);
        }
    }
    if (renderSurface_)
        renderSurface_->Release();
    object_ = 0;
}

}
