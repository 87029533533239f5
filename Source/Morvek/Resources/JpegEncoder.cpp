/*
 * Encodes 8-bit grey, RGB or RGBA pixels into a baseline JPEG file in one pass. WriteJpegFile
 * checks its arguments, scales the quantisation tables by quality and folds them together with the
 * DCT's output scaling into one multiplier per coefficient, then writes the headers and tables. It
 * walks the image in 8x8 blocks, converts each block to Y, Cb and Cr, and hands each plane to
 * EncodeBlock, which transforms, quantises and Huffman-codes it through JpegOutput while carrying
 * one DC predictor per component. JpegOutput buffers bytes, packs variable-length codes into them
 * and remembers any failed write, so success is checked once at the end.
 */
#include <Morvek/Resources/JpegEncoder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Morvek
{

namespace
{

// The tables keep their hand-laid rows.
// clang-format off
// Natural (row-major) position of each coefficient in zig-zag order.
const unsigned char zigzagToNatural[64] = {
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55,
    62, 63,
};

// Typical quantisation tables, natural order.
const unsigned char baseLuminanceQuant[64] = {
    16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99,
};

const unsigned char baseChrominanceQuant[64] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
};

// Typical Huffman tables: code-length counts for lengths 1 to 16, then the symbols in code order.
const unsigned char dcLuminanceCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
// Twelve symbols, matching the sum of dcLuminanceCounts (1 + 5 + six ones); the same holds for the
// chrominance pair below.
const unsigned char dcLuminanceSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const unsigned char dcChrominanceCounts[16] = {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0};
const unsigned char dcChrominanceSymbols[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// These counts sum to 162 (37 + 0x7d), the length of acLuminanceSymbols; WriteHuffmanTable derives
// the number of symbols to write from that sum.
const unsigned char acLuminanceCounts[16] = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d};
const unsigned char acLuminanceSymbols[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07,
    0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0,
    0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28,
    0x29, 0x2a, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69,
    0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89,
    0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7,
    0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3, 0xc4, 0xc5,
    0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa,
};

// These counts also sum to 162 (43 + 0x77), matching acChrominanceSymbols.
const unsigned char acChrominanceCounts[16] = {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77};
const unsigned char acChrominanceSymbols[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71,
    0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0,
    0x15, 0x62, 0x72, 0xd1, 0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26,
    0x27, 0x28, 0x29, 0x2a, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68,
    0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87,
    0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3, 0xa4, 0xa5,
    0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8,
    0xf9, 0xfa,
};

// Per-index output scale left in place by ForwardDct8; WriteJpegFile multiplies the row entry and
// the column entry into each divisor to remove it.
const float aanScale[8] = {
    1.0f, 1.387039845f, 1.306562965f, 1.175875602f, 1.0f, 0.785694958f, 0.541196100f, 0.275899379f,
};
// clang-format on

struct HuffmanCode
{
    // Code bits right-aligned; JpegOutput::Bits emits only the low length bits.
    uint16_t code;
    // Stays zero for any symbol value the table does not list.
    uint8_t length;
};

struct HuffmanTable
{
    // Indexed by symbol value, so a DC category or an AC run/size byte finds its code in one
    // lookup.
    HuffmanCode codes[256];
};

// Assigns canonical codes length by length in symbol order. For the DC luminance counts, length 1
// has none (code stays 0, then shifts to 0), symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and
// after the shift to 1110 symbol 6 gets that four-bit code.
HuffmanTable BuildHuffmanTable(const unsigned char* counts, const unsigned char* symbols)
{
    HuffmanTable table = {};
    unsigned code = 0;
    int next = 0;
    for (int length = 1; length <= 16; ++length)
    {
        for (int i = 0; i < counts[length - 1]; ++i)
            table.codes[symbols[next++]] = {(uint16_t)code++, (uint8_t)length};
        // Doubling the next free code when moving to the next length keeps every shorter code from
        // being a prefix of a longer one.
        code <<= 1;
    }
    return table;
}

struct HuffmanTables
{
    HuffmanTable dcLuminance = BuildHuffmanTable(dcLuminanceCounts, dcLuminanceSymbols);
    HuffmanTable acLuminance = BuildHuffmanTable(acLuminanceCounts, acLuminanceSymbols);
    HuffmanTable dcChrominance = BuildHuffmanTable(dcChrominanceCounts, dcChrominanceSymbols);
    HuffmanTable acChrominance = BuildHuffmanTable(acChrominanceCounts, acChrominanceSymbols);
};

const HuffmanTables& GetHuffmanTables()
{
    // Built on the first call only; the language guarantees a function-local static is initialised
    // once even when callers race.
    static const HuffmanTables tables;
    return tables;
}

// Buffered byte output that remembers whether every byte reached the file.
class JpegOutput
{
public:
    // The file is not owned; the caller must call Flush before closing it.
    explicit JpegOutput(FILE* file) : file_(file) {}

    void Byte(unsigned char value)
    {
        // Flushing only when the buffer is full means a byte is never dropped; leftover bytes
        // reach the file only through an explicit Flush.
        if (used_ == sizeof buffer_)
            Flush();
        buffer_[used_++] = value;
    }

    void Bytes(const unsigned char* data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            Byte(data[i]);
    }

    void Word(unsigned value)
    {
        Byte((unsigned char)(value >> 8));
        Byte((unsigned char)value);
    }

    void Flush()
    {
        // A short write sets failed_ for good, and the buffered bytes are discarded either way so
        // that writing can carry on.
        if (used_ && std::fwrite(buffer_, 1, used_, file_) != used_)
            failed_ = true;
        used_ = 0;
    }

    // Writes a code of the given number of bits, stuffing a zero byte after every 0xFF.
    void Bits(unsigned code, int length)
    {
        bitCount_ += length;
        // Codes are packed from bit 23 downwards. With three bits already pending, Bits(0b101, 3)
        // raises bitCount_ to 6 and shifts the code by 18, so it sits directly below them.
        bitBuffer_ |= (code & ((1u << length) - 1)) << (24 - bitCount_);
        while (bitCount_ >= 8)
        {
            const unsigned char byte = (unsigned char)(bitBuffer_ >> 16);
            Byte(byte);
            // A zero after an 0xFF data byte keeps entropy-coded data from being read as a marker.
            if (byte == 0xff)
                Byte(0);
            bitBuffer_ <<= 8;
            bitCount_ -= 8;
        }
    }

    bool Failed() const { return failed_; }

private:
    FILE* file_;
    unsigned char buffer_[16384];
    size_t used_ = 0;
    // Pending bits left-aligned at bit 23. Fewer than eight remain between calls, so a code of up
    // to 16 bits still fits in the 24-bit window.
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    bool failed_ = false;
};

// Scaled floating-point forward DCT of 8 values (stride apart), in place.
inline void ForwardDct8(float* d, int stride)
{
    float* d0 = d;
    float* d1 = d + stride;
    float* d2 = d + 2 * stride;
    float* d3 = d + 3 * stride;
    float* d4 = d + 4 * stride;
    float* d5 = d + 5 * stride;
    float* d6 = d + 6 * stride;
    float* d7 = d + 7 * stride;

    // All eight inputs are read into sums and differences before any output is written, which is
    // what lets the transform run in place.
    const float tmp0 = *d0 + *d7;
    const float tmp7 = *d0 - *d7;
    const float tmp1 = *d1 + *d6;
    const float tmp6 = *d1 - *d6;
    const float tmp2 = *d2 + *d5;
    const float tmp5 = *d2 - *d5;
    const float tmp3 = *d3 + *d4;
    const float tmp4 = *d3 - *d4;

    // Even part
    float tmp10 = tmp0 + tmp3;
    const float tmp13 = tmp0 - tmp3;
    float tmp11 = tmp1 + tmp2;
    float tmp12 = tmp1 - tmp2;

    *d0 = tmp10 + tmp11;
    *d4 = tmp10 - tmp11;
    const float z1 = (tmp12 + tmp13) * 0.707106781f;
    *d2 = tmp13 + z1;
    *d6 = tmp13 - z1;

    // Odd part
    tmp10 = tmp4 + tmp5;
    tmp11 = tmp5 + tmp6;
    tmp12 = tmp6 + tmp7;

    const float z5 = (tmp10 - tmp12) * 0.382683433f;
    const float z2 = 0.541196100f * tmp10 + z5;
    const float z4 = 1.306562965f * tmp12 + z5;
    const float z3 = tmp11 * 0.707106781f;

    const float z11 = tmp7 + z3;
    const float z13 = tmp7 - z3;

    *d5 = z13 + z2;
    *d3 = z13 - z2;
    *d1 = z11 + z4;
    *d7 = z11 - z4;
}

inline int Category(int value)
{
    // Number of bits in the magnitude, 0 for zero: -5 has magnitude 5 (binary 101), so its
    // category is 3.
    const unsigned magnitude = (unsigned)(value < 0 ? -value : value);
    return magnitude ? 32 - __builtin_clz(magnitude) : 0;
}

inline void WriteValueBits(JpegOutput& out, int value, int category)
{
    // Negative values are sent as value - 1 in their low category bits: -5 becomes -6, whose low
    // three bits are 010, while +5 would be 101.
    out.Bits((unsigned)(value < 0 ? value - 1 : value), category);
}

// Transforms, quantises and codes one 8x8 block; returns the new DC predictor.
int EncodeBlock(JpegOutput& out, float* block, const float* divisors, int previousDc, const HuffmanTable& dc,
    const HuffmanTable& ac)
{
    // Rows first with stride 1, then columns with stride 8, giving the two-dimensional transform
    // in place in block.
    for (int row = 0; row < 8; ++row)
        ForwardDct8(block + row * 8, 1);
    for (int col = 0; col < 8; ++col)
        ForwardDct8(block + col, 8);

    // Rounded half away from zero: truncating v -/+ 0.5 equals ceil(v - 0.5) below zero and floor(v + 0.5)
    // otherwise, and stays free of branches so that the loop vectorises.
    int natural[64];
    for (int i = 0; i < 64; ++i)
    {
        // One multiply both removes the DCT's per-index scale and divides by the quantisation
        // step.
        const float v = block[i] * divisors[i];
        natural[i] = (int)(v + std::copysign(0.5f, v));
    }
    int quantised[64];
    // Reordering into zig-zag order groups the high-frequency coefficients, which are usually
    // zero, at the end so that trailing zeros collapse into one end-of-block code.
    for (int k = 0; k < 64; ++k)
        quantised[k] = natural[zigzagToNatural[k]];

    // The baseline tables code DC differences of up to 11 bits and AC values of up to 10.
    const int dcValue = quantised[0];
    // For example, with previousDc 10 and a DC value of 7, diff is -3, which is category 2 and is
    // written as that code plus two value bits.
    const int diff = std::clamp(dcValue - previousDc, -2047, 2047);
    // Category 0 has no value bits, so only its code is written.
    if (diff == 0)
        out.Bits(dc.codes[0].code, dc.codes[0].length);
    else
    {
        const int category = Category(diff);
        out.Bits(dc.codes[category].code, dc.codes[category].length);
        WriteValueBits(out, diff, category);
    }

    // Finds the last nonzero AC coefficient; an all-zero AC part leaves last at 0, so the loop
    // below is skipped and only the end-of-block code is written.
    int last = 63;
    while (last > 0 && quantised[last] == 0)
        --last;
    int run = 0;
    for (int k = 1; k <= last; ++k)
    {
        const int value = std::clamp(quantised[k], -1023, 1023);
        if (value == 0)
        {
            ++run;
            continue;
        }
        // Each full run of sixteen zeros before a nonzero value costs one 0xf0 code, since a
        // run/size byte holds runs of 0 to 15 only.
        while (run >= 16)
        {
            out.Bits(ac.codes[0xf0].code, ac.codes[0xf0].length);
            run -= 16;
        }
        const int category = Category(value);
        // Run in the high nibble and category in the low one: two zeros followed by 5 give 0x23.
        const int symbol = run << 4 | category;
        out.Bits(ac.codes[symbol].code, ac.codes[symbol].length);
        WriteValueBits(out, value, category);
        run = 0;
    }
    // End of block is needed only when zeros follow the last coded value; a nonzero final
    // coefficient ends the block by itself.
    if (last != 63)
        out.Bits(ac.codes[0x00].code, ac.codes[0x00].length);
    // The predictor follows the clamped difference rather than the raw DC value, so it stays equal
    // to what a decoder reconstructs.
    return previousDc + diff;
}

void WriteHuffmanTable(JpegOutput& out, unsigned char classAndId, const unsigned char* counts,
    const unsigned char* symbols)
{
    // The class-and-id byte comes first, then sixteen length counts, then as many symbols as the
    // counts add up to.
    out.Byte(classAndId);
    out.Bytes(counts, 16);
    int total = 0;
    for (int i = 0; i < 16; ++i)
        total += counts[i];
    out.Bytes(symbols, (size_t)total);
}

}

