/*
 * Background loading is driven through a real ResourceCache here. DataResource and ListResource
 * record their first and second load steps in the global loadLog, and EventRecorder keeps the
 * events the cache sends. The fixture finishes queued work by sending begin-frame events from the
 * test thread, which is marked as the main thread. The tests cover the order of completion, the
 * per-frame time budget, resources queued as dependencies, a GetResource that waits for a queued
 * load, failure and unknown-type events, a handler fetching the resource it is told about, and
 * destroying a cache with loads still pending.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/BackgroundLoader.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Shared record of what the load steps did; the loader thread writes under the lock.
struct LoadLog
{
    std::mutex lock;
    // beginCalls counts first-step calls per name, begun collects names whose first step has run
    // to its end, and ended lists second steps in the order they ran.
    std::map<std::string, int> beginCalls;
    std::set<std::string> begun;
    std::vector<std::string> ended;

    void Reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        beginCalls.clear();
        begun.clear();
        ended.clear();
    }
    int BeginCalls(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(lock);
        // Uses operator[], so asking about a name never seen inserts it with 0 and returns 0.
        return beginCalls[name];
    }
    bool Begun(const std::string& name)
    {
        std::lock_guard<std::mutex> guard(lock);
        return begun.count(name) != 0;
    }
};

// Global so the resources the factories create can reach it. SetUp clears it because it outlives
// each test.
LoadLog loadLog;

// Reads its file whole. Contents "fail" fail the first step, "endfail" the second; "slow" takes 20 ms.
class DataResource : public Resource
{
    MORVEK_RESOURCE(DataResource, Resource);

public:
    explicit DataResource(Context* context) : Resource(context) {}

    bool BeginLoad(Deserializer& source) override
    {
        const std::string name = GetName().CString();
        {
            std::lock_guard<std::mutex> guard(loadLog.lock);
            // Counted before any work, so a first step that ran twice shows as 2.
            ++loadLog.beginCalls[name];
        }
        std::string contents(source.GetSize(), '\0');
        source.Read(contents.data(), source.GetSize());
        // This is a prefix test, so "slowA" and "slow" followed by data both sleep.
        if (contents.rfind("slow", 0) == 0)
            Platform::Sleep(20);
        // The full contents are kept, prefix included, which is what the list test and the size
        // check of 100004 compare against.
        contents_ = contents;
        {
            std::lock_guard<std::mutex> guard(loadLog.lock);
            // Recorded only after the sleep and the store, so Begun(name) means this step has done
            // its work.
            loadLog.begun.insert(name);
        }
        // Only contents exactly equal to "fail" fail this step. "endfail" passes here and fails in
        // EndLoad.
        return contents != "fail";
    }
    bool EndLoad() override
    {
        loadLog.ended.push_back(GetName().CString());
        return contents_ != "endfail";
    }

    std::string contents_;
};

// Lists the names of data resources it needs, one per line, and queues them from its first step.
class ListResource : public Resource
{
    MORVEK_RESOURCE(ListResource, Resource);

public:
    explicit ListResource(Context* context) : Resource(context) {}

    bool BeginLoad(Deserializer& source) override
    {
        auto* cache = GetSubsystem<ResourceCache>();
        while (!source.IsEof())
        {
            const String line = source.ReadLine();
            // The trailing newline leaves an empty last line, which is skipped rather than queued.
            if (line.Empty())
                continue;
            names_.push_back(line.CString());
            // Queues each listed name, passing this list as the caller. The dependency test checks
            // that this list's EndLoad runs only after each listed resource's first step.
            cache->BackgroundLoadResource<DataResource>(line, true, this);
        }
        return true;
    }
    bool EndLoad() override
    {
        auto* cache = GetSubsystem<ResourceCache>();
        loadLog.ended.push_back(GetName().CString());
        for (const std::string& name : names_)
        {
            // Once any name is found not begun, the flag stays false.
            dependenciesBegunAtEnd_ = dependenciesBegunAtEnd_ && loadLog.Begun(name);
            auto* data = cache->GetResource<DataResource>(String(name.c_str()));
            // Only resources that have fully finished are recorded, in list order.
            if (data && data->GetAsyncLoadState() == ASYNC_STATE_DONE)
                complete_.push_back(data->contents_);
        }
        return true;
    }

    std::vector<std::string> names_;
    std::vector<std::string> complete_;
    // Starts true, so a list that names nothing reports true.
    bool dependenciesBegunAtEnd_ = true;
};

// Counts the events a cache sends, by resource name.
class EventRecorder : public Object
{
    MORVEK_OBJECT(EventRecorder, Object);

public:
    explicit EventRecorder(Context* context) : Object(context)
    {
        SubscribeToEvent(E_RESOURCEBACKGROUNDLOADED, MORVEK_HANDLER(EventRecorder, HandleLoaded));
        SubscribeToEvent(E_LOADFAILED, MORVEK_HANDLER(EventRecorder, HandleFailed));
        SubscribeToEvent(E_UNKNOWNRESOURCETYPE, MORVEK_HANDLER(EventRecorder, HandleUnknown));
    }

    void HandleLoaded(StringHash /*eventType*/, VariantMap& eventData)
    {
        const std::string name = eventData[ResourceBackgroundLoaded::P_RESOURCENAME].GetString().CString();
        loaded_.push_back(name);
        success_[name] = eventData[ResourceBackgroundLoaded::P_SUCCESS].GetBool();
        resources_[name] = eventData[ResourceBackgroundLoaded::P_RESOURCE].GetPtr();
        // When set, the handler asks the cache for the same resource from inside the finished
        // event and keeps the pointer it gets for comparison.
        if (getAgain_)
        {
            auto* cache = GetSubsystem<ResourceCache>();
            fetched_[name] = cache->GetResource<DataResource>(String(name.c_str()));
        }
    }
    void HandleFailed(StringHash /*eventType*/, VariantMap& eventData)
    {
        failed_.push_back(eventData[LoadFailed::P_RESOURCENAME].GetString().CString());
    }
    void HandleUnknown(StringHash /*eventType*/, VariantMap& eventData)
    {
        // Stores the requested type's hash value cast to int.
        unknownTypes_.push_back(eventData[UnknownResourceType::P_RESOURCETYPE].GetInt());
    }

    std::vector<std::string> loaded_;
    std::map<std::string, bool> success_;
    std::map<std::string, RefCounted*> resources_;
    std::map<std::string, Resource*> fetched_;
    std::vector<std::string> failed_;
    std::vector<int> unknownTypes_;
    bool getAgain_ = false;
};

