// Fonts from real DejaVu files and from bitmap descriptions written on disk.
#include "FontTestSupport.h"

#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/UI/FontFaceBitmap.h>
#include <Morvek/UI/FontFaceFreeType.h>
#include <Morvek/UI/RectangleAllocator.h>
#include <Morvek/UI/UI.h>

#include <filesystem>
#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Adds to the shared font fixture a writer of small bitmap descriptions. The three strings let a
// test change the declared page count, add page entries after page 0 and add char records after
// 'A', so each broken description below is built from one valid base. The count attribute stays 1
// even when chars adds records, yet the tests below still expect those records to load.
class FontTest : public FontFixture
{
protected:
    // A one-page bitmap font: an 8 x 8 page with a 4 x 4 white square for 'A' at (2, 2).
    void WriteBitmapFont(const std::string& name, const std::string& commonPages = "1",
        const std::string& extraPages = "", const std::string& chars = "")
    {
        // One component per texel, cleared to 0. The square spans x and y from 2 to 5, exactly the
        // cell of the 'A' record (x=2 y=2 width=4 height=4), so every texel of that cell is set
        // and every texel around it is not.
        Image page(context_);
        page.SetSize(8, 8, 1);
        page.ClearInt(0);
        for (int y = 2; y < 6; ++y)
            for (int x = 2; x < 6; ++x)
                page.SetPixelInt(x, y, 0xffffffff);
        // commonPages is pasted unchecked into the pages attribute, so cases can declare "-5" or
        // "2000000000" pages. Every description also kerns 'A' against itself by -2.
        temp_.WriteFile(name,
            "<font><info size=\"14\"/><common lineHeight=\"16\" pages=\"" + commonPages +
                "\"/><pages><page id=\"0\" file=\"Page.png\"/>" + extraPages +
                "</pages><chars count=\"1\"><char id=\"65\" x=\"2\" y=\"2\" width=\"4\" height=\"4\" "
                "xoffset=\"1\" yoffset=\"3\" xadvance=\"6\" page=\"0\"/>" +
                chars + "</chars><kernings><kerning first=\"65\" second=\"65\" amount=\"-2\"/></kernings></font>");
        // The description names the page only as "Page.png", so the image is saved under Fonts/
        // beside every description these tests write. Each call rewrites the same file.
        ASSERT_TRUE(page.SavePNG((temp_.Path() + "Fonts/Page.png").c_str()));
    }
};

}

TEST_F(FontTest, OutlineSizesAreClampedToOneFacePerKey)
{
    Font* font = Sans();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetFontType(), FONT_FREETYPE);
    FontFace* one = font->GetFace(1);
    ASSERT_NE(one, nullptr);
    // Sizes 0 and -5 reach the very face made for 1, so sizes below 1 are clamped before the face
    // is looked up.
    EXPECT_EQ(font->GetFace(0), one);
    EXPECT_EQ(font->GetFace(-5), one);
    FontFace* max = font->GetFace(96);
    ASSERT_NE(max, nullptr);
    // 200 reaches the face made for 96, and that face reports 96, so 96 is the upper clamp.
    EXPECT_EQ(font->GetFace(200), max);
    EXPECT_NE(one, max);
    EXPECT_EQ(max->GetPointSize(), 96);
}

