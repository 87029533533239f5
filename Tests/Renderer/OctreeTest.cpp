// Drawables in the octree: membership, placement, queries against brute force, ray queries and updates.
#include "DrawableTestSupport.h"

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using namespace MorvekTest;

namespace
{

// Test fixture that relies on scene_, octree_, context_ and AddBox inherited from DrawableFixture,
// and adds only a helper for building frames to pass to Octree::Update.
class OctreeTest : public DrawableFixture
{
protected:
    // Builds a FrameInfo with the given frame number and a fixed 0.02 time step, leaving the other
    // fields as FrameInfo's defaults; tests pass rising numbers (Frame(), Frame(2), Frame(3)) to
    // successive updates so that each counts as a new frame.
    FrameInfo Frame(unsigned number = 1) const
    {
        FrameInfo frame;
        frame.frameNumber = number;
        frame.timeStep = 0.02f;
        return frame;
    }
};

/// Counts of the octants of a subtree.
unsigned CountOctants(const Octant* octant)
{
    // Counts this octant and then adds the counts of its existing children recursively, so a tree
    // with only the root gives 1, which tests use to show that emptied child octants were deleted.
    unsigned count = 1;
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
    {
        if (octant->GetChild(i))
            count += CountOctants(octant->GetChild(i));
    }
    return count;
}

/// The deepest level of a subtree.
unsigned DeepestLevel(const Octant* octant)
{
    // Starts from this octant's own level and takes the maximum over every existing child subtree,
    // so the result is the level of the deepest octant in the subtree.
    unsigned deepest = octant->GetLevel();
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
    {
        if (octant->GetChild(i))
            deepest = std::max(deepest, DeepestLevel(octant->GetChild(i)));
    }
    return deepest;
}

// Counts the scene's drawable-update-finished events and keeps the scene pointer and time step
// carried by the last one, so a test can check how often and with what data the event was sent.
class UpdateFinishedRecorder : public Object
{
    MORVEK_OBJECT(UpdateFinishedRecorder, Object);

public:
    UpdateFinishedRecorder(Context* context, Scene* scene) : Object(context)
    {
        // Subscribes only to events sent by the given scene.
        SubscribeToEvent(scene, E_SCENEDRAWABLEUPDATEFINISHED, MORVEK_HANDLER(UpdateFinishedRecorder, Handle));
    }
    void Handle(StringHash, VariantMap& eventData)
    {
        ++count_;
        // The scene travels as a plain pointer inside the Variant, so it is cast back to Scene.
        scene_ = static_cast<Scene*>(eventData[SceneDrawableUpdateFinished::P_SCENE].GetPtr());
        timeStep_ = eventData[SceneDrawableUpdateFinished::P_TIMESTEP].GetFloat();
    }

    unsigned count_ = 0;
    Scene* scene_ = nullptr;
    float timeStep_ = 0.0f;
};

// Copies the drawables and sorts them by pointer value, so that results found in different orders
// compare equal; duplicates are kept, so a drawable found twice still fails the comparison.
std::vector<Drawable*> Sorted(const PODVector<Drawable*>& drawables)
{
    std::vector<Drawable*> ret(drawables.Begin(), drawables.End());
    std::sort(ret.begin(), ret.end());
    return ret;
}

}

TEST_F(OctreeTest, DrawableSettersAndAttributes)
{
    TestBox* box = AddBox(Vector3::ZERO);
    struct Case
    {
        float value;
        float stored;
    };
    // Zero, a negative value and NaN are all expected to be stored as 0.000001, while a positive
    // bias such as 2.5 is stored unchanged.
    for (const Case& c : {Case{0.0f, 0.000001f}, Case{-1.0f, 0.000001f}, Case{NAN, 0.000001f}, Case{2.5f, 2.5f}})
    {
        box->SetLodBias(c.value);
        EXPECT_EQ(box->GetLodBias(), c.stored) << c.value;
    }

    // Drawable's registered attributes are expected to be exactly these five, in this order.
    const Vector<AttributeInfo>* attributes = context_->GetAttributes(Drawable::GetTypeStatic());
    ASSERT_NE(attributes, nullptr);
    const char* names[] = {"Max Lights", "View Mask", "Light Mask", "Shadow Mask", "Zone Mask"};
    ASSERT_EQ(attributes->Size(), 5u);
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(attributes->At(i).name_, names[i]);

    // The base Drawable's defaults: no LOD geometry, no geometry update, no occluder triangles,
    // and DrawOcclusion returns true even with a null buffer.
    EXPECT_EQ(box->GetLodGeometry(0, 0), nullptr);
    EXPECT_EQ(box->GetUpdateGeometryType(), UPDATE_GEOMETRY_NONE);
    EXPECT_EQ(box->GetNumOccluderTriangles(), 0u);
    EXPECT_TRUE(box->DrawOcclusion(nullptr));
}

TEST_F(OctreeTest, ViewBookkeeping)
{
    TestBox* box = AddBox(Vector3::ZERO);
    // Distinct addresses act as camera identities; this test only passes them to MarkInView and
    // IsInView.
    auto* a = reinterpret_cast<Camera*>(0x10);
    auto* b = reinterpret_cast<Camera*>(0x20);
    FrameInfo frame = Frame(5);
    frame.camera = a;
    box->MarkInView(frame);
    EXPECT_TRUE(box->IsInView(frame));
    frame.camera = b;
    EXPECT_FALSE(box->IsInView(frame));
    // Passing true asks whether the drawable was seen in this frame at all, by any camera.
    EXPECT_TRUE(box->IsInView(frame, true));
    // Marking the same frame with a null camera adds no camera, so camera b is still not in view.
    box->MarkInView(5, nullptr);
    EXPECT_FALSE(box->IsInView(frame));
    box->MarkInView(5, b);
    EXPECT_TRUE(box->IsInView(frame));
    // A new frame forgets the cameras.
    box->MarkInView(6, nullptr);
    frame.frameNumber = 6;
    EXPECT_FALSE(box->IsInView(frame));
    EXPECT_TRUE(box->IsInView(frame, true));
    // Without a renderer nothing is in the renderer's view.
    EXPECT_FALSE(box->IsInView());
    EXPECT_FALSE(box->IsInView(static_cast<Camera*>(nullptr)));
}

