/*
 * Checks how Frustum builds its eight corners and six planes from perspective, orthographic and
 * box definitions, and how it tests points, spheres and boxes against them, transforms itself and
 * projects to a screen rectangle. Perspective90 gives the shared reference volume. Centroid and
 * PlanesFaceInward check that every plane has the volume's middle on its positive side, which
 * several tests require after mirroring or rotation. DivideByZ supplies a projection for the
 * Projected test, where each point's x and y are divided by its z.
 */
#include "GeometryTestSupport.h"

#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Quaternion.h>

#include <gtest/gtest.h>

#include <limits>

using namespace Morvek;
using MorvekTest::Near;

namespace
{

// With a 90 degree field of view tan(45) is 1, so at aspect 1 and zoom 1 each corner's x and y are
// plus or minus its depth: plus or minus 1 at the near distance 1, and plus or minus 10 at the far
// distance 10.
Frustum Perspective90()
{
    Frustum frustum;
    frustum.Define(90.0f, 1.0f, 1.0f, 1.0f, 10.0f, Matrix3x4::IDENTITY);
    return frustum;
}

Vector3 Centroid(const Frustum& frustum)
{
    Vector3 sum;
    // Adds all eight corners; the factor 0.125 below divides by that count, so the result is their
    // average.
    for (const Vector3& vertex : frustum.vertices)
        sum += vertex;
    return sum * 0.125f;
}

::testing::AssertionResult PlanesFaceInward(const Frustum& frustum)
{
    const Vector3 center = Centroid(frustum);
    for (unsigned i = 0; i < NUM_FRUSTUM_PLANES; ++i)
    {
        // Written as a negated greater-than so that a NaN distance also counts as facing outward;
        // a plane through the centroid fails too.
        if (!(frustum.planes[i].Distance(center) > 0.0f))
            return ::testing::AssertionFailure() << "plane " << i << " faces outward";
    }
    return ::testing::AssertionSuccess();
}

// Setting m32 to 1 and m33 to 0 makes the w row take z and drop the constant, so projected x and y
// end divided by z: for example (-1, 1, 2) gives (-0.5, 0.5).
Matrix4 DivideByZ()
{
    Matrix4 projection;
    projection.m32 = 1.0f;
    projection.m33 = 0.0f;
    return projection;
}

}