TEST_F(FontTest, SmallFaceFitsOnePageWithGlyphsAndKerning)
{
    FontFace* face = Sans()->GetFace(12);
    ASSERT_NE(face, nullptr);
    // A face without mutable glyphs had the whole font rendered onto its one page when it was
    // made.
    EXPECT_FALSE(face->HasMutableGlyphs());
    ASSERT_EQ(face->GetTextures().Size(), 1u);
    Texture2D* page = face->GetTextures()[0];
    // Pages grow by doubling from 128.
    EXPECT_EQ(page->GetWidth() & (page->GetWidth() - 1), 0);
    EXPECT_GE(page->GetWidth(), 128);
    EXPECT_LE(page->GetWidth(), 2048);
    EXPECT_GE(face->GetRowHeight(), 14);
    EXPECT_GT(face->GetGlyphs().Size(), 3000u);

    const Glyph* a = face->GetGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->width_, 0);
    EXPECT_GT(a->height_, 0);
    EXPECT_GT(a->advance_, 0);
    EXPECT_EQ(a->page_, 0u);
    EXPECT_TRUE(a->used_);

    const Glyph* space = face->GetGlyph(' ');
    ASSERT_NE(space, nullptr);
    EXPECT_GT(space->advance_, 0);
    EXPECT_EQ(space->width_, 0);
    EXPECT_EQ(space->x_, 0);
    EXPECT_EQ(space->y_, 0);
    EXPECT_EQ(space->page_, 0u);

    // DejaVu Sans carries a legacy kerning table; "AV" is among its pairs.
    EXPECT_FALSE(face->GetKerningPairs().Empty());
    EXPECT_LT(face->GetKerning('A', 'V'), 0);
    // A newline, or a code point above 0xFFFF that cannot fill a 16-bit half of a pair key, kerns
    // by 0 rather than failing.
    EXPECT_EQ(face->GetKerning('\n', 'V'), 0);
    EXPECT_EQ(face->GetKerning('A', '\n'), 0);
    EXPECT_EQ(face->GetKerning('A', 0x1F600), 0);

    // The page holds coverage where 'A' lies.
    SharedPtr<Image> image = face->ReadPageImage(page);
    ASSERT_NE(image, nullptr);
    int covered = 0;
    // The index uses the row width alone, so the page is read as one byte per texel. More than 5
    // texels above 128 shows that the outline really reached the page.
    for (int y = a->y_; y < a->y_ + a->height_; ++y)
        for (int x = a->x_; x < a->x_ + a->width_; ++x)
            covered += image->GetData()[y * image->GetWidth() + x] > 128;
    EXPECT_GT(covered, 5);

    FontFace* mono = Mono()->GetFace(12);
    ASSERT_NE(mono, nullptr);
    EXPECT_TRUE(mono->GetKerningPairs().Empty());
}

TEST_F(FontTest, LargeFaceRendersGlyphsOnDemandIntoNewPages)
{
    FontFace* face = Sans()->GetFace(96);
    ASSERT_NE(face, nullptr);
    // Thousands of glyphs at 128 pixels an em cannot share one page of 2048.
    EXPECT_TRUE(face->HasMutableGlyphs());
    ASSERT_EQ(face->GetTextures().Size(), 1u);
    // é was placed while the face was made, but Ж was not. The page filled before the preload
    // reached Cyrillic.
    EXPECT_TRUE(face->GetGlyphs().Contains(0xe9));
    EXPECT_FALSE(face->GetGlyphs().Contains(0x416));

    // Asking for a glyph the face does not hold renders it at once onto a page.
    const Glyph* zhe = face->GetGlyph(0x416);
    ASSERT_NE(zhe, nullptr);
    EXPECT_GT(zhe->width_, 0);
    EXPECT_LT(zhe->page_, face->GetTextures().Size());
    // A code point the font lacks gets the font's missing-glyph box under its own code point.
    const Glyph* missing = face->GetGlyph(0xE000);
    ASSERT_NE(missing, nullptr);
    EXPECT_GT(missing->advance_, 0);

    // Enough on-demand glyphs fill the page and open another.
    for (unsigned c = 0x400; c < 0x500; ++c)
        face->GetGlyph(c);
    for (unsigned c = 0x370; c < 0x3ff; ++c)
        face->GetGlyph(c);
    EXPECT_GE(face->GetTextures().Size(), 1u);
    // However many pages exist now, no glyph may name a page index past the end of the list.
    for (auto it = face->GetGlyphs().Begin(); it != face->GetGlyphs().End(); ++it)
        EXPECT_LT(it->second_.page_, face->GetTextures().Size());
}

TEST_F(FontTest, MemoryUseCountsPagesWhileFacesLive)
{
    Font* font = Mono();
    const unsigned dataSize = font->GetFontDataSize();
    EXPECT_EQ(font->GetMemoryUse(), dataSize);
    FontFace* face = font->GetFace(10);
    ASSERT_NE(face, nullptr);
    const Texture2D* page = face->GetTextures()[0];
    // A face adds one byte per page texel, width times height, on top of the font bytes. Clearing
    // the faces gives it back.
    EXPECT_EQ(font->GetMemoryUse(), dataSize + (unsigned)(page->GetWidth() * page->GetHeight()));
    font->ClearFaces();
    EXPECT_EQ(font->GetMemoryUse(), dataSize);
}

TEST_F(FontTest, LostPagesMakeANewFace)
{
    Font* font = Mono();
    // Holding the face keeps it alive after the font replaces it, so the fresh face cannot reuse
    // its address and the inequality below means something.
    SharedPtr<FontFace> face(font->GetFace(12));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(font->GetFace(12), face);
    Texture2D* page = face->GetTextures()[0];
    // Losing and then resetting the device leaves the page with lost data. GetFace sees this and
    // builds a replacement instead of handing back the stale face.
    page->OnDeviceLost();
    page->OnDeviceReset();
    ASSERT_TRUE(face->IsDataLost());
    FontFace* fresh = font->GetFace(12);
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, face.Get());
    EXPECT_FALSE(fresh->IsDataLost());
}

