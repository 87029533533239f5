// Boxes and frustums as debug lines.
#pragma once

namespace Morvek
{

class BoundingBox;
class Color;
class DebugRenderer;
class Frustum;
class Matrix3x4;
class Sphere;

/// The twelve edges of a box: the minimum-z face, the maximum-z face, then the four edges between them.
void AddDebugBox(DebugRenderer* debug, const BoundingBox& box, const Color& color, bool depthTest);
/// The same edges with the corners transformed first.
void AddDebugBox(DebugRenderer* debug, const BoundingBox& box, const Matrix3x4& transform, const Color& color,
    bool depthTest);
/// The near face, the far face, then the four edges between them.
void AddDebugFrustum(DebugRenderer* debug, const Frustum& frustum, const Color& color, bool depthTest);
/// A wire sphere of 45-degree steps: 128 lines.
void AddDebugSphere(DebugRenderer* debug, const Sphere& sphere, const Color& color, bool depthTest);

}
