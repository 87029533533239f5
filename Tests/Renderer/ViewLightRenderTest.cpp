// Lit scenes drawn by views on a real device: directional, spot and point lights per pixel and per vertex, the
// lit base pass and its draw calls, negative lights, vertex-light queues of light sets with equal address sums,
// and the same scene, with and without shadows, through the forward, light pre-pass and deferred render paths.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/XMLFile.h>

#include <GL/glew.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <set>
#include <vector>

using namespace MorvekTest;

namespace
{

/// One channel as the window stores it.
int Byte(float value) { return (int)(Clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

/// The largest difference of one channel.
int ChannelDifference(unsigned lhs, unsigned rhs)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = Max(most, std::abs((int)((lhs >> shift) & 0xff) - (int)((rhs >> shift) & 0xff)));
    return most;
}

constexpr int NUM_PATHS = 3;
const char* const PATHS[NUM_PATHS] = {"RenderPaths/Forward.xml", "RenderPaths/Prepass.xml", "RenderPaths/Deferred.xml"};

class ViewLightRenderTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(0);
        if (HasFatalFailure())
            return;
        viewport_ = ShowScene();
    }

    void UsePath(const char* file)
    {
        SharedPtr<RenderPath> path(new RenderPath());
        ASSERT_TRUE(path->Load(cache_->GetResource<XMLFile>(file)));
        viewport_->SetRenderPath(path);
    }

    void SetUseLitBase(bool enable)
    {
        RenderPath* path = viewport_->GetRenderPath();
        for (unsigned i = 0; i < path->GetNumCommands(); ++i)
        {
            if (path->GetCommand(i)->type_ == CMD_FORWARDLIGHTS)
                path->GetCommand(i)->useLitBase_ = enable;
        }
    }

    /// A lit material of the plain technique in that diffuse colour.
    SharedPtr<Material> LitMaterial(const Color& color)
    {
        SharedPtr<Material> material(new Material(context_));
        material->SetTechnique(0, cache_->GetResource<Technique>("Techniques/NoTexture.xml"));
        material->SetShaderParameter("MatDiffColor", color);
        return material;
    }

    /// A wall facing the camera, filling the window.
    StaticModel* AddWall(const Color& color = Color(0.5f, 0.5f, 0.5f))
    {
        wallMaterial_ = LitMaterial(color);
        return AddModel(Vector3(0.0f, 0.0f, 6.0f), wallMaterial_, Vector3(20.0f, 20.0f, 1.0f));
    }

