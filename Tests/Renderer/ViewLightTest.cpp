// Light examination and light queues of views on a real device: what each kind of light reaches, per-vertex
// lights and light limits, lit base, additive and lit alpha batches, and the examination on worker threads.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/XMLFile.h>

#include <set>

using namespace MorvekTest;

namespace
{

/// Every batch of a queue, grouped or not.
std::vector<const Batch*> BatchesOf(const BatchQueue& queue)
{
    // Grouped batches come first, then ungrouped ones. The result holds pointers into the queue's
    // own containers, so read it before the queue changes.
    std::vector<const Batch*> result;
    for (auto it = queue.batchGroups_.Begin(); it != queue.batchGroups_.End(); ++it)
        result.push_back(&it->second_);
    for (const Batch& batch : queue.batches_)
        result.push_back(&batch);
    return result;
}

/// Batches of a queue drawing a drawable's first world transform.
unsigned CountFor(const BatchQueue& queue, Drawable* drawable)
{
    // A batch belongs to the drawable only if it points at this exact node's world transform, so a
    // copy of the same matrix would not count. Each instance of a group counts on its own, so an
    // instanced drawable drawn twice gives 2.
    const Matrix3x4* transform = &drawable->GetNode()->GetWorldTransform();
    unsigned count = 0;
    for (auto it = queue.batchGroups_.Begin(); it != queue.batchGroups_.End(); ++it)
    {
        for (const BatchInstance& instance : it->second_.instances)
            count += instance.worldTransform == transform;
    }
    for (const Batch& batch : queue.batches_)
        count += batch.worldTransform == transform;
    return count;
}

// Returns the first record for the light. If there is none, the test gets a non-fatal failure and
// an empty set, which also fails any comparison with a non-empty one.
std::set<Drawable*> LitBy(View* view, Light* light)
{
    for (const LightQueryRecord& query : view->GetLightQueryResults())
    {
        if (query.light == light)
            return std::set<Drawable*>(query.litGeometries.Begin(), query.litGeometries.End());
    }
    ADD_FAILURE() << "no record of the light";
    return {};
}

// Adds to the view fixture a forward path whose lit base setting the test chooses, and a lookup of
// a light's queue in a view.
class ViewLightFixture : public ViewFixture
{
protected:
    /// The forward path with lit base batches on or off.
    void ShowForward(bool useLitBase)
    {
        // The viewport gets the path only after the flag is set on the loaded copy, so the first
        // frame already draws with the chosen setting.
        Viewport* viewport = ShowScene();
        SharedPtr<RenderPath> path(new RenderPath());
        ASSERT_TRUE(path->Load(cache_->GetResource<XMLFile>("RenderPaths/Forward.xml")));
        // Every forward-lights command in the file gets the same setting. A path without such a
        // command loads unchanged.
        for (unsigned i = 0; i < path->GetNumCommands(); ++i)
        {
            if (path->GetCommand(i)->type_ == CMD_FORWARDLIGHTS)
                path->GetCommand(i)->useLitBase_ = useLitBase;
        }
        viewport->SetRenderPath(path);
    }

    // Returns the address of the queue inside the view's list. Returns nullptr for a light that
    // has no queue, such as a per-vertex light or one that lights nothing.
    const LightBatchQueue* QueueOf(View* view, Light* light)
    {
        for (const LightBatchQueue& queue : view->GetLightQueues())
        {
            if (queue.light == light)
                return &queue;
        }
        return nullptr;
    }
};

class ViewLightTest : public ViewLightFixture
{
protected:
    // No worker threads here. The threaded fixture asks for three, and the examination test checks
    // that number on the work queue.
    void SetUp() override { SetUpViews(0); }
};

class ViewLightThreaded : public ViewLightFixture
{
protected:
    void SetUp() override { SetUpViews(3); }
};

}

