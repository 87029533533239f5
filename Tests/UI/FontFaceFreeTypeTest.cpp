// Outline faces of the DejaVu fonts checked whole: every glyph record and every page texel hash to the figures these
// faces had when FreeType loaded each glyph twice (once to measure it, once to render it; the FreeType of Debian 12),
// and FreeType now loads each glyph of a face once; their kerning is FreeType's own at the face's size; a font whose
// em is made tiny (every glyph huge) loads like any other. The loads and the bytes rendered are counted by
// pass-through definitions of FreeType's functions in this program, which the engine's calls bind to.
#include "FontTestSupport.h"

#include <Common/PeakMemory.h>

#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/UI/FontFace.h>
#include <Morvek/UI/FontFaceFreeType.h>
#include <Morvek/UI/UI.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <ios>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Loads of each code point by each FreeType face while counting is on.
std::map<std::pair<FT_Face, FT_ULong>, int>* glyphLoads = nullptr;
// Bytes of the bitmaps FreeType rendered while counting is on.
uint64_t* renderedBytes = nullptr;

void CountRendered(const FT_Bitmap& bitmap)
{
    if (renderedBytes)
        *renderedBytes += static_cast<uint64_t>(bitmap.rows) * static_cast<uint64_t>(std::abs(bitmap.pitch));
}

}

extern "C" FT_Error FT_Load_Char(FT_Face face, FT_ULong charCode, FT_Int32 loadFlags)
{
    using LoadChar = FT_Error (*)(FT_Face, FT_ULong, FT_Int32);
    static const auto library = reinterpret_cast<LoadChar>(dlsym(RTLD_NEXT, "FT_Load_Char"));
    if (glyphLoads)
        ++(*glyphLoads)[{face, charCode}];
    return library(face, charCode, loadFlags);
}

extern "C" FT_Error FT_Render_Glyph(FT_GlyphSlot slot, FT_Render_Mode renderMode)
{
    using RenderGlyph = FT_Error (*)(FT_GlyphSlot, FT_Render_Mode);
    static const auto library = reinterpret_cast<RenderGlyph>(dlsym(RTLD_NEXT, "FT_Render_Glyph"));
    const FT_Error error = library(slot, renderMode);
    if (!error)
        CountRendered(slot->bitmap);
    return error;
}

extern "C" FT_Error FT_Glyph_To_Bitmap(FT_Glyph* glyph, FT_Render_Mode renderMode, const FT_Vector* origin,
    FT_Bool destroy)
{
    using ToBitmap = FT_Error (*)(FT_Glyph*, FT_Render_Mode, const FT_Vector*, FT_Bool);
    static const auto library = reinterpret_cast<ToBitmap>(dlsym(RTLD_NEXT, "FT_Glyph_To_Bitmap"));
    const FT_Error error = library(glyph, renderMode, origin, destroy);
    if (!error && (*glyph)->format == FT_GLYPH_FORMAT_BITMAP)
        CountRendered(reinterpret_cast<FT_BitmapGlyph>(*glyph)->bitmap);
    return error;
}

namespace
{

// FNV-1a over 64 bits.
class Hash
{
public:
    void Add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            value_ = (value_ ^ bytes[i]) * 0x100000001b3ull;
    }
    void Add(int64_t value) { Add(&value, sizeof value); }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 0xcbf29ce484222325ull;
};

