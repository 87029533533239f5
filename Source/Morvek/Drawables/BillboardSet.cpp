/*
 * Keeps a list of billboard records and turns them into one batch of quads. Setters and Commit
 * only raise dirty flags; GetUpdateGeometryType reads those flags, and UpdateGeometry then resizes
 * the buffers, writes the 16-bit indices, refills the vertex buffer with the enabled billboards
 * and refreshes the facing rotation. The refill sorts far to near when asked and, for a distant
 * set, is thinned by an LOD timer. UpdateBatches sets the batch's two world transforms, billboard
 * space and facing rotation, and decides whether the set must be sorted again. Billboards are also
 * bounded, ray-tested one by one, and saved as a variant list for files or a byte buffer for the
 * network.
 */
#include <Morvek/Drawables/BillboardSet.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>

#include <cstring>

namespace Morvek
{

/// Position, Color, TexCoord and TexCoord2.
static constexpr unsigned BILLBOARD_ELEMENT_MASK = MASK_POSITION | MASK_COLOR | MASK_TEXCOORD | MASK_TEXCOORD2;
static constexpr float INV_SQRT_TWO = 0.70710678f;
/// LOD timer units per second of time step and unit of bias.
static constexpr float ANIMATION_LOD_BASESCALE = 2500.0f;

// Greater-than on the squared camera distance puts the farthest billboard first, so the sorted set
// is drawn back to front.
static bool CompareBillboards(Billboard* lhs, Billboard* rhs) { return lhs->sortDistance > rhs->sortDistance; }

/// Bounding radius of a billboard: the half-diagonal of its scaled quad, whatever its rotation.
static float BillboardRadius(const Billboard& billboard, const Vector3& scale)
{
    // For a square quad of half-size 1 at scale 1 this gives (1 + 1) × 0.7071 ≈ 1.414, its
    // half-diagonal.
    return (billboard.size.x * scale.x + billboard.size.y * scale.y) * INV_SQRT_TWO;
}

BillboardSet::BillboardSet(Context* context) :
    Drawable(context, DRAWABLE_GEOMETRY),
    geometry_(new Geometry(context)),
    vertexBuffer_(new VertexBuffer(context)),
    indexBuffer_(new IndexBuffer(context))
{
    // The CPU copies let the buffers be refilled after a context loss and read back.
    vertexBuffer_->SetShadowed(true);
    indexBuffer_->SetShadowed(true);
    geometry_->SetVertexBuffer(0, vertexBuffer_, BILLBOARD_ELEMENT_MASK);
    geometry_->SetIndexBuffer(indexBuffer_);

    // One batch draws the whole set; its world transforms point into transforms_, which lives as
    // long as the set, so UpdateBatches and UpdateFacing only rewrite the two matrices.
    batches_.Resize(1);
    batches_[0].geometry = geometry_;
    batches_[0].geometryType = GEOMETRY_BILLBOARD;
    batches_[0].worldTransform = &transforms_[0];
    batches_[0].numWorldTransforms = 2;
}

BillboardSet::~BillboardSet() = default;

void BillboardSet::RegisterObject(Context* context)
{
    context->RegisterFactory<BillboardSet>("Geometry");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Material", GetMaterialAttr, SetMaterialAttr, ResourceRef,
        ResourceRef(Material::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Relative Position", IsRelative, SetRelative, bool, true, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Relative Scale", IsScaled, SetScaled, bool, true, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Sort By Distance", IsSorted, SetSorted, bool, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Can Be Occluded", IsOccludee, SetOccludee, bool, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Cast Shadows", bool, castShadows_, false, AM_DEFAULT);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Face Camera Mode", GetFaceCameraMode, SetFaceCameraMode, FaceCameraMode,
        faceCameraModeNames, FC_ROTATE_XYZ, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Draw Distance", GetDrawDistance, SetDrawDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Distance", GetShadowDistance, SetShadowDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Animation LOD Bias", GetAnimationLodBias, SetAnimationLodBias, float, 1.0f, AM_DEFAULT);
    context->CopyBaseAttributes<Drawable, BillboardSet>();
    // Billboards have two encodings: a variant list saved to files and a compact byte buffer sent
    // over the network but not edited.
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Billboards", GetBillboardsAttr, SetBillboardsAttr, VariantVector,
        Variant::emptyVariantVector, AM_FILE);
    MORVEK_ACCESSOR_ATTRIBUTE("Network Billboards", GetNetBillboardsAttr, SetNetBillboardsAttr,
        PODVector<unsigned char>, Variant::emptyBuffer, AM_NET | AM_NOEDIT);
}

void BillboardSet::ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results)
{
    const RayQueryLevel level = query.level_;
    // Box and oriented-box levels are left to the base class; any level other than these and the
    // triangle level yields nothing.
    if (level == RAY_AABB || level == RAY_OBB)
    {
        Drawable::ProcessRayQuery(query, results);
        return;
    }
    if (level != RAY_TRIANGLE || !GetNode())
        return;
    // A ray that meets the whole box no nearer than maxDistance cannot hit any billboard inside
    // it, so the per-billboard loop is skipped.
    if (query.ray_.HitDistance(GetWorldBoundingBox()) >= query.maxDistance_)
        return;

    const Matrix3x4 transform = GetBillboardTransform();
    const Vector3 scale = GetBillboardScale();
    for (unsigned i = 0; i < billboards_.Size(); ++i)
    {
        const Billboard& billboard = billboards_[i];
        if (!billboard.enabled)
            continue;
        // Each enabled billboard is tested as a sphere in world space, with its size already
        // scaled like the drawn quad.
        const Sphere sphere(transform * billboard.position, BillboardRadius(billboard, scale));
        const float distance = query.ray_.HitDistance(sphere);
        if (distance < query.maxDistance_)
        {
            RayQueryResult result;
            result.position_ = query.ray_.origin + distance * query.ray_.direction;
            // The normal faces back along the ray rather than out of the quad, since only the
            // sphere was hit.
            result.normal_ = -query.ray_.direction;
            result.distance_ = distance;
            result.drawable_ = this;
            result.node_ = GetNode();
            // The index counts disabled billboards too, so it can be passed straight to
            // GetBillboard.
            result.subObject_ = i;
            results.Push(result);
        }
    }
}

