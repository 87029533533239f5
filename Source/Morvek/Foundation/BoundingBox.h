// Axis-aligned bounding box: merging, transforming and intersection tests against points and shapes.
#pragma once

#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Vector3.h>

namespace Morvek
{

class Frustum;
class Matrix3;
class Matrix3x4;
class Matrix4;
class Polyhedron;
class Sphere;
class String;

/// Axis-aligned bounding box.
class BoundingBox
{
public:
    // An empty box has zero bounds and is not defined, so the first Merge replaces the bounds
    // instead of growing them from the origin.
    BoundingBox() noexcept : min(Vector3(0.0f, 0.0f, 0.0f)), max(Vector3(0.0f, 0.0f, 0.0f)), defined(false) {}
    BoundingBox(const Vector3& min, const Vector3& max) noexcept : min(min), max(max), defined(true) {}
    // The same min and max on every axis: (-1, 1) gives the cube (-1, -1, -1) - (1, 1, 1).
    BoundingBox(float min, float max) noexcept : min(Vector3(min, min, min)), max(Vector3(max, max, max)), defined(true)
    {
    }
    /// Flat box in the z = 0 plane; defined whatever the rectangle's own flag.
    explicit BoundingBox(const Rect& rect) noexcept :
        min(Vector3(rect.min.x, rect.min.y, 0.0f)),
        max(Vector3(rect.max.x, rect.max.y, 0.0f)),
        defined(true)
    {
    }
    // defined is cleared first because Define with a zero count returns without setting it.
    BoundingBox(const Vector3* vertices, unsigned count) noexcept : defined(false) { Define(vertices, count); }
    explicit BoundingBox(const Frustum& frustum) noexcept : defined(false) { Define(frustum); }
    explicit BoundingBox(const Polyhedron& poly) noexcept : defined(false) { Define(poly); }
    explicit BoundingBox(const Sphere& sphere) noexcept : defined(false) { Define(sphere); }

    // Only the bounds are compared, not defined: a cleared box equals a defined box from (0, 0, 0)
    // to (0, 0, 0).
    bool operator==(const BoundingBox& rhs) const { return min == rhs.min && max == rhs.max; }
    bool operator!=(const BoundingBox& rhs) const { return !(*this == rhs); }

    void Define(const BoundingBox& box) { Define(box.min, box.max); }
    void Define(const Rect& rect) { *this = BoundingBox(rect); }
    void Define(const Vector3& min, const Vector3& max)
    {
        this->min = min;
        this->max = max;
        defined = true;
    }
    void Define(float min, float max) { Define(Vector3(min, min, min), Vector3(max, max, max)); }
    // A defined box of zero size at the point; a later Merge grows it from there.
    void Define(const Vector3& point) { Define(point, point); }
    void Define(const Vector3* vertices, unsigned count);
    void Define(const Frustum& frustum);
    void Define(const Polyhedron& poly);
    void Define(const Sphere& sphere);

    // An undefined box adopts the point, and a defined one widens each axis on its own. Box (0, 0,
    // 0) - (1, 1, 1) merged with (2, -1, 0.5) becomes (0, -1, 0) - (2, 1, 1).
    void Merge(const Vector3& point)
    {
        if (!defined)
        {
            Define(point);
            return;
        }
        if (point.x < min.x)
            min.x = point.x;
        if (point.y < min.y)
            min.y = point.y;
        if (point.z < min.z)
            min.z = point.z;
        if (point.x > max.x)
            max.x = point.x;
        if (point.y > max.y)
            max.y = point.y;
        if (point.z > max.z)
            max.z = point.z;
    }

    // The other box's defined flag is not consulted; its min and max are merged as they stand.
    void Merge(const BoundingBox& box)
    {
        if (!defined)
        {
            Define(box.min, box.max);
            return;
        }
        if (box.min.x < min.x)
            min.x = box.min.x;
        if (box.min.y < min.y)
            min.y = box.min.y;
        if (box.min.z < min.z)
            min.z = box.min.z;
        if (box.max.x > max.x)
            max.x = box.max.x;
        if (box.max.y > max.y)
            max.y = box.max.y;
        if (box.max.z > max.z)
            max.z = box.max.z;
    }

    void Merge(const Vector3* vertices, unsigned count);
    void Merge(const Frustum& frustum);
    void Merge(const Polyhedron& poly);
    void Merge(const Sphere& sphere);

    /// Intersect with another box; an empty overlap leaves the crossed bounds swapped.
    void Clip(const BoundingBox& box);
    void Transform(const Matrix3& transform);
    void Transform(const Matrix3x4& transform);

    // Returns the box to the default state, so the next Merge starts fresh instead of growing the
    // old bounds.
    void Clear()
    {
        min = Vector3(0.0f, 0.0f, 0.0f);
        max = Vector3(0.0f, 0.0f, 0.0f);
        defined = false;
    }

    // These read min and max as they stand, also when the box is not defined.
    Vector3 Center() const { return (max + min) * 0.5f; }
    Vector3 Size() const { return max - min; }
    Vector3 HalfSize() const { return (max - min) * 0.5f; }

    BoundingBox Transformed(const Matrix3& transform) const;
    BoundingBox Transformed(const Matrix3x4& transform) const;
    /// The screen rectangle covered by the box seen through a projection; the near side is pushed to z = 0.01.
    Rect Projected(const Matrix4& projection) const;

    // Points on a face count as inside; a point never gives INTERSECTS.
    Intersection IsInside(const Vector3& point) const
    {
        if (point.x < min.x || point.x > max.x || point.y < min.y || point.y > max.y || point.z < min.z ||
            point.z > max.z)
            return OUTSIDE;
        return INSIDE;
    }

    // First a per-axis separation test, in which boxes that only share a face are not OUTSIDE,
    // then a containment test. This box at 0..10 and the other at 8..12 on x give INTERSECTS.
    Intersection IsInside(const BoundingBox& box) const
    {
        if (box.max.x < min.x || box.min.x > max.x || box.max.y < min.y || box.min.y > max.y || box.max.z < min.z ||
            box.min.z > max.z)
            return OUTSIDE;
        if (box.min.x < min.x || box.max.x > max.x || box.min.y < min.y || box.max.y > max.y || box.min.z < min.z ||
            box.max.z > max.z)
            return INTERSECTS;
        return INSIDE;
    }

    Intersection IsInside(const Sphere& sphere) const;

    String ToString() const;

    // The tests and sizes assume min does not exceed max on any axis; Clip restores that order
    // after cutting.
    Vector3 min;
    Vector3 max;
    // Whether min and max hold real bounds; while it is false, Merge replaces the bounds instead
    // of growing them.
    bool defined;
};

}
