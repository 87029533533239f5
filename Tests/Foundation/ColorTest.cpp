/*
 * Exercises the Color value type with GoogleTest against hand-computed values. It covers
 * construction and named constants, exact versus tolerant comparison, arithmetic, packing into a
 * 32-bit integer, per-channel statistics, HSL and HSV conversion in both directions, clipping,
 * inversion and text output. Table-driven tests loop over a local Case array and stream the
 * offending channels into the failure message. NearVector is the shared helper for comparing
 * Vector3 results from the HSL and HSV conversions.
 */
#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/String.h>
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

using namespace Morvek;

// Fails the build if Color stops being trivially copyable or standard-layout, for example by
// gaining a virtual function or a user-defined copy.
static_assert(std::is_trivially_copyable_v<Color> && std::is_standard_layout_v<Color>);

namespace
{

::testing::AssertionResult NearVector(const Vector3& actual, const Vector3& expected, float tolerance)
{
    // Returns an AssertionResult instead of a bool so that EXPECT_TRUE prints both vectors on
    // failure. The tolerance is inclusive. Any NaN component fails, because every comparison with
    // NaN is false.
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

}

TEST(Color, ConstructionAndConstants)
{
    // The default constructor gives opaque white, and the three-argument form fills alpha with 1.
    EXPECT_EQ(Color(), Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(Color(0.5f, 0.5f, 0.5f).a, 1.0f);
    const float values[] = {0.1f, 0.2f, 0.3f, 0.4f};
    // The array form reads four floats in r, g, b, a order, and Data() exposes the same order, so
    // index 3 is alpha.
    EXPECT_EQ(Color(values), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(Color(values).Data()[3], 0.4f);

    struct Case
    {
        // Held by reference so that the check reads the static constant object itself.
        const Color& color;
        Color value;
    };
    const Case constants[] = {
        {Color::WHITE, Color(1.0f, 1.0f, 1.0f, 1.0f)},
        {Color::GRAY, Color(0.5f, 0.5f, 0.5f, 1.0f)},
        {Color::BLACK, Color(0.0f, 0.0f, 0.0f, 1.0f)},
        {Color::RED, Color(1.0f, 0.0f, 0.0f, 1.0f)},
        {Color::GREEN, Color(0.0f, 1.0f, 0.0f, 1.0f)},
        {Color::BLUE, Color(0.0f, 0.0f, 1.0f, 1.0f)},
        {Color::CYAN, Color(0.0f, 1.0f, 1.0f, 1.0f)},
        {Color::MAGENTA, Color(1.0f, 0.0f, 1.0f, 1.0f)},
        {Color::YELLOW, Color(1.0f, 1.0f, 0.0f, 1.0f)},
        {Color::TRANSPARENT, Color(0.0f, 0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : constants)
        EXPECT_EQ(c.color, c.value);
}

TEST(Color, ArithmeticAndComparison)
{
    Color c(0.25f, 0.5f, 0.75f, 0.5f);
    // Scaling touches all four channels, alpha included, and does not clamp: 0.75 * 2 gives 1.5.
    EXPECT_EQ(c * 2.0f, Color(0.5f, 1.0f, 1.5f, 1.0f));
    EXPECT_EQ(c + Color(0.25f, 0.25f, 0.25f, 0.25f), Color(0.5f, 0.75f, 1.0f, 0.75f));
    Color d = c;
    d += c;
    EXPECT_EQ(d, c * 2.0f);
    EXPECT_NE(c, d);
    // Equals accepts a difference of 0.0000005 but rejects 0.00001, while operator== on the same
    // pair (next checks) is exact.
    EXPECT_TRUE(c.Equals(Color(0.2500005f, 0.5f, 0.75f, 0.5f)));
    EXPECT_FALSE(c.Equals(Color(0.25f, 0.5f, 0.75f, 0.50001f)));
    EXPECT_NE(c, Color(0.2500005f, 0.5f, 0.75f, 0.5f));

    EXPECT_EQ(Color::BLACK.Lerp(Color::WHITE, 0.5f), Color(0.5f, 0.5f, 0.5f, 1.0f));
    // Lerp does not clamp its factor. From all-zero TRANSPARENT with t = 2, the result is twice
    // the target.
    EXPECT_EQ(Color::TRANSPARENT.Lerp(Color(1.0f, 2.0f, 3.0f, 4.0f), 2.0f), Color(2.0f, 4.0f, 6.0f, 8.0f));
    EXPECT_EQ(Color(-1.0f, 2.0f, -0.5f, -1.0f).Abs(), Color(1.0f, 2.0f, 0.5f, 1.0f));
    EXPECT_EQ(c.ToVector3(), Vector3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(c.ToVector4(), Vector4(0.25f, 0.5f, 0.75f, 0.5f));
}

TEST(Color, PackedForm)
{
    struct Case
    {
        Color color;
        unsigned packed;
    };
    // ToUInt puts red in the lowest byte and alpha in the highest, clamps each channel to 0..1 and
    // truncates instead of rounding. For (1, 0.5, 0, 1): red 0xFF, green 0.5 * 255 = 127.5 gives
    // 0x7F, blue 0x00, alpha 0xFF, so the result is 0xFF007FFF. In the seventh case 0.0039 * 255 =
    // 0.99 drops to 0, while 0.0040 * 255 = 1.02 gives 1.
    const Case cases[] = {
        {Color(1.0f, 0.5f, 0.0f, 1.0f), 0xFF007FFFu},
        {Color(2.0f, -1.0f, 0.999f, 0.0f), 0x00FE00FFu},
        {Color::WHITE, 0xFFFFFFFFu},
        {Color::TRANSPARENT, 0x00000000u},
        {Color(1.0f, 0.0f, 0.0f, 0.0f), 0x000000FFu},
        {Color(0.0f, 0.0f, 0.0f, 1.0f), 0xFF000000u},
        {Color(-0.001f, 0.0039f, 0.0040f, 1.0039f), 0xFF010000u},
        // Out-of-range and NaN channels clamp instead of overflowing the integer conversion.
        {Color(1e30f, -1e30f, NAN, M_INFINITY), 0xFF0000FFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.ToUInt(), c.packed) << c.color.r << " " << c.color.g << " " << c.color.b << " " << c.color.a;
}

TEST(Color, ChannelStatistics)
{
    // Blue is negative to show which statistics clamp. SumRGB and Average leave alpha out (0.6 / 3
    // = 0.2), and MaxRGB, MinRGB and Range (0.8 - (-0.4) = 1.2) use the raw values.
    Color c(0.2f, 0.8f, -0.4f, 1.0f);
    EXPECT_FLOAT_EQ(c.SumRGB(), 0.6f);
    EXPECT_FLOAT_EQ(c.Average(), 0.2f);
    EXPECT_FLOAT_EQ(c.Luma(), 0.2f * 0.299f + 0.8f * 0.587f - 0.4f * 0.114f);
    EXPECT_EQ(c.MaxRGB(), 0.8f);
    EXPECT_EQ(c.MinRGB(), -0.4f);
    EXPECT_FLOAT_EQ(c.Range(), 1.2f);
    EXPECT_FLOAT_EQ(c.Chroma(), 0.8f); // clamped bounds 0 and 0.8
    // Lightness averages the same clamped bounds as Chroma: (0 + 0.8) / 2 = 0.4.
    EXPECT_FLOAT_EQ(c.Lightness(), 0.4f);

    Color bright(2.0f, 0.0f, 0.0f);
    // Value reports the raw maximum, 2, while the V component of ToHSV is clamped to 1.
    EXPECT_EQ(bright.Value(), 2.0f);
    EXPECT_EQ(bright.ToHSV().z, 1.0f);

    float min, max;
    // The third argument chooses whether the returned bounds are clamped to 0..1.
    bright.MinMaxRGB(min, max, false);
    EXPECT_EQ(min, 0.0f);
    EXPECT_EQ(max, 2.0f);
    bright.MinMaxRGB(min, max, true);
    EXPECT_EQ(max, 1.0f);
}

TEST(Color, HueSaturationLightnessAndValue)
{
    struct Case
    {
        Color color;
        Vector3 hsl, hsv;
    };
    // Hue is a fraction of a full turn, so yellow is 1/6, and grays report hue 0 and saturation 0.
    // Last row: min 0.25 and max 0.75 give chroma 0.5 and L = 0.5, so S(HSL) = 0.5 / (1 - |2 * 0.5
    // - 1|) = 0.5. With V = 0.75, S(HSV) = 0.5 / 0.75 = 2/3.
    const Case cases[] = {
        {Color::YELLOW, Vector3(1.0f / 6.0f, 1.0f, 0.5f), Vector3(1.0f / 6.0f, 1.0f, 1.0f)},
        {Color::MAGENTA, Vector3(5.0f / 6.0f, 1.0f, 0.5f), Vector3(5.0f / 6.0f, 1.0f, 1.0f)},
        {Color::GRAY, Vector3(0.0f, 0.0f, 0.5f), Vector3(0.0f, 0.0f, 0.5f)},
        {Color::WHITE, Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f)},
        {Color::BLACK, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)},
        {Color::RED, Vector3(0.0f, 1.0f, 0.5f), Vector3(0.0f, 1.0f, 1.0f)},
        {Color::GREEN, Vector3(1.0f / 3.0f, 1.0f, 0.5f), Vector3(1.0f / 3.0f, 1.0f, 1.0f)},
        {Color::BLUE, Vector3(2.0f / 3.0f, 1.0f, 0.5f), Vector3(2.0f / 3.0f, 1.0f, 1.0f)},
        // Green and blue tie: green is tested first.
        {Color(0.5f, 1.0f, 1.0f), Vector3(0.5f, 1.0f, 0.75f), Vector3(0.5f, 0.5f, 1.0f)},
        // Red maximum with blue above green wraps the hue into 0..1.
        {Color(1.0f, 0.0f, 0.5f), Vector3(11.0f / 12.0f, 1.0f, 0.5f), Vector3(11.0f / 12.0f, 1.0f, 1.0f)},
        {Color(0.75f, 0.25f, 0.25f), Vector3(0.0f, 0.5f, 0.5f), Vector3(0.0f, 2.0f / 3.0f, 0.75f)},
    };
    for (const Case& c : cases)
    {
        // The single-channel getters must agree with the matching components of the full
        // conversions.
        EXPECT_TRUE(NearVector(c.color.ToHSL(), c.hsl, 1e-6f)) << c.color.r << " " << c.color.g << " " << c.color.b;
        EXPECT_TRUE(NearVector(c.color.ToHSV(), c.hsv, 1e-6f)) << c.color.r << " " << c.color.g << " " << c.color.b;
        EXPECT_FLOAT_EQ(c.color.Hue(), c.hsl.x);
        EXPECT_FLOAT_EQ(c.color.SaturationHSL(), c.hsl.y);
        EXPECT_FLOAT_EQ(c.color.SaturationHSV(), c.hsv.y);
    }
}

TEST(Color, FromHslAndHsv)
{
    Color c;
    // Hue wraps by whole turns: 1.25 and -0.75 both act as 0.25, which gives (0.5, 1, 0). The
    // fourth argument becomes alpha.
    c.FromHSV(1.25f, 1.0f, 1.0f, 0.5f);
    EXPECT_TRUE(c.Equals(Color(0.5f, 1.0f, 0.0f, 0.5f)));
    Color d;
    d.FromHSV(0.25f, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ(c, d);
    d.FromHSV(-0.75f, 1.0f, 1.0f, 0.5f);
    EXPECT_TRUE(d.Equals(c));

    c.FromHSL(0.0f, 1.0f, 0.5f, 1.0f);
    EXPECT_TRUE(c.Equals(Color::RED));
    // Hue 2/3 is blue, and lightness 0.25 is half of full intensity, so blue comes out at 0.5.
    c.FromHSL(2.0f / 3.0f, 1.0f, 0.25f, 0.0f);
    EXPECT_TRUE(c.Equals(Color(0.0f, 0.0f, 0.5f, 0.0f)));
    // With zero saturation the hue is ignored and every channel equals the lightness. Converting
    // back reports hue 0, not the 0.5 that was passed in.
    c.FromHSL(0.5f, 0.0f, 0.3f, 1.0f);
    EXPECT_TRUE(c.Equals(Color(0.3f, 0.3f, 0.3f, 1.0f)));
    EXPECT_EQ(c.ToHSL().x, 0.0f);

    // Round trips over the whole range where the models are well defined.
    for (int hi = 0; hi < 24; ++hi)
    {
        // 24 hues, 10 saturations and 9 lightness values. Saturation starts at 0.1 and lightness
        // stays within 0.1..0.9, so grays, black and white, where hue or saturation cannot be
        // recovered, are never sampled. The same l also serves as V in the HSV round trip.
        float h = hi / 24.0f;
        for (int si = 1; si <= 10; ++si)
        {
            float s = si / 10.0f;
            for (int li = 1; li <= 9; ++li)
            {
                float l = li / 10.0f;
                Color hsl;
                hsl.FromHSL(h, s, l, 0.25f);
                // Alpha passes through the conversion unchanged.
                EXPECT_EQ(hsl.a, 0.25f);
                EXPECT_TRUE(NearVector(hsl.ToHSL(), Vector3(h, s, l), 2e-5f)) << h << " " << s << " " << l;

                Color hsv;
                hsv.FromHSV(h, s, l, 1.0f);
                EXPECT_TRUE(NearVector(hsv.ToHSV(), Vector3(h, s, l), 2e-5f)) << h << " " << s << " " << l;
            }
        }
    }
}

TEST(Color, ClipAndInvert)
{
    Color c(1.5f, -0.5f, 0.5f, 1.5f);
    Color clipped = c;
    // With false, only RGB is clamped to 0..1 and the alpha of 1.5 is kept. With true, alpha is
    // clamped as well.
    clipped.Clip(false);
    EXPECT_EQ(clipped, Color(1.0f, 0.0f, 0.5f, 1.5f));
    clipped.Clip(true);
    EXPECT_EQ(clipped, Color(1.0f, 0.0f, 0.5f, 1.0f));

    Color inverted = Color::BLACK;
    inverted.Invert(false);
    EXPECT_EQ(inverted, Color::WHITE);
    inverted = Color(0.25f, 0.5f, 1.0f, 0.25f);
    // Inversion maps each channel to 1 - value, and alpha too when the argument is true: 0.25
    // becomes 0.75.
    inverted.Invert(true);
    EXPECT_EQ(inverted, Color(0.75f, 0.5f, 0.0f, 0.75f));
}

TEST(Color, TextForm)
{
    // Channels are space-separated in r, g, b, a order with trailing zeros dropped. Infinity
    // prints as "inf", and the three-argument constructor's alpha shows as 1.
    EXPECT_EQ(Color(1.0f, 0.5f, 0.0f, 1.0f).ToString(), "1 0.5 0 1");
    EXPECT_EQ(Color::TRANSPARENT.ToString(), "0 0 0 0");
    EXPECT_EQ(Color(2.0f, M_INFINITY, 0.1f).ToString(), "2 inf 0.1 1");
}