bool WriteJpegFile(const char* fileName, const void* pixels, int width, int height, int components, int quality)
{
    // A JPEG frame header states each dimension in 16 bits.
    if (!fileName || !pixels || width <= 0 || height <= 0 || width > MAX_JPEG_DIMENSION || height > MAX_JPEG_DIMENSION)
        return false;
    if (components != 1 && components != 3 && components != 4)
        return false;

    // For example, quality 90 gives a scale of 20, quality 25 gives 200, and quality 50 gives 100,
    // which leaves the base tables unchanged.
    int q = quality == 0 ? 90 : std::clamp(quality, 1, 100);
    const int scale = q < 50 ? 5000 / q : 200 - 2 * q;

    unsigned char quantTables[2][64];
    float divisors[2][64];
    const unsigned char* baseTables[2] = {baseLuminanceQuant, baseChrominanceQuant};
    for (int t = 0; t < 2; ++t)
    {
        for (int k = 0; k < 64; ++k)
        {
            const int natural = zigzagToNatural[k];
            // At scale 20 the first luminance entry 16 becomes (320 + 50) / 100 = 3. The clamp
            // keeps every step between 1 and 255 so it fits the byte written to the file and is
            // never zero.
            const int value = std::clamp((baseTables[t][natural] * scale + 50) / 100, 1, 255);
            quantTables[t][k] = (unsigned char)value;
            const int row = natural / 8;
            const int col = natural % 8;
            // The reciprocal is stored so that EncodeBlock can multiply instead of divide, with
            // the DCT's row and column scaling folded in.
            divisors[t][natural] =
                (float)(1.0 / ((double)value * 2.828427125 * aanScale[row] * 2.828427125 * aanScale[col]));
        }
    }

    FILE* file = std::fopen(fileName, "wbe");
    if (!file)
        return false;

    JpegOutput out(file);
    static const unsigned char header[] = {
        0xff,
        0xd8, // SOI
        0xff,
        0xe0,
        0x00,
        0x10,
        'J',
        'F',
        'I',
        'F',
        0x00,
        0x01,
        0x01,
        0x00,
        0x00,
        0x01,
        0x00,
        0x01,
        0x00,
        0x00,
    };
    out.Bytes(header, sizeof header);

    // Both tables are written in zig-zag order as filled above, the luminance table first.
    out.Bytes((const unsigned char*)"\xff\xdb\x00\x84\x00", 5);
    out.Bytes(quantTables[0], 64);
    out.Byte(0x01);
    out.Bytes(quantTables[1], 64);

    out.Bytes((const unsigned char*)"\xff\xc0\x00\x11\x08", 5);
    // Height precedes width, each as two big-endian bytes through Word; the earlier bound of 65535
    // keeps both within 16 bits.
    out.Word((unsigned)height);
    out.Word((unsigned)width);
    static const unsigned char frameComponents[] = {0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
    out.Bytes(frameComponents, sizeof frameComponents);

    out.Bytes((const unsigned char*)"\xff\xc4\x01\xa2", 4);
    WriteHuffmanTable(out, 0x00, dcLuminanceCounts, dcLuminanceSymbols);
    WriteHuffmanTable(out, 0x10, acLuminanceCounts, acLuminanceSymbols);
    WriteHuffmanTable(out, 0x01, dcChrominanceCounts, dcChrominanceSymbols);
    WriteHuffmanTable(out, 0x11, acChrominanceCounts, acChrominanceSymbols);

    static const unsigned char scanHeader[] = {
        0xff,
        0xda,
        0x00,
        0x0c,
        0x03,
        0x01,
        0x00,
        0x02,
        0x11,
        0x03,
        0x11,
        0x00,
        0x3f,
        0x00,
    };
    out.Bytes(scanHeader, sizeof scanHeader);

    const HuffmanTables& huffman = GetHuffmanTables();
    const unsigned char* src = static_cast<const unsigned char*>(pixels);
    const size_t rowBytes = (size_t)width * (size_t)components;
    int dcY = 0, dcCb = 0, dcCr = 0;
    float y[64], cb[64], cr[64];

    for (int by = 0; by < height; by += 8)
    {
        for (int bx = 0; bx < width; bx += 8)
        {
            for (int row = 0; row < 8; ++row)
            {
                // Rows and columns past the edge repeat the last pixel, so a 10-pixel-wide image
                // fills its second block's columns 2 to 7 with column 9.
                const unsigned char* line = src + (size_t)std::min(by + row, height - 1) * rowBytes;
                for (int col = 0; col < 8; ++col)
                {
                    const unsigned char* p = line + (size_t)std::min(bx + col, width - 1) * (size_t)components;
                    const float r = p[0];
                    // Grey input copies its single sample into all three channels, which makes Cb
                    // and Cr zero. For four components only the first three bytes are read.
                    const float g = components == 1 ? r : (float)p[1];
                    const float b = components == 1 ? r : (float)p[2];
                    const int i = row * 8 + col;
                    // Subtracting 128 centres Y around zero, as Cb and Cr already are, before the
                    // DCT.
                    y[i] = 0.299f * r + 0.587f * g + 0.114f * b - 128.0f;
                    cb[i] = -0.16874f * r - 0.33126f * g + 0.5f * b;
                    cr[i] = 0.5f * r - 0.41869f * g - 0.08131f * b;
                }
            }
            // Each component keeps its own DC predictor, and all three start at zero; blocks are
            // interleaved Y, Cb, Cr per 8x8 position in the order the scan header lists them.
            dcY = EncodeBlock(out, y, divisors[0], dcY, huffman.dcLuminance, huffman.acLuminance);
            dcCb = EncodeBlock(out, cb, divisors[1], dcCb, huffman.dcChrominance, huffman.acChrominance);
            dcCr = EncodeBlock(out, cr, divisors[1], dcCr, huffman.dcChrominance, huffman.acChrominance);
        }
    }

    // Seven one-bits complete a partial last byte and write nothing otherwise.
    out.Bits(0x7f, 7);
    out.Byte(0xff);
    out.Byte(0xd9);
    out.Flush();

    bool written = !out.Failed();
    // Buffered data can still fail to reach the file when it is closed.
    if (std::fclose(file) != 0)
        written = false;
    return written;
}

}
