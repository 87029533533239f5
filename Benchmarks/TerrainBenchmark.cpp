// Height-map terrains of 1,025 x 1,025 vertices (32 x 32 patches of 32, 4 levels of detail): the whole build
// (heights, patch nodes, vertices with normals, index patterns, LOD errors) against a raw loop that reads the same
// heights and writes the same vertices with the same normals; one changed pixel rebuilt; and one frame's level
// selection and draw-range switching for all 1,024 patches, with and without worker threads. A first build writes
// some 70 MB of fresh memory, whose page faults dominate it on a virtual machine; building again over the same
// patches shows the arithmetic.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/Terrain.h>
#include <Morvek/Drawables/TerrainPatch.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Morvek;

namespace
{

constexpr int SIZE = 1025;
constexpr int PATCH_SIZE = 32;
const Vector3 SPACING(1.0f, 0.25f, 1.0f);

/// A context with the graphics classes and a rolling two-component height map.
struct TerrainWorkload
{
    explicit TerrainWorkload(unsigned workerThreads = 0)
    {
        Thread::SetMainThread();
        context_ = new Context();
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        queue_ = new WorkQueue(context_);
        context_->RegisterSubsystem(queue_);
        if (workerThreads)
            queue_->CreateThreads(workerThreads);
        image_ = new Image(context_);
        image_->SetSize(SIZE, SIZE, 2);
        for (int y = 0; y < SIZE; ++y)
        {
            for (int x = 0; x < SIZE; ++x)
                image_->SetPixelInt(x, y, (unsigned)(((x * 13 + y * 7) % 200 + (x / 50) * 3) | ((x * y % 256) << 8)));
        }
    }

    /// A fresh scene with the terrain built on it.
    Terrain* Build()
    {
        scene_ = new Scene(context_);
        scene_->CreateComponent<Octree>();
        auto* terrain = scene_->CreateChild("Terrain")->CreateComponent<Terrain>();
        terrain->SetHeightMap(image_);
        return terrain;
    }

