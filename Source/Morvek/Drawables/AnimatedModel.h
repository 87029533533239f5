// The drawable of skinned and morphed models: bone nodes, animation states, morph weights and skin matrices.
#pragma once

#include <Morvek/Drawables/AnimationState.h>
#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <atomic>

namespace Morvek
{

class VertexBuffer;

/// A static model with its own copy of the model's skeleton, one scene node per bone, animation states that
/// pose those nodes, vertex morphs applied into private copies of the morphable buffers, and one skin matrix
/// per bone for the vertex shader. The first animated model of a node is the master: it owns the states and
/// drives the bone nodes; further ones on the node skin from the master's bones and follow its morph weights.
class AnimatedModel : public StaticModel
{
    MORVEK_OBJECT(AnimatedModel, StaticModel);

public:
    explicit AnimatedModel(Context* context);
    ~AnimatedModel() override;
    static void RegisterObject(Context* context);

    bool Load(Deserializer& source, bool setInstanceDefault = false) override;
    bool LoadXML(const XMLElement& source, bool setInstanceDefault = false) override;
    void ApplyAttributes() override;
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results) override;
    void Update(const FrameInfo& frame) override;
    void UpdateBatches(const FrameInfo& frame) override;
    void UpdateGeometry(const FrameInfo& frame) override;
    UpdateGeometryType GetUpdateGeometryType() override;

    /// With createBones, a scene node per bone is made under the model's node (the master) or found by name.
    void SetModel(Model* model, bool createBones = true);
    /// Null on a model that is not the master, for a null animation or without bones; the existing state of the
    /// animation when there is one.
    AnimationState* AddAnimationState(Animation* animation);
    void RemoveAnimationState(Animation* animation);
    void RemoveAnimationState(const String& animationName);
    void RemoveAnimationState(const char* animationName) { RemoveAnimationState(String(animationName)); }
    /// Matches the resource name's hash or the animation's own name hash.
    void RemoveAnimationState(StringHash animationNameHash);
    void RemoveAnimationState(AnimationState* state);
    void RemoveAnimationState(unsigned index);
    void RemoveAllAnimationStates();
    /// Non-finite values store 0, so that the throttle keeps working.
    void SetAnimationLodBias(float bias);
    void SetUpdateInvisible(bool enable);
    /// Only the master applies animation; on the others these do nothing.
    void MarkAnimationDirty();
    void MarkAnimationOrderDirty();

    /// Clamped to 0..1; nothing for an index out of range. The first positive weight copies the morphable
    /// vertex buffers.
    void SetMorphWeight(unsigned index, float weight);
    void SetMorphWeight(const String& name, float weight);
    void SetMorphWeight(const char* name, float weight) { SetMorphWeight(String(name), weight); }
    void SetMorphWeight(StringHash nameHash, float weight);
    void ResetMorphWeights();
    float GetMorphWeight(unsigned index) const;
    float GetMorphWeight(const String& name) const;
    float GetMorphWeight(const char* name) const { return GetMorphWeight(String(name)); }
    float GetMorphWeight(StringHash nameHash) const;
    unsigned GetNumMorphs() const { return morphs_.Size(); }
    const Vector<ModelMorph>& GetMorphs() const { return morphs_; }
    const Vector<SharedPtr<VertexBuffer>>& GetMorphVertexBuffers() const { return morphVertexBuffers_; }

    Skeleton& GetSkeleton() { return skeleton_; }
    const Vector<SharedPtr<AnimationState>>& GetAnimationStates() const { return animationStates_; }
    unsigned GetNumAnimationStates() const { return animationStates_.Size(); }
    AnimationState* GetAnimationState(Animation* animation) const;
    AnimationState* GetAnimationState(const String& animationName) const;
    AnimationState* GetAnimationState(const char* animationName) const
    {
        return GetAnimationState(String(animationName));
    }
    AnimationState* GetAnimationState(StringHash animationNameHash) const;
    AnimationState* GetAnimationState(unsigned index) const;
    float GetAnimationLodBias() const { return animationLodBias_; }
    float GetAnimationLodTimer() const { return animationLodTimer_; }
    float GetAnimationLodDistance() const { return animationLodDistance_; }
    bool GetUpdateInvisible() const { return updateInvisible_; }
    bool IsMaster() const { return master_; }
    const PODVector<Matrix3x4>& GetSkinMatrices() const { return skinMatrices_; }
    const Vector<PODVector<Matrix3x4>>& GetGeometrySkinMatrices() const { return geometrySkinMatrices_; }
    const BoundingBox& GetBoneBoundingBox() const { return boneBoundingBox_; }
    bool IsAnimationDirty() const { return animationDirty_; }

