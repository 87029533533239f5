// Script classes of the image and button widgets of the UI area.
#include <Morvek/ScriptAPI/UIAPITemplates.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/CheckBox.h>

#include <angelscript.h>

namespace Morvek
{

void BindBorderImage(asIScriptEngine* engine) { BindBorderImageMembers<BorderImage>(engine, "BorderImage"); }

void BindButton(asIScriptEngine* engine) { BindButtonMembers<Button>(engine, "Button"); }

void BindCheckBox(asIScriptEngine* engine)
{
    BindBorderImageMembers<CheckBox>(engine, "CheckBox");
    const char* n = "CheckBox";
    engine->RegisterObjectMethod(n, "void SetCheckedOffset(int, int)",
        asMETHODPR(CheckBox, SetCheckedOffset, (int, int), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_checked(bool)", asMETHOD(CheckBox, SetChecked), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_checked() const", asMETHOD(CheckBox, IsChecked), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_checkedOffset(const IntVector2&in)",
        asMETHODPR(CheckBox, SetCheckedOffset, (const IntVector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const IntVector2& get_checkedOffset() const", asMETHOD(CheckBox, GetCheckedOffset),
        asCALL_THISCALL);
}

}
