// Terrain patches picking their levels of detail on worker threads together, each reading its neighbours' levels
// while they write them.
#include "TerrainTestSupport.h"

#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/Geometry.h>

#include <algorithm>
#include <random>

using namespace TerrainTesting;

namespace
{

class TerrainThreaded : public TerrainFixture
{
};

void UpdatePatchBatches(const WorkItem* item, unsigned /*threadIndex*/)
{
    const auto* frame = static_cast<const FrameInfo*>(item->aux_);
    for (auto** patch = static_cast<TerrainPatch**>(item->start_); patch != item->end_; ++patch)
        (*patch)->UpdateBatches(*frame);
}

}

TEST_F(TerrainThreaded, SixteenBySixteenPatchesPickLevelsOnFourWorkers)
{
    Thread::SetMainThread();
    SharedPtr<WorkQueue> queue(new WorkQueue(context_));
    context_->RegisterSubsystem(queue);
    queue->CreateThreads(4);

    SharedPtr<Image> image = MakeImage(513, 513, 1, 20);
    for (int y = 0; y < 513; ++y)
    {
        for (int x = 0; x < 513; ++x)
            image->SetPixelInt(x, y, (unsigned)(20 + (x * 7 + y * 3) % 23));
    }
    Terrain* terrain = AddTerrain(image, 32);
    ASSERT_EQ(terrain->GetNumPatchesTotal(), 256u);
    // Neighbours spread over different slices, so that they are updated at the same time.
    PODVector<TerrainPatch*> patches;
    for (unsigned i = 0; i < terrain->GetNumPatchesTotal(); ++i)
        patches.Push(terrain->GetPatch(i));
    std::shuffle(patches.Begin(), patches.End(), std::mt19937(7));

    Node* cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(2000.0f);
    FrameInfo frame;
    frame.camera = camera;
    for (unsigned step = 0; step < 40; ++step)
    {
        frame.frameNumber = step + 1;
        cameraNode->SetPosition(Vector3(-300.0f + 15.0f * (float)step, 30.0f, -250.0f + 12.0f * (float)step));
        // The camera's matrices are brought up to date before the parallel pass, as a view does.
        camera->GetView();
        camera->GetFrustum();
        CompleteInSlices(queue.Get(), patches.Buffer(), patches.Size(), UpdatePatchBatches, &frame);
        for (TerrainPatch* patch : patches)
            patch->UpdateGeometry(frame);
    }

    const PODVector<TerrainDrawRange>& ranges = terrain->GetDrawRanges();
    std::set<unsigned> levels;
    for (TerrainPatch* patch : patches)
    {
        const unsigned level = patch->GetLodLevel();
        levels.insert(level);
        ASSERT_LT(level, 4u);
        // The drawn pattern is one of the level's.
        const unsigned start = patch->GetGeometry()->GetIndexStart();
        const unsigned first = ranges[level * 16].start;
        const unsigned end = level == 3 ? ranges.Back().start + ranges.Back().count : ranges[level * 16 + 15].start + 1;
        EXPECT_GE(start, first);
        EXPECT_LT(start, end);
    }
    // The terrain spans near and far: several levels are in use.
    EXPECT_GE(levels.size(), 2u);
    context_->RemoveSubsystem<WorkQueue>();
}
