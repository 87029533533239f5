// Outline font faces rendered by FreeType into coverage pages.
#include <Morvek/UI/FontFaceFreeType.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FreeTypeLibrary.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_TRUETYPE_TABLES_H

#include <cstdint>
#include <cstring>

namespace Morvek
{

namespace
{

constexpr int FONT_DPI = 96;
constexpr int PAGE_START_SIZE = 128;
// Code points rendered at load when not every glyph fits on one page.
constexpr unsigned PRELOAD_LAST_CODE_POINT = 255;
constexpr FT_Long KERNING_FLAG = 0x40;
// Glyphs measured before their cells project the font's size onto the page.
constexpr unsigned PROJECTION_GLYPHS = 16;

FT_Face ToFace(void* face) { return static_cast<FT_Face>(face); }

// A rendered bitmap into a glyph's cell (width x height bytes, cleared), cut to the cell; one-bit bitmaps
// become 0 and 255.
void CopyCoverage(const FT_Bitmap& bitmap, const Glyph& glyph, unsigned char* dest)
{
    const unsigned pitch = (unsigned)glyph.width_;
    const unsigned rows = Min((unsigned)bitmap.rows, (unsigned)glyph.height_);
    const unsigned cols = Min((unsigned)bitmap.width, (unsigned)glyph.width_);
    for (unsigned row = 0; row < rows; ++row)
    {
        const unsigned char* src = bitmap.buffer + (ptrdiff_t)row * bitmap.pitch;
        unsigned char* rowDest = dest + row * pitch;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        {
            for (unsigned col = 0; col < cols; ++col)
                rowDest[col] = (src[col >> 3u] & (0x80u >> (col & 7u))) ? 255 : 0;
        }
        else
            memcpy(rowDest, src, cols);
    }
}

// Room for a glyph's coverage at the offset, cleared.
unsigned char* ClearedCoverage(PODVector<unsigned char>& coverage, unsigned offset, const Glyph& glyph)
{
    const unsigned bytes = (unsigned)glyph.width_ * (unsigned)glyph.height_;
    coverage.Resize(offset + bytes);
    unsigned char* dest = coverage.Buffer() + offset;
    memset(dest, 0, bytes);
    return dest;
}

// Big-endian reads that never pass the end of the table.
class TableReader
{
public:
    TableReader(const unsigned char* data, unsigned size) : data_(data), size_(size) {}

    bool Has(unsigned bytes) const { return pos_ <= size_ && size_ - pos_ >= bytes; }
    unsigned short U16()
    {
        const unsigned short value = (unsigned short)((data_[pos_] << 8u) | data_[pos_ + 1]);
        pos_ += 2;
        return value;
    }
    bool Skip(unsigned bytes)
    {
        if (!Has(bytes))
            return false;
        pos_ += bytes;
        return true;
    }

private:
    const unsigned char* data_;
    unsigned size_;
    unsigned pos_ = 0;
};

// The code point of each glyph index; a later code point of the same glyph wins.
void ReadCharCodes(FT_Face face, PODVector<unsigned>& charCodes)
{
    const unsigned numGlyphs = face->num_glyphs > 0 ? (unsigned)face->num_glyphs : 0u;
    charCodes.Resize(numGlyphs);
    for (unsigned i = 0; i < numGlyphs; ++i)
        charCodes[i] = 0;
    FT_UInt glyphIndex = 0;
    FT_ULong charCode = FT_Get_First_Char(face, &glyphIndex);
    while (glyphIndex != 0)
    {
        if (glyphIndex < numGlyphs)
            charCodes[glyphIndex] = (unsigned)charCode;
        charCode = FT_Get_Next_Char(face, charCode, &glyphIndex);
    }
}

// False only when FreeType cannot hand over a kerning table the font says it has.
bool ReadKerning(FT_Face face, const PODVector<unsigned>& charCodes, HashMap<unsigned, short>& kerning)
{
    if (!(face->face_flags & KERNING_FLAG))
        return true;
    const FT_ULong tag = FT_MAKE_TAG('k', 'e', 'r', 'n');
    FT_ULong tableSize = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &tableSize) != 0)
        return false;
    PODVector<unsigned char> table((unsigned)tableSize);
    if (tableSize && FT_Load_Sfnt_Table(face, tag, 0, table.Buffer(), &tableSize) != 0)
        return false;
    // A malformed table keeps the pairs read before the damage.
    FontFaceFreeType::ReadKerningTable(table.Buffer(), table.Size(), charCodes, kerning);
    return true;
}

