// Ray of an origin and a direction, with hit distances to planes, shapes and triangles.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Vector3.h>

namespace Morvek
{

class Frustum;
class Matrix3x4;
class Plane;
class Sphere;

/// Half-line from an origin along a unit direction. Hit tests return the distance to the first hit along the
/// direction, or M_INFINITY when there is none.
class Ray
{
public:
    Ray() = default;
    Ray(const Vector3& origin, const Vector3& direction) noexcept { Define(origin, direction); }

    bool operator==(const Ray& rhs) const { return origin == rhs.origin && direction == rhs.direction; }
    bool operator!=(const Ray& rhs) const { return !(*this == rhs); }

    void Define(const Vector3& origin, const Vector3& direction)
    {
        this->origin = origin;
        this->direction = direction.Normalized();
    }

    /// The point of the line nearest to a point; may lie behind the origin.
    Vector3 Project(const Vector3& point) const
    {
        const Vector3 offset = point - origin;
        return origin + direction * offset.DotProduct(direction);
    }

    float Distance(const Vector3& point) const { return (point - Project(point)).Length(); }

    /// The point of this line nearest to the other line; the origin when the two are parallel.
    Vector3 ClosestPoint(const Ray& ray) const;

    float HitDistance(const Plane& plane) const;

    /// 0 when the origin is inside the box (faces included); M_INFINITY for an undefined box.
    float HitDistance(const BoundingBox& box) const
    {
        if (!box.defined)
            return M_INFINITY;
        if (box.IsInside(origin) != OUTSIDE)
            return 0.0f;

        float dist = M_INFINITY;
        // Only the faces the origin lies outside of, and that the ray moves towards, can be entered
        if (origin.x < box.min.x && direction.x > 0.0f)
            dist = TryFace(box.min.x - origin.x, direction.x, origin.y, direction.y, box.min.y, box.max.y, origin.z,
                direction.z, box.min.z, box.max.z, dist);
        if (origin.x > box.max.x && direction.x < 0.0f)
            dist = TryFace(box.max.x - origin.x, direction.x, origin.y, direction.y, box.min.y, box.max.y, origin.z,
                direction.z, box.min.z, box.max.z, dist);
        if (origin.y < box.min.y && direction.y > 0.0f)
            dist = TryFace(box.min.y - origin.y, direction.y, origin.x, direction.x, box.min.x, box.max.x, origin.z,
                direction.z, box.min.z, box.max.z, dist);
        if (origin.y > box.max.y && direction.y < 0.0f)
            dist = TryFace(box.max.y - origin.y, direction.y, origin.x, direction.x, box.min.x, box.max.x, origin.z,
                direction.z, box.min.z, box.max.z, dist);
        if (origin.z < box.min.z && direction.z > 0.0f)
            dist = TryFace(box.min.z - origin.z, direction.z, origin.x, direction.x, box.min.x, box.max.x, origin.y,
                direction.y, box.min.y, box.max.y, dist);
        if (origin.z > box.max.z && direction.z < 0.0f)
            dist = TryFace(box.max.z - origin.z, direction.z, origin.x, direction.x, box.min.x, box.max.x, origin.y,
                direction.y, box.min.y, box.max.y, dist);
        return dist;
    }

    /// With solidInside, an origin inside the frustum gives 0; otherwise the distance to its boundary.
    float HitDistance(const Frustum& frustum, bool solidInside = true) const;
    /// 0 when the origin is inside or on the sphere.
    float HitDistance(const Sphere& sphere) const;
    /// One triangle, front face only (a -> b -> c winding seen from the ray); outNormal receives the
    /// unnormalised face normal on a hit.
    float HitDistance(const Vector3& v0, const Vector3& v1, const Vector3& v2, Vector3* outNormal = nullptr) const;

    /// Nearest hit over indexed triangles. Indices are 16-bit when indexSize is 2, else 32-bit; a trailing
    /// incomplete triangle is ignored, and so is every triangle with an index at or beyond vertexCount.
    /// outNormal receives the nearest hit triangle's normal.
    float HitDistance(const void* vertexData, unsigned vertexStride, const void* indexData, unsigned indexSize,
        unsigned indexStart, unsigned indexCount, Vector3* outNormal = nullptr,
        unsigned vertexCount = M_MAX_UNSIGNED) const;
    /// Nearest hit over the unindexed triangle list of vertices vertexStart .. vertexStart + vertexCount - 1.
    float HitDistance(const void* vertexData, unsigned vertexStride, unsigned vertexStart, unsigned vertexCount,
        Vector3* outNormal = nullptr) const;

    /// Whether the origin lies inside closed triangle data: the nearest surface is seen from behind.
    bool OriginInsideGeometry(const void* vertexData, unsigned vertexStride, const void* indexData, unsigned indexSize,
        unsigned indexStart, unsigned indexCount, unsigned vertexCount = M_MAX_UNSIGNED) const;
    bool OriginInsideGeometry(const void* vertexData, unsigned vertexStride, unsigned vertexStart,
        unsigned vertexCount) const;

    /// Origin transformed as a point, direction as a vector (not renormalised).
    Ray Transformed(const Matrix3x4& transform) const;

    Vector3 origin;
    Vector3 direction;

private:
    /// Hit of one box face: accepted when nearer than dist and inside the face's other two extents.
    static float TryFace(float offset, float dirAxis, float o1, float d1, float min1, float max1, float o2, float d2,
        float min2, float max2, float dist)
    {
        const float t = offset / dirAxis;
        const float p1 = o1 + d1 * t;
        const float p2 = o2 + d2 * t;
        return (t < dist && p1 >= min1 && p1 <= max1 && p2 >= min2 && p2 <= max2) ? t : dist;
    }
};

}
