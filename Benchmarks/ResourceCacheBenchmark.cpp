/*
 * Builds a throwaway directory of 10,000 one-byte files and a package listing the same names, then
 * times ResourceCache lookups over one or the other. A single Fixture, made on first use and kept
 * for the whole process, holds the files and a Context with a FileSystem and the BlobResource
 * factory. Every benchmark asks it for a fresh cache, primes that cache with one untimed call
 * whose failure skips the benchmark, then repeats the same call in the timed loop.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Morvek;

namespace
{

// A resource that accepts any file without parsing it: loading records the source's size as memory
// use and succeeds.
class BlobResource : public Resource
{
    MORVEK_RESOURCE(BlobResource, Resource);

public:
    explicit BlobResource(Context* context) : Resource(context) {}

    bool BeginLoad(Deserializer& source) override
    {
        SetMemoryUse(source.GetSize());
        return true;
    }
};

constexpr unsigned NUM_FILES = 10000;

std::string FileName(unsigned index) { return "Textures/File" + std::to_string(index) + ".png"; }

// The value's four bytes, lowest first, for the package fields: U32(1) gives 01 00 00 00.
std::string U32(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xff);
    return bytes;
}

// A directory of NUM_FILES small files and a package with the same entries, made once per process.
class Fixture
{
public:
    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvek-bench-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place with a unique name, so each process gets its own
        // directory; failing here aborts, since no benchmark could run.
        if (!mkdtemp(pattern.data()))
            std::abort();
        root_ = pattern + "/";
        std::filesystem::create_directories(root_ + "Data/Textures");

        // Each entry is its name, a terminating zero and three 4-byte fields; "Textures/File0.png"
        // has 18 characters, so its entry takes 31 bytes.
        uint32_t tableSize = 0;
        for (unsigned i = 0; i < NUM_FILES; ++i)
        {
            std::ofstream(root_ + "Data/" + FileName(i)) << "x";
            tableSize += static_cast<uint32_t>(FileName(i).size() + 1 + 12);
        }
        // Every entry points at the one data byte after the table.
        std::string table;
        for (unsigned i = 0; i < NUM_FILES; ++i)
            table += FileName(i) + '\0' + U32(12 + tableSize) + U32(1) + U32(0);
        // The header is 12 bytes ("KPAK", the entry count and a zero), so the single data byte
        // sits at 12 + tableSize, the offset every entry gives with size 1.
        std::ofstream(root_ + "Data.pak", std::ios::binary) << "KPAK" << U32(NUM_FILES) << U32(0) << table << "x";

        context_ = new Context();
        context_->RegisterSubsystem(new FileSystem(context_));
        context_->RegisterFactory<BlobResource>();
    }

    ~Fixture()
    {
        context_.Reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    // A cache over the directory only, or over the package only.
    SharedPtr<ResourceCache> MakeCache(bool package)
    {
        // Each call makes a new, empty cache over exactly one source, so no benchmark sees what
        // another loaded.
        SharedPtr<ResourceCache> cache(new ResourceCache(context_));
        if (package)
            cache->AddPackageFile(String((root_ + "Data.pak").c_str()));
        else
            cache->AddResourceDir(String((root_ + "Data").c_str()));
        return cache;
    }

    std::string root_;
    SharedPtr<Context> context_;
};

Fixture& GetFixture()
{
    // Built on the first call and destroyed at exit, which deletes the directory.
    static Fixture fixture;
    return fixture;
}

void BM_ResourceCacheHit(benchmark::State& state)
{
    SharedPtr<ResourceCache> cache = GetFixture().MakeCache(false);
    const String name(FileName(NUM_FILES / 2).c_str());
    // The untimed load fills the cache, so the loop measures hits only; SkipWithError before the
    // loop keeps the loop from running.
    if (!cache->GetResource<BlobResource>(name))
        state.SkipWithError("resource did not load");
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->GetResource<BlobResource>(name));
}
BENCHMARK(BM_ResourceCacheHit);

// A spelling that takes the slow sanitising path ("\\" and "./").
void BM_ResourceCacheHitUnsanitisedName(benchmark::State& state)
{
    SharedPtr<ResourceCache> cache = GetFixture().MakeCache(false);
    const String name(("./" + FileName(NUM_FILES / 2)).c_str());
    // "./Textures/File5000.png" becomes ".\Textures\File5000.png": the cache is primed with the
    // first spelling and timed with the second.
    const String backslashed = name.Replaced('/', '\\');
    if (!cache->GetResource<BlobResource>(name))
        state.SkipWithError("resource did not load");
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->GetResource<BlobResource>(backslashed));
}
BENCHMARK(BM_ResourceCacheHitUnsanitisedName);

void FindFile(benchmark::State& state, bool package)
{
    SharedPtr<ResourceCache> cache = GetFixture().MakeCache(package);
    // Index 9993, one of the last of the 10,000 names.
    const String name(FileName(NUM_FILES - 7).c_str());
    if (!cache->GetFile(name))
        state.SkipWithError("file not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->GetFile(name));
}

void BM_ResourceCacheGetFileDirectory(benchmark::State& state) { FindFile(state, false); }
BENCHMARK(BM_ResourceCacheGetFileDirectory);

void BM_ResourceCacheGetFilePackage(benchmark::State& state) { FindFile(state, true); }
BENCHMARK(BM_ResourceCacheGetFilePackage);

void ExistsFile(benchmark::State& state, bool package)
{
    SharedPtr<ResourceCache> cache = GetFixture().MakeCache(package);
    const String name(FileName(NUM_FILES - 7).c_str());
    if (!cache->Exists(name))
        state.SkipWithError("file not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->Exists(name));
}

void BM_ResourceCacheExistsDirectory(benchmark::State& state) { ExistsFile(state, false); }
BENCHMARK(BM_ResourceCacheExistsDirectory);

void BM_ResourceCacheExistsPackage(benchmark::State& state) { ExistsFile(state, true); }
BENCHMARK(BM_ResourceCacheExistsPackage);

// A name in other letter case: the exact lookup fails and the 10,000-entry directory is listed.
void BM_ResourceCacheExistsDirectoryOtherCase(benchmark::State& state)
{
    SharedPtr<ResourceCache> cache = GetFixture().MakeCache(false);
    const String name = String(FileName(NUM_FILES - 7).c_str()).ToLower();
    if (!cache->Exists(name))
        state.SkipWithError("file not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->Exists(name));
}
BENCHMARK(BM_ResourceCacheExistsDirectoryOtherCase);

}
