// The input subsystem: window-system events turned into engine state and events.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Input/ScreenJoystickHost.h>

union SDL_Event;
struct SDL_Cursor;
struct _SDL_Joystick;
struct _SDL_GameController;

namespace Morvek
{

class Deserializer;
class Graphics;
class Image;
class Serializer;
class UIElement;
class XMLFile;

/// One finger on the touch screen (or the mouse acting as one). Shared: whoever keeps a touch after it ended
/// (a script's handle) keeps its last state, while a new touch of the same index gets a state of its own.
struct TouchState : public RefCounted
{
    /// The touch index (0 to 31), also its key among the active touches.
    int touchID_ = 0;
    /// Position in window pixels.
    IntVector2 position_;
    /// Position at the start of the frame, or where the touch began.
    IntVector2 lastPosition_;
    /// Motion since the start of the frame; zero at each frame's start.
    IntVector2 delta_;
    /// Pressure of the last finger event.
    float pressure_ = 0.0f;
    /// The user-interface element the touch began on, where one took it.
    WeakPtr<UIElement> touchedElement_;
};

/// One joystick or game controller and its state this frame. Shared like touches: a joystick kept after it
/// was closed keeps its last state, without its device handles.
struct JoystickState : public RefCounted
{
    /// Size the button, press, axis and hat tables and reset them.
    void Initialize(unsigned numButtons, unsigned numAxes, unsigned numHats);
    /// Release every button, centre every axis and hat.
    void Reset();
    /// Whether the device is a recognised game controller, reporting the controller's buttons and axes.
    bool IsController() const { return controller_ != nullptr; }
    unsigned GetNumButtons() const { return buttons_.Size(); }
    unsigned GetNumAxes() const { return axes_.Size(); }
    unsigned GetNumHats() const { return hats_.Size(); }
    /// Whether the button is held; false for a button the joystick does not have.
    bool GetButtonDown(unsigned index) const { return index < buttons_.Size() && buttons_[index]; }
    /// Whether the button went down this frame; false for a button the joystick does not have.
    bool GetButtonPress(unsigned index) const { return index < buttonPress_.Size() && buttonPress_[index]; }
    /// The axis position from -1 to 1; 0 for an axis the joystick does not have.
    float GetAxisPosition(unsigned index) const { return index < axes_.Size() ? axes_[index] : 0.0f; }
    /// The hat's HAT_ bits; HAT_CENTER for a hat the joystick does not have.
    int GetHatPosition(unsigned index) const { return index < hats_.Size() ? hats_[index] : HAT_CENTER; }

    /// The opened device; null for an on-screen joystick.
    _SDL_Joystick* joystick_ = nullptr;
    /// The window system's instance ID of the device, or the on-screen joystick's ID.
    int joystickID_ = -1;
    /// The game controller opened over the device, when it is one.
    _SDL_GameController* controller_ = nullptr;
    /// Root element of an on-screen joystick (owned by the user interface).
    WeakPtr<UIElement> screenJoystick_;
    String name_;
    PODVector<bool> buttons_;
    PODVector<bool> buttonPress_;
    PODVector<float> axes_;
    PODVector<int> hats_;
};

/// Sits between the window system and the engine. Once per frame, on "BeginFrame", it drains the window
/// system's event queue and turns each event into input state (keys and buttons held and pressed this
/// frame, mouse motion and wheel, focus) and into engine events ("KeyDown", "MouseMove", "InputFocus"...).
///
/// It starts reading input only once the graphics device has a window (on the first "ScreenMode"); until
/// then, and always when the engine runs headless, it has no input focus and answers every query from its
/// empty state. Without focus, key and button presses and wheel motion are dropped (except when rendering
/// into a host's window), and every change of focus or screen mode releases what was held, with the
/// release events. Main thread only.
class Input : public Object
{
    MORVEK_OBJECT(Input, Object);

public:
    explicit Input(Context* context);
    ~Input() override;

