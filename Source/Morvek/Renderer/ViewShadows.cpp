// View: shadow cameras, shadow casters, shadow map rectangles and drawing the shadow maps.
#include <Morvek/Renderer/View.h>

#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Prefetch.h>
#include <Morvek/Foundation/RenderPassNames.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/ShaderVariation.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/Texture3D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

namespace Morvek
{

namespace
{

/// Direction of each point light cube face, by split index.
const Vector3 POINT_LIGHT_FACE_DIRECTIONS[MAX_CUBEMAP_FACES] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(-1.0f, 0.0f, 0.0f),
    Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, -1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, -1.0f)};

/// Rotation of each point light cube face camera. Each face's right and up axes are those along which the cube
/// map's face coordinates grow (up against its t axis, as rendering flips rows), so that the indirection cube
/// map finds a direction's texel where the face camera drew it.
Quaternion PointLightFaceRotation(unsigned face)
{
    static const Vector3 ups[MAX_CUBEMAP_FACES] = {Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f),
        Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f)};
    Quaternion rotation;
    rotation.FromLookRotation(POINT_LIGHT_FACE_DIRECTIONS[face], ups[face]);
    return rotation;
}

/// Rounds a view size up to the quantization step's squares, so that it changes in steps as the view moves.
float QuantizeViewSize(float size, const FocusParameters& focus)
{
    const float steps = ceilf(sqrtf(size / focus.quantize));
    return Max(steps * steps * focus.quantize, focus.minView);
}

/// Keys of view updates for UpdateBatchesOnce: even, never 0.
std::atomic<unsigned> nextBatchUpdateKey{0};

}

unsigned View::NextBatchUpdateKey()
{
    unsigned key = nextBatchUpdateKey.fetch_add(2u) + 2u;
    if (!key)
        key = nextBatchUpdateKey.fetch_add(2u) + 2u;
    return key;
}

void View::ProcessShadowCasters(LightQueryRecord& query, const PODVector<Drawable*>& drawables, unsigned threadIndex)
{
    PlaceShadowCameras(query);
    query.shadowCasters.Clear();
    Light* light = query.light;
    const LightType type = light->GetLightType();
    const Frustum& viewFrustum = camera_->GetFrustum();

    for (unsigned i = 0; i < query.numSplits; ++i)
    {
        query.shadowCasterBegin[i] = query.shadowCasterEnd[i] = query.shadowCasters.Size();
        query.shadowCasterBox[i].Clear();
        Camera* shadowCamera = query.shadowCameras[i];
        if (type == LIGHT_DIRECTIONAL)
        {
            // Nothing visible lies at this cascade's depth.
            if (minZ_ > query.shadowFarSplits[i] || query.shadowNearSplits[i] > maxZ_)
                continue;
            PODVector<Drawable*>& candidates = tempDrawables_[threadIndex];
            ShadowCasterOctreeQuery octreeQuery(candidates, shadowCamera->GetFrustum(), DRAWABLE_GEOMETRY,
                camera_->GetViewMask());
            octree_->GetDrawables(octreeQuery);
            CollectShadowCasters(query, candidates, i);
        }
        else
        {
            // A cube face looking away from everything the view sees casts nothing into it.
            if (type == LIGHT_POINT && viewFrustum.IsInsideFast(BoundingBox(shadowCamera->GetFrustum())) == OUTSIDE)
                continue;
            CollectShadowCasters(query, drawables, i);
        }
    }

    if (query.shadowCasters.Empty())
        query.numSplits = 0;
}

