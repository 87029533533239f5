/*
 * Turns left clicks and the confirm keys into a pressed state with "Pressed" and "Released"
 * events, on top of the framed image drawing. OnClickBegin sets the pressed state, seeds the
 * repeat timer with the delay and sends "Pressed". Update counts that timer down while the button
 * stays pressed and hovered and sends further "Pressed" events. OnClickEnd sends "Released" only
 * if the button is still pressed. SetPressed is the one place that changes pressed_, and it moves
 * the children by the pressed child offset at the same time. GetBatches adds the hover and pressed
 * offsets into one texture offset.
 */
#include <Morvek/UI/Button.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>

namespace Morvek
{

Button::Button(Context* context) : BorderImage(context)
{
    SetEnabled(true);
    SetFocusMode(FM_FOCUSABLE);
}

Button::~Button() = default;

void Button::RegisterObject(Context* context)
{
    context->RegisterFactory<Button>("UI");
    context->CopyBaseAttributes<BorderImage, Button>();
    // The two defaults are updated so the registered attribute defaults match what the constructor
    // sets.
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Is Enabled", true);
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Focus Mode", static_cast<int>(FM_FOCUSABLE));

    MORVEK_ACCESSOR_ATTRIBUTE("Pressed Image Offset", GetPressedOffset, SetPressedOffset, IntVector2, IntVector2::ZERO,
        AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Pressed Child Offset", GetPressedChildOffset, SetPressedChildOffset, IntVector2,
        IntVector2::ZERO, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Repeat Delay", GetRepeatDelay, SetRepeatDelay, float, 1.0f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Repeat Rate", GetRepeatRate, SetRepeatRate, float, 0.0f, AM_FILE);
}

void Button::Update(float timeStep)
{
    // The pointer left while the button was held: let go without a "Released", which belongs to a click end.
    if (!IsHovering())
    {
        if (pressed_)
            SetPressed(false);
        return;
    }

    if (pressed_ && repeatRate_ > 0.0f)
    {
        repeatTimer_ -= timeStep;
        if (repeatTimer_ <= 0.0f)
        {
            // Adding the period instead of resetting the timer keeps the average rate after a long
            // step. With rate 4 and the timer at -0.5, the timer becomes -0.25 and fires again on
            // the next call.
            repeatTimer_ += 1.0f / repeatRate_;
            VariantMap& eventData = GetEventDataMap();
            eventData[Pressed::P_ELEMENT] = this;
            SendEvent(E_PRESSED, eventData);
        }
    }
}

void Button::GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor)
{
    // Offsets add up: a button both hovered and pressed, with hover (0, 16) and pressed (0, 32),
    // reads the image at (0, 48).
    IntVector2 offset(IntVector2::ZERO);
    if (IsHovering() || HasFocus())
        offset += hoverOffset_;
    if (pressed_ || IsSelected())
        offset += pressedOffset_;
    BorderImage::GetBatches(batches, vertexData, currentScissor, offset);
}

void Button::OnClickBegin(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int button,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
    // Other mouse buttons neither press the button nor send events.
    if (button != MOUSEB_LEFT)
        return;
    SetPressed(true);
    repeatTimer_ = repeatDelay_;
    // Marked as hovered so that the next Update, which lets go of a button that is not hovered,
    // keeps this press.
    SetHovering(true);

    VariantMap& eventData = GetEventDataMap();
    eventData[Pressed::P_ELEMENT] = this;
    SendEvent(E_PRESSED, eventData);
}

void Button::OnClickEnd(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int button,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/, UIElement* /*beginElement*/)
{
    // A press already ended by Update, or a click that did not begin on this button, sends no
    // "Released".
    if (!pressed_ || button != MOUSEB_LEFT)
        return;
    SetPressed(false);

    VariantMap& eventData = GetEventDataMap();
    eventData[Released::P_ELEMENT] = this;
    SendEvent(E_RELEASED, eventData);
}

void Button::OnKey(int key, int /*buttons*/, int /*qualifiers*/)
{
    if (!HasFocus())
        return;
    // Only the two return codes, keypad enter and space act; every other key is left alone.
    if (key != KEY_RETURN && key != KEY_RETURN2 && key != KEY_KP_ENTER && key != KEY_SPACE)
        return;
    // A "Pressed" handler may destroy the button.
    WeakPtr<Button> self(this);
    // Position zero and no cursor are passed; the click handlers in this class do not read them.
    OnClickBegin(IntVector2::ZERO, GetScreenPosition(), MOUSEB_LEFT, 0, 0, nullptr);
    if (self)
        OnClickEnd(IntVector2::ZERO, GetScreenPosition(), MOUSEB_LEFT, 0, 0, nullptr, this);
}

void Button::SetRepeat(float delay, float rate)
{
    SetRepeatDelay(delay);
    SetRepeatRate(rate);
}

void Button::SetRepeatDelay(float delay) { repeatDelay_ = Max(delay, 0.0f); }

// A rate of 0 disables repetition, since Update repeats only for a rate above 0.
void Button::SetRepeatRate(float rate) { repeatRate_ = Max(rate, 0.0f); }

void Button::SetPressed(bool enable)
{
    pressed_ = enable;
    // Releasing resets the child offset to zero, so a changed pressedChildOffset_ is seen at the
    // next press.
    SetChildOffset(enable ? pressedChildOffset_ : IntVector2::ZERO);
}

}
