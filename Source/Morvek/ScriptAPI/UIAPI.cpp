// The UI area of the script API: its entry with the steps in order, the UI enums and drag-and-drop constants,
// the UIElement, BorderImage and Button member tables and the UI subsystem class.
#include <Morvek/Foundation/TypeNameHint.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>
#include <Morvek/ScriptAPI/UIAPITemplates.h>
#include <Morvek/UI/UI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

/// A method of a table: the declaration, the bound function and its convention.
struct UIMethod
{
    // This is the AngelScript declaration. A set_ or get_ prefix in it makes the entry a property
    // accessor on the script side.
    const char* declaration_;
    // This is built with asMETHOD, asMETHODPR or asFUNCTION and must agree with callConv_.
    asSFuncPtr function_;
    // Use asCALL_THISCALL for member functions and asCALL_CDECL_OBJLAST for adapters that take the
    // object as their last parameter.
    asDWORD callConv_;
};

// Registers the rows in table order. N comes from the array reference, so a table needs no
// separate count.
template <size_t N> void RegisterMethods(asIScriptEngine* engine, const char* className, const UIMethod (&methods)[N])
{
    // Each row is registered on className exactly as declared, with no filtering, unlike the
    // reduced-set check in RegisterUIElementMethods.
    for (const UIMethod& method : methods)
        engine->RegisterObjectMethod(className, method.declaration_, method.function_, method.callConv_);
}

// UIElement adapters take the script object last.

bool ElementLoadXMLFile(File* file, UIElement* element) { return file && element->LoadXML(*file); }

// No null check is needed here: the buffer arrives as a C++ reference, unlike the File handle,
// which the overload above tests before dereferencing.
bool ElementLoadXMLBuffer(VectorBuffer& buffer, UIElement* element) { return element->LoadXML(buffer); }

/// The root of a layout document, which must be named "element"; null otherwise or without a document.
XMLElement LayoutRoot(XMLFile* file) { return file ? file->GetRoot("element") : XMLElement(); }

// A null file, or a root with a different name, returns false before the element is touched. The
// third argument of LoadXML is fixed to false here, while the XMLElement overload lets scripts
// pass it as arg2.
bool ElementLoadXMLDocument(XMLFile* file, XMLFile* styleFile, UIElement* element)
{
    const XMLElement root = LayoutRoot(file);
    return root && element->LoadXML(root, styleFile, false);
}

// Loads the document's root as a child of this element. It follows the same null and root-name
// rules as ElementLoadXMLDocument.
bool ElementLoadChildXMLDocument(XMLFile* file, XMLFile* styleFile, UIElement* element)
{
    const XMLElement root = LayoutRoot(file);
    return root && element->LoadChildXML(root, styleFile, false);
}

// A null file gives false. The script declaration supplies a tab as the default indentation.
bool ElementSaveXMLFile(File* file, const String& indentation, const UIElement* element)
{
    return file && element->SaveXML(*file, indentation);
}

// Same as the File form but without a null test, since the buffer is a reference.
bool ElementSaveXMLBuffer(VectorBuffer& buffer, const String& indentation, const UIElement* element)
{
    return element->SaveXML(buffer, indentation);
}

UIElement* ElementCreateChild(const String& type, const String& name, unsigned index, UIElement* element)
{
    // A type that does not exist is reported by the name the script gave.
    const TypeNameHint named(type);
    // named stays alive until the function returns, so it is in scope while CreateChild runs with
    // the hashed type. The script defaults are an empty name and M_MAX_UNSIGNED as the index.
    return element->CreateChild(StringHash(type), name, index);
}

// Scripts pass string hashes by reference, the element takes them by value.
UIElement* ElementGetChildByVar(const StringHash& key, const Variant& value, bool recursive, const UIElement* element)
{
    // The Variant value defaults to an empty Variant() in the script declaration. recursive is
    // passed through unchanged.
    return element->GetChild(key, value, recursive);
}

const Variant& ElementGetVar(const StringHash& key, const UIElement* element) { return element->GetVar(key); }

// The children are gathered into a temporary vector and then copied into a new script array of
// handles.
CScriptArray* ElementGetChildren(bool recursive, const UIElement* element)
{
    PODVector<UIElement*> children;
    element->GetChildren(children, recursive);
    // The array type name here matches the return type in the GetChildren declaration.
    return VectorToHandleArray(children, "Array<UIElement@>");
}

/// An empty name applies the style named after the element's type.
void ElementSetStyle(const String& styleName, UIElement* element)
{
    if (styleName.Empty())
        element->SetStyleAuto();
    else
        element->SetStyle(styleName);
}

// The argument true is fixed here because the script property takes no arguments.
XMLFile* ElementGetDefaultStyle(const UIElement* element) { return element->GetDefaultStyle(true); }

// numChildren and numAllChildren are the false and true forms of GetNumChildren. That method is
// also bound directly as GetNumChildren(bool) in the table.
unsigned ElementGetNumChildren(const UIElement* element) { return element->GetNumChildren(false); }

unsigned ElementGetNumAllChildren(const UIElement* element) { return element->GetNumChildren(true); }

// The property setter always appends by passing M_MAX_UNSIGNED as the index, the same default that
// the SetParent method declares.
void ElementSetParent(UIElement* parent, UIElement* element) { element->SetParent(parent, M_MAX_UNSIGNED); }

/// A UIElement row with whether it belongs to the reduced set, which leaves out what a free-positioned image with
/// a position of its own (Sprite) has no use for.
struct UIElementMethod
{
    // Same meaning as in UIMethod.
    const char* declaration_;
    asSFuncPtr function_;
    asDWORD callConv_;
    // True rows are registered for both sets; false rows only when the full set is asked for.
    bool reducedSet_;
};

