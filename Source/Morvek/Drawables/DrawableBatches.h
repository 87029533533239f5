// Batch set-up that the model drawables share: their batches' materials and what they draw into the occlusion buffer.
#pragma once

#include <Morvek/Renderer/Drawable.h>

namespace Morvek
{

class OcclusionBuffer;

/// Every batch's material.
void SetBatchMaterials(Vector<SourceBatch>& batches, Material* material);
/// One batch's material; false for an index out of range.
bool SetBatchMaterial(Vector<SourceBatch>& batches, unsigned index, Material* material);
/// The batches' material names, one a batch (empty for none), for the materials attribute.
void GetBatchMaterialNames(const Vector<SourceBatch>& batches, ResourceRefList& list);

/// The CPU-side data of a batch's geometry that the occlusion buffer draws.
struct OcclusionBatchData
{
    const unsigned char* vertexData = nullptr;
    const unsigned char* indexData = nullptr;
    unsigned vertexSize = 0;
    unsigned indexSize = 0;
};

/// Set the buffer's cull mode from a batch's material and read its geometry's raw data: false when the batch draws
/// nothing into the buffer (no geometry, a material that does not occlude, no vertex data holding a position).
bool PrepareOcclusionBatch(OcclusionBuffer* buffer, const Geometry* geometry, const Material* material,
    OcclusionBatchData& data);

}
