// Typed reads from memory, and block decompression against the library's own decoder.
#include <Morvek/Resources/Compression.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <benchmark/benchmark.h>

#include <lz4.h>

#include <random>

using namespace Morvek;

namespace
{

// Each TypedReads run writes this many values once, then reads all of them back on every pass.
constexpr unsigned valueCount = 4096;

/// Scene-like text with some noise: compresses about eightfold.
PODVector<unsigned char> SampleData(unsigned size)
{
    // `random() % 9` picks an index into this list, so that 9 must change whenever a word is added
    // or removed.
    static const char* words[] = {"<attribute name=\"Position\" value=\"", "0.5 ", "1 ", "-12.25 ", "\" />\n",
        "<component type=\"StaticModel\" id=\"", "Models/Box.mdl;", "Materials/Stone.xml", "</node>\n"};
    // The fixed seed 7 makes the same size always give the same bytes, so the ratio counter stays
    // stable between runs.
    std::mt19937 random(7);
    PODVector<unsigned char> ret;
    while (ret.Size() < size)
    {
        // The copy stops in the middle of a word once the size is reached, and the digit below
        // checks the size too. The result therefore has exactly size bytes.
        for (const char* c = words[random() % 9]; *c && ret.Size() < size; ++c)
            ret.Push(static_cast<unsigned char>(*c));
        // About one word in three is followed by a single decimal digit.
        if (random() % 3 == 0 && ret.Size() < size)
            ret.Push(static_cast<unsigned char>('0' + random() % 10));
    }
    return ret;
}

// The write and read lambdas must use the same encoding. The reads walk the buffer in the same
// order the values were written.
template <class Write, class Read> void TypedReads(benchmark::State& state, Write write, Read read)
{
    VectorBuffer data;
    for (unsigned i = 0; i < valueCount; ++i)
        write(data, i);
    MemoryBuffer source(data.GetBuffer());
    for (auto _ : state)
    {
        // Rewinding each pass keeps all valueCount reads inside the written data.
        source.Seek(0);
        for (unsigned i = 0; i < valueCount; ++i)
            benchmark::DoNotOptimize(read(source));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * valueCount);
}

}

static void StreamReadInt(benchmark::State& state)
{
    TypedReads(
        state, [](Serializer& s, unsigned i) { s.WriteInt(static_cast<int>(i)); },
        [](Deserializer& d) { return d.ReadInt(); });
}
BENCHMARK(StreamReadInt);

static void StreamReadFloat(benchmark::State& state)
{
    TypedReads(
        state, [](Serializer& s, unsigned i) { s.WriteFloat(i * 0.5f); },
        [](Deserializer& d) { return d.ReadFloat(); });
}
BENCHMARK(StreamReadFloat);

static void StreamReadVector3(benchmark::State& state)
{
    TypedReads(
        state, [](Serializer& s, unsigned i) { s.WriteVector3(Vector3(i, 1, 2)); },
        [](Deserializer& d) { return d.ReadVector3(); });
}
BENCHMARK(StreamReadVector3);

static void StreamReadVLE(benchmark::State& state)
{
    // Multiplying by 37 spreads the values up to 4095 * 37 = 151515, so they are not all small.
    TypedReads(
        state, [](Serializer& s, unsigned i) { s.WriteVLE(i * 37); }, [](Deserializer& d) { return d.ReadVLE(); });
}
BENCHMARK(StreamReadVLE);

static void StreamReadString(benchmark::State& state)
{
    TypedReads(
        state, [](Serializer& s, unsigned) { s.WriteString("Materials/Stone.xml"); },
        [](Deserializer& d) { return d.ReadString(); });
}
BENCHMARK(StreamReadString);

static void StreamReadVariant(benchmark::State& state)
{
    TypedReads(
        state,
        [](Serializer& s, unsigned i) {
            // Odd indices write a Vector3 and even ones an int, so the reader meets two types in
            // turn.
            if (i % 2)
                s.WriteVariant(Variant(Vector3(i, 1, 2)));
            else
                s.WriteVariant(Variant(static_cast<int>(i)));
        },
        [](Deserializer& d) { return d.ReadVariant().GetType(); });
}
BENCHMARK(StreamReadVariant);

