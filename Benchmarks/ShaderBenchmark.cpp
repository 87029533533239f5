// Shader variations and programs: lookups by define string, activating linked pairs, the first compile and
// link of CoreData's Basic pairs on this machine's OpenGL, a precache replay against compiling on first use, and
// loading a shader whose declarations stand on one long line against the same on lines of their own. They open a
// window (see GraphicsBenchmarkWindow.h):
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter=Shader --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "GraphicsBenchmarkWindow.h"

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Vector4.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Shader.h>
#include <Morvek/GraphicsDevice/ShaderProgram.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

using namespace Morvek;

namespace
{

// The pairs the user interface and debug drawing activate.
const char* const BASIC_PAIRS[][2] = {
    {"VERTEXCOLOR", "VERTEXCOLOR"},
    {"DIFFMAP VERTEXCOLOR", "DIFFMAP VERTEXCOLOR"},
    {"DIFFMAP VERTEXCOLOR", "DIFFMAP ALPHAMASK VERTEXCOLOR"},
    {"DIFFMAP VERTEXCOLOR", "ALPHAMAP VERTEXCOLOR"},
};

/// CoreData's Basic shader through a resource cache in the shared device's context; null without a display.
Shader* BasicShader()
{
    static Shader* shader = nullptr;
    static bool tried = false;
    if (!tried)
    {
        tried = true;
        Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
        if (!graphics)
            return nullptr;
        Context* context = graphics->GetContext();
        if (!context->GetSubsystem<FileSystem>())
            context->RegisterSubsystem(new FileSystem(context));
        if (!context->GetSubsystem<ResourceCache>())
            context->RegisterSubsystem(new ResourceCache(context));
        auto* cache = context->GetSubsystem<ResourceCache>();
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        shader = cache->GetResource<Shader>("Shaders/GLSL/Basic.glsl");
    }
    return shader;
}

/// The Basic shader, or null after marking the benchmark skipped.
Shader* BasicShaderOrSkip(benchmark::State& state)
{
    Shader* shader = BasicShader();
    if (!shader)
        state.SkipWithError("no window or no Basic shader (run on a display)");
    return shader;
}

// A variation already asked for, looked up by the string as written (0: its normalised form, 1: another
// order and case, stored under its own hash after the first lookup).
void BM_ShaderVariationLookup(benchmark::State& state)
{
    Shader* shader = BasicShaderOrSkip(state);
    if (!shader)
        return;
    const String defines = state.range(0) ? "vertexcolor diffmap" : "DIFFMAP VERTEXCOLOR";
    ShaderVariation* expected = shader->GetVariation(PS, defines);
    for (auto _ : state)
    {
        ShaderVariation* variation = shader->GetVariation(PS, defines);
        benchmark::DoNotOptimize(variation);
    }
    if (shader->GetVariation(PS, defines) != expected)
        state.SkipWithError("lookup changed its answer");
}
BENCHMARK(BM_ShaderVariationLookup)->Arg(0)->Arg(1);

// Switching between two linked pairs (argument 1), or activating the active pair again (argument 0).
void BM_ShaderActivateKnownPair(benchmark::State& state)
{
    Shader* shader = BasicShaderOrSkip(state);
    if (!shader)
        return;
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    ShaderVariation* vs[2] = {shader->GetVariation(VS, BASIC_PAIRS[0][0]), shader->GetVariation(VS, BASIC_PAIRS[1][0])};
    ShaderVariation* ps[2] = {shader->GetVariation(PS, BASIC_PAIRS[0][1]), shader->GetVariation(PS, BASIC_PAIRS[1][1])};
    for (int i = 0; i < 2; ++i)
        graphics->SetShaders(vs[i], ps[i]);
    if (!graphics->GetShaderProgram(vs[0], ps[0]) || !graphics->GetShaderProgram(vs[1], ps[1]))
    {
        state.SkipWithError("Basic did not link");
        return;
    }
    const int step = (int)state.range(0);
    int index = 0;
    for (auto _ : state)
    {
        index = (index + step) & 1;
        graphics->SetShaders(vs[index], ps[index]);
    }
    glFinish();
}
BENCHMARK(BM_ShaderActivateKnownPair)->Arg(0)->Arg(1);

// The same switch as raw glUseProgram calls, for comparison.
void BM_ShaderActivateRaw(benchmark::State& state)
{
    Shader* shader = BasicShaderOrSkip(state);
    if (!shader)
        return;
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    GLuint programs[2];
    for (int i = 0; i < 2; ++i)
    {
        graphics->SetShaders(shader->GetVariation(VS, BASIC_PAIRS[i][0]), shader->GetVariation(PS, BASIC_PAIRS[i][1]));
        programs[i] = graphics->GetShaderProgram() ? graphics->GetShaderProgram()->GetGPUObjectName() : 0;
    }
    int index = 0;
    for (auto _ : state)
    {
        index ^= 1;
        glUseProgram(programs[index]);
    }
    graphics->SetShaders(nullptr, nullptr);
    glFinish();
}
BENCHMARK(BM_ShaderActivateRaw);

// A shader parameter upload through the engine (argument 0: lookup by name hash and upload by uniform type)
// against a raw glUniform call at a known location (argument 1): a Vector4 to a vec4 uniform, and a Matrix3x4
// (padded into a mat4) against uploading a ready 4 x 4 matrix.
void BM_ShaderParameter(benchmark::State& state, bool matrix)
{
    Shader* shader = BasicShaderOrSkip(state);
    if (!shader)
        return;
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    graphics->SetShaders(shader->GetVariation(VS, BASIC_PAIRS[0][0]), shader->GetVariation(PS, BASIC_PAIRS[0][1]));
    ShaderProgram* program = graphics->GetShaderProgram();
    const StringHash param(matrix ? "Model" : "MatDiffColor");
    if (!program || !program->GetParameter(param))
    {
        state.SkipWithError("Basic did not link");
        return;
    }
    const GLint location = program->GetParameter(param)->location_;
    Vector4 vector(0.5f, 0.25f, 1.0f, 1.0f);
    Matrix3x4 transform(1.0f, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f, 0.0f, 3.0f, 0.0f, 0.0f, 1.0f, 4.0f);
    const Matrix4 full = transform.ToMatrix4();
    const bool raw = state.range(0) != 0;
    for (auto _ : state)
    {
        // A changing value, as a renderer uploads one per object.
        vector.x += 1.0f;
        if (matrix)
        {
            if (raw)
                glUniformMatrix4fv(location, 1, GL_TRUE, full.Data());
            else
                graphics->SetShaderParameter(param, transform);
        }
        else if (raw)
            glUniform4fv(location, 1, vector.Data());
        else
            graphics->SetShaderParameter(param, vector);
    }
    graphics->SetShaders(nullptr, nullptr);
    glFinish();
}
BENCHMARK_CAPTURE(BM_ShaderParameter, Vector4, false)->Arg(0)->Arg(1);
BENCHMARK_CAPTURE(BM_ShaderParameter, Matrix3x4, true)->Arg(0)->Arg(1);

// The first compile and link of a Basic pair (argument: its index in BASIC_PAIRS), and with draw = true also
// the first draw with it, where llvmpipe generates the pipeline's machine code. Every iteration adds a define
// of its own, so that neither Mesa's shader cache nor anything else has seen the source.
void BM_ShaderFirstUse(benchmark::State& state, bool draw)
{
    Shader* shader = BasicShaderOrSkip(state);
    if (!shader)
        return;
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    const char* const* pair = BASIC_PAIRS[state.range(0)];
    static const float positions[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    static unsigned serial = 0;
    for (auto _ : state)
    {
        const String unique = " BENCH" + String(++serial);
        ShaderVariation* vs = shader->GetVariation(VS, pair[0] + unique);
        ShaderVariation* ps = shader->GetVariation(PS, pair[1] + unique);
        graphics->SetShaders(vs, ps);
        if (!graphics->GetShaderProgram())
        {
            state.SkipWithError("Basic did not link");
            break;
        }
        if (draw)
        {
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            glDisableVertexAttribArray(0);
            glFinish();
        }

        state.PauseTiming();
        graphics->SetShaders(nullptr, nullptr);
        vs->Release();
        ps->Release();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_ShaderFirstUse, CompileLink, false)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShaderFirstUse, CompileLinkDraw, true)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// A scene's first frames using N pairs, each drawn once a frame: compiled and linked on first use during the
// first frame (argument 1 = 0), or replayed from a shader precache list before the frames (1). Reports the
// replay, the longest frame and the total of replay and frames, in milliseconds of wall time. Every iteration
// uses defines of its own, so that no pair was compiled before.
void BM_ShaderPrecacheAgainstFirstUse(benchmark::State& state)
{
    Shader* shader = BasicShaderOrSkip(state);
    if (!shader)
        return;
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    const int pairs = (int)state.range(0);
    const bool precache = state.range(1) != 0;
    const int frames = 3;
    static const float positions[] = {-1.0f, -1.0f, 0.0f, 1.0f, -1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    static unsigned serial = 0;
    double replayMs = 0.0, longestMs = 0.0, totalMs = 0.0;
    for (auto _ : state)
    {
        std::vector<std::pair<String, String>> used;
        String list = "<shaders>";
        for (int i = 0; i < pairs; ++i)
        {
            const String unique = " PRECACHE" + String(++serial);
            const char* const* pair = BASIC_PAIRS[i % 4];
            used.emplace_back(pair[0] + unique, pair[1] + unique);
            list += "<shader vs=\"Basic\" vsdefines=\"" + used.back().first + "\" ps=\"Basic\" psdefines=\"" +
                used.back().second + "\"/>";
        }
        list += "</shaders>";

        auto last = std::chrono::steady_clock::now();
        // Milliseconds since the last reading.
        auto lap = [&last]() {
            const auto now = std::chrono::steady_clock::now();
            const double ms = std::chrono::duration<double, std::milli>(now - last).count();
            last = now;
            return ms;
        };
        if (precache)
        {
            MemoryBuffer source(list.CString(), list.Length());
            graphics->PrecacheShaders(source);
            glFinish();
        }
        const double replay = lap();
        double longest = 0.0, total = replay;
        for (int frame = 0; frame < frames; ++frame)
        {
            for (const auto& pair : used)
            {
                graphics->SetShaders(graphics->GetShader(VS, "Basic", pair.first),
                    graphics->GetShader(PS, "Basic", pair.second));
                glEnableVertexAttribArray(0);
                glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, positions);
                glDrawArrays(GL_TRIANGLES, 0, 3);
                glDisableVertexAttribArray(0);
            }
            glFinish();
            const double frameMs = lap();
            longest = std::max(longest, frameMs);
            total += frameMs;
        }
        replayMs += replay;
        longestMs += longest;
        totalMs += total;

        state.PauseTiming();
        graphics->SetShaders(nullptr, nullptr);
        for (const auto& pair : used)
        {
            shader->GetVariation(VS, pair.first)->Release();
            shader->GetVariation(PS, pair.second)->Release();
        }
        graphics->CleanupShaderPrograms();
        state.ResumeTiming();
    }
    const double iterations = (double)state.iterations();
    state.counters["replay_ms"] = replayMs / iterations;
    state.counters["longest_frame_ms"] = longestMs / iterations;
    state.counters["total_ms"] = totalMs / iterations;
}
BENCHMARK(BM_ShaderPrecacheAgainstFirstUse)->Args({16, 0})->Args({16, 1})->Iterations(1)->Unit(benchmark::kMillisecond);

// Loading a shader (reading it and deriving both stages) of N declarations (argument 0): vertex attributes, which
// the pixel stage blanks, or prototypes of the pixel entry point, which it renames "main". All on one long line
// (argument 1 = 1) or each on a line of its own (0): the stages map the compiler's columns back along the line, and
// the one line should cost what the many do.
void BM_ShaderLoadLongLine(benchmark::State& state, bool prototypes)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window (run on a display)");
        return;
    }
    const int count = (int)state.range(0);
    const char separator = state.range(1) ? ' ' : '\n';
    std::string text = "#version 120\n";
    for (int i = 0; i < count; ++i)
    {
        text += prototypes ? "void PS();" : "attribute vec4 iAttribute" + std::to_string(i) + ";";
        text += separator;
    }
    text += "\nvoid VS() { gl_Position = vec4(0.0); }\nvoid PS() { gl_FragColor = vec4(1.0); }\n";
    SharedPtr<Shader> shader(new Shader(graphics->GetContext()));
    shader->SetName("Shaders/GLSL/LongLine.glsl");
    for (auto _ : state)
    {
        MemoryBuffer source(text.data(), (unsigned)text.size());
        if (!shader->Load(source))
        {
            state.SkipWithError("the shader did not load");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * text.size()));
    state.counters["file_kb"] = (double)text.size() / 1024.0;
}
BENCHMARK_CAPTURE(BM_ShaderLoadLongLine, Attributes, false)
    ->ArgsProduct({{5000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShaderLoadLongLine, Prototypes, true)
    ->ArgsProduct({{5000, 20000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}
