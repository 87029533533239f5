// CustomGeometry: vertex layout and draw ranges of the shared buffer, bounds and ray queries that follow the
// vertices, occluder triangles, and the "Geometry Data" attribute with its limits on hostile counts.
#include "DrawableTestSupport.h"

#include <Morvek/Drawables/CustomGeometry.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <cstring>
#include <vector>

using namespace MorvekTest;

namespace
{

// Fixture helpers that put each CustomGeometry on its own new child node of scene_ and read its
// committed vertex buffer back as raw floats.
class CustomGeometryTest : public DrawableFixture
{
protected:
    // The node's position becomes the geometry's world offset, so a quad built here at (10, 0, 0)
    // reports world bounds shifted by 10 on x.
    CustomGeometry* AddGeometry(const Vector3& position = Vector3::ZERO)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        return node->CreateComponent<CustomGeometry>();
    }

    /// A unit quad in the XY plane at z, facing -Z, as two triangles.
    static void DefineQuad(CustomGeometry* geometry, unsigned index, float z)
    {
        // Only positions are defined and nothing is committed: callers add other elements and call
        // Commit themselves. The six corners make the triangles (-,-)(-,+)(+,+) and
        // (-,-)(+,+)(+,-).
        geometry->BeginGeometry(index, TRIANGLE_LIST);
        const Vector3 corners[] = {{-0.5f, -0.5f, z}, {-0.5f, 0.5f, z}, {0.5f, 0.5f, z}, {-0.5f, -0.5f, z},
            {0.5f, 0.5f, z}, {0.5f, -0.5f, z}};
        for (const Vector3& corner : corners)
            geometry->DefineVertex(corner);
    }

    static std::vector<float> Floats(const CustomGeometry* geometry)
    {
        VertexBuffer* buffer = geometry->GetVertexBuffer();
        // The float count is vertex count times vertex size over four bytes. For example, 3
        // vertices of 32 bytes give 24 floats. An empty buffer returns an empty vector without
        // reading the shadow data.
        std::vector<float> values(buffer->GetVertexCount() * buffer->GetVertexSize() / sizeof(float));
        if (!values.empty())
            std::memcpy(values.data(), buffer->GetShadowData(), values.size() * sizeof(float));
        return values;
    }
};

}

// Elements defined after a vertex attach to that vertex only. Vertices that never got a normal or
// texcoord still take those slots, filled with zeros.
TEST_F(CustomGeometryTest, ANormalForOneVertexGivesEveryVertexOneInMaskOrder)
{
    CustomGeometry* geometry = AddGeometry();
    geometry->BeginGeometry(0, TRIANGLE_LIST);
    geometry->DefineVertex(Vector3(1, 2, 3));
    geometry->DefineVertex(Vector3(4, 5, 6));
    geometry->DefineNormal(Vector3(0, 1, 0));
    geometry->DefineTexCoord(Vector2(0.25f, 0.75f));
    geometry->DefineVertex(Vector3(7, 8, 9));
    geometry->Commit();

    VertexBuffer* buffer = geometry->GetVertexBuffer();
    EXPECT_EQ(buffer->GetElementMask(), MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD);
    // Position 3 floats, normal 3 floats and texcoord 2 floats make 8 floats of 4 bytes, which is
    // 32 bytes.
    EXPECT_EQ(buffer->GetVertexSize(), 32u);
    EXPECT_EQ(Floats(geometry),
        (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 0, 4, 5, 6, 0, 1, 0, 0.25f, 0.75f, 7, 8, 9, 0, 0, 0, 0, 0}));

    // Colours are packed, red lowest; tangents come last.
    geometry->BeginGeometry(0, TRIANGLE_LIST);
    geometry->DefineVertex(Vector3(1, 1, 1));
    geometry->DefineColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    geometry->DefineTangent(Vector4(1, 0, 0, -1));
    geometry->Commit();
    // BeginGeometry(0) drops the normal and texcoord of the previous definition, so only the new
    // elements remain in the mask.
    EXPECT_EQ(buffer->GetElementMask(), MASK_POSITION | MASK_COLOR | MASK_TANGENT);
    const unsigned char* data = buffer->GetShadowData();
    unsigned color;
    // The colour sits right after the three position floats, at byte 12. The expected value
    // 0xff0000ff has red in the low byte and alpha in the high byte.
    std::memcpy(&color, data + 12, 4);
    EXPECT_EQ(color, 0xff0000ffu);
    float tangentW;
    // The tangent starts at byte 16, after the 4-byte colour, so its w is the fourth float at 16 +
    // 12 = 28.
    std::memcpy(&tangentW, data + 28, 4);
    EXPECT_EQ(tangentW, -1.0f);
}

