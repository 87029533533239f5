/*
 * Builds a scroll bar from two repeating buttons and a slider, created as internal children, and
 * keeps the value, range and orientation in the slider alone. Button presses step the slider by
 * the effective scroll step. Slider paging becomes synthetic clicks on a button, and every slider
 * change is re-sent as E_SCROLLBARCHANGED. The button image rects and the layout are derived from
 * the slider's orientation.
 */
#include <Morvek/UI/ScrollBar.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/Slider.h>

namespace Morvek
{

namespace
{

// The buttons wait this long before repeating, then step this many times a second; the slider pages as often.
constexpr float BUTTON_REPEAT_DELAY = 0.4f;
constexpr float BUTTON_REPEAT_RATE = 20.0f;

// Removes what the scroll bar sets on one of its buttons.
bool FilterButton(const UIElement& bar, XMLElement& childElem, const char* name)
{
    // The && chain stops at the first removal that fails and reports false. "0.4" and "20" spell
    // out BUTTON_REPEAT_DELAY and BUTTON_REPEAT_RATE, so these strings must change together with
    // those constants.
    return bar.RemoveChildXML(childElem, "Name", name) && bar.RemoveChildXML(childElem, "Repeat Delay", "0.4") &&
        bar.RemoveChildXML(childElem, "Repeat Rate", "20") && bar.RemoveChildXML(childElem, "Image Rect") &&
        bar.RemoveChildXML(childElem, "Min Size") && bar.RemoveChildXML(childElem, "Max Size") &&
        bar.RemoveChildXML(childElem, "Focus Mode", "NotFocusable");
}

}

ScrollBar::ScrollBar(Context* context) : UIElement(context)
{
    // RegisterObject makes true the "Is Enabled" default to match this.
    SetEnabled(true);

    // The creation order back, slider, forward is the order in which FilterImplicitAttributes
    // walks the saved children.
    backButton_ = CreateChild<Button>("SB_Back");
    backButton_->SetInternal(true);
    backButton_->SetRepeat(BUTTON_REPEAT_DELAY, BUTTON_REPEAT_RATE);
    backButton_->SetFocusMode(FM_NOTFOCUSABLE);
    slider_ = CreateChild<Slider>("SB_Slider");
    slider_->SetInternal(true);
    slider_->SetRepeatRate(BUTTON_REPEAT_RATE);
    forwardButton_ = CreateChild<Button>("SB_Forward");
    forwardButton_->SetInternal(true);
    forwardButton_->SetRepeat(BUTTON_REPEAT_DELAY, BUTTON_REPEAT_RATE);
    forwardButton_->SetFocusMode(FM_NOTFOCUSABLE);

    SubscribeToEvent(backButton_, E_PRESSED, MORVEK_HANDLER(ScrollBar, HandleBackButtonPressed));
    SubscribeToEvent(forwardButton_, E_PRESSED, MORVEK_HANDLER(ScrollBar, HandleForwardButtonPressed));
    SubscribeToEvent(slider_, E_SLIDERCHANGED, MORVEK_HANDLER(ScrollBar, HandleSliderChanged));
    SubscribeToEvent(slider_, E_SLIDERPAGED, MORVEK_HANDLER(ScrollBar, HandleSliderPaged));

    // Runs last because it sets image rects on the buttons and lays out all three children, which
    // must exist by now.
    SetOrientation(O_HORIZONTAL);
}

ScrollBar::~ScrollBar() = default;

void ScrollBar::RegisterObject(Context* context)
{
    context->RegisterFactory<ScrollBar>("UI");
    context->CopyBaseAttributes<UIElement, ScrollBar>();
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Is Enabled", true);

    // Orientation, range and value are stored through the slider's accessors. The four image rects
    // are plain fields that reach the buttons only through UpdateButtonImageRects.
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Orientation", GetOrientation, SetOrientation, Orientation, orientationNames,
        static_cast<int>(O_HORIZONTAL), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Range", GetRange, SetRange, float, 1.0f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Value", GetValue, SetValue, float, 0.0f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Scroll Step", GetScrollStep, SetScrollStep, float, 0.1f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Step Factor", GetStepFactor, SetStepFactor, float, 1.0f, AM_FILE);
    MORVEK_ATTRIBUTE("Left Image Rect", IntRect, leftRect_, IntRect::ZERO, AM_FILE);
    MORVEK_ATTRIBUTE("Right Image Rect", IntRect, rightRect_, IntRect::ZERO, AM_FILE);
    MORVEK_ATTRIBUTE("Up Image Rect", IntRect, upRect_, IntRect::ZERO, AM_FILE);
    MORVEK_ATTRIBUTE("Down Image Rect", IntRect, downRect_, IntRect::ZERO, AM_FILE);
}

void ScrollBar::ApplyAttributes()
{
    // Base attributes come first, so the orientation and the four rects are loaded before the
    // buttons take theirs.
    UIElement::ApplyAttributes();
    UpdateButtonImageRects();
}

