// Input on a real window: window-system events pushed into SDL's queue and translated during frames.
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <Common/EngineHarness.h>
#include <Common/InitializedWindowTest.h>

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

using Names = std::vector<std::string>;

// The event names handed to the recorder in SetUp; the expected name lists in these tests are
// drawn from them.
const std::vector<std::string> INPUT_EVENTS{"KeyDown", "KeyUp", "TextInput", "MouseButtonDown", "MouseButtonUp",
    "MouseMove", "MouseWheel", "InputFocus", "ExitRequested", "DropFile", "ScreenMode", "WindowPos", "MouseModeChanged",
    "MouseVisibleChanged", "TouchBegin", "TouchMove", "TouchEnd", "GestureRecorded", "GestureInput", "MultiGesture"};

// Each helper wraps a push into SDL's event queue in ASSERT_TRUE, so a failed push fails the test.
// A fatal assertion returns only from the helper, so the calling test carries on after it.
void Key(int sym, int scancode, bool down, bool repeat = false) { ASSERT_TRUE(PushKey(sym, scancode, down, repeat)); }

void Button(int button, bool down) { ASSERT_TRUE(PushMouseButton(button, down)); }

void Wheel(int y) { ASSERT_TRUE(PushMouseWheel(y)); }

void Text(const char* text) { ASSERT_TRUE(PushTextInput(text)); }

void WindowEvent(int windowEvent) { ASSERT_TRUE(PushWindowEvent(windowEvent)); }

void Type(unsigned type) { ASSERT_TRUE(PushEventType(type)); }

/// A finger event at a normalised position, from a touch device of its own unless given one.
void Finger(unsigned type, long long fingerID, float x, float y, float dx = 0.0f, float dy = 0.0f,
    float pressure = 0.5f, long long touchID = 7)
{
    // The default touch device 7 keeps these fingers apart from SDL_MOUSE_TOUCHID, which
    // FingerEdgeCases passes explicitly.
    ASSERT_TRUE(PushFinger(type, fingerID, x, y, dx, dy, pressure, touchID));
}

// Fixture for a focused window with a recorder subscribed to INPUT_EVENTS. The window, engine_,
// input_ and context_ come from InitializedWindowTest.
class InputTest : public InitializedWindowTest
{
protected:
    void SetUp() override
    {
        InitializedWindowTest::SetUp();
        // Returning after a fatal failure skips the rest of the setup; gtest still calls TearDown.
        if (HasFatalFailure())
            return;
        // Focus runs before the recorder is created, so whatever it sends is in no test's records.
        Focus();
        if (HasFatalFailure())
            return;
        recorder_ = new EventRecorder(context_, INPUT_EVENTS);
    }

    void TearDown() override
    {
        // Released first, the reverse of SetUp, where it was created after the base class had set
        // up.
        recorder_.Reset();
        InitializedWindowTest::TearDown();
    }

    /// Run a frame and return the input events it sent, dropping the measured motion of the hidden cursor.
    std::vector<std::string> Frame()
    {
        // Clearing first limits the result to what this one RunFrame sent. records_ then holds the
        // same events, in the same order, for detailed checks.
        recorder_->Clear();
        engine_->RunFrame();
        return recorder_->Names();
    }

    /// Warp the cursor within the window and wait until the window system reports it there.
    bool MoveCursor(const IntVector2& position)
    {
        // Without a window manager, mouse focus comes from the pointer entering the window.
        PumpUntil([this] { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_MOUSE_FOCUS) != 0; });
        // Warped only after mouse focus. The first wait's result is ignored, and the second wait,
        // on the engine's own mouse position, decides the return value.
        SDL_WarpMouseInWindow(Window(), position.x, position.y);
        return PumpUntil([this, position] { return input_->GetMousePosition() == position; });
    }

    /// The events a call sends, outside any frame.
    Names During(const std::function<void()>& call)
    {
        // Like Frame but without running a frame: it catches the events a call sends at once.
        recorder_->Clear();
        call();
        return recorder_->Names();
    }

    // Created in SetUp for each test; tests index records_ in the same order as the names Frame
    // and During return.
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(InputTest, KeyPressIsHeldUntilReleased)
{
    Key(SDLK_a, SDL_SCANCODE_A, true);
    // One key down in one frame gives one KeyDown. Raw carries the scancode, and Buttons and
    // Qualifiers are 0 because nothing else is held.
    ASSERT_EQ(Frame(), Names{"KeyDown"});
    const auto& down = recorder_->records_[0];
    EXPECT_EQ(down.Get("Key").GetInt(), KEY_A);
    EXPECT_EQ(down.Get("Scancode").GetInt(), SCANCODE_A);
    EXPECT_EQ(down.Get("Raw").GetInt(), SCANCODE_A);
    EXPECT_EQ(down.Get("Buttons").GetInt(), 0);
    EXPECT_EQ(down.Get("Qualifiers").GetInt(), 0);
    EXPECT_FALSE(down.Get("Repeat").GetBool());
    EXPECT_TRUE(down.Has("Repeat"));
    // Lower and upper case ask for the same key.
    EXPECT_TRUE(input_->GetKeyDown('a'));
    EXPECT_TRUE(input_->GetKeyDown('A'));
    EXPECT_TRUE(input_->GetKeyPress('a'));
    EXPECT_TRUE(input_->GetScancodeDown(SCANCODE_A));
    EXPECT_TRUE(input_->GetScancodePress(SCANCODE_A));

    // A frame without events keeps the key down but ends the press: press flags last only for the
    // frame in which the key went down.
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(input_->GetKeyDown(KEY_A));
    EXPECT_FALSE(input_->GetKeyPress(KEY_A));
    EXPECT_FALSE(input_->GetScancodePress(SCANCODE_A));

    Key(SDLK_a, SDL_SCANCODE_A, false);
    ASSERT_EQ(Frame(), Names{"KeyUp"});
    EXPECT_EQ(recorder_->records_[0].Get("Key").GetInt(), KEY_A);
    EXPECT_FALSE(recorder_->records_[0].Has("Repeat"));
    EXPECT_FALSE(input_->GetKeyDown(KEY_A));
    EXPECT_FALSE(input_->GetScancodeDown(SCANCODE_A));

    // A release of a key that is not down sends nothing.
    Key(SDLK_b, SDL_SCANCODE_B, false);
    EXPECT_TRUE(Frame().empty());
}

