/*
 * Runs scripts against the resource cache and the resource classes through ResourceScriptFixture,
 * and compares each script's Report output with an expected list, sometimes checking the engine
 * side afterwards. Files are written into the fixture's temporary directory through temp_ before a
 * script runs, and that directory is spliced into the script text with Dir() or PathOf() so the
 * script sees absolute paths. NotFoundLog listens for the resource-not-found event, so a test can
 * see which failed lookups raised it. XML_TEXT is the small document shared by the loading tests,
 * and its version attribute is checked again after a save on the engine side.
 */
#include "ResourceAPITestSupport.h"

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Resources/XMLFile.h>

using namespace Morvek;
using MorvekTest::ResourceScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

using ResourceScriptAPI = ResourceScriptFixture;

// Records the names of "ResourceNotFound".
class NotFoundLog : public Object
{
    MORVEK_OBJECT(NotFoundLog, Object);

public:
    // The subscription is made in the constructor, so the log only sees events sent after it
    // exists.
    explicit NotFoundLog(Context* context) : Object(context)
    {
        SubscribeToEvent(E_RESOURCENOTFOUND, MORVEK_HANDLER(NotFoundLog, Handle));
    }

    void Handle(StringHash /*eventType*/, VariantMap& eventData)
    {
        // Names are stored as std::string so the vector compares directly with the result of
        // Split.
        names_.push_back(eventData[ResourceNotFound::P_RESOURCENAME].GetString().CString());
    }

    std::vector<std::string> names_;
};

// The version attribute 3 is read back as an int after the save round trip, and the single item
// named "a" is what the buffer copy reports.
const char* const XML_TEXT = "<?xml version=\"1.0\"?>\n<data version=\"3\"><item name=\"a\"/></data>\n";

}

// The last message must be empty and a trivial script must compile before the declaration lookups
// mean anything. Each listed declaration must then match exactly, because GetMethodByDecl returns
// null for any difference in the text.
TEST_F(ResourceScriptAPI, RegistersEveryDeclarationWithoutError)
{
    // A refused registration is reported through the message callback and spoils every later build.
    EXPECT_EQ(std::string(script_->GetLastMessage().CString()), "");
    ASSERT_TRUE(Compiles("void main() {}"));

    asIScriptEngine* engine = script_->GetScriptEngine();
    struct Declaration
    {
        const char* type_;
        const char* declaration_;
    };
    // The declarations whose texts are easy to get wrong.
    const Declaration methods[] = {
        {"ResourceCache", "bool get_seachPackagesFirst() const"},
        {"ResourceCache", "void set_searchPackagesFirst(bool)"},
        {"ResourceCache", "File@ GetFile(const String&in)"},
        {"ResourceCache", "Array<PackageFile@>@ get_packageFiles() const"},
        {"Resource", "void set_name(const String&in) const"},
        {"XMLFile", "String ToString(const String&in = String(\"\t\")) const"},
        {"XMLElement", "bool set_value(const String&in)"},
        {"XMLElement", "XMLElement get_nextResult() const"},
        {"XPathQuery", "bool SetQuery(const String&, const String& arg1 = String(), bool arg2 = true)"},
        {"JSONValue", "void SetString(const String&in, const String)"},
        {"JSONValue", "void AddString(const String)"},
        {"Image", "void SaveJPG(const String&in, int) const"},
        {"Image", "Image@+ GetSubimage(const IntRect&in) const"},
    };
    for (const Declaration& method : methods)
    {
        asITypeInfo* type = engine->GetTypeInfoByName(method.type_);
        ASSERT_NE(type, nullptr) << method.type_;
        // On failure the output names the type and the exact declaration text that was not found.
        EXPECT_NE(type->GetMethodByDecl(method.declaration_), nullptr) << method.type_ << " " << method.declaration_;
    }
    // Both global accessors must exist, so scripts can reach the same cache as cache or
    // resourceCache, as the next test does.
    EXPECT_NE(engine->GetGlobalFunctionByDecl("ResourceCache@+ get_cache()"), nullptr);
    EXPECT_NE(engine->GetGlobalFunctionByDecl("ResourceCache@+ get_resourceCache()"), nullptr);
    // The engine's property-list resource is not for scripts.
    EXPECT_EQ(engine->GetTypeInfoByName("PListFile"), nullptr);
}

