// The input area of the script API: Controls, the input constants, touches, joysticks and the Input subsystem.
#include <Morvek/Input/Controls.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Controls

void RegisterControls(asIScriptEngine* engine)
{
    // The size and the member positions are those of this build's record: the extra data map is pointer-sized.
    engine->RegisterObjectType("Controls", sizeof(Controls), ValueTypeFlags<Controls>());
    // With asCALL_CDECL_OBJLAST the engine passes the memory for the new value last, and the
    // constructor builds the Controls in place there.
    engine->RegisterObjectBehaviour("Controls", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<Controls>::Construct)), asCALL_CDECL_OBJLAST);
    // The copy constructor lets scripts keep a separate Controls, such as the second one that
    // IsPressed takes.
    engine->RegisterObjectBehaviour("Controls", asBEHAVE_CONSTRUCT, "void f(const Controls&in)",
        asFUNCTION((ValueConstructor<Controls, const Controls&>::Construct)), asCALL_CDECL_OBJLAST);
    // Registered as asCALL_GENERIC, so the engine calls DestructValue<Controls> through its
    // generic calling interface rather than with a plain object pointer.
    engine->RegisterObjectBehaviour("Controls", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue<Controls>),
        asCALL_GENERIC);
    // asMETHODPR selects the copy-assignment overload, which script '=' on Controls then calls.
    engine->RegisterObjectMethod("Controls", "Controls& opAssign(const Controls&in)",
        asMETHODPR(Controls, operator=, (const Controls&), Controls&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Controls", "void Reset()", asMETHOD(Controls, Reset), asCALL_THISCALL);
    // Set, IsDown and IsPressed take the button as uint, the same type as the buttons property
    // below.
    engine->RegisterObjectMethod("Controls", "void Set(uint, bool)", asMETHOD(Controls, Set), asCALL_THISCALL);
    engine->RegisterObjectMethod("Controls", "bool IsDown(uint) const", asMETHOD(Controls, IsDown), asCALL_THISCALL);
    // The other Controls arrives as const &in, so its value is read but never changed.
    engine->RegisterObjectMethod("Controls", "bool IsPressed(uint, const Controls&in) const",
        asMETHOD(Controls, IsPressed), asCALL_THISCALL);
    // Properties are bound by offset, so script reads and writes go straight to these fields with
    // no setter in between.
    engine->RegisterObjectProperty("Controls", "uint buttons", asOFFSET(Controls, buttons_));
    // yaw and pitch are plain floats, stored as the script writes them; nothing in this binding
    // limits their range.
    engine->RegisterObjectProperty("Controls", "float yaw", asOFFSET(Controls, yaw_));
    engine->RegisterObjectProperty("Controls", "float pitch", asOFFSET(Controls, pitch_));
    // VariantMap must already be registered as a script type, or this property registration fails.
    engine->RegisterObjectProperty("Controls", "VariantMap extraData", asOFFSET(Controls, extraData_));
}

// Constants

struct InputConstant
{
    // The full script declaration, for example "const int KEY_A", built by stringizing in the
    // macro below.
    const char* declaration_;
    // The address of the C++ constant the script property is bound to; scripts read through this
    // address rather than from a copy.
    const int* value_;
};

// The script engine reads each constant from the header's own read-only storage.
#define INPUT_CONSTANT(name) \
    { \
        "const int " #name, &name \
    }

// One entry per constant: INPUT_CONSTANT(KEY_A) expands to {"const int KEY_A", &KEY_A}. Because
// the macro takes an address, each name must be an addressable int object, not an enumerator or a
// macro literal. A name listed twice would be registered twice under the same declaration.
const InputConstant inputConstants[] = {
    INPUT_CONSTANT(MOUSEB_LEFT),
    INPUT_CONSTANT(MOUSEB_MIDDLE),
    INPUT_CONSTANT(MOUSEB_RIGHT),
    INPUT_CONSTANT(QUAL_SHIFT),
    INPUT_CONSTANT(QUAL_CTRL),
    INPUT_CONSTANT(QUAL_ALT),
    INPUT_CONSTANT(QUAL_ANY),
    INPUT_CONSTANT(KEY_A),
    INPUT_CONSTANT(KEY_B),
    INPUT_CONSTANT(KEY_C),
    INPUT_CONSTANT(KEY_D),
    INPUT_CONSTANT(KEY_E),
    INPUT_CONSTANT(KEY_F),
    INPUT_CONSTANT(KEY_G),
    INPUT_CONSTANT(KEY_H),
    INPUT_CONSTANT(KEY_I),
    INPUT_CONSTANT(KEY_J),
    INPUT_CONSTANT(KEY_K),
    INPUT_CONSTANT(KEY_L),
    INPUT_CONSTANT(KEY_M),
    INPUT_CONSTANT(KEY_N),
    INPUT_CONSTANT(KEY_O),
    INPUT_CONSTANT(KEY_P),
    INPUT_CONSTANT(KEY_Q),
    INPUT_CONSTANT(KEY_R),
    INPUT_CONSTANT(KEY_S),
    INPUT_CONSTANT(KEY_T),
    INPUT_CONSTANT(KEY_U),
    INPUT_CONSTANT(KEY_V),
    INPUT_CONSTANT(KEY_W),
    INPUT_CONSTANT(KEY_X),
    INPUT_CONSTANT(KEY_Y),
    INPUT_CONSTANT(KEY_Z),
    INPUT_CONSTANT(KEY_0),
    INPUT_CONSTANT(KEY_1),
    INPUT_CONSTANT(KEY_2),
    INPUT_CONSTANT(KEY_3),
    INPUT_CONSTANT(KEY_4),
    INPUT_CONSTANT(KEY_5),
    INPUT_CONSTANT(KEY_6),
    INPUT_CONSTANT(KEY_7),
    INPUT_CONSTANT(KEY_8),
    INPUT_CONSTANT(KEY_9),
    INPUT_CONSTANT(KEY_BACKSPACE),
    INPUT_CONSTANT(KEY_TAB),
    INPUT_CONSTANT(KEY_RETURN),
    INPUT_CONSTANT(KEY_RETURN2),
    INPUT_CONSTANT(KEY_KP_ENTER),
    INPUT_CONSTANT(KEY_SHIFT),
    INPUT_CONSTANT(KEY_CTRL),
    INPUT_CONSTANT(KEY_ALT),
    INPUT_CONSTANT(KEY_GUI),
    INPUT_CONSTANT(KEY_PAUSE),
    INPUT_CONSTANT(KEY_CAPSLOCK),
    INPUT_CONSTANT(KEY_ESC),
    INPUT_CONSTANT(KEY_SPACE),
    INPUT_CONSTANT(KEY_PAGEUP),
    INPUT_CONSTANT(KEY_PAGEDOWN),
    INPUT_CONSTANT(KEY_END),
    INPUT_CONSTANT(KEY_HOME),
    INPUT_CONSTANT(KEY_LEFT),
    INPUT_CONSTANT(KEY_UP),
    INPUT_CONSTANT(KEY_RIGHT),
    INPUT_CONSTANT(KEY_DOWN),
    INPUT_CONSTANT(KEY_SELECT),
    INPUT_CONSTANT(KEY_PRINTSCREEN),
    INPUT_CONSTANT(KEY_INSERT),
    INPUT_CONSTANT(KEY_DELETE),
    INPUT_CONSTANT(KEY_LGUI),
    INPUT_CONSTANT(KEY_RGUI),
    INPUT_CONSTANT(KEY_APPLICATION),
    INPUT_CONSTANT(KEY_KP_0),
    INPUT_CONSTANT(KEY_KP_1),
    INPUT_CONSTANT(KEY_KP_2),
    INPUT_CONSTANT(KEY_KP_3),
    INPUT_CONSTANT(KEY_KP_4),
    INPUT_CONSTANT(KEY_KP_5),
    INPUT_CONSTANT(KEY_KP_6),
    INPUT_CONSTANT(KEY_KP_7),
    INPUT_CONSTANT(KEY_KP_8),
    INPUT_CONSTANT(KEY_KP_9),
    INPUT_CONSTANT(KEY_KP_MULTIPLY),
    INPUT_CONSTANT(KEY_KP_PLUS),
    INPUT_CONSTANT(KEY_KP_MINUS),
    INPUT_CONSTANT(KEY_KP_PERIOD),
    INPUT_CONSTANT(KEY_KP_DIVIDE),
    INPUT_CONSTANT(KEY_F1),
    INPUT_CONSTANT(KEY_F2),
    INPUT_CONSTANT(KEY_F3),
    INPUT_CONSTANT(KEY_F4),
    INPUT_CONSTANT(KEY_F5),
    INPUT_CONSTANT(KEY_F6),
    INPUT_CONSTANT(KEY_F7),
    INPUT_CONSTANT(KEY_F8),
    INPUT_CONSTANT(KEY_F9),
    INPUT_CONSTANT(KEY_F10),
    INPUT_CONSTANT(KEY_F11),
    INPUT_CONSTANT(KEY_F12),
    INPUT_CONSTANT(KEY_F13),
    INPUT_CONSTANT(KEY_F14),
    INPUT_CONSTANT(KEY_F15),
    INPUT_CONSTANT(KEY_F16),
    INPUT_CONSTANT(KEY_F17),
    INPUT_CONSTANT(KEY_F18),
    INPUT_CONSTANT(KEY_F19),
    INPUT_CONSTANT(KEY_F20),
    INPUT_CONSTANT(KEY_F21),
    INPUT_CONSTANT(KEY_F22),
    INPUT_CONSTANT(KEY_F23),
    INPUT_CONSTANT(KEY_F24),
    INPUT_CONSTANT(KEY_NUMLOCKCLEAR),
    INPUT_CONSTANT(KEY_SCROLLLOCK),
    INPUT_CONSTANT(KEY_LSHIFT),
    INPUT_CONSTANT(KEY_RSHIFT),
    INPUT_CONSTANT(KEY_LCTRL),
    INPUT_CONSTANT(KEY_RCTRL),
    INPUT_CONSTANT(KEY_LALT),
    INPUT_CONSTANT(KEY_RALT),
    INPUT_CONSTANT(SCANCODE_UNKNOWN),
    INPUT_CONSTANT(SCANCODE_CTRL),
    INPUT_CONSTANT(SCANCODE_SHIFT),
    INPUT_CONSTANT(SCANCODE_ALT),
    INPUT_CONSTANT(SCANCODE_GUI),
    INPUT_CONSTANT(SCANCODE_A),
    INPUT_CONSTANT(SCANCODE_B),
    INPUT_CONSTANT(SCANCODE_C),
    INPUT_CONSTANT(SCANCODE_D),
    INPUT_CONSTANT(SCANCODE_E),
    INPUT_CONSTANT(SCANCODE_F),
    INPUT_CONSTANT(SCANCODE_G),
    INPUT_CONSTANT(SCANCODE_H),
    INPUT_CONSTANT(SCANCODE_I),
    INPUT_CONSTANT(SCANCODE_J),
    INPUT_CONSTANT(SCANCODE_K),
    INPUT_CONSTANT(SCANCODE_L),
    INPUT_CONSTANT(SCANCODE_M),
    INPUT_CONSTANT(SCANCODE_N),
    INPUT_CONSTANT(SCANCODE_O),
    INPUT_CONSTANT(SCANCODE_P),
    INPUT_CONSTANT(SCANCODE_Q),
    INPUT_CONSTANT(SCANCODE_R),
    INPUT_CONSTANT(SCANCODE_S),
    INPUT_CONSTANT(SCANCODE_T),
    INPUT_CONSTANT(SCANCODE_U),
    INPUT_CONSTANT(SCANCODE_V),
    INPUT_CONSTANT(SCANCODE_W),
    INPUT_CONSTANT(SCANCODE_X),
    INPUT_CONSTANT(SCANCODE_Y),
    INPUT_CONSTANT(SCANCODE_Z),
    INPUT_CONSTANT(SCANCODE_1),
    INPUT_CONSTANT(SCANCODE_2),
    INPUT_CONSTANT(SCANCODE_3),
    INPUT_CONSTANT(SCANCODE_4),
    INPUT_CONSTANT(SCANCODE_5),
    INPUT_CONSTANT(SCANCODE_6),
    INPUT_CONSTANT(SCANCODE_7),
    INPUT_CONSTANT(SCANCODE_8),
    INPUT_CONSTANT(SCANCODE_9),
    INPUT_CONSTANT(SCANCODE_0),
    INPUT_CONSTANT(SCANCODE_RETURN),
    INPUT_CONSTANT(SCANCODE_ESCAPE),
    INPUT_CONSTANT(SCANCODE_BACKSPACE),
    INPUT_CONSTANT(SCANCODE_TAB),
    INPUT_CONSTANT(SCANCODE_SPACE),
    INPUT_CONSTANT(SCANCODE_MINUS),
    INPUT_CONSTANT(SCANCODE_EQUALS),
    INPUT_CONSTANT(SCANCODE_LEFTBRACKET),
    INPUT_CONSTANT(SCANCODE_RIGHTBRACKET),
    INPUT_CONSTANT(SCANCODE_BACKSLASH),
    INPUT_CONSTANT(SCANCODE_NONUSHASH),
    INPUT_CONSTANT(SCANCODE_SEMICOLON),
    INPUT_CONSTANT(SCANCODE_APOSTROPHE),
    INPUT_CONSTANT(SCANCODE_GRAVE),
    INPUT_CONSTANT(SCANCODE_COMMA),
    INPUT_CONSTANT(SCANCODE_PERIOD),
    INPUT_CONSTANT(SCANCODE_SLASH),
    INPUT_CONSTANT(SCANCODE_CAPSLOCK),
    INPUT_CONSTANT(SCANCODE_F1),
    INPUT_CONSTANT(SCANCODE_F2),
    INPUT_CONSTANT(SCANCODE_F3),
    INPUT_CONSTANT(SCANCODE_F4),
    INPUT_CONSTANT(SCANCODE_F5),
    INPUT_CONSTANT(SCANCODE_F6),
    INPUT_CONSTANT(SCANCODE_F7),
    INPUT_CONSTANT(SCANCODE_F8),
    INPUT_CONSTANT(SCANCODE_F9),
    INPUT_CONSTANT(SCANCODE_F10),
    INPUT_CONSTANT(SCANCODE_F11),
    INPUT_CONSTANT(SCANCODE_F12),
    INPUT_CONSTANT(SCANCODE_PRINTSCREEN),
    INPUT_CONSTANT(SCANCODE_SCROLLLOCK),
    INPUT_CONSTANT(SCANCODE_PAUSE),
    INPUT_CONSTANT(SCANCODE_INSERT),
    INPUT_CONSTANT(SCANCODE_HOME),
    INPUT_CONSTANT(SCANCODE_PAGEUP),
    INPUT_CONSTANT(SCANCODE_DELETE),
    INPUT_CONSTANT(SCANCODE_END),
    INPUT_CONSTANT(SCANCODE_PAGEDOWN),
    INPUT_CONSTANT(SCANCODE_RIGHT),
    INPUT_CONSTANT(SCANCODE_LEFT),
    INPUT_CONSTANT(SCANCODE_DOWN),
    INPUT_CONSTANT(SCANCODE_UP),
    INPUT_CONSTANT(SCANCODE_NUMLOCKCLEAR),
    INPUT_CONSTANT(SCANCODE_KP_DIVIDE),
    INPUT_CONSTANT(SCANCODE_KP_MULTIPLY),
    INPUT_CONSTANT(SCANCODE_KP_MINUS),
    INPUT_CONSTANT(SCANCODE_KP_PLUS),
    INPUT_CONSTANT(SCANCODE_KP_ENTER),
    INPUT_CONSTANT(SCANCODE_KP_1),
    INPUT_CONSTANT(SCANCODE_KP_2),
    INPUT_CONSTANT(SCANCODE_KP_3),
    INPUT_CONSTANT(SCANCODE_KP_4),
    INPUT_CONSTANT(SCANCODE_KP_5),
    INPUT_CONSTANT(SCANCODE_KP_6),
    INPUT_CONSTANT(SCANCODE_KP_7),
    INPUT_CONSTANT(SCANCODE_KP_8),
    INPUT_CONSTANT(SCANCODE_KP_9),
    INPUT_CONSTANT(SCANCODE_KP_0),
    INPUT_CONSTANT(SCANCODE_KP_PERIOD),
    INPUT_CONSTANT(SCANCODE_NONUSBACKSLASH),
    INPUT_CONSTANT(SCANCODE_APPLICATION),
    INPUT_CONSTANT(SCANCODE_POWER),
    INPUT_CONSTANT(SCANCODE_KP_EQUALS),
    INPUT_CONSTANT(SCANCODE_F13),
    INPUT_CONSTANT(SCANCODE_F14),
    INPUT_CONSTANT(SCANCODE_F15),
    INPUT_CONSTANT(SCANCODE_F16),
    INPUT_CONSTANT(SCANCODE_F17),
    INPUT_CONSTANT(SCANCODE_F18),
    INPUT_CONSTANT(SCANCODE_F19),
    INPUT_CONSTANT(SCANCODE_F20),
    INPUT_CONSTANT(SCANCODE_F21),
    INPUT_CONSTANT(SCANCODE_F22),
    INPUT_CONSTANT(SCANCODE_F23),
    INPUT_CONSTANT(SCANCODE_F24),
    INPUT_CONSTANT(SCANCODE_EXECUTE),
    INPUT_CONSTANT(SCANCODE_HELP),
    INPUT_CONSTANT(SCANCODE_MENU),
    INPUT_CONSTANT(SCANCODE_SELECT),
    INPUT_CONSTANT(SCANCODE_STOP),
    INPUT_CONSTANT(SCANCODE_AGAIN),
    INPUT_CONSTANT(SCANCODE_UNDO),
    INPUT_CONSTANT(SCANCODE_CUT),
    INPUT_CONSTANT(SCANCODE_COPY),
    INPUT_CONSTANT(SCANCODE_PASTE),
    INPUT_CONSTANT(SCANCODE_FIND),
    INPUT_CONSTANT(SCANCODE_MUTE),
    INPUT_CONSTANT(SCANCODE_VOLUMEUP),
    INPUT_CONSTANT(SCANCODE_VOLUMEDOWN),
    INPUT_CONSTANT(SCANCODE_KP_COMMA),
    INPUT_CONSTANT(SCANCODE_KP_EQUALSAS400),
    INPUT_CONSTANT(SCANCODE_INTERNATIONAL1),
    INPUT_CONSTANT(SCANCODE_INTERNATIONAL2),
    INPUT_CONSTANT(SCANCODE_INTERNATIONAL3),
    INPUT_CONSTANT(SCANCODE_INTERNATIONAL4),
    INPUT_CONSTANT(SCANCODE_INTERNATIONAL5),
    INPUT_CONSTANT(SCANCODE_INTERNATIONAL6),
    INPUT_CONSTANT(SCANCODE_INTERNATIONAL7),
    INPUT_CONSTANT(SCANCODE_INTERNATIONAL8),
    INPUT_CONSTANT(SCANCODE_INTERNATIONAL9),
    INPUT_CONSTANT(SCANCODE_LANG1),
    INPUT_CONSTANT(SCANCODE_LANG2),
    INPUT_CONSTANT(SCANCODE_LANG3),
    INPUT_CONSTANT(SCANCODE_LANG4),
    INPUT_CONSTANT(SCANCODE_LANG5),
    INPUT_CONSTANT(SCANCODE_LANG6),
    INPUT_CONSTANT(SCANCODE_LANG7),
    INPUT_CONSTANT(SCANCODE_LANG8),
    INPUT_CONSTANT(SCANCODE_LANG9),
    INPUT_CONSTANT(SCANCODE_ALTERASE),
    INPUT_CONSTANT(SCANCODE_SYSREQ),
    INPUT_CONSTANT(SCANCODE_CANCEL),
    INPUT_CONSTANT(SCANCODE_CLEAR),
    INPUT_CONSTANT(SCANCODE_PRIOR),
    INPUT_CONSTANT(SCANCODE_RETURN2),
    INPUT_CONSTANT(SCANCODE_SEPARATOR),
    INPUT_CONSTANT(SCANCODE_OUT),
    INPUT_CONSTANT(SCANCODE_OPER),
    INPUT_CONSTANT(SCANCODE_CLEARAGAIN),
    INPUT_CONSTANT(SCANCODE_CRSEL),
    INPUT_CONSTANT(SCANCODE_EXSEL),
    INPUT_CONSTANT(SCANCODE_KP_00),
    INPUT_CONSTANT(SCANCODE_KP_000),
    INPUT_CONSTANT(SCANCODE_THOUSANDSSEPARATOR),
    INPUT_CONSTANT(SCANCODE_DECIMALSEPARATOR),
    INPUT_CONSTANT(SCANCODE_CURRENCYUNIT),
    INPUT_CONSTANT(SCANCODE_CURRENCYSUBUNIT),
    INPUT_CONSTANT(SCANCODE_KP_LEFTPAREN),
    INPUT_CONSTANT(SCANCODE_KP_RIGHTPAREN),
    INPUT_CONSTANT(SCANCODE_KP_LEFTBRACE),
    INPUT_CONSTANT(SCANCODE_KP_RIGHTBRACE),
    INPUT_CONSTANT(SCANCODE_KP_TAB),
    INPUT_CONSTANT(SCANCODE_KP_BACKSPACE),
    INPUT_CONSTANT(SCANCODE_KP_A),
    INPUT_CONSTANT(SCANCODE_KP_B),
    INPUT_CONSTANT(SCANCODE_KP_C),
    INPUT_CONSTANT(SCANCODE_KP_D),
    INPUT_CONSTANT(SCANCODE_KP_E),
    INPUT_CONSTANT(SCANCODE_KP_F),
    INPUT_CONSTANT(SCANCODE_KP_XOR),
    INPUT_CONSTANT(SCANCODE_KP_POWER),
    INPUT_CONSTANT(SCANCODE_KP_PERCENT),
    INPUT_CONSTANT(SCANCODE_KP_LESS),
    INPUT_CONSTANT(SCANCODE_KP_GREATER),
    INPUT_CONSTANT(SCANCODE_KP_AMPERSAND),
    INPUT_CONSTANT(SCANCODE_KP_DBLAMPERSAND),
    INPUT_CONSTANT(SCANCODE_KP_VERTICALBAR),
    INPUT_CONSTANT(SCANCODE_KP_DBLVERTICALBAR),
    INPUT_CONSTANT(SCANCODE_KP_COLON),
    INPUT_CONSTANT(SCANCODE_KP_HASH),
    INPUT_CONSTANT(SCANCODE_KP_SPACE),
    INPUT_CONSTANT(SCANCODE_KP_AT),
    INPUT_CONSTANT(SCANCODE_KP_EXCLAM),
    INPUT_CONSTANT(SCANCODE_KP_MEMSTORE),
    INPUT_CONSTANT(SCANCODE_KP_MEMRECALL),
    INPUT_CONSTANT(SCANCODE_KP_MEMCLEAR),
    INPUT_CONSTANT(SCANCODE_KP_MEMADD),
    INPUT_CONSTANT(SCANCODE_KP_MEMSUBTRACT),
    INPUT_CONSTANT(SCANCODE_KP_MEMMULTIPLY),
    INPUT_CONSTANT(SCANCODE_KP_MEMDIVIDE),
    INPUT_CONSTANT(SCANCODE_KP_PLUSMINUS),
    INPUT_CONSTANT(SCANCODE_KP_CLEAR),
    INPUT_CONSTANT(SCANCODE_KP_CLEARENTRY),
    INPUT_CONSTANT(SCANCODE_KP_BINARY),
    INPUT_CONSTANT(SCANCODE_KP_OCTAL),
    INPUT_CONSTANT(SCANCODE_KP_DECIMAL),
    INPUT_CONSTANT(SCANCODE_KP_HEXADECIMAL),
    INPUT_CONSTANT(SCANCODE_LCTRL),
    INPUT_CONSTANT(SCANCODE_LSHIFT),
    INPUT_CONSTANT(SCANCODE_LALT),
    INPUT_CONSTANT(SCANCODE_LGUI),
    INPUT_CONSTANT(SCANCODE_RCTRL),
    INPUT_CONSTANT(SCANCODE_RSHIFT),
    INPUT_CONSTANT(SCANCODE_RALT),
    INPUT_CONSTANT(SCANCODE_RGUI),
    INPUT_CONSTANT(SCANCODE_MODE),
    INPUT_CONSTANT(SCANCODE_AUDIONEXT),
    INPUT_CONSTANT(SCANCODE_AUDIOPREV),
    INPUT_CONSTANT(SCANCODE_AUDIOSTOP),
    INPUT_CONSTANT(SCANCODE_AUDIOPLAY),
    INPUT_CONSTANT(SCANCODE_AUDIOMUTE),
    INPUT_CONSTANT(SCANCODE_MEDIASELECT),
    INPUT_CONSTANT(SCANCODE_WWW),
    INPUT_CONSTANT(SCANCODE_MAIL),
    INPUT_CONSTANT(SCANCODE_CALCULATOR),
    INPUT_CONSTANT(SCANCODE_COMPUTER),
    INPUT_CONSTANT(SCANCODE_AC_SEARCH),
    INPUT_CONSTANT(SCANCODE_AC_HOME),
    INPUT_CONSTANT(SCANCODE_AC_BACK),
    INPUT_CONSTANT(SCANCODE_AC_FORWARD),
    INPUT_CONSTANT(SCANCODE_AC_STOP),
    INPUT_CONSTANT(SCANCODE_AC_REFRESH),
    INPUT_CONSTANT(SCANCODE_AC_BOOKMARKS),
    INPUT_CONSTANT(SCANCODE_BRIGHTNESSDOWN),
    INPUT_CONSTANT(SCANCODE_BRIGHTNESSUP),
    INPUT_CONSTANT(SCANCODE_DISPLAYSWITCH),
    INPUT_CONSTANT(SCANCODE_KBDILLUMTOGGLE),
    INPUT_CONSTANT(SCANCODE_KBDILLUMDOWN),
    INPUT_CONSTANT(SCANCODE_KBDILLUMUP),
    INPUT_CONSTANT(SCANCODE_EJECT),
    INPUT_CONSTANT(SCANCODE_SLEEP),
    INPUT_CONSTANT(SCANCODE_APP1),
    INPUT_CONSTANT(SCANCODE_APP2),
    INPUT_CONSTANT(HAT_CENTER),
    INPUT_CONSTANT(HAT_UP),
    INPUT_CONSTANT(HAT_RIGHT),
    INPUT_CONSTANT(HAT_DOWN),
    INPUT_CONSTANT(HAT_LEFT),
    INPUT_CONSTANT(CONTROLLER_BUTTON_A),
    INPUT_CONSTANT(CONTROLLER_BUTTON_B),
    INPUT_CONSTANT(CONTROLLER_BUTTON_X),
    INPUT_CONSTANT(CONTROLLER_BUTTON_Y),
    INPUT_CONSTANT(CONTROLLER_BUTTON_BACK),
    INPUT_CONSTANT(CONTROLLER_BUTTON_GUIDE),
    INPUT_CONSTANT(CONTROLLER_BUTTON_START),
    INPUT_CONSTANT(CONTROLLER_BUTTON_LEFTSTICK),
    INPUT_CONSTANT(CONTROLLER_BUTTON_RIGHTSTICK),
    INPUT_CONSTANT(CONTROLLER_BUTTON_LEFTSHOULDER),
    INPUT_CONSTANT(CONTROLLER_BUTTON_RIGHTSHOULDER),
    INPUT_CONSTANT(CONTROLLER_BUTTON_DPAD_UP),
    INPUT_CONSTANT(CONTROLLER_BUTTON_DPAD_DOWN),
    INPUT_CONSTANT(CONTROLLER_BUTTON_DPAD_LEFT),
    INPUT_CONSTANT(CONTROLLER_BUTTON_DPAD_RIGHT),
    INPUT_CONSTANT(CONTROLLER_AXIS_LEFTX),
    INPUT_CONSTANT(CONTROLLER_AXIS_LEFTY),
    INPUT_CONSTANT(CONTROLLER_AXIS_RIGHTX),
    INPUT_CONSTANT(CONTROLLER_AXIS_RIGHTY),
    INPUT_CONSTANT(CONTROLLER_AXIS_TRIGGERLEFT),
    INPUT_CONSTANT(CONTROLLER_AXIS_TRIGGERRIGHT),
};

#undef INPUT_CONSTANT

// Registers each entry of inputConstants as a global script property, in table order.
void RegisterInputConstants(asIScriptEngine* engine)
{
    // RegisterGlobalProperty takes a non-const pointer, hence the const_cast. The script
    // declaration is const int, so scripts cannot assign through it.
    for (const InputConstant& constant : inputConstants)
        engine->RegisterGlobalProperty(constant.declaration_, const_cast<int*>(constant.value_));
}

// Touches and joysticks

void RegisterMouseMode(asIScriptEngine* engine)
{
    // Must be registered before RegisterInput runs, because the mouseMode accessors there name
    // this enum in their declarations.
    engine->RegisterEnum("MouseMode");
    engine->RegisterEnumValue("MouseMode", "MM_ABSOLUTE", MM_ABSOLUTE);
    engine->RegisterEnumValue("MouseMode", "MM_RELATIVE", MM_RELATIVE);
    // Scripts see the same numeric values as the C++ enumerators, so values passed to
    // set_mouseMode convert directly.
    engine->RegisterEnumValue("MouseMode", "MM_WRAP", MM_WRAP);
}

/// A handle type of a state that Input shares: a script's handle keeps the state it was given, so that a touch
/// that ended or a joystick that was closed leaves the script its last values rather than freed memory.
template <class T> void RegisterSharedState(asIScriptEngine* engine, const char* className)
{
    // A reference type of size 0 with no factory registered here, so scripts can hold and pass
    // handles but cannot create instances themselves.
    engine->RegisterObjectType(className, 0, asOBJ_REF);
    // T must provide AddRef() and ReleaseRef() with no arguments; asMETHODPR picks exactly those
    // overloads. The engine calls them as script handles are copied and dropped.
    engine->RegisterObjectBehaviour(className, asBEHAVE_ADDREF, "void f()", asMETHODPR(T, AddRef, (), void),
        asCALL_THISCALL);
    engine->RegisterObjectBehaviour(className, asBEHAVE_RELEASE, "void f()", asMETHODPR(T, ReleaseRef, (), void),
        asCALL_THISCALL);
}

// Every TouchState property is declared const, so scripts read the touch fields by offset but
// cannot assign them.
void RegisterTouchState(asIScriptEngine* engine)
{
    // Sets up the handle behaviours first; the properties that follow are offsets into that same
    // TouchState.
    RegisterSharedState<TouchState>(engine, "TouchState");
    engine->RegisterObjectProperty("TouchState", "const int touchID", asOFFSET(TouchState, touchID_));
    engine->RegisterObjectProperty("TouchState", "const IntVector2 position", asOFFSET(TouchState, position_));
    engine->RegisterObjectProperty("TouchState", "const IntVector2 lastPosition", asOFFSET(TouchState, lastPosition_));
    // delta, like the other fields, is read as Input stored it; the binding does no arithmetic of
    // its own.
    engine->RegisterObjectProperty("TouchState", "const IntVector2 delta", asOFFSET(TouchState, delta_));
    engine->RegisterObjectProperty("TouchState", "const float pressure", asOFFSET(TouchState, pressure_));
}

// Name and ID are read-only fields read by offset; the counts and per-button, per-axis and per-hat
// values go through accessor methods.
void RegisterJoystickState(asIScriptEngine* engine)
{
    RegisterSharedState<JoystickState>(engine, "JoystickState");
    // A const String property, so scripts get the stored name read-only.
    engine->RegisterObjectProperty("JoystickState", "const String name", asOFFSET(JoystickState, name_));
    engine->RegisterObjectProperty("JoystickState", "const int joystickID", asOFFSET(JoystickState, joystickID_));
    // get_ accessors appear to scripts as read-only properties: controller, numButtons, numAxes
    // and numHats.
    engine->RegisterObjectMethod("JoystickState", "bool get_controller() const", asMETHOD(JoystickState, IsController),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("JoystickState", "uint get_numButtons() const", asMETHOD(JoystickState, GetNumButtons),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("JoystickState", "uint get_numAxes() const", asMETHOD(JoystickState, GetNumAxes),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("JoystickState", "uint get_numHats() const", asMETHOD(JoystickState, GetNumHats),
        asCALL_THISCALL);
    // An accessor with a uint parameter is an indexed property, so scripts write
    // joystick.buttonDown[i], and i goes to GetButtonDown unchanged.
    engine->RegisterObjectMethod("JoystickState", "bool get_buttonDown(uint) const",
        asMETHOD(JoystickState, GetButtonDown), asCALL_THISCALL);
    engine->RegisterObjectMethod("JoystickState", "bool get_buttonPress(uint) const",
        asMETHOD(JoystickState, GetButtonPress), asCALL_THISCALL);
    // Same indexed form for axes and hats: axisPosition yields a float, hatPosition an int.
    engine->RegisterObjectMethod("JoystickState", "float get_axisPosition(uint) const",
        asMETHOD(JoystickState, GetAxisPosition), asCALL_THISCALL);
    engine->RegisterObjectMethod("JoystickState", "int get_hatPosition(uint) const",
        asMETHOD(JoystickState, GetHatPosition), asCALL_THISCALL);
}

// Input

bool InputSaveGesturesFile(File* file, Input* input) { return file && input->SaveGestures(*file); }

// The buffer forms need no null check, since a VectorBuffer reference is always bound.
bool InputSaveGesturesBuffer(VectorBuffer& buffer, Input* input) { return input->SaveGestures(buffer); }

bool InputSaveGestureFile(File* file, unsigned gestureID, Input* input)
{
    // The && short-circuits, so SaveGesture is never called with a null file, and the script gets
    // false.
    return file && input->SaveGesture(*file, gestureID);
}

bool InputSaveGestureBuffer(VectorBuffer& buffer, unsigned gestureID, Input* input)
{
    // The gestureID passes through unchanged, and SaveGesture's bool comes back to the script.
    return input->SaveGesture(buffer, gestureID);
}

// Returns 0 for a null File handle; otherwise the unsigned result of LoadGestures is passed back.
unsigned InputLoadGesturesFile(File* file, Input* input) { return file ? input->LoadGestures(*file) : 0; }

unsigned InputLoadGesturesBuffer(VectorBuffer& buffer, Input* input) { return input->LoadGestures(buffer); }

// The property setter always passes false for suppressEvent, so mouseVisible = x behaves like
// SetMouseVisible(x) with its default second argument.
void InputSetMouseVisible(bool enable, Input* input) { input->SetMouseVisible(enable, false); }

// One row of the Input method table: the script declaration, the bound function or method, and its
// calling convention. This lets thiscall members and CDECL_OBJLAST adapters sit in the same array.
struct InputMethod
{
    const char* declaration_;
    // Filled from asMETHOD or asFUNCTION. It must agree with callConv_: thiscall for Input members
    // and asCALL_CDECL_OBJLAST for the free adapters above.
    asSFuncPtr function_;
    asDWORD callConv_;
};

// Registers in three steps: BindObjectMembers for Input, then the method table, then the global
// getter.
void RegisterInput(asIScriptEngine* engine)
{
    // Runs before the method table, so whatever it registers on "Input" is in place first.
    BindObjectMembers<Input>(engine, "Input");

    // In the order scripts list them; the gesture forms and the mouse visibility setter are adapters.
    const InputMethod methods[] = {
        {"int AddScreenJoystick(XMLFile@+ layoutFile = null, XMLFile@+ styleFile = null)",
            asMETHOD(Input, AddScreenJoystick), asCALL_THISCALL},
        {"bool RemoveScreenJoystick(int)", asMETHOD(Input, RemoveScreenJoystick), asCALL_THISCALL},
        {"bool RecordGesture()", asMETHOD(Input, RecordGesture), asCALL_THISCALL},
        {"bool SaveGestures(File@+)", asFUNCTION(InputSaveGesturesFile), asCALL_CDECL_OBJLAST},
        {"bool SaveGestures(VectorBuffer&)", asFUNCTION(InputSaveGesturesBuffer), asCALL_CDECL_OBJLAST},
        {"bool SaveGesture(File@+, uint)", asFUNCTION(InputSaveGestureFile), asCALL_CDECL_OBJLAST},
        {"bool SaveGesture(VectorBuffer&, uint)", asFUNCTION(InputSaveGestureBuffer), asCALL_CDECL_OBJLAST},
        {"uint LoadGestures(File@+)", asFUNCTION(InputLoadGesturesFile), asCALL_CDECL_OBJLAST},
        {"uint LoadGestures(VectorBuffer&)", asFUNCTION(InputLoadGesturesBuffer), asCALL_CDECL_OBJLAST},
        {"bool RemoveGesture(uint)", asMETHOD(Input, RemoveGesture), asCALL_THISCALL},
        {"void RemoveAllGestures()", asMETHOD(Input, RemoveAllGestures), asCALL_THISCALL},
        {"int GetKeyFromName(const String&in) const", asMETHOD(Input, GetKeyFromName), asCALL_THISCALL},
        {"int GetKeyFromScancode(int) const", asMETHOD(Input, GetKeyFromScancode), asCALL_THISCALL},
        {"String GetKeyName(int) const", asMETHOD(Input, GetKeyName), asCALL_THISCALL},
        {"int GetScancodeFromKey(int) const", asMETHOD(Input, GetScancodeFromKey), asCALL_THISCALL},
        {"int GetScancodeFromName(const String&in) const", asMETHOD(Input, GetScancodeFromName), asCALL_THISCALL},
        {"String GetScancodeName(int) const", asMETHOD(Input, GetScancodeName), asCALL_THISCALL},
        {"void SetMouseVisible(bool enable, bool suppressEvent = false)", asMETHOD(Input, SetMouseVisible),
            asCALL_THISCALL},
        {"void set_mouseVisible(bool)", asFUNCTION(InputSetMouseVisible), asCALL_CDECL_OBJLAST},
        {"void ResetMouseVisible()", asMETHOD(Input, ResetMouseVisible), asCALL_THISCALL},
        {"bool get_mouseVisible() const", asMETHOD(Input, IsMouseVisible), asCALL_THISCALL},
        {"void set_mouseGrabbed(bool)", asMETHOD(Input, SetMouseGrabbed), asCALL_THISCALL},
        {"bool get_mouseGrabbed() const", asMETHOD(Input, IsMouseGrabbed), asCALL_THISCALL},
        {"void set_mouseMode(MouseMode) const", asMETHOD(Input, SetMouseMode), asCALL_THISCALL},
        {"MouseMode get_mouseMode() const", asMETHOD(Input, GetMouseMode), asCALL_THISCALL},
        {"void set_screenJoystickVisible(int, bool)", asMETHOD(Input, SetScreenJoystickVisible), asCALL_THISCALL},
        {"bool get_screenJoystickVisible(int)", asMETHOD(Input, IsScreenJoystickVisible), asCALL_THISCALL},
        {"void set_screenKeyboardVisible(bool)", asMETHOD(Input, SetScreenKeyboardVisible), asCALL_THISCALL},
        {"bool get_screenKeyboardVisible() const", asMETHOD(Input, IsScreenKeyboardVisible), asCALL_THISCALL},
        {"bool get_screenKeyboardSupport() const", asMETHOD(Input, GetScreenKeyboardSupport), asCALL_THISCALL},
        {"void set_touchEmulation(bool)", asMETHOD(Input, SetTouchEmulation), asCALL_THISCALL},
        {"bool get_touchEmulation() const", asMETHOD(Input, GetTouchEmulation), asCALL_THISCALL},
        {"void set_toggleFullscreen(bool)", asMETHOD(Input, SetToggleFullscreen), asCALL_THISCALL},
        {"bool get_toggleFullscreen() const", asMETHOD(Input, GetToggleFullscreen), asCALL_THISCALL},
        {"bool get_keyDown(int) const", asMETHOD(Input, GetKeyDown), asCALL_THISCALL},
        {"bool get_keyPress(int) const", asMETHOD(Input, GetKeyPress), asCALL_THISCALL},
        {"bool get_scancodeDown(int) const", asMETHOD(Input, GetScancodeDown), asCALL_THISCALL},
        {"bool get_scancodePress(int) const", asMETHOD(Input, GetScancodePress), asCALL_THISCALL},
        {"bool get_mouseButtonDown(int) const", asMETHOD(Input, GetMouseButtonDown), asCALL_THISCALL},
        {"bool get_mouseButtonPress(int) const", asMETHOD(Input, GetMouseButtonPress), asCALL_THISCALL},
        {"bool get_qualifierDown(int) const", asMETHOD(Input, GetQualifierDown), asCALL_THISCALL},
        {"bool get_qualifierPress(int) const", asMETHOD(Input, GetQualifierPress), asCALL_THISCALL},
        {"int get_qualifiers() const", asMETHOD(Input, GetQualifiers), asCALL_THISCALL},
        {"IntVector2 get_mousePosition() const", asMETHOD(Input, GetMousePosition), asCALL_THISCALL},
        {"const IntVector2& get_mouseMove() const", asMETHOD(Input, GetMouseMove), asCALL_THISCALL},
        {"int get_mouseMoveX() const", asMETHOD(Input, GetMouseMoveX), asCALL_THISCALL},
        {"int get_mouseMoveY() const", asMETHOD(Input, GetMouseMoveY), asCALL_THISCALL},
        {"int get_mouseMoveWheel() const", asMETHOD(Input, GetMouseMoveWheel), asCALL_THISCALL},
        {"uint get_numTouches() const", asMETHOD(Input, GetNumTouches), asCALL_THISCALL},
        {"TouchState@+ get_touches(uint) const", asMETHOD(Input, GetTouch), asCALL_THISCALL},
        {"uint get_numJoysticks() const", asMETHOD(Input, GetNumJoysticks), asCALL_THISCALL},
        {"JoystickState@+ get_joysticks(int)", asMETHOD(Input, GetJoystick), asCALL_THISCALL},
        {"JoystickState@+ get_joysticksByIndex(uint)", asMETHOD(Input, GetJoystickByIndex), asCALL_THISCALL},
        {"bool get_focus() const", asMETHOD(Input, HasFocus), asCALL_THISCALL},
        {"bool get_minimized() const", asMETHOD(Input, IsMinimized), asCALL_THISCALL},
    };
    // Each row is registered as stored, in table order. The declarations name XMLFile, File,
    // VectorBuffer, MouseMode, TouchState and JoystickState, so all of these must be registered
    // before this loop.
    for (const InputMethod& method : methods)
        engine->RegisterObjectMethod("Input", method.declaration_, method.function_, method.callConv_);

    // The declaration uses AngelScript's get_ accessor form for a global named input.
    BindSubsystemGetter<Input>(engine, "Input@+ get_input()");
}

}

// The order of calls matters: MouseMode, TouchState and JoystickState are registered before
// RegisterInput, whose method declarations name them.
void BindInputScriptApi(asIScriptEngine* engine)
{
    // Controls names VariantMap in its extraData property, so VariantMap must already exist when
    // this runs.
    RegisterControls(engine);
    // The constants are independent globals, so their place in this order only has to come before
    // any script that uses them is compiled.
    RegisterInputConstants(engine);
    RegisterMouseMode(engine);
    RegisterTouchState(engine);
    RegisterJoystickState(engine);
    // Comes last because its table refers to every type registered above.
    RegisterInput(engine);
}

}
