// Occlusion in the scene: static models drawing their occluder triangles, and the occluded frustum query
// with the occludee test dropping what a wall hides.
#include "OcclusionTestSupport.h"
#include "PrimitiveModelTestSupport.h"

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>

#include <algorithm>
#include <string>

using namespace MorvekTest;

namespace
{

// Extends the occlusion buffer fixture with a resource cache that serves a box model written into
// a temporary directory, plus helpers that place box models in the scene and run the same
// occluder-then-occludee pass a view performs.
class OcclusionQueryTest : public OcclusionBufferTest
{
protected:
    void SetUp() override
    {
        Thread::SetMainThread();
        OcclusionBufferTest::SetUp();
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        // The cache must know this directory before AddBoxModel asks it for Models/Box.mdl, or
        // GetResource would find nothing.
        ASSERT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        const PODVector<unsigned char> box = WriteModelFile(BuildPrimitiveMesh("Box"));
        // The model file is written after the directory is registered; it is only loaded on the
        // first AddBoxModel call, when the file already exists.
        dir_.WriteFile("Models/Box.mdl", std::string(reinterpret_cast<const char*>(box.Buffer()), box.Size()));
    }

    // Each call adds a fresh child node to the scene, while every model shares the one cached
    // Box.mdl resource.
    StaticModel* AddBoxModel(const Vector3& position, const Vector3& scale = Vector3::ONE)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        node->SetScale(scale);
        auto* model = node->CreateComponent<StaticModel>();
        model->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
        return model;
    }

    /// A material whose base pass writes depth (it may occlude) or not.
    SharedPtr<Material> MakeMaterial(bool writesDepth, CullMode cullMode)
    {
        SharedPtr<Technique> technique(new Technique(context_));
        // The base pass's depth write decides occlusion: in the material cases below, no depth
        // writes gives 0 occluder triangles instead of 12.
        technique->CreatePass("base")->SetDepthWrite(writesDepth);
        SharedPtr<Material> material(new Material(context_));
        material->SetNumTechniques(1);
        material->SetTechnique(0, technique);
        material->SetCullMode(cullMode);
        // techniques_ holds a reference to every technique made, for the fixture's lifetime.
        techniques_.Push(technique);
        return material;
    }

    /// What a view does: draw the occluders in the frustum, build the hierarchy, query the frustum past the
    /// buffer and drop the occludees the buffer does not see.
    PODVector<Drawable*> VisibleDrawables()
    {
        // The octree is updated first, so boxes added since the last call are placed before it is
        // queried.
        octree_->Update(FrameInfo());
        PODVector<Drawable*> occluders;
        ZoneOccluderOctreeQuery occluderQuery(occluders, camera_->GetFrustum(), DRAWABLE_GEOMETRY);
        octree_->GetDrawables(occluderQuery);
        // Clearing first keeps triangles from an earlier call out of this one; the second wall
        // check expects 0 triangles for that reason.
        buffer_->Clear();
        for (Drawable* occluder : occluders)
            occluder->DrawOcclusion(buffer_);
        // The hierarchy must be built after all occluders are drawn and before the occluded query
        // reads the buffer.
        buffer_->BuildHierarchy();

        PODVector<Drawable*> found;
        OccludedFrustumOctreeQuery query(found, camera_->GetFrustum(), buffer_, DRAWABLE_GEOMETRY);
        octree_->GetDrawables(query);
        // The raw query result is kept so a test can count what the query itself dropped, before
        // the per-drawable occludee test.
        queried_ = found;
        PODVector<Drawable*> visible;
        for (Drawable* drawable : found)
        {
            // Drawables that are not occludees skip the buffer test and are always kept, like the
            // box marked with SetOccludee(false).
            if (!drawable->IsOccludee() || buffer_->IsVisible(drawable->GetWorldBoundingBox()))
                visible.Push(drawable);
        }
        return visible;
    }

    static bool Contains(const PODVector<Drawable*>& list, Drawable* drawable)
    {
        return std::find(list.Begin(), list.End(), drawable) != list.End();
    }

    MorvekTest::TempDirectory dir_;
    SharedPtr<ResourceCache> cache_;
    Vector<SharedPtr<Technique>> techniques_;
    PODVector<Drawable*> queried_;
};

}