TEST_F(InputTest, AutoRepeatIsNoPressButPressesTheScancode)
{
    Key(SDLK_x, SDL_SCANCODE_X, true);
    Frame();
    // The window system's repeats, with and without its repeat mark.
    Key(SDLK_x, SDL_SCANCODE_X, true, true);
    Key(SDLK_x, SDL_SCANCODE_X, true);
    // Both pushes arrive as repeats: a KeyDown for a key already held counts as a repeat whether
    // or not SDL marked it.
    ASSERT_EQ(Frame(), (Names{"KeyDown", "KeyDown"}));
    EXPECT_TRUE(recorder_->records_[0].Get("Repeat").GetBool());
    EXPECT_TRUE(recorder_->records_[1].Get("Repeat").GetBool());
    EXPECT_FALSE(input_->GetKeyPress(KEY_X));
    // Letter scancodes run consecutively from SCANCODE_A, so adding 'x' - 'a' = 23 gives the
    // scancode of X. A repeat sets the scancode press although the key press stays false.
    EXPECT_TRUE(input_->GetScancodePress(SCANCODE_A + ('x' - 'a')));
    EXPECT_TRUE(input_->GetKeyDown(KEY_X));
}

TEST_F(InputTest, QualifiersFollowEitherKeyOfAPair)
{
    struct Case
    {
        int sym;
        int scancode;
        int qualifier;
    };
    const Case cases[] = {
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, QUAL_SHIFT},
        {SDLK_RSHIFT, SDL_SCANCODE_RSHIFT, QUAL_SHIFT},
        {SDLK_LCTRL, SDL_SCANCODE_LCTRL, QUAL_CTRL},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, QUAL_CTRL},
        {SDLK_LALT, SDL_SCANCODE_LALT, QUAL_ALT},
        {SDLK_RALT, SDL_SCANCODE_RALT, QUAL_ALT},
    };
    for (const Case& c : cases)
    {
        // SCOPED_TRACE labels any failure with the key code of the current case.
        SCOPED_TRACE(c.sym);
        Key(c.sym, c.scancode, true);
        Key(SDLK_q, SDL_SCANCODE_Q, true);
        // The modifier's own KeyDown already includes its qualifier, and the following Q's KeyDown
        // does too.
        ASSERT_EQ(Frame(), (Names{"KeyDown", "KeyDown"}));
        EXPECT_EQ(recorder_->records_[0].Get("Qualifiers").GetInt(), c.qualifier);
        EXPECT_EQ(recorder_->records_[1].Get("Qualifiers").GetInt(), c.qualifier);
        EXPECT_TRUE(input_->GetQualifierDown(c.qualifier));
        EXPECT_TRUE(input_->GetQualifierPress(c.qualifier));
        EXPECT_EQ(input_->GetQualifiers(), c.qualifier);
        EXPECT_FALSE(input_->GetQualifierDown(QUAL_ANY));
        Key(c.sym, c.scancode, false);
        Key(SDLK_q, SDL_SCANCODE_Q, false);
        // Both keys are released so that the next case starts with nothing held; the modifier's
        // KeyUp already reports no qualifiers.
        ASSERT_EQ(Frame(), (Names{"KeyUp", "KeyUp"}));
        // The released qualifier no longer counts.
        EXPECT_EQ(recorder_->records_[0].Get("Qualifiers").GetInt(), 0);
        EXPECT_EQ(input_->GetQualifiers(), 0);
    }
}

TEST_F(InputTest, BackKeyArrivesAsEscape)
{
    Key(SDLK_AC_BACK, SDL_SCANCODE_AC_BACK, true);
    ASSERT_EQ(Frame(), Names{"KeyDown"});
    // The back key maps to KEY_ESC while its scancode stays its own.
    EXPECT_EQ(recorder_->records_[0].Get("Key").GetInt(), KEY_ESC);
    EXPECT_EQ(recorder_->records_[0].Get("Scancode").GetInt(), SCANCODE_AC_BACK);
    EXPECT_TRUE(input_->GetKeyDown(KEY_ESC));
}

TEST_F(InputTest, TextInputSendsItsText)
{
    // The text is compared byte for byte with what was pushed.
    Text("h\xc3\xa9");
    Text("");
    ASSERT_EQ(Frame(), Names{"TextInput"});
    EXPECT_EQ(recorder_->records_[0].Get("Text").GetString(), "h\xc3\xa9");
    // The empty text sent nothing but is still the last text.
    EXPECT_EQ(input_->GetTextInput(), "");
}

TEST_F(InputTest, MouseButtonsAsBits)
{
    struct Case
    {
        int sdlButton;
        int bit;
    };
    const Case cases[] = {{SDL_BUTTON_LEFT, MOUSEB_LEFT}, {SDL_BUTTON_MIDDLE, MOUSEB_MIDDLE},
        {SDL_BUTTON_RIGHT, MOUSEB_RIGHT}, {SDL_BUTTON_X1, MOUSEB_X1}, {SDL_BUTTON_X2, MOUSEB_X2}};
    // held accumulates the bits pressed so far, because each button stays down across the loop;
    // Buttons in each event reports all of them.
    int held = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sdlButton);
        Button(c.sdlButton, true);
        ASSERT_EQ(Frame(), Names{"MouseButtonDown"});
        held |= c.bit;
        EXPECT_EQ(recorder_->records_[0].Get("Button").GetInt(), c.bit);
        EXPECT_EQ(recorder_->records_[0].Get("Buttons").GetInt(), held);
        EXPECT_TRUE(input_->GetMouseButtonDown(c.bit));
        EXPECT_TRUE(input_->GetMouseButtonPress(c.bit));
    }
    // A frame without new events clears the press flags but keeps the buttons down.
    EXPECT_TRUE(Frame().empty());
    EXPECT_FALSE(input_->GetMouseButtonPress(MOUSEB_LEFT));
    EXPECT_TRUE(input_->GetMouseButtonDown(MOUSEB_LEFT));

    Button(SDL_BUTTON_RIGHT, false);
    // The second release of an already released button sends nothing, so only one MouseButtonUp
    // arrives.
    Button(SDL_BUTTON_RIGHT, false);
    ASSERT_EQ(Frame(), Names{"MouseButtonUp"});
    EXPECT_EQ(recorder_->records_[0].Get("Button").GetInt(), MOUSEB_RIGHT);
    EXPECT_EQ(recorder_->records_[0].Get("Buttons").GetInt(), held & ~MOUSEB_RIGHT);
    EXPECT_FALSE(input_->GetMouseButtonDown(MOUSEB_RIGHT));
}

