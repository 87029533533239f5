// Input: joysticks and game controllers.
#include <Morvek/Input/Input.h>

#include <Morvek/Foundation/InputEvents.h>

#include <SDL2/SDL.h>

#include <cstddef>

namespace Morvek
{

// Keeps one JoystickState per open device, keyed by the window system's instance ID, and turns the
// window system's device, button, axis and hat events into that state and into engine events.
// OpenJoystick opens a device by index and sizes its arrays. CloseJoystick releases its handles,
// and ResetJoysticks closes every device and reopens each one present. HandleJoystickEvent routes
// added and removed devices to opening and closing, and sends input events through
// SetJoystickButton and SetJoystickAxis, which change nothing for indices out of range. The static
// asserts let hat values, button numbers and axis numbers pass through untranslated.
static_assert(HAT_UP == SDL_HAT_UP && HAT_RIGHT == SDL_HAT_RIGHT && HAT_DOWN == SDL_HAT_DOWN &&
        HAT_LEFT == SDL_HAT_LEFT && HAT_CENTER == SDL_HAT_CENTERED,
    "hat bits are the window system's");

static_assert(CONTROLLER_BUTTON_A == SDL_CONTROLLER_BUTTON_A &&
        CONTROLLER_BUTTON_GUIDE == SDL_CONTROLLER_BUTTON_GUIDE &&
        CONTROLLER_BUTTON_DPAD_RIGHT == SDL_CONTROLLER_BUTTON_DPAD_RIGHT &&
        CONTROLLER_NUM_BUTTONS == SDL_CONTROLLER_BUTTON_DPAD_RIGHT + 1 &&
        CONTROLLER_AXIS_TRIGGERRIGHT == SDL_CONTROLLER_AXIS_TRIGGERRIGHT &&
        CONTROLLER_NUM_AXES == SDL_CONTROLLER_AXIS_MAX,
    "controller buttons and axes are the window system's");

// Sizes the arrays to the device's counts and then clears them, so a reopened device starts with
// nothing held. buttonPress_ gets the same size as buttons_ because Reset clears both by one
// index.
void JoystickState::Initialize(unsigned numButtons, unsigned numAxes, unsigned numHats)
{
    buttons_.Resize(numButtons);
    buttonPress_.Resize(numButtons);
    axes_.Resize(numAxes);
    hats_.Resize(numHats);
    Reset();
}

// Releases every button and press flag, zeroes each axis and centres each hat; the array sizes are
// kept.
void JoystickState::Reset()
{
    for (unsigned i = 0; i < buttons_.Size(); ++i)
    {
        buttons_[i] = false;
        buttonPress_[i] = false;
    }
    for (float& axis : axes_)
        axis = 0.0f;
    for (int& hat : hats_)
        hat = HAT_CENTER;
}

// Looks up by instance ID, the value OpenJoystick returns and events carry; an ID that is not open
// gives null.
JoystickState* Input::GetJoystick(int id)
{
    auto it = joysticks_.Find(id);
    return it != joysticks_.End() ? it->second_.Get() : nullptr;
}

// Walks the map from its start, so the order is the map's iteration order and the cost grows with
// the index; with two devices, index 1 gives the second entry and index 2 gives null.
JoystickState* Input::GetJoystickByIndex(unsigned index)
{
    if (index >= joysticks_.Size())
        return nullptr;
    auto it = joysticks_.Begin();
    while (index--)
        ++it;
    return it->second_.Get();
}

int Input::OpenJoystick(unsigned index)
{
    SDL_Joystick* joystick = SDL_JoystickOpen((int)index);
    if (!joystick)
        return -1;

    // The instance ID, not the open index, keys the map, because events name their device by
    // instance ID.
    const int id = SDL_JoystickInstanceID(joystick);
    // Finds or creates the slot; an existing state is reused, so opening the same device again
    // keeps its handles.
    SharedPtr<JoystickState>& slot = joysticks_[id];
    if (!slot)
        slot = new JoystickState();
    JoystickState& state = *slot;
    // Opening a device again only counts up the window system's references to the same handle: one is kept.
    if (state.joystick_)
        SDL_JoystickClose(joystick);
    else
        state.joystick_ = joystick;
    state.joystickID_ = id;
    state.name_ = SDL_JoystickName(state.joystick_);
    // A controller handle is opened only while the state has none, so reopening does not open a
    // second one.
    if (!state.controller_ && SDL_IsGameController((int)index))
        state.controller_ = SDL_GameControllerOpen((int)index);

    // A failing count is negative: no such parts rather than four billion of them.
    unsigned numButtons = (unsigned)Max(SDL_JoystickNumButtons(state.joystick_), 0);
    unsigned numAxes = (unsigned)Max(SDL_JoystickNumAxes(state.joystick_), 0);
    const unsigned numHats = (unsigned)Max(SDL_JoystickNumHats(state.joystick_), 0);
    // A controller reports buttons and axes in its own numbering, which can go beyond the raw
    // joystick's counts; raising the sizes to the controller's counts keeps those indices in
    // range.
    if (state.controller_)
    {
        numButtons = Max(numButtons, CONTROLLER_NUM_BUTTONS);
        numAxes = Max(numAxes, CONTROLLER_NUM_AXES);
    }
    // Initialize also resets, so each open clears whatever the state held before.
    state.Initialize(numButtons, numAxes, numHats);
    return id;
}

void Input::ResetJoysticks()
{
    // Each handle is closed before the map is cleared, because clearing alone would drop the
    // states without releasing their handles.
    for (auto& joystick : joysticks_)
        CloseJoystick(*joystick.second_);
    joysticks_.Clear();

    // Devices are then opened by index, 0 up to the count the window system reports now.
    const int numDevices = SDL_NumJoysticks();
    for (int i = 0; i < numDevices; ++i)
        OpenJoystick((unsigned)i);
}

void Input::CloseJoystick(JoystickState& state)
{
    // An open handle keeps the window system's device: closing lets a reconnected device open afresh.
    if (state.controller_)
        SDL_GameControllerClose(state.controller_);
    if (state.joystick_)
        SDL_JoystickClose(state.joystick_);
    state.controller_ = nullptr;
    state.joystick_ = nullptr;
}

void Input::HandleJoystickEvent(const SDL_Event& event)
{
    if (event.type == SDL_JOYDEVICEADDED)
    {
        using namespace JoystickConnected;
        // For an added device, which is a device index; OpenJoystick returns the instance ID, or
        // -1 if opening failed, and that is what the connected event carries.
        const int id = OpenJoystick((unsigned)event.jdevice.which);
        VariantMap& eventData = GetEventDataMap();
        eventData[P_JOYSTICKID] = id;
        SendEvent(E_JOYSTICKCONNECTED, eventData);
        return;
    }
    if (event.type == SDL_JOYDEVICEREMOVED)
    {
        using namespace JoystickDisconnected;
        // For a removed device, which is already the instance ID, matching the map's keys; the
        // disconnected event is sent even when no state was open for it.
        const int id = event.jdevice.which;
        auto it = joysticks_.Find(id);
        if (it != joysticks_.End())
        {
            // Closed before Erase, while the state is still reachable through the iterator.
            CloseJoystick(*it->second_);
            joysticks_.Erase(it);
        }
        VariantMap& eventData = GetEventDataMap();
        eventData[P_JOYSTICKID] = id;
        SendEvent(E_JOYSTICKDISCONNECTED, eventData);
        return;
    }

    // Every joystick and controller event names its device by instance ID in the same place.
    static_assert(offsetof(SDL_JoyButtonEvent, which) == offsetof(SDL_JoyAxisEvent, which) &&
            offsetof(SDL_JoyHatEvent, which) == offsetof(SDL_JoyAxisEvent, which) &&
            offsetof(SDL_ControllerAxisEvent, which) == offsetof(SDL_JoyAxisEvent, which) &&
            offsetof(SDL_ControllerButtonEvent, which) == offsetof(SDL_JoyAxisEvent, which),
        "instance IDs in one place");
    // Read through jaxis for every remaining event type, which the static assert above allows.
    const int id = event.jaxis.which;
    // Events of a device that is not open (closed meanwhile, or opened by someone else) make no state.
    auto it = joysticks_.Find(id);
    if (it == joysticks_.End())
        return;
    JoystickState& state = *it->second_;

    switch (event.type)
    {
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        // A controller reports its buttons through its own events, in its own numbering.
        if (!state.controller_)
            SetJoystickButton(state, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        // Controller buttons go into the same buttons_ array as raw buttons, in the controller's
        // numbering.
        SetJoystickButton(state, event.cbutton.button, event.type == SDL_CONTROLLERBUTTONDOWN);
        break;
    case SDL_JOYAXISMOTION:
        if (!state.controller_)
            SetJoystickAxis(state, event.jaxis.axis, event.jaxis.value);
        break;
    case SDL_CONTROLLERAXISMOTION:
        SetJoystickAxis(state, event.caxis.axis, event.caxis.value);
        break;
    case SDL_JOYHATMOTION:
        // Controllers too: their hats are no controller buttons unless mapped so.
        if (event.jhat.hat < state.hats_.Size())
        {
            // Stored as the window system's hat bits, which the asserts above make equal to the
            // HAT_ constants.
            state.hats_[event.jhat.hat] = event.jhat.value;

            using namespace JoystickHatMove;
            VariantMap& eventData = GetEventDataMap();
            eventData[P_JOYSTICKID] = id;
            eventData[P_BUTTON] = (int)event.jhat.hat;
            eventData[P_POSITION] = (int)event.jhat.value;
            SendEvent(E_JOYSTICKHATMOVE, eventData);
        }
        break;
    default:
        break;
    }
}

// A release clears buttons_ but not buttonPress_, so a press followed by a release still reads as
// a press until buttonPress_ is cleared.
void Input::SetJoystickButton(JoystickState& state, unsigned button, bool down)
{
    // A button the joystick does not have sends nothing.
    if (button >= state.buttons_.Size())
        return;
    state.buttons_[button] = down;
    if (down)
        state.buttonPress_[button] = true;

    using namespace JoystickButtonDown;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_JOYSTICKID] = state.joystickID_;
    eventData[P_BUTTON] = (int)button;
    SendEvent(down ? E_JOYSTICKBUTTONDOWN : E_JOYSTICKBUTTONUP, eventData);
}

void Input::SetJoystickAxis(JoystickState& state, unsigned axis, int value)
{
    // -32768 reaches a little past -1.
    const float position = (float)Clamp((double)value / 32767.0, -1.0, 1.0);
    if (axis >= state.axes_.Size())
        return;
    // For example, a value of 16384 stores 16384/32767, about 0.5; a value of -32768 gives about
    // -1.00003 and is held at -1.
    state.axes_[axis] = position;

    using namespace JoystickAxisMove;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_JOYSTICKID] = state.joystickID_;
    eventData[P_BUTTON] = (int)axis;
    eventData[P_POSITION] = position;
    SendEvent(E_JOYSTICKAXISMOVE, eventData);
}

}
