/*
 * Base behaviour for scene components that live in a scene's Octree and render through batches.
 * Enabling, attaching to a node and node dirtiness add the drawable to the octree, remove it or
 * queue an octree update, while the world bounding box is recomputed lazily on the next read.
 * MarkInView records per frame number the cameras that saw it, and UpdateBatchesOnce lets several
 * threads share one UpdateBatches run per key. Ray queries test the world box, or the local box
 * and batch geometry, and append hits to the caller's list.
 */
#include <Morvek/Renderer/Drawable.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <cmath>
#include <thread>

namespace Morvek
{

static constexpr float MIN_LOD_BIAS = 0.000001f;

Drawable::Drawable(Context* context, unsigned char drawableFlags) : Component(context), drawableFlags_(drawableFlags) {}

// Leaving the octree here keeps no octant holding a pointer to the destroyed drawable.
Drawable::~Drawable() { RemoveFromOctree(); }

void Drawable::RegisterObject(Context* context)
{
    MORVEK_ATTRIBUTE("Max Lights", int, maxLights_, 0, AM_DEFAULT);
    MORVEK_ATTRIBUTE("View Mask", int, viewMask_, -1, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Light Mask", int, lightMask_, -1, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Shadow Mask", int, shadowMask_, -1, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Zone Mask", GetZoneMask, SetZoneMask, unsigned, -1, AM_DEFAULT);
}

void Drawable::OnSetEnabled()
{
    const bool enabled = IsEnabledEffective();
    // Acts only when effective state and octree membership disagree, so repeated calls change
    // nothing.
    if (enabled && !octant_)
        AddToOctree();
    else if (!enabled && octant_)
        RemoveFromOctree();
}

void Drawable::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (debug && IsEnabledEffective())
        debug->AddBoundingBox(GetWorldBoundingBox(), Color::GREEN, depthTest);
}

void Drawable::ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results)
{
    const float distance = query.ray_.HitDistance(GetWorldBoundingBox());
    if (distance < query.maxDistance_)
        AddRayHit(query, distance, results);
}

void Drawable::AddRayHit(const RayOctreeQuery& query, float distance, PODVector<RayQueryResult>& results)
{
    // The reversed ray direction serves as normal and M_MAX_UNSIGNED as sub-object, the values
    // every whole-drawable hit here uses.
    AddRayHit(query, distance, -query.ray_.direction, M_MAX_UNSIGNED, results);
}

void Drawable::AddRayHit(const RayOctreeQuery& query, float distance, const Vector3& normal, unsigned subObject,
    PODVector<RayQueryResult>& results)
{
    RayQueryResult result;
    // The position is rebuilt from distance along the query ray, so distance must be measured
    // along that ray.
    result.position_ = query.ray_.origin + distance * query.ray_.direction;
    result.normal_ = normal;
    result.distance_ = distance;
    result.drawable_ = this;
    result.node_ = GetNode();
    result.subObject_ = subObject;
    results.Push(result);
}

float Drawable::HitLocalGeometry(const RayOctreeQuery& query, const Matrix3x4& transform, Vector3& normal) const
{
    // Not renormalised: distances along the local ray are distances along the world ray.
    const Ray localRay = query.ray_.Transformed(transform.Inverse());
    float distance = localRay.HitDistance(boundingBox_);
    normal = -query.ray_.direction;
    // Box-only levels, or a box hit already beyond the maximum, return the local box distance with
    // the reversed-ray normal.
    if (query.level_ != RAY_TRIANGLE || distance >= query.maxDistance_)
        return distance;

    // Reset so only geometry hits count; with none below the maximum, infinity is returned.
    distance = M_INFINITY;
    for (const SourceBatch& batch : batches_)
    {
        if (!batch.geometry)
            continue;
        Vector3 geometryNormal;
        const float geometryDistance = batch.geometry->GetHitDistance(localRay, &geometryNormal);
        if (geometryDistance < query.maxDistance_ && geometryDistance < distance)
        {
            distance = geometryDistance;
            // w = 0 carries the normal as a direction, without translation, back to world space
            // before normalising.
            normal = (transform * Vector4(geometryNormal, 0.0f)).Normalized();
        }
    }
    return distance;
}

