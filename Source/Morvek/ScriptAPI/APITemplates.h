// Registration families shared by every script API area, the casts between engine classes and the
// conversions between engine vectors and script arrays.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/RefCounted.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptContextFunctions.h>

#include <angelscript.h>

#include <cstring>
#include <new>
#include <type_traits>

namespace Morvek
{

/// Flags of a value type: the application-class traits of the native type, so that values passed and returned
/// by value follow the platform's calling convention; add asOBJ_POD and asOBJ_APP_CLASS_ALLFLOATS or ALLINTS
/// where they apply.
template <class T> asDWORD ValueTypeFlags(asDWORD extra = 0) { return asOBJ_VALUE | asGetTypeTraits<T>() | extra; }

/// Constructor adapter of a value type: constructs T from the arguments in the memory given last.
template <class T, class... Args> struct ValueConstructor
{
    static void Construct(Args... args, T* ptr)
    {
        if (ptr)
            new (ptr) T(args...);
    }
};

/// Destructor adapter of a value type, through the generic convention: scripts destroy their local values at
/// the end of every scope, and the script library's native convention costs more per call (see GenericCall.h).
template <class T> void DestructValue(asIScriptGeneric* generic) { static_cast<T*>(generic->GetObject())->~T(); }

/// Whether T declares its own type identity (an Object class with MORVEK_OBJECT of its own).
template <class T, class = void> struct HasOwnTypeIdentity : std::false_type
{
};
template <class T>
struct HasOwnTypeIdentity<T, std::void_t<typename T::ClassName>> : std::is_same<typename T::ClassName, T>
{
};

/// Down-cast of a script handle: null for null and for objects that are not a T. Classes with a type identity of
/// their own are recognised by their type chain, which costs scripts less than the run-time type information.
template <class Base, class T> T* ScriptRefCast(Base* object)
{
    if (!object)
        return nullptr;
    if constexpr (std::is_base_of_v<Object, Base> && HasOwnTypeIdentity<T>::value)
        return object->template IsInstanceOf<T>() ? static_cast<T*>(object) : nullptr;
    else
        return dynamic_cast<T*>(object);
}

/// Up-cast of a script handle; always succeeds.
template <class Base, class T> Base* ScriptUpCast(T* object) { return static_cast<Base*>(object); }

/// The casts for scripts, through the generic convention: the script library's native convention costs more
/// per call on this platform (see GenericCall.h), and scripts convert handles in their inner loops. The handle
/// the script holds points to the class of its script type, so each pair adjusts the pointer with its own
/// static_cast: a base need not lie at the start of the object. Reference-counted results carry the reference
/// of the script's new handle, added here inline instead of by the library's call of the add-reference
/// behaviour (which an auto handle, "@+", would cost on every cast).
template <class T> void ReturnCastHandle(asIScriptGeneric* generic, T* object)
{
    if constexpr (std::is_base_of_v<RefCounted, T>)
    {
        if (object)
            object->AddRef();
    }
    generic->SetReturnAddress(object);
}

template <class Base, class T> void ScriptRefCastGeneric(asIScriptGeneric* generic)
{
    ReturnCastHandle(generic, ScriptRefCast<Base, T>(static_cast<Base*>(generic->GetObject())));
}

template <class Base, class T> void ScriptUpCastGeneric(asIScriptGeneric* generic)
{
    ReturnCastHandle(generic, ScriptUpCast<Base, T>(static_cast<T*>(generic->GetObject())));
}

/// Handle suffix of a cast's result: "@" when the cast adds the reference itself, else an auto handle.
template <class T> constexpr const char* CastHandleSuffix() { return std::is_base_of_v<RefCounted, T> ? "@" : "@+"; }

/// Implicit casts in both directions between a class and one of its bases (opImplCast methods, also on const
/// handles); nothing when both names are the same class.
template <class Base, class T>
void BindSubclassCasts(asIScriptEngine* engine, const char* baseName, const char* className)
{
    static_assert(std::is_base_of_v<Base, T>, "Casts pair a class with one of its bases");
    if (!strcmp(baseName, className))
        return;
    const String toClass = String(className) + CastHandleSuffix<T>() + " opImplCast()";
    const String toBase = String(baseName) + CastHandleSuffix<Base>() + " opImplCast()";
    engine->RegisterObjectMethod(baseName, toClass.CString(), asFUNCTION((ScriptRefCastGeneric<Base, T>)),
        asCALL_GENERIC);
    engine->RegisterObjectMethod(baseName, ("const " + toClass + " const").CString(),
        asFUNCTION((ScriptRefCastGeneric<Base, T>)), asCALL_GENERIC);
    engine->RegisterObjectMethod(className, toBase.CString(), asFUNCTION((ScriptUpCastGeneric<Base, T>)),
        asCALL_GENERIC);
    engine->RegisterObjectMethod(className, ("const " + toBase + " const").CString(),
        asFUNCTION((ScriptUpCastGeneric<Base, T>)), asCALL_GENERIC);
}

/// One value of a script enum.
struct EnumValue
{
    const char* name_;
    int value_;
};

/// Register the enum with its values in the order of the table.
template <size_t N> void RegisterEnumValues(asIScriptEngine* engine, const char* enumName, const EnumValue (&values)[N])
{
    engine->RegisterEnum(enumName);
    for (const EnumValue& value : values)
        engine->RegisterEnumValue(enumName, value.name_, value.value_);
}

/// The type of a reference-counted class with its counts and casts to and from "RefCounted".
template <class T> void BindRefCountedMembers(asIScriptEngine* engine, const char* className)
{
    engine->RegisterObjectType(className, 0, asOBJ_REF);
    engine->RegisterObjectBehaviour(className, asBEHAVE_ADDREF, "void f()", asMETHODPR(T, AddRef, (), void),
        asCALL_THISCALL);
    engine->RegisterObjectBehaviour(className, asBEHAVE_RELEASE, "void f()", asMETHODPR(T, ReleaseRef, (), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "int get_refs() const", asMETHODPR(T, Refs, () const, int),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "int get_weakRefs() const", asMETHODPR(T, WeakRefs, () const, int),
        asCALL_THISCALL);
    BindSubclassCasts<RefCounted, T>(engine, "RefCounted", className);
}

template <class T> void ObjectSendEvent(const String& eventType, VariantMap& eventData, T* object)
{
    if (object)
        object->SendEvent(StringHash(eventType), eventData);
}

template <class T> StringHash ObjectGetType(T* object) { return object->GetType(); }
template <class T> StringHash ObjectGetBaseType(T* object) { return object->GetBaseType(); }
template <class T> const String& ObjectGetTypeName(T* object) { return object->GetTypeName(); }

/// An Object class: the reference-counted members, type queries, category, SendEvent and casts to and from
/// "Object". Needs the script types StringHash and VariantMap.
template <class T> void BindObjectMembers(asIScriptEngine* engine, const char* className)
{
    BindRefCountedMembers<T>(engine, className);
    // Through the virtual functions, so that a base handle reports the object's own class.
    engine->RegisterObjectMethod(className, "StringHash get_type() const", asFUNCTION(ObjectGetType<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "StringHash get_baseType() const", asFUNCTION(ObjectGetBaseType<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "const String& get_typeName() const", asFUNCTION(ObjectGetTypeName<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "const String& get_category() const",
        asMETHODPR(T, GetCategory, () const, const String&), asCALL_THISCALL);
    engine->RegisterObjectMethod(className, "void SendEvent(const String&in, VariantMap& eventData = VariantMap())",
        asFUNCTION(ObjectSendEvent<T>), asCALL_CDECL_OBJLAST);
    BindSubclassCasts<Object, T>(engine, "Object", className);
}

template <class T> T* ConstructObject() { return new T(GetScriptContext()); }

template <class T> T* ConstructNamedObject(const String& name)
{
    T* object = new T(GetScriptContext());
    object->SetName(name);
    return object;
}

/// Scripts create the class with "ClassName()"; the new object is handed over without a reference of its own.
template <class T> void BindFactory(asIScriptEngine* engine, const char* className)
{
    const String declaration = String(className) + "@+ f()";
    engine->RegisterObjectBehaviour(className, asBEHAVE_FACTORY, declaration.CString(), asFUNCTION(ConstructObject<T>),
        asCALL_CDECL);
}

/// Scripts create the class with "ClassName(name)", which also sets the object's name.
template <class T> void BindNamedFactory(asIScriptEngine* engine, const char* className)
{
    const String declaration = String(className) + "@+ f(const String&in)";
    engine->RegisterObjectBehaviour(className, asBEHAVE_FACTORY, declaration.CString(),
        asFUNCTION(ConstructNamedObject<T>), asCALL_CDECL);
}

/// The subsystem of class T of the running script's Context; null when absent or no script runs.
template <class T> T* GetScriptSubsystem()
{
    Context* context = GetScriptContext();
    return context ? context->GetSubsystem<T>() : nullptr;
}

/// Register a subsystem getter such as "Time@+ get_time()".
template <class T> void BindSubsystemGetter(asIScriptEngine* engine, const char* declaration)
{
    engine->RegisterGlobalFunction(declaration, asFUNCTION(GetScriptSubsystem<T>), asCALL_CDECL);
}

/// A new "Array<String>".
inline CScriptArray* VectorToArray(const Vector<String>& vector) { return VectorToArray(vector, "Array<String>"); }

/// A new "Array<Variant>".
inline CScriptArray* VectorToArray(const VariantVector& vector) { return VectorToArray(vector, "Array<Variant>"); }

template <class T> struct ValueArrayDeclaration;
template <> struct ValueArrayDeclaration<float>
{
    static constexpr char declaration_[] = "float[]";
};
template <> struct ValueArrayDeclaration<int>
{
    static constexpr char declaration_[] = "int[]";
};

/// A new "float[]" or "int[]" of a value's consecutive components.
template <class T> CScriptArray* ValuesToArray(const T* values, unsigned count)
{
    CScriptArray* array = CreateScriptArray(ValueArrayDeclaration<T>::declaration_, count);
    if (!array)
        return nullptr;
    for (unsigned i = 0; i < array->GetLength(); ++i)
        *static_cast<T*>(array->At(i)) = values[i];
    return array;
}

/// A new "Array<Vector3>".
inline CScriptArray* VerticesToArray(const PODVector<Vector3>& vertices)
{
    return VectorToArray(vertices, "Array<Vector3>");
}

/// The elements of a script array of T, in order; empty for a null array.
template <class T> Vector<T> ArrayToVector(CScriptArray* array)
{
    Vector<T> result;
    if (array)
    {
        const unsigned length = array->GetLength();
        result.Resize(length);
        for (unsigned i = 0; i < length; ++i)
            result[i] = *static_cast<const T*>(array->At(i));
    }
    return result;
}

/// The elements of a script array of plain values, in order; empty for a null array.
template <class T> PODVector<T> ArrayToPODVector(CScriptArray* array)
{
    PODVector<T> result;
    if (array)
    {
        const unsigned length = array->GetLength();
        result.Resize(length);
        for (unsigned i = 0; i < length; ++i)
            result[i] = *static_cast<const T*>(array->At(i));
    }
    return result;
}

/// Resize dest to the array's length and assign the elements in order; a null array counts as empty.
inline void ArrayToVariantVector(CScriptArray* array, VariantVector& dest)
{
    const unsigned length = array ? array->GetLength() : 0;
    dest.Resize(length);
    for (unsigned i = 0; i < length; ++i)
        dest[i] = *static_cast<const Variant*>(array->At(i));
}

}
