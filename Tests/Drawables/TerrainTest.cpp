// Height-map terrain without a device: the grid and its sizes, heights and normals, the patch vertices and the
// shared index patterns, the level of detail with its stitching, partial rebuilds, ray queries, occlusion, scene
// attributes and the height maps that are refused.
#include "TerrainTestSupport.h"

#include <Morvek/Foundation/DrawableEvents.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/File.h>

#include <Common/TempDirectory.h>

#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>

using namespace TerrainTesting;

namespace
{

class TerrainTest : public TerrainFixture
{
protected:
    /// Every patch's level for an orthographic camera whose LOD distance over a patch's LOD bias picks the levels
    /// of a flat terrain of unit spacing: bias 4 gives level 0, 2 level 1, 1 level 2 and 0.5 level 3. Two passes,
    /// so that each patch reads its neighbours' levels of this frame.
    void UpdateLevels(Terrain* terrain)
    {
        Node* cameraNode = scene_->CreateChild("Camera");
        cameraNode->SetPosition(Vector3(0.0f, 100.0f, 0.0f));
        auto* camera = cameraNode->CreateComponent<Camera>();
        camera->SetOrthographic(true);
        camera->SetOrthoSize(300.0f);
        FrameInfo frame;
        frame.camera = camera;
        frame.frameNumber = 1;
        for (int pass = 0; pass < 2; ++pass)
        {
            for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
                terrain->GetPatch(i)->UpdateBatches(frame);
        }
        for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
            terrain->GetPatch(i)->UpdateGeometry(frame);
        cameraNode->Remove();
    }
};

/// Bytes of a patch's vertex buffer, scribbled over so that a later rebuild shows.
void Scribble(TerrainPatch* patch)
{
    VertexBuffer* buffer = patch->GetVertexBuffer();
    std::memset(buffer->GetShadowData(), 0xab, (size_t)buffer->GetVertexCount() * buffer->GetVertexSize());
}

bool IsScribbled(const TerrainPatch* patch)
{
    const unsigned char* data = patch->GetVertexBuffer()->GetShadowData();
    return data[0] == 0xab && data[1] == 0xab;
}

}

TEST_F(TerrainTest, GridFollowsTheImageAndThePatchSize)
{
    struct Case
    {
        int width;
        int height;
        int patchSize;
        IntVector2 patches;
        IntVector2 vertices;
        unsigned levels;
        unsigned drawRanges;
    };
    const Case cases[] = {
        {513, 513, 32, {16, 16}, {513, 513}, 4, 49},
        {512, 512, 32, {15, 15}, {481, 481}, 4, 49},
        {129, 65, 16, {8, 4}, {129, 65}, 3, 33},
        {65, 65, 8, {8, 8}, {65, 65}, 2, 17},
        {17, 17, 4, {4, 4}, {17, 17}, 1, 1},
        {260, 130, 128, {2, 1}, {257, 129}, 4, 49},
        // A single row or column of pixels makes no cell.
        {1, 300, 32, {0, 9}, {1, 289}, 4, 49},
        {300, 1, 32, {9, 0}, {289, 1}, 4, 49},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " / " + std::to_string(c.patchSize));
        Terrain* terrain = AddTerrain(MakeImage(c.width, c.height, 1, 0), c.patchSize);
        EXPECT_EQ(terrain->GetNumPatches(), c.patches);
        EXPECT_EQ(terrain->GetNumVertices(), c.vertices);
        EXPECT_EQ(terrain->GetNumLodLevels(), c.levels);
        EXPECT_EQ(terrain->GetDrawRanges().Size(), c.drawRanges);
        EXPECT_EQ(terrain->GetNumPatchesTotal(), (unsigned)(c.patches.x * c.patches.y));
        terrain->GetNode()->Remove();
    }

    // Patch sizes that are not powers of two from 4 to 128 are ignored.
    Terrain* terrain = AddTerrain(MakeImage(65, 65, 1, 0), 32);
    for (int size : {48, 2, 0, -32, 256, 33})
    {
        terrain->SetPatchSize(size);
        EXPECT_EQ(terrain->GetPatchSize(), 32) << size;
    }
    EXPECT_EQ(terrain->GetNumPatches(), IntVector2(2, 2));
}

