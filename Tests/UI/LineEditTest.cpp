// Line edits with a real monospaced font and the user interface: editing keys, typed text, selections, the
// clipboard, echo characters, mouse placement, drops, blinking, scrolling and saved layouts.
#include "FontTestSupport.h"
#include "UITestSupport.h"

#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/LineEdit.h>
#include <Morvek/UI/UI.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Rewrites the text of every "CharEntry" it receives.
class CharEntryFilter : public Object
{
    MORVEK_OBJECT(CharEntryFilter, Object);

public:
    CharEntryFilter(Context* context, const Variant& replacement) : Object(context), replacement_(replacement)
    {
        SubscribeToEvent(E_CHARENTRY, MORVEK_HANDLER(CharEntryFilter, HandleCharEntry));
    }

private:
    void HandleCharEntry(StringHash /*eventType*/, VariantMap& eventData)
    {
        eventData[CharEntry::P_TEXT] = replacement_;
    }

    Variant replacement_;
};

// Fixture with a UI subsystem and one LineEdit on its root: at (10,20), 200x20, clip border
// 3,2,3,2, a 2-pixel cursor and the monospaced font at size 12. The mouse and scroll tests turn
// character counts into pixels with adv_, so they rely on each character of their lines advancing
// by that same width.
class LineEditTest : public FontFixture
{
protected:
    void SetUp() override
    {
        // An ASSERT inside the base SetUp only leaves that function, so HasFatalFailure is checked
        // to stop building on a device that never opened.
        FontFixture::SetUp();
        if (HasFatalFailure())
            return;
        ui_ = new UI(context_);
        context_->RegisterSubsystem(ui_);
        // The root owns the child; edit_ is a plain pointer that stays valid until TearDown
        // removes the root's children.
        edit_ = ui_->GetRoot()->CreateChild<LineEdit>("edit");
        ASSERT_TRUE(edit_);
        edit_->SetPosition(10, 20);
        edit_->SetSize(200, 20);
        // Left border 3 is the x where the text starts; the mouse helper and the visible-width
        // sums in the scroll tests both use it.
        edit_->SetClipBorder(IntRect(3, 2, 3, 2));
        // The cursor's width of 2 is subtracted from the visible width in the scroll tests; its
        // height of 1 is later replaced by the row height.
        edit_->GetCursor()->SetSize(2, 1);
        // Every pixel expectation below derives from this font, so a failure to set it stops the
        // test.
        ASSERT_TRUE(edit_->GetTextElement()->SetFont(Mono(), 12));
        // Width of one character at size 12; for example at(2.5f) becomes 3 + 2.5 * adv_ pixels.
        adv_ = Mono()->GetFace(12)->GetGlyph('a')->advance_;
        ASSERT_GT(adv_, 0);
        // Made after the edit and its settings, so only events raised by the test itself are
        // recorded.
        recorder_ =
            new MorvekTest::EventRecorder(context_, {E_TEXTCHANGED, E_TEXTFINISHED, E_CHARENTRY, E_UNHANDLEDKEY});
    }

    void TearDown() override
    {
        // Torn down in reverse of SetUp: the recorder first, then the edit's tree, the UI
        // subsystem, and last the fixture's cache and device.
        recorder_.Reset();
        edit_ = nullptr;
        // ui_ is null when SetUp returned early after a fatal failure in the base fixture.
        if (ui_)
            ui_->GetRoot()->RemoveAllChildren();
        context_->RemoveSubsystem<UI>();
        ui_.Reset();
        FontFixture::TearDown();
    }

    // A line, a cursor and a selection to start from, without events.
    void Start(const char* line, unsigned cursor, unsigned selectionStart = 0, unsigned selectionLength = 0)
    {
        // SetText raises E_TEXTCHANGED when the text differs, which is why the recorder is cleared
        // at the end.
        edit_->SetText(line);
        // The cursor is placed before the selection, because the selection is set on the text
        // element directly and must survive the cursor move.
        edit_->SetCursorPosition(cursor);
        if (selectionLength)
            edit_->GetTextElement()->SetSelection(selectionStart, selectionLength);
        else
            edit_->GetTextElement()->ClearSelection();
        // Counts in each case then cover only the keys or input that follow.
        recorder_->events_.clear();
    }

    unsigned SelectionStart() const { return edit_->GetTextElement()->GetSelectionStart(); }
    unsigned SelectionLength() const { return edit_->GetTextElement()->GetSelectionLength(); }
    // Counts events of one type recorded since the last clear.
    size_t Count(StringHash eventType) const { return recorder_->Of(eventType).size(); }

    SharedPtr<UI> ui_;
    LineEdit* edit_ = nullptr;
    int adv_ = 0;
    SharedPtr<MorvekTest::EventRecorder> recorder_;
};

}

