// Mouse buttons, qualifiers, mouse modes, system cursors, joystick hats, game controller buttons and axes, and the
// key codes and scancodes the engine names.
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

/// The window system's own cursor shapes, in its order.
enum SystemCursor
{
    // The shapes count up from 0 in the order listed, so each enumerator is also the shape's index
    // in the window system's list: ARROW is 0 and HAND is 11, twelve shapes in all. Inserting or
    // moving one renumbers every shape after it.
    SYSTEM_CURSOR_ARROW = 0,
    SYSTEM_CURSOR_IBEAM,
    SYSTEM_CURSOR_WAIT,
    SYSTEM_CURSOR_CROSSHAIR,
    SYSTEM_CURSOR_WAITARROW,
    SYSTEM_CURSOR_SIZENWSE,
    SYSTEM_CURSOR_SIZENESW,
    SYSTEM_CURSOR_SIZEWE,
    SYSTEM_CURSOR_SIZENS,
    SYSTEM_CURSOR_SIZEALL,
    SYSTEM_CURSOR_NO,
    // HAND is the last shape, 11; code that needs the number of shapes can take SYSTEM_CURSOR_HAND
    // + 1, which is 12, and that count must follow any shape added here.
    SYSTEM_CURSOR_HAND
};

/// Mouse buttons as bits: the window system's button b is 1 << (b - 1).
static constexpr int MOUSEB_LEFT = 1;
// Window-system button 2 is 1 << 1, which is 2. Being single bits, buttons combine with |:
// MOUSEB_LEFT | MOUSEB_RIGHT is 5, one mask that asks about both buttons in one call.
static constexpr int MOUSEB_MIDDLE = 2;
// Window-system button 3 is 1 << 2, which is 4.
static constexpr int MOUSEB_RIGHT = 4;
static constexpr int MOUSEB_X1 = 8;
// Window-system button 5 is 1 << 4, which is 16. The five buttons together fill the mask 31.
static constexpr int MOUSEB_X2 = 16;

/// Qualifier keys as bits; either key of a pair counts.
static constexpr int QUAL_SHIFT = 1;
// Distinct bits let a set of held pairs be one int: Shift and Alt held together give 1 | 4, which
// is 5, and a test with & picks out one pair.
static constexpr int QUAL_CTRL = 2;
static constexpr int QUAL_ALT = 4;
// A bit of its own, 8, beyond the 7 that any mix of the three pairs can make, so it never equals
// or overlaps a combination of them.
static constexpr int QUAL_ANY = 8;

/// Joystick hat positions as bits; a diagonal sets two.
static constexpr int HAT_CENTER = 0;
// No bit set. GetHatPosition also gives this for a hat index the joystick does not have, so a
// missing hat reads as a centred one.
static constexpr int HAT_UP = 1;
// The up bit. A diagonal reads as two bits, so up and right together is 3; compare with & HAT_UP
// rather than == HAT_UP, or diagonals are missed.
static constexpr int HAT_RIGHT = 2;
static constexpr int HAT_DOWN = 4;
// The four direction bits span 0 to 15; down and left together is 4 | 8, which is 12.
static constexpr int HAT_LEFT = 8;

// Game controller buttons and axes: a controller reports these numbers whatever its device's own layout.
static constexpr int CONTROLLER_BUTTON_A = 0;
// Button numbers index the joystick state's button table, and GetButtonDown and GetButtonPress
// give false past its end. For example GetButtonDown(CONTROLLER_BUTTON_B) reads entry 1.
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
// The highest controller button, 14; CONTROLLER_NUM_BUTTONS is this plus one, 15, so a button
// added after it must raise that count too.
static constexpr int CONTROLLER_BUTTON_DPAD_RIGHT = 14;
// Axis numbers are counted apart from button numbers and index the axis table. GetAxisPosition
// gives -1 to 1, and 0 for an axis the table lacks.
static constexpr int CONTROLLER_AXIS_LEFTX = 0;
static constexpr int CONTROLLER_AXIS_LEFTY = 1;
static constexpr int CONTROLLER_AXIS_RIGHTX = 2;
static constexpr int CONTROLLER_AXIS_RIGHTY = 3;
static constexpr int CONTROLLER_AXIS_TRIGGERLEFT = 4;
// The highest controller axis, 5, which makes the six axes counted by CONTROLLER_NUM_AXES.
static constexpr int CONTROLLER_AXIS_TRIGGERRIGHT = 5;
/// What a game controller's state holds at least: its buttons and axes above.
static constexpr unsigned CONTROLLER_NUM_BUTTONS = 15;
// Must stay one more than the highest CONTROLLER_AXIS_ number, so that every axis above falls
// inside a controller's table.
static constexpr unsigned CONTROLLER_NUM_AXES = 6;

