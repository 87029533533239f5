#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptContextFunctions.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

/// The elements of a script array of Variant; a null array gives an empty list.
VariantVector ToVariantVector(const CScriptArray* array)
{
    VariantVector result;
    if (!array)
        return result;
    result.Resize(array->GetLength());
    for (unsigned i = 0; i < result.Size(); ++i)
        result[i] = *static_cast<const Variant*>(array->At(i));
    return result;
}

bool ScriptFileExecute(const String& declaration, CScriptArray* parameters, ScriptFile* file)
{
    return file->Execute(declaration, ToVariantVector(parameters));
}

bool ScriptFileExecuteWithoutParameters(const String& declaration, ScriptFile* file)
{
    return file->Execute(declaration);
}

void ScriptFileDelayedExecute(float delay, bool repeat, const String& declaration, CScriptArray* parameters,
    ScriptFile* file)
{
    file->DelayedExecute(delay, repeat, declaration, ToVariantVector(parameters));
}

void ScriptFileDelayedExecuteWithoutParameters(float delay, bool repeat, const String& declaration, ScriptFile* file)
{
    file->DelayedExecute(delay, repeat, declaration);
}

}

void BindScriptHostScriptApi(asIScriptEngine* engine)
{
    engine->RegisterObjectType("ScriptFile", 0, asOBJ_REF);
    engine->RegisterObjectBehaviour("ScriptFile", asBEHAVE_ADDREF, "void f()", asMETHODPR(ScriptFile, AddRef, (), void),
        asCALL_THISCALL);
    engine->RegisterObjectBehaviour("ScriptFile", asBEHAVE_RELEASE, "void f()",
        asMETHODPR(ScriptFile, ReleaseRef, (), void), asCALL_THISCALL);
    // Argument lists are arrays of Variant: until that type is registered, the calls take none.
    if (engine->GetTypeInfoByName("Variant"))
    {
        engine->RegisterObjectMethod("ScriptFile", "bool Execute(const String&in, const Array<Variant>@+ params = null)",
            asFUNCTION(ScriptFileExecute), asCALL_CDECL_OBJLAST);
        engine->RegisterObjectMethod("ScriptFile",
            "void DelayedExecute(float, bool, const String&in, const Array<Variant>@+ params = null)",
            asFUNCTION(ScriptFileDelayedExecute), asCALL_CDECL_OBJLAST);
    }
    else
    {
        engine->RegisterObjectMethod("ScriptFile", "bool Execute(const String&in)",
            asFUNCTION(ScriptFileExecuteWithoutParameters), asCALL_CDECL_OBJLAST);
        engine->RegisterObjectMethod("ScriptFile", "void DelayedExecute(float, bool, const String&in)",
            asFUNCTION(ScriptFileDelayedExecuteWithoutParameters), asCALL_CDECL_OBJLAST);
    }
    engine->RegisterObjectMethod("ScriptFile", "void ClearDelayedExecute(const String&in declaration = String())",
        asMETHOD(ScriptFile, ClearDelayedExecute), asCALL_THISCALL);
    engine->RegisterObjectMethod("ScriptFile", "bool get_compiled() const", asMETHOD(ScriptFile, IsCompiled),
        asCALL_THISCALL);
    engine->RegisterGlobalFunction("ScriptFile@+ get_scriptFile()", asFUNCTION(GetScriptContextFile), asCALL_CDECL);
}

}