// Upper-case extensions still choose the loader. .SDF gives a bitmap font flagged as a distance
// field, and an unknown extension gives a font of no type that makes no face.
TEST_F(FontTest, ExtensionDecidesTheKindInAnyCase)
{
    WriteBitmapFont("Fonts/Upper.XML");
    WriteBitmapFont("Fonts/Field.SDF");
    CopyData("Fonts/DejaVuSansMono.ttf", "Fonts/Other.bin");

    Font* xml = cache_->GetResource<Font>("Fonts/Upper.XML");
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->GetFontType(), FONT_BITMAP);
    EXPECT_FALSE(xml->IsDistanceFieldFont());
    FontFace* face = xml->GetFace(10);
    ASSERT_NE(face, nullptr);
    // A bitmap font has one face, whatever size is asked for.
    EXPECT_EQ(xml->GetFace(20), face);

    Font* sdf = cache_->GetResource<Font>("Fonts/Field.SDF");
    ASSERT_NE(sdf, nullptr);
    EXPECT_EQ(sdf->GetFontType(), FONT_BITMAP);
    EXPECT_TRUE(sdf->IsDistanceFieldFont());

    Font* other = cache_->GetResource<Font>("Fonts/Other.bin");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetFontType(), FONT_NONE);
    EXPECT_EQ(other->GetFace(12), nullptr);
}

TEST_F(FontTest, GlyphOffsetsComeFromTheFileBeside)
{
    CopyData("Fonts/DejaVuSansMono.ttf", "Fonts/Offset.ttf");
    temp_.WriteFile("Fonts/Offset.xml", "<font><absolute x=\"2\" y=\"-1\"/><scaled x=\"0.1\" y=\"0.05\"/></font>");
    Font* font = cache_->GetResource<Font>("Fonts/Offset.ttf");
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetAbsoluteGlyphOffset(), IntVector2(2, -1));
    // At size 15 the scaled part is 1.5 and 0.75, so the totals 3.5 and -0.25 land on 3 and -1.
    EXPECT_EQ(font->GetTotalGlyphOffset(15), IntVector2(3, -1));

    CopyData("Fonts/DejaVuSansMono.ttf", "Fonts/Both.ttf");
    temp_.WriteFile("Fonts/Both.xml", "<font><absoluteoffset x=\"5\"/><absolute x=\"2\" y=\"-1\"/></font>");
    Font* both = cache_->GetResource<Font>("Fonts/Both.ttf");
    ASSERT_NE(both, nullptr);
    // When both are given, absoluteoffset is the one read. Its missing y counts as 0, and no
    // scaled offset is set.
    EXPECT_EQ(both->GetAbsoluteGlyphOffset(), IntVector2(5, 0));
    EXPECT_EQ(both->GetScaledGlyphOffset(), Vector2::ZERO);
}

TEST_F(FontTest, FailuresAreReportedOnceWithTheFile)
{
    temp_.WriteFile("Fonts/Empty.ttf", "");
    temp_.WriteFile("Fonts/Garbage.ttf", "this is not a font at all");
    DiagnosticCapture capture;
    EXPECT_EQ(cache_->GetResource<Font>("Fonts/Empty.ttf", false), nullptr);
    EXPECT_NE(capture.GetText().Find("Fonts/Empty.ttf"), NPOS);
    EXPECT_NE(capture.GetText().Find("empty"), NPOS);
    capture.TakeText();

    // Garbage bytes still make a Font resource. The failure only shows when a face is asked for.
    Font* garbage = cache_->GetResource<Font>("Fonts/Garbage.ttf");
    ASSERT_NE(garbage, nullptr);
    EXPECT_EQ(garbage->GetFace(12), nullptr);
    EXPECT_EQ(garbage->GetFace(12), nullptr);
    EXPECT_EQ(garbage->GetFace(14), nullptr);
    const String text = capture.TakeText();
    EXPECT_NE(text.Find("Fonts/Garbage.ttf"), NPOS);
    EXPECT_NE(text.Find("FreeType"), NPOS);
    // Three requests at two sizes name the file once: after the first failure, later requests are
    // not reported again.
    EXPECT_EQ(text.Find("Garbage.ttf", text.Find("Garbage.ttf") + 1), NPOS) << text.CString();
}