// The shared library instance, made on first use.
FreeTypeLibrary* GetFreeType(Context* context)
{
    auto* freeType = context->GetSubsystem<FreeTypeLibrary>();
    if (!freeType)
    {
        freeType = new FreeTypeLibrary(context);
        context->RegisterSubsystem(freeType);
    }
    return freeType;
}

}

FontFaceFreeType::FontFaceFreeType(Font* font) : FontFace(font) {}

FontFaceFreeType::~FontFaceFreeType()
{
    for (RenderedGlyph& entry : rendered_)
    {
        if (entry.outline_)
            FT_Done_Glyph(static_cast<FT_Glyph>(entry.outline_));
    }
    if (face_)
        FT_Done_Face(ToFace(face_));
    face_ = nullptr;
}

bool FontFaceFreeType::Load(const unsigned char* fontData, unsigned fontDataSize, int pointSize)
{
    Context* context = font_ ? font_->GetContext() : nullptr;
    if (!context)
    {
        loadError_ = "the font is gone";
        return false;
    }
    freeType_ = GetFreeType(context);

    const int maxTextureSize = GetMaxTextureSize();
    if (pointSize <= 0 || !fontDataSize || !fontData)
    {
        loadError_ = "no font data or no point size";
        return false;
    }

    // An open face keeps reading the bytes, so they are held for as long as the face lives.
    if (fontData == font_->GetFontData())
        fontData_ = font_->GetSharedFontData();
    else
    {
        fontData_ = new unsigned char[fontDataSize];
        memcpy(fontData_.Get(), fontData, fontDataSize);
    }

    FT_Face face = nullptr;
    if (!freeType_->GetLibrary() ||
        FT_New_Memory_Face(static_cast<FT_Library>(freeType_->GetLibrary()), fontData_.Get(), (FT_Long)fontDataSize, 0,
            &face) != 0)
    {
        loadError_ = "FreeType could not open the font";
        return false;
    }
    face_ = face;
    if (FT_Set_Char_Size(face, 0, (FT_F26Dot6)pointSize * 64, FONT_DPI, FONT_DPI) != 0)
    {
        FT_Done_Face(face);
        face_ = nullptr;
        loadError_ = "FreeType could not set the point size";
        return false;
    }

    PODVector<unsigned> charCodes;
    ReadCharCodes(face, charCodes);

    loadMode_ = GetForceAutoHint() ? FT_LOAD_FORCE_AUTOHINT : FT_LOAD_DEFAULT;

    ascender_ = (int)(face->size->metrics.ascender >> 6);
    int descender = (int)(face->size->metrics.descender >> 6);
    // Bitmap-only fonts may state 0 units per em: their OS/2 metrics cannot be scaled.
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && face->units_per_EM)
    {
        const int e = face->size->metrics.y_ppem;
        const int u = face->units_per_EM;
        ascender_ = Max(ascender_, e * (int)os2->usWinAscent / u);
        ascender_ = Max(ascender_, e * (int)os2->sTypoAscender / u);
        descender = Max(descender, e * (int)os2->usWinDescent / u);
        descender = Max(descender, e * (int)os2->sTypoDescender / u);
    }
    pointSize_ = pointSize;
    rowHeight_ = Max((int)(face->size->metrics.height >> 6), ascender_ + descender);

    int width = maxTextureSize;
    int height = maxTextureSize;
    const bool allInOne = RenderGlyphs(charCodes, width, height);

    SharedPtr<Image> image(new Image(context));
    if (!image->SetSize(width, height, 1))
    {
        loadError_ = "the page image could not be made";
        return false;
    }
    memset(image->GetData(), 0, (size_t)width * (size_t)height);
    allocator_.Reset(PAGE_START_SIZE, PAGE_START_SIZE, width, height);

    // The first page takes the glyphs in walk order: all of them, or those up to the first code point past
    // 255. They come rendered from the measuring pass; when that stopped early, the rest are rendered here.
    // A glyph that overflows the page, and every glyph rendered but not placed, waits for its first
    // request with its coverage.
    unsigned next = 0;
    for (unsigned c : charCodes)
    {
        if (!c)
            continue;
        if (!allInOne && c > PRELOAD_LAST_CODE_POINT)
            break;
        if (next == rendered_.Size())
        {
            RenderedGlyph entry;
            entry.code_ = c;
            entry.coverage_ = renderedCoverage_.Size();
            entry.outline_ = nullptr;
            LoadGlyph(c, entry.glyph_, renderedCoverage_, entry.coverage_);
            rendered_.Push(entry);
        }
        RenderedGlyph& entry = rendered_[next];
        if (entry.outline_)
        {
            entry.coverage_ = renderedCoverage_.Size();
            RenderOutline(entry, renderedCoverage_, entry.coverage_);
        }
        if (!PlaceGlyph(entry.code_, entry.glyph_, renderedCoverage_.Buffer() + entry.coverage_, image))
            renderedIndex_[entry.code_] = next;
        ++next;
    }
    for (unsigned i = next; i < rendered_.Size(); ++i)
        renderedIndex_[rendered_[i].code_] = i;
    if (renderedIndex_.Empty())
    {
        rendered_ = PODVector<RenderedGlyph>();
        renderedCoverage_ = PODVector<unsigned char>();
    }

    SharedPtr<Texture2D> texture = UploadPageImage(image);
    if (!texture)
    {
        loadError_ = "the page texture could not be made";
        return false;
    }
    textures_.Push(texture);
    AddPageMemory((unsigned)(width * height));

    if (!ReadKerning(face, charCodes, kerningMapping_))
    {
        loadError_ = "the kerning table could not be read";
        return false;
    }

    if (allInOne)
    {
        FT_Done_Face(face);
        face_ = nullptr;
        fontData_.Reset();
        hasMutableGlyph_ = false;
    }
    else
        hasMutableGlyph_ = true;
    return true;
}

