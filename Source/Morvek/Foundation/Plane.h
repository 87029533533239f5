// Plane as a normal and a distance, with distances, projections, reflections and transforms.
#pragma once

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Foundation/Vector4.h>

namespace Morvek
{

class Matrix3;
class Matrix4;

/// Plane of the points p with normal . p + d = 0; positive distances lie on the side the normal points to.
class Plane
{
public:
    Plane() noexcept : d(0.0f) {}
    Plane(const Vector3& v0, const Vector3& v1, const Vector3& v2) noexcept { Define(v0, v1, v2); }
    Plane(const Vector3& normal, const Vector3& point) noexcept { Define(normal, point); }
    explicit Plane(const Vector4& plane) noexcept { Define(plane); }

    /// Define from three points; the normal follows the winding v0 -> v1 -> v2.
    void Define(const Vector3& v0, const Vector3& v1, const Vector3& v2)
    {
        Define((v1 - v0).CrossProduct(v2 - v0), v0);
    }

    /// Define from a normal (normalised here) and a point on the plane.
    void Define(const Vector3& normal, const Vector3& point)
    {
        this->normal = normal.Normalized();
        absNormal = AbsOf(this->normal);
        d = -this->normal.DotProduct(point);
    }

    /// Define from (nx, ny, nz, d); the normal is kept as given.
    void Define(const Vector4& plane)
    {
        normal = Vector3(plane.x, plane.y, plane.z);
        absNormal = AbsOf(normal);
        d = plane.w;
    }

    void Transform(const Matrix3& transform);
    void Transform(const Matrix3x4& transform);
    void Transform(const Matrix4& transform);

    Vector3 Project(const Vector3& point) const { return point - normal * (normal.DotProduct(point) + d); }
    float Distance(const Vector3& point) const { return normal.DotProduct(point) + d; }
    Vector3 Reflect(const Vector3& direction) const
    {
        return direction - normal * (2.0f * normal.DotProduct(direction));
    }

    Matrix3x4 ReflectionMatrix() const;
    Plane Transformed(const Matrix3& transform) const;
    Plane Transformed(const Matrix3x4& transform) const;
    Plane Transformed(const Matrix4& transform) const;

    Vector4 ToVector4() const { return Vector4(normal.x, normal.y, normal.z, d); }

    Vector3 normal;
    /// Componentwise absolute normal, kept for the box tests of frustums.
    Vector3 absNormal;
    float d;

    /// Plane through the origin facing +y.
    static const Plane UP;

private:
    static Vector3 AbsOf(const Vector3& v)
    {
        return Vector3(v.x < 0.0f ? -v.x : v.x, v.y < 0.0f ? -v.y : v.y, v.z < 0.0f ? -v.z : v.z);
    }
};

}
