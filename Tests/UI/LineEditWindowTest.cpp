// A line edit styled with the default style in a real engine window, edited through the window system's own key,
// text and mouse events as the user interface routes them.
#include "UIScreenTestSupport.h"
#include "WidgetWindowTestSupport.h"

#include <Common/EngineHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/FontFace.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Two line edits, "edit" and "second", each 200 by 22, one above the other in a 320 by 240 root,
// and the tests find them by these names. In layout coordinates the point (100, 30) that the click
// test uses falls inside "edit", which spans x 20 to 220 and y 20 to 42.
const char* const LAYOUT = R"(<element>
	<attribute name="Size" value="320 240" />
	<element type="LineEdit">
		<attribute name="Name" value="edit" />
		<attribute name="Position" value="20 20" />
		<attribute name="Size" value="200 22" />
	</element>
	<element type="LineEdit">
		<attribute name="Name" value="second" />
		<attribute name="Position" value="20 60" />
		<attribute name="Size" value="200 22" />
	</element>
</element>)";

// Each test gets a window with this layout loaded under the UI root and dressed by the default
// style, pointers to both edits, and a recorder of three text events.
class LineEditWindowTest : public WidgetWindowTest
{
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        // A failed assertion in the base set-up only returns from that function, so this check
        // keeps the rest from running without a window and engine.
        if (HasFatalFailure())
            return;
        // With the intervals at zero, no time has to pass between frames before a drag begins. A
        // press followed by a move past the two-pixel distance is enough, which the drag test
        // relies on.
        ui_->SetDoubleClickInterval(0.0f);
        ui_->SetDragBeginInterval(0.0f);
        ui_->SetDragBeginDistance(2);

        SharedPtr<XMLFile> style(cache_->GetResource<XMLFile>("UI/DefaultStyle.xml"));
        ASSERT_TRUE(style);
        SharedPtr<XMLFile> layout(new XMLFile(context_));
        ASSERT_TRUE(layout->FromString(LAYOUT));
        // The loaded root only takes part in the window once the next line adds it under the UI's
        // own root.
        SharedPtr<UIElement> root = ui_->LoadLayout(layout, style);
        ASSERT_TRUE(root);
        ui_->GetRoot()->AddChild(root);
        edit_ = static_cast<LineEdit*>(root->GetChild("edit"));
        second_ = static_cast<LineEdit*>(root->GetChild("second"));
        ASSERT_TRUE(edit_ && second_);
        // Only these three event names are kept, in arrival order, and each test reads them back
        // by name.
        recorder_ = new EventRecorder(context_, {"TextChanged", "TextFinished", "CharEntry"});
    }

    void TearDown() override
    {
        // The recorder is released before the base tear-down runs.
        recorder_.Reset();
        WidgetWindowTest::TearDown();
    }

    // Each call queues one button change and then runs a frame, so a click needs a down call and
    // an up call, handled in separate frames.
    void Mouse(bool down)
    {
        ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, down));
        engine_->RunFrame();
    }

    // A key pressed while a qualifier key is held.
    void KeyWith(int qualifierSym, int qualifierScancode, int sym, int scancode)
    {
        // All four events are queued before one frame runs, in the order qualifier down, key down,
        // key up, qualifier up, so the key is seen with the qualifier held.
        ASSERT_TRUE(PushKey(qualifierSym, qualifierScancode, true));
        ASSERT_TRUE(PushKey(sym, scancode, true));
        ASSERT_TRUE(PushKey(sym, scancode, false));
        ASSERT_TRUE(PushKey(qualifierSym, qualifierScancode, false));
        engine_->RunFrame();
    }

    void Type(const char* text)
    {
        // The whole string goes in as a single text input event, and the click test expects one
        // CharEntry for each call.
        ASSERT_TRUE(PushTextInput(text));
        engine_->RunFrame();
    }

    // The window x of the gap before a character of the first edit.
    int CharX(unsigned index)
    {
        // The character's left edge relative to the text element is added to the text element's
        // window position. The drag test adds one pixel so the pointer sits just right of the gap.
        return edit_->GetTextElement()->GetScreenPosition().x + edit_->GetTextElement()->GetCharPositions(index).x;
    }

    LineEdit* edit_ = nullptr;
    LineEdit* second_ = nullptr;
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(LineEditWindowTest, TheDefaultStyleDressesTheEdit)
{
    Text* text = edit_->GetTextElement();
    ASSERT_NE(nullptr, text->GetFont());
    EXPECT_EQ(String("Fonts/DejaVuSans.ttf"), text->GetFont()->GetName());
    EXPECT_NE(nullptr, edit_->GetTexture());
    EXPECT_EQ(nullptr, edit_->GetCursor()->GetTexture());
    EXPECT_EQ(edit_->GetClipBorder().left, text->GetPosition().x);
    engine_->RunFrame();
    EXPECT_EQ(text->GetRowHeight(), edit_->GetCursor()->GetHeight()) << "placed again once the font is known";
    EXPECT_FALSE(edit_->GetCursor()->IsVisible()) << "no cursor without the focus";
}