TEST_F(TerrainTest, PatchNodesAreLocalTemporaryAndFollowTheGrid)
{
    Terrain* terrain = AddTerrain(MakeImage(129, 65, 1, 0), 32);
    Node* node = terrain->GetNode();
    ASSERT_EQ(node->GetNumChildren(), 8u);
    for (int z = 0; z < 2; ++z)
    {
        for (int x = 0; x < 4; ++x)
        {
            const std::string name = "Patch_" + std::to_string(x) + "_" + std::to_string(z);
            SCOPED_TRACE(name);
            Node* child = node->GetChild(name.c_str());
            ASSERT_NE(child, nullptr);
            EXPECT_FALSE(child->IsReplicated());
            EXPECT_TRUE(child->IsTemporary());
            TerrainPatch* patch = terrain->GetPatch(x, z);
            EXPECT_EQ(child->GetComponent<TerrainPatch>(), patch);
            EXPECT_EQ(patch->GetCoordinates(), IntVector2(x, z));
            EXPECT_EQ(patch->GetOwner(), terrain);
            EXPECT_EQ(patch->GetNorthPatch(), terrain->GetPatch(x, z + 1));
            EXPECT_EQ(patch->GetSouthPatch(), terrain->GetPatch(x, z - 1));
            EXPECT_EQ(patch->GetWestPatch(), terrain->GetPatch(x - 1, z));
            EXPECT_EQ(patch->GetEastPatch(), terrain->GetPatch(x + 1, z));
            EXPECT_EQ(child->GetPosition(), Vector3(-64.0f + 32.0f * (float)x, 0.0f, -32.0f + 32.0f * (float)z));
        }
    }
    EXPECT_EQ(terrain->GetPatch(-1, 0), nullptr);
    EXPECT_EQ(terrain->GetPatch(4, 0), nullptr);
    EXPECT_EQ(terrain->GetPatch(0, 2), nullptr);
    EXPECT_EQ(terrain->GetPatch(8u), nullptr);

    // A smaller image keeps the patch nodes inside the new grid with their components and removes the others.
    TerrainPatch* kept = terrain->GetPatch(1, 0);
    kept->SetViewMask(0x5);
    ASSERT_TRUE(terrain->SetHeightMap(MakeImage(65, 33, 1, 0)));
    EXPECT_EQ(node->GetNumChildren(), 2u);
    EXPECT_EQ(terrain->GetPatch(1, 0), kept);
    EXPECT_EQ(kept->GetViewMask(), 0x5u);
    EXPECT_EQ(node->GetChild("Patch_2_0"), nullptr);

    // Without a height map the sizes are zero and the patches go.
    ASSERT_TRUE(terrain->SetHeightMap(nullptr));
    EXPECT_EQ(node->GetNumChildren(), 0u);
    EXPECT_EQ(terrain->GetNumVertices(), IntVector2::ZERO);
    EXPECT_EQ(terrain->GetHeight(Vector3::ZERO), 0.0f);
}

TEST_F(TerrainTest, HeightsComeFromTheImageRows)
{
    // One component: byte x spacing.y. The image's last used row is the terrain's near edge (z = 0).
    SharedPtr<Image> image = MakeImage(512, 512, 1, 10);
    image->SetPixelInt(0, 480, 200);
    image->SetPixelInt(5, 0, 77);
    Terrain* terrain = AddTerrain(image, 32);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(0, 0), 50.0f);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(1, 0), 2.5f);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(5, 480), 19.25f);
    // Coordinates clamp into the grid.
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(-5, -5), 50.0f);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(5, 9999), 19.25f);

    // Two components: the second is the fraction below the first.
    SharedPtr<Image> twoComponents = MakeImage(33, 33, 2, 200 | (128 << 8));
    terrain->SetHeightMap(twoComponents);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(3, 3), 50.125f);
    SharedPtr<Image> rgba = MakeImage(33, 33, 4, 100 | (64 << 8) | (255 << 16));
    terrain->SetHeightMap(rgba);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(3, 3), 25.0625f);
}

