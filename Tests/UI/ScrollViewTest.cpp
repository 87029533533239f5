// Scroll views driven through their input hooks, touch events and per-frame update, without a window.
#include "UITestSupport.h"

#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/ScrollBar.h>
#include <Morvek/UI/ScrollView.h>
#include <Morvek/UI/UI.h>

using namespace MorvekTest;

namespace
{

class ScrollViewTest : public UIFixture
{
protected:
    // The recorder records only ViewChanged events.
    ScrollViewTest() : ui_(new UI(context_)), recorder_(new EventRecorder(context_, {"ViewChanged"}))
    {
        // The subsystem is registered before any view is made.
        context_->RegisterSubsystem(ui_);
        ui_->GetRoot()->SetSize(640, 480);
    }

    // A view 262 by 262 with 12-pixel bars and a panel whose clip border leaves an inner 250 by 250 when both bars
    // show.
    ScrollView* AddView(const IntVector2& contentSize)
    {
        ScrollView* view = ui_->GetRoot()->CreateChild<ScrollView>();
        view->GetHorizontalScrollBar()->SetHeight(12);
        view->GetVerticalScrollBar()->SetWidth(12);
        // A zero clip border leaves the panel at the view's size minus the bars: 262 - 12 = 250.
        view->GetScrollPanel()->SetClipBorder(IntRect(0, 0, 0, 0));
        view->SetSize(262, 262);
        UIElement* content = view->CreateChild<UIElement>();
        content->SetSize(contentSize);
        view->SetContentElement(content);
        return view;
    }

    // Every touch type is given the TouchMove parameter names and touch ID 0. The event is sent
    // from the recorder object.
    void Touch(StringHash eventType, int x, int y, int dx = 0, int dy = 0)
    {
        VariantMap eventData;
        eventData[TouchMove::P_TOUCHID] = 0;
        eventData[TouchMove::P_X] = x;
        eventData[TouchMove::P_Y] = y;
        eventData[TouchMove::P_DX] = dx;
        eventData[TouchMove::P_DY] = dy;
        recorder_->SendEvent(eventType, eventData);
    }

    // Counts the ViewChanged events recorded since the list was last cleared.
    size_t Changes() const { return recorder_->Of("ViewChanged").size(); }

