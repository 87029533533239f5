/*
 * Casts a ray against planes, frustums, spheres, single triangles and triangle meshes in raw
 * vertex and index buffers, and finds the closest point between two rays. The mesh overloads share
 * two walkers that copy positions (three floats at the start of each vertex) and 16- or 32-bit
 * indices out of the byte buffers and hand each triangle to a visitor. HitDistance visitors keep
 * the nearest hit, while InsideTest compares the nearest front and back faces to decide whether
 * the origin is enclosed. Transformed maps the ray into another space.
 */
#include <Morvek/Foundation/Ray.h>

#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/Foundation/Vector4.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Morvek
{

namespace
{

// Vertex and index data come as raw bytes of any alignment: read them by copying.
inline Vector3 ReadPosition(const unsigned char* vertexData, std::size_t vertexStride, std::size_t index)
{
    // The position is the first three floats of the vertex, found at index times stride bytes.
    float position[3];
    std::memcpy(position, vertexData + index * vertexStride, sizeof position);
    return Vector3(position[0], position[1], position[2]);
}

inline unsigned ReadIndex(const unsigned char* indexData, unsigned indexSize, std::size_t position)
{
    // Any indexSize other than 2 is read as a 32-bit index; the offset is the position times the
    // width of the chosen type.
    if (indexSize == sizeof(std::uint16_t))
    {
        std::uint16_t index;
        std::memcpy(&index, indexData + position * sizeof index, sizeof index);
        return index;
    }
    std::uint32_t index;
    std::memcpy(&index, indexData + position * sizeof index, sizeof index);
    return index;
}

/// Calls visit(v0, v1, v2) for every whole indexed triangle whose indices all lie below vertexCount.
template <class Visitor>
void ForEachIndexedTriangle(const void* vertexData, unsigned vertexStride, const void* indexData, unsigned indexSize,
    unsigned indexStart, unsigned indexCount, unsigned vertexCount, Visitor&& visit)
{
    if (!vertexData || !indexData)
        return;
    const auto* vertices = static_cast<const unsigned char*>(vertexData);
    const auto* indices = static_cast<const unsigned char*>(indexData);
    // indexCount is cut to a multiple of 3 and the sum is done in size_t so it cannot wrap. For
    // indexStart 6 and indexCount 8, end is 12: triangles start at 6 and 9, and the last two
    // indices are ignored.
    const std::size_t end = std::size_t(indexStart) + (indexCount - indexCount % 3);
    for (std::size_t i = indexStart; i < end; i += 3)
    {
        const unsigned i0 = ReadIndex(indices, indexSize, i);
        const unsigned i1 = ReadIndex(indices, indexSize, i + 1);
        const unsigned i2 = ReadIndex(indices, indexSize, i + 2);
        // A triangle naming a vertex at or beyond vertexCount is skipped rather than read.
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount)
            continue;
        visit(ReadPosition(vertices, vertexStride, i0), ReadPosition(vertices, vertexStride, i1),
            ReadPosition(vertices, vertexStride, i2));
    }
}

/// Calls visit(v0, v1, v2) for every whole triangle of an unindexed triangle list.
template <class Visitor>
void ForEachTriangle(const void* vertexData, unsigned vertexStride, unsigned vertexStart, unsigned vertexCount,
    Visitor&& visit)
{
    if (!vertexData)
        return;
    const auto* vertices = static_cast<const unsigned char*>(vertexData);
    const std::size_t end = std::size_t(vertexStart) + vertexCount;
    // i + 2 < end admits only whole triangles: vertexStart 0 with vertexCount 7 visits vertices 0
    // to 5 and ignores vertex 6.
    for (std::size_t i = vertexStart; i + 2 < end; i += 3)
    {
        visit(ReadPosition(vertices, vertexStride, i), ReadPosition(vertices, vertexStride, i + 1),
            ReadPosition(vertices, vertexStride, i + 2));
    }
}

}