TEST_F(TerrainTest, HeightAndNormalQueriesAtWorldPositions)
{
    SharedPtr<Image> image = MakeImage(65, 65, 1, 40);
    // A ramp along x in the middle rows, and one raised vertex.
    for (int x = 0; x < 65; ++x)
        image->SetPixelInt(x, 64 - 20, (unsigned)(40 + x));
    image->SetPixelInt(30, 64 - 40, 140);
    Terrain* terrain = AddTerrain(image, 32, Vector3(2.0f, 0.5f, 3.0f));
    Node* node = terrain->GetNode();
    node->SetPosition(Vector3(10.0f, 5.0f, -7.0f));
    node->SetScale(Vector3(1.5f, 2.0f, 0.5f));

    const Vector2 origin = terrain->GetPatchWorldOrigin();
    EXPECT_EQ(origin, Vector2(-64.0f, -96.0f));
    const auto vertexWorld = [&](float x, float z) {
        return node->GetWorldTransform() * Vector3(origin.x + x * 2.0f, 0.0f, origin.y + z * 3.0f);
    };

    // At vertices: the vertex's height scaled and moved as the node is.
    const std::pair<int, int> vertices[] = {{0, 0}, {30, 40}, {12, 20}, {64, 64}, {31, 40}};
    for (const auto& v : vertices)
    {
        SCOPED_TRACE(std::to_string(v.first) + ", " + std::to_string(v.second));
        const float expected = terrain->GetRawHeight(v.first, v.second) * 2.0f + 5.0f;
        EXPECT_NEAR(terrain->GetHeight(vertexWorld((float)v.first, (float)v.second)), expected, 1e-3f);
    }
    EXPECT_NEAR(terrain->GetHeight(vertexWorld(30.0f, 40.0f)), 70.0f * 2.0f + 5.0f, 1e-3f);

    // Between vertices, along the cell's two triangles: lower-left (h00, h10, h01), upper-right (h11, h01, h10).
    const float h00 = terrain->GetRawHeight(30, 40);
    const float h10 = terrain->GetRawHeight(31, 40);
    const float h01 = terrain->GetRawHeight(30, 41);
    const float h11 = terrain->GetRawHeight(31, 41);
    const float lower = h00 * 0.5f + h10 * 0.25f + h01 * 0.25f;
    const float upper = h11 * (1.0f - 0.25f - 0.125f) + h01 * 0.25f + h10 * 0.125f;
    EXPECT_NEAR(terrain->GetHeight(vertexWorld(30.25f, 40.25f)), lower * 2.0f + 5.0f, 1e-3f);
    EXPECT_NEAR(terrain->GetHeight(vertexWorld(30.75f, 40.875f)), upper * 2.0f + 5.0f, 1e-3f);

    // Normals: unit length; up on flat ground, tilted against the ramp's slope.
    const Vector3 flat = terrain->GetNormal(vertexWorld(50.0f, 5.0f));
    EXPECT_NEAR(flat.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(flat.y, 1.0f, 1e-5f);
    node->SetScale(1.0f);
    const Vector3 ramp = terrain->GetNormal(vertexWorld(10.5f, 20.0f));
    EXPECT_NEAR(ramp.Length(), 1.0f, 1e-5f);
    EXPECT_LT(ramp.x, -0.02f);
    node->SetRotation(Quaternion(90.0f, Vector3::FORWARD));
    EXPECT_NEAR(terrain->GetNormal(vertexWorld(50.0f, 5.0f)).x, -1.0f, 1e-5f);
    node->SetRotation(Quaternion::IDENTITY);

    // Height-map pixels: vertex (0, 0) is in the last used row; not clamped.
    EXPECT_EQ(terrain->WorldToHeightMap(vertexWorld(0.0f, 0.0f)), IntVector2(0, 64));
    EXPECT_EQ(terrain->WorldToHeightMap(vertexWorld(30.5f, 40.5f)), IntVector2(30, 24));
    EXPECT_EQ(terrain->WorldToHeightMap(vertexWorld(70.0f, 80.0f)), IntVector2(70, -16));

    // Positions that are not finite have no cell.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vector3& p : {Vector3(nan, 0.0f, 0.0f), Vector3(0.0f, 0.0f, nan), Vector3(inf, 0.0f, 0.0f),
             Vector3(0.0f, 0.0f, -inf), Vector3(3e38f, 0.0f, 0.0f), Vector3(0.0f, nan, 0.0f)})
    {
        EXPECT_EQ(terrain->GetHeight(p), 0.0f);
        EXPECT_EQ(terrain->GetNormal(p), Vector3::UP);
        EXPECT_EQ(terrain->WorldToHeightMap(p), IntVector2::ZERO);
    }
}

TEST_F(TerrainTest, InteriorNormalsOfASmallPngHeightMapReadTheirEightNeighbours)
{
    // A 17 x 17 PNG of a plane rising 2 steps per vertex along x and 3 along z (image rows run from the far edge):
    // every vertex away from the edges has the same neighbours around it, so the same normal, which leans
    // against both slopes as the eight neighbour differences give it.
    SharedPtr<Image> source = MakeImage(17, 17, 1, 0);
    for (int row = 0; row < 17; ++row)
    {
        for (int x = 0; x < 17; ++x)
            source->SetPixelInt(x, row, (unsigned)(100 + 2 * x + 3 * (16 - row)));
    }
    MorvekTest::TempDirectory dir;
    const String path((dir / "ramp.png").c_str());
    ASSERT_TRUE(source->SavePNG(path));
    SharedPtr<Image> image(new Image(context_));
    File file(context_, path);
    ASSERT_TRUE(image->Load(file));
    Terrain* terrain = AddTerrain(image, 16, Vector3(1.0f, 0.5f, 1.0f));
    ASSERT_EQ(terrain->GetNumVertices(), IntVector2(17, 17));
    ASSERT_FLOAT_EQ(terrain->GetRawHeight(3, 5), 0.5f * (100 + 2 * 3 + 3 * 5));

    const Vector3 expected = Vector3(-6.0f, 8.0f, -9.0f).Normalized();
    const unsigned char* vertices = terrain->GetPatch(0, 0)->GetVertexBuffer()->GetShadowData();
    int wrong = 0;
    for (int z = 1; z < 16; ++z)
    {
        for (int x = 1; x < 16; ++x)
        {
            const Vector3 normal = terrain->GetRawNormal(x, z);
            Vector3 drawn;
            std::memcpy(&drawn, vertices + (z * 17 + x) * 48 + 12, sizeof drawn);
            if ((normal - expected).Length() > 1e-5f || (drawn - expected).Length() > 1e-5f)
            {
                ADD_FAILURE() << "vertex " << x << ", " << z << ": " << normal.ToString().CString();
                if (++wrong > 3)
                    return;
            }
        }
    }
}