// Setting text reports it once, leaves the cursor at the end, and an identical text sends nothing
// and keeps the cursor.
TEST_F(LineEditTest, SetTextSendsOnlyChangesAndPutsTheCursorAtTheEnd)
{
    // é is two bytes in UTF-8, so a byte count would put the cursor at 6 rather than 5.
    edit_->SetText("héllo");
    EXPECT_EQ(String("héllo"), edit_->GetText());
    EXPECT_EQ(5u, edit_->GetCursorPosition()) << "positions count characters, not bytes";
    ASSERT_EQ(1u, Count(E_TEXTCHANGED));
    EXPECT_EQ(Variant("héllo"), recorder_->Of(E_TEXTCHANGED)[0][TextChanged::P_TEXT]);
    EXPECT_EQ(Variant(edit_), recorder_->Of(E_TEXTCHANGED)[0][TextChanged::P_ELEMENT]);
    edit_->SetCursorPosition(1);
    edit_->SetText("héllo");
    EXPECT_EQ(1u, Count(E_TEXTCHANGED)) << "the same text sends nothing";
    EXPECT_EQ(1u, edit_->GetCursorPosition());

    // A position beyond the 5 characters is clamped to the end.
    edit_->SetCursorPosition(99);
    EXPECT_EQ(5u, edit_->GetCursorPosition());
    edit_->SetCursorPosition(2);
    // The cursor is at 2 here, yet the result is 5: with an immovable cursor the setter moves it
    // to the end instead of leaving it.
    edit_->SetCursorMovable(false);
    edit_->SetCursorPosition(2);
    EXPECT_EQ(5u, edit_->GetCursorPosition()) << "an immovable cursor stays at the end";
}

// The text element shows one echo character per character, while GetText keeps the real line.
TEST_F(LineEditTest, TheEchoCharacterHidesTheLineButNotFromGetText)
{
    edit_->SetText("abc");
    recorder_->events_.clear();
    edit_->SetEchoCharacter('*');
    EXPECT_EQ(String("***"), edit_->GetTextElement()->GetText());
    EXPECT_EQ(String("abc"), edit_->GetText());
    EXPECT_EQ(1u, Count(E_TEXTCHANGED)) << "setting the echo character reports the text again";
    // U+2022 shown as one bullet per character, whatever the bytes of the hidden text.
    edit_->SetEchoCharacter(0x2022);
    EXPECT_EQ(String("•••"), edit_->GetTextElement()->GetText());
    // ü is two bytes but one character, so four characters give four bullets.
    edit_->OnTextInput("ü", 0, 0);
    EXPECT_EQ(String("abcü"), edit_->GetText());
    EXPECT_EQ(String("••••"), edit_->GetTextElement()->GetText());
}

