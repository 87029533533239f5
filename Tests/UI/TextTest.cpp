// Text layout in pixels with the real DejaVu fonts: rows, wrapping, alignment, placements and batches.
#include "FontTestSupport.h"

#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/QuadBatch.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Fixture holding a Text set to the monospaced font at size 12. adv_ is the advance of 'a' and
// rowHeight_ the face's row height, so the tests write expected sizes as character counts times
// adv_ and row counts times rowHeight_.
class TextTest : public FontFixture
{
protected:
    void SetUp() override
    {
        FontFixture::SetUp();
        // If the base setup recorded a fatal failure, the fonts are not usable, so setup stops
        // before creating the Text.
        if (HasFatalFailure())
            return;
        text_ = new Text(context_);
        ASSERT_TRUE(text_->SetFont(Mono(), 12));
        FontFace* face = Mono()->GetFace(12);
        ASSERT_NE(face, nullptr);
        adv_ = face->GetGlyph('a')->advance_;
        rowHeight_ = face->GetRowHeight();
        // A zero advance would make every width expectation a trivial 0 == 0.
        ASSERT_GT(adv_, 0);
    }

    void TearDown() override
    {
        // The Text is released first, so it is destroyed while the fixture's context and fonts
        // still exist.
        text_.Reset();
        FontFixture::TearDown();
    }

    // The printed characters as a string (row breaks as '\n').
    std::string Printed() const
    {
        std::string result;
        // Each printed code point is narrowed to one char. This is enough for the ASCII texts
        // compared here, with row breaks appearing as '\n'.
        for (unsigned c : text_->GetPrintedText())
            result += (char)c;
        return result;
    }

    // Leaves the effect set on text_ after returning. The 1000x1000 clip is large enough that no
    // glyph of these texts is cut away.
    unsigned CountVertices(TextEffect effect)
    {
        text_->SetTextEffect(effect);
        PODVector<QuadBatch> batches;
        PODVector<float> vertices;
        text_->GetBatches(batches, vertices, IntRect(0, 0, 1000, 1000));
        unsigned count = 0;
        for (const QuadBatch& batch : batches)
            count += batch.GetNumVertices();
        return count;
    }

    SharedPtr<Text> text_;
    int adv_ = 0;
    int rowHeight_ = 0;
};

}

TEST_F(TextTest, RowsAndSizeFollowTheText)
{
    struct Case
    {
        const char* text;
        unsigned rows;
        int widthInChars;
        int heightInRows;
    };
    // An empty text has zero rows but still reports one row of height. A trailing newline adds no
    // row, while leading newlines each add an empty row. Width is the widest row: "ab\nabcd" gives
    // 4 × adv_.
    const Case cases[] = {
        {"", 0, 0, 1},
        {"abc", 1, 3, 1},
        {"abc\n", 1, 3, 1},
        {"ab\nabcd", 2, 4, 2},
        {"\n\nx", 3, 1, 3},
    };
    for (const Case& c : cases)
    {
        text_->SetText(c.text);
        EXPECT_EQ(text_->GetNumRows(), c.rows) << c.text;
        EXPECT_EQ(text_->GetWidth(), c.widthInChars * adv_) << c.text;
        EXPECT_EQ(text_->GetHeight(), c.heightInRows * rowHeight_) << c.text;
        EXPECT_EQ(text_->GetRowHeight(), rowHeight_);
    }
    // UTF-8 decodes to one character per code point.
    text_->SetText("\xc3\xa9\xd0\x96z");
    // The five escaped bytes form three code points, and each counts as one character of width
    // adv_.
    EXPECT_EQ(text_->GetNumChars(), 3u);
    EXPECT_EQ(text_->GetWidth(), 3 * adv_);

    text_->SetText("ab\ncd");
    // Index 3 is 'c', the first character of the second row, so it sits at x 0, one row down.
    EXPECT_EQ(text_->GetCharPositions(3), IntVector2(0, rowHeight_));
    EXPECT_EQ(text_->GetCharSizes(3), IntVector2(adv_, rowHeight_));
    // Index 2 is the '\n' itself, which has no size.
    EXPECT_EQ(text_->GetCharSizes(2), IntVector2::ZERO);
    // Index n is the end of the text; its size query gives the last character's.
    EXPECT_EQ(text_->GetCharPositions(5), IntVector2(2 * adv_, rowHeight_));
    EXPECT_EQ(text_->GetCharSizes(5), IntVector2(adv_, rowHeight_));
}

