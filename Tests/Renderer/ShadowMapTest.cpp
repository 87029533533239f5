// What the renderer lends views for shadows on a real device: shadow maps sized by light kind, splits and
// screen size, shared or held per light, the pooled shadow cameras and the two cube maps of point lights.
#include "RendererFixtureTestSupport.h"

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;

namespace
{

/// A small window, an initialised renderer, a scene with a camera at the origin looking along +Z.
class ShadowMapTest : public MorvekTest::RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // A failure in the base fixture leaves no window or renderer, so the remaining setup is
        // skipped.
        if (HasFatalFailure())
            return;
        RegisterGraphicsLibrary(context_);
        OpenWindow(64, 48);
        ASSERT_TRUE(renderer_->IsInitialized());
        // Every test here needs a depth format for shadow maps; without one no map is ever lent.
        ASSERT_TRUE(graphics_->GetShadowMapFormat());
        scene_ = new Scene(context_);
        camera_ = scene_->CreateChild("Camera")->CreateComponent<Camera>();
        // A far clip of 1000 keeps the farthest light these tests place, at z = 900, inside the
        // view's depth range.
        camera_->SetFarClip(1000.0f);
    }

    void TearDown() override
    {
        scene_.Reset();
        RendererFixture::TearDown();
    }

    Light* AddLight(LightType type, const Vector3& position = Vector3::ZERO)
    {
        Node* node = scene_->CreateChild("Light");
        node->SetPosition(position);
        Light* light = node->CreateComponent<Light>();
        light->SetLightType(type);
        return light;
    }

    // Every lookup uses a 1920 x 1080 view, the screen size that automatic size reduction measures
    // lights against.
    Texture2D* ShadowMap(Light* light) { return renderer_->GetShadowMap(light, camera_, 1920, 1080); }

    SharedPtr<Scene> scene_;
    Camera* camera_ = nullptr;
};

}

// Each case sets the map size, the cascade splits and the resolution factor, then checks the size
// of the map lent for a 1920 x 1080 view. A point light lays its six faces out two across and
// three down, so a 1024 size gives 2048 x 3072. Directional cascades grow the map: two splits give
// 2048 x 1024, three or four give 2048 x 2048 per size, so the 512 case gives 1024 x 1024. A
// resolution of 0.3 gives 1024 × 0.3 = 307.2 and expects 512, the next power of two up.
TEST_F(ShadowMapTest, SizesFollowTheLightKindSplitsAndResolution)
{
    struct Case
    {
        const char* name;
        LightType type;
        Vector4 splits;
        float resolution;
        int mapSize;
        int width;
        int height;
    };
    const Case cases[] = {
        {"point light, a map per cube face", LIGHT_POINT, Vector4::ZERO, 1.0f, 1024, 2048, 3072},
        {"directional, one split", LIGHT_DIRECTIONAL, Vector4(100, 0, 0, 0), 1.0f, 1024, 1024, 1024},
        {"directional, two splits", LIGHT_DIRECTIONAL, Vector4(10, 100, 0, 0), 1.0f, 1024, 2048, 1024},
        {"directional, three splits", LIGHT_DIRECTIONAL, Vector4(10, 50, 100, 0), 1.0f, 1024, 2048, 2048},
        {"directional, four splits", LIGHT_DIRECTIONAL, Vector4(10, 50, 100, 200), 1.0f, 512, 1024, 1024},
        {"spot light", LIGHT_SPOT, Vector4::ZERO, 1.0f, 1024, 1024, 1024},
        {"half resolution", LIGHT_SPOT, Vector4::ZERO, 0.5f, 1024, 512, 512},
        {"resolution 0.3 rounds up", LIGHT_DIRECTIONAL, Vector4(100, 0, 0, 0), 0.3f, 1024, 512, 512},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer_->SetShadowMapSize(c.mapSize);
        Light* light = AddLight(c.type);
        // The four split distances come from the case's vector; 0.8 is the fade start passed to
        // the cascade.
        light->SetShadowCascade(CascadeParameters(c.splits.x, c.splits.y, c.splits.z, c.splits.w, 0.8f));
        light->SetShadowResolution(c.resolution);
        // Size reduction is the next test's; here every light asks for its full size.
        FocusParameters focus = light->GetShadowFocus();
        focus.autoSize = false;
        light->SetShadowFocus(focus);

        Texture2D* map = ShadowMap(light);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->GetWidth(), c.width);
        EXPECT_EQ(map->GetHeight(), c.height);
        EXPECT_EQ(map->GetUsage(), TEXTURE_DEPTHSTENCIL);
        EXPECT_TRUE(map->GetShadowCompare());
        EXPECT_EQ(map->GetFilterMode(), FILTER_BILINEAR);
        ASSERT_TRUE(map->GetRenderSurface());
        // Emptying the pool makes each case get a freshly made map of its own size rather than one
        // left over from the previous case.
        renderer_->ReleaseShadowMaps();
    }
}

