/*
 * Keeps a scroll view's items as the children of an item container and tracks a sorted vector of
 * selected indices. Keys, mouse clicks and focus changes all end in SetSelections or SetSelection.
 * These compare the old selection with the new one, send "ItemSelected" and "ItemDeselected" for
 * each change and then "SelectionChanged", and UpdateSelectionEffect then redraws the selected
 * look. Event handlers may release the list in the middle of a call, so most calls that send
 * events hold it with ListHold and stop once it has been released. In hierarchy mode the container
 * is a HierarchyContainer with an overlay container beside it; a subtree is the run of later items
 * with a deeper indent. While the list's own layout is suspended, item layout is held back and
 * caught up on Update, UpdateLayout, EnableLayoutUpdate or when an item must be scrolled into
 * view.
 */
#include <Morvek/UI/ListView.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/HierarchyContainer.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <algorithm>
#include <cstdint>

namespace Morvek
{

// Listed in the order of the HighlightMode values, so a name's position is its value; the nullptr
// ends the list for the enum attribute.
const char* const highlightModeNames[] = {"Never", "Focus", "Always", nullptr};

namespace
{

// A null item reads as not expanded, so callers may pass GetItem's null beyond the end.
bool GetItemExpanded(UIElement* item) { return item && item->GetVar(VAR_EXPANDED).GetBool(); }

bool GetItemHierarchyParent(UIElement* item) { return item && item->GetVar(VAR_HIERARCHYPARENT).GetBool(); }

// Holds the list for the length of a call whose event handlers may release it, and tells when they did: the list
// then lives on only through this hold and the call must end without touching it again.
class ListHold
{
public:
    explicit ListHold(ListView* list) : strong_(KeepAlive(list)), weak_(list) {}

    // With a strong hold, a reference count of one means only this hold still keeps the list;
    // without one, the weak pointer tells whether the list is gone.
    bool Released() const { return strong_ ? strong_->Refs() == 1 : weak_.Expired(); }

private:
    // Kept for the call's whole length, so a released list is destroyed only when the hold goes
    // out of scope, after the call has stopped using it.
    SharedPtr<ListView> strong_;
    // For a list that nobody holds yet, which the hold leaves alone.
    WeakPtr<ListView> weak_;
};

}

ListView::ListView(Context* context) : ScrollView(context)
{
    resizeContentWidth_ = true;
    // Switching the mode off creates the plain item container.
    hierarchyMode_ = true;
    // The flag was set to true just before, so that this call does not return early on an
    // unchanged value.
    SetHierarchyMode(false);

    // Double clicks and focus changes are taken from any sender; the handlers keep only elements
    // that FindItem or the ancestor walk place in this list.
    SubscribeToEvent(E_UIMOUSEDOUBLECLICK, MORVEK_HANDLER(ListView, HandleUIMouseDoubleClick));
    SubscribeToEvent(E_FOCUSCHANGED, MORVEK_HANDLER(ListView, HandleItemFocusChanged));
    // Only the list's own focus and defocus, which drive the panel's look and the HM_FOCUS
    // highlight.
    SubscribeToEvent(this, E_FOCUSED, MORVEK_HANDLER(ListView, HandleFocusChanged));
    SubscribeToEvent(this, E_DEFOCUSED, MORVEK_HANDLER(ListView, HandleFocusChanged));
    // Picks between click and click-end by selectOnClickEnd_, which is still false here.
    UpdateUIClickSubscription();
}

ListView::~ListView()
{
    // A container that someone else still holds must not stay suspended.
    if (itemLayoutSuspended_)
        contentElement_->EnableLayoutUpdate();
}

void ListView::RegisterObject(Context* context)
{
    context->RegisterFactory<ListView>("UI");
    context->CopyBaseAttributes<ScrollView, ListView>();

    // The default HM_FOCUS matches the member's initial value, so an unchanged mode is left out of
    // saved files.
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Highlight Mode", GetHighlightMode, SetHighlightMode, HighlightMode,
        highlightModeNames, static_cast<int>(HM_FOCUS), AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Multiselect", GetMultiselect, SetMultiselect, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Hierarchy Mode", GetHierarchyMode, SetHierarchyMode, bool, false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Base Indent", GetBaseIndent, SetBaseIndent, int, 0, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Clear Sel. On Defocus", GetClearSelectionOnDefocus, SetClearSelectionOnDefocus, bool,
        false, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Select On Click End", GetSelectOnClickEnd, SetSelectOnClickEnd, bool, false, AM_FILE);
}

void ListView::Update(float timeStep)
{
    ScrollView::Update(timeStep);
    // Once per frame, lays out any items held back while the list's layout was suspended; it does
    // nothing while the nesting level is still above zero.
    ResumeItemLayout();
}

void ListView::OnKey(int key, int buttons, int qualifiers)
{
    // Every branch below may run selection handlers that release the list.
    const ListHold hold(this);
    // Item heights and positions must be current before page steps and scrolling read them.
    ResumeItemLayout();
    const unsigned numItems = GetNumItems();
    const unsigned selection = GetSelection();
    // An empty selection gives M_MAX_UNSIGNED, which is never below the item count.
    const bool valid = selection < numItems;
    const bool additive = multiselect_ && (qualifiers & (QUAL_SHIFT | QUAL_CTRL)) != 0;

    if (numItems)
    {
        switch (key)
        {
        case KEY_C:
            if ((qualifiers & QUAL_CTRL) && valid)
            {
                CopySelectedItemsToClipboard();
                return;
            }
            break;
        case KEY_RETURN:
        case KEY_RETURN2:
        case KEY_KP_ENTER:
            if (hierarchyMode_ && valid)
            {
                ToggleExpand(selection);
                return;
            }
            break;
        case KEY_RIGHT:
        case KEY_LEFT:
            if (hierarchyMode_ && valid)
            {
                Expand(selection, key == KEY_RIGHT);
                return;
            }
            break;
        case KEY_DOWN:
            ChangeSelection(1, additive);
            return;
        case KEY_UP:
            ChangeSelection(-1, additive);
            return;
        case KEY_HOME:
            // A step of the whole item count always runs off the start, and the walk stops at item
            // 0; the Min keeps the count within an int before it is negated. Example: 5 items with
            // item 3 selected walk 2, 1, 0 and stop.
            ChangeSelection(-static_cast<int>(Min(numItems, static_cast<unsigned>(M_MAX_INT))), additive);
            return;
        case KEY_END:
            ChangeSelection(static_cast<int>(Min(numItems, static_cast<unsigned>(M_MAX_INT))), additive);
            return;
        case KEY_PAGEUP:
            // The delta counts visible items only, which is how ChangeSelection walks.
            ChangeSelection(GetPageDelta(-1), additive);
            return;
        case KEY_PAGEDOWN:
            ChangeSelection(GetPageDelta(1), additive);
            return;
        default:
            break;
        }
    }

    using namespace UnhandledKey;
    // Reached by an empty list, by any key not matched above, and by matched keys whose condition
    // failed, such as Return outside hierarchy mode or C without Ctrl.
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_KEY] = key;
    eventData[P_BUTTONS] = buttons;
    eventData[P_QUALIFIERS] = qualifiers;
    SendEvent(E_UNHANDLEDKEY, eventData);
}

