// The one window the graphics benchmarks share.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>

namespace MorvekBenchmark
{

/// A 64 x 64 window with its context, opened by the first call; null when no window can open (no display).
/// Graphics benchmarks open windows: run them on a display, for example
///   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
///       --benchmark_filter=Graphics --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
inline Morvek::Graphics* BenchmarkGraphics()
{
    static Morvek::SharedPtr<Morvek::Context> context;
    static Morvek::SharedPtr<Morvek::Graphics> graphics;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        context = new Morvek::Context();
        graphics = new Morvek::Graphics(context);
        context->RegisterSubsystem(graphics);
        if (!graphics->SetMode(64, 64, false, false, false, false, false, 1))
            graphics.Reset();
    }
    return graphics;
}

}
