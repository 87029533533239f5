// Geometry drawing its ranges through a real OpenGL context.
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Geometry.h>

#include <Common/GraphicsHarness.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// A pixel covered by a triangle reads WHITE, and one left at the clear colour reads BLACK.
constexpr unsigned WHITE = 0xffffffu;
constexpr unsigned BLACK = 0x000000u;

class GeometryDrawTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // Stops when the base setup failed fatally, for example with no GL context, so nothing
        // below runs without a device.
        if (HasFatalFailure())
            return;
        // In the 64 by 48 window, the probes (5, 5) and (60, 40) lie on opposite sides of the
        // diagonal shared by the two triangles.
        OpenWindow(64, 48);
        // Without a shader program the fixed pipeline draws attribute 0 as a clip-space position. The first
        // triangle covers the lower right half of the window, the second the upper left.
        graphics_->SetCullMode(CULL_NONE);
        vertices_ = new VertexBuffer(context_);
        // Vertices 0 to 2 are the first triangle and 3 to 5 the second. Both share the edge from
        // (-1, -1) to (1, 1).
        const float corners[6][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        ASSERT_TRUE(vertices_->SetSize(6, MASK_POSITION));
        ASSERT_TRUE(vertices_->SetData(corners));
        indices_ = new IndexBuffer(context_);
        // Identity order, so an index range and a vertex range with the same offsets select the
        // same triangle.
        const uint16_t order[6] = {0, 1, 2, 3, 4, 5};
        ASSERT_TRUE(indices_->SetSize(6, false));
        ASSERT_TRUE(indices_->SetData(order));
        geometry_ = new Geometry(context_);
        // Only stream 0 is set here. Each test chooses the index buffer itself.
        ASSERT_TRUE(geometry_->SetVertexBuffer(0, vertices_));
    }

    SharedPtr<VertexBuffer> vertices_;
    SharedPtr<IndexBuffer> indices_;
    SharedPtr<Geometry> geometry_;
};

}

TEST_F(GeometryDrawTest, DrawsItsRange)
{
    struct Case
    {
        const char* name;
        bool indexed;
        unsigned indexStart, indexCount, vertexStart, vertexCount;
        unsigned primitives;
        unsigned upperLeft, lowerRight;
    };
    // The third case sets an index buffer but asks for zero indices, and still expects the first
    // triangle drawn from the vertex range. With no vertices and no indices, no batch is counted.
    const Case cases[] = {
        {"indexed, whole", true, 0, 6, 0, 6, 2, WHITE, WHITE},
        {"indexed, second triangle", true, 3, 3, 3, 3, 1, WHITE, BLACK},
        {"indexed buffer, vertex range only", true, 0, 0, 0, 3, 1, BLACK, WHITE},
        {"no index buffer, first triangle", false, 0, 0, 0, 3, 1, BLACK, WHITE},
        {"no index buffer, nothing", false, 0, 0, 0, 0, 0, BLACK, BLACK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        geometry_->SetIndexBuffer(c.indexed ? indices_.Get() : nullptr);
        ASSERT_TRUE(geometry_->SetDrawRange(TRIANGLE_LIST, c.indexStart, c.indexCount, c.vertexStart, c.vertexCount));
        // Each case gets its own frame, because the expected primitive and batch counts are for
        // that case alone.
        ASSERT_TRUE(graphics_->BeginFrame());
        graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH);
        geometry_->Draw(graphics_);
        EXPECT_EQ(graphics_->GetNumPrimitives(), c.primitives);
        EXPECT_EQ(graphics_->GetNumBatches(), c.primitives ? 1u : 0u);
        // Pixel rows count from the top, so (5, 5) is upper left and (60, 40) lower right.
        EXPECT_EQ(ScreenPixel(5, 5), c.upperLeft);
        EXPECT_EQ(ScreenPixel(60, 40), c.lowerRight);
        graphics_->EndFrame();
    }
}

TEST_F(GeometryDrawTest, BindsItsOwnBuffers)
{
    // Whatever was bound before, the geometry draws from its own index buffer and streams.
    SharedPtr<IndexBuffer> other(new IndexBuffer(context_));
    const uint16_t nothing[3] = {0, 0, 0};
    ASSERT_TRUE(other->SetSize(3, false));
    ASSERT_TRUE(other->SetData(nothing));
    // A foreign index buffer is bound first, so the check after Draw shows whether the geometry
    // rebinds its own buffer.
    graphics_->SetIndexBuffer(other);
    geometry_->SetIndexBuffer(indices_);
    ASSERT_TRUE(geometry_->SetDrawRange(TRIANGLE_LIST, 0, 6));
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH);
    geometry_->Draw(graphics_);
    EXPECT_EQ(graphics_->GetIndexBuffer(), indices_.Get());
    EXPECT_EQ(graphics_->GetVertexBuffer(0), vertices_.Get());
    EXPECT_EQ(ScreenPixel(5, 5), WHITE);
    EXPECT_EQ(ScreenPixel(60, 40), WHITE);
}
