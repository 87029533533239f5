// Sprites and text in the scene on a real window: turned and nested sprites on screen, a 3D text's vertices,
// pages, materials and camera facing, and its picture in a 3D view.
#include "UIScreenTestSupport.h"

#include <Common/EngineHarness.h>
#include <Common/InitializedWindowTest.h>

#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/Sprite.h>
#include <Morvek/UI/Text3D.h>
#include <Morvek/UI/UI.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class SpriteText3DWindowTest : public InitializedWindowTest
{
protected:
    SpriteText3DWindowTest() : InitializedWindowTest(CoreData::With) {}

    void SetUp() override
    {
        InitializedWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        ui_ = context_->GetSubsystem<UI>();
        ASSERT_TRUE(ui_->IsInitialized());
        capture_ = new MorvekTest::ScreenCapture(context_);
    }

    void TearDown() override
    {
        // The picture goes before the context it was made in.
        capture_.Reset();
        InitializedWindowTest::TearDown();
    }

    void Frame()
    {
        capture_->taken_ = false;
        engine_->RunFrame();
        ASSERT_TRUE(capture_->taken_);
    }

    /// How many pixels of the rectangle are brighter than half in every channel the mask names (r, g, b bits).
    int CountLit(const IntRect& rect, unsigned channels) const
    {
        int count = 0;
        for (int y = rect.top; y < rect.bottom; ++y)
        {
            for (int x = rect.left; x < rect.right; ++x)
            {
                const Color pixel = capture_->image_->GetPixel(x, y);
                const bool r = pixel.r > 0.5f;
                const bool g = pixel.g > 0.5f;
                const bool b = pixel.b > 0.5f;
                count += (r == bool(channels & 1u) && g == bool(channels & 2u) && b == bool(channels & 4u)) ? 1 : 0;
            }
        }
        return count;
    }

    UI* ui_ = nullptr;
    SharedPtr<MorvekTest::ScreenCapture> capture_;
};

constexpr unsigned RED = 1u;
constexpr unsigned GREEN = 2u;
constexpr unsigned WHITE = 7u;

}

TEST_F(SpriteText3DWindowTest, TurnedAndNestedSpritesOnScreen)
{
    auto* backdrop = ui_->GetRoot()->CreateChild<BorderImage>();
    backdrop->SetSize(320, 240);
    backdrop->SetColor(Color::BLACK);
    backdrop->SetPriority(-100);

    // 40 x 20 about its centre at (100, 60), turned upright: 20 wide and 40 high.
    auto* turned = ui_->GetRoot()->CreateChild<Sprite>();
    turned->SetSize(40, 20);
    turned->SetColor(Color::RED);
    turned->SetHotSpot(20, 10);
    turned->SetPosition(Vector2(100.0f, 60.0f));
    turned->SetRotation(90.0f);

    // A 10 x 10 child at (10, 10) of a sprite at (200, 150) scaled by 2 covers (220, 170) to (240, 190).
    auto* parent = ui_->GetRoot()->CreateChild<Sprite>();
    parent->SetPosition(Vector2(200.0f, 150.0f));
    parent->SetScale(2.0f);
    parent->SetColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    auto* child = parent->CreateChild<Sprite>();
    child->SetSize(10, 10);
    child->SetPosition(Vector2(10.0f, 10.0f));
    child->SetColor(Color::GREEN);

    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(CountLit(IntRect(92, 42, 108, 78), RED), 16 * 36);
    // Where the unturned sprite would have been, beside the turned one.
    EXPECT_EQ(CountLit(IntRect(80, 52, 88, 68), RED), 0);
    EXPECT_EQ(CountLit(IntRect(112, 52, 120, 68), RED), 0);
    EXPECT_EQ(CountLit(IntRect(222, 172, 238, 188), GREEN), 16 * 16);
    EXPECT_EQ(CountLit(IntRect(200, 150, 218, 168), GREEN), 0);
    EXPECT_EQ(CountLit(IntRect(242, 192, 260, 210), GREEN), 0);
}

