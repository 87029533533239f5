/*
 * Out-of-line members of Matrix4: constants, comparison, element-wise arithmetic, the product with
 * an affine Matrix3x4, rotation access, decomposition and the general inverse. RotationMatrix and
 * Decompose take scale as the lengths of the upper-left columns and divide it out before building
 * the rotation. Inverse handles any 4x4 through cofactors.
 */
#include <Morvek/Foundation/Matrix4.h>

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/String.h>

namespace Morvek
{

const Matrix4 Matrix4::ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f);
const Matrix4 Matrix4::IDENTITY;

bool Matrix4::operator==(const Matrix4& rhs) const
{
    const float* lhsData = Data();
    const float* rhsData = rhs.Data();
    for (unsigned i = 0; i < 16; ++i)
    {
        if (lhsData[i] != rhsData[i])
            return false;
    }
    return true;
}

bool Matrix4::Equals(const Matrix4& rhs) const
{
    const float* lhsData = Data();
    const float* rhsData = rhs.Data();
    for (unsigned i = 0; i < 16; ++i)
    {
        if (!Morvek::Equals(lhsData[i], rhsData[i]))
            return false;
    }
    return true;
}

Matrix4 Matrix4::operator+(const Matrix4& rhs) const
{
    return Matrix4(m00 + rhs.m00, m01 + rhs.m01, m02 + rhs.m02, m03 + rhs.m03, m10 + rhs.m10, m11 + rhs.m11,
        m12 + rhs.m12, m13 + rhs.m13, m20 + rhs.m20, m21 + rhs.m21, m22 + rhs.m22, m23 + rhs.m23, m30 + rhs.m30,
        m31 + rhs.m31, m32 + rhs.m32, m33 + rhs.m33);
}

Matrix4 Matrix4::operator-(const Matrix4& rhs) const
{
    return Matrix4(m00 - rhs.m00, m01 - rhs.m01, m02 - rhs.m02, m03 - rhs.m03, m10 - rhs.m10, m11 - rhs.m11,
        m12 - rhs.m12, m13 - rhs.m13, m20 - rhs.m20, m21 - rhs.m21, m22 - rhs.m22, m23 - rhs.m23, m30 - rhs.m30,
        m31 - rhs.m31, m32 - rhs.m32, m33 - rhs.m33);
}

Matrix4 Matrix4::operator*(float rhs) const
{
    return Matrix4(m00 * rhs, m01 * rhs, m02 * rhs, m03 * rhs, m10 * rhs, m11 * rhs, m12 * rhs, m13 * rhs, m20 * rhs,
        m21 * rhs, m22 * rhs, m23 * rhs, m30 * rhs, m31 * rhs, m32 * rhs, m33 * rhs);
}

// rhs has an implied fourth row 0 0 0 1, so only its fourth column gains an extra term: this
// matrix's fourth column added once per row.
Matrix4 Matrix4::operator*(const Matrix3x4& rhs) const
{
    return Matrix4(m00 * rhs.m00 + m01 * rhs.m10 + m02 * rhs.m20, m00 * rhs.m01 + m01 * rhs.m11 + m02 * rhs.m21,
        m00 * rhs.m02 + m01 * rhs.m12 + m02 * rhs.m22, m00 * rhs.m03 + m01 * rhs.m13 + m02 * rhs.m23 + m03,
        m10 * rhs.m00 + m11 * rhs.m10 + m12 * rhs.m20, m10 * rhs.m01 + m11 * rhs.m11 + m12 * rhs.m21,
        m10 * rhs.m02 + m11 * rhs.m12 + m12 * rhs.m22, m10 * rhs.m03 + m11 * rhs.m13 + m12 * rhs.m23 + m13,
        m20 * rhs.m00 + m21 * rhs.m10 + m22 * rhs.m20, m20 * rhs.m01 + m21 * rhs.m11 + m22 * rhs.m21,
        m20 * rhs.m02 + m21 * rhs.m12 + m22 * rhs.m22, m20 * rhs.m03 + m21 * rhs.m13 + m22 * rhs.m23 + m23,
        m30 * rhs.m00 + m31 * rhs.m10 + m32 * rhs.m20, m30 * rhs.m01 + m31 * rhs.m11 + m32 * rhs.m21,
        m30 * rhs.m02 + m31 * rhs.m12 + m32 * rhs.m22, m30 * rhs.m03 + m31 * rhs.m13 + m32 * rhs.m23 + m33);
}

void Matrix4::SetRotation(const Matrix3& rotation)
{
    // Only the upper-left 3x3 changes, so any scale stored there is overwritten; translation and
    // the fourth row keep their values.
    m00 = rotation.m00;
    m01 = rotation.m01;
    m02 = rotation.m02;
    m10 = rotation.m10;
    m11 = rotation.m11;
    m12 = rotation.m12;
    m20 = rotation.m20;
    m21 = rotation.m21;
    m22 = rotation.m22;
}