TEST_F(OctreeTest, ViewBookkeepingKeepsEveryCameraOfTheFrame)
{
    TestBox* box = AddBox(Vector3::ZERO);
    // Index 0 is the null camera and the rest are distinct fake addresses, so the arrays below can
    // list the expected answer for each camera.
    Camera* cameras[] = {nullptr, reinterpret_cast<Camera*>(0x10), reinterpret_cast<Camera*>(0x20),
        reinterpret_cast<Camera*>(0x30), reinterpret_cast<Camera*>(0x40)};
    FrameInfo frame = Frame(7);
    // A view without a camera marks the frame with a null camera; later views add theirs after it.
    frame.camera = nullptr;
    box->MarkInView(frame);
    box->MarkInView(7, cameras[2]);
    frame.camera = cameras[3];
    box->MarkInView(frame);
    box->MarkInView(frame);
    // In frame 7 the null camera, 0x20 and 0x30 were marked, and 0x10 and 0x40 were not; marking
    // 0x30 twice leaves it seen once.
    const bool seenIn7[] = {true, false, true, true, false};
    for (unsigned i = 0; i < 5; ++i)
    {
        frame.camera = cameras[i];
        EXPECT_EQ(box->IsInView(frame), seenIn7[i]) << "camera " << i;
        EXPECT_TRUE(box->IsInView(frame, true)) << "camera " << i;
    }

    // The next frame forgets all of them, however many there were, and starts with whichever camera comes first.
    box->MarkInView(8, cameras[4]);
    box->MarkInView(8, cameras[1]);
    frame.frameNumber = 8;
    const bool seenIn8[] = {false, true, false, false, true};
    for (unsigned i = 0; i < 5; ++i)
    {
        frame.camera = cameras[i];
        EXPECT_EQ(box->IsInView(frame), seenIn8[i]) << "camera " << i;
    }
    // After frame 8 has been marked, asking about frame 7 reports nothing seen, and the stored
    // view frame number is the latest one, 8.
    frame.frameNumber = 7;
    EXPECT_FALSE(box->IsInView(frame, true));
    EXPECT_EQ(box->GetViewFrameNumber(), 8u);
}

TEST_F(OctreeTest, LightLimits)
{
    TestBox* box = AddBox(Vector3::ZERO);
    // Point lights at increasing distances: the nearest reaches the box best.
    PODVector<Light*> lights;
    // The distances put the lights in this order from nearest to farthest: lights[1] at 1,
    // lights[3] at 2, lights[4] at 3, lights[2] at 4 and lights[0] at 5.
    const float distances[] = {5.0f, 1.0f, 4.0f, 2.0f, 3.0f};
    auto addLight = [this](float distance) {
        Node* node = scene_->CreateChild();
        node->SetPosition(Vector3(distance, 0.0f, 0.0f));
        return node->CreateComponent<Light>();
    };
    for (float d : distances)
        lights.Push(addLight(d));
    // The farthest light, at distance 9, enters as a vertex light before any per-pixel light is
    // added.
    Light* earlier = addLight(9.0f);

    box->AddVertexLight(earlier);
    for (Light* light : lights)
        box->AddLight(light);
    // The first light is the first one added through AddLight, lights[0], even though it is the
    // farthest.
    EXPECT_EQ(box->GetFirstLight(), lights[0]);
    // With the default limit, all five per-pixel lights stay.
    box->LimitLights();
    EXPECT_EQ(box->GetLights().Size(), 5u);

    // Limited to two, the nearest two stay, nearest first: lights[1], then lights[3]. The other
    // three are appended to the vertex lights after the existing one, nearest first: lights[4] at
    // 3, lights[2] at 4, lights[0] at 5.
    box->SetMaxLights(2);
    box->LimitLights();
    ASSERT_EQ(box->GetLights().Size(), 2u);
    EXPECT_EQ(box->GetLights()[0], lights[1]);
    EXPECT_EQ(box->GetLights()[1], lights[3]);
    ASSERT_EQ(box->GetVertexLights().Size(), 4u);
    EXPECT_EQ(box->GetVertexLights()[0], earlier);
    EXPECT_EQ(box->GetVertexLights()[1], lights[4]);
    EXPECT_EQ(box->GetVertexLights()[2], lights[2]);
    EXPECT_EQ(box->GetVertexLights()[3], lights[0]);

    // Four vertex lights stay as they are, unsorted.
    box->LimitVertexLights();
    EXPECT_EQ(box->GetVertexLights()[0], earlier);
    EXPECT_EQ(box->GetVertexLights()[3], lights[0]);

    // Five become four: the weakest goes, the rest in ascending sort order.
    box->AddVertexLight(lights[1]);
    // With five vertex lights the farthest, at distance 9, is dropped, leaving distances 1, 3, 4
    // and 5 in that order.
    box->LimitVertexLights();
    ASSERT_EQ(box->GetVertexLights().Size(), 4u);
    EXPECT_FALSE(box->GetVertexLights().Contains(earlier));
    EXPECT_EQ(box->GetVertexLights()[0], lights[1]);
    EXPECT_EQ(box->GetVertexLights()[1], lights[4]);
    EXPECT_EQ(box->GetVertexLights()[2], lights[2]);
    EXPECT_EQ(box->GetVertexLights()[3], lights[0]);

    // ClearLights empties both lists and the first-light slot.
    box->ClearLights();
    EXPECT_EQ(box->GetFirstLight(), nullptr);
    EXPECT_TRUE(box->GetLights().Empty());
    EXPECT_TRUE(box->GetVertexLights().Empty());
}

