// Script classes of the ready-made dialogs of the UI area.
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/UIAPITemplates.h>
#include <Morvek/UI/MessageBox.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

/// The box keeps itself until it is answered; the script's handle is one more reference on top of that.
MessageBox* ConstructMessageBox(const String& messageString, const String& titleString, XMLFile* layoutFile,
    XMLFile* styleFile)
{
    return new MessageBox(GetScriptContext(), messageString, titleString, layoutFile, styleFile);
}

}

void BindMessageBox(asIScriptEngine* engine)
{
    BindObjectMembers<MessageBox>(engine, "MessageBox");
    const char* n = "MessageBox";
    engine->RegisterObjectBehaviour(n, asBEHAVE_FACTORY,
        "MessageBox@+ f(const String&in messageString = String(), const String&in titleString = String(), "
        "XMLFile@+ layoutFile = null, XMLFile@+ styleFile = null)",
        asFUNCTION(ConstructMessageBox), asCALL_CDECL);
    engine->RegisterObjectMethod(n, "void set_title(const String&in)", asMETHOD(MessageBox, SetTitle), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_title() const", asMETHOD(MessageBox, GetTitle), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_message(const String&in)", asMETHOD(MessageBox, SetMessage),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_message() const", asMETHOD(MessageBox, GetMessage),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "UIElement@+ get_window() const", asMETHOD(MessageBox, GetWindow), asCALL_THISCALL);
}

}