void BillboardSet::UpdateBatches(const FrameInfo& frame)
{
    // The sort request is reset only at the first call of a new frame, so a request raised for one
    // view stays raised for later views of that frame.
    if (frame.frameNumber != sortFrameNumber_)
    {
        sortThisFrame_ = false;
        sortFrameNumber_ = frame.frameNumber;
    }
    Node* node = GetNode();
    Node* cameraNode = frame.camera ? frame.camera->GetNode() : nullptr;
    if (!node || !cameraNode)
        return;

    const Vector3 offset = node->GetWorldPosition() - cameraNode->GetWorldPosition();
    // previousOffset_ is written only when UpdateVertexBuffer sorts, so any change in the
    // node-to-camera offset since the last sort asks for a new sort.
    if (sorted_ && offset != previousOffset_)
        sortThisFrame_ = true;

    const BoundingBox& box = GetWorldBoundingBox();
    distance_ = frame.camera->GetDistance(box.Center());
    // The LOD scale is the mean edge of the world box: a box of size (2, 4, 6) gives 4. A flat or
    // empty box gives a 0 LOD distance, which turns off the LOD timer in UpdateVertexBuffer.
    const float scale = box.Size().DotProduct(Vector3(1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f));
    lodDistance_ = scale > M_EPSILON ? frame.camera->GetLodDistance(distance_, scale, lodBias_) : 0.0f;

    batches_[0].distance = distance_;
    batches_[0].numWorldTransforms = 2;
    // Node-relative positions are moved to world space by the node transform; world-space
    // billboards use identity.
    transforms_[0] = relative_ ? node->GetWorldTransform() : Matrix3x4::IDENTITY;
    UpdateFacing(frame);
}

