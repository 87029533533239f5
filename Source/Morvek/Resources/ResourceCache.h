// Finds, loads, caches, releases and reloads resources.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/TypeNameHint.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

class BackgroundLoader;
class FileWatcher;
class FileSystem;
class PackageFile;

/// Priority that appends a resource directory or package after all others.
static constexpr unsigned PRIORITY_LAST = M_MAX_UNSIGNED;

/// The cached resources of one type, with an optional memory budget.
struct ResourceGroup
{
    /// Bytes; 0 means no budget.
    unsigned memoryBudget_ = 0;
    /// Sum of the members' memory use as of the group's last update.
    unsigned memoryUse_ = 0;
    /// Members by name hash, in insertion order.
    HashMap<StringHash, SharedPtr<Resource>> resources_;
};

/// Finds resource files by sanitised name in prioritised packages and directories, creates and loads
/// resources by type and name, and keeps one instance of each per (type, name hash) in a group per
/// type under an optional memory budget. Loading into the cache, releasing, reloading and every event
/// happen on the main thread; GetFile, Exists, GetResourceFileName, LoadUncachedResource,
/// BackgroundLoadResource, FindResource and the dependency records may be used from any thread.
///
/// Names ignore letter case: the cache keys by name hash, packages look entries up ignoring case, and
/// a directory file whose name differs in case only is found after the exact names have been tried.
class ResourceCache : public Object
{
    MORVEK_OBJECT(ResourceCache, Object);

public:
    /// Registers the factories of the resource classes of this library and subscribes to "BeginFrame".
    explicit ResourceCache(Context* context);
    ~ResourceCache() override;

    /// Add a resource directory; priority is the index to insert at (appended when beyond the list).
    /// False when there is no FileSystem or the directory does not exist; true, adding nothing, when it
    /// is already present in any letter case.
    bool AddResourceDir(const String& pathName, unsigned priority = PRIORITY_LAST);
    /// Add an opened package; priority as for directories. Null and empty packages are refused.
    bool AddPackageFile(PackageFile* package, unsigned priority = PRIORITY_LAST);
    /// Open a package file and add it.
    bool AddPackageFile(const String& fileName, unsigned priority = PRIORITY_LAST);
    /// Store a resource the program made itself, replacing any member of that type and name.
    bool AddManualResource(Resource* resource);
    /// Remove a resource directory; what was loaded from it stays cached.
    void RemoveResourceDir(const String& pathName);
    /// Remove a package, by default releasing the resources named by its entries that only the cache holds.
    void RemovePackageFile(PackageFile* package, bool releaseResources = true, bool forceRelease = false);
    /// Remove the first package whose file name and extension match, ignoring case and directory.
    void RemovePackageFile(const String& fileName, bool releaseResources = true, bool forceRelease = false);

    /// Release one resource when only the cache holds it, or always with force.
    void ReleaseResource(StringHash type, const String& name, bool force = false);
    /// Release every member of a type's group.
    void ReleaseResources(StringHash type, bool force = false);
    /// Release the members of a type whose name contains the partial name (case-sensitive).
    void ReleaseResources(StringHash type, const String& partialName, bool force = false);
    /// Keeps a text literal from being taken for the force flag.
    void ReleaseResources(StringHash type, const char* partialName, bool force = false)
    {
        ReleaseResources(type, String(partialName), force);
    }
    /// Release the members of every type whose name contains the partial name (case-sensitive).
    void ReleaseResources(const String& partialName, bool force = false);
    /// A bare text literal is a partial name, not a type name.
    void ReleaseResources(const char* partialName, bool force = false) { ReleaseResources(String(partialName), force); }
    /// Release every member of every group.
    void ReleaseAllResources(bool force = false);
    /// Load a resource again from its file; it stays cached whatever the result.
    bool ReloadResource(Resource* resource);
    /// Reload the resource of a file name and, for XML files or names without a cached resource, the
    /// cached resources recorded as depending on it.
    void ReloadResourceWithDependencies(const String& fileName);

    /// Set a type's memory budget in bytes (0: none); takes effect at the group's next update.
    void SetMemoryBudget(StringHash type, unsigned budget);
    /// Watch the resource directories for changes and reload changed resources.
    void SetAutoReloadResources(bool enable);
    /// Keep and return resources whose load failed.
    void SetReturnFailedResources(bool enable) { returnFailedResources_ = enable; }
    /// Look in the packages before the directories (the default) or after them.
    void SetSearchPackagesFirst(bool value) { searchPackagesFirst_ = value; }
    /// Time budget per frame for finishing background loads; at least 1 ms.
    void SetFinishBackgroundResourcesMs(int ms) { finishBackgroundResourcesMs_ = ms < 1 ? 1 : ms; }

