// The input script API: registration, the constants, Controls values, the headless answers of Input and the
// touch and joystick handles a script keeps across frames on a real window.
#include <Common/EngineHarness.h>
#include <Common/InitializedWindowTest.h>
#include <Common/ScriptHarness.h>
#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Input/Controls.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/ScriptAPI/APITemplates.h>

#include <SDL2/SDL.h>

#include <angelscript.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// One row of the constant table. It pairs the name a script uses with two numbers the test
// requires to be equal: the engine's constant and the window system's constant.
struct ConstantRow
{
    // The exact name of the registered global property. The test compares it with the registered
    // name and pastes it into generated Report calls.
    const char* name_;
    /// The engine's own constant.
    int value_;
    /// The window system's number for the same thing, which the constant is defined to be.
    int windowSystemValue_;
};

// Builds a row from one suffix. For example, KEY(TAB) expands to {"KEY_TAB", KEY_TAB, SDLK_TAB}.
// It fits only constants whose window-system name shares the suffix; the others are written out in
// full in the table.
#define KEY(name) \
    { \
        "KEY_" #name, KEY_##name, SDLK_##name \
    }
// Same pattern for scancodes. For example, SCANCODE(A) gives {"SCANCODE_A", SCANCODE_A,
// SDL_SCANCODE_A}. Aliases such as SCANCODE_CTRL map to the left-hand key and are written out by
// hand.
#define SCANCODE(name) \
    { \
        "SCANCODE_" #name, SCANCODE_##name, SDL_SCANCODE_##name \
    }
// Same pattern for game controller buttons and axes. It pastes the suffix after CONTROLLER_ and
// SDL_CONTROLLER_.
#define CONTROLLER(name) \
    { \
        "CONTROLLER_" #name, CONTROLLER_##name, SDL_CONTROLLER_##name \
    }