void ListView::OnResize()
{
    ScrollView::OnResize();
    // The overlay container exists only in hierarchy mode.
    if (overlayContainer_)
        overlayContainer_->SetSize(scrollPanel_->GetSize());
}

bool ListView::FilterImplicitAttributes(XMLElement& dest) const
{
    if (!ScrollView::FilterImplicitAttributes(dest))
        return false;
    // The scroll panel is taken to be the third "element" child: the first child and two steps on.
    XMLElement panelElem = dest.GetChild("element");
    for (unsigned i = 0; i < 2 && panelElem; ++i)
        panelElem = panelElem.GetNext("element");
    if (!panelElem)
        return false;
    XMLElement containerElem = panelElem.GetChild("element");
    // Each value that the list sets on the item container itself must be found and removed; if one
    // is missing, the method reports failure.
    if (!containerElem || !RemoveChildXML(containerElem, "Name", "LV_ItemContainer") ||
        !RemoveChildXML(containerElem, "Is Enabled", "true") ||
        !RemoveChildXML(containerElem, "Layout Mode", "Vertical") || !RemoveChildXML(containerElem, "Size"))
        return false;
    // Only hierarchy mode has an overlay container, written as the panel's next sibling.
    if (!hierarchyMode_)
        return true;
    XMLElement overlayElem = panelElem.GetNext("element");
    return overlayElem && RemoveChildXML(overlayElem, "Name", "LV_OverlayContainer") &&
        RemoveChildXML(overlayElem, "Clip Children", "true") && RemoveChildXML(overlayElem, "Size");
}

void ListView::EnableLayoutUpdate()
{
    // The base call runs first, so that ResumeItemLayout sees the nesting level it leaves behind.
    UIElement::EnableLayoutUpdate();
    ResumeItemLayout();
}

void ListView::UpdateLayout()
{
    // Items are laid out before the list lays itself out.
    ResumeItemLayout();
    UIElement::UpdateLayout();
}

// In flat mode M_MAX_UNSIGNED is clamped to the item count; in hierarchy mode it reaches the
// container's InsertChild as it is.
void ListView::AddItem(UIElement* item) { InsertItem(M_MAX_UNSIGNED, item); }