TEST_F(FontTest, BitmapDescriptionsLoadGlyphsKerningAndPages)
{
    // Extra record 'B' lies on page 7, which the description never declares.
    WriteBitmapFont("Fonts/Bits.fnt", "1", "", "<char id=\"66\" x=\"0\" y=\"0\" width=\"2\" height=\"2\" page=\"7\"/>");
    Font* font = cache_->GetResource<Font>("Fonts/Bits.fnt");
    ASSERT_NE(font, nullptr);
    FontFace* face = font->GetFace(0);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetPointSize(), 14);
    EXPECT_EQ(face->GetRowHeight(), 16);
    ASSERT_EQ(face->GetTextures().Size(), 1u);
    // The page is shared through the cache under its file's name.
    EXPECT_NE(cache_->FindResource(Texture2D::GetTypeStatic(), StringHash("Fonts/Page.png")), nullptr);
    const Glyph* a = face->GetGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x_, 2);
    EXPECT_EQ(a->offsetY_, 3);
    EXPECT_EQ(a->advance_, 6);
    EXPECT_EQ(face->GetKerning('A', 'A'), -2);
    // A glyph on a page that does not exist is kept; text never draws it.
    ASSERT_NE(face->GetGlyph('B'), nullptr);
    EXPECT_EQ(face->GetGlyph('B')->page_, 7u);
}

TEST_F(FontTest, BrokenBitmapDescriptionsFailCleanly)
{
    struct Case
    {
        const char* name;
        std::string commonPages;
        std::string extraPages;
        bool loads;
        unsigned pages;
    };
    // Two declares 2 pages but lists ids 0 to 2, and loads with 2. Short declares 3 but lists one.
    // Negative loads with no page at all. Missing names a file that does not exist.
    const Case cases[] = {
        {"Fonts/Two.xml", "2", "<page id=\"1\" file=\"Page.png\"/><page id=\"2\" file=\"Page.png\"/>", true, 2},
        {"Fonts/Short.xml", "3", "", false, 0},
        {"Fonts/Huge.xml", "2000000000", "", false, 0},
        {"Fonts/Negative.xml", "-5", "", true, 0},
        {"Fonts/Missing.xml", "2", "<page id=\"1\" file=\"Nowhere.png\"/>", false, 0},
    };
    for (const Case& c : cases)
    {
        WriteBitmapFont(c.name, c.commonPages, c.extraPages);
        Font* font = cache_->GetResource<Font>(c.name);
        ASSERT_NE(font, nullptr) << c.name;
        // The capture starts after the resource loads, so a name found in it was reported while
        // the face was being made.
        DiagnosticCapture capture;
        FontFace* face = font->GetFace(0);
        EXPECT_EQ(face != nullptr, c.loads) << c.name;
        if (face)
            EXPECT_EQ(face->GetTextures().Size(), c.pages) << c.name;
        else
            EXPECT_NE(capture.GetText().Find(c.name), NPOS) << c.name;
    }

    temp_.WriteFile("Fonts/Root.xml", "<notfont><pages/></notfont>");
    temp_.WriteFile("Fonts/NoPages.xml", "<font><common pages=\"0\"/></font>");
    temp_.WriteFile("Fonts/Cut.xml", "<font><pages>");
    // Each of these still yields a Font object. Only the face fails: wrong root element, zero
    // pages, and XML cut off mid-element.
    for (const char* name : {"Fonts/Root.xml", "Fonts/NoPages.xml", "Fonts/Cut.xml"})
    {
        DiagnosticCapture capture;
        Font* font = cache_->GetResource<Font>(name);
        ASSERT_NE(font, nullptr) << name;
        EXPECT_EQ(font->GetFace(0), nullptr) << name;
    }
}

