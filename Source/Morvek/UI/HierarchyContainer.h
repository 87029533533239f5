// The item container of a list view in hierarchy mode, which keeps an expand check box beside every item.
#pragma once

#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/UI/UIElement.h>

namespace Morvek
{

class ListView;

/// Holds the items of a list view in hierarchy mode. Every item inserted through it gets a check box at the same
/// index in the list's overlay container, shown beside items that have children and checked while they are
/// expanded; clicking one expands or collapses its item.
class HierarchyContainer : public UIElement
{
    MORVEK_UI_ELEMENT(HierarchyContainer, UIElement);

public:
    /// The overlay container must already be a child of the list view.
    HierarchyContainer(Context* context, ListView* listView, UIElement* overlayContainer);
    ~HierarchyContainer() override;

    /// Inserts the item together with its check box, indented to the item's level; false, and neither goes in,
    /// when the item is refused (see UIElement::InsertChild).
    bool InsertChild(unsigned index, UIElement* item);

    ListView* GetListView() const { return listView_; }
    UIElement* GetOverlayContainer() const { return overlayContainer_; }

private:
    void HandleLayoutUpdated(StringHash eventType, VariantMap& eventData);
    void HandleViewChanged(StringHash eventType, VariantMap& eventData);
    void HandleUIMouseClick(StringHash eventType, VariantMap& eventData);

    // Weak: the container may outlive the list while someone else holds it.
    WeakPtr<ListView> listView_;
    WeakPtr<UIElement> overlayContainer_;
};

}
