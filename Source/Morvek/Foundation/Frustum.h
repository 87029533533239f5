// View frustum of six planes and eight vertices, with inside tests for points and shapes.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Sphere.h>

namespace Morvek
{

class Matrix3;
class Matrix4;

/// Frustum planes, in the order they are stored and tested.
enum FrustumPlane
{
    PLANE_NEAR = 0,
    PLANE_LEFT,
    PLANE_RIGHT,
    PLANE_UP,
    PLANE_DOWN,
    PLANE_FAR,
};

static const unsigned NUM_FRUSTUM_PLANES = 6;
static const unsigned NUM_FRUSTUM_VERTICES = 8;

/// View volume of six inward-facing planes and eight corners: 0..3 on the near plane, 4..7 on the far plane.
class Frustum
{
public:
    Frustum() noexcept;

    /// Perspective volume along the local +z axis; fov is the vertical angle in degrees.
    void Define(float fov, float aspectRatio, float zoom, float nearZ, float farZ,
        const Matrix3x4& transform = Matrix3x4::IDENTITY);
    /// Volume between the near and far corner extents (positive x, y; z the depth).
    void Define(const Vector3& near, const Vector3& far, const Matrix3x4& transform = Matrix3x4::IDENTITY);
    /// Volume of a box, its min z side as the near plane.
    void Define(const BoundingBox& box, const Matrix3x4& transform = Matrix3x4::IDENTITY);
    void DefineOrtho(float orthoSize, float aspectRatio, float zoom, float nearZ, float farZ,
        const Matrix3x4& transform = Matrix3x4::IDENTITY);

    void Transform(const Matrix3& transform);
    void Transform(const Matrix3x4& transform);
    Frustum Transformed(const Matrix3& transform) const;
    Frustum Transformed(const Matrix3x4& transform) const;

    Intersection IsInside(const Vector3& point) const
    {
        for (const Plane& plane : planes)
        {
            if (plane.Distance(point) < 0.0f)
                return OUTSIDE;
        }
        return INSIDE;
    }

    Intersection IsInside(const Sphere& sphere) const
    {
        bool allInside = true;
        for (const Plane& plane : planes)
        {
            const float dist = plane.Distance(sphere.center);
            if (dist < -sphere.radius)
                return OUTSIDE;
            allInside &= !(dist < sphere.radius);
        }
        return allInside ? INSIDE : INTERSECTS;
    }

    /// Overlap test only: INSIDE also for a sphere that crosses a plane.
    Intersection IsInsideFast(const Sphere& sphere) const
    {
        for (const Plane& plane : planes)
        {
            if (plane.Distance(sphere.center) < -sphere.radius)
                return OUTSIDE;
        }
        return INSIDE;
    }

    Intersection IsInside(const BoundingBox& box) const
    {
        const Vector3 center = box.Center();
        const Vector3 edge = center - box.min;
        bool allInside = true;
        for (const Plane& plane : planes)
        {
            const float dist = plane.normal.DotProduct(center) + plane.d;
            const float absDist = plane.absNormal.DotProduct(edge);
            if (dist < -absDist)
                return OUTSIDE;
            allInside &= !(dist < absDist);
        }
        return allInside ? INSIDE : INTERSECTS;
    }

    /// Overlap test only: INSIDE also for a box that crosses a plane.
    Intersection IsInsideFast(const BoundingBox& box) const
    {
        const Vector3 center = box.Center();
        const Vector3 edge = center - box.min;
        for (const Plane& plane : planes)
        {
            const float dist = plane.normal.DotProduct(center) + plane.d;
            const float absDist = plane.absNormal.DotProduct(edge);
            if (dist < -absDist)
                return OUTSIDE;
        }
        return INSIDE;
    }

    /// 0 inside, else how far the point lies outside the farthest-violated plane.
    float Distance(const Vector3& point) const
    {
        float distance = 0.0f;
        for (const Plane& plane : planes)
        {
            const float outside = -plane.Distance(point);
            if (outside > distance)
                distance = outside;
        }
        return distance;
    }

    /// The screen rectangle covered by the frustum seen through a projection, clipped at z = 0.01.
    Rect Projected(const Matrix4& projection) const;

    /// Rebuild the planes from the vertices, facing inward whatever the handedness of the vertices.
    void RebuildPlanes();

    Plane planes[NUM_FRUSTUM_PLANES];
    Vector3 vertices[NUM_FRUSTUM_VERTICES];
};

}