TEST_F(OctreeTest, MembershipFollowsEnabledStateAndNode)
{
    TestBox* box = AddBox(Vector3(10, 0, 0));
    EXPECT_NE(box->GetOctant(), nullptr);
    // Disabling either the component or its node removes it from the octree, and enabling it again
    // reinserts it at once, with no Update in between.
    box->SetEnabled(false);
    EXPECT_EQ(box->GetOctant(), nullptr);
    box->SetEnabled(true);
    EXPECT_NE(box->GetOctant(), nullptr);
    box->GetNode()->SetEnabled(false);
    EXPECT_EQ(box->GetOctant(), nullptr);
    box->GetNode()->SetEnabled(true);
    EXPECT_NE(box->GetOctant(), nullptr);

    // Moving twice in a frame queues once; the update reinserts it.
    octree_->Update(Frame());
    // Two moves before the next update queue the drawable once, so only one update is pending.
    box->GetNode()->SetPosition(Vector3(-300, 10, 5));
    box->GetNode()->SetPosition(Vector3(-400, 10, 5));
    EXPECT_TRUE(box->IsUpdateQueued());
    EXPECT_EQ(octree_->GetNumPendingUpdates(), 1u);
    octree_->Update(Frame(2));
    EXPECT_FALSE(box->IsUpdateQueued());
    // After the update, the drawable's octant's culling box fully contains its world bounds.
    EXPECT_EQ(box->GetOctant()->GetCullingBox().IsInside(box->GetWorldBoundingBox()), INSIDE);

    // Removing the component or its node takes it out.
    box->GetNode()->Remove();
    EXPECT_EQ(octree_->GetNumDrawables(), 0u);
    // Only the root remains, so the octants the box occupied were deleted.
    EXPECT_EQ(CountOctants(octree_), 1u);

    // A scene without an octree never stores it.
    SharedPtr<Scene> bare(new Scene(context_));
    auto* loose = bare->CreateChild()->CreateComponent<TestBox>();
    EXPECT_EQ(loose->GetOctant(), nullptr);
    // In a scene with no octree these calls must not queue an update.
    loose->MarkForUpdate();
    loose->SetOccludee(false);
    loose->GetNode()->SetPosition(Vector3::ONE);
    EXPECT_FALSE(loose->IsUpdateQueued());
}

TEST_F(OctreeTest, Placement)
{
    // A small box descends; emptied octants vanish when it leaves.
    TestBox* small = AddBox(Vector3(300, 300, 300), 0.5f);
    EXPECT_GT(small->GetOctant()->GetLevel(), 5u);
    // The count equals the level plus one, so the octants form a single chain from the root down
    // to the box, with no siblings made along the way.
    EXPECT_EQ(CountOctants(octree_), small->GetOctant()->GetLevel() + 1);

    // Larger than half the cell of an octant on any axis: stays above.
    TestBox* large = AddBox(Vector3(300, 300, 300), 600.0f);
    octree_->Update(Frame());
    // A box 600 across centred at 300 stays at level 1, just below the root.
    EXPECT_EQ(large->GetOctant()->GetLevel(), 1u);

    // Non-occludees sit in the root.
    small->SetOccludee(false);
    octree_->Update(Frame());
    // Only the root and the large box's octant remain, so the small box's old chain was deleted
    // when it moved up to the root.
    EXPECT_EQ(small->GetOctant(), octree_);
    EXPECT_EQ(CountOctants(octree_), 2u);
    small->SetOccludee(true);
    // Making it an occludee again sends it back down the tree on the next update.
    octree_->Update(Frame(2));
    EXPECT_GT(small->GetOctant()->GetLevel(), 5u);

    // Outside the root cell: the root.
    TestBox* far = AddBox(Vector3(5000, 0, 0));
    // A box outside the root cell is placed in the root at once, with no update needed.
    EXPECT_EQ(far->GetOctant(), octree_);

    large->Remove();
    small->Remove();
    // The far box is still in the root, so removing the other two leaves only the root.
    EXPECT_EQ(CountOctants(octree_), 1u);

    // Resizing requeues everything; 0 levels is 1.
    TestBox* again = AddBox(Vector3(10, 10, 10), 0.1f);
    // Resizing with 0 levels gives 1 level; it moves the drawable to the root and queues it, and
    // the next update places it at level 1.
    octree_->SetSize(BoundingBox(-100.0f, 100.0f), 0);
    EXPECT_EQ(octree_->GetNumLevels(), 1u);
    EXPECT_EQ(again->GetOctant(), octree_);
    EXPECT_TRUE(again->IsUpdateQueued());
    octree_->Update(Frame(3));
    EXPECT_EQ(again->GetOctant()->GetLevel(), 1u);

    // The attributes resize too.
    octree_->SetAttribute("Number of Levels", 3);
    EXPECT_EQ(octree_->GetNumLevels(), 3u);
}

