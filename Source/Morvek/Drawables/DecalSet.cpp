/*
 * Projects decals onto a target drawable and keeps them in one set that is drawn as a single
 * batch. AddDecal builds an orthographic frustum in the target's space, collects the target's
 * CPU-side triangles that face the decal and touch the frustum, clips them to every plane, welds
 * equal vertices, then projects texture coordinates and computes tangents. Each finished decal is
 * appended to a list, and the oldest decals are dropped to keep total vertex and index counts
 * within budget. Buffers are refilled later, during UpdateGeometry. Decals on an animated model
 * carry remapped bone indices and are drawn skinned by matrices taken from the bones' nodes, and
 * decals with a lifetime are removed by a scene post-update timer.
 */
#include <Morvek/Drawables/DecalSet.h>

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/Tangent.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <cmath>
#include <cstddef>
#include <cstring>

namespace Morvek
{

// 12 position + 12 normal + 8 texture coordinate + 16 tangent + 16 weights + 4 indices = 68 bytes.
// UpdateBuffers copies vertices straight from this struct.
static_assert(sizeof(DecalSetVertex) == 68, "a decal vertex is one vertex of the skinned buffer");

namespace
{

// There is no colour element; a static vertex is the leading 48 bytes of the struct.
constexpr unsigned STATIC_ELEMENT_MASK = MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD | MASK_TANGENT;
constexpr unsigned SKINNED_ELEMENT_MASK = STATIC_ELEMENT_MASK | MASK_BLENDWEIGHTS | MASK_BLENDINDICES;
/// Bytes of a vertex without the skinning elements: position, normal, texture coordinate and tangent.
constexpr unsigned STATIC_VERTEX_SIZE = 48;
// The smallest budgets, four vertices and six indices, hold one quad.
constexpr unsigned MIN_VERTICES = 4;
// Decal indices are 16-bit, which can address at most 65536 vertices.
constexpr unsigned MAX_VERTICES = 65536;
constexpr unsigned MIN_INDICES = 6;
/// End of a vertex-sharing chain.
constexpr unsigned NO_VERTEX = 0xffffffff;
/// Vertex sharing sorts positions into cells of this many per unit, so that it compares only close vertices.
constexpr double CELLS_PER_UNIT = 1024.0;
/// A little more than the distance within which vertices count as equal, so that rounding never misses a cell.
constexpr float CELL_PROBE_MARGIN = 2.0f * M_EPSILON;

// Rejects zero, negatives, NaN and infinities, since every comparison with NaN is false.
bool IsPositiveFinite(float value) { return value > 0.0f && std::isfinite(value); }

/// A budget read as a signed integer (as attribute values are) and clamped; a value with the top bit set gives the
/// minimum.
unsigned ClampBudget(unsigned value, unsigned minimum, unsigned maximum)
{
    // 0xffffffff reads as -1 and gives the minimum. A vertex budget of 100000 gives 65536.
    const int signedValue = static_cast<int>(value);
    if (signedValue < static_cast<int>(minimum))
        return minimum;
    return Min(static_cast<unsigned>(signedValue), maximum);
}

long long Cell(float value)
{
    // At 1024 cells per unit, x = 0.0015 lands in cell 1 and x = -0.0005 in cell -1. The range
    // test keeps the conversion to long long defined.
    const double scaled = std::floor((double)value * CELLS_PER_UNIT);
    // Infinities and NaN share one cell: they are compared like any other value there.
    return scaled > -4.0e18 && scaled < 4.0e18 ? (long long)scaled : 0x7fffffffffffffffll;
}

unsigned CellBucket(long long x, long long y, long long z, unsigned mask)
{
    // Mixes the three cell coordinates into one value. ANDing with mask, which is a power of two
    // minus one, selects a bucket.
    unsigned long long hash = (unsigned long long)x * 0x9e3779b97f4a7c15ull;
    hash ^= (unsigned long long)y * 0xc2b2ae3d27d4eb4full + (hash >> 29);
    hash ^= (unsigned long long)z * 0x165667b19e3779f9ull + (hash >> 31);
    return (unsigned)(hash ^ (hash >> 32)) & mask;
}

bool SameVertex(const DecalSetVertex& lhs, const DecalSetVertex& rhs)
{
    // Only position and normal are compared, since texture coordinates and tangents are not yet
    // computed when vertices are welded.
    return lhs.position.Equals(rhs.position) && lhs.normal.Equals(rhs.normal);
}

/// The crossing of the edge from a (at distance aDistance from the plane) to b: texture coordinate and tangent are
/// left zero, to be computed for the finished decal.
DecalSetVertex SplitEdge(const DecalSetVertex& a, const DecalSetVertex& b, float aDistance, float bDistance,
    bool skinned)
{
    // Callers pass distances on opposite sides of the plane, so the denominator is never zero. For
    // example, aDistance 1 and bDistance -3 give t = 0.25, a quarter of the way from a.
    const float t = aDistance / (aDistance - bDistance);
    DecalSetVertex ret;
    ret.position = a.position + t * (b.position - a.position);
    ret.normal = a.normal + t * (b.normal - a.normal);
    ret.texCoord = Vector2::ZERO;
    ret.tangent = Vector4::ZERO;
    if (skinned)
    {
        // Weights are blended slot by slot only when both ends use the same bones. Otherwise the
        // whole weight and index set of the end nearer the plane is copied.
        if (std::memcmp(a.blendIndices, b.blendIndices, sizeof a.blendIndices) == 0)
        {
            for (unsigned i = 0; i < 4; ++i)
            {
                ret.blendWeights[i] = a.blendWeights[i] + t * (b.blendWeights[i] - a.blendWeights[i]);
                ret.blendIndices[i] = a.blendIndices[i];
            }
        }
        else
        {
            const DecalSetVertex& nearer = Abs(aDistance) < Abs(bDistance) ? a : b;
            std::memcpy(ret.blendWeights, nearer.blendWeights, sizeof ret.blendWeights);
            std::memcpy(ret.blendIndices, nearer.blendIndices, sizeof ret.blendIndices);
        }
    }
    return ret;
}

/// The part of a convex face on the inner side of a plane, in the face's winding.
void ClipFace(const PODVector<DecalSetVertex>& input, PODVector<DecalSetVertex>& output, const Plane& plane,
    bool skinned)
{
    output.Clear();
    if (input.Empty())
        return;
    // Starting at 0 counts as inside, so the first vertex never emits a split. The closing edge is
    // handled after the loop.
    float lastDistance = 0.0f;
    for (unsigned i = 0; i < input.Size(); ++i)
    {
        // Vertices on the plane count as inside.
        const float distance = plane.Distance(input[i].position);
        if (distance >= 0.0f)
        {
            if (lastDistance < 0.0f)
                output.Push(SplitEdge(input[i - 1], input[i], lastDistance, distance, skinned));
            output.Push(input[i]);
        }
        else if (lastDistance >= 0.0f && i != 0)
            output.Push(SplitEdge(input[i - 1], input[i], lastDistance, distance, skinned));
        lastDistance = distance;
    }
    // For distances 1, 2 and -1, the loop outputs v0, v1 and the split on edge v1–v2. The closing
    // edge from v2 back to v0 adds one more split, turning the triangle into a quad.
    const float firstDistance = plane.Distance(input[0].position);
    if ((lastDistance < 0.0f) != (firstDistance < 0.0f))
        output.Push(SplitEdge(input.Back(), input[0], lastDistance, firstDistance, skinned));
}

/// Where one element of a target's vertices lies: a stride and the number of vertices readable.
struct ElementSource
{
    const unsigned char* data = nullptr;
    unsigned stride = 0;
    unsigned count = 0;