TEST_F(ViewLightTest, EachKindOfLightReachesWhatItShould)
{
    ShowScene();
    TestBox* near = AddBox(Vector3(-3.0f, 0.0f, 10.0f));
    TestBox* middle = AddBox(Vector3(0.0f, 0.0f, 10.0f));
    TestBox* far = AddBox(Vector3(3.0f, 0.0f, 10.0f));
    TestBox* masked = AddBox(Vector3(0.0f, 3.0f, 10.0f));
    // Bit 0 is cleared here. The odd light below has only bit 0 set, so the AND of the two masks
    // is 0.
    masked->SetLightMask(0xfffffffeu);
    TestBox* zoned = AddBox(Vector3(0.0f, -3.0f, 10.0f));
    // The zone's mask is also missing bit 0, so the box inside it loses the odd light through its
    // zone rather than through its own mask.
    Zone* zone = AddZone(Vector3(0.0f, -3.0f, 10.0f), 1.0f, 1);
    zone->SetLightMask(0xfffffffeu);
    // Out of view: reached by the point light but not visible.
    TestBox* hidden = AddBox(Vector3(-8.0f, 0.0f, 10.0f));

    Light* directional = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    // A narrow spot along the view axis onto the middle box only.
    Light* spot = AddLight(Vector3(0.0f, 0.0f, 4.0f), LIGHT_SPOT, Color::WHITE, 20.0f);
    spot->SetFov(10.0f);
    // A point light left of the near box, reaching it and the hidden one.
    Light* point = AddLight(Vector3(-6.0f, 0.0f, 10.0f), LIGHT_POINT, Color::WHITE, 2.6f);
    // A light of one mask bit, which the masked box and the box in the masking zone lack.
    Light* odd = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    odd->SetLightMask(1);

    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    // One record for each of the four lights. A light's record is kept even when it reaches only
    // the hidden box, which lies outside the view.
    ASSERT_EQ(view->GetLightQueryResults().Size(), 4u);
    EXPECT_EQ(zoned->GetZone(), zone);

    EXPECT_EQ(LitBy(view, directional), (std::set<Drawable*>{near, middle, far, masked, zoned}));
    EXPECT_EQ(LitBy(view, odd), (std::set<Drawable*>{near, middle, far}));
    EXPECT_EQ(LitBy(view, spot), (std::set<Drawable*>{middle}));
    EXPECT_EQ(LitBy(view, point), (std::set<Drawable*>{near}));
    // No light casts shadows here, so no record has shadow splits.
    for (const LightQueryRecord& query : view->GetLightQueryResults())
        EXPECT_EQ(query.numSplits, 0u);

    // Test boxes have no batches: the lit ones are still given their lights, and every light with lit geometry
    // has its queue.
    EXPECT_EQ(view->GetLightQueues().Size(), 4u);
    EXPECT_EQ(directional->GetLightQueue(), QueueOf(view, directional));
    EXPECT_EQ(spot->GetLightQueue(), QueueOf(view, spot));
    // Middle box: directional, odd and spot, so 3. Near box: directional, odd and point, so 3. The
    // masked box keeps only the directional light.
    EXPECT_EQ(middle->GetLights().Size(), 3u);
    EXPECT_EQ(near->GetLights().Size(), 3u);
    EXPECT_EQ(masked->GetLights().Size(), 1u);
    EXPECT_TRUE(hidden->GetLights().Empty());
    EXPECT_FALSE(hidden->IsInView(view->GetFrameInfo()));
}

