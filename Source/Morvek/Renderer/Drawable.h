// The component base of everything the renderer draws, and the source batches it draws with.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Renderer/FrameInfo.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Scene/Component.h>

#include <atomic>
#include <cmath>

namespace Morvek
{

class Camera;
class Geometry;
class Light;
class Octant;
class Octree;
class OcclusionBuffer;
class RayOctreeQuery;
class Zone;
struct RayQueryResult;

/// Drawable kinds, a set of flags fixed at construction.
static constexpr unsigned char DRAWABLE_GEOMETRY = 0x1;
static constexpr unsigned char DRAWABLE_LIGHT = 0x2;
static constexpr unsigned char DRAWABLE_ZONE = 0x4;
static constexpr unsigned char DRAWABLE_GEOMETRY2D = 0x8;
/// Query filter accepting every kind.
static constexpr unsigned char DRAWABLE_ANY = 0xff;
static constexpr unsigned DEFAULT_LIGHTMASK = 0xffffffff;
static constexpr unsigned DEFAULT_SHADOWMASK = 0xffffffff;
static constexpr unsigned DEFAULT_ZONEMASK = 0xffffffff;
/// Most vertex lights a drawable keeps.
static constexpr unsigned MAX_VERTEX_LIGHTS = 4;

/// The kind of geometry of a batch; selects the vertex shader variation.
enum GeometryType : unsigned
{
    GEOMETRY_STATIC = 0,
    GEOMETRY_SKINNED = 1,
    GEOMETRY_INSTANCED = 2,
    GEOMETRY_BILLBOARD = 3,
    /// Static geometry never grouped for instancing.
    GEOMETRY_STATIC_SINGLE = 4,
    MAX_GEOMETRYTYPES = 4
};

/// What a drawable's geometry needs before it is drawn this frame.
enum UpdateGeometryType
{
    UPDATE_GEOMETRY_NONE = 0,
    UPDATE_GEOMETRY_MAIN_THREAD,
    UPDATE_GEOMETRY_WORKER_THREAD
};

/// One draw unit of a drawable: a geometry with its material and world transforms.
struct SourceBatch
{
    /// Distance from the current view's camera.
    float distance = 0.0f;
    /// Not owned; a batch without geometry is skipped.
    Geometry* geometry = nullptr;
    /// Null draws with the renderer's default material.
    SharedPtr<Material> material;
    /// First of numWorldTransforms consecutive transforms.
    const Matrix3x4* worldTransform = &Matrix3x4::IDENTITY;
    unsigned numWorldTransforms = 1;
    GeometryType geometryType = GEOMETRY_STATIC;
};

/// Base of the components the renderer sees. Joins its scene's octree while effectively enabled and tells
/// it when it moves (at most once a frame); keeps the per-frame view, light and zone records that views
/// fill in.
class Drawable : public Component
{
    MORVEK_OBJECT(Drawable, Component);

public:
    Drawable(Context* context, unsigned char drawableFlags);
    ~Drawable() override;
    /// The attributes every drawable copies: "Max Lights", "View Mask", "Light Mask", "Shadow Mask", "Zone Mask".
    static void RegisterObject(Context* context);

    void OnSetEnabled() override;
    /// The world box in green.
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    /// Ray test of the world bounding box.
    virtual void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results);
    /// Called by the octree's update for queued drawables, possibly on a worker thread.
    virtual void Update(const FrameInfo& frame);
    /// Distances and LOD distance for the frame's camera.
    virtual void UpdateBatches(const FrameInfo& frame);
    /// Update the batches once for the key (one update of one view, never 0), however many threads ask at
    /// once: the first caller updates, the others wait until it has. Shadow casters out of view are reached by
    /// several lights' work items together.
    void UpdateBatchesOnce(const FrameInfo& frame, unsigned key);
    virtual void UpdateGeometry(const FrameInfo& frame);
    virtual UpdateGeometryType GetUpdateGeometryType();
    /// The batch's current geometry whatever the level; null for a batch index out of range.
    virtual Geometry* GetLodGeometry(unsigned batchIndex, unsigned level);
    virtual unsigned GetNumOccluderTriangles();
    /// Draw occluder triangles; false when the buffer is full.
    virtual bool DrawOcclusion(OcclusionBuffer* buffer);