void View::PlaceShadowCameras(LightQueryRecord& query)
{
    Light* light = query.light;
    Renderer* renderer = renderer_;
    query.numSplits = 0;
    if (!renderer)
        return;
    const Node* lightNode = light->GetNode();
    const Vector3 lightPosition = lightNode ? lightNode->GetWorldPosition() : Vector3::ZERO;
    const Quaternion lightRotation = lightNode ? lightNode->GetWorldRotation() : Quaternion::IDENTITY;
    unsigned numSplits = 0;

    switch (light->GetLightType())
    {
    case LIGHT_DIRECTIONAL:
    {
        const float cameraFar = camera_->GetFarClip();
        const float* splits = light->GetShadowCascade().splits.Data();
        const unsigned maxSplits = (unsigned)light->GetNumShadowSplits();
        float nearSplit = camera_->GetNearClip();
        for (unsigned i = 0; i < maxSplits && i < MAX_LIGHT_SPLITS; ++i)
        {
            // Cascades beyond the far clip are dropped.
            if (nearSplit > cameraFar)
                break;
            const float farSplit = Min(cameraFar, splits[i]);
            if (farSplit <= nearSplit)
                break;
            Camera* shadowCamera = renderer->GetShadowCamera();
            if (!shadowCamera)
                break;
            query.shadowCameras[numSplits] = shadowCamera;
            query.shadowNearSplits[numSplits] = nearSplit;
            query.shadowFarSplits[numSplits] = farSplit;
            PlaceDirectionalShadowCamera(shadowCamera, light, nearSplit, farSplit, query.shadowVolume);
            ++numSplits;
            nearSplit = farSplit;
        }
        break;
    }

    case LIGHT_SPOT:
    {
        Camera* shadowCamera = renderer->GetShadowCamera();
        if (!shadowCamera)
            break;
        shadowCamera->GetNode()->SetTransform(lightPosition, lightRotation);
        shadowCamera->SetNearClip(light->GetShadowNearFarRatio() * light->GetRange());
        shadowCamera->SetFarClip(light->GetRange());
        shadowCamera->SetFov(light->GetFov());
        shadowCamera->SetAspectRatio(light->GetAspectRatio());
        query.shadowCameras[0] = shadowCamera;
        numSplits = 1;
        break;
    }

    case LIGHT_POINT:
        for (unsigned i = 0; i < MAX_CUBEMAP_FACES; ++i)
        {
            Camera* shadowCamera = renderer->GetShadowCamera();
            if (!shadowCamera)
                break;
            shadowCamera->GetNode()->SetTransform(lightPosition, PointLightFaceRotation(i));
            shadowCamera->SetNearClip(light->GetShadowNearFarRatio() * light->GetRange());
            shadowCamera->SetFarClip(light->GetRange());
            shadowCamera->SetFov(90.0f);
            shadowCamera->SetAspectRatio(1.0f);
            query.shadowCameras[numSplits++] = shadowCamera;
        }
        // A cube with a face missing cannot be sampled.
        if (numSplits < MAX_CUBEMAP_FACES)
            numSplits = 0;
        break;
    }

    query.numSplits = numSplits;
}

void View::PlaceDirectionalShadowCamera(Camera* shadowCamera, Light* light, float nearSplit, float farSplit)
{
    Polyhedron volume;
    PlaceDirectionalShadowCamera(shadowCamera, light, nearSplit, farSplit, volume);
}

void View::PlaceDirectionalShadowCamera(Camera* shadowCamera, Light* light, float nearSplit, float farSplit,
    Polyhedron& volume)
{
    Node* shadowCameraNode = shadowCamera->GetNode();
    const Node* lightNode = light->GetNode();
    const Quaternion lightRotation = lightNode ? lightNode->GetWorldRotation() : Quaternion::IDENTITY;
    const float cameraFar = camera_->GetFarClip();
    const FocusParameters& focus = light->GetShadowFocus();

    // Behind the view as far as the view reaches, so that every caster in front of it is in front of this.
    const Vector3 cameraPosition = cameraNode_ ? cameraNode_->GetWorldPosition() : Vector3::ZERO;
    shadowCameraNode->SetTransform(cameraPosition - cameraFar * (lightRotation * Vector3::FORWARD), lightRotation);

    farSplit = Min(farSplit, cameraFar);
    if (focus.focus)
    {
        nearSplit = Max(minZ_, nearSplit);
        farSplit = Min(maxZ_, farSplit);
    }

    const Frustum splitFrustum = camera_->GetSplitFrustum(nearSplit, farSplit);
    volume.Define(splitFrustum);
    if (focus.focus)
    {
        // Only where lit geometry is can shadows be seen.
        BoundingBox litGeometryBox;
        const unsigned lightMask = light->GetLightMask();
        for (Drawable* drawable : geometries_)
        {
            if (drawable->GetType() != SKYBOX_TYPE && drawable->GetMinZ() <= farSplit &&
                drawable->GetMaxZ() >= nearSplit && (LightMaskOf(drawable) & lightMask))
                litGeometryBox.Merge(drawable->GetWorldBoundingBox());
        }
        if (litGeometryBox.defined)
        {
            volume.Clip(litGeometryBox);
            if (volume.Empty())
                volume.Define(splitFrustum);
        }
    }

    volume.Transform(shadowCamera->GetView());
    const BoundingBox box = focus.nonUniform ? BoundingBox(volume) : BoundingBox(Sphere(volume));

    shadowCamera->SetOrthographic(true);
    shadowCamera->SetAspectRatio(1.0f);
    shadowCamera->SetNearClip(0.0f);
    shadowCamera->SetFarClip(box.max.z);
    SnapDirectionalShadowCamera(shadowCamera, light, IntRect::ZERO, box);
}