class BackgroundLoaderThreaded : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Marked as the main thread before the cache is created, since frames and waits run on
        // this thread.
        Thread::SetMainThread();
        loadLog.Reset();
        context_->RegisterSubsystem(new FileSystem(context_));
        context_->RegisterFactory<DataResource>();
        context_->RegisterFactory<ListResource>();
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        ASSERT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        recorder_ = new EventRecorder(context_);
    }

    // The cache finishes queued resources when it sees the begin-frame event. Each call is a new
    // frame number with a fixed time step.
    void RunFrame()
    {
        VariantMap& eventData = context_->GetEventDataMap();
        eventData[BeginFrame::P_FRAMENUMBER] = ++frame_;
        eventData[BeginFrame::P_TIMESTEP] = 0.016f;
        cache_->SendEvent(E_BEGINFRAME, eventData);
    }

    // Runs frames until the queue is empty; false after too many.
    bool RunFramesUntilDone(int maxFrames = 2000)
    {
        // The queue size is checked before each frame, so the loop returns at once when nothing is
        // queued. The 1 ms sleep gives the loader thread time between frames. After maxFrames
        // frames the result is false.
        for (int i = 0; i < maxFrames; ++i)
        {
            if (!cache_->GetNumBackgroundLoadResources())
                return true;
            RunFrame();
            Platform::Sleep(1);
        }
        return false;
    }

    // Members are destroyed in reverse order, so the temporary directory outlives the cache and
    // context that read from it.
    MorvekTest::TempDirectory dir_;
    SharedPtr<Context> context_{new Context()};
    SharedPtr<ResourceCache> cache_;
    SharedPtr<EventRecorder> recorder_;
    int frame_ = 0;
};

}