    void SetDrawDistance(float distance);
    void SetShadowDistance(float distance);
    /// Values below 1e-6, and NaN, are stored as 1e-6.
    void SetLodBias(float bias);
    void SetViewMask(unsigned mask);
    void SetLightMask(unsigned mask);
    void SetShadowMask(unsigned mask);
    /// Also makes the zone be looked up again.
    void SetZoneMask(unsigned mask);
    void SetMaxLights(unsigned num);
    void SetCastShadows(bool enable);
    void SetOccluder(bool enable);
    void SetOccludee(bool enable);
    /// Queue for the octree's update (Update calls); nothing outside an octree or when already queued.
    void MarkForUpdate();

    const BoundingBox& GetBoundingBox() const { return boundingBox_; }
    /// Recomputed when the node moved since the last call.
    const BoundingBox& GetWorldBoundingBox();
    unsigned char GetDrawableFlags() const { return drawableFlags_; }
    float GetDrawDistance() const { return drawDistance_; }
    float GetShadowDistance() const { return shadowDistance_; }
    float GetLodBias() const { return lodBias_; }
    unsigned GetViewMask() const { return viewMask_; }
    unsigned GetLightMask() const { return lightMask_; }
    unsigned GetShadowMask() const { return shadowMask_; }
    unsigned GetZoneMask() const { return zoneMask_; }
    unsigned GetMaxLights() const { return maxLights_; }
    bool GetCastShadows() const { return castShadows_; }
    bool IsOccluder() const { return occluder_; }
    bool IsOccludee() const { return occludee_; }
    bool IsUpdateQueued() const { return updateQueued_; }
    const Vector<SourceBatch>& GetBatches() const { return batches_; }

    void SetSortValue(float value) { sortValue_ = value; }
    void SetMinMaxZ(float minZ, float maxZ)
    {
        minZ_ = minZ;
        maxZ_ = maxZ;
    }
    /// temporary marks the zone for a new lookup.
    void SetZone(Zone* zone, bool temporary = false);
    void MarkInView(const FrameInfo& frame);
    /// A null camera marks the frame without adding a camera.
    void MarkInView(unsigned frameNumber, Camera* camera);
    /// Seen in the frame, by its camera or, with anyCamera, by any.
    bool IsInView(const FrameInfo& frame, bool anyCamera = false) const;
    /// Seen in the renderer's current frame by the camera (null: by any camera).
    bool IsInView(Camera* camera) const;
    /// Seen by some camera in the renderer's current frame.
    bool IsInView() const;
    bool IsZoneDirty() const { return zoneDirty_; }
    Zone* GetZone() const { return zone_; }
    float GetDistance() const { return distance_; }
    float GetLodDistance() const { return lodDistance_; }
    float GetSortValue() const { return sortValue_; }
    float GetMinZ() const { return minZ_; }
    float GetMaxZ() const { return maxZ_; }
    unsigned GetViewFrameNumber() const { return viewFrameNumber_; }
    /// Where the fields that views write every frame begin; everything before is read-mostly.
    const void* GetViewWrittenAddress() const { return &viewFrameNumber_; }
    Octant* GetOctant() const { return octant_; }

    /// The first light added becomes the first per-pixel light.
    void AddLight(Light* light);
    void AddVertexLight(Light* light) { vertexLights_.Push(light); }
    void ClearLights();
    /// Keep the maxLights most important per-pixel lights for the world box; the rest join the end of the
    /// vertex lights, most important first.
    void LimitLights();
    /// Keep the MAX_VERTEX_LIGHTS most important vertex lights.
    void LimitVertexLights();
    Light* GetFirstLight() const { return firstLight_; }
    const PODVector<Light*>& GetLights() const { return lights_; }
    const PODVector<Light*>& GetVertexLights() const { return vertexLights_; }
    unsigned GetBasePassFlags() const { return basePassFlags_; }
    void SetBasePass(unsigned batchIndex)
    {
        if (batchIndex < 32)
            basePassFlags_ |= 1u << batchIndex;
    }

protected:
    void OnNodeSet(Node* node) override;
    void OnMarkedDirty(Node* node) override;
    /// Recompute the world box from the local box; every subclass supplies it.
    virtual void OnWorldBoundingBoxUpdate() = 0;
    virtual void OnRemoveFromOctree() {}
    void AddToOctree();
    void RemoveFromOctree();
    /// Append a hit at a distance along the query's ray, its normal facing back along the ray unless given.
    void AddRayHit(const RayOctreeQuery& query, float distance, PODVector<RayQueryResult>& results);
    void AddRayHit(const RayOctreeQuery& query, float distance, const Vector3& normal, unsigned subObject,
        PODVector<RayQueryResult>& results);
    /// Distance along the query's ray to the local bounding box placed by the transform (an oriented box) or, at
    /// RAY_TRIANGLE, to the nearest triangle of the batches' geometries; the hit's world normal goes to normal
    /// (back along the ray for a box hit).
    float HitLocalGeometry(const RayOctreeQuery& query, const Matrix3x4& transform, Vector3& normal) const;
    /// The ray query of geometry shown at its node: the world box at RAY_AABB, HitLocalGeometry with the node's
    /// transform at RAY_OBB and RAY_TRIANGLE (one hit, no sub-object), nothing at other levels or without a node.
    void ProcessNodeRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results);

