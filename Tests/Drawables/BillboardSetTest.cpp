// BillboardSet without a device: buffer layout read back from the CPU copies, sorting and the LOD throttle,
// repair after a context loss, counts, attributes in both forms, bounding boxes and ray hits.
#include <Renderer/DrawableTestSupport.h>

#include <Morvek/Drawables/BillboardSet.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <cstring>

using namespace MorvekTest;

namespace
{

/// Marks a buffer's contents as lost with the context, as a device without CPU copies would.
struct LossProbe : GPUObject
{
    // Naming the protected dataLost_ through the derived struct yields a pointer to a member of
    // GPUObject, which is then applied to any GPUObject; only the flag changes, and the shadow
    // data stays as it is.
    static void Lose(GPUObject* object) { object->*(&LossProbe::dataLost_) = true; }
};

class BillboardSetTest : public DrawableFixture
{
protected:
    void SetUp() override
    {
        DrawableFixture::SetUp();
        // The camera node keeps its default transform, while the set's node sits 10 units along Z,
        // so the distance and sorting tests measure from there.
        Node* cameraNode = scene_->CreateChild("Camera");
        camera_ = cameraNode->CreateComponent<Camera>();
        node_ = scene_->CreateChild("Set");
        node_->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
        set_ = node_->CreateComponent<BillboardSet>();
        // Tests bump frameNumber before repeated updates so that each one counts as a new frame.
        frame_.camera = camera_;
        frame_.frameNumber = 1;
        frame_.timeStep = 0.016f;
    }

    /// One view's batch and geometry update as the renderer runs them.
    void Draw()
    {
        // UpdateBatches comes first because it decides the update type that is read next; geometry
        // is rebuilt only when that type is not NONE.
        set_->UpdateBatches(frame_);
        if (set_->GetUpdateGeometryType() != UPDATE_GEOMETRY_NONE)
            set_->UpdateGeometry(frame_);
    }

    /// The eight floats of a vertex.
    const float* Vertex(unsigned index) const
    {
        // Reads the CPU shadow copy. Each vertex is 8 floats (32 bytes): position at 0 to 2,
        // packed colour at 3, uv at 4 and 5, corner offset at 6 and 7, as the tests index them.
        return reinterpret_cast<const float*>(set_->GetVertexBuffer()->GetShadowData()) + index * 8;
    }

    unsigned VertexColor(unsigned index) const
    {
        unsigned color;
        // The colour slot holds a packed unsigned rather than a float, so its bytes are copied
        // instead of converted.
        std::memcpy(&color, Vertex(index) + 3, sizeof color);
        return color;
    }

    Billboard& Add(const Vector3& position, const Vector2& size = Vector2::ONE, bool enabled = true)
    {
        // Resizing can move the records, so the reference is taken after the resize and stays
        // valid only until the next one.
        set_->SetNumBillboards(set_->GetNumBillboards() + 1);
        Billboard& billboard = *set_->GetBillboard(set_->GetNumBillboards() - 1);
        billboard.position = position;
        billboard.size = size;
        billboard.enabled = enabled;
        return billboard;
    }

    Camera* camera_ = nullptr;
    Node* node_ = nullptr;
    BillboardSet* set_ = nullptr;
    FrameInfo frame_;
};

}

