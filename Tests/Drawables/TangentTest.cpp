// Tangents of interleaved vertex data: directions from the texture coordinates, handedness, shared vertices, the
// range written, both index sizes, and triangles whose texture coordinates span no area.
#include <Morvek/Drawables/Tangent.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Foundation/Vector4.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

using namespace Morvek;

namespace
{

/// A vertex with the elements at offsets of their own (padding between them), so that the offsets matter.
struct PaddedVertex
{
    Vector3 position;
    // The 7s are markers: the tests check them afterwards to show that writing a tangent never
    // spills into the neighbouring padding.
    float pad0 = 7.0f;
    Vector3 normal = Vector3(0.0f, 0.0f, 1.0f);
    Vector2 texCoord;
    float pad1 = 7.0f;
    // 9 marks a tangent that was never written; the range test expects x to still be 9 for
    // vertices that no index names.
    Vector4 tangent = Vector4(9.0f, 9.0f, 9.0f, 9.0f);
};

template <class Index>
void Compute(std::vector<PaddedVertex>& vertices, const std::vector<Index>& indices, unsigned indexSize)
{
    // Each vertex is sizeof(PaddedVertex) bytes apart, the index range is the whole list from 0,
    // and the element offsets come from offsetof. indexSize is passed separately from the Index
    // type, so the range test can pair 4-byte indices with the sizes 3 and 0 and expect the same
    // tangents as with 4.
    ComputeTangents(vertices.data(), sizeof(PaddedVertex), indices.data(), indexSize, 0, (unsigned)indices.size(),
        offsetof(PaddedVertex, normal), offsetof(PaddedVertex, texCoord), offsetof(PaddedVertex, tangent));
}

void ExpectTangent(const Vector4& expected, const Vector4& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
    // w is compared exactly because the handedness is always ±1.
    EXPECT_EQ(expected.w, actual.w);
}

std::vector<PaddedVertex> Triangle(const Vector2& w1, const Vector2& w2, const Vector2& w3)
{
    std::vector<PaddedVertex> vertices(3);
    // A right triangle whose edges run along +X and +Y, so the texture coordinates alone decide
    // each tangent.
    const Vector3 positions[3] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    const Vector2 texCoords[3] = {w1, w2, w3};
    for (unsigned i = 0; i < 3; ++i)
    {
        vertices[i].position = positions[i];
        vertices[i].texCoord = texCoords[i];
    }
    return vertices;
}

}

TEST(TangentTest, OneTriangleGivesTheSDirectionAndTheHandednessOfTheTAxis)
{
    struct Case
    {
        const char* name;
        Vector2 w1, w2, w3;
        float handedness;
    };
    // In the first case s grows by 1 along +X and t by 1 along +Y, giving (1, 0, 0, +1). In the
    // second, s still grows along +X but t falls from 1 to 0 along +Y, so only the handedness
    // flips to -1.
    for (const Case& c : {Case{"t along +y", Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), 1.0f},
             Case{"t flipped", Vector2(0, 1), Vector2(1, 1), Vector2(0, 0), -1.0f}})
    {
        SCOPED_TRACE(c.name);
        std::vector<PaddedVertex> vertices = Triangle(c.w1, c.w2, c.w3);
        Compute(vertices, std::vector<unsigned short>{0, 1, 2}, 2);
        for (const PaddedVertex& vertex : vertices)
        {
            ExpectTangent(Vector4(1.0f, 0.0f, 0.0f, c.handedness), vertex.tangent);
            // Nothing outside the tangent is written.
            EXPECT_EQ(7.0f, vertex.pad0);
            EXPECT_EQ(7.0f, vertex.pad1);
        }
    }
}