TEST_F(ResourceScriptAPI, GetResourceGivesTheCachedObjectTwice)
{
    temp_.WriteFile("Data/level.xml", XML_TEXT);
    // Looks up one file by type name through cache and by StringHash through resourceCache. Both
    // must give back the same object.
    const RunResult run = Run(R"(
void main()
{
    Resource@ first = cache.GetResource("XMLFile", "Data/level.xml");
    Resource@ second = resourceCache.GetResource(StringHash("XMLFile"), "Data/level.xml");
    Report(first is second);
    Report(first.name);
    XMLFile@ xml = cast<XMLFile>(first);
    Report(xml !is null);
    Report(xml.root.GetAttribute("version"));
    // The cache holds one reference, the three script handles one each.
    Report(first.refs);
    Report(first.typeName);
    Image@ wrong = cast<Image>(first);
    Report(wrong is null);
}
)");
    EXPECT_RUN(run);
    // At the refs report the handles first, second and xml each hold one reference and the cache
    // holds one, giving 4.
    EXPECT_EQ(run.reports_, Split("true|Data/level.xml|true|3|4|XMLFile|true"));
    // The script's handles are gone; the cache keeps the document.
    Resource* cached = cache_->GetResource<XMLFile>("Data/level.xml");
    ASSERT_NE(cached, nullptr);
    // Once the script's handles are released only the cache's reference remains, so Refs is 1.
    EXPECT_EQ(cached->Refs(), 1);
}

