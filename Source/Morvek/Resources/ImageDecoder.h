// The general image decoder, compiled into the engine, and the corrections it needs for some valid files.
#pragma once

namespace Morvek
{

class ImageFileCheck;

/// Decodes a file that ImageFileCheck has passed (PNG, JPEG, BMP, TGA, GIF, PSD, PIC, PNM or HDR, in memory) to 8-bit
/// pixels with the file's own channels. The decoder is the distribution's stb_image, compiled into the engine by
/// ImageDecoderLibrary.cpp with the engine's hooks: every allocation it makes starts cleared, so no state a file
/// leaves unset reads what the memory held before, and an assertion inside it fails the decode instead of ending the
/// process. Where the decoder misreads a valid file, it is handed a corrected copy (a PNG palette of fewer than 256
/// entries, the palette of a BMP with the 12-byte header) or its pixels are corrected after it (PNM samples whose
/// maximum is not 255 are scaled to the full range).
class ImageDecoder
{
public:
    ImageDecoder() = default;
    ~ImageDecoder();
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    /// Sides and channels as the decoder reads them from the header; false when it cannot read it.
    static bool ReadInfo(const unsigned char* data, unsigned size, int& width, int& height, int& components);
    /// Decode the file the check last passed (the same bytes); false when the decoder fails.
    bool Decode(const unsigned char* data, unsigned size, const ImageFileCheck& check);

    /// The decoded rows from the top, width * height * components bytes; null before a successful Decode.
    const unsigned char* GetPixels() const { return pixels_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetComponents() const { return components_; }

private:
    /// The decoder's own entry points (ImageDecoderLibrary.cpp, as ReadInfo). Load fails, freeing what it decoded,
    /// when the decoder trips one of its assertions.
    static unsigned char* Load(const unsigned char* data, unsigned size, int& width, int& height, int& components);
    static void Free(unsigned char* pixels);

    unsigned char* pixels_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    int components_ = 0;
};

}
