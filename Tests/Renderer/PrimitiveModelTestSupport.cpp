/*
 * Generates the five primitive meshes (box, plane, sphere, cylinder and cone) as vertex lists with
 * 16-bit indices, and writes meshes, or a hand-built file that fills every section, in the
 * engine's binary model layout for tests. Each builder function fills a MeshBuilder with vertices
 * that carry their own normals. It emits triangles whose winding MeshBuilder sets from those
 * normals, then finishes with a bounding box. BuildPrimitiveMesh picks a builder by name, and
 * WriteModelFile turns its result into bytes. FullModelFile writes fixed values instead of a mesh.
 */
#include "PrimitiveModelTestSupport.h"

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <cmath>

namespace MorvekTest
{
inline namespace RendererSupport
{

// Angular resolution shared by the sphere, cylinder and cone. The sphere's vertex count, (RINGS +
// 1) * (SEGMENTS + 1) = 17 * 33 = 561, has to stay within what 16-bit indices can address.
static constexpr unsigned SEGMENTS = 32;
static constexpr unsigned RINGS = 16;

namespace
{

/// Collects vertices and triangles; every triangle is wound clockwise as seen from the side its vertex
/// normals point to, which is what the default culling keeps.
class MeshBuilder
{
public:
    // Stores the normal normalised, so callers may pass directions of any length. The returned
    // index is cut to 16 bits, so a vertex past 65535 would wrap to a low index.
    unsigned short Add(const Vector3& position, const Vector3& normal, const Vector2& texCoord)
    {
        mesh_.vertices.Push(PrimitiveVertex{position, normal.Normalized(), texCoord});
        return (unsigned short)(mesh_.vertices.Size() - 1);
    }

    // Compares the face normal (b - a) x (c - a) with the sum of the three vertex normals, and
    // swaps b and c when they point apart. The caller's vertex order therefore never decides the
    // winding. Nothing is pushed before the degenerate check, so a skipped triangle leaves no
    // stray index.
    void Triangle(unsigned short a, unsigned short b, unsigned short c)
    {
        const PODVector<PrimitiveVertex>& v = mesh_.vertices;
        const Vector3 face = (v[b].position - v[a].position).CrossProduct(v[c].position - v[a].position);
        const Vector3 outward = v[a].normal + v[b].normal + v[c].normal;
        // Degenerate triangles (at a pole) add nothing.
        if (face.LengthSquared() < 1e-12f)
            return;
        mesh_.indices.Push(a);
        if (face.DotProduct(outward) >= 0.0f)
        {
            mesh_.indices.Push(b);
            mesh_.indices.Push(c);
        }
        else
        {
            mesh_.indices.Push(c);
            mesh_.indices.Push(b);
        }
    }

    // Splits the quad along the diagonal a-c, so a, b, c, d must go round the quad in order, in
    // either direction. Each half gets its winding set separately.
    void Quad(unsigned short a, unsigned short b, unsigned short c, unsigned short d)
    {
        Triangle(a, b, c);
        Triangle(a, c, d);
    }

    // Returns a copy and keeps the builder's own mesh, so a second call would return the same
    // vertices with the new box.
    PrimitiveMesh Finish(const BoundingBox& box)
    {
        mesh_.box = box;
        return mesh_;
    }

private:
    PrimitiveMesh mesh_;
};

}

static const BoundingBox UNIT_BOX(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));

// Each face gets four vertices of its own, 24 in all with 36 indices, so the corners keep the face
// normal instead of sharing one.
static PrimitiveMesh BuildBox()
{
    MeshBuilder b;
    // Per face: its normal and two axes spanning it.
    const Vector3 faces[6][3] = {
        {Vector3::RIGHT, Vector3::FORWARD, Vector3::UP},
        {Vector3::LEFT, Vector3::BACK, Vector3::UP},
        {Vector3::UP, Vector3::RIGHT, Vector3::FORWARD},
        {Vector3::DOWN, Vector3::RIGHT, Vector3::BACK},
        {Vector3::FORWARD, Vector3::LEFT, Vector3::UP},
        {Vector3::BACK, Vector3::RIGHT, Vector3::UP},
    };
    for (const auto& face : faces)
    {
        // For the right face the centre is (0.5, 0, 0), u = (0, 0, 0.5) and v = (0, 0.5, 0). So a
        // = (0.5, 0.5, -0.5) takes texture coordinate (0, 0), and e = (0.5, -0.5, -0.5) takes (0,
        // 1).
        const Vector3 center = face[0] * 0.5f;
        const Vector3 u = face[1] * 0.5f;
        const Vector3 v = face[2] * 0.5f;
        const unsigned short a = b.Add(center - u + v, face[0], Vector2(0.0f, 0.0f));
        const unsigned short c = b.Add(center + u + v, face[0], Vector2(1.0f, 0.0f));
        const unsigned short d = b.Add(center + u - v, face[0], Vector2(1.0f, 1.0f));
        const unsigned short e = b.Add(center - u - v, face[0], Vector2(0.0f, 1.0f));
        b.Quad(a, c, d, e);
    }
    return b.Finish(UNIT_BOX);
}

// A single upward-facing quad in the y = 0 plane, so its bounding box has zero height.
static PrimitiveMesh BuildPlane()
{
    MeshBuilder b;
    const unsigned short a = b.Add(Vector3(-0.5f, 0.0f, 0.5f), Vector3::UP, Vector2(0.0f, 0.0f));
    const unsigned short c = b.Add(Vector3(0.5f, 0.0f, 0.5f), Vector3::UP, Vector2(1.0f, 0.0f));
    const unsigned short d = b.Add(Vector3(0.5f, 0.0f, -0.5f), Vector3::UP, Vector2(1.0f, 1.0f));
    const unsigned short e = b.Add(Vector3(-0.5f, 0.0f, -0.5f), Vector3::UP, Vector2(0.0f, 1.0f));
    b.Quad(a, c, d, e);
    return b.Finish(BoundingBox(Vector3(-0.5f, 0.0f, -0.5f), Vector3(0.5f, 0.0f, 0.5f)));
}

// Point on a horizontal circle at height y: angle 0 gives (radius, y, 0), and a quarter turn gives
// (0, y, radius).
static Vector3 Around(float angle, float radius, float y)
{
    return Vector3(std::cos(angle) * radius, y, std::sin(angle) * radius);
}

static PrimitiveMesh BuildSphere()
{
    MeshBuilder b;
    // Rings of SEGMENTS + 1 vertices (the seam repeated for the texture coordinates), pole to pole.
    for (unsigned ring = 0; ring <= RINGS; ++ring)
    {
        // Ring 0 is the top pole and ring RINGS the bottom one. The unit direction serves as the
        // normal, and halved it is the position on the sphere of radius 0.5.
        const float polar = M_PI * ring / RINGS;
        for (unsigned segment = 0; segment <= SEGMENTS; ++segment)
        {
            // The last column reuses azimuth 0, so the seam closes in position while its u
            // coordinate reaches 1.
            const float azimuth = 2.0f * M_PI * (segment % SEGMENTS) / SEGMENTS;
            const Vector3 direction = Around(azimuth, std::sin(polar), std::cos(polar));
            b.Add(direction * 0.5f, direction, Vector2((float)segment / SEGMENTS, (float)ring / RINGS));
        }
    }
    const unsigned stride = SEGMENTS + 1;
    for (unsigned ring = 0; ring < RINGS; ++ring)
    {
        for (unsigned segment = 0; segment < SEGMENTS; ++segment)
        {
            const auto i = (unsigned short)(ring * stride + segment);
            // At ring 0, vertices i and i + 1 both sit on the pole, so the first half of the quad
            // is degenerate and dropped. At the bottom ring, the float sine of pi is tiny but not
            // zero, so only the builder's tolerance catches the degenerate half there.
            b.Quad(i, (unsigned short)(i + 1), (unsigned short)(i + 1 + stride), (unsigned short)(i + stride));
        }
    }
    return b.Finish(UNIT_BOX);
}

// A flat disc at height y facing the normal, as a fan around its centre.
static void Cap(MeshBuilder& b, float y, const Vector3& normal)
{
    const unsigned short center = b.Add(Vector3(0.0f, y, 0.0f), normal, Vector2(0.5f, 0.5f));
    unsigned short first = 0;
    unsigned short previous = 0;
    // A fan of SEGMENTS triangles: a centre vertex plus SEGMENTS + 1 rim vertices, with the first
    // triangle formed once two rim vertices exist. The texture coordinates map the disc of radius
    // 0.5 onto [0, 1] in x and z.
    for (unsigned segment = 0; segment <= SEGMENTS; ++segment)
    {
        const float azimuth = 2.0f * M_PI * (segment % SEGMENTS) / SEGMENTS;
        const Vector3 p = Around(azimuth, 0.5f, y);
        const unsigned short current = b.Add(p, normal, Vector2(0.5f + p.x, 0.5f + p.z));
        if (segment)
            b.Triangle(center, previous, current);
        else
            first = current;
        previous = current;
    }
    (void)first;
}

static PrimitiveMesh BuildCylinder()
{
    MeshBuilder b;
    // Side vertices come in pairs: the top one at index 2s and the bottom one at 2s + 1, both with
    // a horizontal normal. The caps add separate vertices with up and down normals, so the rim
    // edges stay hard.
    for (unsigned segment = 0; segment <= SEGMENTS; ++segment)
    {
        const float azimuth = 2.0f * M_PI * (segment % SEGMENTS) / SEGMENTS;
        const Vector3 normal = Around(azimuth, 1.0f, 0.0f);
        const float u = (float)segment / SEGMENTS;
        b.Add(Around(azimuth, 0.5f, 0.5f), normal, Vector2(u, 0.0f));
        b.Add(Around(azimuth, 0.5f, -0.5f), normal, Vector2(u, 1.0f));
    }
    for (unsigned segment = 0; segment < SEGMENTS; ++segment)
    {
        const auto top = (unsigned short)(segment * 2);
        // Quad of top s, top s + 1, bottom s + 1 and bottom s.
        b.Quad(top, (unsigned short)(top + 2), (unsigned short)(top + 3), (unsigned short)(top + 1));
    }
    Cap(b, 0.5f, Vector3::UP);
    Cap(b, -0.5f, Vector3::DOWN);
    return b.Finish(UNIT_BOX);
}

static PrimitiveMesh BuildCone()
{
    MeshBuilder b;
    // The side leans inwards by the radius over the height: its normal rises by radius / height.
    for (unsigned segment = 0; segment < SEGMENTS; ++segment)
    {
        // Each facet gets its own apex and two base vertices, 96 side vertices in all, so every
        // apex can carry the normal of its own facet's middle angle.
        const float a0 = 2.0f * M_PI * segment / SEGMENTS;
        const float a1 = 2.0f * M_PI * ((segment + 1) % SEGMENTS) / SEGMENTS;
        // Uses the unwrapped end angle rather than a1. For segment 31, a1 wraps to 0, but mid =
        // 0.5 * (2 pi * 31/32 + 2 pi) = 2 pi * 63/64, which stays inside the facet.
        const float mid = 0.5f * (a0 + 2.0f * M_PI * (segment + 1) / SEGMENTS);
        const float u0 = (float)segment / SEGMENTS;
        const float u1 = (float)(segment + 1) / SEGMENTS;
        const unsigned short apex =
            b.Add(Vector3(0.0f, 0.5f, 0.0f), Around(mid, 1.0f, 0.5f), Vector2(0.5f * (u0 + u1), 0.0f));
        // Base normals have a horizontal length of 1 and a y of 0.5, the rise from the comment
        // above, since radius 0.5 over height 1 is 0.5.
        const unsigned short p0 = b.Add(Around(a0, 0.5f, -0.5f), Around(a0, 1.0f, 0.5f), Vector2(u0, 1.0f));
        const unsigned short p1 = b.Add(Around(a1, 0.5f, -0.5f), Around(a1, 1.0f, 0.5f), Vector2(u1, 1.0f));
        b.Triangle(apex, p0, p1);
    }
    Cap(b, -0.5f, Vector3::DOWN);
    return b.Finish(UNIT_BOX);
}

// The order is fixed, and the list is built on the first call.
const PODVector<const char*>& PrimitiveModelNames()
{
    static const PODVector<const char*> names = {"Box", "Sphere", "Plane", "Cone", "Cylinder"};
    return names;
}

// Any name other than the first four, including an empty or unknown one, yields the cylinder.
PrimitiveMesh BuildPrimitiveMesh(const String& name)
{
    if (name == "Box")
        return BuildBox();
    if (name == "Sphere")
        return BuildSphere();
    if (name == "Plane")
        return BuildPlane();
    if (name == "Cone")
        return BuildCone();
    return BuildCylinder();
}

// Writes, in order: the file id, vertex buffers, index buffers, geometries, morphs, skeleton,
// bounding box and geometry centres. This is the same section order FullModelFile follows.
PODVector<unsigned char> WriteModelFile(const PrimitiveMesh& mesh)
{
    VectorBuffer out;
    out.WriteFileID("KMDL");
    // Vertex buffer count, then this buffer's vertex count and element mask.
    out.WriteUInt(1);
    out.WriteUInt(mesh.vertices.Size());
    out.WriteUInt(MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD);
    // The two zeros are this buffer's morph range start and count. FullModelFile's first buffer
    // writes 1 and 2 in the same place.
    out.WriteUInt(0);
    out.WriteUInt(0);
    // Raw vertex bytes. This needs PrimitiveVertex laid out as the eight floats that the position,
    // normal and texture coordinate mask describes, 32 bytes per vertex.
    out.Write(mesh.vertices.Buffer(), mesh.vertices.Size() * sizeof(PrimitiveVertex));
    out.WriteUInt(1);
    out.WriteUInt(mesh.indices.Size());
    // Index size in bytes: 2 for the 16-bit indices.
    out.WriteUInt(sizeof(unsigned short));
    out.Write(mesh.indices.Buffer(), mesh.indices.Size() * sizeof(unsigned short));
    // One geometry: no bone mapping, one LOD level drawing every index.
    out.WriteUInt(1);
    // Bone mapping count and LOD count. Each LOD then writes its distance, primitive type, vertex
    // buffer, index buffer, index start and index count.
    out.WriteUInt(0);
    out.WriteUInt(1);
    out.WriteFloat(0.0f);
    out.WriteUInt(TRIANGLE_LIST);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteUInt(mesh.indices.Size());
    // No morphs, no bones.
    out.WriteUInt(0);
    out.WriteUInt(0);
    out.WriteBoundingBox(mesh.box);
    // One geometry centre, at the origin.
    out.WriteVector3(Vector3::ZERO);
    return out.GetBuffer();
}

// Follows the section order of WriteModelFile, but with most counts above one and fixed values
// that the tests read back.
PODVector<unsigned char> FullModelFile(unsigned numCenters, unsigned badVertexBuffer)
{
    VectorBuffer out;
    out.WriteFileID("KMDL");
    out.WriteUInt(2);
    // Buffer 0: 4 positions.
    out.WriteUInt(4);
    out.WriteUInt(MASK_POSITION);
    // Morph range start 1 and count 2 for the first buffer.
    out.WriteUInt(1);
    out.WriteUInt(2);
    const Vector3 quad[4] = {Vector3(-1, 0, -1), Vector3(-1, 0, 1), Vector3(1, 0, 1), Vector3(1, 0, -1)};
    // Four tightly packed Vector3 positions, 48 bytes.
    out.Write(quad, sizeof quad);
    // Buffer 1: 3 vertices of position and normal.
    out.WriteUInt(3);
    out.WriteUInt(MASK_POSITION | MASK_NORMAL);
    out.WriteUInt(0);
    out.WriteUInt(0);
    for (unsigned i = 0; i < 3; ++i)
    {
        out.WriteVector3(Vector3((float)i, 1.0f, 2.0f));
        out.WriteVector3(Vector3::UP);
    }

    // Two index buffers: six 32-bit indices forming two triangles over the quad, then three 16-bit
    // ones.
    out.WriteUInt(2);
    out.WriteUInt(6);
    out.WriteUInt(4);
    for (unsigned index : {0u, 1u, 2u, 0u, 2u, 3u})
        out.WriteUInt(index);
    out.WriteUInt(3);
    out.WriteUInt(2);
    for (unsigned short index : {0, 1, 2})
        out.WriteUShort(index);

    out.WriteUInt(3);
    for (unsigned g = 0; g < 3; ++g)
    {
        // Geometry g has g bone mappings starting at 5: none for geometry 0, [5] for geometry 1,
        // then [5, 6] for geometry 2.
        out.WriteUInt(g);
        for (unsigned b = 0; b < g; ++b)
            out.WriteUInt(b + 5);
        out.WriteUInt(2);
        for (unsigned lod = 0; lod < 2; ++lod)
        {
            out.WriteFloat(lod * 10.0f);
            out.WriteUInt(TRIANGLE_LIST);
            // Geometry 2 draws from vertex buffer 1 and index buffer 1; the others use buffer 0.
            // badVertexBuffer shifts only geometry 1's second LOD: 3, for example, points it at
            // buffer 3 when only two exist.
            const unsigned vb = g == 2 ? 1 : 0;
            out.WriteUInt(g == 1 && lod == 1 ? badVertexBuffer + vb : vb);
            out.WriteUInt(vb);
            out.WriteUInt(0);
            // Index counts: 6 for LOD 0 of geometries 0 and 1, 3 for their LOD 1, and 3 for both
            // LODs of geometry 2.
            out.WriteUInt(vb ? 3 : (lod ? 3 : 6));
        }
    }

    out.WriteUInt(2);
    // Morph name, then the number of buffers it touches. Smile changes vertices 1 and 2 of buffer
    // 0 in position, normal and tangent, with nine floats each running from 0 to 2 in steps of
    // 0.25.
    out.WriteString("Smile");
    out.WriteUInt(1);
    out.WriteUInt(0);
    out.WriteUInt(MASK_POSITION | MASK_NORMAL | MASK_TANGENT);
    out.WriteUInt(2);
    for (unsigned v = 0; v < 2; ++v)
    {
        out.WriteUInt(v + 1);
        for (unsigned f = 0; f < 9; ++f)
            out.WriteFloat(0.25f * f);
    }
    out.WriteString("Blink");
    // Blink touches both buffers, moving vertex 0 of buffer b by (0, 0.5, b).
    out.WriteUInt(2);
    for (unsigned b = 0; b < 2; ++b)
    {
        out.WriteUInt(b);
        out.WriteUInt(MASK_POSITION);
        out.WriteUInt(1);
        out.WriteUInt(0);
        out.WriteVector3(Vector3(0.0f, 0.5f, b));
    }

    // Skeleton: root "Hips", "Spine" with a sphere and a box, "Head" with higher mask bits only.
    out.WriteUInt(3);
    const char* names[3] = {"Hips", "Spine", "Head"};
    // Parent indices: Hips names itself as its parent, Spine hangs from Hips, and Head hangs from
    // Spine.
    const unsigned parents[3] = {0, 0, 1};
    // In the collision mask, value 1 adds a radius float and value 2 a bounding box, so Spine's 3
    // writes both. Head's 0xf0 sets neither, so nothing follows its mask byte.
    const unsigned char masks[3] = {0, 3, 0xf0};
    for (unsigned b = 0; b < 3; ++b)
    {
        out.WriteString(names[b]);
        out.WriteUInt(parents[b]);
        out.WriteVector3(Vector3(0.0f, (float)b, 0.0f));
        // Bone b is rotated 30 * b degrees about the up axis, and its offset matrix translates by
        // (1, 2, 3 * b).
        out.WriteQuaternion(Quaternion(30.0f * b, Vector3::UP));
        out.WriteVector3(Vector3::ONE);
        out.WriteMatrix3x4(Matrix3x4(Vector3(1.0f, 2.0f, 3.0f * b), Quaternion::IDENTITY, 1.0f));
        out.WriteUByte(masks[b]);
        if (masks[b] & 1)
            out.WriteFloat(0.75f);
        if (masks[b] & 2)
            out.WriteBoundingBox(BoundingBox(Vector3(-1, -2, -3), Vector3(1, 2, 3)));
    }

    out.WriteBoundingBox(BoundingBox(Vector3(-1, 0, -1), Vector3(2, 1, 2)));
    // Centres are (c + 1, 0, 0). Any count other than 3 leaves the list shorter or longer than the
    // three geometries.
    for (unsigned c = 0; c < numCenters; ++c)
        out.WriteVector3(Vector3((float)c + 1.0f, 0.0f, 0.0f));
    return out.GetBuffer();
}

}
}
