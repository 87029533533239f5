/*
 * Turns a renderer batch into device state and draw calls. Batch::Prepare runs fixed steps in
 * order: pass state, shaders, frame, object, zone, vertex lights, per-pixel light, material,
 * textures. Most steps are guarded by Graphics::NeedParameterUpdate, keyed on a source pointer or
 * a packed value, so an unchanged group is not uploaded again. Batch::Draw prepares with the model
 * transform and draws one geometry. BatchGroup gathers instances, WriteTransforms copies their
 * matrices into a locked instancing buffer and records startIndex, and BatchGroup::Draw then
 * issues per-instance or instanced draws, streaming the matrices itself while startIndex is
 * NO_START_INDEX. The free functions at the end build the matrices that map positions into shadow
 * map and spot texture coordinates.
 */
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/RenderPassNames.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Batch.h>
#include <Morvek/Renderer/BatchQueue.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/View.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Scene/Node.h>

#include <cstring>

namespace Morvek
{

namespace
{

/// The object's address divided by its class size; 0 for null.
template <class T> std::uint64_t IdentityHash(const T* object)
{
    // Objects of type T do not overlap, so two live ones are at least sizeof(T) apart and give
    // different quotients; this puts the variation into the low bits that ComputeSortKey keeps.
    return reinterpret_cast<std::uintptr_t>(object) / sizeof(T);
}

/// Fade of a light towards its draw distance: 1 unless it is a local light with a fade distance below a
/// positive draw distance.
float LightFade(const Light* light)
{
    const float fadeStart = light->GetFadeDistance();
    const float fadeEnd = light->GetDrawDistance();
    // Example: fade distance 80, draw distance 100, light distance 90 gives 1 - 10/20 = 0.5; at
    // distance 70 the value 1.5 is clamped to 1.
    if (light->GetLightType() != LIGHT_DIRECTIONAL && fadeEnd > 0.0f && fadeStart > 0.0f && fadeStart < fadeEnd)
        return Min(1.0f - (light->GetDistance() - fadeStart) / (fadeEnd - fadeStart), 1.0f);
    return 1.0f;
}

/// Up to four shadow matrices (16 floats each) or the spot or point matrices of a light, into data; returns the
/// float count. Light volumes pass the camera position as translation.
unsigned LightMatrices(float* data, LightBatchQueue* queue, Light* light, Renderer* renderer, Graphics* graphics,
    const Vector3& t)
{
    Matrix4 matrices[4];
    unsigned count = 0;
    switch (light->GetLightType())
    {
    case LIGHT_DIRECTIONAL:
        // One shadow matrix per cascade split, at most four, which is the room callers give data;
        // with no splits the count is 0 and nothing is copied.
        count = Min(queue->shadowSplits.Size(), 4u);
        for (unsigned i = 0; i < count; ++i)
            ShadowTextureMatrix(matrices[i], queue, i, renderer, t);
        break;
    case LIGHT_SPOT:
        SpotTextureMatrix(matrices[0], light, t);
        count = 1;
        // The shape projection always comes first; the shadow projection of split 0 is added only
        // with a shadow map and a device that has the unit.
        if (queue->shadowMap && graphics->HasTextureUnit(TU_SHADOWMAP))
        {
            ShadowTextureMatrix(matrices[1], queue, 0, renderer, t);
            count = 2;
        }
        break;
    case LIGHT_POINT:
    {
        const Node* node = light->GetNode();
        // Only the world rotation, with no translation; identity when the light has no node.
        matrices[0] = Matrix4(node ? node->GetWorldRotation().RotationMatrix() : Matrix3::IDENTITY);
        count = 1;
        break;
    }
    }
    // The count is returned in floats, as SetShaderParameter takes it: a spot light with a shadow
    // gives 2 matrices, 32 floats.
    std::memcpy(data, matrices, sizeof(Matrix4) * count);
    return count * 16;
}

// The steps of Batch::Prepare, one per group of device state, in the order it takes them.

/// Blend mode, cull mode, depth bias, depth test and depth write of the pass and material.
void ApplyPassState(const Batch& batch, Graphics* graphics, Renderer* renderer, Light* light, bool allowDepthWrite)
{
    BlendMode blend = batch.pass->GetBlendMode();
    // A negative light darkens what additive blending would brighten.
    if (light && light->IsNegative())
    {
        // The alpha-weighted form maps to the alpha-weighted subtract, so only the sign of the
        // blend changes.
        if (blend == BLEND_ADD)
            blend = BLEND_SUBTRACT;
        else if (blend == BLEND_ADDALPHA)
            blend = BLEND_SUBTRACTALPHA;
    }
    graphics->SetBlendMode(blend);
    const bool shadowPass = batch.pass->GetType() == PASS_SHADOW;
    // Shadow passes use the material's separate shadow cull mode and skip the material's depth
    // bias below.
    renderer->ApplyCullMode(shadowPass ? batch.material->GetShadowCullMode() : batch.material->GetCullMode(),
        batch.camera);
    if (!shadowPass)
    {
        const BiasParameters& bias = batch.material->GetDepthBias();
        graphics->SetDepthBias(bias.constantBias, bias.slopeScaledBias);
    }
    graphics->SetDepthTest(batch.pass->GetDepthTestMode());
    // Depth write needs both the pass and the caller to allow it.
    graphics->SetDepthWrite(batch.pass->GetDepthWrite() && allowDepthWrite);
}

/// Time, camera and viewport parameters.
void SetFrameParameters(const Batch& batch, View* view, Graphics* graphics)
{
    if (graphics->NeedParameterUpdate(SP_FRAME, nullptr))
        view->SetTimeParameters();

    // Keyed by the camera pointer, so a change of camera between batches uploads its parameters
    // again.
    if (batch.camera && graphics->NeedParameterUpdate(SP_CAMERA, batch.camera))
        view->SetCameraParameters(batch.camera, true);

    // The viewport group is keyed by its size, packed into the source value.
    const IntRect& viewport = graphics->GetViewport();
    const IntVector2 viewSize(viewport.Width(), viewport.Height());
    const std::uintptr_t viewportKey =
        ((std::uintptr_t)(viewSize.y & 0xffff) << 16) | (std::uintptr_t)(viewSize.x & 0xffff);
    if (graphics->NeedParameterUpdate(SP_VIEWPORT, reinterpret_cast<const void*>(viewportKey)))
        view->SetBufferParameters(graphics->GetRenderTargetDimensions(), IntRect(0, 0, viewSize.x, viewSize.y));
}

/// World transforms (skin matrices for skinned geometry) and the billboard rotation.
void SetObjectParameters(const Batch& batch, Graphics* graphics)
{
    // Skinned geometry sends all its matrices in one array of 12 floats per 3x4 matrix, so 30
    // bones give 360 floats.
    if (batch.geometryType == GEOMETRY_SKINNED)
        graphics->SetShaderParameter(VSP_SKINMATRICES, batch.worldTransform->Data(), 12 * batch.numWorldTransforms);
    else
        graphics->SetShaderParameter(VSP_MODEL, *batch.worldTransform);

    if (batch.geometryType == GEOMETRY_BILLBOARD)
    {
        const Node* cameraNode = batch.camera ? batch.camera->GetNode() : nullptr;
        // A second transform supplies the billboard rotation; otherwise the camera's world
        // rotation is used, or identity with no camera node.
        if (batch.numWorldTransforms > 1)
            graphics->SetShaderParameter(VSP_BILLBOARDROT, batch.worldTransform[1].RotationMatrix());
        else
            graphics->SetShaderParameter(VSP_BILLBOARDROT,
                cameraNode ? cameraNode->GetWorldRotation().RotationMatrix() : Matrix3::IDENTITY);
    }
}

/// Ambient colours, zone transform and fog of the zone.
void SetZoneParameters(const Batch& batch, Graphics* graphics)
{
    Zone* zone = batch.zone;
    // Additive passes fog to black; that variant is cached apart by a flag bit beside the zone's address,
    // which cannot be the address of another zone.
    const BlendMode blend = graphics->GetBlendMode();
    const bool blackFog = blend == BLEND_ADD || blend == BLEND_ADDALPHA;
    const std::uintptr_t zoneKey = reinterpret_cast<std::uintptr_t>(zone) | (blackFog ? 1u : 0u);
    if (!graphics->NeedParameterUpdate(SP_ZONE, reinterpret_cast<const void*>(zoneKey)))
        return;

    const Color& startColor = zone->GetAmbientStartColor();
    const Color& endColor = zone->GetAmbientEndColor();
    graphics->SetShaderParameter(VSP_AMBIENTSTARTCOLOR, startColor);
    // This parameter carries end minus start, not the end colour itself.
    graphics->SetShaderParameter(VSP_AMBIENTENDCOLOR,
        Color(endColor.r - startColor.r, endColor.g - startColor.g, endColor.b - startColor.b,
            endColor.a - startColor.a));

    const BoundingBox& box = zone->GetBoundingBox();
    const Vector3 boxSize = box.Size();
    // Maps a zone-local position p to p / size + 0.5. Example: box size 10 along x maps -5 to 0, 0
    // to 0.5 and 5 to 1.
    Matrix3x4 adjust(Matrix3x4::IDENTITY);
    adjust.SetScale(Vector3(1.0f / boxSize.x, 1.0f / boxSize.y, 1.0f / boxSize.z));
    adjust.SetTranslation(Vector3(0.5f, 0.5f, 0.5f));
    graphics->SetShaderParameter(VSP_ZONE, adjust * zone->GetInverseWorldTransform());

    graphics->SetShaderParameter(PSP_AMBIENTCOLOR, zone->GetAmbientColor());
    graphics->SetShaderParameter(PSP_FOGCOLOR, blackFog ? Color::BLACK : zone->GetFogColor());

    const float farClip = batch.camera ? batch.camera->GetFarClip() : 0.0f;
    float fogStart = Min(zone->GetFogStart(), farClip);
    const float fogEnd = Min(zone->GetFogEnd(), farClip);
    // Keeps the start below the end so the range stays positive: clipped start 500 and end 400
    // become start 399.98.
    if (fogStart >= fogEnd * 0.99995f)
        fogStart = fogEnd * 0.99995f;
    const float fogRange = Max(fogEnd - fogStart, M_EPSILON);
    // Example: far clip 1000, fog end 800, fog start 300 gives (0.8, 1000 / 500 = 2).
    Vector4 fogParams(fogEnd / farClip, farClip / fogRange, 0.0f, 0.0f);
    const Node* zoneNode = zone->GetNode();
    if (zone->GetHeightFog() && zoneNode)
    {
        const Vector3 worldFogHeight = zoneNode->GetWorldTransform() * Vector3(0.0f, zone->GetFogHeight(), 0.0f);
        fogParams.z = worldFogHeight.y;
        // The node's y scale is floored at M_EPSILON before it divides.
        fogParams.w = zone->GetFogHeightScale() / Max(zoneNode->GetWorldScale().y, M_EPSILON);
    }
    graphics->SetShaderParameter(PSP_FOGPARAMS, fogParams);
}

/// Colours, ranges, cutoffs, directions and positions of the light queue's vertex lights.
void SetVertexLightParameters(const Batch& batch, Graphics* graphics)
{
    const PODVector<Light*>& lights = batch.lightQueue->vertexLights;
    // Keyed by the light queue, so batches sharing a queue upload once; an empty list uploads
    // nothing and leaves the previous values on the device.
    if (lights.Empty() || !graphics->NeedParameterUpdate(SP_VERTEXLIGHTS, batch.lightQueue))
        return;

    // Twelve floats per light: colour and inverse range, direction and cutoff, position and
    // inverse cutoff.
    float data[MAX_VERTEX_LIGHTS * 12] = {};
    const unsigned numLights = Min(lights.Size(), MAX_VERTEX_LIGHTS);
    for (unsigned i = 0; i < numLights; ++i)
    {
        const Light* vertexLight = lights[i];
        const Node* lightNode = vertexLight->GetNode();
        const LightType type = vertexLight->GetLightType();
        const Color color = vertexLight->GetEffectiveColor() * LightFade(vertexLight);
        // Directional lights get inverse range 0. A spot with fov 60 gets cutoff cos 30 ≈ 0.866
        // and inverse cutoff ≈ 7.46; other types get -1 and 1.
        const float invRange = type == LIGHT_DIRECTIONAL ? 0.0f : 1.0f / Max(vertexLight->GetRange(), M_EPSILON);
        const float cutoff = type == LIGHT_SPOT ? Cos(vertexLight->GetFov() * 0.5f) : -1.0f;
        const float invCutoff = type == LIGHT_SPOT ? 1.0f / (1.0f - cutoff) : 1.0f;
        // The node's world direction, negated; BACK without a node.
        const Vector3 direction = lightNode ? -lightNode->GetWorldDirection() : Vector3::BACK;
        const Vector3 position = lightNode ? lightNode->GetWorldPosition() : Vector3::ZERO;
        float* dest = data + i * 12;
        const float values[12] = {color.r, color.g, color.b, invRange, direction.x, direction.y, direction.z, cutoff,
            position.x, position.y, position.z, invCutoff};
        std::memcpy(dest, values, sizeof(values));
    }
    graphics->SetShaderParameter(VSP_VERTEXLIGHTS, data, 12 * numLights);
}

/// Shadow map size, depth fade, intensity and cascade splits of a light with a shadow map.
void SetShadowParameters(const Batch& batch, Graphics* graphics, Renderer* renderer, Light* light)
{
    LightBatchQueue* lightQueue = batch.lightQueue;
    const Texture2D* shadowMap = lightQueue->shadowMap;
    const unsigned width = (unsigned)shadowMap->GetWidth();
    const unsigned height = (unsigned)shadowMap->GetHeight();
    const float fw = (float)width;
    const float fh = (float)height;
    // Example: a 1024x768 map gives x = 509/1024 ≈ 0.497, y = 253/768 ≈ 0.329, z = 1.5/1024, w =
    // 1.5/768.
    Vector4 cubeAdjust((float)(width / 2 - 3) / fw, (float)(height / 3 - 3) / fh, 1.5f / fw, 1.5f / fh);
    // When bit 1 of the shadow quality is set, a half-texel shift is applied here and in
    // ShadowTextureMatrix alike.
    if (renderer->GetShadowQuality() & 2)
    {
        cubeAdjust.z -= 0.5f / fw;
        cubeAdjust.w -= 0.5f / fh;
    }
    graphics->SetShaderParameter(PSP_SHADOWCUBEADJUST, cubeAdjust);

    Camera* splitCamera = lightQueue->shadowSplits.Empty() ? nullptr : lightQueue->shadowSplits[0].shadowCamera;
    if (splitCamera && batch.camera)
    {
        const float nearClip = splitCamera->GetNearClip();
        const float farClip = splitCamera->GetFarClip();
        // Depth terms of the first split camera: near 1 and far 101 give q = 1.01 and r = -1.01.
        const float q = farClip / (farClip - nearClip);
        const float r = -q * nearClip;
        const CascadeParameters& cascade = light->GetShadowCascade();
        const float viewFarClip = batch.camera->GetFarClip();
        const float shadowRange = cascade.GetShadowRange();
        // Fade bounds as fractions of the view's far clip: shadow range 200, cascade fade start
        // 0.8 and view far 1000 give 0.16 to 0.2, and the last component 1/0.04 = 25.
        const float fadeStart = cascade.fadeStart * shadowRange / viewFarClip;
        const float fadeEnd = shadowRange / viewFarClip;
        // A fade starting at the very end (fade start 1) would divide by zero.
        graphics->SetShaderParameter(PSP_SHADOWDEPTHFADE,
            Vector4(q, r, fadeStart, 1.0f / Max(fadeEnd - fadeStart, M_EPSILON)));
    }

    float intensity = light->GetShadowIntensity();
    const float shadowFadeStart = light->GetShadowFadeDistance();
    const float shadowFadeEnd = light->GetShadowDistance();
    if (shadowFadeStart > 0.0f && shadowFadeEnd > 0.0f && shadowFadeStart < shadowFadeEnd)
    {
        // Shadows weaken towards full intensity 1 between the fade distance and the shadow
        // distance: intensity 0.3 at t = 0.5 becomes 0.65.
        const float t = Clamp((light->GetDistance() - shadowFadeStart) / (shadowFadeEnd - shadowFadeStart), 0.0f, 1.0f);
        intensity = t + (1.0f - t) * intensity;
    }
    // The first component is 1 - intensity, divided by 4 at SHADOWQUALITY_HIGH_16BIT or above and
    // by 1 otherwise.
    const float samples = renderer->GetShadowQuality() >= SHADOWQUALITY_HIGH_16BIT ? 4.0f : 1.0f;
    graphics->SetShaderParameter(PSP_SHADOWINTENSITY, Vector4((1.0f - intensity) / samples, intensity, 0.0f, 0.0f));
    graphics->SetShaderParameter(PSP_SHADOWMAPINVSIZE, Vector4(1.0f / fw, 1.0f / fh, 0.0f, 0.0f));

    // Unused splits stay at M_LARGE_VALUE and the last split gets no entry. Example: three splits
    // with far 100 and 300 for the first two and view far 1000 give (0.1, 0.3, large, large).
    Vector4 splits(M_LARGE_VALUE, M_LARGE_VALUE, M_LARGE_VALUE, M_LARGE_VALUE);
    const unsigned numSplits = lightQueue->shadowSplits.Size();
    const float viewFar = batch.camera ? batch.camera->GetFarClip() : 1.0f;
    if (numSplits > 1)
        splits.x = lightQueue->shadowSplits[0].farSplit / viewFar;
    if (numSplits > 2)
        splits.y = lightQueue->shadowSplits[1].farSplit / viewFar;
    if (numSplits > 3)
        splits.z = lightQueue->shadowSplits[2].farSplit / viewFar;
    graphics->SetShaderParameter(PSP_SHADOWSPLITS, splits);
}

/// Direction, position, colour and matrices of the per-pixel light, then its shadow parameters.
void SetLightParameters(const Batch& batch, Graphics* graphics, Renderer* renderer, Light* light)
{
    // Light volumes are drawn relative to the camera.
    const bool isLightVolume = !batch.material && !batch.pass && !batch.zone;
    // A batch with no material, pass or zone counts as a light volume; only then is the camera
    // position subtracted from PSP_LIGHTPOS and passed to the pixel-shader matrices.
    const Vector3 cameraEffectivePos =
        batch.camera ? batch.camera->GetEffectiveWorldTransform().Translation() : Vector3::ZERO;
    const Node* lightNode = light->GetNode();
    const Quaternion lightRotation = lightNode ? lightNode->GetWorldRotation() : Quaternion::IDENTITY;
    const Vector3 lightPosition = lightNode ? lightNode->GetWorldPosition() : Vector3::ZERO;
    const Vector3 lightDir = lightRotation * Vector3::BACK;
    const float invRange = 1.0f / Max(light->GetRange(), M_EPSILON);

    graphics->SetShaderParameter(VSP_LIGHTDIR, lightDir);
    graphics->SetShaderParameter(VSP_LIGHTPOS, Vector4(lightPosition, invRange));

    // Room for a directional light's four cascades.
    float matrixData[4 * 16];
    if (graphics->HasShaderParameter(VSP_LIGHTMATRICES))
    {
        // Vertex-shader matrices always use no translation, even for light volumes.
        const unsigned count = LightMatrices(matrixData, batch.lightQueue, light, renderer, graphics, Vector3::ZERO);
        if (count)
            graphics->SetShaderParameter(VSP_LIGHTMATRICES, matrixData, count);
    }

    const float fade = LightFade(light);
    const Color color = light->GetEffectiveColor();
    // Colour is sent as absolute values because ApplyPassState has already turned a negative light
    // into subtractive blending; specular intensity goes in w, and all four are scaled by the
    // fade.
    graphics->SetShaderParameter(PSP_LIGHTCOLOR,
        Vector4(Abs(color.r), Abs(color.g), Abs(color.b), light->GetEffectiveSpecularIntensity()) * fade);
    graphics->SetShaderParameter(PSP_LIGHTDIR, lightDir);
    graphics->SetShaderParameter(PSP_LIGHTPOS,
        Vector4(isLightVolume ? lightPosition - cameraEffectivePos : lightPosition, invRange));

    if (graphics->HasShaderParameter(PSP_LIGHTMATRICES))
    {
        const unsigned count = LightMatrices(matrixData, batch.lightQueue, light, renderer, graphics,
            isLightVolume ? cameraEffectivePos : Vector3::ZERO);
        if (count)
            graphics->SetShaderParameter(PSP_LIGHTMATRICES, matrixData, count);
    }

    // SetShadowParameters reads the shadow map's size without a check, so it runs only when a map
    // exists.
    if (batch.lightQueue->shadowMap)
        SetShadowParameters(batch, graphics, renderer, light);
}

/// The material's shader parameters.
void SetMaterialParameters(const Batch& batch, Graphics* graphics)
{
    // Keyed by the material's parameter hash, not its address, so materials reporting the same
    // hash skip the upload.
    if (!graphics->NeedParameterUpdate(SP_MATERIAL,
            reinterpret_cast<const void*>((std::uintptr_t)batch.material->GetParameterHash())))
        return;
    for (HashMap<StringHash, ShaderParameterEntry>::ConstIterator it = batch.material->GetShaderParameters().Begin();
         it != batch.material->GetShaderParameters().End(); ++it)
        graphics->SetShaderParameter(it->first_, it->second_.value);
}

/// The material's textures, the light's shadow map, ramp and shape, and the zone texture.
void SetTextures(const Batch& batch, Graphics* graphics, Renderer* renderer, Light* light)
{
    if (batch.material)
    {
        const SharedPtr<Texture>* textures = batch.material->GetTextures();
        const unsigned numUnits = batch.material->GetNumUsedTextureUnits();
        for (unsigned i = 0; i < numUnits; ++i)
        {
            // A null slot or a unit the device lacks is skipped and keeps its previous binding.
            if (textures[i] && graphics->HasTextureUnit((TextureUnit)i))
                graphics->SetTexture(i, textures[i]);
        }
    }

    if (light)
    {
        Texture2D* shadowMap = batch.lightQueue->shadowMap;
        if (shadowMap && graphics->HasTextureUnit(TU_SHADOWMAP))
            graphics->SetTexture(TU_SHADOWMAP, shadowMap);
        if (graphics->HasTextureUnit(TU_LIGHTRAMP))
        {
            Texture* ramp = light->GetRampTexture();
            // The renderer's default ramp stands in for a missing one; only spot lights get a
            // default shape, others may bind null.
            graphics->SetTexture(TU_LIGHTRAMP, ramp ? ramp : renderer->GetDefaultLightRamp());
        }
        if (graphics->HasTextureUnit(TU_LIGHTSHAPE))
        {
            Texture* shape = light->GetShapeTexture();
            if (!shape && light->GetLightType() == LIGHT_SPOT)
                shape = renderer->GetDefaultLightSpot();
            graphics->SetTexture(TU_LIGHTSHAPE, shape);
        }
    }

    if (batch.zone && graphics->HasTextureUnit(TU_ZONE))
        graphics->SetTexture(TU_ZONE, batch.zone->GetZoneTexture());
}

}

void Batch::ComputeSortKey()
{
    // Key bits from the top: 63 is non-base, 62 is alpha mask, 48 to 61 the shader pair, then
    // light queue, material and geometry, 16 bits each. Ascending order puts base batches first
    // and keeps equal shader pairs together.
    const std::uint64_t shaders = (IdentityHash(vertexShader) + IdentityHash(pixelShader)) & 0x3fffu;
    const bool alphaMask = pass && pass->GetAlphaMask();
    sortKey = (std::uint64_t)(isBase ? 0 : 1) << 63 | (std::uint64_t)(alphaMask ? 1 : 0) << 62 | shaders << 48 |
        (IdentityHash(lightQueue) & 0xffffu) << 32 | (IdentityHash(material) & 0xffffu) << 16 |
        (IdentityHash(geometry) & 0xffffu);
}

void Batch::Prepare(View* view, bool setModelTransform, bool allowDepthWrite) const
{
    // Without both shaders nothing at all is set, not even the blend state.
    if (!vertexShader || !pixelShader)
        return;

    Graphics* graphics = view->GetGraphics();
    Renderer* renderer = view->GetRenderer();
    Light* light = lightQueue ? lightQueue->light : nullptr;

    // Each group is uploaded only when its source differs from the one the device last saw.
    if (pass && material)
        ApplyPassState(*this, graphics, renderer, light, allowDepthWrite);
    // Set before the steps below, whose HasShaderParameter and HasTextureUnit checks ask the
    // device after this call.
    graphics->SetShaders(vertexShader, pixelShader);
    SetFrameParameters(*this, view, graphics);
    // BatchGroup::Draw passes false and sets each instance's transform itself.
    if (setModelTransform && worldTransform && graphics->NeedParameterUpdate(SP_OBJECTTRANSFORM, worldTransform))
        SetObjectParameters(*this, graphics);
    if (zone)
        SetZoneParameters(*this, graphics);
    if (lightQueue && graphics->HasShaderParameter(VSP_VERTEXLIGHTS))
        SetVertexLightParameters(*this, graphics);
    if (light && graphics->NeedParameterUpdate(SP_LIGHT, light))
        SetLightParameters(*this, graphics, renderer, light);
    if (material)
        SetMaterialParameters(*this, graphics);
    SetTextures(*this, graphics, renderer, light);
}

void Batch::Draw(View* view, bool allowDepthWrite) const
{
    // Missing or empty geometry returns before any device state is touched.
    if (!geometry || geometry->IsEmpty())
        return;
    Prepare(view, true, allowDepthWrite);
    // A pair of shaders that did not compile or link leaves no program: the fixed pipeline would draw the
    // geometry untransformed, in white, over everything.
    Graphics* graphics = view->GetGraphics();
    if (!graphics->GetShaderProgram())
        return;
    geometry->Draw(graphics);
}

void BatchGroup::AddInstances(const Batch& batch)
{
    for (unsigned i = 0; i < batch.numWorldTransforms; ++i)
    {
        BatchInstance instance;
        // Each instance points into the batch's transform array, so that array must outlive the
        // group's drawing; all instances share the batch's distance.
        instance.worldTransform = batch.worldTransform + i;
        instance.distance = batch.distance;
        instances.Push(instance);
    }
}

void BatchGroup::WriteTransforms(void* lockedData, unsigned& freeIndex)
{
    if (geometryType != GEOMETRY_INSTANCED)
        return;
    // Example: freeIndex 10 with 4 instances gives startIndex 10 and freeIndex 14. The caller must
    // have locked room for every group it passes.
    startIndex = freeIndex;
    unsigned char* dest = static_cast<unsigned char*>(lockedData) + (std::size_t)freeIndex * sizeof(Matrix3x4);
    for (const BatchInstance& instance : instances)
    {
        std::memcpy(dest, instance.worldTransform, sizeof(Matrix3x4));
        dest += sizeof(Matrix3x4);
    }
    freeIndex += instances.Size();
}

void BatchGroup::Draw(View* view, bool allowDepthWrite, bool split) const
{
    if (instances.Empty() || !geometry || geometry->IsEmpty())
        return;

    Graphics* graphics = view->GetGraphics();
    Renderer* renderer = view->GetRenderer();
    // Null unless dynamic instancing is on; without it, instanced groups fall back to one draw per
    // instance.
    VertexBuffer* instanceBuffer = renderer->GetDynamicInstancing() ? renderer->GetInstancingBuffer() : nullptr;

    Prepare(view, false, allowDepthWrite);
    // As in Batch::Draw: nothing is drawn without a program.
    if (!graphics->GetShaderProgram())
        return;
    IndexBuffer* indexBuffer = geometry->GetIndexBuffer();

    // The geometry's streams, with the instancing buffer joining them for an instanced draw only.
    PODVector<VertexBuffer*>& buffers = view->GetInstancingStreams();
    PODVector<unsigned>& masks = view->GetInstancingStreamMasks();
    // Cleared first, because these lists are the view's own and the per-instance path returns
    // without clearing them.
    buffers.Clear();
    masks.Clear();
    for (unsigned i = 0; i < geometry->GetNumVertexBuffers(); ++i)
    {
        buffers.Push(geometry->GetVertexBuffer(i));
        masks.Push(geometry->GetVertexElementMask(i));
    }

    if (!instanceBuffer || geometryType != GEOMETRY_INSTANCED)
    {
        graphics->SetIndexBuffer(indexBuffer);
        graphics->SetVertexBuffers(buffers, masks);
        for (const BatchInstance& instance : instances)
        {
            // Uploaded only when this instance's transform differs from the one last set.
            if (graphics->NeedParameterUpdate(SP_OBJECTTRANSFORM, instance.worldTransform))
                graphics->SetShaderParameter(VSP_MODEL, *instance.worldTransform);
            if (indexBuffer)
                graphics->Draw(geometry->GetPrimitiveType(), geometry->GetIndexStart(), geometry->GetIndexCount(),
                    geometry->GetVertexStart(), geometry->GetVertexCount());
            else
                graphics->Draw(geometry->GetPrimitiveType(), geometry->GetVertexStart(), geometry->GetVertexCount());
        }
        return;
    }

    buffers.Push(instanceBuffer);
    masks.Push(instanceBuffer->GetElementMask());

    if (startIndex == NO_START_INDEX)
    {
        // Not placed in the buffer this frame: stream the transforms through it in chunks.
        const unsigned bufferSize = instanceBuffer->GetVertexCount();
        // Example: 1000 instances with a 256-vertex buffer draw 256, 256, 256 and 232; a zero-size
        // buffer draws nothing, and a failed lock skips only its chunk.
        for (unsigned start = 0; start < instances.Size() && bufferSize; start += bufferSize)
        {
            const unsigned count = Min(instances.Size() - start, bufferSize);
            void* data = instanceBuffer->Lock(0, count, true);
            if (!data)
                continue;
            unsigned char* dest = static_cast<unsigned char*>(data);
            for (unsigned i = 0; i < count; ++i)
            {
                std::memcpy(dest, instances[start + i].worldTransform, sizeof(Matrix3x4));
                dest += sizeof(Matrix3x4);
            }
            instanceBuffer->Unlock();
            graphics->SetIndexBuffer(indexBuffer);
            graphics->SetVertexBuffers(buffers, masks);
            graphics->DrawInstanced(geometry->GetPrimitiveType(), geometry->GetIndexStart(), geometry->GetIndexCount(),
                geometry->GetVertexStart(), geometry->GetVertexCount(), count);
        }
    }
    else
    {
        graphics->SetIndexBuffer(indexBuffer);
        // A software rasteriser only starts on what was flushed: it draws the first part while the rest is set up.
        // Opaque instances come nearest first and the nearest cover most pixels, so a first third starts the bulk
        // of the raster work sooner than a first half would.
        const unsigned numInstances = instances.Size();
        const unsigned splitInstances = (unsigned)renderer->GetSplitInstances();
        // The draw splits only when the caller asks, a nonzero threshold is reached and there is
        // more than one instance. Example: 30 instances draw 10, flush, then draw 20 starting at
        // startIndex + 10.
        const unsigned parts = split && splitInstances && numInstances >= splitInstances && numInstances > 1 ? 2 : 1;
        const unsigned firstPart = Max(numInstances / 3, 1u);
        for (unsigned part = 0; part < parts; ++part)
        {
            const unsigned first = part ? firstPart : 0;
            const unsigned end = part + 1 < parts ? firstPart : numInstances;
            // The instance offset tells this draw where in the instancing buffer to read.
            graphics->SetVertexBuffers(buffers, masks, startIndex + first);
            graphics->DrawInstanced(geometry->GetPrimitiveType(), geometry->GetIndexStart(), geometry->GetIndexCount(),
                geometry->GetVertexStart(), geometry->GetVertexCount(), end - first);
            if (part + 1 < parts)
                graphics->Flush();
        }
    }
    buffers.Clear();
    masks.Clear();
}

unsigned BatchGroupKey::ToHash() const
{
    // Sum of the five identity hashes, truncated to 32 bits.
    return (unsigned)(IdentityHash(zone) + IdentityHash(lightQueue) + IdentityHash(pass) + IdentityHash(material) +
        IdentityHash(geometry));
}

void ShadowTextureMatrix(Matrix4& dest, LightBatchQueue* queue, unsigned split, Renderer* renderer,
    const Vector3& translation)
{
    // Leaves dest unchanged when the queue, shadow map, split or split camera is missing.
    if (!queue || !queue->shadowMap || split >= queue->shadowSplits.Size() || !queue->shadowSplits[split].shadowCamera)
        return;
    const Camera* shadowCamera = queue->shadowSplits[split].shadowCamera;
    const IntRect& viewport = queue->shadowSplits[split].shadowViewport;
    const float width = (float)queue->shadowMap->GetWidth();
    const float height = (float)queue->shadowMap->GetHeight();

    // Maps clip space into the split's rectangle of the map, with y flipped. Example: a 2048 map
    // and viewport (1024, 0)-(2048, 1024) give scale 0.25 and offset (0.75, 1 - 0.25 = 0.75).
    Vector2 offset((float)viewport.left / width, (float)viewport.top / height);
    const Vector2 scale(0.5f * (float)viewport.Width() / width, 0.5f * (float)viewport.Height() / height);
    offset += scale;
    offset.y = 1.0f - offset.y;
    if (renderer && (renderer->GetShadowQuality() & 2))
    {
        offset.x -= 0.5f / width;
        offset.y -= 0.5f / height;
    }

    Matrix4 adjust(Matrix4::IDENTITY);
    adjust.SetScale(Vector3(scale.x, scale.y, 0.5f));
    adjust.SetTranslation(Vector3(offset.x, offset.y, 0.5f));
    Matrix3x4 translationMatrix(Matrix3x4::IDENTITY);
    translationMatrix.SetTranslation(translation);
    // The translation is applied first, so light volumes add the camera position back before the
    // shadow camera's view.
    dest = adjust * shadowCamera->GetProjection() * shadowCamera->GetView() * translationMatrix;
}

void SpotTextureMatrix(Matrix4& dest, Light* light, const Vector3& translation)
{
    const Node* node = light->GetNode();
    const Matrix3x4 posRot(node ? node->GetWorldPosition() : Vector3::ZERO,
        node ? node->GetWorldRotation() : Quaternion::IDENTITY, 1.0f);
    const Matrix3x4 spotView = posRot.Inverse();

    Matrix4 spotProj(Matrix4::ZERO);
    // The cotangent of half the field of view, scaled by 1.005: fov 90 gives h = 1.005, and w is h
    // divided by the aspect ratio.
    const float h = 1.005f / Tan(light->GetFov() * 0.5f);
    const float w = h / light->GetAspectRatio();
    spotProj.m00 = w;
    spotProj.m11 = h;
    // z is divided by the range, and m32 = 1 puts view-space z into w for the perspective divide.
    spotProj.m22 = 1.0f / Max(light->GetRange(), M_EPSILON);
    spotProj.m32 = 1.0f;

    Matrix4 adjust(Matrix4::IDENTITY);
    // Maps -1..1 to 0..1 with y flipped.
    adjust.SetScale(Vector3(0.5f, -0.5f, 0.5f));
    adjust.SetTranslation(Vector3(0.5f, 0.5f, 0.5f));
    Matrix3x4 translationMatrix(Matrix3x4::IDENTITY);
    translationMatrix.SetTranslation(translation);
    dest = adjust * spotProj * spotView * translationMatrix;
}

}
