/*
 * Tests that scripts can queue resources for background loading through the resource cache, and
 * that each finished load is announced on the main thread. ThreadProbe is a resource whose first
 * loading step records whether it ran on the main thread; it fails when its text begins with
 * "bad". LoadedLog collects each ResourceBackgroundLoaded announcement and counts the probes that
 * loaded off the main thread. The fixture registers the probe type and creates the log after the
 * base setup, and RunFramesUntil sends begin-frame events until the expected announcements arrive.
 * The test queues loads from one script, pumps frames, then checks the cache from a second script.
 */
#include "ResourceAPITestSupport.h"

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Timer.h>
#include <Morvek/Resources/Deserializer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace Morvek;
using MorvekTest::ResourceScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

// Notes on which thread its first loading step ran; text starting with "bad" fails.
class ThreadProbe : public Resource
{
    MORVEK_RESOURCE(ThreadProbe, Resource);

public:
    explicit ThreadProbe(Context* context) : Resource(context) {}

    // Runs on whichever thread the cache loads on. The flag is written before the text is read, so
    // even a failing load records its thread, which the test needs when it expects two probes off
    // the main thread.
    bool BeginLoad(Deserializer& source) override
    {
        loadedOnMainThread_ = Thread::IsMainThread();
        const String text = source.ReadString();
        return !text.StartsWith("bad");
    }

    // Atomic because the loader thread writes it and the main-thread event handler reads it. It
    // starts true, so a probe whose BeginLoad never ran is not counted as loaded off the main
    // thread.
    std::atomic<bool> loadedOnMainThread_{true};
};

// Records "ResourceBackgroundLoaded".
class LoadedLog : public Object
{
    MORVEK_OBJECT(LoadedLog, Object);

public:
    explicit LoadedLog(Context* context) : Object(context)
    {
        SubscribeToEvent(E_RESOURCEBACKGROUNDLOADED, MORVEK_HANDLER(LoadedLog, Handle));
    }

    void Handle(StringHash /*eventType*/, VariantMap& eventData)
    {
        using namespace ResourceBackgroundLoaded;
        // Each entry is the resource name followed by " ok" or " failed", for example "bad.probe
        // failed", which is the exact text the test searches for.
        std::string entry = eventData[P_RESOURCENAME].GetString().CString();
        entry += eventData[P_SUCCESS].GetBool() ? " ok" : " failed";
        entries_.push_back(entry);
        // The pointer is cast through RefCounted so that dynamic_cast can reach ThreadProbe. For
        // other resource types, or a null pointer, probe is null and nothing is counted.
        auto* probe = dynamic_cast<ThreadProbe*>(static_cast<RefCounted*>(eventData[P_RESOURCE].GetPtr()));
        if (probe)
            offMainThread_ += probe->loadedOnMainThread_ ? 0 : 1;
    }

    std::vector<std::string> entries_;
    int offMainThread_ = 0;
};

class ResourceScriptBackgroundThreaded : public ResourceScriptFixture
{
protected:
    void SetUp() override
    {
        // The base setup must run first because it creates context_, which both the factory
        // registration and the log need.
        ResourceScriptFixture::SetUp();
        context_->RegisterFactory<ThreadProbe>();
        log_ = new LoadedLog(context_);
    }

    void TearDown() override
    {
        // The log is released before the base tear-down resets the context it subscribed through.
        log_.Reset();
        ResourceScriptFixture::TearDown();
    }

    // Frames until the expected number of loads were announced, or a time limit passes.
    void RunFramesUntil(size_t announced)
    {
        Timer timer;
        // Stops once the log holds the expected number of entries or after 10000 ms, and the
        // caller's size assertion then reveals a timeout. The 1 ms sleep gives the loader thread
        // time between frames.
        while (log_->entries_.size() < announced && timer.GetMSec(false) < 10000)
        {
            VariantMap& data = context_->GetEventDataMap();
            data[BeginFrame::P_FRAMENUMBER] = 1;
            data[BeginFrame::P_TIMESTEP] = 0.016f;
            cache_->SendEvent(E_BEGINFRAME, data);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    SharedPtr<LoadedLog> log_;
};

}

TEST_F(ResourceScriptBackgroundThreaded, ScriptQueuedLoadsFinishFromTheLoaderThread)
{
    // The explicit lengths keep the trailing zero byte in each file, because a std::string built
    // from the literal alone would stop before it.
    temp_.WriteFile("good.probe", std::string("fine\0", 5));
    temp_.WriteFile("bad.probe", std::string("bad\0", 4));
    const RunResult queue = Run(R"(
void main()
{
    Report(cache.BackgroundLoadResource("ThreadProbe", "good.probe"));
    Report(cache.BackgroundLoadResource("ThreadProbe", "bad.probe", false));
    // Already queued, empty name, unknown type: nothing more is queued.
    Report(cache.BackgroundLoadResource("ThreadProbe", "good.probe"));
    Report(cache.BackgroundLoadResource("ThreadProbe", ""));
    Report(cache.BackgroundLoadResource("NoSuchType", "good.probe"));
}
)");
    ASSERT_TRUE(queue.Finished()) << queue.exception_;
    // Only the first two calls queue work. A name already queued, an empty name and an
    // unregistered type each report false.
    EXPECT_EQ(queue.reports_, Split("true|true|false|false|false"));

    // Two announcements are expected, one for each queued probe, including the one whose load
    // fails.
    RunFramesUntil(2);
    ASSERT_EQ(log_->entries_.size(), 2u);
    EXPECT_NE(std::find(log_->entries_.begin(), log_->entries_.end(), "good.probe ok"), log_->entries_.end());
    EXPECT_NE(std::find(log_->entries_.begin(), log_->entries_.end(), "bad.probe failed"), log_->entries_.end());
    // Both first steps ran on the loader thread, the failed one too.
    EXPECT_EQ(log_->offMainThread_, 2);

    // The finished resource is the cached one the script gets; a cached resource is not queued again.
    const RunResult after = Run(R"(
void main()
{
    Report(cache.numBackgroundLoadResources);
    Resource@ probe = cache.GetResource("ThreadProbe", "good.probe");
    Report(probe !is null);
    Report(probe is cache.GetResource("ThreadProbe", "good.probe"));
    Report(cache.BackgroundLoadResource("ThreadProbe", "good.probe"));
}
)");
    ASSERT_TRUE(after.Finished()) << after.exception_;
    // After completion no loads are queued, and GetResource returns the same object on both calls.
    // Queueing a resource that is already in the cache reports false.
    EXPECT_EQ(after.reports_, Split("0|true|true|false"));
}
