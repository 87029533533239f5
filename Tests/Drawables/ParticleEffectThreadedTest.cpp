// A particle effect loaded by the cache's background loader queues its material there too, and takes it when
// the loads are finished on the main thread.
#include <Renderer/RendererTestSupport.h>

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/ParticleEffect.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>

using namespace MorvekTest;

// The test runs the cache's background loading by hand. It sends BeginFrame events from this
// thread until no background loads remain, then looks the effect up directly instead of requesting
// it again.
TEST(ParticleEffectThreaded, BackgroundLoadsQueueTheMaterialAndTakeItAtTheEnd)
{
    // This runs before the context and cache exist, so the thread that sends the frame events
    // below counts as the main thread.
    Thread::SetMainThread();
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    context->RegisterSubsystem(new FileSystem(context));
    SharedPtr<ResourceCache> cache(new ResourceCache(context));
    context->RegisterSubsystem(cache);
    MorvekTest::TempDirectory dir;
    ASSERT_TRUE(cache->AddResourceDir(String(dir.Path().c_str())));
    dir.WriteFile("Materials/Spark.xml", "<material/>");
    dir.WriteFile("Particle/Spark.xml",
        "<particleeffect><material name=\"Materials/Spark.xml\"/><numparticles value=\"7\"/></particleeffect>");

    ASSERT_TRUE(cache->BackgroundLoadResource<ParticleEffect>("Particle/Spark.xml"));
    unsigned frame = 0;
    // The loop allows up to 5000 frames with a 1 ms sleep each, so the loader has at least five
    // seconds. Each BeginFrame gives the cache a chance to finish queued loads on this thread. The
    // loop ends as soon as the count reaches 0.
    for (int i = 0; i < 5000 && cache->GetNumBackgroundLoadResources(); ++i)
    {
        VariantMap& eventData = context->GetEventDataMap();
        eventData[BeginFrame::P_FRAMENUMBER] = ++frame;
        eventData[BeginFrame::P_TIMESTEP] = 0.016f;
        cache->SendEvent(E_BEGINFRAME, eventData);
        Platform::Sleep(1);
    }
    ASSERT_EQ(cache->GetNumBackgroundLoadResources(), 0u);

    // FindResource only returns a resource that is already stored, so a non-null result shows the
    // background load completed and registered the effect.
    auto* effect = static_cast<ParticleEffect*>(
        cache->FindResource(ParticleEffect::GetTypeStatic(), StringHash("Particle/Spark.xml")));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetNumParticles(), 7u);
    // A material named after the path in the effect XML shows the effect took the material that
    // was queued during its own load.
    ASSERT_NE(effect->GetMaterial(), nullptr);
    EXPECT_EQ(effect->GetMaterial()->GetName(), "Materials/Spark.xml");
}
