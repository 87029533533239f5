// The visibility pass on real worker threads: slices merged in order find exactly what brute force finds.
#include "ViewTestSupport.h"

using namespace ViewTest;

namespace
{

class ViewThreaded : public ViewFixture
{
protected:
    void SetUp() override { SetUpViews(3); }
};

}

TEST_F(ViewThreaded, VisibilityInParallelMatchesBruteForce)
{
    ASSERT_EQ(queue_->GetNumThreads(), 3u);
    BuildCrowd(2500);
    Zone* zone = AddZone(Vector3(0.0f, 0.0f, 40.0f), 30.0f, 2);
    ShowScene();
    // A second view of the same scene through a render target: both prepared in one frame.
    Camera* back = scene_->CreateChild("Back")->CreateComponent<Camera>();
    back->SetFarClip(150.0f);
    back->GetNode()->SetDirection(Vector3::BACK);
    renderer_->SetViewport(1, new Viewport(context_, scene_, back));

    for (unsigned frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        cameraNode_->SetRotation(Quaternion(5.0f * frame, 40.0f * frame, 0.0f));
        Frame();
        ASSERT_EQ(renderer_->GetNumViews(), 2u);
        View* backView = renderer_->GetView(0);
        View* frontView = renderer_->GetView(1);
        ExpectSeesWhatItShould(frontView);
        // The zone assigned on a worker thread is the one holding each centre.
        for (Drawable* drawable : frontView->GetGeometries())
        {
            const bool inZone = zone->IsInside(drawable->GetWorldBoundingBox().Center());
            EXPECT_EQ(drawable->GetZone() == zone, inZone);
        }
        ASSERT_NE(backView, nullptr);
        EXPECT_EQ(backView->GetCamera(), back);
        EXPECT_EQ(renderer_->GetNumGeometries(true),
            frontView->GetGeometries().Size() + backView->GetGeometries().Size());
    }
}

TEST_F(ViewThreaded, FewerDrawablesThanThreads)
{
    ShowScene();
    AddBox(Vector3(0.0f, 0.0f, 10.0f));
    AddBox(Vector3(1.0f, 0.0f, 12.0f));
    Frame();
    ExpectSeesWhatItShould(renderer_->GetView(0));
    EXPECT_EQ(renderer_->GetNumGeometries(), 2u);
}
