/*
 * Tests Polyhedron, a list of faces each held as a PODVector<Vector3>: defining it from a box or a
 * frustum with a fixed face and vertex order, adding faces, clipping by a plane, a box or a
 * frustum, transforming and copying. Clipping keeps the side where a plane's distance is
 * non-negative and may close the cut with a cap face, so results are checked through the face
 * count, the faces lying on given planes, and the BoundingBox built from the polyhedron. Near and
 * FaceOnPlane allow small tolerances for rounded intersection points.
 */
#include "GeometryTestSupport.h"

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Quaternion.h>

#include <gtest/gtest.h>

using namespace Morvek;
using MorvekTest::Near;

namespace
{

/// Whether every vertex of the face lies on the plane.
bool FaceOnPlane(const PODVector<Vector3>& face, const Plane& plane)
{
    for (unsigned i = 0; i < face.Size(); ++i)
    {
        const float distance = plane.Distance(face[i]);
        // The 1e-5 band absorbs rounding in vertices computed by clipping.
        if (distance > 1e-5f || distance < -1e-5f)
            return false;
    }
    // An empty face never counts as on a plane, so CountFacesOnPlane never counts faces left
    // empty.
    return !face.Empty();
}

unsigned CountFacesOnPlane(const Polyhedron& poly, const Plane& plane)
{
    unsigned count = 0;
    for (unsigned i = 0; i < poly.GetNumFaces(); ++i)
        count += FaceOnPlane(poly.GetFace(i), plane) ? 1 : 0;
    return count;
}

}

TEST(Polyhedron, DefineFromBox)
{
    const Vector3 mn(0.0f, 0.0f, 0.0f);
    const Vector3 mx(1.0f, 2.0f, 3.0f);
    const Polyhedron poly(BoundingBox(mn, mx));
    ASSERT_EQ(poly.GetNumFaces(), 6u);
    // c picks the min or max coordinate per axis, so c(1, 0, 1) is (1, 0, 3).
    auto c = [&](bool x, bool y, bool z) { return Vector3(x ? mx.x : mn.x, y ? mx.y : mn.y, z ? mx.z : mn.z); };
    // Faces come in the order +x, −x, +y, −y, +z, −z, each as four corners in a fixed winding.
    const Vector3 expected[6][4] = {
        {c(1, 1, 0), c(1, 1, 1), c(1, 0, 1), c(1, 0, 0)},
        {c(0, 1, 1), c(0, 1, 0), c(0, 0, 0), c(0, 0, 1)},
        {c(0, 1, 1), c(1, 1, 1), c(1, 1, 0), c(0, 1, 0)},
        {c(1, 0, 0), c(1, 0, 1), c(0, 0, 1), c(0, 0, 0)},
        {c(1, 1, 1), c(0, 1, 1), c(0, 0, 1), c(1, 0, 1)},
        {c(0, 1, 0), c(1, 1, 0), c(1, 0, 0), c(0, 0, 0)},
    };
    for (unsigned i = 0; i < 6; ++i)
    {
        ASSERT_EQ(poly.GetFace(i).Size(), 4u);
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_EQ(poly.GetFace(i)[j], expected[i][j]) << "face " << i << " vertex " << j;
    }

    // Defining again replaces the faces
    Polyhedron again(poly);
    // Define on the copy replaces its six faces rather than adding six more, and the new bounds
    // are −1..1 on each axis.
    again.Define(BoundingBox(-1.0f, 1.0f));
    EXPECT_EQ(again.GetNumFaces(), 6u);
    EXPECT_EQ(BoundingBox(again), BoundingBox(-1.0f, 1.0f));
}

TEST(Polyhedron, DefineFromFrustum)
{
    Frustum frustum;
    frustum.Define(60.0f, 1.5f, 1.0f, 0.5f, 20.0f);
    const Polyhedron poly(frustum);
    ASSERT_EQ(poly.GetNumFaces(), 6u);
    // Each row lists, in order, the indices into frustum.vertices of one face's corners.
    const unsigned indices[6][4] = {{0, 4, 5, 1}, {7, 3, 2, 6}, {7, 4, 0, 3}, {1, 5, 6, 2}, {4, 7, 6, 5}, {3, 0, 1, 2}};
    for (unsigned i = 0; i < 6; ++i)
    {
        ASSERT_EQ(poly.GetFace(i).Size(), 4u);
        for (unsigned j = 0; j < 4; ++j)
            EXPECT_EQ(poly.GetFace(i)[j], frustum.vertices[indices[i][j]]) << "face " << i << " vertex " << j;
    }
}