void BillboardSet::UpdateFacing(const FrameInfo& frame)
{
    Node* node = GetNode();
    if (!node)
        return;
    const Quaternion rotation = faceCameraMode_ == FC_NONE || !frame.camera
        ? node->GetWorldRotation()
        : frame.camera->GetFaceCameraRotation(node->GetWorldPosition(), node->GetWorldRotation(), faceCameraMode_);
    // The matrix carries rotation only: node scale is already baked into the corner offsets
    // written to the vertex buffer.
    transforms_[1] = Matrix3x4(Vector3::ZERO, rotation, Vector3::ONE);
}

UpdateGeometryType BillboardSet::GetUpdateGeometryType()
{
    // Resizing or refilling the buffers locks them, so it is asked for on the main thread. When
    // only the facing rotation changes per view, a worker thread is enough, since UpdateGeometry
    // then does no more than UpdateFacing.
    if (bufferSizeDirty_ || bufferDirty_ || sortThisFrame_ || vertexBuffer_->IsDataLost() || indexBuffer_->IsDataLost())
        return UPDATE_GEOMETRY_MAIN_THREAD;
    return faceCameraMode_ != FC_NONE ? UPDATE_GEOMETRY_WORKER_THREAD : UPDATE_GEOMETRY_NONE;
}

void BillboardSet::UpdateGeometry(const FrameInfo& frame)
{
    // The size update runs first because it sets bufferDirty_ and forceUpdate_, so the vertex
    // buffer is refilled in the same call and skips the LOD wait.
    if (bufferSizeDirty_ || indexBuffer_->IsDataLost())
        UpdateBufferSize();
    if (bufferDirty_ || sortThisFrame_ || vertexBuffer_->IsDataLost())
        UpdateVertexBuffer(frame);
    if (faceCameraMode_ != FC_NONE)
        UpdateFacing(frame);
}

void BillboardSet::SetMaterial(Material* material)
{
    // The material lives in the batch itself; changing it leaves the buffers and the box
    // untouched.
    batches_[0].material = material;
    MarkNetworkUpdate();
}

void BillboardSet::SetNumBillboards(unsigned num)
{
    // A count read from a signed source may have wrapped around.
    if (static_cast<int>(num) < 0)
        num = 0;
    num = Min(num, MAX_BILLBOARDS);

    const unsigned oldNum = billboards_.Size();
    // New entries are set to defaults one by one: growing from 3 to 5 resets entries 3 and 4,
    // which start disabled. Entries 0 to 2 keep their values.
    billboards_.Resize(num);
    for (unsigned i = oldNum; i < num; ++i)
        billboards_[i] = Billboard();
    // The pointers into the old storage are gone; the next rebuild makes new ones.
    sortedBillboards_.Clear();
    sortedBillboards_.Reserve(num);

    // The buffers are resized on the next UpdateGeometry, not here.
    bufferSizeDirty_ = true;
    Commit();
}

void BillboardSet::SetRelative(bool enable)
{
    relative_ = enable;
    Commit();
}

void BillboardSet::SetScaled(bool enable)
{
    scaled_ = enable;
    Commit();
}

void BillboardSet::SetSorted(bool enable)
{
    sorted_ = enable;
    Commit();
}

void BillboardSet::SetFaceCameraMode(FaceCameraMode mode)
{
    // Facing is applied through transforms_[1] on every view, so no vertex refill or Commit is
    // needed.
    faceCameraMode_ = mode;
    MarkNetworkUpdate();
}

void BillboardSet::SetAnimationLodBias(float bias)
{
    // A bias of 0 turns off the LOD timer, so the vertex buffer is refilled every time it is
    // dirty.
    animationLodBias_ = Max(bias, 0.0f);
    MarkNetworkUpdate();
}

