/*
 * Pins the binary encoding of each Serializer writer and Deserializer reader to exact
 * little-endian bytes, then checks the reader's behaviour on bad input. A shared table of
 * EncodingCase rows drives two tests. One writes each value into a growing VectorBuffer, compares
 * the hex, and reads it back from a MemoryBuffer; the other writes into a buffer one byte too
 * small. Further tests cover VLE counts, line terminators, a variant map of every type, and
 * reading into reused values. They also cover refusal of counts, nesting and truncations the
 * stream cannot back, each of which must set the read-failed flag.
 */
#include "StreamTestSupport.h"

#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

using namespace Morvek;
using MorvekTest::FromHex;
using MorvekTest::Hex;
using MorvekTest::ToHex;

namespace
{

// Matrix cases take the first 9, 12 or 16 entries in order, so each matrix encodes as FloatsHex of
// its element count.
const float ONE_TO_SIXTEEN[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Little-endian floats 1 through 16, eight hex digits each; the spaces only group them for
// reading.
const char* FLOATS_1_TO_16 = "0000803F 00000040 00004040 00008040 0000A040 0000C040 0000E040 00000041"
                             "00001041 00002041 00003041 00004041 00005041 00006041 00007041 00008041";

// Takes the first count floats once Hex has dropped the spaces. For example, FloatsHex(2) is
// 0000803F00000040, the bytes of 1 and 2.
std::string FloatsHex(unsigned count) { return Hex(FLOATS_1_TO_16).substr(0, count * 8); }

// One encoding pinned down: a writer call, its exact bytes, and a reader check that must consume
// exactly those bytes.
struct EncodingCase
{
    const char* name;
    // Returns the writer's own result, which is false when any byte failed to fit.
    std::function<bool(Serializer&)> write;
    // Expected bytes as hex, grouped by spaces that Hex removes before comparison; the byte count
    // also sizes the short buffer in the short-write test.
    std::string hex;
    /// Reads the value back and checks it.
    std::function<void(Deserializer&)> check;
};

std::vector<EncodingCase> EncodingCases()
{
    // Integers are little-endian, so 0x12345678 becomes 78563412, and a NetID keeps only its low
    // three bytes. A string ends in a zero byte, and an embedded zero ends it early. A file ID is
    // exactly four characters, space-padded or cut. A line ends in CR LF, and a buffer is a VLE
    // count followed by its bytes. A variant is a type byte and its data, while WriteVariantData
    // writes the data alone.
    return {
        {"Int", [](Serializer& s) { return s.WriteInt(-2); }, "FEFFFFFF",
            [](Deserializer& d) { EXPECT_EQ(d.ReadInt(), -2); }},
        {"UInt", [](Serializer& s) { return s.WriteUInt(0x12345678u); }, "78563412",
            [](Deserializer& d) { EXPECT_EQ(d.ReadUInt(), 0x12345678u); }},
        {"Short", [](Serializer& s) { return s.WriteShort(-2); }, "FEFF",
            [](Deserializer& d) { EXPECT_EQ(d.ReadShort(), -2); }},
        {"UShort", [](Serializer& s) { return s.WriteUShort(0xABCD); }, "CDAB",
            [](Deserializer& d) { EXPECT_EQ(d.ReadUShort(), 0xABCD); }},
        {"Byte", [](Serializer& s) { return s.WriteByte(-1); }, "FF",
            [](Deserializer& d) { EXPECT_EQ(d.ReadByte(), -1); }},
        {"UByte", [](Serializer& s) { return s.WriteUByte(0x80); }, "80",
            [](Deserializer& d) { EXPECT_EQ(d.ReadUByte(), 0x80); }},
        {"BoolTrue", [](Serializer& s) { return s.WriteBool(true); }, "01",
            [](Deserializer& d) { EXPECT_TRUE(d.ReadBool()); }},
        {"BoolFalse", [](Serializer& s) { return s.WriteBool(false); }, "00",
            [](Deserializer& d) { EXPECT_FALSE(d.ReadBool()); }},
        {"Float", [](Serializer& s) { return s.WriteFloat(1.5f); }, "0000C03F",
            [](Deserializer& d) { EXPECT_EQ(d.ReadFloat(), 1.5f); }},
        {"StringHash", [](Serializer& s) { return s.WriteStringHash(StringHash(0xDEADBEEFu)); }, "EFBEADDE",
            [](Deserializer& d) { EXPECT_EQ(d.ReadStringHash(), StringHash(0xDEADBEEFu)); }},
        {"NetID", [](Serializer& s) { return s.WriteNetID(0x12345678u); }, "785634",
            [](Deserializer& d) { EXPECT_EQ(d.ReadNetID(), 0x345678u); }},
        {"Vector2", [](Serializer& s) { return s.WriteVector2(Vector2(1, 2)); }, FloatsHex(2),
            [](Deserializer& d) { EXPECT_EQ(d.ReadVector2(), Vector2(1, 2)); }},
        {"IntVector2", [](Serializer& s) { return s.WriteIntVector2(IntVector2(-2, 258)); }, "FEFFFFFF 02010000",
            [](Deserializer& d) { EXPECT_EQ(d.ReadIntVector2(), IntVector2(-2, 258)); }},
        {"Vector3", [](Serializer& s) { return s.WriteVector3(Vector3(1, 2, 3)); }, FloatsHex(3),
            [](Deserializer& d) { EXPECT_EQ(d.ReadVector3(), Vector3(1, 2, 3)); }},
        {"Vector4", [](Serializer& s) { return s.WriteVector4(Vector4(1, 2, 3, 4)); }, FloatsHex(4),
            [](Deserializer& d) { EXPECT_EQ(d.ReadVector4(), Vector4(1, 2, 3, 4)); }},
        {"QuaternionWFirst", [](Serializer& s) { return s.WriteQuaternion(Quaternion(1, 2, 3, 4)); }, FloatsHex(4),
            [](Deserializer& d) { EXPECT_EQ(d.ReadQuaternion(), Quaternion(1, 2, 3, 4)); }},
        {"Color", [](Serializer& s) { return s.WriteColor(Color(0.25f, 0.5f, 0.75f, 1)); },
            "0000803E 0000003F 0000403F 0000803F",
            [](Deserializer& d) { EXPECT_EQ(d.ReadColor(), Color(0.25f, 0.5f, 0.75f, 1)); }},
        {"IntRect", [](Serializer& s) { return s.WriteIntRect(IntRect(1, -1, 300, 65536)); },
            "01000000 FFFFFFFF 2C010000 00000100",
            [](Deserializer& d) { EXPECT_EQ(d.ReadIntRect(), IntRect(1, -1, 300, 65536)); }},
        {"Rect", [](Serializer& s) { return s.WriteRect(Rect(1, 2, 3, 4)); }, FloatsHex(4),
            [](Deserializer& d) {
                // Min is written before max, and the rect built by the reader is marked defined.
                const Rect rect = d.ReadRect();
                EXPECT_TRUE(rect.defined);
                EXPECT_EQ(rect.min, Vector2(1, 2));
                EXPECT_EQ(rect.max, Vector2(3, 4));
            }},
        {"BoundingBox",
            [](Serializer& s) { return s.WriteBoundingBox(BoundingBox(Vector3(1, 2, 3), Vector3(4, 5, 6))); },
            FloatsHex(6),
            [](Deserializer& d) {
                // Six floats, min corner then max corner; the read box is marked defined.
                const BoundingBox box = d.ReadBoundingBox();
                EXPECT_TRUE(box.defined);
                EXPECT_EQ(box.min, Vector3(1, 2, 3));
                EXPECT_EQ(box.max, Vector3(4, 5, 6));
            }},
        {"Matrix3", [](Serializer& s) { return s.WriteMatrix3(Matrix3(ONE_TO_SIXTEEN)); }, FloatsHex(9),
            [](Deserializer& d) { EXPECT_EQ(d.ReadMatrix3(), Matrix3(ONE_TO_SIXTEEN)); }},
        {"Matrix3x4", [](Serializer& s) { return s.WriteMatrix3x4(Matrix3x4(ONE_TO_SIXTEEN)); }, FloatsHex(12),
            [](Deserializer& d) { EXPECT_EQ(d.ReadMatrix3x4(), Matrix3x4(ONE_TO_SIXTEEN)); }},
        {"Matrix4", [](Serializer& s) { return s.WriteMatrix4(Matrix4(ONE_TO_SIXTEEN)); }, FloatsHex(16),
            [](Deserializer& d) { EXPECT_EQ(d.ReadMatrix4(), Matrix4(ONE_TO_SIXTEEN)); }},
        {"String", [](Serializer& s) { return s.WriteString("Hi"); }, "486900",
            [](Deserializer& d) { EXPECT_EQ(d.ReadString(), "Hi"); }},
        {"EmptyString", [](Serializer& s) { return s.WriteString(String()); }, "00",
            [](Deserializer& d) { EXPECT_EQ(d.ReadString(), ""); }},
        {"StringCutAtZeroByte", [](Serializer& s) { return s.WriteString(String("ab\0c", 4)); }, "616200",
            [](Deserializer& d) { EXPECT_EQ(d.ReadString(), "ab"); }},
        {"FileIDPadded", [](Serializer& s) { return s.WriteFileID("AB"); }, "41422020",
            [](Deserializer& d) { EXPECT_EQ(d.ReadFileID(), "AB  "); }},
        {"FileIDCut", [](Serializer& s) { return s.WriteFileID("ABCDE"); }, "41424344",
            [](Deserializer& d) { EXPECT_EQ(d.ReadFileID(), "ABCD"); }},
        {"FileIDEmpty", [](Serializer& s) { return s.WriteFileID(String()); }, "20202020",
            [](Deserializer& d) { EXPECT_EQ(d.ReadFileID(), "    "); }},
        {"Line", [](Serializer& s) { return s.WriteLine("ab"); }, "61620D0A",
            [](Deserializer& d) { EXPECT_EQ(d.ReadLine(), "ab"); }},
        {"EmptyLine", [](Serializer& s) { return s.WriteLine(String()); }, "0D0A",
            [](Deserializer& d) { EXPECT_EQ(d.ReadLine(), ""); }},
        {"Buffer",
            [](Serializer& s) {
                // Count 3 fits one VLE byte, followed by the three bytes unchanged.
                return s.WriteBuffer(PODVector<unsigned char>{1, 2, 3});
            },
            "03 010203",
            [](Deserializer& d) {
                EXPECT_EQ(d.ReadBuffer(), (PODVector<unsigned char>{1, 2, 3}));
            }},
        {"EmptyBuffer", [](Serializer& s) { return s.WriteBuffer(PODVector<unsigned char>()); }, "00",
            [](Deserializer& d) { EXPECT_TRUE(d.ReadBuffer().Empty()); }},
        {"ResourceRef", [](Serializer& s) { return s.WriteResourceRef(ResourceRef(StringHash(1u), "a")); },
            "01000000 6100", [](Deserializer& d) { EXPECT_EQ(d.ReadResourceRef(), ResourceRef(StringHash(1u), "a")); }},
        {"ResourceRefListEmpty", [](Serializer& s) { return s.WriteResourceRefList(ResourceRefList(StringHash(2u))); },
            "02000000 00",
            [](Deserializer& d) { EXPECT_EQ(d.ReadResourceRefList(), ResourceRefList(StringHash(2u))); }},
        {"VariantNone", [](Serializer& s) { return s.WriteVariant(Variant()); }, "00",
            [](Deserializer& d) { EXPECT_TRUE(d.ReadVariant().IsEmpty()); }},
        {"VariantInt", [](Serializer& s) { return s.WriteVariant(Variant(5)); }, "01 05000000",
            [](Deserializer& d) { EXPECT_EQ(d.ReadVariant(), Variant(5)); }},
        {"VariantDataAlone", [](Serializer& s) { return s.WriteVariantData(Variant(5)); }, "05000000",
            [](Deserializer& d) { EXPECT_EQ(d.ReadVariant(VAR_INT), Variant(5)); }},
        {"VariantDataNoneWritesNothing", [](Serializer& s) { return s.WriteVariantData(Variant()); }, "",
            [](Deserializer& d) { EXPECT_TRUE(d.ReadVariant(VAR_NONE).IsEmpty()); }},
        {"EmptyVariantVector", [](Serializer& s) { return s.WriteVariantVector(VariantVector()); }, "00",
            [](Deserializer& d) { EXPECT_TRUE(d.ReadVariantVector().Empty()); }},
        {"EmptyVariantMap", [](Serializer& s) { return s.WriteVariantMap(VariantMap()); }, "00",
            [](Deserializer& d) { EXPECT_TRUE(d.ReadVariantMap().Empty()); }},
        {"PackedQuaternionIdentity", [](Serializer& s) { return s.WritePackedQuaternion(Quaternion::IDENTITY); },
            "FF7F 0000 0000 0000", [](Deserializer& d) { EXPECT_EQ(d.ReadPackedQuaternion(), Quaternion::IDENTITY); }},
        {"PackedQuaternionMinusOne", [](Serializer& s) { return s.WritePackedQuaternion(Quaternion(-1, 0, 0, 0)); },
            "0280 0000 0000 0000",
            [](Deserializer& d) { EXPECT_EQ(d.ReadPackedQuaternion(), Quaternion(-1, 0, 0, 0)); }},
        {"PackedQuaternionHalves",
            [](Serializer& s) { return s.WritePackedQuaternion(Quaternion(0.5f, -0.5f, 0.5f, -0.5f)); },
            "0040 01C0 0040 01C0",
            [](Deserializer& d) {
                // Packing into 16-bit fractions loses precision, so each component is compared
                // within a tolerance and the result must still be of unit length.
                const Quaternion q = d.ReadPackedQuaternion();
                EXPECT_NEAR(q.w, 0.5f, 1e-4f);
                EXPECT_NEAR(q.x, -0.5f, 1e-4f);
                EXPECT_NEAR(q.y, 0.5f, 1e-4f);
                EXPECT_NEAR(q.z, -0.5f, 1e-4f);
                EXPECT_NEAR(q.LengthSquared(), 1.0f, 1e-6f);
            }},
        {"PackedVector3", [](Serializer& s) { return s.WritePackedVector3(Vector3(1, -1, 0.5f), 2.0f); },
            "0040 01C0 0020",
            [](Deserializer& d) {
                // The reader must be given the same maxAbsCoord, 2, used when writing. A
                // coordinate of 1 packs to 0040, half the positive range.
                const Vector3 v = d.ReadPackedVector3(2.0f);
                EXPECT_NEAR(v.x, 1.0f, 1e-4f);
                EXPECT_NEAR(v.y, -1.0f, 1e-4f);
                EXPECT_NEAR(v.z, 0.5f, 1e-4f);
            }},
        {"PackedVector3Clamped", [](Serializer& s) { return s.WritePackedVector3(Vector3(5, -5, 0), 2.0f); },
            "FF7F 0280 0000",
            [](Deserializer& d) {
                // Coordinates beyond maxAbsCoord are clamped: 5 and -5 pack to the extreme codes
                // and read back as exactly 2 and about -2.
                const Vector3 v = d.ReadPackedVector3(2.0f);
                EXPECT_EQ(v.x, 2.0f);
                EXPECT_NEAR(v.y, -2.0f, 1e-3f);
                EXPECT_EQ(v.z, 0.0f);
            }},
    };
}

}

TEST(Serializer, EncodingsAreByteExactAndReadBack)
{
    for (const EncodingCase& c : EncodingCases())
    {
        SCOPED_TRACE(c.name);
        VectorBuffer buffer;
        // A VectorBuffer grows as needed, so every write must succeed here.
        ASSERT_TRUE(c.write(buffer));
        EXPECT_EQ(ToHex(buffer), Hex(c.hex));
        // Follow each value with a marker: a reader that takes too many or too few bytes misreads it.
        buffer.WriteUInt(0xA5A5A5A5u);

        // A separate MemoryBuffer over the written bytes reads from position zero, independent of
        // the writer's position.
        MemoryBuffer source(buffer.GetBuffer());
        c.check(source);
        // The position after the check must equal the encoded size, proving the reader took its
        // bytes and no more.
        EXPECT_EQ(source.GetPosition(), FromHex(c.hex).Size());
        EXPECT_EQ(source.ReadUInt(), 0xA5A5A5A5u);
        // A reader that ran past the end would have set the failure flag.
        EXPECT_FALSE(source.HasReadFailed());
    }
}

TEST(Serializer, WritersReportShortWritesAndStillWriteEveryPart)
{
    for (const EncodingCase& c : EncodingCases())
    {
        // Cases with an empty encoding, such as the data of an empty variant, cannot be made to
        // fall short, so they are skipped.
        const unsigned size = FromHex(c.hex).Size();
        if (!size)
            continue;
        SCOPED_TRACE(c.name);
        // A fixed-size buffer one byte smaller than the encoding; each writer must report the
        // short write.
        PODVector<unsigned char> memory(size - 1);
        MemoryBuffer dest(memory.Buffer(), memory.Size());
        EXPECT_FALSE(c.write(dest));
    }

    // The name fails to fit, yet the type before it is written and the writer goes on to the end.
    unsigned char memory[6] = {};
    MemoryBuffer dest(memory, sizeof memory);
    // Six bytes hold the four-byte type hash but only a and b of the four-byte zero-terminated
    // name.
    EXPECT_FALSE(dest.WriteResourceRef(ResourceRef(StringHash(0x01020304u), "abc")));
    EXPECT_EQ(ToHex(memory, sizeof memory), "040302016162");

    // A read-only stream takes nothing.
    const unsigned char constant[4] = {};
    // Built over const bytes, this MemoryBuffer refuses writes.
    MemoryBuffer readOnly(constant, sizeof constant);
    EXPECT_FALSE(readOnly.WriteInt(1));
    EXPECT_EQ(readOnly.GetPosition(), 0u);
}

TEST(Serializer, VLE)
{
    // A VLE uses seven value bits per byte with the high bit as a continuation flag. For example,
    // 300 has low bits 0101100, giving AC with the flag, then 300 >> 7 = 2, giving AC02.
    const struct
    {
        unsigned value;
        const char* hex;
        unsigned readBack;
    } cases[] = {
        {0, "00", 0},
        {127, "7F", 127},
        {128, "8001", 128},
        {300, "AC02", 300},
        {16383, "FF7F", 16383},
        {16384, "808001", 16384},
        {0x1FFFFF, "FFFF7F", 0x1FFFFF},
        {0x200000, "80808001", 0x200000},
        {0x1FFFFFFF, "FFFFFFFF", 0x1FFFFFFF},
        {0x20000000, "80808000", 0},
        {0xFFFFFFFF, "FFFFFFFF", 0x1FFFFFFF},
    };
    // Three 7-bit bytes and an 8-bit fourth hold 29 bits. So 0x20000000 keeps only its zero low
    // bits and reads back 0, and 0xFFFFFFFF reads back 0x1FFFFFFF.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        VectorBuffer buffer;
        // The write reports success even when high bits are dropped.
        EXPECT_TRUE(buffer.WriteVLE(c.value));
        EXPECT_EQ(ToHex(buffer), c.hex);
        buffer.Seek(0);
        EXPECT_EQ(buffer.ReadVLE(), c.readBack);
        // Each encoding is read back in full, leaving no byte behind.
        EXPECT_TRUE(buffer.IsEof());
    }
}