    template <class T> T Read(unsigned index) const
    {
        T value;
        // The index is widened to size_t so that index times stride cannot wrap, and memcpy reads
        // unaligned data.
        std::memcpy(&value, data + (size_t)index * stride, sizeof value);
        return value;
    }
};

/// Where the faces of one batch of a target are read from: CPU-side vertex elements and indices.
struct FaceSources
{
    ElementSource positions;
    ElementSource normals;
    ElementSource skinning;
    /// Bytes from a vertex's blend weights to its blend indices.
    unsigned weightsToIndices = 0;
    // Null, or an availableIndices of 0, sends ForEachTriangle to its non-indexed path.
    const unsigned char* indexData = nullptr;
    // Bytes per index: 2 selects 16-bit reads, and any other value selects 32-bit reads.
    unsigned indexSize = 0;
    unsigned availableIndices = 0;
};

/// The CPU-side data of a geometry: its vertex buffers' shadow data, else its raw data. False without positions.
bool FindFaceSources(const Geometry* geometry, FaceSources& sources)
{
    // For each element, the first buffer that has CPU data with it wins; later buffers cannot
    // replace it.
    for (unsigned i = 0; i < geometry->GetNumVertexBuffers(); ++i)
    {
        const VertexBuffer* buffer = geometry->GetVertexBuffer(i);
        const unsigned char* data = buffer ? buffer->GetShadowData() : nullptr;
        if (!data)
            continue;
        // An element counts only if both the geometry and the buffer declare it.
        const unsigned mask = geometry->GetVertexElementMask(i) & buffer->GetElementMask();
        const unsigned stride = buffer->GetVertexSize();
        const unsigned count = buffer->GetVertexCount();
        if ((mask & MASK_POSITION) && !sources.positions.data)
            sources.positions = {data + buffer->GetElementOffset(ELEMENT_POSITION), stride, count};
        if ((mask & MASK_NORMAL) && !sources.normals.data)
            sources.normals = {data + buffer->GetElementOffset(ELEMENT_NORMAL), stride, count};
        // The blend indices must be in the same vertices as the weights.
        if ((mask & MASK_BLENDWEIGHTS) && (mask & MASK_BLENDINDICES) && !sources.skinning.data)
        {
            sources.skinning = {data + buffer->GetElementOffset(ELEMENT_BLENDWEIGHTS), stride, count};
            sources.weightsToIndices =
                buffer->GetElementOffset(ELEMENT_BLENDINDICES) - buffer->GetElementOffset(ELEMENT_BLENDWEIGHTS);
        }
    }

    if (const IndexBuffer* indexBuffer = geometry->GetIndexBuffer())
    {
        // Without a shadow copy, indexData is null and no indices are available.
        sources.indexData = indexBuffer->GetShadowData();
        sources.indexSize = indexBuffer->GetIndexSize();
        sources.availableIndices = sources.indexData ? indexBuffer->GetIndexCount() : 0;
    }
    // Raw data supplies positions only, at the start of each vertex with rawSize as the stride.
    // The size check guarantees each vertex is at least one Vector3 wide.
    if (!sources.positions.data)
    {
        const unsigned char* rawData = nullptr;
        unsigned rawSize = 0;
        unsigned rawMask = 0;
        geometry->GetRawData(rawData, rawSize, sources.indexData, sources.indexSize, rawMask);
        if (!rawData || !(rawMask & MASK_POSITION) || rawSize < sizeof(Vector3))
            return false;
        sources.positions = {rawData, rawSize, geometry->GetRawVertexCount()};
        if (!sources.indexData)
            sources.availableIndices = 0;
    }
    return true;
}

/// Read a triangle's positions and normals (the face normal without normals); false when it faces away from the
/// decal or lies wholly outside one of the frustum's planes.
inline bool ReadFacingFace(const FaceSources& sources, const unsigned* indices, const Frustum& frustum,
    const Vector3& decalNormal, float normalCutoff, Vector3* p, Vector3* n)
{
    // Most triangles of a target lie outside the decal: they are rejected from positions and normals alone.
    for (unsigned k = 0; k < 3; ++k)
        p[k] = sources.positions.Read<Vector3>(indices[k]);
    // Without normals, the face normal stands in for all three vertex normals.
    if (sources.normals.data)
    {
        for (unsigned k = 0; k < 3; ++k)
            n[k] = sources.normals.Read<Vector3>(indices[k]);
    }
    else
        n[0] = n[1] = n[2] = (p[1] - p[0]).CrossProduct(p[2] - p[0]).Normalized();
    // decalNormal points back toward the projector, so a face turned squarely toward it scores 1.
    // Faces whose mean normal scores below the cutoff are dropped.
    if (decalNormal.DotProduct((n[0] + n[1] + n[2]) / 3.0f) < normalCutoff)
        return false;
    // A triangle is rejected only when all three corners lie behind the same plane. Triangles that
    // pass may still lie outside, and clipping later removes those parts.
    for (unsigned i = NUM_FRUSTUM_PLANES; i-- > 0;)
    {
        const Plane& plane = frustum.planes[i];
        if (plane.Distance(p[0]) < 0.0f && plane.Distance(p[1]) < 0.0f && plane.Distance(p[2]) < 0.0f)
            return false;
    }
    return true;
}

/// Call collect with the vertex indices of each whole triangle of the geometry's draw range, kept inside the
/// indices and vertices the sources hold.
template <class Collect>
void ForEachTriangle(const Geometry* geometry, const FaceSources& sources, unsigned vertexLimit, Collect& collect)
{
    if (sources.indexData && sources.availableIndices)
    {
        const unsigned start = geometry->GetIndexStart();
        // An index start beyond the available indices yields no triangles.
        if (start >= sources.availableIndices)
            return;
        // With start 30, count 100 and 60 available indices, end becomes 60; the loop takes whole
        // triangles only.
        const unsigned end = start + Min(geometry->GetIndexCount(), sources.availableIndices - start);
        if (sources.indexSize == sizeof(unsigned short))
        {
            const auto* indices = reinterpret_cast<const unsigned short*>(sources.indexData);
            for (unsigned i = start; i + 3 <= end; i += 3)
                collect(indices[i], indices[i + 1], indices[i + 2]);
        }
        else
        {
            const auto* indices = reinterpret_cast<const unsigned*>(sources.indexData);
            for (unsigned i = start; i + 3 <= end; i += 3)
                collect(indices[i], indices[i + 1], indices[i + 2]);
        }
    }
    else
    {
        const unsigned start = geometry->GetVertexStart();
        const unsigned count = geometry->GetVertexCount();
        // The non-indexed range also stops at vertexLimit, so no read passes the CPU data.
        for (unsigned i = start; i + 3 <= start + count && i + 3 <= vertexLimit; i += 3)
            collect(i, i + 1, i + 2);
    }
}

}

void ProjectedDecal::CalculateBoundingBox()
{
    // A decal with no vertices keeps the reset, empty box.
    boundingBox = BoundingBox();
    for (const DecalSetVertex& vertex : vertices)
        boundingBox.Merge(vertex.position);
}

DecalSet::DecalSet(Context* context) :
    Drawable(context, DRAWABLE_GEOMETRY),
    geometry_(new Geometry(context)),
    vertexBuffer_(new VertexBuffer(context)),
    indexBuffer_(new IndexBuffer(context))
{
    // The CPU copies let the buffers be refilled after a context loss and read back.
    vertexBuffer_->SetShadowed(true);
    indexBuffer_->SetShadowed(true);
    // The vertex buffer is attached later, in UpdateBufferSize, once its element mask is known.
    geometry_->SetIndexBuffer(indexBuffer_);

    batches_.Resize(1);
    batches_[0].geometry = geometry_;
    // The batch starts out static; UpdateBatch switches it to skinned once bones are mapped.
    batches_[0].geometryType = GEOMETRY_STATIC_SINGLE;
}

// Bone nodes had this set added as a listener in MapBones or ApplyAttributes; those registrations
// are removed here.
DecalSet::~DecalSet() { StopListeningToBones(); }

void DecalSet::RegisterObject(Context* context)
{
    context->RegisterFactory<DecalSet>("Geometry");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Material", GetMaterialAttr, SetMaterialAttr, ResourceRef,
        ResourceRef(Material::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Max Vertices", GetMaxVertices, SetMaxVertices, unsigned, 512, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Max Indices", GetMaxIndices, SetMaxIndices, unsigned, 1024, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Can Be Occluded", IsOccludee, SetOccludee, bool, true, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Draw Distance", GetDrawDistance, SetDrawDistance, float, 0.0f, AM_DEFAULT);
    context->CopyBaseAttributes<Drawable, DecalSet>();
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Decals", GetDecalsAttr, SetDecalsAttr, PODVector<unsigned char>,
        Variant::emptyBuffer, AM_FILE | AM_NOEDIT);
}

