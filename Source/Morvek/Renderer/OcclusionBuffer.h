// A small software depth buffer that occluders draw into and visibility tests read.
#pragma once

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/Timer.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/Vector4.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>

namespace Morvek
{

class BoundingBox;
class Camera;

/// Smallest and largest depth over a block of pixels.
struct DepthRange
{
    int min;
    int max;
};

/// Depth of a projected point: z / w times 2^24, smaller is nearer.
static constexpr float OCCLUSION_Z_SCALE = 16777216.0f;
/// Depth of a pixel nothing was drawn into.
static constexpr int OCCLUSION_EMPTY_DEPTH = 0x7fffffff;
/// Triangle budget of a new buffer.
static constexpr unsigned DEFAULT_MAX_OCCLUDER_TRIANGLES = 5000;

/// Occluders draw their triangles into it with integer depth and 16.16 fixed-point edges; after a min/max
/// depth hierarchy is built over it, world boxes are tested against it. Every answer is conservative: a box
/// that might be seen is visible. Drawing is for the main thread; IsVisible only reads and may run on any
/// number of threads at once.
class OcclusionBuffer : public Object
{
    MORVEK_OBJECT(OcclusionBuffer, Object);

public:
    explicit OcclusionBuffer(Context* context);
    ~OcclusionBuffer() override;

    /// The height is made even. False, with nothing changed, for a width that is not a power of two or a
    /// size below 1.
    bool SetSize(int width, int height);
    /// Camera matrices with depth 0..1; a mirrored camera swaps the winding that later cull modes keep.
    /// Nothing for null.
    void SetView(Camera* camera);
    void SetMaxTriangles(unsigned triangles) { maxTriangles_ = triangles; }
    /// CULL_CCW keeps triangles that are clockwise on screen.
    void SetCullMode(CullMode mode);
    /// Every pixel becomes empty and the triangle count 0.
    void Clear();
    /// Triangles of a position-first vertex stream, three indices (2 or 4 bytes each) at a time. Triangles
    /// with an index at or past numVertices are skipped. False when the triangle budget ran out.
    bool AddTrianglesIndexed(const Matrix3x4& model, const void* vertexData, unsigned vertexSize, const void* indexData,
        unsigned indexSize, unsigned indexStart, unsigned indexCount, unsigned numVertices = 0xffffffff);
    /// Consecutive vertices taken three at a time. False when the triangle budget ran out.
    bool AddTriangles(const Matrix3x4& model, const void* vertexData, unsigned vertexSize, unsigned vertexStart,
        unsigned vertexCount);
    /// Build the min/max depth levels over the pixels; until the next drawing, tests start at the coarsest.
    void BuildHierarchy();
    /// Whether any part of a world box could be seen past what was drawn.
    bool IsVisible(const BoundingBox& worldBox) const;
    void TouchUseTimer() { useTimer_.Reset(); }
    unsigned GetIdleTime() { return useTimer_.GetMSec(false); }

    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    /// Row 0 of the pixels, width apart; null until sized.
    const int* GetBuffer() const { return buffer_; }
    unsigned GetNumTriangles() const { return numTriangles_; }
    unsigned GetMaxTriangles() const { return maxTriangles_; }
    CullMode GetCullMode() const { return cullMode_; }
    bool IsHierarchyDirty() const { return hierarchyDirty_; }
    bool GetReverseCulling() const { return reverseCulling_; }
    const Matrix4& GetViewProjection() const { return viewProj_; }
    unsigned GetNumLevels() const { return levels_.Size(); }
    /// Elements across and down a level; level 0 is half the buffer size.
    IntVector2 GetLevelSize(unsigned level) const
    {
        return level < levelSizes_.Size() ? levelSizes_[level] : IntVector2::ZERO;
    }
    const DepthRange* GetLevel(unsigned level) const { return level < levels_.Size() ? levels_[level].Get() : nullptr; }

private:
    /// A screen-space vertex: pixels across and down, depth in depth units.
    struct ScreenVertex
    {
        float x, y, z;
    };

    void UpdateScreenMapping();
    /// Outcodes, clipping, culling and filling of one clip-space triangle.
    void AddTriangle(const Vector4& v0, const Vector4& v1, const Vector4& v2);
    /// Clip every listed triangle by a plane, keeping the side where dot(plane, vertex) >= 0.
    static void ClipTriangles(const Vector4& plane, Vector4* vertices, unsigned& numTriangles);
    /// Map to the screen, cull by winding and fill; false when culled or degenerate.
    bool DrawTriangle(const Vector4* clip);
    void FillTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, bool clockwise);

    int* buffer_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    unsigned numTriangles_ = 0;
    unsigned maxTriangles_ = DEFAULT_MAX_OCCLUDER_TRIANGLES;
    CullMode cullMode_ = CULL_CCW;
    bool hierarchyDirty_ = true;
    bool reverseCulling_ = false;
    Matrix3x4 view_ = Matrix3x4::IDENTITY;
    Matrix4 projection_ = Matrix4::IDENTITY;
    Matrix4 viewProj_ = Matrix4::IDENTITY;
    Timer useTimer_;
    float scaleX_ = 0.0f;
    float scaleY_ = 0.0f;
    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
    /// One guard row above and below the pixels and one guard value at each end.
    SharedArrayPtr<int> storage_;
    Vector<SharedArrayPtr<DepthRange>> levels_;
    PODVector<IntVector2> levelSizes_;
};

}
