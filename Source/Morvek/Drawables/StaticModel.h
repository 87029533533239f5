// The drawable that shows a model with a material per geometry.
#pragma once

#include <Morvek/Drawables/Model.h>
#include <Morvek/Renderer/Drawable.h>

namespace Morvek
{

/// Per-batch data of a static model: the model's centre of the geometry and the LOD level drawn.
struct StaticModelGeometryData
{
    Vector3 center;
    unsigned lodLevel = 0;
};

/// Shows a Model at its node: one source batch per model geometry, each picking its level of detail from the
/// view's LOD distance, with its own camera distance when there are several. Answers ray queries at box,
/// oriented-box and triangle precision and applies its model again when the model is reloaded.
class StaticModel : public Drawable
{
    MORVEK_OBJECT(StaticModel, Drawable);

public:
    explicit StaticModel(Context* context);
    ~StaticModel() override;
    static void RegisterObject(Context* context);

    void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results) override;
    void UpdateBatches(const FrameInfo& frame) override;
    Geometry* GetLodGeometry(unsigned batchIndex, unsigned level) override;
    unsigned GetNumOccluderTriangles() override;
    /// The triangles of each batch's occlusion LOD whose material may occlude, with its cull mode; false when
    /// the buffer's triangle budget ran out.
    bool DrawOcclusion(OcclusionBuffer* buffer) override;

    /// Batches follow the model's geometries; materials stay with their batch index.
    void SetModel(Model* model);
    /// Every batch.
    void SetMaterial(Material* material);
    /// False for an index out of range.
    bool SetMaterial(unsigned index, Material* material);
    /// M_MAX_UNSIGNED draws the current LOD into the occlusion buffer.
    void SetOcclusionLodLevel(unsigned level);
    /// Materials by name, one line per batch; an empty name takes the model's name with ".txt".
    void ApplyMaterialList(const String& fileName = String::EMPTY);

    Model* GetModel() const { return model_; }
    unsigned GetNumGeometries() const { return geometries_.Size(); }
    Material* GetMaterial() const { return GetMaterial(0); }
    /// Null for an index out of range.
    Material* GetMaterial(unsigned index) const;
    unsigned GetOcclusionLodLevel() const { return occlusionLodLevel_; }
    /// Whether a world point is inside the model's closed geometry.
    bool IsInside(const Vector3& point) const;
    /// The same for a point in the model's space.
    bool IsInsideLocal(const Vector3& point) const;
    const Vector<StaticModelGeometryData>& GetGeometryData() const { return geometryData_; }

    void SetModelAttr(const ResourceRef& value);
    void SetMaterialsAttr(const ResourceRefList& value);
    ResourceRef GetModelAttr() const;
    const ResourceRefList& GetMaterialsAttr() const;

protected:
    void OnWorldBoundingBoxUpdate() override;
    /// Resize batches, geometries and their data together, then reset the LOD levels.
    void SetNumGeometries(unsigned num);
    /// One batch per geometry of the model, with the model's geometries and their centres.
    void SetModelGeometries(Model* model);
    /// The occlusion triangles of every batch (see DrawOcclusion) placed by a transform.
    bool DrawOcclusionBatches(OcclusionBuffer* buffer, const Matrix3x4& transform);
    /// A new local box; the world box and octree placement follow.
    void SetBoundingBox(const BoundingBox& box);
    void ResetLodLevels();
    void CalculateLodLevels();

    Vector<StaticModelGeometryData> geometryData_;
    Vector<Vector<SharedPtr<Geometry>>> geometries_;
    SharedPtr<Model> model_;
    unsigned occlusionLodLevel_ = 0xffffffff;
    mutable ResourceRefList materialsAttr_;

private:
    void HandleModelReloadFinished(StringHash eventType, VariantMap& eventData);
};

}
