// A point size of an outline font, rendered by FreeType into 8-bit coverage pages.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/UI/FontFace.h>
#include <Morvek/UI/RectangleAllocator.h>

namespace Morvek
{

class Context;
class FreeTypeLibrary;
class Image;

// When every glyph fits on one page all are rendered at load and FreeType is let go; otherwise the
// first 256 code points are rendered at load and the rest on first request, into the last page or a
// new one.
class FontFaceFreeType : public FontFace
{
public:
    explicit FontFaceFreeType(Font* font);
    ~FontFaceFreeType() override;

    bool Load(const unsigned char* fontData, unsigned fontDataSize, int pointSize) override;
    // Renders a glyph not seen before while the face is still open.
    const Glyph* GetGlyph(unsigned c) override;
    bool HasMutableGlyphs() const override { return hasMutableGlyph_; }

    // Reads the pairs of a raw "kern" table (big-endian), turning glyph indices into code points
    // through the table indexed by glyph index. Every read is bounded by the table's size and parsing
    // stops at the first that would pass its end. Returns false when the table was cut short.
    static bool ReadKerningTable(const unsigned char* data, unsigned size, const PODVector<unsigned>& charCodes,
        HashMap<unsigned, short>& kerning);
    // Opens a font file with FreeType and reads its kerning pairs as a face does; false when FreeType
    // cannot open it or hand over its kerning table.
    static bool ReadFontKerning(Context* context, const unsigned char* fontData, unsigned fontDataSize,
        HashMap<unsigned, short>& kerning);

private:
    bool FitsOnOnePage(const PODVector<unsigned>& charCodes, int& width, int& height);
    // Into the page image during loading, else into the last page texture.
    bool RenderGlyph(unsigned c, Image* image);
    bool AddPage(int width, int height);

    SharedPtr<FreeTypeLibrary> freeType_;
    // FT_Face, open only while glyphs may still be rendered.
    void* face_ = nullptr;
    // The bytes an open face reads from.
    SharedArrayPtr<unsigned char> fontData_;
    int loadMode_ = 0;
    int ascender_ = 0;
    bool hasMutableGlyph_ = false;
    RectangleAllocator allocator_;
    // Reused for glyphs rendered after loading.
    PODVector<unsigned char> scratch_;
};

}
