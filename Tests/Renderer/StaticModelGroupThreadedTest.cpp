// A static model group seen by two views prepared on worker threads while its instance nodes move every frame:
// the transforms and bounds are gathered once, before the views read them.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/StaticModelGroup.h>
#include <Morvek/Renderer/OctreeQuery.h>

#include <algorithm>
#include <vector>

using namespace MorvekTest;

namespace
{

class StaticModelGroupThreaded : public ViewFixture
{
protected:
    void SetUp() override { SetUpViews(3); }
};

}

TEST_F(StaticModelGroupThreaded, TwoViewsOfAMovingGroupSeeTheSameInstances)
{
    ASSERT_EQ(queue_->GetNumThreads(), 3u);
    auto* group = scene_->CreateChild("Group")->CreateComponent<StaticModelGroup>();
    group->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
    std::vector<Node*> instances;
    for (int i = 0; i < 200; ++i)
    {
        Node* node = scene_->CreateChild("Instance");
        node->SetPosition(Vector3((float)(i % 20) - 10.0f, (float)(i / 20) - 5.0f, 30.0f));
        group->AddInstanceNode(node);
        instances.push_back(node);
    }
    // Other drawables spread the visibility work over the threads.
    BuildCrowd(500);

    ShowScene();
    Camera* second = scene_->CreateChild("Second")->CreateComponent<Camera>();
    second->SetFarClip(150.0f);
    second->GetNode()->SetPosition(Vector3(0.0f, 0.0f, 60.0f));
    second->GetNode()->SetDirection(Vector3::BACK);
    renderer_->SetViewport(1, new Viewport(context_, scene_, second));

    for (unsigned frame = 0; frame < 6; ++frame)
    {
        SCOPED_TRACE(frame);
        for (unsigned i = 0; i < instances.size(); ++i)
            instances[i]->Translate(Vector3(0.0f, 0.0f, (i + frame) % 2 ? 0.5f : -0.5f));
        instances[frame]->SetEnabled(false);
        // Preparation only: the views' work items are where the group is read concurrently.
        Frame();
        ASSERT_EQ(renderer_->GetNumViews(), 2u);
        for (unsigned v = 0; v < 2; ++v)
        {
            const PODVector<Drawable*>& seen = renderer_->GetView(v)->GetGeometries();
            EXPECT_NE(std::find(seen.Begin(), seen.End(), group), seen.End()) << v;
        }
        EXPECT_EQ(group->GetNumWorldTransforms(), 200u - 1u);
        ASSERT_EQ(group->GetBatches().Size(), 1u);
        EXPECT_EQ(group->GetBatches()[0].numWorldTransforms, 199u);

        // Rays on the worker threads read the same transforms.
        PODVector<RayQueryResult> results;
        RayOctreeQuery query(results, Ray(Vector3(-9.0f, -5.0f, 0.0f), Vector3::FORWARD), RAY_TRIANGLE);
        octree_->Raycast(query);
        instances[frame]->SetEnabled(true);
    }
}
