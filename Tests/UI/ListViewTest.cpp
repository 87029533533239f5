// List views driven through their click events, keys and item calls, without a window.
#include "UITestSupport.h"

#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/HierarchyContainer.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/ScrollBar.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

using namespace MorvekTest;

namespace
{

// Takes the list out of the user interface, its only owner, when the event arrives.
class ListRemover : public Object
{
    MORVEK_OBJECT(ListRemover, Object);

public:
    // The subscription names no sender, so the handler runs for this event from any object.
    ListRemover(Context* context, ListView* list, const char* eventName) : Object(context), list_(list)
    {
        SubscribeToEvent(StringHash(eventName), MORVEK_HANDLER(ListRemover, HandleEvent));
    }

    // Counts every event received, including those after the list is gone, which the release test
    // checks.
    unsigned calls_ = 0;

private:
    // Remove takes the list out of its parent, and as the UI root is its only owner, the list is
    // destroyed inside the handler while the call that sent the event is still running.
    void HandleEvent(StringHash /*eventType*/, VariantMap& /*eventData*/)
    {
        ++calls_;
        if (list_)
            list_->Remove();
    }

    // A weak pointer, so the remover does not keep the list alive and finds it empty once the list
    // is destroyed; later events only raise calls_.
    WeakPtr<ListView> list_;
};

class ListViewTest : public UIFixture
{
protected:
    // The UI is registered as the context's subsystem before any list is made, and its root is
    // sized 640 by 480 so the lists fit inside it.
    ListViewTest() :
        ui_(new UI(context_)),
        recorder_(new EventRecorder(context_,
            {"ItemSelected", "ItemDeselected", "SelectionChanged", "ItemClicked", "ItemDoubleClicked", "UnhandledKey"}))
    {
        context_->RegisterSubsystem(ui_);
        ui_->GetRoot()->SetSize(640, 480);
    }

    // A list 200 by 100 (inner height 100 with hidden bars) of items 20 high in a vertical layout.
    ListView* AddList(unsigned numItems, bool multiselect = false)
    {
        // Five items 20 high fill the 100-pixel view exactly. With more items the content scrolls,
        // and a view position y shows content rows y to y + 100.
        ListView* list = ui_->GetRoot()->CreateChild<ListView>();
        list->GetContentElement()->SetLayoutMode(LM_VERTICAL);
        list->SetScrollBarsVisible(false, false);
        list->SetSize(200, 100);
        list->SetMultiselect(multiselect);
        for (unsigned i = 0; i < numItems; ++i)
            list->AddItem(NewItem());
        return list;
    }

    UIElement* NewItem()
    {
        UIElement* item = new UIElement(context_);
        item->SetFixedHeight(20);
        return item;
    }

    // The click data is built as for a routed click and sent from the item itself, so the list
    // takes it as a click on that item. The event type lets the same helper send a double click or
    // a click end.
    void Click(ListView* list, unsigned index, int qualifiers = 0, int button = MOUSEB_LEFT,
        StringHash eventType = E_UIMOUSECLICK)
    {
        UIElement* item = list->GetItem(index);
        VariantMap eventData;
        eventData[UIMouseClick::P_ELEMENT] = item;
        eventData[UIMouseClick::P_BUTTON] = button;
        eventData[UIMouseClick::P_BUTTONS] = button;
        eventData[UIMouseClick::P_QUALIFIERS] = qualifiers;
        item->SendEvent(eventType, eventData);
    }

    // Copied into a std::vector so the checks can compare it with brace lists.
    static std::vector<unsigned> Selection(const ListView* list)
    {
        const PODVector<unsigned>& selections = list->GetSelections();
        return std::vector<unsigned>(selections.Begin(), selections.End());
    }

    // The "Selection" value of each recorded event of the type, in the order the events arrived.
    std::vector<int> Indices(const char* type) const
    {
        std::vector<int> result;
        for (const RecordedEvent& event : recorder_->Of(type))
            result.push_back(event["Selection"].GetInt());
        return result;
    }

    size_t Count(const char* type) const { return recorder_->Of(type).size(); }

    SharedPtr<UI> ui_;
    SharedPtr<EventRecorder> recorder_;
};

}

