// The input subsystem: window-system events turned into engine state and events.
#pragma once

#include <Morvek/Foundation/Object.h>

namespace Morvek
{

/// Sits between the window system and the engine. It starts reading input only once the graphics device
/// has a window; until then (and always when the engine runs headless) it has no input focus and
/// answers every query from its empty state.
class Input : public Object
{
    MORVEK_OBJECT(Input, Object);

public:
    explicit Input(Context* context);
    ~Input() override;

    /// Turn mouse input into touches.
    void SetTouchEmulation(bool enable);

    /// Whether the window has input focus.
    bool HasFocus() const { return inputFocus_; }
    /// Whether the window is minimised.
    bool IsMinimized() const { return minimized_; }
    /// Whether mouse input is turned into touches.
    bool GetTouchEmulation() const { return touchEmulation_; }
    /// Whether input is being read (a window exists).
    bool IsInitialized() const { return initialized_; }

private:
    /// Start reading input when the graphics device has a window; otherwise nothing changes.
    void Initialize();

    bool touchEmulation_;
    bool inputFocus_;
    bool minimized_;
    bool initialized_;
};

}
