// Geometry: streams, draw ranges and the CPU-side ray tests over shadowed buffers and raw data.
#include "RendererTestSupport.h"

#include <Morvek/Foundation/Ray.h>
#include <Morvek/Renderer/Geometry.h>

using namespace MorvekTest;

namespace
{

// Builds geometries on the CPU only. No drawing happens here, just stream, range and ray queries.
class GeometryTest : public HeadlessFixture
{
protected:
    SharedPtr<VertexBuffer> MakeVertices(const PODVector<Vector3>& positions)
    {
        SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
        // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(buffer->SetSize(positions.Size(), MASK_POSITION));
        // An empty list leaves the buffer sized to zero with no data uploaded.
        if (positions.Size())
            buffer->SetData(positions.Buffer());
        return buffer;
    }

    SharedPtr<IndexBuffer> MakeIndices(const PODVector<unsigned short>& indices)
    {
        SharedPtr<IndexBuffer> buffer(new IndexBuffer(context_));
        EXPECT_TRUE(buffer->SetSize(indices.Size(), false));
        if (indices.Size())
            buffer->SetData(indices.Buffer());
        return buffer;
    }

    // One triangle at z = 0 facing -z: clockwise as seen from a ray coming from -z.
    PODVector<Vector3> Triangle() const
    {
        PODVector<Vector3> v;
        v.Push(Vector3(-1.0f, -1.0f, 0.0f));
        v.Push(Vector3(0.0f, 1.0f, 0.0f));
        v.Push(Vector3(1.0f, -1.0f, 0.0f));
        return v;
    }
};

TEST_F(GeometryTest, StreamsAndPositionBuffer)
{
    SharedPtr<Geometry> geometry(new Geometry(context_));
    // A fresh geometry has one stream and no position stream, reported as M_MAX_UNSIGNED.
    EXPECT_EQ(geometry->GetNumVertexBuffers(), 1u);
    EXPECT_EQ(geometry->GetPositionBufferIndex(), M_MAX_UNSIGNED);

    // Four streams are refused and the count stays at one. Stream 5 is then past the end and also
    // refused.
    EXPECT_FALSE(geometry->SetNumVertexBuffers(4));
    EXPECT_EQ(geometry->GetNumVertexBuffers(), 1u);
    EXPECT_FALSE(geometry->SetVertexBuffer(5, MakeVertices(Triangle())));

    // Stream 1 has positions; stream 0 only normals.
    SharedPtr<VertexBuffer> normals(new VertexBuffer(context_));
    normals->SetSize(3, MASK_NORMAL);
    EXPECT_TRUE(geometry->SetNumVertexBuffers(2));
    EXPECT_TRUE(geometry->SetVertexBuffer(0, normals));
    EXPECT_EQ(geometry->GetVertexElementMask(0), MASK_NORMAL);
    // MASK_NONE is passed as the stream's mask, yet the position stream is found through the
    // buffer's MASK_POSITION.
    EXPECT_TRUE(geometry->SetVertexBuffer(1, MakeVertices(Triangle()), MASK_NONE));
    EXPECT_EQ(geometry->GetVertexElementMask(1), MASK_NONE);
    // Follows the buffer's own mask, not the stream's.
    EXPECT_EQ(geometry->GetPositionBufferIndex(), 1u);
    // A null buffer keeps the stream's mask.
    EXPECT_TRUE(geometry->SetVertexBuffer(0, nullptr));
    EXPECT_EQ(geometry->GetVertexElementMask(0), MASK_NORMAL);
    // Out-of-range stream queries give 0 and null instead of failing.
    EXPECT_EQ(geometry->GetVertexElementMask(7), 0u);
    EXPECT_EQ(geometry->GetVertexBuffer(7), nullptr);

    // Zero streams are accepted. After that, no position stream exists and GetRawData reports null
    // data of size 0.
    EXPECT_TRUE(geometry->SetNumVertexBuffers(0));
    EXPECT_EQ(geometry->GetPositionBufferIndex(), M_MAX_UNSIGNED);
    const unsigned char* vertexData;
    const unsigned char* indexData;
    unsigned vertexSize, indexSize, mask;
    geometry->GetRawData(vertexData, vertexSize, indexData, indexSize, mask);
    EXPECT_EQ(vertexData, nullptr);
    EXPECT_EQ(vertexSize, 0u);

    // Negative LOD distances clamp to 0.
    geometry->SetLodDistance(-5.0f);
    EXPECT_EQ(geometry->GetLodDistance(), 0.0f);
    geometry->SetLodDistance(12.0f);
    EXPECT_EQ(geometry->GetLodDistance(), 12.0f);
}

TEST_F(GeometryTest, DrawRanges)
{
    SharedPtr<Geometry> geometry(new Geometry(context_));
    PODVector<Vector3> positions;
    // Twenty zero positions: only the vertex count matters for the range checks below.
    positions.Resize(20);
    geometry->SetVertexBuffer(0, MakeVertices(positions));

    // With no index buffer yet, a checked index range has nothing to fit in and fails.
    EXPECT_FALSE(geometry->SetDrawRange(TRIANGLE_LIST, 0, 10, false));

    PODVector<unsigned short> nine;
    for (unsigned short i = 0; i < 9; ++i)
        nine.Push(i);
    geometry->SetIndexBuffer(MakeIndices(nine));
    EXPECT_FALSE(geometry->SetDrawRange(TRIANGLE_LIST, 0, 10, false));
    // Nine indices cannot hold ten. A start of 0xffffffff plus 2 wraps past 32 bits and is still
    // refused.
    EXPECT_FALSE(geometry->SetDrawRange(TRIANGLE_LIST, 0xffffffffu, 2, false));

    // Indices 5..14 used: the vertex range narrows to them.
    PODVector<unsigned short> ten;
    for (unsigned short i = 0; i < 10; ++i)
        ten.Push((unsigned short)(14 - i));
    geometry->SetIndexBuffer(MakeIndices(ten));
    // Without the last flag, the vertex range is not derived from the indices and stays at the
    // whole buffer: start 0, count 20.
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 0, 10, false));
    EXPECT_EQ(geometry->GetVertexStart(), 0u);
    EXPECT_EQ(geometry->GetVertexCount(), 20u);
    EXPECT_TRUE(geometry->SetDrawRange(LINE_LIST, 0, 10, true));
    EXPECT_EQ(geometry->GetPrimitiveType(), LINE_LIST);
    // With the flag, the indices are scanned: minimum 5, maximum 14, so start 5 and count 14 - 5 +
    // 1 = 10.
    EXPECT_EQ(geometry->GetVertexStart(), 5u);
    EXPECT_EQ(geometry->GetVertexCount(), 10u);
    // Zero indices give an empty vertex range, and the geometry reports itself empty.
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 3, 0, true));
    EXPECT_EQ(geometry->GetVertexStart(), 0u);
    EXPECT_EQ(geometry->GetVertexCount(), 0u);
    EXPECT_TRUE(geometry->IsEmpty());

    // Five values: checked against the index buffer unless told otherwise; vertex range stored as given.
    EXPECT_FALSE(geometry->SetDrawRange(TRIANGLE_LIST, 4, 7, 0, 3));
    // Unchecked, a vertex start of 100 is kept even though the buffer holds only 20 vertices.
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 4, 7, 100, 3, false));
    EXPECT_EQ(geometry->GetVertexStart(), 100u);

    // Without an index buffer the index range is forced to zero.
    geometry->SetIndexBuffer(nullptr);
    // Without an index buffer, the given 6 and 9 become 0 and 0, while the vertex range is kept.
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_STRIP, 6, 9, 2, 12));
    EXPECT_EQ(geometry->GetIndexStart(), 0u);
    EXPECT_EQ(geometry->GetIndexCount(), 0u);
    EXPECT_EQ(geometry->GetVertexStart(), 2u);
    EXPECT_EQ(geometry->GetVertexCount(), 12u);
}

