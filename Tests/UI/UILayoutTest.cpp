/*
 * Checks how UI elements size, place, clip and colour themselves, using only the public element
 * API. Each test gets elements from the fixture's Create, changes sizes, limits, alignment or
 * layout settings, and then compares the resulting geometry, events or colours with fixed expected
 * numbers. The table-driven tests build a fresh element tree for every row, so no layout state
 * carries from one row to the next. EventRecorder captures only the event types it is given, which
 * lets the event tests count exactly how many notifications a sequence of calls produced.
 */
#include "UITestSupport.h"

#include <algorithm>
#include <string>

using namespace MorvekTest;

namespace
{

// Adds no members of its own; element creation and the context come from UIFixture.
class UILayoutTest : public UIFixture
{
};

// Describes one child's limits and flex along the layout axis only; the defaults give an
// unconstrained child with normal flex that is shown.
struct ChildDesc
{
    int minSize = 0;
    int maxSize = M_MAX_INT;
    float flex = 1.0f;
    bool visible = true;
};

// One table row: the layout inputs for a parent plus the expected per-child results, all measured
// along the layout axis.
struct LayoutCase
{
    const char* name;
    LayoutMode mode;
    // Size requested for the parent along the axis before the layout runs; the parent may end up
    // larger, as parentSize shows.
    int target;
    int spacing;
    // Left, top, right, bottom inset; in the spacing row 100 - 3 - 7 - 2 * 5 leaves 80 pixels,
    // split as 27, 26, 27 at 3, 35 and 66.
    IntRect border;
    std::vector<ChildDesc> children;
    std::vector<int> sizes;
    std::vector<int> positions;
    // Expected parent size along the axis after layout, e.g. 80 when two 40-pixel minimums exceed
    // a target of 50.
    int parentSize;
};

}

