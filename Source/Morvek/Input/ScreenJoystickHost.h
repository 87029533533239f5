// What on-screen joysticks need of the user interface, which installs it into the input subsystem.
#pragma once

#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/StringHash.h>

namespace Morvek
{

class Input;
class UIElement;
class XMLFile;
struct JoystickState;
struct TouchState;

/// The user-interface side of on-screen joysticks. `Input` keeps their IDs and joystick state and subscribes to
/// the touches; everything that concerns their elements (building them from a layout, showing, sizing and
/// removing them, finding the part a touch is on) it asks of the host the user interface installed
/// (`Input::SetScreenJoystickHost`), so that the input layer needs nothing of the user interface. The protected
/// calls open the joystick and feed its presses into `Input` as the window system's events would.
class ScreenJoystickHost : public RefCounted
{
public:
    ~ScreenJoystickHost() override;

    /// Build the elements of an on-screen joystick from a layout (the engine's own when null) and style, add them
    /// to the user interface and open the joystick with OpenJoystick; its ID, or -1 with nothing opened.
    virtual int Add(Input& input, XMLFile* layoutFile, XMLFile* styleFile) = 0;
    /// Remove a joystick's root element from the user interface.
    virtual void Remove(UIElement* root) = 0;
    virtual void SetVisible(UIElement* root, bool enable) = 0;
    virtual bool IsVisible(UIElement* root) const = 0;
    /// Make a joystick's root element cover a window of a new size.
    virtual void SetSize(UIElement* root, const IntVector2& size) = 0;
    /// A touch began, moved or ended ("TouchBegin", "TouchMove", "TouchEnd"): press or release the part of an
    /// on-screen joystick that it is on.
    virtual void HandleTouch(Input& input, StringHash eventType, TouchState& touch) = 0;

protected:
    /// Open a new on-screen joystick under the first free on-screen ID: its state, with nothing else set.
    static JoystickState& OpenJoystick(Input& input);
    /// Press or release a joystick button, as the window system's button event would.
    static void PressJoystickButton(Input& input, int joystickID, unsigned button, bool down);
    /// Move a joystick hat to a position of HAT_ bits, as the window system's hat event would.
    static void MoveJoystickHat(Input& input, int joystickID, unsigned hat, int position);
    /// Press or release a mouse button (by the window system's number: 1 is the left one) as a real mouse button,
    /// also while touches are emulated.
    static void PressMouseButton(Input& input, int button, bool down);
    /// Press or release a key, without a scancode.
    static void PressKey(Input& input, int key, bool down);
};

}
