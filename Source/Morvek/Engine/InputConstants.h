// Mouse buttons, qualifiers, mouse modes, joystick hats, game controller buttons and axes, and the key codes and
// scancodes the engine names.
#pragma once

namespace Morvek
{

/// How the mouse drives the cursor.
enum MouseMode
{
    /// Free cursor; motion comes from the window system's motion events while it is visible.
    MM_ABSOLUTE = 0,
    /// Hidden cursor kept at the window centre; motion comes from the relative part of the motion events.
    MM_RELATIVE,
    /// A visible cursor that reaches a margin of the window jumps to the opposite side.
    MM_WRAP
};

/// Mouse buttons as bits: the window system's button b is 1 << (b - 1).
static constexpr int MOUSEB_LEFT = 1;
static constexpr int MOUSEB_MIDDLE = 2;
static constexpr int MOUSEB_RIGHT = 4;
static constexpr int MOUSEB_X1 = 8;
static constexpr int MOUSEB_X2 = 16;

/// Qualifier keys as bits; either key of a pair counts.
static constexpr int QUAL_SHIFT = 1;
static constexpr int QUAL_CTRL = 2;
static constexpr int QUAL_ALT = 4;
static constexpr int QUAL_ANY = 8;

/// Joystick hat positions as bits; a diagonal sets two.
static constexpr int HAT_CENTER = 0;
static constexpr int HAT_UP = 1;
static constexpr int HAT_RIGHT = 2;
static constexpr int HAT_DOWN = 4;
static constexpr int HAT_LEFT = 8;

// Game controller buttons and axes: a controller reports these numbers whatever its device's own layout.
static constexpr int CONTROLLER_BUTTON_A = 0;
static constexpr int CONTROLLER_BUTTON_B = 1;
static constexpr int CONTROLLER_BUTTON_X = 2;
static constexpr int CONTROLLER_BUTTON_Y = 3;
static constexpr int CONTROLLER_BUTTON_BACK = 4;
static constexpr int CONTROLLER_BUTTON_GUIDE = 5;
static constexpr int CONTROLLER_BUTTON_START = 6;
static constexpr int CONTROLLER_BUTTON_LEFTSTICK = 7;
static constexpr int CONTROLLER_BUTTON_RIGHTSTICK = 8;
static constexpr int CONTROLLER_BUTTON_LEFTSHOULDER = 9;
static constexpr int CONTROLLER_BUTTON_RIGHTSHOULDER = 10;
static constexpr int CONTROLLER_BUTTON_DPAD_UP = 11;
static constexpr int CONTROLLER_BUTTON_DPAD_DOWN = 12;
static constexpr int CONTROLLER_BUTTON_DPAD_LEFT = 13;
static constexpr int CONTROLLER_BUTTON_DPAD_RIGHT = 14;
static constexpr int CONTROLLER_AXIS_LEFTX = 0;
static constexpr int CONTROLLER_AXIS_LEFTY = 1;
static constexpr int CONTROLLER_AXIS_RIGHTX = 2;
static constexpr int CONTROLLER_AXIS_RIGHTY = 3;
static constexpr int CONTROLLER_AXIS_TRIGGERLEFT = 4;
static constexpr int CONTROLLER_AXIS_TRIGGERRIGHT = 5;
/// What a game controller's state holds at least: its buttons and axes above.
static constexpr unsigned CONTROLLER_NUM_BUTTONS = 15;
static constexpr unsigned CONTROLLER_NUM_AXES = 6;

// Key codes are SDL2 key codes, except that the letters are stored upper-case ('A' to 'Z').
static constexpr int KEY_UNKNOWN = 0;
static constexpr int KEY_BACKSPACE = 8;
static constexpr int KEY_TAB = 9;
static constexpr int KEY_RETURN = 13;
static constexpr int KEY_ESC = 27;
static constexpr int KEY_SPACE = 32;
static constexpr int KEY_0 = '0';
static constexpr int KEY_1 = '1';
static constexpr int KEY_2 = '2';
static constexpr int KEY_3 = '3';
static constexpr int KEY_4 = '4';
static constexpr int KEY_5 = '5';
static constexpr int KEY_6 = '6';
static constexpr int KEY_7 = '7';
static constexpr int KEY_8 = '8';
static constexpr int KEY_9 = '9';
static constexpr int KEY_A = 'A';
static constexpr int KEY_B = 'B';
static constexpr int KEY_C = 'C';
static constexpr int KEY_D = 'D';
static constexpr int KEY_E = 'E';
static constexpr int KEY_F = 'F';
static constexpr int KEY_G = 'G';
static constexpr int KEY_H = 'H';
static constexpr int KEY_I = 'I';
static constexpr int KEY_J = 'J';
static constexpr int KEY_K = 'K';
static constexpr int KEY_L = 'L';
static constexpr int KEY_M = 'M';
static constexpr int KEY_N = 'N';
static constexpr int KEY_O = 'O';
static constexpr int KEY_P = 'P';
static constexpr int KEY_Q = 'Q';
static constexpr int KEY_R = 'R';
static constexpr int KEY_S = 'S';
static constexpr int KEY_T = 'T';
static constexpr int KEY_U = 'U';
static constexpr int KEY_V = 'V';
static constexpr int KEY_W = 'W';
static constexpr int KEY_X = 'X';
static constexpr int KEY_Y = 'Y';
static constexpr int KEY_Z = 'Z';
static constexpr int KEY_DELETE = 127;
static constexpr int KEY_F1 = 0x4000003A;
static constexpr int KEY_F2 = 0x4000003B;
static constexpr int KEY_F3 = 0x4000003C;
static constexpr int KEY_F4 = 0x4000003D;
static constexpr int KEY_F5 = 0x4000003E;
static constexpr int KEY_F6 = 0x4000003F;
static constexpr int KEY_F7 = 0x40000040;
static constexpr int KEY_F8 = 0x40000041;
static constexpr int KEY_F9 = 0x40000042;
static constexpr int KEY_F10 = 0x40000043;
static constexpr int KEY_F11 = 0x40000044;
static constexpr int KEY_F12 = 0x40000045;
static constexpr int KEY_INSERT = 0x40000049;
static constexpr int KEY_HOME = 0x4000004A;
static constexpr int KEY_PAGEUP = 0x4000004B;
static constexpr int KEY_END = 0x4000004D;
static constexpr int KEY_PAGEDOWN = 0x4000004E;
static constexpr int KEY_RIGHT = 0x4000004F;
static constexpr int KEY_LEFT = 0x40000050;
static constexpr int KEY_DOWN = 0x40000051;
static constexpr int KEY_UP = 0x40000052;
static constexpr int KEY_KP_ENTER = 0x40000058;
static constexpr int KEY_RETURN2 = 0x4000009E;
static constexpr int KEY_LCTRL = 0x400000E0;
static constexpr int KEY_LSHIFT = 0x400000E1;
static constexpr int KEY_LALT = 0x400000E2;
static constexpr int KEY_LGUI = 0x400000E3;
static constexpr int KEY_RCTRL = 0x400000E4;
static constexpr int KEY_RSHIFT = 0x400000E5;
static constexpr int KEY_RALT = 0x400000E6;
static constexpr int KEY_RGUI = 0x400000E7;

// Scancodes are SDL2 scancodes: the key's place on the keyboard, whatever its layout.
static constexpr int SCANCODE_UNKNOWN = 0;
static constexpr int SCANCODE_A = 4;
static constexpr int SCANCODE_RETURN = 40;
static constexpr int SCANCODE_ESCAPE = 41;
static constexpr int SCANCODE_SPACE = 44;
static constexpr int SCANCODE_KP_ENTER = 88;
static constexpr int SCANCODE_LCTRL = 224;
static constexpr int SCANCODE_LSHIFT = 225;
static constexpr int SCANCODE_LALT = 226;
static constexpr int SCANCODE_RCTRL = 228;
static constexpr int SCANCODE_RSHIFT = 229;
static constexpr int SCANCODE_RALT = 230;
/// The application-control Back key, reported as KEY_ESC.
static constexpr int SCANCODE_AC_BACK = 270;

}
