/*
 * Holds one editable line in line_ and shows it through an internal Text child, with a BorderImage
 * child as the cursor bar; positions are UTF-8 character indices. Key, text-input, mouse and drop
 * handlers change line_ and cursorPosition_ and then call UpdateText, which copies the line (or
 * its echo) into the text element and sends TextChanged. They also call UpdateCursor or PlaceLine,
 * which place the text and cursor and scroll the line sideways. Selection state lives in the text
 * element, and dragBeginCursor_ holds the anchor for mouse and shift selection. The Text child
 * must be added before the cursor, because FilterImplicitAttributes strips their attributes in
 * that order.
 */
#include <Morvek/UI/LineEdit.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <cmath>

namespace Morvek
{

namespace
{

// The line with `count` characters from `start` on replaced by `insert`; positions count UTF-8 characters.
String SpliceUTF8(const String& line, unsigned start, unsigned count, const String& insert)
{
    // Character positions are turned into byte offsets, and the bytes between them are replaced.
    const unsigned begin = line.ByteOffsetUTF8(start);
    // start + count is clamped to M_MAX_UNSIGNED so the sum cannot wrap; a count of 0 is a pure
    // insertion at begin.
    const unsigned end =
        count ? line.ByteOffsetUTF8(count > M_MAX_UNSIGNED - start ? M_MAX_UNSIGNED : start + count) : begin;
    String result;
    result.Reserve(line.Length() - (end - begin) + insert.Length());
    result.Append(line.CString(), begin);
    result.Append(insert);
    result.Append(line.CString() + end, line.Length() - end);
    return result;
}

}

LineEdit::LineEdit(Context* context) : BorderImage(context), text_(new Text(context)), cursor_(new BorderImage(context))
{
    SetClipChildren(true);
    SetEnabled(true);
    SetFocusMode(FM_FOCUSABLE_DEFOCUSABLE);

    // Made here rather than through the factories, so that a line edit always has both parts.
    text_->SetName("LE_Text");
    // The text element must be added first: FilterImplicitAttributes expects it as the first child
    // element and the cursor as the second.
    text_->SetInternal(true);
    AddChild(text_);
    cursor_->SetName("LE_Cursor");
    cursor_->SetInternal(true);
    // The priority of 1 is one of the values FilterImplicitAttributes strips as implicit.
    cursor_->SetPriority(1);
    AddChild(cursor_);

    SubscribeToEvent(this, E_FOCUSED, MORVEK_HANDLER(LineEdit, HandleFocused));
    SubscribeToEvent(this, E_DEFOCUSED, MORVEK_HANDLER(LineEdit, HandleDefocused));
    SubscribeToEvent(this, E_LAYOUTUPDATED, MORVEK_HANDLER(LineEdit, HandleLayoutUpdated));
}

LineEdit::~LineEdit() = default;

void LineEdit::RegisterObject(Context* context)
{
    context->RegisterFactory<LineEdit>("UI");
    context->CopyBaseAttributes<BorderImage, LineEdit>();
    // These defaults match what the constructor sets, so those settings are not written out as
    // changes.
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Clip Children", true);
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Is Enabled", true);
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Focus Mode", static_cast<int>(FM_FOCUSABLE_DEFOCUSABLE));

    MORVEK_ACCESSOR_ATTRIBUTE("Max Length", GetMaxLength, SetMaxLength, unsigned, 0u, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Cursor Movable", GetCursorMovable, SetCursorMovable, bool, true, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Text Selectable", GetTextSelectable, SetTextSelectable, bool, true, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Text Copyable", GetTextCopyable, SetTextCopyable, bool, true, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Cursor Blink Rate", GetCursorBlinkRate, SetCursorBlinkRate, float, 1.0f, AM_FILE);
    MORVEK_ATTRIBUTE("Echo Character", unsigned, echoCharacter_, 0u, AM_FILE);
}

void LineEdit::ApplyAttributes()
{
    BorderImage::ApplyAttributes();
    text_->SetPosition(GetTextPosition());
    // Reads the loaded text after the base attributes are applied, then clamps the cursor into the
    // new line.
    line_ = text_->GetText();
    // A cursor left beyond a shorter loaded line would edit past its end.
    cursorPosition_ = Min(cursorPosition_, line_.LengthUTF8());
}

void LineEdit::Update(float timeStep)
{
    if (cursorBlinkRate_ > 0.0f)
        cursorBlinkTimer_ = std::fmod(cursorBlinkTimer_ + cursorBlinkRate_ * timeStep, 1.0f);

    if (text_->GetFont() != lastFont_ || text_->GetFontSize() != lastFontSize_)
    {
        lastFont_ = text_->GetFont();
        lastFontSize_ = text_->GetFontSize();
        // The old scroll counted the old font's pixels.
        PlaceLine(0);
    }

    // With rate 0 the timer stays at 0, so a focused line edit always shows its cursor.
    cursor_->SetVisible(HasFocus() && cursorBlinkTimer_ < 0.5f);
}

// A line given while the box was narrow (before a layout widened it, say) must not stay scrolled once it fits.
void LineEdit::OnResize() { PlaceLine(0); }

void LineEdit::OnClickBegin(const IntVector2& position, const IntVector2& /*screenPosition*/, int button,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
    if (button != MOUSEB_LEFT || !cursorMovable_)
        return;
    const unsigned index = GetCharIndex(position);
    // M_MAX_UNSIGNED means no character was found, and the click leaves cursor and selection as
    // they were.
    if (index != M_MAX_UNSIGNED)
    {
        SetCursorPosition(index);
        text_->ClearSelection();
    }
}

void LineEdit::OnDoubleClick(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int button,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
    if (button == MOUSEB_LEFT)
        text_->SetSelection(0, M_MAX_UNSIGNED);
}

void LineEdit::OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
    Cursor* cursor)
{
    BorderImage::OnDragBegin(position, screenPosition, buttons, qualifiers, cursor);
    // This is the anchor for OnDragMove; M_MAX_UNSIGNED makes every move of this drag do nothing.
    dragBeginCursor_ = GetCharIndex(position);
}

