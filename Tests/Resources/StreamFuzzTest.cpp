// Truncated and mutated streams through every reader and the decompressor: nothing may crash, read out
// of bounds (AddressSanitizer watches) or allocate far beyond what the input can describe.
#include "StreamTestSupport.h"
#include <Common/PeakMemory.h>

#include <Morvek/Resources/Compression.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
// Any single allocation this large in the tests of this area is a size taken from corrupt data.
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=512"; }
#endif

using namespace Morvek;

namespace
{

/// A record that uses every reader's encoding, nested containers included.
PODVector<unsigned char> RecordSeed()
{
    VariantMap inner;
    inner[StringHash("inner")] = VariantVector{Variant(1), Variant("two"), Variant(PODVector<unsigned char>{3, 3, 3})};
    VariantMap map;
    map[StringHash("int")] = 7;
    map[StringHash("vector")] = VariantVector{Variant(Vector3(1, 2, 3)), Variant(inner), Variant(Matrix4::IDENTITY)};
    map[StringHash("refs")] = ResourceRefList(StringHash("Texture2D"), Vector<String>{"a.png", "b.png"});
    map[StringHash("ref")] = ResourceRef(StringHash("Model"), "box.mdl");
    map[StringHash("rect")] = IntRect(1, 2, 3, 4);

    VectorBuffer buffer;
    buffer.WriteFileID("TEST");
    buffer.WriteVariantMap(map);
    buffer.WriteVariant(Variant(Quaternion::IDENTITY));
    buffer.WriteResourceRefList(ResourceRefList(StringHash("Sound"), Vector<String>{"x.wav"}));
    buffer.WriteBuffer(PODVector<unsigned char>{1, 2, 3, 4});
    buffer.WriteString("text");
    buffer.WriteVLE(0x123456);
    buffer.WriteNetID(0x654321);
    buffer.WritePackedQuaternion(Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    buffer.WriteBoundingBox(BoundingBox(-1.0f, 1.0f));
    buffer.WriteLine("line");
    return buffer.GetBuffer();
}

/// A variant vector nested as deep as readers accept, each level claiming every byte after its count, and
/// then size bytes in all of empty variants: what a reader that sized each vector to its count before
/// reading would allocate again at every level.
PODVector<unsigned char> NestedClaimsSeed(unsigned size)
{
    PODVector<unsigned char> bytes;
    for (unsigned level = 0; level < MAX_VARIANT_NESTING; ++level)
    {
        bytes.Push(VAR_VARIANTVECTOR);
        // Three VLE bytes: the count is everything that follows them.
        const unsigned count = size - (bytes.Size() + 3);
        bytes.Push(static_cast<unsigned char>(count | 0x80));
        bytes.Push(static_cast<unsigned char>((count >> 7) | 0x80));
        bytes.Push(static_cast<unsigned char>(count >> 14));
    }
    // The rest is type bytes of empty variants.
    static_assert(VAR_NONE == 0, "");
    const unsigned prefix = bytes.Size();
    bytes.Resize(size);
    memset(bytes.Buffer() + prefix, VAR_NONE, size - prefix);
    return bytes;
}

/// Read the stream with every reader in turn until it ends.
void ReadEverything(const PODVector<unsigned char>& bytes)
{
    MemoryBuffer source(bytes);
    for (int round = 0; round < 64 && !source.IsEof(); ++round)
    {
        const unsigned before = source.GetPosition();
        source.ReadFileID();
        source.ReadVariantMap();
        source.ReadVariant();
        source.ReadResourceRefList();
        source.ReadBuffer();
        source.ReadString();
        source.ReadVLE();
        source.ReadNetID();
        source.ReadPackedQuaternion();
        source.ReadBoundingBox();
        source.ReadLine();
        source.ReadVariantVector();
        source.ReadResourceRef();
        ASSERT_LE(source.GetPosition(), source.GetSize());
        ASSERT_GT(source.GetPosition(), before);
    }
}

void DecompressEverything(const PODVector<unsigned char>& bytes)
{
    // Into a growing buffer, a fixed block and the buffer form.
    MemoryBuffer source(bytes);
    VectorBuffer dest;
    while (!source.IsEof())
    {
        if (!ReadCompressedStream(dest, source))
            break;
    }
    // A block never yields more than 255 bytes per packed byte.
    ASSERT_LE(static_cast<unsigned long long>(dest.GetSize()), 255ull * bytes.Size());

    source.Seek(0);
    unsigned char block[4096];
    MemoryBuffer fixed(block, sizeof block);
    ReadCompressedStream(fixed, source);

    VectorBuffer buffer(bytes);
    DecompressVectorBuffer(buffer);
}

PODVector<unsigned char> Mutate(const PODVector<unsigned char>& seed, std::mt19937& random)
{
    PODVector<unsigned char> ret = seed;
    const unsigned edits = 1 + random() % 4;
    for (unsigned e = 0; e < edits && !ret.Empty(); ++e)
    {
        const unsigned at = random() % ret.Size();
        switch (random() % 6)
        {
        case 0:
            ret[at] = static_cast<unsigned char>(random());
            break;
        case 1:
            ret[at] ^= static_cast<unsigned char>(1u << (random() % 8));
            break;
        case 2:
            // The largest count a VLE holds, or most of it.
            for (unsigned i = at; i < at + 4 && i < ret.Size(); ++i)
                ret[i] = 0xFF;
            break;
        case 3:
            // A container type byte followed by a small count: nests deeper.
            ret[at] = static_cast<unsigned char>(random() % 2 ? VAR_VARIANTVECTOR : VAR_VARIANTMAP);
            break;
        case 4:
            ret.Resize(at);
            break;
        default:
        {
            // A repeated run of nesting prefixes.
            PODVector<unsigned char> run;
            for (unsigned i = 0; i < 200; ++i)
            {
                run.Push(VAR_VARIANTVECTOR);
                run.Push(1);
            }
            ret.Insert(at, run);
            break;
        }
        }
    }
    return ret;
}

}

TEST(StreamFuzz, TruncatedRecordsAndCompressedStreams)
{
    const PODVector<unsigned char> record = RecordSeed();
    VectorBuffer recordBuffer(record);
    const PODVector<unsigned char> compressed = CompressVectorBuffer(recordBuffer).GetBuffer();

    for (unsigned size = 0; size <= record.Size(); ++size)
    {
        ReadEverything(PODVector<unsigned char>(record.Buffer(), size));
        if (HasFatalFailure())
            FAIL() << "record cut at " << size;
    }
    for (unsigned size = 0; size <= compressed.Size(); ++size)
    {
        const PODVector<unsigned char> cut(compressed.Buffer(), size);
        DecompressEverything(cut);
        ReadEverything(cut);
        if (HasFatalFailure())
            FAIL() << "compressed stream cut at " << size;
    }
}

TEST(StreamFuzz, MutatedRecordsAndCompressedStreams)
{
    const PODVector<unsigned char> record = RecordSeed();
    const PODVector<unsigned char> nested = NestedClaimsSeed(4096);
    VectorBuffer recordBuffer(record);
    const PODVector<unsigned char> compressed = CompressVectorBuffer(recordBuffer).GetBuffer();

    std::mt19937 random(20261214);
    for (int i = 0; i < 4000; ++i)
    {
        const PODVector<unsigned char> mutatedRecord = Mutate(record, random);
        ReadEverything(mutatedRecord);
        const PODVector<unsigned char> mutatedCompressed = Mutate(compressed, random);
        DecompressEverything(mutatedCompressed);
        if (i % 8 == 0)
            ReadEverything(Mutate(nested, random));
        if (HasFatalFailure())
            FAIL() << "case " << i;
    }
}

TEST(StreamFuzz, NestedVectorClaimsCostOnlyTheBytesThatArrive)
{
    // 64 levels each claiming 512 KB of 40-byte variants would take well over a gigabyte.
    const unsigned size = 512 * 1024;
    const PODVector<unsigned char> bytes = NestedClaimsSeed(size);
    const uint64_t peakBefore = MorvekTest::PeakResidentBytes();
    {
        MemoryBuffer source(bytes);
        const Variant value = source.ReadVariant();
        // The innermost vector takes every byte; the levels around it claimed more and so read as empty.
        EXPECT_EQ(value.GetType(), VAR_VARIANTVECTOR);
        EXPECT_TRUE(value.GetVariantVector().Empty());
        EXPECT_TRUE(source.HasReadFailed());
        EXPECT_TRUE(source.IsEof());
    }
    EXPECT_LT(MorvekTest::PeakResidentBytes() - peakBefore, 200ull << 20);
}
