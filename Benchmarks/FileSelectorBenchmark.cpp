// The file selector listing a directory of 10,000 files, against the directory scan alone.
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/FileSelector.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/UI.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Morvek;

namespace
{

constexpr int NUM_FILES = 10000;

// A directory of empty files whose names mix upper and lower case, so that the selector's order without case
// differs from the scan's, and a few sub-directories; removed at exit. The texts need fonts, and so a graphics
// device: without a display there is none. Run on one, for example
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter=FileSelector --benchmark_repetitions=10
struct FileSelectorDirectory
{
    FileSelectorDirectory() : context_(new Context())
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvek-filesel-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        dir_ = pattern + "/";
        for (const char* name : {"Music", "docs", "Saves"})
            std::filesystem::create_directory(dir_ + name);
        char name[32];
        for (int i = 0; i < NUM_FILES; ++i)
        {
            std::snprintf(name, sizeof name, "%s%05d.dat", (i & 1) ? "Level" : "level", (i * 7919) % NUM_FILES);
            std::ofstream(dir_ + name).put('x');
        }

        graphics_ = new Graphics(context_);
        context_->RegisterSubsystem(graphics_);
        if (!graphics_->SetMode(320, 240, false, false, false, false, false, 1))
        {
            graphics_.Reset();
            return;
        }
        fileSystem_ = new FileSystem(context_);
        context_->RegisterSubsystem(fileSystem_);
        ResourceCache* cache = new ResourceCache(context_);
        context_->RegisterSubsystem(cache);
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        context_->RegisterSubsystem(new UI(context_));
        style_ = cache->GetResource<XMLFile>("UI/DefaultStyle.xml");
    }

    ~FileSelectorDirectory()
    {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    /// A styled selector, listing the benchmark's working directory at first.
    SharedPtr<FileSelector> NewSelector() const
    {
        SharedPtr<FileSelector> selector(new FileSelector(context_));
        selector->SetDefaultStyle(style_);
        return selector;
    }

    std::string dir_;
    SharedPtr<Context> context_;
    SharedPtr<Graphics> graphics_;
    SharedPtr<FileSystem> fileSystem_;
    SharedPtr<XMLFile> style_;
};

FileSelectorDirectory* SharedDirectory(benchmark::State& state)
{
    static FileSelectorDirectory directory;
    if (!directory.graphics_ || !directory.style_)
    {
        state.SkipWithError("no display, or no default style");
        return nullptr;
    }
    return &directory;
}

// The reference: one scan of the directory's files and sub-directories, sorted by name.
void FileSelectorScanDirAlone10000(benchmark::State& state)
{
    FileSelectorDirectory* directory = SharedDirectory(state);
    if (!directory)
        return;
    const String path(directory->dir_.c_str());
    Vector<String> result;
    for (auto _ : state)
    {
        directory->fileSystem_->ScanDir(result, path, "*.*", SCAN_FILES | SCAN_DIRS, false);
        benchmark::DoNotOptimize(result.Buffer());
    }
    state.SetItemsProcessed(state.iterations() * result.Size());
}
BENCHMARK(FileSelectorScanDirAlone10000)->Unit(benchmark::kMillisecond);

// A new selector lists the directory: both scans, the sort without case, a styled text item per entry and one
// layout of the list. Making and destroying the selector stay outside the measurement.
void FileSelectorFirstListing10000(benchmark::State& state)
{
    FileSelectorDirectory* directory = SharedDirectory(state);
    if (!directory)
        return;
    const String path(directory->dir_.c_str());
    unsigned items = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SharedPtr<FileSelector> selector = directory->NewSelector();
        state.ResumeTiming();
        selector->SetPath(path);
        state.PauseTiming();
        items = selector->GetFileList()->GetNumItems();
        selector.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(FileSelectorFirstListing10000)->Unit(benchmark::kMillisecond);

// The same selector lists the directory again (as after a filter change back and forth): the items are reused.
void FileSelectorRelisting10000(benchmark::State& state)
{
    FileSelectorDirectory* directory = SharedDirectory(state);
    if (!directory)
        return;
    const String path(directory->dir_.c_str());
    SharedPtr<FileSelector> selector = directory->NewSelector();
    selector->SetPath(path);
    for (auto _ : state)
        selector->SetPath(path);
    state.SetItemsProcessed(state.iterations() * selector->GetFileList()->GetNumItems());
}
BENCHMARK(FileSelectorRelisting10000)->Unit(benchmark::kMillisecond);

}