void ListView::InsertItem(unsigned index, UIElement* item, UIElement* parentItem)
{
    // An item too deep for the tree is left as it is.
    if (!item || item->GetParent() == contentElement_ || !contentElement_->FitsBelow(item))
        return;

    // While the list's layout is suspended, many inserts in a row lay out the items once, when it
    // resumes.
    SuspendItemLayout();
    // Enabled so that clicks reach it.
    item->SetEnabled(true);
    // The selected look is applied afterwards by UpdateSelectionEffect, only to selected indices.
    item->SetSelected(false);

    const unsigned numItems = GetNumItems();
    if (hierarchyMode_)
    {
        // Top-level items get an indent of baseIndent_ + 1.
        int indent = baseIndent_;
        // A parent that is not an item of this list gives no place in a subtree: the item goes in at the top level.
        const unsigned parentIndex = parentItem ? FindItem(parentItem) : M_MAX_UNSIGNED;
        if (parentIndex != M_MAX_UNSIGNED)
        {
            indent = parentItem->GetIndent();
            parentItem->SetVar(VAR_HIERARCHYPARENT, true);
            // An index at or before the parent becomes the place right after it. Example: parent
            // at 2 and index 0 give 3.
            if (index <= parentIndex)
                index = parentIndex + 1;
            else
            {
                // The subtree ends at the first later item that is not deeper than the parent.
                unsigned limit = parentIndex + 1;
                // Example: indents [1, 2, 2, 1] with the parent at 0 give a limit of 3, so an
                // asked index of 10 becomes 3, the end of the subtree.
                while (limit < numItems && GetItem(limit)->GetIndent() > indent)
                    ++limit;
                index = Min(index, limit);
            }
        }
        item->SetIndent(indent + 1);
        // A new item counts as expanded only when it is visible.
        item->SetVar(VAR_EXPANDED, item->IsVisible());
        // If the container refuses the item, the selections are left unshifted.
        if (!static_cast<HierarchyContainer*>(contentElement_.Get())->InsertChild(index, item))
            return;
    }
    else
    {
        index = Min(index, numItems);
        if (!contentElement_->InsertChild(index, item))
            return;
    }

    // Selected indices at or after the insert point rise by one and keep their order. Example: {1,
    // 4} with an insert at 4 becomes {1, 5}.
    if (!selections_.Empty())
    {
        for (unsigned& selection : selections_)
        {
            if (selection >= index)
                ++selection;
        }
        // Items have moved under the indices, so the selected look is applied again.
        UpdateSelectionEffect();
    }
}

void ListView::RemoveItem(UIElement* item, unsigned index)
{
    if (!item)
        return;
    // Removing children may run handlers that release the list.
    const ListHold hold(this);
    const unsigned numItems = GetNumItems();
    // The search starts at the given index, so the index overload finds exactly its own item.
    for (unsigned i = index; i < numItems; ++i)
    {
        if (GetItem(i) != item)
            continue;

        SuspendItemLayout();
        item->SetSelected(false);
        // Removes the value i from the selection if it is present, before the remaining indices
        // are shifted.
        selections_.Remove(i);
        // Counts the item plus the subtree items removed with it, for shifting later selections.
        unsigned removed = 1;

        if (hierarchyMode_)
        {
            const int indent = item->GetIndent();
            // The subtree follows the item: every later item deeper than it, expanded or not.
            if (GetItemHierarchyParent(item))
            {
                // Laid out once after the whole subtree is gone rather than at each removal.
                contentElement_->DisableLayoutUpdate();
                // Each removal shifts the next child to i + 1, so the loop always reads that slot
                // until a shallower item or the end is reached.
                for (UIElement* child = GetItem(i + 1); child && child->GetIndent() > indent; child = GetItem(i + 1))
                {
                    child->SetSelected(false);
                    // The selections are not yet shifted, so the child's old index is i + removed.
                    // Example: an item at 2 with children at 3 and 4 removes 3, then 4.
                    selections_.Remove(i + removed);
                    contentElement_->RemoveChildAtIndex(i + 1);
                    if (hold.Released())
                        return;
                    // The overlay container is kept index for index with the items, so its entry
                    // goes at the same slot.
                    overlayContainer_->RemoveChildAtIndex(i + 1);
                    ++removed;
                }
                contentElement_->EnableLayoutUpdate();
            }
            // A parent that loses its last child is a parent no more.
            if (i > 0)
            {
                UIElement* previous = GetItem(i - 1);
                UIElement* next = GetItem(i + 1);
                // After the subtree has gone, next is the item that followed it. Example: indents
                // [1, 2, 1] with index 1 removed: 1 < 2 on both sides, so item 0 loses its parent
                // mark.
                if (previous->GetIndent() < indent && (!next || next->GetIndent() < indent))
                    previous->SetVar(VAR_HIERARCHYPARENT, false);
            }
            overlayContainer_->RemoveChildAtIndex(i);
        }

        // Example: selections {0, 5} and an item at 2 removed with a two-item subtree give removed
        // = 3, so 5 becomes 2.
        for (unsigned& selection : selections_)
        {
            if (selection > i)
                selection -= removed;
        }
        if (!selections_.Empty())
            UpdateSelectionEffect();
        contentElement_->RemoveChildAtIndex(i);
        break;
    }
}

