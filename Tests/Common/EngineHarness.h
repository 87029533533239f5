// An engine with a window on the test program's virtual display, and a recorder of the events it sends.
#pragma once

#include "TempDirectory.h"
#include "VirtualDisplay.h"

#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>

#include <functional>
#include <string>
#include <vector>

struct SDL_Window;

namespace MorvekTest
{

/// Records the named events it is told to listen to, in the order they arrive, with a copy of their data.
class EventRecorder : public Morvek::Object
{
    MORVEK_OBJECT(EventRecorder, Morvek::Object);

public:
    struct Record
    {
        std::string name_;
        Morvek::VariantMap data_;

        /// A parameter's value; empty when the event did not carry it.
        Morvek::Variant Get(const char* parameter) const;
        bool Has(const char* parameter) const;
    };

    EventRecorder(Morvek::Context* context, const std::vector<std::string>& eventNames);

    /// The names of the events recorded so far.
    std::vector<std::string> Names() const;
    /// The records of one event.
    std::vector<Record> Of(const std::string& name) const;
    void Clear() { records_.clear(); }

    std::vector<Record> records_;
    /// Run on every recorded event after it is stored.
    std::function<void(const Record&)> action_;

private:
    void HandleEvent(Morvek::StringHash eventType, Morvek::VariantMap& eventData);

    std::vector<std::pair<Morvek::StringHash, std::string>> names_;
};

/// Put window-system events into SDL's queue, as the window system would; false when the queue is full.
bool PushKey(int sym, int scancode, bool down, bool repeat = false);
bool PushMouseButton(int button, bool down);
bool PushMouseWheel(int y);
bool PushTextInput(const char* text);
bool PushWindowEvent(int windowEvent);
/// An event of a type without data (quit, say).
bool PushEventType(unsigned type);
/// A finger event (SDL_FINGERDOWN, SDL_FINGERMOTION, SDL_FINGERUP) at a position given as fractions of the window's
/// size, from a touch device of its own unless given one.
bool PushFinger(unsigned type, long long fingerID, float x, float y, float dx = 0.0f, float dy = 0.0f,
    float pressure = 0.5f, long long touchID = 7);

/// Fixture with an engine on a fresh context whose resource folders ("Data" and "CoreData") live in a
/// temporary directory. WindowParameters open a 320 x 240 window without worker threads or frame limit.
class EngineWindowTest : public DisplayTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    Morvek::VariantMap WindowParameters() const;
    /// Initialise with the parameters; fails the test when that fails.
    void Initialize(const Morvek::VariantMap& parameters);
    void Initialize() { Initialize(WindowParameters()); }
    /// The engine's window, null when none is open.
    SDL_Window* Window() const;
    /// Give the window input focus (there is no window manager to do it) and run a frame, after which the
    /// engine's input has focus; fails the test when it does not.
    void Focus();
    /// Take input focus from every window of the display.
    void Unfocus();
    /// Let the window system deliver what it has (at most about two seconds) until the condition holds.
    bool PumpUntil(const std::function<bool()>& condition);
    /// Put the pointer at a window position, wait until the window system has it there and run a frame; fails
    /// the test when it does not get there.
    void MovePointer(int x, int y);
    /// Press and release a key, then run a frame.
    void TapKey(int sym, int scancode);

    TempDirectory dir_;
    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::SharedPtr<Morvek::Engine> engine_;
};

}