TEST_F(TerrainTest, PatchVerticesHoldPositionNormalTexCoordAndTangent)
{
    SharedPtr<Image> image = MakeImage(65, 65, 1, 20);
    image->SetPixelInt(40, 64 - 37, 60);
    Terrain* terrain = AddTerrain(image, 32, Vector3(2.0f, 0.5f, 1.0f));
    TerrainPatch* patch = terrain->GetPatch(1, 1);
    VertexBuffer* buffer = patch->GetVertexBuffer();
    ASSERT_EQ(buffer->GetVertexCount(), 33u * 33u);
    ASSERT_EQ(buffer->GetVertexSize(), 48u);
    EXPECT_EQ(buffer->GetElementMask(), 139u);

    // Local vertex (8, 5) is terrain vertex (40, 37).
    float v[12];
    std::memcpy(v, buffer->GetShadowData() + (5 * 33 + 8) * 48, sizeof(v));
    EXPECT_FLOAT_EQ(v[0], 16.0f);
    EXPECT_FLOAT_EQ(v[1], 30.0f);
    EXPECT_FLOAT_EQ(v[2], 5.0f);
    const Vector3 normal(v[3], v[4], v[5]);
    EXPECT_TRUE(normal.Equals(terrain->GetRawNormal(40, 37)));
    EXPECT_FLOAT_EQ(v[6], 40.0f / 65.0f);
    EXPECT_FLOAT_EQ(v[7], 1.0f - 37.0f / 65.0f);
    const Vector3 tangent(v[8], v[9], v[10]);
    EXPECT_NEAR(tangent.Length(), 1.0f, 1e-5f);
    EXPECT_NEAR(tangent.DotProduct(normal), 0.0f, 1e-5f);
    EXPECT_EQ(v[11], 1.0f);
    // A neighbour of the raised vertex leans away from it.
    std::memcpy(v, buffer->GetShadowData() + (5 * 33 + 9) * 48, sizeof(v));
    EXPECT_GT(v[3], 0.05f);

    // The box holds the vertices; the world box is placed by the patch node.
    EXPECT_EQ(patch->GetBoundingBox().min, Vector3(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(patch->GetBoundingBox().max, Vector3(64.0f, 30.0f, 32.0f));
    EXPECT_EQ(patch->GetWorldBoundingBox().min, Vector3(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(terrain->GetPatch(0, 0)->GetWorldBoundingBox().min, Vector3(-64.0f, 10.0f, -32.0f));

    // The three geometries share the index buffer: full detail twice and the coarsest level for occlusion.
    const PODVector<TerrainDrawRange>& ranges = terrain->GetDrawRanges();
    EXPECT_EQ(patch->GetGeometry()->GetIndexBuffer(), terrain->GetIndexBuffer());
    EXPECT_EQ(patch->GetGeometry()->GetIndexStart(), ranges[0].start);
    EXPECT_EQ(patch->GetMaxLodGeometry()->GetIndexCount(), ranges[0].count);
    EXPECT_EQ(patch->GetOcclusionGeometry()->GetIndexStart(), ranges.Back().start);
    EXPECT_EQ(patch->GetOcclusionGeometry()->GetIndexCount(), ranges.Back().count);
    EXPECT_EQ(patch->GetLodGeometry(0, 0), patch->GetMaxLodGeometry());
    EXPECT_EQ(patch->GetLodGeometry(0, 2), patch->GetGeometry());
    EXPECT_EQ(patch->GetNumOccluderTriangles(), ranges.Back().count / 3);
    EXPECT_EQ(patch->GetBatches()[0].geometryType, GEOMETRY_STATIC_SINGLE);
}

TEST_F(TerrainTest, IndexPatternsCoverEveryCellOnceAndStitchToTheCoarserEdge)
{
    Terrain* terrain = AddTerrain(MakeImage(33, 33, 1, 0), 32);
    IndexBuffer* indexBuffer = terrain->GetIndexBuffer();
    ASSERT_EQ(indexBuffer->GetIndexSize(), 2u);
    const auto* indices = reinterpret_cast<const unsigned short*>(indexBuffer->GetShadowData());
    const PODVector<TerrainDrawRange>& ranges = terrain->GetDrawRanges();
    ASSERT_EQ(ranges.Size(), 49u);
    EXPECT_EQ(ranges.Back().start + ranges.Back().count, indexBuffer->GetIndexCount());

    for (unsigned index = 0; index < ranges.Size(); ++index)
    {
        SCOPED_TRACE(index);
        const unsigned level = index / 16;
        const unsigned pattern = index % 16;
        const int k = 1 << level;
        // Every pattern covers the patch's area exactly once, whatever its stitching.
        double area = 0.0;
        std::set<unsigned short> used;
        for (unsigned i = ranges[index].start; i < ranges[index].start + ranges[index].count; i += 3)
        {
            const int x0 = indices[i] % 33, z0 = indices[i] / 33;
            const int x1 = indices[i + 1] % 33, z1 = indices[i + 1] / 33;
            const int x2 = indices[i + 2] % 33, z2 = indices[i + 2] / 33;
            const double cross = (double)(x1 - x0) * (z2 - z0) - (double)(z1 - z0) * (x2 - x0);
            // One winding for every triangle.
            ASSERT_LT(cross, 0.0) << i;
            area -= cross / 2.0;
            used.insert(indices[i]);
            used.insert(indices[i + 1]);
            used.insert(indices[i + 2]);
        }
        EXPECT_DOUBLE_EQ(area, 32.0 * 32.0);
        // Edge vertices used along a stitched edge are those of the next coarser level.
        for (unsigned short vertex : used)
        {
            const int x = vertex % 33;
            const int z = vertex / 33;
            EXPECT_EQ(x % k, 0);
            EXPECT_EQ(z % k, 0);
            if (((pattern & 1) && z == 32) || ((pattern & 2) && z == 0))
            {
                EXPECT_EQ(x % (2 * k), 0) << x << ", " << z;
            }
            if (((pattern & 4) && x == 0) || ((pattern & 8) && x == 32))
            {
                EXPECT_EQ(z % (2 * k), 0) << x << ", " << z;
            }
        }
    }
}

TEST_F(TerrainTest, LevelsFollowTheDistanceAndStayWithinOneOfTheNeighbours)
{
    Terrain* terrain = AddTerrain(MakeImage(129, 129, 1, 0), 32);
    const PODVector<TerrainDrawRange>& ranges = terrain->GetDrawRanges();
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
        terrain->GetPatch(i)->SetLodBias(2.0f);
    terrain->GetPatch(1, 2)->SetLodBias(1.0f);
    UpdateLevels(terrain);
    // A patch at level 1 with a coarser north neighbour draws the level's pattern stitched north.
    TerrainPatch* patch = terrain->GetPatch(1, 1);
    EXPECT_EQ(patch->GetLodLevel(), 1u);
    EXPECT_EQ(terrain->GetPatch(1, 2)->GetLodLevel(), 2u);
    EXPECT_EQ(patch->GetGeometry()->GetIndexStart(), ranges[17].start);
    EXPECT_EQ(patch->GetGeometry()->GetIndexCount(), ranges[17].count);
    // The neighbour itself is coarser than its neighbours: nothing to stitch.
    EXPECT_EQ(terrain->GetPatch(1, 2)->GetGeometry()->GetIndexStart(), ranges[32].start);
    EXPECT_EQ(terrain->GetPatch(0, 0)->GetGeometry()->GetIndexStart(), ranges[16].start);

    // Levels 0 and 2 side by side: the coarser one is corrected to one level above the finer one.
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
        terrain->GetPatch(i)->SetLodBias(1.0f);
    terrain->GetPatch(2, 2)->SetLodBias(4.0f);
    UpdateLevels(terrain);
    EXPECT_EQ(terrain->GetPatch(2, 2)->GetLodLevel(), 0u);
    EXPECT_EQ(terrain->GetPatch(2, 3)->GetLodLevel(), 1u);
    EXPECT_EQ(terrain->GetPatch(1, 2)->GetLodLevel(), 1u);
    EXPECT_EQ(terrain->GetPatch(0, 0)->GetLodLevel(), 2u);
    EXPECT_EQ(terrain->GetPatch(2, 2)->GetGeometry()->GetIndexStart(), ranges[15].start);
    // The coarsest level has its plain pattern only.
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
        terrain->GetPatch(i)->SetLodBias(0.5f);
    UpdateLevels(terrain);
    EXPECT_EQ(terrain->GetPatch(0, 0)->GetLodLevel(), 3u);
    EXPECT_EQ(terrain->GetPatch(0, 0)->GetGeometry()->GetIndexStart(), ranges[48].start);
}

TEST_F(TerrainTest, LodErrorsMeasureTheDroppedVertices)
{
    SharedPtr<Image> image = MakeImage(65, 65, 1, 0);
    // A spike at an odd vertex of patch (1, 1): every coarser level drops it.
    image->SetPixelInt(35, 64 - 40, 200);
    Terrain* terrain = AddTerrain(image, 32, Vector3(1.0f, 0.25f, 3.0f));
    const PODVector<float>& flat = terrain->GetPatch(0, 0)->GetLodErrors();
    ASSERT_EQ(flat.Size(), 4u);
    for (unsigned level = 0; level < 4; ++level)
        EXPECT_FLOAT_EQ(flat[level], 0.25f * 4.0f * (float)(1 << level)) << level;
    const PODVector<float>& spiked = terrain->GetPatch(1, 1)->GetLodErrors();
    EXPECT_FLOAT_EQ(spiked[0], 1.0f);
    EXPECT_FLOAT_EQ(spiked[1], 50.0f);
    EXPECT_FLOAT_EQ(spiked[3], 50.0f);
    // Coarser levels interpolate between the corners of their own cells, never through the dropped vertex.
    EXPECT_FLOAT_EQ(terrain->GetLodHeight(35, 40, 1), 0.0f);
    EXPECT_FLOAT_EQ(terrain->GetLodHeight(34, 41, 1), 0.0f);
    EXPECT_FLOAT_EQ(terrain->GetLodHeight(35, 40, 0), 50.0f);
}

TEST_F(TerrainTest, ChangedPixelsRebuildOnlyTheNearbyPatches)
{
    // Patches of 32 with 4 levels: a changed vertex rebuilds the patches within 8 vertices of it on the left and
    // top, 9 on the right and bottom.
    struct Case
    {
        int x;
        int z;
        std::set<std::pair<int, int>> rebuilt;
    };
    const Case cases[] = {
        {176, 176, {{5, 5}}},
        {168, 176, {{5, 5}}},
        {167, 176, {{4, 5}, {5, 5}}},
        {182, 182, {{5, 5}}},
        {183, 176, {{5, 5}, {6, 5}}},
        {176, 183, {{5, 5}, {5, 6}}},
        {167, 167, {{4, 4}, {5, 4}, {4, 5}, {5, 5}}},
        {2, 2, {{0, 0}}},
        {511, 511, {{15, 15}}},
    };
    SharedPtr<Image> image = MakeImage(513, 513, 1, 30);
    Terrain* terrain = AddTerrain(image, 32);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
        for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
            Scribble(terrain->GetPatch(i));
        const size_t events = Created();
        image->SetPixelInt(c.x, 512 - c.z, 90);
        terrain->ApplyHeightMap();
        EXPECT_EQ(Created(), events + 1);
        EXPECT_FLOAT_EQ(terrain->GetRawHeight(c.x, c.z), 22.5f);
        for (int z = 0; z < 16; ++z)
        {
            for (int x = 0; x < 16; ++x)
                EXPECT_EQ(!IsScribbled(terrain->GetPatch(x, z)), c.rebuilt.count({x, z}) == 1) << x << ", " << z;
        }
        image->SetPixelInt(c.x, 512 - c.z, 30);
        terrain->ApplyHeightMap();
    }
    // Nothing changed: patch (0, 0) only.
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
        Scribble(terrain->GetPatch(i));
    terrain->ApplyHeightMap();
    EXPECT_FALSE(IsScribbled(terrain->GetPatch(0, 0)));
    EXPECT_TRUE(IsScribbled(terrain->GetPatch(1, 0)));
}

TEST_F(TerrainTest, SmoothingFiltersWithClampedNeighbours)
{
    SharedPtr<Image> image = MakeImage(33, 33, 1, 0);
    image->SetPixelInt(10, 32 - 10, 160);
    image->SetPixelInt(0, 32, 160);
    Terrain* terrain = AddTerrain(image, 32, Vector3(1.0f, 1.0f, 1.0f));
    terrain->SetSmoothing(true);
    EXPECT_TRUE(terrain->GetSmoothing());
    EXPECT_FLOAT_EQ(terrain->GetSourceHeight(10, 10), 160.0f);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(10, 10), 40.0f);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(11, 10), 20.0f);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(11, 11), 10.0f);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(12, 10), 0.0f);
    // At the corner the clamped reads count the corner vertex four times over.
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(0, 0), 160.0f * 9.0f / 16.0f);
    terrain->SetSmoothing(false);
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(10, 10), 160.0f);
    EXPECT_FLOAT_EQ(terrain->GetSourceHeight(10, 10), 0.0f);
}