TEST_F(ShadowMapTest, SmallLightsOnScreenShrinkTheirMapsWithAutomaticSizeReduction)
{
    // A spot light 500 units ahead whose cone, 10 units long, covers a few pixels of a 1920 x 1080 view.
    Light* distantSpot = AddLight(LIGHT_SPOT, Vector3(0.0f, 0.0f, 500.0f));
    Texture2D* map = ShadowMap(distantSpot);
    ASSERT_TRUE(map);
    // The reduced size does not go below 64 texels.
    EXPECT_EQ(map->GetWidth(), 64);
    EXPECT_EQ(map->GetHeight(), 64);

    // Without size reduction the same light gets the full size.
    FocusParameters focus = distantSpot->GetShadowFocus();
    focus.autoSize = false;
    distantSpot->SetShadowFocus(focus);
    map = ShadowMap(distantSpot);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetWidth(), 1024);

    // A point light filling the view keeps its full size; one far away keeps at least 64 texels a face.
    Light* nearPoint = AddLight(LIGHT_POINT, Vector3(0.0f, 0.0f, 5.0f));
    map = ShadowMap(nearPoint);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetWidth(), 2048);
    EXPECT_EQ(map->GetHeight(), 3072);
    Light* farPoint = AddLight(LIGHT_POINT, Vector3(0.0f, 0.0f, 900.0f));
    // A range of 1 makes the light tiny on screen, so it falls to the floor of 64 texels per face,
    // which is 128 x 192 in the two-by-three face layout.
    farPoint->SetRange(1.0f);
    map = ShadowMap(farPoint);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetWidth(), 128);
    EXPECT_EQ(map->GetHeight(), 192);

    // Directional lights are never reduced.
    Light* sun = AddLight(LIGHT_DIRECTIONAL);
    map = ShadowMap(sun);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetWidth(), 1024);
}

TEST_F(ShadowMapTest, ReusedMapsAreSharedAndHeldMapsAreLimited)
{
    Light* first = AddLight(LIGHT_DIRECTIONAL);
    Light* second = AddLight(LIGHT_DIRECTIONAL);
    Light* point = AddLight(LIGHT_POINT);

    // Reuse: every light of a size draws into the same map.
    ASSERT_TRUE(renderer_->GetReuseShadowMaps());
    Texture2D* shared = ShadowMap(first);
    ASSERT_TRUE(shared);
    EXPECT_EQ(ShadowMap(second), shared);
    // Both lights share one size, so the pool holds a single map.
    EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), 1u);

    // Without reuse and one map allowed, the second light of the same size gets none; another size has its own.
    renderer_->SetReuseShadowMaps(false);
    // Emptying the pool first means the shared map from the reuse part is not handed out again.
    renderer_->ReleaseShadowMaps();
    Texture2D* held = ShadowMap(first);
    ASSERT_TRUE(held);
    // With the limit at one map per size and reuse off, the map held by the first light leaves
    // none for the second.
    EXPECT_FALSE(ShadowMap(second));
    Texture2D* pointMap = ShadowMap(point);
    ASSERT_TRUE(pointMap);
    EXPECT_NE(pointMap, held);

    // The next view hands the same maps out again, first come first served.
    renderer_->ClearShadowMapUsers();
    // After the users are cleared, whichever light asks first gets the held map, here the second
    // one.
    EXPECT_EQ(ShadowMap(second), held);
    EXPECT_FALSE(ShadowMap(first));

    // Two maps allowed: the second light gets a map of its own, kept for later views.
    renderer_->SetMaxShadowMaps(2);
    // The first light holds nothing in this view, since the second took the held map, so raising
    // the limit to 2 lets a new map be made.
    Texture2D* secondMap = ShadowMap(first);
    ASSERT_TRUE(secondMap);
    EXPECT_NE(secondMap, held);
    // The pool now holds three maps: two of the directional size and one of the point size.
    EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), 3u);
    renderer_->ClearShadowMapUsers();
    EXPECT_EQ(ShadowMap(first), held);
    EXPECT_EQ(ShadowMap(second), secondMap);
    // The point light's map is of another size, so it is still lent alongside the two directional
    // maps.
    EXPECT_FALSE(ShadowMap(point) == nullptr);

    // Lowering the limit cuts the pool.
    renderer_->SetMaxShadowMaps(1);
    // The limit applies per size: the extra directional map is dropped and the point light's map
    // stays, leaving two.
    EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), 2u);
    renderer_->ClearShadowMapUsers();
    EXPECT_EQ(ShadowMap(second), held);
    EXPECT_FALSE(ShadowMap(first));
}