void View::SnapDirectionalShadowCamera(Camera* shadowCamera, Light* light, const IntRect& shadowViewport,
    const BoundingBox& viewBox)
{
    Node* shadowCameraNode = shadowCamera->GetNode();
    const FocusParameters& focus = light->GetShadowFocus();
    const Vector2 center((viewBox.min.x + viewBox.max.x) * 0.5f, (viewBox.min.y + viewBox.max.y) * 0.5f);
    Vector2 size(viewBox.max.x - viewBox.min.x, viewBox.max.y - viewBox.min.y);

    if (focus.nonUniform)
    {
        size.x = QuantizeViewSize(size.x, focus);
        size.y = QuantizeViewSize(size.y, focus);
    }
    else if (focus.focus)
    {
        const float side = QuantizeViewSize(Max(size.x, size.y), focus);
        size = Vector2(side, side);
    }

    shadowCamera->SetOrthoSize(size);
    const Quaternion rotation = shadowCameraNode->GetWorldRotation();
    shadowCameraNode->Translate(rotation * Vector3(center.x, center.y, 0.0f), TS_WORLD);

    // Whole texels only, the two border texels excluded; a viewport of 2 texels or fewer has none to snap to.
    const int width = shadowViewport.Width();
    if (width > 2)
    {
        const Vector3 position = rotation.Inverse() * shadowCameraNode->GetWorldPosition();
        const Vector2 texel = size / (float)(width - 2);
        shadowCameraNode->Translate(rotation * Vector3(-fmodf(position.x, texel.x), -fmodf(position.y, texel.y), 0.0f),
            TS_WORLD);
    }
}

void View::FitShadowCamera(Camera* shadowCamera, Light* light, const IntRect& shadowViewport,
    const BoundingBox& casterBox)
{
    const int width = shadowViewport.Width();
    const LightType type = light->GetLightType();
    const FocusParameters& focus = light->GetShadowFocus();

    if (type == LIGHT_DIRECTIONAL)
    {
        const float orthoSize = shadowCamera->GetOrthoSize();
        const float halfHeight = orthoSize * 0.5f;
        const float halfWidth = shadowCamera->GetAspectRatio() * halfHeight;
        SnapDirectionalShadowCamera(shadowCamera, light, shadowViewport,
            BoundingBox(Vector3(-halfWidth, -halfHeight, 0.0f), Vector3(halfWidth, halfHeight, 0.0f)));
    }
    else if (type == LIGHT_SPOT && focus.focus && casterBox.defined)
    {
        // Zoom in on the casters when they fill only the middle of the cone.
        float viewSize =
            Max(Max(Abs(casterBox.min.x), Abs(casterBox.max.x)), Max(Abs(casterBox.min.y), Abs(casterBox.max.y)));
        const float invOrthoSize = 1.0f / shadowCamera->GetOrthoSize();
        const float step = focus.quantize * invOrthoSize;
        viewSize = Max(ceilf(viewSize / step) * step, focus.minView * invOrthoSize);
        if (viewSize < 1.0f)
            shadowCamera->SetZoom(1.0f / viewSize);
    }

    // A border of texels around the used area: filtering there would read the neighbouring split.
    if (shadowCamera->GetZoom() >= 1.0f && width > 3)
    {
        const float border = type == LIGHT_POINT ? 3.0f : 2.0f;
        shadowCamera->SetZoom(shadowCamera->GetZoom() * ((float)width - border) / (float)width);
    }
}

