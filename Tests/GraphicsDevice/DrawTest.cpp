// Draw calls, vertex stream binding and the frame bracket, against real OpenGL.
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/GraphicsImpl.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Resources/Image.h>

#include <Common/GLCallCounter.h>
#include <Common/GraphicsHarness.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Queries the generic vertex attribute array state of the current context directly, independently
// of what the engine believes it enabled.
bool AttributeEnabled(GLuint location)
{
    GLint enabled = 0;
    glGetVertexAttribiv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    return enabled != 0;
}

/// Records "BeginRendering" and "EndRendering".
class RenderingEvents : public Object
{
    MORVEK_OBJECT(RenderingEvents, Object);

public:
    // Subscribing in the constructor means events are recorded only while this object lives, in
    // the order they arrive.
    explicit RenderingEvents(Context* context) : Object(context)
    {
        SubscribeToEvent(E_BEGINRENDERING, MORVEK_HANDLER(RenderingEvents, HandleBegin));
        SubscribeToEvent(E_ENDRENDERING, MORVEK_HANDLER(RenderingEvents, HandleEnd));
    }
    void HandleBegin(StringHash, VariantMap&) { names_.push_back("BeginRendering"); }
    void HandleEnd(StringHash, VariantMap&) { names_.push_back("EndRendering"); }

    // One entry per event received, in arrival order.
    std::vector<std::string> names_;
};

class DrawTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (HasFatalFailure())
            return;
        // 64x48 pixels: ScreenPixel(5, 5) lies in the quad's second triangle and (60, 40) only in
        // its first, whichever way the rows are counted, so the two pixels tell the halves apart.
        OpenWindow(64, 48);
        // Without a shader program the fixed pipeline draws: attribute 0 is the position, in clip space.
        graphics_->SetCullMode(CULL_NONE);
        quad_ = new VertexBuffer(context_);
        // First triangle (-1,-1), (1,-1), (1,1) covers the half where y < x; the second (-1,-1),
        // (1,1), (-1,1) covers the half where y > x.
        const float corners[6][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        ASSERT_TRUE(quad_->SetSize(6, MASK_POSITION));
        ASSERT_TRUE(quad_->SetData(corners));
    }

    // The large flag selects 32-bit indices, and the data array's element type must match that
    // size; both arrays index vertices 0..5 in order, so indexed draws reproduce the plain quad.
    SharedPtr<IndexBuffer> QuadIndices(bool large)
    {
        SharedPtr<IndexBuffer> indices(new IndexBuffer(context_));
        EXPECT_TRUE(indices->SetSize(6, large));
        const unsigned values[6] = {0, 1, 2, 3, 4, 5};
        const uint16_t shorts[6] = {0, 1, 2, 3, 4, 5};
        EXPECT_TRUE(large ? indices->SetData(values) : indices->SetData(shorts));
        return indices;
    }

    SharedPtr<VertexBuffer> quad_;
};

}

TEST_F(DrawTest, DrawsFromTheBoundBuffer)
{
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH);
    graphics_->SetVertexBuffer(quad_);
    graphics_->Draw(TRIANGLE_LIST, 0, 6);
    EXPECT_EQ(graphics_->GetNumPrimitives(), 2u);
    EXPECT_EQ(graphics_->GetNumBatches(), 1u);
    EXPECT_EQ(ScreenPixel(5, 5), 0xffffffu);
    EXPECT_EQ(ScreenPixel(60, 40), 0xffffffu);

    // Nothing to draw: no call, nothing counted.
    {
        // The recording counts OpenGL calls made in its scope; zero calls and an unchanged batch
        // count mean an empty draw returns before issuing or counting anything.
        GLCallRecording recording;
        graphics_->Draw(TRIANGLE_LIST, 0, 0);
        EXPECT_EQ(GLCallCounter::Total(), 0u);
    }
    EXPECT_EQ(graphics_->GetNumBatches(), 1u);
}

