// Camera-facing quads drawn with one material in one batch.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Resources/VectorBuffer.h>

namespace Morvek
{

class Geometry;
class IndexBuffer;
class VertexBuffer;

/// One quad of a set, expanded from its centre in the vertex shader.
struct Billboard
{
    /// Centre, relative to the node when the set is relative, else in world space.
    Vector3 position = Vector3::ZERO;
    /// Half-width and half-height before the node scale.
    Vector2 size = Vector2::ONE;
    Rect uv = Rect(0.0f, 0.0f, 1.0f, 1.0f);
    Color color = Color::WHITE;
    /// Degrees in the quad's own plane.
    float rotation = 0.0f;
    /// Only enabled billboards are drawn, bounded and hit-tested.
    bool enabled = false;
    /// Squared camera distance, written when the set sorts.
    float sortDistance = 0.0f;
};

/// Most billboards of a set: four vertices each stay addressable by 16-bit indices.
static constexpr unsigned MAX_BILLBOARDS = 16384;

/// A drawable of billboards sharing a material. The vertex buffer is rebuilt only when billboards changed, their
/// number changed, or they need sorting again; facing the camera costs only a rotation per view.
class BillboardSet : public Drawable
{
    MORVEK_OBJECT(BillboardSet, Drawable);

public:
    explicit BillboardSet(Context* context);
    ~BillboardSet() override;
    static void RegisterObject(Context* context);

    /// Box and oriented-box levels test the world box; the triangle level tests each enabled billboard's sphere
    /// and reports its index as the sub-object.
    void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results) override;
    void UpdateBatches(const FrameInfo& frame) override;
    void UpdateGeometry(const FrameInfo& frame) override;
    UpdateGeometryType GetUpdateGeometryType() override;

    void SetMaterial(Material* material);
    /// Clamped to 0..MAX_BILLBOARDS (a count that is negative as a signed integer gives 0); new billboards take
    /// the defaults, existing ones keep their values.
    void SetNumBillboards(unsigned num);
    void SetRelative(bool enable);
    void SetScaled(bool enable);
    void SetSorted(bool enable);
    void SetFaceCameraMode(FaceCameraMode mode);
    /// Negative values are stored as 0.
    void SetAnimationLodBias(float bias);
    /// Make changes to billboards take effect.
    void Commit();

    Material* GetMaterial() const;
    unsigned GetNumBillboards() const { return billboards_.Size(); }
    PODVector<Billboard>& GetBillboards() { return billboards_; }
    /// Null for an index out of range; change the record in place, then Commit.
    Billboard* GetBillboard(unsigned index);
    bool IsRelative() const { return relative_; }
    bool IsScaled() const { return scaled_; }
    bool IsSorted() const { return sorted_; }
    FaceCameraMode GetFaceCameraMode() const { return faceCameraMode_; }
    float GetAnimationLodBias() const { return animationLodBias_; }
    Geometry* GetGeometry() const { return geometry_; }
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }

    void SetMaterialAttr(const ResourceRef& value);
    ResourceRef GetMaterialAttr() const;
    void SetBillboardsAttr(const VariantVector& value);
    VariantVector GetBillboardsAttr() const;
    void SetNetBillboardsAttr(const PODVector<unsigned char>& value);
    const PODVector<unsigned char>& GetNetBillboardsAttr() const;

protected:
    void OnWorldBoundingBoxUpdate() override;
    /// Box dirty, octree update queued, vertex buffer to rebuild.
    void MarkPositionsDirty();
    /// The facing rotation for the frame's camera.
    void UpdateFacing(const FrameInfo& frame);
    /// Transform of billboard positions: the node's world transform when relative, else identity.
    Matrix3x4 GetBillboardTransform() const;
    /// Scale of billboard sizes.
    Vector3 GetBillboardScale() const;

    PODVector<Billboard> billboards_;
    float animationLodBias_ = 1.0f;
    float animationLodTimer_ = 0.0f;
    bool relative_ = true;
    bool scaled_ = true;
    bool sorted_ = false;
    FaceCameraMode faceCameraMode_ = FC_ROTATE_XYZ;
    SharedPtr<Geometry> geometry_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    SharedPtr<IndexBuffer> indexBuffer_;
    /// Billboard space, then the facing rotation.
    Matrix3x4 transforms_[2];
    bool bufferSizeDirty_ = true;
    bool bufferDirty_ = true;
    bool forceUpdate_ = false;
    bool sortThisFrame_ = false;
    unsigned sortFrameNumber_ = 0;
    /// Counts commits, so that what was learnt about the billboards can be known to be still true.
    unsigned commitCount_ = 0;
    Vector3 previousOffset_ = Vector3::ZERO;

private:
    void UpdateBufferSize();
    void UpdateVertexBuffer(const FrameInfo& frame);

    /// Enabled billboards in drawing order; kept between rebuilds so that they allocate nothing.
    PODVector<Billboard*> sortedBillboards_;
    mutable VectorBuffer attrBuffer_;
};

}