TEST_F(BackgroundLoaderThreaded, TwentyResourcesFinishOverFramesInQueueOrder)
{
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i)
    {
        const std::string name = "Textures/tex" + std::to_string(i) + ".dat";
        // Every third resource (0, 3, ..., 18) has a slow first step. Each file is 4096 + i copies
        // of one letter, so all the contents differ.
        dir_.WriteFile(name, (i % 3 == 0 ? "slow" : "") + std::string(4096 + i, char('a' + i)));
        names.push_back(name);
    }
    for (const std::string& name : names)
        EXPECT_TRUE(cache_->BackgroundLoadResource<DataResource>(String(name.c_str())));
    // Queued twice changes nothing.
    EXPECT_FALSE(cache_->BackgroundLoadResource<DataResource>(String(names[0].c_str())));
    EXPECT_EQ(cache_->GetNumBackgroundLoadResources(), 20u);

    ASSERT_TRUE(RunFramesUntilDone());
    // Both the events and the second steps follow queue order, even though the slow resources'
    // first steps take longer.
    EXPECT_EQ(recorder_->loaded_, names);
    EXPECT_EQ(loadLog.ended, names);
    for (const std::string& name : names)
    {
        EXPECT_EQ(loadLog.BeginCalls(name), 1) << name;
        EXPECT_TRUE(recorder_->success_[name]);
        Resource* cached = cache_->FindResource(DataResource::GetTypeStatic(), StringHash(name.c_str()));
        ASSERT_NE(cached, nullptr);
        // The resource carried by the event is the one the cache holds.
        EXPECT_EQ(recorder_->resources_[name], cached);
        EXPECT_EQ(cached->GetAsyncLoadState(), ASYNC_STATE_DONE);
    }
    EXPECT_TRUE(recorder_->failed_.empty());
    // Nothing more is sent once everything is finished.
    RunFrame();
    EXPECT_EQ(recorder_->loaded_.size(), 20u);
}

TEST_F(BackgroundLoaderThreaded, SmallBudgetFinishesAtLeastOnePerFrame)
{
    // A 1 ms budget for finishing resources on each frame.
    cache_->SetFinishBackgroundResourcesMs(1);
    for (int i = 0; i < 8; ++i)
    {
        const std::string name = "d" + std::to_string(i);
        dir_.WriteFile(name, "x");
        ASSERT_TRUE(cache_->BackgroundLoadResource<DataResource>(String(name.c_str())));
    }
    // Wait until every first step is over, then each frame must finish at least one.
    while (true)
    {
        // Polls until all eight first steps have finished, then sleeps a little more, so the frame
        // loop below only measures finishing.
        int begun = 0;
        for (int i = 0; i < 8; ++i)
            begun += loadLog.Begun("d" + std::to_string(i));
        if (begun == 8)
            break;
        Platform::Sleep(1);
    }
    Platform::Sleep(20);
    for (int frame = 1; frame <= 8 && cache_->GetNumBackgroundLoadResources(); ++frame)
    {
        RunFrame();
        // After frame n at least n resources have finished, so even a spent budget finishes one
        // per frame. The loop stops early once the queue is empty.
        EXPECT_GE(recorder_->loaded_.size(), static_cast<size_t>(frame));
    }
    EXPECT_EQ(cache_->GetNumBackgroundLoadResources(), 0u);
}

