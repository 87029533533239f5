// View: the lights that reach what is visible, their queues and their lit batches.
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

// Light examination and light queues.

namespace
{

/// Resize to the count, parking dropped elements with their memory in the spare list and taking them back
/// first, so that a varying number of lights allocates nothing once warm.
template <class T> void ResizeReusing(Vector<T>& vector, Vector<T>& spare, unsigned count)
{
    // Shrinking parks the tail from the back. For example, going from 5 to 3 pushes element 4 and
    // then element 3, so spare's back is element 3. Growing again takes element 3 first, and then
    // element 4.
    while (vector.Size() > count)
    {
        spare.Push(std::move(vector.Back()));
        vector.Pop();
    }
    while (vector.Size() < count)
    {
        // A new element is default-constructed only when no parked element is left to reuse.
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

// Sets the device state for one light volume batch. It leaves the state untouched when the batch
// has no light queue, the queue has no light, or there is no camera.
void View::PrepareLightVolumeState(Batch& batch)
{
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    Light* light = batch.lightQueue ? batch.lightQueue->light : nullptr;
    if (!light || !camera_)
        return;

    // Negative lights darken by subtracting their contribution instead of adding it.
    graphics->SetBlendMode(light->IsNegative() ? BLEND_SUBTRACT : BLEND_ADD);
    graphics->SetDepthBias(0.0f, 0.0f);
    // Volumes neither write depth nor carry a depth bias, so overlapping volumes each test against
    // the scene depth alone.
    graphics->SetDepthWrite(false);
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetClipPlane(false, Plane(), Matrix3x4::IDENTITY, Matrix4::IDENTITY);

    // A directional light covers the whole view. Its volume is drawn unculled and always passes
    // the depth test.
    if (light->GetLightType() == LIGHT_DIRECTIONAL)
    {
        // The quad follows the camera.
        light->GetVolumeTransform(camera_);
        graphics->SetCullMode(CULL_NONE);
        graphics->SetDepthTest(CMP_ALWAYS);
    }
    else
    {
        const Node* lightNode = light->GetNode();
        const Vector3 cameraPos = cameraNode_ ? cameraNode_->GetWorldPosition() : Vector3::ZERO;
        // The point light test uses a sphere 1.25 times the range. For example, with range 10 and
        // near clip 0.1, the back-face path is taken once the camera is within 0.2 of a sphere of
        // radius 12.5.
        const float distance = light->GetLightType() == LIGHT_SPOT
            ? light->GetFrustum().Distance(cameraPos)
            : Sphere(lightNode ? lightNode->GetWorldPosition() : Vector3::ZERO, light->GetRange() * 1.25f)
                  .Distance(cameraPos);
        // From inside the volume (or too near its faces for the near plane) its back faces light the pixels.
        if (distance < 2.0f * camera_->GetNearClip())
        {
            // Back faces that lie behind scene depth mark the lit pixels when the front faces are
            // clipped away.
            renderer->ApplyCullMode(CULL_CW, camera_);
            graphics->SetDepthTest(CMP_GREATER);
        }
        else
        {
            // From outside, front faces in front of scene depth mark the lit pixels.
            renderer->ApplyCullMode(CULL_CCW, camera_);
            graphics->SetDepthTest(CMP_LESSEQUAL);
        }
    }

    graphics->SetScissorTest(false, IntRect::ZERO);
    // Only pixels of geometry whose light mask shares a bit with the light's.
    if (noStencil_)
        graphics->SetStencilTest(false);
    else
        graphics->SetStencilTest(true, CMP_NOTEQUAL, OP_KEEP, OP_KEEP, OP_KEEP, 0, light->GetLightMask());
}

// Work queue entry point. aux_ carries the View and start_ carries one LightQueryRecord. The
// thread index selects that thread's scratch list, so concurrent items never share one.
void View::LightExamineWork(const WorkItem* item, unsigned threadIndex)
{
    View* view = static_cast<View*>(item->aux_);
    view->ExamineLight(*static_cast<LightQueryRecord*>(item->start_), threadIndex);
}

// Fills the record's lit geometry and, for shadowed lights, its casters and splits. Every early
// exit leaves numSplits at 0 and no casters.
void View::ExamineLight(LightQueryRecord& query, unsigned threadIndex)
{
    Light* light = query.light;
    const LightType type = light->GetLightType();
    const unsigned lightMask = light->GetLightMask();

    bool shadowed =
        drawShadows_ && light->GetCastShadows() && !light->GetPerVertex() && light->GetShadowIntensity() < 1.0f;
    const float shadowDistance = light->GetShadowDistance();
    // A shadow distance of 0 or less means no limit. For example, a light at distance 60 with
    // shadow distance 50 is drawn unshadowed.
    if (shadowDistance > 0.0f && light->GetDistance() > shadowDistance)
        shadowed = false;

    PODVector<Drawable*>& litGeometries = query.litGeometries;
    // Clear keeps the capacity that ProcessLights reserved.
    litGeometries.Clear();
    if (type == LIGHT_DIRECTIONAL)
    {
        // A directional light reaches everything visible, so only the light mask filters it.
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
        // The octree query also finds drawables outside the view, so only those in view this frame
        // are kept.
        for (Drawable* drawable : candidates)
        {
            if ((LightMaskOf(drawable) & lightMask) && drawable->IsInView(frame_))
                litGeometries.Push(drawable);
        }
    }

    // Casters are gathered only when the light lights something and may cast shadows.
    if (litGeometries.Empty() || !shadowed)
    {
        query.shadowCasters.Clear();
        query.numSplits = 0;
        return;
    }
    // Spot and point lights look for casters among what their own query found.
    ProcessShadowCasters(query, tempDrawables_[threadIndex], threadIndex);
}

// Examines every light, possibly on worker threads. It then builds one LightBatchQueue per light
// that is not per-vertex and has lit geometry, and adds the lit and volume batches.
void View::ProcessLights()
{
    BatchQueue* alphaQueue = GetBatchQueue(alphaPassName_);
    Renderer* renderer = renderer_;

    // Records are reused across frames, and each one gets this frame's light at the same index.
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
    // Threads are used only when the queue has workers and there is more than one light to split
    // among them.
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
        // Waits on the queue before the records are read below.
        queue->Complete(M_MAX_UNSIGNED);
    }
    else
    {
        for (LightQueryRecord& query : lightQueryResults_)
            ExamineLight(query, 0);
    }

    // Capacities are read after the work, so next frame pre-grows to them. For example, if one
    // light reached 300 drawables, every record reserves 300 next frame.
    for (const LightQueryRecord& query : lightQueryResults_)
        litGeometriesCapacity_ = Max(litGeometriesCapacity_, query.litGeometries.Capacity());
    for (const PODVector<Drawable*>& candidates : tempDrawables_)
        lightCandidatesCapacity_ = Max(lightCandidatesCapacity_, candidates.Capacity());

    // Queues are sized before any is handed out: lights and batches keep pointers to them.
    unsigned numLightQueues = 0;
    // This count uses the same conditions as the loop below, which skips empty records and
    // per-vertex lights. Because of that, queueIndex never passes numLightQueues.
    for (const LightQueryRecord& query : lightQueryResults_)
    {
        if (!query.light->GetPerVertex() && !query.litGeometries.Empty())
            ++numLightQueues;
    }
    ResizeReusing(lightQueues_, spareLightQueues_, numLightQueues);
    maxLightsDrawables_.Clear();
    // Without a renderer the queues are cleared with 0.
    const int maxSortedInstances = renderer ? renderer->GetMaxSortedInstances() : 0;

    unsigned queueIndex = 0;
    for (LightQueryRecord& query : lightQueryResults_)
    {
        if (query.litGeometries.Empty())
            continue;
        Light* light = query.light;
        if (light->GetPerVertex())
        {
            // Per-vertex lights get no queue or batches. They are handed to each drawable they
            // reach.
            for (Drawable* drawable : query.litGeometries)
                drawable->AddVertexLight(light);
            continue;
        }

        LightBatchQueue& lightQueue = lightQueues_[queueIndex++];
        // The light keeps a pointer to its queue so that the deferred pass further down can find
        // it from the drawable's light list.
        light->SetLightQueue(&lightQueue);
        lightQueue.light = light;
        lightQueue.litBaseBatches.Clear(maxSortedInstances);
        lightQueue.litBatches.Clear(maxSortedInstances);
        lightQueue.volumeBatches.Clear();
        lightQueue.vertexLights.Clear();
        // Before the lit batches: their shaders depend on whether the light got a shadow map.
        SetupShadowSplits(query, lightQueue);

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

        // A volume batch is made only for deferred rendering with a light volume command and a
        // renderer.
        if (deferred_ && lightVolumeCommand_ && renderer)
        {
            Batch volume;
            volume.geometry = renderer->GetLightGeometry(light);
            // The batch points at the light's own volume transform, not a copy kept in the batch.
            volume.worldTransform = &light->GetVolumeTransform(camera_);
            volume.numWorldTransforms = 1;
            volume.camera = camera_;
            volume.lightQueue = &lightQueue;
            volume.distance = light->GetDistance();
            volume.geometryType = GEOMETRY_STATIC;
            volume.isBase = false;
            // Shader names and defines come from the render path's light volume command.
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
            // Lights that have no queue are skipped.
            if (LightBatchQueue* lightQueue = light->GetLightQueue())
                AddLitBatches(drawable, *lightQueue, alphaQueue);
        }
    }
}

// Queues each drawable batch that has a usable technique and pass. A batch goes into the light's
// base or lit batch queue, or into the view's alpha queue for lit alpha passes.
void View::AddLitBatches(Drawable* drawable, LightBatchQueue& lightQueue, BatchQueue* alphaQueue)
{
    Light* light = lightQueue.light;
    Zone* zone = ZoneOf(drawable);
    Renderer* renderer = renderer_;

    // The lit base pass adds the ambient light once, so it suits only the first light of a surface whose
    // ambient is one colour.
    bool allowLitBase = useLitBase_ && !light->IsNegative() && light == drawable->GetFirstLight() &&
        drawable->GetVertexLights().Empty();
    // A gradient ambient whose start and end colours differ rules out the lit base pass.
    if (allowLitBase && zone && zone->GetAmbientGradient() &&
        zone->GetAmbientStartColor() != zone->GetAmbientEndColor())
        allowLitBase = false;

    const Vector<SourceBatch>& batches = drawable->GetBatches();
    for (unsigned i = 0; i < batches.Size(); ++i)
    {
        const SourceBatch& source = batches[i];
        Technique* technique = SelectTechnique(drawable, source.material);
        // Batches with no geometry, no world transforms or no technique are skipped.
        if (!source.geometry || !source.numWorldTransforms || !technique)
            continue;
        // Deferred geometry is lit by light volumes.
        if (gBufferPassName_ != StringHash() && technique->HasPass(gBufferPassName_))
            continue;

        Batch batch(source);
        batch.camera = camera_;
        batch.lightQueue = &lightQueue;
        batch.zone = zone;
        // Only the low 8 bits of the drawable's light mask are kept in the batch.
        batch.lightMask = (unsigned char)(LightMaskOf(drawable) & 0xffu);

        bool isLitAlpha = false;
        Pass* pass = nullptr;
        // Only the first 32 source batches may use the lit base pass; SetBasePass records which
        // batch took it.
        if (i < 32 && allowLitBase)
        {
            pass = technique->GetSupportedPass(litBasePassName_);
            if (pass)
            {
                batch.isBase = true;
                drawable->SetBasePass(i);
            }
        }
        // The passes are tried in order: lit base, then light, then lit alpha. A batch with none
        // of them is dropped.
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

        // Lit alpha batches go into the view's alpha queue rather than the light's queue. They are
        // dropped when that queue does not exist.
        if (batch.isBase)
            QueueBatch(lightQueue.litBaseBatches, batch, technique, true, true);
        else if (!isLitAlpha)
            QueueBatch(lightQueue.litBatches, batch, technique, true, true);
        else if (alphaQueue)
            QueueBatch(*alphaQueue, batch, technique, false, !(renderer && renderer->GetReuseShadowMaps()));
    }
}

}
