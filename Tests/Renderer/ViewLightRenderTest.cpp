// Lit scenes drawn by views on a real device: directional, spot and point lights per pixel and per vertex, the
// lit base pass and its draw calls, and negative lights.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/XMLFile.h>

#include <GL/glew.h>

#include <cstdlib>
#include <vector>

using namespace ViewTest;

namespace
{

/// One channel as the window stores it.
int Byte(float value) { return (int)(Clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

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

    StaticModel* AddModel(const Vector3& position, Material* material, const Vector3& scale = Vector3::ONE)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        node->SetScale(scale);
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
        model->SetMaterial(material);
        return model;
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

    Viewport* viewport_ = nullptr;
    SharedPtr<Material> wallMaterial_;
};

/// The largest difference of one channel.
int ChannelDifference(unsigned lhs, unsigned rhs)
{
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = Max(most, std::abs((int)((lhs >> shift) & 0xff) - (int)((rhs >> shift) & 0xff)));
    return most;
}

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