TEST(Serializer, ReadBoolTakesAnyNonZeroByteAsTrue)
{
    const unsigned char bytes[] = {0x00, 0x02, 0xFF};
    MemoryBuffer source(bytes, sizeof bytes);
    // Bytes 02 and FF both count as true; only zero is false.
    EXPECT_FALSE(source.ReadBool());
    EXPECT_TRUE(source.ReadBool());
    EXPECT_TRUE(source.ReadBool());
}

TEST(Serializer, ReadLineAcceptsEveryTerminator)
{
    {
        // CR LF is consumed as a single terminator.
        MemoryBuffer source("a\r\nb", 4);
        EXPECT_EQ(source.ReadLine(), "a");
        EXPECT_EQ(source.ReadLine(), "b");
        EXPECT_TRUE(source.IsEof());
    }
    {
        MemoryBuffer source("a\rb", 3);
        EXPECT_EQ(source.ReadLine(), "a");
        // A lone CR ends the line and is consumed by itself, leaving position 2 at b.
        EXPECT_EQ(source.GetPosition(), 2u);
        EXPECT_EQ(source.ReadLine(), "b");
    }
    {
        MemoryBuffer source("a\r", 2);
        // A CR as the last byte ends the line without reading past the end.
        EXPECT_EQ(source.ReadLine(), "a");
        EXPECT_TRUE(source.IsEof());
    }
    {
        MemoryBuffer source("a\n\nb", 4);
        EXPECT_EQ(source.ReadLine(), "a");
        // Two LFs in a row yield an empty line between them.
        EXPECT_EQ(source.ReadLine(), "");
        EXPECT_EQ(source.ReadLine(), "b");
        EXPECT_FALSE(source.HasReadFailed());
    }
}