// Returns the table and writes its length to count. The function-local static array is built on
// the first call and shared by every later call, so the asSFuncPtr values are made only once.
const UIElementMethod* UIElementMethods(size_t& count)
{
    static const UIElementMethod methods[] = {
        {"bool LoadXML(const XMLElement&in, XMLFile@+, bool arg2 = false)",
            asMETHODPR(UIElement, LoadXML, (const XMLElement&, XMLFile*, bool), bool), asCALL_THISCALL, true},
        {"bool LoadXML(File@+)", asFUNCTION(ElementLoadXMLFile), asCALL_CDECL_OBJLAST, true},
        {"bool LoadXML(VectorBuffer&)", asFUNCTION(ElementLoadXMLBuffer), asCALL_CDECL_OBJLAST, true},
        {"bool LoadXML(XMLFile@+, XMLFile@+)", asFUNCTION(ElementLoadXMLDocument), asCALL_CDECL_OBJLAST, true},
        {"bool LoadChildXML(const XMLElement&in, XMLFile@+ arg1 = null, bool arg2 = false)",
            asMETHOD(UIElement, LoadChildXML), asCALL_THISCALL, true},
        {"bool LoadChildXML(XMLFile@+, XMLFile@+ arg1 = null)", asFUNCTION(ElementLoadChildXMLDocument),
            asCALL_CDECL_OBJLAST, true},
        {"bool SaveXML(File@+, const String&in indentation = \"\\t\")", asFUNCTION(ElementSaveXMLFile),
            asCALL_CDECL_OBJLAST, true},
        {"bool SaveXML(VectorBuffer&, const String&in indentation = \"\\t\")", asFUNCTION(ElementSaveXMLBuffer),
            asCALL_CDECL_OBJLAST, true},
        {"bool SetStyle(const XMLElement&in)", asMETHODPR(UIElement, SetStyle, (const XMLElement&), bool),
            asCALL_THISCALL, true},
        {"bool SetStyle(const String&in, XMLFile@+ arg1 = null)",
            asMETHODPR(UIElement, SetStyle, (const String&, XMLFile*), bool), asCALL_THISCALL, true},
        {"bool SetStyleAuto(XMLFile@+ arg0 = null)", asMETHOD(UIElement, SetStyleAuto), asCALL_THISCALL, true},
        {"void SetPosition(int, int)", asMETHODPR(UIElement, SetPosition, (int, int), void), asCALL_THISCALL, false},
        {"void SetSize(int, int)", asMETHODPR(UIElement, SetSize, (int, int), void), asCALL_THISCALL, true},
        {"void SetMinSize(int, int)", asMETHODPR(UIElement, SetMinSize, (int, int), void), asCALL_THISCALL, true},
        {"void SetMaxSize(int, int)", asMETHODPR(UIElement, SetMaxSize, (int, int), void), asCALL_THISCALL, true},
        {"void SetFixedSize(int, int)", asMETHODPR(UIElement, SetFixedSize, (int, int), void), asCALL_THISCALL, true},
        {"void SetFixedWidth(int)", asMETHOD(UIElement, SetFixedWidth), asCALL_THISCALL, true},
        {"void SetFixedHeight(int)", asMETHOD(UIElement, SetFixedHeight), asCALL_THISCALL, true},
        {"void SetAlignment(HorizontalAlignment, VerticalAlignment)", asMETHOD(UIElement, SetAlignment),
            asCALL_THISCALL, true},
        {"void SetLayout(LayoutMode, int spacing = 0, const IntRect& border = IntRect(0, 0, 0, 0))",
            asMETHOD(UIElement, SetLayout), asCALL_THISCALL, false},
        {"void UpdateLayout()", asMETHOD(UIElement, UpdateLayout), asCALL_THISCALL, false},
        {"void DisableLayoutUpdate()", asMETHOD(UIElement, DisableLayoutUpdate), asCALL_THISCALL, false},
        {"void EnableLayoutUpdate()", asMETHOD(UIElement, EnableLayoutUpdate), asCALL_THISCALL, false},
        {"void BringToFront()", asMETHOD(UIElement, BringToFront), asCALL_THISCALL, true},
        {"UIElement@+ CreateChild(const String&in, const String&in name = String(), uint index = M_MAX_UNSIGNED)",
            asFUNCTION(ElementCreateChild), asCALL_CDECL_OBJLAST, true},
        {"bool AddChild(UIElement@+)", asMETHOD(UIElement, AddChild), asCALL_THISCALL, true},
        {"bool InsertChild(uint, UIElement@+)", asMETHOD(UIElement, InsertChild), asCALL_THISCALL, true},
        {"void RemoveChild(UIElement@+, uint arg1 = 0)", asMETHOD(UIElement, RemoveChild), asCALL_THISCALL, true},
        {"void RemoveChild(uint)", asMETHOD(UIElement, RemoveChildAtIndex), asCALL_THISCALL, true},
        {"void RemoveAllChildren()", asMETHOD(UIElement, RemoveAllChildren), asCALL_THISCALL, true},
        {"void Remove()", asMETHOD(UIElement, Remove), asCALL_THISCALL, true},
        {"uint FindChild(UIElement@+) const", asMETHOD(UIElement, FindChild), asCALL_THISCALL, true},
        {"bool SetParent(UIElement@+, uint index = M_MAX_UNSIGNED)", asMETHOD(UIElement, SetParent), asCALL_THISCALL,
            true},
        {"UIElement@+ GetChild(const String&in, bool recursive = false) const",
            asMETHODPR(UIElement, GetChild, (const String&, bool) const, UIElement*), asCALL_THISCALL, true},
        {"UIElement@+ GetChild(const StringHash&in, const Variant&in value = Variant(), bool recursive = false) const",
            asFUNCTION(ElementGetChildByVar), asCALL_CDECL_OBJLAST, true},
        {"Array<UIElement@>@ GetChildren(bool recursive = false) const", asFUNCTION(ElementGetChildren),
            asCALL_CDECL_OBJLAST, true},
        {"UIElement@+ GetElementEventSender() const", asMETHOD(UIElement, GetElementEventSender), asCALL_THISCALL,
            true},
        {"const Variant& GetVar(const StringHash&in)", asFUNCTION(ElementGetVar), asCALL_CDECL_OBJLAST, true},
        {"IntVector2 ScreenToElement(const IntVector2&in)", asMETHOD(UIElement, ScreenToElement), asCALL_THISCALL,
            false},
        {"IntVector2 ElementToScreen(const IntVector2&in)", asMETHOD(UIElement, ElementToScreen), asCALL_THISCALL,
            false},
        {"bool IsInside(IntVector2, bool)", asMETHOD(UIElement, IsInside), asCALL_THISCALL, false},
        {"bool IsInsideCombined(IntVector2, bool)", asMETHOD(UIElement, IsInsideCombined), asCALL_THISCALL, false},
        {"void set_style(const String&in)", asFUNCTION(ElementSetStyle), asCALL_CDECL_OBJLAST, true},
        {"const String& get_style() const", asMETHOD(UIElement, GetAppliedStyle), asCALL_THISCALL, true},
        {"void set_name(const String&in)", asMETHOD(UIElement, SetName), asCALL_THISCALL, true},
        {"const String& get_name() const", asMETHOD(UIElement, GetName), asCALL_THISCALL, true},
        {"void set_position(const IntVector2&in)", asMETHODPR(UIElement, SetPosition, (const IntVector2&), void),
            asCALL_THISCALL, false},
        {"const IntVector2& get_position() const", asMETHOD(UIElement, GetPosition), asCALL_THISCALL, false},
        {"void set_size(const IntVector2&in)", asMETHODPR(UIElement, SetSize, (const IntVector2&), void),
            asCALL_THISCALL, true},
        {"const IntVector2& get_size() const", asMETHOD(UIElement, GetSize), asCALL_THISCALL, true},
        {"void set_width(int)", asMETHOD(UIElement, SetWidth), asCALL_THISCALL, true},
        {"int get_width() const", asMETHOD(UIElement, GetWidth), asCALL_THISCALL, true},
        {"void set_height(int)", asMETHOD(UIElement, SetHeight), asCALL_THISCALL, true},
        {"int get_height() const", asMETHOD(UIElement, GetHeight), asCALL_THISCALL, true},
        {"void set_minSize(const IntVector2&in)", asMETHODPR(UIElement, SetMinSize, (const IntVector2&), void),
            asCALL_THISCALL, false},
        {"const IntVector2& get_minSize() const", asMETHOD(UIElement, GetMinSize), asCALL_THISCALL, false},
        {"void set_minWidth(int)", asMETHOD(UIElement, SetMinWidth), asCALL_THISCALL, false},
        {"int get_minWidth() const", asMETHOD(UIElement, GetMinWidth), asCALL_THISCALL, false},
        {"void set_minHeight(int)", asMETHOD(UIElement, SetMinHeight), asCALL_THISCALL, false},
        {"int get_minHeight() const", asMETHOD(UIElement, GetMinHeight), asCALL_THISCALL, false},
        {"void set_maxSize(const IntVector2&in)", asMETHODPR(UIElement, SetMaxSize, (const IntVector2&), void),
            asCALL_THISCALL, false},
        {"const IntVector2& get_maxSize() const", asMETHOD(UIElement, GetMaxSize), asCALL_THISCALL, false},
        {"void set_maxWidth(int)", asMETHOD(UIElement, SetMaxWidth), asCALL_THISCALL, false},
        {"int get_maxWidth() const", asMETHOD(UIElement, GetMaxWidth), asCALL_THISCALL, false},
        {"void set_maxHeight(int)", asMETHOD(UIElement, SetMaxHeight), asCALL_THISCALL, false},
        {"int get_maxHeight() const", asMETHOD(UIElement, GetMaxHeight), asCALL_THISCALL, false},
        {"bool get_fixedSize() const", asMETHOD(UIElement, IsFixedSize), asCALL_THISCALL, false},
        {"bool get_fixedWidth() const", asMETHOD(UIElement, IsFixedWidth), asCALL_THISCALL, false},
        {"bool get_fixedHeight() const", asMETHOD(UIElement, IsFixedHeight), asCALL_THISCALL, false},
        {"void set_horizontalAlignment(HorizontalAlignment)", asMETHOD(UIElement, SetHorizontalAlignment),
            asCALL_THISCALL, true},
        {"HorizontalAlignment get_horizontalAlignment() const", asMETHOD(UIElement, GetHorizontalAlignment),
            asCALL_THISCALL, true},
        {"void set_verticalAlignment(VerticalAlignment)", asMETHOD(UIElement, SetVerticalAlignment), asCALL_THISCALL,
            true},
        {"VerticalAlignment get_verticalAlignment() const", asMETHOD(UIElement, GetVerticalAlignment), asCALL_THISCALL,
            true},
        {"void set_clipBorder(const IntRect&in)", asMETHOD(UIElement, SetClipBorder), asCALL_THISCALL, false},
        {"const IntRect& get_clipBorder() const", asMETHOD(UIElement, GetClipBorder), asCALL_THISCALL, false},
        {"void set_color(const Color&in)", asMETHODPR(UIElement, SetColor, (const Color&), void), asCALL_THISCALL,
            true},
        {"void set_colors(Corner, const Color&in)", asMETHODPR(UIElement, SetColor, (Corner, const Color&), void),
            asCALL_THISCALL, true},
        {"const Color& get_colors(Corner) const", asMETHOD(UIElement, GetColor), asCALL_THISCALL, true},
        {"void set_priority(int)", asMETHOD(UIElement, SetPriority), asCALL_THISCALL, true},
        {"int get_priority() const", asMETHOD(UIElement, GetPriority), asCALL_THISCALL, true},
        {"void set_opacity(float)", asMETHOD(UIElement, SetOpacity), asCALL_THISCALL, true},
        {"float get_opacity() const", asMETHOD(UIElement, GetOpacity), asCALL_THISCALL, true},
        {"void set_bringToFront(bool)", asMETHOD(UIElement, SetBringToFront), asCALL_THISCALL, true},
        {"bool get_bringToFront() const", asMETHOD(UIElement, GetBringToFront), asCALL_THISCALL, true},
        {"void set_bringToBack(bool)", asMETHOD(UIElement, SetBringToBack), asCALL_THISCALL, true},
        {"bool get_bringToBack() const", asMETHOD(UIElement, GetBringToBack), asCALL_THISCALL, true},
        {"void set_clipChildren(bool)", asMETHOD(UIElement, SetClipChildren), asCALL_THISCALL, false},
        {"bool get_clipChildren() const", asMETHOD(UIElement, GetClipChildren), asCALL_THISCALL, false},
        {"void set_sortChildren(bool)", asMETHOD(UIElement, SetSortChildren), asCALL_THISCALL, true},
        {"bool get_sortChildren() const", asMETHOD(UIElement, GetSortChildren), asCALL_THISCALL, true},
        {"void set_useDerivedOpacity(bool)", asMETHOD(UIElement, SetUseDerivedOpacity), asCALL_THISCALL, true},
        {"bool get_useDerivedOpacity() const", asMETHOD(UIElement, GetUseDerivedOpacity), asCALL_THISCALL, true},
        {"void SetDeepEnabled(bool)", asMETHOD(UIElement, SetDeepEnabled), asCALL_THISCALL, false},
        {"void ResetDeepEnabled()", asMETHOD(UIElement, ResetDeepEnabled), asCALL_THISCALL, false},
        {"void SetEnabledRecursive(bool)", asMETHOD(UIElement, SetEnabledRecursive), asCALL_THISCALL, false},
        {"void set_enabled(bool)", asMETHOD(UIElement, SetEnabled), asCALL_THISCALL, false},
        {"bool get_enabled() const", asMETHOD(UIElement, IsEnabled), asCALL_THISCALL, false},
        {"bool get_enabledSelf() const", asMETHOD(UIElement, IsEnabledSelf), asCALL_THISCALL, false},
        {"void set_editable(bool)", asMETHOD(UIElement, SetEditable), asCALL_THISCALL, false},
        {"bool get_editable() const", asMETHOD(UIElement, IsEditable), asCALL_THISCALL, false},
        {"void set_focus(bool)", asMETHOD(UIElement, SetFocus), asCALL_THISCALL, false},
        {"bool get_focus() const", asMETHOD(UIElement, HasFocus), asCALL_THISCALL, false},
        {"void set_selected(bool)", asMETHOD(UIElement, SetSelected), asCALL_THISCALL, false},
        {"bool get_selected() const", asMETHOD(UIElement, IsSelected), asCALL_THISCALL, false},
        {"void set_visible(bool)", asMETHOD(UIElement, SetVisible), asCALL_THISCALL, true},
        {"bool get_visible() const", asMETHOD(UIElement, IsVisible), asCALL_THISCALL, true},
        {"bool get_hovering() const", asMETHOD(UIElement, IsHovering), asCALL_THISCALL, false},
        {"void set_internal(bool) const", asMETHOD(UIElement, SetInternal), asCALL_THISCALL, false},
        {"bool get_internal() const", asMETHOD(UIElement, IsInternal), asCALL_THISCALL, false},
        {"bool get_colorGradient() const", asMETHOD(UIElement, GetColorGradient), asCALL_THISCALL, true},
        {"void set_focusMode(FocusMode)", asMETHOD(UIElement, SetFocusMode), asCALL_THISCALL, false},
        {"FocusMode get_focusMode() const", asMETHOD(UIElement, GetFocusMode), asCALL_THISCALL, false},
        {"void set_dragDropMode(uint)", asMETHOD(UIElement, SetDragDropMode), asCALL_THISCALL, false},
        {"uint get_dragDropMode() const", asMETHOD(UIElement, GetDragDropMode), asCALL_THISCALL, false},
        {"void set_traversalMode(TraversalMode)", asMETHOD(UIElement, SetTraversalMode), asCALL_THISCALL, false},
        {"TraversalMode get_traversalMode() const", asMETHOD(UIElement, GetTraversalMode), asCALL_THISCALL, false},
        {"void set_defaultStyle(XMLFile@+)", asMETHOD(UIElement, SetDefaultStyle), asCALL_THISCALL, true},
        {"XMLFile@+ get_defaultStyle() const", asFUNCTION(ElementGetDefaultStyle), asCALL_CDECL_OBJLAST, true},
        {"void set_layoutMode(LayoutMode)", asMETHOD(UIElement, SetLayoutMode), asCALL_THISCALL, false},
        {"LayoutMode get_layoutMode() const", asMETHOD(UIElement, GetLayoutMode), asCALL_THISCALL, false},
        {"void set_layoutSpacing(int)", asMETHOD(UIElement, SetLayoutSpacing), asCALL_THISCALL, false},
        {"int get_layoutSpacing() const", asMETHOD(UIElement, GetLayoutSpacing), asCALL_THISCALL, false},
        {"void set_layoutBorder(const IntRect&)", asMETHOD(UIElement, SetLayoutBorder), asCALL_THISCALL, false},
        {"const IntRect& get_layoutBorder() const", asMETHOD(UIElement, GetLayoutBorder), asCALL_THISCALL, false},
        {"void set_layoutFlexScale(const Vector2&)", asMETHOD(UIElement, SetLayoutFlexScale), asCALL_THISCALL, false},
        {"const Vector2& get_layoutFlexScale() const", asMETHOD(UIElement, GetLayoutFlexScale), asCALL_THISCALL, false},
        {"void set_indent(int)", asMETHOD(UIElement, SetIndent), asCALL_THISCALL, false},
        {"int get_indent() const", asMETHOD(UIElement, GetIndent), asCALL_THISCALL, false},
        {"void set_indentSpacing(int)", asMETHOD(UIElement, SetIndentSpacing), asCALL_THISCALL, false},
        {"int get_indentSpacing() const", asMETHOD(UIElement, GetIndentSpacing), asCALL_THISCALL, false},
        {"int get_indentWidth() const", asMETHOD(UIElement, GetIndentWidth), asCALL_THISCALL, false},
        {"const IntVector2& get_childOffset() const", asMETHOD(UIElement, GetChildOffset), asCALL_THISCALL, false},
        {"void set_elementEventSender(bool)", asMETHOD(UIElement, SetElementEventSender), asCALL_THISCALL, true},
        {"bool get_elementEventSender() const", asMETHOD(UIElement, IsElementEventSender), asCALL_THISCALL, true},
        {"uint get_numChildren() const", asFUNCTION(ElementGetNumChildren), asCALL_CDECL_OBJLAST, true},
        {"uint get_numAllChildren() const", asFUNCTION(ElementGetNumAllChildren), asCALL_CDECL_OBJLAST, true},
        {"uint GetNumChildren(bool) const", asMETHOD(UIElement, GetNumChildren), asCALL_THISCALL, true},
        {"UIElement@+ get_children(uint) const", asMETHODPR(UIElement, GetChild, (unsigned) const, UIElement*),
            asCALL_THISCALL, true},
        {"void set_parent(UIElement@+)", asFUNCTION(ElementSetParent), asCALL_CDECL_OBJLAST, true},
        {"UIElement@+ get_parent() const", asMETHOD(UIElement, GetParent), asCALL_THISCALL, true},
        {"UIElement@+ get_root() const", asMETHOD(UIElement, GetRoot), asCALL_THISCALL, true},
        {"int get_dragButtonCount() const", asMETHOD(UIElement, GetDragButtonCount), asCALL_THISCALL, true},
        {"uint get_dragButtonCombo() const", asMETHOD(UIElement, GetDragButtonCombo), asCALL_THISCALL, true},
        {"const IntVector2& get_screenPosition()", asMETHOD(UIElement, GetScreenPosition), asCALL_THISCALL, false},
        {"IntRect get_combinedScreenRect()", asMETHOD(UIElement, GetCombinedScreenRect), asCALL_THISCALL, false},
        {"float get_derivedOpacity()", asMETHOD(UIElement, GetDerivedOpacity), asCALL_THISCALL, true},
        {"VariantMap& get_vars()", asMETHODPR(UIElement, GetVars, (), VariantMap&), asCALL_THISCALL, true},
    };
    // The length comes from the array size, so adding a row needs no other change.
    count = sizeof(methods) / sizeof(methods[0]);
    return methods;
}

