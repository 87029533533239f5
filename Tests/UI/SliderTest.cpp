// Sliders and scroll bars driven through their input hooks, without a window.
#include "UITestSupport.h"

#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/ScrollBar.h>
#include <Morvek/UI/Slider.h>
#include <Morvek/UI/UI.h>

#include <chrono>
#include <limits>
#include <thread>

using namespace MorvekTest;

namespace
{

// Each test gets its own UI, registered as the context's subsystem with a 640 × 480 root that
// holds the widgets, and a recorder of the slider, scroll bar and button events the assertions
// read.
class SliderTest : public UIFixture
{
protected:
    SliderTest() :
        ui_(new UI(context_)),
        recorder_(new EventRecorder(context_, {"SliderChanged", "SliderPaged", "ScrollBarChanged", "Pressed"}))
    {
        context_->RegisterSubsystem(ui_);
        ui_->GetRoot()->SetSize(640, 480);
    }

    // The slider is placed at (10, 10), so element and screen coordinates differ; the hooks are
    // given both through ElementToScreen.
    Slider* AddSlider(int width, int height, float range)
    {
        Slider* slider = ui_->GetRoot()->CreateChild<Slider>();
        slider->SetPosition(10, 10);
        slider->SetSize(width, height);
        slider->SetRange(range);
        return slider;
    }

    // Hover, click begin and click end at an element position, as the user interface reports them.
    void Hover(Slider* slider, int x, int buttons)
    {
        // y = 2 lies inside every slider these tests make, so only x decides where the pointer is.
        const IntVector2 position(x, 2);
        slider->OnHover(position, slider->ElementToScreen(position), buttons, 0, nullptr);
    }

    void Press(Slider* slider, int x)
    {
        const IntVector2 position(x, 2);
        slider->OnClickBegin(position, slider->ElementToScreen(position), MOUSEB_LEFT, MOUSEB_LEFT, 0, nullptr);
    }

    // The recorded page events are read anew on each call, so after events_ is cleared the indices
    // restart at 0.
    std::vector<RecordedEvent> Pages() const { return recorder_->Of("SliderPaged"); }

