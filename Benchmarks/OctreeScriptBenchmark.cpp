// Octree queries from script against the same queries in C++, over 1,000 static boxes in a 10 x 10 x 10 grid:
// 100 triangle-level ray casts along the grid's columns (each hitting 10 boxes), and frustum queries that return
// every box as script handles.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Morvek;

namespace
{

constexpr int GRID = 10;
constexpr float SPACING = 3.0f;
constexpr unsigned NUM_RAYS = GRID * GRID;

// The only route by which the script reaches the C++ octree. It is set by BoxWorld's constructor
// and cleared by its destructor.
Octree* benchOctree = nullptr;

Octree* GetBenchOctree() { return benchOctree; }

// The script rebuilds the same 100 rays and the same frustum as the C++ side, so both languages
// query identical inputs.
const char* const QUERIES = R"(
Array<Ray> rays;
Frustum everything;

void Prepare()
{
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            rays.Push(Ray(Vector3(x * 3.0f, y * 3.0f, -10), Vector3(0, 0, 1)));
    everything.Define(90, 1, 1, 0.1f, 100, Matrix3x4(Vector3(13.5f, 13.5f, -20), Quaternion(), 1));
}

uint CastRays()
{
    Octree@ octree = BenchOctree();
    uint hits = 0;
    for (uint i = 0; i < rays.length; ++i)
        hits += octree.Raycast(rays[i]).length;
    return hits;
}

uint QueryFrustum()
{
    return BenchOctree().GetDrawables(everything, DRAWABLE_GEOMETRY).length;
}
)";

struct BoxWorld
{
    BoxWorld()
    {
        context_ = new Context();
        context_->RegisterSubsystem(new FileSystem(context_));
        auto* cache = new ResourceCache(context_);
        context_->RegisterSubsystem(cache);
        cache->AddResourceDir(String(MORVEK_SOURCE_DIR) + "/bin/CoreData");
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        script_ = new Script(context_);
        context_->RegisterSubsystem(script_);

        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
        Model* box = cache->GetResource<Model>("Models/Box.mdl");
        // Boxes sit at 0, 3, … 27 on each axis.
        for (int z = 0; z < GRID; ++z)
        {
            for (int y = 0; y < GRID; ++y)
            {
                for (int x = 0; x < GRID; ++x)
                {
                    Node* node = scene_->CreateChild();
                    node->SetPosition(Vector3(x * SPACING, y * SPACING, z * SPACING));
                    node->CreateComponent<StaticModel>()->SetModel(box);
                }
            }
        }
        octree_->Update(FrameInfo());
        // One ray per grid column, starting at z = -10 in front of the grid and running along +Z.
        // Each ray passes through its column's 10 boxes.
        for (int y = 0; y < GRID; ++y)
        {
            for (int x = 0; x < GRID; ++x)
                rays_.Push(Ray(Vector3(x * SPACING, y * SPACING, -10.0f), Vector3::FORWARD));
        }
        // The view at (13.5, 13.5, -20) is centred on the grid's 0 to 27 span in x and y. Both
        // benchmarks check that it holds all 1,000 boxes.
        frustum_.Define(90.0f, 1.0f, 1.0f, 0.1f, 100.0f, Matrix3x4(Vector3(13.5f, 13.5f, -20.0f), Quaternion(), 1.0f));

        benchOctree = octree_;
        asIScriptEngine* engine = script_->GetScriptEngine();
        // The @+ auto-handle lets the C++ function return a plain pointer and leave reference
        // counting to the script engine.
        engine->RegisterGlobalFunction("Octree@+ BenchOctree()", asFUNCTION(GetBenchOctree), asCALL_CDECL);
        module_ = engine->GetModule("bench", asGM_ALWAYS_CREATE);
        module_->AddScriptSection("bench", QUERIES);
        // A failed build is recorded rather than thrown. The script benchmarks then skip, and
        // Prepare is never called.
        built_ = module_->Build() >= 0;
        scriptContext_ = engine->CreateContext();
        if (built_)
            Call("void Prepare()");
    }

    ~BoxWorld()
    {
        // Clears the global so that no pointer to this world's octree outlives it. The context
        // made by CreateContext is released here.
        benchOctree = nullptr;
        scriptContext_->Release();
    }

