/*
 * Out-of-line parts of Matrix3: the ZERO and IDENTITY constants, exact and tolerant comparison,
 * the inverse and the text form. Both comparisons walk the nine floats through Data() in row
 * order, which the header's size assertion supports.
 */
#include <Morvek/Foundation/Matrix3.h>

#include <Morvek/Foundation/String.h>

namespace Morvek
{

const Matrix3 Matrix3::ZERO(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
// The default constructor yields the identity.
const Matrix3 Matrix3::IDENTITY;

bool Matrix3::operator==(const Matrix3& rhs) const
{
    const float* lhsData = Data();
    const float* rhsData = rhs.Data();
    for (unsigned i = 0; i < 9; ++i)
    {
        // Plain float inequality: a NaN element makes a matrix unequal even to itself, while 0 and
        // -0 compare equal.
        if (lhsData[i] != rhsData[i])
            return false;
    }
    return true;
}

bool Matrix3::Equals(const Matrix3& rhs) const
{
    const float* lhsData = Data();
    const float* rhsData = rhs.Data();
    for (unsigned i = 0; i < 9; ++i)
    {
        // The tolerance is absolute, M_EPSILON per element, not relative to the elements' size.
        if (!Morvek::Equals(lhsData[i], rhsData[i]))
            return false;
    }
    return true;
}

Matrix3 Matrix3::Inverse() const
{
    float det =
        m00 * m11 * m22 + m10 * m21 * m02 + m20 * m01 * m12 - m20 * m11 * m02 - m10 * m01 * m22 - m00 * m21 * m12;
    // A zero determinant gives an infinite invDet and non-finite elements.
    float invDet = 1.0f / det;

    return Matrix3((m11 * m22 - m21 * m12) * invDet, -(m01 * m22 - m21 * m02) * invDet,
        (m01 * m12 - m11 * m02) * invDet, -(m10 * m22 - m20 * m12) * invDet, (m00 * m22 - m20 * m02) * invDet,
        -(m00 * m12 - m10 * m02) * invDet, (m10 * m21 - m20 * m11) * invDet, -(m00 * m21 - m20 * m01) * invDet,
        (m00 * m11 - m10 * m01) * invDet);
}

String Matrix3::ToString() const { return FloatsToString(Data(), 9); }

}
