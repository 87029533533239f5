// Occlusion in views: occluders ranked and drawn into a borrowed occlusion buffer, occludees behind them left out
// of the view, and the settings that turn it off.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Renderer/OcclusionBuffer.h>

#include <algorithm>

using namespace MorvekTest;

namespace
{

class ViewOcclusionTest : public ViewFixture
{
protected:
    void SetUp() override { SetUpViews(0); }

    /// CoreData's unit box, scaled; an occluder when asked.
    StaticModel* AddModel(const Vector3& position, const Vector3& scale, bool occluder)
    {
        StaticModel* model = ViewFixture::AddModel(position, nullptr, scale);
        model->SetOccluder(occluder);
        drawables_.push_back(model);
        return model;
    }

    /// A 6 x 6 wall 10 units ahead, nine boxes in its shadow, one beside it and one in front of it.
    void BuildWall()
    {
        wall_ = AddModel(Vector3(0.0f, 0.0f, 10.0f), Vector3(6.0f, 6.0f, 0.5f), true);
        for (int z = 0; z < 2; ++z)
        {
            for (int y = -1; y <= 1; ++y)
            {
                for (int x = -1; x <= 1; ++x)
                    behind_.push_back(AddBox(Vector3(3.0f * (float)x, 2.0f * (float)y, 20.0f + 10.0f * (float)z)));
            }
        }
        beside_ = AddBox(Vector3(9.0f, 0.0f, 20.0f));
        inFront_ = AddBox(Vector3(0.0f, 0.0f, 5.0f));
    }

    static bool Sees(View* view, Drawable* drawable)
    {
        const PODVector<Drawable*>& geometries = view->GetGeometries();
        return std::find(geometries.Begin(), geometries.End(), drawable) != geometries.End();
    }

    /// How many of the boxes in the wall's shadow the view sees.
    unsigned SeenBehind(View* view) const
    {
        unsigned seen = 0;
        for (Drawable* drawable : behind_)
            seen += Sees(view, drawable) ? 1 : 0;
        return seen;
    }

    StaticModel* wall_ = nullptr;
    std::vector<Drawable*> behind_;
    Drawable* beside_ = nullptr;
    Drawable* inFront_ = nullptr;
};

class ViewOcclusionThreaded : public ViewOcclusionTest
{
protected:
    void SetUp() override { SetUpViews(3); }
};

}

TEST_F(ViewOcclusionTest, AWallHidesTheBoxesBehindItAndNotThoseBesideIt)
{
    BuildWall();
    ShowScene();
    for (unsigned frame = 0; frame < 2; ++frame)
    {
        SCOPED_TRACE(frame);
        Frame();
        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->GetOcclusionBuffer(), nullptr);
        EXPECT_EQ(view->GetOcclusionBuffer()->GetNumTriangles(), 2u) << "the wall's face towards the camera";
        EXPECT_FALSE(view->GetOcclusionBuffer()->IsHierarchyDirty());
        ASSERT_EQ(view->GetOccluders().Size(), 1u);
        EXPECT_EQ(view->GetOccluders()[0], wall_);
        EXPECT_EQ(renderer_->GetNumOccluders(), 1u);

        EXPECT_TRUE(Sees(view, wall_));
        EXPECT_TRUE(Sees(view, beside_));
        EXPECT_TRUE(Sees(view, inFront_));
        EXPECT_EQ(SeenBehind(view), 0u);
        EXPECT_EQ(view->GetGeometries().Size(), 3u);
        // Hidden drawables are not marked in view; the depth range ends at the farthest seen one.
        for (Drawable* drawable : behind_)
            EXPECT_FALSE(drawable->IsInView(view->GetFrameInfo()));
        EXPECT_LT(view->GetMaxZ(), 21.0f);
    }

    // An occludee that may not be hidden is seen behind the wall.
    behind_[4]->SetOccludee(false);
    Frame();
    View* view = renderer_->GetView(0);
    EXPECT_TRUE(Sees(view, behind_[4]));
    EXPECT_EQ(SeenBehind(view), 1u);

    // Without the occluder flag the wall hides nothing and no buffer is borrowed.
    wall_->SetOccluder(false);
    Frame();
    view = renderer_->GetView(0);
    EXPECT_EQ(view->GetOcclusionBuffer(), nullptr);
    EXPECT_EQ(view->GetOccluders().Size(), 0u);
    EXPECT_EQ(SeenBehind(view), behind_.size());
    ExpectSeesWhatItShould(view);
}