// Key codes are SDL2 key codes, except that the letters are stored upper-case ('A' to 'Z'). A key without a
// character has its scancode with bit 30 set.
static constexpr int KEY_UNKNOWN = 0;
// A key that types a character has that character's code, below bit 30; backspace is 8, tab 9 and
// return 13.
static constexpr int KEY_BACKSPACE = 8;
static constexpr int KEY_TAB = 9;
static constexpr int KEY_RETURN = 13;
static constexpr int KEY_ESC = 27;
static constexpr int KEY_SPACE = 32;
// Digits are their character values, '0' being 48 and '9' being 57, so the digit d is KEY_0 + d
// for 0 to 9.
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
// Stored upper-case: the letter a is 'A', 65, which is 32 below the lower-case 'a', 97. The
// letters run consecutively, so the nth letter counting from zero is KEY_A + n.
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
// Delete has a character code, 127, so it carries no bit 30 even though SCANCODE_DELETE is 76;
// 0x40000000 | 76 names no key here.
static constexpr int KEY_DELETE = 127;
// Bit 30 is 0x40000000. The low part here, 0x39, is 57, which is SCANCODE_CAPSLOCK, so the key
// code is the scancode with that bit set.
static constexpr int KEY_CAPSLOCK = 0x40000039;
// 0x3A is 58, SCANCODE_F1; F1 to F12 run consecutively from 0x3A to 0x45, matching scancodes 58 to
// 69.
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
static constexpr int KEY_PRINTSCREEN = 0x40000046;
static constexpr int KEY_SCROLLLOCK = 0x40000047;
static constexpr int KEY_PAUSE = 0x40000048;
static constexpr int KEY_INSERT = 0x40000049;
static constexpr int KEY_HOME = 0x4000004A;
static constexpr int KEY_PAGEUP = 0x4000004B;
// 0x4C is skipped: its scancode, 76, is delete, whose key code is KEY_DELETE, 127.
static constexpr int KEY_END = 0x4000004D;
static constexpr int KEY_PAGEDOWN = 0x4000004E;
static constexpr int KEY_RIGHT = 0x4000004F;
static constexpr int KEY_LEFT = 0x40000050;
static constexpr int KEY_DOWN = 0x40000051;
static constexpr int KEY_UP = 0x40000052;
static constexpr int KEY_NUMLOCKCLEAR = 0x40000053;
static constexpr int KEY_KP_DIVIDE = 0x40000054;
static constexpr int KEY_KP_MULTIPLY = 0x40000055;
static constexpr int KEY_KP_MINUS = 0x40000056;
static constexpr int KEY_KP_PLUS = 0x40000057;
static constexpr int KEY_KP_ENTER = 0x40000058;
static constexpr int KEY_KP_1 = 0x40000059;
static constexpr int KEY_KP_2 = 0x4000005A;
static constexpr int KEY_KP_3 = 0x4000005B;
static constexpr int KEY_KP_4 = 0x4000005C;
static constexpr int KEY_KP_5 = 0x4000005D;
static constexpr int KEY_KP_6 = 0x4000005E;
static constexpr int KEY_KP_7 = 0x4000005F;
static constexpr int KEY_KP_8 = 0x40000060;
static constexpr int KEY_KP_9 = 0x40000061;
static constexpr int KEY_KP_0 = 0x40000062;
static constexpr int KEY_KP_PERIOD = 0x40000063;
// 0x64 is skipped, since scancode 100 has no key constant here; 0x65 is 101, SCANCODE_APPLICATION.
static constexpr int KEY_APPLICATION = 0x40000065;
// The low part jumps from 0x45 for F12 to 0x68, 104, for F13, following the scancodes. Arithmetic
// over function keys must split at F12: F13 to F24 are 0x68 to 0x73.
static constexpr int KEY_F13 = 0x40000068;
static constexpr int KEY_F14 = 0x40000069;
static constexpr int KEY_F15 = 0x4000006A;
static constexpr int KEY_F16 = 0x4000006B;
static constexpr int KEY_F17 = 0x4000006C;
static constexpr int KEY_F18 = 0x4000006D;
static constexpr int KEY_F19 = 0x4000006E;
static constexpr int KEY_F20 = 0x4000006F;
static constexpr int KEY_F21 = 0x40000070;
static constexpr int KEY_F22 = 0x40000071;
static constexpr int KEY_F23 = 0x40000072;
static constexpr int KEY_F24 = 0x40000073;
static constexpr int KEY_SELECT = 0x40000077;
// 0x9E is 158, SCANCODE_RETURN2. This is a code of its own, distinct from KEY_RETURN, 13, so a
// check for one misses the other.
static constexpr int KEY_RETURN2 = 0x4000009E;
// The modifiers take 0xE0 to 0xE7, scancodes 224 to 231: left Ctrl, Shift, Alt and GUI, then the
// same four on the right.
static constexpr int KEY_LCTRL = 0x400000E0;
static constexpr int KEY_LSHIFT = 0x400000E1;
static constexpr int KEY_LALT = 0x400000E2;
static constexpr int KEY_LGUI = 0x400000E3;
static constexpr int KEY_RCTRL = 0x400000E4;
static constexpr int KEY_RSHIFT = 0x400000E5;
static constexpr int KEY_RALT = 0x400000E6;
static constexpr int KEY_RGUI = 0x400000E7;
/// Either key of a pair; the left one's code.
static constexpr int KEY_SHIFT = KEY_LSHIFT;
// Equal in value to KEY_LCTRL, so nothing can tell the two apart by value, and a switch cannot
// have a case for each of them.
static constexpr int KEY_CTRL = KEY_LCTRL;
static constexpr int KEY_ALT = KEY_LALT;
static constexpr int KEY_GUI = KEY_LGUI;

