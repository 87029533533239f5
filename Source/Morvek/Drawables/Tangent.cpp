/*
 * Derives per-vertex tangents for interleaved vertex data. A first pass finds the span of indices
 * used, and a second pass adds each triangle's texture-space s and t directions to all three of
 * its vertices. A last pass makes each summed s perpendicular to the vertex normal and stores it
 * with a handedness sign. The same templates read 16- or 32-bit indices.
 */
#include <Morvek/Drawables/Tangent.h>

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Foundation/Vector4.h>

#include <cmath>
#include <cstring>

namespace Morvek
{

namespace
{

// memcpy reads a value at any byte offset, so strides and offsets that are not aligned to the type
// still read correctly.
template <class T> T ReadElement(const unsigned char* vertexData, unsigned vertexSize, unsigned index, unsigned offset)
{
    T value;
    std::memcpy(&value, vertexData + (size_t)index * vertexSize + offset, sizeof value);
    return value;
}

template <class Index>
void Accumulate(const unsigned char* vertexData, unsigned vertexSize, const Index* indices, unsigned indexCount,
    unsigned texCoordOffset, Vector3* sDirections, Vector3* tDirections)
{
    // Steps through whole triangles; one or two trailing indices are ignored.
    for (unsigned i = 0; i + 2 < indexCount; i += 3)
    {
        const unsigned i1 = indices[i];
        const unsigned i2 = indices[i + 1];
        const unsigned i3 = indices[i + 2];
        const Vector3 p1 = ReadElement<Vector3>(vertexData, vertexSize, i1, 0);
        const Vector3 p2 = ReadElement<Vector3>(vertexData, vertexSize, i2, 0);
        const Vector3 p3 = ReadElement<Vector3>(vertexData, vertexSize, i3, 0);
        const Vector2 w1 = ReadElement<Vector2>(vertexData, vertexSize, i1, texCoordOffset);
        const Vector2 w2 = ReadElement<Vector2>(vertexData, vertexSize, i2, texCoordOffset);
        const Vector2 w3 = ReadElement<Vector2>(vertexData, vertexSize, i3, texCoordOffset);

        const Vector3 e1 = p2 - p1;
        const Vector3 e2 = p3 - p1;
        const float s1 = w2.x - w1.x;
        const float s2 = w3.x - w1.x;
        const float t1 = w2.y - w1.y;
        const float t2 = w3.y - w1.y;
        // r inverts the texture-space determinant. Example: texture coordinates (0,0), (1,0),
        // (0,1) give s1 = 1, t2 = 1, s2 = t1 = 0 and r = 1, so the s-direction is edge e1 and the
        // t-direction is edge e2.
        const float r = 1.0f / (s1 * t2 - s2 * t1);
        // Texture coordinates spanning no area (slivers left by clipping do) give no direction at all: adding
        // infinities or NaN would spoil every vertex the triangle shares.
        if (!std::isfinite(r))
            continue;
        const Vector3 sDirection((t2 * e1.x - t1 * e2.x) * r, (t2 * e1.y - t1 * e2.y) * r, (t2 * e1.z - t1 * e2.z) * r);
        const Vector3 tDirection((s1 * e2.x - s2 * e1.x) * r, (s1 * e2.y - s2 * e1.y) * r, (s1 * e2.z - s2 * e1.z) * r);
        // The per-triangle directions are added unnormalised, so larger triangles weigh more at
        // shared vertices.
        sDirections[i1] += sDirection;
        sDirections[i2] += sDirection;
        sDirections[i3] += sDirection;
        tDirections[i1] += tDirection;
        tDirections[i2] += tDirection;
        tDirections[i3] += tDirection;
    }
}

template <class Index>
void IndexRange(const Index* indices, unsigned indexCount, unsigned& minIndex, unsigned& maxIndex)
{
    for (unsigned i = 0; i < indexCount; ++i)
    {
        const unsigned index = indices[i];
        minIndex = Min(minIndex, index);
        maxIndex = Max(maxIndex, index);
    }
}

}

void ComputeTangents(void* vertexData, unsigned vertexSize, const void* indexData, unsigned indexSize,
    unsigned /*indexStart*/, unsigned indexCount, unsigned normalOffset, unsigned texCoordOffset,
    unsigned tangentOffset)
{
    if (!vertexData || !indexData || !indexCount)
        return;
    auto* vertices = static_cast<unsigned char*>(vertexData);
    const bool shortIndices = indexSize == sizeof(unsigned short);
    const auto* shorts = static_cast<const unsigned short*>(indexData);
    const auto* longs = static_cast<const unsigned*>(indexData);

    // Starting the minimum at the largest value and the maximum at zero lets the first index set
    // both.
    unsigned minIndex = M_MAX_UNSIGNED;
    unsigned maxIndex = 0;
    if (shortIndices)
        IndexRange(shorts, indexCount, minIndex, maxIndex);
    else
        IndexRange(longs, indexCount, minIndex, maxIndex);

    // Sized by the largest index, as the caller's indices are absolute within the vertex data.
    PODVector<Vector3> sDirections(maxIndex + 1);
    PODVector<Vector3> tDirections(maxIndex + 1);
    for (unsigned i = 0; i <= maxIndex; ++i)
    {
        sDirections[i] = Vector3::ZERO;
        tDirections[i] = Vector3::ZERO;
    }
    if (shortIndices)
        Accumulate(vertices, vertexSize, shorts, indexCount, texCoordOffset, sDirections.Buffer(),
            tDirections.Buffer());
    else
        Accumulate(vertices, vertexSize, longs, indexCount, texCoordOffset, sDirections.Buffer(), tDirections.Buffer());

    // Only the referenced span is written. Vertices below minIndex keep their tangents, and
    // unreferenced vertices inside the span get the zero-direction result.
    for (unsigned i = minIndex; i <= maxIndex; ++i)
    {
        // The projection assumes a unit normal. Example: normal (0, 1, 0) and s (1, 1, 0) leave
        // (1, 0, 0).
        const Vector3 normal = ReadElement<Vector3>(vertices, vertexSize, i, normalOffset);
        const Vector3& sDirection = sDirections[i];
        // Gram-Schmidt: the s-direction made perpendicular to the normal.
        const Vector3 direction = (sDirection - normal * normal.DotProduct(sDirection)).Normalized();
        // The sign is -1 when t points against normal x s. Example: normal (0, 1, 0) and s (1, 0,
        // 0) give normal x s = (0, 0, -1), so a t along +z gets -1.
        const float handedness = normal.CrossProduct(sDirection).DotProduct(tDirections[i]) < 0.0f ? -1.0f : 1.0f;
        const Vector4 tangent(direction, handedness);
        // Writes four floats at tangentOffset, overwriting what was there.
        std::memcpy(vertices + (size_t)i * vertexSize + tangentOffset, &tangent, sizeof tangent);
    }
}

}
