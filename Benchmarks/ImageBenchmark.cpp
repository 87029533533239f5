#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Image.h>

#include <benchmark/benchmark.h>

#include <random>

using namespace Morvek;

namespace
{

// Full mip chain of a 4096 x 4096 RGBA picture: about 85 MB of box filtering, bound by memory bandwidth.
void BM_ImageMipChain4096(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Image> image(new Image(context));
    image->SetSize(4096, 4096, 4);
    std::mt19937 rng(3);
    unsigned char* data = image->GetData();
    for (unsigned i = 0; i < image->GetMemoryUse(); ++i)
        data[i] = (unsigned char)(rng() >> 24);

    for (auto _ : state)
    {
        image->PrecomputeMipLevels();
        benchmark::DoNotOptimize(image->GetNextLevel()->GetData());
    }
    // Bytes read from every level that has a successor.
    state.SetBytesProcessed(state.iterations() * (int64_t)image->GetMemoryUse() * 4 / 3);
}
BENCHMARK(BM_ImageMipChain4096)->Unit(benchmark::kMillisecond);

// One level down only, for comparison with the whole chain.
void BM_ImageNextLevel4096(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Image> image(new Image(context));
    image->SetSize(4096, 4096, 4);
    image->ClearInt(0x80402010);
    for (auto _ : state)
        benchmark::DoNotOptimize(image->GetNextLevel());
    state.SetBytesProcessed(state.iterations() * (int64_t)image->GetMemoryUse());
}
BENCHMARK(BM_ImageNextLevel4096)->Unit(benchmark::kMillisecond);

}
