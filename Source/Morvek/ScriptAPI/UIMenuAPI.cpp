// Script classes of the menu and drop-down list widgets of the UI area.
#include <Morvek/ScriptAPI/UIAPITemplates.h>
#include <Morvek/UI/DropDownList.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/Menu.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

CScriptArray* DropDownListGetItems(const DropDownList* list)
{
    // The declaration at GetItems returns "Array<UIElement@>@" without "+". The array's reference
    // that VectorToHandleArray returns therefore passes to the script rather than being added
    // again.
    return VectorToHandleArray(list->GetItems(), "Array<UIElement@>");
}

}

// Step 15. BindButtonMembers supplies the UIElement, BorderImage and Button members, and the rows
// below add the popup and accelerator members.
void BindMenu(asIScriptEngine* engine)
{
    BindButtonMembers<Menu>(engine, "Menu");
    const char* n = "Menu";
    // SetPopupOffset is overloaded, so asMETHODPR picks the (int, int) form here and the
    // IntVector2 form for the popupOffset property below.
    engine->RegisterObjectMethod(n, "void SetPopupOffset(int, int)", asMETHODPR(Menu, SetPopupOffset, (int, int), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetAccelerator(int, int)", asMETHOD(Menu, SetAccelerator), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_popup(UIElement@+)", asMETHOD(Menu, SetPopup), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "UIElement@+ get_popup() const", asMETHOD(Menu, GetPopup), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_popupOffset(const IntVector2&in)",
        asMETHODPR(Menu, SetPopupOffset, (const IntVector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const IntVector2& get_popupOffset() const", asMETHOD(Menu, GetPopupOffset),
        asCALL_THISCALL);
    // The property setter is ShowPopup, not a Set-named member, and get_showPopup reads back
    // through GetShowPopup.
    engine->RegisterObjectMethod(n, "void set_showPopup(bool)", asMETHOD(Menu, ShowPopup), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_showPopup() const", asMETHOD(Menu, GetShowPopup), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_acceleratorKey() const", asMETHOD(Menu, GetAcceleratorKey),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_acceleratorQualifiers() const", asMETHOD(Menu, GetAcceleratorQualifiers),
        asCALL_THISCALL);
}

// Step 17. get_listView returns a "ListView" handle, so step 11 must have run first.
void BindDropDownList(asIScriptEngine* engine)
{
    BindButtonMembers<DropDownList>(engine, "DropDownList");
    const char* n = "DropDownList";
    // This row and the showPopup, getPopup and accelerator rows take Menu's member pointers, so
    // they act on the DropDownList through its Menu part.
    engine->RegisterObjectMethod(n, "void SetAccelerator(int, int)", asMETHOD(Menu, SetAccelerator), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void AddItem(UIElement@+)", asMETHOD(DropDownList, AddItem), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void InsertItem(uint, UIElement@+)", asMETHOD(DropDownList, InsertItem),
        asCALL_THISCALL);
    // RemoveItem has two overloads, one by handle and one by index. asMETHODPR names each C++
    // overload, and scripts choose between them by argument type.
    engine->RegisterObjectMethod(n, "void RemoveItem(UIElement@+)",
        asMETHODPR(DropDownList, RemoveItem, (UIElement*), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveItem(uint)", asMETHODPR(DropDownList, RemoveItem, (unsigned), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveAllItems()", asMETHOD(DropDownList, RemoveAllItems), asCALL_THISCALL);
    // Goes through the wrapper above, which converts the item vector into a script array.
    engine->RegisterObjectMethod(n, "Array<UIElement@>@ GetItems() const", asFUNCTION(DropDownListGetItems),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_showPopup(bool)", asMETHOD(Menu, ShowPopup), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_showPopup() const", asMETHOD(Menu, GetShowPopup), asCALL_THISCALL);
    // selection is a single index; a script reads the chosen element itself through selectedItem.
    engine->RegisterObjectMethod(n, "void set_selection(uint)", asMETHOD(DropDownList, SetSelection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_selection() const", asMETHOD(DropDownList, GetSelection),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_resizePopup(bool)", asMETHOD(DropDownList, SetResizePopup),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_resizePopup() const", asMETHOD(DropDownList, GetResizePopup),
        asCALL_THISCALL);
    // A plain method, not a property: scripts see the list view, not the popup, as the list's part.
    engine->RegisterObjectMethod(n, "UIElement@+ getPopup() const", asMETHOD(Menu, GetPopup), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_acceleratorKey() const", asMETHOD(Menu, GetAcceleratorKey),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_acceleratorQualifiers() const", asMETHOD(Menu, GetAcceleratorQualifiers),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numItems() const", asMETHOD(DropDownList, GetNumItems), asCALL_THISCALL);
    // An indexed property: scripts write list.items[i], which calls GetItem(i).
    engine->RegisterObjectMethod(n, "UIElement@+ get_items(uint) const", asMETHOD(DropDownList, GetItem),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "UIElement@+ get_selectedItem() const", asMETHOD(DropDownList, GetSelectedItem),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "ListView@+ get_listView() const", asMETHOD(DropDownList, GetListView),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "UIElement@+ get_placeholder() const", asMETHOD(DropDownList, GetPlaceholder),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_placeholderText(const String&in)",
        asMETHOD(DropDownList, SetPlaceholderText), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_placeholderText() const",
        asMETHOD(DropDownList, GetPlaceholderText), asCALL_THISCALL);
}

}
