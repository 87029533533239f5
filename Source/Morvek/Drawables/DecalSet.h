// Decals: textured patches projected onto other drawables, drawn together in one batch.
#pragma once

#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Foundation/List.h>
#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/Vector4.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Renderer/Drawable.h>

#include <atomic>

namespace Morvek
{

class AnimatedModel;
class Frustum;
class Geometry;
class IndexBuffer;
class Quaternion;
class VertexBuffer;

/// One decal vertex, laid out as a vertex of the skinned decal buffer (68 bytes).
struct DecalSetVertex
{
    /// In the decal set's node space, or for skinned decals in the target's bind-pose model space.
    Vector3 position;
    Vector3 normal;
    Vector2 texCoord;
    /// Handedness in w.
    Vector4 tangent;
    /// Skinned decals only.
    float blendWeights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    /// Indices into the decal set's own bone list; skinned decals only.
    unsigned char blendIndices[4] = {0, 0, 0, 0};
};

/// One decal: its own vertices and a triangle list over them.
struct ProjectedDecal
{
    /// Seconds since the decal was added.
    float timer = 0.0f;
    /// Seconds to live; 0 or less lives until removed.
    float timeToLive = 0.0f;
    BoundingBox boundingBox;
    PODVector<DecalSetVertex> vertices;
    /// Relative to the decal's first vertex.
    PODVector<unsigned short> indices;

    /// The box of the vertex positions.
    void CalculateBoundingBox();
};

/// Decals on static models, animated models and any drawable whose geometry keeps a CPU-side copy. Each decal is
/// an orthographic box projected onto the target's triangles: the triangles facing the projector are clipped to
/// the box and given texture coordinates and tangents. All decals share one material and one pair of GPU buffers
/// sized by the vertex and index budgets; the oldest decals give way when a budget is exceeded, and decals with a
/// time to live expire on the scene's post-update. Decals on an animated model keep bind-pose positions with bone
/// weights and follow the bones; the set holds copies of at most 64 bones for them.
class DecalSet : public Drawable
{
    MORVEK_OBJECT(DecalSet, Drawable);

public:
    explicit DecalSet(Context* context);
    ~DecalSet() override;
    static void RegisterObject(Context* context);

    void ApplyAttributes() override;
    void OnSetEnabled() override;
    /// Decals are never hit by ray queries.
    void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results) override;
    void UpdateBatches(const FrameInfo& frame) override;
    void UpdateGeometry(const FrameInfo& frame) override;
    UpdateGeometryType GetUpdateGeometryType() override;

    /// Project a decal centred on worldPosition along the rotation's +Z through depth, size high and size *
    /// aspectRatio wide, onto batch subGeometry of the target (all batches for an index not below the batch
    /// count). False without a graphics device or a node, for a null target or one without a node, for a size,
    /// aspect ratio or depth that is not a positive finite number, and for a decal beyond the budgets; true with no
    /// decal added when the projection hits no suitable triangle. A target of the other kind (animated or not)
    /// than the current decals removes them all first.
    bool AddDecal(Drawable* target, const Vector3& worldPosition, const Quaternion& worldRotation, float size,
        float aspectRatio, float depth, const Vector2& topLeftUV, const Vector2& bottomRightUV, float timeToLive = 0.0f,
        float normalCutoff = 0.1f, unsigned subGeometry = M_MAX_UNSIGNED);
    /// Remove up to num decals, oldest first.
    void RemoveDecals(unsigned num);
    /// Remove every decal and forget the bones.
    void RemoveAllDecals();
    void SetMaterial(Material* material);
    /// Read as a signed integer and clamped to 4..65536; the oldest decals go while the vertices exceed it.
    void SetMaxVertices(unsigned num);
    /// Read as a signed integer and clamped to 6..MAX_DECAL_INDICES; the oldest decals go while the indices exceed
    /// it.
    void SetMaxIndices(unsigned num);