/// Every constant of the area in the order scripts list them.
const ConstantRow constantRows[] = {
    {"MOUSEB_LEFT", MOUSEB_LEFT, SDL_BUTTON_LMASK},
    {"MOUSEB_MIDDLE", MOUSEB_MIDDLE, SDL_BUTTON_MMASK},
    {"MOUSEB_RIGHT", MOUSEB_RIGHT, SDL_BUTTON_RMASK},
    {"QUAL_SHIFT", QUAL_SHIFT, 1},
    {"QUAL_CTRL", QUAL_CTRL, 2},
    {"QUAL_ALT", QUAL_ALT, 4},
    {"QUAL_ANY", QUAL_ANY, 8},
    {"KEY_A", KEY_A, 'A'},
    {"KEY_B", KEY_B, 'B'},
    {"KEY_C", KEY_C, 'C'},
    {"KEY_D", KEY_D, 'D'},
    {"KEY_E", KEY_E, 'E'},
    {"KEY_F", KEY_F, 'F'},
    {"KEY_G", KEY_G, 'G'},
    {"KEY_H", KEY_H, 'H'},
    {"KEY_I", KEY_I, 'I'},
    {"KEY_J", KEY_J, 'J'},
    {"KEY_K", KEY_K, 'K'},
    {"KEY_L", KEY_L, 'L'},
    {"KEY_M", KEY_M, 'M'},
    {"KEY_N", KEY_N, 'N'},
    {"KEY_O", KEY_O, 'O'},
    {"KEY_P", KEY_P, 'P'},
    {"KEY_Q", KEY_Q, 'Q'},
    {"KEY_R", KEY_R, 'R'},
    {"KEY_S", KEY_S, 'S'},
    {"KEY_T", KEY_T, 'T'},
    {"KEY_U", KEY_U, 'U'},
    {"KEY_V", KEY_V, 'V'},
    {"KEY_W", KEY_W, 'W'},
    {"KEY_X", KEY_X, 'X'},
    {"KEY_Y", KEY_Y, 'Y'},
    {"KEY_Z", KEY_Z, 'Z'},
    KEY(0),
    KEY(1),
    KEY(2),
    KEY(3),
    KEY(4),
    KEY(5),
    KEY(6),
    KEY(7),
    KEY(8),
    KEY(9),
    KEY(BACKSPACE),
    KEY(TAB),
    KEY(RETURN),
    KEY(RETURN2),
    KEY(KP_ENTER),
    {"KEY_SHIFT", KEY_SHIFT, SDLK_LSHIFT},
    {"KEY_CTRL", KEY_CTRL, SDLK_LCTRL},
    {"KEY_ALT", KEY_ALT, SDLK_LALT},
    {"KEY_GUI", KEY_GUI, SDLK_LGUI},
    KEY(PAUSE),
    KEY(CAPSLOCK),
    {"KEY_ESC", KEY_ESC, SDLK_ESCAPE},
    KEY(SPACE),
    KEY(PAGEUP),
    KEY(PAGEDOWN),
    KEY(END),
    KEY(HOME),
    KEY(LEFT),
    KEY(UP),
    KEY(RIGHT),
    KEY(DOWN),
    KEY(SELECT),
    KEY(PRINTSCREEN),
    KEY(INSERT),
    KEY(DELETE),
    KEY(LGUI),
    KEY(RGUI),
    KEY(APPLICATION),
    KEY(KP_0),
    KEY(KP_1),
    KEY(KP_2),
    KEY(KP_3),
    KEY(KP_4),
    KEY(KP_5),
    KEY(KP_6),
    KEY(KP_7),
    KEY(KP_8),
    KEY(KP_9),
    KEY(KP_MULTIPLY),
    KEY(KP_PLUS),
    KEY(KP_MINUS),
    KEY(KP_PERIOD),
    KEY(KP_DIVIDE),
    KEY(F1),
    KEY(F2),
    KEY(F3),
    KEY(F4),
    KEY(F5),
    KEY(F6),
    KEY(F7),
    KEY(F8),
    KEY(F9),
    KEY(F10),
    KEY(F11),
    KEY(F12),
    KEY(F13),
    KEY(F14),
    KEY(F15),
    KEY(F16),
    KEY(F17),
    KEY(F18),
    KEY(F19),
    KEY(F20),
    KEY(F21),
    KEY(F22),
    KEY(F23),
    KEY(F24),
    KEY(NUMLOCKCLEAR),
    KEY(SCROLLLOCK),
    KEY(LSHIFT),
    KEY(RSHIFT),
    KEY(LCTRL),
    KEY(RCTRL),
    KEY(LALT),
    KEY(RALT),
    SCANCODE(UNKNOWN),
    {"SCANCODE_CTRL", SCANCODE_CTRL, SDL_SCANCODE_LCTRL},
    {"SCANCODE_SHIFT", SCANCODE_SHIFT, SDL_SCANCODE_LSHIFT},
    {"SCANCODE_ALT", SCANCODE_ALT, SDL_SCANCODE_LALT},
    {"SCANCODE_GUI", SCANCODE_GUI, SDL_SCANCODE_LGUI},
    SCANCODE(A),
    SCANCODE(B),
    SCANCODE(C),
    SCANCODE(D),
    SCANCODE(E),
    SCANCODE(F),
    SCANCODE(G),
    SCANCODE(H),
    SCANCODE(I),
    SCANCODE(J),
    SCANCODE(K),
    SCANCODE(L),
    SCANCODE(M),
    SCANCODE(N),
    SCANCODE(O),
    SCANCODE(P),
    SCANCODE(Q),
    SCANCODE(R),
    SCANCODE(S),
    SCANCODE(T),
    SCANCODE(U),
    SCANCODE(V),
    SCANCODE(W),
    SCANCODE(X),
    SCANCODE(Y),
    SCANCODE(Z),
    SCANCODE(1),
    SCANCODE(2),
    SCANCODE(3),
    SCANCODE(4),
    SCANCODE(5),
    SCANCODE(6),
    SCANCODE(7),
    SCANCODE(8),
    SCANCODE(9),
    SCANCODE(0),
    SCANCODE(RETURN),
    SCANCODE(ESCAPE),
    SCANCODE(BACKSPACE),
    SCANCODE(TAB),
    SCANCODE(SPACE),
    SCANCODE(MINUS),
    SCANCODE(EQUALS),
    SCANCODE(LEFTBRACKET),
    SCANCODE(RIGHTBRACKET),
    SCANCODE(BACKSLASH),
    SCANCODE(NONUSHASH),
    SCANCODE(SEMICOLON),
    SCANCODE(APOSTROPHE),
    SCANCODE(GRAVE),
    SCANCODE(COMMA),
    SCANCODE(PERIOD),
    SCANCODE(SLASH),
    SCANCODE(CAPSLOCK),
    SCANCODE(F1),
    SCANCODE(F2),
    SCANCODE(F3),
    SCANCODE(F4),
    SCANCODE(F5),
    SCANCODE(F6),
    SCANCODE(F7),
    SCANCODE(F8),
    SCANCODE(F9),
    SCANCODE(F10),
    SCANCODE(F11),
    SCANCODE(F12),
    SCANCODE(PRINTSCREEN),
    SCANCODE(SCROLLLOCK),
    SCANCODE(PAUSE),
    SCANCODE(INSERT),
    SCANCODE(HOME),
    SCANCODE(PAGEUP),
    SCANCODE(DELETE),
    SCANCODE(END),
    SCANCODE(PAGEDOWN),
    SCANCODE(RIGHT),
    SCANCODE(LEFT),
    SCANCODE(DOWN),
    SCANCODE(UP),
    SCANCODE(NUMLOCKCLEAR),
    SCANCODE(KP_DIVIDE),
    SCANCODE(KP_MULTIPLY),
    SCANCODE(KP_MINUS),
    SCANCODE(KP_PLUS),
    SCANCODE(KP_ENTER),
    SCANCODE(KP_1),
    SCANCODE(KP_2),
    SCANCODE(KP_3),
    SCANCODE(KP_4),
    SCANCODE(KP_5),
    SCANCODE(KP_6),
    SCANCODE(KP_7),
    SCANCODE(KP_8),
    SCANCODE(KP_9),
    SCANCODE(KP_0),
    SCANCODE(KP_PERIOD),
    SCANCODE(NONUSBACKSLASH),
    SCANCODE(APPLICATION),
    SCANCODE(POWER),
    SCANCODE(KP_EQUALS),
    SCANCODE(F13),
    SCANCODE(F14),
    SCANCODE(F15),
    SCANCODE(F16),
    SCANCODE(F17),
    SCANCODE(F18),
    SCANCODE(F19),
    SCANCODE(F20),
    SCANCODE(F21),
    SCANCODE(F22),
    SCANCODE(F23),
    SCANCODE(F24),
    SCANCODE(EXECUTE),
    SCANCODE(HELP),
    SCANCODE(MENU),
    SCANCODE(SELECT),
    SCANCODE(STOP),
    SCANCODE(AGAIN),
    SCANCODE(UNDO),
    SCANCODE(CUT),
    SCANCODE(COPY),
    SCANCODE(PASTE),
    SCANCODE(FIND),
    SCANCODE(MUTE),
    SCANCODE(VOLUMEUP),
    SCANCODE(VOLUMEDOWN),
    SCANCODE(KP_COMMA),
    SCANCODE(KP_EQUALSAS400),
    SCANCODE(INTERNATIONAL1),
    SCANCODE(INTERNATIONAL2),
    SCANCODE(INTERNATIONAL3),
    SCANCODE(INTERNATIONAL4),
    SCANCODE(INTERNATIONAL5),
    SCANCODE(INTERNATIONAL6),
    SCANCODE(INTERNATIONAL7),
    SCANCODE(INTERNATIONAL8),
    SCANCODE(INTERNATIONAL9),
    SCANCODE(LANG1),
    SCANCODE(LANG2),
    SCANCODE(LANG3),
    SCANCODE(LANG4),
    SCANCODE(LANG5),
    SCANCODE(LANG6),
    SCANCODE(LANG7),
    SCANCODE(LANG8),
    SCANCODE(LANG9),
    SCANCODE(ALTERASE),
    SCANCODE(SYSREQ),
    SCANCODE(CANCEL),
    SCANCODE(CLEAR),
    SCANCODE(PRIOR),
    SCANCODE(RETURN2),
    SCANCODE(SEPARATOR),
    SCANCODE(OUT),
    SCANCODE(OPER),
    SCANCODE(CLEARAGAIN),
    SCANCODE(CRSEL),
    SCANCODE(EXSEL),
    SCANCODE(KP_00),
    SCANCODE(KP_000),
    SCANCODE(THOUSANDSSEPARATOR),
    SCANCODE(DECIMALSEPARATOR),
    SCANCODE(CURRENCYUNIT),
    SCANCODE(CURRENCYSUBUNIT),
    SCANCODE(KP_LEFTPAREN),
    SCANCODE(KP_RIGHTPAREN),
    SCANCODE(KP_LEFTBRACE),
    SCANCODE(KP_RIGHTBRACE),
    SCANCODE(KP_TAB),
    SCANCODE(KP_BACKSPACE),
    SCANCODE(KP_A),
    SCANCODE(KP_B),
    SCANCODE(KP_C),
    SCANCODE(KP_D),
    SCANCODE(KP_E),
    SCANCODE(KP_F),
    SCANCODE(KP_XOR),
    SCANCODE(KP_POWER),
    SCANCODE(KP_PERCENT),
    SCANCODE(KP_LESS),
    SCANCODE(KP_GREATER),
    SCANCODE(KP_AMPERSAND),
    SCANCODE(KP_DBLAMPERSAND),
    SCANCODE(KP_VERTICALBAR),
    SCANCODE(KP_DBLVERTICALBAR),
    SCANCODE(KP_COLON),
    SCANCODE(KP_HASH),
    SCANCODE(KP_SPACE),
    SCANCODE(KP_AT),
    SCANCODE(KP_EXCLAM),
    SCANCODE(KP_MEMSTORE),
    SCANCODE(KP_MEMRECALL),
    SCANCODE(KP_MEMCLEAR),
    SCANCODE(KP_MEMADD),
    SCANCODE(KP_MEMSUBTRACT),
    SCANCODE(KP_MEMMULTIPLY),
    SCANCODE(KP_MEMDIVIDE),
    SCANCODE(KP_PLUSMINUS),
    SCANCODE(KP_CLEAR),
    SCANCODE(KP_CLEARENTRY),
    SCANCODE(KP_BINARY),
    SCANCODE(KP_OCTAL),
    SCANCODE(KP_DECIMAL),
    SCANCODE(KP_HEXADECIMAL),
    SCANCODE(LCTRL),
    SCANCODE(LSHIFT),
    SCANCODE(LALT),
    SCANCODE(LGUI),
    SCANCODE(RCTRL),
    SCANCODE(RSHIFT),
    SCANCODE(RALT),
    SCANCODE(RGUI),
    SCANCODE(MODE),
    SCANCODE(AUDIONEXT),
    SCANCODE(AUDIOPREV),
    SCANCODE(AUDIOSTOP),
    SCANCODE(AUDIOPLAY),
    SCANCODE(AUDIOMUTE),
    SCANCODE(MEDIASELECT),
    SCANCODE(WWW),
    SCANCODE(MAIL),
    SCANCODE(CALCULATOR),
    SCANCODE(COMPUTER),
    SCANCODE(AC_SEARCH),
    SCANCODE(AC_HOME),
    SCANCODE(AC_BACK),
    SCANCODE(AC_FORWARD),
    SCANCODE(AC_STOP),
    SCANCODE(AC_REFRESH),
    SCANCODE(AC_BOOKMARKS),
    SCANCODE(BRIGHTNESSDOWN),
    SCANCODE(BRIGHTNESSUP),
    SCANCODE(DISPLAYSWITCH),
    SCANCODE(KBDILLUMTOGGLE),
    SCANCODE(KBDILLUMDOWN),
    SCANCODE(KBDILLUMUP),
    SCANCODE(EJECT),
    SCANCODE(SLEEP),
    SCANCODE(APP1),
    SCANCODE(APP2),
    {"HAT_CENTER", HAT_CENTER, SDL_HAT_CENTERED},
    {"HAT_UP", HAT_UP, SDL_HAT_UP},
    {"HAT_RIGHT", HAT_RIGHT, SDL_HAT_RIGHT},
    {"HAT_DOWN", HAT_DOWN, SDL_HAT_DOWN},
    {"HAT_LEFT", HAT_LEFT, SDL_HAT_LEFT},
    CONTROLLER(BUTTON_A),
    CONTROLLER(BUTTON_B),
    CONTROLLER(BUTTON_X),
    CONTROLLER(BUTTON_Y),
    CONTROLLER(BUTTON_BACK),
    CONTROLLER(BUTTON_GUIDE),
    CONTROLLER(BUTTON_START),
    CONTROLLER(BUTTON_LEFTSTICK),
    CONTROLLER(BUTTON_RIGHTSTICK),
    CONTROLLER(BUTTON_LEFTSHOULDER),
    CONTROLLER(BUTTON_RIGHTSHOULDER),
    CONTROLLER(BUTTON_DPAD_UP),
    CONTROLLER(BUTTON_DPAD_DOWN),
    CONTROLLER(BUTTON_DPAD_LEFT),
    CONTROLLER(BUTTON_DPAD_RIGHT),
    CONTROLLER(AXIS_LEFTX),
    CONTROLLER(AXIS_LEFTY),
    CONTROLLER(AXIS_RIGHTX),
    CONTROLLER(AXIS_RIGHTY),
    CONTROLLER(AXIS_TRIGGERLEFT),
    CONTROLLER(AXIS_TRIGGERRIGHT),
};

