/*
 * Shared helpers for the model drawables' batch lists: setting the material of every batch or of
 * one batch, listing material names for the materials attribute, and preparing a batch's geometry
 * for the occlusion buffer. PrepareOcclusionBatch sets the buffer's cull mode and returns true
 * only when there is vertex data worth drawing.
 */
#include <Morvek/Drawables/DrawableBatches.h>

#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Renderer/OcclusionBuffer.h>

namespace Morvek
{

void SetBatchMaterials(Vector<SourceBatch>& batches, Material* material)
{
    for (SourceBatch& batch : batches)
        batch.material = material;
}

bool SetBatchMaterial(Vector<SourceBatch>& batches, unsigned index, Material* material)
{
    // An index past the last batch changes nothing and reports false.
    if (index >= batches.Size())
        return false;
    batches[index].material = material;
    return true;
}

void GetBatchMaterialNames(const Vector<SourceBatch>& batches, ResourceRefList& list)
{
    // The list is resized to one name per batch, in batch order, and a batch with no material gets
    // an empty name.
    list.names.Resize(batches.Size());
    for (unsigned i = 0; i < batches.Size(); ++i)
    {
        const Material* material = batches[i].material;
        list.names[i] = material ? material->GetName() : String::EMPTY;
    }
}

bool PrepareOcclusionBatch(OcclusionBuffer* buffer, const Geometry* geometry, const Material* material,
    OcclusionBatchData& data)
{
    if (!geometry)
        return false;
    // A batch with no material still occludes and gets counter-clockwise culling. The batch is
    // skipped only when its material has occlusion turned off.
    if (material && !material->GetOcclusion())
        return false;
    buffer->SetCullMode(material ? material->GetCullMode() : CULL_CCW);

    unsigned elementMask;
    geometry->GetRawData(data.vertexData, data.vertexSize, data.indexData, data.indexSize, elementMask);
    // A vertex must hold at least three floats for a position. Missing data, or vertices smaller
    // than 12 bytes, means nothing can be drawn.
    return data.vertexData && data.vertexSize >= 3 * sizeof(float);
}

}
