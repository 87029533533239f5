/*
 * Sizes buffers of 2- or 4-byte indices and finds, from the shadow copy, which vertices a run of
 * indices touches.
 */
#include <Morvek/GraphicsDevice/IndexBuffer.h>

namespace Morvek
{

namespace
{

// Folds count indices of type T into low and high. Callers seed low with the largest unsigned
// value and high with 0.
template <class T> void ScanIndices(const unsigned char* data, unsigned count, unsigned& low, unsigned& high)
{
    const T* indices = reinterpret_cast<const T*>(data);
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned index = indices[i];
        if (index < low)
            low = index;
        if (index > high)
            high = index;
    }
}

}

IndexBuffer::IndexBuffer(Context* context) : GPUBuffer(context, true) { RegisterWithGraphics(); }

IndexBuffer::~IndexBuffer() { UnregisterFromGraphics(); }

bool IndexBuffer::SetSize(unsigned indexCount, bool largeIndices, bool dynamic)
{
    return Resize(indexCount, largeIndices ? 4 : 2, dynamic);
}

bool IndexBuffer::GetUsedVertexRange(unsigned start, unsigned count, unsigned& minVertex, unsigned& vertexCount) const
{
    const unsigned char* shadow = GetShadowData();
    if (!shadow || !IsRangeValid(start, count))
        return false;
    // An empty range is valid and touches no vertices.
    if (!count)
    {
        minVertex = 0;
        vertexCount = 0;
        return true;
    }

    // Indices 5, 9, 7 give low 5 and high 9, so minVertex is 5 and vertexCount is 9-5+1=5.
    unsigned low = 0xffffffff;
    unsigned high = 0;
    const unsigned char* first = shadow + (size_t)start * elementSize_;
    if (elementSize_ == 4)
        ScanIndices<uint32_t>(first, count, low, high);
    else
        ScanIndices<uint16_t>(first, count, low, high);
    minVertex = low;
    vertexCount = high - low + 1;
    return true;
}

}
