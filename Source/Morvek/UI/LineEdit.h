// The single-line text entry widget.
#pragma once

#include <Morvek/UI/BorderImage.h>

namespace Morvek
{

class Font;
class Text;

/// Edits one line of text: a framed image holding an internal `Text` "LE_Text" that shows the line and its
/// selection, and an internal `BorderImage` "LE_Cursor" drawn as the blinking cursor. Positions count UTF-8
/// characters. Typing, the cursor and selection keys, the clipboard keys, mouse clicks and drags and dropped text
/// edit the line; "TextChanged", "TextFinished", "CharEntry" and "UnhandledKey" report what happens.
class LineEdit : public BorderImage
{
    MORVEK_UI_ELEMENT(LineEdit, BorderImage);

public:
    explicit LineEdit(Context* context);
    ~LineEdit() override;
    /// Registers the factory in the "UI" category, the image's attributes and its own.
    static void RegisterObject(Context* context);

    /// Takes the line over from the text element (a loaded "Text" attribute) without sending "TextChanged".
    void ApplyAttributes() override;
    /// Blinks the cursor and places the line again when the text element's font changed.
    void Update(float timeStep) override;
    /// Places the line again for the new width.
    void OnResize() override;
    /// A left click places the cursor at the clicked character.
    void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor) override;
    /// A left double click selects the whole line.
    void OnDoubleClick(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor) override;
    void OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
        Cursor* cursor) override;
    /// Selects from the character where the drag began to the one under the pointer.
    void OnDragMove(const IntVector2& position, const IntVector2& screenPosition, const IntVector2& deltaPos,
        int buttons, int qualifiers, Cursor* cursor) override;
    /// Accepts text carried in "DragDropContent" and dragged line edits and texts, while editable.
    bool OnDragDropTest(UIElement* source) override;
    /// Replaces the line with the dropped text.
    bool OnDragDropFinish(UIElement* source) override;
    void OnKey(int key, int buttons, int qualifiers) override;
    /// Inserts typed text after "CharEntry", whose handlers may change or empty it.
    void OnTextInput(const String& text, int buttons, int qualifiers) override;
    /// Also strips what the line edit sets on its two internal children.
    bool FilterImplicitAttributes(XMLElement& dest) const override;

    /// A different text becomes the line with the cursor at its end, scrolled only as far as the cursor needs; the same
    /// text changes nothing.
    void SetText(const String& text);
    /// Beyond the end, or anywhere while the cursor is not movable, means the end.
    void SetCursorPosition(unsigned position);
    /// Blink cycles per second; 0 or less (NaN too) keeps the cursor shown while focused.
    void SetCursorBlinkRate(float rate);
    /// Limits typed text only (0: no limit); the current line is kept whole.
    void SetMaxLength(unsigned length) { maxLength_ = length; }
    /// A code point shown once for each character instead of the line (0: the line itself).
    void SetEchoCharacter(unsigned character);
    void SetCursorMovable(bool enable) { cursorMovable_ = enable; }
    void SetTextSelectable(bool enable) { textSelectable_ = enable; }
    void SetTextCopyable(bool enable) { textCopyable_ = enable; }

    /// The line itself, never the echo text.
    const String& GetText() const { return line_; }
    unsigned GetCursorPosition() const { return cursorPosition_; }
    float GetCursorBlinkRate() const { return cursorBlinkRate_; }
    unsigned GetMaxLength() const { return maxLength_; }
    unsigned GetEchoCharacter() const { return echoCharacter_; }
    bool IsCursorMovable() const { return cursorMovable_; }
    bool GetCursorMovable() const { return cursorMovable_; }
    bool IsTextSelectable() const { return textSelectable_; }
    bool GetTextSelectable() const { return textSelectable_; }
    bool IsTextCopyable() const { return textCopyable_; }
    bool GetTextCopyable() const { return textCopyable_; }
    Text* GetTextElement() const { return text_; }
    BorderImage* GetCursor() const { return cursor_; }

protected:
    /// Shows the line (or its echo) in the text element, keeps the cursor within it and sends "TextChanged".
    void UpdateText();
    /// Places the text element and the cursor bar, scrolls the line from where it was just enough that the cursor
    /// stays in view and restarts the blink.
    void UpdateCursor();
    /// The character at a position in element coordinates; M_MAX_UNSIGNED when there is none.
    unsigned GetCharIndex(const IntVector2& position);

private:
    /// The text element's place inside the frame.
    IntVector2 GetTextPosition() const;
    /// Places the text element and the cursor bar and restarts the blink; the line scrolls from `scroll` pixels just
    /// enough that the cursor is in view.
    void PlaceLine(int scroll);
    /// Selects the characters between a selection's anchor and the cursor, in either order.
    void SelectBetween(unsigned start, unsigned current);
    /// Removes the selected characters and puts the cursor where they began.
    void EraseSelection();
    /// Home, End, Left and Right; true when the cursor moved.
    bool MoveCursor(bool forward, bool toEnd, int qualifiers);
    void HandleFocused(StringHash eventType, VariantMap& eventData);
    void HandleDefocused(StringHash eventType, VariantMap& eventData);
    void HandleLayoutUpdated(StringHash eventType, VariantMap& eventData);

    SharedPtr<Text> text_;
    SharedPtr<BorderImage> cursor_;
    String line_;
    /// What the text element used at the last look, to notice a font a style set later.
    Font* lastFont_ = nullptr;
    int lastFontSize_ = 0;
    unsigned cursorPosition_ = 0;
    unsigned dragBeginCursor_ = M_MAX_UNSIGNED;
    float cursorBlinkRate_ = 1.0f;
    float cursorBlinkTimer_ = 0.0f;
    unsigned maxLength_ = 0;
    unsigned echoCharacter_ = 0;
    bool cursorMovable_ = true;
    bool textSelectable_ = true;
    bool textCopyable_ = true;
};

}
