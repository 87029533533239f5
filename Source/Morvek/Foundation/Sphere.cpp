/*
 * Builds bounding spheres from points, boxes, frustums and polyhedra, and tests spheres against
 * boxes. Every Define clears the defined flag and then calls the matching Merge, so the first
 * point merged becomes the centre with radius zero and each later point grows the sphere. Boxes
 * enter as their eight corners from BoxCorners, and polyhedra as the points of each non-empty
 * face. Both box tests start from the squared distance of the centre to the box, which rules out
 * boxes the sphere cannot reach before any corner is checked.
 */
#include <Morvek/Foundation/Sphere.h>

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Polyhedron.h>

namespace Morvek
{

namespace
{

/// Squared distance from a point to the nearest point of a box; zero inside.
inline float DistanceSquaredToBox(const Vector3& point, const BoundingBox& box)
{
    // Each axis adds the square of how far the point lies beyond the nearer face on that axis, and
    // nothing when the point lies between min and max. Example: point (3,0,0) against min (0,0,0)
    // and max (1,1,1) adds (3-1)^2 = 4 on x and 0 on y and z, so the result is 4 (distance 2).
    float distSquared = 0.0f;
    float temp;
    if (point.x < box.min.x)
    {
        temp = point.x - box.min.x;
        distSquared += temp * temp;
    }
    else if (point.x > box.max.x)
    {
        temp = point.x - box.max.x;
        distSquared += temp * temp;
    }
    if (point.y < box.min.y)
    {
        temp = point.y - box.min.y;
        distSquared += temp * temp;
    }
    else if (point.y > box.max.y)
    {
        temp = point.y - box.max.y;
        distSquared += temp * temp;
    }
    if (point.z < box.min.z)
    {
        temp = point.z - box.min.z;
        distSquared += temp * temp;
    }
    else if (point.z > box.max.z)
    {
        temp = point.z - box.max.z;
        distSquared += temp * temp;
    }
    return distSquared;
}

/// The eight corners of a box in the order the sphere operations visit them.
inline void BoxCorners(const BoundingBox& box, Vector3* corners)
{
    const Vector3& min = box.min;
    const Vector3& max = box.max;
    corners[0] = min;
    corners[1] = Vector3(max.x, min.y, min.z);
    corners[2] = Vector3(min.x, max.y, min.z);
    corners[3] = Vector3(max.x, max.y, min.z);
    corners[4] = Vector3(min.x, min.y, max.z);
    corners[5] = Vector3(max.x, min.y, max.z);
    corners[6] = Vector3(min.x, max.y, max.z);
    corners[7] = max;
}

}

void Sphere::Define(const Vector3* vertices, unsigned count)
{
    // An empty list returns before defined is cleared, so the sphere keeps its previous centre and
    // radius.
    if (!count)
        return;
    // Clearing defined makes the first vertex the new centre with radius zero, instead of growing
    // the old sphere.
    defined = false;
    Merge(vertices, count);
}

void Sphere::Define(const BoundingBox& box)
{
    defined = false;
    Merge(box);
}

void Sphere::Define(const Frustum& frustum) { Define(frustum.vertices, NUM_FRUSTUM_VERTICES); }

void Sphere::Define(const Polyhedron& poly)
{
    defined = false;
    Merge(poly);
}

void Sphere::Merge(const Vector3* vertices, unsigned count)
{
    for (unsigned i = 0; i < count; ++i)
        Merge(vertices[i]);
}

void Sphere::Merge(const BoundingBox& box)
{
    Vector3 corners[8];
    BoxCorners(box, corners);
    Merge(corners, 8);
}

void Sphere::Merge(const Frustum& frustum) { Merge(frustum.vertices, NUM_FRUSTUM_VERTICES); }

void Sphere::Merge(const Polyhedron& poly)
{
    for (unsigned i = 0; i < poly.faces.Size(); ++i)
    {
        const PODVector<Vector3>& face = poly.faces[i];
        // Empty faces are skipped so that &face[0] is only taken on a face with at least one
        // point.
        if (!face.Empty())
            Merge(&face[0], face.Size());
    }
}

void Sphere::Merge(const Sphere& sphere)
{
    // An undefined sphere takes the other one's centre and radius as they are.
    if (!defined)
    {
        center = sphere.center;
        radius = sphere.radius;
        defined = true;
        return;
    }

    const Vector3 offset = sphere.center - center;
    const float dist = offset.Length();

    // The other sphere lies inside this one
    if (radius > sphere.radius + dist)
        return;
    // This sphere lies inside the other one
    if (sphere.radius > dist + radius)
    {
        center = sphere.center;
        radius = sphere.radius;
        return;
    }
    // Same centre (and so the same radius): there is no line of centres and nothing to grow
    if (dist <= 0.0f)
        return;

    // p1 is the point of this sphere farthest from the other centre and p2 the point of the other
    // sphere farthest from this centre; the result has p1p2 as its diameter. Example: centre
    // (0,0,0) radius 1 merged with centre (4,0,0) radius 1 gives p1 (-1,0,0), p2 (5,0,0), centre
    // (2,0,0) and radius 3.
    const Vector3 normalizedOffset = offset / dist;
    const Vector3 p1 = center - normalizedOffset * radius;
    const Vector3 p2 = sphere.center + normalizedOffset * sphere.radius;
    center = (p1 + p2) * 0.5f;
    radius = (p2 - center).Length();
}

Intersection Sphere::IsInside(const BoundingBox& box) const
{
    const float radiusSquared = radius * radius;
    // A box whose nearest point lies exactly on the surface counts as OUTSIDE.
    if (DistanceSquaredToBox(center, box) >= radiusSquared)
        return OUTSIDE;

    Vector3 corners[8];
    BoxCorners(box, corners);
    // A single corner at or beyond the radius means part of the box lies outside the sphere.
    for (const Vector3& corner : corners)
    {
        if ((corner - center).LengthSquared() >= radiusSquared)
            return INTERSECTS;
    }
    return INSIDE;
}

Intersection Sphere::IsInsideCoarse(const BoundingBox& box) const
{
    // Same first test as IsInside without the corner pass, so a box only partly covered reports
    // INSIDE.
    return DistanceSquaredToBox(center, box) >= radius * radius ? OUTSIDE : INSIDE;
}

}