void LineEdit::OnDragMove(const IntVector2& position, const IntVector2& /*screenPosition*/,
    const IntVector2& /*deltaPos*/, int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
    if (!cursorMovable_ || !textSelectable_)
        return;
    const unsigned start = dragBeginCursor_;
    const unsigned current = GetCharIndex(position);
    if (start == M_MAX_UNSIGNED || current == M_MAX_UNSIGNED)
        return;
    // The selection runs from the anchor to the pointer in either direction, and the cursor
    // follows the pointer.
    SelectBetween(start, current);
    SetCursorPosition(current);
}

bool LineEdit::OnDragDropTest(UIElement* source)
{
    if (!source || !editable_)
        return false;
    // Explicit drag-drop content is accepted from any element type.
    if (source->GetVars().Contains(VAR_DRAGDROPCONTENT))
        return true;
    const StringHash sourceType = source->GetType();
    return sourceType == LineEdit::GetTypeStatic() || sourceType == Text::GetTypeStatic();
}

bool LineEdit::OnDragDropFinish(UIElement* source)
{
    if (!source || !editable_)
        return false;
    String dropped;
    const StringHash sourceType = source->GetType();
    // Explicit content is checked before the source's type, so it wins even for a dragged line
    // edit or text.
    if (source->GetVars().Contains(VAR_DRAGDROPCONTENT))
    {
        const Variant& content = source->GetVar(VAR_DRAGDROPCONTENT);
        // Content that is not a string leaves dropped empty, and SetText then empties the line.
        if (content.GetType() == VAR_STRING)
            dropped = content.GetString();
    }
    else if (sourceType == LineEdit::GetTypeStatic())
        dropped = static_cast<LineEdit*>(source)->GetText();
    else if (sourceType == Text::GetTypeStatic())
        dropped = static_cast<Text*>(source)->GetText();
    else
        return false;
    SetText(dropped);
    return true;
}

