// Scene component that defines how a scene is seen: view, projection, frustum and screen conversions.
#pragma once

#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Ray.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Scene/Component.h>

namespace Morvek
{

/// Ways billboards and similar drawables turn towards a camera.
enum FaceCameraMode : int
{
    FC_NONE = 0,
    FC_ROTATE_XYZ,
    FC_ROTATE_Y,
    FC_LOOKAT_XYZ,
    FC_LOOKAT_Y
};

/// Value names of face camera mode attributes, as written in scene files.
extern const char* const faceCameraModeNames[];

/// View override flags: lower the quality of the views that use the camera.
static constexpr unsigned VO_NONE = 0x0;
static constexpr unsigned VO_LOW_MATERIAL_QUALITY = 0x1;
static constexpr unsigned VO_DISABLE_SHADOWS = 0x2;
static constexpr unsigned VO_DISABLE_OCCLUSION = 0x4;

static constexpr float DEFAULT_NEARCLIP = 0.1f;
static constexpr float DEFAULT_FARCLIP = 1000.0f;
static constexpr float DEFAULT_CAMERA_FOV = 45.0f;
static constexpr float DEFAULT_ORTHOSIZE = 20.0f;
static constexpr unsigned DEFAULT_VIEWMASK = 0xffffffff;

/// Camera component. The view follows the node (optionally mirrored by a reflection plane); projection,
/// view and frustum are computed lazily and cached until a setter or a node move invalidates them.
/// Screen coordinates are normalised: (0, 0) at the top left, (1, 1) at the bottom right.
class Camera : public Component
{
    MORVEK_OBJECT(Camera, Component);

public:
    explicit Camera(Context* context);
    ~Camera() override;
    static void RegisterObject(Context* context);

    /// Adds the frustum in white.
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    /// At least 0.01.
    void SetNearClip(float nearClip);
    /// At least 0.01.
    void SetFarClip(float farClip);
    /// Vertical field of view in degrees, clamped to 0..160.
    void SetFov(float fov);
    /// Full view height in world units for the orthographic projection; the aspect ratio becomes 1.
    void SetOrthoSize(float orthoSize);
    /// Orthographic view width and height; turns automatic aspect ratio off.
    void SetOrthoSize(const Vector2& orthoSize);
    /// Turns automatic aspect ratio off.
    void SetAspectRatio(float aspectRatio);
    void SetFillMode(FillMode mode);
    /// At least 0.000001.
    void SetZoom(float zoom);
    /// At least 0.000001.
    void SetLodBias(float bias);
    void SetViewMask(unsigned mask);
    void SetViewOverrideFlags(unsigned flags);
    void SetOrthographic(bool enable);
    void SetAutoAspectRatio(bool enable);
    void SetProjectionOffset(const Vector2& offset);
    void SetUseReflection(bool enable);
    void SetReflectionPlane(const Plane& plane);
    void SetUseClipping(bool enable);
    void SetClipPlane(const Plane& plane);
    /// Flip the projection upside down (render targets are read the other way up).
    void SetFlipVertical(bool enable);

    float GetFarClip() const { return farClip_; }
    /// 0 while orthographic.
    float GetNearClip() const;
    float GetFov() const { return fov_; }
    float GetOrthoSize() const { return orthoSize_; }
    float GetAspectRatio() const { return aspectRatio_; }
    float GetZoom() const { return zoom_; }
    float GetLodBias() const { return lodBias_; }
    unsigned GetViewMask() const { return viewMask_; }
    unsigned GetViewOverrideFlags() const { return viewOverrideFlags_; }
    FillMode GetFillMode() const { return fillMode_; }
    bool IsOrthographic() const { return orthographic_; }
    bool GetAutoAspectRatio() const { return autoAspectRatio_; }
    const Vector2& GetProjectionOffset() const { return projectionOffset_; }
    bool GetUseReflection() const { return useReflection_; }
    const Plane& GetReflectionPlane() const { return reflectionPlane_; }
    const Matrix3x4& GetReflectionMatrix() const { return reflectionMatrix_; }
    bool GetUseClipping() const { return useClipping_; }
    const Plane& GetClipPlane() const { return clipPlane_; }
    bool GetFlipVertical() const { return flipVertical_; }
    /// Whether the renderer must swap the cull direction: the image is mirrored once.
    bool GetReverseCulling() const { return flipVertical_ != useReflection_; }