TEST(Polyhedron, AddFaceAndClear)
{
    Polyhedron poly;
    EXPECT_TRUE(poly.Empty());
    poly.AddFace(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    poly.AddFace(Vector3(0.0f, 0.0f, 1.0f), Vector3(1.0f, 0.0f, 1.0f), Vector3(1.0f, 1.0f, 1.0f),
        Vector3(0.0f, 1.0f, 1.0f));
    PODVector<Vector3> five;
    for (unsigned i = 0; i < 5; ++i)
        five.Push(Vector3(float(i), 0.0f, 2.0f));
    // Faces of three, four or any number of vertices go through separate overloads; even an empty
    // vector adds a face.
    poly.AddFace(five);
    poly.AddFace(PODVector<Vector3>());
    ASSERT_EQ(poly.GetNumFaces(), 4u);
    EXPECT_EQ(poly.GetFace(0).Size(), 3u);
    EXPECT_EQ(poly.GetFace(1).Size(), 4u);
    EXPECT_EQ(poly.GetFace(1)[2], Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(poly.GetFace(2).Size(), 5u);
    EXPECT_EQ(poly.GetFace(3).Size(), 0u);
    poly.Clear();
    EXPECT_EQ(poly.GetNumFaces(), 0u);
}

TEST(Polyhedron, ClipAddsCapFace)
{
    Polyhedron poly(BoundingBox(0.0f, 2.0f));
    // Distance is −x + 1, non-negative for x ≤ 1, so the half with x ≤ 1 stays.
    const Plane cut(Vector4(-1.0f, 0.0f, 0.0f, 1.0f));
    poly.Clip(cut);
    // The x = 0 face, the four side faces cut to x ≤ 1, and the cap make six.
    ASSERT_EQ(poly.GetNumFaces(), 6u);
    // The x = 2 face is gone; a four-vertex cap at x = 1 closes the cut (appended last)
    EXPECT_EQ(CountFacesOnPlane(poly, Plane(Vector4(1.0f, 0.0f, 0.0f, -2.0f))), 0u);
    EXPECT_EQ(poly.GetFace(5).Size(), 4u);
    EXPECT_TRUE(FaceOnPlane(poly.GetFace(5), cut));
    const BoundingBox bounds(poly);
    EXPECT_TRUE(Near(bounds.min, Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(bounds.max, Vector3(1.0f, 2.0f, 2.0f)));
    for (unsigned i = 0; i < poly.GetNumFaces(); ++i)
        EXPECT_GE(poly.GetFace(i).Size(), 3u);

    // The cap's vertices are chained by nearest neighbour: consecutive ones share an edge of the box
    const PODVector<Vector3>& cap = poly.GetFace(5);
    for (unsigned i = 0; i < cap.Size(); ++i)
    {
        const Vector3 edge = cap[(i + 1) % cap.Size()] - cap[i];
        // The cap is the square x = 1 with 0 ≤ y, z ≤ 2, so each side is 2 long; a diagonal step
        // would measure about 2.83.
        EXPECT_NEAR(edge.Length(), 2.0f, 1e-5f);
    }
}

TEST(Polyhedron, ClipOffCornerAddsNoCap)
{
    Polyhedron poly(BoundingBox(0.0f, 2.0f));
    // Keeps x + y + z <= 5.5: only the corner (2, 2, 2) lies beyond
    poly.Clip(Plane(Vector3(-1.0f, -1.0f, -1.0f), Vector3(2.0f, 2.0f, 1.5f)));
    // Each of the three faces meeting at (2, 2, 2) loses that corner and gains two cut points,
    // going from four vertices to five; the other three faces are untouched, and the count stays
    // six.
    ASSERT_EQ(poly.GetNumFaces(), 6u);
    unsigned pentagons = 0;
    for (unsigned i = 0; i < poly.GetNumFaces(); ++i)
    {
        const PODVector<Vector3>& face = poly.GetFace(i);
        pentagons += face.Size() == 5 ? 1 : 0;
        for (unsigned j = 0; j < face.Size(); ++j)
            EXPECT_FALSE(face[j].Equals(Vector3(2.0f, 2.0f, 2.0f)));
    }
    EXPECT_EQ(pentagons, 3u);
}

TEST(Polyhedron, ClipKeepingOrRemovingEverything)
{
    const Polyhedron original(BoundingBox(0.0f, 2.0f));

    Polyhedron kept(original);
    // The plane keeps x ≥ −1, the whole box, so every face must come back equal in content and
    // order.
    kept.Clip(Plane(Vector3(1.0f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f)));
    ASSERT_EQ(kept.GetNumFaces(), original.GetNumFaces());
    for (unsigned i = 0; i < kept.GetNumFaces(); ++i)
        EXPECT_TRUE(kept.GetFace(i) == original.GetFace(i)) << "face " << i;

    // A plane touching a face from outside keeps everything too (distance 0 counts as inside)
    Polyhedron touching(original);
    touching.Clip(Plane(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)));
    EXPECT_EQ(touching.GetNumFaces(), 6u);

    Polyhedron removed(original);
    // Only x ≥ 5 is kept, beyond the box, so every face goes.
    removed.Clip(Plane(Vector3(1.0f, 0.0f, 0.0f), Vector3(5.0f, 0.0f, 0.0f)));
    EXPECT_EQ(removed.GetNumFaces(), 0u);
}

TEST(Polyhedron, EmptyFaceRemovedByNextClip)
{
    Polyhedron poly(BoundingBox(0.0f, 1.0f));
    poly.AddFace(PODVector<Vector3>());
    ASSERT_EQ(poly.GetNumFaces(), 7u);
    // y ≥ −10 keeps the whole box, yet the empty face is dropped, taking the count from 7 to 6.
    poly.Clip(Plane(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, -10.0f, 0.0f)));
    EXPECT_EQ(poly.GetNumFaces(), 6u);
}

TEST(Polyhedron, ClipByBoxAndFrustum)
{
    Polyhedron poly(BoundingBox(0.0f, 4.0f));
    // The boxes overlap in (1, 0, 2)..(2, 3, 4), the expected bounds.
    poly.Clip(BoundingBox(Vector3(1.0f, -1.0f, 2.0f), Vector3(2.0f, 3.0f, 5.0f)));
    EXPECT_EQ(poly.GetNumFaces(), 6u);
    const BoundingBox bounds(poly);
    EXPECT_TRUE(Near(bounds.min, Vector3(1.0f, 0.0f, 2.0f)));
    EXPECT_TRUE(Near(bounds.max, Vector3(2.0f, 3.0f, 4.0f)));

    // Clipping a large box by a view volume leaves the part of the box within it
    Frustum frustum;
    frustum.Define(90.0f, 1.0f, 1.0f, 1.0f, 10.0f);
    Polyhedron big(BoundingBox(Vector3(-3.0f, -3.0f, -5.0f), Vector3(3.0f, 3.0f, 5.0f)));
    big.Clip(frustum);
    ASSERT_FALSE(big.Empty());
    const BoundingBox clipped(big);
    EXPECT_TRUE(Near(clipped.min, Vector3(-3.0f, -3.0f, 1.0f), 1e-4f));
    EXPECT_TRUE(Near(clipped.max, Vector3(3.0f, 3.0f, 5.0f), 1e-4f));
    for (unsigned i = 0; i < big.GetNumFaces(); ++i)
    {
        const PODVector<Vector3>& face = big.GetFace(i);
        for (unsigned j = 0; j < face.Size(); ++j)
            EXPECT_GE(frustum.Distance(face[j]), 0.0f);
        for (unsigned j = 0; j < face.Size(); ++j)
            EXPECT_LE(frustum.Distance(face[j]), 1e-4f);
    }

    // Repeated clipping of copies keeps working on independent faces
    Polyhedron again(big);
    // The plane keeps z ≤ 3 on the copy only; big must still reach z = 5, so the copy shares no
    // faces with it.
    again.Clip(Plane(Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 0.0f, 3.0f)));
    EXPECT_TRUE(Near(BoundingBox(again).max, Vector3(3.0f, 3.0f, 3.0f), 1e-4f));
    EXPECT_TRUE(Near(BoundingBox(big).max, Vector3(3.0f, 3.0f, 5.0f), 1e-4f));
}