TEST_F(UILayoutTest, LayoutTable)
{
    // Named child variants reused by several rows; fixed20 gets equal minimum and maximum, so its
    // size cannot change.
    const ChildDesc flex;
    ChildDesc max10;
    max10.maxSize = 10;
    ChildDesc min40;
    min40.minSize = 40;
    ChildDesc half;
    half.flex = 0.5f;
    ChildDesc fixed20;
    fixed20.minSize = fixed20.maxSize = 20;
    ChildDesc max5;
    max5.maxSize = 5;
    ChildDesc zeroFlex;
    zeroFlex.flex = 0.0f;
    ChildDesc max0;
    max0.maxSize = 0;

    // The expected sizes always add up to the space handed out, e.g. 101 over three flexible
    // children gives 34, 33, 34. In the last row the 40-pixel minimum wins over a target of 10, so
    // the parent grows to 40 and the flexible children get 0.
    const LayoutCase cases[] = {
        {"three flexible", LM_HORIZONTAL, 100, 0, IntRect::ZERO, {flex, flex, flex}, {33, 34, 33}, {0, 33, 67}, 100},
        {"middle limited to 10", LM_HORIZONTAL, 100, 0, IntRect::ZERO, {flex, max10, flex}, {45, 10, 45}, {0, 45, 55},
            100},
        {"vertical three", LM_VERTICAL, 100, 0, IntRect::ZERO, {flex, flex, flex}, {33, 34, 33}, {0, 33, 67}, 100},
        {"spacing and border", LM_HORIZONTAL, 100, 5, IntRect(3, 0, 7, 0), {flex, flex, flex}, {27, 26, 27},
            {3, 35, 66}, 100},
        {"minimum grows the parent", LM_HORIZONTAL, 50, 0, IntRect::ZERO, {min40, min40}, {40, 40}, {0, 40}, 80},
        {"all at their maximum", LM_VERTICAL, 100, 0, IntRect::ZERO, {max5, max5}, {5, 5}, {0, 5}, 10},
        {"remainder of 2 over 3", LM_HORIZONTAL, 101, 0, IntRect::ZERO, {flex, flex, flex}, {34, 33, 34}, {0, 34, 67},
            101},
        {"fixed child", LM_HORIZONTAL, 100, 0, IntRect::ZERO, {fixed20, flex, flex}, {20, 41, 39}, {0, 20, 61}, 100},
        {"half flex corrected", LM_HORIZONTAL, 90, 0, IntRect::ZERO, {half, flex, flex}, {20, 35, 35}, {0, 20, 55}, 90},
        {"zero flex corrected", LM_HORIZONTAL, 100, 0, IntRect::ZERO, {zeroFlex, flex}, {25, 75}, {0, 25}, 100},
        // One remainder pixel per entry in both passes: repeating the increment on one entry would give
        // 35, 34, 33 here.
        {"remainder spread in the correction", LM_HORIZONTAL, 102, 0, IntRect::ZERO, {max0, flex, flex, flex},
            {0, 34, 34, 34}, {0, 0, 34, 68}, 102},
        {"one child", LM_VERTICAL, 7, 0, IntRect::ZERO, {flex}, {7}, {0}, 7},
        {"negative correction", LM_HORIZONTAL, 10, 0, IntRect::ZERO, {min40, flex, flex}, {40, 0, 0}, {0, 40, 40}, 40},
    };

    // Each row builds its own parent, so layout settings from one row cannot affect the next.
    for (const LayoutCase& c : cases)
    {
        SharedPtr<UIElement> parent = Create();
        const bool horizontal = c.mode == LM_HORIZONTAL;
        for (const ChildDesc& desc : c.children)
        {
            // The flex scale is set only on the layout axis and left at 1 on the other, so each
            // row varies a single axis.
            UIElement* child = parent->CreateChild<UIElement>();
            if (horizontal)
            {
                child->SetMinWidth(desc.minSize);
                child->SetMaxWidth(desc.maxSize);
                child->SetLayoutFlexScale(Vector2(desc.flex, 1.0f));
            }
            else
            {
                child->SetMinHeight(desc.minSize);
                child->SetMaxHeight(desc.maxSize);
                child->SetLayoutFlexScale(Vector2(1.0f, desc.flex));
            }
        }
        // The cross-axis size of 30 is arbitrary; only the layout axis is checked.
        parent->SetSize(horizontal ? c.target : 30, horizontal ? 30 : c.target);
        // Children and parent size are set before this call, so the layout runs with all of its
        // inputs already present.
        parent->SetLayout(c.mode, c.spacing, c.border);

        std::vector<int> sizes;
        std::vector<int> positions;
        // Results are gathered in child order, matching the order of the expected vectors.
        for (unsigned i = 0; i < parent->GetNumChildren(); ++i)
        {
            UIElement* child = parent->GetChild(i);
            sizes.push_back(horizontal ? child->GetWidth() : child->GetHeight());
            positions.push_back(horizontal ? child->GetPosition().x : child->GetPosition().y);
        }
        EXPECT_EQ(c.sizes, sizes) << c.name;
        EXPECT_EQ(c.positions, positions) << c.name;
        EXPECT_EQ(c.parentSize, horizontal ? parent->GetWidth() : parent->GetHeight()) << c.name;
        // The parent's reported layout minimum and maximum are expected to match the smallest and
        // largest child size, e.g. 20 and 41 for the fixed-child row.
        const auto [minIt, maxIt] = std::minmax_element(c.sizes.begin(), c.sizes.end());
        EXPECT_EQ(*minIt, parent->GetLayoutMinSize()) << c.name;
        EXPECT_EQ(*maxIt, parent->GetLayoutMaxSize()) << c.name;
    }
}