void DecalSet::ApplyAttributes()
{
    // When bones are pending, each one is resolved by a recursive name search under this set's
    // node. A bone whose name is not found keeps a null node, and UpdateSkinning gives it the
    // set's node transform instead.
    if (!assignBonesPending_)
        return;
    assignBonesPending_ = false;
    Node* node = GetNode();
    if (!node)
        return;
    for (Bone& bone : bones_)
    {
        Node* boneNode = node->GetChild(bone.name, true);
        if (boneNode)
            boneNode->AddListener(this);
        bone.node = boneNode;
    }
    // The newly resolved nodes need fresh skin matrices.
    skinningDirty_ = true;
}

void DecalSet::OnSetEnabled()
{
    Drawable::OnSetEnabled();
    // Passing true rescans every decal, so a set without timed decals stops listening.
    UpdateTimerSubscription(true);
}

// Decals never produce ray query results.
void DecalSet::ProcessRayQuery(const RayOctreeQuery& /*query*/, PODVector<RayQueryResult>& /*results*/) {}

void DecalSet::UpdateBatches(const FrameInfo& frame)
{
    Node* node = GetNode();
    if (!node || !frame.camera)
        return;
    const BoundingBox& box = GetWorldBoundingBox();
    distance_ = frame.camera->GetDistance(box.Center());
    // The mean of the box edges: a box of size (3, 6, 9) gives a scale of 6.
    const float scale = box.Size().DotProduct(Vector3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    lodDistance_ = frame.camera->GetLodDistance(distance_, scale, lodBias_);

    batches_[0].distance = distance_;
    if (!skinned_)
        batches_[0].worldTransform = &node->GetWorldTransform();
}

UpdateGeometryType DecalSet::GetUpdateGeometryType()
{
    // Resizing or refilling buffers is requested on the main thread, while recomputing skin
    // matrices alone may run on a worker thread.
    if (bufferDirty_ || bufferSizeDirty_ || vertexBuffer_->IsDataLost() || indexBuffer_->IsDataLost())
        return UPDATE_GEOMETRY_MAIN_THREAD;
    return skinningDirty_ ? UPDATE_GEOMETRY_WORKER_THREAD : UPDATE_GEOMETRY_NONE;
}

void DecalSet::UpdateGeometry(const FrameInfo& /*frame*/)
{
    // Resizing comes first because it sets bufferDirty_, so the refill that follows writes into
    // the new buffers.
    if (bufferSizeDirty_)
        UpdateBufferSize();
    if (bufferDirty_ || vertexBuffer_->IsDataLost() || indexBuffer_->IsDataLost())
        UpdateBuffers();
    if (skinningDirty_)
        UpdateSkinning();
}

bool DecalSet::AddDecal(Drawable* target, const Vector3& worldPosition, const Quaternion& worldRotation, float size,
    float aspectRatio, float depth, const Vector2& topLeftUV, const Vector2& bottomRightUV, float timeToLive,
    float normalCutoff, unsigned subGeometry)
{
    Node* node = GetNode();
    if (!node || !GetSubsystem<Graphics>() || !target || !target->GetNode())
        return false;
    // The projection divides by all three.
    if (!IsPositiveFinite(size) || !IsPositiveFinite(aspectRatio) || !IsPositiveFinite(depth))
        return false;

    // A set holds either static or skinned decals. Switching kind clears every decal and resizes
    // the buffers, because the element mask changes.
    auto* animated = target->IsInstanceOf<AnimatedModel>() ? static_cast<AnimatedModel*>(target) : nullptr;
    if ((animated != nullptr) != skinned_)
    {
        RemoveAllDecals();
        bufferSizeDirty_ = true;
        skinned_ = animated != nullptr;
    }

    // The volume starts half its depth behind the given position.
    const Vector3 adjustedPosition = worldPosition - 0.5f * depth * (worldRotation * Vector3::FORWARD);
    // Maps world space into the target's local space.
    Matrix3x4 targetTransform = target->GetNode()->GetWorldTransform().Inverse();

    if (animated)
    {
        // Skinned decals are built in the bind pose of the bone they hit most squarely: its largest shape
        // that the decal reaches.
        const Bone* bestBone = nullptr;
        float bestSize = 0.0f;
        for (const Bone& bone : animated->GetSkeleton().GetBones())
        {
            const Node* boneNode = bone.node.Get();
            if (!boneNode || !bone.collisionMask)
                continue;
            const Matrix3x4& boneTransform = boneNode->GetWorldTransform();
            // The decal's reach becomes a sphere in bone space. With size 2 and unit scale,
            // Scale().Length() is about 1.73, giving a radius of about 0.58.
            const Sphere decalSphere(boneTransform.Inverse() * worldPosition,
                0.5f * size / boneTransform.Scale().Length());
            float boneSize = 0.0f;
            bool reached = false;
            if (bone.collisionMask & BONECOLLISION_BOX)
            {
                boneSize = bone.boundingBox.HalfSize().Length();
                reached = bone.boundingBox.IsInside(decalSphere) != OUTSIDE;
            }
            else if (bone.collisionMask & BONECOLLISION_SPHERE)
            {
                boneSize = bone.radius;
                reached = Sphere(Vector3::ZERO, bone.radius).IsInside(decalSphere) != OUTSIDE;
            }
            // Only a strictly larger shape wins, so ties keep the earlier bone and a zero-size
            // shape is never chosen.
            if (reached && boneSize > bestSize)
            {
                bestSize = boneSize;
                bestBone = &bone;
            }
        }
        // If no bone is reached, targetTransform stays the inverse node transform.
        if (bestBone)
            targetTransform = (bestBone->node->GetWorldTransform() * bestBone->offsetMatrix).Inverse();
    }

    // Places the decal frustum in the target's space, with its near plane half a depth behind the
    // given position.
    const Matrix3x4 frustumTransform = targetTransform * Matrix3x4(adjustedPosition, worldRotation, 1.0f);
    Frustum frustum;
    frustum.DefineOrtho(size, aspectRatio, 1.0f, 0.0f, depth, frustumTransform);
    // A w of 0 applies only rotation and scale, not translation.
    const Vector3 decalNormal = (targetTransform * Vector4(worldRotation * Vector3::BACK, 0.0f)).Normalized();

    Vector<PODVector<DecalSetVertex>> faces;
    const unsigned numBatches = target->GetBatches().Size();
    // Any index at or beyond the batch count selects every batch.
    if (subGeometry < numBatches)
        CollectFaces(faces, target, subGeometry, frustum, decalNormal, normalCutoff);
    else
    {
        for (unsigned i = 0; i < numBatches; ++i)
            CollectFaces(faces, target, i, frustum, decalNormal, normalCutoff);
    }

    PODVector<DecalSetVertex> clipped;
    // Each face is clipped against each plane in turn. The swap leaves the result in face and
    // reuses clipped as scratch, and a face emptied by one plane is skipped for the rest.
    for (const Plane& plane : frustum.planes)
    {
        for (PODVector<DecalSetVertex>& face : faces)
        {
            if (face.Empty())
                continue;
            ClipFace(face, clipped, plane, skinned_);
            face.Swap(clipped);
        }
    }

    ProjectedDecal decal;
    decal.timeToLive = timeToLive;
    TriangulateFaces(decal, faces);
    // Nothing hit is no failure.
    if (decal.vertices.Empty())
        return true;
    // A decal that alone exceeds a budget is refused, and the set is left unchanged.
    if (decal.vertices.Size() > maxVertices_ || decal.indices.Size() > maxIndices_)
        return false;

    ProjectTexCoords(decal, frustumTransform, size, aspectRatio, depth, topLeftUV, bottomRightUV);
    // Static decals move from target space into this set's node space. Skinned decals stay in
    // bind-pose space and are placed at draw time by the skin matrices.
    TransformDecal(decal,
        skinned_ ? Matrix3x4::IDENTITY : node->GetWorldTransform().Inverse() * target->GetNode()->GetWorldTransform());
    // Tangents are computed from the normals and the freshly projected texture coordinates, over
    // 16-bit indices.
    ComputeTangents(decal.vertices.Buffer(), sizeof(DecalSetVertex), decal.indices.Buffer(), sizeof(unsigned short), 0,
        decal.indices.Size(), offsetof(DecalSetVertex, normal), offsetof(DecalSetVertex, texCoord),
        offsetof(DecalSetVertex, tangent));
    decal.CalculateBoundingBox();

    numVertices_ += decal.vertices.Size();
    numIndices_ += decal.indices.Size();
    decals_.Push(std::move(decal));
    // Only the oldest decals are dropped here. The new decal fits the budgets on its own, so it is
    // never the one removed.
    TrimToBudgets();

    // One timed decal is known, so no full scan is needed.
    if (timeToLive > 0.0f && !subscribed_)
        UpdateTimerSubscription(false);
    MarkDecalsDirty();
    return true;
}

void DecalSet::RemoveDecals(unsigned num)
{
    // Decals are removed from the front, oldest first. A num larger than the count stops once the
    // list is empty.
    while (num-- && !decals_.Empty())
        RemoveDecal(decals_.Begin());
}

void DecalSet::RemoveAllDecals()
{
    if (!decals_.Empty())
    {
        decals_.Clear();
        numVertices_ = 0;
        numIndices_ = 0;
        MarkDecalsDirty();
    }
    // Bones and skin matrices are dropped even when there were no decals, so the batch returns to
    // static.
    StopListeningToBones();
    bones_.Clear();
    skinMatrices_.Clear();
    UpdateBatch();
}

void DecalSet::SetMaterial(Material* material)
{
    batches_[0].material = material;
    MarkNetworkUpdate();
}

void DecalSet::SetMaxVertices(unsigned num)
{
    SetBudget(maxVertices_, numVertices_, ClampBudget(num, MIN_VERTICES, MAX_VERTICES));
}

void DecalSet::SetMaxIndices(unsigned num)
{
    SetBudget(maxIndices_, numIndices_, ClampBudget(num, MIN_INDICES, MAX_DECAL_INDICES));
}

void DecalSet::SetBudget(unsigned& budget, const unsigned& used, unsigned value)
{
    // An unchanged budget does nothing and forces no resize.
    if (value == budget)
        return;
    bufferSizeDirty_ = true;
    budget = value;
    // used is the total that removing decals lowers.
    while (!decals_.Empty() && used > budget)
        RemoveDecal(decals_.Begin());
    MarkNetworkUpdate();
}

Material* DecalSet::GetMaterial() const { return batches_[0].material; }

void DecalSet::SetMaterialAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // An empty name, or no cache, clears the material.
    SetMaterial(cache && !value.name.Empty() ? cache->GetResource<Material>(value.name) : nullptr);
}

