// Input events.
#pragma once

// The event catalogue test reads these declarations line by line: they keep their written layout.
// clang-format off

#include <Morvek/Foundation/EventMacros.h>

namespace Morvek
{

MORVEK_EVENT(E_MOUSEBUTTONDOWN, MouseButtonDown)
{
    MORVEK_PARAM(P_BUTTON, Button); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_MOUSEBUTTONUP, MouseButtonUp)
{
    MORVEK_PARAM(P_BUTTON, Button); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_MOUSEMOVE, MouseMove)
{
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_DX, DX); // int
    MORVEK_PARAM(P_DY, DY); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_MOUSEWHEEL, MouseWheel)
{
    MORVEK_PARAM(P_WHEEL, Wheel); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_KEYDOWN, KeyDown)
{
    MORVEK_PARAM(P_KEY, Key); // int
    MORVEK_PARAM(P_SCANCODE, Scancode); // int
    MORVEK_PARAM(P_RAW, Raw); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
    MORVEK_PARAM(P_REPEAT, Repeat); // bool
}

MORVEK_EVENT(E_KEYUP, KeyUp)
{
    MORVEK_PARAM(P_KEY, Key); // int
    MORVEK_PARAM(P_SCANCODE, Scancode); // int
    MORVEK_PARAM(P_RAW, Raw); // int
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_TEXTINPUT, TextInput)
{
    MORVEK_PARAM(P_TEXT, Text); // String
    MORVEK_PARAM(P_BUTTONS, Buttons); // int
    MORVEK_PARAM(P_QUALIFIERS, Qualifiers); // int
}

MORVEK_EVENT(E_JOYSTICKCONNECTED, JoystickConnected)
{
    MORVEK_PARAM(P_JOYSTICKID, JoystickID); // int
}

MORVEK_EVENT(E_JOYSTICKDISCONNECTED, JoystickDisconnected)
{
    MORVEK_PARAM(P_JOYSTICKID, JoystickID); // int
}

MORVEK_EVENT(E_JOYSTICKBUTTONDOWN, JoystickButtonDown)
{
    MORVEK_PARAM(P_JOYSTICKID, JoystickID); // int
    MORVEK_PARAM(P_BUTTON, Button); // int
}

MORVEK_EVENT(E_JOYSTICKBUTTONUP, JoystickButtonUp)
{
    MORVEK_PARAM(P_JOYSTICKID, JoystickID); // int
    MORVEK_PARAM(P_BUTTON, Button); // int
}

MORVEK_EVENT(E_JOYSTICKAXISMOVE, JoystickAxisMove)
{
    MORVEK_PARAM(P_JOYSTICKID, JoystickID); // int
    MORVEK_PARAM(P_BUTTON, Button); // int
    MORVEK_PARAM(P_POSITION, Position); // float
}

MORVEK_EVENT(E_JOYSTICKHATMOVE, JoystickHatMove)
{
    MORVEK_PARAM(P_JOYSTICKID, JoystickID); // int
    MORVEK_PARAM(P_BUTTON, Button); // int
    MORVEK_PARAM(P_POSITION, Position); // int
}

MORVEK_EVENT(E_TOUCHBEGIN, TouchBegin)
{
    MORVEK_PARAM(P_TOUCHID, TouchID); // int
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_PRESSURE, Pressure); // float
}

MORVEK_EVENT(E_TOUCHEND, TouchEnd)
{
    MORVEK_PARAM(P_TOUCHID, TouchID); // int
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
}

MORVEK_EVENT(E_TOUCHMOVE, TouchMove)
{
    MORVEK_PARAM(P_TOUCHID, TouchID); // int
    MORVEK_PARAM(P_X, X); // int
    MORVEK_PARAM(P_Y, Y); // int
    MORVEK_PARAM(P_DX, DX); // int
    MORVEK_PARAM(P_DY, DY); // int
    MORVEK_PARAM(P_PRESSURE, Pressure); // float
}

MORVEK_EVENT(E_GESTURERECORDED, GestureRecorded)
{
    MORVEK_PARAM(P_GESTUREID, GestureID); // int
}

MORVEK_EVENT(E_GESTUREINPUT, GestureInput)
{
    MORVEK_PARAM(P_GESTUREID, GestureID); // int
    MORVEK_PARAM(P_CENTERX, CenterX); // int
    MORVEK_PARAM(P_CENTERY, CenterY); // int
    MORVEK_PARAM(P_NUMFINGERS, NumFingers); // int
    MORVEK_PARAM(P_ERROR, Error); // float
}

MORVEK_EVENT(E_MULTIGESTURE, MultiGesture)
{
    MORVEK_PARAM(P_CENTERX, CenterX); // int
    MORVEK_PARAM(P_CENTERY, CenterY); // int
    MORVEK_PARAM(P_NUMFINGERS, NumFingers); // int
    MORVEK_PARAM(P_DTHETA, DTheta); // float
    MORVEK_PARAM(P_DDIST, DDist); // float
}

MORVEK_EVENT(E_DROPFILE, DropFile)
{
    MORVEK_PARAM(P_FILENAME, FileName); // String
}

MORVEK_EVENT(E_INPUTFOCUS, InputFocus)
{
    MORVEK_PARAM(P_FOCUS, Focus); // bool
    MORVEK_PARAM(P_MINIMIZED, Minimized); // bool
}

MORVEK_EVENT(E_MOUSEVISIBLECHANGED, MouseVisibleChanged)
{
    MORVEK_PARAM(P_VISIBLE, Visible); // bool
}

MORVEK_EVENT(E_MOUSEMODECHANGED, MouseModeChanged)
{
    MORVEK_PARAM(P_MODE, Mode); // int
}

MORVEK_EVENT(E_EXITREQUESTED, ExitRequested)
{
}

}