// A vertical layout with border (2, 4, 5, 6) on a 200 x 100 parent leaves 193 x 90 inside, so each
// of the two children is 193 x 45.
TEST_F(UILayoutTest, CrossAxisSizeAlignmentAndBorder)
{
    SharedPtr<UIElement> parent = Create();
    parent->SetSize(200, 100);
    UIElement* a = parent->CreateChild<UIElement>();
    UIElement* b = parent->CreateChild<UIElement>();
    b->SetHorizontalAlignment(HA_RIGHT);
    a->SetMinWidth(30);
    parent->SetLayout(LM_VERTICAL, 0, IntRect(2, 4, 5, 6));

    EXPECT_EQ(IntVector2(193, 45), a->GetSize());
    EXPECT_EQ(IntVector2(2, 4), a->GetPosition());
    // The right-aligned child reports x as -5, an offset from the right edge, and y as 4 + 45 =
    // 49.
    EXPECT_EQ(IntVector2(-5, 49), b->GetPosition());
    // A right-aligned child ends flush with the inner border.
    EXPECT_EQ(200 - 5, b->GetScreenPosition().x + b->GetWidth());
    // The layout computes the minimum size from the children.
    EXPECT_EQ(IntVector2(30 + 2 + 5, 4 + 6), parent->GetMinSize());

    // Alignments across a horizontal layout's axis are forced to the left, also when set later.
    SharedPtr<UIElement> row = Create();
    // A horizontal row forces horizontal alignment on its children; vertical alignment stays free.
    UIElement* c = row->CreateChild<UIElement>();
    c->SetHorizontalAlignment(HA_RIGHT);
    row->SetLayoutMode(LM_HORIZONTAL);
    EXPECT_EQ(HA_LEFT, c->GetHorizontalAlignment());
    c->SetHorizontalAlignment(HA_CENTER);
    EXPECT_EQ(HA_LEFT, c->GetHorizontalAlignment());
    c->SetVerticalAlignment(VA_BOTTOM);
    EXPECT_EQ(VA_BOTTOM, c->GetVerticalAlignment());
    // Going back to the free mode keeps the forced left alignment rather than restoring the
    // earlier value.
    row->SetLayoutMode(LM_FREE);
    EXPECT_EQ(HA_LEFT, c->GetHorizontalAlignment()) << "forced values are not restored";
}

// Three flexible children share 90 pixels as 30 each; hiding one hands its space to the others.
TEST_F(UILayoutTest, HiddenChildKeepsGeometryAndShowingRelayouts)
{
    SharedPtr<UIElement> parent = Create();
    parent->SetSize(90, 10);
    UIElement* a = parent->CreateChild<UIElement>();
    UIElement* b = parent->CreateChild<UIElement>();
    UIElement* c = parent->CreateChild<UIElement>();
    parent->SetLayoutMode(LM_HORIZONTAL);
    EXPECT_EQ(30, b->GetWidth());

    // After hiding, a and c get 45 each, and c moves to 45. The hidden child keeps its last
    // position and width of 30.
    b->SetVisible(false);
    EXPECT_EQ(45, a->GetWidth());
    EXPECT_EQ(45, c->GetWidth());
    EXPECT_EQ(45, c->GetPosition().x);
    EXPECT_EQ(IntVector2(30, 0), b->GetPosition());
    EXPECT_EQ(30, b->GetWidth());

    // Showing the child runs the layout again, restoring three widths of 30 and moving c back to
    // 60.
    b->SetVisible(true);
    EXPECT_EQ(30, a->GetWidth());
    EXPECT_EQ(60, c->GetPosition().x);
}

// Indent width is indent times indent spacing: 2 * 5 = 10, which becomes the item's x position in
// a vertical list.
TEST_F(UILayoutTest, IndentationShiftsVerticalLayoutChildren)
{
    SharedPtr<UIElement> list = Create();
    list->SetSize(100, 40);
    UIElement* item = list->CreateChild<UIElement>();
    item->SetMinWidth(10);
    list->SetLayoutMode(LM_VERTICAL);
    list->SetIndent(2);
    // A negative indent spacing is clamped to 0 instead of being stored.
    list->SetIndentSpacing(-4);
    EXPECT_EQ(0, list->GetIndentSpacing());
    list->SetIndentSpacing(5);
    EXPECT_EQ(10, list->GetIndentWidth());
    EXPECT_EQ(10, item->GetPosition().x);

    // Raising the child's own indent raises the list's minimum width above the item's 10-pixel
    // minimum.
    item->SetIndent(3);
    // The child's own indentation counts toward the parent's minimum width.
    EXPECT_EQ(10 + 3 * 16, list->GetMinWidth());
}