void BillboardSet::Commit()
{
    // Each commit marks the box dirty and the vertex buffer for refilling; GetBillboard callers
    // must call it after editing a record.
    ++commitCount_;
    MarkPositionsDirty();
    MarkNetworkUpdate();
}

Material* BillboardSet::GetMaterial() const { return batches_[0].material; }

Billboard* BillboardSet::GetBillboard(unsigned index)
{
    return index < billboards_.Size() ? &billboards_[index] : nullptr;
}

void BillboardSet::SetMaterialAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    SetMaterial(cache ? cache->GetResource<Material>(value.name) : nullptr);
}

ResourceRef BillboardSet::GetMaterialAttr() const
{
    Material* material = GetMaterial();
    return ResourceRef(Material::GetTypeStatic(), material ? material->GetName() : String::EMPTY);
}

void BillboardSet::SetBillboardsAttr(const VariantVector& value)
{
    unsigned index = 0;
    unsigned num = 0;
    if (!value.Empty())
    {
        // Entry 0 holds the count, then six entries follow per billboard: position, size, uv as a
        // Vector4, color, rotation, enabled. A first entry that is not an int reads as 0
        // billboards.
        num = value[0].GetType() == VAR_INT ? static_cast<unsigned>(value[0].GetInt()) : 0u;
        index = 1;
    }
    SetNumBillboards(num);

    const auto entry = [&](unsigned i) -> const Variant& { return i < value.Size() ? value[i] : Variant::EMPTY; };
    // The loop stops when the list runs out. For [2, p, s, uv, c, r, e], billboard 0 is read from
    // entries 1 to 6; billboard 1 is not touched, keeping its old values if it already existed.
    for (unsigned i = 0; i < billboards_.Size() && index < value.Size(); ++i, index += 6)
    {
        Billboard& billboard = billboards_[i];
        // A value of another type reads as that type's default: Get* of a mismatched variant gives it.
        const Variant& color = entry(index + 3);
        billboard.position = entry(index).GetVector3();
        billboard.size = entry(index + 1).GetVector2();
        billboard.uv = Rect(entry(index + 2).GetVector4());
        // A missing or non-colour entry gives white.
        billboard.color = color.GetType() == VAR_COLOR ? color.GetColor() : Color::WHITE;
        billboard.rotation = entry(index + 4).GetFloat();
        billboard.enabled = entry(index + 5).GetBool();
    }
    Commit();
}

VariantVector BillboardSet::GetBillboardsAttr() const
{
    VariantVector ret;
    // One count entry plus six per billboard: two billboards give 13 entries.
    ret.Reserve(billboards_.Size() * 6 + 1);
    ret.Push(static_cast<int>(billboards_.Size()));
    for (const Billboard& billboard : billboards_)
    {
        ret.Push(billboard.position);
        ret.Push(billboard.size);
        ret.Push(billboard.uv.ToVector4());
        ret.Push(billboard.color);
        ret.Push(billboard.rotation);
        ret.Push(billboard.enabled);
    }
    return ret;
}

void BillboardSet::SetNetBillboardsAttr(const PODVector<unsigned char>& value)
{
    // Reads past the end give zeros: a short buffer never reads outside itself.
    MemoryBuffer buf(value);
    // The count goes through SetNumBillboards, so it is clamped. Every billboard is then
    // overwritten from the buffer, and those past the data read zeros and end up disabled.
    SetNumBillboards(buf.ReadVLE());
    for (Billboard& billboard : billboards_)
    {
        billboard.position = buf.ReadVector3();
        billboard.size = buf.ReadVector2();
        const Vector4 uv = buf.ReadVector4();
        billboard.uv = Rect(uv);
        billboard.color = buf.ReadColor();
        billboard.rotation = buf.ReadFloat();
        billboard.enabled = buf.ReadUByte() != 0;
    }
    Commit();
}