    /// Open a resource file from the packages or directories; null when not found, after
    /// "ResourceNotFound" when asked for and on the main thread.
    SharedPtr<File> GetFile(const String& name, bool sendEventOnFailure = true);
    /// Load a resource into the cache, or return the cached one. Main thread only (null elsewhere).
    Resource* GetResource(StringHash type, const String& name, bool sendEventOnFailure = true);
    /// Load a resource that is not cached; the caller owns it. Any thread.
    SharedPtr<Resource> LoadUncachedResource(StringHash type, const String& name, bool sendEventOnFailure = true);
    /// Load a resource in the background; false when it is cached or cannot be queued.
    bool BackgroundLoadResource(StringHash type, const String& name, bool sendEventOnFailure = true,
        Resource* caller = nullptr);
    /// GetResource by the name of the type: a name that no type has is reported by that name.
    Resource* GetResource(const String& typeName, const String& name, bool sendEventOnFailure = true)
    {
        const TypeNameHint named(typeName);
        return GetResource(StringHash(typeName), name, sendEventOnFailure);
    }
    Resource* GetResource(const char* typeName, const String& name, bool sendEventOnFailure = true)
    {
        return GetResource(String(typeName), name, sendEventOnFailure);
    }
    /// BackgroundLoadResource by the name of the type: a name that no type has is reported by that name.
    bool BackgroundLoadResource(const String& typeName, const String& name, bool sendEventOnFailure = true,
        Resource* caller = nullptr)
    {
        const TypeNameHint named(typeName);
        return BackgroundLoadResource(StringHash(typeName), name, sendEventOnFailure, caller);
    }
    bool BackgroundLoadResource(const char* typeName, const String& name, bool sendEventOnFailure = true,
        Resource* caller = nullptr)
    {
        return BackgroundLoadResource(String(typeName), name, sendEventOnFailure, caller);
    }
    /// Number of resources waiting in the background queue.
    unsigned GetNumBackgroundLoadResources() const;
    /// Fill the result with the members of a type's group, in order.
    void GetResources(PODVector<Resource*>& result, StringHash type) const;
    /// A cached resource by type and name hash, or null; loads nothing.
    Resource* FindResource(StringHash type, StringHash nameHash);
    /// The first cached resource of any type with that name hash, or null.
    Resource* FindResource(StringHash nameHash);
    const HashMap<StringHash, ResourceGroup>& GetAllResources() const { return resourceGroups_; }
    const Vector<String>& GetResourceDirs() const { return resourceDirs_; }
    const Vector<SharedPtr<PackageFile>>& GetPackageFiles() const { return packages_; }

    /// Typed front of GetResource.
    template <class T> T* GetResource(const String& name, bool sendEventOnFailure = true)
    {
        return static_cast<T*>(GetResource(T::GetTypeStatic(), name, sendEventOnFailure));
    }
    /// Typed front of LoadUncachedResource.
    template <class T> SharedPtr<T> GetTempResource(const String& name, bool sendEventOnFailure = true)
    {
        return StaticCast<T>(LoadUncachedResource(T::GetTypeStatic(), name, sendEventOnFailure));
    }
    /// Typed front of BackgroundLoadResource.
    template <class T>
    bool BackgroundLoadResource(const String& name, bool sendEventOnFailure = true, Resource* caller = nullptr)
    {
        return BackgroundLoadResource(T::GetTypeStatic(), name, sendEventOnFailure, caller);
    }
    /// Typed front of GetResources.
    template <class T> void GetResources(PODVector<T*>& result) const
    {
        PODVector<Resource*> resources;
        GetResources(resources, T::GetTypeStatic());
        result.Clear();
        for (Resource* resource : resources)
            result.Push(static_cast<T*>(resource));
    }

    /// Whether a resource file exists in a package or directory. Opens nothing, sends nothing.
    bool Exists(const String& name) const;
    /// Memory budget of a type; 0 without a group.
    unsigned GetMemoryBudget(StringHash type) const;
    /// Memory use of a type as of its group's last update; 0 without a group.
    unsigned GetMemoryUse(StringHash type) const;
    /// Sum of every group's memory use.
    unsigned GetTotalMemoryUse() const;
    /// Full path of a resource file in the first directory that holds it (packages are not searched);
    /// empty when none does.
    String GetResourceFileName(const String& name) const;
    bool GetAutoReloadResources() const { return autoReloadResources_; }
    bool GetReturnFailedResources() const { return returnFailedResources_; }
    bool GetSearchPackagesFirst() const { return searchPackagesFirst_; }
    int GetFinishBackgroundResourcesMs() const { return finishBackgroundResourcesMs_; }

