// The scroll bar: a back button, a slider and a forward button in a row or a column.
#pragma once

#include <Morvek/UI/UIElement.h>

namespace Morvek
{

class Button;
class Slider;

/// Combines a back button ("SB_Back"), a slider ("SB_Slider") and a forward button ("SB_Forward"). The buttons
/// step the value by the scroll step times the step factor, repeating while held; paging the slider presses the
/// button on that side. Value changes are reported with "ScrollBarChanged".
class ScrollBar : public UIElement
{
    MORVEK_UI_ELEMENT(ScrollBar, UIElement);

public:
    explicit ScrollBar(Context* context);
    ~ScrollBar() override;
    /// Registers the factory in the "UI" category, the element's attributes and its own.
    static void RegisterObject(Context* context);

    /// Gives the buttons the image rects of the orientation after the attributes are loaded.
    void ApplyAttributes() override;
    /// Square buttons at both ends, the slider in between.
    void OnResize() override;
    /// The slider follows the editable flag.
    void OnSetEditable() override;
    /// Leaves out what the scroll bar sets on its children itself.
    bool FilterImplicitAttributes(XMLElement& dest) const override;

    /// Orients the slider, gives the buttons the image rects of the orientation and lays the children out.
    void SetOrientation(Orientation orientation);
    void SetRange(float range);
    void SetValue(float value);
    void ChangeValue(float delta);
    /// Values not above 0 become 0.
    void SetScrollStep(float step);
    /// Values not above M_EPSILON become M_EPSILON.
    void SetStepFactor(float factor);
    void StepBack();
    void StepForward();
    void SetLeftImageRect(const IntRect& rect) { leftRect_ = rect; }
    void SetRightImageRect(const IntRect& rect) { rightRect_ = rect; }
    void SetUpImageRect(const IntRect& rect) { upRect_ = rect; }
    void SetDownImageRect(const IntRect& rect) { downRect_ = rect; }

    Orientation GetOrientation() const;
    float GetRange() const;
    float GetValue() const;
    float GetScrollStep() const { return scrollStep_; }
    float GetStepFactor() const { return stepFactor_; }
    /// The scroll step times the step factor.
    float GetEffectiveScrollStep() const { return scrollStep_ * stepFactor_; }
    Button* GetBackButton() const { return backButton_; }
    Button* GetForwardButton() const { return forwardButton_; }
    Slider* GetSlider() const { return slider_; }
    const IntRect& GetLeftImageRect() const { return leftRect_; }
    const IntRect& GetRightImageRect() const { return rightRect_; }
    const IntRect& GetUpImageRect() const { return upRect_; }
    const IntRect& GetDownImageRect() const { return downRect_; }

protected:
    void UpdateButtonImageRects();

    SharedPtr<Button> backButton_;
    SharedPtr<Button> forwardButton_;
    SharedPtr<Slider> slider_;
    float scrollStep_ = 0.1f;
    float stepFactor_ = 1.0f;
    IntRect leftRect_;
    IntRect rightRect_;
    IntRect upRect_;
    IntRect downRect_;

private:
    void HandleBackButtonPressed(StringHash eventType, VariantMap& eventData);
    void HandleForwardButtonPressed(StringHash eventType, VariantMap& eventData);
    void HandleSliderChanged(StringHash eventType, VariantMap& eventData);
    void HandleSliderPaged(StringHash eventType, VariantMap& eventData);
};

}
