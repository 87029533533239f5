// The debug HUD's refresh with all three texts shown, in the default style: once with the same figures every frame
// and once with an application value that changes every frame (the statistics text is laid out again). Opens a
// window: run on a display, for example
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter=DebugHud --benchmark_repetitions=10
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/DebugHud.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <benchmark/benchmark.h>

using namespace Morvek;

namespace
{

// A device, renderer and user interface over the engine's data, with a styled HUD showing everything.
struct HudWindow
{
    HudWindow() : context_(new Context())
    {
        graphics_ = new Graphics(context_);
        context_->RegisterSubsystem(graphics_);
        if (!graphics_->SetMode(640, 480, false, false, false, false, false, 1))
        {
            graphics_.Reset();
            return;
        }
        context_->RegisterSubsystem(new FileSystem(context_));
        ResourceCache* cache = new ResourceCache(context_);
        context_->RegisterSubsystem(cache);
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        context_->RegisterSubsystem(new Renderer(context_));
        context_->RegisterSubsystem(new UI(context_));
        hud_ = new DebugHud(context_);
        context_->RegisterSubsystem(hud_);
        hud_->SetDefaultStyle(cache->GetResource<XMLFile>("UI/DefaultStyle.xml"));
        hud_->SetMode(DEBUGHUD_SHOW_ALL);
        hud_->SetAppStats("Objects", String("1200"));
        hud_->SetAppStats("Camera", String("(0, 10, -20)"));
        hud_->SetAppStats("FPS", Variant(60));
    }

    SharedPtr<Context> context_;
    SharedPtr<Graphics> graphics_;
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
