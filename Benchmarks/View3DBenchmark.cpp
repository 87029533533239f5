// A small scene (100 lit boxes in a zone) drawn in a 640 x 480 window two ways: through a viewport onto the back
// buffer (argument 0), and by a View3D as large as the window, which renders into its colour texture and is then
// drawn by the user interface (argument 1). The difference is the cost of the texture target and the interface's
// quad. These open a window: run them on a display, by themselves, for example
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter=View3D --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//       --benchmark_report_aggregates_only=true
// Without a display they are skipped with an error.
#include "BenchmarkEngine.h"

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/View3D.h>

#include <benchmark/benchmark.h>

using namespace Morvek;

namespace
{

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

/// A windowed engine with the engine's own data and the small scene, built by the first call.
struct SceneEngine : BenchmarkEngine
{
    SceneEngine() :
        BenchmarkEngine({{EP_FRAME_LIMITER, false}, {EP_FULL_SCREEN, false}, {EP_WINDOW_WIDTH, WIDTH},
            {EP_WINDOW_HEIGHT, HEIGHT}, {EP_SOUND, false}})
    {
        if (!initialized_)
            return;
        auto* cache = context_->GetSubsystem<ResourceCache>();
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        // The engine started without the engine's data, so its default render path comes now.
        context_->GetSubsystem<Renderer>()->SetDefaultRenderPath(
            cache->GetResource<XMLFile>("RenderPaths/Forward.xml"));
        scene_ = new Scene(context_);
        scene_->CreateComponent<Octree>();
        auto* zone = scene_->CreateComponent<Zone>();
        zone->SetBoundingBox(BoundingBox(-100.0f, 100.0f));
        zone->SetAmbientColor(Color(0.5f, 0.5f, 0.5f));
        zone->SetFogColor(Color(0.2f, 0.2f, 0.3f));
        auto* material = cache->GetResource<Material>("Materials/NoTexture.xml");
        auto* box = cache->GetResource<Model>("Models/Box.mdl");
        for (int i = 0; i < 100; ++i)
        {
            Node* node = scene_->CreateChild();
            node->SetPosition(Vector3(static_cast<float>(i % 10) - 4.5f, 0.0f, static_cast<float>(i / 10) - 4.5f));
            node->SetScale(0.6f);
            auto* model = node->CreateComponent<StaticModel>();
            model->SetModel(box);
            model->SetMaterial(material);
        }
        scene_->CreateChild("Light")->CreateComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);
        scene_->GetChild("Light")->SetDirection(Vector3(-0.3f, -0.8f, 0.5f));
        Node* cameraNode = scene_->CreateChild("Camera");
        cameraNode->SetPosition(Vector3(8.0f, 7.0f, -9.0f));
        cameraNode->LookAt(Vector3::ZERO);
        camera_ = cameraNode->CreateComponent<Camera>();
    }

    SharedPtr<Scene> scene_;
    Camera* camera_ = nullptr;
};

SceneEngine& SharedSceneEngine()
{
    static SceneEngine engine;
    return engine;
}

}

static void BM_View3DAgainstBackBufferViewport(benchmark::State& state)
{
    SceneEngine& engine = SharedSceneEngine();
    if (!engine.initialized_)
    {
        state.SkipWithError("no window could be opened (no display?)");
        return;
    }
    Renderer* renderer = engine.context_->GetSubsystem<Renderer>();
    UI* ui = engine.context_->GetSubsystem<UI>();
    SharedPtr<View3D> view;
    if (state.range(0) == 0)
        renderer->SetViewport(0, new Viewport(engine.context_, engine.scene_, engine.camera_));
    else
    {
        renderer->SetViewport(0, nullptr);
        view = ui->GetRoot()->CreateChild<View3D>();
        view->SetSize(WIDTH, HEIGHT);
        view->SetView(engine.scene_, engine.camera_, false);
    }
    // Shaders compile and buffers fill in the first frames.
    for (int i = 0; i < 5; ++i)
        engine.engine_->RunFrame();
    for (auto _ : state)
        engine.engine_->RunFrame();
    state.counters["views"] = static_cast<double>(renderer->GetNumViews());
    state.counters["batches"] = static_cast<double>(renderer->GetNumBatches());
    if (view)
        view->Remove();
}
BENCHMARK(BM_View3DAgainstBackBufferViewport)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
