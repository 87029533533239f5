// Ramp, shape and zone textures load by resource reference on a real device, and come back with a saved scene.
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <Common/GraphicsHarness.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <string>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class LightTextureTest : public GraphicsTest
{
protected:
    // Each step returns early after a fatal failure, because an ASSERT inside a helper only leaves
    // that helper, and the later steps would run without a device or window.
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenWindow(32, 32);
        if (HasFatalFailure())
            return;
        context_->RegisterSubsystem(new FileSystem(context_));
        // The cache is held in cache_ as well as registered with the context, so the test keeps
        // its own reference.
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        ASSERT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        std::string faces;
        // The cube map names the same shape image for all six faces.
        for (int i = 0; i < 6; ++i)
            faces += "<face name=\"Textures/Shape.png\" />";
        dir_.WriteFile("Textures/Cube.xml", "<cubemap>" + faces + "</cubemap>");
        for (const char* name : {"Textures/Ramp.png", "Textures/Shape.png"})
        {
            Image image(context_);
            ASSERT_TRUE(image.SetSize(8, 8, 4));
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    image.SetPixel(x, y, Color((float)x / 7.0f, (float)y / 7.0f, 0.5f));
            // The empty write puts the path in place under the temp directory before SavePNG
            // writes the image over it.
            dir_.WriteFile(name, "");
            ASSERT_TRUE(image.SavePNG(String((dir_ / name).c_str())));
        }
    }

    TempDirectory dir_;
    SharedPtr<ResourceCache> cache_;
};

}

TEST_F(LightTextureTest, TexturesLoadByReferenceAndSurviveASavedScene)
{
    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateComponent<Octree>();
    auto* spot = scene->CreateChild()->CreateComponent<Light>();
    spot->SetLightType(LIGHT_SPOT);
    ASSERT_TRUE(
        spot->SetAttribute("Attenuation Texture", ResourceRef(Texture2D::GetTypeStatic(), "Textures/Ramp.png")));
    ASSERT_TRUE(
        spot->SetAttribute("Light Shape Texture", ResourceRef(Texture2D::GetTypeStatic(), "Textures/Shape.png")));
    ASSERT_TRUE(spot->GetRampTexture());
    ASSERT_TRUE(spot->GetShapeTexture());
    // A width of 8 is the generated image's, which shows the file itself was read.
    EXPECT_EQ(spot->GetRampTexture()->GetWidth(), 8);
    EXPECT_EQ(spot->GetAttribute("Attenuation Texture").GetResourceRef().name, "Textures/Ramp.png");
    EXPECT_EQ(spot->GetAttribute("Light Shape Texture").GetResourceRef().name, "Textures/Shape.png");

    // A point light's shape is a cube texture.
    auto* point = scene->CreateChild()->CreateComponent<Light>();
    const ResourceRef cubeRef(TextureCube::GetTypeStatic(), "Textures/Cube.xml");
    // The cube reference resolves to the XML cube map built in SetUp.
    ASSERT_TRUE(point->SetAttribute("Light Shape Texture", cubeRef));
    ASSERT_TRUE(point->GetShapeTexture());
    EXPECT_EQ(point->GetShapeTexture()->GetType(), TextureCube::GetTypeStatic());
    EXPECT_EQ(point->GetAttribute("Light Shape Texture").GetResourceRef(), cubeRef);

    auto* zone = scene->CreateChild()->CreateComponent<Zone>();
    ASSERT_TRUE(zone->SetAttribute("Zone Texture", ResourceRef(Texture2D::GetTypeStatic(), "Textures/Ramp.png")));
    // The cache hands back the same texture object for the same name, so the zone and the spot
    // share it.
    EXPECT_EQ(zone->GetZoneTexture(), spot->GetRampTexture());
    // The texture's own type, so that it loads back.
    EXPECT_EQ(zone->GetAttribute("Zone Texture").GetResourceRef().type, Texture2D::GetTypeStatic());

    // A name that is not there clears the texture.
    ASSERT_TRUE(spot->SetAttribute("Light Shape Texture", ResourceRef(Texture2D::GetTypeStatic(), "Textures/No.png")));
    // An unknown name leaves the shape texture null and the stored reference name empty, so the
    // saved scene carries no name for it.
    EXPECT_EQ(spot->GetShapeTexture(), nullptr);
    EXPECT_TRUE(spot->GetAttribute("Light Shape Texture").GetResourceRef().name.Empty());

    VectorBuffer saved;
    ASSERT_TRUE(scene->SaveXML(saved));
    SharedPtr<Scene> loaded(new Scene(context_));
    // Saving leaves the buffer at its end, so reading must start again from 0.
    saved.Seek(0);
    ASSERT_TRUE(loaded->LoadXML(saved));
    PODVector<Component*> lights;
    loaded->GetComponents(lights, Light::GetTypeStatic(), true);
    ASSERT_EQ(lights.Size(), 2u);
    // lights[0] is taken to be the spot, the first light created, and lights[1] the point light.
    auto* loadedSpot = static_cast<Light*>(lights[0]);
    EXPECT_EQ(loadedSpot->GetLightType(), LIGHT_SPOT);
    // Pointer equality holds because the loaded scene asks the same cache, which returns the
    // textures it already holds.
    EXPECT_EQ(loadedSpot->GetRampTexture(), spot->GetRampTexture());
    EXPECT_EQ(static_cast<Light*>(lights[1])->GetShapeTexture(), point->GetShapeTexture());
    PODVector<Component*> zones;
    loaded->GetComponents(zones, Zone::GetTypeStatic(), true);
    ASSERT_EQ(zones.Size(), 1u);
    EXPECT_EQ(static_cast<Zone*>(zones[0])->GetZoneTexture(), spot->GetRampTexture());
}