ResourceRef DecalSet::GetMaterialAttr() const
{
    const Material* material = GetMaterial();
    return ResourceRef(Material::GetTypeStatic(), material ? material->GetName() : String::EMPTY);
}

void DecalSet::OnMarkedDirty(Node* node)
{
    Scene* scene = GetScene();
    // During a threaded update, the exchange lets only the first mark queue a delayed call; later
    // marks see true and return.
    if (scene && scene->IsThreadedUpdate())
    {
        // A bone moved by an animated model's update on a worker thread: the scene repeats the marking on the main
        // thread once the update is over.
        if (!markPending_.exchange(true))
            scene->DelayedMarkedDirty(this);
        return;
    }
    // Pending is cleared before marking, so a later threaded mark can queue again.
    markPending_.store(false);
    Drawable::OnMarkedDirty(node);
    if (skinned_)
        skinningDirty_ = true;
}

void DecalSet::OnNodeSet(Node* node)
{
    Drawable::OnNodeSet(node);
    // The static batch holds a pointer to the node transform, so it is refreshed whenever the node
    // changes.
    UpdateBatch();
}

void DecalSet::OnWorldBoundingBoxUpdate()
{
    if (!skinned_)
    {
        // The local box is rebuilt from the decal boxes only after decals change.
        if (boundingBoxDirty_)
        {
            boundingBox_ = BoundingBox();
            for (const ProjectedDecal& decal : decals_)
                boundingBox_.Merge(decal.boundingBox);
            boundingBoxDirty_ = false;
        }
        const Node* node = GetNode();
        worldBoundingBox_ = node ? boundingBox_.Transformed(node->GetWorldTransform()) : boundingBox_;
        return;
    }

    // The skinned box is built from the bones' shapes in world space. Bones without a node or
    // without either shape add nothing.
    BoundingBox box;
    for (const Bone& bone : bones_)
    {
        const Node* boneNode = bone.node.Get();
        if (!boneNode)
            continue;
        if (bone.collisionMask & BONECOLLISION_BOX)
            box.Merge(bone.boundingBox.Transformed(boneNode->GetWorldTransform()));
        else if (bone.collisionMask & BONECOLLISION_SPHERE)
            box.Merge(Sphere(boneNode->GetWorldPosition(), bone.radius * 0.5f));
    }
    worldBoundingBox_ = box;
}

