// Input: keys, scancodes and qualifiers, text input, the screen keyboard and the system clipboard.
#include <Morvek/Input/Input.h>

#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>

#include <SDL2/SDL.h>

namespace Morvek
{

// Tracks held and newly pressed keys and scancodes as sets, sends key and text events, and passes
// name lookups, the screen keyboard and the clipboard through to the window system. SetKey is
// where key input lands: it fills keyDown_ (key to its held scancode and raw code), keyPress_,
// scancodeDown_ and scancodePress_, decides whether a press is a repeat, and reports it through
// SendKeyEvent. Key queries go through ConvertSDLKeyCode first, so 'a' and 'A' ask for the same
// key. Qualifiers are not stored but derived from the held left and right keys.
static_assert(KEY_RETURN == SDLK_RETURN && KEY_ESC == SDLK_ESCAPE && KEY_RETURN2 == SDLK_RETURN2 &&
        KEY_KP_ENTER == SDLK_KP_ENTER && KEY_LALT == SDLK_LALT && KEY_RALT == SDLK_RALT && KEY_LSHIFT == SDLK_LSHIFT &&
        KEY_RSHIFT == SDLK_RSHIFT && KEY_LCTRL == SDLK_LCTRL && KEY_RCTRL == SDLK_RCTRL && KEY_F1 == SDLK_F1 &&
        KEY_F12 == SDLK_F12 && KEY_UP == SDLK_UP && KEY_PAGEDOWN == SDLK_PAGEDOWN && KEY_RGUI == SDLK_RGUI &&
        KEY_DELETE == SDLK_DELETE,
    "key codes are the window system's");
static_assert(SCANCODE_AC_BACK == SDL_SCANCODE_AC_BACK && SCANCODE_RALT == SDL_SCANCODE_RALT &&
        SCANCODE_KP_ENTER == SDL_SCANCODE_KP_ENTER && SCANCODE_ESCAPE == SDL_SCANCODE_ESCAPE,
    "scancodes are the window system's");

namespace
{

// The left and right key codes of one qualifier; a zero left_ marks that there is no such
// qualifier.
struct QualifierKeys
{
    int left_;
    int right_;
};

// The two keys of one qualifier; none (0) for anything else, a mask of several qualifiers included.
QualifierKeys KeysOfQualifier(int qualifier)
{
    switch (qualifier)
    {
    case QUAL_SHIFT:
        return {KEY_LSHIFT, KEY_RSHIFT};
    case QUAL_CTRL:
        return {KEY_LCTRL, KEY_RCTRL};
    case QUAL_ALT:
        return {KEY_LALT, KEY_RALT};
    default:
        return {0, 0};
    }
}

}

void Input::SetKey(int key, int scancode, int raw, bool down, bool repeated)
{
    // Without focus in the engine's own window a press is dropped, but a release still goes
    // through, so a key held when focus was lost can still be released.
    if (!HasExternalWindow() && down && !inputFocus_)
        return;

    // The window system's auto-repeat counts as a repeat also when the engine no longer knew the key as held
    // (its state is released at every focus and screen mode change): a repeat is never a fresh press.
    bool repeat = repeated;
    if (down)
    {
        // Scancode sets are updated on every down event, repeats included; only the key set
        // decides whether it is a repeat.
        scancodeDown_.Insert(scancode);
        scancodePress_.Insert(scancode);
        // A key already held makes this a repeat whatever the window system said; keyDown_ keeps
        // the scancode and raw code of the first press.
        if (keyDown_.Contains(key))
            repeat = true;
        else
        {
            keyDown_.Insert(key, HeldKey{scancode, raw});
            // Only a non-repeat press of a key not yet held enters keyPress_.
            if (!repeat)
                keyPress_.Insert(key);
        }
    }
    else
    {
        scancodeDown_.Erase(scancode);
        // Releasing a key that is not held sends no KeyUp, though its scancode is still cleared
        // above.
        if (!keyDown_.Erase(key))
            return;
    }

    if (down)
        SendKeyEvent(E_KEYDOWN, key, scancode, raw, repeat);
    else
        SendKeyEvent(E_KEYUP, key, scancode, raw, false);

    // Alt with any of the three Enter keys toggles fullscreen, on a fresh press only, so holding
    // the keys does not flip the mode on every auto-repeat.
    if ((key == KEY_RETURN || key == KEY_RETURN2 || key == KEY_KP_ENTER) && down && !repeat && toggleFullscreen_ &&
        (GetKeyDown(KEY_LALT) || GetKeyDown(KEY_RALT)) && graphics_)
        graphics_->ToggleFullscreen();
}

// Uses KeyDown's parameter names for both event types; P_REPEAT is written only for KeyDown.
void Input::SendKeyEvent(StringHash eventType, int key, int scancode, int raw, bool repeat)
{
    using namespace KeyDown;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_KEY] = key;
    eventData[P_SCANCODE] = scancode;
    eventData[P_RAW] = raw;
    eventData[P_BUTTONS] = (int)mouseButtonDown_;
    eventData[P_QUALIFIERS] = GetQualifiers();
    if (eventType == E_KEYDOWN)
        eventData[P_REPEAT] = repeat;
    SendEvent(eventType, eventData);
}

