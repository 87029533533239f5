// The hint that shows over everything after its element has been hovered for a while.
#pragma once

#include <Morvek/Foundation/Timer.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/UI/UIElement.h>

namespace Morvek
{

/// Hidden under the element it describes (its parent, the target). After the target has been hovered for the
/// delay it moves under the root at the same screen position and shows in front of everything; when the hover
/// ends it goes back under the target and hides. It removes itself once its target is gone.
class ToolTip : public UIElement
{
    MORVEK_UI_ELEMENT(ToolTip, UIElement);

public:
    explicit ToolTip(Context* context);
    ~ToolTip() override;
    /// Registers the factory in the "UI" category, the element's attributes and its own.
    static void RegisterObject(Context* context);

    /// Follows the target's hover: shows after the delay, hides when it ends.
    void Update(float timeStep) override;

    /// Seconds of hover before showing; 0 or less uses the user interface's default delay.
    void SetDelay(float delay) { delay_ = delay; }
    float GetDelay() const { return delay_; }

private:
    WeakPtr<UIElement> target_;
    float delay_ = 0.0f;
    bool parentHovered_ = false;
    Timer displayTimer_;
    IntVector2 originalPosition_;
};

}
