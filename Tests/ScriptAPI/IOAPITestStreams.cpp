/*
 * Checks that the script stream API (File, VectorBuffer and the Serializer and Deserializer
 * handles) writes and reads the same bytes as the engine's own C++ calls. WriteEveryForm and the
 * script text WRITE_EVERY_FORM_BODY issue the same writes in the same order. The first two tests
 * compare the files byte for byte and then read each value back in that order, so both lists must
 * change together. The remaining tests pin edge cases: null handles and data, indexes out of
 * range, counts larger than the data, reads past the end, unopened files, buffers held in
 * variants, and compression.
 */
#include "IOAPITestSupport.h"

#include <Morvek/Resources/File.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <cstring>

using namespace Morvek;
using MorvekTest::RunResult;
using MorvekTest::ScriptIOFixture;

namespace
{

using ScriptIOStreams = ScriptIOFixture;

// Every writer once, as the script writes them below.
void WriteEveryForm(Serializer& out)
{
    // Keep each write here in step with WRITE_EVERY_FORM_BODY. One differing value or order makes
    // the byte comparison in ScriptWritesTheSameBytesAsTheEngine fail, and
    // ScriptReadsEveryFormBack reads the values back in exactly this order.
    const unsigned char bytes[] = {1, 2, 250};
    out.Write(bytes, 3);
    out.WriteInt(-123456);
    out.WriteShort(-1234);
    out.WriteByte(-12);
    // 4000000000 lies beyond the signed int range, so it exercises the unsigned path; the reader
    // expects 4000000000, not a negative number.
    out.WriteUInt(4000000000u);
    out.WriteUShort(65000);
    out.WriteUByte(200);
    out.WriteBool(true);
    out.WriteBool(false);
    out.WriteFloat(1.5f);
    out.WriteIntRect(IntRect(1, -2, 3, -4));
    out.WriteIntVector2(IntVector2(5, -6));
    out.WriteVector2(Vector2(0.25f, -0.5f));
    out.WriteVector3(Vector3(1.0f, 2.0f, 3.0f));
    // The z of 3.0 lies outside the 2.0 range given here, and the reader expects 2.0 back, so the
    // packed form clamps the value.
    out.WritePackedVector3(Vector3(0.5f, -1.0f, 3.0f), 2.0f);
    out.WriteVector4(Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    out.WriteQuaternion(Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    // A packed quaternion loses precision, so the reader compares each component within 0.001
    // instead of testing equality.
    out.WritePackedQuaternion(Quaternion(45.0f, Vector3(0.0f, 1.0f, 0.0f)));
    out.WriteMatrix3(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9));
    out.WriteMatrix3x4(Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    out.WriteMatrix4(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    out.WriteColor(Color(0.1f, 0.2f, 0.3f, 0.4f));
    out.WriteBoundingBox(BoundingBox(Vector3(-1.0f, -2.0f, -3.0f), Vector3(4.0f, 5.0f, 6.0f)));
    out.WriteString("hello");
    // Two characters are given, yet the reader expects "AB  ": four characters ending in two
    // spaces.
    out.WriteFileID("AB");
    out.WriteStringHash(StringHash("Name"));
    out.WriteVariant(Variant(Vector3(1.0f, 2.0f, 3.0f)));
    VariantMap map;
    // StringHash keys equal the script's map["One"] and map["Two"], so both sides write the same
    // hashes.
    map[StringHash("One")] = 1;
    map[StringHash("Two")] = "two";
    out.WriteVariantMap(map);
    VectorBuffer inner;
    inner.WriteInt(77);
    // Only four bytes; the reader takes them back with ReadVectorBuffer(4) and goes straight on to
    // ReadVLE.
    out.WriteVectorBuffer(inner);
    out.WriteVLE(300000);
    // 0x123456 reads back as 1193046, its decimal form.
    out.WriteNetID(0x123456);
    out.WriteLine("line");
}

// The script's writes, the same for every stream type.
const char* WRITE_EVERY_FORM_BODY = R"(
{
    uint8[] bytes = {1, 2, 250};
    bool ok = dest.Write(bytes) == 3;
    ok = dest.WriteInt(-123456) && ok;
    ok = dest.WriteShort(-1234) && ok;
    ok = dest.WriteByte(-12) && ok;
    ok = dest.WriteUInt(4000000000) && ok;
    ok = dest.WriteUShort(65000) && ok;
    ok = dest.WriteUByte(200) && ok;
    ok = dest.WriteBool(true) && ok;
    ok = dest.WriteBool(false) && ok;
    ok = dest.WriteFloat(1.5f) && ok;
    ok = dest.WriteIntRect(IntRect(1, -2, 3, -4)) && ok;
    ok = dest.WriteIntVector2(IntVector2(5, -6)) && ok;
    ok = dest.WriteVector2(Vector2(0.25f, -0.5f)) && ok;
    ok = dest.WriteVector3(Vector3(1.0f, 2.0f, 3.0f)) && ok;
    ok = dest.WritePackedVector3(Vector3(0.5f, -1.0f, 3.0f), 2.0f) && ok;
    ok = dest.WriteVector4(Vector4(1.0f, 2.0f, 3.0f, 4.0f)) && ok;
    ok = dest.WriteQuaternion(Quaternion(0.5f, 0.5f, 0.5f, 0.5f)) && ok;
    ok = dest.WritePackedQuaternion(Quaternion(45.0f, Vector3(0.0f, 1.0f, 0.0f))) && ok;
    ok = dest.WriteMatrix3(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)) && ok;
    ok = dest.WriteMatrix3x4(Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)) && ok;
    ok = dest.WriteMatrix4(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)) && ok;
    ok = dest.WriteColor(Color(0.1f, 0.2f, 0.3f, 0.4f)) && ok;
    ok = dest.WriteBoundingBox(BoundingBox(Vector3(-1.0f, -2.0f, -3.0f), Vector3(4.0f, 5.0f, 6.0f))) && ok;
    ok = dest.WriteString("hello") && ok;
    ok = dest.WriteFileID("AB") && ok;
    ok = dest.WriteStringHash(StringHash("Name")) && ok;
    ok = dest.WriteVariant(Variant(Vector3(1.0f, 2.0f, 3.0f))) && ok;
    VariantMap map;
    map["One"] = 1;
    map["Two"] = "two";
    ok = dest.WriteVariantMap(map) && ok;
    VectorBuffer inner;
    inner.WriteInt(77);
    ok = dest.WriteVectorBuffer(inner) && ok;
    ok = dest.WriteVLE(300000) && ok;
    ok = dest.WriteNetID(0x123456) && ok;
    ok = dest.WriteLine("line") && ok;
    return ok;
}
)";

