// What the input area of the script API costs the script subsystem's construction.
#include "BenchmarkScriptEngine.h"

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Script/Script.h>

#include <benchmark/benchmark.h>

using namespace Morvek;

namespace
{

/// The whole script subsystem: engine, every area, the script types.
void BM_ScriptConstruction(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    for (auto _ : state)
    {
        SharedPtr<Script> script(new Script(context));
        benchmark::DoNotOptimize(script.Get());
        state.PauseTiming();
        script.Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScriptConstruction)->Unit(benchmark::kMillisecond);

/// The input area alone, on an engine that has the areas before it.
void BM_InputAreaRegistration(benchmark::State& state)
{
    int errors = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        asIScriptEngine* engine = MorvekBenchmark::CreateScriptEngineBefore(BindInputScriptApi, &errors);
        state.ResumeTiming();
        BindInputScriptApi(engine);
        state.PauseTiming();
        engine->ShutDownAndRelease();
        state.ResumeTiming();
    }
    if (errors)
        state.SkipWithError("a registration was refused");
}
BENCHMARK(BM_InputAreaRegistration)->Unit(benchmark::kMicrosecond);

}