    Light* AddDirectional(const Vector3& direction, const Color& color = Color::WHITE)
    {
        Light* light = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, color);
        light->GetNode()->SetDirection(direction);
        return light;
    }

    /// The window as rows of 0xBBGGRR from the top.
    std::vector<unsigned> ReadWindow()
    {
        std::vector<unsigned char> data((size_t)WIDTH * HEIGHT * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, data.data());
        std::vector<unsigned> pixels((size_t)WIDTH * HEIGHT);
        for (int y = 0; y < HEIGHT; ++y)
        {
            for (int x = 0; x < WIDTH; ++x)
            {
                const unsigned char* p = &data[((size_t)(HEIGHT - 1 - y) * WIDTH + (size_t)x) * 4];
                pixels[(size_t)y * WIDTH + (size_t)x] = p[0] | p[1] << 8 | p[2] << 16;
            }
        }
        return pixels;
    }

    /// The red channel of the window pixel at (x, y) from the top left.
    int Red(int x, int y) { return (int)(ScreenPixel(x, y) & 0xff); }

    /// The red channel where a world point shows in a picture of the window.
    int RedAt(const std::vector<unsigned>& picture, const Vector3& point) const
    {
        const Vector2 screen = camera_->WorldToScreenPoint(point);
        const int x = Clamp((int)(screen.x * (float)WIDTH), 0, WIDTH - 1);
        const int y = Clamp((int)(screen.y * (float)HEIGHT), 0, HEIGHT - 1);
        return (int)(picture[(size_t)y * WIDTH + (size_t)x] & 0xff);
    }

    /// Boxes before a wall, lit by a directional, a point and a spot light, in a zone with fog.
    void AddLitScene()
    {
        Zone* zone = AddZone(Vector3::ZERO, 100.0f, 0);
        zone->SetAmbientColor(Color(0.15f, 0.15f, 0.2f));
        zone->SetFogColor(Color(0.3f, 0.3f, 0.4f));
        AddWall(Color(0.6f, 0.6f, 0.6f));
        AddModel(Vector3(-1.5f, 0.0f, 4.0f), LitMaterial(Color(0.8f, 0.3f, 0.3f)));
        AddModel(Vector3(1.5f, 0.5f, 4.5f), LitMaterial(Color(0.3f, 0.8f, 0.3f)), Vector3(1.0f, 2.0f, 1.0f));
        // The light buffer of the pre-pass holds 0..1: the lights' sums stay below 1.
        AddDirectional(Vector3(0.4f, -0.6f, 1.0f), Color(0.4f, 0.4f, 0.35f));
        AddLight(Vector3(0.0f, 1.5f, 3.5f), LIGHT_POINT, Color(0.35f, 0.25f, 0.1f), 5.0f);
        Light* spot = AddLight(Vector3(-2.0f, 2.0f, 1.0f), LIGHT_SPOT, Color(0.1f, 0.2f, 0.45f), 12.0f);
        spot->GetNode()->LookAt(Vector3(0.0f, 0.0f, 6.0f));
        spot->SetFov(40.0f);
    }

    /// The scene's picture through the forward, light pre-pass and deferred paths, in that order.
    void DrawThroughAllPaths(std::vector<unsigned> (&pictures)[NUM_PATHS])
    {
        for (int i = 0; i < NUM_PATHS; ++i)
        {
            UsePath(PATHS[i]);
            DrawFrame();
            pictures[i] = ReadWindow();
        }
    }

    /// The light pre-pass and deferred pictures match the forward one within 8/255 on 98% of the pixels.
    static void ExpectPathsAgree(const std::vector<unsigned> (&pictures)[NUM_PATHS],
        const IntRect& region = IntRect(0, 0, WIDTH, HEIGHT))
    {
        for (int i = 1; i < NUM_PATHS; ++i)
        {
            SCOPED_TRACE(PATHS[i]);
            unsigned near = 0;
            int worst = 0;
            for (int y = region.top; y < region.bottom; ++y)
            {
                for (int x = region.left; x < region.right; ++x)
                {
                    const size_t p = (size_t)y * WIDTH + (size_t)x;
                    const int difference = ChannelDifference(pictures[0][p], pictures[i][p]);
                    near += difference <= 8;
                    worst = Max(worst, difference);
                }
            }
            const unsigned size = (unsigned)(region.Width() * region.Height());
            EXPECT_GE(near * 100, size * 98) << near << " of " << size << ", worst " << worst;
        }
    }

    Viewport* viewport_ = nullptr;
    SharedPtr<Material> wallMaterial_;
};

}

TEST_F(ViewLightRenderTest, DirectionalLightAddsToTheAmbientOnTheFacesItFaces)
{
    AddWall();
    Light* light = AddDirectional(Vector3::FORWARD);
    struct Case
    {
        Vector3 direction;
        float expected;
    };
    // The default zone's ambient is 0.1; the wall's near face looks at the camera.
    for (const Case& test : {Case{Vector3::FORWARD, 0.5f * (0.1f + 1.0f)}, Case{Vector3::BACK, 0.5f * 0.1f}})
    {
        SCOPED_TRACE(test.expected);
        light->GetNode()->SetDirection(test.direction);
        DrawFrame();
        EXPECT_NEAR(Red(WIDTH / 2, HEIGHT / 2), Byte(test.expected), 2);
        EXPECT_NEAR(Red(2, 2), Byte(test.expected), 2);
    }
}

TEST_F(ViewLightRenderTest, NarrowSpotLightsTheCentreNotTheCorner)
{
    AddWall();
    Light* spot = AddLight(Vector3(0.0f, 0.0f, 0.0f), LIGHT_SPOT, Color::WHITE, 20.0f);
    spot->SetFov(15.0f);
    DrawFrame();
    EXPECT_GT(Red(WIDTH / 2, HEIGHT / 2), Byte(0.5f * 0.1f) + 40);
    EXPECT_NEAR(Red(1, 1), Byte(0.5f * 0.1f), 2);
}

