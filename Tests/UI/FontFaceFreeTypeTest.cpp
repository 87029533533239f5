// Outline faces of the DejaVu fonts checked whole: every glyph record, every page texel and the kerning pairs hash to
// the figures these faces had when FreeType loaded each glyph twice (once to measure it, once to render it; the
// FreeType of Debian 12), and FreeType now loads each glyph of a face once. The loads are counted by a pass-through
// definition of FT_Load_Char in this program, which the engine's calls bind to.
#include "FontTestSupport.h"

#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/UI/FontFace.h>
#include <Morvek/UI/UI.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <dlfcn.h>
#include <ios>
#include <map>
#include <utility>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Loads of each code point by each FreeType face while counting is on.
std::map<std::pair<FT_Face, FT_ULong>, int>* glyphLoads = nullptr;

}

extern "C" FT_Error FT_Load_Char(FT_Face face, FT_ULong charCode, FT_Int32 loadFlags)
{
    using LoadChar = FT_Error (*)(FT_Face, FT_ULong, FT_Int32);
    static const auto library = reinterpret_cast<LoadChar>(dlsym(RTLD_NEXT, "FT_Load_Char"));
    if (glyphLoads)
        ++(*glyphLoads)[{face, charCode}];
    return library(face, charCode, loadFlags);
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

// Everything a face shows: its glyphs by code point, its metrics, its pages' texels and its kerning pairs.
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
    std::vector<std::pair<unsigned, short>> pairs;
    for (auto it = face.GetKerningPairs().Begin(); it != face.GetKerningPairs().End(); ++it)
        pairs.emplace_back(it->first_, it->second_);
    std::sort(pairs.begin(), pairs.end());
    for (const auto& [key, amount] : pairs)
    {
        hash.Add(key);
        hash.Add(amount);
    }
    return hash.Value();
}

class FontFaceFreeTypeTest : public FontFixture
{
protected:
    void TearDown() override
    {
        glyphLoads = nullptr;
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
        {"Fonts/DejaVuSans.ttf", 12, 2048, false, 0, 0, 0x840d9159ac364488ull},
        {"Fonts/DejaVuSans.ttf", 11, 2048, false, 0, 0, 0xebff5c105241e857ull},
        // Forced auto-hinting.
        {"Fonts/DejaVuSansMono.ttf", 10, 2048, true, 0, 0, 0x75f26fafcf089242ull},
        // Pages of 128 cannot hold the font: Latin, Greek and Cyrillic come on demand, onto further pages.
        {"Fonts/DejaVuSans.ttf", 12, 128, false, 0x100, 0x4ff, 0xa903ead25e63237full},
        // Large glyphs fill a page of 2048 before the font is half measured; Latin Extended-A comes on demand.
        {"Fonts/DejaVuSans.ttf", 96, 2048, false, 0x100, 0x17f, 0x1dfa98bdf047e7e1ull},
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