TEST_F(LineEditWindowTest, ClickTypeEditAndFinish)
{
    MovePointer(100, 30);
    Mouse(true);
    Mouse(false);
    ASSERT_TRUE(edit_->HasFocus());
    EXPECT_TRUE(edit_->GetCursor()->IsVisible());

    // Positions count characters, not bytes: "héllo world" is 11 characters although é takes two
    // bytes in UTF-8, and the cursor ends at 11.
    Type("héllo");
    Type(" world");
    EXPECT_EQ(String("héllo world"), edit_->GetText());
    EXPECT_EQ(11u, edit_->GetCursorPosition());
    EXPECT_EQ(2u, recorder_->Of("CharEntry").size());

    // Six Left presses move the cursor from 11 to 5, just after "héllo". Backspace removes the o
    // and leaves the cursor at 4, so the comma goes in at 4 and the cursor ends at 5.
    for (int i = 0; i < 6; ++i)
        TapKey(SDLK_LEFT, SDL_SCANCODE_LEFT);
    TapKey(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    Type(",");
    EXPECT_EQ(String("héll, world"), edit_->GetText());
    // Shift+Home from 5 selects back to the start, characters 0 to 4, which spell "héll,".
    KeyWith(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, SDLK_HOME, SDL_SCANCODE_HOME);
    EXPECT_EQ(0u, edit_->GetTextElement()->GetSelectionStart());
    EXPECT_EQ(5u, edit_->GetTextElement()->GetSelectionLength());
    // Ctrl+X removes the selection and puts its text on the clipboard. End then moves the cursor
    // to 6, the end of " world", where Ctrl+V appends the clipboard text.
    KeyWith(SDLK_LCTRL, SDL_SCANCODE_LCTRL, SDLK_x, SDL_SCANCODE_X);
    EXPECT_EQ(String(" world"), edit_->GetText());
    EXPECT_EQ(String("héll,"), ui_->GetClipboardText());
    TapKey(SDLK_END, SDL_SCANCODE_END);
    KeyWith(SDLK_LCTRL, SDL_SCANCODE_LCTRL, SDLK_v, SDL_SCANCODE_V);
    EXPECT_EQ(String(" worldhéll,"), edit_->GetText());

    // Clearing first leaves only the events of the Return press, which must be exactly one
    // TextFinished.
    recorder_->Clear();
    TapKey(SDLK_RETURN, SDL_SCANCODE_RETURN);
    const std::vector<EventRecorder::Record> finished = recorder_->Of("TextFinished");
    ASSERT_EQ(1u, finished.size());
    EXPECT_EQ(String(" worldhéll,"), finished[0].Get("Text").GetString());
    EXPECT_EQ(Variant(edit_), finished[0].Get("Element"));

    TapKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE);
    EXPECT_FALSE(edit_->HasFocus()) << "Escape gives the focus up";
    Type("x");
    EXPECT_EQ(String(" worldhéll,"), edit_->GetText()) << "nothing types into an edit without the focus";
}

TEST_F(LineEditWindowTest, AMouseDragSelectsAndTabFocusSelectsAll)
{
    edit_->SetText("abcdefgh");
    second_->SetText("second");
    // The press lands just past gap 1 and the release just past gap 5. The selection therefore
    // runs from 1 to 5, the four characters "bcde", with the cursor at 5.
    MovePointer(CharX(1) + 1, 30);
    Mouse(true);
    // The first move begins the drag where the button went down, the next one moves it.
    MovePointer(CharX(3) + 1, 30);
    MovePointer(CharX(5) + 1, 30);
    Mouse(false);
    EXPECT_EQ(1u, edit_->GetTextElement()->GetSelectionStart());
    EXPECT_EQ(4u, edit_->GetTextElement()->GetSelectionLength());
    EXPECT_EQ(5u, edit_->GetCursorPosition());
    // Typing replaces the selection: "a" + "Z" + "fgh".
    Type("Z");
    EXPECT_EQ(String("aZfgh"), edit_->GetText());

    // Tab moves the focus on, and the first edit loses its selection. The second edit, focused by
    // key, selects all six characters of "second" with the cursor at the end, so typing replaces
    // the whole line.
    TapKey(SDLK_TAB, SDL_SCANCODE_TAB);
    ASSERT_TRUE(second_->HasFocus());
    EXPECT_EQ(0u, edit_->GetTextElement()->GetSelectionLength());
    EXPECT_EQ(0u, second_->GetTextElement()->GetSelectionStart());
    EXPECT_EQ(6u, second_->GetTextElement()->GetSelectionLength()) << "focus by key selects the line";
    EXPECT_EQ(6u, second_->GetCursorPosition());
    Type("new");
    EXPECT_EQ(String("new"), second_->GetText());
}

