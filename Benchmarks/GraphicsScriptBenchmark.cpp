// What scripts pay to drive cameras, lights and zones, against the same work in C++.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/ScriptAPI/APITemplates.h>

#include <angelscript.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace Morvek;

namespace
{

// Number of nodes the script builds and the divisor behind every per-call figure. The script's
// OfOne loops and EmptyLoop count to a literal 10000, so their per-call figures hold only while
// OBJECTS stays 10000.
constexpr int OBJECTS = 10000;

/// A scene of OBJECTS nodes, each with a camera, a light and a zone, built by a script that keeps handles to
/// them in arrays.
const char* const SCRIPT = R"(
Scene@ world;
Array<Camera@> cameras;
Array<Light@> lights;
Array<Zone@> zones;
Array<Drawable@> drawables;
float sum;

void Build(int count)
{
    @world = Scene();
    for (int i = 0; i < count; ++i)
    {
        Node@ node = world.CreateChild();
        node.position = Vector3(i, 0, 0);
        cameras.Push(node.CreateComponent("Camera"));
        Light@ light = node.CreateComponent("Light");
        lights.Push(light);
        drawables.Push(light);
        zones.Push(node.CreateComponent("Zone"));
    }
}

// Three property calls per object: a frustum read, a colour write, a fog colour write.
void Properties()
{
    Color color(0.5f, 0.25f, 1.0f);
    for (uint i = 0; i < cameras.length; ++i)
    {
        Frustum frustum = cameras[i].frustum;
        lights[i].color = color;
        zones[i].fogColor = color;
    }
}

// The three property calls on one object each, without reading arrays.
void PropertiesOfOne()
{
    Color color(0.5f, 0.25f, 1.0f);
    Camera@ camera = cameras[0];
    Light@ light = lights[0];
    Zone@ zone = zones[0];
    for (uint i = 0; i < 10000; ++i)
    {
        Frustum frustum = camera.frustum;
        light.color = color;
        zone.fogColor = color;
    }
}

// The counting loop alone.
void EmptyLoop()
{
    for (uint i = 0; i < 10000; ++i)
    {
    }
}

// The same loop without the property calls, to show what the loop itself costs.
void Loop()
{
    for (uint i = 0; i < cameras.length; ++i)
    {
        Camera@ camera = cameras[i];
        Light@ light = lights[i];
        Zone@ zone = zones[i];
    }
}

// The same loop reading the drawable handles without converting them.
void DrawableLoop()
{
    for (uint i = 0; i < drawables.length; ++i)
    {
        Drawable@ drawable = drawables[i];
    }
}

// One implicit down-cast per object.
void DownCasts()
{
    for (uint i = 0; i < drawables.length; ++i)
    {
        Light@ light = drawables[i];
    }
}

// One implicit down-cast per iteration of the same handle, without reading arrays.
void DownCastsOfOne()
{
    Drawable@ drawable = drawables[0];
    for (uint i = 0; i < 10000; ++i)
    {
        Light@ light = drawable;
    }
}

// The same down-cast called by name, in the form of an auto handle (the library adds the reference) and in the
// form the casts are registered in (the cast adds it).
void AutoHandleCastsOfOne()
{
    Drawable@ drawable = drawables[0];
    for (uint i = 0; i < 10000; ++i)
    {
        Light@ light = drawable.CastAutoHandle();
    }
}

void AddedReferenceCastsOfOne()
{
    Drawable@ drawable = drawables[0];
    for (uint i = 0; i < 10000; ++i)
    {
        Light@ light = drawable.CastAddedReference();
    }
}

// The same loop copying the handle without converting it.
void HandleCopiesOfOne()
{
    Drawable@ drawable = drawables[0];
    for (uint i = 0; i < 10000; ++i)
    {
        Drawable@ copy = drawable;
    }
}
)";