TEST(Serializer, LongStringsReadWhole)
{
    String text;
    // A 1000-character text checks that neither reader stops at a fixed length.
    for (int i = 0; i < 1000; ++i)
        text += static_cast<char>('a' + i % 26);
    VectorBuffer buffer;
    buffer.WriteString(text);
    buffer.WriteLine(text);
    buffer.Seek(0);
    EXPECT_EQ(buffer.ReadString(), text);
    // ReadString stopped after the zero byte, so ReadLine starts exactly at the second copy.
    EXPECT_EQ(buffer.ReadLine(), text);
}

TEST(Serializer, StringVariantsReadBackAsStrings)
{
    // Empty, short and longer than one reading chunk; a missing terminator ends the text at the stream's end.
    String longText;
    for (int i = 0; i < 200; ++i)
        longText += static_cast<char>('A' + i % 26);
    const String texts[] = {String::EMPTY, "G7", longText};
    VectorBuffer buffer;
    for (const String& text : texts)
        buffer.WriteString(text);
    // Four bytes with no zero terminator form the end of the stream.
    buffer.Write("tail", 4);
    buffer.Seek(0);
    for (const String& text : texts)
    {
        const Variant read = buffer.ReadVariant(VAR_STRING);
        EXPECT_EQ(read.GetType(), VAR_STRING);
        EXPECT_EQ(read.GetString(), text);
    }
    // The unterminated tail still reads as its text and leaves the stream at its end.
    EXPECT_EQ(buffer.ReadVariant(VAR_STRING), Variant("tail"));
    EXPECT_TRUE(buffer.IsEof());
}

