/*
 * Tests MemoryBuffer, a stream over a fixed block of memory, and VectorBuffer, a stream over its
 * own growable byte vector. A MemoryBuffer is read-only when given const memory or a const vector,
 * and it clamps reads, writes and seeks to the size of the block. A VectorBuffer extends itself on
 * writes past its end, clamps its position on Resize, and gives each copy its own storage. ToHex
 * turns bytes into uppercase hex, so a check can compare them as text.
 */
#include "StreamTestSupport.h"

#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <gtest/gtest.h>

using namespace Morvek;
using MorvekTest::ToHex;

TEST(MemoryBuffer, ReadsAndSeeksWithinTheBlock)
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    MemoryBuffer buffer(bytes, sizeof bytes);
    EXPECT_TRUE(buffer.IsReadOnly());
    EXPECT_EQ(buffer.GetSize(), 5u);
    EXPECT_EQ(buffer.GetName(), "");
    // A buffer over plain memory has no name and a checksum of 0.
    EXPECT_EQ(buffer.GetChecksum(), 0u);

    unsigned char dest[8] = {};
    EXPECT_EQ(buffer.Read(dest, 3), 3u);
    EXPECT_EQ(ToHex(dest, 3), "010203");
    // The position is 3 of 5, so a request for 8 bytes returns only the 2 that remain. A further
    // read returns 0 and sets EOF.
    EXPECT_EQ(buffer.Read(dest, 8), 2u);
    EXPECT_EQ(ToHex(dest, 2), "0405");
    EXPECT_EQ(buffer.Read(dest, 8), 0u);
    EXPECT_TRUE(buffer.IsEof());

    EXPECT_EQ(buffer.Seek(1), 1u);
    EXPECT_FALSE(buffer.IsEof());
    // A seek past the end stops at the size, 5.
    EXPECT_EQ(buffer.Seek(100), 5u);
    EXPECT_TRUE(buffer.IsEof());
}

TEST(MemoryBuffer, WritesNeverGrowTheBlock)
{
    unsigned char memory[8] = {};
    MemoryBuffer buffer(memory, sizeof memory);
    EXPECT_FALSE(buffer.IsReadOnly());
    buffer.Seek(6);
    const unsigned char data[5] = {9, 9, 9, 9, 9};
    // At position 6 of an 8-byte block, only 2 of the 5 bytes fit. Once the position reaches 8,
    // further writes return 0.
    EXPECT_EQ(buffer.Write(data, 5), 2u);
    EXPECT_EQ(buffer.GetPosition(), 8u);
    EXPECT_EQ(buffer.Write(data, 5), 0u);
    EXPECT_EQ(buffer.GetSize(), 8u);
    // Only bytes 6 and 7 changed, and the block is still 8 bytes long.
    EXPECT_EQ(ToHex(memory, 8), "0000000000000909");
}

TEST(MemoryBuffer, ConstantMemoryIsNeverWritten)
{
    const unsigned char memory[4] = {1, 2, 3, 4};
    // A const pointer selects the read-only constructor, so the write returns 0 and the position
    // stays at 0.
    MemoryBuffer buffer(memory, sizeof memory);
    EXPECT_EQ(buffer.Write("ab", 2), 0u);
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_EQ(ToHex(memory, 4), "01020304");

    const PODVector<unsigned char> vector{5, 6};
    MemoryBuffer overVector(vector);
    EXPECT_TRUE(overVector.IsReadOnly());
    EXPECT_EQ(overVector.GetSize(), 2u);
    EXPECT_EQ(overVector.Write("ab", 2), 0u);
    // Reads are little-endian: bytes 05 06 give 0x0605.
    EXPECT_EQ(overVector.ReadUShort(), 0x0605);
}

TEST(MemoryBuffer, NullMemoryIsEmpty)
{
    // A null pointer gives a size of 0 whatever size is passed, so every read, write and seek
    // stops at 0.
    MemoryBuffer writable(static_cast<void*>(nullptr), 100);
    MemoryBuffer constant(static_cast<const void*>(nullptr), 100);
    for (MemoryBuffer* buffer : {&writable, &constant})
    {
        unsigned char byte = 0;
        EXPECT_EQ(buffer->GetSize(), 0u);
        EXPECT_EQ(buffer->Read(&byte, 1), 0u);
        EXPECT_EQ(buffer->Write(&byte, 1), 0u);
        EXPECT_EQ(buffer->Seek(10), 0u);
        EXPECT_TRUE(buffer->IsEof());
    }
}

