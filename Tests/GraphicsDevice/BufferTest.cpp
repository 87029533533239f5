// Vertex and index buffers: layouts, shadows, ranges and locks, headless and against real OpenGL.
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include <Common/GraphicsHarness.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Returns `count` bytes where byte i is `first + 7 * i`, wrapping past 255. For example, with
// first 1 the bytes are 1, 8, 15, and byte 37 wraps to 4. Since 7 and 256 share no factor, any 256
// consecutive bytes differ, so a copy landing at a wrong offset cannot compare equal.
std::vector<unsigned char> Bytes(unsigned count, unsigned char first = 1)
{
    std::vector<unsigned char> bytes(count);
    for (unsigned i = 0; i < count; ++i)
        bytes[i] = (unsigned char)(first + i * 7);
    return bytes;
}

/// The contents of an OpenGL buffer, read through the copy target so no binding the device tracks moves.
std::vector<unsigned char> ReadBack(const GPUObject& buffer, unsigned size)
{
    std::vector<unsigned char> bytes(size);
    glBindBuffer(GL_COPY_READ_BUFFER, buffer.GetGPUObjectName());
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, size, bytes.data());
    // Unbinding the copy target afterwards leaves later ReadBack and BufferParameter calls
    // starting from the same state.
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return bytes;
}

// Reads one `glGetBufferParameteriv` value through the copy target, as ReadBack does. OpenGL
// leaves the output untouched on error, so a failed query returns -1, which matches no size or
// usage the tests expect.
GLint BufferParameter(const GPUObject& buffer, GLenum parameter)
{
    GLint value = -1;
    glBindBuffer(GL_COPY_READ_BUFFER, buffer.GetGPUObjectName());
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, parameter, &value);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return value;
}

// Buffers made here belong to a Context with no graphics device, so they have no OpenGL object and
// live only in their shadow.
class BufferHeadlessTest : public ::testing::Test
{
protected:
    SharedPtr<Context> context_{new Context()};
};

// Tests here use `context_`, `graphics_` and `OpenWindow` from GraphicsTest. A test that needs
// real OpenGL objects must call `OpenWindow` first.
class BufferTest : public GraphicsTest
{
};

}

TEST(VertexLayout, ElementTable)
{
    // The tables are indexed by element number, and the expected shader locations are not in that
    // order: the cube coordinates use 8 and 9, while tangent and blend data use 5 to 7.
    const unsigned sizes[MAX_VERTEX_ELEMENTS] = {12, 12, 4, 8, 8, 12, 12, 16, 16, 4, 16, 16, 16};
    const unsigned locations[MAX_VERTEX_ELEMENTS] = {0, 1, 2, 3, 4, 8, 9, 5, 6, 7, 10, 11, 12};
    const char* names[MAX_VERTEX_ELEMENTS] = {"iPos", "iNormal", "iColor", "iTexCoord", "iTexCoord2", "iCubeTexCoord",
        "iCubeTexCoord2", "iTangent", "iBlendWeights", "iBlendIndices", "iInstanceMatrix1", "iInstanceMatrix2",
        "iInstanceMatrix3"};
    for (unsigned i = 0; i < MAX_VERTEX_ELEMENTS; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(VERTEX_ELEMENTS[i].size_, sizes[i]);
        EXPECT_EQ(VERTEX_ELEMENTS[i].location_, locations[i]);
        EXPECT_STREQ(VERTEX_ELEMENTS[i].name_, names[i]);
        // `1u << i` is the mask holding element i alone, so the vertex size equals that element's
        // size.
        EXPECT_EQ(VertexBuffer::GetVertexSize(1u << i), sizes[i]);
        // Color and blend indices are four unsigned bytes each. Every other element is floats, so
        // its component count is size / 4, for example 16 / 4 = 4 for the tangent.
        const bool bytes = i == ELEMENT_COLOR || i == ELEMENT_BLENDINDICES;
        EXPECT_EQ(VERTEX_ELEMENTS[i].glType_, bytes ? (unsigned)GL_UNSIGNED_BYTE : (unsigned)GL_FLOAT);
        EXPECT_EQ(VERTEX_ELEMENTS[i].components_, bytes ? 4u : sizes[i] / 4);
        EXPECT_EQ(VERTEX_ELEMENTS[i].normalized_, i == ELEMENT_COLOR);
    }
    // 12 for position, 12 for normal and 8 for the texture coordinate give 32.
    EXPECT_EQ(VertexBuffer::GetVertexSize(MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD), 32u);
    // The sum of all thirteen element sizes is 12+12+4+8+8+12+12+16+16+4+16+16+16 = 152.
    EXPECT_EQ(VertexBuffer::GetVertexSize(MASK_ALL), 152u);
    EXPECT_EQ(VertexBuffer::GetVertexSize(MASK_NONE), 0u);
}