TEST_F(ViewLightTest, FirstLightReplacesTheBasePass)
{
    struct Case
    {
        bool useLitBase;
        unsigned litBase;
        unsigned lit;
        unsigned base;
    };
    // With lit base on, the one light's lit base batch takes the place of the base batch (1, 0,
    // 0). With it off, the base batch stays and the light adds a batch of its own (0, 1, 1).
    for (const Case& test : {Case{true, 1, 0, 0}, Case{false, 0, 1, 1}})
    {
        SCOPED_TRACE(test.useLitBase);
        ShowForward(test.useLitBase);
        StaticModel* box = AddModel(Vector3(0.0f, 0.0f, 10.0f));
        Light* light = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
        Frame();
        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);
        const LightBatchQueue* queue = QueueOf(view, light);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(CountFor(queue->litBaseBatches, box), test.litBase);
        EXPECT_EQ(CountFor(queue->litBatches, box), test.lit);
        EXPECT_EQ(CountFor(*view->GetBatchQueue("base"), box), test.base);
        // The flags are nonzero only when a lit base batch replaced the base pass for this
        // drawable.
        EXPECT_EQ(box->GetBasePassFlags(), test.litBase ? 1u : 0u);
        for (const Batch* batch : BatchesOf(queue->litBaseBatches))
        {
            EXPECT_TRUE(batch->isBase);
            EXPECT_EQ(batch->pass->GetType(), StringHash("litbase"));
            EXPECT_EQ(batch->lightQueue, queue);
            EXPECT_EQ(batch->camera, camera_);
            EXPECT_NE(batch->vertexShader, nullptr);
            EXPECT_NE(batch->pixelShader, nullptr);
        }
        for (const Batch* batch : BatchesOf(queue->litBatches))
        {
            EXPECT_FALSE(batch->isBase);
            EXPECT_EQ(batch->pass->GetType(), StringHash("light"));
            EXPECT_NE(batch->pixelShader, nullptr);
        }
        // Both nodes are removed so that the next case starts from an empty scene. The next
        // ShowForward call shows the scene again with a new path.
        box->GetNode()->Remove();
        light->GetNode()->Remove();
    }
}

TEST_F(ViewLightTest, LitBaseOnlyForAFirstPositiveLightOnPlainAmbient)
{
    ShowForward(true);
    // Two lights: the first (nearest) takes the lit base pass, the second adds.
    StaticModel* twice = AddModel(Vector3(0.0f, 0.0f, 10.0f));
    // The near light is 2 units from the box and the far light 2.5. The test reads the first light
    // from the box, so it does not depend on how the renderer orders the two.
    Light* nearLight = AddLight(Vector3(0.0f, 0.0f, 8.0f), LIGHT_POINT, Color::WHITE, 5.0f);
    Light* farLight = AddLight(Vector3(0.0f, 0.0f, 12.5f), LIGHT_POINT, Color::WHITE, 5.0f);
    // A negative light never replaces the base pass.
    StaticModel* darkened = AddModel(Vector3(8.0f, 0.0f, 20.0f));
    // The darkened box, at x = 8, is lit by this light alone. So its only light is negative, and
    // the base batch must stay.
    Light* negative = AddLight(Vector3(8.0f, 0.0f, 18.0f), LIGHT_POINT, Color::WHITE, 5.0f);
    negative->SetBrightness(-1.0f);
    // A zone with an ambient gradient neither.
    StaticModel* graded = AddModel(Vector3(-8.0f, 0.0f, 20.0f));
    Zone* zone = AddZone(Vector3(-8.0f, 0.0f, 20.0f), 3.0f, 1);
    zone->SetAmbientGradient(true);
    // The gradient runs along the zone's z axis, from the zone at its near side.
    Zone* before = AddZone(Vector3(-8.0f, 0.0f, 15.0f), 3.0f, 0);
    before->SetAmbientColor(Color(0.5f, 0.0f, 0.0f));
    Light* gradedLight = AddLight(Vector3(-8.0f, 0.0f, 18.0f), LIGHT_POINT, Color::WHITE, 5.0f);

    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    for (Light* light : {nearLight, farLight, negative, gradedLight})
        ASSERT_NE(QueueOf(view, light), nullptr);
    ASSERT_EQ(twice->GetLights().Size(), 2u);
    Light* first = twice->GetFirstLight();
    Light* second = first == nearLight ? farLight : nearLight;
    EXPECT_EQ(CountFor(QueueOf(view, first)->litBaseBatches, twice), 1u);
    EXPECT_EQ(CountFor(QueueOf(view, second)->litBatches, twice), 1u);
    EXPECT_EQ(CountFor(QueueOf(view, second)->litBaseBatches, twice), 0u);
    EXPECT_EQ(CountFor(*view->GetBatchQueue("base"), twice), 0u);

    EXPECT_EQ(CountFor(QueueOf(view, negative)->litBaseBatches, darkened), 0u);
    EXPECT_EQ(CountFor(QueueOf(view, negative)->litBatches, darkened), 1u);
    EXPECT_EQ(CountFor(*view->GetBatchQueue("base"), darkened), 1u);

    ASSERT_EQ(graded->GetZone(), zone);
    // This checks the premise: without a real gradient the lit base rule would not be tested, so
    // an equal start and end colour fails the test.
    if (zone->GetAmbientStartColor() != zone->GetAmbientEndColor())
    {
        EXPECT_EQ(CountFor(QueueOf(view, gradedLight)->litBaseBatches, graded), 0u);
        EXPECT_EQ(CountFor(QueueOf(view, gradedLight)->litBatches, graded), 1u);
    }
    else
        ADD_FAILURE() << "the zone before should make a gradient";
}