TEST_F(TerrainTest, TriangleRaysHitTheSurfaceAtItsHeight)
{
    SharedPtr<Image> image = MakeImage(65, 65, 1, 40);
    for (int z = 20; z < 30; ++z)
    {
        for (int x = 20; x < 30; ++x)
            image->SetPixelInt(x, z, 120);
    }
    image->SetPixelInt(10, 60, 250);
    Terrain* terrain = AddTerrain(image, 32, Vector3(1.0f, 0.25f, 1.0f));
    terrain->GetNode()->SetPosition(Vector3(3.0f, -2.0f, 1.0f));
    octree_->Update(FrameInfo());

    for (const Vector3& start : {Vector3(0.3f, 100.0f, 0.7f), Vector3(-20.6f, 100.0f, 14.2f),
             Vector3(-7.5f, 100.0f, 9.5f), Vector3(25.1f, 100.0f, -27.3f)})
    {
        SCOPED_TRACE(start.ToString().CString());
        PODVector<RayQueryResult> results;
        RayOctreeQuery query(results, Ray(start, Vector3::DOWN), RAY_TRIANGLE, M_INFINITY, DRAWABLE_GEOMETRY);
        octree_->RaycastSingle(query);
        ASSERT_EQ(results.Size(), 1u);
        EXPECT_NEAR(results[0].position_.y, terrain->GetHeight(start), 0.01f);
        EXPECT_GT(results[0].normal_.y, 0.0f);
        EXPECT_EQ(results[0].subObject_, M_MAX_UNSIGNED);
        EXPECT_NE(results[0].drawable_->GetType(), Terrain::GetTypeStatic());
    }

    // A ray that passes through a patch's box over low ground, below its highest vertex, hits nothing.
    TerrainPatch* corner = terrain->GetPatch(0, 0);
    const BoundingBox box = corner->GetWorldBoundingBox();
    ASSERT_GT(box.max.y, 40.0f);
    PODVector<RayQueryResult> results;
    const Ray ray(Vector3(box.min.x - 1.0f, 30.0f, box.min.z + 1.5f), Vector3::RIGHT);
    RayOctreeQuery query(results, ray, RAY_TRIANGLE, 20.0f, DRAWABLE_GEOMETRY);
    octree_->Raycast(query);
    EXPECT_TRUE(results.Empty());
    RayOctreeQuery boxQuery(results, ray, RAY_AABB, 20.0f, DRAWABLE_GEOMETRY);
    octree_->Raycast(boxQuery);
    EXPECT_FALSE(results.Empty());
}

