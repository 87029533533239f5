/*
 * Checks the layout and behaviour of the integer vector, the integer rectangle and the float
 * rectangle. The static asserts fix trivial copyability, standard layout and field order, which
 * the tests' Data() index reads depend on. Integer division yields a zero vector when it has no
 * valid result. For the float rectangle, the tests show that equality and merging ignore the
 * defined flag, while construction, Merge, Define, Clip and Clear set or keep it. The inside tests
 * show which edges count for each rectangle type.
 */
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/String.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>

using namespace Morvek;

static_assert(std::is_trivially_copyable_v<IntVector2> && std::is_standard_layout_v<IntVector2>);
static_assert(std::is_trivially_copyable_v<IntRect> && std::is_standard_layout_v<IntRect>);
static_assert(std::is_trivially_copyable_v<Rect> && std::is_standard_layout_v<Rect>);
// The fields run left, top, right, bottom, so bottom is the fourth int and Data()[3] reads it.
static_assert(offsetof(IntRect, bottom) == 3 * sizeof(int));
// max follows min directly, so Data()[2] is max.x.
static_assert(offsetof(Rect, max) == sizeof(Vector2));

TEST(IntVector2, Arithmetic)
{
    IntVector2 a(3, -4);
    EXPECT_EQ(IntVector2(), IntVector2(0, 0));
    EXPECT_EQ(IntVector2::ZERO, IntVector2(0, 0));
    EXPECT_EQ(a + IntVector2(1, 1), IntVector2(4, -3));
    EXPECT_EQ(a - IntVector2(1, 1), IntVector2(2, -5));
    EXPECT_EQ(-a, IntVector2(-3, 4));
    EXPECT_EQ(a * 3, IntVector2(9, -12));
    // Division truncates towards zero like built-in int division: -7 / 2 gives -3.
    EXPECT_EQ(IntVector2(-7, 7) / 2, IntVector2(-3, 3));
    const int values[] = {5, 6};
    EXPECT_EQ(IntVector2(values), IntVector2(5, 6));
    EXPECT_EQ(a.Data()[1], -4);

    IntVector2 b = a;
    b += IntVector2(1, 2);
    EXPECT_EQ(b, IntVector2(4, -2));
    b -= IntVector2(4, 4);
    EXPECT_EQ(b, IntVector2(0, -6));
    b *= -2;
    EXPECT_EQ(b, IntVector2(0, 12));
    b /= 5;
    EXPECT_EQ(b, IntVector2(0, 2));
    EXPECT_NE(b, a);
}

TEST(IntVector2, DivisionWithoutAResultGivesZero)
{
    struct Case
    {
        IntVector2 value;
        int divisor;
        IntVector2 result;
    };
    // A zero divisor, or M_MIN_INT divided by -1 (which overflows int), zeroes the whole vector,
    // even when the other component could be divided. M_MAX_INT divided by -1 fits and is kept.
    const Case cases[] = {
        {IntVector2(5, -5), 0, IntVector2(0, 0)},
        {IntVector2(0, 0), 0, IntVector2(0, 0)},
        {IntVector2(M_MIN_INT, 5), -1, IntVector2(0, 0)},
        {IntVector2(5, M_MIN_INT), -1, IntVector2(0, 0)},
        {IntVector2(M_MIN_INT, 5), 1, IntVector2(M_MIN_INT, 5)},
        {IntVector2(M_MIN_INT, M_MAX_INT), 2, IntVector2(M_MIN_INT / 2, M_MAX_INT / 2)},
        {IntVector2(6, -4), -1, IntVector2(-6, 4)},
        {IntVector2(M_MAX_INT, -M_MAX_INT), -1, IntVector2(-M_MAX_INT, M_MAX_INT)},
    };
    for (const Case& c : cases)
    {
        // Both the operator and the compound assignment must agree on every case.
        EXPECT_EQ(c.value / c.divisor, c.result) << c.value.x << " " << c.value.y << " / " << c.divisor;
        IntVector2 v = c.value;
        v /= c.divisor;
        EXPECT_EQ(v, c.result);
    }
}

