// View: batches of what is visible, their queues and vertex lights, sorting and the instancing buffer.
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

/// Run a work function as one item of the queue, or at once on the main thread without worker threads.
void RunWork(WorkQueue* queue, void (*function)(const WorkItem*, unsigned), void* start, void* end, void* aux)
{
    // Without a queue the function runs at once on the calling thread. With a queue the item is
    // only added, and the caller must wait for it, as SortQueuesAndUpdateGeometry does with
    // Complete at its end.
    if (queue)
    {
        SharedPtr<WorkItem> item = queue->GetFreeItem();
        // The highest priority, the same value SortQueuesAndUpdateGeometry passes to Complete when
        // it waits for these items.
        item->priority_ = M_MAX_UNSIGNED;
        item->workFunction_ = function;
        item->start_ = start;
        item->end_ = end;
        item->aux_ = aux;
        queue->AddWorkItem(item);
    }
    else
    {
        // The stack item lives only for this call. It carries the same start_, end_ and aux_ a
        // queued item would, and the function gets thread index 0, the main thread's.
        WorkItem item;
        item.start_ = start;
        item.end_ = end;
        item.aux_ = aux;
        function(&item, 0);
    }
}

}

void View::BuildBatches()
{
    // Both update lists are emptied even on the early return below, so Render finds nothing to
    // update when the view has no octree or camera.
    nonThreadedGeometries_.Clear();
    threadedGeometries_.Clear();
    if (!octree_ || !camera_)
        return;

    // Lights first: lit base batches set the base pass flags that keep a source batch from being drawn twice.
    ProcessLights();

    // Runs that checked what they walked sorted their geometries already; shadow casters out of view, added by the
    // lights, stay ahead of them.
    const bool sorted = walkChecks_;
    if (sorted)
    {
        for (unsigned i = 0; i < numWalkRuns_; ++i)
        {
            // Each run's list is in tree order and runs are appended run after run, so the joined
            // lists are in tree order as well.
            nonThreadedGeometries_.Push(walkRuns_[i].nonThreaded);
            threadedGeometries_.Push(walkRuns_[i].threaded);
        }
        // Without visible lights no geometry has vertex lights or lit base batches: only those with source batches
        // have anything to queue.
        if (lights_.Empty())
        {
            // This loop covers only the drawables each run marked as having source batches,
            // instead of every visible geometry.
            for (unsigned i = 0; i < numWalkRuns_; ++i)
            {
                for (Drawable* drawable : walkRuns_[i].batched)
                    QueueGeometryBatches(drawable);
            }
            return;
        }
    }

    // This loop runs when the walk did not check, or when there are visible lights. Only the
    // unchecked case fills the update lists here, and drawables whose update type is neither main
    // nor worker thread go into neither list.
    for (Drawable* drawable : geometries_)
    {
        if (!sorted)
        {
            const UpdateGeometryType updateType = drawable->GetUpdateGeometryType();
            if (updateType == UPDATE_GEOMETRY_MAIN_THREAD)
                nonThreadedGeometries_.Push(drawable);
            else if (updateType == UPDATE_GEOMETRY_WORKER_THREAD)
                threadedGeometries_.Push(drawable);
        }
        QueueGeometryBatches(drawable);
    }
}