Vector3 Ray::ClosestPoint(const Ray& ray) const
{
    const Vector3 p13 = origin - ray.origin;
    const Vector3& p43 = ray.direction;
    const Vector3& p21 = direction;

    const float d1343 = p13.DotProduct(p43);
    const float d4321 = p43.DotProduct(p21);
    const float d1321 = p13.DotProduct(p21);
    const float d4343 = p43.DotProduct(p43);
    const float d2121 = p21.DotProduct(p21);

    // d is the squared length of the cross product of the two directions, zero when they are
    // parallel; a is then the parameter along this ray.
    const float d = d2121 * d4343 - d4321 * d4321;
    if (Abs(d) < M_EPSILON)
        return origin;
    const float n = d1343 * d4321 - d1321 * d4343;
    // For origin (0,0,0) along (1,0,0) and another ray from (2,1,0) along (0,0,1): d = 1, n = 2, a
    // = 2, so the point is (2,0,0).
    const float a = n / d;
    return origin + direction * a;
}

float Ray::HitDistance(const Plane& plane) const
{
    const float d = plane.normal.DotProduct(direction);
    // A direction parallel to the plane never meets it, and a negative t means the plane lies
    // behind the origin.
    if (Abs(d) >= M_EPSILON)
    {
        // For the plane y = 5 (normal (0,1,0), d = -5) and a ray from the origin along +y, t = 5.
        const float t = -(plane.normal.DotProduct(origin) + plane.d) / d;
        if (t >= 0.0f)
            return t;
    }
    return M_INFINITY;
}

float Ray::HitDistance(const Frustum& frustum, bool solidInside) const
{
    float maxOutside = 0.0f;
    float minInside = M_INFINITY;
    bool allInside = true;

    for (const Plane& plane : frustum.planes)
    {
        const float distance = HitDistance(plane);
        // Planes the origin is outside of give entry distances, where the largest counts; the
        // others give exit distances, where the smallest counts. An outside plane that is never
        // crossed sets maxOutside to M_INFINITY, and the result is then M_INFINITY.
        if (plane.Distance(origin) < 0.0f)
        {
            maxOutside = Max(maxOutside, distance);
            allInside = false;
        }
        else
            minInside = Min(minInside, distance);
    }

    if (allInside)
        return solidInside ? 0.0f : minInside;
    // The ray enters through the last outside plane it crosses and must do so before it leaves through an inside one
    return maxOutside <= minInside ? maxOutside : M_INFINITY;
}

float Ray::HitDistance(const Sphere& sphere) const
{
    const Vector3 centeredOrigin = origin - sphere.center;
    const float squaredRadius = sphere.radius * sphere.radius;
    const float squaredDistance = centeredOrigin.LengthSquared();
    // Touching the sphere counts as inside and returns 0 before any intersection is solved.
    if (squaredDistance <= squaredRadius)
        return 0.0f;

    const float a = direction.DotProduct(direction);
    // A zero direction never leaves the origin, which lies outside
    if (!(a > 0.0f))
        return M_INFINITY;
    const float b = 2.0f * centeredOrigin.DotProduct(direction);
    const float c = squaredDistance - squaredRadius;
    // The hit distances are the roots of a t^2 + b t + c = 0, from setting the squared distance of
    // origin + t * direction to the center equal to the squared radius.
    const float discriminant = b * b - 4.0f * a * c;
    if (discriminant < 0.0f)
        return M_INFINITY;

    const float root = std::sqrt(discriminant);
    const float near = (-b - root) / (2.0f * a);
    // For center (0,0,5), radius 1 and a ray from the origin along +z: a = 1, b = -10, c = 24,
    // discriminant 4, root 2, near = 4.
    if (near >= 0.0f)
        return near;
    // From outside both roots share a sign: a negative far root means the sphere lies behind the origin
    const float far = (root - b) / (2.0f * a);
    return far >= 0.0f ? far : M_INFINITY;
}

float Ray::HitDistance(const Vector3& v0, const Vector3& v1, const Vector3& v2, Vector3* outNormal) const
{
    const Vector3 edge1 = v1 - v0;
    const Vector3 edge2 = v2 - v0;
    const Vector3 p = direction.CrossProduct(edge2);
    // u and v are barycentric coordinates still scaled by det, so the range tests compare against
    // det and divide only once at the end. A negative det means the triangle is seen from behind.
    const float det = edge1.DotProduct(p);
    // Back-facing, edge-on or degenerate
    if (det < M_EPSILON)
        return M_INFINITY;

    const Vector3 s = origin - v0;
    const float u = s.DotProduct(p);
    if (u < 0.0f || u > det)
        return M_INFINITY;

    const Vector3 q = s.CrossProduct(edge1);
    const float v = direction.DotProduct(q);
    if (v < 0.0f || u + v > det)
        return M_INFINITY;

    const float distance = edge2.DotProduct(q) / det;
    if (distance < 0.0f)
        return M_INFINITY;
    if (outNormal)
        *outNormal = edge1.CrossProduct(edge2);
    return distance;
}

