/*
 * Holds the OpenGL work that all textures share. Sampling settings come from setters or an XML
 * description; they mark the parameters dirty, and UpdateParameters later writes them to GL. The
 * file also works out sizes and formats for uploads, and uploads whole images and regions.
 * UploadImage chooses the top level from the quality-based mip skip and passes each level through
 * the caller's ImageUpload callbacks, which size the storage and then fill each level. While the
 * device is lost, uploads and description loads set dataPending_, so that OnDeviceReset reloads
 * the resource from the cache, or recreates an empty object and marks its data lost.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

#include <GL/glew.h>

#include <limits>
#include <vector>

namespace Morvek
{

namespace
{

// Indexed by TextureAddressMode, so the order must follow that enumeration, as ADDRESS_MODE_NAMES
// does.
const GLenum GL_WRAP_MODES[] = {GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, GL_CLAMP};

// Names in parameter files, in the order of the enumerations.
const char* const ADDRESS_MODE_NAMES[] = {"wrap", "mirror", "clamp", "border"};
// Indexed by TextureFilterMode. FindMode returns the position of a match as the enumeration value,
// so a reordered array changes which mode a name selects.
const char* const FILTER_MODE_NAMES[] = {"nearest", "bilinear", "trilinear", "anisotropic", "default"};

// The match is exact and case-sensitive, which is why callers pass lower-cased attributes. An
// unknown or empty name gives the fallback.
template <class T, size_t N> T FindMode(const char* const (&names)[N], const String& name, T fallback)
{
    for (size_t i = 0; i < N; ++i)
    {
        // The first match wins; the arrays hold no duplicates.
        if (name == names[i])
            return (T)i;
    }
    return fallback;
}

}

// Every coordinate starts at wrap. The default skip counts (2, 1, 0) already fall as quality
// rises, which is the order SetMipsToSkip maintains.
Texture::Texture(Context* context) : Resource(context), GPUObject(context->GetSubsystem<Graphics>())
{
    for (TextureAddressMode& mode : addressModes_)
        mode = ADDRESS_WRAP;
    mipsToSkip_[QUALITY_LOW] = 2;
    mipsToSkip_[QUALITY_MEDIUM] = 1;
    mipsToSkip_[QUALITY_HIGH] = 0;
}

Texture::~Texture() = default;

// There is no storage to create at this level; returning true lets OnDeviceReset call Create on
// any texture.
bool Texture::Create() { return true; }

// Only a texture with no GL object, or with uploads that were dropped during device loss, needs
// work here. Any other texture keeps its contents.
void Texture::OnDeviceReset()
{
    if (!object_ || dataPending_)
    {
        ResourceCache* cache = GetSubsystem<ResourceCache>();
        // Reloads only a named resource that the cache can still find. A failed reload marks the
        // data lost.
        if (cache && !GetName().Empty() && cache->Exists(GetName()))
            dataLost_ = !cache->ReloadResource(this);
        // Whether or not it was reloaded, a texture still without an object gets empty storage,
        // and its contents count as lost.
        if (!object_)
        {
            Create();
            dataLost_ = true;
        }
    }
    // Cleared in every case, so a pending upload is acted on by only one reset.
    dataPending_ = false;
}

// Only records the request; the level count takes effect when storage is next sized. 0 means a
// full mip chain, as CanKeepStorage reads it.
void Texture::SetNumLevels(unsigned levels) { requestedLevels_ = levels; }

void Texture::SetFilterMode(TextureFilterMode mode)
{
    filterMode_ = mode;
    parametersDirty_ = true;
}

void Texture::SetAddressMode(TextureCoordinate coord, TextureAddressMode mode)
{
    // Out-of-range coordinates are ignored. SetParameters relies on this check for any value it
    // builds from a letter.
    if (coord < COORD_U || coord >= MAX_COORDS)
        return;
    addressModes_[coord] = mode;
    parametersDirty_ = true;
}

void Texture::SetBorderColor(const Color& color)
{
    borderColor_ = color;
    parametersDirty_ = true;
}

void Texture::SetShadowCompare(bool enable)
{
    shadowCompare_ = enable;
    parametersDirty_ = true;
}

void Texture::SetSRGB(bool enable)
{
    // Without a Graphics the request is kept as given; with one, it is dropped when sRGB is
    // unsupported.
    Graphics* graphics = GetGraphics();
    if (graphics)
        enable = enable && graphics->GetSRGBSupport();
    if (enable == sRGB_)
        return;
    // The sRGB internal format comes from GetSRGBFormat, so existing storage must be created again
    // to change it.
    sRGB_ = enable;
    // The internal format changes.
    if (object_)
        Create();
    if (graphics)
    {
        // Only target 0 is checked: if it is a surface of this texture, the framebuffer must be
        // rebuilt to use the recreated storage.
        RenderSurface* target = graphics->GetRenderTarget(0);
        if (target && target->GetParentTexture() == this)
            graphics->MarkFBODirty();
    }
}

void Texture::SetBackupTexture(Texture* texture) { backupTexture_ = texture; }

void Texture::SetMipsToSkip(int quality, int toSkip)
{
    // Unknown quality levels are ignored, so the table is never indexed out of range.
    if (quality < QUALITY_LOW || quality >= MAX_TEXTURE_QUALITY_LEVELS)
        return;
    // A negative count would wrap to billions of levels.
    mipsToSkip_[quality] = (unsigned)Clamp(toSkip, 0, (int)MAX_MIPS_TO_SKIP);
    // Keeps skip counts non-increasing as quality rises. For example, with low at 2, setting
    // medium to 3 stores 3 and then lowers it to 2. Setting low to 0 drops medium and high to 0 as
    // well.
    for (int i = QUALITY_MEDIUM; i < MAX_TEXTURE_QUALITY_LEVELS; ++i)
    {
        if (mipsToSkip_[i] > mipsToSkip_[i - 1])
            mipsToSkip_[i] = mipsToSkip_[i - 1];
    }
}

void Texture::SetParameters(XMLFile* file)
{
    if (file)
        SetParameters(file->GetRoot());
}

void Texture::SetParameters(const XMLElement& element)
{
    for (XMLElement child = element.GetChild(); child; child = child.GetNext())
    {
        const String name = child.GetName();
        if (name == "address")
        {
            // "u", "v" and "w" map to 0, 1 and 2 by subtracting 'u'. Only the first letter counts,
            // so "uv" selects U.
            const String coord = child.GetAttributeLower("coord");
            if (coord.Empty() || coord[0] < 'u' || coord[0] > 'w')
                continue;
            // A missing or unknown mode name resets that coordinate to wrap instead of leaving it
            // unchanged.
            SetAddressMode((TextureCoordinate)(coord[0] - 'u'),
                FindMode(ADDRESS_MODE_NAMES, child.GetAttributeLower("mode"), ADDRESS_WRAP));
        }
        else if (name == "border")
            SetBorderColor(child.GetColor("color"));
        else if (name == "filter")
            SetFilterMode(FindMode(FILTER_MODE_NAMES, child.GetAttributeLower("mode"), FILTER_DEFAULT));
        else if (name == "mipmap")
            SetNumLevels(child.GetBool("enable") ? 0 : 1);
        else if (name == "quality")
        {
            // Each attribute is applied in turn. If both "med" and "medium" are present, "medium"
            // wins because it is applied later. Each call re-clamps the higher qualities.
            if (child.HasAttribute("low"))
                SetMipsToSkip(QUALITY_LOW, child.GetInt("low"));
            if (child.HasAttribute("med"))
                SetMipsToSkip(QUALITY_MEDIUM, child.GetInt("med"));
            if (child.HasAttribute("medium"))
                SetMipsToSkip(QUALITY_MEDIUM, child.GetInt("medium"));
            if (child.HasAttribute("high"))
                SetMipsToSkip(QUALITY_HIGH, child.GetInt("high"));
        }
        else if (name == "srgb")
            SetSRGB(child.GetBool("enable"));
    }
}

// A budget of 0 means no limit. When the use of this resource type exceeds its budget, the cache
// releases resources of type "Material", not textures.
void Texture::CheckTextureBudget(StringHash type)
{
    ResourceCache* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;
    const unsigned budget = cache->GetMemoryBudget(type);
    if (budget && cache->GetMemoryUse(type) > budget)
        cache->ReleaseResources(StringHash("Material"));
}

void Texture::SetParametersDirty() { parametersDirty_ = true; }

// The GL calls below apply to whatever texture is bound to target_, so callers bind this texture
// first. Without an object or a Graphics, the dirty flag stays set and a later call retries.
void Texture::UpdateParameters()
{
    Graphics* graphics = GetGraphics();
    if (!object_ || !graphics)
        return;

    glTexParameteri(target_, GL_TEXTURE_WRAP_S, GL_WRAP_MODES[addressModes_[COORD_U]]);
    glTexParameteri(target_, GL_TEXTURE_WRAP_T, GL_WRAP_MODES[addressModes_[COORD_V]]);
    // The R wrap is also written for 2D targets.
    glTexParameteri(target_, GL_TEXTURE_WRAP_R, GL_WRAP_MODES[addressModes_[COORD_W]]);

    // FILTER_DEFAULT is resolved at this point, so a later change to the device default only takes
    // effect when the parameters are next marked dirty.
    const TextureFilterMode mode =
        filterMode_ == FILTER_DEFAULT ? graphics->GetDefaultTextureFilterMode() : filterMode_;
    bool filtered = true;
    switch (mode)
    {
    case FILTER_NEAREST:
        glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        break;
    case FILTER_BILINEAR:
        // The mipmap filter is used only when there are mip levels to sample.
        glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, levels_ > 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
        glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        break;
    case FILTER_TRILINEAR:
    case FILTER_ANISOTROPIC:
        glTexParameteri(target_, GL_TEXTURE_MIN_FILTER, levels_ >= 2 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(target_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        break;
    default:
        filtered = false;
        break;
    }
    if (filtered && graphics->GetAnisotropySupport())
    {
        // Non-anisotropic modes write 1.0, so an earlier anisotropic setting does not linger.
        // Modes handled by the default branch leave the value as it was.
        glTexParameterf(target_, GL_TEXTURE_MAX_ANISOTROPY_EXT,
            mode == FILTER_ANISOTROPIC ? (float)graphics->GetTextureAnisotropy() : 1.0f);
    }

    if (shadowCompare_)
    {
        // Depth-compare sampling: a texel passes when the reference value is less than or equal to
        // the stored depth.
        glTexParameteri(target_, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        glTexParameteri(target_, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    else
        glTexParameteri(target_, GL_TEXTURE_COMPARE_MODE, GL_NONE);

    glTexParameterfv(target_, GL_TEXTURE_BORDER_COLOR, borderColor_.Data());
    parametersDirty_ = false;
}

bool Texture::IsCompressed() const
{
    // Tests only the non-sRGB DXT formats. format_ holds the plain format, and GetSRGBFormat
    // converts it at upload.
    return format_ == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT || format_ == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
        format_ == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
}

int Texture::GetMipsToSkip(int quality) const
{
    // Out-of-range quality levels skip nothing.
    return quality >= QUALITY_LOW && quality < MAX_TEXTURE_QUALITY_LEVELS ? (int)mipsToSkip_[quality] : 0;
}

int Texture::GetLevelWidth(unsigned level) const
{
    if (level > levels_)
        return 0;
    // Each level halves the size, but never below 1. For example, a 100-wide texture is 25 wide at
    // level 2 and 1 wide at level 7.
    return Max(width_ >> level, 1);
}

int Texture::GetLevelHeight(unsigned level) const
{
    if (level > levels_)
        return 0;
    return Max(height_ >> level, 1);
}

int Texture::GetLevelDepth(unsigned level) const
{
    if (level > levels_)
        return 0;
    return Max(depth_ >> level, 1);
}

// Negative widths count as 0. Unknown formats return 0, which makes every derived data size 0.
unsigned Texture::GetRowDataSize(int width) const
{
    const unsigned w = (unsigned)Max(width, 0);
    switch (format_)
    {
    case GL_ALPHA:
    case GL_LUMINANCE:
        return w;
    case GL_LUMINANCE_ALPHA:
        return w * 2;
    case GL_RGB:
        return w * 3;
    case GL_RGBA:
    case GL_DEPTH24_STENCIL8_EXT:
    case GL_RG16:
    case GL_LUMINANCE16F_ARB:
    case GL_LUMINANCE32F_ARB:
        return w * 4;
    case GL_RGBA16:
        return w * 8;
    case GL_RG16F:
    case GL_RG32F:
        // Float formats are uploaded with one float per component.
        return w * 8;
    case GL_RGBA16F_ARB:
    case GL_RGBA32F_ARB:
        return w * 16;
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
        // Depth moves as one unsigned byte per texel (the data type of these formats).
        return w;
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        // DXT1 stores each 4 x 4 block in 8 bytes. For a width of 10: (10 + 3) / 4 = 3 blocks, 3 ×
        // 8 = 24 bytes.
        return ((w + 3) / 4) * 8;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        // DXT3 and DXT5 use 16 bytes per block. A width of 10 takes 48 bytes.
        return ((w + 3) / 4) * 16;
    default:
        return 0;
    }
}

unsigned Texture::GetDataSize(int width, int height) const
{
    const unsigned h = (unsigned)Max(height, 0);
    if (IsCompressed())
        return GetRowDataSize(width) * ((h + 3) / 4);
    return GetRowDataSize(width) * h;
}

unsigned Texture::GetDataSize(int width, int height, int depth) const
{
    // A volume is a stack of equal slices; a negative depth gives 0.
    return (unsigned)Max(depth, 0) * GetDataSize(width, height);
}

unsigned Texture::GetSRGBFormat(unsigned format) const
{
    Graphics* graphics = GetGraphics();
    // The conversion happens only when sRGB is both requested and supported. Formats without an
    // sRGB counterpart pass through unchanged.
    if (!sRGB_ || !graphics || !graphics->GetSRGBSupport())
        return format;
    switch (format)
    {
    case GL_RGB:
        return GL_SRGB_EXT;
    case GL_RGBA:
        return GL_SRGB_ALPHA_EXT;
    case GL_LUMINANCE:
        return GL_SLUMINANCE_EXT;
    case GL_LUMINANCE_ALPHA:
        return GL_SLUMINANCE_ALPHA_EXT;
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
        return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
        return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
    default:
        return format;
    }
}

// The client-side component type passed to the TexImage calls for each internal format. Anything
// not listed is sent as unsigned bytes.
unsigned Texture::GetDataType(unsigned format)
{
    switch (format)
    {
    case GL_DEPTH24_STENCIL8_EXT:
        return GL_UNSIGNED_INT_24_8_EXT;
    case GL_RGBA16:
    case GL_RG16:
        return GL_UNSIGNED_SHORT;
    case GL_RGBA16F_ARB:
    case GL_RGBA32F_ARB:
    case GL_LUMINANCE16F_ARB:
    case GL_LUMINANCE32F_ARB:
    case GL_RG16F:
    case GL_RG32F:
        return GL_FLOAT;
    default:
        return GL_UNSIGNED_BYTE;
    }
}

// Maps internal and sRGB formats to the pixel layout of the data the caller sends. Unlisted
// formats are sent in their own layout.
unsigned Texture::GetExternalFormat(unsigned format)
{
    switch (format)
    {
    case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_COMPONENT32:
        return GL_DEPTH_COMPONENT;
    case GL_DEPTH24_STENCIL8_EXT:
        return GL_DEPTH_STENCIL_EXT;
    case GL_SLUMINANCE_EXT:
    case GL_LUMINANCE16F_ARB:
    case GL_LUMINANCE32F_ARB:
        return GL_LUMINANCE;
    case GL_SLUMINANCE_ALPHA_EXT:
        return GL_LUMINANCE_ALPHA;
    case GL_RG16:
    case GL_RG16F:
    case GL_RG32F:
        return GL_RG;
    case GL_RGBA16:
    case GL_RGBA16F_ARB:
    case GL_RGBA32F_ARB:
    case GL_SRGB_ALPHA_EXT:
        return GL_RGBA;
    case GL_SRGB_EXT:
        return GL_RGB;
    default:
        return format;
    }
}

Texture::DescriptionLoad Texture::LoadDescription(Deserializer& source, SharedPtr<XMLFile>& description)
{
    Graphics* graphics = GetGraphics();
    // Without a Graphics there is nothing to load into, and nothing is marked pending.
    if (!graphics)
        return DESCRIPTION_SKIPPED;
    if (graphics->IsDeviceLost())
    {
        // The description is not read while the device is lost; OnDeviceReset reloads the whole
        // resource later.
        dataPending_ = true;
        return DESCRIPTION_SKIPPED;
    }
    // Dependencies are cleared before loading, so the ones left are those the new description sets
    // up.
    if (ResourceCache* cache = GetSubsystem<ResourceCache>())
        cache->ResetDependencies(this);
    description = new XMLFile(context_);
    if (!description->Load(source))
    {
        FailLoad("the description " + description->GetLoadFailureReason());
        // On failure the caller gets no half-loaded file, only DESCRIPTION_FAILED.
        description.Reset();
        return DESCRIPTION_FAILED;
    }
    return DESCRIPTION_LOADED;
}

bool Texture::FailLoad(const String& reason) const
{
    // Always returns false, so load paths can report a failure and return in a single statement.
    ReportFailure("Texture", GetName(), reason);
    return false;
}

String Texture::DescribeImageFailure(const char* what, const String& name) const
{
    const ResourceCache* cache = GetSubsystem<ResourceCache>();
    String text(what);
    text += " '";
    text += name;
    // The cache decides between the two messages. For example: "Image 'sky.png' was not found".
    text += cache && cache->Exists(name) ? "' could not be decoded" : "' was not found";
    return text;
}

String Texture::GetDescribedFileName(const XMLElement& element) const
{
    const String name = element.GetAttribute("name");
    // A name without a path is taken as relative to the texture's own path, so descriptions can
    // name images that sit next to them.
    return GetPath(name).Empty() ? GetPath(GetName()) + name : name;
}

bool Texture::UploadRegion(unsigned target, unsigned level, int x, int y, int z, int width, int height, int depth,
    const void* data)
{
    Graphics* graphics = GetGraphics();
    // A level at or beyond levels_ has no storage, and a missing object or missing data rejects
    // the upload outright.
    if (!object_ || !graphics || !data || level >= levels_)
        return false;
    if (graphics->IsDeviceLost())
    {
        // Reports success because the data is not refused. OnDeviceReset will reload the resource
        // instead.
        dataPending_ = true;
        return true;
    }
    if (IsCompressed())
    {
        // Compressed offsets are rounded down to the 4 x 4 block grid. For example, x = 6 becomes
        // 4.
        x &= ~3;
        y &= ~3;
    }
    const bool volume = target_ == GL_TEXTURE_3D;
    const int levelWidth = GetLevelWidth(level);
    const int levelHeight = GetLevelHeight(level);
    // A 2D target always has depth 1, so only z = 0 with depth 1 passes the checks below.
    const int levelDepth = volume ? GetLevelDepth(level) : 1;
    // Compared as differences, so that huge offsets cannot wrap past the checks.
    if (x < 0 || y < 0 || z < 0 || width <= 0 || height <= 0 || depth <= 0 || x > levelWidth || y > levelHeight ||
        z > levelDepth || width > levelWidth - x || height > levelHeight - y || depth > levelDepth - z)
        return false;

    // Binds this texture for the upload. After the upload, unit 0 is cleared so the binding is not
    // left in place.
    graphics->SetTextureForUpdate(this);
    // A full-level upload redefines that level's storage with TexImage; partial uploads use
    // TexSubImage on existing storage.
    const bool whole =
        x == 0 && y == 0 && z == 0 && width == levelWidth && height == levelHeight && depth == levelDepth;
    const unsigned format = GetSRGBFormat(format_);
    const GLenum externalFormat = GetExternalFormat(format_);
    const GLenum dataType = GetDataType(format_);
    const GLint glLevel = (GLint)level;
    if (volume)
    {
        // The byte count is used only by the compressed calls. Uncompressed sizes follow from the
        // format and data type.
        const GLsizei bytes = (GLsizei)GetDataSize(width, height, depth);
        if (!IsCompressed())
        {
            if (whole)
                glTexImage3D(target, glLevel, (GLint)format, width, height, depth, 0, externalFormat, dataType, data);
            else
                glTexSubImage3D(target, glLevel, x, y, z, width, height, depth, externalFormat, dataType, data);
        }
        else if (whole)
            glCompressedTexImage3D(target, glLevel, format, width, height, depth, 0, bytes, data);
        else
            glCompressedTexSubImage3D(target, glLevel, x, y, z, width, height, depth, format, bytes, data);
    }
    else
    {
        const GLsizei bytes = (GLsizei)GetDataSize(width, height);
        if (!IsCompressed())
        {
            if (whole)
                glTexImage2D(target, glLevel, (GLint)format, width, height, 0, externalFormat, dataType, data);
            else
                glTexSubImage2D(target, glLevel, x, y, width, height, externalFormat, dataType, data);
        }
        else if (whole)
            glCompressedTexImage2D(target, glLevel, format, width, height, 0, bytes, data);
        else
            glCompressedTexSubImage2D(target, glLevel, x, y, width, height, format, bytes, data);
    }
    graphics->SetTexture(0, nullptr);
    return true;
}

// Returns false when anything fails. uploadedBytes is added to on every successful level, so a
// failure can leave it partly increased.
bool Texture::UploadImage(SharedPtr<Image> image, bool useAlpha, const ImageUpload& upload, uint64_t& uploadedBytes)
{
    if (!image)
        return false;
    Graphics* graphics = GetGraphics();
    if (!graphics)
        return false;
    const int quality = GetTextureQuality();
    const bool volume = target_ == GL_TEXTURE_3D;

    if (image->IsCompressed())
    {
        const unsigned imageLevels = image->GetNumCompressedLevels();
        if (!imageLevels)
            return false;
        // A format of 0 from Graphics means the device cannot take this block format, so each
        // level is decompressed to RGBA instead.
        unsigned format = graphics->GetFormat(image->GetCompressedFormat());
        const bool decompress = format == 0;
        if (decompress)
            format = GL_RGBA;

        // Compressed levels keep at least one whole 4 x 4 block (and four slices of a volume).
        unsigned skip = Min((unsigned)GetMipsToSkip(quality), imageLevels - 1);
        // For example, a 16 x 16 image with skip 3 would start at 2 x 2; skip is lowered to 2, so
        // the chain starts at 4 x 4.
        while (skip &&
            ((image->GetWidth() >> skip) < 4 || (image->GetHeight() >> skip) < 4 ||
                (volume && (image->GetDepth() >> skip) < 4)))
            --skip;
        // The skipped levels are dropped from the chain, and at least one level remains.
        SetNumLevels(Max(imageLevels - skip, 1u));
        if (!upload.size_(image->GetWidth() >> skip, image->GetHeight() >> skip, Max(image->GetDepth() >> skip, 1),
                format))
            return false;

        std::vector<unsigned char> rgba;
        // Bounded by both counts, because size_ may have given storage a different number of
        // levels than the image holds.
        for (unsigned i = 0; i < levels_ && i < imageLevels - skip; ++i)
        {
            const CompressedLevel level = image->GetCompressedLevel(i + skip);
            if (!level.data_)
                return false;
            const int depth = volume ? Max(level.depth_, 1) : 1;
            if (!decompress)
            {
                if (!upload.level_(i, level.width_, level.height_, depth, level.data_))
                    return false;
                uploadedBytes += (uint64_t)level.rows_ * level.rowSize_ * (uint64_t)depth;
            }
            else
            {
                // The size is computed in 64 bits before the limit check, so very large levels
                // cannot wrap around to a small buffer.
                const uint64_t bytes = (uint64_t)level.width_ * (uint64_t)level.height_ * (uint64_t)depth * 4u;
                if (bytes > MAX_IMAGE_DATA_SIZE)
                    return false;
                // The first level is the largest: one buffer serves the whole chain.
                if (rgba.size() < bytes)
                    rgba.resize((size_t)bytes);
                if (!level.Decompress(rgba.data()) ||
                    !upload.level_(i, level.width_, level.height_, depth, rgba.data()))
                    return false;
                uploadedBytes += bytes;
            }
        }
        return true;
    }

    const unsigned components = image->GetComponents();
    // Only 1 to 4 components map to a GL format in the table below.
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
    // With useAlpha, one component is treated as alpha instead of luminance. For example, 3
    // components give GL_RGB.
    const unsigned format = components == 1 && useAlpha ? GL_ALPHA : formats[components - 1];
    if (IsCompressed() && requestedLevels_ > 1)
        requestedLevels_ = 0;
    // The object is checked after size_ because sizing is what creates it.
    if (!upload.size_(image->GetWidth(), image->GetHeight(), image->GetDepth(), format) || !object_)
        return false;
    for (unsigned i = 0; i < levels_; ++i)
    {
        // Each level is sent with that level image's own size and data.
        if (!upload.level_(i, image->GetWidth(), image->GetHeight(), image->GetDepth(), image->GetData()))
            return false;
        uploadedBytes +=
            (uint64_t)image->GetWidth() * (uint64_t)image->GetHeight() * (uint64_t)image->GetDepth() * components;
        // No next level is fetched after the last one, so a chain that ends exactly at levels_
        // does not fail.
        if (i + 1 < levels_)
        {
            image = image->GetNextLevel();
            if (!image)
                return false;
        }
    }
    return true;
}

// Reports whether a new request matches the existing storage, so the caller need not reallocate.
// Render targets and depth-stencil textures are always recreated.
bool Texture::CanKeepStorage(int width, int height, int depth, unsigned format, TextureUsage usage) const
{
    const Graphics* graphics = GetGraphics();
    if (!object_ || !storageCreated_ || !graphics || graphics->IsDeviceLost())
        return false;
    if (usage != usage_ || usage == TEXTURE_RENDERTARGET || usage == TEXTURE_DEPTHSTENCIL)
        return false;
    if (width != width_ || height != height_ || depth != depth_ || format != format_)
        return false;
    // The level count compares with what the request would produce: a request of 0 means the full
    // chain.
    return levels_ == (requestedLevels_ ? requestedLevels_ : GetFullLevelCount());
}

int Texture::GetTextureQuality() const
{
    const Graphics* graphics = GetGraphics();
    // Without a Graphics, the highest quality is assumed, which skips no mips by default.
    return graphics ? graphics->GetTextureQuality() : QUALITY_HIGH;
}

void Texture::SetMemoryUse64(uint64_t bytes)
{
    // Sizes above the range of unsigned are clamped to its maximum instead of wrapping to a small
    // value.
    SetMemoryUse(bytes > std::numeric_limits<unsigned>::max() ? std::numeric_limits<unsigned>::max() : (unsigned)bytes);
}

void Texture::DeleteTextureObject()
{
    Graphics* graphics = GetGraphics();
    if (object_ && graphics && !graphics->IsDeviceLost())
    {
        // The texture is unbound from every unit before deletion, so Graphics holds no stale
        // pointer to it.
        for (unsigned i = 0; i < MAX_TEXTURE_UNITS; ++i)
        {
            if (graphics->GetTexture(i) == this)
                graphics->SetTexture(i, nullptr);
        }
        glDeleteTextures(1, &object_);
    }
    // Cleared even while the device is lost, when the context has already taken the GL object with
    // it.
    object_ = 0;
}

unsigned Texture::GetFullLevelCount() const
{
    // Based on the largest dimension. 256 gives 9 levels; 300 gives 9 as well, through 150, 75,
    // 37, 18, 9, 4, 2 and 1.
    unsigned size = (unsigned)Max(Max(width_, height_), depth_);
    unsigned levels = 1;
    while (size > 1)
    {
        size >>= 1;
        ++levels;
    }
    return levels;
}

void Texture::DropSurface(SharedPtr<RenderSurface>& surface)
{
    if (surface)
    {
        // The surface is told its parent is gone before the reference is dropped, since other
        // holders may keep it alive.
        surface->OnParentDestroyed();
        surface.Reset();
    }
}

void Texture::TakeUsage(TextureUsage usage)
{
    usage_ = usage;
    // Only render targets listen for surface updates; any other usage drops the subscription.
    if (usage == TEXTURE_RENDERTARGET)
        SubscribeToEvent(E_RENDERSURFACEUPDATE, MORVEK_HANDLER(Texture, HandleRenderSurfaceUpdate));
    else
        UnsubscribeFromEvent(E_RENDERSURFACEUPDATE);
}

void Texture::TakeUsage(TextureUsage usage, SharedPtr<RenderSurface>& surface)
{
    // Any earlier surface is detached first, even when the new usage needs none.
    DropSurface(surface);
    TakeUsage(usage);
    if (usage == TEXTURE_RENDERTARGET || usage == TEXTURE_DEPTHSTENCIL)
    {
        surface = new RenderSurface(this);
        // Render and depth targets are sampled unfiltered, clamped and without mips, and the
        // parameters are marked dirty so the change reaches GL.
        addressModes_[COORD_U] = ADDRESS_CLAMP;
        addressModes_[COORD_V] = ADDRESS_CLAMP;
        filterMode_ = FILTER_NEAREST;
        requestedLevels_ = 1;
        parametersDirty_ = true;
    }
}

void Texture::QueueIfUpdatedAlways(RenderSurface* surface)
{
    // Only surfaces set to update always are queued here; other modes are left to their own
    // triggers.
    if (surface && surface->GetUpdateMode() == SURFACE_UPDATEALWAYS)
        surface->QueueUpdate();
}

void Texture::HandleRenderSurfaceUpdate(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Reached only while the usage is render target, since TakeUsage holds the subscription for
    // that case alone.
    QueueAlwaysUpdatedSurfaces();
}

}
