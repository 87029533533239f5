// One square patch of a height-map terrain, drawn at the level of detail its distance allows.
#pragma once

#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Renderer/Drawable.h>

#include <atomic>

namespace Morvek
{

class Terrain;
class VertexBuffer;

/// A patch of its terrain's grid: its own vertex buffer and three geometries over the terrain's shared index
/// buffer (the one drawn, the full-detail one and the coarsest one for occlusion). Picks its level of detail each
/// frame from its precomputed height errors, at most one level coarser than each neighbour, and draws the
/// stitched pattern towards coarser neighbours so that no cracks open. Created and filled by its Terrain.
class TerrainPatch : public Drawable
{
    MORVEK_OBJECT(TerrainPatch, Drawable);

public:
    explicit TerrainPatch(Context* context);
    ~TerrainPatch() override;
    /// Factory only: patches are built by their terrain and never saved.
    static void RegisterObject(Context* context);

    /// Box, oriented-box and triangle tests; triangle hits report the surface's normal.
    void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results) override;
    /// Picks the level of detail; may run on a worker thread, reading the neighbours' levels.
    void UpdateBatches(const FrameInfo& frame) override;
    /// Rebuilds the vertices after a device loss and switches the draw range to the level and stitching.
    void UpdateGeometry(const FrameInfo& frame) override;
    UpdateGeometryType GetUpdateGeometryType() override { return UPDATE_GEOMETRY_MAIN_THREAD; }
    /// The full-detail geometry at level 0, the current one otherwise.
    Geometry* GetLodGeometry(unsigned batchIndex, unsigned level) override;
    unsigned GetNumOccluderTriangles() override;
    /// The coarsest level, moved down by the terrain's mean vertex spacing so that it never hides what stands
    /// on the finer surface.
    bool DrawOcclusion(OcclusionBuffer* buffer) override;
    /// Nothing: a terrain's patches would cover the debug view with boxes.
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    void SetOwner(Terrain* terrain);
    void SetNeighbors(TerrainPatch* north, TerrainPatch* south, TerrainPatch* west, TerrainPatch* east);
    void SetMaterial(Material* material);
    /// The local box; marks the world box dirty.
    void SetBoundingBox(const BoundingBox& box);
    void SetCoordinates(const IntVector2& coordinates) { coordinates_ = coordinates; }
    /// Vertical offset of the occlusion geometry in local units.
    void SetOcclusionOffset(float offset) { occlusionOffset_ = offset; }
    /// Back to full detail.
    void ResetLod() { lodLevel_.store(0, std::memory_order_relaxed); }

    Geometry* GetGeometry() const { return geometry_; }
    Geometry* GetMaxLodGeometry() const { return maxLodGeometry_; }
    Geometry* GetOcclusionGeometry() const { return occlusionGeometry_; }
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
    Terrain* GetOwner() const { return owner_; }
    TerrainPatch* GetNorthPatch() const { return north_; }
    TerrainPatch* GetSouthPatch() const { return south_; }
    TerrainPatch* GetWestPatch() const { return west_; }
    TerrainPatch* GetEastPatch() const { return east_; }
    /// One height error per level of detail, filled by the terrain.
    PODVector<float>& GetLodErrors() { return lodErrors_; }
    const IntVector2& GetCoordinates() const { return coordinates_; }
    unsigned GetLodLevel() const { return lodLevel_.load(std::memory_order_relaxed); }
    /// The level at most one coarser than each live neighbour's current level.
    unsigned GetCorrectedLodLevel(unsigned lodLevel) const;
    float GetOcclusionOffset() const { return occlusionOffset_; }

protected:
    void OnWorldBoundingBoxUpdate() override;

private:
    SharedPtr<Geometry> geometry_;
    SharedPtr<Geometry> maxLodGeometry_;
    SharedPtr<Geometry> occlusionGeometry_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    WeakPtr<Terrain> owner_;
    WeakPtr<TerrainPatch> north_;
    WeakPtr<TerrainPatch> south_;
    WeakPtr<TerrainPatch> west_;
    WeakPtr<TerrainPatch> east_;
    PODVector<float> lodErrors_;
    IntVector2 coordinates_;
    /// Written by this patch's batch update and read by its neighbours' at the same time on other threads.
    std::atomic<unsigned> lodLevel_{0};
    float occlusionOffset_ = 0.0f;
};

}