// The shared UI enums and the drag-and-drop constants

const EnumValue horizontalAlignments[] = {{"HA_LEFT", HA_LEFT}, {"HA_CENTER", HA_CENTER}, {"HA_RIGHT", HA_RIGHT}};
// Each enum table pairs a script name with a C++ value. BindUIEnumsAndUIElement registers every
// table under its enum name.
const EnumValue verticalAlignments[] = {{"VA_TOP", VA_TOP}, {"VA_CENTER", VA_CENTER}, {"VA_BOTTOM", VA_BOTTOM}};
const EnumValue corners[] = {{"C_TOPLEFT", C_TOPLEFT}, {"C_TOPRIGHT", C_TOPRIGHT}, {"C_BOTTOMLEFT", C_BOTTOMLEFT},
    {"C_BOTTOMRIGHT", C_BOTTOMRIGHT}};
const EnumValue orientations[] = {{"O_HORIZONTAL", 0}, {"O_VERTICAL", 1}};
const EnumValue focusModes[] = {{"FM_NOTFOCUSABLE", FM_NOTFOCUSABLE}, {"FM_RESETFOCUS", FM_RESETFOCUS},
    {"FM_FOCUSABLE", FM_FOCUSABLE}, {"FM_FOCUSABLE_DEFOCUSABLE", FM_FOCUSABLE_DEFOCUSABLE}};