TEST(Serializer, PointersTravelAsFourZeroBytesAndComeBackNull)
{
    SharedPtr<RefCounted> object(new RefCounted());
    int target = 0;
    // One void pointer and one RefCounted pointer, which a Variant holds as VAR_VOIDPTR and
    // VAR_PTR.
    const Variant values[] = {Variant(static_cast<void*>(&target)), Variant(object.Get())};
    for (const Variant& value : values)
    {
        VectorBuffer buffer;
        EXPECT_TRUE(buffer.WriteVariant(value));
        // Each kind writes its own type byte, 12 for VAR_PTR and 0B otherwise, followed by four
        // zero bytes in place of the address.
        EXPECT_EQ(ToHex(buffer), value.GetType() == VAR_PTR ? "1200000000" : "0B00000000");
        buffer.Seek(0);
        const Variant read = buffer.ReadVariant();
        // Both kinds read back as a null void pointer, so the object-pointer type is not kept.
        EXPECT_EQ(read.GetType(), VAR_VOIDPTR);
        EXPECT_EQ(read.GetVoidPtr(), nullptr);
        EXPECT_TRUE(buffer.IsEof());
    }
}

TEST(Serializer, UnknownVariantTypeReadsEmptyAndConsumesNothingMore)
{
    // Byte 22 is a type code the reader does not handle, followed by bytes that must stay unread.
    const unsigned char bytes[] = {22, 0x01, 0x02, 0xFF, 0x07};
    MemoryBuffer source(bytes, sizeof bytes);
    EXPECT_TRUE(source.ReadVariant().IsEmpty());
    // Only the type byte is consumed.
    EXPECT_EQ(source.GetPosition(), 1u);
    // With the type passed in directly, an unhandled type consumes nothing at all.
    EXPECT_TRUE(source.ReadVariant(VariantType(255)).IsEmpty());
    EXPECT_EQ(source.GetPosition(), 1u);
}