TEST_F(CustomGeometryTest, GeometriesShareOneBufferInConsecutiveRanges)
{
    CustomGeometry* geometry = AddGeometry();
    geometry->SetNumGeometries(2);
    geometry->BeginGeometry(0, TRIANGLE_LIST);
    for (int i = 0; i < 3; ++i)
        geometry->DefineVertex(Vector3((float)i, 0, 0));
    // The normal attaches to the third vertex of geometry 0 only, yet it adds MASK_NORMAL for
    // every vertex in the shared buffer.
    geometry->DefineNormal(Vector3::UP);
    // Starting geometry 1 keeps the mask that geometry 0 defined.
    geometry->BeginGeometry(1, LINE_LIST);
    for (int i = 0; i < 6; ++i)
        geometry->DefineVertex(Vector3(0, (float)i, 0));
    geometry->Commit();

    // Geometry 0 has 3 vertices and geometry 1 has 6, and both are stored in one buffer: 3 + 6 =
    // 9.
    EXPECT_EQ(geometry->GetVertexBuffer()->GetVertexCount(), 9u);
    EXPECT_EQ(geometry->GetElementMask(), MASK_POSITION | MASK_NORMAL);
    Geometry* first = geometry->GetGeometry(0);
    Geometry* second = geometry->GetGeometry(1);
    EXPECT_EQ(first->GetVertexStart(), 0u);
    EXPECT_EQ(first->GetVertexCount(), 3u);
    EXPECT_EQ(second->GetVertexStart(), 3u);
    EXPECT_EQ(second->GetVertexCount(), 6u);
    EXPECT_EQ(second->GetPrimitiveType(), LINE_LIST);
    // With six floats per vertex, index 3 * 6 + 1 is the y of vertex 3, the first vertex of
    // geometry 1 (y = 0). Index 5 * 6 + 1 below is its third vertex (y = 2).
    EXPECT_EQ(Floats(geometry)[3 * 6 + 1], 0.0f);
    EXPECT_EQ(Floats(geometry)[5 * 6 + 1], 2.0f);

    // Out-of-range indices change nothing; beginning geometry 0 resets the mask.
    geometry->BeginGeometry(2, POINT_LIST);
    // The BeginGeometry(2) call above was ignored, so geometry 1 keeps its six vertices.
    EXPECT_EQ(geometry->GetNumVertices(1), 6u);
    EXPECT_EQ(geometry->GetNumVertices(2), 0u);
    // Geometry 1 holds vertex indices 0 to 5, so index 6 returns null.
    EXPECT_EQ(geometry->GetVertex(1, 6), nullptr);
    ASSERT_NE(geometry->GetVertex(1, 5), nullptr);
    EXPECT_FALSE(geometry->SetMaterial(5, nullptr));
    geometry->BeginGeometry(0, TRIANGLE_LIST);
    EXPECT_EQ(geometry->GetElementMask(), MASK_POSITION);

    // Nothing to draw: every range is empty.
    geometry->BeginGeometry(1, TRIANGLE_LIST);
    // Geometry 0 was emptied by BeginGeometry(0) and geometry 1 by BeginGeometry(1), so Commit
    // finds no vertices for either range.
    geometry->Commit();
    EXPECT_TRUE(first->IsEmpty());
    EXPECT_TRUE(second->IsEmpty());

    geometry->Clear();
    EXPECT_EQ(geometry->GetNumGeometries(), 0u);
    // After Clear no geometry exists, so this vertex has nowhere to go and is dropped.
    geometry->DefineVertex(Vector3::ONE);
    EXPECT_EQ(geometry->GetNumVertices(0), 0u);
}