TEST_F(ViewLightRenderTest, NegativeLightsSubtract)
{
    // A bright ambient for the light to take away from: 0.5 x 1.
    Zone* zone = AddZone(Vector3::ZERO, 100.0f, 0);
    zone->SetAmbientColor(Color::WHITE);
    AddWall();
    Light* negative = AddLight(Vector3(0.0f, 0.0f, 3.0f), LIGHT_POINT, Color::WHITE, 6.0f);
    negative->SetBrightness(-1.0f);
    DrawFrame();
    // At the middle, 2.5 from the light: the default ramp leaves (1 - 2.5 / 6)^2 of it.
    const float ramp = (1.0f - 2.5f / 6.0f) * (1.0f - 2.5f / 6.0f);
    EXPECT_NEAR(Red(WIDTH / 2, HEIGHT / 2), Byte(0.5f - 0.5f * ramp), 3);
    EXPECT_GT(Red(0, 0), Red(WIDTH / 2, HEIGHT / 2) + 30);
}

TEST_F(ViewLightRenderTest, PerVertexLightsMatchPerPixelOnFlatFacesUpToFour)
{
    AddWall();
    Light* light = AddDirectional(Vector3::FORWARD, Color(0.3f, 0.3f, 0.3f));
    DrawFrame();
    const int perPixel = Red(WIDTH / 2, HEIGHT / 2);
    EXPECT_NEAR(perPixel, Byte(0.5f * (0.1f + 0.3f)), 2);

    light->SetPerVertex(true);
    DrawFrame();
    EXPECT_NEAR(Red(WIDTH / 2, HEIGHT / 2), perPixel, 2);

    // Six per-vertex lights: the four most important light the wall.
    for (int i = 0; i < 5; ++i)
        AddDirectional(Vector3::FORWARD, Color(0.3f, 0.3f, 0.3f))->SetPerVertex(true);
    DrawFrame();
    EXPECT_NEAR(Red(WIDTH / 2, HEIGHT / 2), Byte(0.5f * (0.1f + 4.0f * 0.3f)), 2);
}

TEST_F(ViewLightRenderTest, LitBasePassDrawsALitBoxOnceAndTheAdditiveWayTwice)
{
    AddModel(Vector3(0.0f, 0.0f, 5.0f), LitMaterial(Color(0.5f, 0.5f, 0.5f)), Vector3(2.0f, 2.0f, 2.0f));
    AddDirectional(Vector3(0.3f, -0.5f, 1.0f));
    std::vector<unsigned> pictures[2];
    for (int useLitBase = 1; useLitBase >= 0; --useLitBase)
    {
        SCOPED_TRACE(useLitBase);
        SetUseLitBase(useLitBase != 0);
        DrawFrame();
        EXPECT_EQ(renderer_->GetNumBatches(), useLitBase ? 1u : 2u);
        pictures[useLitBase] = ReadWindow();
    }
    unsigned different = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i)
        different += ChannelDifference(pictures[0][i], pictures[1][i]) > 2;
    EXPECT_EQ(different, 0u);
}

namespace
{

/// Room for lights at addresses the test chooses, one stride apart: the first and the last of four sum to the same
/// address as the two between, whatever the allocator would have done with lights of its own.
constexpr std::size_t PLACED_LIGHT_STRIDE = (sizeof(Light) + 63) / 64 * 64;
constexpr unsigned NUM_PLACED_LIGHTS = 4;
alignas(64) unsigned char placedLightMemory[NUM_PLACED_LIGHTS * PLACED_LIGHT_STRIDE];
unsigned numPlacedLights = 0;

class PlacedLight : public Light
{
public:
    explicit PlacedLight(Context* context) : Light(context) {}
    static void* operator new(std::size_t size)
    {
        if (size > PLACED_LIGHT_STRIDE || numPlacedLights >= NUM_PLACED_LIGHTS)
            throw std::bad_alloc();
        return placedLightMemory + PLACED_LIGHT_STRIDE * numPlacedLights++;
    }
    /// The memory is the test's; the light's destructor has run.
    static void operator delete(void*) {}
};

}