TEST_F(OctreeTest, RemovingTheOctreeDetachesItsDrawables)
{
    TestBox* deep = AddBox(Vector3(50, 50, 50), 0.5f);
    TestBox* queued = AddBox(Vector3(-50, 5, 5));
    queued->MarkForUpdate();
    // A manual drawable has no node; AddManualDrawable puts it straight into the root, and
    // RemoveManualDrawable clears its octant.
    SharedPtr<TestBox> manual(new TestBox(context_));
    octree_->AddManualDrawable(manual);
    EXPECT_EQ(manual->GetOctant(), octree_);
    octree_->RemoveManualDrawable(manual);
    EXPECT_EQ(manual->GetOctant(), nullptr);
    octree_->AddManualDrawable(manual);

    // Removing the octree component clears the octant of node drawables and manual drawables
    // alike, and unqueues the pending one.
    octree_->Remove();
    EXPECT_EQ(deep->GetOctant(), nullptr);
    EXPECT_EQ(queued->GetOctant(), nullptr);
    EXPECT_FALSE(queued->IsUpdateQueued());
    EXPECT_EQ(manual->GetOctant(), nullptr);
    // Moving and removing afterwards touch no octree.
    deep->GetNode()->SetPosition(Vector3::ZERO);
    queued->Remove();
}

TEST_F(OctreeTest, QueriesMatchBruteForce)
{
    // A fixed seed makes the 3000 boxes and the query shapes the same on every run.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> position(-400.0f, 400.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    PODVector<TestBox*> boxes;
    for (unsigned i = 0; i < 3000; ++i)
    {
        // About one box in twenty is large, up to 100 across; the rest are between 0.2 and 5.2
        // across.
        const float size = unit(random) < 0.05f ? 100.0f * unit(random) : 0.2f + 5.0f * unit(random);
        // Heights are a quarter of the horizontal spread, so the boxes lie in a flat slab.
        TestBox* box = AddBox(Vector3(position(random), position(random) * 0.25f, position(random)), size);
        // View masks cycle through 1, 2 and 4, so mask 2 selects boxes with i % 3 == 1, and mask 5
        // selects the other two thirds.
        box->SetViewMask(1u << (i % 3));
        // Every 7th box becomes a light, every 13th is disabled and so leaves the tree, and every
        // 11th is not an occludee and so sits in the root, which puts drawables at every depth.
        if (i % 7 == 0)
            box->SetKind(DRAWABLE_LIGHT);
        if (i % 13 == 0)
            box->SetEnabled(false);
        if (i % 11 == 0)
            box->SetOccludee(false);
        boxes.Push(box);
    }

    Frustum frustum;
    unsigned frustumHits = 0;
    // Three frames, with a third of the boxes moved after each, so the later frames query
    // drawables that were reinserted.
    for (unsigned frame = 1; frame <= 3; ++frame)
    {
        octree_->Update(Frame(frame));

        struct Shape
        {
            Vector3 point;
            Sphere sphere;
            BoundingBox box;
            Frustum frustum;
        };
        const Vector3 center(position(random), 0.0f, position(random));
        // The frustum is placed at the random centre with a random rotation about the up axis.
        frustum.Define(60.0f, 1.5f, 1.0f, 0.5f, 300.0f,
            Matrix3x4(center, Quaternion(unit(random) * 360.0f, Vector3::UP), 1.0f));
        const Sphere sphere(center, 80.0f);
        // The query box is placed asymmetrically around the centre.
        const BoundingBox queryBox(center - Vector3(50, 20, 70), center + Vector3(90, 20, 10));

        for (unsigned char flags : {DRAWABLE_ANY, DRAWABLE_GEOMETRY, DRAWABLE_LIGHT})
        {
            for (unsigned viewMask : {0xffffffffu, 2u, 5u})
            {
                // Brute force over every box: it skips boxes outside the tree (the disabled ones),
                // boxes with the wrong flags and boxes with the wrong view mask, then applies the
                // same shape test as the query.
                auto expect = [&](auto test) {
                    PODVector<Drawable*> expected;
                    for (TestBox* box : boxes)
                    {
                        if (!box->GetOctant() || !(box->GetDrawableFlags() & flags) || !(box->GetViewMask() & viewMask))
                            continue;
                        if (test(box->GetWorldBoundingBox()))
                            expected.Push(box);
                    }
                    return Sorted(expected);
                };
                // One vector serves every query below; each comparison expects it to hold only the
                // current query's finds.
                PODVector<Drawable*> result;

                // The point is the centre of one of the boxes, chosen by frame number, so at least
                // that box is a candidate.
                const Vector3 point = boxes[(frame * 31) % boxes.Size()]->GetWorldBoundingBox().Center();
                PointOctreeQuery pointQuery(result, point, flags, viewMask);
                octree_->GetDrawables(pointQuery);
                EXPECT_EQ(Sorted(result), expect([&](const BoundingBox& b) { return b.IsInside(point) != OUTSIDE; }));

                SphereOctreeQuery sphereQuery(result, sphere, flags, viewMask);
                octree_->GetDrawables(sphereQuery);
                EXPECT_EQ(Sorted(result),
                    expect([&](const BoundingBox& b) { return sphere.IsInsideCoarse(b) != OUTSIDE; }));

                BoxOctreeQuery boxQuery(result, queryBox, flags, viewMask);
                octree_->GetDrawables(boxQuery);
                // The boxes overlap unless they are separated on some axis, so boxes that only
                // touch count as found.
                EXPECT_EQ(Sorted(result), expect([&](const BoundingBox& b) {
                    return !(b.min.x > queryBox.max.x || queryBox.min.x > b.max.x || b.min.y > queryBox.max.y ||
                        queryBox.min.y > b.max.y || b.min.z > queryBox.max.z || queryBox.min.z > b.max.z);
                }));

                FrustumOctreeQuery frustumQuery(result, frustum, flags, viewMask);
                octree_->GetDrawables(frustumQuery);
                // Only the unfiltered frustum finds are counted, so the check after the loop shows
                // that the frustum comparisons were not all empty.
                if (flags == DRAWABLE_ANY && viewMask == 0xffffffffu)
                    frustumHits += result.Size();
                EXPECT_EQ(Sorted(result),
                    expect([&](const BoundingBox& b) { return frustum.IsInsideFast(b) != OUTSIDE; }));
            }
        }

        // Move a third of them for the next frame.
        for (unsigned i = frame; i < boxes.Size(); i += 3)
            boxes[i]->GetNode()->Translate(Vector3(position(random), 0.0f, position(random)) * 0.1f);
    }
    // At least some drawables were inside the frustum over the three frames.
    EXPECT_GT(frustumHits, 10u);
}

