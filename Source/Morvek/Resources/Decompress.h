// Compressed image formats: DXT, ETC1 and PVRTC blocks decoded into pixels, and images flipped block by block.
#pragma once

namespace Morvek
{

/// Storage format of an image's pixel data.
enum CompressedFormat
{
    CF_NONE = 0,
    /// Uncompressed 8-bit RGBA pixels held as a compressed level (one pixel per block).
    CF_RGBA,
    CF_DXT1,
    CF_DXT3,
    CF_DXT5,
    CF_ETC1,
    CF_PVRTC_RGB_2BPP,
    CF_PVRTC_RGBA_2BPP,
    CF_PVRTC_RGB_4BPP,
    CF_PVRTC_RGBA_4BPP,
};

/// Decode depth slices of DXT1, DXT3 or DXT5 blocks into tightly packed RGBA. The destination holds
/// width * height * depth * 4 bytes; the source holds ceil(width / 4) * ceil(height / 4) blocks per slice.
void DecodeDxtImage(unsigned char* dest, const void* blocks, int width, int height, int depth, CompressedFormat format);
/// Decode ETC1 blocks into tightly packed RGBA (width * height * 4 bytes).
void DecodeEtc1Image(unsigned char* dest, const void* blocks, int width, int height);
/// Decode a PVRTC level (2 bpp for the 2BPP formats, else 4 bpp) into tightly packed RGBA (width * height * 4
/// bytes). The source holds max(width / W, 2) * max(height / 4, 2) words, W being 8 at 2 bpp and 4 at 4 bpp; a
/// level smaller than 2 x 2 words decodes as the top left of the level those words make up.
void DecodePvrtcImage(unsigned char* dest, const void* blocks, int width, int height, CompressedFormat format);

/// Write one block of CF_RGBA, CF_DXT1, CF_DXT3 or CF_DXT5 mirrored top to bottom; other formats write nothing.
void FlipBlocksVertical(unsigned char* dest, const unsigned char* src, CompressedFormat format);
/// Write one block of CF_RGBA, CF_DXT1, CF_DXT3 or CF_DXT5 mirrored left to right; other formats write nothing.
void FlipBlocksHorizontal(unsigned char* dest, const unsigned char* src, CompressedFormat format);

}
