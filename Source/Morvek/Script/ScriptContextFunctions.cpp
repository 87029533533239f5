#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptContextFunctions.h>
#include <Morvek/Script/ScriptFile.h>

#include <angelscript.h>

namespace Morvek
{

Script* GetScriptContextSubsystem()
{
    asIScriptContext* context = asGetActiveContext();
    if (!context)
        return nullptr;
    return static_cast<Script*>(context->GetEngine()->GetUserData());
}

Context* GetScriptContext()
{
    Script* script = GetScriptContextSubsystem();
    return script ? script->GetContext() : nullptr;
}

ScriptFile* GetScriptContextFile()
{
    asIScriptContext* context = asGetActiveContext();
    asIScriptFunction* function = context ? context->GetFunction(0) : nullptr;
    if (!function)
        return nullptr;
    // Through the engine by name: the function may outlive a module that was discarded.
    const char* moduleName = function->GetModuleName();
    asIScriptModule* module = moduleName ? function->GetEngine()->GetModule(moduleName, asGM_ONLY_IF_EXISTS) : nullptr;
    return module ? static_cast<ScriptFile*>(module->GetUserData()) : nullptr;
}

ScriptEventListener* GetScriptContextEventListener()
{
    if (!asGetActiveContext())
        return nullptr;
    return GetScriptContextFile();
}

Object* GetScriptContextEventListenerObject()
{
    return GetScriptContextFile();
}

CScriptArray* CreateScriptArray(const char* arrayDeclaration, unsigned length)
{
    Script* script = GetScriptContextSubsystem();
    if (!script)
        return nullptr;
    asITypeInfo* type = script->GetObjectType(arrayDeclaration);
    if (!type)
        return nullptr;
    return CScriptArray::Create(type, length);
}

}
