// The default style on screen: widgets at the sizes the style gives them, several to a screenshot, checked by the
// pixels they draw. Each screenshot is saved as build/Screenshots/DefaultStyle<Name>.png for a look.
#include "UIScreenTestSupport.h"
#include "WidgetWindowTestSupport.h"

#include <Common/EngineHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/DropDownList.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FontFace.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <filesystem>
#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Widgets at the style's own sizes: nothing here sets a height.
const char* const WIDGETS = R"(<element>
	<attribute name="Size" value="320 240" />
	<element type="LineEdit">
		<attribute name="Name" value="edit" />
		<attribute name="Position" value="10 10" />
		<attribute name="Min Size" value="140 0" />
	</element>
	<element type="LineEdit" style="ConsoleLineEdit">
		<attribute name="Name" value="command" />
		<attribute name="Position" value="10 40" />
		<attribute name="Min Size" value="140 0" />
	</element>
	<element type="ListView">
		<attribute name="Name" value="list" />
		<attribute name="Position" value="160 10" />
		<attribute name="Size" value="150 100" />
	</element>
	<element type="Window">
		<attribute name="Name" value="window" />
		<attribute name="Position" value="10 70" />
		<attribute name="Size" value="140 60" />
		<element type="Button" style="CloseButton">
			<attribute name="Name" value="close" />
			<attribute name="Position" value="118 6" />
		</element>
	</element>
	<element type="DropDownList">
		<attribute name="Name" value="drop" />
		<attribute name="Position" value="160 140" />
		<attribute name="Min Size" value="120 0" />
	</element>
</element>)";

// Underscores and descenders, at the end of the row as well as inside it.
const char* const LOW_TEXT = "gjpq_y Ag_";

class DefaultStyleWindowTest : public WidgetWindowTest
{
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ui_->SetDoubleClickInterval(0.0f);
        style_ = cache_->GetResource<XMLFile>("UI/DefaultStyle.xml");
        ASSERT_TRUE(style_);
        ui_->GetRoot()->SetDefaultStyle(style_);
        SharedPtr<XMLFile> layout(new XMLFile(context_));
        ASSERT_TRUE(layout->FromString(WIDGETS));
        SharedPtr<UIElement> root = ui_->LoadLayout(layout, style_);
        ASSERT_TRUE(root);
        ui_->GetRoot()->AddChild(root);
        root_ = root;
        capture_ = new ScreenCapture(context_);
    }

    void TearDown() override
    {
        capture_.Reset();
        root_.Reset();
        style_.Reset();
        WidgetWindowTest::TearDown();
    }

    template <class T> T* Get(const char* name) const
    {
        T* element = dynamic_cast<T*>(root_->GetChild(name, true));
        EXPECT_NE(nullptr, element) << name;
        return element;
    }

    // Texts styled by the default style, the items of lists.
    void AddItems(ListView* list, std::initializer_list<const char*> labels)
    {
        for (const char* label : labels)
        {
            auto* text = new Text(context_);
            text->SetStyleAuto(style_);
            text->SetText(label);
            list->AddItem(text);
        }
    }

    void Click(const IntVector2& position)
    {
        MovePointer(position.x, position.y);
        ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, true));
        engine_->RunFrame();
        ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, false));
        engine_->RunFrame();
    }

    void Shot(const char* name)
    {
        capture_->taken_ = false;
        engine_->RunFrame();
        ASSERT_TRUE(capture_->taken_);
        const std::filesystem::path dir = std::filesystem::path(MORVEK_BINARY_DIR) / "Screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(capture_->image_->SavePNG((dir / ("DefaultStyle" + std::string(name) + ".png")).c_str()));
    }

    Color Pixel(const IntVector2& position) const { return capture_->image_->GetPixel(position.x, position.y); }

    // The brightest pixel of the lowest texel row of a character's glyph, as drawn: text is light on the dark
    // wells and panels of the style, so a glyph row that is clipped away leaves only the dark background.
    float LowestGlyphRow(Text* text, unsigned index) const
    {
        FontFace* face = text->GetFont()->GetFace(text->GetFontSize());
        const Glyph* glyph = face ? face->GetGlyph(text->GetText().AtUTF8(index)) : nullptr;
        if (!glyph || glyph->height_ <= 0)
            return 0.0f;
        const IntVector2 origin = text->GetScreenPosition() + text->GetCharPositions(index);
        const int y = origin.y + glyph->offsetY_ + glyph->height_ - 1;
        float brightest = 0.0f;
        for (int x = origin.x + glyph->offsetX_; x < origin.x + glyph->offsetX_ + glyph->width_; ++x)
        {
            const Color pixel = Pixel(IntVector2(x, y));
            brightest = Max(brightest, Max(pixel.r, Max(pixel.g, pixel.b)));
        }
        return brightest;
    }

    SharedPtr<XMLFile> style_;
    SharedPtr<UIElement> root_;
    SharedPtr<ScreenCapture> capture_;
};

}