const EnumValue layoutModes[] = {{"LM_FREE", LM_FREE}, {"LM_HORIZONTAL", LM_HORIZONTAL}, {"LM_VERTICAL", LM_VERTICAL}};
const EnumValue traversalModes[] = {{"TM_BREADTH_FIRST", TM_BREADTH_FIRST}, {"TM_DEPTH_FIRST", TM_DEPTH_FIRST}};

// Returns the raw pointer held by touchedElement_. It is registered on TouchState in
// BindUIEnumsAndUIElement.
UIElement* TouchStateGetTouchedElement(const TouchState* touch) { return touch->touchedElement_.Get(); }

// UI adapters

/// The new element goes to the script with the one reference the layout was created with.
UIElement* HandOverLayout(SharedPtr<UIElement> element) { return element.Detach(); }

// A null File returns a null handle without calling the UI. The declaration returns UIElement@
// without +, so the script takes over the reference that HandOverLayout detached.
UIElement* UILoadLayoutFile(File* file, UI* ui) { return file ? HandOverLayout(ui->LoadLayout(*file)) : nullptr; }

UIElement* UILoadLayoutFileWithStyle(File* file, XMLFile* styleFile, UI* ui)
{
    return file ? HandOverLayout(ui->LoadLayout(*file, styleFile)) : nullptr;
}

