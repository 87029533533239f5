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
#include <Morvek/Renderer/View.h>
#include <Morvek/Renderer/Viewport.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/UI/UI.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

namespace Morvek
{

namespace
{

/// Visibility slices per thread: more than one lets a thread that is free early take over work from one that is late
/// (a worker waking up, or a busy machine), while keeping the per-item cost small.
const unsigned VISIBILITY_SLICES_PER_THREAD = 4;
/// Runs of the octree walk per thread: finer than the slices of the checks, since runs that check what they find
/// carry most of the frame's work and their sizes follow the tree, not an even cut.
const unsigned VISIBILITY_RUNS_PER_THREAD = 8;
/// Smaller octrees are walked by the main thread alone: sharing the walk out would cost more than it saves.
const unsigned VISIBILITY_MIN_SPLIT_DRAWABLES = 512;

/// Sky boxes are drawn at any depth and so stay out of the view's depth range.
const StringHash SKYBOX_TYPE("Skybox");

/// Drawables ahead of the one being tested whose memory is asked for early.
const int VISIBILITY_PREFETCH_AHEAD = 8;

/// Ask for the read-mostly lines of a drawable, for the walk: the lines the checks write every frame are not read
/// there, and fetching them would take them from the core of the thread that checks the drawable.
inline void PrefetchDrawableReadFields(const Drawable* drawable)
{
    PrefetchLines(drawable, drawable->GetViewWrittenAddress());
}

/// A frustum query for geometries and lights that also collects, in a second list, what the zone and occluder query
/// finds (zones, and geometries marked as occluders): one walk of the octree for both.
class ZonesAndVisibleOctreeQuery : public FrustumOctreeQuery
{
public:
    ZonesAndVisibleOctreeQuery(PODVector<Drawable*>& result, PODVector<Drawable*>& zonesAndOccluders,
        const Frustum& frustum, unsigned viewMask) :
        FrustumOctreeQuery(result, frustum, DRAWABLE_GEOMETRY | DRAWABLE_LIGHT, viewMask),
        zonesAndOccluders_(zonesAndOccluders)
    {
    }

    void TestDrawables(Drawable** start, Drawable** end, bool inside) override
    {
        for (Drawable** it = start; it != end && it != start + VISIBILITY_PREFETCH_AHEAD; ++it)
            PrefetchDrawableReadFields(*it);
        for (Drawable** it = start; it != end; ++it)
        {
            if (end - it > VISIBILITY_PREFETCH_AHEAD)
                PrefetchDrawableReadFields(it[VISIBILITY_PREFETCH_AHEAD]);
            Drawable* drawable = *it;
            if (!(drawable->GetViewMask() & viewMask_))
                continue;
            const unsigned char flags = drawable->GetDrawableFlags();
            const bool visible = (flags & drawableFlags_) != 0;
            const bool zoneOrOccluder =
                flags == DRAWABLE_ZONE || (flags == DRAWABLE_GEOMETRY && drawable->IsOccluder());
            if ((!visible && !zoneOrOccluder) ||
                (!inside && frustum_.IsInsideFast(drawable->GetWorldBoundingBox()) == OUTSIDE))
                continue;
            if (zoneOrOccluder)
                zonesAndOccluders_.Push(drawable);
            if (visible)
                result_.Push(drawable);
        }
    }

private:
    PODVector<Drawable*>& zonesAndOccluders_;
};

/// The query of a visibility walk: without an occlusion buffer the one that also finds zones and occluders, with one
/// the main query that skips what the buffer hides.
class VisibilityWalkQuery
{
public:
    VisibilityWalkQuery(PODVector<Drawable*>& result, PODVector<Drawable*>& zonesAndOccluders, const Frustum& frustum,
        OcclusionBuffer* buffer, unsigned viewMask) :
        zoneQuery_(result, zonesAndOccluders, frustum, viewMask),
        occludedQuery_(result, frustum, buffer, DRAWABLE_GEOMETRY | DRAWABLE_LIGHT, viewMask)
    {
    }

    OctreeQuery& Get() { return occludedQuery_.buffer_ ? static_cast<OctreeQuery&>(occludedQuery_) : zoneQuery_; }

private:
    ZonesAndVisibleOctreeQuery zoneQuery_;
    OccludedFrustumOctreeQuery occludedQuery_;
};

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
    tempDrawables_.Resize(GetNumParallelItems(GetSubsystem<WorkQueue>()));
}

View::~View()
{
    for (LightBatchQueue* queue : vertexLightQueuePool_)
        delete queue;
}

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
    batchUpdateKey_ = NextBatchUpdateKey();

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
    numVertexLightQueues_ = 0;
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
    const unsigned numThreads = GetNumParallelItems(queue);
    if (tempDrawables_.Size() != numThreads)
        tempDrawables_.Resize(numThreads);

    // The camera's cached transforms are filled here on the main thread; the work items only read them.
    const Frustum& frustum = camera_->GetFrustum();
    camera_->GetView();
    camera_->GetProjection();

    // One walk finds the zones and occluders and what a plain frustum query would: without occluders to draw, the
    // main query's result is at hand already.
    PODVector<Drawable*>& queryResult = tempDrawables_[0];
    walkFrustum_ = &frustum;
    occlusionBuffer_ = nullptr;
    // Without zones in the tree and with occlusion out of the question, nothing the checks depend on waits for the
    // whole walk: each run checks what it found, while it is in its thread's cache, with no second pass.
    Renderer* renderer = renderer_;
    walkChecks_ = numThreads >= 2 && octree_->GetNumDrawables() >= VISIBILITY_MIN_SPLIT_DRAWABLES &&
        !octree_->GetNumZones() && !(maxOccluderTriangles_ > 0 && renderer);
    if (walkChecks_)
    {
        highestZonePriority_ = M_MIN_INT;
        cameraZoneOverride_ = cameraZone_ && cameraZone_->GetOverride();
    }
    WalkOctree(queue, numThreads, queryResult);

    highestZonePriority_ = M_MIN_INT;
    int bestPriority = M_MIN_INT;
    const Vector3 cameraPos = cameraNode_ ? cameraNode_->GetWorldPosition() : Vector3::ZERO;
    for (Drawable* drawable : zonesAndOccluders_)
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
    if (renderer && farClipZone_ == renderer->GetDefaultZone())
        farClipZone_ = cameraZone_;

    // The best occluders go into a borrowed occlusion buffer; the main query then skips what it hides.
    if (maxOccluderTriangles_ > 0 && renderer)
    {
        RankOccluders(occluders_, camera_);
        if (!occluders_.Empty())
        {
            occlusionBuffer_ = renderer->GetOcclusionBuffer(camera_);
            if (occlusionBuffer_)
                RenderOccluders(occlusionBuffer_, occluders_);
        }
    }
    if (occlusionBuffer_)
        WalkOctree(queue, numThreads, queryResult);