// Line edits show the descenders and underscores of their text whole; a list's rows sit a little inside its frame and
// show the selection and the pointer in the default text style; a close button shows a cross.
TEST_F(DefaultStyleWindowTest, LineEditsListsAndCloseButtonsShowWhole)
{
    auto* edit = Get<LineEdit>("edit");
    auto* command = Get<LineEdit>("command");
    auto* list = Get<ListView>("list");
    auto* close = Get<Button>("close");
    ASSERT_TRUE(edit && command && list && close);
    EXPECT_EQ(20, edit->GetHeight()) << "the style's own height";
    EXPECT_EQ(20, command->GetHeight());
    EXPECT_EQ(IntVector2(16, 16), close->GetSize());
    edit->SetText(LOW_TEXT);
    command->SetText(LOW_TEXT);
    AddItems(list, {"first gjpq", "second", "third", "fourth"});
    // A click selects the second row and focuses the list, which then shows its selection; the pointer rests on the
    // third row.
    Text* second = static_cast<Text*>(list->GetItem(1));
    Text* third = static_cast<Text*>(list->GetItem(2));
    Text* fourth = static_cast<Text*>(list->GetItem(3));
    ASSERT_NO_FATAL_FAILURE(Click(second->GetScreenPosition() + IntVector2(4, 4)));
    ASSERT_EQ(1u, list->GetSelection());
    ASSERT_TRUE(list->HasFocus());
    MovePointer(third->GetScreenPosition().x + 4, third->GetScreenPosition().y + 4);
    ASSERT_NO_FATAL_FAILURE(Shot("Widgets"));

    // The close button's cross: lit where the strokes cross, the button's own face beside them.
    const IntVector2 corner = close->GetScreenPosition();
    const Color centre = Pixel(corner + IntVector2(7, 7));
    const Color beside = Pixel(corner + IntVector2(8, 4));
    EXPECT_GT(centre.r, 0.75f) << centre.ToString().CString();
    EXPECT_LT(beside.r, 0.6f) << beside.ToString().CString();
    EXPECT_GT(Pixel(corner + IntVector2(4, 4)).r, 0.75f) << "the strokes reach the corners";
    EXPECT_GT(Pixel(corner + IntVector2(11, 4)).r, 0.75f);

    for (LineEdit* line : {edit, command})
    {
        SCOPED_TRACE(line->GetAppliedStyle().CString());
        Text* text = line->GetTextElement();
        // Every glyph row of the text lies inside the edit's clipped area.
        const IntRect& clip = line->GetClipBorder();
        const int top = line->GetScreenPosition().y + clip.top;
        const int bottom = line->GetScreenPosition().y + line->GetHeight() - clip.bottom;
        EXPECT_LE(top, text->GetScreenPosition().y);
        FontFace* face = text->GetFont()->GetFace(text->GetFontSize());
        ASSERT_NE(nullptr, face);
        for (unsigned c : {(unsigned)'g', (unsigned)'j', (unsigned)'p', (unsigned)'q', (unsigned)'_'})
        {
            const Glyph* glyph = face->GetGlyph(c);
            ASSERT_NE(nullptr, glyph);
            EXPECT_LE(text->GetScreenPosition().y + glyph->offsetY_ + glyph->height_, bottom) << (char)c;
        }
        // And on screen: the lowest rows of the g, the underscore and the last underscore are lit.
        for (unsigned index : {0u, 4u, 9u})
            EXPECT_GT(LowestGlyphRow(text, index), 0.5f) << LOW_TEXT[index];
    }

    // The rows start a few pixels inside the list's frame.
    for (UIElement* item : list->GetItems())
    {
        EXPECT_GE(item->GetScreenPosition().x - list->GetScreenPosition().x, 4);
        EXPECT_LE(item->GetScreenPosition().x + item->GetWidth(), list->GetScreenPosition().x + list->GetWidth() - 4);
    }
    EXPECT_GE(list->GetItem(0)->GetScreenPosition().y - list->GetScreenPosition().y, 3);
    // The selected row fills with the selection colour, the pointed one with the hover colour, both from the
    // default text style; other rows show the panel.
    EXPECT_GT(second->GetSelectionColor().a, 0.0f);
    EXPECT_GT(third->GetHoverColor().a, 0.0f);
    auto rowEnd = [](Text* row) { return row->GetScreenPosition() + IntVector2(row->GetWidth() - 2, 2); };
    EXPECT_TRUE(Near(Pixel(rowEnd(second)), second->GetSelectionColor()));
    EXPECT_TRUE(Near(Pixel(rowEnd(third)), third->GetHoverColor()));
    EXPECT_FALSE(Near(Pixel(rowEnd(fourth)), third->GetHoverColor()));
    EXPECT_FALSE(Near(Pixel(rowEnd(fourth)), second->GetSelectionColor()));
}

