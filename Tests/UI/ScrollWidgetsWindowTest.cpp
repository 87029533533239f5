// Sliders, scroll bars and list views styled with the default style in a real engine window, driven by the window
// system's own mouse, wheel and key events through the user interface's routing.
#include "WidgetWindowTestSupport.h"

#include <Common/EngineHarness.h>

#include <Morvek/Engine/Engine.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/ScrollBar.h>
#include <Morvek/UI/Slider.h>
#include <Morvek/UI/UI.h>

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Range 9 on the 200-pixel slider gives a knob of 200 / (9 + 1) = 20 pixels, leaving 180 pixels of
// travel.
const char* const LAYOUT = R"(<element>
	<attribute name="Size" value="320 240" />
	<element type="Slider">
		<attribute name="Name" value="slider" />
		<attribute name="Position" value="20 20" />
		<attribute name="Size" value="200 16" />
		<attribute name="Range" value="9" />
	</element>
	<element type="ListView">
		<attribute name="Name" value="list" />
		<attribute name="Position" value="20 60" />
		<attribute name="Size" value="200 100" />
		<attribute name="Multiselect" value="true" />
	</element>
</element>)";

class ScrollWidgetsWindowTest : public WidgetWindowTest
{
protected:
    void SetUp() override
    {
        WidgetWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // With no waiting time and a one-pixel threshold, a press followed by a pointer move
        // already counts as a drag, so the tests need no sleeps.
        ui_->SetDoubleClickInterval(0.0f);
        ui_->SetDragBeginInterval(0.0f);
        ui_->SetDragBeginDistance(1);

        SharedPtr<XMLFile> layout(new XMLFile(context_));
        ASSERT_TRUE(layout->FromString(LAYOUT));
        // The default style supplies the knob, the scroll bars and the panel insets that the
        // expected sizes below depend on.
        SharedPtr<UIElement> root = ui_->LoadLayout(layout, cache_->GetResource<XMLFile>("UI/DefaultStyle.xml"));
        ASSERT_TRUE(root);
        ui_->GetRoot()->AddChild(root);
        slider_ = static_cast<Slider*>(root->GetChild("slider"));
        list_ = static_cast<ListView*>(root->GetChild("list"));
        ASSERT_TRUE(slider_ && list_);
        // Twenty rows of 20 pixels in a panel with an inner height of 96.
        for (int i = 0; i < 20; ++i)
        {
            UIElement* row = new UIElement(context_);
            row->SetFixedHeight(20);
            list_->AddItem(row);
        }
        // It is given the three event names the tests read, and is created only after the rows are
        // added.
        recorder_ = new EventRecorder(context_, {"SliderChanged", "ItemClicked", "ViewChanged"});
        // One frame lays out the loaded elements, so the sizes and positions the tests read are
        // settled.
        engine_->RunFrame();
    }

    void TearDown() override
    {
        recorder_.Reset();
        WidgetWindowTest::TearDown();
    }

    void PointAt(const IntVector2& position) { MovePointer(position.x, position.y); }

    // Each helper pushes a window-system event and runs a frame, so the user interface routes it
    // before the next step; a failed push aborts only the helper.
    void Button(bool down)
    {
        ASSERT_TRUE(PushMouseButton(SDL_BUTTON_LEFT, down));
        engine_->RunFrame();
    }

    void Press(int sym, int scancode, bool down)
    {
        ASSERT_TRUE(PushKey(sym, scancode, down));
        engine_->RunFrame();
    }

    // The centre of a list item on screen.
    IntVector2 ItemCentre(unsigned index) const
    {
        UIElement* item = list_->GetItem(index);
        return item->GetScreenPosition() + item->GetSize() / 2;
    }

