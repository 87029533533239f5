/*
 * Checks Sphere: its undefined default, growing by merged points and spheres, building from point
 * lists, boxes, frustums and polyhedra, the three-way IsInside tests against points, spheres and
 * boxes, and distance to a point. Near from the test support compares vectors with a tolerance
 * where float rounding can differ. Exact equality is used where the expected numbers are exact.
 */
#include "GeometryTestSupport.h"

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Sphere.h>

#include <gtest/gtest.h>

using namespace Morvek;
using MorvekTest::Near;

TEST(Sphere, Construction)
{
    // The default sphere is undefined, with a zero centre and zero radius.
    const Sphere empty;
    EXPECT_FALSE(empty.defined);
    EXPECT_EQ(empty.center, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(empty.radius, 0.0f);

    const Sphere sphere(Vector3(1.0f, 2.0f, 3.0f), 4.0f);
    EXPECT_TRUE(sphere.defined);
    EXPECT_EQ(sphere.center, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(sphere.radius, 4.0f);

    Sphere copy;
    copy.Define(sphere);
    EXPECT_TRUE(copy.defined);
    // Define copies centre and radius and marks the copy defined.
    EXPECT_EQ(copy, sphere);
    copy.Clear();
    EXPECT_FALSE(copy.defined);
    // Clear restores exactly the default state.
    EXPECT_EQ(copy, Sphere());
}

TEST(Sphere, MergePoints)
{
    Sphere sphere;
    // Merging into an undefined sphere starts at the point with radius 0.
    sphere.Merge(Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(sphere.defined);
    EXPECT_EQ(sphere.center, Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(sphere.radius, 0.0f);

    Sphere unit(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    // The new sphere spans x = -1 to 3: centre 1, radius 2.
    unit.Merge(Vector3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(unit.center, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(unit.radius, 2.0f);

    // A point inside or on the sphere changes nothing
    unit.Merge(Vector3(-1.0f, 0.0f, 0.0f));
    // (-1, 0, 0) lies on the surface and (1, 1, 1) is sqrt(2) from the centre, both within radius
    // 2.
    unit.Merge(Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(unit.center, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(unit.radius, 2.0f);
}

TEST(Sphere, MergeSpheres)
{
    struct Case
    {
        const char* name;
        Sphere other;
        Vector3 center;
        float radius;
    };
    // "apart" spans x = -1 to 5, giving centre 2 and radius 3. "overlapping" spans y = -1 to 2.5,
    // giving centre 0.75 and radius 1.75.
    const Case cases[] = {
        {"inside", Sphere(Vector3(0.0f, 0.0f, 0.0f), 0.5f), Vector3(0.0f, 0.0f, 0.0f), 1.0f},
        {"enclosing", Sphere(Vector3(0.0f, 0.0f, 0.0f), 3.0f), Vector3(0.0f, 0.0f, 0.0f), 3.0f},
        {"identical", Sphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f), Vector3(0.0f, 0.0f, 0.0f), 1.0f},
        {"apart", Sphere(Vector3(4.0f, 0.0f, 0.0f), 1.0f), Vector3(2.0f, 0.0f, 0.0f), 3.0f},
        {"overlapping", Sphere(Vector3(0.0f, 1.0f, 0.0f), 1.5f), Vector3(0.0f, 0.75f, 0.0f), 1.75f},
    };
    for (const Case& c : cases)
    {
        Sphere sphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
        sphere.Merge(c.other);
        EXPECT_TRUE(Near(sphere.center, c.center)) << c.name;
        EXPECT_NEAR(sphere.radius, c.radius, 1e-6f) << c.name;
        // The concentric cases have zero distance between centres, and the merged centre must
        // still be a number.
        EXPECT_FALSE(sphere.center.IsNaN()) << c.name;
    }

    // Identical spheres away from the origin stay exactly as they were
    Sphere away(Vector3(3.0f, -2.0f, 7.5f), 2.5f);
    away.Merge(Sphere(Vector3(3.0f, -2.0f, 7.5f), 2.5f));
    EXPECT_EQ(away, Sphere(Vector3(3.0f, -2.0f, 7.5f), 2.5f));

    Sphere undefined;
    // Merging into an undefined sphere takes the other sphere unchanged.
    undefined.Merge(Sphere(Vector3(1.0f, 1.0f, 1.0f), 2.0f));
    EXPECT_TRUE(undefined.defined);
    EXPECT_EQ(undefined, Sphere(Vector3(1.0f, 1.0f, 1.0f), 2.0f));
}

TEST(Sphere, DefineFromPointsAndVolumes)
{
    const Vector3 points[] = {Vector3(-1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.5f, 0.0f)};
    Sphere sphere(Vector3(9.0f, 9.0f, 9.0f), 9.0f);
    // Define replaces the old contents: the points span x = -1 to 1, giving centre 0 and radius 1.
    sphere.Define(points, 3);
    EXPECT_EQ(sphere.center, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(sphere.radius, 1.0f);
    // A count of zero leaves the radius at 1.
    sphere.Define(points, 0);
    EXPECT_EQ(sphere.radius, 1.0f);

    // A box's corners are merged in a fixed order; the result encloses all of them
    const BoundingBox box(Vector3(-1.0f, -2.0f, -3.0f), Vector3(1.0f, 2.0f, 3.0f));
    // Compared below against merging the eight corners with x changing fastest, then y, then z.
    const Sphere fromBox(box);
    EXPECT_TRUE(fromBox.defined);
    Sphere manual;
    const Vector3 corners[] = {
        Vector3(-1.0f, -2.0f, -3.0f),
        Vector3(1.0f, -2.0f, -3.0f),
        Vector3(-1.0f, 2.0f, -3.0f),
        Vector3(1.0f, 2.0f, -3.0f),
        Vector3(-1.0f, -2.0f, 3.0f),
        Vector3(1.0f, -2.0f, 3.0f),
        Vector3(-1.0f, 2.0f, 3.0f),
        Vector3(1.0f, 2.0f, 3.0f),
    };
    for (const Vector3& corner : corners)
    {
        manual.Merge(corner);
        // Each corner must lie within the radius, allowing 1e-5 for rounding.
        EXPECT_LE((corner - fromBox.center).Length(), fromBox.radius + 1e-5f);
    }
    EXPECT_EQ(fromBox, manual);

    Frustum frustum;
    frustum.Define(BoundingBox(-1.0f, 1.0f));
    const Sphere fromFrustum(frustum);
    for (const Vector3& vertex : frustum.vertices)
        EXPECT_LE((vertex - fromFrustum.center).Length(), fromFrustum.radius + 1e-5f);

    const Polyhedron poly(box);
    const Sphere fromPoly(poly);
    EXPECT_TRUE(fromPoly.defined);
    for (const Vector3& corner : corners)
        EXPECT_LE((corner - fromPoly.center).Length(), fromPoly.radius + 1e-5f);
    // An empty polyhedron yields an undefined sphere.
    EXPECT_FALSE(Sphere(Polyhedron()).defined);
}

TEST(Sphere, IsInsidePointAndSphere)
{
    const Sphere unit(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    // A point exactly at the radius counts as OUTSIDE.
    EXPECT_EQ(unit.IsInside(Vector3(1.0f, 0.0f, 0.0f)), OUTSIDE);
    EXPECT_EQ(unit.IsInside(Vector3(0.5f, 0.5f, 0.0f)), INSIDE);
    EXPECT_EQ(unit.IsInside(Vector3(2.0f, 0.0f, 0.0f)), OUTSIDE);

    const Sphere big(Vector3(0.0f, 0.0f, 0.0f), 4.0f);
    struct Case
    {
        Sphere other;
        Intersection expected;
    };
    // Against radius 4: reaching exactly 4 from inside is INTERSECTS, and touching from outside at
    // distance 5 = 4 + 1 is OUTSIDE. A sphere that encloses big is INTERSECTS, not INSIDE.
    const Case cases[] = {
        {Sphere(Vector3(1.0f, 0.0f, 0.0f), 1.0f), INSIDE},
        {Sphere(Vector3(3.0f, 0.0f, 0.0f), 1.0f), INTERSECTS},
        {Sphere(Vector3(4.0f, 0.0f, 0.0f), 1.0f), INTERSECTS},
        {Sphere(Vector3(5.0f, 0.0f, 0.0f), 1.0f), OUTSIDE},
        {Sphere(Vector3(0.0f, 0.0f, 0.0f), 5.0f), INTERSECTS},
        {Sphere(Vector3(0.0f, 9.0f, 0.0f), 1.0f), OUTSIDE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(big.IsInside(c.other), c.expected) << "centre x " << c.other.center.x << " y " << c.other.center.y;
}

TEST(Sphere, IsInsideBox)
{
    const BoundingBox cube(-1.0f, 1.0f);
    struct Case
    {
        Sphere sphere;
        Intersection exact;
        Intersection coarse;
    };
    // Radius 2 covers the cube's corners, since sqrt(3) is about 1.73. Radius 1.5 misses the
    // corners. In these cases the coarse test gives only INSIDE or OUTSIDE, and it reports INSIDE
    // for both overlaps.
    const Case cases[] = {
        {Sphere(Vector3(0.0f, 0.0f, 0.0f), 2.0f), INSIDE, INSIDE},
        {Sphere(Vector3(0.0f, 0.0f, 0.0f), 1.5f), INTERSECTS, INSIDE},
        {Sphere(Vector3(3.0f, 0.0f, 0.0f), 2.5f), INTERSECTS, INSIDE},
        {Sphere(Vector3(3.0f, 0.0f, 0.0f), 2.0f), OUTSIDE, OUTSIDE},
        {Sphere(Vector3(3.0f, 3.0f, 3.0f), 3.0f), OUTSIDE, OUTSIDE},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.sphere.IsInside(cube), c.exact) << "radius " << c.sphere.radius << " x " << c.sphere.center.x;
        EXPECT_EQ(c.sphere.IsInsideCoarse(cube), c.coarse) << "radius " << c.sphere.radius;
    }
}

TEST(Sphere, Distance)
{
    const Sphere sphere(Vector3(1.0f, 0.0f, 0.0f), 2.0f);
    // Measured from the surface: 5 from the centre minus radius 2. Points inside or on the surface
    // give 0, never a negative value.
    EXPECT_FLOAT_EQ(sphere.Distance(Vector3(6.0f, 0.0f, 0.0f)), 3.0f);
    EXPECT_FLOAT_EQ(sphere.Distance(Vector3(1.0f, 1.0f, 0.0f)), 0.0f);
    EXPECT_FLOAT_EQ(sphere.Distance(Vector3(1.0f, 0.0f, 2.0f)), 0.0f);
}