#undef KEY
#undef SCANCODE
#undef CONTROLLER

/// A context with the subsystems scripts of the input area use, without a window: as a headless run has it.
class HeadlessInputScriptTest : public ::testing::Test
{
protected:
    // An ASSERT here aborts the test before its body runs. So each test can rely on a valid script
    // engine, a registered Input, and a harness whose registration succeeded.
    void SetUp() override
    {
        context_ = new Context();
        // The file system is registered before the resource cache. That way the cache can add the
        // temp directory as a resource directory.
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        // The temp directory is a resource directory, so files written into it during a test are
        // loadable by name.
        ASSERT_TRUE(cache_->AddResourceDir(String(temp_.Path().c_str())));
        // Input is registered without any window, which gives the headless answers the tests
        // check.
        context_->RegisterSubsystem(new Input(context_));
        script_ = new Script(context_);
        context_->RegisterSubsystem(script_);
        ASSERT_NE(script_->GetScriptEngine(), nullptr);
        // Captured right after the script subsystem is built and before the harness takes over the
        // message callback. It holds whatever the registration reported last; an empty string
        // means nothing was refused.
        registrationMessage_ = script_->GetLastMessage().CString();
        // The harness wraps the subsystem's own engine, so code it runs sees the full engine API
        // plus the harness's Report function.
        harness_ = std::make_unique<ScriptHarness>(script_->GetScriptEngine());
        ASSERT_TRUE(harness_->RegistrationOk());
        harness_->CaptureMessages();
    }