TEST_F(ShadowMapTest, SettingsThatChangeTheMapsReleaseThem)
{
    Light* light = AddLight(LIGHT_SPOT);
    ASSERT_TRUE(ShadowMap(light));
    EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), 1u);

    // The map was made at 1024, so asking for 1024 again changes nothing.
    renderer_->SetShadowMapSize(1024);
    EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), 1u) << "the same size keeps the maps";
    renderer_->SetShadowMapSize(512);
    EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), 0u);

    ASSERT_TRUE(ShadowMap(light));
    renderer_->SetShadowQuality(SHADOWQUALITY_LOW_16BIT);
    EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), 0u);

    ASSERT_TRUE(ShadowMap(light));
    // Turning shadows off also empties the pool.
    renderer_->SetDrawShadows(false);
    EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), 0u);
}

TEST_F(ShadowMapTest, QualityPicksThe16Or24BitFormatAndNoFormatGivesNoMap)
{
    Light* light = AddLight(LIGHT_SPOT);
    const unsigned lowFormat = graphics_->GetShadowMapFormat();
    const unsigned hiresFormat = graphics_->GetHiresShadowMapFormat();
    ASSERT_TRUE(hiresFormat) << "Mesa offers 24-bit depth textures";

    const struct
    {
        int quality;
        unsigned format;
    } cases[] = {{SHADOWQUALITY_LOW_16BIT, lowFormat}, {SHADOWQUALITY_LOW_24BIT, hiresFormat},
        {SHADOWQUALITY_HIGH_16BIT, lowFormat}, {SHADOWQUALITY_HIGH_24BIT, hiresFormat}};
    // The 16-bit qualities expect the plain shadow format and the 24-bit qualities expect the
    // high-resolution one, whatever the low or high filtering.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.quality);
        renderer_->SetShadowQuality(c.quality);
        Texture2D* map = ShadowMap(light);
        ASSERT_TRUE(map);
        EXPECT_EQ(map->GetFormat(), c.format);
    }

    // A device without shadow map formats lends none.
    renderer_->ReleaseShadowMaps();
    graphics_->DisableShadowMapFormats(false);
    EXPECT_FALSE(ShadowMap(light));
    EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), 0u);
    // A null light also gets no map.
    EXPECT_FALSE(renderer_->GetShadowMap(nullptr, camera_, 64, 48));
}

TEST_F(ShadowMapTest, ShadowCamerasArePooledPerFrameAndReset)
{
    Camera* first = renderer_->GetShadowCamera();
    Camera* second = renderer_->GetShadowCamera();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    // Shadow cameras are made outside any scene, so they have no scene.
    EXPECT_FALSE(first->GetScene()) << "shadow cameras live in no scene";
    EXPECT_EQ(renderer_->GetNumUsedShadowCameras(), 2u);

    first->SetOrthographic(true);
    first->SetZoom(3.0f);
    first->SetFarClip(77.0f);

    // A new frame hands the same cameras out again, perspective with zoom 1; the rest is the caller's.
    renderer_->Update(0.0f);
    EXPECT_EQ(renderer_->GetNumUsedShadowCameras(), 0u);
    Camera* again = renderer_->GetShadowCamera();
    EXPECT_EQ(again, first);
    EXPECT_FALSE(again->IsOrthographic());
    EXPECT_EQ(again->GetZoom(), 1.0f);
    // The reset covers only projection and zoom, so the far clip set before the update remains.
    EXPECT_EQ(again->GetFarClip(), 77.0f);
    EXPECT_EQ(renderer_->GetNumShadowCameras(), 2u);
}

