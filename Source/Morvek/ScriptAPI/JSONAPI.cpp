/*
 * Exposes the engine's JSON document types to AngelScript so scripts can build, read and save JSON
 * data. JSONValue is registered as a value type, and JSONFile is bound as a resource. Most members
 * map straight onto C++ methods called as thiscall. A few go through small free functions in the
 * anonymous namespace, called as CDECL_OBJLAST with the object pointer as the last parameter.
 * These exist where the script signature differs from the C++ one: strings passed by value, name
 * lists returned as script arrays, and a save that takes a nullable File handle. BindJSONScriptApi
 * registers JSONValue before JSONFile because the JSONFile declarations name JSONValue and
 * JSONValueType.
 */
#include <Morvek/Resources/JSONFile.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// The string arrives by value, as the declaration says.
void JSONValueSetString(const String& name, String value, JSONValue* ptr) { ptr->SetString(name, value); }

// Array-side counterpart of JSONValueSetString. It takes the string by value to match the "const
// String" declaration, and the JSONValue pointer comes last as CDECL_OBJLAST requires.
void JSONValueAddString(String value, JSONValue* ptr) { ptr->AddString(value); }

// Converts the C++ vector of value names into a new script array. The type string passed to
// VectorToArray must spell the same array type as the declared return "Array<String>@", or the
// script would receive an array of a different type than it expects.
CScriptArray* JSONValueGetValueNames(const JSONValue* ptr)
{
    return VectorToArray<String>(ptr->GetValueNames(), "Array<String>");
}

// Same conversion as JSONValueGetValueNames, but it lists the names GetChildNames returns instead
// of GetValueNames. The two wrappers differ only in that source call, so a change to one usually
// belongs in both.
CScriptArray* JSONValueGetChildNames(const JSONValue* ptr)
{
    return VectorToArray<String>(ptr->GetChildNames(), "Array<String>");
}

// Bridges the script's "bool Save(File@+, const String&in) const" to JSONFile::Save, which takes a
// File reference. The "@+" auto-handle lets the engine manage the File's reference count, so this
// wrapper neither adds nor releases one. The handle may still be null.
bool JSONFileSaveFile(File* file, const String& indentation, const JSONFile* jsonFile)
{
    // The argument may lie in the script's stack, which is only 4-byte aligned.
    const String indent(indentation);
    // The && short-circuits, so a null handle returns false without calling Save. For example, a
    // script calling jsonFile.Save(null, "  ") gets false and nothing is written. Otherwise the
    // result of Save is returned unchanged.
    return file && jsonFile->Save(*file, indent);
}

