// The slider: a knob on a horizontal or vertical track that shows a value between 0 and a range.
#pragma once

#include <Morvek/Foundation/Timer.h>
#include <Morvek/UI/BorderImage.h>

namespace Morvek
{

/// Value names of the "Orientation" attributes, as written in layout and style files.
extern const char* const orientationNames[];

/// A framed track with one internal knob ("S_Knob"). The knob is dragged with the left button; pressing the track
/// beside it sends "SliderPaged" towards the press, again and again while held when a repeat rate is set. Value
/// changes are reported with "SliderChanged".
class Slider : public BorderImage
{
    MORVEK_UI_ELEMENT(Slider, BorderImage);

public:
    explicit Slider(Context* context);
    ~Slider() override;
    /// Registers the factory in the "UI" category, the image's attributes and its own.
    static void RegisterObject(Context* context);

    /// Gives the knob the hover look while it is pointed at or dragged.
    void Update(float timeStep) override;
    /// Pages while the left button is held over the track beside the knob.
    void OnHover(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
        Cursor* cursor) override;
    void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor) override;
    void OnClickEnd(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor, UIElement* beginElement) override;
    void OnDragBegin(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
        Cursor* cursor) override;
    void OnDragMove(const IntVector2& position, const IntVector2& screenPosition, const IntVector2& deltaPos,
        int buttons, int qualifiers, Cursor* cursor) override;
    void OnDragEnd(const IntVector2& position, const IntVector2& screenPosition, int dragButtons, int buttons,
        Cursor* cursor) override;
    void OnResize() override;
    /// Leaves out the knob's name, position and size, which the slider sets itself.
    bool FilterImplicitAttributes(XMLElement& dest) const override;

    void SetOrientation(Orientation orientation);
    /// Values not above 0 (NaN too) become 0. The value is not clamped again until the next SetValue.
    void SetRange(float range);
    /// Clamped to [0, range]; sends "SliderChanged" only when the value changes.
    void SetValue(float value);
    void ChangeValue(float delta);
    /// Pages per second while the track is held; 0 or less switches repeated paging off.
    void SetRepeatRate(float rate);

    Orientation GetOrientation() const { return orientation_; }
    float GetRange() const { return range_; }
    float GetValue() const { return value_; }
    float GetRepeatRate() const { return repeatRate_; }
    BorderImage* GetKnob() const { return knob_; }

protected:
    /// Sizes and places the knob from the range and value.
    void UpdateSlider();
    /// Reports a press of the track at an element position with "SliderPaged".
    void Page(const IntVector2& position, bool pressed);

    SharedPtr<BorderImage> knob_;
    Orientation orientation_ = O_HORIZONTAL;
    float range_ = 1.0f;
    float value_ = 0.0f;
    bool dragSlider_ = false;
    IntVector2 dragBeginCursor_;
    IntVector2 dragBeginPosition_;
    float repeatRate_ = 0.0f;
    Timer repeatTimer_;
};

}