TEST_F(InputTest, WheelMotionAddsUpInTheFrame)
{
    Wheel(2);
    // A zero step sends no event. The two non-zero steps add up over the frame: 2 + (-5) = -3.
    Wheel(0);
    Wheel(-5);
    ASSERT_EQ(Frame(), (Names{"MouseWheel", "MouseWheel"}));
    EXPECT_EQ(recorder_->records_[0].Get("Wheel").GetInt(), 2);
    EXPECT_EQ(recorder_->records_[1].Get("Wheel").GetInt(), -5);
    EXPECT_EQ(input_->GetMouseMoveWheel(), -3);
    Frame();
    // The sum starts again at 0 in the next frame.
    EXPECT_EQ(input_->GetMouseMoveWheel(), 0);
}

TEST_F(InputTest, HiddenCursorIsMeasuredAndRecentred)
{
    // The cursor starts hidden: motion events of the window system are not used, the cursor position is.
    EXPECT_FALSE(input_->IsMouseVisible());
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 10;
    motion.motion.xrel = 3;
    motion.motion.yrel = 4;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    // The pushed motion with xrel 3 and yrel 4 gives no MouseMove while the cursor is hidden.
    EXPECT_TRUE(Frame().empty());

    // Without a window manager, mouse focus comes from the pointer entering the window.
    ASSERT_TRUE(PumpUntil([this] { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_MOUSE_FOCUS) != 0; }));
    Frame();
    SDL_WarpMouseInWindow(Window(), 170, 100);
    ASSERT_TRUE(PumpUntil([this] { return input_->GetMousePosition() == IntVector2(170, 100); }));
    // The first measurement after focus is the jump to the centre and is dropped; the next ones count.
    std::vector<EventRecorder::Record> moves;
    // Up to three frames are run. A frame whose measurement is dropped gets the cursor warped back
    // to 170,100, so the next frame measures the same offset.
    for (int i = 0; i < 3 && moves.empty(); ++i)
    {
        Frame();
        moves = recorder_->Of("MouseMove");
        if (moves.empty())
        {
            SDL_WarpMouseInWindow(Window(), 170, 100);
            PumpUntil([this] { return input_->GetMousePosition() == IntVector2(170, 100); });
        }
    }
    ASSERT_EQ(moves.size(), 1u);
    // The offset from the centre of the 320 x 240 window: 170 - 160 = 10 and 100 - 120 = -20.
    EXPECT_EQ(moves[0].Get("DX").GetInt(), 10);
    EXPECT_EQ(moves[0].Get("DY").GetInt(), -20);
    // A hidden cursor's MouseMove carries only the deltas, no position.
    EXPECT_FALSE(moves[0].Has("X"));
    EXPECT_EQ(input_->GetMouseMove(), IntVector2(10, -20));
    // Back at the centre of the 320 x 240 window.
    PumpUntil([this] { return input_->GetMousePosition() == IntVector2(160, 120); });
    EXPECT_EQ(input_->GetMousePosition(), IntVector2(160, 120));
}

TEST_F(InputTest, WindowEventsReachTheDevice)
{
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    // The pushed RESIZED event makes the frame send ScreenMode with the new size and update
    // Graphics to it.
    SDL_SetWindowSize(Window(), 400, 300);
    WindowEvent(SDL_WINDOWEVENT_RESIZED);
    Frame();
    const auto modes = recorder_->Of("ScreenMode");
    ASSERT_FALSE(modes.empty());
    EXPECT_EQ(modes[0].Get("Width").GetInt(), 400);
    EXPECT_EQ(modes[0].Get("Height").GetInt(), 300);
    EXPECT_EQ(graphics->GetSize(), IntVector2(400, 300));

    SDL_SetWindowPosition(Window(), 50, 60);
    // Waits for the window system to apply the move before pushing MOVED, so the position read
    // during the frame is the new one.
    PumpUntil([this] {
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(Window(), &x, &y);
        return x == 50 && y == 60;
    });
    WindowEvent(SDL_WINDOWEVENT_MOVED);
    Frame();
    const auto moves = recorder_->Of("WindowPos");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].Get("X").GetInt(), 50);
    EXPECT_EQ(moves[0].Get("Y").GetInt(), 60);
    EXPECT_EQ(graphics->GetWindowPosition(), IntVector2(50, 60));
}

TEST_F(InputTest, MinimiseAndRestoreAreFocusEvents)
{
    // Minimising is reported as InputFocus, with Focus still true and Minimized true.
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    ASSERT_EQ(Frame(), Names{"InputFocus"});
    EXPECT_TRUE(recorder_->records_[0].Get("Focus").GetBool());
    EXPECT_TRUE(recorder_->records_[0].Get("Minimized").GetBool());
    EXPECT_TRUE(input_->IsMinimized());
    // Both RESTORED and MAXIMIZED undo the minimised state. Each round minimises first, so the
    // second InputFocus is the one that clears Minimized.
    for (int restore : {SDL_WINDOWEVENT_RESTORED, SDL_WINDOWEVENT_MAXIMIZED})
    {
        WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
        WindowEvent(restore);
        ASSERT_EQ(Frame(), (Names{"InputFocus", "InputFocus"}));
        EXPECT_FALSE(recorder_->records_[1].Get("Minimized").GetBool());
        EXPECT_FALSE(input_->IsMinimized());
    }
}

TEST_F(InputTest, QuitAsksToExit)
{
    // Auto exit is off, so the quit only shows up as the ExitRequested event.
    engine_->SetAutoExit(false);
    Type(SDL_QUIT);
    EXPECT_EQ(Frame(), Names{"ExitRequested"});
}

