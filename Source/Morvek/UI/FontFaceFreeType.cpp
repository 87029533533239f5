// Outline font faces rendered by FreeType into coverage pages.
#include <Morvek/UI/FontFaceFreeType.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FreeTypeLibrary.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <climits>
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

constexpr unsigned NO_COVERAGE = 0xffffffff;
// Why glyphs are left out of a face, each told once.
constexpr unsigned LEFT_OUT_TOO_LARGE = 1;
constexpr unsigned LEFT_OUT_NO_PAGE = 2;
// Below this many pixels per em FreeType's default kerning scales amounts down in proportion before rounding them,
// so that rounding does not make them too strong.
constexpr int KERNING_FULL_PIXELS_PER_EM = 25;

FT_Face ToFace(void* face) { return static_cast<FT_Face>(face); }

// Glyph records are 16-bit: values of a hostile font beyond that are held at its ends.
short ToShort(long long value) { return (short)Clamp(value, (long long)SHRT_MIN, (long long)SHRT_MAX); }

// A rendered bitmap into a glyph's cell (rows of the pitch given, cleared), cut to the cell; one-bit bitmaps become
// 0 and 255.
void CopyCoverage(const FT_Bitmap& bitmap, const Glyph& glyph, unsigned char* dest, unsigned pitch)
{
    const unsigned rows = Min((unsigned)bitmap.rows, (unsigned)glyph.height_);
    const unsigned cols = Min((unsigned)bitmap.width, (unsigned)glyph.width_);
    for (unsigned row = 0; row < rows; ++row)
    {
        const unsigned char* src = bitmap.buffer + (ptrdiff_t)row * bitmap.pitch;
        unsigned char* rowDest = dest + (size_t)row * pitch;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        {
            for (unsigned col = 0; col < cols; ++col)
                rowDest[col] = (src[col >> 3u] & (0x80u >> (col & 7u))) ? 255 : 0;
        }
        else
            memcpy(rowDest, src, cols);
    }
}

// Renders an outline copy into a glyph's cell and lets the copy go. The same rendering as the glyph slot's, from the
// outline as loaded; a bitmap glyph stays as it is.
void RenderOutline(void* outline, const Glyph& glyph, unsigned char* dest, unsigned pitch)
{
    FT_Glyph copy = static_cast<FT_Glyph>(outline);
    if (FT_Glyph_To_Bitmap(&copy, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0 && copy->format == FT_GLYPH_FORMAT_BITMAP)
        CopyCoverage(reinterpret_cast<FT_BitmapGlyph>(copy)->bitmap, glyph, dest, pitch);
    FT_Done_Glyph(copy);
}

// Lets an outline copy a glyph kept go.
void ReleaseOutline(void*& outline)
{
    if (outline)
        FT_Done_Glyph(static_cast<FT_Glyph>(outline));
    outline = nullptr;
}

// What an outline copy holds: its points, their tags and the contours' ends.
unsigned long long OutlineBytes(const FT_Outline& outline)
{
    const auto points = (unsigned long long)Max((int)outline.n_points, 0);
    const auto contours = (unsigned long long)Max((int)outline.n_contours, 0);
    return sizeof(FT_OutlineGlyphRec) + points * (sizeof(FT_Vector) + 1) + contours * sizeof(short);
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

// The pairs of the font's "kern" table in whole pixels of the face's size. False only when FreeType cannot hand over
// a kerning table the font says it has.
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
    // The table holds font units; the face's size turns them into pixels.
    const long xScale = face->size ? (long)face->size->metrics.x_scale : 0;
    const int xPixelsPerEm = face->size ? (int)face->size->metrics.x_ppem : 0;
    for (auto it = kerning.Begin(); it != kerning.End(); ++it)
        it->second_ = FontFaceFreeType::KerningPixels(it->second_, xScale, xPixelsPerEm);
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
    for (LoadedGlyph& entry : loaded_)
        ReleaseOutline(entry.outline_);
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
    maxPageSize_ = maxTextureSize;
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
    const bool allInOne = MeasureGlyphs(charCodes, width, height);

    SharedPtr<Image> image(new Image(context));
    if (!image->SetSize(width, height, 1))
    {
        loadError_ = "the page image could not be made";
        return false;
    }
    memset(image->GetData(), 0, (size_t)width * (size_t)height);
    allocator_.Reset(PAGE_START_SIZE, PAGE_START_SIZE, width, height);

    // The first page takes the glyphs in walk order: all of them, or those up to the first code point past
    // 255. They come measured, and most rendered, from the measuring pass; when that stopped early, the rest are
    // loaded here and drawn straight onto the page. A glyph that overflows the page, and every glyph measured but
    // not placed, waits for its first request with its coverage or its outline.
    unsigned next = 0;
    for (unsigned c : charCodes)
    {
        if (!c)
            continue;
        if (!allInOne && c > PRELOAD_LAST_CODE_POINT)
            break;
        bool inSlot = false;
        if (next == loaded_.Size())
        {
            LoadedGlyph entry;
            entry.code_ = c;
            inSlot = LoadGlyph(entry);
            loaded_.Push(entry);
        }
        LoadedGlyph& entry = loaded_[next];
        if (!PlaceGlyph(entry, image, inSlot))
        {
            if (entry.tooLarge_)
                leftOut_.Insert(entry.code_);
            else
            {
                // Drawn from FreeType's slot or not at all: it keeps its outline for its request.
                if (inSlot && entry.glyph_.width_ > 0 && entry.glyph_.height_ > 0)
                    KeepOutline(entry);
                pendingIndex_[entry.code_] = next;
            }
        }
        ++next;
    }
    for (unsigned i = next; i < loaded_.Size(); ++i)
    {
        if (loaded_[i].tooLarge_)
            leftOut_.Insert(loaded_[i].code_);
        else
            pendingIndex_[loaded_[i].code_] = i;
    }
    if (pendingIndex_.Empty())
    {
        for (LoadedGlyph& entry : loaded_)
            ReleaseOutline(entry.outline_);
        loaded_ = PODVector<LoadedGlyph>();
        coverage_ = PODVector<unsigned char>();
    }

    SharedPtr<Texture2D> texture = UploadPageImage(image);
    if (!texture)
    {
        loadError_ = "the page texture could not be made";
        return false;
    }
    textures_.Push(texture);
    pageBytes_ += (unsigned long long)width * (unsigned long long)height;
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
        // A closed face answers null for what it lacks without trying.
        leftOut_ = HashSet<unsigned>();
    }
    else
        hasMutableGlyph_ = true;
    return true;
}

