// Shared set-up of the terrain tests: a headless scene, height maps made in memory and terrains built from them.
#pragma once

#include <Renderer/DrawableTestSupport.h>

#include <Common/EngineHarness.h>

#include <Morvek/Drawables/Terrain.h>
#include <Morvek/Drawables/TerrainPatch.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Resources/Image.h>

namespace TerrainTesting
{

using namespace MorvekTest;

class TerrainFixture : public DrawableFixture
{
protected:
    void SetUp() override
    {
        DrawableFixture::SetUp();
        recorder_ = new MorvekTest::EventRecorder(context_, {"TerrainCreated"});
    }

    /// An image of one value everywhere (packed as components, the first in the lowest byte).
    SharedPtr<Image> MakeImage(int width, int height, unsigned components, unsigned value)
    {
        SharedPtr<Image> image(new Image(context_));
        EXPECT_TRUE(image->SetSize(width, height, components));
        image->ClearInt(value);
        return image;
    }

    /// A terrain on a new node of the scene, built from the image.
    Terrain* AddTerrain(Image* image, int patchSize, const Vector3& spacing = Vector3(1.0f, 0.25f, 1.0f))
    {
        Node* node = scene_->CreateChild("Terrain");
        auto* terrain = node->CreateComponent<Terrain>();
        terrain->SetPatchSize(patchSize);
        terrain->SetSpacing(spacing);
        EXPECT_TRUE(terrain->SetHeightMap(image));
        return terrain;
    }

    /// "TerrainCreated" events since the recorder was last cleared.
    size_t Created() const { return recorder_->records_.size(); }

    SharedPtr<MorvekTest::EventRecorder> recorder_;
};

}