// Keys are written as plain numbers so that every byte below follows from the encoding rules alone.
TEST(Serializer, VariantMapOfEveryKindMatchesHandDerivedBytes)
{
    SharedPtr<RefCounted> object(new RefCounted());
    int target = 0;
    // A one-entry nested map, encoded inside the outer map's AF entry.
    VariantMap nested;
    nested[StringHash(0x0Fu)] = true;

    // The expected bytes list entries in insertion order, and the read loop compares entries
    // pairwise in order, so the writer and reader must both keep that order.
    VariantMap map;
    map[StringHash(0xA0u)] = Variant();
    map[StringHash(0xA1u)] = -2;
    map[StringHash(0xA2u)] = true;
    map[StringHash(0xA3u)] = 1.5f;
    map[StringHash(0xA4u)] = Vector2(1, 2);
    map[StringHash(0xA5u)] = Vector3(1, 2, 3);
    map[StringHash(0xA6u)] = Vector4(1, 2, 3, 4);
    map[StringHash(0xA7u)] = Quaternion(0.5f, -0.5f, 0.5f, -0.5f);
    map[StringHash(0xA8u)] = Color(0.25f, 0.5f, 0.75f, 1.0f);
    map[StringHash(0xA9u)] = "Hi";
    map[StringHash(0xAAu)] = PODVector<unsigned char>{1, 2, 3};
    map[StringHash(0xABu)] = static_cast<void*>(&target);
    map[StringHash(0xACu)] = ResourceRef(StringHash(0x12345678u), "a.png");
    map[StringHash(0xADu)] = ResourceRefList(StringHash(0xCAFEBABEu), Vector<String>{"x", ""});
    map[StringHash(0xAEu)] = VariantVector{Variant(7), Variant("z")};
    map[StringHash(0xAFu)] = nested;
    map[StringHash(0xB0u)] = IntRect(1, -1, 300, 65536);
    map[StringHash(0xB1u)] = IntVector2(-2, 258);
    map[StringHash(0xB2u)] = object.Get();
    map[StringHash(0xB3u)] = Matrix3(ONE_TO_SIXTEEN);
    map[StringHash(0xB4u)] = Matrix3x4(ONE_TO_SIXTEEN);
    map[StringHash(0xB5u)] = Matrix4(ONE_TO_SIXTEEN);
    // There are 22 entries, one per variant type code from 00 to 15 hex, so the leading count byte
    // is 16 hex.
    ASSERT_EQ(map.Size(), 22u);
    // Assigning a RefCounted pointer must store VAR_PTR; otherwise the B2 entry would repeat the
    // void-pointer case.
    ASSERT_EQ(map[StringHash(0xB2u)].GetType(), VAR_PTR);

    // Each entry is its four-byte key, one type byte, then that type's data; nested containers
    // repeat this layout behind a VLE count.
    const std::string expected =
        Hex("16" // 22 entries
            "A0000000 00" // none
            "A1000000 01 FEFFFFFF" // int -2
            "A2000000 02 01" // bool
            "A3000000 03 0000C03F" // float 1.5
            "A4000000 04 0000803F 00000040" // vector2
            "A5000000 05 0000803F 00000040 00004040" // vector3
            "A6000000 06 0000803F 00000040 00004040 00008040" // vector4
            "A7000000 07 0000003F 000000BF 0000003F 000000BF" // quaternion, w first
            "A8000000 08 0000803E 0000003F 0000403F 0000803F" // color
            "A9000000 09 4869 00" // "Hi"
            "AA000000 0A 03 010203" // buffer
            "AB000000 0B 00000000" // void pointer
            "AC000000 0C 78563412 612E706E67 00" // resource ref "a.png"
            "AD000000 0D BEBAFECA 02 78 00 00" // ref list "x", ""
            "AE000000 0E 02 01 07000000 09 7A 00" // vector {7, "z"}
            "AF000000 0F 01 0F000000 02 01" // map {0x0F: true}
            "B0000000 10 01000000 FFFFFFFF 2C010000 00000100" // int rect
            "B1000000 11 FEFFFFFF 02010000" // int vector2
            "B2000000 12 00000000" // object pointer
            "B3000000 13 0000803F 00000040 00004040 00008040 0000A040 0000C040 0000E040 00000041 00001041"
            "B4000000 14 0000803F 00000040 00004040 00008040 0000A040 0000C040 0000E040 00000041 00001041"
            "            00002041 00003041 00004041"
            "B5000000 15 0000803F 00000040 00004040 00008040 0000A040 0000C040 0000E040 00000041 00001041"
            "            00002041 00003041 00004041 00005041 00006041 00007041 00008041");

    VectorBuffer written;
    EXPECT_TRUE(written.WriteVariantMap(map));
    EXPECT_EQ(ToHex(written), expected);

    // Reading the hand-derived bytes, not the writer's output, checks the reader against the rules
    // on its own.
    const PODVector<unsigned char> bytes = FromHex(expected);
    MemoryBuffer source(bytes);
    const VariantMap read = source.ReadVariantMap();
    EXPECT_TRUE(source.IsEof());
    EXPECT_FALSE(source.HasReadFailed());
    ASSERT_EQ(read.Size(), map.Size());
    auto expectedEntry = map.Begin();
    for (auto entry = read.Begin(); entry != read.End(); ++entry, ++expectedEntry)
    {
        SCOPED_TRACE(entry->first_.Value());
        EXPECT_EQ(entry->first_, expectedEntry->first_);
        const VariantType type = expectedEntry->second_.GetType();
        // Pointers never survive the round trip, so both kinds are checked as null void pointers.
        if (type == VAR_VOIDPTR || type == VAR_PTR)
        {
            EXPECT_EQ(entry->second_.GetType(), VAR_VOIDPTR);
            EXPECT_EQ(entry->second_.GetVoidPtr(), nullptr);
        }
        else
            EXPECT_EQ(entry->second_, expectedEntry->second_);
    }
}