TEST_F(BufferHeadlessTest, OffsetsFollowTheMask)
{
    SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
    // Elements are packed in element-number order, whatever order the mask bits are written in:
    // position 12 bytes, color 4, texcoord 8, tangent 16, for 40 bytes a vertex.
    ASSERT_TRUE(buffer->SetSize(10, MASK_POSITION | MASK_COLOR | MASK_TEXCOORD | MASK_TANGENT));
    EXPECT_EQ(buffer->GetVertexSize(), 40u);
    EXPECT_EQ(buffer->GetElementOffset(ELEMENT_POSITION), 0u);
    EXPECT_EQ(buffer->GetElementOffset(ELEMENT_COLOR), 12u);
    EXPECT_EQ(buffer->GetElementOffset(ELEMENT_TEXCOORD), 16u);
    EXPECT_EQ(buffer->GetElementOffset(ELEMENT_TANGENT), 24u);
    // An element missing from the mask reports 0xffffffff, not a real offset.
    EXPECT_EQ(buffer->GetElementOffset(ELEMENT_NORMAL), 0xffffffffu);
    EXPECT_EQ(buffer->GetElementOffset(ELEMENT_INSTANCEMATRIX3), 0xffffffffu);
}

TEST_F(BufferHeadlessTest, ShadowIsForcedWithoutGraphics)
{
    SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
    // With no graphics device the shadow is on from the start, and turning it off is ignored.
    EXPECT_TRUE(buffer->IsShadowed());
    buffer->SetShadowed(false);
    EXPECT_TRUE(buffer->IsShadowed());
    ASSERT_TRUE(buffer->SetSize(4, MASK_POSITION, true));
    EXPECT_TRUE(buffer->IsDynamic());
    EXPECT_EQ(buffer->GetGPUObjectName(), 0u);
    // 4 vertices of 12-byte positions make 48 bytes.
    const std::vector<unsigned char> data = Bytes(48);
    ASSERT_TRUE(buffer->SetData(data.data()));
    ASSERT_NE(buffer->GetShadowData(), nullptr);
    EXPECT_EQ(std::memcmp(buffer->GetShadowData(), data.data(), 48), 0);

    // Sizing to nothing drops the shadow; writes need an element size.
    ASSERT_TRUE(buffer->SetSize(0, MASK_POSITION));
    EXPECT_EQ(buffer->GetShadowData(), nullptr);
    // A buffer never sized has vertex size 0, so both the whole-buffer write and the lock are
    // refused.
    SharedPtr<VertexBuffer> unsized(new VertexBuffer(context_));
    EXPECT_FALSE(unsized->SetData(data.data()));
    EXPECT_EQ(unsized->Lock(0, 1), nullptr);
}