bool FontFaceFreeType::ReadFontKerning(Context* context, const unsigned char* fontData, unsigned fontDataSize,
    int pointSize, HashMap<unsigned, short>& kerning)
{
    FreeTypeLibrary* freeType = GetFreeType(context);
    FT_Face face = nullptr;
    if (!freeType->GetLibrary() || !fontData ||
        FT_New_Memory_Face(static_cast<FT_Library>(freeType->GetLibrary()), fontData, (FT_Long)fontDataSize, 0,
            &face) != 0)
        return false;
    bool ok = FT_Set_Char_Size(face, 0, (FT_F26Dot6)pointSize * 64, FONT_DPI, FONT_DPI) == 0;
    if (ok)
    {
        PODVector<unsigned> charCodes;
        ReadCharCodes(face, charCodes);
        ok = ReadKerning(face, charCodes, kerning);
    }
    FT_Done_Face(face);
    return ok;
}

short FontFaceFreeType::KerningPixels(int fontUnits, long xScale, int xPixelsPerEm)
{
    // 26.6 pixels at the face's size, as FreeType scales a pair for it; scaled down further at small sizes and
    // rounded to whole pixels (halves up), as its default kerning mode does.
    long long amount = FT_MulFix((FT_Long)fontUnits, (FT_Long)xScale);
    if (xPixelsPerEm < KERNING_FULL_PIXELS_PER_EM)
        amount = FT_MulDiv((FT_Long)amount, Max(xPixelsPerEm, 0), KERNING_FULL_PIXELS_PER_EM);
    const long long pixels = amount >= 0 ? (amount + 32) / 64 : -((-amount + 31) / 64);
    return ToShort(pixels);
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
                const auto value = (short)reader.U16();
                const unsigned leftCode = left < numGlyphs ? charCodes[left] : 0;
                const unsigned rightCode = right < numGlyphs ? charCodes[right] : 0;
                if (leftCode && rightCode && leftCode <= 0xffff && rightCode <= 0xffff)
                    kerning[(leftCode << 16u) + rightCode] = value;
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

bool FontFaceFreeType::MeasureGlyphs(const PODVector<unsigned>& charCodes, int& width, int& height)
{
    RectangleAllocator allocator(PAGE_START_SIZE, PAGE_START_SIZE, width, height);
    loaded_.Clear();
    coverage_.Clear();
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
        LoadedGlyph entry;
        entry.code_ = c;
        // A glyph that FreeType cannot load, or that no page could hold, takes no room; an empty one still takes a
        // row or a column.
        if (!LoadGlyph(entry) || entry.tooLarge_)
        {
            loaded_.Push(entry);
            continue;
        }
        const int cellWidth = entry.glyph_.width_ + 1;
        const int cellHeight = entry.glyph_.height_ + 1;
        const bool sized = entry.glyph_.width_ > 0 && entry.glyph_.height_ > 0;
        int x, y;
        if (!allocator.Allocate(cellWidth, cellHeight, x, y))
        {
            if (sized)
                KeepOutline(entry);
            loaded_.Push(entry);
            return false;
        }
        cellArea += (uint64_t)cellWidth * (uint64_t)cellHeight;
        ++cells;
        if (sized && !(overflowing && c > PRELOAD_LAST_CODE_POINT && KeepOutline(entry)))
            KeepCoverage(entry);
        loaded_.Push(entry);
    }
    width = allocator.GetWidth();
    height = allocator.GetHeight();
    return true;
}