TEST_F(BackgroundLoaderThreaded, CallerWaitsForItsDependenciesFirstStep)
{
    dir_.WriteFile("Materials/m.lst", "Textures/a.dat\nTextures/b.dat\n");
    // Both dependencies start with "slow", so their first steps take 20 ms and the list's own
    // steps could otherwise end first.
    dir_.WriteFile("Textures/a.dat", "slowA");
    dir_.WriteFile("Textures/b.dat", "slowB");

    ASSERT_TRUE(cache_->BackgroundLoadResource<ListResource>("Materials/m.lst"));
    ASSERT_TRUE(RunFramesUntilDone());

    auto* material = cache_->GetResource<ListResource>("Materials/m.lst");
    ASSERT_NE(material, nullptr);
    EXPECT_TRUE(material->dependenciesBegunAtEnd_);
    // By the list's EndLoad both dependencies are done, and they appear in list order with their
    // full contents.
    EXPECT_EQ(material->complete_, (std::vector<std::string>{"slowA", "slowB"}));
    for (const char* name : {"Textures/a.dat", "Textures/b.dat", "Materials/m.lst"})
    {
        // A resource queued as a dependency still gets exactly one finished event and one second
        // step.
        EXPECT_EQ(std::count(recorder_->loaded_.begin(), recorder_->loaded_.end(), name), 1) << name;
        EXPECT_EQ(std::count(loadLog.ended.begin(), loadLog.ended.end(), name), 1) << name;
    }
    EXPECT_EQ(loadLog.BeginCalls("Textures/a.dat"), 1);
    EXPECT_EQ(loadLog.BeginCalls("Textures/b.dat"), 1);
}

TEST_F(BackgroundLoaderThreaded, GetResourceWaitsForQueuedLoad)
{
    dir_.WriteFile("big.dat", "slow" + std::string(100000, 'z'));
    ASSERT_TRUE(cache_->BackgroundLoadResource<DataResource>("big.dat"));
    // Called right after queuing. It blocks until both steps are done, so the contents are "slow"
    // plus 100000 bytes, 100004 in all, and the queue is empty.
    auto* data = cache_->GetResource<DataResource>("big.dat");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetAsyncLoadState(), ASYNC_STATE_DONE);
    EXPECT_EQ(data->contents_.size(), 100004u);
    EXPECT_EQ(cache_->GetNumBackgroundLoadResources(), 0u);
    // The finished event was already sent during the wait with no frame run, and the next frame
    // does not send it again.
    EXPECT_EQ(recorder_->loaded_, std::vector<std::string>{"big.dat"});
    RunFrame();
    EXPECT_EQ(recorder_->loaded_.size(), 1u);
    EXPECT_EQ(loadLog.BeginCalls("big.dat"), 1);
}

TEST_F(BackgroundLoaderThreaded, FailuresSendEventsAndAreCachedOnlyWhenAsked)
{
    dir_.WriteFile("bad.dat", "fail");
    dir_.WriteFile("badend.dat", "endfail");
    struct Case
    {
        bool returnFailed;
    };
    for (const Case c : {Case{false}, Case{true}})
    {
        // Each case starts with an empty cache and cleared event lists. The success_ map is not
        // cleared, but every name is written again.
        cache_->ReleaseAllResources(true);
        recorder_->loaded_.clear();
        recorder_->failed_.clear();
        cache_->SetReturnFailedResources(c.returnFailed);
        // missing.dat has no file, bad.dat fails the first step and badend.dat fails the second.
        for (const char* name : {"missing.dat", "bad.dat", "badend.dat"})
            ASSERT_TRUE(cache_->BackgroundLoadResource<DataResource>(name));
        // Queued with false for the second argument. It sends no failure event but still sends a
        // finished event, which makes four.
        ASSERT_TRUE(cache_->BackgroundLoadResource<DataResource>("quiet-missing.dat", false));
        ASSERT_TRUE(RunFramesUntilDone());

        EXPECT_EQ(recorder_->failed_, (std::vector<std::string>{"missing.dat", "bad.dat", "badend.dat"}));
        EXPECT_EQ(recorder_->loaded_.size(), 4u);
        for (const char* name : {"missing.dat", "bad.dat", "badend.dat", "quiet-missing.dat"})
        {
            EXPECT_FALSE(recorder_->success_[name]) << name;
            // A failed resource stays in the cache only when the cache is set to return failed
            // resources.
            EXPECT_EQ(cache_->FindResource(DataResource::GetTypeStatic(), StringHash(name)) != nullptr, c.returnFailed)
                << name;
        }
    }
}

