// Collects debug lines and triangles for the frame being drawn and draws them.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Scene/Component.h>

namespace Morvek
{

class Camera;
class Node;
class Polyhedron;
class Skeleton;
class Sphere;
class VertexBuffer;

/// One queued line in world space; the colour packed with red in the lowest byte (Color::ToUInt).
struct QueuedLine
{
    QueuedLine() = default;
    QueuedLine(const Vector3& start, const Vector3& end, unsigned color) : start_(start), end_(end), color_(color) {}

    Vector3 start_;
    Vector3 end_;
    unsigned color_ = 0;
};

/// One queued triangle in world space with its packed colour.
struct QueuedTriangle
{
    QueuedTriangle() = default;
    QueuedTriangle(const Vector3& vertex1, const Vector3& vertex2, const Vector3& vertex3, unsigned color) :
        vertex1_(vertex1),
        vertex2_(vertex2),
        vertex3_(vertex3),
        color_(color)
    {
    }

    Vector3 vertex1_;
    Vector3 vertex2_;
    Vector3 vertex3_;
    unsigned color_ = 0;
};

/// Lines a frame may queue, depth-tested and not together; more are ignored.
static constexpr unsigned MAX_DEBUG_LINES = 1000000;
/// Triangles a frame may queue, depth-tested and not together; more are ignored.
static constexpr unsigned MAX_DEBUG_TRIANGLES = 100000;

/// Scene component that queues lines and triangles during a frame, each either depth-tested or drawn over
/// everything, and draws them all in at most four draw calls into the view that shows its scene. The queues
/// empty at the end of every frame and give back memory a busy frame took.
class DebugRenderer : public Component
{
    MORVEK_OBJECT(DebugRenderer, Component);

public:
    explicit DebugRenderer(Context* context);
    ~DebugRenderer() override;
    static void RegisterObject(Context* context);

    /// The camera's view, projection and frustum; null keeps the previous ones.
    void SetView(Camera* camera);
    void AddLine(const Vector3& start, const Vector3& end, const Color& color, bool depthTest = true);
    void AddLine(const Vector3& start, const Vector3& end, unsigned color, bool depthTest = true);
    void AddTriangle(const Vector3& v1, const Vector3& v2, const Vector3& v3, const Color& color,
        bool depthTest = true);
    void AddTriangle(const Vector3& v1, const Vector3& v2, const Vector3& v3, unsigned color, bool depthTest = true);
    /// The node's axes from its world position and rotation, in red, green and blue; nothing for null.
    void AddNode(Node* node, float scale = 1.0f, bool depthTest = true);
    /// The twelve edges: the minimum-z face, the maximum-z face, then the four edges between them.
    void AddBoundingBox(const BoundingBox& box, const Color& color, bool depthTest = true);
    /// The same edges with the corners transformed first.
    void AddBoundingBox(const BoundingBox& box, const Matrix3x4& transform, const Color& color, bool depthTest = true);
    /// The near face, the far face, then the four edges between them.
    void AddFrustum(const Frustum& frustum, const Color& color, bool depthTest = true);
    /// The outline of every face of more than two vertices.
    void AddPolyhedron(const Polyhedron& polyhedron, const Color& color, bool depthTest = true);
    /// A wire sphere of 45-degree steps: 128 lines.
    void AddSphere(const Sphere& sphere, const Color& color, bool depthTest = true);
    /// A line from each bone with a collision size to its parent's node, when the parent bone has one too.
    void AddSkeleton(const Skeleton& skeleton, const Color& color, bool depthTest = true);
    /// Draw everything queued with the Basic shader's vertex colours; nothing at all when nothing is queued.
    void Render();
    /// Drop every queued primitive.
    void ClearLines();

    /// False when the box lies wholly outside a plane of the camera frustum.
    bool IsInside(const BoundingBox& box) const;
    bool HasContent() const;
    const PODVector<QueuedLine>& GetLines() const { return lines_; }
    const PODVector<QueuedLine>& GetNoDepthLines() const { return noDepthLines_; }
    const PODVector<QueuedTriangle>& GetTriangles() const { return triangles_; }
    const PODVector<QueuedTriangle>& GetNoDepthTriangles() const { return noDepthTriangles_; }
    const Matrix3x4& GetView() const { return view_; }
    const Matrix4& GetProjection() const { return projection_; }
    const Frustum& GetFrustum() const { return frustum_; }
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }

private:
    void HandleEndFrame(StringHash eventType, VariantMap& eventData);

    PODVector<QueuedLine> lines_;
    PODVector<QueuedLine> noDepthLines_;
    PODVector<QueuedTriangle> triangles_;
    PODVector<QueuedTriangle> noDepthTriangles_;
    Matrix3x4 view_ = Matrix3x4::IDENTITY;
    Matrix4 projection_ = Matrix4::IDENTITY;
    Frustum frustum_;
    SharedPtr<VertexBuffer> vertexBuffer_;
};

}