void ListView::RemoveItem(unsigned index) { RemoveItem(GetItem(index), index); }

void ListView::RemoveAllItems()
{
    const ListHold hold(this);
    // Layout is held off so that clearing the selection and removing every child lay out only once
    // at the end.
    contentElement_->DisableLayoutUpdate();
    // Deselect events are sent while the items still exist, and their handlers may release the
    // list.
    ClearSelection();
    if (hold.Released())
        return;
    contentElement_->RemoveAllChildren();
    if (overlayContainer_)
        overlayContainer_->RemoveAllChildren();
    contentElement_->EnableLayoutUpdate();
    contentElement_->UpdateLayout();
}

void ListView::SetSelection(unsigned index)
{
    const ListHold hold(this);
    PODVector<unsigned> indices;
    indices.Push(index);
    SetSelections(indices);
    // Scrolls only when the list survived the selection events.
    if (!hold.Released())
        EnsureItemVisibility(index);
}

void ListView::SetSelections(const PODVector<unsigned>& indices)
{
    const ListHold hold(this);
    const unsigned numItems = GetNumItems();

    // Without multiselect only the first index counts, for what stays selected too. Looked up by binary search, so
    // that large selections cost n log n rather than n squared.
    PODVector<unsigned> wanted(indices.Buffer(), multiselect_ ? indices.Size() : Min(indices.Size(), 1u));
    Sort(wanted.Begin(), wanted.End());
    unsigned i = 0;
    // Drops each selection not wanted and announces it. Example: selections {1, 3} and indices {3,
    // 5} deselect 1 and keep 3.
    while (i < selections_.Size())
    {
        const unsigned index = selections_[i];
        if (std::binary_search(wanted.Buffer(), wanted.Buffer() + wanted.Size(), index))
        {
            ++i;
            continue;
        }
        selections_.Erase(i);
        SendSelectionEvent(E_ITEMDESELECTED, index);
        if (hold.Released())
            return;
    }

    // What is selected now, by index: the remaining selections are all in range.
    PODVector<unsigned char> selected(numItems);
    std::fill(selected.Buffer(), selected.Buffer() + numItems, 0);
    for (unsigned index : selections_)
    {
        if (index < numItems)
            selected[index] = 1;
    }

    bool added = false;
    // Added in the caller's order; the vector is sorted afterwards.
    for (unsigned index : indices)
    {
        if (index < numItems)
        {
            // Without multiselect an index selected again is announced again.
            const bool isNew = !selected[index];
            if (isNew)
            {
                selections_.Push(index);
                selected[index] = 1;
                added = true;
            }
            // Example: with item 2 selected and no multiselect, SetSelection(2) keeps it yet sends
            // "ItemSelected" for 2 again.
            if (isNew || !multiselect_)
            {
                SendSelectionEvent(E_ITEMSELECTED, index);
                if (hold.Released())
                    return;
            }
        }
        // Without multiselect only the first index counts, also when it lies beyond the items.
        if (!multiselect_)
            break;
    }

    if (added)
        Sort(selections_.Begin(), selections_.End());
    UpdateSelectionEffect();

    // Sent even when nothing changed.
    SendSelectionEvent(E_SELECTIONCHANGED, M_MAX_UNSIGNED);
}

void ListView::AddSelection(unsigned index)
{
    // Without multiselect the index replaces the whole selection.
    if (!multiselect_)
    {
        SetSelection(index);
        return;
    }
    if (index >= GetNumItems())
        return;

    const ListHold hold(this);
    // An index already selected sends no "ItemSelected" but is still scrolled to and still ends in
    // "SelectionChanged".
    if (!selections_.Contains(index))
    {
        selections_.Push(index);
        SendSelectionEvent(E_ITEMSELECTED, index);
        if (hold.Released())
            return;
        Sort(selections_.Begin(), selections_.End());
    }

    EnsureItemVisibility(index);
    UpdateSelectionEffect();
    SendSelectionEvent(E_SELECTIONCHANGED, M_MAX_UNSIGNED);
}

void ListView::RemoveSelection(unsigned index)
{
    if (index >= GetNumItems())
        return;

    const ListHold hold(this);
    // True only when the index was selected; an unselected index still scrolls and sends
    // "SelectionChanged".
    if (selections_.Remove(index))
    {
        SendSelectionEvent(E_ITEMDESELECTED, index);
        if (hold.Released())
            return;
    }

    EnsureItemVisibility(index);
    UpdateSelectionEffect();
    SendSelectionEvent(E_SELECTIONCHANGED, M_MAX_UNSIGNED);
}