// Registers everything in order: the enum first, then the type, then the methods. The enum must
// come first because the method declarations use JSON_OBJECT and JSON_ANY as default arguments.
// The type must come before any method registered against it.
void RegisterJSONValue(asIScriptEngine* engine)
{
    // Each script enum value is bound to the C++ constant of the same name. A JSONValueType passed
    // from script therefore reaches CreateChild and GetChild with the identical integer value.
    engine->RegisterEnum("JSONValueType");
    engine->RegisterEnumValue("JSONValueType", "JSON_ANY", JSON_ANY);
    engine->RegisterEnumValue("JSONValueType", "JSON_OBJECT", JSON_OBJECT);
    engine->RegisterEnumValue("JSONValueType", "JSON_ARRAY", JSON_ARRAY);

    const char* name = "JSONValue";
    // sizeof is needed because script values of this type are stored inline. asGetTypeTraits
    // derives the flags that describe JSONValue's constructors, destructor and assignment from the
    // C++ type itself. The engine uses those flags to know which behaviours must be bound, so they
    // stay in step with the class.
    engine->RegisterObjectType(name, sizeof(JSONValue), asOBJ_VALUE | asGetTypeTraits<JSONValue>());
    BindValueConstructors<JSONValue>(engine, name);
    // The "get_" prefix makes these virtual properties: scripts read value.isNull and
    // value.notNull rather than calling methods.
    engine->RegisterObjectMethod(name, "bool get_isNull() const", asMETHOD(JSONValue, IsNull), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_notNull() const", asMETHOD(JSONValue, NotNull), asCALL_THISCALL);
    // asMETHODPR pins the overload whose parameter list is exactly (const JSONValue&). The script
    // declaration must match it, or the engine would pass arguments in the wrong form.
    engine->RegisterObjectMethod(name, "JSONValue& opAssign(const JSONValue&in)",
        asMETHODPR(JSONValue, operator=, (const JSONValue&), JSONValue&), asCALL_THISCALL);
    // Script overloads are chosen by the type of the first argument. A String key selects the
    // object-member versions registered here; a uint index selects the element versions registered
    // after get_isArray. The default arguments exist only in the script declarations.
    engine->RegisterObjectMethod(name, "JSONValue CreateChild(const String&in, JSONValueType valueType = JSON_OBJECT)",
        asMETHODPR(JSONValue, CreateChild, (const String&, JSONValueType), JSONValue), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "JSONValue GetChild(const String&in, JSONValueType valueType = JSON_ANY) const",
        asMETHODPR(JSONValue, GetChild, (const String&, JSONValueType) const, JSONValue), asCALL_THISCALL);
    // Every setter takes the key by "const String&in" and the value by "&in" or by value, matching
    // the C++ parameter list named in asMETHODPR. Changing one side without the other makes the
    // registration and the call disagree.
    engine->RegisterObjectMethod(name, "void SetInt(const String&in, int)",
        asMETHODPR(JSONValue, SetInt, (const String&, int), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetBool(const String&in, bool)",
        asMETHODPR(JSONValue, SetBool, (const String&, bool), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetFloat(const String&in, float)",
        asMETHODPR(JSONValue, SetFloat, (const String&, float), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetVector2(const String&in, const Vector2&in)",
        asMETHODPR(JSONValue, SetVector2, (const String&, const Vector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetVector3(const String&in, const Vector3&in)",
        asMETHODPR(JSONValue, SetVector3, (const String&, const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetVector4(const String&in, const Vector4&in)",
        asMETHODPR(JSONValue, SetVector4, (const String&, const Vector4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetVectorVariant(const String&in, const Variant&in)",
        asMETHODPR(JSONValue, SetVectorVariant, (const String&, const Variant&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetQuaternion(const String&in, const Quaternion&in)",
        asMETHODPR(JSONValue, SetQuaternion, (const String&, const Quaternion&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetColor(const String&in, const Color&in)",
        asMETHODPR(JSONValue, SetColor, (const String&, const Color&), void), asCALL_THISCALL);
    // SetString is not bound as a member. Its script declaration passes the string as "const
    // String" rather than "&in", so it goes through the free function, which forwards the key and
    // value to JSONValue::SetString.
    engine->RegisterObjectMethod(name, "void SetString(const String&in, const String)", asFUNCTION(JSONValueSetString),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void SetResourceRef(const String&in, const ResourceRef&in)",
        asMETHODPR(JSONValue, SetResourceRef, (const String&, const ResourceRef&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetResourceRefList(const String&in, const ResourceRefList&in)",
        asMETHODPR(JSONValue, SetResourceRefList, (const String&, const ResourceRefList&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetIntRect(const String&in, const IntRect&in)",
        asMETHODPR(JSONValue, SetIntRect, (const String&, const IntRect&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetIntVector2(const String&in, const IntVector2&in)",
        asMETHODPR(JSONValue, SetIntVector2, (const String&, const IntVector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetMatrix3(const String&in, const Matrix3&in)",
        asMETHODPR(JSONValue, SetMatrix3, (const String&, const Matrix3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetMatrix3x4(const String&in, const Matrix3x4&in)",
        asMETHODPR(JSONValue, SetMatrix3x4, (const String&, const Matrix3x4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetMatrix4(const String&in, const Matrix4&in)",
        asMETHODPR(JSONValue, SetMatrix4, (const String&, const Matrix4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetVariant(const String&in, const Variant&in)",
        asMETHODPR(JSONValue, SetVariant, (const String&, const Variant&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void SetVariantValue(const String&in, const Variant&in)",
        asMETHODPR(JSONValue, SetVariantValue, (const String&, const Variant&), void), asCALL_THISCALL);
    // Exposed as the isObject property, grouped with the keyed accessors it describes.
    engine->RegisterObjectMethod(name, "bool get_isObject() const", asMETHOD(JSONValue, IsObject), asCALL_THISCALL);
    // Both name lists return "@" handles to freshly built arrays that the script then owns through
    // the handle.
    engine->RegisterObjectMethod(name, "Array<String>@ GetValueNames() const", asFUNCTION(JSONValueGetValueNames),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "Array<String>@ GetChildNames() const", asFUNCTION(JSONValueGetChildNames),
        asCALL_CDECL_OBJLAST);
    // Keyed getters return by value, so the script always receives a copy and never a reference
    // into the JSON tree.
    engine->RegisterObjectMethod(name, "int GetInt(const String&in) const",
        asMETHODPR(JSONValue, GetInt, (const String&) const, int), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool GetBool(const String&in) const",
        asMETHODPR(JSONValue, GetBool, (const String&) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float GetFloat(const String&in) const",
        asMETHODPR(JSONValue, GetFloat, (const String&) const, float), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector2 GetVector2(const String&in) const",
        asMETHODPR(JSONValue, GetVector2, (const String&) const, Vector2), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector3 GetVector3(const String&in) const",
        asMETHODPR(JSONValue, GetVector3, (const String&) const, Vector3), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector4 GetVector4(const String&in) const",
        asMETHODPR(JSONValue, GetVector4, (const String&) const, Vector4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Variant GetVectorVariant(const String&in) const",
        asMETHODPR(JSONValue, GetVectorVariant, (const String&) const, Variant), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Quaternion GetQuaternion(const String&in) const",
        asMETHODPR(JSONValue, GetQuaternion, (const String&) const, Quaternion), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Color GetColor(const String&in) const",
        asMETHODPR(JSONValue, GetColor, (const String&) const, Color), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "String GetString(const String&in) const",
        asMETHODPR(JSONValue, GetString, (const String&) const, String), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "ResourceRef GetResourceRef(const String&in) const",
        asMETHODPR(JSONValue, GetResourceRef, (const String&) const, ResourceRef), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "ResourceRefList GetResourceRefList(const String&in) const",
        asMETHODPR(JSONValue, GetResourceRefList, (const String&) const, ResourceRefList), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "IntRect GetIntRect(const String&in) const",
        asMETHODPR(JSONValue, GetIntRect, (const String&) const, IntRect), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "IntVector2 GetIntVector2(const String&in) const",
        asMETHODPR(JSONValue, GetIntVector2, (const String&) const, IntVector2), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Matrix3 GetMatrix3(const String&in) const",
        asMETHODPR(JSONValue, GetMatrix3, (const String&) const, Matrix3), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Matrix3x4 GetMatrix3x4(const String&in) const",
        asMETHODPR(JSONValue, GetMatrix3x4, (const String&) const, Matrix3x4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Matrix4 GetMatrix4(const String&in) const",
        asMETHODPR(JSONValue, GetMatrix4, (const String&) const, Matrix4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Variant GetVariant(const String&in) const",
        asMETHODPR(JSONValue, GetVariant, (const String&) const, Variant), asCALL_THISCALL);
    // VariantType in this declaration, like Vector2, Color, ResourceRef and the other value types
    // above, must already be known to the engine when these declarations are parsed.
    engine->RegisterObjectMethod(name, "Variant GetVariantValue(const String&in, VariantType type) const",
        asMETHODPR(JSONValue, GetVariantValue, (const String&, VariantType) const, Variant), asCALL_THISCALL);
    // Index-based creation takes only the value type and no key. It is grouped with the uint
    // overloads that follow.
    engine->RegisterObjectMethod(name, "JSONValue CreateChild(JSONValueType valueType = JSON_OBJECT)",
        asMETHODPR(JSONValue, CreateChild, (JSONValueType), JSONValue), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "JSONValue GetChild(uint, JSONValueType valueType = JSON_ANY) const",
        asMETHODPR(JSONValue, GetChild, (unsigned, JSONValueType) const, JSONValue), asCALL_THISCALL);
    // Plain asMETHOD works here because these Add methods are taken by plain member address. An
    // overload added to any of them would make that address ambiguous and require asMETHODPR
    // instead.
    engine->RegisterObjectMethod(name, "void AddInt(int)", asMETHOD(JSONValue, AddInt), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddBool(bool)", asMETHOD(JSONValue, AddBool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddFloat(float)", asMETHOD(JSONValue, AddFloat), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddVector2(const Vector2&in)", asMETHOD(JSONValue, AddVector2),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddVector3(const Vector3&in)", asMETHOD(JSONValue, AddVector3),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddVector4(const Vector4&in)", asMETHOD(JSONValue, AddVector4),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddVectorVariant(const Variant&in)", asMETHOD(JSONValue, AddVectorVariant),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddQuaternion(const Quaternion&in)", asMETHOD(JSONValue, AddQuaternion),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddColor(const Color&in)", asMETHOD(JSONValue, AddColor), asCALL_THISCALL);
    // Like SetString, AddString is bound through its by-value wrapper rather than directly, to
    // match the "const String" parameter.
    engine->RegisterObjectMethod(name, "void AddString(const String)", asFUNCTION(JSONValueAddString),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void AddResourceRef(const ResourceRef&in)", asMETHOD(JSONValue, AddResourceRef),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddResourceRefList(const ResourceRefList&in)",
        asMETHOD(JSONValue, AddResourceRefList), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddIntRect(const IntRect&in)", asMETHOD(JSONValue, AddIntRect),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddIntVector2(const IntVector2&in)", asMETHOD(JSONValue, AddIntVector2),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddMatrix3(const Matrix3&in)", asMETHOD(JSONValue, AddMatrix3),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddMatrix3x4(const Matrix3x4&in)", asMETHOD(JSONValue, AddMatrix3x4),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddMatrix4(const Matrix4&in)", asMETHOD(JSONValue, AddMatrix4),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddVariant(const Variant&in)", asMETHOD(JSONValue, AddVariant),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void AddVariantValue(const Variant&in)", asMETHOD(JSONValue, AddVariantValue),
        asCALL_THISCALL);
    // isArray and size are the array-side properties. Valid indices for the uint getters below run
    // from 0 to size - 1. For example, an array with size 3 accepts GetInt(0) through GetInt(2).
    engine->RegisterObjectMethod(name, "bool get_isArray() const", asMETHOD(JSONValue, IsArray), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "uint get_size() const", asMETHOD(JSONValue, GetSize), asCALL_THISCALL);
    // These index getters mirror the keyed getters one for one, each selected with asMETHODPR on
    // an (unsigned) const parameter list. Together with the keyed versions they form the
    // String/uint overload pairs seen by scripts.
    engine->RegisterObjectMethod(name, "int GetInt(uint) const", asMETHODPR(JSONValue, GetInt, (unsigned) const, int),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool GetBool(uint) const",
        asMETHODPR(JSONValue, GetBool, (unsigned) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "float GetFloat(uint) const",
        asMETHODPR(JSONValue, GetFloat, (unsigned) const, float), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector2 GetVector2(uint) const",
        asMETHODPR(JSONValue, GetVector2, (unsigned) const, Vector2), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector3 GetVector3(uint) const",
        asMETHODPR(JSONValue, GetVector3, (unsigned) const, Vector3), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Vector4 GetVector4(uint) const",
        asMETHODPR(JSONValue, GetVector4, (unsigned) const, Vector4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Variant GetVectorVariant(uint) const",
        asMETHODPR(JSONValue, GetVectorVariant, (unsigned) const, Variant), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Quaternion GetQuaternion(uint) const",
        asMETHODPR(JSONValue, GetQuaternion, (unsigned) const, Quaternion), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Color GetColor(uint) const",
        asMETHODPR(JSONValue, GetColor, (unsigned) const, Color), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "String GetString(uint) const",
        asMETHODPR(JSONValue, GetString, (unsigned) const, String), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "ResourceRef GetResourceRef(uint) const",
        asMETHODPR(JSONValue, GetResourceRef, (unsigned) const, ResourceRef), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "ResourceRefList GetResourceRefList(uint) const",
        asMETHODPR(JSONValue, GetResourceRefList, (unsigned) const, ResourceRefList), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "IntRect GetIntRect(uint) const",
        asMETHODPR(JSONValue, GetIntRect, (unsigned) const, IntRect), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "IntVector2 GetIntVector2(uint) const",
        asMETHODPR(JSONValue, GetIntVector2, (unsigned) const, IntVector2), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Matrix3 GetMatrix3(uint) const",
        asMETHODPR(JSONValue, GetMatrix3, (unsigned) const, Matrix3), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Matrix3x4 GetMatrix3x4(uint) const",
        asMETHODPR(JSONValue, GetMatrix3x4, (unsigned) const, Matrix3x4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Matrix4 GetMatrix4(uint) const",
        asMETHODPR(JSONValue, GetMatrix4, (unsigned) const, Matrix4), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Variant GetVariant(uint) const",
        asMETHODPR(JSONValue, GetVariant, (unsigned) const, Variant), asCALL_THISCALL);
    // GetVariantValue by index also takes a VariantType, the same as its keyed form.
    engine->RegisterObjectMethod(name, "Variant GetVariantValue(uint, VariantType type) const",
        asMETHODPR(JSONValue, GetVariantValue, (unsigned, VariantType) const, Variant), asCALL_THISCALL);
}

// Binds JSONFile's shared resource members through the template first. The JSON-specific methods
// are then added under the same type name, so both strings must stay identical.
void RegisterJSONFile(asIScriptEngine* engine)
{
    BindResourceMembers<JSONFile>(engine, "JSONFile");

    const char* name = "JSONFile";
    // CreateRoot and GetRoot are reached through ResultThroughLocal as CDECL_OBJLAST functions, so
    // the JSONFile arrives last. The script sees a JSONValue returned by value, with JSON_ANY as
    // the default value type.
    engine->RegisterObjectMethod(name, "JSONValue CreateRoot(JSONValueType valueType = JSON_ANY)",
        asFUNCTION(ResultThroughLocal<&JSONFile::CreateRoot>::Call), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "JSONValue GetRoot(JSONValueType valueType = JSON_ANY)",
        asFUNCTION(ResultThroughLocal<&JSONFile::GetRoot>::Call), asCALL_CDECL_OBJLAST);
    // Save is const in script as in C++. The indentation string is copied inside the wrapper
    // before the call.
    engine->RegisterObjectMethod(name, "bool Save(File@+, const String&in) const", asFUNCTION(JSONFileSaveFile),
        asCALL_CDECL_OBJLAST);
}

}

// Single entry point for the JSON script API. It expects the engine to already have every type
// named in the declarations above: String, File, Variant, the math types, ResourceRef, and the
// String array type.
void BindJSONScriptApi(asIScriptEngine* engine)
{
    // JSONValue must be registered first because the JSONFile declarations refer to JSONValue and
    // JSONValueType. Swapping the two calls would make those declarations fail to parse.
    RegisterJSONValue(engine);
    RegisterJSONFile(engine);
}

}
