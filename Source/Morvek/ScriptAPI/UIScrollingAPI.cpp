// Script classes of the slider, scroll bar, scroll view and list view widgets of the UI area.
#include <Morvek/ScriptAPI/UIAPITemplates.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/ScrollBar.h>
#include <Morvek/UI/Slider.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// A null array leaves the selection as it is; otherwise the selection becomes exactly the array's indices.
void ListViewSetSelections(CScriptArray* indices, ListView* list)
{
    if (!indices)
        return;
    // ArrayToPODVector copies the script's uint elements into a vector, and SetSelections receives
    // it whole, so an empty array passes an empty vector.
    list->SetSelections(ArrayToPODVector<unsigned>(indices));
}

CScriptArray* ListViewGetItems(const ListView* list)
{
    // The array is built from GetItems on each call, so adding to it does not add items to the
    // list.
    return VectorToHandleArray(list->GetItems(), "Array<UIElement@>");
}

CScriptArray* ListViewGetSelections(const ListView* list)
{
    // Selections are plain indices, so VectorToArray fills an "Array<uint>" by value rather than
    // with handles.
    return VectorToArray(list->GetSelections(), "Array<uint>");
}

CScriptArray* ListViewGetSelectedItems(const ListView* list)
{
    // Same conversion as ListViewGetItems, limited to the elements GetSelectedItems returns.
    return VectorToHandleArray(list->GetSelectedItems(), "Array<UIElement@>");
}

