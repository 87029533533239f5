// 4x4 matrix: projections and full transforms.
#pragma once

#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Vector4.h>

namespace Morvek
{

class Matrix3x4;

/// Row-major 4x4 matrix multiplying column vectors; the translation is the fourth column.
class Matrix4
{
public:
    // Element tables keep their rows together.
    // clang-format off
    constexpr Matrix4() noexcept :
        m00(1.0f), m01(0.0f), m02(0.0f), m03(0.0f), m10(0.0f), m11(1.0f), m12(0.0f), m13(0.0f), m20(0.0f),
        m21(0.0f), m22(1.0f), m23(0.0f), m30(0.0f), m31(0.0f), m32(0.0f), m33(1.0f)
    {
    }
    /// Upper-left 3x3 from the matrix, other elements 0 and m33 = 1.
    explicit constexpr Matrix4(const Matrix3& matrix) noexcept :
        m00(matrix.m00), m01(matrix.m01), m02(matrix.m02), m03(0.0f), m10(matrix.m10), m11(matrix.m11),
        m12(matrix.m12), m13(0.0f), m20(matrix.m20), m21(matrix.m21), m22(matrix.m22), m23(0.0f), m30(0.0f),
        m31(0.0f), m32(0.0f), m33(1.0f)
    {
    }
    constexpr Matrix4(float v00, float v01, float v02, float v03, float v10, float v11, float v12, float v13,
        float v20, float v21, float v22, float v23, float v30, float v31, float v32, float v33) noexcept :
        m00(v00), m01(v01), m02(v02), m03(v03), m10(v10), m11(v11), m12(v12), m13(v13), m20(v20), m21(v21),
        m22(v22), m23(v23), m30(v30), m31(v31), m32(v32), m33(v33)
    {
    }
    /// Construct from sixteen values, row by row.
    explicit Matrix4(const float* data) noexcept :
        m00(data[0]), m01(data[1]), m02(data[2]), m03(data[3]), m10(data[4]), m11(data[5]), m12(data[6]),
        m13(data[7]), m20(data[8]), m21(data[9]), m22(data[10]), m23(data[11]), m30(data[12]), m31(data[13]),
        m32(data[14]), m33(data[15])
    {
    }
    // clang-format on

    /// Assign a 3x3 matrix as the upper-left part; the rest becomes identity.
    Matrix4& operator=(const Matrix3& rhs)
    {
        *this = Matrix4(rhs);
        return *this;
    }

    bool operator==(const Matrix4& rhs) const;
    bool operator!=(const Matrix4& rhs) const { return !(*this == rhs); }

    /// Projective transform: divides by the resulting w.
    Vector3 operator*(const Vector3& rhs) const
    {
        float invW = 1.0f / (m30 * rhs.x + m31 * rhs.y + m32 * rhs.z + m33);
        return Vector3((m00 * rhs.x + m01 * rhs.y + m02 * rhs.z + m03) * invW,
            (m10 * rhs.x + m11 * rhs.y + m12 * rhs.z + m13) * invW,
            (m20 * rhs.x + m21 * rhs.y + m22 * rhs.z + m23) * invW);
    }

    Vector4 operator*(const Vector4& rhs) const
    {
        return Vector4(m00 * rhs.x + m01 * rhs.y + m02 * rhs.z + m03 * rhs.w,
            m10 * rhs.x + m11 * rhs.y + m12 * rhs.z + m13 * rhs.w,
            m20 * rhs.x + m21 * rhs.y + m22 * rhs.z + m23 * rhs.w,
            m30 * rhs.x + m31 * rhs.y + m32 * rhs.z + m33 * rhs.w);
    }

    Matrix4 operator+(const Matrix4& rhs) const;
    Matrix4 operator-(const Matrix4& rhs) const;
    Matrix4 operator*(float rhs) const;

