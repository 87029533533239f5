// Shared set-up of the view tests: a real device, renderer, resource cache and work queue, a scene with an octree
// and a camera, a deterministic crowd of drawables and the brute-force answer of what the camera sees.
#pragma once

#include "DrawableTestSupport.h"

#include <Common/GraphicsHarness.h>

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/View.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>

#include <random>
#include <set>

namespace MorvekTest
{
inline namespace RendererSupport
{

using namespace Morvek;
using MorvekTest::TestBox;

constexpr int WIDTH = 64;
constexpr int HEIGHT = 48;

/// What a view must find: every geometry and light of the frustum that passes the view mask, draw distance and
/// (lights) the black test, with the depth range of the geometries.
struct Visible
{
    std::set<Drawable*> geometries;
    std::set<Light*> lights;
    float minZ = M_INFINITY;
    float maxZ = 0.0f;
};

class ViewFixture : public MorvekTest::GraphicsTest
{
protected:
    /// The whole set-up with that many worker threads.
    void SetUpViews(unsigned workerThreads)
    {
        Thread::SetMainThread();
        GraphicsTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterSceneLibrary(context_);
        TestBox::RegisterObject(context_);
        time_ = new Time(context_);
        context_->RegisterSubsystem(time_);
        context_->RegisterSubsystem(new FileSystem(context_));
        queue_ = new WorkQueue(context_);
        context_->RegisterSubsystem(queue_);
        if (workerThreads)
            queue_->CreateThreads(workerThreads);
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        ASSERT_TRUE(cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
        renderer_ = new Renderer(context_);
        context_->RegisterSubsystem(renderer_);
        OpenWindow(WIDTH, HEIGHT);
        ASSERT_TRUE(renderer_->IsInitialized());

        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
        cameraNode_ = scene_->CreateChild("Camera");
        camera_ = cameraNode_->CreateComponent<Camera>();
        camera_->SetFarClip(150.0f);
    }

    void TearDown() override
    {
        scene_.Reset();
        if (context_)
        {
            context_->RemoveSubsystem<Renderer>();
            context_->RemoveSubsystem<ResourceCache>();
        }
        renderer_.Reset();
        cache_.Reset();
        GraphicsTest::TearDown();
    }

    /// One frame's view preparation as the engine runs it.
    void Frame(float timeStep = 0.016f)
    {
        time_->BeginFrame(timeStep);
        renderer_->Update(timeStep);
    }

    /// Prepare and draw one frame into the window.
    void DrawFrame()
    {
        Frame();
        ASSERT_TRUE(graphics_->BeginFrame());
        renderer_->Render();
        graphics_->EndFrame();
    }

    /// Draw a frame and keep its picture in capture_ (0xBBGGRR per pixel, rows from the top).
    void DrawAndCapture()
    {
        DrawFrame();
        Image image(context_);
        ASSERT_TRUE(graphics_->TakeScreenShot(image));
        captureWidth_ = image.GetWidth();
        captureHeight_ = image.GetHeight();
        capture_.assign((size_t)captureWidth_ * captureHeight_, 0u);
        for (int y = 0; y < captureHeight_; ++y)
            for (int x = 0; x < captureWidth_; ++x)
                capture_[(size_t)y * captureWidth_ + x] = image.GetPixelInt(x, y) & 0xffffff;
    }

    /// The kept pixel where a world point shows through the camera.
    unsigned ScreenPixelAt(const Vector3& world) const
    {
        const Vector2 screen = camera_->WorldToScreenPoint(world);
        const int px = Clamp((int)(screen.x * (float)captureWidth_), 0, captureWidth_ - 1);
        const int py = Clamp((int)(screen.y * (float)captureHeight_), 0, captureHeight_ - 1);
        return capture_[(size_t)py * captureWidth_ + px];
    }

    /// Back-buffer viewport 0 shows the scene through the camera.
    Viewport* ShowScene()
    {
        auto* viewport = new Viewport(context_, scene_, camera_);
        renderer_->SetViewport(0, viewport);
        return viewport;
    }

    TestBox* AddBox(const Vector3& position, float size = 1.0f)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        auto* box = node->CreateComponent<TestBox>();
        box->SetSize(size);
        drawables_.push_back(box);
        return box;
    }

    /// A box model on a new node of the scene (not among the drawables_ the checks compare).
    StaticModel* AddModel(const Vector3& position, Material* material = nullptr, const Vector3& scale = Vector3::ONE)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        node->SetScale(scale);
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
        model->SetMaterial(material);
        return model;
    }

    Light* AddLight(const Vector3& position, LightType type, const Color& color, float range = 10.0f)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        auto* light = node->CreateComponent<Light>();
        light->SetLightType(type);
        light->SetColor(color);
        light->SetRange(range);
        drawables_.push_back(light);
        return light;
    }

