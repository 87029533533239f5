// Shadows in the picture: a tall box on a plane under a directional, spot or point light through the forward
// render path. The ground in the box's shadow shows only the ambient light (or the shadow intensity's share of
// the light), the ground beside it the ambient plus the light.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Ray.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/Image.h>

#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

constexpr float AMBIENT = 0.2f;

class ShadowRenderTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(0);
        if (HasFatalFailure())
            return;
        Zone* zone = AddZone(Vector3::ZERO, 500.0f, 0);
        zone->SetAmbientColor(Color(AMBIENT, AMBIENT, AMBIENT));
        zone->SetFogStart(100.0f);
        zone->SetFogEnd(140.0f);

        // A white plane with its top at y = 0 and a tall box standing on it at the origin.
        SharedPtr<Material> white(new Material(context_));
        white->SetTechnique(0, cache_->GetResource<Technique>("Techniques/NoTexture.xml"));
        white->SetShaderParameter("MatDiffColor", Color::WHITE);
        white->SetShaderParameter("MatSpecColor", Color(0.0f, 0.0f, 0.0f, 1.0f));
        Model* box = cache_->GetResource<Model>("Models/Box.mdl");
        Node* groundNode = scene_->CreateChild("Ground");
        groundNode->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
        groundNode->SetScale(Vector3(40.0f, 1.0f, 40.0f));
        auto* ground = groundNode->CreateComponent<StaticModel>();
        ground->SetModel(box);
        ground->SetMaterial(white);
        Node* towerNode = scene_->CreateChild("Tower");
        towerNode->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
        towerNode->SetScale(Vector3(1.0f, 4.0f, 1.0f));
        tower_ = towerNode->CreateComponent<StaticModel>();
        tower_->SetModel(box);
        tower_->SetMaterial(white);
        tower_->SetCastShadows(true);

        // Looking straight down from 20 units above.
        cameraNode_->SetPosition(Vector3(0.0f, 20.0f, 0.0f));
        cameraNode_->SetRotation(Quaternion(90.0f, 0.0f, 0.0f));
        ShowScene();
    }

    Light* AddShadowLight(LightType type, const Vector3& position, const Vector3& direction, float range = 10.0f)
    {
        Light* light = AddLight(position, type, Color::WHITE, range);
        light->GetNode()->SetDirection(direction);
        light->SetCastShadows(true);
        light->SetSpecularIntensity(0.0f);
        return light;
    }

    /// Draw one frame and keep the window's picture.
    void DrawAndCapture()
    {
        DrawFrame();
        Image image(context_);
        ASSERT_TRUE(graphics_->TakeScreenShot(image));
        width_ = image.GetWidth();
        height_ = image.GetHeight();
        screen_.assign((size_t)width_ * height_, 0u);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                screen_[(size_t)y * width_ + x] = image.GetPixelInt(x, y) & 0xffffff;
    }

    /// The red channel (0..1) where a point of the ground shows on screen.
    float GroundAt(float x, float z) const
    {
        const Vector2 screen = camera_->WorldToScreenPoint(Vector3(x, 0.0f, z));
        const int px = Clamp((int)(screen.x * (float)width_), 0, width_ - 1);
        const int py = Clamp((int)(screen.y * (float)height_), 0, height_ - 1);
        return (float)(screen_[(size_t)py * width_ + px] & 0xff) / 255.0f;
    }

    StaticModel* tower_ = nullptr;
    std::vector<unsigned> screen_;
    int width_ = 0;
    int height_ = 0;
};

}

TEST_F(ShadowRenderTest, ADirectionalLightsShadowLeavesTheGroundAtAmbient)
{
    // Light falling at 45 degrees towards +X: the 4 units tall box shadows the ground from x = 0.5 to 4.5.
    Light* sun = AddShadowLight(LIGHT_DIRECTIONAL, Vector3::ZERO, Vector3(1.0f, -1.0f, 0.0f));
    const float lit = AMBIENT + 0.70710678f;
    struct Case
    {
        const char* name;
        bool drawShadows;
        bool reuse;
        int quality;
        float intensity;
        float shadowed;
    };
    const Case cases[] = {
        {"high quality, maps reused", true, true, SHADOWQUALITY_HIGH_16BIT, 0.0f, AMBIENT},
        {"low quality, maps not reused", true, false, SHADOWQUALITY_LOW_16BIT, 0.0f, AMBIENT},
        {"24-bit", true, true, SHADOWQUALITY_HIGH_24BIT, 0.0f, AMBIENT},
        {"intensity 0.5 lets half through", true, true, SHADOWQUALITY_HIGH_16BIT, 0.5f, AMBIENT + 0.35355339f},
        {"intensity 1 casts none", true, true, SHADOWQUALITY_HIGH_16BIT, 1.0f, lit},
        {"shadows off", false, true, SHADOWQUALITY_HIGH_16BIT, 0.0f, lit},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer_->SetDrawShadows(c.drawShadows);
        renderer_->SetReuseShadowMaps(c.reuse);
        renderer_->SetShadowQuality(c.quality);
        sun->SetShadowIntensity(c.intensity);
        DrawAndCapture();
        EXPECT_EQ(renderer_->GetNumShadowMaps(), c.drawShadows && c.intensity < 1.0f ? 1u : 0u);
        EXPECT_NEAR(GroundAt(2.5f, 0.0f), c.shadowed, 3.0f / 255.0f);
        // Beside the box and on the side the light comes from: lit.
        EXPECT_NEAR(GroundAt(-3.0f, 0.0f), lit, 3.0f / 255.0f);
        EXPECT_NEAR(GroundAt(2.5f, 3.0f), lit, 3.0f / 255.0f);
    }
}

