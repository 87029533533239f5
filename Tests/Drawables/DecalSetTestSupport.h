// The fixture of the decal set tests: a real device and renderer, a camera looking along +Z at targets made from
// the tests' model files, and the materials decals draw with.
#pragma once

#include "DecalTargetTestSupport.h"

#include <Renderer/ViewTestSupport.h>

#include <Morvek/Drawables/DecalSet.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <vector>

namespace MorvekTest
{
inline namespace DrawablesSupport
{

using namespace MorvekTest;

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

    static const ProjectedDecal& Newest(DecalSet* set) { return set->GetDecals().Back(); }

    SharedPtr<Material> white_;
    SharedPtr<Material> red_;
};

inline constexpr unsigned WHITE = 0xffffffu;
inline constexpr unsigned RED = 0x0000ffu;

}
}
