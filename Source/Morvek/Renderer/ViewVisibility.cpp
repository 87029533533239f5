// View: what the camera sees, found by octree walks and checks in parallel work items, and the occluders.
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

/// Visibility slices per thread: more than one lets a thread that is free early take over work from one that is late
/// (a worker waking up, or a busy machine), while keeping the per-item cost small.
const unsigned VISIBILITY_SLICES_PER_THREAD = 4;
/// Runs of the octree walk per thread: finer than the slices of the checks, since runs that check what they find
/// carry most of the frame's work and their sizes follow the tree, not an even cut.
const unsigned VISIBILITY_RUNS_PER_THREAD = 8;
/// Smaller octrees are walked by the main thread alone: sharing the walk out would cost more than it saves.
const unsigned VISIBILITY_MIN_SPLIT_DRAWABLES = 512;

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

/// Whether a colour is opaque black within 1e-6 per component.
bool IsBlack(const Color& color)
{
    return Abs(color.r) <= M_EPSILON && Abs(color.g) <= M_EPSILON && Abs(color.b) <= M_EPSILON &&
        Abs(color.a - 1.0f) <= M_EPSILON;
}

}

const StringHash View::SKYBOX_TYPE("Skybox");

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

}
