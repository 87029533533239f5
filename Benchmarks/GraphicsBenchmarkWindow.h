// The one window the graphics benchmarks share.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace MorvekBenchmark
{

/// Points Mesa's shader cache at a folder of this run (removed at exit), so that runs share no compiled shaders
/// and leave none behind.
struct BenchmarkShaderCache
{
    BenchmarkShaderCache()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvek-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()))
        {
            path_ = pattern;
            setenv("MESA_SHADER_CACHE_DIR", path_.c_str(), 1);
        }
    }
    ~BenchmarkShaderCache()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    std::string path_;
};

/// A 64 x 64 window with its context, opened by the first call; null when no window can open (no display).
/// Graphics benchmarks open windows: run them on a display, for example
///   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
///       --benchmark_filter=Graphics --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
inline Morvek::Graphics* BenchmarkGraphics()
{
    // Before the context: Mesa opens its cache with the first one.
    static BenchmarkShaderCache shaderCache;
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
