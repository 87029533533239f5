// Model files that decal tests project onto: flat grids and boxes, static or skinned to many bones.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/Vector3.h>

namespace MorvekTest
{
inline namespace DrawablesSupport
{

/// One vertex of a target mesh; the skinning fields are written only for a mesh with bones.
struct TargetVertex
{
    Morvek::Vector3 position;
    Morvek::Vector3 normal;
    Morvek::Vector2 texCoord;
    float weights[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    unsigned char bones[4] = {0, 0, 0, 0};
};

/// A triangle list, with the bones its vertices are weighted to.
struct TargetMesh
{
    Morvek::PODVector<TargetVertex> vertices;
    Morvek::PODVector<unsigned> indices;
    /// 0 for a static model; else bones "Bone0" (the root, with a collision box holding the whole mesh) to
    /// "Bone<n-1>", all at the origin in the bind pose, the others children of the root.
    unsigned numBones = 0;
};

/// A grid of cellsX by cellsY square cells in the plane z = 0, centred on the origin, facing -Z (towards a camera
/// in front of it), texture coordinates 0..1 across.
TargetMesh GridMesh(unsigned cellsX, unsigned cellsY, float cellSize);
/// A box of that size centred on the origin: four vertices per face, normals facing out.
TargetMesh BoxMesh(float size);
/// The model file of a mesh: one vertex buffer, one index buffer of 16-bit or 32-bit indices, one geometry.
Morvek::PODVector<unsigned char> WriteTargetModel(const TargetMesh& mesh, bool largeIndices = false);

}
}