void ListView::ToggleSelection(unsigned index)
{
    // The range check comes first, so out-of-range indices neither add nor remove.
    if (index >= GetNumItems())
        return;
    if (selections_.Contains(index))
        RemoveSelection(index);
    else
        AddSelection(index);
}

void ListView::ChangeSelection(int delta, bool additive)
{
    const ListHold hold(this);
    const unsigned numItems = GetNumItems();
    // An empty selection first selects item 0, and the walk then goes on from there.
    if (selections_.Empty())
    {
        // Item 0 first; a single step ends there.
        if (numItems)
            SetSelection(0);
        // Also stops when handlers left the selection empty; a longer delta goes on from item 0.
        if (hold.Released() || !numItems || delta == 1 || delta == -1 || selections_.Empty())
            return;
    }

    additive = additive && multiselect_;
    const int direction = delta > 0 ? 1 : -1;
    // As a 64-bit count: the magnitude of the smallest int has no int.
    int64_t steps = delta > 0 ? static_cast<int64_t>(delta) : -static_cast<int64_t>(delta);
    // Forward steps start after the last selected index and backward steps before the first.
    unsigned index = delta > 0 ? selections_.Back() : selections_.Front();
    unsigned reached = index;
    // Starts from the current selection, so the additive result keeps it and adds each visible
    // item passed.
    PODVector<unsigned> indices(selections_);
    while (steps > 0)
    {
        // Stepping back from 0 wraps to M_MAX_UNSIGNED, which ends the walk like any index beyond the items.
        index += static_cast<unsigned>(direction);
        if (index >= numItems)
            break;
        // Hidden items are passed over without counting.
        if (GetItem(index)->IsVisible())
        {
            indices.Push(index);
            reached = index;
            --steps;
        }
    }

    // The additive path does not scroll; SetSelection scrolls to the item reached.
    if (additive)
        SetSelections(indices);
    else
        SetSelection(reached);
}

// Deselects every index, then sends "SelectionChanged".
void ListView::ClearSelection() { SetSelections(PODVector<unsigned>()); }

void ListView::SetHighlightMode(HighlightMode mode)
{
    highlightMode_ = mode;
    // The new mode may show or hide the selected look at once.
    UpdateSelectionEffect();
}

// Existing selections are kept even when more than one stays selected.
void ListView::SetMultiselect(bool enable) { multiselect_ = enable; }

void ListView::SetHierarchyMode(bool enable)
{
    // An unchanged value returns before the container is replaced, which is why the constructor
    // sets the opposite value first.
    if (enable == hierarchyMode_)
        return;
    hierarchyMode_ = enable;
    // The old container goes with its items: it must not stay suspended.
    if (itemLayoutSuspended_)
    {
        itemLayoutSuspended_ = false;
        contentElement_->EnableLayoutUpdate();
    }

    SharedPtr<UIElement> container;
    if (enable)
    {
        overlayContainer_ = new UIElement(context_);
        overlayContainer_->SetName("LV_OverlayContainer");
        overlayContainer_->SetInternal(true);
        // The overlay is a child of the list itself; children keep their insert order, so overlay
        // entries stay index for index with the items.
        AddChild(overlayContainer_);
        overlayContainer_->SetSortChildren(false);
        overlayContainer_->SetClipChildren(true);
        // The hierarchy container is given the list and the overlay it uses.
        container = new HierarchyContainer(context_, this, overlayContainer_);
    }
    else
    {
        if (overlayContainer_)
        {
            RemoveChild(overlayContainer_);
            overlayContainer_.Reset();
        }
        container = new UIElement(context_);
    }

    container->SetName("LV_ItemContainer");
    container->SetInternal(true);
    // The old container goes away with its items; nothing is carried over.
    SetContentElement(container);
    container->SetEnabled(true);
    container->SetSortChildren(false);
}

void ListView::SetBaseIndent(int baseIndent)
{
    baseIndent_ = baseIndent;
    // Items already inserted keep their indents; only later top-level inserts use the new value.
    UpdateLayout();
}

void ListView::SetClearSelectionOnDefocus(bool enable)
{
    if (enable == clearSelectionOnDefocus_)
        return;
    clearSelectionOnDefocus_ = enable;
    // Enabling while unfocused clears at once, as a later defocus would.
    if (enable && !HasFocus())
        ClearSelection();
}

void ListView::SetSelectOnClickEnd(bool enable)
{
    if (enable == selectOnClickEnd_)
        return;
    selectOnClickEnd_ = enable;
    // Moves the click subscription over to the matching event.
    UpdateUIClickSubscription();
}