// What a face shows but its kerning: its glyphs by code point, its metrics and its pages' texels.
uint64_t FaceChecksum(FontFace& face)
{
    Hash hash;
    hash.Add(face.GetPointSize());
    hash.Add(face.GetRowHeight());
    std::vector<std::pair<unsigned, Glyph>> glyphs;
    for (auto it = face.GetGlyphs().Begin(); it != face.GetGlyphs().End(); ++it)
        glyphs.emplace_back(it->first_, it->second_);
    std::sort(glyphs.begin(), glyphs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    hash.Add(static_cast<int64_t>(glyphs.size()));
    for (const auto& [c, glyph] : glyphs)
    {
        for (int64_t value : {static_cast<int64_t>(c), static_cast<int64_t>(glyph.x_), static_cast<int64_t>(glyph.y_),
                 static_cast<int64_t>(glyph.width_), static_cast<int64_t>(glyph.height_),
                 static_cast<int64_t>(glyph.offsetX_), static_cast<int64_t>(glyph.offsetY_),
                 static_cast<int64_t>(glyph.advance_), static_cast<int64_t>(glyph.page_)})
            hash.Add(value);
    }
    hash.Add(static_cast<int64_t>(face.GetTextures().Size()));
    for (Texture2D* page : face.GetTextures())
    {
        SharedPtr<Image> image = face.ReadPageImage(page);
        if (!image)
            return 0;
        hash.Add(image->GetWidth());
        hash.Add(image->GetHeight());
        hash.Add(image->GetData(),
            static_cast<size_t>(image->GetWidth()) * image->GetHeight() * image->GetComponents());
    }
    return hash.Value();
}

class FontFaceFreeTypeTest : public FontFixture
{
protected:
    void TearDown() override
    {
        glyphLoads = nullptr;
        renderedBytes = nullptr;
        FontFixture::TearDown();
    }
};

}

TEST_F(FontFaceFreeTypeTest, FacesKeepTheirGlyphsAndPagesAndLoadEachGlyphOnce)
{
    struct Case
    {
        const char* font;
        int size;
        int maxTextureSize;
        bool forceAutoHint;
        // Code points asked for after loading, rendered on demand by a face that does not fit one page.
        unsigned firstAsked;
        unsigned lastAsked;
        uint64_t checksum;
    };
    const Case cases[] = {
        // All on one page: the default text and line edit sizes.
        {"Fonts/DejaVuSans.ttf", 12, 2048, false, 0, 0, 0xd49f79e72a41bbcdull},
        {"Fonts/DejaVuSans.ttf", 11, 2048, false, 0, 0, 0xe0a71bc2302a618eull},
        // Forced auto-hinting.
        {"Fonts/DejaVuSansMono.ttf", 10, 2048, true, 0, 0, 0x75f26fafcf089242ull},
        // Pages of 128 cannot hold the font: Latin, Greek and Cyrillic come on demand, onto further pages.
        {"Fonts/DejaVuSans.ttf", 12, 128, false, 0x100, 0x4ff, 0x1b61a702f608d596ull},
        // Large glyphs fill a page of 2048 before the font is half measured; Latin Extended-A comes on demand.
        {"Fonts/DejaVuSans.ttf", 96, 2048, false, 0x100, 0x17f, 0x61d90b93dde4b9e4ull},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.font << " " << c.size << " " << c.maxTextureSize);
        SharedPtr<UI> ui(new UI(context_));
        context_->RegisterSubsystem(ui);
        ui->SetMaxFontTextureSize(c.maxTextureSize);
        ui->SetForceAutoHint(c.forceAutoHint);
        Font* font = cache_->GetResource<Font>(c.font);
        ASSERT_NE(nullptr, font);
        font->ClearFaces();

        std::map<std::pair<FT_Face, FT_ULong>, int> loads;
        glyphLoads = &loads;
        FontFace* face = font->GetFace(c.size);
        ASSERT_NE(nullptr, face);
        EXPECT_EQ(c.firstAsked != 0, face->HasMutableGlyphs());
        for (unsigned code = c.firstAsked; code && code <= c.lastAsked; ++code)
            face->GetGlyph(code);
        glyphLoads = nullptr;

        ASSERT_FALSE(loads.empty());
        int twice = 0;
        for (const auto& load : loads)
            twice += load.second > 1;
        EXPECT_EQ(0, twice) << "of " << loads.size() << " glyphs loaded";
        const uint64_t checksum = FaceChecksum(*face);
        EXPECT_EQ(c.checksum, checksum) << std::hex << checksum;

        font->ClearFaces();
        context_->RemoveSubsystem<UI>();
    }
}