private:
    /// Mark the frame, starting a new camera list when the frame changes, and with addCamera add the camera.
    void MarkInViewInternal(unsigned frameNumber, Camera* camera, bool addCamera);
    /// The camera is among those that saw it in frame viewFrameNumber_.
    bool SeenByCamera(const Camera* camera) const;

protected:
    // Read by the views' visibility walks and checks; written only when the drawable, its node or its settings
    // change.
    BoundingBox worldBoundingBox_;
    unsigned char drawableFlags_;
    bool worldBoundingBoxDirty_ = true;
    bool occluder_ = false;
    bool occludee_ = true;
    unsigned viewMask_ = 0xffffffff;
    float drawDistance_ = 0.0f;
    float lodBias_ = 1.0f;
    unsigned lightMask_ = DEFAULT_LIGHTMASK;
    unsigned shadowMask_ = DEFAULT_SHADOWMASK;
    unsigned zoneMask_ = DEFAULT_ZONEMASK;
    unsigned maxLights_ = 0;
    Vector<SourceBatch> batches_;
    BoundingBox boundingBox_;
    float shadowDistance_ = 0.0f;
    bool castShadows_ = false;
    bool updateQueued_ = false;
    Octant* octant_ = nullptr;

    // Written by the views every frame, by the thread that checks the drawable: a cache line of its own, so that
    // these writes do not take the lines above away from the threads reading them. Only that thread reads it in
    // the visibility pass, and with the work dealt in fixed shares it is the same thread frame after frame.
    alignas(64) unsigned viewFrameNumber_ = 0;
    /// The key of the last UpdateBatchesOnce, with bit 0 set while that update runs.
    std::atomic<unsigned> batchUpdateKey_{0};
    float distance_ = 0.0f;
    float lodDistance_ = 0.0f;
    float sortValue_ = 0.0f;
    float minZ_ = 0.0f;
    float maxZ_ = 0.0f;
    /// Whether a camera (possibly null) saw it in frame viewFrameNumber_: the first is kept here, so that the
    /// common case of one camera needs no memory of its own (small buffers of different drawables would share
    /// cache lines between threads).
    bool firstViewCameraSet_ = false;
    Camera* firstViewCamera_ = nullptr;
    /// Further cameras that saw it in that frame; a handful at most, so a list.
    PODVector<Camera*> moreViewCameras_;

    // Lights and zone: reset or looked up by the checks every frame, but written only when they change, so that the
    // main thread building batches reads them without taking the line from the thread that checked the drawable.
    alignas(64) unsigned basePassFlags_ = 0;
    bool zoneDirty_ = false;
    Light* firstLight_ = nullptr;
    PODVector<Light*> lights_;
    PODVector<Light*> vertexLights_;
    Zone* zone_ = nullptr;

    friend class Octant;
    friend class Octree;
};

/// Sort predicate: ascending sort value, NaN after every number so that the ordering stays strict.
inline bool CompareDrawables(Drawable* lhs, Drawable* rhs)
{
    const float lhsValue = lhs->GetSortValue();
    const float rhsValue = rhs->GetSortValue();
    return !std::isnan(lhsValue) && (std::isnan(rhsValue) || lhsValue < rhsValue);
}

}