// A drop-down list at its own height shows its item's descenders; its popup shows the first item's top edge and the
// last item's bottom and right edges, with the selection and the hovered item highlighted.
TEST_F(DefaultStyleWindowTest, DropDownListsShowTheirItemsWhole)
{
    auto* drop = Get<DropDownList>("drop");
    ASSERT_TRUE(drop);
    EXPECT_EQ(22, drop->GetHeight()) << "the style's own height";
    AddItems(drop->GetListView(), {"Top gjpq", "Middle", "Bottom gjpq_"});
    drop->SetSelection(0);
    ASSERT_NO_FATAL_FAILURE(Click(drop->GetScreenPosition() + IntVector2(10, 10)));
    ASSERT_TRUE(drop->GetShowPopup());
    UIElement* popup = drop->GetPopup();
    Text* first = static_cast<Text*>(drop->GetItem(0));
    Text* last = static_cast<Text*>(drop->GetItem(2));
    MovePointer(last->GetScreenPosition().x + 4, last->GetScreenPosition().y + 4);
    ASSERT_NO_FATAL_FAILURE(Shot("Popup"));

    // The whole items lie inside the popup, a little inside its frame.
    const IntVector2 popupEnd = popup->GetScreenPosition() + popup->GetSize();
    const IntRect popupRect(popup->GetScreenPosition().x, popup->GetScreenPosition().y, popupEnd.x, popupEnd.y);
    for (UIElement* item : drop->GetItems())
    {
        const IntVector2 position = item->GetScreenPosition();
        EXPECT_GE(position.x, popupRect.left + 4);
        EXPECT_GE(position.y, popupRect.top + 2);
        EXPECT_LE(position.x + item->GetWidth(), popupRect.right - 4);
        EXPECT_LE(position.y + item->GetHeight(), popupRect.bottom - 2);
    }
    // The first item is selected: its highlight starts on its top row. The pointer is on the last item: its
    // highlight reaches its bottom row and its right edge.
    const IntVector2 firstTop = first->GetScreenPosition() + IntVector2(first->GetWidth() / 2, 0);
    EXPECT_TRUE(Near(Pixel(firstTop), first->GetSelectionColor())) << "the first item's top row";
    const IntVector2 lastBottom = last->GetScreenPosition() + IntVector2(1, last->GetHeight() - 1);
    EXPECT_TRUE(Near(Pixel(lastBottom), last->GetHoverColor())) << "the last item's bottom row";
    const IntVector2 lastRight = last->GetScreenPosition() + IntVector2(last->GetWidth() - 1, 1);
    EXPECT_TRUE(Near(Pixel(lastRight), last->GetHoverColor())) << "the last item's right column";
    EXPECT_GT(LowestGlyphRow(last, 11), 0.5f) << "the last item's underscore";
    EXPECT_GT(LowestGlyphRow(first, 4), 0.5f) << "the first item's g";

    // Closed, the list shows the selected item in its own face, descenders whole.
    drop->ShowPopup(false);
    ASSERT_NO_FATAL_FAILURE(Shot("Closed"));
    const IntVector2 shift = drop->GetPlaceholder()->GetScreenPosition() - first->GetScreenPosition();
    const IntVector2 g = first->GetScreenPosition() + first->GetCharPositions(4);
    FontFace* face = first->GetFont()->GetFace(first->GetFontSize());
    const Glyph* glyph = face->GetGlyph('g');
    ASSERT_NE(nullptr, glyph);
    const int bottomRow = g.y + shift.y + glyph->offsetY_ + glyph->height_ - 1;
    EXPECT_LT(bottomRow, drop->GetScreenPosition().y + drop->GetHeight() - 1) << "inside the frame";
    float brightest = 0.0f;
    for (int x = g.x + shift.x; x < g.x + shift.x + glyph->advance_; ++x)
        brightest = Max(brightest, Pixel(IntVector2(x, bottomRow)).r);
    EXPECT_GT(brightest, 0.5f) << "the g's lowest row shows in the list's face";
}
