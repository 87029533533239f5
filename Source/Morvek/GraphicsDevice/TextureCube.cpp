/*
 * Builds a cube texture from a description file or from calls made by code. BeginLoad gathers up
 * to six face images into loadImages_, either cut from one image by a layout table or taken from
 * one "face" element each. EndLoad then applies the sampling parameters and uploads the faces
 * through SetData, and the positive X face sizes the texture. SetSize and Create make the GL
 * object with six faces of undefined contents, and render-target cubes also hold one surface per
 * face. Release, OnDeviceLost and the destructor pass these surfaces along.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

#include <GL/glew.h>

#include <cstdint>

namespace Morvek
{

namespace
{

/// The size of a cube texture object as the resource cache counts it, before the bytes of its faces.
constexpr uint64_t TEXTURE_OBJECT_MEMORY = 216;

/// Where each face lies in one image: the image is cut into columns x rows tiles.
struct CubeLayout
{
    const char* name_;
    int columns_;
    int rows_;
    /// Column and row of +X, -X, +Y, -Y, +Z and -Z.
    int tiles_[MAX_CUBEMAP_FACES][2];
};

// In the order of CubeMapLayout.
const CubeLayout CUBE_LAYOUTS[] = {
    {"horizontal", 6, 1, {{1, 0}, {3, 0}, {4, 0}, {5, 0}, {0, 0}, {2, 0}}},
    {"horizontalnvidia", 6, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
    {"horizontalcross", 4, 3, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}}},
    {"verticalcross", 3, 4, {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {1, 3}}},
    {"blender", 3, 2, {{2, 0}, {0, 0}, {1, 1}, {0, 1}, {2, 1}, {1, 0}}},
};

// Compares the name with each table entry in turn. Callers pass the lowercased attribute, so
// "VerticalCross" matches "verticalcross".
const CubeLayout& FindLayout(const String& name)
{
    for (const CubeLayout& layout : CUBE_LAYOUTS)
    {
        if (name == layout.name_)
            return layout;
    }
    // An unknown or empty layout name falls back to the horizontal strip.
    return CUBE_LAYOUTS[CML_HORIZONTAL];
}

/// The faces in order, as failure reports name them.
const char* const FACE_NAMES[MAX_CUBEMAP_FACES] = {"positive X face", "negative X face", "positive Y face",
    "negative Y face", "positive Z face", "negative Z face"};

// Rejects any value outside the six faces, negatives included.
bool IsFace(CubeMapFace face) { return face >= FACE_POSITIVE_X && face < MAX_CUBEMAP_FACES; }

}

TextureCube::TextureCube(Context* context) : Texture(context)
{
    // Sampling clamps on all three coordinates by default.
    target_ = GL_TEXTURE_CUBE_MAP;
    addressModes_[COORD_U] = ADDRESS_CLAMP;
    addressModes_[COORD_V] = ADDRESS_CLAMP;
    addressModes_[COORD_W] = ADDRESS_CLAMP;
    RegisterWithGraphics();
}

TextureCube::~TextureCube()
{
    UnregisterFromGraphics();
    // Release deletes the GL object first, then the surfaces are told their parent is gone, since
    // their shared pointers may be held elsewhere.
    Release();
    for (SharedPtr<RenderSurface>& surface : renderSurfaces_)
    {
        if (surface)
            surface->OnParentDestroyed();
    }
}

bool TextureCube::BeginLoad(Deserializer& source)
{
    // A reload must not append to the faces of an earlier load.
    loadImages_.Clear();
    const DescriptionLoad description = LoadDescription(source, loadParameters_);
    if (description != DESCRIPTION_LOADED)
        return description == DESCRIPTION_SKIPPED;

    const XMLElement root = loadParameters_->GetRoot();
    if (const XMLElement image = root.GetChild("image"))
    {
        if (!LoadLayoutImage(image))
        {
            loadParameters_.Reset();
            return false;
        }
    }
    else if (ResourceCache* cache = GetSubsystem<ResourceCache>())
    {
        // Only the six faces that are uploaded are decoded: a description naming one large image a thousand
        // times must not hold a thousand copies of it.
        XMLElement face = root.GetChild("face");
        // Stops after six faces or at the last "face" element. Extra elements are ignored, and
        // with fewer than six the later faces are never loaded.
        for (unsigned i = 0; face && i < MAX_CUBEMAP_FACES; face = face.GetNext("face"), ++i)
        {
            const String name = GetDescribedFileName(face);
            // A missing face is told below, with this texture.
            CallerReportsResourceFailures reportedHere;
            SharedPtr<Image> image = cache->GetTempResource<Image>(name);
            // The dependency is stored even when the image fails to load.
            cache->StoreResourceDependency(this, name);
            if (!image)
            {
                loadImages_.Clear();
                loadParameters_.Reset();
                return FailLoad(DescribeImageFailure(FACE_NAMES[i], name));
            }
            loadImages_.Push(image);
        }
    }

    // The loader thread does the box filtering so that the main thread only uploads.
    if (GetAsyncLoadState() == ASYNC_STATE_LOADING)
    {
        for (const SharedPtr<Image>& image : loadImages_)
        {
            if (image)
                image->PrecomputeMipLevels();
        }
    }
    return true;
}

bool TextureCube::LoadLayoutImage(const XMLElement& element)
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    const String name = GetDescribedFileName(element);
    CallerReportsResourceFailures reportedHere;
    // With no resource cache the image stays null and the load fails with the image's report.
    SharedPtr<Image> image = cache ? cache->GetTempResource<Image>(name) : SharedPtr<Image>();
    if (!image)
        return FailLoad(DescribeImageFailure("the cube image", name));

    const CubeLayout& layout = FindLayout(element.GetAttributeLower("layout"));
    // Tiles come from integer division: a 1024 x 768 horizontal cross (4 x 3) gives 256 x 256
    // tiles, so +X (column 2, row 1) is the rectangle from 512,256 to 768,512. Pixels past the
    // last whole tile are ignored.
    const int tileWidth = image->GetWidth() / layout.columns_;
    const int tileHeight = image->GetHeight() / layout.rows_;
    for (const int(&tile)[2] : layout.tiles_)
    {
        const int x = tile[0] * tileWidth;
        const int y = tile[1] * tileHeight;
        SharedPtr<Image> face(image->GetSubimage(IntRect(x, y, x + tileWidth, y + tileHeight)));
        if (!face)
        {
            // One failed cut drops the faces already cut.
            loadImages_.Clear();
            return FailLoad(ToString("the %d x %d cube image '%s' cannot be cut into the %d x %d tiles of its layout",
                image->GetWidth(), image->GetHeight(), name.CString(), layout.columns_, layout.rows_));
        }
        loadImages_.Push(face);
    }
    // The vertical cross holds -Z upside down.
    if (&layout == &CUBE_LAYOUTS[CML_VERTICALCROSS] && loadImages_[FACE_NEGATIVE_Z])
    {
        loadImages_[FACE_NEGATIVE_Z]->FlipVertical();
        loadImages_[FACE_NEGATIVE_Z]->FlipHorizontal();
    }
    return true;
}

bool TextureCube::EndLoad()
{
    Graphics* graphics = GetGraphics();
    // Without graphics, or while the device is lost, the load succeeds with nothing uploaded, and
    // the images and parameters are kept.
    if (!graphics || graphics->IsDeviceLost())
        return true;

    CheckTextureBudget(GetTypeStatic());
    SetParameters(loadParameters_);
    // A face that cannot be uploaded leaves the others usable.
    for (unsigned i = 0; i < loadImages_.Size() && i < MAX_CUBEMAP_FACES; ++i)
    {
        // An upload that fails is reported only for a face that has an image. The loop goes on and
        // the load still succeeds.
        if (!SetData((CubeMapFace)i, loadImages_[i]) && loadImages_[i])
        {
            FailLoad(ToString("the %s (%d x %d) could not be uploaded: faces are square images of one size and "
                              "format",
                FACE_NAMES[i], loadImages_[i]->GetWidth(), loadImages_[i]->GetHeight()));
        }
    }
    loadImages_.Clear();
    loadParameters_.Reset();
    return true;
}

bool TextureCube::SetSize(int size, unsigned format, TextureUsage usage)
{
    if (size <= 0 || usage == TEXTURE_DEPTHSTENCIL)
        return false;

    // Old surfaces are dropped and the per-face byte counts are zeroed, so the memory total starts
    // afresh for the new size.
    for (SharedPtr<RenderSurface>& surface : renderSurfaces_)
        DropSurface(surface);
    for (unsigned& bytes : faceMemoryUse_)
        bytes = 0;
    TakeUsage(usage);
    if (usage == TEXTURE_RENDERTARGET)
    {
        for (unsigned i = 0; i < MAX_CUBEMAP_FACES; ++i)
        {
            renderSurfaces_[i] = new RenderSurface(this);
            // GL numbers the six face targets consecutively from +X in CubeMapFace's order, so
            // adding i selects each face.
            renderSurfaces_[i]->SetTarget(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i);
        }
        // Render targets sample with the nearest filter and one level. parametersDirty_ makes the
        // next parameter update apply this.
        filterMode_ = FILTER_NEAREST;
        requestedLevels_ = 1;
        parametersDirty_ = true;
    }

    width_ = size;
    height_ = size;
    format_ = format;
    return Create();
}

bool TextureCube::Create()
{
    // Recreating first deletes any existing object.
    Release();
    Graphics* graphics = GetGraphics();
    if (!graphics || width_ <= 0 || height_ <= 0)
        return false;
    // While the device is lost this succeeds with no object made.
    if (graphics->IsDeviceLost())
        return true;

    glGenTextures(1, &object_);
    graphics->SetTextureForUpdate(this);
    bool success = true;
    // Compressed formats get no storage here; their levels arrive through SetData.
    if (!IsCompressed())
    {
        // Errors left by earlier calls must not fail this texture.
        ClearGLErrors();
        const GLint format = (GLint)GetSRGBFormat(format_);
        for (unsigned i = 0; i < MAX_CUBEMAP_FACES; ++i)
        {
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, 0, format, width_, height_, 0, GetExternalFormat(format_),
                GetDataType(format_), nullptr);
            // Each face is checked, so one rejected face fails the whole result while the rest are
            // still allocated.
            if (glGetError() != GL_NO_ERROR)
                success = false;
        }
    }

    // A requested count of 0 means the full mip chain. GL's maximum level is the last index: one
    // level gives a maximum of 0.
    levels_ = requestedLevels_ ? requestedLevels_ : GetFullLevelCount();
    glTexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target_, GL_TEXTURE_MAX_LEVEL, (GLint)levels_ - 1);
    UpdateParameters();
    // Clears texture unit 0 after the update.
    graphics->SetTexture(0, nullptr);
    return success;
}

bool TextureCube::SetData(CubeMapFace face, unsigned level, int x, int y, int width, int height, const void* data)
{
    // Scripts can cast any number to a face.
    if (!IsFace(face))
        return false;
    // A face region is a box one texel deep at z = 0 on that face's target.
    return UploadRegion(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, x, y, 0, width, height, 1, data);
}

bool TextureCube::SetData(CubeMapFace face, SharedPtr<Image> image, bool useAlpha)
{
    // Faces must be square; an image that is 512 x 256 is rejected before anything is uploaded.
    if (!IsFace(face) || !image || image->GetWidth() != image->GetHeight())
        return false;

    ImageUpload upload;
    upload.size_ = [this, face](int width, int /*height*/, int /*depth*/, unsigned format) {
        // The first face decides the size and format; the others must match them.
        if (face == FACE_POSITIVE_X)
            return SetSize(width, format);
        return object_ && width == width_ && format == format_;
    };
    upload.level_ = [this, face](unsigned level, int width, int height, int /*depth*/, const void* data) {
        return SetData(face, level, 0, 0, width, height, data);
    };
    uint64_t bytes = 0;
    if (!UploadImage(image, useAlpha, upload, bytes))
        return false;

    // A face's byte count is clamped to 32 bits.
    faceMemoryUse_[face] = bytes > UINT32_MAX ? UINT32_MAX : (unsigned)bytes;
    // The total is the object's 216 bytes plus every face. Six faces of 4194304 bytes give 216 +
    // 25165824 = 25166040.
    uint64_t memoryUse = TEXTURE_OBJECT_MEMORY;
    for (unsigned faceBytes : faceMemoryUse_)
        memoryUse += faceBytes;
    SetMemoryUse64(memoryUse);
    return true;
}

RenderSurface* TextureCube::GetRenderSurface(CubeMapFace face) const
{
    // Surfaces exist only after SetSize with render-target usage.
    return IsFace(face) ? renderSurfaces_[face].Get() : nullptr;
}

void TextureCube::QueueAlwaysUpdatedSurfaces()
{
    for (const SharedPtr<RenderSurface>& surface : renderSurfaces_)
        QueueIfUpdatedAlways(surface);
}

void TextureCube::OnDeviceLost()
{
    // The texture is forgotten first, then each surface's renderbuffer.
    GPUObject::OnDeviceLost();
    for (const SharedPtr<RenderSurface>& surface : renderSurfaces_)
    {
        if (surface)
            surface->OnDeviceLost();
    }
}

void TextureCube::Release()
{
    // With no texture object nothing is released, the surfaces included.
    if (!object_)
        return;
    DeleteTextureObject();
    for (const SharedPtr<RenderSurface>& surface : renderSurfaces_)
    {
        if (surface)
            surface->Release();
    }
}

}
