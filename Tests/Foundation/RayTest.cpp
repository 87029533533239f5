/*
 * Exercises Ray against points, other rays, planes, boxes, spheres, a frustum, single triangles
 * and raw vertex and index buffers, plus its inside test and its transform. The helpers in the
 * anonymous namespace build the raw memory that the buffer overloads read: positions at any stride
 * and byte offset, 16- or 32-bit index arrays in allocations of exact size, and a closed cube
 * wound outward. A miss is always expected as M_INFINITY, so misses are compared exactly while hit
 * distances use a tolerance. Where a normal pointer is passed, it is prefilled with a marker
 * value, so each test can tell a written normal from one left alone.
 */
#include "GeometryTestSupport.h"

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Ray.h>
#include <Morvek/Foundation/Sphere.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace Morvek;
using MorvekTest::Near;

namespace
{

// Unit +z, used as the ray direction in most tests; the triangles below face it or its opposite.
const Vector3 FORWARD(0.0f, 0.0f, 1.0f);

/// Vertex buffer of interleaved vertices: a position followed by padding floats, written at any byte offset.
class VertexBuffer
{
public:
    // The stride must be at least 12 bytes, or one position's floats would overlap the next. The
    // allocation is offset plus count times stride, so an offset of 1 and a stride of 13 for three
    // positions takes 40 bytes.
    VertexBuffer(const std::vector<Vector3>& positions, unsigned stride, unsigned offset = 0) :
        stride_(stride),
        offset_(offset),
        bytes_(new unsigned char[offset + positions.size() * stride])
    {
        // Every byte, padding and the offset prefix included, is set before the positions go in,
        // so padding holds a fixed non-zero byte rather than indeterminate memory.
        std::memset(bytes_.get(), 0xCD, offset + positions.size() * stride);
        for (std::size_t i = 0; i < positions.size(); ++i)
        {
            const float xyz[3] = {positions[i].x, positions[i].y, positions[i].z};
            // Copied as bytes because, with an odd offset or stride, the destination need not be
            // float-aligned: with offset 1 and stride 13, vertex 1 starts at byte 14.
            std::memcpy(bytes_.get() + offset + i * stride, xyz, sizeof xyz);
        }
    }

