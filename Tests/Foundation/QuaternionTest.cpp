/*
 * Tests a quaternion type stored w first (w, x, y, z), covering construction from angles, axes,
 * matrices and direction pairs, rotation of vectors, Euler angle conversion, interpolation,
 * arithmetic and text output. Angles are in degrees. The helpers compare component by component
 * within a tolerance, and round trips through matrices go through SameRotation, which accepts
 * either sign. The static assertion makes the build fail if the type stops being a plain value of
 * four floats.
 */
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/String.h>
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

using namespace Morvek;

// Keeps Quaternion copyable byte for byte with a predictable layout; a user-defined copy or a
// virtual member would break the build here.
static_assert(std::is_trivially_copyable_v<Quaternion> && std::is_standard_layout_v<Quaternion>);

namespace
{

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, float tolerance)
{
    // Every component must lie within the tolerance; on failure both vectors are printed.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

::testing::AssertionResult Near(const Quaternion& actual, const Quaternion& expected, float tolerance)
{
    // Same check over w, x, y and z in storage order.
    if (std::fabs(actual.w - expected.w) <= tolerance && std::fabs(actual.x - expected.x) <= tolerance &&
        std::fabs(actual.y - expected.y) <= tolerance && std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.w << ", " << actual.x << ", " << actual.y << ", " << actual.z
                                         << ") vs (" << expected.w << ", " << expected.x << ", " << expected.y << ", "
                                         << expected.z << ")";
}

// The same rotation may be given by q or -q.
::testing::AssertionResult SameRotation(const Quaternion& actual, const Quaternion& expected, float tolerance)
{
    if (Near(actual, expected, tolerance) || Near(actual, -expected, tolerance))
        return ::testing::AssertionSuccess();
    // On failure the plain comparison is run again so the message shows the values against the
    // expected sign.
    return Near(actual, expected, tolerance);
}

}

TEST(Quaternion, ConstructionAndStorageOrder)
{
    // The default is the identity (1, 0, 0, 0); the four-float constructor takes w first, and
    // Data() exposes the same order.
    EXPECT_EQ(Quaternion(), Quaternion(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Quaternion::IDENTITY, Quaternion());
    Quaternion q(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.Data()[0], 1.0f);
    EXPECT_EQ(q.Data()[3], 4.0f);
    const float values[] = {0.5f, 0.5f, 0.5f, 0.5f};
    // The array constructor reads four floats in that same order.
    EXPECT_EQ(Quaternion(values), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));

    // A single angle rotates about z.
    EXPECT_EQ(Quaternion(90.0f), Quaternion(90.0f, Vector3::FORWARD));
    EXPECT_TRUE(Near(Quaternion(90.0f) * Vector3::RIGHT, Vector3::UP, 1e-6f));
    EXPECT_EQ(Quaternion(10.0f, 20.0f, 30.0f), Quaternion(Vector3(10.0f, 20.0f, 30.0f)));

    // The angle-axis form normalises the axis.
    Quaternion axis(60.0f, Vector3(0.0f, 5.0f, 0.0f));
    // Half-angle form: 60° about y gives w = cos 30° ≈ 0.866 and y = sin 30° = 0.5, with the
    // length-5 axis brought to unit length.
    EXPECT_TRUE(Near(axis, Quaternion(std::cos(30.0f * M_DEGTORAD), 0.0f, std::sin(30.0f * M_DEGTORAD), 0.0f), 1e-7f));
}

TEST(Quaternion, RotatesVectors)
{
    // 90° about UP turns RIGHT to (0, 0, -1); 180° about UP negates x and z and keeps y.
    EXPECT_TRUE(Near(Quaternion(90.0f, Vector3::UP) * Vector3::RIGHT, Vector3(0.0f, 0.0f, -1.0f), 1e-6f));
    EXPECT_TRUE(Near(Quaternion(90.0f, Vector3::RIGHT) * Vector3::UP, Vector3::FORWARD, 1e-6f));
    EXPECT_TRUE(Near(Quaternion(180.0f, Vector3::UP) * Vector3(1.0f, 2.0f, 3.0f), Vector3(-1.0f, 2.0f, -3.0f), 1e-6f));

    // Products compose: (a * b) * v rotates by b first, then a.
    Quaternion a(30.0f, Vector3(1.0f, 2.0f, 3.0f));
    Quaternion b(-75.0f, Vector3(-2.0f, 0.5f, 1.0f));
    Vector3 v(0.3f, -1.2f, 2.5f);
    EXPECT_TRUE(Near((a * b) * v, a * (b * v), 1e-5f));
    // The rotation matrix rotates the same way.
    EXPECT_TRUE(Near(a.RotationMatrix() * v, a * v, 1e-5f));
}

TEST(Quaternion, EulerAnglesRoundTrip)
{
    const Vector3 angles[] = {
        Vector3(30.0f, 50.0f, 70.0f),
        Vector3(0.0f, 0.0f, 0.0f),
        Vector3(-45.0f, 179.0f, -179.0f),
        Vector3(84.0f, -120.0f, 10.0f),
        Vector3(-84.0f, 90.0f, 170.0f),
        Vector3(10.0f, 179.9f, 0.0f),
        Vector3(0.0f, 0.0f, 179.9f),
        Vector3(0.0f, -90.0f, 90.0f),
    };
    for (const Vector3& e : angles)
    {
        // Inputs keep pitch within ±90 and yaw and roll within ±180, so the conversion must return
        // them as given; 179° yaw must not come back as -181°.
        Quaternion q(e.x, e.y, e.z);
        Vector3 back = q.EulerAngles();
        EXPECT_TRUE(Near(back, e, 2e-3f)) << e.x << " " << e.y << " " << e.z;
        // The single-angle getters return exactly the matching EulerAngles component.
        EXPECT_EQ(q.PitchAngle(), back.x);
        EXPECT_EQ(q.YawAngle(), back.y);
        EXPECT_EQ(q.RollAngle(), back.z);
    }

    // Beyond the pitch limit yaw is folded into roll.
    EXPECT_TRUE(Near(Quaternion(90.0f, 20.0f, 30.0f).EulerAngles(), Vector3(90.0f, 0.0f, 10.0f), 2e-3f));
    // At pitch -90 yaw is added to roll, 30 + 20 = 50, where at +90 it was subtracted, 30 - 20 =
    // 10.
    EXPECT_TRUE(Near(Quaternion(-90.0f, 20.0f, 30.0f).EulerAngles(), Vector3(-90.0f, 0.0f, 50.0f), 2e-3f));
}

TEST(Quaternion, EulerOrderIsRollPitchYaw)
{
    const float x = 25.0f, y = -60.0f, z = 140.0f;
    // Products apply right to left, so the three-angle constructor rolls about FORWARD first, then
    // pitches about RIGHT, then yaws about UP.
    Quaternion product = Quaternion(y, Vector3::UP) * Quaternion(x, Vector3::RIGHT) * Quaternion(z, Vector3::FORWARD);
    EXPECT_TRUE(Near(Quaternion(x, y, z), product, 1e-6f));
}

TEST(Quaternion, RotationMatrixRoundTripThroughEveryBranch)
{
    // Positive trace, and half turns about x, y and z to reach the three diagonal branches.
    const Quaternion rotations[] = {
        Quaternion(40.0f, Vector3(1.0f, 1.0f, 0.0f)),
        Quaternion(179.0f, Vector3::RIGHT),
        Quaternion(179.0f, Vector3::UP),
        Quaternion(179.0f, Vector3::FORWARD),
        Quaternion(180.0f, Vector3(0.2f, 0.3f, 1.0f)),
        Quaternion(-150.0f, Vector3(1.0f, -0.2f, 0.1f)),
        Quaternion(170.0f, Vector3(0.1f, 1.0f, 0.3f)),
    };
    for (const Quaternion& q : rotations)
    {
        // A matrix round trip may flip the sign, hence SameRotation rather than Near.
        Quaternion back(q.RotationMatrix());
        EXPECT_TRUE(SameRotation(back, q, 1e-5f)) << q.w << " " << q.x << " " << q.y << " " << q.z;
    }

    EXPECT_EQ(Quaternion::IDENTITY.RotationMatrix(), Matrix3::IDENTITY);

    // A zero matrix reaches the last branch.
    EXPECT_EQ(Quaternion(Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0)), Quaternion(0.0f, 0.0f, 0.0f, 0.5f));

    // Axes are the columns of the rotation matrix.
    Quaternion q(70.0f, Vector3(0.3f, 1.0f, -0.5f));
    Matrix3 m = q.RotationMatrix();
    // Column j of the matrix is read as m0j, m1j, m2j and passed as the j-th axis.
    Quaternion fromAxes(Vector3(m.m00, m.m10, m.m20), Vector3(m.m01, m.m11, m.m21), Vector3(m.m02, m.m12, m.m22));
    EXPECT_TRUE(SameRotation(fromAxes, q, 1e-6f));
}