void ListView::Expand(unsigned index, bool enable, bool recursive)
{
    if (!hierarchyMode_)
        return;
    const unsigned numItems = GetNumItems();
    if (index >= numItems)
        return;

    // The index moves on to the first possible descendant.
    UIElement* item = GetItem(index++);
    item->SetVar(VAR_EXPANDED, enable);
    const int baseIndent = item->GetIndent();
    // Whether the last item seen at each level shows its children; levels not seen count as collapsed.
    HashMap<int, bool> levelShown;
    // The item's own level holds whether its children are shown.
    levelShown[baseIndent] = enable;

    contentElement_->DisableLayoutUpdate();
    for (; index < numItems; ++index)
    {
        item = GetItem(index);
        const int indent = item->GetIndent();
        // The subtree ends at the first item that is no deeper than the expanded item.
        if (indent <= baseIndent)
            break;
        if (recursive)
            item->SetVar(VAR_EXPANDED, enable);
        auto above = levelShown.Find(indent - 1);
        // An item shows only when its parent level is shown. Example: expanding A (indent 1) over
        // a collapsed B (2), its child C (3) and a sibling D (2) shows B, hides C and shows D.
        const bool visible = enable && above != levelShown.End() && above->second_;
        item->SetVisible(visible);
        // A hidden item hides all its descendants, whatever their own flags.
        levelShown[indent] = visible && GetItemExpanded(item);
    }
    // The items are laid out once, after all visibility changes.
    contentElement_->EnableLayoutUpdate();
    contentElement_->UpdateLayout();
}

void ListView::ToggleExpand(unsigned index, bool recursive)
{
    if (!hierarchyMode_ || index >= GetNumItems())
        return;
    // Expands a collapsed item and collapses an expanded one.
    Expand(index, !IsExpanded(index), recursive);
}

unsigned ListView::GetNumItems() const { return contentElement_->GetNumChildren(); }

UIElement* ListView::GetItem(unsigned index) const { return contentElement_->GetChild(index); }

PODVector<UIElement*> ListView::GetItems() const
{
    PODVector<UIElement*> items;
    contentElement_->GetChildren(items, false);
    return items;
}

unsigned ListView::FindItem(UIElement* item) const
{
    // Only direct children of the item container are items.
    if (!item || item->GetParent() != contentElement_)
        return M_MAX_UNSIGNED;

    // Items of a vertical layout lie in screen order: a binary search finds most of them.
    const Vector<SharedPtr<UIElement>>& children = contentElement_->GetChildren();
    // Items with no height share a position with their neighbours, so they go straight to the
    // linear search.
    if (contentElement_->GetLayoutMode() == LM_VERTICAL && item->GetHeight())
    {
        const int itemY = item->GetScreenPosition().y;
        int left = 0;
        int right = static_cast<int>(children.Size()) - 1;
        while (right >= left)
        {
            // Written this way so that the sum cannot overflow.
            const int middle = left + (right - left) / 2;
            if (children[middle] == item)
                return static_cast<unsigned>(middle);
            if (itemY < children[middle]->GetScreenPosition().y)
                right = middle - 1;
            else
                left = middle + 1;
        }
    }
    // Hidden and empty items share positions with their neighbours.
    for (unsigned i = 0; i < children.Size(); ++i)
    {
        if (children[i] == item)
            return i;
    }
    return M_MAX_UNSIGNED;
}

// The selections are kept sorted, so the front is the smallest.
unsigned ListView::GetSelection() const { return selections_.Empty() ? M_MAX_UNSIGNED : selections_.Front(); }

void ListView::CopySelectedItemsToClipboard() const
{
    String selectedText;
    // Items that are not Text are skipped; each line ends in a newline, the last included.
    for (unsigned index : selections_)
    {
        if (const Text* text = dynamic_cast<const Text*>(GetItem(index)))
            selectedText.Append(text->GetText()).Append('\n');
    }
    // Without a UI subsystem nothing is copied.
    if (UI* ui = GetSubsystem<UI>())
        ui->SetClipboardText(selectedText);
}

// Null when nothing is selected, since GetItem is null beyond the end.
UIElement* ListView::GetSelectedItem() const { return GetItem(GetSelection()); }

PODVector<UIElement*> ListView::GetSelectedItems() const
{
    PODVector<UIElement*> items;
    for (unsigned index : selections_)
    {
        if (UIElement* item = GetItem(index))
            items.Push(item);
    }
    return items;
}

bool ListView::IsSelected(unsigned index) const
{
    // Relies on the selections being kept sorted.
    return std::binary_search(selections_.Buffer(), selections_.Buffer() + selections_.Size(), index);
}

bool ListView::IsExpanded(unsigned index) const { return GetItemExpanded(GetItem(index)); }

