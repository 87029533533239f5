/*
 * Writes a model file in memory: two unit boxes stacked on y (centred at 0.5 and 2.0), skinned to
 * a Root bone and an upper bone, with a "Stretch" morph that lifts the upper box's top face and an
 * optional "Shift" morph. SkinnedModelDesc selects the variants: per-geometry bone mappings with
 * an optional extra entry, an extra morph vertex, the morph element mask, extra bones, the upper
 * bone's name and the Root's collision data. SkinnedBoxesVertex returns positions in the same
 * order the vertex buffer writes them, so tests can check skinned or morphed results against it.
 */
#include "SkinnedModelTestSupport.h"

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

namespace
{

// A face is its outward normal plus two in-plane axes spanning its square.
struct BoxFace
{
    Vector3 normal;
    Vector3 u;
    Vector3 v;
};

// Six faces; four corners each, wound counter-clockwise seen from outside. The top face (+y) is the third, so its
// corners are vertices 8..11 of a box.
const BoxFace FACES[6] = {
    {Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0)},
    {Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
    {Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)},
    {Vector3(0, -1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0)},
    {Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0)},
    {Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0)},
};

// Box 0 spans y from 0 to 1; any other box spans y from 1.5 to 2.5.
Vector3 BoxCenter(unsigned box) { return box ? Vector3(0.0f, 2.0f, 0.0f) : Vector3(0.0f, 0.5f, 0.0f); }

Vector3 Corner(unsigned box, unsigned face, unsigned corner)
{
    const BoxFace& f = FACES[face];
    // Corners 0–3 go (-u,-v), (+u,-v), (+u,+v), (-u,+v). For example, box 0's top face, corner 0,
    // is (0,0.5,0) + (0,0.5,0) + (-0.5,0,-0.5) = (-0.5, 1, -0.5).
    const float su = (corner == 1 || corner == 2) ? 0.5f : -0.5f;
    const float sv = (corner >= 2) ? 0.5f : -0.5f;
    return BoxCenter(box) + f.normal * 0.5f + f.u * su + f.v * sv;
}

}

Vector3 SkinnedBoxesVertex(unsigned index)
{
    // The index splits into box, then face (four vertices each), then corner.
    return Corner(index / BOX_VERTICES, (index % BOX_VERTICES) / 4, index % 4);
}