TEST_F(GeometryTest, RayHitsIndexedAndUnindexedTriangles)
{
    SharedPtr<Geometry> geometry(new Geometry(context_));
    geometry->SetVertexBuffer(0, MakeVertices(Triangle()));
    // Unindexed: three vertices from vertex 0.
    geometry->SetDrawRange(TRIANGLE_LIST, 0, 0, 0, 3);

    // The front ray starts at z = -2 and meets the triangle's plane z = 0 after 2 units. The back
    // ray comes from +z.
    const Ray front(Vector3(0.0f, 0.0f, -2.0f), Vector3(0.0f, 0.0f, 1.0f));
    const Ray back(Vector3(0.0f, 0.0f, 2.0f), Vector3(0.0f, 0.0f, -1.0f));
    Vector3 normal;
    EXPECT_FLOAT_EQ(geometry->GetHitDistance(front, &normal), 2.0f);
    // The reported normal faces back along the front ray, towards -z.
    EXPECT_LT(normal.Normalized().z, -0.99f);
    // From behind the triangle there is no hit, reported as M_INFINITY.
    EXPECT_EQ(geometry->GetHitDistance(back), M_INFINITY);

    PODVector<unsigned short> indices;
    indices.Push(0);
    indices.Push(1);
    indices.Push(2);
    geometry->SetIndexBuffer(MakeIndices(indices));
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 0, 3));
    EXPECT_FLOAT_EQ(geometry->GetHitDistance(front), 2.0f);

    // Raw data wins over the buffer's shadow.
    SharedArrayPtr<unsigned char> raw(new unsigned char[3 * sizeof(Vector3)]);
    PODVector<Vector3> shifted = Triangle();
    for (Vector3& v : shifted)
        v.z = 1.0f;
    memcpy(raw.Get(), shifted.Buffer(), 3 * sizeof(Vector3));
    geometry->SetRawVertexData(raw, sizeof(Vector3), MASK_POSITION, 3);
    EXPECT_FLOAT_EQ(geometry->GetHitDistance(front), 3.0f);
}

