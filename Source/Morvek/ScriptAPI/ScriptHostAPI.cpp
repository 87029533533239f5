/*
 * Binds the script host to AngelScript: the ScriptFile resource, the ScriptInstance component,
 * helpers on Node and Scene that create and find script objects, and the Script subsystem with its
 * global accessor. BindScriptHostScriptApi is the entry point. It registers ScriptFile first and
 * then calls BindScriptInstance and BindScript, whose declarations name ScriptFile@+. Many
 * registrations depend on GetTypeInfoByName finding types from earlier areas (Resource, Variant,
 * CreateMode, Node, Scene, Component), so the same code yields a smaller API when those areas were
 * not bound. The free adapters take the bound object last (asCALL_CDECL_OBJLAST), convert script
 * arrays of Variant to VariantVector, or find the running script's instance or file from the
 * active context.
 */
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptContextFunctions.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/Script/ScriptInstance.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>
#include <Morvek/ScriptAPI/SceneAPITemplates.h>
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
    // The vector is sized once and then filled element by element. Each At(i) is read as a
    // Variant, which matches every caller here, since all of them receive an Array<Variant>@+. For
    // example, a script array of three Variants becomes a vector of three copies.
    result.Resize(array->GetLength());
    for (unsigned i = 0; i < result.Size(); ++i)
        result[i] = *static_cast<const Variant*>(array->At(i));
    return result;
}

// This overload is registered only when Variant exists. A script that omits params passes a null
// array, which becomes an empty argument list.
bool ScriptFileExecute(const String& declaration, CScriptArray* parameters, ScriptFile* file)
{
    return file->Execute(declaration, ToVariantVector(parameters));
}

// This form needs no Variant, so scripts can still run argument-free functions when the Variant
// type was never registered.
bool ScriptFileExecuteWithoutParameters(const String& declaration, ScriptFile* file)
{
    return file->Execute(declaration);
}

// delay and repeat are passed through unchanged. The arguments are turned into a new VariantVector
// at the moment of the call, not when the delayed call runs.
void ScriptFileDelayedExecute(float delay, bool repeat, const String& declaration, CScriptArray* parameters,
    ScriptFile* file)
{
    file->DelayedExecute(delay, repeat, declaration, ToVariantVector(parameters));
}

void ScriptFileDelayedExecuteWithoutParameters(float delay, bool repeat, const String& declaration, ScriptFile* file)
{
    file->DelayedExecute(delay, repeat, declaration);
}

// Same conversion as ScriptFileExecute, but the call runs on the instance and not on the file.
bool ScriptInstanceExecute(const String& declaration, CScriptArray* parameters, ScriptInstance* instance)
{
    return instance->Execute(declaration, ToVariantVector(parameters));
}

void ScriptInstanceDelayedExecute(float delay, bool repeat, const String& declaration, CScriptArray* parameters,
    ScriptInstance* instance)
{
    instance->DelayedExecute(delay, repeat, declaration, ToVariantVector(parameters));
}

// This is an adapter for the get_scriptObject property. It gives null for an instance that has no
// object yet, which is the state NodeCreateScriptObject looks for when reusing an instance.
asIScriptObject* ScriptInstanceGetScriptObject(const ScriptInstance* instance) { return instance->GetScriptObject(); }

// Backs the global self property. It is null when the running code does not belong to a
// ScriptInstance, for example plain file-level code.
ScriptInstance* GetSelf() { return GetScriptContextInstance(); }

// Without an instance in the running context this call does nothing, so file-level code can call
// it harmlessly.
void MarkSelfNetworkUpdate()
{
    if (ScriptInstance* instance = GetScriptContextInstance())
        instance->MarkNetworkUpdate();
}

// The instance takes priority over the file. Code running in a script object queues on its
// instance, and other code queues on the context's file. When neither exists, the call is dropped
// without notice.
void SelfDelayedExecute(float delay, bool repeat, const String& declaration, CScriptArray* parameters)
{
    if (ScriptInstance* instance = GetScriptContextInstance())
        instance->DelayedExecute(delay, repeat, declaration, ToVariantVector(parameters));
    else if (ScriptFile* file = GetScriptContextFile())
        file->DelayedExecute(delay, repeat, declaration, ToVariantVector(parameters));
}