    // The order matters. The Script subsystem is removed first, then the harness, then the
    // context.
    void TearDown() override
    {
        // The script engine goes while the harness that receives its messages lives.
        context_->RemoveSubsystem<Script>();
        // The harness is destroyed only after the engine, so any message the engine emits while
        // shutting down still has a receiver.
        harness_.reset();
        // Dropping the context releases the remaining subsystems, Input, the cache and the file
        // system, once nothing else references it.
        context_.Reset();
    }

    /// Run the statements as the body of "void main()"; the reports joined with "|", or the exception.
    std::string Body(const std::string& body) { return harness_->RunBodyText(body); }

    // Declared first, so it is destroyed after every other member. The directory outlives the
    // cache that lists it as a resource directory.
    TempDirectory temp_;
    SharedPtr<Context> context_;
    // A raw pointer to a subsystem handed to context_ in SetUp. This fixture never deletes it.
    ResourceCache* cache_ = nullptr;
    // Also a raw pointer to a subsystem handed to the context. TearDown removes it through the
    // context rather than through this pointer.
    Script* script_ = nullptr;
    std::string registrationMessage_;
    std::unique_ptr<ScriptHarness> harness_;
};

/// Declarations of the Input class beyond the Object families, as scripts must find them.
const char* const inputDeclarations[] = {
    "int AddScreenJoystick(XMLFile@+ layoutFile = null, XMLFile@+ styleFile = null)", "bool RemoveScreenJoystick(int)",
    "bool RecordGesture()", "bool SaveGestures(File@+)", "bool SaveGestures(VectorBuffer&)",
    "bool SaveGesture(File@+, uint)", "bool SaveGesture(VectorBuffer&, uint)", "uint LoadGestures(File@+)",
    "uint LoadGestures(VectorBuffer&)", "bool RemoveGesture(uint)", "void RemoveAllGestures()",
    "int GetKeyFromName(const String&in) const", "int GetKeyFromScancode(int) const", "String GetKeyName(int) const",
    "int GetScancodeFromKey(int) const", "int GetScancodeFromName(const String&in) const",
    "String GetScancodeName(int) const", "void SetMouseVisible(bool enable, bool suppressEvent = false)",
    "void set_mouseVisible(bool)", "void ResetMouseVisible()", "bool get_mouseVisible() const",
    "void set_mouseGrabbed(bool)", "bool get_mouseGrabbed() const", "void set_mouseMode(MouseMode) const",
    "MouseMode get_mouseMode() const", "void set_screenJoystickVisible(int, bool)",
    "bool get_screenJoystickVisible(int)", "void set_screenKeyboardVisible(bool)",
    "bool get_screenKeyboardVisible() const", "bool get_screenKeyboardSupport() const", "void set_touchEmulation(bool)",
    "bool get_touchEmulation() const", "void set_toggleFullscreen(bool)", "bool get_toggleFullscreen() const",
    "bool get_keyDown(int) const", "bool get_keyPress(int) const", "bool get_scancodeDown(int) const",
    "bool get_scancodePress(int) const", "bool get_mouseButtonDown(int) const", "bool get_mouseButtonPress(int) const",
    "bool get_qualifierDown(int) const", "bool get_qualifierPress(int) const", "int get_qualifiers() const",
    "IntVector2 get_mousePosition() const", "const IntVector2& get_mouseMove() const", "int get_mouseMoveX() const",
    "int get_mouseMoveY() const", "int get_mouseMoveWheel() const", "uint get_numTouches() const",
    "TouchState@+ get_touches(uint) const", "uint get_numJoysticks() const", "JoystickState@+ get_joysticks(int)",
    "JoystickState@+ get_joysticksByIndex(uint)", "bool get_focus() const", "bool get_minimized() const"};

/// The properties of a registered type, in order: their declarations and offsets.
std::vector<std::pair<std::string, int>> PropertiesOf(asITypeInfo* type)
{
    // Collects pairs in index order. Comparing the whole vector checks the count, the order and
    // each offset at once.
    std::vector<std::pair<std::string, int>> properties;
    for (asUINT i = 0; i < type->GetPropertyCount(); ++i)
    {
        // Starts at -1, so a property whose offset is not written shows up as a mismatch instead
        // of reading an uninitialised value.
        int offset = -1;
        // Only the offset out-parameter is requested; the name and type come from the declaration
        // string on the next line.
        type->GetProperty(i, nullptr, nullptr, nullptr, nullptr, &offset);
        properties.emplace_back(type->GetPropertyDeclaration(i), offset);
    }
    return properties;
}

}

// Covers the registration of the whole input area: the types, every Input method in
// inputDeclarations, the global accessor, and the Input handle's use through its base classes.
TEST_F(HeadlessInputScriptTest, EveryRegistrationOfTheAreaIsAccepted)
{
    // A refused declaration reaches the message callback and invalidates the whole configuration.
    EXPECT_EQ(registrationMessage_, "");
    // Checks that the configuration as a whole is still valid, beyond each single lookup below.
    EXPECT_TRUE(script_->IsAPIValid());
    asIScriptEngine* engine = script_->GetScriptEngine();
    // A null type info means the type never registered, so every method lookup on it would fail as
    // well.
    for (const char* name : {"Controls", "MouseMode", "TouchState", "JoystickState", "Input"})
        EXPECT_NE(engine->GetTypeInfoByName(name), nullptr) << name;
    asITypeInfo* input = engine->GetTypeInfoByName("Input");
    ASSERT_NE(input, nullptr);
    // Each declaration must resolve exactly, including parameter names that are not part of the
    // signature, default arguments and constness. A mismatch in any of these makes GetMethodByDecl
    // return null.
    for (const char* declaration : inputDeclarations)
        EXPECT_NE(input->GetMethodByDecl(declaration), nullptr) << declaration;
    // Scripts reach the subsystem through the global property accessor "input", which is this
    // function.
    EXPECT_NE(engine->GetGlobalFunctionByDecl("Input@+ get_input()"), nullptr);
    // Assigning to Object@ and RefCounted@ and casting back checks the upcasts and the downcast
    // behaviour. "back is i" is true only if the cast returns the same object.
    EXPECT_EQ(Body("Input@ i = input; Object@ o = i; RefCounted@ r = i; Input@ back = cast<Input>(o);"
                   "Report(back is i); Report(i.typeName); Report(input.refs > 0);"),
        "true|Input|true");
}