/// The down-cast returning an auto handle, as the casts were registered before they added the reference
/// themselves.
void CastAutoHandle(asIScriptGeneric* generic)
{
    // The generic convention passes the Drawable in through GetObject, and the cast's pointer goes
    // back unchanged as the return address. The "@+" in this method's registration makes the
    // engine add the reference to the returned handle.
    generic->SetReturnAddress(ScriptRefCast<Drawable, Light>(static_cast<Drawable*>(generic->GetObject())));
}

// Holds a script engine with the scene and graphics libraries, a module built from SCRIPT, and one
// script context that has already run Build(OBJECTS). Each benchmark makes one, outside its timed
// loop, so building the scene is never timed.
struct ScriptScene
{
    // The two extra casts are registered after the Script subsystem creates the engine and before
    // the module is built, because SCRIPT calls both by name.
    ScriptScene() : context_(new Context())
    {
        context_->RegisterSubsystem(new FileSystem(context_));
        context_->RegisterSubsystem(new ResourceCache(context_));
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        script_ = new Script(context_);
        context_->RegisterSubsystem(script_);
        asIScriptEngine* engine = script_->GetScriptEngine();
        // The "@+" return marks an auto handle, so the engine adds the reference to the result.
        engine->RegisterObjectMethod("Drawable", "Light@+ CastAutoHandle()", asFUNCTION(CastAutoHandle),
            asCALL_GENERIC);
        // This declaration has no "+", so ScriptRefCastGeneric must add the reference itself.
        engine->RegisterObjectMethod("Drawable", "Light@ CastAddedReference()",
            asFUNCTION((ScriptRefCastGeneric<Drawable, Light>)), asCALL_GENERIC);
        // asGM_ALWAYS_CREATE discards any earlier module named "bench" and starts an empty one.
        module_ = engine->GetModule("bench", asGM_ALWAYS_CREATE);
        module_->AddScriptSection("bench", SCRIPT);
        module_->Build();
        scriptContext_ = engine->CreateContext();
        // Build runs once here, so every later Run works on the same arrays of OBJECTS handles.
        scriptContext_->Prepare(module_->GetFunctionByDecl("void Build(int)"));
        scriptContext_->SetArgDWord(0, OBJECTS);
        scriptContext_->Execute();
    }

    ~ScriptScene()
    {
        // The context is released and the module discarded in the destructor body. Members are
        // destroyed after the body runs, so the engine held through script_ and context_ is still
        // alive for both calls.
        scriptContext_->Release();
        module_->Discard();
    }

    bool Run(const char* declaration)
    {
        // Each call reuses the one context. A declaration the module lacks leaves Prepare without
        // a function, Execute then does not finish, and the caller reports "script failed".
        scriptContext_->Prepare(module_->GetFunctionByDecl(declaration));
        return scriptContext_->Execute() == asEXECUTION_FINISHED;
    }

    // Owns the subsystems registered in the constructor.
    SharedPtr<Context> context_;
    SharedPtr<Script> script_;
    // Belongs to the engine; it is only discarded, never deleted.
    asIScriptModule* module_;
    // Created by the engine with one reference, which the destructor releases.
    asIScriptContext* scriptContext_;
};

