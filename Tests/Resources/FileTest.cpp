/*
 * Tests the File stream against real files in a temporary directory on Linux. Each test opens a
 * File on a fresh path, exercises read, write, seek or checksum in one of the three modes, and
 * checks the result with stat or by reading the file back. ReadAll drains a File in chunks.
 * OpenFlagsOf finds the process's descriptor for a path through /proc so its open flags can be
 * inspected. The checksum tests compare File's result with the byte-by-byte fold expected =
 * expected * 65599 + byte, computed in the test itself.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace Morvek;

namespace
{

class FileTest : public ::testing::Test
{
protected:
    // Exactly 100 bytes cycling from 'a' to 'z', so the byte at any offset is known.
    std::string Hundred() const
    {
        std::string data;
        for (int i = 0; i < 100; ++i)
            data += (char)('a' + i % 26);
        return data;
    }

    SharedPtr<Context> context_{new Context()};
    MorvekTest::TempDirectory dir_;
};

std::string ReadAll(File& file, unsigned requestSize)
{
    std::string out;
    char buffer[256];
    for (;;)
    {
        // Asks for at most requestSize bytes per call, capped at the 256-byte buffer, and stops at
        // the first read that returns 0.
        const unsigned got = file.Read(buffer, std::min<unsigned>(requestSize, sizeof buffer));
        if (!got)
            break;
        out.append(buffer, got);
    }
    return out;
}

/// The open flags of the descriptor that refers to path, or -1 when the process has none.
long OpenFlagsOf(const std::string& path)
{
    // Each entry in /proc/self/fd is a link whose target is the file that descriptor refers to.
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    long flags = -1;
    while (dirent* item = readdir(fds))
    {
        char target[4096];
        const std::string link = std::string("/proc/self/fd/") + item->d_name;
        // One byte is held back so the buffer never overflows. readlink adds no terminator, so
        // length bounds the string. Entries such as "." and ".." are not links, and they fail here
        // and are skipped.
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0 || std::string(target, length) != path)
            continue;
        // The fdinfo file lists key-value pairs, and the value after "flags:" is written in octal.
        std::ifstream info(std::string("/proc/self/fdinfo/") + item->d_name);
        std::string key;
        while (info >> key)
        {
            if (key == "flags:")
            {
                std::string octal;
                info >> octal;
                flags = std::strtol(octal.c_str(), nullptr, 8);
            }
        }
    }
    closedir(fds);
    return flags;
}

}

TEST_F(FileTest, ClosedFileDoesNothing)
{
    File file(context_);
    char buffer[4];
    // Every operation on a closed File returns 0 or does nothing, and Flush and Close on it must
    // not fail.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetTypeName(), "File");
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_EQ(file.Write("abcd", 4), 0u);
    EXPECT_EQ(file.Seek(2), 0u);
    EXPECT_EQ(file.GetChecksum(), 0u);
    EXPECT_FALSE(file.IsPackaged());
    file.Flush();
    file.Close();
}

TEST_F(FileTest, WriteThenReadBack)
{
    const std::string path = dir_ / "out.bin";
    {
        File file(context_, path.c_str(), FILE_WRITE);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetMode(), FILE_WRITE);
        EXPECT_EQ(file.GetSize(), 0u);
        EXPECT_TRUE(file.WriteInt(-7));
        EXPECT_TRUE(file.WriteString("name"));
        EXPECT_TRUE(file.WriteVector3(Vector3(1.0f, 2.0f, 3.0f)));
        // 4 bytes for the int, 5 for "name" with its terminating zero, and 12 for three floats
        // make 21.
        EXPECT_EQ(file.GetPosition(), 21u);
        EXPECT_EQ(file.GetSize(), 21u);
        // Reading in write mode delivers nothing.
        char buffer[4];
        file.Seek(0);
        EXPECT_EQ(file.Read(buffer, 4), 0u);
    }
    File file(context_, path.c_str());
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetName(), String(path.c_str()));
    EXPECT_EQ(file.GetSize(), 21u);
    EXPECT_EQ(file.ReadInt(), -7);
    EXPECT_EQ(file.ReadString(), "name");
    EXPECT_EQ(file.ReadVector3(), Vector3(1.0f, 2.0f, 3.0f));
    // After exactly 21 bytes the file is at its end and no read has failed.
    EXPECT_TRUE(file.IsEof());
    EXPECT_FALSE(file.HasReadFailed());
    // Writing in read mode changes nothing.
    EXPECT_EQ(file.Write("x", 1), 0u);
    EXPECT_EQ(file.GetSize(), 21u);
}

TEST_F(FileTest, WriteModeEmptiesAnExistingFile)
{
    const std::string path = dir_.WriteFile("old.txt", "old contents");
    File file(context_, path.c_str(), FILE_WRITE);
    ASSERT_TRUE(file.IsOpen());
    // FILE_WRITE truncates: the old content is gone as soon as the file opens.
    EXPECT_EQ(file.GetSize(), 0u);
    file.Close();
    EXPECT_EQ(MorvekTest::TempDirectory::ReadFile(path), "");
}

TEST_F(FileTest, ReadWriteCreatesAMissingFileEmpty)
{
    const std::string path = dir_ / "new.bin";
    // FILE_READWRITE on a missing path creates the file instead of failing.
    File file(context_, path.c_str(), FILE_READWRITE);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 0u);
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0);
}

TEST_F(FileTest, ReadWriteKeepsAnExistingFile)
{
    const std::string path = dir_.WriteFile("keep.txt", "0123456789");
    File file(context_, path.c_str(), FILE_READWRITE);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 10u);
    // FILE_READWRITE does not truncate; reading 4 bytes at a time still returns all ten.
    EXPECT_EQ(ReadAll(file, 4), "0123456789");
}

TEST_F(FileTest, ReadAndWriteAlternateAtTheStreamPosition)
{
    const std::string path = dir_.WriteFile("mix.txt", "0123456789");
    {
        File file(context_, path.c_str(), FILE_READWRITE);
        ASSERT_TRUE(file.IsOpen());
        // Reads and writes share one position. "ab" lands at 0 and 1, the read takes bytes 2 to 4,
        // "X" goes to 5 leaving the position at 6, and writing at 10 extends the size to 13.
        EXPECT_EQ(file.Write("ab", 2), 2u);
        char buffer[3];
        ASSERT_EQ(file.Read(buffer, 3), 3u);
        EXPECT_EQ(std::string(buffer, 3), "234");
        EXPECT_EQ(file.Write("X", 1), 1u);
        EXPECT_EQ(file.GetPosition(), 6u);
        ASSERT_EQ(file.Read(buffer, 2), 2u);
        EXPECT_EQ(std::string(buffer, 2), "67");
        file.Seek(10);
        EXPECT_EQ(file.Write("END", 3), 3u);
        EXPECT_EQ(file.GetSize(), 13u);
    }
    EXPECT_EQ(MorvekTest::TempDirectory::ReadFile(path), "ab234X6789END");
}

TEST_F(FileTest, ReadsStopAtTheEnd)
{
    File file(context_, dir_.WriteFile("hundred.txt", Hundred()).c_str());
    ASSERT_EQ(file.GetSize(), 100u);
    char buffer[10];
    // Reads are clipped to the size: from 95 only 5 of the 10 bytes come, then 0 at the end.
    EXPECT_EQ(file.Seek(95), 95u);
    EXPECT_EQ(file.Read(buffer, 10), 5u);
    EXPECT_EQ(std::string(buffer, 5), Hundred().substr(95));
    EXPECT_EQ(file.Read(buffer, 10), 0u);
    EXPECT_EQ(file.GetPosition(), 100u);
}

TEST_F(FileTest, SeekLimits)
{
    const std::string path = dir_.WriteFile("hundred.txt", Hundred());
    {
        File file(context_, path.c_str());
        // In read mode Seek clamps to the size, here 100.
        EXPECT_EQ(file.Seek(1000), 100u);
        EXPECT_EQ(file.Seek(40), 40u);
        char c;
        ASSERT_EQ(file.Read(&c, 1), 1u);
        EXPECT_EQ(c, Hundred()[40]);
    }
    {
        File file(context_, path.c_str(), FILE_WRITE);
        // In write mode Seek may pass the end, and writing there grows the file to 1001 bytes.
        EXPECT_EQ(file.Seek(1000), 1000u);
        EXPECT_EQ(file.Write("z", 1), 1u);
        EXPECT_EQ(file.GetSize(), 1001u);
    }
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 1001);
}

TEST_F(FileTest, ShortPlainReadDeliversNothingAndKeepsThePosition)
{
    const std::string path = dir_.WriteFile("shrink.txt", Hundred());
    File file(context_, path.c_str());
    ASSERT_TRUE(file.IsOpen());
    file.Seek(50);
    // The file shrinks under the open handle: the recorded size no longer holds.
    ASSERT_EQ(truncate(path.c_str(), 60), 0);
    char buffer[20];
    // The 20 bytes asked for fit the recorded size but only 10 remain on disk. The read returns 0
    // instead of a partial count, and the position stays at 50.
    EXPECT_EQ(file.Read(buffer, 20), 0u);
    EXPECT_EQ(file.GetPosition(), 50u);
    // A request that fits what remains still works from the unchanged position.
    ASSERT_EQ(file.Read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), Hundred().substr(50, 10));
    // The same for a typed read's few bytes.
    file.Seek(58);
    // Only 2 bytes remain at 58, so the 4-byte read fails: it returns 0, sets the failed flag and
    // does not move.
    EXPECT_EQ(file.ReadUInt(), 0u);
    EXPECT_TRUE(file.HasReadFailed());
    EXPECT_EQ(file.GetPosition(), 58u);
    ASSERT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), Hundred().substr(58, 2));
}

TEST_F(FileTest, Checksum)
{
    const std::string path = dir_.WriteFile("abc.txt", "abc");
    {
        File file(context_, path.c_str());
        char c;
        file.Read(&c, 1);
        // The checksum covers the whole file from its start, even after a read has moved the
        // position.
        EXPECT_EQ(file.GetChecksum(), 807794786u);
        // The position is kept and the value stays.
        EXPECT_EQ(file.GetPosition(), 1u);
        EXPECT_EQ(file.GetChecksum(), 807794786u);
    }
    {
        // Bytes above 127 count as they are.
        File file(context_, dir_.WriteFile("high.bin", std::string("\xff\x80", 2)).c_str());
        // Folding from 0 gives 255 after the first byte, then 255 * 65599 + 128, with no sign
        // extension of the high bytes.
        EXPECT_EQ(file.GetChecksum(), 255u * 65599u + 128u);
    }
    {
        // More than one block of reading.
        std::string big(3000, '\0');
        unsigned expected = 0;
        for (size_t i = 0; i < big.size(); ++i)
        {
            big[i] = (char)(i * 7);
            expected = expected * 65599u + (unsigned char)big[i];
        }
        File file(context_, dir_.WriteFile("big.bin", big).c_str());
        EXPECT_EQ(file.GetChecksum(), expected);
    }
    File writing(context_, path.c_str(), FILE_WRITE);
    // A file open only for writing reports 0.
    EXPECT_EQ(writing.GetChecksum(), 0u);
}

TEST_F(FileTest, ChecksumOfEveryTailLength)
{
    // Lengths around the reading blocks and every remainder of eight and of 32, against the byte-by-byte
    // definition.
    const size_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 64, 65, 100, 1023, 16383, 16384,
        16385, 16391, 40000};
    for (size_t length : lengths)
    {
        SCOPED_TRACE(length);
        std::string bytes(length, '\0');
        unsigned expected = 0;
        for (size_t i = 0; i < length; ++i)
        {
            bytes[i] = (char)((i * 131 + 17) ^ (i >> 3));
            expected = expected * 65599u + (unsigned char)bytes[i];
        }
        File file(context_, dir_.WriteFile("tail.bin", bytes).c_str());
        // Length 0 must give 0, the fold's starting value.
        EXPECT_EQ(file.GetChecksum(), expected);
    }
}

TEST_F(FileTest, ChecksumFoldsInPiecesAsAWhole)
{
    // Folding goes on from any running value, so pieces of any length add up to the whole.
    std::string bytes(300, '\0');
    unsigned expected = 12345u;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        bytes[i] = (char)(i * 151 + (i >> 2));
        expected = expected * 65599u + (unsigned char)bytes[i];
    }
    for (unsigned split = 0; split <= bytes.size(); ++split)
    {
        SCOPED_TRACE(split);
        const unsigned first = File::FoldChecksum(12345u, bytes.data(), split);
        // Every split point from 0 to 300 is tried, including an empty first or second piece.
        // Folding the first piece from 12345, then the second from that result, must equal folding
        // the whole.
        EXPECT_EQ(File::FoldChecksum(first, bytes.data() + split, (unsigned)bytes.size() - split), expected);
    }
}

TEST_F(FileTest, CloseKeepsNameAndMode)
{
    const std::string path = dir_.WriteFile("a.txt", "abc");
    File file(context_, path.c_str(), FILE_READWRITE);
    EXPECT_EQ(file.GetChecksum(), 807794786u);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetName(), String(path.c_str()));
    EXPECT_EQ(file.GetMode(), FILE_READWRITE);
    // Close clears the size and position but keeps the name and mode; SetName changes only the
    // reported name.
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.GetPosition(), 0u);
    file.SetName("Textures/A.png");
    EXPECT_EQ(file.GetName(), "Textures/A.png");
}

TEST_F(FileTest, PathsThatAreNotRegularFilesDoNotOpen)
{
    mkdir((dir_ / "folder").c_str(), 0700);
    const std::string fifo = dir_ / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case
    {
        std::string path;
        FileMode mode;
    };
    const Case cases[] = {
        {"", FILE_READ},
        {dir_ / "missing.txt", FILE_READ},
        {dir_ / "missing/dir/file.txt", FILE_WRITE},
        {dir_ / "folder", FILE_READ},
        {dir_ / "folder", FILE_WRITE},
        {dir_ / "folder", FILE_READWRITE},
        {dir_.Path(), FILE_READ},
        // A pipe with no writer would block a plain open.
        {fifo, FILE_READ},
        {fifo, FILE_WRITE},
        {fifo, FILE_READWRITE},
    };
    for (const Case& item : cases)
    {
        File file(context_);
        // Each case must fail to open, and a failed open leaves the File closed.
        EXPECT_FALSE(file.Open(item.path.c_str(), item.mode)) << item.path << " mode " << item.mode;
        EXPECT_FALSE(file.IsOpen());
    }
    struct stat info;
    ASSERT_EQ(stat((dir_ / "folder").c_str(), &info), 0);
    // Trying to open the folder in write modes did not replace or remove it.
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

TEST_F(FileTest, FailedOpenClosesThePreviousFile)
{
    File file(context_, dir_.WriteFile("a.txt", "abc").c_str());
    ASSERT_TRUE(file.IsOpen());
    // A failed Open closes the file that was open before, so the size reads 0 again.
    EXPECT_FALSE(file.Open((dir_ / "missing").c_str()));
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 0u);
}

TEST_F(FileTest, BackslashesAreSeparators)
{
    dir_.WriteFile("sub/x.txt", "xyz");
    const String path = (String(dir_.Path().c_str()) + "sub\\x.txt");
    File file(context_, path);
    ASSERT_TRUE(file.IsOpen());
    // The name is kept exactly as given, backslash included, while the file opened is sub/x.txt.
    EXPECT_EQ(file.GetName(), path);
    EXPECT_EQ(file.GetSize(), 3u);
}

TEST_F(FileTest, HandlesAreClosedOnExec)
{
    const std::string path = dir_.WriteFile("exec.txt", "abc");
    {
        File file(context_, path.c_str());
        ASSERT_TRUE(file.IsOpen());
        const long flags = OpenFlagsOf(path);
        ASSERT_NE(flags, -1);
        // The descriptor carries close-on-exec, so an exec'd child does not keep it, and it is
        // blocking.
        EXPECT_TRUE(flags & O_CLOEXEC);
        EXPECT_FALSE(flags & O_NONBLOCK);
    }
    // Once the File is out of scope, no descriptor for the path remains.
    EXPECT_EQ(OpenFlagsOf(path), -1);
}