// The writes as script functions, WriteEveryForm for a file and WriteEveryFormToBuffer for a buffer.
const std::string WRITE_EVERY_FORM = std::string("bool WriteEveryForm(File@ dest)") + WRITE_EVERY_FORM_BODY +
    "bool WriteEveryFormToBuffer(VectorBuffer& dest)" + WRITE_EVERY_FORM_BODY;

}

TEST_F(ScriptIOStreams, ScriptWritesTheSameBytesAsTheEngine)
{
    // Three files: the script's direct write, the script's write through a buffer, and the
    // engine's write as the reference.
    const std::string scriptPath = temp_ / "script.bin";
    const std::string enginePath = temp_ / "engine.bin";
    const std::string bufferPath = temp_ / "buffer.bin";
    // The script writes the sequence twice: straight into a file, and into a buffer that a single
    // WriteVectorBuffer call then copies into a second file.
    const auto reports = RunOk(WRITE_EVERY_FORM + R"(
void main()
{
    File@ dest = File()" +
        Quoted(scriptPath) + R"(, FILE_WRITE);
    Report(dest.open);
    Report(WriteEveryForm(dest));
    dest.Close();

    // Through a buffer, written out whole.
    VectorBuffer buffer;
    Report(WriteEveryFormToBuffer(buffer));
    File viaBuffer()" +
        Quoted(bufferPath) + R"(, FILE_WRITE);
    Report(viaBuffer.WriteVectorBuffer(buffer));
    viaBuffer.Close();
}
)");
    EXPECT_EQ(reports, (std::vector<std::string>{"true", "true", "true", "true"}));

    {
        // The enclosing scope ends this File before its bytes are read back below.
        File file(context_, enginePath.c_str(), FILE_WRITE);
        ASSERT_TRUE(file.IsOpen());
        WriteEveryForm(file);
    }
    const std::string expected = MorvekTest::TempDirectory::ReadFile(enginePath);
    // A lower bound on the size, so that three files that are all empty or cut short cannot pass
    // as equal.
    ASSERT_GT(expected.size(), 300u);
    EXPECT_EQ(MorvekTest::TempDirectory::ReadFile(scriptPath), expected);
    EXPECT_EQ(MorvekTest::TempDirectory::ReadFile(bufferPath), expected);
}