    Zone* AddZone(const Vector3& position, float halfSize, int priority)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        auto* zone = node->CreateComponent<Zone>();
        zone->SetBoundingBox(BoundingBox(-halfSize, halfSize));
        zone->SetPriority(priority);
        return zone;
    }

    /// A few thousand boxes around the camera (some with a draw distance, some hidden from its view mask) and a
    /// few dozen lights, some of them black.
    void BuildCrowd(unsigned numBoxes, unsigned seed = 12345)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> coordinate(-120.0f, 120.0f);
        std::uniform_real_distribution<float> size(0.2f, 4.0f);
        for (unsigned i = 0; i < numBoxes; ++i)
        {
            TestBox* box = AddBox(Vector3(coordinate(random), coordinate(random), coordinate(random)), size(random));
            if (i % 10 == 3)
                box->SetDrawDistance(60.0f);
            if (i % 10 == 7)
                box->SetViewMask(0x2);
        }
        for (unsigned i = 0; i < 40; ++i)
        {
            const bool black = i % 4 == 0;
            Light* light = AddLight(Vector3(coordinate(random), coordinate(random), coordinate(random)),
                i % 2 ? LIGHT_POINT : LIGHT_SPOT, black ? Color::BLACK : Color(0.5f, 0.4f, 0.3f), 30.0f);
            light->SetPerVertex(i % 3 == 0);
        }
        AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    }

    /// What the camera must see, by testing every drawable.
    Visible BruteForce() const
    {
        Visible visible;
        const Frustum& frustum = camera_->GetFrustum();
        const Matrix3x4& view = camera_->GetView();
        for (Drawable* drawable : drawables_)
        {
            if (!drawable->IsEnabledEffective() || !(drawable->GetViewMask() & camera_->GetViewMask()))
                continue;
            const BoundingBox& box = drawable->GetWorldBoundingBox();
            if (frustum.IsInsideFast(box) == OUTSIDE)
                continue;
            if (drawable->GetDrawableFlags() & DRAWABLE_LIGHT)
            {
                auto* light = static_cast<Light*>(drawable);
                if (light->GetEffectiveColor() != Color::BLACK)
                    visible.lights.insert(light);
                continue;
            }
            if (drawable->GetDrawDistance() > 0.0f && camera_->GetDistance(box.Center()) > drawable->GetDrawDistance())
                continue;
            visible.geometries.insert(drawable);
            const Vector3 viewZ(view.m20, view.m21, view.m22);
            const float centerZ = viewZ.DotProduct(box.Center()) + view.m23;
            const float edgeZ = viewZ.AbsDotProduct(box.Size() * 0.5f);
            visible.minZ = Min(visible.minZ, centerZ - edgeZ);
            visible.maxZ = Max(visible.maxZ, centerZ + edgeZ);
        }
        if (visible.minZ == M_INFINITY)
            visible.minZ = 0.0f;
        return visible;
    }

    /// The view's results against the brute force: each drawable exactly once, marked in view, lights in order.
    void ExpectSeesWhatItShould(View* view) const
    {
        ASSERT_NE(view, nullptr);
        const Visible expected = BruteForce();
        const std::set<Drawable*> geometries(view->GetGeometries().Begin(), view->GetGeometries().End());
        EXPECT_EQ(geometries.size(), view->GetGeometries().Size()) << "a geometry listed twice";
        EXPECT_TRUE(geometries == expected.geometries)
            << geometries.size() << " found, " << expected.geometries.size() << " expected";
        const std::set<Light*> lights(view->GetLights().Begin(), view->GetLights().End());
        EXPECT_EQ(lights.size(), view->GetLights().Size()) << "a light listed twice";
        EXPECT_TRUE(lights == expected.lights) << lights.size() << " found, " << expected.lights.size() << " expected";
        EXPECT_NEAR(view->GetMinZ(), expected.minZ, 1e-3f);
        EXPECT_NEAR(view->GetMaxZ(), expected.maxZ, 1e-3f);
        for (Drawable* drawable : view->GetGeometries())
            EXPECT_TRUE(drawable->IsInView(view->GetFrameInfo(), false));
        // Per-vertex lights first, then by ascending sort value.
        const PODVector<Light*>& sorted = view->GetLights();
        for (unsigned i = 1; i < sorted.Size(); ++i)
        {
            Light* a = sorted[i - 1];
            Light* b = sorted[i];
            EXPECT_TRUE(a->GetPerVertex() > b->GetPerVertex() ||
                (a->GetPerVertex() == b->GetPerVertex() && !(b->GetSortValue() < a->GetSortValue())))
                << i;
        }
    }

    SharedPtr<Time> time_;
    SharedPtr<WorkQueue> queue_;
    SharedPtr<ResourceCache> cache_;
    SharedPtr<Renderer> renderer_;
    SharedPtr<Scene> scene_;
    Octree* octree_ = nullptr;
    Node* cameraNode_ = nullptr;
    Camera* camera_ = nullptr;
    std::vector<Drawable*> drawables_;
    /// The picture of the last DrawAndCapture and its size.
    std::vector<unsigned> capture_;
    int captureWidth_ = 0;
    int captureHeight_ = 0;
};

}
}