TEST_F(ViewLightTest, PerVertexLightsJoinTheBasePass)
{
    ShowForward(true);
    StaticModel* box = AddModel(Vector3(0.0f, 0.0f, 10.0f));
    Light* light = AddLight(Vector3(0.0f, 0.0f, 8.0f), LIGHT_POINT, Color::WHITE, 5.0f);
    light->SetPerVertex(true);
    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    // Per-vertex lights are folded into the base batch, so they get no light queue, and the
    // light's own queue pointer stays null.
    EXPECT_TRUE(view->GetLightQueues().Empty()) << "a per-vertex light has no light queue";
    EXPECT_EQ(light->GetLightQueue(), nullptr);
    ASSERT_EQ(box->GetVertexLights().Size(), 1u);
    EXPECT_EQ(box->GetVertexLights()[0], light);
    const std::vector<const Batch*> base = BatchesOf(*view->GetBatchQueue("base"));
    ASSERT_EQ(base.size(), 1u);
    ASSERT_NE(base[0]->lightQueue, nullptr);
    // The base batch's light queue carries no per-pixel light, only the list of vertex lights.
    EXPECT_EQ(base[0]->lightQueue->light, nullptr);
    ASSERT_EQ(base[0]->lightQueue->vertexLights.Size(), 1u);
    EXPECT_EQ(base[0]->lightQueue->vertexLights[0], light);
}

TEST_F(ViewLightTest, LightsBeyondTheLimitBecomeVertexLights)
{
    ShowForward(true);
    StaticModel* box = AddModel(Vector3(0.0f, 0.0f, 10.0f));
    // With one per-pixel light allowed, the strongest light (1 unit away, white) stays per-pixel.
    // The five dimmer lights, 4 units away, drop to vertex lights.
    box->SetMaxLights(1);
    Light* strongest = AddLight(Vector3(0.0f, 0.0f, 9.0f), LIGHT_POINT, Color::WHITE, 5.0f);
    std::vector<Light*> weaker;
    for (int i = 0; i < 5; ++i)
        weaker.push_back(AddLight(Vector3(0.0f, 0.0f, 6.0f), LIGHT_POINT, Color(0.2f, 0.2f, 0.2f), 5.0f));
    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    // Every per-pixel light that lights something still has a queue, even the five that become
    // vertex lights on this box.
    EXPECT_EQ(view->GetLightQueues().Size(), 6u);
    ASSERT_EQ(box->GetLights().Size(), 1u);
    EXPECT_EQ(box->GetLights()[0], strongest);
    // Five become vertex lights, of which the base pass takes four.
    EXPECT_EQ(box->GetVertexLights().Size(), 4u);
    unsigned lit = 0;
    for (const LightBatchQueue& queue : view->GetLightQueues())
        lit += CountFor(queue.litBaseBatches, box) + CountFor(queue.litBatches, box);
    // Only the strongest light draws the box per pixel: one batch across all six queues.
    EXPECT_EQ(lit, 1u);
    // With vertex lights the per-pixel light adds instead of replacing the base pass.
    EXPECT_EQ(CountFor(QueueOf(view, strongest)->litBatches, box), 1u);
    const std::vector<const Batch*> base = BatchesOf(*view->GetBatchQueue("base"));
    ASSERT_EQ(base.size(), 1u);
    ASSERT_NE(base[0]->lightQueue, nullptr);
    EXPECT_EQ(base[0]->lightQueue->vertexLights.Size(), 4u);
}

