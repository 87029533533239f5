#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptContextFunctions.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/Script/ScriptInstance.h>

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

namespace
{

/// The instance that owns the running object, dying or not.
ScriptInstance* GetRunningObjectOwner()
{
    asIScriptContext* context = asGetActiveContext();
    if (!context || !context->GetFunction(0) || !(context->GetThisTypeId(0) & asTYPEID_SCRIPTOBJECT))
        return nullptr;
    auto* object = static_cast<asIScriptObject*>(context->GetThisPointer(0));
    return object ? static_cast<ScriptInstance*>(object->GetUserData()) : nullptr;
}

}

ScriptInstance* GetScriptContextInstance()
{
    // A handle taken to a dying instance would delete it a second time when let go.
    ScriptInstance* instance = GetRunningObjectOwner();
    return instance && !instance->IsDestroying() ? instance : nullptr;
}

Node* GetScriptContextNode()
{
    ScriptInstance* instance = GetScriptContextInstance();
    Node* node = instance ? instance->GetNode() : nullptr;
    // Nor may a node or scene in its destruction be handed out.
    return node && node->Refs() > 0 ? node : nullptr;
}

Scene* GetScriptContextScene()
{
    if (Node* node = GetScriptContextNode())
    {
        if (Scene* scene = node->GetScene())
            return scene->Refs() > 0 ? scene : nullptr;
    }
    // A dying instance gets no scene at all, not even the default one.
    if (ScriptInstance* owner = GetRunningObjectOwner())
    {
        if (owner->IsDestroying())
            return nullptr;
    }
    Script* script = GetScriptContextSubsystem();
    Scene* scene = script ? script->GetDefaultScene() : nullptr;
    return scene && scene->Refs() > 0 ? scene : nullptr;
}

ScriptEventListener* GetScriptContextEventListener()
{
    if (!asGetActiveContext())
        return nullptr;
    // A dying instance's object has no listener: its file must not take its subscriptions either.
    if (ScriptInstance* instance = GetRunningObjectOwner())
        return instance->IsDestroying() ? nullptr : instance;
    return GetScriptContextFile();
}

Object* GetScriptContextEventListenerObject()
{
    if (!asGetActiveContext())
        return nullptr;
    if (ScriptInstance* instance = GetRunningObjectOwner())
        return instance->IsDestroying() ? nullptr : instance;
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
