// What the user-interface area of the script API costs: its share of the script subsystem's construction, and a
// widget property written and read from script against the same calls in C++.
#include "BenchmarkScriptEngine.h"

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/UI.h>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace Morvek;

namespace
{

constexpr int NUM_CALLS = 10000;

/// The user-interface area alone, on an engine that has the areas before it.
void BM_UIAreaRegistration(benchmark::State& state)
{
    int errors = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        asIScriptEngine* engine = MorvekBenchmark::CreateScriptEngineBefore(BindUIScriptApi, &errors);
        state.ResumeTiming();
        BindUIScriptApi(engine);
        state.PauseTiming();
        engine->ShutDownAndRelease();
        state.ResumeTiming();
    }
    if (errors)
        state.SkipWithError("a registration was refused");
}
BENCHMARK(BM_UIAreaRegistration)->Unit(benchmark::kMicrosecond);

Button* benchButton = nullptr;

Button* GetBenchButton() { return benchButton; }

const char* const PROPERTY_LOOP = R"(
float Loop()
{
    Button@ button = BenchButton();
    float sum = 0.0f;
    for (int i = 0; i < 10000; ++i)
    {
        button.opacity = i * 0.0001f;
        sum += button.opacity;
    }
    return sum;
}
)";

/// A widget's opacity written and read back 10,000 times from script, then the same from C++, alternating per
/// iteration; the counters give nanoseconds per call (a write or a read) of each.
void BM_UIPropertyScriptToNative(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(new FileSystem(context));
    context->RegisterSubsystem(new ResourceCache(context));
    context->RegisterSubsystem(new UI(context));
    SharedPtr<Script> script(new Script(context));
    context->RegisterSubsystem(script);
    SharedPtr<Button> button(new Button(context));
    benchButton = button;

    asIScriptEngine* engine = script->GetScriptEngine();
    engine->RegisterGlobalFunction("Button@+ BenchButton()", asFUNCTION(GetBenchButton), asCALL_CDECL);
    asIScriptModule* module = engine->GetModule("bench", asGM_ALWAYS_CREATE);
    module->AddScriptSection("bench", PROPERTY_LOOP);
    if (module->Build() < 0)
    {
        state.SkipWithError("the property loop did not build");
        return;
    }
    asIScriptFunction* loop = module->GetFunctionByDecl("float Loop()");
    asIScriptContext* scriptContext = engine->CreateContext();

    using Clock = std::chrono::steady_clock;
    double scriptNs = 0.0;
    double nativeNs = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        scriptContext->Prepare(loop);
        const bool finished = scriptContext->Execute() == asEXECUTION_FINISHED;
        const auto middle = Clock::now();
        float sum = 0.0f;
        Button* target = GetBenchButton();
        benchmark::DoNotOptimize(target);
        for (int i = 0; i < NUM_CALLS; ++i)
        {
            target->SetOpacity(static_cast<float>(i) * 0.0001f);
            sum += target->GetOpacity();
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(sum);
        const auto end = Clock::now();
        if (!finished)
        {
            state.SkipWithError("the property loop failed");
            break;
        }
        scriptNs += std::chrono::duration<double, std::nano>(middle - start).count();
        nativeNs += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    scriptContext->Release();
    benchButton = nullptr;
    const double calls = static_cast<double>(state.iterations()) * NUM_CALLS * 2.0;
    if (calls > 0.0)
    {
        state.counters["script_ns_per_call"] = scriptNs / calls;
        state.counters["native_ns_per_call"] = nativeNs / calls;
    }
}
BENCHMARK(BM_UIPropertyScriptToNative)->Unit(benchmark::kMicrosecond);

}
