// Billboards moved from script against the same loop in C++: 1,000 billboards of one set get new positions and one
// Commit per frame, the two runs alternating so that a shared machine's load weighs on both alike.
#include <Morvek/Drawables/BillboardSet.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Renderer/Octree.h>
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

// Times an AngelScript function that moves every billboard of one set and commits it against
// MoveNative, the same loop in C++, both running in each benchmark iteration. The script reaches
// the set through the registered global BenchSet(), which returns the file-scope pointer, so that
// pointer is set before any script call and cleared afterwards. Per-iteration script and native
// times and their ratio are collected, then reported as min, max and median counters.
constexpr unsigned NUM_BILLBOARDS = 1000;

// Non-null only while the benchmark function runs; the script's loop bound is a literal 1000,
// equal to NUM_BILLBOARDS.
BillboardSet* benchSet = nullptr;

// Registered as "BillboardSet@+ BenchSet()"; the @+ auto-handle form lets the script engine handle
// the reference count of the returned pointer.
BillboardSet* GetBenchSet() { return benchSet; }

const char* const MOVER = R"(
void Move(float time)
{
    BillboardSet@ set = BenchSet();
    for (uint i = 0; i < 1000; ++i)
        set.billboards[i].position = Vector3(i * 0.01f, time, 0.0f);
    set.Commit();
}
)";

// For i = 500 the position becomes (5.0, time, 0), as in the script.
void MoveNative(BillboardSet& set, float time)
{
    for (unsigned i = 0; i < NUM_BILLBOARDS; ++i)
        set.GetBillboard(i)->position = Vector3(static_cast<float>(i) * 0.01f, time, 0.0f);
    set.Commit();
}

/// The middle sample; sorts the samples.
double MiddleOf(std::vector<double>& samples)
{
    std::sort(samples.begin(), samples.end());
    // With an even count this takes the upper middle: four samples give index 2, the third
    // smallest.
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

void BM_BillboardMoveScriptToNative(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(new FileSystem(context));
    context->RegisterSubsystem(new ResourceCache(context));
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    SharedPtr<Script> script(new Script(context));
    context->RegisterSubsystem(script);

    SharedPtr<Scene> scene(new Scene(context));
    scene->CreateComponent<Octree>();
    auto* set = scene->CreateChild()->CreateComponent<BillboardSet>();
    set->SetNumBillboards(NUM_BILLBOARDS);
    benchSet = set;

    asIScriptEngine* engine = script->GetScriptEngine();
    engine->RegisterGlobalFunction("BillboardSet@+ BenchSet()", asFUNCTION(GetBenchSet), asCALL_CDECL);
    asIScriptModule* module = engine->GetModule("bench", asGM_ALWAYS_CREATE);
    module->AddScriptSection("bench", MOVER);
    // A negative result means the script failed to compile, so no function can be fetched.
    if (module->Build() < 0)
    {
        state.SkipWithError("the mover script did not build");
        return;
    }
    asIScriptFunction* move = module->GetFunctionByDecl("void Move(float)");
    asIScriptContext* scriptContext = engine->CreateContext();

    std::vector<double> scriptTimes;
    std::vector<double> nativeTimes;
    std::vector<double> ratios;
    using Clock = std::chrono::steady_clock;
    float time = 0.0f;
    for (auto _ : state)
    {
        // A new time each iteration makes every frame write changed positions.
        time += 0.01f;
        const auto start = Clock::now();
        // Preparing and setting the argument fall inside the timed span, so the script figure
        // includes call setup.
        scriptContext->Prepare(move);
        scriptContext->SetArgFloat(0, time);
        const bool finished = scriptContext->Execute() == asEXECUTION_FINISHED;
        const auto middle = Clock::now();
        // Same time value right after the script, so both runs see the same machine state.
        MoveNative(*set, time);
        const auto end = Clock::now();
        // Checked after timing so the native run has already happened; a failed iteration records
        // nothing.
        if (!finished)
        {
            state.SkipWithError("the mover script failed");
            break;
        }
        scriptTimes.push_back(std::chrono::duration<double, std::micro>(middle - start).count());
        nativeTimes.push_back(std::chrono::duration<double, std::micro>(end - middle).count());
        // Per-iteration ratio, e.g. 120 us against 40 us gives 3.0; its median is reported, not
        // the ratio of medians.
        ratios.push_back(scriptTimes.back() / nativeTimes.back());
    }
    scriptContext->Release();
    benchSet = nullptr;
    // Also guards min_element and max_element against an empty vector.
    if (scriptTimes.empty())
        return;
    state.counters["script_min_us"] = *std::min_element(scriptTimes.begin(), scriptTimes.end());
    state.counters["script_max_us"] = *std::max_element(scriptTimes.begin(), scriptTimes.end());
    // MiddleOf sorts in place, so it runs after min and max are taken.
    state.counters["script_us"] = MiddleOf(scriptTimes);
    state.counters["native_us"] = MiddleOf(nativeTimes);
    state.counters["ratio"] = MiddleOf(ratios);
}
BENCHMARK(BM_BillboardMoveScriptToNative)->Unit(benchmark::kMicrosecond);

}