TEST_F(BillboardSetTest, BuffersHoldTheVertexAndIndexLayout)
{
    Billboard& first = Add(Vector3(1.0f, 2.0f, 3.0f), Vector2(2.0f, 1.0f));
    first.uv = Rect(0.25f, 0.5f, 0.75f, 1.0f);
    first.color = Color(1.0f, 0.0f, 0.5f, 0.25f);
    first.rotation = 90.0f;
    // The packed colour is kept now because the Adds below may move the record that first refers
    // to.
    const unsigned firstColor = first.color.ToUInt();
    // Adding more moves the records: the reference above is not used again.
    Add(Vector3::ZERO, Vector2::ONE, false);
    Add(Vector3(-1.0f, 0.0f, 0.0f), Vector2(0.5f, 0.5f));
    set_->Commit();
    Draw();

    VertexBuffer* vertices = set_->GetVertexBuffer();
    IndexBuffer* indices = set_->GetIndexBuffer();
    ASSERT_EQ(vertices->GetVertexSize(), 32u);
    EXPECT_EQ(vertices->GetElementMask(), 29u);
    EXPECT_TRUE(vertices->IsDynamic());
    // Vertices and indices are allocated for all three billboards, the disabled one included: 4 ×
    // 3 = 12 vertices and 6 × 3 = 18 indices.
    EXPECT_EQ(vertices->GetVertexCount(), 12u);
    ASSERT_EQ(indices->GetIndexCount(), 18u);
    EXPECT_FALSE(indices->IsDynamic());

    const auto* index = reinterpret_cast<const unsigned short*>(indices->GetShadowData());
    for (unsigned i = 0; i < 3; ++i)
    {
        // Each quad is the triangles (b, b+1, b+2) and (b+2, b+3, b); for i = 1, b = 4 gives 4 5 6
        // 6 7 4.
        const unsigned short b = (unsigned short)(i * 4);
        const unsigned short expected[6] = {b, (unsigned short)(b + 1), (unsigned short)(b + 2),
            (unsigned short)(b + 2), (unsigned short)(b + 3), b};
        for (unsigned j = 0; j < 6; ++j)
            EXPECT_EQ(index[i * 6 + j], expected[j]) << i << " " << j;
    }
    // The disabled billboard is skipped: two drawn, in vector order.
    EXPECT_EQ(set_->GetGeometry()->GetIndexCount(), 12u);

    // Rotated by 90 degrees: (cx, cy) turns to (cy, -cx), here with X = 2, Y = 1.
    const float offsets[4][2] = {{1.0f, 2.0f}, {1.0f, -2.0f}, {-1.0f, -2.0f}, {-1.0f, 2.0f}};
    // The corners take the uv rect in the order left-top, right-top, right-bottom, left-bottom.
    const float uvs[4][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.75f, 1.0f}, {0.25f, 1.0f}};
    for (unsigned corner = 0; corner < 4; ++corner)
    {
        SCOPED_TRACE(corner);
        const float* v = Vertex(corner);
        EXPECT_EQ(Vector3(v[0], v[1], v[2]), Vector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(VertexColor(corner), firstColor);
        EXPECT_EQ(v[4], uvs[corner][0]);
        EXPECT_EQ(v[5], uvs[corner][1]);
        // The offsets come from the rotation's sine and cosine, so they are compared with a
        // tolerance.
        EXPECT_NEAR(v[6], offsets[corner][0], 1e-5f);
        EXPECT_NEAR(v[7], offsets[corner][1], 1e-5f);
    }
    // The second drawn is the third billboard, unrotated: corner 0 is (-X, +Y).
    EXPECT_EQ(Vertex(4)[0], -1.0f);
    // Size 0.5 without rotation gives corner 0 the offset (-0.5, 0.5).
    EXPECT_EQ(Vertex(4)[6], -0.5f);
    EXPECT_EQ(Vertex(4)[7], 0.5f);
    // The default colour, white, packs to all bits set.
    EXPECT_EQ(VertexColor(4), 0xffffffffu);
}

TEST_F(BillboardSetTest, NodeScaleMultipliesSizesWhenScaled)
{
    // With scale (2, 3, 4) and size 1, corner 0 becomes (-2, 3): X and Y scale the size and Z is
    // not used, whether the set is relative or not.
    node_->SetScale(Vector3(2.0f, 3.0f, 4.0f));
    Add(Vector3::ZERO, Vector2(1.0f, 1.0f));
    for (bool relative : {true, false})
    {
        SCOPED_TRACE(relative);
        set_->SetRelative(relative);
        Draw();
        EXPECT_EQ(Vertex(0)[6], -2.0f);
        EXPECT_EQ(Vertex(0)[7], 3.0f);
    }
    // Without scaling, the raw size gives (-1, 1).
    set_->SetScaled(false);
    Draw();
    EXPECT_EQ(Vertex(0)[6], -1.0f);
    EXPECT_EQ(Vertex(0)[7], 1.0f);
}

