#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Decompress.h>
#include <Morvek/Resources/Image.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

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

// Decoding a 1024 x 1024 PVRTC level in software, as done for devices without PVRTC textures. Random words
// mix every modulation mode.
void BM_PvrtcDecode1024(benchmark::State& state, CompressedFormat format, int bitsPerPixel)
{
    const int size = 1024;
    std::vector<unsigned char> words((size_t)size * size * bitsPerPixel / 8);
    std::mt19937 rng(5);
    for (unsigned char& byte : words)
        byte = (unsigned char)(rng() >> 24);
    std::vector<unsigned char> pixels((size_t)size * size * 4);
    for (auto _ : state)
    {
        DecodePvrtcImage(pixels.data(), words.data(), size, size, format);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(state.iterations() * (int64_t)size * size);
}
BENCHMARK_CAPTURE(BM_PvrtcDecode1024, 2bpp, CF_PVRTC_RGBA_2BPP, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PvrtcDecode1024, 4bpp, CF_PVRTC_RGBA_4BPP, 4)->Unit(benchmark::kMillisecond);

}
