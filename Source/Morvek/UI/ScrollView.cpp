/*
 * Shows part of a content element through a clipping panel and keeps two scroll bars in step with
 * the view position. Sizes flow one way: OnResize fits the panel to this element less the visible
 * bars, UpdateViewSize derives the scrollable size, UpdateView clamps the position and offsets the
 * panel's children, and UpdateScrollBars turns pixels into bar units of one panel inner size. Bar
 * changes come back through HandleScrollBarChanged, so ignoreEvents_ is raised with FlagScope
 * whenever the view sets its own bars or panel. Touch handlers record a per-frame speed that
 * Update applies and ScrollSmooth decays each frame.
 */
#include <Morvek/UI/ScrollView.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/FlagScope.h>
#include <Morvek/UI/ScrollBar.h>
#include <Morvek/UI/Slider.h>
#include <Morvek/UI/UI.h>

namespace Morvek
{

namespace
{

// Removes what the view sets on one of its scroll bars.
bool FilterScrollBar(const ScrollView& view, XMLElement& barElem, const char* name)
{
    // Each removal must succeed or the whole filter fails; the short-circuit stops at the first
    // failure.
    if (!view.RemoveChildXML(barElem, "Name", name) || !view.RemoveChildXML(barElem, "Orientation") ||
        !view.RemoveChildXML(barElem, "Range") || !view.RemoveChildXML(barElem, "Step Factor"))
        return false;
    // With manual visibility the saved "Is Visible" is a user setting and stays; with auto
    // visibility OnResize recomputes it, so it is dropped.
    return !view.GetScrollBarsAutoVisible() || view.RemoveChildXML(barElem, "Is Visible");
}

}

ScrollView::ScrollView(Context* context) : UIElement(context)
{
    // These match the defaults updated in RegisterObject, so a new view does not save them.
    clipChildren_ = true;
    SetEnabled(true);
    focusMode_ = FM_FOCUSABLE_DEFOCUSABLE;

    // Creation order is horizontal bar, vertical bar, then panel; FilterImplicitAttributes walks
    // the saved children in exactly this order.
    horizontalScrollBar_ = CreateChild<ScrollBar>("SV_HorizontalScrollBar");
    horizontalScrollBar_->SetInternal(true);
    horizontalScrollBar_->SetAlignment(HA_LEFT, VA_BOTTOM);
    horizontalScrollBar_->SetOrientation(O_HORIZONTAL);
    verticalScrollBar_ = CreateChild<ScrollBar>("SV_VerticalScrollBar");
    verticalScrollBar_->SetInternal(true);
    verticalScrollBar_->SetAlignment(HA_RIGHT, VA_TOP);
    verticalScrollBar_->SetOrientation(O_VERTICAL);
    scrollPanel_ = CreateChild<BorderImage>("SV_ScrollPanel");
    scrollPanel_->SetInternal(true);
    scrollPanel_->SetEnabled(true);
    scrollPanel_->SetClipChildren(true);

    for (ScrollBar* bar : {horizontalScrollBar_.Get(), verticalScrollBar_.Get()})
    {
        SubscribeToEvent(bar, E_SCROLLBARCHANGED, MORVEK_HANDLER(ScrollView, HandleScrollBarChanged));
        SubscribeToEvent(bar, E_VISIBLECHANGED, MORVEK_HANDLER(ScrollView, HandleScrollBarVisibleChanged));
    }
    // These subscriptions name no sender, so touches anywhere reach the handlers, not only touches
    // on this view.
    SubscribeToEvent(E_TOUCHMOVE, MORVEK_HANDLER(ScrollView, HandleTouchMove));
    SubscribeToEvent(E_TOUCHBEGIN, MORVEK_HANDLER(ScrollView, HandleTouchBegin));
    SubscribeToEvent(E_TOUCHEND, MORVEK_HANDLER(ScrollView, HandleTouchEnd));
}

ScrollView::~ScrollView() = default;

void ScrollView::RegisterObject(Context* context)
{
    context->RegisterFactory<ScrollView>("UI");
    context->CopyBaseAttributes<UIElement, ScrollView>();
    // Registered defaults follow the constructor's values, otherwise every view would save them as
    // changed.
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Clip Children", true);
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Is Enabled", true);
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Focus Mode", static_cast<int>(FM_FOCUSABLE_DEFOCUSABLE));

    // Goes through SetViewPositionAttr so the loaded position is kept for ApplyAttributes, when
    // the content and sizes are known.
    MORVEK_ACCESSOR_ATTRIBUTE("View Position", GetViewPosition, SetViewPositionAttr, IntVector2, IntVector2::ZERO,
        AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Scroll Step", GetScrollStep, SetScrollStep, float, 0.1f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Page Step", GetPageStep, SetPageStep, float, 1.0f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Auto Show/Hide Scrollbars", GetScrollBarsAutoVisible, SetScrollBarsAutoVisible, bool,
        true, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Scroll Deceleration", GetScrollDeceleration, SetScrollDeceleration, float, 30.0f,
        AM_FILE);
    // A registered default unlike the starting value: a new view saves its snap epsilon.
    MORVEK_ACCESSOR_ATTRIBUTE("Scroll Snap Epsilon", GetScrollSnapEpsilon, SetScrollSnapEpsilon, float, 1.0f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Auto Disable Children", GetAutoDisableChildren, SetAutoDisableChildren, bool, false,
        AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Auto Disable Threshold", GetAutoDisableThreshold, SetAutoDisableThreshold, float, 25.0f,
        AM_FILE);
}

void ScrollView::ApplyAttributes()
{
    UIElement::ApplyAttributes();
    // Loading may have overwritten what the scroll bars must be; the content is the panel's loaded child.
    horizontalScrollBar_->SetOrientation(O_HORIZONTAL);
    verticalScrollBar_->SetOrientation(O_VERTICAL);
    if (scrollPanel_->GetNumChildren())
        SetContentElement(scrollPanel_->GetChild(0u));
    // Sizes first: SetViewPosition clamps against viewSize_, which would still be stale and could
    // cut the loaded position.
    OnResize();
    SetViewPosition(viewPositionAttr_);
}

void ScrollView::Update(float timeStep)
{
    // Nothing moves without touch speed or a bar drag.
    if (touchScrollSpeed_ == Vector2::ZERO && touchScrollSpeedMax_ == Vector2::ZERO && !barScrolling_)
        return;

    // A hidden, disabled or unfocused view loses its touch momentum.
    if (!IsVisible() || !IsEnabled() || !HasFocus())
    {
        touchScrollSpeed_ = Vector2::ZERO;
        touchScrollSpeedMax_ = Vector2::ZERO;
        return;
    }

    // A left-button drag of something outside the view, or of a scroll bar's knob, moves the view itself.
    UI* ui = GetSubsystem<UI>();
    if (ui && ui->IsDragging())
    {
        for (UIElement* dragElement : ui->GetDragElements())
        {
            if (dragElement->GetDragButtonCombo() != MOUSEB_LEFT)
                continue;
            // Walks up the parents; a null result means the dragged element lies outside this
            // view.
            UIElement* ancestor = dragElement->GetParent();
            while (ancestor && ancestor != this)
                ancestor = ancestor->GetParent();
            if (!ancestor || dragElement == horizontalScrollBar_->GetSlider() ||
                dragElement == verticalScrollBar_->GetSlider())
            {
                touchScrollSpeed_ = Vector2::ZERO;
                touchScrollSpeedMax_ = Vector2::ZERO;
                return;
            }
        }
    }

    // Speed is in pixels per frame, truncated toward zero: a speed of 2.7 moves 2 pixels;
    // SetViewPosition clamps at the ends.
    SetViewPosition(viewPosition_ + IntVector2(ToWholePixels(touchScrollSpeed_.x), ToWholePixels(touchScrollSpeed_.y)));
    ScrollSmooth(timeStep);
}

void ScrollView::OnWheel(int delta, int /*buttons*/, int /*qualifiers*/)
{
    // One step per event whatever the size of delta; zero does nothing, and the horizontal bar is
    // never wheeled.
    if (delta > 0)
        verticalScrollBar_->StepBack();
    if (delta < 0)
        verticalScrollBar_->StepForward();
}

void ScrollView::OnKey(int key, int /*buttons*/, int qualifiers)
{
    // Only visible bars react; a hidden bar becomes null and its keys do nothing.
    bool ctrl = (qualifiers & QUAL_CTRL) != 0;
    ScrollBar* horizontal = horizontalScrollBar_->IsVisible() ? horizontalScrollBar_.Get() : nullptr;
    ScrollBar* vertical = verticalScrollBar_->IsVisible() ? verticalScrollBar_.Get() : nullptr;
    switch (key)
    {
    case KEY_LEFT:
        if (horizontal && ctrl)
            horizontal->SetValue(0.0f);
        else if (horizontal)
            horizontal->StepBack();
        break;
    case KEY_RIGHT:
        if (horizontal && ctrl)
            horizontal->SetValue(horizontal->GetRange());
        else if (horizontal)
            horizontal->StepForward();
        break;
    // Home behaves as Ctrl+Up (jump to the top); End below likewise as Ctrl+Down.
    case KEY_HOME:
        ctrl = true;
        [[fallthrough]];
    case KEY_UP:
        if (vertical && ctrl)
            vertical->SetValue(0.0f);
        else if (vertical)
            vertical->StepBack();
        break;
    case KEY_END:
        ctrl = true;
        [[fallthrough]];
    case KEY_DOWN:
        if (vertical && ctrl)
            vertical->SetValue(vertical->GetRange());
        else if (vertical)
            vertical->StepForward();
        break;
    // Bar values are in panel heights (see UpdateScrollBars), so the default page step of 1.0
    // moves one panel of content.
    case KEY_PAGEUP:
        if (vertical)
            vertical->ChangeValue(-pageStep_);
        break;
    case KEY_PAGEDOWN:
        if (vertical)
            vertical->ChangeValue(pageStep_);
        break;
    default:
        break;
    }
}

void ScrollView::OnResize()
{
    UpdatePanelSize();
    UpdateViewSize();
    if (scrollBarsAutoVisible_)
    {
        {
            // Suppresses HandleScrollBarVisibleChanged, which would otherwise call OnResize again
            // from inside OnResize.
            FlagScope ignore(ignoreEvents_);
            // Range is viewSize / innerSize - 1, so a bar shows only when the content is larger
            // than the panel along its axis.
            horizontalScrollBar_->SetVisible(horizontalScrollBar_->GetRange() > M_EPSILON);
            verticalScrollBar_->SetVisible(verticalScrollBar_->GetRange() > M_EPSILON);
        }
        // A bar that appeared or went away changed the panel: the ranges and steps must be those of the new panel,
        // or the end of the content could not be scrolled to.
        UpdatePanelSize();
        UpdateViewSize();
    }
}

bool ScrollView::FilterImplicitAttributes(XMLElement& dest) const
{
    if (!UIElement::FilterImplicitAttributes(dest))
        return false;

    // Relies on the constructor's child order; the alignment is removed only when it still has the
    // value the constructor sets.
    XMLElement horizontalElem = dest.GetChild("element");
    if (!horizontalElem || !FilterScrollBar(*this, horizontalElem, "SV_HorizontalScrollBar") ||
        !RemoveChildXML(horizontalElem, "Vert Alignment", "Bottom"))
        return false;
    XMLElement verticalElem = horizontalElem.GetNext("element");
    if (!verticalElem || !FilterScrollBar(*this, verticalElem, "SV_VerticalScrollBar") ||
        !RemoveChildXML(verticalElem, "Horiz Alignment", "Right"))
        return false;
    XMLElement panelElem = verticalElem.GetNext("element");
    // The panel's size is recomputed by UpdatePanelSize, so it is never saved.
    return panelElem && RemoveChildXML(panelElem, "Name", "SV_ScrollPanel") &&
        RemoveChildXML(panelElem, "Is Enabled", "true") && RemoveChildXML(panelElem, "Clip Children", "true") &&
        RemoveChildXML(panelElem, "Size");
}

void ScrollView::SetContentElement(UIElement* element)
{
    // Content that the panel could not hold within the depth of a tree leaves the view as it is.
    if (element == contentElement_ || (element && !scrollPanel_->FitsBelow(element)))
        return;
    // The old content leaves the panel and stops driving OnResize through its resize event.
    if (contentElement_)
    {
        scrollPanel_->RemoveChild(contentElement_);
        UnsubscribeFromEvent(contentElement_, E_RESIZED);
    }
    contentElement_ = element;
    if (contentElement_)
    {
        scrollPanel_->AddChild(contentElement_);
        // Later size changes of the content re-run OnResize.
        SubscribeToEvent(contentElement_, E_RESIZED, MORVEK_HANDLER(ScrollView, HandleElementResized));
    }
    // With a null element the view size falls back to the panel's inner size.
    OnResize();
}

void ScrollView::SetViewPosition(const IntVector2& position)
{
    // Clamp first: UpdateScrollBars reads the clamped viewPosition_.
    UpdateView(position);
    UpdateScrollBars();
}

void ScrollView::SetViewPosition(int x, int y) { SetViewPosition(IntVector2(x, y)); }

void ScrollView::SetScrollBarsVisible(bool horizontal, bool vertical)
{
    // Auto visibility goes off first, because the visibility events below reach OnResize, which
    // would otherwise override these values.
    scrollBarsAutoVisible_ = false;
    horizontalScrollBar_->SetVisible(horizontal);
    verticalScrollBar_->SetVisible(vertical);
}

void ScrollView::SetScrollBarsAutoVisible(bool enable)
{
    if (enable == scrollBarsAutoVisible_)
        return;
    scrollBarsAutoVisible_ = enable;
    // Enabling recomputes visibility from the current ranges; disabling shows both bars.
    if (enable)
        OnResize();
    else
    {
        horizontalScrollBar_->SetVisible(true);
        verticalScrollBar_->SetVisible(true);
    }
}

void ScrollView::SetScrollStep(float step)
{
    horizontalScrollBar_->SetScrollStep(step);
    verticalScrollBar_->SetScrollStep(step);
}

// Negative values and NaN both fail the comparison and become 0.
void ScrollView::SetPageStep(float step) { pageStep_ = step > 0.0f ? step : 0.0f; }

int ScrollView::ToWholePixels(float value)
{
    // NaN has no integer; it counts as no movement.
    if (IsNaN(value))
        return 0;
    // 2147483520 is the largest float below 2^31, so the cast stays defined: 3e9 becomes
    // 2147483520, and -2.7 truncates to -2.
    return static_cast<int>(Clamp(value, -2147483520.0f, 2147483520.0f));
}

float ScrollView::GetScrollStep() const { return horizontalScrollBar_->GetScrollStep(); }

void ScrollView::SetViewPositionAttr(const IntVector2& value)
{
    viewPositionAttr_ = value;
    SetViewPosition(value);
}

IntVector2 ScrollView::GetPanelInnerSize() const
{
    // Can be negative when the clip border exceeds the panel; a 100-wide panel with borders 5 and
    // 5 gives 90.
    const IntRect& border = scrollPanel_->GetClipBorder();
    return IntVector2(scrollPanel_->GetWidth() - border.left - border.right,
        scrollPanel_->GetHeight() - border.top - border.bottom);
}

void ScrollView::UpdatePanelSize()
{
    // Resizing the bars and content would otherwise feed events back into OnResize.
    FlagScope ignore(ignoreEvents_);
    IntVector2 panelSize = GetSize();
    // A 200x150 view with a visible 12-wide vertical bar gets a 188-wide panel.
    if (verticalScrollBar_->IsVisible())
        panelSize.x -= verticalScrollBar_->GetWidth();
    if (horizontalScrollBar_->IsVisible())
        panelSize.y -= horizontalScrollBar_->GetHeight();
    scrollPanel_->SetSize(panelSize);
    // The bars take the panel's length so they do not overlap in the corner.
    horizontalScrollBar_->SetWidth(scrollPanel_->GetWidth());
    verticalScrollBar_->SetHeight(scrollPanel_->GetHeight());

    if (resizeContentWidth_ && contentElement_)
    {
        const IntRect& border = scrollPanel_->GetClipBorder();
        contentElement_->SetWidth(scrollPanel_->GetWidth() - border.left - border.right);
        // The content's own resize event is ignored under the flag above, so the view size is
        // refreshed here.
        UpdateViewSize();
    }
}

void ScrollView::UpdateViewSize()
{
    const IntVector2 contentSize = contentElement_ ? contentElement_->GetSize() : IntVector2::ZERO;
    const IntVector2 innerSize = GetPanelInnerSize();
    // Never below the inner size, which keeps bar ranges at 0 or above: content 300x80 in a
    // 188x140 panel gives 300x140.
    viewSize_ = IntVector2(Max(contentSize.x, innerSize.x), Max(contentSize.y, innerSize.y));
    // Re-clamps the current position against the new size.
    UpdateView(viewPosition_);
    UpdateScrollBars();
}

void ScrollView::UpdateScrollBars()
{
    FlagScope ignore(ignoreEvents_);
    const IntVector2 innerSize = GetPanelInnerSize();
    // Skipped for an empty panel or view, which would divide by zero.
    if (innerSize.x > 0 && viewSize_.x > 0)
    {
        const float width = static_cast<float>(innerSize.x);
        // In panel widths: view 300 over inner 150 gives range 1.0, and position 75 gives value
        // 0.5.
        horizontalScrollBar_->SetRange(static_cast<float>(viewSize_.x) / width - 1.0f);
        horizontalScrollBar_->SetValue(static_cast<float>(viewPosition_.x) / width);
        // One step of the default scroll step moves 30 pixels.
        horizontalScrollBar_->SetStepFactor(300.0f / width);
    }
    if (innerSize.y > 0 && viewSize_.y > 0)
    {
        const float height = static_cast<float>(innerSize.y);
        verticalScrollBar_->SetRange(static_cast<float>(viewSize_.y) / height - 1.0f);
        verticalScrollBar_->SetValue(static_cast<float>(viewPosition_.y) / height);
        verticalScrollBar_->SetStepFactor(300.0f / height);
    }
}

void ScrollView::UpdateView(const IntVector2& position)
{
    const IntVector2 oldPosition = viewPosition_;
    const IntRect& border = scrollPanel_->GetClipBorder();
    const IntVector2 innerSize = GetPanelInnerSize();
    // Never negative, also while the view size has not yet caught up with a grown panel.
    viewPosition_.x = Max(Min(position.x, viewSize_.x - innerSize.x), 0);
    viewPosition_.y = Max(Min(position.y, viewSize_.y - innerSize.y), 0);
    // Content drawn at border minus position, so scrolling right shifts children left.
    scrollPanel_->SetChildOffset(IntVector2(border.left - viewPosition_.x, border.top - viewPosition_.y));

    // Sent only on a real change, so repeated clamped calls at an end send nothing.
    if (viewPosition_ != oldPosition)
    {
        using namespace ViewChanged;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_ELEMENT] = this;
        eventData[P_X] = viewPosition_.x;
        eventData[P_Y] = viewPosition_.y;
        SendEvent(E_VIEWCHANGED, eventData);
    }
}