// Negative spacing and border parts are clamped to 0, both through the single setters and through
// SetLayout.
TEST_F(UILayoutTest, LayoutSettersClampAndSuspendUpdates)
{
    SharedPtr<UIElement> parent = Create();
    parent->SetLayoutSpacing(-3);
    EXPECT_EQ(0, parent->GetLayoutSpacing());
    parent->SetLayoutBorder(IntRect(-1, 2, -3, 4));
    EXPECT_EQ(IntRect(0, 2, 0, 4), parent->GetLayoutBorder());
    parent->SetLayout(LM_VERTICAL, -2, IntRect(1, -1, 1, -1));
    EXPECT_EQ(0, parent->GetLayoutSpacing());
    EXPECT_EQ(IntRect(1, 0, 1, 0), parent->GetLayoutBorder());

    UIElement* child = parent->CreateChild<UIElement>();
    parent->SetSize(20, 20);
    EventRecorder recorder(context_, {E_LAYOUTUPDATED});
    // A negative flex component is clamped to 0, and changing flex alone sends no layout-updated
    // event.
    child->SetLayoutFlexScale(Vector2(-1.0f, 2.0f));
    EXPECT_EQ(Vector2(0.0f, 2.0f), child->GetLayoutFlexScale());
    EXPECT_TRUE(recorder.events_.empty());

    // Disabling nests like a counter: two disables need two enables before UpdateLayout sends
    // anything.
    parent->DisableLayoutUpdate();
    parent->DisableLayoutUpdate();
    parent->UpdateLayout();
    parent->EnableLayoutUpdate();
    parent->UpdateLayout();
    EXPECT_TRUE(recorder.events_.empty());
    // Only after the second enable does UpdateLayout send exactly one event, with the parent as
    // sender.
    parent->EnableLayoutUpdate();
    parent->UpdateLayout();
    ASSERT_EQ(1u, recorder.events_.size());
    EXPECT_EQ(parent.Get(), recorder.events_[0].sender_);

    // A parent with no layout mode set sends no layout-updated event when asked to update.
    SharedPtr<UIElement> freeParent = Create();
    freeParent->UpdateLayout();
    EXPECT_EQ(1u, recorder.events_.size());
}

// The expected values show that a request below the minimum gets the minimum and one above the
// maximum gets the maximum. When max is smaller than min, request 20 gives 8 but request 5 gives
// 10.
TEST_F(UILayoutTest, SizeLimitTable)
{
    struct Case
    {
        IntVector2 minSize;
        IntVector2 maxSize;
        IntVector2 request;
        IntVector2 expected;
    };
    // In the (9, 10) row, 9 is under the minimum and becomes 10, while 10 is over the maximum of 8
    // and becomes 8.
    const Case cases[] = {
        {{10, 10}, {M_MAX_INT, M_MAX_INT}, {5, 5}, {10, 10}},
        {{10, 10}, {8, 8}, {20, 20}, {8, 8}},
        {{10, 10}, {8, 8}, {5, 5}, {10, 10}},
        {{10, 10}, {8, 8}, {9, 10}, {10, 8}},
        {{0, 0}, {50, 60}, {70, 70}, {50, 60}},
        {{0, 0}, {50, 60}, {-5, 30}, {0, 30}},
        {{3, 0}, {3, M_MAX_INT}, {100, 100}, {3, 100}},
    };
    for (const Case& c : cases)
    {
        SharedPtr<UIElement> element = Create();
        // The maximum is set before the minimum in every row, so each row checks the clamp on the
        // final pair of limits.
        element->SetMaxSize(c.maxSize);
        element->SetMinSize(c.minSize);
        element->SetSize(c.request);
        EXPECT_EQ(c.expected, element->GetSize()) << c.request.ToString().CString();
    }

    SharedPtr<UIElement> element = Create();
    // A negative minimum is stored as zero.
    element->SetMinSize(-5, -5);
    EXPECT_EQ(IntVector2::ZERO, element->GetMinSize());
    element->SetSize(50, 50);
    // Lowering the maximum shrinks an existing size at once: 50 becomes 20, and a minimum of 70
    // later grows the height.
    element->SetMaxWidth(20);
    EXPECT_EQ(IntVector2(20, 50), element->GetSize());
    element->SetMinHeight(70);
    EXPECT_EQ(IntVector2(20, 70), element->GetSize());
    // A fixed size sets the minimum and maximum together; the negative width is clamped to 0
    // first.
    element->SetFixedSize(-3, 12);
    EXPECT_EQ(IntVector2(0, 12), element->GetSize());
    EXPECT_TRUE(element->IsFixedSize());
    // Changing only the maximum height ends the fixed state on that axis while the fixed width
    // stays.
    element->SetMaxHeight(100);
    element->SetFixedWidth(7);
    EXPECT_TRUE(element->IsFixedWidth());
    EXPECT_FALSE(element->IsFixedHeight());
    element->SetFixedHeight(9);
    EXPECT_EQ(IntVector2(7, 9), element->GetSize());
}

