// Buttons and check boxes driven through their input hooks and per-frame update, without a window.
#include "UITestSupport.h"

#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/UI.h>

using namespace MorvekTest;

namespace
{

// Fixture that gives each test its own UI subsystem with a 640x480 root, and an event recorder for
// "Pressed", "Released" and "Toggled". Widgets are made as children of that root, so they have
// screen positions and can take focus.
class ButtonTest : public UIFixture
{
protected:
    ButtonTest() : ui_(new UI(context_)), recorder_(new EventRecorder(context_, {"Pressed", "Released", "Toggled"}))
    {
        // The UI is registered on the shared context, so the focus calls below act on this one
        // instance.
        context_->RegisterSubsystem(ui_);
        // The same 640x480 area is the clip rectangle DrawnCell passes to GetBatches, so any
        // widget on the root is drawn in full.
        ui_->GetRoot()->SetSize(640, 480);
    }

    // Each call adds a new 40x20 button to the root. Tests that loop over cases remove it at the
    // end of each case, so stale buttons do not pile up.
    Button* AddButton()
    {
        Button* button = ui_->GetRoot()->CreateChild<Button>();
        button->SetSize(40, 20);
        return button;
    }

    // Starts a click at the element's own screen position. The same button value is passed both as
    // the clicked button and as the held-buttons set, so a right click arrives with only the right
    // button held.
    void ClickBegin(UIElement* element, int button = MOUSEB_LEFT)
    {
        element->OnClickBegin(IntVector2::ZERO, element->GetScreenPosition(), button, button, 0, nullptr);
    }

    void ClickEnd(UIElement* element, int button = MOUSEB_LEFT)
    {
        // The release passes no held buttons and gives the element itself as the last argument.
        element->OnClickEnd(IntVector2::ZERO, element->GetScreenPosition(), button, 0, 0, nullptr, element);
    }

    // Counts the recorded events of one type since the recorder's events_ were last cleared.
    size_t Count(const char* type) const { return recorder_->Of(type).size(); }

