/*
 * Draws one model at many node transforms. The instance nodes are held as weak references, with
 * this component registered as a listener on each, and their IDs are mirrored into an attribute
 * list that starts with the count. Loading stores that list and ApplyAttributes later resolves it
 * through the scene, while the add and remove calls update the nodes and the list together. Each
 * box refresh copies the world transforms of the enabled instances into one array and merges their
 * boxes. Batches, ray queries and occlusion all read that array up to its valid count.
 */
#include <Morvek/Drawables/StaticModelGroup.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

// The attribute starts as [0]: a count of zero and no IDs, with an empty transform array.
StaticModelGroup::StaticModelGroup(Context* context) : StaticModel(context) { RefreshNodeIdList(); }

StaticModelGroup::~StaticModelGroup()
{
    // Each live instance node still has this component as a listener, so it is detached here.
    for (const WeakPtr<Node>& node : instanceNodes_)
    {
        if (Node* instance = node.Get())
            instance->RemoveListener(this);
    }
}

void StaticModelGroup::RegisterObject(Context* context)
{
    context->RegisterFactory<StaticModelGroup>("Geometry");
    context->CopyBaseAttributes<StaticModel, StaticModelGroup>();
    MORVEK_ACCESSOR_ATTRIBUTE("Instance Nodes", GetInstanceNodesAttr, SetInstanceNodesAttr, VariantVector,
        Variant::emptyVariantVector, AM_DEFAULT | AM_NODEIDVECTOR);
}

void StaticModelGroup::ApplyAttributes()
{
    // Runs only after SetInstanceNodesAttr has marked the IDs; other attribute loads keep the
    // resolved nodes.
    if (!nodeIdsDirty_)
        return;

    for (const WeakPtr<Node>& node : instanceNodes_)
    {
        if (Node* instance = node.Get())
            instance->RemoveListener(this);
    }
    instanceNodes_.Clear();

    if (Scene* scene = GetScene())
    {
        // Entry 0 holds the count, so IDs start at index 1. IDs the scene does not know are
        // dropped, which can leave fewer nodes than the stored count.
        for (unsigned i = 1; i < nodeIdsAttr_.Size(); ++i)
        {
            Node* node = scene->GetNode((unsigned)nodeIdsAttr_[i].GetInt());
            if (node)
            {
                node->AddListener(this);
                instanceNodes_.Push(WeakPtr<Node>(node));
            }
        }
    }

    // Sized here on the main thread. The box refresh queued by OnMarkedDirty fills the array and
    // sets the valid count.
    worldTransforms_.Resize(instanceNodes_.Size());
    numWorldTransforms_ = 0;
    nodeIdsDirty_ = false;
    OnMarkedDirty(GetNode());
}

void StaticModelGroup::ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results)
{
    const RayQueryLevel level = query.level_;
    // A ray that misses the whole group's box is rejected before any per-instance test.
    if (query.ray_.HitDistance(GetWorldBoundingBox()) >= query.maxDistance_)
        return;

    for (unsigned i = 0; i < numWorldTransforms_; ++i)
    {
        const Matrix3x4& transform = worldTransforms_[i];
        // Each instance is first tested against the local box moved by its transform. Only a box
        // hit within range is refined at OBB or triangle level, which can push the distance past
        // the limit and drop the hit.
        float distance = query.ray_.HitDistance(boundingBox_.Transformed(transform));
        Vector3 normal = -query.ray_.direction;

        if ((level == RAY_OBB || level == RAY_TRIANGLE) && distance < query.maxDistance_)
            distance = HitLocalGeometry(query, transform, normal);
        if (distance < query.maxDistance_)
            AddRayHit(query, distance, normal, i, results);
    }
}