TEST_F(OctreeTest, SplitWalksJoinToTheWholeWalkInOrder)
{
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-450.0f, 450.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (unsigned i = 0; i < 3000; ++i)
    {
        const float size = unit(random) < 0.05f ? 150.0f * unit(random) : 0.1f + 3.0f * unit(random);
        TestBox* box = AddBox(Vector3(position(random), position(random) * 0.3f, position(random)), size);
        // View masks alternate between 1 and 2, so the first query shape, which uses mask 1, sees
        // about half the boxes.
        box->SetViewMask(1u << (i % 2));
    }
    octree_->Update(Frame());

    Frustum frustum;
    frustum.Define(70.0f, 1.3f, 1.0f, 0.5f, 600.0f,
        Matrix3x4(Vector3(-100, 0, -300), Quaternion(20.0f, Vector3::UP), 1.0f));
    const Sphere sphere(Vector3(50, 0, 80), 140.0f);
    PODVector<Drawable*> whole;
    PODVector<Drawable*> joined;
    PODVector<Drawable*> scratch;
    PODVector<OctreeQueryPart> parts;
    for (unsigned shape = 0; shape < 3; ++shape)
    {
        // Makes the query for the current shape bound to a given result vector, so the whole walk,
        // the split and each part all use the same test.
        auto makeQuery = [&](PODVector<Drawable*>& result) -> std::unique_ptr<OctreeQuery> {
            if (shape == 0)
                return std::make_unique<FrustumOctreeQuery>(result, frustum, DRAWABLE_ANY, 1u);
            if (shape == 1)
                return std::make_unique<SphereOctreeQuery>(result, sphere);
            // A huge frustum holds every octant: parts found wholly inside.
            Frustum all;
            all.Define(BoundingBox(-5000.0f, 5000.0f), Matrix3x4::IDENTITY);
            return std::make_unique<FrustumOctreeQuery>(result, all);
        };
        std::unique_ptr<OctreeQuery> wholeQuery = makeQuery(whole);
        octree_->GetDrawables(*wholeQuery);
        // The whole walk must find enough drawables for the split to mean something.
        ASSERT_GT(whole.Size(), 50u);
        // Limits from zero up to one far above the drawable count; only the largest is expected to
        // yield a single part, and the others more than eight.
        for (unsigned limit : {0u, 1u, 7u, 60u, 400u, 1000000u})
        {
            SCOPED_TRACE(testing::Message() << "shape " << shape << " limit " << limit);
            std::unique_ptr<OctreeQuery> splitQuery = makeQuery(scratch);
            octree_->SplitQuery(*splitQuery, limit, parts);
            // Splitting only divides the work; the query passed to SplitQuery itself collects no
            // drawables.
            EXPECT_TRUE(scratch.Empty());
            if (limit == 1000000u)
                EXPECT_EQ(parts.Size(), 1u);
            else
                EXPECT_GT(parts.Size(), 8u);
            joined.Clear();
            for (const OctreeQueryPart& part : parts)
            {
                // Each part walked with a query of its own, as a work item would.
                PODVector<Drawable*> found;
                std::unique_ptr<OctreeQuery> partQuery = makeQuery(found);
                Octree::QueryPart(*partQuery, part);
                // A part never yields more drawables than its recorded count.
                EXPECT_LE(found.Size(), part.numDrawables_);
                // A subtree part over the limit must be a leaf octant, so only octants that cannot
                // be split further may exceed the limit.
                if (part.subtree_ && part.numDrawables_ > limit)
                {
                    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
                        EXPECT_EQ(part.octant_->GetChild(i), nullptr);
                }
                joined.Push(found);
            }
            // Exact vector equality, order included: the parts walked one after another must
            // reproduce the whole walk.
            EXPECT_TRUE(joined == whole);
        }
    }
}

TEST_F(OctreeTest, ZoneOccluderAndShadowCasterQueries)
{
    TestBox* zone = AddBox(Vector3(0, 0, 10));
    zone->SetKind(DRAWABLE_ZONE);
    TestBox* occluder = AddBox(Vector3(1, 0, 10));
    occluder->SetOccluder(true);
    TestBox* plain = AddBox(Vector3(-1, 0, 10));
    plain->SetCastShadows(true);
    TestBox* both = AddBox(Vector3(2, 0, 10));
    // This box is both geometry and zone, and also an occluder.
    both->SetKind(DRAWABLE_GEOMETRY | DRAWABLE_ZONE);
    both->SetOccluder(true);

    Frustum frustum;
    frustum.Define(90.0f, 1.0f, 1.0f, 0.1f, 100.0f);
    PODVector<Drawable*> result;
    ZoneOccluderOctreeQuery zoneQuery(result, frustum, DRAWABLE_LIGHT);
    octree_->GetDrawables(zoneQuery);
    // The zone query is expected to find the plain zone and the plain occluder, but neither the
    // shadow caster nor the combined box.
    EXPECT_EQ(Sorted(result), Sorted(PODVector<Drawable*>{zone, occluder}));

    ShadowCasterOctreeQuery shadowQuery(result, frustum, DRAWABLE_GEOMETRY);
    octree_->GetDrawables(shadowQuery);
    // The shadow caster query with geometry flags finds only the one box set to cast shadows.
    EXPECT_EQ(Sorted(result), Sorted(PODVector<Drawable*>{plain}));
}

