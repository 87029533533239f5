// The members every resource class shows to scripts, and the parts of the resource script API.
#pragma once

#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Resource.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/ScriptAPI/APITemplates.h>

#include <angelscript.h>

#include <cstring>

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

template <class T> unsigned ResourceGetUseTimer(T* resource)
{
    return static_cast<Resource*>(resource)->GetUseTimer();
}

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

/// Parts of the resource area, called by BindResourceScriptApi in this order.
void BindResourceCacheScriptApi(asIScriptEngine* engine);
void BindImageScriptApi(asIScriptEngine* engine);
void BindJSONScriptApi(asIScriptEngine* engine);
void BindXMLScriptApi(asIScriptEngine* engine);

}
