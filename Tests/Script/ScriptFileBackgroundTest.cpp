// Script files whose first loading step runs on the background loader thread.
#include <Common/ScriptHarness.h>

#include <Common/TempDirectory.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Morvek;
using MorvekTest::ScriptHarness;

// The test's own thread is marked as the main thread before any subsystem is made, since the name
// of the test says the builds are to happen on the thread that sends the frames.
TEST(ScriptFileThreaded, BackgroundLoadsBuildOnTheMainThread)
{
    Thread::SetMainThread();
    MorvekTest::TempDirectory dir;
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(new FileSystem(context));
    auto* cache = new ResourceCache(context);
    context->RegisterSubsystem(cache);
    auto* script = new Script(context);
    context->RegisterSubsystem(script);
    ScriptHarness harness(script->GetScriptEngine());
    ASSERT_TRUE(cache->AddResourceDir(String(dir.Path().c_str())));

    // All eight files include the same Shared.as, so the background loads all reach the same
    // include at about the same time.
    const int count = 8;
    dir.WriteFile("Shared.as", "int Twice(int x) { return 2 * x; }\n");
    for (int i = 0; i < count; ++i)
    {
        dir.WriteFile("Game" + std::to_string(i) + ".as",
            "#include \"Shared.as\"\nvoid Start() { Report(Twice(" + std::to_string(i) + ")); }\n");
    }
    // All eight requests are queued before any frame is sent, so none of them can finish before
    // the main-thread Execute calls below.
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(cache->BackgroundLoadResource<ScriptFile>(String(("Game" + std::to_string(i) + ".as").c_str())));

    // Meanwhile the main thread makes and discards modules of its own.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(script->Execute("int x = " + String(i)));

    // Each BeginFrame event gives the cache a chance to finish queued loads on this thread. The
    // cap of 5000 frames, with a sleep of at least 1 ms each, ends a load that never finishes
    // after at least five seconds.
    int frame = 0;
    while (cache->GetNumBackgroundLoadResources() && frame < 5000)
    {
        // The context's shared event map is reused each frame, so both parameters are written
        // again every time.
        VariantMap& eventData = context->GetEventDataMap();
        eventData[BeginFrame::P_FRAMENUMBER] = ++frame;
        eventData[BeginFrame::P_TIMESTEP] = 0.016f;
        cache->SendEvent(E_BEGINFRAME, eventData);
        Platform::Sleep(1);
    }
    ASSERT_EQ(cache->GetNumBackgroundLoadResources(), 0u);

    std::vector<std::string> reports;
    // Report output lands in this local vector only while the static pointer names it. It is reset
    // to null before the vector goes out of scope.
    ScriptHarness::currentReports_ = &reports;
    for (int i = 0; i < count; ++i)
    {
        auto* file = cache->GetResource<ScriptFile>(String(("Game" + std::to_string(i) + ".as").c_str()));
        ASSERT_NE(file, nullptr);
        EXPECT_TRUE(file->IsCompiled());
        EXPECT_TRUE(file->Execute("void Start()"));
    }
    ScriptHarness::currentReports_ = nullptr;
    // Game i reports Twice(i) = 2 * i; for example Game3 gives "6". The order follows the loop,
    // not the order in which the loads finished.
    EXPECT_EQ(reports, (std::vector<std::string>{"0", "2", "4", "6", "8", "10", "12", "14"}));
}