TEST(Serializer, ReadingIntoAnExistingValueGivesWhatANewValueGets)
{
    // One value of each type that carries data, including an empty text and a 100-character one.
    const Variant values[] = {Variant(-2), Variant(true), Variant(1.5f), Variant(Vector2(1, 2)),
        Variant(Vector3(1, 2, 3)), Variant(Vector4(1, 2, 3, 4)), Variant(Quaternion(0.5f, -0.5f, 0.5f, -0.5f)),
        Variant(Color(0.25f, 0.5f, 0.75f)), Variant("Hi"), Variant(""), Variant(std::string(100, 'x').c_str()),
        Variant(PODVector<unsigned char>{1, 2, 3}), Variant(ResourceRef(StringHash(0x12345678u), "a.png")),
        Variant(ResourceRefList(StringHash(0xCAFEBABEu), Vector<String>{"x", ""})),
        Variant(VariantVector{Variant(7), Variant("z")}), Variant(VariantMap{{StringHash(0x0Fu), Variant(true)}}),
        Variant(IntRect(1, -1, 300, 65536)), Variant(IntVector2(-2, 258)), Variant(Matrix3(ONE_TO_SIXTEEN)),
        Variant(Matrix3x4(ONE_TO_SIXTEEN)), Variant(Matrix4(ONE_TO_SIXTEEN))};
    // What the value is read into beforehand: empty, of another type, a long text, the same type.
    const Variant before[] = {Variant(), Variant(Vector3(9, 9, 9)), Variant(std::string(80, 'y').c_str())};
    for (const Variant& value : values)
    {
        SCOPED_TRACE(value.GetTypeName().CString());
        VectorBuffer written;
        ASSERT_TRUE(written.WriteVariantData(value));
        ASSERT_TRUE(written.WriteUByte(0xEE));
        // The value itself comes last, covering a destination that already holds the same data.
        std::vector<Variant> starts(std::begin(before), std::end(before));
        starts.push_back(value);
        // dest is taken by value, so each read starts from an untouched copy of the starting
        // value.
        for (Variant dest : starts)
        {
            MemoryBuffer source(written.GetData(), written.GetSize());
            // This overload reads the data of the given type into dest; the result must match a
            // fresh read whatever dest held before.
            source.ReadVariant(value.GetType(), dest);
            EXPECT_EQ(dest, value);
            EXPECT_EQ(dest.GetType(), value.GetType());
            EXPECT_FALSE(source.HasReadFailed());
            // The marker byte right after shows the read took exactly the value's data.
            EXPECT_EQ(source.ReadUByte(), 0xEE);
        }
    }

    // An unterminated text reads what is there and marks the failure, whatever the value held before.
    const PODVector<unsigned char> cut = FromHex("4142");
    for (Variant dest : before)
    {
        MemoryBuffer source(cut);
        source.ReadVariant(VAR_STRING, dest);
        EXPECT_EQ(dest, Variant("AB"));
        EXPECT_TRUE(source.HasReadFailed());
        EXPECT_TRUE(source.IsEof());
    }

    // A container read into one that held a bigger one keeps none of its buckets or capacity.
    VariantMap bigMap;
    VariantVector bigVector;
    for (int i = 0; i < 100; ++i)
    {
        // 100 entries give the map more buckets and the vector more capacity than a one-entry
        // container has.
        bigMap[StringHash(static_cast<unsigned>(i))] = i;
        bigVector.Push(Variant(i));
    }
    const Variant smallMap(VariantMap{{StringHash(1u), Variant(2)}});
    const Variant smallVector(VariantVector{Variant(3)});
    for (const Variant* small : {&smallMap, &smallVector})
    {
        VectorBuffer written;
        ASSERT_TRUE(written.WriteVariantData(*small));
        Variant fresh;
        // reused starts as the big container of the matching type, while fresh starts empty.
        Variant reused = small->GetType() == VAR_VARIANTMAP ? Variant(bigMap) : Variant(bigVector);
        for (Variant* dest : {&fresh, &reused})
        {
            MemoryBuffer source(written.GetData(), written.GetSize());
            source.ReadVariant(small->GetType(), *dest);
            EXPECT_EQ(*dest, *small);
        }
        // Comparing with the fresh read rather than fixed numbers requires the reused value to end
        // up sized exactly as if it had started empty.
        EXPECT_EQ(reused.GetVariantMap().NumBuckets(), fresh.GetVariantMap().NumBuckets());
        EXPECT_EQ(reused.GetVariantVector().Capacity(), fresh.GetVariantVector().Capacity());
    }
}