void ListView::EnsureItemVisibility(unsigned index) { EnsureItemVisibility(GetItem(index)); }

void ListView::EnsureItemVisibility(UIElement* item)
{
    // Hidden items have no place to scroll to.
    if (!item || !item->IsVisible())
        return;
    // The item must be where the layout puts it: even while the list is suspended, its items are laid out now.
    ResumeItemLayout(true);
    IntVector2 view = GetViewPosition();
    const int innerHeight = GetPanelInnerSize().y;
    // Example: view at 100, inner height 200, an item at 280 with height 40: the offset 180 plus
    // 40 exceeds 200 by 20, so the view moves to 120; an item at 50 gives an offset of -50 and a
    // view at 50.
    const int offset = item->GetPosition().y - view.y;
    if (offset < 0)
        view.y += offset;
    if (offset + item->GetHeight() > innerHeight)
        view.y += offset + item->GetHeight() - innerHeight;
    SetViewPosition(view);
}

void ListView::UpdateSelectionEffect()
{
    // HM_NEVER always hides the look, HM_ALWAYS always shows it, and HM_FOCUS shows it while the
    // list has focus.
    const bool shown = highlightMode_ == HM_ALWAYS || (highlightMode_ == HM_FOCUS && HasFocus());
    // The selections are sorted: one walk along both.
    const unsigned numItems = GetNumItems();
    unsigned next = 0;
    for (unsigned i = 0; i < numItems; ++i)
    {
        // Example: selections {1, 3} over four items mark 1 and 3 and clear 0 and 2.
        while (next < selections_.Size() && selections_[next] < i)
            ++next;
        const bool selected = next < selections_.Size() && selections_[next] == i;
        GetItem(i)->SetSelected(shown && selected);
    }
}

int ListView::GetPageDelta(int direction) const
{
    const unsigned numItems = GetNumItems();
    unsigned start = GetSelection();
    // With nothing selected the page starts at item 0.
    if (start == M_MAX_UNSIGNED)
        start = 0;
    UIElement* startItem = GetItem(start);
    // The page's pixels less the start item's height; OnKey calls this only when items exist, and
    // a null start item counts as zero height.
    int budget = ToWholePixels(pageStep_ * static_cast<float>(scrollPanel_->GetHeight())) -
        (startItem ? startItem->GetHeight() : 0);

    unsigned last = start;
    int hidden = 0;
    // Stepping back from 0 wraps the unsigned index past the count, which ends the loop.
    for (unsigned index = start; index < numItems; index += static_cast<unsigned>(direction))
    {
        UIElement* item = GetItem(index);
        int height = 0;
        if (item->IsVisible())
        {
            height = item->GetHeight();
            last = index;
        }
        else
            ++hidden;
        // Stops at the first item that no longer fits; hidden items cost nothing.
        if (budget < height)
            break;
        budget -= height;
    }
    // ChangeSelection counts visible items only, so the hidden items passed are taken off.
    // Example: a page of 100 pixels, start 0, items of height 20 and item 2 hidden: budget 80,
    // then 0, 1, 3 and 4 fit, last is 4 and hidden is 1, giving 3, which reaches 4 again.
    return static_cast<int>(last) - direction * hidden - static_cast<int>(start);
}

void ListView::SuspendItemLayout()
{
    // Only while the list's own layout is nested, and only once until it is resumed.
    if (layoutNestingLevel_ && !itemLayoutSuspended_)
    {
        itemLayoutSuspended_ = true;
        contentElement_->DisableLayoutUpdate();
    }
}

void ListView::ResumeItemLayout(bool evenWhileSuspended)
{
    // Runs only when a suspension is pending, and while the list is still nested only when asked.
    if (!itemLayoutSuspended_ || (layoutNestingLevel_ && !evenWhileSuspended))
        return;
    itemLayoutSuspended_ = false;
    contentElement_->EnableLayoutUpdate();
    contentElement_->UpdateLayout();
}

void ListView::UpdateUIClickSubscription()
{
    // Both are dropped first, so that only one of the two ever selects.
    UnsubscribeFromEvent(E_UIMOUSECLICK);
    UnsubscribeFromEvent(E_UIMOUSECLICKEND);
    SubscribeToEvent(selectOnClickEnd_ ? E_UIMOUSECLICKEND : E_UIMOUSECLICK,
        MORVEK_HANDLER(ListView, HandleUIMouseClick));
}

