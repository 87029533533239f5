// OcclusionBuffer: sizes and levels, the fill rule against a double-precision reference, clipping, winding,
// the triangle budget, the depth hierarchy and the conservative visibility answers.
#include "OcclusionTestSupport.h"
#include "PrimitiveModelTestSupport.h"

#include <Morvek/Foundation/Thread.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace MorvekTest;

namespace
{

/// Pixels whose coverage depends on less than this much of a pixel are not compared.
constexpr double AMBIGUOUS = 0.01;
/// Projected depths come out of single-precision matrices: a few units of their 2^24 range.
constexpr double VERTEX_DEPTH_ERROR = 8.0;
/// Pixels by which single-precision clipping and projection may move a vertex; steep depth turns it into
/// depth units.
constexpr double POSITION_ERROR = 0.002;

/// What the reference says about one pixel.
struct ReferencePixel
{
    // True once any triangle has filled this pixel; depth then holds the nearest value written.
    bool covered = false;
    // Set when any triangle touching this pixel puts it within 0.01 of a row or column boundary.
    // Such pixels are skipped in the comparison, whatever their coverage.
    bool ambiguous = false;
    double depth = 0.0;
    /// Depth units the rasteriser may be off: one per pixel it stepped to get here, across and down, besides
    /// the precision of its single-precision vertices.
    double tolerance = 0.0;
};

struct DVertex
{
    // Clip-space coordinates before the divide by w.
    double x, y, z, w;
};

// Linear interpolation of every component: t = 0 gives a, t = 1 gives b.
DVertex Lerp(const DVertex& a, const DVertex& b, double t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

/// The same fill rule in double precision, written from the rule rather than from the rasteriser: rows
/// sampled at their lower border, pixels from the left edge's column up to the right edge's, depth from the
/// triangle's plane at the point the rasteriser starts from plus whole pixels.
class ReferenceRaster
{
public:
    // The size is computed in size_t before multiplying. Every pixel starts uncovered and
    // unambiguous.
    ReferenceRaster(int width, int height) : width_(width), height_(height), pixels_((size_t)width * height) {}

    /// A world triangle through a view-projection matrix, clipped by the six planes into the same pieces as
    /// the buffer cuts it into: the fill rule samples depth from each piece's own left edge.
    void AddTriangle(const Matrix4& viewProj, const Vector3& p0, const Vector3& p1, const Vector3& p2)
    {
        std::vector<DVertex> triangles;
        for (const Vector3* p : {&p0, &p1, &p2})
        {
            // Each output row is the matrix row m[row * 4 .. row * 4 + 3] dotted with (x, y, z,
            // 1), giving clip x, y, z and w in turn.
            const float* m = viewProj.Data();
            DVertex v;
            double* out = &v.x;
            for (int row = 0; row < 4; ++row)
                out[row] = (double)m[row * 4] * p->x + (double)m[row * 4 + 1] * p->y + (double)m[row * 4 + 2] * p->z +
                    (double)m[row * 4 + 3];
            triangles.push_back(v);
        }
        // A vertex is inside a plane when its dot product with (x, y, z, w) is at least zero. In
        // order, the planes keep x ≤ w, x ≥ -w, y ≤ w, y ≥ -w, z ≤ w and z ≥ 0, so clipped depth
        // ends up between 0 and 1 after the divide.
        const double planes[6][4] = {{-1, 0, 0, 1}, {1, 0, 0, 1}, {0, -1, 0, 1}, {0, 1, 0, 1}, {0, 0, -1, 1},
            {0, 0, 1, 0}};
        // Each plane clips the output of the one before, so a triangle cut by several planes can
        // end up as several pieces.
        for (const auto& plane : planes)
            ClipByPlane(plane, triangles);
        // Every three consecutive vertices form one clipped piece.
        for (size_t i = 0; i < triangles.size(); i += 3)
            FillScreen(Map(triangles[i]), Map(triangles[i + 1]), Map(triangles[i + 2]));
    }

    const ReferencePixel& At(int x, int y) const { return pixels_[(size_t)y * width_ + x]; }

private:
    struct S
    {
        double x, y, z;
    };

    /// Triangles with a vertex outside become one or two, with the winding kept; wholly outside ones go.
    static void ClipByPlane(const double* plane, std::vector<DVertex>& triangles)
    {
        auto distance = [plane](const DVertex& v) {
            return plane[0] * v.x + plane[1] * v.y + plane[2] * v.z + plane[3] * v.w;
        };
        // Finds where the edge from an outside vertex to an inside one crosses the plane. For
        // example, with distances -1 and 3, t = -1 / (-1 - 3) = 0.25, and the point a quarter of
        // the way along has distance 0.
        auto cross = [&](const DVertex& out, const DVertex& in) {
            const double dOut = distance(out);
            return Lerp(out, in, dOut / (dOut - distance(in)));
        };
        std::vector<DVertex> result;
        std::vector<DVertex> added;
        for (size_t i = 0; i < triangles.size(); i += 3)
        {
            const DVertex a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
            // Strictly negative means outside, so a vertex lying exactly on the plane counts as
            // inside.
            const bool oa = distance(a) < 0.0, ob = distance(b) < 0.0, oc = distance(c) < 0.0;
            const int outside = oa + ob + oc;
            if (outside == 3)
                continue;
            if (outside == 0)
                result.insert(result.end(), {a, b, c});
            else if (outside == 2)
            {
                // With two vertices outside, each one is moved along its edge toward the single
                // inside vertex. The vertex order is kept, so the winding is unchanged.
                const DVertex& in = !oa ? a : (!ob ? b : c);
                result.insert(result.end(), {oa ? cross(a, in) : a, ob ? cross(b, in) : b, oc ? cross(c, in) : c});
            }
            else if (oa)
            {
                // With only a outside, the remaining quad becomes two triangles. The first
                // replaces a with its crossing toward b; the second takes a's crossing toward c,
                // that same crossing, and c, keeping the original winding. The other two branches
                // follow the same pattern for b and c.
                result.insert(result.end(), {cross(a, b), b, c});
                added.insert(added.end(), {cross(a, c), cross(a, b), c});
            }
            else if (ob)
            {
                result.insert(result.end(), {a, cross(b, c), c});
                added.insert(added.end(), {a, cross(b, a), cross(b, c)});
            }
            else
            {
                result.insert(result.end(), {a, b, cross(c, a)});
                added.insert(added.end(), {cross(c, a), b, cross(c, b)});
            }
        }
        // Second pieces go after all the first pieces, so every triangle in triangles still
        // occupies three consecutive entries.
        result.insert(result.end(), added.begin(), added.end());
        triangles.swap(result);
    }

    // Maps clip space to pixels, with y pointing down and depth in 2^24 units. With a width of
    // 256, x/w = -1 maps to 0.5, 0 maps to 128.5 and +1 maps to 256.5. Clipped vertices therefore
    // never fall below 0.5.
    S Map(const DVertex& v) const
    {
        return {v.x / v.w * width_ * 0.5 + width_ * 0.5 + 0.5, v.y / v.w * height_ * -0.5 + height_ * 0.5 + 0.5,
            v.z / v.w * 16777216.0};
    }

    // True when the value is within AMBIGUOUS of a whole number, where a tiny error could move a
    // sample across a boundary.
    static bool NearInteger(double value) { return std::fabs(value - std::round(value)) < AMBIGUOUS; }

    void FillScreen(S a, S b, S c)
    {
        // Plane z = p x + q y + r through the three vertices.
        const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        // A zero determinant means the three points lie on one line in screen space; no plane
        // exists and nothing is filled.
        if (det == 0.0)
            return;
        // Cramer's rule for the plane's slopes. p is the depth change per pixel in x and q per
        // pixel in y.
        const double p = ((b.z - a.z) * (c.y - a.y) - (c.z - a.z) * (b.y - a.y)) / det;
        const double q = ((c.z - a.z) * (b.x - a.x) - (b.z - a.z) * (c.x - a.x)) / det;
        auto depthAt = [&](double x, double y) { return a.z + p * (x - a.x) + q * (y - a.y); };

        S v[3] = {a, b, c};
        // Sorts by screen y, so v[0] is the top vertex and v[2] the bottom one.
        std::sort(v, v + 3, [](const S& l, const S& r) { return l.y < r.y; });
        // Mapped coordinates are at least 0.5, so truncating to int gives the floor.
        const int topY = (int)v[0].y;
        const int middleY = (int)v[1].y;
        const int bottomY = (int)v[2].y;
        // A horizontal edge returns its start x, avoiding a division by zero.
        auto edgeX = [](const S& from, const S& to, double y) {
            return to.y != from.y ? from.x + (to.x - from.x) * (y - from.y) / (to.y - from.y) : from.x;
        };
        // Rows run from the top vertex's row up to, but not including, the bottom vertex's row,
        // clamped to the raster.
        for (int row = std::max(topY, 0); row < std::min(bottomY, height_); ++row)
        {
            const double sampleY = row + 1.0;
            const double longX = edgeX(v[0], v[2], sampleY);
            // Above the middle vertex the short side is the top-to-middle edge; from the middle
            // row down it is the middle-to-bottom edge.
            const double shortX = row < middleY ? edgeX(v[0], v[1], sampleY) : edgeX(v[1], v[2], sampleY);
            const double left = std::min(longX, shortX);
            const double right = std::max(longX, shortX);
            // This is the row where the current left edge begins. Its distance from the current
            // row feeds half a depth unit per row into the tolerance.
            const int leftEdgeStartRow = (left == longX || row < middleY) ? topY : middleY;
            bool rowAmbiguous = false;
            // A vertex lying near a whole y within about a row of the sample makes it uncertain
            // whether this row should be filled at all.
            for (const S& vertex : v)
                rowAmbiguous |= NearInteger(vertex.y) && std::fabs(vertex.y - sampleY) < 1.0 + AMBIGUOUS;
            // Covered columns form the half-open range from floor(left) to floor(right). For
            // example, left 10.3 and right 14.7 cover columns 10 to 13. The loop below starts one
            // column earlier so that pixels next to the edges can be marked ambiguous.
            const int firstColumn = (int)std::floor(left);
            const int endColumn = (int)std::floor(right);
            for (int x = std::max(firstColumn - 1, 0); x <= std::min(endColumn, width_ - 1); ++x)
            {
                ReferencePixel& pixel = pixels_[(size_t)row * width_ + x];
                const bool covered = x >= firstColumn && x < endColumn;
                const bool ambiguous = rowAmbiguous || (NearInteger(left) && std::abs(x - firstColumn) <= 1) ||
                    (NearInteger(right) && std::abs(x - endColumn) <= 1);
                pixel.ambiguous |= ambiguous;
                if (!covered)
                    continue;
                // Depth is clamped at zero. Where pieces or triangles overlap, the smaller depth,
                // which is the nearer one, is kept.
                const double depth = std::max(depthAt(left + (x - firstColumn), sampleY), 0.0);
                if (!pixel.covered || depth < pixel.depth)
                {
                    pixel.covered = true;
                    pixel.depth = depth;
                    // For example, five columns in, four rows below the left edge's start, on a
                    // plane with no slope: 1 + 8 + 5 + 0.5 × 4 = 16 units.
                    pixel.tolerance = 1.0 + VERTEX_DEPTH_ERROR + (x - firstColumn) +
                        0.5 * (row + 1 - leftEdgeStartRow) + POSITION_ERROR * (std::fabs(p) + std::fabs(q));
                }
            }
        }
    }

    int width_;
    int height_;
    std::vector<ReferencePixel> pixels_;
};

// One named world triangle for the comparison test.
struct TriangleCase
{
    const char* name;
    Vector3 a, b, c;
};

/// Compare every unambiguous pixel; returns the number of covered pixels compared.
int ExpectMatchesReference(const OcclusionBuffer& buffer, const ReferenceRaster& reference)
{
    int compared = 0;
    int mismatches = 0;
    for (int y = 0; y < buffer.GetHeight(); ++y)
    {
        for (int x = 0; x < buffer.GetWidth(); ++x)
        {
            const ReferencePixel& expected = reference.At(x, y);
            // The buffer is read row by row with the buffer's own width, which has to equal the
            // reference's width.
            const int actual = buffer.GetBuffer()[y * buffer.GetWidth() + x];
            if (expected.ambiguous)
                continue;
            const bool covered = actual != OCCLUSION_EMPTY_DEPTH;
            if (covered != expected.covered || (covered && std::fabs(actual - expected.depth) > expected.tolerance))
            {
                // Only the first five mismatches are printed; the total is checked after the loop.
                if (++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << (covered ? actual : -1) << " against "
                                  << (expected.covered ? expected.depth : -1.0) << " +- " << expected.tolerance;
            }
            // Counts covered pixels only, so a caller can reject a comparison in which almost
            // nothing was drawn.
            compared += covered ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
    return compared;
}

/// Every guard value around the pixels is still empty.
void ExpectGuardsUntouched(const OcclusionBuffer& buffer)
{
    const int* pixels = buffer.GetBuffer();
    const int width = buffer.GetWidth();
    // Reads width + 1 values just before the first pixel and width + 1 just after the last one.
    // For a width of 256 that is 257 on each side.
    for (int i = -width - 1; i < 0; ++i)
        EXPECT_EQ(pixels[i], OCCLUSION_EMPTY_DEPTH) << "above, at " << i;
    const int end = width * buffer.GetHeight();
    for (int i = end; i < end + width + 1; ++i)
        EXPECT_EQ(pixels[i], OCCLUSION_EMPTY_DEPTH) << "below, at " << i - end;
}

}

TEST_F(OcclusionBufferTest, SizesAndLevels)
{
    SharedPtr<OcclusionBuffer> buffer(new OcclusionBuffer(context_));
    // A new buffer has no pixels, and IsVisible answers true for anything.
    EXPECT_FALSE(buffer->GetBuffer());
    EXPECT_TRUE(buffer->IsVisible(BoundingBox(-1.0f, 1.0f)));

    ASSERT_TRUE(buffer->SetSize(256, 143));
    EXPECT_EQ(buffer->GetWidth(), 256);
    // The odd height 143 is rounded up to 144.
    EXPECT_EQ(buffer->GetHeight(), 144);
    // Each level halves the one before it, rounding up: 9 rows become 5. Here the levels stop at
    // width 8, as they do for 64 × 64 below.
    const IntVector2 levels[] = {{128, 72}, {64, 36}, {32, 18}, {16, 9}, {8, 5}};
    ASSERT_EQ(buffer->GetNumLevels(), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(buffer->GetLevelSize(i), levels[i]) << "level " << i;

    // Refused sizes keep the buffer as it was.
    for (const IntVector2& size : {IntVector2(100, 100), IntVector2(0, 16), IntVector2(-256, 16), IntVector2(256, 0),
             IntVector2(256, -4), IntVector2(255, 128)})
    {
        EXPECT_FALSE(buffer->SetSize(size.x, size.y)) << size.x << " x " << size.y;
        EXPECT_EQ(buffer->GetWidth(), 256);
        EXPECT_EQ(buffer->GetHeight(), 144);
    }

    ASSERT_TRUE(buffer->SetSize(64, 64));
    EXPECT_EQ(buffer->GetNumLevels(), 3u);
    EXPECT_EQ(buffer->GetLevelSize(2), IntVector2(8, 8));
    ASSERT_TRUE(buffer->SetSize(1, 1));
    // A height of 1 is rounded up to 2, while level 0 keeps 1 × 1.
    EXPECT_EQ(buffer->GetHeight(), 2);
    EXPECT_EQ(buffer->GetLevelSize(0), IntVector2(1, 1));
    // The same size again keeps the pixels.
    ASSERT_TRUE(buffer->SetSize(16, 8));
    const int* pixels = buffer->GetBuffer();
    // 16 × 7 rounds to the current 16 × 8, so the pixel storage is not reallocated.
    ASSERT_TRUE(buffer->SetSize(16, 7));
    EXPECT_EQ(buffer->GetBuffer(), pixels);
}

TEST_F(OcclusionBufferTest, ScreenMappingPutsTheViewCentreInTheMiddle)
{
    // A small square around the view axis covers the pixels around the buffer's centre only.
    AddQuad(Vector3(0.0f, 0.0f, 10.0f), 0.5f);
    const int* pixels = buffer_->GetBuffer();
    int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
    for (int y = 0; y < 128; ++y)
    {
        for (int x = 0; x < 256; ++x)
        {
            if (pixels[y * 256 + x] != OCCLUSION_EMPTY_DEPTH)
            {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    }
    // The centre of the covered span is (min + max + 1) / 2, which should lie within a pixel of
    // 128 and 64 in the 256 × 128 buffer.
    EXPECT_NEAR((minX + maxX + 1) * 0.5, 128.0, 1.0);
    EXPECT_NEAR((minY + maxY + 1) * 0.5, 64.0, 1.0);
    // Depth is z / w in 2^24 units.
    const Vector3 projected = camera_->GetProjection(false) * Vector3(0.0f, 0.0f, 10.0f);
    // Allows 16 depth units of float error.
    EXPECT_NEAR(pixels[64 * 256 + 128], projected.z * 16777216.0f, 16.0);
}

TEST_F(OcclusionBufferTest, TrianglesMatchTheDoublePrecisionReference)
{
    // World triangles in front of a camera at the origin looking along +Z (near 1, far 100, 256 x 128).
    const TriangleCase cases[] = {
        {"small", {-1.0f, 0.5f, 5.0f}, {1.0f, 1.2f, 6.0f}, {0.1f, -1.0f, 5.5f}},
        {"large and steep in depth", {-8.0f, 3.0f, 9.0f}, {6.0f, 4.5f, 30.0f}, {-2.0f, -5.0f, 12.0f}},
        {"thin sliver", {-6.0f, -0.3f, 10.0f}, {7.0f, 0.43f, 12.0f}, {-5.9f, -0.17f, 10.0f}},
        {"tall", {0.3f, -7.0f, 8.0f}, {0.9f, 6.5f, 9.0f}, {-0.4f, 0.2f, 8.5f}},
        {"flat top", {-3.3f, 2.21f, 7.0f}, {3.1f, 2.21f, 7.5f}, {0.2f, -2.7f, 6.0f}},
        {"counter-clockwise", {0.1f, -1.0f, 5.5f}, {1.0f, 1.2f, 6.0f}, {-1.0f, 0.5f, 5.0f}},
        {"clipped left", {-40.0f, 1.3f, 10.0f}, {2.0f, 2.7f, 11.0f}, {1.0f, -2.6f, 9.0f}},
        {"clipped right and top", {1.2f, -1.1f, 6.0f}, {30.0f, 3.3f, 9.0f}, {2.3f, 20.0f, 7.0f}},
        {"clipped on all four sides", {-300.0f, -200.0f, 40.0f}, {300.0f, -210.0f, 45.0f}, {10.0f, 400.0f, 50.0f}},
        {"crossing the near plane", {-2.0f, -1.1f, 0.2f}, {3.0f, 0.7f, 6.0f}, {-1.3f, 2.9f, 5.0f}},
        {"two corners behind the camera", {-2.0f, -1.0f, -4.0f}, {2.5f, -0.6f, -3.0f}, {0.3f, 1.7f, 8.0f}},
        {"beyond the far plane", {-20.0f, -10.0f, 90.0f}, {30.0f, 5.0f, 160.0f}, {-10.0f, 20.0f, 70.0f}},
    };
    // With culling off, both windings are drawn, so the counter-clockwise case fills pixels too.
    buffer_->SetCullMode(CULL_NONE);
    for (const TriangleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        buffer_->Clear();
        const Vector3 vertices[] = {c.a, c.b, c.c};
        ASSERT_TRUE(buffer_->AddTriangles(Matrix3x4::IDENTITY, vertices, sizeof(Vector3), 0, 3));
        // A triangle is counted once, even when clipping splits it into several pieces.
        EXPECT_EQ(buffer_->GetNumTriangles(), 1u);
        ReferenceRaster reference(256, 128);
        reference.AddTriangle(buffer_->GetViewProjection(), c.a, c.b, c.c);
        // Requiring more than 20 compared covered pixels ensures that a triangle drawing almost
        // nothing does not pass by default.
        EXPECT_GT(ExpectMatchesReference(*buffer_, reference), 20);
        ExpectGuardsUntouched(*buffer_);
    }
}

TEST_F(OcclusionBufferTest, QuadMatchesTheReferenceWithoutGapsOrOverlap)
{
    const Vector3 corners[] = {{-2.3f, 1.7f, 6.0f}, {2.1f, 1.9f, 9.0f}, {2.6f, -1.6f, 8.0f}, {-1.9f, -2.2f, 5.0f}};
    const unsigned short indices[] = {0, 1, 2, 0, 2, 3};
    // Two triangles share the diagonal from 0 to 2. The half-open rows and columns of the fill
    // rule are what keep that edge from being left empty or filled twice.
    ASSERT_TRUE(buffer_->AddTrianglesIndexed(Matrix3x4::IDENTITY, corners, sizeof(Vector3), indices, 2, 0, 6));
    EXPECT_EQ(buffer_->GetNumTriangles(), 2u);
    ReferenceRaster reference(256, 128);
    reference.AddTriangle(buffer_->GetViewProjection(), corners[0], corners[1], corners[2]);
    reference.AddTriangle(buffer_->GetViewProjection(), corners[0], corners[2], corners[3]);
    EXPECT_GT(ExpectMatchesReference(*buffer_, reference), 1000);
}

TEST_F(OcclusionBufferTest, RowsAndColumnsStayInsideTheBuffer)
{
    // Large triangles crossing every border in many ways: clipped vertices land on the borders, where rounding
    // could step a row or a column past the buffer; the guards around it stay untouched.
    std::mt19937 random(7);
    // Sides reach far past the view, and depths run from behind the camera to beyond the far
    // plane, so every kind of clip occurs.
    std::uniform_real_distribution<float> lateral(-60.0f, 60.0f);
    std::uniform_real_distribution<float> depth(-5.0f, 120.0f);
    buffer_->SetCullMode(CULL_NONE);
    // Raises the limit so the triangle budget does not stop the loop early.
    buffer_->SetMaxTriangles(100000);
    for (int i = 0; i < 3000; ++i)
    {
        const Vector3 vertices[] = {{lateral(random), lateral(random), depth(random)},
            {lateral(random), lateral(random), depth(random)}, {lateral(random), lateral(random), depth(random)}};
        buffer_->AddTriangles(Matrix3x4::IDENTITY, vertices, sizeof(Vector3), 0, 3);
    }
    EXPECT_GT(buffer_->GetNumTriangles(), 1000u);
    ExpectGuardsUntouched(*buffer_);
    // Also on the exact borders of a full-screen pair.
    buffer_->Clear();
    // A half-size of 100 at z = 10 covers the whole view, so every pixel must be filled and the
    // clipped edges lie exactly on the borders.
    AddQuad(Vector3(0.0f, 0.0f, 10.0f), 100.0f);
    ExpectGuardsUntouched(*buffer_);
    for (int i = 0; i < 256 * 128; ++i)
        ASSERT_NE(buffer_->GetBuffer()[i], OCCLUSION_EMPTY_DEPTH) << "pixel " << i;
}

TEST_F(OcclusionBufferTest, PartlyOutsideTriangleIsClippedAndCountedOnce)
{
    // The first triangle is clipped on all four sides; the second has two corners behind the
    // camera.
    const Vector3 vertices[] = {{-300.0f, -200.0f, 40.0f}, {10.0f, 400.0f, 50.0f}, {300.0f, -210.0f, 45.0f},
        {-2.0f, -1.0f, -4.0f}, {0.3f, 1.7f, 8.0f}, {2.5f, -0.6f, -3.0f}};
    buffer_->SetCullMode(CULL_NONE);
    ASSERT_TRUE(buffer_->AddTriangles(Matrix3x4::IDENTITY, vertices, sizeof(Vector3), 0, 6));
    EXPECT_EQ(buffer_->GetNumTriangles(), 2u);
    // Wholly outside one plane: nothing drawn or counted.
    const Vector3 behind[] = {{-1.0f, 0.0f, -2.0f}, {1.0f, 0.0f, -2.0f}, {0.0f, 1.0f, -3.0f}};
    ASSERT_TRUE(buffer_->AddTriangles(Matrix3x4::IDENTITY, behind, sizeof(Vector3), 0, 3));
    EXPECT_EQ(buffer_->GetNumTriangles(), 2u);
}

TEST_F(OcclusionBufferTest, TriangleBudget)
{
    buffer_->SetMaxTriangles(3);
    buffer_->SetCullMode(CULL_NONE);
    PODVector<Vector3> vertices;
    for (int i = 0; i < 10; ++i)
    {
        const float x = -5.0f + (float)i;
        vertices.Push(Vector3(x, -1.0f, 10.0f));
        vertices.Push(Vector3(x + 0.5f, 1.0f, 10.0f));
        vertices.Push(Vector3(x + 0.9f, -1.0f, 10.0f));
    }
    // Ten triangles exceed the budget of 3, so the call returns false after drawing three.
    EXPECT_FALSE(buffer_->AddTriangles(Matrix3x4::IDENTITY, vertices.Buffer(), sizeof(Vector3), 0, 30));
    EXPECT_EQ(buffer_->GetNumTriangles(), 3u);
    // What was drawn stays; the next call stops at once.
    EXPECT_NE(buffer_->GetBuffer()[64 * 256 + 128 - 50], OCCLUSION_EMPTY_DEPTH);
    PODVector<unsigned> indices;
    for (unsigned i = 0; i < 30; ++i)
        indices.Push(i);
    // Uses four-byte indices this time; with the budget already used up, nothing more is counted.
    EXPECT_FALSE(buffer_->AddTrianglesIndexed(Matrix3x4::IDENTITY, vertices.Buffer(), sizeof(Vector3), indices.Buffer(),
        4, 0, 30));
    EXPECT_EQ(buffer_->GetNumTriangles(), 3u);
    buffer_->Clear();
    EXPECT_EQ(buffer_->GetNumTriangles(), 0u);
    // Exactly three triangles fit the budget, so this call returns true.
    EXPECT_TRUE(buffer_->AddTrianglesIndexed(Matrix3x4::IDENTITY, vertices.Buffer(), sizeof(Vector3), indices.Buffer(),
        4, 0, 9));
    EXPECT_EQ(buffer_->GetNumTriangles(), 3u);
}

TEST_F(OcclusionBufferTest, IndicesPastTheVertexDataAreSkipped)
{
    const Vector3 vertices[] = {{-1.0f, -1.0f, 5.0f}, {0.0f, 1.0f, 5.0f}, {1.0f, -1.0f, 5.0f}};
    // The second triangle names index 60000, far past the three vertices, and is skipped; the
    // other two are counted.
    const unsigned short indices[] = {0, 1, 2, 0, 1, 60000, 0, 2, 1};
    buffer_->SetCullMode(CULL_NONE);
    ASSERT_TRUE(buffer_->AddTrianglesIndexed(Matrix3x4::IDENTITY, vertices, sizeof(Vector3), indices, 2, 0, 9, 3));
    EXPECT_EQ(buffer_->GetNumTriangles(), 2u);
    // Index sizes other than 2 and 4 draw nothing.
    ASSERT_TRUE(buffer_->AddTrianglesIndexed(Matrix3x4::IDENTITY, vertices, sizeof(Vector3), indices, 1, 0, 3, 3));
    EXPECT_EQ(buffer_->GetNumTriangles(), 2u);
}

TEST_F(OcclusionBufferTest, CullingKeepsTheFrontFacesOfTheBundledModels)
{
    // The bundled box seen from the front: CULL_CCW draws the near face, CULL_CW the far one.
    const PrimitiveMesh box = BuildPrimitiveMesh("Box");
    // A box scaled by 2 at z = 5 puts its near face at z = 4 and its far face at z = 6; both
    // depths are computed from those.
    const Matrix3x4 model(Vector3(0.0f, 0.0f, 5.0f), Quaternion::IDENTITY, 2.0f);
    const float nearDepth = (camera_->GetProjection(false) * Vector3(0.0f, 0.0f, 4.0f)).z * 16777216.0f;
    const float farDepth = (camera_->GetProjection(false) * Vector3(0.0f, 0.0f, 6.0f)).z * 16777216.0f;

    struct CullCase
    {
        const char* name;
        bool reflect;
        bool flip;
        CullMode mode;
        float depth;
        unsigned triangles;
    };
    const CullCase cases[] = {
        {"counter-clockwise culled", false, false, CULL_CCW, nearDepth, 2},
        {"clockwise culled", false, false, CULL_CW, farDepth, 10},
        {"no culling", false, false, CULL_NONE, nearDepth, 12},
        {"reflected camera", true, false, CULL_CCW, nearDepth, 2},
        {"flipped camera", false, true, CULL_CCW, nearDepth, 2},
        {"reflected and flipped camera", true, true, CULL_CCW, nearDepth, 2},
        {"reflected camera, clockwise culled", true, false, CULL_CW, farDepth, 10},
    };
    for (const CullCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A mirror in the plane x = 0 leaves the symmetric box where it is but mirrors the image.
        camera_->SetReflectionPlane(Plane(Vector3::RIGHT, Vector3::ZERO));
        camera_->SetUseReflection(c.reflect);
        camera_->SetFlipVertical(c.flip);
        buffer_->SetView(camera_);
        // Culling is reversed when exactly one of the reflection and the vertical flip is applied,
        // since applying both cancels out.
        EXPECT_EQ(buffer_->GetReverseCulling(), c.reflect != c.flip);
        buffer_->SetCullMode(c.mode);
        buffer_->Clear();
        ASSERT_TRUE(buffer_->AddTrianglesIndexed(model, box.vertices.Buffer(), sizeof(PrimitiveVertex),
            box.indices.Buffer(), 2, 0, box.indices.Size()));
        // Whichever face survives culling is nearest at the centre pixel, so the depth shows which
        // face was drawn.
        EXPECT_NEAR(buffer_->GetBuffer()[64 * 256 + 128], c.depth, 16.0f);
        // Seen straight on, the near face is the only front face; the far one and the four sides face away.
        EXPECT_EQ(buffer_->GetNumTriangles(), c.triangles);
    }
}

TEST_F(OcclusionBufferTest, HierarchyHoldsTheMinimaAndMaximaOfItsBlocks)
{
    AddQuad(Vector3(0.0f, 0.0f, 10.0f), 2.0f);
    AddQuad(Vector3(3.0f, 1.0f, 20.0f), 6.0f);
    EXPECT_TRUE(buffer_->IsHierarchyDirty());
    buffer_->BuildHierarchy();
    EXPECT_FALSE(buffer_->IsHierarchyDirty());
    for (unsigned level = 0; level < buffer_->GetNumLevels(); ++level)
    {
        const IntVector2 size = buffer_->GetLevelSize(level);
        // Level 0 blocks cover 2 × 2 pixels and each further level doubles that, so level 4 covers
        // 32 × 32.
        const int block = 2 << level;
        for (int y = 0; y < size.y; ++y)
        {
            for (int x = 0; x < size.x; ++x)
            {
                int expectedMin = OCCLUSION_EMPTY_DEPTH;
                int expectedMax = 0;
                // Edge blocks are clamped to the 256 × 128 pixels. Empty pixels count with
                // OCCLUSION_EMPTY_DEPTH, so an empty pixel in a block raises its maximum to that
                // value.
                for (int py = y * block; py < std::min((y + 1) * block, 128); ++py)
                {
                    for (int px = x * block; px < std::min((x + 1) * block, 256); ++px)
                    {
                        expectedMin = std::min(expectedMin, buffer_->GetBuffer()[py * 256 + px]);
                        expectedMax = std::max(expectedMax, buffer_->GetBuffer()[py * 256 + px]);
                    }
                }
                const DepthRange& range = buffer_->GetLevel(level)[y * size.x + x];
                ASSERT_EQ(range.min, expectedMin) << "level " << level << " at " << x << ", " << y;
                ASSERT_EQ(range.max, expectedMax) << "level " << level << " at " << x << ", " << y;
            }
        }
    }
    // Drawing again makes the hierarchy stale.
    AddQuad(Vector3(0.0f, 0.0f, 5.0f), 0.5f);
    EXPECT_TRUE(buffer_->IsHierarchyDirty());
}

TEST_F(OcclusionBufferTest, VisibilityAnswersAreConservative)
{
    // A wall at z = 10 covering the whole view.
    AddQuad(Vector3(0.0f, 0.0f, 10.0f), 100.0f);
    struct VisibilityCase
    {
        const char* name;
        BoundingBox box;
        bool visible;
    };
    const VisibilityCase cases[] = {
        {"in front of the wall", BoundingBox(Vector3(-1.0f, -1.0f, 4.0f), Vector3(1.0f, 1.0f, 6.0f)), true},
        {"behind the wall", BoundingBox(Vector3(-1.0f, -1.0f, 14.0f), Vector3(1.0f, 1.0f, 16.0f)), false},
        {"far behind the wall", BoundingBox(Vector3(-30.0f, -8.0f, 60.0f), Vector3(20.0f, 8.0f, 90.0f)), false},
        {"touching the wall from behind", BoundingBox(Vector3(-1.0f, -1.0f, 10.0f), Vector3(1.0f, 1.0f, 12.0f)), true},
        {"flat at the wall's depth", BoundingBox(Vector3(-1.0f, -1.0f, 10.0f), Vector3(1.0f, 1.0f, 10.0f)), true},
        {"piercing the wall", BoundingBox(Vector3(-1.0f, -1.0f, 8.0f), Vector3(1.0f, 1.0f, 12.0f)), true},
        {"behind the camera", BoundingBox(Vector3(-1.0f, -1.0f, -6.0f), Vector3(1.0f, 1.0f, -4.0f)), true},
        {"crossing the near plane", BoundingBox(Vector3(-0.5f, -0.5f, 0.5f), Vector3(0.5f, 0.5f, 3.0f)), true},
        {"off screen to the left", BoundingBox(Vector3(-80.0f, -1.0f, 14.0f), Vector3(-70.0f, 1.0f, 16.0f)), true},
        {"off screen below", BoundingBox(Vector3(-1.0f, -70.0f, 14.0f), Vector3(1.0f, -60.0f, 16.0f)), true},
        {"beyond the far plane", BoundingBox(Vector3(-1.0f, -1.0f, 140.0f), Vector3(1.0f, 1.0f, 150.0f)), false},
    };
    // The same cases are asked twice: once from the pixels alone and once after BuildHierarchy,
    // and the answers must agree.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass ? "with the hierarchy" : "pixels only");
        if (pass)
            buffer_->BuildHierarchy();
        for (const VisibilityCase& c : cases)
            EXPECT_EQ(buffer_->IsVisible(c.box), c.visible) << c.name;
    }
}

TEST_F(OcclusionBufferTest, BoxReachingBehindTheCameraIsVisible)
{
    // A long box from behind the camera to beyond a wall: its corners in front of the camera are all behind
    // the wall, and those behind the camera divide into depths beyond the far plane. Judged by the divided
    // depths it would be hidden although its middle stands in front of the wall; the corners are tested in
    // clip space first.
    AddQuad(Vector3(0.0f, 0.0f, 5.0f), 100.0f);
    // Runs from z = -3, behind the camera, to z = 10, beyond the wall at z = 5.
    const BoundingBox box(Vector3(-0.5f, -0.5f, -3.0f), Vector3(0.5f, 0.5f, 10.0f));
    EXPECT_TRUE(buffer_->IsVisible(box));
    buffer_->BuildHierarchy();
    EXPECT_TRUE(buffer_->IsVisible(box));
    // The same box wholly beyond the wall is hidden.
    EXPECT_FALSE(buffer_->IsVisible(BoundingBox(Vector3(-0.5f, -0.5f, 6.0f), Vector3(0.5f, 0.5f, 10.0f))));
}

TEST_F(OcclusionBufferTest, HierarchyAndPixelsGiveTheSameAnswers)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> lateral(-6.0f, 6.0f);
    std::uniform_real_distribution<float> depth(2.0f, 40.0f);
    std::uniform_real_distribution<float> extent(0.05f, 3.0f);
    for (int i = 0; i < 40; ++i)
        AddQuad(Vector3(lateral(random), lateral(random), depth(random)), extent(random));
    std::vector<BoundingBox> boxes;
    for (int i = 0; i < 2000; ++i)
    {
        const Vector3 center(lateral(random), lateral(random), depth(random));
        const Vector3 half(extent(random), extent(random), extent(random));
        // Boxes are scaled down to 0.3 of the drawn extent range, so many of them fall wholly
        // behind a quad.
        boxes.push_back(BoundingBox(center - half * 0.3f, center + half * 0.3f));
    }
    std::vector<bool> pixelAnswers;
    int hidden = 0;
    for (const BoundingBox& box : boxes)
    {
        pixelAnswers.push_back(buffer_->IsVisible(box));
        hidden += pixelAnswers.back() ? 0 : 1;
    }
    buffer_->BuildHierarchy();
    for (size_t i = 0; i < boxes.size(); ++i)
        ASSERT_EQ(buffer_->IsVisible(boxes[i]), pixelAnswers[i]) << "box " << i;
    // Requires a mix of hidden and visible boxes, so agreement is not reached trivially.
    EXPECT_GT(hidden, 100);
    EXPECT_LT(hidden, 1900);
}

TEST_F(OcclusionBufferThreaded, ConcurrentVisibilityTestsAgreeWithSequentialOnes)
{
    OcclusionBuffer* buffer = buffer_;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> lateral(-6.0f, 6.0f);
    std::uniform_real_distribution<float> depth(2.0f, 40.0f);
    for (int i = 0; i < 30; ++i)
        AddQuad(Vector3(lateral(random), lateral(random), depth(random)), 2.0f);
    // The hierarchy is built on this thread before any worker starts; the workers only call
    // IsVisible.
    buffer->BuildHierarchy();
    std::vector<BoundingBox> boxes;
    for (int i = 0; i < 4000; ++i)
    {
        const Vector3 center(lateral(random), lateral(random), depth(random));
        boxes.push_back(BoundingBox(center - Vector3::ONE * 0.4f, center + Vector3::ONE * 0.4f));
    }
    std::vector<char> expected;
    for (const BoundingBox& box : boxes)
        expected.push_back(buffer->IsVisible(box) ? 1 : 0);

    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&, t]() {
            for (int round = 0; round < 3; ++round)
            {
                // Thread t starts at box t and runs to the end, so the threads overlap on almost
                // every box and the same boxes are tested at the same time.
                for (size_t i = (size_t)t; i < boxes.size(); ++i)
                {
                    if ((buffer->IsVisible(boxes[i]) ? 1 : 0) != expected[i])
                        ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
