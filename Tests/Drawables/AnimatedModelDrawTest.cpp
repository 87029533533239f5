// Skinned and morphed models on screen: the posed shape in the lit passes and in the shadow pass, and morphs
// written into the buffer copies the batches draw.
#include "SkinnedModelTestSupport.h"

#include <Renderer/ViewTestSupport.h>

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <cstring>
#include <vector>

using namespace MorvekTest;
using MorvekTest::SkinnedBoxesModel;
using MorvekTest::SkinnedBoxesVertex;
using MorvekTest::SkinnedModelDesc;

namespace
{

// Zone ambient level on each channel. A lit white face should read this plus the lights'
// intensities: with the two lights of the first test, 0.2 + 0.4 + 0.3 = 0.9.
constexpr float AMBIENT = 0.2f;

// Each test gets two views, a zone of radius 500 around the origin, an untextured white material
// and a camera 9 units back at height 1.25. Tests then add lights and models, draw, and read
// pixels back.
class AnimatedModelDrawTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(2);
        // A fatal failure in SetUpViews leaves nothing to build the scene on, so the rest of the
        // setup is skipped.
        if (HasFatalFailure())
            return;
        Zone* zone = AddZone(Vector3::ZERO, 500.0f, 0);
        zone->SetAmbientColor(Color(AMBIENT, AMBIENT, AMBIENT));
        zone->SetFogColor(Color::BLACK);
        // Fog starts at 100 units, far beyond anything these tests place, so it never changes the
        // sampled colors.
        zone->SetFogStart(100.0f);
        zone->SetFogEnd(140.0f);
        white_ = new Material(context_);
        white_->SetTechnique(0, cache_->GetResource<Technique>("Techniques/NoTexture.xml"));
        // White diffuse makes the red channel equal the summed light. Black specular keeps
        // highlights out of that sum.
        white_->SetShaderParameter("MatDiffColor", Color::WHITE);
        white_->SetShaderParameter("MatSpecColor", Color(0.0f, 0.0f, 0.0f, 1.0f));
        // The test boxes are wound either way: both sides draw and cast.
        white_->SetCullMode(CULL_NONE);
        white_->SetShadowCullMode(CULL_NONE);
        cameraNode_->SetPosition(Vector3(0.0f, 1.25f, -9.0f));
        ShowScene();
    }

    // Builds the test model's bytes from desc and loads them from memory. EXPECT rather than
    // ASSERT lets a failed load still return the model. The name set here is what later
    // diagnostics quote, and the hostile-morph test searches its report for it.
    SharedPtr<Model> LoadSkinned(const SkinnedModelDesc& desc, const String& name)
    {
        SharedPtr<Model> model(new Model(context_));
        const PODVector<unsigned char> bytes = SkinnedBoxesModel(desc);
        MemoryBuffer source(bytes);
        EXPECT_TRUE(model->Load(source));
        model->SetName(name);
        return model;
    }

    // Each call makes a new "Body" node. Looping tests remove it at the end of a case so the next
    // model is drawn alone.
    AnimatedModel* AddSkinned(const SkinnedModelDesc& desc = SkinnedModelDesc(), const String& name = "Body.mdl")
    {
        Node* node = scene_->CreateChild("Body");
        auto* animated = node->CreateComponent<AnimatedModel>();
        animated->SetModel(LoadSkinned(desc, name));
        animated->SetMaterial(white_);
        return animated;
    }

    /// The red channel (0..1) where a world point shows on screen.
    float RedAt(const Vector3& point) const { return (float)(ScreenPixelAt(point) & 0xff) / 255.0f; }

    // Shared by every model these tests create.
    SharedPtr<Material> white_;
};