TEST_F(SpriteText3DWindowTest, TextInTheSceneIsScaledFlippedAndDrawn)
{
    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateComponent<Octree>();
    auto* zone = scene->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(-100.0f, 100.0f));
    zone->SetFogColor(Color(0.0f, 0.0f, 0.3f));
    Node* cameraNode = scene->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(0.0f, 0.0f, -2.0f));
    auto* camera = cameraNode->CreateComponent<Camera>();
    // The engine started before CoreData was a resource folder: the forward path is loaded here.
    SharedPtr<RenderPath> path(new RenderPath());
    ASSERT_TRUE(path->Load(cache_->GetResource<XMLFile>("RenderPaths/Forward.xml")));
    context_->GetSubsystem<Renderer>()->SetViewport(0, new Viewport(context_, scene, camera, path));

    Node* textNode = scene->CreateChild("Label");
    auto* label = textNode->CreateComponent<Text3D>();
    ASSERT_TRUE(label->SetFont(cache_->GetResource<Font>("Fonts/DejaVuSans.ttf"), 40));
    label->SetText("MMMM");
    label->SetAlignment(HA_CENTER, VA_CENTER);
    label->SetColor(Color::WHITE);

    // The vertices are the text element's at 128 pixels per unit, y up, centred on the node.
    Text* text = label->GetTextElement();
    PODVector<QuadBatch> batches;
    PODVector<float> vertices;
    text->GetBatches(batches, vertices, IntRect::ZERO);
    ASSERT_FALSE(vertices.Empty());
    label->GetWorldBoundingBox();
    ASSERT_EQ(label->GetVertexData().Size(), vertices.Size());
    const float halfWidth = text->GetWidth() * 0.5f;
    const float halfHeight = text->GetHeight() * 0.5f;
    for (unsigned i = 0; i < vertices.Size(); i += QuadBatch::FLOATS_PER_VERTEX)
    {
        EXPECT_FLOAT_EQ(label->GetVertexData()[i], (vertices[i] - halfWidth) / 128.0f);
        EXPECT_FLOAT_EQ(label->GetVertexData()[i + 1], -(vertices[i + 1] - halfHeight) / 128.0f);
        EXPECT_EQ(label->GetVertexData()[i + 4], vertices[i + 4]);
    }
    EXPECT_LE(label->GetBoundingBox().max.x, halfWidth / 128.0f + 1e-5f);
    EXPECT_GE(label->GetBoundingBox().min.x, -halfWidth / 128.0f - 1e-5f);

    // One page: one geometry and one material of the text shaders, blended, textured with the page.
    ASSERT_EQ(label->GetNumGeometries(), 1u);
    Material* material = label->GetPageMaterial(0);
    ASSERT_NE(material, nullptr);
    Pass* pass = material->GetTechnique(0)->GetPass("alpha");
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->GetVertexShader(), "Text");
    EXPECT_EQ(pass->GetPixelShader(), "Text");
    EXPECT_EQ(pass->GetPixelShaderDefines(), "");
    EXPECT_EQ(pass->GetBlendMode(), BLEND_ALPHA);
    EXPECT_FALSE(pass->GetDepthWrite());
    EXPECT_EQ(material->GetCullMode(), CULL_NONE);
    EXPECT_EQ(material->GetTexture(TU_DIFFUSE), batches[0].texture_);

    ASSERT_NO_FATAL_FAILURE(Frame());
    // The frame's geometry update uploaded the vertices and drew them all.
    EXPECT_EQ(label->GetGeometry(0)->GetVertexCount(), vertices.Size() / QuadBatch::FLOATS_PER_VERTEX);
    // The label sits in the middle of the view, about 1 unit wide at 2 units away: white glyphs there, none at
    // the sides.
    const int middle = CountLit(IntRect(100, 100, 220, 140), WHITE);
    EXPECT_GT(middle, 800);
    EXPECT_EQ(CountLit(IntRect(0, 0, 60, 240), WHITE), 0);
    EXPECT_EQ(CountLit(IntRect(260, 0, 320, 240), WHITE), 0);

    // Turned away, the text faces the camera again in a face camera mode and draws alike.
    textNode->SetRotation(Quaternion(90.0f, Vector3::UP));
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_LT(CountLit(IntRect(100, 100, 220, 140), WHITE), middle / 4);
    label->SetFaceCameraMode(FC_ROTATE_Y);
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_NEAR(CountLit(IntRect(100, 100, 220, 140), WHITE), middle, middle / 10);
    const Quaternion facing = label->GetCustomWorldTransform().Rotation();
    EXPECT_NEAR(facing.YawAngle(), 0.0f, 0.5f);

    // A base material is cloned per page; the clone is not the base.
    SharedPtr<Material> base(new Material(context_));
    label->SetMaterial(base);
    ASSERT_NE(label->GetPageMaterial(0), nullptr);
    EXPECT_NE(label->GetPageMaterial(0), base.Get());
    EXPECT_EQ(label->GetPageMaterial(0)->GetTexture(TU_DIFFUSE), batches[0].texture_);
    label->SetText("");
    EXPECT_EQ(label->GetNumGeometries(), 0u);
}
