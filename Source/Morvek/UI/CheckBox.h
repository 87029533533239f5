// The two-state toggle.
#pragma once

#include <Morvek/UI/BorderImage.h>

namespace Morvek
{

/// Flips its state on a left click or the space key while editable and reports each change with "Toggled".
class CheckBox : public BorderImage
{
    MORVEK_UI_ELEMENT(CheckBox, BorderImage);

public:
    explicit CheckBox(Context* context);
    ~CheckBox() override;
    /// Registers the factory in the "UI" category, the image's attributes and its own.
    static void RegisterObject(Context* context);

    /// Hover offset when hovered, selected or focused, checked offset when checked.
    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        const IntRect& currentScissor) override;
    void OnClickBegin(const IntVector2& position, const IntVector2& screenPosition, int button, int buttons,
        int qualifiers, Cursor* cursor) override;
    /// Space toggles a focused box like a click.
    void OnKey(int key, int buttons, int qualifiers) override;

    /// Sends "Toggled" only when the state changes.
    void SetChecked(bool enable);
    void SetCheckedOffset(const IntVector2& offset) { checkedOffset_ = offset; }
    void SetCheckedOffset(int x, int y) { checkedOffset_ = IntVector2(x, y); }

    bool IsChecked() const { return checked_; }
    const IntVector2& GetCheckedOffset() const { return checkedOffset_; }

protected:
    IntVector2 checkedOffset_;
    bool checked_ = false;
};

}
