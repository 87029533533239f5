/*
 * Registers the scene area with the AngelScript engine: attribute modes, value and object
 * animations, Animatable, Component, Node, SmoothedTransform, SplinePath, Scene and a few global
 * functions. Free functions here adapt engine calls to script forms: they take the object as the
 * last argument, turn a null File handle into false or null, and cast File or VectorBuffer to
 * Serializer or Deserializer to choose an overload. Order matters throughout, because a
 * declaration can only name types and enums that are already registered. Component is bound before
 * Node and gets get_node afterwards, and Node gets get_scene only once Scene exists. The index
 * getters report bad indices as script exceptions and return a fallback value.
 */
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/SmoothedTransform.h>
#include <Morvek/Scene/SplinePath.h>
#include <Morvek/Script/GenericCall.h>
#include <Morvek/Script/ScriptInstance.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>
#include <Morvek/ScriptAPI/SceneAPITemplates.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Turns an index error into a script exception on the running context. With no active context, as
// when C++ calls the getters directly, nothing happens, so every caller must still return a usable
// fallback.
void RaiseIndexOutOfBounds()
{
    // asGetActiveContext returns null when no script is executing on this thread.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Index out of bounds");
}

}

// Bounds-checked attribute lookup by position. For an object with 3 attributes, indices 0 to 2
// return entries and index 3 raises the exception and yields the empty fallback.
const AttributeInfo& GetScriptAttributeInfo(const Serializable* object, unsigned index)
{
    const Vector<AttributeInfo>* attributes = object->GetAttributes();
    // A null attribute list is handled like an empty one, so any index fails for such an object.
    if (attributes && index < attributes->Size())
        return (*attributes)[index];
    RaiseIndexOutOfBounds();
    // Function-local static, so the returned reference stays valid after the call; every failing
    // call shares this one default-constructed instance.
    static const AttributeInfo empty;
    return empty;
}

// Returns the child at the position in the node's child list, or null after raising the exception
// when index is at or past the child count.
Node* GetScriptNodeChild(const Node* node, unsigned index)
{
    if (index < node->GetNumChildren())
        return node->GetChild(index);
    RaiseIndexOutOfBounds();
    return nullptr;
}

// Same pattern for the component list; the SharedPtr element is returned as a raw pointer, so the
// node keeps ownership.
Component* GetScriptNodeComponent(const Node* node, unsigned index)
{
    if (index < node->GetNumComponents())
        return node->GetComponents()[index];
    RaiseIndexOutOfBounds();
    return nullptr;
}

// Collects every node that carries a ScriptInstance component, whatever its script class;
// recursive extends the search below direct children. The result is wrapped as a script array of
// Node handles.
CScriptArray* GetScriptNodeChildrenWithScript(const Node* node, bool recursive)
{
    PODVector<Node*> nodes;
    node->GetChildrenWithComponent(nodes, ScriptInstance::GetTypeStatic(), recursive);
    return VectorToHandleArray(nodes, "Array<Node@>");
}

CScriptArray* GetScriptNodeChildrenWithScript(const Node* node, const String& className, bool recursive)
{
    // The same component search as the overload above gives the candidates; the class name filter
    // is applied afterwards on each candidate's own component list.
    PODVector<Node*> candidates;
    node->GetChildrenWithComponent(candidates, ScriptInstance::GetTypeStatic(), recursive);
    PODVector<Node*> result;
    // A node is listed once for every script component of the class.
    for (Node* candidate : candidates)
    {
        for (const SharedPtr<Component>& component : candidate->GetComponents())
        {
            // The type test comes first so that the static_cast only ever touches ScriptInstance
            // objects. Example: a node holding two ScriptInstance components of class "Enemy" and
            // one of "Door" is pushed twice when className is "Enemy".
            if (component->GetType() == ScriptInstance::GetTypeStatic() &&
                static_cast<ScriptInstance*>(component.Get())->GetClassName() == className)
                result.Push(candidate);
        }
    }
    return VectorToHandleArray(result, "Array<Node@>");
}

