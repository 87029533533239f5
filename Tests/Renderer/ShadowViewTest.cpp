// How a view places shadow cameras and gathers casters: cascades along the view's depth, point light faces,
// the rectangles of the shadow map, fitting and snapping, and the splits a light queue gets.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Technique.h>

#include <GL/glew.h>

#include <cmath>
#include <vector>

using namespace MorvekTest;

namespace
{

/// A camera at the origin looking along +Z, far clip 150, and a view of it prepared for one frame.
class ShadowViewTest : public ViewFixture
{
protected:
    void SetUp() override { SetUpViews(0); }

    View* PrepareView()
    {
        if (!renderer_->GetViewport(0))
            ShowScene();
        Frame();
        return renderer_->GetView(0);
    }

    TestBox* AddCaster(const Vector3& position, float size = 1.0f)
    {
        TestBox* box = AddBox(position, size);
        box->SetCastShadows(true);
        return box;
    }

    /// A box model drawn with an untextured material.
    StaticModel* AddPlainModel(const Vector3& position, const Vector3& scale = Vector3::ONE)
    {
        if (!plainMaterial_)
        {
            plainMaterial_ = new Material(context_);
            plainMaterial_->SetTechnique(0, cache_->GetResource<Technique>("Techniques/NoTexture.xml"));
        }
        return AddModel(position, plainMaterial_, scale);
    }

    /// Every drawable of the scene as caster candidates.
    PODVector<Drawable*> Candidates() const
    {
        PODVector<Drawable*> candidates;
        for (Drawable* drawable : drawables_)
        {
            if (drawable->GetDrawableFlags() & DRAWABLE_GEOMETRY)
                candidates.Push(drawable);
        }
        return candidates;
    }

    static std::vector<Drawable*> SplitCasters(const LightQueryRecord& query, unsigned split)
    {
        std::vector<Drawable*> casters;
        for (unsigned i = query.shadowCasterBegin[split]; i < query.shadowCasterEnd[split]; ++i)
            casters.push_back(query.shadowCasters[i]);
        return casters;
    }

    SharedPtr<Material> plainMaterial_;
};

}

TEST_F(ShadowViewTest, ShadowMapRectanglesSplitTheMapByLightKind)
{
    SharedPtr<Texture2D> square(new Texture2D(context_));
    ASSERT_TRUE(square->SetSize(1024, 1024, graphics_->GetShadowMapFormat(), TEXTURE_DEPTHSTENCIL));
    SharedPtr<Texture2D> cube(new Texture2D(context_));
    ASSERT_TRUE(cube->SetSize(512, 768, graphics_->GetShadowMapFormat(), TEXTURE_DEPTHSTENCIL));
    Light* sun = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    Light* spot = AddLight(Vector3::ZERO, LIGHT_SPOT, Color::WHITE);
    Light* point = AddLight(Vector3::ZERO, LIGHT_POINT, Color::WHITE);

    struct Case
    {
        Light* light;
        Vector4 splits;
        Texture2D* map;
        unsigned split;
        IntRect rect;
    };
    const Case cases[] = {
        {sun, Vector4(100, 0, 0, 0), square, 0, IntRect(0, 0, 1024, 1024)},
        {sun, Vector4(10, 100, 0, 0), square, 1, IntRect(512, 0, 1024, 1024)},
        {sun, Vector4(10, 50, 100, 0), square, 2, IntRect(0, 512, 512, 1024)},
        {sun, Vector4(10, 50, 100, 200), square, 3, IntRect(512, 512, 1024, 1024)},
        {sun, Vector4(10, 50, 100, 200), square, 1, IntRect(512, 0, 1024, 512)},
        {spot, Vector4::ZERO, square, 0, IntRect(0, 0, 1024, 1024)},
        {point, Vector4::ZERO, cube, 0, IntRect(0, 0, 256, 256)},
        {point, Vector4::ZERO, cube, 3, IntRect(256, 256, 512, 512)},
        {point, Vector4::ZERO, cube, 5, IntRect(256, 512, 512, 768)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.split);
        if (c.light == sun)
            sun->SetShadowCascade(CascadeParameters(c.splits.x, c.splits.y, c.splits.z, c.splits.w, 0.8f));
        EXPECT_EQ(View::ShadowMapRect(c.light, c.split, c.map), c.rect);
    }
    EXPECT_EQ(View::ShadowMapRect(spot, 0, nullptr), IntRect::ZERO);
}