void ListView::HandleUIMouseClick(StringHash /*eventType*/, VariantMap& eventData)
{
    if (selectOnClickEnd_)
    {
        // A click that ends a drag selects nothing.
        UI* ui = GetSubsystem<UI>();
        if (ui && ui->IsDragging())
            return;
    }

    // The click events of both kinds name their parameters alike.
    using namespace UIMouseClick;
    UIElement* element = dynamic_cast<UIElement*>(eventData[P_ELEMENT].GetPtr());
    const unsigned index = FindItem(element);
    // Clicks on elements that are not items of this list are ignored.
    if (index == M_MAX_UNSIGNED)
        return;

    const ListHold hold(this);
    // The item is reported after the selection handlers, which may remove it.
    const SharedPtr<UIElement> keepItem = KeepAlive(element);
    if (!editable_)
    {
        // A list that is not editable reapplies its selection unchanged, which still sends
        // "SelectionChanged" and reports no item click.
        SetSelections(PODVector<unsigned>(selections_));
        return;
    }

    const int button = eventData[P_BUTTON].GetInt();
    const int qualifiers = eventData[P_QUALIFIERS].GetInt();
    if (button == MOUSEB_LEFT)
    {
        // A plain click, or any left click without multiselect, selects the item alone.
        if (!multiselect_ || !qualifiers)
            SetSelection(index);
        else if (qualifiers & QUAL_SHIFT)
        {
            if (selections_.Empty())
                SetSelection(index);
            else
            {
                // The range from the nearer end of the selection (or beyond it) to the clicked item: the selection
                // only grows.
                const unsigned first = selections_.Front();
                const unsigned last = selections_.Back();
                unsigned from = first;
                unsigned to = last;
                if (index < first)
                    from = index;
                else if (index > last)
                    to = index;
                else if (index != first && index != last)
                {
                    // Example: selection {3, 8} and a click on 5: 2 is no more than 3, so 3 to 5
                    // is added, giving {3, 4, 5, 8}; a click on 1 adds 1 to 8.
                    if (index - first <= last - index)
                        to = index;
                    else
                        from = index;
                }
                PODVector<unsigned> indices(selections_);
                for (unsigned i = from; i <= to; ++i)
                    indices.Push(i);
                SetSelections(indices);
            }
        }
        else if (qualifiers & QUAL_CTRL)
            ToggleSelection(index);
    }
    // Other buttons change nothing but are still reported as item clicks.
    if (hold.Released())
        return;

    SendItemClick(E_ITEMCLICKED, element, index, eventData);
}

void ListView::HandleUIMouseDoubleClick(StringHash /*eventType*/, VariantMap& eventData)
{
    UIElement* element = dynamic_cast<UIElement*>(eventData[UIMouseDoubleClick::P_ELEMENT].GetPtr());
    const unsigned index = FindItem(element);
    // Double clicks only report the item; the selection is left alone.
    if (index != M_MAX_UNSIGNED)
        SendItemClick(E_ITEMDOUBLECLICKED, element, index, eventData);
}

void ListView::SendSelectionEvent(StringHash eventType, unsigned index)
{
    // Selected and deselected name their parameters alike; a change of the selection names no index.
    using namespace ItemSelected;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    // M_MAX_UNSIGNED leaves the index out of the event.
    if (index != M_MAX_UNSIGNED)
        eventData[P_SELECTION] = index;
    SendEvent(eventType, eventData);
}

void ListView::SendItemClick(StringHash eventType, UIElement* item, unsigned index, VariantMap& clickData)
{
    // The click events and the item click events name their button parameters alike.
    using namespace ItemClicked;
    // Read into locals before the outgoing event map is filled.
    const Variant button = clickData[P_BUTTON];
    const Variant buttons = clickData[P_BUTTONS];
    const Variant qualifiers = clickData[P_QUALIFIERS];
    VariantMap& eventData = GetEventDataMap();
    eventData[P_ELEMENT] = this;
    eventData[P_ITEM] = item;
    eventData[P_SELECTION] = index;
    eventData[P_BUTTON] = button;
    eventData[P_BUTTONS] = buttons;
    eventData[P_QUALIFIERS] = qualifiers;
    SendEvent(eventType, eventData);
}

void ListView::HandleItemFocusChanged(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace FocusChanged;
    // The focused element or one of its ancestors may be an item of this list.
    for (UIElement* element = dynamic_cast<UIElement*>(eventData[P_ELEMENT].GetPtr()); element;
         element = element->GetParent())
    {
        // The first ancestor directly in the item container is the item to scroll to.
        if (element->GetParent() == contentElement_)
        {
            EnsureItemVisibility(element);
            return;
        }
    }
}

void ListView::HandleFocusChanged(StringHash eventType, VariantMap& /*eventData*/)
{
    // The scroll panel's selected look follows the list's focus.
    scrollPanel_->SetSelected(eventType == E_FOCUSED);
    if (clearSelectionOnDefocus_ && eventType == E_DEFOCUSED)
        ClearSelection();
    else if (highlightMode_ == HM_FOCUS)
        UpdateSelectionEffect();
}

}