const PODVector<unsigned char>& BillboardSet::GetNetBillboardsAttr() const
{
    // The buffer is reused on each call, so the returned reference holds only until the next call.
    attrBuffer_.Clear();
    attrBuffer_.WriteVLE(billboards_.Size());
    for (const Billboard& billboard : billboards_)
    {
        attrBuffer_.WriteVector3(billboard.position);
        attrBuffer_.WriteVector2(billboard.size);
        attrBuffer_.WriteVector4(billboard.uv.ToVector4());
        attrBuffer_.WriteColor(billboard.color);
        attrBuffer_.WriteFloat(billboard.rotation);
        attrBuffer_.WriteUByte(billboard.enabled ? 1 : 0);
    }
    return attrBuffer_.GetBuffer();
}

void BillboardSet::OnWorldBoundingBoxUpdate()
{
    BoundingBox box;
    const Matrix3x4 transform = GetBillboardTransform();
    const Vector3 scale = GetBillboardScale();
    for (const Billboard& billboard : billboards_)
    {
        if (!billboard.enabled)
            continue;
        // Each enabled billboard adds a cube of its radius around its world centre.
        const float radius = BillboardRadius(billboard, scale);
        const Vector3 center = transform * billboard.position;
        const Vector3 edge(radius, radius, radius);
        box.Merge(BoundingBox(center - edge, center + edge));
    }
    if (GetNode())
        box.Merge(GetNode()->GetWorldPosition());
    worldBoundingBox_ = box;
}

void BillboardSet::MarkPositionsDirty()
{
    Drawable::OnMarkedDirty(GetNode());
    bufferDirty_ = true;
}

Matrix3x4 BillboardSet::GetBillboardTransform() const
{
    // Without a node, billboard positions are world space even when the set is relative.
    return relative_ && GetNode() ? GetNode()->GetWorldTransform() : Matrix3x4::IDENTITY;
}

Vector3 BillboardSet::GetBillboardScale() const
{
    return scaled_ && GetNode() ? GetNode()->GetWorldScale() : Vector3::ONE;
}

void BillboardSet::UpdateBufferSize()
{
    const unsigned num = billboards_.Size();
    if (vertexBuffer_->GetVertexCount() != num * 4)
        vertexBuffer_->SetSize(num * 4, BILLBOARD_ELEMENT_MASK, true);
    if (indexBuffer_->GetIndexCount() != num * 6)
        indexBuffer_->SetSize(num * 6, false);

    bufferSizeDirty_ = false;
    bufferDirty_ = true;
    // A new size means the old vertex data no longer fits, so the next refill must not wait for
    // the LOD timer.
    forceUpdate_ = true;
    if (!num)
        return;

    // Indices are 16-bit: MAX_BILLBOARDS × 4 = 65536 vertices keeps the highest index at 65535.
    // They depend only on the count, so they are written once per resize.
    auto* dest = static_cast<unsigned short*>(indexBuffer_->Lock(0, num * 6, true));
    if (!dest)
        return;
    for (unsigned i = 0; i < num; ++i)
    {
        // Quad i uses vertices 4i to 4i + 3 as triangles (0, 1, 2) and (2, 3, 0): for i = 2 the
        // indices are 8, 9, 10, 10, 11, 8.
        const auto base = static_cast<unsigned short>(i * 4);
        dest[0] = base;
        dest[1] = static_cast<unsigned short>(base + 1);
        dest[2] = static_cast<unsigned short>(base + 2);
        dest[3] = static_cast<unsigned short>(base + 2);
        dest[4] = static_cast<unsigned short>(base + 3);
        dest[5] = base;
        dest += 6;
    }
    indexBuffer_->Unlock();
    indexBuffer_->ClearDataLost();
}