// The buffer overloads skip the null test because the buffer is a reference.
UIElement* UILoadLayoutBuffer(VectorBuffer& buffer, UI* ui) { return HandOverLayout(ui->LoadLayout(buffer)); }

UIElement* UILoadLayoutBufferWithStyle(VectorBuffer& buffer, XMLFile* styleFile, UI* ui)
{
    return HandOverLayout(ui->LoadLayout(buffer, styleFile));
}

// The result goes through HandOverLayout just like the File and buffer overloads, so the script
// owns the returned layout.
UIElement* UILoadLayoutDocument(XMLFile* file, UI* ui) { return HandOverLayout(ui->LoadLayout(file)); }

UIElement* UILoadLayoutDocumentWithStyle(XMLFile* file, XMLFile* styleFile, UI* ui)
{
    return HandOverLayout(ui->LoadLayout(file, styleFile));
}

// A null file gives false, while the element handle is passed on as given.
bool UISaveLayoutFile(File* file, UIElement* element, UI* ui) { return file && ui->SaveLayout(*file, element); }

// The buffer form of SaveLayout passes the buffer and element straight to the UI.
bool UISaveLayoutBuffer(VectorBuffer& buffer, UIElement* element, UI* ui) { return ui->SaveLayout(buffer, element); }

// The focusElement property fixes byKey to false. SetFocusElement in the method table lets scripts
// choose it.
void UISetFocusElement(UIElement* element, UI* ui) { ui->SetFocusElement(element, false); }