    if (!walkChecks_)
        CheckFound(queue, numThreads);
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

void View::CheckFound(WorkQueue* queue, unsigned numThreads)
{
    // Each slice writes what it finds over the start of its own range of the lists; the ranges are then closed up
    // in slice order, which keeps the query's order. Nothing is allocated once the lists have grown.
    PODVector<Drawable*>& drawables = tempDrawables_[0];
    const unsigned count = drawables.Size();
    geometries_.Resize(count);
    lights_.Resize(count);
    visibilitySlices_ = WorkSlices(count, numThreads * VISIBILITY_SLICES_PER_THREAD);
    sliceResults_.Resize(visibilitySlices_.numItems_);
    sliceDealer_.Run(queue, drawables.Buffer(), visibilitySlices_, VisibilityWork, this);

    unsigned numGeometries = 0;
    unsigned numLights = 0;
    minZ_ = M_INFINITY;
    maxZ_ = 0.0f;
    for (unsigned i = 0; i < visibilitySlices_.numItems_; ++i)
    {
        const unsigned begin = visibilitySlices_.Begin(i);
        JoinVisible(sliceResults_[i], geometries_.Buffer() + begin, lights_.Buffer() + begin, numGeometries, numLights);
    }
    geometries_.Resize(numGeometries);
    lights_.Resize(numLights);
}

void View::JoinVisible(const VisibilitySliceResult& result, Drawable* const* geometries, Light* const* lights,
    unsigned& numGeometries, unsigned& numLights)
{
    // The source may be the lists' own later range: a move, not a copy.
    if (result.numGeometries && geometries != geometries_.Buffer() + numGeometries)
        std::memmove(geometries_.Buffer() + numGeometries, geometries, result.numGeometries * sizeof(Drawable*));
    if (result.numLights && lights != lights_.Buffer() + numLights)
        std::memmove(lights_.Buffer() + numLights, lights, result.numLights * sizeof(Light*));
    numGeometries += result.numGeometries;
    numLights += result.numLights;
    minZ_ = Min(minZ_, result.minZ);
    maxZ_ = Max(maxZ_, result.maxZ);
}

void View::WalkOctree(WorkQueue* queue, unsigned numThreads, PODVector<Drawable*>& result)
{
    const Frustum& frustum = *walkFrustum_;
    const unsigned viewMask = camera_->GetViewMask();
    VisibilityWalkQuery walkQuery(result, zonesAndOccluders_, frustum, occlusionBuffer_, viewMask);
    OctreeQuery& query = walkQuery.Get();
    if (!occlusionBuffer_)
        zonesAndOccluders_.Clear();
    const unsigned numDrawables = octree_->GetNumDrawables();
    if (numThreads < 2 || numDrawables < VISIBILITY_MIN_SPLIT_DRAWABLES)
    {
        octree_->GetDrawables(query);
        return;
    }

    // The main thread tests the top of the tree until the subtrees left are small enough to share out well.
    const unsigned wantedRuns = numThreads * VISIBILITY_RUNS_PER_THREAD;
    // Parts no larger than a run: finer parts would even out the runs, but the workers wait while the main thread
    // tests the octants above them.
    octree_->SplitQuery(query, Max(numDrawables / wantedRuns, 1u), walkParts_);
    unsigned partDrawables = 0;
    for (const OctreeQueryPart& part : walkParts_)
        partDrawables += part.numDrawables_;

    // Consecutive parts make up runs, so that the joined results keep the tree order. A run ends where the parts so
    // far reach its share of the whole: a part larger than a run does not push the later runs back, and the threads'
    // shares of runs stay about equal.
    numWalkRuns_ = 0;
    unsigned runDrawables = 0;
    unsigned drawablesSoFar = 0;
    for (unsigned i = 0; i < walkParts_.Size(); ++i)
    {
        if (runDrawables == 0)
        {
            if (walkRuns_.Size() == numWalkRuns_)
                walkRuns_.Resize(numWalkRuns_ + 1);
            walkRuns_[numWalkRuns_].beginPart = i;
            ++numWalkRuns_;
        }
        runDrawables += walkParts_[i].numDrawables_;
        drawablesSoFar += walkParts_[i].numDrawables_;
        VisibilityWalkRun& run = walkRuns_[numWalkRuns_ - 1];
        run.endPart = i + 1;
        const unsigned runEnd = (unsigned)((std::uint64_t)partDrawables * numWalkRuns_ / wantedRuns);
        if (drawablesSoFar >= runEnd || i + 1 == walkParts_.Size())
        {
            GrowCapacity(run.found, runDrawables);
            if (walkChecks_)
            {
                GrowCapacity(run.lights, runDrawables);
                GrowCapacity(run.nonThreaded, runDrawables);
                GrowCapacity(run.threaded, runDrawables);
                GrowCapacity(run.batched, runDrawables);
            }
            runDrawables = 0;
        }
    }
    sliceDealer_.Run(queue, walkRuns_.Buffer(), WorkSlices(numWalkRuns_, numWalkRuns_), WalkOctreeWork, this);

    if (walkChecks_)
    {
        // The runs' visible geometries and lights, joined in tree order.
        unsigned numGeometries = 0;
        unsigned numLights = 0;
        for (unsigned i = 0; i < numWalkRuns_; ++i)
        {
            numGeometries += walkRuns_[i].checked.numGeometries;
            numLights += walkRuns_[i].checked.numLights;
        }
        geometries_.Resize(numGeometries);
        lights_.Resize(numLights);
        numGeometries = 0;
        numLights = 0;
        minZ_ = M_INFINITY;
        maxZ_ = 0.0f;
        for (unsigned i = 0; i < numWalkRuns_; ++i)
        {
            const VisibilityWalkRun& run = walkRuns_[i];
            JoinVisible(run.checked, run.found.Buffer(), run.lights.Buffer(), numGeometries, numLights);
            zonesAndOccluders_.Push(run.zonesAndOccluders);
        }
        return;
    }

    result.Clear();
    for (unsigned i = 0; i < numWalkRuns_; ++i)
    {
        result.Push(walkRuns_[i].found);
        if (!occlusionBuffer_)
            zonesAndOccluders_.Push(walkRuns_[i].zonesAndOccluders);
    }
}

void View::WalkOctreeWork(const WorkItem* item, unsigned /*threadIndex*/)
{
    View* view = static_cast<View*>(item->aux_);
    const Frustum& frustum = *view->walkFrustum_;
    const unsigned viewMask = view->camera_->GetViewMask();
    for (auto* run = static_cast<VisibilityWalkRun*>(item->start_); run != item->end_; ++run)
    {
        run->found.Clear();
        run->zonesAndOccluders.Clear();
        VisibilityWalkQuery walkQuery(run->found, run->zonesAndOccluders, frustum, view->occlusionBuffer_, viewMask);
        OctreeQuery& query = walkQuery.Get();
        for (unsigned i = run->beginPart; i < run->endPart; ++i)
            Octree::QueryPart(query, view->walkParts_[i]);
        if (view->walkChecks_)
        {
            // The lines just walked are still in this core's cache.
            Drawable** found = run->found.Buffer();
            run->lights.Resize(run->found.Size());
            view->CheckVisible(found, found + run->found.Size(), found, run->lights.Buffer(), run->checked);
            // What the batch building would ask of each geometry, asked while its lines are in this core's cache.
            run->nonThreaded.Clear();
            run->threaded.Clear();
            run->batched.Clear();
            for (unsigned i = 0; i < run->checked.numGeometries; ++i)
            {
                Drawable* drawable = found[i];
                const UpdateGeometryType updateType = drawable->GetUpdateGeometryType();
                if (updateType == UPDATE_GEOMETRY_MAIN_THREAD)
                    run->nonThreaded.Push(drawable);
                else if (updateType == UPDATE_GEOMETRY_WORKER_THREAD)
                    run->threaded.Push(drawable);
                if (!drawable->GetBatches().Empty())
                    run->batched.Push(drawable);
            }
        }
    }
}

void View::VisibilityWork(const WorkItem* item, unsigned /*threadIndex*/)
{
    View* view = static_cast<View*>(item->aux_);
    Drawable** start = static_cast<Drawable**>(item->start_);
    Drawable** end = static_cast<Drawable**>(item->end_);
    const unsigned first = (unsigned)(start - view->tempDrawables_[0].Buffer());
    // Found drawables go over the start of this slice's range of the view's lists: nothing here is written where
    // another slice writes.
    view->CheckVisible(start, end, view->geometries_.Buffer() + first, view->lights_.Buffer() + first,
        view->sliceResults_[view->visibilitySlices_.IndexOf(first)]);
}

void View::CheckVisible(Drawable** start, Drawable** end, Drawable** geometries, Light** lights,
    VisibilitySliceResult& result)
{
    const Camera* camera = camera_;
    const Matrix3x4& viewMatrix = camera->GetView();
    const Vector3 viewZ(viewMatrix.m20, viewMatrix.m21, viewMatrix.m22);
    const Vector3 absViewZ(Abs(viewZ.x), Abs(viewZ.y), Abs(viewZ.z));
    const float viewZOffset = viewMatrix.m23;
    const unsigned viewMask = camera->GetViewMask();
    const bool cameraZoneOverride = cameraZoneOverride_;
    const OcclusionBuffer* occlusionBuffer = occlusionBuffer_;
    const FrameInfo& frame = frame_;
    // Counted and bounded in locals, and written to the result once.
    unsigned numGeometries = 0;
    unsigned numLights = 0;
    float sliceMinZ = M_INFINITY;
    float sliceMaxZ = 0.0f;

    for (Drawable** it = start; it != end; ++it)
    {
        // Drawables first, then (their node pointers being at hand by then) the transform state of their nodes. Only
        // this slice's drawables: the lines of the next slice's belong to another thread.
        if (end - it > VISIBILITY_PREFETCH_AHEAD)
            PrefetchObject(it[VISIBILITY_PREFETCH_AHEAD]);
        if (end - it > VISIBILITY_PREFETCH_AHEAD / 2)
        {
            if (const Node* node = it[VISIBILITY_PREFETCH_AHEAD / 2]->GetNode())
                __builtin_prefetch(node->GetTransformStateAddress());
        }
        Drawable* drawable = *it;
        bool batchesUpdated = false;
        const float drawDistance = drawable->GetDrawDistance();
        if (drawDistance > 0.0f)
        {
            drawable->UpdateBatches(frame);
            batchesUpdated = true;
            if (drawable->GetDistance() > drawDistance)
                continue;
        }
        if (occlusionBuffer && drawable->IsOccludee() && !occlusionBuffer->IsVisible(drawable->GetWorldBoundingBox()))
            continue;
        if (!batchesUpdated)
            drawable->UpdateBatches(frame);
        drawable->MarkInView(frame);

        const unsigned char flags = drawable->GetDrawableFlags();
        if (flags & DRAWABLE_GEOMETRY)
        {
            if (!cameraZoneOverride)
            {
                const Zone* zone = drawable->GetZone();
                if (drawable->IsZoneDirty() || !zone || !(zone->GetViewMask() & viewMask))
                    AssignZone(drawable);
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
                sliceMinZ = Min(sliceMinZ, minZ);
                sliceMaxZ = Max(sliceMaxZ, maxZ);
            }
            geometries[numGeometries++] = drawable;
        }
        else if (flags & DRAWABLE_LIGHT)
        {
            Light* light = static_cast<Light*>(drawable);
            if (!IsBlack(light->GetEffectiveColor()))
                lights[numLights++] = light;
        }
    }

    result.numGeometries = numGeometries;
    result.numLights = numLights;
    result.minZ = sliceMinZ;
    result.maxZ = sliceMaxZ;
}

void View::RankOccluders(PODVector<Drawable*>& occluders, Camera* camera)
{
    Renderer* renderer = renderer_;
    const float threshold = renderer ? renderer->GetOccluderSizeThreshold() : 0.0f;
    const float halfViewSize = camera->GetHalfViewSize();
    const float invOrthoSize = 1.0f / camera->GetOrthoSize();
    const bool orthographic = camera->IsOrthographic();

    unsigned kept = 0;
    for (Drawable* occluder : occluders)
    {
        // A drawable seen by another camera this frame already has its batches for this frame.
        if (!occluder->IsInView(frame_, true))
            occluder->UpdateBatches(frame_);
        const float drawDistance = occluder->GetDrawDistance();
        const float distance = occluder->GetDistance();
        if (drawDistance > 0.0f && distance > drawDistance)
            continue;

        // Diagonal on screen, in halves of the view: small occluders hide too little for their triangles.
        const float diagonal = occluder->GetWorldBoundingBox().Size().Length();
        const float size = orthographic ? diagonal * invOrthoSize : diagonal * halfViewSize / distance;
        if (size < threshold)
            continue;
        occluder->SetSortValue((float)occluder->GetNumOccluderTriangles() / size);
        occluders[kept++] = occluder;
    }
    occluders.Resize(kept);
    // Cheap and large first.
    Sort(occluders.Begin(), occluders.End(), CompareDrawables);
}

void View::RenderOccluders(OcclusionBuffer* buffer, const PODVector<Drawable*>& occluders)
{
    buffer->SetMaxTriangles((unsigned)Max(maxOccluderTriangles_, 0));
    buffer->Clear();
    for (unsigned i = 0; i < occluders.Size(); ++i)
    {
        Drawable* occluder = occluders[i];
        // One already hidden by those drawn before adds nothing.
        if (i > 0 && !buffer->IsVisible(occluder->GetWorldBoundingBox()))
            continue;
        if (!occluder->DrawOcclusion(buffer))
            break;
    }
    buffer->BuildHierarchy();
}

void View::BuildBatches()
{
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
            nonThreadedGeometries_.Push(walkRuns_[i].nonThreaded);
            threadedGeometries_.Push(walkRuns_[i].threaded);
        }
        // Without visible lights no geometry has vertex lights or lit base batches: only those with source batches
        // have anything to queue.
        if (lights_.Empty())
        {
            for (unsigned i = 0; i < numWalkRuns_; ++i)
            {
                for (Drawable* drawable : walkRuns_[i].batched)
                    QueueGeometryBatches(drawable);
            }
            return;
        }
    }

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
                    batch.lightQueue = AcquireVertexLightQueue(lights);
            }

            bool allowInstancing = entry.allowInstancing;
            if (entry.markToStencil && zone && batch.lightMask != (zone->GetLightMask() & 0xffu))
                allowInstancing = false;
            QueueBatch(*entry.batchQueue, batch, technique, allowInstancing, true);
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
    // A sum of mixed addresses ignores the order; sets whose plain address sums agree still differ here, and
    // the lists themselves are compared on lookup.
    std::uint64_t key = 0;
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
    for (;;)
    {
        HashMap<std::uint64_t, LightBatchQueue*>::ConstIterator it = vertexLightQueues_.Find(key);
        if (it == vertexLightQueues_.End())
            return nullptr;
        if (it->second_->vertexLights == sortedLights)
            return it->second_;
        ++key;
    }
}