TEST_F(OcclusionQueryTest, AWallMarkedIsOccluderHidesTheBoxesBehindIt)
{
    StaticModel* wall = AddBoxModel(Vector3(0.0f, 0.0f, 10.0f), Vector3(20.0f, 20.0f, 0.5f));
    ASSERT_TRUE(wall->SetAttribute("Is Occluder", true));
    // The box mesh has 12 triangles, two per face, and all of them count as occluder triangles.
    EXPECT_EQ(wall->GetNumOccluderTriangles(), 12u);

    PODVector<Drawable*> behind;
    PODVector<Drawable*> shown;
    for (int i = 0; i < 100; ++i)
    {
        // In the wall's shadow: within x, y = +-(z / 10) * 9 at depth z.
        const float z = 15.0f + (float)(i % 10) * 4.0f;
        // Worked case: i = 0 gives z = 15, reach = 10.8, x = -10.8, y = -3.24; i = 99 gives z =
        // 51, reach = 36.72, x = 36.72.
        const float reach = z * 0.9f * 0.8f;
        const float x = -reach + 2.0f * reach * (float)(i / 10) / 9.0f;
        behind.Push(AddBoxModel(Vector3(x, 0.3f * x, z)));
    }
    // Ten boxes at z = 5, with x from -4 to 5, in front of the wall at z = 10.
    for (int i = 0; i < 10; ++i)
        shown.Push(AddBoxModel(Vector3(-4.0f + (float)i, 0.0f, 5.0f)));
    // Beside the wall, and one behind it that may not be hidden.
    shown.Push(AddBoxModel(Vector3(30.0f, 0.0f, 30.0f)));
    shown.Push(AddBoxModel(Vector3(-31.0f, -5.0f, 30.0f)));
    StaticModel* unhidden = AddBoxModel(Vector3(0.0f, 0.0f, 40.0f));
    // Without occludee status this box, straight behind the wall, skips the buffer test and stays
    // visible.
    unhidden->SetOccludee(false);
    shown.Push(unhidden);

    const PODVector<Drawable*> visible = VisibleDrawables();
    // Only 2 of the wall's 12 triangles reach the buffer: one face, under the default cull mode.
    EXPECT_EQ(buffer_->GetNumTriangles(), 2u);
    EXPECT_TRUE(Contains(visible, wall));
    for (Drawable* drawable : shown)
        EXPECT_TRUE(Contains(visible, drawable)) << drawable->GetNode()->GetPosition().ToString().CString();
    for (Drawable* drawable : behind)
        EXPECT_FALSE(Contains(visible, drawable)) << drawable->GetNode()->GetPosition().ToString().CString();
    // The extra one is the wall itself.
    EXPECT_EQ(visible.Size(), shown.Size() + 1);
    // Whole octants behind the wall are dropped by the query itself.
    unsigned behindFromQuery = 0;
    for (Drawable* drawable : behind)
        behindFromQuery += Contains(queried_, drawable) ? 1 : 0;
    // Strictly fewer means at least one hidden box was cut before the occludee test ran.
    EXPECT_LT(behindFromQuery, behind.Size());

    // Not an occluder: everything in the frustum is seen.
    wall->SetOccluder(false);
    // All 100 hidden boxes, the 13 shown ones and the wall, with nothing drawn into the buffer.
    EXPECT_EQ(VisibleDrawables().Size(), behind.Size() + shown.Size() + 1);
    EXPECT_EQ(buffer_->GetNumTriangles(), 0u);
}

TEST_F(OcclusionQueryTest, WithoutABufferTheOccludedQueryIsAFrustumQuery)
{
    for (int i = 0; i < 20; ++i)
        AddBoxModel(Vector3((float)i - 10.0f, 0.0f, 20.0f));
    // Placed at z = -20, this box falls outside the frustum, which is why the plain query finds
    // only 20.
    AddBoxModel(Vector3(0.0f, 0.0f, -20.0f));
    octree_->Update(FrameInfo());
    PODVector<Drawable*> plain;
    FrustumOctreeQuery plainQuery(plain, camera_->GetFrustum(), DRAWABLE_GEOMETRY);
    octree_->GetDrawables(plainQuery);
    PODVector<Drawable*> occluded;
    OccludedFrustumOctreeQuery occludedQuery(occluded, camera_->GetFrustum(), nullptr, DRAWABLE_GEOMETRY);
    octree_->GetDrawables(occludedQuery);
    EXPECT_EQ(plain.Size(), 20u);
    // With a null buffer the occluded query returns the same drawables in the same order.
    EXPECT_EQ(occluded, plain);
}

TEST_F(OcclusionQueryTest, DrawOcclusionFollowsMaterialsAndTheBudget)
{
    // Seen straight on from the camera: the near face is the box's only front face.
    StaticModel* box = AddBoxModel(Vector3(0.0f, 0.0f, 5.0f), Vector3(2.0f, 2.0f, 2.0f));
    struct MaterialCase
    {
        const char* name;
        bool hasMaterial;
        bool writesDepth;
        CullMode cullMode;
        unsigned occluderTriangles;
        unsigned drawn;
    };
    // With CULL_CCW, 2 triangles are drawn; with CULL_NONE, all 12; with CULL_CW, the other 10;
    // with no depth writes, nothing.
    const MaterialCase cases[] = {
        {"no material", false, false, CULL_CCW, 12, 2},
        {"occluding material", true, true, CULL_CCW, 12, 2},
        {"double-sided material", true, true, CULL_NONE, 12, 12},
        {"back faces", true, true, CULL_CW, 12, 10},
        {"material without depth writes", true, false, CULL_CCW, 0, 0},
    };
    for (const MaterialCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        box->SetMaterial(c.hasMaterial ? MakeMaterial(c.writesDepth, c.cullMode).Get() : nullptr);
        EXPECT_EQ(box->GetNumOccluderTriangles(), c.occluderTriangles);
        buffer_->Clear();
        // A draw that stays within the triangle budget returns true.
        EXPECT_TRUE(box->DrawOcclusion(buffer_));
        EXPECT_EQ(buffer_->GetNumTriangles(), c.drawn);
    }

    // The budget stops drawing with false.
    box->SetMaterial(MakeMaterial(true, CULL_NONE));
    buffer_->SetMaxTriangles(5);
    buffer_->Clear();
    // The double-sided box would draw 12 triangles; drawing stops at the budget of 5 and returns
    // false.
    EXPECT_FALSE(box->DrawOcclusion(buffer_));
    EXPECT_EQ(buffer_->GetNumTriangles(), 5u);
    // A model without a node or without a buffer draws nothing.
    EXPECT_TRUE(box->DrawOcclusion(nullptr));
    SharedPtr<StaticModel> detached(new StaticModel(context_));
    detached->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
    buffer_->Clear();
    // A model with no node also returns true and adds no triangles.
    EXPECT_TRUE(detached->DrawOcclusion(buffer_));
    EXPECT_EQ(buffer_->GetNumTriangles(), 0u);
}
