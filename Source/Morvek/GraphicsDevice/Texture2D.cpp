/*
 * Implements the 2D texture. SetSize keeps the current OpenGL texture when nothing would change.
 * Otherwise it takes the usage and render surface and calls Create, which either allocates the
 * level-0 storage or, for the packed depth-stencil format, gives the size to the surface's
 * renderbuffer. Image uploads go through the base UploadImage, with one lambda that sizes through
 * SetSize and one that fills a level through the region SetData. Loading happens in two steps:
 * BeginLoad decodes the image and looks for a parameter XML beside it, and EndLoad applies the
 * parameters, uploads the image and then drops both.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

#include <GL/glew.h>

#include <cstdint>

namespace Morvek
{

namespace
{

/// The size of a texture object as the resource cache counts it, before any uploaded bytes.
constexpr uint64_t TEXTURE_OBJECT_MEMORY = 164;

}

Texture2D::Texture2D(Context* context) : Texture(context)
{
    // Every OpenGL call in this class passes target_, so it is fixed to the 2D target before the
    // texture registers with the device.
    target_ = GL_TEXTURE_2D;
    RegisterWithGraphics();
}

Texture2D::~Texture2D()
{
    // Unregister first so the device no longer reaches this object. The surface is a shared
    // pointer that may outlive the texture, so it is then told its parent is gone.
    UnregisterFromGraphics();
    Release();
    if (renderSurface_)
        renderSurface_->OnParentDestroyed();
}

bool Texture2D::SetSize(int width, int height, unsigned format, TextureUsage usage)
{
    // A new image of the same size and format is uploaded into the texture there is: making it anew would
    // allocate (and the driver clear) the storage of every level again.
    if (CanKeepStorage(width, height, depth_, format, usage))
        return true;
    // The usage is taken before the new size so that a render target or depth-stencil already has
    // its surface and single level when Create needs the surface for the renderbuffer case.
    TakeUsage(usage, renderSurface_);
    width_ = width;
    height_ = height;
    format_ = format;
    return Create();
}

bool Texture2D::Create()
{
    // The old texture and renderbuffer go first, so a Create that fails below leaves no stale
    // object behind.
    Release();
    Graphics* graphics = GetGraphics();
    if (!graphics || width_ <= 0 || height_ <= 0)
        return false;
    // A lost device gives success with nothing created; the device reset rebuilds the texture
    // later.
    if (graphics->IsDeviceLost())
        return true;

    // The internal format is the sRGB counterpart when sRGB sampling is on. The external format
    // and type still come from format_, because they describe the uploaded data.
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
    // Compressed formats get no level-0 allocation here, so storageCreated_ stays false for them
    // and CanKeepStorage will not keep their texture on the next SetSize.
    if (!IsCompressed())
    {
        // Old errors are cleared so that the check below sees only this allocation, for example an
        // out-of-memory from a very large size.
        ClearGLErrors();
        glTexImage2D(target_, 0, (GLint)format, width_, height_, 0, GetExternalFormat(format_), GetDataType(format_),
            nullptr);
        success = glGetError() == GL_NO_ERROR;
    }

    // For example, requestedLevels_ 3 keeps three levels and sets GL_TEXTURE_MAX_LEVEL to 2; a
    // value of 0 takes the full chain of the stored size.
    levels_ = requestedLevels_ ? requestedLevels_ : GetFullLevelCount();
    glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, (GLint)levels_ - 1);
    UpdateParameters();
    graphics->SetTexture(0, nullptr);
    storageCreated_ = success && !IsCompressed();
    return success;
}

bool Texture2D::SetData(unsigned level, int x, int y, int width, int height, const void* data)
{
    // A 2D region is passed as a depth-1 region at z 0, which is the form UploadRegion expects for
    // textures that are not volumes.
    return UploadRegion(target_, level, x, y, 0, width, height, 1, data);
}

bool Texture2D::SetData(SharedPtr<Image> image, bool useAlpha)
{
    ImageUpload upload;
    // Sizing uses SetSize with the default static usage, so reloading an image of the same size
    // and format keeps the existing texture.
    upload.size_ = [this](int width, int height, int /*depth*/, unsigned format) {
        return SetSize(width, height, format);
    };
    upload.level_ = [this](unsigned level, int width, int height, int /*depth*/, const void* data) {
        return SetData(level, 0, 0, width, height, data);
    };
    // The count starts at the object's own size, and UploadImage adds the bytes of each uploaded
    // level. On failure the memory use reported earlier is left as it was.
    uint64_t memoryUse = TEXTURE_OBJECT_MEMORY;
    if (!UploadImage(image, useAlpha, upload, memoryUse))
        return false;
    SetMemoryUse64(memoryUse);
    return true;
}