TEST_F(ListViewTest, SelectionsFollowTheMultiselectRules)
{
    ListView* list = AddList(5);
    EXPECT_EQ(String("LV_ItemContainer"), list->GetContentElement()->GetName());
    EXPECT_EQ(M_MAX_UNSIGNED, list->GetSelection());

    // Without multiselect only the first index is used. With 5 items the valid range is 0 to 4, so
    // 5 selects nothing, and the 2 after it is ignored.
    list->SetSelections({5, 2});
    EXPECT_EQ(std::vector<unsigned>{}, Selection(list)) << "only the first index counts, and 5 is out of range";
    list->SetSelections({3, 2});
    EXPECT_EQ(std::vector<unsigned>{3}, Selection(list));
    list->SetSelections({2, 3});
    EXPECT_EQ(std::vector<unsigned>{2}, Selection(list)) << "no second selected index without multiselect";
    list->SetSelection(2);
    // ItemSelected came once for each call that selected: 3 from {3, 2}, 2 from {2, 3}, and 2
    // again from SetSelection(2) although it was already selected. Item 3 was deselected once,
    // when 2 replaced it.
    EXPECT_EQ((std::vector<int>{3, 2, 2}), Indices("ItemSelected")) << "selected again, announced again";
    EXPECT_EQ((std::vector<int>{3}), Indices("ItemDeselected"));
    list->SetSelections({9});
    EXPECT_EQ(std::vector<unsigned>{}, Selection(list));
    // Each of the five set calls sent one SelectionChanged, including the two that selected
    // nothing.
    EXPECT_EQ(5u, Count("SelectionChanged"));
    EXPECT_EQ(Variant(list), recorder_->Of("ItemSelected")[0]["Element"]);

    list->SetMultiselect(true);
    recorder_->events_.clear();
    // With multiselect, duplicates and the out-of-range 7 are dropped and the selection is kept in
    // index order. ItemSelected follows the order given: 4, then 1.
    list->SetSelections({4, 1, 4, 7});
    EXPECT_EQ((std::vector<unsigned>{1, 4}), Selection(list));
    EXPECT_EQ((std::vector<int>{4, 1}), Indices("ItemSelected"));
    // The second AddSelection(2) announces nothing, and 8 is out of range. Removing 4 and then
    // toggling 1 off and 3 on leaves {2, 3}.
    list->AddSelection(2);
    list->AddSelection(2);
    list->AddSelection(8);
    list->RemoveSelection(4);
    list->ToggleSelection(1);
    list->ToggleSelection(3);
    EXPECT_EQ((std::vector<unsigned>{2, 3}), Selection(list));
    EXPECT_EQ((std::vector<int>{4, 1, 2, 3}), Indices("ItemSelected"));
    EXPECT_EQ((std::vector<int>{4, 1}), Indices("ItemDeselected"));
    EXPECT_TRUE(list->IsSelected(3));
    EXPECT_FALSE(list->IsSelected(4));
    // The selected item is the one at the first selected index, 2.
    EXPECT_EQ(list->GetItem(2), list->GetSelectedItem());
    EXPECT_EQ(2u, list->GetSelectedItems().Size());
}