    SharedPtr<UI> ui_;
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(ScrollViewTest, ContentLargerThanThePanelSetsRangesAndSteps)
{
    ScrollView* view = AddView(IntVector2(250, 1000));
    ScrollBar* vertical = view->GetVerticalScrollBar();
    ScrollBar* horizontal = view->GetHorizontalScrollBar();
    EXPECT_TRUE(vertical->IsVisible());
    // The vertical bar takes 12 of the 262 width. That leaves the panel exactly the content's 250
    // wide, which is why the panel is 250 by 262.
    EXPECT_FALSE(horizontal->IsVisible()) << "the content fits across once the vertical bar shows";
    EXPECT_EQ(IntVector2(250, 262), view->GetScrollPanel()->GetSize());
    EXPECT_EQ(IntVector2(250, 1000), view->GetViewSize());
    // The ranges and steps are those of the panel left beside the bars that show.
    EXPECT_FLOAT_EQ(1000.0f / 262.0f - 1.0f, vertical->GetRange());
    EXPECT_FLOAT_EQ(300.0f / 262.0f, vertical->GetStepFactor());
    EXPECT_EQ(0.0f, horizontal->GetRange());
    view->OnKey(KEY_END, 0, 0);
    // The view can move by 1000 - 262 = 738 pixels.
    EXPECT_EQ(IntVector2(0, 738), view->GetViewPosition()) << "the end of the content can be reached";
    view->OnKey(KEY_HOME, 0, 0);

    // With the panel 250 high: range 3, step factor 1.2, a step of 30 pixels.
    view->SetScrollBarsVisible(true, true);
    view->SetSize(262, 262);
    view->SetViewPosition(0, 0);
    view->OnResize();
    EXPECT_EQ(IntVector2(250, 250), view->GetScrollPanel()->GetSize());
    EXPECT_FLOAT_EQ(3.0f, vertical->GetRange());
    EXPECT_FLOAT_EQ(1.2f, vertical->GetStepFactor());
    // Events from the setup are discarded, so only the step is counted.
    recorder_->events_.clear();
    vertical->StepForward();
    EXPECT_EQ(IntVector2(0, 30), view->GetViewPosition());
    // The panel moves its children by the negative of the view position.
    EXPECT_EQ(IntVector2(0, -30), view->GetScrollPanel()->GetChildOffset());
    ASSERT_EQ(1u, Changes());
    EXPECT_EQ(Variant(view), recorder_->Of("ViewChanged")[0]["Element"]);
    EXPECT_EQ(30, recorder_->Of("ViewChanged")[0]["Y"].GetInt());

    // Positions are clamped to the scrollable area; the bars follow.
    view->SetViewPosition(-5, 5000);
    // The largest y is 1000 - 250 = 750. x is held at 0 because the content is no wider than the
    // panel.
    EXPECT_EQ(IntVector2(0, 750), view->GetViewPosition());
    // A bar value equal to its range of 3 stands for the bottom of the content.
    EXPECT_FLOAT_EQ(3.0f, vertical->GetValue());
    view->SetViewPosition(-5, -5);
    EXPECT_EQ(IntVector2(0, 0), view->GetViewPosition());
}

TEST_F(ScrollViewTest, SmallContentHidesTheBarsAndDoesNotScroll)
{
    ScrollView* view = AddView(IntVector2(100, 100));
    EXPECT_FALSE(view->GetHorizontalScrollBar()->IsVisible());
    EXPECT_FALSE(view->GetVerticalScrollBar()->IsVisible());
    // When the content is smaller than the panel, the view size takes the panel's size.
    EXPECT_EQ(IntVector2(262, 262), view->GetViewSize());
    EXPECT_EQ(0.0f, view->GetVerticalScrollBar()->GetRange());
    recorder_->events_.clear();
    // There is nothing to scroll, so the position stays at zero and no ViewChanged is sent.
    view->SetViewPosition(50, 50);
    EXPECT_EQ(IntVector2::ZERO, view->GetViewPosition());
    EXPECT_EQ(0u, Changes());

    // Growing content shows the bar again; hand-set visibility stays through later resizes.
    view->GetContentElement()->SetSize(100, 600);
    EXPECT_TRUE(view->GetVerticalScrollBar()->IsVisible());
    // Setting visibility by hand turns automatic visibility off.
    view->SetScrollBarsVisible(true, false);
    EXPECT_FALSE(view->GetScrollBarsAutoVisible());
    view->SetSize(300, 300);
    EXPECT_TRUE(view->GetHorizontalScrollBar()->IsVisible());
    EXPECT_FALSE(view->GetVerticalScrollBar()->IsVisible());
    // Turning automatic visibility back on recomputes both bars from the 100 by 600 content right
    // away.
    view->SetScrollBarsAutoVisible(true);
    EXPECT_FALSE(view->GetHorizontalScrollBar()->IsVisible());
    EXPECT_TRUE(view->GetVerticalScrollBar()->IsVisible());
}

TEST_F(ScrollViewTest, KeysAndTheWheelScroll)
{
    ScrollView* view = AddView(IntVector2(1000, 1000));
    // One arrow key press moves 30 pixels.
    view->OnKey(KEY_DOWN, 0, 0);
    EXPECT_EQ(IntVector2(0, 30), view->GetViewPosition());
    view->OnKey(KEY_RIGHT, 0, 0);
    EXPECT_EQ(IntVector2(30, 30), view->GetViewPosition());
    view->OnKey(KEY_PAGEDOWN, 0, 0);
    EXPECT_EQ(IntVector2(30, 280), view->GetViewPosition()) << "one inner height";
    view->OnKey(KEY_END, 0, 0);
    EXPECT_EQ(IntVector2(30, 750), view->GetViewPosition());
    // With Ctrl the arrows jump to the matching end of the content.
    view->OnKey(KEY_UP, 0, QUAL_CTRL);
    EXPECT_EQ(IntVector2(30, 0), view->GetViewPosition());
    view->OnKey(KEY_RIGHT, 0, QUAL_CTRL);
    EXPECT_EQ(IntVector2(750, 0), view->GetViewPosition());
    view->OnKey(KEY_LEFT, 0, 0);
    EXPECT_EQ(IntVector2(720, 0), view->GetViewPosition());
    // A page step of 0.5 makes a page half of the 250 inner height: 125.
    view->SetPageStep(0.5f);
    view->OnKey(KEY_PAGEDOWN, 0, 0);
    EXPECT_EQ(IntVector2(720, 125), view->GetViewPosition());
    view->OnKey(KEY_HOME, 0, 0);
    EXPECT_EQ(IntVector2(720, 0), view->GetViewPosition());

    // A negative wheel delta scrolls down one step of 30.
    view->OnWheel(-1, 0, 0);
    EXPECT_EQ(IntVector2(720, 30), view->GetViewPosition());
    // Hidden bars keep their range: the wheel still scrolls, the keys do not.
    view->SetScrollBarsVisible(false, false);
    view->OnWheel(-1, 0, 0);
    view->OnWheel(-1, 0, 0);
    view->OnWheel(1, 0, 0);
    // 30 + 30 + 30 - 30 = 60.
    EXPECT_EQ(60, view->GetViewPosition().y);
    view->OnKey(KEY_DOWN, 0, 0);
    EXPECT_EQ(60, view->GetViewPosition().y);
}

TEST_F(ScrollViewTest, TouchDragsKeepMovingAndSlowDown)
{
    ScrollView* view = AddView(IntVector2(250, 1000));
    view->SetFocus(true);
    ASSERT_TRUE(view->HasFocus());
    UIElement* button = view->GetContentElement()->CreateChild<UIElement>();
    button->SetEnabled(true);
    // While a drag is under way the view disables its enabled children, and it enables them again
    // on release.
    view->SetAutoDisableChildren(true);

    // Dragging up by 12 pixels a move: the view follows the strongest move and children stop taking input.
    Touch(E_TOUCHBEGIN, 100, 100);
    Touch(E_TOUCHMOVE, 100, 95, 0, -5);
    Touch(E_TOUCHMOVE, 100, 83, 0, -12);
    EXPECT_FALSE(button->IsEnabled()) << "past the threshold of 25";
    // The speed is the largest move, 12, not the sum of the moves.
    EXPECT_EQ(Vector2(0.0f, 12.0f), view->GetTouchScrollSpeed());
    view->Update(0.1f);
    EXPECT_EQ(12, view->GetViewPosition().y);
    EXPECT_EQ(Vector2::ZERO, view->GetTouchScrollSpeed()) << "held down, only the moves scroll";
    Touch(E_TOUCHMOVE, 100, 71, 0, -12);
    Touch(E_TOUCHEND, 100, 71);
    EXPECT_TRUE(button->IsEnabled());

    // Released at 12 pixels a frame: 12, then 9, 6, 3 at 30 pixels a second less every 0.1 s.
    const int expected[] = {24, 33, 39, 42, 42};
    for (int y : expected)
    {
        view->Update(0.1f);
        EXPECT_EQ(y, view->GetViewPosition().y);
    }

    // A touch that begins on a visible bar moves nothing. (The user interface also presses the bar where it is
    // touched: locked, the bar ignores that.)
    view->GetVerticalScrollBar()->SetEditable(false);
    // Two pixels in from the left stays inside the 12-pixel bar; 100 down is inside its 262
    // height.
    const IntVector2 onBar = view->GetVerticalScrollBar()->GetScreenPosition() + IntVector2(2, 100);
    Touch(E_TOUCHBEGIN, onBar.x, onBar.y);
    Touch(E_TOUCHMOVE, onBar.x, onBar.y - 20, 0, -20);
    Touch(E_TOUCHEND, onBar.x, onBar.y - 20);
    view->Update(0.1f);
    EXPECT_EQ(42, view->GetViewPosition().y);

    // Half a pixel a frame moves nothing; without the focus the speed is dropped.
    Touch(E_TOUCHBEGIN, 100, 100);
    Touch(E_TOUCHMOVE, 100, 90, 0, -10);
    // Focus is lost before the release, so the speed is not kept when the touch ends.
    view->SetFocus(false);
    Touch(E_TOUCHEND, 100, 90);
    view->Update(0.1f);
    EXPECT_EQ(42, view->GetViewPosition().y);
    EXPECT_EQ(Vector2::ZERO, view->GetTouchScrollSpeed());
}

TEST_F(ScrollViewTest, SavedLayoutsLoadBackWithTheirContentAndPosition)
{
    ScrollView* view = AddView(IntVector2(500, 1000));
    view->SetViewPosition(20, 100);
    SharedPtr<XMLFile> file(new XMLFile(context_));
    XMLElement root = file->CreateRoot("element");
    ASSERT_TRUE(view->SaveXML(root));
    const String saved = file->ToString();
    // None of these names appear in the saved text.
    for (const char* implied : {"SV_HorizontalScrollBar", "SV_VerticalScrollBar", "SV_ScrollPanel", "SB_Back"})
        EXPECT_EQ(NPOS, saved.Find(implied)) << implied;
    EXPECT_NE(NPOS, saved.Find("Scroll Snap Epsilon")) << "a new view's epsilon differs from the registered default";

    SharedPtr<ScrollView> loaded(new ScrollView(context_));
    ui_->GetRoot()->AddChild(loaded);
    // The saved layout is loaded into a fresh view that is already in the tree.
    ASSERT_TRUE(loaded->LoadXML(file->GetRoot()));
    // Loading leaves the view with three direct children.
    EXPECT_EQ(3u, loaded->GetNumChildren());
    ASSERT_NE(nullptr, loaded->GetContentElement());
    EXPECT_EQ(IntVector2(500, 1000), loaded->GetContentElement()->GetSize());
    EXPECT_EQ(IntVector2(20, 100), loaded->GetViewPosition());
    EXPECT_EQ(O_VERTICAL, loaded->GetVerticalScrollBar()->GetOrientation());

    XMLElement bare = file->CreateRoot("element");
    // A root with no children or attributes has nothing to filter, and the call returns false.
    EXPECT_FALSE(loaded->FilterImplicitAttributes(bare));
}
