// Typed reads through the window of bytes a stream holds in memory: the same values, positions and failures as from a
// stream that has none, for reads that cross the window's end, seeks inside and outside it, and short reads at the end.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileReadAhead.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

/// Larger than two of a read-ahead's 16 KB pieces, so that reads and seeks meet three of them.
constexpr unsigned CONTENT_SIZE = 40000;
/// The last of every this many bytes is a text's terminator; none of the other bytes is zero.
constexpr unsigned TEXT_SPACING = 997;
/// A byte count of a buffer read that starts just before the end of the first piece.
constexpr unsigned COUNT_AT = 16370;
constexpr unsigned char COUNT = 30;
/// A two-byte count that starts at the last byte of a piece the reads below fetch.
constexpr unsigned WIDE_COUNT_AT = 32867;

std::string Content()
{
    std::string bytes(CONTENT_SIZE, '\0');
    for (unsigned i = 0; i < CONTENT_SIZE; ++i)
        bytes[i] = static_cast<char>((i + 1) % TEXT_SPACING ? ((i * 2654435761u) >> 24) | 1u : 0u);
    bytes[COUNT_AT] = static_cast<char>(COUNT);
    bytes[WIDE_COUNT_AT] = static_cast<char>(0x85);
    bytes[WIDE_COUNT_AT + 1] = 0x01;
    return bytes;
}

enum class Op
{
    Seek,
    Read,
    UInt,
    UByte,
    VLE,
    Vector3,
    Matrix4,
    Buffer,
    Text,
    Line,
    FileID,
    Checksum
};

struct Step
{
    Op op;
    /// The position to seek to, or the bytes to read.
    unsigned arg = 0;
};

std::string Digest(const void* bytes, unsigned size)
{
    return std::to_string(size) + "#" + std::to_string(File::FoldChecksum(0, bytes, size));
}

/// What each step read, and where the stream stood after it. The checksum is left out for streams that have none.
std::vector<std::string> Trace(Deserializer& source, const std::vector<Step>& steps, bool withChecksum)
{
    std::vector<std::string> trace;
    String text;
    for (const Step& step : steps)
    {
        std::string value;
        switch (step.op)
        {
        case Op::Seek:
            value = std::to_string(source.Seek(step.arg));
            break;
        case Op::Read:
        {
            std::vector<unsigned char> bytes(step.arg);
            value = Digest(bytes.data(), source.Read(bytes.data(), step.arg));
            break;
        }
        case Op::UInt:
            value = std::to_string(source.ReadUInt());
            break;
        case Op::UByte:
            value = std::to_string(source.ReadUByte());
            break;
        case Op::VLE:
            value = std::to_string(source.ReadVLE());
            break;
        case Op::Vector3:
        {
            const Vector3 v = source.ReadVector3();
            value = Digest(v.Data(), sizeof v);
            break;
        }
        case Op::Matrix4:
        {
            const Matrix4 m = source.ReadMatrix4();
            value = Digest(m.Data(), sizeof m);
            break;
        }
        case Op::Buffer:
        {
            const PODVector<unsigned char> bytes = source.ReadBuffer();
            value = Digest(bytes.Buffer(), bytes.Size());
            break;
        }
        case Op::Text:
            source.ReadString(text);
            value = Digest(text.CString(), text.Length()) + " capacity " + std::to_string(text.Capacity());
            break;
        case Op::Line:
            text = source.ReadLine();
            value = Digest(text.CString(), text.Length());
            break;
        case Op::FileID:
            value = source.ReadFileID().CString();
            break;
        case Op::Checksum:
            value = withChecksum ? std::to_string(source.GetChecksum()) : "-";
            break;
        }
        trace.push_back(value + " at " + std::to_string(source.GetPosition()) + (source.IsEof() ? " eof" : "") +
            (source.HasReadFailed() ? " failed" : ""));
    }
    return trace;
}

/// Runs from the file's start: a read crossing the first piece's end, a typed read crossing the second's, seeks out of
/// the piece held (back and forth) and inside it, a text found in the piece and one crossing into the next, a count
/// crossing too, a plain read over several pieces, and reads cut short by the end.
const std::vector<Step> CROSSING_STEPS = {{Op::FileID}, {Op::UInt}, {Op::UByte}, {Op::VLE}, {Op::Vector3},
    {Op::Seek, COUNT_AT}, {Op::Buffer}, {Op::Seek, 16382}, {Op::UInt}, {Op::Seek, 32760}, {Op::Matrix4},
    {Op::Seek, 32700}, {Op::Read, 10}, {Op::UInt}, {Op::Seek, 100}, {Op::Text}, {Op::Seek, 16350}, {Op::Text},
    {Op::Seek, WIDE_COUNT_AT}, {Op::VLE}, {Op::Seek, 16950}, {Op::Read, 20000}, {Op::Checksum}, {Op::UInt},
    {Op::Seek, 32870}, {Op::Line}, {Op::Seek, 39998}, {Op::UInt}, {Op::Text}, {Op::Seek, 50000}, {Op::UByte},
    {Op::Read, 4}};

/// Runs from after a four-byte header the file read itself, as a scene load does: the checksum asked midway, reads
/// after it, a seek back to the start and a plain read asking for more than is left.
const std::vector<Step> CHECKSUM_STEPS = {{Op::UInt}, {Op::Text}, {Op::Checksum}, {Op::UInt}, {Op::Vector3},
    {Op::Seek, 0}, {Op::FileID}, {Op::Read, CONTENT_SIZE}, {Op::Checksum}, {Op::Matrix4}};

class DeserializerWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        content_ = Content();
        path_ = String(dir_.WriteFile("content.bin", content_).c_str());
    }

    /// The steps read from the file itself, which shows no window, from a read-ahead over it, from a memory block
    /// and from a vector buffer grown by writes, each first moved to start.
    void ExpectSameReads(const std::vector<Step>& steps, unsigned start)
    {
        File plain(context_, path_, FILE_READ);
        ASSERT_TRUE(plain.IsOpen());
        plain.Seek(start);
        const std::vector<std::string> expected = Trace(plain, steps, true);
        // The memory streams have no checksum; all else they read alike.
        std::vector<std::string> expectedNoChecksum = expected;
        for (size_t i = 0; i < steps.size(); ++i)
        {
            if (steps[i].op == Op::Checksum)
                expectedNoChecksum[i] = "-" + expected[i].substr(expected[i].find(" at "));
        }

        File file(context_, path_, FILE_READ);
        ASSERT_TRUE(file.IsOpen());
        file.Seek(start);
        {
            FileReadAhead ahead(file);
            EXPECT_EQ(Trace(ahead, steps, true), expected) << "read-ahead";
        }
        // The file stands where the reads left off, with their failure.
        EXPECT_EQ(file.GetPosition(), plain.GetPosition());
        EXPECT_EQ(file.HasReadFailed(), plain.HasReadFailed());

        MemoryBuffer memory(static_cast<const void*>(content_.data()), CONTENT_SIZE);
        memory.Seek(start);
        EXPECT_EQ(Trace(memory, steps, false), expectedNoChecksum) << "memory buffer";

        // Written in uneven pieces, so that the vector moves its bytes while it grows.
        VectorBuffer vector;
        for (unsigned done = 0; done < CONTENT_SIZE;)
        {
            const unsigned piece = std::min(CONTENT_SIZE - done, 1 + done / 3);
            vector.Write(content_.data() + done, piece);
            done += piece;
        }
        vector.Seek(start);
        EXPECT_EQ(Trace(vector, steps, false), expectedNoChecksum) << "vector buffer";
    }

    SharedPtr<Context> context_{new Context()};
    MorvekTest::TempDirectory dir_;
    std::string content_;
    String path_;
};

}

TEST_F(DeserializerWindow, ReadsAcrossTheWindowsEndAndSeeksInAndOutOfIt) { ExpectSameReads(CROSSING_STEPS, 0); }

TEST_F(DeserializerWindow, ChecksumMidwayAndReadsAfterIt) { ExpectSameReads(CHECKSUM_STEPS, 4); }

TEST_F(DeserializerWindow, ReadsAfterWritesStartWhereTheWritesEnded)
{
    unsigned char memory[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    MemoryBuffer block(memory, sizeof memory);
    VectorBuffer vector(PODVector<unsigned char>(memory, sizeof memory));
    for (Deserializer* stream : {static_cast<Deserializer*>(&block), static_cast<Deserializer*>(&vector)})
    {
        auto* writer = dynamic_cast<Serializer*>(stream);
        EXPECT_EQ(stream->ReadUByte(), 1u);
        writer->WriteUByte(5);
        EXPECT_EQ(stream->ReadUShort(), 0u);
        EXPECT_EQ(stream->ReadUInt(), 2u);
        EXPECT_TRUE(stream->IsEof());
        stream->Seek(0);
        EXPECT_EQ(stream->ReadUInt(), 0x501u);
        EXPECT_FALSE(stream->HasReadFailed());
    }
}

TEST_F(DeserializerWindow, VectorBufferShowsItsBytesAfterEveryChange)
{
    VectorBuffer buffer;
    buffer.WriteUInt(1);
    buffer.Seek(0);
    EXPECT_EQ(buffer.ReadUInt(), 1u);
    // Writing at the end grows the bytes; the reads see the new ones.
    buffer.WriteUInt(2);
    EXPECT_TRUE(buffer.IsEof());
    buffer.Seek(4);
    EXPECT_EQ(buffer.ReadUInt(), 2u);
    // Growing moves the bytes under the position.
    buffer.Seek(0);
    buffer.Resize(4096);
    EXPECT_EQ(buffer.ReadUInt(), 1u);
    EXPECT_EQ(buffer.ReadUInt(), 2u);
    buffer.Resize(6);
    buffer.Seek(4);
    EXPECT_EQ(buffer.ReadUShort(), 2u);
    EXPECT_EQ(buffer.ReadUByte(), 0u);
    EXPECT_TRUE(buffer.HasReadFailed());
    buffer.ClearReadFailed();

    // Copies and moves read their own bytes; a buffer moved from is empty.
    buffer.Seek(0);
    VectorBuffer copy(buffer);
    VectorBuffer moved(std::move(buffer));
    EXPECT_EQ(copy.ReadUInt(), 1u);
    EXPECT_EQ(moved.ReadUInt(), 1u);
    EXPECT_EQ(buffer.ReadUInt(), 0u);
    EXPECT_TRUE(buffer.HasReadFailed());
    VectorBuffer assigned;
    assigned = copy;
    EXPECT_EQ(assigned.ReadUShort(), 2u);
    copy = std::move(moved);
    EXPECT_EQ(copy.ReadUShort(), 2u);
    EXPECT_EQ(moved.ReadUShort(), 0u);
    EXPECT_TRUE(moved.HasReadFailed());

    copy.Clear();
    EXPECT_EQ(copy.ReadUByte(), 0u);
    EXPECT_TRUE(copy.HasReadFailed());
    const PODVector<unsigned char> bytes{7, 0, 0, 0};
    copy.SetData(bytes);
    EXPECT_EQ(copy.ReadUShort(), 7u);
    MemoryBuffer source(bytes);
    copy.SetData(source, 4);
    EXPECT_EQ(copy.ReadUInt(), 7u);
}