void LineEdit::OnKey(int key, int buttons, int qualifiers)
{
    const bool shift = (qualifiers & QUAL_SHIFT) != 0;
    const bool ctrl = (qualifiers & QUAL_CTRL) != 0;
    bool changed = false;
    bool cursorMoved = false;

    switch (key)
    {
    case KEY_HOME:
    case KEY_LEFT:
    case KEY_END:
    case KEY_RIGHT:
    {
        const bool toEnd = key == KEY_HOME || key == KEY_END;
        // Home and End count as Ctrl moves, jumping straight to either end.
        cursorMoved = MoveCursor(key == KEY_END || key == KEY_RIGHT, toEnd, qualifiers);
        // Without shift, any existing selection is dropped even if the cursor could not move.
        if (!shift)
            text_->ClearSelection();
        break;
    }

    case KEY_DELETE:
        if (!editable_)
            break;
        if (text_->GetSelectionLength())
            EraseSelection();
        else if (cursorPosition_ < line_.LengthUTF8())
            line_ = SpliceUTF8(line_, cursorPosition_, 1, String::EMPTY);
        changed = true;
        break;

    case KEY_BACKSPACE:
        if (!editable_)
            break;
        if (text_->GetSelectionLength())
            EraseSelection();
        else if (!line_.Empty() && cursorPosition_ > 0)
        {
            line_ = SpliceUTF8(line_, cursorPosition_ - 1, 1, String::EMPTY);
            --cursorPosition_;
        }
        changed = true;
        break;

    case KEY_C:
    case KEY_X:
        if (!textCopyable_ || !ctrl)
            break;
        // A line shown through an echo character is a secret: it never reaches the clipboard, which may be the
        // system's.
        if (text_->GetSelectionLength() && !echoCharacter_)
        {
            if (UI* ui = GetSubsystem<UI>())
                ui->SetClipboardText(line_.SubstringUTF8(text_->GetSelectionStart(), text_->GetSelectionLength()));
        }
        // Cut still erases the selection when the line is echoed; only the clipboard copy is
        // withheld.
        if (key == KEY_X && editable_)
        {
            EraseSelection();
            changed = true;
        }
        break;

    case KEY_V:
        if (editable_ && textCopyable_ && ctrl)
        {
            UI* ui = GetSubsystem<UI>();
            const String clipboard = ui ? ui->GetClipboardText() : String::EMPTY;
            if (clipboard.Empty())
                break;
            if (text_->GetSelectionLength())
                EraseSelection();
            // The cursor is clamped before the splice, and then moves past every pasted character.
            line_ = SpliceUTF8(line_, Min(cursorPosition_, line_.LengthUTF8()), 0, clipboard);
            cursorPosition_ += clipboard.LengthUTF8();
            changed = true;
        }
        break;

    case KEY_UP:
    case KEY_DOWN:
    case KEY_PAGEUP:
    case KEY_PAGEDOWN:
    {
        // Vertical and paging keys mean nothing in one line, so they are passed on for a container
        // such as a list to use; returning skips the cursor update.
        VariantMap& eventData = GetEventDataMap();
        eventData[UnhandledKey::P_ELEMENT] = this;
        eventData[UnhandledKey::P_KEY] = key;
        eventData[UnhandledKey::P_BUTTONS] = buttons;
        eventData[UnhandledKey::P_QUALIFIERS] = qualifiers;
        SendEvent(E_UNHANDLEDKEY, eventData);
        return;
    }

    case KEY_RETURN:
    case KEY_RETURN2:
    case KEY_KP_ENTER:
    {
        // Finishing the line puts the screen keyboard away.
        UI* ui = GetSubsystem<UI>();
        if (ui && ui->GetUseScreenKeyboard() && HasFocus())
            SetFocus(false);
        VariantMap& eventData = GetEventDataMap();
        eventData[TextFinished::P_ELEMENT] = this;
        // The real line is sent here, never the echo text.
        eventData[TextFinished::P_TEXT] = line_;
        SendEvent(E_TEXTFINISHED, eventData);
        return;
    }

    default:
        // Other keys return without touching the line or the cursor.
        return;
    }

    if (changed)
    {
        // Holds a strong reference while the TextChanged handlers run during UpdateText.
        SharedPtr<LineEdit> self = KeepAlive(this);
        UpdateText();
        UpdateCursor();
    }
    else if (cursorMoved)
        UpdateCursor();
}

bool LineEdit::MoveCursor(bool forward, bool toEnd, int qualifiers)
{
    const bool shift = (qualifiers & QUAL_SHIFT) != 0;
    // Home and End always take the Ctrl path here.
    const bool ctrl = toEnd || (qualifiers & QUAL_CTRL) != 0;
    const unsigned count = line_.LengthUTF8();
    // A cursor already at the edge it would move toward returns false and leaves the selection
    // untouched.
    if (!cursorMovable_ || (forward ? cursorPosition_ >= count : cursorPosition_ == 0))
        return false;

    const unsigned selectionStart = text_->GetSelectionStart();
    const unsigned selectionLength = text_->GetSelectionLength();
    if (textSelectable_ && shift && !selectionLength)
        dragBeginCursor_ = cursorPosition_;
    if (ctrl)
        cursorPosition_ = forward ? count : 0;
    else if (selectionLength && !shift)
        cursorPosition_ = forward ? selectionStart + selectionLength : selectionStart;
    else
        cursorPosition_ = forward ? cursorPosition_ + 1 : cursorPosition_ - 1;
    if (textSelectable_ && shift)
        SelectBetween(dragBeginCursor_, cursorPosition_);
    return true;
}