void ScrollBar::OnResize()
{
    const int width = GetWidth();
    const int height = GetHeight();
    // The buttons are squares whose side is the bar's thickness. Example: 200×20 puts the back
    // button at x 0, a slider 160 wide at x 20, and the forward button at x 180. A bar shorter
    // than twice its thickness gets a zero-length slider, and the forward button then extends past
    // its end.
    if (slider_->GetOrientation() == O_HORIZONTAL)
    {
        const int sliderLength = Max(width - 2 * height, 0);
        backButton_->SetSize(height, height);
        backButton_->SetPosition(0, 0);
        slider_->SetSize(sliderLength, height);
        slider_->SetPosition(height, 0);
        forwardButton_->SetSize(height, height);
        forwardButton_->SetPosition(height + sliderLength, 0);
    }
    else
    {
        const int sliderLength = Max(height - 2 * width, 0);
        backButton_->SetSize(width, width);
        backButton_->SetPosition(0, 0);
        slider_->SetSize(width, sliderLength);
        slider_->SetPosition(0, width);
        forwardButton_->SetSize(width, width);
        forwardButton_->SetPosition(0, width + sliderLength);
    }
}

// Only the slider is told; the buttons are left alone, and their handlers check editable_ instead.
void ScrollBar::OnSetEditable() { slider_->SetEditable(editable_); }

bool ScrollBar::FilterImplicitAttributes(XMLElement& dest) const
{
    // Returns false as soon as any expected child or setting is missing.
    if (!UIElement::FilterImplicitAttributes(dest) || !RemoveChildXML(dest, "Layout Mode"))
        return false;

    XMLElement backElem = dest.GetChild("element");
    if (!backElem || !FilterButton(*this, backElem, "SB_Back"))
        return false;
    XMLElement sliderElem = backElem.GetNext("element");
    if (!sliderElem)
        return false;
    // The slider's orientation, range and value are left out because the scroll bar's own
    // attributes store them.
    if (!RemoveChildXML(sliderElem, "Name", "SB_Slider") || !RemoveChildXML(sliderElem, "Repeat Rate", "20") ||
        !RemoveChildXML(sliderElem, "Orientation") || !RemoveChildXML(sliderElem, "Range") ||
        !RemoveChildXML(sliderElem, "Value"))
        return false;
    XMLElement forwardElem = sliderElem.GetNext("element");
    return forwardElem && FilterButton(*this, forwardElem, "SB_Forward");
}

void ScrollBar::SetOrientation(Orientation orientation)
{
    // The slider is oriented first, since UpdateButtonImageRects and OnResize both read the
    // orientation from it.
    slider_->SetOrientation(orientation);
    UpdateButtonImageRects();
    OnResize();
}

void ScrollBar::SetRange(float range) { slider_->SetRange(range); }

void ScrollBar::SetValue(float value) { slider_->SetValue(value); }

void ScrollBar::ChangeValue(float delta) { slider_->ChangeValue(delta); }

void ScrollBar::SetScrollStep(float step) { scrollStep_ = step > 0.0f ? step : 0.0f; }

void ScrollBar::SetStepFactor(float factor) { stepFactor_ = factor > M_EPSILON ? factor : M_EPSILON; }

// With a scroll step of 0, the buttons leave the value unchanged.
void ScrollBar::StepBack() { slider_->SetValue(slider_->GetValue() - GetEffectiveScrollStep()); }

void ScrollBar::StepForward() { slider_->SetValue(slider_->GetValue() + GetEffectiveScrollStep()); }

Orientation ScrollBar::GetOrientation() const { return slider_->GetOrientation(); }

float ScrollBar::GetRange() const { return slider_->GetRange(); }

float ScrollBar::GetValue() const { return slider_->GetValue(); }

void ScrollBar::UpdateButtonImageRects()
{
    // A zero rect is ignored by the buttons, which then keep the image rects of their style.
    const bool horizontal = slider_->GetOrientation() == O_HORIZONTAL;
    backButton_->SetImageRect(horizontal ? leftRect_ : upRect_);
    forwardButton_->SetImageRect(horizontal ? rightRect_ : downRect_);
}

void ScrollBar::HandleBackButtonPressed(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Steps are skipped while the bar is not editable. This covers paging too, which arrives as
    // presses of these buttons.
    if (editable_)
        StepBack();
}

void ScrollBar::HandleForwardButtonPressed(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (editable_)
        StepForward();
}

void ScrollBar::HandleSliderChanged(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    using namespace ScrollBarChanged;
    // The value is read again from the slider rather than taken from the slider's event data.
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_VALUE] = slider_->GetValue();
    SendEvent(E_SCROLLBARCHANGED, eventData);
}

// A negative P_OFFSET picks the back button; zero or positive picks the forward one.
void ScrollBar::HandleSliderPaged(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace SliderPaged;
    // Paging presses the button on the side of the press; the button's own repeat then steps the value.
    Button* button = eventData[P_OFFSET].GetInt() < 0 ? backButton_.Get() : forwardButton_.Get();
    const IntVector2 screenPosition = button->GetScreenPosition();
    const bool pressed = eventData[P_PRESSED].GetBool();
    // The synthetic hover and click use the button's own screen position and the left mouse
    // button. Paging therefore moves the value in scroll steps through the press handlers above,
    // not by a page, until the release arrives as a click end.
    button->OnHover(IntVector2::ZERO, screenPosition, 0, 0, nullptr);
    if (pressed)
        button->OnClickBegin(IntVector2::ZERO, screenPosition, MOUSEB_LEFT, MOUSEB_LEFT, 0, nullptr);
    else
        button->OnClickEnd(IntVector2::ZERO, screenPosition, MOUSEB_LEFT, 0, 0, nullptr, button);
}

}
