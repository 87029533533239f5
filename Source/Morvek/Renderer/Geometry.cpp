/*
 * Holds up to three vertex streams, an optional index buffer and the draw ranges, and draws them
 * by binding the streams and issuing an indexed or non-indexed call. The CPU ray tests work in
 * three steps: GetRawData picks the data (raw vertex data first, else the shadow copy of the first
 * stream holding positions), GetTriangles clips the stored ranges to that data, and Ray does the
 * hit or inside test. positionBufferIndex_ is recomputed whenever the streams change, so the tests
 * always follow the current position stream.
 */
#include <Morvek/Renderer/Geometry.h>

#include <Morvek/Foundation/Ray.h>
#include <Morvek/GraphicsDevice/Graphics.h>

namespace Morvek
{

// positionBufferIndex_ starts at M_MAX_UNSIGNED, meaning no position stream; one empty stream is
// created so that SetVertexBuffer(0, ...) works right after construction.
Geometry::Geometry(Context* context) : Object(context), positionBufferIndex_(M_MAX_UNSIGNED) { SetNumVertexBuffers(1); }

Geometry::~Geometry() = default;

bool Geometry::SetNumVertexBuffers(unsigned num)
{
    // Rejected before any resize, so vertexBuffers_, bufferPointers_ and elementMasks_ always keep
    // the same length; 0 streams is accepted.
    if (num >= 4)
        return false;
    const unsigned oldNum = vertexBuffers_.Size();
    vertexBuffers_.Resize(num);
    bufferPointers_.Resize(num);
    elementMasks_.Resize(num);
    // Only slots added by growing are cleared; existing streams keep their buffers and masks, and
    // shrinking drops the streams past num.
    for (unsigned i = oldNum; i < num; ++i)
    {
        bufferPointers_[i] = nullptr;
        elementMasks_[i] = 0;
    }
    // Shrinking may drop the position stream, so the index is looked up again.
    UpdatePositionBufferIndex();
    return true;
}

bool Geometry::SetVertexBuffer(unsigned index, VertexBuffer* buffer, unsigned elementMask)
{
    if (index >= vertexBuffers_.Size())
        return false;
    vertexBuffers_[index] = buffer;
    bufferPointers_[index] = buffer;
    if (buffer)
        elementMasks_[index] = elementMask == MASK_DEFAULT ? buffer->GetElementMask() : elementMask;
    // The position stream is chosen by the buffer's own element mask, not by the elementMask given
    // here, so a custom mask does not change which stream the ray tests read.
    UpdatePositionBufferIndex();
    return true;
}

void Geometry::SetIndexBuffer(IndexBuffer* buffer) { indexBuffer_ = buffer; }

bool Geometry::SetDrawRange(PrimitiveType type, unsigned indexStart, unsigned indexCount, bool getUsedVertexRange)
{
    if (!indexBuffer_)
        return false;
    // Summed in 64 bits so that the end cannot wrap: start 0xFFFFFFF0 with count 0x20 would be
    // 0x10 in 32 bits and pass the check.
    const unsigned long long end = (unsigned long long)indexStart + indexCount;
    if (end > indexBuffer_->GetIndexCount())
        return false;

    primitiveType_ = type;
    indexStart_ = indexStart;
    indexCount_ = indexCount;
    if (indexCount)
    {
        vertexStart_ = 0;
        // Stream 0's whole buffer, even when positions live in another stream; 0 when there is no
        // stream 0 or it has no buffer.
        vertexCount_ = vertexBuffers_.Size() && vertexBuffers_[0] ? vertexBuffers_[0]->GetVertexCount() : 0;
        if (getUsedVertexRange)
        {
            unsigned minVertex;
            unsigned usedCount;
            // When the index buffer cannot report the used range, the whole-buffer range set above
            // stays.
            if (indexBuffer_->GetUsedVertexRange(indexStart_, indexCount_, minVertex, usedCount))
            {
                vertexStart_ = minVertex;
                vertexCount_ = usedCount;
            }
        }
    }
    else
    {
        // A zero index count also clears the vertex range, so IsEmpty is true and Draw issues
        // nothing.
        vertexStart_ = 0;
        vertexCount_ = 0;
    }
    return true;
}

bool Geometry::SetDrawRange(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned vertexStart,
    unsigned vertexCount, bool checkIllegal)
{
    if (indexBuffer_)
    {
        // With checkIllegal false the index range is stored unchecked; the vertex range is never
        // checked here.
        if (checkIllegal && (unsigned long long)indexStart + indexCount > indexBuffer_->GetIndexCount())
            return false;
    }
    else
    {
        // Forcing the index range to zero keeps Draw on its non-indexed path.
        indexStart = 0;
        indexCount = 0;
    }
    primitiveType_ = type;
    indexStart_ = indexStart;
    indexCount_ = indexCount;
    vertexStart_ = vertexStart;
    vertexCount_ = vertexCount;
    return true;
}

void Geometry::SetLodDistance(float distance) { lodDistance_ = distance < 0.0f ? 0.0f : distance; }

void Geometry::SetRawVertexData(const SharedArrayPtr<unsigned char>& data, unsigned vertexSize, unsigned elementMask,
    unsigned vertexCount)
{
    // The array is shared, not copied; the geometry keeps it alive until replaced.
    rawVertexData_ = data;
    rawVertexSize_ = vertexSize;
    rawElementMask_ = elementMask;
    rawVertexCount_ = vertexCount;
}

void Geometry::Draw(Graphics* graphics)
{
    // An indexed draw needs both an index buffer and a non-zero count; otherwise the vertex range
    // is drawn alone, and nothing is drawn when both counts are 0.
    if (indexBuffer_ && indexCount_ > 0)
    {
        graphics->SetIndexBuffer(indexBuffer_);
        graphics->SetVertexBuffers(bufferPointers_, elementMasks_);
        graphics->Draw(primitiveType_, indexStart_, indexCount_, vertexStart_, vertexCount_);
    }
    else if (vertexCount_ > 0)
    {
        graphics->SetVertexBuffers(bufferPointers_, elementMasks_);
        graphics->Draw(primitiveType_, vertexStart_, vertexCount_);
    }
}

VertexBuffer* Geometry::GetVertexBuffer(unsigned index) const
{
    // Out-of-range indices give null rather than failing.
    return index < vertexBuffers_.Size() ? vertexBuffers_[index].Get() : nullptr;
}

unsigned Geometry::GetVertexElementMask(unsigned index) const
{
    return index < elementMasks_.Size() ? elementMasks_[index] : 0;
}

void Geometry::GetRawData(const unsigned char*& vertexData, unsigned& vertexSize, const unsigned char*& indexData,
    unsigned& indexSize, unsigned& elementMask) const
{
    // Raw data wins even when a position stream with shadow data exists.
    if (rawVertexData_)
    {
        vertexData = rawVertexData_.Get();
        vertexSize = rawVertexSize_;
        elementMask = rawElementMask_;
    }
    else if (positionBufferIndex_ < vertexBuffers_.Size() && vertexBuffers_[positionBufferIndex_])
    {
        const VertexBuffer* buffer = vertexBuffers_[positionBufferIndex_];
        vertexData = buffer->GetShadowData();
        // A buffer without a shadow copy reports size and mask 0, so callers see no vertex data.
        vertexSize = vertexData ? buffer->GetVertexSize() : 0;
        elementMask = vertexData ? buffer->GetElementMask() : 0;
    }
    else
    {
        vertexData = nullptr;
        vertexSize = 0;
        elementMask = 0;
    }

    if (indexBuffer_)
    {
        indexData = indexBuffer_->GetShadowData();
        // Same rule for the index buffer: no shadow copy means index size 0.
        indexSize = indexData ? indexBuffer_->GetIndexSize() : 0;
    }
    else
    {
        indexData = nullptr;
        indexSize = 0;
    }
}

unsigned Geometry::GetRawVertexCount() const
{
    // Must follow the same choice as GetRawData so that the count bounds the data the tests
    // actually read; the buffer's count is returned even when it has no shadow copy, in which case
    // GetTriangles marks the source invalid.
    if (rawVertexData_)
        return rawVertexCount_;
    if (positionBufferIndex_ < vertexBuffers_.Size() && vertexBuffers_[positionBufferIndex_])
        return vertexBuffers_[positionBufferIndex_]->GetVertexCount();
    return 0;
}

namespace
{

/// The drawn triangles of a geometry as the ray tests see them, clipped to the data that exists.
struct TriangleSource
{
    // Start of the chosen vertex data; positions are read from the first three floats of each
    // vertex.
    const unsigned char* vertexData;
    unsigned vertexSize;
    const unsigned char* indexData;
    unsigned indexSize;
    // Index and vertex ranges start as the geometry's draw ranges and are clipped by GetTriangles.
    unsigned indexStart;
    unsigned indexCount;
    unsigned vertexStart;
    unsigned vertexCount;
    // Vertices present in the data; the indexed test skips triangles whose indices reach this far
    // or beyond.
    unsigned dataVertices;
    // False when there is no usable position data; the tests then report a miss.
    bool valid;
};

}

// Builds the clipped triangle range for the ray tests from the geometry's draw ranges and the data
// GetRawData returned.
static TriangleSource GetTriangles(const Geometry& geometry, const unsigned char* vertexData, unsigned vertexSize,
    const unsigned char* indexData, unsigned indexSize, unsigned dataVertices)
{
    TriangleSource source{vertexData, vertexSize, indexData, indexSize, geometry.GetIndexStart(),
        geometry.GetIndexCount(), geometry.GetVertexStart(), geometry.GetVertexCount(), dataVertices, false};
    // Positions are the first three floats of a vertex.
    if (!vertexData || vertexSize < 3 * sizeof(float))
        return source;
    if (indexData)
    {
        // The index range itself must lie inside the index buffer.
        const IndexBuffer* buffer = geometry.GetIndexBuffer();
        // indexData is only set when the geometry has an index buffer, so buffer is non-null here.
        const unsigned long long end = (unsigned long long)source.indexStart + source.indexCount;
        if (end > buffer->GetIndexCount())
        {
            // Clipped to the buffer's end: with 90 indices, start 80 count 20 becomes start 80
            // count 10, and start 120 becomes start 90 count 0.
            const unsigned count = buffer->GetIndexCount();
            source.indexStart = source.indexStart < count ? source.indexStart : count;
            source.indexCount = count - source.indexStart;
        }
    }
    else
    {
        // Vertices past the data are dropped from the range; a partial triangle is ignored by the tests.
        if (source.vertexStart >= dataVertices)
            source.vertexCount = 0;
        else if (source.vertexCount > dataVertices - source.vertexStart)
            source.vertexCount = dataVertices - source.vertexStart;
    }
    // Reached only with position data present, whichever range branch ran.
    source.valid = true;
    return source;
}

float Geometry::GetHitDistance(const Ray& ray, Vector3* outNormal) const
{
    const unsigned char* vertexData;
    const unsigned char* indexData;
    unsigned vertexSize;
    unsigned indexSize;
    unsigned elementMask;
    GetRawData(vertexData, vertexSize, indexData, indexSize, elementMask);
    // GetRawVertexCount bounds the source so indexed triangles cannot point past the vertex data.
    const TriangleSource t = GetTriangles(*this, vertexData, vertexSize, indexData, indexSize, GetRawVertexCount());
    if (!t.valid)
        return M_INFINITY;
    // The indexed test gets dataVertices to skip out-of-range indices; the non-indexed range was
    // already clipped.
    if (t.indexData)
        return ray.HitDistance(t.vertexData, t.vertexSize, t.indexData, t.indexSize, t.indexStart, t.indexCount,
            outNormal, t.dataVertices);
    return ray.HitDistance(t.vertexData, t.vertexSize, t.vertexStart, t.vertexCount, outNormal);
}

bool Geometry::IsInside(const Ray& ray) const
{
    const unsigned char* vertexData;
    const unsigned char* indexData;
    unsigned vertexSize;
    unsigned indexSize;
    unsigned elementMask;
    GetRawData(vertexData, vertexSize, indexData, indexSize, elementMask);
    const TriangleSource t = GetTriangles(*this, vertexData, vertexSize, indexData, indexSize, GetRawVertexCount());
    // No usable data counts as outside.
    if (!t.valid)
        return false;
    if (t.indexData)
        return ray.OriginInsideGeometry(t.vertexData, t.vertexSize, t.indexData, t.indexSize, t.indexStart,
            t.indexCount, t.dataVertices);
    return ray.OriginInsideGeometry(t.vertexData, t.vertexSize, t.vertexStart, t.vertexCount);
}

void Geometry::UpdatePositionBufferIndex()
{
    // Reset first so that removing the position stream leaves "none"; the loop stops at the first
    // buffer whose own mask has positions.
    positionBufferIndex_ = M_MAX_UNSIGNED;
    for (unsigned i = 0; i < vertexBuffers_.Size(); ++i)
    {
        if (vertexBuffers_[i] && (vertexBuffers_[i]->GetElementMask() & MASK_POSITION))
        {
            positionBufferIndex_ = i;
            return;
        }
    }
}

}
