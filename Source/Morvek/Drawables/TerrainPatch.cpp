/*
 * Draws one patch of a height-map terrain from data its owning Terrain writes. The constructor
 * makes three geometries that all read one vertex buffer. Each frame UpdateBatches picks a level
 * of detail from the patch's height errors and its distance, capped by the neighbours' levels.
 * UpdateGeometry then asks the owner to rebuild lost vertices and to set the draw range.
 * DrawOcclusion feeds the occlusion geometry, shifted along the node's y axis, to the occlusion
 * buffer.
 */
#include <Morvek/Drawables/TerrainPatch.h>

#include <Morvek/Drawables/Terrain.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

namespace
{

/// A level is coarse enough while its height error looks smaller than this fraction of the distance.
constexpr float LOD_CONSTANT = 1.0f / 150.0f;

}

TerrainPatch::TerrainPatch(Context* context) :
    Drawable(context, DRAWABLE_GEOMETRY),
    geometry_(new Geometry(context)),
    maxLodGeometry_(new Geometry(context)),
    occlusionGeometry_(new Geometry(context)),
    vertexBuffer_(new VertexBuffer(context))
{
    // All three geometries share this buffer, so a single rebuild of the vertices serves every one
    // of them.
    const unsigned mask = MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD | MASK_TANGENT;
    for (Geometry* geometry : {geometry_.Get(), maxLodGeometry_.Get(), occlusionGeometry_.Get()})
        geometry->SetVertexBuffer(0, vertexBuffer_, mask);
    batches_.Resize(1);
    batches_[0].geometry = geometry_;
    batches_[0].geometryType = GEOMETRY_STATIC_SINGLE;
}

TerrainPatch::~TerrainPatch() = default;

void TerrainPatch::RegisterObject(Context* context) { context->RegisterFactory<TerrainPatch>(); }

void TerrainPatch::ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results)
{
    ProcessNodeRayQuery(query, results);
}

void TerrainPatch::UpdateBatches(const FrameInfo& frame)
{
    const Node* node = GetNode();
    const Matrix3x4& worldTransform = node->GetWorldTransform();
    distance_ = frame.camera->GetDistance(GetWorldBoundingBox().Center());
    // The mean of the three axis scales: a node scaled (2, 2, 5) counts as scale 3.
    const float scale = worldTransform.Scale().DotProduct(Vector3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    lodDistance_ = frame.camera->GetLodDistance(distance_, scale, lodBias_);
    batches_[0].distance = distance_;
    batches_[0].worldTransform = &worldTransform;

    // Keeps the coarsest level reached before the first one whose error looks too large. With
    // errors {0, 0.5, 2} and a lodDistance of 150, 0.5/150 passes but 2/150 > 1/150 stops the loop
    // at level 1. Level 0 is kept even when its own error fails.
    unsigned newLevel = 0;
    for (unsigned i = 0; i < lodErrors_.Size(); ++i)
    {
        if (lodErrors_[i] / lodDistance_ > LOD_CONSTANT)
            break;
        newLevel = i;
    }
    // Relaxed is enough because only the value matters. Neighbours running at the same time may
    // see this frame's level or the last one. A wish for level 3 next to a neighbour at level 1
    // becomes 2.
    lodLevel_.store(GetCorrectedLodLevel(newLevel), std::memory_order_relaxed);
}

void TerrainPatch::UpdateGeometry(const FrameInfo& /*frame*/)
{
    // Without an owner the flag is cleared anyway, so the lost data is not reported again every
    // frame.
    if (vertexBuffer_->IsDataLost())
    {
        if (Terrain* owner = owner_)
            owner->CreatePatchGeometry(this);
        else
            vertexBuffer_->ClearDataLost();
    }
    if (Terrain* owner = owner_)
        owner->UpdatePatchLod(this);
}

Geometry* TerrainPatch::GetLodGeometry(unsigned /*batchIndex*/, unsigned level)
{
    // Level 0 draws the full-detail geometry; every other level draws the current one.
    return level ? geometry_.Get() : maxLodGeometry_.Get();
}

unsigned TerrainPatch::GetNumOccluderTriangles()
{
    const Material* material = batches_[0].material;
    // A patch without a material counts as an occluder.
    return !material || material->GetOcclusion() ? occlusionGeometry_->GetIndexCount() / 3 : 0;
}

bool TerrainPatch::DrawOcclusion(OcclusionBuffer* buffer)
{
    const Material* material = batches_[0].material;
    const Node* node = GetNode();
    if ((material && !material->GetOcclusion()) || !buffer || !node)
        return true;
    buffer->SetCullMode(material ? material->GetCullMode() : CULL_CCW);

    const unsigned char* vertexData;
    const unsigned char* indexData;
    unsigned vertexSize;
    unsigned indexSize;
    unsigned elementMask;
    occlusionGeometry_->GetRawData(vertexData, vertexSize, indexData, indexSize, elementMask);
    if (!vertexData || !indexData)
        return true;

    // Moved down along the node's own up axis, scaled and rotated as the node is.
    Matrix3x4 transform = node->GetWorldTransform();
    // A w of 0 moves the offset with the node's rotation and scale but not its translation. An
    // offset of -1 under a y scale of 2 shifts the geometry 2 world units.
    const Vector3 offset = transform * Vector4(0.0f, occlusionOffset_, 0.0f, 0.0f);
    transform.m03 += offset.x;
    transform.m13 += offset.y;
    transform.m23 += offset.z;
    return buffer->AddTrianglesIndexed(transform, vertexData, vertexSize, indexData, indexSize,
        occlusionGeometry_->GetIndexStart(), occlusionGeometry_->GetIndexCount(),
        occlusionGeometry_->GetRawVertexCount());
}

void TerrainPatch::DrawDebugGeometry(DebugRenderer* /*debug*/, bool /*depthTest*/) {}

void TerrainPatch::SetOwner(Terrain* terrain) { owner_ = terrain; }

void TerrainPatch::SetNeighbors(TerrainPatch* north, TerrainPatch* south, TerrainPatch* west, TerrainPatch* east)
{
    north_ = north;
    south_ = south;
    west_ = west;
    east_ = east;
}

void TerrainPatch::SetMaterial(Material* material) { batches_[0].material = material; }

void TerrainPatch::SetBoundingBox(const BoundingBox& box)
{
    boundingBox_ = box;
    // Lets the world box be recomputed from the new local box.
    OnMarkedDirty(GetNode());
}

unsigned TerrainPatch::GetCorrectedLodLevel(unsigned lodLevel) const
{
    // Expired neighbours, and those never set at the grid's edges, put no cap on the level.
    for (const WeakPtr<TerrainPatch>* neighbor : {&north_, &south_, &west_, &east_})
    {
        if (const TerrainPatch* patch = neighbor->Get())
            lodLevel = Min(lodLevel, patch->GetLodLevel() + 1);
    }
    return lodLevel;
}

void TerrainPatch::OnWorldBoundingBoxUpdate()
{
    const Node* node = GetNode();
    // Without a node, the local box serves as the world box.
    worldBoundingBox_ = node ? boundingBox_.Transformed(node->GetWorldTransform()) : boundingBox_;
}

}
