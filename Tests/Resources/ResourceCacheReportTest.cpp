// What the resource cache tells the user of files it does not find, loads that fail and unknown types; its events
// are the same with or without the reports.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Fails every load and says why itself, once per text, on whichever thread loads it.
class ExplainedResource : public Resource
{
    MORVEK_RESOURCE(ExplainedResource, Resource);

public:
    explicit ExplainedResource(Context* context) : Resource(context) {}

    // Reports through ReportFailure with its own name and reason. The expected text takes the form
    // "Explained 'Explained.bin': has no magic number", and the cache adds no text of its own.
    bool BeginLoad(Deserializer& /*source*/) override
    {
        ReportFailure("Explained", GetName(), "has no magic number");
        return false;
    }
};

// Fails every load without a reason of its own.
class SilentResource : public Resource
{
    MORVEK_RESOURCE(SilentResource, Resource);

public:
    explicit SilentResource(Context* context) : Resource(context) {}

    // Gives no reason, so the expected text is the cache's own "could not be loaded from its
    // file".
    bool BeginLoad(Deserializer& /*source*/) override { return false; }
};

// A resource class that nothing registers.
class UnregisteredResource : public Resource
{
    // Never passed to RegisterFactory, so asking for it gives the cache's unknown-type failure.
    MORVEK_RESOURCE(UnregisteredResource, Resource);

public:
    explicit UnregisteredResource(Context* context) : Resource(context) {}
};

// Counts the cache's failure events.
class FailureEventCounter : public Object
{
    MORVEK_OBJECT(FailureEventCounter, Object);

public:
    explicit FailureEventCounter(Context* context) : Object(context)
    {
        // The three failure events the cases expect; counts are keyed by the hash value, to match
        // the events maps.
        for (StringHash type : {E_RESOURCENOTFOUND, E_LOADFAILED, E_UNKNOWNRESOURCETYPE})
            SubscribeToEvent(type, MORVEK_HANDLER(FailureEventCounter, Handle));
    }

    void Handle(StringHash type, VariantMap& /*data*/) { ++counts_[type.Value()]; }

    std::map<unsigned, int> counts_;
};

// Texts are told once per process: every file name of these tests is their own, so that they pass after any other.
class ResourceCacheReportTest : public ::testing::Test
{
public:
    // FileSystem is registered before the cache, and the temporary directory is the only resource
    // directory.
    void SetUp() override
    {
        context_ = new Context();
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        context_->RegisterFactory<ExplainedResource>();
        context_->RegisterFactory<SilentResource>();
        ASSERT_TRUE(cache_->AddResourceDir(dir_.Path().c_str()));
        // Ensures a trailing slash, because the not-found text ends with the folder path as shown
        // with one.
        dirName_ = dir_.Path().back() == '/' ? dir_.Path() : dir_.Path() + "/";
        counter_ = new FailureEventCounter(context_);
    }

    void TearDown() override
    {
        // Released in reverse order of creation, with the context last.
        counter_.Reset();
        cache_.Reset();
        context_.Reset();
    }

    /// Events of each kind since the last call.
    std::map<unsigned, int> TakeEvents()
    {
        std::map<unsigned, int> events;
        // Swapping hands out the counts and empties the counter, so each case sees only its own
        // events.
        events.swap(counter_->counts_);
        return events;
    }

    /// Queue a resource for the loader thread, then ask for it: that finishes the background load and then looks
    /// for the file itself.
    template <class T> void LoadInBackground(const char* name)
    {
        ASSERT_TRUE(cache_->BackgroundLoadResource<T>(name));
        cache_->GetResource<T>(name);
    }

    std::string NotFound(const std::string& kind, const std::string& name) const
    {
        // For example, NotFound("File", "Missing/Three.txt") gives "File 'Missing/Three.txt': was
        // not found in the resource folder " followed by dirName_.
        return kind + " '" + name + "': was not found in the resource folder " + dirName_;
    }

