// Script classes of the ready-made dialogs of the UI area: the message box and the file selector.
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/UIAPITemplates.h>
#include <Morvek/UI/FileSelector.h>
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
    // The factory declaration returns "MessageBox@+", so the engine adds the script's reference to
    // the returned object itself. That is why the raw pointer is handed back without the
    // hold-and-detach that ConstructNamedElement uses.
    return new MessageBox(GetScriptContext(), messageString, titleString, layoutFile, styleFile);
}

/// A null array leaves the filters as they are.
void FileSelectorSetFilters(CScriptArray* filters, unsigned defaultIndex, FileSelector* selector)
{
    // ArrayToVector copies the script strings into a new vector, and defaultIndex reaches
    // SetFilters as given. The object arrives as the last argument, matching asCALL_CDECL_OBJLAST
    // at registration.
    if (filters)
        selector->SetFilters(ArrayToVector<String>(filters), defaultIndex);
}

}

// Step 16. The factory and getters name "XMLFile" and "UIElement", so both must be registered
// first; by the step order in UIAPITemplates.h, "UIElement" comes from step 2.
void BindMessageBox(asIScriptEngine* engine)
{
    // The Object members go first and set up the "MessageBox" type that every later row attaches
    // to. No BindFactory call follows, because the single factory below has every parameter
    // defaulted and so also serves "MessageBox()".
    BindObjectMembers<MessageBox>(engine, "MessageBox");
    const char* n = "MessageBox";
    // Omitted arguments reach ConstructMessageBox as empty strings and null files.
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
    // Typed as UIElement, so a script reaches the window's own members only by casting from
    // "UIElement".
    engine->RegisterObjectMethod(n, "UIElement@+ get_window() const", asMETHOD(MessageBox, GetWindow), asCALL_THISCALL);
}

// Step 20. The getters return Window, Text, ListView, LineEdit, DropDownList and Button handles,
// so steps 18, 12, 11, 14, 17 and 5 must have run before it.
void BindFileSelector(asIScriptEngine* engine)
{
    BindObjectMembers<FileSelector>(engine, "FileSelector");
    // Only the plain factory, "FileSelector()", is registered. The class gets neither the
    // named-element factory nor the casts with "UIElement" that BindUIElementMembers adds.
    BindFactory<FileSelector>(engine, "FileSelector");
    const char* n = "FileSelector";
    engine->RegisterObjectMethod(n, "void SetButtonTexts(const String&in, const String&in)",
        asMETHOD(FileSelector, SetButtonTexts), asCALL_THISCALL);
    // Bound through the wrapper above rather than asMETHOD, because the script array must be
    // turned into a vector before SetFilters sees it.
    engine->RegisterObjectMethod(n, "void SetFilters(Array<String>@+, uint)", asFUNCTION(FileSelectorSetFilters),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void UpdateElements()", asMETHOD(FileSelector, UpdateElements), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_title(const String&in)", asMETHOD(FileSelector, SetTitle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_title() const", asMETHOD(FileSelector, GetTitle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_path(const String&in)", asMETHOD(FileSelector, SetPath), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_path() const", asMETHOD(FileSelector, GetPath), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_fileName(const String&in)", asMETHOD(FileSelector, SetFileName),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_fileName() const", asMETHOD(FileSelector, GetFileName),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_directoryMode(bool)", asMETHOD(FileSelector, SetDirectoryMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_directoryMode() const", asMETHOD(FileSelector, GetDirectoryMode),
        asCALL_THISCALL);
    // filter and filterIndex are read-only to scripts, since no setter is registered for either.
    engine->RegisterObjectMethod(n, "const String& get_filter() const", asMETHOD(FileSelector, GetFilter),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_filterIndex() const", asMETHOD(FileSelector, GetFilterIndex),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_defaultStyle(XMLFile@+)", asMETHOD(FileSelector, SetDefaultStyle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "XMLFile@+ get_defaultStyle() const", asMETHOD(FileSelector, GetDefaultStyle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Window@+ get_window() const", asMETHOD(FileSelector, GetWindow), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Text@+ get_titleText() const", asMETHOD(FileSelector, GetTitleText),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "ListView@+ get_fileList() const", asMETHOD(FileSelector, GetFileList),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "LineEdit@+ get_pathEdit() const", asMETHOD(FileSelector, GetPathEdit),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "LineEdit@+ get_fileNameEdit() const", asMETHOD(FileSelector, GetFileNameEdit),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "DropDownList@+ get_filterList() const", asMETHOD(FileSelector, GetFilterList),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Button@+ get_okButton() const", asMETHOD(FileSelector, GetOkButton),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Button@+ get_cancelButton() const", asMETHOD(FileSelector, GetCancelButton),
        asCALL_THISCALL);
}

}
