// Debug drawing of 100,000 lines a frame: queuing them, and queuing and drawing them through the Basic shader
// (the second opens a window, see GraphicsBenchmarkWindow.h).
#include "GraphicsBenchmarkWindow.h"

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <benchmark/benchmark.h>

using namespace Morvek;

namespace
{

// Lines queued per frame, and the items each iteration reports per line.
constexpr int NUM_LINES = 100000;

/// A frame's lines: a fan of short lines in front of the default camera, half of them depth-tested.
void QueueLines(DebugRenderer& debug)
{
    for (int i = 0; i < NUM_LINES; ++i)
    {
        // Column i % 1000 steps x by 0.002 from -1, and row i / 1000 steps y by 0.02, giving 1000
        // columns by 100 rows; for i = 1234, x = 234 * 0.002 - 1 = -0.532 and y = 1 * 0.02 - 1 =
        // -0.98.
        const float x = (float)(i % 1000) * 0.002f - 1.0f;
        const float y = (float)(i / 1000) * 0.02f - 1.0f;
        // Each line rises 0.01 along x and y at z = 5; odd i pass true as the last argument, even
        // i pass false.
        debug.AddLine(Vector3(x, y, 5.0f), Vector3(x + 0.01f, y + 0.01f, 5.0f), Color::GREEN, (i & 1) != 0);
    }
}

void EndFrame(DebugRenderer& debug)
{
    VariantMap& data = debug.GetEventDataMap();
    // The end-of-frame event is sent from the renderer itself, through its own event data map; the
    // queuing benchmark has only a bare Context, so nothing else sends it.
    debug.SendEvent(E_ENDFRAME, data);
}

void BM_DebugRendererQueue100000Lines(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<DebugRenderer> debug(new DebugRenderer(context));
    for (auto _ : state)
    {
        QueueLines(*debug);
        EndFrame(*debug);
    }
    state.SetItemsProcessed(state.iterations() * NUM_LINES);
}
BENCHMARK(BM_DebugRendererQueue100000Lines)->Unit(benchmark::kMicrosecond);

void BM_DebugRendererDraw100000Lines(benchmark::State& state)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window (run on a display)");
        return;
    }
    Context* context = graphics->GetContext();
    // Each subsystem is registered only if absent, since the window's context may already hold it.
    if (!context->GetSubsystem<FileSystem>())
        context->RegisterSubsystem(new FileSystem(context));
    if (!context->GetSubsystem<ResourceCache>())
        context->RegisterSubsystem(new ResourceCache(context));
    context->GetSubsystem<ResourceCache>()->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
    SharedPtr<DebugRenderer> debug(new DebugRenderer(context));
    for (auto _ : state)
    {
        // A failed BeginFrame ends the loop early, so fewer iterations are counted.
        if (!graphics->BeginFrame())
            break;
        graphics->Clear(CLEAR_COLOR | CLEAR_DEPTH);
        QueueLines(*debug);
        debug->Render();
        graphics->EndFrame();
        EndFrame(*debug);
    }
    state.SetItemsProcessed(state.iterations() * NUM_LINES);
}
BENCHMARK(BM_DebugRendererDraw100000Lines)->Unit(benchmark::kMicrosecond);

}