TEST(VectorBuffer, WritingPastTheEndExtends)
{
    VectorBuffer buffer(PODVector<unsigned char>{1, 2, 3, 4, 5, 6});
    buffer.Seek(4);
    const unsigned char data[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    // Writing from position 4 of 6 overwrites 2 bytes and appends 8, for 4 + 10 = 14 bytes. The
    // position ends at the new end.
    EXPECT_EQ(buffer.Write(data, 10), 10u);
    EXPECT_EQ(buffer.GetSize(), 14u);
    EXPECT_EQ(buffer.GetPosition(), 14u);
    EXPECT_EQ(buffer.GetBuffer().Size(), 14u);
    EXPECT_EQ(ToHex(buffer), "010203040A0B0C0D0E0F10111213");

    // Inside the data a write overwrites.
    buffer.Seek(1);
    // The write at position 1 replaces bytes 02 03 with 0A 0B, and the size stays 14.
    EXPECT_EQ(buffer.Write(data, 2), 2u);
    EXPECT_EQ(buffer.GetSize(), 14u);
    EXPECT_EQ(ToHex(buffer).substr(0, 8), "010A0B04");
    EXPECT_EQ(buffer.Write(data, 0), 0u);
}

TEST(VectorBuffer, ReadSeekAndEmptyState)
{
    VectorBuffer buffer;
    EXPECT_EQ(buffer.GetSize(), 0u);
    // An empty VectorBuffer reports a null data pointer rather than a pointer to zero bytes.
    EXPECT_EQ(buffer.GetData(), nullptr);
    EXPECT_TRUE(buffer.IsEof());
    EXPECT_EQ(buffer.GetName(), "");
    EXPECT_EQ(buffer.GetChecksum(), 0u);

    // Stored little-endian as 01 02 03 04, so reading from position 2 gives 03 04.
    buffer.WriteUInt(0x04030201u);
    EXPECT_EQ(buffer.Seek(100), 4u);
    EXPECT_TRUE(buffer.IsEof());
    buffer.Seek(2);
    unsigned char dest[4] = {};
    EXPECT_EQ(buffer.Read(dest, 4), 2u);
    EXPECT_EQ(ToHex(dest, 2), "0304");
    EXPECT_EQ(buffer.Read(dest, 4), 0u);

    buffer.Clear();
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_EQ(buffer.GetData(), nullptr);
}

TEST(VectorBuffer, ResizeKeepsPositionInside)
{
    VectorBuffer buffer(PODVector<unsigned char>{1, 2, 3, 4, 5, 6, 7, 8});
    buffer.Seek(7);
    // Shrinking to 3 pulls the position back from 7 to the new end.
    buffer.Resize(3);
    EXPECT_EQ(buffer.GetSize(), 3u);
    EXPECT_EQ(buffer.GetPosition(), 3u);
    buffer.Seek(2);
    // Growing keeps the position at 2 and the existing leading bytes.
    buffer.Resize(20);
    EXPECT_EQ(buffer.GetSize(), 20u);
    EXPECT_EQ(buffer.GetPosition(), 2u);
    EXPECT_EQ(ToHex(buffer).substr(0, 6), "010203");
}

TEST(VectorBuffer, CopiesKeepPositionAndBytes)
{
    VectorBuffer buffer(PODVector<unsigned char>{1, 2, 3});
    buffer.Seek(2);
    VectorBuffer copy(buffer);
    EXPECT_EQ(copy.GetPosition(), 2u);
    EXPECT_EQ(ToHex(copy), "010203");
    // The copy owns separate storage and keeps the source's position of 2.
    EXPECT_NE(copy.GetData(), buffer.GetData());

    VectorBuffer assigned;
    assigned = buffer;
    EXPECT_EQ(assigned.GetPosition(), 2u);
    EXPECT_EQ(assigned.GetSize(), 3u);
    // The assigned copy reads from position 2, so the byte it gets is 3.
    EXPECT_EQ(assigned.ReadUByte(), 3);

    VectorBuffer moved(static_cast<VectorBuffer&&>(copy));
    EXPECT_EQ(moved.GetPosition(), 2u);
    EXPECT_EQ(ToHex(moved), "010203");
}

TEST(VectorBuffer, SetDataFromAStreamKeepsWhatArrived)
{
    const unsigned char bytes[] = {1, 2, 3, 4, 5};
    MemoryBuffer source(bytes, sizeof bytes);
    source.Seek(1);
    // The constructor reads 3 bytes starting at the source's position 1. It starts its own
    // position at 0 and advances the source to 4.
    VectorBuffer buffer(source, 3);
    EXPECT_EQ(ToHex(buffer), "020304");
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_EQ(source.GetPosition(), 4u);

    // The source has one byte left: only that is kept, and nothing is allocated for the rest.
    buffer.Seek(2);
    // The old position of 2 does not carry over. SetData resets the position to 0.
    buffer.SetData(source, 0x7FFFFFFFu);
    EXPECT_EQ(buffer.GetSize(), 1u);
    EXPECT_EQ(buffer.GetBuffer().Size(), 1u);
    EXPECT_EQ(buffer.GetPosition(), 0u);
    EXPECT_EQ(ToHex(buffer), "05");

    // Setting data from a vector also resets the position to 0.
    buffer.SetData(PODVector<unsigned char>{7, 8});
    EXPECT_EQ(ToHex(buffer), "0708");
    EXPECT_EQ(buffer.GetPosition(), 0u);
}
