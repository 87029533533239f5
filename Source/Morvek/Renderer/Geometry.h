// One drawable range of vertex and index data, with its CPU-side ray tests.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

namespace Morvek
{

class Graphics;
class Ray;
class Vector3;

/// Up to three vertex streams, an optional index buffer, the primitive type and the ranges to draw, and the
/// camera distance from which it serves as a level of detail. Ray tests read the buffers' shadow copies or
/// raw vertex data set directly, and never read past the vertex data, whatever the indices or ranges say.
class Geometry : public Object
{
    MORVEK_OBJECT(Geometry, Object);

public:
    explicit Geometry(Context* context);
    ~Geometry() override;

    /// False, with nothing changed, for 4 or more streams.
    bool SetNumVertexBuffers(unsigned num);
    /// elementMask MASK_DEFAULT takes the buffer's own mask; a null buffer keeps the stream's mask.
    bool SetVertexBuffer(unsigned index, VertexBuffer* buffer, unsigned elementMask = MASK_DEFAULT);
    void SetIndexBuffer(IndexBuffer* buffer);
    /// Indexed range; the vertex range becomes stream 0's whole buffer, or with getUsedVertexRange the range
    /// the indices use. False without an index buffer or for a range past its end.
    bool SetDrawRange(PrimitiveType type, unsigned indexStart, unsigned indexCount, bool getUsedVertexRange = true);
    /// All five values; without an index buffer the index range is stored as 0, 0.
    bool SetDrawRange(PrimitiveType type, unsigned indexStart, unsigned indexCount, unsigned vertexStart,
        unsigned vertexCount, bool checkIllegal = true);
    /// Negative distances are stored as 0.
    void SetLodDistance(float distance);
    /// CPU-side vertex data used by the ray tests instead of the buffers' shadows. vertexCount bounds what
    /// the tests read; M_MAX_UNSIGNED trusts the draw range and the indices.
    void SetRawVertexData(const SharedArrayPtr<unsigned char>& data, unsigned vertexSize, unsigned elementMask,
        unsigned vertexCount = 0xffffffff);

    /// Bind the streams and draw the range.
    void Draw(Graphics* graphics);

    const Vector<SharedPtr<VertexBuffer>>& GetVertexBuffers() const { return vertexBuffers_; }
    const PODVector<unsigned>& GetVertexElementMasks() const { return elementMasks_; }
    unsigned GetNumVertexBuffers() const { return vertexBuffers_.Size(); }
    VertexBuffer* GetVertexBuffer(unsigned index) const;
    unsigned GetVertexElementMask(unsigned index) const;
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
    PrimitiveType GetPrimitiveType() const { return primitiveType_; }
    unsigned GetIndexStart() const { return indexStart_; }
    unsigned GetIndexCount() const { return indexCount_; }
    unsigned GetVertexStart() const { return vertexStart_; }
    unsigned GetVertexCount() const { return vertexCount_; }
    float GetLodDistance() const { return lodDistance_; }
    /// First stream whose buffer has positions; M_MAX_UNSIGNED when none.
    unsigned GetPositionBufferIndex() const { return positionBufferIndex_; }
    const SharedArrayPtr<unsigned char>& GetRawVertexData() const { return rawVertexData_; }
    unsigned GetRawVertexSize() const { return rawVertexSize_; }
    unsigned GetRawElementMask() const { return rawElementMask_; }

    /// Vertex data for CPU queries (raw data, else the position stream's shadow) and index data (the index
    /// buffer's shadow); sizes are 0 where there is no data.
    void GetRawData(const unsigned char*& vertexData, unsigned& vertexSize, const unsigned char*& indexData,
        unsigned& indexSize, unsigned& elementMask) const;
    /// Vertices the CPU-side data holds; triangles referring past it are skipped.
    unsigned GetRawVertexCount() const;
    /// Nearest front-face hit of the drawn triangles; M_INFINITY without vertex data or on a miss.
    float GetHitDistance(const Ray& ray, Vector3* outNormal = nullptr) const;
    /// Whether the ray starts inside the closed triangle data.
    bool IsInside(const Ray& ray) const;
    /// Whether the geometry has nothing to draw.
    bool IsEmpty() const { return indexCount_ == 0 && vertexCount_ == 0; }

private:
    void UpdatePositionBufferIndex();

    Vector<SharedPtr<VertexBuffer>> vertexBuffers_;
    /// The same buffers as the device binds them.
    PODVector<VertexBuffer*> bufferPointers_;
    PODVector<unsigned> elementMasks_;
    SharedPtr<IndexBuffer> indexBuffer_;
    SharedArrayPtr<unsigned char> rawVertexData_;
    PrimitiveType primitiveType_ = TRIANGLE_LIST;
    unsigned indexStart_ = 0;
    unsigned indexCount_ = 0;
    unsigned vertexStart_ = 0;
    unsigned vertexCount_ = 0;
    unsigned positionBufferIndex_;
    unsigned rawVertexSize_ = 0;
    unsigned rawElementMask_ = 0;
    unsigned rawVertexCount_ = 0;
    float lodDistance_ = 0.0f;
};

}
