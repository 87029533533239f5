// The members every serializable, animatable, component and node class shows to scripts. Areas registered
// after the scene area call these families for their own components and node classes.
#pragma once

#include <Morvek/Foundation/Attribute.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/TypeNameHint.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/ObjectAnimation.h>
#include <Morvek/Scene/Serializable.h>
#include <Morvek/Scene/ValueAnimation.h>
#include <Morvek/Script/GenericCall.h>
#include <Morvek/ScriptAPI/APITemplates.h>

#include <angelscript.h>

namespace Morvek
{

/// The attribute description of an object by index. Out of range it raises "Index out of bounds" in the
/// running script and gives one shared empty description.
const AttributeInfo& GetScriptAttributeInfo(const Serializable* object, unsigned index);
/// A node's child or component by index; out of range "Index out of bounds" and null.
Node* GetScriptNodeChild(const Node* node, unsigned index);
// Bounds are checked against the node's component list, not its child list, so the same index
// gives unrelated results from the two accessors.
Component* GetScriptNodeComponent(const Node* node, unsigned index);
/// Nodes below the node that carry a script object, as a new "Array<Node@>"; with a class name only those whose
/// script object is of that class, a node once per matching script component.
CScriptArray* GetScriptNodeChildrenWithScript(const Node* node, bool recursive);
// Both overloads build a fresh array on each call. The SceneAPI adapters GetChildrenWithScript and
// GetChildrenWithScriptClass pass their arguments through unchanged.
CScriptArray* GetScriptNodeChildrenWithScript(const Node* node, const String& className, bool recursive);

namespace SceneAPI
{

// Adapters take the script object last. The virtual operations go through the base class so that a handle of
// any class runs the object's own override, also where a derived class hides the name with overloads of its own.

template <class T> bool LoadFile(File* file, bool setInstanceDefault, T* obj)
{
    // Scripts pass a File handle that may be null. The short-circuit returns false before Load
    // could dereference it, so a null file reports failure instead of crashing.
    return file && static_cast<Serializable*>(obj)->Load(*file, setInstanceDefault);
}

// No null check is needed here: the script declaration passes the VectorBuffer by reference, and
// Load reads from the caller's buffer in place.
template <class T> bool LoadVectorBuffer(VectorBuffer& buffer, bool setInstanceDefault, T* obj)
{
    return static_cast<Serializable*>(obj)->Load(buffer, setInstanceDefault);
}

template <class T> bool SaveFile(File* file, const T* obj)
{
    // Uses the same null guard as LoadFile: a null handle gives false and Save is never reached.
    return file && static_cast<const Serializable*>(obj)->Save(*file);
}

// Writes into the script's own buffer, so the caller sees the saved bytes after the call returns.
template <class T> bool SaveVectorBuffer(VectorBuffer& buffer, const T* obj)
{
    return static_cast<const Serializable*>(obj)->Save(buffer);
}

// Casting to Serializable first means the object's own LoadXML override runs even when T declares
// a LoadXML of its own.
template <class T> bool LoadXML(const XMLElement& source, bool setInstanceDefault, T* obj)
{
    return static_cast<Serializable*>(obj)->LoadXML(source, setInstanceDefault);
}

// The destination element is taken by reference and filled in place; the result is the base Save
// path's success flag.
template <class T> bool SaveXML(XMLElement& dest, const T* obj)
{
    return static_cast<const Serializable*>(obj)->SaveXML(dest);
}

// The const object is first cast up to Serializable and only then stripped of const, so the call
// always goes through the base declaration.
template <class T> void MarkNetworkUpdate(const T* obj)
{
    // Declared const for scripts; marking changes only the replication bookkeeping.
    const_cast<Serializable*>(static_cast<const Serializable*>(obj))->MarkNetworkUpdate();
}

// Exposed to scripts as a plain method, so scripts can apply pending attribute values after
// setting several of them.
template <class T> void ApplyAttributes(T* obj) { static_cast<Serializable*>(obj)->ApplyAttributes(); }

// The bool result is passed straight back to the script, so a failed set by name is visible to the
// caller.
template <class T> bool SetAttributeByName(const String& name, const Variant& value, T* obj)
{
    return static_cast<Serializable*>(obj)->SetAttribute(name, value);
}

// This is the setter half of the indexed property "attributes", so a script write such as
// obj.attributes[2] = v lands here with index 2.
template <class T> bool SetAttributeByIndex(unsigned index, const Variant& value, T* obj)
{
    return static_cast<Serializable*>(obj)->SetAttribute(index, value);
}

// Returns the Variant by value, so the script gets its own copy, detached from the stored
// attribute.
template <class T> Variant GetAttributeByName(const String& name, const T* obj)
{
    return static_cast<const Serializable*>(obj)->GetAttribute(name);
}

// This is the getter half of the indexed "attributes" property; reading obj.attributes[i] calls it
// with i.
template <class T> Variant GetAttributeByIndex(unsigned index, const T* obj)
{
    return static_cast<const Serializable*>(obj)->GetAttribute(index);
}

// Looks up the default by name. The by-index variant below backs the read-only "attributeDefaults"
// property.
template <class T> Variant GetAttributeDefaultByName(const String& name, const T* obj)
{
    return static_cast<const Serializable*>(obj)->GetAttributeDefault(name);
}

template <class T> Variant GetAttributeDefaultByIndex(unsigned index, const T* obj)
{
    return static_cast<const Serializable*>(obj)->GetAttributeDefault(index);
}

// T* converts implicitly to the const Serializable* that GetScriptAttributeInfo takes. That
// function performs the bounds check and supplies the shared empty description when the index is
// out of range.
template <class T> const AttributeInfo& GetAttributeInfo(unsigned index, const T* obj)
{
    return GetScriptAttributeInfo(obj, index);
}

// Routed through Component so the component's own override draws. It is only registered when
// DebugRenderer is a known script type.
template <class T> void DrawDebugGeometry(DebugRenderer* debug, bool depthTest, T* obj)
{
    static_cast<Component*>(obj)->DrawDebugGeometry(debug, depthTest);
}

// The hint is a named local, so it lives until the function returns and spans the CreateComponent
// call. An unnamed temporary would be destroyed at the end of its own statement, before the
// lookup. The string is reduced to a StringHash, which is the only form the node receives.
template <class T> Component* CreateComponent(const String& type, CreateMode mode, unsigned id, T* node)
{
    // A type that does not exist is reported by the name the script gave.
    const TypeNameHint named(type);
    return node->CreateComponent(StringHash(type), mode, id);
}

template <class T> Component* GetOrCreateComponent(const String& type, CreateMode mode, unsigned id, T* node)
{
    // The hint is kept alive across the call in the same way as in CreateComponent, so a failed
    // lookup can still name the type.
    const TypeNameHint named(type);
    return node->GetOrCreateComponent(StringHash(type), mode, id);
}

// No name hint is set up here; the type string reaches the node only as its hash.
template <class T> void RemoveComponentByType(const String& type, T* node) { node->RemoveComponent(StringHash(type)); }

// Collects into a local PODVector first, then converts it. The "Array<Node@>" name matches the
// return type in the GetChildren registration below. With recursive false only direct children are
// gathered.
template <class T> CScriptArray* GetChildren(bool recursive, const T* node)
{
    PODVector<Node*> nodes;
    node->GetChildren(nodes, recursive);
    return VectorToHandleArray(nodes, "Array<Node@>");
}

// The component type is matched by its StringHash, so the script-side string must hash the same as
// the registered type name.
template <class T> CScriptArray* GetChildrenWithComponent(const String& type, bool recursive, const T* node)
{
    PODVector<Node*> nodes;
    node->GetChildrenWithComponent(nodes, StringHash(type), recursive);
    return VectorToHandleArray(nodes, "Array<Node@>");
}

// Delegates entirely to the free function declared above, which builds the array itself.
template <class T> CScriptArray* GetChildrenWithScript(bool recursive, const T* node)
{
    return GetScriptNodeChildrenWithScript(node, recursive);
}

// Only nodes whose script object is of className are collected; a node appears once per matching
// script component.
template <class T> CScriptArray* GetChildrenWithScriptClass(const String& className, bool recursive, const T* node)
{
    return GetScriptNodeChildrenWithScript(node, className, recursive);
}

// The node's own component container is converted directly, with no intermediate copy step as in
// the other array getters.
template <class T> CScriptArray* GetAllComponents(const T* node)
{
    return VectorToHandleArray(node->GetComponents(), "Array<Component@>");
}

// Same pattern as GetChildrenWithComponent, but it gathers the components themselves into an
// "Array<Component@>".
template <class T> CScriptArray* GetComponentsOfType(const String& type, bool recursive, const T* node)
{
    PODVector<Component*> components;
    node->GetComponents(components, StringHash(type), recursive);
    return VectorToHandleArray(components, "Array<Component@>");
}

// Looks up by the hash of the script's string and returns the node's result unchanged.
template <class T> Component* GetComponentByType(const String& type, const T* node)
{
    return node->GetComponent(StringHash(type));
}

// Like GetComponentByType, the match is by hash only and no name hint is created.
template <class T> bool HasComponent(const String& type, const T* node) { return node->HasComponent(StringHash(type)); }

// false counts direct children only. GetNumAllChildren passes true to count the whole subtree, so
// a node with 2 children, each with 3 children, gives 2 here and 8 there.
template <class T> unsigned GetNumChildren(const T* node) { return node->GetNumChildren(false); }
template <class T> unsigned GetNumAllChildren(const T* node) { return node->GetNumChildren(true); }
// Bounds are checked by GetScriptNodeChild, which raises the script error and gives null when the
// index is out of range.
template <class T> Node* GetChildByIndex(unsigned index, const T* node) { return GetScriptNodeChild(node, index); }

// Bounds are checked by GetScriptNodeComponent, which behaves the same way as the child accessor
// on a bad index.
template <class T> Component* GetComponentByIndex(unsigned index, const T* node)
{
    return GetScriptNodeComponent(node, index);
}

/// Every use counts as a possible change, so the node is marked for network update first.
template <class T> VariantMap& GetVars(T* node)
{
    // The cast to Node reaches Node's GetVars even where T hides that name. The map is returned by
    // reference, so script writes change the node's own variables.
    static_cast<Serializable*>(node)->MarkNetworkUpdate();
    return static_cast<Node*>(node)->GetVars();
}

}

/// The Serializable members and the casts with "Serializable". Needs File, VectorBuffer, XMLElement, Variant and
/// AttributeInfo.
template <class T> void BindSerializableMembers(asIScriptEngine* engine, const char* className)
{
    using namespace SceneAPI;
    // Object-level members are bound first; every Serializable member below is added on top of
    // them for the same className.
    BindObjectMembers<T>(engine, className);

    // Both Load overloads default setInstanceDefault to false in the script declaration, so
    // obj.Load(file) passes false.
    engine->RegisterObjectMethod(className, "bool Load(File@+, bool setInstanceDefault = false)",
        asFUNCTION(LoadFile<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool Load(VectorBuffer&, bool setInstanceDefault = false)",
        asFUNCTION(LoadVectorBuffer<T>), asCALL_CDECL_OBJLAST);
    // The File overload takes an auto-handle (@+), so the engine manages the reference around the
    // call and the adapter only tests for null.
    engine->RegisterObjectMethod(className, "bool Save(File@+) const", asFUNCTION(SaveFile<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool Save(VectorBuffer&) const", asFUNCTION(SaveVectorBuffer<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool LoadXML(const XMLElement&, bool setInstanceDefault = false)",
        asFUNCTION(LoadXML<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool SaveXML(XMLElement&) const", asFUNCTION(SaveXML<T>),
        asCALL_CDECL_OBJLAST);
    // Registered as const so that scripts can call it through const handles; the adapter removes
    // const internally.
    engine->RegisterObjectMethod(className, "void MarkNetworkUpdate() const", asFUNCTION(MarkNetworkUpdate<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "void ApplyAttributes()", asFUNCTION(ApplyAttributes<T>),
        asCALL_CDECL_OBJLAST);
    // Only the by-name setter is an ordinary method; by-index access is offered through the
    // "attributes" property further down.
    engine->RegisterObjectMethod(className, "bool SetAttribute(const String&in, const Variant&in)",
        asFUNCTION(SetAttributeByName<T>), asCALL_CDECL_OBJLAST);
    // These two bind T's members directly with thiscall instead of through a base-class adapter.
    engine->RegisterObjectMethod(className, "void ResetToDefault()", asMETHOD(T, ResetToDefault), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "void RemoveInstanceDefault()", asMETHOD(T, RemoveInstanceDefault),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "Variant GetAttribute(const String&in) const",
        asFUNCTION(GetAttributeByName<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Variant GetAttributeDefault(const String&in) const",
        asFUNCTION(GetAttributeDefaultByName<T>), asCALL_CDECL_OBJLAST);
    // Paired with the indexed properties below, this lets scripts loop i from 0 to numAttributes -
    // 1.
    engine->RegisterObjectMethod(className, "uint get_numAttributes() const", asMETHOD(T, GetNumAttributes),
        asCALL_THISCALL);
    // The get_/set_ pair with a uint parameter forms the indexed property "attributes" in script
    // syntax.
    engine->RegisterObjectMethod(className, "bool set_attributes(uint, const Variant&in) const",
        asFUNCTION(SetAttributeByIndex<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Variant get_attributes(uint) const", asFUNCTION(GetAttributeByIndex<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "Variant get_attributeDefaults(uint) const",
        asFUNCTION(GetAttributeDefaultByIndex<T>), asCALL_CDECL_OBJLAST);
    // Returns a reference into the description table, or to the shared empty description when the
    // index is out of range.
    engine->RegisterObjectMethod(className, "const AttributeInfo& get_attributeInfos(uint) const",
        asFUNCTION(GetAttributeInfo<T>), asCALL_CDECL_OBJLAST);
    // Forms the read-write property "temporary" from T's own setter and getter.
    engine->RegisterObjectMethod(className, "void set_temporary(bool)", asMETHOD(T, SetTemporary), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "bool get_temporary() const", asMETHOD(T, IsTemporary), asCALL_THISCALL);

    // The casts are registered after all members, which finishes the Serializable layer for this
    // class.
    BindSubclassCasts<Serializable, T>(engine, "Serializable", className);
}

/// The Serializable members, the casts with "Animatable" and the attribute animation members. Needs
/// ObjectAnimation, ValueAnimation and WrapMode.
template <class T> void BindAnimatableMembers(asIScriptEngine* engine, const char* className)
{
    // Each layer calls the one below it first, so an animatable class also gets every Serializable
    // member and cast.
    BindSerializableMembers<T>(engine, className);
    BindSubclassCasts<Animatable, T>(engine, "Animatable", className);

    // Forms the "animationEnabled" property; the objectAnimation pair below takes and returns
    // auto-handles.
    engine->RegisterObjectMethod(className, "void set_animationEnabled(bool)", asMETHOD(T, SetAnimationEnabled),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "bool get_animationEnabled() const", asMETHOD(T, GetAnimationEnabled),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "void set_objectAnimation(ObjectAnimation@+)",
        asMETHOD(T, SetObjectAnimation), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "ObjectAnimation@+ get_objectAnimation() const",
        asMETHOD(T, GetObjectAnimation), asCALL_THISCALL);
    // Script callers may omit the last two arguments, which then default to WM_LOOP and speed 1.0.
    engine->RegisterObjectMethod(className,
        "void SetAttributeAnimation(const String&in, ValueAnimation@+, WrapMode wrapMode=WM_LOOP, float speed=1.0f)",
        asMETHOD(T, SetAttributeAnimation), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "ValueAnimation@+ GetAttributeAnimation(const String&in) const",
        asMETHOD(T, GetAttributeAnimation), asCALL_THISCALL);
    // The wrap mode and speed accessors address an attribute animation by the attribute's name.
    engine->RegisterObjectMethod(className, "void SetAttributeAnimationWrapMode(const String&in, WrapMode)",
        asMETHOD(T, SetAttributeAnimationWrapMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "WrapMode GetAttributeAnimationWrapMode(const String&in) const",
        asMETHOD(T, GetAttributeAnimationWrapMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "void SetAttributeAnimationSpeed(const String&in, float)",
        asMETHOD(T, SetAttributeAnimationSpeed), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "float GetAttributeAnimationSpeed(const String&in) const",
        asMETHOD(T, GetAttributeAnimationSpeed), asCALL_THISCALL);
}

/// The Animatable members, the casts with "Component" and the component members. The node getter needs Node to be
/// registered; debug drawing is left out while DebugRenderer is not registered.
template <class T>
void BindComponentMembers(asIScriptEngine* engine, const char* className, bool nodeGetter = true,
    bool debugDrawing = true)
{
    // Builds on the Animatable layer, then adds the casts between the component class and
    // "Component".
    BindAnimatableMembers<T>(engine, className);
    BindSubclassCasts<Component, T>(engine, "Component", className);

    // Remove and the enabled accessors are bound directly on T.
    engine->RegisterObjectMethod(className, "void Remove()", asMETHOD(T, Remove), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "void set_enabled(bool)", asMETHOD(T, SetEnabled), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "bool get_enabled() const", asMETHOD(T, IsEnabled), asCALL_THISCALL);
    // Offered read-only: only a getter is registered for enabledEffective.
    engine->RegisterObjectMethod(className, "bool get_enabledEffective() const", asMETHOD(T, IsEnabledEffective),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "uint get_id()", asMETHOD(T, GetID), asCALL_THISCALL);
    // Pass nodeGetter false when Node is not yet a registered type, because the declaration
    // "Node@+" would fail to parse.
    if (nodeGetter)
        engine->RegisterObjectMethod(className, "Node@+ get_node() const", asMETHOD(T, GetNode), asCALL_THISCALL);
    // The type is looked up at registration time. If DebugRenderer is registered later, classes
    // bound before that never receive DrawDebugGeometry.
    if (debugDrawing && engine->GetTypeInfoByName("DebugRenderer"))
        engine->RegisterObjectMethod(className, "void DrawDebugGeometry(DebugRenderer@+, bool)",
            asFUNCTION(SceneAPI::DrawDebugGeometry<T>), asCALL_CDECL_OBJLAST);
}

/// The Animatable members, the casts with "Node" and the node members: transforms, hierarchy, components and
/// variables. Needs Component, CreateMode and TransformSpace.
template <class T> void BindNodeMembers(asIScriptEngine* engine, const char* className)
{
    using namespace SceneAPI;
    // A node class gets the full Animatable layer and the casts to and from "Node" before its own
    // members.
    BindAnimatableMembers<T>(engine, className);
    BindSubclassCasts<Node, T>(engine, "Node", className);

    // A short alias that keeps the long list of registrations below readable.
    const char* n = className;
    // The PR form names the Node overload by its parameter list and return type. It is needed
    // where Node has several overloads of one name; for example, SetPosition2D also has a Vector2
    // overload, bound below as set_position2D.
    engine->RegisterObjectMethod(n, "void SetPosition2D(float, float)",
        MORVEK_GENERIC_METHODPR(T, Node, SetPosition2D, (float, float), void));
    engine->RegisterObjectMethod(n, "void SetScale(float)", MORVEK_GENERIC_METHODPR(T, Node, SetScale, (float), void));
    engine->RegisterObjectMethod(n, "void SetScale2D(float, float)",
        MORVEK_GENERIC_METHODPR(T, Node, SetScale2D, (float, float), void));
    // The three SetTransform overloads differ only in the scale argument: none, a Vector3 or a
    // uniform float.
    engine->RegisterObjectMethod(n, "void SetTransform(const Vector3&in, const Quaternion&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetTransform, (const Vector3&, const Quaternion&), void));
    engine->RegisterObjectMethod(n, "void SetTransform(const Vector3&in, const Quaternion&in, const Vector3&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetTransform, (const Vector3&, const Quaternion&, const Vector3&), void));
    engine->RegisterObjectMethod(n, "void SetTransform(const Vector3&in, const Quaternion&in, float)",
        MORVEK_GENERIC_METHODPR(T, Node, SetTransform, (const Vector3&, const Quaternion&, float), void));
    engine->RegisterObjectMethod(n, "void SetTransform2D(const Vector2&in, float)",
        MORVEK_GENERIC_METHODPR(T, Node, SetTransform2D, (const Vector2&, float), void));
    engine->RegisterObjectMethod(n, "void SetTransform2D(const Vector2&in, float, const Vector2&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetTransform2D, (const Vector2&, float, const Vector2&), void));
    engine->RegisterObjectMethod(n, "void SetTransform2D(const Vector2&in, float, float)",
        MORVEK_GENERIC_METHODPR(T, Node, SetTransform2D, (const Vector2&, float, float), void));
    engine->RegisterObjectMethod(n, "void SetWorldTransform(const Vector3&in, const Quaternion&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetWorldTransform, (const Vector3&, const Quaternion&), void));
    engine->RegisterObjectMethod(n, "void SetWorldTransform(const Vector3&in, const Quaternion&in, const Vector3&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetWorldTransform, (const Vector3&, const Quaternion&, const Vector3&), void));
    engine->RegisterObjectMethod(n, "void SetWorldTransform(const Vector3&in, const Quaternion&in, float)",
        MORVEK_GENERIC_METHODPR(T, Node, SetWorldTransform, (const Vector3&, const Quaternion&, float), void));
    engine->RegisterObjectMethod(n, "void SetWorldTransform2D(const Vector2&in, float)",
        MORVEK_GENERIC_METHODPR(T, Node, SetWorldTransform2D, (const Vector2&, float), void));
    engine->RegisterObjectMethod(n, "void SetWorldTransform2D(const Vector2&in, float, const Vector2&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetWorldTransform2D, (const Vector2&, float, const Vector2&), void));
    engine->RegisterObjectMethod(n, "void SetWorldTransform2D(const Vector2&in, float, float)",
        MORVEK_GENERIC_METHODPR(T, Node, SetWorldTransform2D, (const Vector2&, float, float), void));
    // Members with a single overload use the plain form, which takes the member pointer without a
    // signature.
    engine->RegisterObjectMethod(n, "void Translate(const Vector3&in, TransformSpace space = TS_LOCAL)",
        MORVEK_GENERIC_METHOD(T, Node::Translate));
    engine->RegisterObjectMethod(n, "void Translate2D(const Vector2&in, TransformSpace space = TS_LOCAL)",
        MORVEK_GENERIC_METHOD(T, Node::Translate2D));
    engine->RegisterObjectMethod(n, "void Rotate(const Quaternion&in, TransformSpace space = TS_LOCAL)",
        MORVEK_GENERIC_METHOD(T, Node::Rotate));
    engine->RegisterObjectMethod(n, "void Rotate2D(float, TransformSpace space = TS_LOCAL)",
        MORVEK_GENERIC_METHOD(T, Node::Rotate2D));
    engine->RegisterObjectMethod(n,
        "void RotateAround(const Vector3&in, const Quaternion&in, TransformSpace space = TS_LOCAL)",
        MORVEK_GENERIC_METHOD(T, Node::RotateAround));
    engine->RegisterObjectMethod(n, "void RotateAround2D(const Vector2&in, float, TransformSpace space = TS_LOCAL)",
        MORVEK_GENERIC_METHOD(T, Node::RotateAround2D));
    engine->RegisterObjectMethod(n, "void Pitch(float, TransformSpace space = TS_LOCAL)",
        MORVEK_GENERIC_METHOD(T, Node::Pitch));
    engine->RegisterObjectMethod(n, "void Yaw(float, TransformSpace space = TS_LOCAL)",
        MORVEK_GENERIC_METHOD(T, Node::Yaw));
    engine->RegisterObjectMethod(n, "void Roll(float, TransformSpace space = TS_LOCAL)",
        MORVEK_GENERIC_METHOD(T, Node::Roll));
    // If omitted, up defaults to (0, 1, 0) and space to TS_WORLD, whereas the other transform
    // helpers default to TS_LOCAL.
    engine->RegisterObjectMethod(n,
        "bool LookAt(const Vector3&in, const Vector3&in up = Vector3(0, 1, 0), TransformSpace space = TS_WORLD)",
        MORVEK_GENERIC_METHOD(T, Node::LookAt));
    // Scale is overloaded on Node, so each script overload names its own C++ signature.
    engine->RegisterObjectMethod(n, "void Scale(float)", MORVEK_GENERIC_METHODPR(T, Node, Scale, (float), void));
    engine->RegisterObjectMethod(n, "void Scale(const Vector3&in)",
        MORVEK_GENERIC_METHODPR(T, Node, Scale, (const Vector3&), void));
    engine->RegisterObjectMethod(n, "void Scale2D(const Vector2&in)", MORVEK_GENERIC_METHOD(T, Node::Scale2D));

    // The signature selects the (String, CreateMode, unsigned) overload of CreateChild. The script
    // defaults are an empty name, REPLICATED and id 0.
    engine->RegisterObjectMethod(n,
        "Node@+ CreateChild(const String&in name = String(), CreateMode mode = REPLICATED, uint id = 0)",
        asMETHODPR(T, CreateChild, (const String&, CreateMode, unsigned), Node*), asCALL_THISCALL);
    // The index defaults to M_MAX_UNSIGNED in the script declaration.
    engine->RegisterObjectMethod(n, "void AddChild(Node@+, uint index = M_MAX_UNSIGNED)", asMETHOD(T, AddChild),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveChild(Node@+)", asMETHOD(T, RemoveChild), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveAllChildren()", asMETHOD(T, RemoveAllChildren), asCALL_THISCALL);
    // The three bool flags are passed through positionally, exactly as the script supplies them.
    engine->RegisterObjectMethod(n, "void RemoveChildren(bool, bool, bool)", asMETHOD(T, RemoveChildren),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Remove()", asMETHOD(T, Remove), asCALL_THISCALL);
    // Scripts name the component type as a string; the adapter hashes it and keeps the name hint
    // alive.
    engine->RegisterObjectMethod(n,
        "Component@+ CreateComponent(const String&in, CreateMode mode = REPLICATED, uint id = 0)",
        asFUNCTION(CreateComponent<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n,
        "Component@+ GetOrCreateComponent(const String&in, CreateMode mode = REPLICATED, uint id = 0)",
        asFUNCTION(GetOrCreateComponent<T>), asCALL_CDECL_OBJLAST);
    // The two CloneComponent overloads are told apart by the optional CreateMode argument.
    engine->RegisterObjectMethod(n, "Component@+ CloneComponent(Component@+, uint id = 0)",
        asMETHODPR(T, CloneComponent, (Component*, unsigned), Component*), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Component@+ CloneComponent(Component@+, CreateMode, uint id = 0)",
        asMETHODPR(T, CloneComponent, (Component*, CreateMode, unsigned), Component*), asCALL_THISCALL);
    // One RemoveComponent overload takes a component handle and binds T's member directly. The
    // other takes a type name and goes through the hashing adapter.
    engine->RegisterObjectMethod(n, "void RemoveComponent(Component@+)",
        asMETHODPR(T, RemoveComponent, (Component*), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveComponent(const String&in)", asFUNCTION(RemoveComponentByType<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void RemoveAllComponents()", asMETHOD(T, RemoveAllComponents), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveComponents(bool, bool)", asMETHOD(T, RemoveComponents),
        asCALL_THISCALL);
    // Arrays are returned as plain handles (@), not auto-handles, so the adapter hands over a new
    // array on each call.
    engine->RegisterObjectMethod(n, "Array<Node@>@ GetChildren(bool recursive = false) const",
        asFUNCTION(GetChildren<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n,
        "Array<Node@>@ GetChildrenWithComponent(const String&in, bool recursive = false) const",
        asFUNCTION(GetChildrenWithComponent<T>), asCALL_CDECL_OBJLAST);
    // The two GetChildrenWithScript overloads are distinguished by the leading class-name string.
    engine->RegisterObjectMethod(n, "Array<Node@>@ GetChildrenWithScript(bool recursive = false) const",
        asFUNCTION(GetChildrenWithScript<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n,
        "Array<Node@>@ GetChildrenWithScript(const String&in, bool recursive = false) const",
        asFUNCTION(GetChildrenWithScriptClass<T>), asCALL_CDECL_OBJLAST);
    // The signature picks the const GetChild overload that searches by name, optionally through
    // the whole subtree.
    engine->RegisterObjectMethod(n, "Node@+ GetChild(const String&in, bool recursive = false) const",
        asMETHODPR(T, GetChild, (const String&, bool) const, Node*), asCALL_THISCALL);
    // The GetComponents overload without arguments lists all components; the overload with a type
    // string filters by hash and can recurse.
    engine->RegisterObjectMethod(n, "Array<Component@>@ GetComponents() const", asFUNCTION(GetAllComponents<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Array<Component@>@ GetComponents(const String&in, bool recursive = false) const",
        asFUNCTION(GetComponentsOfType<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Component@+ GetComponent(const String&in) const",
        asFUNCTION(GetComponentByType<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool HasComponent(const String&in) const", asFUNCTION(HasComponent<T>),
        asCALL_CDECL_OBJLAST);

    // The Vector3 and Vector4 overloads both return a Vector3, so each needs its full signature.
    engine->RegisterObjectMethod(n, "Vector3 LocalToWorld(const Vector3&in) const",
        MORVEK_GENERIC_METHODPR(T, Node, LocalToWorld, (const Vector3&) const, Vector3));
    engine->RegisterObjectMethod(n, "Vector3 LocalToWorld(const Vector4&in) const",
        MORVEK_GENERIC_METHODPR(T, Node, LocalToWorld, (const Vector4&) const, Vector3));
    engine->RegisterObjectMethod(n, "Vector2 LocalToWorld2D(const Vector2&in) const",
        MORVEK_GENERIC_METHOD(T, Node::LocalToWorld2D));
    engine->RegisterObjectMethod(n, "Vector3 WorldToLocal(const Vector3&in) const",
        MORVEK_GENERIC_METHODPR(T, Node, WorldToLocal, (const Vector3&) const, Vector3));
    engine->RegisterObjectMethod(n, "Vector3 WorldToLocal(const Vector4&in) const",
        MORVEK_GENERIC_METHODPR(T, Node, WorldToLocal, (const Vector4&) const, Vector3));
    engine->RegisterObjectMethod(n, "Vector2 WorldToLocal2D(const Vector2&in) const",
        MORVEK_GENERIC_METHOD(T, Node::WorldToLocal2D));

    // Each get_/set_ pair below becomes a script property, such as node.position.
    engine->RegisterObjectMethod(n, "void set_position(const Vector3&in)", MORVEK_GENERIC_METHOD(T, Node::SetPosition));
    engine->RegisterObjectMethod(n, "const Vector3& get_position() const", MORVEK_GENERIC_METHOD(T, Node::GetPosition));
    engine->RegisterObjectMethod(n, "void set_position2D(const Vector2&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetPosition2D, (const Vector2&), void));
    // The 2D getters return by value, while position, rotation and scale return const references.
    engine->RegisterObjectMethod(n, "Vector2 get_position2D() const", MORVEK_GENERIC_METHOD(T, Node::GetPosition2D));
    engine->RegisterObjectMethod(n, "void set_rotation(const Quaternion&in)",
        MORVEK_GENERIC_METHOD(T, Node::SetRotation));
    engine->RegisterObjectMethod(n, "const Quaternion& get_rotation() const",
        MORVEK_GENERIC_METHOD(T, Node::GetRotation));
    engine->RegisterObjectMethod(n, "void set_rotation2D(float)", MORVEK_GENERIC_METHOD(T, Node::SetRotation2D));
    engine->RegisterObjectMethod(n, "float get_rotation2D() const", MORVEK_GENERIC_METHOD(T, Node::GetRotation2D));
    engine->RegisterObjectMethod(n, "void set_direction(const Vector3&in)",
        MORVEK_GENERIC_METHOD(T, Node::SetDirection));
    engine->RegisterObjectMethod(n, "Vector3 get_direction() const", MORVEK_GENERIC_METHOD(T, Node::GetDirection));
    engine->RegisterObjectMethod(n, "Vector3 get_up() const", MORVEK_GENERIC_METHOD(T, Node::GetUp));
    engine->RegisterObjectMethod(n, "Vector3 get_right() const", MORVEK_GENERIC_METHOD(T, Node::GetRight));
    engine->RegisterObjectMethod(n, "void set_scale(const Vector3&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetScale, (const Vector3&), void));
    engine->RegisterObjectMethod(n, "const Vector3& get_scale() const", MORVEK_GENERIC_METHOD(T, Node::GetScale));
    engine->RegisterObjectMethod(n, "void set_scale2D(const Vector2&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetScale2D, (const Vector2&), void));
    engine->RegisterObjectMethod(n, "Vector2 get_scale2D() const", MORVEK_GENERIC_METHOD(T, Node::GetScale2D));
    engine->RegisterObjectMethod(n, "void set_worldPosition(const Vector3&in)",
        MORVEK_GENERIC_METHOD(T, Node::SetWorldPosition));
    // The world-space getters are declared without const in script, so they cannot be called
    // through a const handle.
    engine->RegisterObjectMethod(n, "Vector3 get_worldPosition()", MORVEK_GENERIC_METHOD(T, Node::GetWorldPosition));
    engine->RegisterObjectMethod(n, "void set_worldPosition2D(const Vector2&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetWorldPosition2D, (const Vector2&), void));
    engine->RegisterObjectMethod(n, "Vector2 get_worldPosition2D()",
        MORVEK_GENERIC_METHOD(T, Node::GetWorldPosition2D));
    engine->RegisterObjectMethod(n, "void set_worldRotation(const Quaternion&in)",
        MORVEK_GENERIC_METHOD(T, Node::SetWorldRotation));
    engine->RegisterObjectMethod(n, "Quaternion get_worldRotation()", MORVEK_GENERIC_METHOD(T, Node::GetWorldRotation));
    engine->RegisterObjectMethod(n, "void set_worldRotation2D(float)",
        MORVEK_GENERIC_METHOD(T, Node::SetWorldRotation2D));
    engine->RegisterObjectMethod(n, "float get_worldRotation2D()", MORVEK_GENERIC_METHOD(T, Node::GetWorldRotation2D));
    engine->RegisterObjectMethod(n, "void set_worldDirection(const Vector3&in)",
        MORVEK_GENERIC_METHOD(T, Node::SetWorldDirection));
    engine->RegisterObjectMethod(n, "Vector3 get_worldDirection()", MORVEK_GENERIC_METHOD(T, Node::GetWorldDirection));
    engine->RegisterObjectMethod(n, "Vector3 get_worldUp()", MORVEK_GENERIC_METHOD(T, Node::GetWorldUp));
    engine->RegisterObjectMethod(n, "Vector3 get_worldRight()", MORVEK_GENERIC_METHOD(T, Node::GetWorldRight));
    engine->RegisterObjectMethod(n, "void set_worldScale(const Vector3&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetWorldScale, (const Vector3&), void));
    engine->RegisterObjectMethod(n, "Vector3 get_worldScale()", MORVEK_GENERIC_METHOD(T, Node::GetWorldScale));
    engine->RegisterObjectMethod(n, "void set_worldScale2D(const Vector2&in)",
        MORVEK_GENERIC_METHODPR(T, Node, SetWorldScale2D, (const Vector2&), void));
    engine->RegisterObjectMethod(n, "Vector2 get_worldScale2D()", MORVEK_GENERIC_METHOD(T, Node::GetWorldScale2D));
    // The local transform is returned by value, while worldTransform is returned as a const
    // reference.
    engine->RegisterObjectMethod(n, "Matrix3x4 get_transform() const", MORVEK_GENERIC_METHOD(T, Node::GetTransform));
    engine->RegisterObjectMethod(n, "const Matrix3x4& get_worldTransform() const",
        MORVEK_GENERIC_METHOD(T, Node::GetWorldTransform));

    // Only a getter is registered for id, so scripts cannot assign it.
    engine->RegisterObjectMethod(n, "uint get_id()", asMETHOD(T, GetID), asCALL_THISCALL);
    // Uses the adapters above to separate direct children from the whole subtree.
    engine->RegisterObjectMethod(n, "uint get_numChildren() const", asFUNCTION(GetNumChildren<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "uint get_numAllChildren() const", asFUNCTION(GetNumAllChildren<T>),
        asCALL_CDECL_OBJLAST);
    // Forms the read-only indexed property "children", bounds-checked through GetScriptNodeChild.
    engine->RegisterObjectMethod(n, "Node@+ get_children(uint) const", asFUNCTION(GetChildByIndex<T>),
        asCALL_CDECL_OBJLAST);
    // Together with "components" below, this lets scripts loop over indices 0 to numComponents -
    // 1.
    engine->RegisterObjectMethod(n, "uint get_numComponents() const", asMETHOD(T, GetNumComponents), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Component@+ get_components(uint) const", asFUNCTION(GetComponentByIndex<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_name(const String&in)", asMETHOD(T, SetName), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const String& get_name() const", asMETHOD(T, GetName), asCALL_THISCALL);
    // Assigning node.parent calls SetParent, which takes an auto-handle.
    engine->RegisterObjectMethod(n, "void set_parent(Node@+)", asMETHOD(T, SetParent), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Node@+ get_parent() const", asMETHOD(T, GetParent), asCALL_THISCALL);
    // Each read of node.vars goes through GetVars, so it marks the node for network update even
    // when the script only reads it.
    engine->RegisterObjectMethod(n, "VariantMap& get_vars()", asFUNCTION(GetVars<T>), asCALL_CDECL_OBJLAST);
}

}