void DecalSet::CollectFaces(Vector<PODVector<DecalSetVertex>>& faces, Drawable* target, unsigned batchIndex,
    const Frustum& frustum, const Vector3& decalNormal, float normalCutoff)
{
    const Geometry* geometry = target->GetLodGeometry(batchIndex, 0);
    // Only triangle lists are read.
    if (!geometry || geometry->GetPrimitiveType() != TRIANGLE_LIST)
        return;
    FaceSources sources;
    if (!FindFaceSources(geometry, sources))
        return;

    // The model's skin bones are mapped only for a skinned set; without skinning data the faces are static.
    auto* animated = skinned_ && sources.skinning.data ? static_cast<AnimatedModel*>(target) : nullptr;
    // Indices and ranges are checked against what the CPU-side data holds: the decal never reads past it.
    const unsigned vertexLimit =
        Min(Min(sources.positions.count, sources.normals.data ? sources.normals.count : M_MAX_UNSIGNED),
            animated ? sources.skinning.count : M_MAX_UNSIGNED);

    const auto collect = [&](unsigned i1, unsigned i2, unsigned i3) {
        // A triangle that indexes past the CPU data is skipped.
        if (i1 >= vertexLimit || i2 >= vertexLimit || i3 >= vertexLimit)
            return;
        const unsigned indices[3] = {i1, i2, i3};
        Vector3 p[3];
        Vector3 n[3];
        if (!ReadFacingFace(sources, indices, frustum, decalNormal, normalCutoff, p, n))
            return;
        DecalSetVertex vertices[3];
        for (unsigned k = 0; k < 3; ++k)
        {
            vertices[k].position = p[k];
            vertices[k].normal = n[k];
        }
        if (animated)
        {
            for (unsigned k = 0; k < 3; ++k)
            {
                const unsigned char* source = sources.skinning.data + (size_t)indices[k] * sources.skinning.stride;
                float weights[4];
                unsigned char boneIndices[4];
                std::memcpy(weights, source, sizeof weights);
                std::memcpy(boneIndices, source + sources.weightsToIndices, sizeof boneIndices);
                // If any vertex's bones cannot be mapped, the whole triangle is dropped.
                if (!MapBones(animated, batchIndex, weights, boneIndices, vertices[k].blendIndices))
                    return;
                std::memcpy(vertices[k].blendWeights, weights, sizeof weights);
            }
        }
        faces.Push(PODVector<DecalSetVertex>(vertices, 3));
    };
    ForEachTriangle(geometry, sources, vertexLimit, collect);
}