TEST_F(ViewOcclusionTest, CamerasRenderersAndTallViewsThatUseNoOcclusion)
{
    BuildWall();
    Viewport* viewport = ShowScene();
    struct Case
    {
        const char* name;
        unsigned viewOverrideFlags;
        int maxOccluderTriangles;
        IntRect rect;
        bool occlusion;
    };
    // The window is 64 x 48; the narrow views are centred so that they look through the wall's middle.
    const Case cases[] = {
        {"whole window", VO_NONE, 5000, IntRect::ZERO, true},
        {"camera disables occlusion", VO_DISABLE_OCCLUSION, 5000, IntRect::ZERO, false},
        {"camera disables shadows only", VO_DISABLE_SHADOWS, 5000, IntRect::ZERO, true},
        {"no occluder triangles", VO_NONE, 0, IntRect::ZERO, false},
        {"three times taller than wide", VO_NONE, 5000, IntRect(26, 0, 40, 42), true},
        {"four times taller than wide", VO_NONE, 5000, IntRect(26, 0, 38, 48), true},
        {"five times taller than wide", VO_NONE, 5000, IntRect(28, 0, 37, 45), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera_->SetViewOverrideFlags(c.viewOverrideFlags);
        renderer_->SetMaxOccluderTriangles(c.maxOccluderTriangles);
        viewport->SetRect(c.rect);
        Frame();
        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetMaxOccluderTriangles() > 0, c.occlusion);
        EXPECT_EQ(view->GetOcclusionBuffer() != nullptr, c.occlusion);
        EXPECT_TRUE(Sees(view, wall_));
        if (c.occlusion)
            EXPECT_EQ(SeenBehind(view), 0u);
        else
        {
            // Every box behind the wall that the (possibly narrow) frustum holds is seen.
            unsigned inFrustum = 0;
            for (Drawable* drawable : behind_)
                inFrustum += camera_->GetFrustum().IsInsideFast(drawable->GetWorldBoundingBox()) != OUTSIDE ? 1 : 0;
            EXPECT_GT(inFrustum, 0u);
            EXPECT_EQ(SeenBehind(view), inFrustum);
        }
    }
}

