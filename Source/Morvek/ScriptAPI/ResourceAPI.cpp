/*
 * Registers the resource cache's script interface and groups the resource-related bindings under
 * BindResourceScriptApi. Most cache members bind directly. Wrappers exist where script arguments
 * differ from the C++ ones: type names arrive as strings and are hashed with StringHash, returned
 * shared pointers are detached so the script owns the reference, and vectors are turned into
 * script arrays. BindResourceScriptApi binds Resource before the cache and then the image, JSON
 * and XML bindings.
 */
#include <Morvek/Foundation/TypeNameHint.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Members that name a resource type take its name and hash it.

void ResourceCacheReleaseResource(const String& type, const String& name, bool force, ResourceCache* cache)
{
    // Example: ReleaseResource("Texture2D", "Textures/Stone.dds") hashes "Texture2D" and passes
    // that hash, the name and the force flag on. force defaults to false in the script
    // declaration.
    cache->ReleaseResource(StringHash(type), name, force);
}

// Takes the hash directly, so a script that already holds a StringHash avoids hashing the name
// again.
void ResourceCacheReleaseResourcesOfType(StringHash type, bool force, ResourceCache* cache)
{
    cache->ReleaseResources(type, force);
}

void ResourceCacheReleaseResourcesPartial(const String& type, const String& partialName, bool force,
    ResourceCache* cache)
{
    // Scripts tell this overload apart from the next by argument count. Two strings mean a type
    // name plus a partial name, and one string is a partial name with no type.
    cache->ReleaseResources(StringHash(type), partialName, force);
}

void ResourceCacheReleaseResourcesByName(const String& partialName, bool force, ResourceCache* cache)
{
    cache->ReleaseResources(partialName, force);
}

/// The script receives the one reference the handle owns.
File* ResourceCacheGetFile(const String& name, ResourceCache* cache)
{
    // The script declaration is File@ without +, which matches the Detach below. An @+ would add a
    // second count that nothing releases.
    SharedPtr<File> file = cache->GetFile(name, true);
    return file.Detach();
}

Resource* ResourceCacheGetResource(const String& type, const String& name, bool sendEventOnFailure,
    ResourceCache* cache)
{
    // The TypeNameHint lives until the function returns, so it covers the whole GetResource call
    // made with the same type name.
    const TypeNameHint named(type);
    return cache->GetResource(StringHash(type), name, sendEventOnFailure);
}

// The hash overload creates no TypeNameHint, unlike the string overload above.
Resource* ResourceCacheGetResourceByHash(StringHash type, const String& name, bool sendEventOnFailure,
    ResourceCache* cache)
{
    return cache->GetResource(type, name, sendEventOnFailure);
}

bool ResourceCacheBackgroundLoadResource(const String& type, const String& name, bool sendEventOnFailure,
    ResourceCache* cache)
{
    const TypeNameHint named(type);
    // Scripts can't supply the last argument, so this wrapper always passes nullptr for it.
    return cache->BackgroundLoadResource(StringHash(type), name, sendEventOnFailure, nullptr);
}

// Memory budget and use are indexed properties keyed by type name. For example,
// cache.memoryBudget["Texture2D"] = 1048576 calls SetMemoryBudget(StringHash("Texture2D"),
// 1048576).
void ResourceCacheSetMemoryBudget(const String& type, unsigned budget, ResourceCache* cache)
{
    cache->SetMemoryBudget(StringHash(type), budget);
}

unsigned ResourceCacheGetMemoryBudget(const String& type, ResourceCache* cache)
{
    return cache->GetMemoryBudget(StringHash(type));
}

unsigned ResourceCacheGetMemoryUse(const String& type, ResourceCache* cache)
{
    return cache->GetMemoryUse(StringHash(type));
}

// The declaration returns Array<String>@ without +, so the converted array's reference passes to
// the script. The type string must match an array type the engine knows.
CScriptArray* ResourceCacheGetResourceDirs(ResourceCache* cache)
{
    return VectorToArray<String>(cache->GetResourceDirs(), "Array<String>");
}

// Elements are PackageFile handles, matching the Array<PackageFile@> type name passed here.
CScriptArray* ResourceCacheGetPackageFiles(ResourceCache* cache)
{
    return VectorToHandleArray(cache->GetPackageFiles(), "Array<PackageFile@>");
}

