/*
 * Builds package files byte by byte, writes them to a per-test temporary directory and checks how
 * PackageFile reads them: the header and entry table, case-insensitive lookup, duplicate names,
 * merging a second package, and reading plain and LZ4-compressed entries through File. Pack lays
 * out a 4-byte id, the entry count and a checksum, then one table row per entry (name, NUL,
 * offset, size, checksum), then every entry's stored bytes. All numbers are 32-bit little-endian.
 * Packed entries store a chain of blocks made by Block and Blocks. The later tests feed truncated,
 * out-of-range, over-claiming and randomly damaged packages and expect opening and reading to fail
 * or stop cleanly, leaving earlier state unchanged.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/JSONFile.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>

#include <Common/PeakMemory.h>
#include <Common/TempDirectory.h>

#include <gtest/gtest.h>
#include <lz4.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// A small package writer for the fixtures: header, entry table, then the entries' stored bytes.

std::string U16(unsigned value) { return std::string{(char)(value & 0xff), (char)((value >> 8) & 0xff)}; }

// Little-endian, built from two U16 halves with the low half first, so 0x01020304 becomes the
// bytes 04 03 02 01.
std::string U32(uint32_t value) { return U16(value & 0xffff) + U16(value >> 16); }

// Rolling multiply-and-add over the bytes, starting from 0. "ab" gives 97, then 97 * 65599 + 98 =
// 6363201. The result only has to agree with what Pack writes into the table, because PackageFile
// reports the stored value as it is.
unsigned Checksum(const std::string& data)
{
    unsigned checksum = 0;
    // Bytes are taken as unsigned char, so values 128 to 255 add as positive numbers instead of
    // sign-extending.
    for (unsigned char byte : data)
        checksum = checksum * 65599u + byte;
    return checksum;
}

/// One compressed block: unpacked size, packed size, the packed bytes.
std::string Block(const std::string& data)
{
    // Sized to LZ4's worst-case bound so compression cannot run out of room; the unused tail is
    // cut off below.
    std::string packed(LZ4_compressBound((int)data.size()), '\0');
    const int packedSize = LZ4_compress_default(data.data(), packed.data(), (int)data.size(), (int)packed.size());
    // Both sizes are written as 16 bits, so callers keep each block at 65535 bytes or fewer; U16
    // would silently drop higher bits.
    return U16((unsigned)data.size()) + U16((unsigned)packedSize) + packed.substr(0, packedSize);
}

/// Data split into blocks of the given sizes; the last size repeats for what is left.
std::string Blocks(const std::string& data, const std::vector<unsigned>& sizes)
{
    std::string out;
    size_t at = 0;
    // Empty data makes no blocks at all. The index is clamped to the last size, so 10000 bytes
    // with {1000} give ten blocks, and 8292 bytes with {4096, 4096, 100} give 4096, 4096 and 100.
    for (size_t i = 0; at < data.size(); ++i)
    {
        // The final block is shortened to whatever is left, e.g. 5000 bytes with {4096} gives 4096
        // then 904.
        const size_t size = std::min<size_t>(sizes[std::min(i, sizes.size() - 1)], data.size() - at);
        out += Block(data.substr(at, size));
        at += size;
    }
    return out;
}

// One table row plus the bytes written into the data area; the fields can be set independently to
// build inconsistent tables.
struct PackEntry
{
    std::string name;
    /// Bytes as they lie in the file.
    std::string stored;
    /// Size in the table (decoded size in a compressed package).
    uint32_t size;
    // Written into the table verbatim; nothing checks it against the data.
    uint32_t checksum;
    /// Offset in the table instead of where the stored bytes land.
    bool overrideOffset = false;
    // Used only when overrideOffset is set; otherwise Pack computes the real position.
    uint32_t offset = 0;
};

// The stored bytes are the data itself, and the table size is their length.
PackEntry Plain(const std::string& name, const std::string& data)
{
    return {name, data, (uint32_t)data.size(), Checksum(data)};
}

// The stored bytes are LZ4 blocks while the table size is the decoded length, which is what a
// compressed package's table holds.
PackEntry Packed(const std::string& name, const std::string& data, const std::vector<unsigned>& blockSizes = {4096})
{
    return {name, Blocks(data, blockSizes), (uint32_t)data.size(), Checksum(data)};
}

// Two passes: the table length must be known first, because the first entry's data starts right
// after the 12-byte header and the table. Each row takes name + NUL + 12 bytes, so a single
// "x.txt" entry starts its data at 12 + 6 + 12 = 30.
std::string Pack(const char* id, const std::vector<PackEntry>& entries, uint32_t checksum = 0xC0FFEE)
{
    size_t tableSize = 0;
    for (const PackEntry& entry : entries)
        tableSize += entry.name.size() + 1 + 12;
    std::string table;
    std::string data;
    size_t dataOffset = 12 + tableSize;
    for (const PackEntry& entry : entries)
    {
        table += entry.name + std::string(1, '\0');
        // Offsets count from the start of this package's bytes. When host bytes are put in front,
        // PackageFile adds the package's start itself, as AppendedPackage checks.
        table += U32(entry.overrideOffset ? entry.offset : (uint32_t)dataOffset);
        table += U32(entry.size) + U32(entry.checksum);
        data += entry.stored;
        dataOffset += entry.stored.size();
    }
    // The id is expected to be four characters, so that count and checksum land at bytes 4 and 8
    // of the 12-byte header.
    return std::string(id) + U32((uint32_t)entries.size()) + U32(checksum) + table + data;
}

/// Bytes that compress but are not all alike.
std::string Pattern(size_t size, unsigned seed = 1)
{
    // In each 64-byte row, the first 40 bytes repeat one letter that advances a, b, c… per row,
    // and the last 24 come from a multiply-add generator seeded by seed. Positions 0..39 are 'a'
    // and 64..103 are 'b', so LZ4 finds runs while different seeds still give different contents.
    std::string out(size, '\0');
    unsigned state = seed;
    for (size_t i = 0; i < size; ++i)
    {
        state = state * 1103515245u + 12345u;
        out[i] = (i % 64 < 40) ? (char)('a' + (i / 64) % 26) : (char)(state >> 24);
    }
    return out;
}

/// The start of a DDS file for DXT1 data of the given size, as many levels as asked.
std::string DdsHeader(uint32_t width, uint32_t height, uint32_t levels)
{
    // Only a few header fields are filled in, counted from the start of the magic: height at 12,
    // width at 16, level count at 28 and the format code at 84. Everything else stays zero.
    std::string header = "DDS " + std::string(124, '\0');
    header.replace(12, 4, U32(height));
    header.replace(16, 4, U32(width));
    header.replace(28, 4, U32(levels));
    header.replace(84, 4, "DXT1");
    return header;
}

// Reads in chunks of requestSize until Read returns 0, so the request size does not change the
// result. It ends only if the file eventually returns 0 at its end or on failure.
std::string ReadAll(File& file, unsigned requestSize)
{
    std::string out;
    std::vector<char> buffer(requestSize);
    while (unsigned got = file.Read(buffer.data(), requestSize))
        out.append(buffer.data(), got);
    return out;
}

class PackageFileTest : public ::testing::Test
{
protected:
    // Returns the full path of the written file as an engine String, which is what
    // PackageFile::Open takes.
    String Write(const std::string& name, const std::string& contents)
    {
        return dir_.WriteFile(name, contents).c_str();
    }

    // A fresh Context per test, so packages and files of one test never share engine state with
    // another.
    SharedPtr<Context> context_{new Context()};
    MorvekTest::TempDirectory dir_;
};

}

TEST_F(PackageFileTest, HeaderAndTable)
{
    const std::string texture = Pattern(300);
    const std::string text = "hello package";
    const std::string package = Pack("KPAK",
        {Plain("Textures/Stone.PNG", texture), Plain("readme.txt", text), Plain("Empty.bin", "")}, 0xDEADBEEF);
    const String path = Write("data.pak", package);

    SharedPtr<PackageFile> pak(new PackageFile(context_));
    EXPECT_EQ(pak->GetNumFiles(), 0u);
    EXPECT_EQ(pak->GetName(), "");
    ASSERT_TRUE(pak->Open(path));
    EXPECT_EQ(pak->GetTypeName(), "PackageFile");
    EXPECT_EQ(pak->GetName(), path);
    EXPECT_EQ(pak->GetNameHash(), StringHash(path));
    EXPECT_EQ(pak->GetNumFiles(), 3u);
    // The total size is the whole file's length, header and table included.
    EXPECT_EQ(pak->GetTotalSize(), (unsigned)package.size());
    EXPECT_EQ(pak->GetChecksum(), 0xDEADBEEFu);
    EXPECT_FALSE(pak->IsCompressed());
    // Names come back lowercased and in table order; the empty entry is still listed.
    EXPECT_EQ(pak->GetEntryNames(), (Vector<String>{"textures/stone.png", "readme.txt", "empty.bin"}));

    // Header plus one row per entry: "Textures/Stone.PNG" is 18 characters, so 18 + NUL + 12 = 31;
    // "readme.txt" gives 23 and "Empty.bin" gives 22. The total is 88.
    const unsigned dataStart = 12 + (18 + 13) + (10 + 13) + (9 + 13);
    const PackageEntry* entry = pak->GetEntry("textures/stone.png");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->offset_, dataStart);
    EXPECT_EQ(entry->size_, 300u);
    EXPECT_EQ(entry->checksum_, Checksum(texture));
    ASSERT_TRUE(pak->GetEntry("README.TXT"));
    // The second entry follows the first one's 300 stored bytes.
    EXPECT_EQ(pak->GetEntry("README.TXT")->offset_, dataStart + 300);
}

// Lookup folds case on both sides but does no other normalising: a backslash is not a slash,
// partial names do not match, and the empty name matches nothing.
TEST_F(PackageFileTest, LookupIgnoresLetterCase)
{
    const String path = Write("case.pak", Pack("KPAK", {Plain("Models/Box.mdl", "box"), Plain("lower.txt", "l")}));
    PackageFile pak(context_, path);
    for (const char* name : {"Models/Box.mdl", "models/box.mdl", "MODELS/BOX.MDL", "mOdElS/bOx.MdL"})
    {
        EXPECT_TRUE(pak.Exists(name)) << name;
        EXPECT_TRUE(pak.GetEntry(name)) << name;
    }
    for (const char* name : {"Lower.TXT", "lower.txt"})
        EXPECT_TRUE(pak.Exists(name)) << name;
    for (const char* name : {"Models/Box", "Box.mdl", "", "models\\box.mdl"})
    {
        EXPECT_FALSE(pak.Exists(name)) << name;
        EXPECT_FALSE(pak.GetEntry(name)) << name;
    }
}

// Duplicates are matched after lowercasing. The third row replaces the first one's data but keeps
// the first one's place in the order, so two names remain.
TEST_F(PackageFileTest, LaterEntryOfTheSameNameReplacesTheEarlierInPlace)
{
    const String path =
        Write("dup.pak", Pack("KPAK", {Plain("A.txt", "first"), Plain("b.txt", "bee"), Plain("a.TXT", "second!")}));
    PackageFile pak(context_, path);
    EXPECT_EQ(pak.GetNumFiles(), 2u);
    EXPECT_EQ(pak.GetEntryNames(), (Vector<String>{"a.txt", "b.txt"}));
    File file(context_, &pak, "A.txt");
    EXPECT_EQ(ReadAll(file, 64), "second!");
}

// A second Open merges rather than replaces: shared.txt takes the new entry (7 bytes, "two two"),
// only2.txt is appended, and name, compression and checksum all come from the latest package.
TEST_F(PackageFileTest, OpeningAgainAddsEntries)
{
    const String first = Write("one.pak", Pack("KPAK", {Plain("shared.txt", "one"), Plain("only1.txt", "1")}));
    const String second =
        Write("two.pak", Pack("KLZ4", {Packed("Shared.txt", "two two"), Packed("only2.txt", "2")}, 7));
    PackageFile pak(context_, first);
    ASSERT_TRUE(pak.Open(second));
    EXPECT_EQ(pak.GetEntryNames(), (Vector<String>{"shared.txt", "only1.txt", "only2.txt"}));
    EXPECT_EQ(pak.GetName(), second);
    EXPECT_TRUE(pak.IsCompressed());
    EXPECT_EQ(pak.GetChecksum(), 7u);
    EXPECT_EQ(pak.GetEntry("shared.txt")->size_, 7u);
}

TEST_F(PackageFileTest, ReadingPlainEntries)
{
    const std::string first = Pattern(5000, 3);
    const std::string second = "second entry";
    const String path = Write("plain.pak", Pack("KPAK", {Plain("first.bin", first), Plain("Second.txt", second)}));
    PackageFile pak(context_, path);

    File file(context_, &pak, "FIRST.bin");
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsPackaged());
    EXPECT_EQ(file.GetMode(), FILE_READ);
    EXPECT_EQ(file.GetName(), "FIRST.bin");
    EXPECT_EQ(file.GetSize(), 5000u);
    EXPECT_EQ(file.GetChecksum(), Checksum(first));
    // The entry ends where its data ends, not at the next entry's data.
    EXPECT_EQ(ReadAll(file, 777), first);
    // Reading from 4990 can return only the 10 bytes left, even though 100 were asked for.
    EXPECT_EQ(file.Seek(4990), 4990u);
    char buffer[100];
    EXPECT_EQ(file.Read(buffer, 100), 10u);
    EXPECT_EQ(std::string(buffer, 10), first.substr(4990));
    // Seeking past the end clamps to the entry size.
    EXPECT_EQ(file.Seek(100000), 5000u);
    // Packaged files open read-only, so writes return 0.
    EXPECT_EQ(file.Write("x", 1), 0u);

    File other(context_, &pak, "second.txt");
    EXPECT_EQ(ReadAll(other, 3), second);
    EXPECT_EQ(other.Seek(7), 7u);
    // "second " is 7 bytes, so the rest of the entry is "entry".
    EXPECT_EQ(other.ReadString(), "entry");

    File missing(context_, &pak, "third.txt");
    EXPECT_FALSE(missing.IsOpen());
    // Without a package the file does not fall back to the disk.
    File noPackage(context_, nullptr, "first.bin");
    EXPECT_FALSE(noPackage.IsOpen());
}

TEST_F(PackageFileTest, EntryChecksumIsTheStoredOne)
{
    PackEntry entry = Plain("x.txt", "abc");
    entry.checksum = 12345;
    PackageFile pak(context_, Write("sum.pak", Pack("KPAK", {entry})));
    File file(context_, &pak, "x.txt");
    // Asking for the checksum returns the table value without reading, so the position stays at 0.
    EXPECT_EQ(file.GetChecksum(), 12345u);
    EXPECT_EQ(file.GetPosition(), 0u);
}

TEST_F(PackageFileTest, CompressedEntryAcrossBlocksInAnyRequestSize)
{
    const std::string data = Pattern(8292, 5);
    const String path =
        Write("packed.pak", Pack("KLZ4", {Packed("Data.bin", data, {4096, 4096, 100}), Packed("next.bin", "after")}));
    PackageFile pak(context_, path);
    ASSERT_TRUE(pak.IsCompressed());
    // Request sizes straddle the 4096-byte block edges and exceed the whole entry. Each pass opens
    // a new File, so every pass starts from byte 0.
    for (unsigned requestSize : {1u, 7u, 100u, 4095u, 4096u, 4097u, 5000u, 8292u, 10000u})
    {
        File file(context_, &pak, "data.bin");
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetSize(), 8292u);
        EXPECT_EQ(ReadAll(file, requestSize), data) << "requests of " << requestSize;
        EXPECT_EQ(file.GetPosition(), 8292u);
    }
    File next(context_, &pak, "next.bin");
    // next.bin's blocks follow data.bin's, so reading data.bin must stop at its own decoded size
    // and not run into them.
    EXPECT_EQ(ReadAll(next, 2), "after");
}

TEST_F(PackageFileTest, CompressedEntrySeeks)
{
    const std::string data = Pattern(10000, 9);
    PackageFile pak(context_, Write("seek.pak", Pack("KLZ4", {Packed("s.bin", data, {1000})})));
    File file(context_, &pak, "s.bin");
    char buffer[10];
    ASSERT_EQ(file.Read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), data.substr(0, 10));
    // Back to anywhere but the start stays put.
    EXPECT_EQ(file.Seek(5), 10u);
    ASSERT_EQ(file.Read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), data.substr(10, 10));
    // Back to the start reads the same bytes again.
    EXPECT_EQ(file.Seek(0), 0u);
    ASSERT_EQ(file.Read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), data.substr(0, 10));
    // Forward skips across blocks.
    EXPECT_EQ(file.Seek(4321), 4321u);
    ASSERT_EQ(file.Read(buffer, 10), 10u);
    EXPECT_EQ(std::string(buffer, 10), data.substr(4321, 10));
    // Seeking past the end clamps to 10000, after which nothing remains to read.
    EXPECT_EQ(file.Seek(20000), 10000u);
    EXPECT_EQ(file.Read(buffer, 10), 0u);
}

TEST_F(PackageFileTest, LaterBlocksLargerThanTheFirst)
{
    const std::string data = Pattern(100 + 4096 + 65535 + 17, 11);
    // The first block is the smallest, so the decoder cannot size its buffer from the first block
    // alone. 65536 is larger than any block.
    PackageFile pak(context_, Write("grow.pak", Pack("KLZ4", {Packed("g.bin", data, {100, 4096, 65535, 17})})));
    for (unsigned requestSize : {64u, 65536u})
    {
        File file(context_, &pak, "g.bin");
        EXPECT_EQ(ReadAll(file, requestSize), data);
    }
}

TEST_F(PackageFileTest, DamagedBlocksEndTheRead)
{
    const std::string good = Pattern(3000, 13);
    // Three valid 1000-byte blocks come first, then each case appends a different bad tail.
    const std::string goodBlocks = Blocks(good, {1000});
    std::string corrupt = Block(Pattern(1000, 17));
    // Literal-length bytes that run far past the packed bytes.
    std::fill(corrupt.begin() + 4, corrupt.end(), (char)0xFF);
    std::string shortDecode = Block(Pattern(500, 19));
    shortDecode[0] = (char)0xE8; // claims 1000 unpacked bytes, decodes to 500
    shortDecode[1] = 0x03;

    struct Case
    {
        const char* name;
        std::string tail;
    };
    const Case cases[] = {
        {"corrupt data", corrupt},
        {"short decode", shortDecode},
        {"zero unpacked size", U16(0) + U16(3) + "abc"},
        {"zero packed size", U16(100) + U16(0)},
        {"short header", U16(1000)},
        {"packed bytes past the end", U16(1000) + U16(60000) + "xyz"},
        {"no more blocks", ""},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        // The table claims 10000 bytes with checksum 0, while only 3000 decode; each tail must
        // stop the read at exactly 3000.
        PackEntry entry{"bad.bin", goodBlocks + item.tail, 10000, 0};
        PackageFile pak(context_, Write("bad.pak", Pack("KLZ4", {entry})));
        File file(context_, &pak, "bad.bin");
        ASSERT_TRUE(file.IsOpen());
        EXPECT_EQ(file.GetSize(), 10000u);
        std::string out(10000, '\0');
        EXPECT_EQ(file.Read(out.data(), 10000), 3000u);
        EXPECT_TRUE(out.substr(0, 3000) == good);
        EXPECT_EQ(file.GetPosition(), 3000u);
        EXPECT_EQ(file.Read(out.data(), 10), 0u);
        // A forward seek can go no further than where decoding stopped, here 3000.
        EXPECT_EQ(file.Seek(9000), 3000u);
        // Rewinding reads the good blocks again.
        EXPECT_EQ(file.Seek(0), 0u);
        EXPECT_TRUE(ReadAll(file, 999) == good);
    }
}

TEST_F(PackageFileTest, AppendedPackage)
{
    std::string package = Pack("KPAK", {Plain("inner/One.txt", "one"), Plain("two.txt", Pattern(2000))});
    // The package must leave room to be padded to 2996 bytes plus the 4-byte trailer.
    ASSERT_LT(package.size(), 2996u);
    package += std::string(2996 - package.size(), 'p') + U32(3000);
    const std::string host = std::string(7000, 'h') + package;
    ASSERT_EQ(host.size(), 10000u);
    const String path = Write("game.bin", host);

    PackageFile pak(context_, path);
    ASSERT_EQ(pak.GetNumFiles(), 2u);
    EXPECT_EQ(pak.GetTotalSize(), 10000u);
    // Header 12 + "inner/One.txt" (13 + NUL + 12) + "two.txt" (7 + NUL + 12) = 58.
    const unsigned stored = 12 + (14 + 12) + (8 + 12);
    // Table offsets count from the package start, so the host's 7000 bytes are added to them.
    EXPECT_EQ(pak.GetEntry("inner/one.txt")->offset_, 7000 + stored);
    EXPECT_EQ(pak.GetEntry("two.txt")->offset_, 7000 + stored + 3);
    File file(context_, &pak, "two.txt");
    EXPECT_EQ(ReadAll(file, 500), Pattern(2000));

    // Asked for at its start offset it opens too; elsewhere it is not searched for.
    PackageFile direct(context_);
    EXPECT_TRUE(direct.Open(path, 7000));
    EXPECT_EQ(direct.GetEntry("two.txt")->offset_, 7000 + stored + 3);
    PackageFile wrongStart(context_);
    // Only the given start is checked; at 100 there is no id, so Open fails instead of searching.
    EXPECT_FALSE(wrongStart.Open(path, 100));
}

TEST_F(PackageFileTest, FilesWithoutAPackageDoNotOpen)
{
    mkdir((dir_ / "folder.pak").c_str(), 0700);
    const std::string body(100, 'x');
    struct Case
    {
        const char* name;
        std::string contents;
    };
    // Each trailer case uses a 104-byte file. A trailer of 0 points at nothing, 105 points before
    // the file's start, 50 lands at byte 54 inside the 'x' bytes, and 0xFFFFFFFF wraps around.
    const Case cases[] = {
        {"empty", ""},
        {"short", "KP"},
        {"wrong id", "KPAX" + U32(0) + U32(0)},
        {"trailing zero", body + U32(0)},
        {"trailing past the start", body + U32(105)},
        {"trailing at no package", body + U32(50)},
        {"trailing wraps", body + U32(0xFFFFFFFF)},
    };
    for (const Case& item : cases)
    {
        PackageFile pak(context_);
        EXPECT_FALSE(pak.Open(Write("not.pak", item.contents))) << item.name;
        // A failed open leaves the name empty.
        EXPECT_EQ(pak.GetName(), "") << item.name;
    }
    PackageFile pak(context_);
    EXPECT_FALSE(pak.Open((dir_ / "missing.pak").c_str()));
    EXPECT_FALSE(pak.Open((dir_ / "folder.pak").c_str()));
}

TEST_F(PackageFileTest, EntriesOutsideTheFileAreLeftOut)
{
    const std::string data = "0123456789";
    std::vector<PackEntry> entries = {Plain("fits.txt", data), Plain("past.txt", data), Plain("wraps.txt", data),
        Plain("end.txt", data)};
    const std::string probe = Pack("KPAK", entries);
    // The overrides below change no lengths, so this size is also the final file's size.
    const uint32_t fileSize = (uint32_t)probe.size();
    // One byte past the end.
    entries[1].overrideOffset = true;
    // The entry would run from fileSize - 9 to fileSize + 1.
    entries[1].offset = fileSize - 9;
    // Offset plus size wraps around 32 bits to a small number.
    entries[2].overrideOffset = true;
    // 0xFFFFFFF8 + 10 wraps to 2 in 32 bits, which must not pass a bounds check.
    entries[2].offset = 0xFFFFFFF8u;
    // Ends exactly at the end: kept.
    entries[3].overrideOffset = true;
    entries[3].offset = fileSize - 10;
    PackageFile pak(context_, Write("out.pak", Pack("KPAK", entries)));
    EXPECT_EQ(pak.GetEntryNames(), (Vector<String>{"fits.txt", "end.txt"}));
    EXPECT_EQ(pak.GetNumFiles(), 2u);

    // In a compressed package the decoded size may be larger than the file, but the offset may not lie
    // past the end, nor wrap when the start offset is added.
    std::vector<PackEntry> packed = {Packed("big.bin", std::string(50000, 'z')), Packed("far.bin", "far")};
    packed[1].overrideOffset = true;
    packed[1].offset = 0xFFFFFF00u;
    std::string appended = Pack("KLZ4", packed);
    // The 1000 host bytes shift the start, so far.bin's 0xFFFFFF00 plus 1000 wraps past 32 bits.
    // big.bin decodes to 50000 bytes, far more than the file holds, and is kept.
    appended = std::string(1000, 'h') + appended + U32((uint32_t)appended.size() + 4);
    PackageFile compressed(context_, Write("big.pak", appended));
    EXPECT_EQ(compressed.GetEntryNames(), (Vector<String>{"big.bin"}));
    File file(context_, &compressed, "big.bin");
    EXPECT_EQ(ReadAll(file, 4096), std::string(50000, 'z'));
}

TEST_F(PackageFileTest, CompressedEntriesClaimingMoreThanTheirBytesCanHoldAreLeftOut)
{
    // An LZ4 block decodes to at most 255 bytes per packed byte, so an entry cannot decode to more than 255
    // times the bytes from its offset to the end of the file.
    std::vector<PackEntry> entries = {Packed("huge.xml", "<a/>"), Packed("most.xml", "<b/>"),
        Packed("real.xml", "<c/>")};
    entries[0].size = 0xFFFFFFFFu;
    const std::string probe = Pack("KLZ4", entries);
    // The bytes from most.xml's data to the file's end: the whole file minus the header, three
    // rows of 21 bytes ("xxxx.xml" + NUL + 12) and huge.xml's stored bytes.
    const uint32_t mostLeft = (uint32_t)(probe.size() - (12 + 3 * (9 + 12)) - entries[0].stored.size());
    // Exactly 255 times the bytes left is still allowed; one more, as set further down, is
    // rejected.
    entries[1].size = mostLeft * 255;
    const std::string contents = Pack("KLZ4", entries);
    // Changing only table sizes leaves the layout, and so mostLeft, unchanged.
    ASSERT_EQ(contents.size(), probe.size());
    PackageFile pak(context_, Write("claims.pak", contents));
    EXPECT_EQ(pak.GetEntryNames(), (Vector<String>{"most.xml", "real.xml"}));

    entries[1].size = mostLeft * 255 + 1;
    PackageFile over(context_, Write("over.pak", Pack("KLZ4", entries)));
    EXPECT_EQ(over.GetEntryNames(), (Vector<String>{"real.xml"}));
}

// An entry may claim up to 255 times its bytes; the loaders that read a whole entry at once must not believe
// the claim before the bytes arrive, nor fail to load an honest entry.
TEST_F(PackageFileTest, LoadersReadClaimedSizesInPieces)
{
    std::string json = "{\"items\": [";
    for (int i = 0; i < 20000; ++i)
        json += std::to_string(i) + ", ";
    json += "0]}";
    std::string xml = "<root>";
    for (int i = 0; i < 5000; ++i)
        xml += "<item value=\"" + std::to_string(i) + "\"/>";
    xml += "</root>";

    std::vector<PackEntry> entries = {Packed("claim.json", json), Packed("claim.xml", xml), Packed("claim.png", "x"),
        Packed("claim.dds", DdsHeader(4, 4, 1)), Packed("real.json", json), Packed("real.xml", xml),
        // Unreadable filler that gives the claims room.
        Plain("filler.bin", Pattern(1 << 20, 5))};
    // Four entries each claim 200 MiB. The 1 MiB filler after them gives over 255 MiB of room
    // under the 255× rule, so all seven entries are kept.
    const uint32_t claim = 200u << 20;
    for (int i = 0; i < 4; ++i)
        entries[i].size = claim;
    PackageFile pak(context_, Write("claims.pak", Pack("KLZ4", entries)));
    ASSERT_EQ(pak.GetNumFiles(), 7u);

    // The loaders must not allocate the claimed size up front; the peak growth across the failed
    // loads must stay under 64 MiB.
    const uint64_t peakBefore = MorvekTest::PeakResidentBytes();
    auto load = [&](Resource& resource, const char* name) {
        File file(context_, &pak, name);
        EXPECT_TRUE(file.IsOpen()) << name;
        return resource.Load(file);
    };
    SharedPtr<JSONFile> jsonFile(new JSONFile(context_));
    SharedPtr<XMLFile> xmlFile(new XMLFile(context_));
    SharedPtr<Image> image(new Image(context_));
    EXPECT_FALSE(load(*jsonFile, "claim.json"));
    EXPECT_FALSE(load(*xmlFile, "claim.xml"));
    EXPECT_FALSE(load(*image, "claim.png"));
    EXPECT_FALSE(load(*image, "claim.dds"));
    {
        // A buffer read from the entry holds what arrived.
        File file(context_, &pak, "claim.json");
        // A buffer sized by the claim must end up with at least the JSON text and less than the
        // 200 MiB claim.
        VectorBuffer buffer(file, claim);
        EXPECT_GE(buffer.GetSize(), json.size());
        EXPECT_LT(buffer.GetSize(), claim);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), json.size()), json);
    }
    EXPECT_LT(MorvekTest::PeakResidentBytes() - peakBefore, 64ull << 20);

    ASSERT_TRUE(load(*jsonFile, "real.json"));
    // 20000 numbers plus the closing 0 give 20001 items.
    EXPECT_EQ(jsonFile->GetRoot().GetChild("items").GetSize(), 20001u);
    ASSERT_TRUE(load(*xmlFile, "real.xml"));
    EXPECT_EQ(xmlFile->GetRoot().GetChild("item").GetAttribute("value"), "0");
}

TEST_F(PackageFileTest, DamagedTablesFailAndChangeNothing)
{
    const String good = Write("good.pak", Pack("KPAK", {Plain("kept.txt", "kept")}, 99));
    const std::string valid = Pack("KPAK", {Plain("a.txt", "aaaa"), Plain("b.txt", "bbbb")}, 5);
    // Two rows of "a.txt" + NUL + 12 after the 12-byte header.
    const size_t tableEnd = 12 + 2 * (6 + 12);
    std::string absurd = valid;
    // Bytes 4..7 hold the entry count.
    absurd.replace(4, 4, U32(0xFFFFFFFFu));
    std::string tooMany = valid;
    tooMany.replace(4, 4, U32(3));

    struct Case
    {
        const char* name;
        std::string contents;
    };
    // The cuts fall inside the header (10), inside the first name (14), inside the first row's
    // numbers (12 + 6 + 7) and one byte short of the table's end.
    const Case cases[] = {
        {"absurd count", absurd},
        {"count past the table", tooMany.substr(0, tableEnd)},
        {"cut in the header", valid.substr(0, 10)},
        {"cut in a name", valid.substr(0, 14)},
        {"cut in a record", valid.substr(0, 12 + 6 + 7)},
        {"cut in the second record", valid.substr(0, tableEnd - 1)},
    };
    for (const Case& item : cases)
    {
        PackageFile pak(context_, good);
        ASSERT_EQ(pak.GetNumFiles(), 1u);
        // Each failed open must leave the earlier package's entries, name, checksum and
        // compression flag untouched.
        EXPECT_FALSE(pak.Open(Write("damaged.pak", item.contents))) << item.name;
        EXPECT_EQ(pak.GetEntryNames(), (Vector<String>{"kept.txt"})) << item.name;
        EXPECT_EQ(pak.GetName(), good) << item.name;
        EXPECT_EQ(pak.GetChecksum(), 99u) << item.name;
        EXPECT_FALSE(pak.IsCompressed()) << item.name;
    }
}

// Truncated and bit-flipped packages: opening and reading every entry ends, whatever the damage.
TEST_F(PackageFileTest, DamagedPackagesNeitherCrashNorHang)
{
    std::vector<std::string> bases;
    bases.push_back(
        Pack("KPAK", {Plain("one.txt", Pattern(700, 21)), Plain("Two.bin", Pattern(300, 22)), Plain("three", "3")}));
    bases.push_back(Pack("KLZ4",
        {Packed("one.bin", Pattern(3000, 23), {1000, 300}), Packed("two.txt", "two"),
            Packed("three.bin", Pattern(700, 24), {256})}));
    {
        std::string appended = bases[1];
        bases.push_back(std::string(64, 'h') + appended + U32((uint32_t)appended.size() + 4));
    }
    {
        // Entries that claim far more than they hold.
        std::vector<PackEntry> claims = {Packed("claim.bin", Pattern(900, 25), {300}), Packed("four.bin", "4")};
        // 255 × 900 sits at the 255× limit for 900 decoded bytes; 0xFFFFFFFF is far beyond any
        // file.
        claims[0].size = 255 * 900;
        claims[1].size = 0xFFFFFFFFu;
        bases.push_back(Pack("KLZ4", claims));
    }

    // Fixed seed, so every run tries the same damaged variants.
    std::mt19937 random(12345);
    const String path = dir_.Path().c_str() + String("fuzz.pak");
    unsigned variants = 0;
    unsigned opened = 0;
    auto exercise = [&](const std::string& contents) {
        dir_.WriteFile("fuzz.pak", contents);
        ++variants;
        PackageFile pak(context_);
        if (!pak.Open(path))
            return;
        ++opened;
        // No base has more than three entries, so a damaged table must never yield more.
        EXPECT_LE(pak.GetNumFiles(), 3u);
        char buffer[333];
        for (const String& name : pak.GetEntryNames())
        {
            File file(context_, &pak, name);
            if (!file.IsOpen())
                continue;
            uint64_t total = 0;
            while (unsigned got = file.Read(buffer, sizeof buffer))
                total += got;
            // Reading never yields more than the size the entry reports.
            EXPECT_LE(total, file.GetSize());
            file.Seek(0);
            file.Read(buffer, 10);
            file.Seek(file.GetSize() / 2);
            file.Seek(file.GetSize());
            file.GetChecksum();
        }
    };

    for (const std::string& base : bases)
    {
        // The step grows with the length (1 + length / 32), so short prefixes are tried byte by
        // byte and longer ones more sparsely; at length 64 the step is 3.
        for (size_t length = 0; length < base.size(); length += 1 + length / 32)
            exercise(base.substr(0, length));
        for (int i = 0; i < 120; ++i)
        {
            std::string damaged = base;
            const int flips = 1 + (int)(random() % 4);
            for (int j = 0; j < flips; ++j)
                damaged[random() % damaged.size()] ^= (char)(1 + random() % 255);
            exercise(damaged);
        }
    }
    // The counts show that enough variants ran and that many of them still opened, so reading was
    // exercised as well as rejection.
    EXPECT_GT(variants, 500u);
    EXPECT_GT(opened, 100u);
}
