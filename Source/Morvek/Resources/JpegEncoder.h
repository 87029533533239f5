// Writing pixels as a baseline JPEG file.
#pragma once

namespace Morvek
{

/// Largest width or height a JPEG file can state.
static const int MAX_JPEG_DIMENSION = 65535;

/// Write 8-bit pixels as a baseline JFIF file: YCbCr without subsampling, standard Huffman tables and
/// quantisation tables scaled by quality (0 means 90, otherwise clamped to 1..100). Components 1 is grey,
/// 3 RGB and 4 RGBA with alpha ignored; rows run from the top. Returns false without creating a file for
/// bad arguments (null pointers, a size outside 1..65535, other component counts), and false when the
/// file cannot be created or written completely.
bool WriteJpegFile(const char* fileName, const void* pixels, int width, int height, int components, int quality);

}