TEST_F(ShadowViewTest, CascadesStopAtTheFarClipAndSkipDepthsWithNothingVisible)
{
    AddCaster(Vector3(0.0f, 0.0f, 5.0f));
    Light* sun = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    sun->GetNode()->SetDirection(Vector3(0.2f, -1.0f, 0.3f));
    View* view = PrepareView();
    ASSERT_TRUE(view);
    ASSERT_NEAR(view->GetMinZ(), 4.5f, 0.5f);

    // The second split already lies beyond the far clip of 150: two cascades, the second ending there.
    sun->SetShadowCascade(CascadeParameters(10.0f, 200.0f, 300.0f, 400.0f, 0.8f));
    LightQueryRecord query;
    query.light = sun;
    view->PlaceShadowCameras(query);
    ASSERT_EQ(query.numSplits, 2u);
    EXPECT_EQ(query.shadowNearSplits[0], camera_->GetNearClip());
    EXPECT_EQ(query.shadowFarSplits[0], 10.0f);
    EXPECT_EQ(query.shadowNearSplits[1], 10.0f);
    EXPECT_EQ(query.shadowFarSplits[1], 150.0f);
    EXPECT_NE(query.shadowCameras[0], query.shadowCameras[1]);
    EXPECT_TRUE(query.shadowCameras[0]->IsOrthographic());

    // The box lies between depths 4.5 and 5.5: the cascades before 4 see nothing visible and get no casters.
    sun->SetShadowCascade(CascadeParameters(2.0f, 4.0f, 100.0f, 0.0f, 0.8f));
    view->ProcessShadowCasters(query, PODVector<Drawable*>(), 0);
    ASSERT_EQ(query.numSplits, 3u);
    EXPECT_TRUE(SplitCasters(query, 0).empty());
    EXPECT_TRUE(SplitCasters(query, 1).empty());
    EXPECT_EQ(SplitCasters(query, 2), std::vector<Drawable*>{drawables_[0]});
    EXPECT_TRUE(query.shadowCasterBox[2].defined);

    // Nothing casts: the light is unshadowed.
    static_cast<TestBox*>(drawables_[0])->SetCastShadows(false);
    view->ProcessShadowCasters(query, PODVector<Drawable*>(), 0);
    EXPECT_EQ(query.numSplits, 0u);
}

TEST_F(ShadowViewTest, PointLightFacesLookingAwayFromTheViewGetNoCasters)
{
    // A point light just behind the camera: its -Z face looks away from everything the camera sees.
    TestBox* visible = AddCaster(Vector3(0.0f, 0.0f, 3.0f));
    AddCaster(Vector3(0.0f, 0.0f, -10.0f));
    Light* point = AddLight(Vector3(0.0f, 0.0f, -5.0f), LIGHT_POINT, Color::WHITE, 10.0f);
    View* view = PrepareView();
    ASSERT_TRUE(view);

    LightQueryRecord query;
    query.light = point;
    view->ProcessShadowCasters(query, Candidates(), 0);
    ASSERT_EQ(query.numSplits, 6u);
    for (unsigned face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const Camera* faceCamera = query.shadowCameras[face];
        EXPECT_EQ(faceCamera->GetFov(), 90.0f);
        EXPECT_EQ(faceCamera->GetAspectRatio(), 1.0f);
        EXPECT_FLOAT_EQ(faceCamera->GetFarClip(), 10.0f);
        EXPECT_FLOAT_EQ(faceCamera->GetNearClip(), point->GetShadowNearFarRatio() * 10.0f);
        EXPECT_EQ(faceCamera->GetNode()->GetWorldPosition(), Vector3(0.0f, 0.0f, -5.0f));
        const Vector3 directions[] = {Vector3::RIGHT, Vector3::LEFT, Vector3::UP, Vector3::DOWN, Vector3::FORWARD,
            Vector3::BACK};
        EXPECT_TRUE(faceCamera->GetNode()->GetWorldDirection().Equals(directions[face]));
        // Only the face towards the visible box has a caster.
        EXPECT_EQ(SplitCasters(query, face).size(), face == 4 ? 1u : 0u);
    }
    EXPECT_EQ(SplitCasters(query, 4), std::vector<Drawable*>{visible});
}