TEST_F(BackgroundLoaderThreaded, UnknownTypeQueuesNothing)
{
    EXPECT_FALSE(cache_->BackgroundLoadResource(StringHash("NoSuchType"), "x.dat"));
    // EventRecorder has a type but no registered factory and is not a resource, so it is refused
    // and reported like an unknown name.
    EXPECT_FALSE(cache_->BackgroundLoadResource(EventRecorder::GetTypeStatic(), "x.dat"));
    EXPECT_FALSE(cache_->BackgroundLoadResource(StringHash("NoSuchType"), "y.dat", false));
    // Only the first two requests send the unknown-type event. The one passing false sends none.
    EXPECT_EQ(recorder_->unknownTypes_,
        (std::vector<int>{static_cast<int>(StringHash("NoSuchType").Value()),
            static_cast<int>(EventRecorder::GetTypeStatic().Value())}));
    EXPECT_EQ(cache_->GetNumBackgroundLoadResources(), 0u);
}

// A handler of the finished event asking the cache for the same resource gets that very resource,
// without finishing it again or reading the file a second time.
TEST_F(BackgroundLoaderThreaded, HandlerGettingSameResourceGetsFinishedOne)
{
    recorder_->getAgain_ = true;
    for (int i = 0; i < 6; ++i)
        dir_.WriteFile("r" + std::to_string(i), "data" + std::to_string(i));
    for (int i = 0; i < 6; ++i)
        ASSERT_TRUE(cache_->BackgroundLoadResource<DataResource>(String(("r" + std::to_string(i)).c_str())));
    // One through a direct wait, the rest through frames.
    Resource* direct = cache_->GetResource<DataResource>("r3");
    // r3 was finished by the direct wait above. The others finish through frames, and the handler
    // fetches each of them again.
    ASSERT_TRUE(RunFramesUntilDone());

    EXPECT_EQ(recorder_->loaded_.size(), 6u);
    for (int i = 0; i < 6; ++i)
    {
        const std::string name = "r" + std::to_string(i);
        EXPECT_EQ(loadLog.BeginCalls(name), 1) << name;
        EXPECT_EQ(std::count(loadLog.ended.begin(), loadLog.ended.end(), name), 1) << name;
        Resource* cached = cache_->FindResource(DataResource::GetTypeStatic(), StringHash(name.c_str()));
        ASSERT_NE(cached, nullptr);
        // Fetching from inside the handler returns the cached resource without repeating either
        // load step.
        EXPECT_EQ(recorder_->fetched_[name], cached) << name;
    }
    // The pointer fetched in the handler for r3 is the same one the direct wait returned.
    EXPECT_EQ(recorder_->fetched_["r3"], direct);
}

TEST(BackgroundLoaderThreadedDestruction, CacheWithPendingLoadsGoesCleanly)
{
    Thread::SetMainThread();
    MorvekTest::TempDirectory dir;
    for (int i = 0; i < 10; ++i)
        dir.WriteFile("p" + std::to_string(i), "slow");
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(new FileSystem(context));
    context->RegisterFactory<DataResource>();
    {
        SharedPtr<ResourceCache> cache(new ResourceCache(context));
        context->RegisterSubsystem(cache);
        ASSERT_TRUE(cache->AddResourceDir(String(dir.Path().c_str())));
        for (int i = 0; i < 10; ++i)
            ASSERT_TRUE(cache->BackgroundLoadResource<DataResource>(String(("p" + std::to_string(i)).c_str())));
        // Removed while ten slow loads are still queued. The local pointer keeps the cache alive
        // until the closing brace, and the test passes if that destruction returns.
        context->RemoveSubsystem(ResourceCache::GetTypeStatic());
    }
    SUCCEED();
}