TEST(Polyhedron, TransformAndDeepCopy)
{
    const Polyhedron original(BoundingBox(0.0f, 1.0f));
    const Matrix3x4 move(Vector3(10.0f, 0.0f, 0.0f), Quaternion::IDENTITY, Vector3(2.0f, 2.0f, 2.0f));

    const Polyhedron moved = original.Transformed(move);
    ASSERT_EQ(moved.GetNumFaces(), 6u);
    // Scaling by 2 and translating by (10, 0, 0) maps the unit box to (10, 0, 0)..(12, 2, 2), and
    // Transformed leaves original as it was.
    EXPECT_EQ(BoundingBox(moved), BoundingBox(Vector3(10.0f, 0.0f, 0.0f), Vector3(12.0f, 2.0f, 2.0f)));
    EXPECT_EQ(BoundingBox(original), BoundingBox(0.0f, 1.0f));

    Polyhedron inPlace(original);
    inPlace.Transform(move);
    EXPECT_EQ(BoundingBox(inPlace), BoundingBox(moved));

    // 3 on the x diagonal stretches the unit box to 0..3 in x.
    const Matrix3 scale(3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(BoundingBox(original.Transformed(scale)),
        BoundingBox(Vector3(0.0f, 0.0f, 0.0f), Vector3(3.0f, 1.0f, 1.0f)));
    Polyhedron scaled(original);
    scaled.Transform(scale);
    EXPECT_EQ(BoundingBox(scaled), BoundingBox(original.Transformed(scale)));

    Polyhedron assigned;
    assigned = original;
    // Keeps x ≤ 0.5 on the assigned copy only.
    assigned.Clip(Plane(Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.5f, 0.0f, 0.0f)));
    EXPECT_EQ(BoundingBox(original), BoundingBox(0.0f, 1.0f));
    EXPECT_TRUE(Near(BoundingBox(assigned).max, Vector3(0.5f, 1.0f, 1.0f)));
}
