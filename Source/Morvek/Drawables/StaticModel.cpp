/*
 * Draws a model's geometries, one batch each, choosing each batch's LOD level from the camera
 * distance, and can also draw them into an occlusion buffer. SetModel copies the model's LOD lists
 * and geometry centres and resets all levels to 0. UpdateBatches computes distances and, when the
 * LOD distance changes, CalculateLodLevels picks new levels. batches_, geometries_ and
 * geometryData_ are parallel arrays that SetNumGeometries always resizes together. A model reload
 * sets the same model again to rebuild everything.
 */
#include <Morvek/Drawables/StaticModel.h>

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/DrawableBatches.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

StaticModel::StaticModel(Context* context) :
    Drawable(context, DRAWABLE_GEOMETRY),
    materialsAttr_(Material::GetTypeStatic())
{
}

StaticModel::~StaticModel() = default;

void StaticModel::RegisterObject(Context* context)
{
    context->RegisterFactory<StaticModel>("Geometry");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Model", GetModelAttr, SetModelAttr, ResourceRef,
        ResourceRef(Model::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Material", GetMaterialsAttr, SetMaterialsAttr, ResourceRefList,
        ResourceRefList(Material::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ATTRIBUTE("Is Occluder", bool, occluder_, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Can Be Occluded", IsOccludee, SetOccludee, bool, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Cast Shadows", bool, castShadows_, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Draw Distance", GetDrawDistance, SetDrawDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Distance", GetShadowDistance, SetShadowDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("LOD Bias", GetLodBias, SetLodBias, float, 1.0f, AM_DEFAULT);
    context->CopyBaseAttributes<Drawable, StaticModel>();
    MORVEK_ATTRIBUTE("Occlusion LOD Level", int, occlusionLodLevel_, -1, AM_DEFAULT);
}

void StaticModel::ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results)
{
    ProcessNodeRayQuery(query, results);
}

void StaticModel::UpdateBatches(const FrameInfo& frame)
{
    const BoundingBox& box = GetWorldBoundingBox();
    const Matrix3x4& worldTransform = GetNode()->GetWorldTransform();
    // The camera distance is measured to the centre of the world box.
    distance_ = frame.camera->GetDistance(box.Center());

    // A single batch reuses the drawable's distance. With several batches, each geometry's centre
    // is transformed to world space for its own sort distance.
    if (batches_.Size() == 1)
    {
        batches_[0].distance = distance_;
        batches_[0].worldTransform = &worldTransform;
    }
    else
    {
        for (unsigned i = 0; i < batches_.Size(); ++i)
        {
            batches_[i].distance = frame.camera->GetDistance(worldTransform * geometryData_[i].center);
            batches_[i].worldTransform = &worldTransform;
        }
    }

    // The size measure is the mean of the box's extents. For example, a 3 x 6 x 9 box gives 6.
    const float scale = box.Size().DotProduct(Vector3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    const float newLodDistance = frame.camera->GetLodDistance(distance_, scale, lodBias_);
    // Levels are recalculated only when the LOD distance changes. ResetLodLevels sets the distance
    // to infinity to force a recalculation.
    if (newLodDistance != lodDistance_)
    {
        lodDistance_ = newLodDistance;
        CalculateLodLevels();
    }
}

Geometry* StaticModel::GetLodGeometry(unsigned batchIndex, unsigned level)
{
    if (batchIndex >= geometries_.Size())
        return nullptr;
    // A level beyond the list falls back to the batch's current geometry.
    if (level < geometries_[batchIndex].Size())
        return geometries_[batchIndex][level];
    return batches_[batchIndex].geometry;
}

unsigned StaticModel::GetNumOccluderTriangles()
{
    unsigned triangles = 0;
    for (unsigned i = 0; i < batches_.Size(); ++i)
    {
        // occlusionLodLevel_ is an int. Its default of -1 becomes the largest unsigned value here,
        // so the current LOD geometry is used.
        Geometry* geometry = GetLodGeometry(i, occlusionLodLevel_);
        if (!geometry)
            continue;
        const Material* material = batches_[i].material;
        // A batch without a material still occludes; a material only excludes its batch by turning
        // occlusion off.
        if (material && !material->GetOcclusion())
            continue;
        triangles += geometry->GetIndexCount() / 3;
    }
    return triangles;
}

bool StaticModel::DrawOcclusion(OcclusionBuffer* buffer)
{
    const Node* node = GetNode();
    // Without a buffer or a node nothing is drawn, and that is not treated as a failure.
    if (!buffer || !node)
        return true;
    return DrawOcclusionBatches(buffer, node->GetWorldTransform());
}

bool StaticModel::DrawOcclusionBatches(OcclusionBuffer* buffer, const Matrix3x4& transform)
{
    for (unsigned i = 0; i < batches_.Size(); ++i)
    {
        const Geometry* geometry = GetLodGeometry(i, occlusionLodLevel_);
        OcclusionBatchData data;
        if (!PrepareOcclusionBatch(buffer, geometry, batches_[i].material, data) || !data.indexData)
            continue;
        // The range and the indices are kept inside the data, whatever a model file claimed.
        const unsigned dataIndices = geometry->GetIndexBuffer()->GetIndexCount();
        // The start and count are clamped to the index data. For example, with 300 indices a start
        // of 350 gives start 300 and count 0, and a start of 270 with count 60 gives count 30.
        const unsigned indexStart = Min(geometry->GetIndexStart(), dataIndices);
        const unsigned indexCount = Min(geometry->GetIndexCount(), dataIndices - indexStart);
        // Drawing stops at the first batch the buffer refuses, and false is returned.
        if (!buffer->AddTrianglesIndexed(transform, data.vertexData, data.vertexSize, data.indexData, data.indexSize,
                indexStart, indexCount, geometry->GetRawVertexCount()))
            return false;
    }
    return true;
}

void StaticModel::SetModel(Model* model)
{
    if (model == model_)
        return;
    // Callers holding a StaticModel* of an animated model get its bone nodes too.
    if (GetType() == AnimatedModel::GetTypeStatic())
    {
        // Animated models are routed to their own SetModel so their bone nodes are set up as well.
        static_cast<AnimatedModel*>(this)->SetModel(model, true);
        return;
    }
    if (model_)
        UnsubscribeFromEvent(model_, E_RELOADFINISHED);
    model_ = model;

    if (model)
    {
        SubscribeToEvent(model, E_RELOADFINISHED, MORVEK_HANDLER(StaticModel, HandleModelReloadFinished));
        // SetNumGeometries already resets the levels, but at that point the new LOD lists are not
        // yet copied in. ResetLodLevels runs again after the copy to put each real level-0
        // geometry into its batch.
        SetModelGeometries(model);
        SetBoundingBox(model->GetBoundingBox());
        ResetLodLevels();
    }
    else
    {
        // Without a model there are no batches and the bounding box is empty.
        SetNumGeometries(0);
        SetBoundingBox(BoundingBox());
    }
    MarkNetworkUpdate();
}

void StaticModel::SetMaterial(Material* material)
{
    SetBatchMaterials(batches_, material);
    MarkNetworkUpdate();
}

bool StaticModel::SetMaterial(unsigned index, Material* material)
{
    if (!SetBatchMaterial(batches_, index, material))
        return false;
    MarkNetworkUpdate();
    return true;
}

void StaticModel::SetOcclusionLodLevel(unsigned level)
{
    occlusionLodLevel_ = level;
    MarkNetworkUpdate();
}

void StaticModel::ApplyMaterialList(const String& fileName)
{
    String name = fileName;
    // A blank name falls back to the model's name with a .txt extension.
    if (name.Trimmed().Empty() && model_)
        name = ReplaceExtension(model_->GetName(), ".txt");

    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache)
        return;
    SharedPtr<File> file = cache->GetFile(name, false);
    if (!file)
        return;

    unsigned index = 0;
    // The file holds one material name per line, in batch order. A line that resolves to no
    // material leaves that batch's material unchanged but still uses up its index.
    while (!file->IsEof() && index < batches_.Size())
    {
        Material* material = cache->GetResource<Material>(file->ReadLine());
        if (material)
            SetMaterial(index, material);
        ++index;
    }
}

Material* StaticModel::GetMaterial(unsigned index) const
{
    return index < batches_.Size() ? batches_[index].material.Get() : nullptr;
}

bool StaticModel::IsInside(const Vector3& point) const
{
    const Node* node = GetNode();
    if (!node)
        return false;
    // The point is brought into model space, where the local bounding box and geometry apply.
    return IsInsideLocal(node->GetWorldTransform().Inverse() * point);
}

bool StaticModel::IsInsideLocal(const Vector3& point) const
{
    // The box test rejects most outside points before any geometry is tested.
    if (boundingBox_.IsInside(point) == OUTSIDE)
        return false;
    // The ray has a fixed diagonal direction from the point; the first geometry that reports the
    // point inside decides the result.
    const Ray ray(point, Vector3(1.0f, -1.0f, 1.0f));
    for (const SourceBatch& batch : batches_)
    {
        if (batch.geometry && batch.geometry->IsInside(ray))
            return true;
    }
    return false;
}

void StaticModel::SetModelAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    SetModel(cache ? cache->GetResource<Model>(value.name) : nullptr);
}

void StaticModel::SetMaterialsAttr(const ResourceRefList& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // Names map to batches by index. Without a cache, every listed batch is given a null material.
    for (unsigned i = 0; i < value.names.Size(); ++i)
        SetMaterial(i, cache ? cache->GetResource<Material>(value.names[i]) : nullptr);
}

ResourceRef StaticModel::GetModelAttr() const
{
    return ResourceRef(Model::GetTypeStatic(), model_ ? model_->GetName() : String::EMPTY);
}

const ResourceRefList& StaticModel::GetMaterialsAttr() const
{
    // The names are rebuilt into a member on each call so the returned reference stays valid.
    GetBatchMaterialNames(batches_, materialsAttr_);
    return materialsAttr_;
}

void StaticModel::OnWorldBoundingBoxUpdate()
{
    const Node* node = GetNode();
    // Without a node, the world box equals the local box.
    worldBoundingBox_ = node ? boundingBox_.Transformed(node->GetWorldTransform()) : boundingBox_;
}

void StaticModel::SetNumGeometries(unsigned num)
{
    batches_.Resize(num);
    geometries_.Resize(num);
    geometryData_.Resize(num);
    ResetLodLevels();
}

void StaticModel::SetModelGeometries(Model* model)
{
    const Vector<Vector<SharedPtr<Geometry>>>& geometries = model->GetGeometries();
    SetNumGeometries(geometries.Size());
    for (unsigned i = 0; i < geometries.Size(); ++i)
    {
        geometries_[i] = geometries[i];
        geometryData_[i].center = model->GetGeometryCenter(i);
    }
}

void StaticModel::SetBoundingBox(const BoundingBox& box)
{
    boundingBox_ = box;
    // Marking the drawable dirty refreshes its world box from the new local box.
    OnMarkedDirty(GetNode());
}

void StaticModel::ResetLodLevels()
{
    for (unsigned i = 0; i < batches_.Size(); ++i)
    {
        // An empty LOD list gets one null entry so that level 0 always exists; the batch then has
        // no geometry.
        if (geometries_[i].Empty())
            geometries_[i].Resize(1);
        batches_[i].geometry = geometries_[i][0];
        geometryData_[i].lodLevel = 0;
    }
    // Forces the next UpdateBatches to choose the levels.
    lodDistance_ = M_INFINITY;
}

void StaticModel::CalculateLodLevels()
{
    for (unsigned i = 0; i < batches_.Size(); ++i)
    {
        const Vector<SharedPtr<Geometry>>& levels = geometries_[i];
        if (levels.Size() <= 1)
            continue;
        unsigned j = 1;
        // The chosen level is the one just before the first non-null level whose distance reaches
        // the current LOD distance. For example, with level distances 10 and 30: a LOD distance of
        // 5 picks level 0, 20 picks level 1, and 40 picks level 2.
        while (j < levels.Size() && !(levels[j] && levels[j]->GetLodDistance() >= lodDistance_))
            ++j;
        const unsigned newLevel = j - 1;
        if (newLevel != geometryData_[i].lodLevel)
        {
            geometryData_[i].lodLevel = newLevel;
            batches_[i].geometry = levels[newLevel];
        }
    }
}

void StaticModel::HandleModelReloadFinished(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Apply the reloaded data by setting the same model again.
    SharedPtr<Model> model = model_;
    // SetModel only unsubscribes from a non-null model_, and model_ is cleared next, so the
    // subscription is removed here. Clearing model_ lets SetModel pass its same-model check, while
    // the local pointer keeps the model alive.
    UnsubscribeFromEvent(model, E_RELOADFINISHED);
    model_.Reset();
    SetModel(model);
}

}