TEST(Serializer, RepeatedMapKeyKeepsFirstPositionTakesLastValue)
{
    // Three int entries: key 1 with value 1, key 2 with value 2, then key 1 again with value 3.
    const PODVector<unsigned char> bytes =
        FromHex("03 01000000 01 01000000  02000000 01 02000000  01000000 01 03000000");
    MemoryBuffer source(bytes);
    const VariantMap map = source.ReadVariantMap();
    ASSERT_EQ(map.Size(), 2u);
    // The repeated key keeps its first slot at the front but takes the later value, 3.
    EXPECT_EQ(map.Front().first_, StringHash(1u));
    EXPECT_EQ(map.Front().second_, Variant(3));
    EXPECT_EQ(map.Back().second_, Variant(2));
    // A duplicate key does not count as bad input.
    EXPECT_FALSE(source.HasReadFailed());
}

TEST(Serializer, ReadVectorBufferTakesWhatIsThere)
{
    MemoryBuffer source("abcdef", 6);
    source.Seek(2);
    // Reads c, d and e from position 2 into a new buffer positioned at its start.
    VectorBuffer part = source.ReadVectorBuffer(3);
    EXPECT_EQ(ToHex(part), "636465");
    EXPECT_EQ(part.GetPosition(), 0u);
    // Asking for 100 bytes with one left returns just that byte.
    VectorBuffer rest = source.ReadVectorBuffer(100);
    EXPECT_EQ(ToHex(rest), "66");

    VectorBuffer copy;
    rest.Seek(1);
    // WriteVectorBuffer writes the whole content whatever the source's position, so rest, seeked
    // to 1, still contributes 66.
    EXPECT_TRUE(copy.WriteVectorBuffer(part));
    EXPECT_TRUE(copy.WriteVectorBuffer(rest));
    EXPECT_EQ(ToHex(copy), "63646566");
}