bool Texture2D::GetData(unsigned level, void* dest) const
{
    Graphics* graphics = GetGraphics();
    // Reading fails when there is no texture or no destination, the level is out of range, or the
    // device is lost. The caller must make dest large enough.
    if (!object_ || !graphics || !dest || level >= levels_ || graphics->IsDeviceLost())
        return false;
    // Binding for the update changes device state, not this texture, which is why the const_cast
    // is used.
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
    // The decode is skipped while the device is lost; only the pending data is marked.
    if (graphics->IsDeviceLost())
    {
        dataPending_ = true;
        return true;
    }

    loadImage_ = new Image(context_);
    if (!loadImage_->Load(source))
    {
        const String& why = loadImage_->GetLoadError();
        // An empty loader message gives just "the image could not be decoded".
        const String reason =
            why.Empty() ? String("the image could not be decoded") : "the image could not be decoded: " + why;
        loadImage_.Reset();
        return FailLoad(reason);
    }
    // The loader thread does the box filtering so that the main thread only uploads.
    if (GetAsyncLoadState() == ASYNC_STATE_LOADING)
        loadImage_->PrecomputeMipLevels();

    // Cleared first so that a parameter file from an earlier load cannot be applied to this one.
    loadParameters_.Reset();
    if (ResourceCache* cache = GetSubsystem<ResourceCache>())
    {
        // The parameter file is optional; one that is there but unreadable leaves the defaults, with a word.
        const String parameterName = ReplaceExtension(GetName(), ".xml");
        loadParameters_ = cache->GetTempResource<XMLFile>(parameterName, false);
        if (!loadParameters_ && cache->Exists(parameterName))
            FailLoad("the parameter file '" + parameterName + "' is not valid XML; the defaults are used");
    }
    return true;
}

bool Texture2D::EndLoad()
{
    Graphics* graphics = GetGraphics();
    // BeginLoad made no image in these cases, so there is nothing to upload.
    if (!graphics || graphics->IsDeviceLost())
        return true;

    // The budget is checked before this texture's upload adds to the memory in use.
    CheckTextureBudget(GetTypeStatic());
    // SetParameters does nothing for a null file, so a texture without a parameter XML keeps its
    // current parameters.
    SetParameters(loadParameters_);
    const bool success = SetData(loadImage_);
    // Only a failed upload of an existing image is reported with its size, for example "the 512 x
    // 512 image could not be uploaded".
    if (!success && loadImage_)
        FailLoad(ToString("the %d x %d image could not be uploaded", loadImage_->GetWidth(), loadImage_->GetHeight()));
    // Both are dropped whatever the outcome, so the decoded pixels do not stay in memory after the
    // upload.
    loadImage_.Reset();
    loadParameters_.Reset();
    return success;
}

void Texture2D::QueueAlwaysUpdatedSurfaces() { QueueIfUpdatedAlways(renderSurface_); }

void Texture2D::OnDeviceLost()
{
    GPUObject::OnDeviceLost();
    if (renderSurface_)
        renderSurface_->OnDeviceLost();
}

void Texture2D::Release()
{
    DeleteTextureObject();
    if (renderSurface_)
        renderSurface_->Release();
}

}
