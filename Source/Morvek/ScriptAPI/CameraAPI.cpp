/*
 * Exposes rendering objects to AngelScript: the Camera component with its view-override flags and
 * fill-mode enum, three shadow-parameter value types, the Light drawable and the Zone drawable.
 * Camera, Light and Zone members are bound through the MORVEK_GENERIC_METHOD macros. The value
 * types get native constructor wrappers that build each object with placement new in memory the
 * engine owns. Registration order matters: BiasParameters must exist before RegisterLightAPI runs,
 * because Light's shadowBias accessors name it, and the cascade and focus types are registered
 * inside RegisterLightAPI before the Light methods that use them. Math types such as Vector2,
 * Plane, Frustum and Color, and Texture, must already be known to the engine.
 */
#include <Morvek/Renderer/BiasParameters.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Script/GenericCall.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Camera

const unsigned viewOverrideNone = VO_NONE;
// Each VO_ flag is copied into a namespace-scope variable. RegisterGlobalProperty needs the
// address of an object that outlives the engine, and an enumerator has no address.
const unsigned viewOverrideLowMaterialQuality = VO_LOW_MATERIAL_QUALITY;
const unsigned viewOverrideDisableShadows = VO_DISABLE_SHADOWS;
const unsigned viewOverrideDisableOcclusion = VO_DISABLE_OCCLUSION;

}

