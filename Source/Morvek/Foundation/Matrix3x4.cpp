/*
 * Out-of-line members of Matrix3x4, an affine transform kept as three rows of four with an implied
 * fourth row 0 0 0 1. Arithmetic with scalars and other Matrix3x4 values works element by element
 * on the twelve fields, while the Matrix4 product and Inverse rely on the implied row.
 * RotationMatrix and Decompose both divide the upper-left 3x3 by its column lengths, and Decompose
 * also reads the translation from the fourth column.
 */
#include <Morvek/Foundation/Matrix3x4.h>

#include <Morvek/Foundation/String.h>

namespace Morvek
{

const Matrix3x4 Matrix3x4::ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
const Matrix3x4 Matrix3x4::IDENTITY;

bool Matrix3x4::operator==(const Matrix3x4& rhs) const
{
    const float* lhsData = Data();
    const float* rhsData = rhs.Data();
    // Twelve elements read through Data() in row order; exact comparison, so a NaN element never
    // matches.
    for (unsigned i = 0; i < 12; ++i)
    {
        if (lhsData[i] != rhsData[i])
            return false;
    }
    return true;
}

bool Matrix3x4::Equals(const Matrix3x4& rhs) const
{
    const float* lhsData = Data();
    const float* rhsData = rhs.Data();
    for (unsigned i = 0; i < 12; ++i)
    {
        if (!Morvek::Equals(lhsData[i], rhsData[i]))
            return false;
    }
    return true;
}

Matrix3x4 Matrix3x4::operator+(const Matrix3x4& rhs) const
{
    return Matrix3x4(m00 + rhs.m00, m01 + rhs.m01, m02 + rhs.m02, m03 + rhs.m03, m10 + rhs.m10, m11 + rhs.m11,
        m12 + rhs.m12, m13 + rhs.m13, m20 + rhs.m20, m21 + rhs.m21, m22 + rhs.m22, m23 + rhs.m23);
}

Matrix3x4 Matrix3x4::operator-(const Matrix3x4& rhs) const
{
    return Matrix3x4(m00 - rhs.m00, m01 - rhs.m01, m02 - rhs.m02, m03 - rhs.m03, m10 - rhs.m10, m11 - rhs.m11,
        m12 - rhs.m12, m13 - rhs.m13, m20 - rhs.m20, m21 - rhs.m21, m22 - rhs.m22, m23 - rhs.m23);
}

Matrix3x4 Matrix3x4::operator*(float rhs) const
{
    return Matrix3x4(m00 * rhs, m01 * rhs, m02 * rhs, m03 * rhs, m10 * rhs, m11 * rhs, m12 * rhs, m13 * rhs, m20 * rhs,
        m21 * rhs, m22 * rhs, m23 * rhs);
}

// The implied bottom row 0 0 0 1 times rhs is rhs's own bottom row, which the last four arguments
// copy.
Matrix4 Matrix3x4::operator*(const Matrix4& rhs) const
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
        m20 * rhs.m03 + m21 * rhs.m13 + m22 * rhs.m23 + m23 * rhs.m33, rhs.m30, rhs.m31, rhs.m32, rhs.m33);
}

Matrix3 Matrix3x4::RotationMatrix() const
{
    // Reciprocal column lengths; a zero-length column gives infinity and non-finite elements.
    Vector3 invScale(1.0f / Sqrt(m00 * m00 + m10 * m10 + m20 * m20), 1.0f / Sqrt(m01 * m01 + m11 * m11 + m21 * m21),
        1.0f / Sqrt(m02 * m02 + m12 * m12 + m22 * m22));
    return ToMatrix3().Scaled(invScale);
}

void Matrix3x4::Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale) const
{
    translation = Translation();
    scale = Scale();
    // Column lengths are never negative, so any reflection stays in the 3x3 handed to Quaternion.
    Vector3 invScale(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z);
    rotation = Quaternion(ToMatrix3().Scaled(invScale));
}

Matrix3x4 Matrix3x4::Inverse() const
{
    float det =
        m00 * m11 * m22 + m10 * m21 * m02 + m20 * m01 * m12 - m20 * m11 * m02 - m10 * m01 * m22 - m00 * m21 * m12;
    // Same determinant and adjugate as Matrix3::Inverse; a zero determinant is not detected.
    float invDet = 1.0f / det;
    Matrix3x4 ret;

    ret.m00 = (m11 * m22 - m21 * m12) * invDet;
    ret.m01 = -(m01 * m22 - m21 * m02) * invDet;
    ret.m02 = (m01 * m12 - m11 * m02) * invDet;
    // Inverse translation is -(R^-1 t): row 0 of the inverted 3x3, already stored in ret, dotted
    // with the old translation. E.g. a pure translation (5,0,0) gives m03 = -5.
    ret.m03 = -(m03 * ret.m00 + m13 * ret.m01 + m23 * ret.m02);
    ret.m10 = -(m10 * m22 - m20 * m12) * invDet;
    ret.m11 = (m00 * m22 - m20 * m02) * invDet;
    ret.m12 = -(m00 * m12 - m10 * m02) * invDet;
    ret.m13 = -(m03 * ret.m10 + m13 * ret.m11 + m23 * ret.m12);
    ret.m20 = (m10 * m21 - m20 * m11) * invDet;
    ret.m21 = -(m00 * m21 - m20 * m01) * invDet;
    ret.m22 = (m00 * m11 - m10 * m01) * invDet;
    ret.m23 = -(m03 * ret.m20 + m13 * ret.m21 + m23 * ret.m22);

    return ret;
}

String Matrix3x4::ToString() const { return FloatsToString(Data(), 12); }

}