TEST_F(DrawTest, PrimitiveCounts)
{
    struct Case
    {
        PrimitiveType type;
        unsigned count;
        unsigned primitives;
    };
    // Worked counts: a list of 5 gives 5 / 3 = 1 triangle or 5 / 2 = 2 lines; strips give 5 - 2 =
    // 3 triangles or 5 - 1 = 4 lines; a fan of 6 gives 4. With one vertex, strips and fans give 0
    // instead of wrapping below zero.
    const Case cases[] = {{TRIANGLE_LIST, 6, 2}, {TRIANGLE_LIST, 5, 1}, {LINE_LIST, 5, 2}, {POINT_LIST, 5, 5},
        {TRIANGLE_STRIP, 5, 3}, {LINE_STRIP, 5, 4}, {TRIANGLE_FAN, 6, 4}, {TRIANGLE_STRIP, 1, 0}, {LINE_STRIP, 1, 0},
        {TRIANGLE_FAN, 1, 0}};
    graphics_->SetVertexBuffer(quad_);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " count " << c.count);
        const unsigned before = graphics_->GetNumPrimitives();
        graphics_->Draw(c.type, 0, c.count);
        EXPECT_EQ(graphics_->GetNumPrimitives() - before, c.primitives);
    }
    // The three one-vertex draws still count as batches: ten cases, ten batches, unlike the
    // zero-count draw above.
    EXPECT_EQ(graphics_->GetNumBatches(), 10u);
    // BeginFrame resets both counters to zero.
    EXPECT_TRUE(graphics_->BeginFrame());
    EXPECT_EQ(graphics_->GetNumPrimitives(), 0u);
    EXPECT_EQ(graphics_->GetNumBatches(), 0u);
}

TEST_F(DrawTest, IndexedAndInstancedDraws)
{
    graphics_->SetVertexBuffer(quad_);
    // Without an index buffer nothing is drawn.
    graphics_->Draw(TRIANGLE_LIST, 0, 6, 0, 6);
    graphics_->DrawInstanced(TRIANGLE_LIST, 0, 6, 0, 6, 3);
    EXPECT_EQ(graphics_->GetNumBatches(), 0u);

    for (bool large : {false, true})
    {
        SCOPED_TRACE(large ? "32-bit" : "16-bit");
        SharedPtr<IndexBuffer> indices = QuadIndices(large);
        graphics_->SetIndexBuffer(indices);
        graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH);
        const unsigned batches = graphics_->GetNumBatches();
        const unsigned primitives = graphics_->GetNumPrimitives();
        // The second triangle only: from index 3.
        graphics_->Draw(TRIANGLE_LIST, 3, 3, 0, 6);
        EXPECT_EQ(graphics_->GetNumPrimitives() - primitives, 1u);
        EXPECT_EQ(ScreenPixel(5, 5), 0xffffffu);
        EXPECT_EQ(ScreenPixel(60, 40), 0x000000u);

        // Three instances of two triangles add 6 primitives to the earlier 1, giving 7, yet only
        // one batch per call, so 2 batches.
        graphics_->DrawInstanced(TRIANGLE_LIST, 0, 6, 0, 6, 3);
        EXPECT_EQ(graphics_->GetNumPrimitives() - primitives, 7u);
        EXPECT_EQ(graphics_->GetNumBatches() - batches, 2u);
        EXPECT_EQ(ScreenPixel(60, 40), 0xffffffu);
        graphics_->Draw(TRIANGLE_LIST, 0, 0, 0, 6);
        EXPECT_EQ(graphics_->GetNumBatches() - batches, 2u);
    }
}