TEST(Quaternion, RotationBetweenDirections)
{
    struct Case
    {
        Vector3 start, end;
    };
    const Case cases[] = {
        {Vector3::RIGHT, Vector3::UP},
        {Vector3(1.0f, 2.0f, 3.0f), Vector3(-3.0f, 0.5f, 2.0f)},
        {Vector3::FORWARD, Vector3::FORWARD},
        {Vector3(0.0f, 0.0f, 3.0f), Vector3(0.0f, 2.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        // Input lengths do not matter: the result maps the normalised start onto the normalised
        // end, e.g. (0, 0, 3) onto (0, 1, 0), and equal directions work too.
        Quaternion q(c.start, c.end);
        EXPECT_TRUE(Near(q * c.start.Normalized(), c.end.Normalized(), 1e-6f));
    }

    // Opposite directions turn half way about (1, 0, 0) x start, or (0, 1, 0) x start when that is zero.
    Quaternion flipX(Vector3::RIGHT, Vector3::LEFT);
    // RIGHT crossed with (1, 0, 0) is zero, so the axis falls back to (0, 1, 0) × (1, 0, 0) = (0,
    // 0, -1).
    EXPECT_TRUE(Near(flipX, Quaternion(180.0f, Vector3(0.0f, 0.0f, -1.0f)), 1e-7f));
    Quaternion flipZ(Vector3::FORWARD, Vector3::BACK);
    // (1, 0, 0) × FORWARD gives the axis (0, -1, 0).
    EXPECT_TRUE(Near(flipZ, Quaternion(180.0f, Vector3(0.0f, -1.0f, 0.0f)), 1e-7f));
    EXPECT_TRUE(Near(flipZ * Vector3::FORWARD, Vector3::BACK, 1e-6f));
}

TEST(Quaternion, LookRotation)
{
    // q starts at an arbitrary value, so the checks show FromLookRotation overwrites it.
    Quaternion q(0.3f, 0.4f, 0.5f, 0.6f);
    EXPECT_TRUE(q.FromLookRotation(Vector3::FORWARD, Vector3::UP));
    EXPECT_TRUE(Near(q, Quaternion::IDENTITY, 1e-7f));

    // With only a direction, UP stays UP and FORWARD turns onto the direction.
    EXPECT_TRUE(q.FromLookRotation(Vector3(1.0f, 0.0f, 1.0f)));
    EXPECT_TRUE(Near(q * Vector3::FORWARD, Vector3(1.0f, 0.0f, 1.0f).Normalized(), 1e-6f));
    EXPECT_TRUE(Near(q * Vector3::UP, Vector3::UP, 1e-6f));

    Quaternion before = q;
    // A non-finite direction returns false and leaves q untouched.
    EXPECT_FALSE(q.FromLookRotation(Vector3(NAN, 0.0f, 1.0f), Vector3::UP));
    EXPECT_EQ(q, before);
    EXPECT_FALSE(q.FromLookRotation(Vector3(M_INFINITY, 0.0f, 1.0f), Vector3::UP));
    EXPECT_EQ(q, before);

    // A zero direction gives a zero matrix, which still counts as success.
    EXPECT_TRUE(q.FromLookRotation(Vector3::ZERO, Vector3::UP));
    // Same result as building from a zero matrix.
    EXPECT_EQ(q, Quaternion(0.0f, 0.0f, 0.0f, 0.5f));
    // So does a direction parallel to up: degenerate, but not reported.
    EXPECT_TRUE(q.FromLookRotation(Vector3::UP, Vector3::UP));
    // Only the absence of NaN is checked, not the value.
    EXPECT_FALSE(q.IsNaN());
}

TEST(Quaternion, Interpolation)
{
    Quaternion a(30.0f, Vector3::UP);
    // Interpolating a with itself gives exactly the plain linear blend, bit for bit.
    EXPECT_EQ(a.Slerp(a, 0.3f), a * 0.7f + a * 0.3f);
    EXPECT_TRUE(Near(a.Slerp(a, 0.3f), a, 1e-7f));

    Quaternion b(90.0f, Vector3::UP);
    // Halfway from identity to 90° about UP is 45° about UP.
    EXPECT_TRUE(Near(Quaternion::IDENTITY.Slerp(b, 0.5f), Quaternion(45.0f, Vector3::UP), 1e-6f));
    EXPECT_TRUE(Near(Quaternion::IDENTITY.Slerp(b, 0.0f), Quaternion::IDENTITY, 1e-6f));
    EXPECT_TRUE(Near(Quaternion::IDENTITY.Slerp(b, 1.0f), b, 1e-6f));
    // The other is negated when the dot product is negative: always the shorter way.
    EXPECT_TRUE(Near(Quaternion::IDENTITY.Slerp(-b, 0.5f), Quaternion(45.0f, Vector3::UP), 1e-6f));

    EXPECT_TRUE(Near(Quaternion::IDENTITY.Nlerp(b, 0.5f, false), Quaternion(45.0f, Vector3::UP), 1e-6f));
    EXPECT_TRUE(Near(Quaternion::IDENTITY.Nlerp(-b, 0.5f, true), Quaternion(45.0f, Vector3::UP), 1e-6f));
    // Without the shortest path flag the long way is taken.
    Quaternion longWay = Quaternion::IDENTITY.Nlerp(-b, 0.5f, false);
    // Without the flag the blend runs straight from identity to -b and is normalised; as -b lies
    // on the far side, halfway turns -135° about UP instead of 45°.
    EXPECT_TRUE(Near(longWay, (Quaternion::IDENTITY + (-b - Quaternion::IDENTITY) * 0.5f).Normalized(), 1e-7f));
    EXPECT_TRUE(Near(longWay * Vector3::RIGHT, Quaternion(-135.0f, Vector3::UP) * Vector3::RIGHT, 1e-5f));
}

TEST(Quaternion, InverseNormalizeAndOperators)
{
    // The inverse divides the conjugate by the squared length: (2, 0, 0, 0) gives (0.5, 0, 0, 0);
    // a zero quaternion gives the identity; a unit (0, 1, 0, 0) just flips its sign.
    EXPECT_EQ(Quaternion(2.0f, 0.0f, 0.0f, 0.0f).Inverse(), Quaternion(0.5f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Quaternion(0.0f, 0.0f, 0.0f, 0.0f).Inverse(), Quaternion::IDENTITY);
    EXPECT_EQ(Quaternion(0.0f, 1.0f, 0.0f, 0.0f).Inverse(), Quaternion(0.0f, -1.0f, 0.0f, 0.0f));
    Quaternion q(50.0f, Vector3(1.0f, -1.0f, 2.0f));
    EXPECT_TRUE(Near(q * q.Inverse(), Quaternion::IDENTITY, 1e-6f));
    Quaternion scaled = q * 3.0f;
    // Scaling by 3 still inverts, as the conjugate is divided by the squared length 9.
    EXPECT_TRUE(Near(scaled * scaled.Inverse(), Quaternion::IDENTITY, 1e-6f));
    EXPECT_EQ(q.Conjugate(), Quaternion(q.w, -q.x, -q.y, -q.z));

    // (2, 0, 0, 0) normalises exactly; zero stays zero; 1.0000004 comes back unchanged, so values
    // this close to unit length are left as they are.
    EXPECT_TRUE(Near(Quaternion(2.0f, 0.0f, 0.0f, 0.0f).Normalized(), Quaternion::IDENTITY, 0.0f));
    EXPECT_EQ(Quaternion(0.0f, 0.0f, 0.0f, 0.0f).Normalized(), Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Quaternion(1.0000004f, 0.0f, 0.0f, 0.0f).Normalized(), Quaternion(1.0000004f, 0.0f, 0.0f, 0.0f));
    Quaternion n(1.0f, 1.0f, 1.0f, 1.0f);
    n.Normalize();
    // (1, 1, 1, 1) has length 2, so each component becomes 0.5.
    EXPECT_EQ(n, Quaternion(0.5f, 0.5f, 0.5f, 0.5f));

    Quaternion a(1.0f, 2.0f, 3.0f, 4.0f);
    Quaternion b(0.5f, -1.0f, 0.0f, 2.0f);
    EXPECT_EQ(a + b, Quaternion(1.5f, 1.0f, 3.0f, 6.0f));
    EXPECT_EQ(a - b, Quaternion(0.5f, 3.0f, 3.0f, 2.0f));
    EXPECT_EQ(-a, Quaternion(-1.0f, -2.0f, -3.0f, -4.0f));
    EXPECT_EQ(a * 2.0f, Quaternion(2.0f, 4.0f, 6.0f, 8.0f));
    Quaternion c = a;
    c += b;
    EXPECT_EQ(c, a + b);
    // 1·0.5 + 2·(-1) + 3·0 + 4·2 = 6.5, and 1 + 4 + 9 + 16 = 30.
    EXPECT_EQ(a.DotProduct(b), 0.5f - 2.0f + 0.0f + 8.0f);
    EXPECT_EQ(a.LengthSquared(), 30.0f);
    // Hamilton product: i * j = k.
    EXPECT_EQ(Quaternion(0, 1, 0, 0) * Quaternion(0, 0, 1, 0), Quaternion(0, 0, 0, 1));
    // Reversing the order gives -k; the product does not commute.
    EXPECT_EQ(Quaternion(0, 0, 1, 0) * Quaternion(0, 1, 0, 0), Quaternion(0, 0, 0, -1));

    // Equals allows a small tolerance: 5e-7 off is accepted, 1e-4 is not, while == compares
    // exactly.
    EXPECT_TRUE(a.Equals(Quaternion(1.0000005f, 2.0f, 3.0f, 4.0f)));
    EXPECT_FALSE(a.Equals(Quaternion(1.0f, 2.0f, 3.0f, 4.0001f)));
    EXPECT_NE(a, Quaternion(1.0000005f, 2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(Quaternion(NAN, 0.0f, 0.0f, 0.0f).IsNaN());
    EXPECT_FALSE(a.IsNaN());
}

TEST(Quaternion, TextFormIsWFirst)
{
    // Components print w first, separated by spaces; whole values print without decimals, and 1e10
    // prints in the exponent form asserted below.
    EXPECT_EQ(Quaternion::IDENTITY.ToString(), "1 0 0 0");
    EXPECT_EQ(Quaternion(0.5f, -0.25f, 2.0f, 1e10f).ToString(), "0.5 -0.25 2 1e+010");
}