    /// Whether Alt+Enter toggles fullscreen (on by default).
    void SetToggleFullscreen(bool enable);
    /// Record whether the mouse is grabbed; only the flag is stored.
    void SetMouseGrabbed(bool grab);
    /// Turn mouse input into touches.
    void SetTouchEmulation(bool enable);
    /// Move the cursor to a position in the window.
    void SetMousePosition(const IntVector2& position);
    /// Switch between the free cursor, the hidden re-centred cursor of relative motion and the wrapping
    /// cursor; sends "MouseModeChanged". Without a window the mode is stored and applied to no window.
    void SetMouseMode(MouseMode mode);
    /// Show or hide the cursor. Touch emulation keeps it visible and the relative mode hidden. Unless the
    /// event is suppressed, sends "MouseVisibleChanged" on a change and remembers the visibility for
    /// ResetMouseVisible.
    void SetMouseVisible(bool enable, bool suppressEvent = false);
    /// Go back to the visibility last requested without a suppressed event.
    void ResetMouseVisible();
    /// Start recording a gesture on every touch device; false without a touch device.
    bool RecordGesture();
    /// Write every recorded gesture template to the stream; false when nothing was written.
    bool SaveGestures(Serializer& dest);
    /// Write one gesture template to the stream; false for an unknown gesture.
    bool SaveGesture(Serializer& dest, unsigned gestureID);
    /// Load gesture templates for every touch device; the number loaded, 0 without a touch device or on a bad
    /// stream.
    unsigned LoadGestures(Deserializer& source);
    /// The window system offers no removal of gesture templates: always false.
    bool RemoveGesture(unsigned gestureID);
    /// The window system offers no removal of gesture templates: does nothing.
    void RemoveAllGestures();
    /// Show the on-screen keyboard (text input starts) or hide it (text input stops).
    void SetScreenKeyboardVisible(bool enable);

    /// Whether the key is held; a lower-case letter asks for its upper-case code.
    bool GetKeyDown(int key) const;
    /// Whether the key went down this frame (auto-repeats do not count).
    bool GetKeyPress(int key) const;
    bool GetScancodeDown(int scancode) const;
    /// Whether the scancode went down this frame, auto-repeats included.
    bool GetScancodePress(int scancode) const;
    /// Whether any of the button bits is held.
    bool GetMouseButtonDown(int button) const;
    /// Whether any of the button bits went down this frame.
    bool GetMouseButtonPress(int button) const;
    /// Whether either key of the qualifier's pair is held; false for anything but QUAL_SHIFT, QUAL_CTRL, QUAL_ALT.
    bool GetQualifierDown(int qualifier) const;
    /// Whether either key of the qualifier's pair went down this frame.
    bool GetQualifierPress(int qualifier) const;
    /// The QUAL_SHIFT, QUAL_CTRL and QUAL_ALT bits of the pairs held.
    int GetQualifiers() const;
    /// The cursor's position in the window; (0, 0) until input is read.
    IntVector2 GetMousePosition() const;
    /// The mouse motion of this frame.
    const IntVector2& GetMouseMove() const { return mouseMove_; }
    int GetMouseMoveX() const { return mouseMove_.x; }
    int GetMouseMoveY() const { return mouseMove_.y; }
    /// The wheel motion of this frame.
    int GetMouseMoveWheel() const { return mouseMoveWheel_; }
    /// Whether the window has input focus.
    bool HasFocus() const { return inputFocus_; }
    /// Whether the window is minimised; a fullscreen window without focus counts as minimised.
    bool IsMinimized() const;
    bool GetToggleFullscreen() const { return toggleFullscreen_; }
    bool IsMouseGrabbed() const { return mouseGrabbed_; }
    bool IsMouseVisible() const { return mouseVisible_; }
    MouseMode GetMouseMode() const { return mouseMode_; }
    /// Whether mouse input is turned into touches.
    bool GetTouchEmulation() const { return touchEmulation_; }
    /// Number of active touches.
    unsigned GetNumTouches() const { return touches_.Size(); }
    /// The active touch at an index in the order the touches began; null past the end.
    TouchState* GetTouch(unsigned index) const;
    /// Whether a window exists and the window system has an on-screen keyboard.
    bool GetScreenKeyboardSupport() const;
    /// Whether a window exists and its on-screen keyboard is shown.
    bool IsScreenKeyboardVisible() const;
    /// The text of the last text-input event.
    const String& GetTextInput() const { return textInput_; }
    /// Whether input is being read (a window exists).
    bool IsInitialized() const { return initialized_; }
    /// Number of open joysticks.
    unsigned GetNumJoysticks() const { return joysticks_.Size(); }
    /// The joystick with the window system's instance ID; null when none is open.
    JoystickState* GetJoystick(int id);
    /// The open joystick at an index in the order they were opened; null past the end.
    JoystickState* GetJoystickByIndex(unsigned index);