TEST_F(ViewOcclusionTest, OccludersAreRankedByTrianglesPerScreenSizeWithinTheBudget)
{
    // Large and near first; a smaller one farther left, whose shadow hides one box; a speck below the size
    // threshold and an occluder past its draw distance are dropped.
    StaticModel* large = AddModel(Vector3(0.0f, 0.0f, 10.0f), Vector3(6.0f, 6.0f, 0.5f), true);
    StaticModel* small = AddModel(Vector3(-6.0f, 0.0f, 12.0f), Vector3(2.0f, 2.0f, 0.5f), true);
    StaticModel* speck = AddModel(Vector3(2.0f, 4.0f, 10.0f), Vector3(0.01f, 0.01f, 0.01f), true);
    StaticModel* far = AddModel(Vector3(-2.0f, 3.0f, 8.0f), Vector3(1.0f, 1.0f, 0.5f), true);
    far->SetDrawDistance(5.0f);
    Drawable* behindSmall = AddBox(Vector3(-12.0f, 0.0f, 24.0f));
    Drawable* behindLarge = AddBox(Vector3(0.0f, 0.0f, 24.0f));
    ShowScene();

    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetOccluders().Size(), 2u);
    EXPECT_EQ(view->GetOccluders()[0], large);
    EXPECT_EQ(view->GetOccluders()[1], small);
    EXPECT_LT(large->GetSortValue(), small->GetSortValue());
    // Twelve triangles over the diagonal's share of the half view.
    const float size = large->GetWorldBoundingBox().Size().Length() * camera_->GetHalfViewSize() / large->GetDistance();
    EXPECT_NEAR(large->GetSortValue(), 12.0f / size, 1e-2f);
    // The large one shows one face, the small one off to the side two.
    EXPECT_EQ(view->GetOcclusionBuffer()->GetNumTriangles(), 6u);
    EXPECT_FALSE(Sees(view, behindSmall));
    EXPECT_FALSE(Sees(view, behindLarge));
    EXPECT_TRUE(Sees(view, speck));
    EXPECT_FALSE(Sees(view, far)) << "past its draw distance";

    // A budget of two triangles is spent on the first occluder: the second is not drawn.
    renderer_->SetMaxOccluderTriangles(2);
    Frame();
    view = renderer_->GetView(0);
    EXPECT_EQ(view->GetOcclusionBuffer()->GetNumTriangles(), 2u);
    EXPECT_EQ(view->GetOcclusionBuffer()->GetMaxTriangles(), 2u);
    EXPECT_TRUE(Sees(view, behindSmall));
    EXPECT_FALSE(Sees(view, behindLarge));

    // A size threshold above both leaves no occluder and no buffer.
    renderer_->SetMaxOccluderTriangles(5000);
    renderer_->SetOccluderSizeThreshold(10.0f);
    Frame();
    view = renderer_->GetView(0);
    EXPECT_EQ(view->GetOccluders().Size(), 0u);
    EXPECT_EQ(view->GetOcclusionBuffer(), nullptr);
    EXPECT_TRUE(Sees(view, behindLarge));
}

TEST_F(ViewOcclusionTest, AnOccluderHiddenByAnEarlierOneIsNotDrawn)
{
    StaticModel* front = AddModel(Vector3(0.0f, 0.0f, 10.0f), Vector3(6.0f, 6.0f, 0.5f), true);
    // Larger in the world but farther: more triangles per screen size, so ranked second, and wholly hidden.
    StaticModel* back = AddModel(Vector3(0.0f, 0.0f, 30.0f), Vector3(8.0f, 8.0f, 0.5f), true);
    ShowScene();
    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetOccluders().Size(), 2u);
    EXPECT_EQ(view->GetOccluders()[0], front);
    EXPECT_EQ(view->GetOccluders()[1], back);
    EXPECT_EQ(view->GetOcclusionBuffer()->GetNumTriangles(), 2u);
    EXPECT_FALSE(Sees(view, back));
}

TEST_F(ViewOcclusionThreaded, VisibilityBehindAWallMatchesTheBufferOnWorkerThreads)
{
    ASSERT_EQ(queue_->GetNumThreads(), 3u);
    BuildWall();
    BuildCrowd(2000);
    ShowScene();
    for (unsigned frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        cameraNode_->SetRotation(Quaternion(2.0f * frame, 4.0f * frame, 0.0f));
        Frame();
        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);
        const OcclusionBuffer* buffer = view->GetOcclusionBuffer();
        ASSERT_NE(buffer, nullptr);

        // Brute force: in the frustum, in the view mask, within the draw distance, and not hidden by the buffer.
        std::set<Drawable*> expected;
        for (Drawable* drawable : BruteForce().geometries)
        {
            if (!drawable->IsOccludee() || buffer->IsVisible(drawable->GetWorldBoundingBox()))
                expected.insert(drawable);
        }
        const std::set<Drawable*> found(view->GetGeometries().Begin(), view->GetGeometries().End());
        EXPECT_EQ(found.size(), view->GetGeometries().Size()) << "a geometry listed twice";
        EXPECT_TRUE(found == expected) << found.size() << " found, " << expected.size() << " expected";
        EXPECT_LT(found.size(), BruteForce().geometries.size()) << "the wall hides some of the crowd";
        EXPECT_EQ(SeenBehind(view), 0u);
    }
}
