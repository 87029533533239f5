// The render state cache: setters given the value they already hold, and full state changes.
// They open a window (see GraphicsBenchmarkWindow.h); without a display they are skipped with an error.
#include "GraphicsBenchmarkWindow.h"

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include <benchmark/benchmark.h>

using namespace Morvek;
using MorvekBenchmark::BenchmarkGraphics;

namespace
{

/// Two complete render states, built once.
struct States
{
    // Builds two full sets of buffers and textures, indexed 0 and 1. Every object in one set
    // differs from its counterpart, so switching sets changes each binding.
    explicit States(Graphics* graphics)
    {
        Context* context = graphics->GetContext();
        for (int i = 0; i < 2; ++i)
        {
            vertices_[i] = new VertexBuffer(context);
            vertices_[i]->SetSize(4, MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD);
            instances_[i] = new VertexBuffer(context);
            instances_[i]->SetSize(4, MASK_INSTANCEMATRIX1 | MASK_INSTANCEMATRIX2 | MASK_INSTANCEMATRIX3);
            indices_[i] = new IndexBuffer(context);
            indices_[i]->SetSize(6, false);
            texture_[i] = new Texture2D(context);
            texture_[i]->SetSize(4, 4, Graphics::GetRGBAFormat());
            target_[i] = new Texture2D(context);
            // Widths 32 and 48 make the two render targets differ in size as well as identity.
            target_[i]->SetSize(32 + 16 * i, 32, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET);
            // The streams hold raw pointers; the SharedPtr arrays below keep the buffers alive.
            streams_[i] = PODVector<VertexBuffer*>{vertices_[i].Get(), instances_[i].Get()};
        }
        masks_ = PODVector<unsigned>{MASK_DEFAULT, MASK_DEFAULT};
    }

    /// Apply every piece of state of set i.
    void Apply(Graphics* graphics, int i)
    {
        // Set 1 gets the first of each pair of alternatives, set 0 the second.
        const bool odd = i != 0;
        graphics->SetRenderTarget(0, target_[i]);
        // The cast selects the RenderSurface overload of SetDepthStencil for a null argument.
        graphics->SetDepthStencil((RenderSurface*)nullptr);
        // Set 1's 17 x 16 viewport is the value the Viewport case of BM_GraphicsSetterUnchanged
        // repeats.
        graphics->SetViewport(IntRect(0, 0, 16 + i, 16));
        graphics->SetBlendMode(odd ? BLEND_ALPHA : BLEND_ADD);
        graphics->SetColorWrite(!odd);
        graphics->SetCullMode(odd ? CULL_CW : CULL_CCW);
        graphics->SetDepthBias(odd ? 0.001f : 0.0f, odd ? 1.0f : 0.0f);
        graphics->SetDepthTest(odd ? CMP_LESS : CMP_LESSEQUAL);
        graphics->SetDepthWrite(!odd);
        graphics->SetFillMode(odd ? FILL_WIREFRAME : FILL_SOLID);
        // The stencil reference equals i, matching the reference of 1 that the StencilTest case
        // passes.
        graphics->SetStencilTest(true, odd ? CMP_EQUAL : CMP_ALWAYS, odd ? OP_REF : OP_KEEP, OP_KEEP, OP_KEEP, i);
        graphics->SetScissorTest(true, IntRect(1, 1, 8 + i, 8));
        // The instance offset also follows i, so it too differs between sets.
        graphics->SetVertexBuffers(streams_[i], masks_, (unsigned)i);
        graphics->SetIndexBuffer(indices_[i]);
        graphics->SetTexture(0, texture_[i]);
        // Called last so it sees every pending setter. The RenderTarget case of
        // BM_GraphicsSetterUnchanged calls it as well.
        graphics->PrepareDraw();
    }