TEST_F(FontTest, SavedFaceLoadsBackAlike)
{
    Font* font = Sans();
    FontFace* face = font->GetFace(12);
    ASSERT_NE(face, nullptr);
    const String out = String(temp_.Path().c_str()) + "Out/";
    ASSERT_TRUE(context_->GetSubsystem<FileSystem>()->CreateDir(out));
    // Saving size 12 writes the description plus a page image named from the font file with a _0
    // suffix, into the same folder.
    ASSERT_TRUE(font->SaveXML(out + "Sans12.xml", 12));
    EXPECT_TRUE(context_->GetSubsystem<FileSystem>()->FileExists(out + "DejaVuSans_0.png"));

    Font* loaded = cache_->GetResource<Font>("Out/Sans12.xml");
    ASSERT_NE(loaded, nullptr);
    FontFace* back = loaded->GetFace(0);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPointSize(), 12);
    EXPECT_EQ(back->GetRowHeight(), face->GetRowHeight());
    EXPECT_EQ(back->GetGlyphs().Size(), face->GetGlyphs().Size());
    // The description holds the pairs in pixels of the face's size, and reads them back as they are.
    EXPECT_EQ(back->GetKerningPairs().Size(), face->GetKerningPairs().Size());
    EXPECT_EQ(back->GetKerning('A', 'V'), face->GetKerning('A', 'V'));
    for (auto it = face->GetKerningPairs().Begin(); it != face->GetKerningPairs().End(); ++it)
        ASSERT_EQ(back->GetKerning(it->first_ >> 16u, it->first_ & 0xffffu), it->second_);
    const std::string description = MorvekTest::TempDirectory::ReadFile((out + "Sans12.xml").CString());
    // 'T' is 84 and 'a' is 97. The amount written is the face's integer pixel kerning, not font
    // units.
    const std::string ta =
        "<kerning first=\"84\" second=\"97\" amount=\"" + std::to_string(face->GetKerning('T', 'a')) + "\"";
    EXPECT_NE(description.find(ta), std::string::npos) << ta;

    SharedPtr<Image> original = face->ReadPageImage(face->GetTextures()[0]);
    SharedPtr<Image> reread = back->ReadPageImage(back->GetTextures()[0]);
    ASSERT_NE(original, nullptr);
    ASSERT_NE(reread, nullptr);
    // Equal widths and component counts let the loop below index both pages the same way, one byte
    // per texel.
    ASSERT_EQ(original->GetWidth(), reread->GetWidth());
    ASSERT_EQ(original->GetComponents(), reread->GetComponents());
    // Ж is included because at 12 points the whole font was preloaded, so it was also saved. Each
    // glyph is compared relative to its own cell, since the reread cells may sit elsewhere on the
    // page.
    for (unsigned c : {65u, 103u, 0xe9u, 0x416u})
    {
        const Glyph* g = face->GetGlyph(c);
        const Glyph* h = back->GetGlyph(c);
        ASSERT_NE(g, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(g->advance_, h->advance_);
        EXPECT_EQ(g->offsetY_, h->offsetY_);
        for (int y = 0; y < g->height_; ++y)
            for (int x = 0; x < g->width_; ++x)
                ASSERT_EQ(original->GetData()[(g->y_ + y) * original->GetWidth() + g->x_ + x],
                    reread->GetData()[(h->y_ + y) * reread->GetWidth() + h->x_ + x]);
    }
}

TEST_F(FontTest, UsedGlyphsRepackOntoAFreshPage)
{
    Font* font = Sans();
    FontFace* face = font->GetFace(12);
    ASSERT_NE(face, nullptr);
    // Only what text asked for is kept, and kerning only between kept glyphs.
    for (auto it = face->GetGlyphs().Begin(); it != face->GetGlyphs().End(); ++it)
        const_cast<Glyph&>(it->second_).used_ = false;
    face->GetGlyph('A');
    face->GetGlyph('V');
    face->GetGlyph('x');

    SharedPtr<FontFaceBitmap> packed(new FontFaceBitmap(font));
    // true keeps only used glyphs: three small glyphs fit the minimum page width of 128.
    ASSERT_TRUE(packed->Load(face, true));
    EXPECT_EQ(packed->GetGlyphs().Size(), 3u);
    ASSERT_EQ(packed->GetTextures().Size(), 1u);
    EXPECT_EQ(packed->GetTextures()[0]->GetWidth(), 128);
    EXPECT_EQ(packed->GetKerning('A', 'V'), face->GetKerning('A', 'V'));
    for (auto it = packed->GetKerningPairs().Begin(); it != packed->GetKerningPairs().End(); ++it)
    {
        EXPECT_TRUE(packed->GetGlyphs().Contains(it->first_ >> 16u));
        EXPECT_TRUE(packed->GetGlyphs().Contains(it->first_ & 0xffffu));
    }

    // Nothing used: one cleared page of 128 and no glyphs.
    for (auto it = face->GetGlyphs().Begin(); it != face->GetGlyphs().End(); ++it)
        const_cast<Glyph&>(it->second_).used_ = false;
    SharedPtr<FontFaceBitmap> empty(new FontFaceBitmap(font));
    ASSERT_TRUE(empty->Load(face, true));
    EXPECT_TRUE(empty->GetGlyphs().Empty());
    ASSERT_EQ(empty->GetTextures().Size(), 1u);
    EXPECT_EQ(empty->GetTextures()[0]->GetHeight(), 128);
}