TEST_F(CustomGeometryTest, BoundsAndRaysFollowTheCommittedVertices)
{
    CustomGeometry* geometry = AddGeometry(Vector3(10, 0, 0));
    DefineQuad(geometry, 0, 0.0f);
    geometry->Commit();
    octree_->Update(FrameInfo());
    // The quad spans -0.5 to 0.5 around the node at x = 10, giving 9.5 to 10.5. Its depth is flat
    // at z = 0.
    EXPECT_EQ(geometry->GetWorldBoundingBox(), BoundingBox(Vector3(9.5f, -0.5f, 0.0f), Vector3(10.5f, 0.5f, 0.0f)));

    PODVector<RayQueryResult> results;
    // The ray starts at z = -5 and points along +Z, so it reaches the quad at z = 0 after 5 units.
    RayOctreeQuery query(results, Ray(Vector3(10, 0, -5), Vector3::FORWARD), RAY_TRIANGLE);
    octree_->Raycast(query);
    ASSERT_EQ(results.Size(), 1u);
    EXPECT_NEAR(results[0].distance_, 5.0f, 1e-4f);
    EXPECT_EQ(results[0].subObject_, M_MAX_UNSIGNED);

    // The vertices move 20 units away; the node stays.
    for (unsigned i = 0; i < 6; ++i)
        geometry->GetVertex(0, i)->position.z = 20.0f;
    // Changing positions through GetVertex only edits the stored vertices. Commit rebuilds the
    // buffer and bounds, and the octree update refreshes the world box before the ray is cast
    // again.
    geometry->Commit();
    octree_->Update(FrameInfo());
    EXPECT_EQ(geometry->GetWorldBoundingBox().min.z, 20.0f);
    RayOctreeQuery again(results, Ray(Vector3(10, 0, -5), Vector3::FORWARD), RAY_TRIANGLE);
    octree_->Raycast(again);
    ASSERT_EQ(results.Size(), 1u);
    // The ray still starts at z = -5 and now reaches the quad at z = 20, so the distance is 25.
    EXPECT_NEAR(results[0].distance_, 25.0f, 1e-4f);
}

TEST_F(CustomGeometryTest, OccluderTrianglesCountWholeTriples)
{
    CustomGeometry* geometry = AddGeometry();
    geometry->BeginGeometry(0, TRIANGLE_LIST);
    // Seven vertices make two whole triangles; the seventh vertex is left over and not counted.
    for (int i = 0; i < 7; ++i)
        geometry->DefineVertex(Vector3((float)i, (float)(i % 2), 0));
    geometry->Commit();
    EXPECT_EQ(geometry->GetNumOccluderTriangles(), 2u);
    // Any LOD level of batch 0 gives the same single geometry. Batch 1 does not exist, so the next
    // line expects null.
    EXPECT_EQ(geometry->GetLodGeometry(0, 5), geometry->GetGeometry(0));
    EXPECT_EQ(geometry->GetLodGeometry(1, 0), nullptr);
}

TEST_F(CustomGeometryTest, GeometryDataRoundTripReproducesBufferAndRanges)
{
    CustomGeometry* source = AddGeometry();
    source->SetNumGeometries(2);
    DefineQuad(source, 0, 1.0f);
    source->DefineColor(Color(0.0f, 1.0f, 0.0f));
    // Geometry 1 starts with the position and colour mask of geometry 0, and DefineTexCoord then
    // adds a texcoord to it.
    source->BeginGeometry(1, LINE_STRIP);
    source->DefineVertex(Vector3(1, 2, 3));
    source->DefineTexCoord(Vector2(0.5f, 0.5f));
    source->DefineVertex(Vector3(4, 5, 6));
    source->Commit();

    const Variant data = source->GetAttribute("Geometry Data");
    CustomGeometry* copy = AddGeometry();
    ASSERT_TRUE(copy->SetAttribute("Geometry Data", data));
    EXPECT_EQ(copy->GetNumGeometries(), 2u);
    EXPECT_EQ(copy->GetNumVertices(0), 6u);
    EXPECT_EQ(copy->GetNumVertices(1), 2u);
    EXPECT_EQ(copy->GetPrimitiveType(1), LINE_STRIP);
    EXPECT_EQ(copy->GetElementMask(), source->GetElementMask());
    EXPECT_EQ(Floats(copy), Floats(source));
    // Geometry 1's range starts after the quad's six vertices.
    EXPECT_EQ(copy->GetGeometry(1)->GetVertexStart(), 6u);
    EXPECT_EQ(copy->GetGeometry(1)->GetVertexCount(), 2u);
    // Reading the data into the copy and writing it out again gives back the same bytes.
    EXPECT_EQ(copy->GetAttribute("Geometry Data"), data);
}

