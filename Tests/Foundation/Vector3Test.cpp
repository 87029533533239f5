/*
 * Checks Vector2, Vector3 and Vector4: their plain-data layout, constructors and constants,
 * component-wise arithmetic, products, angles and lengths, normalization, interpolation,
 * comparison, NaN detection and text form. Inputs are chosen so that most results are exactly
 * representable in float, which lets the tests compare with exact ==. Where rounding cannot be
 * avoided, the tests use the tolerant Equals or EXPECT_FLOAT_EQ instead. The tests also rely on ==
 * and != being bit-exact while Equals allows a small per-component tolerance.
 */
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Vector4.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

using namespace Morvek;

// The script engine hands these to native code by value: they must stay plain data.
static_assert(std::is_trivially_copyable_v<Vector2> && std::is_standard_layout_v<Vector2>);
static_assert(std::is_trivially_copyable_v<Vector3> && std::is_standard_layout_v<Vector3>);
static_assert(std::is_trivially_copyable_v<Vector4> && std::is_standard_layout_v<Vector4>);
// No padding comes before z or w: the components are consecutive floats, which is what lets Data()
// be indexed as an array below.
static_assert(offsetof(Vector3, z) == 2 * sizeof(float));
static_assert(offsetof(Vector4, w) == 3 * sizeof(float));