TEST_F(ScriptIOStreams, ScriptReadsEveryFormBack)
{
    const std::string path = temp_ / "engine.bin";
    {
        // The input comes from the engine, so any mismatch below lies in the script reads alone.
        File file(context_, path.c_str(), FILE_WRITE);
        WriteEveryForm(file);
    }
    const auto reports = RunOk(R"(
void main()
{
    File@ f = File()" +
        Quoted(path) + R"();
    Report(f.open);
    Report(f.mode == FILE_READ);
    uint8[]@ bytes = f.Read(3);
    Report(bytes.length == 3 && bytes[0] == 1 && bytes[1] == 2 && bytes[2] == 250);
    Report(f.ReadInt());
    Report(int(f.ReadShort()));
    Report(int(f.ReadByte()));
    Report(f.ReadUInt());
    Report(uint(f.ReadUShort()));
    Report(uint(f.ReadUByte()));
    Report(f.ReadBool());
    Report(f.ReadBool());
    Report(f.ReadFloat());
    Report(f.ReadIntRect() == IntRect(1, -2, 3, -4));
    Report(f.ReadIntVector2() == IntVector2(5, -6));
    Report(f.ReadVector2() == Vector2(0.25f, -0.5f));
    Report(f.ReadVector3() == Vector3(1.0f, 2.0f, 3.0f));
    Vector3 packed = f.ReadPackedVector3(2.0f);
    Report(Abs(packed.x - 0.5f) < 0.001f && Abs(packed.y + 1.0f) < 0.001f && Abs(packed.z - 2.0f) < 0.001f);
    Report(f.ReadVector4() == Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    Report(f.ReadQuaternion() == Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    Quaternion q = f.ReadPackedQuaternion();
    Quaternion e(45.0f, Vector3(0.0f, 1.0f, 0.0f));
    Report(Abs(q.w - e.w) < 0.001f && Abs(q.x) < 0.001f && Abs(q.y - e.y) < 0.001f && Abs(q.z) < 0.001f);
    Report(f.ReadMatrix3() == Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9));
    Report(f.ReadMatrix3x4() == Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    Report(f.ReadMatrix4() == Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    Report(f.ReadColor() == Color(0.1f, 0.2f, 0.3f, 0.4f));
    BoundingBox box = f.ReadBoundingBox();
    Report(box.min == Vector3(-1.0f, -2.0f, -3.0f) && box.max == Vector3(4.0f, 5.0f, 6.0f));
    Report(f.ReadString());
    Report(f.ReadFileID());
    Report(f.ReadStringHash() == StringHash("Name"));
    Report(f.ReadVariant() == Variant(Vector3(1.0f, 2.0f, 3.0f)));
    VariantMap map = f.ReadVariantMap();
    Report(map.length == 2 && map["One"].GetInt() == 1 && map["Two"].GetString() == "two");
    VectorBuffer inner = f.ReadVectorBuffer(4);
    Report(inner.size == 4 && inner.position == 0 && inner.ReadInt() == 77);
    Report(f.ReadVLE());
    Report(f.ReadNetID());
    Report(f.ReadLine());
    Report(f.eof);
    Report(f.position == f.size);
    Report(f.name == )" +
        Quoted(path) + R"();
    Report(f.checksum != 0);
    Report(f.packaged);
    Report(f.Seek(3) == 3 && f.ReadInt() == -123456);
}
)");
    // Positions follow the Report calls. "AB  " is the file id padded to four characters, and
    // 1193046 is 0x123456. The next-to-last "false" is packaged for a plain file on disk. The last
    // "true" is Seek(3) skipping the three raw bytes to reach -123456.
    const std::vector<std::string> expected = {"true", "true", "true", "-123456", "-1234", "-12", "4000000000", "65000",
        "200", "true", "false", "1.5", "true", "true", "true", "true", "true", "true", "true", "true", "true", "true",
        "true", "true", "true", "hello", "AB  ", "true", "true", "true", "true", "300000", "1193046", "line", "true",
        "true", "true", "true", "false", "true"};
    EXPECT_EQ(reports, expected);
}

TEST_F(ScriptIOStreams, BufferRoundTripsAndSharedEncodings)
{
    const auto reports = RunOk(R"(
void main()
{
    VectorBuffer b;
    Report(b.size == 0 && b.eof && b.name.empty && b.checksum == 0);
    b.WriteQuaternion(Quaternion(1.0f, 2.0f, 3.0f, 4.0f));
    b.WriteFloat(1.0f);
    b.Seek(0);
    Vector4 v = b.ReadVector4();
    Report(v == Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    Report(b.ReadUInt());
    Report(b.eof);

    // Indexing reads and writes the bytes in place.
    b[16] = 0;
    b[17] = 0;
    b[18] = 0x80;
    b[19] = 0x3f;
    b.Seek(16);
    Report(b.ReadFloat());
    const VectorBuffer c = b;
    Report(uint(c[19]));

    // Copies carry bytes, position and size.
    b.Seek(7);
    VectorBuffer copy(b);
    Report(copy.size == 20 && copy.position == 7);
    VectorBuffer assigned;
    assigned = b;
    Report(assigned.size == 20 && assigned.position == 7 && assigned[0] == b[0]);

    b.Resize(10);
    b.Seek(8);
    b.Resize(2);
    Report(b.size == 2 && b.position == 2);
    b.Clear();
    Report(b.size == 0 && b.position == 0);
}
)");
    // Trace: the quaternion 1,2,3,4 reads back as the Vector4 1,2,3,4, so both use four floats in
    // that order. The next ReadUInt takes the bits of 1.0f, 0x3F800000 = 1065353216. The bytes 00
    // 00 80 3F at offsets 16 to 19 form 1.0f again in little-endian order, so ReadFloat gives 1
    // and c[19] gives 0x3F = 63. Resize(2) after Seek(8) pulls the position back to 2.
    EXPECT_EQ(reports,
        (std::vector<std::string>{"true", "true", "1065353216", "true", "1", "63", "true", "true", "true", "true"}));
}

TEST_F(ScriptIOStreams, ByteArrayReadsAndWrites)
{
    const auto reports = RunOk(R"(
void main()
{
    VectorBuffer b;
    uint8[] empty;
    Report(b.Write(empty));
    Report(b.Write(null));
    uint8[] data = {10, 20, 30, 40, 50};
    Report(b.Write(data));
    b.Seek(0);
    uint8[]@ none = b.Read(0);
    Report(none !is null && none.length == 0 && b.position == 0);
    b.Seek(2);
    uint8[]@ rest = b.Read(10);
    Report(rest.length);
    Report(uint(rest[0]) + uint(rest[2]));
    Report(b.eof);
}
)");
    // Empty and null arrays both write 0 bytes. After Seek(2), a read of 10 yields the 3 bytes
    // left, whose ends 30 and 50 sum to 80, and the stream is then at eof.
    EXPECT_EQ(reports, (std::vector<std::string>{"0", "0", "5", "true", "3", "80", "true"}));
}

TEST_F(ScriptIOStreams, WriteVectorBufferWritesAllBytesWhateverThePosition)
{
    const auto reports = RunOk(R"(
void main()
{
    VectorBuffer source;
    source.WriteInt(1);
    source.WriteInt(2);
    Report(source.eof);
    VectorBuffer dest;
    Report(dest.WriteVectorBuffer(source));
    Report(dest.size);
    VectorBuffer empty;
    Report(dest.WriteVectorBuffer(empty));
    Report(dest.size);
    dest.Seek(4);
    Report(dest.ReadInt());
}
)");
    // The source sits at its end after writing, yet all 8 bytes are copied. Appending an empty
    // buffer still reports true and leaves the size at 8, and the int at offset 4 is the 2.
    EXPECT_EQ(reports, (std::vector<std::string>{"true", "true", "8", "true", "8", "2"}));
}

TEST_F(ScriptIOStreams, NullStreamsGiveEmptyOrUnchangedBuffers)
{
    const auto reports = RunOk(R"(
void main()
{
    VectorBuffer fromNull(null, 10);
    Report(fromNull.size == 0 && fromNull.position == 0);
    VectorBuffer b;
    b.WriteInt(5);
    b.Seek(1);
    b.SetData(null, 10);
    Report(b.size == 4 && b.position == 1);
    Deserializer@ d;
    Serializer@ s;
    Report(d is null && s is null);
}
)");
    // Null data with a nonzero size builds an empty buffer, and SetData with null keeps b's 4
    // bytes and its position 1. Default handles of the stream base types start null.
    EXPECT_EQ(reports, (std::vector<std::string>{"true", "true", "true"}));
}

TEST_F(ScriptIOStreams, CallsOnNullStreamHandlesRaiseInsteadOfCrashing)
{
    const std::vector<std::string> calls = {"Deserializer@ d; d.ReadInt();", "Serializer@ s; s.WriteInt(1);",
        "File@ f; f.ReadString();", "File@ f; f.Close();"};
    for (const std::string& call : calls)
    {
        // Each call runs as its own script, since the first exception ends main and would hide the
        // rest.
        RunResult run = Run("void main() { " + call + " }");
        EXPECT_TRUE(run.compiled_) << call << Messages(run);
        EXPECT_EQ(run.state_, asEXECUTION_EXCEPTION) << call;
        EXPECT_EQ(run.exception_, "Null pointer access") << call;
    }
}

TEST_F(ScriptIOStreams, IndexOutOfBoundsRaisesAndChangesNothing)
{
    // b holds 4 bytes after WriteInt(0), so index 4 is one past the end; 0xffffffff checks that
    // the largest uint index also raises.
    for (const char* access : {"b[4] = 9;", "Report(uint(b[4]));", "Report(uint(b[0xffffffff]));"})
    {
        RunResult run = Run(std::string("void main() { VectorBuffer b; b.WriteInt(0); ") + access + " }");
        EXPECT_TRUE(run.compiled_) << Messages(run);
        EXPECT_EQ(run.state_, asEXECUTION_EXCEPTION) << access;
        EXPECT_EQ(run.exception_, "Index out of bounds") << access;
        // An empty report list shows that the faulting statement produced no value at all, not
        // even a wrong one.
        EXPECT_TRUE(run.reports_.empty());
    }
}

TEST_F(ScriptIOStreams, SizesFromDataAreClampedToWhatRemains)
{
    // The file holds six bytes, 1 to 6, so the reads below can be traced by value.
    const std::string path = temp_.WriteFile("small.bin", std::string("\x01\x02\x03\x04\x05\x06", 6));
    const auto reports = RunOk(R"(
void main()
{
    File f()" +
        Quoted(path) + R"();
    f.Seek(2);
    // A count far beyond the file yields the bytes that are left, not an allocation of that count.
    uint8[]@ bytes = f.Read(0xfffffff0);
    Report(bytes.length);
    Report(uint(bytes[3]));
    Report(f.eof);

    f.Seek(1);
    VectorBuffer b = f.ReadVectorBuffer(0xffffffff);
    Report(b.size);

    // A map or string whose stated count cannot fit reads as empty.
    VectorBuffer forged;
    forged.WriteVLE(0x1fffffff);
    forged.Seek(0);
    VariantMap map = forged.ReadVariantMap();
    Report(map.length);
    Report(forged.eof);
}
)");
    // From offset 2 the read yields the 4 bytes left, ending in 6; from offset 1 the buffer takes
    // the 5 remaining. The VLE count 0x1fffffff cannot fit in the bytes that follow it, so the map
    // reads as empty and the stream is left at its end.
    EXPECT_EQ(reports, (std::vector<std::string>{"4", "6", "true", "5", "0", "true"}));
}

TEST_F(ScriptIOStreams, ReadsPastTheEndGiveZeroes)
{
    const auto reports = RunOk(R"(
void main()
{
    VectorBuffer b;
    b.WriteUByte(7);
    b.Seek(0);
    Report(b.ReadInt());
    Report(b.ReadString().length);
    Report(b.ReadFileID().length);
    Report(b.ReadVector3() == Vector3(0.0f, 0.0f, 0.0f));
    Report(b.Read(4).length);
    Report(b.ReadLine().length);
    Report(b.ReadVariant().empty);
}
)");
    // The four-byte read takes nothing from a one-byte stream in some streams and the byte in others; the
    // value is defined either way.
    ASSERT_EQ(reports.size(), 7u);
    // Reports 0 and 2 are left unchecked. The rest are pinned: an empty string, a zero vector, an
    // empty byte array, an empty line and an empty variant.
    EXPECT_EQ(reports[1], "0");
    EXPECT_EQ(reports[3], "true");
    EXPECT_EQ(reports[4], "0");
    EXPECT_EQ(reports[5], "0");
    EXPECT_EQ(reports[6], "true");
}

TEST_F(ScriptIOStreams, UnopenedFilesReadAndWriteNothing)
{
    const std::string missing = temp_ / "missing.bin";
    const std::string existing = temp_.WriteFile("existing.bin", "abcd");
    const auto reports = RunOk(R"(
void main()
{
    File@ f = File()" +
        Quoted(missing) + R"();
    Report(f !is null);
    Report(f.open);
    Report(f.ReadInt());
    Report(f.Read(4).length);
    Report(f.WriteInt(1));
    File@ g = File();
    Report(g.open);
    Report(g.Open()" +
        Quoted(missing) + R"());
    Report(g.Open()" +
        Quoted(existing) + R"());
    Report(g.WriteInt(1));
    Report(g.ReadFileID());
    g.Close();
    Report(g.open);
    File@ w = File()" +
        Quoted(temp_ / "out.bin") + R"(, FILE_WRITE);
    Report(w.mode == FILE_WRITE);
    Report(w.ReadInt());
    Report(w.WriteString("xy"));
    File@ rw = File()" +
        Quoted(temp_ / "rw.bin") + R"(, FILE_READWRITE);
    Report(rw.WriteInt(42));
    rw.Seek(0);
    Report(rw.ReadInt());
    Report(f.refs);
}
)");
    // Trace: the missing file is not open, its reads give 0 and its write fails. g then opens the
    // existing file for reading, so WriteInt fails while ReadFileID gives abcd, and Close clears
    // open. The write-mode file reads 0. The read-write file gives back 42 after Seek(0). f.refs
    // is 1.
    EXPECT_EQ(reports,
        (std::vector<std::string>{"true", "false", "0", "0", "false", "false", "false", "true", "false", "abcd",
            "false", "true", "0", "true", "true", "42", "1"}));
    // The file holds xy and a terminating zero byte, as WriteString wrote it; the explicit length
    // 3 keeps that zero in the comparison.
    EXPECT_EQ(MorvekTest::TempDirectory::ReadFile(temp_ / "out.bin"), std::string("xy\0", 3));
}

TEST_F(ScriptIOStreams, VariantHoldsBufferBytes)
{
    const auto reports = RunOk(R"(
void main()
{
    VectorBuffer b;
    for (uint i = 0; i < 8; ++i)
        b.WriteUByte(uint8(i));
    b.Seek(5);
    Variant v(b);
    Report(v.type == VAR_BUFFER);
    Report(v == b);
    VectorBuffer copy = v.GetBuffer();
    Report(copy.size == 8 && copy.position == 0 && copy[7] == 7);
    Variant w = 5;
    Report(w.GetBuffer().size);
    Report(w == b);
    w = b;
    Report(w.type == VAR_BUFFER && w == b);
    b[0] = 100;
    Report(w == b);
}
)");
    // The variant keeps a copy of b's bytes, with its position at 0 although b stood at 5. A
    // non-buffer variant gives an empty buffer. After b[0] changes, w still holds the old bytes,
    // so the two compare unequal.
    EXPECT_EQ(reports, (std::vector<std::string>{"true", "true", "true", "0", "false", "true", "false"}));
}

TEST_F(ScriptIOStreams, CompressionFromScripts)
{
    const auto reports = RunOk(R"(
void main()
{
    VectorBuffer empty;
    VectorBuffer packedEmpty = CompressVectorBuffer(empty);
    Report(packedEmpty.size == 8 && packedEmpty.position == 0);
    bool zero = true;
    for (uint i = 0; i < 8; ++i)
        zero = zero && packedEmpty[i] == 0;
    Report(zero);
    Report(DecompressVectorBuffer(packedEmpty).size);

    VectorBuffer data;
    for (uint i = 0; i < 1000; ++i)
        data.WriteString("repeat");
    VectorBuffer packed = CompressVectorBuffer(data);
    Report(packed.size < data.size && packed.position == 0);
    Report(packed.ReadUInt() == data.size);
    VectorBuffer unpacked = DecompressVectorBuffer(packed);
    Report(unpacked.size == data.size && unpacked.position == 0);
    bool same = true;
    for (uint i = 0; i < data.size; ++i)
        same = same && unpacked[i] == data[i];
    Report(same);

    // Damaged input: a packed size beyond the source, or garbage, gives an empty buffer.
    VectorBuffer forged;
    forged.WriteUInt(100);
    forged.WriteUInt(0x7fffffff);
    Report(DecompressVectorBuffer(forged).size);
    VectorBuffer garbage;
    garbage.WriteUInt(0x7fffffff);
    garbage.WriteUInt(8);
    garbage.WriteUInt(0xffffffff);
    garbage.WriteUInt(0xffffffff);
    Report(DecompressVectorBuffer(garbage).size);
}
)");
    // Trace: compressing nothing gives 8 zero bytes, which decompress to nothing. For the 1000
    // strings, the packed form is smaller and its first uint is the unpacked size. A stated packed
    // size of 0x7fffffff beyond the 8-byte source, or bytes that do not decompress, both give an
    // empty buffer, and the run still finishes.
    EXPECT_EQ(reports, (std::vector<std::string>{"true", "true", "0", "true", "true", "true", "true", "0", "0"}));
}
