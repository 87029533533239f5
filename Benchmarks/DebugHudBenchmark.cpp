// The debug HUD's refresh with all three texts shown, in the default style: once with the same figures every frame
// and once with an application value that changes every frame (the statistics text is laid out again). Opens a
// window: run on a display, for example
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter=DebugHud --benchmark_repetitions=10
#include "UIBenchmarkWindow.h"

#include <Morvek/Renderer/Renderer.h>
#include <Morvek/UI/DebugHud.h>
#include <Morvek/UI/Text.h>

#include <benchmark/benchmark.h>

using namespace Morvek;

namespace
{

// A device, renderer and user interface over the engine's data, with a styled HUD showing everything.
struct HudWindow : MorvekBenchmark::UIBenchmarkWindow
{
    HudWindow()
    {
        if (!graphics_)
            return;
        context_->RegisterSubsystem(new Renderer(context_));
        hud_ = new DebugHud(context_);
        context_->RegisterSubsystem(hud_);
        hud_->SetDefaultStyle(DefaultStyle());
        hud_->SetMode(DEBUGHUD_SHOW_ALL);
        hud_->SetAppStats("Objects", String("1200"));
        hud_->SetAppStats("Camera", String("(0, 10, -20)"));
        hud_->SetAppStats("FPS", Variant(60));
    }

    DebugHud* hud_ = nullptr;
};

HudWindow* SharedHudWindow()
{
    static HudWindow window;
    return window.graphics_ ? &window : nullptr;
}

void DebugHudUpdateSteady(benchmark::State& state)
{
    HudWindow* window = SharedHudWindow();
    if (!window)
    {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state)
        window->hud_->Update();
    state.counters["statsChars"] = static_cast<double>(window->hud_->GetStatsText()->GetNumChars());
}
BENCHMARK(DebugHudUpdateSteady)->Unit(benchmark::kMicrosecond);

void DebugHudUpdateChangingValue(benchmark::State& state)
{
    HudWindow* window = SharedHudWindow();
    if (!window)
    {
        state.SkipWithError("no display");
        return;
    }
    int frame = 0;
    for (auto _ : state)
    {
        window->hud_->SetAppStats("Frame", Variant(++frame));
        window->hud_->Update();
    }
}
BENCHMARK(DebugHudUpdateChangingValue)->Unit(benchmark::kMicrosecond);

}