// Each case starts from a line, a cursor and a selection, presses keys and checks the line, cursor and selection.
TEST_F(LineEditTest, EditingAndCursorKeys)
{
    // One OnKey call; the buttons argument is always 0.
    struct Press
    {
        int key;
        int qualifiers;
    };
    struct Case
    {
        const char* name;
        const char* line;
        unsigned cursor;
        unsigned selectionStart;
        unsigned selectionLength;
        std::vector<Press> keys;
        const char* expectedLine;
        unsigned expectedCursor;
        unsigned expectedSelectionStart;
        unsigned expectedSelectionLength;
        // Number of E_TEXTCHANGED events. Delete at the end, Backspace at the start and Ctrl+X
        // with nothing selected still report one change even though the line stays the same.
        size_t textChanges;
    };
    // Trace of "Paste over a selection": the selection 0..2 copies "ab"; Right ends it at its end,
    // 2; two Shift+Right select "cd" (2..4); Ctrl+V replaces it, giving "ababef" with the cursor
    // after the paste at 4. "Shift+Left back over the start": cursor 3, Shift+Right selects 3..4,
    // the first Shift+Left shrinks it to nothing, the second selects 2..3 with the cursor at 2.
    const Case cases[] = {
        {"Shift+Right twice", "abcdef", 1, 0, 0, {{KEY_RIGHT, QUAL_SHIFT}, {KEY_RIGHT, QUAL_SHIFT}}, "abcdef", 3, 1, 2,
            0},
        {"then Left", "abcdef", 1, 0, 0, {{KEY_RIGHT, QUAL_SHIFT}, {KEY_RIGHT, QUAL_SHIFT}, {KEY_LEFT, 0}}, "abcdef", 1,
            0, 0, 0},
        {"Right ends a selection", "abcdef", 1, 1, 3, {{KEY_RIGHT, 0}}, "abcdef", 4, 0, 0, 0},
        {"Shift+Home", "abcdef", 3, 0, 0, {{KEY_HOME, QUAL_SHIFT}}, "abcdef", 0, 0, 3, 0},
        {"Shift+End", "abcdef", 2, 0, 0, {{KEY_END, QUAL_SHIFT}}, "abcdef", 6, 2, 4, 0},
        {"Ctrl+Left", "abcdef", 4, 0, 0, {{KEY_LEFT, QUAL_CTRL}}, "abcdef", 0, 0, 0, 0},
        {"Left at the start", "abc", 0, 0, 0, {{KEY_LEFT, 0}}, "abc", 0, 0, 0, 0},
        {"Left clears even at the start", "abc", 0, 0, 2, {{KEY_LEFT, 0}}, "abc", 0, 0, 0, 0},
        {"Shift+Left back over the start", "abcdef", 3, 0, 0,
            {{KEY_RIGHT, QUAL_SHIFT}, {KEY_LEFT, QUAL_SHIFT}, {KEY_LEFT, QUAL_SHIFT}}, "abcdef", 2, 2, 1, 0},
        {"Delete", "abc", 1, 0, 0, {{KEY_DELETE, 0}}, "ac", 1, 0, 0, 1},
        {"Delete at the end", "abc", 3, 0, 0, {{KEY_DELETE, 0}}, "abc", 3, 0, 0, 1},
        {"Delete a selection", "abcdef", 5, 1, 3, {{KEY_DELETE, 0}}, "aef", 1, 0, 0, 1},
        {"Backspace", "añc", 2, 0, 0, {{KEY_BACKSPACE, 0}}, "ac", 1, 0, 0, 1},
        {"Backspace at the start", "abc", 0, 0, 0, {{KEY_BACKSPACE, 0}}, "abc", 0, 0, 0, 1},
        {"Backspace a selection to the end", "abcdef", 6, 2, 4, {{KEY_BACKSPACE, 0}}, "ab", 2, 0, 0, 1},
        {"Ctrl+X with nothing selected", "abc", 2, 0, 0, {{KEY_X, QUAL_CTRL}}, "abc", 0, 0, 0, 1},
        {"Ctrl+X", "abcdef", 4, 1, 2, {{KEY_X, QUAL_CTRL}}, "adef", 1, 0, 0, 1},
        {"Ctrl+C", "abcdef", 4, 1, 2, {{KEY_C, QUAL_CTRL}}, "abcdef", 4, 1, 2, 0},
        {"Cut and paste", "abcdef", 4, 1, 2, {{KEY_X, QUAL_CTRL}, {KEY_END, 0}, {KEY_V, QUAL_CTRL}}, "adefbc", 6, 0, 0,
            2},
        {"Paste over a selection", "abcdef", 0, 0, 2,
            {{KEY_C, QUAL_CTRL}, {KEY_RIGHT, 0}, {KEY_RIGHT, QUAL_SHIFT}, {KEY_RIGHT, QUAL_SHIFT}, {KEY_V, QUAL_CTRL}},
            "ababef", 4, 0, 0, 1},
        {"X without Ctrl", "abc", 1, 0, 1, {{KEY_X, 0}}, "abc", 1, 0, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty clipboard, so "Cut and paste" pastes only what it cut and
        // no case sees another's copy.
        ui_->SetClipboardText(String::EMPTY);
        Start(c.line, c.cursor, c.selectionStart, c.selectionLength);
        for (const Press& press : c.keys)
            edit_->OnKey(press.key, 0, press.qualifiers);
        EXPECT_EQ(String(c.expectedLine), edit_->GetText());
        EXPECT_EQ(c.expectedCursor, edit_->GetCursorPosition());
        EXPECT_EQ(c.expectedSelectionStart, SelectionStart());
        EXPECT_EQ(c.expectedSelectionLength, SelectionLength());
        EXPECT_EQ(c.textChanges, Count(E_TEXTCHANGED));
    }
}

TEST_F(LineEditTest, TheFlagsGateTheKeys)
{
    // The selection 1..3 is "bc", which the copy below must put on the clipboard.
    Start("abcdef", 2, 1, 2);
    edit_->SetTextCopyable(false);
    edit_->OnKey(KEY_C, 0, QUAL_CTRL);
    EXPECT_TRUE(ui_->GetClipboardText().Empty());
    edit_->SetTextCopyable(true);
    edit_->OnKey(KEY_C, 0, QUAL_CTRL);
    EXPECT_EQ(String("bc"), ui_->GetClipboardText());

    // The clipboard holds "bc" here, so a paste that got through would change the line; read-only
    // must block deleting, cutting, pasting and typing, and typing must not even send E_CHARENTRY.
    edit_->SetEditable(false);
    for (int key : {KEY_DELETE, KEY_BACKSPACE})
        edit_->OnKey(key, 0, 0);
    edit_->OnKey(KEY_X, 0, QUAL_CTRL);
    edit_->OnKey(KEY_V, 0, QUAL_CTRL);
    edit_->OnTextInput("z", 0, 0);
    EXPECT_EQ(String("abcdef"), edit_->GetText());
    EXPECT_EQ(0u, Count(E_TEXTCHANGED));
    EXPECT_EQ(0u, Count(E_CHARENTRY));
    edit_->SetEditable(true);

    Start("abcdef", 2);
    // Shift+Right still moves the cursor from 2 to 3 but makes no selection.
    edit_->SetTextSelectable(false);
    edit_->OnKey(KEY_RIGHT, 0, QUAL_SHIFT);
    EXPECT_EQ(3u, edit_->GetCursorPosition());
    EXPECT_EQ(0u, SelectionLength());
    // An immovable cursor ignores Left and stays at 3.
    edit_->SetCursorMovable(false);
    edit_->OnKey(KEY_LEFT, 0, 0);
    EXPECT_EQ(3u, edit_->GetCursorPosition());
}

// With an echo character the line is a secret: copy and cut leave the clipboard alone (cut still erases).
TEST_F(LineEditTest, AnEchoedLineNeverReachesTheClipboard)
{
    edit_->SetEchoCharacter('*');
    ui_->SetClipboardText("before");
    // Everything is selected (0..6), so any copy would take the whole secret.
    Start("secret", 6, 0, 6);
    edit_->OnKey(KEY_C, 0, QUAL_CTRL);
    EXPECT_EQ(String("before"), ui_->GetClipboardText());
    edit_->OnKey(KEY_X, 0, QUAL_CTRL);
    EXPECT_EQ(String("before"), ui_->GetClipboardText());
    EXPECT_EQ(String(""), edit_->GetText());
    // The paste inserts the six letters of "before", shown as six stars.
    edit_->OnKey(KEY_V, 0, QUAL_CTRL);
    EXPECT_EQ(String("before"), edit_->GetText()) << "pasting into it still works";
    EXPECT_EQ(String("******"), edit_->GetTextElement()->GetText());
}

TEST_F(LineEditTest, TypedTextGoesThroughCharEntryAndTheLimit)
{
    Start("abc", 1);
    // The buttons and qualifiers given to OnTextInput are passed on unchanged in the E_CHARENTRY
    // event; the cursor moves from 1 past the two inserted characters to 3.
    edit_->OnTextInput("Xy", 7, QUAL_SHIFT);
    EXPECT_EQ(String("aXybc"), edit_->GetText());
    EXPECT_EQ(3u, edit_->GetCursorPosition());
    ASSERT_EQ(1u, Count(E_CHARENTRY));
    const MorvekTest::RecordedEvent entry = recorder_->Of(E_CHARENTRY)[0];
    EXPECT_EQ(Variant("Xy"), entry[CharEntry::P_TEXT]);
    EXPECT_EQ(Variant(7), entry[CharEntry::P_BUTTONS]);
    EXPECT_EQ(Variant(QUAL_SHIFT), entry[CharEntry::P_QUALIFIERS]);
    EXPECT_EQ(Variant(edit_), entry[CharEntry::P_ELEMENT]);

    // The cursor is at 0 but the selection 1..4 ("bcd") is replaced, so "Z" lands at 1 and the
    // cursor ends after it at 2.
    Start("abcdef", 0, 1, 3);
    edit_->OnTextInput("Z", 0, 0);
    EXPECT_EQ(String("aZef"), edit_->GetText()) << "typing replaces the selection";
    EXPECT_EQ(2u, edit_->GetCursorPosition());
    EXPECT_EQ(0u, SelectionLength());

    Start("ab", 2);
    // Ctrl without Alt inserts nothing; Ctrl with Alt is taken as AltGr and inserts.
    edit_->OnTextInput("c", 0, QUAL_CTRL);
    EXPECT_EQ(String("ab"), edit_->GetText()) << "Ctrl alone makes no text";
    edit_->OnTextInput("@", 0, QUAL_CTRL | QUAL_ALT);
    EXPECT_EQ(String("ab@"), edit_->GetText()) << "AltGr types";

    // Replacing the two selected characters would leave 4, under the limit of 5, yet nothing is
    // typed: the check uses the current length of 5.
    Start("abcde", 5, 0, 2);
    edit_->SetMaxLength(5);
    edit_->OnTextInput("x", 0, 0);
    EXPECT_EQ(String("abcde"), edit_->GetText()) << "the limit counts the selected characters too";
    ui_->SetClipboardText("xyz");
    edit_->OnKey(KEY_V, 0, QUAL_CTRL);
    // "ab" is replaced by "xyz", giving 6 characters, one over the limit.
    EXPECT_EQ(String("xyzcde"), edit_->GetText()) << "pasting does not look at the limit";
    // Resets the limit so the filter cases below test only the filter.
    edit_->SetMaxLength(0);

    {
        // The filter lives only inside this block; it turns the typed "q" into "xy", so the cursor
        // moves two places from 1 to 3.
        SharedPtr<CharEntryFilter> filter(new CharEntryFilter(context_, Variant("xy")));
        Start("ab", 1);
        edit_->OnTextInput("q", 0, 0);
        EXPECT_EQ(String("axyb"), edit_->GetText());
        EXPECT_EQ(3u, edit_->GetCursorPosition());
    }
    // An empty string and a non-string Variant in P_TEXT both make the edit insert nothing and
    // report no change.
    for (const Variant& refusal : {Variant(String::EMPTY), Variant(5)})
    {
        SharedPtr<CharEntryFilter> filter(new CharEntryFilter(context_, refusal));
        Start("ab", 1);
        edit_->OnTextInput("q", 0, 0);
        EXPECT_EQ(String("ab"), edit_->GetText());
        EXPECT_EQ(0u, Count(E_TEXTCHANGED));
    }
}

TEST_F(LineEditTest, NavigationAndReturnKeysAreReported)
{
    Start("abc", 1);
    // A single line has no use for these keys; each is passed on as E_UNHANDLEDKEY with its
    // buttons and qualifiers, and the cursor does not move.
    for (int key : {KEY_UP, KEY_DOWN, KEY_PAGEUP, KEY_PAGEDOWN})
        edit_->OnKey(key, 2, QUAL_ALT);
    const std::vector<MorvekTest::RecordedEvent> unhandled = recorder_->Of(E_UNHANDLEDKEY);
    ASSERT_EQ(4u, unhandled.size());
    // Index 2 is the third key sent, KEY_PAGEUP.
    EXPECT_EQ(Variant(KEY_PAGEUP), unhandled[2][UnhandledKey::P_KEY]);
    EXPECT_EQ(Variant(2), unhandled[2][UnhandledKey::P_BUTTONS]);
    EXPECT_EQ(Variant(QUAL_ALT), unhandled[2][UnhandledKey::P_QUALIFIERS]);
    EXPECT_EQ(1u, edit_->GetCursorPosition());

    ui_->SetFocusElement(edit_);
    ASSERT_TRUE(edit_->HasFocus());
    // All three Return keys finish the line, each sending E_TEXTFINISHED with the current text.
    for (int key : {KEY_RETURN, KEY_RETURN2, KEY_KP_ENTER})
        edit_->OnKey(key, 0, 0);
    ASSERT_EQ(3u, Count(E_TEXTFINISHED));
    EXPECT_EQ(Variant("abc"), recorder_->Of(E_TEXTFINISHED)[0][TextFinished::P_TEXT]);
    EXPECT_TRUE(edit_->HasFocus()) << "the focus stays without a screen keyboard";
    // With the screen keyboard in use, finishing also takes the focus away.
    ui_->SetUseScreenKeyboard(true);
    edit_->OnKey(KEY_RETURN, 0, 0);
    EXPECT_FALSE(edit_->HasFocus()) << "finishing puts the screen keyboard away";
    EXPECT_EQ(4u, Count(E_TEXTFINISHED));
}

TEST_F(LineEditTest, FocusByKeySelectsAllAndTheCursorBlinksWhileFocused)
{
    Start("hello", 1);
    // Focus given with false selects nothing and keeps the cursor; given with true, it selects the
    // whole line and puts the cursor at its end.
    ui_->SetFocusElement(edit_, false);
    EXPECT_EQ(0u, SelectionLength()) << "focus by mouse selects nothing";
    EXPECT_EQ(1u, edit_->GetCursorPosition());
    // Dropping the focus first makes the next call a fresh gain of focus.
    ui_->SetFocusElement(nullptr);
    ui_->SetFocusElement(edit_, true);
    EXPECT_EQ(0u, SelectionStart());
    EXPECT_EQ(5u, SelectionLength());
    EXPECT_EQ(5u, edit_->GetCursorPosition());

    // The steps add up to 0, 0.2, 0.3, 0.45, 0.55, 0.65 and 0.8 seconds; at rate 2 the
    // expectations fit a half-second cycle, shown for 0 to 0.25 and hidden for 0.25 to 0.5.
    edit_->SetCursorBlinkRate(2.0f);
    // Moving the cursor makes the cycle start from shown, as checked again at the end.
    edit_->SetCursorPosition(0);
    BorderImage* cursor = edit_->GetCursor();
    const struct
    {
        float step;
        bool visible;
    } steps[] = {{0.0f, true}, {0.2f, true}, {0.1f, false}, {0.15f, false}, {0.1f, true}, {0.1f, true}, {0.15f, false}};
    for (const auto& step : steps)
    {
        edit_->Update(step.step);
        EXPECT_EQ(step.visible, cursor->IsVisible()) << step.step;
    }
    edit_->SetCursorPosition(3);
    edit_->Update(0.01f);
    EXPECT_TRUE(cursor->IsVisible()) << "a moved cursor shows at once";

    // Negative and NaN rates are both stored as 0, and with 0 the cursor stays shown however long
    // the update.
    edit_->SetCursorBlinkRate(-1.0f);
    EXPECT_EQ(0.0f, edit_->GetCursorBlinkRate());
    edit_->SetCursorBlinkRate(NAN);
    EXPECT_EQ(0.0f, edit_->GetCursorBlinkRate());
    edit_->Update(10.3f);
    EXPECT_TRUE(cursor->IsVisible());

    // Losing the focus clears the selection, and the next update hides the cursor.
    ui_->SetFocusElement(nullptr);
    EXPECT_EQ(0u, SelectionLength()) << "losing the focus clears the selection";
    edit_->Update(0.0f);
    EXPECT_FALSE(cursor->IsVisible());
}

TEST_F(LineEditTest, TheMousePlacesTheCursorAndSelects)
{
    Start("abcdefgh", 8);
    // Element coordinates: the text starts at the clip border.
    const auto at = [&](float chars) { return IntVector2(3 + static_cast<int>(chars * adv_), 10); };
    // The expectations truncate to the character whose span holds the point: 2.5 widths gives 2,
    // 1.2 gives 1, 4.2 gives 4 and 0.5 gives 0. Later calls pass a zero screen position and still
    // get the same results.
    edit_->OnClickBegin(at(2.5f), edit_->ElementToScreen(at(2.5f)), MOUSEB_LEFT, MOUSEB_LEFT, 0, nullptr);
    EXPECT_EQ(2u, edit_->GetCursorPosition());
    edit_->OnClickBegin(IntVector2(0, 10), IntVector2::ZERO, MOUSEB_LEFT, MOUSEB_LEFT, 0, nullptr);
    EXPECT_EQ(0u, edit_->GetCursorPosition()) << "left of the first character";
    edit_->OnClickBegin(at(50.0f), IntVector2::ZERO, MOUSEB_LEFT, MOUSEB_LEFT, 0, nullptr);
    EXPECT_EQ(8u, edit_->GetCursorPosition()) << "beyond the last character";
    edit_->OnClickBegin(at(3.0f), IntVector2::ZERO, MOUSEB_RIGHT, MOUSEB_RIGHT, 0, nullptr);
    EXPECT_EQ(8u, edit_->GetCursorPosition()) << "only the left button places";

    // The drag starts at 1 and moves to 4, selecting 1..4 with the cursor at its moving end.
    edit_->OnDragBegin(at(1.2f), IntVector2::ZERO, MOUSEB_LEFT, 0, nullptr);
    edit_->OnDragMove(at(4.2f), IntVector2::ZERO, IntVector2::ZERO, MOUSEB_LEFT, 0, nullptr);
    EXPECT_EQ(1u, SelectionStart());
    EXPECT_EQ(3u, SelectionLength());
    EXPECT_EQ(4u, edit_->GetCursorPosition());
    // Dragging back past the start of the drag selects from the new point, 0, up to 1.
    edit_->OnDragMove(at(0.5f), IntVector2::ZERO, IntVector2::ZERO, MOUSEB_LEFT, 0, nullptr);
    EXPECT_EQ(0u, SelectionStart());
    EXPECT_EQ(1u, SelectionLength());
    EXPECT_EQ(0u, edit_->GetCursorPosition());

    // A double click selects all 8 characters.
    edit_->OnDoubleClick(at(1.0f), IntVector2::ZERO, MOUSEB_LEFT, MOUSEB_LEFT, 0, nullptr);
    EXPECT_EQ(0u, SelectionStart());
    EXPECT_EQ(8u, SelectionLength());
}

TEST_F(LineEditTest, ALongLineScrollsToKeepTheCursorInView)
{
    // The box is exactly ten characters wide.
    edit_->SetSize(10 * adv_, 20);
    // The visible width is the box minus both 3-pixel borders minus the 2-pixel cursor, that is 10
    // * adv_ - 8.
    const int visible = edit_->GetWidth() - 3 - 3 - edit_->GetCursor()->GetWidth();
    edit_->SetText("0123456789012345678901234567890123456789");
    // The x after the last of the 40 characters; the line is scrolled left just enough that this
    // point, plus the cursor, meets the right clip border.
    const int cursorX = edit_->GetTextElement()->GetCharPositions(40).x;
    EXPECT_EQ(-(cursorX - visible), edit_->GetChildOffset().x);
    const IntVector2 cursorOnScreen = edit_->GetCursor()->GetScreenPosition();
    EXPECT_LE(cursorOnScreen.x + edit_->GetCursor()->GetWidth(), edit_->GetScreenPosition().x + edit_->GetWidth() - 3);
    // Placing the cursor resizes it to the row height, replacing the height of 1 set in SetUp.
    EXPECT_EQ(edit_->GetTextElement()->GetRowHeight(), edit_->GetCursor()->GetHeight());

    edit_->OnKey(KEY_HOME, 0, 0);
    EXPECT_EQ(0, edit_->GetChildOffset().x) << "never scrolled before the start";
    // Character 5 lies within the first ten, so no scroll is needed.
    edit_->SetCursorPosition(5);
    EXPECT_EQ(0, edit_->GetChildOffset().x) << "still in view";
}

// A line given while the box is narrow is placed again whenever the box is resized: scrolled no further than the
// cursor needs, and not at all once the whole line fits, whatever the scroll was before.
TEST_F(LineEditTest, EveryResizeScrollsOnlyAsFarAsTheCursorNeeds)
{
    // The default style's font and clip border.
    Text* text = edit_->GetTextElement();
    // The line and border below are the default style's, so the sizes match what that style shows.
    ASSERT_TRUE(text->SetFont(Sans(), 11));
    edit_->SetClipBorder(IntRect(4, 1, 4, 1));
    const int cursorWidth = edit_->GetCursor()->GetWidth();
    edit_->SetSize(40, 20);
    edit_->SetText("gjpq_y Name_gy");
    const int lineWidth = text->GetCharPositions(14).x;
    // The line must overflow 40 pixels but fit inside 300 pixels with borders and cursor, so the
    // 300-pixel resizes show it unscrolled.
    ASSERT_LT(40, lineWidth);
    ASSERT_GT(300 - 4 - 4 - cursorWidth, lineWidth);
    // The scroll that brings the cursor bar's right side to the clip border, when it is beyond it.
    const auto needed = [&](int width, unsigned cursor) {
        // Max clamps to 0, so a cursor already inside the clipped area needs no scroll at all.
        return Max(text->GetCharPositions(cursor).x - (width - 4 - 4 - cursorWidth), 0);
    };
    EXPECT_EQ(-needed(40, 14), edit_->GetChildOffset().x);

    // Each resize must give the scroll the cursor needs, with the text element's own position left
    // at the clip border, since scrolling uses only the child offset.
    const auto resize = [&](int width) {
        SCOPED_TRACE(testing::Message() << width << " px, cursor at " << edit_->GetCursorPosition());
        edit_->SetWidth(width);
        EXPECT_EQ(-needed(width, edit_->GetCursorPosition()), edit_->GetChildOffset().x);
        EXPECT_EQ(IntVector2(4, 1), text->GetPosition());
        const int left = edit_->GetScreenPosition().x + 4;
        const int cursorX = edit_->GetCursor()->GetScreenPosition().x;
        EXPECT_LE(left, cursorX);
        EXPECT_LE(cursorX + cursorWidth, left + width - 4 - 4) << "the cursor inside the clipped area";
        if (width == 300)
        {
            EXPECT_EQ(left, text->GetScreenPosition().x) << "the whole line fits, unscrolled";
            EXPECT_LE(text->GetScreenPosition().x + lineWidth, left + 300 - 4 - 4);
        }
    };
    // Widths alternate between wide and narrow, so a wide box must undo an earlier scroll and a
    // narrow one must scroll again from scratch.
    for (int width : {300, 40, 100, 300, 60})
        resize(width);

    // Moving the cursor back keeps it at the left edge, scrolled further than a fresh line needs; a resize then
    // scrolls back as far as the cursor allows.
    edit_->SetCursorPosition(4);
    // After moving back to 4 the scroll keeps character 4 at the left edge, which is more than
    // needed() gives for a line just set; the resizes below must reduce it to needed().
    EXPECT_EQ(-(text->GetCharPositions(4).x - 4), edit_->GetChildOffset().x);
    for (int width : {70, 20, 300})
        resize(width);
}

// A new line and a new font owe nothing to the scroll of the old ones.
TEST_F(LineEditTest, ANewLineOrFontScrollsOnlyAsFarAsTheCursorNeeds)
{
    Text* text = edit_->GetTextElement();
    edit_->SetSize(10 * adv_, 20);
    const int visible = edit_->GetWidth() - 3 - 3 - edit_->GetCursor()->GetWidth();
    const char* const longLine = "0123456789012345678901234567890123456789";
    edit_->SetText(longLine);
    // The long line starts scrolled, so the short line below must undo that scroll.
    ASSERT_GT(0, edit_->GetChildOffset().x);
    edit_->SetText("ab");
    EXPECT_EQ(0, edit_->GetChildOffset().x) << "a short line after a long one shows whole";
    EXPECT_EQ(edit_->GetScreenPosition().x + 3, text->GetScreenPosition().x);

    edit_->SetText(longLine);
    // After a font change the expectations call Update first and then check the scroll against the
    // new font's character positions.
    ASSERT_TRUE(text->SetFont(Mono(), 30));
    edit_->Update(0.0f);
    EXPECT_EQ(-(text->GetCharPositions(40).x - visible), edit_->GetChildOffset().x);
    // A smaller font shortens the line, so the scroll shrinks to match it.
    ASSERT_TRUE(text->SetFont(Mono(), 8));
    edit_->Update(0.0f);
    EXPECT_EQ(-(text->GetCharPositions(40).x - visible), edit_->GetChildOffset().x)
        << "a smaller font scrolls back until the line's end meets the cursor's place";
}

TEST_F(LineEditTest, DropsOfTextAndLineEdits)
{
    struct Case
    {
        const char* name;
        // Builds the dragged element; the null case returns an empty pointer.
        std::function<SharedPtr<UIElement>()> make;
        bool accepted;
        const char* line;
    };
    // A string content is dropped as the line; content of another type is accepted but leaves an
    // empty line; a LineEdit or Text gives its text; any other element, or none, is refused and
    // "start" stays.
    const Case cases[] = {
        {"dropped content",
            [&] {
                SharedPtr<UIElement> source(new BorderImage(context_));
                source->SetVar(VAR_DRAGDROPCONTENT, "carried");
                return source;
            },
            true, "carried"},
        {"content of another type",
            [&] {
                SharedPtr<UIElement> source(new BorderImage(context_));
                source->SetVar(VAR_DRAGDROPCONTENT, 12);
                return source;
            },
            true, ""},
        {"a line edit",
            [&] {
                SharedPtr<LineEdit> source(new LineEdit(context_));
                source->SetText("from an edit");
                return SharedPtr<UIElement>(source);
            },
            true, "from an edit"},
        {"a text",
            [&] {
                SharedPtr<Text> source(new Text(context_));
                source->SetText("from a text");
                return SharedPtr<UIElement>(source);
            },
            true, "from a text"},
        {"another element", [&] { return SharedPtr<UIElement>(new BorderImage(context_)); }, false, "start"},
        {"nothing", [&] { return SharedPtr<UIElement>(); }, false, "start"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the same line, so a refused drop is seen as "start" unchanged.
        Start("start", 5);
        SharedPtr<UIElement> source = c.make();
        // The test and the finish of a drop both give the case's acceptance.
        EXPECT_EQ(c.accepted, edit_->OnDragDropTest(source));
        EXPECT_EQ(c.accepted, edit_->OnDragDropFinish(source));
        EXPECT_EQ(String(c.line), edit_->GetText());
        // Read-only refuses both the test and the finish; editing is turned back on for the next
        // case.
        edit_->SetEditable(false);
        EXPECT_FALSE(edit_->OnDragDropTest(source)) << "not while read-only";
        EXPECT_FALSE(edit_->OnDragDropFinish(source));
        edit_->SetEditable(true);
    }
}

TEST_F(LineEditTest, LayoutsSaveAndLoadTheLineWithoutWhatTheEditSets)
{
    edit_->SetText("saved line");
    edit_->SetMaxLength(20);
    edit_->SetEchoCharacter(0);
    edit_->SetCursorBlinkRate(0.5f);
    VectorBuffer buffer;
    ASSERT_TRUE(edit_->SaveXML(buffer));
    const String xml(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
    // The saved layout leaves out the internal parts' names and the Priority attribute but keeps
    // the line.
    EXPECT_EQ(NPOS, xml.Find("LE_Text")) << xml.CString();
    EXPECT_EQ(NPOS, xml.Find("LE_Cursor")) << xml.CString();
    EXPECT_EQ(NPOS, xml.Find("\"Priority\"")) << xml.CString();
    EXPECT_NE(NPOS, xml.Find("saved line")) << xml.CString();

    SharedPtr<LineEdit> loaded(new LineEdit(context_));
    // The buffer was just written, so it is rewound before loading from it.
    buffer.Seek(0);
    ASSERT_TRUE(loaded->LoadXML(buffer));
    EXPECT_EQ(String("saved line"), loaded->GetText());
    EXPECT_EQ(20u, loaded->GetMaxLength());
    EXPECT_EQ(0.5f, loaded->GetCursorBlinkRate());
    EXPECT_EQ(String("LE_Text"), loaded->GetTextElement()->GetName());
    // The loaded edit has its two internal parts, text and cursor, and loading does not add copies
    // of them.
    EXPECT_EQ(2u, loaded->GetNumChildren()) << "the internal parts are matched, not created again";
    EXPECT_EQ(1, loaded->GetCursor()->GetPriority());
    // The original edit's text is still at the clip border (3,2) after saving.
    EXPECT_EQ(IntVector2(3, 2), edit_->GetTextElement()->GetPosition());

    // The registered defaults.
    SharedPtr<LineEdit> fresh(new LineEdit(context_));
    EXPECT_TRUE(fresh->GetClipChildren());
    EXPECT_TRUE(fresh->IsEnabled());
    EXPECT_EQ(FM_FOCUSABLE_DEFOCUSABLE, fresh->GetFocusMode());
    const Vector<AttributeInfo>* attributes = context_->GetAttributes(LineEdit::GetTypeStatic());
    ASSERT_TRUE(attributes);
    // The last attribute registered for LineEdit is the echo character.
    EXPECT_EQ(String("Echo Character"), attributes->Back().name_);
}
