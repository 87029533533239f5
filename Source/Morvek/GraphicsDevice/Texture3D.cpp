/*
 * Implements the volume texture, which loads from an XML description rather than from raw pixels.
 * BeginLoad reads the description through the base, then either takes a volume image from the
 * resource cache or builds one from a color lookup table file, records that file as a dependency
 * and, on the loader thread, precomputes the mip levels. EndLoad applies the description's
 * parameters and uploads the image through UploadImage, with lambdas for sizing and for filling
 * each level. SetSize always makes the OpenGL texture anew, and Create never sets storageCreated_.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/Texture3D.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

#include <GL/glew.h>

#include <cstdint>

namespace Morvek
{

namespace
{

/// The size of a volume texture object as the resource cache counts it, before any uploaded bytes (the same
/// members as a 2D texture).
constexpr uint64_t TEXTURE_OBJECT_MEMORY = 164;

}

Texture3D::Texture3D(Context* context) : Texture(context)
{
    target_ = GL_TEXTURE_3D;
    RegisterWithGraphics();
}

Texture3D::~Texture3D()
{
    UnregisterFromGraphics();
    Release();
    if (renderSurface_)
        renderSurface_->OnParentDestroyed();
}

bool Texture3D::BeginLoad(Deserializer& source)
{
    // A skipped description (headless, or a lost device) counts as success, a failed one as
    // failure; only a loaded description goes on.
    const DescriptionLoad description = LoadDescription(source, loadParameters_);
    if (description != DESCRIPTION_LOADED)
        return description == DESCRIPTION_SKIPPED;

    ResourceCache* cache = GetSubsystem<ResourceCache>();
    const XMLElement root = loadParameters_->GetRoot();
    // Cleared so that an image from an earlier load cannot outlive a description that names a
    // different one.
    loadImage_.Reset();
    if (const XMLElement volume = root.GetChild("volume"))
    {
        const String name = GetDescribedFileName(volume);
        // Without a cache no image is taken, and BeginLoad still returns true.
        if (cache)
        {
            // A missing image is told below, with this texture.
            CallerReportsResourceFailures reportedHere;
            loadImage_ = cache->GetTempResource<Image>(name);
            cache->StoreResourceDependency(this, name);
            if (!loadImage_)
            {
                // On failure both members are reset so that nothing of the failed load stays
                // behind.
                loadParameters_.Reset();
                return FailLoad(DescribeImageFailure("the volume image", name));
            }
        }
    }
    else if (const XMLElement lut = root.GetChild("colorlut"))
    {
        const String name = GetDescribedFileName(lut);
        CallerReportsResourceFailures reportedHere;
        // With no cache the file stays null, and the load fails with the lookup-table message.
        SharedPtr<File> file = cache ? cache->GetFile(name) : SharedPtr<File>();
        loadImage_ = new Image(context_);
        // A missing file and a table that LoadColorLUT rejects both end in the same message.
        if (!file || !loadImage_->LoadColorLUT(*file))
        {
            loadImage_.Reset();
            loadParameters_.Reset();
            return FailLoad(DescribeImageFailure("the color lookup table", name));
        }
        // This is reached only with a file, and so only with a cache.
        cache->StoreResourceDependency(this, name);
    }
    else
    {
        loadParameters_.Reset();
        // A description with neither child fails, even though the description itself was read.
        return FailLoad("the description names neither a \"volume\" nor a \"colorlut\" image");
    }

    // The loader thread does the box filtering so that the main thread only uploads.
    if (loadImage_ && GetAsyncLoadState() == ASYNC_STATE_LOADING)
        loadImage_->PrecomputeMipLevels();
    return true;
}

bool Texture3D::EndLoad()
{
    Graphics* graphics = GetGraphics();
    if (!graphics || graphics->IsDeviceLost())
        return true;

    CheckTextureBudget(GetTypeStatic());
    SetParameters(loadParameters_);
    const bool success = SetData(loadImage_);
    if (!success && loadImage_)
    {
        // For example, "the 16 x 16 x 16 volume could not be uploaded".
        FailLoad(ToString("the %d x %d x %d volume could not be uploaded", loadImage_->GetWidth(),
            loadImage_->GetHeight(), loadImage_->GetDepth()));
    }
    loadImage_.Reset();
    loadParameters_.Reset();
    return success;
}

bool Texture3D::SetSize(int width, int height, int depth, unsigned format, TextureUsage usage)
{
    // There is no storage reuse check here, so every call remakes the texture, and with it any
    // surface that TakeUsage replaces.
    TakeUsage(usage, renderSurface_);
    width_ = width;
    height_ = height;
    depth_ = depth;
    format_ = format;
    return Create();
}

bool Texture3D::Create()
{
    Release();
    Graphics* graphics = GetGraphics();
    if (!graphics || width_ <= 0 || height_ <= 0 || depth_ <= 0)
        return false;
    if (graphics->IsDeviceLost())
        return true;

    glGenTextures(1, &object_);
    graphics->SetTextureForUpdate(this);
    bool success = true;
    if (!IsCompressed())
    {
        ClearGLErrors();
        // The internal format is the sRGB counterpart when sRGB sampling is on, while the external
        // format and type describe the source data in format_.
        glTexImage3D(target_, 0, (GLint)GetSRGBFormat(format_), width_, height_, depth_, 0, GetExternalFormat(format_),
            GetDataType(format_), nullptr);
        success = glGetError() == GL_NO_ERROR;
    }

    // For example, requestedLevels_ 1 sets GL_TEXTURE_MAX_LEVEL to 0, so only the top level of the
    // volume is sampled.
    levels_ = requestedLevels_ ? requestedLevels_ : GetFullLevelCount();
    glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, (GLint)levels_ - 1);
    UpdateParameters();
    graphics->SetTexture(0, nullptr);
    return success;
}

bool Texture3D::SetData(unsigned level, int x, int y, int z, int width, int height, int depth, const void* data)
{
    // The region keeps its z and depth, which count only for volumes.
    return UploadRegion(target_, level, x, y, z, width, height, depth, data);
}

bool Texture3D::SetData(SharedPtr<Image> image, bool useAlpha)
{
    ImageUpload upload;
    // Sizing goes through SetSize with static usage, so every image upload recreates the volume.
    upload.size_ = [this](int width, int height, int depth, unsigned format) {
        return SetSize(width, height, depth, format);
    };
    upload.level_ = [this](unsigned level, int width, int height, int depth, const void* data) {
        return SetData(level, 0, 0, 0, width, height, depth, data);
    };
    // The count starts at the object's own size, and UploadImage adds the bytes of each level.
    uint64_t memoryUse = TEXTURE_OBJECT_MEMORY;
    if (!UploadImage(image, useAlpha, upload, memoryUse))
        return false;
    SetMemoryUse64(memoryUse);
    return true;
}

void Texture3D::QueueAlwaysUpdatedSurfaces() { QueueIfUpdatedAlways(renderSurface_); }

void Texture3D::OnDeviceLost()
{
    GPUObject::OnDeviceLost();
    if (renderSurface_)
        renderSurface_->OnDeviceLost();
}

void Texture3D::Release()
{
    DeleteTextureObject();
    if (renderSurface_)
        renderSurface_->Release();
}

}
