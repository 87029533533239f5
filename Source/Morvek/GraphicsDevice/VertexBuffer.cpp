/*
 * Lays out interleaved vertices: the mask chooses which elements a vertex holds, in element order,
 * and each element's offset is the sum of the sizes of the set elements before it. SetSize resizes
 * first and only then takes the new mask, so a failed resize keeps the old layout.
 */
#include <Morvek/GraphicsDevice/VertexBuffer.h>

namespace Morvek
{

VertexBuffer::VertexBuffer(Context* context) : GPUBuffer(context, false)
{
    UpdateOffsets();
    RegisterWithGraphics();
}

VertexBuffer::~VertexBuffer() { UnregisterFromGraphics(); }

bool VertexBuffer::SetSize(unsigned vertexCount, unsigned elementMask, bool dynamic)
{
    const unsigned vertexSize = GetVertexSize(elementMask);
    if (!Resize(vertexCount, vertexSize, dynamic))
        return false;
    elementMask_ = elementMask;
    UpdateOffsets();
    return true;
}

unsigned VertexBuffer::GetVertexSize(unsigned elementMask)
{
    unsigned size = 0;
    for (unsigned i = 0; i < MAX_VERTEX_ELEMENTS; ++i)
    {
        if (elementMask & (1u << i))
            size += VERTEX_ELEMENTS[i].size_;
    }
    return size;
}

// If element 0 were 12 bytes and element 2 were 8, mask 0b101 gives offsets 0 and 12 and a 20-byte
// vertex; element 1 gets 0xffffffff.
void VertexBuffer::UpdateOffsets()
{
    unsigned offset = 0;
    for (unsigned i = 0; i < MAX_VERTEX_ELEMENTS; ++i)
    {
        if (elementMask_ & (1u << i))
        {
            elementOffsets_[i] = offset;
            offset += VERTEX_ELEMENTS[i].size_;
        }
        else
            elementOffsets_[i] = 0xffffffff;
    }
}

}
