/*
 * Times two texture paths: decoding a 4096 x 4096 texture of random DXT5 blocks into RGBA, and
 * writing a generated 1920 x 1080 RGB frame as a quality-90 JPEG. The frame is built once, on
 * first use, and shared. The JPEG benchmark also leaves a PPM copy in the temp directory and
 * reports the size of the JPEG it wrote.
 */
#include <Morvek/Resources/Decompress.h>
#include <Morvek/Resources/JpegEncoder.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// A 1920 x 1080 RGB picture with gradients, edges and fine noise, like a rendered frame.
const std::vector<unsigned char>& FramePicture()
{
    // A function-local static, so the lambda runs once; the fixed seed gives every run the same
    // pixels.
    static const std::vector<unsigned char> pixels = [] {
        const int width = 1920, height = 1080;
        std::vector<unsigned char> data((size_t)width * height * 3);
        std::mt19937 rng(7);
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                unsigned char* p = &data[((size_t)y * width + x) * 3];
                // rng() % 9 is 0..8, so the noise is -4..4.
                const int noise = (int)(rng() % 9) - 4;
                // A 64-pixel checkerboard: x = 70, y = 10 gives 1 + 0, odd, so green is 60.
                const bool tile = ((x / 64) + (y / 64)) % 2 == 0;
                // Red ramps from 0 to 254 at x = 1919 (1919 * 255 / 1920); the clamp keeps the
                // noise inside a byte.
                p[0] = (unsigned char)std::clamp(x * 255 / width + noise, 0, 255);
                p[1] = (unsigned char)std::clamp((tile ? 170 : 60) + noise, 0, 255);
                p[2] = (unsigned char)std::clamp((int)(128 + 100 * std::sin(x * 0.011 + y * 0.017)) + noise, 0, 255);
            }
        }
        return data;
    }();
    return pixels;
}

std::string TempPath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

void BM_DecodeDxt5_4096(benchmark::State& state)
{
    const int size = 4096;
    // Each DXT5 block covers 4 x 4 pixels in 16 bytes: 1024 * 1024 blocks, 16 MiB of input.
    const size_t blocks = (size_t)(size / 4) * (size / 4);
    std::vector<unsigned char> source(blocks * 16);
    std::mt19937 rng(5);
    for (auto& b : source)
        b = (unsigned char)rng();
    // Four bytes per decoded pixel, 64 MiB.
    std::vector<unsigned char> dest((size_t)size * size * 4);
    for (auto _ : state)
    {
        DecodeDxtImage(dest.data(), source.data(), size, size, 1, CF_DXT5);
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)dest.size());
    // As a rate, the pixel total is divided by the elapsed time.
    state.counters["Mpixel/s"] =
        benchmark::Counter((double)size * size * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeDxt5_4096)->Unit(benchmark::kMillisecond);

// Compare with: cjpeg -quality 90 -outfile /dev/null <temp>/morvek_texture_benchmark.ppm (written here).
void BM_WriteJpeg_1920x1080(benchmark::State& state)
{
    const std::vector<unsigned char>& pixels = FramePicture();
    const std::string ppm = TempPath("morvek_texture_benchmark.ppm");
    if (FILE* file = std::fopen(ppm.c_str(), "wb"))
    {
        std::fprintf(file, "P6\n1920 1080\n255\n");
        std::fwrite(pixels.data(), 1, pixels.size(), file);
        std::fclose(file);
    }
    const std::string jpg = TempPath("morvek_texture_benchmark.jpg");
    for (auto _ : state)
    {
        if (!WriteJpegFile(jpg.c_str(), pixels.data(), 1920, 1080, 3, 90))
            state.SkipWithError("JPEG writing failed");
    }
    // The size of the last file written, read after the loop.
    state.counters["bytes"] = (double)std::filesystem::file_size(jpg);
    std::filesystem::remove(jpg);
}
BENCHMARK(BM_WriteJpeg_1920x1080)->Unit(benchmark::kMillisecond);

}