void LineEdit::OnTextInput(const String& text, int buttons, int qualifiers)
{
    // Ctrl alone makes shortcuts, not text; Ctrl with Alt is how AltGr arrives and types.
    if (!editable_ || (qualifiers & (QUAL_CTRL | QUAL_ALT)) == QUAL_CTRL)
        return;
    SharedPtr<LineEdit> self = KeepAlive(this);

    VariantMap& eventData = GetEventDataMap();
    eventData[CharEntry::P_ELEMENT] = this;
    eventData[CharEntry::P_TEXT] = text;
    eventData[CharEntry::P_BUTTONS] = buttons;
    eventData[CharEntry::P_QUALIFIERS] = qualifiers;
    // Handlers receive the same map and may rewrite P_TEXT before it is read back below.
    SendEvent(E_CHARENTRY, eventData);

    // Handlers may have replaced the text or emptied it to refuse the input.
    const Variant& entered = eventData[CharEntry::P_TEXT];
    const String added = entered.GetType() == VAR_STRING ? entered.GetString() : String::EMPTY;
    if (added.Empty())
        return;

    const unsigned count = line_.LengthUTF8();
    const unsigned addedCount = added.LengthUTF8();
    // The whole line is counted: with a limit of 10, a line of 8 characters and 3 typed characters
    // gives 11, and all 3 are dropped rather than cut short.
    if (maxLength_ && count + addedCount > maxLength_)
        return;

    const unsigned selectionLength = text_->GetSelectionLength();
    if (selectionLength)
    {
        const unsigned selectionStart = text_->GetSelectionStart();
        line_ = SpliceUTF8(line_, selectionStart, selectionLength, added);
        // Typed text replaces the selection and the cursor lands right after it.
        cursorPosition_ = selectionStart + addedCount;
    }
    else
    {
        line_ = SpliceUTF8(line_, Min(cursorPosition_, count), 0, added);
        cursorPosition_ += addedCount;
    }
    text_->ClearSelection();
    UpdateText();
    UpdateCursor();
}

bool LineEdit::FilterImplicitAttributes(XMLElement& dest) const
{
    if (!BorderImage::FilterImplicitAttributes(dest))
        return false;

    // Expects the text element's XML first and the cursor's next, in the order the constructor
    // adds them; a mismatch fails the filter.
    XMLElement childElem = dest.GetChild("element");
    if (!childElem)
        return false;
    if (!RemoveChildXML(childElem, "Name", "LE_Text") || !RemoveChildXML(childElem, "Position"))
        return false;

    childElem = childElem.GetNext("element");
    if (!childElem)
        return false;
    // Strips exactly the values the line edit sets on its cursor itself, so saving leaves only
    // real changes.
    return RemoveChildXML(childElem, "Name", "LE_Cursor") && RemoveChildXML(childElem, "Priority", "1") &&
        RemoveChildXML(childElem, "Position") && RemoveChildXML(childElem, "Is Visible");
}

void LineEdit::SetText(const String& text)
{
    if (text == line_)
        return;
    line_ = text;
    // The new line always puts the cursor at its end.
    cursorPosition_ = line_.LengthUTF8();
    SharedPtr<LineEdit> self = KeepAlive(this);
    UpdateText();
    // A new line owes nothing to the old one's scroll: a short one after a long one shows whole.
    PlaceLine(0);
}

void LineEdit::SetCursorPosition(unsigned position)
{
    const unsigned count = line_.LengthUTF8();
    // A position past the end, or any position while not movable, goes to the end; an unchanged
    // position skips the update.
    if (position > count || !cursorMovable_)
        position = count;
    if (position != cursorPosition_)
    {
        cursorPosition_ = position;
        UpdateCursor();
    }
}

void LineEdit::SetCursorBlinkRate(float rate)
{
    // Written so that NaN fails the test too.
    cursorBlinkRate_ = rate > 0.0f ? rate : 0.0f;
    if (cursorBlinkRate_ == 0.0f)
        cursorBlinkTimer_ = 0.0f;
}

void LineEdit::SetEchoCharacter(unsigned character)
{
    echoCharacter_ = character;
    SharedPtr<LineEdit> self = KeepAlive(this);
    // Sends TextChanged even though the line itself is the same.
    UpdateText();
}

