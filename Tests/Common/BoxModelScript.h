// A box model file written by a script of its own, for tests that build their world from script.
#pragma once

namespace MorvekTest
{

/// Script functions "void AddBoxFaces(const Vector3&in center, float halfSize, Array<Vector3>@ positions,
/// Array<Vector3>@ normals, Array<uint16>@ indices)", which appends the 24 vertices and 36 indices of a box,
/// "void WriteIndicesAndGeometry(VectorBuffer&, Array<uint16>@ indices)", which writes the index buffer, one
/// geometry over all of it and no morphs,
/// "void WriteBox(VectorBuffer&, float halfSize)", which writes a box model file of its own (24
/// vertices with normals, 36 16-bit indices, one geometry), and "Model@ LoadBox(float halfSize)".
extern const char* const BOX_MODEL_SCRIPT;

}
