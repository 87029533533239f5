// The members every resource class shows to scripts, and the parts of the resource script API.
#pragma once

#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Resource.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/ScriptAPI/APITemplates.h>

#include <angelscript.h>

#include <cstring>
#include <utility>

namespace Morvek
{

/// Both load steps from a file's input side; false for a null file.
template <class T> bool ResourceLoadFile(File* file, T* resource)
{
    return file && static_cast<Resource*>(resource)->Load(*file);
}

/// Both load steps from a buffer, reading from its position.
template <class T> bool ResourceLoadVectorBuffer(VectorBuffer& buffer, T* resource)
{
    return static_cast<Resource*>(resource)->Load(buffer);
}

/// The class's own save format into a file's output side; false for a null file.
template <class T> bool ResourceSaveFile(File* file, const T* resource)
{
    return file && static_cast<const Resource*>(resource)->Save(*file);
}

template <class T> bool ResourceSaveVectorBuffer(VectorBuffer& buffer, const T* resource)
{
    return static_cast<const Resource*>(resource)->Save(buffer);
}

template <class T> void ResourceSetName(const String& name, T* resource)
{
    static_cast<Resource*>(resource)->SetName(name);
}

template <class T> const String& ResourceGetName(const T* resource)
{
    return static_cast<const Resource*>(resource)->GetName();
}

template <class T> unsigned ResourceGetMemoryUse(const T* resource)
{
    return static_cast<const Resource*>(resource)->GetMemoryUse();
}

template <class T> unsigned ResourceGetUseTimer(T* resource) { return static_cast<Resource*>(resource)->GetUseTimer(); }

/// Register a resource class with the Object members, the casts with "Resource", the factories (except
/// for "Resource" itself, which scripts cannot create) and the resource members.
template <class T> void BindResourceMembers(asIScriptEngine* engine, const char* className)
{
    BindObjectMembers<T>(engine, className);
    BindSubclassCasts<Resource, T>(engine, "Resource", className);
    if (strcmp(className, "Resource") != 0)
    {
        BindFactory<T>(engine, className);
        BindNamedFactory<T>(engine, className);
    }

    engine->RegisterObjectMethod(className, "bool Load(File@+)", asFUNCTION(ResourceLoadFile<T>), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool Load(VectorBuffer&)", asFUNCTION(ResourceLoadVectorBuffer<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool Save(File@+) const", asFUNCTION(ResourceSaveFile<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "bool Save(VectorBuffer&) const", asFUNCTION(ResourceSaveVectorBuffer<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "void set_name(const String&in) const", asFUNCTION(ResourceSetName<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "const String& get_name() const", asFUNCTION(ResourceGetName<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "uint get_memoryUse() const", asFUNCTION(ResourceGetMemoryUse<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(className, "uint get_useTimer()", asFUNCTION(ResourceGetUseTimer<T>),
        asCALL_CDECL_OBJLAST);
}

/// Adapter of a member function for scripts whose result goes back through a local: the script library's return
/// storage is only 4-byte aligned, and the engine's own code must not construct into it.
template <auto Method> struct ResultThroughLocal;

template <class C, class R, class... A, R (C::*Method)(A...)> struct ResultThroughLocal<Method>
{
    static R Call(A... args, C* obj)
    {
        R result = (obj->*Method)(args...);
        return R(std::move(result));
    }
};

template <class C, class R, class... A, R (C::*Method)(A...) const> struct ResultThroughLocal<Method>
{
    static R Call(A... args, const C* obj)
    {
        R result = (obj->*Method)(args...);
        return R(std::move(result));
    }
};

/// Register the default and copy constructors and the destructor of the value type className.
template <class T> void BindValueConstructors(asIScriptEngine* engine, const char* className)
{
    const String copy = String("void f(const ") + className + "&in)";
    engine->RegisterObjectBehaviour(className, asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION(ValueConstructor<T>::Construct), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(className, asBEHAVE_CONSTRUCT, copy.CString(),
        asFUNCTION((ValueConstructor<T, const T&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(className, asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue<T>),
        asCALL_GENERIC);
}

/// Parts of the resource area, called by BindResourceScriptApi in this order.
void BindResourceCacheScriptApi(asIScriptEngine* engine);
void BindImageScriptApi(asIScriptEngine* engine);
void BindJSONScriptApi(asIScriptEngine* engine);
void BindXMLScriptApi(asIScriptEngine* engine);

}
