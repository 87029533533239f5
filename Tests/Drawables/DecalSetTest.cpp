// Decal sets on a real device: projection onto static targets (facing, clipping, shared vertices, texture
// coordinates, the set's own space), budgets, lifetimes, one batch for many decals, and what reaches the screen.
#include "DecalSetTestSupport.h"

#include <Common/GLCallCounter.h>

#include <Morvek/Drawables/DecalSet.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Geometry.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace MorvekTest;

TEST(DecalSetHeadlessTest, AddDecalNeedsAGraphicsDevice)
{
    // The context registers the scene and graphics libraries but never creates a graphics device,
    // and AddDecal then returns false and stores nothing.
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    SharedPtr<Scene> scene(new Scene(context));
    auto* target = scene->CreateChild()->CreateComponent<StaticModel>();
    target->SetModel(LoadModel(context, WriteTargetModel(GridMesh(4, 4, 1.0f)), "Grid"));
    auto* set = scene->CreateChild()->CreateComponent<DecalSet>();
    EXPECT_FALSE(set->AddDecal(target, Vector3::ZERO, FACING, 1.0f, 1.0f, 1.0f, Vector2::ZERO, Vector2::ONE));
    EXPECT_EQ(0u, set->GetNumDecals());
}

TEST_F(DecalSetTest, RefusedAndEmptyProjections)
{
    StaticModel* grid = AddTarget(GridMesh(10, 10, 1.0f), "Grid");
    DecalSet* set = AddSet();
    // One accepted decal gives the baseline that each refused call must leave unchanged.
    ASSERT_TRUE(Project(set, grid, Vector3::ZERO, 2.0f));
    const unsigned vertices = set->GetNumVertices();

    // Refused: nothing changes.
    SharedPtr<StaticModel> loose(new StaticModel(context_));
    const float nan = std::nanf("");
    struct Refused
    {
        const char* name;
        Drawable* target;
        float size, aspectRatio, depth;
    };
    // Each case breaks exactly one input: a null or nodeless target, a zero or negative extent, or
    // a NaN or infinite value.
    for (const Refused& c : {Refused{"null target", nullptr, 1, 1, 1}, Refused{"target without node", loose, 1, 1, 1},
             Refused{"zero size", grid, 0, 1, 1}, Refused{"negative aspect", grid, 1, -1, 1},
             Refused{"zero depth", grid, 1, 1, 0}, Refused{"NaN size", grid, nan, 1, 1},
             Refused{"infinite depth", grid, 1, 1, M_INFINITY}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(set->AddDecal(c.target, Vector3::ZERO, FACING, c.size, c.aspectRatio, c.depth, Vector2::ZERO,
            Vector2::ONE));
        EXPECT_EQ(1u, set->GetNumDecals());
        EXPECT_EQ(vertices, set->GetNumVertices());
    }
    // A set that belongs to no node is refused as well.
    SharedPtr<DecalSet> detached(new DecalSet(context_));
    EXPECT_FALSE(Project(detached, grid, Vector3::ZERO, 1.0f));

    // Accepted without a decal: beside the target, and a target without CPU-side geometry.
    EXPECT_TRUE(Project(set, grid, Vector3(30.0f, 0.0f, 0.0f), 2.0f));
    EXPECT_TRUE(Project(set, AddBox(Vector3::ZERO), Vector3::ZERO, 2.0f));
    EXPECT_EQ(1u, set->GetNumDecals());
    EXPECT_EQ(vertices, set->GetNumVertices());
}

TEST_F(DecalSetTest, AStaticDecalLiesOnTheSurfaceInsideItsBox)
{
    // The target is turned, scaled and moved; the set sits on a node of its own elsewhere, so the vertices pass
    // through both spaces.
    const Quaternion targetRotation(30.0f, Vector3::UP);
    StaticModel* grid =
        AddTarget(GridMesh(16, 16, 0.5f), "Grid", Vector3(1.0f, 0.5f, 2.0f), targetRotation, Vector3(2.0f, 2.0f, 2.0f));
    Node* setNode = scene_->CreateChild("Decals");
    // The set's node is rotated and scaled unevenly, so positions and normals are checked after
    // passing from the set's space into world space.
    setNode->SetTransform(Vector3(-3.0f, 1.0f, 4.0f), Quaternion(-50.0f, Vector3::RIGHT), Vector3(0.5f, 1.5f, 1.0f));
    DecalSet* set = AddSet(setNode);

    const Vector3 center(1.3f, 0.7f, 2.0f);
    const Quaternion rotation = targetRotation;
    const float size = 1.7f;
    const float aspectRatio = 1.5f;
    const float depth = 1.0f;
    const Vector2 topLeft(0.25f, 0.125f);
    const Vector2 bottomRight(0.75f, 0.875f);
    ASSERT_TRUE(set->AddDecal(grid, center, rotation, size, aspectRatio, depth, topLeft, bottomRight));
    ASSERT_EQ(1u, set->GetNumDecals());
    const ProjectedDecal& decal = Newest(set);
    ASSERT_GE(decal.vertices.Size(), 3u);
    EXPECT_EQ(0u, decal.indices.Size() % 3);
    EXPECT_EQ(decal.vertices.Size(), set->GetNumVertices());
    EXPECT_EQ(decal.indices.Size(), set->GetNumIndices());

    const Matrix3x4& setTransform = setNode->GetWorldTransform();
    const Matrix3x4 gridInverse = grid->GetNode()->GetWorldTransform().Inverse();
    // The decal's box has unit scale at the projector's center and rotation. Its half extents come
    // from size and aspect: 1.7 * 1.5 / 2 = 1.275 across and 1.7 / 2 = 0.85 high.
    const Matrix3x4 boxInverse = Matrix3x4(center, rotation, 1.0f).Inverse();
    // The rotation equals the grid's, so the projector looks straight at the grid and the grid's
    // front normal is that rotation applied to BACK.
    const Vector3 worldNormal = rotation * Vector3::BACK;
    std::vector<bool> corners(4, false);
    for (unsigned i = 0; i < decal.vertices.Size(); ++i)
    {
        const DecalSetVertex& vertex = decal.vertices[i];
        const Vector3 world = setTransform * vertex.position;
        // On the grid's plane, inside the decal's box.
        EXPECT_NEAR(0.0f, (gridInverse * world).z, 1e-4f) << i;
        const Vector3 local = boxInverse * world;
        EXPECT_LE(Abs(local.x), 0.5f * size * aspectRatio + 1e-4f) << i;
        EXPECT_LE(Abs(local.y), 0.5f * size + 1e-4f) << i;
        // Normals: unit length in the set's space, facing the grid's way in the world.
        EXPECT_NEAR(1.0f, vertex.normal.Length(), 1e-5f) << i;
        // The normal is carried as a direction (w 0) and normalized again, because the set's
        // uneven scale changes its length.
        const Vector3 normalWorld = (setTransform * Vector4(vertex.normal, 0.0f)).Normalized();
        EXPECT_GT(normalWorld.DotProduct(worldNormal), 0.999f) << i;
        // The texture rectangle spans the box: left to right in u, top to bottom in v.
        const float u = topLeft.x + (bottomRight.x - topLeft.x) * (local.x / (size * aspectRatio) + 0.5f);
        const float v = bottomRight.y + (topLeft.y - bottomRight.y) * (local.y / size + 0.5f);
        EXPECT_NEAR(u, vertex.texCoord.x, 1e-4f) << i;
        EXPECT_NEAR(v, vertex.texCoord.y, 1e-4f) << i;
        // The box corners are on the grid: each appears once, with the rectangle's corner coordinates.
        const bool left = Abs(local.x + 0.5f * size * aspectRatio) < 1e-4f;
        const bool top = Abs(local.y - 0.5f * size) < 1e-4f;
        const bool right = Abs(local.x - 0.5f * size * aspectRatio) < 1e-4f;
        const bool bottom = Abs(local.y + 0.5f * size) < 1e-4f;
        // Only the top-left and bottom-right corners check their coordinates, because those two
        // are the given rectangle; the other two only have to exist.
        if (left && top)
            corners[0] = Near(Vector3(vertex.texCoord, 0.0f), Vector3(topLeft, 0.0f));
        if (right && bottom)
            corners[1] = Near(Vector3(vertex.texCoord, 0.0f), Vector3(bottomRight, 0.0f));
        if (left && bottom)
            corners[2] = true;
        if (right && top)
            corners[3] = true;
        // Vertices are shared: no two alike.
        for (unsigned j = 0; j < i; ++j)
            EXPECT_FALSE(
                decal.vertices[j].position.Equals(vertex.position) && decal.vertices[j].normal.Equals(vertex.normal))
                << i << " repeats " << j;
        // Tangents are finite: slivers left by the clipping add no direction.
        const Vector3 tangent(vertex.tangent.x, vertex.tangent.y, vertex.tangent.z);
        EXPECT_TRUE(std::isfinite(tangent.Length()) && tangent.Length() <= 1.0001f) << i;
    }
    for (unsigned c = 0; c < 4; ++c)
        EXPECT_TRUE(corners[c]) << "corner " << c;
    // Fewer vertices than indices: the triangles share them.
    EXPECT_LT(decal.vertices.Size(), decal.indices.Size());
}

TEST_F(DecalSetTest, OnlyFacesTurnedTowardsTheProjectorAreDecorated)
{
    // The box reaches all six faces of the target box, with depth 4 and size 3.
    StaticModel* box = AddTarget(BoxMesh(2.0f), "Box");
    DecalSet* set = AddSet();
    struct Case
    {
        float cutoff;
        unsigned faces;
    };
    // The box reaches through all six faces; the cutoff of 0.1 keeps the face towards the projector only.
    for (const Case& c : {Case{0.1f, 1}, Case{-1.0f, 6}})
    {
        SCOPED_TRACE(c.cutoff);
        set->RemoveAllDecals();
        ASSERT_TRUE(Project(set, box, Vector3::ZERO, 3.0f, 4.0f, c.cutoff));
        ASSERT_EQ(1u, set->GetNumDecals());
        std::vector<Vector3> normals;
        for (const DecalSetVertex& vertex : Newest(set).vertices)
        {
            bool known = false;
            for (const Vector3& normal : normals)
                known |= Near(normal, vertex.normal);
            if (!known)
                normals.push_back(vertex.normal);
        }
        EXPECT_EQ(c.faces, normals.size());
        if (c.faces == 1)
        {
            // The one face kept has the BACK normal, facing the projector, which looks along
            // FACING towards +z.
            EXPECT_TRUE(Near(Vector3::BACK, normals[0]));
        }
    }

    // A face turned 84 degrees from the projector stays; one turned 85 degrees does not (cos 84.3 = 0.1).
    for (const auto& [angle, kept] : {std::pair<float, bool>{84.0f, true}, std::pair<float, bool>{85.0f, false}})
    {
        SCOPED_TRACE(angle);
        // Turning the box turns its front face away from the projector; the cutoff compares
        // against the cosine of that angle. For example, cos 84 is 0.1045, above 0.1, and cos 85
        // is 0.0872, below it.
        box->GetNode()->SetRotation(Quaternion(angle, Vector3::UP));
        set->RemoveAllDecals();
        ASSERT_TRUE(
            set->AddDecal(box, Vector3::ZERO, FACING, 3.0f, 1.0f, 4.0f, Vector2::ZERO, Vector2::ONE, 0.0f, 0.1f));
        bool towards = false;
        for (const ProjectedDecal& decal : set->GetDecals())
            for (const DecalSetVertex& vertex : decal.vertices)
                towards |= vertex.normal.DotProduct(Quaternion(angle, Vector3::UP) * Vector3::BACK) > 0.99f;
        EXPECT_EQ(kept, towards);
    }
}

TEST_F(DecalSetTest, BudgetsRefuseLargeDecalsAndPushOutTheOldest)
{
    StaticModel* grid = AddTarget(GridMesh(40, 40, 0.25f), "Grid");
    DecalSet* set = AddSet();
    // Budgets are first raised far enough to measure how many vertices a size-6 decal takes.
    set->SetMaxVertices(4096);
    set->SetMaxIndices(16384);
    ASSERT_TRUE(Project(set, grid, Vector3(0.1f, 0.1f, 0.0f), 6.0f));
    const unsigned large = set->GetNumVertices();
    ASSERT_GT(large, 512u);

    // Too large for the budget: refused, and what was there stays.
    set->RemoveAllDecals();
    set->SetMaxVertices(512);
    ASSERT_TRUE(Project(set, grid, Vector3(-3.0f, -3.0f, 0.0f), 1.0f));
    const unsigned small = set->GetNumVertices();
    // The large decal needs more than the 512-vertex budget, so it is refused and the small decal
    // stays untouched.
    EXPECT_FALSE(Project(set, grid, Vector3(0.1f, 0.1f, 0.0f), 6.0f));
    EXPECT_EQ(1u, set->GetNumDecals());
    EXPECT_EQ(small, set->GetNumVertices());

    // Adding past the budget pushes out the oldest first.
    std::vector<float> added;
    // The loop goes on while each add raises the count by one. It stops at the first add that had
    // to push out an older decal, or after 100 decals. The x positions cycle from -4 to 3.5 in
    // steps of 0.5 along y 2.
    for (unsigned i = 0; set->GetNumDecals() == i + 1 && i < 100; ++i)
    {
        const float x = -4.0f + 0.5f * (float)(i % 16);
        ASSERT_TRUE(Project(set, grid, Vector3(x, 2.0f, 0.0f), 1.0f));
        added.push_back(x);
    }
    EXPECT_LE(set->GetNumVertices(), 512u);
    // The first decal (at y = -3) went first; the newest is the last added.
    for (const ProjectedDecal& decal : set->GetDecals())
        EXPECT_GT(decal.boundingBox.Center().y, 0.0f);
    EXPECT_NEAR(added.back(), Newest(set).boundingBox.Center().x, 0.1f);
    unsigned vertices = 0;
    unsigned indices = 0;
    // The set's totals are exactly the sums over the decals it keeps.
    for (const ProjectedDecal& decal : set->GetDecals())
    {
        vertices += decal.vertices.Size();
        indices += decal.indices.Size();
    }
    EXPECT_EQ(vertices, set->GetNumVertices());
    EXPECT_EQ(indices, set->GetNumIndices());

    // Lowering the budget removes the oldest until the rest fits.
    const unsigned before = set->GetNumDecals();
    // A budget one vertex below the current total is enough to remove exactly one decal.
    set->SetMaxVertices(set->GetNumVertices() - 1);
    EXPECT_EQ(before - 1, set->GetNumDecals());
}

TEST_F(DecalSetTest, BudgetSettersClamp)
{
    DecalSet* set = AddSet();
    struct Case
    {
        std::function<void(unsigned)> set;
        std::function<unsigned()> get;
        unsigned value;
        unsigned stored;
    };
    const auto setVertices = [set](unsigned n) { set->SetMaxVertices(n); };
    const auto getVertices = [set]() { return set->GetMaxVertices(); };
    const auto setIndices = [set](unsigned n) { set->SetMaxIndices(n); };
    const auto getIndices = [set]() { return set->GetMaxIndices(); };
    // Vertex budgets are clamped to 4 through 65536, and index budgets to 6 through 1048576.
    // Values with the top bit set, such as 0xffffffff or 0x80000000, are stored as the lower
    // bound, not the upper one.
    for (const Case& c : {Case{setVertices, getVertices, 2, 4}, Case{setVertices, getVertices, 100000, 65536},
             Case{setVertices, getVertices, 0xffffffffu, 4}, Case{setVertices, getVertices, 1000, 1000},
             Case{setIndices, getIndices, 3, 6}, Case{setIndices, getIndices, 0xffffffffu, 6},
             Case{setIndices, getIndices, 0x80000000u, 6}, Case{setIndices, getIndices, 5000000, 1048576},
             Case{setIndices, getIndices, 3000, 3000}})
    {
        SCOPED_TRACE(c.value);
        c.set(c.value);
        EXPECT_EQ(c.stored, c.get());
    }
    // The attribute of a saved scene goes the same way.
    set->SetAttribute("Max Indices", Variant(-1));
    EXPECT_EQ(6u, set->GetMaxIndices());
}

TEST_F(DecalSetTest, ADecalExpiresInTheFirstPostUpdateAfterItsLifetime)
{
    StaticModel* grid = AddTarget(GridMesh(10, 10, 1.0f), "Grid");
    DecalSet* set = AddSet();
    // The first decal has no lifetime; the second has a lifetime of 2.
    ASSERT_TRUE(Project(set, grid, Vector3(-2.0f, 0.0f, 0.0f), 1.0f));
    ASSERT_TRUE(Project(set, grid, Vector3(2.0f, 0.0f, 0.0f), 1.0f, 1.0f, 0.1f, 2.0f));
    // Four steps of 0.5 bring the timer to exactly 2.0, equal to the lifetime, and the decal is
    // still kept.
    for (unsigned step = 1; step <= 4; ++step)
    {
        scene_->Update(0.5f);
        EXPECT_EQ(2u, set->GetNumDecals()) << step;
    }
    EXPECT_EQ(2.0f, Newest(set).timer);
    // The fifth step brings the timer to 2.5, past the lifetime of 2, and the decal is removed.
    scene_->Update(0.5f);
    ASSERT_EQ(1u, set->GetNumDecals());
    // The decal left is the one at x -2, which has no lifetime.
    EXPECT_LT(set->GetDecals().Front().boundingBox.Center().x, 0.0f);
    // A disabled set's decals keep their age.
    set->SetEnabled(false);
    // The new decal's lifetime of 0.1 is far below the 1.0 of the update, yet it stays, because
    // the update does not age a disabled set.
    ASSERT_TRUE(Project(set, grid, Vector3::ZERO, 1.0f, 1.0f, 0.1f, 0.1f));
    scene_->Update(1.0f);
    EXPECT_EQ(2u, set->GetNumDecals());
}

TEST_F(DecalSetTest, ManyDecalsAreOneBatchAndBuffersAreWrittenOnlyOnChange)
{
    StaticModel* grid = AddTarget(GridMesh(20, 20, 0.5f), "Grid");
    DecalSet* set = AddSet();
    set->SetMaxVertices(8192);
    set->SetMaxIndices(32768);
    for (unsigned i = 0; i < 100; ++i)
        ASSERT_TRUE(
            Project(set, grid, Vector3(-4.5f + 0.9f * (float)(i % 10), -4.5f + 0.9f * (float)(i / 10), 0.0f), 0.4f));
    ASSERT_EQ(100u, set->GetNumDecals());
    EXPECT_EQ(1u, set->GetBatches().Size());
    DrawFrame();
    // After one frame the geometry draws every index and no update is pending.
    EXPECT_EQ(set->GetNumIndices(), set->GetGeometry()->GetIndexCount());
    EXPECT_EQ(UPDATE_GEOMETRY_NONE, set->GetUpdateGeometryType());

    // This counts GL buffer uploads made during one frame.
    const auto bufferWrites = [this]() {
        MorvekTest::GLCallRecording recording;
        DrawFrame();
        return MorvekTest::GLCallCounter::Count("glBufferSubData") + MorvekTest::GLCallCounter::Count("glBufferData");
    };
    const unsigned steady = bufferWrites();
    ASSERT_TRUE(Project(set, grid, Vector3(0.2f, 0.2f, 0.0f), 0.4f));
    // One new decal uploads once in the next frame, and the frame after returns to the steady
    // count.
    EXPECT_GT(bufferWrites(), steady);
    EXPECT_EQ(steady, bufferWrites());

    // The buffer holds each decal's indices after the vertices of those before it.
    const auto* indices = reinterpret_cast<const unsigned short*>(set->GetIndexBuffer()->GetShadowData());
    unsigned offset = 0;
    unsigned at = 0;
    for (const ProjectedDecal& decal : set->GetDecals())
    {
        for (unsigned short index : decal.indices)
            ASSERT_EQ(index + offset, indices[at++]);
        offset += decal.vertices.Size();
    }
}

TEST_F(DecalSetTest, ADecalColoursTheTargetInsideItsRectangleOnly)
{
    StaticModel* grid = AddTarget(GridMesh(24, 24, 1.0f), "Grid");
    DecalSet* set = AddSet();
    DrawAndCapture();
    // The frame before the decal is kept, so only pixels changed by the decal are examined.
    const std::vector<unsigned> before = capture_;
    EXPECT_EQ(WHITE, ScreenPixelAt(Vector3::ZERO));

    // Size 2 with aspect 1.5 gives a rectangle 3 wide and 2 high around (0.5, 0.25), so its half
    // extents are 1.5 and 1.0.
    ASSERT_TRUE(set->AddDecal(grid, Vector3(0.5f, 0.25f, 0.0f), FACING, 2.0f, 1.5f, 1.0f, Vector2::ZERO, Vector2::ONE));
    DrawAndCapture();
    unsigned changed = 0;
    for (int y = 0; y < captureHeight_; ++y)
    {
        for (int x = 0; x < captureWidth_; ++x)
        {
            const unsigned pixel = capture_[(size_t)y * captureWidth_ + x];
            if (pixel == before[(size_t)y * captureWidth_ + x])
                continue;
            ++changed;
            // Only inside the projected rectangle (1.5 wide around x 0.5, 1 high around y 0.25), with a pixel of
            // slack for the rasteriser.
            const Ray ray = camera_->GetScreenRay(((float)x + 0.5f) / (float)captureWidth_,
                ((float)y + 0.5f) / (float)captureHeight_);
            // The ray through the pixel's center meets the grid's plane z 0 at distance -origin.z
            // / direction.z.
            const Vector3 hit = ray.origin + ray.direction * (-ray.origin.z / ray.direction.z);
            const float slack = 0.25f;
            EXPECT_LE(Abs(hit.x - 0.5f), 1.5f + slack) << x << ", " << y;
            EXPECT_LE(Abs(hit.y - 0.25f), 1.0f + slack) << x << ", " << y;
            EXPECT_EQ(RED, pixel) << x << ", " << y;
        }
    }
    // More than 20 changed pixels shows the bounds above were checked on a real area, not on a
    // handful of pixels.
    EXPECT_GT(changed, 20u);
    EXPECT_EQ(RED, ScreenPixelAt(Vector3(0.5f, 0.25f, 0.0f)));
    // x 3 lies 2.5 from the center, beyond the 1.5 half width, so the grid stays white there.
    EXPECT_EQ(WHITE, ScreenPixelAt(Vector3(3.0f, 0.25f, 0.0f)));
}
