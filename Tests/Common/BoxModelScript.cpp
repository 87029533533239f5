#include "BoxModelScript.h"

namespace MorvekTest
{

// A script that writes a box model file of its own from the faces of AddBoxFaces: 24 vertices with positions and
// normals, 36 16-bit indices, one geometry of one level, no morphs or bones, the bounding box and the one geometry
// centre.
const char* const BOX_MODEL_SCRIPT = R"(
void AddBoxFaces(const Vector3&in center, float h, Array<Vector3>@ positions, Array<Vector3>@ normals,
    Array<uint16>@ indices)
{
    Array<Vector3> faceNormals = {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0),
        Vector3(0, 0, 1), Vector3(0, 0, -1)};
    for (uint face = 0; face < 6; ++face)
    {
        Vector3 n = faceNormals[face];
        Vector3 u(n.y, n.z, n.x);
        Vector3 v = n.CrossProduct(u);
        Array<Vector3> corners = {(n + u + v) * h, (n - u + v) * h, (n - u - v) * h, (n + u - v) * h};
        uint16 base = positions.length;
        for (uint i = 0; i < 4; ++i)
        {
            positions.Push(center + corners[i]);
            normals.Push(n);
        }
        // Front faces wind so that (b - a) x (c - a) points outwards.
        bool outwards = (corners[1] - corners[0]).CrossProduct(corners[2] - corners[0]).DotProduct(n) > 0;
        Array<uint16> order = outwards ? Array<uint16> = {0, 1, 2, 0, 2, 3} : Array<uint16> = {0, 2, 1, 0, 3, 2};
        for (uint i = 0; i < 6; ++i)
            indices.Push(base + order[i]);
    }
}

void WriteIndicesAndGeometry(VectorBuffer& buf, Array<uint16>@ indices)
{
    buf.WriteUInt(1);
    buf.WriteUInt(indices.length);
    buf.WriteUInt(2);
    for (uint i = 0; i < indices.length; ++i)
        buf.WriteUShort(indices[i]);
    // One geometry of one level over all the indices, without bone mappings; no morphs.
    buf.WriteUInt(1);
    buf.WriteUInt(0);
    buf.WriteUInt(1);
    buf.WriteFloat(0);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    buf.WriteUInt(indices.length);
    buf.WriteUInt(0);
}

void WriteBox(VectorBuffer& buf, float h)
{
    Array<Vector3> positions;
    Array<Vector3> normals;
    Array<uint16> indices;
    AddBoxFaces(Vector3(0, 0, 0), h, positions, normals, indices);
    buf.WriteFileID("KMDL");
    buf.WriteUInt(1);
    buf.WriteUInt(24);
    buf.WriteUInt(3);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    for (uint i = 0; i < 24; ++i)
    {
        buf.WriteVector3(positions[i]);
        buf.WriteVector3(normals[i]);
    }
    WriteIndicesAndGeometry(buf, indices);
    buf.WriteUInt(0);
    buf.WriteBoundingBox(BoundingBox(Vector3(-h, -h, -h), Vector3(h, h, h)));
    buf.WriteVector3(Vector3(0, 0, 0));
}

Model@ LoadBox(float h)
{
    VectorBuffer buf;
    WriteBox(buf, h);
    buf.Seek(0);
    Model@ model = Model("Box");
    return model.Load(buf) ? model : null;
}
)";

}
