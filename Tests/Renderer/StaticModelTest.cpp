// StaticModel: levels of detail, batch distances, materials and material lists, reloads, ray levels and
// inside tests.
#include "DrawableTestSupport.h"
#include "PrimitiveModelTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>

using namespace MorvekTest;

namespace
{

/// Exposes the LOD choice for a given LOD distance.
class LodProbe : public StaticModel
{
    MORVEK_OBJECT(LodProbe, StaticModel);

public:
    explicit LodProbe(Context* context) : StaticModel(context) {}
    void ChooseLevels(float lodDistance)
    {
        lodDistance_ = lodDistance;
        CalculateLodLevels();
    }
    void DropLevel(unsigned batch, unsigned level) { geometries_[batch][level].Reset(); }
    void AddLevel(unsigned batch, Geometry* geometry) { geometries_[batch].Push(SharedPtr<Geometry>(geometry)); }
};

std::string Bytes(const PODVector<unsigned char>& data)
{
    return std::string(reinterpret_cast<const char*>(data.Buffer()), data.Size());
}

class StaticModelTest : public DrawableFixture
{
protected:
    void SetUp() override
    {
        Thread::SetMainThread();
        DrawableFixture::SetUp();
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        ASSERT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        dir_.WriteFile("Models/Full.mdl", Bytes(FullModelFile()));
        dir_.WriteFile("Models/Box.mdl", Bytes(WriteModelFile(BuildPrimitiveMesh("Box"))));
        dir_.WriteFile("Models/Sphere.mdl", Bytes(WriteModelFile(BuildPrimitiveMesh("Sphere"))));
        for (const char* name : {"Red", "Green", "Blue"})
            dir_.WriteFile(std::string("Materials/") + name + ".xml", "<material/>");
        // The default technique of new materials: its base pass writes depth, so they occlude.
        dir_.WriteFile("Techniques/NoTexture.xml", "<technique><pass name=\"base\"/></technique>");
    }

    StaticModel* AddModel(const char* name, const Vector3& position = Vector3::ZERO)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(cache_->GetResource<Model>(name));
        return model;
    }

    MorvekTest::TempDirectory dir_;
    SharedPtr<ResourceCache> cache_;
};

}

TEST_F(StaticModelTest, LevelOfDetailChoice)
{
    SharedPtr<LodProbe> probe(new LodProbe(context_));
    Model* model = cache_->GetResource<Model>("Models/Full.mdl");
    probe->SetModel(model);
    ASSERT_EQ(probe->GetNumGeometries(), 3u);
    // A third level at 20 for geometry 0: levels at 0, 10, 20.
    SharedPtr<Geometry> third(new Geometry(context_));
    third->SetLodDistance(20.0f);
    probe->AddLevel(0, third);

    struct Case
    {
        float lodDistance;
        unsigned level;
    };
    for (const Case& c : {Case{5.0f, 0}, Case{10.0f, 0}, Case{15.0f, 1}, Case{25.0f, 2}, Case{0.0f, 0}})
    {
        probe->ChooseLevels(c.lodDistance);
        EXPECT_EQ(probe->GetGeometryData()[0].lodLevel, c.level) << c.lodDistance;
        EXPECT_EQ(probe->GetBatches()[0].geometry, probe->GetLodGeometry(0, c.level));
    }

    // A null middle level is passed over by the search and chosen: nothing to draw.
    probe->DropLevel(0, 1);
    probe->ChooseLevels(15.0f);
    EXPECT_EQ(probe->GetGeometryData()[0].lodLevel, 1u);
    EXPECT_EQ(probe->GetBatches()[0].geometry, nullptr);

    // Out-of-range levels give the current geometry; out-of-range batches nothing.
    EXPECT_EQ(probe->GetLodGeometry(1, 7), probe->GetBatches()[1].geometry);
    EXPECT_EQ(probe->GetLodGeometry(3, 0), nullptr);
}