    Matrix4 operator*(const Matrix4& rhs) const
    {
        return Matrix4(m00 * rhs.m00 + m01 * rhs.m10 + m02 * rhs.m20 + m03 * rhs.m30,
            m00 * rhs.m01 + m01 * rhs.m11 + m02 * rhs.m21 + m03 * rhs.m31,
            m00 * rhs.m02 + m01 * rhs.m12 + m02 * rhs.m22 + m03 * rhs.m32,
            m00 * rhs.m03 + m01 * rhs.m13 + m02 * rhs.m23 + m03 * rhs.m33,
            m10 * rhs.m00 + m11 * rhs.m10 + m12 * rhs.m20 + m13 * rhs.m30,
            m10 * rhs.m01 + m11 * rhs.m11 + m12 * rhs.m21 + m13 * rhs.m31,
            m10 * rhs.m02 + m11 * rhs.m12 + m12 * rhs.m22 + m13 * rhs.m32,
            m10 * rhs.m03 + m11 * rhs.m13 + m12 * rhs.m23 + m13 * rhs.m33,
            m20 * rhs.m00 + m21 * rhs.m10 + m22 * rhs.m20 + m23 * rhs.m30,
            m20 * rhs.m01 + m21 * rhs.m11 + m22 * rhs.m21 + m23 * rhs.m31,
            m20 * rhs.m02 + m21 * rhs.m12 + m22 * rhs.m22 + m23 * rhs.m32,
            m20 * rhs.m03 + m21 * rhs.m13 + m22 * rhs.m23 + m23 * rhs.m33,
            m30 * rhs.m00 + m31 * rhs.m10 + m32 * rhs.m20 + m33 * rhs.m30,
            m30 * rhs.m01 + m31 * rhs.m11 + m32 * rhs.m21 + m33 * rhs.m31,
            m30 * rhs.m02 + m31 * rhs.m12 + m32 * rhs.m22 + m33 * rhs.m32,
            m30 * rhs.m03 + m31 * rhs.m13 + m32 * rhs.m23 + m33 * rhs.m33);
    }

    /// Product with an affine matrix (its implicit fourth row is 0 0 0 1).
    Matrix4 operator*(const Matrix3x4& rhs) const;

    void SetTranslation(const Vector3& translation)
    {
        m03 = translation.x;
        m13 = translation.y;
        m23 = translation.z;
    }
    /// Write the upper-left 3x3.
    void SetRotation(const Matrix3& rotation);
    /// Write m00, m11 and m22 only.
    void SetScale(const Vector3& scale)
    {
        m00 = scale.x;
        m11 = scale.y;
        m22 = scale.z;
    }
    void SetScale(float scale)
    {
        m00 = scale;
        m11 = scale;
        m22 = scale;
    }

    Matrix3 ToMatrix3() const { return Matrix3(m00, m01, m02, m10, m11, m12, m20, m21, m22); }
    /// Upper-left 3x3 with the scale divided out of each column.
    Matrix3 RotationMatrix() const;
    Quaternion Rotation() const { return Quaternion(RotationMatrix()); }
    Vector3 Translation() const { return Vector3(m03, m13, m23); }
    /// Lengths of the three columns of the upper-left 3x3.
    Vector3 Scale() const
    {
        return Vector3(Sqrt(m00 * m00 + m10 * m10 + m20 * m20), Sqrt(m01 * m01 + m11 * m11 + m21 * m21),
            Sqrt(m02 * m02 + m12 * m12 + m22 * m22));
    }

    Matrix4 Transpose() const;
    bool Equals(const Matrix4& rhs) const;
    void Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale) const;
    /// Cofactor inverse; a singular matrix is not detected.
    Matrix4 Inverse() const;

    /// Elements as an array, row by row.
    const float* Data() const { return &m00; }
    /// Sixteen numbers row by row.
    String ToString() const;

    float m00;
    float m01;
    float m02;
    float m03;
    float m10;
    float m11;
    float m12;
    float m13;
    float m20;
    float m21;
    float m22;
    float m23;
    float m30;
    float m31;
    float m32;
    float m33;

    static const Matrix4 ZERO;
    static const Matrix4 IDENTITY;
};

inline Matrix4 operator*(float lhs, const Matrix4& rhs) { return rhs * lhs; }

static_assert(std::is_trivially_copyable_v<Matrix4> && std::is_standard_layout_v<Matrix4>);
static_assert(sizeof(Matrix4) == 16 * sizeof(float));

}
