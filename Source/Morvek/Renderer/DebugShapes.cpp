#include <Morvek/Renderer/DebugShapes.h>

#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Renderer/DebugRenderer.h>

namespace Morvek
{

// Corners 0..3 on one face and 4..7 on the opposite face, in matching order.
static void AddDebugHexahedron(DebugRenderer* debug, const Vector3* corners, const Color& color, bool depthTest)
{
    for (unsigned i = 0; i < 4; ++i)
        debug->AddLine(corners[i], corners[(i + 1) & 3], color, depthTest);
    for (unsigned i = 0; i < 4; ++i)
        debug->AddLine(corners[4 + i], corners[4 + ((i + 1) & 3)], color, depthTest);
    for (unsigned i = 0; i < 4; ++i)
        debug->AddLine(corners[i], corners[i + 4], color, depthTest);
}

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
    for (Vector3& corner : corners)
        corner = transform * corner;
    AddDebugHexahedron(debug, corners, color, depthTest);
}

void AddDebugFrustum(DebugRenderer* debug, const Frustum& frustum, const Color& color, bool depthTest)
{
    if (debug)
        AddDebugHexahedron(debug, frustum.vertices, color, depthTest);
}

}
