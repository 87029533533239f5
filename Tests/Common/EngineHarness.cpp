/*
 * Drives a real engine window from tests: the Push functions feed synthetic SDL events into SDL's
 * queue, EventRecorder keeps copies of named engine events, and EngineWindowTest owns a context
 * and engine rooted in a temporary directory. Its input helpers change the window system's state,
 * wait in PumpUntil until SDL reports it, then run an engine frame.
 */
#include "EngineHarness.h"

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/Input/Input.h>

#include <SDL2/SDL.h>
#include <X11/Xlib.h>

#include <cstring>
#include <filesystem>

namespace MorvekTest
{

using namespace Morvek;

bool PushKey(int sym, int scancode, bool down, bool repeat)
{
    // The event is zeroed first so fields not set here are 0; SDL_PushEvent returns 1 only when
    // the event was queued, so a filtered or failed push gives false.
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = sym;
    event.key.keysym.scancode = (SDL_Scancode)scancode;
    return SDL_PushEvent(&event) == 1;
}

bool PushMouseButton(int button, bool down)
{
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = (Uint8)button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return SDL_PushEvent(&event) == 1;
}

bool PushMouseWheel(int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = y;
    return SDL_PushEvent(&event) == 1;
}

bool PushTextInput(const char* text)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // Copying at most the buffer size minus one into the zeroed event keeps the text terminated;
    // longer text is cut off.
    std::strncpy(event.text.text, text, sizeof event.text.text - 1);
    return SDL_PushEvent(&event) == 1;
}

bool PushWindowEvent(int windowEvent)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = (Uint8)windowEvent;
    return SDL_PushEvent(&event) == 1;
}

bool PushEventType(unsigned type)
{
    SDL_Event event{};
    event.type = type;
    return SDL_PushEvent(&event) == 1;
}

bool PushFinger(unsigned type, long long fingerID, float x, float y, float dx, float dy, float pressure,
    long long touchID)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = touchID;
    event.tfinger.fingerId = fingerID;
    event.tfinger.x = x;
    event.tfinger.y = y;
    event.tfinger.dx = dx;
    event.tfinger.dy = dy;
    event.tfinger.pressure = pressure;
    return SDL_PushEvent(&event) == 1;
}

Variant EventRecorder::Record::Get(const char* parameter) const
{
    auto i = data_.Find(StringHash(parameter));
    return i != data_.End() ? i->second_ : Variant();
}

bool EventRecorder::Record::Has(const char* parameter) const { return data_.Contains(StringHash(parameter)); }

EventRecorder::EventRecorder(Context* context, const std::vector<std::string>& eventNames) : Object(context)
{
    for (const std::string& name : eventNames)
    {
        names_.emplace_back(StringHash(name.c_str()), name);
        SubscribeToEvent(StringHash(name.c_str()), MORVEK_HANDLER(EventRecorder, HandleEvent));
    }
}

std::vector<std::string> EventRecorder::Names() const
{
    std::vector<std::string> ret;
    for (const Record& record : records_)
        ret.push_back(record.name_);
    return ret;
}

std::vector<EventRecorder::Record> EventRecorder::Of(const std::string& name) const
{
    std::vector<Record> ret;
    for (const Record& record : records_)
    {
        if (record.name_ == name)
            ret.push_back(record);
    }
    return ret;
}

void EventRecorder::HandleEvent(StringHash eventType, VariantMap& eventData)
{
    for (const auto& name : names_)
    {
        // Only the first matching name is recorded, so one delivered event gives one record.
        if (name.first == eventType)
        {
            records_.push_back(Record{name.second, eventData});
            // action_ gets a reference into records_, valid only until records_ grows again.
            if (action_)
                action_(records_.back());
            return;
        }
    }
}

void EngineWindowTest::SetUp()
{
    DisplayTest::SetUp();
    if (HasFatalFailure())
        return;
    // WindowParameters sets ResourcePrefixPath to dir_, the parent of these two folders.
    std::filesystem::create_directories(dir_ / "Data");
    std::filesystem::create_directories(dir_ / "CoreData");
    context_ = new Context();
    engine_ = new Engine(context_);
}

void EngineWindowTest::TearDown()
{
    // The engine goes before the context it was registered with; the context takes the window with it.
    engine_.Reset();
    context_.Reset();
}

VariantMap EngineWindowTest::WindowParameters() const
{
    VariantMap parameters;
    parameters["WorkerThreads"] = false;
    parameters["FrameLimiter"] = false;
    parameters["ResourcePrefixPath"] = String(dir_.Path().c_str());
    parameters["FullScreen"] = false;
    parameters["WindowWidth"] = 320;
    parameters["WindowHeight"] = 240;
    parameters["Sound"] = false;
    return parameters;
}

void EngineWindowTest::Initialize(const VariantMap& parameters)
{
    // ASSERT_TRUE in a void helper only returns from the helper, so callers check HasFatalFailure
    // before going on; the message is the graphics failure reason when a Graphics subsystem
    // exists.
    ASSERT_TRUE(engine_->Initialize(parameters))
        << (context_->GetSubsystem<Graphics>() ? context_->GetSubsystem<Graphics>()->GetFailureReason().CString() : "");
}

SDL_Window* EngineWindowTest::Window() const
{
    Graphics* graphics = context_->GetSubsystem<Graphics>();
    return graphics ? graphics->GetImpl()->window_ : nullptr;
}

void EngineWindowTest::Focus()
{
    ASSERT_NE(Window(), nullptr);
    SDL_SetWindowInputFocus(Window());
    ASSERT_TRUE(PumpUntil([this] { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_INPUT_FOCUS) != 0; }));
    // The frame after focus arrives lets the engine's input take it up before HasFocus is checked.
    engine_->RunFrame();
    ASSERT_TRUE(context_->GetSubsystem<Input>()->HasFocus());
}

void EngineWindowTest::Unfocus()
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    // A separate connection clears X focus for the whole display; XSync makes sure the request is
    // sent before the connection closes.
    XSetInputFocus(display, None, RevertToNone, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
    ASSERT_TRUE(PumpUntil([this] { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_INPUT_FOCUS) == 0; }));
}

void EngineWindowTest::MovePointer(int x, int y)
{
    SDL_WarpMouseInWindow(Window(), x, y);
    // Waits until SDL's own mouse state reports exactly the target position, then runs a frame so
    // the engine sees it.
    ASSERT_TRUE(PumpUntil([&] {
        int mx = 0;
        int my = 0;
        SDL_GetMouseState(&mx, &my);
        return mx == x && my == y;
    }));
    engine_->RunFrame();
}

void EngineWindowTest::TapKey(int sym, int scancode)
{
    // Press and release are both queued before one frame, so the engine handles the whole tap
    // within that frame.
    ASSERT_TRUE(PushKey(sym, scancode, true));
    ASSERT_TRUE(PushKey(sym, scancode, false));
    engine_->RunFrame();
}

bool EngineWindowTest::PumpUntil(const std::function<bool()>& condition)
{
    // At most 200 rounds of pumping and a 10 ms delay, about two seconds; the condition is tested
    // once more at the end, so a change in the last round still counts.
    for (int i = 0; i < 200 && !condition(); ++i)
    {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    return condition();
}

}
