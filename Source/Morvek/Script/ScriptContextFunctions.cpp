#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptContextFunctions.h>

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