void RegisterCameraAPI(asIScriptEngine* engine)
{
    // The declarations are const, so scripts only read the flags and combine them into masks, for
    // example camera.viewOverrideFlags = VO_DISABLE_SHADOWS | VO_DISABLE_OCCLUSION. The const_cast
    // only meets the void* parameter.
    engine->RegisterGlobalProperty("const uint VO_NONE", const_cast<unsigned*>(&viewOverrideNone));
    engine->RegisterGlobalProperty("const uint VO_LOW_MATERIAL_QUALITY",
        const_cast<unsigned*>(&viewOverrideLowMaterialQuality));
    engine->RegisterGlobalProperty("const uint VO_DISABLE_SHADOWS", const_cast<unsigned*>(&viewOverrideDisableShadows));
    engine->RegisterGlobalProperty("const uint VO_DISABLE_OCCLUSION",
        const_cast<unsigned*>(&viewOverrideDisableOcclusion));

    // FillMode is registered before Camera, because set_fillMode and get_fillMode name it. Its
    // values come straight from the C++ enumerators.
    engine->RegisterEnum("FillMode");
    engine->RegisterEnumValue("FillMode", "FILL_SOLID", FILL_SOLID);
    engine->RegisterEnumValue("FillMode", "FILL_WIREFRAME", FILL_WIREFRAME);
    engine->RegisterEnumValue("FillMode", "FILL_POINT", FILL_POINT);

    // Registers the Camera type and its component members, so every method below attaches to an
    // existing type.
    BindComponentMembers<Camera>(engine, "Camera", true, true);

    // The often called members go through the generic convention (see GenericCall.h).
    const char* n = "Camera";
    // SetOrthoSize has a Vector2 overload and a float overload, so the METHODPR form names the
    // parameter list. The float overload is bound further down as the orthoSize setter.
    engine->RegisterObjectMethod(n, "void SetOrthoSize(const Vector2&in)",
        MORVEK_GENERIC_METHODPR(Camera, Camera, SetOrthoSize, (const Vector2&), void));
    // Methods that return Frustum, Ray, Vector2 or Vector3 by value need those value types
    // registered beforehand.
    engine->RegisterObjectMethod(n, "Frustum GetSplitFrustum(float, float) const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetSplitFrustum));
    engine->RegisterObjectMethod(n, "Ray GetScreenRay(float, float) const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetScreenRay));
    engine->RegisterObjectMethod(n, "Vector2 WorldToScreenPoint(const Vector3&in) const",
        MORVEK_GENERIC_METHOD(Camera, Camera::WorldToScreenPoint));
    engine->RegisterObjectMethod(n, "Vector3 ScreenToWorldPoint(const Vector3&in) const",
        MORVEK_GENERIC_METHOD(Camera, Camera::ScreenToWorldPoint));
    engine->RegisterObjectMethod(n, "float GetDistance(const Vector3&in) const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetDistance));
    engine->RegisterObjectMethod(n, "float GetDistanceSquared(const Vector3&in) const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetDistanceSquared));

    // Each set_/get_ pair becomes one script property: camera.nearClip = 0.1 calls SetNearClip,
    // and reading camera.nearClip calls GetNearClip.
    engine->RegisterObjectMethod(n, "void set_nearClip(float)", MORVEK_GENERIC_METHOD(Camera, Camera::SetNearClip));
    engine->RegisterObjectMethod(n, "float get_nearClip() const", MORVEK_GENERIC_METHOD(Camera, Camera::GetNearClip));
    engine->RegisterObjectMethod(n, "void set_farClip(float)", MORVEK_GENERIC_METHOD(Camera, Camera::SetFarClip));
    engine->RegisterObjectMethod(n, "float get_farClip() const", MORVEK_GENERIC_METHOD(Camera, Camera::GetFarClip));
    engine->RegisterObjectMethod(n, "void set_fov(float)", MORVEK_GENERIC_METHOD(Camera, Camera::SetFov));
    engine->RegisterObjectMethod(n, "float get_fov() const", MORVEK_GENERIC_METHOD(Camera, Camera::GetFov));
    engine->RegisterObjectMethod(n, "void set_orthoSize(float)",
        MORVEK_GENERIC_METHODPR(Camera, Camera, SetOrthoSize, (float), void));
    engine->RegisterObjectMethod(n, "float get_orthoSize() const", MORVEK_GENERIC_METHOD(Camera, Camera::GetOrthoSize));
    engine->RegisterObjectMethod(n, "void set_aspectRatio(float)",
        MORVEK_GENERIC_METHOD(Camera, Camera::SetAspectRatio));
    engine->RegisterObjectMethod(n, "float get_aspectRatio() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetAspectRatio));
    engine->RegisterObjectMethod(n, "void set_zoom(float)", MORVEK_GENERIC_METHOD(Camera, Camera::SetZoom));
    engine->RegisterObjectMethod(n, "float get_zoom() const", MORVEK_GENERIC_METHOD(Camera, Camera::GetZoom));
    engine->RegisterObjectMethod(n, "void set_lodBias(float)", MORVEK_GENERIC_METHOD(Camera, Camera::SetLodBias));
    engine->RegisterObjectMethod(n, "float get_lodBias() const", MORVEK_GENERIC_METHOD(Camera, Camera::GetLodBias));
    engine->RegisterObjectMethod(n, "void set_orthographic(bool)",
        MORVEK_GENERIC_METHOD(Camera, Camera::SetOrthographic));
    engine->RegisterObjectMethod(n, "bool get_orthographic() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::IsOrthographic));
    engine->RegisterObjectMethod(n, "void set_autoAspectRatio(bool)",
        MORVEK_GENERIC_METHOD(Camera, Camera::SetAutoAspectRatio));
    engine->RegisterObjectMethod(n, "bool get_autoAspectRatio() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetAutoAspectRatio));
    engine->RegisterObjectMethod(n, "void set_projectionOffset(const Vector2&in)",
        MORVEK_GENERIC_METHOD(Camera, Camera::SetProjectionOffset));
    engine->RegisterObjectMethod(n, "const Vector2& get_projectionOffset() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetProjectionOffset));
    engine->RegisterObjectMethod(n, "void set_useReflection(bool)",
        MORVEK_GENERIC_METHOD(Camera, Camera::SetUseReflection));
    engine->RegisterObjectMethod(n, "bool get_useReflection() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetUseReflection));
    // The two plane setters are declared const for scripts: a const camera handle may set them.
    engine->RegisterObjectMethod(n, "void set_reflectionPlane(const Plane&in) const",
        MORVEK_GENERIC_METHOD(Camera, Camera::SetReflectionPlane));
    engine->RegisterObjectMethod(n, "const Plane& get_reflectionPlane() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetReflectionPlane));
    engine->RegisterObjectMethod(n, "void set_useClipping(bool)",
        MORVEK_GENERIC_METHOD(Camera, Camera::SetUseClipping));
    engine->RegisterObjectMethod(n, "bool get_useClipping() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetUseClipping));
    engine->RegisterObjectMethod(n, "void set_clipPlane(const Plane&in) const",
        MORVEK_GENERIC_METHOD(Camera, Camera::SetClipPlane));
    engine->RegisterObjectMethod(n, "const Plane& get_clipPlane() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetClipPlane));
    // viewMask and viewOverrideFlags are plain uint bit masks; the VO_ constants above supply the
    // values for the latter.
    engine->RegisterObjectMethod(n, "void set_viewMask(uint)", MORVEK_GENERIC_METHOD(Camera, Camera::SetViewMask));
    engine->RegisterObjectMethod(n, "uint get_viewMask() const", MORVEK_GENERIC_METHOD(Camera, Camera::GetViewMask));
    engine->RegisterObjectMethod(n, "void set_viewOverrideFlags(uint)",
        MORVEK_GENERIC_METHOD(Camera, Camera::SetViewOverrideFlags));
    engine->RegisterObjectMethod(n, "uint get_viewOverrideFlags() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetViewOverrideFlags));
    engine->RegisterObjectMethod(n, "void set_fillMode(FillMode)", MORVEK_GENERIC_METHOD(Camera, Camera::SetFillMode));
    engine->RegisterObjectMethod(n, "FillMode get_fillMode() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetFillMode));
    engine->RegisterObjectMethod(n, "const Frustum& get_frustum() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetFrustum));
    // GetProjection is overloaded, so the METHODPR form picks the const overload that takes no
    // parameters and returns const Matrix4&.
    engine->RegisterObjectMethod(n, "const Matrix4& get_projection() const",
        MORVEK_GENERIC_METHODPR(Camera, Camera, GetProjection, () const, const Matrix4&));
    engine->RegisterObjectMethod(n, "const Matrix3x4& get_view() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetView));
    engine->RegisterObjectMethod(n, "Frustum get_viewSpaceFrustum() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetViewSpaceFrustum));
    engine->RegisterObjectMethod(n, "float get_halfViewSize() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetHalfViewSize));
    engine->RegisterObjectMethod(n, "Matrix3x4 get_effectiveWorldTransform() const",
        MORVEK_GENERIC_METHOD(Camera, Camera::GetEffectiveWorldTransform));
}

namespace
{

// Shadow parameters. The constructors work on the memory the script engine hands over.

void ConstructBiasParameters(BiasParameters* ptr) { new (ptr) BiasParameters(); }
// The engine passes the source first and the target memory last, as asCALL_CDECL_OBJLAST requires.
void CopyConstructBiasParameters(const BiasParameters& other, BiasParameters* ptr) { new (ptr) BiasParameters(other); }
void ConstructBiasParametersValues(float constantBias, float slopeScaledBias, BiasParameters* ptr)
{
    // Takes constantBias, then slopeScaledBias, matching the script constructor
    // BiasParameters(float, float).
    new (ptr) BiasParameters(constantBias, slopeScaledBias);
}

/// Scripts start from a bias auto-adjust of 1, as the full constructor's default.
void ConstructCascadeParameters(CascadeParameters* ptr) { new (ptr) CascadeParameters(0.0f, 0.0f, 0.0f, 0.0f, 0.0f); }
void CopyConstructCascadeParameters(const CascadeParameters& other, CascadeParameters* ptr)
{
    new (ptr) CascadeParameters(other);
}
void ConstructCascadeParametersValues(float split1, float split2, float split3, float split4, float fadeStart,
    float biasAutoAdjust, CascadeParameters* ptr)
{
    // The sixth value is biasAutoAdjust. When a script leaves it out, the declaration's default of
    // 1.0 arrives here.
    new (ptr) CascadeParameters(split1, split2, split3, split4, fadeStart, biasAutoAdjust);
}

void ConstructFocusParameters(FocusParameters* ptr) { new (ptr) FocusParameters(); }
void CopyConstructFocusParameters(const FocusParameters& other, FocusParameters* ptr)
{
    new (ptr) FocusParameters(other);
}
void ConstructFocusParametersValues(bool focus, bool nonUniform, bool autoSize, float quantize, float minView,
    FocusParameters* ptr)
{
    // Takes five values in declaration order: the switches focus, nonUniform and autoSize, then
    // quantize and minView.
    new (ptr) FocusParameters(focus, nonUniform, autoSize, quantize, minView);
}

}

// Must run before RegisterLightAPI, because Light's shadowBias accessors name BiasParameters.
void RegisterBiasParametersAPI(asIScriptEngine* engine)
{
    const char* n = "BiasParameters";
    // Registered as a value type of the C++ size, so the engine allocates that many bytes and
    // calls the constructor wrappers on them. asOBJ_POD lets the engine copy and discard values as
    // plain memory, with no destructor or assignment behaviour. asOBJ_APP_CLASS_ALLFLOATS tells
    // native calls that the class holds only floats, which some calling conventions need in order
    // to pass or return it by value.
    engine->RegisterObjectType(n, sizeof(BiasParameters),
        ValueTypeFlags<BiasParameters>(asOBJ_POD | asOBJ_APP_CLASS_ALLFLOATS));
    // Three constructors are registered: default, copy, and from the two biases. Each uses
    // CDECL_OBJLAST, with the memory to construct into passed last.
    engine->RegisterObjectBehaviour(n, asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructBiasParameters),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(n, asBEHAVE_CONSTRUCT, "void f(const BiasParameters&in)",
        asFUNCTION(CopyConstructBiasParameters), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(n, asBEHAVE_CONSTRUCT, "void f(float, float)",
        asFUNCTION(ConstructBiasParametersValues), asCALL_CDECL_OBJLAST);
    // Properties are registered by byte offset into the C++ struct, so scripts read and write the
    // fields in place.
    engine->RegisterObjectProperty(n, "float constantBias", asOFFSET(BiasParameters, constantBias));
    engine->RegisterObjectProperty(n, "float slopeScaledBias", asOFFSET(BiasParameters, slopeScaledBias));
}

void RegisterLightAPI(asIScriptEngine* engine)
{
    // LightType, the cascade type and the focus type are registered before Light, because the
    // Light accessors name each of them.
    engine->RegisterEnum("LightType");
    engine->RegisterEnumValue("LightType", "LIGHT_DIRECTIONAL", LIGHT_DIRECTIONAL);
    engine->RegisterEnumValue("LightType", "LIGHT_SPOT", LIGHT_SPOT);
    engine->RegisterEnumValue("LightType", "LIGHT_POINT", LIGHT_POINT);

    const char* cascade = "CascadeParameters";
    // Like BiasParameters, this is a POD value type holding only floats, so the same pair of flags
    // applies.
    engine->RegisterObjectType(cascade, sizeof(CascadeParameters),
        ValueTypeFlags<CascadeParameters>(asOBJ_POD | asOBJ_APP_CLASS_ALLFLOATS));
    engine->RegisterObjectBehaviour(cascade, asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructCascadeParameters),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(cascade, asBEHAVE_CONSTRUCT, "void f(const CascadeParameters&in)",
        asFUNCTION(CopyConstructCascadeParameters), asCALL_CDECL_OBJLAST);
    // The default 1.0 for biasAutoAdjust lives in this declaration. A script's
    // CascadeParameters(0.1, 0.3, 0.6, 1.0, 0.8) therefore reaches the wrapper as six values, with
    // 1.0 last.
    engine->RegisterObjectBehaviour(cascade, asBEHAVE_CONSTRUCT,
        "void f(float, float, float, float, float, float biasAutoAdjust = 1.0)",
        asFUNCTION(ConstructCascadeParametersValues), asCALL_CDECL_OBJLAST);
    // The four splits share one Vector4 member, so each split property's offset is that member's
    // offset plus the component's offset inside Vector4. With x, y, z and w packed in order as
    // floats, split3 lands 8 bytes past the start of splits.
    const int splits = asOFFSET(CascadeParameters, splits);
    engine->RegisterObjectProperty(cascade, "float split1", splits + (int)asOFFSET(Vector4, x));
    engine->RegisterObjectProperty(cascade, "float split2", splits + (int)asOFFSET(Vector4, y));
    engine->RegisterObjectProperty(cascade, "float split3", splits + (int)asOFFSET(Vector4, z));
    engine->RegisterObjectProperty(cascade, "float split4", splits + (int)asOFFSET(Vector4, w));
    engine->RegisterObjectProperty(cascade, "float fadeStart", asOFFSET(CascadeParameters, fadeStart));
    engine->RegisterObjectProperty(cascade, "float biasAutoAdjust", asOFFSET(CascadeParameters, biasAutoAdjust));

    const char* focus = "FocusParameters";
    // Only asOBJ_POD applies here, without the all-floats flag, because the struct mixes bool and
    // float members.
    engine->RegisterObjectType(focus, sizeof(FocusParameters), ValueTypeFlags<FocusParameters>(asOBJ_POD));
    engine->RegisterObjectBehaviour(focus, asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructFocusParameters),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(focus, asBEHAVE_CONSTRUCT, "void f(const FocusParameters&in)",
        asFUNCTION(CopyConstructFocusParameters), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour(focus, asBEHAVE_CONSTRUCT, "void f(bool, bool, bool, float, float)",
        asFUNCTION(ConstructFocusParametersValues), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectProperty(focus, "bool focus", asOFFSET(FocusParameters, focus));
    engine->RegisterObjectProperty(focus, "bool nonUniform", asOFFSET(FocusParameters, nonUniform));
    engine->RegisterObjectProperty(focus, "bool autoSize", asOFFSET(FocusParameters, autoSize));
    engine->RegisterObjectProperty(focus, "float quantize", asOFFSET(FocusParameters, quantize));
    engine->RegisterObjectProperty(focus, "float minView", asOFFSET(FocusParameters, minView));

    // Registers Light with the drawable members first, so the methods below attach to an existing
    // type.
    BindDrawableMembers<Light>(engine, "Light");

    const char* n = "Light";
    engine->RegisterObjectMethod(n, "void set_lightType(LightType)", MORVEK_GENERIC_METHOD(Light, Light::SetLightType));
    engine->RegisterObjectMethod(n, "LightType get_lightType() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetLightType));
    engine->RegisterObjectMethod(n, "void set_perVertex(bool)", MORVEK_GENERIC_METHOD(Light, Light::SetPerVertex));
    engine->RegisterObjectMethod(n, "bool get_perVertex() const", MORVEK_GENERIC_METHOD(Light, Light::GetPerVertex));
    engine->RegisterObjectMethod(n, "void set_color(const Color&in)", MORVEK_GENERIC_METHOD(Light, Light::SetColor));
    engine->RegisterObjectMethod(n, "const Color& get_color() const", MORVEK_GENERIC_METHOD(Light, Light::GetColor));
    engine->RegisterObjectMethod(n, "void set_specularIntensity(float)",
        MORVEK_GENERIC_METHOD(Light, Light::SetSpecularIntensity));
    engine->RegisterObjectMethod(n, "float get_specularIntensity() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetSpecularIntensity));
    engine->RegisterObjectMethod(n, "void set_brightness(float)", MORVEK_GENERIC_METHOD(Light, Light::SetBrightness));
    engine->RegisterObjectMethod(n, "float get_brightness() const", MORVEK_GENERIC_METHOD(Light, Light::GetBrightness));
    engine->RegisterObjectMethod(n, "void set_range(float)", MORVEK_GENERIC_METHOD(Light, Light::SetRange));
    engine->RegisterObjectMethod(n, "float get_range() const", MORVEK_GENERIC_METHOD(Light, Light::GetRange));
    engine->RegisterObjectMethod(n, "void set_fov(float)", MORVEK_GENERIC_METHOD(Light, Light::SetFov));
    engine->RegisterObjectMethod(n, "float get_fov() const", MORVEK_GENERIC_METHOD(Light, Light::GetFov));
    engine->RegisterObjectMethod(n, "void set_aspectRatio(float)", MORVEK_GENERIC_METHOD(Light, Light::SetAspectRatio));
    engine->RegisterObjectMethod(n, "float get_aspectRatio() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetAspectRatio));
    engine->RegisterObjectMethod(n, "void set_fadeDistance(float)",
        MORVEK_GENERIC_METHOD(Light, Light::SetFadeDistance));
    engine->RegisterObjectMethod(n, "float get_fadeDistance() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetFadeDistance));
    // The three shadow parameter sets are whole-value properties whose getters return const
    // references. A script changes one field by copying, editing and assigning back:
    // BiasParameters b = light.shadowBias; b.constantBias = 0.001; light.shadowBias = b.
    engine->RegisterObjectMethod(n, "void set_shadowBias(const BiasParameters&in)",
        MORVEK_GENERIC_METHOD(Light, Light::SetShadowBias));
    engine->RegisterObjectMethod(n, "const BiasParameters& get_shadowBias() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetShadowBias));
    engine->RegisterObjectMethod(n, "void set_shadowCascade(const CascadeParameters&in)",
        MORVEK_GENERIC_METHOD(Light, Light::SetShadowCascade));
    engine->RegisterObjectMethod(n, "const CascadeParameters& get_shadowCascade() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetShadowCascade));
    engine->RegisterObjectMethod(n, "void set_shadowFocus(const FocusParameters&in)",
        MORVEK_GENERIC_METHOD(Light, Light::SetShadowFocus));
    engine->RegisterObjectMethod(n, "const FocusParameters& get_shadowFocus() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetShadowFocus));
    engine->RegisterObjectMethod(n, "void set_shadowFadeDistance(float)",
        MORVEK_GENERIC_METHOD(Light, Light::SetShadowFadeDistance));
    engine->RegisterObjectMethod(n, "float get_shadowFadeDistance() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetShadowFadeDistance));
    engine->RegisterObjectMethod(n, "void set_shadowIntensity(float)",
        MORVEK_GENERIC_METHOD(Light, Light::SetShadowIntensity));
    engine->RegisterObjectMethod(n, "float get_shadowIntensity() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetShadowIntensity));
    engine->RegisterObjectMethod(n, "void set_shadowResolution(float)",
        MORVEK_GENERIC_METHOD(Light, Light::SetShadowResolution));
    engine->RegisterObjectMethod(n, "float get_shadowResolution() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetShadowResolution));
    engine->RegisterObjectMethod(n, "void set_shadowNearFarRatio(float)",
        MORVEK_GENERIC_METHOD(Light, Light::SetShadowNearFarRatio));
    engine->RegisterObjectMethod(n, "float get_shadowNearFarRatio() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetShadowNearFarRatio));
    // Texture must already be registered, because the ramp and shape texture accessors name
    // Texture@+.
    engine->RegisterObjectMethod(n, "void set_rampTexture(Texture@+)",
        MORVEK_GENERIC_METHOD(Light, Light::SetRampTexture));
    engine->RegisterObjectMethod(n, "Texture@+ get_rampTexture() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetRampTexture));
    engine->RegisterObjectMethod(n, "void set_shapeTexture(Texture@+)",
        MORVEK_GENERIC_METHOD(Light, Light::SetShapeTexture));
    engine->RegisterObjectMethod(n, "Texture@+ get_shapeTexture() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetShapeTexture));
    // Light's frustum is returned by value as a fresh Frustum, while Camera's is declared as a
    // const reference.
    engine->RegisterObjectMethod(n, "Frustum get_frustum() const", MORVEK_GENERIC_METHOD(Light, Light::GetFrustum));
    engine->RegisterObjectMethod(n, "int get_numShadowSplits() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetNumShadowSplits));
    // These last properties have getters only, so scripts can read negative, effectiveColor and
    // effectiveSpecularIntensity but cannot assign them.
    engine->RegisterObjectMethod(n, "bool get_negative() const", MORVEK_GENERIC_METHOD(Light, Light::IsNegative));
    engine->RegisterObjectMethod(n, "Color get_effectiveColor() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetEffectiveColor));
    engine->RegisterObjectMethod(n, "float get_effectiveSpecularIntensity() const",
        MORVEK_GENERIC_METHOD(Light, Light::GetEffectiveSpecularIntensity));
}

void RegisterZoneAPI(asIScriptEngine* engine)
{
    // Registers Zone as a drawable, then its volume, ambient, fog and priority settings as script
    // properties.
    BindDrawableMembers<Zone>(engine, "Zone");

    const char* n = "Zone";
    // The getter comes with the drawable members.
    engine->RegisterObjectMethod(n, "void set_boundingBox(const BoundingBox&in)",
        MORVEK_GENERIC_METHOD(Zone, Zone::SetBoundingBox));
    // Only a getter is bound, so the inverse world transform is read-only to scripts.
    engine->RegisterObjectMethod(n, "const Matrix3x4& get_inverseWorldTransform() const",
        MORVEK_GENERIC_METHOD(Zone, Zone::GetInverseWorldTransform));
    engine->RegisterObjectMethod(n, "void set_ambientColor(const Color&in)",
        MORVEK_GENERIC_METHOD(Zone, Zone::SetAmbientColor));
    engine->RegisterObjectMethod(n, "const Color& get_ambientColor() const",
        MORVEK_GENERIC_METHOD(Zone, Zone::GetAmbientColor));
    // The gradient colours are recomputed when read, hence not const.
    engine->RegisterObjectMethod(n, "const Color& get_ambientStartColor()",
        MORVEK_GENERIC_METHOD(Zone, Zone::GetAmbientStartColor));
    engine->RegisterObjectMethod(n, "const Color& get_ambientEndColor()",
        MORVEK_GENERIC_METHOD(Zone, Zone::GetAmbientEndColor));
    engine->RegisterObjectMethod(n, "void set_fogColor(const Color&in)",
        MORVEK_GENERIC_METHOD(Zone, Zone::SetFogColor));
    engine->RegisterObjectMethod(n, "const Color& get_fogColor() const",
        MORVEK_GENERIC_METHOD(Zone, Zone::GetFogColor));
    engine->RegisterObjectMethod(n, "void set_fogStart(float)", MORVEK_GENERIC_METHOD(Zone, Zone::SetFogStart));
    engine->RegisterObjectMethod(n, "float get_fogStart() const", MORVEK_GENERIC_METHOD(Zone, Zone::GetFogStart));
    engine->RegisterObjectMethod(n, "void set_fogEnd(float)", MORVEK_GENERIC_METHOD(Zone, Zone::SetFogEnd));
    engine->RegisterObjectMethod(n, "float get_fogEnd() const", MORVEK_GENERIC_METHOD(Zone, Zone::GetFogEnd));
    engine->RegisterObjectMethod(n, "void set_fogHeight(float)", MORVEK_GENERIC_METHOD(Zone, Zone::SetFogHeight));
    engine->RegisterObjectMethod(n, "float get_fogHeight() const", MORVEK_GENERIC_METHOD(Zone, Zone::GetFogHeight));
    engine->RegisterObjectMethod(n, "void set_fogHeightScale(float)",
        MORVEK_GENERIC_METHOD(Zone, Zone::SetFogHeightScale));
    engine->RegisterObjectMethod(n, "float get_fogHeightScale() const",
        MORVEK_GENERIC_METHOD(Zone, Zone::GetFogHeightScale));
    engine->RegisterObjectMethod(n, "void set_priority(int)", MORVEK_GENERIC_METHOD(Zone, Zone::SetPriority));
    engine->RegisterObjectMethod(n, "int get_priority() const", MORVEK_GENERIC_METHOD(Zone, Zone::GetPriority));
    engine->RegisterObjectMethod(n, "void set_heightFog(bool)", MORVEK_GENERIC_METHOD(Zone, Zone::SetHeightFog));
    engine->RegisterObjectMethod(n, "bool get_heightFog() const", MORVEK_GENERIC_METHOD(Zone, Zone::GetHeightFog));
    engine->RegisterObjectMethod(n, "void set_override(bool)", MORVEK_GENERIC_METHOD(Zone, Zone::SetOverride));
    engine->RegisterObjectMethod(n, "bool get_override() const", MORVEK_GENERIC_METHOD(Zone, Zone::GetOverride));
    engine->RegisterObjectMethod(n, "void set_ambientGradient(bool)",
        MORVEK_GENERIC_METHOD(Zone, Zone::SetAmbientGradient));
    engine->RegisterObjectMethod(n, "bool get_ambientGradient() const",
        MORVEK_GENERIC_METHOD(Zone, Zone::GetAmbientGradient));
    // Texture must already be registered, because both zone texture accessors name Texture@+.
    engine->RegisterObjectMethod(n, "void set_zoneTexture(Texture@+)",
        MORVEK_GENERIC_METHOD(Zone, Zone::SetZoneTexture));
    engine->RegisterObjectMethod(n, "Texture@+ get_zoneTexture() const",
        MORVEK_GENERIC_METHOD(Zone, Zone::GetZoneTexture));
}

}
