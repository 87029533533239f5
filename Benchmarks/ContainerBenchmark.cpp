// Hash map insertion and lookup by StringHash against the standard library.
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/Vector.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

using namespace Morvek;

namespace
{

// Lets std::unordered_map take StringHash keys by using the hash's stored value directly as the
// bucket hash, so the standard map does no hashing of its own beyond reading that value.
struct StringHashHasher
{
    // Equality between keys still comes from std::equal_to on StringHash; only the bucket choice
    // uses this value.
    std::size_t operator()(const StringHash& hash) const { return hash.Value(); }
};

using StdMap = std::unordered_map<StringHash, int, StringHashHasher>;

// Hashes of attribute-like names, as event parameters and variant maps use them.
std::vector<StringHash> MakeKeys(unsigned count, unsigned salt)
{
    std::vector<StringHash> keys;
    keys.reserve(count);
    char name[64];
    for (unsigned i = 0; i < count; ++i)
    {
        // The salt is part of the name, so the same index gives different names for salt 0 and
        // salt 1, such as "Parameter3Name0" and "Parameter3Name1". The 13 fixed characters plus
        // two unsigned values of at most 10 digits each fit in 64 bytes.
        std::snprintf(name, sizeof name, "Parameter%uName%u", i, salt);
        keys.push_back(StringHash(name));
    }
    return keys;
}

}

// Each iteration builds a fresh map from empty, so the timing includes whatever reallocation the
// map needs on the way to range(0) entries.
static void HashMapInsert(benchmark::State& state)
{
    const std::vector<StringHash> keys = MakeKeys(static_cast<unsigned>(state.range(0)), 0);
    for (auto _ : state)
    {
        HashMap<StringHash, int> map;
        int value = 0;
        for (const StringHash& key : keys)
            map[key] = value++;
        // Reading the size keeps the filled map from being discarded as unused.
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

static void StdUnorderedMapInsert(benchmark::State& state)
{
    const std::vector<StringHash> keys = MakeKeys(static_cast<unsigned>(state.range(0)), 0);
    for (auto _ : state)
    {
        StdMap map;
        int value = 0;
        for (const StringHash& key : keys)
            map[key] = value++;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The miss keys are built with salt 1, so their names are never inserted. Each index does one hit
// and one miss, which is why the item count is doubled.
static void HashMapFind(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    const std::vector<StringHash> keys = MakeKeys(count, 0);
    const std::vector<StringHash> misses = MakeKeys(count, 1);
    HashMap<StringHash, int> map;
    for (unsigned i = 0; i < count; ++i)
        map[keys[i]] = static_cast<int>(i);
    for (auto _ : state)
    {
        long long sum = 0;
        for (unsigned i = 0; i < count; ++i)
        {
            auto it = map.Find(keys[i]);
            // The result is not checked against the end because every keys[i] was inserted just
            // above.
            sum += it->second_;
            // Adding the 0 or 1 from Contains into the sum keeps the miss lookups from being
            // optimized away.
            sum += map.Contains(misses[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

// Same shape as HashMapFind, with count() standing in for Contains.
static void StdUnorderedMapFind(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    const std::vector<StringHash> keys = MakeKeys(count, 0);
    const std::vector<StringHash> misses = MakeKeys(count, 1);
    StdMap map;
    for (unsigned i = 0; i < count; ++i)
        map[keys[i]] = static_cast<int>(i);
    for (auto _ : state)
    {
        long long sum = 0;
        for (unsigned i = 0; i < count; ++i)
        {
            auto it = map.find(keys[i]);
            sum += it->second;
            sum += map.count(misses[i]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}

// Each iteration starts with an empty vector and pushes one element at a time, so growth from zero
// capacity is part of what is timed.
static void VectorPush(benchmark::State& state)
{
    for (auto _ : state)
    {
        PODVector<int> vector;
        for (int i = 0; i < state.range(0); ++i)
            vector.Push(i);
        benchmark::DoNotOptimize(vector.Buffer());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

static void StdVectorPush(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::vector<int> vector;
        for (int i = 0; i < state.range(0); ++i)
            vector.push_back(i);
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(HashMapInsert)->Arg(16)->Arg(128)->Arg(1000)->Arg(100000);
BENCHMARK(StdUnorderedMapInsert)->Arg(16)->Arg(128)->Arg(1000)->Arg(100000);
BENCHMARK(HashMapFind)->Arg(16)->Arg(128)->Arg(1000)->Arg(100000);
BENCHMARK(StdUnorderedMapFind)->Arg(16)->Arg(128)->Arg(1000)->Arg(100000);
BENCHMARK(VectorPush)->Arg(100000);
BENCHMARK(StdVectorPush)->Arg(100000);
