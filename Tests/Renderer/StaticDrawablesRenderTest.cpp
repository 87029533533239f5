// Custom geometries, skyboxes and static model groups drawn on a real device: where their vertices and instances
// are, around each view's own camera, after scene saves and loads, and in few batches when instanced.
#include "ViewTestSupport.h"

#include <Morvek/Drawables/CustomGeometry.h>
#include <Morvek/Drawables/Skybox.h>
#include <Morvek/Drawables/StaticModelGroup.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Scene.h>

using namespace MorvekTest;

namespace
{

// ScreenPixel packs colours with red in the lowest byte and blue in the third; WHITE sets all
// three colour bytes.
constexpr unsigned RED = 0x0000ffu;
constexpr unsigned BLUE = 0xff0000u;
constexpr unsigned WHITE = 0xffffffu;

// Each test gets a scene, camera and viewport from SetUpViews(0), plus a zone whose blue fog
// colour is what empty pixels show: tests read BLUE wherever nothing is drawn.
class StaticDrawablesRenderTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(0);
        // If view setup failed fatally, scene_ cannot be relied on, so the zone is not added.
        if (HasFatalFailure())
            return;
        AddFogZone(scene_);
    }

    // The zone box spans -1000 to 1000 on every axis, so every camera and drawable in these tests
    // lies inside it.
    static void AddFogZone(Scene* scene)
    {
        auto* zone = scene->CreateChild("Zone")->CreateComponent<Zone>();
        zone->SetBoundingBox(BoundingBox(-1000.0f, 1000.0f));
        zone->SetFogColor(Color(0.0f, 0.0f, 1.0f));
        zone->SetFogStart(200.0f);
        zone->SetFogEnd(300.0f);
    }

    // Returns a new material on each call, with its colour set through the MatDiffColor parameter.
    // Culling is off, so faces draw whichever way their triangles wind.
    SharedPtr<Material> UnlitMaterial(const Color& color)
    {
        SharedPtr<Material> material(new Material(context_));
        material->SetTechnique(0, cache_->GetResource<Technique>("Techniques/Unlit.xml"));
        material->SetShaderParameter("MatDiffColor", color);
        material->SetCullMode(CULL_NONE);
        return material;
    }

    /// A 2 x 2 quad at depth 5 in front of the camera, offset along x.
    static void DefineQuad(CustomGeometry* geometry, float x)
    {
        geometry->BeginGeometry(0, TRIANGLE_LIST);
        // Two triangles sharing the diagonal from (-1, -1) to (1, 1). With x = 1 the quad spans x
        // 0 to 2.
        const Vector3 corners[] = {{-1, -1, 5}, {-1, 1, 5}, {1, 1, 5}, {-1, -1, 5}, {1, 1, 5}, {1, -1, 5}};
        for (const Vector3& corner : corners)
            geometry->DefineVertex(corner + Vector3(x, 0, 0));
    }

    // Scans the whole screen and counts exact matches of the packed colour, so a blended or fogged
    // pixel does not count.
    unsigned CountPixels(unsigned color)
    {
        unsigned count = 0;
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                count += ScreenPixel(x, y) == color;
        return count;
    }

    // The group component sits on its own node at the origin. Only the nodes added later with
    // AddInstanceNode are drawn.
    StaticModelGroup* AddGroup(Material* material)
    {
        auto* group = scene_->CreateChild("Group")->CreateComponent<StaticModelGroup>();
        group->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
        group->SetMaterial(material);
        return group;
    }
};

}