// A script-side value type must match the C++ record byte for byte. Otherwise scripts and engine
// code read and write at different places.
TEST_F(HeadlessInputScriptTest, RecordsHaveThisBuildsLayout)
{
    asIScriptEngine* engine = script_->GetScriptEngine();
    asITypeInfo* controls = engine->GetTypeInfoByName("Controls");
    ASSERT_NE(controls, nullptr);
    // Never the 28 bytes of a 32-bit build: the extra data map is larger here.
    EXPECT_EQ(controls->GetSize(), sizeof(Controls));
    EXPECT_GT(sizeof(Controls), 28u);
    // Rejects any flag bit outside the set AngelScript accepts.
    EXPECT_EQ(controls->GetFlags() & ~asOBJ_MASK_VALID_FLAGS, 0u);
    // Requires every flag that ValueTypeFlags derives for Controls. The registered type may carry
    // more, but none may be missing.
    EXPECT_EQ(controls->GetFlags() & ValueTypeFlags<Controls>(), ValueTypeFlags<Controls>());
    using Properties = std::vector<std::pair<std::string, int>>;
    // The four properties must appear in this order and at the C++ offsets asOFFSET computes. A
    // wrong offset would make a script field alias a different member.
    EXPECT_EQ(PropertiesOf(controls),
        (Properties{{"uint buttons", (int)asOFFSET(Controls, buttons_)}, {"float yaw", (int)asOFFSET(Controls, yaw_)},
            {"float pitch", (int)asOFFSET(Controls, pitch_)},
            {"VariantMap extraData", (int)asOFFSET(Controls, extraData_)}}));

    asITypeInfo* touch = engine->GetTypeInfoByName("TouchState");
    ASSERT_NE(touch, nullptr);
    // TouchState is a reference type. Scripts hold handles to engine-owned state rather than
    // copies.
    EXPECT_EQ(touch->GetFlags() & asOBJ_REF, (asDWORD)asOBJ_REF);
    // All properties are const, so scripts can read touch data through a handle but not change the
    // engine's state.
    EXPECT_EQ(PropertiesOf(touch),
        (Properties{{"const int touchID", (int)asOFFSET(TouchState, touchID_)},
            {"const IntVector2 position", (int)asOFFSET(TouchState, position_)},
            {"const IntVector2 lastPosition", (int)asOFFSET(TouchState, lastPosition_)},
            {"const IntVector2 delta", (int)asOFFSET(TouchState, delta_)},
            {"const float pressure", (int)asOFFSET(TouchState, pressure_)}}));

    // JoystickState exposes only its name and id as direct properties. The test's other reads,
    // such as numButtons and buttonDown, go through accessors.
    asITypeInfo* joystick = engine->GetTypeInfoByName("JoystickState");
    ASSERT_NE(joystick, nullptr);
    EXPECT_EQ(PropertiesOf(joystick),
        (Properties{{"const String name", (int)asOFFSET(JoystickState, name_)},
            {"const int joystickID", (int)asOFFSET(JoystickState, joystickID_)}}));
    // Scripts receive handles from Input only.
    EXPECT_EQ(touch->GetFactoryCount(), 0u);
    // With no factory, a script cannot write JoystickState() or TouchState(). Such a call fails to
    // compile.
    EXPECT_EQ(joystick->GetFactoryCount(), 0u);
}