void Drawable::ProcessNodeRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results)
{
    const RayQueryLevel level = query.level_;
    if (level == RAY_AABB)
    {
        // The qualified call runs the base world-box test even if a subclass overrides
        // ProcessRayQuery.
        Drawable::ProcessRayQuery(query, results);
        return;
    }
    // Other levels, or no node, add nothing.
    if ((level != RAY_OBB && level != RAY_TRIANGLE) || !GetNode())
        return;

    Vector3 normal;
    const float distance = HitLocalGeometry(query, GetNode()->GetWorldTransform(), normal);
    if (distance < query.maxDistance_)
        AddRayHit(query, distance, normal, M_MAX_UNSIGNED, results);
}

void Drawable::Update(const FrameInfo& /*frame*/) {}

void Drawable::UpdateBatches(const FrameInfo& frame)
{
    const BoundingBox& box = GetWorldBoundingBox();
    const Matrix3x4& worldTransform = GetNode()->GetWorldTransform();
    distance_ = frame.camera->GetDistance(box.Center());

    for (SourceBatch& batch : batches_)
    {
        batch.distance = distance_;
        // Batches store the address of the transform the node returned, not a copy.
        batch.worldTransform = &worldTransform;
    }

    const Vector3 size = box.Size();
    const float third = 1.0f / 3.0f;
    // scale is the mean box extent: size (3, 6, 9) gives 6.
    const float scale = size.x * third + size.y * third + size.z * third;
    const float newLodDistance = frame.camera->GetLodDistance(distance_, scale, lodBias_);
    // Written only on change, leaving the member untouched in the common case.
    if (newLodDistance != lodDistance_)
        lodDistance_ = newLodDistance;
}

void Drawable::UpdateBatchesOnce(const FrameInfo& frame, unsigned key)
{
    // batchUpdateKey_ holds the last finished key, or key | 1 while an update runs, so key's
    // lowest bit must be clear. Example: key 6 runs as 7; a caller reading 6 returns at once, one
    // reading 7 waits, and any other value is claimed by exchange.
    const unsigned running = key | 1u;
    unsigned state = batchUpdateKey_.load(std::memory_order_acquire);
    while (state != key)
    {
        if (state == running)
        {
            // Another thread is updating for the same key: its results are what this caller reads next.
            std::this_thread::yield();
            state = batchUpdateKey_.load(std::memory_order_acquire);
        }
        else if (batchUpdateKey_.compare_exchange_weak(state, running, std::memory_order_acquire))
        {
            UpdateBatches(frame);
            // Release pairs with the acquire loads so a caller that reads key also sees the batch
            // results.
            batchUpdateKey_.store(key, std::memory_order_release);
            return;
        }
    }
}

void Drawable::UpdateGeometry(const FrameInfo& /*frame*/) {}

UpdateGeometryType Drawable::GetUpdateGeometryType() { return UPDATE_GEOMETRY_NONE; }

Geometry* Drawable::GetLodGeometry(unsigned batchIndex, unsigned /*level*/)
{
    // The level is ignored; out-of-range indices give null.
    return batchIndex < batches_.Size() ? batches_[batchIndex].geometry : nullptr;
}

unsigned Drawable::GetNumOccluderTriangles() { return 0; }

bool Drawable::DrawOcclusion(OcclusionBuffer* /*buffer*/) { return true; }

void Drawable::SetDrawDistance(float distance)
{
    drawDistance_ = distance;
    MarkNetworkUpdate();
}

void Drawable::SetShadowDistance(float distance)
{
    shadowDistance_ = distance;
    MarkNetworkUpdate();
}

void Drawable::SetLodBias(float bias)
{
    // Written so that NaN fails the comparison and takes the floor.
    lodBias_ = bias > MIN_LOD_BIAS ? bias : MIN_LOD_BIAS;
    MarkNetworkUpdate();
}