// The drag elements are copied into a new Array<UIElement@>, so the script gets its own array
// rather than a view of the UI's list.
CScriptArray* UIGetDragElements(UI* ui) { return VectorToHandleArray(ui->GetDragElements(), "Array<UIElement@>"); }

}

// When reducedSet is false, every row is registered; when true, only rows flagged true. For
// example, SetPosition(int, int) is flagged false and SetSize(int, int) true, so a class
// registered with the reduced set gets SetSize but no SetPosition.
void RegisterUIElementMethods(asIScriptEngine* engine, const char* className, bool reducedSet)
{
    size_t count = 0;
    const UIElementMethod* methods = UIElementMethods(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (!reducedSet || methods[i].reducedSet_)
            engine->RegisterObjectMethod(className, methods[i].declaration_, methods[i].function_,
                methods[i].callConv_);
    }
}

// The class name comes from the caller, so the same rows can be registered on any class name.
void RegisterBorderImageMethods(asIScriptEngine* engine, const char* className)
{
    // The rows pair SetHoverOffset(int, int) with the property form taking an IntVector2.
    // asMETHODPR picks the overload for each.
    static const UIMethod methods[] = {
        {"void SetFullImageRect()", asMETHOD(BorderImage, SetFullImageRect), asCALL_THISCALL},
        {"void SetHoverOffset(int, int)", asMETHODPR(BorderImage, SetHoverOffset, (int, int), void), asCALL_THISCALL},
        {"void set_texture(Texture@+)", asMETHOD(BorderImage, SetTexture), asCALL_THISCALL},
        {"Texture@+ get_texture() const", asMETHOD(BorderImage, GetTexture), asCALL_THISCALL},
        {"void set_imageRect(const IntRect&in)", asMETHOD(BorderImage, SetImageRect), asCALL_THISCALL},
        {"const IntRect& get_imageRect() const", asMETHOD(BorderImage, GetImageRect), asCALL_THISCALL},
        {"void set_border(const IntRect&in)", asMETHOD(BorderImage, SetBorder), asCALL_THISCALL},
        {"const IntRect& get_border() const", asMETHOD(BorderImage, GetBorder), asCALL_THISCALL},
        {"void set_imageBorder(const IntRect&in)", asMETHOD(BorderImage, SetImageBorder), asCALL_THISCALL},
        {"const IntRect& get_imageBorder() const", asMETHOD(BorderImage, GetImageBorder), asCALL_THISCALL},
        {"void set_hoverOffset(const IntVector2&in)",
            asMETHODPR(BorderImage, SetHoverOffset, (const IntVector2&), void), asCALL_THISCALL},
        {"const IntVector2& get_hoverOffset() const", asMETHOD(BorderImage, GetHoverOffset), asCALL_THISCALL},
        {"void set_blendMode(BlendMode)", asMETHOD(BorderImage, SetBlendMode), asCALL_THISCALL},
        {"BlendMode get_blendMode() const", asMETHOD(BorderImage, GetBlendMode), asCALL_THISCALL},
        {"void set_tiled(bool)", asMETHOD(BorderImage, SetTiled), asCALL_THISCALL},
        {"bool get_tiled() const", asMETHOD(BorderImage, GetTiled), asCALL_THISCALL},
    };
    RegisterMethods(engine, className, methods);
}

// Like the BorderImage rows, these go to whatever class name the caller gives.
void RegisterButtonMethods(asIScriptEngine* engine, const char* className)
{
    // SetPressedOffset and SetPressedChildOffset are each bound in two overloads, the int pair and
    // the IntVector2 property, chosen with asMETHODPR.
    static const UIMethod methods[] = {
        {"void SetPressedOffset(int, int)", asMETHODPR(Button, SetPressedOffset, (int, int), void), asCALL_THISCALL},
        {"void SetPressedChildOffset(int, int)", asMETHODPR(Button, SetPressedChildOffset, (int, int), void),
            asCALL_THISCALL},
        {"void SetRepeat(float, float)", asMETHOD(Button, SetRepeat), asCALL_THISCALL},
        {"void set_pressedOffset(const IntVector2&in)", asMETHODPR(Button, SetPressedOffset, (const IntVector2&), void),
            asCALL_THISCALL},
        {"const IntVector2& get_pressedOffset() const", asMETHOD(Button, GetPressedOffset), asCALL_THISCALL},
        {"void set_pressedChildOffset(const IntVector2&in)",
            asMETHODPR(Button, SetPressedChildOffset, (const IntVector2&), void), asCALL_THISCALL},
        {"const IntVector2& get_pressedChildOffset() const", asMETHOD(Button, GetPressedChildOffset), asCALL_THISCALL},
        {"void set_repeatDelay(float)", asMETHOD(Button, SetRepeatDelay), asCALL_THISCALL},
        {"float get_repeatDelay() const", asMETHOD(Button, GetRepeatDelay), asCALL_THISCALL},
        {"void set_repeatRate(float)", asMETHOD(Button, SetRepeatRate), asCALL_THISCALL},
        {"float get_repeatRate() const", asMETHOD(Button, GetRepeatRate), asCALL_THISCALL},
        {"bool get_pressed() const", asMETHOD(Button, IsPressed), asCALL_THISCALL},
    };
    RegisterMethods(engine, className, methods);
}