TEST_F(StaticModelTest, ModelsBatchesAndDistances)
{
    StaticModel* full = AddModel("Models/Full.mdl", Vector3(0, 0, 10));
    ASSERT_EQ(full->GetBatches().Size(), 3u);
    EXPECT_EQ(full->GetBoundingBox().max, Vector3(2, 1, 2));
    EXPECT_EQ(full->GetWorldBoundingBox().max, Vector3(2, 1, 12));
    EXPECT_NE(full->GetOctant(), nullptr);

    Node* cameraNode = scene_->CreateChild();
    auto* camera = cameraNode->CreateComponent<Camera>();
    FrameInfo frame;
    frame.frameNumber = 1;
    frame.camera = camera;
    full->UpdateBatches(frame);
    // Each batch from its own geometry centre: (1, 0, 10), (2, 0, 10), (3, 0, 10) in the world.
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_FLOAT_EQ(full->GetBatches()[i].distance, camera->GetDistance(Vector3(i + 1.0f, 0.0f, 10.0f)));
        EXPECT_EQ(full->GetBatches()[i].worldTransform, &full->GetNode()->GetWorldTransform());
    }
    EXPECT_FLOAT_EQ(full->GetDistance(), camera->GetDistance(full->GetWorldBoundingBox().Center()));

    // The same model again changes nothing; null empties the batches and the box.
    Material* red = cache_->GetResource<Material>("Materials/Red.xml");
    full->SetMaterial(red);
    full->SetModel(full->GetModel());
    EXPECT_EQ(full->GetMaterial(2), red);
    full->SetModel(nullptr);
    EXPECT_EQ(full->GetBatches().Size(), 0u);
    EXPECT_FALSE(full->GetBoundingBox().defined);

    // Attributes: the model by name, materials per batch.
    full->SetAttribute("Model", ResourceRef(Model::GetTypeStatic(), "Models/Box.mdl"));
    EXPECT_EQ(full->GetNumGeometries(), 1u);
    EXPECT_EQ(full->GetAttribute("Model").GetResourceRef().name, "Models/Box.mdl");
    EXPECT_EQ(full->GetMaterial(0), nullptr);
    Vector<String> names;
    names.Push("Materials/Blue.xml");
    full->SetAttribute("Material", ResourceRefList(Material::GetTypeStatic(), names));
    EXPECT_EQ(full->GetMaterial(0)->GetName(), "Materials/Blue.xml");
    EXPECT_EQ(full->GetAttribute("Material").GetResourceRefList().names, names);
    EXPECT_EQ(full->GetAttribute("Occlusion LOD Level").GetInt(), -1);
}

TEST_F(StaticModelTest, MaterialsAndMaterialLists)
{
    StaticModel* full = AddModel("Models/Full.mdl");
    Material* green = cache_->GetResource<Material>("Materials/Green.xml");
    EXPECT_FALSE(full->SetMaterial(3, green));
    EXPECT_TRUE(full->SetMaterial(2, green));
    EXPECT_EQ(full->GetMaterial(5), nullptr);

    // More lines than batches; a missing material leaves its batch and the next line goes to the next batch.
    dir_.WriteFile("Models/Full.txt",
        "Materials/Red.xml\nMaterials/Missing.xml\nMaterials/Blue.xml\nMaterials/Red.xml\n");
    full->ApplyMaterialList();
    EXPECT_EQ(full->GetMaterial(0)->GetName(), "Materials/Red.xml");
    EXPECT_EQ(full->GetMaterial(1), nullptr);
    EXPECT_EQ(full->GetMaterial(2)->GetName(), "Materials/Blue.xml");
    // A missing list changes nothing.
    full->ApplyMaterialList("Nothing.txt");
    EXPECT_EQ(full->GetMaterial(2)->GetName(), "Materials/Blue.xml");

    // Occluder triangles: geometry 0 draws 6 indices, 1 draws 6, 2 draws 3; a material without occlusion
    // drops its batch.
    EXPECT_EQ(full->GetNumOccluderTriangles(), 2u + 2u + 1u);
    cache_->GetResource<Material>("Materials/Blue.xml")->SetTechnique(0, nullptr);
    EXPECT_EQ(full->GetNumOccluderTriangles(), 4u);
    full->SetOcclusionLodLevel(1);
    EXPECT_EQ(full->GetNumOccluderTriangles(), 1u + 1u);
}