void LineEdit::UpdateText()
{
    const unsigned count = line_.LengthUTF8();
    if (echoCharacter_)
    {
        String echo;
        // One echo code point per UTF-8 character, so echo widths follow the character count, not
        // the byte count.
        for (unsigned i = 0; i < count; ++i)
            echo.AppendUTF8(echoCharacter_);
        text_->SetText(echo);
    }
    else
        text_->SetText(line_);

    // Clamps after the text is set so that a shorter line cannot leave the cursor past its end.
    if (cursorPosition_ > count)
    {
        cursorPosition_ = count;
        UpdateCursor();
    }

    VariantMap& eventData = GetEventDataMap();
    eventData[TextChanged::P_ELEMENT] = this;
    eventData[TextChanged::P_TEXT] = line_;
    SendEvent(E_TEXTCHANGED, eventData);
}

// Keeps the current scroll as the starting point, so the line moves only as far as the cursor
// needs.
void LineEdit::UpdateCursor() { PlaceLine(-childOffset_.x); }

void LineEdit::PlaceLine(int scroll)
{
    // The cursor's x is measured in the text element's coordinates, before any scroll.
    const int x = text_->GetCharPositions(cursorPosition_).x;
    const IntVector2 textPosition = GetTextPosition();
    text_->SetPosition(textPosition);
    cursor_->SetPosition(textPosition + IntVector2(x, 0));
    cursor_->SetSize(cursor_->GetWidth(), text_->GetRowHeight());

    // Scroll the line sideways just enough that the cursor stays inside the clipped area.
    const int left = clipBorder_.left;
    // For width 100, clip borders 2 and 2 and a cursor 2 wide, the right limit is 94; a cursor at
    // x 120 from scroll 0 gives scroll 26.
    const int right = GetWidth() - clipBorder_.left - clipBorder_.right - cursor_->GetWidth();
    if (x - scroll > right)
        scroll = x - right;
    if (x - scroll < left)
        scroll = x - left;
    // Scroll never goes below 0, so a line that fits starts at its left edge.
    SetChildOffset(IntVector2(-Max(scroll, 0), 0));

    // The cursor shows at once after every move.
    cursorBlinkTimer_ = 0.0f;
}

unsigned LineEdit::GetCharIndex(const IntVector2& position)
{
    const IntVector2 textPosition = text_->ScreenToElement(ElementToScreen(position));
    if (textPosition.x < 0)
        return 0;
    // Walks from one past the last character down to 0 and returns the first whose left edge is at
    // or before the point, so a point beyond the text gives the end position.
    for (unsigned i = text_->GetNumChars() + 1; i-- > 0;)
    {
        if (text_->GetCharPositions(i).x <= textPosition.x)
            return i;
    }
    return M_MAX_UNSIGNED;
}

IntVector2 LineEdit::GetTextPosition() const
{
    // Indent and clip border offset the text from the element's top-left corner.
    return IntVector2(GetIndentWidth() + clipBorder_.left, clipBorder_.top);
}

void LineEdit::SelectBetween(unsigned start, unsigned current)
{
    // For anchor 7 and cursor 3, this selects from 3 with length 4.
    text_->SetSelection(Min(start, current), start < current ? current - start : start - current);
}

void LineEdit::EraseSelection()
{
    const unsigned start = text_->GetSelectionStart();
    const unsigned length = text_->GetSelectionLength();
    line_ = SpliceUTF8(line_, start, length, String::EMPTY);
    text_->ClearSelection();
    // Callers run UpdateText and the cursor update afterwards; this step only changes state.
    cursorPosition_ = start;
}

void LineEdit::HandleFocused(StringHash /*eventType*/, VariantMap& eventData)
{
    const Variant& byKey = eventData[Focused::P_BYKEY];
    // Keyboard focus selects the whole line with the cursor at its end; mouse focus leaves both as
    // they were.
    if (byKey.GetType() == VAR_BOOL && byKey.GetBool())
    {
        cursorPosition_ = line_.LengthUTF8();
        text_->SetSelection(0, M_MAX_UNSIGNED);
    }
    UpdateCursor();
    UI* ui = GetSubsystem<UI>();
    if (ui && ui->GetUseScreenKeyboard())
        ui->SetScreenKeyboardVisible(true);
}

void LineEdit::HandleDefocused(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    text_->ClearSelection();
    UI* ui = GetSubsystem<UI>();
    if (ui && ui->GetUseScreenKeyboard())
        ui->SetScreenKeyboardVisible(false);
}

// A new layout can move the frame or its borders, so the text and cursor are placed again.
void LineEdit::HandleLayoutUpdated(StringHash /*eventType*/, VariantMap& /*eventData*/) { UpdateCursor(); }

}