TEST_F(ViewLightRenderTest, VertexLightSetsWithEqualAddressSumsKeepTheirOwnQueues)
{
    // Two disjoint pairs of per-vertex lights whose addresses sum alike.
    numPlacedLights = 0;
    Light* placed[NUM_PLACED_LIGHTS] = {};
    for (unsigned i = 0; i < NUM_PLACED_LIGHTS; ++i)
    {
        Node* node = scene_->CreateChild();
        node->SetDirection(Vector3::FORWARD);
        placed[i] = new PlacedLight(context_);
        node->AddComponent(placed[i], 0, REPLICATED);
        placed[i]->SetLightType(LIGHT_DIRECTIONAL);
        placed[i]->SetColor(Color(0.05f * (float)(i + 1), 0.0f, 0.0f));
        placed[i]->SetPerVertex(true);
    }
    Light* pair[4] = {placed[0], placed[3], placed[1], placed[2]};
    ASSERT_EQ((std::uintptr_t)pair[0] + (std::uintptr_t)pair[1], (std::uintptr_t)pair[2] + (std::uintptr_t)pair[3]);
    // Lights of the heap beside them, which reach neither box.
    for (int i = 0; i < 4; ++i)
    {
        Light* light = AddDirectional(Vector3::FORWARD, Color(0.1f, 0.0f, 0.0f));
        light->SetPerVertex(true);
        light->SetLightMask(0);
    }

    // Each box is reached only by its own pair, through the light masks.
    SharedPtr<Material> grey = LitMaterial(Color(0.5f, 0.5f, 0.5f));
    StaticModel* first = AddModel(Vector3(-2.0f, 0.0f, 8.0f), grey);
    StaticModel* second = AddModel(Vector3(2.0f, 0.0f, 8.0f), grey);
    first->SetLightMask(1);
    second->SetLightMask(2);
    pair[0]->SetLightMask(1);
    pair[1]->SetLightMask(1);
    pair[2]->SetLightMask(2);
    pair[3]->SetLightMask(2);
    DrawFrame();
    View* view = renderer_->GetView(0);
    ASSERT_NE(view, nullptr);
    const BatchQueue* base = view->GetBatchQueue("base");
    ASSERT_NE(base, nullptr);
    std::set<std::set<Light*>> queues;
    const auto lightsOf = [](const Batch& batch) {
        return batch.lightQueue
            ? std::set<Light*>(batch.lightQueue->vertexLights.Begin(), batch.lightQueue->vertexLights.End())
            : std::set<Light*>();
    };
    for (auto it = base->batchGroups_.Begin(); it != base->batchGroups_.End(); ++it)
        queues.insert(lightsOf(it->second_));
    for (const Batch& batch : base->batches_)
        queues.insert(lightsOf(batch));
    EXPECT_EQ(queues, (std::set<std::set<Light*>>{{pair[0], pair[1]}, {pair[2], pair[3]}}));
}

TEST_F(ViewLightRenderTest, ForwardPrepassAndDeferredPathsAgree)
{
    AddLitScene();
    std::vector<unsigned> pictures[NUM_PATHS];
    DrawThroughAllPaths(pictures);
    ExpectPathsAgree(pictures);
    // The lights did reach the picture: it is not the ambient alone.
    unsigned lit = 0;
    for (unsigned pixel : pictures[0])
        lit += (int)(pixel & 0xff) > Byte(0.6f * 0.15f) + 10;
    EXPECT_GT(lit, pictures[0].size() / 4);
}

