// The menu that chooses one item from a popup list.
#pragma once

#include <Morvek/UI/Menu.h>

namespace Morvek
{

class ListView;
class Text;

/// A menu whose popup holds a list view of items. The popup is sized to the items and opens below the list, or
/// above it when there is no room below; the selected item is drawn in the placeholder area, and every closing of
/// the popup sends "ItemSelected".
class DropDownList : public Menu
{
    MORVEK_UI_ELEMENT(DropDownList, Menu);

public:
    explicit DropDownList(Context* context);
    ~DropDownList() override;
    /// Registers the factory in the "UI" category, the menu's attributes and its own.
    static void RegisterObject(Context* context);

    /// Applies the selection read from a layout, now that the items may exist.
    void ApplyAttributes() override;
    /// The button, then the selected item once more in the placeholder.
    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
        const IntRect& currentScissor) override;
    /// Passes the editable flag on to the list view.
    void OnSetEditable() override;
    /// Sizes and places the popup and focuses the list view.
    void OnPopupShow() override;
    /// Sends "ItemSelected".
    void OnPopupHide() override;
    bool FilterImplicitAttributes(XMLElement& dest) const override;
    bool FilterPopupAttributes(XMLElement& dest) const override;

    void AddItem(UIElement* item);
    /// Selects the first item when nothing is selected afterwards.
    void InsertItem(unsigned index, UIElement* item);
    void RemoveItem(UIElement* item);
    void RemoveItem(unsigned index);
    void RemoveAllItems();
    /// The placeholder text shows exactly when the index is `M_MAX_UNSIGNED` (no selection).
    void SetSelection(unsigned index);
    void SetPlaceholderText(const String& text);
    /// With true the popup takes the list's own width instead of the items' width.
    void SetResizePopup(bool enable) { resizePopup_ = enable; }

    unsigned GetNumItems() const;
    UIElement* GetItem(unsigned index) const;
    PODVector<UIElement*> GetItems() const;
    /// `M_MAX_UNSIGNED` when nothing is selected.
    unsigned GetSelection() const;
    UIElement* GetSelectedItem() const;
    ListView* GetListView() const { return listView_; }
    UIElement* GetPlaceholder() const { return placeholder_; }
    const String& GetPlaceholderText() const;
    bool GetResizePopup() const { return resizePopup_; }

private:
    void SetSelectionAttr(unsigned index);
    void HandleItemClicked(StringHash eventType, VariantMap& eventData);
    void HandleListViewKey(StringHash eventType, VariantMap& eventData);

    SharedPtr<ListView> listView_;
    SharedPtr<UIElement> placeholder_;
    SharedPtr<Text> placeholderText_;
    bool resizePopup_ = false;
    unsigned selectionAttr_ = 0;
};

}