TEST_F(GeometryTest, RayTestsStayInsideTheVertexData)
{
    // Indices past the three vertices and a vertex range past them: those triangles are skipped.
    SharedPtr<Geometry> geometry(new Geometry(context_));
    geometry->SetVertexBuffer(0, MakeVertices(Triangle()));
    PODVector<unsigned short> indices;
    // The first triangle uses index 60000, far past the three vertices. The second triangle is
    // valid.
    for (unsigned short i : {0, 1, 60000, 0, 1, 2})
        indices.Push(i);
    geometry->SetIndexBuffer(MakeIndices(indices));
    const Ray front(Vector3(0.0f, 0.0f, -2.0f), Vector3(0.0f, 0.0f, 1.0f));

    // Only the bad triangle is in range, so it is skipped: no hit, and the ray is not inside.
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 0, 3, 0, 3));
    EXPECT_EQ(geometry->GetHitDistance(front), M_INFINITY);
    EXPECT_FALSE(geometry->IsInside(front));
    // Six indices reach the valid second triangle, which is hit at 2.
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 0, 6, 0, 3));
    EXPECT_FLOAT_EQ(geometry->GetHitDistance(front), 2.0f);
    // An unchecked index range past the buffer is clipped to it.
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 3, 600, 0, 3, false));
    EXPECT_FLOAT_EQ(geometry->GetHitDistance(front), 2.0f);

    geometry->SetIndexBuffer(nullptr);
    // A vertex count of 3000 is clipped to the three vertices that exist.
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 0, 0, 0, 3000));
    EXPECT_FLOAT_EQ(geometry->GetHitDistance(front), 2.0f);
    // A start of 0xfffffff0 plus 30 would wrap past 32 bits. No triangle is tested, so there is no
    // hit.
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 0, 0, 0xfffffff0u, 30));
    EXPECT_EQ(geometry->GetHitDistance(front), M_INFINITY);

    // Raw data with a count bounds the tests the same way.
    SharedArrayPtr<unsigned char> raw(new unsigned char[3 * sizeof(Vector3)]);
    memcpy(raw.Get(), Triangle().Buffer(), 3 * sizeof(Vector3));
    // The raw data's own vertex count of 3 clips the 3000 the same way the buffer did.
    geometry->SetRawVertexData(raw, sizeof(Vector3), MASK_POSITION, 3);
    EXPECT_TRUE(geometry->SetDrawRange(TRIANGLE_LIST, 0, 0, 0, 3000));
    EXPECT_FLOAT_EQ(geometry->GetHitDistance(front), 2.0f);
}

TEST_F(GeometryTest, NoDataMeansNoHit)
{
    SharedPtr<Geometry> geometry(new Geometry(context_));
    // A fresh geometry has no vertex data: no hit, and the ray is not inside.
    const Ray ray(Vector3::ZERO, Vector3::FORWARD);
    EXPECT_EQ(geometry->GetHitDistance(ray), M_INFINITY);
    EXPECT_FALSE(geometry->IsInside(ray));
}

}
