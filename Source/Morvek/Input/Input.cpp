// Input: the subsystem's start, the frame's update, the window system's events and the input focus.
#include <Morvek/Input/Input.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/FileSystem.h>

#include <SDL2/SDL.h>

namespace Morvek
{

Input::Input(Context* context) :
    Object(context),
    mouseButtonDown_(0),
    mouseButtonPress_(0),
    lastVisibleMousePosition_(MOUSE_POSITION_OFFSCREEN),
    mouseMoveWheel_(0),
    mouseMode_(MM_ABSOLUTE),
    toggleFullscreen_(true),
    mouseVisible_(false),
    lastMouseVisible_(false),
    mouseGrabbed_(false),
    touchEmulation_(false),
    inputFocus_(false),
    minimized_(false),
    focusedThisFrame_(false),
    suppressNextMouseMove_(false),
    emulatedTouchQueued_(false),
    initialized_(false)
{
    availableTouchIDs_.Reserve(MAX_TOUCHES);
    FreeTouchIndices();

    SubscribeToEvent(E_SCREENMODE, MORVEK_HANDLER(Input, HandleScreenMode));
    Initialize();
}

Input::~Input()
{
    for (auto& joystick : joysticks_)
    {
        // Once the graphics device is gone the window system has shut down and freed the handles itself; a state
        // that outlives this subsystem forgets them either way.
        if (graphics_)
            CloseJoystick(*joystick.second_);
        joystick.second_->joystick_ = nullptr;
        joystick.second_->controller_ = nullptr;
    }
}

void Input::Initialize()
{
    Graphics* graphics = GetSubsystem<Graphics>();
    if (!graphics || !graphics->IsInitialized())
        return;

    graphics_ = graphics;
    // A host's window keeps its own cursor.
    if (HasExternalWindow())
        mouseVisible_ = true;
    initialized_ = true;
    // Focus is taken from the window at the next update.
    focusedThisFrame_ = true;
    ResetJoysticks();
    ResetState();
    SubscribeToEvent(E_BEGINFRAME, MORVEK_HANDLER(Input, Update));
}

void Input::HandleScreenMode(StringHash /*eventType*/, VariantMap& eventData)
{
    // On-screen joysticks cover the window.
    using namespace ScreenMode;
    const IntVector2 size(eventData[P_WIDTH].GetInt(), eventData[P_HEIGHT].GetInt());
    if (screenJoystickHost_)
    {
        for (auto& joystick : joysticks_)
        {
            if (UIElement* root = joystick.second_->screenJoystick_)
                screenJoystickHost_->SetSize(root, size);
        }
    }

    if (!initialized_)
        Initialize();
    else
        ResetState();
    if (!initialized_)
        return;

    if (!mouseVisible_)
        CenterMousePosition();
    focusedThisFrame_ = true;
    SDL_Window* window = graphics_->GetWindow();
    minimized_ = window && (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

void Input::Update(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    ResetFrameState();
    PollEvents();

    // Handlers may have closed the window (an exit request, say).
    if (!graphics_)
        return;
    SDL_Window* window = graphics_->GetWindow();
    if (!window)
        return;
    const unsigned flags = SDL_GetWindowFlags(window);
    FollowWindowFocus(flags);

    const int width = graphics_->GetWidth();
    const int height = graphics_->GetHeight();
    WrapMousePosition(width, height);
    MeasureHiddenMouseMove(width, height, (flags & SDL_WINDOW_MOUSE_FOCUS) != 0);
    if (mouseMode_ == MM_RELATIVE && GetMousePosition() != IntVector2(width / 2, height / 2))
        CenterMousePosition();
}

void Input::ResetFrameState()
{
    keyPress_.Clear();
    scancodePress_.Clear();
    mouseButtonPress_ = 0;
    mouseMove_ = IntVector2::ZERO;
    mouseMoveWheel_ = 0;
    for (auto& joystick : joysticks_)
    {
        for (bool& press : joystick.second_->buttonPress_)
            press = false;
    }
    for (auto& touch : touches_)
    {
        touch.second_->lastPosition_ = touch.second_->position_;
        touch.second_->delta_ = IntVector2::ZERO;
    }
}

void Input::PollEvents()
{
    // Without focus the window system's device input is dropped; quit, window and drop events stay, and so do
    // joysticks coming and going: a controller plugged in meanwhile would otherwise never open.
    if (!inputFocus_)
    {
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_JOYDEVICEADDED - 1);
        SDL_FlushEvents(SDL_JOYDEVICEREMOVED + 1, SDL_MULTIGESTURE);
    }

    // A poll cycle ends at the events queued before it began: the finger events that touch emulation queues
    // while handling the mouse are taken by one more cycle, in this same frame.
    SDL_Event event;
    do
    {
        emulatedTouchQueued_ = false;
        while (SDL_PollEvent(&event))
            HandleSDLEvent(event);
    } while (emulatedTouchQueued_);
}

void Input::FollowWindowFocus(unsigned windowFlags)
{
    const bool windowInputFocus = (windowFlags & SDL_WINDOW_INPUT_FOCUS) != 0;
    if (!inputFocus_ && windowInputFocus)
        focusedThisFrame_ = true;
    if (focusedThisFrame_)
        GainFocus();
    if (inputFocus_ && !windowInputFocus)
        LoseFocus();
}

void Input::HandleSDLEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_QUIT:
        SendEvent(E_EXITREQUESTED);
        break;

    case SDL_WINDOWEVENT:
        HandleWindowEvent(event);
        break;

    case SDL_KEYDOWN:
    case SDL_KEYUP:
        SetKey(ConvertSDLKeyCode(event.key.keysym.sym, event.key.keysym.scancode), event.key.keysym.scancode,
            event.key.keysym.scancode, event.type == SDL_KEYDOWN, event.key.repeat != 0);
        break;

    case SDL_TEXTINPUT:
        HandleTextInputEvent(event);
        break;

    case SDL_MOUSEMOTION:
        HandleMouseMotionEvent(event);
        break;

    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        HandleMouseButtonEvent(event);
        break;

    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
        HandleTouchEvent(event);
        break;

    case SDL_DOLLARGESTURE:
    case SDL_DOLLARRECORD:
    case SDL_MULTIGESTURE:
        HandleGestureEvent(event);
        break;

    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYAXISMOTION:
    case SDL_JOYHATMOTION:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        HandleJoystickEvent(event);
        break;

    case SDL_MOUSEWHEEL:
        if (!touchEmulation_)
            SetMouseWheel(event.wheel.y);
        break;

    case SDL_DROPFILE:
    case SDL_DROPTEXT:
        HandleDropEvent(event);
        break;

    default:
        break;
    }
}