TEST_F(ListViewTest, ClicksSelectWithShiftRangesAndCtrlToggles)
{
    ListView* list = AddList(10, true);
    list->SetSelections({2, 3});
    // A shift click selects from the existing selection to the clicked index. From {2, 3}, a click
    // at 7 gives 2 to 7, and the click at 0 then adds 0 and 1.
    Click(list, 7, QUAL_SHIFT);
    EXPECT_EQ((std::vector<unsigned>{2, 3, 4, 5, 6, 7}), Selection(list));
    Click(list, 0, QUAL_SHIFT);
    EXPECT_EQ((std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}), Selection(list));
    Click(list, 4, QUAL_SHIFT);
    EXPECT_EQ(8u, Selection(list).size()) << "a range never shrinks the selection";
    // Ctrl clicks toggle item 5 off and back on, while the plain click at 9 below replaces the
    // whole selection.
    Click(list, 5, QUAL_CTRL);
    EXPECT_FALSE(list->IsSelected(5));
    Click(list, 5, QUAL_CTRL);
    EXPECT_TRUE(list->IsSelected(5));
    Click(list, 9, QUAL_ALT);
    EXPECT_FALSE(list->IsSelected(9)) << "Alt alone changes nothing";
    Click(list, 9);
    EXPECT_EQ(std::vector<unsigned>{9}, Selection(list));
    Click(list, 3, 0, MOUSEB_RIGHT);
    EXPECT_EQ(std::vector<unsigned>{9}, Selection(list)) << "only the left button selects";

    const std::vector<RecordedEvent> clicks = recorder_->Of("ItemClicked");
    // Eight clicks were sent: 7, 0, 4, 5, 5, 9 with Alt, 9, and 3 with the right button. Each one
    // is reported with its item, index, qualifiers and button, even those that changed nothing.
    ASSERT_EQ(8u, clicks.size()) << "every click is reported";
    EXPECT_EQ(Variant(list->GetItem(9)), clicks[5]["Item"]);
    EXPECT_EQ(9, clicks[5]["Selection"].GetInt());
    EXPECT_EQ(QUAL_ALT, clicks[5]["Qualifiers"].GetInt());
    EXPECT_EQ(MOUSEB_RIGHT, clicks[7]["Button"].GetInt());

    // A shift range between the ends grows from the nearer end.
    list->SetSelections({2, 8});
    // Index 4 is two from 2 and four from 8, so 3 and 4 are added next to 2 and 8 stays on its
    // own.
    Click(list, 4, QUAL_SHIFT);
    EXPECT_EQ((std::vector<unsigned>{2, 3, 4, 8}), Selection(list));

    // Locked, the list re-announces the selection and reports no click; double clicks only report.
    list->SetEditable(false);
    recorder_->events_.clear();
    Click(list, 6);
    EXPECT_EQ((std::vector<unsigned>{2, 3, 4, 8}), Selection(list));
    EXPECT_EQ(1u, Count("SelectionChanged"));
    EXPECT_EQ(0u, Count("ItemClicked"));
    Click(list, 6, 0, MOUSEB_LEFT, E_UIMOUSEDOUBLECLICK);
    ASSERT_EQ(1u, Count("ItemDoubleClicked"));
    EXPECT_EQ(6, recorder_->Of("ItemDoubleClicked")[0]["Selection"].GetInt());

    // Selecting on click end ignores the press.
    list->SetEditable(true);
    list->SetSelectOnClickEnd(true);
    // With select on click end a press changes nothing. Only the click end event selects, and it
    // replaces the selection with 1.
    Click(list, 1);
    EXPECT_FALSE(list->IsSelected(1));
    Click(list, 1, 0, MOUSEB_LEFT, E_UIMOUSECLICKEND);
    EXPECT_EQ(std::vector<unsigned>{1}, Selection(list));
}

