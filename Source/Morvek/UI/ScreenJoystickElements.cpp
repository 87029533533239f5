// The user interface's side of on-screen joysticks: their elements, built from a layout, and the touches on them.
#include <Morvek/UI/ScreenJoystickElements.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

namespace Morvek
{

namespace
{

/// Key names that on-screen joystick layouts may bind, with their key codes.
const struct
{
    const char* name_;
    int key_;
} SCREEN_JOYSTICK_KEYS[] = {{"SPACE", KEY_SPACE}, {"LCTRL", KEY_LCTRL}, {"RCTRL", KEY_RCTRL}, {"LSHIFT", KEY_LSHIFT},
    {"RSHIFT", KEY_RSHIFT}, {"LALT", KEY_LALT}, {"RALT", KEY_RALT}, {"LGUI", KEY_LGUI}, {"RGUI", KEY_RGUI},
    {"TAB", KEY_TAB}, {"RETURN", KEY_RETURN}, {"RETURN2", KEY_RETURN2}, {"ENTER", KEY_KP_ENTER}, {"SELECT", KEY_SELECT},
    {"LEFT", KEY_LEFT}, {"RIGHT", KEY_RIGHT}, {"UP", KEY_UP}, {"DOWN", KEY_DOWN}, {"PAGEUP", KEY_PAGEUP},
    {"PAGEDOWN", KEY_PAGEDOWN}, {"F1", KEY_F1}, {"F2", KEY_F2}, {"F3", KEY_F3}, {"F4", KEY_F4}, {"F5", KEY_F5},
    {"F6", KEY_F6}, {"F7", KEY_F7}, {"F8", KEY_F8}, {"F9", KEY_F9}, {"F10", KEY_F10}, {"F11", KEY_F11},
    {"F12", KEY_F12}};

/// Mouse button names that on-screen joystick layouts may bind, as window-system button numbers.
const char* const SCREEN_JOYSTICK_MOUSE_BUTTONS[] = {"LEFT", "MIDDLE", "RIGHT", "X1", "X2"};

/// The key code of a key name (case-sensitive), 0 for none.
int KeyFromName(const String& name)
{
    // A linear scan in which the first entry whose name matches exactly wins.
    for (const auto& entry : SCREEN_JOYSTICK_KEYS)
    {
        if (name == entry.name_)
            return entry.key_;
    }
    return 0;
}

/// The window-system number of a mouse button name, 0 for none.
int MouseButtonFromName(const String& name)
{
    // Numbers start at 1 so that 0 can mean no match: LEFT is 1, MIDDLE 2, RIGHT 3, X1 4 and X2 5.
    for (unsigned i = 0; i < sizeof(SCREEN_JOYSTICK_MOUSE_BUTTONS) / sizeof(SCREEN_JOYSTICK_MOUSE_BUTTONS[0]); ++i)
    {
        if (name == SCREEN_JOYSTICK_MOUSE_BUTTONS[i])
            return static_cast<int>(i) + 1;
    }
    return 0;
}

/// A hat's four keys (up, down, left, right) as one character each, from four characters or four names or
/// characters apart; "WSAD" for anything else.
String HatKeyBinding(const String& text)
{
    // Without spaces only the length is checked, so "IKJL" is kept as it is and "UP" becomes
    // "WSAD".
    if (!text.Contains(' '))
        return text.Length() == 4 ? text : String("WSAD");
    const Vector<String> parts = text.Split(' ');
    // Any count other than four, or any part that is neither one character nor a known name, falls
    // back to the whole default.
    if (parts.Size() != 4)
        return "WSAD";
    String binding;
    // A named key is kept as the low byte of its code, and HandleHatTouch reads each character
    // back as a signed char. Example: "I K J L" gives "IKJL", and "UP DOWN LEFT RIGHT" gives the
    // low bytes of the four arrow key codes.
    for (const String& part : parts)
    {
        if (part.Length() == 1)
            binding += part[0];
        else if (const int key = KeyFromName(part))
            binding += static_cast<char>(key & 0xff);
        else
            return "WSAD";
    }
    return binding;
}

/// The binding text child of an on-screen joystick part, hidden once read; null without one.
Text* TakeBindingText(UIElement* element, const char* name)
{
    // Only direct children are searched. A child with that name that is not Text gives null and
    // stays visible; a Text child is hidden so its binding never shows on screen.
    UIElement* child = element->GetChild(name, false);
    if (!child || !child->IsInstanceOf<Text>())
        return nullptr;
    child->SetVisible(false);
    return static_cast<Text*>(child);
}

}

// Returns -1, before anything is added, when there is no UI subsystem, no layout is given and
// there is no cached "UI/ScreenJoystick.xml", or the layout does not load. Otherwise returns the
// new joystick's ID.
int ScreenJoystickElements::Add(Input& input, XMLFile* layoutFile, XMLFile* styleFile)
{
    auto* ui = input.GetSubsystem<UI>();
    if (!ui)
        return -1;
    if (!layoutFile)
    {
        auto* cache = input.GetSubsystem<ResourceCache>();
        layoutFile = cache ? cache->GetResource<XMLFile>("UI/ScreenJoystick.xml") : nullptr;
        if (!layoutFile)
            return -1;
    }
    SharedPtr<UIElement> root = ui->LoadLayout(layoutFile, styleFile);
    if (!root)
        return -1;
    // The root covers the whole UI root and is attached before the joystick state is opened and
    // its parts are bound.
    root->SetSize(ui->GetRoot()->GetSize());
    ui->GetRoot()->AddChild(root);

    // The name and root are filled in before BindParts, which reads the state's ID to mark the
    // parts.
    JoystickState& state = OpenJoystick(input);
    state.name_ = root->GetName();
    state.screenJoystick_ = root;
    BindParts(root, state);
    return state.joystickID_;
}

void ScreenJoystickElements::BindParts(UIElement* root, JoystickState& state)
{
    const int id = state.joystickID_;
    unsigned numButtons = 0;
    unsigned numAxes = 0;
    unsigned numHats = 0;
    // Only the root's direct children are examined, and only by name prefix, so "Button3" and
    // "ButtonX" are both buttons. The counts alone size the state at the end, whatever numbers the
    // names carry.
    for (const SharedPtr<UIElement>& element : root->GetChildren())
    {
        const String& name = element->GetName();
        if (name.StartsWith("Button"))
        {
            ++numButtons;
            if (Text* text = TakeBindingText(element, "KeyBinding"))
            {
                const String& binding = text->GetText();
                // A single character is its own code, read as a signed char; longer text is
                // treated as a key name. Example: "A" gives 65 and "SPACE" gives KEY_SPACE. An
                // unknown name gives 0, so no binding is stored.
                const int key = binding.Length() == 1 ? static_cast<signed char>(binding[0]) : KeyFromName(binding);
                if (key)
                    element->SetVar(VAR_BUTTON_KEY_BINDING, key);
            }
            if (Text* text = TakeBindingText(element, "MouseButtonBinding"))
            {
                if (const int button = MouseButtonFromName(text->GetText()))
                    element->SetVar(VAR_BUTTON_MOUSE_BUTTON_BINDING, button);
            }
        }
        else if (name.StartsWith("Axis"))
            ++numAxes;
        else if (name.StartsWith("Hat"))
        {
            ++numHats;
            if (Text* text = TakeBindingText(element, "KeyBinding"))
                element->SetVar(VAR_BUTTON_KEY_BINDING, HatKeyBinding(text->GetText()));
        }
        // Every direct child gets the ID, including axes and unrecognised names, so HandleTouch
        // tracks touches on them as well.
        element->SetVar(VAR_SCREEN_JOYSTICK_ID, id);
    }

    // Touches on the joystick must not take the focus from what the player types into.
    PODVector<UIElement*> descendants;
    root->GetChildren(descendants, true);
    for (UIElement* element : descendants)
        element->SetFocusMode(FM_NOTFOCUSABLE);

    // Initialize runs last, once all three counts are known.
    state.Initialize(numButtons, numAxes, numHats);
}

void ScreenJoystickElements::Remove(UIElement* root) { root->Remove(); }

void ScreenJoystickElements::SetVisible(UIElement* root, bool enable) { root->SetVisible(enable); }

bool ScreenJoystickElements::IsVisible(UIElement* root) const { return root->IsVisible(); }

void ScreenJoystickElements::SetSize(UIElement* root, const IntVector2& size) { root->SetSize(size); }

// Only a touch that begins is hit-tested; a move or end goes to the element the touch began on, so
// a finger that slides off a button still releases it. If that element is gone, the weak pointer
// yields null and the event is dropped.
void ScreenJoystickElements::HandleTouch(Input& input, StringHash eventType, TouchState& touch)
{
    SharedPtr<UIElement> element;
    if (eventType == E_TOUCHBEGIN)
    {
        auto* ui = input.GetSubsystem<UI>();
        element = ui ? ui->GetElementAt(touch.position_, true) : nullptr;
    }
    else
        element = touch.touchedElement_.Lock();
    if (!element)
        return;
    // Elements without the ID are ignored and leave the touch's tracked element as it was.
    // BindParts puts the ID only on the root's direct children.
    const Variant& joystickVar = element->GetVar(VAR_SCREEN_JOYSTICK_ID);
    if (joystickVar.IsEmpty())
        return;
    const int joystickID = joystickVar.GetInt();
    // The end clears the tracking before dispatch, while the local SharedPtr still holds the
    // element.
    if (eventType == E_TOUCHEND)
        touch.touchedElement_.Reset();
    else
        touch.touchedElement_ = element.Get();

    const String& name = element->GetName();
    // Axes and other parts are only tracked here; nothing is pressed for them.
    if (name.StartsWith("Button"))
        HandleButtonTouch(input, eventType, element, joystickID);
    else if (name.StartsWith("Hat"))
        HandleHatTouch(input, eventType, element, touch, joystickID);
}

void ScreenJoystickElements::HandleButtonTouch(Input& input, StringHash eventType, UIElement* element, int joystickID)
{
    // Moves change nothing: a button is pressed on begin and released on end only.
    if (eventType == E_TOUCHMOVE)
        return;
    const bool end = eventType == E_TOUCHEND;
    const Variant& keyVar = element->GetVar(VAR_BUTTON_KEY_BINDING);
    const Variant& mouseVar = element->GetVar(VAR_BUTTON_MOUSE_BUTTON_BINDING);
    // Without bindings, the joystick button index is the number after "Button" in the name, so
    // "Button2" is button 2.
    if (keyVar.IsEmpty() && mouseVar.IsEmpty())
    {
        PressJoystickButton(input, joystickID, ToUInt(element->GetName().Substring(6)), !end);
        return;
    }
    // A button with both bindings presses the mouse button first, then the key.
    if (!mouseVar.IsEmpty())
        PressMouseButton(input, mouseVar.GetInt(), !end);
    if (!keyVar.IsEmpty())
        PressKey(input, keyVar.GetInt(), !end);
}

void ScreenJoystickElements::HandleHatTouch(Input& input, StringHash eventType, UIElement* element,
    const TouchState& touch, int joystickID)
{
    const bool end = eventType == E_TOUCHEND;
    const IntVector2& screenPosition = element->GetScreenPosition();
    const IntVector2& size = element->GetSize();
    // rel is the touch's offset from the element's centre. Example: an element at (100,100) of
    // size 60×60 touched at (130,110) gives rel (0,-20).
    const IntVector2 rel(touch.position_.x - screenPosition.x - size.x / 2,
        touch.position_.y - screenPosition.y - size.y / 2);
    // A direction needs one component above 1.5 times the other, using integer division. (0,-20)
    // is vertical and up. (20,-18) is neither, because 27 is not below 20, so such diagonal
    // touches count as no direction. The two flags can never hold at once.
    const bool vertical = Abs(rel.x * 3 / 2) < Abs(rel.y);
    const bool horizontal = Abs(rel.y * 3 / 2) < Abs(rel.x);

    const Variant& keyVar = element->GetVar(VAR_BUTTON_KEY_BINDING);
    if (keyVar.IsEmpty())
    {
        // Without a key binding the hat itself moves. On end, or in the dead zone, it reports
        // HAT_CENTER, and the hat index is the number after "Hat" in the name.
        int value = HAT_CENTER;
        if (!end)
        {
            if (vertical)
                value |= rel.y < 0 ? HAT_UP : rel.y > 0 ? HAT_DOWN : HAT_CENTER;
            if (horizontal)
                value |= rel.x < 0 ? HAT_LEFT : rel.x > 0 ? HAT_RIGHT : HAT_CENTER;
        }
        MoveJoystickHat(input, joystickID, ToUInt(element->GetName().Substring(3)), value);
        return;
    }

    // VAR_LAST_KEYSYM remembers the key this hat holds down, so that the end can release it.
    const int lastKey = element->GetVar(VAR_LAST_KEYSYM).GetInt();
    if (end)
    {
        if (!lastKey)
            return;
        element->SetVar(VAR_LAST_KEYSYM, 0);
        PressKey(input, lastKey, false);
        return;
    }
    // Up, down, left and right; a binding a script shortened has no key for its missing directions.
    const String& binding = keyVar.GetString();
    unsigned direction = M_MAX_UNSIGNED;
    if (vertical && rel.y < 0)
        direction = 0;
    else if (vertical && rel.y > 0)
        direction = 1;
    else if (horizontal && rel.x < 0)
        direction = 2;
    else if (horizontal && rel.x > 0)
        direction = 3;
    // In the dead zone, direction stays M_MAX_UNSIGNED and the call returns, so the key already
    // held stays down.
    if (direction >= binding.Length())
        return;
    const int key = static_cast<signed char>(binding[direction]);
    // Sliding to another direction releases the old key before the new one goes down. A begin does
    // not release a key that is already held; it overwrites the remembered key.
    if (eventType == E_TOUCHMOVE && key != lastKey)
    {
        if (lastKey)
            PressKey(input, lastKey, false);
        element->SetVar(VAR_LAST_KEYSYM, 0);
    }
    element->SetVar(VAR_LAST_KEYSYM, key);
    PressKey(input, key, true);
}

}