namespace
{

// Attribute modes and node ID ranges live in constant storage for the script engine.
const unsigned attributeModes[] = {AM_FILE, AM_NET, AM_DEFAULT, AM_LATESTDATA, AM_NOEDIT, AM_NODEID, AM_COMPONENTID,
    AM_NODEIDVECTOR};
// Parallel to attributeModes: the same count and the same order, since the registration loop pairs
// them by index. A new mode must be added to both arrays at the same position.
const char* const attributeModeDeclarations[] = {"const uint AM_FILE", "const uint AM_NET", "const uint AM_DEFAULT",
    "const uint AM_LATESTDATA", "const uint AM_NOEDIT", "const uint AM_NODEID", "const uint AM_COMPONENTID",
    "const uint AM_NODEIDVECTOR"};
// Copying the ID limits into named objects gives each value an address that RegisterGlobalProperty
// can keep for the engine's lifetime; they are registered in RegisterScene.
const unsigned firstReplicatedID = FIRST_REPLICATED_ID;
const unsigned lastReplicatedID = LAST_REPLICATED_ID;
const unsigned firstLocalID = FIRST_LOCAL_ID;
const unsigned lastLocalID = LAST_LOCAL_ID;

void RegisterSerializable(asIScriptEngine* engine)
{
    // The count comes from attributeModes alone, so the declaration array must be at least as
    // long. The const_cast only satisfies the API's non-const pointer; the script declarations are
    // const, so scripts cannot write through it.
    for (unsigned i = 0; i < sizeof(attributeModes) / sizeof(attributeModes[0]); ++i)
        engine->RegisterGlobalProperty(attributeModeDeclarations[i], const_cast<unsigned*>(&attributeModes[i]));
    // Serializable members are registered after the mode constants that scripts pass to them.
    BindSerializableMembers<Serializable>(engine, "Serializable");
}

// ValueAnimation

void ValueAnimationSetKeyFrame(float time, const Variant& value, ValueAnimation* animation)
{
    // Gives scripts a void method in object-last form; any result of SetKeyFrame is dropped here.
    animation->SetKeyFrame(time, value);
}

void ValueAnimationSetEventFrame(float time, const String& eventType, const VariantMap& eventData,
    ValueAnimation* animation)
{
    // Scripts pass the event type as a name, and it is hashed here; the script declaration
    // defaults eventData to an empty map.
    animation->SetEventFrame(time, StringHash(eventType), eventData);
}

void RegisterValueAnimation(asIScriptEngine* engine)
{
    // The enum has to exist before any method declaration below can name InterpMethod, otherwise
    // those declarations fail to parse.
    engine->RegisterEnum("InterpMethod");
    engine->RegisterEnumValue("InterpMethod", "IM_LINEAR", IM_LINEAR);
    engine->RegisterEnumValue("InterpMethod", "IM_SPLINE", IM_SPLINE);

    // Registers the ValueAnimation type itself, with factories and Load/Save/name members. The
    // later RegisterObjectMethod calls need the type to exist already, and their name string must
    // match exactly.
    BindResourceMembers<ValueAnimation>(engine, "ValueAnimation");
    const char* name = "ValueAnimation";
    engine->RegisterObjectMethod(name, "void set_interpolationMethod(InterpMethod)",
        asMETHOD(ValueAnimation, SetInterpolationMethod), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "InterpMethod get_interpolationMethod() const",
        asMETHOD(ValueAnimation, GetInterpolationMethod), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_splineTension(float)", asMETHOD(ValueAnimation, SetSplineTension),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float get_splineTension() const", asMETHOD(ValueAnimation, GetSplineTension),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_valueType(VariantType)", asMETHOD(ValueAnimation, SetValueType),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "VariantType get_valueType() const", asMETHOD(ValueAnimation, GetValueType),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetKeyFrame(float, const Variant&in)",
        asFUNCTION(ValueAnimationSetKeyFrame), asCALL_CDECL_OBJLAST);
    // With the default argument, scripts may call SetEventFrame(time, "Name") and get an empty
    // event data map.
    engine->RegisterObjectMethod(name,
        "void SetEventFrame(float, const String&in, const VariantMap&in eventData = VariantMap())",
        asFUNCTION(ValueAnimationSetEventFrame), asCALL_CDECL_OBJLAST);
}

// ObjectAnimation

void RegisterObjectAnimation(asIScriptEngine* engine)
{
    // Registered before ObjectAnimation so that the default WM_LOOP in AddAttributeAnimation
    // resolves.
    engine->RegisterEnum("WrapMode");
    engine->RegisterEnumValue("WrapMode", "WM_LOOP", WM_LOOP);
    engine->RegisterEnumValue("WrapMode", "WM_ONCE", WM_ONCE);
    engine->RegisterEnumValue("WrapMode", "WM_CLAMP", WM_CLAMP);

    BindResourceMembers<ObjectAnimation>(engine, "ObjectAnimation");
    const char* name = "ObjectAnimation";
    // The ValueAnimation@+ parameter needs ValueAnimation already registered, which
    // BindSceneScriptApi ensures by calling RegisterValueAnimation first. The @+ form lets the
    // engine handle the reference counting, so the C++ method receives a plain pointer.
    engine->RegisterObjectMethod(name,
        "void AddAttributeAnimation(const String&in, ValueAnimation@+, WrapMode wrapMode=WM_LOOP, float speed=1.0f)",
        asMETHOD(ObjectAnimation, AddAttributeAnimation), asCALL_THISCALL);
    // asMETHODPR picks the by-name overload; the next registration binds the by-pointer overload
    // under the same script name.
    engine->RegisterObjectMethod(name, "void RemoveAttributeAnimation(const String&in)",
        asMETHODPR(ObjectAnimation, RemoveAttributeAnimation, (const String&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void RemoveAttributeAnimation(ValueAnimation@+)",
        asMETHODPR(ObjectAnimation, RemoveAttributeAnimation, (ValueAnimation*), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "ValueAnimation@+ GetAttributeAnimation(const String&in) const",
        asMETHOD(ObjectAnimation, GetAttributeAnimation), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "WrapMode GetAttributeAnimationWrapMode(const String&in) const",
        asMETHOD(ObjectAnimation, GetAttributeAnimationWrapMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float GetAttributeAnimationSpeed(const String&in) const",
        asMETHOD(ObjectAnimation, GetAttributeAnimationSpeed), asCALL_THISCALL);
    // Indexed property accessors: scripts can write anim.attributeAnimations["name"], which
    // reaches the same getters as the Get* methods above.
    engine->RegisterObjectMethod(name, "ValueAnimation@+ get_attributeAnimations(const String&in) const",
        asMETHOD(ObjectAnimation, GetAttributeAnimation), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "WrapMode get_wrapModes(const String&in) const",
        asMETHOD(ObjectAnimation, GetAttributeAnimationWrapMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float get_speeds(const String&in) const",
        asMETHOD(ObjectAnimation, GetAttributeAnimationSpeed), asCALL_THISCALL);
}

// Node

bool NodeSaveXMLFile(File* file, const String& indentation, const Node* node)
{
    // A null file returns false without touching the node. The cast to Serializer& selects the
    // stream overload of SaveXML.
    return file && node->SaveXML(static_cast<Serializer&>(*file), indentation);
}

bool NodeSaveXMLVectorBuffer(VectorBuffer& buffer, const String& indentation, const Node* node)
{
    // VectorBuffer is cast the same way, so writing happens at the buffer's current position.
    return node->SaveXML(static_cast<Serializer&>(buffer), indentation);
}

void RegisterNode(asIScriptEngine* engine)
{
    // CreateMode is needed by the default argument of Node.Clone and by Scene's Instantiate
    // methods.
    engine->RegisterEnum("CreateMode");
    engine->RegisterEnumValue("CreateMode", "REPLICATED", REPLICATED);
    engine->RegisterEnumValue("CreateMode", "LOCAL", LOCAL);
    engine->RegisterEnum("TransformSpace");
    engine->RegisterEnumValue("TransformSpace", "TS_LOCAL", TS_LOCAL);
    engine->RegisterEnumValue("TransformSpace", "TS_PARENT", TS_PARENT);
    engine->RegisterEnumValue("TransformSpace", "TS_WORLD", TS_WORLD);

    // Node is not registered yet: the node getter follows below.
    BindComponentMembers<Component>(engine, "Component", false, false);

    // Registers the Node type and its shared node members. The Node-specific methods below depend
    // on it.
    BindNodeMembers<Node>(engine, "Node");
    const char* name = "Node";
    engine->RegisterObjectMethod(name, "void SetDeepEnabled(bool)", asMETHOD(Node, SetDeepEnabled), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void ResetDeepEnabled()", asMETHOD(Node, ResetDeepEnabled), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetEnabledRecursive(bool)", asMETHOD(Node, SetEnabledRecursive),
        asCALL_THISCALL);
    // asMETHODPR picks the single-bool SetEnabled overload, because Node has more than one.
    engine->RegisterObjectMethod(name, "void set_enabled(bool)", asMETHODPR(Node, SetEnabled, (bool), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_enabled() const", asMETHOD(Node, IsEnabled), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_enabledSelf() const", asMETHOD(Node, IsEnabledSelf), asCALL_THISCALL);
    // The default indentation is one tab character.
    engine->RegisterObjectMethod(name, "bool SaveXML(File@+, const String&in indentation = \"\t\")",
        asFUNCTION(NodeSaveXMLFile), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool SaveXML(VectorBuffer&, const String&in indentation = \"\t\")",
        asFUNCTION(NodeSaveXMLVectorBuffer), asCALL_CDECL_OBJLAST);
    // Clone defaults to REPLICATED, which is why CreateMode is registered at the top of this
    // function.
    engine->RegisterObjectMethod(name, "Node@+ Clone(CreateMode mode = REPLICATED)", asMETHOD(Node, Clone),
        asCALL_THISCALL);
    BindFactory<Node>(engine, name);
    BindNamedFactory<Node>(engine, name);
    // A global get_ function gives scripts a read-only global property named node. It goes through
    // the generic-call wrapper and is registered with asCALL_GENERIC.
    engine->RegisterGlobalFunction("Node@+ get_node()", asFUNCTION(GenericFunction<GetScriptContextNode>),
        asCALL_GENERIC);

    // Completes Component now that the Node type exists; this is the getter left out when
    // Component was bound above.
    engine->RegisterObjectMethod("Component", "Node@+ get_node() const", asMETHOD(Component, GetNode), asCALL_THISCALL);

    // Its drawing members belong to the graphics area.
    BindComponentMembers<DebugRenderer>(engine, "DebugRenderer", true, false);
    // Registered types do not inherit methods in AngelScript, so DrawDebugGeometry is registered
    // on Component and again on DebugRenderer. The DebugRenderer@+ parameter requires the binding
    // on the line above.
    engine->RegisterObjectMethod("Component", "void DrawDebugGeometry(DebugRenderer@+, bool)",
        asFUNCTION(SceneAPI::DrawDebugGeometry<Component>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("DebugRenderer", "void DrawDebugGeometry(DebugRenderer@+, bool)",
        asFUNCTION(SceneAPI::DrawDebugGeometry<DebugRenderer>), asCALL_CDECL_OBJLAST);
}

// SmoothedTransform and SplinePath

void RegisterSmoothedTransform(asIScriptEngine* engine)
{
    // Registers SmoothedTransform as a component type. Its methods need Node, which RegisterNode
    // has already bound.
    BindComponentMembers<SmoothedTransform>(engine, "SmoothedTransform");
    const char* name = "SmoothedTransform";
    engine->RegisterObjectMethod(name, "void Update(float, float)", asMETHOD(SmoothedTransform, Update),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_targetPosition(const Vector3&in)",
        asMETHOD(SmoothedTransform, SetTargetPosition), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "const Vector3& get_targetPosition() const",
        asMETHOD(SmoothedTransform, GetTargetPosition), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_targetRotation(const Quaternion&in)",
        asMETHOD(SmoothedTransform, SetTargetRotation), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "const Quaternion& get_targetRotation() const",
        asMETHOD(SmoothedTransform, GetTargetRotation), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_targetWorldPosition(const Vector3&in)",
        asMETHOD(SmoothedTransform, SetTargetWorldPosition), asCALL_THISCALL);
    // The world targets are returned by value in scripts, while the local targets above are
    // exposed as const references.
    engine->RegisterObjectMethod(name, "Vector3 get_targetWorldPosition() const",
        asMETHOD(SmoothedTransform, GetTargetWorldPosition), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_targetWorldRotation(const Quaternion&in)",
        asMETHOD(SmoothedTransform, SetTargetWorldRotation), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Quaternion get_targetWorldRotation() const",
        asMETHOD(SmoothedTransform, GetTargetWorldRotation), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_inProgress() const", asMETHOD(SmoothedTransform, IsInProgress),
        asCALL_THISCALL);
}

void RegisterSplinePath(asIScriptEngine* engine)
{
    BindComponentMembers<SplinePath>(engine, "SplinePath");
    const char* name = "SplinePath";
    // The default index is the constant M_MAX_UNSIGNED, which scripts can also pass explicitly.
    // The point parameter is a Node handle, so Node must already be registered.
    engine->RegisterObjectMethod(name, "void AddControlPoint(Node@+ point, uint index = M_MAX_UNSIGNED)",
        asMETHOD(SplinePath, AddControlPoint), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void RemoveControlPoint(Node@+ point)",
        asMETHOD(SplinePath, RemoveControlPoint), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void ClearControlPoints()", asMETHOD(SplinePath, ClearControlPoints),
        asCALL_THISCALL);
    // Vector3 results are returned by value, so the script gets its own copy.
    engine->RegisterObjectMethod(name, "Vector3 GetPoint(float) const", asMETHOD(SplinePath, GetPoint),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_interpolationMode(InterpolationMode)",
        asMETHOD(SplinePath, SetInterpolationMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_speed(float)", asMETHOD(SplinePath, SetSpeed), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_position(float)", asMETHOD(SplinePath, SetPosition), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_controlledNode(Node@+)", asMETHOD(SplinePath, SetControlledNode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "InterpolationMode get_interpolationMode() const",
        asMETHOD(SplinePath, GetInterpolationMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float get_speed() const", asMETHOD(SplinePath, GetSpeed), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector3 get_position() const", asMETHOD(SplinePath, GetPosition),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Node@+ get_controlledNode() const", asMETHOD(SplinePath, GetControlledNode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void Move(float)", asMETHOD(SplinePath, Move), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void Reset()", asMETHOD(SplinePath, Reset), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_isFinished() const", asMETHOD(SplinePath, IsFinished),
        asCALL_THISCALL);
}

// Scene

bool SceneLoadXMLFile(File* file, Scene* scene) { return file && scene->LoadXML(static_cast<Deserializer&>(*file)); }

// The cast to Deserializer& selects the stream overload of LoadXML, which reads from the buffer's
// current position.
bool SceneLoadXMLVectorBuffer(VectorBuffer& buffer, Scene* scene)
{
    return scene->LoadXML(static_cast<Deserializer&>(buffer));
}

bool SceneSaveXMLFile(File* file, const String& indentation, const Scene* scene)
{
    // A null file yields false before SaveXML is reached, as with the Node version.
    return file && scene->SaveXML(static_cast<Serializer&>(*file), indentation);
}

bool SceneSaveXMLVectorBuffer(VectorBuffer& buffer, const String& indentation, const Scene* scene)
{
    return scene->SaveXML(static_cast<Serializer&>(buffer), indentation);
}

Node* SceneInstantiateFile(File* file, const Vector3& position, const Quaternion& rotation, CreateMode mode,
    Scene* scene)
{
    // A null file handle gives a null node without calling Instantiate.
    return file ? scene->Instantiate(static_cast<Deserializer&>(*file), position, rotation, mode) : nullptr;
}

Node* SceneInstantiateVectorBuffer(VectorBuffer& buffer, const Vector3& position, const Quaternion& rotation,
    CreateMode mode, Scene* scene)
{
    // Binary instantiation from the buffer's current read position.
    return scene->Instantiate(static_cast<Deserializer&>(buffer), position, rotation, mode);
}

Node* SceneInstantiateXMLFile(File* file, const Vector3& position, const Quaternion& rotation, CreateMode mode,
    Scene* scene)
{
    // Same null-file rule as the binary form, but parsing the stream as XML.
    return file ? scene->InstantiateXML(static_cast<Deserializer&>(*file), position, rotation, mode) : nullptr;
}

Node* SceneInstantiateXMLVectorBuffer(VectorBuffer& buffer, const Vector3& position, const Quaternion& rotation,
    CreateMode mode, Scene* scene)
{
    return scene->InstantiateXML(static_cast<Deserializer&>(buffer), position, rotation, mode);
}

/// Any root element name is accepted.
Node* SceneInstantiateXMLDocument(XMLFile* xml, const Vector3& position, const Quaternion& rotation, CreateMode mode,
    Scene* scene)
{
    // A null document handle gives a null node.
    if (!xml)
        return nullptr;
    // The root element is taken without checking its name and passed to the element overload of
    // InstantiateXML.
    const XMLElement root = xml->GetRoot();
    return scene->InstantiateXML(root, position, rotation, mode);
}

Node* SceneInstantiateXMLElement(const XMLElement& element, const Vector3& position, const Quaternion& rotation,
    CreateMode mode, Scene* scene)
{
    // The element is used as given, so scripts can instantiate from any element of a loaded
    // document.
    return scene->InstantiateXML(element, position, rotation, mode);
}

void SceneUnregisterAllVars(const String& /*name*/, Scene* scene)
{
    // The engine operation removes every name; the script form's argument has no meaning.
    scene->UnregisterAllVars();
}

CScriptArray* SceneGetRequiredPackageFiles(const Scene* scene)
{
    // The engine's list is converted to a script array of PackageFile handles, returned to the
    // script as a new array handle.
    return VectorToHandleArray(scene->GetRequiredPackageFiles(), "Array<PackageFile@>");
}

// Without a script context, scripts receive a null array handle instead of an empty array.
CScriptArray* GetObjectCategories()
{
    Context* context = GetScriptContext();
    if (!context)
        return nullptr;
    Vector<String> names;
    // Only the category names, which are the map keys, are collected; the type lists are ignored
    // here.
    for (auto i = context->GetObjectCategories().Begin(); i != context->GetObjectCategories().End(); ++i)
        names.Push(i->first_);
    // Sorting makes the result independent of the hash map's iteration order; for instance
    // categories stored as {"Scene", "Geometry"} come back as ["Geometry", "Scene"].
    Sort(names.Begin(), names.End());
    return VectorToArray(names);
}

// Lists the type names in one category. A null context gives a null handle, and an unknown
// category gives an empty array.
CScriptArray* GetObjectsByCategory(const String& category)
{
    Context* context = GetScriptContext();
    if (!context)
        return nullptr;
    Vector<String> names;
    const auto& categories = context->GetObjectCategories();
    auto i = categories.Find(category);
    if (i != categories.End())
    {
        const auto& factories = context->GetObjectFactories();
        for (const StringHash& type : i->second_)
        {
            // A type hash listed in the category but lacking a factory is left out, so the result
            // can be shorter than the category's type list.
            auto factory = factories.Find(type);
            if (factory != factories.End())
                names.Push(factory->second_->GetTypeName());
        }
    }
    // The names are sorted because they are gathered in the category's own stored order.
    Sort(names.Begin(), names.End());
    return VectorToArray(names);
}

void RegisterScene(asIScriptEngine* engine)
{
    // The values are written as literals 0 to 2, so they must match the numbering of the engine's
    // LoadMode. get_asyncLoadMode and the LoadAsync defaults pass these numbers straight through.
    engine->RegisterEnum("LoadMode");
    engine->RegisterEnumValue("LoadMode", "LOAD_RESOURCES_ONLY", 0);
    engine->RegisterEnumValue("LoadMode", "LOAD_SCENE", 1);
    engine->RegisterEnumValue("LoadMode", "LOAD_SCENE_AND_RESOURCES", 2);
    // These register the copies made at the top of the file; the script declarations are const, so
    // scripts only read them.
    engine->RegisterGlobalProperty("const uint FIRST_REPLICATED_ID", const_cast<unsigned*>(&firstReplicatedID));
    engine->RegisterGlobalProperty("const uint LAST_REPLICATED_ID", const_cast<unsigned*>(&lastReplicatedID));
    engine->RegisterGlobalProperty("const uint FIRST_LOCAL_ID", const_cast<unsigned*>(&firstLocalID));
    engine->RegisterGlobalProperty("const uint LAST_LOCAL_ID", const_cast<unsigned*>(&lastLocalID));

    // Scene is registered with the full node member set, plus its own factories so that scripts
    // can create scenes.
    BindNodeMembers<Scene>(engine, "Scene");
    BindFactory<Scene>(engine, "Scene");
    BindNamedFactory<Scene>(engine, "Scene");

    const char* name = "Scene";
    engine->RegisterObjectMethod(name, "bool LoadXML(File@+)", asFUNCTION(SceneLoadXMLFile), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool LoadXML(VectorBuffer&)", asFUNCTION(SceneLoadXMLVectorBuffer),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool SaveXML(File@+, const String&in indentation = \"\t\")",
        asFUNCTION(SceneSaveXMLFile), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "bool SaveXML(VectorBuffer&, const String&in indentation = \"\t\")",
        asFUNCTION(SceneSaveXMLVectorBuffer), asCALL_CDECL_OBJLAST);
    // Bound directly as a method, so the File@+ handle reaches LoadAsync as a raw pointer with no
    // adapter in between.
    engine->RegisterObjectMethod(name, "bool LoadAsync(File@+, LoadMode mode = LOAD_SCENE_AND_RESOURCES)",
        asMETHOD(Scene, LoadAsync), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool LoadAsyncXML(File@+, LoadMode mode = LOAD_SCENE_AND_RESOURCES)",
        asMETHOD(Scene, LoadAsyncXML), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void StopAsyncLoading()", asMETHOD(Scene, StopAsyncLoading), asCALL_THISCALL);
    engine->RegisterObjectMethod(name,
        "Node@+ Instantiate(File@+, const Vector3&in, const Quaternion&in, CreateMode mode = REPLICATED)",
        asFUNCTION(SceneInstantiateFile), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name,
        "Node@+ Instantiate(VectorBuffer&, const Vector3&in, const Quaternion&in, CreateMode mode = REPLICATED)",
        asFUNCTION(SceneInstantiateVectorBuffer), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name,
        "Node@+ InstantiateXML(File@+, const Vector3&in, const Quaternion&in, CreateMode mode = REPLICATED)",
        asFUNCTION(SceneInstantiateXMLFile), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name,
        "Node@+ InstantiateXML(VectorBuffer&, const Vector3&in, const Quaternion&in, CreateMode mode = REPLICATED)",
        asFUNCTION(SceneInstantiateXMLVectorBuffer), asCALL_CDECL_OBJLAST);
    // Four InstantiateXML overloads share one script name; AngelScript chooses among them by the
    // first argument's type.
    engine->RegisterObjectMethod(name,
        "Node@+ InstantiateXML(XMLFile@+, const Vector3&in, const Quaternion&in, CreateMode mode = REPLICATED)",
        asFUNCTION(SceneInstantiateXMLDocument), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name,
        "Node@+ InstantiateXML(const XMLElement&in, const Vector3&in, const Quaternion&in, CreateMode mode = REPLICATED)",
        asFUNCTION(SceneInstantiateXMLElement), asCALL_CDECL_OBJLAST);
    // Both defaults are true, so a bare Clear() removes replicated and local content alike.
    engine->RegisterObjectMethod(name, "void Clear(bool clearReplicated = true, bool clearLocal = true)",
        asMETHOD(Scene, Clear), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddRequiredPackageFile(PackageFile@+)",
        asMETHOD(Scene, AddRequiredPackageFile), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void ClearRequiredPackageFiles()", asMETHOD(Scene, ClearRequiredPackageFiles),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void RegisterVar(const String&in)", asMETHOD(Scene, RegisterVar),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void UnregisterVar(const String&in)", asMETHOD(Scene, UnregisterVar),
        asCALL_THISCALL);
    // The string argument is required by the script signature but ignored, as noted in
    // SceneUnregisterAllVars.
    engine->RegisterObjectMethod(name, "void UnregisterAllVars(const String&in)", asFUNCTION(SceneUnregisterAllVars),
        asCALL_CDECL_OBJLAST);
    // asMETHODPR picks the const overload taking an unsigned, because Scene has more than one
    // GetComponent.
    engine->RegisterObjectMethod(name, "Component@+ GetComponent(uint)",
        asMETHODPR(Scene, GetComponent, (unsigned) const, Component*), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Node@+ GetNode(uint)", asMETHOD(Scene, GetNode), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "const String& GetVarName(StringHash) const", asMETHOD(Scene, GetVarName),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void Update(float)", asMETHOD(Scene, Update), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_updateEnabled(bool)", asMETHOD(Scene, SetUpdateEnabled),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_updateEnabled() const", asMETHOD(Scene, IsUpdateEnabled),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_timeScale(float)", asMETHOD(Scene, SetTimeScale), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float get_timeScale() const", asMETHOD(Scene, GetTimeScale), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_elapsedTime(float)", asMETHOD(Scene, SetElapsedTime), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float get_elapsedTime() const", asMETHOD(Scene, GetElapsedTime),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_smoothingConstant(float)", asMETHOD(Scene, SetSmoothingConstant),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float get_smoothingConstant() const", asMETHOD(Scene, GetSmoothingConstant),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_snapThreshold(float)", asMETHOD(Scene, SetSnapThreshold),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float get_snapThreshold() const", asMETHOD(Scene, GetSnapThreshold),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_asyncLoading() const", asMETHOD(Scene, IsAsyncLoading),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float get_asyncProgress() const", asMETHOD(Scene, GetAsyncProgress),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "LoadMode get_asyncLoadMode() const", asMETHOD(Scene, GetAsyncLoadMode),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_asyncLoadingMs(int)", asMETHOD(Scene, SetAsyncLoadingMs),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "int get_asyncLoadingMs() const", asMETHOD(Scene, GetAsyncLoadingMs),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "uint get_checksum() const", asMETHOD(Scene, GetChecksum), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "const String& get_fileName() const", asMETHOD(Scene, GetFileName),
        asCALL_THISCALL);
    // Returns a new array handle (@, not @+), built on each call by SceneGetRequiredPackageFiles.
    engine->RegisterObjectMethod(name, "Array<PackageFile@>@ get_requiredPackageFiles() const",
        asFUNCTION(SceneGetRequiredPackageFiles), asCALL_CDECL_OBJLAST);

    // Added to Node here because the Scene type did not exist while RegisterNode ran.
    engine->RegisterObjectMethod("Node", "Scene@+ get_scene() const", asMETHOD(Node, GetScene), asCALL_THISCALL);
    // The global scene property uses a plain cdecl function, unlike the global node property,
    // which goes through the generic wrapper.
    engine->RegisterGlobalFunction("Scene@+ get_scene()", asFUNCTION(GetScriptContextScene), asCALL_CDECL);
    engine->RegisterGlobalFunction("Array<String>@ GetObjectCategories()", asFUNCTION(GetObjectCategories),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("Array<String>@ GetObjectsByCategory(const String&in)",
        asFUNCTION(GetObjectsByCategory), asCALL_CDECL);
}

}

// Entry point of the scene area. The order is fixed by dependencies: ValueAnimation before
// ObjectAnimation, which takes ValueAnimation handles; RegisterNode before the component types
// whose methods take Node handles; and RegisterScene last, because it adds get_scene to Node.
void BindSceneScriptApi(asIScriptEngine* engine)
{
    RegisterSerializable(engine);
    RegisterValueAnimation(engine);
    RegisterObjectAnimation(engine);
    BindAnimatableMembers<Animatable>(engine, "Animatable");
    RegisterNode(engine);
    RegisterSmoothedTransform(engine);
    RegisterSplinePath(engine);
    RegisterScene(engine);
}

}
