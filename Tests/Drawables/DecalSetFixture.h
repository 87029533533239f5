// The fixture of the decal set tests: a real device and renderer, a camera looking along +Z at targets made from
// the tests' model files, and the materials decals draw with.
#pragma once

#include "DecalTargets.h"

#include <Renderer/ViewTestSupport.h>

#include <Morvek/Drawables/DecalSet.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <vector>

namespace DrawablesTest
{

using namespace ViewTest;

/// Looking along +Z, as the camera does: a decal with this rotation projects onto surfaces facing -Z.
inline const Quaternion FACING = Quaternion::IDENTITY;

inline SharedPtr<Model> LoadModel(Context* context, const PODVector<unsigned char>& bytes, const String& name)
{
    SharedPtr<Model> model(new Model(context));
    MemoryBuffer source(bytes);
    EXPECT_TRUE(model->Load(source));
    model->SetName(name);
    return model;
}

inline bool Near(const Vector3& a, const Vector3& b, float tolerance = 1e-4f) { return (a - b).Length() <= tolerance; }

class DecalSetTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(0);
        if (HasFatalFailure())
            return;
        Zone* zone = AddZone(Vector3::ZERO, 500.0f, 0);
        zone->SetAmbientColor(Color::WHITE);
        zone->SetFogColor(Color::BLACK);
        zone->SetFogStart(200.0f);
        zone->SetFogEnd(300.0f);
        white_ = MakeMaterial(Color::WHITE);
        red_ = MakeMaterial(Color::RED);
        // Drawn over the surface it lies on.
        red_->SetDepthBias(BiasParameters(-0.0001f, -1.0f));
        cameraNode_->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
        ShowScene();
    }

    SharedPtr<Material> MakeMaterial(const Color& color)
    {
        SharedPtr<Material> material(new Material(context_));
        material->SetTechnique(0, cache_->GetResource<Technique>("Techniques/Unlit.xml"));
        material->SetShaderParameter("MatDiffColor", color);
        material->SetCullMode(CULL_NONE);
        return material;
    }

    /// A static model of the mesh on a new node; the model is known to the cache by name, for scene loads.
    StaticModel* AddTarget(const TargetMesh& mesh, const String& name, const Vector3& position = Vector3::ZERO,
        const Quaternion& rotation = Quaternion::IDENTITY, const Vector3& scale = Vector3::ONE)
    {
        SharedPtr<Model> model = LoadModel(context_, WriteTargetModel(mesh), name);
        cache_->AddManualResource(model);
        Node* node = scene_->CreateChild("Target");
        node->SetTransform(position, rotation, scale);
        auto* target = node->CreateComponent<StaticModel>();
        target->SetModel(model);
        target->SetMaterial(white_);
        return target;
    }

    DecalSet* AddSet(Node* node = nullptr)
    {
        auto* set = (node ? node : scene_->CreateChild("Decals"))->CreateComponent<DecalSet>();
        set->SetMaterial(red_);
        return set;
    }

    /// A decal of the whole texture, facing the camera.
    static bool Project(DecalSet* set, Drawable* target, const Vector3& position, float size, float depth = 1.0f,
        float normalCutoff = 0.1f, float timeToLive = 0.0f)
    {
        return set->AddDecal(target, position, FACING, size, 1.0f, depth, Vector2::ZERO, Vector2::ONE, timeToLive,
            normalCutoff);
    }

    void Capture()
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

    unsigned PixelAt(const Vector3& world) const
    {
        const Vector2 screen = camera_->WorldToScreenPoint(world);
        const int px = Clamp((int)(screen.x * (float)width_), 0, width_ - 1);
        const int py = Clamp((int)(screen.y * (float)height_), 0, height_ - 1);
        return screen_[(size_t)py * width_ + px];
    }

    static const ProjectedDecal& Newest(DecalSet* set) { return set->GetDecals().Back(); }

    SharedPtr<Material> white_;
    SharedPtr<Material> red_;
    std::vector<unsigned> screen_;
    int width_ = 0;
    int height_ = 0;
};

inline constexpr unsigned WHITE = 0xffffffu;
inline constexpr unsigned RED = 0x0000ffu;

}
