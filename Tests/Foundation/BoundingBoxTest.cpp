/*
 * Checks BoundingBox's construction from values, rectangles, spheres, frustums and polyhedra,
 * along with Define, Merge, Clip, measures, comparison, containment, transforms, projection and
 * text output. The defined flag runs through all of it. Merging into an undefined box copies the
 * other shape instead of growing from the zero box. Clip leaves an undefined box undefined, while
 * Transform makes one defined. Equality ignores the flag. Near compares vectors within a
 * tolerance, and DivideByZ gives a projection whose results can be worked out by hand.
 */
#include "GeometryTestSupport.h"

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/Foundation/String.h>

#include <gtest/gtest.h>

using namespace Morvek;
using MorvekTest::Near;

namespace
{

/// Projection that divides x and y by z.
Matrix4 DivideByZ()
{
    // With the rest of the matrix left as constructed, m32 = 1 copies z into w and m33 = 0 drops
    // the old w of 1. A point (x, y, z) therefore projects to (x / z, y / z).
    Matrix4 projection;
    projection.m32 = 1.0f;
    projection.m33 = 0.0f;
    return projection;
}

}

TEST(BoundingBox, Construction)
{
    const BoundingBox empty;
    EXPECT_FALSE(empty.defined);
    EXPECT_EQ(empty.min, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(empty.max, Vector3(0.0f, 0.0f, 0.0f));

    // Two scalars give a cube, with the first used as min and the second as max on every axis.
    const BoundingBox cube(-2.0f, 3.0f);
    EXPECT_TRUE(cube.defined);
    EXPECT_EQ(cube.min, Vector3(-2.0f, -2.0f, -2.0f));
    EXPECT_EQ(cube.max, Vector3(3.0f, 3.0f, 3.0f));

    // A flat box from a rectangle is defined whatever the rectangle's flag
    Rect rect;
    rect.min = Vector2(1.0f, 2.0f);
    rect.max = Vector2(3.0f, 4.0f);
    ASSERT_FALSE(rect.defined);
    const BoundingBox flat(rect);
    EXPECT_TRUE(flat.defined);
    EXPECT_EQ(flat.min, Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(flat.max, Vector3(3.0f, 4.0f, 0.0f));

    // The sphere's box is its centre plus or minus the radius on each axis: (1, 2, 3) plus or
    // minus 2 gives (-1, 0, 1) to (3, 4, 5).
    const BoundingBox fromSphere(Sphere(Vector3(1.0f, 2.0f, 3.0f), 2.0f));
    EXPECT_TRUE(fromSphere.defined);
    EXPECT_EQ(fromSphere.min, Vector3(-1.0f, 0.0f, 1.0f));
    EXPECT_EQ(fromSphere.max, Vector3(3.0f, 4.0f, 5.0f));
}

TEST(BoundingBox, DefineVariants)
{
    BoundingBox box;
    box.Define(Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(box.defined);
    EXPECT_EQ(box.min, Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(box.max, Vector3(4.0f, 5.0f, 6.0f));

    // Defining from an undefined box still makes a defined one
    BoundingBox copy;
    copy.Define(BoundingBox());
    EXPECT_TRUE(copy.defined);

    // Defining from vertices starts over; no vertices changes nothing
    const Vector3 points[] = {Vector3(1.0f, -1.0f, 0.0f), Vector3(-2.0f, 3.0f, 0.5f), Vector3(0.0f, 0.0f, 4.0f)};
    box.Define(points, 3);
    EXPECT_EQ(box.min, Vector3(-2.0f, -1.0f, 0.0f));
    EXPECT_EQ(box.max, Vector3(1.0f, 3.0f, 4.0f));
    box.Define(points, 0);
    EXPECT_EQ(box.min, Vector3(-2.0f, -1.0f, 0.0f));
    EXPECT_EQ(box.max, Vector3(1.0f, 3.0f, 4.0f));

    // Constructing from points gives the same box as Define over the same three points.
    BoundingBox fromPoints(points, 3);
    EXPECT_EQ(fromPoints, box);
}

TEST(BoundingBox, MergeIntoUndefinedCopies)
{
    BoundingBox box;
    // The undefined box takes the merged box whole rather than growing from (0, 0, 0).
    box.Merge(BoundingBox(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(box.defined);
    EXPECT_EQ(box.min, Vector3(-1.0f, -1.0f, -1.0f));
    EXPECT_EQ(box.max, Vector3(1.0f, 1.0f, 1.0f));

    // Not (0, 0, 0) - (3, 3, 3): the origin of a default box is not part of it
    BoundingBox point;
    point.Merge(Vector3(3.0f, 3.0f, 3.0f));
    EXPECT_TRUE(point.defined);
    EXPECT_EQ(point.min, Vector3(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(point.max, Vector3(3.0f, 3.0f, 3.0f));

    // The merged box's own flag is not looked at
    BoundingBox fromUndefined;
    BoundingBox undefinedSource;
    undefinedSource.min = Vector3(5.0f, 5.0f, 5.0f);
    undefinedSource.max = Vector3(6.0f, 6.0f, 6.0f);
    fromUndefined.Merge(undefinedSource);
    EXPECT_TRUE(fromUndefined.defined);
    EXPECT_EQ(fromUndefined.min, Vector3(5.0f, 5.0f, 5.0f));
}

TEST(BoundingBox, MergeGrows)
{
    // Merging grows each axis independently. A point stretches x and z only, and a box stretches x
    // and y.
    BoundingBox box(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f));
    box.Merge(Vector3(-1.0f, 0.5f, 3.0f));
    EXPECT_EQ(box.min, Vector3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(box.max, Vector3(1.0f, 1.0f, 3.0f));

    box.Merge(BoundingBox(Vector3(0.5f, -2.0f, 0.5f), Vector3(4.0f, 0.5f, 0.5f)));
    EXPECT_EQ(box.min, Vector3(-1.0f, -2.0f, 0.0f));
    EXPECT_EQ(box.max, Vector3(4.0f, 1.0f, 3.0f));

    // The sphere spans x and y from -1 to 1, which the box already covers, so only max z grows, to
    // 10 + 1 = 11.
    box.Merge(Sphere(Vector3(0.0f, 0.0f, 10.0f), 1.0f));
    EXPECT_EQ(box.min, Vector3(-1.0f, -2.0f, 0.0f));
    EXPECT_EQ(box.max, Vector3(4.0f, 1.0f, 11.0f));
}

TEST(BoundingBox, FromFrustumAndPolyhedron)
{
    Frustum frustum;
    // A 90 degree field with far distance 10 puts the far corners at 10 times tan 45 degrees,
    // which is plus or minus 10. The near distance 1 sets the lowest z.
    frustum.Define(90.0f, 1.0f, 1.0f, 1.0f, 10.0f);
    const BoundingBox fromFrustum(frustum);
    EXPECT_TRUE(Near(fromFrustum.min, Vector3(-10.0f, -10.0f, 1.0f), 1e-4f));
    EXPECT_TRUE(Near(fromFrustum.max, Vector3(10.0f, 10.0f, 10.0f), 1e-4f));

    BoundingBox merged(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 20.0f));
    // The frustum lies inside the box's z range of 0 to 20, so only x and y grow.
    merged.Merge(frustum);
    EXPECT_TRUE(Near(merged.min, Vector3(-10.0f, -10.0f, 0.0f), 1e-4f));
    EXPECT_TRUE(Near(merged.max, Vector3(10.0f, 10.0f, 20.0f), 1e-4f));

    // Faces without vertices are skipped
    Polyhedron poly;
    poly.AddFace(PODVector<Vector3>());
    poly.AddFace(Vector3(1.0f, 2.0f, 3.0f), Vector3(-1.0f, 0.0f, 0.0f), Vector3(0.0f, 5.0f, 0.0f));
    // Define replaces the box's old 100 to 200 bounds entirely; it does not merge with them.
    BoundingBox fromPoly(Vector3(100.0f, 100.0f, 100.0f), Vector3(200.0f, 200.0f, 200.0f));
    fromPoly.Define(poly);
    EXPECT_TRUE(fromPoly.defined);
    EXPECT_EQ(fromPoly.min, Vector3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(fromPoly.max, Vector3(1.0f, 5.0f, 3.0f));
    EXPECT_EQ(BoundingBox(poly), fromPoly);

    // An empty polyhedron leaves the box undefined
    EXPECT_FALSE(BoundingBox(Polyhedron()).defined);
}

TEST(BoundingBox, Clip)
{
    BoundingBox box(Vector3(0.0f, 0.0f, 0.0f), Vector3(4.0f, 4.0f, 4.0f));
    // Clipping keeps the overlap: on each axis the larger min and the smaller max. On x that is
    // max(0, 1) = 1 and min(4, 5) = 4.
    box.Clip(BoundingBox(Vector3(1.0f, -1.0f, 2.0f), Vector3(5.0f, 3.0f, 3.0f)));
    EXPECT_EQ(box.min, Vector3(1.0f, 0.0f, 2.0f));
    EXPECT_EQ(box.max, Vector3(4.0f, 3.0f, 3.0f));
    EXPECT_TRUE(box.defined);

    // Without overlap the crossed bounds are swapped back into order
    BoundingBox apart(Vector3(0.0f, 0.0f, 0.0f), Vector3(4.0f, 4.0f, 4.0f));
    // On x, max(0, 5) = 5 and min(4, 6) = 4 cross, so they are swapped to 4 and 5. On z, 6 and 4
    // are swapped the same way. On y, 1 to 2 lies inside 0 to 4 and is kept.
    apart.Clip(BoundingBox(Vector3(5.0f, 1.0f, 6.0f), Vector3(6.0f, 2.0f, 7.0f)));
    EXPECT_EQ(apart.min, Vector3(4.0f, 1.0f, 4.0f));
    EXPECT_EQ(apart.max, Vector3(5.0f, 2.0f, 6.0f));

    BoundingBox undefined;
    // Clipping an undefined box leaves it undefined.
    undefined.Clip(BoundingBox(-1.0f, 1.0f));
    EXPECT_FALSE(undefined.defined);
}

TEST(BoundingBox, ClearAndMeasures)
{
    BoundingBox box(Vector3(-1.0f, 0.0f, 2.0f), Vector3(3.0f, 2.0f, 8.0f));
    // The centre is the average of min and max, so x is (-1 + 3) / 2 = 1. The size is max minus
    // min, and the half size is half of that.
    EXPECT_EQ(box.Center(), Vector3(1.0f, 1.0f, 5.0f));
    EXPECT_EQ(box.Size(), Vector3(4.0f, 2.0f, 6.0f));
    EXPECT_EQ(box.HalfSize(), Vector3(2.0f, 1.0f, 3.0f));
    box.Clear();
    EXPECT_FALSE(box.defined);
    EXPECT_EQ(box.min, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(box.max, Vector3(0.0f, 0.0f, 0.0f));
}

TEST(BoundingBox, ComparisonIgnoresDefinedFlag)
{
    BoundingBox undefined;
    const BoundingBox zero(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    // Equality compares min and max only, so an undefined box equals a defined zero box.
    EXPECT_TRUE(undefined == zero);
    EXPECT_FALSE(undefined != zero);
    EXPECT_TRUE(zero != BoundingBox(0.0f, 1.0f));
}

TEST(BoundingBox, IsInsideBox)
{
    const BoundingBox box(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    struct Case
    {
        Vector3 min, max;
        Intersection expected;
    };
    // A box touching the face at x = 2 counts as INTERSECTS, and a box equal to this one counts as
    // INSIDE.
    const Case cases[] = {
        {Vector3(1.0f, 1.0f, 1.0f), Vector3(3.0f, 3.0f, 3.0f), INTERSECTS},
        {Vector3(0.5f, 0.5f, 0.5f), Vector3(1.0f, 1.0f, 1.0f), INSIDE},
        {Vector3(2.5f, 0.0f, 0.0f), Vector3(3.0f, 1.0f, 1.0f), OUTSIDE},
        {Vector3(2.0f, 0.0f, 0.0f), Vector3(3.0f, 1.0f, 1.0f), INTERSECTS},
        {Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f), INSIDE},
        {Vector3(-1.0f, -1.0f, -1.0f), Vector3(3.0f, 3.0f, 3.0f), INTERSECTS},
        {Vector3(0.0f, 0.0f, -3.0f), Vector3(1.0f, 1.0f, -0.1f), OUTSIDE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.IsInside(BoundingBox(c.min, c.max)), c.expected) << "box " << c.min.x << " " << c.max.x;
}

TEST(BoundingBox, IsInsidePoint)
{
    const BoundingBox box(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(box.IsInside(Vector3(1.0f, 1.0f, 1.0f)), INSIDE);
    // Points lying on the faces count as INSIDE.
    EXPECT_EQ(box.IsInside(Vector3(2.0f, 0.0f, 2.0f)), INSIDE);
    EXPECT_EQ(box.IsInside(Vector3(2.001f, 1.0f, 1.0f)), OUTSIDE);
    EXPECT_EQ(box.IsInside(Vector3(1.0f, -0.001f, 1.0f)), OUTSIDE);
    EXPECT_EQ(box.IsInside(Vector3(1.0f, 1.0f, 3.0f)), OUTSIDE);
}

TEST(BoundingBox, IsInsideSphere)
{
    const BoundingBox box(Vector3(0.0f, 0.0f, 0.0f), Vector3(4.0f, 4.0f, 4.0f));
    struct Case
    {
        Vector3 center;
        float radius;
        Intersection expected;
    };
    // A radius of 2 from the centre just touches the faces and is still INSIDE. From (5, 5, 5),
    // the nearest corner (4, 4, 4) is the square root of 3, about 1.732, away, so 1.8 intersects
    // and 1.7 is outside. The same distance applies from (-1, -1, -1).
    const Case cases[] = {
        {Vector3(2.0f, 2.0f, 2.0f), 1.0f, INSIDE},
        {Vector3(2.0f, 2.0f, 2.0f), 2.0f, INSIDE},
        {Vector3(2.0f, 2.0f, 2.0f), 2.5f, INTERSECTS},
        {Vector3(5.0f, 2.0f, 2.0f), 1.5f, INTERSECTS},
        {Vector3(5.0f, 2.0f, 2.0f), 1.0f, OUTSIDE},
        {Vector3(5.0f, 5.0f, 5.0f), 1.8f, INTERSECTS},
        {Vector3(5.0f, 5.0f, 5.0f), 1.7f, OUTSIDE},
        {Vector3(-1.0f, -1.0f, -1.0f), 1.7f, OUTSIDE},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(box.IsInside(Sphere(c.center, c.radius)), c.expected)
            << "centre " << c.center.x << " " << c.center.y << " radius " << c.radius;
    }
}

TEST(BoundingBox, Transformed)
{
    const BoundingBox box(Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 2.0f, 2.0f));
    // A 90 degree turn about Y sends (x, y, z) to (z, y, -x). The 0 to 2 box becomes x from 0 to 2
    // and z from -2 to 0, and the translation then adds 10 to x.
    const Matrix3x4 transform(Vector3(10.0f, 0.0f, 0.0f), Quaternion(90.0f, Vector3(0.0f, 1.0f, 0.0f)),
        Vector3(1.0f, 1.0f, 1.0f));
    const BoundingBox moved = box.Transformed(transform);
    EXPECT_TRUE(moved.defined);
    EXPECT_TRUE(Near(moved.min, Vector3(10.0f, 0.0f, -2.0f)));
    EXPECT_TRUE(Near(moved.max, Vector3(12.0f, 2.0f, 0.0f)));

    BoundingBox inPlace = box;
    inPlace.Transform(transform);
    EXPECT_EQ(inPlace, moved);

    // A rotation of 45 degrees grows the box to enclose the turned one
    const Matrix3 rotation = Quaternion(45.0f, Vector3(0.0f, 0.0f, 1.0f)).RotationMatrix();
    // Turned 45 degrees about Z, the corners of the plus or minus 1 square lie the square root of
    // 2 from the axis, so x and y reach about 1.414 while z is unchanged.
    const BoundingBox turned = BoundingBox(-1.0f, 1.0f).Transformed(rotation);
    const float half = 1.41421356f;
    EXPECT_TRUE(Near(turned.min, Vector3(-half, -half, -1.0f)));
    EXPECT_TRUE(Near(turned.max, Vector3(half, half, 1.0f)));
    BoundingBox turnedInPlace(-1.0f, 1.0f);
    turnedInPlace.Transform(rotation);
    EXPECT_EQ(turnedInPlace, turned);

    // Transforming an undefined box gives a defined one
    EXPECT_TRUE(BoundingBox().Transformed(transform).defined);
}

TEST(BoundingBox, Projected)
{
    const Matrix4 projection = DivideByZ();

    // The nearest depth, z = 2, gives the widest extent: -1 / 2 = -0.5.
    const Rect front = BoundingBox(Vector3(-1.0f, -1.0f, 2.0f), Vector3(1.0f, 1.0f, 4.0f)).Projected(projection);
    EXPECT_TRUE(front.defined);
    EXPECT_FLOAT_EQ(front.min.x, -0.5f);
    EXPECT_FLOAT_EQ(front.min.y, -0.5f);
    EXPECT_FLOAT_EQ(front.max.x, 0.5f);
    EXPECT_FLOAT_EQ(front.max.y, 0.5f);

    // A box reaching behind the viewer is pushed in front to z = 0.01 rather than flipped
    const Rect straddling = BoundingBox(Vector3(-1.0f, -2.0f, -5.0f), Vector3(1.0f, 2.0f, 1.0f)).Projected(projection);
    EXPECT_NEAR(straddling.min.x, -100.0f, 1e-3f);
    EXPECT_NEAR(straddling.max.y, 200.0f, 1e-3f);

    // Wholly behind: both depths clamp, nothing is mirrored to the other side
    const Rect behind = BoundingBox(Vector3(1.0f, 1.0f, -5.0f), Vector3(2.0f, 2.0f, -4.0f)).Projected(projection);
    // Both depths clamp to 0.01, giving x from 1 / 0.01 = 100 to 2 / 0.01 = 200, which stays on
    // the positive side.
    EXPECT_NEAR(behind.min.x, 100.0f, 1e-3f);
    EXPECT_NEAR(behind.max.x, 200.0f, 1e-3f);
}

TEST(BoundingBox, ToString)
{
    EXPECT_STREQ(BoundingBox(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f)).ToString().CString(),
        "0 0 0 - 1 2 3");
    // Large values switch to exponent notation, printed here with a three-digit exponent.
    EXPECT_STREQ(BoundingBox(Vector3(-0.5f, 0.0f, 0.0f), Vector3(100000000.0f, 2.0f, 3.0f)).ToString().CString(),
        "-0.5 0 0 - 1e+008 2 3");
}
