// Three-dimensional float vector: positions, directions and scales.
#pragma once

#include <Morvek/Foundation/Vector2.h>

namespace Morvek
{

/// Three-dimensional vector of floats. +x is right, +y up, +z forward.
class Vector3
{
public:
    constexpr Vector3() noexcept : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3(float x_, float y_, float z_) noexcept : x(x_), y(y_), z(z_) {}
    /// Construct with z = 0.
    constexpr Vector3(float x_, float y_) noexcept : x(x_), y(y_), z(0.0f) {}
    /// Construct from a two-dimensional vector with z = 0.
    explicit constexpr Vector3(const Vector2& vector) noexcept : x(vector.x), y(vector.y), z(0.0f) {}
    // Widens a Vector2 and supplies z explicitly, for example a 2D point placed at a chosen depth.
    constexpr Vector3(const Vector2& vector, float z_) noexcept : x(vector.x), y(vector.y), z(z_) {}
    /// Construct from the first three values of an array.
    explicit Vector3(const float* data) noexcept : x(data[0]), y(data[1]), z(data[2]) {}

    // Exact comparison of each component; Equals compares through Morvek::Equals instead.
    bool operator==(const Vector3& rhs) const { return x == rhs.x && y == rhs.y && z == rhs.z; }
    bool operator!=(const Vector3& rhs) const { return x != rhs.x || y != rhs.y || z != rhs.z; }

    Vector3 operator+(const Vector3& rhs) const { return Vector3(x + rhs.x, y + rhs.y, z + rhs.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator-(const Vector3& rhs) const { return Vector3(x - rhs.x, y - rhs.y, z - rhs.z); }
    Vector3 operator*(float rhs) const { return Vector3(x * rhs, y * rhs, z * rhs); }
    Vector3 operator*(const Vector3& rhs) const { return Vector3(x * rhs.x, y * rhs.y, z * rhs.z); }
    Vector3 operator/(float rhs) const { return Vector3(x / rhs, y / rhs, z / rhs); }
    Vector3 operator/(const Vector3& rhs) const { return Vector3(x / rhs.x, y / rhs.y, z / rhs.z); }

    Vector3& operator+=(const Vector3& rhs)
    {
        x += rhs.x;
        y += rhs.y;
        z += rhs.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& rhs)
    {
        x -= rhs.x;
        y -= rhs.y;
        z -= rhs.z;
        return *this;
    }
    Vector3& operator*=(float rhs)
    {
        x *= rhs;
        y *= rhs;
        z *= rhs;
        return *this;
    }
    Vector3& operator*=(const Vector3& rhs)
    {
        x *= rhs.x;
        y *= rhs.y;
        z *= rhs.z;
        return *this;
    }
    /// Multiplies by the reciprocal, computed once.
    Vector3& operator/=(float rhs)
    {
        // One reciprocal serves all three components; dividing by zero turns nonzero components
        // infinite and zero components NaN.
        float invRhs = 1.0f / rhs;
        x *= invRhs;
        y *= invRhs;
        z *= invRhs;
        return *this;
    }
    Vector3& operator/=(const Vector3& rhs)
    {
        x /= rhs.x;
        y /= rhs.y;
        z /= rhs.z;
        return *this;
    }

    /// Scale to unit length; zero, NaN and almost-unit vectors stay as they are.
    void Normalize()
    {
        float lenSquared = LengthSquared();
        // The squared length is tested so that already-unit vectors skip the square root, and > 0
        // rejects zero and NaN. For (0, 3, 4) it is 25, which gives (0, 0.6, 0.8).
        if (!Morvek::Equals(lenSquared, 1.0f) && lenSquared > 0.0f)
        {
            float invLen = 1.0f / Sqrt(lenSquared);
            x *= invLen;
            y *= invLen;
            z *= invLen;
        }
    }

    // Square root of the squared length; when only ordering matters, compare LengthSquared
    // directly and avoid Sqrt.
    float Length() const { return Sqrt(x * x + y * y + z * z); }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float DotProduct(const Vector3& rhs) const { return x * rhs.x + y * rhs.y + z * rhs.z; }
    float AbsDotProduct(const Vector3& rhs) const
    {
        // Each product is made absolute before summing, so opposite signs never cancel: (1, -2, 0)
        // with (3, 4, 5) gives 11, where DotProduct gives -5.
        return Morvek::Abs(x * rhs.x) + Morvek::Abs(y * rhs.y) + Morvek::Abs(z * rhs.z);
    }
    Vector3 CrossProduct(const Vector3& rhs) const
    {
        // RIGHT crossed with UP is (0*0 - 0*1, 0*0 - 1*0, 1*1 - 0*0) = (0, 0, 1), which is
        // FORWARD; swapping the operands negates the result.
        return Vector3(y * rhs.z - z * rhs.y, z * rhs.x - x * rhs.z, x * rhs.y - y * rhs.x);
    }
    /// Angle to another vector in degrees, 0..180.
    float Angle(const Vector3& rhs) const { return Acos(DotProduct(rhs) / (Length() * rhs.Length())); }
    /// Linear interpolation; t is not clamped.
    Vector3 Lerp(const Vector3& rhs, float t) const { return *this * (1.0f - t) + rhs * t; }
    // Compares each component with Morvek::Equals, unlike operator== which is exact; all three
    // must match.
    bool Equals(const Vector3& rhs) const
    {
        return Morvek::Equals(x, rhs.x) && Morvek::Equals(y, rhs.y) && Morvek::Equals(z, rhs.z);
    }
    // True if any component is NaN; Normalize leaves such vectors unchanged.
    bool IsNaN() const { return Morvek::IsNaN(x) || Morvek::IsNaN(y) || Morvek::IsNaN(z); }

    Vector3 Normalized() const
    {
        Vector3 ret(*this);
        ret.Normalize();
        return ret;
    }

    /// Components as an array.
    const float* Data() const { return &x; }
    /// Text form "x y z".
    String ToString() const;

    // The components are declared in x, y, z order with nothing between them, and Data() relies on
    // this to expose them as three consecutive floats.
    float x;
    float y;
    float z;

    // Defined in Vector3.cpp with the constexpr constructors; DOWN, LEFT and BACK are the
    // negations of UP, RIGHT and FORWARD.
    static const Vector3 ZERO;
    static const Vector3 LEFT;
    static const Vector3 RIGHT;
    static const Vector3 UP;
    static const Vector3 DOWN;
    static const Vector3 FORWARD;
    static const Vector3 BACK;
    static const Vector3 ONE;
};

// Scalar-first multiply; it forwards to the member operator, so both orders agree.
inline Vector3 operator*(float lhs, const Vector3& rhs) { return rhs * lhs; }

// Backs Data() and bytewise copies: exactly three floats with no padding, which is 12 bytes when a
// float is 4 bytes.
static_assert(std::is_trivially_copyable_v<Vector3> && std::is_standard_layout_v<Vector3>);
static_assert(sizeof(Vector3) == 3 * sizeof(float));

}