namespace
{

/// A cube face read back as RGBA bytes.
std::vector<unsigned char> ReadFace(Graphics& graphics, TextureCube& cube, unsigned face)
{
    const int size = cube.GetWidth();
    // The buffer is pre-filled with a non-zero byte, so a read that writes nothing cannot pass for
    // the zero channels the checks expect.
    std::vector<unsigned char> data((size_t)size * size * 4, 0xcd);
    // Binding the cube for update makes it the texture that glGetTexImage reads from.
    graphics.SetTextureForUpdate(&cube);
    // GL numbers the cube face targets consecutively from positive X, in the same order as the
    // face index.
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
    graphics.SetTexture(0, nullptr);
    return data;
}

void ExpectCubeContents(Graphics& graphics, TextureCube* faceSelect, TextureCube* indirection)
{
    ASSERT_TRUE(faceSelect);
    ASSERT_TRUE(indirection);
    EXPECT_EQ(faceSelect->GetWidth(), 1);
    EXPECT_EQ(indirection->GetWidth(), 256);
    EXPECT_EQ(indirection->GetFilterMode(), FILTER_BILINEAR);
    EXPECT_EQ(indirection->GetAddressMode(COORD_W), ADDRESS_CLAMP);
    for (unsigned face = 0; face < MAX_CUBEMAP_FACES; ++face)
    {
        SCOPED_TRACE(face);
        const std::vector<unsigned char> select = ReadFace(graphics, *faceSelect, face);
        // The face-select map's texel marks the axis of its face: faces 0 and 1 (X) are red, 2 and
        // 3 (Y) green, 4 and 5 (Z) blue, and alpha is 0. For example, face 3 gives {0, 255, 0, 0}.
        const std::vector<unsigned char> expectedSelect = {(unsigned char)(face < 2 ? 255 : 0),
            (unsigned char)(face == 2 || face == 3 ? 255 : 0), (unsigned char)(face > 3 ? 255 : 0), 0};
        EXPECT_EQ(select, expectedSelect);

        const std::vector<unsigned char> texels = ReadFace(graphics, *indirection, face);
        // The alpha for each pair of faces, indexed by face / 2: X faces 170, Y faces 85, Z faces
        // 0.
        const unsigned char rows[] = {170, 85, 0};
        // The sampled rows and columns cover both edges and the middle of the 256-texel face.
        for (unsigned y : {0u, 1u, 128u, 255u})
        {
            for (unsigned x : {0u, 7u, 200u, 255u})
            {
                // Texels are read back row after row, four bytes each.
                const unsigned char* texel = &texels[(y * 256 + x) * 4];
                // Red equals the column and green equals 255 minus the row; blue is 255 on odd
                // (negative) faces. For example, column 200 on row 1 of face 5 gives {200, 254,
                // 255, 0}.
                EXPECT_EQ(texel[0], x);
                EXPECT_EQ(texel[1], 255 - y);
                EXPECT_EQ(texel[2], face % 2 ? 255 : 0);
                EXPECT_EQ(texel[3], rows[face / 2]);
            }
        }
    }
}

}

TEST_F(ShadowMapTest, PointLightCubeMapsAreFilledAndRefilledAfterDeviceLoss)
{
    ExpectCubeContents(*graphics_, renderer_->GetFaceSelectCubeMap(), renderer_->GetIndirectionCubeMap());

    // Releasing and restoring the device recreates the textures empty, which marks their data as
    // lost.
    graphics_->Release(false, false);
    graphics_->Restore();
    ASSERT_FALSE(graphics_->IsDeviceLost());
    ASSERT_TRUE(renderer_->GetFaceSelectCubeMap()->IsDataLost());

    // Rendering a frame refills the two cube maps, after which the same texel checks pass again.
    renderer_->Render();
    EXPECT_FALSE(renderer_->GetFaceSelectCubeMap()->IsDataLost());
    EXPECT_FALSE(renderer_->GetIndirectionCubeMap()->IsDataLost());
    ExpectCubeContents(*graphics_, renderer_->GetFaceSelectCubeMap(), renderer_->GetIndirectionCubeMap());
}

TEST(ShadowMapNoDeviceTest, NothingIsLentWithoutAGraphicsDevice)
{
    // The renderer is built on a context with no graphics device and no open window.
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    SharedPtr<Renderer> renderer(new Renderer(context));
    SharedPtr<Node> node(new Node(context));
    Light* light = node->CreateComponent<Light>();
    // A null camera is allowed here because nothing is lent without a device.
    EXPECT_FALSE(renderer->GetShadowMap(light, nullptr, 64, 48));
    EXPECT_FALSE(renderer->GetFaceSelectCubeMap());
    EXPECT_FALSE(renderer->GetIndirectionCubeMap());
    // Cameras need no device.
    EXPECT_TRUE(renderer->GetShadowCamera());
}
