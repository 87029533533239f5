// Buffer of 16-bit or 32-bit vertex indices.
#pragma once

#include <Morvek/GraphicsDevice/GPUBuffer.h>

namespace Morvek
{

/// Vertex indices of 2 or 4 bytes.
class IndexBuffer : public GPUBuffer
{
    MORVEK_OBJECT(IndexBuffer, Object);

public:
    explicit IndexBuffer(Context* context);
    ~IndexBuffer() override;

    /// Size the buffer for indexCount indices of 4 bytes (largeIndices) or 2; the contents are undefined.
    /// False, with nothing changed, when the buffer would exceed MAX_GPU_BUFFER_SIZE bytes.
    bool SetSize(unsigned indexCount, bool largeIndices, bool dynamic = false);
    /// The smallest vertex index used by count indices from start, and the number of vertices up to the
    /// largest; read from the shadow. False without a shadow or for a range outside the buffer.
    bool GetUsedVertexRange(unsigned start, unsigned count, unsigned& minVertex, unsigned& vertexCount) const;

    unsigned GetIndexCount() const { return count_; }
    /// Bytes of one index: 2 or 4.
    unsigned GetIndexSize() const { return elementSize_; }
};

}
