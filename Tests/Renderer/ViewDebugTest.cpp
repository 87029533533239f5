// Debug drawing of what views see: the renderer hands the scene's debug renderer its camera and the shapes of
// every visible drawable and light once; a rendered view draws the debug renderer last when its viewport asks for it.
#include "ViewTestSupport.h"

#include <Morvek/Renderer/DebugRenderer.h>

using namespace MorvekTest;

namespace
{

class ViewDebugTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        SetUpViews(0);
        if (HasFatalFailure())
            return;
        debug_ = scene_->CreateComponent<DebugRenderer>();
    }

    /// A viewport of the scene through the camera with debug drawing asked for.
    Viewport* ShowDebug(unsigned index, Camera* camera)
    {
        auto* viewport = new Viewport(context_, scene_, camera);
        viewport->SetDrawDebug(true);
        renderer_->SetViewport(index, viewport);
        return viewport;
    }

    DebugRenderer* debug_ = nullptr;
};

constexpr unsigned BOX_LINES = 12;
constexpr unsigned SPHERE_LINES = 128;

}

TEST_F(ViewDebugTest, TheRendererGivesTheDebugRendererTheFirstCameraOfItsScene)
{
    ShowDebug(0, camera_);
    cameraNode_->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    // The camera takes the view's aspect ratio in the view update, after the debug renderer took its view.
    Frame();
    Frame();
    EXPECT_EQ(debug_->GetView(), camera_->GetView());
    EXPECT_EQ(debug_->GetProjection(), camera_->GetProjection());

    // Viewports are prepared from the last to the first: the last one's camera is the scene's first.
    Camera* second = scene_->CreateChild("Second")->CreateComponent<Camera>();
    second->GetNode()->SetPosition(Vector3(-5.0f, 0.0f, 0.0f));
    ShowDebug(1, second);
    Frame();
    EXPECT_EQ(debug_->GetView(), second->GetView());
}

TEST_F(ViewDebugTest, DrawDebugGeometryAddsEveryVisibleDrawableAndLightOnce)
{
    // Seen by the front camera, by the back camera, by both, and by neither.
    AddBox(Vector3(0.0f, 0.0f, 10.0f));
    AddBox(Vector3(1.0f, 0.0f, 20.0f));
    AddBox(Vector3(0.0f, 0.0f, -10.0f));
    AddBox(Vector3(0.0f, 200.0f, 0.0f));
    AddLight(Vector3(0.0f, 0.0f, 0.0f), LIGHT_POINT, Color::WHITE, 5.0f);
    AddLight(Vector3(0.0f, 0.0f, 30.0f), LIGHT_POINT, Color::WHITE, 5.0f);
    AddLight(Vector3(0.0f, 300.0f, 30.0f), LIGHT_POINT, Color::WHITE, 5.0f);
    ShowDebug(0, camera_);
    Camera* back = scene_->CreateChild("Back")->CreateComponent<Camera>();
    back->SetFarClip(150.0f);
    back->GetNode()->SetDirection(Vector3::BACK);
    Viewport* backViewport = ShowDebug(1, back);

    Frame();
    ASSERT_EQ(renderer_->GetNumViews(), 2u);
    ASSERT_EQ(renderer_->GetNumGeometries(true), 3u);
    EXPECT_EQ(renderer_->GetNumLights(true), 3u) << "the light at the camera counted by each view";
    renderer_->DrawDebugGeometry(true);
    EXPECT_EQ(debug_->GetLines().Size(), 3 * BOX_LINES + 2 * SPHERE_LINES);
    EXPECT_TRUE(debug_->GetNoDepthLines().Empty());

    // Without depth test the shapes go over everything; a viewport without debug drawing adds none.
    debug_->ClearLines();
    backViewport->SetDrawDebug(false);
    Frame();
    renderer_->DrawDebugGeometry(false);
    EXPECT_TRUE(debug_->GetLines().Empty());
    EXPECT_EQ(debug_->GetNoDepthLines().Size(), 2 * BOX_LINES + 2 * SPHERE_LINES);

    // A disabled debug renderer gets nothing.
    debug_->ClearLines();
    debug_->SetEnabled(false);
    Frame();
    renderer_->DrawDebugGeometry(true);
    EXPECT_FALSE(debug_->HasContent());
}

TEST_F(ViewDebugTest, AViewDrawsTheDebugRendererWhenItsViewportAsksForIt)
{
    Viewport* viewport = ShowDebug(0, camera_);
    for (const bool drawDebug : {true, false})
    {
        SCOPED_TRACE(drawDebug);
        viewport->SetDrawDebug(drawDebug);
        Frame();
        View* view = renderer_->GetView(0);
        ASSERT_NE(view, nullptr);
        // A red square over the middle of the view, on top of everything.
        debug_->ClearLines();
        debug_->AddTriangle(Vector3(-5.0f, -5.0f, 5.0f), Vector3(-5.0f, 5.0f, 5.0f), Vector3(5.0f, 5.0f, 5.0f),
            Color::RED, false);
        debug_->AddTriangle(Vector3(-5.0f, -5.0f, 5.0f), Vector3(5.0f, 5.0f, 5.0f), Vector3(5.0f, -5.0f, 5.0f),
            Color::RED, false);
        ASSERT_TRUE(graphics_->BeginFrame());
        renderer_->Render();
        graphics_->EndFrame();
        EXPECT_EQ(ScreenPixel(WIDTH / 2, HEIGHT / 2) == 0x0000ffu, drawDebug);
    }
}
