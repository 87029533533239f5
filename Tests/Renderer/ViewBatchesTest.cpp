// Base batches of views on a real device: visible static models become grouped batches of their scene passes,
// techniques are chosen by quality and distance, and materials ask their render targets to be updated.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Technique.h>

#include <map>

using namespace MorvekTest;

namespace
{

// Each test starts from SetUpViews(0) from ViewTestSupport.h.
class ViewBatchesTest : public ViewFixture
{
protected:
    void SetUp() override { SetUpViews(0); }
};

}

TEST_F(ViewBatchesTest, VisibleModelsBecomeGroupedBaseBatches)
{
    ShowScene();
    SharedPtr<Material> red(new Material(context_));
    SharedPtr<Material> blue(new Material(context_));
    Material* glass = cache_->GetResource<Material>("Materials/NoTextureAlpha.xml");
    ASSERT_NE(glass, nullptr);
    // Five red models in a row at x from -2 to 2, all at depth 10.
    for (int i = 0; i < 5; ++i)
        AddModel(Vector3((float)i - 2.0f, 0.0f, 10.0f), red);
    for (int i = 0; i < 2; ++i)
        AddModel(Vector3((float)i, 2.0f, 12.0f), blue);
    StaticModel* single = AddModel(Vector3(0.0f, -2.0f, 12.0f), nullptr);
    for (int i = 0; i < 3; ++i)
        AddModel(Vector3((float)i, -1.0f, 8.0f), glass);
    // Out of view: no batches.
    AddModel(Vector3(0.0f, 0.0f, -50.0f), red);

    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    // The 11 geometries are 5 red, 2 blue, 1 without a material and 3 glass; the model at z -50 is
    // not counted.
    EXPECT_EQ(view->GetGeometries().Size(), 11u);

    // Opaque models of one material and geometry share a group; a group reaching the minimum instance count
    // draws instanced, a single one does not.
    BatchQueue* base = view->GetBatchQueue("base");
    ASSERT_NE(base, nullptr);
    // Every opaque base batch lands in a group, and none is left as a loose batch.
    EXPECT_TRUE(base->batches_.Empty());
    // The three groups are red, blue and the default material; glass draws only in the alpha
    // queue.
    ASSERT_EQ(base->batchGroups_.Size(), 3u);
    // Keying by material finds each group whatever order batchGroups_ iterates in.
    std::map<Material*, const BatchGroup*> groups;
    for (auto it = base->batchGroups_.Begin(); it != base->batchGroups_.End(); ++it)
        groups[it->second_.material] = &it->second_;
    ASSERT_EQ(groups.count(red), 1u);
    EXPECT_EQ(groups[red]->instances.Size(), 5u);
    EXPECT_EQ(groups[red]->geometryType, GEOMETRY_INSTANCED);
    EXPECT_EQ(groups[blue]->instances.Size(), 2u);
    // Two instances are already drawn instanced, so the minimum instance count is at most two.
    EXPECT_EQ(groups[blue]->geometryType, GEOMETRY_INSTANCED);
    // Without a material the default one draws it.
    Material* defaultMaterial = renderer_->GetDefaultMaterial();
    ASSERT_EQ(groups.count(defaultMaterial), 1u);
    EXPECT_EQ(groups[defaultMaterial]->instances.Size(), 1u);
    EXPECT_EQ(groups[defaultMaterial]->geometryType, GEOMETRY_STATIC);
    // The instance points at the node's world transform rather than holding a copy of it.
    EXPECT_EQ(groups[defaultMaterial]->instances[0].worldTransform, &single->GetNode()->GetWorldTransform());
    for (const auto& entry : groups)
    {
        const BatchGroup* group = entry.second;
        EXPECT_TRUE(group->isBase);
        EXPECT_EQ(group->camera, camera_);
        EXPECT_EQ(group->zone, renderer_->GetDefaultZone());
        EXPECT_EQ(group->lightQueue, nullptr);
        EXPECT_EQ(group->lightMask, 0xffu);
        ASSERT_NE(group->pass, nullptr);
        EXPECT_EQ(group->pass->GetType(), StringHash("base"));
    }

    // Alpha is sorted back to front and never instanced: one batch per model.
    BatchQueue* alpha = view->GetBatchQueue("alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_TRUE(alpha->batchGroups_.Empty());
    EXPECT_EQ(alpha->batches_.Size(), 3u);
    for (const Batch& batch : alpha->batches_)
        EXPECT_EQ(batch.material, glass);

    // The next frame rebuilds the queues from scratch.
    Frame();
    view = renderer_->GetView(0);
    EXPECT_EQ(view->GetBatchQueue("base")->batchGroups_.Size(), 3u);
    // If queues built up from frame to frame, these counts would double to 6; they stay at 3.
    EXPECT_EQ(view->GetBatchQueue("alpha")->batches_.Size(), 3u);
}

TEST_F(ViewBatchesTest, TechniqueByQualityAndDistance)
{
    ShowScene();
    TestBox* box = AddBox(Vector3(0.0f, 0.0f, 20.0f));
    Frame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    // A positive distance is needed so that the halved and doubled values below fall on both sides
    // of it.
    const float lodDistance = box->GetLodDistance();
    ASSERT_GT(lodDistance, 0.0f);

    SharedPtr<Technique> a(new Technique(context_));
    SharedPtr<Technique> b(new Technique(context_));
    SharedPtr<Technique> c(new Technique(context_));
    struct Entry
    {
        Technique* technique;
        int quality;
        float lodDistance;
    };
    struct Case
    {
        const char* name;
        std::vector<Entry> entries;
        Technique* expected;
    };
    // An entry qualifies when its quality is within the view's and its distance does not exceed
    // the drawable's. For example, a at 2×lodDistance is skipped and b is chosen, while a at
    // 0.5×lodDistance is chosen. A single entry is returned without these checks, even when it is
    // null.
    const Case cases[] = {
        {"the only entry, whatever its limits", {{a, QUALITY_MAX, 1e9f}}, a},
        {"a missing only entry", {{nullptr, QUALITY_LOW, 0.0f}}, nullptr},
        {"first within quality", {{a, QUALITY_HIGH, 0.0f}, {b, QUALITY_LOW, 0.0f}}, a},
        {"above the view's quality", {{a, QUALITY_MAX, 0.0f}, {b, QUALITY_LOW, 0.0f}}, b},
        {"beyond the drawable's distance", {{a, QUALITY_LOW, lodDistance * 2.0f}, {b, QUALITY_LOW, 0.0f}}, b},
        {"within the drawable's distance", {{a, QUALITY_LOW, lodDistance * 0.5f}, {b, QUALITY_LOW, 0.0f}}, a},
        {"none qualifies: the last", {{a, QUALITY_MAX, 0.0f}, {b, QUALITY_MAX, 0.0f}, {c, QUALITY_MAX, 0.0f}}, c},
        {"missing techniques are passed over", {{nullptr, QUALITY_LOW, 0.0f}, {c, QUALITY_LOW, 0.0f}}, c},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // A fresh material for each case keeps techniques from an earlier case from being left
        // behind.
        SharedPtr<Material> material(new Material(context_));
        material->SetNumTechniques((unsigned)test.entries.size());
        for (unsigned i = 0; i < test.entries.size(); ++i)
            material->SetTechnique(i, test.entries[i].technique, test.entries[i].quality, test.entries[i].lodDistance);
        EXPECT_EQ(view->SelectTechnique(box, material), test.expected);
    }
    // Without a material: the default material's first technique.
    EXPECT_EQ(view->SelectTechnique(box, nullptr), renderer_->GetDefaultMaterial()->GetTechnique(0));

    // A camera asking for low material quality lowers the choice.
    SharedPtr<Material> material(new Material(context_));
    material->SetNumTechniques(2);
    material->SetTechnique(0, a, QUALITY_MEDIUM);
    material->SetTechnique(1, b, QUALITY_LOW);
    // a at QUALITY_MEDIUM is chosen, so the view's default quality is at least medium.
    EXPECT_EQ(view->SelectTechnique(box, material), a);
    camera_->SetViewOverrideFlags(VO_LOW_MATERIAL_QUALITY);
    // The override takes effect only in a frame, so the view is fetched again afterwards.
    Frame();
    EXPECT_EQ(renderer_->GetView(0)->SelectTechnique(box, material), b);
}

TEST_F(ViewBatchesTest, MaterialsQueueTheRenderTargetsTheySample)
{
    ShowScene();
    // A texture updated while visible, showing another view of the scene.
    SharedPtr<Texture2D> mirror(new Texture2D(context_));
    ASSERT_TRUE(mirror->SetSize(32, 32, Graphics::GetRGBAFormat(), TEXTURE_RENDERTARGET));
    RenderSurface* surface = mirror->GetRenderSurface();
    surface->SetViewport(0, new Viewport(context_, scene_, camera_));
    SharedPtr<Material> material(new Material(context_));
    material->SetTexture(TU_DIFFUSE, mirror);
    StaticModel* model = AddModel(Vector3(0.0f, 0.0f, 10.0f), material);

    Frame();
    EXPECT_EQ(renderer_->GetNumViews(), 2u) << "the mirror's view is prepared after the view that sees it";
    EXPECT_EQ(renderer_->GetView(1)->GetRenderTarget(), surface);
    // The material is stamped with the current frame number when the view that sees it prepares
    // the mirror's view.
    EXPECT_EQ(material->GetAuxViewFrameNumber(), time_->GetFrameNumber());

    // Out of sight it is not updated.
    model->GetNode()->SetPosition(Vector3(0.0f, 0.0f, -50.0f));
    Frame();
    // Only the camera's own view remains: the mirror view is not prepared this frame.
    EXPECT_EQ(renderer_->GetNumViews(), 1u);
}

TEST_F(ViewBatchesTest, VertexLightKeysIgnoreOrder)
{
    Light* a = AddLight(Vector3::ZERO, LIGHT_POINT, Color::WHITE);
    Light* b = AddLight(Vector3::ONE, LIGHT_POINT, Color::WHITE);
    PODVector<Light*> ab;
    ab.Push(a);
    ab.Push(b);
    PODVector<Light*> ba;
    ba.Push(b);
    ba.Push(a);
    EXPECT_EQ(View::VertexLightKey(ab), View::VertexLightKey(ba));
    // A single light and a pair containing it must give different keys.
    EXPECT_NE(View::VertexLightKey(ab), View::VertexLightKey(PODVector<Light*>{a}));
    EXPECT_EQ(View::VertexLightKey(PODVector<Light*>()), 0u);
}

// Lights at equal strides in memory: {L1, L4} and {L2, L3} have equal address sums, yet are different sets.
// The lists are only compared and hashed, never read through.
TEST_F(ViewBatchesTest, VertexLightSetsWithEqualAddressSumsGetQueuesOfTheirOwn)
{
    // The View is built directly, without a frame, because queues are acquired and looked up by
    // hand here.
    SharedPtr<View> view(new View(context_));
    const auto fake = [](std::uintptr_t address) { return reinterpret_cast<Light*>(address); };
    // With this stride, l1 + l4 and l2 + l3 both equal 2×0x100000 + 5×0x400.
    const std::uintptr_t stride = 0x400;
    Light* l1 = fake(0x100000 + stride);
    Light* l2 = fake(0x100000 + 2 * stride);
    Light* l3 = fake(0x100000 + 3 * stride);
    Light* l4 = fake(0x100000 + 4 * stride);
    PODVector<Light*> outer;
    outer.Push(l4);
    // The lights are pushed in descending address order, to show that the stored list gets sorted.
    outer.Push(l1);
    PODVector<Light*> inner;
    inner.Push(l2);
    inner.Push(l3);

    LightBatchQueue* outerQueue = view->AcquireVertexLightQueue(outer);
    LightBatchQueue* innerQueue = view->AcquireVertexLightQueue(inner);
    ASSERT_NE(outerQueue, nullptr);
    ASSERT_NE(innerQueue, nullptr);
    EXPECT_NE(outerQueue, innerQueue);
    // Two queues exist although the address sums are equal, so a lookup must compare the full
    // light lists.
    EXPECT_EQ(view->GetNumVertexLightQueues(), 2u);
    EXPECT_EQ(outerQueue->vertexLights.Size(), 2u);
    // The stored list is in ascending address order: l1 comes before l4 even though l4 was pushed
    // first.
    EXPECT_TRUE(outerQueue->vertexLights == (PODVector<Light*>{l1, l4}));
    EXPECT_TRUE(innerQueue->vertexLights == (PODVector<Light*>{l2, l3}));

    // The same set in another order finds its queue again.
    PODVector<Light*> again;
    again.Push(l1);
    again.Push(l4);
    EXPECT_EQ(view->AcquireVertexLightQueue(again), outerQueue);
    EXPECT_EQ(view->GetVertexLightQueue(inner), innerQueue);
    EXPECT_EQ(view->GetNumVertexLightQueues(), 2u);
    PODVector<Light*> other;
    other.Push(l1);
    other.Push(l2);
    // GetVertexLightQueue only looks a set up and never creates one, so an unknown set gives
    // nullptr.
    EXPECT_EQ(view->GetVertexLightQueue(other), nullptr);
}
