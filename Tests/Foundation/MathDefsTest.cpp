/*
 * Tests the scalar math helpers and the global random number generator. The helpers covered are
 * constants, an epsilon comparison, clamping, interpolation, degree-based trigonometry, bit
 * utilities and a hash step. The random functions are then checked, each built on one 15-bit raw
 * value per draw. SeedForRaw inverts one generator step so that a test can choose the raw value of
 * the next draw, which lets the ranged and scaled forms be checked at exact boundaries. The seed
 * is shared state, so each random test sets it first, and one test draws from four threads at
 * once.
 */
#include <Morvek/Foundation/MathDefs.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

using namespace Morvek;

namespace
{

// The generator multiplies by an odd constant, so each raw value is reachable: find a seed whose next
// step yields exactly the wanted 15-bit value.
unsigned SeedForRaw(unsigned raw)
{
    const unsigned multiplier = 214013u;
    // For an odd m, m * m is 1 mod 8, so starting from m the inverse is right in the low 3 bits.
    unsigned inverse = multiplier;
    // Each Newton step doubles the correct low bits, 3, 6, 12, 24, 48, so five steps cover all
    // bits of the 32-bit unsigned arithmetic, which wraps.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - multiplier * inverse;
    // The wanted next seed holds raw in bits 16 to 30 and zeros elsewhere, so the draw reads
    // exactly raw.
    unsigned nextSeed = raw << 16;
    // Undoes seed * multiplier + 2531011. Seed 1 steps to 214013 + 2531011 = 2745024, whose bits
    // from 16 up are 41, the first draw that SequenceFromSeedOne expects.
    return (nextSeed - 2531011u) * inverse;
}

}

TEST(MathDefs, ConstantsHaveTheirStoredValues)
{
    // Exact float equality holds because each literal rounds to the same float that the constant
    // stores.
    EXPECT_EQ(M_PI, 3.1415927f);
    EXPECT_EQ(M_HALF_PI, 1.5707964f);
    EXPECT_EQ(M_MIN_INT, INT32_MIN);
    EXPECT_EQ(M_MAX_INT, INT32_MAX);
    EXPECT_EQ(M_MIN_UNSIGNED, 0u);
    EXPECT_EQ(M_MAX_UNSIGNED, 0xffffffffu);
    EXPECT_EQ(M_EPSILON, 0.000001f);
    EXPECT_EQ(M_LARGE_EPSILON, 0.00005f);
    EXPECT_EQ(M_LARGE_VALUE, 100000000.0f);
    EXPECT_TRUE(std::isinf(M_INFINITY) && M_INFINITY > 0.0f);
    EXPECT_EQ(M_DEGTORAD, 0.017453292f);
    EXPECT_EQ(M_DEGTORAD_2, 0.008726646f);
    EXPECT_FLOAT_EQ(M_RADTODEG, 57.29578f);
    // The reciprocal must match bit for bit, not just within a tolerance.
    EXPECT_EQ(M_RADTODEG, 1.0f / M_DEGTORAD);
    EXPECT_EQ(OUTSIDE, 0);
    EXPECT_EQ(INTERSECTS, 1);
    EXPECT_EQ(INSIDE, 2);
}