TEST_F(InputTest, DroppedPathsUseSlashes)
{
    // Backslashes become forward slashes; a path already using slashes, spaces included, stays as
    // it is.
    for (const char* path : {"C:\\Games\\level.xml", "/home/user/level two.xml"})
    {
        SDL_Event drop{};
        drop.type = SDL_DROPFILE;
        // The queue's copy is freed by the engine once handled.
        drop.drop.file = SDL_strdup(path);
        ASSERT_EQ(SDL_PushEvent(&drop), 1);
    }
    // SDL_DROPTEXT also carries a string but gives no DropFile, so three pushes give two events.
    SDL_Event text{};
    text.type = SDL_DROPTEXT;
    text.drop.file = SDL_strdup("dropped text");
    ASSERT_EQ(SDL_PushEvent(&text), 1);
    ASSERT_EQ(Frame(), (Names{"DropFile", "DropFile"}));
    EXPECT_EQ(recorder_->records_[0].Get("FileName").GetString(), "C:/Games/level.xml");
    EXPECT_EQ(recorder_->records_[1].Get("FileName").GetString(), "/home/user/level two.xml");
}

TEST_F(InputTest, AltEnterTogglesFullscreenOnce)
{
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    Key(SDLK_LALT, SDL_SCANCODE_LALT, true);
    Key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
    // Alt held while Enter goes down toggles fullscreen within the frame.
    Frame();
    EXPECT_TRUE(graphics->GetFullscreen());
    // The new window releases what was held, Alt and Enter included.
    EXPECT_EQ(recorder_->Of("KeyUp").size(), 2u);
    EXPECT_FALSE(input_->GetKeyDown(KEY_LALT));

    // Alt is still physically held and Enter repeats: the window system marks these as repeats, and a repeat
    // toggles nothing although the engine had released both keys.
    Focus();
    Key(SDLK_LALT, SDL_SCANCODE_LALT, true, true);
    for (int i = 0; i < 3; ++i)
        Key(SDLK_RETURN, SDL_SCANCODE_RETURN, true, true);
    Frame();
    EXPECT_TRUE(graphics->GetFullscreen());
    EXPECT_TRUE(recorder_->Of("ScreenMode").empty());
    const auto downs = recorder_->Of("KeyDown");
    // Four repeats: one for Alt and three for Enter.
    ASSERT_EQ(downs.size(), 4u);
    for (const auto& down : downs)
        EXPECT_TRUE(down.Get("Repeat").GetBool());
    EXPECT_TRUE(input_->GetKeyDown(KEY_RETURN));
    EXPECT_FALSE(input_->GetKeyPress(KEY_RETURN));

    // A fresh press toggles back; other Enter keys do too.
    Key(SDLK_RETURN, SDL_SCANCODE_RETURN, false);
    Key(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, true);
    Frame();
    EXPECT_FALSE(graphics->GetFullscreen());

    // Switched off, Alt+Enter is only keys.
    Focus();
    input_->SetToggleFullscreen(false);
    EXPECT_FALSE(input_->GetToggleFullscreen());
    Key(SDLK_RALT, SDL_SCANCODE_RALT, true);
    Key(SDLK_RETURN, SDL_SCANCODE_RETURN, true);
    Frame();
    EXPECT_FALSE(graphics->GetFullscreen());
    // Both keys arrive as plain KeyDowns and nothing toggles.
    EXPECT_EQ(recorder_->Of("KeyDown").size(), 2u);
}

TEST_F(InputTest, LosingFocusReleasesEverythingHeld)
{
    Key(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true);
    Key(SDLK_w, SDL_SCANCODE_W, true);
    Button(SDL_BUTTON_LEFT, true);
    Button(SDL_BUTTON_X1, true);
    Frame();
    ASSERT_TRUE(input_->GetKeyDown(KEY_W));

    // The frame after focus is lost sends a release for every held key and button, keys before
    // buttons, and InputFocus last.
    Unfocus();
    const Names expected{"KeyUp", "KeyUp", "MouseButtonUp", "MouseButtonUp", "InputFocus"};
    ASSERT_EQ(Frame(), expected);
    EXPECT_EQ(recorder_->records_[0].Get("Key").GetInt(), KEY_LSHIFT);
    EXPECT_EQ(recorder_->records_[0].Get("Scancode").GetInt(), SCANCODE_LSHIFT);
    // LSHIFT's own release already reports no qualifiers.
    EXPECT_EQ(recorder_->records_[0].Get("Qualifiers").GetInt(), 0);
    EXPECT_EQ(recorder_->records_[1].Get("Key").GetInt(), KEY_W);
    EXPECT_EQ(recorder_->records_[1].Get("Raw").GetInt(), SDL_SCANCODE_W);
    EXPECT_EQ(recorder_->records_[2].Get("Button").GetInt(), MOUSEB_LEFT);
    EXPECT_EQ(recorder_->records_[3].Get("Button").GetInt(), MOUSEB_X1);
    // The last release reports no buttons left.
    EXPECT_EQ(recorder_->records_[3].Get("Buttons").GetInt(), 0);
    EXPECT_FALSE(recorder_->records_[4].Get("Focus").GetBool());
    EXPECT_FALSE(recorder_->records_[4].Get("Minimized").GetBool());
    EXPECT_FALSE(input_->HasFocus());
    EXPECT_FALSE(input_->GetKeyDown(KEY_W));
    EXPECT_FALSE(input_->GetScancodeDown(SCANCODE_LSHIFT));
    EXPECT_FALSE(input_->GetMouseButtonDown(MOUSEB_LEFT | MOUSEB_X1));
}

