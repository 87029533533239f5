// UIElement: the input hooks that widgets override, dragging and focus.
#include <Morvek/UI/UIElement.h>

#include <Morvek/UI/UI.h>

namespace Morvek
{

// Input hooks

void UIElement::OnHover(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*buttons*/,
    int /*qualifiers*/, Cursor* /*cursor*/)
{
    hovering_ = true;
}

void UIElement::OnClickBegin(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*button*/,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
}

void UIElement::OnClickEnd(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*button*/,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/, UIElement* /*beginElement*/)
{
}

void UIElement::OnDoubleClick(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*button*/,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
}

void UIElement::OnDragBegin(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int buttons,
    int /*qualifiers*/, Cursor* /*cursor*/)
{
    dragButtonCombo_ = static_cast<unsigned>(buttons);
    dragButtonCount_ = static_cast<int>(CountSetBits(dragButtonCombo_));
}

void UIElement::OnDragMove(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/,
    const IntVector2& /*deltaPos*/, int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
}

void UIElement::OnDragEnd(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*dragButtons*/,
    int /*buttons*/, Cursor* /*cursor*/)
{
    dragButtonCombo_ = 0;
    dragButtonCount_ = 0;
}

void UIElement::OnDragCancel(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int /*dragButtons*/,
    int /*cancelButtons*/, Cursor* /*cursor*/)
{
    dragButtonCombo_ = 0;
    dragButtonCount_ = 0;
}

bool UIElement::OnDragDropTest(UIElement* /*source*/) { return true; }

bool UIElement::OnDragDropFinish(UIElement* /*source*/) { return true; }

void UIElement::OnWheel(int /*delta*/, int /*buttons*/, int /*qualifiers*/) {}

void UIElement::OnKey(int /*key*/, int /*buttons*/, int /*qualifiers*/) {}

void UIElement::OnTextInput(const String& /*text*/, int /*buttons*/, int /*qualifiers*/) {}

// Focus

void UIElement::SetFocus(bool enable)
{
    UI* ui = GetSubsystem<UI>();
    if (!ui)
        return;
    if (enable && (focusMode_ == FM_FOCUSABLE || focusMode_ == FM_FOCUSABLE_DEFOCUSABLE))
    {
        if (!HasFocus())
            ui->SetFocusElement(this);
    }
    else if (HasFocus())
        ui->SetFocusElement(nullptr);
}

bool UIElement::HasFocus() const
{
    UI* ui = GetSubsystem<UI>();
    return ui && ui->GetFocusElement() == this;
}

}