    SharedPtr<VertexBuffer> vertices_[2];
    SharedPtr<VertexBuffer> instances_[2];
    SharedPtr<IndexBuffer> indices_[2];
    SharedPtr<Texture2D> texture_[2];
    SharedPtr<Texture2D> target_[2];
    PODVector<VertexBuffer*> streams_[2];
    PODVector<unsigned> masks_;
};

/// The states, made once with the window; null (and the benchmark skipped) without a display. They are
/// never destroyed: the window goes first at exit.
States* SharedStates(benchmark::State& state)
{
    // Function-local static: built on the first call that finds a window and reused by every
    // benchmark afterwards.
    static States* states = nullptr;
    if (!states && BenchmarkGraphics())
        states = new States(BenchmarkGraphics());
    // Every call without states marks its own benchmark as skipped.
    if (!states)
        state.SkipWithError("no window (run on a display)");
    return states;
}

enum class Setter
{
    BlendMode,
    DepthTest,
    CullMode,
    StencilTest,
    Scissor,
    ScissorNormalised,
    Viewport,
    VertexBuffers,
    IndexBuffer,
    Texture,
    RenderTarget
};

// One setter, called with the value it already holds: the cost of the comparison alone.
void BM_GraphicsSetterUnchanged(benchmark::State& state, Setter setter)
{
    Graphics* graphics = BenchmarkGraphics();
    States* states = SharedStates(state);
    if (!states)
        return;
    // Applying set 1 first makes each case below repeat a held value, for example BLEND_ALPHA,
    // CMP_LESS, CULL_CW and the 17 x 16 viewport.
    states->Apply(graphics, 1);
    const Rect scissor(Vector2(-0.5f, -0.5f), Vector2(0.5f, 0.5f));
    // Replaces Apply's integer scissor with this normalised one, so the ScissorNormalised case
    // repeats what is held.
    graphics->SetScissorTest(true, scissor, true);
    for (auto _ : state)
    {
        switch (setter)
        {
        case Setter::BlendMode:
            graphics->SetBlendMode(BLEND_ALPHA);
            break;
        case Setter::DepthTest:
            graphics->SetDepthTest(CMP_LESS);
            break;
        case Setter::CullMode:
            graphics->SetCullMode(CULL_CW);
            break;
        case Setter::StencilTest:
            graphics->SetStencilTest(true, CMP_EQUAL, OP_REF, OP_KEEP, OP_KEEP, 1);
            break;
        case Setter::Scissor:
            graphics->SetScissorTest(true, IntRect(1, 1, 9, 8));
            break;
        case Setter::ScissorNormalised:
            graphics->SetScissorTest(true, scissor, true);
            break;
        case Setter::Viewport:
            graphics->SetViewport(IntRect(0, 0, 17, 16));
            break;
        case Setter::VertexBuffers:
            graphics->SetVertexBuffers(states->streams_[1], states->masks_, 1);
            break;
        case Setter::IndexBuffer:
            graphics->SetIndexBuffer(states->indices_[1]);
            break;
        case Setter::Texture:
            graphics->SetTexture(0, states->texture_[1]);
            break;
        case Setter::RenderTarget:
            graphics->SetRenderTarget(0, states->target_[1]);
            graphics->SetDepthStencil((RenderSurface*)nullptr);
            graphics->PrepareDraw();
            break;
        }
        // Stops the compiler from treating repeated setter calls as having no effect.
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, BlendMode, Setter::BlendMode);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, DepthTest, Setter::DepthTest);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, CullMode, Setter::CullMode);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, StencilTest, Setter::StencilTest);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, Scissor, Setter::Scissor);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, ScissorNormalised, Setter::ScissorNormalised);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, Viewport, Setter::Viewport);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, VertexBuffers, Setter::VertexBuffers);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, IndexBuffer, Setter::IndexBuffer);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, Texture, Setter::Texture);
BENCHMARK_CAPTURE(BM_GraphicsSetterUnchanged, RenderTarget, Setter::RenderTarget);

// Every piece of state a batch sets, all unchanged (16 setters and the framebuffer check).
void BM_GraphicsAllStateUnchanged(benchmark::State& state)
{
    Graphics* graphics = BenchmarkGraphics();
    States* states = SharedStates(state);
    if (!states)
        return;
    // One untimed Apply first, so even the first timed Apply finds set 0 already in place.
    states->Apply(graphics, 0);
    for (auto _ : state)
        states->Apply(graphics, 0);
}

BENCHMARK(BM_GraphicsAllStateUnchanged);

// Every piece of state changed: alternating between two complete states, one change per iteration.
void BM_GraphicsFullStateChange(benchmark::State& state)
{
    Graphics* graphics = BenchmarkGraphics();
    States* states = SharedStates(state);
    if (!states)
        return;
    int i = 0;
    for (auto _ : state)
    {
        // i goes 1, 0, 1, and so on. No state has been applied before the loop, so every Apply
        // switches away from the other set.
        i ^= 1;
        states->Apply(graphics, i);
    }
}

BENCHMARK(BM_GraphicsFullStateChange);

}