TEST_F(ShadowViewTest, SpotLightQueuesGetAMapAndFittedSplitsOrNoneWhenTheMapsRunOut)
{
    AddBox(Vector3(0.0f, -1.0f, 10.0f), 8.0f);
    TestBox* caster = AddCaster(Vector3(0.0f, 4.0f, 10.0f));
    Light* first = AddLight(Vector3(0.0f, 10.0f, 10.0f), LIGHT_SPOT, Color::WHITE, 20.0f);
    first->GetNode()->SetDirection(Vector3::DOWN);
    first->SetFov(60.0f);
    Light* second = AddLight(Vector3(0.5f, 10.0f, 10.0f), LIGHT_SPOT, Color::WHITE, 20.0f);
    second->GetNode()->SetDirection(Vector3::DOWN);
    second->SetFov(60.0f);
    for (Light* light : {first, second})
    {
        // Both ask for the full size, so that they compete for one map.
        FocusParameters focus = light->GetShadowFocus();
        focus.autoSize = false;
        light->SetShadowFocus(focus);
    }
    renderer_->SetReuseShadowMaps(false);
    View* view = PrepareView();
    ASSERT_TRUE(view);

    LightQueryRecord firstQuery;
    firstQuery.light = first;
    view->ProcessShadowCasters(firstQuery, Candidates(), 0);
    ASSERT_EQ(firstQuery.numSplits, 1u);
    EXPECT_EQ(SplitCasters(firstQuery, 0), std::vector<Drawable*>{caster});
    const Camera* shadowCamera = firstQuery.shadowCameras[0];
    EXPECT_EQ(shadowCamera->GetNode()->GetWorldPosition(), first->GetNode()->GetWorldPosition());
    EXPECT_FALSE(shadowCamera->IsOrthographic());
    EXPECT_EQ(shadowCamera->GetFov(), 60.0f);
    EXPECT_FLOAT_EQ(shadowCamera->GetFarClip(), 20.0f);

    LightBatchQueue firstQueue;
    firstQueue.light = first;
    view->SetupShadowSplits(firstQuery, firstQueue);
    ASSERT_TRUE(firstQueue.shadowMap);
    ASSERT_EQ(firstQueue.shadowSplits.Size(), 1u);
    const ShadowBatchQueue& split = firstQueue.shadowSplits[0];
    EXPECT_EQ(split.shadowCamera, shadowCamera);
    EXPECT_EQ(split.shadowViewport, IntRect(0, 0, firstQueue.shadowMap->GetWidth(), firstQueue.shadowMap->GetHeight()));
    // Focused on the small caster and leaving a border of two texels.
    EXPECT_GT(shadowCamera->GetZoom(), 1.0f);

    // With one map allowed and no reuse, the second light of the same size is drawn unshadowed.
    LightQueryRecord secondQuery;
    secondQuery.light = second;
    view->ProcessShadowCasters(secondQuery, Candidates(), 0);
    ASSERT_EQ(secondQuery.numSplits, 1u);
    LightBatchQueue secondQueue;
    secondQueue.light = second;
    view->SetupShadowSplits(secondQuery, secondQueue);
    EXPECT_FALSE(secondQueue.shadowMap);
    EXPECT_TRUE(secondQueue.shadowSplits.Empty());
}

TEST_F(ShadowViewTest, FittingLeavesABorderOfTexels)
{
    Light* spot = AddLight(Vector3::ZERO, LIGHT_SPOT, Color::WHITE);
    FocusParameters focus = spot->GetShadowFocus();
    focus.focus = false;
    spot->SetShadowFocus(focus);
    Light* point = AddLight(Vector3::ZERO, LIGHT_POINT, Color::WHITE);
    View* view = PrepareView();
    ASSERT_TRUE(view);

    Camera* camera = renderer_->GetShadowCamera();
    view->FitShadowCamera(camera, spot, IntRect(0, 0, 512, 512), BoundingBox());
    EXPECT_FLOAT_EQ(camera->GetZoom(), 510.0f / 512.0f);
    camera = renderer_->GetShadowCamera();
    view->FitShadowCamera(camera, point, IntRect(0, 0, 256, 256), BoundingBox());
    EXPECT_FLOAT_EQ(camera->GetZoom(), 253.0f / 256.0f);
}