static void StreamReadVariantMap(benchmark::State& state)
{
    // A node's variables: plain values and one nested level, as scenes store them.
    VariantMap inner;
    inner[StringHash("Health")] = 100;
    inner[StringHash("Name")] = "Enemy";
    // The nested map also holds a vector of variants, so the read must descend two levels.
    inner[StringHash("Path")] = VariantVector{Variant(Vector3(1, 2, 3)), Variant(Vector3(4, 5, 6))};
    VariantMap map;
    map[StringHash("Position")] = Vector3(1, 2, 3);
    map[StringHash("Rotation")] = Quaternion::IDENTITY;
    map[StringHash("Model")] = ResourceRef(StringHash("Model"), "Models/Box.mdl");
    map[StringHash("Vars")] = inner;
    VectorBuffer data;
    data.WriteVariantMap(map);
    MemoryBuffer source(data.GetBuffer());
    for (auto _ : state)
    {
        source.Seek(0);
        // The map's Size() is what is kept alive. Each pass rebuilds the whole map from the start
        // of the buffer.
        benchmark::DoNotOptimize(source.ReadVariantMap().Size());
    }
    // Items count whole maps, not entries.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(StreamReadVariantMap);

static void DecompressLz4Block(benchmark::State& state)
{
    const PODVector<unsigned char> data = SampleData(static_cast<unsigned>(state.range(0)));
    VectorBuffer source(data);
    const VectorBuffer packed = CompressVectorBuffer(source);
    PODVector<unsigned char> out(data.Size());
    for (auto _ : state)
    {
        // The LZ4 call decodes from 8 bytes into the packed buffer, with a length 8 bytes shorter
        // than the packed size. The output capacity is the original size. This timing has no
        // stream overhead, so the ReadCompressedStream and DecompressVectorBuffer runs can be
        // compared against it.
        const int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(packed.GetData() + 8),
            reinterpret_cast<char*>(out.Buffer()), static_cast<int>(packed.GetSize() - 8),
            static_cast<int>(out.Size()));
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.Size());
    // The ratio is the original size over the packed size. For example, 65536 bytes packed to 8192
    // gives 8.
    state.counters["ratio"] = static_cast<double>(data.Size()) / packed.GetSize();
}
// Each decoder is measured on 64 KiB and 1 MiB inputs.
BENCHMARK(DecompressLz4Block)->Arg(64 << 10)->Arg(1 << 20);

static void DecompressReadCompressedStream(benchmark::State& state)
{
    const PODVector<unsigned char> data = SampleData(static_cast<unsigned>(state.range(0)));
    VectorBuffer source(data);
    const VectorBuffer packed = CompressVectorBuffer(source);
    MemoryBuffer packedStream(packed.GetBuffer());
    VectorBuffer dest;
    for (auto _ : state)
    {
        packedStream.Seek(0);
        // Clearing dest makes each pass decode into an empty buffer instead of appending to the
        // previous output.
        dest.Clear();
        benchmark::DoNotOptimize(ReadCompressedStream(dest, packedStream));
    }
    // Only the final pass's output is compared with the original, after timing ends.
    if (dest.GetBuffer() != data)
        state.SkipWithError("decoded bytes differ");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.Size());
}
BENCHMARK(DecompressReadCompressedStream)->Arg(64 << 10)->Arg(1 << 20);

static void DecompressVectorBufferForm(benchmark::State& state)
{
    const PODVector<unsigned char> data = SampleData(static_cast<unsigned>(state.range(0)));
    VectorBuffer source(data);
    VectorBuffer packed = CompressVectorBuffer(source);
    for (auto _ : state)
    {
        // A fresh buffer is returned on each pass, so its allocation is included in the time.
        VectorBuffer unpacked = DecompressVectorBuffer(packed);
        benchmark::DoNotOptimize(unpacked.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * data.Size());
}
BENCHMARK(DecompressVectorBufferForm)->Arg(64 << 10)->Arg(1 << 20);