    unsigned Call(const char* declaration)
    {
        // Any run that does not finish returns 0, which fails the callers' count checks instead of
        // passing an unset return value.
        scriptContext_->Prepare(module_->GetFunctionByDecl(declaration));
        if (scriptContext_->Execute() != asEXECUTION_FINISHED)
            return 0;
        return scriptContext_->GetReturnDWord();
    }

    SharedPtr<Context> context_;
    SharedPtr<Script> script_;
    SharedPtr<Scene> scene_;
    Octree* octree_ = nullptr;
    PODVector<Ray> rays_;
    Frustum frustum_;
    asIScriptModule* module_ = nullptr;
    asIScriptContext* scriptContext_ = nullptr;
    bool built_ = false;
};

unsigned CastRaysNative(BoxWorld& world, PODVector<RayQueryResult>& results)
{
    unsigned hits = 0;
    for (const Ray& ray : world.rays_)
    {
        // Clearing per ray makes results' size the hits of that ray alone. The sum should be 100
        // rays × 10 boxes = 1,000.
        results.Clear();
        RayOctreeQuery query(results, ray);
        world.octree_->Raycast(query);
        hits += results.Size();
    }
    return hits;
}

double Median(std::vector<double>& samples)
{
    std::sort(samples.begin(), samples.end());
    // Sorts in place and takes the upper middle for even counts: of 4 samples, index 2, the third
    // smallest.
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

// The two alternate within each iteration, so that the load of a shared machine weighs on both alike; the
// counters give the medians of the pairs and their ratio.
void BM_OctreeRaycastScriptToNative(benchmark::State& state)
{
    BoxWorld world;
    if (!world.built_)
    {
        state.SkipWithError("the query script did not build");
        return;
    }
    PODVector<RayQueryResult> results;
    std::vector<double> script;
    std::vector<double> native;
    std::vector<double> ratios;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        // Timestamps are taken by hand around each half. This lets the script and native times be
        // split, while the benchmark's own time covers both.
        const auto start = Clock::now();
        const unsigned scriptHits = world.Call("uint CastRays()");
        const auto middle = Clock::now();
        const unsigned nativeHits = CastRaysNative(world, results);
        const auto end = Clock::now();
        // Both sides must report 1,000 hits, or the timings would compare unequal work.
        if (scriptHits != NUM_RAYS * GRID || nativeHits != NUM_RAYS * GRID)
        {
            state.SkipWithError("the rays missed boxes");
            return;
        }
        script.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        native.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
        // The ratio is taken per pair and then its median, which is not the same as the ratio of
        // the two medians.
        ratios.push_back(script.back() / native.back());
    }
    state.counters["script_us"] = Median(script);
    state.counters["native_us"] = Median(native);
    state.counters["ratio"] = Median(ratios);
}
BENCHMARK(BM_OctreeRaycastScriptToNative)->Unit(benchmark::kMicrosecond);

void BM_OctreeFrustumHandlesScript(benchmark::State& state)
{
    BoxWorld world;
    if (!world.built_)
    {
        state.SkipWithError("the query script did not build");
        return;
    }
    unsigned found = 0;
    for (auto _ : state)
        found = world.Call("uint QueryFrustum()");
    // Checks only the last iteration's count, which should be all 10 × 10 × 10 boxes.
    if (found != GRID * GRID * GRID)
        state.SkipWithError("the frustum did not hold every box");
}
BENCHMARK(BM_OctreeFrustumHandlesScript)->Unit(benchmark::kMicrosecond);

void BM_OctreeFrustumNative(benchmark::State& state)
{
    BoxWorld world;
    PODVector<Drawable*> results;
    for (auto _ : state)
    {
        results.Clear();
        FrustumOctreeQuery query(results, world.frustum_, DRAWABLE_GEOMETRY);
        world.octree_->GetDrawables(query);
        benchmark::DoNotOptimize(results.Buffer());
    }
    // results keeps the last iteration's drawables, so its size can be checked after the loop.
    if (results.Size() != GRID * GRID * GRID)
        state.SkipWithError("the frustum did not hold every box");
}
BENCHMARK(BM_OctreeFrustumNative)->Unit(benchmark::kMicrosecond);

}