TEST_F(BillboardSetTest, SortsOnlyWhenSortedAndTheCameraMovedRelativeToTheNode)
{
    Add(Vector3(0.0f, 0.0f, -5.0f));
    Add(Vector3(0.0f, 0.0f, 5.0f));
    Add(Vector3(0.0f, 0.0f, 0.0f));
    Draw();
    // Unsorted: vector order.
    EXPECT_EQ(Vertex(0)[2], -5.0f);
    EXPECT_EQ(set_->GetUpdateGeometryType(), UPDATE_GEOMETRY_WORKER_THREAD);

    set_->SetSorted(true);
    // A new frame number makes this a fresh update, which applies the sorting switched on above.
    ++frame_.frameNumber;
    Draw();
    // Farthest first.
    EXPECT_EQ(Vertex(0)[2], 5.0f);
    EXPECT_EQ(Vertex(4)[2], 0.0f);
    EXPECT_EQ(Vertex(8)[2], -5.0f);

    // A camera that stays put relative to the node asks for no rebuild.
    ++frame_.frameNumber;
    // Only the batch update runs, so the reported type is read without a rebuild.
    set_->UpdateBatches(frame_);
    EXPECT_EQ(set_->GetUpdateGeometryType(), UPDATE_GEOMETRY_WORKER_THREAD);

    // Behind the set, the order reverses at the next geometry update.
    camera_->GetNode()->SetPosition(Vector3(0.0f, 0.0f, 30.0f));
    ++frame_.frameNumber;
    set_->UpdateBatches(frame_);
    // Moving the camera to z = 30, beyond the node at 10, changes the view relative to the node,
    // so a rebuild is asked for on the main thread.
    EXPECT_EQ(set_->GetUpdateGeometryType(), UPDATE_GEOMETRY_MAIN_THREAD);
    set_->UpdateGeometry(frame_);
    // The billboard at -5 (world 5) is now farthest and is drawn first.
    EXPECT_EQ(Vertex(0)[2], -5.0f);
    EXPECT_EQ(Vertex(8)[2], 5.0f);
}

TEST_F(BillboardSetTest, DistantSetsRebuildOnlyWhenTheLodTimerRunsOver)
{
    Add(Vector3::ZERO);
    Draw();
    // Far away, a change waits for the timer: bias 1 and a step of 0.016 s add 40 per update.
    node_->SetPosition(Vector3(0.0f, 0.0f, 1000.0f));
    set_->UpdateBatches(frame_);
    const float lodDistance = set_->GetLodDistance();
    // These bounds make the count checks below meaningful: above 40 needs more than one update,
    // and below 2000 keeps the count under the loop's cap of 1000.
    ASSERT_GT(lodDistance, 40.0f);
    ASSERT_LT(lodDistance, 2000.0f);
    // Colours change nothing of the box, so the LOD distance stays.
    set_->GetBillboard(0)->color = Color::RED;
    set_->Commit();

    // The first change waits for what is left of the timer, the next for a whole LOD distance of it.
    const auto updatesUntil = [this](const Color& color) {
        unsigned updates = 0;
        while (VertexColor(0) != color.ToUInt() && updates < 1000)
        {
            ++frame_.frameNumber;
            Draw();
            ++updates;
        }
        return updates;
    };
    // For a LOD distance of 100, the first change takes at most ceil(100 / 40) = 3 updates, and
    // the second takes 2 or 3.
    EXPECT_LE(updatesUntil(Color::RED), (unsigned)std::ceil(lodDistance / 40.0f));
    set_->GetBillboard(0)->color = Color::BLUE;
    set_->Commit();
    const unsigned updates = updatesUntil(Color::BLUE);
    EXPECT_GE(updates, (unsigned)std::floor(lodDistance / 40.0f));
    EXPECT_LE(updates, (unsigned)std::ceil(lodDistance / 40.0f));
    EXPECT_GT(updates, 1u);

    // A bias of 0 rebuilds at once.
    set_->SetAnimationLodBias(0.0f);
    set_->GetBillboard(0)->position = Vector3(8.0f, 0.0f, 0.0f);
    set_->Commit();
    Draw();
    EXPECT_EQ(Vertex(0)[0], 8.0f);
}

TEST_F(BillboardSetTest, LostDataIsRepairedByTheNextGeometryUpdate)
{
    Add(Vector3(1.0f, 0.0f, 0.0f));
    Draw();
    EXPECT_EQ(set_->GetUpdateGeometryType(), UPDATE_GEOMETRY_WORKER_THREAD);

    // Zeroes the single billboard's 4 vertices × 32 bytes and 6 indices × 2 bytes, so only a real
    // rebuild can restore the values checked below.
    std::memset(set_->GetVertexBuffer()->GetShadowData(), 0, 32 * 4);
    std::memset(set_->GetIndexBuffer()->GetShadowData(), 0, 12);
    LossProbe::Lose(set_->GetVertexBuffer());
    LossProbe::Lose(set_->GetIndexBuffer());
    // Lost data alone makes the set ask for a main-thread update, with no Commit.
    EXPECT_EQ(set_->GetUpdateGeometryType(), UPDATE_GEOMETRY_MAIN_THREAD);
    set_->UpdateGeometry(frame_);
    EXPECT_FALSE(set_->GetVertexBuffer()->IsDataLost());
    EXPECT_FALSE(set_->GetIndexBuffer()->IsDataLost());
    EXPECT_EQ(Vertex(0)[0], 1.0f);
    // Index 2 of the first quad is b + 2 = 2, which is nonzero only after the rebuild.
    EXPECT_EQ(reinterpret_cast<const unsigned short*>(set_->GetIndexBuffer()->GetShadowData())[2], 2u);
}

