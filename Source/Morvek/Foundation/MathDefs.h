// Scalar math: constants, tolerant comparison, degree-based trigonometry, bit helpers and the
// process-wide random number generator.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The C library's M_PI macro would shadow the engine's float constant of the same name. Headers that
// define it again when missing (SDL does) must be included before this one.
#ifdef M_PI
#undef M_PI
#endif

namespace Morvek
{

class String;

inline constexpr float M_PI = 3.14159265358979323846264338327950288f;
inline constexpr float M_HALF_PI = M_PI * 0.5f;
inline constexpr int M_MIN_INT = static_cast<int>(0x80000000);
inline constexpr int M_MAX_INT = 0x7fffffff;
inline constexpr unsigned M_MIN_UNSIGNED = 0x00000000;
inline constexpr unsigned M_MAX_UNSIGNED = 0xffffffff;

inline constexpr float M_EPSILON = 0.000001f;
inline constexpr float M_LARGE_EPSILON = 0.00005f;
inline constexpr float M_LARGE_VALUE = 100000000.0f;
inline constexpr float M_INFINITY = std::numeric_limits<float>::infinity();
inline constexpr float M_DEGTORAD = M_PI / 180.0f;
/// Half an angle in radians per degree (for quaternion half-angles).
inline constexpr float M_DEGTORAD_2 = M_PI / 360.0f;
inline constexpr float M_RADTODEG = 1.0f / M_DEGTORAD;

/// Result of a containment test.
enum Intersection
{
    OUTSIDE = 0,
    INTERSECTS,
    INSIDE
};

/// True when rhs lies within M_EPSILON of lhs (both bounds inclusive).
inline bool Equals(float lhs, float rhs) { return lhs + M_EPSILON >= rhs && lhs - M_EPSILON <= rhs; }

inline bool IsNaN(float value) { return value != value; }

template <class T> inline T Abs(T value) { return value >= T(0) ? value : -value; }

/// 1, -1 or 0 (also for NaN).
template <class T> inline T Sign(T value) { return value > T(0) ? T(1) : (value < T(0) ? T(-1) : T(0)); }

/// The smaller value; the second when they compare equal.
template <class T> inline T Min(T lhs, T rhs) { return lhs < rhs ? lhs : rhs; }

/// The larger value; the second when they compare equal.
template <class T> inline T Max(T lhs, T rhs) { return lhs > rhs ? lhs : rhs; }

/// Clamp to [min, max]; min is tested first, so it wins when min > max.
template <class T> inline T Clamp(T value, T min, T max)
{
    if (value < min)
        return min;
    else if (value > max)
        return max;
    else
        return value;
}

/// Truncate toward zero into an int, saturating at the ends of its range; NaN gives 0. Converting a value
/// outside the range directly is undefined.
template <class T> inline int TruncateToInt(T value)
{
    if (value != value)
        return 0;
    if (value <= T(-2147483648.0))
        return M_MIN_INT;
    if (value >= T(2147483648.0))
        return M_MAX_INT;
    return static_cast<int>(value);
}

/// Linear interpolation; t is not clamped.
template <class T, class U> inline T Lerp(T lhs, T rhs, U t) { return lhs * (U(1) - t) + rhs * t; }

inline float SmoothStep(float lhs, float rhs, float t)
{
    t = (t - lhs) / (rhs - lhs);
    if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    return t * t * (3.0f - 2.0f * t);
}

/// Floating remainder with the sign of x.
inline float Mod(float x, float y) { return std::fmod(x, y); }
inline float Floor(float x) { return std::floor(x); }
inline float Ceil(float x) { return std::ceil(x); }
inline float Sqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
inline float Pow(float x, float y)
{
    return static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(y)));
}

// Trigonometry works in degrees.
inline float Sin(float angle) { return std::sin(angle * M_DEGTORAD); }
inline float Cos(float angle) { return std::cos(angle * M_DEGTORAD); }
inline float Tan(float angle) { return std::tan(angle * M_DEGTORAD); }
inline float Asin(float x) { return M_RADTODEG * std::asin(Clamp(x, -1.0f, 1.0f)); }
inline float Acos(float x) { return M_RADTODEG * std::acos(Clamp(x, -1.0f, 1.0f)); }
inline float Atan(float x) { return M_RADTODEG * std::atan(x); }
inline float Atan2(float y, float x) { return M_RADTODEG * std::atan2(y, x); }

/// True for 0 and for every power of two.
inline bool IsPowerOfTwo(unsigned value)
{
    if (!value)
        return true;
    while (!(value & 1u))
        value >>= 1;
    return value == 1;
}

/// Smallest power of two not below value; stops at 0x80000000.
inline unsigned NextPowerOfTwo(unsigned value)
{
    unsigned ret = 1;
    while (ret < value && ret < 0x80000000u)
        ret <<= 1;
    return ret;
}

inline unsigned CountSetBits(unsigned value)
{
    unsigned count = 0;
    while (value)
    {
        value &= value - 1;
        ++count;
    }
    return count;
}

/// One step of the SDBM hash: byte + hash * 65599, wrapping in 32 bits. No case folding.
inline constexpr unsigned SDBMHash(unsigned hash, unsigned char c) { return c + hash * 65599u; }

/// Text of count floats in the "%g" form, separated by single spaces.
String FloatsToString(const float* values, unsigned count);
/// Text of count ints in the "%d" form, separated by single spaces.
String IntsToString(const int* values, unsigned count);

/// Set the process-wide random seed.
void SetRandomSeed(unsigned seed);
/// Return the current random seed.
unsigned GetRandomSeed();
/// Advance the seed and return a 15-bit value 0..32767.
int RandomInt();
/// The same as RandomInt(): the raw 15-bit generator.
inline int Rand() { return RandomInt(); }
/// Integer in 0..range-1 (0 for a range of 0 or 1).
int RandomInt(int range);
/// Integer in min..max-1 (min when max <= min + 1).
int RandomInt(int min, int max);
/// Float in [0, 1).
float Random();
/// Float in [0, range].
float Random(float range);
/// Float in [min, max].
float Random(float min, float max);
/// Standard normal distribution, approximated by summing twelve uniform values.
float RandomStandardNormal();
/// Normal distribution of the given mean and variance.
float RandomNormal(float mean, float variance);

}
