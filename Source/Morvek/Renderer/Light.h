// The light component and the shadow parameter records of lights.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Vector4.h>
#include <Morvek/Renderer/BiasParameters.h>
#include <Morvek/Renderer/Drawable.h>

namespace Morvek
{

class Texture;
struct LightBatchQueue;

enum LightType
{
    LIGHT_DIRECTIONAL = 0,
    LIGHT_SPOT,
    LIGHT_POINT
};

/// Split distances of a directional light's shadow cascades and how their shadows fade out.
struct CascadeParameters
{
    CascadeParameters() = default;
    CascadeParameters(float split1, float split2, float split3, float split4, float fadeStart,
        float biasAutoAdjust = 1.0f) :
        splits(split1, split2, split3, split4),
        fadeStart(fadeStart),
        biasAutoAdjust(biasAutoAdjust)
    {
    }

    /// Splits not below 0, fade start in [0.000001, 1].
    void Validate();
    /// The farthest split.
    float GetShadowRange() const { return Max(Max(splits.x, splits.y), Max(splits.z, splits.w)); }

    Vector4 splits = Vector4::ZERO;
    /// Fraction of the shadow range at which shadows start fading.
    float fadeStart = 0.0f;
    /// Scales the depth bias of the later splits.
    float biasAutoAdjust = 0.0f;
};

/// How shadow cameras are fitted to what they see.
struct FocusParameters
{
    FocusParameters() = default;
    FocusParameters(bool focus, bool nonUniform, bool autoSize, float quantize, float minView) :
        focus(focus),
        nonUniform(nonUniform),
        autoSize(autoSize),
        quantize(quantize),
        minView(minView)
    {
    }

    /// Quantize at least 0.1 (also for NaN), minimum view size at least 1.
    void Validate();

    bool focus = false;
    bool nonUniform = false;
    bool autoSize = false;
    float quantize = 0.0f;
    float minView = 0.0f;
};

/// A directional, spot or point light: colour and brightness (negative brightness darkens), range and spot cone,
/// fading, optional attenuation ramp and shape textures, per-vertex or per-pixel lighting and shadow settings.
/// Views sort lights by their sort value (smaller is more important) and read the rest for the shaders.
class Light : public Drawable
{
    MORVEK_OBJECT(Light, Drawable);

public:
    explicit Light(Context* context);
    ~Light() override;
    static void RegisterObject(Context* context);

    /// Attributes inside the shadow records validate their record.
    void OnSetAttribute(const AttributeInfo& attr, const Variant& value) override;
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results) override;
    /// Only the camera distance: lights have no levels of detail.
    void UpdateBatches(const FrameInfo& frame) override;

    void SetLightType(LightType type);
    /// Alpha becomes 1.
    void SetColor(const Color& color);
    void SetSpecularIntensity(float intensity);
    /// Colour multiplier; a negative brightness makes a negative (darkening) light.
    void SetBrightness(float brightness);
    void SetRange(float range);
    /// Spot cone angle in degrees, clamped to [0, 160].
    void SetFov(float fov);
    void SetAspectRatio(float aspectRatio);
    void SetFadeDistance(float distance);
    void SetShadowFadeDistance(float distance);
    /// 0 full shadow .. 1 no shadow.
    void SetShadowIntensity(float intensity);
    /// Fraction of the shadow map size, clamped to [0.125, 1].
    void SetShadowResolution(float resolution);
    /// Shadow camera near clip as a fraction of its far clip, clamped to [0, 0.5].
    void SetShadowNearFarRatio(float ratio);
    void SetShadowBias(const BiasParameters& parameters);
    void SetShadowCascade(const CascadeParameters& parameters);
    void SetShadowFocus(const FocusParameters& parameters);
    void SetPerVertex(bool enable);
    /// Null uses the renderer's default ramp.
    void SetRampTexture(Texture* texture);
    /// Null: a spot light uses the renderer's default spot texture, other lights none.
    void SetShapeTexture(Texture* texture);
    /// Set by the view for the frame.
    void SetLightQueue(LightBatchQueue* queue) { lightQueue_ = queue; }