Matrix3 Matrix4::RotationMatrix() const
{
    // Columns are normalised; e.g. a column (0,2,0) becomes (0,1,0). A zero column yields
    // non-finite values.
    Vector3 invScale(1.0f / Sqrt(m00 * m00 + m10 * m10 + m20 * m20), 1.0f / Sqrt(m01 * m01 + m11 * m11 + m21 * m21),
        1.0f / Sqrt(m02 * m02 + m12 * m12 + m22 * m22));
    return ToMatrix3().Scaled(invScale);
}

Matrix4 Matrix4::Transpose() const
{
    // Swaps rows and columns, which moves the translation into the fourth row.
    return Matrix4(m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33);
}

void Matrix4::Decompose(Vector3& translation, Quaternion& rotation, Vector3& scale) const
{
    translation = Translation();
    scale = Scale();
    Vector3 invScale(1.0f / scale.x, 1.0f / scale.y, 1.0f / scale.z);
    rotation = Quaternion(ToMatrix3().Scaled(invScale));
}

Matrix4 Matrix4::Inverse() const
{
    // Cofactors from 2x2 minors of the lower two rows, then of the upper two.
    float v0 = m20 * m31 - m21 * m30;
    float v1 = m20 * m32 - m22 * m30;
    float v2 = m20 * m33 - m23 * m30;
    float v3 = m21 * m32 - m22 * m31;
    float v4 = m21 * m33 - m23 * m31;
    float v5 = m22 * m33 - m23 * m32;

    // Cofactors of row 0 from the minors v0..v5 of rows 2 and 3, stored transposed: i10 is row 1,
    // column 0 of the inverse.
    float i00 = (v5 * m11 - v4 * m12 + v3 * m13);
    float i10 = -(v5 * m10 - v2 * m12 + v1 * m13);
    float i20 = (v4 * m10 - v2 * m11 + v0 * m13);
    float i30 = -(v3 * m10 - v1 * m11 + v0 * m12);

    // Expansion along row 0. E.g. diag(2,2,2,1): i00 = 2*2 = 4, det = 4*2 = 8, so i00 becomes 0.5.
    float invDet = 1.0f / (i00 * m00 + i10 * m01 + i20 * m02 + i30 * m03);

    // Scaled only after the determinant has used the raw cofactors.
    i00 *= invDet;
    i10 *= invDet;
    i20 *= invDet;
    i30 *= invDet;

    // Column 1 reuses the same minors for the cofactors of row 1.
    float i01 = -(v5 * m01 - v4 * m02 + v3 * m03) * invDet;
    float i11 = (v5 * m00 - v2 * m02 + v1 * m03) * invDet;
    float i21 = -(v4 * m00 - v2 * m01 + v0 * m03) * invDet;
    float i31 = (v3 * m00 - v1 * m01 + v0 * m02) * invDet;

    // Minors of rows 1 and 3 for the cofactors of row 2, which fill column 2.
    v0 = m10 * m31 - m11 * m30;
    v1 = m10 * m32 - m12 * m30;
    v2 = m10 * m33 - m13 * m30;
    v3 = m11 * m32 - m12 * m31;
    v4 = m11 * m33 - m13 * m31;
    v5 = m12 * m33 - m13 * m32;

    float i02 = (v5 * m01 - v4 * m02 + v3 * m03) * invDet;
    float i12 = -(v5 * m00 - v2 * m02 + v1 * m03) * invDet;
    float i22 = (v4 * m00 - v2 * m01 + v0 * m03) * invDet;
    float i32 = -(v3 * m00 - v1 * m01 + v0 * m02) * invDet;

    // Minors of rows 1 and 2 for the cofactors of row 3, which fill column 3.
    v0 = m21 * m10 - m20 * m11;
    v1 = m22 * m10 - m20 * m12;
    v2 = m23 * m10 - m20 * m13;
    v3 = m22 * m11 - m21 * m12;
    v4 = m23 * m11 - m21 * m13;
    v5 = m23 * m12 - m22 * m13;

    float i03 = -(v5 * m01 - v4 * m02 + v3 * m03) * invDet;
    float i13 = (v5 * m00 - v2 * m02 + v1 * m03) * invDet;
    float i23 = -(v4 * m00 - v2 * m01 + v0 * m03) * invDet;
    float i33 = (v3 * m00 - v1 * m01 + v0 * m02) * invDet;

    return Matrix4(i00, i01, i02, i03, i10, i11, i12, i13, i20, i21, i22, i23, i30, i31, i32, i33);
}

String Matrix4::ToString() const { return FloatsToString(Data(), 16); }

}
