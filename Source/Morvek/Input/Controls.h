// One snapshot of a player's controls, for comparing one frame's state with the previous one.
#pragma once

#include <Morvek/Foundation/Variant.h>

namespace Morvek
{

/// A player's control state: a mask of buttons whose bits the game gives meaning to, two view angles and any
/// further named values. Games fill one each frame and compare it with the last frame's to find presses.
class Controls
{
public:
    /// Copies take all four fields; the copy's extra values are exactly the source's.
    Controls() = default;
    Controls(const Controls& rhs) = default;
    Controls& operator=(const Controls& rhs) = default;

    /// Clear the buttons, the angles and the extra values.
    void Reset();
    /// Set (down) or clear the given button bits.
    void Set(unsigned buttons, bool down = true);
    /// Whether any of the given button bits is held.
    bool IsDown(unsigned button) const { return (buttons_ & button) != 0; }
    /// Whether any of the given button bits is held now while none of them was held in the previous snapshot.
    bool IsPressed(unsigned button, const Controls& previousControls) const
    {
        return (buttons_ & button) != 0 && (previousControls.buttons_ & button) == 0;
    }

    /// Button bits held.
    unsigned buttons_ = 0;
    /// Yaw angle in degrees.
    float yaw_ = 0.0f;
    /// Pitch angle in degrees.
    float pitch_ = 0.0f;
    /// Further named values.
    VariantMap extraData_;
};

}
