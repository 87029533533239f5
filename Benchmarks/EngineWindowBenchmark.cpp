// The engine with a window: an empty windowed frame against a raw SDL loop that clears and swaps, and the
// translation of queued window-system input. These open windows: run them on a display, for example
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter='Windowed|RawSDL|InputTranslation' --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
// Without a display they are skipped with an error.
#include "BenchmarkEngine.h"

#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/Input/Input.h>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace Morvek;

namespace
{

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr int QUEUED_EVENTS = 10000;

/// One engine with a 640 x 480 window and the frame limiter off, for every benchmark of the program.
struct WindowedEngine : BenchmarkEngine
{
    WindowedEngine() :
        BenchmarkEngine({{EP_FRAME_LIMITER, false}, {EP_FULL_SCREEN, false}, {EP_WINDOW_WIDTH, WIDTH},
            {EP_WINDOW_HEIGHT, HEIGHT}, {EP_SOUND, false},
            // Beside the raw loop's window, not under it: a covered window swaps for less.
            {EP_WINDOW_POSITION_X, 0}, {EP_WINDOW_POSITION_Y, 0}})
    {
        if (initialized_)
            graphics_ = context_->GetSubsystem<Graphics>();
    }

    /// Make the engine's context current (the raw loop uses its own) and give the window input focus, as
    /// no window manager does under a virtual display.
    void Activate() const
    {
        SDL_Window* window = graphics_->GetImpl()->window_;
        SDL_GL_MakeCurrent(window, (SDL_GLContext)graphics_->GetImpl()->context_);
        Input* input = context_->GetSubsystem<Input>();
        for (int i = 0; i < 200 && !input->HasFocus(); ++i)
        {
            SDL_SetWindowInputFocus(window);
            SDL_Delay(5);
            engine_->RunFrame();
        }
    }

