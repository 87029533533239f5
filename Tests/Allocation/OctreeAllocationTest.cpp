// Checks that the octree's per-frame update of moving drawables, spread over worker threads, and its queries
// allocate nothing once warm.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include "AllocationTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class MovingBox : public Drawable
{
    MORVEK_OBJECT(MovingBox, Drawable);

public:
    explicit MovingBox(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
    {
        boundingBox_ = BoundingBox(-0.5f, 0.5f);
    }

protected:
    void OnWorldBoundingBoxUpdate() override
    {
        worldBoundingBox_ = boundingBox_.Transformed(GetNode()->GetWorldTransform());
    }
};

}

TEST(OctreeAllocation, UpdatesOfMovingDrawablesOnWorkerThreadsAllocateNothingWhenWarm)
{
    Thread::SetMainThread();
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    context->RegisterFactory<MovingBox>();
    auto* queue = new WorkQueue(context);
    context->RegisterSubsystem(queue);
    queue->CreateThreads(3);

    SharedPtr<Scene> scene(new Scene(context));
    auto* octree = scene->CreateComponent<Octree>();
    std::vector<Node*> nodes;
    for (int i = 0; i < 2000; ++i)
    {
        Node* node = scene->CreateChild();
        node->CreateComponent<MovingBox>();
        nodes.push_back(node);
    }

    PODVector<Drawable*> found;
    found.Reserve(nodes.size());
    const Frustum frustum = [] {
        Frustum ret;
        ret.Define(60.0f, 1.0f, 1.0f, 0.1f, 200.0f,
            Matrix3x4(Vector3(0.0f, 0.0f, -120.0f), Quaternion::IDENTITY, 1.0f));
        return ret;
    }();

    unsigned frameNumber = 0;
    unsigned seen = 0;
    auto frame = [&] {
        ++frameNumber;
        // Every drawable moves to another octant each frame, so each one is reinserted; the motion repeats
        // every eight frames, so once warm no octant holds more drawables than it has held before.
        const float step = (float)(frameNumber % 8);
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            nodes[i]->SetPosition(Vector3((float)(i % 50) * 2.0f - 50.0f + step * 9.0f, (float)(i / 50 % 40) - 20.0f,
                (float)(i % 7) * 10.0f - 35.0f - step * 5.0f));
        }
        FrameInfo info;
        info.frameNumber = frameNumber;
        info.timeStep = 1.0f / 60.0f;
        octree->Update(info);
        found.Clear();
        FrustumOctreeQuery query(found, frustum, DRAWABLE_GEOMETRY);
        octree->GetDrawables(query);
        seen += found.Size();
    };
    // The octants' drawable lists grow to the most each cell has held; then the frames allocate nothing.
    for (int i = 0; i < 200; ++i)
        frame();
    const unsigned long before = AllocationCount();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(AllocationCount() - before, 0u);
    EXPECT_GT(seen, 0u);
    EXPECT_EQ(octree->GetNumPendingUpdates(), 0u);
}
