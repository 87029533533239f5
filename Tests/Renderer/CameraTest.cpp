// Camera: clamps, projections, frustums, screen conversions, reflection and LOD rules.
#include "RendererTestSupport.h"

#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Resources/XMLFile.h>

using namespace MorvekTest;

namespace
{

// Each test gets a new scene with one child node holding the camera. The scene owns both, so node_
// and camera_ stay valid while scene_ is held.
class CameraTest : public HeadlessFixture
{
protected:
    void SetUp() override
    {
        HeadlessFixture::SetUp();
        scene_ = new Scene(context_);
        node_ = scene_->CreateChild("Camera");
        camera_ = node_->CreateComponent<Camera>();
    }

    SharedPtr<Scene> scene_;
    Node* node_ = nullptr;
    Camera* camera_ = nullptr;
};

// Component-wise closeness with a default tolerance of 1e-4, for results that pass through matrix
// math.
void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A frustum is finite when all its vertices and every plane's normal and distance are. The calls
// are qualified because the unqualified name here finds this overload first.
bool IsFinite(const Frustum& frustum)
{
    for (const Vector3& vertex : frustum.vertices)
    {
        if (!MorvekTest::IsFinite(vertex))
            return false;
    }
    for (const Plane& plane : frustum.planes)
    {
        if (!MorvekTest::IsFinite(plane.normal) || !MorvekTest::IsFinite(plane.d))
            return false;
    }
    return true;
}

}