    SharedPtr<Context> context_;
    SharedPtr<ResourceCache> cache_;
    SharedPtr<FailureEventCounter> counter_;
    MorvekTest::TempDirectory dir_;
    std::string dirName_;
};

struct ReportCase
{
    const char* what_;
    std::function<void(ResourceCacheReportTest&)> run_;
    /// What the request reports, "" for nothing.
    std::function<std::string(const ResourceCacheReportTest&)> told_;
    /// The events it sends, as before there were reports.
    std::map<unsigned, int> events_;
};

}

TEST_F(ResourceCacheReportTest, FailuresAreToldOnceWithTheirCauseAndTheEventsStayTheSame)
{
    dir_.WriteFile("BrokenOne.xml", "<root>\n<child>");
    dir_.WriteFile("BrokenTwo.xml", "<root");
    dir_.WriteFile("BrokenThree.xml", "<root><child></root>");
    dir_.WriteFile("Silent.bin", "anything");
    dir_.WriteFile("SilentLater.bin", "anything");
    dir_.WriteFile("Explained.bin", "no magic here");
    dir_.WriteFile("ExplainedLater.bin", "no magic here either");
    // Raw hash values, the same keys FailureEventCounter uses.
    const unsigned notFound = E_RESOURCENOTFOUND.Value();
    const unsigned loadFailed = E_LOADFAILED.Value();
    const unsigned unknownType = E_UNKNOWNRESOURCETYPE.Value();
    const StringHash noType("NoResourceTypeOfThisName");

    // Cases run in order and texts are told once per process, so a later case can rely on an
    // earlier one's text having been told already.
    const std::vector<ReportCase> cases = {
        {"a missing file", [](ResourceCacheReportTest& t) { t.cache_->GetResource<XMLFile>("Missing/One.xml"); },
            [](const ResourceCacheReportTest& t) { return t.NotFound("XMLFile", "Missing/One.xml"); }, {{notFound, 1}}},
        {"the same file again", [](ResourceCacheReportTest& t) { t.cache_->GetResource<XMLFile>("Missing\\One.xml"); },
            [](const ResourceCacheReportTest&) { return ""; }, {{notFound, 1}}},
        {"a lookup without events",
            [](ResourceCacheReportTest& t) {
                // Passing false asks for no failure events; none of these four lookups tells
                // anything either.
                t.cache_->GetResource<XMLFile>("Missing/Two.xml", false);
                t.cache_->GetFile("Missing/Two.txt", false);
                t.cache_->LoadUncachedResource(XMLFile::GetTypeStatic(), "Missing/Two.xml", false);
                t.cache_->Exists("Missing/Two.xml");
            },
            [](const ResourceCacheReportTest&) { return ""; }, {}},
        {"a file asked for by name", [](ResourceCacheReportTest& t) { t.cache_->GetFile("Missing/Three.txt"); },
            [](const ResourceCacheReportTest& t) { return t.NotFound("File", "Missing/Three.txt"); }, {{notFound, 1}}},
        {"a missing file that the caller reports",
            [](ResourceCacheReportTest& t) {
                // While this object lives, the next request leaves the telling to the caller; the
                // event is still sent.
                CallerReportsResourceFailures callerReports;
                t.cache_->GetResource<XMLFile>("Missing/Four.xml");
            },
            [](const ResourceCacheReportTest&) { return ""; }, {{notFound, 1}}},
        {"a caller's mark covers its next request only",
            [](ResourceCacheReportTest& t) {
                // Only the first request is covered, so Six.txt is told as usual and both requests
                // send events.
                CallerReportsResourceFailures callerReports;
                t.cache_->GetFile("Missing/Five.txt");
                t.cache_->GetFile("Missing/Six.txt");
            },
            [](const ResourceCacheReportTest& t) { return t.NotFound("File", "Missing/Six.txt"); }, {{notFound, 2}}},
        {"a file its loader gives no reason for",
            [](ResourceCacheReportTest& t) {
                // Three failed loads send three events but tell the text once.
                t.cache_->GetResource<SilentResource>("Silent.bin");
                t.cache_->GetResource<SilentResource>("Silent.bin");
                t.cache_->LoadUncachedResource(SilentResource::GetTypeStatic(), "Silent.bin");
            },
            [](const ResourceCacheReportTest&) {
                return "SilentResource 'Silent.bin': could not be loaded from its file";
            },
            {{loadFailed, 3}}},
        {"a file its loader gives the cache a reason for",
            [](ResourceCacheReportTest& t) {
                t.cache_->GetResource<XMLFile>("BrokenOne.xml");
                t.cache_->GetResource<XMLFile>("BrokenOne.xml");
                t.cache_->LoadUncachedResource(XMLFile::GetTypeStatic(), "BrokenOne.xml");
            },
            [](const ResourceCacheReportTest&) {
                // The XML parser's position and message are carried into the cache's text.
                return "XMLFile 'BrokenOne.xml': is not valid XML at line 2, column 7: start-end tags mismatch";
            },
            {{loadFailed, 3}}},
        {"a reason the caller or a lookup without events leaves unsaid",
            [](ResourceCacheReportTest& t) {
                // Neither the event-free lookup nor the caller-marked request tells the parser's
                // reason; only the second sends an event.
                t.cache_->GetResource<XMLFile>("BrokenThree.xml", false);
                CallerReportsResourceFailures callerReports;
                t.cache_->GetResource<XMLFile>("BrokenThree.xml");
            },
            [](const ResourceCacheReportTest&) { return ""; }, {{loadFailed, 1}}},
        {"a file its loader explains",
            [](ResourceCacheReportTest& t) {
                t.cache_->GetResource<ExplainedResource>("Explained.bin");
                t.cache_->GetResource<ExplainedResource>("Explained.bin");
            },
            [](const ResourceCacheReportTest&) { return "Explained 'Explained.bin': has no magic number"; },
            {{loadFailed, 2}}},
        {"an unknown resource type",
            [noType](ResourceCacheReportTest& t) { t.cache_->GetResource(noType, "Some.bin"); },
            [noType](const ResourceCacheReportTest&) {
                // An unknown hash is shown as '#' plus its ToString form.
                return "Resource 'Some.bin': its type #" + std::string(noType.ToString().CString()) +
                    " is not a registered resource type";
            },
            {{unknownType, 1}}},
        {"a type that is no resource type",
            [](ResourceCacheReportTest& t) { t.cache_->GetResource(FileSystem::GetTypeStatic(), "Other.bin", true); },
            [](const ResourceCacheReportTest&) {
                return "Resource 'Other.bin': its type 'FileSystem' is not a resource type";
            },
            {{unknownType, 1}}},
        {"a resource type asked for before it is registered",
            [](ResourceCacheReportTest& t) { t.cache_->GetResource<UnregisteredResource>("Early.bin"); },
            [](const ResourceCacheReportTest&) {
                return "Resource 'Early.bin': its type 'UnregisteredResource' has no factory registered yet "
                       "(Engine::Initialize registers the engine's types)";
            },
            {{unknownType, 1}}},
        {"a resource type nobody registers",
            [](ResourceCacheReportTest& t) {
                // Once engine types are marked registered, the text drops the hint about
                // Engine::Initialize.
                t.context_->SetEngineTypesRegistered();
                t.cache_->GetResource<UnregisteredResource>("Late.bin");
            },
            [](const ResourceCacheReportTest&) {
                return "Resource 'Late.bin': its type 'UnregisteredResource' has no factory registered";
            },
            {{unknownType, 1}}},
        {"a resource type asked for by a name that no type has",
            [](ResourceCacheReportTest& t) {
                // Both the direct and the background request by type name are told, one line each.
                t.cache_->GetResource("XMLFiel", "Named.xml");
                t.cache_->BackgroundLoadResource(String("XMLFiel"), "NamedLater.xml");
            },
            [](const ResourceCacheReportTest&) {
                return "Resource 'Named.xml': its type 'XMLFiel' is not a registered resource type\n"
                       "Resource 'NamedLater.xml': its type 'XMLFiel' is not a registered resource type";
            },
            {{unknownType, 2}}},
        {"a missing file loaded in the background",
            [](ResourceCacheReportTest& t) { t.LoadInBackground<XMLFile>("Missing/Seven.xml"); },
            [](const ResourceCacheReportTest& t) { return t.NotFound("XMLFile", "Missing/Seven.xml"); },
            {{loadFailed, 1}, {notFound, 1}}},
        {"a broken file loaded in the background",
            [](ResourceCacheReportTest& t) { t.LoadInBackground<SilentResource>("SilentLater.bin"); },
            [](const ResourceCacheReportTest&) {
                return "SilentResource 'SilentLater.bin': could not be loaded from its file";
            },
            {{loadFailed, 2}}},
        {"a file that is not valid XML loaded in the background",
            [](ResourceCacheReportTest& t) { t.LoadInBackground<XMLFile>("BrokenTwo.xml"); },
            [](const ResourceCacheReportTest&) {
                return "XMLFile 'BrokenTwo.xml': is not valid XML at line 1, column 5: error parsing start element tag";
            },
            {{loadFailed, 2}}},
        {"a file explained on the loader thread",
            [](ResourceCacheReportTest& t) { t.LoadInBackground<ExplainedResource>("ExplainedLater.bin"); },
            [](const ResourceCacheReportTest&) { return "Explained 'ExplainedLater.bin': has no magic number"; },
            {{loadFailed, 2}}},
    };
    for (const ReportCase& c : cases)
    {
        // The main thread's capture collects what the loader thread reported too.
        DiagnosticCapture capture;
        c.run_(*this);
        // The expected text is built after the run, once dirName_ is set for the not-found texts.
        EXPECT_EQ(std::string(capture.TakeText().CString()), c.told_(*this)) << c.what_;
        EXPECT_EQ(TakeEvents(), c.events_) << c.what_;
    }
}