TEST_F(ShadowViewTest, DirectionalCamerasSnapToWholeTexelsButNotInViewportsOfTwoTexelsOrLess)
{
    AddCaster(Vector3(0.3f, 0.0f, 7.0f), 3.0f);
    Light* sun = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    sun->GetNode()->SetDirection(Vector3(0.3f, -1.0f, 0.4f));
    View* view = PrepareView();
    ASSERT_TRUE(view);

    Camera* camera = renderer_->GetShadowCamera();
    view->PlaceDirectionalShadowCamera(camera, sun, camera_->GetNearClip(), 100.0f);
    Node* node = camera->GetNode();
    const Vector3 placed = node->GetWorldPosition();
    EXPECT_TRUE(camera->IsOrthographic());
    EXPECT_EQ(camera->GetNearClip(), 0.0f);
    // The view size is quantized: whole squares of the quantize step, at least the minimum view size.
    const float orthoSize = camera->GetOrthoSize();
    const float steps = std::sqrt(orthoSize / sun->GetShadowFocus().quantize);
    EXPECT_NEAR(steps, std::round(steps), 1e-3f);

    // Viewports of 2 texels or fewer have no texels to snap to: the camera stays where it was, and finite.
    const float halfHeight = orthoSize * 0.5f;
    const float halfWidth = camera->GetAspectRatio() * halfHeight;
    const BoundingBox centred(Vector3(-halfWidth, -halfHeight, 0.0f), Vector3(halfWidth, halfHeight, 0.0f));
    for (int width : {0, 1, 2})
    {
        SCOPED_TRACE(width);
        node->SetWorldPosition(placed);
        view->SnapDirectionalShadowCamera(camera, sun, IntRect(0, 0, width, width), centred);
        EXPECT_TRUE(node->GetWorldPosition().Equals(placed));
    }

    // A real viewport: the camera lands on a whole texel of the light's view plane.
    node->SetWorldPosition(placed);
    view->SnapDirectionalShadowCamera(camera, sun, IntRect(0, 0, 258, 258), centred);
    const Vector3 snapped = node->GetWorldRotation().Inverse() * node->GetWorldPosition();
    const float texelX = camera->GetAspectRatio() * camera->GetOrthoSize() / 256.0f;
    const float texelY = camera->GetOrthoSize() / 256.0f;
    EXPECT_NEAR(std::remainder(snapped.x, texelX), 0.0f, texelX * 1e-3f);
    EXPECT_NEAR(std::remainder(snapped.y, texelY), 0.0f, texelY * 1e-3f);
    EXPECT_LE((snapped - node->GetWorldRotation().Inverse() * placed).Length(), (texelX + texelY));
}

