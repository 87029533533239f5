// Sort against std::sort on random, sorted, reversed, all-equal and organ-pipe input.
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Sort.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace Morvek;

namespace
{

// Each enumerator is passed as benchmark argument 0, and MakeInput reads it back through
// state.range(0).
enum Shape
{
    RANDOM,
    SORTED,
    REVERSED,
    EQUAL,
    ORGAN
};

// The generator has the fixed seed 1, so both sorts get identical input for each shape and count.
// Any shape value not listed falls to the organ-pipe case. For example, count 6 gives 0, 1, 2,
// then 6-3=3, 2, 1.
std::vector<int> MakeInput(int shape, int count)
{
    std::vector<int> values(count);
    std::mt19937 random(1);
    for (int i = 0; i < count; ++i)
    {
        switch (shape)
        {
        case RANDOM:
            values[i] = static_cast<int>(random());
            break;
        case SORTED:
            values[i] = i;
            break;
        case REVERSED:
            // This counts down from count to 1. For example, count 4 gives 4, 3, 2, 1.
            values[i] = count - i;
            break;
        case EQUAL:
            values[i] = 5;
            break;
        default:
            values[i] = i < count / 2 ? i : count - i;
            break;
        }
    }
    return values;
}

template <class SortFunction> void RunSort(benchmark::State& state, SortFunction sort)
{
    const std::vector<int> input = MakeInput(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<int> values(input.size());
    for (auto _ : state)
    {
        // The copy is kept out of the timed region. Each pass must restore the unsorted input;
        // otherwise every pass after the first would sort its own already sorted output.
        state.PauseTiming();
        std::copy(input.begin(), input.end(), values.begin());
        state.ResumeTiming();
        sort(values.data(), values.data() + values.size());
        benchmark::DoNotOptimize(values.data());
    }
    // Items count sorted elements, so runs of different sizes compare per element.
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

}

static void EngineSort(benchmark::State& state)
{
    // The engine's Sort takes RandomAccessIterator wrappers rather than raw pointers.
    RunSort(state,
        [](int* begin, int* end) { Sort(RandomAccessIterator<int>(begin), RandomAccessIterator<int>(end)); });
}

static void StdSort(benchmark::State& state)
{
    RunSort(state, [](int* begin, int* end) { std::sort(begin, end); });
}

static void SortArguments(benchmark::internal::Benchmark* benchmark)
{
    benchmark->ArgNames({"shape", "count"});
    // Five shapes times two counts gives ten runs for each sort function.
    for (int shape : {RANDOM, SORTED, REVERSED, EQUAL, ORGAN})
    {
        for (int count : {100000, 1000000})
            benchmark->Args({shape, count});
    }
}

BENCHMARK(EngineSort)->Apply(SortArguments)->Unit(benchmark::kMicrosecond);
BENCHMARK(StdSort)->Apply(SortArguments)->Unit(benchmark::kMicrosecond);