TEST_F(InputTest, UnfocusedInputIsDroppedButWindowEventsStay)
{
    Unfocus();
    Frame();
    ASSERT_FALSE(input_->HasFocus());
    Key(SDLK_a, SDL_SCANCODE_A, true);
    Button(SDL_BUTTON_LEFT, true);
    Wheel(1);
    Text("a");
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    Type(SDL_QUIT);
    engine_->SetAutoExit(false);
    // The key, button, wheel and text are dropped while unfocused. The minimise still gives
    // InputFocus, and the quit still gives ExitRequested.
    EXPECT_EQ(Frame(), (Names{"InputFocus", "ExitRequested"}));
    EXPECT_FALSE(input_->GetKeyDown(KEY_A));
    EXPECT_FALSE(input_->GetMouseButtonDown(MOUSEB_LEFT));

    // Focus comes back from the window's flag, releasing nothing that was never held.
    Focus();
    EXPECT_TRUE(input_->HasFocus());
}

TEST_F(InputTest, GainingFocusAnnouncesIt)
{
    Unfocus();
    Frame();
    // Focus is given through SDL and awaited on the window flag; the next frame notices it and
    // sends InputFocus with Focus true.
    SDL_SetWindowInputFocus(Window());
    ASSERT_TRUE(PumpUntil([this] { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_INPUT_FOCUS) != 0; }));
    ASSERT_EQ(Frame(), Names{"InputFocus"});
    EXPECT_TRUE(recorder_->records_[0].Get("Focus").GetBool());
    EXPECT_TRUE(input_->HasFocus());
}

TEST_F(InputTest, ScreenModeChangeReleasesHeldKeys)
{
    Key(SDLK_d, SDL_SCANCODE_D, true);
    Frame();
    recorder_->Clear();
    // SetMode sends its events at once, outside a frame: the held key's KeyUp comes before
    // ScreenMode.
    ASSERT_TRUE(context_->GetSubsystem<Graphics>()->SetMode(256, 192));
    EXPECT_EQ(recorder_->Names(), (Names{"KeyUp", "ScreenMode"}));
    EXPECT_FALSE(input_->GetKeyDown(KEY_D));
}

TEST_F(InputTest, KeyNamesComeFromTheWindowSystem)
{
    // Names and codes are converted in both directions between the engine's keys and scancodes.
    EXPECT_EQ(input_->GetKeyFromName("Space"), KEY_SPACE);
    EXPECT_EQ(input_->GetKeyName(KEY_RETURN), "Return");
    EXPECT_EQ(input_->GetScancodeFromKey(KEY_RETURN), SCANCODE_RETURN);
    EXPECT_EQ(input_->GetKeyFromScancode(SCANCODE_ESCAPE), KEY_ESC);
    EXPECT_EQ(input_->GetScancodeFromName("Escape"), SCANCODE_ESCAPE);
    EXPECT_EQ(input_->GetScancodeName(SCANCODE_SPACE), "Space");
    // No letter conversion: the window system's letter keys are lower-case.
    EXPECT_EQ(input_->GetKeyFromScancode(SCANCODE_A), 'a');
}

TEST_F(InputTest, ConstructedWithAWindowItStartsAtOnce)
{
    // A second Input on a context that already has a window is initialised by its constructor, but
    // it starts without focus.
    SharedPtr<Input> second(new Input(context_));
    EXPECT_TRUE(second->IsInitialized());
    EXPECT_FALSE(second->HasFocus());
}

TEST_F(InputTest, RelativeModeHidesSilentlyAndRestoresTheRequestedVisibility)
{
    // During catches what SetMouseVisible and SetMouseMode send at once, without a frame.
    EXPECT_EQ(During([this] { input_->SetMouseVisible(true); }), Names{"MouseVisibleChanged"});
    EXPECT_TRUE(recorder_->records_[0].Get("Visible").GetBool());

    ASSERT_EQ(During([this] { input_->SetMouseMode(MM_RELATIVE); }), Names{"MouseModeChanged"});
    EXPECT_EQ(recorder_->records_[0].Get("Mode").GetInt(), (int)MM_RELATIVE);
    EXPECT_EQ(input_->GetMouseMode(), MM_RELATIVE);
    // Relative mode hides the cursor without a MouseVisibleChanged and grabs the window.
    EXPECT_FALSE(input_->IsMouseVisible());
    EXPECT_TRUE(input_->IsMouseGrabbed());
    EXPECT_TRUE(SDL_GetWindowGrab(Window()));
    // The same mode again changes nothing.
    EXPECT_TRUE(During([this] { input_->SetMouseMode(MM_RELATIVE); }).empty());

    // Leaving relative mode shows the cursor again because it was asked for before.
    // MouseVisibleChanged is sent before MouseModeChanged.
    ASSERT_EQ(During([this] { input_->SetMouseMode(MM_ABSOLUTE); }),
        (Names{"MouseVisibleChanged", "MouseModeChanged"}));
    EXPECT_TRUE(recorder_->records_[0].Get("Visible").GetBool());
    EXPECT_EQ(recorder_->records_[1].Get("Mode").GetInt(), (int)MM_ABSOLUTE);
    EXPECT_TRUE(input_->IsMouseVisible());
    EXPECT_FALSE(input_->IsMouseGrabbed());
    EXPECT_FALSE(SDL_GetWindowGrab(Window()));

    // Asking for the cursor inside the relative mode records it as hidden: it stays hidden afterwards.
    input_->SetMouseMode(MM_RELATIVE);
    EXPECT_TRUE(During([this] { input_->SetMouseVisible(true); }).empty());
    EXPECT_FALSE(input_->IsMouseVisible());
    // Leaving relative mode now sends only MouseModeChanged, and the cursor stays hidden.
    EXPECT_EQ(During([this] { input_->SetMouseMode(MM_ABSOLUTE); }), Names{"MouseModeChanged"});
    EXPECT_FALSE(input_->IsMouseVisible());
}

TEST_F(InputTest, HidingCentresTheCursorAndShowingPutsItBack)
{
    // Shown when it was never hidden: the cursor stays where it is.
    ASSERT_TRUE(MoveCursor(IntVector2(30, 40)));
    input_->SetMouseVisible(true);
    SDL_PumpEvents();
    // SDL_PumpEvents lets any warp arrive; the position is unchanged.
    EXPECT_EQ(input_->GetMousePosition(), IntVector2(30, 40));

    ASSERT_TRUE(MoveCursor(IntVector2(100, 50)));
    // Hiding warps the cursor to the centre, 160,120 in the 320 x 240 window. Showing it again
    // warps it back to where it was hidden, 100,50.
    EXPECT_EQ(During([this] { input_->SetMouseVisible(false); }), Names{"MouseVisibleChanged"});
    EXPECT_FALSE(recorder_->records_[0].Get("Visible").GetBool());
    EXPECT_TRUE(PumpUntil([this] { return input_->GetMousePosition() == IntVector2(160, 120); }));
    input_->SetMouseVisible(true);
    EXPECT_TRUE(PumpUntil([this] { return input_->GetMousePosition() == IntVector2(100, 50); }));
}

