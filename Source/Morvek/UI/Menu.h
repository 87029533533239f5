// The menu button that opens a popup window, and the menu item without one.
#pragma once

#include <Morvek/UI/Button.h>

namespace Morvek
{

/// A button that shows a popup `Window` next to itself, modal and in front of everything, when pressed, when its
/// accelerator key is used, or when the pointer moves onto it while a neighbouring menu has its popup open. A menu
/// without a popup is an item: releasing it sends "MenuSelected".
class Menu : public Button
{
    MORVEK_UI_ELEMENT(Menu, Button);

public:
    explicit Menu(Context* context);
    /// Hides a shown popup first, so that it does not stay modal without its menu.
    ~Menu() override;
    /// Registers the factory in the "UI" category, the button's attributes and its own.
    static void RegisterObject(Context* context);

    using UIElement::LoadXML;
    /// Applies the style, reads the attributes and the children; a child marked "popup" becomes the popup.
    bool LoadXML(const XMLElement& source, XMLFile* styleFile, bool setInstanceDefault = false) override;
    /// Appends the popup as a child marked "popup", without what showing it sets.
    bool SaveXML(XMLElement& dest) const override;
    using UIElement::SaveXML;
    /// Lets the items of a shown popup open their own popups on hover again once the pointer left them.
    void Update(float timeStep) override;
    /// Moves an open popup along a row of menus, and opens nested popups on hover.
    void OnHover(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
        Cursor* cursor) override;
    /// Called before the popup is shown.
    virtual void OnPopupShow() {}
    /// Called whenever the popup is hidden, also when it already was.
    virtual void OnPopupHide() {}
    /// Removes from a saved popup what showing it sets; false when a removal fails.
    virtual bool FilterPopupAttributes(XMLElement& dest) const;

    /// Only a `Window` that is not the menu itself is taken; it is detached from its parent. None clears it.
    void SetPopup(UIElement* popup);
    void SetPopupOffset(const IntVector2& offset) { popupOffset_ = offset; }
    void SetPopupOffset(int x, int y) { popupOffset_ = IntVector2(x, y); }
    /// Key 0 removes the accelerator; qualifiers `QUAL_ANY` (8) accept any qualifiers.
    void SetAccelerator(int key, int qualifiers);
    /// Shows the popup modal at the menu's position plus the offset, or hides it; nothing without a popup.
    void ShowPopup(bool enable);

    UIElement* GetPopup() const { return popup_; }
    const IntVector2& GetPopupOffset() const { return popupOffset_; }
    bool GetShowPopup() const { return showPopup_; }
    int GetAcceleratorKey() const { return acceleratorKey_; }
    int GetAcceleratorQualifiers() const { return acceleratorQualifiers_; }

protected:
    SharedPtr<UIElement> popup_;
    IntVector2 popupOffset_;
    bool showPopup_ = false;
    int acceleratorKey_ = 0;
    int acceleratorQualifiers_ = 0;
    bool autoPopup_ = true;

private:
    void Activate();
    void HandlePressedReleased(StringHash eventType, VariantMap& eventData);
    void HandleFocusOrClick(StringHash eventType, VariantMap& eventData);
    void HandleKeyDown(StringHash eventType, VariantMap& eventData);
    /// The first direct child of the parent whose popup is shown, if any.
    Menu* FindOpenSibling() const;
};

}
