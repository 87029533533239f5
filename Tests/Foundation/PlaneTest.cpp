/*
 * Tests Plane built from three points, from a normal and a point, and from raw Vector4
 * coefficients, then Distance, Reflect, Project, the reflection matrix and transformation by each
 * matrix type. The expected values follow distance = normal · point + d; for example normal (0,
 * −1, 0) with d = 2 gives −5 + 2 = −3 at (0, 5, 0). Near compares with a tolerance where
 * normalisation or rotation adds rounding.
 */
#include "GeometryTestSupport.h"

#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/Foundation/Quaternion.h>

#include <gtest/gtest.h>

using namespace Morvek;
using MorvekTest::Near;

TEST(Plane, DefaultIsAllZero)
{
    const Plane plane;
    EXPECT_EQ(plane.normal, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(plane.absNormal, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(plane.d, 0.0f);
}

TEST(Plane, FromThreePointsFollowsWinding)
{
    // The expected normal is (0, 0, 1) × (1, 0, 0) = (0, 1, 0), the second and third points taken
    // from the first; d is 0 because the plane passes the origin.
    const Plane plane(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(plane.normal, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(plane.d, 0.0f);
    EXPECT_FLOAT_EQ(plane.Distance(Vector3(5.0f, 2.0f, 7.0f)), 2.0f);
    // Reflect mirrors a direction: (1, −1, 0) − 2 · (−1) · (0, 1, 0) = (1, 1, 0).
    EXPECT_EQ(plane.Reflect(Vector3(1.0f, -1.0f, 0.0f)), Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(plane.Project(Vector3(5.0f, 2.0f, 7.0f)), Vector3(5.0f, 0.0f, 7.0f));

    // The reversed winding faces the other way
    const Plane reversed(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(reversed.normal, Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_FLOAT_EQ(reversed.Distance(Vector3(5.0f, 2.0f, 7.0f)), -2.0f);
}

TEST(Plane, FromNormalAndPointNormalises)
{
    const Plane plane(Vector3(0.0f, -3.0f, 0.0f), Vector3(4.0f, 2.0f, 1.0f));
    // (0, −3, 0) becomes (0, −1, 0), and d = −normal · point = −(−1 · 2) = 2; absNormal drops the
    // sign.
    EXPECT_EQ(plane.normal, Vector3(0.0f, -1.0f, 0.0f));
    EXPECT_EQ(plane.absNormal, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(plane.d, 2.0f);
    EXPECT_FLOAT_EQ(plane.Distance(Vector3(0.0f, 5.0f, 0.0f)), -3.0f);

    const Plane tilted(Vector3(-3.0f, 4.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    // (−3, 4, 0) has length 5, hence (−0.6, 0.8, 0).
    EXPECT_TRUE(Near(tilted.normal, Vector3(-0.6f, 0.8f, 0.0f)));
    EXPECT_TRUE(Near(tilted.absNormal, Vector3(0.6f, 0.8f, 0.0f)));

    // A zero normal stays zero rather than turning into NaN
    const Plane degenerate(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(degenerate.normal, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(degenerate.d, 0.0f);
}

TEST(Plane, FromVector4KeepsNormalUnnormalised)
{
    const Plane plane(Vector4(0.0f, 2.0f, 0.0f, -4.0f));
    // These coefficients describe y = 2, since 2y − 4 = 0, with the normal left at length 2.
    EXPECT_EQ(plane.normal, Vector3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(plane.absNormal, Vector3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(plane.d, -4.0f);
    EXPECT_EQ(plane.ToVector4(), Vector4(0.0f, 2.0f, 0.0f, -4.0f));

    const Plane negative(Vector4(-1.0f, 0.0f, -2.0f, 3.0f));
    EXPECT_EQ(negative.absNormal, Vector3(1.0f, 0.0f, 2.0f));
}

TEST(Plane, UpConstant)
{
    EXPECT_EQ(Plane::UP.normal, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Plane::UP.absNormal, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Plane::UP.d, 0.0f);
}

TEST(Plane, ReflectionMatrixMirrorsPoints)
{
    // The plane y = 1
    const Plane plane(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    const Matrix3x4 reflection = plane.ReflectionMatrix();
    // (3, 5, 2) lies 4 above y = 1, so its mirror lies 4 below, at y = −3; a point on the plane
    // maps to itself.
    EXPECT_TRUE(Near(reflection * Vector3(3.0f, 5.0f, 2.0f), Vector3(3.0f, -3.0f, 2.0f)));
    EXPECT_TRUE(Near(reflection * Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)));

    // For a tilted plane the matrix agrees with Reflect on directions and keeps points on the plane in place
    const Plane tilted(Vector3(1.0f, 2.0f, -2.0f), Vector3(1.0f, 1.0f, 1.0f));
    // The normal (1, 2, −2) has length 3 and (1, 1, 1) lies on the plane, so that point has to
    // stay fixed.
    const Matrix3x4 tiltedReflection = tilted.ReflectionMatrix();
    const Vector3 direction(0.3f, -0.7f, 0.2f);
    // With w = 0 only the linear part applies and the translation drops out, which is why it
    // matches the direction-only Reflect.
    EXPECT_TRUE(Near(tiltedReflection * Vector4(direction, 0.0f), tilted.Reflect(direction)));
    EXPECT_TRUE(Near(tiltedReflection * Vector3(1.0f, 1.0f, 1.0f), Vector3(1.0f, 1.0f, 1.0f)));
    const Vector3 point(4.0f, -2.0f, 3.0f);
    // Mirroring negates the signed distance.
    EXPECT_NEAR(tilted.Distance(tiltedReflection * point), -tilted.Distance(point), 1e-5f);
}

TEST(Plane, TransformByEveryMatrixType)
{
    const Plane ground(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));

    // Translation moves the plane along its normal
    const Matrix3x4 lift(Vector3(5.0f, 3.0f, 0.0f), Quaternion::IDENTITY, Vector3(1.0f, 1.0f, 1.0f));
    Plane lifted = ground;
    // The lift moves y = 0 to y = 3, so d = −3; the x part of the translation slides along the
    // plane and changes nothing.
    lifted.Transform(lift);
    EXPECT_TRUE(Near(lifted.normal, Vector3(0.0f, 1.0f, 0.0f)));
    EXPECT_NEAR(lifted.d, -3.0f, 1e-6f);
    EXPECT_EQ(lifted.ToVector4(), ground.Transformed(lift).ToVector4());

    Plane liftedByMatrix4 = ground;
    // The Matrix4 form of the same transform must give the same coefficients exactly.
    liftedByMatrix4.Transform(lift.ToMatrix4());
    EXPECT_EQ(liftedByMatrix4.ToVector4(), lifted.ToVector4());
    EXPECT_EQ(ground.Transformed(lift.ToMatrix4()).ToVector4(), lifted.ToVector4());

    // A rotation of 90 degrees about z turns +y into -x
    const Matrix3 rotation = Quaternion(90.0f, Vector3(0.0f, 0.0f, 1.0f)).RotationMatrix();
    Plane rotated = ground;
    // (0, 1, 0) turns to (−1, 0, 0), and d stays 0 because the rotation keeps the origin.
    rotated.Transform(rotation);
    EXPECT_TRUE(Near(rotated.normal, Vector3(-1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(Near(rotated.absNormal, Vector3(1.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(rotated.d, 0.0f, 1e-6f);
    EXPECT_EQ(ground.Transformed(rotation).ToVector4(), rotated.ToVector4());

    // A non-uniform scale keeps the transformed points on the plane but leaves the normal unnormalised
    const Plane high(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    Matrix3 stretch;
    stretch.m11 = 2.0f;
    // Scaling y by 2 moves y = 1 to y = 2; the normal scales by the inverse, 0.5, and 0.5 · 2 − 1
    // = 0.
    const Plane stretched = high.Transformed(stretch);
    EXPECT_TRUE(Near(stretched.normal, Vector3(0.0f, 0.5f, 0.0f)));
    EXPECT_NEAR(stretched.d, -1.0f, 1e-6f);
    EXPECT_NEAR(stretched.Distance(Vector3(7.0f, 2.0f, -3.0f)), 0.0f, 1e-6f);
}