TEST_F(CameraTest, AttributesInOrderWithDefaults)
{
    // Index-based GetAttribute(i) and the XML round trip below rely on this order, so adding or
    // moving an attribute means updating the table.
    const Vector<AttributeInfo>* attributes = camera_->GetAttributes();
    ASSERT_TRUE(attributes);
    const char* names[] = {"Is Enabled", "Near Clip", "Far Clip", "FOV", "Aspect Ratio", "Fill Mode",
        "Auto Aspect Ratio", "Orthographic", "Orthographic Size", "Zoom", "LOD Bias", "View Mask",
        "View Override Flags", "Projection Offset", "Reflection Plane", "Clip Plane", "Use Reflection", "Use Clipping"};
    ASSERT_EQ(attributes->Size(), sizeof(names) / sizeof(names[0]));
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        EXPECT_EQ(attributes->At(i).name_, names[i]);
        EXPECT_EQ(attributes->At(i).mode_ & AM_DEFAULT, AM_DEFAULT) << names[i];
        // A new camera holds every default.
        EXPECT_EQ(camera_->GetAttribute(i), attributes->At(i).defaultValue_) << names[i];
    }

    // Orthographic size 20 here also feeds the orthographic LOD rule tested below, and both planes
    // start facing +y.
    EXPECT_FLOAT_EQ(camera_->GetNearClip(), 0.1f);
    EXPECT_FLOAT_EQ(camera_->GetFarClip(), 1000.0f);
    EXPECT_FLOAT_EQ(camera_->GetFov(), 45.0f);
    EXPECT_FLOAT_EQ(camera_->GetOrthoSize(), 20.0f);
    EXPECT_EQ(camera_->GetViewMask(), 0xffffffffu);
    EXPECT_TRUE(camera_->GetAutoAspectRatio());
    EXPECT_EQ(camera_->GetReflectionPlane().normal, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(camera_->GetClipPlane().normal, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(camera_->GetReverseCulling());
}

// Each case sets one value and reads back what is stored: FOV held in 0..160, zoom and LOD bias at
// least 0.000001, and near and far clip at least 0.01.
TEST_F(CameraTest, SettersClamp)
{
    // Plain function pointers rather than member pointers keep the table trivially constant.
    using Setter = void (*)(Camera*, float);
    using Getter = float (*)(const Camera*);
    // Captureless lambdas convert to these function pointers, giving one call shape for every
    // setter and getter.
    const Setter setFov = [](Camera* c, float v) { c->SetFov(v); };
    const Getter getFov = [](const Camera* c) { return c->GetFov(); };
    const Setter setZoom = [](Camera* c, float v) { c->SetZoom(v); };
    const Getter getZoom = [](const Camera* c) { return c->GetZoom(); };
    const Setter setLodBias = [](Camera* c, float v) { c->SetLodBias(v); };
    const Getter getLodBias = [](const Camera* c) { return c->GetLodBias(); };
    const Setter setNear = [](Camera* c, float v) { c->SetNearClip(v); };
    const Getter getNear = [](const Camera* c) { return c->GetNearClip(); };
    const Setter setFar = [](Camera* c, float v) { c->SetFarClip(v); };
    const Getter getFar = [](const Camera* c) { return c->GetFarClip(); };
    struct Case
    {
        Setter set;
        Getter get;
        float value;
        float stored;
    };
    const Case cases[] = {
        {setFov, getFov, 200.0f, 160.0f},
        {setFov, getFov, -5.0f, 0.0f},
        {setFov, getFov, 60.0f, 60.0f},
        {setZoom, getZoom, 0.0f, 0.000001f},
        {setZoom, getZoom, 2.0f, 2.0f},
        {setLodBias, getLodBias, -1.0f, 0.000001f},
        {setNear, getNear, 0.0f, 0.01f},
        {setFar, getFar, -3.0f, 0.01f},
        {setFar, getFar, 500.0f, 500.0f},
    };
    for (const Case& c : cases)
    {
        c.set(camera_, c.value);
        EXPECT_FLOAT_EQ(c.get(camera_), c.stored) << c.value;
    }

    // The aspect ratio is stored as given.
    camera_->SetAspectRatio(-2.5f);
    EXPECT_FLOAT_EQ(camera_->GetAspectRatio(), -2.5f);
}

// Orthographic mode reports a near clip of 0 through both the getter and the attribute, although
// 2.0 is still stored. Loading that 0 back clamps it to 0.01, so the 2.0 is lost once perspective
// returns.
TEST_F(CameraTest, OrthographicNearClipReadsZero)
{
    camera_->SetNearClip(2.0f);
    camera_->SetOrthographic(true);
    EXPECT_EQ(camera_->GetNearClip(), 0.0f);
    EXPECT_EQ(camera_->GetAttribute("Near Clip").GetFloat(), 0.0f);

    // Loading that attribute back stores the smallest near clip.
    ASSERT_TRUE(camera_->SetAttribute("Near Clip", 0.0f));
    camera_->SetOrthographic(false);
    EXPECT_FLOAT_EQ(camera_->GetNearClip(), 0.01f);
}

// SetAspectRatioInternal and the Aspect Ratio attribute change the ratio without clearing auto
// aspect. The public SetAspectRatio clears it.
TEST_F(CameraTest, OrthoSizeAndAspectRatioForms)
{
    camera_->SetAspectRatioInternal(1.5f);
    EXPECT_TRUE(camera_->GetAutoAspectRatio());
    EXPECT_TRUE(camera_->SetAttribute("Aspect Ratio", 2.0f));
    EXPECT_TRUE(camera_->GetAutoAspectRatio());
    EXPECT_FLOAT_EQ(camera_->GetAspectRatio(), 2.0f);

    // The attribute leaves the aspect ratio alone, the setter resets it.
    ASSERT_TRUE(camera_->SetAttribute("Orthographic Size", 30.0f));
    EXPECT_FLOAT_EQ(camera_->GetOrthoSize(), 30.0f);
    EXPECT_FLOAT_EQ(camera_->GetAspectRatio(), 2.0f);
    // SetOrthoSize with one number also sets the aspect ratio to 1 but keeps auto aspect on.
    camera_->SetOrthoSize(10.0f);
    EXPECT_FLOAT_EQ(camera_->GetOrthoSize(), 10.0f);
    EXPECT_FLOAT_EQ(camera_->GetAspectRatio(), 1.0f);
    EXPECT_TRUE(camera_->GetAutoAspectRatio());

    // The Vector2 form stores the height as size and width / height as aspect, so 16 / 8 gives 2,
    // and auto aspect is turned off.
    camera_->SetOrthoSize(Vector2(16.0f, 8.0f));
    EXPECT_FLOAT_EQ(camera_->GetOrthoSize(), 8.0f);
    EXPECT_FLOAT_EQ(camera_->GetAspectRatio(), 2.0f);
    EXPECT_FALSE(camera_->GetAutoAspectRatio());

    camera_->SetAutoAspectRatio(true);
    camera_->SetAspectRatio(3.0f);
    EXPECT_FALSE(camera_->GetAutoAspectRatio());
}

// With FOV 90 the half angle's tangent is 1, so zoom 2 gives m11 = 2 / 1 = 2 and m00 = m11 /
// aspect 2 = 1. The offset is doubled into the third column: 0.25 * 2 = 0.5 and -0.5 * 2 = -1.
TEST_F(CameraTest, PerspectiveProjections)
{
    camera_->SetFov(90.0f);
    camera_->SetAspectRatio(2.0f);
    camera_->SetNearClip(1.0f);
    camera_->SetFarClip(101.0f);
    camera_->SetZoom(2.0f);
    camera_->SetProjectionOffset(Vector2(0.25f, -0.5f));

    const Matrix4 device = camera_->GetProjection(true);
    EXPECT_NEAR(device.m00, 1.0f, 1e-5f);
    EXPECT_NEAR(device.m11, 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(device.m02, 0.5f);
    EXPECT_FLOAT_EQ(device.m12, -1.0f);
    // Device depth uses (far + near) / (far - near) = 102 / 100 and -2 * far * near / (far - near)
    // = -202 / 100.
    EXPECT_FLOAT_EQ(device.m22, 102.0f / 100.0f);
    EXPECT_FLOAT_EQ(device.m23, -2.0f * 101.0f / 100.0f);
    EXPECT_FLOAT_EQ(device.m32, 1.0f);
    EXPECT_FLOAT_EQ(device.m33, 0.0f);
    EXPECT_FLOAT_EQ(device.m03, 0.0f);

    // The other form uses far / (far - near) = 101 / 100 and -far * near / (far - near) = -1.01.
    const Matrix4 other = camera_->GetProjection(false);
    EXPECT_FLOAT_EQ(other.m22, 101.0f / 100.0f);
    EXPECT_FLOAT_EQ(other.m23, -101.0f / 100.0f);

    // The cached form is the device form and follows setters.
    EXPECT_EQ(camera_->GetProjection(), device);
    camera_->SetZoom(1.0f);
    EXPECT_NEAR(camera_->GetProjection().m11, 1.0f, 1e-5f);

    // A vertical flip negates the second row, so m11 goes from 1 to -1 and m12 from -1 to 1, and
    // the mirrored image needs reversed culling.
    camera_->SetFlipVertical(true);
    EXPECT_NEAR(camera_->GetProjection().m11, -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(camera_->GetProjection().m12, 1.0f);
    EXPECT_TRUE(camera_->GetReverseCulling());
}

TEST_F(CameraTest, OrthographicProjections)
{
    camera_->SetOrthographic(true);
    camera_->SetOrthoSize(10.0f);
    camera_->SetAspectRatio(2.0f);
    camera_->SetZoom(2.0f);
    camera_->SetFarClip(100.0f);
    camera_->SetProjectionOffset(Vector2(0.1f, 0.2f));

    // The y scale is 2 * zoom / orthoSize = 4 / 10 = 0.4, divided by aspect 2 for x. The offset
    // lands doubled in the translation column: 0.1 becomes 0.2 and 0.2 becomes 0.4.
    const Matrix4 device = camera_->GetProjection(true);
    EXPECT_FLOAT_EQ(device.m00, 0.2f);
    EXPECT_FLOAT_EQ(device.m11, 0.4f);
    EXPECT_FLOAT_EQ(device.m03, 0.2f);
    EXPECT_FLOAT_EQ(device.m13, 0.4f);
    // Depth uses only the far clip because near reads 0: 2 / 100 with -1 in device form, and 1 /
    // 100 with 0 in the other.
    EXPECT_FLOAT_EQ(device.m22, 0.02f);
    EXPECT_FLOAT_EQ(device.m23, -1.0f);
    EXPECT_FLOAT_EQ(device.m33, 1.0f);
    EXPECT_FLOAT_EQ(device.m32, 0.0f);

    const Matrix4 other = camera_->GetProjection(false);
    EXPECT_FLOAT_EQ(other.m22, 0.01f);
    EXPECT_FLOAT_EQ(other.m23, 0.0f);

    // Half height is orthoSize / 2 / zoom = 10 / 2 / 2 = 2.5 and half width is 2.5 * aspect 2 = 5.
    // Both are the same at the near plane (depth 0) and the far plane (100).
    Vector3 near, far;
    camera_->GetFrustumSize(near, far);
    ExpectNear(near, Vector3(5.0f, 2.5f, 0.0f));
    ExpectNear(far, Vector3(5.0f, 2.5f, 100.0f));
    EXPECT_FLOAT_EQ(camera_->GetHalfViewSize(), 2.5f);

    // The box reaches from the camera to the far clip.
    const Frustum& frustum = camera_->GetFrustum();
    EXPECT_EQ(frustum.IsInside(Vector3(4.9f, -2.4f, 0.5f)), INSIDE);
    EXPECT_EQ(frustum.IsInside(Vector3(5.1f, 0.0f, 50.0f)), OUTSIDE);
    EXPECT_EQ(frustum.IsInside(Vector3(0.0f, 0.0f, 100.5f)), OUTSIDE);
}

// The camera at the origin looks along +z. The frustum and view matrix follow each node move
// without any call on the camera.
TEST_F(CameraTest, FrustumFollowsNode)
{
    camera_->SetFov(90.0f);
    camera_->SetFarClip(100.0f);
    EXPECT_EQ(camera_->GetFrustum().IsInside(Vector3(0.0f, 0.0f, 50.0f)), INSIDE);
    EXPECT_EQ(camera_->GetFrustum().IsInside(Vector3(0.0f, 0.0f, -50.0f)), OUTSIDE);

    node_->SetPosition(Vector3(0.0f, 0.0f, 60.0f));
    EXPECT_EQ(camera_->GetFrustum().IsInside(Vector3(0.0f, 0.0f, 50.0f)), OUTSIDE);
    EXPECT_EQ(camera_->GetFrustum().IsInside(Vector3(0.0f, 0.0f, 150.0f)), INSIDE);
    // From the node at z 60, the point at z 150 is 90 ahead in view space.
    ExpectNear(camera_->GetView() * Vector3(0.0f, 0.0f, 150.0f), Vector3(0.0f, 0.0f, 90.0f));

    // A parent's move reaches the camera too.
    Node* parent = scene_->CreateChild("Parent");
    // Reparenting under a node moved to z -60 brings the camera's world position back to 0, so z
    // 50 is visible again.
    node_->SetParent(parent);
    parent->SetPosition(Vector3(0.0f, 0.0f, -60.0f));
    EXPECT_EQ(camera_->GetFrustum().IsInside(Vector3(0.0f, 0.0f, 50.0f)), INSIDE);

    // The view-space frustum ignores the node.
    EXPECT_EQ(camera_->GetViewSpaceFrustum().IsInside(Vector3(0.0f, 0.0f, 99.0f)), INSIDE);

    // With FOV 90 and aspect 1 the half extents equal the depth: 0.1 at the near clip and 100 at
    // the far clip.
    Vector3 near, far;
    camera_->GetFrustumSize(near, far);
    ExpectNear(near, Vector3(0.1f, 0.1f, 0.1f));
    ExpectNear(far, Vector3(100.0f, 100.0f, 100.0f), 1e-3f);
    // A vertical flip makes the reported y extents negative.
    camera_->SetFlipVertical(true);
    camera_->GetFrustumSize(near, far);
    EXPECT_LT(near.y, 0.0f);
    EXPECT_LT(far.y, 0.0f);
}

TEST_F(CameraTest, SplitFrustumLimits)
{
    camera_->SetFarClip(1000.0f);
    // A split whose far end is below its near end is raised to the near end, so both sit at 500.
    const Frustum split = camera_->GetSplitFrustum(500.0f, 100.0f);
    EXPECT_FLOAT_EQ(split.vertices[0].z, 500.0f);
    EXPECT_FLOAT_EQ(split.vertices[4].z, 500.0f);

    // Split ends outside the camera's range are clamped to the near clip 0.1 and the far clip
    // 1000.
    const Frustum clipped = camera_->GetSplitFrustum(0.0f, 5000.0f);
    EXPECT_FLOAT_EQ(clipped.vertices[0].z, 0.1f);
    EXPECT_FLOAT_EQ(clipped.vertices[4].z, 1000.0f);

    const Frustum viewSpace = camera_->GetViewSpaceSplitFrustum(10.0f, 20.0f);
    EXPECT_FLOAT_EQ(viewSpace.vertices[0].z, 10.0f);
    EXPECT_FLOAT_EQ(viewSpace.vertices[4].z, 20.0f);
}

TEST_F(CameraTest, ScreenRays)
{
    camera_->SetFov(90.0f);
    node_->SetPosition(Vector3(1.0f, 2.0f, 3.0f));

    // A screen ray starts on the near plane: node z 3 plus near clip 0.1 gives 3.1.
    const Ray center = camera_->GetScreenRay(0.5f, 0.5f);
    ExpectNear(center.origin, Vector3(1.0f, 2.0f, 3.1f));
    ExpectNear(center.direction, Vector3(0.0f, 0.0f, 1.0f));

    // The top left corner of the screen is up and to the left.
    const Ray corner = camera_->GetScreenRay(0.0f, 0.0f);
    // With FOV 90 and aspect 1 the corner direction before normalizing is (-1, 1, 1). Screen y
    // grows downward, so y 0 is up.
    ExpectNear(corner.direction, Vector3(-1.0f, 1.0f, 1.0f).Normalized());

    // The screen point's z is taken as distance along that screen position's ray from its origin,
    // and WorldToScreenPoint reverses the mapping.
    const Vector3 point = camera_->ScreenToWorldPoint(Vector3(0.25f, 0.75f, 20.0f));
    const Ray ray = camera_->GetScreenRay(0.25f, 0.75f);
    ExpectNear(point, ray.origin + ray.direction * 20.0f);
    const Vector2 back = camera_->WorldToScreenPoint(point);
    EXPECT_NEAR(back.x, 0.25f, 1e-4f);
    EXPECT_NEAR(back.y, 0.75f, 1e-4f);

    const Vector2 ahead = camera_->WorldToScreenPoint(Vector3(1.0f, 2.0f, 50.0f));
    EXPECT_NEAR(ahead.x, 0.5f, 1e-5f);
    EXPECT_NEAR(ahead.y, 0.5f, 1e-5f);
}

// The camera stays at the origin facing +z. Points at or behind it are pushed to the screen edges
// by the sign of x and y: negative x goes to 0 and positive y to 0 (top), so (1, -2) lands at (1,
// 1). The last case shows that depth 0 also counts as behind.
TEST_F(CameraTest, PointsBehindLandOnScreenEdges)
{
    struct Case
    {
        Vector3 point;
        Vector2 screen;
    };
    const Case cases[] = {
        {Vector3(-1.0f, 2.0f, -5.0f), Vector2(0.0f, 0.0f)},
        {Vector3(1.0f, 2.0f, -5.0f), Vector2(1.0f, 0.0f)},
        {Vector3(1.0f, -2.0f, -5.0f), Vector2(1.0f, 1.0f)},
        {Vector3(-1.0f, -2.0f, 0.0f), Vector2(0.0f, 1.0f)},
    };
    for (const Case& c : cases)
    {
        const Vector2 screen = camera_->WorldToScreenPoint(c.point);
        EXPECT_EQ(screen, c.screen) << c.point.ToString().CString();
    }
}

TEST_F(CameraTest, InvalidProjectionGivesForwardRay)
{
    node_->SetPosition(Vector3(4.0f, 5.0f, 6.0f));
    node_->SetRotation(Quaternion(0.0f, 90.0f, 0.0f));
    // Equal near and far clips make the projection invalid, yet the matrix must still hold no
    // infinities or NaNs.
    camera_->SetNearClip(5.0f);
    camera_->SetFarClip(5.0f);
    EXPECT_FALSE(camera_->IsProjectionValid());
    EXPECT_TRUE(IsFinite(camera_->GetProjection()));

    // With an invalid projection every screen ray becomes the node's position and forward
    // direction, and yaw 90 turns +z into +x.
    const Ray ray = camera_->GetScreenRay(0.1f, 0.9f);
    ExpectNear(ray.origin, Vector3(4.0f, 5.0f, 6.0f));
    ExpectNear(ray.direction, Vector3(1.0f, 0.0f, 0.0f));

    // Without a node: the origin, looking along +z.
    SharedPtr<Camera> loose(new Camera(context_));
    loose->SetNearClip(5.0f);
    loose->SetFarClip(5.0f);
    const Ray looseRay = loose->GetScreenRay(0.5f, 0.5f);
    EXPECT_EQ(looseRay.origin, Vector3::ZERO);
    EXPECT_EQ(looseRay.direction, Vector3::FORWARD);
}

TEST_F(CameraTest, ReflectionMirrorsTheView)
{
    // Pitch 90 at y 5 looks straight down.
    node_->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    node_->SetRotation(Quaternion(90.0f, 0.0f, 0.0f));
    ExpectNear(node_->GetWorldDirection(), Vector3(0.0f, -1.0f, 0.0f));

    camera_->SetReflectionPlane(Plane(Vector3::UP, Vector3::ZERO));
    camera_->SetUseReflection(true);
    // Mirroring over the y = 0 plane moves the camera to y -5 and turns its forward to +y. A
    // single mirror flips triangle winding, hence reversed culling.
    const Matrix3x4 effective = camera_->GetEffectiveWorldTransform();
    ExpectNear(effective.Translation(), Vector3(0.0f, -5.0f, 0.0f));
    ExpectNear(effective * Vector4(Vector3::FORWARD, 0.0f), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(camera_->GetReverseCulling());

    // The frustum looks up from below the plane.
    EXPECT_EQ(camera_->GetFrustum().IsInside(Vector3(0.0f, 10.0f, 0.0f)), INSIDE);
    EXPECT_EQ(camera_->GetFrustum().IsInside(Vector3(0.0f, -10.0f, 0.0f)), OUTSIDE);
    // From y -5, a point at y 10 lies 15 ahead.
    ExpectNear(camera_->GetView() * Vector3(0.0f, 10.0f, 0.0f), Vector3(0.0f, 0.0f, 15.0f));

    // Flipping as well mirrors twice: normal culling again.
    camera_->SetFlipVertical(true);
    EXPECT_FALSE(camera_->GetReverseCulling());

    // The attribute form recomputes the matrix as well.
    ASSERT_TRUE(camera_->SetAttribute("Reflection Plane", Vector4(0.0f, 1.0f, 0.0f, -1.0f)));
    ExpectNear(camera_->GetEffectiveWorldTransform().Translation(), Vector3(0.0f, -3.0f, 0.0f));
    EXPECT_EQ(camera_->GetAttribute("Reflection Plane").GetVector4(), Vector4(0.0f, 1.0f, 0.0f, -1.0f));
}

TEST_F(CameraTest, DistancesAndLod)
{
    node_->SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    // With the camera at z -10, the offset to the point is (3, 0, 4), whose length is 5.
    EXPECT_FLOAT_EQ(camera_->GetDistance(Vector3(3.0f, 0.0f, -6.0f)), 5.0f);
    EXPECT_FLOAT_EQ(camera_->GetDistanceSquared(Vector3(3.0f, 0.0f, -6.0f)), 25.0f);
    // The distance is divided by the product of LOD bias, bias, scale and zoom. Here that gives
    // 100 / (1 * 1 * 2 * 1) = 50, then 100 / (2 * 0.5 * 2 * 2) = 25.
    EXPECT_FLOAT_EQ(camera_->GetLodDistance(100.0f, 2.0f, 1.0f), 50.0f);
    camera_->SetLodBias(2.0f);
    camera_->SetZoom(2.0f);
    EXPECT_FLOAT_EQ(camera_->GetLodDistance(100.0f, 2.0f, 0.5f), 25.0f);
    // The divisor never goes below 0.000001.
    EXPECT_FLOAT_EQ(camera_->GetLodDistance(1.0f, 0.0f, 1.0f), 1.0f / 0.000001f);

    // Orthographic: depth along the view, and the LOD distance from the view size.
    camera_->SetOrthographic(true);
    // Orthographic distance is depth along the view axis only, 4 here, ignoring x 3. The LOD
    // distance uses the default ortho size 20 in place of 100: 20 / (2 * 0.5 * 2 * 2) = 5.
    EXPECT_FLOAT_EQ(camera_->GetDistance(Vector3(3.0f, 0.0f, -6.0f)), 4.0f);
    EXPECT_FLOAT_EQ(camera_->GetDistanceSquared(Vector3(3.0f, 0.0f, -6.0f)), 16.0f);
    EXPECT_FLOAT_EQ(camera_->GetLodDistance(100.0f, 2.0f, 0.5f), 20.0f / 4.0f);
}

TEST_F(CameraTest, FaceCameraRotations)
{
    node_->SetPosition(Vector3(0.0f, 0.0f, 0.0f));
    node_->SetRotation(Quaternion(10.0f, 30.0f, 0.0f));
    const Vector3 position(10.0f, 5.0f, 10.0f);
    const Quaternion given(20.0f, 50.0f, 5.0f);

    // FC_NONE returns the given rotation, and FC_ROTATE_XYZ takes the camera's world rotation
    // whole.
    EXPECT_EQ(camera_->GetFaceCameraRotation(position, given, FC_NONE), given);
    EXPECT_TRUE(camera_->GetFaceCameraRotation(position, given, FC_ROTATE_XYZ).Equals(node_->GetWorldRotation()));

    // FC_ROTATE_Y keeps the given pitch 20 and roll 5 and takes the camera's yaw 30.
    const Vector3 rotateY = camera_->GetFaceCameraRotation(position, given, FC_ROTATE_Y).EulerAngles();
    EXPECT_NEAR(rotateY.x, 20.0f, 1e-3f);
    EXPECT_NEAR(rotateY.y, 30.0f, 1e-3f);
    EXPECT_NEAR(rotateY.z, 5.0f, 1e-3f);

    // Looking at: the rotation's forward axis points away from the camera.
    const Quaternion lookAt = camera_->GetFaceCameraRotation(position, given, FC_LOOKAT_XYZ);
    ExpectNear(lookAt * Vector3::FORWARD, position.Normalized());

    // FC_LOOKAT_Y keeps the given pitch and roll and takes the yaw toward the object: x 10 and z
    // 10 give 45 degrees.
    const Vector3 lookAtY = camera_->GetFaceCameraRotation(position, given, FC_LOOKAT_Y).EulerAngles();
    EXPECT_NEAR(lookAtY.x, 20.0f, 1e-3f);
    EXPECT_NEAR(lookAtY.y, 45.0f, 1e-3f);
    EXPECT_NEAR(lookAtY.z, 5.0f, 1e-3f);

    // An unknown mode and a camera without a node both leave the rotation unchanged.
    EXPECT_EQ(camera_->GetFaceCameraRotation(position, given, static_cast<FaceCameraMode>(9)), given);
    SharedPtr<Camera> loose(new Camera(context_));
    EXPECT_EQ(loose->GetFaceCameraRotation(position, given, FC_ROTATE_XYZ), given);
}

// A field of view of 0, or an aspect ratio of zero or infinity, is stored as given; the shapes computed from
// it stay finite.
TEST_F(CameraTest, DegenerateShapesStayFinite)
{
    struct Case
    {
        const char* name;
        float fov;
        bool orthographic;
        Vector2 orthoSize;
        float aspect;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"fov 0", 0.0f, false, Vector2::ZERO, 1.0f},
        {"fov 0, aspect 0", 0.0f, false, Vector2::ZERO, 0.0f},
        {"aspect infinite", 45.0f, false, Vector2::ZERO, inf},
        {"ortho height 0", 45.0f, true, Vector2(4.0f, 0.0f), 0.0f},
        {"ortho size 0", 45.0f, true, Vector2(0.0f, 0.0f), 0.0f},
    };
    // This node position puts (1, 2, 50) straight ahead, which every case must still map to the
    // screen centre.
    node_->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        camera_->SetFov(c.fov);
        camera_->SetOrthographic(c.orthographic);
        // Orthographic cases use the Vector2 form, whose height becomes the stored size.
        if (c.orthographic)
            camera_->SetOrthoSize(c.orthoSize);
        else
            camera_->SetAspectRatio(c.aspect);
        EXPECT_EQ(camera_->GetFov(), c.fov);
        if (c.orthographic)
            EXPECT_EQ(camera_->GetOrthoSize(), c.orthoSize.y);
        else
            EXPECT_EQ(camera_->GetAspectRatio(), c.aspect);

        EXPECT_TRUE(IsFinite(camera_->GetProjection()));
        EXPECT_TRUE(IsFinite(camera_->GetProjection(false)));
        EXPECT_TRUE(IsFinite(camera_->GetFrustum()));
        EXPECT_TRUE(IsFinite(camera_->GetSplitFrustum(1.0f, 10.0f)));
        // Rays through two opposite corners and the centre must stay finite and unit length.
        for (float t : {0.0f, 0.5f, 1.0f})
        {
            const Ray ray = camera_->GetScreenRay(t, 1.0f - t);
            EXPECT_TRUE(IsFinite(ray.origin) && IsFinite(ray.direction));
            EXPECT_NEAR(ray.direction.Length(), 1.0f, 1e-3f);
        }
        const Vector2 screen = camera_->WorldToScreenPoint(Vector3(1.0f, 2.0f, 50.0f));
        EXPECT_TRUE(IsFinite(screen.x) && IsFinite(screen.y));
        EXPECT_NEAR(screen.x, 0.5f, 1e-3f);
        EXPECT_NEAR(screen.y, 0.5f, 1e-3f);
        // A point straight ahead is still seen.
        EXPECT_EQ(camera_->GetFrustum().IsInside(Vector3(1.0f, 2.0f, 50.0f)), INSIDE);
    }
}

TEST_F(CameraTest, SavedAndLoadedInXML)
{
    // Most attributes are moved off their defaults, so the round trip below cannot pass by reading
    // defaults back.
    camera_->SetNearClip(0.5f);
    camera_->SetFarClip(250.0f);
    camera_->SetFov(70.0f);
    camera_->SetAspectRatio(1.25f);
    camera_->SetFillMode(FILL_WIREFRAME);
    camera_->SetOrthoSize(12.0f);
    camera_->SetZoom(3.0f);
    camera_->SetLodBias(0.5f);
    camera_->SetViewMask(0x0f);
    camera_->SetViewOverrideFlags(VO_DISABLE_SHADOWS | VO_DISABLE_OCCLUSION);
    camera_->SetProjectionOffset(Vector2(0.1f, -0.2f));
    camera_->SetReflectionPlane(Plane(Vector4(0.0f, 0.0f, 1.0f, 2.0f)));
    camera_->SetClipPlane(Plane(Vector4(1.0f, 0.0f, 0.0f, -1.0f)));
    camera_->SetUseReflection(true);
    camera_->SetUseClipping(true);

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("component");
    ASSERT_TRUE(camera_->SaveXML(root));

    Node* other = scene_->CreateChild("Other");
    Camera* loaded = other->CreateComponent<Camera>();
    // A camera on another node must reproduce each attribute by index. Auto aspect stays off
    // because SetAspectRatio cleared it and the one-number SetOrthoSize kept it off. The
    // reflection matrix is rebuilt from the loaded plane.
    ASSERT_TRUE(loaded->LoadXML(root));
    for (unsigned i = 0; i < camera_->GetNumAttributes(); ++i)
        EXPECT_EQ(loaded->GetAttribute(i), camera_->GetAttribute(i)) << i;
    EXPECT_FALSE(loaded->GetAutoAspectRatio());
    EXPECT_EQ(loaded->GetFillMode(), FILL_WIREFRAME);
    EXPECT_EQ(loaded->GetReflectionMatrix(), camera_->GetReflectionMatrix());
}

TEST_F(CameraTest, DebugGeometryIsTheFrustum)
{
    DebugRenderer* debug = scene_->CreateComponent<DebugRenderer>();
    // Without depth testing, the frustum's 12 edges go to the no-depth line list in white,
    // starting with the edge from vertex 0 to 1 and ending with 3 to 7.
    camera_->DrawDebugGeometry(debug, false);
    ASSERT_EQ(debug->GetNoDepthLines().Size(), 12u);
    EXPECT_TRUE(debug->GetLines().Empty());
    const Frustum& frustum = camera_->GetFrustum();
    EXPECT_EQ(debug->GetNoDepthLines()[0].start_, frustum.vertices[0]);
    EXPECT_EQ(debug->GetNoDepthLines()[0].end_, frustum.vertices[1]);
    EXPECT_EQ(debug->GetNoDepthLines()[11].start_, frustum.vertices[3]);
    EXPECT_EQ(debug->GetNoDepthLines()[11].end_, frustum.vertices[7]);
    EXPECT_EQ(debug->GetNoDepthLines()[0].color_, Color::WHITE.ToUInt());
}