TEST_F(FontFaceFreeTypeTest, KerningIsFreeTypesForThePairAtTheFaceSize)
{
    // Pairs that DejaVu Sans kerns, and a few it does not; DejaVu Sans Mono kerns none.
    const char* const named[] = {"Ta", "AV", "Ty", "To", "LT", "Yo", "VA", "We", "Av", "P.", "r.", "y.", "AT", "Tr",
        "Vo", "Yu", "Wa", "F,", "L'", "fi", "oo", "11"};
    FT_Library library = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    for (const char* name : {"Fonts/DejaVuSans.ttf", "Fonts/DejaVuSansMono.ttf"})
    {
        Font* font = cache_->GetResource<Font>(name);
        ASSERT_NE(nullptr, font);
        FT_Face reference = nullptr;
        ASSERT_EQ(0, FT_New_Memory_Face(library, font->GetFontData(), (FT_Long)font->GetFontDataSize(), 0, &reference));
        for (int size : {10, 12, 24, 48})
        {
            SCOPED_TRACE(testing::Message() << name << " " << size);
            FontFace* face = font->GetFace(size);
            ASSERT_NE(nullptr, face);
            ASSERT_EQ(0, FT_Set_Char_Size(reference, 0, size * 64, 96, 96));
            auto freeType = [&](unsigned c, unsigned d) {
                FT_Vector amount{};
                FT_Get_Kerning(reference, FT_Get_Char_Index(reference, c), FT_Get_Char_Index(reference, d),
                    FT_KERNING_DEFAULT, &amount);
                // Whole pixels already; rounded all the same.
                return static_cast<int>((amount.x + 32) >> 6);
            };
            int kerned = 0;
            for (const char* pair : named)
            {
                const auto c = static_cast<unsigned char>(pair[0]);
                const auto d = static_cast<unsigned char>(pair[1]);
                const int expected = freeType(c, d);
                kerned += expected != 0;
                EXPECT_NEAR(expected, face->GetKerning(c, d), 1) << pair;
            }
            // Every pair the face holds.
            int held = 0;
            for (auto it = face->GetKerningPairs().Begin(); it != face->GetKerningPairs().End(); ++it, ++held)
            {
                const unsigned c = it->first_ >> 16u;
                const unsigned d = it->first_ & 0xffffu;
                EXPECT_NEAR(freeType(c, d), face->GetKerning(c, d), 1) << std::hex << c << " " << d;
            }
            if (face->GetKerningPairs().Empty())
                EXPECT_EQ(0, kerned);
            else
            {
                EXPECT_GT(held, 500);
                EXPECT_GE(kerned, 10);
            }
        }
        FT_Done_Face(reference);
    }
    FT_Done_FreeType(library);
}

TEST_F(FontFaceFreeTypeTest, KerningAmountsScaleAndRoundAsFreeTypeDoes)
{
    // DejaVu Sans's "Ta" (-339 units of 2048) at 64 pixels an em (48 points) is -10.6 pixels; at 16 (12 points) it is
    // -2.6, scaled down by 16 / 25 below 25 pixels an em to -1.7: -2. Halves round up.
    EXPECT_EQ(-11, FontFaceFreeType::KerningPixels(-339, 131072, 64));
    EXPECT_EQ(-2, FontFaceFreeType::KerningPixels(-339, 32768, 16));
    EXPECT_EQ(0, FontFaceFreeType::KerningPixels(0, 32768, 16));
    EXPECT_EQ(1, FontFaceFreeType::KerningPixels(32, 65536, 32));
    EXPECT_EQ(0, FontFaceFreeType::KerningPixels(-32, 65536, 32));
    EXPECT_EQ(-1, FontFaceFreeType::KerningPixels(-33, 65536, 32));
    // An em of 16 units at 128 pixels: far beyond 16 bits, held at the end.
    EXPECT_EQ(-32768, FontFaceFreeType::KerningPixels(-32768, 33554432, 128));
    EXPECT_EQ(32767, FontFaceFreeType::KerningPixels(32767, 33554432, 128));
}