// Checks all constants of the area three ways. Each constant must equal the window system's value,
// be registered as a const int at consecutive global indices in table order, and read back the
// same value from a script.
TEST_F(HeadlessInputScriptTest, ConstantsInOrderWithTheirValues)
{
    // A fixed count, so a row added to or dropped from the table shows up even if the registration
    // changed in the same way.
    ASSERT_EQ(std::size(constantRows), 389u);
    asIScriptEngine* engine = script_->GetScriptEngine();
    // The index lookup assumes the constants are registered contiguously starting at MOUSEB_LEFT.
    // Every later row is read at first + i.
    const int first = engine->GetGlobalPropertyIndexByName("MOUSEB_LEFT");
    ASSERT_GE(first, 0);
    // Ensures first + i stays within the engine's global property count for every row before
    // indexing.
    ASSERT_GE(engine->GetGlobalPropertyCount(), first + std::size(constantRows));
    std::string body;
    for (size_t i = 0; i < std::size(constantRows); ++i)
    {
        const ConstantRow& row = constantRows[i];
        // Checks the C++ constants themselves, independently of the script registration.
        EXPECT_EQ(row.value_, row.windowSystemValue_) << row.name_;
        const char* name = nullptr;
        int typeId = 0;
        bool isConst = false;
        void* pointer = nullptr;
        // The name, type id, constness and address come back through out-parameters. The namespace
        // and access mask are not requested.
        engine->GetGlobalPropertyByIndex((asUINT)(first + i), &name, nullptr, &typeId, &isConst, nullptr, &pointer);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(std::string(name), row.name_);
        EXPECT_EQ(typeId, asTYPEID_INT32) << row.name_;
        EXPECT_TRUE(isConst) << row.name_;
        ASSERT_NE(pointer, nullptr);
        // Reads the value through the registered address, which is the storage scripts read.
        EXPECT_EQ(*static_cast<const int*>(pointer), row.value_) << row.name_;
        // Builds one Report line per row, so a single script run reads every constant in table
        // order.
        body += std::string("Report(") + row.name_ + ");\n";
    }

    // What scripts read.
    const ScriptRun run = harness_->Run("void main()\n{\n" + body + "}\n");
    // On failure, the exception text and the collected compiler messages are printed.
    ASSERT_TRUE(run.Finished()) << run.exception_ << Join(run.messages_);
    // One report per row. A missing report would shift every later comparison.
    ASSERT_EQ(run.reports_.size(), std::size(constantRows));
    for (size_t i = 0; i < std::size(constantRows); ++i)
        EXPECT_EQ(run.reports_[i], std::to_string(constantRows[i].value_)) << constantRows[i].name_;

    struct Case
    {
        const char* body_;
        const char* result_;
    };
    // Spot checks with literal numbers. KEY_F1 is 1073741882, that is 2^30 + 58, and the window
    // test below reports 58 as F1's scancode. HAT_UP + HAT_RIGHT gives 3 because the hat values
    // are bit flags. KEY_SHIFT equals KEY_LSHIFT because the table maps both to SDLK_LSHIFT.
    const Case cases[] = {
        {"Report(KEY_A); Report(KEY_ESC); Report(KEY_F1); Report(KEY_SHIFT == KEY_LSHIFT);", "65|27|1073741882|true"},
        {"Report(SCANCODE_CTRL); Report(SCANCODE_CTRL == SCANCODE_LCTRL); Report(SCANCODE_APP2);", "224|true|284"},
        {"Report(HAT_UP + HAT_RIGHT); Report(CONTROLLER_AXIS_TRIGGERRIGHT);", "3|5"},
        {"Report(int(MM_ABSOLUTE)); Report(int(MM_RELATIVE)); Report(int(MM_WRAP));", "0|1|2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Body(c.body_), c.result_) << c.body_;
    // Constants stay constant.
    EXPECT_FALSE(harness_->Compiles("void main() { KEY_A = 1; }"));
}

// Each case runs as its own main(), so no Controls state carries over from one case to the next.
TEST_F(HeadlessInputScriptTest, ControlsValues)
{
    struct Case
    {
        const char* body_;
        const char* result_;
    };
    // In the Set case, 7 sets bits 1, 2 and 4; clearing 2 leaves 5. IsDown(6) is true because bit
    // 4 of 6 is held. In the IsPressed case, now holds 3 and before holds 1: mask 1 gives false, 2
    // gives true, and 3 gives false because bit 1 was already held.
    const Case cases[] = {
        {"Controls c; Report(c.buttons); Report(c.yaw); Report(c.pitch); Report(c.extraData.length);", "0|0|0|0"},
        // Set with false clears only the given bits.
        {"Controls c; c.Set(7, true); c.Set(2, false); Report(c.buttons); Report(c.IsDown(2)); Report(c.IsDown(6));",
            "5|false|true"},
        // A button held in both snapshots is no press.
        {"Controls now; Controls before; now.Set(3, true); before.Set(1, true);"
         "Report(now.IsPressed(1, before)); Report(now.IsPressed(2, before)); Report(now.IsPressed(3, before));",
            "false|true|false"},
        {"Controls c; c.buttons = 9; c.yaw = 1.5; c.pitch = -2; c.extraData[\"a\"] = 1; c.Reset();"
         "Report(c.buttons); Report(c.yaw); Report(c.pitch); Report(c.extraData.length);",
            "0|0|0|0"},
        // Copies take all four fields.
        {"Controls c; c.buttons = 6; c.yaw = 10; c.pitch = 20; c.extraData[\"speed\"] = 2.5f;"
         "Controls d(c); c.extraData[\"speed\"] = 1.0f;"
         "Report(d.buttons); Report(d.yaw); Report(d.pitch); Report(d.extraData[\"speed\"].GetFloat());",
            "6|10|20|2.5"},
        // Assignment replaces the extra data entirely.
        {"Controls c; c.extraData[\"kept\"] = 1; Controls d; d.extraData[\"gone\"] = 2; d.extraData[\"also\"] = 3;"
         "d = c; Report(d.extraData.length); Report(d.extraData.Contains(\"gone\")); Report(d.extraData[\"kept\"].GetInt());",
            "1|false|1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Body(c.body_), c.result_) << c.body_;
}

// Builds 500 values, each with a four-entry map, in arrays and script locals. Every copy and
// assignment goes through blocks of the registered size, so a short registration would corrupt
// memory here.
TEST_F(HeadlessInputScriptTest, ManyControlsValuesWithExtraDataCopyWithoutOverrun)
{
    // Script-local values, array elements and copies all live in blocks of the registered size: a size short of
    // the record's would let the extra data map write past them.
    const std::string code = R"(
Controls Make(int i)
{
    Controls c;
    c.buttons = uint(i);
    c.yaw = float(i);
    c.pitch = -float(i);
    for (int k = 0; k < 4; ++k)
        c.extraData["key" + k] = i * 10 + k;
    return c;
}

void main()
{
    Array<Controls> values;
    for (int i = 0; i < 500; ++i)
        values.Push(Make(i));
    Array<Controls> copies = values;
    Controls previous;
    int pressed = 0;
    for (uint i = 0; i < copies.length; ++i)
    {
        Controls local = copies[i];
        local.extraData["extra"] = true;
        copies[i] = local;
        if (local.IsPressed(1, previous))
            ++pressed;
        previous = local;
    }
    int sum = 0;
    for (uint i = 0; i < copies.length; ++i)
        sum += copies[i].extraData["key3"].GetInt() + int(copies[i].buttons);
    Report(copies.length);
    Report(copies[499].extraData.length);
    Report(values[499].extraData.length);
    Report(copies[123].yaw);
    Report(pressed);
    Report(sum);
}
)";
    // pressed is 250. IsPressed(1, previous) is true only when bit 1 is set now and was clear in
    // the value before. That holds for each odd i, whose predecessor is even.
    const ScriptRun run = harness_->Run(code);
    // values[499] reports 4 keys while copies[499] reports 5. Adding "extra" to the copies left
    // the originals' maps unchanged.
    ASSERT_TRUE(run.Finished()) << run.exception_ << Join(run.messages_);
    // sum of (i * 10 + 3) + i over 0..499 = 11 * 124750 + 1500
    EXPECT_EQ(run.reports_, Split("500|5|4|123|250|1373750"));
}

// With no window, Input answers every query with its empty or default state. Missing touches and
// joysticks come back as null handles, which fail on use.
TEST_F(HeadlessInputScriptTest, HeadlessAnswers)
{
    struct Case
    {
        const char* body_;
        const char* result_;
    };
    // Cases expecting "!Null pointer access" dereference a null handle and must end with that
    // script exception. The screen joystick and screen keyboard setters take effect nowhere, so
    // their getters still report false.
    const Case cases[] = {
        {"Report(input.focus); Report(input.minimized); Report(input.numTouches); Report(input.numJoysticks);",
            "false|false|0|0"},
        // There is no such touch or joystick: null handles, which scripts must test.
        {"Report(input.touches[0] is null); Report(input.joysticks[0] is null);"
         "Report(input.joysticksByIndex[0] is null);",
            "true|true|true"},
        {"TouchState@ t = input.touches[0]; Report(t.touchID);", "!Null pointer access"},
        {"JoystickState@ j = input.joysticksByIndex[0]; Report(j.numButtons);", "!Null pointer access"},
        // No on-screen joystick can be built: the answers for one that is none.
        {"Report(input.AddScreenJoystick()); Report(input.AddScreenJoystick(XMLFile(), null));"
         "Report(input.RemoveScreenJoystick(0)); input.screenJoystickVisible[0] = true;"
         "Report(input.screenJoystickVisible[0]);",
            "-1|-1|false|false"},
        // Null files give false and 0; without a touch device nothing is recorded, saved or loaded.
        {"File@ none; Report(input.SaveGestures(none)); Report(input.SaveGesture(none, 1));"
         "Report(input.LoadGestures(none));",
            "false|false|0"},
        {"VectorBuffer b; Report(input.SaveGestures(b)); Report(input.SaveGesture(b, 1)); Report(input.LoadGestures(b));"
         "Report(input.RecordGesture()); Report(input.RemoveGesture(1)); input.RemoveAllGestures();",
            "false|false|0|false|false"},
        {"Report(input.keyDown[KEY_A]); Report(input.keyPress[KEY_A]); Report(input.scancodeDown[SCANCODE_A]);"
         "Report(input.scancodePress[SCANCODE_A]); Report(input.mouseButtonDown[MOUSEB_LEFT]);"
         "Report(input.mouseButtonPress[MOUSEB_LEFT]); Report(input.qualifierDown[QUAL_SHIFT]);"
         "Report(input.qualifierPress[QUAL_SHIFT]); Report(input.qualifiers);",
            "false|false|false|false|false|false|false|false|0"},
        {"Report(input.mousePosition.x); Report(input.mouseMove.y); Report(input.mouseMoveX); Report(input.mouseMoveY);"
         "Report(input.mouseMoveWheel);",
            "0|0|0|0|0"},
        {"input.mouseMode = MM_WRAP; Report(int(input.mouseMode)); input.mouseMode = MM_ABSOLUTE;"
         "Report(int(input.mouseMode));",
            "2|0"},
        {"input.mouseVisible = true; Report(input.mouseVisible); input.SetMouseVisible(false, true);"
         "Report(input.mouseVisible); input.ResetMouseVisible(); Report(input.mouseVisible);",
            "true|false|true"},
        {"input.mouseGrabbed = true; Report(input.mouseGrabbed); input.mouseGrabbed = false;"
         "input.toggleFullscreen = false; Report(input.toggleFullscreen); input.toggleFullscreen = true;"
         "input.touchEmulation = true; Report(input.touchEmulation); input.touchEmulation = false;",
            "true|false|true"},
        {"input.screenKeyboardVisible = true; Report(input.screenKeyboardVisible);"
         "Report(input.screenKeyboardSupport);",
            "false|false"},
        {"Report(input.GetScancodeFromName(\"Space\") == SCANCODE_SPACE); Report(input.GetScancodeName(SCANCODE_A));"
         "Report(input.GetKeyFromName(\"F1\") == KEY_F1); Report(input.GetKeyName(KEY_F1));",
            "true|A|true|F1"},
    };
    // Each case runs in a fresh main(). Settings left changed by one case, such as the mouse mode,
    // are still present on the same Input for the next case.
    for (const Case& c : cases)
        EXPECT_EQ(Body(c.body_), c.result_) << c.body_;
}

namespace
{

/// A script file that keeps handles to input state and reads through them.
const char* const KEEP_SCRIPT = R"(
TouchState@ keptTouch;
JoystickState@ keptJoystick;

void KeepTouch() { @keptTouch = input.touches[0]; Report(keptTouch is null); }
void KeepJoystick() { @keptJoystick = input.joysticksByIndex[0]; Report(keptJoystick is null); }

void WindowSystem()
{
    Report(input.focus);
    Report(input.GetScancodeFromKey(KEY_F1));
    Report(input.GetKeyFromScancode(SCANCODE_RETURN) == KEY_RETURN);
    Report(input.GetKeyFromScancode(SCANCODE_A));
}

void ReadTouch()
{
    Report(keptTouch.touchID);
    // Through engine code too, where the sanitizer sees every read of the state.
    Report(keptTouch.position.ToString());
    Report(keptTouch.lastPosition.ToString());
    Report(keptTouch.delta.ToString());
    Report(keptTouch.pressure);
    Report(input.numTouches);
}

void ReadJoystick()
{
    Report(keptJoystick.name);
    Report(keptJoystick.joystickID);
    Report(keptJoystick.controller);
    Report(keptJoystick.numButtons);
    Report(keptJoystick.numAxes);
    Report(keptJoystick.numHats);
    Report(keptJoystick.buttonDown[1]);
    Report(keptJoystick.buttonPress[7]);
    Report(keptJoystick.axisPosition[0]);
    Report(keptJoystick.hatPosition[0]);
    Report(input.numJoysticks);
}
)";

/// An engine with a window, its input, and the script subsystem running a script file that keeps handles.
class InputScriptWindowTest : public InitializedWindowTest
{
protected:
    // Each early return after the base SetUp avoids building the script subsystem on a context
    // that failed to initialise.
    void SetUp() override
    {
        InitializedWindowTest::SetUp();
        // An ASSERT inside the base SetUp only ends that function, so the fatal failure is checked
        // here.
        if (HasFatalFailure())
            return;
        // Written under Data/ and loaded at the end of SetUp as "Keep.as", so it is found through
        // the resource directory that Data/ is part of.
        dir_.WriteFile("Data/Keep.as", KEEP_SCRIPT);
        Focus();
        // Focus() can also fail fatally. Without focus, the first report of WindowSystem would not
        // be true.
        if (HasFatalFailure())
            return;
        script_ = new Script(context_);
        context_->RegisterSubsystem(script_);
        // This fixture uses no harness object, so Report is registered directly on the subsystem's
        // engine before the script file compiles.
        ASSERT_TRUE(ScriptHarness::RegisterReport(script_->GetScriptEngine()));
        // Loading through the cache compiles Keep.as on the engine that now has Report registered.
        file_ = context_->GetSubsystem<ResourceCache>()->GetResource<ScriptFile>("Keep.as");
        ASSERT_NE(file_, nullptr);
    }

    // Releases in a set order: the script file's handles first, then the cache's resources, then
    // the script subsystem, and finally the window and engine of the base fixture.
    void TearDown() override
    {
        // The script file lets go of its handles before the engine goes.
        file_.Reset();
        // context_ can be null if the base SetUp failed, and then there is nothing to release
        // here.
        if (context_)
        {
            // The forced release frees cached resources, including the script file, while the
            // script engine still exists.
            context_->GetSubsystem<ResourceCache>()->ReleaseAllResources(true);
            context_->RemoveSubsystem<Script>();
        }
        InitializedWindowTest::TearDown();
    }

    /// Run a function of the script file; its reports joined with "|".
    std::string Call(const char* declaration)
    {
        // Report appends to whatever currentReports_ points at, so the reports collect in this
        // local vector.
        std::vector<std::string> reports;
        ScriptHarness::currentReports_ = &reports;
        const bool ran = file_->Execute(declaration);
        // The pointer is cleared before the vector goes out of scope, so a later Report never
        // writes to a dead vector.
        ScriptHarness::currentReports_ = nullptr;
        // A failed Execute leaves "not run" at the front, so the comparison fails with a visible
        // reason.
        std::string text = ran ? "" : "not run";
        for (size_t i = 0; i < reports.size(); ++i)
            text += (i ? "|" : "") + reports[i];
        // For example, reports {"true", "58"} give "true|58", and no reports give an empty string.
        return text;
    }

    Script* script_ = nullptr;
    SharedPtr<ScriptFile> file_;
};

}

// F1's scancode is 58, and SCANCODE_RETURN maps back to KEY_RETURN. SCANCODE_A maps to 97, a
// lowercase letter, while KEY_A is 65.
TEST_F(InputScriptWindowTest, FocusAndTheKeyMapOfTheWindowSystem)
{
    // The key map exists once the window system runs; its lookups convert no letters (97, not KEY_A).
    EXPECT_EQ(Call("void WindowSystem()"), "true|58|true|97");
}

// Keeps a handle while the touch is live, ends the touch, then starts a new finger on the same
// touch index. Reading through the old handle must still give the ended touch's last values, not
// the new finger's.
TEST_F(InputScriptWindowTest, AKeptTouchHandleReadsItsLastStateAfterTheTouchEnded)
{
    // A 320 x 240 window: (0.5, 0.25) is (160, 60).
    ASSERT_TRUE(PushFinger(SDL_FINGERDOWN, 100, 0.5f, 0.25f));
    // The finger event is pushed before the frame, and the frame processes it into Input.
    engine_->RunFrame();
    ASSERT_EQ(input_->GetNumTouches(), 1u);
    // "false" means the handle is not null, so the script now holds the live touch.
    EXPECT_EQ(Call("void KeepTouch()"), "false");

    // Motion to (0.25, 0.5) in the 320 x 240 window is (80, 120), with pressure 0.75. The up event
    // ends the touch at the same point.
    ASSERT_TRUE(PushFinger(SDL_FINGERMOTION, 100, 0.25f, 0.5f, 0.0f, 0.0f, 0.75f));
    ASSERT_TRUE(PushFinger(SDL_FINGERUP, 100, 0.25f, 0.5f, 0.0f, 0.0f, 0.75f));
    engine_->RunFrame();
    // The touch is gone from Input, but the script's handle is not reset.
    ASSERT_EQ(input_->GetNumTouches(), 0u);

    // Later frames, and a new finger on the same touch index: the handle still reads the ended touch.
    engine_->RunFrame();
    ASSERT_TRUE(PushFinger(SDL_FINGERDOWN, 200, 0.75f, 0.5f, 0.0f, 0.0f, 0.75f));
    engine_->RunFrame();
    ASSERT_EQ(input_->GetNumTouches(), 1u);
    EXPECT_EQ(input_->GetTouch(0)->touchID_, 0);
    // Expects the old touch's values: position 80 120, last position 160 60, delta -80 60 = (80 -
    // 160, 120 - 60), and pressure 0.75. Only numTouches, 1, reflects the new finger.
    EXPECT_EQ(Call("void ReadTouch()"), "0|80 120|160 60|-80 60|0.75|1");
}

// A virtual joystick is attached, kept through a script handle, and then detached. The handle must
// still read the state it had at detach time.
TEST_F(InputScriptWindowTest, AKeptJoystickHandleReadsItsLastStateAfterTheJoystickClosed)
{
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = 2;
    desc.nbuttons = 3;
    desc.nhats = 1;
    desc.name = "Kept Stick";
    // Attaching needs the described counts: 2 axes, 3 buttons and 1 hat. The test aborts with the
    // window system's error text if attaching fails.
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    // The instance id, not the device index, is what Input keys joysticks by and what the script
    // reports as joystickID.
    const int id = SDL_JoystickGetDeviceInstanceID(index);
    engine_->RunFrame();
    // Two frames pass before the joystick count is checked. The test expects the joystick to be
    // open in Input after them.
    engine_->RunFrame();
    ASSERT_EQ(input_->GetNumJoysticks(), 1u);
    // Presses button 1 on the opened device. The next frame brings the press into Input's state.
    SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(input_->GetJoystick(id)->joystick_), 1, SDL_PRESSED);
    engine_->RunFrame();
    // "false" means the handle is not null, so the script keeps the joystick while it is open.
    EXPECT_EQ(Call("void KeepJoystick()"), "false");

    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    engine_->RunFrame();
    // After detaching, two more frames run; afterwards Input must have no joysticks, while the
    // script still holds its handle.
    engine_->RunFrame();
    ASSERT_EQ(input_->GetNumJoysticks(), 0u);
    // Expected reads are name, id, false for controller, then counts 3 buttons, 2 axes and 1 hat.
    // Next come buttonDown[1], false for buttonPress[7] beyond the 3 buttons, axis and hat 0, and
    // numJoysticks 0.
    const std::string read = Call("void ReadJoystick()");
    // The button may have been let go as the device went; the rest is as it was.
    EXPECT_TRUE(read == "Kept Stick|" + std::to_string(id) + "|false|3|2|1|true|false|0|0|0" ||
        read == "Kept Stick|" + std::to_string(id) + "|false|3|2|1|false|false|0|0|0")
        << read;
}