TEST_F(ListViewTest, KeysMoveTheSelectionOverVisibleItems)
{
    ListView* list = AddList(12);
    // With nothing selected, the first Down selects item 0.
    list->OnKey(KEY_DOWN, 0, 0);
    EXPECT_EQ(std::vector<unsigned>{0}, Selection(list)) << "the first step selects item 0 only";
    recorder_->events_.clear();
    // Up at the first item stays there but still sends one SelectionChanged and one ItemSelected.
    list->OnKey(KEY_UP, 0, 0);
    EXPECT_EQ(std::vector<unsigned>{0}, Selection(list));
    EXPECT_EQ(1u, Count("SelectionChanged"));
    EXPECT_EQ(1u, Count("ItemSelected")) << "announced again without multiselect";

    list->GetItem(1)->SetVisible(false);
    list->GetItem(2)->SetVisible(false);
    // Hidden items are left out of the vertical layout, so the ten visible items sit at y 0 (item
    // 0), 20 (item 3) and so on up to 180 (item 11).
    list->OnKey(KEY_DOWN, 0, 0);
    EXPECT_EQ(std::vector<unsigned>{3}, Selection(list)) << "hidden items are skipped";
    list->OnKey(KEY_UP, 0, 0);
    EXPECT_EQ(std::vector<unsigned>{0}, Selection(list));
    list->OnKey(KEY_END, 0, 0);
    EXPECT_EQ(std::vector<unsigned>{11}, Selection(list));
    // The content is 200 high and item 11 spans 180 to 200, so the view scrolls to 100 to show its
    // bottom edge.
    EXPECT_EQ(IntVector2(0, 100), list->GetViewPosition()) << "the selected item is scrolled into view";
    list->OnKey(KEY_HOME, 0, 0);
    EXPECT_EQ(std::vector<unsigned>{0}, Selection(list));
    EXPECT_EQ(IntVector2::ZERO, list->GetViewPosition());

    // A page of 100 pixels from item 0 reaches the fifth visible item, past the two hidden ones.
    list->OnKey(KEY_PAGEDOWN, 0, 0);
    // Item 6 sits at y 80 and item 7 at 100, so a page from item 0 stops at item 6.
    EXPECT_EQ(std::vector<unsigned>{6}, Selection(list));
    list->OnKey(KEY_PAGEUP, 0, 0);
    EXPECT_EQ(std::vector<unsigned>{0}, Selection(list));

    // Page Down without a selection selects item 0 first, then moves.
    list->ClearSelection();
    list->OnKey(KEY_PAGEDOWN, 0, 0);
    // From an empty selection Page Down lands where it did from item 0.
    EXPECT_EQ(std::vector<unsigned>{6}, Selection(list));

    // Shift extends with multiselect.
    list->SetMultiselect(true);
    // Each shift Down extends the range from 6 by one item: first 7, then 8.
    list->OnKey(KEY_DOWN, 0, QUAL_SHIFT);
    list->OnKey(KEY_DOWN, 0, QUAL_SHIFT);
    EXPECT_EQ((std::vector<unsigned>{6, 7, 8}), Selection(list));

    // A key the list does not use is passed on as UnhandledKey, carrying its key, buttons and
    // qualifiers.
    list->OnKey(KEY_A, 7, QUAL_ALT);
    ASSERT_EQ(1u, Count("UnhandledKey"));
    const RecordedEvent unhandled = recorder_->Of("UnhandledKey")[0];
    EXPECT_EQ(KEY_A, unhandled["Key"].GetInt());
    EXPECT_EQ(7, unhandled["Buttons"].GetInt());
    EXPECT_EQ(QUAL_ALT, unhandled["Qualifiers"].GetInt());
    ListView* empty = AddList(0);
    empty->OnKey(KEY_DOWN, 0, 0);
    EXPECT_EQ(2u, Count("UnhandledKey")) << "an empty list uses no key";
}

TEST_F(ListViewTest, ItemsAddedWhileTheListIsSuspendedAreLaidOutWhenItResumes)
{
    ListView* list = AddList(0);
    list->SetSelection(0);
    // Disabling nests: after two disables one enable still holds the layout back, so item 28 is
    // still at y 0 after the first enable.
    list->DisableLayoutUpdate();
    list->DisableLayoutUpdate();
    for (int i = 0; i < 30; ++i)
        list->AddItem(NewItem());
    // Thirty items less the removed one leave 29, indexed 0 to 28.
    list->RemoveItem(0u);
    list->EnableLayoutUpdate();
    EXPECT_EQ(0, list->GetItem(28)->GetPosition().y) << "held back while suspended";
    // Scrolling an item into view lays the items out at once.
    list->EnsureItemVisibility(10);
    // Item 10 is laid out at 10 × 20 = 200. Its bottom at 220 is brought to the bottom of the
    // 100-pixel view, so the view position is 220 − 100 = 120.
    EXPECT_EQ(200, list->GetItem(10)->GetPosition().y);
    EXPECT_EQ(IntVector2(0, 120), list->GetViewPosition());
    list->AddItem(NewItem());
    // The second enable matches the second disable and lays out all 30 items, 30 × 20 = 600 high.
    list->EnableLayoutUpdate();
    for (unsigned i = 0; i < list->GetNumItems(); ++i)
        ASSERT_EQ(static_cast<int>(i) * 20, list->GetItem(i)->GetPosition().y) << i;
    EXPECT_EQ(600, list->GetContentElement()->GetHeight());

    // Suspended through the element interface, the items are laid out at the next frame's update.
    UIElement* asElement = list;
    asElement->DisableLayoutUpdate();
    list->AddItem(NewItem());
    asElement->EnableLayoutUpdate();
    // After a suspension through the element interface, the items wait for Update, and then the
    // new item 30 sits at 600.
    list->Update(0.0f);
    EXPECT_EQ(600, list->GetItem(30)->GetPosition().y);
}