bool FontFaceFreeType::ReadFontKerning(Context* context, const unsigned char* fontData, unsigned fontDataSize,
    HashMap<unsigned, short>& kerning)
{
    FreeTypeLibrary* freeType = GetFreeType(context);
    FT_Face face = nullptr;
    if (!freeType->GetLibrary() || !fontData ||
        FT_New_Memory_Face(static_cast<FT_Library>(freeType->GetLibrary()), fontData, (FT_Long)fontDataSize, 0,
            &face) != 0)
        return false;
    PODVector<unsigned> charCodes;
    ReadCharCodes(face, charCodes);
    const bool ok = ReadKerning(face, charCodes, kerning);
    FT_Done_Face(face);
    return ok;
}

bool FontFaceFreeType::ReadKerningTable(const unsigned char* data, unsigned size, const PODVector<unsigned>& charCodes,
    HashMap<unsigned, short>& kerning)
{
    if (!data)
        return false;
    TableReader reader(data, size);
    if (!reader.Has(4))
        return false;
    if (reader.U16() != 0)
        return true;
    const unsigned numTables = reader.U16();
    const unsigned numGlyphs = charCodes.Size();
    for (unsigned t = 0; t < numTables; ++t)
    {
        if (!reader.Has(6))
            return false;
        const unsigned version = reader.U16();
        const unsigned length = reader.U16();
        const unsigned coverage = reader.U16();
        if (version == 0 && coverage == 1)
        {
            if (!reader.Has(2))
                return false;
            const unsigned numPairs = reader.U16();
            if (!reader.Skip(6))
                return false;
            for (unsigned p = 0; p < numPairs; ++p)
            {
                if (!reader.Has(6))
                    return false;
                const unsigned left = reader.U16();
                const unsigned right = reader.U16();
                const short value = (short)reader.U16();
                const unsigned leftCode = left < numGlyphs ? charCodes[left] : 0;
                const unsigned rightCode = right < numGlyphs ? charCodes[right] : 0;
                if (leftCode && rightCode && leftCode <= 0xffff && rightCode <= 0xffff)
                    kerning[(leftCode << 16u) + rightCode] = (short)(value >> 6);
            }
        }
        else
        {
            // The length counts the 6 bytes just read; less is a broken table, and reading on from
            // inside it would misread everything after.
            if (length < 6 || !reader.Skip(length - 6))
                return false;
        }
    }
    return true;
}