    /// Build an on-screen joystick from a UI layout (and style) and open it as a joystick; its ID, or -1 when no
    /// on-screen joystick can be made (no window, no user interface, no layout or one that fails to load).
    int AddScreenJoystick(XMLFile* layoutFile = nullptr, XMLFile* styleFile = nullptr);
    /// Close an on-screen joystick and remove its elements; false when there is no such on-screen joystick.
    bool RemoveScreenJoystick(int id);
    /// Show or hide an on-screen joystick; nothing for an ID that is none.
    void SetScreenJoystickVisible(int id, bool enable);
    /// Whether an on-screen joystick is shown; false for an ID that is none.
    bool IsScreenJoystickVisible(int id) const;

    /// The window system's key, scancode and name lookups; no letter conversion is applied.
    int GetKeyFromName(const String& name) const;
    int GetKeyFromScancode(int scancode) const;
    String GetKeyName(int key) const;
    int GetScancodeFromKey(int key) const;
    int GetScancodeFromName(const String& name) const;
    String GetScancodeName(int scancode) const;

    /// Install the user interface's side of on-screen joysticks, which builds and presses their elements; the user
    /// interface installs its own when it starts. Without one AddScreenJoystick gives -1.
    void SetScreenJoystickHost(ScreenJoystickHost* host);
    ScreenJoystickHost* GetScreenJoystickHost() const { return screenJoystickHost_; }

    /// Put text on the window system's clipboard.
    static void SetSystemClipboardText(const String& text);
    /// Read the window system's clipboard into the text; false, with the text left alone, when it gives none.
    static bool GetSystemClipboardText(String& text);
    /// One of the window system's own cursors; null when it has none of the shape. Freed with FreeOSCursor.
    static SDL_Cursor* CreateOSCursor(SystemCursor shape);
    /// A colour cursor from a rectangle of an image, with the point that lies on the pointer; null when none can
    /// be made. Freed with FreeOSCursor.
    static SDL_Cursor* CreateOSCursor(Image* image, const IntRect& imageRect, const IntVector2& hotSpot);
    /// Show a cursor as the operating-system pointer.
    static void SetOSCursor(SDL_Cursor* cursor);
    static void FreeOSCursor(SDL_Cursor* cursor);

private:
    friend class ScreenJoystickHost;

    /// Where a held key came from, for the release sent when focus or the screen mode changes.
    struct HeldKey
    {
        int scancode_;
        int raw_;
    };