void View::CollectShadowCasters(LightQueryRecord& query, const PODVector<Drawable*>& drawables, unsigned splitIndex)
{
    Light* light = query.light;
    const LightType type = light->GetLightType();
    Camera* shadowCamera = query.shadowCameras[splitIndex];
    BoundingBox& casterBox = query.shadowCasterBox[splitIndex];
    casterBox.Clear();
    query.shadowCasterEnd[splitIndex] = query.shadowCasters.Size();

    const Matrix3x4& lightView = shadowCamera->GetView();
    const Matrix4& lightProjection = shadowCamera->GetProjection();
    const Frustum splitFrustum = type == LIGHT_DIRECTIONAL
        ? camera_->GetSplitFrustum(Max(minZ_, query.shadowNearSplits[splitIndex]),
              Min(maxZ_, query.shadowFarSplits[splitIndex]))
        : camera_->GetSplitFrustum(minZ_, maxZ_);
    const Frustum lightViewFrustum = splitFrustum.Transformed(lightView);
    const BoundingBox lightViewFrustumBox(lightViewFrustum);
    // A split of no depth sees nothing.
    if (lightViewFrustum.vertices[0] == lightViewFrustum.vertices[4])
        return;

    const Frustum& shadowCameraFrustum = shadowCamera->GetFrustum();
    const unsigned lightMask = light->GetLightMask();
    for (Drawable* drawable : drawables)
    {
        if (!drawable->GetCastShadows() || !(ShadowMaskOf(drawable) & lightMask))
            continue;
        if (type == LIGHT_POINT && shadowCameraFrustum.IsInsideFast(drawable->GetWorldBoundingBox()) == OUTSIDE)
            continue;

        float maxShadowDistance = drawable->GetShadowDistance();
        const float drawDistance = drawable->GetDrawDistance();
        if (drawDistance > 0.0f && (maxShadowDistance <= 0.0f || drawDistance < maxShadowDistance))
            maxShadowDistance = drawDistance;
        // Out of every view so far: its distance and batches are this view's to set. Several lights may reach
        // it at once from their work items; only the first updates it.
        if (!drawable->IsInView(frame_, true))
            drawable->UpdateBatchesOnce(frame_, batchUpdateKey_);
        if (maxShadowDistance > 0.0f && drawable->GetDistance() > maxShadowDistance)
            continue;

        const BoundingBox lightViewBox = drawable->GetWorldBoundingBox().Transformed(lightView);
        if (!CasterShadowVisible(drawable, lightViewBox, shadowCamera, lightViewFrustum, lightViewFrustumBox))
            continue;
        if (type == LIGHT_DIRECTIONAL)
            casterBox.Merge(lightViewBox);
        else
        {
            const Rect projected = lightViewBox.Projected(lightProjection);
            casterBox.Merge(BoundingBox(Vector3(projected.min.x, projected.min.y, 0.0f),
                Vector3(projected.max.x, projected.max.y, 0.0f)));
        }
        query.shadowCasters.Push(drawable);
    }

    query.shadowCasterEnd[splitIndex] = query.shadowCasters.Size();
}

bool View::CasterShadowVisible(Drawable* drawable, BoundingBox lightViewBox, Camera* shadowCamera,
    const Frustum& lightViewFrustum, const BoundingBox& lightViewFrustumBox)
{
    if (shadowCamera->IsOrthographic())
    {
        // The shadow reaches away from the light as far as the view does.
        lightViewBox.max.z = Max(lightViewBox.max.z, lightViewFrustumBox.max.z);
        return lightViewFrustum.IsInsideFast(lightViewBox) != OUTSIDE;
    }

    if (drawable->IsInView(frame_))
        return true;
    // Project the box away from the light to the shadow camera's far clip.
    const Vector3 center = lightViewBox.Center();
    const Vector3 direction = center.Normalized();
    const float farClip = shadowCamera->GetFarClip();
    const float distance = Clamp(center.Length(), M_EPSILON, farClip);
    const float scale = farClip / distance;
    const Vector3 halfSize = lightViewBox.Size() * scale * 0.5f;
    const Vector3 farCenter = farClip * direction;
    lightViewBox.Merge(BoundingBox(farCenter - halfSize, farCenter + halfSize));
    return lightViewFrustum.IsInsideFast(lightViewBox) != OUTSIDE;
}