TEST_F(BufferHeadlessTest, RangesAndLocks)
{
    SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
    // 8 vertices of 8 bytes give a 64-byte shadow.
    ASSERT_TRUE(buffer->SetSize(8, MASK_TEXCOORD));
    const std::vector<unsigned char> data = Bytes(64);
    ASSERT_TRUE(buffer->SetData(data.data()));

    const std::vector<unsigned char> part = Bytes(16, 100);
    // Vertices 3 and 4 are bytes 24 to 39. The following check shows bytes 0 to 23 keep the
    // earlier write.
    EXPECT_TRUE(buffer->SetDataRange(part.data(), 3, 2));
    EXPECT_EQ(std::memcmp(buffer->GetShadowData() + 24, part.data(), 16), 0);
    EXPECT_EQ(std::memcmp(buffer->GetShadowData(), data.data(), 24), 0);

    struct Case
    {
        unsigned start, count;
        bool valid;
    };
    // start + count past the end, including sums that wrap in 32 bits.
    const Case cases[] = {{0, 8, true}, {7, 1, true}, {8, 0, true}, {7, 2, false}, {9, 0, false},
        {0xffffffffu, 2, false}, {2, 0xffffffffu, false}, {0x80000000u, 0x80000000u, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        EXPECT_EQ(buffer->SetDataRange(data.data(), c.start, c.count), c.valid);
        void* locked = buffer->Lock(c.start, c.count);
        // A valid but empty range is still refused by Lock.
        EXPECT_EQ(locked != nullptr, c.valid && c.count > 0);
        // Unlock runs even when Lock failed, so unlocking an unlocked buffer must do nothing
        // harmful.
        buffer->Unlock();
    }
    EXPECT_FALSE(buffer->SetDataRange(nullptr, 1, 1));

    // A lock hands out the shadow; a second lock before Unlock is refused.
    unsigned char* locked = static_cast<unsigned char*>(buffer->Lock(2, 3));
    // Vertex 2 at 8 bytes a vertex starts at offset 16. The 24 bytes written below are exactly
    // vertices 2 to 4, bytes 16 to 39.
    ASSERT_EQ(locked, buffer->GetShadowData() + 16);
    EXPECT_EQ(buffer->GetLockState(), LOCK_SHADOW);
    EXPECT_EQ(buffer->Lock(0, 1), nullptr);
    std::memset(locked, 0xab, 24);
    buffer->Unlock();
    EXPECT_FALSE(buffer->IsLocked());
    EXPECT_EQ(buffer->GetShadowData()[16], 0xab);
    EXPECT_EQ(buffer->GetShadowData()[39], 0xab);
    buffer->Unlock();
}

// Byte sizes are computed in 64 bits: a size whose 32-bit product wraps, or anything above 2^31 - 1
// bytes, is refused without changing the buffer.
TEST_F(BufferHeadlessTest, OversizedBuffersAreRefused)
{
    SharedPtr<VertexBuffer> vertices(new VertexBuffer(context_));
    ASSERT_TRUE(vertices->SetSize(4, MASK_POSITION));
    unsigned char* shadow = vertices->GetShadowData();
    // 2^29 vertices of 8 bytes is 2^32 bytes.
    EXPECT_FALSE(vertices->SetSize(0x20000000u, MASK_TEXCOORD)); // 2^32 bytes: 0 in 32 bits
    // 16 * (2^28 + 1) is 2^32 + 16, which wraps to 16 in 32 bits.
    EXPECT_FALSE(vertices->SetSize(0x10000001u, MASK_TEXCOORD | MASK_TEXCOORD2)); // 16 bytes each, wraps to 16
    // 152 bytes times 0xffffffff vertices is far above 2^31 - 1.
    EXPECT_FALSE(vertices->SetSize(0xffffffffu, MASK_ALL));
    EXPECT_EQ(vertices->GetVertexCount(), 4u);
    EXPECT_EQ(vertices->GetElementMask(), MASK_POSITION);
    EXPECT_EQ(vertices->GetShadowData(), shadow);
    // The refused sizes left 4 vertices, so a lock starting at vertex 2^29 is out of range.
    EXPECT_EQ(vertices->Lock(0x20000000u, 1), nullptr);

    SharedPtr<IndexBuffer> indices(new IndexBuffer(context_));
    ASSERT_TRUE(indices->SetSize(6, false));
    // 2^30 indices of 2 bytes is 2^31, one byte over the limit.
    EXPECT_FALSE(indices->SetSize(0x40000000u, false)); // 2^31 bytes
    // 2^31 indices of 4 bytes is 2^33 bytes.
    EXPECT_FALSE(indices->SetSize(0x80000000u, true)); // 2^33 bytes
    EXPECT_EQ(indices->GetIndexCount(), 6u);
    EXPECT_EQ(indices->GetIndexSize(), 2u);
}

TEST_F(BufferHeadlessTest, UsedVertexRange)
{
    for (bool large : {false, true})
    {
        SCOPED_TRACE(large ? "32-bit" : "16-bit");
        SharedPtr<IndexBuffer> buffer(new IndexBuffer(context_));
        ASSERT_TRUE(buffer->SetSize(5, large));
        EXPECT_EQ(buffer->GetIndexSize(), large ? 4u : 2u);
        const unsigned values[5] = {20, 7, 3, 9, 1};
        if (large)
            ASSERT_TRUE(buffer->SetData(values));
        else
        {
            const uint16_t shorts[5] = {20, 7, 3, 9, 1};
            ASSERT_TRUE(buffer->SetData(shorts));
        }
        unsigned minVertex = 0;
        unsigned vertexCount = 0;
        // Indices 1 to 3 are 7, 3 and 9, so the minimum is 3 and the count is 9 - 3 + 1 = 7.
        ASSERT_TRUE(buffer->GetUsedVertexRange(1, 3, minVertex, vertexCount));
        EXPECT_EQ(minVertex, 3u);
        EXPECT_EQ(vertexCount, 7u);
        // All five indices span 1 to 20, giving a count of 20 - 1 + 1 = 20.
        ASSERT_TRUE(buffer->GetUsedVertexRange(0, 5, minVertex, vertexCount));
        EXPECT_EQ(minVertex, 1u);
        EXPECT_EQ(vertexCount, 20u);
        // An empty range at the end is accepted and reports a count of 0.
        ASSERT_TRUE(buffer->GetUsedVertexRange(5, 0, minVertex, vertexCount));
        EXPECT_EQ(vertexCount, 0u);
        // 3 + 3 = 6 runs past 5 indices, and 0xffffffff + 2 wraps to 1, so both ranges are
        // refused.
        EXPECT_FALSE(buffer->GetUsedVertexRange(3, 3, minVertex, vertexCount));
        EXPECT_FALSE(buffer->GetUsedVertexRange(0xffffffffu, 2, minVertex, vertexCount));
    }
}

// Runs every combination of shadowed and dynamic. After each write, the OpenGL contents are read
// back and compared with a mirror kept in `expected`.
TEST_F(BufferTest, UploadsReachOpenGL)
{
    OpenWindow();
    for (bool shadowed : {false, true})
    {
        for (bool dynamic : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "shadowed " << shadowed << " dynamic " << dynamic);
            SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
            buffer->SetShadowed(shadowed);
            EXPECT_EQ(buffer->IsShadowed(), shadowed);
            ASSERT_TRUE(buffer->SetSize(6, MASK_POSITION | MASK_COLOR, dynamic));
            ASSERT_NE(buffer->GetGPUObjectName(), 0u);
            EXPECT_EQ(buffer->GetShadowData() != nullptr, shadowed);
            EXPECT_EQ(BufferParameter(*buffer, GL_BUFFER_USAGE), dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
            // 6 vertices of 12-byte position plus 4-byte color give 96 bytes.
            EXPECT_EQ(BufferParameter(*buffer, GL_BUFFER_SIZE), 96);

            std::vector<unsigned char> expected = Bytes(96);
            ASSERT_TRUE(buffer->SetData(expected.data()));
            EXPECT_EQ(ReadBack(*buffer, 96), expected);

            const std::vector<unsigned char> part = Bytes(32, 200);
            // Vertices 2 and 3 at 16 bytes each are bytes 32 to 63.
            ASSERT_TRUE(buffer->SetDataRange(part.data(), 2, 2));
            std::copy(part.begin(), part.end(), expected.begin() + 32);
            EXPECT_EQ(ReadBack(*buffer, 96), expected);

            // Vertex 5 is bytes 80 to 95. Without a shadow the lock hands out scratch memory,
            // whose bytes reach OpenGL on Unlock.
            unsigned char* locked = static_cast<unsigned char*>(buffer->Lock(5, 1));
            ASSERT_NE(locked, nullptr);
            EXPECT_EQ(buffer->GetLockState(), shadowed ? LOCK_SHADOW : LOCK_SCRATCH);
            std::memset(locked, 0x5a, 16);
            buffer->Unlock();
            std::fill(expected.begin() + 80, expected.end(), 0x5a);
            EXPECT_EQ(ReadBack(*buffer, 96), expected);
        }
    }
}

// Discarding from vertex 0 redefines the OpenGL buffer to just the written range; the shadow keeps its size.
TEST_F(BufferTest, DiscardFromZeroRedefinesBuffer)
{
    OpenWindow();
    SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
    buffer->SetShadowed(true);
    ASSERT_TRUE(buffer->SetSize(8, MASK_POSITION));
    const std::vector<unsigned char> full = Bytes(96);
    ASSERT_TRUE(buffer->SetData(full.data()));
    const std::vector<unsigned char> part = Bytes(24, 50);
    // The trailing true asks for a discard. Starting at vertex 0 with 2 vertices, the OpenGL
    // buffer shrinks to 2 * 12 = 24 bytes.
    ASSERT_TRUE(buffer->SetDataRange(part.data(), 0, 2, true));
    EXPECT_EQ(BufferParameter(*buffer, GL_BUFFER_SIZE), 24);
    EXPECT_EQ(ReadBack(*buffer, 24), part);
    EXPECT_EQ(std::memcmp(buffer->GetShadowData(), part.data(), 24), 0);
    EXPECT_EQ(std::memcmp(buffer->GetShadowData() + 24, full.data() + 24, 72), 0);

    // Discard elsewhere only writes the range.
    ASSERT_TRUE(buffer->SetData(full.data()));
    // Rewriting the full data first restores the 96-byte OpenGL buffer, so the size check that
    // follows sees only the effect of a discard at vertex 1.
    ASSERT_TRUE(buffer->SetDataRange(part.data(), 1, 2, true));
    EXPECT_EQ(BufferParameter(*buffer, GL_BUFFER_SIZE), 96);
}

TEST_F(BufferTest, IndexUploadsAndBindings)
{
    OpenWindow();
    SharedPtr<IndexBuffer> bound(new IndexBuffer(context_));
    ASSERT_TRUE(bound->SetSize(3, false));
    graphics_->SetIndexBuffer(bound);
    EXPECT_EQ(graphics_->GetIndexBuffer(), bound.Get());
    GLint binding = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &binding);
    // Setting the device's index buffer binds it as the OpenGL element array buffer.
    EXPECT_EQ((unsigned)binding, bound->GetGPUObjectName());

    // Writing another index buffer binds it, so the device forgets its own binding.
    SharedPtr<IndexBuffer> other(new IndexBuffer(context_));
    ASSERT_TRUE(other->SetSize(4, true));
    // 70000 does not fit in 16 bits, which is why this buffer uses 4-byte indices.
    const unsigned indices[4] = {0, 1, 2, 70000};
    ASSERT_TRUE(other->SetData(indices));
    EXPECT_EQ(graphics_->GetIndexBuffer(), nullptr);
    const std::vector<unsigned char> expected(reinterpret_cast<const unsigned char*>(indices),
        reinterpret_cast<const unsigned char*>(indices) + 16);
    EXPECT_EQ(ReadBack(*other, 16), expected);
    // Unshadowed: no range can be read back on the CPU.
    unsigned minVertex = 0;
    unsigned vertexCount = 0;
    EXPECT_FALSE(other->GetUsedVertexRange(0, 4, minVertex, vertexCount));

    // Destroying a bound buffer unbinds it.
    graphics_->SetIndexBuffer(other);
    // Dropping the last reference destroys the buffer while the device still has it bound.
    other.Reset();
    EXPECT_EQ(graphics_->GetIndexBuffer(), nullptr);

    SharedPtr<VertexBuffer> vertices(new VertexBuffer(context_));
    ASSERT_TRUE(vertices->SetSize(3, MASK_POSITION));
    graphics_->SetVertexBuffer(vertices);
    EXPECT_EQ(graphics_->GetVertexBuffer(0), vertices.Get());
    vertices.Reset();
    EXPECT_EQ(graphics_->GetVertexBuffer(0), nullptr);
    // Slot 4 was never set and stays null.
    EXPECT_EQ(graphics_->GetVertexBuffer(4), nullptr);
}