TEST_F(TerrainTest, OcclusionDrawsTheCoarsestLevelMovedDown)
{
    Terrain* terrain = AddTerrain(MakeImage(65, 65, 1, 0), 32, Vector3(1.0f, 0.25f, 1.0f));
    terrain->SetOccluder(true);
    Node* cameraNode = scene_->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 20.0f, 0.0f));
    cameraNode->SetDirection(Vector3::DOWN);
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(100.0f);
    SharedPtr<OcclusionBuffer> buffer(new OcclusionBuffer(context_));
    ASSERT_TRUE(buffer->SetSize(128, 128));
    buffer->SetView(camera);
    buffer->Clear();
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
    {
        TerrainPatch* patch = terrain->GetPatch(i);
        EXPECT_TRUE(patch->IsOccluder());
        EXPECT_FLOAT_EQ(patch->GetOcclusionOffset(), -1.0f);
        ASSERT_TRUE(patch->DrawOcclusion(buffer));
    }
    buffer->BuildHierarchy();
    // The occluder lies one unit below the surface: what reaches into that unit stays visible.
    EXPECT_TRUE(buffer->IsVisible(BoundingBox(Vector3(-1.0f, -0.8f, -1.0f), Vector3(1.0f, -0.2f, 1.0f))));
    EXPECT_FALSE(buffer->IsVisible(BoundingBox(Vector3(-1.0f, -3.0f, -1.0f), Vector3(1.0f, -2.0f, 1.0f))));

    // A material that does not occlude (no technique writes depth) draws nothing.
    SharedPtr<Material> material(new Material(context_));
    terrain->SetMaterial(material);
    EXPECT_EQ(terrain->GetPatch(0u)->GetNumOccluderTriangles(), 0u);
    buffer->Clear();
    EXPECT_TRUE(terrain->GetPatch(0u)->DrawOcclusion(buffer));
    buffer->BuildHierarchy();
    EXPECT_TRUE(buffer->IsVisible(BoundingBox(Vector3(-1.0f, -3.0f, -1.0f), Vector3(1.0f, -2.0f, 1.0f))));
}