bool FontFaceFreeType::RenderGlyphs(const PODVector<unsigned>& charCodes, int& width, int& height)
{
    RectangleAllocator allocator(PAGE_START_SIZE, PAGE_START_SIZE, width, height);
    rendered_.Clear();
    renderedCoverage_.Clear();
    uint64_t codes = 0;
    for (unsigned c : charCodes)
        codes += c != 0;
    // The cells so far, scaled to all the code points, against the page: past it the face most likely does
    // not fit one page, and rendering glyphs that may never be asked for is put off.
    const uint64_t pageArea = (uint64_t)width * (uint64_t)height;
    uint64_t cellArea = 0;
    uint64_t cells = 0;
    for (unsigned c : charCodes)
    {
        if (!c)
            continue;
        const bool overflowing = cells >= PROJECTION_GLYPHS && cellArea * codes > pageArea * cells;
        RenderedGlyph entry;
        entry.code_ = c;
        entry.coverage_ = renderedCoverage_.Size();
        entry.outline_ = nullptr;
        const bool loaded = LoadGlyph(c, entry.glyph_, renderedCoverage_, entry.coverage_,
            overflowing && c > PRELOAD_LAST_CODE_POINT ? &entry.outline_ : nullptr);
        rendered_.Push(entry);
        // A glyph that FreeType cannot load takes no room; an empty one still takes a row or a column.
        if (!loaded)
            continue;
        const int cellWidth = entry.glyph_.width_ + 1;
        const int cellHeight = entry.glyph_.height_ + 1;
        int x, y;
        if (!allocator.Allocate(cellWidth, cellHeight, x, y))
            return false;
        cellArea += (uint64_t)cellWidth * (uint64_t)cellHeight;
        ++cells;
    }
    width = allocator.GetWidth();
    height = allocator.GetHeight();
    return true;
}

bool FontFaceFreeType::LoadGlyph(unsigned c, Glyph& glyph, PODVector<unsigned char>& coverage, unsigned offset,
    void** outline)
{
    FT_Face face = ToFace(face_);
    glyph = Glyph();
    if (FT_Load_Char(face, c, loadMode_) != 0)
    {
        glyph.page_ = 0;
        return false;
    }

    // The cell is measured before rendering, from the outline's metrics.
    const FT_GlyphSlot slot = face->glyph;
    glyph.width_ = (short)Max((int)(slot->metrics.width >> 6), (int)slot->bitmap.width);
    glyph.height_ = (short)Max((int)(slot->metrics.height >> 6), (int)slot->bitmap.rows);
    glyph.offsetX_ = (short)(slot->metrics.horiBearingX >> 6);
    glyph.offsetY_ = (short)(ascender_ - (slot->metrics.horiBearingY >> 6));
    glyph.advance_ = (short)(slot->metrics.horiAdvance >> 6);
    if (glyph.width_ <= 0 || glyph.height_ <= 0)
        return true;

    FT_Glyph copy = nullptr;
    if (outline && FT_Get_Glyph(slot, &copy) == 0)
    {
        *outline = copy;
        return true;
    }
    unsigned char* dest = ClearedCoverage(coverage, offset, glyph);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0)
        CopyCoverage(slot->bitmap, glyph, dest);
    return true;
}

