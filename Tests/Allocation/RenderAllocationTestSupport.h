// A windowed engine with a lit scene for the tests that count allocations of warm rendered frames.
#pragma once

#include <Morvek/Drawables/Model.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <Common/EngineHarness.h>

#include <gtest/gtest.h>

namespace MorvekTest
{
inline namespace AllocationSupport
{

/// A windowed engine with worker threads and the engine's data, and a scene (octree, a zone over everything,
/// a camera) that warm-frame allocation tests draw through the renderer.
class RenderAllocationTest : public EngineWindowTest
{
protected:
    /// The scene goes before the engine it was made in.
    void TearDown() override
    {
        scene_.Reset();
        EngineWindowTest::TearDown();
    }

    /// Initialise and build the scene; fails the test when the renderer or the box model is missing.
    void SetUpScene()
    {
        Morvek::VariantMap parameters = WindowParameters();
        parameters["WorkerThreads"] = true;
        parameters["ResourcePrefixPath"] = Morvek::String(MORVEK_SOURCE_DIR "/bin");
        parameters["ResourcePaths"] = Morvek::String("CoreData");
        Initialize(parameters);
        graphics_ = context_->GetSubsystem<Morvek::Graphics>();
        renderer_ = context_->GetSubsystem<Morvek::Renderer>();
        time_ = context_->GetSubsystem<Morvek::Time>();
        cache_ = context_->GetSubsystem<Morvek::ResourceCache>();
        ASSERT_TRUE(renderer_->IsInitialized());

        scene_ = new Morvek::Scene(context_);
        scene_->CreateComponent<Morvek::Octree>();
        zone_ = scene_->CreateChild()->CreateComponent<Morvek::Zone>();
        zone_->SetBoundingBox(Morvek::BoundingBox(-500.0f, 500.0f));
        cameraNode_ = scene_->CreateChild("Camera");
        camera_ = cameraNode_->CreateComponent<Morvek::Camera>();
        box_ = cache_->GetResource<Morvek::Model>("Models/Box.mdl");
        ASSERT_NE(box_, nullptr);
    }

    /// One whole frame: time, renderer update, drawing.
    void DrawFrame()
    {
        time_->BeginFrame(0.016f);
        renderer_->Update(0.016f);
        ASSERT_TRUE(graphics_->BeginFrame());
        renderer_->Render();
        graphics_->EndFrame();
    }

    Morvek::Graphics* graphics_{};
    Morvek::Renderer* renderer_{};
    Morvek::Time* time_{};
    Morvek::ResourceCache* cache_{};
    Morvek::SharedPtr<Morvek::Scene> scene_;
    Morvek::Zone* zone_{};
    Morvek::Node* cameraNode_{};
    Morvek::Camera* camera_{};
    Morvek::Model* box_{};
};

}
}