TEST_F(TerrainTest, SettingsReachEveryPatchAndFollowTheEnabledState)
{
    Terrain* terrain = AddTerrain(MakeImage(65, 65, 1, 0), 32);
    SharedPtr<Material> material(new Material(context_));
    terrain->SetMaterial(material);
    terrain->SetDrawDistance(80.0f);
    terrain->SetShadowDistance(40.0f);
    terrain->SetLodBias(0.0f);
    terrain->SetViewMask(0x3);
    terrain->SetLightMask(0x4);
    terrain->SetShadowMask(0x5);
    terrain->SetZoneMask(0x6);
    terrain->SetMaxLights(3);
    terrain->SetCastShadows(true);
    terrain->SetOccludee(false);
    // The terrain keeps what it was given; the patch's setter clamps.
    EXPECT_EQ(terrain->GetLodBias(), 0.0f);
    ASSERT_TRUE(terrain->SetHeightMap(MakeImage(97, 65, 1, 0)));
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
    {
        SCOPED_TRACE(i);
        TerrainPatch* patch = terrain->GetPatch(i);
        EXPECT_EQ(patch->GetBatches()[0].material, material);
        EXPECT_EQ(patch->GetDrawDistance(), 80.0f);
        EXPECT_EQ(patch->GetShadowDistance(), 40.0f);
        EXPECT_GT(patch->GetLodBias(), 0.0f);
        EXPECT_EQ(patch->GetViewMask(), 0x3u);
        EXPECT_EQ(patch->GetLightMask(), 0x4u);
        EXPECT_EQ(patch->GetShadowMask(), 0x5u);
        EXPECT_EQ(patch->GetZoneMask(), 0x6u);
        EXPECT_EQ(patch->GetMaxLights(), 3u);
        EXPECT_TRUE(patch->GetCastShadows());
        EXPECT_FALSE(patch->IsOccludee());
    }
    terrain->SetEnabled(false);
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
        EXPECT_FALSE(terrain->GetPatch(i)->IsEnabled());
    ASSERT_TRUE(terrain->SetHeightMap(MakeImage(129, 65, 1, 0)));
    EXPECT_FALSE(terrain->GetPatch(3, 1)->IsEnabled());
    terrain->SetEnabled(true);
    EXPECT_TRUE(terrain->GetPatch(3, 1)->IsEnabled());
}