TEST_F(FontFaceFreeTypeTest, TinyEmFacesLeaveOutGlyphsLargerThanAPageAndStayBounded)
{
    SharedPtr<UI> ui(new UI(context_));
    context_->RegisterSubsystem(ui);
    const int page = ui->GetMaxFontTextureSize();
    const std::string sans = ReadData("Fonts/DejaVuSans.ttf");
    struct Case
    {
        unsigned unitsPerEm;
        int size;
        // Whether every letter is larger than a page.
        bool lettersTooLarge;
        // Whether the face needs more pages than it may hold for the glyphs asked.
        bool pagesRunOut;
    };
    // An em of 16 or 99 units instead of 2048: glyphs 128 or 21 times their size; at 96 points wider than a page.
    const Case cases[] = {{16, 96, true, false}, {99, 96, false, false}, {16, 10, false, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.unitsPerEm << " units per em, " << c.size << " points");
        const std::string name = "Fonts/Em" + std::to_string(c.unitsPerEm) + ".ttf";
        const std::string bytes = WithUnitsPerEm(sans, c.unitsPerEm);
        ASSERT_FALSE(bytes.empty());
        temp_.WriteFile(name, bytes);
        Font* font = cache_->GetResource<Font>(name.c_str());
        ASSERT_NE(nullptr, font);

        DiagnosticCapture capture;
        std::map<std::pair<FT_Face, FT_ULong>, int> loads;
        uint64_t rendered = 0;
        const bool peakReset = ResetPeakResident();
        const uint64_t residentBefore = PeakResidentSinceReset();
        glyphLoads = &loads;
        renderedBytes = &rendered;
        FontFace* face = font->GetFace(c.size);
        ASSERT_NE(nullptr, face);
        for (unsigned code = 32; code < 127; ++code)
        {
            face->GetGlyph(code);
            face->GetGlyph(code);
            face->GetKerning(code, code + 1);
        }
        glyphLoads = nullptr;
        renderedBytes = nullptr;
        const uint64_t residentPeak = PeakResidentSinceReset();

        // Each glyph is loaded once, asked twice or not; nothing is rendered that no page could hold.
        int twice = 0;
        for (const auto& load : loads)
            twice += load.second > 1;
        EXPECT_EQ(0, twice) << "of " << loads.size() << " glyphs loaded";
        const uint64_t pageBytes = static_cast<uint64_t>(page) * static_cast<uint64_t>(page);
        EXPECT_LE(rendered, 2 * pageBytes + FontFaceFreeType::MAX_PAGE_BYTES);
        uint64_t pagesHeld = 0;
        for (Texture2D* texture : face->GetTextures())
            pagesHeld += static_cast<uint64_t>(texture->GetWidth()) * static_cast<uint64_t>(texture->GetHeight());
        EXPECT_LE(pagesHeld, FontFaceFreeType::MAX_PAGE_BYTES);
        if (peakReset && residentPeak > residentBefore)
        {
            EXPECT_LT(residentPeak - residentBefore, 300u << 20u);
        }

        // What the face holds lies on its pages; the letters too large are missing and said to be.
        int letters = 0;
        for (auto it = face->GetGlyphs().Begin(); it != face->GetGlyphs().End(); ++it)
        {
            const Glyph& glyph = it->second_;
            if (glyph.width_ <= 0 || glyph.height_ <= 0)
                continue;
            ASSERT_LT(glyph.page_, face->GetTextures().Size());
            const Texture2D* texture = face->GetTextures()[glyph.page_];
            EXPECT_LE(glyph.x_ + glyph.width_, texture->GetWidth());
            EXPECT_LE(glyph.y_ + glyph.height_, texture->GetHeight());
            letters += (it->first_ >= 'A' && it->first_ <= 'Z') || (it->first_ >= 'a' && it->first_ <= 'z');
        }
        EXPECT_LT(letters, 52);
        if (c.lettersTooLarge)
        {
            EXPECT_EQ(0, letters);
            EXPECT_EQ(nullptr, face->GetGlyph('A'));
            ASSERT_NE(nullptr, face->GetGlyph(' '));
            EXPECT_GT(face->GetGlyph(' ')->advance_, 0);
        }
        const String text = capture.TakeText();
        EXPECT_NE(NPOS, text.Find(String(name.c_str()))) << text.CString();
        EXPECT_NE(NPOS, text.Find(c.pagesRunOut ? "MB of font pages" : "larger than a font page")) << text.CString();
        font->ClearFaces();
    }
    context_->RemoveSubsystem<UI>();
}
