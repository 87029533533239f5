/*
 * Each frame Update follows the target's hover. The first hovered frame only starts the timer;
 * later frames compare the timer with the delay and, once it is reached, move the tooltip under
 * the root at its screen position with top priority. When the hover ends it returns under the
 * target at its saved position and hides. target_ remembers the parent while the tooltip sits
 * under the root.
 */
#include <Morvek/UI/ToolTip.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/UI/UI.h>

namespace Morvek
{

ToolTip::ToolTip(Context* context) : UIElement(context) { SetVisible(false); }

ToolTip::~ToolTip() = default;

void ToolTip::RegisterObject(Context* context)
{
    context->RegisterFactory<ToolTip>("UI");
    context->CopyBaseAttributes<UIElement, ToolTip>();
    MORVEK_ACCESSOR_ATTRIBUTE("Delay", GetDelay, SetDelay, float, 0.0f, AM_FILE);
}

void ToolTip::Update(float /*timeStep*/)
{
    UIElement* root = GetRoot();
    if (!root)
        return;
    if (parent_ != root)
        target_ = parent_;

    UIElement* target = target_;
    if (!target)
    {
        Remove();
        return;
    }

    if (target->IsHovering())
    {
        if (!parentHovered_)
        {
            parentHovered_ = true;
            displayTimer_.Reset();
            return;
        }
        // A delay of 0.5 waits 500 ms; with no user interface subsystem, a delay of 0 or less
        // shows at once.
        float delay = delay_;
        if (delay <= 0.0f)
        {
            UI* ui = GetSubsystem<UI>();
            delay = ui ? ui->GetDefaultToolTipDelay() : 0.0f;
        }
        // The parent check makes this happen once, while still under the target.
        if (displayTimer_.GetMSec(false) >= static_cast<unsigned>(delay * 1000.0f) && parent_ == target)
        {
            originalPosition_ = GetPosition();
            const IntVector2 screenPosition = GetScreenPosition();
            SetParent(root);
            SetPosition(screenPosition);
            SetVisible(true);
            SetPriority(M_MAX_INT);
        }
        return;
    }

    // Only a shown tooltip under the root is moved back.
    if (IsVisible() && parent_ == root)
    {
        SetParent(target);
        SetPosition(originalPosition_);
        SetVisible(false);
    }
    parentHovered_ = false;
    displayTimer_.Reset();
}

}
