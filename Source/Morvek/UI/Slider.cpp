/*
 * Implements a slider: a track whose knob child is sized and placed from range and value by
 * UpdateSlider, which every change of range, value, orientation or size re-runs. A left drag that
 * starts on the knob moves it and turns its pixel offset back into a value. Presses beside the
 * knob send SliderPaged with the offset from the knob's centre and a repeat flag throttled by
 * repeatRate_; the value change is left to listeners. Value changes send SliderChanged, and
 * hovering_ and dragSlider_ feed the knob highlight in Update.
 */
#include <Morvek/UI/Slider.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLElement.h>

namespace Morvek
{

// Indexed by Orientation value for the enum attribute; the list ends with nullptr.
const char* const orientationNames[] = {"Horizontal", "Vertical", nullptr};

namespace
{

// Pixel of a float position within [0, maxPixel]: rounded half up, NaN and overflowing values kept inside.
int ToPixel(float position, int maxPixel)
{
    // 3.4 becomes 3 and 3.5 becomes 4.
    const float rounded = position + 0.5f;
    // Also catches NaN, whose comparisons are all false.
    if (!(rounded > 0.0f))
        return 0;
    // A knob longer than the track gives a negative maxPixel, which yields 0.
    if (rounded >= static_cast<float>(maxPixel))
        return Max(maxPixel, 0);
    return static_cast<int>(rounded);
}

}

Slider::Slider(Context* context) : BorderImage(context)
{
    SetEnabled(true);
    knob_ = CreateChild<BorderImage>("S_Knob");
    knob_->SetInternal(true);
    UpdateSlider();
}

Slider::~Slider() = default;

void Slider::RegisterObject(Context* context)
{
    context->RegisterFactory<Slider>("UI");
    context->CopyBaseAttributes<BorderImage, Slider>();
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Is Enabled", true);

    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Orientation", GetOrientation, SetOrientation, Orientation, orientationNames,
        static_cast<int>(O_HORIZONTAL), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Range", GetRange, SetRange, float, 1.0f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Value", GetValue, SetValue, float, 0.0f, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Repeat Rate", GetRepeatRate, SetRepeatRate, float, 0.0f, AM_FILE);
}

void Slider::Update(float /*timeStep*/)
{
    // The knob stays highlighted while dragged, even with the pointer off it.
    if (dragSlider_)
        hovering_ = true;
    knob_->SetHovering(hovering_);
    knob_->SetSelected(hovering_);
}

void Slider::OnHover(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
    Cursor* cursor)
{
    BorderImage::OnHover(position, screenPosition, buttons, qualifiers, cursor);
    hovering_ = knob_->IsInside(screenPosition, true);
    // The user interface reports hover every frame while the pointer rests here: a held button keeps paging.
    if (!hovering_)
        Page(position, (buttons & MOUSEB_LEFT) != 0);
}

void Slider::OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int /*buttons*/,
    int /*qualifiers*/, Cursor* /*cursor*/)
{
    // Any button selects; Page repeats only while selected.
    selected_ = true;
    hovering_ = knob_->IsInside(screenPosition, true);
    if (!hovering_ && button == MOUSEB_LEFT)
        Page(position, true);
}

void Slider::OnClickEnd(const IntVector2& position, const IntVector2& screenPosition, int button, int /*buttons*/,
    int /*qualifiers*/, Cursor* /*cursor*/, UIElement* /*beginElement*/)
{
    hovering_ = knob_->IsInside(screenPosition, true);
    if (!hovering_ && button == MOUSEB_LEFT)
        Page(position, false);
}

void Slider::OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
    Cursor* cursor)
{
    BorderImage::OnDragBegin(position, screenPosition, buttons, qualifiers, cursor);
    // Only a pure left-button drag moves the knob.
    if (buttons != MOUSEB_LEFT)
        return;
    // Moves are measured from these starting points, so the knob keeps its offset under the
    // cursor.
    dragBeginCursor_ = position;
    dragBeginPosition_ = knob_->GetPosition();
    dragSlider_ = knob_->IsInside(screenPosition, true);
}

void Slider::OnDragMove(const IntVector2& position, const IntVector2& /*screenPosition*/,
    const IntVector2& /*deltaPos*/, int /*buttons*/, int /*qualifiers*/, Cursor* /*cursor*/)
{
    if (!editable_ || !dragSlider_ || GetSize() == knob_->GetSize())
        return;

    const bool horizontal = orientation_ == O_HORIZONTAL;
    const int travel = horizontal ? GetWidth() - knob_->GetWidth() : GetHeight() - knob_->GetHeight();
    // Knob at 20, cursor from 50 to 80: offset 50; with travel 150 and range 1 the value becomes
    // 0.333.
    int offset = horizontal ? dragBeginPosition_.x + position.x - dragBeginCursor_.x
                            : dragBeginPosition_.y + position.y - dragBeginCursor_.y;
    offset = Max(Min(offset, travel), 0);
    knob_->SetPosition(horizontal ? IntVector2(offset, 0) : IntVector2(0, offset));
    // A knob as long as the track leaves no travel: the value stays where it is.
    if (travel > 0)
        SetValue(range_ * static_cast<float>(offset) / static_cast<float>(travel));
}