// A line given to an edit while it is narrow, as a script's start-up does before the layout has widened the edit,
// shows whole once the layout gives it room, and keeps the cursor in view when it is narrowed again.
TEST_F(LineEditWindowTest, ALineGivenBeforeTheLayoutWidensTheEditShowsWhole)
{
    SharedPtr<XMLFile> style(cache_->GetResource<XMLFile>("UI/DefaultStyle.xml"));
    ASSERT_TRUE(style);
    // In a horizontal layout the edit's width follows the row's, which is how each row size below
    // resizes it.
    UIElement* row = ui_->GetRoot()->CreateChild<UIElement>("row");
    row->SetPosition(10, 120);
    row->SetLayout(LM_HORIZONTAL);
    auto* edit = row->CreateChild<LineEdit>("grown");
    ASSERT_TRUE(edit->SetStyleAuto(style));
    row->SetSize(40, 20);
    ASSERT_EQ(40, edit->GetWidth());
    edit->SetText("gjpq_y Name_gy");
    engine_->RunFrame();
    Text* text = edit->GetTextElement();
    // The gap after the last of the 14 characters gives the width of the whole line.
    const int lineWidth = text->GetCharPositions(14).x;
    const IntRect& clip = edit->GetClipBorder();
    const int cursorWidth = edit->GetCursor()->GetWidth();
    // The visible room is the edit's width less both clip borders and the cursor's width. The line
    // must be wider than that room here, so it starts out scrolled.
    ASSERT_LT(40 - clip.left - clip.right - cursorWidth, lineWidth);

    row->SetWidth(300);
    ASSERT_EQ(300, edit->GetWidth());
    EXPECT_EQ(0, edit->GetChildOffset().x) << "the whole line fits";
    EXPECT_EQ(edit->GetScreenPosition() + IntVector2(clip.left, clip.top), text->GetScreenPosition());
    // The capture is made before the frame it records, and it is read only after that frame.
    SharedPtr<ScreenCapture> capture(new ScreenCapture(context_));
    engine_->RunFrame();
    ASSERT_TRUE(capture->taken_);
    // The first and last glyphs are drawn where the unscrolled line puts them: light text on the dark well.
    FontFace* face = text->GetFont()->GetFace(text->GetFontSize());
    ASSERT_NE(nullptr, face);
    // Characters 0 and 13 are the first and last of the line. Each glyph's box is the character's
    // gap position plus the glyph's offsets, spanning its width and height.
    for (unsigned index : {0u, 13u})
    {
        const Glyph* glyph = face->GetGlyph(text->GetText().AtUTF8(index));
        ASSERT_NE(nullptr, glyph);
        const IntVector2 origin = text->GetScreenPosition() + text->GetCharPositions(index);
        float brightest = 0.0f;
        for (int y = origin.y + glyph->offsetY_; y < origin.y + glyph->offsetY_ + glyph->height_; ++y)
        {
            for (int x = origin.x + glyph->offsetX_; x < origin.x + glyph->offsetX_ + glyph->width_; ++x)
            {
                const Color pixel = capture->image_->GetPixel(x, y);
                // Only the brightest channel over the box is kept, so one light glyph pixel is
                // enough to pass.
                brightest = Max(brightest, Max(pixel.r, Max(pixel.g, pixel.b)));
            }
        }
        EXPECT_GT(brightest, 0.5f) << "character " << index;
    }

    row->SetWidth(60);
    const int cursorX = edit->GetCursor()->GetScreenPosition().x;
    EXPECT_LE(edit->GetScreenPosition().x + clip.left, cursorX);
    EXPECT_LE(cursorX + cursorWidth, edit->GetScreenPosition().x + 60 - clip.right) << "the cursor stays in view";
    EXPECT_EQ(-(lineWidth - (60 - clip.left - clip.right - cursorWidth)), edit->GetChildOffset().x);
}