// Setting the same size or position twice sends one event each, so only 2 events are recorded in
// total.
TEST_F(UILayoutTest, ResizeAndPositionEventsOnlyOnChange)
{
    SharedPtr<UIElement> element = Create();
    EventRecorder recorder(context_, {E_RESIZED, E_POSITIONED});
    element->SetSize(10, 20);
    element->SetSize(10, 20);
    element->SetPosition(3, 4);
    element->SetPosition(IntVector2(3, 4));
    ASSERT_EQ(2u, recorder.events_.size());
    EXPECT_EQ(E_RESIZED, recorder.events_[0].type_);
    EXPECT_EQ(Variant(10), recorder.events_[0][Resized::P_WIDTH]);
    EXPECT_EQ(Variant(20), recorder.events_[0][Resized::P_HEIGHT]);
    EXPECT_EQ(E_POSITIONED, recorder.events_[1].type_);
    EXPECT_EQ(Variant(3), recorder.events_[1][Positioned::P_X]);
    EXPECT_EQ(Variant(4), recorder.events_[1][Positioned::P_Y]);
    EXPECT_EQ(element.Get(), recorder.events_[1][Positioned::P_ELEMENT].GetPtr());
}

TEST_F(UILayoutTest, ScreenPositionFollowsAlignmentAndChildOffset)
{
    struct Case
    {
        HorizontalAlignment h;
        VerticalAlignment v;
        IntVector2 expected;
    };
    // Centering uses integer halves of the parent and child sizes: x = 10 + 1 + 50 - 3 = 58 and y
    // = 20 + 2 + 25 - 4 = 43.
    const Case cases[] = {
        {HA_LEFT, VA_TOP, {10 + 1, 20 + 2}},
        {HA_CENTER, VA_CENTER, {10 + 1 + 101 / 2 - 7 / 2, 20 + 2 + 51 / 2 - 9 / 2}},
        {HA_RIGHT, VA_BOTTOM, {10 + 1 + 101 - 7, 20 + 2 + 51 - 9}},
    };
    for (const Case& c : cases)
    {
        SharedPtr<UIElement> parent = Create();
        parent->SetPosition(10, 20);
        parent->SetSize(101, 51);
        UIElement* child = parent->CreateChild<UIElement>();
        child->SetSize(7, 9);
        child->SetPosition(1, 2);
        child->SetAlignment(c.h, c.v);
        EXPECT_EQ(c.expected, child->GetScreenPosition());
        // The parent's child offset shifts every child's screen position by the same amount,
        // whatever the alignment.
        parent->SetChildOffset(IntVector2(-30, 5));
        EXPECT_EQ(c.expected + IntVector2(-30, 5), child->GetScreenPosition());
        // ScreenToElement and ElementToScreen undo each other around the element's screen
        // position.
        EXPECT_EQ(IntVector2(1, 1), child->ScreenToElement(child->GetScreenPosition() + IntVector2(1, 1)));
        EXPECT_EQ(child->GetScreenPosition() + IntVector2(2, 3), child->ElementToScreen(IntVector2(2, 3)));
    }

    // Moving an ancestor refreshes the cached positions of the whole subtree.
    SharedPtr<UIElement> root = Create();
    // The intermediate child has no position of its own, so the grandchild's screen position is
    // the root's position plus (1, 1).
    UIElement* grandchild = root->CreateChild<UIElement>()->CreateChild<UIElement>();
    grandchild->SetPosition(1, 1);
    EXPECT_EQ(IntVector2(1, 1), grandchild->GetScreenPosition());
    root->SetPosition(100, 200);
    EXPECT_EQ(IntVector2(101, 201), grandchild->GetScreenPosition());
}