void View::QueueGeometryBatches(Drawable* drawable)
{
    Zone* zone = ZoneOf(drawable);
    // The list is read through a reference, so the checks below see it as it is after
    // LimitVertexLights.
    const PODVector<Light*>& drawableVertexLights = drawable->GetVertexLights();
    if (!drawableVertexLights.Empty())
        drawable->LimitVertexLights();

    const Vector<SourceBatch>& batches = drawable->GetBatches();
    for (unsigned j = 0; j < batches.Size(); ++j)
    {
        const SourceBatch& source = batches[j];
        Material* material = source.material;
        // Only for views drawing to the back buffer, and once per material per frame. For example,
        // 50 drawables sharing a material in frame 7: the first queues its targets and stamps 7,
        // and the other 49 skip.
        if (!renderTarget_ && material && material->GetAuxViewFrameNumber() != frame_.frameNumber)
            QueueMaterialRenderTargets(material);

        Technique* technique = SelectTechnique(drawable, material);
        // A source batch with no geometry, no world transforms or no technique queues nothing in
        // any pass.
        if (!source.geometry || !source.numWorldTransforms || !technique)
            continue;

        Batch base(source);
        base.camera = camera_;
        base.zone = zone;
        base.isBase = true;
        // Only the low 8 bits fit the batch's mask. For example, a mask of 0x1ff becomes 0xff.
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
            // The scratch list is refilled for each batch and pass, and AcquireVertexLightQueue
            // sorts it in place. Batches with the same set of lights then reach the same queue,
            // whatever order the drawable lists them in.
            if (entry.vertexLights && !drawableVertexLights.Empty())
            {
                // Deferred opaque passes light only the lights marked per-vertex themselves.
                PODVector<Light*>& lights = vertexLightScratch_;
                lights.Clear();
                // Example: a deferred view and a drawable with per-vertex light A and light B. A
                // replace-blend pass gets only A, while an alpha-blended pass gets both.
                const bool onlyPerVertex = deferred_ && pass->GetBlendMode() == BLEND_REPLACE;
                for (Light* light : drawableVertexLights)
                {
                    if (!onlyPerVertex || light->GetPerVertex())
                        lights.Push(light);
                }
                if (!lights.Empty())
                    batch.lightQueue = AcquireVertexLightQueue(lights);
            }

            bool allowInstancing = entry.allowInstancing;
            // Example: a drawable with mask 0x0f in a zone whose mask is 0xff, in a pass that
            // marks the stencil, is queued without instancing. With mask 0xff it keeps the entry's
            // setting.
            if (entry.markToStencil && zone && batch.lightMask != (zone->GetLightMask() & 0xffu))
                allowInstancing = false;
            QueueBatch(*entry.batchQueue, batch, technique, allowInstancing, true);
        }
    }
}

// Nothing is queued once the renderer is gone. The view's minInstances_ is handed to the queue
// with every batch.
void View::QueueBatch(BatchQueue& queue, Batch& batch, Technique* technique, bool allowInstancing, bool allowShadows)
{
    if (Renderer* renderer = renderer_)
        queue.AddBatch(batch, renderer, technique, allowInstancing, allowShadows, minInstances_);
}

Technique* View::SelectTechnique(Drawable* drawable, Material* material) const
{
    // Without a material, the default material's first technique is used. It is null when the
    // renderer or the default material is gone, which makes the caller skip the batch.
    if (!material)
    {
        Renderer* renderer = renderer_;
        Material* defaultMaterial = renderer ? renderer->GetDefaultMaterial() : nullptr;
        return defaultMaterial ? defaultMaterial->GetTechnique(0) : nullptr;
    }

    const Vector<TechniqueEntry>& techniques = material->GetTechniques();
    if (techniques.Empty())
        return nullptr;
    // A single technique is returned without checking whether it is supported.
    if (techniques.Size() == 1)
        return techniques[0].technique;

    const float lodDistance = drawable->GetLodDistance();
    // Entries are tried in order. Example: entries (quality 2, distance 0) and (quality 0,
    // distance 0) at material quality 1 give the second. An entry with distance 100 is skipped for
    // a drawable whose LOD distance is 40.
    for (const TechniqueEntry& entry : techniques)
    {
        Technique* technique = entry.technique;
        if (technique && technique->IsSupported() && entry.qualityLevel <= materialQuality_ &&
            entry.lodDistance <= lodDistance)
            return technique;
    }
    // When no entry qualifies, the last one is used even if it is unsupported or null.
    return techniques.Back().technique;
}

