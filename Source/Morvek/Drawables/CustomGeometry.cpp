/*
 * Builds drawable geometry from per-geometry lists of CPU-side vertices. BeginGeometry or
 * DefineGeometry selects a slot and its primitive type, and the Define calls fill that slot's last
 * vertex and widen one element mask shared by all slots. Commit then packs every list back to back
 * into one shadowed vertex buffer, gives each Geometry its start and count, and recomputes the
 * bounding box. Because the mask is shared, an element defined on any vertex is written for every
 * vertex of every geometry. The geometry data attribute serializes the same lists, and loading it
 * always ends in Commit.
 */
#include <Morvek/Drawables/CustomGeometry.h>

#include <Morvek/Drawables/DrawableBatches.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Node.h>

#include <cstring>

namespace Morvek
{

namespace
{

/// Bytes of one packed vertex of the elements a custom geometry may hold.
unsigned PackedVertexSize(unsigned mask)
{
    // Position is always present, so the size starts at its 12 bytes. A mask with normal and
    // texture coordinate gives 12 + 12 + 8 = 32 bytes. Mask bits other than these four add
    // nothing.
    unsigned size = 3 * sizeof(float);
    if (mask & MASK_NORMAL)
        size += 3 * sizeof(float);
    if (mask & MASK_COLOR)
        size += sizeof(unsigned);
    if (mask & MASK_TEXCOORD)
        size += 2 * sizeof(float);
    if (mask & MASK_TANGENT)
        size += 4 * sizeof(float);
    return size;
}

/// Packs vertices with the elements fixed at compile time (no per-vertex tests) and grows the box in the same
/// pass; returns the end of the written bytes.
template <bool Normal, bool Colour, bool TexCoord, bool Tangent>
unsigned char* PackVertices(const CustomGeometryVertex* vertex, const CustomGeometryVertex* end, unsigned char* dest,
    Vector3& minimum, Vector3& maximum)
{
    for (; vertex != end; ++vertex)
    {
        const Vector3& position = vertex->position;
        // Starting from the infinities Commit passes in, the first vertex sets both corners, and
        // each later vertex can only widen the box.
        minimum = Vector3(Min(minimum.x, position.x), Min(minimum.y, position.y), Min(minimum.z, position.z));
        maximum = Vector3(Max(maximum.x, position.x), Max(maximum.y, position.y), Max(maximum.z, position.z));
        // Elements are written in the order position, normal, colour, texture coordinate, tangent.
        // memcpy puts no alignment demand on dest.
        std::memcpy(dest, &position, 3 * sizeof(float));
        dest += 3 * sizeof(float);
        // The flag is a template constant, so this test is resolved at compile time rather than
        // once per vertex.
        if (Normal)
        {
            std::memcpy(dest, &vertex->normal, 3 * sizeof(float));
            dest += 3 * sizeof(float);
        }
        if (Colour)
        {
            std::memcpy(dest, &vertex->color, sizeof(unsigned));
            dest += sizeof(unsigned);
        }
        if (TexCoord)
        {
            std::memcpy(dest, &vertex->texCoord, 2 * sizeof(float));
            dest += 2 * sizeof(float);
        }
        if (Tangent)
        {
            std::memcpy(dest, &vertex->tangent, 4 * sizeof(float));
            dest += 4 * sizeof(float);
        }
    }
    // Commit passes this pointer back in, so the next geometry's vertices are packed directly
    // after these.
    return dest;
}

using PackFunction = unsigned char* (*)(const CustomGeometryVertex*, const CustomGeometryVertex*, unsigned char*,
    Vector3&, Vector3&);

/// The packer of a mask, indexed by its normal, colour, texture coordinate and tangent bits.
PackFunction GetPackFunction(unsigned mask)
{
    // Entry order follows the index bits: 1 normal, 2 colour, 4 texture coordinate, 8 tangent.
    static const PackFunction functions[16] = {PackVertices<false, false, false, false>,
        PackVertices<true, false, false, false>, PackVertices<false, true, false, false>,
        PackVertices<true, true, false, false>, PackVertices<false, false, true, false>,
        PackVertices<true, false, true, false>, PackVertices<false, true, true, false>,
        PackVertices<true, true, true, false>, PackVertices<false, false, false, true>,
        PackVertices<true, false, false, true>, PackVertices<false, true, false, true>,
        PackVertices<true, true, false, true>, PackVertices<false, false, true, true>,
        PackVertices<true, false, true, true>, PackVertices<false, true, true, true>,
        PackVertices<true, true, true, true>};
    // Normal with texture coordinate gives 1 | 4 = 5, which selects PackVertices<true, false,
    // true, false>. Position is always packed, and any other mask bits do not affect the choice.
    const unsigned index = (mask & MASK_NORMAL ? 1 : 0) | (mask & MASK_COLOR ? 2 : 0) | (mask & MASK_TEXCOORD ? 4 : 0) |
        (mask & MASK_TANGENT ? 8 : 0);
    return functions[index];
}

}

CustomGeometry::CustomGeometry(Context* context) :
    Drawable(context, DRAWABLE_GEOMETRY),
    vertexBuffer_(new VertexBuffer(context)),
    materialsAttr_(Material::GetTypeStatic())
{
    // A shadowed buffer keeps a CPU-side copy of its data, which readers such as decal projection
    // obtain through GetShadowData.
    vertexBuffer_->SetShadowed(true);
    // One empty triangle-list geometry exists from the start, so geometry 0 can be begun without
    // first calling SetNumGeometries.
    SetNumGeometries(1);
}

CustomGeometry::~CustomGeometry() = default;

void CustomGeometry::RegisterObject(Context* context)
{
    context->RegisterFactory<CustomGeometry>("Geometry");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Dynamic Vertex Buffer", bool, dynamic_, false, AM_DEFAULT);
    // Saved to file only and hidden from the editor; setting it rebuilds every geometry.
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Geometry Data", GetGeometryDataAttr, SetGeometryDataAttr, PODVector<unsigned char>,
        Variant::emptyBuffer, AM_FILE | AM_NOEDIT);
    MORVEK_ACCESSOR_ATTRIBUTE("Materials", GetMaterialsAttr, SetMaterialsAttr, ResourceRefList,
        ResourceRefList(Material::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ATTRIBUTE("Is Occluder", bool, occluder_, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Can Be Occluded", IsOccludee, SetOccludee, bool, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Cast Shadows", bool, castShadows_, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Draw Distance", GetDrawDistance, SetDrawDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Distance", GetShadowDistance, SetShadowDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("LOD Bias", GetLodBias, SetLodBias, float, 1.0f, AM_DEFAULT);
    context->CopyBaseAttributes<Drawable, CustomGeometry>();
}

void CustomGeometry::ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results)
{
    ProcessNodeRayQuery(query, results);
}

Geometry* CustomGeometry::GetLodGeometry(unsigned batchIndex, unsigned /*level*/)
{
    // Every LOD level returns the same geometry. An index past the count gives null.
    return batchIndex < geometries_.Size() ? geometries_[batchIndex].Get() : nullptr;
}

unsigned CustomGeometry::GetNumOccluderTriangles()
{
    unsigned triangles = 0;
    for (unsigned i = 0; i < batches_.Size(); ++i)
    {
        const Geometry* geometry = GetLodGeometry(i, 0);
        if (!geometry)
            continue;
        const Material* material = batches_[i].material;
        // A batch without a material still counts as an occluder; only a material with occlusion
        // turned off excludes its batch.
        if (material && !material->GetOcclusion())
            continue;
        // These geometries are drawn without indices, so the draw count divided by three gives
        // whole triangles: 10 vertices count as 3.
        triangles += geometry->GetVertexCount() / 3;
    }
    return triangles;
}

bool CustomGeometry::DrawOcclusion(OcclusionBuffer* buffer)
{
    const Node* node = GetNode();
    // Returning true here means nothing was drawn, not that drawing failed.
    if (!buffer || !node)
        return true;
    for (unsigned i = 0; i < batches_.Size(); ++i)
    {
        const Geometry* geometry = GetLodGeometry(i, 0);
        OcclusionBatchData data;
        // A batch that the preparation rejects is skipped rather than treated as a failure.
        if (!PrepareOcclusionBatch(buffer, geometry, batches_[i].material, data))
            continue;
        const unsigned dataVertices = geometry->GetRawVertexCount();
        // The range is clamped to the raw data. With 9 raw vertices, start 6 and count 6 become
        // start 6 and count 3. A start past the end clamps to the end, giving a count of 0.
        const unsigned vertexStart = Min(geometry->GetVertexStart(), dataVertices);
        const unsigned vertexCount = Min(geometry->GetVertexCount(), dataVertices - vertexStart);
        // One refused batch ends the whole drawing with false.
        if (!buffer->AddTriangles(node->GetWorldTransform(), data.vertexData, data.vertexSize, vertexStart,
                vertexCount))
            return false;
    }
    return true;
}

void CustomGeometry::Clear()
{
    // The slot count drops to zero, so BeginGeometry and DefineGeometry do nothing until
    // SetNumGeometries is called again. The vertex buffer object itself is kept.
    elementMask_ = MASK_POSITION;
    batches_.Clear();
    geometries_.Clear();
    primitiveTypes_.Clear();
    vertices_.Clear();
}

void CustomGeometry::SetNumGeometries(unsigned num)
{
    // All four per-geometry vectors are resized together, so an index check against one holds for
    // the others.
    batches_.Resize(num);
    geometries_.Resize(num);
    // The old count is read before resizing, so only new slots get the default primitive type.
    // Kept slots keep their type and vertices.
    const unsigned oldNum = primitiveTypes_.Size();
    primitiveTypes_.Resize(num);
    vertices_.Resize(num);
    for (unsigned i = 0; i < num; ++i)
    {
        if (i >= oldNum)
            primitiveTypes_[i] = TRIANGLE_LIST;
        // Existing Geometry objects are reused, and each batch is pointed at its geometry again.
        if (!geometries_[i])
            geometries_[i] = new Geometry(context_);
        batches_[i].geometry = geometries_[i];
    }
}

void CustomGeometry::BeginGeometry(unsigned index, PrimitiveType type)
{
    // An index out of range is ignored and geometryIndex_ stays as it was, so later DefineVertex
    // calls still go to the previously selected geometry.
    if (index >= geometries_.Size())
        return;
    geometryIndex_ = index;
    primitiveTypes_[index] = type;
    vertices_[index].Clear();
    // Only geometry 0 resets the mask. Building slots in order 0, 1, … therefore accumulates
    // elements across all of them, while restarting geometry 1 keeps the elements that the other
    // geometries added.
    if (index == 0)
        elementMask_ = MASK_POSITION;
}

void CustomGeometry::DefineGeometry(unsigned index, PrimitiveType type, unsigned numVertices, bool hasNormals,
    bool hasColors, bool hasTexCoords, bool hasTangents)
{
    if (index >= geometries_.Size())
        return;
    geometryIndex_ = index;
    primitiveTypes_[index] = type;
    // Resize keeps the first numVertices existing vertices and default-fills any new ones (colour
    // 0, zero vectors), ready to be filled through GetVertex.
    vertices_[index].Resize(numVertices);
    if (index == 0)
        elementMask_ = MASK_POSITION;
    if (hasNormals)
        elementMask_ |= MASK_NORMAL;
    if (hasColors)
        elementMask_ |= MASK_COLOR;
    if (hasTexCoords)
        elementMask_ |= MASK_TEXCOORD;
    if (hasTangents)
        elementMask_ |= MASK_TANGENT;
}

void CustomGeometry::DefineVertex(const Vector3& position)
{
    // After Clear or a shrink that drops the current slot, no vertex is added.
    if (geometryIndex_ >= vertices_.Size())
        return;
    CustomGeometryVertex vertex;
    vertex.position = position;
    vertices_[geometryIndex_].Push(vertex);
}

void CustomGeometry::DefineNormal(const Vector3& normal)
{
    // Called before the first DefineVertex of the current geometry, this does nothing and also
    // leaves the mask bit unset.
    if (geometryIndex_ >= vertices_.Size() || vertices_[geometryIndex_].Empty())
        return;
    vertices_[geometryIndex_].Back().normal = normal;
    elementMask_ |= MASK_NORMAL;
}

void CustomGeometry::DefineColor(const Color& color)
{
    if (geometryIndex_ >= vertices_.Size() || vertices_[geometryIndex_].Empty())
        return;
    vertices_[geometryIndex_].Back().color = color.ToUInt();
    elementMask_ |= MASK_COLOR;
}

void CustomGeometry::DefineTexCoord(const Vector2& texCoord)
{
    if (geometryIndex_ >= vertices_.Size() || vertices_[geometryIndex_].Empty())
        return;
    vertices_[geometryIndex_].Back().texCoord = texCoord;
    elementMask_ |= MASK_TEXCOORD;
}

void CustomGeometry::DefineTangent(const Vector4& tangent)
{
    if (geometryIndex_ >= vertices_.Size() || vertices_[geometryIndex_].Empty())
        return;
    vertices_[geometryIndex_].Back().tangent = tangent;
    elementMask_ |= MASK_TANGENT;
}

void CustomGeometry::Commit()
{
    // The single buffer holds every geometry, so its size is the sum of all list sizes.
    unsigned totalVertices = 0;
    for (const Vector<CustomGeometryVertex>& list : vertices_)
        totalVertices += list.Size();

    // The buffer is resized only when its count, mask or dynamic flag differ; otherwise its
    // contents are simply overwritten.
    if (vertexBuffer_->GetVertexCount() != totalVertices || vertexBuffer_->GetElementMask() != elementMask_ ||
        vertexBuffer_->IsDynamic() != dynamic_)
        vertexBuffer_->SetSize(totalVertices, elementMask_, dynamic_);

    // With no vertices the box would stay inverted, so it is replaced by an empty BoundingBox
    // further down.
    Vector3 minimum(M_INFINITY, M_INFINITY, M_INFINITY);
    Vector3 maximum(-M_INFINITY, -M_INFINITY, -M_INFINITY);
    // With zero vertices nothing is locked, and the else branch gives every geometry an empty
    // range.
    auto* dest = totalVertices ? static_cast<unsigned char*>(vertexBuffer_->Lock(0, totalVertices, true)) : nullptr;
    if (dest)
    {
        // The box grows in the packing pass: the vertices are read once.
        const PackFunction pack = GetPackFunction(elementMask_);
        unsigned vertexStart = 0;
        for (unsigned i = 0; i < vertices_.Size(); ++i)
        {
            const Vector<CustomGeometryVertex>& list = vertices_[i];
            dest = pack(list.Buffer(), list.Buffer() + list.Size(), dest, minimum, maximum);
            geometries_[i]->SetVertexBuffer(0, vertexBuffer_, elementMask_);
            // Ranges are consecutive: with lists of 3 and 6 vertices, geometry 0 draws from 0 with
            // count 3, and geometry 1 draws from 3 with count 6. Index start and count are 0
            // because drawing is non-indexed.
            geometries_[i]->SetDrawRange(primitiveTypes_[i], 0, 0, vertexStart, list.Size());
            vertexStart += list.Size();
        }
        vertexBuffer_->Unlock();
    }
    else
    {
        // The box is still computed from the vertices when the lock failed, so the bounds follow
        // the lists even though the buffer contents do not.
        for (const Vector<CustomGeometryVertex>& list : vertices_)
        {
            for (const CustomGeometryVertex& vertex : list)
            {
                const Vector3& p = vertex.position;
                minimum = Vector3(Min(minimum.x, p.x), Min(minimum.y, p.y), Min(minimum.z, p.z));
                maximum = Vector3(Max(maximum.x, p.x), Max(maximum.y, p.y), Max(maximum.z, p.z));
            }
        }
        // Without vertices every range is empty; a buffer that could not be locked keeps the old ranges.
        if (!totalVertices)
        {
            for (unsigned i = 0; i < geometries_.Size(); ++i)
            {
                geometries_[i]->SetVertexBuffer(0, vertexBuffer_, elementMask_);
                geometries_[i]->SetDrawRange(primitiveTypes_[i], 0, 0, 0, 0);
            }
        }
    }

    boundingBox_ = totalVertices ? BoundingBox(minimum, maximum) : BoundingBox();
    OnMarkedDirty(GetNode());
    // The buffer was just rewritten, so it no longer needs a restore.
    vertexBuffer_->ClearDataLost();
}

void CustomGeometry::SetMaterial(Material* material)
{
    // All batches receive the same material.
    SetBatchMaterials(batches_, material);
    MarkNetworkUpdate();
}

bool CustomGeometry::SetMaterial(unsigned index, Material* material)
{
    // A refused index changes nothing and sends no network update.
    if (!SetBatchMaterial(batches_, index, material))
        return false;
    MarkNetworkUpdate();
    return true;
}

void CustomGeometry::SetDynamic(bool enable)
{
    // Only stored here; Commit compares it with the buffer at the next call.
    dynamic_ = enable;
    MarkNetworkUpdate();
}

unsigned CustomGeometry::GetNumVertices(unsigned index) const
{
    return index < vertices_.Size() ? vertices_[index].Size() : 0;
}

Material* CustomGeometry::GetMaterial(unsigned index) const
{
    return index < batches_.Size() ? batches_[index].material.Get() : nullptr;
}

CustomGeometryVertex* CustomGeometry::GetVertex(unsigned geometryIndex, unsigned vertexNum)
{
    if (geometryIndex >= vertices_.Size() || vertexNum >= vertices_[geometryIndex].Size())
        return nullptr;
    return &vertices_[geometryIndex][vertexNum];
}

void CustomGeometry::SetGeometryDataAttr(const PODVector<unsigned char>& value)
{
    // An empty value leaves the current geometry untouched.
    if (value.Empty())
        return;

    MemoryBuffer source(value);
    const auto remaining = [&source]() { return source.GetSize() - source.GetPosition(); };
    // A geometry takes at least two bytes (its vertex count and primitive type), a vertex the bytes of its mask:
    // counts beyond what the remaining bytes could hold end the read, so a hostile count cannot allocate.
    const unsigned numGeometries = source.ReadVLE();
    // Unknown bits are dropped and position is forced on, so vertexSize is always between 12 and
    // 48 and is never zero in the division below.
    const unsigned mask = (source.ReadUInt() & ELEMENT_MASK) | MASK_POSITION;
    // If 1,000,000 geometries are claimed but only 10 bytes remain, the count becomes 5 slots.
    SetNumGeometries(Min(numGeometries, remaining() / 2));
    elementMask_ = mask;
    const unsigned vertexSize = PackedVertexSize(mask);

    bool truncated = false;
    for (unsigned i = 0; i < vertices_.Size(); ++i)
    {
        Vector<CustomGeometryVertex>& list = vertices_[i];
        // Once the data has run out, this slot and all later slots become empty triangle lists.
        if (truncated || remaining() < 2)
        {
            truncated = true;
            list.Clear();
            primitiveTypes_[i] = TRIANGLE_LIST;
            continue;
        }
        const unsigned numVertices = source.ReadVLE();
        const unsigned type = source.ReadUByte();
        // Any type above TRIANGLE_FAN falls back to TRIANGLE_LIST.
        primitiveTypes_[i] = type <= TRIANGLE_FAN ? (PrimitiveType)type : TRIANGLE_LIST;
        // With 32-byte vertices and 100 bytes left, at most 3 vertices fit. A claim of 4 empties
        // this list and ends the read.
        if (numVertices > remaining() / vertexSize)
        {
            truncated = true;
            list.Clear();
            continue;
        }
        list.Resize(numVertices);
        for (CustomGeometryVertex& vertex : list)
        {
            // Elements are read in the same order GetGeometryDataAttr writes them and
            // PackedVertexSize counts them.
            vertex.position = source.ReadVector3();
            if (mask & MASK_NORMAL)
                vertex.normal = source.ReadVector3();
            if (mask & MASK_COLOR)
                vertex.color = source.ReadUInt();
            if (mask & MASK_TEXCOORD)
                vertex.texCoord = source.ReadVector2();
            if (mask & MASK_TANGENT)
                vertex.tangent = source.ReadVector4();
        }
    }
    Commit();
}

PODVector<unsigned char> CustomGeometry::GetGeometryDataAttr() const
{
    VectorBuffer dest;
    // Layout: VLE geometry count and UInt mask, then for each geometry a VLE vertex count, one
    // primitive type byte, and its vertices' elements in mask order.
    dest.WriteVLE(geometries_.Size());
    dest.WriteUInt(elementMask_);
    for (unsigned i = 0; i < vertices_.Size(); ++i)
    {
        const Vector<CustomGeometryVertex>& list = vertices_[i];
        dest.WriteVLE(list.Size());
        dest.WriteUByte((unsigned char)primitiveTypes_[i]);
        for (const CustomGeometryVertex& vertex : list)
        {
            dest.WriteVector3(vertex.position);
            if (elementMask_ & MASK_NORMAL)
                dest.WriteVector3(vertex.normal);
            if (elementMask_ & MASK_COLOR)
                dest.WriteUInt(vertex.color);
            if (elementMask_ & MASK_TEXCOORD)
                dest.WriteVector2(vertex.texCoord);
            if (elementMask_ & MASK_TANGENT)
                dest.WriteVector4(vertex.tangent);
        }
    }
    return dest.GetBuffer();
}

void CustomGeometry::SetMaterialsAttr(const ResourceRefList& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // Names beyond the batch count are ignored, and batches beyond the name count keep their
    // material. An empty name, or no cache, clears that batch's material.
    for (unsigned i = 0; i < value.names.Size() && i < batches_.Size(); ++i)
        batches_[i].material =
            cache && !value.names[i].Empty() ? cache->GetResource<Material>(value.names[i]) : nullptr;
    MarkNetworkUpdate();
}

const ResourceRefList& CustomGeometry::GetMaterialsAttr() const
{
    // Refilled on every call, so the const getter can return a reference to the mutable member.
    GetBatchMaterialNames(batches_, materialsAttr_);
    return materialsAttr_;
}

void CustomGeometry::OnWorldBoundingBoxUpdate()
{
    const Node* node = GetNode();
    // Without a node, the local box serves as the world box.
    worldBoundingBox_ = node ? boundingBox_.Transformed(node->GetWorldTransform()) : boundingBox_;
}

}