namespace
{

/// Depth values of a whole depth texture, row 0 at the bottom.
std::vector<float> ReadDepth(Graphics& graphics, Texture2D& texture)
{
    std::vector<float> depth((size_t)texture.GetWidth() * texture.GetHeight(), -1.0f);
    graphics.SetTextureForUpdate(&texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    graphics.SetTexture(0, nullptr);
    return depth;
}

}

TEST_F(ShadowViewTest, ShadowMapsHoldTheCastersDepthFromTheLight)
{
    StaticModel* ground = AddPlainModel(Vector3(0.0f, -1.0f, 10.0f), Vector3(8.0f, 1.0f, 8.0f));
    ASSERT_TRUE(ground->GetModel());
    StaticModel* caster = AddPlainModel(Vector3(0.0f, 4.0f, 10.0f));
    caster->SetCastShadows(true);
    Light* spot = AddLight(Vector3(0.0f, 10.0f, 10.0f), LIGHT_SPOT, Color::WHITE, 20.0f);
    spot->GetNode()->SetDirection(Vector3::DOWN);
    spot->SetFov(60.0f);
    FocusParameters focus = spot->GetShadowFocus();
    focus.focus = false;
    focus.autoSize = false;
    spot->SetShadowFocus(focus);
    renderer_->SetShadowMapSize(256);
    View* view = PrepareView();
    ASSERT_TRUE(view);

    LightQueryRecord query;
    query.light = spot;
    PODVector<Drawable*> candidates;
    candidates.Push(ground);
    candidates.Push(caster);
    view->ProcessShadowCasters(query, candidates, 0);
    ASSERT_EQ(query.numSplits, 1u);
    LightBatchQueue queue;
    queue.light = spot;
    view->SetupShadowSplits(query, queue);
    ASSERT_TRUE(queue.shadowMap);
    ASSERT_EQ(queue.shadowSplits.Size(), 1u);
    ASSERT_FALSE(queue.shadowSplits[0].shadowBatches.IsEmpty());
    queue.shadowSplits[0].shadowBatches.SortFrontToBack();

    ASSERT_TRUE(graphics_->BeginFrame());
    view->DrawShadowMap(queue);
    EXPECT_TRUE(graphics_->GetColorWrite()) << "colour writes come back on";
    graphics_->EndFrame();

    // The box right below the light fills the middle of the map; around it nothing casts.
    const std::vector<float> depth = ReadDepth(*graphics_, *queue.shadowMap);
    const int size = queue.shadowMap->GetWidth();
    ASSERT_EQ(size, 256);
    const Camera* shadowCamera = queue.shadowSplits[0].shadowCamera;
    const float n = shadowCamera->GetNearClip();
    const float f = shadowCamera->GetFarClip();
    // The box's top is 5.5 below the light.
    const float expected = f / (f - n) - f / (f - n) * n / 5.5f;
    EXPECT_NEAR(depth[(size / 2) * size + size / 2], expected, 0.002f);
    EXPECT_EQ(depth[4 * size + 4], 1.0f);
    EXPECT_EQ(depth[(size - 5) * size + size / 2], 1.0f);
}

TEST_F(ShadowViewTest, DirectionalCastersWhoseShadowFallsOnNothingSeenAreLeftOutOfTheMap)
{
    // A 2 x 2 receiver 20 units ahead under a light shining straight down; casters above the view, out of it,
    // their shadows passing down through it. Only those whose shadow can reach the receiver (or the texels a
    // sample of it filters) are drawn into the map.
    StaticModel* receiver = AddPlainModel(Vector3(0.0f, 0.0f, 20.0f), Vector3(2.0f, 1.0f, 2.0f));
    ASSERT_TRUE(receiver->GetModel());
    Light* sun = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    sun->GetNode()->SetDirection(Vector3::DOWN);
    sun->SetCastShadows(true);
    sun->SetShadowCascade(CascadeParameters(150.0f, 0.0f, 0.0f, 0.0f, 0.8f));
    renderer_->SetShadowMapSize(512);

    struct Case
    {
        const char* name;
        Vector3 position;
        BiasParameters bias;
        bool drawn;
    };
    const Case cases[] = {
        {"right above it", Vector3(0.0f, 12.0f, 20.0f), BiasParameters(0.0001f, 0.5f), true},
        {"above its edge", Vector3(1.2f, 12.0f, 20.0f), BiasParameters(0.0001f, 0.5f), true},
        {"touching its edge", Vector3(1.5f, 12.0f, 20.0f), BiasParameters(0.0001f, 0.5f), true},
        {"a tenth beside its edge, farther than filtering reads", Vector3(1.6f, 12.0f, 20.0f),
            BiasParameters(0.0001f, 0.5f), false},
        {"a tenth beside its edge, with a bias towards the light", Vector3(1.6f, 12.0f, 20.0f),
            BiasParameters(-0.0001f, 0.5f), false},
        {"a tenth in front of its edge", Vector3(0.0f, 12.0f, 21.6f), BiasParameters(0.0001f, 0.5f), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        sun->SetShadowBias(c.bias);
        StaticModel* caster = AddPlainModel(c.position);
        caster->SetCastShadows(true);
        View* view = PrepareView();
        ASSERT_TRUE(view);
        ASSERT_FALSE(caster->IsInView(view->GetFrameInfo()));

        // The receiver casts nothing: the caster alone can be in the map.
        const Vector<LightBatchQueue>& queues = view->GetLightQueues();
        ASSERT_EQ(queues.Size(), 1u);
        unsigned drawn = 0;
        for (const ShadowBatchQueue& split : queues[0].shadowSplits)
        {
            const BatchQueue& batches = split.shadowBatches;
            for (auto group = batches.batchGroups_.Begin(); group != batches.batchGroups_.End(); ++group)
                drawn += group->second_.instances.Size();
            drawn += batches.batches_.Size();
        }
        EXPECT_EQ(drawn, c.drawn ? 1u : 0u);
        caster->GetNode()->Remove();
    }
}
