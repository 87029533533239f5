/*
 * Free functions that queue box, frustum and sphere outlines on a DebugRenderer passed by pointer,
 * each returning without effect when that pointer is null. Every line goes through the Color
 * overload of AddLine, so each packs its own colour; box and frustum share one twelve-edge walk
 * over eight corners ordered face by face.
 */
#include <Morvek/Renderer/DebugShapes.h>

#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/Renderer/DebugRenderer.h>

namespace Morvek
{

// Corners 0..3 on one face and 4..7 on the opposite face, in matching order.
static void AddDebugHexahedron(DebugRenderer* debug, const Vector3* corners, const Color& color, bool depthTest)
{
    // (i + 1) & 3 wraps 3 to 0, so each face loop closes; the third loop joins corner i to corner
    // i + 4.
    for (unsigned i = 0; i < 4; ++i)
        debug->AddLine(corners[i], corners[(i + 1) & 3], color, depthTest);
    for (unsigned i = 0; i < 4; ++i)
        debug->AddLine(corners[4 + i], corners[4 + ((i + 1) & 3)], color, depthTest);
    for (unsigned i = 0; i < 4; ++i)
        debug->AddLine(corners[i], corners[i + 4], color, depthTest);
}

// Corners 0..3 lie at min z and 4..7 at max z, corner i + 4 above corner i.
static void BoxCorners(const BoundingBox& box, Vector3* corners)
{
    const Vector3& n = box.min;
    const Vector3& x = box.max;
    corners[0] = n;
    corners[1] = Vector3(x.x, n.y, n.z);
    corners[2] = Vector3(x.x, x.y, n.z);
    corners[3] = Vector3(n.x, x.y, n.z);
    corners[4] = Vector3(n.x, n.y, x.z);
    corners[5] = Vector3(x.x, n.y, x.z);
    corners[6] = x;
    corners[7] = Vector3(n.x, x.y, x.z);
}

void AddDebugBox(DebugRenderer* debug, const BoundingBox& box, const Color& color, bool depthTest)
{
    if (!debug)
        return;
    Vector3 corners[8];
    BoxCorners(box, corners);
    AddDebugHexahedron(debug, corners, color, depthTest);
}

void AddDebugBox(DebugRenderer* debug, const BoundingBox& box, const Matrix3x4& transform, const Color& color,
    bool depthTest)
{
    if (!debug)
        return;
    Vector3 corners[8];
    BoxCorners(box, corners);
    // Corners are transformed one by one, so a rotated box keeps its true edges.
    for (Vector3& corner : corners)
        corner = transform * corner;
    AddDebugHexahedron(debug, corners, color, depthTest);
}

void AddDebugFrustum(DebugRenderer* debug, const Frustum& frustum, const Color& color, bool depthTest)
{
    if (debug)
        AddDebugHexahedron(debug, frustum.vertices, color, depthTest);
}

static Vector3 SpherePoint(const Sphere& sphere, float theta, float phi)
{
    return sphere.center + sphere.radius * Vector3(Sin(theta) * Sin(phi), Cos(phi), Cos(theta) * Sin(phi));
}

void AddDebugSphere(DebugRenderer* debug, const Sphere& sphere, const Color& color, bool depthTest)
{
    if (!debug)
        return;
    // phi takes 0, 45, 90 and 135 and theta 0 to 315 in steps of 45, all exact in float, so the
    // loops run exactly 4 and 8 times and queue 128 lines.
    for (float phi = 0.0f; phi <= 135.0f; phi += 45.0f)
    {
        for (float theta = 0.0f; theta <= 315.0f; theta += 45.0f)
        {
            const Vector3 a = SpherePoint(sphere, theta, phi);
            const Vector3 b = SpherePoint(sphere, theta + 45.0f, phi);
            const Vector3 c = SpherePoint(sphere, theta, phi + 45.0f);
            const Vector3 d = SpherePoint(sphere, theta + 45.0f, phi + 45.0f);
            debug->AddLine(a, b, color, depthTest);
            debug->AddLine(c, d, color, depthTest);
            debug->AddLine(a, c, color, depthTest);
            debug->AddLine(b, d, color, depthTest);
        }
    }
}

}
