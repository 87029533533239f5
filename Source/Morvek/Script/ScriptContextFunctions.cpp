#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptContextFunctions.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/Script/ScriptInstance.h>

#include <angelscript.h>

#include <atomic>

namespace Morvek
{

namespace
{

/// Counts the contexts made and let go by script subsystems: a context remembered by address is only
/// trusted while no context came or went since.
std::atomic<unsigned> contextChanges{0};

/// The last context that ran a script on this thread and the subsystem that made it.
struct ContextOwner
{
    const asIScriptContext* context = nullptr;
    Script* script = nullptr;
    unsigned changes = 0;
};
thread_local ContextOwner lastContextOwner;

/// The subsystem whose context this is (its user data), or null. The script library reads a context's user
/// data under a lock, which every `node` a script reads would take: the answer is kept for the thread.
Script* GetContextOwner(asIScriptContext* context)
{
    const unsigned changes = contextChanges.load(std::memory_order_acquire);
    ContextOwner& last = lastContextOwner;
    if (last.context != context || last.changes != changes)
        last = ContextOwner{context, static_cast<Script*>(context->GetUserData()), changes};
    return last.script;
}

}

void NoteScriptContextChange() { contextChanges.fetch_add(1, std::memory_order_acq_rel); }

Script* GetScriptContextSubsystem()
{
    asIScriptContext* context = asGetActiveContext();
    if (!context)
        return nullptr;
    // The subsystem's own contexts carry it.
    if (Script* script = GetContextOwner(context))
        return script;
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

/// The instance that owns the running object, dying or not. Inline: every `node` a script reads asks it.
inline ScriptInstance* GetRunningObjectOwner()
{
    asIScriptContext* context = asGetActiveContext();
    if (!context)
        return nullptr;
    // Null in a global function; a method's object is a script object.
    void* thisPointer = context->GetThisPointer(0);
    if (!thisPointer)
        return nullptr;
    // The subsystem's own contexts carry it; it remembers the owner of the object it last ran.
    Script* script = GetContextOwner(context);
    if (script && thisPointer == script->GetKnownObject())
        return script->GetKnownObjectOwner();
    if (!(context->GetThisTypeId(0) & asTYPEID_SCRIPTOBJECT))
        return nullptr;
    // The script engine reads user data under its lock and by a search: remembered for the next time.
    auto* object = static_cast<asIScriptObject*>(thisPointer);
    auto* owner = static_cast<ScriptInstance*>(object->GetUserData());
    if (owner && script)
        script->SetKnownObjectOwner(object, owner);
    return owner;
}

/// The owner, unless it is being destroyed.
inline ScriptInstance* GetLiveRunningObjectOwner()
{
    // A handle taken to a dying instance would delete it a second time when let go.
    ScriptInstance* instance = GetRunningObjectOwner();
    return instance && !instance->IsDestroying() ? instance : nullptr;
}

}

ScriptInstance* GetScriptContextInstance() { return GetLiveRunningObjectOwner(); }

Node* GetScriptContextNode()
{
    ScriptInstance* instance = GetLiveRunningObjectOwner();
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