TEST(Vector3, DefaultsConstructorsAndConstants)
{
    EXPECT_EQ(Vector3(), Vector3(0.0f, 0.0f, 0.0f));
    // Missing trailing components are filled with zero, both by the two-float constructor and when
    // widening a Vector2.
    EXPECT_EQ(Vector3(1.0f, 2.0f), Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(Vector3(Vector2(1.0f, 2.0f)), Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(Vector3(Vector2(1.0f, 2.0f), 3.0f), Vector3(1.0f, 2.0f, 3.0f));
    const float values[] = {4.0f, 5.0f, 6.0f, 7.0f};
    // Each pointer constructor reads only as many floats as its type has, so the same four-element
    // array serves all three sizes.
    EXPECT_EQ(Vector3(values), Vector3(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(Vector4(values), Vector4(4.0f, 5.0f, 6.0f, 7.0f));
    EXPECT_EQ(Vector2(values), Vector2(4.0f, 5.0f));
    EXPECT_EQ(Vector4(Vector3(1.0f, 2.0f, 3.0f), 4.0f), Vector4(1.0f, 2.0f, 3.0f, 4.0f));

    Vector3 v(1.0f, 2.0f, 3.0f);
    // Data() exposes the components in x, y, z order.
    EXPECT_EQ(v.Data()[0], 1.0f);
    EXPECT_EQ(v.Data()[2], 3.0f);

    EXPECT_EQ(Vector3::LEFT, Vector3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector3::RIGHT, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector3::UP, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(Vector3::DOWN, Vector3(0.0f, -1.0f, 0.0f));
    // FORWARD is +z and BACK is -z; the cross-product checks below tie these to RIGHT and UP.
    EXPECT_EQ(Vector3::FORWARD, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Vector3::BACK, Vector3(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(Vector3::ONE, Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Vector3::ZERO, Vector3());
    EXPECT_EQ(Vector2::LEFT, Vector2(-1.0f, 0.0f));
    EXPECT_EQ(Vector2::RIGHT, Vector2(1.0f, 0.0f));
    EXPECT_EQ(Vector2::UP, Vector2(0.0f, 1.0f));
    EXPECT_EQ(Vector2::DOWN, Vector2(0.0f, -1.0f));
    EXPECT_EQ(Vector2::ONE, Vector2(1.0f, 1.0f));
    EXPECT_EQ(Vector2::ZERO, Vector2());
    EXPECT_EQ(Vector4::ONE, Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Vector4::ZERO, Vector4());
}

TEST(Vector3, Arithmetic)
{
    Vector3 a(1.0f, 2.0f, 3.0f);
    Vector3 b(4.0f, -5.0f, 6.0f);
    EXPECT_EQ(a + b, Vector3(5.0f, -3.0f, 9.0f));
    EXPECT_EQ(a - b, Vector3(-3.0f, 7.0f, -3.0f));
    EXPECT_EQ(-a, Vector3(-1.0f, -2.0f, -3.0f));
    // Vector times vector works per component and is not a dot product: (1·4, 2·-5, 3·6).
    EXPECT_EQ(a * b, Vector3(4.0f, -10.0f, 18.0f));
    EXPECT_EQ(a * 2.0f, Vector3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(2.0f * a, Vector3(2.0f, 4.0f, 6.0f));
    // Division by a vector also works per component: 4/1, -5/2, 6/3.
    EXPECT_EQ(b / a, Vector3(4.0f, -2.5f, 2.0f));

    // /= multiplies by the reciprocal, / divides: here both are exact.
    EXPECT_EQ(a / 4.0f, Vector3(0.25f, 0.5f, 0.75f));
    Vector3 c = a;
    c /= 4.0f;
    EXPECT_EQ(c, Vector3(0.25f, 0.5f, 0.75f));

    // 1 / 3 is rounded once before the products, so /= may differ from / in the last bit.
    Vector3 third(1.0f, 10.0f, 7.0f);
    Vector3 divided = third / 3.0f;
    third /= 3.0f;
    // The expected values take the reciprocal through the same single rounding, so they can be
    // compared exactly.
    float inverse = 1.0f / 3.0f;
    EXPECT_EQ(third, Vector3(1.0f * inverse, 10.0f * inverse, 7.0f * inverse));
    EXPECT_EQ(divided, Vector3(1.0f / 3.0f, 10.0f / 3.0f, 7.0f / 3.0f));

    c = a;
    c += b;
    EXPECT_EQ(c, a + b);
    c -= b;
    EXPECT_EQ(c, a);
    c *= b;
    EXPECT_EQ(c, a * b);
    // This round trip is exact: the products (4, -10, 18) divided by b (4, -5, 6) give back 1, 2,
    // 3 with no rounding.
    c /= b;
    EXPECT_EQ(c, a);
    c *= 3.0f;
    EXPECT_EQ(c, a * 3.0f);
}

TEST(Vector3, ProductsAnglesAndLength)
{
    // Swapping the operands negates the result, so UP × RIGHT gives BACK.
    EXPECT_EQ(Vector3::RIGHT.CrossProduct(Vector3::UP), Vector3::FORWARD);
    EXPECT_EQ(Vector3::UP.CrossProduct(Vector3::RIGHT), Vector3::BACK);
    // Worked: (2·6 − 3·5, 3·4 − 1·6, 1·5 − 2·4) = (−3, 6, −3).
    EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f).CrossProduct(Vector3(4.0f, 5.0f, 6.0f)), Vector3(-3.0f, 6.0f, -3.0f));
    // Angle returns degrees and goes through floating trigonometry, so these checks use
    // EXPECT_FLOAT_EQ.
    EXPECT_FLOAT_EQ(Vector3::RIGHT.Angle(Vector3::UP), 90.0f);
    EXPECT_FLOAT_EQ(Vector3::RIGHT.Angle(Vector3::LEFT), 180.0f);
    // Neither argument needs to be unit length: (1,1,0) against (2,0,0) still gives 45 degrees.
    EXPECT_FLOAT_EQ(Vector3(1.0f, 1.0f, 0.0f).Angle(Vector3(2.0f, 0.0f, 0.0f)), 45.0f);

    Vector3 a(1.0f, -2.0f, 3.0f);
    Vector3 b(-4.0f, 5.0f, 6.0f);
    EXPECT_EQ(a.DotProduct(b), -4.0f - 10.0f + 18.0f);
    // AbsDotProduct adds the absolute values of the component products: 4 + 10 + 18 = 32, where
    // the plain dot product gives 4.
    EXPECT_EQ(a.AbsDotProduct(b), 4.0f + 10.0f + 18.0f);
    // 4 + 9 + 36 = 49, whose square root 7 is exact.
    EXPECT_EQ(Vector3(2.0f, 3.0f, 6.0f).Length(), 7.0f);
    EXPECT_EQ(Vector3(2.0f, 3.0f, 6.0f).LengthSquared(), 49.0f);
    EXPECT_EQ(Vector2(3.0f, 4.0f).Length(), 5.0f);
    EXPECT_EQ(Vector2(3.0f, 4.0f).LengthSquared(), 25.0f);
    EXPECT_EQ(Vector2(1.0f, -2.0f).DotProduct(Vector2(3.0f, 4.0f)), -5.0f);
    EXPECT_EQ(Vector2(1.0f, -2.0f).AbsDotProduct(Vector2(3.0f, 4.0f)), 11.0f);
    EXPECT_EQ(Vector4(1.0f, 2.0f, 3.0f, 4.0f).DotProduct(Vector4(1.0f, -1.0f, 1.0f, -1.0f)), -2.0f);
    EXPECT_EQ(Vector4(1.0f, 2.0f, 3.0f, 4.0f).AbsDotProduct(Vector4(1.0f, -1.0f, 1.0f, -1.0f)), 10.0f);
}

TEST(Vector3, Normalization)
{
    struct Case
    {
        Vector3 input, output;
    };
    // The cases cover the zero vector, which must stay zero instead of being divided by zero,
    // exact 3-4-5 and axis cases, an almost-unit input, and a result that is not exactly
    // representable.
    const Case cases[] = {
        {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)},
        {Vector3(3.0f, 4.0f, 0.0f), Vector3(0.6f, 0.8f, 0.0f)},
        {Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, -1.0f)},
        {Vector3(1.0000004f, 0.0f, 0.0f), Vector3(1.0000004f, 0.0f, 0.0f)},
        {Vector3(2.0f, 2.0f, 1.0f), Vector3(2.0f / 3.0f, 2.0f / 3.0f, 1.0f / 3.0f)},
    };
    for (const Case& c : cases)
    {
        // Equals is used rather than ==, since 0.6, 0.8 and 2/3 are rounded; the input is printed
        // on failure.
        EXPECT_TRUE(c.input.Normalized().Equals(c.output)) << c.input.x << " " << c.input.y << " " << c.input.z;
        Vector3 v = c.input;
        v.Normalize();
        // In-place Normalize must produce exactly the same bits as Normalized.
        EXPECT_EQ(v, c.input.Normalized());
    }
    // An almost-unit vector is not touched at all.
    EXPECT_EQ(Vector3(1.0000004f, 0.0f, 0.0f).Normalized().x, 1.0000004f);
    // A NaN component keeps the normalized result NaN.
    EXPECT_TRUE(Vector3(NAN, 1.0f, 0.0f).Normalized().IsNaN());

    EXPECT_TRUE(Vector2(3.0f, 4.0f).Normalized().Equals(Vector2(0.6f, 0.8f)));
    EXPECT_EQ(Vector2().Normalized(), Vector2());
    Vector2 v2(0.0f, 2.0f);
    v2.Normalize();
    EXPECT_EQ(v2, Vector2(0.0f, 1.0f));
}

TEST(Vector3, LerpEqualsAndNaN)
{
    Vector3 a(0.0f, 10.0f, -2.0f);
    Vector3 b(10.0f, 20.0f, 2.0f);
    EXPECT_EQ(a.Lerp(b, 0.5f), Vector3(5.0f, 15.0f, 0.0f));
    // A t beyond 1 extrapolates: a + (b − a)·2 = (0 + 20, 10 + 20, −2 + 8).
    EXPECT_EQ(a.Lerp(b, 2.0f), Vector3(20.0f, 30.0f, 6.0f));
    // A t of 0 returns a exactly.
    EXPECT_EQ(a.Lerp(b, 0.0f), a);
    EXPECT_EQ(Vector2(0.0f, 1.0f).Lerp(Vector2(2.0f, 3.0f), 0.25f), Vector2(0.5f, 1.5f));
    EXPECT_EQ(Vector4(0.0f, 0.0f, 0.0f, 4.0f).Lerp(Vector4(4.0f, 4.0f, 4.0f, 0.0f), 0.25f),
        Vector4(1.0f, 1.0f, 1.0f, 3.0f));

    // Equals accepts a difference of 5e-7 at 1.0, but the next line shows it rejects 1e-5 at 3.0.
    EXPECT_TRUE(Vector3(1.0f, 2.0f, 3.0f).Equals(Vector3(1.0000005f, 2.0f, 3.0f)));
    EXPECT_FALSE(Vector3(1.0f, 2.0f, 3.0f).Equals(Vector3(1.0f, 2.0f, 3.00001f)));
    // operator== is exact, so the pair that Equals accepts still compares unequal.
    EXPECT_NE(Vector3(1.0f, 2.0f, 3.0f), Vector3(1.0000005f, 2.0f, 3.0f));
    EXPECT_TRUE(Vector2(1.0f, 2.0f).Equals(Vector2(1.0f, 2.0000005f)));
    EXPECT_FALSE(Vector4(1.0f, 2.0f, 3.0f, 4.0f).Equals(Vector4(1.0f, 2.0f, 3.0f, 4.001f)));
    EXPECT_TRUE(Vector4(1.0f, 2.0f, 3.0f, 4.0f).Equals(Vector4(1.0f, 2.0f, 3.0f, 4.0f)));

    EXPECT_FALSE(Vector3(1.0f, 2.0f, 3.0f).IsNaN());
    EXPECT_TRUE(Vector3(1.0f, NAN, 3.0f).IsNaN());
    EXPECT_TRUE(Vector2(NAN, 0.0f).IsNaN());
    EXPECT_TRUE(Vector4(0.0f, 0.0f, 0.0f, NAN).IsNaN());
    // Infinity does not count as NaN.
    EXPECT_FALSE(Vector4(M_INFINITY, 0.0f, 0.0f, 0.0f).IsNaN());
}

TEST(Vector3, Vector2And4Arithmetic)
{
    Vector2 a(1.0f, 2.0f);
    EXPECT_EQ(a + Vector2(1.0f, 1.0f), Vector2(2.0f, 3.0f));
    EXPECT_EQ(a - Vector2(1.0f, 1.0f), Vector2(0.0f, 1.0f));
    EXPECT_EQ(-a, Vector2(-1.0f, -2.0f));
    EXPECT_EQ(a * Vector2(3.0f, 4.0f), Vector2(3.0f, 8.0f));
    EXPECT_EQ(a / Vector2(2.0f, 4.0f), Vector2(0.5f, 0.5f));
    EXPECT_EQ(a / 2.0f, Vector2(0.5f, 1.0f));
    a /= 4.0f;
    EXPECT_EQ(a, Vector2(0.25f, 0.5f));

    Vector4 b(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(b + Vector4::ONE, Vector4(2.0f, 3.0f, 4.0f, 5.0f));
    EXPECT_EQ(b - Vector4::ONE, Vector4(0.0f, 1.0f, 2.0f, 3.0f));
    EXPECT_EQ(-b, Vector4(-1.0f, -2.0f, -3.0f, -4.0f));
    EXPECT_EQ(b * b, Vector4(1.0f, 4.0f, 9.0f, 16.0f));
    EXPECT_EQ(b / b, Vector4::ONE);
    EXPECT_EQ(b * 0.5f, Vector4(0.5f, 1.0f, 1.5f, 2.0f));
    // Dividing by 4 is exact whichever way it is done, since 0.25 is a power of two.
    b /= 4.0f;
    EXPECT_EQ(b, Vector4(0.25f, 0.5f, 0.75f, 1.0f));
    b *= Vector4(4.0f, 4.0f, 4.0f, 4.0f);
    EXPECT_EQ(b, Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    // Dividing by the same values b was rebuilt from gives exactly one in every component.
    b /= Vector4(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(b, Vector4::ONE);
    EXPECT_NE(b, Vector4::ZERO);
}

TEST(Vector3, TextForm)
{
    struct Case
    {
        String text, expected;
    };
    // The expected text joins the components with single spaces in %g style with six significant
    // digits: 123456789 becomes 1.23457e+008, 0.333333343 becomes 0.333333, exponents carry three
    // digits, and infinities and NaN print as inf, -inf and nan.
    const Case cases[] = {
        {Vector3(1.0f, 0.5f, 100000000.0f).ToString(), "1 0.5 1e+008"},
        {Vector3(-0.0001f, 123456789.0f, 0.1f).ToString(), "-0.0001 1.23457e+008 0.1"},
        {Vector3(1e-5f, M_INFINITY, -M_INFINITY).ToString(), "1e-005 inf -inf"},
        {Vector3(NAN, 0.0f, 3.0f).ToString(), "nan 0 3"},
        {Vector2(2.5f, -3.0f).ToString(), "2.5 -3"},
        {Vector4(1.0f, 2.0f, 3.0f, 0.333333343f).ToString(), "1 2 3 0.333333"},
    };
    // The actual text is printed when a case fails.
    for (const Case& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.text.CString();
}