bool DecalSet::MapBones(AnimatedModel* model, unsigned batchIndex, const float* blendWeights,
    const unsigned char* blendIndices, unsigned char* newIndices)
{
    Skeleton& skeleton = model->GetSkeleton();
    // With per-geometry skin matrices, blend indices are local to the geometry and are remapped
    // through that geometry's bone mapping.
    const bool perGeometry = !model->GetGeometrySkinMatrices().Empty();
    const Model* resource = model->GetModel();
    for (unsigned i = 0; i < 4; ++i)
    {
        // Slots with zero, negative or NaN weight get index 0 and need no bone.
        if (!(blendWeights[i] > 0.0f))
        {
            newIndices[i] = 0;
            continue;
        }
        unsigned boneIndex = blendIndices[i];
        if (perGeometry)
        {
            if (!resource || batchIndex >= resource->GetGeometryBoneMappings().Size())
                return false;
            const PODVector<unsigned>& mapping = resource->GetGeometryBoneMappings()[batchIndex];
            if (boneIndex >= mapping.Size())
                return false;
            boneIndex = mapping[boneIndex];
        }
        const Bone* bone = skeleton.GetBone(boneIndex);
        if (!bone)
            return false;

        unsigned index = 0;
        // Searches bones_ by node and offset matrix, so a bone shared by several decals takes only
        // one slot.
        while (index < bones_.Size() &&
            !(bones_[index].node == bone->node && bones_[index].offsetMatrix.Equals(bone->offsetMatrix)))
            ++index;
        if (index == bones_.Size())
        {
            // The set holds at most MAX_DECAL_BONES bones; a face needing another is refused.
            if (bones_.Size() >= MAX_DECAL_BONES)
                return false;
            bones_.Push(*bone);
            // Identity until UpdateSkinning runs.
            skinMatrices_.Push(Matrix3x4::IDENTITY);
            skinningDirty_ = true;
            if (Node* boneNode = bone->node.Get())
                boneNode->AddListener(this);
        }
        newIndices[i] = (unsigned char)index;
    }
    // Pushing may have reallocated skinMatrices_, so the batch's pointer is refreshed.
    UpdateBatch();
    return true;
}

