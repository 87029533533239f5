// Zones on real worker threads: dirty handling during the scene's threaded update waits for the main thread, and
// inside tests right after a move read the inverse transform concurrently without a race.
#include "DrawableTestSupport.h"

#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/Zone.h>

#include <atomic>

using namespace MorvekTest;

namespace
{

/// Moves its own node (and so the zone on it) from inside the octree's threaded update.
class ZoneMover : public TestBox
{
    MORVEK_OBJECT(ZoneMover, TestBox);

public:
    explicit ZoneMover(Context* context) : TestBox(context) {}
    static void RegisterObject(Context* context) { context->RegisterFactory<ZoneMover>(); }

    // Runs on a worker during the octree's threaded update. It records the zone's inverse before
    // and after moving the node, and whether the scene reported a threaded update at that moment.
    // The test reads these fields only after the update returns.
    void Update(const FrameInfo& frame) override
    {
        TestBox::Update(frame);
        Zone* zone = GetNode()->GetComponent<Zone>();
        const Matrix3x4 before = zone->GetInverseWorldTransform();
        threaded_ = GetScene()->IsThreadedUpdate();
        GetNode()->SetPosition(target_);
        // The zone's own reaction waits for the main thread.
        keptDuringUpdate_ = zone->GetInverseWorldTransform().Equals(before);
    }

    // Set by the test before the update. The mover moves its node, and the zone on it, to this
    // position.
    Vector3 target_;
    bool threaded_ = false;
    bool keptDuringUpdate_ = false;
};

class ZoneThreaded : public DrawableFixture
{
protected:
    void SetUp() override
    {
        // The test thread is recorded as the main thread before the fixture or the work queue is
        // built.
        Thread::SetMainThread();
        // Calls the headless base directly rather than DrawableFixture's setup, registering the
        // types and building scene_ and octree_ itself after the work queue exists.
        HeadlessFixture::SetUp();
        TestBox::RegisterObject(context_);
        ZoneMover::RegisterObject(context_);
        queue_ = new WorkQueue(context_);
        context_->RegisterSubsystem(queue_);
        // Three worker threads. The inside test later splits its points into one item more than
        // the queue reports threads.
        queue_->CreateThreads(3);
        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
    }

    WorkQueue* queue_ = nullptr;
};

// Shared by every work item. zones and points are only read, and each item writes only its own
// start..end range of found, so the writes never overlap.
struct InsideJob
{
    const PODVector<Zone*>* zones;
    const PODVector<Vector3>* points;
    PODVector<int>* found;
};

// The view's choice: the highest priority zone containing the point, the first of equal priorities.
int ChooseZone(const PODVector<Zone*>& zones, const Vector3& point)
{
    // -1 means no zone contains the point.
    int best = -1;
    int bestPriority = M_MIN_INT;
    for (unsigned i = 0; i < zones.Size(); ++i)
    {
        // The strict > keeps the first of equal priorities. With priorities 2, 4, 4 and all three
        // containing the point, index 1 wins. The priority check comes first, so a zone that
        // cannot win skips the inside test.
        if (zones[i]->GetPriority() > bestPriority && zones[i]->IsInside(point))
        {
            best = (int)i;
            bestPriority = zones[i]->GetPriority();
        }
    }
    return best;
}

void InsideWork(const WorkItem* item, unsigned /*threadIndex*/)
{
    const InsideJob& job = *static_cast<const InsideJob*>(item->aux_);
    // The item's start and end carry point indices stored as pointer values and are cast back
    // here.
    const unsigned begin = (unsigned)(size_t)item->start_;
    const unsigned end = (unsigned)(size_t)item->end_;
    for (unsigned i = begin; i < end; ++i)
        (*job.found)[i] = ChooseZone(*job.zones, (*job.points)[i]);
}

}

TEST_F(ZoneThreaded, DirtyHandlingDuringTheThreadedUpdateRunsOnTheMainThreadAfterwards)
{
    static constexpr unsigned NUM_ZONES = 24;
    PODVector<Zone*> zones;
    PODVector<ZoneMover*> movers;
    PODVector<TestBox*> contained;
    for (unsigned i = 0; i < NUM_ZONES; ++i)
    {
        Node* node = scene_->CreateChild();
        // Zones 30 apart with half extent 5 never overlap, and each contained box at +(1, 1, 0)
        // lies inside its own zone.
        const Vector3 position((float)i * 30.0f, 0.0f, 0.0f);
        node->SetPosition(position);
        auto* zone = node->CreateComponent<Zone>();
        zone->SetBoundingBox(BoundingBox(-5.0f, 5.0f));
        auto* mover = node->CreateComponent<ZoneMover>();
        // The target is 500 above, well away from every zone's old box.
        mover->target_ = position + Vector3(0.0f, 500.0f, 0.0f);
        TestBox* box = AddBox(position + Vector3(1.0f, 1.0f, 0.0f));
        box->SetZone(zone);
        zones.Push(zone);
        movers.Push(mover);
        contained.Push(box);
    }
    // Marks each mover so the octree's update calls its Update.
    for (ZoneMover* mover : movers)
        mover->MarkForUpdate();

    FrameInfo frame;
    frame.frameNumber = 1;
    frame.timeStep = 0.1f;
    // Drives the threaded update in which every mover moves its zone from a worker.
    octree_->Update(frame);

    EXPECT_FALSE(scene_->IsThreadedUpdate());
    for (unsigned i = 0; i < NUM_ZONES; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(movers[i]->updates_, 1u);
        EXPECT_TRUE(movers[i]->threaded_);
        // During Update the inverse transform stayed as it was. The zone's reaction ran afterwards
        // on the main thread.
        EXPECT_TRUE(movers[i]->keptDuringUpdate_);
        // Afterwards the zone is at its new place and has let go of what it contained.
        Node* node = zones[i]->GetNode();
        EXPECT_TRUE(zones[i]->GetInverseWorldTransform().Equals(node->GetWorldTransform().Inverse()));
        EXPECT_TRUE(zones[i]->IsInside(movers[i]->target_));
        // The box still stands at the old place, now outside the moved zone.
        EXPECT_FALSE(zones[i]->IsInside(contained[i]->GetNode()->GetPosition()));
        EXPECT_EQ(contained[i]->GetZone(), nullptr);
        // The octree has placed it anew in the same update.
        PODVector<Drawable*> found;
        PointOctreeQuery query(found, movers[i]->target_, DRAWABLE_ZONE);
        octree_->GetDrawables(query);
        EXPECT_TRUE(found.Contains(zones[i]));
    }
}