    void SetModelAttr(const ResourceRef& value);
    void SetBonesEnabledAttr(const VariantVector& value);
    void SetAnimationStatesAttr(const VariantVector& value);
    void SetMorphsAttr(const PODVector<unsigned char>& value);
    ResourceRef GetModelAttr() const;
    VariantVector GetBonesEnabledAttr() const;
    VariantVector GetAnimationStatesAttr() const;
    const PODVector<unsigned char>& GetMorphsAttr() const;

    /// The most animation states the "Animation States" attribute makes.
    static constexpr unsigned MAX_ANIMATION_STATES = 256;

protected:
    void OnNodeSet(Node* node) override;
    void OnMarkedDirty(Node* node) override;
    void OnWorldBoundingBoxUpdate() override;

private:
    /// Call the function with every follower model of the node while this one is its master.
    template <class Function> void ForEachFollower(Function function);
    void SetSkeleton(const Skeleton& skeleton, bool createBones);
    void SetGeometryBoneMappings();
    /// Point the batches at the skin matrices, or at the node's transform without bones.
    void SetupBatches();
    void RemoveRootBone();
    /// Link each bone to the first node of its name below the model's node; the number linked.
    unsigned LinkBoneNodes();
    void UpdateAnimation(const FrameInfo& frame);
    void UpdateBoneBoundingBox();
    void UpdateSkinning();
    void CloneGeometries();
    void UpdateMorphs();
    /// Add one morph's weighted deltas to the locked morphable range; reports data it has to leave out.
    void ApplyMorph(VertexBuffer* buffer, void* lockedData, unsigned rangeStart, unsigned rangeCount,
        const String& morphName, const VertexBufferMorph& morph, float weight);
    /// Tell the node's listeners that the bones moved, after the threaded drawable update when it is running.
    void MarkBonesMoved();
    /// Whether marking the model's node dirty reaches only this model: no other component of its node listens
    /// to it (an animation controller beside the model does not), it has no other child than the root bone, and
    /// the bone nodes hold nothing but the bone hierarchy.
    bool MarkingStaysPrivate() const;
    void HandleModelReloadFinished(StringHash eventType, VariantMap& eventData);

    Skeleton skeleton_;
    Vector<SharedPtr<VertexBuffer>> morphVertexBuffers_;
    Vector<ModelMorph> morphs_;
    Vector<SharedPtr<AnimationState>> animationStates_;
    PODVector<Matrix3x4> skinMatrices_;
    Vector<PODVector<unsigned>> geometryBoneMappings_;
    Vector<PODVector<Matrix3x4>> geometrySkinMatrices_;
    Vector<PODVector<Matrix3x4*>> skinMatrixCopies_;
    /// Per bone, the number of bones whose parent it is.
    PODVector<unsigned> boneChildCounts_;
    BoundingBox boneBoundingBox_;
    mutable VectorBuffer attrBuffer_;
    unsigned animationLodFrameNumber_ = 0;
    unsigned morphElementMask_ = 0;
    float animationLodBias_ = 1.0f;
    float animationLodTimer_ = -1.0f;
    float animationLodDistance_ = 0.0f;
    bool updateInvisible_ = false;
    bool animationDirty_ = false;
    bool animationOrderDirty_ = false;
    bool morphsDirty_ = false;
    bool skinningDirty_ = true;
    bool boneBoundingBoxDirty_ = true;
    bool master_ = true;
    bool loading_ = false;
    bool boneLinksPending_ = false;
    /// Set on a worker thread when the bone marking waits for the end of the threaded update.
    bool bonesMovedPending_ = false;
};

}