void ScrollView::ScrollSmooth(float timeStep)
{
    // Default deceleration 30 at a 0.016 s step removes 0.48 pixels per frame of speed.
    const float slowdown = scrollDeceleration_ * timeStep;
    const float epsilon = scrollSnapEpsilon_;
    for (float* speed : {&touchScrollSpeedMax_.x, &touchScrollSpeedMax_.y})
    {
        if (*speed >= epsilon)
            *speed = Max(*speed - slowdown, 0.0f);
        else if (*speed <= -epsilon)
            *speed = Min(*speed + slowdown, 0.0f);
        else
            *speed = 0.0f;
    }

    // While a finger is down the speed is used for one frame only; momentum starts on release.
    if (scrollTouchDown_)
    {
        touchScrollSpeed_ = Vector2::ZERO;
        return;
    }

    // The released speed slows down and stops at either end of its scroll bar.
    const ScrollBar* bars[2] = {horizontalScrollBar_, verticalScrollBar_};
    float* speeds[2] = {&touchScrollSpeed_.x, &touchScrollSpeed_.y};
    for (unsigned i = 0; i < 2; ++i)
    {
        float& speed = *speeds[i];
        if (speed >= epsilon)
        {
            speed = Max(speed - slowdown, 0.0f);
            // Positive speed moves toward the bar's range; reaching the end stops the speed
            // instead of pushing against the clamp.
            if (bars[i]->GetValue() >= bars[i]->GetRange() - M_EPSILON)
                speed = 0.0f;
        }
        else if (speed <= -epsilon)
        {
            speed = Min(speed + slowdown, 0.0f);
            if (bars[i]->GetValue() <= M_EPSILON)
                speed = 0.0f;
        }
        else
            speed = 0.0f;
    }
}

