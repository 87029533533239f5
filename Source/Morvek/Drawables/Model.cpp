/*
 * Loads, saves and clones a model resource stored in a binary format. The sections come in this
 * order: vertex buffers, index buffers, geometries with their LOD levels, morphs, a skeleton, a
 * bounding box and per-geometry centers. BeginLoad reads the whole file and records each
 * geometry's buffer references and draw range in pending lists. In an asynchronous load it also
 * keeps the raw buffer bytes there. EndLoad must run afterwards: it fills any pending buffers and,
 * in both modes, gives every geometry its buffers. Every count read from the file is bounded by
 * the bytes that remain before anything is allocated, and every failure goes through FailLoad.
 */
#include <Morvek/Drawables/Model.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>

#include <cstring>

namespace Morvek
{

// The smallest records of the file's sections, used to bound counts by the bytes that remain.
static constexpr unsigned long long VERTEX_BUFFER_HEADER_SIZE = 16;
// An index buffer header is the index count and the index size, 8 bytes.
static constexpr unsigned long long INDEX_BUFFER_HEADER_SIZE = 8;
// A geometry header is the bone mapping count and the LOD level count, 8 bytes.
static constexpr unsigned long long GEOMETRY_HEADER_SIZE = 8;
// A LOD record is a float distance and five 32-bit values (type, two buffer references, index
// start and count), 24 bytes.
static constexpr unsigned long long LOD_LEVEL_SIZE = 24;
// The smallest morph header is an empty name, which is just its terminator, plus the 4-byte buffer
// count.
static constexpr unsigned long long MORPH_HEADER_SIZE = 5;
// A morph buffer header is three 32-bit values: buffer index, element mask and vertex count.
static constexpr unsigned long long MORPH_BUFFER_HEADER_SIZE = 12;
// The bounding box is two corners of three floats each.
static constexpr unsigned long long BOUNDING_BOX_SIZE = 24;

static unsigned long long Remaining(const Deserializer& source)
{
    // Returns zero rather than a wrapped-around value when the position is at or past the end.
    return source.GetSize() > source.GetPosition() ? source.GetSize() - source.GetPosition() : 0;
}

/// Whether count records of recordSize bytes can still be in the stream.
static bool Fits(const Deserializer& source, unsigned long long count, unsigned long long recordSize)
{
    // Both operands are 64-bit and count comes from a 32-bit read, so the product cannot overflow.
    // For example, 1000 vertex buffers with 16-byte headers need 16000 bytes left.
    return count * recordSize <= Remaining(source);
}

static unsigned MorphRecordSize(unsigned elementMask)
{
    // A morph record is a 32-bit vertex index followed by one Vector3 for each of position, normal
    // and tangent that the mask holds. Position and normal give 4 + 2 × sizeof(Vector3).
    unsigned size = sizeof(unsigned);
    if (elementMask & MASK_POSITION)
        size += sizeof(Vector3);
    if (elementMask & MASK_NORMAL)
        size += sizeof(Vector3);
    if (elementMask & MASK_TANGENT)
        size += sizeof(Vector3);
    return size;
}

// Returns true only when every byte was written; Save combines this into its result.
static bool WriteBytes(Serializer& dest, const void* data, unsigned size) { return dest.Write(data, size) == size; }

Model::Model(Context* context) : Resource(context) {}

Model::~Model() = default;

void Model::RegisterObject(Context* context) { context->RegisterFactory<Model>(); }

// Reports the failure and clears the pending lists, so a later EndLoad finds nothing half-read. It
// always returns false, so the loaders can return its result directly.
bool Model::FailLoad(const char* reason)
{
    ReportFailure("Model", GetName(), reason);
    loadVBData_.Clear();
    loadIBData_.Clear();
    loadGeometries_.Clear();
    return false;
}

bool Model::BeginLoad(Deserializer& source)
{
    // Any other file ID is rejected before a single member is touched.
    const String fileID = source.ReadFileID();
    if (fileID != "KMDL")
    {
        ReportFailure("Model", GetName(), "is not a model file");
        return false;
    }

    // Everything from an earlier load is cleared first, because the loaders push onto these lists
    // rather than replacing them.
    geometries_.Clear();
    geometryBoneMappings_.Clear();
    geometryCenters_.Clear();
    morphs_.Clear();
    vertexBuffers_.Clear();
    indexBuffers_.Clear();
    loadVBData_.Clear();
    loadIBData_.Clear();
    loadGeometries_.Clear();
    // A running estimate that the loaders add to by reference. It is set on the resource once, at
    // the end.
    unsigned memoryUse = sizeof(Model);
    // In an asynchronous load the buffer bytes are kept for EndLoad, and the buffers are filled
    // there instead of here.
    const bool async = GetAsyncLoadState() == ASYNC_STATE_LOADING;

    // The sections must be read in file order. LoadGeometries checks its buffer references against
    // vertexBuffers_ and indexBuffers_, so it has to follow both buffer loaders.
    if (!LoadVertexBuffers(source, async, memoryUse) || !LoadIndexBuffers(source, async, memoryUse) ||
        !LoadGeometries(source, memoryUse) || !LoadMorphs(source, memoryUse))
        return false;

    // A file cut before the end of its bounding box is not a model: its box would be made up of zeros.
    if (!skeleton_.Load(source))
        return FailLoad("file ends before the skeleton");
    memoryUse += skeleton_.GetNumBones() * sizeof(Bone);
    if (Remaining(source) < BOUNDING_BOX_SIZE)
        return FailLoad("file ends before the bounding box");

    boundingBox_ = source.ReadBoundingBox();

    const unsigned numGeometries = geometries_.Size();
    // Centers at the end of the file are optional. The ones present are read and the rest are
    // zero: three geometries with one stored center get one read center and two zero centers.
    while (geometryCenters_.Size() < numGeometries && !source.IsEof())
        geometryCenters_.Push(source.ReadVector3());
    while (geometryCenters_.Size() < numGeometries)
        geometryCenters_.Push(Vector3::ZERO);

    SetMemoryUse(memoryUse + numGeometries * sizeof(Vector3));
    return true;
}

bool Model::LoadVertexBuffers(Deserializer& source, bool async, unsigned& memoryUse)
{
    // Each buffer starts with a 16-byte header: vertex count, element mask, morph range start and
    // morph range count.
    const unsigned numBuffers = source.ReadUInt();
    if (!Fits(source, numBuffers, VERTEX_BUFFER_HEADER_SIZE))
        return FailLoad("vertex buffer count exceeds the file");
    // The morph ranges are indexed by buffer, just like loadVBData_ and vertexBuffers_.
    morphRangeStarts_.Resize(numBuffers);
    morphRangeCounts_.Resize(numBuffers);
    loadVBData_.Resize(numBuffers);

    for (unsigned i = 0; i < numBuffers; ++i)
    {
        PendingVertexBuffer& pending = loadVBData_[i];
        const unsigned vertexCount = source.ReadUInt();
        const unsigned elementMask = source.ReadUInt();
        morphRangeStarts_[i] = source.ReadUInt();
        morphRangeCounts_[i] = source.ReadUInt();
        // Any bit outside MASK_ALL is refused, because the vertex size is derived from the mask.
        if (elementMask & ~MASK_ALL)
            return FailLoad("unknown vertex elements");
        // Computed in 64 bits so a large count cannot wrap. For example, 1,000,000 vertices of 32
        // bytes need 32,000,000 bytes left in the file.
        const unsigned long long dataSize = (unsigned long long)vertexCount * VertexBuffer::GetVertexSize(elementMask);
        if (dataSize > Remaining(source) || dataSize > MAX_GPU_BUFFER_SIZE)
            return FailLoad("vertex data exceeds the file");

        // The buffer object is created in both modes. This keeps positions in vertexBuffers_
        // aligned with loadVBData_ and with the geometries' references.
        SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
        pending.vertexCount = vertexCount;
        pending.elementMask = elementMask;
        pending.dataSize = (unsigned)dataSize;
        if (async)
        {
            // At least one byte is allocated, so even an empty buffer has non-null pending data.
            // EndLoad relies on that to tell asynchronous entries apart.
            pending.data = new unsigned char[dataSize ? dataSize : 1];
            if (source.Read(pending.data.Get(), (unsigned)dataSize) != dataSize)
                return FailLoad("vertex data ends early");
        }
        else
        {
            // With no pending bytes, EndLoad skips this buffer because it is already filled here.
            pending.data.Reset();
            buffer->SetShadowed(true);
            if (!buffer->SetSize(vertexCount, elementMask))
                return FailLoad("vertex buffer could not be sized");
            if (dataSize)
            {
                // Straight into the buffer's shadow: no second copy of the data.
                void* dest = buffer->Lock(0, vertexCount);
                // A failed lock counts as an incomplete read, and Unlock is called only after a
                // lock that succeeded.
                const bool complete = dest && source.Read(dest, (unsigned)dataSize) == dataSize;
                if (dest)
                    buffer->Unlock();
                if (!complete)
                    return FailLoad("vertex data ends early");
            }
        }
        memoryUse += sizeof(VertexBuffer) + (unsigned)dataSize;
        vertexBuffers_.Push(buffer);
    }
    return true;
}

bool Model::LoadIndexBuffers(Deserializer& source, bool async, unsigned& memoryUse)
{
    // Each index buffer starts with its index count and index size.
    const unsigned numBuffers = source.ReadUInt();
    if (!Fits(source, numBuffers, INDEX_BUFFER_HEADER_SIZE))
        return FailLoad("index buffer count exceeds the file");
    loadIBData_.Resize(numBuffers);

    for (unsigned i = 0; i < numBuffers; ++i)
    {
        PendingIndexBuffer& pending = loadIBData_[i];
        const unsigned indexCount = source.ReadUInt();
        const unsigned indexSize = source.ReadUInt();
        // Only 2- and 4-byte indices are accepted. An index size above 2 then selects a 32-bit
        // buffer when the buffer is sized.
        if (indexSize != sizeof(unsigned short) && indexSize != sizeof(unsigned))
            return FailLoad("index size is neither 2 nor 4");
        // For example, 3000 indices of 2 bytes are 6000 bytes.
        const unsigned long long dataSize = (unsigned long long)indexCount * indexSize;
        if (dataSize > Remaining(source) || dataSize > MAX_GPU_BUFFER_SIZE)
            return FailLoad("index data exceeds the file");

        SharedPtr<IndexBuffer> buffer(new IndexBuffer(context_));
        pending.indexCount = indexCount;
        pending.indexSize = indexSize;
        pending.dataSize = (unsigned)dataSize;
        if (async)
        {
            pending.data = new unsigned char[dataSize ? dataSize : 1];
            if (source.Read(pending.data.Get(), (unsigned)dataSize) != dataSize)
                return FailLoad("index data ends early");
        }
        else
        {
            pending.data.Reset();
            buffer->SetShadowed(true);
            if (!buffer->SetSize(indexCount, indexSize > sizeof(unsigned short)))
                return FailLoad("index buffer could not be sized");
            if (dataSize)
            {
                void* dest = buffer->Lock(0, indexCount);
                const bool complete = dest && source.Read(dest, (unsigned)dataSize) == dataSize;
                if (dest)
                    buffer->Unlock();
                if (!complete)
                    return FailLoad("index data ends early");
            }
        }
        memoryUse += sizeof(IndexBuffer) + (unsigned)dataSize;
        indexBuffers_.Push(buffer);
    }
    return true;
}

bool Model::LoadGeometries(Deserializer& source, unsigned& memoryUse)
{
    const unsigned numGeometries = source.ReadUInt();
    if (!Fits(source, numGeometries, GEOMETRY_HEADER_SIZE))
        return FailLoad("geometry count exceeds the file");
    geometries_.Reserve(numGeometries);
    geometryBoneMappings_.Reserve(numGeometries);
    // Holds one pending entry per LOD level of each geometry; they are filled here and used by
    // EndLoad.
    loadGeometries_.Resize(numGeometries);

    for (unsigned i = 0; i < numGeometries; ++i)
    {
        const unsigned numBoneMappings = source.ReadUInt();
        // Each bone mapping entry is a 32-bit bone index.
        if (!Fits(source, numBoneMappings, sizeof(unsigned)))
            return FailLoad("bone mapping exceeds the file");
        PODVector<unsigned> boneMapping(numBoneMappings);
        if (numBoneMappings)
            source.Read(boneMapping.Buffer(), numBoneMappings * sizeof(unsigned));
        geometryBoneMappings_.Push(boneMapping);

        const unsigned numLodLevels = source.ReadUInt();
        if (!Fits(source, numLodLevels, LOD_LEVEL_SIZE))
            return FailLoad("LOD levels exceed the file");
        Vector<SharedPtr<Geometry>> lodLevels;
        lodLevels.Reserve(numLodLevels);
        loadGeometries_[i].Resize(numLodLevels);

        for (unsigned j = 0; j < numLodLevels; ++j)
        {
            const float distance = source.ReadFloat();
            const unsigned type = source.ReadUInt();
            const unsigned vbRef = source.ReadUInt();
            const unsigned ibRef = source.ReadUInt();
            const unsigned indexStart = source.ReadUInt();
            const unsigned indexCount = source.ReadUInt();
            // The references are checked here, after both buffer sections are read, so EndLoad can
            // index vertexBuffers_ and indexBuffers_ directly.
            if (vbRef >= vertexBuffers_.Size())
                return FailLoad("a LOD level names a missing vertex buffer");
            if (ibRef >= indexBuffers_.Size())
                return FailLoad("a LOD level names a missing index buffer");

            // For now the geometry gets only its LOD distance; its buffers and draw range are set
            // in EndLoad.
            SharedPtr<Geometry> geometry(new Geometry(context_));
            geometry->SetLodDistance(distance);
            PendingGeometry& pending = loadGeometries_[i][j];
            pending.type = (PrimitiveType)type;
            pending.vbRef = vbRef;
            pending.ibRef = ibRef;
            pending.indexStart = indexStart;
            pending.indexCount = indexCount;
            lodLevels.Push(geometry);
            memoryUse += sizeof(Geometry);
        }
        geometries_.Push(lodLevels);
    }
    return true;
}

bool Model::LoadMorphs(Deserializer& source, unsigned& memoryUse)
{
    const unsigned numMorphs = source.ReadUInt();
    if (!Fits(source, numMorphs, MORPH_HEADER_SIZE))
        return FailLoad("morph count exceeds the file");
    morphs_.Resize(numMorphs);

    for (unsigned i = 0; i < numMorphs; ++i)
    {
        ModelMorph& morph = morphs_[i];
        morph.name = source.ReadString();
        morph.nameHash = StringHash(morph.name);
        morph.weight = 0.0f;
        const unsigned numBuffers = source.ReadUInt();
        if (!Fits(source, numBuffers, MORPH_BUFFER_HEADER_SIZE))
            return FailLoad("morph buffer count exceeds the file");

        for (unsigned j = 0; j < numBuffers; ++j)
        {
            VertexBufferMorph bufferMorph;
            const unsigned bufferIndex = source.ReadUInt();
            bufferMorph.elementMask = source.ReadUInt();
            bufferMorph.vertexCount = source.ReadUInt();
            // Computed in 64 bits: the vertex count times the record size that the element mask
            // gives.
            const unsigned long long dataSize =
                (unsigned long long)bufferMorph.vertexCount * MorphRecordSize(bufferMorph.elementMask);
            if (dataSize > Remaining(source))
                return FailLoad("morph data exceeds the file");
            bufferMorph.dataSize = (unsigned)dataSize;
            // At least one byte is allocated, so morphData is non-null even for an empty morph
            // buffer.
            bufferMorph.morphData = new unsigned char[dataSize ? dataSize : 1];
            source.Read(bufferMorph.morphData.Get(), (unsigned)dataSize);
            // Morph buffers are keyed by buffer index, so a repeated index replaces the earlier
            // one.
            morph.buffers[bufferIndex] = bufferMorph;
            memoryUse += sizeof(VertexBufferMorph) + (unsigned)dataSize;
        }
        memoryUse += sizeof(ModelMorph);
    }
    return true;
}

// The second stage of loading, which must follow BeginLoad. It fills the buffers kept by an
// asynchronous load, then gives each geometry its vertex buffer, index buffer and draw range.
// Bounding each loop by both list sizes keeps a partial load from indexing past the pending lists.
bool Model::EndLoad()
{
    for (unsigned i = 0; i < vertexBuffers_.Size() && i < loadVBData_.Size(); ++i)
    {
        const PendingVertexBuffer& pending = loadVBData_[i];
        // Synchronously loaded buffers carry no pending data because BeginLoad already filled
        // them.
        if (!pending.data)
            continue;
        VertexBuffer* buffer = vertexBuffers_[i];
        buffer->SetShadowed(true);
        buffer->SetSize(pending.vertexCount, pending.elementMask);
        if (pending.dataSize)
            buffer->SetData(pending.data.Get());
    }
    for (unsigned i = 0; i < indexBuffers_.Size() && i < loadIBData_.Size(); ++i)
    {
        const PendingIndexBuffer& pending = loadIBData_[i];
        if (!pending.data)
            continue;
        IndexBuffer* buffer = indexBuffers_[i];
        buffer->SetShadowed(true);
        buffer->SetSize(pending.indexCount, pending.indexSize > sizeof(unsigned short));
        if (pending.dataSize)
            buffer->SetData(pending.data.Get());
    }
    for (unsigned i = 0; i < geometries_.Size() && i < loadGeometries_.Size(); ++i)
    {
        for (unsigned j = 0; j < geometries_[i].Size() && j < loadGeometries_[i].Size(); ++j)
        {
            Geometry* geometry = geometries_[i][j];
            const PendingGeometry& pending = loadGeometries_[i][j];
            VertexBuffer* vertexBuffer = vertexBuffers_[pending.vbRef];
            // Each geometry uses a single vertex stream in slot 0, with that buffer's full element
            // mask.
            geometry->SetVertexBuffer(0, vertexBuffer, vertexBuffer->GetElementMask());
            geometry->SetIndexBuffer(indexBuffers_[pending.ibRef]);
            geometry->SetDrawRange(pending.type, pending.indexStart, pending.indexCount, true);
        }
    }
    // The pending data is freed once it has been applied.
    loadVBData_.Clear();
    loadIBData_.Clear();
    loadGeometries_.Clear();
    return true;
}

bool Model::Save(Serializer& dest) const
{
    // Writes the sections in the order BeginLoad reads them. ok collects the result of every
    // write, so one failed write does not stop the rest but the save still returns false.
    if (!dest.WriteFileID("KMDL"))
        return false;
    bool ok = true;

    ok &= dest.WriteUInt(vertexBuffers_.Size());
    for (unsigned i = 0; i < vertexBuffers_.Size(); ++i)
    {
        const VertexBuffer* buffer = vertexBuffers_[i];
        ok &= dest.WriteUInt(buffer->GetVertexCount());
        ok &= dest.WriteUInt(buffer->GetElementMask());
        // The range getters return 0 for a buffer that has no stored range.
        ok &= dest.WriteUInt(GetMorphRangeStart(i));
        ok &= dest.WriteUInt(GetMorphRangeCount(i));
        // The vertex bytes come from the shadow copy. A buffer without shadow data writes no bytes
        // and makes the save return false.
        const unsigned size = buffer->GetVertexCount() * buffer->GetVertexSize();
        if (size)
            ok &= buffer->GetShadowData() && WriteBytes(dest, buffer->GetShadowData(), size);
    }

    ok &= dest.WriteUInt(indexBuffers_.Size());
    for (const SharedPtr<IndexBuffer>& buffer : indexBuffers_)
    {
        ok &= dest.WriteUInt(buffer->GetIndexCount());
        ok &= dest.WriteUInt(buffer->GetIndexSize());
        const unsigned size = buffer->GetIndexCount() * buffer->GetIndexSize();
        if (size)
            ok &= buffer->GetShadowData() && WriteBytes(dest, buffer->GetShadowData(), size);
    }

    ok &= dest.WriteUInt(geometries_.Size());
    for (unsigned i = 0; i < geometries_.Size(); ++i)
    {
        // A geometry without a stored bone mapping is written with an empty one, a count of 0.
        const PODVector<unsigned>& boneMapping =
            i < geometryBoneMappings_.Size() ? geometryBoneMappings_[i] : PODVector<unsigned>();
        ok &= dest.WriteUInt(boneMapping.Size());
        for (unsigned bone : boneMapping)
            ok &= dest.WriteUInt(bone);

        ok &= dest.WriteUInt(geometries_[i].Size());
        for (const SharedPtr<Geometry>& geometry : geometries_[i])
        {
            // Buffers are saved as their positions in the model's lists. A buffer that is not in
            // the list is written as 0.
            const unsigned vbRef = vertexBuffers_.IndexOf(SharedPtr<VertexBuffer>(geometry->GetVertexBuffer(0)));
            const unsigned ibRef = indexBuffers_.IndexOf(SharedPtr<IndexBuffer>(geometry->GetIndexBuffer()));
            ok &= dest.WriteFloat(geometry->GetLodDistance());
            ok &= dest.WriteUInt(geometry->GetPrimitiveType());
            ok &= dest.WriteUInt(vbRef < vertexBuffers_.Size() ? vbRef : 0);
            ok &= dest.WriteUInt(ibRef < indexBuffers_.Size() ? ibRef : 0);
            ok &= dest.WriteUInt(geometry->GetIndexStart());
            ok &= dest.WriteUInt(geometry->GetIndexCount());
        }
    }

    ok &= dest.WriteUInt(morphs_.Size());
    for (const ModelMorph& morph : morphs_)
    {
        ok &= dest.WriteString(morph.name);
        ok &= dest.WriteUInt(morph.buffers.Size());
        // Each morph buffer writes its buffer index, mask and vertex count before its bytes: the
        // 12-byte header that LoadMorphs expects.
        for (auto it = morph.buffers.Begin(); it != morph.buffers.End(); ++it)
        {
            ok &= dest.WriteUInt(it->first_);
            ok &= dest.WriteUInt(it->second_.elementMask);
            ok &= dest.WriteUInt(it->second_.vertexCount);
            if (it->second_.dataSize)
                ok &= WriteBytes(dest, it->second_.morphData.Get(), it->second_.dataSize);
        }
    }

    ok &= skeleton_.Save(dest);
    ok &= dest.WriteBoundingBox(boundingBox_);
    // All centers are written; BeginLoad reads them back up to the geometry count.
    for (const Vector3& center : geometryCenters_)
        ok &= dest.WriteVector3(center);
    return ok;
}

// Makes a deep copy with new buffers and geometries. The maps from original to copied buffers let
// each copied geometry point at the clone's buffers instead of this model's.
SharedPtr<Model> Model::Clone(const String& cloneName) const
{
    SharedPtr<Model> ret(new Model(context_));
    ret->SetName(cloneName);
    ret->boundingBox_ = boundingBox_;
    ret->skeleton_ = skeleton_;
    ret->geometryBoneMappings_ = geometryBoneMappings_;
    ret->geometryCenters_ = geometryCenters_;
    ret->morphs_ = morphs_;
    ret->morphRangeStarts_ = morphRangeStarts_;
    ret->morphRangeCounts_ = morphRangeCounts_;

    HashMap<VertexBuffer*, VertexBuffer*> vbMapping;
    for (const SharedPtr<VertexBuffer>& source : vertexBuffers_)
    {
        SharedPtr<VertexBuffer> copy;
        // A null buffer stays null in the copy, which keeps the buffer indices aligned.
        if (source)
        {
            copy = new VertexBuffer(context_);
            copy->SetShadowed(source->IsShadowed());
            copy->SetSize(source->GetVertexCount(), source->GetElementMask(), source->IsDynamic());
            // Data is copied only from buffers that have shadow data. Without it, the copy is
            // sized but left unfilled.
            if (source->GetShadowData() && source->GetVertexCount())
                copy->SetData(source->GetShadowData());
            vbMapping[source.Get()] = copy.Get();
        }
        ret->vertexBuffers_.Push(copy);
    }

    HashMap<IndexBuffer*, IndexBuffer*> ibMapping;
    for (const SharedPtr<IndexBuffer>& source : indexBuffers_)
    {
        SharedPtr<IndexBuffer> copy;
        if (source)
        {
            copy = new IndexBuffer(context_);
            copy->SetShadowed(source->IsShadowed());
            // An index size of 4 asks for a 32-bit index buffer.
            copy->SetSize(source->GetIndexCount(), source->GetIndexSize() == sizeof(unsigned), source->IsDynamic());
            if (source->GetShadowData() && source->GetIndexCount())
                copy->SetData(source->GetShadowData());
            ibMapping[source.Get()] = copy.Get();
        }
        ret->indexBuffers_.Push(copy);
    }

    for (const Vector<SharedPtr<Geometry>>& lodLevels : geometries_)
    {
        Vector<SharedPtr<Geometry>> copies;
        for (const SharedPtr<Geometry>& source : lodLevels)
        {
            SharedPtr<Geometry> copy;
            if (source)
            {
                copy = new Geometry(context_);
                copy->SetIndexBuffer(source->GetIndexBuffer() ? ibMapping[source->GetIndexBuffer()] : nullptr);
                copy->SetNumVertexBuffers(source->GetNumVertexBuffers());
                for (unsigned k = 0; k < source->GetNumVertexBuffers(); ++k)
                {
                    VertexBuffer* stream = source->GetVertexBuffer(k);
                    copy->SetVertexBuffer(k, stream ? vbMapping[stream] : nullptr, source->GetVertexElementMask(k));
                }
                // The whole draw range is copied, including the vertex start and count.
                copy->SetDrawRange(source->GetPrimitiveType(), source->GetIndexStart(), source->GetIndexCount(),
                    source->GetVertexStart(), source->GetVertexCount(), false);
                copy->SetLodDistance(source->GetLodDistance());
            }
            copies.Push(copy);
        }
        ret->geometries_.Push(copies);
    }

    // Morph data is changed in place by animated models: each clone has its own bytes.
    for (ModelMorph& morph : ret->morphs_)
    {
        for (auto it = morph.buffers.Begin(); it != morph.buffers.End(); ++it)
        {
            VertexBufferMorph& bufferMorph = it->second_;
            // Allocates at least one byte, as the loader does. The new array replaces the pointer
            // that was copied along with morphs_.
            SharedArrayPtr<unsigned char> data(new unsigned char[bufferMorph.dataSize ? bufferMorph.dataSize : 1]);
            if (bufferMorph.dataSize)
                memcpy(data.Get(), bufferMorph.morphData.Get(), bufferMorph.dataSize);
            bufferMorph.morphData = data;
        }
    }

    // The clone reports the same memory use as this model.
    ret->SetMemoryUse(GetMemoryUse());
    return ret;
}

// Out-of-range indices give 0 here, nullptr from GetGeometry and a zero vector from
// GetGeometryCenter.
unsigned Model::GetNumGeometryLodLevels(unsigned index) const
{
    return index < geometries_.Size() ? geometries_[index].Size() : 0;
}

Geometry* Model::GetGeometry(unsigned index, unsigned lodLevel) const
{
    if (index >= geometries_.Size() || lodLevel >= geometries_[index].Size())
        return nullptr;
    return geometries_[index][lodLevel];
}

const Vector3& Model::GetGeometryCenter(unsigned index) const
{
    return index < geometryCenters_.Size() ? geometryCenters_[index] : Vector3::ZERO;
}

// Returns 0 when the index is past either the buffers or the stored ranges.
unsigned Model::GetMorphRangeStart(unsigned bufferIndex) const
{
    return bufferIndex < vertexBuffers_.Size() && bufferIndex < morphRangeStarts_.Size()
        ? morphRangeStarts_[bufferIndex]
        : 0;
}

unsigned Model::GetMorphRangeCount(unsigned bufferIndex) const
{
    return bufferIndex < vertexBuffers_.Size() && bufferIndex < morphRangeCounts_.Size()
        ? morphRangeCounts_[bufferIndex]
        : 0;
}

}