void StaticModelGroup::UpdateBatches(const FrameInfo& frame)
{
    const BoundingBox& box = GetWorldBoundingBox();
    const Matrix3x4& worldTransform = GetNode()->GetWorldTransform();
    distance_ = frame.camera->GetDistance(box.Center());

    // Every batch points at the same transform array. With no instances it points at the identity
    // with a count of zero, so the pointer is never null.
    const Matrix3x4* transforms = numWorldTransforms_ ? worldTransforms_.Buffer() : &Matrix3x4::IDENTITY;
    for (unsigned i = 0; i < batches_.Size(); ++i)
    {
        // Per-batch distances place each geometry centre with the group node's own transform, not
        // with any instance's transform.
        batches_[i].distance =
            batches_.Size() > 1 ? frame.camera->GetDistance(worldTransform * geometryData_[i].center) : distance_;
        batches_[i].worldTransform = transforms;
        batches_[i].numWorldTransforms = numWorldTransforms_;
    }

    // Scale is the mean of the box's three sides: a 3 x 6 x 9 box gives 6.
    const float scale = box.Size().DotProduct(Vector3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    const float newLodDistance = frame.camera->GetLodDistance(distance_, scale, lodBias_);
    // LOD levels are recomputed only when the LOD distance changes.
    if (newLodDistance != lodDistance_)
    {
        lodDistance_ = newLodDistance;
        CalculateLodLevels();
    }
}

unsigned StaticModelGroup::GetNumOccluderTriangles()
{
    // Called for its box refresh, which also brings the transforms and their count up to date.
    GetWorldBoundingBox();
    unsigned triangles = 0;
    for (unsigned i = 0; i < batches_.Size(); ++i)
    {
        const Geometry* geometry = GetLodGeometry(i, occlusionLodLevel_);
        if (!geometry)
            continue;
        const Material* material = batches_[i].material;
        if (material && !material->GetOcclusion())
            continue;
        // Every enabled instance draws the whole geometry. For example, 3 instances of a 36-index
        // geometry give 3 * 36 / 3 = 36 triangles.
        triangles += numWorldTransforms_ * geometry->GetIndexCount() / 3;
    }
    return triangles;
}

bool StaticModelGroup::DrawOcclusion(OcclusionBuffer* buffer)
{
    // Without a buffer there is nothing to draw into, and that is not reported as running out of
    // budget.
    if (!buffer)
        return true;
    GetWorldBoundingBox();
    for (unsigned t = 0; t < numWorldTransforms_; ++t)
    {
        // Stops at the first instance that runs out of the buffer's triangle budget.
        if (!DrawOcclusionBatches(buffer, worldTransforms_[t]))
            return false;
    }
    return true;
}

void StaticModelGroup::AddInstanceNode(Node* node)
{
    if (!node)
        return;
    for (const WeakPtr<Node>& existing : instanceNodes_)
    {
        if (existing.Get() == node)
            return;
    }
    // Marking the drawable dirty makes the next box refresh include the new node's transform.
    node->AddListener(this);
    instanceNodes_.Push(WeakPtr<Node>(node));
    RefreshNodeIdList();
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

void StaticModelGroup::RemoveInstanceNode(Node* node)
{
    if (!node)
        return;
    // The listener is removed even for a node not in the list. Each node appears in the list at
    // most once, so the loop stops at the first match.
    node->RemoveListener(this);
    for (unsigned i = 0; i < instanceNodes_.Size(); ++i)
    {
        if (instanceNodes_[i].Get() == node)
        {
            instanceNodes_.Erase(i);
            break;
        }
    }
    RefreshNodeIdList();
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

void StaticModelGroup::RemoveAllInstanceNodes()
{
    for (const WeakPtr<Node>& node : instanceNodes_)
    {
        if (Node* instance = node.Get())
            instance->RemoveListener(this);
    }
    instanceNodes_.Clear();
    RefreshNodeIdList();
    OnMarkedDirty(GetNode());
    MarkNetworkUpdate();
}

Node* StaticModelGroup::GetInstanceNode(unsigned index) const
{
    // A weak entry can expire, so an index within range may still give null.
    return index < instanceNodes_.Size() ? instanceNodes_[index].Get() : nullptr;
}

void StaticModelGroup::SetInstanceNodesAttr(const VariantVector& value)
{
    nodeIdsAttr_.Clear();
    if (value.Empty())
    {
        nodeIdsAttr_.Push(0);
        nodeIdsDirty_ = true;
        return;
    }

    // A first entry that is not an int counts as zero, which gives an empty list.
    const int announced = value[0].GetType() == VAR_INT ? value[0].GetInt() : 0;
    // A count far beyond the IDs given only makes zeros: bounded, so that a hostile file cannot claim billions.
    const unsigned given = value.Size() - 1;
    // Example: [5, 10, 20] has 2 given IDs and count 5, so it is stored as [5, 10, 20, 0, 0, 0].
    // An announced 1000000 with two IDs is cut to 65536. A count below the number of given IDs
    // drops the rest.
    const unsigned count = announced > 0 ? Min((unsigned)announced, Max(given, MAX_ANNOUNCED_INSTANCES)) : 0;
    nodeIdsAttr_.Reserve(count + 1);
    nodeIdsAttr_.Push((int)count);
    for (unsigned i = 1; i <= count; ++i)
        nodeIdsAttr_.Push(i < value.Size() && value[i].GetType() == VAR_INT ? value[i].GetInt() : 0);
    nodeIdsDirty_ = true;
}

// Marks the group dirty so the next box refresh drops or takes back that node's transform.
void StaticModelGroup::OnNodeSetEnabled(Node* node) { Drawable::OnMarkedDirty(node); }

void StaticModelGroup::OnWorldBoundingBoxUpdate()
{
    // The octree refreshes a moved group's box on the main thread before views start; the lock keeps the rare
    // refresh from several views' worker threads to one writer at a time.
    MutexLock lock(worldTransformsMutex_);
    BoundingBox worldBox;
    unsigned index = 0;
    // Expired or disabled instances are skipped, so transform i belongs to the i-th enabled
    // instance, not to instance i. The size check keeps writes inside the array.
    for (const WeakPtr<Node>& node : instanceNodes_)
    {
        const Node* instance = node.Get();
        if (!instance || !instance->IsEnabled() || index >= worldTransforms_.Size())
            continue;
        const Matrix3x4& transform = instance->GetWorldTransform();
        worldTransforms_[index++] = transform;
        worldBox.Merge(boundingBox_.Transformed(transform));
    }
    // With no enabled instance the count is zero and the world box stays empty.
    numWorldTransforms_ = index;
    worldBoundingBox_ = worldBox;
}

void StaticModelGroup::RefreshNodeIdList()
{
    nodeIdsAttr_.Clear();
    // Uses the layout [count, id, id, ...] that SetInstanceNodesAttr reads; an expired node is
    // written as ID 0.
    nodeIdsAttr_.Push((int)instanceNodes_.Size());
    for (const WeakPtr<Node>& node : instanceNodes_)
    {
        const Node* instance = node.Get();
        nodeIdsAttr_.Push(instance ? (int)instance->GetID() : 0);
    }
    // The valid count stays zero until the next box refresh fills the resized array.
    worldTransforms_.Resize(instanceNodes_.Size());
    numWorldTransforms_ = 0;
}

}
