// The user interface's side of on-screen joysticks: their elements, built from a layout, and the touches on them.
#pragma once

#include <Morvek/Input/ScreenJoystickHost.h>

namespace Morvek
{

/// Builds on-screen joysticks from UI layouts into the user interface's root and turns touches on their parts into
/// joystick, key and mouse presses. The parts are the root's children named "Button<n>", "Axis<n>" and "Hat<n>"; a
/// button's "KeyBinding" or "MouseButtonBinding" text child, and a hat's "KeyBinding", bind it to keys or a mouse
/// button instead. `UI` installs one into `Input` when it starts.
class ScreenJoystickElements : public ScreenJoystickHost
{
public:
    int Add(Input& input, XMLFile* layoutFile, XMLFile* styleFile) override;
    void Remove(UIElement* root) override;
    void SetVisible(UIElement* root, bool enable) override;
    bool IsVisible(UIElement* root) const override;
    void SetSize(UIElement* root, const IntVector2& size) override;
    void HandleTouch(Input& input, StringHash eventType, TouchState& touch) override;

private:
    /// Read the parts of a new joystick's root: count them, take their bindings and mark them with its ID.
    static void BindParts(UIElement* root, JoystickState& state);
    /// A touch on a button: the joystick's button, or the key or mouse button bound to it.
    static void HandleButtonTouch(Input& input, StringHash eventType, UIElement* element, int joystickID);
    /// A touch on a hat: the hat's position from where the touch is, or the key bound to that direction.
    static void HandleHatTouch(Input& input, StringHash eventType, UIElement* element, const TouchState& touch,
        int joystickID);
};

}
