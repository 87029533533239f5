// GPU objects made and destroyed on other threads while the device walks its objects.
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include <Common/GraphicsHarness.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class GPUObjectThreaded : public GraphicsTest
{
};

}

// Models make their buffers on the background loader thread: objects joining and leaving the list from
// other threads never meet a walk half-way (run under ThreadSanitizer in CI).
TEST_F(GPUObjectThreaded, ObjectsComeAndGoDuringWalks)
{
    OpenWindow(64, 64);
    SharedPtr<VertexBuffer> kept(new VertexBuffer(context_));
    kept->SetShadowed(true);
    ASSERT_TRUE(kept->SetSize(3, MASK_POSITION));

    std::atomic<bool> stop{false};
    std::atomic<unsigned> made{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back([&] {
            while (!stop.load())
            {
                SharedPtr<VertexBuffer> vertices(new VertexBuffer(context_));
                SharedPtr<IndexBuffer> indices(new IndexBuffer(context_));
                EXPECT_TRUE(vertices->IsShadowed() || vertices->GetGraphics() == graphics_.Get());
                made.fetch_add(2);
            }
        });
    }
    for (int i = 0; i < 4 || made.load() < 100; ++i)
    {
        graphics_->Release(false, false);
        graphics_->Restore();
    }
    stop.store(true);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(graphics_->GetGPUObjects(), PODVector<GPUObject*>{kept.Get()});
    EXPECT_NE(kept->GetGPUObjectName(), 0u);
    EXPECT_FALSE(kept->IsDataLost());
}