TEST_F(ListViewTest, CtrlCCopiesTheSelectedTexts)
{
    ListView* list = AddList(0, true);
    const char* texts[] = {"ab", "xy", "cd"};
    for (const char* text : texts)
    {
        Text* item = new Text(context_);
        item->SetText(text);
        list->AddItem(item);
    }
    // A plain element among the items, holding no text.
    list->AddItem(NewItem());
    list->SetSelections({0, 2, 3});
    list->OnKey(KEY_C, 0, QUAL_CTRL);
    // Only Text items give text, one line each ending in a newline. Items 0 and 2 give "ab" and
    // "cd", item 3 gives nothing, and the unselected "xy" is left out. Ctrl+C counts as handled.
    EXPECT_EQ(String("ab\ncd\n"), ui_->GetClipboardText());
    EXPECT_EQ(0u, Count("UnhandledKey"));
}

TEST_F(ListViewTest, InsertAndRemoveShiftTheSelection)
{
    ListView* list = AddList(6);
    list->SetSelection(3);
    UIElement* inserted = NewItem();
    // Inserting before the selected item moves the selection from 3 to 4.
    list->InsertItem(0, inserted);
    EXPECT_EQ(std::vector<unsigned>{4}, Selection(list));
    EXPECT_EQ(0u, list->FindItem(inserted));
    EXPECT_TRUE(inserted->IsEnabled());
    // The item already sits at index 0, so this insert leaves the list at seven items.
    list->InsertItem(3, inserted);
    EXPECT_EQ(0u, list->FindItem(inserted)) << "an item already listed stays where it is";
    // Removing item 1, which comes before the selection, moves the selection from 4 to 3. Removing
    // item 3 then removes the selected item itself and leaves no selection.
    list->RemoveItem(1);
    EXPECT_EQ(std::vector<unsigned>{3}, Selection(list));
    list->RemoveItem(3);
    EXPECT_EQ(std::vector<unsigned>{}, Selection(list));
    // An index past the end appends, bringing the count from five back to six. The null and
    // out-of-range calls below change nothing.
    list->InsertItem(100, NewItem());
    EXPECT_EQ(6u, list->GetNumItems());
    list->InsertItem(1, nullptr);
    list->RemoveItem(nullptr);
    list->RemoveItem(100);
    EXPECT_EQ(6u, list->GetNumItems());
    // After the removals and inserts the items are laid out again with no gaps.
    for (unsigned i = 0; i < list->GetNumItems(); ++i)
        EXPECT_EQ(static_cast<int>(i) * 20, list->GetItem(i)->GetPosition().y);
    SharedPtr<UIElement> stranger(NewItem());
    EXPECT_EQ(M_MAX_UNSIGNED, list->FindItem(stranger));

    list->SetSelection(2);
    list->RemoveAllItems();
    EXPECT_EQ(0u, list->GetNumItems());
    EXPECT_EQ(std::vector<unsigned>{}, Selection(list));
}

