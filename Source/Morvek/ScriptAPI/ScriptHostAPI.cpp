#include <Morvek/Script/ScriptFile.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

/// The script file whose module holds the running script function, or null.
ScriptFile* GetRunningScriptFile()
{
    asIScriptContext* context = asGetActiveContext();
    asIScriptFunction* function = context ? context->GetFunction(0) : nullptr;
    asIScriptModule* module = function ? function->GetModule() : nullptr;
    return module ? static_cast<ScriptFile*>(module->GetUserData()) : nullptr;
}

}

void BindScriptHostScriptApi(asIScriptEngine* engine)
{
    engine->RegisterObjectType("ScriptFile", 0, asOBJ_REF);
    engine->RegisterObjectBehaviour("ScriptFile", asBEHAVE_ADDREF, "void f()", asMETHODPR(ScriptFile, AddRef, (), void),
        asCALL_THISCALL);
    engine->RegisterObjectBehaviour("ScriptFile", asBEHAVE_RELEASE, "void f()",
        asMETHODPR(ScriptFile, ReleaseRef, (), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("ScriptFile", "bool get_compiled() const", asMETHOD(ScriptFile, IsCompiled),
        asCALL_THISCALL);
    engine->RegisterGlobalFunction("ScriptFile@+ get_scriptFile()", asFUNCTION(GetRunningScriptFile), asCALL_CDECL);
}

}
