/*
 * Builds, on first use, a 100 MB entry of repeated values and seeded noise. It writes that entry
 * into a stored package and an LZ4-block package in /tmp, writes a third file of typed records,
 * and removes all three at exit. Entry reads go through PackageFile and File by the entry name,
 * and are set against stdio reads decoded by LZ4 and against LZ4 decoding the same blocks from
 * memory. Small typed reads compare File with MemoryBuffer over the same bytes. Every benchmark
 * shares the one Fixture and its Context.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/PackageFile.h>

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// 100 * 1024 * 1024 = 104,857,600 bytes, exactly 3,200 blocks of 32,768, so no block is short.
constexpr size_t ENTRY_SIZE = 100u * 1024u * 1024u;
constexpr unsigned BLOCK_SIZE = 32768;
constexpr unsigned REQUEST_SIZE = 65536;
constexpr unsigned TYPED_RECORDS = 256 * 1024;

// Little-endian: 0x1234 appends 0x34 then 0x12; only the low 16 bits of value are kept.
void PutU16(std::string& out, unsigned value)
{
    out += (char)(value & 0xff);
    out += (char)(value >> 8);
}

void PutU32(std::string& out, uint32_t value)
{
    PutU16(out, value & 0xffff);
    PutU16(out, value >> 16);
}

/// A one-entry package: header, table, then the entry's stored bytes.
std::string PackageWithOneEntry(const char* id, const std::string& stored, uint32_t size)
{
    const std::string name = "data.bin";
    std::string out = id;
    PutU32(out, 1);
    PutU32(out, 0);
    out += name + std::string(1, '\0');
    // The offset counts the three 4-byte fields still to come, so it points at the stored bytes: 4
    // + 4 + 4 + 9 (the name and its terminator) + 12 = 33.
    PutU32(out, (uint32_t)(out.size() + 12));
    PutU32(out, size);
    PutU32(out, 0);
    return out + stored;
}

void WriteWhole(const std::string& path, const std::string& data)
{
    FILE* file = fopen(path.c_str(), "wb");
    // Without the fixture files nothing can be measured, so any open or write failure aborts.
    if (!file || fwrite(data.data(), 1, data.size(), file) != data.size())
        abort();
    fclose(file);
}

/// 100 MB of game-like data (runs of structured records and noise) packed twice in /tmp, removed at exit.
struct Fixture
{
    Fixture()
    {
        // The process id keeps the files of concurrent runs apart.
        const std::string stem = "/tmp/morvek-file-bench-" + std::to_string(getpid());
        plainPath = stem + "-plain.pak";
        compressedPath = stem + "-lz4.pak";
        typedPath = stem + "-typed.bin";

        std::string data(ENTRY_SIZE, '\0');
        std::mt19937 random(42);
        for (size_t i = 0; i < ENTRY_SIZE; i += 4)
        {
            // Of each 16 words, the first 10 hold the group number i / 64 and the other 6 come
            // from the generator: words 0 to 9 are 0, words 10 to 15 are random, and words 16 to
            // 25 are 1. The fixed seed makes the data the same on every run.
            const uint32_t value = (i / 4) % 16 < 10 ? (uint32_t)(i / 64) : (uint32_t)random();
            memcpy(&data[i], &value, 4);
        }

        std::string packed;
        packed.reserve(ENTRY_SIZE);
        // LZ4_compressBound gives the largest output one block can take.
        std::vector<char> block(LZ4_compressBound(BLOCK_SIZE));
        for (size_t at = 0; at < ENTRY_SIZE; at += BLOCK_SIZE)
        {
            const int size = (int)std::min<size_t>(BLOCK_SIZE, ENTRY_SIZE - at);
            const int packedSize = LZ4_compress_default(data.data() + at, block.data(), size, (int)block.size());
            // Each block gets a 4-byte header, its uncompressed size then its compressed size.
            // Both fit in 16 bits, since the bound for a 32,768-byte block is below 65,536.
            PutU16(packed, (unsigned)size);
            PutU16(packed, (unsigned)packedSize);
            packed.append(block.data(), packedSize);
        }
        // Total packed bytes, headers included, used for the ratio counter.
        packedSize = packed.size();
        WriteWhole(plainPath, PackageWithOneEntry("KPAK", data, (uint32_t)ENTRY_SIZE));
        WriteWhole(compressedPath, PackageWithOneEntry("KLZ4", packed, (uint32_t)ENTRY_SIZE));
        packedBlocks = std::move(packed);

        // Records of an int, a float, a short and a byte, as binary resource formats mix them.
        std::string typed;
        // Each record is 4 + 4 + 2 + 1 = 11 bytes, written in the order ReadRecords reads them;
        // 262,144 records make 2,883,584 bytes.
        for (unsigned i = 0; i < TYPED_RECORDS; ++i)
        {
            PutU32(typed, i);
            const float f = i * 0.5f;
            uint32_t bits;
            // memcpy copies the float's bits without casting pointers between types.
            memcpy(&bits, &f, 4);
            PutU32(typed, bits);
            PutU16(typed, i & 0xffff);
            typed += (char)i;
        }
        WriteWhole(typedPath, typed);
        typedData = std::move(typed);
    }

    ~Fixture()
    {
        remove(plainPath.c_str());
        remove(compressedPath.c_str());
        remove(typedPath.c_str());
    }

    std::string plainPath;
    std::string compressedPath;
    std::string typedPath;
    std::string packedBlocks;
    std::string typedData;
    size_t packedSize = 0;
    SharedPtr<Context> context{new Context()};
};

Fixture& GetFixture()
{
    // Built on the first call, which each benchmark makes before its timed loop, and destroyed at
    // exit.
    static Fixture fixture;
    return fixture;
}

void ReadEntry(benchmark::State& state, const std::string& packagePath)
{
    Fixture& fixture = GetFixture();
    // The package is opened once; each iteration opens the entry again, so each timing includes
    // opening it.
    SharedPtr<PackageFile> package(new PackageFile(fixture.context, packagePath.c_str()));
    std::vector<unsigned char> buffer(REQUEST_SIZE);
    for (auto _ : state)
    {
        File file(fixture.context, package, "data.bin");
        size_t total = 0;
        // Reads until Read returns 0; anything but the full 104,857,600 bytes marks a short read.
        while (unsigned got = file.Read(buffer.data(), REQUEST_SIZE))
            total += got;
        if (total != ENTRY_SIZE)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    // Bytes are counted uncompressed, so both packages report throughput against the same size.
    state.SetBytesProcessed((int64_t)state.iterations() * ENTRY_SIZE);
}

void BM_FileReadCompressedEntry(benchmark::State& state)
{
    ReadEntry(state, GetFixture().compressedPath);
    // Uncompressed size over packed size, with block headers included.
    state.counters["ratio"] = (double)ENTRY_SIZE / GetFixture().packedSize;
}

void BM_FileReadPlainEntry(benchmark::State& state) { ReadEntry(state, GetFixture().plainPath); }

/// The same blocks read with stdio and decoded by LZ4 straight into the caller's buffer.
void BM_Lz4DecodeFromFile(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    // 33, the offset PackageWithOneEntry writes, where the first block header starts.
    const long dataStart = 4 + 4 + 4 + 9 + 12;
    std::vector<char> input(LZ4_compressBound(BLOCK_SIZE));
    std::vector<char> output(BLOCK_SIZE);
    for (auto _ : state)
    {
        FILE* file = fopen(fixture.compressedPath.c_str(), "rb");
        fseek(file, dataStart, SEEK_SET);
        size_t total = 0;
        unsigned char header[4];
        while (fread(header, 1, 4, file) == 4)
        {
            // The header is read little-endian, as PutU16 wrote it.
            const int size = header[0] | header[1] << 8;
            const int packedSize = header[2] | header[3] << 8;
            if (fread(input.data(), 1, packedSize, file) != (size_t)packedSize)
                break;
            // Every block decodes into the same 32 KB buffer; only the byte count accumulates.
            total += LZ4_decompress_safe(input.data(), output.data(), packedSize, size);
        }
        fclose(file);
        if (total != ENTRY_SIZE)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * ENTRY_SIZE);
}

/// LZ4 alone: the blocks decoded from memory.
void BM_Lz4DecodeInMemory(benchmark::State& state)
{
    const std::string& blocks = GetFixture().packedBlocks;
    std::vector<char> output(BLOCK_SIZE);
    for (auto _ : state)
    {
        size_t total = 0;
        // Stops when fewer than 4 bytes remain for a header.
        for (size_t at = 0; at + 4 <= blocks.size();)
        {
            const unsigned char* header = reinterpret_cast<const unsigned char*>(blocks.data() + at);
            const int size = header[0] | header[1] << 8;
            const int packedSize = header[2] | header[3] << 8;
            total += LZ4_decompress_safe(blocks.data() + at + 4, output.data(), packedSize, size);
            at += 4 + packedSize;
        }
        if (total != ENTRY_SIZE)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(output.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * ENTRY_SIZE);
}

// Works with any stream that has these typed reads. The reads follow the record layout, and
// returning their sum keeps them from being optimised away.
template <class Stream> uint64_t ReadRecords(Stream& stream)
{
    uint64_t sum = 0;
    for (unsigned i = 0; i < TYPED_RECORDS; ++i)
    {
        sum += stream.ReadUInt();
        // The float is truncated to an integer before it is added.
        sum += (uint64_t)stream.ReadFloat();
        sum += stream.ReadUShort();
        sum += stream.ReadUByte();
    }
    return sum;
}

/// Many small typed reads (four per record) from a File.
void BM_FileSmallTypedReads(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        // Reopened each iteration, so each pass starts at the beginning of the file.
        File file(fixture.context, fixture.typedPath.c_str());
        benchmark::DoNotOptimize(ReadRecords(file));
    }
    // Items are single reads: four per record, 1,048,576 per pass.
    state.SetItemsProcessed((int64_t)state.iterations() * TYPED_RECORDS * 4);
}

/// The same reads from memory, for comparison.
void BM_MemoryBufferSmallTypedReads(benchmark::State& state)
{
    const std::string& data = GetFixture().typedData;
    for (auto _ : state)
    {
        // A new buffer over the fixture's bytes starts each iteration's reads from the beginning.
        MemoryBuffer buffer(data.data(), (unsigned)data.size());
        benchmark::DoNotOptimize(ReadRecords(buffer));
    }
    state.SetItemsProcessed((int64_t)state.iterations() * TYPED_RECORDS * 4);
}

}

BENCHMARK(BM_FileReadCompressedEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileReadPlainEntry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4DecodeFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lz4DecodeInMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSmallTypedReads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemoryBufferSmallTypedReads)->Unit(benchmark::kMillisecond);
