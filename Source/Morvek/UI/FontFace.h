// One point size of a font: glyph cells, kerning and the page textures they are drawn from.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{

class Font;
class Image;
class Texture2D;

// Where a glyph lies in its page and how it sits on the pen position.
struct Glyph
{
    short x_ = 0;
    short y_ = 0;
    short width_ = 0;
    short height_ = 0;
    // From the pen position to the cell's left edge, and from the row's top to the cell's top.
    short offsetX_ = 0;
    short offsetY_ = 0;
    short advance_ = 0;
    // Index into the face's page textures; M_MAX_UNSIGNED while unassigned.
    unsigned page_ = 0xffffffff;
    // Set whenever text asks for the glyph; a used-only save keeps just these.
    bool used_ = false;
};

// Base of the outline and bitmap faces. A face counts the bytes of the pages it made into its font's
// memory use and takes them back when it goes.
class FontFace : public RefCounted
{
public:
    explicit FontFace(Font* font);
    ~FontFace() override;

    // Builds the face from the font file's bytes.
    virtual bool Load(const unsigned char* fontData, unsigned fontDataSize, int pointSize) = 0;
    // The glyph of a code point, marked used; null when the face has none.
    virtual const Glyph* GetGlyph(unsigned c);
    // Whether glyphs may still be added (and the pages change) after loading.
    virtual bool HasMutableGlyphs() const { return false; }

    // Pixels between an ordered pair; 0 across a line feed or beyond the 16-bit code points.
    short GetKerning(unsigned c, unsigned d) const;
    // Whether a page texture lost its contents with the device.
    bool IsDataLost() const;

    Font* GetFont() const { return font_.Get(); }
    const Vector<SharedPtr<Texture2D>>& GetTextures() const { return textures_; }
    int GetPointSize() const { return pointSize_; }
    int GetRowHeight() const { return rowHeight_; }
    const HashMap<unsigned, Glyph>& GetGlyphs() const { return glyphs_; }
    const HashMap<unsigned, short>& GetKerningPairs() const { return kerningMapping_; }
    // Why the last Load failed, for the font's report.
    const String& GetLoadError() const { return loadError_; }

    // The user interface's limit on page sizes, 2048 without a user interface.
    int GetMaxTextureSize() const;
    // Whether the user interface forces the auto-hinter, off without a user interface.
    bool GetForceAutoHint() const;

    // A texture set up for glyph pages: one level, never reduced by the texture quality, transparent
    // outside.
    SharedPtr<Texture2D> CreatePageTexture() const;
    // A page texture holding the image; one component becomes alpha. Null when the upload fails.
    SharedPtr<Texture2D> UploadPageImage(Image* image) const;
    // Level 0 of a page texture read back; null when it cannot be read.
    SharedPtr<Image> ReadPageImage(Texture2D* texture) const;
    // Writes a page as PNG through the file system (its access checks apply).
    bool SavePageImage(Texture2D* texture, const String& fileName) const;
    // Bytes per texel of a page format.
    static unsigned ComponentsOfFormat(unsigned format);

    // The kerning key of an ordered pair, or M_MAX_UNSIGNED when a code point is beyond 16 bits.
    static unsigned KerningKey(unsigned c, unsigned d)
    {
        return (c > 0xffff || d > 0xffff) ? 0xffffffffu : (c << 16u) + d;
    }

protected:
    // Counts page bytes into the font's memory use; the destructor takes them back.
    void AddPageMemory(unsigned bytes);

    WeakPtr<Font> font_;
    HashMap<unsigned, Glyph> glyphs_;
    HashMap<unsigned, short> kerningMapping_;
    Vector<SharedPtr<Texture2D>> textures_;
    int pointSize_ = 0;
    int rowHeight_ = 0;
    String loadError_;

private:
    unsigned pageMemory_ = 0;
};

}
