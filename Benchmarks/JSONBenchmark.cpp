/*
 * Builds one synthetic document in memory, then times parsing its saved text and serialising it
 * again. Each benchmark calls MakeDocument once, outside the timed loop. The load benchmark saves
 * the document to a VectorBuffer first, then reloads that text into a single JSONFile on every
 * pass. The save benchmark writes into a new VectorBuffer on each pass, so the buffer's growth
 * counts as part of the cost.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/JSONFile.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <benchmark/benchmark.h>

using namespace Morvek;

namespace
{

// A save-game-like document of about 1 MB: 5000 objects with numbers, strings, vectors and a small array.
SharedPtr<JSONFile> MakeDocument(Context* context)
{
    SharedPtr<JSONFile> json(new JSONFile(context));
    JSONValue root = json->CreateRoot(JSON_OBJECT);
    root.SetString("name", "benchmark");
    JSONValue entities = root.CreateChild("entities", JSON_ARRAY);
    for (int i = 0; i < 5000; ++i)
    {
        JSONValue entity = entities.CreateChild(JSON_OBJECT);
        entity.SetInt("id", i);
        // A nonzero i % 3 picks "Walker", so two entities in three are Walkers: entity 0 is a
        // Pillar, entities 1 and 2 are Walkers, entity 3 is a Pillar again.
        entity.SetString("type", i % 3 ? "Walker" : "Pillar");
        entity.SetFloat("health", 100.0f - (float)(i % 97) * 0.37f);
        entity.SetVector3("position", Vector3((float)i * 0.5f, (float)(i % 17), -(float)i * 0.25f));
        entity.SetQuaternion("rotation", Quaternion((float)(i % 360), Vector3::UP));
        entity.SetBool("active", i % 2 == 0);
        JSONValue tags = entity.CreateChild("tags", JSON_ARRAY);
        for (int t = 0; t < 4; ++t)
            tags.AddInt(i * 4 + t);
    }
    return json;
}

void BM_JSONLoad1MB(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    VectorBuffer text;
    MakeDocument(context)->Save(text);
    SharedPtr<JSONFile> json(new JSONFile(context));
    for (auto _ : state)
    {
        // A new reader over the same saved bytes on every pass, so each Load starts from the first
        // byte of the text.
        MemoryBuffer source(text.GetData(), text.GetSize());
        benchmark::DoNotOptimize(json->Load(source));
    }
    // Throughput counts the whole saved text once per iteration, so a 1 MB text over 100
    // iterations reports 100 MB.
    state.SetBytesProcessed(state.iterations() * (int64_t)text.GetSize());
}
BENCHMARK(BM_JSONLoad1MB)->Unit(benchmark::kMillisecond);

void BM_JSONSave1MB(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<JSONFile> json = MakeDocument(context);
    for (auto _ : state)
    {
        VectorBuffer out;
        benchmark::DoNotOptimize(json->Save(out));
    }
}
BENCHMARK(BM_JSONSave1MB)->Unit(benchmark::kMillisecond);

}
