/*
 * Builds rotation quaternions from an angle and axis, Euler angles, a pair of directions, three
 * axes or a rotation matrix, and derives inverses, Euler angles, interpolations and text from
 * them. FromAxes and FromLookRotation both end in FromRotationMatrix, and FromRotationTo falls
 * back to FromAngleAxis when the directions are opposite. Angles passed in and returned are in
 * degrees.
 */
#include <Morvek/Foundation/Quaternion.h>

#include <Morvek/Foundation/String.h>

namespace Morvek
{

const Quaternion Quaternion::IDENTITY;

void Quaternion::FromAngleAxis(float angle, const Vector3& axis)
{
    Vector3 normAxis = axis.Normalized();
    // A quaternion holds the cosine and sine of half the turn, so the angle is halved while being
    // converted to radians; 180 degrees gives w = 0 and the unit axis in x, y, z.
    angle *= M_DEGTORAD_2;
    float sinAngle = std::sin(angle);
    float cosAngle = std::cos(angle);

    w = cosAngle;
    x = normAxis.x * sinAngle;
    y = normAxis.y * sinAngle;
    z = normAxis.z * sinAngle;
}

void Quaternion::FromEulerAngles(float x_, float y_, float z_)
{
    // Roll about z first, then pitch about x, then yaw about y.
    x_ *= M_DEGTORAD_2;
    y_ *= M_DEGTORAD_2;
    z_ *= M_DEGTORAD_2;
    float sinX = std::sin(x_);
    float cosX = std::cos(x_);
    float sinY = std::sin(y_);
    float cosY = std::cos(y_);
    float sinZ = std::sin(z_);
    float cosZ = std::cos(z_);

    // This is the expanded product of the three half-angle rotations in the yaw, pitch, roll order
    // noted above.
    w = cosY * cosX * cosZ + sinY * sinX * sinZ;
    x = cosY * sinX * cosZ + sinY * cosX * sinZ;
    y = sinY * cosX * cosZ - cosY * sinX * sinZ;
    z = cosY * cosX * sinZ - sinY * sinX * cosZ;
}

void Quaternion::FromRotationTo(const Vector3& start, const Vector3& end)
{
    Vector3 normStart = start.Normalized();
    Vector3 normEnd = end.Normalized();
    float d = normStart.DotProduct(normEnd);

    // Near -1 the cross product vanishes and s goes to zero, so invS would blow up; such pairs
    // take the half-turn branch instead.
    if (d > -0.999999f)
    {
        Vector3 c = normStart.CrossProduct(normEnd);
        // 1 + cos of the angle equals twice the squared cosine of half of it, so s is twice that
        // half cosine and c / s has the length of the half-angle sine. For start (1,0,0) and end
        // (0,1,0): d = 0, s = 1.414, c = (0,0,1), giving z = w = 0.707, a quarter turn about z.
        float s = Sqrt((1.0f + d) * 2.0f);
        float invS = 1.0f / s;

        x = c.x * invS;
        y = c.y * invS;
        z = c.z * invS;
        w = 0.5f * s;
    }
    else
    {
        // Opposite directions: turn half way round any axis perpendicular to start.
        Vector3 axis = Vector3::RIGHT.CrossProduct(normStart);
        // A start lying along RIGHT gives a near-zero cross product, so UP supplies the
        // perpendicular instead.
        if (axis.Length() < M_EPSILON)
            axis = Vector3::UP.CrossProduct(normStart);

        FromAngleAxis(180.0f, axis);
    }
}

void Quaternion::FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis)
{
    // Each given axis becomes one column of the matrix.
    Matrix3 matrix(xAxis.x, yAxis.x, zAxis.x, xAxis.y, yAxis.y, zAxis.y, xAxis.z, yAxis.z, zAxis.z);
    FromRotationMatrix(matrix);
}

