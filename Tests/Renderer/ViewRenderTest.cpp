// Views drawing their scenes on a real device: the forward render path's picture (unlit colour, zone ambient and
// fog, the clear in the far-clip zone's fog colour), draw calls with and without instancing, render-to-texture,
// ping-ponging quads, render target sizes and the command failures that are remembered.
#include "ViewTestSupport.h"

#include <Common/GLCallCounter.h>

#include <Morvek/Drawables/Model.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Technique.h>

#include <cstdlib>
#include <vector>

using namespace ViewTest;

namespace
{

constexpr unsigned RED = 0x0000ffu;
constexpr unsigned BLUE = 0xff0000u;

/// 0xBBGGRR of a colour, rounded as the window stores it.
unsigned Packed(const Color& color)
{
    const auto channel = [](float value) { return (unsigned)(Clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return channel(color.r) | channel(color.g) << 8 | channel(color.b) << 16;
}

/// Each channel within the tolerance.
bool Near(unsigned lhs, unsigned rhs, int tolerance = 2)
{
    for (int shift = 0; shift < 24; shift += 8)
    {
        if (std::abs((int)((lhs >> shift) & 0xff) - (int)((rhs >> shift) & 0xff)) > tolerance)
            return false;
    }
    return true;
}

class ViewRenderTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(0);
        if (HasFatalFailure())
            return;
        // One zone holds the camera and the far clip point.
        zone_ = AddZone(Vector3::ZERO, 500.0f, 0);
        zone_->SetFogColor(Color(0.0f, 0.0f, 1.0f));
        zone_->SetFogStart(100.0f);
        zone_->SetFogEnd(140.0f);
        zone_->SetAmbientColor(Color(0.2f, 0.4f, 0.6f));
    }

    /// A material of the unlit technique in that colour.
    SharedPtr<Material> UnlitMaterial(const Color& color)
    {
        SharedPtr<Material> material(new Material(context_));
        material->SetTechnique(0, cache_->GetResource<Technique>("Techniques/Unlit.xml"));
        material->SetShaderParameter("MatDiffColor", color);
        return material;
    }

    StaticModel* AddModel(const Vector3& position, Material* material, float scale = 1.0f)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        node->SetScale(scale);
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
        model->SetMaterial(material);
        return model;
    }

    /// A 10 x 10 x 10 grid of small boxes in front of the camera, all in view.
    void AddGrid(Material* material, int perSide = 10)
    {
        for (int x = 0; x < perSide; ++x)
            for (int y = 0; y < perSide; ++y)
                for (int z = 0; z < perSide; ++z)
                    AddModel(Vector3((float)x - 4.5f, (float)y - 4.5f, 30.0f + (float)z), material, 0.5f);
    }

    /// Prepare and draw one frame into the window.
    void DrawFrame()
    {
        Frame();
        ASSERT_TRUE(graphics_->BeginFrame());
        renderer_->Render();
        graphics_->EndFrame();
    }

    /// The RGBA8 pixel at (x, y) of a texture, as 0xBBGGRR.
    static unsigned TexturePixel(Texture2D* texture, int x, int y)
    {
        std::vector<unsigned char> data((size_t)texture->GetWidth() * (size_t)texture->GetHeight() * 4);
        EXPECT_TRUE(texture->GetData(0, data.data()));
        const unsigned char* pixel = &data[((size_t)y * (size_t)texture->GetWidth() + (size_t)x) * 4];
        return pixel[0] | pixel[1] << 8 | pixel[2] << 16;
    }

    Zone* zone_ = nullptr;
};

}

TEST_F(ViewRenderTest, UnlitRedBoxOverTheFarClipZonesFogColour)
{
    ShowScene();
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddModel(Vector3(0.0f, 0.0f, 5.0f), red);
    DrawFrame();
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), RED);
    EXPECT_EQ(ScreenPixel(1, 1), BLUE);
    EXPECT_EQ(ScreenPixel(WIDTH - 2, HEIGHT - 2), BLUE);
    EXPECT_GE(renderer_->GetNumBatches(), 1u);
}

TEST_F(ViewRenderTest, DefaultMaterialShowsTheZonesAmbient)
{
    ShowScene();
    AddModel(Vector3(0.0f, 0.0f, 5.0f), nullptr);
    DrawFrame();
    const unsigned pixel = ScreenPixel(WIDTH / 2, HEIGHT / 2);
    EXPECT_TRUE(Near(pixel, Packed(Color(0.2f, 0.4f, 0.6f)))) << std::hex << pixel;
}

TEST_F(ViewRenderTest, BeyondFogEndIsTheFogColour)
{
    ShowScene();
    zone_->SetFogStart(1.0f);
    zone_->SetFogEnd(2.0f);
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddModel(Vector3(0.0f, 0.0f, 5.0f), red);
    DrawFrame();
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), BLUE);
    // Half way through the fog the two colours mix evenly.
    zone_->SetFogStart(2.0f);
    zone_->SetFogEnd(7.0f);
    DrawFrame();
    EXPECT_TRUE(Near(ScreenPixel(WIDTH / 2, HEIGHT / 2), Packed(Color(0.5f, 0.0f, 0.5f)), 4))
        << std::hex << ScreenPixel(WIDTH / 2, HEIGHT / 2);
}

TEST_F(ViewRenderTest, IdenticalBoxesTakeAtMostThreeDrawCallsWithDynamicInstancing)
{
    ShowScene();
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddGrid(red);
    DrawFrame();
    ASSERT_EQ(renderer_->GetNumGeometries(), 1000u);
    EXPECT_LE(renderer_->GetNumBatches(), 3u);
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), RED);

    renderer_->SetDynamicInstancing(false);
    DrawFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 1000u);
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), RED);
}

TEST_F(ViewRenderTest, GroupsBelowTheMinimumDrawOncePerInstance)
{
    ShowScene();
    renderer_->SetMinInstances(5);
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    for (int i = 0; i < 4; ++i)
        AddModel(Vector3((float)i - 1.5f, 0.0f, 10.0f), red);
    DrawFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 4u);
    AddModel(Vector3(0.0f, 1.5f, 10.0f), red);
    DrawFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 1u);
}

TEST_F(ViewRenderTest, TheInstancingBufferGrowsToHoldTheFrame)
{
    ShowScene();
    SharedPtr<Material> red = UnlitMaterial(Color::RED);
    AddGrid(red, 15);
    DrawFrame();
    ASSERT_EQ(renderer_->GetNumGeometries(), 3375u);
    VertexBuffer* buffer = renderer_->GetInstancingBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetVertexCount(), 4096u);
    EXPECT_LE(renderer_->GetNumBatches(), 3u);
}
