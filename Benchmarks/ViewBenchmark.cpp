// Views: the visibility pass of View::Update over 10,000 drawables with 0, 1, 3 and 7 worker threads, a view of
// 1,000 boxes behind a wall through the renderer's whole frame, with occlusion and with the camera's
// VO_DISABLE_OCCLUSION (opens a window, see GraphicsBenchmarkWindow.h), the same boxes each with a material of its
// own under a directional light (a frame of 1,000 batches that each set their parameters), and the front-to-back
// state sort of 10,000 batches.
//   build/Benchmarks/MorvekBenchmarks --benchmark_filter='View|BatchSort' --benchmark_repetitions=5
//       --benchmark_enable_random_interleaving=true
#include "GraphicsBenchmarkWindow.h"

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/BatchQueue.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/View.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <benchmark/benchmark.h>

#include <random>

using namespace Morvek;

namespace
{

class ViewBenchBox : public Drawable
{
    MORVEK_OBJECT(ViewBenchBox, Drawable);

public:
    explicit ViewBenchBox(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
    {
        boundingBox_ = BoundingBox(-0.5f, 0.5f);
    }

protected:
    void OnWorldBoundingBoxUpdate() override
    {
        worldBoundingBox_ = boundingBox_.Transformed(GetNode()->GetWorldTransform());
    }
};

/// 10,000 drawables in front of a camera, all in its frustum, and a view of them with a scene pass.
struct ViewWorld
{
    explicit ViewWorld(unsigned threads)
    {
        context_ = new Context();
        auto* queue = new WorkQueue(context_);
        context_->RegisterSubsystem(queue);
        queue->CreateThreads(threads);
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        context_->RegisterFactory<ViewBenchBox>();
        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
        Node* cameraNode = scene_->CreateChild("Camera");
        camera_ = cameraNode->CreateComponent<Camera>();
        camera_->SetAutoAspectRatio(false);
        camera_->SetFarClip(1000.0f);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::uniform_real_distribution<float> depth(10.0f, 600.0f);
        for (unsigned i = 0; i < 10000; ++i)
        {
            // Within the 45-degree frustum: lateral spread below a third of the depth.
            const float z = depth(random);
            Node* node = scene_->CreateChild();
            node->SetPosition(Vector3(unit(random) * z * 0.3f, unit(random) * z * 0.3f, z));
            node->CreateComponent<ViewBenchBox>();
        }
        path_ = new RenderPath();
        RenderPathCommand command;
        command.type_ = CMD_SCENEPASS;
        command.pass_ = "base";
        command.SetOutputName(0, "viewport");
        path_->AddCommand(command);
        viewport_ = new Viewport(context_, scene_, camera_, path_);
        view_ = new View(context_);
        frame_.timeStep = 0.016f;
        octree_->Update(frame_);
    }

    /// One frame's visibility; the count of visible geometries.
    unsigned Update()
    {
        ++frame_.frameNumber;
        view_->Define(nullptr, viewport_);
        view_->Update(frame_);
        return view_->GetGeometries().Size();
    }

    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
    Octree* octree_;
    Camera* camera_;
    SharedPtr<RenderPath> path_;
    SharedPtr<Viewport> viewport_;
    SharedPtr<View> view_;
    FrameInfo frame_;
};

void ViewUpdate(benchmark::State& state)
{
    ViewWorld world((unsigned)state.range(0));
    unsigned visible = world.Update();
    for (auto _ : state)
        benchmark::DoNotOptimize(visible = world.Update());
    state.counters["visible"] = (double)visible;
}
BENCHMARK(ViewUpdate)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// A 40 x 40 occluding wall 10 units ahead of the camera and 1,000 boxes behind it, shown in the benchmark window
/// through the renderer's frame; the camera may turn occlusion off. Lit, a directional light shines on them and
/// each box has a copy of the material with a colour of its own, so that no two batches share their parameters.
struct WallFrameWorld
{
    WallFrameWorld(Graphics* graphics, bool occlusion, bool lit = false) :
        graphics_(graphics),
        context_(graphics->GetContext())
    {
        if (!context_->GetSubsystem<Time>())
            context_->RegisterSubsystem(new Time(context_));
        if (!context_->GetSubsystem<FileSystem>())
            context_->RegisterSubsystem(new FileSystem(context_));
        if (!context_->GetSubsystem<ResourceCache>())
            context_->RegisterSubsystem(new ResourceCache(context_));
        auto* cache = context_->GetSubsystem<ResourceCache>();
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        renderer_ = new Renderer(context_);
        context_->RegisterSubsystem(renderer_);

        scene_ = new Scene(context_);
        Octree* octree = scene_->CreateComponent<Octree>();
        auto* camera = scene_->CreateChild("Camera")->CreateComponent<Camera>();
        camera->SetFarClip(200.0f);
        camera->SetViewOverrideFlags(occlusion ? VO_NONE : VO_DISABLE_OCCLUSION);
        Model* box = cache->GetResource<Model>("Models/Box.mdl");
        Material* material = cache->GetResource<Material>("Materials/NoTexture.xml");
        Node* wallNode = scene_->CreateChild("Wall");
        wallNode->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
        wallNode->SetScale(Vector3(40.0f, 40.0f, 1.0f));
        auto* wall = wallNode->CreateComponent<StaticModel>();
        wall->SetModel(box);
        wall->SetMaterial(material);
        wall->SetOccluder(true);
        for (int i = 0; i < 1000; ++i)
        {
            Node* node = scene_->CreateChild();
            node->SetPosition(Vector3((float)(i % 40) - 20.0f, (float)((i / 40) % 5) * 2.0f - 5.0f,
                20.0f + (float)(i / 200) * 10.0f));
            auto* model = node->CreateComponent<StaticModel>();
            model->SetModel(box);
            if (lit)
            {
                SharedPtr<Material> own = material->Clone();
                own->SetShaderParameter("MatDiffColor", Color((float)(i % 10) * 0.1f, 0.5f, 0.5f));
                model->SetMaterial(own);
            }
            else
                model->SetMaterial(material);
        }
        if (lit)
        {
            Node* lightNode = scene_->CreateChild("Light");
            lightNode->SetDirection(Vector3(0.3f, -1.0f, 0.5f));
            lightNode->CreateComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);
        }
        octree->Update(FrameInfo());
        renderer_->SetViewport(0, new Viewport(context_, scene_, camera));
    }

