#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/RenderPassNames.h>
#include <Morvek/Foundation/ShaderParameterNames.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/RenderSurface.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/GraphicsDevice/TextureCube.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Renderer/RenderPath.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/Technique.h>
#include <Morvek/Renderer/View.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Scene/Scene.h>

#include <cmath>

namespace Morvek
{

namespace
{

/// Sky boxes are drawn at any depth and so stay out of the view's depth range.
const StringHash SKYBOX_TYPE("Skybox");

/// Per-vertex lights first, then ascending sort value (NaN last).
bool CompareLights(Light* lhs, Light* rhs)
{
    if (lhs->GetPerVertex() != rhs->GetPerVertex())
        return lhs->GetPerVertex();
    return FloatLess(lhs->GetSortValue(), rhs->GetSortValue());
}

/// Room for at least the count, never shrinking.
template <class T> void GrowCapacity(PODVector<T>& vector, unsigned count)
{
    if (vector.Capacity() < count)
        vector.Reserve(count);
}

/// Whether a colour is opaque black within 1e-6 per component.
bool IsBlack(const Color& color)
{
    return Abs(color.r) <= M_EPSILON && Abs(color.g) <= M_EPSILON && Abs(color.b) <= M_EPSILON &&
        Abs(color.a - 1.0f) <= M_EPSILON;
}

}

View::View(Context* context) : Object(context), graphics_(GetSubsystem<Graphics>()), renderer_(GetSubsystem<Renderer>())
{
    const WorkQueue* queue = GetSubsystem<WorkQueue>();
    const unsigned numThreads = (queue ? queue->GetNumThreads() : 0) + 1;
    tempDrawables_.Resize(numThreads);
    sceneResults_.Resize(numThreads);
}

View::~View() = default;

bool View::Define(RenderSurface* renderTarget, Viewport* viewport)
{
    renderPath_ = viewport ? viewport->GetRenderPath() : nullptr;
    if (!renderPath_)
        return false;

    hasScenePasses_ = false;
    lightVolumeCommand_ = nullptr;
    drawDebug_ = viewport->GetDrawDebug();
    scenePasses_.Clear();

    gBufferPassName_ = StringHash();
    basePassName_ = PASS_BASE;
    alphaPassName_ = PASS_ALPHA;
    lightPassName_ = PASS_LIGHT;
    litBasePassName_ = PASS_LITBASE;
    litAlphaPassName_ = PASS_LITALPHA;

    const unsigned numCommands = renderPath_->GetNumCommands();
    noStencil_ = false;
    for (unsigned i = 0; i < numCommands; ++i)
    {
        const RenderPathCommand* command = renderPath_->GetCommand(i);
        if (command->enabled_ && !command->depthStencilName_.Empty())
            noStencil_ = true;
    }

    for (unsigned i = 0; i < numCommands; ++i)
    {
        const RenderPathCommand* command = renderPath_->GetCommand(i);
        if (!command->enabled_)
            continue;
        if (command->type_ == CMD_SCENEPASS)
        {
            hasScenePasses_ = true;
            ScenePassEntry entry;
            entry.pass = StringHash(command->pass_);
            entry.allowInstancing = command->sortMode_ != SORT_BACKTOFRONT;
            entry.markToStencil = command->markToStencil_ && !noStencil_;
            entry.vertexLights = command->vertexLights_;

            if (!command->metadata_.Empty())
            {
                if (command->metadata_ == "gbuffer")
                    gBufferPassName_ = entry.pass;
                else if (command->metadata_ == "base" && command->pass_ != "base")
                {
                    basePassName_ = entry.pass;
                    litBasePassName_ = StringHash("lit" + command->pass_);
                }
                else if (command->metadata_ == "alpha" && command->pass_ != "alpha")
                {
                    alphaPassName_ = entry.pass;
                    litAlphaPassName_ = StringHash("lit" + command->pass_);
                }
            }

            // Queues persist from frame to frame; only their contents are cleared.
            HashMap<StringHash, BatchQueue>::Iterator it = batchQueues_.Find(entry.pass);
            if (it == batchQueues_.End())
                it = batchQueues_.Insert(entry.pass, BatchQueue());
            entry.batchQueue = &it->second_;
            scenePasses_.Push(entry);
        }
        else if (command->type_ == CMD_FORWARDLIGHTS && !command->pass_.Empty())
            lightPassName_ = StringHash(command->pass_);
    }

    scene_ = viewport->GetScene();
    camera_ = viewport->GetCamera();
    octree_ = nullptr;
    Renderer* renderer = renderer_;
    cameraZone_ = farClipZone_ = renderer ? renderer->GetDefaultZone() : nullptr;

    if (hasScenePasses_)
    {
        if (!scene_ || !camera_ || !camera_->IsEnabledEffective())
            return false;
        if (scene_->IsAsyncLoading() && scene_->GetAsyncLoadMode() != LOAD_RESOURCES_ONLY)
            return false;
        octree_ = scene_->GetComponent<Octree>();
        if (!octree_)
            return false;
        if (!camera_->IsProjectionValid())
            return false;
    }

    cameraNode_ = camera_ ? camera_->GetNode() : nullptr;
    renderTarget_ = renderTarget;

    deferred_ = false;
    deferredAmbient_ = false;
    useLitBase_ = false;
    for (unsigned i = 0; i < numCommands; ++i)
    {
        RenderPathCommand* command = renderPath_->GetCommand(i);
        if (!command->enabled_)
            continue;
        if (command->type_ == CMD_SCENEPASS && command->GetNumOutputs() >= 2)
        {
            for (unsigned j = 0; j < command->GetNumOutputs(); ++j)
            {
                if (command->GetOutputName(j).Compare("viewport", false) == 0)
                {
                    deferredAmbient_ = true;
                    break;
                }
            }
        }
        else if (command->type_ == CMD_LIGHTVOLUMES)
        {
            lightVolumeCommand_ = command;
            deferred_ = true;
        }
        else if (command->type_ == CMD_FORWARDLIGHTS)
            useLitBase_ = command->useLitBase_;
    }

    Graphics* graphics = graphics_;
    int width = 0;
    int height = 0;
    if (renderTarget)
    {
        width = renderTarget->GetWidth();
        height = renderTarget->GetHeight();
    }
    else if (graphics)
    {
        width = graphics->GetWidth();
        height = graphics->GetHeight();
    }

    const IntRect& rect = viewport->GetRect();
    if (rect != IntRect::ZERO)
    {
        viewRect_.left = Clamp(rect.left, 0, width - 1);
        viewRect_.top = Clamp(rect.top, 0, height - 1);
        viewRect_.right = Clamp(rect.right, viewRect_.left + 1, width);
        viewRect_.bottom = Clamp(rect.bottom, viewRect_.top + 1, height);
    }
    else
        viewRect_ = IntRect(0, 0, width, height);
    viewSize_ = viewRect_.Size();
    rtSize_ = IntVector2(width, height);

    // Render targets are addressed bottom up.
    if (renderTarget)
    {
        const int top = viewRect_.top;
        viewRect_.top = height - viewRect_.bottom;
        viewRect_.bottom = height - top;
    }

    if (renderer)
    {
        drawShadows_ = renderer->GetDrawShadows();
        materialQuality_ = renderer->GetMaterialQuality();
        maxOccluderTriangles_ = renderer->GetMaxOccluderTriangles();
        minInstances_ = renderer->GetMinInstances();
    }
    const unsigned overrideFlags = camera_ ? camera_->GetViewOverrideFlags() : VO_NONE;
    if (overrideFlags & VO_LOW_MATERIAL_QUALITY)
        materialQuality_ = QUALITY_LOW;
    if (overrideFlags & VO_DISABLE_SHADOWS)
        drawShadows_ = false;
    if (overrideFlags & VO_DISABLE_OCCLUSION)
        maxOccluderTriangles_ = 0;
    // A very tall view gains too little from occlusion for its cost.
    if (viewSize_.x * 4 < viewSize_.y)
        maxOccluderTriangles_ = 0;

    return true;
}

void View::FillUpdateEventData()
{
    using namespace BeginViewUpdate;
    updateEventData_[P_VIEW] = this;
    updateEventData_[P_SURFACE] = renderTarget_;
    updateEventData_[P_TEXTURE] = renderTarget_ ? renderTarget_->GetParentTexture() : nullptr;
    updateEventData_[P_SCENE] = scene_;
    updateEventData_[P_CAMERA] = camera_;
}

void View::Update(const FrameInfo& frame)
{
    frame_.frameNumber = frame.frameNumber;
    frame_.timeStep = frame.timeStep;
    frame_.viewSize = viewSize_;
    frame_.camera = camera_;

    Renderer* renderer = renderer_;
    FillUpdateEventData();
    if (renderer)
        renderer->SendEvent(E_BEGINVIEWUPDATE, updateEventData_);

    renderTargets_.Clear();
    geometries_.Clear();
    lights_.Clear();
    zones_.Clear();
    occluders_.Clear();
    vertexLightQueues_.Clear();
    const int maxSortedInstances = renderer ? renderer->GetMaxSortedInstances() : 0;
    for (HashMap<StringHash, BatchQueue>::Iterator it = batchQueues_.Begin(); it != batchQueues_.End(); ++it)
        it->second_.Clear(maxSortedInstances);

    if (!(hasScenePasses_ && (!camera_ || !octree_)))
    {
        if (camera_ && camera_->GetAutoAspectRatio())
            camera_->SetAspectRatioInternal((float)viewSize_.x / (float)viewSize_.y);
        FindVisible();
        BuildBatches();
    }

    if (renderer)
        renderer->SendEvent(E_ENDVIEWUPDATE, updateEventData_);
}

void View::FindVisible()
{
    if (!octree_ || !camera_)
        return;

    // Worker threads may have been created after this view.
    WorkQueue* queue = GetSubsystem<WorkQueue>();
    const unsigned numThreads = (queue ? queue->GetNumThreads() : 0) + 1;
    if (sceneResults_.Size() != numThreads)
    {
        tempDrawables_.Resize(numThreads);
        sceneResults_.Resize(numThreads);
    }

    // The camera's cached transforms are filled here on the main thread; the work items only read them.
    const Frustum& frustum = camera_->GetFrustum();
    camera_->GetView();
    camera_->GetProjection();

    const unsigned viewMask = camera_->GetViewMask();
    PODVector<Drawable*>& queryResult = tempDrawables_[0];
    {
        ZoneOccluderOctreeQuery query(queryResult, frustum, DRAWABLE_GEOMETRY | DRAWABLE_ZONE, viewMask);
        octree_->GetDrawables(query);
    }

    highestZonePriority_ = M_MIN_INT;
    int bestPriority = M_MIN_INT;
    const Vector3 cameraPos = cameraNode_ ? cameraNode_->GetWorldPosition() : Vector3::ZERO;
    for (Drawable* drawable : queryResult)
    {
        if (drawable->GetDrawableFlags() & DRAWABLE_ZONE)
        {
            Zone* zone = static_cast<Zone*>(drawable);
            zones_.Push(zone);
            const int priority = zone->GetPriority();
            if (priority > highestZonePriority_)
                highestZonePriority_ = priority;
            if (priority > bestPriority && zone->IsInside(cameraPos))
            {
                cameraZone_ = zone;
                bestPriority = priority;
            }
        }
        else
            occluders_.Push(drawable);
    }

    cameraZoneOverride_ = cameraZone_ && cameraZone_->GetOverride();
    if (!cameraZoneOverride_)
    {
        // Only the z component of the camera's direction reaches the far clip point.
        const Vector3 direction = cameraNode_ ? cameraNode_->GetWorldDirection() : Vector3::FORWARD;
        const Vector3 farClipPos = cameraPos + direction * Vector3(0.0f, 0.0f, camera_->GetFarClip());
        bestPriority = M_MIN_INT;
        for (Drawable* drawable : zones_)
        {
            Zone* zone = static_cast<Zone*>(drawable);
            const int priority = zone->GetPriority();
            if (priority > bestPriority && zone->IsInside(farClipPos))
            {
                farClipZone_ = zone;
                bestPriority = priority;
            }
        }
    }
    Renderer* renderer = renderer_;
    if (renderer && farClipZone_ == renderer->GetDefaultZone())
        farClipZone_ = cameraZone_;

    // Occluders are ranked and drawn into an occlusion buffer here once the renderer lends one; the main query
    // then becomes an occluded frustum query. Without a buffer it is the plain frustum query.
    occlusionBuffer_ = nullptr;
    {
        FrustumOctreeQuery query(queryResult, frustum, DRAWABLE_GEOMETRY | DRAWABLE_LIGHT, viewMask);
        octree_->GetDrawables(query);
    }

    // Any thread may run any slice, so each list gets room for the whole result: warm frames allocate nothing.
    PODVector<Drawable*>& drawables = tempDrawables_[0];
    const unsigned count = drawables.Size();
    for (ThreadVisibilityResult& result : sceneResults_)
    {
        result.geometries.Clear();
        result.lights.Clear();
        GrowCapacity(result.geometries, count);
        GrowCapacity(result.lights, count);
        result.minZ = M_INFINITY;
        result.maxZ = 0.0f;
    }
    GrowCapacity(geometries_, count);
    GrowCapacity(lights_, count);

    // Equal slices, the last taking the rest; the main thread takes part in completing them.
    if (queue && numThreads > 1)
    {
        const unsigned perItem = count / numThreads;
        Drawable** start = drawables.Buffer();
        Drawable** end = start + count;
        for (unsigned i = 0; i < numThreads; ++i)
        {
            Drawable** itemEnd = i == numThreads - 1 ? end : start + perItem;
            SharedPtr<WorkItem> item = queue->GetFreeItem();
            item->priority_ = M_MAX_UNSIGNED;
            item->workFunction_ = VisibilityWork;
            item->aux_ = this;
            item->start_ = start;
            item->end_ = itemEnd;
            queue->AddWorkItem(item);
            start = itemEnd;
        }
        queue->Complete(M_MAX_UNSIGNED);
    }
    else
    {
        WorkItem item;
        item.aux_ = this;
        item.start_ = drawables.Buffer();
        item.end_ = drawables.Buffer() + count;
        VisibilityWork(&item, 0);
    }

    if (sceneResults_.Size() == 1)
    {
        ThreadVisibilityResult& result = sceneResults_[0];
        geometries_.Swap(result.geometries);
        lights_.Swap(result.lights);
        minZ_ = result.minZ;
        maxZ_ = result.maxZ;
    }
    else
    {
        minZ_ = M_INFINITY;
        maxZ_ = 0.0f;
        for (const ThreadVisibilityResult& result : sceneResults_)
        {
            geometries_.Push(result.geometries);
            lights_.Push(result.lights);
            minZ_ = Min(minZ_, result.minZ);
            maxZ_ = Max(maxZ_, result.maxZ);
        }
    }
    if (minZ_ == M_INFINITY)
        minZ_ = 0.0f;

    for (Light* light : lights_)
    {
        const Node* lightNode = light->GetNode();
        light->SetIntensitySortValue(camera_->GetDistance(lightNode ? lightNode->GetWorldPosition() : Vector3::ZERO));
        light->SetLightQueue(nullptr);
    }
    Sort(lights_.Begin(), lights_.End(), CompareLights);
}

void View::VisibilityWork(const WorkItem* item, unsigned threadIndex)
{
    View* view = static_cast<View*>(item->aux_);
    Drawable** start = static_cast<Drawable**>(item->start_);
    Drawable** end = static_cast<Drawable**>(item->end_);
    const Camera* camera = view->camera_;
    const Matrix3x4& viewMatrix = camera->GetView();
    const Vector3 viewZ(viewMatrix.m20, viewMatrix.m21, viewMatrix.m22);
    const Vector3 absViewZ(Abs(viewZ.x), Abs(viewZ.y), Abs(viewZ.z));
    const float viewZOffset = viewMatrix.m23;
    const unsigned viewMask = camera->GetViewMask();
    const bool cameraZoneOverride = view->cameraZoneOverride_;
    ThreadVisibilityResult& result = view->sceneResults_[threadIndex];

    for (Drawable** it = start; it != end; ++it)
    {
        Drawable* drawable = *it;
        bool batchesUpdated = false;
        const float drawDistance = drawable->GetDrawDistance();
        if (drawDistance > 0.0f)
        {
            drawable->UpdateBatches(view->frame_);
            batchesUpdated = true;
            if (drawable->GetDistance() > drawDistance)
                continue;
        }
        // An occludee hidden behind the drawn occluders is skipped here once views use an occlusion buffer.
        if (!batchesUpdated)
            drawable->UpdateBatches(view->frame_);
        drawable->MarkInView(view->frame_);

        const unsigned char flags = drawable->GetDrawableFlags();
        if (flags & DRAWABLE_GEOMETRY)
        {
            if (!cameraZoneOverride)
            {
                const Zone* zone = drawable->GetZone();
                if (drawable->IsZoneDirty() || !zone || !(zone->GetViewMask() & viewMask))
                    view->AssignZone(drawable);
            }

            const BoundingBox& box = drawable->GetWorldBoundingBox();
            const Vector3 center = box.Center();
            const Vector3 edge = box.Size() * 0.5f;
            const float centerZ = viewZ.DotProduct(center) + viewZOffset;
            const float edgeZ = absViewZ.DotProduct(edge);
            const float minZ = centerZ - edgeZ;
            const float maxZ = centerZ + edgeZ;
            drawable->SetMinMaxZ(minZ, maxZ);
            drawable->ClearLights();
            if (drawable->GetType() != SKYBOX_TYPE)
            {
                result.minZ = Min(result.minZ, minZ);
                result.maxZ = Max(result.maxZ, maxZ);
            }
            result.geometries.Push(drawable);
        }
        else if (flags & DRAWABLE_LIGHT)
        {
            Light* light = static_cast<Light*>(drawable);
            if (!IsBlack(light->GetEffectiveColor()))
                result.lights.Push(light);
        }
    }
}

void View::BuildBatches()
{
    nonThreadedGeometries_.Clear();
    threadedGeometries_.Clear();
    if (!octree_ || !camera_)
        return;

    // Lights first: lit base batches set the base pass flags that keep a source batch from being drawn twice.
    ProcessLights();

    for (Drawable* drawable : geometries_)
    {
        const UpdateGeometryType updateType = drawable->GetUpdateGeometryType();
        if (updateType == UPDATE_GEOMETRY_MAIN_THREAD)
            nonThreadedGeometries_.Push(drawable);
        else if (updateType == UPDATE_GEOMETRY_WORKER_THREAD)
            threadedGeometries_.Push(drawable);

        Zone* zone = ZoneOf(drawable);
        const PODVector<Light*>& drawableVertexLights = drawable->GetVertexLights();
        if (!drawableVertexLights.Empty())
            drawable->LimitVertexLights();

        const Vector<SourceBatch>& batches = drawable->GetBatches();
        for (unsigned j = 0; j < batches.Size(); ++j)
        {
            const SourceBatch& source = batches[j];
            Material* material = source.material;
            if (!renderTarget_ && material && material->GetAuxViewFrameNumber() != frame_.frameNumber)
                QueueMaterialRenderTargets(material);

            Technique* technique = SelectTechnique(drawable, material);
            if (!source.geometry || !source.numWorldTransforms || !technique)
                continue;

            Batch base(source);
            base.camera = camera_;
            base.zone = zone;
            base.isBase = true;
            base.lightMask = (unsigned char)(LightMaskOf(drawable) & 0xffu);

            for (const ScenePassEntry& entry : scenePasses_)
            {
                Pass* pass = technique->GetSupportedPass(entry.pass);
                if (!pass)
                    continue;
                // A lit base pass already draws this source batch.
                if (entry.pass == basePassName_ && j < 32 && (drawable->GetBasePassFlags() & (1u << j)))
                    continue;

                Batch batch(base);
                batch.pass = pass;
                if (entry.vertexLights && !drawableVertexLights.Empty())
                {
                    // Deferred opaque passes light only the lights marked per-vertex themselves.
                    PODVector<Light*>& lights = vertexLightScratch_;
                    lights.Clear();
                    const bool onlyPerVertex = deferred_ && pass->GetBlendMode() == BLEND_REPLACE;
                    for (Light* light : drawableVertexLights)
                    {
                        if (!onlyPerVertex || light->GetPerVertex())
                            lights.Push(light);
                    }
                    if (!lights.Empty())
                    {
                        const std::uint64_t key = VertexLightKey(lights);
                        HashMap<std::uint64_t, LightBatchQueue>::Iterator it = vertexLightQueues_.Find(key);
                        if (it == vertexLightQueues_.End())
                        {
                            it = vertexLightQueues_.Insert(key, LightBatchQueue());
                            it->second_.vertexLights = lights;
                        }
                        batch.lightQueue = &it->second_;
                    }
                }

                bool allowInstancing = entry.allowInstancing;
                if (entry.markToStencil && zone && batch.lightMask != (zone->GetLightMask() & 0xffu))
                    allowInstancing = false;
                QueueBatch(*entry.batchQueue, batch, technique, allowInstancing, true);
            }
        }
    }
}

void View::QueueBatch(BatchQueue& queue, Batch& batch, Technique* technique, bool allowInstancing, bool allowShadows)
{
    if (Renderer* renderer = renderer_)
        queue.AddBatch(batch, renderer, technique, allowInstancing, allowShadows, minInstances_);
}

Technique* View::SelectTechnique(Drawable* drawable, Material* material) const
{
    if (!material)
    {
        Renderer* renderer = renderer_;
        Material* defaultMaterial = renderer ? renderer->GetDefaultMaterial() : nullptr;
        return defaultMaterial ? defaultMaterial->GetTechnique(0) : nullptr;
    }

    const Vector<TechniqueEntry>& techniques = material->GetTechniques();
    if (techniques.Empty())
        return nullptr;
    if (techniques.Size() == 1)
        return techniques[0].technique;

    const float lodDistance = drawable->GetLodDistance();
    for (const TechniqueEntry& entry : techniques)
    {
        Technique* technique = entry.technique;
        if (technique && technique->IsSupported() && entry.qualityLevel <= materialQuality_ &&
            entry.lodDistance <= lodDistance)
            return technique;
    }
    return techniques.Back().technique;
}

void View::QueueMaterialRenderTargets(Material* material)
{
    const SharedPtr<Texture>* textures = material->GetTextures();
    const unsigned numUnits = material->GetNumUsedTextureUnits();
    for (unsigned i = 0; i < numUnits; ++i)
    {
        Texture* texture = textures[i];
        if (!texture || texture->GetUsage() != TEXTURE_RENDERTARGET)
            continue;
        if (texture->GetType() == Texture2D::GetTypeStatic())
        {
            RenderSurface* surface = static_cast<Texture2D*>(texture)->GetRenderSurface();
            if (surface && surface->GetUpdateMode() == SURFACE_UPDATEVISIBLE)
                surface->QueueUpdate();
        }
        else if (texture->GetType() == TextureCube::GetTypeStatic())
        {
            for (unsigned face = 0; face < MAX_CUBEMAP_FACES; ++face)
            {
                RenderSurface* surface = static_cast<TextureCube*>(texture)->GetRenderSurface((CubeMapFace)face);
                if (surface && surface->GetUpdateMode() == SURFACE_UPDATEVISIBLE)
                    surface->QueueUpdate();
            }
        }
    }
    material->SetAuxViewFrameNumber(frame_.frameNumber);
}

std::uint64_t View::VertexLightKey(const PODVector<Light*>& lights)
{
    std::uint64_t key = 0;
    for (Light* light : lights)
        key += reinterpret_cast<std::uintptr_t>(light);
    return key;
}

LightBatchQueue* View::GetVertexLightQueue(std::uint64_t key)
{
    HashMap<std::uint64_t, LightBatchQueue>::Iterator it = vertexLightQueues_.Find(key);
    return it != vertexLightQueues_.End() ? &it->second_ : nullptr;
}

Zone* View::ZoneOf(Drawable* drawable) const
{
    Zone* zone = drawable->GetZone();
    return cameraZoneOverride_ || !zone ? cameraZone_ : zone;
}

unsigned View::LightMaskOf(Drawable* drawable) const
{
    const Zone* zone = ZoneOf(drawable);
    return drawable->GetLightMask() & (zone ? zone->GetLightMask() : DEFAULT_LIGHTMASK);
}

unsigned View::ShadowMaskOf(Drawable* drawable) const
{
    const Zone* zone = ZoneOf(drawable);
    return drawable->GetShadowMask() & (zone ? zone->GetShadowMask() : DEFAULT_SHADOWMASK);
}

void View::AssignZone(Drawable* drawable)
{
    const Vector3 center = drawable->GetWorldBoundingBox().Center();
    const bool temporary = camera_->GetFrustum().IsInside(center) == OUTSIDE;
    const unsigned zoneMask = drawable->GetZoneMask();
    const unsigned viewMask = camera_->GetViewMask();

    Zone* current = drawable->GetZone();
    if (current && (current->GetViewMask() & viewMask) && current->GetPriority() >= highestZonePriority_ &&
        (current->GetZoneMask() & zoneMask) && current->IsInside(center))
    {
        drawable->SetZone(current, temporary);
        return;
    }

    Zone* newZone = nullptr;
    int bestPriority = M_MIN_INT;
    for (Drawable* candidate : zones_)
    {
        Zone* zone = static_cast<Zone*>(candidate);
        const int priority = zone->GetPriority();
        if (priority > bestPriority && (zone->GetZoneMask() & zoneMask) && zone->IsInside(center))
        {
            newZone = zone;
            bestPriority = priority;
        }
    }
    drawable->SetZone(newZone, temporary);
}

BatchQueue* View::GetBatchQueue(StringHash pass)
{
    HashMap<StringHash, BatchQueue>::Iterator it = batchQueues_.Find(pass);
    return it != batchQueues_.End() ? &it->second_ : nullptr;
}

void View::SetCameraParameters(Camera* camera, bool setProjection)
{
    Graphics* graphics = graphics_;
    if (!camera || !graphics)
        return;

    const Matrix3x4 cameraEffectiveTransform = camera->GetEffectiveWorldTransform();
    graphics->SetShaderParameter(VSP_CAMERAPOS, cameraEffectiveTransform.Translation());
    graphics->SetShaderParameter(VSP_CAMERAROT, cameraEffectiveTransform.RotationMatrix());
    graphics->SetShaderParameter(PSP_CAMERAPOS, cameraEffectiveTransform.Translation());

    const float nearClip = camera->GetNearClip();
    const float farClip = camera->GetFarClip();
    graphics->SetShaderParameter(VSP_NEARCLIP, nearClip);
    graphics->SetShaderParameter(VSP_FARCLIP, farClip);
    graphics->SetShaderParameter(PSP_NEARCLIP, nearClip);
    graphics->SetShaderParameter(PSP_FARCLIP, farClip);

    const bool orthographic = camera->IsOrthographic();
    graphics->SetShaderParameter(VSP_DEPTHMODE,
        orthographic ? Vector4(1.0f, 0.0f, 0.5f, 0.5f) : Vector4(0.0f, 0.0f, 0.0f, 1.0f / farClip));
    graphics->SetShaderParameter(PSP_DEPTHRECONSTRUCT,
        Vector4(farClip / (farClip - nearClip), -nearClip / (farClip - nearClip), orthographic ? 1.0f : 0.0f,
            orthographic ? 0.0f : 1.0f));

    Vector3 nearVector;
    Vector3 farVector;
    camera->GetFrustumSize(nearVector, farVector);
    graphics->SetShaderParameter(VSP_FRUSTUMSIZE, farVector);

    if (setProjection)
    {
        // The device's constant depth bias is folded into the projection.
        Matrix4 projection = camera->GetProjection();
        const float constantBias = 2.0f * graphics->GetDepthConstantBias();
        projection.m22 += projection.m32 * constantBias;
        projection.m23 += projection.m33 * constantBias;
        graphics->SetShaderParameter(VSP_VIEWPROJ, projection * camera->GetView());
    }
}

void View::SetTimeParameters()
{
    Graphics* graphics = graphics_;
    if (!graphics)
        return;
    graphics->SetShaderParameter(VSP_DELTATIME, frame_.timeStep);
    graphics->SetShaderParameter(PSP_DELTATIME, frame_.timeStep);
    if (scene_)
    {
        graphics->SetShaderParameter(VSP_ELAPSEDTIME, scene_->GetElapsedTime());
        graphics->SetShaderParameter(PSP_ELAPSEDTIME, scene_->GetElapsedTime());
    }
}

void View::SetBufferParameters(const IntVector2& textureSize, const IntRect& rect)
{
    Graphics* graphics = graphics_;
    if (!graphics || textureSize.x <= 0 || textureSize.y <= 0)
        return;
    const float width = (float)textureSize.x;
    const float height = (float)textureSize.y;
    const float halfWidth = 0.5f * (float)rect.Width() / width;
    const float halfHeight = 0.5f * (float)rect.Height() / height;
    graphics->SetShaderParameter(VSP_GBUFFEROFFSETS,
        Vector4((float)rect.left / width + halfWidth, 1.0f - ((float)rect.top / height + halfHeight), halfWidth,
            halfHeight));
    graphics->SetShaderParameter(PSP_GBUFFERINVSIZE, Vector4(1.0f / width, 1.0f / height, 0.0f, 0.0f));
}

// Light examination and light queues.

namespace
{

/// Resize to the count, parking dropped elements with their memory in the spare list and taking them back
/// first, so that a varying number of lights allocates nothing once warm.
template <class T> void ResizeReusing(Vector<T>& vector, Vector<T>& spare, unsigned count)
{
    while (vector.Size() > count)
    {
        spare.Push(std::move(vector.Back()));
        vector.Pop();
    }
    while (vector.Size() < count)
    {
        if (spare.Empty())
            vector.Resize(vector.Size() + 1);
        else
        {
            vector.Push(std::move(spare.Back()));
            spare.Pop();
        }
    }
}

}

void View::LightExamineWork(const WorkItem* item, unsigned threadIndex)
{
    View* view = static_cast<View*>(item->aux_);
    view->ExamineLight(*static_cast<LightQueryRecord*>(item->start_), threadIndex);
}

void View::ExamineLight(LightQueryRecord& query, unsigned threadIndex)
{
    Light* light = query.light;
    const LightType type = light->GetLightType();
    const unsigned lightMask = light->GetLightMask();

    bool shadowed =
        drawShadows_ && light->GetCastShadows() && !light->GetPerVertex() && light->GetShadowIntensity() < 1.0f;
    const float shadowDistance = light->GetShadowDistance();
    if (shadowDistance > 0.0f && light->GetDistance() > shadowDistance)
        shadowed = false;

    PODVector<Drawable*>& litGeometries = query.litGeometries;
    litGeometries.Clear();
    if (type == LIGHT_DIRECTIONAL)
    {
        for (Drawable* drawable : geometries_)
        {
            if (LightMaskOf(drawable) & lightMask)
                litGeometries.Push(drawable);
        }
    }
    else
    {
        PODVector<Drawable*>& candidates = tempDrawables_[threadIndex];
        const unsigned viewMask = camera_->GetViewMask();
        if (type == LIGHT_SPOT)
        {
            FrustumOctreeQuery octreeQuery(candidates, light->GetFrustum(), DRAWABLE_GEOMETRY, viewMask);
            octree_->GetDrawables(octreeQuery);
        }
        else
        {
            const Node* lightNode = light->GetNode();
            const Vector3 position = lightNode ? lightNode->GetWorldPosition() : Vector3::ZERO;
            SphereOctreeQuery octreeQuery(candidates, Sphere(position, light->GetRange()), DRAWABLE_GEOMETRY, viewMask);
            octree_->GetDrawables(octreeQuery);
        }
        for (Drawable* drawable : candidates)
        {
            if ((LightMaskOf(drawable) & lightMask) && drawable->IsInView(frame_))
                litGeometries.Push(drawable);
        }
    }

    // Shadow cameras and their casters are placed here once shadow maps are drawn; until then a shadowed light
    // is lit without shadows.
    (void)shadowed;
    query.shadowCasters.Clear();
    query.numSplits = 0;
}

void View::ProcessLights()
{
    BatchQueue* alphaQueue = GetBatchQueue(alphaPassName_);
    Renderer* renderer = renderer_;

    const unsigned numLights = lights_.Size();
    ResizeReusing(lightQueryResults_, spareLightQueryResults_, numLights);
    for (unsigned i = 0; i < numLights; ++i)
        lightQueryResults_[i].light = lights_[i];

    // Any thread may examine any light and any record may hold any light: each gets room for the most any had,
    // so that warm frames allocate nothing.
    for (LightQueryRecord& query : lightQueryResults_)
        GrowCapacity(query.litGeometries, litGeometriesCapacity_);
    for (PODVector<Drawable*>& candidates : tempDrawables_)
        GrowCapacity(candidates, lightCandidatesCapacity_);

    WorkQueue* queue = GetSubsystem<WorkQueue>();
    if (queue && queue->GetNumThreads() && numLights > 1)
    {
        for (LightQueryRecord& query : lightQueryResults_)
        {
            SharedPtr<WorkItem> item = queue->GetFreeItem();
            item->priority_ = M_MAX_UNSIGNED;
            item->workFunction_ = LightExamineWork;
            item->aux_ = this;
            item->start_ = &query;
            queue->AddWorkItem(item);
        }
        queue->Complete(M_MAX_UNSIGNED);
    }
    else
    {
        for (LightQueryRecord& query : lightQueryResults_)
            ExamineLight(query, 0);
    }

    for (const LightQueryRecord& query : lightQueryResults_)
        litGeometriesCapacity_ = Max(litGeometriesCapacity_, query.litGeometries.Capacity());
    for (const PODVector<Drawable*>& candidates : tempDrawables_)
        lightCandidatesCapacity_ = Max(lightCandidatesCapacity_, candidates.Capacity());

    // Queues are sized before any is handed out: lights and batches keep pointers to them.
    unsigned numLightQueues = 0;
    for (const LightQueryRecord& query : lightQueryResults_)
    {
        if (!query.light->GetPerVertex() && !query.litGeometries.Empty())
            ++numLightQueues;
    }
    ResizeReusing(lightQueues_, spareLightQueues_, numLightQueues);
    maxLightsDrawables_.Clear();
    const int maxSortedInstances = renderer ? renderer->GetMaxSortedInstances() : 0;

    unsigned queueIndex = 0;
    for (LightQueryRecord& query : lightQueryResults_)
    {
        if (query.litGeometries.Empty())
            continue;
        Light* light = query.light;
        if (light->GetPerVertex())
        {
            for (Drawable* drawable : query.litGeometries)
                drawable->AddVertexLight(light);
            continue;
        }

        LightBatchQueue& lightQueue = lightQueues_[queueIndex++];
        light->SetLightQueue(&lightQueue);
        lightQueue.light = light;
        lightQueue.shadowMap = nullptr;
        lightQueue.litBaseBatches.Clear(maxSortedInstances);
        lightQueue.litBatches.Clear(maxSortedInstances);
        lightQueue.volumeBatches.Clear();
        lightQueue.vertexLights.Clear();
        // Shadow splits (map, cameras, caster batches) are filled here once shadow maps are drawn.
        lightQueue.shadowSplits.Clear();

        for (Drawable* drawable : query.litGeometries)
        {
            drawable->AddLight(light);
            // Listed once, with its first light.
            if (drawable->GetMaxLights())
            {
                if (drawable->GetLights().Size() == 1)
                    maxLightsDrawables_.Push(drawable);
            }
            else
                AddLitBatches(drawable, lightQueue, alphaQueue);
        }

        if (deferred_ && lightVolumeCommand_ && renderer)
        {
            Batch volume;
            volume.geometry = renderer->GetLightGeometry(light);
            volume.worldTransform = &light->GetVolumeTransform(camera_);
            volume.numWorldTransforms = 1;
            volume.camera = camera_;
            volume.lightQueue = &lightQueue;
            volume.distance = light->GetDistance();
            volume.geometryType = GEOMETRY_STATIC;
            volume.isBase = false;
            renderer->ChooseLightVolumeShaders(volume, lightVolumeCommand_->vertexShaderName_,
                lightVolumeCommand_->pixelShaderName_, lightVolumeCommand_->vertexShaderDefines_,
                lightVolumeCommand_->pixelShaderDefines_);
            lightQueue.volumeBatches.Push(volume);
        }
    }

    // Lights beyond a drawable's limit become its vertex lights; the rest get their lit batches now.
    for (Drawable* drawable : maxLightsDrawables_)
    {
        drawable->LimitLights();
        for (Light* light : drawable->GetLights())
        {
            if (LightBatchQueue* lightQueue = light->GetLightQueue())
                AddLitBatches(drawable, *lightQueue, alphaQueue);
        }
    }
}

void View::AddLitBatches(Drawable* drawable, LightBatchQueue& lightQueue, BatchQueue* alphaQueue)
{
    Light* light = lightQueue.light;
    Zone* zone = ZoneOf(drawable);
    Renderer* renderer = renderer_;

    // The lit base pass adds the ambient light once, so it suits only the first light of a surface whose
    // ambient is one colour.
    bool allowLitBase = useLitBase_ && !light->IsNegative() && light == drawable->GetFirstLight() &&
        drawable->GetVertexLights().Empty();
    if (allowLitBase && zone && zone->GetAmbientGradient() &&
        zone->GetAmbientStartColor() != zone->GetAmbientEndColor())
        allowLitBase = false;

    const Vector<SourceBatch>& batches = drawable->GetBatches();
    for (unsigned i = 0; i < batches.Size(); ++i)
    {
        const SourceBatch& source = batches[i];
        Technique* technique = SelectTechnique(drawable, source.material);
        if (!source.geometry || !source.numWorldTransforms || !technique)
            continue;
        // Deferred geometry is lit by light volumes.
        if (gBufferPassName_ != StringHash() && technique->HasPass(gBufferPassName_))
            continue;

        Batch batch(source);
        batch.camera = camera_;
        batch.lightQueue = &lightQueue;
        batch.zone = zone;
        batch.lightMask = (unsigned char)(LightMaskOf(drawable) & 0xffu);

        bool isLitAlpha = false;
        Pass* pass = nullptr;
        if (i < 32 && allowLitBase)
        {
            pass = technique->GetSupportedPass(litBasePassName_);
            if (pass)
            {
                batch.isBase = true;
                drawable->SetBasePass(i);
            }
        }
        if (!pass)
            pass = technique->GetSupportedPass(lightPassName_);
        if (!pass)
        {
            pass = technique->GetSupportedPass(litAlphaPassName_);
            isLitAlpha = pass != nullptr;
        }
        if (!pass)
            continue;
        batch.pass = pass;

        if (batch.isBase)
            QueueBatch(lightQueue.litBaseBatches, batch, technique, true, true);
        else if (!isLitAlpha)
            QueueBatch(lightQueue.litBatches, batch, technique, true, true);
        else if (alphaQueue)
            QueueBatch(*alphaQueue, batch, technique, false, !(renderer && renderer->GetReuseShadowMaps()));
    }
}

}