void FontFaceFreeType::RenderOutline(RenderedGlyph& entry, PODVector<unsigned char>& coverage, unsigned offset)
{
    FT_Glyph glyph = static_cast<FT_Glyph>(entry.outline_);
    entry.outline_ = nullptr;
    unsigned char* dest = ClearedCoverage(coverage, offset, entry.glyph_);
    // The same rendering as the glyph slot's, from the outline as loaded; a bitmap glyph stays as it is.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0 && glyph->format == FT_GLYPH_FORMAT_BITMAP)
        CopyCoverage(reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap, entry.glyph_, dest);
    FT_Done_Glyph(glyph);
}

bool FontFaceFreeType::PlaceGlyph(unsigned c, Glyph glyph, const unsigned char* coverage, Image* image)
{
    if (glyph.width_ <= 0 || glyph.height_ <= 0)
    {
        glyph.x_ = glyph.y_ = 0;
        glyph.page_ = 0;
        glyphs_[c] = glyph;
        return true;
    }

    int x, y;
    if (!allocator_.Allocate(glyph.width_ + 1, glyph.height_ + 1, x, y))
    {
        // During loading the first page is still an image: a glyph that overflows it waits for its first
        // request, and goes onto a page of its own then.
        if (image)
            return false;
        if (!AddPage(allocator_.GetWidth(), allocator_.GetHeight()) ||
            !allocator_.Allocate(glyph.width_ + 1, glyph.height_ + 1, x, y))
            return false;
    }
    glyph.x_ = (short)x;
    glyph.y_ = (short)y;

    const unsigned width = (unsigned)glyph.width_;
    if (image)
    {
        glyph.page_ = 0;
        const unsigned pitch = (unsigned)image->GetWidth();
        unsigned char* dest = image->GetData() + (unsigned)y * pitch + (unsigned)x;
        for (unsigned row = 0; row < (unsigned)glyph.height_; ++row)
            memcpy(dest + row * pitch, coverage + row * width, width);
    }
    else
    {
        glyph.page_ = textures_.Size() - 1;
        textures_.Back()->SetData(0, glyph.x_, glyph.y_, glyph.width_, glyph.height_, coverage);
    }
    glyphs_[c] = glyph;
    return true;
}

bool FontFaceFreeType::RenderGlyph(unsigned c, Image* image)
{
    if (!face_)
        return false;
    Glyph glyph;
    LoadGlyph(c, glyph, scratch_, 0);
    return PlaceGlyph(c, glyph, scratch_.Buffer(), image);
}

bool FontFaceFreeType::AddPage(int width, int height)
{
    SharedPtr<Image> image(new Image(font_->GetContext()));
    if (!image->SetSize(width, height, 1))
        return false;
    memset(image->GetData(), 0, (size_t)width * (size_t)height);
    SharedPtr<Texture2D> texture = UploadPageImage(image);
    if (!texture)
        return false;
    textures_.Push(texture);
    allocator_.Reset(PAGE_START_SIZE, PAGE_START_SIZE, width, height);
    AddPageMemory((unsigned)(width * height));
    return true;
}

const Glyph* FontFaceFreeType::GetGlyph(unsigned c)
{
    auto it = glyphs_.Find(c);
    if (it == glyphs_.End())
    {
        // A glyph rendered while loading goes onto a page now; any other is rendered first.
        auto rendered = renderedIndex_.Find(c);
        if (rendered != renderedIndex_.End())
        {
            RenderedGlyph& entry = rendered_[rendered->second_];
            const unsigned char* coverage = renderedCoverage_.Buffer() + entry.coverage_;
            if (entry.outline_)
            {
                RenderOutline(entry, scratch_, 0);
                coverage = scratch_.Buffer();
            }
            // Placed or not, the glyph leaves the store: one that no page can take is loaded again when it is
            // next asked for.
            renderedIndex_.Erase(rendered);
            if (!PlaceGlyph(c, entry.glyph_, coverage, nullptr))
                return nullptr;
        }
        else if (!RenderGlyph(c, nullptr))
            return nullptr;
        it = glyphs_.Find(c);
        if (it == glyphs_.End())
            return nullptr;
    }
    it->second_.used_ = true;
    return &it->second_;
}

}
