/*
 * Builds a frustum's eight corners from perspective, orthographic or box parameters, or by
 * transforming existing corners, then derives its six planes from them. Every Define and Transform
 * overload writes the vertices first and ends in RebuildPlanes, so planes and vertices always
 * agree after these calls; code that writes vertices directly must call RebuildPlanes itself.
 * Projected works from the vertices only, clipping edges that cross z = PROJECTION_NEAR_Z before
 * projecting them.
 */
#include <Morvek/Foundation/Frustum.h>

#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix4.h>

#include <cmath>

namespace Morvek
{

// Nearest depth a projected point may have, so that nothing behind the viewer flips through the projection.
static const float PROJECTION_NEAR_Z = 0.01f;

static inline Vector3 ClipEdgeToNearZ(const Vector3& replaced, const Vector3& kept)
{
    // Callers pass one endpoint below the near depth and one at or above it, so the denominator is
    // never zero. Example: kept z 2, replaced z -2 gives t = (0.01 - 2) / -4 = 0.4975.
    const float t = (PROJECTION_NEAR_Z - kept.z) / (replaced.z - kept.z);
    return Vector3(kept.x + t * (replaced.x - kept.x), kept.y + t * (replaced.y - kept.y), PROJECTION_NEAR_Z);
}

static inline void ClampNearFar(float& nearZ, float& farZ)
{
    // Written so that a NaN near distance also becomes 0
    if (!(nearZ >= 0.0f))
        nearZ = 0.0f;
    // A far distance not beyond near collapses onto it: near 5, far 3 gives far 5, a volume of
    // zero depth.
    if (!(farZ > nearZ))
        farZ = nearZ;
}

Frustum::Frustum() noexcept { RebuildPlanes(); }

void Frustum::Define(float fov, float aspectRatio, float zoom, float nearZ, float farZ, const Matrix3x4& transform)
{
    ClampNearFar(nearZ, farZ);
    // Half the view height at unit depth, scaled down by zoom; the near and far corners below
    // multiply it by their depth, so zoom 2 halves every extent.
    const float halfViewSize = std::tan(fov * M_DEGTORAD_2) / zoom;
    const Vector3 near(nearZ * halfViewSize * aspectRatio, nearZ * halfViewSize, nearZ);
    const Vector3 far(farZ * halfViewSize * aspectRatio, farZ * halfViewSize, farZ);
    Define(near, far, transform);
}

void Frustum::Define(const Vector3& near, const Vector3& far, const Matrix3x4& transform)
{
    // Corner order is +x+y, +x-y, -x-y, -x+y, near then far; RebuildPlanes picks its plane points
    // by these indices.
    vertices[0] = transform * near;
    vertices[1] = transform * Vector3(near.x, -near.y, near.z);
    vertices[2] = transform * Vector3(-near.x, -near.y, near.z);
    vertices[3] = transform * Vector3(-near.x, near.y, near.z);
    vertices[4] = transform * far;
    vertices[5] = transform * Vector3(far.x, -far.y, far.z);
    vertices[6] = transform * Vector3(-far.x, -far.y, far.z);
    vertices[7] = transform * Vector3(-far.x, far.y, far.z);
    RebuildPlanes();
}

void Frustum::Define(const BoundingBox& box, const Matrix3x4& transform)
{
    vertices[0] = transform * Vector3(box.max.x, box.max.y, box.min.z);
    vertices[1] = transform * Vector3(box.max.x, box.min.y, box.min.z);
    vertices[2] = transform * Vector3(box.min.x, box.min.y, box.min.z);
    vertices[3] = transform * Vector3(box.min.x, box.max.y, box.min.z);
    vertices[4] = transform * Vector3(box.max.x, box.max.y, box.max.z);
    vertices[5] = transform * Vector3(box.max.x, box.min.y, box.max.z);
    vertices[6] = transform * Vector3(box.min.x, box.min.y, box.max.z);
    vertices[7] = transform * Vector3(box.min.x, box.max.y, box.max.z);
    RebuildPlanes();
}

void Frustum::DefineOrtho(float orthoSize, float aspectRatio, float zoom, float nearZ, float farZ,
    const Matrix3x4& transform)
{
    ClampNearFar(nearZ, farZ);
    // orthoSize is the full height, hence the halving: size 10 at zoom 2 gives half-extent 2.5 at
    // both depths.
    const float halfViewSize = orthoSize * 0.5f / zoom;
    const Vector3 near(halfViewSize * aspectRatio, halfViewSize, nearZ);
    const Vector3 far(halfViewSize * aspectRatio, halfViewSize, farZ);
    Define(near, far, transform);
}

void Frustum::Transform(const Matrix3& transform)
{
    for (Vector3& vertex : vertices)
        vertex = transform * vertex;
    RebuildPlanes();
}

void Frustum::Transform(const Matrix3x4& transform)
{
    for (Vector3& vertex : vertices)
        vertex = transform * vertex;
    RebuildPlanes();
}

Frustum Frustum::Transformed(const Matrix3& transform) const
{
    Frustum transformed(*this);
    transformed.Transform(transform);
    return transformed;
}

Frustum Frustum::Transformed(const Matrix3x4& transform) const
{
    Frustum transformed(*this);
    transformed.Transform(transform);
    return transformed;
}

Rect Frustum::Projected(const Matrix4& projection) const
{
    // Four near-to-far edges plus the far rectangle; near corners still enter through the
    // connecting edges.
    static const unsigned edges[8][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};

    Rect rect;
    for (const auto& edge : edges)
    {
        Vector3 a = vertices[edge[0]];
        Vector3 b = vertices[edge[1]];
        if (a.z < PROJECTION_NEAR_Z && b.z < PROJECTION_NEAR_Z)
            continue;
        // Only the endpoint behind the near depth moves, along its edge, so the projected
        // rectangle keeps the visible part.
        if (b.z < PROJECTION_NEAR_Z)
            b = ClipEdgeToNearZ(b, a);
        else if (a.z < PROJECTION_NEAR_Z)
            a = ClipEdgeToNearZ(a, b);

        const Vector3 projectedA = projection * a;
        const Vector3 projectedB = projection * b;
        rect.Merge(Vector2(projectedA.x, projectedA.y));
        rect.Merge(Vector2(projectedB.x, projectedB.y));
    }
    return rect;
}

void Frustum::RebuildPlanes()
{
    planes[PLANE_NEAR].Define(vertices[2], vertices[1], vertices[0]);
    planes[PLANE_LEFT].Define(vertices[3], vertices[7], vertices[6]);
    planes[PLANE_RIGHT].Define(vertices[1], vertices[5], vertices[4]);
    planes[PLANE_UP].Define(vertices[0], vertices[4], vertices[7]);
    planes[PLANE_DOWN].Define(vertices[6], vertices[5], vertices[1]);
    planes[PLANE_FAR].Define(vertices[5], vertices[6], vertices[7]);

    // A mirroring transform turns the planes outward: flip them all back
    if (planes[PLANE_NEAR].Distance(vertices[5]) < 0.0f)
    {
        for (Plane& plane : planes)
        {
            plane.normal = -plane.normal;
            plane.d = -plane.d;
        }
    }
}

}
