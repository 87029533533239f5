/*
 * A software depth rasteriser for occlusion culling. Occluder triangles are transformed by a model
 * matrix and the view-projection, dropped or clipped against the six clip planes, mapped to
 * pixels, culled by winding and scan-converted into an integer depth buffer, where a smaller value
 * is nearer and each pixel keeps its minimum. BuildHierarchy reduces the pixels to a pyramid of
 * per-cell depth ranges. IsVisible tests a world box's nearest projected depth against that
 * pyramid, coarsest level first, and then against the pixels. SetSize must succeed first: without
 * a buffer every add does nothing and every box counts as visible. Any add or Clear marks the
 * pyramid stale until BuildHierarchy runs again.
 */
#include <Morvek/Renderer/OcclusionBuffer.h>

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Renderer/Camera.h>

#include <cmath>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace Morvek
{

/// Clip-space triangles a clipped triangle can split into: each of the six planes at most doubles the list.
static constexpr unsigned MAX_CLIPPED_TRIANGLES = 64;
/// Fixed-point values are kept within this range, so that no float conversion or step overflows.
static constexpr double FIXED_LIMIT = 1099511627776.0; // 2^40
/// Box depths beyond this are as good as infinitely far (and stay below an empty pixel).
static constexpr float MAX_BOX_DEPTH = 1073741824.0f; // 2^30
// Subtracted from a box corner's normalised depth before scaling, so the box is tested slightly
// nearer than it is and is not hidden by occluders at its own depth.
static constexpr float BOX_DEPTH_BIAS = 0.00001f;
// A further pull towards the camera, in integer depth units, applied after scaling; with the bias
// above, a box lying flush against an occluder still tests visible.
static constexpr int BOX_DEPTH_MARGIN = 16;

/// Nearest integer, within +-FIXED_LIMIT; NaN gives 0. Rounded down from +0.5 rather than truncated, so that
/// negative steps (edges running left, depth falling down the rows) are not off by up to a whole unit per row.
static inline long long RoundFixed(double value)
{
    // The negated comparison also catches NaN, which the inner test then tells apart from large
    // negative values. Worked numbers: 2.5 gives floor(3.0) = 3, -2.5 gives floor(-2.0) = -2, and
    // -2.6 gives -3.
    if (!(value > -FIXED_LIMIT))
        return value != value ? 0 : -(long long)FIXED_LIMIT;
    if (value > FIXED_LIMIT)
        return (long long)FIXED_LIMIT;
    return (long long)std::floor(value + 0.5);
}

// The same clamping and NaN handling as RoundFixed, but rounding towards zero: 3.9 gives 3 and
// -3.9 gives -3. It is used for the per-pixel depth step.
static inline long long TruncateFixed(double value)
{
    if (!(value > -FIXED_LIMIT))
        return value != value ? 0 : -(long long)FIXED_LIMIT;
    return value > FIXED_LIMIT ? (long long)FIXED_LIMIT : (long long)value;
}

OcclusionBuffer::OcclusionBuffer(Context* context) : Object(context) {}

OcclusionBuffer::~OcclusionBuffer() = default;

bool OcclusionBuffer::SetSize(int width, int height)
{
    // An odd height is raised to the next even one (5 becomes 6). The early return compares
    // against the raised value, so calling again with 5 after 6 is stored does nothing.
    height += height & 1;
    if (width == width_ && height == height_)
        return true;
    if (width < 1 || height < 1 || !IsPowerOfTwo((unsigned)width))
        return false;

    // One guard row above and one below the visible rows, plus one extra int at each end. For
    // width 4 and height 2 that is 4 * 4 + 2 = 18 ints, with buffer_ starting at storage index 5,
    // so row -1 and row height can be addressed.
    const size_t count = (size_t)width * (size_t)(height + 2) + 2;
    storage_ = SharedArrayPtr<int>(new int[count]);
    // Also the guard values, so that nothing reads an undefined depth; empty pixels see everything.
    for (size_t i = 0; i < count; ++i)
        storage_[i] = OCCLUSION_EMPTY_DEPTH;
    // buffer_ skips the leading int and the top guard row; pixel (x, y) is buffer_[y * width_ +
    // x].
    buffer_ = storage_.Get() + width + 1;
    width_ = width;
    height_ = height;
    hierarchyDirty_ = true;

    levels_.Clear();
    levelSizes_.Clear();
    // Each level halves the previous one, rounding up, and the loop stops once both sides are at
    // most 8. For 256x128 this gives 128x64, 64x32, 32x16, 16x8 and 8x4. A cell of level i covers
    // 2^(i+1) pixels per side, which is the shift IsVisible uses. The do-while makes at least one
    // level even for an 8x8 buffer.
    int levelWidth = width;
    int levelHeight = height;
    do
    {
        levelWidth = (levelWidth + 1) / 2;
        levelHeight = (levelHeight + 1) / 2;
        levels_.Push(SharedArrayPtr<DepthRange>(new DepthRange[(size_t)levelWidth * (size_t)levelHeight]));
        levelSizes_.Push(IntVector2(levelWidth, levelHeight));
    } while (levelWidth > 8 || levelHeight > 8);

    // The pixel mapping depends on the size, so it is refreshed here as well as in SetView.
    UpdateScreenMapping();
    return true;
}

void OcclusionBuffer::SetView(Camera* camera)
{
    if (!camera)
        return;
    // Neither the pixels nor the triangle count are cleared: triangles added before this call keep
    // the old transform.
    view_ = camera->GetView();
    projection_ = camera->GetProjection(false);
    viewProj_ = projection_ * view_;
    reverseCulling_ = camera->GetReverseCulling();
    UpdateScreenMapping();
}

// reverseCulling_ is read when this is called, so call it after SetView for the camera in use.
void OcclusionBuffer::SetCullMode(CullMode mode)
{
    // A mirrored image turns front faces the other way round on screen.
    if (reverseCulling_)
    {
        if (mode == CULL_CCW)
            mode = CULL_CW;
        else if (mode == CULL_CW)
            mode = CULL_CCW;
    }
    cullMode_ = mode;
}

void OcclusionBuffer::Clear()
{
    if (!buffer_)
        return;
    // Only the visible rows are reset. The guard values are never written, so they stay empty.
    numTriangles_ = 0;
    const size_t count = (size_t)width_ * (size_t)height_;
    for (size_t i = 0; i < count; ++i)
        buffer_[i] = OCCLUSION_EMPTY_DEPTH;
    hierarchyDirty_ = true;
}

void OcclusionBuffer::UpdateScreenMapping()
{
    // NDC to pixels, with y flipped so that +1 maps to the top. For width 256, x = -1 maps to 0.5
    // and x = 1 maps to 256.5. For y, +1 maps to 0.5 and -1 maps to height + 0.5.
    scaleX_ = (float)width_ * 0.5f;
    scaleY_ = (float)height_ * -0.5f;
    offsetX_ = (float)width_ * 0.5f + 0.5f;
    offsetY_ = (float)height_ * 0.5f + 0.5f;
}

static inline Vector4 ClipPosition(const Matrix4& mvp, const unsigned char* vertex)
{
    // The position is read as the first three floats of each vertex, whatever the rest of its
    // layout.
    const float* position = reinterpret_cast<const float*>(vertex);
    return mvp * Vector4(position[0], position[1], position[2], 1.0f);
}

bool OcclusionBuffer::AddTrianglesIndexed(const Matrix3x4& model, const void* vertexData, unsigned vertexSize,
    const void* indexData, unsigned indexSize, unsigned indexStart, unsigned indexCount, unsigned numVertices)
{
    // Nothing can be drawn here, which is not the same as running out of budget, so the result is
    // true. False is reserved for reaching maxTriangles_, which skips the remaining triangles.
    if (!buffer_ || !vertexData || !indexData || (indexSize != 2 && indexSize != 4))
        return true;
    const Matrix4 mvp = viewProj_ * model;
    hierarchyDirty_ = true;

    const unsigned char* vertices = static_cast<const unsigned char*>(vertexData);
    // The end is computed in 64 bits so that indexStart + indexCount cannot wrap, and a trailing
    // partial triangle is dropped. For a start of 0 and a count of 7, triangles begin at 0 and 3;
    // at 6 the test 8 < 7 fails.
    const unsigned long long end = (unsigned long long)indexStart + indexCount;
    for (unsigned long long i = indexStart; i + 2 < end; i += 3)
    {
        // Checked before each triangle. Only triangles that actually draw something raise
        // numTriangles_, so rejected or culled ones cost nothing.
        if (numTriangles_ >= maxTriangles_)
            return false;
        unsigned index[3];
        if (indexSize == 4)
        {
            const unsigned* indices = static_cast<const unsigned*>(indexData) + i;
            index[0] = indices[0];
            index[1] = indices[1];
            index[2] = indices[2];
        }
        else
        {
            const unsigned short* indices = static_cast<const unsigned short*>(indexData) + i;
            index[0] = indices[0];
            index[1] = indices[1];
            index[2] = indices[2];
        }
        // A corrupt index must not read past the vertex data.
        if (index[0] >= numVertices || index[1] >= numVertices || index[2] >= numVertices)
            continue;
        AddTriangle(ClipPosition(mvp, vertices + (size_t)index[0] * vertexSize),
            ClipPosition(mvp, vertices + (size_t)index[1] * vertexSize),
            ClipPosition(mvp, vertices + (size_t)index[2] * vertexSize));
    }
    return true;
}

bool OcclusionBuffer::AddTriangles(const Matrix3x4& model, const void* vertexData, unsigned vertexSize,
    unsigned vertexStart, unsigned vertexCount)
{
    if (!buffer_ || !vertexData)
        return true;
    const Matrix4 mvp = viewProj_ * model;
    hierarchyDirty_ = true;

    const unsigned char* vertices = static_cast<const unsigned char*>(vertexData);
    // The loop keeps only whole triangles: a vertexCount of 7 gives k = 0 and 1.
    for (unsigned long long k = 0; 3 * k + 2 < vertexCount; ++k)
    {
        if (numTriangles_ >= maxTriangles_)
            return false;
        const size_t first = (size_t)vertexStart + 3 * k;
        AddTriangle(ClipPosition(mvp, vertices + first * vertexSize),
            ClipPosition(mvp, vertices + (first + 1) * vertexSize),
            ClipPosition(mvp, vertices + (first + 2) * vertexSize));
    }
    return true;
}

// Bits 1/2 are right/left (x beyond +-w), 4/8 are top/bottom, 16 is far (z > w) and 32 is near (z
// < 0). The bit order matches the planes table in AddTriangle.
static inline unsigned Outcode(const Vector4& v)
{
    return (v.x > v.w ? 1u : 0u) | (v.x < -v.w ? 2u : 0u) | (v.y > v.w ? 4u : 0u) | (v.y < -v.w ? 8u : 0u) |
        (v.z > v.w ? 16u : 0u) | (v.z < 0.0f ? 32u : 0u);
}

void OcclusionBuffer::AddTriangle(const Vector4& v0, const Vector4& v1, const Vector4& v2)
{
    const unsigned code0 = Outcode(v0);
    const unsigned code1 = Outcode(v1);
    const unsigned code2 = Outcode(v2);
    // All three vertices are beyond the same plane, so no part of the triangle is inside.
    if (code0 & code1 & code2)
        return;

    const unsigned codes = code0 | code1 | code2;
    if (!codes)
    {
        const Vector4 triangle[3] = {v0, v1, v2};
        if (DrawTriangle(triangle))
            ++numTriangles_;
        return;
    }

    // The plane of each outcode bit, in bit order, keeping dot(plane, vertex) >= 0.
    static const Vector4 planes[6] = {Vector4(-1.0f, 0.0f, 0.0f, 1.0f), Vector4(1.0f, 0.0f, 0.0f, 1.0f),
        Vector4(0.0f, -1.0f, 0.0f, 1.0f), Vector4(0.0f, 1.0f, 0.0f, 1.0f), Vector4(0.0f, 0.0f, -1.0f, 1.0f),
        Vector4(0.0f, 0.0f, 1.0f, 0.0f)};
    // Room for the largest list ClipTriangles can produce.
    Vector4 vertices[MAX_CLIPPED_TRIANGLES * 3];
    vertices[0] = v0;
    vertices[1] = v1;
    vertices[2] = v2;
    unsigned numClipped = 1;
    for (unsigned bit = 0; bit < 6; ++bit)
    {
        if (codes & (1u << bit))
            ClipTriangles(planes[bit], vertices, numClipped);
    }

    bool drawn = false;
    for (unsigned i = 0; i < numClipped; ++i)
        drawn |= DrawTriangle(vertices + i * 3);
    // One source triangle counts once against the budget, however many pieces it was cut into.
    if (drawn)
        ++numTriangles_;
}

static inline float PlaneDistance(const Vector4& plane, const Vector4& v)
{
    return plane.x * v.x + plane.y * v.y + plane.z * v.z + plane.w * v.w;
}

/// Where the edge from x (outside, distance dx) to y (inside, distance dy) crosses the plane.
static inline Vector4 Crossing(const Vector4& x, const Vector4& y, float dx, float dy)
{
    // dx is negative and dy is at least zero, so the denominator is negative and t lies in [0, 1).
    // With dx = -1 and dy = 3, t = 0.25: a quarter of the way from x to y.
    const float t = dx / (dx - dy);
    return x + (y - x) * t;
}

void OcclusionBuffer::ClipTriangles(const Vector4& plane, Vector4* vertices, unsigned& numTriangles)
{
    // Only the triangles present before this plane are tested. Those appended in this pass are
    // built from vertices on or inside the plane.
    const unsigned startCount = numTriangles;
    bool removed[MAX_CLIPPED_TRIANGLES] = {};
    for (unsigned i = 0; i < startCount; ++i)
    {
        Vector4* t = vertices + i * 3;
        const Vector4 a = t[0];
        const Vector4 b = t[1];
        const Vector4 c = t[2];
        const float da = PlaneDistance(plane, a);
        const float db = PlaneDistance(plane, b);
        const float dc = PlaneDistance(plane, c);
        // Bit 0 is a, bit 1 is b and bit 2 is c. Cases 3, 5 and 6 have two vertices outside; the
        // default handles 1, 2 and 4.
        const unsigned outside = (da < 0.0f ? 1u : 0u) | (db < 0.0f ? 2u : 0u) | (dc < 0.0f ? 4u : 0u);
        switch (outside)
        {
        case 0:
            break;
        case 7:
            removed[i] = true;
            break;
        // Two outside: both move to where their edges towards the inside vertex cross.
        case 3:
            t[0] = Crossing(a, c, da, dc);
            t[1] = Crossing(b, c, db, dc);
            break;
        case 5:
            t[0] = Crossing(a, b, da, db);
            t[2] = Crossing(c, b, dc, db);
            break;
        case 6:
            t[1] = Crossing(b, a, db, da);
            t[2] = Crossing(c, a, dc, da);
            break;
        // One outside: the triangle becomes a quad, split in two with the winding kept.
        default:
        {
            if (numTriangles >= MAX_CLIPPED_TRIANGLES)
                break;
            Vector4* added = vertices + numTriangles * 3;
            ++numTriangles;
            if (outside == 1)
            {
                // a is outside, leaving the quad ab, b, c, ac. The triangle is reused as (ab, b,
                // c) and the new one (ac, ab, c) covers the rest in the same rotational order.
                const Vector4 ab = Crossing(a, b, da, db);
                const Vector4 ac = Crossing(a, c, da, dc);
                t[0] = ab;
                added[0] = ac;
                added[1] = ab;
                added[2] = c;
            }
            else if (outside == 2)
            {
                const Vector4 bc = Crossing(b, c, db, dc);
                const Vector4 ba = Crossing(b, a, db, da);
                t[1] = bc;
                added[0] = a;
                added[1] = ba;
                added[2] = bc;
            }
            else
            {
                const Vector4 ca = Crossing(c, a, dc, da);
                const Vector4 cb = Crossing(c, b, dc, db);
                t[2] = ca;
                added[0] = ca;
                added[1] = b;
                added[2] = cb;
            }
            break;
        }
        }
    }

    // Removed triangles are dropped and the rest are moved down in order; appended triangles are
    // never marked removed.
    unsigned kept = 0;
    for (unsigned i = 0; i < numTriangles; ++i)
    {
        if (i < startCount && removed[i])
            continue;
        if (kept != i)
            std::memcpy(vertices + kept * 3, vertices + i * 3, 3 * sizeof(Vector4));
        ++kept;
    }
    numTriangles = kept;
}

bool OcclusionBuffer::DrawTriangle(const Vector4* clip)
{
    ScreenVertex s[3];
    // One unit of slack beyond the mapped range of 0.5 to size + 0.5, for float error at clipped
    // borders.
    const float maxX = (float)width_ + 1.0f;
    const float maxY = (float)height_ + 1.0f;
    for (unsigned i = 0; i < 3; ++i)
    {
        const float invW = 1.0f / clip[i].w;
        s[i].x = clip[i].x * invW * scaleX_ + offsetX_;
        s[i].y = clip[i].y * invW * scaleY_ + offsetY_;
        // After clipping, z/w lies in 0..1, scaled here to the integer depth units stored in the
        // buffer.
        s[i].z = clip[i].z * invW * OCCLUSION_Z_SCALE;
        // Clipped vertices lie on the screen; anything else (NaN, a degenerate projection) draws nothing.
        if (!(s[i].x >= -1.0f && s[i].x <= maxX && s[i].y >= -1.0f && s[i].y <= maxY && s[i].z >= -1.0f &&
                s[i].z <= OCCLUSION_Z_SCALE + 1.0f))
            return false;
    }

    // The sign of the 2D cross product of the edges from s[1], with y pointing down. CULL_CCW
    // keeps the triangles this test calls clockwise, CULL_CW keeps the others, and CULL_NONE keeps
    // both.
    const bool clockwise = (s[2].y - s[1].y) * (s[0].x - s[1].x) - (s[0].y - s[1].y) * (s[2].x - s[1].x) < 0.0f;
    if (cullMode_ == CULL_NONE || (cullMode_ == CULL_CCW && clockwise) || (cullMode_ == CULL_CW && !clockwise))
    {
        FillTriangle(s[0], s[1], s[2], clockwise);
        return true;
    }
    return false;
}

namespace
{

/// A triangle edge stepped row by row: x in 16.16 fixed point, depth at the edge.
struct Edge
{
    // Expects a above b. Example: a.y = 10.3 and row = 10 give yPre = 0.7; with a slope of 2, x
    // starts 1.4 pixels right of a. The depth comes from the triangle's plane gradients, not from
    // interpolating along the edge, and zStep follows the edge down one row.
    Edge(const double* a, const double* b, int row, double dzdx, double dzdy)
    {
        const double dy = b[1] - a[1];
        const double slope = dy != 0.0 ? (b[0] - a[0]) / dy : 0.0;
        // Rows are sampled at their lower border.
        const double yPre = (double)(row + 1) - a[1];
        const double xPre = slope * yPre;
        x = RoundFixed((a[0] + xPre) * 65536.0);
        xStep = RoundFixed(slope * 65536.0);
        z = RoundFixed(a[2] + xPre * dzdx + yPre * dzdy);
        zStep = RoundFixed(slope * dzdx + dzdy);
    }

    long long x;
    long long xStep;
    long long z;
    long long zStep;
};

}

/// Write depth, growing by step per pixel, wherever it is nearer than what the pixel holds.
static inline void FillRow(int* pixels, int first, int end, long long depth, long long step)
{
    // The depth of the last pixel. Example: a depth of 100 with a step of -30 over columns 0 to 4
    // gives last = -20, so the checked loop below runs and clamps negative values to 0.
    const long long last = depth + (end - 1 - first) * step;
    if (depth >= 0 && last >= 0 && depth <= OCCLUSION_EMPTY_DEPTH && last <= OCCLUSION_EMPTY_DEPTH)
    {
        // Depth is linear along the row: with both ends in range, so is every pixel, and 32 bits suffice
        // (unsigned, as the step past the last pixel may leave the range).
        unsigned value = (unsigned)depth;
        const unsigned step32 = (unsigned)step;
        int x = first;
#ifdef __SSE2__
        // Whole groups of 4 pixels take the min in vector lanes holding value, value + step and so
        // on; the remaining pixels use the scalar loop.
        if (end - first >= 8)
        {
            __m128i values =
                _mm_setr_epi32((int)value, (int)(value + step32), (int)(value + 2 * step32), (int)(value + 3 * step32));
            const __m128i steps = _mm_set1_epi32((int)(4 * step32));
            for (; x + 4 <= end; x += 4)
            {
                __m128i* target = reinterpret_cast<__m128i*>(pixels + x);
                const __m128i stored = _mm_loadu_si128(target);
                const __m128i nearer = _mm_cmplt_epi32(values, stored);
                _mm_storeu_si128(target, _mm_or_si128(_mm_and_si128(nearer, values), _mm_andnot_si128(nearer, stored)));
                values = _mm_add_epi32(values, steps);
            }
            // Brings the scalar value up to the first pixel that the vector loop did not write.
            value += (unsigned)(x - first) * step32;
        }
#endif
        for (; x < end; ++x, value += step32)
            pixels[x] = Min(pixels[x], (int)value);
    }
    else
    {
        // Sample points just outside a steep triangle may fall before the near plane or past any range.
        for (int x = first; x < end; ++x, depth += step)
        {
            if (depth < pixels[x])
                pixels[x] = depth > 0 ? (int)depth : 0;
        }
    }
}

void OcclusionBuffer::FillTriangle(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, bool clockwise)
{
    const ScreenVertex* top;
    const ScreenVertex* middle;
    const ScreenVertex* bottom;
    bool middleIsRight;
    // Sorts by y into top, middle and bottom. middleIsRight is set for a triangle the winding test
    // calls clockwise; the other winding mirrors the side, which the flip below applies.
    if (a.y < b.y)
    {
        if (c.y < a.y)
        {
            top = &c;
            middle = &a;
            bottom = &b;
            middleIsRight = true;
        }
        else if (b.y < c.y)
        {
            top = &a;
            middle = &b;
            bottom = &c;
            middleIsRight = true;
        }
        else
        {
            top = &a;
            middle = &c;
            bottom = &b;
            middleIsRight = false;
        }
    }
    else if (c.y < b.y)
    {
        top = &c;
        middle = &b;
        bottom = &a;
        middleIsRight = false;
    }
    else if (a.y < c.y)
    {
        top = &b;
        middle = &a;
        bottom = &c;
        middleIsRight = false;
    }
    else
    {
        top = &b;
        middle = &c;
        bottom = &a;
        middleIsRight = true;
    }

    // Truncation gives the row span [topY, bottomY). If the y values are 3.2 and 3.9, both give 3
    // and no row is drawn.
    const int topY = (int)top->y;
    const int middleY = (int)middle->y;
    const int bottomY = (int)bottom->y;
    if (topY == bottomY)
        return;
    if (!clockwise)
        middleIsRight = !middleIsRight;

    // Depth gradients in double: the setup is per triangle, and the depth range uses all 24 bits.
    const double ax = a.x, ay = a.y, az = a.z;
    const double bx = b.x, by = b.y, bz = b.z;
    const double cx = c.x, cy = c.y, cz = c.z;
    // Twice the signed screen area. Zero means a degenerate triangle, for which the plane
    // gradients below are undefined. dzdx and dzdy are the two gradients of the plane through the
    // three vertices.
    const double area = (bx - cx) * (ay - cy) - (ax - cx) * (by - cy);
    if (area == 0.0)
        return;
    const double k = 1.0 / area;
    const double dzdx = k * ((bz - cz) * (ay - cy) - (az - cz) * (by - cy));
    const double dzdy = -k * ((bz - cz) * (ax - cx) - (az - cz) * (bx - cx));
    // The per-pixel step is taken towards zero, so rounding error cannot grow past the true depth
    // in either direction along a row.
    const long long dzdxInt = TruncateFixed(dzdx);

    const double t[3] = {top->x, top->y, top->z};
    const double m[3] = {middle->x, middle->y, middle->z};
    const double o[3] = {bottom->x, bottom->y, bottom->z};
    Edge topMiddle(t, m, topY, dzdx, dzdy);
    Edge topBottom(t, o, topY, dzdx, dzdy);
    Edge middleBottom(m, o, middleY, dzdx, dzdy);

    // Rows and columns are clamped to the buffer: rounding at the clipped borders may step one past.
    const int lastRow = Min(bottomY, height_);
    for (int row = topY; row < lastRow; ++row)
    {
        // The edge from top to middle serves until the middle row, then the edge from middle to
        // bottom. The long top-to-bottom edge is on the other side throughout.
        Edge& shortEdge = row < middleY ? topMiddle : middleBottom;
        Edge& left = middleIsRight ? topBottom : shortEdge;
        Edge& right = middleIsRight ? shortEdge : topBottom;
        // Rows above the buffer are not drawn, but the edges are still stepped so they are in
        // place when row 0 is reached.
        if (row >= 0)
        {
            // The 16.16 x is turned into a whole pixel column. Pixels from first to end - 1 are
            // filled.
            const long long startX = left.x >> 16;
            const int first = (int)Max(startX, 0LL);
            const int end = (int)Min(right.x >> 16, (long long)width_);
            // Accounts for the columns cut off at the left border: with startX = -3 and first = 0,
            // the depth moves 3 pixel steps along.
            const long long depth = left.z + (first - startX) * dzdxInt;
            int* pixels = buffer_ + (size_t)row * (size_t)width_;
            if (first < end)
                FillRow(pixels, first, end, depth, dzdxInt);
        }
        // Only the left edge's depth is stepped, since each row's depth starts from the left edge.
        left.x += left.xStep;
        left.z += left.zStep;
        right.x += right.xStep;
    }
}

// Level 0 is built from the pixels and each later level from the level before it. Each cell holds
// the min and max of its 2x2 source block.
void OcclusionBuffer::BuildHierarchy()
{
    if (!buffer_)
        return;

    const int* source = buffer_;
    int sourceWidth = width_;
    int sourceHeight = height_;
    const DepthRange* sourceLevel = nullptr;
    for (unsigned i = 0; i < levels_.Size(); ++i)
    {
        DepthRange* level = levels_[i].Get();
        const int levelWidth = levelSizes_[i].x;
        const int levelHeight = levelSizes_[i].y;
        for (int y = 0; y < levelHeight; ++y)
        {
            // A last odd row or column is combined with itself alone.
            const int row0 = 2 * y;
            // Example: a source width of 5 gives a level width of 3. Cell x = 2 uses column 4
            // twice, since min(5, 4) = 4.
            const int row1 = Min(row0 + 1, sourceHeight - 1);
            for (int x = 0; x < levelWidth; ++x)
            {
                const int column0 = 2 * x;
                const int column1 = Min(column0 + 1, sourceWidth - 1);
                const size_t i00 = (size_t)row0 * sourceWidth + column0;
                const size_t i01 = (size_t)row0 * sourceWidth + column1;
                const size_t i10 = (size_t)row1 * sourceWidth + column0;
                const size_t i11 = (size_t)row1 * sourceWidth + column1;
                DepthRange& range = level[(size_t)y * levelWidth + x];
                if (sourceLevel)
                {
                    range.min = Min(Min(sourceLevel[i00].min, sourceLevel[i01].min),
                        Min(sourceLevel[i10].min, sourceLevel[i11].min));
                    range.max = Max(Max(sourceLevel[i00].max, sourceLevel[i01].max),
                        Max(sourceLevel[i10].max, sourceLevel[i11].max));
                }
                else
                {
                    range.min = Min(Min(source[i00], source[i01]), Min(source[i10], source[i11]));
                    range.max = Max(Max(source[i00], source[i01]), Max(source[i10], source[i11]));
                }
            }
        }
        sourceLevel = level;
        sourceWidth = levelWidth;
        sourceHeight = levelHeight;
    }
    // Only now does IsVisible use the pyramid; any add or Clear marks it stale again.
    hierarchyDirty_ = false;
}

// Returns true whenever it cannot decide: no buffer, a corner behind the camera or at the near
// plane, NaN, or a box wholly off screen.
bool OcclusionBuffer::IsVisible(const BoundingBox& worldBox) const
{
    if (!buffer_)
        return true;

    const Vector3& n = worldBox.min;
    const Vector3& x = worldBox.max;
    // Bit 0 of the corner index picks max x, bit 1 picks max y and bit 2 picks max z.
    const Vector3 corners[8] = {n, Vector3(x.x, n.y, n.z), Vector3(n.x, x.y, n.z), Vector3(x.x, x.y, n.z),
        Vector3(n.x, n.y, x.z), Vector3(x.x, n.y, x.z), Vector3(n.x, x.y, x.z), x};

    float minX = M_INFINITY, maxX = -M_INFINITY, minY = M_INFINITY, maxY = -M_INFINITY, minZ = M_INFINITY;
    for (const Vector3& corner : corners)
    {
        const Vector4 clip = viewProj_ * Vector4(corner, 1.0f);
        // Tested before the divide: a corner behind the camera has w < 0 and would divide into a far depth.
        if (!(clip.w > 0.0f && clip.z > 0.0f))
            return true;
        const float invW = 1.0f / clip.w;
        const float z = clip.z * invW - BOX_DEPTH_BIAS;
        if (!(z > 0.0f))
            return true;
        const float sx = clip.x * invW * scaleX_ + offsetX_;
        const float sy = clip.y * invW * scaleY_ + offsetY_;
        if (sx != sx || sy != sy)
            return true;
        minX = Min(minX, sx);
        maxX = Max(maxX, sx);
        minY = Min(minY, sy);
        maxY = Max(maxY, sy);
        minZ = Min(minZ, z * OCCLUSION_Z_SCALE);
    }

    // One pixel of margin for rasterisation; the float clamps keep the integer conversions in range without
    // changing which side of the buffer a value lies on.
    const float w = (float)width_;
    const float h = (float)height_;
    // A pixel's centre maps to its index + 0.5. Example: minX = 10.7 gives left = (int)9.2 = 9,
    // and maxX = 20.2 gives right = (int)20.7 = 20.
    int left = (int)Clamp(minX - 1.5f, -2.0f, w + 1.0f);
    int top = (int)Clamp(minY - 1.5f, -2.0f, h + 1.0f);
    int right = (int)Clamp(maxX + 0.5f, -2.0f, w + 1.0f);
    int bottom = (int)Clamp(maxY + 0.5f, -2.0f, h + 1.0f);
    // Off screen: the frustum test decides.
    if (right < 0 || bottom < 0 || left >= width_ || top >= height_)
        return true;
    left = Max(left, 0);
    top = Max(top, 0);
    right = Min(right, width_ - 1);
    bottom = Min(bottom, height_ - 1);

    // The nearest corner's depth as an integer, pulled nearer by the margin. Example: 5000.3 gives
    // 5000 - 16 = 4984. Capping at MAX_BOX_DEPTH keeps the float-to-int conversion in range.
    const int z = (int)(Min(minZ, MAX_BOX_DEPTH) + 0.5f) - BOX_DEPTH_MARGIN;

    if (!hierarchyDirty_)
    {
        // Walks from the coarsest level to the finest. If the box is nearer than or equal to some
        // cell's minimum, it is visible there. If it is behind every cell's maximum, it is hidden.
        // Otherwise the next finer level decides, and after level 0 the pixels decide. Cells may
        // reach past the box's rectangle, which can only turn a result into visible.
        for (unsigned i = levels_.Size(); i-- > 0;)
        {
            const int shift = (int)i + 1;
            const int levelWidth = levelSizes_[i].x;
            const DepthRange* level = levels_[i].Get();
            bool inconclusive = false;
            for (int y = top >> shift; y <= (bottom >> shift); ++y)
            {
                const DepthRange* row = level + (size_t)y * levelWidth;
                for (int x = left >> shift; x <= (right >> shift); ++x)
                {
                    if (z <= row[x].min)
                        return true;
                    if (z <= row[x].max)
                        inconclusive = true;
                }
            }
            if (!inconclusive)
                return false;
        }
    }

    // The box is visible if any pixel in its rectangle is at or behind the box's nearest depth.
    for (int y = top; y <= bottom; ++y)
    {
        const int* row = buffer_ + (size_t)y * width_;
        for (int x = left; x <= right; ++x)
        {
            if (z <= row[x])
                return true;
        }
    }
    return false;
}

}