    ~WallFrameWorld()
    {
        scene_.Reset();
        context_->RemoveSubsystem<Renderer>();
    }

    /// One frame: view preparation and rendering; the count of visible geometries.
    unsigned Frame()
    {
        context_->GetSubsystem<Time>()->BeginFrame(0.016f);
        renderer_->Update(0.016f);
        if (graphics_->BeginFrame())
        {
            renderer_->Render();
            graphics_->EndFrame();
        }
        return renderer_->GetNumGeometries();
    }

    Graphics* graphics_;
    Context* context_;
    SharedPtr<Renderer> renderer_;
    SharedPtr<Scene> scene_;
};

void ViewFrameWallHides1000Boxes(benchmark::State& state)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window");
        return;
    }
    WallFrameWorld world(graphics, state.range(0) != 0);
    unsigned visible = world.Frame();
    for (auto _ : state)
        benchmark::DoNotOptimize(visible = world.Frame());
    state.counters["visible"] = (double)visible;
}
BENCHMARK(ViewFrameWallHides1000Boxes)->ArgName("occlusion")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void ViewFrame1000LitBoxesOwnMaterials(benchmark::State& state)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window");
        return;
    }
    WallFrameWorld world(graphics, false, true);
    unsigned batches = 0;
    world.Frame();
    for (auto _ : state)
    {
        world.Frame();
        batches = world.renderer_->GetNumBatches();
    }
    state.counters["batches"] = (double)batches;
}
BENCHMARK(ViewFrame1000LitBoxesOwnMaterials)->Unit(benchmark::kMicrosecond);

/// 10,000 batches over 40 shader pairs, 200 materials and 60 geometries at random distances, some of them light
/// batches; each round sorts them front to back from their original keys.
void BatchSortFrontToBack(benchmark::State& state)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> distance(0.0f, 500.0f);
    std::uniform_int_distribution<unsigned> pick(0, 1 << 20);
    BatchQueue queue;
    queue.Clear(1000);
    std::vector<std::uint64_t> keys;
    for (unsigned i = 0; i < 10000; ++i)
    {
        Batch batch;
        batch.distance = distance(random);
        batch.isBase = i % 5 != 0;
        // Fake but distinct addresses: only their identities matter to the sort.
        batch.vertexShader = reinterpret_cast<ShaderVariation*>((std::uintptr_t)(pick(random) % 40 + 1) * 4096);
        batch.pixelShader = reinterpret_cast<ShaderVariation*>((std::uintptr_t)(pick(random) % 40 + 1) * 8192);
        batch.material = reinterpret_cast<Material*>((std::uintptr_t)(pick(random) % 200 + 1) * 65536);
        batch.geometry = reinterpret_cast<Geometry*>((std::uintptr_t)(pick(random) % 60 + 1) * 32768);
        batch.ComputeSortKey();
        keys.push_back(batch.sortKey);
        queue.batches_.Push(batch);
    }
    for (auto _ : state)
    {
        for (unsigned i = 0; i < queue.batches_.Size(); ++i)
            queue.batches_[i].sortKey = keys[i];
        queue.SortFrontToBack();
        benchmark::DoNotOptimize(queue.sortedBatches_.Buffer());
    }
}
BENCHMARK(BatchSortFrontToBack)->Unit(benchmark::kMicrosecond);

}
