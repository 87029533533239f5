// String append, search and number formatting against the standard library.
#include <Morvek/Foundation/String.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

using namespace Morvek;

namespace
{

const char* const words[] = {"position", "rotation", "scale", "Node", "Component", "x", "StaticModel", "12.5"};
// The count comes from the array, so adding a word needs no other change.
constexpr unsigned wordCount = sizeof words / sizeof words[0];

// The template works for any S with size() and += of a C string. Whole 23-character chunks are
// appended until length is reached, then 18 more characters. For example, 64 gives 3 chunks (69
// characters) plus 18, which is 87.
template <class S> S MakeHaystack(unsigned length)
{
    // Mostly near-misses of the needle, which is at the very end.
    S text;
    while (text.size() < length)
        text += "attribute value=\"Attr\" ";
    text += "AttributeAnimation";
    return text;
}

// std::string-like adapter for building the haystack with our String.
struct SizedString : String
{
    // These two members are all that MakeHaystack needs from SizedString.
    unsigned size() const { return Length(); }
    SizedString& operator+=(const char* str)
    {
        Append(str);
        return *this;
    }
};

}

static void StringAppendWords(benchmark::State& state)
{
    const unsigned count = (unsigned)state.range(0);
    for (auto _ : state)
    {
        // A new string on each pass times the growth from empty, including reallocations.
        String s;
        for (unsigned i = 0; i < count; ++i)
        {
            s += words[i % wordCount];
            s += ' ';
        }
        benchmark::DoNotOptimize(s.CString());
    }
    // Items count appended words; the space appended after each word is not counted.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(StringAppendWords)->Arg(16)->Arg(1024)->Arg(65536);

static void StdStringAppendWords(benchmark::State& state)
{
    const unsigned count = (unsigned)state.range(0);
    for (auto _ : state)
    {
        std::string s;
        for (unsigned i = 0; i < count; ++i)
        {
            s += words[i % wordCount];
            s += ' ';
        }
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(StdStringAppendWords)->Arg(16)->Arg(1024)->Arg(65536);

static void StringAppendString(benchmark::State& state)
{
    const unsigned count = (unsigned)state.range(0);
    const String piece("some attribute text");
    for (auto _ : state)
    {
        String s;
        for (unsigned i = 0; i < count; ++i)
            s += piece;
        benchmark::DoNotOptimize(s.CString());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(StringAppendString)->Arg(1024);

static void StdStringAppendString(benchmark::State& state)
{
    const unsigned count = (unsigned)state.range(0);
    const std::string piece("some attribute text");
    for (auto _ : state)
    {
        std::string s;
        for (unsigned i = 0; i < count; ++i)
            s += piece;
        benchmark::DoNotOptimize(s.c_str());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(StdStringAppendString)->Arg(1024);

static void StringFind(benchmark::State& state)
{
    SizedString haystack = MakeHaystack<SizedString>((unsigned)state.range(0));
    const String needle("AttributeAnimation");
    // Taking the haystack's address, together with ClobberMemory on each pass, stops the compiler
    // from treating the search as loop-invariant and hoisting it out.
    benchmark::DoNotOptimize(&haystack);
    for (auto _ : state)
    {
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(haystack.Find(needle));
    }
    // The needle sits at the end, so the bytes per search are close to the whole haystack.
    state.SetBytesProcessed(state.iterations() * haystack.Length());
}
BENCHMARK(StringFind)->Arg(64)->Arg(400)->Arg(4096)->Arg(262144);

static void StdStringFind(benchmark::State& state)
{
    const std::string haystack = MakeHaystack<std::string>((unsigned)state.range(0));
    const std::string needle("AttributeAnimation");
    benchmark::DoNotOptimize(&haystack);
    for (auto _ : state)
    {
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(haystack.find(needle));
    }
    state.SetBytesProcessed(state.iterations() * haystack.size());
}
BENCHMARK(StdStringFind)->Arg(64)->Arg(400)->Arg(4096)->Arg(262144);

static void StringFindByte(benchmark::State& state)
{
    SizedString haystack = MakeHaystack<SizedString>((unsigned)state.range(0));
    benchmark::DoNotOptimize(&haystack);
    for (auto _ : state)
    {
        benchmark::ClobberMemory();
        // None of the repeated chunks contains 'n'. The first one is inside the final word, so the
        // whole haystack is scanned.
        benchmark::DoNotOptimize(haystack.Find('n'));
    }
    state.SetBytesProcessed(state.iterations() * haystack.Length());
}
BENCHMARK(StringFindByte)->Arg(4096);

static void StdStringFindByte(benchmark::State& state)
{
    const std::string haystack = MakeHaystack<std::string>((unsigned)state.range(0));
    benchmark::DoNotOptimize(&haystack);
    for (auto _ : state)
    {
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(haystack.find('n'));
    }
    state.SetBytesProcessed(state.iterations() * haystack.size());
}
BENCHMARK(StdStringFindByte)->Arg(4096);

static void StringFindNoCase(benchmark::State& state)
{
    SizedString haystack = MakeHaystack<SizedString>((unsigned)state.range(0));
    // When case is ignored, each "attribute " chunk matches the needle's first nine letters before
    // failing. This puts the most near-misses before the final match.
    const String needle("attributeanimation");
    benchmark::DoNotOptimize(&haystack);
    for (auto _ : state)
    {
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(haystack.Find(needle, 0, false));
    }
    state.SetBytesProcessed(state.iterations() * haystack.Length());
}
BENCHMARK(StringFindNoCase)->Arg(4096);

// The values mix zero, signs, large and tiny magnitudes, and a float-rounded fraction (7.0f /
// 3.0f).
static const double floatValues[] = {0.0, 1.0, -0.5, 3.14159265, 100000000.0, 0.00001, 123.456, -98765.4321, 1e-20,
    7.0f / 3.0f, 65535.0, 0.1};
constexpr unsigned floatCount = sizeof floatValues / sizeof floatValues[0];

static void FormatFloatEngine(benchmark::State& state)
{
    char buffer[NUMBER_TEXT_CAPACITY];
    unsigned i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(FormatFloat(buffer, floatValues[i]));
        // The index cycles through all 12 values and wraps to 0 after the last.
        i = i + 1 < floatCount ? i + 1 : 0;
    }
}
BENCHMARK(FormatFloatEngine);

static void FormatFloatSnprintf(benchmark::State& state)
{
    char buffer[64];
    unsigned i = 0;
    for (auto _ : state)
    {
        // `%g` is the standard-library baseline for the engine's formatter.
        benchmark::DoNotOptimize(snprintf(buffer, sizeof buffer, "%g", floatValues[i]));
        i = i + 1 < floatCount ? i + 1 : 0;
    }
}
BENCHMARK(FormatFloatSnprintf);

static void StringFromFloat(benchmark::State& state)
{
    unsigned i = 0;
    for (auto _ : state)
    {
        // Each value is narrowed to float first. Constructing the String is part of the timing.
        String s((float)floatValues[i]);
        benchmark::DoNotOptimize(s.CString());
        i = i + 1 < floatCount ? i + 1 : 0;
    }
}
BENCHMARK(StringFromFloat);
