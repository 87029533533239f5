// Rotation quaternion.
#pragma once

#include <Morvek/Foundation/Matrix3.h>

namespace Morvek
{

/// Rotation quaternion, stored w first. It is not kept normalised automatically.
class Quaternion
{
public:
    /// The identity rotation.
    constexpr Quaternion() noexcept : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Quaternion(float w_, float x_, float y_, float z_) noexcept : w(w_), x(x_), y(y_), z(z_) {}
    /// Construct from four values in storage order (w, x, y, z).
    explicit Quaternion(const float* data) noexcept : w(data[0]), x(data[1]), y(data[2]), z(data[3]) {}
    /// Rotation of angle degrees about an axis.
    Quaternion(float angle, const Vector3& axis) noexcept { FromAngleAxis(angle, axis); }
    /// Rotation of angle degrees about the z axis.
    explicit Quaternion(float angle) noexcept { FromAngleAxis(angle, Vector3(0.0f, 0.0f, 1.0f)); }
    /// Rotation from Euler angles in degrees.
    Quaternion(float x_, float y_, float z_) noexcept { FromEulerAngles(x_, y_, z_); }
    /// Rotation from Euler angles in degrees held in a vector.
    explicit Quaternion(const Vector3& angles) noexcept { FromEulerAngles(angles.x, angles.y, angles.z); }
    /// Shortest rotation from one direction to another.
    Quaternion(const Vector3& start, const Vector3& end) noexcept { FromRotationTo(start, end); }
    /// Rotation whose axes are the three vectors.
    Quaternion(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis) noexcept
    {
        FromAxes(xAxis, yAxis, zAxis);
    }
    explicit Quaternion(const Matrix3& matrix) noexcept { FromRotationMatrix(matrix); }

    Quaternion& operator+=(const Quaternion& rhs)
    {
        w += rhs.w;
        x += rhs.x;
        y += rhs.y;
        z += rhs.z;
        return *this;
    }

    bool operator==(const Quaternion& rhs) const { return w == rhs.w && x == rhs.x && y == rhs.y && z == rhs.z; }
    bool operator!=(const Quaternion& rhs) const { return !(*this == rhs); }

    Quaternion operator*(float rhs) const { return Quaternion(w * rhs, x * rhs, y * rhs, z * rhs); }
    Quaternion operator-() const { return Quaternion(-w, -x, -y, -z); }
    Quaternion operator+(const Quaternion& rhs) const { return Quaternion(w + rhs.w, x + rhs.x, y + rhs.y, z + rhs.z); }
    Quaternion operator-(const Quaternion& rhs) const { return Quaternion(w - rhs.w, x - rhs.x, y - rhs.y, z - rhs.z); }

    /// Hamilton product: the rotation rhs followed by this one.
    Quaternion operator*(const Quaternion& rhs) const
    {
        return Quaternion(w * rhs.w - x * rhs.x - y * rhs.y - z * rhs.z, w * rhs.x + x * rhs.w + y * rhs.z - z * rhs.y,
            w * rhs.y + y * rhs.w + z * rhs.x - x * rhs.z, w * rhs.z + z * rhs.w + x * rhs.y - y * rhs.x);
    }

    /// Rotate a vector.
    Vector3 operator*(const Vector3& rhs) const
    {
        Vector3 qVec(x, y, z);
        Vector3 cross1(qVec.CrossProduct(rhs));
        Vector3 cross2(qVec.CrossProduct(cross1));
        return rhs + 2.0f * (cross1 * w + cross2);
    }

    void FromAngleAxis(float angle, const Vector3& axis);
    /// Euler angles in degrees, applied roll (z) first, then pitch (x), then yaw (y).
    void FromEulerAngles(float x_, float y_, float z_);
    void FromRotationTo(const Vector3& start, const Vector3& end);
    void FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis);
    void FromRotationMatrix(const Matrix3& matrix);
    /// Rotation whose +z axis points along direction. Returns false and changes nothing when no
    /// valid rotation results (NaN or infinite input).
    bool FromLookRotation(const Vector3& direction, const Vector3& up = Vector3::UP);

    /// Scale to unit length; zero, NaN and almost-unit quaternions stay as they are.
    void Normalize()
    {
        float lenSquared = LengthSquared();
        if (!Morvek::Equals(lenSquared, 1.0f) && lenSquared > 0.0f)
        {
            float invLen = 1.0f / Sqrt(lenSquared);
            w *= invLen;
            x *= invLen;
            y *= invLen;
            z *= invLen;
        }
    }

    Quaternion Normalized() const
    {
        Quaternion ret(*this);
        ret.Normalize();
        return ret;
    }

    Quaternion Inverse() const;
    float LengthSquared() const { return w * w + x * x + y * y + z * z; }
    float DotProduct(const Quaternion& rhs) const { return w * rhs.w + x * rhs.x + y * rhs.y + z * rhs.z; }
    bool Equals(const Quaternion& rhs) const
    {
        return Morvek::Equals(w, rhs.w) && Morvek::Equals(x, rhs.x) && Morvek::Equals(y, rhs.y) &&
            Morvek::Equals(z, rhs.z);
    }
    bool IsNaN() const { return Morvek::IsNaN(w) || Morvek::IsNaN(x) || Morvek::IsNaN(y) || Morvek::IsNaN(z); }
    Quaternion Conjugate() const { return Quaternion(w, -x, -y, -z); }

    /// Euler angles (pitch, yaw, roll) in degrees.
    Vector3 EulerAngles() const;
    float YawAngle() const { return EulerAngles().y; }
    float PitchAngle() const { return EulerAngles().x; }
    float RollAngle() const { return EulerAngles().z; }

    Matrix3 RotationMatrix() const
    {
        return Matrix3(1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y - 2.0f * w * z, 2.0f * x * z + 2.0f * w * y,
            2.0f * x * y + 2.0f * w * z, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z - 2.0f * w * x,
            2.0f * x * z - 2.0f * w * y, 2.0f * y * z + 2.0f * w * x, 1.0f - 2.0f * x * x - 2.0f * y * y);
    }

    /// Spherical interpolation, always the shorter way; not normalised afterwards.
    Quaternion Slerp(Quaternion rhs, float t) const;
    /// Normalised linear interpolation.
    Quaternion Nlerp(Quaternion rhs, float t, bool shortestPath = false) const;

    /// Values as an array (w, x, y, z).
    const float* Data() const { return &w; }
    /// Text form "w x y z".
    String ToString() const;

    float w;
    float x;
    float y;
    float z;

    static const Quaternion IDENTITY;
};

static_assert(std::is_trivially_copyable_v<Quaternion> && std::is_standard_layout_v<Quaternion>);
static_assert(sizeof(Quaternion) == 4 * sizeof(float));

}
