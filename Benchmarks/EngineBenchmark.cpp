#include "BenchmarkEngine.h"

#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

using namespace Morvek;

namespace
{

/// A headless engine over an empty resource directory in a private temporary folder.
struct HeadlessEngine : BenchmarkEngine
{
    HeadlessEngine() : BenchmarkEngine({{EP_HEADLESS, true}}) {}
};

}

// The fixed cost of one frame: the frame clock, the update events with no receivers and the limiter's
// bookkeeping.
static void BM_EngineHeadlessFrameUnlimited(benchmark::State& state)
{
    HeadlessEngine headless;
    if (!headless.initialized_)
    {
        state.SkipWithError("engine initialisation failed");
        return;
    }
    headless.engine_->SetMaxFps(0);
    for (auto _ : state)
        headless.engine_->RunFrame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineHeadlessFrameUnlimited);

// A limited run: the achieved frame rate against the limit, and the process CPU time against the wall time.
static void BM_EngineHeadlessFrameLimited(benchmark::State& state)
{
    const int fps = (int)state.range(0);
    const int frames = fps; // one second per iteration
    HeadlessEngine headless;
    if (!headless.initialized_)
    {
        state.SkipWithError("engine initialisation failed");
        return;
    }
    headless.engine_->SetMaxFps(fps);
    headless.engine_->SetMaxInactiveFps(fps);
    headless.engine_->RunFrame(); // the frame timer starts at initialisation

    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
    long long totalFrames = 0;
    for (auto _ : state)
    {
        HiresTimer wall;
        const std::clock_t cpuStart = std::clock();
        for (int i = 0; i < frames; ++i)
            headless.engine_->RunFrame();
        cpuSeconds += (double)(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        wallSeconds += (double)wall.GetUSec(false) / 1e6;
        totalFrames += frames;
    }
    state.counters["fps"] = (double)totalFrames / wallSeconds;
    state.counters["rate_error_pct"] = ((double)totalFrames / wallSeconds - fps) / fps * 100.0;
    state.counters["cpu_pct"] = cpuSeconds / wallSeconds * 100.0;
}
BENCHMARK(BM_EngineHeadlessFrameLimited)
    ->Arg(60)
    ->Arg(200)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// A frame of a scripted game: a script event handler and a repeating delayed call run in every frame. With
// argument 0 nothing fails, so failure reporting has nothing to do; with 1 the delayed call throws in every
// frame (reported once, then recognised as told).
static void BM_EngineScriptedFrame(benchmark::State& state)
{
    HeadlessEngine headless;
    std::FILE* script = std::fopen((headless.dir_ + "Data/Game.as").c_str(), "w");
    if (!headless.initialized_ || !script)
    {
        if (script)
            std::fclose(script);
        state.SkipWithError("engine initialisation failed");
        return;
    }
    std::fprintf(script,
        "const bool FAIL = %s;\n"
        "int updates = 0;\n"
        "void Start()\n"
        "{\n"
        "    SubscribeToEvent(\"Update\", \"HandleUpdate\");\n"
        "    scriptFile.DelayedExecute(0.0f, true, \"void Frame()\");\n"
        "}\n"
        "void HandleUpdate(StringHash eventType, VariantMap& eventData) { ++updates; }\n"
        "void Frame() { if (FAIL) { int z = 0; z = updates / z; } }\n",
        state.range(0) ? "true" : "false");
    std::fclose(script);

    Context* context = headless.context_;
    context->RegisterSubsystem(new Script(context));
    SharedPtr<ScriptFile> file(context->GetSubsystem<ResourceCache>()->GetResource<ScriptFile>("Game.as"));
    if (!file || !file->Execute("void Start()"))
    {
        state.SkipWithError("the script did not start");
        return;
    }
    headless.engine_->SetMaxFps(0);
    for (auto _ : state)
        headless.engine_->RunFrame();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineScriptedFrame)->Arg(0)->Arg(1);