TEST_F(TextTest, WordWrapBreaksWordsHyphensAndDropsSpaces)
{
    // Every row below is limited to five advances, so a sixth character always starts a new row.
    text_->SetWordwrap(true);
    text_->SetFixedWidth(5 * adv_);
    struct Case
    {
        const char* text;
        const char* printed;
    };
    // The cases cover a word longer than the row (broken mid-word), a break after a hyphen, a run
    // of spaces dropped at the break, and a space kept inside a row. The last case shows that an
    // explicit newline restarts the count: "bcdefgh" after it breaks after five characters.
    const Case cases[] = {
        {"abcdefgh", "abcde\nfgh"},
        {"ab-cdefg", "ab-\ncdefg"},
        {"abc   def", "abc\ndef"},
        {"ab cd ef", "ab cd\nef"},
        {"a\nbcdefgh", "a\nbcdef\ngh"},
    };
    for (const Case& c : cases)
    {
        text_->SetText(c.text);
        EXPECT_EQ(Printed(), c.printed) << c.text;
        // With word wrap on, the reported width is the fixed width whatever the longest row is.
        EXPECT_EQ(text_->GetWidth(), 5 * adv_);
    }

    // The dropped spaces and the next row's first character share the break's placement.
    text_->SetText("abc   def");
    // Indices 3 to 5 are the spaces and 6 is 'd'. All of them report the break's position with
    // zero size.
    for (unsigned i = 3; i <= 6; ++i)
    {
        EXPECT_EQ(text_->GetCharPositions(i), IntVector2(3 * adv_, 0)) << i;
        EXPECT_EQ(text_->GetCharSizes(i), IntVector2::ZERO) << i;
    }
    // 'e' is second on the new row, so x = adv_ and y = rowHeight_.
    EXPECT_EQ(text_->GetCharPositions(7), IntVector2(adv_, rowHeight_));
    EXPECT_EQ(text_->GetHeight(), 2 * rowHeight_);

    // A glyph wider than the row is not printed.
    text_->SetFixedWidth(adv_ - 1);
    text_->SetText("ab");
    // Each glyph's advance is wider than a row one pixel short of it, so 'a' cannot be printed.
    EXPECT_EQ(Printed().find('a'), std::string::npos);
}

TEST_F(TextTest, AlignmentSpacingAndSelectionRules)
{
    text_->SetFixedWidth(101);
    text_->SetText("ab");
    text_->SetTextAlignment(HA_CENTER);
    // Centring uses integer halving of the free space. With adv_ = 7, (101 − 14) / 2 = 43.
    EXPECT_EQ(text_->GetRowStart(0), (101 - 2 * adv_) / 2);
    EXPECT_EQ(text_->GetCharPositions(0).x, (101 - 2 * adv_) / 2);
    text_->SetTextAlignment(HA_RIGHT);
    EXPECT_EQ(text_->GetCharPositions(0).x, 101 - 2 * adv_);
    text_->SetIndentSpacing(7);
    text_->SetIndent(2);
    // Indent 2 × spacing 7 adds 14 to the right-aligned start.
    EXPECT_EQ(text_->GetCharPositions(0).x, 14 + 101 - 2 * adv_);

    text_->SetRowSpacing(0.3f);
    // Row spacing below 0.5 is raised to 0.5.
    EXPECT_FLOAT_EQ(text_->GetRowSpacing(), 0.5f);
    text_->SetRowSpacing(2.0f);
    text_->SetText("a\nb");
    // Two rows at spacing 2.0 give twice the plain two-row height.
    EXPECT_EQ(text_->GetHeight(), 2 * 2 * rowHeight_);
    EXPECT_TRUE(text_->SetFont(Mono(), 0));
    // Size 0 is accepted and raised to 1.
    EXPECT_EQ(text_->GetFontSize(), 1);
    EXPECT_FALSE(text_->SetFont((Font*)nullptr, 12));
    EXPECT_FALSE(text_->SetFont("Fonts/Nowhere.ttf", 12));

    text_->SetText("abcdefg");
    // Only characters 5 and 6 exist past the start, so the length is cut to 2.
    text_->SetSelection(5, 10);
    EXPECT_EQ(text_->GetSelectionStart(), 5u);
    EXPECT_EQ(text_->GetSelectionLength(), 2u);
    text_->SetSelection(9);
    // A start past the last character moves to the last character, index 6, with length 1.
    EXPECT_EQ(text_->GetSelectionStart(), 6u);
    EXPECT_EQ(text_->GetSelectionLength(), 1u);
    text_->SetText("");
    // Replacing the text with an empty one resets the selection to nothing.
    EXPECT_EQ(text_->GetSelectionStart(), 0u);
    EXPECT_EQ(text_->GetSelectionLength(), 0u);
}