TEST_F(StaticDrawablesRenderTest, CustomGeometryIsDrawnWhereItsCommittedVerticesAre)
{
    ShowScene();
    auto* geometry = scene_->CreateChild("Custom")->CreateComponent<CustomGeometry>();
    DefineQuad(geometry, 0.0f);
    geometry->SetMaterial(UnlitMaterial(Color::RED));
    // The vertices defined above are drawn only after Commit.
    geometry->Commit();
    DrawFrame();
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), RED);
    EXPECT_EQ(ScreenPixel(2, 2), BLUE);
    EXPECT_EQ(ScreenPixel(WIDTH - 3, HEIGHT / 2), BLUE);

    // Moved by editing the vertices: the node stays, culling follows the new extent.
    for (unsigned i = 0; i < 6; ++i)
        geometry->GetVertex(0, i)->position.x += 2.5f;
    DrawFrame();
    // The vertex positions were edited in place, but the last committed copy is still what is
    // drawn.
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), RED) << "only Commit changes what is drawn";
    geometry->Commit();
    DrawFrame();
    // After the shift the quad spans x 1.5 to 3.5 at depth 5, so the centre is uncovered and the
    // right edge is covered.
    EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2), BLUE);
    EXPECT_EQ(ScreenPixel(WIDTH - 3, HEIGHT / 2), RED);
}

TEST_F(StaticDrawablesRenderTest, SavedAndLoadedScenesDrawTheSameCustomGeometry)
{
    ShowScene();
    auto* geometry = scene_->CreateChild("Custom")->CreateComponent<CustomGeometry>();
    // An offset of 1 keeps the quad off the centre and covers x 0 to 2.
    DefineQuad(geometry, 1.0f);
    geometry->SetMaterial(cache_->GetResource<Material>("Materials/Unlit.xml"));
    geometry->Commit();
    DrawFrame();
    const unsigned whitePixels = CountPixels(WHITE);
    // A visible quad is required first, so that the equal counts after loading mean something.
    ASSERT_GT(whitePixels, 100u);

    // Both the XML and the binary formats are checked against the same pixel count.
    for (bool xml : {true, false})
    {
        SCOPED_TRACE(xml ? "XML" : "binary");
        VectorBuffer saved;
        ASSERT_TRUE(xml ? scene_->SaveXML(saved) : scene_->Save(saved));
        // The save left the position at the end, so reading starts again at the first byte.
        saved.Seek(0);
        SharedPtr<Scene> loaded(new Scene(context_));
        ASSERT_TRUE(xml ? loaded->LoadXML(saved) : loaded->Load(saved));
        // The loaded scene brings its own copy of the fixture's camera node, found by name.
        Node* cameraNode = loaded->GetChild("Camera");
        ASSERT_NE(cameraNode, nullptr);
        renderer_->SetViewport(0, new Viewport(context_, loaded, cameraNode->GetComponent<Camera>()));
        DrawFrame();
        EXPECT_EQ(CountPixels(WHITE), whitePixels);
        EXPECT_EQ(ScreenPixel(2, 2), BLUE);
        // Viewport 0 goes back to the original scene and camera, so the next pass saves and draws
        // the original.
        renderer_->SetViewport(0, new Viewport(context_, scene_, camera_));
    }
}

TEST_F(StaticDrawablesRenderTest, SkyboxSurroundsTheCameraOfEveryView)
{
    auto* skybox = scene_->CreateChild("Sky")->CreateComponent<Skybox>();
    skybox->SetModel(cache_->GetResource<Model>("Models/Box.mdl"));
    skybox->SetMaterial(UnlitMaterial(Color::RED));
    // Small: only following each camera puts it around them.
    skybox->GetNode()->SetScale(4.0f);

    // The skybox exists before the first frame, so the first picture already shows it.
    ShowScene();
    DrawFrame();
    EXPECT_EQ(CountPixels(BLUE), 0u);
    // Every pixel is red, with no fog showing: the box encloses the camera on all sides.
    EXPECT_EQ(CountPixels(RED), (unsigned)(WIDTH * HEIGHT));

    // Two views in one frame, with cameras far apart.
    Node* otherNode = scene_->CreateChild("Other camera");
    // This camera is about 583 units from the skybox node, and its far clip is 150. The box can
    // only fill its half of the screen if it is drawn around this camera.
    otherNode->SetPosition(Vector3(500, 20, -300));
    otherNode->SetRotation(Quaternion(90.0f, Vector3::UP));
    auto* other = otherNode->CreateComponent<Camera>();
    other->SetFarClip(150.0f);
    renderer_->SetNumViewports(2);
    // The two views split the screen into left and right halves, and both are drawn in one frame.
    renderer_->SetViewport(0, new Viewport(context_, scene_, camera_, IntRect(0, 0, WIDTH / 2, HEIGHT)));
    renderer_->SetViewport(1, new Viewport(context_, scene_, other, IntRect(WIDTH / 2, 0, WIDTH, HEIGHT)));
    DrawFrame();
    EXPECT_EQ(CountPixels(BLUE), 0u);
    // The centre of each half is sampled.
    EXPECT_EQ(ScreenPixel(WIDTH / 4, HEIGHT / 2), RED);
    EXPECT_EQ(ScreenPixel(3 * WIDTH / 4, HEIGHT / 2), RED);
}