TEST_F(InputTest, WrapModeJumpsAtTheMargins)
{
    // Made visible first, so the cursor is not recentred the way a hidden one is.
    input_->SetMouseVisible(true);
    ASSERT_EQ(During([this] { input_->SetMouseMode(MM_WRAP); }), Names{"MouseModeChanged"});
    EXPECT_EQ(recorder_->records_[0].Get("Mode").GetInt(), (int)MM_WRAP);
    EXPECT_TRUE(input_->IsMouseGrabbed());
    EXPECT_TRUE(SDL_GetWindowGrab(Window()));

    // A 320 x 240 window: the usable width is 310 and the height 230 within 5-pixel margins.
    struct Case
    {
        IntVector2 from_;
        IntVector2 to_;
    };
    // x = 3 is inside the left margin, so it jumps to 3 + 310 = 313. 316 is past 320 - 5 = 315, so
    // it goes to 316 - 310 = 6. y works the same way with 230: 2 + 230 = 232 and 236 - 230 = 6.
    // 5,5 lies on the margin and does not move.
    const Case cases[] = {
        {{3, 100}, {313, 100}},
        {{316, 100}, {6, 100}},
        {{100, 2}, {100, 232}},
        {{100, 236}, {100, 6}},
        {{5, 5}, {5, 5}},
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(MoveCursor(c.from_));
        // The frame applies the wrap; PumpUntil waits for the warp to arrive.
        Frame();
        EXPECT_TRUE(PumpUntil([this, &c] { return input_->GetMousePosition() == c.to_; }))
            << c.from_.x << "," << c.from_.y << " went to " << input_->GetMousePosition().x << ","
            << input_->GetMousePosition().y;
    }
}

TEST_F(InputTest, FocusLossFreesTheMouseAndFocusReappliesTheMode)
{
    input_->SetMouseMode(MM_WRAP);
    Unfocus();
    // Focus loss sends MouseModeChanged with MM_ABSOLUTE before InputFocus and releases the grab.
    ASSERT_EQ(Frame(), (Names{"MouseModeChanged", "InputFocus"}));
    EXPECT_EQ(recorder_->records_[0].Get("Mode").GetInt(), (int)MM_ABSOLUTE);
    EXPECT_FALSE(recorder_->records_[1].Get("Focus").GetBool());
    // The requested mode is kept, the grab is not.
    EXPECT_EQ(input_->GetMouseMode(), MM_WRAP);
    EXPECT_FALSE(input_->IsMouseGrabbed());
    EXPECT_FALSE(SDL_GetWindowGrab(Window()));

    SDL_SetWindowInputFocus(Window());
    ASSERT_TRUE(PumpUntil([this] { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_INPUT_FOCUS) != 0; }));
    // Regaining focus reapplies the kept MM_WRAP and its grab, again before InputFocus.
    ASSERT_EQ(Frame(), (Names{"MouseModeChanged", "InputFocus"}));
    EXPECT_EQ(recorder_->records_[0].Get("Mode").GetInt(), (int)MM_WRAP);
    EXPECT_TRUE(recorder_->records_[1].Get("Focus").GetBool());
    EXPECT_TRUE(input_->IsMouseGrabbed());
    EXPECT_TRUE(SDL_GetWindowGrab(Window()));
}

TEST_F(InputTest, TouchEmulationKeepsTheCursorVisibleButTheRelativeModeWins)
{
    EXPECT_FALSE(input_->IsMouseVisible());
    EXPECT_EQ(During([this] { input_->SetTouchEmulation(true); }), Names{"MouseVisibleChanged"});
    EXPECT_TRUE(input_->IsMouseVisible());
    // With touch emulation on, hiding the cursor is ignored and sends nothing.
    EXPECT_TRUE(During([this] { input_->SetMouseVisible(false); }).empty());
    EXPECT_TRUE(input_->IsMouseVisible());

    input_->SetMouseMode(MM_RELATIVE);
    // Relative mode hides the cursor anyway; leaving it shows the cursor again.
    EXPECT_FALSE(input_->IsMouseVisible());
    input_->SetMouseMode(MM_ABSOLUTE);
    EXPECT_TRUE(input_->IsMouseVisible());
}

