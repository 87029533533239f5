// Four-dimensional float vector.
#pragma once

#include <Morvek/Foundation/Vector3.h>

namespace Morvek
{

/// Four-dimensional vector of floats.
class Vector4
{
public:
    constexpr Vector4() noexcept : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4(float x_, float y_, float z_, float w_) noexcept : x(x_), y(y_), z(z_), w(w_) {}
    // Copies x, y and z from the Vector3 and takes w separately.
    constexpr Vector4(const Vector3& vector, float w_) noexcept : x(vector.x), y(vector.y), z(vector.z), w(w_) {}
    /// Construct from the first four values of an array.
    explicit Vector4(const float* data) noexcept : x(data[0]), y(data[1]), z(data[2]), w(data[3]) {}

    // Exact equality over all four components; Equals compares through Morvek::Equals instead.
    bool operator==(const Vector4& rhs) const { return x == rhs.x && y == rhs.y && z == rhs.z && w == rhs.w; }
    bool operator!=(const Vector4& rhs) const { return x != rhs.x || y != rhs.y || z != rhs.z || w != rhs.w; }

    Vector4 operator+(const Vector4& rhs) const { return Vector4(x + rhs.x, y + rhs.y, z + rhs.z, w + rhs.w); }
    Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
    Vector4 operator-(const Vector4& rhs) const { return Vector4(x - rhs.x, y - rhs.y, z - rhs.z, w - rhs.w); }
    Vector4 operator*(float rhs) const { return Vector4(x * rhs, y * rhs, z * rhs, w * rhs); }
    // Component-wise product, not a dot product: (1, 2, 3, 4) times (2, 2, 2, 2) is (2, 4, 6, 8).
    Vector4 operator*(const Vector4& rhs) const { return Vector4(x * rhs.x, y * rhs.y, z * rhs.z, w * rhs.w); }
    Vector4 operator/(float rhs) const { return Vector4(x / rhs, y / rhs, z / rhs, w / rhs); }
    Vector4 operator/(const Vector4& rhs) const { return Vector4(x / rhs.x, y / rhs.y, z / rhs.z, w / rhs.w); }

    Vector4& operator+=(const Vector4& rhs)
    {
        x += rhs.x;
        y += rhs.y;
        z += rhs.z;
        w += rhs.w;
        return *this;
    }
    Vector4& operator-=(const Vector4& rhs)
    {
        x -= rhs.x;
        y -= rhs.y;
        z -= rhs.z;
        w -= rhs.w;
        return *this;
    }
    Vector4& operator*=(float rhs)
    {
        x *= rhs;
        y *= rhs;
        z *= rhs;
        w *= rhs;
        return *this;
    }
    Vector4& operator*=(const Vector4& rhs)
    {
        x *= rhs.x;
        y *= rhs.y;
        z *= rhs.z;
        w *= rhs.w;
        return *this;
    }
    /// Multiplies by the reciprocal, computed once.
    Vector4& operator/=(float rhs)
    {
        // A single reciprocal is shared by the four components; a zero divisor yields infinities,
        // or NaN where a component is zero.
        float invRhs = 1.0f / rhs;
        x *= invRhs;
        y *= invRhs;
        z *= invRhs;
        w *= invRhs;
        return *this;
    }
    Vector4& operator/=(const Vector4& rhs)
    {
        x /= rhs.x;
        y /= rhs.y;
        z /= rhs.z;
        w /= rhs.w;
        return *this;
    }

    // Four-component dot product that includes w: (1, 2, 3, 1) with (2, 0, 1, 5) gives 2 + 0 + 3 +
    // 5 = 10.
    float DotProduct(const Vector4& rhs) const { return x * rhs.x + y * rhs.y + z * rhs.z + w * rhs.w; }
    float AbsDotProduct(const Vector4& rhs) const
    {
        // Sums the absolute value of each product, so signs cannot cancel: (1, -1, 0, 0) with (1,
        // 1, 0, 0) gives 2, where DotProduct gives 0.
        return Morvek::Abs(x * rhs.x) + Morvek::Abs(y * rhs.y) + Morvek::Abs(z * rhs.z) + Morvek::Abs(w * rhs.w);
    }
    /// Linear interpolation; t is not clamped.
    Vector4 Lerp(const Vector4& rhs, float t) const { return *this * (1.0f - t) + rhs * t; }
    bool Equals(const Vector4& rhs) const
    {
        return Morvek::Equals(x, rhs.x) && Morvek::Equals(y, rhs.y) && Morvek::Equals(z, rhs.z) &&
            Morvek::Equals(w, rhs.w);
    }
    // True when at least one of the four components is NaN.
    bool IsNaN() const { return Morvek::IsNaN(x) || Morvek::IsNaN(y) || Morvek::IsNaN(z) || Morvek::IsNaN(w); }

    /// Components as an array.
    const float* Data() const { return &x; }
    /// Text form "x y z w".
    String ToString() const;

    // The components are declared in x, y, z, w order with no padding, and Data() relies on this
    // to hand out four consecutive floats.
    float x;
    float y;
    float z;
    float w;

    // Defined in Vector4.cpp; ZERO comes from the default constructor.
    static const Vector4 ZERO;
    static const Vector4 ONE;
};

// Allows the scalar on the left by forwarding to the member operator.
inline Vector4 operator*(float lhs, const Vector4& rhs) { return rhs * lhs; }

// Guarantees the layout that Data() and raw copies depend on: exactly four packed floats.
static_assert(std::is_trivially_copyable_v<Vector4> && std::is_standard_layout_v<Vector4>);
static_assert(sizeof(Vector4) == 4 * sizeof(float));

}