TEST_F(ViewLightTest, LitAlphaBatchesJoinTheAlphaQueue)
{
    ShowForward(true);
    // With an alpha material, the light's pass lands in the alpha queue, so that it is drawn in
    // the same back-to-front order as the surface.
    Material* glass = cache_->GetResource<Material>("Materials/NoTextureAlpha.xml");
    ASSERT_NE(glass, nullptr);
    StaticModel* box = AddModel(Vector3(0.0f, 0.0f, 10.0f), glass);
    Light* light = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    const LightBatchQueue* queue = QueueOf(view, light);
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(queue->litBaseBatches.IsEmpty());
    EXPECT_TRUE(queue->litBatches.IsEmpty());
    BatchQueue* alpha = view->GetBatchQueue("alpha");
    EXPECT_TRUE(alpha->batchGroups_.Empty()) << "never instanced";
    // Two batches: the alpha pass and the light's litalpha pass, both on the same transform.
    ASSERT_EQ(alpha->batches_.Size(), 2u);
    unsigned litAlpha = 0;
    for (const Batch& batch : alpha->batches_)
    {
        EXPECT_EQ(batch.worldTransform, &box->GetNode()->GetWorldTransform());
        if (batch.pass->GetType() == StringHash("litalpha"))
        {
            ++litAlpha;
            EXPECT_EQ(batch.lightQueue, queue);
            EXPECT_FALSE(batch.isBase);
        }
    }
    EXPECT_EQ(litAlpha, 1u);
}

TEST_F(ViewLightThreaded, ExaminationOnWorkerThreadsMatchesBruteForce)
{
    ASSERT_EQ(queue_->GetNumThreads(), 3u);
    // The crowd has 1500 drawables, enough that the examination is split over the three worker
    // threads.
    BuildCrowd(1500);
    // Masks the lights must respect.
    for (unsigned i = 0; i < drawables_.size(); i += 11)
        drawables_[i]->SetLightMask(0xfffffff0u);
    for (Drawable* drawable : drawables_)
    {
        if (drawable->GetDrawableFlags() & DRAWABLE_LIGHT)
            drawable->SetLightMask(drawable->GetID() % 2 ? 0xffu : 0x0fu);
    }
    ShowScene();
    for (unsigned frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        // The camera turns 50 degrees each frame, so each frame examines a different set of
        // visible lights and geometries.
        cameraNode_->SetRotation(Quaternion(0.0f, 50.0f * frame, 0.0f));
        Frame();
        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);
        // The records line up index by index with the view's lights, which the loop below relies
        // on.
        ASSERT_EQ(view->GetLightQueryResults().Size(), view->GetLights().Size());
        unsigned perPixelWithGeometry = 0;
        for (unsigned i = 0; i < view->GetLights().Size(); ++i)
        {
            const LightQueryRecord& query = view->GetLightQueryResults()[i];
            Light* light = view->GetLights()[i];
            ASSERT_EQ(query.light, light);
            std::set<Drawable*> expected;
            const Vector3 position = light->GetNode()->GetWorldPosition();
            const Sphere sphere(position, light->GetRange());
            const Frustum frustum = light->GetFrustum();
            // The brute-force reference: the masks must share a bit; a point light also needs its
            // range sphere to touch the box, and a spot light its frustum. A directional light
            // reaches everything its mask allows.
            for (Drawable* drawable : view->GetGeometries())
            {
                if (!(drawable->GetLightMask() & light->GetLightMask()))
                    continue;
                const BoundingBox& box = drawable->GetWorldBoundingBox();
                if (light->GetLightType() == LIGHT_POINT && sphere.IsInsideCoarse(box) == OUTSIDE)
                    continue;
                if (light->GetLightType() == LIGHT_SPOT && frustum.IsInsideFast(box) == OUTSIDE)
                    continue;
                expected.insert(drawable);
            }
            const std::set<Drawable*> found(query.litGeometries.Begin(), query.litGeometries.End());
            // A drawable listed twice would shrink the set below the list's size.
            EXPECT_EQ(found.size(), query.litGeometries.Size()) << "a geometry listed twice";
            EXPECT_TRUE(found == expected) << i << ": " << found.size() << " found, " << expected.size();
            if (!light->GetPerVertex() && !expected.empty())
                ++perPixelWithGeometry;
            // Vertex lights are trimmed to the four most important; per-pixel ones are all kept.
            if (!light->GetPerVertex())
            {
                for (Drawable* drawable : query.litGeometries)
                    EXPECT_TRUE(drawable->GetLights().Contains(light));
            }
        }
        // Only per-pixel lights that reach geometry get queues. Per-vertex lights and lights that
        // reach nothing add none.
        EXPECT_EQ(view->GetLightQueues().Size(), perPixelWithGeometry);
        EXPECT_GT(perPixelWithGeometry, 0u);
    }
}