TEST_F(InputTest, FingersTakeTheSmallestFreeTouchIndex)
{
    // A 320 x 240 window: normalised positions become pixels, truncated.
    Finger(SDL_FINGERDOWN, 100, 0.5f, 0.25f);
    // 0.5 x 320 = 160 and 0.25 x 240 = 60. The second finger gets index 1, the lowest one free.
    Finger(SDL_FINGERDOWN, 200, 0.1f, 0.1f, 0.0f, 0.0f, 0.75f);
    ASSERT_EQ(Frame(), (Names{"TouchBegin", "TouchBegin"}));
    EXPECT_EQ(recorder_->records_[0].Get("TouchID").GetInt(), 0);
    EXPECT_EQ(recorder_->records_[0].Get("X").GetInt(), 160);
    EXPECT_EQ(recorder_->records_[0].Get("Y").GetInt(), 60);
    EXPECT_EQ(recorder_->records_[1].Get("TouchID").GetInt(), 1);
    EXPECT_EQ(recorder_->records_[1].Get("Pressure").GetFloat(), 0.75f);
    EXPECT_EQ(input_->GetNumTouches(), 2u);

    // The first lifted ends where it was; a third finger takes its index again.
    Finger(SDL_FINGERUP, 100, 0.9f, 0.9f);
    Finger(SDL_FINGERDOWN, 300, 0.0f, 0.0f);
    // 0.2 gives 64,48, and the deltas come from the event's own 0.1 values: 0.1 x 320 = 32 and 0.1
    // x 240 = 24.
    Finger(SDL_FINGERMOTION, 200, 0.2f, 0.2f, 0.1f, 0.1f);
    ASSERT_EQ(Frame(), (Names{"TouchEnd", "TouchBegin", "TouchMove"}));
    EXPECT_EQ(recorder_->records_[0].Get("TouchID").GetInt(), 0);
    EXPECT_EQ(recorder_->records_[0].Get("X").GetInt(), 160);
    EXPECT_EQ(recorder_->records_[0].Get("Y").GetInt(), 60);
    EXPECT_EQ(recorder_->records_[1].Get("TouchID").GetInt(), 0);
    const EventRecorder::Record& move = recorder_->records_[2];
    EXPECT_EQ(move.Get("TouchID").GetInt(), 1);
    EXPECT_EQ(move.Get("X").GetInt(), 64);
    EXPECT_EQ(move.Get("Y").GetInt(), 48);
    EXPECT_EQ(move.Get("DX").GetInt(), 32);
    EXPECT_EQ(move.Get("DY").GetInt(), 24);

    // Touches in the order they began: the finger of index 1 first.
    ASSERT_EQ(input_->GetNumTouches(), 2u);
    EXPECT_EQ(input_->GetTouch(0)->touchID_, 1);
    EXPECT_EQ(input_->GetTouch(0)->position_, IntVector2(64, 48));
    EXPECT_EQ(input_->GetTouch(0)->delta_, IntVector2(32, 24));
    EXPECT_EQ(input_->GetTouch(1)->touchID_, 0);
    EXPECT_EQ(input_->GetTouch(2), nullptr);
    // The next frame starts the deltas afresh.
    Frame();
    // The delta is zeroed in the next frame, and lastPosition_ catches up with position_.
    EXPECT_EQ(input_->GetTouch(0)->delta_, IntVector2::ZERO);
    EXPECT_EQ(input_->GetTouch(0)->lastPosition_, IntVector2(64, 48));

    // Losing focus ends every touch.
    Unfocus();
    const Names names = Frame();
    EXPECT_EQ(std::count(names.begin(), names.end(), "TouchEnd"), 2);
    EXPECT_EQ(input_->GetNumTouches(), 0u);
}

TEST_F(InputTest, AKeptTouchKeepsItsLastStateAfterItEnds)
{
    Finger(SDL_FINGERDOWN, 100, 0.5f, 0.25f);
    Frame();
    // Holding a SharedPtr keeps this TouchState alive after Input lets it go.
    SharedPtr<TouchState> kept(input_->GetTouch(0));
    ASSERT_NE(kept, nullptr);
    Finger(SDL_FINGERMOTION, 100, 0.25f, 0.5f);
    Finger(SDL_FINGERUP, 100, 0.25f, 0.5f);
    ASSERT_EQ(Frame(), (Names{"TouchMove", "TouchEnd"}));
    EXPECT_EQ(input_->GetNumTouches(), 0u);

    // A new finger takes the same index with a state of its own; the kept one stays as the touch ended.
    Finger(SDL_FINGERDOWN, 200, 0.75f, 0.75f);
    Frame();
    Frame();
    ASSERT_EQ(input_->GetNumTouches(), 1u);
    EXPECT_NE(input_->GetTouch(0), kept.Get());
    EXPECT_EQ(input_->GetTouch(0)->touchID_, 0);
    EXPECT_EQ(input_->GetTouch(0)->position_, IntVector2(240, 180));
    // A reference count of 1 means Input no longer refers to the ended touch; only kept does.
    EXPECT_EQ(kept->Refs(), 1);
    EXPECT_EQ(kept->touchID_, 0);
    // The kept state is the one after the motion: 0.25,0.5 gives 80,120, coming from 160,60, a
    // delta of -80,60.
    EXPECT_EQ(kept->position_, IntVector2(80, 120));
    EXPECT_EQ(kept->lastPosition_, IntVector2(160, 60));
    EXPECT_EQ(kept->delta_, IntVector2(-80, 60));

    // Touches ended all at once (focus lost) are let go the same way.
    SharedPtr<TouchState> second(input_->GetTouch(0));
    Unfocus();
    Frame();
    EXPECT_EQ(input_->GetNumTouches(), 0u);
    // Here too Input has let go, and the state keeps its last position.
    EXPECT_EQ(second->Refs(), 1);
    EXPECT_EQ(second->position_, IntVector2(240, 180));
}

TEST_F(InputTest, FingerEdgeCases)
{
    // The window system's touches made from the mouse are not taken: the mouse is handled as a mouse.
    Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f, SDL_MOUSE_TOUCHID);
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(input_->GetNumTouches(), 0u);

    // A finger never seen ends at (0, 0).
    Finger(SDL_FINGERUP, 55, 0.5f, 0.5f);
    ASSERT_EQ(Frame(), Names{"TouchEnd"});
    EXPECT_EQ(recorder_->records_[0].Get("X").GetInt(), 0);
    EXPECT_EQ(recorder_->records_[0].Get("Y").GetInt(), 0);
    EXPECT_EQ(input_->GetNumTouches(), 0u);

    // Only the low 27 bits name the finger.
    Finger(SDL_FINGERDOWN, (1LL << 40) | 5, 0.5f, 0.5f);
    // The motion for finger 5 moves the touch that began as (1 << 40) | 5.
    Finger(SDL_FINGERMOTION, 5, 0.25f, 0.5f);
    ASSERT_EQ(Frame(), (Names{"TouchBegin", "TouchMove"}));
    EXPECT_EQ(recorder_->records_[1].Get("TouchID").GetInt(), 0);
    EXPECT_EQ(input_->GetNumTouches(), 1u);

    // With all 32 indices in use, further fingers share index 0.
    for (int finger = 1000; finger < 1032; ++finger)
        Finger(SDL_FINGERDOWN, finger, 0.1f, 0.1f);
    Frame();
    const auto begins = recorder_->Of("TouchBegin");
    ASSERT_EQ(begins.size(), 32u);
    // Finger 5 already holds index 0, so the new fingers take indices 1 to 31, and the last one,
    // finding none free, shares 0. The count stays at 32.
    EXPECT_EQ(begins[30].Get("TouchID").GetInt(), 31);
    EXPECT_EQ(begins[31].Get("TouchID").GetInt(), 0);
    EXPECT_EQ(input_->GetNumTouches(), 32u);
}