    SharedPtr<UI> ui_;
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(ButtonTest, NewWidgetsAreEnabledFocusableAndClampTheirRepeat)
{
    SharedPtr<Button> button(new Button(context_));
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(FM_FOCUSABLE, button->GetFocusMode());
    EXPECT_EQ(1.0f, button->GetRepeatDelay());
    EXPECT_EQ(0.0f, button->GetRepeatRate());
    EXPECT_EQ(Variant(true), button->GetAttributeDefault("Is Enabled"));
    EXPECT_EQ(Variant(static_cast<int>(FM_FOCUSABLE)), button->GetAttributeDefault("Focus Mode"));
    // Negative repeat values are clamped to zero, not rejected: (-1, -3) becomes delay 0 and rate
    // 0.
    button->SetRepeat(-1.0f, -3.0f);
    EXPECT_EQ(0.0f, button->GetRepeatDelay());
    EXPECT_EQ(0.0f, button->GetRepeatRate());
    button->SetRepeat(0.5f, 4.0f);
    EXPECT_EQ(0.5f, button->GetRepeatDelay());
    EXPECT_EQ(4.0f, button->GetRepeatRate());

    SharedPtr<CheckBox> box(new CheckBox(context_));
    EXPECT_TRUE(box->IsEnabled());
    EXPECT_EQ(FM_FOCUSABLE_DEFOCUSABLE, box->GetFocusMode());
    EXPECT_EQ(Variant(static_cast<int>(FM_FOCUSABLE_DEFOCUSABLE)), box->GetAttributeDefault("Focus Mode"));
    // The base classes keep their own defaults.
    SharedPtr<BorderImage> image(new BorderImage(context_));
    // Button's "Is Enabled" default of true is its own, because BorderImage still reports false.
    EXPECT_EQ(Variant(false), image->GetAttributeDefault("Is Enabled"));
}

TEST_F(ButtonTest, PressReleaseAndChildOffset)
{
    Button* button = AddButton();
    UIElement* label = button->CreateChild<UIElement>();
    label->SetPosition(3, 4);
    // The pressed child offset (1, 2) moves the children only while the button is pressed. The
    // label's own (3, 4) is added to it, giving (4, 6) from the button's corner.
    button->SetPressedChildOffset(1, 2);

    // A right-button press is ignored, so no state changes and no event is sent.
    ClickBegin(button, MOUSEB_RIGHT);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(0u, Count("Pressed"));

    ClickBegin(button);
    EXPECT_TRUE(button->IsPressed());
    // The press also marks the button as hovered, which keeps it pressed through its first Update.
    EXPECT_TRUE(button->IsHovering());
    ASSERT_EQ(1u, Count("Pressed"));
    EXPECT_EQ(Variant(button), recorder_->Of("Pressed")[0]["Element"]);
    EXPECT_EQ(IntVector2(1, 2), button->GetChildOffset());
    EXPECT_EQ(button->GetScreenPosition() + IntVector2(4, 6), label->GetScreenPosition());

    ClickEnd(button, MOUSEB_RIGHT);
    EXPECT_TRUE(button->IsPressed()) << "only the left button releases";
    ClickEnd(button);
    EXPECT_FALSE(button->IsPressed());
    EXPECT_EQ(IntVector2::ZERO, button->GetChildOffset());
    ASSERT_EQ(1u, Count("Released"));
    EXPECT_EQ(Variant(button), recorder_->Of("Released")[0]["Element"]);
    // A left release of a button that is no longer pressed sends no second "Released".
    ClickEnd(button);
    EXPECT_EQ(1u, Count("Released")) << "a button no longer pressed stays quiet";
}

TEST_F(ButtonTest, PointerLeavingReleasesSilently)
{
    Button* button = AddButton();
    ClickBegin(button);
    button->Update(0.1f);
    EXPECT_TRUE(button->IsPressed()) << "the press hovers the button for its first frame";
    // With hover cleared, the next Update drops the pressed state without any event. The later
    // ClickEnd then sends nothing either.
    button->SetHovering(false);
    button->Update(0.1f);
    EXPECT_FALSE(button->IsPressed());
    ClickEnd(button);
    EXPECT_EQ(0u, Count("Released"));
    EXPECT_EQ(1u, Count("Pressed"));
}

TEST_F(ButtonTest, HeldButtonsRepeatByDelayAndRateAtMostOncePerUpdate)
{
    // Each case holds the button for eight updates of 0.25 s after a 0.5 s delay. At rate 4 (every
    // 0.25 s) presses repeat from update 2, where the delay has passed, then on every update. At
    // rate 2 (every 0.5 s) they come on updates 2, 4, 6 and 8. Rate 0 never repeats. Rate 100 is
    // capped at one press per update.
    struct Case
    {
        float rate;
        std::vector<int> pressingUpdates; // 1-based updates that send "Pressed"
    };
    const Case cases[] = {
        {4.0f, {2, 3, 4, 5, 6, 7, 8}},
        {2.0f, {2, 4, 6, 8}},
        {0.0f, {}},
        // Faster than the frames: still one per update.
        {100.0f, {2, 3, 4, 5, 6, 7, 8}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        // The events are cleared per case, so each case's counts start at zero, including the
        // single "Released" checked at the end.
        recorder_->events_.clear();
        Button* button = AddButton();
        button->SetRepeat(0.5f, c.rate);
        ClickBegin(button);
        ASSERT_EQ(1u, Count("Pressed"));
        std::vector<int> pressing;
        for (int update = 1; update <= 8; ++update)
        {
            const size_t before = Count("Pressed");
            // Hover is restored before each Update because an unhovered button is released by
            // Update, as the previous test shows.
            button->SetHovering(true);
            button->Update(0.25f);
            if (Count("Pressed") > before)
                pressing.push_back(update);
            EXPECT_LE(Count("Pressed"), before + 1);
        }
        EXPECT_EQ(c.pressingUpdates, pressing);
        ClickEnd(button);
        EXPECT_EQ(1u, Count("Released"));
        button->Remove();
    }
}

TEST_F(ButtonTest, ConfirmKeysPressAndReleaseOnlyWithFocus)
{
    Button* button = AddButton();
    // Return, Return2, keypad Enter and Space each send "Pressed" and then "Released" within one
    // OnKey call. A is a control key that must send nothing.
    for (int key : {KEY_RETURN, KEY_RETURN2, KEY_KP_ENTER, KEY_SPACE, KEY_A})
    {
        SCOPED_TRACE(key);
        recorder_->events_.clear();
        // Focus is cleared first, so the first OnKey of each pass checks that an unfocused button
        // ignores the key.
        ui_->SetFocusElement(nullptr);
        button->OnKey(key, 0, 0);
        EXPECT_TRUE(recorder_->events_.empty()) << "no focus";
        ui_->SetFocusElement(button);
        ASSERT_TRUE(button->HasFocus());
        button->OnKey(key, 0, 0);
        const size_t expected = key == KEY_A ? 0u : 1u;
        EXPECT_EQ(expected, Count("Pressed"));
        EXPECT_EQ(expected, Count("Released"));
        if (expected)
        {
            EXPECT_EQ(StringHash("Pressed"), recorder_->events_[0].type_);
        }
        EXPECT_FALSE(button->IsPressed());
    }
}

// The texel rectangle a widget draws (its single centre piece), from the quad's texture coordinates.
static IntRect DrawnCell(UIElement* element)
{
    PODVector<QuadBatch> batches;
    PODVector<float> vertexData;
    // Gathers the element's quads, clipped to the whole root.
    element->GetBatches(batches, vertexData, IntRect(0, 0, 640, 480));
    // With an image rect the same size as the element and no border, only the centre quad is
    // drawn. Any other float count means the wrong pieces were drawn, and ZERO is returned.
    if (vertexData.Size() != QuadBatch::FLOATS_PER_QUAD)
        return IntRect::ZERO;
    const float* tl = &vertexData[0];
    const float* br = &vertexData[4 * QuadBatch::FLOATS_PER_VERTEX];
    // Floats 4 and 5 of a vertex are read as its texture coordinates. They are taken from the
    // first vertex and from the fifth, and scaled by the 64-texel atlas and rounded. For example,
    // u = 0.25 gives texel 16.
    return IntRect((int)(tl[4] * 64.0f + 0.5f), (int)(tl[5] * 64.0f + 0.5f), (int)(br[4] * 64.0f + 0.5f),
        (int)(br[5] * 64.0f + 0.5f));
}

TEST_F(ButtonTest, DrawingOffsetsFollowHoverFocusPressAndSelection)
{
    // Without a device the texture keeps its size only, which is all the quads need.
    SharedPtr<Texture2D> atlas(new Texture2D(context_));
    atlas->SetSize(64, 64, Graphics::GetRGBAFormat());
    struct Case
    {
        bool hover;
        bool focus;
        bool pressedOrChecked;
        bool selected;
        IntVector2 buttonCell;
        IntVector2 checkBoxCell;
    };
    // Offsets add to the 16x16 image rect at (0, 0). Hover is (16, 0) for both widgets. Pressed
    // adds (32, 0) to the button, and checked adds (0, 32) to the box. So a hovered pressed button
    // draws (48, 0), and a hovered checked box draws (16, 32). Focus alone looks the same as
    // hover.
    const Case cases[] = {
        {false, false, false, false, {0, 0}, {0, 0}},
        {true, false, false, false, {16, 0}, {16, 0}},
        {false, true, false, false, {16, 0}, {16, 0}},
        {false, false, true, false, {32, 0}, {0, 32}},
        {true, false, true, false, {48, 0}, {16, 32}},
        // Selection brings a button's pressed look but a check box's hover look.
        {false, false, false, true, {32, 0}, {16, 0}},
    };
    for (const Case& c : cases)
    {
        Button* button = AddButton();
        CheckBox* box = ui_->GetRoot()->CreateChild<CheckBox>();
        box->SetSize(16, 16);
        for (BorderImage* image : {static_cast<BorderImage*>(button), static_cast<BorderImage*>(box)})
        {
            image->SetTexture(atlas);
            image->SetImageRect(IntRect(0, 0, 16, 16));
            image->SetHoverOffset(16, 0);
        }
        button->SetPressedOffset(32, 0);
        box->SetCheckedOffset(0, 32);
        if (c.pressedOrChecked)
        {
            // ClickBegin also hovers the button, but the inner loop sets hovering to the case's
            // value before drawing, so only c.hover counts.
            ClickBegin(button);
            box->SetChecked(true);
        }
        for (BorderImage* image : {static_cast<BorderImage*>(button), static_cast<BorderImage*>(box)})
        {
            image->SetHovering(c.hover);
            image->SetSelected(c.selected);
            // Focus moves to the widget being checked, or is cleared, so the other widget's focus
            // never affects the result.
            ui_->SetFocusElement(c.focus ? image : nullptr);
            const IntVector2 cell = image == button ? c.buttonCell : c.checkBoxCell;
            EXPECT_EQ(IntRect(cell.x, cell.y, cell.x + 16, cell.y + 16), DrawnCell(image))
                << image->GetTypeName().CString() << " hover " << c.hover << " focus " << c.focus << " on "
                << c.pressedOrChecked << " selected " << c.selected;
        }
        button->Remove();
        box->Remove();
    }
}

TEST_F(ButtonTest, CheckBoxesToggleByLeftClickAndSpaceWhenEditable)
{
    CheckBox* box = ui_->GetRoot()->CreateChild<CheckBox>();
    // Setting the state it already has sends no "Toggled".
    box->SetChecked(false);
    EXPECT_EQ(0u, Count("Toggled")) << "same state, no event";
    // A check box toggles on the press itself, not on release.
    ClickBegin(box);
    EXPECT_TRUE(box->IsChecked());
    ASSERT_EQ(1u, Count("Toggled"));
    EXPECT_EQ(Variant(box), recorder_->Of("Toggled")[0]["Element"]);
    EXPECT_EQ(Variant(true), recorder_->Of("Toggled")[0]["State"]);
    ClickBegin(box, MOUSEB_RIGHT);
    EXPECT_TRUE(box->IsChecked());

    box->OnKey(KEY_SPACE, 0, 0);
    EXPECT_TRUE(box->IsChecked()) << "not focused";
    ui_->SetFocusElement(box);
    // Return does not toggle a focused check box; only Space does.
    box->OnKey(KEY_RETURN, 0, 0);
    EXPECT_TRUE(box->IsChecked());
    box->OnKey(KEY_SPACE, 0, 0);
    EXPECT_FALSE(box->IsChecked());
    ASSERT_EQ(2u, Count("Toggled"));
    EXPECT_EQ(Variant(false), recorder_->Of("Toggled")[1]["State"]);

    // A box that is not editable ignores both clicks and Space, and sends no event.
    box->SetEditable(false);
    ClickBegin(box);
    box->OnKey(KEY_SPACE, 0, 0);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(2u, Count("Toggled"));
}
