// The script classes of the slider, scroll bar, scroll view and list view: registration, properties and the list
// adapters, run by scripts on a headless context with the UI subsystem.
#include "GraphicsAPITestSupport.h"

#include <Morvek/UI/ListView.h>
#include <Morvek/UI/UI.h>

#include <angelscript.h>

#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Same UI fixture as the menu tests: a UI subsystem registered on the headless context, with a 640
// by 480 root.
class UIScrollingScriptTest : public HeadlessScriptTest
{
protected:
    void SetUp() override
    {
        HeadlessScriptTest::SetUp();
        ui_ = new UI(context_);
        context_->RegisterSubsystem(ui_);
        ui_->GetRoot()->SetSize(640, 480);
    }

    // Clears and removes the UI before the base teardown runs.
    void TearDown() override
    {
        ui_->Clear();
        context_->RemoveSubsystem<UI>();
        HeadlessScriptTest::TearDown();
    }

    UI* ui_ = nullptr;
};

}

TEST_F(UIScrollingScriptTest, TheClassesAndTheirEnumAreRegistered)
{
    EXPECT_EQ(env_.registrationMessage_, "");
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    // HighlightMode is the list view's enum and is looked up the same way as the classes.
    for (const char* name : {"Slider", "ScrollBar", "ScrollView", "ListView", "HighlightMode"})
        EXPECT_NE(engine->GetTypeInfoByName(name), nullptr) << name;
    // A list view has the scroll view's steps but no content element setter.
    EXPECT_TRUE(env_.BodyCompiles("ListView@ l = ListView(); l.scrollStep = 0.2; l.pageStep = 2; "
                                  "UIElement@ c = l.contentElement;"));
    // A list view's content element can be read but not assigned, unlike a plain scroll view's.
    // The slider's knob can't be replaced either.
    EXPECT_FALSE(env_.BodyCompiles("ListView@ l = ListView(); @l.contentElement = UIElement();"));
    EXPECT_TRUE(env_.BodyCompiles("ScrollView@ v = ScrollView(); @v.contentElement = UIElement();"));
    EXPECT_FALSE(env_.BodyCompiles("Slider@ s = Slider(); @s.knob = BorderImage();"));
}

TEST_F(UIScrollingScriptTest, SlidersAndScrollBarsClampAndStep)
{
    // Worked through: value 20 clamps to the range 9, and the 20-wide knob sits at x 180 on the
    // 200-pixel slider. A step factor of 0 is raised to 0.000001, and the effective step is the
    // scroll step times that factor. With factor 1 and range 2, five forward steps stop at 2. One
    // step back of 0.5 then gives 1.5 on both the bar and its slider.
    const ScriptRun run = env_.RunBody(R"(
    Slider@ s = Slider("s");
    s.SetSize(200, 16);
    s.range = 9;
    s.value = 20;
    Report(s.value); Report(s.knob.position.x); Report(s.knob.size.x);
    s.orientation = O_VERTICAL;
    Report(int(s.orientation));
    ScrollBar@ b = ScrollBar();
    b.stepFactor = 0;
    Report(b.stepFactor == 0.000001f);
    b.scrollStep = 0.5f;
    Report(b.effectiveScrollStep == 0.5f * 0.000001f);
    b.stepFactor = 1;
    b.range = 2;
    b.StepForward(); b.StepForward(); b.StepForward(); b.StepForward(); b.StepForward();
    Report(b.value);
    b.StepBack();
    Report(b.value); Report(b.slider.value); Report(b.backButton.name); Report(b.forwardButton.name);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "9|180|20|1|true|true|2|1.5|1.5|SB_Back|SB_Forward");
}

TEST_F(UIScrollingScriptTest, ScrollViewsScrollTheirContent)
{
    // Worked through: the 12-pixel bars leave 250 of the 262 pixels, so the largest view position
    // on the 1000-pixel content is 750. The requested 5000 clamps to 750 and -5 clamps to 0.
    // Hiding both bars turns their automatic visibility off, and a negative deceleration is stored
    // as given.
    const ScriptRun run = env_.RunBody(R"(
    ScrollView@ v = ScrollView();
    v.horizontalScrollBar.SetFixedHeight(12);
    v.verticalScrollBar.SetFixedWidth(12);
    v.SetSize(262, 262);
    UIElement@ c = UIElement();
    c.SetSize(1000, 1000);
    @v.contentElement = c;
    v.verticalScrollBar.StepForward();
    Report(v.viewPosition.y);
    v.SetViewPosition(-5, 5000);
    Report(v.viewPosition.x); Report(v.viewPosition.y);
    v.SetScrollBarsVisible(false, false);
    Report(v.scrollBarsAutoVisible); Report(v.verticalScrollBar.visible);
    v.scrollDeceleration = -1;
    Report(v.scrollDeceleration);
    Report(v.scrollPanel.name);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "30|0|750|false|false|-1|SV_ScrollPanel");
}

TEST_F(UIScrollingScriptTest, ListViewsSelectThroughArrays)
{
    // Worked through: selections 3, 1 and 9 on five items keep 1 and 3 in ascending order and drop
    // 9. A null array leaves them unchanged, while an empty one clears them and the selection
    // reads 0xffffffff. Turning hierarchy mode on leaves no items.
    const ScriptRun run = env_.RunBody(R"(
    ListView@ l = ListView();
    Report(l.GetItems().length);
    for (int i = 0; i < 5; ++i)
        l.AddItem(UIElement("item" + i));
    l.multiselect = true;
    Array<uint> picked = {3, 1, 9};
    l.SetSelections(picked);
    Array<uint>@ selections = l.selections;
    Report(selections.length); Report(selections[0]); Report(selections[1]);
    l.SetSelections(null);
    Report(l.selections.length);
    Array<UIElement@>@ items = l.selectedItems;
    Report(items[0].name); Report(items[1].name);
    Report(l.GetItems()[4].name); Report(l.items[2].name); Report(l.numItems);
    Report(l.FindItem(l.items[3]));
    l.SetSelections(Array<uint>());
    Report(l.selections.length); Report(l.selection == 0xffffffff);
    l.selection = 2;
    Report(l.selectedItem.name);
    Report(l.highlightMode == HM_FOCUS); Report(int(HM_ALWAYS));
    l.hierarchyMode = true;
    Report(l.hierarchyMode); Report(l.numItems);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "0|2|1|3|2|item1|item3|item4|item2|5|3|0|true|item2|true|2|true|0");
}
