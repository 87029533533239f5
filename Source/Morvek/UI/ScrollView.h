// The scroll view: a clipping panel that shows part of a larger content element.
#pragma once

#include <Morvek/UI/UIElement.h>

namespace Morvek
{

class BorderImage;
class ScrollBar;

/// Shows a part of its content element through a clipping panel ("SV_ScrollPanel") and scrolls it with a
/// horizontal and a vertical scroll bar, the arrow and page keys, the mouse wheel and touch drags that keep moving
/// with a decaying speed when released. Every change of the view position is reported with "ViewChanged".
class ScrollView : public UIElement
{
    MORVEK_UI_ELEMENT(ScrollView, UIElement);

public:
    explicit ScrollView(Context* context);
    ~ScrollView() override;
    /// Registers the factory in the "UI" category, the element's attributes and its own.
    static void RegisterObject(Context* context);

    /// Takes the scroll panel's first child as content and restores the loaded view position.
    void ApplyAttributes() override;
    /// Moves the view by the touch speed and slows it down.
    void Update(float timeStep) override;
    /// Up for a positive delta, down for a negative one.
    void OnWheel(int delta, int buttons, int qualifiers) override;
    /// Arrows step (Ctrl jumps to an end), Home and End jump, Page Up and Page Down move by the page step.
    void OnKey(int key, int buttons, int qualifiers) override;
    /// Fits the panel, the view and (when shown automatically) the scroll bars to the new size.
    void OnResize() override;
    /// Leaves out what the view sets on its scroll bars and panel itself.
    bool FilterImplicitAttributes(XMLElement& dest) const override;

    /// Puts the element into the scroll panel in place of the previous content element, which is removed.
    void SetContentElement(UIElement* element);
    /// Clamped to the scrollable area; the scroll bars follow.
    void SetViewPosition(const IntVector2& position);
    void SetViewPosition(int x, int y);
    /// Sets the visibility of the scroll bars and switches automatic visibility off.
    void SetScrollBarsVisible(bool horizontal, bool vertical);
    /// Shown only when they can scroll, when on; both shown when switched off.
    void SetScrollBarsAutoVisible(bool enable);
    /// The scroll step of both scroll bars.
    void SetScrollStep(float step);
    /// Scroll-bar value change of Page Up and Page Down; values not above 0 become 0.
    void SetPageStep(float step);
    /// Speed lost per second by a released touch drag.
    void SetScrollDeceleration(float deceleration) { scrollDeceleration_ = deceleration; }
    /// Touch speeds of smaller magnitude count as zero.
    void SetScrollSnapEpsilon(float snap) { scrollSnapEpsilon_ = snap; }
    /// Disables the panel's children while a touch drag has moved far enough.
    void SetAutoDisableChildren(bool disable) { autoDisableChildren_ = disable; }
    /// Sum of squared touch movements at which the children are disabled.
    void SetAutoDisableThreshold(float amount) { autoDisableThreshold_ = amount; }

    UIElement* GetContentElement() const { return contentElement_; }
    ScrollBar* GetHorizontalScrollBar() const { return horizontalScrollBar_; }
    ScrollBar* GetVerticalScrollBar() const { return verticalScrollBar_; }
    BorderImage* GetScrollPanel() const { return scrollPanel_; }
    const IntVector2& GetViewPosition() const { return viewPosition_; }
    /// The scrollable size: the content's size, at least the panel's inner size.
    const IntVector2& GetViewSize() const { return viewSize_; }
    /// The horizontal scroll bar's step.
    float GetScrollStep() const;
    float GetPageStep() const { return pageStep_; }
    bool GetScrollBarsAutoVisible() const { return scrollBarsAutoVisible_; }
    float GetScrollDeceleration() const { return scrollDeceleration_; }
    float GetScrollSnapEpsilon() const { return scrollSnapEpsilon_; }
    bool GetAutoDisableChildren() const { return autoDisableChildren_; }
    float GetAutoDisableThreshold() const { return autoDisableThreshold_; }
    /// The current touch speed in pixels per frame.
    const Vector2& GetTouchScrollSpeed() const { return touchScrollSpeed_; }

    /// The "View Position" attribute: stored for ApplyAttributes and applied at once.
    void SetViewPositionAttr(const IntVector2& value);

protected:
    /// The integer part of a pixel amount, kept inside the int range (speeds and steps come from scripts too).
    static int ToWholePixels(float value);
    /// The scroll panel's size less its clip border.
    IntVector2 GetPanelInnerSize() const;
    /// Fits the panel and the scroll bars' lengths to this element less the visible scroll bars.
    void UpdatePanelSize();
    /// The scrollable size from the content's size and the panel's inner size.
    void UpdateViewSize();
    /// Ranges, values and step factors of the scroll bars from the view.
    void UpdateScrollBars();
    /// Clamps and applies a view position, reporting a change with "ViewChanged".
    void UpdateView(const IntVector2& position);
    /// Slows the touch speeds down over a time step.
    void ScrollSmooth(float timeStep);

    SharedPtr<UIElement> contentElement_;
    SharedPtr<ScrollBar> horizontalScrollBar_;
    SharedPtr<ScrollBar> verticalScrollBar_;
    SharedPtr<BorderImage> scrollPanel_;
    IntVector2 viewPosition_;
    IntVector2 viewSize_;
    IntVector2 viewPositionAttr_;
    Vector2 touchScrollSpeed_;
    Vector2 touchScrollSpeedMax_;
    float pageStep_ = 1.0f;
    bool scrollBarsAutoVisible_ = true;
    /// Set while the view changes its own children, so that their events are not fed back.
    bool ignoreEvents_ = false;
    /// The content element always takes the panel's inner width (set by subclasses).
    bool resizeContentWidth_ = false;
    bool scrollTouchDown_ = false;
    bool barScrolling_ = false;
    bool autoDisableChildren_ = false;
    bool scrollChildrenDisable_ = false;
    float touchDistanceSum_ = 0.0f;
    float scrollDeceleration_ = 30.0f;
    float scrollSnapEpsilon_ = M_EPSILON;
    float autoDisableThreshold_ = 25.0f;

private:
    void HandleScrollBarChanged(StringHash eventType, VariantMap& eventData);
    void HandleScrollBarVisibleChanged(StringHash eventType, VariantMap& eventData);
    void HandleElementResized(StringHash eventType, VariantMap& eventData);
    void HandleTouchMove(StringHash eventType, VariantMap& eventData);
    void HandleTouchBegin(StringHash eventType, VariantMap& eventData);
    void HandleTouchEnd(StringHash eventType, VariantMap& eventData);
};

}
