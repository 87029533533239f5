/*
 * Checks Spline, which holds Variant knots and an interpolation mode and evaluates a point at a
 * parameter t. The tests cover the default Bezier mode and how GetPoint clamps t and blends
 * floats, vectors and colours. They also cover what comes back for zero or one knot or for knots
 * it cannot blend, and how AddKnot, SetKnot, RemoveKnot and GetKnot treat mismatched types and
 * out-of-range indices. static_cast<InterpolationMode>(1) serves as a mode that compares unequal
 * to BEZIER_CURVE. FloatSpline appends float knots in order.
 */
#include "GeometryTestSupport.h"

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Spline.h>

#include <gtest/gtest.h>

using namespace Morvek;
using MorvekTest::Near;

namespace
{

Spline FloatSpline(std::initializer_list<float> values)
{
    Spline spline;
    for (float value : values)
        spline.AddKnot(Variant(value));
    return spline;
}

}

TEST(Spline, Construction)
{
    const Spline spline;
    EXPECT_EQ(spline.GetInterpolationMode(), BEZIER_CURVE);
    EXPECT_TRUE(spline.GetKnots().Empty());

    VariantVector knots;
    knots.Push(Variant(1.0f));
    knots.Push(Variant(2.0f));
    const Spline fromKnots(knots);
    EXPECT_EQ(fromKnots.GetInterpolationMode(), BEZIER_CURVE);
    EXPECT_TRUE(fromKnots.GetKnots() == knots);

    const Spline withMode(static_cast<InterpolationMode>(1));
    EXPECT_EQ(withMode.GetInterpolationMode(), static_cast<InterpolationMode>(1));

    Spline copy(fromKnots);
    EXPECT_TRUE(copy == fromKnots);
    copy.SetInterpolationMode(static_cast<InterpolationMode>(1));
    // A different mode alone makes two splines unequal, as does a different knot value below.
    EXPECT_TRUE(copy != fromKnots);
    copy = fromKnots;
    EXPECT_TRUE(copy == fromKnots);
    copy.SetKnot(Variant(5.0f), 1);
    EXPECT_TRUE(copy != fromKnots);
}

TEST(Spline, FloatKnots)
{
    const Spline spline = FloatSpline({0.0f, 10.0f});
    struct Case
    {
        float t, expected;
    };
    // Two knots blend linearly, with t clamped to [0, 1]: 0.25 gives 2.5, -1 gives 0 and 2 gives
    // 10.
    const Case cases[] = {{0.25f, 2.5f}, {-1.0f, 0.0f}, {2.0f, 10.0f}, {0.0f, 0.0f}, {1.0f, 10.0f}, {0.5f, 5.0f}};
    for (const Case& c : cases)
    {
        const Variant point = spline.GetPoint(c.t);
        EXPECT_EQ(point.GetType(), VAR_FLOAT) << c.t;
        EXPECT_FLOAT_EQ(point.GetFloat(), c.expected) << c.t;
    }
}

TEST(Spline, BezierPassesEndsNotMiddleKnots)
{
    Spline spline;
    spline.AddKnot(Variant(Vector2(0.0f, 0.0f)));
    spline.AddKnot(Variant(Vector2(1.0f, 2.0f)));
    spline.AddKnot(Variant(Vector2(2.0f, 0.0f)));
    // At t = 0.5 the weights are 1/4, 1/2, 1/4: 0.5 * (1, 2) + 0.25 * (2, 0) = (1, 1), so the
    // curve misses the middle knot.
    EXPECT_EQ(spline.GetPoint(0.5f).GetVector2(), Vector2(1.0f, 1.0f));
    EXPECT_EQ(spline.GetPoint(0.0f).GetVector2(), Vector2(0.0f, 0.0f));
    EXPECT_EQ(spline.GetPoint(1.0f).GetVector2(), Vector2(2.0f, 0.0f));
}

TEST(Spline, CubicBezierOfVector3)
{
    const Vector3 k[4] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 4.0f, -2.0f), Vector3(3.0f, -4.0f, 6.0f),
        Vector3(8.0f, 0.0f, 2.0f)};
    Spline spline;
    for (const Vector3& knot : k)
        spline.AddKnot(Variant(knot));
    // At t = 0.5 the cubic weights are 1/8, 3/8, 3/8, 1/8.
    EXPECT_TRUE(Near(spline.GetPoint(0.5f).GetVector3(), (k[0] + k[1] * 3.0f + k[2] * 3.0f + k[3]) / 8.0f));
    // General t against the Bernstein form
    const float t = 0.3f, s = 1.0f - t;
    const Vector3 expected =
        k[0] * (s * s * s) + k[1] * (3.0f * s * s * t) + k[2] * (3.0f * s * t * t) + k[3] * (t * t * t);
    EXPECT_TRUE(Near(spline.GetPoint(t).GetVector3(), expected));
    EXPECT_EQ(spline.GetPoint(1.0f).GetVector3(), k[3]);
}

