// A static model drawn once per instance node, for hardware instancing from one component.
#pragma once

#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/WeakPtr.h>

namespace Morvek
{

/// Draws its model at the world transform of every enabled instance node; its own node only anchors it. The
/// transforms and the world box are gathered together when the box is refreshed.
class StaticModelGroup : public StaticModel
{
    MORVEK_OBJECT(StaticModelGroup, StaticModel);

public:
    explicit StaticModelGroup(Context* context);
    ~StaticModelGroup() override;
    static void RegisterObject(Context* context);

    /// Resolves the node IDs set through "Instance Nodes".
    void ApplyAttributes() override;
    /// The hit's subObject is the index among the enabled instances.
    void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results) override;
    void UpdateBatches(const FrameInfo& frame) override;
    unsigned GetNumOccluderTriangles() override;
    bool DrawOcclusion(OcclusionBuffer* buffer) override;

    /// Nothing for null or a node already in the group.
    void AddInstanceNode(Node* node);
    void RemoveInstanceNode(Node* node);
    void RemoveAllInstanceNodes();

    unsigned GetNumInstanceNodes() const { return instanceNodes_.Size(); }
    /// Null out of range or when the node no longer exists.
    Node* GetInstanceNode(unsigned index) const;
    /// Valid transforms of the last refresh.
    unsigned GetNumWorldTransforms() const { return numWorldTransforms_; }

    /// Stores the count and that many IDs; the nodes are found by ApplyAttributes.
    void SetInstanceNodesAttr(const VariantVector& value);
    const VariantVector& GetInstanceNodesAttr() const { return nodeIdsAttr_; }

    /// Most IDs a stored count may announce beyond those actually given.
    static constexpr unsigned MAX_ANNOUNCED_INSTANCES = 65536;

protected:
    void OnNodeSetEnabled(Node* node) override;
    void OnWorldBoundingBoxUpdate() override;

private:
    void RefreshNodeIdList();

    Vector<WeakPtr<Node>> instanceNodes_;
    /// Sized to the instance count on the main thread only; the box refresh fills the first entries.
    PODVector<Matrix3x4> worldTransforms_;
    VariantVector nodeIdsAttr_;
    unsigned numWorldTransforms_ = 0;
    bool nodeIdsDirty_ = false;
    /// Views on worker threads may refresh the box at the same time.
    Mutex worldTransformsMutex_;
};

}
