// The calls through which the user interface's side of on-screen joysticks opens them and presses them.
#include <Morvek/Input/ScreenJoystickHost.h>

#include <Morvek/Input/Input.h>

#include <SDL2/SDL.h>

namespace Morvek
{

namespace
{

/// The first ID of on-screen joysticks, above any the window system gives its devices.
constexpr int SCREEN_JOYSTICK_START_ID = 0x40000000;

}

ScreenJoystickHost::~ScreenJoystickHost() = default;

JoystickState& ScreenJoystickHost::OpenJoystick(Input& input)
{
    int id = SCREEN_JOYSTICK_START_ID;
    while (input.joysticks_.Contains(id))
        ++id;
    SharedPtr<JoystickState>& slot = input.joysticks_[id];
    slot = new JoystickState();
    JoystickState& state = *slot;
    state.joystickID_ = id;
    return state;
}

void ScreenJoystickHost::PressJoystickButton(Input& input, int joystickID, unsigned button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = joystickID;
    event.jbutton.button = static_cast<Uint8>(button);
    input.HandleSDLEvent(event);
}

void ScreenJoystickHost::MoveJoystickHat(Input& input, int joystickID, unsigned hat, int position)
{
    SDL_Event event{};
    event.type = SDL_JOYHATMOTION;
    event.jhat.which = joystickID;
    event.jhat.hat = static_cast<Uint8>(hat);
    event.jhat.value = static_cast<Uint8>(position);
    input.HandleSDLEvent(event);
}

void ScreenJoystickHost::PressMouseButton(Input& input, int button, bool down)
{
    // A real mouse button, not a touch made from one.
    const bool emulation = input.touchEmulation_;
    input.touchEmulation_ = false;
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = static_cast<Uint8>(button & 0xff);
    input.HandleSDLEvent(event);
    input.touchEmulation_ = emulation;
}

void ScreenJoystickHost::PressKey(Input& input, int key, bool down) { input.InjectKey(key, down); }

}
