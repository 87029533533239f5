/*
 * Implements a light drawable that is directional, spot or point, each giving a different world
 * box, ray test, debug shape and light volume derived from the node's placement and range_.
 * Setters clamp their input and mark the light for network update; those that change the lit
 * volume (type, range, FOV, aspect ratio) also call OnMarkedDirty so the world box is recomputed
 * through OnWorldBoundingBoxUpdate. Attributes registered directly on the shadow records bypass
 * the setters, so OnSetAttribute validates whichever record was written. The two
 * SetIntensitySortValue overloads set sortValue_, which CompareDrawables sorts ascending.
 */
#include <Morvek/Renderer/Light.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/GraphicsDevice/Texture.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

// Listed by LightType value; the null entry ends the list for the enum attribute.
static const char* const LIGHT_TYPE_NAMES[] = {"Directional", "Spot", "Point", nullptr};

// Types written into texture resource references; a point light's shape texture is reported as a
// cube texture.
static const StringHash TEXTURE_2D_TYPE("Texture2D");
static const StringHash TEXTURE_CUBE_TYPE("TextureCube");

// Defaults shared by the constructor and the attribute registration, so unchanged attributes match
// their defaults.
static constexpr float DEFAULT_RANGE = 10.0f;
static constexpr float DEFAULT_LIGHT_FOV = 30.0f;
static constexpr float DEFAULT_SHADOW_RESOLUTION = 1.0f;
static constexpr float DEFAULT_SHADOW_NEAR_FAR_RATIO = 0.002f;
static constexpr float DEFAULT_CONSTANT_BIAS = 0.0002f;
static constexpr float DEFAULT_SLOPE_SCALED_BIAS = 0.5f;
static constexpr float DEFAULT_CSM_SPLIT = 1000.0f;
static constexpr float DEFAULT_CSM_FADE_START = 0.8f;
static constexpr float DEFAULT_QUANTIZE = 0.5f;
static constexpr float DEFAULT_MIN_VIEW = 3.0f;
// The MAX_ and MIN_ constants below are the bounds the setters and Validate clamp to.
static constexpr float MAX_LIGHT_FOV = 160.0f;
static constexpr float MIN_SHADOW_RESOLUTION = 0.125f;
static constexpr float MAX_SHADOW_NEAR_FAR_RATIO = 0.5f;
static constexpr float MIN_QUANTIZE = 0.1f;
static constexpr float MIN_VIEW_SIZE = 1.0f;
/// Near distance of the spot cone, and the least camera distance used in sort values.
static constexpr float LIGHT_NEAR_DISTANCE = 0.01f;

void CascadeParameters::Validate()
{
    // Negative splits become 0; GetNumShadowSplits then counts only the strictly increasing ones.
    splits = Vector4(Max(splits.x, 0.0f), Max(splits.y, 0.0f), Max(splits.z, 0.0f), Max(splits.w, 0.0f));
    // Fade start kept in [M_EPSILON, 1], so it is never 0.
    fadeStart = Clamp(fadeStart, M_EPSILON, 1.0f);
}

void FocusParameters::Validate()
{
    // Written so that NaN fails the comparison and takes the floor.
    quantize = quantize > MIN_QUANTIZE ? quantize : MIN_QUANTIZE;
    // Views smaller than MIN_VIEW_SIZE are raised to it.
    minView = Max(minView, MIN_VIEW_SIZE);
}

// Starts the bias, cascade and focus records at the same values RegisterObject gives as attribute
// defaults.
Light::Light(Context* context) :
    Drawable(context, DRAWABLE_LIGHT),
    shadowBias_(DEFAULT_CONSTANT_BIAS, DEFAULT_SLOPE_SCALED_BIAS),
    shadowCascade_(DEFAULT_CSM_SPLIT, 0.0f, 0.0f, 0.0f, DEFAULT_CSM_FADE_START),
    shadowFocus_(true, true, true, DEFAULT_QUANTIZE, DEFAULT_MIN_VIEW)
{
}

Light::~Light() = default;