// A reason told once stands for the same failure met through another cache (another context in the same run): its
// loader holds the repeat back, and the cache adds no word of its own, whether it loads at once or in the
// background.
TEST_F(ResourceCacheReportTest, AReasonToldThroughAnotherCacheIsNotAddedTo)
{
    dir_.WriteFile("ExplainedTwice.bin", "no magic");
    dir_.WriteFile("ExplainedTwiceLater.bin", "no magic");
    DiagnosticCapture capture;
    cache_->GetResource<ExplainedResource>("ExplainedTwice.bin");
    cache_->GetResource<ExplainedResource>("ExplainedTwiceLater.bin");
    EXPECT_EQ(std::string(capture.TakeText().CString()),
        "Explained 'ExplainedTwice.bin': has no magic number\n"
        "Explained 'ExplainedTwiceLater.bin': has no magic number");

    // A second context and cache in the same process, reading the same directory.
    SharedPtr<Context> other(new Context());
    other->RegisterSubsystem(new FileSystem(other));
    SharedPtr<ResourceCache> otherCache(new ResourceCache(other));
    other->RegisterSubsystem(otherCache);
    other->RegisterFactory<ExplainedResource>();
    ASSERT_TRUE(otherCache->AddResourceDir(dir_.Path().c_str()));
    // Both the direct load and the background load fail again through the other cache.
    EXPECT_FALSE(otherCache->GetResource<ExplainedResource>("ExplainedTwice.bin"));
    ASSERT_TRUE(otherCache->BackgroundLoadResource<ExplainedResource>("ExplainedTwiceLater.bin"));
    EXPECT_FALSE(otherCache->GetResource<ExplainedResource>("ExplainedTwiceLater.bin"));
    EXPECT_TRUE(capture.HasReports());
    // Nothing new is told for either failure, whether loaded at once or in the background.
    EXPECT_EQ(std::string(capture.TakeText().CString()), "");
}
