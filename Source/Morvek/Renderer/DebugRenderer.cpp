/*
 * Queues world-space lines and triangles during a frame and draws them together. Shape helpers
 * break every shape into AddLine calls, which put each primitive in a depth-tested or an overlay
 * list under a cap shared by both. Render packs the four lists, lines first, into one vertex
 * buffer and issues up to four draws with the view and projection that SetView last copied, so
 * SetView must come first for the right camera. The end-of-frame handler empties the lists and
 * trims their capacity.
 */
#include <Morvek/Renderer/DebugRenderer.h>

#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

/// Position and packed colour.
static constexpr unsigned DEBUG_VERTEX_MASK = MASK_POSITION | MASK_COLOR;
/// Bones with less radius and box than this have no collision size to draw.
static constexpr float MIN_BONE_SIZE = 0.000001f;

namespace
{

// Vertex layout Render writes, matching DEBUG_VERTEX_MASK: position then packed colour, 16 bytes.
struct DebugVertex
{
    Vector3 position;
    unsigned color;
};
static_assert(sizeof(DebugVertex) == 16, "three floats and a packed colour");

}

DebugRenderer::DebugRenderer(Context* context) : Component(context), vertexBuffer_(new VertexBuffer(context))
{
    // Primitives live for one frame; without this a caller drawing every frame would grow the lists for ever.
    SubscribeToEvent(E_ENDFRAME, MORVEK_HANDLER(DebugRenderer, HandleEndFrame));
}

DebugRenderer::~DebugRenderer() = default;

void DebugRenderer::RegisterObject(Context* context) { context->RegisterFactory<DebugRenderer>("Subsystem"); }

void DebugRenderer::SetView(Camera* camera)
{
    if (!camera)
        return;
    // Copies are taken, so camera changes show only after the next SetView.
    view_ = camera->GetView();
    projection_ = camera->GetProjection();
    frustum_ = camera->GetFrustum();
}

void DebugRenderer::AddLine(const Vector3& start, const Vector3& end, const Color& color, bool depthTest)
{
    AddLine(start, end, color.ToUInt(), depthTest);
}

void DebugRenderer::AddLine(const Vector3& start, const Vector3& end, unsigned color, bool depthTest)
{
    // The cap counts both lists together: with 600,000 depth-tested and 400,000 overlay lines
    // queued, any further line of either kind is silently dropped.
    if (lines_.Size() + noDepthLines_.Size() >= MAX_DEBUG_LINES)
        return;
    (depthTest ? lines_ : noDepthLines_).Push(QueuedLine(start, end, color));
}

void DebugRenderer::AddTriangle(const Vector3& v1, const Vector3& v2, const Vector3& v3, const Color& color,
    bool depthTest)
{
    AddTriangle(v1, v2, v3, color.ToUInt(), depthTest);
}

void DebugRenderer::AddTriangle(const Vector3& v1, const Vector3& v2, const Vector3& v3, unsigned color, bool depthTest)
{
    if (triangles_.Size() + noDepthTriangles_.Size() >= MAX_DEBUG_TRIANGLES)
        return;
    (depthTest ? triangles_ : noDepthTriangles_).Push(QueuedTriangle(v1, v2, v3, color));
}

void DebugRenderer::AddNode(Node* node, float scale, bool depthTest)
{
    if (!node)
        return;
    const Vector3 start = node->GetWorldPosition();
    const Quaternion rotation = node->GetWorldRotation();
    // Axis length is scale in world units; the node's world scale is not applied.
    AddLine(start, start + rotation * Vector3(scale, 0.0f, 0.0f), Color::RED, depthTest);
    AddLine(start, start + rotation * Vector3(0.0f, scale, 0.0f), Color::GREEN, depthTest);
    AddLine(start, start + rotation * Vector3(0.0f, 0.0f, scale), Color::BLUE, depthTest);
}