TEST_F(TerrainTest, UnreadableHeightMapsAreRefusedAndTheTerrainKept)
{
    SharedPtr<Image> image = MakeImage(65, 65, 1, 8);
    Terrain* terrain = AddTerrain(image, 32);
    recorder_->Clear();

    // A block-compressed image.
    SharedPtr<Image> compressed(new Image(context_));
    File file(context_, MORVEK_SOURCE_DIR "/Tests/Resources/fixtures/gradient_dxt1.dds");
    ASSERT_TRUE(compressed->Load(file));
    ASSERT_TRUE(compressed->IsCompressed());
    EXPECT_FALSE(terrain->SetHeightMap(compressed));
    EXPECT_EQ(terrain->GetHeightMap(), image);
    EXPECT_EQ(terrain->GetNumPatches(), IntVector2(2, 2));
    EXPECT_FLOAT_EQ(terrain->GetRawHeight(1, 1), 2.0f);
    EXPECT_EQ(Created(), 0u);

    // An image of more vertices than a terrain holds: refused before anything is allocated for it.
    SharedPtr<Image> huge(new Image(context_));
    ASSERT_TRUE(huge->SetSize(4098, 4097, 1));
    EXPECT_FALSE(terrain->SetHeightMap(huge));
    EXPECT_EQ(terrain->GetHeightMap(), image);
    EXPECT_EQ(terrain->GetNumPatchesTotal(), 4u);

    // An image without pixels builds no patches.
    SharedPtr<Image> empty(new Image(context_));
    EXPECT_TRUE(terrain->SetHeightMap(empty));
    EXPECT_EQ(terrain->GetNumPatchesTotal(), 0u);
    EXPECT_EQ(terrain->GetNode()->GetNumChildren(), 0u);
    EXPECT_EQ(Created(), 1u);
    // No patches before or after: no event.
    terrain->SetHeightMap(MakeImage(1, 200, 1, 0));
    EXPECT_EQ(Created(), 1u);
}

TEST_F(TerrainTest, SceneFilesSetTheAttributesAndBuildOnce)
{
    MorvekTest::TempDirectory temp;
    context_->RegisterSubsystem(new FileSystem(context_));
    auto* cache = new ResourceCache(context_);
    context_->RegisterSubsystem(cache);
    ASSERT_TRUE(cache->AddResourceDir(temp.Path().c_str()));
    SharedPtr<Image> image = MakeImage(129, 65, 1, 0);
    image->SetPixelInt(10, 64 - 10, 100);
    ASSERT_TRUE(image->SavePNG((temp.Path() + "/Height.png").c_str()));
    temp.WriteFile("Ground.xml", "<material />");

    Node* node = scene_->CreateChild("Ground");
    auto* terrain = node->CreateComponent<Terrain>();
    EXPECT_EQ(terrain->GetAttribute("Vertex Spacing"), Variant(Vector3(1.0f, 0.25f, 1.0f)));
    EXPECT_EQ(terrain->GetAttribute("Patch Size"), Variant(32));
    EXPECT_EQ(terrain->GetAttribute("View Mask"), Variant(-1));
    ASSERT_TRUE(terrain->SetAttribute("Height Map", ResourceRef(Image::GetTypeStatic(), "Height.png")));
    ASSERT_TRUE(terrain->SetAttribute("Material", ResourceRef(Material::GetTypeStatic(), "Ground.xml")));
    ASSERT_TRUE(terrain->SetAttribute("Vertex Spacing", Vector3(2.0f, 0.5f, 2.0f)));
    ASSERT_TRUE(terrain->SetAttribute("Patch Size", 16));
    ASSERT_TRUE(terrain->SetAttribute("Patch Size", 48));
    ASSERT_TRUE(terrain->SetAttribute("Smooth Height Map", true));
    ASSERT_TRUE(terrain->SetAttribute("Light Mask", 7));
    // Nothing is built until the attributes are applied, and then once.
    EXPECT_EQ(terrain->GetNumPatchesTotal(), 0u);
    EXPECT_EQ(terrain->GetPatchSize(), 16);
    terrain->ApplyAttributes();
    EXPECT_EQ(Created(), 1u);
    terrain->ApplyAttributes();
    EXPECT_EQ(Created(), 1u);
    EXPECT_EQ(terrain->GetNumPatches(), IntVector2(8, 4));
    EXPECT_EQ(terrain->GetPatch(0u)->GetLightMask(), 7u);
    EXPECT_TRUE(terrain->GetSmoothing());
    EXPECT_EQ(terrain->GetAttribute("Height Map").GetResourceRef().name, "Height.png");

    // Saved without the patch nodes; loading builds them again, once.
    VectorBuffer saved;
    ASSERT_TRUE(scene_->SaveXML(saved));
    const std::string text((const char*)saved.GetData(), saved.GetSize());
    EXPECT_EQ(text.find("Patch_"), std::string::npos);
    EXPECT_EQ(text.find("TerrainPatch"), std::string::npos);

    SharedPtr<Scene> loaded(new Scene(context_));
    loaded->CreateComponent<Octree>();
    recorder_->Clear();
    saved.Seek(0);
    ASSERT_TRUE(loaded->LoadXML(saved));
    EXPECT_EQ(Created(), 1u);
    Node* loadedNode = loaded->GetChild("Ground");
    ASSERT_NE(loadedNode, nullptr);
    EXPECT_EQ(recorder_->records_[0].Get("Node").GetPtr(), loadedNode);
    auto* loadedTerrain = loadedNode->GetComponent<Terrain>();
    ASSERT_NE(loadedTerrain, nullptr);
    EXPECT_EQ(loadedTerrain->GetNumPatches(), IntVector2(8, 4));
    EXPECT_EQ(loadedTerrain->GetSpacing(), Vector3(2.0f, 0.5f, 2.0f));
    EXPECT_EQ(loadedNode->GetNumChildren(), 32u);
    EXPECT_NE(loadedTerrain->GetMaterial(), nullptr);
    EXPECT_FLOAT_EQ(loadedTerrain->GetSourceHeight(10, 10), 50.0f);
    context_->RemoveSubsystem<ResourceCache>();
}
