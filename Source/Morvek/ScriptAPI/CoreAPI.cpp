/*
 * Registers the engine's core value types, containers and global script functions with an
 * AngelScript engine, so scripts can build and compare hashes, variants, maps, splines and weak
 * handles, parse strings, and send or subscribe to events. BindCoreScriptApi at the end is the
 * only entry point outside the anonymous namespace; it calls each Register helper in an order
 * where every type exists before a declaration names it. Small adapter functions sit between the
 * script and the native types: they turn script arrays into native vectors and back, take the
 * object pointer last or first to match the calling convention they are registered with, and turn
 * bad indices or enum values into script exceptions or empty results. The event functions look up
 * the listener of the running script at each call, so they act on whichever script file or
 * instance is executing.
 */
#include <Morvek/Foundation/Attribute.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/Spline.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/Timer.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Script/GenericCall.h>
#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptContextFunctions.h>
#include <Morvek/Script/ScriptEventListener.h>
#include <Morvek/Script/ScriptObjectVariant.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

#include <cstddef>
#include <new>

namespace Morvek
{

namespace
{

/// The weak handle of scripts.
using WeakHandle = WeakPtr<RefCounted>;

/// Raise "Index out of bounds" in the calling script.
void RaiseIndexOutOfBounds()
{
    // asGetActiveContext returns null when no script is running, for example when native code
    // calls the helper directly; then nothing is raised and the caller's fallback return value is
    // all that happens. During a script call the exception aborts the script once the native
    // function returns.
    if (asIScriptContext* context = asGetActiveContext())
        context->SetException("Index out of bounds");
}

/// Whether a number from a script names a VariantType: scripts can convert any integer to an enum.
bool IsValidVariantType(VariantType type) { return type >= VAR_NONE && type < MAX_VAR_TYPES; }

// StringHash

int StringHashCmp(const StringHash& lhs, const StringHash& rhs)
{
    // Orders by the numeric hash, not by the text it came from: values 3 and 7 give -1, 7 and 3
    // give 1, equal values give 0. Nested comparisons are used instead of subtraction, which could
    // wrap for unsigned values.
    return lhs.Value() < rhs.Value() ? -1 : (lhs.Value() > rhs.Value() ? 1 : 0);
}

// Exposes StringHash as a plain value type with constructors mirroring the native ones (default,
// copy, from text, from a raw number), plus assignment, addition, equality, ordering, text
// conversion and the numeric value.
void RegisterStringHash(asIScriptEngine* engine)
{
    // asOBJ_POD lets AngelScript copy the object bytewise and skip destruction, which is why no
    // destructor behaviour is registered here; asOBJ_APP_CLASS_ALLINTS tells native calling
    // conventions that the class holds only integers, so it can be passed and returned by value.
    engine->RegisterObjectType("StringHash", sizeof(StringHash),
        ValueTypeFlags<StringHash>(asOBJ_POD | asOBJ_APP_CLASS_ALLINTS));
    engine->RegisterObjectBehaviour("StringHash", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<StringHash>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("StringHash", asBEHAVE_CONSTRUCT, "void f(const StringHash&in)",
        asFUNCTION((ValueConstructor<StringHash, const StringHash&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("StringHash", asBEHAVE_CONSTRUCT, "void f(const String&in)",
        asFUNCTION((ValueConstructor<StringHash, const String&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("StringHash", asBEHAVE_CONSTRUCT, "void f(uint)",
        asFUNCTION((ValueConstructor<StringHash, unsigned>::Construct)), asCALL_CDECL_OBJLAST);
    // asMETHODPR names the exact signature, so this registration keeps pointing at copy assignment
    // whatever other operator= overloads the class has.
    engine->RegisterObjectMethod("StringHash", "StringHash& opAssign(const StringHash&in)",
        asMETHODPR(StringHash, operator=, (const StringHash&), StringHash&), asCALL_THISCALL);
    engine->RegisterObjectMethod("StringHash", "StringHash& opAddAssign(const StringHash&in)",
        asMETHOD(StringHash, operator+=), asCALL_THISCALL);
    engine->RegisterObjectMethod("StringHash", "bool opEquals(const StringHash&in) const",
        asMETHOD(StringHash, operator==), asCALL_THISCALL);
    // opCmp lets scripts use <, <=, > and >= on hashes; asCALL_CDECL_OBJFIRST matches
    // StringHashCmp taking the script object as its first argument.
    engine->RegisterObjectMethod("StringHash", "int opCmp(const StringHash&in) const", asFUNCTION(StringHashCmp),
        asCALL_CDECL_OBJFIRST);
    engine->RegisterObjectMethod("StringHash", "StringHash opAdd(const StringHash&in) const",
        asMETHOD(StringHash, operator+), asCALL_THISCALL);
    engine->RegisterObjectMethod("StringHash", "String ToString() const", asMETHOD(StringHash, ToString),
        asCALL_THISCALL);
    // The get_ prefix makes AngelScript expose this as a read-only property, so scripts write
    // hash.value.
    engine->RegisterObjectMethod("StringHash", "uint get_value()", asMETHOD(StringHash, Value), asCALL_THISCALL);
}

// VariantType, ResourceRef and ResourceRefList

void RegisterVariantType(asIScriptEngine* engine)
{
    // Each script enum value is its index in this array, so the names must follow the order of the
    // native VariantType values: VAR_BOOL, third in the list, becomes 2 in scripts.
    static const char* const names[] = {"VAR_NONE", "VAR_INT", "VAR_BOOL", "VAR_FLOAT", "VAR_VECTOR2", "VAR_VECTOR3",
        "VAR_VECTOR4", "VAR_QUATERNION", "VAR_COLOR", "VAR_STRING", "VAR_BUFFER", "VAR_VOIDPTR", "VAR_RESOURCEREF",
        "VAR_RESOURCEREFLIST", "VAR_VARIANTVECTOR", "VAR_VARIANTMAP", "VAR_INTRECT", "VAR_INTVECTOR2", "VAR_PTR",
        "VAR_MATRIX3", "VAR_MATRIX3X4", "VAR_MATRIX4"};
    // Catches a name added or dropped when the enum changes, but not a reordering; with 22 names,
    // MAX_VAR_TYPES must be 22.
    static_assert(sizeof(names) / sizeof(names[0]) == MAX_VAR_TYPES, "one script name per variant type");
    engine->RegisterEnum("VariantType");
    for (int i = 0; i < MAX_VAR_TYPES; ++i)
        engine->RegisterEnumValue("VariantType", names[i], i);
}

// Exposes ResourceRef as a script value type with default and copy construction, a destructor,
// assignment, equality and direct access to its type hash and name.
void RegisterResourceRef(asIScriptEngine* engine)
{
    // Holds a String: not plain data, whatever its members look like.
    engine->RegisterObjectType("ResourceRef", sizeof(ResourceRef), ValueTypeFlags<ResourceRef>());
    engine->RegisterObjectBehaviour("ResourceRef", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<ResourceRef>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("ResourceRef", asBEHAVE_CONSTRUCT, "void f(const ResourceRef&in)",
        asFUNCTION((ValueConstructor<ResourceRef, const ResourceRef&>::Construct)), asCALL_CDECL_OBJLAST);
    // Because the type is not POD, the script engine must run the native destructor to release the
    // held String; DestructValue is written for the generic interface, hence asCALL_GENERIC.
    engine->RegisterObjectBehaviour("ResourceRef", asBEHAVE_DESTRUCT, "void f()",
        asFUNCTION(DestructValue<ResourceRef>), asCALL_GENERIC);
    engine->RegisterObjectMethod("ResourceRef", "ResourceRef& opAssign(const ResourceRef&in)",
        asMETHODPR(ResourceRef, operator=, (const ResourceRef&), ResourceRef&), asCALL_THISCALL);
    engine->RegisterObjectMethod("ResourceRef", "bool opEquals(const ResourceRef&in) const",
        asMETHOD(ResourceRef, operator==), asCALL_THISCALL);
    // Properties are bound by byte offset, so scripts read and write the native fields in place;
    // offsetof keeps these offsets in step with the struct layout at compile time.
    engine->RegisterObjectProperty("ResourceRef", "StringHash type", offsetof(ResourceRef, type));
    engine->RegisterObjectProperty("ResourceRef", "String name", offsetof(ResourceRef, name));
}

// Script adapters for ResourceRefList, each taking the list pointer last to match
// asCALL_CDECL_OBJLAST. Resize grows or shrinks the names vector to the given count, so after
// Resize(3) the valid indices are 0 to 2.
void ResourceRefListResize(unsigned size, ResourceRefList* list) { list->names.Resize(size); }
unsigned ResourceRefListGetLength(ResourceRefList* list) { return list->names.Size(); }
bool ResourceRefListIsEmpty(ResourceRefList* list) { return list->names.Empty(); }

// Writing out of range raises a script exception and leaves the list unchanged: with 2 names,
// index 2 fails while index 1 replaces the second name.
void ResourceRefListSetName(unsigned index, const String& name, ResourceRefList* list)
{
    if (index >= list->names.Size())
    {
        RaiseIndexOutOfBounds();
        return;
    }
    list->names[index] = name;
}

// Returns a reference, so the out-of-range path needs an object that outlives the call;
// String::EMPTY is that object, and the script is already aborting before it could use it.
const String& ResourceRefListGetName(unsigned index, ResourceRefList* list)
{
    if (index >= list->names.Size())
    {
        RaiseIndexOutOfBounds();
        return String::EMPTY;
    }
    return list->names[index];
}

// Registered like ResourceRef, but the names are exposed through indexed accessors instead of a
// raw field: list.names[i] in a script calls get_names or set_names with i, which is where the
// bounds are checked.
void RegisterResourceRefList(asIScriptEngine* engine)
{
    engine->RegisterObjectType("ResourceRefList", sizeof(ResourceRefList), ValueTypeFlags<ResourceRefList>());
    engine->RegisterObjectBehaviour("ResourceRefList", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<ResourceRefList>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("ResourceRefList", asBEHAVE_CONSTRUCT, "void f(const ResourceRefList&in)",
        asFUNCTION((ValueConstructor<ResourceRefList, const ResourceRefList&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("ResourceRefList", asBEHAVE_DESTRUCT, "void f()",
        asFUNCTION(DestructValue<ResourceRefList>), asCALL_GENERIC);
    engine->RegisterObjectMethod("ResourceRefList", "ResourceRefList& opAssign(const ResourceRefList&in)",
        asMETHODPR(ResourceRefList, operator=, (const ResourceRefList&), ResourceRefList&), asCALL_THISCALL);
    engine->RegisterObjectMethod("ResourceRefList", "bool opEquals(const ResourceRefList&in) const",
        asMETHOD(ResourceRefList, operator==), asCALL_THISCALL);
    engine->RegisterObjectMethod("ResourceRefList", "void Resize(uint)", asFUNCTION(ResourceRefListResize),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("ResourceRefList", "uint get_length() const", asFUNCTION(ResourceRefListGetLength),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("ResourceRefList", "bool get_empty() const", asFUNCTION(ResourceRefListIsEmpty),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("ResourceRefList", "void set_names(uint, const String&in) const",
        asFUNCTION(ResourceRefListSetName), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("ResourceRefList", "const String& get_names(uint) const",
        asFUNCTION(ResourceRefListGetName), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectProperty("ResourceRefList", "StringHash type", offsetof(ResourceRefList, type));
}

// Variant and VariantMap

void ConstructVariantFromArray(CScriptArray* array, Variant* ptr)
{
    VariantVector vector;
    ArrayToVariantVector(array, vector);
    new (ptr) Variant(vector);
}

// The Variant is built empty before any check, so the memory always holds a valid Variant for the
// registered destructor, even on the early returns below.
void ConstructVariantFromScriptObject(asIScriptObject* object, Variant* ptr)
{
    new (ptr) Variant();
    // A null handle gives an empty Variant.
    if (!object)
        return;
    // Only objects of classes that implement the interface: the rest stay empty.
    asITypeInfo* interfaceType = object->GetEngine()->GetTypeInfoByName("ScriptObject");
    // GetTypeInfoByName returns null when the engine knows no type named ScriptObject; that case
    // is treated like a failed Implements check.
    if (interfaceType && object->GetObjectType()->Implements(interfaceType))
        SetVariantScriptObject(*ptr, object);
}

// An out-of-range type, such as 22 cast from an integer in a script, leaves the Variant empty
// instead of passing a bad enum to FromString.
void ConstructVariantFromTypeAndText(VariantType type, const String& value, Variant* ptr)
{
    new (ptr) Variant();
    if (IsValidVariantType(type))
        ptr->FromString(type, value);
}

// Replaces the held value with the array's contents as a VariantVector and returns the Variant, so
// script assignments can chain.
Variant& VariantAssignArray(CScriptArray* array, Variant* variant)
{
    VariantVector vector;
    ArrayToVariantVector(array, vector);
    *variant = vector;
    return *variant;
}

// Passes the handle straight to SetVariantScriptObject, without the interface check the
// constructor makes, and returns the Variant for chaining.
Variant& VariantAssignScriptObject(asIScriptObject* object, Variant* variant)
{
    SetVariantScriptObject(*variant, object);
    return *variant;
}

// Equal only when the Variant holds a vector of the same length whose elements compare equal in
// order. Example: a held [1, 2] against an array [1, 3] matches lengths, then fails at i = 1.
bool VariantEqualsArray(CScriptArray* array, Variant* variant)
{
    if (variant->GetType() != VAR_VARIANTVECTOR)
        return false;
    const VariantVector& held = variant->GetVariantVector();
    // A null array counts as length 0, so it equals an empty held vector, and with length 0 the
    // loop never calls array->At.
    const unsigned length = array ? array->GetLength() : 0;
    if (held.Size() != length)
        return false;
    for (unsigned i = 0; i < length; ++i)
    {
        if (held[i] != *static_cast<const Variant*>(array->At(i)))
            return false;
    }
    return true;
}

// Covers both ways a Variant can hold a pointer: VAR_PTR compares the raw stored pointer with the
// object's address, VAR_VOIDPTR goes through the script object lookup, and any other type is
// unequal.
bool VariantEqualsScriptObject(asIScriptObject* object, Variant* variant)
{
    if (variant->GetType() == VAR_PTR)
        return static_cast<void*>(variant->GetPtr()) == object;
    if (variant->GetType() != VAR_VOIDPTR)
        return false;
    // Compare with the object only while it lives; a plain null pointer still equals null.
    if (!variant->GetVoidPtr())
        return !object;
    // When GetVariantScriptObject yields null and the handle is null too, the trailing && object
    // still returns false; only a plain null stored pointer equals a null handle, via the branch
    // above.
    return GetVariantScriptObject(*variant) == object && object;
}

// Each call builds a new Array<Variant> from the held vector; the script array holds its own
// elements, so changing it does not change the Variant unless it is assigned back.
CScriptArray* VariantGetVariantVector(Variant* variant)
{
    return VectorToArray<Variant>(variant->GetVariantVector(), "Array<Variant>");
}

// Applies the same ScriptObject interface filter as construction, so scripts get back only handles
// to classes that implement it; a null stored object gives null.
asIScriptObject* VariantGetScriptObject(Variant* variant)
{
    asIScriptObject* object = GetVariantScriptObject(*variant);
    if (!object)
        return nullptr;
    asITypeInfo* interfaceType = object->GetEngine()->GetTypeInfoByName("ScriptObject");
    return interfaceType && object->GetObjectType()->Implements(interfaceType) ? object : nullptr;
}

// Unlike the constructor, an invalid type clears an existing value rather than keeping it: a
// Variant holding 5 given type 22 ends up empty.
void VariantFromTypeAndText(VariantType type, const String& value, Variant* variant)
{
    if (IsValidVariantType(type))
        variant->FromString(type, value);
    else
        variant->Clear();
}

// Returns the name as a new String, matching the by-value String in the script declaration.
String VariantGetTypeName(Variant* variant) { return variant->GetTypeName(); }

/// Constructor, assignment and comparison of one value type.
template <class T> void RegisterVariantValue(asIScriptEngine* engine, const char* scriptType)
{
    // Each temporary String from the concatenations below lasts until the end of its full
    // expression, so the CString() pointer stays valid through the Register call that reads it.
    const String type(scriptType);
    // For T = int and scriptType "int" this builds "void f(int)", "Variant& opAssign(int)" and
    // "bool opEquals(int) const"; asMETHODPR then selects the Variant operator overloads taking
    // exactly T.
    engine->RegisterObjectBehaviour("Variant", asBEHAVE_CONSTRUCT, ("void f(" + type + ")").CString(),
        asFUNCTION((ValueConstructor<Variant, T>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", ("Variant& opAssign(" + type + ")").CString(),
        asMETHODPR(Variant, operator=, (T), Variant&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", ("bool opEquals(" + type + ") const").CString(),
        asMETHODPR(Variant, operator==, (T) const, bool), asCALL_THISCALL);
}

// Adds everything to the Variant type that BindCoreScriptApi registered earlier: lifetime and copy
// behaviours first, then one constructor, assignment and comparison per native value type, then
// the array, script object and text overloads, then the getters and utilities.
void RegisterVariant(asIScriptEngine* engine)
{
    engine->RegisterObjectBehaviour("Variant", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<Variant>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Variant", asBEHAVE_CONSTRUCT, "void f(const Variant&in)",
        asFUNCTION((ValueConstructor<Variant, const Variant&>::Construct)), asCALL_CDECL_OBJLAST);
    // Registered because Variant is not POD, so the engine must run the native destructor;
    // DestructValue uses the generic interface.
    engine->RegisterObjectBehaviour("Variant", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue<Variant>),
        asCALL_GENERIC);
    engine->RegisterObjectMethod("Variant", "Variant& opAssign(const Variant&in)",
        asMETHODPR(Variant, operator=, (const Variant&), Variant&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "bool opEquals(const Variant&in) const",
        asMETHODPR(Variant, operator==, (const Variant&) const, bool), asCALL_THISCALL);

    RegisterVariantValue<int>(engine, "int");
    RegisterVariantValue<unsigned>(engine, "uint");
    RegisterVariantValue<const StringHash&>(engine, "const StringHash&in");
    RegisterVariantValue<bool>(engine, "bool");
    RegisterVariantValue<float>(engine, "float");
    RegisterVariantValue<const Vector2&>(engine, "const Vector2&in");
    RegisterVariantValue<const Vector3&>(engine, "const Vector3&in");
    RegisterVariantValue<const Vector4&>(engine, "const Vector4&in");
    RegisterVariantValue<const Quaternion&>(engine, "const Quaternion&in");
    RegisterVariantValue<const Color&>(engine, "const Color&in");
    RegisterVariantValue<const String&>(engine, "const String&in");
    RegisterVariantValue<const ResourceRef&>(engine, "const ResourceRef&in");
    RegisterVariantValue<const ResourceRefList&>(engine, "const ResourceRefList&in");
    RegisterVariantValue<const VariantMap&>(engine, "const VariantMap&in");
    RegisterVariantValue<const IntRect&>(engine, "const IntRect&in");
    RegisterVariantValue<const IntVector2&>(engine, "const IntVector2&in");
    // The @+ marks an autohandle: AngelScript releases the handle's reference around the call, so
    // the native side receives a plain RefCounted pointer and keeps no extra count.
    RegisterVariantValue<RefCounted*>(engine, "RefCounted@+");
    RegisterVariantValue<const Matrix3&>(engine, "const Matrix3&in");
    RegisterVariantValue<const Matrix3x4&>(engine, "const Matrix3x4&in");
    RegisterVariantValue<const Matrix4&>(engine, "const Matrix4&in");

    // These overloads go through the adapters above, which convert script arrays and filter script
    // objects before anything reaches the Variant.
    engine->RegisterObjectBehaviour("Variant", asBEHAVE_CONSTRUCT, "void f(const Array<Variant>@+)",
        asFUNCTION(ConstructVariantFromArray), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Variant", asBEHAVE_CONSTRUCT, "void f(ScriptObject@+)",
        asFUNCTION(ConstructVariantFromScriptObject), asCALL_CDECL_OBJLAST);
    // Both strings are forwarded to the native Variant constructor with two const String&
    // parameters.
    engine->RegisterObjectBehaviour("Variant", asBEHAVE_CONSTRUCT, "void f(const String&in, const String&in)",
        asFUNCTION((ValueConstructor<Variant, const String&, const String&>::Construct)), asCALL_CDECL_OBJLAST);
    // The VariantType overload goes through ConstructVariantFromTypeAndText, so integers cast to
    // the enum in scripts are range-checked before parsing.
    engine->RegisterObjectBehaviour("Variant", asBEHAVE_CONSTRUCT, "void f(VariantType, const String&in)",
        asFUNCTION(ConstructVariantFromTypeAndText), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "Variant& opAssign(const Array<Variant>@+)", asFUNCTION(VariantAssignArray),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "Variant& opAssign(ScriptObject@+)", asFUNCTION(VariantAssignScriptObject),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "bool opEquals(const Array<Variant>@+)", asFUNCTION(VariantEqualsArray),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "bool opEquals(ScriptObject@+) const",
        asFUNCTION(VariantEqualsScriptObject), asCALL_CDECL_OBJLAST);

    // Event handlers read their data through the plain getters on every event: these go through the generic
    // convention (see GenericCall.h).
    engine->RegisterObjectMethod("Variant", "int GetInt() const", MORVEK_GENERIC_METHOD(Variant, Variant::GetInt));
    engine->RegisterObjectMethod("Variant", "uint GetUInt() const", MORVEK_GENERIC_METHOD(Variant, Variant::GetUInt));
    // Getters not wrapped with MORVEK_GENERIC_METHOD are bound with the native thiscall convention
    // directly.
    engine->RegisterObjectMethod("Variant", "StringHash GetStringHash() const", asMETHOD(Variant, GetStringHash),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "bool GetBool() const", MORVEK_GENERIC_METHOD(Variant, Variant::GetBool));
    engine->RegisterObjectMethod("Variant", "float GetFloat() const",
        MORVEK_GENERIC_METHOD(Variant, Variant::GetFloat));
    engine->RegisterObjectMethod("Variant", "const Vector2& GetVector2() const", asMETHOD(Variant, GetVector2),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const Vector3& GetVector3() const", asMETHOD(Variant, GetVector3),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const Vector4& GetVector4() const", asMETHOD(Variant, GetVector4),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const Quaternion& GetQuaternion() const", asMETHOD(Variant, GetQuaternion),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const Color& GetColor() const", asMETHOD(Variant, GetColor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const String& GetString() const",
        MORVEK_GENERIC_METHOD(Variant, Variant::GetString));
    engine->RegisterObjectMethod("Variant", "const ResourceRef& GetResourceRef() const",
        asMETHOD(Variant, GetResourceRef), asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const ResourceRefList& GetResourceRefList() const",
        asMETHOD(Variant, GetResourceRefList), asCALL_THISCALL);
    // Goes through an adapter because scripts receive a handle to a new script array, while the
    // native getter returns a VariantVector.
    engine->RegisterObjectMethod("Variant", "Array<Variant>@ GetVariantVector() const",
        asFUNCTION(VariantGetVariantVector), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "const VariantMap& GetVariantMap() const", asMETHOD(Variant, GetVariantMap),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const IntRect& GetIntRect() const", asMETHOD(Variant, GetIntRect),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const IntVector2& GetIntVector2() const", asMETHOD(Variant, GetIntVector2),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "RefCounted@+ GetPtr() const",
        MORVEK_GENERIC_METHOD(Variant, Variant::GetPtr));
    // Filtered through VariantGetScriptObject, so a stored object whose class does not implement
    // ScriptObject reads back as null.
    engine->RegisterObjectMethod("Variant", "ScriptObject@+ GetScriptObject() const",
        asFUNCTION(VariantGetScriptObject), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "const Matrix3& GetMatrix3() const", asMETHOD(Variant, GetMatrix3),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const Matrix3x4& GetMatrix3x4() const", asMETHOD(Variant, GetMatrix3x4),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "const Matrix4& GetMatrix4() const", asMETHOD(Variant, GetMatrix4),
        asCALL_THISCALL);

    engine->RegisterObjectMethod("Variant", "void Clear()", asMETHOD(Variant, Clear), asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "void FromString(const String&in, const String&in)",
        asMETHODPR(Variant, FromString, (const String&, const String&), void), asCALL_THISCALL);
    // Range-checked overload: an invalid type clears the Variant instead of parsing.
    engine->RegisterObjectMethod("Variant", "void FromString(VariantType, const String&in)",
        asFUNCTION(VariantFromTypeAndText), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Variant", "String ToString() const", asMETHOD(Variant, ToString), asCALL_THISCALL);
    // The get_ accessors here make zero, empty, type and typeName read-only properties on script
    // Variants.
    engine->RegisterObjectMethod("Variant", "bool get_zero() const", asMETHOD(Variant, IsZero), asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "bool get_empty() const", asMETHOD(Variant, IsEmpty), asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "VariantType get_type() const", asMETHOD(Variant, GetType),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Variant", "String get_typeName() const", asFUNCTION(VariantGetTypeName),
        asCALL_CDECL_OBJLAST);
}

// Element access inserts a missing key, also through a constant map: scripts read event data that way.
Variant& VariantMapAt(const String& key, VariantMap* map) { return (*map)[StringHash(key)]; }
// The text overload above hashes its key with StringHash(key), so map["Speed"] and
// map[StringHash("Speed")] reach the same entry.
Variant& VariantMapAtHash(StringHash key, VariantMap* map) { return (*map)[key]; }
// Contains and Erase likewise hash text keys first, so both key forms are interchangeable; the
// bool results come straight from the map.
bool VariantMapContains(const String& key, VariantMap* map) { return map->Contains(StringHash(key)); }
bool VariantMapErase(const String& key, VariantMap* map) { return map->Erase(StringHash(key)); }
bool VariantMapContainsHash(StringHash key, VariantMap* map) { return map->Contains(key); }
bool VariantMapEraseHash(StringHash key, VariantMap* map) { return map->Erase(key); }

// Keys and values come back as new script arrays on each call; editing them does not alter the
// map.
CScriptArray* VariantMapGetKeys(VariantMap* map) { return VectorToArray<StringHash>(map->Keys(), "Array<StringHash>"); }

CScriptArray* VariantMapGetValues(VariantMap* map) { return VectorToArray<Variant>(map->Values(), "Array<Variant>"); }

// VariantMap's type is registered by BindCoreScriptApi before Variant's members, so here only
// behaviours and methods are added.
void RegisterVariantMap(asIScriptEngine* engine)
{
    engine->RegisterObjectBehaviour("VariantMap", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<VariantMap>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("VariantMap", asBEHAVE_CONSTRUCT, "void f(const VariantMap&in)",
        asFUNCTION((ValueConstructor<VariantMap, const VariantMap&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("VariantMap", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue<VariantMap>),
        asCALL_GENERIC);
    engine->RegisterObjectMethod("VariantMap", "VariantMap& opAssign(const VariantMap&in)",
        asMETHODPR(VariantMap, operator=, (const VariantMap&), VariantMap&), asCALL_THISCALL);
    // Every read of event data by name: the generic convention (see GenericCall.h).
    engine->RegisterObjectMethod("VariantMap", "Variant& opIndex(const String&in)",
        asFUNCTION((GenericObjectLast<VariantMap, VariantMapAt>)), asCALL_GENERIC);
    // Both text overloads share one function; the const declaration only limits what scripts may
    // do with the returned reference.
    engine->RegisterObjectMethod("VariantMap", "const Variant& opIndex(const String&in) const",
        asFUNCTION((GenericObjectLast<VariantMap, VariantMapAt>)), asCALL_GENERIC);
    // StringHash keys skip hashing and use the plain object-last convention rather than the
    // generic wrapper.
    engine->RegisterObjectMethod("VariantMap", "Variant& opIndex(StringHash)", asFUNCTION(VariantMapAtHash),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VariantMap", "const Variant& opIndex(StringHash) const", asFUNCTION(VariantMapAtHash),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VariantMap", "bool Contains(const String&in) const", asFUNCTION(VariantMapContains),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VariantMap", "bool Erase(const String&in)", asFUNCTION(VariantMapErase),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VariantMap", "bool Contains(StringHash) const", asFUNCTION(VariantMapContainsHash),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VariantMap", "bool Erase(StringHash)", asFUNCTION(VariantMapEraseHash),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VariantMap", "void Clear()", asMETHOD(VariantMap, Clear), asCALL_THISCALL);
    // length counts every stored key, including keys inserted by reads through opIndex.
    engine->RegisterObjectMethod("VariantMap", "uint get_length() const", asMETHOD(VariantMap, Size), asCALL_THISCALL);
    engine->RegisterObjectMethod("VariantMap", "Array<StringHash>@ get_keys() const", asFUNCTION(VariantMapGetKeys),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("VariantMap", "Array<Variant>@ get_values() const", asFUNCTION(VariantMapGetValues),
        asCALL_CDECL_OBJLAST);
}

// Spline

void ConstructSplineFromKnots(CScriptArray* knots, InterpolationMode mode, Spline* ptr)
{
    // Knots are converted to a native vector before placement construction; when a script omits
    // the mode, the declaration below supplies BEZIER_CURVE.
    new (ptr) Spline(ArrayToVector<Variant>(knots), mode);
}

CScriptArray* SplineGetKnots(Spline* spline) { return VectorToArray<Variant>(spline->GetKnots(), "Array<Variant>"); }
void SplineSetKnots(CScriptArray* knots, Spline* spline) { spline->SetKnots(ArrayToVector<Variant>(knots)); }
// Script order is (index, knot) so that spline.knot[i] = v works as an indexed property, while
// Spline::SetKnot takes the knot first; this adapter swaps them.
void SplineSetKnot(unsigned index, const Variant& knot, Spline* spline) { spline->SetKnot(knot, index); }

void RegisterSpline(asIScriptEngine* engine)
{
    // BEZIER_CURVE is the only value exposed to scripts, and the knots constructor names it as a
    // default, so the enum must be registered before that declaration.
    engine->RegisterEnum("InterpolationMode");
    engine->RegisterEnumValue("InterpolationMode", "BEZIER_CURVE", BEZIER_CURVE);

    // Owns its knots: not plain data.
    engine->RegisterObjectType("Spline", sizeof(Spline), ValueTypeFlags<Spline>());
    engine->RegisterObjectBehaviour("Spline", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<Spline>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Spline", asBEHAVE_CONSTRUCT, "void f(InterpolationMode)",
        asFUNCTION((ValueConstructor<Spline, InterpolationMode>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Spline", asBEHAVE_CONSTRUCT,
        "void f(Array<Variant>@+, InterpolationMode = BEZIER_CURVE)", asFUNCTION(ConstructSplineFromKnots),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Spline", asBEHAVE_CONSTRUCT, "void f(const Spline&in)",
        asFUNCTION((ValueConstructor<Spline, const Spline&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Spline", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue<Spline>),
        asCALL_GENERIC);
    engine->RegisterObjectMethod("Spline", "Spline& opAssign(const Spline&in)",
        asMETHODPR(Spline, operator=, (const Spline&), Spline&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "bool opEquals(const Spline&in) const", asMETHOD(Spline, operator==),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "InterpolationMode get_interpolationMode() const",
        asMETHOD(Spline, GetInterpolationMode), asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "void set_interpolationMode(InterpolationMode)",
        asMETHOD(Spline, SetInterpolationMode), asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "Array<Variant>@ get_knots() const", asFUNCTION(SplineGetKnots),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Spline", "void set_knots(Array<Variant>@+)", asFUNCTION(SplineSetKnots),
        asCALL_CDECL_OBJLAST);
    // The script declaration returns Variant by value, so spline.knot[i] reads a copy; writes go
    // through set_knot.
    engine->RegisterObjectMethod("Spline", "Variant get_knot(uint) const", asMETHOD(Spline, GetKnot), asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "void set_knot(uint, const Variant&in)", asFUNCTION(SplineSetKnot),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Spline", "void AddKnot(const Variant&in)",
        asMETHODPR(Spline, AddKnot, (const Variant&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "void AddKnot(const Variant&in, uint)",
        asMETHODPR(Spline, AddKnot, (const Variant&, unsigned), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "void RemoveKnot()", asMETHODPR(Spline, RemoveKnot, (), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "void RemoveKnot(uint)", asMETHODPR(Spline, RemoveKnot, (unsigned), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "void Clear()", asMETHOD(Spline, Clear), asCALL_THISCALL);
    engine->RegisterObjectMethod("Spline", "Variant GetPoint(float)", asMETHOD(Spline, GetPoint), asCALL_THISCALL);
}

// String extras

CScriptArray* StringSplit(unsigned char separator, const String* str)
{
    // The script passes a uint8, received as unsigned char and cast to char for String::Split, so
    // each separator is a single byte.
    return VectorToArray<String>(str->Split(static_cast<char>(separator)), "Array<String>");
}

// Converts the script array to a native String vector and forwards it with the glue to Join on the
// string the script called it on.
void StringJoinInPlace(CScriptArray& parts, const String& glue, String* str)
{
    str->Join(ArrayToVector<String>(&parts), glue);
}

// Free-function form: builds and returns a new String with String::Joined, without touching any
// existing string object.
String StringJoined(CScriptArray& parts, const String& glue)
{
    return String::Joined(ArrayToVector<String>(&parts), glue);
}

// Each converter dereferences the string the script called on and forwards it to the matching free
// parse function; the pointer comes last to fit asCALL_CDECL_OBJLAST.
bool StringToBool(const String* str) { return ToBool(*str); }
float StringToFloat(const String* str) { return ToFloat(*str); }
int StringToInt(const String* str) { return ToInt(*str); }
unsigned StringToUInt(const String* str) { return ToUInt(*str); }
Color StringToColor(const String* str) { return ToColor(*str); }
IntRect StringToIntRect(const String* str) { return ToIntRect(*str); }
IntVector2 StringToIntVector2(const String* str) { return ToIntVector2(*str); }
Quaternion StringToQuaternion(const String* str) { return ToQuaternion(*str); }
Vector2 StringToVector2(const String* str) { return ToVector2(*str); }
Vector3 StringToVector3(const String* str) { return ToVector3(*str); }
// The only converter with an extra argument; the string comes first here, so it is registered with
// asCALL_CDECL_OBJFIRST instead.
Vector4 StringToVector4(const String* str, bool allowMissingCoords) { return ToVector4(*str, allowMissingCoords); }
Variant StringToVectorVariant(const String* str) { return ToVectorVariant(*str); }
Matrix3 StringToMatrix3(const String* str) { return ToMatrix3(*str); }
Matrix3x4 StringToMatrix3x4(const String* str) { return ToMatrix3x4(*str); }
Matrix4 StringToMatrix4(const String* str) { return ToMatrix4(*str); }
// The int is cast to unsigned before formatting, so negative values keep their bit pattern: -1
// becomes 4294967295 for a 32-bit unsigned.
String IntToStringHex(int value) { return ToStringHex(static_cast<unsigned>(value)); }
// The character helpers take and return code points as unsigned values, matching the uint in their
// script declarations.
unsigned CharToUpper(unsigned ch) { return ToUpper(ch); }
unsigned CharToLower(unsigned ch) { return ToLower(ch); }
bool CharIsDigit(unsigned ch) { return IsDigit(ch); }
bool CharIsAlpha(unsigned ch) { return IsAlpha(ch); }

// Adds methods to the String script type and registers joining, hex and character globals.
void RegisterStringExtras(asIScriptEngine* engine)
{
    engine->RegisterObjectMethod("String", "Array<String>@ Split(uint8) const", asFUNCTION(StringSplit),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "void Join(String[]&, const String&in)", asFUNCTION(StringJoinInPlace),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "bool ToBool() const", asFUNCTION(StringToBool), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "float ToFloat() const", asFUNCTION(StringToFloat), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "int ToInt() const", asFUNCTION(StringToInt), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "uint ToUInt() const", asFUNCTION(StringToUInt), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "Color ToColor() const", asFUNCTION(StringToColor), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "IntRect ToIntRect() const", asFUNCTION(StringToIntRect),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "IntVector2 ToIntVector2() const", asFUNCTION(StringToIntVector2),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "Quaternion ToQuaternion() const", asFUNCTION(StringToQuaternion),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "Vector2 ToVector2() const", asFUNCTION(StringToVector2),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "Vector3 ToVector3() const", asFUNCTION(StringToVector3),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "Vector4 ToVector4(bool allowMissingCoords = false) const",
        asFUNCTION(StringToVector4), asCALL_CDECL_OBJFIRST);
    engine->RegisterObjectMethod("String", "Variant ToVectorVariant() const", asFUNCTION(StringToVectorVariant),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "Matrix3 ToMatrix3() const", asFUNCTION(StringToMatrix3),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "Matrix3x4 ToMatrix3x4() const", asFUNCTION(StringToMatrix3x4),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("String", "Matrix4 ToMatrix4() const", asFUNCTION(StringToMatrix4),
        asCALL_CDECL_OBJLAST);

    engine->RegisterGlobalFunction("String ToStringHex(int)", asFUNCTION(IntToStringHex), asCALL_CDECL);
    // The global Join takes its parts and glue in the same order as the String method, but returns
    // the result instead of writing it into a string.
    engine->RegisterGlobalFunction("String Join(String[]&, const String&in glue)", asFUNCTION(StringJoined),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsDigit(uint)", asFUNCTION(CharIsDigit), asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsAlpha(uint)", asFUNCTION(CharIsAlpha), asCALL_CDECL);
    engine->RegisterGlobalFunction("uint ToUpper(uint)", asFUNCTION(CharToUpper), asCALL_CDECL);
    engine->RegisterGlobalFunction("uint ToLower(uint)", asFUNCTION(CharToLower), asCALL_CDECL);
}

// Process functions

CScriptArray* GetArgumentsArray() { return VectorToArray<String>(GetArguments(), "Array<String>"); }

// Exposes process-level helpers as globals; only GetArguments needs the adapter that turns the
// native String vector into a script array handle.
void RegisterProcessFunctions(asIScriptEngine* engine)
{
    engine->RegisterGlobalFunction("void ErrorDialog(const String&in, const String&in)", asFUNCTION(ErrorDialog),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("void OpenConsoleWindow()", asFUNCTION(OpenConsoleWindow), asCALL_CDECL);
    engine->RegisterGlobalFunction("String GetConsoleInput()", asFUNCTION(GetConsoleInput), asCALL_CDECL);
    engine->RegisterGlobalFunction("Array<String>@ GetArguments()", asFUNCTION(GetArgumentsArray), asCALL_CDECL);
    engine->RegisterGlobalFunction("String GetPlatform()", asFUNCTION(GetPlatform), asCALL_CDECL);
    engine->RegisterGlobalFunction("uint GetNumPhysicalCPUs()", asFUNCTION(GetNumPhysicalCPUs), asCALL_CDECL);
    engine->RegisterGlobalFunction("uint GetNumLogicalCPUs()", asFUNCTION(GetNumLogicalCPUs), asCALL_CDECL);
}

// AttributeInfo

CScriptArray* AttributeInfoGetEnumNames(AttributeInfo* info)
{
    // enumNames_ is read as a null-terminated list of C strings; a null list gives an empty array.
    // Example: {"Low", "High", null} yields two names.
    Vector<String> names;
    for (const char* const* name = info->enumNames_; name && *name; ++name)
        names.Push(*name);
    return VectorToArray<String>(names, "Array<String>");
}

// AttributeInfo is a value type that scripts copy; enumNames comes through the adapter because the
// native field is a raw pointer list, not a container.
void RegisterAttributeInfo(asIScriptEngine* engine)
{
    engine->RegisterObjectType("AttributeInfo", sizeof(AttributeInfo), ValueTypeFlags<AttributeInfo>());
    engine->RegisterObjectBehaviour("AttributeInfo", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<AttributeInfo>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("AttributeInfo", asBEHAVE_CONSTRUCT, "void f(const AttributeInfo&in)",
        asFUNCTION((ValueConstructor<AttributeInfo, const AttributeInfo&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("AttributeInfo", asBEHAVE_DESTRUCT, "void f()",
        asFUNCTION(DestructValue<AttributeInfo>), asCALL_GENERIC);
    engine->RegisterObjectMethod("AttributeInfo", "AttributeInfo& opAssign(const AttributeInfo&in)",
        asMETHODPR(AttributeInfo, operator=, (const AttributeInfo&), AttributeInfo&), asCALL_THISCALL);
    engine->RegisterObjectMethod("AttributeInfo", "Array<String>@ get_enumNames() const",
        asFUNCTION(AttributeInfoGetEnumNames), asCALL_CDECL_OBJLAST);
    // Fields are bound by offset, so scripts read and change type, name, default value and mode
    // directly on their copy.
    engine->RegisterObjectProperty("AttributeInfo", "VariantType type", offsetof(AttributeInfo, type_));
    engine->RegisterObjectProperty("AttributeInfo", "String name", offsetof(AttributeInfo, name_));
    engine->RegisterObjectProperty("AttributeInfo", "Variant defaultValue", offsetof(AttributeInfo, defaultValue_));
    engine->RegisterObjectProperty("AttributeInfo", "uint mode", offsetof(AttributeInfo, mode_));
}

// Events: scripts send and subscribe through the event listener of the running script (its script file,
// or the script instance whose object runs); without one they do nothing.

void SendEventFromScript(const String& eventType, VariantMap& eventData)
{
    // The listener's Object becomes the event sender; without a listener in the current script
    // context the event is dropped silently. The map the script passes is handed to SendEvent by
    // reference.
    if (Object* sender = GetScriptContextEventListenerObject())
        sender->SendEvent(StringHash(eventType), eventData);
}

// Event types are stored as hashes and handlers by name: SubscribeToEvent("Update",
// "HandleUpdate") registers the hash of "Update" against the script function named HandleUpdate.
void SubscribeToEventFromScript(const String& eventType, const String& handlerName)
{
    if (ScriptEventListener* listener = GetScriptContextEventListener())
        listener->AddEventHandler(StringHash(eventType), handlerName);
}

// Passes the sender through, so the subscription is tied to that object as well as to the event
// type.
void SubscribeToSenderEventFromScript(Object* sender, const String& eventType, const String& handlerName)
{
    if (ScriptEventListener* listener = GetScriptContextEventListener())
        listener->AddEventHandler(sender, StringHash(eventType), handlerName);
}

void UnsubscribeFromEventFromScript(const String& eventType)
{
    if (ScriptEventListener* listener = GetScriptContextEventListener())
        listener->RemoveEventHandler(StringHash(eventType));
}

void UnsubscribeFromSenderEventFromScript(Object* sender, const String& eventType)
{
    if (ScriptEventListener* listener = GetScriptContextEventListener())
        listener->RemoveEventHandler(sender, StringHash(eventType));
}

void UnsubscribeFromSenderEventsFromScript(Object* sender)
{
    if (ScriptEventListener* listener = GetScriptContextEventListener())
        listener->RemoveEventHandlers(sender);
}

void UnsubscribeFromAllEventsFromScript()
{
    if (ScriptEventListener* listener = GetScriptContextEventListener())
        listener->RemoveEventHandlers();
}

// A null array returns without unsubscribing anything, rather than acting as an empty exception
// list.
void UnsubscribeFromAllEventsExceptFromScript(CScriptArray* exceptions)
{
    ScriptEventListener* listener = GetScriptContextEventListener();
    if (!listener || !exceptions)
        return;
    PODVector<StringHash> types;
    // Elements are read as String objects, matching the Array<String> declaration, and hashed the
    // same way subscriptions hash their types.
    for (unsigned i = 0; i < exceptions->GetLength(); ++i)
        types.Push(StringHash(*static_cast<const String*>(exceptions->At(i))));
    listener->RemoveEventHandlersExcept(types);
}

// Returns null when no script context is available; otherwise whatever the Context reports as the
// current sender.
Object* GetEventSenderFromScript()
{
    Context* context = GetScriptContext();
    return context ? context->GetEventSender() : nullptr;
}

// Falls back to String::EMPTY so the returned reference stays valid without a context.
const String& GetTypeNameFromScript(StringHash type)
{
    Context* context = GetScriptContext();
    return context ? context->GetTypeName(type) : String::EMPTY;
}

// The default eventData argument lets scripts call SendEvent with only a type. Each of these
// globals resolves the listener at call time, so the same script code acts on whichever file or
// instance is running it.
void RegisterEventFunctions(asIScriptEngine* engine)
{
    engine->RegisterGlobalFunction("void SendEvent(const String&in, VariantMap& eventData = VariantMap())",
        asFUNCTION(SendEventFromScript), asCALL_CDECL);
    engine->RegisterGlobalFunction("void SubscribeToEvent(const String&in, const String&in)",
        asFUNCTION(SubscribeToEventFromScript), asCALL_CDECL);
    engine->RegisterGlobalFunction("void SubscribeToEvent(Object@+, const String&in, const String&in)",
        asFUNCTION(SubscribeToSenderEventFromScript), asCALL_CDECL);
    engine->RegisterGlobalFunction("void UnsubscribeFromEvent(const String&in)",
        asFUNCTION(UnsubscribeFromEventFromScript), asCALL_CDECL);
    engine->RegisterGlobalFunction("void UnsubscribeFromEvent(Object@+, const String&in)",
        asFUNCTION(UnsubscribeFromSenderEventFromScript), asCALL_CDECL);
    engine->RegisterGlobalFunction("void UnsubscribeFromEvents(Object@+)",
        asFUNCTION(UnsubscribeFromSenderEventsFromScript), asCALL_CDECL);
    engine->RegisterGlobalFunction("void UnsubscribeFromAllEvents()", asFUNCTION(UnsubscribeFromAllEventsFromScript),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("void UnsubscribeFromAllEventsExcept(Array<String>@+)",
        asFUNCTION(UnsubscribeFromAllEventsExceptFromScript), asCALL_CDECL);
    engine->RegisterGlobalFunction("Object@+ GetEventSender()", asFUNCTION(GetEventSenderFromScript), asCALL_CDECL);
    engine->RegisterGlobalFunction("const String& GetTypeName(StringHash)", asFUNCTION(GetTypeNameFromScript),
        asCALL_CDECL);
}

// WeakHandle

void RegisterWeakHandle(asIScriptEngine* engine)
{
    // A value type holding a weak pointer to any RefCounted object; copying a WeakHandle in
    // scripts copies the weak reference, not the object.
    engine->RegisterObjectType("WeakHandle", sizeof(WeakHandle), ValueTypeFlags<WeakHandle>());
    engine->RegisterObjectBehaviour("WeakHandle", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<WeakHandle>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("WeakHandle", asBEHAVE_CONSTRUCT, "void f(const WeakHandle&in)",
        asFUNCTION((ValueConstructor<WeakHandle, const WeakHandle&>::Construct)), asCALL_CDECL_OBJLAST);
    // The @+ handle is released by the engine once construction returns, so the new WeakHandle
    // keeps only its weak reference.
    engine->RegisterObjectBehaviour("WeakHandle", asBEHAVE_CONSTRUCT, "void f(RefCounted@+)",
        asFUNCTION((ValueConstructor<WeakHandle, RefCounted*>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("WeakHandle", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue<WeakHandle>),
        asCALL_GENERIC);
    engine->RegisterObjectMethod("WeakHandle", "WeakHandle& opAssign(const WeakHandle&in)",
        asMETHODPR(WeakHandle, operator=, (const WeakHandle&), WeakHandle&), asCALL_THISCALL);
    engine->RegisterObjectMethod("WeakHandle", "WeakHandle& opAssign(RefCounted@+)",
        asMETHODPR(WeakHandle, operator=, (RefCounted*), WeakHandle&), asCALL_THISCALL);
    // Get returns an autohandle, so the engine handles the reference count of the returned
    // pointer; the get_ accessors below expose refs, weakRefs and expired as read-only properties.
    engine->RegisterObjectMethod("WeakHandle", "RefCounted@+ Get() const", asMETHOD(WeakHandle, Get), asCALL_THISCALL);
    engine->RegisterObjectMethod("WeakHandle", "int get_refs() const", asMETHOD(WeakHandle, Refs), asCALL_THISCALL);
    engine->RegisterObjectMethod("WeakHandle", "int get_weakRefs() const", asMETHOD(WeakHandle, WeakRefs),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("WeakHandle", "bool get_expired() const", asMETHOD(WeakHandle, Expired),
        asCALL_THISCALL);
}

// Timer and Time

unsigned TimeGetSystemTime(Time* /*time*/) { return Time::GetSystemTime(); }
// These wrappers ignore their Time pointer and call the static Time functions, so they can be
// registered as object-last methods and read as properties of the Time object.
unsigned TimeGetTimeSinceEpoch(Time* /*time*/) { return Time::GetTimeSinceEpoch(); }
String TimeGetTimeStamp(Time* /*time*/) { return Time::GetTimeStamp(); }

void RegisterTimer(asIScriptEngine* engine)
{
    // Registered as POD of integers like StringHash, so it is copied bytewise and needs no
    // destructor.
    engine->RegisterObjectType("Timer", sizeof(Timer), ValueTypeFlags<Timer>(asOBJ_POD | asOBJ_APP_CLASS_ALLINTS));
    engine->RegisterObjectBehaviour("Timer", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION((ValueConstructor<Timer>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Timer", "uint GetMSec(bool)", asMETHOD(Timer, GetMSec), asCALL_THISCALL);
    engine->RegisterObjectMethod("Timer", "void Reset()", asMETHOD(Timer, Reset), asCALL_THISCALL);
}

void RegisterTime(asIScriptEngine* engine)
{
    BindObjectMembers<Time>(engine, "Time");
    engine->RegisterObjectMethod("Time", "uint get_frameNumber() const", asMETHOD(Time, GetFrameNumber),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Time", "float get_timeStep() const", asMETHOD(Time, GetTimeStep), asCALL_THISCALL);
    engine->RegisterObjectMethod("Time", "float get_elapsedTime()", asMETHOD(Time, GetElapsedTime), asCALL_THISCALL);
    engine->RegisterObjectMethod("Time", "uint get_systemTime() const", asFUNCTION(TimeGetSystemTime),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Time", "uint get_timeSinceEpoch() const", asFUNCTION(TimeGetTimeSinceEpoch),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Time", "String get_timeStamp() const", asFUNCTION(TimeGetTimeStamp),
        asCALL_CDECL_OBJLAST);
    // The global accessor get_time lets scripts read the Time subsystem as the property time.
    BindSubsystemGetter<Time>(engine, "Time@+ get_time()");
}

}

// Order matters because AngelScript rejects a declaration naming a type it has not seen:
// StringHash comes before ResourceRef's type property, VariantType before Variant's get_type, and
// RefCounted before the RefCounted@+ overloads of Variant and WeakHandle.
void BindCoreScriptApi(asIScriptEngine* engine)
{
    RegisterStringHash(engine);
    RegisterVariantType(engine);
    RegisterResourceRef(engine);
    RegisterResourceRefList(engine);
    BindRefCountedMembers<RefCounted>(engine, "RefCounted");
    // Variant and VariantMap name each other: both types first, then their members.
    engine->RegisterObjectType("Variant", sizeof(Variant), ValueTypeFlags<Variant>());
    engine->RegisterObjectType("VariantMap", sizeof(VariantMap), ValueTypeFlags<VariantMap>());
    RegisterVariant(engine);
    RegisterVariantMap(engine);
    // Spline follows Variant because every knot method names Variant or Array<Variant>.
    RegisterSpline(engine);
    RegisterStringExtras(engine);
    RegisterProcessFunctions(engine);
    RegisterAttributeInfo(engine);
    // Object is bound before RegisterEventFunctions, whose declarations take and return Object@+.
    BindObjectMembers<Object>(engine, "Object");
    RegisterEventFunctions(engine);
    RegisterWeakHandle(engine);
    RegisterTimer(engine);
    RegisterTime(engine);
}

}
