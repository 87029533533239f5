// Buffer of interleaved vertices.
#pragma once

#include <Morvek/GraphicsDevice/GPUBuffer.h>

namespace Morvek
{

/// Vertices of interleaved elements, each vertex holding the elements of its mask in element order.
class VertexBuffer : public GPUBuffer
{
    MORVEK_OBJECT(VertexBuffer, Object);

public:
    explicit VertexBuffer(Context* context);
    ~VertexBuffer() override;

    /// Size the buffer for vertexCount vertices of the elements in elementMask; the contents are undefined.
    /// False, with nothing changed, when the buffer would exceed MAX_GPU_BUFFER_SIZE bytes.
    bool SetSize(unsigned vertexCount, unsigned elementMask, bool dynamic = false);

    unsigned GetVertexCount() const { return count_; }
    /// Bytes of one vertex.
    unsigned GetVertexSize() const { return elementSize_; }
    unsigned GetElementMask() const { return elementMask_; }
    /// Byte offset of an element inside a vertex; 0xffffffff when the buffer does not have it.
    unsigned GetElementOffset(VertexElement element) const { return elementOffsets_[element]; }
    const unsigned* GetElementOffsets() const { return elementOffsets_; }

    /// Bytes of a vertex holding the elements of a mask.
    static unsigned GetVertexSize(unsigned elementMask);

private:
    void UpdateOffsets();

    unsigned elementMask_ = 0;
    unsigned elementOffsets_[MAX_VERTEX_ELEMENTS];
};

}
