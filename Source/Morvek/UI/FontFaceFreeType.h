// A point size of an outline font, rendered by FreeType into 8-bit coverage pages.
#pragma once

#include <Morvek/Foundation/HashSet.h>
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
// first page keep their coverage, or their outline, for the first request. A glyph is measured before
// it is rendered: one whose cell is larger than a page is never rendered and is left out of the face,
// so that a font whose em is tiny (every glyph huge) costs no more than any other.
class FontFaceFreeType : public FontFace
{
public:
    /// Pages a face may add on request while they stay within this many bytes (its first page always).
    static constexpr unsigned MAX_PAGE_BYTES = 64u << 20u;
    /// Bytes of glyph outlines a face may keep unrendered for their first request.
    static constexpr unsigned MAX_OUTLINE_BYTES = 16u << 20u;

    explicit FontFaceFreeType(Font* font);
    ~FontFaceFreeType() override;

    bool Load(const unsigned char* fontData, unsigned fontDataSize, int pointSize) override;
    /// Renders a glyph not seen before while the face is still open. Null for a glyph larger than a page, or
    /// when no page can take it (then it is not tried again).
    const Glyph* GetGlyph(unsigned c) override;
    bool HasMutableGlyphs() const override { return hasMutableGlyph_; }

    /// Reads the pairs of a raw "kern" table (big-endian) in font units, turning glyph indices into code
    /// points through the table indexed by glyph index. Every read is bounded by the table's size and parsing
    /// stops at the first that would pass its end. Returns false when the table was cut short.
    static bool ReadKerningTable(const unsigned char* data, unsigned size, const PODVector<unsigned>& charCodes,
        HashMap<unsigned, short>& kerning);
    /// A kerning amount in font units as whole pixels of a face whose size has the horizontal scale (16.16,
    /// font units to 26.6 pixels) and pixels per em given, rounded as FreeType's default kerning rounds.
    static short KerningPixels(int fontUnits, long xScale, int xPixelsPerEm);
    /// Opens a font file with FreeType and reads its kerning pairs in pixels at a point size, as a face of
    /// that size does; false when FreeType cannot open it, set the size or hand over its kerning table.
    static bool ReadFontKerning(Context* context, const unsigned char* fontData, unsigned fontDataSize, int pointSize,
        HashMap<unsigned, short>& kerning);

private:
    // A glyph loaded by FreeType during loading, not yet on a page: its record without a place and, unless it is
    // empty, its coverage (width x height bytes at an offset of the coverage store) or a copy of its outline.
    // With neither, it is loaded again when asked for.
    struct LoadedGlyph
    {
        unsigned code_ = 0;
        Glyph glyph_;
        unsigned coverage_ = 0xffffffff;
        // FT_Glyph, owned; null once rendered.
        void* outline_ = nullptr;
        // Its cell is larger than a page: it is never placed.
        bool tooLarge_ = false;
    };

    // Loads the glyphs of the code points in glyph-index order while a page of the given size holds them
    // all; true when it does, with the page shrunk to what they took. False at the first that does not
    // fit, which is the last loaded. A glyph is rendered once its cell has a place, but for those past the
    // code points loading places on the page while the glyphs so far project past the page: those keep their
    // outline. Glyphs larger than a page take no place.
    bool MeasureGlyphs(const PODVector<unsigned>& charCodes, int& width, int& height);
    // Loads a glyph into FreeType's slot and fills its record from the slot's metrics; false when FreeType
    // cannot load it (the record is left empty). Marks a glyph whose cell is larger than a page.
    bool LoadGlyph(LoadedGlyph& entry);
    // Renders the glyph in FreeType's slot into its cell (rows of the pitch given, cleared).
    void RenderSlot(const Glyph& glyph, unsigned char* dest, unsigned pitch);
    // Renders the glyph in FreeType's slot into the coverage store.
    void KeepCoverage(LoadedGlyph& entry);
    // Copies the outline in FreeType's slot for a later request, within the outlines' budget; false when no
    // copy is kept.
    bool KeepOutline(LoadedGlyph& entry);
    // Gives a loaded glyph a cell, on the page image during loading, else on the last page texture (or a new
    // one), draws it there from its coverage, its outline, FreeType's slot (when the slot still holds it) or a
    // new load, and enters it. False, leaving it out, for a glyph larger than a page, one that overflows the
    // page image during loading, or one no page can take.
    bool PlaceGlyph(LoadedGlyph& entry, Image* image, bool inSlot);
    bool AddPage(int width, int height);
    // Tells once per face and kind of reason why glyphs are missing from it.
    void ReportLeftOut(unsigned kind);

    SharedPtr<FreeTypeLibrary> freeType_;
    // FT_Face, open only while glyphs may still be rendered.
    void* face_ = nullptr;
    // The bytes an open face reads from.
    SharedArrayPtr<unsigned char> fontData_;
    int loadMode_ = 0;
    int ascender_ = 0;
    // The largest page, its width and height.
    int maxPageSize_ = 0;
    bool hasMutableGlyph_ = false;
    // The reasons told so far, a bit each.
    unsigned leftOutReported_ = 0;
    RectangleAllocator allocator_;
    // Bytes of the pages made so far.
    unsigned long long pageBytes_ = 0;
    // Reused for glyphs rendered after loading.
    PODVector<unsigned char> scratch_;
    // Glyphs loaded during loading, in walk order, and their coverage. Emptied after loading but for the
    // glyphs of a face that did not fit one page and left them for on-demand placing (found through
    // pendingIndex_ by code point).
    PODVector<LoadedGlyph> loaded_;
    PODVector<unsigned char> coverage_;
    HashMap<unsigned, unsigned> pendingIndex_;
    unsigned long long outlineBytes_ = 0;
    // Code points of an open face that no page takes: asked again, they answer null at once.
    HashSet<unsigned> leftOut_;
};

}