    // Points past the offset prefix, so vertex 0 sits exactly at the returned address and the
    // prefix is never read through it.
    const void* Data() const { return bytes_.get() + offset_; }
    unsigned Stride() const { return stride_; }

private:
    unsigned stride_;
    unsigned offset_;
    // Owns the whole block, offset prefix included, and frees it when the buffer goes out of
    // scope.
    std::unique_ptr<unsigned char[]> bytes_;
};

/// Index data of exactly the given indices, in its own allocation so that reads past the end are caught.
template <class T> std::unique_ptr<T[]> MakeIndices(const std::vector<unsigned>& indices)
{
    // Each index is narrowed by static_cast, so values must fit T. The tests here stay at or below
    // 65535 for 16-bit data.
    std::unique_ptr<T[]> data(new T[indices.size()]);
    for (std::size_t i = 0; i < indices.size(); ++i)
        data[i] = static_cast<T>(indices[i]);
    return data;
}

/// Closed cube -1..1 as a triangle list whose faces all point outward.
std::vector<Vector3> OutwardCube()
{
    // Corners 0 to 3 lie on z = -1 and corners 4 to 7 on z = +1; each group runs in the same
    // cyclic order around its face.
    const Vector3 c[8] = {
        Vector3(-1.0f, -1.0f, -1.0f),
        Vector3(1.0f, -1.0f, -1.0f),
        Vector3(1.0f, 1.0f, -1.0f),
        Vector3(-1.0f, 1.0f, -1.0f),
        Vector3(-1.0f, -1.0f, 1.0f),
        Vector3(1.0f, -1.0f, 1.0f),
        Vector3(1.0f, 1.0f, 1.0f),
        Vector3(-1.0f, 1.0f, 1.0f),
    };
    // Each side as a quad in cyclic order
    const unsigned quads[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    std::vector<Vector3> triangles;
    for (const auto& q : quads)
    {
        // Each quad is split as a fan from its first corner: (q0, q1, q2) and (q0, q2, q3).
        const unsigned tris[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
        for (const auto& t : tris)
        {
            Vector3 a = c[t[0]], b = c[t[1]], d = c[t[2]];
            // The cube is centred on the origin, so the centroid of any face triangle is a vector
            // pointing out of the cube.
            const Vector3 centroid = (a + b + d) * (1.0f / 3.0f);
            // If the face normal points back towards the centre, swapping b and d reverses the
            // winding. For quad {0,1,2,3}: b-a = (2,0,0) and d-a = (2,2,0) give (0,0,4), whose dot
            // with a centroid at z = -1 is negative, so after the swap the normal is (0,0,-4),
            // pointing outward.
            if ((b - a).CrossProduct(d - a).DotProduct(centroid) < 0.0f)
                std::swap(b, d);
            triangles.push_back(a);
            triangles.push_back(b);
            triangles.push_back(d);
        }
    }
    // 6 quads times 2 triangles times 3 vertices gives the 36 positions asserted by
    // OriginInsideGeometry.
    return triangles;
}

}

TEST(Ray, DefineNormalisesDirection)
{
    // (0,3,4) has length 5, so it is stored as (0, 0.6, 0.8); the origin is kept as given.
    const Ray ray(Vector3(1.0f, 2.0f, 3.0f), Vector3(0.0f, 3.0f, 4.0f));
    EXPECT_EQ(ray.origin, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(Near(ray.direction, Vector3(0.0f, 0.6f, 0.8f)));

    // A zero direction stays zero instead of becoming NaN from a divide by zero length.
    const Ray zero(Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(zero.direction, Vector3(0.0f, 0.0f, 0.0f));

    const Ray defaulted;
    EXPECT_EQ(defaulted.origin, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(defaulted.direction, Vector3(0.0f, 0.0f, 0.0f));

    // Two rays built from the same arguments compare equal on their stored, normalised form.
    EXPECT_TRUE(ray == Ray(Vector3(1.0f, 2.0f, 3.0f), Vector3(0.0f, 3.0f, 4.0f)));
    EXPECT_TRUE(ray != zero);
}

TEST(Ray, ProjectAndDistance)
{
    const Ray ray(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    // Along the x axis, projection keeps only the x coordinate, and the distance is the remaining
    // offset: |(0,4,0)| = 4.
    EXPECT_EQ(ray.Project(Vector3(3.0f, 4.0f, 0.0f)), Vector3(3.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(ray.Distance(Vector3(3.0f, 4.0f, 0.0f)), 4.0f);
    // Points behind the origin project behind it
    EXPECT_EQ(ray.Project(Vector3(-2.0f, 1.0f, 0.0f)), Vector3(-2.0f, 0.0f, 0.0f));
    // The distance is taken to the whole line, not only the forward half: (-2,0,3) is 3 from the x
    // axis.
    EXPECT_FLOAT_EQ(ray.Distance(Vector3(-2.0f, 0.0f, 3.0f)), 3.0f);
}

TEST(Ray, ClosestPoint)
{
    const Ray ray(Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f));
    // The other line runs along z through x = 2, so the nearest point on this line is x = 2.
    EXPECT_TRUE(Near(ray.ClosestPoint(Ray(Vector3(2.0f, 1.0f, -1.0f), FORWARD)), Vector3(2.0f, 0.0f, 0.0f)));
    // Direction (0,1,1) is normalised to (0, 0.707, 0.707); the line still passes through x = -3,
    // and that is the nearest point.
    EXPECT_TRUE(
        Near(ray.ClosestPoint(Ray(Vector3(-3.0f, 5.0f, 2.0f), Vector3(0.0f, 1.0f, 1.0f))), Vector3(-3.0f, 0.0f, 0.0f)));
    // Parallel lines have no single closest point: the origin stands in
    EXPECT_EQ(ray.ClosestPoint(Ray(Vector3(4.0f, 1.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f))), ray.origin);
    // A ray against itself is the parallel case too, so the origin comes back.
    EXPECT_EQ(ray.ClosestPoint(ray), ray.origin);
}

TEST(Ray, HitVolumesAlongZ)
{
    // From z = -5 along +z: the box face z = -1 and the unit sphere's surface are both 4 away, and
    // the plane z = 0 is 5 away.
    const Ray ray(Vector3(0.0f, 0.0f, -5.0f), FORWARD);
    const BoundingBox box(-1.0f, 1.0f);
    const Sphere sphere(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    const Plane plane(Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(ray.HitDistance(box), 4.0f);
    EXPECT_FLOAT_EQ(ray.HitDistance(sphere), 4.0f);
    EXPECT_FLOAT_EQ(ray.HitDistance(plane), 5.0f);

    const Ray inside(Vector3(0.0f, 0.0f, 0.0f), FORWARD);
    // An origin inside a solid volume gives 0 rather than the distance to the exit.
    EXPECT_EQ(inside.HitDistance(box), 0.0f);
    EXPECT_EQ(inside.HitDistance(sphere), 0.0f);

    const Ray past(Vector3(0.0f, 0.0f, 5.0f), FORWARD);
    // Every volume lies wholly behind this origin, so each one misses.
    EXPECT_EQ(past.HitDistance(plane), M_INFINITY);
    EXPECT_EQ(past.HitDistance(box), M_INFINITY);
    EXPECT_EQ(past.HitDistance(sphere), M_INFINITY);
}

TEST(Ray, HitPlane)
{
    // A plane with a +y normal through y = -2.
    const Plane ground(Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, -2.0f, 0.0f));
    struct Case
    {
        Vector3 origin, direction;
        float expected;
    };
    // The second case hits the plane from below, so it counts from either side. In the third,
    // (3,-4,0) normalises to (0.6,-0.8,0), and dropping 4 units at 0.8 per unit gives 5. The last
    // four cases are parallel, moving away, starting on the plane (0), and a zero direction.
    const Case cases[] = {
        {Vector3(0.0f, 3.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), 5.0f},
        {Vector3(0.0f, -7.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), 5.0f},
        {Vector3(0.0f, 2.0f, 0.0f), Vector3(3.0f, -4.0f, 0.0f), 5.0f},
        {Vector3(0.0f, 3.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), M_INFINITY},
        {Vector3(0.0f, 3.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), M_INFINITY},
        {Vector3(0.0f, -2.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), 0.0f},
        {Vector3(0.0f, 3.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), M_INFINITY},
    };
    // The streamed y values identify the failing case, since the cases carry no name.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Ray(c.origin, c.direction).HitDistance(ground), c.expected)
            << c.origin.y << " " << c.direction.y;
}

TEST(Ray, HitBox)
{
    // Half-extents of 1, 2 and 3 on x, y and z, so rays starting 5 away on each axis enter after
    // 4, 3 and 2.
    const BoundingBox box(Vector3(-1.0f, -2.0f, -3.0f), Vector3(1.0f, 2.0f, 3.0f));
    struct Case
    {
        Vector3 origin, direction;
        float expected;
    };
    // Worked slab case: the direction (1,1,0) normalises to 0.7071 per axis. The x slab is reached
    // after 2 units of x (t = 2.83), and the y slab after 3 units of y (t = 4.2426). The later
    // entry is the hit, and there x = 0 is inside.
    const Case cases[] = {
        {Vector3(-5.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), 4.0f},
        {Vector3(5.0f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), 4.0f},
        {Vector3(0.0f, -5.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), 3.0f},
        {Vector3(0.0f, 5.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), 3.0f},
        {Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, 1.0f), 2.0f},
        {Vector3(0.0f, 0.0f, 5.0f), Vector3(0.0f, 0.0f, -1.0f), 2.0f},
        // Pointing away, and passing beside the box
        {Vector3(-5.0f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f), M_INFINITY},
        {Vector3(-5.0f, 2.5f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), M_INFINITY},
        // Grazing an edge counts (face extents are inclusive)
        {Vector3(-5.0f, 2.0f, 3.0f), Vector3(1.0f, 0.0f, 0.0f), 4.0f},
        // Outside two slabs: the entry face is the farther one
        {Vector3(-3.0f, -5.0f, 0.0f), Vector3(1.0f, 1.0f, 0.0f), 4.24264069f},
        // On a face counts as inside
        {Vector3(1.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f), 0.0f},
        // A zero direction misses unless the origin is inside
        {Vector3(-5.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), M_INFINITY},
        {Vector3(0.5f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), 0.0f},
    };
    for (const Case& c : cases)
    {
        const float hit = Ray(c.origin, c.direction).HitDistance(box);
        // A miss is an exact infinity, so it is compared with equality; a finite hit gets a 1e-5
        // tolerance for the square-root case.
        if (c.expected == M_INFINITY)
            EXPECT_EQ(hit, M_INFINITY) << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        else
            EXPECT_NEAR(hit, c.expected, 1e-5f) << c.origin.x << " " << c.origin.y << " " << c.origin.z;
    }

    // An undefined box is never hit, not even from its inside
    EXPECT_EQ(Ray(Vector3(0.0f, 0.0f, 0.0f), FORWARD).HitDistance(BoundingBox()), M_INFINITY);
}

TEST(Ray, HitSphere)
{
    // Radius 2, centred at z = 10, so a ray from the origin along +z reaches the surface at z = 8.
    const Sphere sphere(Vector3(0.0f, 0.0f, 10.0f), 2.0f);
    struct Case
    {
        const char* name;
        Vector3 origin, direction;
        float expected;
    };
    // Off-centre at y = 1, the half-chord is sqrt(4 - 1) = 1.732, so the hit is 10 - 1.732. At y =
    // 2 the ray just touches the sphere at z = 10. Both behind cases start past the sphere and
    // move away from it.
    const Case cases[] = {
        {"ahead", Vector3(0.0f, 0.0f, 0.0f), FORWARD, 8.0f},
        {"off-centre", Vector3(0.0f, 1.0f, 0.0f), FORWARD, 10.0f - 1.7320508f},
        {"tangent", Vector3(0.0f, 2.0f, 0.0f), FORWARD, 10.0f},
        {"beside", Vector3(0.0f, 2.5f, 0.0f), FORWARD, M_INFINITY},
        {"behind", Vector3(0.0f, 0.0f, 20.0f), FORWARD, M_INFINITY},
        {"behind off-centre", Vector3(0.0f, 1.0f, 20.0f), FORWARD, M_INFINITY},
        {"inside", Vector3(0.0f, 0.0f, 11.0f), FORWARD, 0.0f},
        {"on surface", Vector3(0.0f, 0.0f, 8.0f), Vector3(0.0f, 0.0f, -1.0f), 0.0f},
        {"zero direction outside", Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f), M_INFINITY},
        {"zero direction inside", Vector3(0.0f, 0.0f, 10.0f), Vector3(0.0f, 0.0f, 0.0f), 0.0f},
    };
    for (const Case& c : cases)
    {
        const float hit = Ray(c.origin, c.direction).HitDistance(sphere);
        // Checked for every case, including the tangent and zero-direction ones, where the root
        // term is zero or the direction has no length.
        EXPECT_FALSE(IsNaN(hit)) << c.name;
        if (c.expected == M_INFINITY)
            EXPECT_EQ(hit, M_INFINITY) << c.name;
        else
            EXPECT_NEAR(hit, c.expected, 1e-4f) << c.name;
    }
}

TEST(Ray, HitFrustum)
{
    Frustum frustum;
    // By the expectations below, the near plane sits at z = 1 and the far plane at z = 10. The
    // side planes reach x = -5 at z = 5, which matches a 45 degree half-angle.
    frustum.Define(90.0f, 1.0f, 1.0f, 1.0f, 10.0f);

    // From outside the near plane, pointing in: the near-plane distance
    const Ray entering(Vector3(0.0f, 0.0f, -5.0f), FORWARD);
    EXPECT_NEAR(entering.HitDistance(frustum), 6.0f, 1e-5f);
    // The false flag changes nothing when the origin is outside; the near-plane entry is still 6.
    EXPECT_NEAR(entering.HitDistance(frustum, false), 6.0f, 1e-5f);

    // From inside: 0 for a solid volume, else the distance to the far plane
    const Ray inside(Vector3(0.0f, 0.0f, 5.0f), FORWARD);
    EXPECT_EQ(inside.HitDistance(frustum), 0.0f);
    EXPECT_EQ(inside.HitDistance(frustum, true), 0.0f);
    // With the flag false, the far plane at z = 10 is 5 ahead of z = 5.
    EXPECT_NEAR(inside.HitDistance(frustum, false), 5.0f, 1e-5f);

    // Entering through a side plane
    const Ray fromSide(Vector3(-20.0f, 0.0f, 5.0f), Vector3(1.0f, 0.0f, 0.0f));
    // At z = 5 the left side plane is at x = -5, and starting from -20 that is 15 away.
    EXPECT_NEAR(fromSide.HitDistance(frustum), 15.0f, 1e-4f);

    // Missing: outside and pointing away, or passing beside the volume
    EXPECT_EQ(Ray(Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, -1.0f)).HitDistance(frustum), M_INFINITY);
    // At z = 0.5 the ray passes in front of the near plane at z = 1, so it never enters.
    EXPECT_EQ(Ray(Vector3(-20.0f, 0.0f, 0.5f), Vector3(1.0f, 0.0f, 0.0f)).HitDistance(frustum), M_INFINITY);
    EXPECT_EQ(Ray(Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, 0.0f)).HitDistance(frustum), M_INFINITY);
}

TEST(Ray, HitTriangleFrontFaceOnly)
{
    // Wound counter-clockwise when seen from +z; the ray comes down from z = 1 onto that front
    // face.
    const Vector3 a(0.0f, 0.0f, 0.0f), b(1.0f, 0.0f, 0.0f), c(0.0f, 1.0f, 0.0f);
    const Ray ray(Vector3(0.2f, 0.2f, 1.0f), Vector3(0.0f, 0.0f, -1.0f));

    Vector3 normal(9.0f, 9.0f, 9.0f);
    EXPECT_FLOAT_EQ(ray.HitDistance(a, b, c, &normal), 1.0f);
    // (b-a) x (c-a) = (1,0,0) x (0,1,0) = (0,0,1).
    EXPECT_EQ(normal, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(ray.HitDistance(a, b, c), 1.0f);

    // The reversed winding is the back face: missed, and the normal is left alone
    Vector3 untouched(9.0f, 9.0f, 9.0f);
    EXPECT_EQ(ray.HitDistance(c, b, a, &untouched), M_INFINITY);
    EXPECT_EQ(untouched, Vector3(9.0f, 9.0f, 9.0f));

    // Outside the edges, behind the origin, edge-on and degenerate triangles miss
    EXPECT_EQ(Ray(Vector3(0.8f, 0.8f, 1.0f), Vector3(0.0f, 0.0f, -1.0f)).HitDistance(a, b, c), M_INFINITY);
    EXPECT_EQ(Ray(Vector3(-0.1f, 0.2f, 1.0f), Vector3(0.0f, 0.0f, -1.0f)).HitDistance(a, b, c), M_INFINITY);
    EXPECT_EQ(Ray(Vector3(0.2f, -0.1f, 1.0f), Vector3(0.0f, 0.0f, -1.0f)).HitDistance(a, b, c), M_INFINITY);
    // The origin at z = -1 points further away from the plane. The next ray lies in the triangle's
    // own plane, and the one after targets three collinear points.
    EXPECT_EQ(Ray(Vector3(0.2f, 0.2f, -1.0f), Vector3(0.0f, 0.0f, -1.0f)).HitDistance(a, b, c), M_INFINITY);
    EXPECT_EQ(Ray(Vector3(-1.0f, 0.2f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)).HitDistance(a, b, c), M_INFINITY);
    EXPECT_EQ(ray.HitDistance(a, b, Vector3(2.0f, 0.0f, 0.0f)), M_INFINITY);
    EXPECT_EQ(Ray(Vector3(0.2f, 0.2f, 1.0f), Vector3(0.0f, 0.0f, 0.0f)).HitDistance(a, b, c), M_INFINITY);

    // Unnormalised normal of a larger triangle, hit on its edge
    Vector3 bigNormal;
    EXPECT_FLOAT_EQ(
        Ray(Vector3(1.0f, 0.0f, 3.0f), Vector3(0.0f, 0.0f, -1.0f)).HitDistance(a, b * 2.0f, c * 2.0f, &bigNormal),
        3.0f);
    // (2,0,0) x (0,2,0) = (0,0,4): the normal keeps the triangle's size. The hit at (1,0,0) lies
    // on the edge from a to 2b, so edges count.
    EXPECT_EQ(bigNormal, Vector3(0.0f, 0.0f, 4.0f));
}

TEST(Ray, HitIndexedTriangles)
{
    // Two triangles facing +z: a small one at z = 0 and a larger one at z = -2; vertices padded to 20 bytes
    const std::vector<Vector3> positions = {
        Vector3(0.0f, 0.0f, 0.0f),
        Vector3(1.0f, 0.0f, 0.0f),
        Vector3(0.0f, 1.0f, 0.0f),
        Vector3(-1.0f, -1.0f, -2.0f),
        Vector3(2.0f, -1.0f, -2.0f),
        Vector3(-1.0f, 2.0f, -2.0f),
    };
    // Stride 20 is 12 bytes of position plus 8 of padding between vertices.
    const VertexBuffer vertices(positions, 20);
    const Ray ray(Vector3(0.2f, 0.2f, 1.0f), Vector3(0.0f, 0.0f, -1.0f));

    struct Case
    {
        const char* name;
        std::vector<unsigned> indices;
        unsigned indexStart, indexCount;
        float expected;
        Vector3 normal;
    };
    // Near normal (1,0,0) x (0,1,0) = (0,0,1); far normal (3,0,0) x (0,3,0) = (0,0,9). On a miss,
    // the 7s are left in place. The nearest hit wins whatever the triangle order, and index start
    // 3 reaches only the far triangle.
    const Case cases[] = {
        {"near first", {0, 1, 2, 3, 4, 5}, 0, 6, 1.0f, Vector3(0.0f, 0.0f, 1.0f)},
        {"near last", {3, 4, 5, 0, 1, 2}, 0, 6, 1.0f, Vector3(0.0f, 0.0f, 1.0f)},
        {"far only", {0, 1, 2, 3, 4, 5}, 3, 3, 3.0f, Vector3(0.0f, 0.0f, 9.0f)},
        {"back faces", {2, 1, 0, 5, 4, 3}, 0, 6, M_INFINITY, Vector3(7.0f, 7.0f, 7.0f)},
        // Trailing indices that make no whole triangle are ignored
        {"partial triangle", {3, 4, 5, 0}, 0, 4, 3.0f, Vector3(0.0f, 0.0f, 9.0f)},
        {"partial only", {0, 1}, 0, 2, M_INFINITY, Vector3(7.0f, 7.0f, 7.0f)},
    };
    for (const Case& c : cases)
    {
        // Each case is run with both 16-bit and 32-bit index data built from the same list.
        for (unsigned indexSize : {2u, 4u})
        {
            // Both widths are built on every pass; only the one matching indexSize is handed to
            // HitDistance.
            std::unique_ptr<std::uint16_t[]> shortIndices = MakeIndices<std::uint16_t>(c.indices);
            std::unique_ptr<std::uint32_t[]> longIndices = MakeIndices<std::uint32_t>(c.indices);
            const void* indexData = indexSize == 2 ? static_cast<const void*>(shortIndices.get())
                                                   : static_cast<const void*>(longIndices.get());
            Vector3 normal(7.0f, 7.0f, 7.0f);
            const float hit = ray.HitDistance(vertices.Data(), vertices.Stride(), indexData, indexSize, c.indexStart,
                c.indexCount, &normal);
            EXPECT_FLOAT_EQ(hit, c.expected) << c.name << " index size " << indexSize;
            EXPECT_EQ(normal, c.normal) << c.name << " index size " << indexSize;
            EXPECT_FLOAT_EQ(
                ray.HitDistance(vertices.Data(), vertices.Stride(), indexData, indexSize, c.indexStart, c.indexCount),
                c.expected)
                << c.name << " without normal";
        }
    }
}

TEST(Ray, IndexedTrianglesSkipIndicesBeyondVertices)
{
    const std::vector<Vector3> positions = {Vector3(-1.0f, -1.0f, -2.0f), Vector3(2.0f, -1.0f, -2.0f),
        Vector3(-1.0f, 2.0f, -2.0f)};
    // Tightly packed at stride 12, so the three vertices fill exactly 36 bytes and index 3 would
    // start past the end.
    const VertexBuffer vertices(positions, 12);
    const Ray ray(Vector3(0.2f, 0.2f, 1.0f), Vector3(0.0f, 0.0f, -1.0f));

    // The first triangle refers to vertices that do not exist; reading them would leave the buffer
    const std::vector<unsigned> indices = {0, 1, 3, 0, 1, 2, 65535, 1, 2};
    for (unsigned indexSize : {2u, 4u})
    {
        std::unique_ptr<std::uint16_t[]> shortIndices = MakeIndices<std::uint16_t>(indices);
        std::unique_ptr<std::uint32_t[]> longIndices = MakeIndices<std::uint32_t>(indices);
        const void* indexData =
            indexSize == 2 ? static_cast<const void*>(shortIndices.get()) : static_cast<const void*>(longIndices.get());
        Vector3 normal;
        // Given the trailing 3, triangles naming index 3 or 65535 are skipped and the middle one
        // gives the far hit, 3, with normal (0,0,9).
        EXPECT_FLOAT_EQ(ray.HitDistance(vertices.Data(), vertices.Stride(), indexData, indexSize, 0, 9, &normal, 3),
            3.0f);
        EXPECT_EQ(normal, Vector3(0.0f, 0.0f, 9.0f));
        // A count of 3 covers only the triangle with the bad index, so nothing is hit.
        EXPECT_EQ(ray.HitDistance(vertices.Data(), vertices.Stride(), indexData, indexSize, 0, 3, &normal, 3),
            M_INFINITY);
        // The origin at z = 1 is above the lone triangle, so it is reported as not inside.
        EXPECT_FALSE(ray.OriginInsideGeometry(vertices.Data(), vertices.Stride(), indexData, indexSize, 0, 9, 3));
    }
}

TEST(Ray, TrianglesAtUnalignedAddresses)
{
    const std::vector<Vector3> positions = {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f),
        Vector3(0.0f, 1.0f, 0.0f)};
    // Odd stride and offset: no position is four-byte aligned after the first
    const VertexBuffer vertices(positions, 13, 1);
    const Ray ray(Vector3(0.2f, 0.2f, 1.0f), Vector3(0.0f, 0.0f, -1.0f));
    // The unindexed overload reads vertices 0 to 2 straight from the buffer.
    EXPECT_FLOAT_EQ(ray.HitDistance(vertices.Data(), vertices.Stride(), 0, 3), 1.0f);

    // Indices are copied one byte past the array start, so the index pointer is misaligned as
    // well; the same is done for 16-bit data below.
    unsigned char indexBytes[1 + 3 * sizeof(std::uint32_t)];
    const std::uint32_t indices[3] = {0, 1, 2};
    std::memcpy(indexBytes + 1, indices, sizeof indices);
    EXPECT_FLOAT_EQ(ray.HitDistance(vertices.Data(), vertices.Stride(), indexBytes + 1, 4, 0, 3), 1.0f);
    unsigned char shortBytes[1 + 3 * sizeof(std::uint16_t)];
    const std::uint16_t shortIndices[3] = {0, 1, 2};
    std::memcpy(shortBytes + 1, shortIndices, sizeof shortIndices);
    EXPECT_FLOAT_EQ(ray.HitDistance(vertices.Data(), vertices.Stride(), shortBytes + 1, 2, 0, 3), 1.0f);
}

TEST(Ray, HitUnindexedTriangles)
{
    const std::vector<Vector3> positions = {
        Vector3(5.0f, 5.0f, 5.0f),
        Vector3(-1.0f, -1.0f, -2.0f),
        Vector3(2.0f, -1.0f, -2.0f),
        Vector3(-1.0f, 2.0f, -2.0f),
        Vector3(0.0f, 0.0f, 0.0f),
        Vector3(1.0f, 0.0f, 0.0f),
        Vector3(0.0f, 1.0f, 0.0f),
    };
    // Stride 16 gives 4 bytes of padding after each position. Vertex 0 is a stray that a start of
    // 1 skips.
    const VertexBuffer vertices(positions, 16);
    const Ray ray(Vector3(0.2f, 0.2f, 1.0f), Vector3(0.0f, 0.0f, -1.0f));

    Vector3 normal;
    // Vertices 1 to 6 form the far and near triangles; both are hit, and the nearer distance of 1
    // is returned.
    EXPECT_FLOAT_EQ(ray.HitDistance(vertices.Data(), vertices.Stride(), 1, 6, &normal), 1.0f);
    EXPECT_EQ(normal, Vector3(0.0f, 0.0f, 1.0f));
    // Five vertices make one whole triangle
    EXPECT_FLOAT_EQ(ray.HitDistance(vertices.Data(), vertices.Stride(), 1, 5, &normal), 3.0f);
    EXPECT_EQ(normal, Vector3(0.0f, 0.0f, 9.0f));
    // Two vertices, zero vertices and null vertex data all give no triangle and a miss.
    EXPECT_EQ(ray.HitDistance(vertices.Data(), vertices.Stride(), 1, 2, &normal), M_INFINITY);
    EXPECT_EQ(ray.HitDistance(vertices.Data(), vertices.Stride(), 4, 0), M_INFINITY);
    EXPECT_EQ(ray.HitDistance(nullptr, 12, 0, 3), M_INFINITY);
}

TEST(Ray, OriginInsideGeometry)
{
    const std::vector<Vector3> cube = OutwardCube();
    ASSERT_EQ(cube.size(), 36u);
    // Tightly packed cube with an identity index list, so the indexed and unindexed calls see the
    // same triangles.
    const VertexBuffer vertices(cube, 12);
    std::vector<unsigned> indexList;
    for (unsigned i = 0; i < 36; ++i)
        indexList.push_back(i);
    const std::unique_ptr<std::uint16_t[]> indices = MakeIndices<std::uint16_t>(indexList);

    struct Case
    {
        const char* name;
        Vector3 origin, direction;
        bool inside;
    };
    // An origin inside gives true whatever the direction. Every outside origin gives false, even
    // one whose ray crosses the cube.
    const Case cases[] = {
        {"from the centre", Vector3(0.0f, 0.0f, 0.0f), Vector3(0.3f, 0.2f, 1.0f), true},
        {"inside off-centre", Vector3(0.5f, -0.5f, 0.2f), Vector3(-1.0f, 0.0f, 0.0f), true},
        {"outside towards it", Vector3(0.2f, 0.1f, -5.0f), FORWARD, false},
        {"outside away from it", Vector3(0.2f, 0.1f, -5.0f), Vector3(0.0f, 0.0f, -1.0f), false},
        {"outside beside it", Vector3(3.0f, 0.0f, -5.0f), FORWARD, false},
    };
    for (const Case& c : cases)
    {
        const Ray ray(c.origin, c.direction);
        EXPECT_EQ(ray.OriginInsideGeometry(vertices.Data(), vertices.Stride(), 0, 36), c.inside) << c.name;
        EXPECT_EQ(ray.OriginInsideGeometry(vertices.Data(), vertices.Stride(), indices.get(), 2, 0, 36), c.inside)
            << c.name;
    }

    // From outside, the cube's front faces are hit at their surface
    const Ray towards(Vector3(0.2f, 0.1f, -5.0f), FORWARD);
    Vector3 normal;
    // The front face at z = -1 is 4 ahead of z = -5. Its normal has length 4, so it is normalised
    // before being compared with (0,0,-1).
    EXPECT_FLOAT_EQ(towards.HitDistance(vertices.Data(), vertices.Stride(), 0, 36, &normal), 4.0f);
    EXPECT_TRUE(Near(normal.Normalized(), Vector3(0.0f, 0.0f, -1.0f)));
}

TEST(Ray, Transformed)
{
    const Ray ray(Vector3(1.0f, 0.0f, 0.0f), FORWARD);
    // Translation (0,5,0), 90 degrees about +y, and uniform scale 2.
    const Matrix3x4 transform(Vector3(0.0f, 5.0f, 0.0f), Quaternion(90.0f, Vector3(0.0f, 1.0f, 0.0f)),
        Vector3(2.0f, 2.0f, 2.0f));
    const Ray moved = ray.Transformed(transform);
    // Origin trace: (1,0,0) scales to (2,0,0), rotates to (0,0,-2) and translates to (0,5,-2).
    EXPECT_TRUE(Near(moved.origin, Vector3(0.0f, 5.0f, -2.0f)));
    // Direction rotated and scaled, not renormalised
    EXPECT_TRUE(Near(moved.direction, Vector3(2.0f, 0.0f, 0.0f)));
}