// Counts come from the data: they must not make the reader allocate beyond what the stream can hold.
TEST(Serializer, CountsBeyondTheRemainingBytesAreRefused)
{
    // In each row the count exceeds the bytes that follow. FFFFFFFF is the VLE count 0x1FFFFFFF
    // from the VLE test, and the OneShort rows miss by a single byte.
    const struct
    {
        const char* name;
        const char* hex;
        std::function<bool(Deserializer&)> readEmpty;
    } cases[] = {
        {"Buffer", "FFFFFFFF 0102", [](Deserializer& d) { return d.ReadBuffer().Empty(); }},
        {"BufferOneShort", "04 010203", [](Deserializer& d) { return d.ReadBuffer().Empty(); }},
        {"RefList", "01000000 FFFFFFFF 6100", [](Deserializer& d) { return d.ReadResourceRefList().names.Empty(); }},
        {"VariantVector", "FFFFFFFF 00", [](Deserializer& d) { return d.ReadVariantVector().Empty(); }},
        {"VariantVectorOneShort", "03 00 00", [](Deserializer& d) { return d.ReadVariantVector().Empty(); }},
        {"VariantMap", "FFFFFFFF 0000000000", [](Deserializer& d) { return d.ReadVariantMap().Empty(); }},
        {"VariantMapEntryShort", "01 00000000", [](Deserializer& d) { return d.ReadVariantMap().Empty(); }},
        {"NestedVariant", "0E FFFFFF7F 00", [](Deserializer& d) { return d.ReadVariant().GetVariantVector().Empty(); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PODVector<unsigned char> bytes = FromHex(c.hex);
        MemoryBuffer source(bytes);
        // Each reader returns an empty container rather than a partial one.
        EXPECT_TRUE(c.readEmpty(source));
        EXPECT_TRUE(source.HasReadFailed());
        // After a refusal the stream is at its end, so nothing after it is misread as further
        // data.
        EXPECT_TRUE(source.IsEof());
        // ClearReadFailed resets the flag, so later reads can be judged on their own.
        source.ClearReadFailed();
        EXPECT_FALSE(source.HasReadFailed());
    }
}

TEST(Serializer, NestingIsBounded)
{
    // depth containers, each a vector holding the next; the innermost is empty.
    auto nestedVectors = [](unsigned depth) {
        VectorBuffer buffer;
        for (unsigned i = 0; i < depth; ++i)
        {
            buffer.WriteUByte(VAR_VARIANTVECTOR);
            buffer.WriteVLE(1);
        }
        // The innermost vector's single element is the int 42, which the depth walk below reaches
        // last.
        buffer.WriteUByte(VAR_INT);
        buffer.WriteInt(42);
        return buffer;
    };

    // Exactly MAX_VARIANT_NESTING vectors is allowed.
    VectorBuffer deepest = nestedVectors(MAX_VARIANT_NESTING);
    deepest.Seek(0);
    Variant value = deepest.ReadVariant();
    EXPECT_FALSE(deepest.HasReadFailed());
    unsigned depth = 0;
    // Walks into the first element of each vector, counting levels until the int is reached.
    while (value.GetType() == VAR_VARIANTVECTOR)
    {
        ++depth;
        const Variant inner = value.GetVariantVector()[0];
        value = inner;
    }
    EXPECT_EQ(depth, MAX_VARIANT_NESTING);
    EXPECT_EQ(value, Variant(42));

    // One level more is refused: the read fails, the stream ends up at its end, and the outer
    // vector comes back empty.
    VectorBuffer tooDeep = nestedVectors(MAX_VARIANT_NESTING + 1);
    tooDeep.Seek(0);
    const Variant refused = tooDeep.ReadVariant();
    EXPECT_TRUE(tooDeep.HasReadFailed());
    EXPECT_TRUE(tooDeep.IsEof());
    EXPECT_TRUE(refused.GetVariantVector().Empty());

    // Maps count toward the same bound, and a huge depth is refused without exhausting the call stack.
    VectorBuffer deepMaps;
    // Each level is a count of 1, a key, and the type byte of a map whose data is the next level;
    // the final count of 0 closes the innermost map.
    for (unsigned i = 0; i < 100000; ++i)
    {
        deepMaps.WriteVLE(1);
        deepMaps.WriteStringHash(StringHash(i));
        deepMaps.WriteUByte(VAR_VARIANTMAP);
    }
    deepMaps.WriteVLE(0);
    deepMaps.Seek(0);
    // 100000 levels would exhaust the stack of a reader recursing without a limit; the bound stops
    // the read early with an empty result.
    EXPECT_TRUE(deepMaps.ReadVariantMap().Empty());
    EXPECT_TRUE(deepMaps.HasReadFailed());
}

TEST(Serializer, TruncatedFixedSizeValuesReadZeroesAndFail)
{
    MemoryBuffer shortInt("\x01\x02", 2);
    // The two bytes present fill the low end, and the missing ones read as zero, so 01 02 gives
    // 0x0201.
    EXPECT_EQ(shortInt.ReadInt(), 0x0201);
    EXPECT_TRUE(shortInt.HasReadFailed());

    MemoryBuffer shortNetID("\x01\x02", 2);
    // A NetID takes three bytes, so the same two bytes also give 0x0201.
    EXPECT_EQ(shortNetID.ReadNetID(), 0x0201u);
    EXPECT_TRUE(shortNetID.HasReadFailed());

    MemoryBuffer shortBox("", 0);
    // With no bytes at all, both corners come back as zero.
    const BoundingBox box = shortBox.ReadBoundingBox();
    EXPECT_EQ(box.min, Vector3::ZERO);
    EXPECT_EQ(box.max, Vector3::ZERO);
    EXPECT_TRUE(shortBox.HasReadFailed());

    MemoryBuffer unterminated("abc", 3);
    // An unterminated string returns its bytes yet marks a failure, unlike ReadLine below.
    EXPECT_EQ(unterminated.ReadString(), "abc");
    EXPECT_TRUE(unterminated.HasReadFailed());

    MemoryBuffer shortID("AB", 2);
    // A file ID needs four bytes; two give a two-character ID and a failure.
    EXPECT_EQ(shortID.ReadFileID(), "AB");
    EXPECT_TRUE(shortID.HasReadFailed());

    // A line without terminator at the end is a whole line, not a failure.
    MemoryBuffer lastLine("abc", 3);
    EXPECT_EQ(lastLine.ReadLine(), "abc");
    EXPECT_FALSE(lastLine.HasReadFailed());
}

TEST(Serializer, EveryTruncationOfARecordFails)
{
    VariantMap inner;
    inner[StringHash("name")] = "value";
    VariantMap map;
    // The entries nest a vector, a map, a reference list, a buffer and a matrix, so the cuts fall
    // inside each kind of field.
    map[StringHash("a")] = VariantVector{Variant(1), Variant(Vector3(1, 2, 3)), Variant(inner)};
    map[StringHash("b")] = ResourceRefList(StringHash("Material"), Vector<String>{"m1.xml", "m2.xml"});
    map[StringHash("c")] = PODVector<unsigned char>{9, 8, 7};
    map[StringHash("d")] = Matrix3x4(ONE_TO_SIXTEEN);

    VectorBuffer full;
    full.WriteVariantMap(map);
    // Reads every prefix, from empty up to one byte short.
    for (unsigned size = 0; size < full.GetSize(); ++size)
    {
        SCOPED_TRACE(size);
        MemoryBuffer source(full.GetData(), size);
        const VariantMap read = source.ReadVariantMap();
        EXPECT_TRUE(source.HasReadFailed());
        // Any cut discards the whole map, not just the damaged entry.
        EXPECT_TRUE(read.Empty());
        EXPECT_TRUE(source.IsEof());
    }
    MemoryBuffer source(full.GetData(), full.GetSize());
    // The full bytes read back equal to the original, so the failures above come from the cuts
    // alone.
    EXPECT_TRUE(VariantMapsEqual(source.ReadVariantMap(), map));
    EXPECT_FALSE(source.HasReadFailed());
}
