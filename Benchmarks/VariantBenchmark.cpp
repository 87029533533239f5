/*
 * Times copies of Variants that hold a vector, a string, a matrix and an event-style map,
 * VariantMap lookups by StringHash at three sizes, float formatting with FormatFloat against
 * snprintf "%g" over the same 4,096 values, and a Vector3 round trip through text. Setup happens
 * outside each timed loop. Results pass through DoNotOptimize or are accumulated, so the measured
 * work cannot be dropped.
 */
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/Variant.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

using namespace Morvek;

namespace
{

std::vector<float> MakeFloats()
{
    // A spread of magnitudes like those of scene attributes: positions, scales, angles, tiny and huge values.
    std::vector<float> values;
    unsigned seed = 12345;
    for (unsigned i = 0; i < 4096; ++i)
    {
        // Unsigned arithmetic wraps modulo 2^32, so the sequence is well defined and the same on
        // every run.
        seed = seed * 214013u + 2531011u;
        // Bits 8 to 23 of the seed divided by 65536 give a value in [0, 1). After centring, each
        // value lies in [-0.5, 0.5) times its scale, so for i % 6 == 3 it reaches about ±5e6.
        const float unit = static_cast<float>((seed >> 8) & 0xffff) / 65536.0f;
        const float scales[] = {1.0f, 100.0f, 0.001f, 1e7f, 1e-6f, 360.0f};
        values.push_back((unit - 0.5f) * scales[i % 6]);
    }
    return values;
}

void VariantCopyVector3(benchmark::State& state)
{
    const Variant source(Vector3(1.0f, 2.0f, 3.0f));
    // The target exists before the loop, so the loop measures assignment into an existing Variant
    // rather than construction.
    Variant target;
    for (auto _ : state)
    {
        target = source;
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(VariantCopyVector3);

void VariantCopyConstructString(benchmark::State& state)
{
    const Variant source("Models/Mushroom.mdl");
    for (auto _ : state)
    {
        Variant copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(VariantCopyConstructString);

void VariantCopyMatrix3x4(benchmark::State& state)
{
    const Variant source(Matrix3x4::IDENTITY);
    for (auto _ : state)
    {
        Variant copy(source);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(VariantCopyMatrix3x4);

void VariantCopyEventMap(benchmark::State& state)
{
    VariantMap eventData;
    eventData["TimeStep"] = 0.016f;
    eventData["FrameNumber"] = 12;
    // A raw pointer entry; only its address is stored, and it is never dereferenced here.
    eventData["Node"] = static_cast<void*>(&eventData);
    eventData["Position"] = Vector3(1.0f, 2.0f, 3.0f);
    eventData["Name"] = "Player";
    const Variant source(eventData);
    // The target starts out holding a map, so every assignment replaces a map with a map.
    Variant target(VariantMap{});
    for (auto _ : state)
    {
        target = source;
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(VariantCopyEventMap);

void VariantMapLookup(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    VariantMap map;
    std::vector<StringHash> keys;
    for (unsigned i = 0; i < count; ++i)
    {
        // The keys "Parameter0", "Parameter1" and so on are hashed once. The loop below cycles
        // through them in insertion order.
        const StringHash key(("Parameter" + String(i)).CString());
        keys.push_back(key);
        map[key] = static_cast<int>(i);
    }
    unsigned index = 0;
    int sum = 0;
    for (auto _ : state)
    {
        // Every key looked up was inserted above, so Find always lands on an entry. The index
        // wraps back to 0 at count.
        auto it = map.Find(keys[index]);
        sum += it->second_.GetInt();
        if (++index == count)
            index = 0;
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(VariantMapLookup)->Arg(8)->Arg(64)->Arg(1024);

void FloatToTextShared(benchmark::State& state)
{
    const std::vector<float> values = MakeFloats();
    char buffer[NUMBER_TEXT_CAPACITY];
    size_t index = 0;
    unsigned total = 0;
    for (auto _ : state)
    {
        // Summing the returned lengths keeps each call observable. The index cycles through all
        // 4,096 values.
        total += FormatFloat(buffer, values[index]);
        if (++index == values.size())
            index = 0;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FloatToTextShared);

void FloatToTextSnprintf(benchmark::State& state)
{
    const std::vector<float> values = MakeFloats();
    char buffer[NUMBER_TEXT_CAPACITY];
    size_t index = 0;
    int total = 0;
    for (auto _ : state)
    {
        // A float is promoted to double through varargs anyway; the cast makes that explicit.
        total += std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(values[index]));
        if (++index == values.size())
            index = 0;
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FloatToTextSnprintf);

void Vector3TextRoundTrip(benchmark::State& state)
{
    const Variant value(Vector3(1.25f, -0.001f, 12345.6f));
    for (auto _ : state)
    {
        // Each iteration pays for both ToString and parsing the text back into a Vector3.
        Variant readBack(VAR_VECTOR3, value.ToString());
        benchmark::DoNotOptimize(readBack);
    }
}
BENCHMARK(Vector3TextRoundTrip);

}
