// Loading a model of 1,000,000 vertices, synchronously and in the background, against reading the file.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/Model.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unistd.h>

using namespace Morvek;

namespace
{

static constexpr unsigned NUM_VERTICES = 1000000;

// Position, normal and texture coordinate per vertex, a triangle list over them.
const String& ModelDirectory()
{
    // The path is built and the file written only on the first call. Later calls return the cached
    // string. The process id in the name gives two processes running at once separate directories.
    static String dir;
    if (dir.Empty())
    {
        dir = String("/tmp/morvek-model-bench-") + String((int)getpid()) + "/";
        SharedPtr<Context> context(new Context());
        FileSystem fs(context);
        fs.CreateDir(dir);
        File out(context, dir + "Big.mdl", FILE_WRITE);
        out.WriteFileID("KMDL");
        out.WriteUInt(1);
        // The element mask below gives 8 floats a vertex: position 3, normal 3 and texture
        // coordinate 2. That is the 32 bytes written for each vertex in the loop.
        out.WriteUInt(NUM_VERTICES);
        out.WriteUInt(MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD);
        out.WriteUInt(0);
        out.WriteUInt(0);
        // One buffer is reused for every vertex, and only elements 0, 1 and 5 are set. Element 5
        // is the normal's third component.
        PODVector<float> vertex(8);
        for (unsigned i = 0; i < NUM_VERTICES; ++i)
        {
            // Vertices lie on a 1000 x 1000 grid: vertex 1,234 sits at (234, 1). The bounding box
            // written last spans this grid.
            vertex[0] = (float)(i % 1000);
            vertex[1] = (float)(i / 1000);
            vertex[5] = 1.0f;
            out.Write(vertex.Buffer(), 32);
        }
        // 1,000,000 / 3 * 3 = 999,999, so the index list holds whole triangles: 333,333 of them.
        const unsigned numIndices = NUM_VERTICES / 3 * 3;
        out.WriteUInt(1);
        out.WriteUInt(numIndices);
        // Indices are written as 32-bit values because they run up to 999,998, beyond 16 bits.
        out.WriteUInt(4);
        for (unsigned i = 0; i < numIndices; ++i)
            out.WriteUInt(i);
        // One geometry without bone mapping and one LOD level at distance 0 (bits of 0.0f are 0) drawing every
        // index; then no morphs and no bones.
        const unsigned tail[] = {1, 0, 1, 0, TRIANGLE_LIST, 0, 0, 0, numIndices, 0, 0};
        out.Write(tail, sizeof tail);
        out.WriteBoundingBox(BoundingBox(Vector3::ZERO, Vector3(1000, 1000, 0)));
    }
    return dir;
}

// Sets up a context with the scene and graphics libraries, a file system and a resource cache that
// reads from the model directory.
struct Loader
{
    Loader()
    {
        Thread::SetMainThread();
        context_ = new Context();
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        // The first call here also writes the model file, so each benchmark's setup pays that cost
        // outside the timed loop.
        cache_->AddResourceDir(ModelDirectory());
    }
    SharedPtr<Context> context_;
    SharedPtr<ResourceCache> cache_;
};

// Reports bytes per second as iterations times file size. All three benchmarks then give
// throughput on the same scale as the plain read.
void SetBytes(benchmark::State& state, const Loader& loader)
{
    SharedPtr<File> file = loader.cache_->GetFile("Big.mdl");
    state.SetBytesProcessed((int64_t)state.iterations() * file->GetSize());
}

void BM_ModelFileReadIntoMemory(benchmark::State& state)
{
    Loader loader;
    PODVector<unsigned char> data;
    for (auto _ : state)
    {
        // The file is fetched again each iteration, so every read starts from its beginning.
        SharedPtr<File> file = loader.cache_->GetFile("Big.mdl");
        data.Resize(file->GetSize());
        file->Read(data.Buffer(), data.Size());
        benchmark::DoNotOptimize(data.Buffer());
    }
    SetBytes(state, loader);
}
BENCHMARK(BM_ModelFileReadIntoMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelLoadSynchronous(benchmark::State& state)
{
    Loader loader;
    for (auto _ : state)
    {
        SharedPtr<File> file = loader.cache_->GetFile("Big.mdl");
        // A fresh model each iteration means each load starts empty. The previous model is
        // released within the timed loop when its pointer goes out of scope.
        SharedPtr<Model> model(new Model(loader.context_));
        if (!model->Load(*file))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(model.Get());
    }
    SetBytes(state, loader);
}
BENCHMARK(BM_ModelLoadSynchronous)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelLoadBackground(benchmark::State& state)
{
    Loader loader;
    unsigned frame = 0;
    for (auto _ : state)
    {
        // After queuing the load, the loop waits until the cache reports no background loads left.
        // On each pass it sends the cache a begin-frame event with a rising frame number and a
        // 0.016 s step.
        loader.cache_->BackgroundLoadResource(Model::GetTypeStatic(), "Big.mdl");
        while (loader.cache_->GetNumBackgroundLoadResources())
        {
            VariantMap& eventData = loader.context_->GetEventDataMap();
            eventData[BeginFrame::P_FRAMENUMBER] = ++frame;
            eventData[BeginFrame::P_TIMESTEP] = 0.016f;
            loader.cache_->SendEvent(E_BEGINFRAME, eventData);
            // Yields the thread between passes instead of spinning flat out.
            Platform::Sleep(0);
        }
        // Releasing every resource outside the timed part leaves no cached model, so the next
        // iteration loads it again.
        state.PauseTiming();
        loader.cache_->ReleaseAllResources(true);
        state.ResumeTiming();
    }
    SetBytes(state, loader);
}
BENCHMARK(BM_ModelLoadBackground)->Unit(benchmark::kMillisecond)->UseRealTime();

}