TEST(IntRect, SizeAndInsideTest)
{
    // Arguments are left, top, right and bottom, so the width is 12 - 2 = 10 and the height is 8 -
    // 3 = 5.
    IntRect rect(2, 3, 12, 8);
    EXPECT_EQ(rect.Width(), 10);
    EXPECT_EQ(rect.Height(), 5);
    EXPECT_EQ(rect.Size(), IntVector2(10, 5));
    EXPECT_EQ(IntRect(), IntRect(0, 0, 0, 0));
    EXPECT_EQ(IntRect::ZERO, IntRect());
    EXPECT_NE(rect, IntRect(2, 3, 12, 9));
    const int values[] = {1, 2, 3, 4};
    EXPECT_EQ(IntRect(values), IntRect(1, 2, 3, 4));
    EXPECT_EQ(IntRect(values).Data()[3], 4);

    struct Case
    {
        IntVector2 point;
        Intersection result;
    };
    const IntRect square(0, 0, 10, 10);
    // Left and top edges are inside and right and bottom edges are outside, so x = 10 misses while
    // x = 0 hits.
    const Case cases[] = {
        {IntVector2(10, 5), OUTSIDE},
        {IntVector2(5, 10), OUTSIDE},
        {IntVector2(9, 9), INSIDE},
        {IntVector2(0, 0), INSIDE},
        {IntVector2(-1, 5), OUTSIDE},
        {IntVector2(5, -1), OUTSIDE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(square.IsInside(c.point), c.result) << c.point.x << " " << c.point.y;
}

TEST(Rect, ConstructionAndConstants)
{
    // A default rectangle is undefined, with both corners at zero.
    Rect empty;
    EXPECT_FALSE(empty.defined);
    EXPECT_EQ(empty.min, Vector2::ZERO);
    EXPECT_EQ(empty.max, Vector2::ZERO);

    Rect a(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_TRUE(a.defined);
    EXPECT_EQ(a.min, Vector2(1.0f, 2.0f));
    EXPECT_EQ(a.max, Vector2(3.0f, 4.0f));
    EXPECT_EQ(a.Left(), 1.0f);
    EXPECT_EQ(a.Top(), 2.0f);
    EXPECT_EQ(a.Right(), 3.0f);
    EXPECT_EQ(a.Bottom(), 4.0f);
    EXPECT_EQ(a.Data()[2], 3.0f);
    EXPECT_TRUE(Rect(Vector2(1.0f, 2.0f), Vector2(3.0f, 4.0f)).defined);
    Rect fromVector(Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(fromVector.defined);
    EXPECT_EQ(fromVector, a);
    EXPECT_EQ(a.ToVector4(), Vector4(1.0f, 2.0f, 3.0f, 4.0f));

    // Copy and assignment carry the defined flag along with the corners.
    Rect copy = empty;
    EXPECT_FALSE(copy.defined);
    copy = a;
    EXPECT_TRUE(copy.defined);

    EXPECT_EQ(Rect::FULL, Rect(-1.0f, -1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Rect::POSITIVE, Rect(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(Rect::ZERO, Rect(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(Rect::FULL.defined && Rect::POSITIVE.defined && Rect::ZERO.defined);

    // Equality ignores the defined flag.
    EXPECT_EQ(Rect::ZERO, empty);
    EXPECT_FALSE(Rect::ZERO != empty);
    // Equals allows a small float difference where == demands an exact match.
    EXPECT_TRUE(a.Equals(Rect(1.0000005f, 2.0f, 3.0f, 4.0f)));
    EXPECT_NE(a, Rect(1.0000005f, 2.0f, 3.0f, 4.0f));
}

TEST(Rect, DefineMergeClipAndClear)
{
    Rect rect;
    // Merging a point into an undefined rectangle defines it as that single point.
    rect.Merge(Vector2(2.0f, 3.0f));
    EXPECT_TRUE(rect.defined);
    EXPECT_EQ(rect.min, Vector2(2.0f, 3.0f));
    EXPECT_EQ(rect.max, Vector2(2.0f, 3.0f));
    rect.Merge(Vector2(-1.0f, 5.0f));
    EXPECT_EQ(rect.min, Vector2(-1.0f, 3.0f));
    EXPECT_EQ(rect.max, Vector2(2.0f, 5.0f));

    // Merging a rectangle ignores its defined flag.
    Rect other;
    other.min = Vector2(-5.0f, 0.0f);
    other.max = Vector2(0.0f, 10.0f);
    // The box grows to (-5,0) to (2,10), even though other was never defined.
    rect.Merge(other);
    EXPECT_EQ(rect, Rect(-5.0f, 0.0f, 2.0f, 10.0f));

    Rect fresh;
    fresh.Merge(Rect(1.0f, 1.0f, 2.0f, 2.0f));
    EXPECT_TRUE(fresh.defined);
    EXPECT_EQ(fresh, Rect(1.0f, 1.0f, 2.0f, 2.0f));

    rect.Clear();
    EXPECT_FALSE(rect.defined);
    EXPECT_EQ(rect.min, Vector2::ZERO);
    EXPECT_EQ(rect.max, Vector2::ZERO);
    rect.Define(Vector2(4.0f, 5.0f));
    EXPECT_TRUE(rect.defined);
    EXPECT_EQ(rect, Rect(4.0f, 5.0f, 4.0f, 5.0f));
    rect.Clear();
    rect.Define(Vector2(1.0f, 2.0f), Vector2(3.0f, 4.0f));
    EXPECT_TRUE(rect.defined);
    EXPECT_EQ(rect, Rect(1.0f, 2.0f, 3.0f, 4.0f));

    struct ClipCase
    {
        Rect rect, clip, result;
    };
    // Clip keeps the larger min and the smaller max on each axis, and swaps them where they cross.
    // In the first case, x becomes max(0,5) = 5 against min(4,6) = 4, which yields 4 to 5. In the
    // last case, only y crosses and becomes 4 to 6.
    const ClipCase clips[] = {
        {Rect(0.0f, 0.0f, 4.0f, 4.0f), Rect(5.0f, 5.0f, 6.0f, 6.0f), Rect(4.0f, 4.0f, 5.0f, 5.0f)},
        {Rect(0.0f, 0.0f, 4.0f, 4.0f), Rect(1.0f, -1.0f, 3.0f, 2.0f), Rect(1.0f, 0.0f, 3.0f, 2.0f)},
        {Rect(0.0f, 0.0f, 4.0f, 4.0f), Rect(-1.0f, -1.0f, 5.0f, 5.0f), Rect(0.0f, 0.0f, 4.0f, 4.0f)},
        {Rect(0.0f, 0.0f, 4.0f, 4.0f), Rect(2.0f, 6.0f, 3.0f, 7.0f), Rect(2.0f, 4.0f, 3.0f, 6.0f)},
    };
    for (const ClipCase& c : clips)
    {
        Rect clipped = c.rect;
        clipped.Clip(c.clip);
        EXPECT_EQ(clipped, c.result);
        EXPECT_TRUE(clipped.defined);
    }
    Rect undefined;
    // Clipping leaves an undefined rectangle undefined.
    undefined.Clip(Rect(1.0f, 1.0f, 2.0f, 2.0f));
    EXPECT_FALSE(undefined.defined);
}

TEST(Rect, QueriesAndInsideTest)
{
    Rect rect(0.0f, 0.0f, 4.0f, 2.0f);
    EXPECT_EQ(rect.Center(), Vector2(2.0f, 1.0f));
    EXPECT_EQ(rect.Size(), Vector2(4.0f, 2.0f));
    EXPECT_EQ(rect.HalfSize(), Vector2(2.0f, 1.0f));

    struct Case
    {
        Vector2 point;
        Intersection result;
    };
    const Rect unit(0.0f, 0.0f, 1.0f, 1.0f);
    // For the float rectangle, all four edges count as inside: (1,1) and (0,0) are both INSIDE.
    const Case cases[] = {
        {Vector2(1.0f, 1.0f), INSIDE},
        {Vector2(0.0f, 0.0f), INSIDE},
        {Vector2(0.5f, 0.5f), INSIDE},
        {Vector2(1.001f, 0.5f), OUTSIDE},
        {Vector2(0.5f, -0.001f), OUTSIDE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unit.IsInside(c.point), c.result) << c.point.x << " " << c.point.y;

    Rect undefined;
    // An undefined rectangle reports the origin as inside.
    EXPECT_EQ(undefined.IsInside(Vector2::ZERO), INSIDE);
}

TEST(IntRect, TextForm)
{
    // Components are joined with single spaces, and the int extremes are printed in full.
    EXPECT_EQ(IntVector2(-3, 40).ToString(), "-3 40");
    EXPECT_EQ(IntVector2(M_MIN_INT, M_MAX_INT).ToString(), "-2147483648 2147483647");
    EXPECT_EQ(IntRect(0, -1, 1920, 1080).ToString(), "0 -1 1920 1080");
}