// The members a list view shares with the scroll view, registered on either class name and bound to ScrollView.
template <class T> void RegisterScrollViewMethods(asIScriptEngine* engine, const char* n)
{
    // Each row takes T's own member pointers, so the same rows serve both ScrollView and ListView.
    // SetViewPosition is overloaded, so asMETHODPR picks the IntVector2 form here, and each class
    // registers the (int, int) form itself.
    engine->RegisterObjectMethod(n, "void set_viewPosition(const IntVector2&in)",
        asMETHODPR(T, SetViewPosition, (const IntVector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const IntVector2& get_viewPosition() const", asMETHOD(T, GetViewPosition),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "UIElement@+ get_contentElement() const", asMETHOD(T, GetContentElement),
        asCALL_THISCALL);
    // The scroll bar getters return "ScrollBar" handles and get_scrollPanel returns a
    // "BorderImage" one, so steps 9 and 3 must run before either class.
    engine->RegisterObjectMethod(n, "ScrollBar@+ get_horizontalScrollBar() const", asMETHOD(T, GetHorizontalScrollBar),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "ScrollBar@+ get_verticalScrollBar() const", asMETHOD(T, GetVerticalScrollBar),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "BorderImage@+ get_scrollPanel() const", asMETHOD(T, GetScrollPanel),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_scrollBarsAutoVisible(bool)", asMETHOD(T, SetScrollBarsAutoVisible),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_scrollBarsAutoVisible() const", asMETHOD(T, GetScrollBarsAutoVisible),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_scrollStep(float)", asMETHOD(T, SetScrollStep), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_scrollStep() const", asMETHOD(T, GetScrollStep), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_pageStep(float)", asMETHOD(T, SetPageStep), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_pageStep() const", asMETHOD(T, GetPageStep), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_scrollDeceleration(float)", asMETHOD(T, SetScrollDeceleration),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_scrollDeceleration() const", asMETHOD(T, GetScrollDeceleration),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_scrollSnapEpsilon(float)", asMETHOD(T, SetScrollSnapEpsilon),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_scrollSnapEpsilon() const", asMETHOD(T, GetScrollSnapEpsilon),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_autoDisableChildren(bool)", asMETHOD(T, SetAutoDisableChildren),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_autoDisableChildren() const", asMETHOD(T, GetAutoDisableChildren),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_autoDisableThreshold(float)", asMETHOD(T, SetAutoDisableThreshold),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_autoDisableThreshold() const", asMETHOD(T, GetAutoDisableThreshold),
        asCALL_THISCALL);
}

}

// Step 8: the BorderImage family, then the slider members. The orientation rows name
// "Orientation", which this routine does not register, so that type must already exist.
void BindSlider(asIScriptEngine* engine)
{
    BindBorderImageMembers<Slider>(engine, "Slider");
    const char* n = "Slider";
    engine->RegisterObjectMethod(n, "void ChangeValue(float)", asMETHOD(Slider, ChangeValue), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_orientation(Orientation)", asMETHOD(Slider, SetOrientation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Orientation get_orientation() const", asMETHOD(Slider, GetOrientation),
        asCALL_THISCALL);
    // range and value are separate properties. This binding does no clamping of its own, so any
    // limit comes from Slider.
    engine->RegisterObjectMethod(n, "void set_range(float)", asMETHOD(Slider, SetRange), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_range() const", asMETHOD(Slider, GetRange), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_value(float)", asMETHOD(Slider, SetValue), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_value() const", asMETHOD(Slider, GetValue), asCALL_THISCALL);
    // The knob comes back as a "BorderImage" handle, the type registered at step 3.
    engine->RegisterObjectMethod(n, "BorderImage@+ get_knob() const", asMETHOD(Slider, GetKnob), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_repeatRate(float)", asMETHOD(Slider, SetRepeatRate), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_repeatRate() const", asMETHOD(Slider, GetRepeatRate), asCALL_THISCALL);
}

// Step 9 gives only the UIElement family, without the BorderImage members and with no cast with
// "Slider" or "Button". get_backButton, get_forwardButton and get_slider need steps 5 and 8 to
// have run before it.
void BindScrollBar(asIScriptEngine* engine)
{
    BindUIElementMembers<ScrollBar>(engine, "ScrollBar", false);
    const char* n = "ScrollBar";
    engine->RegisterObjectMethod(n, "void ChangeValue(float)", asMETHOD(ScrollBar, ChangeValue), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void StepBack()", asMETHOD(ScrollBar, StepBack), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void StepForward()", asMETHOD(ScrollBar, StepForward), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_orientation(Orientation)", asMETHOD(ScrollBar, SetOrientation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Orientation get_orientation() const", asMETHOD(ScrollBar, GetOrientation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_range(float)", asMETHOD(ScrollBar, SetRange), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_range() const", asMETHOD(ScrollBar, GetRange), asCALL_THISCALL);
    // As with Slider, the range and value setters go straight to ScrollBar's members with no check
    // here.
    engine->RegisterObjectMethod(n, "void set_value(float)", asMETHOD(ScrollBar, SetValue), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_value() const", asMETHOD(ScrollBar, GetValue), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_scrollStep(float)", asMETHOD(ScrollBar, SetScrollStep), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_scrollStep() const", asMETHOD(ScrollBar, GetScrollStep),
        asCALL_THISCALL);
    // stepFactor is a property of its own beside scrollStep. effectiveScrollStep below has no
    // setter and is read-only to scripts.
    engine->RegisterObjectMethod(n, "void set_stepFactor(float)", asMETHOD(ScrollBar, SetStepFactor), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_stepFactor() const", asMETHOD(ScrollBar, GetStepFactor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_effectiveScrollStep() const",
        asMETHOD(ScrollBar, GetEffectiveScrollStep), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Button@+ get_backButton() const", asMETHOD(ScrollBar, GetBackButton),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Button@+ get_forwardButton() const", asMETHOD(ScrollBar, GetForwardButton),
        asCALL_THISCALL);
    // get_slider hands out a "Slider" handle, which gives scripts the knob and range members
    // registered at step 8.
    engine->RegisterObjectMethod(n, "Slider@+ get_slider() const", asMETHOD(ScrollBar, GetSlider), asCALL_THISCALL);
}

// Step 10: the UIElement family, then the view position and scroll bar members, with the rows
// shared with ListView added last.
void BindScrollView(asIScriptEngine* engine)
{
    BindUIElementMembers<ScrollView>(engine, "ScrollView", false);
    const char* n = "ScrollView";
    // The (int, int) overload of SetViewPosition. The IntVector2 form is the viewPosition property
    // among the shared rows.
    engine->RegisterObjectMethod(n, "void SetViewPosition(int, int)",
        asMETHODPR(ScrollView, SetViewPosition, (int, int), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetScrollBarsVisible(bool, bool)", asMETHOD(ScrollView, SetScrollBarsVisible),
        asCALL_THISCALL);
    // Only ScrollView gets a contentElement setter. ListView shares the getter through
    // RegisterScrollViewMethods but has no setter.
    engine->RegisterObjectMethod(n, "void set_contentElement(UIElement@+)", asMETHOD(ScrollView, SetContentElement),
        asCALL_THISCALL);
    RegisterScrollViewMethods<ScrollView>(engine, n);
}

// Step 11 registers "HighlightMode" itself, before any row that names it in a declaration.
// Registering the highlightMode rows before the enum would leave their declarations naming an
// unknown type.
void BindListView(asIScriptEngine* engine)
{
    // Each pair gives a script name and the C++ value it maps to.
    const EnumValue highlightModes[] = {{"HM_NEVER", HM_NEVER}, {"HM_FOCUS", HM_FOCUS}, {"HM_ALWAYS", HM_ALWAYS}};
    RegisterEnumValues(engine, "HighlightMode", highlightModes);
    // ListView is bound with the UIElement family, and the only casts registered are with
    // "UIElement", not "ScrollView". The shared scroll rows are added separately below.
    BindUIElementMembers<ListView>(engine, "ListView", false);
    const char* n = "ListView";
    engine->RegisterObjectMethod(n, "void SetViewPosition(int, int)",
        asMETHODPR(ListView, SetViewPosition, (int, int), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetScrollBarsVisible(bool, bool)", asMETHOD(ListView, SetScrollBarsVisible),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void AddItem(UIElement@+)", asMETHOD(ListView, AddItem), asCALL_THISCALL);
    // The third parameter, named arg2 in the declaration, defaults to a null handle, so
    // InsertItem(i, item) passes null for it.
    engine->RegisterObjectMethod(n, "void InsertItem(uint, UIElement@+, UIElement@+ arg2 = null)",
        asMETHOD(ListView, InsertItem), asCALL_THISCALL);
    // RemoveItem(item) passes index 0. RemoveItem(5) picks the uint overload below, since an
    // integer does not convert to a handle.
    engine->RegisterObjectMethod(n, "void RemoveItem(UIElement@+, uint index = 0)",
        asMETHODPR(ListView, RemoveItem, (UIElement*, unsigned), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveItem(uint)", asMETHODPR(ListView, RemoveItem, (unsigned), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveAllItems()", asMETHOD(ListView, RemoveAllItems), asCALL_THISCALL);
    // AddSelection, RemoveSelection and ToggleSelection each take one item index, whereas
    // SetSelections below replaces the whole set.
    engine->RegisterObjectMethod(n, "void AddSelection(uint)", asMETHOD(ListView, AddSelection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveSelection(uint)", asMETHOD(ListView, RemoveSelection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void ToggleSelection(uint)", asMETHOD(ListView, ToggleSelection), asCALL_THISCALL);
    // ChangeSelection takes a signed step and a bool, unlike the index-based rows around it.
    engine->RegisterObjectMethod(n, "void ChangeSelection(int, bool)", asMETHOD(ListView, ChangeSelection),
        asCALL_THISCALL);
    // Bound to the free function with the object last, because the script array must be converted
    // first.
    engine->RegisterObjectMethod(n, "void SetSelections(Array<uint>@+)", asFUNCTION(ListViewSetSelections),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void ClearSelection()", asMETHOD(ListView, ClearSelection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void CopySelectedItemsToClipboard()",
        asMETHOD(ListView, CopySelectedItemsToClipboard), asCALL_THISCALL);
    // The third flag defaults to false, so Expand(i, b) is Expand(i, b, false). ToggleExpand
    // likewise defaults its flag to false.
    engine->RegisterObjectMethod(n, "void Expand(uint, bool, bool arg2 = false)", asMETHOD(ListView, Expand),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void ToggleExpand(uint, bool arg1 = false)", asMETHOD(ListView, ToggleExpand),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool IsSelected(uint) const", asMETHOD(ListView, IsSelected), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool IsExpanded(uint) const", asMETHOD(ListView, IsExpanded), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Array<UIElement@>@ GetItems() const", asFUNCTION(ListViewGetItems),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "uint FindItem(UIElement@+)", asMETHOD(ListView, FindItem), asCALL_THISCALL);
    // The same scroll rows as ScrollView, here bound to ListView's members.
    RegisterScrollViewMethods<ListView>(engine, n);
    engine->RegisterObjectMethod(n, "uint get_numItems() const", asMETHOD(ListView, GetNumItems), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "UIElement@+ get_items(uint) const", asMETHOD(ListView, GetItem), asCALL_THISCALL);
    // selection is one index, while selections is the whole set as an array; each get_selections
    // call builds a new array through the wrapper.
    engine->RegisterObjectMethod(n, "void set_selection(uint)", asMETHOD(ListView, SetSelection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_selection() const", asMETHOD(ListView, GetSelection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Array<uint>@ get_selections() const", asFUNCTION(ListViewGetSelections),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "UIElement@+ get_selectedItem() const", asMETHOD(ListView, GetSelectedItem),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Array<UIElement@>@ get_selectedItems() const",
        asFUNCTION(ListViewGetSelectedItems), asCALL_CDECL_OBJLAST);
    // Typed with the "HighlightMode" enum registered at the start of this routine.
    engine->RegisterObjectMethod(n, "void set_highlightMode(HighlightMode)", asMETHOD(ListView, SetHighlightMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "HighlightMode get_highlightMode() const", asMETHOD(ListView, GetHighlightMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_multiselect(bool)", asMETHOD(ListView, SetMultiselect), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_multiselect() const", asMETHOD(ListView, GetMultiselect),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_hierarchyMode(bool)", asMETHOD(ListView, SetHierarchyMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_hierarchyMode() const", asMETHOD(ListView, GetHierarchyMode),
        asCALL_THISCALL);
    // baseIndent is a signed int, unlike the uint indices elsewhere in this class.
    engine->RegisterObjectMethod(n, "void set_baseIndent(int)", asMETHOD(ListView, SetBaseIndent), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_baseIndent() const", asMETHOD(ListView, GetBaseIndent), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_clearSelectionOnDefocus(bool)",
        asMETHOD(ListView, SetClearSelectionOnDefocus), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_clearSelectionOnDefocus() const",
        asMETHOD(ListView, GetClearSelectionOnDefocus), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_selectOnClickEnd(bool)", asMETHOD(ListView, SetSelectOnClickEnd),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_selectOnClickEnd() const", asMETHOD(ListView, GetSelectOnClickEnd),
        asCALL_THISCALL);
}

}
