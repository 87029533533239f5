// Custom geometry and static model group costs.
// - BM_CustomGeometryCommit against BM_RawPackedVertexLoop: packing 100,000 vertices with normals and texture
//   coordinates into the shadowed vertex buffer (headless: the CPU side only), against a plain loop writing the
//   same packed bytes. Run them interleaved:
//     build-release/Benchmarks/MorvekBenchmarks --benchmark_filter='CustomGeometryCommit|RawPackedVertexLoop'
//         --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//         --benchmark_report_aggregates_only=true
// - BM_GroupLitCubesFrame: the frame of 1,000 boxes of size 0.5 in a 10 x 10 x 10 grid at spacing 1, drawn as the
//   instance nodes of one StaticModelGroup, one per-pixel directional light, camera at (11, 9, 13), 640 x 480, no
//   frame limit; counters give the draw batches. Argument 0 draws the same cubes as separate static models. It
//   opens a window: run it on a display, for example
//     xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build-release/Benchmarks/MorvekBenchmarks
//         --benchmark_filter=GroupLitCubes --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
//   Without a display it is skipped with an error.
#include <Morvek/Drawables/CustomGeometry.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModelGroup.h>
#include <Morvek/Engine/Engine.h>
#include <Morvek/Engine/EngineParameters.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Morvek;

namespace
{

constexpr unsigned NUM_VERTICES = 100000;

Vector3 Position(unsigned i) { return Vector3((float)(i % 317), (float)(i % 211) * 0.5f, (float)i * 0.001f); }

}

static void BM_CustomGeometryCommit(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    SharedPtr<Scene> scene(new Scene(context));
    auto* geometry = scene->CreateChild()->CreateComponent<CustomGeometry>();
    geometry->BeginGeometry(0, TRIANGLE_LIST);
    for (unsigned i = 0; i < NUM_VERTICES; ++i)
    {
        geometry->DefineVertex(Position(i));
        geometry->DefineNormal(Vector3::UP);
        geometry->DefineTexCoord(Vector2((float)i, 0.5f));
    }
    geometry->Commit();
    for (auto _ : state)
    {
        geometry->Commit();
        benchmark::DoNotOptimize(geometry->GetVertexBuffer()->GetShadowData());
    }
    state.SetItemsProcessed(state.iterations() * NUM_VERTICES);
}
BENCHMARK(BM_CustomGeometryCommit)->Unit(benchmark::kMicrosecond);

static void BM_RawPackedVertexLoop(benchmark::State& state)
{
    struct Source
    {
        Vector3 position;
        Vector3 normal;
        Vector2 texCoord;
    };
    std::vector<Source> vertices(NUM_VERTICES);
    for (unsigned i = 0; i < NUM_VERTICES; ++i)
        vertices[i] = {Position(i), Vector3::UP, Vector2((float)i, 0.5f)};
    std::vector<unsigned char> packed(NUM_VERTICES * 32);
    for (auto _ : state)
    {
        unsigned char* dest = packed.data();
        for (const Source& vertex : vertices)
        {
            std::memcpy(dest, &vertex.position, 12);
            std::memcpy(dest + 12, &vertex.normal, 12);
            std::memcpy(dest + 24, &vertex.texCoord, 8);
            dest += 32;
        }
        benchmark::DoNotOptimize(packed.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NUM_VERTICES);
}
BENCHMARK(BM_RawPackedVertexLoop)->Unit(benchmark::kMicrosecond);

static void BM_GroupLitCubesFrame(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Engine> engine(new Engine(context));
    VariantMap parameters;
    parameters[EP_FRAME_LIMITER] = false;
    parameters[EP_FULL_SCREEN] = false;
    parameters[EP_WINDOW_WIDTH] = 640;
    parameters[EP_WINDOW_HEIGHT] = 480;
    parameters[EP_SOUND] = false;
    parameters[EP_RESOURCE_PREFIX_PATH] = MORVEK_SOURCE_DIR "/bin";
    parameters[EP_RESOURCE_PATHS] = "CoreData";
    if (!engine->Initialize(parameters))
    {
        state.SkipWithError("no window could be opened (no display?)");
        return;
    }
    engine->SetMaxFps(0);
    engine->SetMaxInactiveFps(0);
    auto* cache = context->GetSubsystem<ResourceCache>();

    SharedPtr<Scene> scene(new Scene(context));
    scene->CreateComponent<Octree>();
    auto* zone = scene->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(-100.0f, 100.0f));
    zone->SetAmbientColor(Color(0.6f, 0.6f, 0.6f));
    zone->SetFogColor(Color(0.3f, 0.3f, 0.4f));
    // Argument 1: the cubes are the instance nodes of one group; 0: each has its own static model.
    const bool grouped = state.range(0) != 0;
    Model* box = cache->GetResource<Model>("Models/Box.mdl");
    Material* material = cache->GetResource<Material>("Materials/NoTexture.xml");
    auto* group = scene->CreateChild("Group")->CreateComponent<StaticModelGroup>();
    group->SetModel(box);
    group->SetMaterial(material);
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            for (int z = 0; z < 10; ++z)
            {
                Node* node = scene->CreateChild();
                node->SetPosition(Vector3(x - 4.5f, y - 4.5f, z - 4.5f));
                node->SetScale(Vector3(0.5f, 0.5f, 0.5f));
                if (grouped)
                    group->AddInstanceNode(node);
                else
                {
                    auto* model = node->CreateComponent<StaticModel>();
                    model->SetModel(box);
                    model->SetMaterial(material);
                }
            }
    Node* lightNode = scene->CreateChild("Light");
    lightNode->SetRotation(Quaternion(50.0f, 210.0f, 0.0f));
    lightNode->CreateComponent<Light>()->SetLightType(LIGHT_DIRECTIONAL);
    Node* cameraNode = scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(11.0f, 9.0f, 13.0f));
    cameraNode->LookAt(Vector3(0.0f, 0.0f, 0.0f));
    auto* renderer = context->GetSubsystem<Renderer>();
    renderer->SetViewport(0, new Viewport(context, scene, cameraNode->CreateComponent<Camera>()));

    for (int i = 0; i < 30; ++i)
        engine->RunFrame();
    for (auto _ : state)
        engine->RunFrame();
    state.counters["batches"] = (double)renderer->GetNumBatches();
    state.counters["instances"] = grouped ? (double)group->GetNumWorldTransforms() : 1000.0;
    state.counters["fps"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GroupLitCubesFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