    Material* GetMaterial() const;
    unsigned GetNumDecals() const { return decals_.Size(); }
    unsigned GetNumVertices() const { return numVertices_; }
    unsigned GetNumIndices() const { return numIndices_; }
    unsigned GetMaxVertices() const { return maxVertices_; }
    unsigned GetMaxIndices() const { return maxIndices_; }
    bool IsSkinned() const { return skinned_; }
    /// Oldest first.
    const List<ProjectedDecal>& GetDecals() const { return decals_; }
    const Vector<Bone>& GetBones() const { return bones_; }
    const PODVector<Matrix3x4>& GetSkinMatrices() const { return skinMatrices_; }
    Geometry* GetGeometry() const { return geometry_; }
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }

    void SetMaterialAttr(const ResourceRef& value);
    ResourceRef GetMaterialAttr() const;
    /// Corrupt data (indices beyond their decal's vertices, blend indices beyond the bones, more than 64 bones,
    /// counts beyond the bytes) is refused whole and leaves no decals.
    void SetDecalsAttr(const PODVector<unsigned char>& value);
    PODVector<unsigned char> GetDecalsAttr() const;

    /// Most bones the skinned decals of one set use: the skinning shaders hold no more.
    static constexpr unsigned MAX_DECAL_BONES = MAX_SKIN_MATRICES;
    /// Largest index budget: a budget is also the size of the index buffer.
    static constexpr unsigned MAX_DECAL_INDICES = 1048576;

protected:
    void OnMarkedDirty(Node* node) override;
    void OnNodeSet(Node* node) override;
    void OnWorldBoundingBoxUpdate() override;

private:
    /// The decal's triangles of one batch of the target, as faces of three vertices in the target's space.
    void CollectFaces(Vector<PODVector<DecalSetVertex>>& faces, Drawable* target, unsigned batchIndex,
        const Frustum& frustum, const Vector3& decalNormal, float normalCutoff);
    /// Find or add the set's copies of a source vertex's bones; false when a bone cannot be had.
    bool MapBones(AnimatedModel* model, unsigned batchIndex, const float* blendWeights,
        const unsigned char* blendIndices, unsigned char* newIndices);
    /// Texture coordinates from the decal box, which the frustum transform places.
    void ProjectTexCoords(ProjectedDecal& decal, const Matrix3x4& frustumTransform, float size, float aspectRatio,
        float depth, const Vector2& topLeftUV, const Vector2& bottomRightUV) const;
    /// Move the vertices from the target's space into the set's.
    void TransformDecal(ProjectedDecal& decal, const Matrix3x4& transform) const;
    /// Share equal vertices (position and normal) while triangulating the clipped faces into the decal.
    void TriangulateFaces(ProjectedDecal& decal, const Vector<PODVector<DecalSetVertex>>& faces);
    void RemoveDecal(List<ProjectedDecal>::Iterator decal);
    /// Store a new vertex or index budget: the buffers are resized, and the oldest decals go while the total
    /// exceeds it.
    void SetBudget(unsigned& budget, const unsigned& used, unsigned value);
    /// Remove the oldest decals while the totals exceed the budgets.
    void TrimToBudgets();
    void MarkDecalsDirty();
    void UpdateBatch();
    void UpdateBufferSize();
    void UpdateBuffers();
    void UpdateSkinning();
    void UpdateTimerSubscription(bool checkAllDecals);
    void HandleDecalTimers(StringHash eventType, VariantMap& eventData);
    void StopListeningToBones();
    unsigned GetElementMask() const;

    SharedPtr<Geometry> geometry_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    SharedPtr<IndexBuffer> indexBuffer_;
    List<ProjectedDecal> decals_;
    Vector<Bone> bones_;
    PODVector<Matrix3x4> skinMatrices_;
    /// Heads of the vertex-sharing chains of the decal being built, by hashed position cell, and the next vertex
    /// of each chain; kept to reuse their memory.
    PODVector<unsigned> cellHeads_;
    PODVector<unsigned> vertexChain_;
    unsigned numVertices_ = 0;
    unsigned numIndices_ = 0;
    unsigned maxVertices_ = 512;
    unsigned maxIndices_ = 1024;
    bool skinned_ = false;
    bool bufferSizeDirty_ = true;
    bool bufferDirty_ = true;
    bool boundingBoxDirty_ = true;
    bool skinningDirty_ = false;
    bool assignBonesPending_ = false;
    bool subscribed_ = false;
    /// Set by a bone node's marking during the scene's threaded update, which the scene hands back to the main
    /// thread: several models' bones may mark at once on different threads.
    std::atomic<bool> markPending_{false};
};

}