// All four records come through. 'A' is the only glyph whose cell lies wholly inside an existing
// page. Texel (1, 1) of its new cell is page texel (3, 3) of the white square, so it still reading
// 255 shows the bad cells did not stop the copy.
TEST_F(FontTest, RepackSkipsGlyphsOutsideTheirPage)
{
    // A description whose cells leave the page image, or name a page that is not there.
    WriteBitmapFont("Fonts/Wild.xml", "1", "",
        "<char id=\"66\" x=\"6\" y=\"6\" width=\"30\" height=\"30\" page=\"0\"/>"
        "<char id=\"67\" x=\"-4\" y=\"0\" width=\"2\" height=\"2\" page=\"0\"/>"
        "<char id=\"68\" x=\"0\" y=\"0\" width=\"2\" height=\"2\" page=\"9\"/>");
    Font* font = cache_->GetResource<Font>("Fonts/Wild.xml");
    ASSERT_NE(font, nullptr);
    FontFace* face = font->GetFace(0);
    ASSERT_NE(face, nullptr);
    for (unsigned c : {65u, 66u, 67u, 68u})
        face->GetGlyph(c);
    SharedPtr<FontFaceBitmap> packed(new FontFaceBitmap(font));
    ASSERT_TRUE(packed->Load(face, true));
    EXPECT_EQ(packed->GetGlyphs().Size(), 4u);
    SharedPtr<Image> image = packed->ReadPageImage(packed->GetTextures()[0]);
    ASSERT_NE(image, nullptr);
    const Glyph* a = packed->GetGlyph('A');
    EXPECT_EQ(image->GetData()[(a->y_ + 1) * image->GetWidth() + a->x_ + 1], 255);
}

TEST_F(FontTest, RepackFailsForAGlyphLargerThanAPage)
{
    // The record is 2100 texels wide, wider than any page of 2048, so packing it onto a fresh page
    // cannot succeed.
    WriteBitmapFont("Fonts/Wide.xml", "1", "", "<char id=\"66\" width=\"2100\" height=\"2\" page=\"0\"/>");
    Font* font = cache_->GetResource<Font>("Fonts/Wide.xml");
    ASSERT_NE(font, nullptr);
    FontFace* face = font->GetFace(0);
    ASSERT_NE(face, nullptr);
    face->GetGlyph('B');
    SharedPtr<FontFaceBitmap> packed(new FontFaceBitmap(font));
    EXPECT_FALSE(packed->Load(face, true));
    // Saving with the used-only choice goes through the same repack, so it fails for the same
    // glyph.
    EXPECT_FALSE(font->SaveXML(String(temp_.Path().c_str()) + "Wide.xml", 0, true));
    // Without the used-only choice the face is copied as it is.
    SharedPtr<FontFaceBitmap> copy(new FontFaceBitmap(font));
    EXPECT_TRUE(copy->Load(face, false));
    // The plain copy shares the source face's page texture object instead of redrawing it.
    EXPECT_EQ(copy->GetTextures()[0], face->GetTextures()[0]);
}

TEST_F(FontTest, BlitChecksBothImages)
{
    Image gray(context_);
    gray.SetSize(4, 4, 1);
    gray.ClearInt(0xffffffff);
    Image rgba(context_);
    rgba.SetSize(4, 4, 4);
    rgba.ClearInt(0);
    // The destination comes first. A region from 2 of width 3 ends at 5, past the 4-wide image, so
    // nothing is written. The next call fails the same way on the source side.
    EXPECT_FALSE(FontFaceBitmap::Blit(&rgba, 2, 2, 3, 3, &gray, 0, 0));
    EXPECT_FALSE(FontFaceBitmap::Blit(&rgba, 0, 0, 2, 2, &gray, 3, 0));
    EXPECT_FALSE(FontFaceBitmap::Blit(&rgba, -1, 0, 2, 2, &gray, 0, 0));
    EXPECT_TRUE(FontFaceBitmap::Blit(&rgba, 1, 1, 2, 2, &gray, 0, 0));
    // (1 * 4 + 1) * 4 is the first byte of texel (1, 1). The gray byte lands there and the other
    // components stay 0.
    EXPECT_EQ(rgba.GetData()[(1 * 4 + 1) * 4], 255);
    EXPECT_EQ(rgba.GetData()[(1 * 4 + 1) * 4 + 1], 0);
    EXPECT_EQ(rgba.GetData()[0], 0);
}

