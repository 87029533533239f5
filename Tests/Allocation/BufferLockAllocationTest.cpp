// Checks that buffer locks allocate nothing once the device's scratch pool is warm.
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include "AllocationTestSupport.h"

#include <Common/GraphicsHarness.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace Morvek;
using namespace MorvekTest;

class BufferLockAllocation : public GraphicsTest
{
};

TEST_F(BufferLockAllocation, WarmLocksAllocateNothing)
{
    OpenWindow(64, 64);
    SharedPtr<VertexBuffer> scratchLocked(new VertexBuffer(context_));
    ASSERT_TRUE(scratchLocked->SetSize(1000, MASK_POSITION | MASK_NORMAL, true));
    SharedPtr<IndexBuffer> shadowLocked(new IndexBuffer(context_));
    shadowLocked->SetShadowed(true);
    ASSERT_TRUE(shadowLocked->SetSize(3000, false, true));

    auto lockAll = [&] {
        for (unsigned start : {0u, 100u, 500u})
        {
            // The three starts with 400 vertices each end at most at vertex 900 of the 1000, and
            // 400 vertices of position and normal are the 400 * 24 bytes written.
            void* vertices = scratchLocked->Lock(start, 400);
            ASSERT_NE(vertices, nullptr);
            std::memset(vertices, 1, 400 * 24);
            scratchLocked->Unlock();
            // 1000 indices from start 500 end at index 1500 of 3000, and fill the 2000 bytes
            // written, two bytes each.
            void* indices = shadowLocked->Lock(start, 1000);
            ASSERT_NE(indices, nullptr);
            std::memset(indices, 2, 2000);
            shadowLocked->Unlock();
        }
        graphics_->CleanupScratchBuffers();
    };
    // One uncounted round warms the pool, so only the 20 rounds after it must allocate nothing.
    lockAll();

    const unsigned long before = AllocationCount();
    for (int frame = 0; frame < 20; ++frame)
        lockAll();
    EXPECT_EQ(AllocationCount() - before, 0u);
}