TEST_F(InputTest, TouchEmulationTurnsTheMouseIntoAFinger)
{
    input_->SetTouchEmulation(true);
    ASSERT_TRUE(MoveCursor(IntVector2(80, 60)));
    // Motion left over from the warp is flushed, so the next frame sees only the pushed motion.
    SDL_FlushEvent(SDL_MOUSEMOTION);

    // Moving without a button pressed touches nothing.
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 32;
    motion.motion.yrel = 24;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    EXPECT_TRUE(Frame().empty());

    // A click begins a touch in the same frame, without mouse button events.
    Button(SDL_BUTTON_LEFT, true);
    // The touch begins at the cursor position 80,60 with pressure 1, and the left button is not
    // recorded as down.
    ASSERT_EQ(Frame(), Names{"TouchBegin"});
    EXPECT_EQ(recorder_->records_[0].Get("TouchID").GetInt(), 0);
    EXPECT_EQ(recorder_->records_[0].Get("X").GetInt(), 80);
    EXPECT_EQ(recorder_->records_[0].Get("Y").GetInt(), 60);
    EXPECT_EQ(recorder_->records_[0].Get("Pressure").GetFloat(), 1.0f);
    EXPECT_FALSE(input_->GetMouseButtonDown(MOUSEB_LEFT));

    // Dragging moves it.
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    ASSERT_EQ(Frame(), Names{"TouchMove"});
    EXPECT_EQ(recorder_->records_[0].Get("DX").GetInt(), 32);
    EXPECT_EQ(recorder_->records_[0].Get("DY").GetInt(), 24);

    Button(SDL_BUTTON_LEFT, false);
    ASSERT_EQ(Frame(), Names{"TouchEnd"});
    EXPECT_EQ(input_->GetNumTouches(), 0u);
    // The wheel means nothing to a finger.
    Wheel(1);
    EXPECT_TRUE(Frame().empty());

    // Turning emulation off ends the touches.
    Button(SDL_BUTTON_LEFT, true);
    Frame();
    // Turning emulation off while the button is held ends the emulated touch at once, inside the
    // call.
    EXPECT_EQ(During([this] { input_->SetTouchEmulation(false); }), Names{"TouchEnd"});
}

TEST_F(InputTest, GesturesWithTheirUnits)
{
    SDL_Event multi{};
    multi.type = SDL_MULTIGESTURE;
    multi.mgesture.x = 0.5f;
    multi.mgesture.y = 0.25f;
    multi.mgesture.numFingers = 2;
    // dTheta of pi/2 radians is reported as 90 degrees; dDist passes through unchanged.
    multi.mgesture.dTheta = (float)M_PI / 2.0f;
    multi.mgesture.dDist = 0.125f;
    ASSERT_EQ(SDL_PushEvent(&multi), 1);
    SDL_Event dollar{};
    dollar.type = SDL_DOLLARGESTURE;
    // Reported as 42: the part above the low 32 bits is dropped.
    dollar.dgesture.gestureId = (7LL << 32) | 42;
    dollar.dgesture.x = 0.25f;
    dollar.dgesture.y = 0.5f;
    dollar.dgesture.numFingers = 1;
    dollar.dgesture.error = 0.5f;
    ASSERT_EQ(SDL_PushEvent(&dollar), 1);
    dollar.type = SDL_DOLLARRECORD;
    ASSERT_EQ(SDL_PushEvent(&dollar), 1);

    // Centres scale like touches: 0.5 x 320 = 160 and 0.25 x 240 = 60 for the multigesture, and
    // 80,120 for the dollar gesture. The dollar event gives GestureInput when pushed as
    // DOLLARGESTURE and GestureRecorded when pushed as DOLLARRECORD.
    ASSERT_EQ(Frame(), (Names{"MultiGesture", "GestureInput", "GestureRecorded"}));
    const EventRecorder::Record& rotation = recorder_->records_[0];
    EXPECT_EQ(rotation.Get("CenterX").GetInt(), 160);
    EXPECT_EQ(rotation.Get("CenterY").GetInt(), 60);
    EXPECT_EQ(rotation.Get("NumFingers").GetInt(), 2);
    EXPECT_NEAR(rotation.Get("DTheta").GetFloat(), 90.0f, 0.001f);
    EXPECT_EQ(rotation.Get("DDist").GetFloat(), 0.125f);
    const EventRecorder::Record& input = recorder_->records_[1];
    EXPECT_EQ(input.Get("GestureID").GetInt(), 42);
    EXPECT_EQ(input.Get("CenterX").GetInt(), 80);
    EXPECT_EQ(input.Get("CenterY").GetInt(), 120);
    EXPECT_EQ(input.Get("NumFingers").GetInt(), 1);
    EXPECT_EQ(input.Get("Error").GetFloat(), 0.5f);
    EXPECT_EQ(recorder_->records_[2].Get("GestureID").GetInt(), 42);
}

TEST_F(InputTest, GestureCallsWithoutATouchDevice)
{
    // The virtual display has no touch device.
    ASSERT_EQ(SDL_GetNumTouchDevices(), 0);
    // The window system would report a recording started on no device at all.
    EXPECT_FALSE(input_->RecordGesture());
    VectorBuffer buffer;
    EXPECT_FALSE(input_->SaveGestures(buffer));
    // An unknown gesture is a failure, not a success.
    EXPECT_FALSE(input_->SaveGesture(buffer, 1234));
    // The failed saves wrote nothing into the buffer.
    EXPECT_EQ(buffer.GetSize(), 0u);
    buffer.WriteInt(99);
    buffer.Seek(0);
    // A buffer holding a single int loads no gestures.
    EXPECT_EQ(input_->LoadGestures(buffer), 0u);
    EXPECT_FALSE(input_->RemoveGesture(1234));
    input_->RemoveAllGestures();
    EXPECT_FALSE(input_->GetScreenKeyboardSupport());
    EXPECT_FALSE(input_->IsScreenKeyboardVisible());
}