TEST_F(OctreeTest, RaycastsSortAndStop)
{
    TestBox* nearBox = AddBox(Vector3(0, 0, 5));
    TestBox* farBox = AddBox(Vector3(0, 0, 20));
    AddBox(Vector3(0, 10, 10));
    PODVector<RayQueryResult> results;
    const Ray ray(Vector3::ZERO, Vector3::FORWARD);

    RayOctreeQuery all(results, ray, RAY_AABB);
    octree_->Raycast(all);
    ASSERT_EQ(results.Size(), 2u);
    EXPECT_EQ(results[0].drawable_, nearBox);
    // The ray from the origin along +Z hits the near box's face at 5 - 0.5 = 4.5, on a face whose
    // normal points back towards the origin; the box at y = 10 lies off the ray.
    EXPECT_FLOAT_EQ(results[0].distance_, 4.5f);
    EXPECT_EQ(results[0].position_, Vector3(0, 0, 4.5f));
    EXPECT_EQ(results[0].normal_, Vector3::BACK);
    EXPECT_EQ(results[0].node_, nearBox->GetNode());
    // AABB hits report no sub-object.
    EXPECT_EQ(results[0].subObject_, M_MAX_UNSIGNED);
    EXPECT_EQ(results[1].drawable_, farBox);

    // At or beyond the maximum distance adds nothing.
    RayOctreeQuery limited(results, ray, RAY_AABB, 19.5f);
    octree_->Raycast(limited);
    // The results vector is refilled rather than appended to: two entries before, one now.
    EXPECT_EQ(results.Size(), 1u);

    RayOctreeQuery single(results, ray, RAY_TRIANGLE);
    // RaycastSingle reports only the nearest hit.
    octree_->RaycastSingle(single);
    ASSERT_EQ(results.Size(), 1u);
    EXPECT_EQ(results[0].drawable_, nearBox);

    // Rays that cannot give distances hit nothing.
    for (const Vector3& direction : {Vector3::ZERO, Vector3(NAN, 0, 1), Vector3(M_INFINITY, 0, 0)})
    {
        // The direction is assigned straight to the member after construction, so the query
        // receives it unchanged.
        Ray bad(Vector3::ZERO, Vector3::FORWARD);
        bad.direction = direction;
        RayOctreeQuery query(results, bad, RAY_AABB);
        octree_->Raycast(query);
        EXPECT_TRUE(results.Empty());
        octree_->RaycastSingle(query);
        EXPECT_TRUE(results.Empty());
    }
}

TEST_F(OctreeTest, HeadlessOctreeUpdatesOnRenderUpdate)
{
    // Registers Time so that it can send E_RENDERUPDATE; the fixture's octree, which has no
    // renderer, updates itself from that event.
    context_->RegisterSubsystem(new Time(context_));
    TestBox* box = AddBox(Vector3::ZERO);
    // Queued, so the update must call the box's update exactly once with the event's time step.
    box->MarkForUpdate();
    SharedPtr<UpdateFinishedRecorder> recorder(new UpdateFinishedRecorder(context_, scene_));

    VariantMap& eventData = context_->GetEventDataMap();
    eventData[RenderUpdate::P_TIMESTEP] = 0.25f;
    context_->GetSubsystem<Time>()->SendEvent(E_RENDERUPDATE, eventData);
    EXPECT_EQ(box->updates_, 1u);
    EXPECT_EQ(box->lastTimeStep_, 0.25f);
    EXPECT_FALSE(box->IsUpdateQueued());
    EXPECT_EQ(recorder->count_, 1u);
    EXPECT_EQ(recorder->scene_, scene_.Get());
    EXPECT_EQ(recorder->timeStep_, 0.25f);

    // Sent once per update even with nothing queued; a paused scene is not updated.
    context_->GetSubsystem<Time>()->SendEvent(E_RENDERUPDATE, eventData);
    EXPECT_EQ(recorder->count_, 2u);
    // With updates disabled, the event no longer reaches the recorder.
    scene_->SetUpdateEnabled(false);
    context_->GetSubsystem<Time>()->SendEvent(E_RENDERUPDATE, eventData);
    EXPECT_EQ(recorder->count_, 2u);
}

