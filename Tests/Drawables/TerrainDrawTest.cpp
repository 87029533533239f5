// A terrain drawn on a real device: lit ground fills the view below the horizon, a raised block of the height map
// shows where the height query puts it, and the patches switch levels of detail while they draw.
#include <Renderer/ViewTestSupport.h>

#include <Morvek/Drawables/Terrain.h>
#include <Morvek/Drawables/TerrainPatch.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/Image.h>

using namespace MorvekTest;

namespace
{

/// Fog and background, as 0xBBGGRR.
constexpr unsigned BLUE = 0xff0000u;

class TerrainDrawTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(0);
        if (HasFatalFailure())
            return;
        Zone* zone = AddZone(Vector3::ZERO, 500.0f, 0);
        zone->SetFogColor(Color(0.0f, 0.0f, 1.0f));
        zone->SetFogStart(100.0f);
        zone->SetFogEnd(140.0f);
        zone->SetAmbientColor(Color(0.2f, 0.2f, 0.2f));
        Light* light = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
        light->GetNode()->SetDirection(Vector3(0.3f, -1.0f, 0.4f));
        cameraNode_->SetPosition(Vector3(0.0f, 20.0f, -40.0f));
        cameraNode_->LookAt(Vector3::ZERO);
        ShowScene();
    }

    /// The pixel where a world point lands, as 0xBBGGRR.
    unsigned PixelAt(const Vector3& world) const
    {
        const Vector2 screen = camera_->WorldToScreenPoint(world);
        const int x = Clamp((int)(screen.x * (float)WIDTH), 0, WIDTH - 1);
        const int y = Clamp((int)(screen.y * (float)HEIGHT), 0, HEIGHT - 1);
        return screen_->GetPixelInt(x, y) & 0xffffff;
    }

    SharedPtr<Image> screen_;
};

}

TEST_F(TerrainDrawTest, LitGroundAndARaisedBlockShowWhereTheHeightsSay)
{
    // A flat plain 2 units high, with a block 10 units high over x -3..3, z 40..46: seen past the block, the view
    // leaves the terrain.
    SharedPtr<Image> heightMap(new Image(context_));
    ASSERT_TRUE(heightMap->SetSize(129, 129, 1));
    heightMap->ClearInt(8);
    for (int z = 40; z <= 46; ++z)
    {
        for (int x = -3; x <= 3; ++x)
            heightMap->SetPixelInt(64 + x, 128 - (64 + z), 40);
    }
    SharedPtr<Material> material(new Material(context_));
    material->SetTechnique(0, cache_->GetResource<Technique>("Techniques/NoTexture.xml"));
    material->SetShaderParameter("MatDiffColor", Color(0.2f, 1.0f, 0.2f));
    auto* terrain = scene_->CreateChild("Terrain")->CreateComponent<Terrain>();
    terrain->SetMaterial(material);
    // Coarse enough that the far patches of the flat plain drop levels.
    terrain->SetLodBias(0.25f);
    ASSERT_TRUE(terrain->SetHeightMap(heightMap));
    ASSERT_EQ(terrain->GetNumPatchesTotal(), 16u);

    DrawFrame();
    screen_ = new Image(context_);
    ASSERT_TRUE(graphics_->TakeScreenShot(*screen_));

    // Everything below the horizon is lit ground inside the fog's start.
    unsigned lit = 0;
    for (int y = HEIGHT / 2; y < HEIGHT; ++y)
    {
        for (int x = 0; x < WIDTH; ++x)
        {
            const unsigned pixel = screen_->GetPixelInt(x, y) & 0xffffff;
            ASSERT_NE(pixel, BLUE) << x << ", " << y;
            lit += ((pixel >> 8) & 0xff) > 100;
        }
    }
    EXPECT_GT(lit, (unsigned)(WIDTH * HEIGHT / 4));

    // The block's top stands where the height query says; just above it the view passes beyond the terrain.
    const Vector3 top(0.0f, terrain->GetHeight(Vector3(0.0f, 0.0f, 43.0f)), 43.0f);
    EXPECT_NEAR(top.y, 10.0f, 1e-4f);
    EXPECT_NE(PixelAt(top - Vector3(0.0f, 0.2f, 0.0f)), BLUE);
    EXPECT_EQ(PixelAt(top + Vector3(0.0f, 1.5f, 0.0f)), BLUE);
    // Without the block that point shows the background.
    heightMap->ClearInt(8);
    terrain->ApplyHeightMap();
    DrawFrame();
    ASSERT_TRUE(graphics_->TakeScreenShot(*screen_));
    EXPECT_EQ(PixelAt(top - Vector3(0.0f, 0.2f, 0.0f)), BLUE);

    // Far patches draw a coarser level than the near ones.
    const unsigned nearLevel = terrain->GetPatch(1, 0)->GetLodLevel();
    const unsigned farLevel = terrain->GetPatch(0, 3)->GetLodLevel();
    EXPECT_LT(nearLevel, farLevel);
    EXPECT_LT(terrain->GetPatch(0, 3)->GetGeometry()->GetIndexCount(), terrain->GetDrawRanges()[0].count);
}