    SharedPtr<UI> ui_;
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(SliderTest, KnobGeometryFollowsRangeValueAndOrientation)
{
    struct Case
    {
        Orientation orientation;
        float range;
        float value;
        IntVector2 knobSize;
        IntVector2 knobPosition;
    };
    // Knob length is the slider's length / (range + 1), and its position is value / range of the
    // leftover travel: range 9 with value 9 gives 200 / 10 = 20 at 9 / 9 × 180 = 180, vertical
    // range 3 gives 16 / 4 = 4 at 3 / 3 × 12 = 12, and range 0 fills the whole 200.
    const Case cases[] = {
        {O_HORIZONTAL, 1.0f, 0.5f, {100, 16}, {50, 0}},
        {O_HORIZONTAL, 9.0f, 9.0f, {20, 16}, {180, 0}},
        {O_HORIZONTAL, 9.0f, 0.0f, {20, 16}, {0, 0}},
        {O_HORIZONTAL, 0.0f, 0.0f, {200, 16}, {0, 0}},
        {O_VERTICAL, 1.0f, 0.5f, {200, 8}, {0, 4}},
        {O_VERTICAL, 3.0f, 3.0f, {200, 4}, {0, 12}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        Slider* slider = AddSlider(200, 16, c.range);
        slider->SetOrientation(c.orientation);
        // The slider is sized again after the switch, so the vertical knob is laid out along the
        // 16-pixel height.
        if (c.orientation == O_VERTICAL)
            slider->SetSize(200, 16);
        slider->SetValue(c.value);
        EXPECT_EQ(c.knobSize, slider->GetKnob()->GetSize());
        EXPECT_EQ(c.knobPosition, slider->GetKnob()->GetPosition());
        // The slider is removed so the next case starts from a fresh one.
        slider->Remove();
    }

    // The knob's borders are its shortest length.
    Slider* slider = AddSlider(200, 16, 99.0f);
    // Borders of 6 + 6 = 12 outgrow the 200 / 100 = 2 that range 99 would give, so the knob is 12
    // wide and, at value 99, sits at 200 - 12 = 188.
    slider->GetKnob()->SetBorder(IntRect(6, 0, 6, 0));
    slider->SetValue(99.0f);
    EXPECT_EQ(12, slider->GetKnob()->GetWidth());
    EXPECT_EQ(188, slider->GetKnob()->GetPosition().x);
    EXPECT_EQ(String("S_Knob"), slider->GetKnob()->GetName());
    EXPECT_TRUE(slider->GetKnob()->IsInternal());
}

TEST_F(SliderTest, ValuesAreClampedAndReportedOnChangeOnly)
{
    Slider* slider = AddSlider(200, 16, 2.0f);
    EXPECT_TRUE(slider->IsEnabled());
    // Five of the six calls change the value: the repeated 1.5 is dropped, 5 and -3 clamp to 2 and
    // 0, ChangeValue adds 0.25 to 0, and NaN becomes 0.
    slider->SetValue(1.5f);
    slider->SetValue(1.5f);
    slider->SetValue(5.0f);
    slider->SetValue(-3.0f);
    slider->ChangeValue(0.25f);
    slider->SetValue(std::numeric_limits<float>::quiet_NaN());
    const std::vector<RecordedEvent> changes = recorder_->Of("SliderChanged");
    ASSERT_EQ(5u, changes.size());
    const float expected[] = {1.5f, 2.0f, 0.0f, 0.25f, 0.0f};
    for (unsigned i = 0; i < 5; ++i)
    {
        EXPECT_EQ(expected[i], changes[i]["Value"].GetFloat());
        EXPECT_EQ(Variant(slider), changes[i]["Element"]);
    }

    // A smaller range leaves the value above it until the next SetValue.
    slider->SetValue(2.0f);
    // Range 1 gives a 100-pixel knob; value 2 would put it at 200, past the track, so it is held
    // at 200 - 100 = 100.
    slider->SetRange(1.0f);
    EXPECT_EQ(2.0f, slider->GetValue());
    EXPECT_EQ(100, slider->GetKnob()->GetPosition().x) << "the knob stays inside the track";
    // A negative range and a negative repeat rate are both clamped to 0.
    slider->SetRange(-4.0f);
    EXPECT_EQ(0.0f, slider->GetRange());
    slider->SetValue(0.7f);
    EXPECT_EQ(0.0f, slider->GetValue()) << "range 0 holds every value at 0";
    slider->SetRepeatRate(-2.0f);
    EXPECT_EQ(0.0f, slider->GetRepeatRate());
}

TEST_F(SliderTest, DraggingTheKnobSetsTheValue)
{
    Slider* slider = AddSlider(200, 16, 9.0f);
    BorderImage* knob = slider->GetKnob();
    // The drag begins at x 5, on the knob at 0 to 20; a delta of 90 moves the knob to 90 of the
    // 180-pixel travel, and 90 / 180 × 9 = 4.5.
    slider->OnDragBegin(IntVector2(5, 5), slider->ElementToScreen(IntVector2(5, 5)), MOUSEB_LEFT, 0, nullptr);
    slider->OnDragMove(IntVector2(95, 5), slider->ElementToScreen(IntVector2(95, 5)), IntVector2(90, 0), MOUSEB_LEFT, 0,
        nullptr);
    EXPECT_EQ(90, knob->GetPosition().x);
    EXPECT_FLOAT_EQ(4.5f, slider->GetValue());
    slider->Update(0.0f);
    EXPECT_TRUE(knob->IsHovering()) << "a dragged knob shows its hover look";
    // A delta of 805 would carry the knob far past the track, so it stops at 180, the top value 9.
    slider->OnDragMove(IntVector2(900, 5), slider->ElementToScreen(IntVector2(900, 5)), IntVector2(805, 0), MOUSEB_LEFT,
        0, nullptr);
    EXPECT_EQ(180, knob->GetPosition().x);
    EXPECT_EQ(9.0f, slider->GetValue());
    slider->OnDragEnd(IntVector2(900, 5), slider->ElementToScreen(IntVector2(900, 5)), MOUSEB_LEFT, 0, nullptr);
    // Ending the drag clears the selected state.
    EXPECT_FALSE(slider->IsSelected());

    // A drag that begins beside the knob, or with another button, or on a locked slider, moves nothing.
    slider->OnDragBegin(IntVector2(5, 5), slider->ElementToScreen(IntVector2(5, 5)), MOUSEB_LEFT, 0, nullptr);
    // The knob now covers 180 to 200, so a drag begun at x 5 misses it.
    slider->OnDragMove(IntVector2(50, 5), slider->ElementToScreen(IntVector2(50, 5)), IntVector2(45, 0), MOUSEB_LEFT, 0,
        nullptr);
    EXPECT_EQ(9.0f, slider->GetValue());
    slider->OnDragEnd(IntVector2(50, 5), slider->ElementToScreen(IntVector2(50, 5)), MOUSEB_LEFT, 0, nullptr);
    // Back at value 0 the knob is under x 5 again, so only the editable flag stops this drag.
    slider->SetValue(0.0f);
    slider->SetEditable(false);
    slider->OnDragBegin(IntVector2(5, 5), slider->ElementToScreen(IntVector2(5, 5)), MOUSEB_LEFT, 0, nullptr);
    slider->OnDragMove(IntVector2(50, 5), slider->ElementToScreen(IntVector2(50, 5)), IntVector2(45, 0), MOUSEB_LEFT, 0,
        nullptr);
    EXPECT_EQ(0.0f, slider->GetValue());
}

TEST_F(SliderTest, PagingRepeatsFasterFarFromTheKnob)
{
    // Knob 20 wide at 0: its centre is x = 10.
    Slider* slider = AddSlider(200, 16, 9.0f);
    // The press at 110 pages with an offset of 110 - 10 = 100 from the knob centre.
    Press(slider, 110);
    ASSERT_EQ(1u, Pages().size());
    EXPECT_EQ(100, Pages()[0]["Offset"].GetInt());
    EXPECT_FALSE(Pages()[0]["Pressed"].GetBool()) << "without a repeat rate nothing repeats";
    // Hovering over the knob with the button down makes no page event, only the hover state.
    Hover(slider, 5, MOUSEB_LEFT);
    EXPECT_EQ(1u, Pages().size()) << "over the knob nothing pages";
    EXPECT_TRUE(slider->IsHovering());

    // Rate 20: at t = 0.5 (100 of 200 pixels away) a page every 25 ms.
    slider->SetRepeatRate(20.0f);
    // Clearing the recorder's list makes the indices below count from this point.
    recorder_->events_.clear();
    // Waiting 30 ms, past the 25 ms interval, lets the first hover page with Pressed set; the
    // second comes at once and the third has no button held, yet both still send an event.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Hover(slider, 110, MOUSEB_LEFT);
    Hover(slider, 110, MOUSEB_LEFT);
    Hover(slider, 110, 0);
    // After a further 30 ms the interval has passed again.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    Hover(slider, 110, MOUSEB_LEFT);
    ASSERT_EQ(4u, Pages().size());
    EXPECT_TRUE(Pages()[0]["Pressed"].GetBool());
    EXPECT_FALSE(Pages()[1]["Pressed"].GetBool()) << "too soon after the last page";
    EXPECT_FALSE(Pages()[2]["Pressed"].GetBool()) << "the button is up";
    EXPECT_TRUE(Pages()[3]["Pressed"].GetBool());

    // Near the knob the interval approaches the full 50 ms.
    recorder_->events_.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // At x 21, just past the knob, the offset is 21 - 10 = 11 and t = 11 / 200 = 0.055, so the
    // interval is 50 × (1 - 0.055) ≈ 47.25 ms, longer than the 20 ms waited.
    Hover(slider, 21, MOUSEB_LEFT);
    ASSERT_EQ(1u, Pages().size());
    EXPECT_EQ(11, Pages()[0]["Offset"].GetInt());
    EXPECT_FALSE(Pages()[0]["Pressed"].GetBool()) << "at t = 0.055 the interval is over 47 ms";

    // A locked slider does not page at all.
    slider->SetEditable(false);
    // Once it is not editable, the slider sends no page event for this hover.
    Hover(slider, 110, MOUSEB_LEFT);
    EXPECT_EQ(1u, Pages().size());
}

TEST_F(SliderTest, ScrollBarsLayOutTheirPartsForBothOrientations)
{
    // A fresh bar builds its back button, slider and forward button itself; the names, focus mode
    // and repeat settings checked here are the ones it gives them.
    ScrollBar* bar = ui_->GetRoot()->CreateChild<ScrollBar>();
    EXPECT_TRUE(bar->IsEnabled());
    Button* back = bar->GetBackButton();
    Button* forward = bar->GetForwardButton();
    Slider* slider = bar->GetSlider();
    EXPECT_EQ(String("SB_Back"), back->GetName());
    EXPECT_EQ(String("SB_Slider"), slider->GetName());
    EXPECT_EQ(String("SB_Forward"), forward->GetName());
    EXPECT_EQ(FM_NOTFOCUSABLE, back->GetFocusMode());
    EXPECT_EQ(0.4f, back->GetRepeatDelay());
    EXPECT_EQ(20.0f, forward->GetRepeatRate());
    EXPECT_EQ(20.0f, slider->GetRepeatRate());

    struct Case
    {
        Orientation orientation;
        IntVector2 size;
        IntRect back, slider, forward; // position and size as left, top, width, height
    };
    // The buttons are squares of the bar's thickness and the slider takes the rest: 100 - 2 × 16 =
    // 68, or vertically 100 - 2 × 12 = 76 with the forward button at 88; at width 20 the slider
    // shrinks to 0 and the forward button starts at 16.
    const Case cases[] = {
        {O_HORIZONTAL, {100, 16}, {0, 0, 16, 16}, {16, 0, 68, 16}, {84, 0, 16, 16}},
        {O_HORIZONTAL, {20, 16}, {0, 0, 16, 16}, {16, 0, 0, 16}, {16, 0, 16, 16}},
        {O_VERTICAL, {12, 100}, {0, 0, 12, 12}, {0, 12, 12, 76}, {0, 88, 12, 12}},
    };
    // The lambda turns an element into a rect of left, top, width and height, the form the cases
    // use.
    auto rectOf = [](UIElement* element) {
        return IntRect(element->GetPosition().x, element->GetPosition().y, element->GetWidth(), element->GetHeight());
    };
    for (const Case& c : cases)
    {
        bar->SetOrientation(c.orientation);
        bar->SetSize(c.size);
        EXPECT_EQ(c.orientation, bar->GetOrientation());
        EXPECT_EQ(c.back, rectOf(back));
        EXPECT_EQ(c.slider, rectOf(slider));
        EXPECT_EQ(c.forward, rectOf(forward));
    }

    // Image rects by orientation; a zero rect leaves the button's own.
    back->SetImageRect(IntRect(1, 1, 2, 2));
    bar->SetLeftImageRect(IntRect(0, 0, 8, 8));
    bar->SetRightImageRect(IntRect(8, 0, 16, 8));
    // The loop left the bar vertical, so the left and right rects wait for a horizontal
    // orientation, and with no up rect set yet the back button is untouched.
    bar->SetOrientation(O_VERTICAL);
    EXPECT_EQ(IntRect(1, 1, 2, 2), back->GetImageRect());
    bar->SetUpImageRect(IntRect(0, 8, 8, 16));
    bar->SetDownImageRect(IntRect(8, 8, 16, 16));
    // Setting the same orientation again applies the up and down rects just set.
    bar->SetOrientation(O_VERTICAL);
    EXPECT_EQ(IntRect(0, 8, 8, 16), back->GetImageRect());
    EXPECT_EQ(IntRect(8, 8, 16, 16), forward->GetImageRect());
    bar->SetOrientation(O_HORIZONTAL);
    EXPECT_EQ(IntRect(0, 0, 8, 8), back->GetImageRect());
    EXPECT_EQ(IntRect(8, 0, 16, 8), forward->GetImageRect());
}

TEST_F(SliderTest, ScrollBarButtonsAndPagingStepTheValue)
{
    // At 232 wide, the two 16-pixel buttons leave the slider 200 pixels; range 1 gives it a
    // 100-pixel knob.
    ScrollBar* bar = ui_->GetRoot()->CreateChild<ScrollBar>();
    bar->SetSize(232, 16);
    bar->SetRange(1.0f);
    // A zero step factor is raised to M_EPSILON and a negative scroll step to 0; once both are set
    // below, the effective step is 0.25 × 2 = 0.5.
    bar->SetStepFactor(0.0f);
    EXPECT_EQ(M_EPSILON, bar->GetStepFactor());
    bar->SetScrollStep(-1.0f);
    EXPECT_EQ(0.0f, bar->GetScrollStep());
    bar->SetScrollStep(0.25f);
    bar->SetStepFactor(2.0f);
    EXPECT_EQ(0.5f, bar->GetEffectiveScrollStep());

    Button* forward = bar->GetForwardButton();
    // Pressing the forward button steps once right away, from 0 to 0.5; StepForward then reaches
    // the range, 1.
    forward->OnClickBegin(IntVector2::ZERO, forward->GetScreenPosition(), MOUSEB_LEFT, MOUSEB_LEFT, 0, nullptr);
    EXPECT_EQ(0.5f, bar->GetValue());
    bar->StepForward();
    EXPECT_EQ(1.0f, bar->GetValue());
    const size_t changes = recorder_->Of("ScrollBarChanged").size();
    EXPECT_EQ(2u, changes);
    bar->StepForward();
    EXPECT_EQ(changes, recorder_->Of("ScrollBarChanged").size()) << "at the top nothing changes";
    EXPECT_EQ(Variant(bar), recorder_->Of("ScrollBarChanged")[0]["Element"]);
    EXPECT_EQ(0.5f, recorder_->Of("ScrollBarChanged")[0]["Value"].GetFloat());

    // A locked bar ignores its buttons; the slider follows the editable flag.
    bar->SetEditable(false);
    EXPECT_FALSE(bar->GetSlider()->IsEditable());
    Button* back = bar->GetBackButton();
    back->OnClickBegin(IntVector2::ZERO, back->GetScreenPosition(), MOUSEB_LEFT, MOUSEB_LEFT, 0, nullptr);
    EXPECT_EQ(1.0f, bar->GetValue());
    bar->SetEditable(true);

    // Paging the track before the knob presses the back button, which steps once at once.
    Slider* slider = bar->GetSlider();
    // At value 1 the knob covers 100 to 200, so x 2 is on the track before it; waiting 60 ms, more
    // than the 50 ms a rate of 20 gives, lets this page count as pressed.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    slider->OnClickBegin(IntVector2(2, 2), slider->ElementToScreen(IntVector2(2, 2)), MOUSEB_LEFT, MOUSEB_LEFT, 0,
        nullptr);
    EXPECT_EQ(0.5f, bar->GetValue());
    EXPECT_TRUE(back->IsPressed());
    EXPECT_TRUE(back->IsHovering());
    // Ending the click on the slider releases the back button as well.
    slider->OnClickEnd(IntVector2(2, 2), slider->ElementToScreen(IntVector2(2, 2)), MOUSEB_LEFT, 0, 0, nullptr, slider);
    EXPECT_FALSE(back->IsPressed());
}

TEST_F(SliderTest, SavedLayoutsLeaveOutWhatTheWidgetsSetThemselves)
{
    // The range and value are set so the saved XML holds real attributes beside what the bar sets
    // up itself.
    ScrollBar* bar = ui_->GetRoot()->CreateChild<ScrollBar>();
    bar->SetName("bar");
    bar->SetSize(100, 16);
    bar->SetRange(4.0f);
    bar->SetValue(1.0f);
    SharedPtr<XMLFile> file(new XMLFile(context_));
    XMLElement root = file->CreateRoot("element");
    ASSERT_TRUE(bar->SaveXML(root));
    const String saved = file->ToString();
    // The child names, the buttons' repeat delay and the image rects all come from the
    // constructors, so none of them may appear in the saved text.
    for (const char* implied : {"SB_Back", "SB_Slider", "SB_Forward", "S_Knob", "Repeat Delay", "Image Rect"})
        EXPECT_EQ(NPOS, saved.Find(implied)) << implied;

    // Loaded back, the bar has its value and the parts the constructor made, none twice.
    SharedPtr<ScrollBar> loaded(new ScrollBar(context_));
    ASSERT_TRUE(loaded->LoadXML(file->GetRoot()));
    // The three children are the back button, the slider and the forward button.
    EXPECT_EQ(3u, loaded->GetNumChildren());
    EXPECT_EQ(4.0f, loaded->GetRange());
    EXPECT_EQ(1.0f, loaded->GetValue());
    EXPECT_EQ(String("SB_Back"), loaded->GetBackButton()->GetName());
    EXPECT_EQ(0.4f, loaded->GetBackButton()->GetRepeatDelay());

    // A saved element without its children fails the filter rather than reading past them.
    XMLElement bare = file->CreateRoot("element");
    EXPECT_FALSE(loaded->FilterImplicitAttributes(bare));
    Slider* slider = ui_->GetRoot()->CreateChild<Slider>();
    // A slider given the same bare element also returns false.
    EXPECT_FALSE(slider->FilterImplicitAttributes(bare));
}
