// The list view: a scroll view of items with a selection, key navigation and an optional hierarchy.
#pragma once

#include <Morvek/UI/ScrollView.h>

namespace Morvek
{

/// When the selected items show their selected look.
enum HighlightMode
{
    /// Never.
    HM_NEVER = 0,
    /// While the list has the focus.
    HM_FOCUS,
    /// Always.
    HM_ALWAYS
};

/// Value names of the "Highlight Mode" attribute, as written in layout and style files.
extern const char* const highlightModeNames[];

/// A scroll view whose content element holds the items, any elements, usually laid out vertically by the list's
/// style. Keeps a sorted set of selected indices, selected by mouse (Shift ranges and Ctrl toggles with
/// multiselect) and keys, and reports with "ItemSelected", "ItemDeselected", "SelectionChanged", "ItemClicked",
/// "ItemDoubleClicked" and "UnhandledKey". In hierarchy mode the items form a tree by their indent, and check
/// boxes beside parent items expand and collapse them.
class ListView : public ScrollView
{
    MORVEK_UI_ELEMENT(ListView, ScrollView);

public:
    explicit ListView(Context* context);
    ~ListView() override;
    /// Registers the factory in the "UI" category, the scroll view's attributes and its own.
    static void RegisterObject(Context* context);

    /// Lays out items added while the list's layout updates were suspended, once they resume.
    void Update(float timeStep) override;
    /// Arrows, Home, End and the page keys move the selection; Ctrl+C copies; in hierarchy mode Return toggles and
    /// Left and Right collapse and expand. Other keys are reported with "UnhandledKey".
    void OnKey(int key, int buttons, int qualifiers) override;
    /// The overlay container follows the scroll panel's size.
    void OnResize() override;
    /// Leaves out what the list sets on its item and overlay containers itself.
    bool FilterImplicitAttributes(XMLElement& dest) const override;

    /// Resumes layout updates; the last resume lays out the items added while they were suspended.
    void EnableLayoutUpdate();
    /// Also lays out the items added while the list's layout updates were suspended, when they no longer are.
    void UpdateLayout();

    /// Appends an item.
    void AddItem(UIElement* item);
    /// Inserts an item at the index (clamped). In hierarchy mode a parent item puts it into the parent's subtree.
    /// Selected indices at or after the index move up by one. Null items and items already listed are ignored.
    void InsertItem(unsigned index, UIElement* item, UIElement* parentItem = nullptr);
    /// Removes the item found from the start index on; in hierarchy mode its subtree goes with it.
    void RemoveItem(UIElement* item, unsigned index = 0);
    void RemoveItem(unsigned index);
    void RemoveAllItems();
    /// Selects one index only and scrolls it into view.
    void SetSelection(unsigned index);
    /// Makes the selection the given indices (only the first without multiselect); out-of-range ones are skipped.
    void SetSelections(const PODVector<unsigned>& indices);
    /// Adds to the selection with multiselect; the same as SetSelection without.
    void AddSelection(unsigned index);
    void RemoveSelection(unsigned index);
    void ToggleSelection(unsigned index);
    /// Moves the selection by a number of visible items; additive (with multiselect) extends it instead.
    void ChangeSelection(int delta, bool additive = false);
    void ClearSelection();
    void SetHighlightMode(HighlightMode mode);
    /// The current selection stays as it is.
    void SetMultiselect(bool enable);
    /// Replaces the item container; the items of the old one are not carried over.
    void SetHierarchyMode(bool enable);
    void SetBaseIndent(int baseIndent);
    void SetClearSelectionOnDefocus(bool enable);
    /// Selects when the mouse button is let go instead of when it is pressed.
    void SetSelectOnClickEnd(bool enable);
    /// In hierarchy mode, shows or hides the item's subtree (keeping deeper collapsed items hidden).
    void Expand(unsigned index, bool enable, bool recursive = false);
    void ToggleExpand(unsigned index, bool recursive = false);

    unsigned GetNumItems() const;
    /// Null beyond the end.
    UIElement* GetItem(unsigned index) const;
    PODVector<UIElement*> GetItems() const;
    /// The item's index, or M_MAX_UNSIGNED when it is not an item of this list.
    unsigned FindItem(UIElement* item) const;
    /// The smallest selected index, or M_MAX_UNSIGNED.
    unsigned GetSelection() const;
    const PODVector<unsigned>& GetSelections() const { return selections_; }
    /// Puts the texts of the selected Text items on the clipboard, one line each.
    void CopySelectedItemsToClipboard() const;
    UIElement* GetSelectedItem() const;
    PODVector<UIElement*> GetSelectedItems() const;
    bool IsSelected(unsigned index) const;
    bool IsExpanded(unsigned index) const;
    HighlightMode GetHighlightMode() const { return highlightMode_; }
    bool GetMultiselect() const { return multiselect_; }
    bool GetClearSelectionOnDefocus() const { return clearSelectionOnDefocus_; }
    bool GetSelectOnClickEnd() const { return selectOnClickEnd_; }
    bool GetHierarchyMode() const { return hierarchyMode_; }
    int GetBaseIndent() const { return baseIndent_; }
    /// Scrolls the view just enough to show the item.
    void EnsureItemVisibility(unsigned index);
    void EnsureItemVisibility(UIElement* item);

protected:
    /// Gives every item the selected look by the highlight mode, the selection and the focus.
    void UpdateSelectionEffect();
    /// Items to move for Page Up (direction -1) or Page Down (1).
    int GetPageDelta(int direction) const;
    void UpdateUIClickSubscription();
    /// While the list's own layout updates are suspended, suspends the item container's too, so that adding many
    /// items lays them out once instead of at every insert.
    void SuspendItemLayout();
    /// Lays out the items held back by SuspendItemLayout, once the list's layout updates are no longer suspended
    /// (or at once when asked to).
    void ResumeItemLayout(bool evenWhileSuspended = false);

    PODVector<unsigned> selections_;
    HighlightMode highlightMode_ = HM_FOCUS;
    bool multiselect_ = false;
    bool hierarchyMode_ = false;
    int baseIndent_ = 0;
    SharedPtr<UIElement> overlayContainer_;
    bool clearSelectionOnDefocus_ = false;
    bool selectOnClickEnd_ = false;
    /// The item container's layout updates are suspended by SuspendItemLayout.
    bool itemLayoutSuspended_ = false;

private:
    /// "ItemSelected", "ItemDeselected" (with the index) or "SelectionChanged" (M_MAX_UNSIGNED: no index).
    void SendSelectionEvent(StringHash eventType, unsigned index);
    /// "ItemClicked" or "ItemDoubleClicked" with the button, buttons and qualifiers of a click event.
    void SendItemClick(StringHash eventType, UIElement* item, unsigned index, VariantMap& clickData);
    void HandleUIMouseClick(StringHash eventType, VariantMap& eventData);
    void HandleUIMouseDoubleClick(StringHash eventType, VariantMap& eventData);
    void HandleItemFocusChanged(StringHash eventType, VariantMap& eventData);
    void HandleFocusChanged(StringHash eventType, VariantMap& eventData);
};

}