TEST(Frustum, DefaultIsAllZero)
{
    // A default Frustum holds only zeros: every corner is the origin and every plane has a zero
    // normal and zero d.
    const Frustum frustum;
    for (const Vector3& vertex : frustum.vertices)
        EXPECT_EQ(vertex, Vector3(0.0f, 0.0f, 0.0f));
    for (const Plane& plane : frustum.planes)
    {
        EXPECT_EQ(plane.normal, Vector3(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(plane.d, 0.0f);
    }
}

TEST(Frustum, PerspectiveCornersAndPlanes)
{
    const Frustum frustum = Perspective90();
    // Corners 0 to 3 lie on the near plane and 4 to 7 on the far plane, each set ordered
    // right-top, right-bottom, left-bottom, left-top.
    const Vector3 expected[NUM_FRUSTUM_VERTICES] = {
        Vector3(1.0f, 1.0f, 1.0f),
        Vector3(1.0f, -1.0f, 1.0f),
        Vector3(-1.0f, -1.0f, 1.0f),
        Vector3(-1.0f, 1.0f, 1.0f),
        Vector3(10.0f, 10.0f, 10.0f),
        Vector3(10.0f, -10.0f, 10.0f),
        Vector3(-10.0f, -10.0f, 10.0f),
        Vector3(-10.0f, 10.0f, 10.0f),
    };
    for (unsigned i = 0; i < NUM_FRUSTUM_VERTICES; ++i)
        EXPECT_TRUE(Near(frustum.vertices[i], expected[i], 1e-5f)) << "vertex " << i;

    EXPECT_TRUE(PlanesFaceInward(frustum));
    EXPECT_TRUE(Near(frustum.planes[PLANE_NEAR].normal, Vector3(0.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Near(frustum.planes[PLANE_FAR].normal, Vector3(0.0f, 0.0f, -1.0f)));
    // The side planes of a 90 degree volume lean 45 degrees, so each normal has equal parts along
    // z and along x or y; s is 1 / sqrt(2).
    const float s = 0.70710678f;
    EXPECT_TRUE(Near(frustum.planes[PLANE_LEFT].normal, Vector3(s, 0.0f, s)));
    EXPECT_TRUE(Near(frustum.planes[PLANE_RIGHT].normal, Vector3(-s, 0.0f, s)));
    EXPECT_TRUE(Near(frustum.planes[PLANE_UP].normal, Vector3(0.0f, -s, s)));
    EXPECT_TRUE(Near(frustum.planes[PLANE_DOWN].normal, Vector3(0.0f, s, s)));
}

TEST(Frustum, ZoomAspectAndTransform)
{
    Frustum frustum;
    const Matrix3x4 transform(Vector3(0.0f, 0.0f, 5.0f), Quaternion(90.0f, Vector3(0.0f, 1.0f, 0.0f)),
        Vector3(1.0f, 1.0f, 1.0f));
    frustum.Define(90.0f, 2.0f, 2.0f, 2.0f, 4.0f, transform);
    // Local near corner (2 * 0.5 * 2, 2 * 0.5, 2) = (2, 1, 2), turned to look along +x from (0, 0, 5)
    EXPECT_TRUE(Near(frustum.vertices[0], Vector3(2.0f, 1.0f, 3.0f), 1e-5f));
    // Far corner in local space is (4 * 0.5 * 2, 4 * 0.5, 4) = (4, 2, 4); the turn sends local z
    // to world x and local x to world -z, giving (4, 2, 5 - 4).
    EXPECT_TRUE(Near(frustum.vertices[4], Vector3(4.0f, 2.0f, 1.0f), 1e-5f));
    EXPECT_TRUE(PlanesFaceInward(frustum));
    // (3, 0, 5) sits on the view axis at depth 3, between near 2 and far 4; (0, 0, 8) is depth 0
    // in local space, in front of the near plane.
    EXPECT_EQ(frustum.IsInside(Vector3(3.0f, 0.0f, 5.0f)), INSIDE);
    EXPECT_EQ(frustum.IsInside(Vector3(0.0f, 0.0f, 8.0f)), OUTSIDE);
}

TEST(Frustum, NearAndFarClamps)
{
    struct Case
    {
        float nearZ, farZ;
        float expectedNear, expectedFar;
    };
    // Negative or NaN near distances become 0 and a far distance below near is raised to near, so
    // the volume is never inverted.
    const Case cases[] = {
        {-1.0f, 0.5f, 0.0f, 0.5f},
        {1.0f, 0.0f, 1.0f, 1.0f},
        {2.0f, 2.0f, 2.0f, 2.0f},
        {std::numeric_limits<float>::quiet_NaN(), 3.0f, 0.0f, 3.0f},
    };
    for (const Case& c : cases)
    {
        Frustum perspective;
        // Called without a transform, so the corners stay in local space and their z is the
        // clamped distance itself.
        perspective.Define(90.0f, 1.0f, 1.0f, c.nearZ, c.farZ);
        EXPECT_FLOAT_EQ(perspective.vertices[0].z, c.expectedNear) << c.nearZ << " " << c.farZ;
        EXPECT_FLOAT_EQ(perspective.vertices[4].z, c.expectedFar) << c.nearZ << " " << c.farZ;
        EXPECT_FALSE(perspective.vertices[0].IsNaN());

        Frustum ortho;
        // Orthographic definitions apply the same clamps to the near and far distances.
        ortho.DefineOrtho(4.0f, 1.0f, 1.0f, c.nearZ, c.farZ);
        EXPECT_FLOAT_EQ(ortho.vertices[0].z, c.expectedNear) << c.nearZ << " " << c.farZ;
        EXPECT_FLOAT_EQ(ortho.vertices[4].z, c.expectedFar) << c.nearZ << " " << c.farZ;
    }
}

TEST(Frustum, Orthographic)
{
    Frustum frustum;
    // Ortho size 10 is the full height, so the half-height is 5; aspect 2 doubles that to a
    // half-width of 10, and both stay the same on the near and far faces.
    frustum.DefineOrtho(10.0f, 2.0f, 1.0f, 1.0f, 5.0f);
    EXPECT_TRUE(Near(frustum.vertices[0], Vector3(10.0f, 5.0f, 1.0f)));
    EXPECT_TRUE(Near(frustum.vertices[2], Vector3(-10.0f, -5.0f, 1.0f)));
    EXPECT_TRUE(Near(frustum.vertices[6], Vector3(-10.0f, -5.0f, 5.0f)));
    EXPECT_TRUE(PlanesFaceInward(frustum));

    Frustum zoomed;
    zoomed.DefineOrtho(10.0f, 2.0f, 2.0f, 1.0f, 5.0f);
    // Zoom 2 halves each half-extent, giving 5 by 2.5.
    EXPECT_TRUE(Near(zoomed.vertices[4], Vector3(5.0f, 2.5f, 5.0f)));
}

TEST(Frustum, FromBoxKeepsPlanesInwardUnderMirroring)
{
    const BoundingBox box(-1.0f, 1.0f);
    Frustum plain;
    plain.Define(box);
    // A box becomes a frustum whose near face is the box's min z face, so corner 0 is (max x, max
    // y, min z).
    EXPECT_TRUE(Near(plain.vertices[0], Vector3(1.0f, 1.0f, -1.0f)));
    EXPECT_TRUE(Near(plain.vertices[6], Vector3(-1.0f, -1.0f, 1.0f)));
    EXPECT_TRUE(PlanesFaceInward(plain));

    // Scaling x by -1 reverses the winding of the corners, so planes built from them would point
    // outward unless the definition corrects for it.
    const Matrix3x4 mirror(Vector3(0.0f, 0.0f, 0.0f), Quaternion::IDENTITY, Vector3(-1.0f, 1.0f, 1.0f));
    Frustum mirrored;
    mirrored.Define(box, mirror);
    EXPECT_TRUE(PlanesFaceInward(mirrored));
    EXPECT_EQ(mirrored.IsInside(Vector3(0.5f, 0.5f, 0.5f)), INSIDE);
    EXPECT_EQ(mirrored.IsInside(Vector3(1.5f, 0.0f, 0.0f)), OUTSIDE);

    // Mirroring an existing frustum through Transformed must also keep the planes inward.
    Frustum mirroredLater = plain.Transformed(Matrix3(-1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(PlanesFaceInward(mirroredLater));
}

TEST(Frustum, IsInsidePointAndDistance)
{
    const Frustum frustum = Perspective90();
    struct Case
    {
        Vector3 point;
        Intersection expected;
        float distance;
    };
    // Distance is how far a point lies outside the volume and is 0 inside or on a boundary, as at
    // z 1 and z 10. For (6, 0, 5) the right plane has normal (-s, 0, s) through the origin, so the
    // signed distance is s * (5 - 6), or 0.7071 outside.
    const Case cases[] = {
        {Vector3(0.0f, 0.0f, 5.0f), INSIDE, 0.0f},
        {Vector3(0.0f, 0.0f, 11.0f), OUTSIDE, 1.0f},
        {Vector3(0.0f, 0.0f, 12.0f), OUTSIDE, 2.0f},
        {Vector3(0.0f, 0.0f, 0.5f), OUTSIDE, 0.5f},
        {Vector3(0.0f, 0.0f, 10.0f), INSIDE, 0.0f},
        {Vector3(0.0f, 0.0f, 1.0f), INSIDE, 0.0f},
        {Vector3(6.0f, 0.0f, 5.0f), OUTSIDE, 0.70710678f},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(frustum.IsInside(c.point), c.expected) << c.point.x << " " << c.point.z;
        EXPECT_NEAR(frustum.Distance(c.point), c.distance, 1e-5f) << c.point.x << " " << c.point.z;
    }
}

TEST(Frustum, IsInsideSphere)
{
    // The left plane of this frustum is x = -10
    Frustum frustum;
    frustum.Define(BoundingBox(-10.0f, 10.0f));
    struct Case
    {
        float x;
        float radius;
        Intersection exact;
        Intersection fast;
    };
    // IsInside reports INTERSECTS when the sphere crosses or touches the plane x = -10, as for
    // centre -11 with radius 1; IsInsideFast never gives INTERSECTS in these cases and reports
    // INSIDE for every such sphere.
    const Case cases[] = {
        {0.0f, 1.0f, INSIDE, INSIDE},
        {-9.0f, 1.0f, INSIDE, INSIDE},
        {-9.5f, 1.0f, INTERSECTS, INSIDE},
        {-10.5f, 1.0f, INTERSECTS, INSIDE},
        {-11.0f, 1.0f, INTERSECTS, INSIDE},
        {-11.5f, 1.0f, OUTSIDE, OUTSIDE},
        {0.0f, 20.0f, INTERSECTS, INSIDE},
    };
    for (const Case& c : cases)
    {
        const Sphere sphere(Vector3(c.x, 0.0f, 0.0f), c.radius);
        EXPECT_EQ(frustum.IsInside(sphere), c.exact) << "x " << c.x << " radius " << c.radius;
        EXPECT_EQ(frustum.IsInsideFast(sphere), c.fast) << "x " << c.x << " radius " << c.radius;
    }
}

TEST(Frustum, IsInsideBox)
{
    const Frustum frustum = Perspective90();
    struct Case
    {
        Vector3 min, max;
        Intersection exact;
        Intersection fast;
    };
    // A box of zero size at (0, 0, 5) still counts as inside. The box with x from 8 to 9 at depth
    // 4 to 5 is wholly outside the right plane x = z.
    const Case cases[] = {
        {Vector3(-1.0f, -1.0f, 4.0f), Vector3(1.0f, 1.0f, 6.0f), INSIDE, INSIDE},
        {Vector3(-1.0f, -1.0f, 9.0f), Vector3(1.0f, 1.0f, 11.0f), INTERSECTS, INSIDE},
        {Vector3(-1.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, 2.0f), INTERSECTS, INSIDE},
        {Vector3(-1.0f, -1.0f, 11.0f), Vector3(1.0f, 1.0f, 12.0f), OUTSIDE, OUTSIDE},
        {Vector3(-1.0f, -1.0f, -3.0f), Vector3(1.0f, 1.0f, -2.0f), OUTSIDE, OUTSIDE},
        {Vector3(8.0f, -1.0f, 4.0f), Vector3(9.0f, 1.0f, 5.0f), OUTSIDE, OUTSIDE},
        {Vector3(-20.0f, -20.0f, -20.0f), Vector3(20.0f, 20.0f, 20.0f), INTERSECTS, INSIDE},
        {Vector3(0.0f, 0.0f, 5.0f), Vector3(0.0f, 0.0f, 5.0f), INSIDE, INSIDE},
    };
    for (const Case& c : cases)
    {
        const BoundingBox box(c.min, c.max);
        EXPECT_EQ(frustum.IsInside(box), c.exact) << "box " << c.min.x << " " << c.min.z << " " << c.max.z;
        EXPECT_EQ(frustum.IsInsideFast(box), c.fast) << "box " << c.min.x << " " << c.min.z << " " << c.max.z;
    }
}

TEST(Frustum, TransformMovesVerticesAndPlanes)
{
    const Frustum frustum = Perspective90();
    const Matrix3x4 move(Vector3(100.0f, 0.0f, 0.0f), Quaternion::IDENTITY, Vector3(1.0f, 1.0f, 1.0f));
    const Frustum moved = frustum.Transformed(move);
    // Translation moves corner 4 from (10, 10, 10) by 100 along x; the looser tolerance allows for
    // rounding at that size.
    EXPECT_TRUE(Near(moved.vertices[4], Vector3(110.0f, 10.0f, 10.0f), 1e-4f));
    EXPECT_EQ(moved.IsInside(Vector3(100.0f, 0.0f, 5.0f)), INSIDE);
    EXPECT_EQ(moved.IsInside(Vector3(0.0f, 0.0f, 5.0f)), OUTSIDE);

    Frustum inPlace = frustum;
    // Transform changes this frustum in place and must give the same corners as Transformed gives
    // in a copy.
    inPlace.Transform(move);
    for (unsigned i = 0; i < NUM_FRUSTUM_VERTICES; ++i)
        EXPECT_EQ(inPlace.vertices[i], moved.vertices[i]);

    // A rotation about y by 180 degrees turns the volume to look along -z
    const Matrix3 turn = Quaternion(180.0f, Vector3(0.0f, 1.0f, 0.0f)).RotationMatrix();
    Frustum turned = frustum;
    // This overload takes a rotation-only Matrix3, and the planes must still face inward after it.
    turned.Transform(turn);
    EXPECT_TRUE(PlanesFaceInward(turned));
    EXPECT_EQ(turned.IsInside(Vector3(0.0f, 0.0f, -5.0f)), INSIDE);
    EXPECT_EQ(turned.IsInside(Vector3(0.0f, 0.0f, 5.0f)), OUTSIDE);
    const Frustum turnedCopy = frustum.Transformed(turn);
    for (unsigned i = 0; i < NUM_FRUSTUM_VERTICES; ++i)
        EXPECT_EQ(turnedCopy.vertices[i], turned.vertices[i]);
}

TEST(Frustum, Projected)
{
    const Matrix4 projection = DivideByZ();

    Frustum front;
    front.Define(BoundingBox(Vector3(-1.0f, -1.0f, 2.0f), Vector3(1.0f, 1.0f, 4.0f)));
    const Rect frontRect = front.Projected(projection);
    EXPECT_TRUE(frontRect.defined);
    // The front box spans depth 2 to 4, so its largest screen extents come from the near face: -1
    // / 2 and 1 / 2.
    EXPECT_FLOAT_EQ(frontRect.min.x, -0.5f);
    EXPECT_FLOAT_EQ(frontRect.max.y, 0.5f);

    // Edges crossing z = 0.01 are cut there instead of projecting the corners behind the viewer
    Frustum straddling;
    straddling.Define(BoundingBox(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f)));
    const Rect straddlingRect = straddling.Projected(projection);
    // Cut points at z = 0.01 with x of plus or minus 1 project to plus or minus 1 / 0.01 = 100.
    EXPECT_NEAR(straddlingRect.min.x, -100.0f, 1e-2f);
    EXPECT_NEAR(straddlingRect.max.x, 100.0f, 1e-2f);
    EXPECT_NEAR(straddlingRect.min.y, -100.0f, 1e-2f);
    EXPECT_NEAR(straddlingRect.max.y, 100.0f, 1e-2f);

    // A cut edge takes the point of the segment at z = 0.01: with y sheared by z, the edge from (1, 1, -1)
    // to (1, 3, 1) is cut at y = 2.01
    Frustum sheared;
    sheared.Define(BoundingBox(Vector3(-1.0f, 1.0f, -1.0f), Vector3(1.0f, 2.0f, 1.0f)),
        Matrix3x4(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f));
    const Rect shearedRect = sheared.Projected(projection);
    EXPECT_NEAR(shearedRect.max.y, 201.0f, 1e-2f);
    // The lowest projected y comes from corner (x, 1, 1), whose sheared y is 1 + 1 = 2 at depth 1;
    // the cut points lie far higher.
    EXPECT_NEAR(shearedRect.min.y, 2.0f, 1e-4f);
    EXPECT_NEAR(shearedRect.max.x, 100.0f, 1e-2f);

    // Wholly behind the viewer: nothing is projected
    Frustum behind;
    behind.Define(BoundingBox(Vector3(-1.0f, -1.0f, -4.0f), Vector3(1.0f, 1.0f, -2.0f)));
    // With every corner at negative z there is nothing to project, so the returned rectangle stays
    // undefined.
    EXPECT_FALSE(behind.Projected(projection).defined);
}