    Graphics* graphics_ = nullptr;
};

WindowedEngine& SharedEngine()
{
    static WindowedEngine engine;
    return engine;
}

/// A window of the same size with a context of the same kind, driven by SDL and OpenGL directly.
struct RawWindow
{
    RawWindow()
    {
        // SDL is already up: the engine's graphics device started it.
        window_ = SDL_CreateWindow("Raw", WIDTH + 10, 0, WIDTH, HEIGHT, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
        if (window_)
            context_ = SDL_GL_CreateContext(window_);
        if (context_)
            SDL_GL_SetSwapInterval(0);
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

RawWindow& SharedRawWindow()
{
    static RawWindow window;
    return window;
}

void PushInputBatch()
{
    static const int keys[][2] = {{SDLK_a, SDL_SCANCODE_A}, {SDLK_w, SDL_SCANCODE_W},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT}, {SDLK_SPACE, SDL_SCANCODE_SPACE}};
    SDL_Event event{};
    for (int i = 0; i < QUEUED_EVENTS / 10; ++i)
    {
        // Per round of ten: four keys down and up, a click.
        for (const auto& key : keys)
        {
            event = SDL_Event{};
            event.type = SDL_KEYDOWN;
            event.key.keysym.sym = key[0];
            event.key.keysym.scancode = (SDL_Scancode)key[1];
            SDL_PushEvent(&event);
            event.type = SDL_KEYUP;
            SDL_PushEvent(&event);
        }
        event = SDL_Event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.button = (Uint8)(1 + i % 3);
        SDL_PushEvent(&event);
        event.type = SDL_MOUSEBUTTONUP;
        SDL_PushEvent(&event);
    }
}

}

// One empty frame of the engine with its window: input polling, the frame events, the frame bracket and
// the buffer swap.
static void BM_EngineWindowedFrame(benchmark::State& state)
{
    WindowedEngine& engine = SharedEngine();
    if (!engine.initialized_)
    {
        state.SkipWithError("no window could be opened (no display?)");
        return;
    }
    engine.Activate();
    for (auto _ : state)
        engine.engine_->RunFrame();
    state.counters["focus"] = engine.context_->GetSubsystem<Input>()->HasFocus() ? 1 : 0;
}
BENCHMARK(BM_EngineWindowedFrame)->Unit(benchmark::kMicrosecond);

// The same window size driven directly: drain the event queue, clear (argument 1) or not (0), swap. The
// engine's empty frame draws nothing, so the loop without the clear is its like-for-like reference.
static void BM_RawSDLWindowedFrame(benchmark::State& state)
{
    SharedEngine();
    RawWindow& raw = SharedRawWindow();
    if (!raw.context_)
    {
        state.SkipWithError("no window could be opened (no display?)");
        return;
    }
    SDL_GL_MakeCurrent(raw.window_, raw.context_);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    const bool clear = state.range(0) != 0;
    for (auto _ : state)
    {
        SDL_Event event;
        while (SDL_PollEvent(&event))
        {
        }
        if (clear)
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        SDL_GL_SwapWindow(raw.window_);
    }
}
BENCHMARK(BM_RawSDLWindowedFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// 10,000 queued key and mouse events translated in one frame's input update ("BeginFrame"), with the
// engine's own receivers only. Items are events.
static void BM_EngineInputTranslation(benchmark::State& state)
{
    WindowedEngine& engine = SharedEngine();
    if (!engine.initialized_)
    {
        state.SkipWithError("no window could be opened (no display?)");
        return;
    }
    engine.Activate();
    Time* time = engine.context_->GetSubsystem<Time>();
    Input* input = engine.context_->GetSubsystem<Input>();
    for (auto _ : state)
    {
        state.PauseTiming();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        PushInputBatch();
        state.ResumeTiming();
        time->BeginFrame(0.0f);
    }
    if (!input->HasFocus())
        state.SkipWithError("the window has no input focus: events were dropped");
    state.SetItemsProcessed(state.iterations() * QUEUED_EVENTS);
}
// Time per iteration / 10,000 is the time per event.
BENCHMARK(BM_EngineInputTranslation)->Unit(benchmark::kMillisecond)->UseRealTime();

// The mouse mode steps of a frame's input update with 1,000 queued events (key presses and releases and
// mouse motion): the free cursor (0), the hidden cursor of the relative mode re-centred each frame (1), the
// wrapping cursor checked at the margins (2), and a hidden cursor in the free mode, measured against the
// centre and re-centred (3).
static void BM_EngineInputModeSteps(benchmark::State& state)
{
    WindowedEngine& engine = SharedEngine();
    if (!engine.initialized_)
    {
        state.SkipWithError("no window could be opened (no display?)");
        return;
    }
    engine.Activate();
    Time* time = engine.context_->GetSubsystem<Time>();
    Input* input = engine.context_->GetSubsystem<Input>();
    const bool wasVisible = input->IsMouseVisible();
    const int mode = (int)state.range(0);
    input->SetMouseVisible(mode != 3);
    input->SetMouseMode(mode == 1 ? MM_RELATIVE : mode == 2 ? MM_WRAP : MM_ABSOLUTE);
    for (auto _ : state)
    {
        state.PauseTiming();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_Event event{};
        for (int i = 0; i < 250; ++i)
        {
            event = SDL_Event{};
            event.type = i % 2 ? SDL_KEYUP : SDL_KEYDOWN;
            event.key.keysym.sym = SDLK_a;
            event.key.keysym.scancode = SDL_SCANCODE_A;
            SDL_PushEvent(&event);
            event = SDL_Event{};
            event.type = SDL_MOUSEMOTION;
            for (int j = 0; j < 3; ++j)
            {
                event.motion.x = (i * 7 + j) % WIDTH;
                event.motion.y = (i * 5 + j) % HEIGHT;
                event.motion.xrel = 1;
                event.motion.yrel = -1;
                SDL_PushEvent(&event);
            }
        }
        state.ResumeTiming();
        time->BeginFrame(0.0f);
    }
    if (!input->HasFocus())
        state.SkipWithError("the window has no input focus: events were dropped");
    input->SetMouseMode(MM_ABSOLUTE);
    input->SetMouseVisible(wasVisible);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EngineInputModeSteps)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->UseRealTime();
