// The renderer's pool of occlusion buffers: one per request in a frame, sized by the camera, reused the next
// frame, dropped when the size setting changes, expired when unused.
#include "RendererFixtureTestSupport.h"

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Scene/Node.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Morvek;

namespace
{

/// A small window with an initialised renderer, and a camera of aspect ratio 2.
class OcclusionPoolTest : public MorvekTest::RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        if (HasFatalFailure())
            return;
        RegisterGraphicsLibrary(context_);
        OpenWindow(64, 48);
        scene_ = new Scene(context_);
        camera_ = scene_->CreateChild("Camera")->CreateComponent<Camera>();
        camera_->SetAspectRatio(2.0f);
    }

    void TearDown() override
    {
        scene_.Reset();
        RendererFixture::TearDown();
    }

    SharedPtr<Scene> scene_;
    Camera* camera_ = nullptr;
};

}

TEST_F(OcclusionPoolTest, EachRequestOfAFrameGetsItsOwnBufferAndTheNextFrameTheSameOnes)
{
    EXPECT_FALSE(renderer_->GetOcclusionBuffer(nullptr));
    OcclusionBuffer* first = renderer_->GetOcclusionBuffer(camera_);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetWidth(), 256);
    EXPECT_EQ(first->GetHeight(), 128);
    EXPECT_EQ(first->GetViewProjection(), camera_->GetProjection(false) * camera_->GetView());

    // A tall view: 256 / 0.3 + 0.5 truncated is 853, made even.
    camera_->SetAspectRatio(0.3f);
    OcclusionBuffer* second = renderer_->GetOcclusionBuffer(camera_);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetHeight(), 854);
    EXPECT_EQ(renderer_->GetNumOcclusionBuffers(), 2u);

    renderer_->Update(0.016f);
    camera_->SetAspectRatio(2.0f);
    EXPECT_EQ(renderer_->GetOcclusionBuffer(camera_), first);
    EXPECT_EQ(renderer_->GetOcclusionBuffer(camera_), second);
    EXPECT_EQ(second->GetHeight(), 128);
    EXPECT_EQ(renderer_->GetNumOcclusionBuffers(), 2u);

    // A new size drops the pool; the next buffer has that size.
    renderer_->SetOcclusionBufferSize(128);
    EXPECT_EQ(renderer_->GetNumOcclusionBuffers(), 0u);
    OcclusionBuffer* smaller = renderer_->GetOcclusionBuffer(camera_);
    ASSERT_TRUE(smaller);
    EXPECT_EQ(smaller->GetWidth(), 128);
    EXPECT_EQ(smaller->GetHeight(), 64);
    renderer_->DropBuffers();
    EXPECT_EQ(renderer_->GetNumOcclusionBuffers(), 0u);
}

TEST_F(OcclusionPoolTest, UnusedBuffersExpire)
{
    renderer_->GetOcclusionBuffer(camera_);
    renderer_->GetOcclusionBuffer(camera_);
    renderer_->ExpireBuffers();
    EXPECT_EQ(renderer_->GetNumOcclusionBuffers(), 2u);
    std::this_thread::sleep_for(std::chrono::milliseconds(MAX_BUFFER_AGE + 50));
    // The next frame hands out the first one again; the second stays unused and goes.
    renderer_->Update(0.016f);
    OcclusionBuffer* kept = renderer_->GetOcclusionBuffer(camera_);
    renderer_->ExpireBuffers();
    ASSERT_EQ(renderer_->GetNumOcclusionBuffers(), 1u);
    renderer_->Update(0.016f);
    EXPECT_EQ(renderer_->GetOcclusionBuffer(camera_), kept);
}