/// Time per call of a loop body repeated count times per iteration.
void SetPerCall(benchmark::State& state, int callsPerIteration)
{
    // kIsRate divides the count by elapsed seconds, and kInvert turns that into seconds per call.
    // For example, 10 iterations of 30000 calls in 0.3 s give 1,000,000 calls per second, inverted
    // to 1 µs per call.
    state.counters["perCall"] = benchmark::Counter((double)state.iterations() * callsPerIteration,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ScriptCameraLightZoneProperties(benchmark::State& state)
{
    ScriptScene scene;
    for (auto _ : state)
    {
        if (!scene.Run("void Properties()"))
            state.SkipWithError("script failed");
    }
    // Three property calls for each of the OBJECTS nodes.
    SetPerCall(state, OBJECTS * 3);
}
BENCHMARK(BM_ScriptCameraLightZoneProperties)->Unit(benchmark::kMicrosecond);

void BM_ScriptCameraLightZonePropertiesOfOne(benchmark::State& state)
{
    ScriptScene scene;
    for (auto _ : state)
    {
        if (!scene.Run("void PropertiesOfOne()"))
            state.SkipWithError("script failed");
    }
    SetPerCall(state, OBJECTS * 3);
}
BENCHMARK(BM_ScriptCameraLightZonePropertiesOfOne)->Unit(benchmark::kMicrosecond);

void BM_ScriptEmptyLoop(benchmark::State& state)
{
    ScriptScene scene;
    for (auto _ : state)
    {
        if (!scene.Run("void EmptyLoop()"))
            state.SkipWithError("script failed");
    }
    // EmptyLoop makes no property calls, yet it uses the same OBJECTS * 3 divisor as the property
    // benchmarks. Its perCall is therefore on their scale and can be subtracted from theirs.
    SetPerCall(state, OBJECTS * 3);
}
BENCHMARK(BM_ScriptEmptyLoop)->Unit(benchmark::kMicrosecond);

void BM_ScriptCameraLightZoneLoopOnly(benchmark::State& state)
{
    ScriptScene scene;
    for (auto _ : state)
    {
        if (!scene.Run("void Loop()"))
            state.SkipWithError("script failed");
    }
    // Same divisor again, so this figure minus EmptyLoop's is the cost of reading the three
    // arrays.
    SetPerCall(state, OBJECTS * 3);
}
BENCHMARK(BM_ScriptCameraLightZoneLoopOnly)->Unit(benchmark::kMicrosecond);

// The same scene and the same three calls per node in C++, without a Script subsystem.
void BM_NativeCameraLightZoneProperties(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    SharedPtr<Scene> scene(new Scene(context));
    // Raw pointers, used only while scene is alive within this function.
    PODVector<Camera*> cameras;
    PODVector<Light*> lights;
    PODVector<Zone*> zones;
    for (int i = 0; i < OBJECTS; ++i)
    {
        Node* node = scene->CreateChild();
        node->SetPosition(Vector3((float)i, 0.0f, 0.0f));
        cameras.Push(node->CreateComponent<Camera>());
        lights.Push(node->CreateComponent<Light>());
        zones.Push(node->CreateComponent<Zone>());
    }
    const Color color(0.5f, 0.25f, 1.0f);
    for (auto _ : state)
    {
        for (unsigned i = 0; i < cameras.Size(); ++i)
        {
            Frustum frustum = cameras[i]->GetFrustum();
            // The frustum is otherwise unused; DoNotOptimize keeps its computation from being
            // removed.
            benchmark::DoNotOptimize(frustum);
            lights[i]->SetColor(color);
            zones[i]->SetFogColor(color);
        }
        // Makes the compiler treat the setters' writes as observed, so the loop cannot be folded
        // away.
        benchmark::ClobberMemory();
    }
    SetPerCall(state, OBJECTS * 3);
}
BENCHMARK(BM_NativeCameraLightZoneProperties)->Unit(benchmark::kMicrosecond);

void BM_ScriptImplicitDownCast(benchmark::State& state)
{
    ScriptScene scene;
    for (auto _ : state)
    {
        if (!scene.Run("void DownCasts()"))
            state.SkipWithError("script failed");
    }
    // One cast per drawable, so the divisor is OBJECTS, not three times it.
    SetPerCall(state, OBJECTS);
}
BENCHMARK(BM_ScriptImplicitDownCast)->Unit(benchmark::kMicrosecond);

void BM_ScriptImplicitDownCastLoopOnly(benchmark::State& state)
{
    ScriptScene scene;
    for (auto _ : state)
    {
        if (!scene.Run("void DrawableLoop()"))
            state.SkipWithError("script failed");
    }
    // Subtracting this from BM_ScriptImplicitDownCast leaves the cast alone.
    SetPerCall(state, OBJECTS);
}
BENCHMARK(BM_ScriptImplicitDownCastLoopOnly)->Unit(benchmark::kMicrosecond);

void BM_ScriptImplicitDownCastOfOne(benchmark::State& state)
{
    ScriptScene scene;
    for (auto _ : state)
    {
        if (!scene.Run("void DownCastsOfOne()"))
            state.SkipWithError("script failed");
    }
    SetPerCall(state, OBJECTS);
}
BENCHMARK(BM_ScriptImplicitDownCastOfOne)->Unit(benchmark::kMicrosecond);

void BM_ScriptHandleCopyOfOne(benchmark::State& state)
{
    ScriptScene scene;
    for (auto _ : state)
    {
        if (!scene.Run("void HandleCopiesOfOne()"))
            state.SkipWithError("script failed");
    }
    SetPerCall(state, OBJECTS);
}
BENCHMARK(BM_ScriptHandleCopyOfOne)->Unit(benchmark::kMicrosecond);

// Sorts the caller's vector in place and takes the upper middle element: {3, 1, 4, 2} sorts to {1,
// 2, 3, 4} and yields 3. An empty vector gives 0.
double Median(std::vector<double>& samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

// The two registration forms of a down-cast, the implicit cast as registered and a plain handle copy, alternated
// within each iteration so that a shared machine's load weighs on all alike; counters give the medians in ns per
// cast and the forms' cost net of the handle copy.
void BM_ScriptDownCastForms(benchmark::State& state)
{
    // The four loops run back to back in every iteration, so each gets one sample per iteration
    // under the same machine load.
    ScriptScene scene;
    const char* const loops[] = {"void AutoHandleCastsOfOne()", "void AddedReferenceCastsOfOne()",
        "void DownCastsOfOne()", "void HandleCopiesOfOne()"};
    constexpr int NUM_LOOPS = sizeof(loops) / sizeof(loops[0]);
    // times[i] collects the samples of loops[i]; indices 0 to 3 feed the counters below in that
    // order.
    std::vector<double> times[NUM_LOOPS];
    using Clock = std::chrono::steady_clock;
    for (auto _ : state)
    {
        for (int i = 0; i < NUM_LOOPS; ++i)
        {
            const auto start = Clock::now();
            if (!scene.Run(loops[i]))
            {
                state.SkipWithError("script failed");
                // Returning here leaves every counter unset.
                return;
            }
            // Each script loop makes 10000 casts or copies, so the elapsed nanoseconds are divided
            // by OBJECTS. For example, 150,000 ns gives 15 ns per cast.
            times[i].push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count() / OBJECTS);
        }
    }
    // The median handle copy is subtracted from each cast form to leave the cast's own cost. Under
    // noise, a net figure can come out below zero.
    const double copy = Median(times[3]);
    state.counters["autoHandle_ns"] = Median(times[0]);
    state.counters["addedRef_ns"] = Median(times[1]);
    state.counters["implicit_ns"] = Median(times[2]);
    state.counters["copy_ns"] = copy;
    state.counters["autoHandleNet_ns"] = Median(times[0]) - copy;
    state.counters["addedRefNet_ns"] = Median(times[1]) - copy;
    state.counters["implicitNet_ns"] = Median(times[2]) - copy;
}
BENCHMARK(BM_ScriptDownCastForms)->Unit(benchmark::kMicrosecond);

// dynamic_cast over OBJECTS Light components seen as Drawable pointers, the C++ counterpart of
// DownCasts.
void BM_NativeDownCast(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    SharedPtr<Scene> scene(new Scene(context));
    PODVector<Drawable*> drawables;
    for (int i = 0; i < OBJECTS; ++i)
        drawables.Push(scene->CreateChild()->CreateComponent<Light>());
    for (auto _ : state)
    {
        for (Drawable* drawable : drawables)
        {
            // Holding the result in a SharedPtr adds a reference and drops it each pass, as a
            // script handle does.
            SharedPtr<Light> light(dynamic_cast<Light*>(drawable));
            benchmark::DoNotOptimize(light.Get());
        }
    }
    SetPerCall(state, OBJECTS);
}
BENCHMARK(BM_NativeDownCast)->Unit(benchmark::kMicrosecond);

}