    Slider* slider_ = nullptr;
    ListView* list_ = nullptr;
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(ScrollWidgetsWindowTest, TheDefaultStyleBuildsTheParts)
{
    // The knob is 200 / (9 + 1) = 20 along the slider and the full 16 pixels across it.
    EXPECT_EQ(IntVector2(20, 16), slider_->GetKnob()->GetSize());
    EXPECT_NE(IntRect::ZERO, slider_->GetKnob()->GetImageRect());
    EXPECT_EQ(LM_VERTICAL, list_->GetContentElement()->GetLayoutMode());
    EXPECT_EQ(12, list_->GetVerticalScrollBar()->GetWidth());
    EXPECT_TRUE(list_->GetVerticalScrollBar()->IsVisible());
    EXPECT_FALSE(list_->GetHorizontalScrollBar()->IsVisible());
    // 188 is the 200-pixel list less the 12-pixel vertical bar.
    EXPECT_EQ(188 - 4, list_->GetContentElement()->GetWidth()) << "the panel's inner width";
    // The style sets the rows a pixel inside the panel's clipped area.
    EXPECT_EQ(IntRect(3, 1, 3, 1), list_->GetContentElement()->GetLayoutBorder());
    // Row 19 starts 19 × 20 = 380 down, plus the one-pixel top of the layout border.
    EXPECT_EQ(380 + 1, list_->GetItem(19)->GetPosition().y);
    EXPECT_FALSE(ui_->GetBatches().Empty());
}

TEST_F(ScrollWidgetsWindowTest, TheKnobFollowsTheDraggingPointer)
{
    // (30, 28) is (10, 8) inside the slider at (20, 20), so it is over the knob at x 0 to 20; the
    // pointer ends 90 pixels to the right, so the knob moves to x 90 and the value is 90 / 180 × 9
    // = 4.5.
    PointAt(IntVector2(30, 28));
    Button(true);
    PointAt(IntVector2(60, 28));
    PointAt(IntVector2(120, 28));
    Button(false);
    EXPECT_EQ(90, slider_->GetKnob()->GetPosition().x);
    EXPECT_FLOAT_EQ(4.5f, slider_->GetValue());
    ASSERT_FALSE(recorder_->Of("SliderChanged").empty());
    EXPECT_FLOAT_EQ(4.5f, recorder_->Of("SliderChanged").back().Get("Value").GetFloat());
    // Releasing the button ends the drag and clears the slider's selected state.
    EXPECT_FALSE(slider_->IsSelected());
}

TEST_F(ScrollWidgetsWindowTest, ClicksKeysAndTheWheelDriveTheList)
{
    // A full click on row 1 selects it and gives the list focus.
    PointAt(ItemCentre(1));
    Button(true);
    Button(false);
    EXPECT_EQ(PODVector<unsigned>({1}), list_->GetSelections());
    EXPECT_TRUE(list_->HasFocus());
    EXPECT_TRUE(list_->GetItem(1)->IsSelected()) << "highlighted while focused";

    // Shift held through the click extends the selection.
    Press(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, true);
    PointAt(ItemCentre(3));
    Button(true);
    Button(false);
    Press(SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, false);
    EXPECT_EQ(PODVector<unsigned>({1, 2, 3}), list_->GetSelections());
    // There is one event per click; the second carries the shift qualifier held since the earlier
    // key frame.
    ASSERT_EQ(2u, recorder_->Of("ItemClicked").size());
    EXPECT_EQ(QUAL_SHIFT, recorder_->Of("ItemClicked")[1].Get("Qualifiers").GetInt());

    // The end key selects the last row and scrolls it into view; the wheel scrolls back up by one step. The rows
    // start a pixel down, after the style's inset.
    Press(SDLK_END, SDL_SCANCODE_END, true);
    Press(SDLK_END, SDL_SCANCODE_END, false);
    EXPECT_EQ(PODVector<unsigned>({19}), list_->GetSelections());
    const int lastRowEnd = list_->GetItem(19)->GetPosition().y + 20;
    EXPECT_EQ(401, lastRowEnd);
    // The view scrolls just far enough for row 19 to end at the bottom of the 96-pixel view: 401 -
    // 96 = 305.
    EXPECT_EQ(IntVector2(0, lastRowEnd - 96), list_->GetViewPosition());
    // One wheel notch up moves the view back 30 pixels, to 275, and the ViewChanged event reports
    // that y.
    ASSERT_TRUE(PushMouseWheel(1));
    engine_->RunFrame();
    EXPECT_EQ(IntVector2(0, lastRowEnd - 96 - 30), list_->GetViewPosition());
    EXPECT_EQ(lastRowEnd - 96 - 30, recorder_->Of("ViewChanged").back().Get("Y").GetInt());
}
