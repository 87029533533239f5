// The menu that chooses one item from a popup list.
#include <Morvek/UI/DropDownList.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

namespace Morvek
{

DropDownList::DropDownList(Context* context) : Menu(context)
{
    SetFocusMode(FM_FOCUSABLE_DEFOCUSABLE);

    auto* window = new Window(context);
    window->SetInternal(true);
    SetPopup(window);

    listView_ = new ListView(context);
    listView_->SetInternal(true);
    listView_->SetScrollBarsVisible(false, false);
    popup_->SetLayout(LM_VERTICAL);
    popup_->AddChild(listView_);

    placeholder_ = CreateChild<UIElement>("DDL_Placeholder");
    placeholder_->SetInternal(true);
    placeholderText_ = placeholder_->CreateChild<Text>("DDL_Placeholder_Text");
    placeholderText_->SetInternal(true);
    placeholderText_->SetVisible(false);

    SubscribeToEvent(listView_, E_ITEMCLICKED, MORVEK_HANDLER(DropDownList, HandleItemClicked));
    SubscribeToEvent(listView_, E_UNHANDLEDKEY, MORVEK_HANDLER(DropDownList, HandleListViewKey));
}

DropDownList::~DropDownList() = default;

void DropDownList::RegisterObject(Context* context)
{
    context->RegisterFactory<DropDownList>("UI");
    context->CopyBaseAttributes<Menu, DropDownList>();
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Focus Mode", static_cast<int>(FM_FOCUSABLE_DEFOCUSABLE));
    MORVEK_ACCESSOR_ATTRIBUTE("Selection", GetSelection, SetSelectionAttr, unsigned, 0, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Resize Popup", GetResizePopup, SetResizePopup, bool, false, AM_FILE);
}

// The menu's attributes are applied first. The stored selection is set again afterwards, because
// the "Selection" attribute may have been read before the layout created any items.
void DropDownList::ApplyAttributes()
{
    Menu::ApplyAttributes();
    // A layout may set the selection before its items are loaded.
    SetSelection(selectionAttr_);
}

void DropDownList::GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData,
    const IntRect& currentScissor)
{
    Menu::GetBatches(batches, vertexData, currentScissor);
    // Nothing extra is drawn when the placeholder is hidden or no item is selected; the menu's own
    // batches are already added.
    if (!placeholder_->IsVisible())
        return;
    UIElement* selectedItem = GetSelectedItem();
    if (!selectedItem)
        return;

    // The item draws as in the list, without the highlight it has there.
    const bool hovering = selectedItem->IsHovering();
    const bool selected = selectedItem->IsSelected();
    // The hover and selected flags are saved and restored around the draw, so the list view still
    // highlights the item on its next frame.
    selectedItem->SetHovering(false);
    selectedItem->SetSelected(false);
    // The offset moves the item's batches onto the placeholder. For example, with the placeholder
    // at (10, 20) and the item at (10, 140), the offset is (0, -120).
    selectedItem->GetBatchesWithOffset(placeholder_->GetScreenPosition() - selectedItem->GetScreenPosition(), batches,
        vertexData, currentScissor);
    selectedItem->SetHovering(hovering);
    selectedItem->SetSelected(selected);
}

void DropDownList::OnSetEditable() { listView_->SetEditable(IsEditable()); }

void DropDownList::OnPopupShow()
{
    UIElement* content = listView_->GetContentElement();
    content->UpdateLayout();
    const IntRect& border = popup_->GetLayoutBorder();
    // Content width plus the border's sides, e.g. 120 + 4 + 4 = 128, unless resizePopup_ takes
    // this list's width; the layout is updated first so the content size is current.
    const int width = resizePopup_ ? GetWidth() : content->GetWidth() + border.left + border.right;
    popup_->SetSize(width, content->GetHeight() + border.top + border.bottom);

    const int y = GetScreenPosition().y;
    const int height = GetHeight();
    const int popupHeight = popup_->GetHeight();
    UIElement* root = GetRoot();
    const int rootHeight = root ? root->GetHeight() : 0;
    // Opens above only when the popup overflows the root's bottom and fits above its top. For
    // example, y 500, height 20, popup 200, root 600: 720 > 600 and 300 >= 0, so the offset is
    // -200. Without a root the condition fails and it opens below.
    if (root && y + height + popupHeight > rootHeight && y - popupHeight >= 0)
        SetPopupOffset(0, -popupHeight);
    else
        SetPopupOffset(0, height);

    // Focusing the list view lets arrow and Enter keys reach it; unhandled keys come back through
    // HandleListViewKey.
    if (UI* ui = GetSubsystem<UI>())
        ui->SetFocusElement(listView_);
}

void DropDownList::OnPopupHide()
{
    const unsigned selection = GetSelection();
    VariantMap& eventData = GetEventDataMap();
    eventData[ItemSelected::P_ELEMENT] = this;
    // No selection (M_MAX_UNSIGNED) is reported as -1, so the event's selection is always a signed
    // index.
    eventData[ItemSelected::P_SELECTION] = selection == M_MAX_UNSIGNED ? -1 : static_cast<int>(selection);
    SendEvent(E_ITEMSELECTED, eventData);
}

bool DropDownList::FilterImplicitAttributes(XMLElement& dest) const
{
    // Each filter strips values the constructor recreates, so a saved layout does not repeat them;
    // any failed removal makes the whole filter return false.
    if (!Menu::FilterImplicitAttributes(dest) || !RemoveChildXML(dest, "Popup Offset"))
        return false;
    // The first child element is the placeholder made in the constructor, and its first child is
    // the placeholder text.
    XMLElement placeholderElem = dest.GetChild("element");
    if (!placeholderElem || !RemoveChildXML(placeholderElem, "Name", "DDL_Placeholder") ||
        !RemoveChildXML(placeholderElem, "Size"))
        return false;
    XMLElement textElem = placeholderElem.GetChild("element");
    return textElem && RemoveChildXML(textElem, "Name", "DDL_Placeholder_Text") &&
        RemoveChildXML(textElem, "Is Visible");
}

bool DropDownList::FilterPopupAttributes(XMLElement& dest) const
{
    if (!Menu::FilterPopupAttributes(dest))
        return false;
    // The popup, the list view, its scroll panel and item container are made by the list itself.
    if (!dest.HasAttribute("style") && !dest.SetAttribute("style", "none"))
        return false;
    if (!RemoveChildXML(dest, "Layout Mode", "Vertical") || !RemoveChildXML(dest, "Size"))
        return false;

    XMLElement listElem = dest.GetChild("element");
    if (!listElem || !listView_->FilterAttributes(listElem))
        return false;
    if (!listElem.HasAttribute("style") && !listElem.SetAttribute("style", "none"))
        return false;
    if (!RemoveChildXML(listElem, "Focus Mode", "NotFocusable") ||
        !RemoveChildXML(listElem, "Auto Show/Hide Scrollbars", "false"))
        return false;

    // The first two children are the scroll bars, the third the scroll panel.
    for (unsigned i = 0; i < 2; ++i)
    {
        // GetChild always returns the first remaining child, so removing it twice drops both
        // scroll bars and leaves the panel first.
        XMLElement scrollBarElem = listElem.GetChild("element");
        if (scrollBarElem && !listElem.RemoveChild(scrollBarElem))
            return false;
    }
    XMLElement panelElem = listElem.GetChild("element");
    if (!panelElem)
        return false;
    if (!panelElem.HasAttribute("style") && !panelElem.SetAttribute("style", "none"))
        return false;
    XMLElement containerElem = panelElem.GetChild("element");
    if (!containerElem)
        return false;
    return containerElem.HasAttribute("style") || containerElem.SetAttribute("style", "none");
}

void DropDownList::AddItem(UIElement* item) { InsertItem(M_MAX_UNSIGNED, item); }

void DropDownList::InsertItem(unsigned index, UIElement* item)
{
    listView_->InsertItem(index, item);
    // Adding to a list with no selection selects item 0, so a filled list never shows the
    // placeholder text after an insert.
    if (listView_->GetSelection() == M_MAX_UNSIGNED)
        listView_->SetSelection(0);
}

void DropDownList::RemoveItem(UIElement* item) { listView_->RemoveItem(item); }

void DropDownList::RemoveItem(unsigned index) { listView_->RemoveItem(index); }

void DropDownList::RemoveAllItems() { listView_->RemoveAllItems(); }

void DropDownList::SetSelection(unsigned index)
{
    listView_->SetSelection(index);
    // Visibility follows the requested index, not the list view's resulting selection.
    placeholderText_->SetVisible(index == M_MAX_UNSIGNED);
}

void DropDownList::SetPlaceholderText(const String& text) { placeholderText_->SetText(text); }

unsigned DropDownList::GetNumItems() const { return listView_->GetNumItems(); }

UIElement* DropDownList::GetItem(unsigned index) const { return listView_->GetItem(index); }

PODVector<UIElement*> DropDownList::GetItems() const { return listView_->GetItems(); }

unsigned DropDownList::GetSelection() const { return listView_->GetSelection(); }

UIElement* DropDownList::GetSelectedItem() const { return listView_->GetSelectedItem(); }

const String& DropDownList::GetPlaceholderText() const { return placeholderText_->GetText(); }

void DropDownList::SetSelectionAttr(unsigned index)
{
    // Kept so ApplyAttributes can set the selection again once the items exist.
    selectionAttr_ = index;
    SetSelection(index);
}

void DropDownList::HandleItemClicked(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // The placeholder takes the chosen item's size so the copy drawn in GetBatches fits its area.
    if (UIElement* selectedItem = GetSelectedItem())
        placeholder_->SetSize(selectedItem->GetSize());

    // Focus moves only when the list view holds it; it goes back to this list if focusable,
    // otherwise to no element.
    if (listView_->HasFocus())
    {
        if (UI* ui = GetSubsystem<UI>())
            ui->SetFocusElement(GetFocusMode() < FM_FOCUSABLE ? nullptr : this);
    }
    ShowPopup(false);
}

void DropDownList::HandleListViewKey(StringHash eventType, VariantMap& eventData)
{
    const int key = eventData[UnhandledKey::P_KEY].GetInt();
    // Return, the second Return key and keypad Enter act as a click on the selected item, closing
    // the popup.
    if (key == KEY_RETURN || key == KEY_RETURN2 || key == KEY_KP_ENTER)
        HandleItemClicked(eventType, eventData);
}

}
