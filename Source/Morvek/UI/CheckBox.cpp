/*
 * Keeps a checked flag that left clicks and the space key flip while the box is editable, and
 * draws the box as a framed image whose texture offset shows the state. Both inputs go through
 * OnClickBegin to SetChecked, which sends "Toggled" with the new state only on a real change.
 */
#include <Morvek/UI/CheckBox.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>

namespace Morvek
{

CheckBox::CheckBox(Context* context) : BorderImage(context)
{
    SetEnabled(true);
    SetFocusMode(FM_FOCUSABLE_DEFOCUSABLE);
}

CheckBox::~CheckBox() = default;

void CheckBox::RegisterObject(Context* context)
{
    context->RegisterFactory<CheckBox>("UI");
    context->CopyBaseAttributes<BorderImage, CheckBox>();
    // The defaults are updated so the registered attributes match what the constructor sets.
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Is Enabled", true);
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Focus Mode", static_cast<int>(FM_FOCUSABLE_DEFOCUSABLE));

    MORVEK_ACCESSOR_ATTRIBUTE("Is Checked", IsChecked, SetChecked, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Checked Image Offset", GetCheckedOffset, SetCheckedOffset, IntVector2, IntVector2::ZERO,
        AM_FILE);
}

void CheckBox::GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor)
{
    IntVector2 offset(IntVector2::ZERO);
    if (IsHovering() || IsSelected() || HasFocus())
        offset += hoverOffset_;
    // The hover and checked offsets add up, so a hovered, checked box reads the image at their
    // sum.
    if (checked_)
        offset += checkedOffset_;
    BorderImage::GetBatches(batches, vertexData, currentScissor, offset);
}

void CheckBox::OnClickBegin(const IntVector2& /*position*/, const IntVector2& /*screenPosition*/, int button,
    int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
    // The flip happens on press, not on release. A box that is not editable ignores clicks and,
    // through this method, the space key too.
    if (button == MOUSEB_LEFT && IsEditable())
        SetChecked(!checked_);
}

void CheckBox::OnKey(int key, int /*buttons*/, int /*qualifiers*/)
{
    if (HasFocus() && key == KEY_SPACE)
        OnClickBegin(IntVector2::ZERO, GetScreenPosition(), MOUSEB_LEFT, 0, 0, nullptr);
}

void CheckBox::SetChecked(bool enable)
{
    // Setting the same state, including through the "Is Checked" attribute, sends nothing.
    if (enable == checked_)
        return;
    checked_ = enable;

    VariantMap& eventData = GetEventDataMap();
    eventData[Toggled::P_ELEMENT] = this;
    eventData[Toggled::P_STATE] = checked_;
    SendEvent(E_TOGGLED, eventData);
}

}
