#include "SkinnedModelScript.h"

namespace MorvekTest
{

// Vertex elements: position, normal, blend weights and blend indices. No bone mappings: the blend index is the
// bone's. Bones carry the inverse of their bind position as offset matrix, written row by row.
const char* const SKINNED_MODEL_SCRIPT = R"(
void WriteSkinnedBoxes(VectorBuffer& buf)
{
    Array<Vector3> positions;
    Array<Vector3> normals;
    Array<uint16> indices;
    AddBoxFaces(Vector3(0, 0.5f, 0), 0.5f, positions, normals, indices);
    AddBoxFaces(Vector3(0, 2, 0), 0.5f, positions, normals, indices);
    buf.WriteFileID("KMDL");
    buf.WriteUInt(1);
    buf.WriteUInt(positions.length);
    buf.WriteUInt(1 | 2 | 256 | 512);
    buf.WriteUInt(0);
    buf.WriteUInt(0);
    for (uint i = 0; i < positions.length; ++i)
    {
        buf.WriteVector3(positions[i]);
        buf.WriteVector3(normals[i]);
        buf.WriteFloat(1);
        buf.WriteFloat(0);
        buf.WriteFloat(0);
        buf.WriteFloat(0);
        buf.WriteUByte(i < 24 ? 0 : 1);
        buf.WriteUByte(0);
        buf.WriteUByte(0);
        buf.WriteUByte(0);
    }
    WriteIndicesAndGeometry(buf, indices);

    Array<String> names = {"Root", "Upper"};
    Array<Vector3> bindPositions = {Vector3(0, 0, 0), Vector3(0, 1.5f, 0)};
    buf.WriteUInt(2);
    for (uint b = 0; b < 2; ++b)
    {
        buf.WriteString(names[b]);
        buf.WriteUInt(0);
        buf.WriteVector3(bindPositions[b]);
        buf.WriteQuaternion(Quaternion());
        buf.WriteVector3(Vector3(1, 1, 1));
        for (uint row = 0; row < 3; ++row)
        {
            for (uint column = 0; column < 3; ++column)
                buf.WriteFloat(row == column ? 1 : 0);
            buf.WriteFloat(-(row == 0 ? bindPositions[b].x : (row == 1 ? bindPositions[b].y : bindPositions[b].z)));
        }
        // A bounding box around the bone's box, in bone space.
        buf.WriteUByte(2);
        buf.WriteBoundingBox(BoundingBox(Vector3(-0.5f, 0, -0.5f), Vector3(0.5f, 1, 0.5f)));
    }
    buf.WriteBoundingBox(BoundingBox(Vector3(-0.5f, 0, -0.5f), Vector3(0.5f, 2.5f, 0.5f)));
    buf.WriteVector3(Vector3(0, 1.25f, 0));
}

void WriteUpperAnimation(VectorBuffer& buf, const String&in name, float length, const Array<float>@ times,
    const Array<Vector3>@ positions)
{
    buf.WriteFileID("KANI");
    buf.WriteString(name);
    buf.WriteFloat(length);
    buf.WriteUInt(1);
    buf.WriteString("Upper");
    buf.WriteUByte(1);
    buf.WriteUInt(times.length);
    for (uint i = 0; i < times.length; ++i)
    {
        buf.WriteFloat(times[i]);
        buf.WriteVector3(positions[i]);
    }
}
)";

}
