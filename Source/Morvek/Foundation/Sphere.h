// Sphere of a centre and a radius, with merging and intersection tests.
#pragma once

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Vector3.h>

namespace Morvek
{

class BoundingBox;
class Frustum;
class Polyhedron;

/// Sphere with a centre and a radius.
class Sphere
{
public:
    // With defined false, the next Merge of a point or sphere replaces centre and radius instead
    // of growing them.
    Sphere() noexcept : center(Vector3(0.0f, 0.0f, 0.0f)), radius(0.0f), defined(false) {}
    Sphere(const Vector3& center, float radius) noexcept : center(center), radius(radius), defined(true) {}
    // With count zero the sphere stays undefined with radius zero.
    Sphere(const Vector3* vertices, unsigned count) noexcept : radius(0.0f), defined(false) { Define(vertices, count); }
    explicit Sphere(const BoundingBox& box) noexcept : radius(0.0f), defined(false) { Define(box); }
    explicit Sphere(const Frustum& frustum) noexcept : radius(0.0f), defined(false) { Define(frustum); }
    explicit Sphere(const Polyhedron& poly) noexcept : radius(0.0f), defined(false) { Define(poly); }

    // The defined flag takes no part, so a cleared sphere equals a defined one with centre zero
    // and radius zero.
    bool operator==(const Sphere& rhs) const { return center == rhs.center && radius == rhs.radius; }
    bool operator!=(const Sphere& rhs) const { return !(*this == rhs); }

    void Define(const Sphere& sphere) { Define(sphere.center, sphere.radius); }
    void Define(const Vector3& center, float radius)
    {
        this->center = center;
        this->radius = radius;
        defined = true;
    }
    void Define(const Vector3* vertices, unsigned count);
    void Define(const BoundingBox& box);
    void Define(const Frustum& frustum);
    void Define(const Polyhedron& poly);

    /// Grow to include a point. The result depends on the order of the points: an incremental grow, not the
    /// minimal enclosing sphere.
    void Merge(const Vector3& point)
    {
        if (!defined)
        {
            center = point;
            radius = 0.0f;
            defined = true;
            return;
        }
        const Vector3 offset = point - center;
        const float dist = offset.Length();
        // A point at or within the radius changes nothing. Otherwise the sphere grows just enough
        // to reach the point while still touching the far side of the old sphere. Example: centre
        // 0, radius 1, point (3,0,0): dist 3, half 1, radius becomes 2 and the centre moves by
        // offset times 1/3 to (1,0,0), spanning -1 to 3 on x.
        if (dist > radius)
        {
            const float half = (dist - radius) * 0.5f;
            radius += half;
            center += offset * (half / dist);
        }
    }

    void Merge(const Vector3* vertices, unsigned count);
    void Merge(const BoundingBox& box);
    void Merge(const Frustum& frustum);
    void Merge(const Polyhedron& poly);
    void Merge(const Sphere& sphere);

    void Clear()
    {
        center = Vector3(0.0f, 0.0f, 0.0f);
        radius = 0.0f;
        defined = false;
    }

    Intersection IsInside(const Vector3& point) const
    {
        const float distSquared = (point - center).LengthSquared();
        // The test is strict, so a point exactly on the surface is OUTSIDE.
        return distSquared < radius * radius ? INSIDE : OUTSIDE;
    }

    Intersection IsInside(const Sphere& sphere) const
    {
        const float dist = (sphere.center - center).Length();
        // Spheres that only touch count as OUTSIDE; INSIDE needs the given sphere to lie strictly
        // within this one.
        if (dist >= sphere.radius + radius)
            return OUTSIDE;
        if (dist + sphere.radius < radius)
            return INSIDE;
        return INTERSECTS;
    }

    /// Exact test: INSIDE only when all eight corners lie inside.
    Intersection IsInside(const BoundingBox& box) const;
    /// Overlap test only: never INTERSECTS.
    Intersection IsInsideCoarse(const BoundingBox& box) const;

    float Distance(const Vector3& point) const
    {
        const float dist = (point - center).Length() - radius;
        // Points inside or on the surface give zero rather than a negative depth.
        return dist > 0.0f ? dist : 0.0f;
    }

    Vector3 center;
    float radius;
    bool defined;
};

}