TEST_F(TextTest, EffectsAndBackgroundsInBatches)
{
    text_->SetText("ab c");
    // The space in "ab c" produces no quad.
    const unsigned plain = CountVertices(TE_NONE);
    // Three visible glyphs, six vertices each, in one batch for the one page.
    EXPECT_EQ(plain, 3u * QuadBatch::VERTICES_PER_QUAD);
    // Shadow draws each glyph twice and stroke nine times, all counted in the same batches.
    EXPECT_EQ(CountVertices(TE_SHADOW), 2 * plain);
    EXPECT_EQ(CountVertices(TE_STROKE), 9 * plain);

    text_->SetTextEffect(TE_NONE);
    text_->SetSelectionColor(Color::RED);
    text_->SetHoverColor(Color::BLUE);
    text_->SetSelected(true);
    text_->SetHovering(true);
    PODVector<QuadBatch> batches;
    PODVector<float> vertices;
    text_->GetBatches(batches, vertices, IntRect(0, 0, 1000, 1000));
    ASSERT_GE(batches.Size(), 2u);
    // The untextured background batch comes first, so it is drawn under the glyphs.
    EXPECT_EQ(batches[0].texture_, nullptr);
    // With both selected and hovering set, the background colour is halfway between the selection
    // red and the hover blue.
    EXPECT_EQ(batches[0].color_, Color(0.5f, 0.0f, 0.5f, 1.0f).ToUInt());
    // The glyph batch uses the face's first page texture.
    EXPECT_EQ(batches.Back().texture_, Mono()->GetFace(12)->GetTextures()[0].Get());
    // Drawing clears the hover flag; the user interface sets it again while the pointer stays.
    EXPECT_FALSE(text_->IsHovering());

    // A partial selection over two rows draws one rectangle per row.
    text_->SetSelected(false);
    text_->SetText("ab\ncd");
    // Characters 1 to 3 are 'b', the '\n' and 'c', which span both rows.
    text_->SetSelection(1, 3);
    batches.Clear();
    vertices.Clear();
    text_->GetBatches(batches, vertices, IntRect(0, 0, 1000, 1000));
    ASSERT_GE(batches.Size(), 2u);
    EXPECT_EQ(batches[0].texture_, nullptr);
    EXPECT_EQ(batches[0].GetNumVertices(), 2 * QuadBatch::VERTICES_PER_QUAD);
}

TEST_F(TextTest, DistanceFieldFontsDrawNoEffects)
{
    Image page(context_);
    // The page is a plain 8x8 opaque-white image referenced by the font file written below. The
    // file defines one glyph with width 4, advance 6 and line height 16.
    page.SetSize(8, 8, 1);
    page.ClearInt(0xffffffff);
    temp_.WriteFile("Fonts/Field.sdf",
        "<font><info size=\"14\"/><common lineHeight=\"16\" pages=\"1\"/><pages><page file=\"Field.png\"/></pages>"
        "<chars><char id=\"65\" width=\"4\" height=\"4\" xadvance=\"6\"/></chars></font>");
    ASSERT_TRUE(page.SavePNG((temp_.Path() + "Fonts/Field.png").c_str()));
    Font* field = cache_->GetResource<Font>("Fonts/Field.sdf");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(text_->SetFont(field, 30));
    text_->SetText("AA");
    // Width 12 is 2 × the file's advance of 6 and height 16 is its line height, even though size
    // 30 was requested.
    EXPECT_EQ(text_->GetWidth(), 12);
    EXPECT_EQ(text_->GetHeight(), 16);
    // Stroke on this font still gives one quad per glyph.
    EXPECT_EQ(CountVertices(TE_STROKE), 2u * QuadBatch::VERTICES_PER_QUAD);
}