IntRect View::ShadowMapRect(Light* light, unsigned split, Texture2D* shadowMap)
{
    if (!light || !shadowMap)
        return IntRect::ZERO;
    const int width = shadowMap->GetWidth();
    const int height = shadowMap->GetHeight();
    const int s = (int)split;

    switch (light->GetLightType())
    {
    case LIGHT_DIRECTIONAL:
    {
        const int numSplits = light->GetNumShadowSplits();
        if (numSplits == 1)
            return IntRect(0, 0, width, height);
        if (numSplits == 2)
            return IntRect(s * width / 2, 0, (s + 1) * width / 2, height);
        return IntRect((s % 2) * width / 2, (s / 2) * height / 2, (s % 2 + 1) * width / 2, (s / 2 + 1) * height / 2);
    }
    case LIGHT_SPOT:
        return IntRect(0, 0, width, height);
    case LIGHT_POINT:
        return IntRect((s % 2) * width / 2, (s / 2) * height / 3, (s % 2 + 1) * width / 2, (s / 2 + 1) * height / 3);
    }
    return IntRect::ZERO;
}

void View::SetupShadowSplits(const LightQueryRecord& query, LightBatchQueue& lightQueue)
{
    Light* light = query.light;
    Renderer* renderer = renderer_;
    unsigned numSplits = query.numSplits;
    lightQueue.shadowMap = nullptr;
    if (numSplits && renderer)
    {
        lightQueue.shadowMap = renderer->GetShadowMap(light, camera_, (unsigned)viewSize_.x, (unsigned)viewSize_.y);
        // Without a map the light is drawn unshadowed.
        if (!lightQueue.shadowMap)
            numSplits = 0;
    }
    lightQueue.shadowSplits.Resize(numSplits);

    const int maxSortedInstances = renderer ? renderer->GetMaxSortedInstances() : 0;
    // Biases that only push casters away from the light keep a caster's depth at or behind its box.
    const BiasParameters& bias = light->GetShadowBias();
    const bool shadowDepthChecked =
        bias.constantBias >= 0.0f && bias.slopeScaledBias >= 0.0f && light->GetShadowCascade().biasAutoAdjust >= 0.0f;
    for (unsigned i = 0; i < numSplits; ++i)
    {
        ShadowBatchQueue& split = lightQueue.shadowSplits[i];
        Camera* shadowCamera = query.shadowCameras[i];
        split.shadowCamera = shadowCamera;
        split.nearSplit = query.shadowNearSplits[i];
        split.farSplit = query.shadowFarSplits[i];
        split.shadowBatches.Clear(maxSortedInstances);
        split.shadowViewport = ShadowMapRect(light, i, lightQueue.shadowMap);
        FitShadowCamera(shadowCamera, light, split.shadowViewport, query.shadowCasterBox[i]);
        // Casters go into the map nearest the light first, so that those behind them fail the depth test early.
        const bool orthographic = shadowCamera->IsOrthographic();
        const Matrix3x4& lightView = shadowCamera->GetView();
        const Node* shadowCameraNode = shadowCamera->GetNode();
        const Vector3 lightPosition = shadowCameraNode ? shadowCameraNode->GetWorldPosition() : Vector3::ZERO;
        // About 64 steps of a 16-bit map: where a caster's depth may round to in front of its box.
        const float shadowDepthMargin = shadowCamera->GetFarClip() / 1024.0f;
        // A split without casters has nothing to leave out: its receivers need not be gathered.
        const bool hasCasters = query.shadowCasterBegin[i] < query.shadowCasterEnd[i];
        if (orthographic && hasCasters)
            FillShadowReceivers(split);

        for (unsigned j = query.shadowCasterBegin[i]; j < query.shadowCasterEnd[i]; ++j)
        {
            Drawable* caster = query.shadowCasters[j];
            // Casters no view has seen this frame still need their geometry for the shadow map.
            if (!caster->IsInView(frame_, true))
            {
                caster->MarkInView(frame_.frameNumber, nullptr);
                const UpdateGeometryType updateType = caster->GetUpdateGeometryType();
                if (updateType == UPDATE_GEOMETRY_MAIN_THREAD)
                    nonThreadedGeometries_.Push(caster);
                else if (updateType == UPDATE_GEOMETRY_WORKER_THREAD)
                    threadedGeometries_.Push(caster);
            }
            // A shadow that falls on nothing the split's receivers cover is left out of the map.
            if (orthographic &&
                !shadowReceivers_.MayShadow(caster->GetWorldBoundingBox().Transformed(lightView), shadowDepthChecked,
                    shadowDepthMargin))
                continue;

            Zone* zone = ZoneOf(caster);
            const Vector3 center = caster->GetWorldBoundingBox().Center();
            const float lightDistance = orthographic ? (lightView * center).z : (center - lightPosition).Length();
            const Vector<SourceBatch>& batches = caster->GetBatches();
            for (const SourceBatch& source : batches)
            {
                Technique* technique = SelectTechnique(caster, source.material);
                if (!source.geometry || !source.numWorldTransforms || !technique)
                    continue;
                Pass* pass = technique->GetSupportedPass(PASS_SHADOW);
                if (!pass)
                    continue;
                Batch batch(source);
                batch.pass = pass;
                batch.camera = shadowCamera;
                batch.zone = zone;
                batch.lightQueue = &lightQueue;
                batch.distance = lightDistance;
                QueueBatch(split.shadowBatches, batch, technique, true, true);
            }
        }
    }
}