// Uses the same instance-then-file choice as SelfDelayedExecute, so a clear reaches the same queue
// that the matching global DelayedExecute filled.
void SelfClearDelayedExecute(const String& declaration)
{
    if (ScriptInstance* instance = GetScriptContextInstance())
        instance->ClearDelayedExecute(declaration);
    else if (ScriptFile* file = GetScriptContextFile())
        file->ClearDelayedExecute(declaration);
}

// Only an instance can remove itself. Code running outside an instance does nothing here.
void RemoveSelf()
{
    if (ScriptInstance* instance = GetScriptContextInstance())
        instance->Remove();
}

// Script objects on nodes, reached through the node.

asIScriptObject* NodeCreateScriptObject(ScriptFile* file, const String& className, CreateMode mode, Node* node)
{
    // Checking for a null file first means no empty ScriptInstance is ever created for a file that
    // could not be found.
    if (!file)
        return nullptr;
    // An instance left without an object by an earlier failure is used again.
    ScriptInstance* instance = nullptr;
    for (const SharedPtr<Component>& component : node->GetComponents())
    {
        // Types are compared for exact equality, so only components whose type is exactly
        // ScriptInstance qualify. The first one without an object is taken and the scan stops.
        if (component->GetType() == ScriptInstance::GetTypeStatic())
        {
            auto* candidate = static_cast<ScriptInstance*>(component.Get());
            if (!candidate->GetScriptObject())
            {
                instance = candidate;
                break;
            }
        }
    }
    // When no object-less instance exists, a new component is created with the given mode. Scripts
    // default this mode to REPLICATED.
    if (!instance)
        instance = node->CreateComponent<ScriptInstance>(mode);
    if (!instance)
        return nullptr;
    // The bool returned by CreateObject is ignored and the object is read back instead. A failed
    // creation therefore returns null and leaves the instance object-less, ready for reuse by the
    // next call on this node.
    instance->CreateObject(file, className);
    return instance->GetScriptObject();
}

asIScriptObject* NodeCreateScriptObjectByName(const String& fileName, const String& className, CreateMode mode,
    Node* node)
{
    // Each step tolerates a missing predecessor. No context, no ResourceCache, or a file the cache
    // does not return all produce a null file, which NodeCreateScriptObject turns into a null
    // result.
    Context* context = GetScriptContext();
    auto* cache = context ? context->GetSubsystem<ResourceCache>() : nullptr;
    ScriptFile* file = cache ? cache->GetResource<ScriptFile>(fileName) : nullptr;
    return NodeCreateScriptObject(file, className, mode, node);
}

// Returns the object of the first ScriptInstance, in component order, that has one. Instances
// without an object are skipped rather than ending the search.
asIScriptObject* NodeGetScriptObject(const Node* node)
{
    for (const SharedPtr<Component>& component : node->GetComponents())
    {
        if (component->GetType() == ScriptInstance::GetTypeStatic())
        {
            if (asIScriptObject* object = static_cast<ScriptInstance*>(component.Get())->GetScriptObject())
                return object;
        }
    }
    return nullptr;
}

// The class name must match exactly. Object-less instances are skipped even if their class name
// matches, so a name set on a failed instance is never returned.
asIScriptObject* NodeGetScriptObjectByClass(const String& className, const Node* node)
{
    for (const SharedPtr<Component>& component : node->GetComponents())
    {
        if (component->GetType() == ScriptInstance::GetTypeStatic())
        {
            auto* instance = static_cast<ScriptInstance*>(component.Get());
            if (instance->GetScriptObject() && instance->GetClassName() == className)
                return instance->GetScriptObject();
        }
    }
    return nullptr;
}

// Each template is instantiated for Node and for Scene, so the object parameter has the exact type
// of the class it is registered on. The calls into the Node* functions then rely on the
// derived-to-base conversion.
template <class T>
asIScriptObject* CreateScriptObjectOn(ScriptFile* file, const String& className, CreateMode mode, T* node)
{
    return NodeCreateScriptObject(file, className, mode, node);
}

template <class T>
asIScriptObject* CreateScriptObjectByNameOn(const String& fileName, const String& className, CreateMode mode, T* node)
{
    return NodeCreateScriptObjectByName(fileName, className, mode, node);
}

template <class T> asIScriptObject* GetScriptObjectOf(const T* node) { return NodeGetScriptObject(node); }

template <class T> asIScriptObject* GetScriptObjectByClassOf(const String& className, const T* node)
{
    return NodeGetScriptObjectByClass(className, node);
}