void RegisterResourceCache(asIScriptEngine* engine)
{
    BindObjectMembers<ResourceCache>(engine, "ResourceCache");

    const char* name = "ResourceCache";
    // The default priority M_MAX_UNSIGNED is compiled into each script call that omits it, so that
    // constant must be known to the script engine.
    engine->RegisterObjectMethod(name, "bool AddResourceDir(const String&in, uint priority = M_MAX_UNSIGNED)",
        asMETHOD(ResourceCache, AddResourceDir), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool AddPackageFile(PackageFile@+, uint priority = M_MAX_UNSIGNED)",
        asMETHODPR(ResourceCache, AddPackageFile, (PackageFile*, unsigned), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool AddPackageFile(const String&in, uint priority = M_MAX_UNSIGNED)",
        asMETHODPR(ResourceCache, AddPackageFile, (const String&, unsigned), bool), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool AddManualResource(Resource@+)", asMETHOD(ResourceCache, AddManualResource),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void RemoveResourceDir(const String&in)",
        asMETHOD(ResourceCache, RemoveResourceDir), asCALL_THISCALL);
    // Both RemovePackageFile overloads share the defaults releaseResources = true and forceRelease
    // = false, and differ only in taking a package handle or a name.
    engine->RegisterObjectMethod(name,
        "void RemovePackageFile(PackageFile@+, bool releaseResources = true, bool forceRelease = false)",
        asMETHODPR(ResourceCache, RemovePackageFile, (PackageFile*, bool, bool), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name,
        "void RemovePackageFile(const String&in, bool releaseResources = true, bool forceRelease = false)",
        asMETHODPR(ResourceCache, RemovePackageFile, (const String&, bool, bool), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void ReleaseResource(const String&in, const String&in, bool force = false)",
        asFUNCTION(ResourceCacheReleaseResource), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void ReleaseResources(StringHash, bool force = false)",
        asFUNCTION(ResourceCacheReleaseResourcesOfType), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void ReleaseResources(const String&in, const String&in, bool force = false)",
        asFUNCTION(ResourceCacheReleaseResourcesPartial), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void ReleaseResources(const String&in, bool force = false)",
        asFUNCTION(ResourceCacheReleaseResourcesByName), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void ReleaseAllResources(bool force = false)",
        asMETHOD(ResourceCache, ReleaseAllResources), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool ReloadResource(Resource@+)", asMETHOD(ResourceCache, ReloadResource),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void ReloadResourceWithDependencies(const String&in)",
        asMETHOD(ResourceCache, ReloadResourceWithDependencies), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool Exists(const String&in) const", asMETHOD(ResourceCache, Exists),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "File@ GetFile(const String&in)", asFUNCTION(ResourceCacheGetFile),
        asCALL_CDECL_OBJLAST);
    // These four return String by value to scripts, and each goes through ResultThroughLocal
    // rather than binding the member directly.
    engine->RegisterObjectMethod(name, "String GetPreferredResourceDir(const String&in) const",
        asFUNCTION(ResultThroughLocal<&ResourceCache::GetPreferredResourceDir>::Call), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "String SanitateResourceName(const String&in) const",
        asFUNCTION(ResultThroughLocal<&ResourceCache::SanitateResourceName>::Call), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "String SanitateResourceDirName(const String&in) const",
        asFUNCTION(ResultThroughLocal<&ResourceCache::SanitateResourceDirName>::Call), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "String GetResourceFileName(const String&in) const",
        asFUNCTION(ResultThroughLocal<&ResourceCache::GetResourceFileName>::Call), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name,
        "Resource@+ GetResource(const String&in, const String&in, bool sendEventOnFailure = true)",
        asFUNCTION(ResourceCacheGetResource), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name,
        "Resource@+ GetResource(StringHash, const String&in, bool sendEventOnFailure = true)",
        asFUNCTION(ResourceCacheGetResourceByHash), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name,
        "bool BackgroundLoadResource(const String&in, const String&in, bool sendEventOnFailure = true)",
        asFUNCTION(ResourceCacheBackgroundLoadResource), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void set_memoryBudget(const String&in, uint)",
        asFUNCTION(ResourceCacheSetMemoryBudget), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "uint get_memoryBudget(const String&in) const",
        asFUNCTION(ResourceCacheGetMemoryBudget), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "uint get_memoryUse(const String&in) const",
        asFUNCTION(ResourceCacheGetMemoryUse), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "uint get_totalMemoryUse() const", asMETHOD(ResourceCache, GetTotalMemoryUse),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "Array<String>@ get_resourceDirs() const",
        asFUNCTION(ResourceCacheGetResourceDirs), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "Array<PackageFile@>@ get_packageFiles() const",
        asFUNCTION(ResourceCacheGetPackageFiles), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(name, "void set_searchPackagesFirst(bool)",
        asMETHOD(ResourceCache, SetSearchPackagesFirst), asCALL_THISCALL);
    // The getter's name is spelled so in the published interface; scripts read the flag under it.
    engine->RegisterObjectMethod(name, "bool get_seachPackagesFirst() const",
        asMETHOD(ResourceCache, GetSearchPackagesFirst), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_autoReloadResources(bool)",
        asMETHOD(ResourceCache, SetAutoReloadResources), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_autoReloadResources() const",
        asMETHOD(ResourceCache, GetAutoReloadResources), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_returnFailedResources(bool)",
        asMETHOD(ResourceCache, SetReturnFailedResources), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "bool get_returnFailedResources() const",
        asMETHOD(ResourceCache, GetReturnFailedResources), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "void set_finishBackgroundResourcesMs(int)",
        asMETHOD(ResourceCache, SetFinishBackgroundResourcesMs), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "int get_finishBackgroundResourcesMs() const",
        asMETHOD(ResourceCache, GetFinishBackgroundResourcesMs), asCALL_THISCALL);
    engine->RegisterObjectMethod(name, "uint get_numBackgroundLoadResources() const",
        asMETHOD(ResourceCache, GetNumBackgroundLoadResources), asCALL_THISCALL);

    // Two global accessors, resourceCache and cache, are bound for the same ResourceCache type, so
    // scripts can use either name.
    BindSubsystemGetter<ResourceCache>(engine, "ResourceCache@+ get_resourceCache()");
    BindSubsystemGetter<ResourceCache>(engine, "ResourceCache@+ get_cache()");
}

}

// Registers only the cache. BindResourceScriptApi calls it after Resource is bound.
void BindResourceCacheScriptApi(asIScriptEngine* engine) { RegisterResourceCache(engine); }

// Resource comes first because the cache declarations that follow use Resource handles, for
// example AddManualResource(Resource@+) and the GetResource overloads.
void BindResourceScriptApi(asIScriptEngine* engine)
{
    BindResourceMembers<Resource>(engine, "Resource");
    BindResourceCacheScriptApi(engine);
    BindImageScriptApi(engine);
    BindJSONScriptApi(engine);
    BindXMLScriptApi(engine);
}

}