TEST_F(ShadowRenderTest, SpotAndPointLightsCastShadowsToo)
{
    struct Case
    {
        const char* name;
        LightType type;
    };
    for (const Case& c : {Case{"spot", LIGHT_SPOT}, Case{"point", LIGHT_POINT}})
    {
        SCOPED_TRACE(c.name);
        // Above and to the left of the box: its shadow falls to the right, away from the light.
        Light* light = AddShadowLight(c.type, Vector3(-3.0f, 6.0f, 0.0f), Vector3::DOWN, 30.0f);
        light->SetFov(120.0f);
        DrawAndCapture();
        EXPECT_EQ(renderer_->GetNumShadowMaps(), 1u);
        const float shadowed = GroundAt(2.0f, 0.0f);
        const float lit = GroundAt(2.0f, 2.5f);
        EXPECT_NEAR(shadowed, AMBIENT, 3.0f / 255.0f) << "lit beside it: " << lit;
        EXPECT_GT(lit, AMBIENT + 0.1f);
        light->GetNode()->Remove();
    }
}

TEST_F(ShadowRenderTest, ShadowsFollowTheirCastersFromFrameToFrame)
{
    // A shadow whose caster has moved is gone from where it was in the next frame, and back when the caster
    // returns, whether the map is shared or the light's own. Without focus the shadow cameras stay put, so a map
    // not cleared between frames would still show the box where it stood before.
    struct Case
    {
        const char* name;
        LightType type;
        bool reuse;
        Vector3 position;
        Vector3 direction;
        Vector2 shadowed;
    };
    const Case cases[] = {
        {"directional, maps reused", LIGHT_DIRECTIONAL, true, Vector3::ZERO, Vector3(1.0f, -1.0f, 0.0f), {2.5f, 0.0f}},
        {"directional, maps not reused", LIGHT_DIRECTIONAL, false, Vector3::ZERO, Vector3(1.0f, -1.0f, 0.0f),
            {2.5f, 0.0f}},
        {"spot", LIGHT_SPOT, true, Vector3(-3.0f, 6.0f, 0.0f), Vector3::DOWN, {2.0f, 0.0f}},
        {"point", LIGHT_POINT, true, Vector3(-3.0f, 6.0f, 0.0f), Vector3::DOWN, {2.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer_->SetReuseShadowMaps(c.reuse);
        Light* light = AddShadowLight(c.type, c.position, c.direction, 30.0f);
        light->SetFov(120.0f);
        light->SetShadowFocus(FocusParameters(false, false, false, 0.5f, 3.0f));
        light->SetShadowCascade(CascadeParameters(25.0f, 0.0f, 0.0f, 0.0f, 0.8f, 1.0f));
        for (unsigned frame = 0; frame < 5; ++frame)
        {
            SCOPED_TRACE(frame);
            // Every other frame the box stands 7 units to the left, its shadow away from the point looked at.
            const bool home = frame % 2 == 0;
            tower_->GetNode()->SetPosition(Vector3(home ? 0.0f : -7.0f, 2.0f, 0.0f));
            DrawAndCapture();
            const float ground = GroundAt(c.shadowed.x, c.shadowed.y);
            if (home)
                EXPECT_NEAR(ground, AMBIENT, 3.0f / 255.0f);
            else
                EXPECT_GT(ground, AMBIENT + 0.1f);
        }
        light->GetNode()->Remove();
    }
    tower_->GetNode()->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
}

TEST_F(ShadowRenderTest, TwoLightsDrawingOneMapInAFrameEachSeeTheirOwnCasters)
{
    // Two half-bright lights falling at 45 degrees, one towards +X and one towards +Z, each shadowing its own
    // side of the box. With maps reused the second light draws the map the first has just used, so it must clear
    // it first; without reuse each has its own. The ground is checked against where the box blocks each light,
    // away from the shadows' edges, over several frames.
    const Vector3 directions[] = {Vector3(1.0f, -1.0f, 0.0f).Normalized(), Vector3(0.0f, -1.0f, 1.0f).Normalized()};
    const BoundingBox box(Vector3(-0.5f, 0.0f, -0.5f), Vector3(0.5f, 4.0f, 0.5f));
    const auto blocked = [&](const Vector3& direction, float x, float z) {
        return Ray(Vector3(x, 0.0f, z), -direction).HitDistance(box) < M_INFINITY;
    };
    const float half = 0.5f * 0.70710678f;
    for (bool reuse : {true, false})
    {
        SCOPED_TRACE(reuse ? "maps reused" : "maps not reused");
        renderer_->SetReuseShadowMaps(reuse);
        renderer_->SetMaxShadowMaps(2);
        std::vector<Light*> lights;
        for (const Vector3& direction : directions)
        {
            lights.push_back(AddShadowLight(LIGHT_DIRECTIONAL, Vector3::ZERO, direction));
            lights.back()->SetBrightness(0.5f);
        }
        for (unsigned frame = 0; frame < 3; ++frame)
        {
            SCOPED_TRACE(frame);
            DrawAndCapture();
            EXPECT_EQ(renderer_->GetNumPooledShadowMaps(), reuse ? 1u : 2u);
            unsigned checked = 0;
            std::vector<std::string> wrong;
            for (float x = -6.0f; x <= 6.0f; x += 0.5f)
            {
                for (float z = -6.0f; z <= 6.0f; z += 0.5f)
                {
                    if (Abs(x) <= 1.0f && Abs(z) <= 1.0f)
                        continue;
                    float expected = AMBIENT;
                    bool edge = false;
                    for (const Vector3& direction : directions)
                    {
                        const bool shadowed = blocked(direction, x, z);
                        for (const Vector2& d :
                            {Vector2(0.3f, 0.0f), Vector2(-0.3f, 0.0f), Vector2(0.0f, 0.3f), Vector2(0.0f, -0.3f)})
                            edge = edge || blocked(direction, x + d.x, z + d.y) != shadowed;
                        if (!shadowed)
                            expected += half;
                    }
                    if (edge)
                        continue;
                    ++checked;
                    const float ground = GroundAt(x, z);
                    if (Abs(ground - expected) > 3.0f / 255.0f)
                        wrong.push_back("(" + std::to_string(x) + ", " + std::to_string(z) +
                            "): " + std::to_string(ground) + " instead of " + std::to_string(expected));
                }
            }
            EXPECT_GT(checked, 300u);
            EXPECT_TRUE(wrong.empty()) << wrong.size() << " points, first " << wrong.front();
        }
        for (Light* light : lights)
            light->GetNode()->Remove();
        renderer_->ReleaseShadowMaps();
    }
}

TEST_F(ShadowRenderTest, MapsClearedAheadGiveTheSamePictureAsNewMaps)
{
    // From the second frame on, the maps drawn in the last frame are cleared at the start of the frame instead of
    // just before the casters go in. The picture of a frame must be the same bytes as with maps just made (whose
    // first clear is the view's), after the caster stood elsewhere in between.
    struct Case
    {
        const char* name;
        LightType type;
        bool reuse;
        Vector3 position;
        Vector3 direction;
    };
    const Case cases[] = {
        {"directional, 4 splits, maps reused", LIGHT_DIRECTIONAL, true, Vector3::ZERO, Vector3(1.0f, -1.0f, 0.5f)},
        {"directional, 4 splits, maps not reused", LIGHT_DIRECTIONAL, false, Vector3::ZERO, Vector3(1.0f, -1.0f, 0.5f)},
        {"spot", LIGHT_SPOT, true, Vector3(-3.0f, 6.0f, 0.0f), Vector3::DOWN},
        {"point", LIGHT_POINT, false, Vector3(-3.0f, 6.0f, 0.0f), Vector3::DOWN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer_->SetReuseShadowMaps(c.reuse);
        Light* light = AddShadowLight(c.type, c.position, c.direction, 30.0f);
        light->SetFov(120.0f);
        light->SetShadowCascade(CascadeParameters(5.0f, 12.0f, 20.0f, 30.0f, 0.8f, 1.0f));
        renderer_->ReleaseShadowMaps();
        tower_->GetNode()->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
        DrawAndCapture();
        const std::vector<unsigned> fresh = screen_;
        for (unsigned frame = 0; frame < 4; ++frame)
        {
            SCOPED_TRACE(frame);
            const bool home = frame % 2 == 1;
            tower_->GetNode()->SetPosition(Vector3(home ? 0.0f : -2.0f, 2.0f, home ? 0.0f : 1.5f));
            DrawAndCapture();
            if (home)
                EXPECT_TRUE(screen_ == fresh);
            else
                EXPECT_FALSE(screen_ == fresh);
        }
        light->GetNode()->Remove();
    }
    tower_->GetNode()->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
}