// Accessor attributes go through the setters and their clamping; MORVEK_ATTRIBUTE entries write
// members directly, so the shadow records are checked afterwards in OnSetAttribute.
void Light::RegisterObject(Context* context)
{
    context->RegisterFactory<Light>("Scene");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Light Type", GetLightType, SetLightType, LightType, LIGHT_TYPE_NAMES,
        (int)LIGHT_POINT, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Color", GetColor, SetColor, Color, Color::WHITE, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Specular Intensity", GetSpecularIntensity, SetSpecularIntensity, float, 1.0f,
        AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Brightness Multiplier", GetBrightness, SetBrightness, float, 1.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Range", GetRange, SetRange, float, DEFAULT_RANGE, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Spot FOV", GetFov, SetFov, float, DEFAULT_LIGHT_FOV, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Spot Aspect Ratio", GetAspectRatio, SetAspectRatio, float, 1.0f, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Attenuation Texture", GetRampTextureAttr, SetRampTextureAttr, ResourceRef,
        ResourceRef(TEXTURE_2D_TYPE), AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Light Shape Texture", GetShapeTextureAttr, SetShapeTextureAttr, ResourceRef,
        ResourceRef(TEXTURE_2D_TYPE), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Can Be Occluded", IsOccludee, SetOccludee, bool, true, AM_DEFAULT);
    // Written straight into castShadows_, bypassing SetCastShadows.
    MORVEK_ATTRIBUTE("Cast Shadows", bool, castShadows_, false, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Per Vertex", bool, perVertex_, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Draw Distance", GetDrawDistance, SetDrawDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Fade Distance", GetFadeDistance, SetFadeDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Distance", GetShadowDistance, SetShadowDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Fade Distance", GetShadowFadeDistance, SetShadowFadeDistance, float, 0.0f,
        AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Intensity", GetShadowIntensity, SetShadowIntensity, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Resolution", GetShadowResolution, SetShadowResolution, float,
        DEFAULT_SHADOW_RESOLUTION, AM_DEFAULT);
    // The focus, cascade and bias attributes write into the records checked by OnSetAttribute.
    MORVEK_ATTRIBUTE("Focus To Scene", bool, shadowFocus_.focus, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Non-uniform View", bool, shadowFocus_.nonUniform, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Auto-Reduce Size", bool, shadowFocus_.autoSize, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("CSM Splits", Vector4, shadowCascade_.splits, Vector4(DEFAULT_CSM_SPLIT, 0.0f, 0.0f, 0.0f),
        AM_DEFAULT);
    MORVEK_ATTRIBUTE("CSM Fade Start", float, shadowCascade_.fadeStart, DEFAULT_CSM_FADE_START, AM_DEFAULT);
    MORVEK_ATTRIBUTE("CSM Bias Auto Adjust", float, shadowCascade_.biasAutoAdjust, 1.0f, AM_DEFAULT);
    MORVEK_ATTRIBUTE("View Size Quantize", float, shadowFocus_.quantize, DEFAULT_QUANTIZE, AM_DEFAULT);
    MORVEK_ATTRIBUTE("View Size Minimum", float, shadowFocus_.minView, DEFAULT_MIN_VIEW, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Depth Constant Bias", float, shadowBias_.constantBias, DEFAULT_CONSTANT_BIAS, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Depth Slope Bias", float, shadowBias_.slopeScaledBias, DEFAULT_SLOPE_SCALED_BIAS, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Near/Farclip Ratio", float, shadowNearFarRatio_, DEFAULT_SHADOW_NEAR_FAR_RATIO, AM_DEFAULT);
    // Stored as int with default -1, which has all 32 bits set and equals the 0xffffffff defaults
    // of the masks.
    MORVEK_ATTRIBUTE("View Mask", int, viewMask_, -1, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Light Mask", int, lightMask_, -1, AM_DEFAULT);
}

// Whether an attribute stored at an offset lies inside a member record of the given offset and size.
static bool StoredInside(const AttributeInfo& attr, size_t recordOffset, size_t recordSize)
{
    // Accessor attributes have no direct storage and never match; a direct attribute matches when
    // its offset is in [recordOffset, recordOffset + recordSize).
    return !attr.accessor_ && attr.offset_ >= recordOffset && attr.offset_ < recordOffset + recordSize;
}

void Light::OnSetAttribute(const AttributeInfo& attr, const Variant& value)
{
    // The base stores the value first, so Validate sees it; a loaded negative split is stored and
    // then raised to 0.
    Drawable::OnSetAttribute(attr, value);
    // Offsets are computed once, on the first call.
    static const size_t biasOffset = MORVEK_OFFSETOF(Light, shadowBias_);
    static const size_t cascadeOffset = MORVEK_OFFSETOF(Light, shadowCascade_);
    static const size_t focusOffset = MORVEK_OFFSETOF(Light, shadowFocus_);
    if (StoredInside(attr, biasOffset, sizeof(BiasParameters)))
        shadowBias_.Validate();
    else if (StoredInside(attr, cascadeOffset, sizeof(CascadeParameters)))
        shadowCascade_.Validate();
    else if (StoredInside(attr, focusOffset, sizeof(FocusParameters)))
        shadowFocus_.Validate();
}

void Light::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    // Nothing is drawn without a debug renderer or while the light is not effectively enabled.
    if (!debug || !IsEnabledEffective())
        return;
    const Color color = GetEffectiveColor();
    const Node* node = GetNode();
    switch (lightType_)
    {
    case LIGHT_DIRECTIONAL:
    {
        const Vector3 start = node ? node->GetWorldPosition() : Vector3::ZERO;
        const Vector3 end = start + (node ? node->GetWorldDirection() : Vector3::FORWARD) * 10.0f;
        // A 3 by 3 grid of 10-unit lines, 5 units apart, each with a small sphere at its start;
        // the grid offsets are in world x and y and do not turn with the node.
        for (int i = -1; i <= 1; ++i)
        {
            for (int j = -1; j <= 1; ++j)
            {
                const Vector3 offset(5.0f * (float)j, 5.0f * (float)i, 0.0f);
                debug->AddSphere(Sphere(start + offset, 0.1f), color, depthTest);
                debug->AddLine(start + offset, end + offset, color, depthTest);
            }
        }
        break;
    }
    case LIGHT_SPOT:
        debug->AddFrustum(GetFrustum(), color, depthTest);
        break;
    case LIGHT_POINT:
        // The sphere's radius is the range.
        debug->AddSphere(Sphere(node ? node->GetWorldPosition() : Vector3::ZERO, range_), color, depthTest);
        break;
    }
}

void Light::ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results)
{
    const Node* node = GetNode();
    // Directional lights and lights without a node never produce hits.
    if (lightType_ == LIGHT_DIRECTIONAL || !node)
        return;

    float distance = M_INFINITY;
    switch (query.level_)
    {
    case RAY_AABB:
        Drawable::ProcessRayQuery(query, results);
        return;
    case RAY_OBB:
    {
        // The ray and the world box are moved into the node's local space and tested there.
        const Matrix3x4 inverse = node->GetWorldTransform().Inverse();
        distance = query.ray_.Transformed(inverse).HitDistance(GetWorldBoundingBox().Transformed(inverse));
        break;
    }
    case RAY_TRIANGLE:
        // Spot lights are hit by their frustum (solid, so a ray starting inside hits), point
        // lights by their range sphere.
        if (lightType_ == LIGHT_SPOT)
            distance = query.ray_.HitDistance(GetFrustum(), true);
        else
            distance = query.ray_.HitDistance(Sphere(node->GetWorldPosition(), range_));
        break;
    }
    // Levels not handled above leave the distance infinite, so they add nothing; a hit counts only
    // below the query's maximum distance.
    if (distance < query.maxDistance_)
        AddRayHit(query, distance, results);
}

void Light::UpdateBatches(const FrameInfo& frame)
{
    const Node* node = GetNode();
    // Directional lights, lights without a node and frames without a camera get distance 0.
    distance_ = lightType_ == LIGHT_DIRECTIONAL || !node || !frame.camera
        ? 0.0f
        : frame.camera->GetDistance(node->GetWorldPosition());
}

void Light::SetLightType(LightType type)
{
    lightType_ = type;
    // The type changes the world box shape, so the box is marked for recomputation.
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

void Light::SetColor(const Color& color)
{
    // Built from r, g and b only, so the input alpha is not kept.
    color_ = Color(color.r, color.g, color.b);
    MarkNetworkUpdate();
}

void Light::SetSpecularIntensity(float intensity)
{
    specularIntensity_ = Max(intensity, 0.0f);
    MarkNetworkUpdate();
}

void Light::SetBrightness(float brightness)
{
    // Not clamped: brightness may be negative.
    brightness_ = brightness;
    MarkNetworkUpdate();
}

void Light::SetRange(float range)
{
    // Range changes the box of spot and point lights.
    range_ = Max(range, 0.0f);
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

void Light::SetFov(float fov)
{
    fov_ = Clamp(fov, 0.0f, MAX_LIGHT_FOV);
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

void Light::SetAspectRatio(float aspectRatio)
{
    // Written so that NaN fails the comparison and takes M_EPSILON.
    aspectRatio_ = aspectRatio > M_EPSILON ? aspectRatio : M_EPSILON;
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

void Light::SetFadeDistance(float distance)
{
    fadeDistance_ = Max(distance, 0.0f);
    MarkNetworkUpdate();
}

void Light::SetShadowFadeDistance(float distance)
{
    shadowFadeDistance_ = Max(distance, 0.0f);
    MarkNetworkUpdate();
}

void Light::SetShadowIntensity(float intensity)
{
    // Intensity kept in [0, 1].
    shadowIntensity_ = Clamp(intensity, 0.0f, 1.0f);
    MarkNetworkUpdate();
}

void Light::SetShadowResolution(float resolution)
{
    shadowResolution_ = Clamp(resolution, MIN_SHADOW_RESOLUTION, 1.0f);
    MarkNetworkUpdate();
}

void Light::SetShadowNearFarRatio(float ratio)
{
    shadowNearFarRatio_ = Clamp(ratio, 0.0f, MAX_SHADOW_NEAR_FAR_RATIO);
    MarkNetworkUpdate();
}

void Light::SetShadowBias(const BiasParameters& parameters)
{
    // The whole record is replaced and then validated, as OnSetAttribute does for single fields.
    shadowBias_ = parameters;
    shadowBias_.Validate();
    MarkNetworkUpdate();
}

void Light::SetShadowCascade(const CascadeParameters& parameters)
{
    shadowCascade_ = parameters;
    shadowCascade_.Validate();
    MarkNetworkUpdate();
}

void Light::SetShadowFocus(const FocusParameters& parameters)
{
    shadowFocus_ = parameters;
    shadowFocus_.Validate();
    MarkNetworkUpdate();
}

void Light::SetPerVertex(bool enable)
{
    perVertex_ = enable;
    MarkNetworkUpdate();
}

void Light::SetRampTexture(Texture* texture)
{
    rampTexture_ = texture;
    MarkNetworkUpdate();
}

void Light::SetShapeTexture(Texture* texture)
{
    shapeTexture_ = texture;
    MarkNetworkUpdate();
}

void Light::SetIntensitySortValue(float distance)
{
    const bool directional = lightType_ == LIGHT_DIRECTIONAL;
    const float divisor = GetIntensityDivisor();
    // Floored so that a light at the camera still divides a positive distance: distance 0 becomes
    // 0.01.
    const float nearest = Max(distance, LIGHT_NEAR_DISTANCE);
    // Negative lights come first, so that positive lights added later cannot be darkened out of the order.
    if (!IsNegative())
        sortValue_ = directional ? M_EPSILON / divisor : nearest / divisor;
    else
        sortValue_ = directional ? -M_LARGE_VALUE * divisor : -nearest * divisor;
}

void Light::SetIntensitySortValue(const BoundingBox& box)
{
    const Node* node = GetNode();
    switch (lightType_)
    {
    case LIGHT_DIRECTIONAL:
        // A directional light lights every box alike, so only the divisor counts.
        sortValue_ = 1.0f / GetIntensityDivisor();
        break;

    case LIGHT_SPOT:
    {
        const Vector3 center = box.Center();
        const Vector3 position = node ? node->GetWorldPosition() : Vector3::ZERO;
        const Ray lightRay(position, node ? node->GetWorldDirection() : Vector3::FORWARD);
        // How far off the cone's axis the box lies, against how far along it. The divisors are floored: a box
        // beside or around the light would otherwise divide by zero, and a NaN would break the sort.
        const Vector3 centerProj = lightRay.Project(center);
        const float centerAlong = Max((centerProj - position).Length(), M_EPSILON);
        // Distance from the axis point to the box along the line toward the box centre, over the
        // distance along the axis; 0 when the axis point is inside the box.
        const float centerOff = Ray(centerProj, center - centerProj).HitDistance(box) / centerAlong;

        const Vector3 half = box.HalfSize();
        // The corner taken on each axis is the one on the axis point's side of the centre, the
        // corner nearest the cone axis.
        const Vector3 corner(center.x + (centerProj.x > center.x ? half.x : -half.x),
            center.y + (centerProj.y > center.y ? half.y : -half.y),
            center.z + (centerProj.z > center.z ? half.z : -half.z));
        const Vector3 cornerProj = lightRay.Project(corner);
        const float cornerOff = (corner - cornerProj).Length() / Max((cornerProj - position).Length(), M_EPSILON);

        // The smaller off-axis ratio is used, the box's closest approach to the axis.
        const float ratio = Min(centerOff, cornerOff);
        const float tanHalfFov = Max(Tan(fov_ * 0.5f), M_EPSILON);
        // Relative to the cone's half-angle tangent and capped at 1, so a box outside the cone
        // gets the floor M_EPSILON; ratio 0.5 with tangent 1 gives s 0.5 and 1 - s * s = 0.75.
        const float s = Min(ratio / tanHalfFov, 1.0f);
        sortValue_ = 1.0f / GetIntensityDivisor(Max(1.0f - s * s, M_EPSILON));
        break;
    }

    case LIGHT_POINT:
    {
        const Vector3 center = box.Center();
        const Vector3 position = node ? node->GetWorldPosition() : Vector3::ZERO;
        float distance = 0.0f;
        if (box.IsInside(position) == OUTSIDE)
            distance = Ray(position, center - position).HitDistance(box) / Max(range_, M_EPSILON);
        // Distance 0.5 gives attenuation 0.75; at or beyond the range it takes the floor
        // M_EPSILON.
        const float attenuation = Max(1.0f - distance * distance, M_EPSILON);
        // The stored colour: brightness does not change which point lights matter most to a box.
        sortValue_ = 1.0f / (Max(color_.r + color_.g + color_.b, 0.0f) * attenuation + M_EPSILON);
        break;
    }
    }
}

int Light::GetNumShadowSplits() const
{
    const Vector4& splits = shadowCascade_.splits;
    // Counts splits while each is larger than the one before: (1000, 0, 0, 0) gives 1, (10, 50,
    // 200, 1000) gives 4, (10, 50, 30, 1000) gives 2.
    int count = 1;
    if (splits.y > splits.x)
    {
        ++count;
        if (splits.z > splits.y)
        {
            ++count;
            if (splits.w > splits.z)
                ++count;
        }
    }
    return count;
}

Matrix3x4 Light::GetPlacement() const
{
    const Node* node = GetNode();
    // Scale 1: the node's scale does not change the frustum or the ray-test shapes.
    return node ? Matrix3x4(node->GetWorldPosition(), node->GetWorldRotation(), 1.0f) : Matrix3x4::IDENTITY;
}

Frustum Light::GetFrustum() const
{
    Frustum frustum;
    // Far distance is the range, near distance LIGHT_NEAR_DISTANCE, zoom 1.
    frustum.Define(fov_, aspectRatio_, 1.0f, LIGHT_NEAR_DISTANCE, range_, GetPlacement());
    return frustum;
}

// The result is kept in volumeTransform_ and returned by reference, so it holds until the next
// call.
const Matrix3x4& Light::GetVolumeTransform(Camera* camera)
{
    const Node* node = GetNode();
    if (!node)
    {
        volumeTransform_ = Matrix3x4::IDENTITY;
        return volumeTransform_;
    }

    switch (lightType_)
    {
    case LIGHT_DIRECTIONAL:
    {
        // A quad at the camera's far plane; without a camera there is nothing to cover.
        if (!camera)
        {
            volumeTransform_ = Matrix3x4::IDENTITY;
            break;
        }
        Vector3 nearSize;
        Vector3 farSize;
        camera->GetFrustumSize(nearSize, farSize);
        // The quad sits at the middle of the near and far clip distances (near 0.1, far 100 gives
        // z 50.05) and is scaled to the far plane's size.
        const float middle = (camera->GetNearClip() + camera->GetFarClip()) * 0.5f;
        const Matrix3x4 quad(Vector3(0.0f, 0.0f, middle), Quaternion::IDENTITY, Vector3(farSize.x, farSize.y, 1.0f));
        volumeTransform_ = camera->GetEffectiveWorldTransform() * quad;
        break;
    }
    case LIGHT_SPOT:
    {
        // The unit volume is scaled by the cone's far end: Tan(fov_ / 2) of 1, range 10 and aspect
        // 2 give scale (20, 10, 10).
        const float yScale = Tan(fov_ * 0.5f) * range_;
        const float xScale = aspectRatio_ * yScale;
        volumeTransform_ =
            Matrix3x4(node->GetWorldPosition(), node->GetWorldRotation(), Vector3(xScale, yScale, range_));
        break;
    }
    case LIGHT_POINT:
        // A uniform scale of the range, without the node's rotation.
        volumeTransform_ = Matrix3x4(node->GetWorldPosition(), Quaternion::IDENTITY, range_);
        break;
    }
    return volumeTransform_;
}

static Texture* TextureFromRef(Context* context, const ResourceRef& value)
{
    auto* cache = context->GetSubsystem<ResourceCache>();
    // Null without a resource cache, for an empty name, or when the resource is not a texture.
    Resource* resource = cache && !value.name.Empty() ? cache->GetResource(value.type, value.name) : nullptr;
    return resource && resource->IsInstanceOf<Texture>() ? static_cast<Texture*>(resource) : nullptr;
}

void Light::SetRampTextureAttr(const ResourceRef& value) { SetRampTexture(TextureFromRef(context_, value)); }

void Light::SetShapeTextureAttr(const ResourceRef& value) { SetShapeTexture(TextureFromRef(context_, value)); }

ResourceRef Light::GetRampTextureAttr() const
{
    // The ramp is always referenced as a 2D texture.
    return ResourceRef(TEXTURE_2D_TYPE, rampTexture_ ? rampTexture_->GetName() : String::EMPTY);
}

ResourceRef Light::GetShapeTextureAttr() const
{
    // The shape type follows the light type at the time it is read.
    return ResourceRef(lightType_ == LIGHT_POINT ? TEXTURE_CUBE_TYPE : TEXTURE_2D_TYPE,
        shapeTexture_ ? shapeTexture_->GetName() : String::EMPTY);
}

void Light::OnWorldBoundingBoxUpdate()
{
    switch (lightType_)
    {
    case LIGHT_DIRECTIONAL:
        // Lights everything wherever its node is.
        worldBoundingBox_.Define(-M_LARGE_VALUE, M_LARGE_VALUE);
        break;
    case LIGHT_SPOT:
        // The box enclosing the spot frustum.
        worldBoundingBox_.Define(GetFrustum());
        break;
    case LIGHT_POINT:
    {
        const Vector3 center = GetNode() ? GetNode()->GetWorldPosition() : Vector3::ZERO;
        // A cube of half-size range around the light's position, or the origin without a node.
        const Vector3 extent(range_, range_, range_);
        worldBoundingBox_.Define(center - extent, center + extent);
        break;
    }
    }
}

}
