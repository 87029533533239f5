// Image files of any content, as the image loader reads them: DDS, KTX and PVR containers and every format of the
// general decoder (PNG, JPEG, BMP, TGA, GIF, PSD, PIC, PNM, HDR), and the same bytes as a colour lookup table.
// Loading must end without a crash, a leak or a sanitizer report and must not build an image larger than its bytes
// can describe (run with -malloc_limit_mb=256: no allocation may come near it); a loaded image answers pixel,
// level, mip and flip queries. The decoder is compiled into the engine library, so that a fuzzing build instruments
// it with the rest. Seed with the PNG files of bin/ and the image files of Tests/Resources/fixtures.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ImageFileCheck.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace Morvek;

namespace
{

/// Most decoded bytes per file byte a plain image may have: a PNG's deflate data expands at most 1032 times, and
/// one bit of it can be a pixel of 4 bytes.
constexpr uint64_t MAX_PLAIN_EXPANSION = 1032 * 8 * 4;

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Context* context = [] {
        auto* ret = new Context();
        ret->AddRef();
        return ret;
    }();

    SharedPtr<Image> image(new Image(context));
    MemoryBuffer source(data, (unsigned)size);
    if (image->Load(source))
    {
        const uint64_t bytes = (uint64_t)image->GetMemoryUse();
        if (!image->IsCompressed())
        {
            const uint64_t allowed = std::max(ImageFileCheck::MIN_DECODE_ALLOWANCE, MAX_PLAIN_EXPANSION * size);
            if (bytes != (uint64_t)image->GetWidth() * image->GetHeight() * image->GetDepth() * image->GetComponents() ||
                bytes > allowed)
            {
                fprintf(stderr, "ImageFuzzer: %d x %d x %u image of %zu file bytes\n", image->GetWidth(),
                    image->GetHeight(), image->GetComponents(), size);
                abort();
            }
            image->GetPixel(image->GetWidth() - 1, image->GetHeight() - 1);
            image->GetPixelBilinear(0.5f, 0.5f);
            if (bytes <= (1u << 20))
            {
                image->GetNextLevel();
                image->FlipHorizontal();
            }
        }
        else
        {
            // Level data comes from the file; uncompressed DDS pixels of 16 bits are widened to 32.
            if (bytes > 2 * (uint64_t)size)
                abort();
            const CompressedLevel level = image->GetCompressedLevel(0);
            if (!level.data_)
            {
                fprintf(stderr, "ImageFuzzer: the first level of a loaded container is missing\n");
                abort();
            }
            const uint64_t pixels = (uint64_t)level.width_ * level.height_ * std::max(level.depth_, 1);
            if (pixels <= (1u << 18))
            {
                std::vector<unsigned char> decoded((size_t)pixels * 4 + 1);
                level.Decompress(decoded.data());
            }
            image->FlipVertical();
        }
    }

    SharedPtr<Image> lut(new Image(context));
    MemoryBuffer again(data, (unsigned)size);
    lut->LoadColorLUT(again);
    return 0;
}