bool FontFaceFreeType::LoadGlyph(LoadedGlyph& entry)
{
    FT_Face face = ToFace(face_);
    Glyph& glyph = entry.glyph_;
    glyph = Glyph();
    if (FT_Load_Char(face, entry.code_, loadMode_) != 0)
    {
        glyph.page_ = 0;
        return false;
    }

    // The cell is measured before rendering, from the outline's metrics.
    const FT_GlyphSlot slot = face->glyph;
    const long long width = Max((long long)(slot->metrics.width >> 6), (long long)slot->bitmap.width);
    const long long height = Max((long long)(slot->metrics.height >> 6), (long long)slot->bitmap.rows);
    glyph.offsetX_ = ToShort(slot->metrics.horiBearingX >> 6);
    glyph.offsetY_ = ToShort(ascender_ - (slot->metrics.horiBearingY >> 6));
    glyph.advance_ = ToShort(slot->metrics.horiAdvance >> 6);
    if (width <= 0 || height <= 0)
    {
        glyph.width_ = ToShort(width);
        glyph.height_ = ToShort(height);
        return true;
    }
    // The cell, and what rendering the outline would make, must fit a page: anything larger is never rendered.
    long long drawnWidth = 0;
    long long drawnHeight = 0;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
    {
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        drawnWidth = (long long)((box.xMax + 63) >> 6) - (long long)(box.xMin >> 6);
        drawnHeight = (long long)((box.yMax + 63) >> 6) - (long long)(box.yMin >> 6);
    }
    if (width + 1 > maxPageSize_ || height + 1 > maxPageSize_ || drawnWidth > maxPageSize_ ||
        drawnHeight > maxPageSize_)
    {
        entry.tooLarge_ = true;
        ReportLeftOut(LEFT_OUT_TOO_LARGE);
        return true;
    }
    glyph.width_ = (short)width;
    glyph.height_ = (short)height;
    return true;
}

void FontFaceFreeType::RenderSlot(const Glyph& glyph, unsigned char* dest, unsigned pitch)
{
    const FT_GlyphSlot slot = ToFace(face_)->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0)
        CopyCoverage(slot->bitmap, glyph, dest, pitch);
}

void FontFaceFreeType::KeepCoverage(LoadedGlyph& entry)
{
    const unsigned bytes = (unsigned)entry.glyph_.width_ * (unsigned)entry.glyph_.height_;
    entry.coverage_ = coverage_.Size();
    coverage_.Resize(entry.coverage_ + bytes);
    unsigned char* dest = coverage_.Buffer() + entry.coverage_;
    memset(dest, 0, bytes);
    RenderSlot(entry.glyph_, dest, (unsigned)entry.glyph_.width_);
}

bool FontFaceFreeType::KeepOutline(LoadedGlyph& entry)
{
    const FT_GlyphSlot slot = ToFace(face_)->glyph;
    const unsigned long long bytes = slot->format == FT_GLYPH_FORMAT_OUTLINE ? OutlineBytes(slot->outline) : 0;
    if (outlineBytes_ + bytes > MAX_OUTLINE_BYTES)
        return false;
    FT_Glyph copy = nullptr;
    if (FT_Get_Glyph(slot, &copy) != 0)
        return false;
    entry.outline_ = copy;
    outlineBytes_ += bytes;
    return true;
}