TEST_F(BillboardSetTest, CountsAreClampedAndGrowingKeepsRecords)
{
    set_->SetNumBillboards(2);
    set_->GetBillboard(0)->position = Vector3(1.0f, 2.0f, 3.0f);
    set_->GetBillboard(1)->enabled = true;
    // Growing keeps the first two records, and each new record takes the defaults checked below.
    set_->SetNumBillboards(5);
    EXPECT_EQ(set_->GetBillboard(0)->position, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(set_->GetBillboard(1)->enabled);
    for (unsigned i = 2; i < 5; ++i)
    {
        const Billboard& billboard = *set_->GetBillboard(i);
        EXPECT_EQ(billboard.position, Vector3::ZERO);
        EXPECT_EQ(billboard.size, Vector2::ONE);
        EXPECT_EQ(billboard.uv, Rect(0.0f, 0.0f, 1.0f, 1.0f));
        EXPECT_EQ(billboard.color, Color::WHITE);
        EXPECT_EQ(billboard.rotation, 0.0f);
        EXPECT_FALSE(billboard.enabled);
    }
    // An index past the count gives null.
    EXPECT_EQ(set_->GetBillboard(5), nullptr);

    // The count is clamped to 16384, and a count with the top bit set reads back as 0.
    set_->SetNumBillboards(20000);
    EXPECT_EQ(set_->GetNumBillboards(), 16384u);
    set_->SetNumBillboards(0x80000000u);
    EXPECT_EQ(set_->GetNumBillboards(), 0u);
    // A negative bias is clamped to 0.
    set_->SetAnimationLodBias(-1.0f);
    EXPECT_EQ(set_->GetAnimationLodBias(), 0.0f);
}

TEST_F(BillboardSetTest, BillboardAttributesRoundTripEveryField)
{
    Billboard& a = Add(Vector3(1.0f, 2.0f, 3.0f), Vector2(0.5f, 0.25f));
    a.uv = Rect(0.1f, 0.2f, 0.3f, 0.4f);
    a.color = Color(0.1f, 0.2f, 0.3f, 0.4f);
    a.rotation = 33.0f;
    Billboard& b = Add(Vector3(-4.0f, 5.0f, -6.0f), Vector2(7.0f, 8.0f), false);
    b.uv = Rect(0.5f, 0.6f, 0.7f, 0.8f);

    for (const char* name : {"Billboards", "Network Billboards"})
    {
        SCOPED_TRACE(name);
        const Variant value = set_->GetAttribute(name);
        auto* copy = scene_->CreateChild()->CreateComponent<BillboardSet>();
        ASSERT_TRUE(copy->SetAttribute(name, value));
        ASSERT_EQ(copy->GetNumBillboards(), 2u);
        for (unsigned i = 0; i < 2; ++i)
        {
            const Billboard& original = *set_->GetBillboard(i);
            const Billboard& loaded = *copy->GetBillboard(i);
            EXPECT_EQ(loaded.position, original.position);
            EXPECT_EQ(loaded.size, original.size);
            EXPECT_EQ(loaded.uv, original.uv);
            EXPECT_EQ(loaded.color, original.color);
            EXPECT_EQ(loaded.rotation, original.rotation);
            EXPECT_EQ(loaded.enabled, original.enabled);
        }
    }
    // The list is 1 count entry plus 6 per billboard: 1 + 2 × 6 = 13. A network record is 12
    // (position) + 8 (size) + 16 (uv) + 16 (colour) + 4 (rotation) + 1 (enabled) = 57 bytes, after
    // a one-byte count.
    EXPECT_EQ(set_->GetAttribute("Billboards").GetVariantVector().Size(), 13u);
    EXPECT_EQ(set_->GetAttribute("Network Billboards").GetBuffer().Size(), 1u + 2u * 57u);
}

TEST_F(BillboardSetTest, MalformedBillboardValuesReadAsDefaults)
{
    Add(Vector3::ONE);
    // Entry 0 not an Int: the set empties.
    set_->SetAttribute("Billboards", VariantVector{Variant(2.0f), Variant(Vector3::ONE)});
    EXPECT_EQ(set_->GetNumBillboards(), 0u);

    // Two billboards, the first with wrong types and cut short, the second absent.
    set_->SetAttribute("Billboards", VariantVector{Variant(2), Variant(5), Variant(Vector2(3.0f, 4.0f))});
    ASSERT_EQ(set_->GetNumBillboards(), 2u);
    const Billboard& first = *set_->GetBillboard(0);
    EXPECT_EQ(first.position, Vector3::ZERO);
    EXPECT_EQ(first.size, Vector2(3.0f, 4.0f));
    EXPECT_EQ(first.uv, Rect(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(first.color, Color::WHITE);
    EXPECT_FALSE(first.enabled);
    EXPECT_EQ(set_->GetBillboard(1)->size, Vector2::ONE);

    // A network count beyond the bytes present reads zeros for the missing records.
    VectorBuffer buffer;
    // The count says 3 but only one position follows, so everything after it reads as zero.
    buffer.WriteVLE(3);
    buffer.WriteVector3(Vector3(1.0f, 2.0f, 3.0f));
    set_->SetAttribute("Network Billboards", buffer.GetBuffer());
    ASSERT_EQ(set_->GetNumBillboards(), 3u);
    EXPECT_EQ(set_->GetBillboard(0)->position, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(set_->GetBillboard(0)->size, Vector2::ZERO);
    EXPECT_EQ(set_->GetBillboard(2)->position, Vector3::ZERO);
    EXPECT_FALSE(set_->GetBillboard(2)->enabled);
}

TEST_F(BillboardSetTest, WorldBoxFollowsTheRadiusRuleAndTheNode)
{
    set_->SetNumBillboards(2);
    // Both records are still disabled, and the box collapses to the node's position.
    EXPECT_EQ(set_->GetWorldBoundingBox(), BoundingBox(Vector3(0.0f, 0.0f, 10.0f), Vector3(0.0f, 0.0f, 10.0f)));

    Add(Vector3(5.0f, 0.0f, 0.0f), Vector2(1.0f, 3.0f));
    set_->Commit();
    // For size (1, 3), r = (1 + 3) × 0.70710678 ≈ 2.83; min.x stays at the node's 0 while the
    // other extents grow by r.
    const float r = 4.0f * 0.70710678f;
    const BoundingBox box = set_->GetWorldBoundingBox();
    EXPECT_NEAR(box.min.x, 0.0f, 1e-5f);
    EXPECT_NEAR(box.max.x, 5.0f + r, 1e-5f);
    EXPECT_NEAR(box.min.y, -r, 1e-5f);
    EXPECT_NEAR(box.max.z, 10.0f + r, 1e-5f);
}

TEST_F(BillboardSetTest, TriangleRayQueriesReportTheBillboardIndex)
{
    Add(Vector3(-3.0f, 0.0f, 0.0f), Vector2(0.5f, 0.5f));
    Add(Vector3(0.0f, 0.0f, 0.0f), Vector2(0.5f, 0.5f), false);
    Add(Vector3(3.0f, 0.0f, 0.0f), Vector2(0.5f, 0.5f));
    set_->Commit();

    PODVector<RayQueryResult> results;
    // The ray runs along X = 3 and reaches the third billboard at world (3, 0, 10).
    RayOctreeQuery query(results, Ray(Vector3(3.0f, 0.0f, 0.0f), Vector3::FORWARD), RAY_TRIANGLE);
    set_->ProcessRayQuery(query, results);
    ASSERT_EQ(results.Size(), 1u);
    // subObject_ is the index in the set, counting the disabled billboard, rather than the drawn
    // order.
    EXPECT_EQ(results[0].subObject_, 2u);
    EXPECT_EQ(results[0].drawable_, set_);
    EXPECT_EQ(results[0].normal_, -Vector3::FORWARD);
    EXPECT_NEAR(results[0].distance_, 10.0f - 0.5f * 0.70710678f * 2.0f, 1e-4f);

    // The disabled one in the middle is not hit.
    results.Clear();
    // The ray through the disabled middle billboard finds nothing, because disabled billboards are
    // not tested.
    RayOctreeQuery middle(results, Ray(Vector3::ZERO, Vector3::FORWARD), RAY_TRIANGLE);
    set_->ProcessRayQuery(middle, results);
    EXPECT_TRUE(results.Empty());
}