TEST_F(TextTest, AttributesApplyAndSizeIsNotSaved)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("element");
    ASSERT_TRUE(text_->SetFont(Sans(), 14));
    text_->SetText("Hello");
    text_->SetTextEffect(TE_SHADOW);
    ASSERT_TRUE(text_->SaveXML(root));
    const String saved = xml->ToString();
    // The font is saved by its resource name and the effect by its value name.
    EXPECT_NE(saved.Find("Fonts/DejaVuSans.ttf"), NPOS) << saved.CString();
    EXPECT_NE(saved.Find("\"Shadow\""), NPOS);
    // Without a fixed width the size is recomputed from the text, so it is not written.
    EXPECT_EQ(saved.Find("\"Size\""), NPOS) << saved.CString();

    SharedPtr<Text> loaded(new Text(context_));
    ASSERT_TRUE(loaded->LoadXML(root));
    EXPECT_EQ(loaded->GetFont(), Sans());
    EXPECT_EQ(loaded->GetFontSize(), 14);
    EXPECT_EQ(loaded->GetText(), "Hello");
    EXPECT_EQ(loaded->GetTextEffect(), TE_SHADOW);
    // The loaded text's size is recomputed from font and text, and it matches the saved one.
    EXPECT_EQ(loaded->GetSize(), text_->GetSize());
    // The loaded Text reports false here, unlike the plain element's default of true.
    EXPECT_FALSE(loaded->GetUseDerivedOpacity());

    // A text of fixed width keeps its size in the file.
    text_->SetFixedWidth(200);
    SharedPtr<XMLFile> fixedXml(new XMLFile(context_));
    XMLElement fixedRoot = fixedXml->CreateRoot("element");
    ASSERT_TRUE(text_->SaveXML(fixedRoot));
    // Once a fixed width is set, the size attribute is written.
    EXPECT_NE(fixedXml->ToString().Find("\"Size\""), NPOS);
}

TEST_F(TextTest, FacesReplacedAfterClearingAreUsedForDrawing)
{
    text_->SetText("abc");
    EXPECT_EQ(CountVertices(TE_NONE), 3u * QuadBatch::VERTICES_PER_QUAD);
    // The placement face is the face that the last layout used.
    FontFace* before = text_->GetPlacementFace();
    ASSERT_NE(before, nullptr);
    // Clearing the font's faces drops that face, and the Text reports no placement face until it
    // lays out again.
    Mono()->ClearFaces();
    EXPECT_EQ(text_->GetPlacementFace(), nullptr);
    // Drawing lays the text out again with a fresh face from the font, so the counts match those
    // from before.
    EXPECT_EQ(CountVertices(TE_NONE), 3u * QuadBatch::VERTICES_PER_QUAD);
    EXPECT_EQ(text_->GetPlacementFace(), Mono()->GetFace(12));
}

// A Text in a context with no graphics registered, using a Font that has loaded no data.
TEST(TextHeadless, LaysOutNothingWithoutADevice)
{
    SharedPtr<Context> context(new Context());
    Font::RegisterObject(context);
    UIElement::RegisterObject(context);
    Text::RegisterObject(context);
    SharedPtr<Font> font(new Font(context));
    SharedPtr<Text> text(new Text(context));
    // SetFont still succeeds, but no face is available, so there are no rows, positions are zero
    // and GetBatches adds nothing.
    EXPECT_TRUE(text->SetFont(font, 12));
    text->SetText("abc");
    EXPECT_EQ(text->GetNumRows(), 0u);
    EXPECT_EQ(text->GetCharPositions(3), IntVector2::ZERO);
    PODVector<QuadBatch> batches;
    PODVector<float> vertices;
    text->GetBatches(batches, vertices, IntRect(0, 0, 100, 100));
    EXPECT_TRUE(batches.Empty());
}
