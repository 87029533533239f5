/*
 * Pairs each item of a hierarchy list view with an expand check box in a separate overlay
 * container. The box sits at the same child index as its item. InsertChild creates the box first
 * and removes it again if the item is refused, so the two index sequences stay aligned. After each
 * layout update, the boxes are sized, shown, positioned and checked from their items' variables.
 * View changes of the overlay's parent shift the boxes by the scroll amount. A click on a box is
 * turned back into its index, and the list view toggles that item.
 */
#include <Morvek/UI/HierarchyContainer.h>

#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/ListView.h>

namespace Morvek
{

HierarchyContainer::HierarchyContainer(Context* context, ListView* listView, UIElement* overlayContainer) :
    UIElement(context),
    listView_(listView),
    overlayContainer_(overlayContainer)
{
    // Layout updates of this container re-place the boxes; view changes come from the overlay's
    // parent, so the boxes follow the scroll.
    SubscribeToEvent(this, E_LAYOUTUPDATED, MORVEK_HANDLER(HierarchyContainer, HandleLayoutUpdated));
    if (overlayContainer && overlayContainer->GetParent())
        SubscribeToEvent(overlayContainer->GetParent(), E_VIEWCHANGED,
            MORVEK_HANDLER(HierarchyContainer, HandleViewChanged));
    // Subscribed globally, so the handler must filter for clicks on its own boxes.
    SubscribeToEvent(E_UIMOUSECLICK, MORVEK_HANDLER(HierarchyContainer, HandleUIMouseClick));
}

HierarchyContainer::~HierarchyContainer() = default;

bool HierarchyContainer::InsertChild(unsigned index, UIElement* item)
{
    if (!item || !FitsBelow(item))
        return false;
    // An item goes in only with its check box, so that the two stay at the same index.
    CheckBox* overlay = nullptr;
    if (overlayContainer_ && listView_)
    {
        // Created at the item's index before the item goes in, so both lists shift together.
        overlay = overlayContainer_->CreateChild<CheckBox>(String::EMPTY, index);
        if (!overlay)
            return false;
        overlay->SetStyle("HierarchyListViewOverlay");
        // For example, item indent 3 with base indent 1 gives indent 1 and, at spacing 16, a box
        // 32 pixels wide that ends where the item's text begins.
        const int indent = item->GetIndent() - listView_->GetBaseIndent() - 1;
        overlay->SetIndent(indent);
        overlay->SetFixedWidth((indent + 1) * item->GetIndentSpacing());
    }
    if (UIElement::InsertChild(index, item))
        return true;
    // Undoes the box so that a refused item leaves no unpaired box behind.
    if (overlay)
        overlay->Remove();
    return false;
}

void HierarchyContainer::HandleLayoutUpdated(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (!overlayContainer_)
        return;
    if (parent_)
        overlayContainer_->SetSize(parent_->GetSize());

    // Each item's check box sits at the same index; it shows only beside a visible item that has children.
    const unsigned numOverlays = overlayContainer_->GetNumChildren();
    // Stops at the shorter list, so a surplus of items or boxes is simply left alone.
    for (unsigned i = 0; i < children_.Size() && i < numOverlays; ++i)
    {
        UIElement* item = children_[i];
        CheckBox* overlay = static_cast<CheckBox*>(overlayContainer_->GetChild(i));
        const bool visible = item->IsVisible() && item->GetVar(VAR_HIERARCHYPARENT).GetBool();
        overlay->SetVisible(visible);
        if (visible)
        {
            overlay->SetPosition(item->GetPosition());
            overlay->SetChecked(item->GetVar(VAR_EXPANDED).GetBool());
        }
    }
}

void HierarchyContainer::HandleViewChanged(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!overlayContainer_ || !listView_)
        return;
    using namespace ViewChanged;
    // The check boxes scroll with the items.
    const IntRect& border = listView_->GetScrollPanel()->GetClipBorder();
    // The scroll position is subtracted from the clip border: border left 2 and view x 40 give
    // offset -38.
    overlayContainer_->SetChildOffset(
        IntVector2(border.left - eventData[P_X].GetInt(), border.top - eventData[P_Y].GetInt()));
}

void HierarchyContainer::HandleUIMouseClick(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!overlayContainer_ || !listView_)
        return;
    using namespace UIMouseClick;
    UIElement* element = dynamic_cast<UIElement*>(eventData[P_ELEMENT].GetPtr());
    if (element && element->GetParent() == overlayContainer_)
        listView_->ToggleExpand(overlayContainer_->FindChild(element));
}

}