void DecalSet::TriangulateFaces(ProjectedDecal& decal, const Vector<PODVector<DecalSetVertex>>& faces)
{
    unsigned maxNewVertices = 0;
    for (const PODVector<DecalSetVertex>& face : faces)
    {
        // Each face is triangulated as a fan: n vertices give n − 2 triangles of 3 indices, so a
        // quad contributes 6.
        if (face.Size() >= 3)
            maxNewVertices += 3 * (face.Size() - 2);
    }
    if (!maxNewVertices)
        return;

    // Equal vertices lie in the same or a neighbouring cell: each new vertex is compared with those only, through
    // chains of vertices per hashed cell.
    unsigned numBuckets = 16;
    // The bucket count is at least twice the new-vertex bound and a power of two: a bound of 30
    // gives 64.
    while (numBuckets < 2 * maxNewVertices && numBuckets < 0x40000000u)
        numBuckets <<= 1;
    const unsigned bucketMask = numBuckets - 1;
    // vertexChain_[i] is the next vertex in vertex i's bucket chain, and heads holds each bucket's
    // first vertex. Both are members, so their storage is reused across calls.
    vertexChain_.Clear();
    PODVector<unsigned>& heads = cellHeads_;
    heads.Resize(numBuckets);
    for (unsigned& head : heads)
        head = NO_VERTEX;

    const auto addVertex = [&](const DecalSetVertex& vertex) {
        const Vector3& p = vertex.position;
        // If p minus and plus the margin fall in the same cell, one probe per axis suffices;
        // otherwise both cells are probed, up to eight in all.
        const long long xs[2] = {Cell(p.x - CELL_PROBE_MARGIN), Cell(p.x + CELL_PROBE_MARGIN)};
        const long long ys[2] = {Cell(p.y - CELL_PROBE_MARGIN), Cell(p.y + CELL_PROBE_MARGIN)};
        const long long zs[2] = {Cell(p.z - CELL_PROBE_MARGIN), Cell(p.z + CELL_PROBE_MARGIN)};
        for (unsigned xi = 0; xi < (xs[0] == xs[1] ? 1u : 2u); ++xi)
        {
            for (unsigned yi = 0; yi < (ys[0] == ys[1] ? 1u : 2u); ++yi)
            {
                for (unsigned zi = 0; zi < (zs[0] == zs[1] ? 1u : 2u); ++zi)
                {
                    const unsigned bucket = CellBucket(xs[xi], ys[yi], zs[zi], bucketMask);
                    for (unsigned index = heads[bucket]; index != NO_VERTEX; index = vertexChain_[index])
                    {
                        if (SameVertex(decal.vertices[index], vertex))
                        {
                            decal.indices.Push((unsigned short)index);
                            return;
                        }
                    }
                }
            }
        }
        const unsigned newIndex = decal.vertices.Size();
        // A new vertex is stored only under its own cell; the margin probes let neighbours find
        // it.
        const unsigned bucket = CellBucket(Cell(p.x), Cell(p.y), Cell(p.z), bucketMask);
        decal.vertices.Push(vertex);
        vertexChain_.Push(heads[bucket]);
        heads[bucket] = newIndex;
        decal.indices.Push((unsigned short)newIndex);
    };

    for (const PODVector<DecalSetVertex>& face : faces)
    {
        // A fan from face[0]: a quad becomes triangles 0,1,2 and 0,2,3.
        for (unsigned j = 2; j < face.Size(); ++j)
        {
            addVertex(face[0]);
            addVertex(face[j - 1]);
            addVertex(face[j]);
        }
        // Past the vertex budget the decal is refused anyway; stopping keeps the 16-bit indices from wrapping.
        if (decal.vertices.Size() > maxVertices_)
            return;
    }
}

void DecalSet::ProjectTexCoords(ProjectedDecal& decal, const Matrix3x4& frustumTransform, float size, float aspectRatio,
    float depth, const Vector2& topLeftUV, const Vector2& bottomRightUV) const
{
    Matrix4 projection(Matrix4::ZERO);
    // size is the full height, so a half-height of 0.5 × size maps to ±1. x is further divided by
    // the aspect ratio, and z maps to 0..1 over the depth.
    projection.m11 = 1.0f / (0.5f * size);
    projection.m00 = projection.m11 / aspectRatio;
    projection.m22 = 1.0f / depth;
    projection.m33 = 1.0f;
    const Matrix4 viewProjection = projection * frustumTransform.Inverse().ToMatrix4();
    for (DecalSetVertex& vertex : decal.vertices)
    {
        const Vector3 projected = viewProjection * vertex.position;
        // u runs from topLeftUV to bottomRightUV as x goes from -1 to 1, and v is flipped so that
        // y = 1 gives topLeftUV.y. With (0,0) and (1,1), x = -1 gives u = 0 and y = 1 gives v = 0.
        vertex.texCoord = Vector2(topLeftUV.x + (bottomRightUV.x - topLeftUV.x) * (0.5f * projected.x + 0.5f),
            bottomRightUV.y + (topLeftUV.y - bottomRightUV.y) * (0.5f * projected.y + 0.5f));
    }
}

void DecalSet::TransformDecal(ProjectedDecal& decal, const Matrix3x4& transform) const
{
    for (DecalSetVertex& vertex : decal.vertices)
    {
        vertex.position = transform * vertex.position;
        // Normals take w = 0 and are normalized again after any scale.
        vertex.normal = (transform * Vector4(vertex.normal, 0.0f)).Normalized();
    }
}

void DecalSet::RemoveDecal(List<ProjectedDecal>::Iterator decal)
{
    // The counts are updated while the iterator still points at the decal.
    numVertices_ -= decal->vertices.Size();
    numIndices_ -= decal->indices.Size();
    MarkDecalsDirty();
    decals_.Erase(decal);
}

void DecalSet::TrimToBudgets()
{
    while (!decals_.Empty() && (numVertices_ > maxVertices_ || numIndices_ > maxIndices_))
        RemoveDecal(decals_.Begin());
}