TEST(MathDefs, EqualsUsesAnInclusiveEpsilon)
{
    struct Case
    {
        float lhs, rhs;
        bool equal;
    };
    // Both epsilon bounds are inclusive: 0 vs M_EPSILON is equal, and 2 * M_EPSILON is not. Every
    // NaN case is unequal, but two infinities are equal, which a test on the difference alone
    // would not give, since inf - inf is NaN.
    const Case cases[] = {
        {1.0f, 1.0f, true},
        {1.0f, 1.0000005f, true},
        {1.0f, 0.9999995f, true},
        {1.0f, 1.00001f, false},
        {0.0f, M_EPSILON, true},
        {0.0f, -M_EPSILON, true},
        {0.0f, 2.0f * M_EPSILON, false},
        {1.0f, NAN, false},
        {NAN, NAN, false},
        {M_INFINITY, M_INFINITY, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Equals(c.lhs, c.rhs), c.equal) << c.lhs << " vs " << c.rhs;
}

TEST(MathDefs, ClampMinMaxAndSign)
{
    // With a minimum of 10 above a maximum of 0, the result is 10, so the lower bound wins.
    EXPECT_EQ(Clamp(5, 10, 0), 10);
    EXPECT_EQ(Clamp(-1, 0, 3), 0);
    EXPECT_EQ(Clamp(7, 0, 3), 3);
    EXPECT_EQ(Clamp(2, 0, 3), 2);
    // A NaN value passes through Clamp unchanged.
    EXPECT_TRUE(IsNaN(Clamp(NAN, 0.0f, 1.0f)));
    EXPECT_EQ(Clamp(1.5f, 0.0f, 1.0f), 1.0f);

    // Equal arguments give the second one.
    EXPECT_TRUE(std::signbit(Max(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(Max(-0.0f, 0.0f)));
    EXPECT_TRUE(std::signbit(Min(0.0f, -0.0f)));
    EXPECT_EQ(Min(3, -2), -2);
    EXPECT_EQ(Max(3, -2), 3);

    EXPECT_EQ(Sign(5.0f), 1.0f);
    EXPECT_EQ(Sign(-0.5f), -1.0f);
    EXPECT_EQ(Sign(0.0f), 0.0f);
    // The sign of NaN is 0, not NaN.
    EXPECT_EQ(Sign(NAN), 0.0f);
    EXPECT_EQ(Abs(-2.5f), 2.5f);
    EXPECT_TRUE(IsNaN(NAN));
    EXPECT_FALSE(IsNaN(M_INFINITY));
}

TEST(MathDefs, InterpolationAndRounding)
{
    EXPECT_EQ(Lerp(2.0f, 4.0f, 0.5f), 3.0f);
    EXPECT_EQ(Lerp(2.0f, 4.0f, 2.0f), 6.0f); // t is not clamped

    struct Case
    {
        float lhs, rhs, t, result;
    };
    // lhs and rhs are the edges and t the clamped position. For {1, 0, 0.25}, x = (0.25 - 1) / (0
    // - 1) = 0.75 and 3x² - 2x³ = 1.6875 - 0.84375 = 0.84375. For {0, 2, 0.5}, x = 0.25 and 0.1875
    // - 0.03125 = 0.15625.
    const Case smooth[] = {
        {0.0f, 1.0f, 0.5f, 0.5f},
        {0.0f, 1.0f, 2.0f, 1.0f},
        {0.0f, 1.0f, -1.0f, 0.0f},
        {1.0f, 0.0f, 0.25f, 0.84375f},
        {0.0f, 2.0f, 0.5f, 0.15625f},
    };
    for (const Case& c : smooth)
        EXPECT_FLOAT_EQ(SmoothStep(c.lhs, c.rhs, c.t), c.result) << c.lhs << " " << c.rhs << " " << c.t;

    EXPECT_EQ(Mod(7.0f, 3.0f), 1.0f);
    // The remainder takes the sign of the dividend, as fmod does.
    EXPECT_EQ(Mod(-7.0f, 3.0f), -1.0f);
    EXPECT_EQ(Floor(-1.5f), -2.0f);
    EXPECT_EQ(Ceil(-1.5f), -1.0f);
    EXPECT_EQ(Sqrt(16.0f), 4.0f);
    EXPECT_TRUE(IsNaN(Sqrt(-1.0f)));
    EXPECT_EQ(Pow(2.0f, 10.0f), 1024.0f);
}

TEST(MathDefs, TrigonometryIsInDegrees)
{
    EXPECT_NEAR(Sin(90.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(Sin(30.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(Cos(180.0f), -1.0f, 1e-6f);
    EXPECT_NEAR(Cos(60.0f), 0.5f, 1e-6f);
    EXPECT_NEAR(Tan(45.0f), 1.0f, 1e-6f);
    // Inputs outside -1..1 are clamped, giving ±90 or 180 degrees instead of NaN.
    EXPECT_FLOAT_EQ(Asin(2.0f), 90.0f);
    EXPECT_FLOAT_EQ(Asin(-5.0f), -90.0f);
    EXPECT_FLOAT_EQ(Acos(-3.0f), 180.0f);
    EXPECT_FLOAT_EQ(Acos(0.5f), 60.0f);
    EXPECT_FLOAT_EQ(Atan(1.0f), 45.0f);
    // y comes first: (1, 0) points straight up, 90 degrees.
    EXPECT_FLOAT_EQ(Atan2(1.0f, 0.0f), 90.0f);
    EXPECT_FLOAT_EQ(Atan2(0.0f, -1.0f), 180.0f);
}

TEST(MathDefs, BitUtilities)
{
    struct Case
    {
        unsigned value, next;
        bool power;
        unsigned bits;
    };
    // NextPowerOfTwo(0) is 1, and values above 2^31 stay at 0x80000000 instead of wrapping to 0;
    // IsPowerOfTwo counts 0 as a power of two.
    const Case cases[] = {
        {0, 1, true, 0},
        {1, 1, true, 1},
        {5, 8, false, 2},
        {6, 8, false, 2},
        {8, 8, true, 1},
        {1000, 1024, false, 6},
        {0x80000000u, 0x80000000u, true, 1},
        {0x80000001u, 0x80000000u, false, 2},
        {0xffffffffu, 0x80000000u, false, 32},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(NextPowerOfTwo(c.value), c.next) << c.value;
        EXPECT_EQ(IsPowerOfTwo(c.value), c.power) << c.value;
        EXPECT_EQ(CountSetBits(c.value), c.bits) << c.value;
    }

    // The name hash of "ab": 'b' + ('a' + 0 * 65599) * 65599.
    EXPECT_EQ(SDBMHash(SDBMHash(0, 'a'), 'b'), 98u + 97u * 65599u);
    // The product wraps in unsigned arithmetic, and the expectation is written with the same
    // wrapping.
    EXPECT_EQ(SDBMHash(0xffffffffu, 0xff), 0xffu + 0xffffffffu * 65599u);
}

TEST(RandomNumbers, SequenceFromSeedOne)
{
    SetRandomSeed(1);
    EXPECT_EQ(GetRandomSeed(), 1u);
    // RandomInt() with no argument returns the raw draw itself, and after three draws the seed has
    // stepped three times.
    EXPECT_EQ(Rand(), 41);
    EXPECT_EQ(Rand(), 18467);
    EXPECT_EQ(RandomInt(), 6334);
    EXPECT_EQ(GetRandomSeed(), 415139642u);

    // Seeding again repeats the sequence.
    SetRandomSeed(1);
    EXPECT_EQ(RandomInt(), 41);
    // Random() divides the raw draw by 32768, so the second draw, 18467, gives 18467 / 32768.
    EXPECT_FLOAT_EQ(Random(), 18467.0f / 32768.0f);
}

TEST(RandomNumbers, ScaledFloatForms)
{
    SetRandomSeed(SeedForRaw(32767));
    // Random() stays below 1 even at the top raw value, while the scaled forms checked next reach
    // their upper bound exactly.
    EXPECT_LT(Random(), 1.0f);
    SetRandomSeed(SeedForRaw(32767));
    EXPECT_EQ(Random(5.0f), 5.0f);
    SetRandomSeed(SeedForRaw(32767));
    EXPECT_EQ(Random(2.0f, 10.0f), 10.0f);
    SetRandomSeed(SeedForRaw(0));
    EXPECT_EQ(Random(2.0f, 10.0f), 2.0f);
    SetRandomSeed(SeedForRaw(0));
    EXPECT_EQ(Random(), 0.0f);
}

TEST(RandomNumbers, RangedIntegersRoundToNearest)
{
    struct Case
    {
        unsigned raw;
        int range;
        int result;
    };
    // RandomInt(range) rounds raw * (range - 1) / 32767 to the nearest integer. Raw 1820 gives
    // 16380 / 32767 ≈ 0.4999, so 0, and raw 1821 gives 16389 / 32767 ≈ 0.5002, so 1. Ranges 0 and
    // 1 both give 0.
    const Case cases[] = {
        {0, 10, 0},
        {1820, 10, 0},
        {1821, 10, 1},
        {30946, 10, 8},
        {30947, 10, 9},
        {32767, 10, 9},
        {32767, 1, 0},
        {32767, 0, 0},
        {0, 0, 0},
        {32767, 2, 1},
    };
    for (const Case& c : cases)
    {
        SetRandomSeed(SeedForRaw(c.raw));
        EXPECT_EQ(RandomInt(c.range), c.result) << "raw " << c.raw << " range " << c.range;
        SetRandomSeed(SeedForRaw(c.raw));
        // RandomInt(min, max) spreads over min to max - 1 the same way, so a span of 0 or 1 always
        // gives min.
        EXPECT_EQ(RandomInt(100, 100 + c.range), c.range <= 1 ? 100 : 100 + c.result);
    }

    SetRandomSeed(12345);
    for (int i = 0; i < 100; ++i)
    {
        EXPECT_EQ(RandomInt(3, 3), 3);
        EXPECT_EQ(RandomInt(3, 4), 3);
        EXPECT_EQ(RandomInt(1), 0);
    }
}

TEST(RandomNumbers, EndValuesComeHalfAsOften)
{
    // Every raw value once: the two ends get 1821 raw values, the others 3640 or 3641.
    std::vector<int> counts(10, 0);
    for (unsigned raw = 0; raw < 32768; ++raw)
    {
        SetRandomSeed(SeedForRaw(raw));
        ++counts[RandomInt(10)];
    }
    // Values 0 and 9 take only half a step each: raw 0 to 1820 round to 0. Each middle value k
    // takes the raw values within half a step, 32767 / 18, of k * 32767 / 9, a band about 3640.8
    // wide.
    EXPECT_EQ(counts[0], 1821);
    EXPECT_EQ(counts[9], 1821);
    for (int i = 1; i < 9; ++i)
    {
        EXPECT_GE(counts[i], 3640);
        EXPECT_LE(counts[i], 3641);
    }
}

TEST(RandomNumbers, LargeRangesStayInRange)
{
    // 32-bit intermediates would overflow here and produce values outside the range.
    struct Case
    {
        int min, max;
    };
    const Case cases[] = {
        {0, 1 << 30},
        {0, M_MAX_INT},
        {M_MIN_INT, M_MAX_INT},
        {-1000000, 1000000},
        {M_MIN_INT, 0},
    };
    for (const Case& c : cases)
    {
        // Both ends, both sides of the midpoint and the neighbours of each end are probed for
        // every range.
        for (unsigned raw : {0u, 1u, 16383u, 16384u, 32766u, 32767u})
        {
            SetRandomSeed(SeedForRaw(raw));
            int value = RandomInt(c.min, c.max);
            EXPECT_GE(value, c.min) << c.min << ".." << c.max << " raw " << raw;
            EXPECT_LT(value, c.max) << c.min << ".." << c.max << " raw " << raw;
        }
        // The top raw value reaches the top of the range.
        SetRandomSeed(SeedForRaw(32767));
        // The top raw value maps to max - 1 and raw 0 to min, even for the full int span, whose
        // width of 2^32 - 1 does not fit in an int.
        EXPECT_EQ(RandomInt(c.min, c.max), c.max - 1);
        SetRandomSeed(SeedForRaw(0));
        EXPECT_EQ(RandomInt(c.min, c.max), c.min);
    }

    for (int range : {65537, 1 << 20, 1 << 30, M_MAX_INT})
    {
        SetRandomSeed(SeedForRaw(32767));
        EXPECT_EQ(RandomInt(range), range - 1);
        SetRandomSeed(SeedForRaw(16384));
        int middle = RandomInt(range);
        // Raw 16384 is just past the midpoint of 0..32767, so the result lies about range / 65534
        // above range / 2, inside the range / 30000 margin.
        EXPECT_GT(middle, range / 2 - range / 30000);
        EXPECT_LT(middle, range / 2 + range / 30000);
    }
}

TEST(RandomNumbers, NormalDistribution)
{
    SetRandomSeed(777);
    const int count = 20000;
    double sum = 0.0, sumSquares = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // The second argument is the variance: the test expects a variance of 4 and bounds 12 from
        // the mean, six standard deviations of 2.
        float value = RandomNormal(3.0f, 4.0f);
        EXPECT_GE(value, 3.0f - 12.0f);
        EXPECT_LE(value, 3.0f + 12.0f);
        sum += value;
        sumSquares += value * value;
    }
    double mean = sum / count;
    // Mean of the squares minus the square of the mean.
    double variance = sumSquares / count - mean * mean;
    EXPECT_NEAR(mean, 3.0, 0.05);
    EXPECT_NEAR(variance, 4.0, 0.2);

    SetRandomSeed(SeedForRaw(0));
    // Even from raw 0, the standard normal draw stays within [-6, 6).
    float first = RandomStandardNormal();
    EXPECT_GE(first, -6.0f);
    EXPECT_LT(first, 6.0f);
}

// Threads share the one sequence without a lock; concurrent draws must stay valid and in range.
TEST(RandomNumbersThreaded, ConcurrentDrawsStayInRange)
{
    SetRandomSeed(99);
    std::atomic<int> outOfRange{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&outOfRange] {
            for (int i = 0; i < 20000; ++i)
            {
                int raw = RandomInt();
                int ranged = RandomInt(-5, 5);
                float unit = Random();
                // The checks are: raw is in 0..32767, RandomInt(-5, 5) never gives 5, and Random()
                // stays in [0, 1).
                if (raw < 0 || raw > 32767 || ranged < -5 || ranged >= 5 || unit < 0.0f || unit >= 1.0f)
                    ++outOfRange;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(outOfRange.load(), 0);
}