TEST_F(ViewLightRenderTest, ShadowsAgreeThroughForwardPrepassAndDeferred)
{
    // A tall box on a wide plate, seen from straight above.
    Zone* zone = AddZone(Vector3::ZERO, 100.0f, 0);
    zone->SetAmbientColor(Color(0.2f, 0.2f, 0.2f));
    SharedPtr<Material> white = LitMaterial(Color(0.8f, 0.8f, 0.8f));
    AddModel(Vector3(0.0f, -0.5f, 0.0f), white, Vector3(40.0f, 1.0f, 40.0f));
    AddModel(Vector3(0.0f, 2.0f, 0.0f), white, Vector3(1.0f, 4.0f, 1.0f))->SetCastShadows(true);
    cameraNode_->SetPosition(Vector3(0.0f, 20.0f, 0.0f));
    cameraNode_->SetRotation(Quaternion(90.0f, 0.0f, 0.0f));

    struct Case
    {
        const char* name;
        LightType type;
        Vector3 position;
        Vector3 direction;
        CascadeParameters cascade;
        int quality;
        bool reuseMaps;
        // Ground points in the box's shadow and beside it.
        Vector3 shadowed;
        Vector3 lit;
    };
    // Four cascades put the box's top (16 units away) and the ground (20) into different ones.
    const Case cases[] = {
        {"directional", LIGHT_DIRECTIONAL, Vector3::ZERO, Vector3(1.0f, -1.0f, 0.0f),
            CascadeParameters(50.0f, 0.0f, 0.0f, 0.0f, 0.8f), SHADOWQUALITY_HIGH_16BIT, true, Vector3(2.5f, 0.0f, 0.0f),
            Vector3(2.5f, 0.0f, 3.0f)},
        {"directional, four cascades, one sample, maps drawn first", LIGHT_DIRECTIONAL, Vector3::ZERO,
            Vector3(1.0f, -1.0f, 0.0f), CascadeParameters(10.0f, 18.0f, 30.0f, 100.0f, 0.8f), SHADOWQUALITY_LOW_16BIT,
            false, Vector3(2.5f, 0.0f, 0.0f), Vector3(2.5f, 0.0f, 3.0f)},
        {"spot", LIGHT_SPOT, Vector3(-3.0f, 6.0f, 0.0f), Vector3::DOWN, CascadeParameters(), SHADOWQUALITY_HIGH_16BIT,
            true, Vector3(2.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 2.5f)},
        {"point", LIGHT_POINT, Vector3(-3.0f, 6.0f, 0.0f), Vector3::DOWN, CascadeParameters(), SHADOWQUALITY_HIGH_24BIT,
            true, Vector3(2.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 2.5f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer_->SetShadowQuality(c.quality);
        renderer_->SetReuseShadowMaps(c.reuseMaps);
        Light* light = AddLight(c.position, c.type, Color(0.7f, 0.7f, 0.7f), 30.0f);
        light->GetNode()->SetDirection(c.direction);
        light->SetFov(120.0f);
        light->SetCastShadows(true);
        light->SetSpecularIntensity(0.0f);
        if (c.type == LIGHT_DIRECTIONAL)
            light->SetShadowCascade(c.cascade);

        std::vector<unsigned> pictures[NUM_PATHS];
        DrawThroughAllPaths(pictures);
        ExpectPathsAgree(pictures);
        for (int i = 0; i < NUM_PATHS; ++i)
        {
            SCOPED_TRACE(PATHS[i]);
            const int shadowed = RedAt(pictures[i], c.shadowed);
            EXPECT_NEAR(shadowed, Byte(0.8f * 0.2f), 3);
            EXPECT_GT(RedAt(pictures[i], c.lit), shadowed + 40);
        }
        light->GetNode()->Remove();
    }
}

TEST_F(ViewLightRenderTest, PathsAgreeInAViewportOffsetInTheWindow)
{
    AddLitScene();
    // The right half of the window; the left half is never drawn to.
    const IntRect rect(WIDTH / 2, 0, WIDTH, HEIGHT);
    viewport_->SetRect(rect);
    std::vector<unsigned> pictures[NUM_PATHS];
    DrawThroughAllPaths(pictures);
    ExpectPathsAgree(pictures, rect);
}

TEST_F(ViewLightRenderTest, LitAlphaSurfacesShowTheirLight)
{
    // A half-transparent wall of the plain alpha material: its alpha pass draws the ambient share without
    // writing depth, and the per-pixel light's pass must still land on the same pixels.
    SharedPtr<Material> glass(new Material(context_));
    glass->SetTechnique(0, cache_->GetResource<Technique>("Techniques/NoTextureAlpha.xml"));
    glass->SetShaderParameter("MatDiffColor", Color(0.8f, 0.8f, 0.8f, 0.5f));
    AddModel(Vector3(0.0f, 0.0f, 6.0f), glass, Vector3(20.0f, 20.0f, 1.0f));
    Light* light = AddDirectional(Vector3::FORWARD);
    light->SetEnabled(false);
    DrawFrame();
    const int unlit = Red(WIDTH / 2, HEIGHT / 2);

    light->SetEnabled(true);
    DrawFrame();
    // The light adds its colour times the diffuse colour, weighted by the surface's alpha.
    EXPECT_NEAR(Red(WIDTH / 2, HEIGHT / 2) - unlit, Byte(0.5f * 0.8f), 3);
    EXPECT_NEAR(Red(2, 2) - unlit, Byte(0.5f * 0.8f), 3);
}
