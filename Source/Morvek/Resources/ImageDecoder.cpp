// The general image decoder, compiled into the engine, and the corrections it needs for some valid files.
#include <Morvek/Resources/ImageDecoder.h>

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Resources/ImageFileCheck.h>

#include <algorithm>

namespace Morvek
{

ImageDecoder::~ImageDecoder()
{
    if (pixels_)
        Free(pixels_);
}

bool ImageDecoder::Decode(const unsigned char* data, unsigned size, const ImageFileCheck& check)
{
    if (pixels_)
        Free(pixels_);
    pixels_ = nullptr;
    if (check.HasShortPalette() || check.HasCorePalette())
    {
        const PODVector<unsigned char> corrected =
            check.HasShortPalette() ? check.PadPalettes(data, size) : check.WidenCoreHeader(data, size);
        pixels_ = Load(corrected.Buffer(), corrected.Size(), width_, height_, components_);
    }
    else
        pixels_ = Load(data, size, width_, height_, components_);
    if (!pixels_ || components_ < 1 || components_ > 4)
        return false;

    const unsigned maxValue = check.GetSampleMaxValue();
    if (maxValue && maxValue != 255)
    {
        // Samples above the maximum are out of range: they read as full.
        const uint64_t count = (uint64_t)width_ * (uint64_t)height_ * (uint64_t)components_;
        if (maxValue < 255)
        {
            for (uint64_t i = 0; i < count; ++i)
                pixels_[i] =
                    (unsigned char)((std::min((unsigned)pixels_[i], maxValue) * 255 + maxValue / 2) / maxValue);
        }
        else
        {
            // Samples of two bytes, most significant first, which the decoder reduces to 8 bits by the host's byte
            // order: they are read from the file (the check found them all there).
            const unsigned char* samples = data + check.GetSampleOffset();
            for (uint64_t i = 0; i < count; ++i)
            {
                const unsigned sample = std::min((unsigned)samples[2 * i] << 8 | samples[2 * i + 1], maxValue);
                pixels_[i] = (unsigned char)((sample * 255 + maxValue / 2) / maxValue);
            }
        }
    }
    return true;
}

}