// Scancodes are SDL2 scancodes (the USB keyboard usage IDs): the key's place on the keyboard, whatever its layout.
static constexpr int SCANCODE_UNKNOWN = 0;
// Scancodes 1 to 3 have no constant. The letters run from 4 to 29 in alphabet order, so the letter
// C is SCANCODE_A + 2, which is 6.
static constexpr int SCANCODE_A = 4;
static constexpr int SCANCODE_B = 5;
static constexpr int SCANCODE_C = 6;
static constexpr int SCANCODE_D = 7;
static constexpr int SCANCODE_E = 8;
static constexpr int SCANCODE_F = 9;
static constexpr int SCANCODE_G = 10;
static constexpr int SCANCODE_H = 11;
static constexpr int SCANCODE_I = 12;
static constexpr int SCANCODE_J = 13;
static constexpr int SCANCODE_K = 14;
static constexpr int SCANCODE_L = 15;
static constexpr int SCANCODE_M = 16;
static constexpr int SCANCODE_N = 17;
static constexpr int SCANCODE_O = 18;
static constexpr int SCANCODE_P = 19;
static constexpr int SCANCODE_Q = 20;
static constexpr int SCANCODE_R = 21;
static constexpr int SCANCODE_S = 22;
static constexpr int SCANCODE_T = 23;
static constexpr int SCANCODE_U = 24;
static constexpr int SCANCODE_V = 25;
static constexpr int SCANCODE_W = 26;
static constexpr int SCANCODE_X = 27;
static constexpr int SCANCODE_Y = 28;
static constexpr int SCANCODE_Z = 29;
// The digit row runs 1 to 9 as 30 to 38, with 0 after 9 at 39. So SCANCODE_1 + d - 1 holds only
// for 1 to 9, unlike KEY_0 + d.
static constexpr int SCANCODE_1 = 30;
static constexpr int SCANCODE_2 = 31;
static constexpr int SCANCODE_3 = 32;
static constexpr int SCANCODE_4 = 33;
static constexpr int SCANCODE_5 = 34;
static constexpr int SCANCODE_6 = 35;
static constexpr int SCANCODE_7 = 36;
static constexpr int SCANCODE_8 = 37;
static constexpr int SCANCODE_9 = 38;
static constexpr int SCANCODE_0 = 39;
static constexpr int SCANCODE_RETURN = 40;
static constexpr int SCANCODE_ESCAPE = 41;
static constexpr int SCANCODE_BACKSPACE = 42;
static constexpr int SCANCODE_TAB = 43;
static constexpr int SCANCODE_SPACE = 44;
static constexpr int SCANCODE_MINUS = 45;
static constexpr int SCANCODE_EQUALS = 46;
static constexpr int SCANCODE_LEFTBRACKET = 47;
static constexpr int SCANCODE_RIGHTBRACKET = 48;
static constexpr int SCANCODE_BACKSLASH = 49;
static constexpr int SCANCODE_NONUSHASH = 50;
static constexpr int SCANCODE_SEMICOLON = 51;
static constexpr int SCANCODE_APOSTROPHE = 52;
static constexpr int SCANCODE_GRAVE = 53;
static constexpr int SCANCODE_COMMA = 54;
static constexpr int SCANCODE_PERIOD = 55;
static constexpr int SCANCODE_SLASH = 56;
static constexpr int SCANCODE_CAPSLOCK = 57;
// F1 to F12 are consecutive, 58 to 69; the codes are the low part of KEY_F1 to KEY_F12.
static constexpr int SCANCODE_F1 = 58;
static constexpr int SCANCODE_F2 = 59;
static constexpr int SCANCODE_F3 = 60;
static constexpr int SCANCODE_F4 = 61;
static constexpr int SCANCODE_F5 = 62;
static constexpr int SCANCODE_F6 = 63;
static constexpr int SCANCODE_F7 = 64;
static constexpr int SCANCODE_F8 = 65;
static constexpr int SCANCODE_F9 = 66;
static constexpr int SCANCODE_F10 = 67;
static constexpr int SCANCODE_F11 = 68;
static constexpr int SCANCODE_F12 = 69;
static constexpr int SCANCODE_PRINTSCREEN = 70;
static constexpr int SCANCODE_SCROLLLOCK = 71;
static constexpr int SCANCODE_PAUSE = 72;
static constexpr int SCANCODE_INSERT = 73;
static constexpr int SCANCODE_HOME = 74;
static constexpr int SCANCODE_PAGEUP = 75;
// The delete key's place on the keyboard, 76, although its key code is the character 127, not
// 0x4000004C.
static constexpr int SCANCODE_DELETE = 76;
static constexpr int SCANCODE_END = 77;
static constexpr int SCANCODE_PAGEDOWN = 78;
static constexpr int SCANCODE_RIGHT = 79;
static constexpr int SCANCODE_LEFT = 80;
static constexpr int SCANCODE_DOWN = 81;
static constexpr int SCANCODE_UP = 82;
static constexpr int SCANCODE_NUMLOCKCLEAR = 83;
static constexpr int SCANCODE_KP_DIVIDE = 84;
static constexpr int SCANCODE_KP_MULTIPLY = 85;
static constexpr int SCANCODE_KP_MINUS = 86;
static constexpr int SCANCODE_KP_PLUS = 87;
static constexpr int SCANCODE_KP_ENTER = 88;
// The keypad digits follow the same order as the main row, 1 to 9 as 89 to 97 and 0 as 98.
static constexpr int SCANCODE_KP_1 = 89;
static constexpr int SCANCODE_KP_2 = 90;
static constexpr int SCANCODE_KP_3 = 91;
static constexpr int SCANCODE_KP_4 = 92;
static constexpr int SCANCODE_KP_5 = 93;
static constexpr int SCANCODE_KP_6 = 94;
static constexpr int SCANCODE_KP_7 = 95;
static constexpr int SCANCODE_KP_8 = 96;
static constexpr int SCANCODE_KP_9 = 97;
static constexpr int SCANCODE_KP_0 = 98;
static constexpr int SCANCODE_KP_PERIOD = 99;
static constexpr int SCANCODE_NONUSBACKSLASH = 100;
static constexpr int SCANCODE_APPLICATION = 101;
static constexpr int SCANCODE_POWER = 102;
static constexpr int SCANCODE_KP_EQUALS = 103;
// F13 to F24 run 104 to 115, not straight after F12, which is 69.
static constexpr int SCANCODE_F13 = 104;
static constexpr int SCANCODE_F14 = 105;
static constexpr int SCANCODE_F15 = 106;
static constexpr int SCANCODE_F16 = 107;
static constexpr int SCANCODE_F17 = 108;
static constexpr int SCANCODE_F18 = 109;
static constexpr int SCANCODE_F19 = 110;
static constexpr int SCANCODE_F20 = 111;
static constexpr int SCANCODE_F21 = 112;
static constexpr int SCANCODE_F22 = 113;
static constexpr int SCANCODE_F23 = 114;
static constexpr int SCANCODE_F24 = 115;
static constexpr int SCANCODE_EXECUTE = 116;
static constexpr int SCANCODE_HELP = 117;
static constexpr int SCANCODE_MENU = 118;
static constexpr int SCANCODE_SELECT = 119;
static constexpr int SCANCODE_STOP = 120;
static constexpr int SCANCODE_AGAIN = 121;
static constexpr int SCANCODE_UNDO = 122;
static constexpr int SCANCODE_CUT = 123;
static constexpr int SCANCODE_COPY = 124;
static constexpr int SCANCODE_PASTE = 125;
static constexpr int SCANCODE_FIND = 126;
static constexpr int SCANCODE_MUTE = 127;
static constexpr int SCANCODE_VOLUMEUP = 128;
static constexpr int SCANCODE_VOLUMEDOWN = 129;
// 130 to 132 have no constant here, nor do 165 to 175.
static constexpr int SCANCODE_KP_COMMA = 133;
static constexpr int SCANCODE_KP_EQUALSAS400 = 134;
static constexpr int SCANCODE_INTERNATIONAL1 = 135;
static constexpr int SCANCODE_INTERNATIONAL2 = 136;
static constexpr int SCANCODE_INTERNATIONAL3 = 137;
static constexpr int SCANCODE_INTERNATIONAL4 = 138;
static constexpr int SCANCODE_INTERNATIONAL5 = 139;
static constexpr int SCANCODE_INTERNATIONAL6 = 140;
static constexpr int SCANCODE_INTERNATIONAL7 = 141;
static constexpr int SCANCODE_INTERNATIONAL8 = 142;
static constexpr int SCANCODE_INTERNATIONAL9 = 143;
static constexpr int SCANCODE_LANG1 = 144;
static constexpr int SCANCODE_LANG2 = 145;
static constexpr int SCANCODE_LANG3 = 146;
static constexpr int SCANCODE_LANG4 = 147;
static constexpr int SCANCODE_LANG5 = 148;
static constexpr int SCANCODE_LANG6 = 149;
static constexpr int SCANCODE_LANG7 = 150;
static constexpr int SCANCODE_LANG8 = 151;
static constexpr int SCANCODE_LANG9 = 152;
static constexpr int SCANCODE_ALTERASE = 153;
static constexpr int SCANCODE_SYSREQ = 154;
static constexpr int SCANCODE_CANCEL = 155;
static constexpr int SCANCODE_CLEAR = 156;
static constexpr int SCANCODE_PRIOR = 157;
static constexpr int SCANCODE_RETURN2 = 158;
static constexpr int SCANCODE_SEPARATOR = 159;
static constexpr int SCANCODE_OUT = 160;
static constexpr int SCANCODE_OPER = 161;
static constexpr int SCANCODE_CLEARAGAIN = 162;
static constexpr int SCANCODE_CRSEL = 163;
static constexpr int SCANCODE_EXSEL = 164;
static constexpr int SCANCODE_KP_00 = 176;
static constexpr int SCANCODE_KP_000 = 177;
static constexpr int SCANCODE_THOUSANDSSEPARATOR = 178;
static constexpr int SCANCODE_DECIMALSEPARATOR = 179;
static constexpr int SCANCODE_CURRENCYUNIT = 180;
static constexpr int SCANCODE_CURRENCYSUBUNIT = 181;
static constexpr int SCANCODE_KP_LEFTPAREN = 182;
static constexpr int SCANCODE_KP_RIGHTPAREN = 183;
static constexpr int SCANCODE_KP_LEFTBRACE = 184;
static constexpr int SCANCODE_KP_RIGHTBRACE = 185;
static constexpr int SCANCODE_KP_TAB = 186;
static constexpr int SCANCODE_KP_BACKSPACE = 187;
static constexpr int SCANCODE_KP_A = 188;
static constexpr int SCANCODE_KP_B = 189;
static constexpr int SCANCODE_KP_C = 190;
static constexpr int SCANCODE_KP_D = 191;
static constexpr int SCANCODE_KP_E = 192;
static constexpr int SCANCODE_KP_F = 193;
static constexpr int SCANCODE_KP_XOR = 194;
static constexpr int SCANCODE_KP_POWER = 195;
static constexpr int SCANCODE_KP_PERCENT = 196;
static constexpr int SCANCODE_KP_LESS = 197;
static constexpr int SCANCODE_KP_GREATER = 198;
static constexpr int SCANCODE_KP_AMPERSAND = 199;
static constexpr int SCANCODE_KP_DBLAMPERSAND = 200;
static constexpr int SCANCODE_KP_VERTICALBAR = 201;
static constexpr int SCANCODE_KP_DBLVERTICALBAR = 202;
static constexpr int SCANCODE_KP_COLON = 203;
static constexpr int SCANCODE_KP_HASH = 204;
static constexpr int SCANCODE_KP_SPACE = 205;
static constexpr int SCANCODE_KP_AT = 206;
static constexpr int SCANCODE_KP_EXCLAM = 207;
static constexpr int SCANCODE_KP_MEMSTORE = 208;
static constexpr int SCANCODE_KP_MEMRECALL = 209;
static constexpr int SCANCODE_KP_MEMCLEAR = 210;
static constexpr int SCANCODE_KP_MEMADD = 211;
static constexpr int SCANCODE_KP_MEMSUBTRACT = 212;
static constexpr int SCANCODE_KP_MEMMULTIPLY = 213;
static constexpr int SCANCODE_KP_MEMDIVIDE = 214;
static constexpr int SCANCODE_KP_PLUSMINUS = 215;
static constexpr int SCANCODE_KP_CLEAR = 216;
static constexpr int SCANCODE_KP_CLEARENTRY = 217;
static constexpr int SCANCODE_KP_BINARY = 218;
static constexpr int SCANCODE_KP_OCTAL = 219;
static constexpr int SCANCODE_KP_DECIMAL = 220;
static constexpr int SCANCODE_KP_HEXADECIMAL = 221;
// The right-hand modifier is the left one plus 4: RCTRL is 224 + 4, which is 228, and RGUI is 227
// + 4, which is 231.
static constexpr int SCANCODE_LCTRL = 224;
static constexpr int SCANCODE_LSHIFT = 225;
static constexpr int SCANCODE_LALT = 226;
static constexpr int SCANCODE_LGUI = 227;
static constexpr int SCANCODE_RCTRL = 228;
static constexpr int SCANCODE_RSHIFT = 229;
static constexpr int SCANCODE_RALT = 230;
static constexpr int SCANCODE_RGUI = 231;
// The first scancode above 255; values from here on do not fit in a byte, so a table indexed by
// scancode needs room up to SCANCODE_APP2, which is 284.
static constexpr int SCANCODE_MODE = 257;
static constexpr int SCANCODE_AUDIONEXT = 258;
static constexpr int SCANCODE_AUDIOPREV = 259;
static constexpr int SCANCODE_AUDIOSTOP = 260;
static constexpr int SCANCODE_AUDIOPLAY = 261;
static constexpr int SCANCODE_AUDIOMUTE = 262;
static constexpr int SCANCODE_MEDIASELECT = 263;
static constexpr int SCANCODE_WWW = 264;
static constexpr int SCANCODE_MAIL = 265;
static constexpr int SCANCODE_CALCULATOR = 266;
static constexpr int SCANCODE_COMPUTER = 267;
static constexpr int SCANCODE_AC_SEARCH = 268;
static constexpr int SCANCODE_AC_HOME = 269;
/// The application-control Back key, reported as KEY_ESC.
static constexpr int SCANCODE_AC_BACK = 270;
// The Back key before this one, 270, is the one reported as KEY_ESC; Forward, 271, and the rest
// have no such mapping here.
static constexpr int SCANCODE_AC_FORWARD = 271;
static constexpr int SCANCODE_AC_STOP = 272;
static constexpr int SCANCODE_AC_REFRESH = 273;
static constexpr int SCANCODE_AC_BOOKMARKS = 274;
static constexpr int SCANCODE_BRIGHTNESSDOWN = 275;
static constexpr int SCANCODE_BRIGHTNESSUP = 276;
static constexpr int SCANCODE_DISPLAYSWITCH = 277;
static constexpr int SCANCODE_KBDILLUMTOGGLE = 278;
static constexpr int SCANCODE_KBDILLUMDOWN = 279;
static constexpr int SCANCODE_KBDILLUMUP = 280;
static constexpr int SCANCODE_EJECT = 281;
static constexpr int SCANCODE_SLEEP = 282;
static constexpr int SCANCODE_APP1 = 283;
// The largest scancode named here, so a table covering every constant needs 285 entries.
static constexpr int SCANCODE_APP2 = 284;
/// Either key of a pair; the left one's scancode.
static constexpr int SCANCODE_CTRL = SCANCODE_LCTRL;
// The same value as SCANCODE_LSHIFT, 225; SCANCODE_RSHIFT, 229, is a different scancode, and no
// value here stands for both.
static constexpr int SCANCODE_SHIFT = SCANCODE_LSHIFT;
static constexpr int SCANCODE_ALT = SCANCODE_LALT;
static constexpr int SCANCODE_GUI = SCANCODE_LGUI;

}