TEST_F(StaticModelTest, ReloadAppliesTheModelAgain)
{
    StaticModel* shown = AddModel("Models/Box.mdl");
    Model* model = shown->GetModel();
    EXPECT_EQ(shown->GetNumGeometries(), 1u);
    dir_.WriteFile("Models/Box.mdl", Bytes(FullModelFile()));
    ASSERT_TRUE(cache_->ReloadResource(model));
    EXPECT_EQ(shown->GetModel(), model);
    EXPECT_EQ(shown->GetNumGeometries(), 3u);
    EXPECT_EQ(shown->GetBoundingBox().max, Vector3(2, 1, 2));
}

TEST_F(StaticModelTest, RayLevels)
{
    // A box stretched along x and turned 45 degrees about y.
    StaticModel* box = AddModel("Models/Box.mdl");
    box->GetNode()->SetScale(Vector3(4.0f, 1.0f, 1.0f));
    box->GetNode()->SetRotation(Quaternion(45.0f, Vector3::UP));
    PODVector<RayQueryResult> results;

    // Through a corner of the world box that the turned box does not reach.
    const Ray corner(Vector3(1.5f, 3.0f, 1.5f), Vector3::DOWN);
    RayOctreeQuery aabb(results, corner, RAY_AABB);
    octree_->Raycast(aabb);
    EXPECT_EQ(results.Size(), 1u);
    RayOctreeQuery obb(results, corner, RAY_OBB);
    octree_->Raycast(obb);
    EXPECT_EQ(results.Size(), 0u);

    // Straight down onto the top face: the face normal, distance along the world ray.
    const Ray down(Vector3(0.2f, 3.0f, 0.2f), Vector3::DOWN);
    RayOctreeQuery triangle(results, down, RAY_TRIANGLE);
    octree_->Raycast(triangle);
    ASSERT_EQ(results.Size(), 1u);
    EXPECT_NEAR(results[0].distance_, 2.5f, 1e-4f);
    EXPECT_NEAR(results[0].normal_.y, 1.0f, 1e-4f);
    EXPECT_NEAR(results[0].position_.y, 0.5f, 1e-4f);

    // Inside the box, a triangle ray hits nothing (back faces only) although the box test does.
    StaticModel* sphere = AddModel("Models/Sphere.mdl", Vector3(20, 0, 0));
    const Ray grazing(Vector3(20.45f, 0.45f, -3.0f), Vector3::FORWARD);
    RayOctreeQuery sphereBox(results, grazing, RAY_OBB);
    octree_->Raycast(sphereBox);
    EXPECT_EQ(results.Size(), 1u);
    RayOctreeQuery sphereTriangles(results, grazing, RAY_TRIANGLE);
    octree_->Raycast(sphereTriangles);
    EXPECT_EQ(results.Size(), 0u);
    EXPECT_EQ(sphere->GetNumGeometries(), 1u);
}

TEST_F(StaticModelTest, InsideTests)
{
    StaticModel* sphere = AddModel("Models/Sphere.mdl", Vector3(5, 0, 0));
    EXPECT_TRUE(sphere->IsInsideLocal(Vector3::ZERO));
    EXPECT_TRUE(sphere->IsInside(Vector3(5.1f, 0.1f, 0.0f)));
    // Inside the box, outside the mesh.
    EXPECT_FALSE(sphere->IsInsideLocal(Vector3(0.45f, 0.45f, 0.45f)));
    EXPECT_FALSE(sphere->IsInside(Vector3::ZERO));

    SharedPtr<StaticModel> loose(new StaticModel(context_));
    EXPECT_FALSE(loose->IsInside(Vector3::ZERO));
}