TEST_F(AnimatedModelDrawTest, AMovedBoneMovesOnlyItsBoxInTheLitPasses)
{
    // Two lights: the first lights the base pass, the second draws in a light pass of its own.
    AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color(0.4f, 0.4f, 0.4f))->GetNode()->SetDirection(Vector3::FORWARD);
    AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color(0.3f, 0.3f, 0.3f))->GetNode()->SetDirection(Vector3::FORWARD);
    // Both lights add to the ambient level: 0.2 + 0.4 + 0.3 = 0.9, checked within 3/255.
    const float lit = AMBIENT + 0.4f + 0.3f;

    struct Case
    {
        const char* name;
        bool mappings;
        bool perVertex;
    };
    // The three cases skin through per-batch bone mappings, through the bones' blend indices
    // directly, and with both lights done per vertex.
    for (const Case& c : {Case{"bone mappings", true, false}, Case{"blend indices of the bones", false, false},
             Case{"vertex lights", true, true}})
    {
        SCOPED_TRACE(c.name);
        SkinnedModelDesc desc;
        desc.boneMappings = c.mappings;
        AnimatedModel* animated = AddSkinned(desc);
        // Takes the two lights from the end of drawables_ and switches them between per-pixel and
        // per-vertex for this case.
        for (Light* light :
            {static_cast<Light*>(drawables_[drawables_.size() - 2]), static_cast<Light*>(drawables_.back())})
            light->SetPerVertex(c.perVertex);
        // The bone node hangs below the Root bone node, so the search must be recursive.
        Node* upper = animated->GetNode()->GetChild("Upper", true);

        DrawAndCapture();
        // Both points lie on faces turned toward the camera, one on each box. At x = 2 nothing is
        // drawn yet, so red reads exactly 0.
        EXPECT_NEAR(lit, RedAt(Vector3(0.0f, 2.0f, -0.5f)), 3.0f / 255.0f);
        EXPECT_NEAR(lit, RedAt(Vector3(0.0f, 0.5f, -0.5f)), 3.0f / 255.0f);
        EXPECT_EQ(0.0f, RedAt(Vector3(2.0f, 2.0f, -0.5f)));

        // The upper box moves 2 to the right with its bone; the lower one stays.
        upper->SetPosition(Vector3(2.0f, 1.5f, 0.0f));
        DrawAndCapture();
        EXPECT_NEAR(lit, RedAt(Vector3(2.0f, 2.0f, -0.5f)), 3.0f / 255.0f);
        EXPECT_EQ(0.0f, RedAt(Vector3(0.0f, 2.0f, -0.5f)));
        EXPECT_NEAR(lit, RedAt(Vector3(0.0f, 0.5f, -0.5f)), 3.0f / 255.0f);
        // Removing the body keeps this model out of the next case's image.
        animated->GetNode()->Remove();
    }
}

TEST_F(AnimatedModelDrawTest, TheShadowFollowsThePosedShape)
{
    Model* box = cache_->GetResource<Model>("Models/Box.mdl");
    Node* groundNode = scene_->CreateChild("Ground");
    groundNode->SetPosition(Vector3(0.0f, -0.5f, 0.0f));
    groundNode->SetScale(Vector3(40.0f, 1.0f, 40.0f));
    auto* ground = groundNode->CreateComponent<StaticModel>();
    ground->SetModel(box);
    ground->SetMaterial(white_);
    // Light falling at 45 degrees towards +X; looking straight down.
    Light* sun = AddLight(Vector3::ZERO, LIGHT_DIRECTIONAL, Color::WHITE);
    sun->GetNode()->SetDirection(Vector3(1.0f, -1.0f, 0.0f));
    sun->SetCastShadows(true);
    sun->SetSpecularIntensity(0.0f);
    cameraNode_->SetPosition(Vector3(0.0f, 12.0f, 0.0f));
    cameraNode_->SetRotation(Quaternion(90.0f, 0.0f, 0.0f));
    // The light meets the flat ground at 45 degrees, so it adds cos 45° ≈ 0.7071 to the ambient
    // 0.2.
    const float lit = AMBIENT + 0.70710678f;

    AnimatedModel* animated = AddSkinned();
    animated->SetCastShadows(true);
    // In the bind pose the upper box (1.5 to 2.5 high) shadows the ground from x = 1 to 3, the lower box from
    // 0.5 to 1.5.
    DrawAndCapture();
    EXPECT_NEAR(AMBIENT, RedAt(Vector3(2.0f, 0.0f, 0.0f)), 3.0f / 255.0f);
    EXPECT_NEAR(lit, RedAt(Vector3(-2.0f, 0.0f, 0.0f)), 3.0f / 255.0f);

    // Posed 4 to the left, it shadows x = -3 to -1 instead.
    animated->GetNode()->GetChild("Upper", true)->SetPosition(Vector3(-4.0f, 1.5f, 0.0f));
    DrawAndCapture();
    EXPECT_NEAR(lit, RedAt(Vector3(2.0f, 0.0f, 0.0f)), 3.0f / 255.0f);
    EXPECT_NEAR(AMBIENT, RedAt(Vector3(-2.0f, 0.0f, 0.0f)), 3.0f / 255.0f);
    // x = 1 stays in the lower box's shadow (0.5 to 1.5), which did not move with the upper bone.
    EXPECT_NEAR(AMBIENT, RedAt(Vector3(1.0f, 0.0f, 0.0f)), 3.0f / 255.0f);
}

