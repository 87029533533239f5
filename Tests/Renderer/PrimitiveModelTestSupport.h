// The generator of CoreData's primitive models and a small writer of model files for tests.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Vector2.h>

namespace MorvekTest
{
inline namespace RendererSupport
{

using namespace Morvek;

/// A vertex of the primitive models: position, normal and texture coordinate (element mask 11).
struct PrimitiveVertex
{
    Vector3 position;
    Vector3 normal;
    Vector2 texCoord;
};

/// Triangles with 16-bit indices.
struct PrimitiveMesh
{
    PODVector<PrimitiveVertex> vertices;
    PODVector<unsigned short> indices;
    BoundingBox box;
};

/// The names of the primitive models under CoreData/Models, without the extension.
const PODVector<const char*>& PrimitiveModelNames();
/// Build one of them: "Box", "Sphere", "Plane", "Cone" or "Cylinder".
PrimitiveMesh BuildPrimitiveMesh(const String& name);
/// A model file with every section in use: two vertex buffers (one with morph ranges), a 32-bit and a 16-bit
/// index buffer, three geometries with two LODs (distances 0 and 10) and bone mappings, two morphs, a skeleton
/// of three bones and numCenters geometry centres ((1, 0, 0), (2, 0, 0), (3, 0, 0)). A non-zero
/// badVertexBuffer moves the second LOD of geometry 1 that many buffers further.
PODVector<unsigned char> FullModelFile(unsigned numCenters = 3, unsigned badVertexBuffer = 0);
/// The model file of a mesh: one vertex buffer, one index buffer, one geometry of one LOD, no morphs or bones.
PODVector<unsigned char> WriteModelFile(const PrimitiveMesh& mesh);

}
}
