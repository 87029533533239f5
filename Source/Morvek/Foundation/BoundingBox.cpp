/*
 * Out-of-line BoundingBox work: defining and growing the box from vertex arrays, frustums,
 * polyhedra and spheres, clipping it against another box, transforming it by a matrix, projecting
 * it to a screen rectangle, and testing a sphere against it. Define from vertices, a frustum or a
 * polyhedron clears the defined flag and then merges, so the first merged point replaces the old
 * bounds and later points widen them. Every Merge here ends in the header's per-point Merge.
 */
#include <Morvek/Foundation/BoundingBox.h>

#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/Foundation/String.h>

#include <utility>

namespace Morvek
{

// Nearest depth a projected point may have, so that nothing behind the viewer flips through the projection.
static const float PROJECTION_NEAR_Z = 0.01f;

// With count zero the box is left exactly as it was, not cleared; otherwise clearing defined makes
// the first vertex replace the old bounds.
void BoundingBox::Define(const Vector3* vertices, unsigned count)
{
    if (!count)
        return;
    defined = false;
    Merge(vertices, count);
}

void BoundingBox::Define(const Frustum& frustum) { Define(frustum.vertices, NUM_FRUSTUM_VERTICES); }

// A polyhedron with no non-empty face leaves the box undefined, with min and max still holding
// their old values.
void BoundingBox::Define(const Polyhedron& poly)
{
    defined = false;
    Merge(poly);
}

// A cube around the sphere: center (1, 2, 3) with radius 2 gives (-1, 0, 1) - (3, 4, 5).
void BoundingBox::Define(const Sphere& sphere)
{
    const Vector3 extent(sphere.radius, sphere.radius, sphere.radius);
    Define(sphere.center - extent, sphere.center + extent);
}

void BoundingBox::Merge(const Vector3* vertices, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        Merge(vertices[i]);
}

void BoundingBox::Merge(const Frustum& frustum) { Merge(frustum.vertices, NUM_FRUSTUM_VERTICES); }

void BoundingBox::Merge(const Polyhedron& poly)
{
    for (unsigned i = 0; i < poly.faces.Size(); ++i)
    {
        const PODVector<Vector3>& face = poly.faces[i];
        // Empty faces are skipped so that &face[0] is never taken on an empty vector.
        if (!face.Empty())
            Merge(&face[0], face.Size());
    }
}

// The two opposite cube corners are enough, since merging them widens every axis to center plus
// and minus radius.
void BoundingBox::Merge(const Sphere& sphere)
{
    const Vector3 extent(sphere.radius, sphere.radius, sphere.radius);
    Merge(sphere.center + extent);
    Merge(sphere.center - extent);
}

// Per axis, the larger min and the smaller max are kept. When the boxes do not overlap on an axis,
// the swap leaves the gap between them: x 0..1 clipped by x 2..3 gives min 2 and max 1, swapped to
// 1..2. The defined flag is not touched.
void BoundingBox::Clip(const BoundingBox& box)
{
    if (box.min.x > min.x)
        min.x = box.min.x;
    if (box.max.x < max.x)
        max.x = box.max.x;
    if (box.min.y > min.y)
        min.y = box.min.y;
    if (box.max.y < max.y)
        max.y = box.max.y;
    if (box.min.z > min.z)
        min.z = box.min.z;
    if (box.max.z < max.z)
        max.z = box.max.z;

    if (min.x > max.x)
        std::swap(min.x, max.x);
    if (min.y > max.y)
        std::swap(min.y, max.y);
    if (min.z > max.z)
        std::swap(min.z, max.z);
}

void BoundingBox::Transform(const Matrix3& transform) { *this = Transformed(Matrix3x4(transform)); }

void BoundingBox::Transform(const Matrix3x4& transform) { *this = Transformed(transform); }

BoundingBox BoundingBox::Transformed(const Matrix3& transform) const { return Transformed(Matrix3x4(transform)); }

// The result comes from the min/max constructor, so it is always defined, even when this box is
// not.
BoundingBox BoundingBox::Transformed(const Matrix3x4& transform) const
{
    const Vector3 newCenter = transform * Center();
    const Vector3 oldEdge = HalfSize();
    // The center is transformed exactly. Each new half-extent sums the old half-extents weighted
    // by the absolute entries of that matrix row, which gives the tightest axis-aligned box around
    // the turned box. A 90 degree turn about z (m01 = -1, m10 = 1) turns half-size (2, 1, 1) into
    // (1, 2, 1).
    const Vector3 newEdge(Abs(transform.m00) * oldEdge.x + Abs(transform.m01) * oldEdge.y +
            Abs(transform.m02) * oldEdge.z,
        Abs(transform.m10) * oldEdge.x + Abs(transform.m11) * oldEdge.y + Abs(transform.m12) * oldEdge.z,
        Abs(transform.m20) * oldEdge.x + Abs(transform.m21) * oldEdge.y + Abs(transform.m22) * oldEdge.z);
    return BoundingBox(newCenter - newEdge, newCenter + newEdge);
}

Rect BoundingBox::Projected(const Matrix4& projection) const
{
    // Only z is clamped, before the corners are built. A box lying wholly behind the near depth
    // therefore collapses to the plane z = 0.01 instead of being rejected.
    Vector3 projMin = min;
    Vector3 projMax = max;
    // Keep the box in front of the viewer so that the projection does not flip
    if (projMin.z < PROJECTION_NEAR_Z)
        projMin.z = PROJECTION_NEAR_Z;
    if (projMax.z < PROJECTION_NEAR_Z)
        projMax.z = PROJECTION_NEAR_Z;

    const Vector3 corners[8] = {
        projMin,
        Vector3(projMax.x, projMin.y, projMin.z),
        Vector3(projMin.x, projMax.y, projMin.z),
        Vector3(projMax.x, projMax.y, projMin.z),
        Vector3(projMin.x, projMin.y, projMax.z),
        Vector3(projMax.x, projMin.y, projMax.z),
        Vector3(projMin.x, projMax.y, projMax.z),
        projMax,
    };

    Rect rect;
    // The rectangle grows to hold the x and y of every projected corner; z is dropped.
    for (const Vector3& corner : corners)
    {
        const Vector3 projected = projection * corner;
        rect.Merge(Vector2(projected.x, projected.y));
    }
    return rect;
}

// The squared distance from the center to the nearest point of the box is built axis by axis. Each
// axis adds to it only when the center lies outside that slab, so a center inside the box gives 0.
Intersection BoundingBox::IsInside(const Sphere& sphere) const
{
    const Vector3& center = sphere.center;
    const float radius = sphere.radius;
    float distSquared = 0.0f;
    float temp;

    if (center.x < min.x)
    {
        temp = center.x - min.x;
        distSquared += temp * temp;
    }
    else if (center.x > max.x)
    {
        temp = center.x - max.x;
        distSquared += temp * temp;
    }
    if (center.y < min.y)
    {
        temp = center.y - min.y;
        distSquared += temp * temp;
    }
    else if (center.y > max.y)
    {
        temp = center.y - max.y;
        distSquared += temp * temp;
    }
    if (center.z < min.z)
    {
        temp = center.z - min.z;
        distSquared += temp * temp;
    }
    else if (center.z > max.z)
    {
        temp = center.z - max.z;
        distSquared += temp * temp;
    }

    // A sphere that only touches the box, at a distance equal to its radius, counts as OUTSIDE.
    if (distSquared >= radius * radius)
        return OUTSIDE;
    // Past that, the sphere is INSIDE only when its cube of plus and minus radius fits in the box.
    // For a box of 0..10 on every axis and center (5, 5, 12) with radius 3, distSquared is 4,
    // which is below 9; then 12 + 3 > 10 makes the result INTERSECTS.
    if (center.x - radius < min.x || center.x + radius > max.x || center.y - radius < min.y ||
        center.y + radius > max.y || center.z - radius < min.z || center.z + radius > max.z)
        return INTERSECTS;
    return INSIDE;
}

// Text form "min - max", each corner in the vector's own text form.
String BoundingBox::ToString() const { return min.ToString() + " - " + max.ToString(); }

}