void Slider::OnDragEnd(const IntVector2& position, const IntVector2& screenPosition, int dragButtons, int buttons,
    Cursor* cursor)
{
    BorderImage::OnDragEnd(position, screenPosition, dragButtons, buttons, cursor);
    // Only the end of a left drag ends the knob drag and the selection.
    if (dragButtons == MOUSEB_LEFT)
    {
        dragSlider_ = false;
        selected_ = false;
    }
}

void Slider::OnResize() { UpdateSlider(); }

bool Slider::FilterImplicitAttributes(XMLElement& dest) const
{
    if (!BorderImage::FilterImplicitAttributes(dest))
        return false;
    // The knob's position and size come from UpdateSlider, so they are not saved.
    XMLElement childElem = dest.GetChild("element");
    if (!childElem)
        return false;
    return RemoveChildXML(childElem, "Name", "S_Knob") && RemoveChildXML(childElem, "Position") &&
        RemoveChildXML(childElem, "Size");
}

void Slider::SetOrientation(Orientation orientation)
{
    orientation_ = orientation;
    UpdateSlider();
}

void Slider::SetRange(float range)
{
    // Negatives and NaN become 0, which makes UpdateSlider fill the track with the knob.
    range = range > 0.0f ? range : 0.0f;
    if (range != range_)
    {
        range_ = range;
        UpdateSlider();
    }
}

void Slider::SetValue(float value)
{
    // NaN would compare unequal forever and reach the knob's geometry: it counts as 0.
    value = IsNaN(value) ? 0.0f : Clamp(value, 0.0f, range_);
    // Equal values send no event.
    if (value == value_)
        return;
    value_ = value;
    UpdateSlider();

    using namespace SliderChanged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_VALUE] = value_;
    SendEvent(E_SLIDERCHANGED, eventData);
}

void Slider::ChangeValue(float delta) { SetValue(value_ + delta); }

void Slider::SetRepeatRate(float rate) { repeatRate_ = rate > 0.0f ? rate : 0.0f; }

void Slider::UpdateSlider()
{
    // False for 0 and NaN: the knob covers the whole track.
    if (!(range_ > 0.0f))
    {
        knob_->SetSize(GetSize());
        knob_->SetPosition(IntVector2::ZERO);
        return;
    }

    const IntRect& border = knob_->GetBorder();
    if (orientation_ == O_HORIZONTAL)
    {
        // Track length over range + 1, at least the knob's border: width 200 gives 100 at range 1,
        // 50 at range 3.
        const int length = static_cast<int>(
            Max(static_cast<float>(GetWidth()) / (range_ + 1.0f), static_cast<float>(border.left + border.right)));
        // Free travel scaled by value / range: length 100 in width 200 at value 0.5 and range 1
        // gives 50.
        const float position = static_cast<float>(GetWidth() - length) * value_ / range_;
        knob_->SetSize(length, GetHeight());
        knob_->SetPosition(ToPixel(position, GetWidth() - knob_->GetWidth()), 0);
    }
    else
    {
        const int length = static_cast<int>(
            Max(static_cast<float>(GetHeight()) / (range_ + 1.0f), static_cast<float>(border.top + border.bottom)));
        const float position = static_cast<float>(GetHeight() - length) * value_ / range_;
        knob_->SetSize(GetWidth(), length);
        knob_->SetPosition(0, ToPixel(position, GetHeight() - knob_->GetHeight()));
    }
}

void Slider::Page(const IntVector2& position, bool pressed)
{
    if (!editable_)
        return;

    const bool horizontal = orientation_ == O_HORIZONTAL;
    // Distance from the knob's centre; negative means the press is before the knob.
    const int offset = horizontal ? position.x - knob_->GetPosition().x - knob_->GetWidth() / 2
                                  : position.y - knob_->GetPosition().y - knob_->GetHeight() / 2;
    const float length = static_cast<float>(horizontal ? GetWidth() : GetHeight());

    bool repeat = false;
    if (selected_ && pressed && repeatRate_ > 0.0f)
    {
        // Presses far from the knob repeat faster, down to every frame at the track's far end.
        const float t = length > 0.0f ? Min(static_cast<float>(Abs(offset)) / length, 1.0f) : 1.0f;
        // Rate 10 waits 100 ms at the knob and 50 ms halfway down the track.
        const float interval = 1000.0f / repeatRate_ * (1.0f - t);
        // Read without resetting; the timer restarts only when a repeat fires.
        if (static_cast<float>(repeatTimer_.GetMSec(false)) >= interval)
        {
            repeat = true;
            repeatTimer_.Reset();
        }
    }

    using namespace SliderPaged;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_OFFSET] = offset;
    // Carries whether this call is a repeat tick, not the button state; every call sends the
    // event, also with false.
    eventData[P_PRESSED] = repeat;
    SendEvent(E_SLIDERPAGED, eventData);
}

}