// The enums are registered before UIElement because the member table declares methods that take
// HorizontalAlignment, VerticalAlignment, Corner, FocusMode, LayoutMode and TraversalMode.
void BindUIEnumsAndUIElement(asIScriptEngine* engine)
{
    // Each call registers one enum and all its values from the matching table above.
    RegisterEnumValues(engine, "HorizontalAlignment", horizontalAlignments);
    RegisterEnumValues(engine, "VerticalAlignment", verticalAlignments);
    RegisterEnumValues(engine, "Corner", corners);
    RegisterEnumValues(engine, "Orientation", orientations);
    RegisterEnumValues(engine, "FocusMode", focusModes);
    RegisterEnumValues(engine, "LayoutMode", layoutModes);
    RegisterEnumValues(engine, "TraversalMode", traversalModes);

    // The script engine reads the constants from the header's own read-only storage.
    engine->RegisterGlobalProperty("const uint DD_DISABLED", const_cast<unsigned*>(&DD_DISABLED));
    engine->RegisterGlobalProperty("const uint DD_SOURCE", const_cast<unsigned*>(&DD_SOURCE));
    engine->RegisterGlobalProperty("const uint DD_TARGET", const_cast<unsigned*>(&DD_TARGET));
    engine->RegisterGlobalProperty("const uint DD_SOURCE_AND_TARGET", const_cast<unsigned*>(&DD_SOURCE_AND_TARGET));

    BindUIElementMembers<UIElement>(engine, "UIElement", false);

    // Here rather than with the input area, which runs before "UIElement" exists.
    engine->RegisterObjectMethod("TouchState", "UIElement@+ get_touchedElement()",
        asFUNCTION(TouchStateGetTouchedElement), asCALL_CDECL_OBJLAST);
}

