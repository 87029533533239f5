/*
 * Builds in-memory triangle meshes for decal targets (a flat grid or a six-faced box) and
 * serialises one into the engine's binary model layout, which tests then load from a memory
 * buffer. GridMesh and BoxMesh fill a TargetMesh's vertices and index list. WriteTargetModel walks
 * the mesh once for its bounds and again for the buffers. It writes blend data and a skeleton only
 * when numBones is nonzero, so the same writer yields both static and skinned models.
 */
#include "DecalTargetTestSupport.h"

#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <string>

namespace MorvekTest
{
inline namespace DrawablesSupport
{

using namespace Morvek;

TargetMesh GridMesh(unsigned cellsX, unsigned cellsY, float cellSize)
{
    TargetMesh mesh;
    // The grid is centred by starting half its width left of the origin: 4 cells of size 0.5 give
    // left = -1, so the five columns sit at x = -1, -0.5, 0, 0.5, 1.
    const float left = -0.5f * cellSize * (float)cellsX;
    const float bottom = -0.5f * cellSize * (float)cellsY;
    for (unsigned y = 0; y <= cellsY; ++y)
    {
        for (unsigned x = 0; x <= cellsX; ++x)
        {
            TargetVertex vertex;
            vertex.position = Vector3(left + cellSize * (float)x, bottom + cellSize * (float)y, 0.0f);
            vertex.normal = Vector3(0.0f, 0.0f, -1.0f);
            vertex.texCoord = Vector2((float)x / (float)cellsX, 1.0f - (float)y / (float)cellsY);
            mesh.vertices.Push(vertex);
        }
    }
    const unsigned row = cellsX + 1;
    for (unsigned y = 0; y < cellsY; ++y)
    {
        for (unsigned x = 0; x < cellsX; ++x)
        {
            const unsigned corner = y * row + x;
            // Two triangles per cell share the diagonal from corner to corner+row+1; with cellsX =
            // 2 (row = 3) the first cell gives 0,3,4 and 0,4,1.
            for (unsigned index : {corner, corner + row, corner + row + 1, corner, corner + row + 1, corner + 1})
                mesh.indices.Push(index);
        }
    }
    return mesh;
}

TargetMesh BoxMesh(float size)
{
    TargetMesh mesh;
    const Vector3 normals[6] = {Vector3::RIGHT, Vector3::LEFT, Vector3::UP, Vector3::DOWN, Vector3::FORWARD,
        Vector3::BACK};
    for (const Vector3& normal : normals)
    {
        // Two axes across the face, chosen so that u x v points along the normal.
        const Vector3 helper = Abs(normal.y) > 0.5f ? Vector3::FORWARD : Vector3::UP;
        // The helper is FORWARD for the up and down faces, since UP crossed with them would be
        // zero; for the other four faces UP is perpendicular to the normal.
        const Vector3 u = helper.CrossProduct(normal);
        const Vector3 v = normal.CrossProduct(u);
        // Four vertices per face, so face k's indices are offset by 4k; the box ends with 24
        // vertices and 36 indices.
        const unsigned base = mesh.vertices.Size();
        for (unsigned corner = 0; corner < 4; ++corner)
        {
            const float su = corner == 1 || corner == 2 ? 0.5f : -0.5f;
            const float sv = corner >= 2 ? 0.5f : -0.5f;
            TargetVertex vertex;
            // The face centre sits half a unit out along the normal before scaling, so size 2 puts
            // the right face at x = 1, with corners at ±1 on the other two axes.
            vertex.position = (normal * 0.5f + u * su + v * sv) * size;
            vertex.normal = normal;
            vertex.texCoord = Vector2(su + 0.5f, 0.5f - sv);
            mesh.vertices.Push(vertex);
        }
        for (unsigned index : {0u, 1u, 2u, 0u, 2u, 3u})
            mesh.indices.Push(base + index);
    }
    return mesh;
}

PODVector<unsigned char> WriteTargetModel(const TargetMesh& mesh, bool largeIndices)
{
    VectorBuffer out;
    out.WriteFileID("KMDL");
    const bool skinned = mesh.numBones != 0;

    BoundingBox box;
    for (const TargetVertex& vertex : mesh.vertices)
        box.Merge(vertex.position);

    out.WriteUInt(1);
    out.WriteUInt(mesh.vertices.Size());
    out.WriteUInt(MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD | (skinned ? MASK_BLENDWEIGHTS | MASK_BLENDINDICES : 0));
    out.WriteUInt(0);
    out.WriteUInt(0);
    for (const TargetVertex& vertex : mesh.vertices)
    {
        out.WriteVector3(vertex.position);
        out.WriteVector3(vertex.normal);
        out.WriteVector2(vertex.texCoord);
        if (skinned)
        {
            out.Write(vertex.weights, sizeof vertex.weights);
            out.Write(vertex.bones, sizeof vertex.bones);
        }
    }

    out.WriteUInt(1);
    out.WriteUInt(mesh.indices.Size());
    // Index size in bytes; the 16-bit path casts each index, so an index above 65535 wraps unless
    // largeIndices is set.
    out.WriteUInt(largeIndices ? 4 : 2);
    for (unsigned index : mesh.indices)
    {
        if (largeIndices)
            out.WriteUInt(index);
        else
            out.WriteUShort((unsigned short)index);
    }

    // One geometry of one level, without bone mappings: the blend indices are the skeleton's.
    out.WriteUInt(1);
    out.WriteUInt(0);
    out.WriteUInt(1);
    out.WriteFloat(0.0f);
    out.WriteUInt(TRIANGLE_LIST);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(mesh.indices.Size());

    out.WriteUInt(0);

    out.WriteUInt(mesh.numBones);
    for (unsigned b = 0; b < mesh.numBones; ++b)
    {
        out.WriteString(("Bone" + std::to_string(b)).c_str());
        out.WriteUInt(0);
        out.WriteVector3(Vector3::ZERO);
        out.WriteQuaternion(Quaternion::IDENTITY);
        out.WriteVector3(Vector3::ONE);
        out.WriteMatrix3x4(Matrix3x4::IDENTITY);
        // Only Bone0 carries a collision box: the mesh bounds grown by one unit on every side, so
        // a box mesh spanning -1..1 gives -2..2.
        out.WriteUByte(b == 0 ? BONECOLLISION_BOX : 0);
        if (b == 0)
            out.WriteBoundingBox(BoundingBox(box.min - Vector3::ONE, box.max + Vector3::ONE));
    }

    out.WriteBoundingBox(box);
    out.WriteVector3(box.Center());
    return out.GetBuffer();
}

}
}
