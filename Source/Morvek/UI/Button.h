// The push button: a framed image that reacts to the left mouse button and the confirm keys.
#pragma once

#include <Morvek/UI/BorderImage.h>

namespace Morvek
{

/// Shows a pressed look and shifts its children while held, sends "Pressed" when pressed (again and again while
/// held, with a repeat rate) and "Released" when the left button is let go over it.
class Button : public BorderImage
{
    MORVEK_UI_ELEMENT(Button, BorderImage);

public:
    explicit Button(Context* context);
    ~Button() override;
    /// Registers the factory in the "UI" category, the image's attributes and its own.
    static void RegisterObject(Context* context);

    /// Releases silently when the pointer left the button; repeats "Pressed" at most once per call.
    void Update(float timeStep) override;
    /// Hover offset when hovered or focused, pressed offset when pressed or selected.
    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        const IntRect& currentScissor) override;
    void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor) override;
    void OnClickEnd(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor, UIElement* beginElement) override;
    /// The confirm keys press and release a focused button at once.
    void OnKey(int key, int buttons, int qualifiers) override;

    void SetPressedOffset(const IntVector2& offset) { pressedOffset_ = offset; }
    void SetPressedOffset(int x, int y) { pressedOffset_ = IntVector2(x, y); }
    /// Takes effect at the next press.
    void SetPressedChildOffset(const IntVector2& offset) { pressedChildOffset_ = offset; }
    void SetPressedChildOffset(int x, int y) { pressedChildOffset_ = IntVector2(x, y); }
    void SetRepeat(float delay, float rate);
    /// Negative delays are stored as 0.
    void SetRepeatDelay(float delay);
    /// 0 or less switches repetition off.
    void SetRepeatRate(float rate);

    const IntVector2& GetPressedOffset() const { return pressedOffset_; }
    const IntVector2& GetPressedChildOffset() const { return pressedChildOffset_; }
    float GetRepeatDelay() const { return repeatDelay_; }
    float GetRepeatRate() const { return repeatRate_; }
    bool IsPressed() const { return pressed_; }

protected:
    void SetPressed(bool enable);

    IntVector2 pressedOffset_;
    IntVector2 pressedChildOffset_;
    float repeatDelay_ = 1.0f;
    float repeatRate_ = 0.0f;
    float repeatTimer_ = 0.0f;
    bool pressed_ = false;
};

}