// UI is bound last in the area because its declarations name Cursor, UIElement, File, XMLFile and
// VectorBuffer. The order is: the class type through BindObjectMembers, then methods, then
// properties, then the global getter.
void BindUI(asIScriptEngine* engine)
{
    BindObjectMembers<UI>(engine, "UI");

    // The methods and properties tables are separate only for grouping; both go through
    // RegisterMethods to the UI class.
    static const UIMethod methods[] = {
        {"void Clear()", asMETHOD(UI, Clear), asCALL_THISCALL},
        {"void DebugDraw(UIElement@+)", asMETHOD(UI, DebugDraw), asCALL_THISCALL},
        {"UIElement@ LoadLayout(File@+)", asFUNCTION(UILoadLayoutFile), asCALL_CDECL_OBJLAST},
        {"UIElement@ LoadLayout(File@+, XMLFile@+)", asFUNCTION(UILoadLayoutFileWithStyle), asCALL_CDECL_OBJLAST},
        {"UIElement@ LoadLayout(VectorBuffer&)", asFUNCTION(UILoadLayoutBuffer), asCALL_CDECL_OBJLAST},
        {"UIElement@ LoadLayout(VectorBuffer&, XMLFile@+)", asFUNCTION(UILoadLayoutBufferWithStyle),
            asCALL_CDECL_OBJLAST},
        {"UIElement@ LoadLayout(XMLFile@+)", asFUNCTION(UILoadLayoutDocument), asCALL_CDECL_OBJLAST},
        {"UIElement@ LoadLayout(XMLFile@+, XMLFile@+)", asFUNCTION(UILoadLayoutDocumentWithStyle),
            asCALL_CDECL_OBJLAST},
        {"bool SaveLayout(File@+, UIElement@+)", asFUNCTION(UISaveLayoutFile), asCALL_CDECL_OBJLAST},
        {"bool SaveLayout(VectorBuffer&, UIElement@+)", asFUNCTION(UISaveLayoutBuffer), asCALL_CDECL_OBJLAST},
        {"void SetFocusElement(UIElement@+, bool byKey = false)", asMETHOD(UI, SetFocusElement), asCALL_THISCALL},
        {"UIElement@+ GetElementAt(const IntVector2&in, bool activeOnly = true)",
            asMETHODPR(UI, GetElementAt, (const IntVector2&, bool), UIElement*), asCALL_THISCALL},
        {"UIElement@+ GetElementAt(int, int, bool activeOnly = true)",
            asMETHODPR(UI, GetElementAt, (int, int, bool), UIElement*), asCALL_THISCALL},
        {"bool HasModalElement() const", asMETHOD(UI, HasModalElement), asCALL_THISCALL},
    };
    // This registers the loaders, savers and lookups, including both GetElementAt overloads with
    // activeOnly defaulting to true.
    RegisterMethods(engine, "UI", methods);

    static const UIMethod properties[] = {
        {"void set_cursor(Cursor@+)", asMETHOD(UI, SetCursor), asCALL_THISCALL},
        {"Cursor@+ get_cursor() const", asMETHOD(UI, GetCursor), asCALL_THISCALL},
        {"IntVector2 get_cursorPosition() const", asMETHOD(UI, GetCursorPosition), asCALL_THISCALL},
        {"void set_focusElement(UIElement@+)", asFUNCTION(UISetFocusElement), asCALL_CDECL_OBJLAST},
        {"UIElement@+ get_focusElement() const", asMETHOD(UI, GetFocusElement), asCALL_THISCALL},
        {"UIElement@+ get_frontElement() const", asMETHOD(UI, GetFrontElement), asCALL_THISCALL},
        {"const Array<UIElement@>@ GetDragElements()", asFUNCTION(UIGetDragElements), asCALL_CDECL_OBJLAST},
        {"bool IsDragging() const", asMETHOD(UI, IsDragging), asCALL_THISCALL},
        {"UIElement@+ get_root() const", asMETHOD(UI, GetRoot), asCALL_THISCALL},
        {"UIElement@+ get_modalRoot() const", asMETHOD(UI, GetRootModalElement), asCALL_THISCALL},
        {"void set_clipBoardText(const String&in)", asMETHOD(UI, SetClipboardText), asCALL_THISCALL},
        {"const String& get_clipBoardText() const", asMETHOD(UI, GetClipboardText), asCALL_THISCALL},
        {"void set_doubleClickInterval(float)", asMETHOD(UI, SetDoubleClickInterval), asCALL_THISCALL},
        {"float get_doubleClickInterval() const", asMETHOD(UI, GetDoubleClickInterval), asCALL_THISCALL},
        {"void set_dragBeginInterval(float)", asMETHOD(UI, SetDragBeginInterval), asCALL_THISCALL},
        {"float get_dragBeginInterval() const", asMETHOD(UI, GetDragBeginInterval), asCALL_THISCALL},
        {"void set_dragBeginDistance(int)", asMETHOD(UI, SetDragBeginDistance), asCALL_THISCALL},
        {"int get_dragBeginDistance() const", asMETHOD(UI, GetDragBeginDistance), asCALL_THISCALL},
        {"void set_defaultToolTipDelay(float)", asMETHOD(UI, SetDefaultToolTipDelay), asCALL_THISCALL},
        {"float get_defaultToolTipDelay() const", asMETHOD(UI, GetDefaultToolTipDelay), asCALL_THISCALL},
        {"void set_maxFontTextureSize(int)", asMETHOD(UI, SetMaxFontTextureSize), asCALL_THISCALL},
        {"int get_maxFontTextureSize() const", asMETHOD(UI, GetMaxFontTextureSize), asCALL_THISCALL},
        {"void set_nonFocusedMouseWheel(bool)", asMETHOD(UI, SetNonFocusedMouseWheel), asCALL_THISCALL},
        {"bool get_nonFocusedMouseWheel() const", asMETHOD(UI, IsNonFocusedMouseWheel), asCALL_THISCALL},
        {"void set_useSystemClipboard(bool)", asMETHOD(UI, SetUseSystemClipboard), asCALL_THISCALL},
        {"bool get_useSystemClipboard() const", asMETHOD(UI, GetUseSystemClipboard), asCALL_THISCALL},
        {"void set_useScreenKeyboard(bool)", asMETHOD(UI, SetUseScreenKeyboard), asCALL_THISCALL},
        {"bool get_useScreenKeyboard() const", asMETHOD(UI, GetUseScreenKeyboard), asCALL_THISCALL},
        {"void set_useMutableGlyphs(bool)", asMETHOD(UI, SetUseMutableGlyphs), asCALL_THISCALL},
        {"bool get_useMutableGlyphs() const", asMETHOD(UI, GetUseMutableGlyphs), asCALL_THISCALL},
        {"void set_forceAutoHint(bool)", asMETHOD(UI, SetForceAutoHint), asCALL_THISCALL},
        {"bool get_forceAutoHint() const", asMETHOD(UI, GetForceAutoHint), asCALL_THISCALL},
    };
    // The property accessors become script properties through their set_ and get_ prefixes. The
    // clipboard and interval setters bind UI's own methods directly.
    RegisterMethods(engine, "UI", properties);

    // get_ui makes the subsystem available to scripts as the global property ui.
    BindSubsystemGetter<UI>(engine, "UI@+ get_ui()");
}

void BindUIScriptApi(asIScriptEngine* engine)
{
    // Each step names only types of earlier steps or areas. A step whose class is not built yet keeps its place
    // and calls its routine (declared in UIAPITemplates.h) once the class exists.

    // 1. Font.
    BindFont(engine);
    // 2. The shared enums, the DD_ constants, UIElement and TouchState.touchedElement.
    BindUIEnumsAndUIElement(engine);
    // 3. BorderImage.
    BindBorderImage(engine);
    // 4. Sprite.
    BindSprite(engine);
    // 5. Button.
    BindButton(engine);
    // 6. CheckBox.
    BindCheckBox(engine);
    // 7. CursorShape, Cursor.
    BindCursor(engine);
    // 8. Slider.
    BindSlider(engine);
    // 9. ScrollBar.
    BindScrollBar(engine);
    // 10. ScrollView.
    BindScrollView(engine);
    // 11. HighlightMode, ListView.
    BindListView(engine);
    // 12. TextEffect, Text.
    BindText(engine);
    // 13. Text3D.
    BindText3D(engine);
    // 14. LineEdit.
    BindLineEdit(engine);
    // 15. Menu.
    BindMenu(engine);
    // 16. MessageBox.
    BindMessageBox(engine);
    // 17. DropDownList.
    BindDropDownList(engine);
    // 18. Window.
    BindWindow(engine);
    // 19. View3D.
    BindView3D(engine);
    // 20. FileSelector.
    BindFileSelector(engine);
    // 21. ToolTip.
    BindToolTip(engine);
    // 22. UI and its global accessor.
    BindUI(engine);
}

}
