// Shadow cameras and shadow casters reached from several threads at once, as the light work items of views
// reach them.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace MorvekTest;

namespace
{

/// A box that counts its batch updates.
class CountingBox : public TestBox
{
    MORVEK_OBJECT(CountingBox, TestBox);

public:
    explicit CountingBox(Context* context) : TestBox(context) {}
    void UpdateBatches(const FrameInfo& frame) override
    {
        ++batchUpdates_;
        TestBox::UpdateBatches(frame);
    }
    std::atomic<unsigned> batchUpdates_{0};
};

class ShadowCasterThreaded : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(3);
        if (HasFatalFailure())
            return;
        context_->RegisterFactory<CountingBox>();
    }
};

}

/// Light work items of views on several threads take shadow cameras at once: each gets its own.
TEST(ShadowCameraThreaded, ConcurrentRequestsGetDistinctCameras)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    SharedPtr<Renderer> renderer(new Renderer(context));

    constexpr unsigned THREADS = 4;
    constexpr unsigned PER_THREAD = 25;
    std::vector<std::vector<Camera*>> taken(THREADS);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < THREADS; ++t)
    {
        threads.emplace_back([&renderer, &taken, t] {
            for (unsigned i = 0; i < PER_THREAD; ++i)
            {
                Camera* camera = renderer->GetShadowCamera();
                // Each user sets its own camera up.
                camera->SetFarClip(10.0f + (float)t);
                taken[t].push_back(camera);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<Camera*> distinct;
    for (unsigned t = 0; t < THREADS; ++t)
    {
        for (Camera* camera : taken[t])
        {
            ASSERT_TRUE(camera);
            EXPECT_EQ(camera->GetFarClip(), 10.0f + (float)t);
            distinct.insert(camera);
        }
    }
    EXPECT_EQ(distinct.size(), (size_t)(THREADS * PER_THREAD));
    EXPECT_EQ(renderer->GetNumShadowCameras(), THREADS * PER_THREAD);
}

/// A caster above the view that several spot lights reach at once: its batches are updated once per view
/// update, by whichever light comes first, and every light reads the finished update.
TEST_F(ShadowCasterThreaded, AnOutOfViewCasterReachedByManyLightsIsUpdatedOnce)
{
    AddBox(Vector3(0.0f, -3.0f, 10.0f), 6.0f);
    Node* casterNode = scene_->CreateChild("Caster");
    casterNode->SetPosition(Vector3(0.0f, 9.0f, 10.0f));
    auto* caster = casterNode->CreateComponent<CountingBox>();
    caster->SetCastShadows(true);

    constexpr unsigned LIGHTS = 4;
    std::vector<Light*> lights;
    for (unsigned i = 0; i < LIGHTS; ++i)
    {
        Light* light = AddLight(Vector3(0.1f * (float)i, 14.0f, 10.0f), LIGHT_SPOT, Color::WHITE, 30.0f);
        light->GetNode()->SetDirection(Vector3::DOWN);
        light->SetFov(90.0f);
        lights.push_back(light);
    }
    ShowScene();

    PODVector<Drawable*> candidates;
    candidates.Push(drawables_[0]);
    candidates.Push(caster);
    for (unsigned frame = 1; frame <= 3; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        View* view = renderer_->GetView(0);
        ASSERT_TRUE(view);
        ASSERT_FALSE(caster->IsInView(view->GetFrameInfo(), true)) << "the caster is above the view";

        std::vector<LightQueryRecord> queries(LIGHTS);
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < LIGHTS; ++i)
        {
            queries[i].light = lights[i];
            threads.emplace_back(
                [view, &queries, &candidates, i] { view->ProcessShadowCasters(queries[i], candidates, 0); });
        }
        for (std::thread& thread : threads)
            thread.join();

        EXPECT_EQ(caster->batchUpdates_.load(), frame);
        const float expectedDistance = camera_->GetDistance(caster->GetWorldBoundingBox().Center());
        EXPECT_FLOAT_EQ(caster->GetDistance(), expectedDistance);
        for (const LightQueryRecord& query : queries)
        {
            ASSERT_EQ(query.numSplits, 1u);
            ASSERT_EQ(query.shadowCasterEnd[0] - query.shadowCasterBegin[0], 1u);
            EXPECT_EQ(query.shadowCasters[query.shadowCasterBegin[0]], caster);
        }
    }
}