TEST_F(ResourceScriptAPI, FailedLookupsGiveNullAndReportMissingFiles)
{
    // Created before Run so that its subscription exists while the script performs its lookups.
    SharedPtr<NotFoundLog> log(new NotFoundLog(context_));
    const RunResult run = Run(R"(
void main()
{
    Report(cache.GetResource("XMLFile", "missing.xml") is null);
    Report(cache.GetResource("XMLFile", "quiet.xml", false) is null);
    Report(cache.GetResource("NoSuchType", "missing.xml") is null);
    Report(cache.GetResource("XMLFile", "") is null);
    Report(cache.GetFile("gone.dat") is null);
    Report(cache.Exists("gone.dat"));
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("true|true|true|true|true|false"));
    // Only missing.xml and gone.dat are logged. The lookup passed false, the unknown type name,
    // the empty name and the Exists call raise no not-found event here.
    EXPECT_EQ(log->names_, Split("missing.xml|gone.dat"));
}

TEST_F(ResourceScriptAPI, GetFileHandsOverOneReference)
{
    // The file is 18 bytes: "line one", CR LF and "line two". Its first byte, 'l', reads back as
    // 108.
    temp_.WriteFile("notes.txt", "line one\r\nline two");
    const RunResult run = Run(R"(
void main()
{
    Report(cache.Exists("notes.txt"));
    File@ file = cache.GetFile("notes.txt");
    Report(file.refs);
    Report(file.name);
    Report(file.ReadUByte());
    Report(file.size);
    Report(cache.GetResourceFileName("notes.txt") == ")" +
        Dir() + R"(notes.txt");
}
)");
    EXPECT_RUN(run);
    // A refs value of 1 means the reference GetFile hands over is held by the one script handle
    // alone.
    EXPECT_EQ(run.reports_, Split("true|1|notes.txt|108|18|true"));
}

TEST_F(ResourceScriptAPI, CacheSettingsAndDirectories)
{
    temp_.WriteFile("Extra/Textures/readme.txt", "x");
    // Each ")" + Dir() + R"( pair closes the raw string, inserts the temporary directory and
    // reopens it.
    const RunResult run = Run(R"(
void main()
{
    cache.finishBackgroundResourcesMs = 0;
    Report(cache.finishBackgroundResourcesMs);
    cache.finishBackgroundResourcesMs = -7;
    Report(cache.finishBackgroundResourcesMs);
    cache.finishBackgroundResourcesMs = 12;
    Report(cache.finishBackgroundResourcesMs);

    // The flag is written under one name and read under the other.
    cache.searchPackagesFirst = false;
    Report(cache.seachPackagesFirst);
    cache.returnFailedResources = true;
    Report(cache.returnFailedResources);
    cache.returnFailedResources = false;

    Report(cache.memoryUse["NeverSeen"]);
    cache.memoryBudget["XMLFile"] = 4096;
    Report(cache.memoryBudget["XMLFile"]);
    Report(cache.totalMemoryUse);
    Report(cache.numBackgroundLoadResources);

    Report(cache.AddResourceDir(")" +
        Dir() + R"(does/not/exist"));
    Report(cache.AddResourceDir(")" +
        Dir() + R"(Extra", 0));
    String[]@ dirs = cache.resourceDirs;
    Report(dirs.length);
    Report(dirs[0] == ")" +
        Dir() + R"(Extra/");
    cache.RemoveResourceDir(")" +
        Dir() + R"(Extra");
    Report(cache.resourceDirs.length);
    Report(cache.packageFiles.length);
    Report(cache.GetPreferredResourceDir(")" +
        Dir() + R"(Extra") == ")" + Dir() + R"(Extra/");
    Report(cache.SanitateResourceName("Sub\\Dir/./file.xml"));
    Report(cache.SanitateResourceDirName(")" +
        Dir() + R"(Extra") == ")" + Dir() + R"(Extra/");
}
)");
    EXPECT_RUN(run);
    // finishBackgroundResourcesMs reads 1 for both 0 and -7, so values under 1 come back as 1. The
    // nonexistent directory is refused, Extra added with priority 0 is first of two, and one
    // directory remains after removing it. The sanitiser turns the backslash into '/' and drops
    // "./".
    EXPECT_EQ(run.reports_, Split("1|1|12|false|true|0|4096|0|0|false|true|2|true|1|0|true|Sub/Dir/file.xml|true"));
}

TEST_F(ResourceScriptAPI, ManualResourcesAndFactories)
{
    // Manual resources need a name: null and an unnamed document are both refused. The named
    // document is found by GetResource only after AddManualResource.
    const RunResult run = Run(R"(
void main()
{
    Report(cache.AddManualResource(null));
    XMLFile@ unnamed = XMLFile();
    Report(cache.AddManualResource(unnamed));

    // The named factory names the resource and loads nothing; the cache does not know it.
    XMLFile@ named = XMLFile("Made/config.xml");
    Report(named.name);
    Report(named.root.isNull);
    Report(cache.GetResource("XMLFile", "Made/config.xml", false) is null);

    named.CreateRoot("config").SetInt("level", 7);
    Report(cache.AddManualResource(named));
    XMLFile@ found = cast<XMLFile>(cache.GetResource("XMLFile", "Made/config.xml"));
    Report(found is named);
    Report(found.root.GetInt("level"));

    // Held by the cache and by the script: the use timer stays at 0.
    Report(found.useTimer);
    Report(found.useTimer);

    named.name = "Renamed.xml";
    Report(named.name);

    cache.ReleaseResource("XMLFile", "Made/config.xml", true);
    Report(cache.GetResource("XMLFile", "Made/config.xml", false) is null);
    Report(cache.ReloadResource(null));
}
)");
    EXPECT_RUN(run);
    // useTimer reads 0 twice in a row while both the cache and the script hold the document.
    // ReleaseResource with true drops the entry, so the quiet lookup gives null, and
    // ReloadResource(null) gives false.
    EXPECT_EQ(run.reports_, Split("false|false|Made/config.xml|true|true|true|true|7|0|0|Renamed.xml|true|false"));

    // Scripts cannot make a bare resource or a cache.
    EXPECT_FALSE(Compiles("void main() { Resource@ r = Resource(); }"));
    EXPECT_FALSE(Compiles("void main() { ResourceCache@ c = ResourceCache(); }"));
}

TEST_F(ResourceScriptAPI, LoadAndSaveThroughFilesAndBuffers)
{
    temp_.WriteFile("in.xml", XML_TEXT);
    const std::string outPath = PathOf("out.xml");
    // A null File fails both Load and Save. Loading from a File leaves the name empty.
    // buffer.Seek(0) rewinds the buffer before the copy loads from it. Saving through a Resource
    // handle still writes the document, while an Image with no pixels reports false.
    const RunResult run = Run(R"(
void main()
{
    XMLFile@ xml = XMLFile();
    File@ none;
    Report(xml.Load(none));
    Report(xml.Save(none));

    File@ input = File(")" +
        PathOf("in.xml") + R"(", FILE_READ);
    Report(xml.Load(input));
    Report(xml.name.empty);
    Report(xml.root.name);

    VectorBuffer buffer;
    Report(xml.Save(buffer));
    Report(buffer.size > 0);
    buffer.Seek(0);
    XMLFile@ copy = XMLFile();
    Report(copy.Load(buffer));
    Report(copy.root.GetChild("item").GetAttribute("name"));

    File@ output = File(")" +
        outPath + R"(", FILE_WRITE);
    Report(copy.Save(output));
    output.Close();

    // Through a base handle the document still saves as a document; an image without pixels cannot.
    Resource@ base = copy;
    Report(base.Save(buffer));
    Resource@ image = Image();
    Report(image.Save(buffer));
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("false|false|true|true|data|true|true|true|a|true|true|false"));

    // What the script saved is a document the engine reads back.
    XMLFile saved(context_);
    // output.Close() in the script ends the write before ReadFile reads the file here. The version
    // attribute 3 from XML_TEXT must survive the file load, the buffer copy and the final save.
    ASSERT_TRUE(saved.FromString(String(MorvekTest::TempDirectory::ReadFile(outPath).c_str())));
    EXPECT_EQ(saved.GetRoot("data").GetInt("version"), 3);
}