PODVector<unsigned char> SkinnedBoxesModel(const SkinnedModelDesc& desc)
{
    VectorBuffer out;
    out.WriteFileID("KMDL");

    // One vertex buffer: position, normal, blend weights and blend indices; the upper box is morphable.
    out.WriteUInt(1);
    out.WriteUInt(2 * BOX_VERTICES);
    out.WriteUInt(MASK_POSITION | MASK_NORMAL | MASK_BLENDWEIGHTS | MASK_BLENDINDICES);
    // The two BOX_VERTICES values after the element mask give the morphable range's start and
    // count: the upper box alone.
    out.WriteUInt(BOX_VERTICES);
    out.WriteUInt(BOX_VERTICES);
    for (unsigned i = 0; i < 2 * BOX_VERTICES; ++i)
    {
        const unsigned box = i / BOX_VERTICES;
        out.WriteVector3(SkinnedBoxesVertex(i));
        out.WriteVector3(FACES[(i % BOX_VERTICES) / 4].normal);
        out.WriteFloat(1.0f);
        out.WriteFloat(0.0f);
        out.WriteFloat(0.0f);
        out.WriteFloat(0.0f);
        // Each vertex has weight 1 in the first slot. With mappings, index 0 goes through each
        // geometry's own mapping; without them, the index is the bone directly (0 for the lower
        // box, 1 for the upper).
        out.WriteUByte(desc.boneMappings ? 0 : (unsigned char)box);
        out.WriteUByte(0);
        out.WriteUByte(0);
        out.WriteUByte(0);
    }

    // One index buffer of 16-bit indices: two triangles per face, 36 indices per box.
    out.WriteUInt(1);
    // The buffer holds 72 indices of 2 bytes each.
    out.WriteUInt(72);
    out.WriteUInt(2);
    for (unsigned box = 0; box < 2; ++box)
    {
        for (unsigned face = 0; face < 6; ++face)
        {
            const unsigned short base = (unsigned short)(box * BOX_VERTICES + face * 4);
            // Each quad is split into the triangles 0-1-2 and 0-2-3, keeping the faces'
            // counter-clockwise winding.
            for (unsigned short corner : {0, 1, 2, 0, 2, 3})
                out.WriteUShort((unsigned short)(base + corner));
        }
    }

    // Two geometries, one LOD each.
    out.WriteUInt(2);
    for (unsigned g = 0; g < 2; ++g)
    {
        if (desc.boneMappings)
        {
            // Geometry g maps its local bone 0 to bone g. The optional extra entry is appended
            // only to geometry 1's mapping.
            const bool extra = g == 1 && desc.extraMappingEntry;
            out.WriteUInt(extra ? 2 : 1);
            out.WriteUInt(g);
            if (extra)
                out.WriteUInt(desc.extraMappingEntry);
        }
        else
            out.WriteUInt(0);
        // The single LOD has distance 0 and draws a triangle list from vertex and index buffer 0,
        // taking 36 indices from g × 36.
        out.WriteUInt(1);
        out.WriteFloat(0.0f);
        out.WriteUInt(TRIANGLE_LIST);
        out.WriteUInt(0);
        out.WriteUInt(0);
        out.WriteUInt(g * 36);
        out.WriteUInt(36);
    }

    // Morphs.
    unsigned deltaFloats = 0;
    // Each element in the mask adds 3 floats per record. writeRecord writes the position delta and
    // zero-fills the rest.
    for (unsigned mask : {MASK_POSITION, MASK_NORMAL, MASK_TANGENT})
    {
        if (desc.morphElementMask & mask)
            deltaFloats += 3;
    }
    auto writeRecord = [&](unsigned vertex, const Vector3& delta) {
        out.WriteUInt(vertex);
        out.WriteVector3(delta);
        for (unsigned f = 3; f < deltaFloats; ++f)
            out.WriteFloat(0.0f);
    };
    // Each morph is written as its name, one buffer, buffer index 0, the element mask, a vertex
    // count and the records.
    out.WriteUInt(desc.shiftMorph ? 2 : 1);
    out.WriteString("Stretch");
    out.WriteUInt(1);
    out.WriteUInt(0);
    out.WriteUInt(desc.morphElementMask);
    out.WriteUInt(desc.extraMorphVertex ? 5 : 4);
    for (unsigned v = 0; v < 4; ++v)
        writeRecord(UPPER_TOP_VERTEX + v, Vector3(0.0f, 1.0f, 0.0f));
    if (desc.extraMorphVertex)
        writeRecord(desc.extraMorphVertex, Vector3(0.0f, 1000.0f, 0.0f));
    if (desc.shiftMorph)
    {
        out.WriteString("Shift");
        out.WriteUInt(1);
        out.WriteUInt(0);
        out.WriteUInt(desc.morphElementMask);
        out.WriteUInt(1);
        writeRecord(UPPER_TOP_VERTEX, Vector3(1.0f, 0.0f, 0.0f));
    }

    // Skeleton: "Root" at the origin, its child at (0, 1.5, 0); offsets undo the bind pose.
    out.WriteUInt(2 + desc.extraBones);
    const char* names[2] = {"Root", desc.upperBoneName};
    const Vector3 positions[2] = {Vector3::ZERO, Vector3(0.0f, 1.5f, 0.0f)};
    for (unsigned b = 0; b < 2; ++b)
    {
        out.WriteString(names[b]);
        out.WriteUInt(0);
        out.WriteVector3(positions[b]);
        out.WriteQuaternion(Quaternion::IDENTITY);
        out.WriteVector3(Vector3::ONE);
        // The offset translates by minus the bone's position, so the bind pose maps to identity.
        out.WriteMatrix3x4(Matrix3x4(-positions[b], Quaternion::IDENTITY, 1.0f));
        // The upper bone always stores a box from 0 to 1 in y; the Root's mask and radius come
        // from the description.
        const unsigned char mask = b ? (unsigned char)2 : desc.rootCollisionMask;
        out.WriteUByte(mask);
        if (mask & 1)
            out.WriteFloat(desc.rootRadius);
        if (mask & 2)
            out.WriteBoundingBox(BoundingBox(Vector3(-0.5f, 0.0f, -0.5f), Vector3(0.5f, 1.0f, 0.5f)));
    }

    for (unsigned b = 0; b < desc.extraBones; ++b)
    {
        out.WriteString(("Extra" + std::to_string(b)).c_str());
        // Extra bones hang off bone 1 with identity offsets and no collision data.
        out.WriteUInt(1);
        out.WriteVector3(Vector3::ZERO);
        out.WriteQuaternion(Quaternion::IDENTITY);
        out.WriteVector3(Vector3::ONE);
        out.WriteMatrix3x4(Matrix3x4::IDENTITY);
        out.WriteUByte(0);
    }

    // The model box spans both boxes (y from 0 to 2.5), followed by each geometry's centre.
    out.WriteBoundingBox(BoundingBox(Vector3(-0.5f, 0.0f, -0.5f), Vector3(0.5f, 2.5f, 0.5f)));
    out.WriteVector3(BoxCenter(0));
    out.WriteVector3(BoxCenter(1));
    return out.GetBuffer();
}

}
}
