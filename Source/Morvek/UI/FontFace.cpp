/*
 * Shared machinery for font faces: glyph lookup, kerning lookup, and making, reading and writing
 * the page textures that glyphs are drawn from. Limits come from the UI subsystem when one exists
 * and from fixed defaults otherwise. Page bytes that a face adds are counted into its font's
 * memory use, and the destructor subtracts them again, clamped at zero.
 */
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FontFace.h>
#include <Morvek/UI/UI.h>

namespace Morvek
{

namespace
{

// The user interface's defaults; faces read them while no user interface exists.
constexpr int DEFAULT_MAX_FONT_TEXTURE_SIZE = 2048;

}

FontFace::FontFace(Font* font) : font_(font) {}

FontFace::~FontFace()
{
    // The font is held weakly; if it is already gone, there is nothing to give back.
    if (Font* font = font_.Get())
    {
        const unsigned memory = font->GetMemoryUse();
        // Clamped so that a memory use reset by a reload cannot wrap the unsigned count below
        // zero.
        font->SetMemoryUse(memory >= pageMemory_ ? memory - pageMemory_ : 0);
    }
}

const Glyph* FontFace::GetGlyph(unsigned c)
{
    auto it = glyphs_.Find(c);
    if (it == glyphs_.End())
        return nullptr;
    // Marking happens on every lookup, so a usedGlyphs save keeps only the glyphs that some text
    // has asked for.
    it->second_.used_ = true;
    return &it->second_;
}

short FontFace::GetKerning(unsigned c, unsigned d) const
{
    // Key example: c = 0x41 and d = 0x56 give 0x00410056. Shifting a code point above 0xffff by 16
    // bits would lose its high bits, so such pairs get no kerning.
    if (kerningMapping_.Empty() || c == '\n' || d == '\n' || c > 0xffff || d > 0xffff)
        return 0;
    auto it = kerningMapping_.Find((c << 16u) + d);
    return it != kerningMapping_.End() ? it->second_ : (short)0;
}

bool FontFace::IsDataLost() const
{
    // A single lost page is enough: Font::GetFace then rebuilds the whole face.
    for (const SharedPtr<Texture2D>& texture : textures_)
    {
        if (texture->IsDataLost())
            return true;
    }
    return false;
}

int FontFace::GetMaxTextureSize() const
{
    UI* ui = font_ ? font_->GetSubsystem<UI>() : nullptr;
    return ui ? ui->GetMaxFontTextureSize() : DEFAULT_MAX_FONT_TEXTURE_SIZE;
}

bool FontFace::GetForceAutoHint() const
{
    UI* ui = font_ ? font_->GetSubsystem<UI>() : nullptr;
    return ui && ui->GetForceAutoHint();
}

SharedPtr<Texture2D> FontFace::CreatePageTexture() const
{
    SharedPtr<Texture2D> texture(new Texture2D(font_->GetContext()));
    // Skipping no level at the lowest quality caps the higher ones: a page is unreadable when reduced.
    texture->SetMipsToSkip(QUALITY_LOW, 0);
    texture->SetNumLevels(1);
    texture->SetAddressMode(COORD_U, ADDRESS_BORDER);
    texture->SetAddressMode(COORD_V, ADDRESS_BORDER);
    texture->SetBorderColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    return texture;
}

SharedPtr<Texture2D> FontFace::UploadPageImage(Image* image) const
{
    if (!image || !font_)
        return SharedPtr<Texture2D>();
    SharedPtr<Texture2D> texture = CreatePageTexture();
    if (!texture->SetData(SharedPtr<Image>(image), true))
        return SharedPtr<Texture2D>();
    return texture;
}

SharedPtr<Image> FontFace::ReadPageImage(Texture2D* texture) const
{
    if (!texture || !font_)
        return SharedPtr<Image>();
    SharedPtr<Image> image(new Image(font_->GetContext()));
    // The image takes its component count from the texture format through ComponentsOfFormat, so
    // level 0 can be read straight into its buffer.
    if (!image->SetSize(texture->GetWidth(), texture->GetHeight(), ComponentsOfFormat(texture->GetFormat())))
        return SharedPtr<Image>();
    if (!texture->GetData(0, image->GetData()))
        return SharedPtr<Image>();
    return image;
}

bool FontFace::SavePageImage(Texture2D* texture, const String& fileName) const
{
    SharedPtr<Image> image = ReadPageImage(texture);
    if (!image)
        return false;
    File file(font_->GetContext());
    // A refused or failed open returns false before the image is encoded.
    if (!file.Open(fileName, FILE_WRITE))
        return false;
    return image->Save(file);
}

unsigned FontFace::ComponentsOfFormat(unsigned format)
{
    if (format == Graphics::GetRGBAFormat())
        return 4;
    if (format == Graphics::GetRGBFormat())
        return 3;
    if (format == Graphics::GetLuminanceAlphaFormat())
        return 2;
    // Any format not matched above counts as one byte per texel.
    return 1;
}

void FontFace::AddPageMemory(unsigned bytes)
{
    // Kept per face, so the destructor subtracts exactly what this face added, even when other
    // faces of the same font remain.
    pageMemory_ += bytes;
    if (Font* font = font_.Get())
        font->SetMemoryUse(font->GetMemoryUse() + bytes);
}

}
