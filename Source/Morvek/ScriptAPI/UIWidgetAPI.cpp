// Script classes of the image and button widgets of the UI area.
#include <Morvek/ScriptAPI/UIAPITemplates.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/Sprite.h>

#include <angelscript.h>

namespace Morvek
{

// BorderImage adds nothing of its own here; every script member comes from the shared template,
// under the script name "BorderImage".
void BindBorderImage(asIScriptEngine* engine) { BindBorderImageMembers<BorderImage>(engine, "BorderImage"); }

// Sprite takes the general element members from the template, then adds its own float position,
// hot spot, scale, rotation, texture, image rectangle and blend mode. Each set_/get_ pair becomes
// one script property, so scripts write sprite.scale = Vector2(2, 2) rather than calling SetScale.
void BindSprite(asIScriptEngine* engine)
{
    // The element's integer position and layout members are left out: a sprite has a position of its own.
    BindUIElementMembers<Sprite>(engine, "Sprite", true);
    const char* n = "Sprite";
    // SetPosition, SetHotSpot and SetScale are overloaded in C++, so asMETHODPR spells out the
    // parameter list and return type to pick one; plain asMETHOD cannot take the address of an
    // overload set.
    engine->RegisterObjectMethod(n, "void SetPosition(float, float)",
        asMETHODPR(Sprite, SetPosition, (float, float), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetHotSpot(int, int)", asMETHODPR(Sprite, SetHotSpot, (int, int), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetScale(float, float)", asMETHODPR(Sprite, SetScale, (float, float), void),
        asCALL_THISCALL);
    // The one-float SetScale is a separate C++ overload and needs its own declaration, so scripts
    // see both SetScale forms.
    engine->RegisterObjectMethod(n, "void SetScale(float)", asMETHODPR(Sprite, SetScale, (float), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetFullImageRect()", asMETHOD(Sprite, SetFullImageRect), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_position(const Vector2&)",
        asMETHODPR(Sprite, SetPosition, (const Vector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Vector2& get_position() const",
        asMETHODPR(Sprite, GetPosition, () const, const Vector2&), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_hotSpot(const IntVector2&)",
        asMETHODPR(Sprite, SetHotSpot, (const IntVector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const IntVector2& get_hotSpot() const", asMETHOD(Sprite, GetHotSpot),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_scale(const Vector2&)",
        asMETHODPR(Sprite, SetScale, (const Vector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Vector2& get_scale() const", asMETHOD(Sprite, GetScale), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_rotation(float)", asMETHOD(Sprite, SetRotation), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_rotation() const", asMETHOD(Sprite, GetRotation), asCALL_THISCALL);
    // Texture@+ is an auto handle: the script engine manages the reference count around the call,
    // so the C++ side receives and returns a plain pointer.
    engine->RegisterObjectMethod(n, "void set_texture(Texture@+)", asMETHOD(Sprite, SetTexture), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Texture@+ get_texture() const", asMETHOD(Sprite, GetTexture), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_imageRect(const IntRect&in)", asMETHOD(Sprite, SetImageRect),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const IntRect& get_imageRect() const", asMETHOD(Sprite, GetImageRect),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_blendMode(BlendMode)", asMETHOD(Sprite, SetBlendMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "BlendMode get_blendMode() const", asMETHOD(Sprite, GetBlendMode), asCALL_THISCALL);
}

void BindButton(asIScriptEngine* engine) { BindButtonMembers<Button>(engine, "Button"); }

// CheckBox is given the BorderImage members, not the Button ones, and then its checked state and
// checked offset.
void BindCheckBox(asIScriptEngine* engine)
{
    BindBorderImageMembers<CheckBox>(engine, "CheckBox");
    const char* n = "CheckBox";
    // SetCheckedOffset has an (int, int) and an IntVector2 overload. The first is registered as a
    // method and the second backs the checkedOffset property.
    engine->RegisterObjectMethod(n, "void SetCheckedOffset(int, int)",
        asMETHODPR(CheckBox, SetCheckedOffset, (int, int), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_checked(bool)", asMETHOD(CheckBox, SetChecked), asCALL_THISCALL);
    // The checked property reads through IsChecked, so the script getter name need not match the
    // C++ name.
    engine->RegisterObjectMethod(n, "bool get_checked() const", asMETHOD(CheckBox, IsChecked), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_checkedOffset(const IntVector2&in)",
        asMETHODPR(CheckBox, SetCheckedOffset, (const IntVector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const IntVector2& get_checkedOffset() const", asMETHOD(CheckBox, GetCheckedOffset),
        asCALL_THISCALL);
}

}
