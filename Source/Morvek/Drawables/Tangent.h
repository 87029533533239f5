// Tangent generation for interleaved vertex data made at run time.
#pragma once

namespace Morvek
{

/// Fill the tangents (direction and handedness in w) of the vertices between the smallest and the largest of the
/// first indexCount indices, from their positions (a Vector3 at offset 0), normals and texture coordinates.
/// Indices are 16-bit when indexSize is 2, else 32-bit; indexStart does not move where they are read from.
/// indexCount must be a multiple of 3 and every index must name a vertex of the data. A triangle whose texture
/// coordinates span no area adds nothing, so a vertex that only such triangles use gets (0, 0, 0, +1).
void ComputeTangents(void* vertexData, unsigned vertexSize, const void* indexData, unsigned indexSize,
    unsigned indexStart, unsigned indexCount, unsigned normalOffset, unsigned texCoordOffset, unsigned tangentOffset);

}
