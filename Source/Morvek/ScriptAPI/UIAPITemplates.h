// The member families every widget class shows to scripts, and the registration routines of the UI area in the
// order BindUIScriptApi runs them. A widget's routine runs the highest family that fits its class, then adds its
// own members.
#pragma once

#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/SceneAPITemplates.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/UIElement.h>

#include <angelscript.h>

#include <type_traits>

namespace Morvek
{

/// The UIElement members on a script type: the whole set, or without the position, layout, size-limit, state and
/// screen-geometry members when reducedSet is true. Every row is bound to UIElement, which each widget class
/// derives from through single inheritance, so one table serves every class.
void RegisterUIElementMethods(asIScriptEngine* engine, const char* className, bool reducedSet);
/// The members BorderImage adds, bound to BorderImage.
void RegisterBorderImageMethods(asIScriptEngine* engine, const char* className);
/// The members Button adds, bound to Button.
void RegisterButtonMethods(asIScriptEngine* engine, const char* className);

/// A new element named before the script receives it. "NameChanged" handlers may take and drop a reference to it
/// meanwhile, so the element is held across SetName and handed over with that reference.
template <class T> T* ConstructNamedElement(const String& name)
{
    SharedPtr<T> element(new T(GetScriptContext()));
    element->SetName(name);
    return element.Detach();
}

/// Scripts create the element class with "ClassName(name)"; the declaration returns the handle with its reference.
template <class T> void BindNamedElementFactory(asIScriptEngine* engine, const char* className)
{
    const String declaration = String(className) + "@ f(const String&in)";
    engine->RegisterObjectBehaviour(className, asBEHAVE_FACTORY, declaration.CString(),
        asFUNCTION(ConstructNamedElement<T>), asCALL_CDECL);
}

/// A UI element class: the type with the Animatable members, both factories, the casts with "UIElement" (none for
/// "UIElement" itself) and the UIElement members. Needs the UI enums and, after the first run, "UIElement".
template <class T> void BindUIElementMembers(asIScriptEngine* engine, const char* className, bool reducedSet = false)
{
    static_assert(std::is_base_of_v<UIElement, T>, "A UI element class");
    BindAnimatableMembers<T>(engine, className);
    BindFactory<T>(engine, className);
    BindNamedElementFactory<T>(engine, className);
    BindSubclassCasts<UIElement, T>(engine, "UIElement", className);
    RegisterUIElementMethods(engine, className, reducedSet);
}

/// The UIElement members, then the image members of BorderImage: texture, image rectangle, borders, hover offset,
/// blend mode and tiling. No cast with "BorderImage": scripts convert through "UIElement".
template <class T> void BindBorderImageMembers(asIScriptEngine* engine, const char* className)
{
    static_assert(std::is_base_of_v<BorderImage, T>, "A class derived from BorderImage");
    BindUIElementMembers<T>(engine, className, false);
    RegisterBorderImageMethods(engine, className);
}

/// The BorderImage members, then the Button members: pressed offsets, repeat and the read-only pressed state.
template <class T> void BindButtonMembers(asIScriptEngine* engine, const char* className)
{
    static_assert(std::is_base_of_v<Button, T>, "A class derived from Button");
    BindBorderImageMembers<T>(engine, className);
    RegisterButtonMethods(engine, className);
}

// The routines of the UI area, one per step of BindUIScriptApi and in its order. Each expects the types of the
// steps before it. A routine whose class is not built yet is declared here and defined with its class; its step
// in BindUIScriptApi then calls it.

/// Step 1: "Font".
void BindFont(asIScriptEngine* engine);
/// Step 2: the shared UI enums, the DD_ constants, "UIElement" and "TouchState.touchedElement".
void BindUIEnumsAndUIElement(asIScriptEngine* engine);
/// Step 3: "BorderImage".
void BindBorderImage(asIScriptEngine* engine);
/// Step 4: "Sprite".
void BindSprite(asIScriptEngine* engine);
/// Step 5: "Button".
void BindButton(asIScriptEngine* engine);
/// Step 6: "CheckBox".
void BindCheckBox(asIScriptEngine* engine);
/// Step 7: "CursorShape", "Cursor".
void BindCursor(asIScriptEngine* engine);
/// Step 8: "Slider".
void BindSlider(asIScriptEngine* engine);
/// Step 9: "ScrollBar".
void BindScrollBar(asIScriptEngine* engine);
/// Step 10: "ScrollView".
void BindScrollView(asIScriptEngine* engine);
/// Step 11: "HighlightMode", "ListView".
void BindListView(asIScriptEngine* engine);
/// Step 12: "TextEffect", "Text".
void BindText(asIScriptEngine* engine);
/// Step 13: "Text3D".
void BindText3D(asIScriptEngine* engine);
/// Step 14: "LineEdit".
void BindLineEdit(asIScriptEngine* engine);
/// Step 15: "Menu".
void BindMenu(asIScriptEngine* engine);
/// Step 16: "MessageBox".
void BindMessageBox(asIScriptEngine* engine);
/// Step 17: "DropDownList".
void BindDropDownList(asIScriptEngine* engine);
/// Step 18: "Window".
void BindWindow(asIScriptEngine* engine);
/// Step 19: "View3D".
void BindView3D(asIScriptEngine* engine);
/// Step 20: "FileSelector".
void BindFileSelector(asIScriptEngine* engine);
/// Step 21: "ToolTip".
void BindToolTip(asIScriptEngine* engine);
/// Step 22: "UI" and "UI@+ get_ui()".
void BindUI(asIScriptEngine* engine);

}
