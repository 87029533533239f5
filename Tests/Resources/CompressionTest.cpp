/*
 * Tests a compressed stream format built on LZ4: an unpacked size and a packed size, each written
 * as a UInt, and then one LZ4 block. The tests cover the buffer forms (CompressVectorBuffer and
 * DecompressVectorBuffer) and the stream forms (WriteCompressedStream and ReadCompressedStream).
 * PatternStream is a source that does not live in memory and can claim more bytes than it
 * delivers, SampleData makes compressible input, and Compressed wraps a byte vector and packs it.
 * The checks cover round trips into growing, fixed and already filled destinations, streams that
 * follow one another, and refused writes. They also check that a header and block that disagree
 * leave the destination untouched.
 */
#include "StreamTestSupport.h"

#include <Morvek/Resources/Compression.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <gtest/gtest.h>

#include <lz4.h>

#include <cstring>
#include <random>

using namespace Morvek;
using MorvekTest::FromHex;
using MorvekTest::ToHex;

namespace
{

/// A stream that does not live in memory: bytes come from a pattern on demand, and it may claim more
/// bytes than it will deliver.
class PatternStream : public Deserializer
{
public:
    // The size passed to Deserializer is the size the stream reports, while deliverable caps the
    // bytes that Read will hand out.
    PatternStream(unsigned size, unsigned deliverable) : Deserializer(size), deliverable_(deliverable) {}