void Quaternion::FromRotationMatrix(const Matrix3& matrix)
{
    float t = matrix.m00 + matrix.m11 + matrix.m22;

    // With a positive trace the square root argument exceeds 1. Otherwise the branch with the
    // largest diagonal element is taken so the argument stays well above zero. Identity: t = 3,
    // invS = 0.25, w = 1.
    if (t > 0.0f)
    {
        float invS = 0.5f / Sqrt(1.0f + t);

        x = (matrix.m21 - matrix.m12) * invS;
        y = (matrix.m02 - matrix.m20) * invS;
        z = (matrix.m10 - matrix.m01) * invS;
        w = 0.25f / invS;
    }
    else if (matrix.m00 > matrix.m11 && matrix.m00 > matrix.m22)
    {
        float invS = 0.5f / Sqrt(1.0f + matrix.m00 - matrix.m11 - matrix.m22);

        x = 0.25f / invS;
        y = (matrix.m01 + matrix.m10) * invS;
        z = (matrix.m20 + matrix.m02) * invS;
        w = (matrix.m21 - matrix.m12) * invS;
    }
    else if (matrix.m11 > matrix.m22)
    {
        float invS = 0.5f / Sqrt(1.0f + matrix.m11 - matrix.m00 - matrix.m22);

        x = (matrix.m01 + matrix.m10) * invS;
        y = 0.25f / invS;
        z = (matrix.m12 + matrix.m21) * invS;
        w = (matrix.m02 - matrix.m20) * invS;
    }
    else
    {
        float invS = 0.5f / Sqrt(1.0f + matrix.m22 - matrix.m00 - matrix.m11);

        x = (matrix.m02 + matrix.m20) * invS;
        y = (matrix.m12 + matrix.m21) * invS;
        z = 0.25f / invS;
        w = (matrix.m10 - matrix.m01) * invS;
    }
}

bool Quaternion::FromLookRotation(const Vector3& direction, const Vector3& up)
{
    Quaternion ret;
    Vector3 forward = direction.Normalized();

    Vector3 v = forward.CrossProduct(up);
    v.Normalize();
    Vector3 newUp = v.CrossProduct(forward);
    Vector3 right = newUp.CrossProduct(forward);
    // ret is built apart from *this, so a NaN result is thrown away and the quaternion keeps its
    // old value.
    ret.FromAxes(right, newUp, forward);

    if (ret.IsNaN())
        return false;

    *this = ret;
    return true;
}

Quaternion Quaternion::Inverse() const
{
    // A unit quaternion's inverse is its conjugate; for other lengths the conjugate is divided by
    // the squared length, and a length too small to divide by yields IDENTITY.
    float lenSquared = LengthSquared();
    if (lenSquared == 1.0f)
        return Conjugate();
    else if (lenSquared >= M_EPSILON)
        return Conjugate() * (1.0f / lenSquared);
    else
        return IDENTITY;
}

Vector3 Quaternion::EulerAngles() const
{
    // Close to straight up or down yaw and roll cannot be told apart: fold everything into roll.
    float check = 2.0f * (w * x - y * z);

    if (check < -0.995f)
    {
        return Vector3(-90.0f, 0.0f, -std::atan2(2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) * M_RADTODEG);
    }
    else if (check > 0.995f)
    {
        return Vector3(90.0f, 0.0f, std::atan2(2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) * M_RADTODEG);
    }
    else
    {
        return Vector3(std::asin(check) * M_RADTODEG,
            std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y)) * M_RADTODEG,
            std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z)) * M_RADTODEG);
    }
}

Quaternion Quaternion::Slerp(Quaternion rhs, float t) const
{
    float cosAngle = DotProduct(rhs);
    // Always interpolate the shorter way.
    if (cosAngle < 0.0f)
    {
        // q and -q are the same rotation; flipping rhs makes the dot product non-negative, so the
        // arc is at most a quarter turn in quaternion space.
        cosAngle = -cosAngle;
        rhs = -rhs;
    }

    float angle = std::acos(cosAngle);
    float sinAngle = std::sin(angle);
    float t1, t2;

    // For nearly equal quaternions the sine tends to zero and the division loses precision, so
    // plain linear weights are used.
    if (sinAngle > 0.001f)
    {
        float invSinAngle = 1.0f / sinAngle;
        t1 = std::sin((1.0f - t) * angle) * invSinAngle;
        t2 = std::sin(t * angle) * invSinAngle;
    }
    else
    {
        t1 = 1.0f - t;
        t2 = t;
    }

    return *this * t1 + rhs * t2;
}

Quaternion Quaternion::Nlerp(Quaternion rhs, float t, bool shortestPath) const
{
    Quaternion result;
    float fCos = DotProduct(rhs);
    // Only with shortestPath is rhs negated for a negative dot product; the blend is renormalised
    // either way.
    if (fCos < 0.0f && shortestPath)
        result = (*this) + (((-rhs) - (*this)) * t);
    else
        result = (*this) + ((rhs - (*this)) * t);
    result.Normalize();
    return result;
}

// Data() starts at w, so the text lists w, x, y, z in that order.
String Quaternion::ToString() const { return FloatsToString(Data(), 4); }

}
