/*
 * Keeps loaded resources in one group per type hash, keyed by the hash of their sanitised name. It
 * finds their files first in resource directories or packages (which comes first is set by
 * searchPackagesFirst_), then loads them through the context's factories, on demand or through the
 * background loader. Each group's memory use is recounted after every change, and members are
 * evicted by use timer while a nonzero budget is exceeded. resourceMutex_ guards the groups,
 * directories, packages and dependency records, and is taken again by helpers while callers
 * already hold it, so it must let the same thread lock it again. Every begin-frame event drains
 * the file watchers, reloading changed files and their dependents, and then lets the background
 * loader finish queued loads within finishBackgroundResourcesMs_.
 */
#include <Morvek/Resources/ResourceCache.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/TypeNameHint.h>
#include <Morvek/Resources/BackgroundLoader.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/FileWatcher.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/JSONFile.h>
#include <Morvek/Resources/PListFile.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/XMLFile.h>

#include <string>

namespace Morvek
{

namespace
{

// Subdirectories whose presence marks a directory as a resource directory.
const char* const checkDirs[] = {
    "Fonts",
    "Materials",
    "Models",
    "Music",
    "Objects",
    "Particle",
    "PostProcess",
    "RenderPaths",
    "Scenes",
    "Scripts",
    "Sounds",
    "Shaders",
    "Techniques",
    "Textures",
    "UI",
};

// Whether length bytes at text equal prefix's first bytes, ignoring ASCII letter case.
bool EqualsIgnoreCase(const char* text, const char* prefix, unsigned length)
{
    // The caller must make sure that length bytes are readable at both pointers, because neither
    // string's terminator is checked. For example, "data/x" against "Data/" with length 5 gives
    // true.
    for (unsigned i = 0; i < length; ++i)
    {
        if (ToLowerAscii(text[i]) != ToLowerAscii(prefix[i]))
            return false;
    }
    return true;
}

// The cache's own SharedPtr is the one strong reference. Any outside SharedPtr or WeakPtr keeps a
// resource from a release that is not forced.
bool IsHeldOnlyByCache(const Resource* resource) { return resource->Refs() == 1 && resource->WeakRefs() == 0; }

// The path of an existing file whose components match the given path ignoring letter case. Each
// component is first taken as written, and only when that does not exist matched against its
// directory's entries (the first in name order wins). Empty when there is no such file.
String MatchLetterCase(const String& path)
{
    // Example: for "/res/Textures/stone.PNG" the leading "/" stays, "res" and "Textures" must
    // exist as directories, and "stone.PNG" must exist as a file. Any component that is not found
    // as written is replaced by the entry FindEntryIgnoringCase returns, such as "Stone.png".
    const unsigned length = path.Length();
    String resolved;
    unsigned pos = 0;
    if (length && path[0] == '/')
    {
        resolved = "/";
        pos = 1;
    }

    std::string entry;
    while (pos < length)
    {
        // With no further slash, Find returns NPOS, which marks the final component. That
        // component is the only one expected to be a file.
        const unsigned slash = path.Find('/', pos);
        const bool last = slash == NPOS;
        const unsigned end = last ? length : slash;
        if (end == pos)
        {
            // An empty component ("//") names the same directory.
            pos = end + 1;
            continue;
        }

        const String component = path.Substring(pos, end - pos);
        String candidate = resolved + component;
        // A component before the last must be a directory. So a file that shares the name of a
        // directory component also sends the lookup to the case-ignoring search.
        const Platform::PathKind wanted = last ? Platform::PathKind::File : Platform::PathKind::Directory;
        if (Platform::GetPathKind(candidate.CString()) != wanted)
        {
            // A relative path starts with an empty resolved part, so its first component is
            // searched in ".". The third argument tells the search whether the component is an
            // intermediate one.
            if (!Platform::FindEntryIgnoringCase(resolved.Empty() ? "." : resolved.CString(), component.CString(),
                    !last, entry))
                return String();
            // The entry holds the spelling found on disk, and it replaces the caller's spelling in
            // the result.
            candidate = resolved + String(entry.c_str());
        }

        resolved = candidate;
        if (last)
            return resolved;
        resolved += '/';
        pos = end + 1;
    }
    // The path ended in "/": it names a directory, not a file.
    return String();
}

}

// Called from the constructor, so that these types have factories before the first GetResource
// asks CreateResource for them.
void RegisterResourceLibrary(Context* context)
{
    context->RegisterFactory<Image>();
    JSONFile::RegisterObject(context);
    PListFile::RegisterObject(context);
    XMLFile::RegisterObject(context);
}

ResourceCache::ResourceCache(Context* context) : Object(context)
{
    RegisterResourceLibrary(context_);
    // The loader is given this cache, so the destructor must drop the loader before the members
    // the loader may reach.
    backgroundLoader_ = new BackgroundLoader(this);
    SubscribeToEvent(E_BEGINFRAME, MORVEK_HANDLER(ResourceCache, HandleBeginFrame));
}

ResourceCache::~ResourceCache()
{
    // The background loader goes first, so that its thread stops before anything it uses.
    backgroundLoader_.Reset();
    dependentResources_.Clear();
    packages_.Clear();
    fileWatchers_.Clear();
    resourceDirs_.Clear();
    relativeResourceDirs_.Clear();
    resourceGroups_.Clear();
}

FileSystem* ResourceCache::GetFileSystem() const { return GetSubsystem<FileSystem>(); }

// Returns false when there is no FileSystem subsystem or the directory does not exist. Returns
// true without change when the sanitised path is already registered.
bool ResourceCache::AddResourceDir(const String& pathName, unsigned priority)
{
    MutexLock lock(resourceMutex_);

    FileSystem* fileSystem = GetFileSystem();
    if (!fileSystem || !fileSystem->DirExists(pathName))
        return false;

    const String fixedPath = SanitateResourceDirName(pathName);
    for (const String& dir : resourceDirs_)
    {
        if (!dir.Compare(fixedPath, false))
            return true;
    }

    // Names are sanitised against the directory's form relative to the program directory too.
    const String programDir = fileSystem->GetProgramDir();
    String relativePath = fixedPath;
    // Example: with program directory "/opt/game/" and fixedPath "/opt/game/Data/", relativePath
    // becomes "Data/". When the prefix does not match, relativePath stays the full path.
    if (!programDir.Empty() && fixedPath.Length() >= programDir.Length() &&
        !String::Compare(programDir.CString(), fixedPath.Substring(0, programDir.Length()).CString(), true))
        relativePath = fixedPath.Substring(programDir.Length());

    // The priority is the index in search order, and a smaller index is searched earlier. Both
    // vectors are changed at the same index, because SanitateResourceName and RemoveResourceDir
    // pair them by position.
    if (priority < resourceDirs_.Size())
    {
        resourceDirs_.Insert(priority, fixedPath);
        relativeResourceDirs_.Insert(priority, relativePath);
    }
    else
    {
        resourceDirs_.Push(fixedPath);
        relativeResourceDirs_.Push(relativePath);
    }

    // A watcher is added only while auto reload is on. SetAutoReloadResources builds watchers for
    // the directories registered before it was switched on.
    if (autoReloadResources_)
    {
        SharedPtr<FileWatcher> watcher(new FileWatcher(context_));
        watcher->StartWatching(fixedPath, true);
        fileWatchers_.Push(watcher);
    }
    return true;
}

bool ResourceCache::AddPackageFile(PackageFile* package, unsigned priority)
{
    MutexLock lock(resourceMutex_);

    // An empty package is refused, so that no package is listed that could never answer a lookup.
    if (!package || !package->GetNumFiles())
        return false;

    if (priority < packages_.Size())
        packages_.Insert(priority, SharedPtr<PackageFile>(package));
    else
        packages_.Push(SharedPtr<PackageFile>(package));
    return true;
}

bool ResourceCache::AddPackageFile(const String& fileName, unsigned priority)
{
    // The local SharedPtr owns the new package, so a package whose Open fails is released on
    // return. On success packages_ adds its own reference.
    SharedPtr<PackageFile> package(new PackageFile(context_));
    if (!package->Open(fileName))
        return false;
    return AddPackageFile(package.Get(), priority);
}

// Replaces any cached resource of the same type and name hash. A resource without a name is
// refused, because it could never be looked up.
bool ResourceCache::AddManualResource(Resource* resource)
{
    if (!resource || resource->GetName().Empty())
        return false;

    // Held while the group is updated, so that the update cannot evict it.
    SharedPtr<Resource> holder(resource);
    MutexLock lock(resourceMutex_);
    // Restarting the timer keeps the new member from being taken as the oldest by the update that
    // follows.
    resource->ResetUseTimer();
    resourceGroups_[resource->GetType()].resources_[resource->GetNameHash()] = holder;
    UpdateResourceGroup(resource->GetType());
    return true;
}

// Only the directory entry and its watcher are dropped. Resources already loaded from that
// directory stay cached.
void ResourceCache::RemoveResourceDir(const String& pathName)
{
    MutexLock lock(resourceMutex_);

    const String fixedPath = SanitateResourceDirName(pathName);
    for (unsigned i = 0; i < resourceDirs_.Size(); ++i)
    {
        if (!resourceDirs_[i].Compare(fixedPath, false))
        {
            resourceDirs_.Erase(i);
            relativeResourceDirs_.Erase(i);
            break;
        }
    }
    for (unsigned i = 0; i < fileWatchers_.Size(); ++i)
    {
        if (!fileWatchers_[i]->GetPath().Compare(fixedPath, false))
        {
            fileWatchers_.Erase(i);
            break;
        }
    }
}

// Removes the first entry that holds this exact pointer. With releaseResources, its cached
// resources go first, under the same force rule as ReleaseResource.
void ResourceCache::RemovePackageFile(PackageFile* package, bool releaseResources, bool forceRelease)
{
    MutexLock lock(resourceMutex_);

    for (unsigned i = 0; i < packages_.Size(); ++i)
    {
        if (packages_[i] == package)
        {
            // Keep the package alive while its entries are walked.
            SharedPtr<PackageFile> holder = packages_[i];
            if (releaseResources)
                ReleasePackageResources(holder.Get(), forceRelease);
            packages_.Erase(i);
            return;
        }
    }
}

void ResourceCache::RemovePackageFile(const String& fileName, bool releaseResources, bool forceRelease)
{
    MutexLock lock(resourceMutex_);

    // Only the file name and extension are compared, so "a/Data.pak" matches a package opened as
    // "b/Data.pak". The first match is removed.
    const String fileNameNoPath = GetFileNameAndExtension(fileName);
    for (unsigned i = 0; i < packages_.Size(); ++i)
    {
        if (!GetFileNameAndExtension(packages_[i]->GetName()).Compare(fileNameNoPath, false))
        {
            SharedPtr<PackageFile> holder = packages_[i];
            if (releaseResources)
                ReleasePackageResources(holder.Get(), forceRelease);
            packages_.Erase(i);
            return;
        }
    }
}

// Without force, a resource that is held anywhere else stays cached. UpdateResourceGroup runs only
// when something was erased, and recounts the group's memory use.
void ResourceCache::ReleaseResource(StringHash type, const String& name, bool force)
{
    // Sanitised like the name the resource was cached under, so that any spelling that loads a
    // resource also releases it.
    const StringHash nameHash(SanitateResourceName(name));

    MutexLock lock(resourceMutex_);
    auto group = resourceGroups_.Find(type);
    if (group == resourceGroups_.End())
        return;
    auto member = group->second_.resources_.Find(nameHash);
    if (member == group->second_.resources_.End())
        return;
    if (force || IsHeldOnlyByCache(member->second_.Get()))
    {
        group->second_.resources_.Erase(member);
        UpdateResourceGroup(type);
    }
}

void ResourceCache::ReleaseResources(StringHash type, bool force)
{
    MutexLock lock(resourceMutex_);
    auto group = resourceGroups_.Find(type);
    if (group == resourceGroups_.End())
        return;

    // A null partial name matches every member of the group.
    if (ReleaseMatching(group->second_, nullptr, force))
        UpdateResourceGroup(type);
}

void ResourceCache::ReleaseResources(StringHash type, const String& partialName, bool force)
{
    // Cached names use "/" only: a partial name written with "\" still finds them.
    const String partial = GetInternalPath(partialName);

    MutexLock lock(resourceMutex_);
    auto group = resourceGroups_.Find(type);
    if (group == resourceGroups_.End())
        return;

    if (ReleaseMatching(group->second_, &partial, force))
        UpdateResourceGroup(type);
}

// Used by every bulk release. It returns whether anything was erased, so callers recount only the
// groups that changed. A partial name matches anywhere in the name: "Textures/" matches both
// "Textures/a.png" and "UI/Textures/b.png".
bool ResourceCache::ReleaseMatching(ResourceGroup& group, const String* partial, bool force)
{
    bool released = false;
    auto& resources = group.resources_;
    for (auto it = resources.Begin(); it != resources.End();)
    {
        Resource* resource = it->second_.Get();
        if ((!partial || resource->GetName().Contains(*partial)) && (force || IsHeldOnlyByCache(resource)))
        {
            // Erase returns the following member, so the loop neither skips a member nor steps
            // past the end after erasing.
            it = resources.Erase(it);
            released = true;
        }
        else
            ++it;
    }
    return released;
}

void ResourceCache::ReleaseResources(const String& partialName, bool force)
{
    const String partial = GetInternalPath(partialName);

    MutexLock lock(resourceMutex_);
    // Releasing one resource may drop the last outside reference to another (a material to its
    // textures): without force, sweep twice.
    const unsigned sweeps = force ? 1 : 2;
    for (unsigned sweep = 0; sweep < sweeps; ++sweep)
    {
        // UpdateResourceGroup erases members inside a group but never groups, so this iterator
        // over groups stays valid.
        for (auto group = resourceGroups_.Begin(); group != resourceGroups_.End(); ++group)
        {
            if (ReleaseMatching(group->second_, &partial, force))
                UpdateResourceGroup(group->first_);
        }
    }
}

void ResourceCache::ReleaseAllResources(bool force)
{
    MutexLock lock(resourceMutex_);
    // The same two-sweep rule as partial-name release. A second sweep finds members freed by the
    // first.
    const unsigned sweeps = force ? 1 : 2;
    for (unsigned sweep = 0; sweep < sweeps; ++sweep)
    {
        for (auto group = resourceGroups_.Begin(); group != resourceGroups_.End(); ++group)
        {
            if (ReleaseMatching(group->second_, nullptr, force))
                UpdateResourceGroup(group->first_);
        }
    }
}

// A null resource returns false at once, and no events are sent. The file is looked up again under
// the resource's own name, with the failure event allowed.
bool ResourceCache::ReloadResource(Resource* resource)
{
    if (!resource)
        return false;

    resource->SendEvent(E_RELOADSTARTED);

    bool success = false;
    SharedPtr<File> file = OpenFile(resource->GetName(), true, resource->GetTypeName(), false);
    if (file)
        success = LoadResource(*resource, *file, true, false);

    if (success)
    {
        resource->ResetUseTimer();
        {
            MutexLock lock(resourceMutex_);
            // The reload may change the resource's memory use, so its group is recounted and may
            // evict other members.
            UpdateResourceGroup(resource->GetType());
        }
        resource->SendEvent(E_RELOADFINISHED);
        return true;
    }

    // Stays cached, so that a later change of the file can try again.
    resource->SendEvent(E_RELOADFAILED);
    return false;
}

// The name is sanitised like a cached name, so a watcher's relative file name finds the resource.
// FindResource returns the first group in map order that holds that name hash.
void ResourceCache::ReloadResourceWithDependencies(const String& fileName)
{
    const String name = SanitateResourceName(fileName);
    const StringHash fileNameHash(name);

    Resource* resource = FindResource(fileNameHash);
    if (resource)
        ReloadResource(resource);

    // An XML document may be inherited by others: reload its dependents too.
    if (!resource || GetExtension(resource->GetName()) == ".xml")
    {
        // Reloading changes the dependency records: list the dependents first.
        PODVector<Resource*> dependents;
        {
            MutexLock lock(resourceMutex_);
            auto it = dependentResources_.Find(fileNameHash);
            if (it != dependentResources_.End())
            {
                for (const StringHash& dependentHash : it->second_)
                {
                    if (Resource* dependent = FindResource(dependentHash))
                        dependents.Push(dependent);
                }
            }
        }
        // The strong references keep each listed dependent alive while the others reload, so that
        // a reload, or a handler of its events, cannot leave a dangling pointer in the list.
        Vector<SharedPtr<Resource>> holders;
        for (Resource* dependent : dependents)
            holders.Push(SharedPtr<Resource>(dependent));
        for (Resource* dependent : dependents)
            ReloadResource(dependent);
    }
}

// Creates the group if needed. A budget of 0 means no limit. Nothing is evicted here: the next
// update of that group applies the budget.
void ResourceCache::SetMemoryBudget(StringHash type, unsigned budget)
{
    MutexLock lock(resourceMutex_);
    resourceGroups_[type].memoryBudget_ = budget;
}

// While disabled, StoreResourceDependency and ResetDependencies do nothing. Enabling again does
// not restore dependency records that were skipped.
void ResourceCache::SetAutoReloadResources(bool enable)
{
    if (enable == autoReloadResources_)
        return;
    if (enable)
    {
        for (const String& dir : resourceDirs_)
        {
            SharedPtr<FileWatcher> watcher(new FileWatcher(context_));
            watcher->StartWatching(dir, true);
            fileWatchers_.Push(watcher);
        }
    }
    else
        fileWatchers_.Clear();
    autoReloadResources_ = enable;
}

SharedPtr<File> ResourceCache::GetFile(const String& name, bool sendEventOnFailure)
{
    // The file kind "File" names what the failure report speaks of.
    return OpenFile(name, sendEventOnFailure, "File", CallerReportsResourceFailures::Take());
}

// The search order follows searchPackagesFirst_, and only when one source misses is the other
// tried. The mutex is held throughout, so the directory and package lists cannot change during the
// search.
SharedPtr<File> ResourceCache::OpenFile(const String& name, bool sendEventOnFailure, const String& kind,
    bool callerReports)
{
    MutexLock lock(resourceMutex_);

    const String sanitatedName = SanitateResourceName(name);
    if (!sanitatedName.Empty())
    {
        SharedPtr<File> file;
        if (searchPackagesFirst_)
        {
            file = SearchPackages(sanitatedName);
            if (!file)
                file = SearchResourceDirs(sanitatedName);
        }
        else
        {
            file = SearchResourceDirs(sanitatedName);
            if (!file)
                file = SearchPackages(sanitatedName);
        }
        if (file)
            return file;
    }

    // Lookups made only to see whether an optional file is there ask for no event, and are not told either.
    if (!sendEventOnFailure)
        return SharedPtr<File>();
    // Sanitising can empty a name, for example one of spaces only. The report then shows what the
    // caller wrote.
    const String& reportedName = sanitatedName.Empty() ? name : sanitatedName;
    if (!callerReports)
        ReportNotFound(kind, reportedName);
    // The not-found event is sent from the main thread only. Other threads get only the report.
    if (Thread::IsMainThread())
    {
        VariantMap& eventData = GetEventDataMap();
        eventData[ResourceNotFound::P_RESOURCENAME] = reportedName;
        SendEvent(E_RESOURCENOTFOUND, eventData);
    }
    return SharedPtr<File>();
}

void ResourceCache::ReportNotFound(const String& kind, const String& name) const
{
    ReportFailure(kind, name, "was not found " + DescribeSearchedPlaces());
}

// Example: with directories "/a/" and "/b/" and package "x.pak" this gives "in the resource
// folders /a/, /b/ nor in the package x.pak". With a single directory and no package it gives "in
// the resource folder /a/".
String ResourceCache::DescribeSearchedPlaces() const
{
    MutexLock lock(resourceMutex_);
    if (resourceDirs_.Empty() && packages_.Empty())
        return "(there are no resource folders or packages to search)";
    String text;
    for (unsigned i = 0; i < resourceDirs_.Size(); ++i)
    {
        text += i ? ", " : resourceDirs_.Size() == 1 ? "in the resource folder " : "in the resource folders ";
        text += resourceDirs_[i];
    }
    for (unsigned i = 0; i < packages_.Size(); ++i)
    {
        if (!i)
        {
            text += resourceDirs_.Empty() ? "in " : " nor in ";
            text += packages_.Size() == 1 ? "the package " : "the packages ";
        }
        else
            text += ", ";
        text += packages_[i]->GetName();
    }
    return text;
}

// DynamicCast leaves the result null when the factory makes an object that is not a Resource, and
// that also leads to the report.
SharedPtr<Resource> ResourceCache::CreateResource(StringHash type, const String& name, bool report)
{
    // The factories are asked only for a type they have, so that the report below is the only one.
    SharedPtr<Resource> resource;
    if (!context_->GetTypeName(type).Empty())
        resource = DynamicCast<Resource>(context_->CreateObject(type));
    if (!resource && report)
        ReportUnknownType(type, name);
    return resource;
}

void ResourceCache::ReportUnknownType(StringHash type, const String& name) const
{
    // A class of the program (registered or not), else the name a script gave, else only the hash.
    const auto& factories = context_->GetObjectFactories();
    auto factory = factories.Find(type);
    // A type with a factory gives that factory's type info. Otherwise a type known to the program
    // without a factory is looked up by its hash.
    const TypeInfo* known = factory != factories.End() ? factory->second_->GetTypeInfo() : TypeInfo::Find(type);
    const String* hinted = TypeNameHint::GetCurrent();
    String reason;
    if (known && !known->IsTypeOf(Resource::GetTypeStatic()))
        reason = "its type '" + known->GetTypeName() + "' is not a resource type";
    else if (known)
    {
        reason =
            "its type '" + known->GetTypeName() + "' has no factory registered" + context_->GetMissingFactoryHint();
    }
    else if (hinted && StringHash(*hinted) == type)
        reason = "its type '" + *hinted + "' is not a registered resource type";
    else
        reason = "its type #" + type.ToString() + " is not a registered resource type";
    ReportFailure("Resource", name, reason);
}

// With report false, a failure is only returned, so events and reports are left to the caller.
bool ResourceCache::LoadResource(Resource& resource, Deserializer& source, bool report, bool callerReports)
{
    bool loaded;
    bool explained;
    {
        // What the loader reports passes on when the capture closes; whether it said anything (a reason told
        // before and held back counts) decides whether the failure needs a word of its own.
        DiagnosticCapture loading;
        loaded = resource.Load(source);
        explained = loading.HasReports();
    }
    if (!loaded && report)
        ReportLoadFailure(resource, explained, callerReports);
    return loaded;
}

// The key joins the type hash text and the resource name. So the same file loaded as two different
// types is tracked separately.
void ResourceCache::ReportLoadFailure(const Resource& resource, bool explained, bool callerReports)
{
    String key(resource.GetType().ToString());
    key += resource.GetName();
    {
        MutexLock lock(resourceMutex_);
        if (explained)
        {
            // A failure the loader explained is remembered, and gets no word of its own.
            explainedLoadFailures_.Insert(key);
            return;
        }
        // A reason given once stands for the later failures of the same file, which its loader (reporting
        // each text once) no longer repeats.
        if (callerReports || explainedLoadFailures_.Contains(key))
            return;
    }
    // The reason is read outside the lock, and a failure without one gets a generic text.
    const String reason = resource.GetLoadFailureReason();
    ReportFailure(resource.GetTypeName(), resource.GetName(),
        reason.Empty() ? String("could not be loaded from its file") : reason);
}

// The first package listing the name decides. If its file does not open, the lookup returns null
// without trying later packages.
SharedPtr<File> ResourceCache::SearchPackages(const String& name)
{
    for (const SharedPtr<PackageFile>& package : packages_)
    {
        if (package->Exists(name))
        {
            SharedPtr<File> file(new File(context_, package.Get(), name));
            if (file->IsOpen())
                return file;
            return SharedPtr<File>();
        }
    }
    return SharedPtr<File>();
}

// An index equal to the number of directories stands for the name itself. An existing file that
// fails to open is skipped in favour of the next directory.
SharedPtr<File> ResourceCache::SearchResourceDirs(const String& name)
{
    // Exact names in every directory first; only then names that differ in letter case.
    for (unsigned pass = 0; pass < 2; ++pass)
    {
        const bool ignoreCase = pass == 1;
        for (unsigned i = 0; i <= resourceDirs_.Size(); ++i)
        {
            const String path = FindDirFile(i, name, ignoreCase);
            if (path.Empty())
                continue;
            SharedPtr<File> file(new File(context_, path, FILE_READ));
            if (!file->IsOpen())
                continue;
            // Known by its resource name, so that the file's name can serve as one again.
            file->SetName(name);
            return file;
        }
    }
    return SharedPtr<File>();
}

String ResourceCache::FindDirFile(unsigned dirIndex, const String& name, bool ignoreCase) const
{
    FileSystem* fileSystem = GetFileSystem();
    if (!fileSystem)
        return String();

    // Past the last directory: the name itself, absolute or relative to the current directory.
    String path = dirIndex < resourceDirs_.Size() ? resourceDirs_[dirIndex] + name : name;
    // The exact pass costs one existence check. The case-ignoring pass walks directory entries
    // through MatchLetterCase.
    if (!ignoreCase)
        return fileSystem->FileExists(path) ? path : String();

    path = MatchLetterCase(path);
    // The path MatchLetterCase built is confirmed through the FileSystem as well, as in the exact
    // pass.
    if (path.Empty() || !fileSystem->FileExists(path))
        return String();
    return path;
}

// Only the main thread gets resources from here: other threads get null, and so does a name that
// sanitises to nothing.
Resource* ResourceCache::GetResource(StringHash type, const String& name, bool sendEventOnFailure)
{
    // The flag is read before the early returns, so it is always consumed by this call.
    const bool callerReports = CallerReportsResourceFailures::Take();
    const String sanitatedName = SanitateResourceName(name);
    if (!Thread::IsMainThread() || sanitatedName.Empty())
        return nullptr;

    const StringHash nameHash(sanitatedName);

    // The loader is consulted before the group lookup below.
    backgroundLoader_->WaitForResource(type, nameHash);

    // Groups change on the main thread only, so the main thread reads them without the lock.
    auto group = resourceGroups_.Find(type);
    if (group != resourceGroups_.End())
    {
        auto member = group->second_.resources_.Find(nameHash);
        if (member != group->second_.resources_.End())
            return member->second_.Get();
    }

    // sendEventOnFailure also decides whether an unknown type is reported, together with the event
    // below.
    SharedPtr<Resource> resource = CreateResource(type, sanitatedName, sendEventOnFailure);
    if (!resource)
    {
        if (sendEventOnFailure)
        {
            VariantMap& eventData = GetEventDataMap();
            eventData[UnknownResourceType::P_RESOURCETYPE] = static_cast<int>(type.Value());
            SendEvent(E_UNKNOWNRESOURCETYPE, eventData);
        }
        return nullptr;
    }

    SharedPtr<File> file = OpenFile(sanitatedName, sendEventOnFailure, resource->GetTypeName(), callerReports);
    if (!file)
        return nullptr;

    // The name is set before loading, so that the loader and any failure report see it.
    resource->SetName(sanitatedName);
    if (!LoadResource(*resource, *file, sendEventOnFailure, callerReports))
    {
        if (sendEventOnFailure)
        {
            VariantMap& eventData = GetEventDataMap();
            eventData[LoadFailed::P_RESOURCENAME] = sanitatedName;
            SendEvent(E_LOADFAILED, eventData);
        }
        // With returnFailedResources_ set, the failed resource is cached and returned anyway, so
        // later requests get it without a new load attempt.
        if (!returnFailedResources_)
            return nullptr;
    }

    // The local reference keeps the new resource out of the eviction below.
    {
        MutexLock lock(resourceMutex_);
        resource->ResetUseTimer();
        // A member of the same type and name hash is replaced by the new resource.
        resourceGroups_[type].resources_[nameHash] = resource;
        UpdateResourceGroup(type);
    }
    return resource.Get();
}

// Usable from any thread, with events sent only from the main thread. The result is never stored
// in a group, so the returned reference is the only one the cache gives out.
SharedPtr<Resource> ResourceCache::LoadUncachedResource(StringHash type, const String& name, bool sendEventOnFailure)
{
    const bool callerReports = CallerReportsResourceFailures::Take();
    const String sanitatedName = SanitateResourceName(name);
    if (sanitatedName.Empty())
        return SharedPtr<Resource>();

    SharedPtr<Resource> resource = CreateResource(type, sanitatedName, sendEventOnFailure);
    if (!resource)
    {
        if (sendEventOnFailure && Thread::IsMainThread())
        {
            VariantMap& eventData = GetEventDataMap();
            eventData[UnknownResourceType::P_RESOURCETYPE] = static_cast<int>(type.Value());
            SendEvent(E_UNKNOWNRESOURCETYPE, eventData);
        }
        return SharedPtr<Resource>();
    }

    SharedPtr<File> file = OpenFile(sanitatedName, sendEventOnFailure, resource->GetTypeName(), callerReports);
    if (!file)
        return SharedPtr<Resource>();

    resource->SetName(file->GetName());
    if (!LoadResource(*resource, *file, sendEventOnFailure, callerReports))
    {
        if (sendEventOnFailure && Thread::IsMainThread())
        {
            VariantMap& eventData = GetEventDataMap();
            eventData[LoadFailed::P_RESOURCENAME] = sanitatedName;
            SendEvent(E_LOADFAILED, eventData);
        }
        return SharedPtr<Resource>();
    }
    return resource;
}

bool ResourceCache::BackgroundLoadResource(StringHash type, const String& name, bool sendEventOnFailure,
    Resource* caller)
{
    const String sanitatedName = SanitateResourceName(name);
    if (sanitatedName.Empty())
        return false;
    // A cached resource is not queued again, and false is returned as for an empty name.
    if (FindResource(type, StringHash(sanitatedName)))
        return false;

    return backgroundLoader_->QueueResource(type, sanitatedName, sendEventOnFailure, caller);
}

unsigned ResourceCache::GetNumBackgroundLoadResources() const { return backgroundLoader_->GetNumQueuedResources(); }

void ResourceCache::GetResources(PODVector<Resource*>& result, StringHash type) const
{
    // The output is cleared first, so an unknown type leaves it empty.
    result.Clear();
    MutexLock lock(resourceMutex_);
    auto group = resourceGroups_.Find(type);
    if (group == resourceGroups_.End())
        return;
    for (auto it = group->second_.resources_.Begin(); it != group->second_.resources_.End(); ++it)
        result.Push(it->second_.Get());
}

// Returns a raw pointer without a reference. It stays valid only while the cache or another owner
// holds the resource.
Resource* ResourceCache::FindResource(StringHash type, StringHash nameHash)
{
    MutexLock lock(resourceMutex_);
    auto group = resourceGroups_.Find(type);
    if (group == resourceGroups_.End())
        return nullptr;
    auto member = group->second_.resources_.Find(nameHash);
    return member != group->second_.resources_.End() ? member->second_.Get() : nullptr;
}

// Groups are searched in map order, and the first one holding the name hash wins.
Resource* ResourceCache::FindResource(StringHash nameHash)
{
    MutexLock lock(resourceMutex_);
    for (auto group = resourceGroups_.Begin(); group != resourceGroups_.End(); ++group)
    {
        auto member = group->second_.resources_.Find(nameHash);
        if (member != group->second_.resources_.End())
            return member->second_.Get();
    }
    return nullptr;
}

// Packages are checked before directories whatever searchPackagesFirst_ says, since only existence
// matters. The directory passes include the bare name, as SearchResourceDirs does.
bool ResourceCache::Exists(const String& name) const
{
    MutexLock lock(resourceMutex_);

    const String sanitatedName = SanitateResourceName(name);
    if (sanitatedName.Empty())
        return false;

    for (const SharedPtr<PackageFile>& package : packages_)
    {
        if (package->Exists(sanitatedName))
            return true;
    }
    for (unsigned pass = 0; pass < 2; ++pass)
    {
        for (unsigned i = 0; i <= resourceDirs_.Size(); ++i)
        {
            if (!FindDirFile(i, sanitatedName, pass == 1).Empty())
                return true;
        }
    }
    return false;
}

unsigned ResourceCache::GetMemoryBudget(StringHash type) const
{
    MutexLock lock(resourceMutex_);
    auto group = resourceGroups_.Find(type);
    // An unknown type reads as 0, the same as no budget.
    return group != resourceGroups_.End() ? group->second_.memoryBudget_ : 0;
}

unsigned ResourceCache::GetMemoryUse(StringHash type) const
{
    MutexLock lock(resourceMutex_);
    auto group = resourceGroups_.Find(type);
    return group != resourceGroups_.End() ? group->second_.memoryUse_ : 0;
}

// Sums the counts stored by UpdateResourceGroup. It does not ask the resources, so it reflects the
// last update of each group.
unsigned ResourceCache::GetTotalMemoryUse() const
{
    MutexLock lock(resourceMutex_);
    unsigned total = 0;
    for (auto group = resourceGroups_.Begin(); group != resourceGroups_.End(); ++group)
        total += group->second_.memoryUse_;
    return total;
}

// Only resource directories are searched. A name found only in a package or only as a bare path
// gives an empty result.
String ResourceCache::GetResourceFileName(const String& name) const
{
    // Sanitised like a resource name, so that it finds the file GetFile would open.
    const String sanitatedName = SanitateResourceName(name);
    if (sanitatedName.Empty())
        return String();

    MutexLock lock(resourceMutex_);
    for (unsigned pass = 0; pass < 2; ++pass)
    {
        for (unsigned i = 0; i < resourceDirs_.Size(); ++i)
        {
            String path = FindDirFile(i, sanitatedName, pass == 1);
            if (!path.Empty())
                return path;
        }
    }
    return String();
}

// Example: for "/game/bin", "/game/bin/" is returned if it holds any listed subdirectory such as
// "Textures". Otherwise "/game/" is returned if it holds one. Failing both, "/game/bin/" is
// returned.
String ResourceCache::GetPreferredResourceDir(const String& path) const
{
    const String fixedPath = AddTrailingSlash(path);
    FileSystem* fileSystem = GetFileSystem();
    if (!fileSystem)
        return fixedPath;

    for (const char* dir : checkDirs)
    {
        if (fileSystem->DirExists(fixedPath + dir))
            return fixedPath;
    }

    const String parentPath = GetParentPath(fixedPath);
    for (const char* dir : checkDirs)
    {
        if (fileSystem->DirExists(parentPath + dir))
            return parentPath;
    }
    return fixedPath;
}

// Example: with directory "/game/Data/" (relative form "Data/"), the name "Data/Textures/a.png "
// loses "Data/" and the trailing space, giving "Textures/a.png".
String ResourceCache::SanitateResourceName(const String& name) const
{
    // The common case (forward slashes, no relative steps) is read straight from the caller's string and
    // copied once at the end.
    String converted;
    const String* source = &name;
    if (name.Contains('\\') || name.Contains("./"))
    {
        converted = GetInternalPath(name);
        // "../" is removed before "./". In the other order, "../x" would become ".x".
        converted.Replace("../", "");
        converted.Replace("./", "");
        source = &converted;
    }

    const char* text = source->CString();
    const unsigned length = source->Length();
    unsigned start = 0;

    // The lock covers reading resourceDirs_ and relativeResourceDirs_ together, which must stay
    // the same length.
    MutexLock lock(resourceMutex_);
    if (!resourceDirs_.Empty())
    {
        // Cut resource directories (absolute, or relative to the program directory) from the path part,
        // trying every directory in turn on what is left.
        const unsigned lastSlash = source->FindLast('/');
        const unsigned pathLength = lastSlash == NPOS ? 0 : lastSlash + 1;
        for (unsigned i = 0; i < resourceDirs_.Size(); ++i)
        {
            const String& dir = resourceDirs_[i];
            const String& relative = relativeResourceDirs_[i];
            // Only the part up to the last slash may be cut, so the file name itself is never
            // removed. left shrinks as each directory is cut from the front.
            const unsigned left = pathLength - start;
            if (dir.Length() <= left && EqualsIgnoreCase(text + start, dir.CString(), dir.Length()))
                start += dir.Length();
            else if (relative.Length() <= left && EqualsIgnoreCase(text + start, relative.CString(), relative.Length()))
                start += relative.Length();
        }
    }

    unsigned end = length;
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    // An unchanged name is returned as a copy of the source, with no new string built from the
    // pointer.
    if (start == 0 && end == length)
        return *source;
    return String(text + start, end - start);
}

String ResourceCache::SanitateResourceDirName(const String& name) const
{
    // A relative directory is made absolute from the current directory, so that comparisons in
    // AddResourceDir and RemoveResourceDir see one form.
    String fixedPath = AddTrailingSlash(name);
    if (!IsAbsolutePath(fixedPath))
    {
        if (FileSystem* fileSystem = GetFileSystem())
            fixedPath = fileSystem->GetCurrentDir() + fixedPath;
    }
    fixedPath.Replace("/./", "/");
    return fixedPath.Trimmed();
}

// Records that resource must reload when dependency changes, keyed by the dependency's sanitised
// name. The resource's own name hash is the value, and a duplicate insert is absorbed by the set.
void ResourceCache::StoreResourceDependency(Resource* resource, const String& dependency)
{
    if (!resource || !autoReloadResources_)
        return;

    MutexLock lock(resourceMutex_);
    // Sanitised so that the file name a watcher reports finds the record whatever way it was written.
    const StringHash nameHash(SanitateResourceName(dependency));
    dependentResources_[nameHash].Insert(resource->GetNameHash());
}

// Scans every record, removing this resource, and drops records left empty so that lookups do not
// find stale entries.
void ResourceCache::ResetDependencies(Resource* resource)
{
    if (!resource || !autoReloadResources_)
        return;

    MutexLock lock(resourceMutex_);
    const StringHash nameHash = resource->GetNameHash();
    for (auto it = dependentResources_.Begin(); it != dependentResources_.End();)
    {
        it->second_.Erase(nameHash);
        if (it->second_.Empty())
            it = dependentResources_.Erase(it);
        else
            ++it;
    }
}

void ResourceCache::UpdateResourceGroup(StringHash type)
{
    MutexLock lock(resourceMutex_);
    auto group = resourceGroups_.Find(type);
    if (group == resourceGroups_.End())
        return;
    ResourceGroup& resourceGroup = group->second_;

    // Example: budget 100 with members of 60 (timer 500) and 50 (timer 0) gives a total of 110.
    // The 60 is erased, the next pass counts 50, and the loop stops.
    for (;;)
    {
        unsigned totalSize = 0;
        unsigned oldestTimer = 0;
        auto oldestResource = resourceGroup.resources_.End();
        for (auto it = resourceGroup.resources_.Begin(); it != resourceGroup.resources_.End(); ++it)
        {
            totalSize += it->second_->GetMemoryUse();
            // Restarts the timer of every member held elsewhere, which therefore reads 0.
            const unsigned useTimer = it->second_->GetUseTimer();
            // Only a timer above 0 can be chosen. When every member's timer reads 0, no member is
            // a candidate and the loop ends even over budget.
            if (useTimer > oldestTimer)
            {
                oldestTimer = useTimer;
                oldestResource = it;
            }
        }
        resourceGroup.memoryUse_ = totalSize;

        if (!resourceGroup.memoryBudget_ || resourceGroup.memoryUse_ <= resourceGroup.memoryBudget_ ||
            oldestResource == resourceGroup.resources_.End())
            return;
        // Erasing drops only the cache's reference. A resource held elsewhere lives on, but leaves
        // the cache.
        resourceGroup.resources_.Erase(oldestResource);
    }
}

void ResourceCache::ReleasePackageResources(PackageFile* package, bool force)
{
    MutexLock lock(resourceMutex_);
    HashSet<StringHash> affectedGroups;

    const HashMap<String, PackageEntry>& entries = package->GetEntries();
    for (auto entry = entries.Begin(); entry != entries.End(); ++entry)
    {
        const StringHash nameHash(entry->first_);
        // A name belongs to the first group that holds it.
        for (auto group = resourceGroups_.Begin(); group != resourceGroups_.End(); ++group)
        {
            auto member = group->second_.resources_.Find(nameHash);
            if (member == group->second_.resources_.End())
                continue;
            if (force || IsHeldOnlyByCache(member->second_.Get()))
            {
                group->second_.resources_.Erase(member);
                affectedGroups.Insert(group->first_);
            }
            // The first group holding the name ends the search for that entry, even when the
            // member is kept because it is held elsewhere.
            break;
        }
    }

    // Each touched group is recounted once, after all entries are walked.
    for (const StringHash& type : affectedGroups)
        UpdateResourceGroup(type);
}

void ResourceCache::HandleBeginFrame(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // The size is read again on every step, because a change handler may remove watchers.
    for (unsigned i = 0; i < fileWatchers_.Size(); ++i)
    {
        // Held, as a "FileChanged" handler may remove the directory and its watcher.
        SharedPtr<FileWatcher> watcher = fileWatchers_[i];
        String fileName;
        while (watcher->GetNextChange(fileName))
        {
            // The reload runs before the event, so that handlers see the reloaded resource.
            ReloadResourceWithDependencies(fileName);

            using namespace FileChanged;
            VariantMap& eventData = GetEventDataMap();
            // The file name is the full path, the watched directory joined with the changed file's
            // relative name. The resource name is the relative name alone.
            eventData[P_FILENAME] = watcher->GetPath() + fileName;
            eventData[P_RESOURCENAME] = fileName;
            SendEvent(E_FILECHANGED, eventData);
        }
    }

    // Runs after the watchers on every frame, giving queued background loads
    // finishBackgroundResourcesMs_ to finish on the main thread.
    backgroundLoader_->FinishResources(finishBackgroundResourcesMs_);
}

}