float Ray::HitDistance(const void* vertexData, unsigned vertexStride, const void* indexData, unsigned indexSize,
    unsigned indexStart, unsigned indexCount, Vector3* outNormal, unsigned vertexCount) const
{
    float nearest = M_INFINITY;
    ForEachIndexedTriangle(vertexData, vertexStride, indexData, indexSize, indexStart, indexCount, vertexCount,
        [&](const Vector3& v0, const Vector3& v1, const Vector3& v2) {
            Vector3 normal;
            const float distance = HitDistance(v0, v1, v2, &normal);
            // With <= a later triangle at equal distance wins and supplies outNormal. A miss never
            // touches outNormal, so it keeps the caller's value when nothing is hit.
            if (distance <= nearest && distance < M_INFINITY)
            {
                nearest = distance;
                if (outNormal)
                    *outNormal = normal;
            }
        });
    return nearest;
}

float Ray::HitDistance(const void* vertexData, unsigned vertexStride, unsigned vertexStart, unsigned vertexCount,
    Vector3* outNormal) const
{
    float nearest = M_INFINITY;
    ForEachTriangle(vertexData, vertexStride, vertexStart, vertexCount,
        [&](const Vector3& v0, const Vector3& v1, const Vector3& v2) {
            Vector3 normal;
            const float distance = HitDistance(v0, v1, v2, &normal);
            if (distance <= nearest && distance < M_INFINITY)
            {
                nearest = distance;
                if (outNormal)
                    *outNormal = normal;
            }
        });
    return nearest;
}

namespace
{

/// Nearest front- and back-facing surfaces seen along a ray; distances at or behind the origin do not count.
struct InsideTest
{
    const Ray& ray;
    float nearestFront = M_INFINITY;
    float nearestBack = M_INFINITY;

    void operator()(const Vector3& v0, const Vector3& v1, const Vector3& v2)
    {
        float front = ray.HitDistance(v0, v1, v2);
        // HitDistance sees front faces only, so the reversed winding v2, v1, v0 finds the same
        // triangle seen from behind.
        float back = ray.HitDistance(v2, v1, v0);
        // The negated comparison also turns a NaN into a miss, and a surface exactly at the origin
        // does not count.
        if (!(front > 0.0f))
            front = M_INFINITY;
        if (!(back > 0.0f))
            back = M_INFINITY;
        nearestFront = Min(nearestFront, front);
        nearestBack = Min(nearestBack, back);
    }

    bool Inside() const
    {
        if (nearestFront == M_INFINITY && nearestBack == M_INFINITY)
            return false;
        // The nearest surface being a back face means the ray is leaving the surface, so the
        // origin lies inside it. With no surface hit at all, the origin counts as outside.
        return nearestBack < nearestFront;
    }
};

}

bool Ray::OriginInsideGeometry(const void* vertexData, unsigned vertexStride, const void* indexData, unsigned indexSize,
    unsigned indexStart, unsigned indexCount, unsigned vertexCount) const
{
    InsideTest test{*this};
    // test is passed as an lvalue, so the walker's forwarding reference binds to it and the hits
    // build up in this object, not in a copy.
    ForEachIndexedTriangle(vertexData, vertexStride, indexData, indexSize, indexStart, indexCount, vertexCount, test);
    return test.Inside();
}

bool Ray::OriginInsideGeometry(const void* vertexData, unsigned vertexStride, unsigned vertexStart,
    unsigned vertexCount) const
{
    InsideTest test{*this};
    ForEachTriangle(vertexData, vertexStride, vertexStart, vertexCount, test);
    return test.Inside();
}

Ray Ray::Transformed(const Matrix3x4& transform) const
{
    Ray ret;
    ret.origin = transform * origin;
    // A w of 0 drops the translation, and the direction is not renormalised, so distances from the
    // result count in lengths of that direction.
    ret.direction = transform * Vector4(direction, 0.0f);
    return ret;
}

}
