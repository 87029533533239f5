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
// new one. FreeType loads each glyph once: loading measures and renders the glyphs in one pass, and
// places them on the page once it knows the page's size; glyphs measured there that do not go on the
// first page keep their coverage, or their outline, for the first request.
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
    // A glyph loaded by FreeType, not yet on a page: its record without a place, and its coverage (width x
    // height bytes) at an offset of the coverage store, or, not rendered yet, a copy of its outline.
    struct RenderedGlyph
    {
        unsigned code_;
        Glyph glyph_;
        unsigned coverage_;
        // FT_Glyph, owned; null once rendered.
        void* outline_;
    };

    // Loads the glyphs of the code points in glyph-index order while a page of the given size holds them
    // all; true when it does, with the page shrunk to what they took. False at the first that does not
    // fit, which is the last loaded. Glyphs are rendered as they load, but for those past the code points
    // loading places on the page while the glyphs so far project past the page: those keep their outline.
    bool RenderGlyphs(const PODVector<unsigned>& charCodes, int& width, int& height);
    // Loads one glyph and renders it into the coverage given (resized to fit), or, with an outline to fill,
    // copies its outline there instead (rendering it when no copy can be made); false when FreeType cannot
    // load it, which leaves the glyph empty.
    bool LoadGlyph(unsigned c, Glyph& glyph, PODVector<unsigned char>& coverage, unsigned offset,
        void** outline = nullptr);
    // Renders the outline a glyph kept into the coverage given (resized to fit) and lets the outline go.
    void RenderOutline(RenderedGlyph& entry, PODVector<unsigned char>& coverage, unsigned offset);
    // Puts a rendered glyph on the page image during loading, else on the last page texture (or a new
    // one), and enters it. During loading a glyph that overflows the page is left out (false, not
    // entered); otherwise false only when no page can take it.
    bool PlaceGlyph(unsigned c, Glyph glyph, const unsigned char* coverage, Image* image);
    // Loads, renders and places a glyph not seen before.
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
    // Glyphs rendered during loading, in walk order, and their coverage. Emptied after loading but for the
    // glyphs of a face that did not fit one page and left them for on-demand placing (found through
    // renderedIndex_ by code point).
    PODVector<RenderedGlyph> rendered_;
    PODVector<unsigned char> renderedCoverage_;
    HashMap<unsigned, unsigned> renderedIndex_;
};

}