// Builds a zeroed window-system key event with an unknown scancode and hands it to HandleSDLEvent
// like a real one; InjectKey(KEY_ESC, true) arrives as an Escape press.
void Input::InjectKey(int key, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_SCANCODE_UNKNOWN;
    HandleSDLEvent(event);
}

void Input::HandleTextInputEvent(const SDL_Event& event)
{
    // Copied before the empty check, so textInput_ holds the latest text, an empty one included,
    // even when no event is sent.
    textInput_ = event.text.text;
    if (textInput_.Empty())
        return;
    // A map of our own keeps the text's storage from one event to the next: typing allocates nothing.
    using namespace TextInput;
    textInputEventData_[P_TEXT] = textInput_;
    textInputEventData_[P_BUTTONS] = (int)mouseButtonDown_;
    textInputEventData_[P_QUALIFIERS] = GetQualifiers();
    SendEvent(E_TEXTINPUT, textInputEventData_);
}

// The key is converted before the lookup, so GetKeyDown('a') asks for 'A'.
bool Input::GetKeyDown(int key) const { return keyDown_.Contains(ConvertSDLKeyCode(key, 0)); }

bool Input::GetKeyPress(int key) const { return keyPress_.Contains(ConvertSDLKeyCode(key, 0)); }

bool Input::GetScancodeDown(int scancode) const { return scancodeDown_.Contains(scancode); }

bool Input::GetScancodePress(int scancode) const { return scancodePress_.Contains(scancode); }

bool Input::GetQualifierDown(int qualifier) const
{
    const QualifierKeys keys = KeysOfQualifier(qualifier);
    // A zero left key means an unknown or combined qualifier and gives false; otherwise either
    // side counts.
    return keys.left_ && (GetKeyDown(keys.left_) || GetKeyDown(keys.right_));
}

bool Input::GetQualifierPress(int qualifier) const
{
    const QualifierKeys keys = KeysOfQualifier(qualifier);
    return keys.left_ && (GetKeyPress(keys.left_) || GetKeyPress(keys.right_));
}

// Built from the held keys on each call; left Shift and right Ctrl held gives QUAL_SHIFT |
// QUAL_CTRL.
int Input::GetQualifiers() const
{
    int ret = 0;
    if (GetQualifierDown(QUAL_SHIFT))
        ret |= QUAL_SHIFT;
    if (GetQualifierDown(QUAL_CTRL))
        ret |= QUAL_CTRL;
    if (GetQualifierDown(QUAL_ALT))
        ret |= QUAL_ALT;
    return ret;
}

int Input::GetKeyFromName(const String& name) const { return SDL_GetKeyFromName(name.CString()); }

int Input::GetKeyFromScancode(int scancode) const { return SDL_GetKeyFromScancode((SDL_Scancode)scancode); }

String Input::GetKeyName(int key) const { return String(SDL_GetKeyName(key)); }

int Input::GetScancodeFromKey(int key) const { return SDL_GetScancodeFromKey(key); }

int Input::GetScancodeFromName(const String& name) const { return SDL_GetScancodeFromName(name.CString()); }

String Input::GetScancodeName(int scancode) const { return String(SDL_GetScancodeName((SDL_Scancode)scancode)); }

// The AC_BACK scancode reads as Escape whatever its key code, and lowercase letters fold to
// uppercase: 'q' (113) becomes 113 - 97 + 65 = 81, 'Q'.
int Input::ConvertSDLKeyCode(int keySym, int scancode)
{
    if (scancode == SCANCODE_AC_BACK)
        return KEY_ESC;
    if (keySym >= 'a' && keySym <= 'z')
        return keySym - 'a' + 'A';
    return keySym;
}

bool Input::GetScreenKeyboardSupport() const { return graphics_ && SDL_HasScreenKeyboardSupport(); }

bool Input::IsScreenKeyboardVisible() const
{
    return graphics_ && graphics_->GetWindow() && SDL_IsScreenKeyboardShown(graphics_->GetWindow());
}

// Starting and stopping text input is what shows or hides the screen keyboard; when the state
// already matches, nothing is called.
void Input::SetScreenKeyboardVisible(bool enable)
{
    if (!graphics_ || enable == IsScreenKeyboardVisible())
        return;
    if (enable)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

void Input::SetSystemClipboardText(const String& text) { SDL_SetClipboardText(text.CString()); }

bool Input::GetSystemClipboardText(String& text)
{
    // The window system allocates the copy, so it is freed once text has taken it; a null result
    // leaves text as it was and returns false.
    char* clipboard = SDL_GetClipboardText();
    if (!clipboard)
        return false;
    text = clipboard;
    SDL_free(clipboard);
    return true;
}

}