TEST_F(CustomGeometryTest, HostileGeometryDataEndsTheReadWithoutHugeAllocations)
{
    struct Case
    {
        const char* name;
        unsigned geometries;
        unsigned mask;
        unsigned vertices;
        unsigned expectedGeometries;
        unsigned expectedMask;
    };
    const Case cases[] = {
        // Two geometries announced; the second's vertex count exceeds the bytes: kept empty.
        {"vertex count too large", 2, MASK_POSITION, 0x0fffffffu, 2, MASK_POSITION},
        // A geometry count no byte count could hold is cut to what the 52 remaining bytes could describe.
        {"geometry count too large", 0x0fffffffu, MASK_POSITION, 1, 26, MASK_POSITION},
        // Unknown mask bits are dropped and positions always kept.
        {"foreign mask bits", 2, 0xfffffff0u | MASK_NORMAL, 0x0fffffffu, 2, MASK_POSITION | MASK_NORMAL | MASK_TANGENT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VectorBuffer data;
        // The layout is: geometry count, element mask, then for each geometry a vertex count, a
        // primitive type byte and that many vertices.
        data.WriteVLE(c.geometries);
        data.WriteUInt(c.mask);
        // Geometry 0: one triangle with positions (and normals when the mask has them).
        data.WriteVLE(3);
        data.WriteUByte(TRIANGLE_LIST);
        for (int i = 0; i < 3; ++i)
        {
            data.WriteVector3(Vector3((float)i, 1, 2));
            if (c.mask & MASK_NORMAL)
                data.WriteVector3(Vector3::UP);
            if (c.mask & MASK_TANGENT)
                data.WriteVector4(Vector4::ZERO);
        }
        data.WriteVLE(c.vertices);
        data.WriteUByte(LINE_LIST);
        // Only one position follows, however many vertices the count claims.
        data.WriteVector3(Vector3::ONE);

        CustomGeometry* geometry = AddGeometry();
        geometry->SetAttribute("Geometry Data", data.GetBuffer());
        EXPECT_EQ(geometry->GetNumGeometries(), c.expectedGeometries);
        EXPECT_EQ(geometry->GetElementMask(), c.expectedMask);
        EXPECT_EQ(geometry->GetNumVertices(0), 3u);
        ASSERT_NE(geometry->GetVertex(0, 2), nullptr);
        EXPECT_EQ(geometry->GetVertex(0, 2)->position, Vector3(2, 1, 2));
        // Only the geometry-count case, whose name starts with 'g', gets a geometry 1 holding its
        // one vertex. Every other geometry is expected to be empty.
        for (unsigned i = 1; i < geometry->GetNumGeometries(); ++i)
            EXPECT_EQ(geometry->GetNumVertices(i), c.name[0] == 'g' && i == 1 ? 1u : 0u) << i;
        // The buffer holds geometry 0's three vertices, plus the single vertex of geometry 1 in
        // the geometry-count case.
        EXPECT_EQ(geometry->GetVertexBuffer()->GetVertexCount(), c.name[0] == 'g' ? 4u : 3u);
    }

    // An empty buffer changes nothing.
    CustomGeometry* geometry = AddGeometry();
    DefineQuad(geometry, 0, 0.0f);
    // The six quad vertices were defined but never committed, yet they are still counted after an
    // empty attribute is set.
    geometry->SetAttribute("Geometry Data", PODVector<unsigned char>());
    EXPECT_EQ(geometry->GetNumVertices(0), 6u);
}
