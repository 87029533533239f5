// 3x3 matrix: rotation and scale.
#pragma once

#include <Morvek/Foundation/Vector3.h>

namespace Morvek
{

/// Row-major 3x3 matrix multiplying column vectors.
class Matrix3
{
public:
    // Element tables keep their rows together.
    // clang-format off
    constexpr Matrix3() noexcept :
        m00(1.0f), m01(0.0f), m02(0.0f), m10(0.0f), m11(1.0f), m12(0.0f), m20(0.0f), m21(0.0f), m22(1.0f)
    {
    }
    // Arguments run row by row, so v12 lands in row 1, column 2.
    constexpr Matrix3(float v00, float v01, float v02, float v10, float v11, float v12, float v20, float v21,
        float v22) noexcept :
        m00(v00), m01(v01), m02(v02), m10(v10), m11(v11), m12(v12), m20(v20), m21(v21), m22(v22)
    {
    }
    /// Construct from nine values, row by row.
    explicit Matrix3(const float* data) noexcept :
        m00(data[0]), m01(data[1]), m02(data[2]), m10(data[3]), m11(data[4]), m12(data[5]), m20(data[6]),
        m21(data[7]), m22(data[8])
    {
    }
    // clang-format on

    bool operator==(const Matrix3& rhs) const;
    bool operator!=(const Matrix3& rhs) const { return !(*this == rhs); }

    // Row i dotted with rhs; e.g. diag(2,3,4) maps (1,1,1) to (2,3,4).
    Vector3 operator*(const Vector3& rhs) const
    {
        return Vector3(m00 * rhs.x + m01 * rhs.y + m02 * rhs.z, m10 * rhs.x + m11 * rhs.y + m12 * rhs.z,
            m20 * rhs.x + m21 * rhs.y + m22 * rhs.z);
    }

    Matrix3 operator+(const Matrix3& rhs) const
    {
        return Matrix3(m00 + rhs.m00, m01 + rhs.m01, m02 + rhs.m02, m10 + rhs.m10, m11 + rhs.m11, m12 + rhs.m12,
            m20 + rhs.m20, m21 + rhs.m21, m22 + rhs.m22);
    }

    Matrix3 operator-(const Matrix3& rhs) const
    {
        return Matrix3(m00 - rhs.m00, m01 - rhs.m01, m02 - rhs.m02, m10 - rhs.m10, m11 - rhs.m11, m12 - rhs.m12,
            m20 - rhs.m20, m21 - rhs.m21, m22 - rhs.m22);
    }

    Matrix3 operator*(float rhs) const
    {
        return Matrix3(m00 * rhs, m01 * rhs, m02 * rhs, m10 * rhs, m11 * rhs, m12 * rhs, m20 * rhs, m21 * rhs,
            m22 * rhs);
    }

    // Element ij is row i of this dotted with column j of rhs, so (A * B) * v applies B first,
    // then A.
    Matrix3 operator*(const Matrix3& rhs) const
    {
        return Matrix3(m00 * rhs.m00 + m01 * rhs.m10 + m02 * rhs.m20, m00 * rhs.m01 + m01 * rhs.m11 + m02 * rhs.m21,
            m00 * rhs.m02 + m01 * rhs.m12 + m02 * rhs.m22, m10 * rhs.m00 + m11 * rhs.m10 + m12 * rhs.m20,
            m10 * rhs.m01 + m11 * rhs.m11 + m12 * rhs.m21, m10 * rhs.m02 + m11 * rhs.m12 + m12 * rhs.m22,
            m20 * rhs.m00 + m21 * rhs.m10 + m22 * rhs.m20, m20 * rhs.m01 + m21 * rhs.m11 + m22 * rhs.m21,
            m20 * rhs.m02 + m21 * rhs.m12 + m22 * rhs.m22);
    }

    /// Write the diagonal only.
    void SetScale(const Vector3& scale)
    {
        // Off-diagonal elements keep their values.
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

    /// Lengths of the three columns.
    Vector3 Scale() const
    {
        // Column j is the image of axis j, so its length is the scale along it; e.g. diag(2,3,4)
        // gives (2,3,4), and a rotation applied on the left leaves these lengths unchanged.
        return Vector3(Sqrt(m00 * m00 + m10 * m10 + m20 * m20), Sqrt(m01 * m01 + m11 * m11 + m21 * m21),
            Sqrt(m02 * m02 + m12 * m12 + m22 * m22));
    }

    // Rows become columns; for a pure rotation this equals the inverse.
    Matrix3 Transpose() const { return Matrix3(m00, m10, m20, m01, m11, m21, m02, m12, m22); }

    /// Copy with column j multiplied by scale component j.
    Matrix3 Scaled(const Vector3& scale) const
    {
        // Equal to this * diag(scale): columns are scaled, not rows. RotationMatrix passes
        // reciprocal column lengths here to normalise the columns.
        return Matrix3(m00 * scale.x, m01 * scale.y, m02 * scale.z, m10 * scale.x, m11 * scale.y, m12 * scale.z,
            m20 * scale.x, m21 * scale.y, m22 * scale.z);
    }

    bool Equals(const Matrix3& rhs) const;
    /// Adjugate over determinant; a singular matrix is not detected.
    Matrix3 Inverse() const;

    /// Elements as an array, row by row.
    const float* Data() const { return &m00; }
    /// Nine numbers row by row.
    String ToString() const;

    // Declared in row order; Data() and the pointer constructor rely on this order.
    float m00;
    float m01;
    float m02;
    float m10;
    float m11;
    float m12;
    float m20;
    float m21;
    float m22;

    static const Matrix3 ZERO;
    static const Matrix3 IDENTITY;
};

// A scalar on the left gives the same result as on the right.
inline Matrix3 operator*(float lhs, const Matrix3& rhs) { return rhs * lhs; }

// These back the array view: Data() reads the nine fields as one float array, which needs standard
// layout and no padding.
static_assert(std::is_trivially_copyable_v<Matrix3> && std::is_standard_layout_v<Matrix3>);
static_assert(sizeof(Matrix3) == 9 * sizeof(float));

}