    SharedPtr<Context> context_;
    SharedPtr<WorkQueue> queue_;
    SharedPtr<Image> image_;
    SharedPtr<Scene> scene_;
};

void BM_TerrainBuild(benchmark::State& state)
{
    TerrainWorkload workload;
    for (auto _ : state)
    {
        Terrain* terrain = workload.Build();
        benchmark::DoNotOptimize(terrain->GetNumPatchesTotal());
        state.PauseTiming();
        workload.scene_.Reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TerrainBuild)->Unit(benchmark::kMillisecond);

/// The floor of the build: heights read from the pixels into a new array, then every patch's vertices written into
/// new arrays of its own (the 48-byte vertices and the 12-byte positions a build keeps per patch) with the same
/// eight-neighbour normal, texture coordinate and tangent, in one plain loop. Like the build, it writes fresh memory:
/// on a virtual machine the first touch of each page costs about as much as the arithmetic.
void BM_TerrainRawVertices(benchmark::State& state)
{
    TerrainWorkload workload;
    const unsigned char* pixels = workload.image_->GetData();
    const int row = PATCH_SIZE + 1;
    const float up = 0.5f * (SPACING.x + SPACING.z);
    constexpr int NUM_PATCHES = (SIZE / PATCH_SIZE) * (SIZE / PATCH_SIZE);
    for (auto _ : state)
    {
        std::unique_ptr<float[]> heights(new float[(size_t)SIZE * SIZE]);
        std::vector<std::unique_ptr<float[]>> vertexArrays(NUM_PATCHES);
        std::vector<std::unique_ptr<float[]>> positionArrays(NUM_PATCHES);
        for (int z = 0; z < SIZE; ++z)
        {
            const unsigned char* pixel = pixels + (size_t)(SIZE - 1 - z) * SIZE * 2;
            for (int x = 0; x < SIZE; ++x, pixel += 2)
                heights[(size_t)z * SIZE + x] = ((float)pixel[0] + (float)pixel[1] / 256.0f) * SPACING.y;
        }
        const float* heightData = heights.get();
        const auto h = [heightData](int x, int z) {
            return heightData[(size_t)Clamp(z, 0, SIZE - 1) * SIZE + (size_t)Clamp(x, 0, SIZE - 1)];
        };
        for (int patchZ = 0; patchZ < SIZE / PATCH_SIZE; ++patchZ)
        {
            for (int patchX = 0; patchX < SIZE / PATCH_SIZE; ++patchX)
            {
                const int patch = patchZ * (SIZE / PATCH_SIZE) + patchX;
                vertexArrays[patch].reset(new float[(size_t)row * row * 12]);
                positionArrays[patch].reset(new float[(size_t)row * row * 3]);
                float* dest = vertexArrays[patch].get();
                float* position = positionArrays[patch].get();
                for (int z = 0; z <= PATCH_SIZE; ++z)
                {
                    for (int x = 0; x <= PATCH_SIZE; ++x)
                    {
                        const int gx = patchX * PATCH_SIZE + x;
                        const int gz = patchZ * PATCH_SIZE + z;
                        const float base = h(gx, gz);
                        const float nw = h(gx - 1, gz + 1) - base, n = h(gx, gz + 1) - base;
                        const float ne = h(gx + 1, gz + 1) - base, e = h(gx + 1, gz) - base;
                        const float se = h(gx + 1, gz - 1) - base, s = h(gx, gz - 1) - base;
                        const float sw = h(gx - 1, gz - 1) - base, w = h(gx - 1, gz) - base;
                        const Vector3 normal =
                            Vector3(nw - se - e - ne + w + sw, 8.0f * up, s + se - ne - n - nw + sw).Normalized();
                        const Vector3 tangent =
                            (Vector3::RIGHT - normal * normal.DotProduct(Vector3::RIGHT)).Normalized();
                        const float values[12] = {(float)x, base, (float)z, normal.x, normal.y, normal.z,
                            (float)gx / SIZE, 1.0f - (float)gz / SIZE, tangent.x, tangent.y, tangent.z, 1.0f};
                        std::memcpy(dest, values, sizeof(values));
                        std::memcpy(position, values, 3 * sizeof(float));
                        dest += 12;
                        position += 3;
                    }
                }
                benchmark::DoNotOptimize(dest);
            }
        }
        benchmark::ClobberMemory();
        state.PauseTiming();
        vertexArrays.clear();
        positionArrays.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TerrainRawVertices)->Unit(benchmark::kMillisecond);

void BM_TerrainRebuildOnePixel(benchmark::State& state)
{
    TerrainWorkload workload;
    Terrain* terrain = workload.Build();
    unsigned value = 0;
    for (auto _ : state)
    {
        workload.image_->SetPixelInt(500, 500, value++ & 0xff);
        terrain->ApplyHeightMap();
    }
}
BENCHMARK(BM_TerrainRebuildOnePixel)->Unit(benchmark::kMicrosecond);

/// Everything built again on the patch nodes, components and buffers of the last build (a new vertical spacing).
void BM_TerrainRebuildAll(benchmark::State& state)
{
    TerrainWorkload workload;
    Terrain* terrain = workload.Build();
    unsigned i = 0;
    for (auto _ : state)
        terrain->SetSpacing(Vector3(1.0f, 0.25f + 0.01f * (float)(i++ % 2), 1.0f));
}
BENCHMARK(BM_TerrainRebuildAll)->Unit(benchmark::kMillisecond);

void UpdatePatchBatches(const WorkItem* item, unsigned /*threadIndex*/)
{
    const auto* frame = static_cast<const FrameInfo*>(item->aux_);
    for (auto** patch = static_cast<TerrainPatch**>(item->start_); patch != item->end_; ++patch)
        (*patch)->UpdateBatches(*frame);
}

/// Level selection of every patch in slices over the threads, then the draw-range switch on this thread, with the
/// camera moving so that levels change.
void BM_TerrainLodFrame(benchmark::State& state)
{
    TerrainWorkload workload((unsigned)state.range(0));
    Terrain* terrain = workload.Build();
    std::vector<TerrainPatch*> patches;
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
        patches.push_back(terrain->GetPatch(i));
    Node* cameraNode = workload.scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(3000.0f);
    FrameInfo frame;
    frame.camera = camera;
    unsigned step = 0;
    for (auto _ : state)
    {
        ++frame.frameNumber;
        cameraNode->SetPosition(Vector3(-400.0f + (float)(step++ % 200) * 4.0f, 40.0f, -300.0f));
        camera->GetView();
        camera->GetFrustum();
        CompleteInSlices(workload.queue_.Get(), patches.data(), (unsigned)patches.size(), UpdatePatchBatches, &frame);
        for (TerrainPatch* patch : patches)
            patch->UpdateGeometry(frame);
    }
}
BENCHMARK(BM_TerrainLodFrame)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

}