    /// Sort value for the view's order of lights: distance over intensity, negative lights first.
    void SetIntensitySortValue(float distance);
    /// Sort value for limiting the lights of a drawable with this world box: how weakly the light reaches it.
    void SetIntensitySortValue(const BoundingBox& box);

    LightType GetLightType() const { return lightType_; }
    const Color& GetColor() const { return color_; }
    float GetSpecularIntensity() const { return specularIntensity_; }
    float GetBrightness() const { return brightness_; }
    float GetRange() const { return range_; }
    float GetFov() const { return fov_; }
    float GetAspectRatio() const { return aspectRatio_; }
    float GetFadeDistance() const { return fadeDistance_; }
    float GetShadowFadeDistance() const { return shadowFadeDistance_; }
    float GetShadowIntensity() const { return shadowIntensity_; }
    float GetShadowResolution() const { return shadowResolution_; }
    float GetShadowNearFarRatio() const { return shadowNearFarRatio_; }
    const BiasParameters& GetShadowBias() const { return shadowBias_; }
    const CascadeParameters& GetShadowCascade() const { return shadowCascade_; }
    const FocusParameters& GetShadowFocus() const { return shadowFocus_; }
    bool GetPerVertex() const { return perVertex_; }
    Texture* GetRampTexture() const { return rampTexture_; }
    Texture* GetShapeTexture() const { return shapeTexture_; }
    LightBatchQueue* GetLightQueue() const { return lightQueue_; }

    /// Colour times brightness, alpha 1.
    Color GetEffectiveColor() const
    {
        return Color(color_.r * brightness_, color_.g * brightness_, color_.b * brightness_);
    }
    float GetEffectiveSpecularIntensity() const { return specularIntensity_ * Abs(brightness_); }
    /// The effective colour sums below zero.
    bool IsNegative() const
    {
        const Color effective = GetEffectiveColor();
        return effective.r + effective.g + effective.b < 0.0f;
    }
    /// Never 0: the summed effective colour (at least 0) times the attenuation, plus 0.000001.
    float GetIntensityDivisor(float attenuation = 1.0f) const
    {
        const Color effective = GetEffectiveColor();
        return Max(effective.r + effective.g + effective.b, 0.0f) * attenuation + 0.000001f;
    }
    /// Cascade splits in use: each must lie beyond the one before.
    int GetNumShadowSplits() const;
    /// The spot cone from 0.01 to the range, placed at the node without its scale.
    Frustum GetFrustum() const;
    /// Transform of the unit light volume: the far plane quad for directional lights (following the camera),
    /// the cone for spot lights, the sphere for point lights.
    const Matrix3x4& GetVolumeTransform(Camera* camera);

    void SetRampTextureAttr(const ResourceRef& value);
    void SetShapeTextureAttr(const ResourceRef& value);
    ResourceRef GetRampTextureAttr() const;
    /// Reports the cube texture type for point lights even without a texture.
    ResourceRef GetShapeTextureAttr() const;

protected:
    void OnWorldBoundingBoxUpdate() override;

private:
    /// The placement of the light's volumes and cone: world position and rotation without scale.
    Matrix3x4 GetPlacement() const;

    LightType lightType_ = LIGHT_POINT;
    Color color_;
    BiasParameters shadowBias_;
    CascadeParameters shadowCascade_;
    FocusParameters shadowFocus_;
    Matrix3x4 volumeTransform_;
    SharedPtr<Texture> rampTexture_;
    SharedPtr<Texture> shapeTexture_;
    LightBatchQueue* lightQueue_ = nullptr;
    float specularIntensity_ = 1.0f;
    float brightness_ = 1.0f;
    float range_ = 10.0f;
    float fov_ = 30.0f;
    float aspectRatio_ = 1.0f;
    float fadeDistance_ = 0.0f;
    float shadowFadeDistance_ = 0.0f;
    float shadowIntensity_ = 0.0f;
    float shadowResolution_ = 1.0f;
    float shadowNearFarRatio_ = 0.002f;
    bool perVertex_ = false;
};

}