TEST(TangentTest, ASharedVertexGetsTheOrthogonalisedSumOfItsTriangles)
{
    // Two triangles sharing vertex 0: the first's s-direction is +X, the second's +Y; vertex 0 has a normal tilted
    // towards +X, so the sum (1, 1, 0) loses its part along the normal.
    std::vector<PaddedVertex> vertices(5);
    const Vector3 positions[5] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 1, 0),
        Vector3(-1, 0, 0)};
    // In triangle 0, 3, 4, vertex 3 lies one unit along +Y with s = 1, so that triangle's
    // s-direction is +Y.
    const Vector2 texCoords[5] = {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 0), Vector2(0, 1)};
    for (unsigned i = 0; i < 5; ++i)
    {
        vertices[i].position = positions[i];
        vertices[i].texCoord = texCoords[i];
    }
    const Vector3 normal = Vector3(0.3f, 0.0f, 1.0f).Normalized();
    vertices[0].normal = normal;
    Compute(vertices, std::vector<unsigned short>{0, 1, 2, 0, 3, 4}, 2);

    const Vector3 sum(1.0f, 1.0f, 0.0f);
    // Gram-Schmidt: the part of (1, 1, 0) along the tilted normal is removed and the rest is
    // normalised, so the result is perpendicular to the normal.
    const Vector3 expected = (sum - normal * normal.DotProduct(sum)).Normalized();
    ExpectTangent(Vector4(expected, 1.0f), vertices[0].tangent);
    EXPECT_NEAR(0.0f, Vector3(vertices[0].tangent.x, vertices[0].tangent.y, vertices[0].tangent.z).DotProduct(normal),
        1e-5f);
    // Vertex 3 belongs only to the second triangle and keeps the default +Z normal, so its tangent
    // is exactly +Y.
    ExpectTangent(Vector4(0.0f, 1.0f, 0.0f, 1.0f), vertices[3].tangent);
}

TEST(TangentTest, OnlyTheIndexRangeIsWrittenWithEitherIndexSize)
{
    for (unsigned indexSize : {2u, 4u, 3u, 0u})
    {
        SCOPED_TRACE(indexSize);
        std::vector<PaddedVertex> vertices(8);
        const std::vector<PaddedVertex> triangle = Triangle(Vector2(0, 0), Vector2(1, 0), Vector2(0, 1));
        for (unsigned i = 0; i < 3; ++i)
            vertices[5 + i] = triangle[i];
        if (indexSize == 2)
            Compute(vertices, std::vector<unsigned short>{5, 6, 7}, indexSize);
        else
            Compute(vertices, std::vector<unsigned>{5, 6, 7}, indexSize);
        // Vertices 0..4 are outside the indexed range, so their tangents keep the marker 9.
        for (unsigned i = 0; i < 5; ++i)
            EXPECT_EQ(9.0f, vertices[i].tangent.x) << i;
        for (unsigned i = 5; i < 8; ++i)
            ExpectTangent(Vector4(1.0f, 0.0f, 0.0f, 1.0f), vertices[i].tangent);
    }
}

TEST(TangentTest, TriangleWithoutTextureAreaAddsNothing)
{
    // Triangle 0, 1, 2 maps onto one texture line; triangle 2, 3, 4 is whole. Vertices 0 and 1 fall back to
    // (0, 0, 0, +1); vertex 2 keeps the whole triangle's direction; nothing is infinite or NaN.
    std::vector<PaddedVertex> vertices(5);
    const Vector3 positions[5] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0),
        Vector3(0, 2, 0)};
    // Vertices 0, 1 and 2 sit on the line s = t, so the first triangle's texture area is zero. The
    // second triangle's s runs from 1 to 2 along +X.
    const Vector2 texCoords[5] = {Vector2(0, 0), Vector2(0.5f, 0.5f), Vector2(1, 1), Vector2(2, 1), Vector2(1, 2)};
    for (unsigned i = 0; i < 5; ++i)
    {
        vertices[i].position = positions[i];
        vertices[i].texCoord = texCoords[i];
    }
    Compute(vertices, std::vector<unsigned short>{0, 1, 2, 2, 3, 4}, 2);
    for (const PaddedVertex& vertex : vertices)
    {
        for (float component : {vertex.tangent.x, vertex.tangent.y, vertex.tangent.z, vertex.tangent.w})
            EXPECT_TRUE(std::isfinite(component));
    }
    // Vertices 0 and 1 belong only to the zero-area triangle, so nothing is added to their sums
    // and they get the zero direction with handedness +1.
    ExpectTangent(Vector4(0.0f, 0.0f, 0.0f, 1.0f), vertices[0].tangent);
    ExpectTangent(Vector4(0.0f, 0.0f, 0.0f, 1.0f), vertices[1].tangent);
    ExpectTangent(Vector4(1.0f, 0.0f, 0.0f, 1.0f), vertices[2].tangent);
}