bool FontFaceFreeType::PlaceGlyph(LoadedGlyph& entry, Image* image, bool inSlot)
{
    Glyph glyph = entry.glyph_;
    const unsigned c = entry.code_;
    if (entry.tooLarge_)
        return false;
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

    // Into the page image at the cell (cleared there), or into a cleared scratch cell for the page texture.
    const auto width = (unsigned)glyph.width_;
    const auto height = (unsigned)glyph.height_;
    unsigned char* dest;
    unsigned pitch;
    if (image)
    {
        pitch = (unsigned)image->GetWidth();
        dest = image->GetData() + (size_t)y * pitch + (unsigned)x;
    }
    else
    {
        pitch = width;
        scratch_.Resize(width * height);
        dest = scratch_.Buffer();
        memset(dest, 0, (size_t)width * height);
    }
    if (entry.coverage_ != NO_COVERAGE)
    {
        const unsigned char* coverage = coverage_.Buffer() + entry.coverage_;
        for (unsigned row = 0; row < height; ++row)
            memcpy(dest + (size_t)row * pitch, coverage + (size_t)row * width, width);
    }
    else if (entry.outline_)
    {
        RenderOutline(entry.outline_, glyph, dest, pitch);
        entry.outline_ = nullptr;
    }
    else if (face_ && (inSlot || FT_Load_Char(ToFace(face_), c, loadMode_) == 0))
        RenderSlot(glyph, dest, pitch);

    if (image)
        glyph.page_ = 0;
    else
    {
        glyph.page_ = textures_.Size() - 1;
        textures_.Back()->SetData(0, glyph.x_, glyph.y_, glyph.width_, glyph.height_, dest);
    }
    glyphs_[c] = glyph;
    return true;
}

bool FontFaceFreeType::AddPage(int width, int height)
{
    // Pages come on request: a face whose text asks for more glyphs than its pages may hold leaves the rest out.
    const unsigned long long bytes = (unsigned long long)width * (unsigned long long)height;
    if (!textures_.Empty() && pageBytes_ + bytes > MAX_PAGE_BYTES)
    {
        ReportLeftOut(LEFT_OUT_NO_PAGE);
        return false;
    }
    SharedPtr<Image> image(new Image(font_->GetContext()));
    if (!image->SetSize(width, height, 1))
        return false;
    memset(image->GetData(), 0, (size_t)width * (size_t)height);
    SharedPtr<Texture2D> texture = UploadPageImage(image);
    if (!texture)
        return false;
    textures_.Push(texture);
    allocator_.Reset(PAGE_START_SIZE, PAGE_START_SIZE, width, height);
    pageBytes_ += bytes;
    AddPageMemory((unsigned)bytes);
    return true;
}

void FontFaceFreeType::ReportLeftOut(unsigned kind)
{
    if ((leftOutReported_ & kind) || !font_)
        return;
    leftOutReported_ |= kind;
    const String what = kind == LEFT_OUT_TOO_LARGE
        ? "glyphs larger than a font page of " + String(maxPageSize_) + " x " + String(maxPageSize_) + " pixels"
        : "glyphs beyond " + String(MAX_PAGE_BYTES >> 20u) + " MB of font pages";
    ReportFailure("Font", font_->GetName(), "the face of " + String(pointSize_) + " points leaves out " + what);
}

const Glyph* FontFaceFreeType::GetGlyph(unsigned c)
{
    auto it = glyphs_.Find(c);
    if (it == glyphs_.End())
    {
        if (!face_ || leftOut_.Contains(c))
            return nullptr;
        // A glyph loaded while loading goes onto a page now; any other is loaded first. Placed or not, it leaves
        // the store; one that no page takes answers null from now on.
        auto pending = pendingIndex_.Find(c);
        bool placed;
        if (pending != pendingIndex_.End())
        {
            LoadedGlyph& entry = loaded_[pending->second_];
            pendingIndex_.Erase(pending);
            placed = PlaceGlyph(entry, nullptr, false);
            ReleaseOutline(entry.outline_);
        }
        else
        {
            LoadedGlyph entry;
            entry.code_ = c;
            const bool loaded = LoadGlyph(entry);
            placed = PlaceGlyph(entry, nullptr, loaded);
        }
        if (!placed)
        {
            leftOut_.Insert(c);
            return nullptr;
        }
        it = glyphs_.Find(c);
        if (it == glyphs_.End())
            return nullptr;
    }
    it->second_.used_ = true;
    return &it->second_;
}

}