    /// The path, or its parent, when it holds one of the usual resource subdirectories; else the path.
    String GetPreferredResourceDir(const String& path) const;
    /// The name under which a resource is found and cached: "/" separators, no "./" or "../", no
    /// resource directory in front, no white space at the ends.
    String SanitateResourceName(const String& name) const;
    /// Absolute directory path with a trailing slash.
    String SanitateResourceDirName(const String& name) const;

    /// Where a file that is not found was looked for, to follow "was not found": "in the resource folders
    /// /a/Data/, /a/CoreData/ nor in the package /a/Game.pak". Any thread.
    String DescribeSearchedPlaces() const;

    /// Record that a resource reads a file besides its own (only while auto reload is on).
    void StoreResourceDependency(Resource* resource, const String& dependency);
    /// Forget every dependency recorded for a resource (only while auto reload is on).
    void ResetDependencies(Resource* resource);

private:
    friend class BackgroundLoader;

    /// GetFile on behalf of a request for a kind of resource (its type name, or "File"), which names it in
    /// the report of a file not found unless the caller reports that itself.
    SharedPtr<File> OpenFile(const String& name, bool sendEventOnFailure, const String& kind, bool callerReports);
    /// A new object of the type when it is a resource type; otherwise null, reported when asked.
    SharedPtr<Resource> CreateResource(StringHash type, const String& name, bool report);
    /// Load a resource from its file; a failure that its loader gave no reason for is reported (when asked and
    /// the caller does not report it) with a generic one.
    bool LoadResource(Resource& resource, Deserializer& source, bool report, bool callerReports);
    /// Report a file that is nowhere to be found, with the folders and packages searched.
    void ReportNotFound(const String& kind, const String& name) const;
    /// Report a failed load of a resource; explained: its loader reported why (then nothing more is said, now
    /// or on later failures of the same resource).
    void ReportLoadFailure(const Resource& resource, bool explained, bool callerReports);
    void ReportUnknownType(StringHash type, const String& name) const;

    /// Recompute a group's memory use and evict members nobody else holds, longest unused first,
    /// until it fits its budget.
    void UpdateResourceGroup(StringHash type);
    /// Drop the group's resources whose names contain partial (every one for null) and that only the cache holds (any,
    /// when forced); whether any went.
    bool ReleaseMatching(ResourceGroup& group, const String* partial, bool force);
    /// Release the cached resources named by a package's entries.
    void ReleasePackageResources(PackageFile* package, bool force);
    void HandleBeginFrame(StringHash eventType, VariantMap& eventData);
    SharedPtr<File> SearchPackages(const String& name);
    SharedPtr<File> SearchResourceDirs(const String& name);
    /// Path of a name under a resource directory, or of the name itself (dirIndex == count), as it exists
    /// on disk: exactly as written, or else with the letter case of the entries on disk. Empty when none.
    String FindDirFile(unsigned dirIndex, const String& name, bool ignoreCase) const;
    FileSystem* GetFileSystem() const;

    /// Declared first so that it goes first: its thread must stop before anything it uses.
    SharedPtr<BackgroundLoader> backgroundLoader_;
    /// Guards directories, packages, dependencies and changes of the groups.
    mutable Mutex resourceMutex_;
    HashMap<StringHash, ResourceGroup> resourceGroups_;
    /// Absolute, each ending in "/", in search order.
    Vector<String> resourceDirs_;
    /// One per resource directory while automatic reloading is on.
    Vector<SharedPtr<FileWatcher>> fileWatchers_;
    /// Each directory without the program directory in front (when it starts with it).
    Vector<String> relativeResourceDirs_;
    Vector<SharedPtr<PackageFile>> packages_;
    /// Hash of a file's name to the name hashes of the resources that read it.
    HashMap<StringHash, HashSet<StringHash>> dependentResources_;
    /// Resources whose failed loads their loaders explained, by type and name: later failures add nothing.
    HashSet<String> explainedLoadFailures_;
    bool autoReloadResources_ = false;
    bool returnFailedResources_ = false;
    bool searchPackagesFirst_ = true;
    int finishBackgroundResourcesMs_ = 5;
};

/// Register the object factories of the resource classes of this library.
void RegisterResourceLibrary(Context* context);

}
