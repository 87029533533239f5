// DebugRenderer: the shapes as lines, the per-frame limits, emptying and trimming at the frame's end, culling
// against its camera, the octree's and zone's debug geometry, and drawing through a real OpenGL context.
#include "DrawableTestSupport.h"

#include <Common/GLCallCounter.h>
#include <Common/GraphicsHarness.h>

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>

using namespace MorvekTest;

namespace
{

class DebugRendererTest : public DrawableFixture
{
protected:
    void SetUp() override
    {
        DrawableFixture::SetUp();
        debug_ = scene_->CreateComponent<DebugRenderer>();
    }

    void EndFrame()
    {
        VariantMap& data = scene_->GetEventDataMap();
        scene_->SendEvent(E_ENDFRAME, data);
    }

    DebugRenderer* debug_ = nullptr;
};

/// A bone linked to a node, with a collision radius or none.
Bone MakeBone(Node* node, unsigned parentIndex, float radius)
{
    Bone bone;
    bone.node = node;
    bone.parentIndex = parentIndex;
    bone.radius = radius;
    return bone;
}

}

TEST_F(DebugRendererTest, ShapesBecomeLines)
{
    const Color red(1.0f, 0.0f, 0.0f, 1.0f);
    debug_->AddBoundingBox(BoundingBox(Vector3(-1.0f, -2.0f, -3.0f), Vector3(1.0f, 2.0f, 3.0f)), red);
    ASSERT_EQ(debug_->GetLines().Size(), 12u);
    // The minimum-z face first, then the maximum-z face, then the edges between them.
    EXPECT_EQ(debug_->GetLines()[0].start_, Vector3(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(debug_->GetLines()[0].end_, Vector3(1.0f, -2.0f, -3.0f));
    EXPECT_EQ(debug_->GetLines()[4].start_, Vector3(-1.0f, -2.0f, 3.0f));
    EXPECT_EQ(debug_->GetLines()[11].start_, Vector3(-1.0f, 2.0f, -3.0f));
    EXPECT_EQ(debug_->GetLines()[11].end_, Vector3(-1.0f, 2.0f, 3.0f));
    EXPECT_EQ(debug_->GetLines()[0].color_, 0xff0000ffu);

    struct ShapeCase
    {
        const char* name;
        void (*add)(DebugRenderer& debug);
        unsigned lines;
    };
    const ShapeCase cases[] = {
        {"box", [](DebugRenderer& d) { d.AddBoundingBox(BoundingBox(-1.0f, 1.0f), Color::WHITE, false); }, 12},
        {"transformed box",
            [](DebugRenderer& d) {
                d.AddBoundingBox(BoundingBox(-1.0f, 1.0f),
                    Matrix3x4(Vector3::ONE, Quaternion(30.0f, Vector3::UP), 2.0f), Color::WHITE, false);
            },
            12},
        {"frustum",
            [](DebugRenderer& d) {
                Frustum frustum;
                frustum.Define(60.0f, 1.0f, 1.0f, 1.0f, 10.0f, Matrix3x4::IDENTITY);
                d.AddFrustum(frustum, Color::WHITE, false);
            },
            12},
        {"sphere", [](DebugRenderer& d) { d.AddSphere(Sphere(Vector3::ONE, 2.0f), Color::WHITE, false); }, 128},
        {"polyhedron of a box",
            [](DebugRenderer& d) { d.AddPolyhedron(Polyhedron(BoundingBox(-1.0f, 1.0f)), Color::WHITE, false); }, 24},
        {"polyhedron with degenerate faces",
            [](DebugRenderer& d) {
                Polyhedron polyhedron;
                polyhedron.AddFace(Vector3::ZERO, Vector3::ONE, Vector3::UP);
                Vector<PODVector<Vector3>> faces = polyhedron.faces;
                faces.Push(PODVector<Vector3>{Vector3::ZERO, Vector3::ONE});
                faces.Push(PODVector<Vector3>{});
                d.AddPolyhedron(Polyhedron(faces), Color::WHITE, false);
            },
            3},
        {"null node", [](DebugRenderer& d) { d.AddNode(nullptr, 1.0f, false); }, 0},
    };
    for (const ShapeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        debug_->ClearLines();
        c.add(*debug_);
        EXPECT_TRUE(debug_->GetLines().Empty());
        EXPECT_EQ(debug_->GetNoDepthLines().Size(), c.lines);
    }

    // Sphere points lie on the sphere.
    debug_->ClearLines();
    debug_->AddSphere(Sphere(Vector3::ONE, 2.0f), Color::WHITE);
    for (const QueuedLine& line : debug_->GetLines())
    {
        EXPECT_NEAR((line.start_ - Vector3::ONE).Length(), 2.0f, 1e-4f);
        EXPECT_NEAR((line.end_ - Vector3::ONE).Length(), 2.0f, 1e-4f);
    }
}

TEST_F(DebugRendererTest, NodeAxesFollowPositionAndRotationOnly)
{
    Node* node = scene_->CreateChild();
    node->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    node->SetRotation(Quaternion(90.0f, Vector3::UP));
    node->SetScale(5.0f);
    debug_->AddNode(node, 2.0f);
    ASSERT_EQ(debug_->GetLines().Size(), 3u);
    EXPECT_EQ(debug_->GetLines()[0].start_, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(debug_->GetLines()[0].end_.Equals(Vector3(1.0f, 2.0f, 1.0f)));
    EXPECT_TRUE(debug_->GetLines()[1].end_.Equals(Vector3(1.0f, 4.0f, 3.0f)));
    EXPECT_TRUE(debug_->GetLines()[2].end_.Equals(Vector3(3.0f, 2.0f, 3.0f)));
    EXPECT_EQ(debug_->GetLines()[0].color_, Color::RED.ToUInt());
    EXPECT_EQ(debug_->GetLines()[1].color_, Color::GREEN.ToUInt());
    EXPECT_EQ(debug_->GetLines()[2].color_, Color::BLUE.ToUInt());
}

TEST_F(DebugRendererTest, SkeletonBonesWithCollisionSizes)
{
    Node* root = scene_->CreateChild("Root");
    Node* arm = root->CreateChild("Arm");
    arm->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
    Node* hand = arm->CreateChild("Hand");
    hand->SetPosition(Vector3(0.0f, 1.0f, 0.0f));

    Skeleton skeleton;
    Vector<Bone>& bones = skeleton.GetModifiableBones();
    // No bone has a collision size: nothing.
    bones.Push(MakeBone(root, 0, 0.0f));
    bones.Push(MakeBone(arm, 0, 0.0f));
    debug_->AddSkeleton(skeleton, Color::WHITE);
    EXPECT_TRUE(debug_->GetLines().Empty());

    // A root bone with a size: a zero-length line at its node; an arm whose parent bone has a size: a line to
    // the parent's node; a hand with a box whose parent bone (the arm) has none: zero length.
    bones[0].radius = 0.5f;
    bones[1].radius = 0.2f;
    bones.Push(MakeBone(hand, 1, 0.0f));
    bones[2].boundingBox = BoundingBox(-0.1f, 0.1f);
    bones[1].radius = 0.0f;
    bones[1].boundingBox = BoundingBox();
    debug_->AddSkeleton(skeleton, Color::WHITE);
    ASSERT_EQ(debug_->GetLines().Size(), 2u);
    EXPECT_EQ(debug_->GetLines()[0].start_, Vector3::ZERO);
    EXPECT_EQ(debug_->GetLines()[0].end_, Vector3::ZERO);
    EXPECT_EQ(debug_->GetLines()[1].start_, Vector3(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(debug_->GetLines()[1].end_, Vector3(0.0f, 2.0f, 0.0f));

    debug_->ClearLines();
    bones[1].radius = 0.2f;
    debug_->AddSkeleton(skeleton, Color::WHITE);
    ASSERT_EQ(debug_->GetLines().Size(), 3u);
    EXPECT_EQ(debug_->GetLines()[1].end_, Vector3::ZERO);
    EXPECT_EQ(debug_->GetLines()[2].end_, Vector3(0.0f, 1.0f, 0.0f));

    // A parent index past the bones (a corrupt file) is not looked up: the line has no length.
    debug_->ClearLines();
    bones[2].parentIndex = 1000000;
    debug_->AddSkeleton(skeleton, Color::WHITE);
    ASSERT_EQ(debug_->GetLines().Size(), 3u);
    EXPECT_EQ(debug_->GetLines()[2].end_, Vector3(0.0f, 2.0f, 0.0f));

    // A bone whose node is gone is skipped.
    debug_->ClearLines();
    hand->Remove();
    debug_->AddSkeleton(skeleton, Color::WHITE);
    EXPECT_EQ(debug_->GetLines().Size(), 2u);
}

TEST_F(DebugRendererTest, LimitsPerFrame)
{
    for (unsigned i = 0; i < MAX_DEBUG_LINES; ++i)
        debug_->AddLine(Vector3::ZERO, Vector3::ONE, 0xffffffffu, (i & 1) != 0);
    EXPECT_EQ(debug_->GetLines().Size() + debug_->GetNoDepthLines().Size(), MAX_DEBUG_LINES);
    // The 1,000,001st line of either kind is ignored, and shapes stop with it.
    debug_->AddLine(Vector3::ZERO, Vector3::ONE, Color::WHITE, true);
    debug_->AddLine(Vector3::ZERO, Vector3::ONE, Color::WHITE, false);
    debug_->AddBoundingBox(BoundingBox(-1.0f, 1.0f), Color::WHITE);
    EXPECT_EQ(debug_->GetLines().Size() + debug_->GetNoDepthLines().Size(), MAX_DEBUG_LINES);

    for (unsigned i = 0; i < MAX_DEBUG_TRIANGLES; ++i)
        debug_->AddTriangle(Vector3::ZERO, Vector3::ONE, Vector3::UP, 0xffffffffu, (i & 1) != 0);
    debug_->AddTriangle(Vector3::ZERO, Vector3::ONE, Vector3::UP, Color::WHITE, true);
    debug_->AddTriangle(Vector3::ZERO, Vector3::ONE, Vector3::UP, Color::WHITE, false);
    EXPECT_EQ(debug_->GetTriangles().Size() + debug_->GetNoDepthTriangles().Size(), MAX_DEBUG_TRIANGLES);

    // The next frame starts from nothing.
    EndFrame();
    debug_->AddLine(Vector3::ZERO, Vector3::ONE, Color::WHITE);
    debug_->AddTriangle(Vector3::ZERO, Vector3::ONE, Vector3::UP, Color::WHITE);
    EXPECT_EQ(debug_->GetLines().Size(), 1u);
    EXPECT_EQ(debug_->GetTriangles().Size(), 1u);
}

TEST_F(DebugRendererTest, EndFrameEmptiesTheListsAndTrimsWhatABusyFrameTook)
{
    for (int i = 0; i < 10000; ++i)
        debug_->AddLine(Vector3::ZERO, Vector3::ONE, Color::WHITE);
    for (int i = 0; i < 3000; ++i)
        debug_->AddTriangle(Vector3::ZERO, Vector3::ONE, Vector3::UP, Color::WHITE, false);
    EndFrame();
    EXPECT_FALSE(debug_->HasContent());
    // The busy frame used what it took: nothing is given back yet.
    EXPECT_GE(debug_->GetLines().Capacity(), 10000u);
    EXPECT_GE(debug_->GetNoDepthTriangles().Capacity(), 3000u);

    for (int i = 0; i < 100; ++i)
        debug_->AddLine(Vector3::ZERO, Vector3::ONE, Color::WHITE);
    for (int i = 0; i < 2000; ++i)
        debug_->AddTriangle(Vector3::ZERO, Vector3::ONE, Vector3::UP, Color::WHITE, false);
    EndFrame();
    EXPECT_EQ(debug_->GetLines().Capacity(), 100u);
    // 2000 is not less than half of what the list holds: kept.
    EXPECT_GE(debug_->GetNoDepthTriangles().Capacity(), 3000u);
    EXPECT_EQ(debug_->GetNoDepthLines().Capacity(), 0u);
    EndFrame();
    EXPECT_EQ(debug_->GetLines().Capacity(), 0u);
    EXPECT_EQ(debug_->GetNoDepthTriangles().Capacity(), 0u);
}

TEST_F(DebugRendererTest, ViewAndCulling)
{
    // Without a camera nothing is culled.
    EXPECT_TRUE(debug_->IsInside(BoundingBox(Vector3(-1.0f, -1.0f, -100.0f), Vector3(1.0f, 1.0f, -90.0f))));

    Node* cameraNode = scene_->CreateChild("Camera");
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFarClip(50.0f);
    debug_->SetView(camera);
    EXPECT_EQ(debug_->GetView(), camera->GetView());
    EXPECT_EQ(debug_->GetProjection(), camera->GetProjection());
    const Matrix4 projection = debug_->GetProjection();
    // A null camera keeps what was set.
    debug_->SetView(nullptr);
    EXPECT_EQ(debug_->GetProjection(), projection);

    struct CullCase
    {
        const char* name;
        BoundingBox box;
        bool inside;
    };
    const CullCase cases[] = {
        {"in front", BoundingBox(Vector3(-1.0f, -1.0f, 5.0f), Vector3(1.0f, 1.0f, 6.0f)), true},
        {"around the camera", BoundingBox(-1.0f, 1.0f), true},
        {"behind", BoundingBox(Vector3(-1.0f, -1.0f, -6.0f), Vector3(1.0f, 1.0f, -5.0f)), false},
        {"beyond the far plane", BoundingBox(Vector3(-1.0f, -1.0f, 60.0f), Vector3(1.0f, 1.0f, 70.0f)), false},
        {"reaching in from the side", BoundingBox(Vector3(-100.0f, -1.0f, 9.0f), Vector3(0.0f, 1.0f, 10.0f)), true},
        {"beside", BoundingBox(Vector3(-100.0f, -1.0f, 9.0f), Vector3(-90.0f, 1.0f, 10.0f)), false},
    };
    for (const CullCase& c : cases)
        EXPECT_EQ(debug_->IsInside(c.box), c.inside) << c.name;
}

TEST_F(DebugRendererTest, OctreeDrawsTheCellsItsCameraSees)
{
    octree_->SetSize(BoundingBox(-64.0f, 64.0f), 3);
    // Two drawables in different corners make two branches of cells.
    AddBox(Vector3(40.0f, 40.0f, 40.0f));
    AddBox(Vector3(-40.0f, -40.0f, -40.0f));
    octree_->Update(FrameInfo());
    octree_->DrawDebugGeometry(debug_, false);
    // Root and two branches of three levels below it.
    ASSERT_EQ(debug_->GetNoDepthLines().Size(), 7u * 12u);
    EXPECT_EQ(debug_->GetNoDepthLines()[0].color_, Color(0.25f, 0.25f, 0.25f, 1.0f).ToUInt());
    EXPECT_EQ(debug_->GetNoDepthLines()[0].start_, Vector3(-64.0f, -64.0f, -64.0f));

    // A camera in the +x +y +z corner looking further that way sees the root and that branch only.
    Node* cameraNode = scene_->CreateChild("Camera");
    cameraNode->SetPosition(Vector3(20.0f, 20.0f, 20.0f));
    cameraNode->SetDirection(Vector3::ONE);
    auto* camera = cameraNode->CreateComponent<Camera>();
    camera->SetFov(30.0f);
    debug_->SetView(camera);
    debug_->ClearLines();
    octree_->DrawDebugGeometry(debug_, true);
    EXPECT_EQ(debug_->GetLines().Size(), 4u * 12u);
    octree_->DrawDebugGeometry(nullptr, true);
}

TEST_F(DebugRendererTest, ZoneDrawsItsTransformedBox)
{
    Node* node = scene_->CreateChild("Zone");
    node->SetPosition(Vector3(10.0f, 0.0f, 0.0f));
    auto* zone = node->CreateComponent<Zone>();
    zone->SetBoundingBox(BoundingBox(-1.0f, 1.0f));
    zone->DrawDebugGeometry(debug_, true);
    ASSERT_EQ(debug_->GetLines().Size(), 12u);
    EXPECT_EQ(debug_->GetLines()[0].start_, Vector3(9.0f, -1.0f, -1.0f));
    EXPECT_EQ(debug_->GetLines()[0].color_, Color::GREEN.ToUInt());
    zone->DrawDebugGeometry(nullptr, true);
    zone->SetEnabled(false);
    zone->DrawDebugGeometry(debug_, true);
    EXPECT_EQ(debug_->GetLines().Size(), 12u);
}

namespace
{

/// A 64 x 64 window, CoreData's shaders through a resource cache, and a camera at the origin looking along +Z.
class DebugRendererDrawTest : public MorvekTest::GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (HasFatalFailure())
            return;
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        ASSERT_TRUE(cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
        OpenWindow(64, 64);
        scene_ = new Scene(context_);
        debug_ = scene_->CreateComponent<DebugRenderer>();
        auto* camera = scene_->CreateChild("Camera")->CreateComponent<Camera>();
        camera->SetAspectRatio(1.0f);
        camera->SetFov(90.0f);
        debug_->SetView(camera);
    }

    void TearDown() override
    {
        scene_.Reset();
        if (cache_)
        {
            cache_->ReleaseAllResources(true);
            context_->RemoveSubsystem<ResourceCache>();
            cache_.Reset();
        }
        GraphicsTest::TearDown();
    }

    /// Clear to black, draw what the debug renderer holds, and end the frame's queues.
    void DrawFrame()
    {
        ASSERT_TRUE(graphics_->BeginFrame());
        graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH);
        debug_->Render();
        graphics_->EndFrame();
    }

    SharedPtr<ResourceCache> cache_;
    SharedPtr<Scene> scene_;
    DebugRenderer* debug_ = nullptr;
};

constexpr unsigned RED = 0x0000ffu;
constexpr unsigned GREEN = 0x00ff00u;
constexpr unsigned BLUE = 0xff0000u;
constexpr unsigned BLACK = 0x000000u;

}

TEST_F(DebugRendererDrawTest, NoDepthLinesDrawOverGeometryAndDepthTestedOnesHideBehindIt)
{
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH);
    // Geometry first: a red square over the left half of the view at depth 5.
    debug_->AddTriangle(Vector3(-10.0f, -10.0f, 5.0f), Vector3(-10.0f, 10.0f, 5.0f), Vector3(0.0f, 10.0f, 5.0f),
        Color::RED);
    debug_->AddTriangle(Vector3(-10.0f, -10.0f, 5.0f), Vector3(0.0f, 10.0f, 5.0f), Vector3(0.0f, -10.0f, 5.0f),
        Color::RED);
    debug_->Render();
    debug_->ClearLines();
    // Then lines behind it at depth 10: a green depth-tested one across the top, a blue one on top across the
    // bottom.
    debug_->AddLine(Vector3(-20.0f, 5.0f, 10.0f), Vector3(20.0f, 5.0f, 10.0f), Color::GREEN, true);
    debug_->AddLine(Vector3(-20.0f, -5.0f, 10.0f), Vector3(20.0f, -5.0f, 10.0f), Color::BLUE, false);
    debug_->Render();
    graphics_->EndFrame();

    // Row 16 from the top holds the green line, row 48 the blue one (y = +-5 at depth 10 with 90 degrees).
    EXPECT_EQ(ScreenPixel(16, 16), RED);
    EXPECT_EQ(ScreenPixel(48, 16), GREEN);
    EXPECT_EQ(ScreenPixel(16, 48), BLUE);
    EXPECT_EQ(ScreenPixel(48, 48), BLUE);
    EXPECT_EQ(ScreenPixel(48, 32), BLACK);
}

TEST_F(DebugRendererDrawTest, EverythingInAtMostFourDrawCalls)
{
    for (int i = 0; i < 100; ++i)
    {
        const float y = -10.0f + 0.2f * (float)i;
        debug_->AddLine(Vector3(-10.0f, y, 10.0f), Vector3(10.0f, y, 10.0f), Color::GREEN, (i & 1) != 0);
        debug_->AddTriangle(Vector3(-1.0f, y, 20.0f), Vector3(0.0f, y + 1.0f, 20.0f), Vector3(1.0f, y, 20.0f),
            Color::BLUE, (i & 1) != 0);
    }
    ASSERT_TRUE(graphics_->BeginFrame());
    graphics_->Clear(CLEAR_COLOR | CLEAR_DEPTH);
    debug_->Render();
    EXPECT_EQ(graphics_->GetNumBatches(), 4u);
    EXPECT_EQ(graphics_->GetNumPrimitives(), 200u);
    graphics_->EndFrame();
    EXPECT_EQ(debug_->GetVertexBuffer()->GetVertexCount(), 100u * 2u + 100u * 3u);

    // Lines only: one call.
    debug_->ClearLines();
    debug_->AddLine(Vector3(-10.0f, 0.0f, 10.0f), Vector3(10.0f, 0.0f, 10.0f), Color::GREEN);
    ASSERT_TRUE(graphics_->BeginFrame());
    debug_->Render();
    EXPECT_EQ(graphics_->GetNumBatches(), 1u);
    graphics_->EndFrame();
    // The buffer was more than twice too large: sized down to the two vertices.
    EXPECT_EQ(debug_->GetVertexBuffer()->GetVertexCount(), 2u);
}

TEST_F(DebugRendererDrawTest, VertexBufferIsReusedUntilTwiceTooLarge)
{
    for (int i = 0; i < 500; ++i)
        debug_->AddLine(Vector3(-1.0f, 0.0f, 10.0f), Vector3(1.0f, 0.0f, 10.0f), Color::GREEN);
    DrawFrame();
    EXPECT_EQ(debug_->GetVertexBuffer()->GetVertexCount(), 1000u);
    debug_->ClearLines();
    for (int i = 0; i < 300; ++i)
        debug_->AddLine(Vector3(-1.0f, 0.0f, 10.0f), Vector3(1.0f, 0.0f, 10.0f), Color::GREEN);
    DrawFrame();
    EXPECT_EQ(debug_->GetVertexBuffer()->GetVertexCount(), 1000u);
    debug_->ClearLines();
    for (int i = 0; i < 200; ++i)
        debug_->AddLine(Vector3(-1.0f, 0.0f, 10.0f), Vector3(1.0f, 0.0f, 10.0f), Color::GREEN);
    DrawFrame();
    EXPECT_EQ(debug_->GetVertexBuffer()->GetVertexCount(), 400u);
}

TEST_F(DebugRendererDrawTest, AFrameWithoutPrimitivesTouchesNoDeviceState)
{
    ASSERT_TRUE(graphics_->BeginFrame());
    {
        MorvekTest::GLCallRecording recording;
        debug_->Render();
        EXPECT_EQ(MorvekTest::GLCallCounter::Total(), 0u);
    }
    EXPECT_EQ(graphics_->GetNumBatches(), 0u);
    graphics_->EndFrame();
}