void View::QueueMaterialRenderTargets(Material* material)
{
    const SharedPtr<Texture>* textures = material->GetTextures();
    const unsigned numUnits = material->GetNumUsedTextureUnits();
    for (unsigned i = 0; i < numUnits; ++i)
    {
        Texture* texture = textures[i];
        // Only render-target textures are considered. Types other than 2D and cube are passed
        // over.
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
    // The stamp is set even when nothing was queued, so QueueGeometryBatches does not look at this
    // material again this frame.
    material->SetAuxViewFrameNumber(frame_.frameNumber);
}

std::uint64_t View::VertexLightKey(const PODVector<Light*>& lights)
{
    // A sum of mixed addresses ignores the order; sets whose plain address sums agree still differ here, and
    // the lists themselves are compared on lookup.
    std::uint64_t key = 0;
    // Addition makes the key independent of order, and unsigned overflow wraps. An empty list
    // gives 0, and {A, B} and {B, A} give the same key. Each address is scrambled before it is
    // added.
    for (Light* light : lights)
    {
        std::uint64_t value = (std::uint64_t) reinterpret_cast<std::uintptr_t>(light);
        value ^= value >> 33;
        value *= 0xff51afd7ed558ccdull;
        value ^= value >> 33;
        value *= 0xc4ceb9fe1a85ec53ull;
        value ^= value >> 33;
        key += value;
    }
    return key;
}

LightBatchQueue* View::FindVertexLightQueue(const PODVector<Light*>& sortedLights, std::uint64_t& key) const
{
    // Lists of equal keys take the following free keys.
    key = VertexLightKey(sortedLights);
    // Linear probing from the list's key: a taken key holding a different list sends the search to
    // the next key. Example: X and Y both hash to k, and X sits at k. Y checks k, then k+1; if k+1
    // is free it returns null with key set to k+1 for the insert.
    for (;;)
    {
        HashMap<std::uint64_t, LightBatchQueue*>::ConstIterator it = vertexLightQueues_.Find(key);
        if (it == vertexLightQueues_.End())
            return nullptr;
        // The comparison is element by element, so it matches only lists sorted the same way, and
        // every stored list is sorted.
        if (it->second_->vertexLights == sortedLights)
            return it->second_;
        ++key;
    }
}

LightBatchQueue* View::AcquireVertexLightQueue(PODVector<Light*>& lights)
{
    // Sorting by address gives one order for every arrangement of the same set, which the
    // element-wise comparison in FindVertexLightQueue needs.
    std::sort(lights.Begin(), lights.End(), std::less<Light*>());
    std::uint64_t key = 0;
    if (LightBatchQueue* queue = FindVertexLightQueue(lights, key))
        return queue;

    // Queues are pooled with their lists' memory, so that warm frames allocate nothing.
    if (numVertexLightQueues_ == vertexLightQueuePool_.Size())
        vertexLightQueuePool_.Push(new LightBatchQueue());
    LightBatchQueue* queue = vertexLightQueuePool_[numVertexLightQueues_++];
    // A queue from the pool may hold last frame's light and shadow map, so both are cleared here.
    queue->light = nullptr;
    queue->shadowMap = nullptr;
    queue->vertexLights = lights;
    vertexLightQueues_.Insert(key, queue);
    return queue;
}

LightBatchQueue* View::GetVertexLightQueue(const PODVector<Light*>& lights)
{
    // The lookup sorts a member scratch copy, so the caller's list keeps its order.
    PODVector<Light*>& sorted = vertexLightLookupScratch_;
    sorted = lights;
    std::sort(sorted.Begin(), sorted.End(), std::less<Light*>());
    std::uint64_t key = 0;
    return FindVertexLightQueue(sorted, key);
}

Zone* View::ZoneOf(Drawable* drawable) const
{
    Zone* zone = drawable->GetZone();
    // The camera zone wins when it overrides or the drawable has no zone. The result is null only
    // when the camera zone is null too.
    return cameraZoneOverride_ || !zone ? cameraZone_ : zone;
}

unsigned View::LightMaskOf(Drawable* drawable) const
{
    const Zone* zone = ZoneOf(drawable);
    // With no zone at all, the drawable's mask is limited by DEFAULT_LIGHTMASK instead.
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
    // A centre outside the frustum makes either choice below temporary.
    const bool temporary = camera_->GetFrustum().IsInside(center) == OUTSIDE;
    const unsigned zoneMask = drawable->GetZoneMask();
    const unsigned viewMask = camera_->GetViewMask();

    Zone* current = drawable->GetZone();
    // The current zone is kept only if no visible zone can outrank it: its priority is at least
    // the highest visible priority, it still shares view and zone masks, and it holds the centre.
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
        // The strict comparison keeps the first zone found among equal priorities. When no zone
        // qualifies, the drawable's zone becomes null.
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
    // The pointer refers into the map's storage and stays valid only while batchQueues_ is not
    // changed.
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
    // Example: a perspective camera with far clip 1000 gets (0, 0, 0, 0.001). An orthographic one
    // gets the fixed (1, 0, 0.5, 0.5).
    graphics->SetShaderParameter(VSP_DEPTHMODE,
        orthographic ? Vector4(1.0f, 0.0f, 0.5f, 0.5f) : Vector4(0.0f, 0.0f, 0.0f, 1.0f / farClip));
    // Example: near 0.1 and far 100 give x of about 1.001 and y of about -0.001. The z and w
    // components select the orthographic or the perspective case.
    graphics->SetShaderParameter(PSP_DEPTHRECONSTRUCT,
        Vector4(farClip / (farClip - nearClip), -nearClip / (farClip - nearClip), orthographic ? 1.0f : 0.0f,
            orthographic ? 0.0f : 1.0f));

    Vector3 nearVector;
    Vector3 farVector;
    camera->GetFrustumSize(nearVector, farVector);
    // Only the far plane's size is sent; the near vector is not used.
    graphics->SetShaderParameter(VSP_FRUSTUMSIZE, farVector);

    if (setProjection)
    {
        // The device's constant depth bias is folded into the projection.
        Matrix4 projection = camera->GetProjection();
        // Adding w's row times 2b to z's row gives clip z + 2b·w, so after the divide by w every
        // depth moves by the same 2b.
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
    // Elapsed time is set only when the view has a scene.
    if (scene_)
    {
        graphics->SetShaderParameter(VSP_ELAPSEDTIME, scene_->GetElapsedTime());
        graphics->SetShaderParameter(PSP_ELAPSEDTIME, scene_->GetElapsedTime());
    }
}

void View::SetBufferParameters(const IntVector2& textureSize, const IntRect& rect)
{
    Graphics* graphics = graphics_;
    // Returns before dividing when either texture dimension is not positive.
    if (!graphics || textureSize.x <= 0 || textureSize.y <= 0)
        return;
    const float width = (float)textureSize.x;
    const float height = (float)textureSize.y;
    // Example: a 1920×1080 texture and rect (0, 0, 960, 540) give half sizes of 0.25 and offsets
    // (0.25, 0.75). That is the rect's centre in texture coordinates with y flipped.
    const float halfWidth = 0.5f * (float)rect.Width() / width;
    const float halfHeight = 0.5f * (float)rect.Height() / height;
    graphics->SetShaderParameter(VSP_GBUFFEROFFSETS,
        Vector4((float)rect.left / width + halfWidth, 1.0f - ((float)rect.top / height + halfHeight), halfWidth,
            halfHeight));
    graphics->SetShaderParameter(PSP_GBUFFERINVSIZE, Vector4(1.0f / width, 1.0f / height, 0.0f, 0.0f));
}

void View::SortQueuesAndUpdateGeometry()
{
    WorkQueue* queue = GetSubsystem<WorkQueue>();
    const unsigned numThreads = GetNumParallelItems(queue);
    // With one parallel item the queue is dropped, and RunWork then runs each item at once on this
    // thread.
    if (numThreads == 1)
        queue = nullptr;

    // A pass named by two commands has one queue: sort it once, as two items sorting it at once would race.
    sortedQueues_.Clear();
    const unsigned numCommands = renderPath_->GetNumCommands();
    for (unsigned i = 0; i < numCommands; ++i)
    {
        RenderPathCommand* command = renderPath_->GetCommand(i);
        if (command->type_ != CMD_SCENEPASS || !IsCommandNeeded(*command))
            continue;
        BatchQueue* passQueue = GetBatchQueue(StringHash(command->pass_));
        if (!passQueue || std::find(sortedQueues_.Begin(), sortedQueues_.End(), passQueue) != sortedQueues_.End())
            continue;
        sortedQueues_.Push(passQueue);
        // The sort direction travels in aux as a pointer-sized flag: nonzero means back to front.
        // The first needed command naming the pass decides it.
        RunWork(queue, SortPassQueueWork, passQueue, nullptr,
            reinterpret_cast<void*>((std::uintptr_t)(command->sortMode_ == SORT_BACKTOFRONT)));
    }

    for (LightBatchQueue& lightQueue : lightQueues_)
    {
        RunWork(queue, SortLightQueuesWork, &lightQueue, nullptr, nullptr);
        // A shadow sort item is added only for lights with shadow splits.
        if (!lightQueue.shadowSplits.Empty())
            RunWork(queue, SortShadowQueuesWork, &lightQueue, nullptr, nullptr);
    }

    // Drawables that now need the main thread leave their slot empty in the worker list.
    for (Drawable*& drawable : threadedGeometries_)
    {
        if (drawable->GetUpdateGeometryType() == UPDATE_GEOMETRY_MAIN_THREAD)
        {
            nonThreadedGeometries_.Push(drawable);
            // A nulled slot keeps the list's length and so the slices below. UpdateGeometryWork
            // skips nulls, and the nulls stay in the list afterwards.
            drawable = nullptr;
        }
    }
    const unsigned count = threadedGeometries_.Size();
    if (count)
    {
        Drawable** start = threadedGeometries_.Buffer();
        const WorkSlices slices(count, numThreads);
        for (unsigned i = 0; i < slices.numItems_; ++i)
            RunWork(queue, UpdateGeometryWork, start + slices.Begin(i), start + slices.End(i), this);
    }

    // The main thread's share runs while the workers sort and update. Without a queue, all items
    // have already finished at this point.
    for (Drawable* drawable : nonThreadedGeometries_)
        drawable->UpdateGeometry(frame_);

    // Waits for every item queued above before Render goes on to the instancing buffer and
    // drawing.
    if (queue)
        queue->Complete(M_MAX_UNSIGNED);
}

void View::SortPassQueueWork(const WorkItem* item, unsigned /*threadIndex*/)
{
    BatchQueue* queue = static_cast<BatchQueue*>(item->start_);
    if (item->aux_)
        queue->SortBackToFront();
    else
        queue->SortFrontToBack();
}

void View::SortLightQueuesWork(const WorkItem* item, unsigned /*threadIndex*/)
{
    LightBatchQueue* queue = static_cast<LightBatchQueue*>(item->start_);
    queue->litBaseBatches.SortFrontToBack();
    queue->litBatches.SortFrontToBack();
}

void View::SortShadowQueuesWork(const WorkItem* item, unsigned /*threadIndex*/)
{
    LightBatchQueue* queue = static_cast<LightBatchQueue*>(item->start_);
    for (ShadowBatchQueue& split : queue->shadowSplits)
        split.shadowBatches.SortFrontToBack();
}

void View::UpdateGeometryWork(const WorkItem* item, unsigned /*threadIndex*/)
{
    // The view is read through a const pointer, and only frame_ is taken from it.
    const View* view = static_cast<const View*>(item->aux_);
    Drawable** start = static_cast<Drawable**>(item->start_);
    Drawable** end = static_cast<Drawable**>(item->end_);
    for (Drawable** it = start; it != end; ++it)
    {
        if (*it)
            (*it)->UpdateGeometry(view->frame_);
    }
}

void View::FillInstancingBuffer()
{
    Renderer* renderer = renderer_;
    unsigned total = 0;
    // First pass: count the instances of every queue to size the buffer and the lock. The write
    // pass below visits the same queues in the same order.
    for (HashMap<StringHash, BatchQueue>::ConstIterator it = batchQueues_.Begin(); it != batchQueues_.End(); ++it)
        total += it->second_.CountInstances();
    for (const LightBatchQueue& lightQueue : lightQueues_)
    {
        for (const ShadowBatchQueue& split : lightQueue.shadowSplits)
            total += split.shadowBatches.CountInstances();
        total += lightQueue.litBaseBatches.CountInstances();
        total += lightQueue.litBatches.CountInstances();
    }
    // Nothing is written when there are no instances, when the renderer is gone, or when the
    // buffer cannot be resized.
    if (!total || !renderer || !renderer->ResizeInstancingBuffer(total))
        return;

    VertexBuffer* buffer = renderer->GetInstancingBuffer();
    void* data = buffer ? buffer->Lock(0, total, true) : nullptr;
    if (!data)
        return;
    // Each WriteTransforms call advances freeIndex past what it wrote, so each queue's transforms
    // follow the previous queue's in one block of total entries.
    unsigned freeIndex = 0;
    for (HashMap<StringHash, BatchQueue>::Iterator it = batchQueues_.Begin(); it != batchQueues_.End(); ++it)
        it->second_.WriteTransforms(data, freeIndex);
    for (LightBatchQueue& lightQueue : lightQueues_)
    {
        for (ShadowBatchQueue& split : lightQueue.shadowSplits)
            split.shadowBatches.WriteTransforms(data, freeIndex);
        lightQueue.litBaseBatches.WriteTransforms(data, freeIndex);
        lightQueue.litBatches.WriteTransforms(data, freeIndex);
    }
    buffer->Unlock();
}

}
