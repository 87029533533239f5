// Buffer uploads through VertexBuffer against raw glBufferSubData, and mode changes with many buffers.
// They open a window (see GraphicsBenchmarkWindow.h); without a display they are skipped with an error.
#include "GraphicsBenchmarkWindow.h"

#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Morvek;
using MorvekBenchmark::BenchmarkGraphics;

namespace
{

// Vertices of 16 bytes (position and colour), so the sizes are whole vertices.
constexpr unsigned VERTEX_MASK = MASK_POSITION | MASK_COLOR;
constexpr unsigned VERTEX_SIZE = 16;

const std::vector<unsigned char>& Source(size_t bytes)
{
    static std::vector<unsigned char> data;
    if (data.size() < bytes)
    {
        data.resize(bytes);
        for (size_t i = 0; i < bytes; ++i)
            data[i] = (unsigned char)(i * 31);
    }
    return data;
}

enum class Upload
{
    SetData,
    SetDataShadowed,
    SetDataRange,
    LockShadow,
    LockScratch,
    LockShadowWrite,
    LockScratchWrite
};

void BM_BufferUploadRaw(benchmark::State& state)
{
    if (!BenchmarkGraphics())
    {
        state.SkipWithError("no window (run on a display)");
        return;
    }
    const size_t bytes = (size_t)state.range(0);
    const std::vector<unsigned char>& data = Source(bytes);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes, nullptr, GL_DYNAMIC_DRAW);
    for (auto _ : state)
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferSubData(GL_ARRAY_BUFFER, 0, (GLsizeiptr)bytes, data.data());
    }
    glFinish();
    glDeleteBuffers(1, &buffer);
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

void BM_BufferUpload(benchmark::State& state, Upload upload)
{
    Graphics* graphics = BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window (run on a display)");
        return;
    }
    const size_t bytes = (size_t)state.range(0);
    const unsigned count = (unsigned)(bytes / VERTEX_SIZE);
    const std::vector<unsigned char>& data = Source(bytes);
    SharedPtr<VertexBuffer> buffer(new VertexBuffer(graphics->GetContext()));
    buffer->SetShadowed(
        upload == Upload::SetDataShadowed || upload == Upload::LockShadow || upload == Upload::LockShadowWrite);
    // The ranged write covers the same bytes, one vertex in, so that it takes the partial-update path.
    buffer->SetSize(upload == Upload::SetDataRange ? count + 1 : count, VERTEX_MASK, true);
    for (auto _ : state)
    {
        switch (upload)
        {
        case Upload::SetData:
        case Upload::SetDataShadowed:
            buffer->SetData(data.data());
            break;
        case Upload::SetDataRange:
            buffer->SetDataRange(data.data(), 1, count);
            break;
        case Upload::LockShadow:
        case Upload::LockScratch:
            // The engine's part alone: what the caller writes into the lock is already there.
            benchmark::DoNotOptimize(buffer->Lock(0, count));
            buffer->Unlock();
            break;
        case Upload::LockShadowWrite:
        case Upload::LockScratchWrite:
            std::memcpy(buffer->Lock(0, count), data.data(), bytes);
            buffer->Unlock();
            break;
        }
    }
    glFinish();
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

void BufferSizes(benchmark::internal::Benchmark* benchmark) { benchmark->Arg(64 << 10)->Arg(1 << 20)->Arg(4 << 20); }

BENCHMARK(BM_BufferUploadRaw)->Apply(BufferSizes);
BENCHMARK_CAPTURE(BM_BufferUpload, SetData, Upload::SetData)->Apply(BufferSizes);
BENCHMARK_CAPTURE(BM_BufferUpload, SetDataShadowed, Upload::SetDataShadowed)->Apply(BufferSizes);
BENCHMARK_CAPTURE(BM_BufferUpload, SetDataRange, Upload::SetDataRange)->Apply(BufferSizes);
BENCHMARK_CAPTURE(BM_BufferUpload, LockShadow, Upload::LockShadow)->Apply(BufferSizes);
BENCHMARK_CAPTURE(BM_BufferUpload, LockScratch, Upload::LockScratch)->Apply(BufferSizes);
// With the caller's write of the bytes into the locked memory.
BENCHMARK_CAPTURE(BM_BufferUpload, LockShadowWrite, Upload::LockShadowWrite)->Apply(BufferSizes);
BENCHMARK_CAPTURE(BM_BufferUpload, LockScratchWrite, Upload::LockScratchWrite)->Apply(BufferSizes);

// A mode change re-creates the context: every shadowed buffer is created and uploaded again. The argument
// is the number of buffers (1,000 vertices of 32 bytes each); the counter gives the time per buffer.
void BM_BufferModeChange(benchmark::State& state)
{
    Graphics* graphics = BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window (run on a display)");
        return;
    }
    const unsigned numBuffers = (unsigned)state.range(0);
    const unsigned vertices = 1000;
    const unsigned mask = MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD;
    const std::vector<unsigned char>& data = Source((size_t)vertices * 32);
    std::vector<SharedPtr<VertexBuffer>> buffers;
    for (unsigned i = 0; i < numBuffers; ++i)
    {
        buffers.emplace_back(new VertexBuffer(graphics->GetContext()));
        buffers.back()->SetShadowed(true);
        buffers.back()->SetSize(vertices, mask);
        buffers.back()->SetData(data.data());
    }
    int width = 64;
    for (auto _ : state)
    {
        width = width == 64 ? 65 : 64;
        if (!graphics->SetMode(width, 64))
        {
            state.SkipWithError("mode change failed");
            break;
        }
        glFinish();
    }
    if (numBuffers)
    {
        state.counters["per_buffer"] = benchmark::Counter((double)state.iterations() * numBuffers,
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
}

BENCHMARK(BM_BufferModeChange)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

}