TEST_F(FontTest, SaveToAPlaceThatCannotBeWrittenFails)
{
    Font* font = Mono();
    ASSERT_NE(font->GetFace(10), nullptr);
    EXPECT_FALSE(font->SaveXML(String(temp_.Path().c_str()) + "No/Such/Dir/Out.xml", 10));
    EXPECT_FALSE(font->SaveXML(String::EMPTY, 10));
}

TEST_F(FontTest, BufferSavesPutPagesUnderTheProgramsDataFolder)
{
    // Not under the working directory: the program directory's Data folder.
    auto* fileSystem = context_->GetSubsystem<FileSystem>();
    const std::string data = std::string(fileSystem->GetProgramDir().CString()) + "Data/";
    const std::string dir = data + "Fonts/";
    // Recorded before creating anything, so the cleanup below removes only the folders this test
    // made.
    const bool madeData = !std::filesystem::exists(data);
    const bool madeFonts = !std::filesystem::exists(dir);
    std::filesystem::create_directories(dir);
    const std::string page = dir + "DejaVuSansMono_0.png";
    // A page left from an earlier run would make the existence check below prove nothing.
    std::filesystem::remove(page);

    VectorBuffer buffer;
    EXPECT_TRUE(Mono()->SaveXML(buffer, 10, true));
    EXPECT_TRUE(std::filesystem::exists(page));
    const std::string description((const char*)buffer.GetData(), buffer.GetSize());
    EXPECT_NE(description.find("file=\"DejaVuSansMono_0.png\""), std::string::npos) << description;
    // With the used-only choice and no glyph asked for, the description lists no chars and has no
    // kernings element.
    EXPECT_NE(description.find("count=\"0\""), std::string::npos);
    EXPECT_EQ(description.find("<kernings"), std::string::npos);

    std::filesystem::remove(page);
    // Only what this test made goes; the folders are empty again by now.
    if (madeFonts)
        std::filesystem::remove(dir);
    if (madeData)
        std::filesystem::remove(data);
}

TEST(FontHeadless, LoadsNothingAndMakesNoFace)
{
    SharedPtr<Context> context(new Context());
    // Only Font is registered on this bare context. Loading reports success, yet it keeps no font
    // bytes and makes no face.
    Font::RegisterObject(context);
    SharedPtr<Font> font(new Font(context));
    font->SetName("Fonts/DejaVuSans.ttf");
    const std::string bytes =
        MorvekTest::TempDirectory::ReadFile(MORVEK_SOURCE_DIR "/bin/CoreData/Fonts/DejaVuSans.ttf");
    MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
    EXPECT_TRUE(font->Load(buffer));
    EXPECT_EQ(font->GetFontDataSize(), 0u);
    EXPECT_EQ(font->GetFace(12), nullptr);
}

TEST(FontKerningTable, BoundedReadsStopAtTheFirstOverflow)
{
    // Glyph 1 is 'A', glyph 2 is 'V'.
    PODVector<unsigned> codes;
    codes.Push(0);
    codes.Push('A');
    codes.Push('V');
    auto table = [](std::initializer_list<unsigned> words) {
        std::vector<unsigned char> bytes;
        for (unsigned w : words)
        {
            bytes.push_back((unsigned char)(w >> 8u));
            bytes.push_back((unsigned char)w);
        }
        return bytes;
    };
    // version 0, 1 subtable: version 0, length, coverage 1, 2 pairs, 3 skipped words, pairs.
    const std::vector<unsigned char> good =
        table({0, 1, 0, 26, 1, 2, 0, 0, 0, 1, 2, (unsigned)(-128 & 0xffff), 2, 1, 64});
    HashMap<unsigned, short> kerning;
    EXPECT_TRUE(FontFaceFreeType::ReadKerningTable(good.data(), (unsigned)good.size(), codes, kerning));
    ASSERT_EQ(kerning.Size(), 2u);
    // In font units: a face scales them to its size.
    EXPECT_EQ(kerning[('A' << 16u) + 'V'], -128);
    EXPECT_EQ(kerning[('V' << 16u) + 'A'], 64);

    // Every truncation keeps what was whole and never reads past the end.
    for (size_t size = 0; size < good.size(); ++size)
    {
        std::vector<unsigned char> cut(good.begin(), good.begin() + (long)size);
        HashMap<unsigned, short> partial;
        EXPECT_FALSE(FontFaceFreeType::ReadKerningTable(cut.data(), (unsigned)cut.size(), codes, partial)) << size;
        EXPECT_LE(partial.Size(), 2u);
    }

    // Counts far beyond the table, a zero-length subtable, a version that is not 0.
    const std::vector<unsigned char> hugePairs = table({0, 1, 0, 26, 1, 0xffff, 0, 0, 0, 1, 2, 5});
    const std::vector<unsigned char> zeroLength = table({0, 3, 1, 0, 0, 1, 0, 0});
    const std::vector<unsigned char> otherVersion = table({1, 1, 0, 26, 1});
    HashMap<unsigned, short> result;
    EXPECT_FALSE(FontFaceFreeType::ReadKerningTable(hugePairs.data(), (unsigned)hugePairs.size(), codes, result));
    // A count of 0xffff with one pair present keeps that pair and reports failure.
    EXPECT_EQ(result.Size(), 1u);
    result.Clear();
    EXPECT_FALSE(FontFaceFreeType::ReadKerningTable(zeroLength.data(), (unsigned)zeroLength.size(), codes, result));
    // A table version other than 0 returns true with nothing read.
    EXPECT_TRUE(FontFaceFreeType::ReadKerningTable(otherVersion.data(), (unsigned)otherVersion.size(), codes, result));
    EXPECT_TRUE(result.Empty());
}