    /// Start reading input when the graphics device has a window; otherwise nothing changes.
    void Initialize();
    void HandleScreenMode(StringHash eventType, VariantMap& eventData);
    /// The frame's input: clear the per-frame state, drain the event queue, follow the window's focus and
    /// measure a hidden cursor's motion.
    void Update(StringHash eventType, VariantMap& eventData);
    /// Clear what holds for one frame only: presses, motion, the wheel, joystick presses and touch motion.
    void ResetFrameState();
    /// Take every event off the window system's queue (only quit, window, drop and device events without focus).
    void PollEvents();
    /// Gain or lose the input focus with the window.
    void FollowWindowFocus(unsigned windowFlags);
    /// In the wrapping mode, move a cursor that reached a margin of the window to the opposite side.
    void WrapMousePosition(int width, int height);
    /// Measure the motion of a hidden cursor (or of a host's window) since the last frame and re-centre it.
    void MeasureHiddenMouseMove(int width, int height, bool windowMouseFocus);
    /// Translate one window-system event into input state and engine events.
    void HandleSDLEvent(const SDL_Event& event);
    /// Follow the window's moves, size changes and minimising.
    void HandleWindowEvent(const SDL_Event& event);
    /// Send the text of a text-input event.
    void HandleTextInputEvent(const SDL_Event& event);
    /// Move the cursor (or the emulated finger) with a motion event.
    void HandleMouseMotionEvent(const SDL_Event& event);
    /// Press or release a mouse button (or the emulated finger) with a button event.
    void HandleMouseButtonEvent(const SDL_Event& event);
    /// Send the path of a file dropped on the window; free what the window system handed over.
    void HandleDropEvent(const SDL_Event& event);
    void SetKey(int key, int scancode, int raw, bool down, bool repeated);
    void SetMouseButton(int button, bool down);
    void SetMouseWheel(int delta);
    /// Open the joystick at a device index (and its game controller, when it is one); its instance ID, or -1.
    int OpenJoystick(unsigned index);
    /// Close every open joystick and open every device there is.
    void ResetJoysticks();
    /// Close a joystick's device handles.
    static void CloseJoystick(JoystickState& state);
    /// Translate a joystick or game controller event.
    void HandleJoystickEvent(const SDL_Event& event);
    /// Hold or release a joystick button, with its event; nothing for a button the joystick lacks.
    void SetJoystickButton(JoystickState& state, unsigned button, bool down);
    /// Move a joystick axis to a raw position, with its event; nothing for an axis the joystick lacks.
    void SetJoystickAxis(JoystickState& state, unsigned axis, int value);
    /// Press the parts of on-screen joysticks that touches begin on, move over and leave.
    void HandleScreenJoystickTouch(StringHash eventType, VariantMap& eventData);
    /// Hand a key event straight to HandleSDLEvent, with no scancode.
    void InjectKey(int key, bool down);
    /// Translate a finger event into touch state and a touch event.
    void HandleTouchEvent(const SDL_Event& event);
    /// The active touch of an index, begun afresh when there is none.
    TouchState& GetOrBeginTouch(int touchID);
    /// Translate a recorded gesture, a recognised gesture or a multi-finger gesture.
    void HandleGestureEvent(const SDL_Event& event);
    /// With touch emulation: queue a finger event made from the mouse, at the cursor position.
    void PushEmulatedTouch(unsigned type, long long fingerID, float dx, float dy, float pressure);
    /// The touch index of a finger, taking the smallest free one for a new finger.
    int GetTouchIndexFromID(int fingerID);
    /// Make every touch index free.
    void FreeTouchIndices();
    /// Take the smallest free touch index; 0 when all are in use.
    int PopTouchIndex();
    /// Give a finger's touch index back.
    void PushTouchIndex(int fingerID);
    /// End every touch with its event and free every touch index.
    void ResetTouches();
    /// Release every held key and button, sending their release events, and clear the frame's motion.
    void ResetState();
    void GainFocus();
    void LoseFocus();
    void SendInputFocusEvent();
    void SendKeyEvent(StringHash eventType, int key, int scancode, int raw, bool repeat);
    /// Whether the graphics device renders into a host's window.
    bool HasExternalWindow() const;
    /// Warp the cursor to the window centre and remember that position.
    void CenterMousePosition();
    /// Confine the mouse to the window, or release it; nothing without a window.
    void SetWindowGrab(bool grab);
    /// The key code the engine stores for a window-system key.
    static int ConvertSDLKeyCode(int keySym, int scancode);

    /// Touch indices there are: 0 to 31.
    static constexpr int MAX_TOUCHES = 32;
    /// The marker of a cursor position never recorded.
    static constexpr IntVector2 MOUSE_POSITION_OFFSCREEN{M_MIN_INT, M_MIN_INT};

    WeakPtr<Graphics> graphics_;
    /// The user interface's side of on-screen joysticks.
    SharedPtr<ScreenJoystickHost> screenJoystickHost_;
    /// Keys held, with the scancode and raw code they went down with, in the order they went down.
    HashMap<int, HeldKey> keyDown_;
    HashSet<int> keyPress_;
    HashSet<int> scancodeDown_;
    HashSet<int> scancodePress_;
    /// Open joysticks by instance ID, in the order they were opened. Never null.
    HashMap<int, SharedPtr<JoystickState>> joysticks_;
    /// Active touches by touch index, in the order they began. Never null.
    HashMap<int, SharedPtr<TouchState>> touches_;
    /// Free touch indices, ascending.
    PODVector<int> availableTouchIDs_;
    /// Finger ID (the low 27 bits of the window system's) to touch index.
    HashMap<int, int> touchIDMap_;
    String textInput_;
    VariantMap textInputEventData_;
    unsigned mouseButtonDown_;
    unsigned mouseButtonPress_;
    IntVector2 lastMousePosition_;
    /// Where the cursor was when it was last hidden; off-screen (both coordinates the smallest int) until then.
    IntVector2 lastVisibleMousePosition_;
    IntVector2 mouseMove_;
    int mouseMoveWheel_;
    MouseMode mouseMode_;
    bool toggleFullscreen_;
    bool mouseVisible_;
    /// The visibility last requested without a suppressed event, restored when the relative mode ends.
    bool lastMouseVisible_;
    bool mouseGrabbed_;
    bool touchEmulation_;
    bool inputFocus_;
    bool minimized_;
    bool focusedThisFrame_;
    bool suppressNextMouseMove_;
    /// Touch emulation queued a finger event during this poll cycle.
    bool emulatedTouchQueued_;
    bool initialized_;
};

}