// IsInside is half-open: the element is 20 x 10, so (19, 9) is inside and (20, 10) is not, in
// element space.
TEST_F(UILayoutTest, InsideTestsAndCombinedRect)
{
    SharedPtr<UIElement> element = Create();
    element->SetPosition(10, 10);
    element->SetSize(20, 10);
    struct Case
    {
        IntVector2 position;
        bool isScreen;
        bool inside;
    };
    // The screen-space rows use the element's screen origin of (10, 10), giving a covered range of
    // 10..29 by 10..19.
    const Case cases[] = {
        {{20, 10}, false, false},
        {{19, 9}, false, true},
        {{0, 0}, false, true},
        {{-1, 0}, false, false},
        {{10, 10}, true, true},
        {{30, 20}, true, false},
        {{29, 19}, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, element->IsInside(c.position, c.isScreen)) << c.position.ToString().CString();

    UIElement* child = element->CreateChild<UIElement>();
    child->SetPosition(25, -5);
    child->SetSize(10, 10);
    UIElement* grandchild = child->CreateChild<UIElement>();
    grandchild->SetPosition(100, 100);
    grandchild->SetSize(5, 5);
    // The child covers 35..45 by 5..15 on screen, so its union with the element gives (10, 5, 45,
    // 20). The grandchild at (100, 100) is left out.
    EXPECT_EQ(IntRect(10, 5, 45, 20), element->GetCombinedScreenRect());
    EXPECT_TRUE(element->IsInsideCombined(IntVector2(44, 5), true));
    EXPECT_FALSE(element->IsInsideCombined(IntVector2(45, 5), true));
    // Element-space (34, -5) maps to screen (44, 5), which lies inside the child's area.
    EXPECT_TRUE(element->IsInsideCombined(IntVector2(34, -5), false));
    EXPECT_FALSE(element->IsInsideCombined(IntVector2(140, 100), true)) << "grandchildren do not count";

    // When the element clips its children, the combined rect shrinks to its own screen rect.
    element->SetClipChildren(true);
    EXPECT_EQ(IntRect(10, 10, 30, 20), element->GetCombinedScreenRect());
    EXPECT_FALSE(element->IsInsideCombined(IntVector2(44, 5), true));
    EXPECT_TRUE(element->IsInsideCombined(IntVector2(19, 9), false));
}

// AdjustScissor intersects the incoming scissor with the element's clip area and leaves it
// unchanged when clipping is off.
TEST_F(UILayoutTest, ScissorAdjustmentTable)
{
    struct Case
    {
        const char* name;
        bool clip;
        IntRect clipBorder;
        IntRect scissor;
        IntRect expected;
    };
    // The element covers 10,10 .. 60,40 on screen.
    const Case cases[] = {
        {"not clipping", false, IntRect::ZERO, IntRect(0, 0, 100, 100), IntRect(0, 0, 100, 100)},
        {"narrowed", true, IntRect::ZERO, IntRect(0, 0, 100, 100), IntRect(10, 10, 60, 40)},
        {"with border", true, IntRect(1, 2, 3, 4), IntRect(0, 0, 100, 100), IntRect(11, 12, 57, 36)},
        {"inside already", true, IntRect::ZERO, IntRect(20, 20, 30, 30), IntRect(20, 20, 30, 30)},
        {"disjoint becomes empty", true, IntRect::ZERO, IntRect(70, 50, 90, 90), IntRect(70, 50, 70, 50)},
    };
    for (const Case& c : cases)
    {
        SharedPtr<UIElement> element = Create();
        element->SetPosition(10, 10);
        element->SetSize(50, 30);
        element->SetClipChildren(c.clip);
        element->SetClipBorder(c.clipBorder);
        IntRect scissor = c.scissor;
        element->AdjustScissor(scissor);
        EXPECT_EQ(c.expected, scissor) << c.name;
    }

    SharedPtr<UIElement> element = Create();
    // Negative clip border parts are clamped to 0.
    element->SetClipBorder(IntRect(-1, 2, 3, -4));
    EXPECT_EQ(IntRect(0, 2, 3, 0), element->GetClipBorder());
    element->SetSize(10, 10);
    element->SetPosition(5, 5);
    // The element covers 5..15; a scissor ending at 5 only touches the edge and counts as outside,
    // and a hidden element never counts as inside.
    EXPECT_TRUE(element->IsWithinScissor(IntRect(0, 0, 6, 6)));
    EXPECT_FALSE(element->IsWithinScissor(IntRect(0, 0, 5, 100)));
    EXPECT_FALSE(element->IsWithinScissor(IntRect(15, 0, 100, 100)));
    element->SetVisible(false);
    EXPECT_FALSE(element->IsWithinScissor(IntRect(0, 0, 100, 100)));
}

TEST_F(UILayoutTest, OpacityAndDerivedColor)
{
    SharedPtr<UIElement> parent = Create();
    UIElement* child = parent->CreateChild<UIElement>();
    // Opacity is clamped to the range 0..1.
    parent->SetOpacity(2.0f);
    EXPECT_EQ(1.0f, parent->GetOpacity());
    parent->SetOpacity(-1.0f);
    EXPECT_EQ(0.0f, parent->GetOpacity());
    parent->SetOpacity(0.5f);
    child->SetOpacity(0.5f);
    child->SetColor(Color(1.0f, 0.5f, 0.0f, 0.8f));
    // Derived opacity multiplies the opacity up the chain: 0.5 * 0.5 = 0.25, and the derived
    // colour's alpha becomes 0.8 * 0.25.
    EXPECT_EQ(0.25f, child->GetDerivedOpacity());
    EXPECT_EQ(Color(1.0f, 0.5f, 0.0f, 0.8f * 0.25f), child->GetDerivedColor());

    // Switching derived opacity off is seen by the cached colour at once.
    child->SetUseDerivedOpacity(false);
    // With derived opacity off, only the child's own 0.5 applies, giving an alpha of 0.8 * 0.5.
    EXPECT_EQ(0.5f, child->GetDerivedOpacity());
    EXPECT_EQ(Color(1.0f, 0.5f, 0.0f, 0.8f * 0.5f), child->GetDerivedColor());
    child->SetUseDerivedOpacity(true);
    EXPECT_EQ(0.8f * 0.25f, child->GetDerivedColor().a);

    // The parent's opacity change is seen by the child's derived opacity without any further call
    // on the child.
    parent->SetOpacity(1.0f);
    EXPECT_EQ(0.5f, child->GetDerivedOpacity());

    // A corner colour that differs from the others turns the gradient on; setting it back to the
    // shared colour turns it off.
    child->SetColor(C_TOPRIGHT, Color::RED);
    EXPECT_TRUE(child->GetColorGradient());
    child->SetColor(C_TOPRIGHT, Color(1.0f, 0.5f, 0.0f, 0.8f));
    EXPECT_FALSE(child->GetColorGradient());
    child->SetColor(C_TOPLEFT, Color::GREEN);
    EXPECT_TRUE(child->GetColorGradient());
    // The expected derived colour is the top-left corner's green with alpha 1 * 0.5, since the
    // parent's opacity is now 1.
    EXPECT_EQ(Color(0.0f, 1.0f, 0.0f, 0.5f), child->GetDerivedColor());
}