void BillboardSet::UpdateVertexBuffer(const FrameInfo& frame)
{
    // Distant sets rebuild only every so often; a size change always rebuilds.
    if (animationLodBias_ > 0.0f && lodDistance_ > 0.0f)
    {
        // The timer grows by bias × time step × 2500. With bias 1 and a 0.016 s step it gains 40
        // per call, so a LOD distance of 200 refills about every fifth call. A skipped refill
        // leaves bufferDirty_ set, so the next frame tries again.
        animationLodTimer_ += animationLodBias_ * frame.timeStep * ANIMATION_LOD_BASESCALE;
        if (animationLodTimer_ >= lodDistance_)
            animationLodTimer_ = Mod(animationLodTimer_, lodDistance_);
        else if (!forceUpdate_)
            return;
    }

    const Matrix3x4 transform = GetBillboardTransform();
    const Vector3 scale = GetBillboardScale();
    Node* cameraNode = frame.camera ? frame.camera->GetNode() : nullptr;
    // Sorting needs the camera position, so without a camera node the enabled billboards keep
    // their list order.
    const bool sorted = sorted_ && cameraNode;

    sortedBillboards_.Clear();
    for (Billboard& billboard : billboards_)
    {
        if (!billboard.enabled)
            continue;
        sortedBillboards_.Push(&billboard);
        if (sorted)
            billboard.sortDistance = frame.camera->GetDistanceSquared(transform * billboard.position);
    }
    const unsigned enabled = sortedBillboards_.Size();

    // Enabled billboards are packed into the first vertices, so drawing the first enabled × 6
    // indices shows exactly them.
    geometry_->SetDrawRange(TRIANGLE_LIST, 0, enabled * 6, false);
    bufferDirty_ = false;
    forceUpdate_ = false;
    if (!enabled)
        return;

    if (sorted)
    {
        Sort(sortedBillboards_.Begin(), sortedBillboards_.End(), CompareBillboards);
        // Recording the offset at sort time lets UpdateBatches tell when the node and camera have
        // moved apart enough to need a new sort.
        if (GetNode())
            previousOffset_ = GetNode()->GetWorldPosition() - cameraNode->GetWorldPosition();
    }

    auto* dest = static_cast<float*>(vertexBuffer_->Lock(0, enabled * 4, true));
    if (!dest)
        return;
    for (const Billboard* billboard : sortedBillboards_)
    {
        const Vector3& position = billboard->position;
        const float x = billboard->size.x * scale.x;
        const float y = billboard->size.y * scale.y;
        const float c = Cos(billboard->rotation);
        const float s = Sin(billboard->rotation);
        const unsigned color = billboard->color.ToUInt();
        const Rect& uv = billboard->uv;
        // Corners (-x, +y), (+x, +y), (+x, -y), (-x, -y), each offset turned by the rotation: the last two are the
        // first two negated.
        const float offset0x = -x * c + y * s;
        const float offset0y = x * s + y * c;
        const float offset1x = x * c + y * s;
        const float offset1y = -x * s + y * c;
        // Each row holds one corner's uv and then its offset, in the same order as the corner
        // indices written by UpdateBufferSize.
        const float corners[4][4] = {{uv.min.x, uv.min.y, offset0x, offset0y}, {uv.max.x, uv.min.y, offset1x, offset1y},
            {uv.max.x, uv.max.y, -offset0x, -offset0y}, {uv.min.x, uv.max.y, -offset1x, -offset1y}};
        for (const float* corner : corners)
        {
            dest[0] = position.x;
            dest[1] = position.y;
            dest[2] = position.z;
            // Each vertex is eight floats matching the element mask: position, the packed colour
            // copied bytewise into one float slot, uv, and the corner offset as the second texture
            // coordinate.
            std::memcpy(dest + 3, &color, sizeof color);
            dest[4] = corner[0];
            dest[5] = corner[1];
            dest[6] = corner[2];
            dest[7] = corner[3];
            dest += 8;
        }
    }
    vertexBuffer_->Unlock();
    vertexBuffer_->ClearDataLost();
}

}
