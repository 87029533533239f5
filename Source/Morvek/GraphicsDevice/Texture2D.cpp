#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

#include <GL/glew.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace Morvek
{

namespace
{

/// The size of a texture object as the resource cache counts it, before any uploaded bytes.
constexpr uint64_t TEXTURE_OBJECT_MEMORY = 164;

unsigned ClampMemoryUse(uint64_t bytes)
{
    return bytes > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max() : (unsigned)bytes;
}

}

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
    if (usage == TEXTURE_RENDERTARGET)
        SubscribeToEvent(E_RENDERSURFACEUPDATE, MORVEK_HANDLER(Texture2D, HandleRenderSurfaceUpdate));
    else
        UnsubscribeFromEvent(E_RENDERSURFACEUPDATE);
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
    // Compared as differences, so that huge offsets cannot wrap past the checks.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x > levelWidth || y > levelHeight || width > levelWidth - x ||
        height > levelHeight - y)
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

bool Texture2D::SetData(SharedPtr<Image> image, bool useAlpha)
{
    if (!image)
        return false;
    Graphics* graphics = GetGraphics();
    if (!graphics)
        return false;
    uint64_t memoryUse = TEXTURE_OBJECT_MEMORY;
    const int quality = GetTextureQuality();

    if (image->IsCompressed())
    {
        const unsigned imageLevels = image->GetNumCompressedLevels();
        if (!imageLevels)
            return false;
        unsigned format = graphics->GetFormat(image->GetCompressedFormat());
        const bool decompress = format == 0;
        if (decompress)
            format = GL_RGBA;

        // Compressed levels keep at least one whole 4 x 4 block.
        unsigned skip = Min((unsigned)GetMipsToSkip(quality), imageLevels - 1);
        while (skip && ((image->GetWidth() >> skip) < 4 || (image->GetHeight() >> skip) < 4))
            --skip;
        SetNumLevels(Max(imageLevels - skip, 1u));
        if (!SetSize(image->GetWidth() >> skip, image->GetHeight() >> skip, format))
            return false;

        std::vector<unsigned char> rgba;
        for (unsigned i = 0; i < levels_ && i < imageLevels - skip; ++i)
        {
            const CompressedLevel level = image->GetCompressedLevel(i + skip);
            if (!level.data_)
                return false;
            if (!decompress)
            {
                if (!SetData(i, 0, 0, level.width_, level.height_, level.data_))
                    return false;
                memoryUse += (uint64_t)level.rows_ * level.rowSize_;
            }
            else
            {
                const uint64_t bytes = (uint64_t)level.width_ * (uint64_t)level.height_ * 4u;
                if (bytes > MAX_IMAGE_DATA_SIZE)
                    return false;
                // The first level is the largest: one buffer serves the whole chain.
                if (rgba.size() < bytes)
                    rgba.resize((size_t)bytes);
                if (!level.Decompress(rgba.data()) || !SetData(i, 0, 0, level.width_, level.height_, rgba.data()))
                    return false;
                memoryUse += bytes;
            }
        }
    }
    else
    {
        const unsigned components = image->GetComponents();
        if (components < 1 || components > 4 || !image->GetData())
            return false;
        // Skipping stops at 1 x 1: there is no smaller level to step to.
        for (int i = GetMipsToSkip(quality); i > 0 && (image->GetWidth() > 1 || image->GetHeight() > 1); --i)
        {
            image = image->GetNextLevel();
            if (!image)
                return false;
        }

        static const unsigned formats[] = {GL_LUMINANCE, GL_LUMINANCE_ALPHA, GL_RGB, GL_RGBA};
        const unsigned format = components == 1 && useAlpha ? GL_ALPHA : formats[components - 1];
        if (IsCompressed() && requestedLevels_ > 1)
            requestedLevels_ = 0;
        if (!SetSize(image->GetWidth(), image->GetHeight(), format) || !object_)
            return false;
        for (unsigned i = 0; i < levels_; ++i)
        {
            if (!SetData(i, 0, 0, image->GetWidth(), image->GetHeight(), image->GetData()))
                return false;
            memoryUse += (uint64_t)image->GetWidth() * (uint64_t)image->GetHeight() * components;
            if (i + 1 < levels_)
            {
                image = image->GetNextLevel();
                if (!image)
                    return false;
            }
        }
    }

    SetMemoryUse(ClampMemoryUse(memoryUse));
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

bool Texture2D::BeginLoad(Deserializer& source)
{
    Graphics* graphics = GetGraphics();
    // Headless there is nothing to upload to.
    if (!graphics)
        return true;
    if (graphics->IsDeviceLost())
    {
        dataPending_ = true;
        return true;
    }

    loadImage_ = new Image(context_);
    if (!loadImage_->Load(source))
    {
        loadImage_.Reset();
        return false;
    }
    // The loader thread does the box filtering so that the main thread only uploads.
    if (GetAsyncLoadState() == ASYNC_STATE_LOADING)
        loadImage_->PrecomputeMipLevels();

    loadParameters_.Reset();
    if (ResourceCache* cache = GetSubsystem<ResourceCache>())
        loadParameters_ = cache->GetTempResource<XMLFile>(ReplaceExtension(GetName(), ".xml"), false);
    return true;
}

bool Texture2D::EndLoad()
{
    Graphics* graphics = GetGraphics();
    if (!graphics || graphics->IsDeviceLost())
        return true;

    CheckTextureBudget(GetTypeStatic());
    SetParameters(loadParameters_);
    const bool success = SetData(loadImage_);
    loadImage_.Reset();
    loadParameters_.Reset();
    return success;
}

void Texture2D::HandleRenderSurfaceUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (renderSurface_ && renderSurface_->GetUpdateMode() == SURFACE_UPDATEALWAYS)
        renderSurface_->QueueUpdate();
}

int Texture2D::GetTextureQuality() const
{
    const Renderer* renderer = GetSubsystem<Renderer>();
    return renderer ? renderer->GetTextureQuality() : QUALITY_HIGH;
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
