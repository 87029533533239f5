// The menu button that opens a popup window, and the menu item without one.
#include <Morvek/UI/Menu.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/UIElementVariables.h>
#include <Morvek/Foundation/UIEvents.h>
#include <Morvek/Input/InputConstants.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/Window.h>

namespace Morvek
{

namespace
{

// The priority that draws a shown popup above everything else.
constexpr int POPUP_PRIORITY = 2147483647;
// SetPopup compares this with the popup's exact type rather than using IsInstanceOf, so a class
// derived from Window has a different type hash and is refused. ShowPopup's static_cast to Window
// depends on this check.
const StringHash WINDOW_TYPE("Window");

}

Menu::Menu(Context* context) : Button(context)
{
    SetFocusMode(FM_NOTFOCUSABLE);
    // Pressed and released both go to one handler, which picks the event by whether a popup is
    // set.
    SubscribeToEvent(this, E_PRESSED, MORVEK_HANDLER(Menu, HandlePressedReleased));
    SubscribeToEvent(this, E_RELEASED, MORVEK_HANDLER(Menu, HandlePressedReleased));
    // These have no sender, so clicks and focus changes anywhere in the UI arrive here; that is
    // how a click outside closes the popup.
    SubscribeToEvent(E_UIMOUSECLICK, MORVEK_HANDLER(Menu, HandleFocusOrClick));
    SubscribeToEvent(E_FOCUSCHANGED, MORVEK_HANDLER(Menu, HandleFocusOrClick));
}

Menu::~Menu()
{
    if (popup_ && showPopup_)
    {
        // The UI would follow "Origin" back to this half-destroyed menu and the element it sits in.
        popup_->GetVars().Erase(VAR_ORIGIN);
        ShowPopup(false);
    }
}

void Menu::RegisterObject(Context* context)
{
    context->RegisterFactory<Menu>("UI");
    context->CopyBaseAttributes<Button, Menu>();
    // Keeps the registered default equal to what the constructor sets, so a menu's focus mode is
    // saved only when it differs.
    context->UpdateAttributeDefaultValue(GetTypeStatic(), "Focus Mode", static_cast<int>(FM_NOTFOCUSABLE));
    MORVEK_ACCESSOR_ATTRIBUTE("Popup Offset", GetPopupOffset, SetPopupOffset, IntVector2, IntVector2::ZERO, AM_FILE);
}

bool Menu::LoadXML(const XMLElement& source, XMLFile* styleFile, bool setInstanceDefault)
{
    String styleName = source.GetAttribute("style");
    if (styleFile)
    {
        if (styleName.Empty())
            styleName = GetTypeName();
        SetStyle(styleName, styleFile);
    }
    else if (!styleName.Empty() && styleName != GetAppliedStyle())
    {
        // A style that names another style inherits it, and stays the style applied.
        if (XMLFile* defaultStyle = GetDefaultStyle())
        {
            const String appliedStyle(appliedStyle_);
            SetStyle(styleName, defaultStyle);
            appliedStyle_ = appliedStyle;
        }
    }

    // Calls Serializable directly rather than Button's LoadXML, so only attributes are read here
    // and the children are handled by the loop below.
    if (!Serializable::LoadXML(source, setInstanceDefault))
        return false;

    if (!styleFile)
        styleFile = GetDefaultStyle();
    // A cursor into the existing children, so that repeated internal entries of one type match
    // successive children. For example, two internal "Text" entries load the first and the second
    // internal Text child.
    unsigned nextInternalChild = 0;
    for (XMLElement childElem = source.GetChild("element"); childElem; childElem = childElem.GetNext("element"))
    {
        const bool internalElem = childElem.GetBool("internal");
        String typeName = childElem.GetAttribute("type");
        if (typeName.Empty())
            typeName = "UIElement";

        if (childElem.GetBool("popup"))
        {
            if (!internalElem)
            {
                // An unknown type gives a null object and the entry is skipped.
                SharedPtr<Object> object = context_->CreateObject(StringHash(typeName));
                if (!object || !object->IsInstanceOf<UIElement>())
                    continue;
                SetPopup(static_cast<UIElement*>(object.Get()));
            }
            // A popup that is no window was refused above: it is skipped like an unknown type.
            if (!popup_)
                continue;
            // Set before loading, so the popup's own children are styled from the same file.
            popup_->SetDefaultStyle(styleFile);
            if (!popup_->LoadXML(childElem, styleFile, setInstanceDefault))
                return false;
            continue;
        }

        if (!internalElem)
        {
            if (!LoadChildXML(childElem, styleFile, setInstanceDefault))
                return false;
            continue;
        }
        // Internal children are matched in order among the existing ones, never created.
        const StringHash type(typeName);
        const Vector<SharedPtr<UIElement>>& children = GetChildren();
        // An internal entry with no matching existing child is ignored without failing the load.
        for (unsigned i = nextInternalChild; i < children.Size(); ++i)
        {
            if (children[i]->IsInternal() && children[i]->GetType() == type)
            {
                nextInternalChild = i + 1;
                if (!children[i]->LoadXML(childElem, styleFile, setInstanceDefault))
                    return false;
                break;
            }
        }
    }

    // Runs once, after every child has loaded.
    ApplyAttributes();
    return true;
}

bool Menu::SaveXML(XMLElement& dest) const
{
    if (!Button::SaveXML(dest))
        return false;
    // SetPopup detached the popup, so Button::SaveXML did not write it as a child; it is appended
    // here by hand.
    if (!popup_)
        return true;
    XMLElement popupElem = dest.CreateChild("element");
    // Short-circuits: if setting the flag, saving the popup or filtering fails, the result is
    // false.
    return popupElem.SetBool("popup", true) && popup_->SaveXML(popupElem) && FilterPopupAttributes(popupElem);
}

bool Menu::FilterPopupAttributes(XMLElement& dest) const
{
    // ShowPopup sets both attributes, so removing them gives the same file whether or not the
    // popup was open when saved.
    return RemoveChildXML(dest, "Position") && RemoveChildXML(dest, "Is Visible");
}

void Menu::Update(float timeStep)
{
    // Activate clears autoPopup_ on the item that was used. An item in the shown popup gets it
    // back only once the pointer is off it, so it does not reopen straight away under the pointer.
    Button::Update(timeStep);
    if (!popup_ || !showPopup_)
        return;
    for (const SharedPtr<UIElement>& child : popup_->GetChildren())
    {
        if (child->IsInstanceOf<Menu>())
        {
            Menu* item = static_cast<Menu*>(child.Get());
            if (!item->autoPopup_ && !item->IsHovering())
                item->autoPopup_ = true;
        }
    }
}

void Menu::OnHover(const IntVector2& position, const IntVector2& screenPosition, int buttons, int qualifiers,
    Cursor* cursor)
{
    Button::OnHover(position, screenPosition, buttons, qualifiers, cursor);

    // The open sibling is looked up before any branch, because both the switch case and the
    // closing case below need it.
    Menu* sibling = FindOpenSibling();
    if (popup_ && !showPopup_)
    {
        // Example: in a menu bar with File open, moving onto Edit closes File's popup and opens
        // Edit's.
        if (sibling)
        {
            sibling->ShowPopup(false);
            ShowPopup(true);
            return;
        }
        if (autoPopup_ && parent_)
        {
            // An item inside an open popup opens its own popup on hover.
            auto* origin = dynamic_cast<Menu*>(static_cast<RefCounted*>(parent_->GetVar(VAR_ORIGIN).GetPtr()));
            if (origin && origin->GetShowPopup())
                ShowPopup(true);
        }
        return;
    }
    // Reached when this popup is already open or this menu has none. Hovering a plain item in a
    // bar closes a neighbour's open popup.
    if (sibling && sibling != this)
        sibling->ShowPopup(false);
}

void Menu::SetPopup(UIElement* popup)
{
    if (popup == this)
        return;
    if (popup && popup->GetType() != WINDOW_TYPE)
        return;
    // The old popup is hidden only when the popup is cleared.
    if (popup_ && !popup)
        ShowPopup(false);
    popup_ = popup;
    if (popup_)
        popup_->Remove();
}

void Menu::SetAccelerator(int key, int qualifiers)
{
    acceleratorKey_ = key;
    acceleratorQualifiers_ = qualifiers;
    // The subscription is global and exists only while a key is set.
    if (key)
        SubscribeToEvent(E_KEYDOWN, MORVEK_HANDLER(Menu, HandleKeyDown));
    else
        UnsubscribeFromEvent(E_KEYDOWN);
}

void Menu::ShowPopup(bool enable)
{
    if (!popup_)
        return;
    // Handlers of the events below may release the last outside reference to this menu or its popup. From the
    // destructor there is no reference left to hold.
    SharedPtr<Menu> self(Refs() > 0 ? this : nullptr);
    SharedPtr<UIElement> popup(popup_);
    Window* window = static_cast<Window*>(popup.Get());

    if (enable)
    {
        OnPopupShow();
        popup->SetVar(VAR_ORIGIN, this);
        window->SetModal(true);
        // Screen coordinates: a menu at (100, 20) with offset (0, 24) puts the popup at (100, 44).
        popup->SetPosition(GetScreenPosition() + popupOffset_);
        popup->SetVisible(true);
        popup->SetPriority(POPUP_PRIORITY);
    }
    else
    {
        OnPopupHide();
        // Nested popups close first.
        PODVector<UIElement*> descendants;
        // The search is recursive, so menus at every depth inside the popup close before this
        // popup stops being modal.
        popup->GetChildren(descendants, true);
        for (UIElement* element : descendants)
        {
            if (element->IsInstanceOf<Menu>())
                static_cast<Menu*>(element)->ShowPopup(false);
        }
        window->SetModal(false);
        popup->GetVars().Erase(VAR_ORIGIN);
        popup->SetVisible(false);
        popup->Remove();
    }

    // The variable mirrors showPopup_ so that FindOpenSibling can read it on any child without a
    // cast.
    SetVar(VAR_SHOWPOPUP, enable);
    showPopup_ = enable;
    SetSelected(enable);
}

void Menu::Activate()
{
    autoPopup_ = false;
    // Handlers of the events sent from ShowPopup may destroy this menu; the weak pointer detects
    // that before the menu is touched again.
    WeakPtr<Menu> self(this);
    ShowPopup(!showPopup_);
    // MenuSelected goes out for an item without a popup or when a popup has just opened; closing a
    // popup sends nothing.
    if (self && (!popup_ || showPopup_))
    {
        VariantMap& eventData = GetEventDataMap();
        eventData[MenuSelected::P_ELEMENT] = this;
        SendEvent(E_MENUSELECTED, eventData);
    }
}

void Menu::HandlePressedReleased(StringHash eventType, VariantMap& /*eventData*/)
{
    // A menu with a popup opens on the press, an item is chosen on the release.
    if (eventType == E_PRESSED ? !popup_ : popup_.NotNull())
        return;
    Activate();
}

void Menu::HandleFocusOrClick(StringHash eventType, VariantMap& eventData)
{
    if (!popup_ || !showPopup_)
        return;
    // A focus change caused by a click is left to the click event, so the same click is not
    // handled twice.
    if (eventType == E_FOCUSCHANGED && eventData[FocusChanged::P_CLICKEDELEMENT].GetPtr())
        return;

    UI* ui = GetSubsystem<UI>();
    UIElement* root = GetRoot();
    UIElement* modalRoot = ui ? ui->GetRootModalElement() : nullptr;
    auto* element = static_cast<UIElement*>(eventData[UIMouseClick::P_ELEMENT].GetPtr());
    // Walks up from the clicked element. Reaching this menu or its popup keeps the popup open; a
    // null element, including a click on nothing, ends the walk and closes it.
    while (element)
    {
        if (element == this || element == popup_)
            return;
        UIElement* parent = element->GetParent();
        // A popup hangs from a root: the walk goes on at the menu that opened it.
        if (parent && (parent == root || parent == modalRoot))
            element = static_cast<UIElement*>(element->GetVar(VAR_ORIGIN).GetPtr());
        else
            element = parent;
    }
    ShowPopup(false);
}

void Menu::HandleKeyDown(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!IsEnabled())
        return;
    if (eventData[KeyDown::P_KEY].GetInt() != acceleratorKey_)
        return;
    // QUAL_ANY skips the qualifier comparison; any other value must match exactly, so Ctrl+Shift
    // does not match an accelerator set to Ctrl alone.
    if (acceleratorQualifiers_ != QUAL_ANY && eventData[KeyDown::P_QUALIFIERS].GetInt() != acceleratorQualifiers_)
        return;
    if (eventData[KeyDown::P_REPEAT].GetBool())
        return;
    UI* ui = GetSubsystem<UI>();
    // While any modal element exists, an open popup included, the key does nothing.
    if (ui && ui->HasModalElement())
        return;
    Activate();
}

Menu* Menu::FindOpenSibling() const
{
    if (!parent_)
        return nullptr;
    for (const SharedPtr<UIElement>& child : parent_->GetChildren())
    {
        // The variable is checked before the type. The first match wins and can be this menu
        // itself.
        if (child->GetVar(VAR_SHOWPOPUP).GetBool() && child->IsInstanceOf<Menu>())
            return static_cast<Menu*>(child.Get());
    }
    return nullptr;
}

}
