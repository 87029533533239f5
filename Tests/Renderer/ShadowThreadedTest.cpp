// Shadow cameras asked for from several threads at once, as the light work items of views do.
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Scene/Scene.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

using namespace Morvek;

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
