// Shared set-up of the occlusion tests: a 256 x 128 buffer seen through a camera at the origin.
#pragma once

#include "DrawableTestSupport.h"

#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/OcclusionBuffer.h>

namespace MorvekTest
{
inline namespace RendererSupport
{

/// A camera at the origin looking along +Z (60 degrees, aspect 2, near 1, far 100) and a 256 x 128 occlusion
/// buffer set to it, cleared.
class OcclusionBufferTest : public DrawableFixture
{
protected:
    void SetUp() override
    {
        DrawableFixture::SetUp();
        cameraNode_ = scene_->CreateChild("Camera");
        camera_ = cameraNode_->CreateComponent<Camera>();
        camera_->SetNearClip(1.0f);
        camera_->SetFarClip(100.0f);
        camera_->SetFov(60.0f);
        camera_->SetAspectRatio(2.0f);
        buffer_ = new OcclusionBuffer(context_);
        ASSERT_TRUE(buffer_->SetSize(256, 128));
        buffer_->SetView(camera_);
        buffer_->Clear();
    }

    /// A square facing the camera, clockwise on screen, so that CULL_CCW draws it.
    bool AddQuad(const Vector3& center, float halfSize)
    {
        const Vector3 corners[] = {center + Vector3(-halfSize, halfSize, 0.0f),
            center + Vector3(halfSize, halfSize, 0.0f), center + Vector3(halfSize, -halfSize, 0.0f),
            center + Vector3(-halfSize, -halfSize, 0.0f)};
        const unsigned short indices[] = {0, 1, 2, 0, 2, 3};
        return buffer_->AddTrianglesIndexed(Matrix3x4::IDENTITY, corners, sizeof(Vector3), indices, 2, 0, 6);
    }

    Node* cameraNode_ = nullptr;
    Camera* camera_ = nullptr;
    SharedPtr<OcclusionBuffer> buffer_;
};

/// The same set-up for the tests with real concurrency.
class OcclusionBufferThreaded : public OcclusionBufferTest
{
};

}
}