void View::FillShadowReceivers(const ShadowBatchQueue& split)
{
    shadowReceivers_.Clear();
    Camera* shadowCamera = split.shadowCamera;
    const Matrix3x4& lightView = shadowCamera->GetView();
    // A little more than the split's depths: pixels pick their split by an interpolated depth. An orthographic
    // view's pixels measure depth from the near clip, not along the view's z: every geometry receives.
    const bool allDepths = camera_->IsOrthographic();
    const float slack = 0.001f * (split.farSplit - split.nearSplit) + M_EPSILON;
    const float nearSplit = split.nearSplit - slack;
    const float farSplit = split.farSplit + slack;
    for (Drawable* drawable : geometries_)
    {
        if (allDepths || (drawable->GetMinZ() <= farSplit && drawable->GetMaxZ() >= nearSplit))
            shadowReceivers_.AddReceiver(drawable->GetWorldBoundingBox().Transformed(lightView));
    }
    // A sample filters the texels up to two away from it; rasterised casters stay inside their boxes.
    const Matrix4& projection = shadowCamera->GetProjection();
    const float width = (float)Max(split.shadowViewport.Width(), 1);
    const float height = (float)Max(split.shadowViewport.Height(), 1);
    const float texelX = Abs(projection.m00) > M_EPSILON ? 2.0f / (Abs(projection.m00) * width) : M_INFINITY;
    const float texelY = Abs(projection.m11) > M_EPSILON ? 2.0f / (Abs(projection.m11) * height) : M_INFINITY;
    shadowReceivers_.Build(4.0f * Max(texelX, texelY));
}

void View::DrawShadowMap(const LightBatchQueue& lightQueue)
{
    Graphics* graphics = graphics_;
    Texture2D* shadowMap = lightQueue.shadowMap;
    if (!graphics || !shadowMap)
        return;

    graphics->SetTexture(TU_SHADOWMAP, nullptr);
    graphics->SetColorWrite(false);
    graphics->SetAntiAlias(true);
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetClipPlane(false, Plane(), Matrix3x4::IDENTITY, Matrix4::IDENTITY);
    graphics->SetStencilTest(false);
    Renderer::SetShadowMapTargets(graphics, shadowMap);
    if (!renderer_ || !renderer_->BeginShadowMapDraw(shadowMap))
        graphics->Clear(CLEAR_DEPTH);

    Light* light = lightQueue.light;
    const BiasParameters& bias = light->GetShadowBias();
    const unsigned numSplits = lightQueue.shadowSplits.Size();
    for (unsigned i = 0; i < numSplits; ++i)
    {
        const ShadowBatchQueue& split = lightQueue.shadowSplits[i];
        // Farther cascades cover more of the world per texel and need more bias.
        float multiplier = 1.0f;
        if (i > 0 && light->GetLightType() == LIGHT_DIRECTIONAL)
        {
            const float firstFar = lightQueue.shadowSplits[0].shadowCamera->GetFarClip();
            const float ratio = Max(split.shadowCamera->GetFarClip() / firstFar, 1.0f);
            multiplier = 1.0f + (ratio - 1.0f) * light->GetShadowCascade().biasAutoAdjust;
        }
        graphics->SetDepthBias(multiplier * bias.constantBias, multiplier * bias.slopeScaledBias);
        if (!split.shadowBatches.IsEmpty())
        {
            graphics->SetViewport(split.shadowViewport);
            split.shadowBatches.Draw(this, false, false, true);
        }
    }

    graphics->SetColorWrite(true);
    graphics->SetDepthBias(0.0f, 0.0f);
}

}
