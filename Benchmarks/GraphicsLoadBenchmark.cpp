// Loading the engine's own shaders (with their includes), techniques and render paths from CoreData, as a game's
// first frames do: the checks that refuse hostile files must cost nothing measurable on these. No window is
// needed; shaders read their files without an OpenGL context.
//   build/Benchmarks/MorvekBenchmarks --benchmark_filter=GraphicsLoad --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <benchmark/benchmark.h>

using namespace Morvek;

namespace
{

// Built once per process and shared by the three load benchmarks. It holds a context with the
// scene library, Graphics, FileSystem and a ResourceCache rooted at CoreData, plus the names of
// every file to load.
struct LoadSetup
{
    LoadSetup()
    {
        Thread::SetMainThread();
        context_ = new Context();
        RegisterSceneLibrary(context_);
        // The Graphics subsystem is registered but never given a mode, so no window or OpenGL
        // context opens.
        context_->RegisterSubsystem(new Graphics(context_));
        auto* fileSystem = new FileSystem(context_);
        context_->RegisterSubsystem(fileSystem);
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        const String root = MORVEK_SOURCE_DIR "/bin/CoreData/";
        // Row i gives a folder and a file pattern, and its names fill lists[i]. Each name is
        // prefixed with its folder, such as "Techniques/" + name, so it is relative to CoreData,
        // the cache's resource directory.
        const char* const folders[][2] = {{"Shaders/GLSL/", "*.glsl"}, {"Techniques/", "*.xml"},
            {"RenderPaths/", "*.xml"}};
        Vector<String>* lists[] = {&shaders_, &techniques_, &renderPaths_};
        for (unsigned i = 0; i < 3; ++i)
        {
            Vector<String> names;
            fileSystem->ScanDir(names, root + folders[i][0], folders[i][1], SCAN_FILES, false);
            for (const String& name : names)
                lists[i]->Push(String(folders[i][0]) + name);
        }
    }

    SharedPtr<Context> context_;
    SharedPtr<ResourceCache> cache_;
    Vector<String> shaders_;
    Vector<String> techniques_;
    Vector<String> renderPaths_;
};

// The static is built on the first call, before any timed loop starts, so scanning the folders and
// making the subsystems are never measured.
LoadSetup& Setup()
{
    static LoadSetup setup;
    return setup;
}

void BM_GraphicsLoadShaders(benchmark::State& state)
{
    LoadSetup& setup = Setup();
    for (auto _ : state)
    {
        // Every iteration opens each file again and loads it into a new resource, so no loaded
        // result is reused between iterations.
        for (const String& name : setup.shaders_)
        {
            SharedPtr<File> file = setup.cache_->GetFile(name);
            SharedPtr<Shader> shader(new Shader(setup.context_));
            shader->SetName(name);
            // Any file that fails to open or load marks the whole run as an error.
            if (!file || !shader->Load(*file))
                state.SkipWithError("a shader did not load");
            // Reading a result of the load keeps the compiler from discarding the work.
            benchmark::DoNotOptimize(shader->GetSourceCode(VS).Length());
        }
    }
    // One item is one file loaded, so the rate is files per second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * setup.shaders_.Size());
}
BENCHMARK(BM_GraphicsLoadShaders)->Unit(benchmark::kMicrosecond);

void BM_GraphicsLoadTechniques(benchmark::State& state)
{
    LoadSetup& setup = Setup();
    for (auto _ : state)
    {
        for (const String& name : setup.techniques_)
        {
            SharedPtr<File> file = setup.cache_->GetFile(name);
            SharedPtr<Technique> technique(new Technique(setup.context_));
            technique->SetName(name);
            if (!file || !technique->Load(*file))
                state.SkipWithError("a technique did not load");
            benchmark::DoNotOptimize(technique->GetNumPasses());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * setup.techniques_.Size());
}
BENCHMARK(BM_GraphicsLoadTechniques)->Unit(benchmark::kMicrosecond);

void BM_GraphicsLoadRenderPaths(benchmark::State& state)
{
    LoadSetup& setup = Setup();
    for (auto _ : state)
    {
        for (const String& name : setup.renderPaths_)
        {
            SharedPtr<File> file = setup.cache_->GetFile(name);
            SharedPtr<XMLFile> xml(new XMLFile(setup.context_));
            xml->SetName(name);
            SharedPtr<RenderPath> path(new RenderPath());
            // The chain short-circuits: the XML is parsed only if the file opened, and the render
            // path reads its commands only from a successfully parsed XML.
            if (!file || !xml->Load(*file) || !path->Load(xml))
                state.SkipWithError("a render path did not load");
            benchmark::DoNotOptimize(path->GetNumCommands());
        }
    }
    // One item is one render path file loaded and parsed.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * setup.renderPaths_.Size());
}
BENCHMARK(BM_GraphicsLoadRenderPaths)->Unit(benchmark::kMicrosecond);

}
