/*
 * Exercises the resource cache with a fixture that builds a fresh context per test. The context
 * holds a file system, the cache, two test resource types and an event recorder that turns each
 * cache event into a string. Each test writes plain files, or packages built by Package, under a
 * temporary directory and adds them as resource directories or package files. It then checks what
 * the cache returns, what it keeps and which events it sends, draining the recorder with Take
 * between steps. TextResource counts its loads; HolderResource names a TextResource and fetches it
 * as loading ends, so dependency, release and reload order can be observed. ManualClock shifts the
 * platform tick so that eviction order under a memory budget is fixed.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/ResourceCache.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace Morvek;

namespace
{

// A text resource: its memory use is its length; text starting with "corrupt" fails to load.
class TextResource : public Resource
{
    MORVEK_RESOURCE(TextResource, Resource);

public:
    explicit TextResource(Context* context) : Resource(context) {}

    // Reads the whole source into a string, keeps it and reports its byte count as memory use, so
    // the budget tests can reason in bytes: sixty 'x' characters count as 60. A short read fails
    // before the text or memory use change. Otherwise the load succeeds unless the text begins
    // with "corrupt". rfind with start position 0 can only match at index 0, so "not corrupt"
    // would still load.
    bool BeginLoad(Deserializer& source) override
    {
        // Counted before any failure, so a failed load still counts as one attempt. The reload
        // tests compare this number to tell whether the cache really loaded a resource again or
        // served it from memory.
        ++loads_;
        std::string bytes(source.GetSize(), '\0');
        if (source.Read(bytes.data(), source.GetSize()) != source.GetSize())
            return false;
        text_ = bytes;
        SetMemoryUse(static_cast<unsigned>(bytes.size()));
        return bytes.rfind("corrupt", 0) != 0;
    }

    // Holds the last text read even when the load then fails, since it is stored before the
    // "corrupt" check.
    std::string text_;
    int loads_ = 0;
};

// Holds the TextResource its file names, fetched from the cache when loading ends, and records that it
// depends on that file.
class HolderResource : public Resource
{
    MORVEK_RESOURCE(HolderResource, Resource);

public:
    explicit HolderResource(Context* context) : Resource(context) {}

    // Takes the whole file as the name of a TextResource and records it as this resource's only
    // dependency. ResetDependencies first clears whatever an earlier load recorded, so a reload
    // does not keep stale names. The held resource itself is not fetched here but in EndLoad.
    bool BeginLoad(Deserializer& source) override
    {
        ++loads_;
        std::string bytes(source.GetSize(), '\0');
        source.Read(bytes.data(), source.GetSize());
        heldName_ = bytes;
        auto* cache = GetSubsystem<ResourceCache>();
        cache->ResetDependencies(this);
        cache->StoreResourceDependency(this, String(heldName_.c_str()));
        return true;
    }
    // The load fails when the named TextResource cannot be got, so a holder that names a missing
    // or broken file is itself a failed load.
    bool EndLoad() override
    {
        held_ = GetSubsystem<ResourceCache>()->GetResource<TextResource>(String(heldName_.c_str()));
        return held_.NotNull();
    }

    std::string heldName_;
    // A strong reference: while the holder is cached, the text it names has a holder outside the
    // cache, so a non-forced release can only free the text after the holder has gone.
    SharedPtr<TextResource> held_;
    int loads_ = 0;
};

// Records the cache's and the resources' events.
class EventLog : public Object
{
    MORVEK_OBJECT(EventLog, Object);

public:
    // Subscribes one handler to the seven event types the tests look for. Any other event the
    // cache or resources send is not recorded.
    explicit EventLog(Context* context) : Object(context)
    {
        for (StringHash type : {E_RESOURCENOTFOUND, E_UNKNOWNRESOURCETYPE, E_LOADFAILED, E_RELOADSTARTED,
                 E_RELOADFINISHED, E_RELOADFAILED, E_RESOURCEBACKGROUNDLOADED})
            SubscribeToEvent(type, MORVEK_HANDLER(EventLog, Handle));
    }

    // Formats each event as one string holding its name and the one parameter the tests check.
    // Anything not matched by the earlier branches is taken to be a background-load event, the
    // only remaining subscribed type, and its entry ends in "ok" or "failed". Type hashes are read
    // through GetInt, so the tests build expected strings with the same cast to int.
    void Handle(StringHash type, VariantMap& data)
    {
        std::string entry;
        if (type == E_RESOURCENOTFOUND)
            entry = "ResourceNotFound " + std::string(data[ResourceNotFound::P_RESOURCENAME].GetString().CString());
        else if (type == E_UNKNOWNRESOURCETYPE)
            entry = "UnknownResourceType " + std::to_string(data[UnknownResourceType::P_RESOURCETYPE].GetInt());
        else if (type == E_LOADFAILED)
            entry = "LoadFailed " + std::string(data[LoadFailed::P_RESOURCENAME].GetString().CString());
        else if (type == E_RELOADSTARTED)
            entry = "ReloadStarted";
        else if (type == E_RELOADFINISHED)
            entry = "ReloadFinished";
        else if (type == E_RELOADFAILED)
            entry = "ReloadFailed";
        else
            entry = "ResourceBackgroundLoaded " +
                std::string(data[ResourceBackgroundLoaded::P_RESOURCENAME].GetString().CString()) +
                (data[ResourceBackgroundLoaded::P_SUCCESS].GetBool() ? " ok" : " failed");
        entries_.push_back(entry);
    }

    // Returns the entries gathered since the last call and leaves the log empty by swapping with a
    // fresh vector, so each check sees only what the steps since the previous Take sent.
    std::vector<std::string> Take()
    {
        std::vector<std::string> result;
        result.swap(entries_);
        return result;
    }

    std::vector<std::string> entries_;
};

using Strings = std::vector<std::string>;

// Writes uncompressed packages: header, entry table, then the entries' bytes.
std::string U32(uint32_t value)
{
    // Little-endian: lowest byte first, so 0x01020304 becomes the bytes 04 03 02 01.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

// The header is the four magic characters, the entry count and a zero. Each table entry is the
// name, a zero byte and three 32-bit values: absolute data offset, size and a zero. Example: one
// entry "a.txt" holding 3 bytes gives a 12-byte header and a 5+1+12 = 18-byte table, so its data
// starts at offset 30 and the package is 33 bytes. An empty list gives the header alone.
std::string Package(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The whole table must be sized first, because data offsets start after it.
    uint32_t tableSize = 0;
    for (const auto& entry : entries)
        tableSize += static_cast<uint32_t>(entry.first.size() + 1 + 12);
    std::string header = "KPAK" + U32(static_cast<uint32_t>(entries.size())) + U32(0);
    std::string table;
    std::string data;
    uint32_t offset = static_cast<uint32_t>(header.size()) + tableSize;
    for (const auto& entry : entries)
    {
        table += entry.first + '\0' + U32(offset) + U32(static_cast<uint32_t>(entry.second.size())) + U32(0);
        data += entry.second;
        offset += static_cast<uint32_t>(entry.second.size());
    }
    return header + table + data;
}

// Two different lower-case names with the same StringHash, found by a seeded birthday search.
std::pair<std::string, std::string> HashTwins()
{
    // The fixed seed makes every run find the same pair. Each draw is seven random lower-case
    // letters plus ".txt", and the map keeps the last name seen for each hash. The loop ends only
    // when a different name lands on a hash already seen. A draw that repeats an earlier name
    // exactly is not counted as a match and just overwrites the entry.
    std::mt19937 random(12345);
    std::unordered_map<unsigned, std::string> seen;
    for (;;)
    {
        std::string name(7, 'a');
        for (char& c : name)
            c = static_cast<char>('a' + random() % 26);
        name += ".txt";
        const unsigned hash = StringHash(name.c_str()).Value();
        auto it = seen.find(hash);
        if (it != seen.end() && it->second != name)
            return {it->second, name};
        seen[hash] = name;
    }
}

/// The millisecond clock moved by hand, and put back afterwards: which member has gone unused for longest is then
/// the test's to say, however slowly a busy machine runs it.
class ManualClock
{
public:
    // Both constructor and destructor reset the offset to zero, so each test starts on the
    // unshifted clock and leaves no shift behind for later tests.
    ManualClock() { Platform::SetTickOffsetMs(0); }
    ~ManualClock() { Platform::SetTickOffsetMs(0); }
    // Offsets accumulate: Advance(30) then Advance(15) leaves the tick 45 ms ahead of the real
    // clock.
    void Advance(uint32_t ms)
    {
        offset_ += ms;
        Platform::SetTickOffsetMs(offset_);
    }

private:
    uint32_t offset_ = 0;
};

class ResourceCacheTest : public ::testing::Test
{
protected:
    // A new context per test means no resource, directory, package or setting carries over between
    // tests. cache_ is kept as a raw pointer next to its registration, and the log subscribes
    // itself on construction, so it sees every event the tests cause.
    void SetUp() override
    {
        context_ = new Context();
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        context_->RegisterFactory<TextResource>();
        context_->RegisterFactory<HolderResource>();
        log_ = new EventLog(context_);
        // data_ has no trailing slash; tests compare with data_ + "/" because the cache stores
        // directories with one.
        data_ = String((temp_ / "Data").c_str());
    }

    // The log is dropped first, while the context it subscribed through still exists. The cache
    // pointer is only cleared here, never deleted.
    void TearDown() override
    {
        log_.Reset();
        cache_ = nullptr;
        context_.Reset();
    }

    // Writes a file under the temp directory and returns its full path.
    std::string Write(const std::string& name, const std::string& contents) { return temp_.WriteFile(name, contents); }

    // Reads the whole file as text; the file must be non-null.
    String Read(const SharedPtr<File>& file)
    {
        std::string bytes(file->GetSize(), '\0');
        file->Read(bytes.data(), file->GetSize());
        return String(bytes.c_str());
    }

    // Shorthand for a cached TextResource lookup. With events false the cache sends no not-found
    // or load-failed events, as the tests on missing files and failed loads show.
    TextResource* Get(const char* name, bool events = true) { return cache_->GetResource<TextResource>(name, events); }

    MorvekTest::TempDirectory temp_;
    SharedPtr<Context> context_;
    ResourceCache* cache_ = nullptr;
    SharedPtr<EventLog> log_;
    String data_;
};

}

// The defaults a new cache has. SetFinishBackgroundResourcesMs raises any value below 1 to 1, so
// both 0 and -4 read back as 1.
TEST_F(ResourceCacheTest, StartsWithItsDefaults)
{
    EXPECT_EQ(cache_->GetTypeName(), "ResourceCache");
    EXPECT_FALSE(cache_->GetAutoReloadResources());
    EXPECT_FALSE(cache_->GetReturnFailedResources());
    EXPECT_TRUE(cache_->GetSearchPackagesFirst());
    EXPECT_EQ(cache_->GetFinishBackgroundResourcesMs(), 5);
    cache_->SetFinishBackgroundResourcesMs(0);
    EXPECT_EQ(cache_->GetFinishBackgroundResourcesMs(), 1);
    cache_->SetFinishBackgroundResourcesMs(-4);
    EXPECT_EQ(cache_->GetFinishBackgroundResourcesMs(), 1);
    EXPECT_EQ(cache_->GetTotalMemoryUse(), 0u);
    EXPECT_EQ(cache_->GetMemoryUse(TextResource::GetTypeStatic()), 0u);
    EXPECT_EQ(cache_->GetMemoryBudget(TextResource::GetTypeStatic()), 0u);
    EXPECT_EQ(cache_->GetNumBackgroundLoadResources(), 0u);
}

TEST_F(ResourceCacheTest, ResourceDirectoriesAreAbsoluteUniqueAndOrdered)
{
    Write("Data/a.txt", "a");
    Write("Other/a.txt", "other");
    // A directory that does not exist is refused and leaves the list empty.
    EXPECT_FALSE(cache_->AddResourceDir(String((temp_ / "Missing").c_str())));
    EXPECT_TRUE(cache_->GetResourceDirs().Empty());

    ASSERT_TRUE(cache_->AddResourceDir(data_));
    ASSERT_EQ(cache_->GetResourceDirs().Size(), 1u);
    EXPECT_EQ(cache_->GetResourceDirs()[0], data_ + "/");

    // The same directory in other letter case (even where the disk has no such name) is one entry.
    EXPECT_TRUE(cache_->AddResourceDir(data_ + "/"));
    // Writing DATA/x makes that path exist so the add succeeds, yet it still folds into the
    // existing Data entry.
    Write("DATA/x", "");
    EXPECT_TRUE(cache_->AddResourceDir(String((temp_ / "DATA").c_str())));
    EXPECT_EQ(cache_->GetResourceDirs().Size(), 1u);

    // Priority 0 goes in front and wins the search.
    ASSERT_TRUE(cache_->AddResourceDir(String((temp_ / "Other").c_str()), 0));
    ASSERT_EQ(cache_->GetResourceDirs().Size(), 2u);
    EXPECT_EQ(cache_->GetResourceDirs()[0], String((temp_ / "Other/").c_str()));
    // Without packages, directories are searched in list order, so Other, now first, supplies
    // a.txt.
    EXPECT_EQ(Get("a.txt")->text_, "other");

    // Removal matches the directory ignoring case, so OTHER removes Other.
    cache_->RemoveResourceDir(String((temp_ / "OTHER").c_str()));
    ASSERT_EQ(cache_->GetResourceDirs().Size(), 1u);
    // What was loaded from a removed directory stays cached.
    EXPECT_EQ(Get("a.txt")->text_, "other");
    // GetFile searches again, now in Data only, and reads the Data copy while the cached resource
    // keeps the Other text.
    EXPECT_EQ(Read(cache_->GetFile("a.txt")), "a");
}

// Changes the process's working directory. All results are first copied into locals and the
// previous directory is restored before any EXPECT runs, so checks on the results cannot be
// affected by the temporary directory.
TEST_F(ResourceCacheTest, RelativeDirectoriesStartAtTheCurrentDirectory)
{
    Write("Data/Textures/Ramp.png", "ramp");
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(temp_.Path().c_str()), 0);
    // A fresh file system finds the program directory here, where "Data" is.
    context_->RegisterSubsystem(new FileSystem(context_));

    const bool added = cache_->AddResourceDir("./Data");
    const String dir = added ? cache_->GetResourceDirs()[0] : String();
    // Both the name spelled with the directory's relative prefix and the absolute spelling lose
    // the resource directory, leaving Textures/Ramp.png.
    const String relative = cache_->SanitateResourceName("Data/Textures/Ramp.png");
    const String absolute = cache_->SanitateResourceName(data_ + "/Textures/Ramp.png");
    ASSERT_EQ(chdir(previous), 0);

    EXPECT_TRUE(added);
    EXPECT_EQ(dir, data_ + "/");
    EXPECT_EQ(relative, "Textures/Ramp.png");
    EXPECT_EQ(absolute, "Textures/Ramp.png");
}

TEST_F(ResourceCacheTest, SpellingsOfOneNameGiveOneResource)
{
    Write("Data/Textures/Ramp.png", "ramp");
    ASSERT_TRUE(cache_->AddResourceDir(data_));

    TextResource* first = Get("Textures/Ramp.png");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), "Textures/Ramp.png");
    // Backslashes, leading ./ and ../, surrounding whitespace, other letter case and mixed forms
    // must all reach the cached object.
    const char* spellings[] = {
        "Textures\\Ramp.png",
        "./Textures/Ramp.png",
        "../Textures/Ramp.png",
        " Textures/Ramp.png\t",
        "textures/RAMP.png",
        ".\\..\\Textures\\Ramp.png",
    };
    for (const char* spelling : spellings)
    {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(Get(spelling), first);
    }
    // Absolute paths inside the resource directory, with either separator, also reach the same
    // object.
    EXPECT_EQ(Get((data_ + "/Textures/Ramp.png").CString()), first);
    EXPECT_EQ(Get((data_ + "\\Textures\\Ramp.png").CString()), first);
    // One load in total proves every later lookup was served from the cache, and the empty log
    // shows none of them failed.
    EXPECT_EQ(first->loads_, 1);
    EXPECT_TRUE(log_->Take().empty());
}

TEST_F(ResourceCacheTest, SanitisingTable)
{
    Write("Data/x", "");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    // Each pair is an input and its expected sanitised name. A name outside any resource
    // directory, such as Other/Box.mdl, is kept as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"Models\\Box.mdl", "Models/Box.mdl"},
        {"../../Models/Box.mdl", "Models/Box.mdl"},
        {"Models/./Box.mdl", "Models/Box.mdl"},
        // One pass each: "....//" loses "../" to leave "../", which then loses "./".
        {"....//Box.mdl", ".Box.mdl"},
        {"  Box.mdl  ", "Box.mdl"},
        {"./././", ""},
        {"", ""},
        {"Other/Box.mdl", "Other/Box.mdl"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cache_->SanitateResourceName(c.first), c.second) << c.first;
    EXPECT_EQ(cache_->SanitateResourceName(data_ + "/Models/Box.mdl"), "Models/Box.mdl");
    // The resource directory prefix is stripped even when written in capitals.
    EXPECT_EQ(cache_->SanitateResourceName(data_.ToUpper() + "/Models/Box.mdl"), "Models/Box.mdl");
}

TEST_F(ResourceCacheTest, EmptyNamesGiveNothingAndSendNothing)
{
    Write("Data/a.txt", "a");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    // Names that sanitise to nothing give null quietly from GetResource: no ResourceNotFound is
    // sent.
    EXPECT_EQ(Get(""), nullptr);
    EXPECT_EQ(Get("./././"), nullptr);
    EXPECT_EQ(Get("../"), nullptr);
    EXPECT_TRUE(log_->Take().empty());
    EXPECT_FALSE(cache_->Exists("./"));
    EXPECT_FALSE(cache_->GetTempResource<TextResource>("./"));
    EXPECT_FALSE(cache_->BackgroundLoadResource<TextResource>("./"));
    // GetFile reports the name as passed when sanitising leaves nothing.
    EXPECT_FALSE(cache_->GetFile("./"));
    // Exists, GetTempResource and BackgroundLoadResource also refuse the empty name with no event;
    // only GetFile sent one.
    EXPECT_EQ(log_->Take(), Strings{"ResourceNotFound ./"});
}

TEST_F(ResourceCacheTest, MissingFilesAndUnknownTypesAreReported)
{
    Write("Data/a.txt", "a");
    ASSERT_TRUE(cache_->AddResourceDir(data_));

    EXPECT_EQ(Get("Missing\\b.txt"), nullptr);
    // The event carries the sanitised name, with the backslash turned into a slash.
    EXPECT_EQ(log_->Take(), Strings{"ResourceNotFound Missing/b.txt"});
    EXPECT_EQ(Get("Missing\\b.txt", false), nullptr);
    EXPECT_TRUE(log_->Take().empty());

    const StringHash unknown("NoSuchType");
    // An unregistered type hash gives null and an UnknownResourceType event whose value is the
    // hash read as an int.
    EXPECT_EQ(cache_->GetResource(unknown, "a.txt"), nullptr);
    // A registered type that is no resource is refused the same way.
    context_->RegisterFactory<EventLog>();
    EXPECT_EQ(cache_->GetResource(EventLog::GetTypeStatic(), "a.txt"), nullptr);
    EXPECT_EQ(log_->Take(),
        (Strings{"UnknownResourceType " + std::to_string(static_cast<int>(unknown.Value())),
            "UnknownResourceType " + std::to_string(static_cast<int>(EventLog::GetTypeStatic().Value()))}));
    // Events off: the same refusal, but silent.
    EXPECT_EQ(cache_->GetResource(unknown, "a.txt", false), nullptr);
    EXPECT_TRUE(log_->Take().empty());
    // Neither failure leaves anything in the cache.
    EXPECT_TRUE(cache_->GetAllResources().Empty());
}

TEST_F(ResourceCacheTest, FailedLoadsAreNotCachedUnlessAskedFor)
{
    Write("Data/bad.txt", "corrupt data");
    ASSERT_TRUE(cache_->AddResourceDir(data_));

    // A failed load sends LoadFailed and caches nothing. The second attempt, with events off,
    // sends nothing at all.
    EXPECT_EQ(Get("bad.txt"), nullptr);
    EXPECT_EQ(Get("bad.txt", false), nullptr);
    EXPECT_EQ(log_->Take(), Strings{"LoadFailed bad.txt"});
    EXPECT_EQ(cache_->FindResource(TextResource::GetTypeStatic(), "bad.txt"), nullptr);

    // Once failed resources are returned, the next request loads again, fails, sends the event and
    // keeps the failed object in the cache.
    cache_->SetReturnFailedResources(true);
    TextResource* failed = Get("bad.txt");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(log_->Take(), Strings{"LoadFailed bad.txt"});
    // Served from the cache from now on, without another attempt.
    EXPECT_EQ(Get("bad.txt"), failed);
    EXPECT_EQ(failed->loads_, 1);
    EXPECT_TRUE(log_->Take().empty());
}

TEST_F(ResourceCacheTest, PackagesComeFirstInPriorityOrder)
{
    Write("Data/Shared.txt", "directory");
    Write("Data/DirOnly.txt", "dir only");
    // One.pak and Two.pak both hold Shared.txt, Two under other letter case; Empty.pak has no
    // entries.
    Write("One.pak", Package({{"Shared.txt", "one"}, {"OneOnly.txt", "one only"}}));
    Write("Two.pak", Package({{"shared.TXT", "two"}}));
    Write("Empty.pak", Package({}));
    ASSERT_TRUE(cache_->AddResourceDir(data_));

    // Refused: a package with no entries, a missing file, a null pointer, and a plain text file
    // that is no package.
    EXPECT_FALSE(cache_->AddPackageFile(String((temp_ / "Empty.pak").c_str())));
    EXPECT_FALSE(cache_->AddPackageFile(String((temp_ / "None.pak").c_str())));
    EXPECT_FALSE(cache_->AddPackageFile(static_cast<PackageFile*>(nullptr)));
    EXPECT_FALSE(cache_->AddPackageFile(String((temp_ / "Data/Shared.txt").c_str())));
    ASSERT_TRUE(cache_->AddPackageFile(String((temp_ / "One.pak").c_str())));
    // Packages are searched before directories by default, so One's copy beats the directory's.
    EXPECT_EQ(Read(cache_->GetFile("Shared.txt")), "one");
    // Priority 0 puts Two ahead of One. Its shared.TXT entry answers Shared.txt ignoring case, and
    // the returned file keeps the requested spelling.
    ASSERT_TRUE(cache_->AddPackageFile(String((temp_ / "Two.pak").c_str()), 0));
    ASSERT_EQ(cache_->GetPackageFiles().Size(), 2u);

    SharedPtr<File> file = cache_->GetFile("Shared.txt");
    EXPECT_EQ(Read(file), "two");
    EXPECT_EQ(file->GetName(), "Shared.txt");
    EXPECT_TRUE(file->IsPackaged());
    // Names that exist in only one place are found wherever they are, in a package or in a
    // directory.
    EXPECT_EQ(Read(cache_->GetFile("OneOnly.txt")), "one only");
    EXPECT_EQ(Read(cache_->GetFile("DirOnly.txt")), "dir only");

    // Directories first: the directory's file wins, but Exists still asks the packages first.
    cache_->SetSearchPackagesFirst(false);
    file = cache_->GetFile("Shared.txt");
    EXPECT_EQ(Read(file), "directory");
    EXPECT_EQ(file->GetName(), "Shared.txt");
    EXPECT_FALSE(file->IsPackaged());
    EXPECT_EQ(Read(cache_->GetFile("OneOnly.txt")), "one only");
    EXPECT_TRUE(cache_->Exists("OneOnly.txt"));
    EXPECT_TRUE(cache_->Exists("oneonly.txt"));
    EXPECT_TRUE(cache_->Exists("DirOnly.txt"));
    EXPECT_FALSE(cache_->Exists("Nothing.txt"));
    EXPECT_TRUE(log_->Take().empty());
}

TEST_F(ResourceCacheTest, AbsolutePathsAreTriedAfterTheDirectories)
{
    const std::string outside = Write("Outside/Shared.txt", "outside");
    Write("Data/a.txt", "a");
    // An entry named like the absolute path competes with the file on disk.
    Write("Only.pak", Package({{outside, "package"}}));
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    ASSERT_TRUE(cache_->AddPackageFile(String((temp_ / "Only.pak").c_str())));

    // With packages first, the entry named by the absolute path wins. With directories first, the
    // resource directories miss and the absolute path is then opened on disk.
    EXPECT_EQ(Read(cache_->GetFile(outside.c_str())), "package");
    cache_->SetSearchPackagesFirst(false);
    EXPECT_EQ(Read(cache_->GetFile(outside.c_str())), "outside");
    EXPECT_TRUE(cache_->Exists(outside.c_str()));
    // Never a resource file name: those come from the resource directories only.
    EXPECT_EQ(cache_->GetResourceFileName(outside.c_str()), "");
}

TEST_F(ResourceCacheTest, LetterCaseFallsBackPerComponent)
{
    Write("Data/Textures/Stone.PNG", "stone");
    Write("Data/Mixed/a.txt", "lower");
    Write("Data/Mixed/A.txt", "upper");
    Write("Data/Other/File.txt", "x");
    ASSERT_TRUE(cache_->AddResourceDir(data_));

    SharedPtr<File> file = cache_->GetFile("textures/stone.png");
    ASSERT_TRUE(file);
    EXPECT_EQ(Read(file), "stone");
    // The file keeps the requested spelling, not the spelling on disk.
    EXPECT_EQ(file->GetName(), "textures/stone.png");
    // The exact name wins over one that differs in case.
    EXPECT_EQ(Read(cache_->GetFile("Mixed/A.txt")), "upper");
    EXPECT_EQ(Read(cache_->GetFile("Mixed/a.txt")), "lower");
    // Neither exact: the first name in byte order wins.
    EXPECT_EQ(Read(cache_->GetFile("MIXED/a.TXT")), "upper");
    EXPECT_TRUE(cache_->Exists("TEXTURES/STONE.png"));
    // GetResourceFileName returns the full path with the disk's own spelling.
    EXPECT_EQ(cache_->GetResourceFileName("TEXTURES\\stone.png"), data_ + "/Textures/Stone.PNG");
    // A directory is never taken for a file, nor a file for a directory.
    EXPECT_FALSE(cache_->Exists("textures"));
    EXPECT_FALSE(cache_->Exists("other/file.txt/x"));
    EXPECT_FALSE(cache_->GetFile("Textures/Stone.png/", false));
    // Names and hashes ignore case: both spellings are one resource.
    EXPECT_EQ(Get("Textures/Stone.PNG"), Get("TEXTURES/stone.png"));
}

TEST_F(ResourceCacheTest, ExactNamesInLaterDirectoriesWinOverCaseMatches)
{
    Write("Data/readme.txt", "first, other case");
    Write("Later/README.txt", "later, exact");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    ASSERT_TRUE(cache_->AddResourceDir(String((temp_ / "Later").c_str())));
    EXPECT_EQ(Read(cache_->GetFile("README.txt")), "later, exact");
    EXPECT_EQ(Read(cache_->GetFile("Readme.txt")), "first, other case");
}

TEST_F(ResourceCacheTest, ResourceFileNamesComeFromDirectoriesOnly)
{
    Write("Data/Textures/A.png", "a");
    Write("Pack.pak", Package({{"Textures/B.png", "b"}}));
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    ASSERT_TRUE(cache_->AddPackageFile(String((temp_ / "Pack.pak").c_str())));

    // Only a file found in a resource directory has a file name.
    EXPECT_EQ(cache_->GetResourceFileName("Textures/A.png"), data_ + "/Textures/A.png");
    // Any spelling that loads the resource finds its file.
    EXPECT_EQ(cache_->GetResourceFileName("Textures\\A.png"), data_ + "/Textures/A.png");
    EXPECT_EQ(cache_->GetResourceFileName("./Textures/A.png"), data_ + "/Textures/A.png");
    // B.png lives only in the package, so no file name is returned even though Exists finds it.
    EXPECT_EQ(cache_->GetResourceFileName("Textures/B.png"), "");
    EXPECT_TRUE(cache_->Exists("Textures/B.png"));
}

TEST_F(ResourceCacheTest, ReleaseTakesTheSameSpellingsAsGetResource)
{
    Write("Data/Textures/A.png", "a");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    const StringHash type = TextResource::GetTypeStatic();

    // Each pass loads the resource again and then releases it under another spelling, which must
    // still find the cached entry.
    for (const char* spelling : {"Textures\\A.png", "./Textures/A.png", "textures/a.PNG"})
    {
        SCOPED_TRACE(spelling);
        ASSERT_NE(Get("Textures/A.png"), nullptr);
        cache_->ReleaseResource(type, spelling);
        EXPECT_EQ(cache_->FindResource(type, "Textures/A.png"), nullptr);
    }
}

TEST_F(ResourceCacheTest, ReleasingSparesResourcesHeldElsewhere)
{
    Write("Data/Textures/Wall.png", "wall");
    Write("Data/Textures/Floor.png", "floor");
    Write("Data/Materials/Wall.mat", "Textures/Wall.png");
    Write("Data/Other.txt", "other");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    const StringHash textType = TextResource::GetTypeStatic();
    const StringHash holderType = HolderResource::GetTypeStatic();

    // Loads the material, which in turn caches Textures/Wall.png through HolderResource, plus two
    // plain texts. ASSERTs inside a lambda leave only the lambda, not the test.
    auto loadAll = [&]() {
        ASSERT_NE(cache_->GetResource<HolderResource>("Materials/Wall.mat"), nullptr);
        ASSERT_NE(Get("Textures/Floor.png"), nullptr);
        ASSERT_NE(Get("Other.txt"), nullptr);
    };
    loadAll();
    // Other.txt gets a strong outside reference; Floor gets only a weak one.
    SharedPtr<TextResource> held(Get("Other.txt"));
    WeakPtr<TextResource> watched(Get("Textures/Floor.png"));

    // Not forced: the material goes, then in the second sweep the texture only it held.
    cache_->ReleaseAllResources();
    EXPECT_EQ(cache_->FindResource(holderType, "Materials/Wall.mat"), nullptr);
    EXPECT_EQ(cache_->FindResource(textType, "Textures/Wall.png"), nullptr);
    EXPECT_EQ(cache_->FindResource(textType, "Other.txt"), held.Get());
    // A weak pointer counts as a holder too.
    EXPECT_NE(cache_->FindResource(textType, "Textures/Floor.png"), nullptr);

    watched.Reset();
    // With the weak pointer gone, releasing the TextResource group drops Floor, while Other stays
    // because it is still held.
    cache_->ReleaseResources(textType);
    EXPECT_EQ(cache_->FindResource(textType, "Textures/Floor.png"), nullptr);
    EXPECT_EQ(cache_->FindResource(textType, "Other.txt"), held.Get());

    loadAll();
    // Partial names are case-sensitive.
    cache_->ReleaseResources(textType, "textures");
    EXPECT_NE(cache_->FindResource(textType, "Textures/Floor.png"), nullptr);
    cache_->ReleaseResources(textType, "Textures\\Fl");
    EXPECT_EQ(cache_->FindResource(textType, "Textures/Floor.png"), nullptr);
    // Without a type, every group is searched: both the material and its texture contain Wall and
    // both go.
    cache_->ReleaseResources("Wall");
    EXPECT_EQ(cache_->FindResource(holderType, "Materials/Wall.mat"), nullptr);
    EXPECT_EQ(cache_->FindResource(textType, "Textures/Wall.png"), nullptr);

    loadAll();
    // A forced release drops everything, held or not. The outside reference still reads its text,
    // and total memory returns to zero.
    cache_->ReleaseAllResources(true);
    EXPECT_EQ(cache_->FindResource(textType, "Other.txt"), nullptr);
    EXPECT_EQ(cache_->FindResource(holderType, "Materials/Wall.mat"), nullptr);
    EXPECT_EQ(held->text_, "other");
    EXPECT_EQ(cache_->GetTotalMemoryUse(), 0u);
}

TEST_F(ResourceCacheTest, ForcedReleaseOfOneResourceTakesItFromHolders)
{
    Write("Data/a.txt", "a");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    // The test's SharedPtr holds the resource, so the first, non-forced release leaves it cached.
    SharedPtr<TextResource> held(Get("a.txt"));
    cache_->ReleaseResource(TextResource::GetTypeStatic(), "a.txt");
    EXPECT_EQ(cache_->FindResource(TextResource::GetTypeStatic(), "a.txt"), held.Get());
    cache_->ReleaseResource(TextResource::GetTypeStatic(), "a.txt", true);
    EXPECT_EQ(cache_->FindResource(TextResource::GetTypeStatic(), "a.txt"), nullptr);
    // After a forced release the test's pointer is the only reference left, and the next Get loads
    // a new object.
    EXPECT_EQ(held->Refs(), 1);
    EXPECT_NE(Get("a.txt"), held.Get());
}

TEST_F(ResourceCacheTest, MemoryBudgetEvictsTheLongestUnused)
{
    const std::string sixty(60, 'x');
    for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"})
        Write(std::string("Data/") + name, sixty);
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    const StringHash type = TextResource::GetTypeStatic();
    // a is loaded at 0 ms, b at 30 ms, c at 45 ms, each 60 bytes: 180 in all. A budget of 130
    // needs one eviction (a, leaving 120). A budget of 100 needs two (a then b, leaving 60). A
    // budget of 0 means none.
    ManualClock clock;

    struct Case
    {
        unsigned budget;
        Strings kept;
    };
    const Case cases[] = {
        // Both older members must go, the longer unused first; the new one stays.
        {100, {"c.txt"}},
        // One eviction is enough: the member unused for longest goes.
        {130, {"b.txt", "c.txt"}},
        // No budget, no eviction.
        {0, {"a.txt", "b.txt", "c.txt"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.budget);
        // A forced release empties the group so each case starts with nothing loaded. The clock
        // keeps running across cases; only the relative ages matter.
        cache_->ReleaseAllResources(true);
        cache_->SetMemoryBudget(type, c.budget);
        ASSERT_NE(Get("a.txt"), nullptr);
        clock.Advance(30);
        ASSERT_NE(Get("b.txt"), nullptr);
        clock.Advance(15);
        ASSERT_NE(Get("c.txt"), nullptr);
        PODVector<TextResource*> members;
        cache_->GetResources(members);
        Strings kept;
        for (TextResource* member : members)
            kept.push_back(member->GetName().CString());
        EXPECT_EQ(kept, c.kept);
        // The group's use and the total match, since TextResource is the only group loaded.
        EXPECT_EQ(cache_->GetMemoryUse(type), 60u * c.kept.size());
        EXPECT_EQ(cache_->GetTotalMemoryUse(), 60u * c.kept.size());
    }
}

TEST_F(ResourceCacheTest, MemoryBudgetSparesHeldMembersAndWaitsForAnUpdate)
{
    const std::string sixty(60, 'x');
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        Write(std::string("Data/") + name, sixty);
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    const StringHash type = TextResource::GetTypeStatic();
    ManualClock clock;

    SharedPtr<TextResource> a(Get("a.txt"));
    SharedPtr<TextResource> b(Get("b.txt"));
    clock.Advance(20);
    // The budget is set while two held members already use 120 bytes, more than 100.
    cache_->SetMemoryBudget(type, 100);
    EXPECT_EQ(cache_->GetMemoryBudget(type), 100u);
    // The budget takes effect at the group's next update; held members are never evicted.
    EXPECT_EQ(cache_->GetMemoryUse(type), 120u);
    // Held through the rest: the timers of unheld members restart in hash order within one
    // millisecond tick, so which of three unheld members goes first is not ours to predict.
    SharedPtr<TextResource> c(Get("c.txt"));
    ASSERT_TRUE(c);
    EXPECT_EQ(cache_->GetMemoryUse(type), 180u);
    EXPECT_NE(cache_->FindResource(type, "a.txt"), nullptr);
    EXPECT_NE(cache_->FindResource(type, "b.txt"), nullptr);

    // Once let go, the next update evicts them.
    a.Reset();
    b.Reset();
    clock.Advance(20);
    // Releasing a name that is not cached changes nothing: use stays 180.
    cache_->ReleaseResource(type, "none.txt");
    EXPECT_EQ(cache_->GetMemoryUse(type), 180u);
    SharedPtr<TextResource> manual(new TextResource(context_));
    manual->SetName("manual");
    manual->SetMemoryUse(10);
    ASSERT_TRUE(cache_->AddManualResource(manual));
    // Adding the manual resource is an update: 190 bytes is over budget, so the unheld a and b go,
    // leaving c's 60 plus the manual 10.
    EXPECT_EQ(cache_->GetMemoryUse(type), 70u);
    EXPECT_EQ(cache_->FindResource(type, "a.txt"), nullptr);
    EXPECT_EQ(cache_->FindResource(type, "b.txt"), nullptr);
    EXPECT_EQ(cache_->FindResource(type, "c.txt"), c.Get());
}

TEST_F(ResourceCacheTest, ManualResourcesAndLookups)
{
    SharedPtr<TextResource> unnamed(new TextResource(context_));
    // An unnamed resource and null are both refused.
    EXPECT_FALSE(cache_->AddManualResource(unnamed));
    EXPECT_FALSE(cache_->AddManualResource(nullptr));

    TextResource* manual = new TextResource(context_);
    manual->SetName("Made/In/Code");
    EXPECT_TRUE(cache_->AddManualResource(manual));
    // The cache keeps the only reference.
    EXPECT_EQ(manual->Refs(), 1);
    // Lookup ignores case. FindResource without a type searches all groups; with the wrong type it
    // finds nothing.
    EXPECT_EQ(Get("made/in/code"), manual);
    EXPECT_EQ(cache_->FindResource("Made/In/Code"), manual);
    EXPECT_EQ(cache_->FindResource(HolderResource::GetTypeStatic(), "Made/In/Code"), nullptr);
    EXPECT_EQ(cache_->FindResource("Nothing"), nullptr);
    PODVector<Resource*> members;
    cache_->GetResources(members, HolderResource::GetTypeStatic());
    EXPECT_TRUE(members.Empty());
}

TEST_F(ResourceCacheTest, NamesWithEqualHashesShareOneSlot)
{
    const auto twins = HashTwins();
    ASSERT_EQ(StringHash(twins.first.c_str()), StringHash(twins.second.c_str()));
    Write("Data/" + twins.first, "first");
    Write("Data/" + twins.second, "second");
    ASSERT_TRUE(cache_->AddResourceDir(data_));

    // Resources are keyed by name hash, so the second twin name returns the first twin's object
    // without reading its file.
    TextResource* first = Get(twins.first.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Get(twins.second.c_str()), first);

    // GetTempResource bypasses the cache and does read the second file. Adding that object
    // manually then takes the shared slot, leaving one member.
    SharedPtr<TextResource> second = cache_->GetTempResource<TextResource>(twins.second.c_str());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text_, "second");
    ASSERT_TRUE(cache_->AddManualResource(second));
    EXPECT_EQ(Get(twins.first.c_str()), second.Get());
    PODVector<TextResource*> members;
    cache_->GetResources(members);
    EXPECT_EQ(members.Size(), 1u);
}

TEST_F(ResourceCacheTest, TempResourcesAreNeverCached)
{
    Write("Data/a.txt", "a");
    Write("Data/bad.txt", "corrupt");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    cache_->SetReturnFailedResources(true);

    SharedPtr<TextResource> temp = cache_->GetTempResource<TextResource>(".\\a.txt");
    ASSERT_TRUE(temp);
    // Refs of 1: only temp holds it, so the cache kept no reference.
    EXPECT_EQ(temp->Refs(), 1);
    EXPECT_EQ(temp->GetName(), "a.txt");
    EXPECT_EQ(cache_->FindResource(TextResource::GetTypeStatic(), "a.txt"), nullptr);
    // A second temporary load gives a new object.
    EXPECT_NE(cache_->GetTempResource<TextResource>("a.txt"), temp);

    // Failures give null whatever returnFailedResources says.
    EXPECT_FALSE(cache_->GetTempResource<TextResource>("bad.txt"));
    EXPECT_FALSE(cache_->GetTempResource<TextResource>("none.txt"));
    EXPECT_FALSE(cache_->LoadUncachedResource("NoSuchType", "a.txt"));
    // The three failures send one event each, in call order.
    EXPECT_EQ(log_->Take(),
        (Strings{"LoadFailed bad.txt", "ResourceNotFound none.txt",
            "UnknownResourceType " + std::to_string(static_cast<int>(StringHash("NoSuchType").Value()))}));
    EXPECT_TRUE(cache_->GetAllResources().Empty());
}

TEST_F(ResourceCacheTest, ReloadKeepsTheResourceWhateverHappens)
{
    const std::string path = Write("Data/a.txt", "first");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    TextResource* resource = Get("a.txt");
    ASSERT_NE(resource, nullptr);

    // Null is refused, with no events.
    EXPECT_FALSE(cache_->ReloadResource(nullptr));
    Write("Data/a.txt", "second, longer");
    EXPECT_TRUE(cache_->ReloadResource(resource));
    EXPECT_EQ(resource->text_, "second, longer");
    // Memory use follows the new text: "second, longer" is 14 bytes.
    EXPECT_EQ(cache_->GetMemoryUse(TextResource::GetTypeStatic()), 14u);
    EXPECT_EQ(log_->Take(), (Strings{"ReloadStarted", "ReloadFinished"}));

    Write("Data/a.txt", "corrupt now");
    EXPECT_FALSE(cache_->ReloadResource(resource));
    EXPECT_EQ(log_->Take(), (Strings{"ReloadStarted", "ReloadFailed"}));

    // With the file deleted, the reload sends ResourceNotFound between started and failed. In
    // every case the cached object stays the one Get returns.
    ASSERT_EQ(unlink(path.c_str()), 0);
    EXPECT_FALSE(cache_->ReloadResource(resource));
    EXPECT_EQ(log_->Take(), (Strings{"ReloadStarted", "ResourceNotFound a.txt", "ReloadFailed"}));
    EXPECT_EQ(Get("a.txt"), resource);
}

TEST_F(ResourceCacheTest, ReloadsFollowRecordedDependencies)
{
    Write("Data/Base.xml", "base");
    Write("Data/Plain.txt", "plain");
    Write("Data/FromXml.mat", "Base.xml");
    Write("Data/FromPlain.mat", "Plain.txt");
    ASSERT_TRUE(cache_->AddResourceDir(data_));

    // Without auto reload nothing is recorded.
    auto* ignored = cache_->GetResource<HolderResource>("FromXml.mat");
    ASSERT_NE(ignored, nullptr);
    cache_->ReloadResourceWithDependencies("Base.xml");
    EXPECT_EQ(ignored->loads_, 1);
    // Forced release clears these objects so the auto-reload pass starts afresh.
    cache_->ReleaseAllResources(true);

    cache_->SetAutoReloadResources(true);
    EXPECT_TRUE(cache_->GetAutoReloadResources());
    auto* fromXml = cache_->GetResource<HolderResource>("FromXml.mat");
    auto* fromPlain = cache_->GetResource<HolderResource>("FromPlain.mat");
    ASSERT_NE(fromXml, nullptr);
    ASSERT_NE(fromPlain, nullptr);

    // An XML document reloads with the resources that read it, under any spelling of its name.
    cache_->ReloadResourceWithDependencies(".\\Base.xml");
    // Base.xml, loaded through the holder, reloads once, and so does the holder that recorded it.
    EXPECT_EQ(Get("Base.xml")->loads_, 2);
    EXPECT_EQ(fromXml->loads_, 2);
    // Other files reload alone while they are cached...
    cache_->ReloadResourceWithDependencies("Plain.txt");
    EXPECT_EQ(Get("Plain.txt")->loads_, 2);
    EXPECT_EQ(fromPlain->loads_, 1);
    // ...and reload their dependents when they are not.
    cache_->ReleaseResource(TextResource::GetTypeStatic(), "Plain.txt", true);
    cache_->ReloadResourceWithDependencies("Plain.txt");
    EXPECT_EQ(fromPlain->loads_, 2);

    // Reset forgets a resource's records.
    cache_->ResetDependencies(fromXml);
    cache_->ReloadResourceWithDependencies("Base.xml");
    EXPECT_EQ(fromXml->loads_, 2);
    cache_->SetAutoReloadResources(false);
    EXPECT_FALSE(cache_->GetAutoReloadResources());
}

TEST_F(ResourceCacheTest, RemovingAPackageReleasesItsResources)
{
    Write("Data/x", "");
    Write("Pack.pak", Package({{"Textures/A.png", "a"}, {"Textures/B.png", "b"}, {"Scripts/C.as", "c"}}));
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    ASSERT_TRUE(cache_->AddPackageFile(String((temp_ / "Pack.pak").c_str())));
    ASSERT_NE(Get("Textures/A.png"), nullptr);
    SharedPtr<TextResource> held(Get("Textures/B.png"));
    ASSERT_NE(Get("Scripts/C.as"), nullptr);

    // Matched by file name and extension, ignoring case and directory.
    cache_->RemovePackageFile("elsewhere/PACK.PAK");
    // Removal frees the unheld resources loaded from the package; B, still held by the test,
    // stays.
    EXPECT_TRUE(cache_->GetPackageFiles().Empty());
    EXPECT_EQ(cache_->FindResource(TextResource::GetTypeStatic(), "Textures/A.png"), nullptr);
    EXPECT_EQ(cache_->FindResource(TextResource::GetTypeStatic(), "Textures/B.png"), held.Get());
    EXPECT_EQ(cache_->FindResource(TextResource::GetTypeStatic(), "Scripts/C.as"), nullptr);

    ASSERT_TRUE(cache_->AddPackageFile(String((temp_ / "Pack.pak").c_str())));
    SharedPtr<PackageFile> package = cache_->GetPackageFiles()[0];
    // With both flags true, even the held B is dropped.
    cache_->RemovePackageFile(package.Get(), true, true);
    EXPECT_EQ(cache_->FindResource(TextResource::GetTypeStatic(), "Textures/B.png"), nullptr);

    ASSERT_TRUE(cache_->AddPackageFile(package.Get()));
    ASSERT_NE(Get("Textures/A.png"), nullptr);
    // With false, the package leaves the list but its resources stay cached.
    cache_->RemovePackageFile(package.Get(), false);
    EXPECT_TRUE(cache_->GetPackageFiles().Empty());
    EXPECT_NE(cache_->FindResource(TextResource::GetTypeStatic(), "Textures/A.png"), nullptr);
    cache_->RemovePackageFile(package.Get());
}

TEST_F(ResourceCacheTest, PreferredResourceDirectory)
{
    Write("Game/Data/Textures/x", "");
    Write("Game/Data/Sub/y", "");
    Write("Plain/z", "");
    const String game((temp_ / "Game/Data").c_str());
    // Game/Data, which has a Textures subfolder, is preferred both for itself and for its Sub
    // child. Plain is returned as given, with a slash added.
    EXPECT_EQ(cache_->GetPreferredResourceDir(game), game + "/");
    EXPECT_EQ(cache_->GetPreferredResourceDir(game + "/Sub"), game + "/");
    EXPECT_EQ(cache_->GetPreferredResourceDir(String((temp_ / "Plain").c_str())), String((temp_ / "Plain/").c_str()));
}

TEST_F(ResourceCacheTest, DirectoryNamesAreSanitised)
{
    // Directory names are trimmed, lose ./ parts, turn backslashes into slashes and gain a
    // trailing slash.
    EXPECT_EQ(cache_->SanitateResourceDirName(" /a/./b\\c "), "/a/b/c/");
    const String current = context_->GetSubsystem<FileSystem>()->GetCurrentDir();
    // A relative name is prefixed with the current directory, which already ends in a slash.
    EXPECT_EQ(cache_->SanitateResourceDirName("rel/./dir"), current + "rel/dir/");
}

TEST_F(ResourceCacheTest, BackgroundLoadIsFinishedWhenAskedFor)
{
    Write("Data/a.txt", "a");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    // The load is queued and reported as accepted.
    EXPECT_TRUE(cache_->BackgroundLoadResource<TextResource>("a.txt"));
    // Asking for the resource while it is queued completes the load at once, which sends the
    // background-loaded event.
    EXPECT_NE(cache_->GetResource<TextResource>("a.txt"), nullptr);
    EXPECT_EQ(log_->Take(), Strings{"ResourceBackgroundLoaded a.txt ok"});
    EXPECT_NE(cache_->FindResource(TextResource::GetTypeStatic(), "a.txt"), nullptr);
    // Already cached: nothing to queue.
    EXPECT_FALSE(cache_->BackgroundLoadResource<TextResource>("a.txt"));
}

// A separate fixture name for the threaded test; it adds nothing to the base fixture.
class ResourceCacheThreaded : public ResourceCacheTest
{
};

TEST_F(ResourceCacheThreaded, OtherThreadsGetNoCachedResourcesButMayReadFiles)
{
    Write("Data/a.txt", "a");
    ASSERT_TRUE(cache_->AddResourceDir(data_));
    // Starts as a non-null sentinel, so a null result proves the worker's call really returned
    // null.
    Resource* fromThread = reinterpret_cast<Resource*>(1);
    SharedPtr<File> file;
    SharedPtr<TextResource> temp;
    bool exists = false;
    // The worker writes only through captured references. join orders those writes before the
    // checks below.
    std::thread worker([&]() {
        fromThread = cache_->GetResource<TextResource>("a.txt");
        file = cache_->GetFile("missing.txt");
        temp = cache_->GetTempResource<TextResource>("a.txt");
        exists = cache_->Exists("a.txt");
    });
    worker.join();
    // From another thread, GetResource gives null and caches nothing, and a missing file gives
    // null silently. Temporary loads and Exists still work.
    EXPECT_EQ(fromThread, nullptr);
    EXPECT_FALSE(file);
    ASSERT_TRUE(temp);
    EXPECT_EQ(temp->text_, "a");
    EXPECT_TRUE(exists);
    EXPECT_TRUE(cache_->GetAllResources().Empty());
    // Nothing is sent from another thread.
    EXPECT_TRUE(log_->Take().empty());
}

TEST_F(ResourceCacheTest, RegistersTheLibrarysResourceFactories)
{
    // After SetUp alone, the context has an Image factory whose base type is Resource.
    auto factory = context_->GetObjectFactories().Find(StringHash("Image"));
    ASSERT_NE(factory, context_->GetObjectFactories().End());
    EXPECT_EQ(factory->second_->GetBaseType(), Resource::GetTypeStatic());
}
