// Two-dimensional float vector.
#pragma once

#include <Morvek/Foundation/MathDefs.h>

#include <type_traits>

namespace Morvek
{

// Only declared here, because ToString returns it by value; the full type is needed only where
// ToString is defined.
class String;

/// Two-dimensional vector of floats.
class Vector2
{
public:
    constexpr Vector2() noexcept : x(0.0f), y(0.0f) {}
    constexpr Vector2(float x_, float y_) noexcept : x(x_), y(y_) {}
    /// Construct from the first two values of an array.
    explicit Vector2(const float* data) noexcept : x(data[0]), y(data[1]) {}

    // Exact comparison of each component; Equals compares through Morvek::Equals instead. A NaN
    // component makes == false and != true.
    bool operator==(const Vector2& rhs) const { return x == rhs.x && y == rhs.y; }
    bool operator!=(const Vector2& rhs) const { return x != rhs.x || y != rhs.y; }

    Vector2 operator+(const Vector2& rhs) const { return Vector2(x + rhs.x, y + rhs.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator-(const Vector2& rhs) const { return Vector2(x - rhs.x, y - rhs.y); }
    Vector2 operator*(float rhs) const { return Vector2(x * rhs, y * rhs); }
    Vector2 operator*(const Vector2& rhs) const { return Vector2(x * rhs.x, y * rhs.y); }
    Vector2 operator/(float rhs) const { return Vector2(x / rhs, y / rhs); }
    Vector2 operator/(const Vector2& rhs) const { return Vector2(x / rhs.x, y / rhs.y); }

    Vector2& operator+=(const Vector2& rhs)
    {
        x += rhs.x;
        y += rhs.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& rhs)
    {
        x -= rhs.x;
        y -= rhs.y;
        return *this;
    }
    Vector2& operator*=(float rhs)
    {
        x *= rhs;
        y *= rhs;
        return *this;
    }
    Vector2& operator*=(const Vector2& rhs)
    {
        x *= rhs.x;
        y *= rhs.y;
        return *this;
    }
    /// Multiplies by the reciprocal, computed once.
    Vector2& operator/=(float rhs)
    {
        // A zero divisor gives an infinite reciprocal, so nonzero components become infinite and
        // zero components become NaN; results can also differ from operator/ in the last bit.
        float invRhs = 1.0f / rhs;
        x *= invRhs;
        y *= invRhs;
        return *this;
    }
    Vector2& operator/=(const Vector2& rhs)
    {
        x /= rhs.x;
        y /= rhs.y;
        return *this;
    }

    /// Scale to unit length; zero, NaN and almost-unit vectors stay as they are.
    void Normalize()
    {
        // Testing the squared length skips the square root for a vector that is already unit; for
        // (3, 4) it is 25, so invLen is 0.2 and the result is (0.6, 0.8).
        float lenSquared = LengthSquared();
        // The > 0 test is false for both zero and NaN, which is how those vectors are left
        // untouched.
        if (!Morvek::Equals(lenSquared, 1.0f) && lenSquared > 0.0f)
        {
            float invLen = 1.0f / Sqrt(lenSquared);
            x *= invLen;
            y *= invLen;
        }
    }

    float Length() const { return Sqrt(x * x + y * y); }
    float LengthSquared() const { return x * x + y * y; }
    float DotProduct(const Vector2& rhs) const { return x * rhs.x + y * rhs.y; }
    // Takes the absolute value of each product, so signs never cancel: (1, -2) with (3, 4) gives 3
    // + 8 = 11, where DotProduct gives -5.
    float AbsDotProduct(const Vector2& rhs) const { return Morvek::Abs(x * rhs.x) + Morvek::Abs(y * rhs.y); }
    /// Linear interpolation; t is not clamped.
    Vector2 Lerp(const Vector2& rhs, float t) const { return *this * (1.0f - t) + rhs * t; }
    bool Equals(const Vector2& rhs) const { return Morvek::Equals(x, rhs.x) && Morvek::Equals(y, rhs.y); }
    bool IsNaN() const { return Morvek::IsNaN(x) || Morvek::IsNaN(y); }

    Vector2 Normalized() const
    {
        // Normalizes a copy, so the original is unchanged; the same skip rules as Normalize apply.
        Vector2 ret(*this);
        ret.Normalize();
        return ret;
    }

    /// Components as an array.
    const float* Data() const { return &x; }
    /// Text form "x y".
    String ToString() const;

    float x;
    float y;

    static const Vector2 ZERO;
    static const Vector2 LEFT;
    static const Vector2 RIGHT;
    static const Vector2 UP;
    static const Vector2 DOWN;
    static const Vector2 ONE;
};

// Lets the scalar come first, so 2.0f * v gives the same result as v * 2.0f.
inline Vector2 operator*(float lhs, const Vector2& rhs) { return rhs * lhs; }

// These checks back Data(): the two floats sit back to back with no padding, so the object can be
// read as a float array and copied bytewise.
static_assert(std::is_trivially_copyable_v<Vector2> && std::is_standard_layout_v<Vector2>);
static_assert(sizeof(Vector2) == 2 * sizeof(float));

}