TEST_F(ListViewTest, HierarchiesExpandCollapseAndRemoveSubtrees)
{
    ListView* list = AddList(0);
    // Hierarchy mode replaces the content element with a HierarchyContainer and adds an overlay
    // container, so the layout mode is set again on the new content element.
    list->SetHierarchyMode(true);
    list->GetContentElement()->SetLayoutMode(LM_VERTICAL);
    ASSERT_TRUE(list->GetContentElement()->IsInstanceOf<HierarchyContainer>());
    UIElement* overlays = list->GetChild("LV_OverlayContainer");
    ASSERT_NE(nullptr, overlays);

    // a (b (c), d), e
    UIElement* a = NewItem();
    UIElement* b = NewItem();
    UIElement* c = NewItem();
    UIElement* d = NewItem();
    UIElement* e = NewItem();
    list->AddItem(a);
    list->AddItem(e);
    // With M_MAX_UNSIGNED as the index, b and then d are appended as a's last children. The insert
    // at 0 puts c first under b, giving the order a, b, c, d, e.
    list->InsertItem(M_MAX_UNSIGNED, b, a);
    list->InsertItem(M_MAX_UNSIGNED, d, a);
    list->InsertItem(0, c, b);
    const PODVector<UIElement*> items = list->GetItems();
    EXPECT_EQ((std::vector<UIElement*>{a, b, c, d, e}), std::vector<UIElement*>(items.Begin(), items.End()));
    // Indent starts at 1 for the top level and grows by one per level, so c, two levels under a,
    // has 3.
    EXPECT_EQ(1, a->GetIndent());
    EXPECT_EQ(3, c->GetIndent());
    EXPECT_TRUE(a->GetVar(VAR_HIERARCHYPARENT).GetBool());
    EXPECT_FALSE(d->GetVar(VAR_HIERARCHYPARENT).GetBool());
    // There is one overlay per item, at the item's own index, and only the overlays beside a
    // parent are shown.
    ASSERT_EQ(5u, overlays->GetNumChildren());
    EXPECT_TRUE(overlays->GetChild(0u)->IsVisible()) << "beside a parent";
    EXPECT_FALSE(overlays->GetChild(2u)->IsVisible());
    EXPECT_EQ(3 * 16, overlays->GetChild(2u)->GetWidth()) << "one indent wider than the item's level below the top";

    // Collapsing hides every deeper item; expanding shows those whose ancestors are expanded.
    list->Expand(1, false);
    // Collapsing b first keeps it collapsed when a is expanded again. With a collapsed, e moves up
    // to 20, directly under a.
    list->Expand(0, false);
    EXPECT_FALSE(b->IsVisible());
    EXPECT_FALSE(c->IsVisible());
    EXPECT_TRUE(e->IsVisible());
    EXPECT_EQ(20, e->GetPosition().y);
    list->Expand(0, true);
    EXPECT_TRUE(b->IsVisible());
    EXPECT_FALSE(c->IsVisible()) << "b stays collapsed";
    EXPECT_TRUE(d->IsVisible());
    // The overlays are check boxes whose checked state shows whether their item is expanded.
    EXPECT_FALSE(static_cast<CheckBox*>(overlays->GetChild(1u))->IsChecked());
    EXPECT_TRUE(static_cast<CheckBox*>(overlays->GetChild(0u))->IsChecked());
    // The first toggle collapses a and the second expands it again. With true as the second
    // argument the expansion reaches b too, which shows c.
    list->ToggleExpand(0, true);
    list->ToggleExpand(0, true);
    EXPECT_TRUE(c->IsVisible()) << "recursively expanded";

    // Keys: Left collapses, Right expands, Return toggles the selected item.
    list->SetSelection(0);
    list->OnKey(KEY_LEFT, 0, 0);
    EXPECT_FALSE(list->IsExpanded(0));
    list->OnKey(KEY_RETURN, 0, 0);
    EXPECT_TRUE(list->IsExpanded(0));

    // Clicking a parent's check box toggles it.
    VariantMap eventData;
    eventData[UIMouseClick::P_ELEMENT] = overlays->GetChild(1u);
    eventData[UIMouseClick::P_BUTTON] = MOUSEB_LEFT;
    overlays->GetChild(1u)->SendEvent(E_UIMOUSECLICK, eventData);
    EXPECT_FALSE(list->IsExpanded(1));
    EXPECT_FALSE(c->IsVisible());

    // Removing the only child clears its parent's flag; removing a collapsed parent takes its subtree.
    list->RemoveItem(c);
    EXPECT_FALSE(b->GetVar(VAR_HIERARCHYPARENT).GetBool());
    list->RemoveItem(d);
    EXPECT_TRUE(a->GetVar(VAR_HIERARCHYPARENT).GetBool()) << "b is still a's child";
    // Now a has b and a new child after it, so the items are a, b, the new one, and e at index 3,
    // which is selected.
    list->InsertItem(M_MAX_UNSIGNED, NewItem(), a);
    list->SetSelection(3);
    list->Expand(0, false);
    // Removing a also removes b and the new item, and the selection follows e from 3 to 0.
    list->RemoveItem(a);
    EXPECT_EQ(1u, list->GetNumItems()) << "a with its two children";
    EXPECT_EQ(1u, overlays->GetNumChildren());
    EXPECT_EQ(std::vector<unsigned>{0}, Selection(list)) << "e moved up by three";

    // Leaving hierarchy mode drops the overlay container and gives the list a new, empty content
    // element.
    list->SetHierarchyMode(false);
    EXPECT_EQ(nullptr, list->GetChild("LV_OverlayContainer"));
    EXPECT_EQ(0u, list->GetNumItems()) << "the items stay with the old container";
}