TEST(Spline, Vector4AndColorKnots)
{
    Spline vectors;
    vectors.AddKnot(Variant(Vector4(0.0f, 0.0f, 0.0f, 0.0f)));
    vectors.AddKnot(Variant(Vector4(4.0f, 8.0f, -4.0f, 2.0f)));
    // A quarter of the way to (4, 8, -4, 2) is (1, 2, -1, 0.5).
    EXPECT_EQ(vectors.GetPoint(0.25f).GetVector4(), Vector4(1.0f, 2.0f, -1.0f, 0.5f));

    Spline colors;
    colors.AddKnot(Variant(Color(0.0f, 0.0f, 0.0f, 1.0f)));
    colors.AddKnot(Variant(Color(1.0f, 0.5f, 0.0f, 0.0f)));
    const Variant mid = colors.GetPoint(0.5f);
    EXPECT_EQ(mid.GetType(), VAR_COLOR);
    // The colour keeps its Variant type, and alpha is blended like the other channels.
    EXPECT_EQ(mid.GetColor(), Color(0.5f, 0.25f, 0.0f, 0.5f));
}

TEST(Spline, OneOrNoKnots)
{
    Spline spline;
    // With no knots the result is an empty Variant.
    EXPECT_EQ(spline.GetPoint(0.5f).GetType(), VAR_NONE);
    spline.AddKnot(Variant(Vector3(1.0f, 2.0f, 3.0f)));
    // A single knot is returned for any t, including values outside [0, 1].
    for (float t : {-1.0f, 0.0f, 0.7f, 5.0f})
        EXPECT_EQ(spline.GetPoint(t).GetVector3(), Vector3(1.0f, 2.0f, 3.0f)) << t;

    // A lone knot is handed back even when its type cannot be interpolated
    Spline text;
    text.AddKnot(Variant("knot"));
    EXPECT_EQ(text.GetPoint(0.5f).GetString(), String("knot"));
}

TEST(Spline, AddKnotKeepsOneType)
{
    Spline spline = FloatSpline({1.0f, 2.0f, 3.0f});
    // A float spline refuses Vector3 knots whether appended or inserted, and also refuses an int
    // Variant.
    spline.AddKnot(Variant(Vector3(1.0f, 1.0f, 1.0f)));
    EXPECT_EQ(spline.GetKnots().Size(), 3u);
    spline.AddKnot(Variant(Vector3(1.0f, 1.0f, 1.0f)), 0);
    EXPECT_EQ(spline.GetKnots().Size(), 3u);
    spline.AddKnot(Variant(1), 1);
    EXPECT_EQ(spline.GetKnots().Size(), 3u);

    // An index past the end appends
    spline.AddKnot(Variant(4.0f), 100);
    // The earlier refusals left 3 knots, and the append past the end makes 4.
    ASSERT_EQ(spline.GetKnots().Size(), 4u);
    EXPECT_EQ(spline.GetKnot(3).GetFloat(), 4.0f);

    // Inserting at index 1 shifts 2.0 and the later knots up by one.
    spline.AddKnot(Variant(0.5f), 1);
    ASSERT_EQ(spline.GetKnots().Size(), 5u);
    EXPECT_EQ(spline.GetKnot(0).GetFloat(), 1.0f);
    EXPECT_EQ(spline.GetKnot(1).GetFloat(), 0.5f);
    EXPECT_EQ(spline.GetKnot(2).GetFloat(), 2.0f);

    // Into an empty spline any type goes, by either form
    Spline empty;
    // The out-of-range index 7 still places the knot at index 0.
    empty.AddKnot(Variant(Vector2(1.0f, 1.0f)), 7);
    ASSERT_EQ(empty.GetKnots().Size(), 1u);
    EXPECT_EQ(empty.GetKnot(0).GetType(), VAR_VECTOR2);
}