TEST_F(ViewLightTest, WhatTheLightsSetIsResetInTheFrameAfterTheyGo)
{
    // Lit, unlit and lit again: per-pixel and vertex lights, the first light and the lit base pass flags follow.
    struct Case
    {
        unsigned maxLights;
        unsigned numLights;
        unsigned vertexLights;
        unsigned basePassFlags;
        unsigned baseBatches;
    };
    // With a maxLights of 0 and one light, the single light uses lit base. With a maxLights of 1
    // and three lights, the two weaker ones become vertex lights and the base batch stays.
    const Case cases[] = {
        {0, 1, 0, 1, 0}, // the light's lit base pass replaces the base pass
        {1, 3, 2, 0, 1}, // with vertex lights the base pass stays
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.numLights);
        ShowForward(true);
        StaticModel* box = AddModel(Vector3(0.0f, 0.0f, 10.0f));
        box->SetMaxLights(test.maxLights);
        std::vector<Light*> lights;
        lights.push_back(AddLight(Vector3(0.0f, 0.0f, 9.0f), LIGHT_POINT, Color::WHITE, 5.0f));
        while (lights.size() < test.numLights)
            lights.push_back(AddLight(Vector3(0.0f, 0.0f, 6.0f), LIGHT_POINT, Color(0.2f, 0.2f, 0.2f), 5.0f));
        // Going lit, unlit and lit again twice shows that values a light set in one frame are
        // cleared in the frame after it is disabled, and set again when it returns.
        for (const bool lit : {true, false, true, false})
        {
            SCOPED_TRACE(lit);
            for (Light* light : lights)
                light->SetEnabled(lit);
            Frame();
            View* view = renderer_->GetView(0);
            ASSERT_NE(view, nullptr);
            EXPECT_EQ(box->GetLights().Size(), lit ? 1u : 0u);
            EXPECT_EQ(box->GetVertexLights().Size(), lit ? test.vertexLights : 0u);
            EXPECT_EQ(box->GetFirstLight(), lit ? lights[0] : nullptr);
            EXPECT_EQ(box->GetBasePassFlags(), lit ? test.basePassFlags : 0u);
            // With every light disabled, the box always falls back to exactly one plain base
            // batch.
            EXPECT_EQ(CountFor(*view->GetBatchQueue("base"), box), lit ? test.baseBatches : 1u);
        }
        // Removing the nodes keeps the next case's box and lights apart from this one's.
        box->GetNode()->Remove();
        for (Light* light : lights)
            light->GetNode()->Remove();
    }
}