LightBatchQueue* View::AcquireVertexLightQueue(PODVector<Light*>& lights)
{
    std::sort(lights.Begin(), lights.End(), std::less<Light*>());
    std::uint64_t key = 0;
    if (LightBatchQueue* queue = FindVertexLightQueue(lights, key))
        return queue;

    // Queues are pooled with their lists' memory, so that warm frames allocate nothing.
    if (numVertexLightQueues_ == vertexLightQueuePool_.Size())
        vertexLightQueuePool_.Push(new LightBatchQueue());
    LightBatchQueue* queue = vertexLightQueuePool_[numVertexLightQueues_++];
    queue->light = nullptr;
    queue->shadowMap = nullptr;
    queue->vertexLights = lights;
    vertexLightQueues_.Insert(key, queue);
    return queue;
}

LightBatchQueue* View::GetVertexLightQueue(const PODVector<Light*>& lights)
{
    PODVector<Light*>& sorted = vertexLightLookupScratch_;
    sorted = lights;
    std::sort(sorted.Begin(), sorted.End(), std::less<Light*>());
    std::uint64_t key = 0;
    return FindVertexLightQueue(sorted, key);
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

void View::PrepareLightVolumeState(Batch& batch)
{
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    Light* light = batch.lightQueue ? batch.lightQueue->light : nullptr;
    if (!light || !camera_)
        return;

    graphics->SetBlendMode(light->IsNegative() ? BLEND_SUBTRACT : BLEND_ADD);
    graphics->SetDepthBias(0.0f, 0.0f);
    graphics->SetDepthWrite(false);
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetClipPlane(false, Plane(), Matrix3x4::IDENTITY, Matrix4::IDENTITY);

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
        const float distance = light->GetLightType() == LIGHT_SPOT
            ? light->GetFrustum().Distance(cameraPos)
            : Sphere(lightNode ? lightNode->GetWorldPosition() : Vector3::ZERO, light->GetRange() * 1.25f)
                  .Distance(cameraPos);
        // From inside the volume (or too near its faces for the near plane) its back faces light the pixels.
        if (distance < 2.0f * camera_->GetNearClip())
        {
            renderer->ApplyCullMode(CULL_CW, camera_);
            graphics->SetDepthTest(CMP_GREATER);
        }
        else
        {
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

    if (litGeometries.Empty() || !shadowed)
    {
        query.shadowCasters.Clear();
        query.numSplits = 0;
        return;
    }
    // Spot and point lights look for casters among what their own query found.
    ProcessShadowCasters(query, tempDrawables_[threadIndex], threadIndex);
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

// ---------------------------------------------------------------------------------------------------------------
// Rendering: the render path executor and the steps around it.

namespace
{

/// "viewport", whatever its case: the view's own picture in command outputs and textures.
bool IsViewportName(const String& name) { return name.Compare("viewport", false) == 0; }

/// The hash of name + suffix, without building the joined string.
StringHash SuffixedHash(const String& name, const char* suffix)
{
    unsigned hash = StringHash::Calculate(name.CString());
    for (; *suffix; ++suffix)
    {
        unsigned char c = (unsigned char)*suffix;
        if (c >= 'A' && c <= 'Z')
            c = (unsigned char)(c + 0x20);
        hash = SDBMHash(hash, c);
    }
    return StringHash(hash);
}

/// Run a work function as one item of the queue, or at once on the main thread without worker threads.
void RunWork(WorkQueue* queue, void (*function)(const WorkItem*, unsigned), void* start, void* end, void* aux)
{
    if (queue)
    {
        SharedPtr<WorkItem> item = queue->GetFreeItem();
        item->priority_ = M_MAX_UNSIGNED;
        item->workFunction_ = function;
        item->start_ = start;
        item->end_ = end;
        item->aux_ = aux;
        queue->AddWorkItem(item);
    }
    else
    {
        WorkItem item;
        item.start_ = start;
        item.end_ = end;
        item.aux_ = aux;
        function(&item, 0);
    }
}

const String COPY_SHADER_NAME("CopyFramebuffer");

}

void View::Render()
{
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    if (!graphics || !renderer || !renderPath_)
        return;
    if (hasScenePasses_ && (!octree_ || !camera_))
        return;

    SortQueuesAndUpdateGeometry();
    AcquireScreenBuffers();
    graphics->ClearParameterSources();
    if (renderer->GetDynamicInstancing())
        FillInstancingBuffer();

    if (camera_ && camera_->GetAutoAspectRatio())
        camera_->SetAspectRatioInternal((float)viewSize_.x / (float)viewSize_.y);
    // Render targets are read upside down compared to the back buffer.
    if (renderTarget_ && camera_)
        camera_->SetFlipVertical(true);

    // Point light shadows find their cube face and its place in the shadow map through these.
    if (renderer->GetDrawShadows())
    {
        graphics->SetTexture(TU_FACESELECT, renderer->GetFaceSelectCubeMap());
        graphics->SetTexture(TU_INDIRECTION, renderer->GetIndirectionCubeMap());
    }

    RunRenderPath();

    // Leave the device drawing into the picture for whatever draws on top (debug geometry).
    graphics->SetRenderTarget(0, currentRenderTarget_);
    for (unsigned i = 1; i < MAX_RENDERTARGETS; ++i)
        graphics->ResetRenderTarget(i);
    graphics->SetDepthStencil(DepthStencilFor(currentRenderTarget_));
    const IntVector2 targetSize = graphics->GetRenderTargetDimensions();
    graphics->SetViewport(
        currentRenderTarget_ == renderTarget_ ? viewRect_ : IntRect(0, 0, targetSize.x, targetSize.y));
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetClipPlane(false, Plane(), Matrix3x4::IDENTITY, Matrix4::IDENTITY);
    graphics->SetColorWrite(true);
    graphics->SetDepthBias(0.0f, 0.0f);
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);

    if (drawDebug_ && octree_ && camera_)
    {
        DebugRenderer* debug = octree_->GetNode() ? octree_->GetNode()->GetComponent<DebugRenderer>() : nullptr;
        if (debug && debug->IsEnabledEffective())
        {
            debug->SetView(camera_);
            debug->Render();
        }
    }

    if (camera_)
        camera_->SetFlipVertical(false);

    if (currentRenderTarget_ != renderTarget_)
        CopyToTarget(currentRenderTarget_ ? currentRenderTarget_->GetParentTexture() : nullptr, renderTarget_, true);

    // Idle time of the borrowed buffers counts from here: a frame slower than the expiry age must not lose the
    // buffers it has just drawn with (persistent ones would lose their contents).
    if (substituteRenderTarget_)
        substituteRenderTarget_->GetParentTexture()->ResetUseTimer();
    for (Texture2D* texture : viewportTextures_)
    {
        if (texture)
            texture->ResetUseTimer();
    }
    for (HashMap<StringHash, Texture2D*>::Iterator it = renderTargets_.Begin(); it != renderTargets_.End(); ++it)
        it->second_->ResetUseTimer();
    for (const DepthStencilEntry& entry : depthStencils_)
    {
        if (entry.surface)
            entry.surface->GetParentTexture()->ResetUseTimer();
    }

    scene_ = nullptr;
    camera_ = nullptr;
    cameraNode_ = nullptr;
    octree_ = nullptr;
    cameraZone_ = nullptr;
    farClipZone_ = nullptr;
    occlusionBuffer_ = nullptr;
    frame_.camera = nullptr;
}

void View::SortQueuesAndUpdateGeometry()
{
    WorkQueue* queue = GetSubsystem<WorkQueue>();
    const unsigned numThreads = GetNumParallelItems(queue);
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
        RunWork(queue, SortPassQueueWork, passQueue, nullptr,
            reinterpret_cast<void*>((std::uintptr_t)(command->sortMode_ == SORT_BACKTOFRONT)));
    }

    for (LightBatchQueue& lightQueue : lightQueues_)
    {
        RunWork(queue, SortLightQueuesWork, &lightQueue, nullptr, nullptr);
        if (!lightQueue.shadowSplits.Empty())
            RunWork(queue, SortShadowQueuesWork, &lightQueue, nullptr, nullptr);
    }

    // Drawables that now need the main thread leave their slot empty in the worker list.
    for (Drawable*& drawable : threadedGeometries_)
    {
        if (drawable->GetUpdateGeometryType() == UPDATE_GEOMETRY_MAIN_THREAD)
        {
            nonThreadedGeometries_.Push(drawable);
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

    for (Drawable* drawable : nonThreadedGeometries_)
        drawable->UpdateGeometry(frame_);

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
    for (HashMap<StringHash, BatchQueue>::ConstIterator it = batchQueues_.Begin(); it != batchQueues_.End(); ++it)
        total += it->second_.CountInstances();
    for (const LightBatchQueue& lightQueue : lightQueues_)
    {
        for (const ShadowBatchQueue& split : lightQueue.shadowSplits)
            total += split.shadowBatches.CountInstances();
        total += lightQueue.litBaseBatches.CountInstances();
        total += lightQueue.litBatches.CountInstances();
    }
    if (!total || !renderer || !renderer->ResizeInstancingBuffer(total))
        return;

    VertexBuffer* buffer = renderer->GetInstancingBuffer();
    void* data = buffer ? buffer->Lock(0, total, true) : nullptr;
    if (!data)
        return;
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

void View::AcquireScreenBuffers()
{
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    Texture* destination = renderTarget_ ? renderTarget_->GetParentTexture() : nullptr;
    const unsigned numCommands = renderPath_->GetNumCommands();

    depthStencils_.Clear();
    bool needSubstitute = false;
    unsigned numViewportTextures = 0;
    if (deferred_ && !renderTarget_)
        needSubstitute = true;
    else if (deferredAmbient_ && destination && destination->GetFormat() != Graphics::GetRGBAFormat())
        needSubstitute = true;

    // A custom depth-stencil cannot be paired with the back buffer.
    if (!renderTarget_ && !needSubstitute)
    {
        for (unsigned i = 0; i < numCommands && !needSubstitute; ++i)
        {
            const RenderPathCommand& command = *renderPath_->GetCommand(i);
            if (IsCommandNeeded(command) && !command.depthStencilName_.Empty() &&
                IsViewportName(command.GetOutputName(0)))
                needSubstitute = true;
        }
    }
    if (deferred_ && !renderTarget_ && graphics->GetMultiSample() > 1)
        needSubstitute = true;

    // A view smaller than its target cannot share a depth-stencil of the target's size with other targets.
    if (viewSize_.x < rtSize_.x || viewSize_.y < rtSize_.y)
    {
        if (deferred_)
            needSubstitute = true;
        for (unsigned i = 0; i < numCommands && !needSubstitute; ++i)
        {
            const RenderPathCommand& command = *renderPath_->GetCommand(i);
            if (!IsCommandNeeded(command))
                continue;
            if (!command.depthStencilName_.Empty())
                needSubstitute = true;
            else if (command.GetNumOutputs() >= 2)
            {
                for (unsigned j = 0; j < command.GetNumOutputs(); ++j)
                {
                    if (IsViewportName(command.GetOutputName(j)))
                        needSubstitute = true;
                }
            }
        }
    }

    unsigned format = destination ? destination->GetFormat() : Graphics::GetRGBFormat();
    if (renderer->GetHDRRendering())
    {
        format = Graphics::GetRGBAFloat16Format();
        needSubstitute = true;
    }
    else if (deferred_)
        format = Graphics::GetRGBAFormat();

    bool hasViewportRead = false;
    bool hasPingpong = false;
    for (unsigned i = 0; i < numCommands; ++i)
    {
        const RenderPathCommand& command = *renderPath_->GetCommand(i);
        if (!IsCommandNeeded(command))
            continue;
        if (ReadsViewport(command))
            hasViewportRead = true;
        if (!hasPingpong && StartsPingPong(i))
            hasPingpong = true;
    }

    if (hasViewportRead)
    {
        numViewportTextures = 1;
        if (destination && destination->GetType() == TextureCube::GetTypeStatic())
            needSubstitute = true;
        if (renderTarget_ && (renderTarget_->GetWidth() > viewSize_.x || renderTarget_->GetHeight() > viewSize_.y))
            needSubstitute = true;
        if (hasPingpong)
            numViewportTextures = needSubstitute ? 1 : 2;
    }

    const bool sRGB = destination ? destination->GetSRGB() : graphics->GetSRGB();
    substituteRenderTarget_ = nullptr;
    if (needSubstitute)
    {
        Texture2D* buffer = renderer->GetScreenBuffer(viewSize_.x, viewSize_.y, format, true, sRGB);
        substituteRenderTarget_ = buffer ? buffer->GetRenderSurface() : nullptr;
    }
    for (unsigned i = 0; i < 2; ++i)
    {
        viewportTextures_[i] =
            i < numViewportTextures ? renderer->GetScreenBuffer(viewSize_.x, viewSize_.y, format, true, sRGB) : nullptr;
    }
    if (numViewportTextures == 1 && substituteRenderTarget_)
        viewportTextures_[1] = static_cast<Texture2D*>(substituteRenderTarget_->GetParentTexture());

    renderTargets_.Clear();
    for (const RenderTargetInfo& info : renderPath_->renderTargets_)
    {
        if (!info.enabled_)
            continue;
        float width = info.size_.x;
        float height = info.size_.y;
        if (info.sizeMode_ == SIZE_VIEWPORTDIVISOR)
        {
            width = (float)viewSize_.x / Max(width, M_EPSILON);
            height = (float)viewSize_.y / Max(height, M_EPSILON);
        }
        else if (info.sizeMode_ == SIZE_VIEWPORTMULTIPLIER)
        {
            width *= (float)viewSize_.x;
            height *= (float)viewSize_.y;
        }
        // Out-of-range sizes saturate here; the renderer clamps them to what a texture can have.
        const int intWidth = (int)Clamp(width + 0.5f, 0.0f, (float)M_MAX_INT / 2.0f);
        const int intHeight = (int)Clamp(height + 0.5f, 0.0f, (float)M_MAX_INT / 2.0f);
        const StringHash nameHash(info.name_);
        const unsigned persistentKey =
            info.persistent_ ? (unsigned)(reinterpret_cast<std::uintptr_t>(this) + nameHash.Value()) : 0u;
        Texture2D* buffer =
            renderer->GetScreenBuffer(intWidth, intHeight, info.format_, info.filtered_, info.sRGB_, persistentKey);
        if (buffer)
            renderTargets_[nameHash] = buffer;
    }
}

Texture2D* View::GetRenderTargetBuffer(StringHash name) const
{
    HashMap<StringHash, Texture2D*>::ConstIterator it = renderTargets_.Find(name);
    return it != renderTargets_.End() ? it->second_ : nullptr;
}

void View::RunRenderPath()
{
    currentRenderTarget_ = substituteRenderTarget_ ? substituteRenderTarget_ : renderTarget_;
    currentViewportTexture_ = nullptr;

    // Maps that are not shared between lights are all drawn before anything else; shared ones just before
    // their light.
    Renderer* renderer = renderer_;
    if (renderer && !renderer->GetReuseShadowMaps() && renderer->GetDrawShadows())
    {
        for (const LightBatchQueue& lightQueue : lightQueues_)
        {
            if (lightQueue.shadowMap)
                DrawShadowMap(lightQueue);
        }
    }

    const unsigned numCommands = renderPath_->GetNumCommands();
    unsigned lastIndex = 0;
    for (unsigned i = 0; i < numCommands; ++i)
    {
        if (IsCommandNeeded(*renderPath_->GetCommand(i)))
            lastIndex = i;
    }

    bool viewportModified = false;
    bool pingPonging = false;
    for (unsigned i = 0; i < numCommands; ++i)
    {
        RenderPathCommand& command = *renderPath_->GetCommand(i);
        if (!IsCommandNeeded(command))
            continue;

        const bool read = ReadsViewport(command);
        const bool write = WritesViewport(command);
        const bool begin = StartsPingPong(i);

        // The command samples the picture drawn so far: make it available as a texture.
        if (read && viewportModified)
        {
            if (currentRenderTarget_ && currentRenderTarget_ == substituteRenderTarget_ && begin)
                pingPonging = true;
            if (pingPonging)
            {
                viewportTextures_[1] = viewportTextures_[0];
                viewportTextures_[0] = static_cast<Texture2D*>(currentRenderTarget_->GetParentTexture());
                currentViewportTexture_ = viewportTextures_[0];
                viewportModified = false;
            }
            else if (currentRenderTarget_)
            {
                if (write)
                {
                    CopyToTarget(currentRenderTarget_->GetParentTexture(),
                        viewportTextures_[0] ? viewportTextures_[0]->GetRenderSurface() : nullptr, false);
                    currentViewportTexture_ = viewportTextures_[0];
                    viewportModified = false;
                }
                else
                    currentViewportTexture_ = currentRenderTarget_->GetParentTexture();
            }
            else
            {
                Graphics* graphics = graphics_;
                graphics->ResolveToTexture(viewportTextures_[0], viewRect_);
                currentViewportTexture_ = viewportTextures_[0];
                viewportModified = false;
            }
        }

        if (begin)
            pingPonging = true;

        if (write)
        {
            if (pingPonging)
            {
                if (i == lastIndex && command.type_ == CMD_QUAD && renderTarget_)
                    currentRenderTarget_ = renderTarget_;
                else
                    currentRenderTarget_ = viewportTextures_[1] ? viewportTextures_[1]->GetRenderSurface() : nullptr;
            }
            else
                currentRenderTarget_ = substituteRenderTarget_ ? substituteRenderTarget_ : renderTarget_;
        }

        switch (command.type_)
        {
        case CMD_CLEAR:
            RunClearCommand(command);
            break;
        case CMD_SCENEPASS:
            RunScenePassCommand(command);
            break;
        case CMD_QUAD:
            RunQuadCommand(command);
            break;
        case CMD_FORWARDLIGHTS:
            RunForwardLightsCommand(command);
            break;
        case CMD_LIGHTVOLUMES:
            RunLightVolumesCommand(command);
            break;
        case CMD_RENDERUI:
            RunRenderUICommand(command);
            break;
        default:
            break;
        }

        if (write)
            viewportModified = true;
    }
}

void View::RunClearCommand(RenderPathCommand& command)
{
    Graphics* graphics = graphics_;
    Color color = command.clearColor_;
    if (command.useFogColor_)
    {
        Renderer* renderer = renderer_;
        const Zone* zone = farClipZone_ ? farClipZone_ : renderer->GetDefaultZone();
        color = zone->GetFogColor();
    }
    BindCommandOutputs(command);
    graphics->Clear(command.clearFlags_, color, command.clearDepth_, command.clearStencil_);
}

void View::SetSceneDrawState()
{
    Graphics* graphics = graphics_;
    graphics->SetAntiAlias(true);
    if (!camera_)
        return;
    graphics->SetFillMode(camera_->GetFillMode());
    graphics->SetClipPlane(camera_->GetUseClipping(), camera_->GetClipPlane(), camera_->GetView(),
        camera_->GetProjection());
}

void View::RunScenePassCommand(RenderPathCommand& command)
{
    BatchQueue* queue = GetBatchQueue(StringHash(command.pass_));
    if (!queue || queue->IsEmpty())
        return;
    BindCommandOutputs(command);
    const bool allowDepthWrite = BindCommandTextures(command);
    SetSceneDrawState();
    queue->Draw(this, command.markToStencil_ && !noStencil_, false, allowDepthWrite, true);
}

void View::RunQuadCommand(RenderPathCommand& command)
{
    BindCommandOutputs(command);
    BindCommandTextures(command);
    DrawCommandQuad(command);
}

void View::RunForwardLightsCommand(RenderPathCommand& command)
{
    if (lightQueues_.Empty())
        return;
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    BindCommandOutputs(command);
    for (LightBatchQueue& queue : lightQueues_)
    {
        DrawSharedShadowMap(queue, command);
        const bool allowDepthWrite = BindCommandTextures(command);
        SetSceneDrawState();
        queue.litBaseBatches.Draw(this, false, false, allowDepthWrite, true);
        if (!queue.litBatches.IsEmpty())
        {
            // Only the pixels the light can reach are drawn.
            renderer->ScissorToLight(queue.light, camera_);
            if (!noStencil_)
                renderer->StencilMarkLight(queue.light, camera_);
            queue.litBatches.Draw(this, false, true, allowDepthWrite, true);
        }
    }
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);
}

void View::RunLightVolumesCommand(RenderPathCommand& command)
{
    if (lightQueues_.Empty())
        return;
    Graphics* graphics = graphics_;
    BindCommandOutputs(command);
    for (LightBatchQueue& queue : lightQueues_)
    {
        DrawSharedShadowMap(queue, command);
        BindCommandTextures(command);
        for (Batch& volume : queue.volumeBatches)
        {
            PrepareLightVolumeState(volume);
            volume.Draw(this, false);
        }
    }
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);
}

void View::DrawSharedShadowMap(const LightBatchQueue& queue, RenderPathCommand& command)
{
    // A reused map holds only this light's shadows from here until the next light draws into it.
    if (!queue.shadowMap || !renderer_->GetReuseShadowMaps() || !renderer_->GetDrawShadows())
        return;
    DrawShadowMap(queue);
    BindCommandOutputs(command);
}

void View::RunRenderUICommand(RenderPathCommand& command)
{
    BindCommandOutputs(command);
    // The engine's own call later in the frame then draws nothing more.
    if (UI* ui = GetSubsystem<UI>())
        ui->Render(false);
}

void View::BindCommandOutputs(RenderPathCommand& command)
{
    Graphics* graphics = graphics_;
    bool colorWrite = true;
    bool customDepth = false;
    const unsigned numOutputs = Min(command.GetNumOutputs(), MAX_RENDERTARGETS);
    for (unsigned i = 0; i < numOutputs; ++i)
    {
        const String& name = command.GetOutputName(i);
        if (IsViewportName(name))
        {
            graphics->SetRenderTarget(i, currentRenderTarget_);
            continue;
        }
        Texture2D* buffer = GetRenderTargetBuffer(StringHash(name));
        if (!buffer)
        {
            graphics->ResetRenderTarget(i);
            continue;
        }
        const unsigned format = buffer->GetFormat();
        if (i == 0 && numOutputs == 1 &&
            (format == Graphics::GetReadableDepthFormat() || format == Graphics::GetDepthStencilFormat()))
        {
            // A depth-only output: written through the depth buffer, with no colour target.
            colorWrite = false;
            customDepth = true;
            graphics->ResetRenderTarget(0);
            graphics->SetDepthStencil(buffer->GetRenderSurface());
        }
        else
            graphics->SetRenderTarget(i, buffer->GetRenderSurface());
    }
    for (unsigned i = numOutputs; i < MAX_RENDERTARGETS; ++i)
        graphics->ResetRenderTarget(i);

    if (!command.depthStencilName_.Empty())
    {
        if (Texture2D* buffer = GetRenderTargetBuffer(StringHash(command.depthStencilName_)))
        {
            graphics->SetDepthStencil(buffer->GetRenderSurface());
            customDepth = true;
        }
    }

    RenderSurface* target = graphics->GetRenderTarget(0);
    if (!customDepth)
        graphics->SetDepthStencil(DepthStencilFor(target));
    const IntVector2 size = graphics->GetRenderTargetDimensions();
    graphics->SetViewport(target == renderTarget_ ? viewRect_ : IntRect(0, 0, size.x, size.y));
    graphics->SetColorWrite(colorWrite);
}

bool View::BindCommandTextures(RenderPathCommand& command)
{
    Graphics* graphics = graphics_;
    bool allowDepthWrite = true;
    for (unsigned unit = 0; unit < MAX_TEXTURE_UNITS; ++unit)
    {
        String& name = command.textureNames_[unit];
        if (name.Empty())
            continue;
        if (IsViewportName(name))
        {
            graphics->SetTexture(unit, currentViewportTexture_);
            continue;
        }
        if (Texture2D* buffer = GetRenderTargetBuffer(StringHash(name)))
        {
            graphics->SetTexture(unit, buffer);
            const RenderSurface* depthStencil = graphics->GetDepthStencil();
            if (depthStencil && depthStencil->GetParentTexture() == buffer)
                allowDepthWrite = false;
            continue;
        }

        ResourceCache* cache = GetSubsystem<ResourceCache>();
        StringHash type = Texture2D::GetTypeStatic();
        if (name.EndsWith(".xml", false))
            type = unit == TU_VOLUMEMAP ? Texture3D::GetTypeStatic() : TextureCube::GetTypeStatic();
        Texture* texture = cache ? static_cast<Texture*>(cache->GetResource(type, name)) : nullptr;
        if (texture)
            graphics->SetTexture(unit, texture);
        else
            name.Clear();
    }
    return allowDepthWrite;
}

void View::DrawCommandQuad(RenderPathCommand& command)
{
    Graphics* graphics = graphics_;
    if (command.vertexShaderName_.Empty() || command.pixelShaderName_.Empty())
        return;
    ShaderVariation* vs = graphics->GetShader(VS, command.vertexShaderName_, command.vertexShaderDefines_);
    if (!vs)
        command.vertexShaderName_.Clear();
    ShaderVariation* ps = graphics->GetShader(PS, command.pixelShaderName_, command.pixelShaderDefines_);
    if (!ps)
        command.pixelShaderName_.Clear();
    if (!vs || !ps)
        return;
    graphics->SetShaders(vs, ps);

    for (HashMap<StringHash, Variant>::ConstIterator it = command.shaderParameters_.Begin();
         it != command.shaderParameters_.End(); ++it)
        graphics->SetShaderParameter(it->first_, it->second_);

    SetTimeParameters();
    SetCameraParameters(camera_, false);
    const IntVector2 viewportSize = graphics->GetViewport().Size();
    SetBufferParameters(viewportSize, IntRect(0, 0, viewportSize.x, viewportSize.y));

    for (const RenderTargetInfo& info : renderPath_->renderTargets_)
    {
        if (!info.enabled_)
            continue;
        const Texture2D* buffer = GetRenderTargetBuffer(StringHash(info.name_));
        if (!buffer)
            continue;
        graphics->SetShaderParameter(SuffixedHash(info.name_, "InvSize"),
            Vector2(1.0f / (float)buffer->GetWidth(), 1.0f / (float)buffer->GetHeight()));
        graphics->SetShaderParameter(SuffixedHash(info.name_, "Offsets"), Vector2::ZERO);
    }

    graphics->SetBlendMode(BLEND_REPLACE);
    graphics->SetDepthTest(CMP_ALWAYS);
    graphics->SetDepthWrite(false);
    graphics->SetAntiAlias(false);
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetClipPlane(false, Plane(), Matrix3x4::IDENTITY, Matrix4::IDENTITY);
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);
    DrawScreenQuad(false);
}

bool View::IsCommandNeeded(const RenderPathCommand& command)
{
    if (!command.enabled_ || !command.GetNumOutputs())
        return false;
    if (command.type_ == CMD_SCENEPASS)
    {
        const BatchQueue* queue = GetBatchQueue(StringHash(command.pass_));
        return queue && !queue->IsEmpty();
    }
    return true;
}

bool View::ReadsViewport(const RenderPathCommand& command)
{
    for (const String& name : command.textureNames_)
    {
        if (IsViewportName(name))
            return true;
    }
    return false;
}

bool View::WritesViewport(const RenderPathCommand& command)
{
    for (unsigned i = 0; i < command.GetNumOutputs(); ++i)
    {
        if (IsViewportName(command.GetOutputName(i)))
            return true;
    }
    return false;
}

bool View::StartsPingPong(unsigned index)
{
    const RenderPathCommand* command = renderPath_->GetCommand(index);
    if (!command || command->type_ != CMD_QUAD || !ReadsViewport(*command) || !WritesViewport(*command))
        return false;
    const unsigned numCommands = renderPath_->GetNumCommands();
    for (unsigned i = index + 1; i < numCommands; ++i)
    {
        const RenderPathCommand& later = *renderPath_->GetCommand(i);
        if (later.type_ != CMD_QUAD && IsCommandNeeded(later) && WritesViewport(later))
            return false;
    }
    return true;
}

void View::CopyToTarget(Texture* source, RenderSurface* destination, bool depthWrite)
{
    Graphics* graphics = graphics_;
    if (!source || !graphics)
        return;

    const RenderSurface* sourceSurface =
        source->GetType() == Texture2D::GetTypeStatic() ? static_cast<Texture2D*>(source)->GetRenderSurface() : nullptr;
    const IntRect sourceRect = sourceSurface && sourceSurface == renderTarget_
        ? viewRect_
        : IntRect(0, 0, source->GetWidth(), source->GetHeight());
    IntRect destRect;
    if (destination == renderTarget_)
        destRect = viewRect_;
    else if (destination)
        destRect = IntRect(0, 0, destination->GetWidth(), destination->GetHeight());
    else
        destRect = IntRect(0, 0, graphics->GetWidth(), graphics->GetHeight());

    graphics->SetBlendMode(BLEND_REPLACE);
    graphics->SetDepthTest(CMP_ALWAYS);
    graphics->SetDepthWrite(depthWrite);
    graphics->SetColorWrite(true);
    graphics->SetFillMode(FILL_SOLID);
    graphics->SetClipPlane(false, Plane(), Matrix3x4::IDENTITY, Matrix4::IDENTITY);
    graphics->SetScissorTest(false, IntRect::ZERO);
    graphics->SetStencilTest(false);
    graphics->SetRenderTarget(0, destination);
    for (unsigned i = 1; i < MAX_RENDERTARGETS; ++i)
        graphics->ResetRenderTarget(i);
    graphics->SetDepthStencil(DepthStencilFor(destination));
    graphics->SetViewport(destRect);

    graphics->SetShaders(graphics->GetShader(VS, COPY_SHADER_NAME, String::EMPTY),
        graphics->GetShader(PS, COPY_SHADER_NAME, String::EMPTY));
    SetBufferParameters(IntVector2(source->GetWidth(), source->GetHeight()), sourceRect);
    graphics->SetTexture(TU_DIFFUSE, source);
    DrawScreenQuad(false);
}

void View::DrawScreenQuad(bool nearQuad)
{
    Graphics* graphics = graphics_;
    Renderer* renderer = renderer_;
    Geometry* geometry = renderer ? renderer->GetQuadGeometry() : nullptr;
    if (!graphics || !geometry)
        return;

    Matrix3x4 model = Matrix3x4::IDENTITY;
    model.m23 = nearQuad ? -1.0f : 1.0f;
    Matrix4 projection = Matrix4::IDENTITY;
    if (camera_ && camera_->GetFlipVertical())
        projection.m11 = -1.0f;

    graphics->SetCullMode(CULL_NONE);
    graphics->SetShaderParameter(VSP_MODEL, model);
    graphics->SetShaderParameter(VSP_VIEWPROJ, projection);
    graphics->ClearTransformSources();
    geometry->Draw(graphics);
}

RenderSurface* View::DepthStencilFor(RenderSurface* surface)
{
    if (!surface)
        return nullptr;
    if (RenderSurface* linked = surface->GetLinkedDepthStencil())
        return linked;
    Renderer* renderer = renderer_;
    if (!renderer)
        return nullptr;

    // One depth-stencil per size for the whole view: the renderer lends a new buffer for every request, and a
    // scene pass must test against the depth its clear command cleared.
    const int width = surface->GetWidth();
    const int height = surface->GetHeight();
    for (const DepthStencilEntry& entry : depthStencils_)
    {
        if (entry.width == width && entry.height == height)
            return entry.surface;
    }
    RenderSurface* depthStencil = renderer->GetDepthStencil(width, height);
    if (!depthStencil)
    {
        // An offscreen target cannot use the window's own depth-stencil, even at the window's size.
        Texture2D* buffer = renderer->GetScreenBuffer(width, height, Graphics::GetDepthStencilFormat(), false, false);
        depthStencil = buffer ? buffer->GetRenderSurface() : nullptr;
    }
    depthStencils_.Push(DepthStencilEntry{width, height, depthStencil});
    return depthStencil;
}

}

// Shadows: shadow cameras, casters, shadow map rectangles and drawing.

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