TEST_F(BufferTest, ShadowedBuffersSurviveModeChanges)
{
    // Made before the window exists: nothing in OpenGL yet, the shadow is uploaded when the context comes.
    SharedPtr<VertexBuffer> early(new VertexBuffer(context_));
    early->SetShadowed(true);
    ASSERT_TRUE(early->SetSize(4, MASK_POSITION));
    const std::vector<unsigned char> earlyData = Bytes(48, 9);
    ASSERT_TRUE(early->SetData(earlyData.data()));
    // With no window there is no OpenGL object yet; only the shadow holds the data.
    EXPECT_EQ(early->GetGPUObjectName(), 0u);

    OpenWindow();
    // Opening the window creates the object and uploads the shadow written earlier.
    ASSERT_NE(early->GetGPUObjectName(), 0u);
    EXPECT_EQ(ReadBack(*early, 48), earlyData);

    SharedPtr<IndexBuffer> shadowed(new IndexBuffer(context_));
    shadowed->SetShadowed(true);
    ASSERT_TRUE(shadowed->SetSize(6, false));
    const std::vector<unsigned char> indexData = Bytes(12, 3);
    ASSERT_TRUE(shadowed->SetData(indexData.data()));
    SharedPtr<VertexBuffer> unshadowed(new VertexBuffer(context_));
    ASSERT_TRUE(unshadowed->SetSize(4, MASK_POSITION));
    ASSERT_TRUE(unshadowed->SetData(earlyData.data()));

    // After the mode change, only buffers with a shadow get their contents back.
    ASSERT_TRUE(graphics_->SetMode(300, 200));
    EXPECT_EQ(ReadBack(*early, 48), earlyData);
    EXPECT_EQ(ReadBack(*shadowed, 12), indexData);
    EXPECT_FALSE(early->IsDataLost());
    EXPECT_FALSE(shadowed->IsDataLost());
    // Without a shadow the contents are gone: the owner is told until it writes them again.
    EXPECT_NE(unshadowed->GetGPUObjectName(), 0u);
    // The buffer has a new OpenGL object but no data in it. The flag stays set until
    // `ClearDataLost`.
    EXPECT_TRUE(unshadowed->IsDataLost());
    unshadowed->ClearDataLost();
    EXPECT_FALSE(unshadowed->IsDataLost());

    // Data written while the device is lost reaches OpenGL when it comes back.
    graphics_->Release(false, false);
    ASSERT_TRUE(graphics_->IsDeviceLost());
    // A released device leaves every buffer without an OpenGL object.
    EXPECT_EQ(early->GetGPUObjectName(), 0u);
    const std::vector<unsigned char> lateData = Bytes(48, 77);
    EXPECT_TRUE(early->SetData(lateData.data()));
    // The write is accepted while the device is lost. Without a shadow nothing keeps it, so the
    // buffer still reports lost data after Restore.
    EXPECT_TRUE(unshadowed->SetData(lateData.data()));
    graphics_->Restore();
    ASSERT_FALSE(graphics_->IsDeviceLost());
    EXPECT_EQ(ReadBack(*early, 48), lateData);
    EXPECT_FALSE(early->IsDataLost());
    EXPECT_TRUE(unshadowed->IsDataLost());

    // Close releases every object; they keep working as CPU-side buffers.
    graphics_->Close();
    // After Close, buffers have no OpenGL objects, yet a shadowed buffer still takes writes into
    // its shadow.
    EXPECT_EQ(early->GetGPUObjectName(), 0u);
    EXPECT_EQ(shadowed->GetGPUObjectName(), 0u);
    EXPECT_TRUE(early->SetData(earlyData.data()));
    EXPECT_EQ(std::memcmp(early->GetShadowData(), earlyData.data(), 48), 0);
}