void Input::HandleWindowEvent(const SDL_Event& event)
{
    switch (event.window.event)
    {
    case SDL_WINDOWEVENT_MOVED:
        if (graphics_)
            graphics_->OnWindowMoved();
        break;
    case SDL_WINDOWEVENT_RESIZED:
        if (graphics_)
            graphics_->OnWindowResized();
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        minimized_ = true;
        SendInputFocusEvent();
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
        minimized_ = false;
        SendInputFocusEvent();
        break;
    default:
        // Focus is followed through the window's flags once the queue is drained.
        break;
    }
}

void Input::HandleDropEvent(const SDL_Event& event)
{
    if (event.type == SDL_DROPTEXT)
    {
        // Dropped text is not handed on, but its copy is still ours to free.
        SDL_free(event.drop.file);
        return;
    }

    using namespace DropFile;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_FILENAME] = GetInternalPath(String(event.drop.file));
    // The path is the window system's copy: ours to free, once read.
    SDL_free(event.drop.file);
    SendEvent(E_DROPFILE, eventData);
}

void Input::ResetState()
{
    // Every held key is released with its event, so that a game tracking key pairs never keeps one down.
    // Taken one at a time: a handler may look at (or change) the state while it is being released.
    while (!keyDown_.Empty())
    {
        auto first = keyDown_.Begin();
        const int key = first->first_;
        const HeldKey held = first->second_;
        keyDown_.Erase(first);
        scancodeDown_.Erase(held.scancode_);
        SendKeyEvent(E_KEYUP, key, held.scancode_, held.raw_, false);
    }
    keyPress_.Clear();
    scancodeDown_.Clear();
    scancodePress_.Clear();
    for (auto& joystick : joysticks_)
        joystick.second_->Reset();
    ResetTouches();

    // The extra buttons are released as well: they would otherwise stay held for good.
    for (int button : {MOUSEB_LEFT, MOUSEB_RIGHT, MOUSEB_MIDDLE, MOUSEB_X1, MOUSEB_X2})
        SetMouseButton(button, false);
    mouseMove_ = IntVector2::ZERO;
    mouseMoveWheel_ = 0;
    mouseButtonPress_ = 0;
}

void Input::GainFocus()
{
    ResetState();

    // The mode is applied afresh: grabbing and hiding need the focus.
    const MouseMode mode = mouseMode_;
    mouseMode_ = MM_ABSOLUTE;
    inputFocus_ = true;
    focusedThisFrame_ = false;
    SetMouseMode(mode);

    if (!mouseVisible_)
    {
        SDL_ShowCursor(SDL_DISABLE);
        // The first measurement sees the jump to the centre, not a motion of the mouse.
        suppressNextMouseMove_ = true;
    }
    else
        lastMousePosition_ = GetMousePosition();

    SendInputFocusEvent();
}

void Input::LoseFocus()
{
    ResetState();

    inputFocus_ = false;
    focusedThisFrame_ = false;
    // Out of focus the mouse is free; the requested mode is kept for the return of the focus.
    const MouseMode mode = mouseMode_;
    SDL_ShowCursor(SDL_ENABLE);
    SetMouseMode(MM_ABSOLUTE);
    mouseMode_ = mode;

    SendInputFocusEvent();
}

void Input::SendInputFocusEvent()
{
    using namespace InputFocus;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_FOCUS] = inputFocus_;
    eventData[P_MINIMIZED] = IsMinimized();
    SendEvent(E_INPUTFOCUS, eventData);
}

bool Input::IsMinimized() const
{
    if (!inputFocus_ && graphics_ && graphics_->GetFullscreen())
        return true;
    return minimized_;
}

bool Input::HasExternalWindow() const { return graphics_ && graphics_->GetExternalWindow(); }

void Input::SetToggleFullscreen(bool enable) { toggleFullscreen_ = enable; }

}