TEST_F(ZoneThreaded, InsideTestsRightAfterMovesAgreeOnEveryThread)
{
    static constexpr unsigned NUM_ZONES = 16;
    static constexpr unsigned NUM_POINTS = 4000;
    PODVector<Zone*> zones;
    for (unsigned i = 0; i < NUM_ZONES; ++i)
    {
        Node* node = scene_->CreateChild();
        auto* zone = node->CreateComponent<Zone>();
        // Boxes of -8..8 with priorities 0..4 repeating, so the zones overlap and priorities tie,
        // which exercises the first-of-equal rule.
        zone->SetBoundingBox(BoundingBox(-8.0f, 8.0f));
        zone->SetPriority((int)(i % 5));
        zones.Push(zone);
    }
    PODVector<Vector3> points(NUM_POINTS);
    for (unsigned i = 0; i < NUM_POINTS; ++i)
        points[i] =
            Vector3((float)(i % 40) - 20.0f, (float)((i / 40) % 10) * 4.0f - 20.0f, (float)(i % 7) * 3.0f - 9.0f);
    PODVector<int> found(NUM_POINTS);
    InsideJob job{&zones, &points, &found};

    for (unsigned round = 0; round < 12; ++round)
    {
        // Move and turn every zone; the first inside test after it happens on the workers.
        for (unsigned i = 0; i < NUM_ZONES; ++i)
        {
            Node* node = zones[i]->GetNode();
            const float angle = (float)(round * 17 + i * 23);
            // Every zone gets a new position, a rotation about the normalised (1, 1, 0) axis, and
            // a uniform scale of 1, 1.5 or 2. No inside test runs on the main thread before the
            // workers start.
            node->SetTransform(Vector3(std::sin(angle) * 12.0f, (float)(i % 4) * 5.0f - 10.0f, (float)round - 6.0f),
                Quaternion(angle, Vector3(1.0f, 1.0f, 0.0f).Normalized()), 1.0f + (float)(i % 3) * 0.5f);
        }

        // The last item takes the remainder of the points. With 3 items, 4000 / 3 = 1333, so the
        // items cover 0..1333, 1333..2666 and 2666..4000.
        const unsigned numItems = queue_->GetNumThreads() + 1;
        const unsigned perItem = NUM_POINTS / numItems;
        for (unsigned item = 0; item < numItems; ++item)
        {
            SharedPtr<WorkItem> work = queue_->GetFreeItem();
            work->priority_ = M_MAX_UNSIGNED;
            work->workFunction_ = InsideWork;
            work->aux_ = &job;
            work->start_ = (void*)(size_t)(item * perItem);
            work->end_ = (void*)(size_t)(item + 1 == numItems ? NUM_POINTS : (item + 1) * perItem);
            queue_->AddWorkItem(work);
        }
        // Waits for the items added above before their results are read.
        queue_->Complete(M_MAX_UNSIGNED);

        // Against the inverse computed here and now.
        unsigned mismatches = 0;
        for (unsigned p = 0; p < NUM_POINTS; ++p)
        {
            int best = -1;
            int bestPriority = M_MIN_INT;
            for (unsigned i = 0; i < NUM_ZONES; ++i)
            {
                // The reference builds the inverse from the node's world transform for each point
                // instead of using the zone's cached inverse. The same strict > keeps the same
                // first-of-equal rule.
                const Vector3 local = zones[i]->GetNode()->GetWorldTransform().Inverse() * points[p];
                // Anything other than OUTSIDE counts as inside, so a point on a face matches the
                // zone's own inside test.
                if (zones[i]->GetPriority() > bestPriority && zones[i]->GetBoundingBox().IsInside(local) != OUTSIDE)
                {
                    best = (int)i;
                    bestPriority = zones[i]->GetPriority();
                }
            }
            mismatches += best != found[p];
        }
        EXPECT_EQ(mismatches, 0u) << "round " << round;
    }
}