TEST_F(BufferTest, ScratchLocksReuseThePool)
{
    OpenWindow();
    SharedPtr<VertexBuffer> buffer(new VertexBuffer(context_));
    // 100 vertices of 12 bytes need a 1200-byte scratch block, since the buffer has no shadow.
    ASSERT_TRUE(buffer->SetSize(100, MASK_POSITION));
    void* first = buffer->Lock(0, 100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(buffer->GetLockState(), LOCK_SCRATCH);
    ASSERT_EQ(graphics_->GetScratchBuffers().Size(), 1u);
    EXPECT_TRUE(graphics_->GetScratchBuffers()[0].reserved_);
    buffer->Unlock();
    EXPECT_FALSE(graphics_->GetScratchBuffers()[0].reserved_);
    // The lock reuses the same freed pool entry. The pointer handed out is its start, not offset
    // by the 10 starting vertices.
    EXPECT_EQ(buffer->Lock(10, 50), first);
    buffer->Unlock();
    EXPECT_EQ(graphics_->GetScratchBuffers().Size(), 1u);
}

TEST_F(BufferTest, ScratchPoolRules)
{
    // A zero-byte request gets no scratch memory.
    EXPECT_EQ(graphics_->ReserveScratchBuffer(0), nullptr);
    // Two entries are made, 100 bytes then 1000 bytes. Freeing null afterwards is accepted.
    void* small = graphics_->ReserveScratchBuffer(100);
    void* large = graphics_->ReserveScratchBuffer(1000);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_NE(small, large);
    graphics_->FreeScratchBuffer(small);
    graphics_->FreeScratchBuffer(large);
    graphics_->FreeScratchBuffer(nullptr);

    // The first free buffer that is large enough.
    EXPECT_EQ(graphics_->ReserveScratchBuffer(500), large);
    // None large enough: the first free one is given a new allocation of exactly that size.
    void* grown = graphics_->ReserveScratchBuffer(2000);
    ASSERT_EQ(graphics_->GetScratchBuffers().Size(), 2u);
    EXPECT_EQ(graphics_->GetScratchBuffers()[0].data_.Get(), grown);
    EXPECT_EQ(graphics_->GetScratchBuffers()[0].size_, 2000u);
    // None free: appended.
    graphics_->ReserveScratchBuffer(10);
    EXPECT_EQ(graphics_->GetScratchBuffers().Size(), 3u);
    graphics_->FreeScratchBuffer(grown);
    graphics_->FreeScratchBuffer(large);

    // The largest request since the last clean-up was 2000: nothing shrinks.
    graphics_->CleanupScratchBuffers();
    EXPECT_EQ(graphics_->GetScratchBuffers()[0].size_, 2000u);
    // Then requests of at most 400: free buffers above 800 bytes shrink to 400; reserved ones stay.
    graphics_->FreeScratchBuffer(graphics_->ReserveScratchBuffer(400));
    graphics_->CleanupScratchBuffers();
    EXPECT_EQ(graphics_->GetScratchBuffers()[0].size_, 400u);
    EXPECT_EQ(graphics_->GetScratchBuffers()[1].size_, 400u);
    EXPECT_EQ(graphics_->GetScratchBuffers()[2].size_, 10u);
    EXPECT_TRUE(graphics_->GetScratchBuffers()[2].reserved_);
    // A frame without requests empties every free buffer above 0 bytes.
    graphics_->CleanupScratchBuffers();
    // With no requests the largest is 0, so free entries drop to 0 bytes and release their memory,
    // while reserved entry 2 keeps its 10 bytes.
    EXPECT_EQ(graphics_->GetScratchBuffers()[0].size_, 0u);
    EXPECT_EQ(graphics_->GetScratchBuffers()[0].data_.Get(), nullptr);
    EXPECT_EQ(graphics_->GetScratchBuffers()[2].size_, 10u);
}