// Registers five members on className. CreateScriptObject is overloaded by its first argument (a
// file handle or a file name), and get_scriptObject is the property form bound to the same
// function as GetScriptObject(). The declarations name ScriptFile, CreateMode and ScriptObject, so
// those types must exist before this runs.
template <class T> void BindNodeScriptObjects(asIScriptEngine* engine, const char* className)
{
    engine->RegisterObjectMethod(className,
        "ScriptObject@+ CreateScriptObject(ScriptFile@+, const String&in, CreateMode mode = REPLICATED)",
        asFUNCTION(CreateScriptObjectOn<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className,
        "ScriptObject@+ CreateScriptObject(const String&in, const String&in, CreateMode mode = REPLICATED)",
        asFUNCTION(CreateScriptObjectByNameOn<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "ScriptObject@+ GetScriptObject() const", asFUNCTION(GetScriptObjectOf<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "ScriptObject@+ GetScriptObject(const String&in) const",
        asFUNCTION(GetScriptObjectByClassOf<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "ScriptObject@+ get_scriptObject() const", asFUNCTION(GetScriptObjectOf<T>),
        asCALL_CDECL_OBJLAST);
}

void BindScriptInstance(asIScriptEngine* engine)
{
    // The node functions need the scene area's types.
    if (engine->GetTypeInfoByName("CreateMode"))
    {
        // Node and Scene are tested separately, so either one can receive the members without the
        // other.
        if (engine->GetTypeInfoByName("Node"))
            BindNodeScriptObjects<Node>(engine, "Node");
        if (engine->GetTypeInfoByName("Scene"))
            BindNodeScriptObjects<Scene>(engine, "Scene");
    }

    // The component family needs the scene area; without it the class is an Object with its own members.
    if (engine->GetTypeInfoByName("Component"))
        BindComponentMembers<ScriptInstance>(engine, "ScriptInstance");
    else
        BindObjectMembers<ScriptInstance>(engine, "ScriptInstance");

    engine->RegisterObjectMethod("ScriptInstance", "bool CreateObject(ScriptFile@+, const String&in)",
        asMETHODPR(ScriptInstance, CreateObject, (ScriptFile*, const String&), bool), asCALL_THISCALL);
    // Execute and DelayedExecute go through adapters that convert the argument array. The
    // remaining members bind ScriptInstance methods directly.
    engine->RegisterObjectMethod("ScriptInstance",
        "bool Execute(const String&in, const Array<Variant>@+ params = null)", asFUNCTION(ScriptInstanceExecute),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("ScriptInstance",
        "void DelayedExecute(float, bool, const String&in, const Array<Variant>@+ params = null)",
        asFUNCTION(ScriptInstanceDelayedExecute), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("ScriptInstance", "void ClearDelayedExecute(const String&in declaration = String())",
        asMETHOD(ScriptInstance, ClearDelayedExecute), asCALL_THISCALL);
    engine->RegisterObjectMethod("ScriptInstance", "void set_scriptFile(ScriptFile@+)",
        asMETHOD(ScriptInstance, SetScriptFile), asCALL_THISCALL);
    engine->RegisterObjectMethod("ScriptInstance", "ScriptFile@+ get_scriptFile() const",
        asMETHOD(ScriptInstance, GetScriptFile), asCALL_THISCALL);
    engine->RegisterObjectMethod("ScriptInstance", "ScriptObject@+ get_scriptObject() const",
        asFUNCTION(ScriptInstanceGetScriptObject), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("ScriptInstance", "void set_className(const String&in)",
        asMETHOD(ScriptInstance, SetClassName), asCALL_THISCALL);
    engine->RegisterObjectMethod("ScriptInstance", "const String& get_className() const",
        asMETHOD(ScriptInstance, GetClassName), asCALL_THISCALL);

    // These globals act on whatever instance or file is running on the active context at the time
    // of the call, not at the time of registration.
    engine->RegisterGlobalFunction("ScriptInstance@+ get_self()", asFUNCTION(GetSelf), asCALL_CDECL);
    engine->RegisterGlobalFunction("void MarkNetworkUpdate()", asFUNCTION(MarkSelfNetworkUpdate), asCALL_CDECL);
    engine->RegisterGlobalFunction(
        "void DelayedExecute(float, bool, const String&in, const Array<Variant>@+ params = null)",
        asFUNCTION(SelfDelayedExecute), asCALL_CDECL);
    engine->RegisterGlobalFunction("void ClearDelayedExecute(const String&in declaration = String())",
        asFUNCTION(SelfClearDelayedExecute), asCALL_CDECL);
    // As a global, Remove acts only on self. Outside an instance it does nothing (see RemoveSelf).
    engine->RegisterGlobalFunction("void Remove()", asFUNCTION(RemoveSelf), asCALL_CDECL);
}

// Looks up the subsystem on each access of the global script property.
Script* GetScript() { return GetScriptSubsystem<Script>(); }

void BindScript(asIScriptEngine* engine)
{
    // DumpMode is registered before DumpAPI, whose declaration uses DOXYGEN as its default
    // argument.
    engine->RegisterEnum("DumpMode");
    engine->RegisterEnumValue("DumpMode", "DOXYGEN", DOXYGEN);
    engine->RegisterEnumValue("DumpMode", "C_HEADER", C_HEADER);

    BindObjectMembers<Script>(engine, "Script");
    engine->RegisterObjectMethod("Script", "bool Execute(const String&in)", asMETHOD(Script, Execute), asCALL_THISCALL);
    engine->RegisterObjectMethod("Script",
        "void DumpAPI(DumpMode mode = DOXYGEN, const String&in sourceTree = String())", asMETHOD(Script, DumpAPI),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Script", "void set_defaultScriptFile(ScriptFile@+)",
        asMETHOD(Script, SetDefaultScriptFile), asCALL_THISCALL);
    engine->RegisterObjectMethod("Script", "ScriptFile@+ get_defaultScriptFile() const",
        asMETHOD(Script, GetDefaultScriptFile), asCALL_THISCALL);
    // The defaultScene accessors name Scene, so they are added only when the scene area has
    // registered that type.
    if (engine->GetTypeInfoByName("Scene"))
    {
        engine->RegisterObjectMethod("Script", "void set_defaultScene(Scene@+)", asMETHOD(Script, SetDefaultScene),
            asCALL_THISCALL);
        engine->RegisterObjectMethod("Script", "Scene@+ get_defaultScene() const", asMETHOD(Script, GetDefaultScene),
            asCALL_THISCALL);
    }
    engine->RegisterObjectMethod("Script", "void set_executeConsoleCommands(bool)",
        asMETHOD(Script, SetExecuteConsoleCommands), asCALL_THISCALL);
    engine->RegisterObjectMethod("Script", "bool get_executeConsoleCommands() const",
        asMETHOD(Script, GetExecuteConsoleCommands), asCALL_THISCALL);
    // Exposes the subsystem as the global property script.
    engine->RegisterGlobalFunction("Script@+ get_script()", asFUNCTION(GetScript), asCALL_CDECL);
}

}

void BindScriptHostScriptApi(asIScriptEngine* engine)
{
    // The resource family needs the resource area's "Resource"; without it the class is only counted.
    if (engine->GetTypeInfoByName("Resource"))
        BindResourceMembers<ScriptFile>(engine, "ScriptFile");
    else
    {
        // The fallback declares a plain reference type counted by ScriptFile's own no-argument
        // AddRef and ReleaseRef. This keeps ScriptFile@+ handles valid without the Resource
        // hierarchy.
        engine->RegisterObjectType("ScriptFile", 0, asOBJ_REF);
        engine->RegisterObjectBehaviour("ScriptFile", asBEHAVE_ADDREF, "void f()",
            asMETHODPR(ScriptFile, AddRef, (), void), asCALL_THISCALL);
        engine->RegisterObjectBehaviour("ScriptFile", asBEHAVE_RELEASE, "void f()",
            asMETHODPR(ScriptFile, ReleaseRef, (), void), asCALL_THISCALL);
    }
    // Argument lists are arrays of Variant: until that type is registered, the calls take none.
    if (engine->GetTypeInfoByName("Variant"))
    {
        engine->RegisterObjectMethod("ScriptFile",
            "bool Execute(const String&in, const Array<Variant>@+ params = null)", asFUNCTION(ScriptFileExecute),
            asCALL_CDECL_OBJLAST);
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
    // This global gives the file of the code running on the active context, and it works outside
    // any instance too.
    engine->RegisterGlobalFunction("ScriptFile@+ get_scriptFile()", asFUNCTION(GetScriptContextFile), asCALL_CDECL);

    // The order matters. ScriptInstance declarations and Script's defaultScriptFile property name
    // ScriptFile, which was registered just above.
    BindScriptInstance(engine);
    BindScript(engine);
}

}