TEST(Spline, SetAndRemoveKnots)
{
    Spline spline = FloatSpline({1.0f, 2.0f, 3.0f});
    spline.SetKnot(Variant(9.0f), 1);
    EXPECT_EQ(spline.GetKnot(1).GetFloat(), 9.0f);
    // Index equal to the count, or another type: nothing happens
    spline.SetKnot(Variant(7.0f), 3);
    // A knot of another type is ignored, as is the index 3, which equals the count.
    spline.SetKnot(Variant(Vector2(1.0f, 1.0f)), 0);
    ASSERT_EQ(spline.GetKnots().Size(), 3u);
    EXPECT_EQ(spline.GetKnot(0).GetFloat(), 1.0f);

    // An out-of-range index removes nothing.
    spline.RemoveKnot(5);
    EXPECT_EQ(spline.GetKnots().Size(), 3u);
    spline.RemoveKnot(0);
    ASSERT_EQ(spline.GetKnots().Size(), 2u);
    EXPECT_EQ(spline.GetKnot(0).GetFloat(), 9.0f);
    // Without an argument the last knot goes: [9, 3] becomes [9].
    spline.RemoveKnot();
    ASSERT_EQ(spline.GetKnots().Size(), 1u);
    EXPECT_EQ(spline.GetKnot(0).GetFloat(), 9.0f);
    spline.RemoveKnot();
    // Removing from an empty spline is harmless.
    spline.RemoveKnot();
    EXPECT_TRUE(spline.GetKnots().Empty());

    Spline cleared = FloatSpline({1.0f, 2.0f});
    cleared.SetInterpolationMode(static_cast<InterpolationMode>(1));
    // Clear empties the knots but keeps the mode.
    cleared.Clear();
    EXPECT_TRUE(cleared.GetKnots().Empty());
    EXPECT_EQ(cleared.GetInterpolationMode(), static_cast<InterpolationMode>(1));
}

TEST(Spline, GetKnotPastEndIsEmpty)
{
    const Spline spline = FloatSpline({1.0f, 2.0f});
    EXPECT_EQ(spline.GetKnot(1).GetFloat(), 2.0f);
    EXPECT_EQ(spline.GetKnot(2).GetType(), VAR_NONE);
    // Even the largest unsigned index yields an empty Variant.
    EXPECT_EQ(spline.GetKnot(0xFFFFFFFFu).GetType(), VAR_NONE);
    EXPECT_EQ(Spline().GetKnot(0).GetType(), VAR_NONE);
}

TEST(Spline, UninterpolableKnotsAndModes)
{
    VariantVector strings;
    strings.Push(Variant("a"));
    strings.Push(Variant("b"));
    Spline text;
    text.SetKnots(strings);
    EXPECT_EQ(text.GetKnots().Size(), 2u);
    // SetKnots accepts strings, but two string knots cannot be blended, so GetPoint returns empty.
    EXPECT_EQ(text.GetPoint(0.5f).GetType(), VAR_NONE);

    Spline other = FloatSpline({0.0f, 10.0f});
    other.SetInterpolationMode(static_cast<InterpolationMode>(1));
    // Mode 1 gives no result even for float knots.
    EXPECT_EQ(other.GetPoint(0.5f).GetType(), VAR_NONE);
    // One knot is returned whatever the mode
    other.RemoveKnot();
    EXPECT_EQ(other.GetPoint(0.5f).GetFloat(), 0.0f);
    EXPECT_EQ(other.GetPoint(0.5f).GetType(), VAR_FLOAT);
}

TEST(Spline, MixedKnotsSetDirectly)
{
    // SetKnots does not check types: a right value of another type stands in as zero, or white for colours
    VariantVector knots;
    knots.Push(Variant(4.0f));
    knots.Push(Variant("x"));
    Spline floats(knots);
    // The string counts as 0: 4 * 0.75 = 3.
    EXPECT_FLOAT_EQ(floats.GetPoint(0.25f).GetFloat(), 3.0f);

    knots.Clear();
    knots.Push(Variant(Vector3(4.0f, 4.0f, 4.0f)));
    knots.Push(Variant(1.0f));
    // The float counts as a zero Vector3: halfway from (4, 4, 4) is (2, 2, 2).
    EXPECT_EQ(Spline(knots).GetPoint(0.5f).GetVector3(), Vector3(2.0f, 2.0f, 2.0f));

    knots.Clear();
    knots.Push(Variant(Color(0.0f, 0.0f, 0.0f, 0.0f)));
    knots.Push(Variant(Vector3(1.0f, 1.0f, 1.0f)));
    // The Vector3 counts as white (1, 1, 1, 1): halfway from zero is 0.5 in every channel.
    EXPECT_EQ(Spline(knots).GetPoint(0.5f).GetColor(), Color(0.5f, 0.5f, 0.5f, 0.5f));

    // A first knot that cannot be interpolated spoils the curve
    knots.Clear();
    knots.Push(Variant(1));
    knots.Push(Variant(2.0f));
    knots.Push(Variant(3.0f));
    // An int first knot yields an empty result even though the knots after it are floats.
    EXPECT_EQ(Spline(knots).GetPoint(0.5f).GetType(), VAR_NONE);

    // Later levels start from blended values: [float, string, float] -> [float, empty] -> float against zero
    knots.Clear();
    knots.Push(Variant(8.0f));
    knots.Push(Variant("x"));
    knots.Push(Variant(8.0f));
    // The first level yields 4 and an empty value, and 4 blended with zero at one half gives 2.
    EXPECT_FLOAT_EQ(Spline(knots).GetPoint(0.5f).GetFloat(), 2.0f);
}
