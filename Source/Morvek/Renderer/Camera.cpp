/*
 * Implements the camera component. Setters clamp their input, store it and mark as dirty only the
 * cached view, projection or frustum that the value feeds. The const getters rebuild a dirty cache
 * on first use. Node moves reach OnMarkedDirty through the listener that OnNodeSet registers; they
 * dirty view and frustum but never the projection, which does not read the node. Frustum and
 * projection math passes the field of view, aspect ratio and ortho size through ShapeFov,
 * ShapeAspect and ShapeSize. Screen conversions pair the 0..1-depth projection with the view and
 * use normalised coordinates with y down.
 */
#include <Morvek/Renderer/Camera.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Scene/Node.h>

#include <cmath>

namespace Morvek
{

// Null-terminated list, indexed by the FaceCameraMode values FC_NONE (0) to FC_LOOKAT_Y (4), so
// its order must follow the enum.
const char* const faceCameraModeNames[] = {"None", "Rotate XYZ", "Rotate Y", "LookAt XYZ", "LookAt Y", nullptr};

// Null-terminated value names of the Fill Mode attribute, indexed by the stored enum value.
static const char* fillModeNames[] = {"Solid", "Wireframe", "Point", nullptr};

// Lower bound of both the near and the far clip distance.
static const float MIN_NEARCLIP = 0.01f;
static const float MAX_FOV = 160.0f;
// The stored field of view may be 0 and the aspect ratio anything; the shapes computed from them use these
// limits so that projections, frustums and rays stay finite.
static const float MIN_SHAPE_FOV = 0.001f;
static const float MAX_SHAPE_ASPECT = 1.0e6f;
// Smallest magnitude that ShapeSize lets through unchanged.
static const float MIN_SHAPE_SIZE = 1.0e-6f;

static const Vector3 DEFAULT_PLANE_NORMAL(0.0f, 1.0f, 0.0f);

// NaN and negative values fail the comparison as well, so 0, -5 and NaN all become 0.001.
static float ShapeFov(float fov) { return fov >= MIN_SHAPE_FOV ? fov : MIN_SHAPE_FOV; }

// The aspect ratio may be zero, negative, huge or NaN. NaN becomes 1; any other value keeps its
// sign and has its magnitude clamped to [1e-6, 1e6], so 0 gives 1e-6 and -3e7 gives -1e6.
static float ShapeAspect(float aspect)
{
    if (IsNaN(aspect))
        return 1.0f;
    const float magnitude = Clamp(std::fabs(aspect), 1.0f / MAX_SHAPE_ASPECT, MAX_SHAPE_ASPECT);
    return aspect < 0.0f ? -magnitude : magnitude;
}

// A size that divides: keeps its sign, but not zero (or NaN).
static float ShapeSize(float size)
{
    // Anything between the bounds, including NaN, becomes +1e-6, so -5e-7 loses its sign.
    if (size >= MIN_SHAPE_SIZE || size <= -MIN_SHAPE_SIZE)
        return size;
    return MIN_SHAPE_SIZE;
}

// Both planes start as the y-up plane through the origin. The reflection matrix is computed here
// because GetEffectiveWorldTransform reads reflectionMatrix_ directly, and SetReflectionPlane is
// the only other place that updates it.
Camera::Camera(Context* context) :
    Component(context),
    reflectionPlane_(Vector4(DEFAULT_PLANE_NORMAL, 0.0f)),
    clipPlane_(Vector4(DEFAULT_PLANE_NORMAL, 0.0f))
{
    reflectionMatrix_ = reflectionPlane_.ReflectionMatrix();
}

Camera::~Camera() = default;

void Camera::RegisterObject(Context* context)
{
    context->RegisterFactory<Camera>();

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Near Clip", GetNearClip, SetNearClip, float, DEFAULT_NEARCLIP, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Far Clip", GetFarClip, SetFarClip, float, DEFAULT_FARCLIP, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("FOV", GetFov, SetFov, float, DEFAULT_CAMERA_FOV, AM_DEFAULT);
    // Loading goes through SetAspectRatioInternal, so a stored ratio does not turn automatic
    // aspect ratio off.
    MORVEK_ACCESSOR_ATTRIBUTE("Aspect Ratio", GetAspectRatio, SetAspectRatioInternal, float, 1.0f, AM_DEFAULT);
    MORVEK_ENUM_ATTRIBUTE("Fill Mode", fillMode_, fillModeNames, static_cast<int>(FILL_SOLID), AM_DEFAULT);
    MORVEK_ATTRIBUTE("Auto Aspect Ratio", bool, autoAspectRatio_, true, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Orthographic", IsOrthographic, SetOrthographic, bool, false, AM_DEFAULT);
    // SetOrthoSizeAttr is used so that loading does not reset the aspect ratio to 1 as
    // SetOrthoSize(float) would.
    MORVEK_ACCESSOR_ATTRIBUTE("Orthographic Size", GetOrthoSize, SetOrthoSizeAttr, float, DEFAULT_ORTHOSIZE,
        AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Zoom", GetZoom, SetZoom, float, 1.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("LOD Bias", GetLodBias, SetLodBias, float, 1.0f, AM_DEFAULT);
    MORVEK_ATTRIBUTE("View Mask", int, viewMask_, static_cast<int>(DEFAULT_VIEWMASK), AM_DEFAULT);
    MORVEK_ATTRIBUTE("View Override Flags", int, viewOverrideFlags_, static_cast<int>(VO_NONE), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Projection Offset", GetProjectionOffset, SetProjectionOffset, Vector2, Vector2::ZERO,
        AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Reflection Plane", GetReflectionPlaneAttr, SetReflectionPlaneAttr, Vector4,
        Vector4(DEFAULT_PLANE_NORMAL, 0.0f), AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Clip Plane", GetClipPlaneAttr, SetClipPlaneAttr, Vector4,
        Vector4(DEFAULT_PLANE_NORMAL, 0.0f), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Use Reflection", GetUseReflection, SetUseReflection, bool, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Use Clipping", GetUseClipping, SetUseClipping, bool, false, AM_DEFAULT);
}

void Camera::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (debug)
        debug->AddFrustum(GetFrustum(), Color::WHITE, depthTest);
}

// The value is not checked against the far clip; IsProjectionValid reports near >= far instead.
void Camera::SetNearClip(float nearClip)
{
    nearClip_ = Max(nearClip, MIN_NEARCLIP);
    frustumDirty_ = true;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetFarClip(float farClip)
{
    // The floor is the fixed near-clip minimum, not the current near clip.
    farClip_ = Max(farClip, MIN_NEARCLIP);
    frustumDirty_ = true;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetFov(float fov)
{
    // A 0 is stored as it is; the shape functions replace it when projections and frustums are
    // built.
    fov_ = Clamp(fov, 0.0f, MAX_FOV);
    frustumDirty_ = true;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetOrthoSize(float orthoSize)
{
    orthoSize_ = orthoSize;
    // autoAspectRatio_ is left as it is, so a view may overwrite this 1.
    aspectRatio_ = 1.0f;
    frustumDirty_ = true;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetOrthoSize(const Vector2& orthoSize)
{
    autoAspectRatio_ = false;
    // Width and height become a height plus a ratio: (16, 9) gives orthoSize_ 9 and aspect ratio
    // 16/9, about 1.78.
    orthoSize_ = orthoSize.y;
    aspectRatio_ = orthoSize.x / orthoSize.y;
    frustumDirty_ = true;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetOrthoSizeAttr(float orthoSize)
{
    orthoSize_ = orthoSize;
    frustumDirty_ = true;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetAspectRatio(float aspectRatio)
{
    autoAspectRatio_ = false;
    SetAspectRatioInternal(aspectRatio);
}

// Leaves autoAspectRatio_ untouched, unlike SetAspectRatio.
void Camera::SetAspectRatioInternal(float aspectRatio)
{
    aspectRatio_ = aspectRatio;
    frustumDirty_ = true;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetFillMode(FillMode mode)
{
    fillMode_ = mode;
    MarkNetworkUpdate();
}

void Camera::SetZoom(float zoom)
{
    zoom_ = Max(zoom, M_EPSILON);
    frustumDirty_ = true;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

// No cache depends on the LOD bias; only GetLodDistance reads it.
void Camera::SetLodBias(float bias)
{
    lodBias_ = Max(bias, M_EPSILON);
    MarkNetworkUpdate();
}

void Camera::SetViewMask(unsigned mask)
{
    viewMask_ = mask;
    MarkNetworkUpdate();
}

void Camera::SetViewOverrideFlags(unsigned flags)
{
    viewOverrideFlags_ = flags;
    MarkNetworkUpdate();
}

void Camera::SetOrthographic(bool enable)
{
    orthographic_ = enable;
    frustumDirty_ = true;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetAutoAspectRatio(bool enable)
{
    autoAspectRatio_ = enable;
    MarkNetworkUpdate();
}

// Only the projection is dirtied because DefineFrustum does not use the offset.
void Camera::SetProjectionOffset(const Vector2& offset)
{
    projectionOffset_ = offset;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

// Reflection changes the effective world transform, so view and frustum change while the
// projection stays.
void Camera::SetUseReflection(bool enable)
{
    useReflection_ = enable;
    viewDirty_ = true;
    frustumDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetReflectionPlane(const Plane& plane)
{
    reflectionPlane_ = plane;
    reflectionMatrix_ = reflectionPlane_.ReflectionMatrix();
    viewDirty_ = true;
    frustumDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetUseClipping(bool enable)
{
    useClipping_ = enable;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetClipPlane(const Plane& plane)
{
    clipPlane_ = plane;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetFlipVertical(bool enable)
{
    flipVertical_ = enable;
    projectionDirty_ = true;
    MarkNetworkUpdate();
}

void Camera::SetReflectionPlaneAttr(const Vector4& value) { SetReflectionPlane(Plane(value)); }

Vector4 Camera::GetReflectionPlaneAttr() const { return reflectionPlane_.ToVector4(); }

void Camera::SetClipPlaneAttr(const Vector4& value) { SetClipPlane(Plane(value)); }

Vector4 Camera::GetClipPlaneAttr() const { return clipPlane_.ToVector4(); }

// The stored near clip is kept, so switching back to perspective restores it.
float Camera::GetNearClip() const { return orthographic_ ? 0.0f : nearClip_; }

// An orthographic camera is always valid here, because its near clip is 0 and the far clip is at
// least 0.01.
bool Camera::IsProjectionValid() const { return GetNearClip() < farClip_; }

Frustum Camera::DefineFrustum(float nearClip, float farClip, const Matrix3x4& transform) const
{
    Frustum frustum;
    const float aspect = ShapeAspect(aspectRatio_);
    if (orthographic_)
        frustum.DefineOrtho(ShapeSize(orthoSize_), aspect, zoom_, nearClip, farClip, transform);
    else
        frustum.Define(ShapeFov(fov_), aspect, zoom_, nearClip, farClip, transform);
    return frustum;
}

const Frustum& Camera::GetFrustum() const
{
    // Setters and node moves set this flag. Projection offset and vertical flip do not set it, as
    // the frustum ignores both.
    if (frustumDirty_)
    {
        frustum_ = DefineFrustum(GetNearClip(), farClip_, GetEffectiveWorldTransform());
        frustumDirty_ = false;
    }
    return frustum_;
}

Frustum Camera::GetSplitFrustum(float nearClip, float farClip) const
{
    // The split is clamped to the camera's range and collapses to zero depth when the ranges do
    // not overlap. With a camera range of 0.1..1000, a split of 1200..1500 gives a flat frustum at
    // 1200.
    nearClip = Max(nearClip, GetNearClip());
    farClip = Min(farClip, farClip_);
    if (farClip < nearClip)
        farClip = nearClip;
    return DefineFrustum(nearClip, farClip, GetEffectiveWorldTransform());
}

// The identity transform puts the camera at the origin looking along its own axes.
Frustum Camera::GetViewSpaceFrustum() const { return DefineFrustum(GetNearClip(), farClip_, Matrix3x4::IDENTITY); }

Frustum Camera::GetViewSpaceSplitFrustum(float nearClip, float farClip) const
{
    nearClip = Max(nearClip, GetNearClip());
    farClip = Min(farClip, farClip_);
    if (farClip < nearClip)
        farClip = nearClip;
    return DefineFrustum(nearClip, farClip, Matrix3x4::IDENTITY);
}

const Matrix4& Camera::GetProjection() const
{
    if (projectionDirty_)
    {
        // The cache always holds the device (-1..1 depth) variant.
        projection_ = GetProjection(true);
        projectionDirty_ = false;
    }
    return projection_;
}

Matrix4 Camera::GetProjection(bool apiSpecific) const
{
    Matrix4 ret(Matrix4::ZERO);
    const float nearClip = GetNearClip();
    // Equal clip distances (no valid projection) would divide by zero.
    float depthRange = farClip_ - nearClip;
    if (depthRange == 0.0f)
        depthRange = M_EPSILON;
    const float aspect = ShapeAspect(aspectRatio_);

    if (!orthographic_)
    {
        const float h = zoom_ / std::tan(ShapeFov(fov_) * M_DEGTORAD_2);
        // Dividing by the aspect narrows x: aspect 2 gives w = h / 2.
        const float w = h / aspect;
        float q, r;
        if (apiSpecific)
        {
            q = (farClip_ + nearClip) / depthRange;
            r = -2.0f * farClip_ * nearClip / depthRange;
        }
        else
        {
            q = farClip_ / depthRange;
            r = -q * nearClip;
        }
        ret.m00 = w;
        // Perspective offsets sit in the z column, so after the divide by w = z they become a
        // constant shift. Orthographic offsets sit in the translation column instead. Either way,
        // an offset of 0.5 moves the image by 1 clip unit, half the screen width.
        ret.m02 = projectionOffset_.x * 2.0f;
        ret.m11 = h;
        ret.m12 = projectionOffset_.y * 2.0f;
        ret.m22 = q;
        ret.m23 = r;
        // Copies view depth into w for the perspective divide.
        ret.m32 = 1.0f;
    }
    else
    {
        // Scales half the ortho height to 1: size 20 at zoom 1 gives h = 0.1, so y = ±10 maps to
        // ±1.
        const float h = zoom_ / (ShapeSize(orthoSize_) * 0.5f);
        const float w = h / aspect;
        float q, r;
        if (apiSpecific)
        {
            // The near clip is 0 when orthographic, so depth 0..far maps to -1..1 here and to 0..1
            // in the other branch.
            q = 2.0f / farClip_;
            r = -1.0f;
        }
        else
        {
            q = 1.0f / farClip_;
            r = 0.0f;
        }
        ret.m00 = w;
        ret.m03 = projectionOffset_.x * 2.0f;
        ret.m11 = h;
        ret.m13 = projectionOffset_.y * 2.0f;
        ret.m22 = q;
        ret.m23 = r;
        ret.m33 = 1.0f;
    }

    // The flip is applied after the projection, so it negates the y offset too.
    if (flipVertical_)
    {
        const Matrix4 flip(1.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
            1.0f);
        ret = flip * ret;
    }
    return ret;
}

const Matrix3x4& Camera::GetView() const
{
    if (viewDirty_)
    {
        // Node scale is excluded because the effective transform always uses unit scale.
        view_ = GetEffectiveWorldTransform().Inverse();
        viewDirty_ = false;
    }
    return view_;
}

void Camera::GetFrustumSize(Vector3& near, Vector3& far) const
{
    near.z = GetNearClip();
    far.z = farClip_;
    const float aspect = ShapeAspect(aspectRatio_);

    if (!orthographic_)
    {
        const float halfViewSize = std::tan(ShapeFov(fov_) * M_DEGTORAD_2) / zoom_;
        near.y = near.z * halfViewSize;
        near.x = near.y * aspect;
        far.y = far.z * halfViewSize;
        far.x = far.y * aspect;
    }
    else
    {
        // This uses the raw orthoSize_, and near and far have the same extent.
        const float halfViewSize = orthoSize_ * 0.5f / zoom_;
        near.y = far.y = halfViewSize;
        near.x = far.x = near.y * aspect;
    }

    // A flipped camera reports negative y extents.
    if (flipVertical_)
    {
        near.y = -near.y;
        far.y = -far.y;
    }
}

float Camera::GetHalfViewSize() const
{
    if (!orthographic_)
        return std::tan(ShapeFov(fov_) * M_DEGTORAD_2) / zoom_;
    return orthoSize_ * 0.5f / zoom_;
}

// GetProjection(false) maps depth to 0..1, so screen depths 0 and 1 below are the near and far
// planes.
Ray Camera::GetScreenRay(float x, float y) const
{
    Ray ret;

    // Without a valid projection the camera can only look straight ahead.
    if (!IsProjectionValid())
    {
        Node* node = GetNode();
        ret.origin = node ? node->GetWorldPosition() : Vector3::ZERO;
        ret.direction = node ? node->GetWorldDirection() : Vector3::FORWARD;
        return ret;
    }

    // The view is inverted as well, so the ray comes out in world space and includes any
    // reflection.
    const Matrix4 viewProjInverse = (GetProjection(false) * GetView()).Inverse();
    // The screen's y runs down, clip space's up.
    x = 2.0f * x - 1.0f;
    y = 1.0f - 2.0f * y;
    const Vector3 near(x, y, 0.0f);
    const Vector3 far(x, y, 1.0f);

    ret.origin = viewProjInverse * near;
    ret.direction = ((viewProjInverse * far) - ret.origin).Normalized();
    return ret;
}

Vector2 Camera::WorldToScreenPoint(const Vector3& worldPos) const
{
    const Vector3 eyeSpacePos = GetView() * worldPos;
    Vector2 ret;

    // A view depth of 0 or less is behind the eye. The point is pushed to the edge on its own
    // side, so a negative view-space x gives -1, the left edge.
    if (eyeSpacePos.z > 0.0f)
    {
        const Vector3 screenSpacePos = GetProjection(false) * eyeSpacePos;
        ret.x = screenSpacePos.x;
        ret.y = screenSpacePos.y;
    }
    else
    {
        ret.x = (-eyeSpacePos.x > 0.0f) ? -1.0f : 1.0f;
        ret.y = (-eyeSpacePos.y > 0.0f) ? -1.0f : 1.0f;
    }

    // Clip space back to normalised screen space with y down: clip (1, 1) becomes (1, 0), the top
    // right.
    ret.x = (ret.x / 2.0f) + 0.5f;
    ret.y = 1.0f - ((ret.y / 2.0f) + 0.5f);
    return ret;
}

Vector3 Camera::ScreenToWorldPoint(const Vector3& screenPos) const
{
    const Ray ray = GetScreenRay(screenPos.x, screenPos.y);
    // Depth is measured along the unit ray from its origin on the near plane, not from the camera
    // position.
    return ray.origin + ray.direction * screenPos.z;
}

Quaternion Camera::GetFaceCameraRotation(const Vector3& position, const Quaternion& rotation, FaceCameraMode mode) const
{
    Node* node = GetNode();
    // Without a node there is no camera pose, so the rotation passes through unchanged.
    if (!node)
        return rotation;

    switch (mode)
    {
    case FC_ROTATE_XYZ:
        // Copies the camera's rotation whole; the position is ignored.
        return node->GetWorldRotation();

    case FC_ROTATE_Y:
    {
        // Keeps the object's pitch and roll and takes only the camera's yaw.
        Vector3 euler = rotation.EulerAngles();
        euler.y = node->GetWorldRotation().EulerAngles().y;
        return Quaternion(euler.x, euler.y, euler.z);
    }

    case FC_LOOKAT_XYZ:
    {
        Quaternion lookAt;
        // The object faces along the direction from the camera to the position.
        lookAt.FromLookRotation(position - node->GetWorldPosition());
        return lookAt;
    }

    case FC_LOOKAT_Y:
    {
        // Only the yaw turns towards the camera: the direction is flattened first.
        Vector3 lookAtVec(position - node->GetWorldPosition());
        lookAtVec.y = 0.0f;
        Quaternion lookAt;
        lookAt.FromLookRotation(lookAtVec);
        Vector3 euler = rotation.EulerAngles();
        euler.y = lookAt.EulerAngles().y;
        return Quaternion(euler.x, euler.y, euler.z);
    }

    default:
        // FC_NONE and any other value keep the given rotation.
        return rotation;
    }
}

Matrix3x4 Camera::GetEffectiveWorldTransform() const
{
    Node* node = GetNode();
    const Matrix3x4 worldTransform =
        node ? Matrix3x4(node->GetWorldPosition(), node->GetWorldRotation(), 1.0f) : Matrix3x4::IDENTITY;
    // The reflection multiplies on the left, so the mirror acts in world space after the node's
    // placement.
    return useReflection_ ? reflectionMatrix_ * worldTransform : worldTransform;
}

float Camera::GetDistance(const Vector3& worldPos) const
{
    // Perspective distance is measured from the node position, not from the reflected transform.
    if (!orthographic_)
    {
        Node* node = GetNode();
        const Vector3 cameraPos = node ? node->GetWorldPosition() : Vector3::ZERO;
        return (worldPos - cameraPos).Length();
    }
    return std::fabs((GetView() * worldPos).z);
}

float Camera::GetDistanceSquared(const Vector3& worldPos) const
{
    if (!orthographic_)
    {
        Node* node = GetNode();
        const Vector3 cameraPos = node ? node->GetWorldPosition() : Vector3::ZERO;
        return (worldPos - cameraPos).LengthSquared();
    }
    // Squaring makes the orthographic sign irrelevant.
    const float distance = (GetView() * worldPos).z;
    return distance * distance;
}

float Camera::GetLodDistance(float distance, float scale, float bias) const
{
    // Every factor divides the distance, with a floor against zero. Distance 50 with scale 2, bias
    // 1, lodBias 1 and zoom 1 gives 25. Orthographic cameras use the ortho size in place of the
    // distance.
    const float d = Max(lodBias_ * bias * scale * zoom_, M_EPSILON);
    if (!orthographic_)
        return distance / d;
    return orthoSize_ / d;
}

void Camera::OnNodeSet(Node* node)
{
    // The listener makes node moves call OnMarkedDirty. A null node only dirties the caches, since
    // the transform falls back to identity.
    if (node)
        node->AddListener(this);
    viewDirty_ = true;
    frustumDirty_ = true;
}

void Camera::OnMarkedDirty(Node* /*node*/)
{
    viewDirty_ = true;
    frustumDirty_ = true;
}

}