TEST_F(ListViewTest, HighlightAndFocus)
{
    ListView* list = AddList(4);
    // In the default highlight mode the item is marked selected only while the list has the focus.
    list->SetSelection(1);
    EXPECT_FALSE(list->GetItem(1)->IsSelected()) << "focus mode without the focus";
    list->SetFocus(true);
    ASSERT_TRUE(list->HasFocus());
    EXPECT_TRUE(list->GetItem(1)->IsSelected());
    EXPECT_TRUE(list->GetScrollPanel()->IsSelected());
    list->SetHighlightMode(HM_NEVER);
    EXPECT_FALSE(list->GetItem(1)->IsSelected());
    list->SetHighlightMode(HM_ALWAYS);
    // Clear on defocus empties the selection when the focus goes, and the scroll panel is no
    // longer marked.
    list->SetClearSelectionOnDefocus(true);
    list->SetFocus(false);
    EXPECT_EQ(std::vector<unsigned>{}, Selection(list));
    EXPECT_FALSE(list->GetScrollPanel()->IsSelected());

    // An item, or something inside one, that takes the focus is scrolled into view.
    list->AddItem(NewItem());
    list->AddItem(NewItem());
    // There are now six items, and item 5 spans y 100 to 120, so showing it scrolls the view to
    // 20.
    UIElement* inner = list->GetItem(5)->CreateChild<UIElement>();
    inner->SetFocusMode(FM_FOCUSABLE);
    inner->SetFocus(true);
    EXPECT_EQ(IntVector2(0, 20), list->GetViewPosition());
}

TEST_F(ListViewTest, HandlersThatReleaseTheListEndTheCall)
{
    struct Case
    {
        const char* event;
        void (*call)(ListView* list);
    };
    // Each case pairs a call with an event that call sends partway through, starting from {1, 2}
    // selected.
    const Case cases[] = {
        {"ItemSelected",
            [](ListView* list) {
                list->SetSelections({0, 1, 2});
            }},
        {"ItemDeselected", [](ListView* list) { list->SetSelections({}); }},
        {"ItemSelected", [](ListView* list) { list->AddSelection(3); }},
        {"SelectionChanged", [](ListView* list) { list->ChangeSelection(2, true); }},
        {"ItemSelected", [](ListView* list) { list->OnKey(KEY_DOWN, 0, 0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.event);
        ListView* list = AddList(5, true);
        list->SetSelections({1, 2});
        // The weak pointer expires when the handler's removal destroys the list.
        WeakPtr<ListView> watch(list);
        SharedPtr<ListRemover> remover(new ListRemover(context_, list, c.event));
        c.call(list);
        EXPECT_TRUE(watch.Expired());
        // calls_ also counts events received after the list is gone, so a count of one shows the
        // list sent nothing more once it was released.
        EXPECT_EQ(1u, remover->calls_) << "the call stops at the first event after the release";
    }
}

TEST_F(ListViewTest, SavedListsLeaveOutTheirContainers)
{
    for (bool hierarchy : {false, true})
    {
        ListView* list = AddList(3);
        // Switching hierarchy mode on leaves the three earlier items in the old container.
        list->SetHierarchyMode(hierarchy);
        list->GetContentElement()->SetLayoutMode(LM_VERTICAL);
        Text* item = new Text(context_);
        item->SetText("saved");
        list->AddItem(item);
        SharedPtr<XMLFile> file(new XMLFile(context_));
        XMLElement root = file->CreateRoot("element");
        // The saved XML must name neither internal container, yet it must hold the added item's
        // text.
        ASSERT_TRUE(list->SaveXML(root));
        const String saved = file->ToString();
        EXPECT_EQ(NPOS, saved.Find("LV_ItemContainer"));
        EXPECT_EQ(NPOS, saved.Find("LV_OverlayContainer"));
        EXPECT_NE(NPOS, saved.Find("saved"));

        SharedPtr<ListView> loaded(new ListView(context_));
        ui_->GetRoot()->AddChild(loaded);
        ASSERT_TRUE(loaded->LoadXML(file->GetRoot()));
        EXPECT_EQ(hierarchy, loaded->GetHierarchyMode());
        // Switching the mode on left the first three items with the old container.
        ASSERT_EQ(hierarchy ? 1u : 4u, loaded->GetNumItems());
        // In both modes the last item is the Text added after the mode switch.
        EXPECT_EQ(String("saved"), static_cast<Text*>(loaded->GetItem(loaded->GetNumItems() - 1))->GetText());
    }
}