    /// World-space frustum.
    const Frustum& GetFrustum() const;
    /// Device projection (depth -1..1).
    const Matrix4& GetProjection() const;
    /// Device projection, or the one mapping depth to 0..1.
    Matrix4 GetProjection(bool apiSpecific) const;
    /// Inverse of the effective world transform.
    const Matrix3x4& GetView() const;
    /// Near and far corner extents in view space.
    void GetFrustumSize(Vector3& near, Vector3& far) const;
    /// Half the view height at distance 1 (perspective) or half the orthographic height.
    float GetHalfViewSize() const;
    /// The frustum between two distances, limited to the camera's clip range.
    Frustum GetSplitFrustum(float nearClip, float farClip) const;
    /// The frustum in view space.
    Frustum GetViewSpaceFrustum() const;
    /// The frustum between two distances in view space.
    Frustum GetViewSpaceSplitFrustum(float nearClip, float farClip) const;
    /// Ray from the camera through a normalised screen point.
    Ray GetScreenRay(float x, float y) const;
    /// Normalised screen position of a world point; points behind the camera land on a screen edge.
    Vector2 WorldToScreenPoint(const Vector3& worldPos) const;
    /// The world point at a depth along the screen ray of (x, y).
    Vector3 ScreenToWorldPoint(const Vector3& screenPos) const;
    /// Rotation that makes something at a position face the camera.
    Quaternion GetFaceCameraRotation(const Vector3& position, const Quaternion& rotation, FaceCameraMode mode) const;
    /// Node position and rotation with unit scale, mirrored when reflection is on.
    Matrix3x4 GetEffectiveWorldTransform() const;
    /// Whether the near clip (as returned) is before the far clip.
    bool IsProjectionValid() const;
    /// Distance to a world point: view-space depth when orthographic.
    float GetDistance(const Vector3& worldPos) const;
    float GetDistanceSquared(const Vector3& worldPos) const;
    /// LOD distance of an object at a distance with a size scale and a LOD bias.
    float GetLodDistance(float distance, float scale, float bias) const;

    /// Aspect ratio as views set it: keeps automatic aspect ratio.
    void SetAspectRatioInternal(float aspectRatio);
    /// "Orthographic Size" attribute: leaves the aspect ratio alone.
    void SetOrthoSizeAttr(float orthoSize);
    void SetReflectionPlaneAttr(const Vector4& value);
    Vector4 GetReflectionPlaneAttr() const;
    void SetClipPlaneAttr(const Vector4& value);
    Vector4 GetClipPlaneAttr() const;

protected:
    void OnNodeSet(Node* node) override;
    void OnMarkedDirty(Node* node) override;

private:
    /// Frustum of the clip range with a transform; the shared part of the frustum getters.
    Frustum DefineFrustum(float nearClip, float farClip, const Matrix3x4& transform) const;

    mutable Matrix3x4 view_;
    mutable Matrix4 projection_;
    mutable Frustum frustum_;
    mutable bool viewDirty_ = true;
    mutable bool projectionDirty_ = true;
    mutable bool frustumDirty_ = true;
    bool orthographic_ = false;
    float nearClip_ = DEFAULT_NEARCLIP;
    float farClip_ = DEFAULT_FARCLIP;
    float fov_ = DEFAULT_CAMERA_FOV;
    float orthoSize_ = DEFAULT_ORTHOSIZE;
    float aspectRatio_ = 1.0f;
    float zoom_ = 1.0f;
    float lodBias_ = 1.0f;
    unsigned viewMask_ = DEFAULT_VIEWMASK;
    unsigned viewOverrideFlags_ = VO_NONE;
    FillMode fillMode_ = FILL_SOLID;
    Vector2 projectionOffset_ = Vector2::ZERO;
    Plane reflectionPlane_;
    Plane clipPlane_;
    Matrix3x4 reflectionMatrix_;
    bool autoAspectRatio_ = true;
    bool flipVertical_ = false;
    bool useReflection_ = false;
    bool useClipping_ = false;
};

}