// Reads one vertex position from the CPU copy of the first morph buffer, stepping by the buffer's
// vertex size. A morph buffer must exist and vertex must be below its vertex count.
Vector3 ClonePosition(AnimatedModel* animated, unsigned vertex)
{
    VertexBuffer* clone = animated->GetMorphVertexBuffers()[0];
    Vector3 position;
    // The first 12 bytes of each vertex hold the position, so it is copied straight into a
    // Vector3.
    memcpy(&position, clone->GetShadowData() + (size_t)vertex * clone->GetVertexSize(), sizeof position);
    return position;
}

TEST_F(AnimatedModelDrawTest, MorphsAddWeightedDeltasToTheRestoredSource)
{
    SkinnedModelDesc desc;
    desc.shiftMorph = true;
    AnimatedModel* animated = AddSkinned(desc);
    const unsigned top = MorvekTest::UPPER_TOP_VERTEX;
    // Shift at 0.5 moves the top vertex by 0.5 in x. Stretch at 1.0 moves it and its neighbor by 1
    // in y, giving (0.5, 1, 0) and (0, 1, 0) in the checks below.
    animated->SetMorphWeight("Shift", 0.5f);
    animated->SetMorphWeight("Stretch", 1.0f);
    DrawFrame();
    // Drawing the frame applied the morphs, so no geometry update is left pending.
    EXPECT_EQ(UPDATE_GEOMETRY_NONE, animated->GetUpdateGeometryType());
    EXPECT_EQ(SkinnedBoxesVertex(top) + Vector3(0.5f, 1.0f, 0.0f), ClonePosition(animated, top));
    EXPECT_EQ(SkinnedBoxesVertex(top + 1) + Vector3(0.0f, 1.0f, 0.0f), ClonePosition(animated, top + 1));
    EXPECT_EQ(SkinnedBoxesVertex(0), ClonePosition(animated, 0));

    // Weights are applied to the source values each time, not on top of the last result.
    animated->SetMorphWeight("Stretch", 0.0f);
    DrawFrame();
    EXPECT_EQ(SkinnedBoxesVertex(top) + Vector3(0.5f, 0.0f, 0.0f), ClonePosition(animated, top));
    EXPECT_EQ(SkinnedBoxesVertex(top + 1), ClonePosition(animated, top + 1));
}

TEST_F(AnimatedModelDrawTest, HostileMorphDataIsSkipped)
{
    struct Case
    {
        const char* name;
        unsigned extraVertex;
        unsigned mask;
    };
    // Each case adds one extra morph record at the given vertex index, or asks for elements the
    // buffer does not hold.
    const Case cases[] = {
        {"a record below the morphable range", 3, MASK_POSITION},
        {"a record past the buffer", 1000000, MASK_POSITION},
        {"a record just past the range", 48, MASK_POSITION},
        {"an element the buffer lacks", 0, MASK_POSITION | MASK_NORMAL | MASK_TANGENT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SkinnedModelDesc desc;
        desc.extraMorphVertex = c.extraVertex;
        desc.morphElementMask = c.mask;
        const String name = String("Hostile ") + c.name + ".mdl";
        AnimatedModel* animated = AddSkinned(desc, name);
        // Morph 0 is 'Stretch', the morph the report must name.
        animated->SetMorphWeight(0u, 1.0f);
        DiagnosticCapture capture;
        DrawFrame();
        const String report = capture.TakeText();
        EXPECT_NE(NPOS, report.Find(name)) << report.CString();
        EXPECT_NE(NPOS, report.Find("morph 'Stretch'")) << report.CString();
        const unsigned top = MorvekTest::UPPER_TOP_VERTEX;
        EXPECT_EQ(SkinnedBoxesVertex(top) + Vector3(0.0f, 1.0f, 0.0f), ClonePosition(animated, top));
        // Only the four vertices from top may move. Every other vertex of both boxes must keep its
        // source value, so the bad record changed nothing.
        for (unsigned v = 0; v < 2 * MorvekTest::BOX_VERTICES; ++v)
        {
            if (v < top || v >= top + 4)
            {
                EXPECT_EQ(SkinnedBoxesVertex(v), ClonePosition(animated, v)) << "vertex " << v;
            }
        }
        // The clone keeps only the morphed elements the buffer really has. The tangent case yields
        // position and normal, the others position alone.
        EXPECT_EQ(c.mask & (MASK_POSITION | MASK_NORMAL), animated->GetMorphVertexBuffers()[0]->GetElementMask());
        animated->GetNode()->Remove();
    }
}

}