TEST_F(DrawTest, VertexStreams)
{
    SharedPtr<VertexBuffer> full(new VertexBuffer(context_));
    // Stride is 12 (position) + 12 (normal) + 4 (colour) + 8 (texcoord) = 36, with the texcoord at
    // offset 28; the instance buffer holds three 16-byte rows, a 48-byte stride.
    ASSERT_TRUE(full->SetSize(4, MASK_POSITION | MASK_NORMAL | MASK_COLOR | MASK_TEXCOORD));
    SharedPtr<VertexBuffer> instances(new VertexBuffer(context_));
    ASSERT_TRUE(instances->SetSize(10, MASK_INSTANCEMATRIX1 | MASK_INSTANCEMATRIX2 | MASK_INSTANCEMATRIX3));

    PODVector<VertexBuffer*> five{nullptr, nullptr, nullptr, nullptr, nullptr};
    PODVector<unsigned> fiveMasks{MASK_DEFAULT, MASK_DEFAULT, MASK_DEFAULT, MASK_DEFAULT, MASK_DEFAULT};
    // Five streams are refused, and so are two buffers given one mask; the failed calls leave
    // stream 0 unbound.
    EXPECT_FALSE(graphics_->SetVertexBuffers(five, fiveMasks));
    PODVector<VertexBuffer*> two{full.Get(), instances.Get()};
    PODVector<unsigned> oneMask{MASK_DEFAULT};
    EXPECT_FALSE(graphics_->SetVertexBuffers(two, oneMask));
    EXPECT_EQ(graphics_->GetVertexBuffer(0), nullptr);

    // MASK_DEFAULT follows the buffer; other masks are limited to what the buffer has.
    PODVector<unsigned> masks{MASK_DEFAULT,
        MASK_INSTANCEMATRIX1 | MASK_INSTANCEMATRIX2 | MASK_INSTANCEMATRIX3 | MASK_TANGENT};
    // The 3 is the instance offset: row 2 of the instance matrix starts at 16 + 3 * 48 = 160
    // bytes.
    ASSERT_TRUE(graphics_->SetVertexBuffers(two, masks, 3));
    EXPECT_EQ(graphics_->GetElementMask(0), full->GetElementMask());
    // MASK_TANGENT is dropped because the instance buffer has no tangent.
    EXPECT_EQ(graphics_->GetElementMask(1), MASK_INSTANCEMATRIX1 | MASK_INSTANCEMATRIX2 | MASK_INSTANCEMATRIX3);
    for (GLuint location : {0u, 1u, 2u, 3u, 10u, 11u, 12u})
        EXPECT_TRUE(AttributeEnabled(location)) << location;
    for (GLuint location : {4u, 5u, 6u, 7u, 8u, 9u})
        EXPECT_FALSE(AttributeEnabled(location)) << location;
    EXPECT_EQ(graphics_->GetImpl()->enabledAttributes_,
        MASK_POSITION | MASK_NORMAL | MASK_COLOR | MASK_TEXCOORD | MASK_INSTANCEMATRIX1 | MASK_INSTANCEMATRIX2 |
            MASK_INSTANCEMATRIX3);

    // The colour is four normalised bytes; the instance rows start three instances in.
    GLint value = 0;
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
    EXPECT_EQ(value, GL_TRUE);
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
    EXPECT_EQ(value, GL_UNSIGNED_BYTE);
    glGetVertexAttribiv(1, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
    EXPECT_EQ(value, 36);
    void* pointer = nullptr;
    glGetVertexAttribPointerv(11, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 16u + 3u * 48u);
    glGetVertexAttribPointerv(3, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 28u);

    // The same binding again costs nothing.
    {
        GLCallRecording recording;
        // The identical call is answered from cached state without a single OpenGL call.
        EXPECT_TRUE(graphics_->SetVertexBuffers(two, masks, 3));
        EXPECT_EQ(GLCallCounter::Total(), 0u);
    }

    // A buffer with fewer elements: arrays going out of use are disabled, those still used stay enabled.
    {
        GLCallRecording recording;
        graphics_->SetVertexBuffer(quad_);
        EXPECT_EQ(GLCallCounter::Count("glEnableVertexAttribArray"), 0u);
        // The six arrays at 1, 2, 3, 10, 11 and 12 are disabled, while position, still used, is
        // left enabled with no new enable call.
        EXPECT_EQ(GLCallCounter::Count("glDisableVertexAttribArray"), 6u);
    }
    EXPECT_TRUE(AttributeEnabled(0));
    for (GLuint location : {1u, 2u, 3u, 10u, 11u, 12u})
        EXPECT_FALSE(AttributeEnabled(location)) << location;
    // Binding a single buffer also clears stream 1.
    EXPECT_EQ(graphics_->GetVertexBuffer(1), nullptr);
    EXPECT_EQ(graphics_->GetVertexBuffer(0), quad_.Get());
}

// A run of draws that share their state costs one OpenGL call each.
TEST_F(DrawTest, DrawsSharingStateCostOneCallEach)
{
    SharedPtr<IndexBuffer> indices = QuadIndices(false);
    auto batch = [&] {
        graphics_->SetBlendMode(BLEND_ALPHA);
        graphics_->SetDepthTest(CMP_LESSEQUAL);
        graphics_->SetDepthWrite(true);
        graphics_->SetCullMode(CULL_NONE);
        graphics_->SetVertexBuffer(quad_);
        graphics_->SetIndexBuffer(indices);
        graphics_->Draw(TRIANGLE_LIST, 0, 6, 0, 6);
    };
    // The first call sets every piece of state; only the three later calls are recorded, and each
    // of their setters must be filtered out by the cached state, leaving one glDrawElements per
    // draw.
    batch();
    GLCallRecording recording;
    for (int i = 0; i < 3; ++i)
        batch();
    EXPECT_EQ(GLCallCounter::Calls(), (std::vector<std::string>{"glDrawElements", "glDrawElements", "glDrawElements"}));
}

TEST_F(DrawTest, FrameBracket)
{
    SharedPtr<RenderingEvents> events(new RenderingEvents(context_));
    SharedPtr<Texture2D> texture(new Texture2D(context_));
    ASSERT_TRUE(texture->SetSize(4, 4, Graphics::GetRGBAFormat()));
    // State that BeginFrame is expected to reset: a texture on unit 5, colour and depth writes
    // off, a 2x2 viewport, and one counted batch.
    graphics_->SetTexture(5, texture);
    graphics_->SetColorWrite(false);
    graphics_->SetDepthWrite(false);
    graphics_->SetViewport(IntRect(1, 1, 2, 2));
    graphics_->SetVertexBuffer(quad_);
    graphics_->Draw(TRIANGLE_LIST, 0, 6);

    ASSERT_TRUE(graphics_->BeginFrame());
    EXPECT_EQ(events->names_, std::vector<std::string>{"BeginRendering"});
    EXPECT_EQ(graphics_->GetTexture(5), nullptr);
    EXPECT_TRUE(graphics_->GetColorWrite());
    EXPECT_TRUE(graphics_->GetDepthWrite());
    EXPECT_EQ(graphics_->GetViewport(), IntRect(0, 0, 64, 48));
    EXPECT_EQ(graphics_->GetNumBatches(), 0u);

    // The frame's scratch requests decide how far the free scratch buffers shrink.
    graphics_->FreeScratchBuffer(graphics_->ReserveScratchBuffer(5000));
    graphics_->CleanupScratchBuffers();
    graphics_->FreeScratchBuffer(graphics_->ReserveScratchBuffer(100));
    graphics_->EndFrame();
    EXPECT_EQ(events->names_, (std::vector<std::string>{"BeginRendering", "EndRendering"}));
    EXPECT_EQ(graphics_->GetScratchBuffers()[0].size_, 100u);

    // Without a context nothing begins and nothing is sent.
    graphics_->Release(false, false);
    EXPECT_FALSE(graphics_->BeginFrame());
    graphics_->Close();
    EXPECT_FALSE(graphics_->BeginFrame());
    graphics_->EndFrame();
    EXPECT_EQ(events->names_.size(), 2u);
}