namespace
{

/// The node IDs of what a query finds, sorted: trees of different shapes find the same drawables.
std::vector<unsigned> FoundNodes(const PODVector<Drawable*>& found)
{
    // Node IDs rather than pointers, because a loaded scene has its own drawables whose nodes keep
    // the same IDs; they are sorted so the results compare as sets.
    std::vector<unsigned> ids;
    for (Drawable* drawable : found)
        ids.push_back(drawable->GetNode()->GetID());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Sorted node IDs found by each of the four queries run by RunQueries.
struct QueryResults
{
    std::vector<unsigned> box, sphere, frustum, ray;
};

// A frustum placed at z = -400 with a far distance of 700; RunQueries and ExpectFrustumResult both
// call this, so both use the same volume.
Frustum QueryFrustum()
{
    Frustum frustum;
    frustum.Define(60.0f, 1.5f, 1.0f, 0.5f, 700.0f, Matrix3x4(Vector3(0, 0, -400), Quaternion::IDENTITY, 1.0f));
    return frustum;
}

/// The frustum query tests cells exactly and drawables conservatively, so which drawables near its corners it finds
/// depends on the tree's shape; what lies inside it always finds, and nothing the conservative test rules out.
void ExpectFrustumResult(Scene& scene, const std::vector<unsigned>& found)
{
    const Frustum frustum = QueryFrustum();
    PODVector<Component*> drawables;
    scene.GetComponents(drawables, TestBox::GetTypeStatic(), true);
    for (Component* component : drawables)
    {
        auto* drawable = static_cast<Drawable*>(component);
        const BoundingBox& box = drawable->GetWorldBoundingBox();
        const bool isFound = std::binary_search(found.begin(), found.end(), drawable->GetNode()->GetID());
        // Anything the exact test does not rule out must be found.
        if (frustum.IsInside(box) != OUTSIDE)
        {
            EXPECT_TRUE(isFound) << drawable->GetNode()->GetID();
        }
        // Anything the fast test rules out must not be found; a drawable between the two tests may
        // go either way.
        if (frustum.IsInsideFast(box) == OUTSIDE)
        {
            EXPECT_FALSE(isFound) << drawable->GetNode()->GetID();
        }
    }
}

QueryResults RunQueries(Octree& octree)
{
    QueryResults results;
    // One vector is reused for every query, and each result is copied into sorted IDs before the
    // next query runs.
    PODVector<Drawable*> found;
    BoxOctreeQuery boxQuery(found, BoundingBox(Vector3(-300, -50, -300), Vector3(100, 50, 250)));
    octree.GetDrawables(boxQuery);
    results.box = FoundNodes(found);
    SphereOctreeQuery sphereQuery(found, Sphere(Vector3(200, 0, -100), 250.0f));
    octree.GetDrawables(sphereQuery);
    results.sphere = FoundNodes(found);
    FrustumOctreeQuery frustumQuery(found, QueryFrustum());
    octree.GetDrawables(frustumQuery);
    results.frustum = FoundNodes(found);
    PODVector<RayQueryResult> hits;
    // A ray from x = -500 along +X, 2000 long, crossing the boxes the big test places on the axis
    // at x = -400, -250, ..., 350.
    RayOctreeQuery rayQuery(hits, Ray(Vector3(-500, 0, 0), Vector3(1, 0, 0)), RAY_AABB, 2000.0f);
    octree.Raycast(rayQuery);
    for (const RayQueryResult& hit : hits)
        results.ray.push_back(hit.node_->GetID());
    std::sort(results.ray.begin(), results.ray.end());
    return results;
}

}

// A scene file's octree box of infinities or NaN, an inverted box, or a level count in the hundred thousands or
// billions: the tree keeps the default box, stops at the deepest level it builds, and finds what a default tree
// finds, in the binary and the XML form alike.
TEST_F(OctreeTest, SizesThatCannotBeSubdividedLoadAsADefaultOctree)
{
    std::mt19937 random(97);
    std::uniform_real_distribution<float> position(-800.0f, 800.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (unsigned i = 0; i < 300; ++i)
        AddBox(Vector3(position(random), 0.1f * position(random), position(random)), 0.01f + 4.0f * unit(random));
    // Some on the ray's line.
    for (int i = 0; i < 6; ++i)
        AddBox(Vector3(-400.0f + 150.0f * i, 0.0f, 0.0f), 0.5f + i);
    octree_->Update(Frame());
    const QueryResults expected = RunQueries(*octree_);
    // Each expected result must be non-empty, so the comparisons after loading test something.
    ASSERT_FALSE(expected.box.empty());
    ASSERT_FALSE(expected.sphere.empty());
    ASSERT_FALSE(expected.frustum.empty());
    ASSERT_FALSE(expected.ray.empty());

    VectorBuffer binary;
    ASSERT_TRUE(scene_->Save(binary));
    VectorBuffer xmlText;
    ASSERT_TRUE(scene_->SaveXML(xmlText));

    // The octree's three attributes as the binary record holds them: the default box and level count.
    VectorBuffer defaults;
    defaults.WriteVector3(Vector3(-DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE));
    defaults.WriteVector3(Vector3(DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE));
    defaults.WriteInt(DEFAULT_OCTREE_LEVELS);
    // Byte strings of the saved scene and of the octree's default attributes, so the attributes
    // can be found and replaced.
    const std::string record(reinterpret_cast<const char*>(binary.GetData()), binary.GetSize());
    const std::string defaultAttributes(reinterpret_cast<const char*>(defaults.GetData()), defaults.GetSize());
    const size_t at = record.find(defaultAttributes);
    ASSERT_NE(at, std::string::npos);
    // The default attribute bytes must appear exactly once, so that patching at that offset
    // changes the octree's record and nothing else.
    ASSERT_EQ(record.find(defaultAttributes, at + 1), std::string::npos);

    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float size = DEFAULT_OCTREE_SIZE;
    struct Case
    {
        const char* what;
        Vector3 min, max;
        int levels;
        const char* minText;
        const char* maxText;
        unsigned expectedLevels;
    };
    const Case cases[] = {
        {"infinite box", Vector3(-inf, -inf, -inf), Vector3(inf, inf, inf), 8, "-inf -inf -inf", "inf inf inf", 8},
        {"NaN box", Vector3(nan, nan, nan), Vector3(nan, nan, nan), 8, "nan nan nan", "nan nan nan", 8},
        {"half infinite box", Vector3(-size, -size, -size), Vector3(inf, size, size), 8, "-1000 -1000 -1000",
            "inf 1000 1000", 8},
        {"inverted box", Vector3(size, size, size), Vector3(-size, -size, -size), 8, "1000 1000 1000",
            "-1000 -1000 -1000", 8},
        {"100,000 levels", Vector3(-size, -size, -size), Vector3(size, size, size), 100000, "-1000 -1000 -1000",
            "1000 1000 1000", MAX_OCTREE_LEVELS},
        {"2^31 - 1 levels", Vector3(-size, -size, -size), Vector3(size, size, size), 2147483647, "-1000 -1000 -1000",
            "1000 1000 1000", MAX_OCTREE_LEVELS},
        {"NaN box of 2^31 - 1 levels", Vector3(nan, nan, nan), Vector3(nan, nan, nan), 2147483647, "nan nan nan",
            "nan nan nan", MAX_OCTREE_LEVELS},
    };
    // Every case must load with this default box, whatever box it wrote.
    const BoundingBox defaultBox(-size, size);
    for (const Case& c : cases)
    {
        for (const bool xml : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (xml ? " (XML)" : " (binary)"));
            SharedPtr<Scene> loaded(new Scene(context_));
            if (xml)
            {
                SharedPtr<XMLFile> file(new XMLFile(context_));
                xmlText.Seek(0);
                ASSERT_TRUE(file->Load(xmlText));
                // Finds the first component element whose type is Octree and appends the case's
                // three attributes after the saved ones.
                XMLElement component = file->GetRoot().GetChild("component");
                while (component && component.GetAttribute("type") != "Octree")
                    component = component.GetNext("component");
                ASSERT_TRUE(component);
                const char* values[] = {c.minText, c.maxText};
                const char* names[] = {"Bounding Box Min", "Bounding Box Max"};
                for (unsigned i = 0; i < 2; ++i)
                {
                    XMLElement attribute = component.CreateChild("attribute");
                    attribute.SetAttribute("name", names[i]);
                    attribute.SetAttribute("value", values[i]);
                }
                XMLElement levels = component.CreateChild("attribute");
                levels.SetAttribute("name", "Number of Levels");
                levels.SetAttribute("value", String(c.levels));
                VectorBuffer text;
                ASSERT_TRUE(file->Save(text));
                text.Seek(0);
                ASSERT_TRUE(loaded->LoadXML(text));
            }
            else
            {
                // The case's values are written in the same form as the defaults (two Vector3s and
                // an int), so the replacement has the same length and the rest of the record keeps
                // its offsets.
                VectorBuffer hostile;
                hostile.WriteVector3(c.min);
                hostile.WriteVector3(c.max);
                hostile.WriteInt(c.levels);
                std::string patched = record;
                patched.replace(at, defaultAttributes.size(),
                    std::string(reinterpret_cast<const char*>(hostile.GetData()), hostile.GetSize()));
                MemoryBuffer source(patched.data(), static_cast<unsigned>(patched.size()));
                ASSERT_TRUE(loaded->Load(source));
            }

            auto* octree = loaded->GetComponent<Octree>();
            ASSERT_NE(octree, nullptr);
            // A box case keeps its level count of 8, while the huge counts become
            // MAX_OCTREE_LEVELS; the level attribute reads back the same value.
            EXPECT_EQ(octree->GetNumLevels(), c.expectedLevels);
            EXPECT_EQ(octree->GetWorldBoundingBox(), defaultBox);
            EXPECT_EQ(octree->GetAttribute("Number of Levels").GetInt(), (int)c.expectedLevels);
            for (unsigned frame = 1; frame <= 2; ++frame)
                octree->Update(Frame(frame));
            const QueryResults results = RunQueries(*octree);
            EXPECT_EQ(results.box, expected.box);
            EXPECT_EQ(results.sphere, expected.sphere);
            // The frustum result is checked against bounds rather than for equality, because the
            // loaded tree may differ in shape from the default one.
            ExpectFrustumResult(*loaded, results.frustum);
            EXPECT_EQ(results.ray, expected.ray);
            // Bounded memory: no drawable hangs deeper than the deepest level built.
            EXPECT_LE(DeepestLevel(octree), MAX_OCTREE_LEVELS);
            // At most the root plus one chain of MAX_OCTREE_LEVELS octants for each of the 306
            // drawables (300 random plus 6 on the ray's line).
            EXPECT_LE(CountOctants(octree), 1u + 306u * MAX_OCTREE_LEVELS);
        }
    }
}

// A size the tree refuses leaves the one it had; a level count past the maximum is the maximum. Corners given one
// at a time through the attributes reach a box beyond the old one.
TEST_F(OctreeTest, RefusedSizesKeepThePreviousBox)
{
    // Only the minimum changes, to 2000, while the maximum is still at the default size, so the
    // box would be inverted and is refused.
    octree_->SetAttribute("Bounding Box Min", Vector3(2000, 2000, 2000));
    EXPECT_EQ(octree_->GetWorldBoundingBox(), BoundingBox(-DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE));
    // Setting the maximum to 3000 then completes a valid box from 2000 to 3000, so the refused
    // minimum was kept.
    octree_->SetAttribute("Bounding Box Max", Vector3(3000, 3000, 3000));
    EXPECT_EQ(octree_->GetWorldBoundingBox(), BoundingBox(2000.0f, 3000.0f));

    TestBox* box = AddBox(Vector3(10, 10, 10), 0.1f);
    const BoundingBox previous(-100.0f, 100.0f);
    // The box to which each refused size must leave the tree, given 4 levels.
    octree_->SetSize(previous, 4);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const BoundingBox& refused : {BoundingBox(-inf, inf), BoundingBox(nan, nan), BoundingBox(1.0f, -1.0f),
             BoundingBox(5.0f, 5.0f), BoundingBox(), BoundingBox(-3e38f, 3e38f)})
    {
        // Each box is refused, yet the level count given with it, 6, is still applied.
        octree_->SetSize(refused, 6);
        EXPECT_EQ(octree_->GetWorldBoundingBox(), previous);
        EXPECT_EQ(octree_->GetNumLevels(), 6u);
    }
    // The largest unsigned count is clamped to MAX_OCTREE_LEVELS.
    octree_->SetSize(previous, 0xffffffffu);
    EXPECT_EQ(octree_->GetNumLevels(), MAX_OCTREE_LEVELS);
    octree_->Update(Frame());
    EXPECT_LE(box->GetOctant()->GetLevel(), MAX_OCTREE_LEVELS);
    // With the level count raised beyond 6, the small box now sits deeper than level 6.
    EXPECT_GT(box->GetOctant()->GetLevel(), 6u);
}