    unsigned Read(void* dest, unsigned size) override
    {
        // Reads stop at whichever limit is smaller. With a size of 1000 and a deliverable of 600,
        // any read at or after position 600 returns 0, so a caller that trusts GetSize() sees a
        // short read.
        const unsigned end = deliverable_ < size_ ? deliverable_ : size_;
        if (position_ >= end)
            return 0;
        if (size > end - position_)
            size = end - position_;
        auto* bytes = static_cast<unsigned char*>(dest);
        // Each byte depends only on its absolute position: runs of seven equal values cycle
        // through 0 to 12. Positions 0 to 6 give 0, 7 to 13 give 1, and position 91 gives 0 again.
        // A second PatternStream therefore yields the same bytes.
        for (unsigned i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(((position_ + i) / 7) % 13);
        position_ += size;
        return size;
    }

    unsigned Seek(unsigned position) override
    {
        // Seek clamps to the claimed size, not to the deliverable count, so the position can sit
        // past what Read will deliver.
        position_ = position > size_ ? size_ : position;
        return position_;
    }

private:
    // Number of bytes Read hands out before it reports end of data, even if size_ is larger.
    unsigned deliverable_;
};

/// Text-like data that compresses but not trivially.
PODVector<unsigned char> SampleData(unsigned size, unsigned seed = 1)
{
    // The modulus 11 used when picking a word must match the number of entries here.
    static const char* words[] = {"node ", "component ", "position ", "rotation ", "scale ", "model ", "material ",
        "0.5 ", "1 ", "true ", "\n"};
    std::mt19937 random(seed);
    PODVector<unsigned char> ret;
    while (ret.Size() < size)
    {
        const char* word = words[random() % 11];
        for (const char* c = word; *c && ret.Size() < size; ++c)
            ret.Push(static_cast<unsigned char>(*c));
        // After about one word in five, a single random byte is inserted, so the output is not
        // plain repeated text.
        if (random() % 5 == 0 && ret.Size() < size)
            ret.Push(static_cast<unsigned char>(random()));
    }
    return ret;
}

/// A compressed stream: header, then block.
VectorBuffer Compressed(const PODVector<unsigned char>& data)
{
    VectorBuffer source(data);
    return CompressVectorBuffer(source);
}

}

TEST(Compression, EmptySourceIsEightZeroBytes)
{
    VectorBuffer empty;
    VectorBuffer packed = CompressVectorBuffer(empty);
    // An empty source yields only the header, with both sizes zero and no block, and the result is
    // returned rewound to position 0.
    EXPECT_EQ(ToHex(packed), "0000000000000000");
    EXPECT_EQ(packed.GetPosition(), 0u);

    VectorBuffer unpacked = DecompressVectorBuffer(packed);
    EXPECT_EQ(unpacked.GetSize(), 0u);
    VectorBuffer dest;
    packed.Seek(0);
    // Reading the zero header succeeds and consumes all eight bytes.
    EXPECT_TRUE(ReadCompressedStream(dest, packed));
    EXPECT_TRUE(packed.IsEof());
}

TEST(Compression, EqualBytesShrinkAndComeBack)
{
    PODVector<unsigned char> data(1000);
    memset(data.Buffer(), 'x', data.Size());
    VectorBuffer packed = Compressed(data);
    ASSERT_GT(packed.GetSize(), 8u);
    // The header is read in order: the unpacked size first, then the packed size, and the block
    // fills the rest of the buffer.
    EXPECT_EQ(packed.ReadUInt(), 1000u);
    const unsigned packedSize = packed.ReadUInt();
    EXPECT_EQ(packed.GetSize(), 8u + packedSize);
    EXPECT_LT(packedSize, 100u);

    VectorBuffer unpacked = DecompressVectorBuffer(packed);
    EXPECT_EQ(unpacked.GetBuffer(), data);
    EXPECT_EQ(unpacked.GetPosition(), 0u);
    // The decompressed buffer comes back rewound, while the packed source is left at its end.
    EXPECT_TRUE(packed.IsEof());
}

TEST(Compression, RoundTripThroughEveryKindOfStream)
{
    for (unsigned size : {1u, 15u, 100u, 4096u, 300000u})
    {
        SCOPED_TRACE(size);
        const PODVector<unsigned char> data = SampleData(size, size);
        VectorBuffer packed = Compressed(data);
        // The block is what the library's own decoder accepts.
        {
            PODVector<unsigned char> check(size);
            // Seeking to 4 skips the unpacked size so the packed size can be read; the block
            // itself starts at offset 8.
            packed.Seek(4);
            const unsigned packedSize = packed.ReadUInt();
            EXPECT_EQ(LZ4_decompress_safe(reinterpret_cast<const char*>(packed.GetData() + 8),
                          reinterpret_cast<char*>(check.Buffer()), static_cast<int>(packedSize),
                          static_cast<int>(size)),
                static_cast<int>(size));
            EXPECT_EQ(check, data);
        }

        // Into a growing buffer that already holds bytes.
        VectorBuffer appended(PODVector<unsigned char>{0xEE});
        // The position is set after the existing 0xEE byte, so the decoded bytes are appended
        // there and the first byte survives.
        appended.Seek(1);
        MemoryBuffer fromMemory(packed.GetBuffer());
        EXPECT_TRUE(ReadCompressedStream(appended, fromMemory));
        EXPECT_EQ(appended.GetSize(), size + 1);
        EXPECT_EQ(appended.GetPosition(), size + 1);
        EXPECT_EQ(appended.GetBuffer()[0], 0xEE);
        EXPECT_EQ(std::memcmp(appended.GetData() + 1, data.Buffer(), size), 0);

        // Into a fixed block of exactly the right size.
        PODVector<unsigned char> block(size);
        // This destination cannot grow, so the read only succeeds if it needs exactly `size`
        // bytes.
        MemoryBuffer intoBlock(block.Buffer(), block.Size());
        packed.Seek(0);
        EXPECT_TRUE(ReadCompressedStream(intoBlock, packed));
        EXPECT_EQ(block, data);

        // From a stream that does not live in memory, in place in the middle of a buffer.
        VectorBuffer middle(PODVector<unsigned char>{1, 2, 3});
        // The header and block are written from position 1, after the first byte, so reading must
        // seek back to 1.
        middle.Seek(1);
        PatternStream pattern(size, size);
        // The writer reads the source to its end, even though that source has no backing memory.
        EXPECT_TRUE(WriteCompressedStream(middle, pattern));
        EXPECT_TRUE(pattern.IsEof());
        middle.Seek(1);
        VectorBuffer unpacked;
        EXPECT_TRUE(ReadCompressedStream(unpacked, middle));
        PatternStream expected(size, size);
        // Builds the reference bytes by reading `size` bytes from a fresh PatternStream, which
        // reproduces the same pattern.
        VectorBuffer expectedBytes(expected, size);
        EXPECT_EQ(unpacked.GetBuffer(), expectedBytes.GetBuffer());
    }
}

TEST(Compression, BufferFormsStartFromTheFirstByteStreamFormsFromThePosition)
{
    const PODVector<unsigned char> data = SampleData(500);
    VectorBuffer source(data);
    source.Seek(200);
    // The buffer form ignores the source position of 200: it packs all 500 bytes and leaves the
    // source at its end.
    VectorBuffer whole = CompressVectorBuffer(source);
    EXPECT_TRUE(source.IsEof());
    EXPECT_EQ(DecompressVectorBuffer(whole).GetBuffer(), data);

    source.Seek(200);
    VectorBuffer tail;
    // The stream form packs from the current position, so only the last 300 bytes are written.
    EXPECT_TRUE(WriteCompressedStream(tail, source));
    tail.Seek(0);
    VectorBuffer unpacked;
    EXPECT_TRUE(ReadCompressedStream(unpacked, tail));
    EXPECT_EQ(unpacked.GetSize(), 300u);
    EXPECT_EQ(std::memcmp(unpacked.GetData(), data.Buffer() + 200, 300), 0);
}

TEST(Compression, StreamsFollowOneAnother)
{
    VectorBuffer packed;
    const PODVector<unsigned char> first = SampleData(1000, 1);
    const PODVector<unsigned char> second = SampleData(70, 2);
    MemoryBuffer firstSource(first);
    MemoryBuffer secondSource(second);
    EXPECT_TRUE(WriteCompressedStream(packed, firstSource));
    // The second stream is written directly after the first. Two reads consume them in order, and
    // a third read at the end fails.
    EXPECT_TRUE(WriteCompressedStream(packed, secondSource));
    packed.Seek(0);
    VectorBuffer a;
    VectorBuffer b;
    EXPECT_TRUE(ReadCompressedStream(a, packed));
    EXPECT_TRUE(ReadCompressedStream(b, packed));
    EXPECT_TRUE(packed.IsEof());
    EXPECT_EQ(a.GetBuffer(), first);
    EXPECT_EQ(b.GetBuffer(), second);
    EXPECT_FALSE(ReadCompressedStream(a, packed));
}

TEST(Compression, WriteFailures)
{
    // The source claims more than it delivers.
    {
        // The stream claims 1000 bytes but delivers only 600: the write fails and nothing reaches
        // dest.
        PatternStream source(1000, 600);
        VectorBuffer dest;
        EXPECT_FALSE(WriteCompressedStream(dest, source));
        EXPECT_EQ(dest.GetSize(), 0u);
    }
    // Too large for one block: refused before reading, and no empty block is written.
    {
        // This size is one past the largest input LZ4 accepts, LZ4_MAX_INPUT_SIZE. Position 0
        // shows the size was checked before any read.
        PatternStream source(0x7E000001u, 0);
        VectorBuffer dest;
        EXPECT_FALSE(WriteCompressedStream(dest, source));
        EXPECT_EQ(dest.GetSize(), 0u);
        EXPECT_EQ(source.GetPosition(), 0u);
    }
    // Not even the header of an empty stream fits.
    {
        VectorBuffer empty;
        unsigned char memory[4];
        // Four bytes cannot hold the eight-byte header.
        MemoryBuffer dest(memory, sizeof memory);
        EXPECT_FALSE(WriteCompressedStream(dest, empty));
    }
    // The destination does not take every byte.
    {
        const PODVector<unsigned char> data = SampleData(1000);
        MemoryBuffer source(data);
        unsigned char memory[20];
        // Twenty bytes are far smaller than the packed form of 1000 sample bytes.
        MemoryBuffer dest(memory, sizeof memory);
        EXPECT_FALSE(WriteCompressedStream(dest, source));
    }
}

TEST(Compression, ReadRefusesEveryBlockThatDoesNotDecodeToTheStatedSize)
{
    const PODVector<unsigned char> data = SampleData(2000);
    const VectorBuffer good = Compressed(data);
    // The block length is the total size minus the eight-byte header.
    const unsigned packedSize = good.GetSize() - 8;

    // Writes a header with the given sizes, followed by the first blockBytes bytes of the good
    // block, and rewinds so it can be read.
    auto withHeader = [&](unsigned unpacked, unsigned packed, unsigned blockBytes) {
        VectorBuffer ret;
        ret.WriteUInt(unpacked);
        ret.WriteUInt(packed);
        ret.Write(good.GetData() + 8, blockBytes);
        ret.Seek(0);
        return ret;
    };

    const struct
    {
        const char* name;
        VectorBuffer source;
    } cases[] = {
        {"StatedSizeTooLarge", withHeader(2001, packedSize, packedSize)},
        {"StatedSizeTooSmall", withHeader(1999, packedSize, packedSize)},
        {"PackedSizeBeyondSource", withHeader(2000, packedSize + 1, packedSize)},
        {"BlockCutShort", withHeader(2000, packedSize - 1, packedSize - 1)},
        {"NoBlockForData", withHeader(2000, 0, 0)},
        {"ImpossibleRatio", withHeader(0x7FFFFFFFu, 16, 16)},
        {"SizeBeyondAnyBlock", withHeader(0xFFFFFFFFu, packedSize, packedSize)},
        {"HeaderCut", VectorBuffer(FromHex("D0070000 10"))},
        {"Garbage", VectorBuffer(FromHex("10000000 08000000 FFFFFFFFFFFFFFFF"))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A copy, so that each case's const source can be read three times, seeking back to 0
        // before each read.
        VectorBuffer source = c.source;
        // The destination holds two bytes and is positioned at its end, so any bytes written on
        // failure, or any change of position, would show.
        VectorBuffer dest(PODVector<unsigned char>{0xEE, 0xEF});
        dest.Seek(2);
        EXPECT_FALSE(ReadCompressedStream(dest, source));
        // Nothing of a bad block reaches the destination.
        EXPECT_EQ(ToHex(dest), "EEEF");
        EXPECT_EQ(dest.GetPosition(), 2u);

        source.Seek(0);
        PODVector<unsigned char> block(4000);
        MemoryBuffer fixed(block.Buffer(), block.Size());
        EXPECT_FALSE(ReadCompressedStream(fixed, source));
        // A fixed destination that refuses the block also keeps its position at 0.
        EXPECT_EQ(fixed.GetPosition(), 0u);

        source.Seek(0);
        // On a bad block, the buffer form returns an empty buffer rather than partial data.
        EXPECT_EQ(DecompressVectorBuffer(source).GetSize(), 0u);
    }

    // The untouched stream still decodes, including into a block with no room to spare.
    VectorBuffer source = withHeader(2000, packedSize, packedSize);
    // One byte short of the stated 2000. The read fails, yet after Seek(0) the same source still
    // decodes in full.
    PODVector<unsigned char> block(1999);
    MemoryBuffer tooSmall(block.Buffer(), block.Size());
    EXPECT_FALSE(ReadCompressedStream(tooSmall, source));
    source.Seek(0);
    EXPECT_EQ(DecompressVectorBuffer(source).GetBuffer(), data);
}

TEST(Compression, ReadAtTheEndFailsAndEmptyStreamSucceeds)
{
    VectorBuffer dest;
    VectorBuffer empty;
    // A source with no header at all fails, unlike the eight zero bytes below, which succeed.
    EXPECT_FALSE(ReadCompressedStream(dest, empty));

    VectorBuffer zeros(FromHex("00000000 00000000"));
    EXPECT_TRUE(ReadCompressedStream(dest, zeros));
    EXPECT_EQ(dest.GetSize(), 0u);

    // A zero-length block is valid only if it truly decodes to nothing.
    VectorBuffer emptyBlock(FromHex("00000000 01000000 00"));
    EXPECT_TRUE(ReadCompressedStream(dest, emptyBlock));
    EXPECT_TRUE(emptyBlock.IsEof());
    VectorBuffer notEmpty(FromHex("00000000 02000000 1061"));
    // This block claims zero unpacked bytes but decodes to more, so it is refused and dest stays
    // empty.
    EXPECT_FALSE(ReadCompressedStream(dest, notEmpty));
    EXPECT_EQ(dest.GetSize(), 0u);
}