void Drawable::SetViewMask(unsigned mask)
{
    viewMask_ = mask;
    MarkNetworkUpdate();
}

void Drawable::SetLightMask(unsigned mask)
{
    lightMask_ = mask;
    MarkNetworkUpdate();
}

void Drawable::SetShadowMask(unsigned mask)
{
    shadowMask_ = mask;
    MarkNetworkUpdate();
}

void Drawable::SetZoneMask(unsigned mask)
{
    zoneMask_ = mask;
    // Reuses the dirty path: box stale, octree update queued, and zoneDirty_ set since the node
    // passed is its own.
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

void Drawable::SetMaxLights(unsigned num)
{
    maxLights_ = num;
    MarkNetworkUpdate();
}

void Drawable::SetCastShadows(bool enable)
{
    castShadows_ = enable;
    MarkNetworkUpdate();
}

void Drawable::SetOccluder(bool enable)
{
    occluder_ = enable;
    MarkNetworkUpdate();
}

void Drawable::SetOccludee(bool enable)
{
    // No change means no octree update and no network mark.
    if (enable == occludee_)
        return;
    occludee_ = enable;
    // Placement depends on it: non-occludees live in the root.
    if (octant_ && !updateQueued_)
        octant_->GetRoot()->QueueUpdate(this);
    MarkNetworkUpdate();
}

void Drawable::MarkForUpdate()
{
    if (!updateQueued_ && octant_)
        octant_->GetRoot()->QueueUpdate(this);
}

const BoundingBox& Drawable::GetWorldBoundingBox()
{
    // OnWorldBoundingBoxUpdate runs only on the first read after OnMarkedDirty sets the flag.
    if (worldBoundingBoxDirty_)
    {
        OnWorldBoundingBoxUpdate();
        worldBoundingBoxDirty_ = false;
    }
    return worldBoundingBox_;
}

void Drawable::SetZone(Zone* zone, bool temporary)
{
    // Views set it every frame for drawables outside any zone: unchanged, the line stays shared between cores.
    if (zone_ != zone)
        zone_ = zone;
    // A temporary zone leaves zoneDirty_ set; a lasting one clears it.
    if (zoneDirty_ != temporary)
        zoneDirty_ = temporary;
}

void Drawable::MarkInView(const FrameInfo& frame) { MarkInViewInternal(frame.frameNumber, frame.camera, true); }

void Drawable::MarkInView(unsigned frameNumber, Camera* camera)
{
    // A null camera still resets the records on a new frame number but adds no camera.
    MarkInViewInternal(frameNumber, camera, camera != nullptr);
}

void Drawable::MarkInViewInternal(unsigned frameNumber, Camera* camera, bool addCamera)
{
    if (frameNumber != viewFrameNumber_)
    {
        viewFrameNumber_ = frameNumber;
        firstViewCameraSet_ = false;
        firstViewCamera_ = nullptr;
        moreViewCameras_.Clear();
    }
    if (!addCamera)
        return;
    // The first camera goes in a plain field and later ones into the vector, so one camera per
    // frame never touches it.
    if (!firstViewCameraSet_)
    {
        firstViewCameraSet_ = true;
        firstViewCamera_ = camera;
    }
    else
        moreViewCameras_.Push(camera);
}

bool Drawable::SeenByCamera(const Camera* camera) const
{
    return (firstViewCameraSet_ && firstViewCamera_ == camera) ||
        moreViewCameras_.Contains(const_cast<Camera*>(camera));
}

bool Drawable::IsInView(const FrameInfo& frame, bool anyCamera) const
{
    // Checks against the frame passed in, not the Time subsystem; anyCamera skips the camera
    // check.
    return viewFrameNumber_ == frame.frameNumber && (anyCamera || SeenByCamera(frame.camera));
}

// The renderer's frame is the frame Time counts; without a renderer nothing is ever in view.
static bool IsRendererFrame(Context* context, unsigned frameNumber)
{
    static const StringHash rendererType("Renderer");
    if (!context->GetSubsystem(rendererType))
        return false;
    const Time* time = context->GetSubsystem<Time>();
    return time && time->GetFrameNumber() == frameNumber;
}

bool Drawable::IsInView(Camera* camera) const
{
    // A null camera matches any; otherwise it must be recorded for that frame.
    return IsRendererFrame(context_, viewFrameNumber_) && (!camera || SeenByCamera(camera));
}

// Requires a recorded camera, so MarkInView with a null camera alone does not count.
bool Drawable::IsInView() const { return IsRendererFrame(context_, viewFrameNumber_) && firstViewCameraSet_; }

void Drawable::AddLight(Light* light)
{
    // firstLight_ keeps the first light added since the last ClearLights.
    if (lights_.Empty())
        firstLight_ = light;
    lights_.Push(light);
}

void Drawable::ClearLights()
{
    // Called every frame for every visible geometry, mostly unlit: only what a light set is written back.
    if (basePassFlags_)
        basePassFlags_ = 0;
    if (firstLight_)
        firstLight_ = nullptr;
    if (!lights_.Empty())
        lights_.Clear();
    if (!vertexLights_.Empty())
        vertexLights_.Clear();
}

void Drawable::LimitLights()
{
    // A limit of 0 means none. Example: limit 2 with 5 lights sorts them on their intensity sort
    // values for this box, keeps the first 2 and moves the other 3 to vertexLights_.
    if (!maxLights_ || lights_.Size() <= maxLights_)
        return;
    const BoundingBox& box = GetWorldBoundingBox();
    for (Light* light : lights_)
        light->SetIntensitySortValue(box);
    Sort(lights_.Begin(), lights_.End(), CompareDrawables);
    for (unsigned i = maxLights_; i < lights_.Size(); ++i)
        vertexLights_.Push(lights_[i]);
    lights_.Resize(maxLights_);
}

void Drawable::LimitVertexLights()
{
    // Same sort, but lights past MAX_VERTEX_LIGHTS are dropped, not moved.
    if (vertexLights_.Size() <= MAX_VERTEX_LIGHTS)
        return;
    const BoundingBox& box = GetWorldBoundingBox();
    for (unsigned i = vertexLights_.Size(); i-- > 0;)
        vertexLights_[i]->SetIntensitySortValue(box);
    Sort(vertexLights_.Begin(), vertexLights_.End(), CompareDrawables);
    vertexLights_.Resize(MAX_VERTEX_LIGHTS);
}

void Drawable::OnNodeSet(Node* node)
{
    // A null node means detachment, so the drawable leaves the octree.
    if (node)
    {
        AddToOctree();
        node->AddListener(this);
    }
    else
        RemoveFromOctree();
}

void Drawable::OnMarkedDirty(Node* node)
{
    // Any node's notice marks the box stale and queues one octree update; only the drawable's own
    // node also dirties the zone.
    worldBoundingBoxDirty_ = true;
    if (!updateQueued_ && octant_)
        octant_->GetRoot()->QueueUpdate(this);
    if (node == GetNode())
        zoneDirty_ = true;
}

void Drawable::AddToOctree()
{
    // Stays out of the octree without error when disabled, outside a scene, or in a scene with no
    // Octree.
    if (!IsEnabledEffective())
        return;
    Scene* scene = GetScene();
    if (!scene)
        return;
    Octree* octree = scene->GetComponent<Octree>();
    if (octree)
        octree->PlaceDrawable(this);
}

void Drawable::RemoveFromOctree()
{
    if (!octant_)
        return;
    Octree* octree = octant_->GetRoot();
    // A queued update is cancelled before the drawable leaves its octant.
    if (updateQueued_ && octree)
        octree->CancelDrawableUpdate(this);
    // The subclass hook runs while octant_ still points at the octant.
    OnRemoveFromOctree();
    // The octant pointer may be cleared by the removal itself.
    Octant* octant = octant_;
    octant->UnstoreDrawable(this, true);
    octant_ = nullptr;
}

}