/// Corners 0..3 on one face and 4..7 on the opposite face, in matching order.
static void AddHexahedron(DebugRenderer& debug, const Vector3* corners, unsigned color, bool depthTest)
{
    // (i + 1) & 3 wraps 3 to 0, closing each face: 0-1, 1-2, 2-3, 3-0, the same on 4..7, then 0-4
    // to 3-7, twelve lines.
    for (unsigned i = 0; i < 4; ++i)
        debug.AddLine(corners[i], corners[(i + 1) & 3], color, depthTest);
    for (unsigned i = 0; i < 4; ++i)
        debug.AddLine(corners[4 + i], corners[4 + ((i + 1) & 3)], color, depthTest);
    for (unsigned i = 0; i < 4; ++i)
        debug.AddLine(corners[i], corners[i + 4], color, depthTest);
}

static void BoxCorners(const BoundingBox& box, Vector3* corners)
{
    // Corners 0..3 lie at min z and 4..7 at max z, corner i+4 above corner i, the order
    // AddHexahedron needs.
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

void DebugRenderer::AddBoundingBox(const BoundingBox& box, const Color& color, bool depthTest)
{
    Vector3 corners[8];
    BoxCorners(box, corners);
    AddHexahedron(*this, corners, color.ToUInt(), depthTest);
}

void DebugRenderer::AddBoundingBox(const BoundingBox& box, const Matrix3x4& transform, const Color& color,
    bool depthTest)
{
    Vector3 corners[8];
    BoxCorners(box, corners);
    // Transforming all eight corners keeps a rotated box's real edges.
    for (Vector3& corner : corners)
        corner = transform * corner;
    AddHexahedron(*this, corners, color.ToUInt(), depthTest);
}

void DebugRenderer::AddFrustum(const Frustum& frustum, const Color& color, bool depthTest)
{
    // The frustum's vertices are used as stored, so they must already follow that two-face order.
    AddHexahedron(*this, frustum.vertices, color.ToUInt(), depthTest);
}

void DebugRenderer::AddPolyhedron(const Polyhedron& polyhedron, const Color& color, bool depthTest)
{
    const unsigned packed = color.ToUInt();
    for (const PODVector<Vector3>& face : polyhedron.faces)
    {
        // Faces of two or fewer vertices enclose nothing.
        if (face.Size() <= 2)
            continue;
        // The modulo closes the outline: four vertices give 0-1, 1-2, 2-3 and 3-0.
        for (unsigned j = 0; j < face.Size(); ++j)
            AddLine(face[j], face[(j + 1) % face.Size()], packed, depthTest);
    }
}

static Vector3 SpherePoint(const Sphere& sphere, float theta, float phi)
{
    // phi runs from the +Y pole and theta turns about Y from +Z: phi 0 gives center plus radius on
    // Y, phi 90 with theta 0 gives it on Z.
    return sphere.center + sphere.radius * Vector3(Sin(theta) * Sin(phi), Cos(phi), Cos(theta) * Sin(phi));
}

void DebugRenderer::AddSphere(const Sphere& sphere, const Color& color, bool depthTest)
{
    const unsigned packed = color.ToUInt();
    // Each of the 4 x 8 cells adds four lines, 128 in all; edges shared by neighbouring cells are
    // queued twice, and the a-b lines at phi 0 and c-d lines reaching phi 180 have zero length.
    for (int phiStep = 0; phiStep < 4; ++phiStep)
    {
        const float phi = 45.0f * (float)phiStep;
        for (int thetaStep = 0; thetaStep < 8; ++thetaStep)
        {
            const float theta = 45.0f * (float)thetaStep;
            const Vector3 a = SpherePoint(sphere, theta, phi);
            const Vector3 b = SpherePoint(sphere, theta + 45.0f, phi);
            const Vector3 c = SpherePoint(sphere, theta, phi + 45.0f);
            const Vector3 d = SpherePoint(sphere, theta + 45.0f, phi + 45.0f);
            AddLine(a, b, packed, depthTest);
            AddLine(c, d, packed, depthTest);
            AddLine(a, c, packed, depthTest);
            AddLine(b, d, packed, depthTest);
        }
    }
}

static bool HasCollisionSize(const Bone& bone)
{
    // A radius of at least MIN_BONE_SIZE suffices, or a box whose squared diagonal reaches the
    // same constant.
    return bone.radius >= MIN_BONE_SIZE || bone.boundingBox.Size().LengthSquared() >= MIN_BONE_SIZE;
}

void DebugRenderer::AddSkeleton(const Skeleton& skeleton, const Color& color, bool depthTest)
{
    const Vector<Bone>& bones = skeleton.GetBones();
    const unsigned packed = color.ToUInt();
    for (const Bone& bone : bones)
    {
        if (!HasCollisionSize(bone))
            continue;
        Node* node = bone.node;
        if (!node)
            continue;
        const Vector3 start = node->GetWorldPosition();
        Vector3 end = start;
        // A parent index from a file is looked up only when it names a bone.
        const Node* parent = node->GetParent();
        // If any check fails, end stays at start and a zero-length line is still queued.
        if (parent && bone.parentIndex < bones.Size() && HasCollisionSize(bones[bone.parentIndex]))
            end = parent->GetWorldPosition();
        AddLine(start, end, packed, depthTest);
    }
}

bool DebugRenderer::IsInside(const BoundingBox& box) const
{
    // Each plane is tested by projected radius: halfSize dotted with the absolute normal is how
    // far the box reaches along that normal. Example: halfSize (1, 2, 3) and normal (0, -1, 0)
    // give reach 2, so a centre 2.5 behind the plane is outside; boxes crossing planes count as
    // inside. frustum_ is only what SetView last stored.
    const Vector3 center = box.Center();
    const Vector3 halfSize = box.HalfSize();
    for (const Plane& plane : frustum_.planes)
    {
        const Vector3 absNormal(Abs(plane.normal.x), Abs(plane.normal.y), Abs(plane.normal.z));
        if (plane.Distance(center) < -absNormal.DotProduct(halfSize))
            return false;
    }
    return true;
}

bool DebugRenderer::HasContent() const
{
    return !lines_.Empty() || !noDepthLines_.Empty() || !triangles_.Empty() || !noDepthTriangles_.Empty();
}

void DebugRenderer::Render()
{
    // Nothing queued means no buffer lock and no render state changes.
    if (!HasContent())
        return;
    Graphics* graphics = GetSubsystem<Graphics>();
    // Returning here leaves the queues to the end-of-frame clear.
    if (!graphics || graphics->IsDeviceLost())
        return;

    ShaderVariation* vs = graphics->GetShader(VS, "Basic", "VERTEXCOLOR");
    ShaderVariation* ps = graphics->GetShader(PS, "Basic", "VERTEXCOLOR");
    // At most 1,000,000 lines and 100,000 triangles: 2,300,000 vertices, well within 32 bits.
    const unsigned numVertices =
        (lines_.Size() + noDepthLines_.Size()) * 2 + (triangles_.Size() + noDepthTriangles_.Size()) * 3;
    // Rebuilt when too small, over twice the need, or of another layout. Example: a 25-vertex
    // buffer serves needs of 13 to 25; a need of 10 rebuilds it at 10.
    if (vertexBuffer_->GetVertexCount() < numVertices || vertexBuffer_->GetVertexCount() > numVertices * 2 ||
        vertexBuffer_->GetElementMask() != DEBUG_VERTEX_MASK)
    {
        // On failure nothing is drawn this frame.
        if (!vertexBuffer_->SetSize(numVertices, DEBUG_VERTEX_MASK, true))
            return;
    }

    // The write order, depth lines, overlay lines, depth triangles, overlay triangles, is the
    // order the draws below read their ranges in; changing one without the other draws the wrong
    // ranges.
    auto* dest = static_cast<DebugVertex*>(vertexBuffer_->Lock(0, numVertices, true));
    if (!dest)
        return;
    for (const PODVector<QueuedLine>* list : {&lines_, &noDepthLines_})
    {
        for (const QueuedLine& line : *list)
        {
            *dest++ = {line.start_, line.color_};
            *dest++ = {line.end_, line.color_};
        }
    }
    for (const PODVector<QueuedTriangle>* list : {&triangles_, &noDepthTriangles_})
    {
        for (const QueuedTriangle& triangle : *list)
        {
            *dest++ = {triangle.vertex1_, triangle.color_};
            *dest++ = {triangle.vertex2_, triangle.color_};
            *dest++ = {triangle.vertex3_, triangle.color_};
        }
    }
    vertexBuffer_->Unlock();

    // Lines draw with replace blending; alpha blending starts only before the triangles.
    graphics->SetBlendMode(BLEND_REPLACE);
    graphics->SetColorWrite(true);
    graphics->SetCullMode(CULL_NONE);
    graphics->SetDepthWrite(true);
    graphics->SetAntiAlias(true);
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);
    graphics->SetShaders(vs, ps);
    // Vertices are already in world space, so the model matrix is identity.
    graphics->SetShaderParameter(VSP_MODEL, Matrix3x4::IDENTITY);
    graphics->SetShaderParameter(VSP_VIEWPROJ, projection_ * view_);
    graphics->SetShaderParameter(PSP_MATDIFFCOLOR, Color(1.0f, 1.0f, 1.0f, 1.0f));
    graphics->SetVertexBuffer(vertexBuffer_);

    // start advances past each drawn range, in the same order the vertices were written.
    unsigned start = 0;
    if (!lines_.Empty())
    {
        graphics->SetDepthTest(CMP_LESSEQUAL);
        graphics->Draw(LINE_LIST, start, lines_.Size() * 2);
        start += lines_.Size() * 2;
    }
    if (!noDepthLines_.Empty())
    {
        // CMP_ALWAYS passes regardless of scene depth, so these draw over it.
        graphics->SetDepthTest(CMP_ALWAYS);
        graphics->Draw(LINE_LIST, start, noDepthLines_.Size() * 2);
        start += noDepthLines_.Size() * 2;
    }
    graphics->SetBlendMode(BLEND_ALPHA);
    if (!triangles_.Empty())
    {
        graphics->SetDepthTest(CMP_LESSEQUAL);
        graphics->Draw(TRIANGLE_LIST, start, triangles_.Size() * 3);
        start += triangles_.Size() * 3;
    }
    if (!noDepthTriangles_.Empty())
    {
        graphics->SetDepthTest(CMP_ALWAYS);
        graphics->Draw(TRIANGLE_LIST, start, noDepthTriangles_.Size() * 3);
    }
}

void DebugRenderer::ClearLines()
{
    lines_.Clear();
    noDepthLines_.Clear();
    triangles_.Clear();
    noDepthTriangles_.Clear();
}

/// Give back memory a busy frame took: capacity over twice what this frame used.
template <class T> static void TrimCapacity(PODVector<T>& list, unsigned used)
{
    // Example: capacity 4096 with 100 used asks for capacity 100; capacity 250 with 150 used
    // stays, as 250 is not above 300.
    if (list.Capacity() > used * 2)
        list.Reserve(used);
}

void DebugRenderer::HandleEndFrame(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Sizes are read before ClearLines because the trim targets this frame's use.
    const unsigned numLines = lines_.Size();
    const unsigned numNoDepthLines = noDepthLines_.Size();
    const unsigned numTriangles = triangles_.Size();
    const unsigned numNoDepthTriangles = noDepthTriangles_.Size();
    ClearLines();
    TrimCapacity(lines_, numLines);
    TrimCapacity(noDepthLines_, numNoDepthLines);
    TrimCapacity(triangles_, numTriangles);
    TrimCapacity(noDepthTriangles_, numNoDepthTriangles);
}

}