void DecalSet::MarkDecalsDirty()
{
    // OnMarkedDirty is called only once until the box is rebuilt.
    if (!boundingBoxDirty_)
    {
        boundingBoxDirty_ = true;
        OnMarkedDirty(GetNode());
    }
    bufferDirty_ = true;
}

void DecalSet::UpdateBatch()
{
    SourceBatch& batch = batches_[0];
    // Any mapped bone makes the batch skinned.
    if (!skinMatrices_.Empty())
    {
        batch.geometryType = GEOMETRY_SKINNED;
        batch.worldTransform = skinMatrices_.Buffer();
        batch.numWorldTransforms = skinMatrices_.Size();
    }
    else
    {
        const Node* node = GetNode();
        batch.geometryType = GEOMETRY_STATIC;
        // Without a node, the batch uses the identity transform.
        batch.worldTransform = node ? &node->GetWorldTransform() : &Matrix3x4::IDENTITY;
        batch.numWorldTransforms = 1;
    }
}

unsigned DecalSet::GetElementMask() const { return skinned_ ? SKINNED_ELEMENT_MASK : STATIC_ELEMENT_MASK; }

void DecalSet::UpdateBufferSize()
{
    // The buffers are sized to the budgets, not the current content, so adding decals only
    // rewrites data. Indices are written as unsigned short in UpdateBuffers.
    vertexBuffer_->SetSize(maxVertices_, GetElementMask());
    indexBuffer_->SetSize(maxIndices_, false);
    geometry_->SetVertexBuffer(0, vertexBuffer_);
    bufferSizeDirty_ = false;
    bufferDirty_ = true;
}

void DecalSet::UpdateBuffers()
{
    // The draw range is set even when empty, so a cleared set draws nothing.
    geometry_->SetDrawRange(TRIANGLE_LIST, 0, numIndices_, 0, numVertices_);
    bufferDirty_ = false;
    if (!numVertices_ || !numIndices_)
        return;

    auto* vertices = static_cast<unsigned char*>(vertexBuffer_->Lock(0, numVertices_));
    auto* indices = static_cast<unsigned short*>(indexBuffer_->Lock(0, numIndices_));
    if (vertices && indices)
    {
        // Static vertices copy only the first 48 bytes of each struct, leaving out weights and
        // indices.
        const unsigned vertexSize = skinned_ ? (unsigned)sizeof(DecalSetVertex) : STATIC_VERTEX_SIZE;
        unsigned vertexOffset = 0;
        for (const ProjectedDecal& decal : decals_)
        {
            for (const DecalSetVertex& vertex : decal.vertices)
            {
                std::memcpy(vertices, &vertex, vertexSize);
                vertices += vertexSize;
            }
            for (unsigned short index : decal.indices)
                *indices++ = (unsigned short)(index + vertexOffset);
            vertexOffset += decal.vertices.Size();
        }
    }
    if (vertices)
        vertexBuffer_->Unlock();
    if (indices)
        indexBuffer_->Unlock();
    // Data-lost flags are cleared only when both buffers were written, so a failed lock is retried
    // on a later update.
    if (vertices && indices)
    {
        vertexBuffer_->ClearDataLost();
        indexBuffer_->ClearDataLost();
    }
}

void DecalSet::UpdateSkinning()
{
    const Node* node = GetNode();
    const Matrix3x4& nodeTransform = node ? node->GetWorldTransform() : Matrix3x4::IDENTITY;
    for (unsigned i = 0; i < bones_.Size(); ++i)
    {
        const Bone& bone = bones_[i];
        const Node* boneNode = bone.node.Get();
        // A bone without a node uses the set's node transform.
        skinMatrices_[i] = boneNode ? boneNode->GetWorldTransform() * bone.offsetMatrix : nodeTransform;
    }
    skinningDirty_ = false;
}

void DecalSet::UpdateTimerSubscription(bool checkAllDecals)
{
    Scene* scene = GetScene();
    if (!scene)
        return;
    // A disabled set never listens. With checkAllDecals, it listens only if some decal has a
    // lifetime.
    bool listen = IsEnabledEffective();
    if (listen && checkAllDecals)
    {
        listen = false;
        for (const ProjectedDecal& decal : decals_)
        {
            if (decal.timeToLive > 0.0f)
            {
                listen = true;
                break;
            }
        }
    }
    if (listen && !subscribed_)
    {
        SubscribeToEvent(scene, E_SCENEPOSTUPDATE, MORVEK_HANDLER(DecalSet, HandleDecalTimers));
        subscribed_ = true;
    }
    else if (!listen && subscribed_)
    {
        UnsubscribeFromEvent(scene, E_SCENEPOSTUPDATE);
        subscribed_ = false;
    }
}

void DecalSet::HandleDecalTimers(StringHash /*eventType*/, VariantMap& eventData)
{
    const auto found = eventData.Find(ScenePostUpdate::P_TIMESTEP);
    // A missing or non-float time step counts as 0, so timers do not advance.
    const float timeStep =
        found != eventData.End() && found->second_.GetType() == VAR_FLOAT ? found->second_.GetFloat() : 0.0f;
    for (auto i = decals_.Begin(); i != decals_.End();)
    {
        i->timer += timeStep;
        if (i->timeToLive > 0.0f && i->timer > i->timeToLive)
        {
            // The iterator advances before the decal is erased, so the loop can continue.
            auto expired = i++;
            RemoveDecal(expired);
        }
        else
            ++i;
    }
}

void DecalSet::StopListeningToBones()
{
    for (const Bone& bone : bones_)
    {
        // Only nodes that still exist are unregistered.
        if (Node* boneNode = bone.node.Get())
            boneNode->RemoveListener(this);
    }
}

}