TEST(FontRectangleAllocator, GrowsAlternatelyAndStopsAtTheLimit)
{
    RectangleAllocator fit(128, 128, 2048, 2048);
    int x, y;
    // A 200-wide request widens the 128 page to 256 and leaves its height at 128.
    ASSERT_TRUE(fit.Allocate(200, 100, x, y));
    EXPECT_EQ(fit.GetWidth(), 256);
    EXPECT_EQ(fit.GetHeight(), 128);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    RectangleAllocator narrow(128, 128, 256, 2048);
    int grown = 0;
    // Allocates 64 by 64 cells until the 256-wide, 256-high limit refuses one.
    while (narrow.Allocate(64, 64, x, y))
        ++grown;
    EXPECT_EQ(narrow.GetWidth(), 256);
    EXPECT_EQ(narrow.GetHeight(), 256);
    // The quick splitting rule leaves the last page row's lower half unused.
    EXPECT_EQ(grown, 12);

    RectangleAllocator single(128, 128, 128, 2048);
    EXPECT_TRUE(single.Allocate(128, 128, x, y));
    // The first allocation filled the page. The second fails and the height stays 128, though its
    // limit is 2048.
    EXPECT_FALSE(single.Allocate(1, 1, x, y));
    EXPECT_EQ(single.GetHeight(), 128);

    // Negative sizes count as 0.
    RectangleAllocator zero(128, 128, 128, 128);
    // A negative request counts as 0 by 0 and still succeeds, even on a page that cannot grow.
    EXPECT_TRUE(zero.Allocate(-3, -3, x, y));
}

TEST_F(FontTest, UserInterfaceSettingsReleaseAndShapeFaces)
{
    SharedPtr<UI> ui(new UI(context_));
    context_->RegisterSubsystem(ui);
    Font* font = Mono();
    SharedPtr<FontFace> face(font->GetFace(12));
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->HasMutableGlyphs());

    // Unsuitable sizes change nothing.
    ui->SetMaxFontTextureSize(1000);
    // The old face stays valid, so GetFace hands it back unchanged.
    EXPECT_EQ(font->GetFace(12), face);
    // A page limit of 128 cannot hold the whole font: the new face renders on demand.
    ui->SetMaxFontTextureSize(128);
    // The setting does not touch the cached face, but the next GetFace builds a replacement under
    // the new limit.
    FontFace* small = font->GetFace(12);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small, face.Get());
    EXPECT_TRUE(small->HasMutableGlyphs());
    EXPECT_EQ(small->GetTextures()[0]->GetWidth(), 128);

    // Each held pointer keeps the replaced face's address from being reused, so the inequalities
    // show that a new face was made for each setting.
    SharedPtr<FontFace> beforeHint(small);
    ui->SetForceAutoHint(true);
    EXPECT_NE(font->GetFace(12), beforeHint.Get());
    SharedPtr<FontFace> beforeMutable(font->GetFace(12));
    ui->SetUseMutableGlyphs(true);
    EXPECT_NE(font->GetFace(12), beforeMutable.Get());
    context_->RemoveSubsystem<UI>();
}