void ScrollView::HandleScrollBarChanged(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Ignores changes the view made to its own bars.
    if (ignoreEvents_)
        return;
    const IntVector2 innerSize = GetPanelInnerSize();
    // Value times inner size gives pixels: 0.5 in a 188 panel is 94; only UpdateView runs, so the
    // bar is not rewritten by its own event.
    UpdateView(IntVector2(ToWholePixels(horizontalScrollBar_->GetValue() * static_cast<float>(innerSize.x)),
        ToWholePixels(verticalScrollBar_->GetValue() * static_cast<float>(innerSize.y))));
}

void ScrollView::HandleScrollBarVisibleChanged(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // A bar shown or hidden from outside changes the panel size.
    if (!ignoreEvents_)
        OnResize();
}

void ScrollView::HandleElementResized(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (!ignoreEvents_)
        OnResize();
}

void ScrollView::HandleTouchMove(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace TouchMove;
    // A touch that began on a bar leaves scrolling to the bar.
    if (barScrolling_)
        return;
    scrollTouchDown_ = true;
    // Taken as floats: the negation of the smallest int has no int.
    const Vector2 delta(-static_cast<float>(eventData[P_DX].GetInt()), -static_cast<float>(eventData[P_DY].GetInt()));
    // Keeps the larger magnitude per axis until Update applies and clears it; dragging a finger
    // right by 5 gives -5, moving the view left.
    if (Abs(delta.x) > Abs(touchScrollSpeed_.x))
        touchScrollSpeed_.x = delta.x;
    if (Abs(delta.y) > Abs(touchScrollSpeed_.y))
        touchScrollSpeed_.y = delta.y;
    // Squared length: a move of (3, 4) adds 25, reaching the default threshold in one move.
    touchDistanceSum_ += delta.x * delta.x + delta.y * delta.y;

    // Children are disabled once per drag, only while the view is visible.
    if (autoDisableChildren_ && touchDistanceSum_ >= autoDisableThreshold_ && IsVisible() && !scrollChildrenDisable_)
    {
        scrollChildrenDisable_ = true;
        scrollPanel_->SetDeepEnabled(false);
    }
    // The latest delta, not the largest; HandleTouchEnd turns it into the release speed.
    touchScrollSpeedMax_ = delta;
}

