// The octree's update and triangle-level ray queries on real worker threads.
#include "DrawableTestSupport.h"

#include <Morvek/Foundation/Thread.h>

#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Scene/Scene.h>

#include <chrono>
#include <set>
#include <thread>

using namespace MorvekTest;

namespace
{

/// Records the thread of every update and answers ray queries like the default, one hit per drawable.
class ThreadProbe : public TestBox
{
    MORVEK_OBJECT(ThreadProbe, TestBox);

public:
    explicit ThreadProbe(Context* context) : TestBox(context) {}
    static void RegisterObject(Context* context) { context->RegisterFactory<ThreadProbe>(); }

    void Update(const FrameInfo& frame) override
    {
        TestBox::Update(frame);
        thread_ = std::this_thread::get_id();
        // Long enough that the main thread cannot finish every item before the workers wake.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        // Moving from inside the threaded update queues under the octree's lock.
        MarkForUpdate();
    }

    std::thread::id thread_;
};

class OctreeThreaded : public DrawableFixture
{
protected:
    void SetUp() override
    {
        Thread::SetMainThread();
        HeadlessFixture::SetUp();
        TestBox::RegisterObject(context_);
        ThreadProbe::RegisterObject(context_);
        auto* queue = new WorkQueue(context_);
        context_->RegisterSubsystem(queue);
        queue->CreateThreads(3);
        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
    }
};

}

TEST_F(OctreeThreaded, UpdateRunsEveryQueuedDrawableOnceInWorkItems)
{
    PODVector<ThreadProbe*> probes;
    for (unsigned i = 0; i < 400; ++i)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(Vector3((float)i, 0.0f, (float)(i % 17)));
        probes.Push(node->CreateComponent<ThreadProbe>());
    }
    for (ThreadProbe* probe : probes)
        probe->MarkForUpdate();

    FrameInfo frame;
    frame.frameNumber = 1;
    frame.timeStep = 0.5f;
    octree_->Update(frame);

    std::set<std::thread::id> threads;
    for (ThreadProbe* probe : probes)
    {
        EXPECT_EQ(probe->updates_, 1u);
        EXPECT_EQ(probe->lastTimeStep_, 0.5f);
        EXPECT_FALSE(probe->IsUpdateQueued());
        threads.insert(probe->thread_);
    }
    EXPECT_GT(threads.size(), 1u);
    EXPECT_EQ(octree_->GetNumPendingUpdates(), 0u);
    EXPECT_FALSE(scene_->IsThreadedUpdate());
}

TEST_F(OctreeThreaded, TriangleRaysInWorkItemsMatchTheMainThread)
{
    // A row of boxes along the ray: every one is hit.
    for (unsigned i = 0; i < 30; ++i)
        AddBox(Vector3(0.0f, 0.0f, 3.0f + 2.0f * i));
    PODVector<RayQueryResult> threaded;
    RayOctreeQuery triangleQuery(threaded, Ray(Vector3::ZERO, Vector3::FORWARD), RAY_TRIANGLE);
    octree_->Raycast(triangleQuery);
    PODVector<RayQueryResult> plain;
    RayOctreeQuery boxQuery(plain, Ray(Vector3::ZERO, Vector3::FORWARD), RAY_AABB);
    octree_->Raycast(boxQuery);

    ASSERT_EQ(threaded.Size(), 30u);
    ASSERT_EQ(plain.Size(), 30u);
    for (unsigned i = 0; i < 30; ++i)
    {
        EXPECT_EQ(threaded[i].drawable_, plain[i].drawable_);
        EXPECT_FLOAT_EQ(threaded[i].distance_, 2.5f + 2.0f * i);
    }
}