TEST_F(StaticDrawablesRenderTest, GroupDrawsItsModelAtEachEnabledInstance)
{
    ShowScene();
    StaticModelGroup* group = AddGroup(UnlitMaterial(Color::RED));
    Node* instances[3];
    for (int i = 0; i < 3; ++i)
    {
        instances[i] = scene_->CreateChild("Instance");
        // The instances sit at x = -3, 0 and 3, 10 units in front of the camera.
        instances[i]->SetPosition(Vector3(-3.0f + 3.0f * (float)i, 0, 10));
        group->AddInstanceNode(instances[i]);
    }
    instances[2]->SetEnabled(false);
    // Pixel columns of the three instance centres at depth 10.
    const auto column = [](float x) { return (int)(WIDTH / 2 + x / (10.0f * 0.41421f * WIDTH / HEIGHT) * WIDTH / 2); };
    DrawFrame();
    EXPECT_EQ(ScreenPixel(column(-3), HEIGHT / 2), RED);
    EXPECT_EQ(ScreenPixel(column(0), HEIGHT / 2), RED);
    EXPECT_EQ(ScreenPixel(column(3), HEIGHT / 2), BLUE);
    // x = 1.5 lies halfway between the instances at 0 and 3, in the gap between their boxes.
    EXPECT_EQ(ScreenPixel(column(1.5f), HEIGHT / 2), BLUE);

    instances[2]->SetEnabled(true);
    DrawFrame();
    EXPECT_EQ(ScreenPixel(column(3), HEIGHT / 2), RED);

    // Moving an instance node is enough. The group needs no call to pick up the new position.
    instances[0]->SetPosition(Vector3(1.5f, 0, 10));
    DrawFrame();
    EXPECT_EQ(ScreenPixel(column(-3), HEIGHT / 2), BLUE);
    EXPECT_EQ(ScreenPixel(column(1.5f), HEIGHT / 2), RED);
}

TEST_F(StaticDrawablesRenderTest, AThousandInstancesTakeAtMostThreeBatches)
{
    ShowScene();
    StaticModelGroup* group = AddGroup(UnlitMaterial(Color::RED));
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y)
            for (int z = 0; z < 10; ++z)
            {
                Node* node = scene_->CreateChild();
                // A 10 x 10 x 10 grid with spacing 1, centred on x and y, at depths 30 to 39. Each
                // box is halved in size so that gaps remain.
                node->SetPosition(Vector3((float)x - 4.5f, (float)y - 4.5f, 30.0f + (float)z));
                node->SetScale(0.5f);
                group->AddInstanceNode(node);
            }
    DrawFrame();
    EXPECT_EQ(group->GetNumWorldTransforms(), 1000u);
    // With instancing on, the 1000 transforms of one model and material collapse into very few
    // draws.
    EXPECT_LE(renderer_->GetNumBatches(), 3u);
    const unsigned redPixels = CountPixels(RED);
    // The red count guards that the grid is in view, so that the comparison without instancing is
    // meaningful.
    EXPECT_GT(redPixels, 150u);

    // Without instancing each transform is its own draw, with the same picture.
    renderer_->SetDynamicInstancing(false);
    // With instancing off, each transform becomes its own batch.
    DrawFrame();
    EXPECT_EQ(renderer_->GetNumBatches(), 1000u);
    EXPECT_EQ(CountPixels(RED), redPixels);
}