void ScrollView::HandleTouchBegin(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace TouchBegin;
    const IntVector2 position(eventData[P_X].GetInt(), eventData[P_Y].GetInt());
    for (ScrollBar* bar : {horizontalScrollBar_.Get(), verticalScrollBar_.Get()})
    {
        // Any visible bar containing the touch point, children included, marks the touch as bar
        // scrolling until HandleTouchEnd.
        if (bar->IsVisible() && bar->IsInsideCombined(position, true))
            barScrolling_ = true;
    }
    // A new touch cancels any remaining momentum.
    touchScrollSpeed_ = Vector2::ZERO;
    touchScrollSpeedMax_ = Vector2::ZERO;
}

void ScrollView::HandleTouchEnd(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Undoes the disabling from HandleTouchMove and restarts the distance sum.
    if (scrollChildrenDisable_)
    {
        touchDistanceSum_ = 0.0f;
        scrollChildrenDisable_ = false;
        scrollPanel_->ResetDeepEnabled();
    }
    barScrolling_ = false;
    scrollTouchDown_ = false;
    // A last move of -12 becomes a speed of -12 pixels per frame that ScrollSmooth then slows;
    // moves within the snap epsilon give no momentum.
    touchScrollSpeed_.x = Abs(touchScrollSpeedMax_.x) > scrollSnapEpsilon_ ? touchScrollSpeedMax_.x : 0.0f;
    touchScrollSpeed_.y = Abs(touchScrollSpeedMax_.y) > scrollSnapEpsilon_ ? touchScrollSpeedMax_.y : 0.0f;
    touchScrollSpeedMax_ = Vector2::ZERO;
}

}
