/*
 * Decodes DXT1/3/5, ETC1 and PVRTC (2 and 4 bpp) texture data into 32-bit pixels whose bytes are
 * red, green, blue and alpha on any host, and mirrors single compressed blocks without decoding
 * them. DXT and ETC1 decode each 4x4 block into sixteen words, stored row by row from the
 * top-left, and StoreBlock copies the part that lies inside the image. PVRTC goes through
 * PvrtcDecoder: for each pixel it finds the 2x2 words whose centres surround it, unpacks their
 * colours and modulation into a working area only when those words change, then blends. The flip
 * functions write one block from src into a separate dest; they read src bytes after writing dest,
 * so the two must not overlap.
 */
#include <Morvek/Resources/Decompress.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Morvek
{

namespace
{

// The readers assemble values from single bytes, so they do not depend on host byte order or
// alignment.
inline unsigned ReadLE16(const unsigned char* p) { return p[0] | (unsigned)p[1] << 8; }

inline uint32_t ReadLE32(const unsigned char* p)
{
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

inline uint32_t ReadBE32(const unsigned char* p)
{
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

// Replicates a 4-bit value over 8 bits: 15 gives 255, 8 gives 136.
inline int Expand4(int v) { return v * 17; }

// Widens 5 bits to 8 by appending the top bits: 31 gives 248 + 7 = 255, 16 gives 128 + 4 = 132.
inline int Expand5(int v) { return v * 8 + v / 4; }

// Widens 6 bits to 8 the same way: 63 gives 252 + 3 = 255, 32 gives 130.
inline int Expand6(int v) { return v * 4 + v / 16; }

// A decoded pixel as one 32-bit word whose bytes in memory are red, green, blue, alpha.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
inline uint32_t PackRgba(unsigned r, unsigned g, unsigned b, unsigned a) { return r << 24 | g << 16 | b << 8 | a; }
const uint32_t ALPHA_MASK = 0x000000ffu;
const int ALPHA_SHIFT = 0;
#else
inline uint32_t PackRgba(unsigned r, unsigned g, unsigned b, unsigned a) { return r | g << 8 | b << 16 | a << 24; }
const uint32_t ALPHA_MASK = 0xff000000u;
const int ALPHA_SHIFT = 24;
#endif

// Replaces only the alpha byte, so DXT3 and DXT5 keep the colour decoded first and overwrite its
// alpha of 255.
inline void SetAlpha(uint32_t& pixel, unsigned alpha)
{
    pixel = (pixel & ~ALPHA_MASK) | (uint32_t)alpha << ALPHA_SHIFT;
}

// Decodes the 8-byte colour part of a DXT block into 16 pixels, rows from the top.
void DecodeDxtColors(uint32_t* out, const unsigned char* block, bool allowThreeColors)
{
    const unsigned c0 = ReadLE16(block);
    const unsigned c1 = ReadLE16(block + 2);
    // A 565 colour: red in the top 5 bits, green in the middle 6, blue in the low 5; 0xF800 gives
    // red 255, green 0, blue 0.
    const int r0 = Expand5((c0 >> 11) & 31), g0 = Expand6((c0 >> 5) & 63), b0 = Expand5(c0 & 31);
    const int r1 = Expand5((c1 >> 11) & 31), g1 = Expand6((c1 >> 5) & 63), b1 = Expand5(c1 & 31);
    uint32_t palette[4];
    palette[0] = PackRgba(r0, g0, b0, 255);
    palette[1] = PackRgba(r1, g1, b1, 255);
    // Three-colour mode only for DXT1: the midpoint (red 255 and 0 give 127) plus a word of zero,
    // which is black with alpha 0 in both byte orders.
    if (allowThreeColors && c0 <= c1)
    {
        palette[2] = PackRgba((r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2, 255);
        palette[3] = 0;
    }
    else
    {
        // Four-colour mode: points at one and two thirds; red 255 and 0 give 170 and 85.
        palette[2] = PackRgba((2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3, 255);
        palette[3] = PackRgba((r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3, 255);
    }
    // Two bits per pixel, pixel 0 in the lowest bits.
    const uint32_t indices = ReadLE32(block + 4);
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(indices >> (2 * i)) & 3];
}

void DecodeDxt3Alpha(uint32_t* out, const unsigned char* block)
{
    for (int i = 0; i < 16; ++i)
    {
        // Four bits per pixel, two per byte with the lower nibble first, so eight bytes cover
        // sixteen pixels.
        const unsigned nibble = (block[i / 2] >> ((i & 1) * 4)) & 15;
        SetAlpha(out[i], (unsigned)Expand4((int)nibble));
    }
}

void DecodeDxt5Alpha(uint32_t* out, const unsigned char* block)
{
    const int a0 = block[0];
    const int a1 = block[1];
    unsigned palette[8] = {(unsigned)a0, (unsigned)a1};
    // a0 above a1 gives six steps between them; otherwise four steps plus fixed 0 and 255. With a0
    // = 255, a1 = 0, palette[2] is 1530 / 7 = 218.
    if (a0 > a1)
    {
        for (int i = 1; i <= 6; ++i)
            palette[i + 1] = (unsigned)(((7 - i) * a0 + i * a1) / 7);
    }
    else
    {
        for (int i = 1; i <= 4; ++i)
            palette[i + 1] = (unsigned)(((5 - i) * a0 + i * a1) / 5);
        palette[6] = 0;
        palette[7] = 255;
    }
    // The 48 index bits in bytes 2 to 7, read little-endian, three bits per pixel.
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= (uint64_t)block[2 + i] << (8 * i);
    for (int i = 0; i < 16; ++i)
        SetAlpha(out[i], palette[(indices >> (3 * i)) & 7]);
}

// Stores the pixels of a decoded 4x4 block that lie inside the image.
inline void StoreBlock(unsigned char* dest, const uint32_t* pixels, int width, int height, int bx, int by)
{
    const int x0 = bx * 4;
    const int y0 = by * 4;
    // Clips edge blocks: for width 6, block column 1 starts at x0 = 4 and copies only 2 columns.
    // Rows of dest are width * 4 bytes with no padding.
    const int columns = std::min(4, width - x0);
    const int rows = std::min(4, height - y0);
    unsigned char* out = dest + ((size_t)y0 * (size_t)width + (size_t)x0) * 4;
    const size_t stride = (size_t)width * 4;
    if (columns == 4)
    {
        // Whole rows of a block: fixed-size copies the compiler turns into single moves.
        for (int row = 0; row < rows; ++row, out += stride)
            std::memcpy(out, pixels + row * 4, 16);
    }
    else
    {
        for (int row = 0; row < rows; ++row, out += stride)
            std::memcpy(out, pixels + row * 4, (size_t)columns * 4);
    }
}

// A sub-block's 3-bit table index picks the row; the low bit of a pixel's index picks the column
// and its high bit negates the value.
const int etc1Modifiers[8][2] = {
    {2, 8},
    {5, 17},
    {9, 29},
    {13, 42},
    {18, 60},
    {24, 80},
    {33, 106},
    {47, 183},
};

void DecodeEtc1Block(uint32_t* out, const unsigned char* block)
{
    // Both halves are big-endian: the high word holds base colours, table indices and the two mode
    // bits, the low word the pixel indices.
    const uint32_t high = ReadBE32(block);
    const uint32_t low = ReadBE32(block + 4);
    // Bit 1 picks differential base colours, bit 0 whether the sub-blocks are stacked or side by
    // side.
    const bool differential = (high & 2) != 0;
    const bool flip = (high & 1) != 0;

    int base[2][3];
    for (int c = 0; c < 3; ++c)
    {
        const int shift = 8 * (2 - c) + 8; // red in bits 31..24, green 23..16, blue 15..8
        if (!differential)
        {
            // Individual mode: two 4-bit colours per channel, the first sub-block's in the upper
            // nibble.
            base[0][c] = Expand4((int)((high >> (shift + 4)) & 15));
            base[1][c] = Expand4((int)((high >> shift) & 15));
        }
        else
        {
            const int first = (int)((high >> (shift + 3)) & 31);
            // A 3-bit two's complement delta: 0..3 stay, 4..7 become -4..-1; 6 gives 2 - 4 = -2.
            const int delta = (int)(((high >> shift) & 7) ^ 4) - 4;
            // Invalid in the format when it leaves 0..31; clamped so that every block decodes to something.
            const int second = std::clamp(first + delta, 0, 31);
            base[0][c] = Expand5(first);
            base[1][c] = Expand5(second);
        }
    }
    // Bits 7..5 choose sub-block 0's table, bits 4..2 sub-block 1's.
    const int table[2] = {(int)((high >> 5) & 7), (int)((high >> 2) & 7)};

    for (int x = 0; x < 4; ++x)
    {
        for (int y = 0; y < 4; ++y)
        {
            // Index bits run column by column (i = x * 4 + y), high bit at 16 + i, low bit at i,
            // while the output is written row by row.
            const int i = x * 4 + y;
            const int index = (int)(((low >> (16 + i)) & 1) << 1 | ((low >> i) & 1));
            // With flip set the sub-blocks are the top and bottom halves, otherwise the left and
            // right halves.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int magnitude = etc1Modifiers[table[sub]][index & 1];
            const int modifier = (index & 2) ? -magnitude : magnitude;
            out[y * 4 + x] = PackRgba((unsigned)std::clamp(base[sub][0] + modifier, 0, 255),
                (unsigned)std::clamp(base[sub][1] + modifier, 0, 255),
                (unsigned)std::clamp(base[sub][2] + modifier, 0, 255), 255);
        }
    }
}

// PVRTC colours, unpacked to 5-bit red, green and blue and 4-bit alpha.
struct PvrtcColor
{
    int r, g, b, a;
};

// Widening repeats the top bits: 15 gives 31, 8 gives 17; Widen3To5 turns 7 into 31 and 4 into 18.
inline int Widen4To5(int v) { return v << 1 | v >> 3; }

inline int Widen3To5(int v) { return v << 2 | v >> 1; }

void UnpackPvrtcColors(uint32_t word, PvrtcColor& colorA, PvrtcColor& colorB)
{
    // Bit 0 is dropped here; Unpack reads it as the word's modulation mode. Bit 15 set means
    // opaque with alpha 15; clear, 3 bits of alpha at bits 14..12 are doubled onto the 4-bit
    // scale.
    const int a = (int)(word & 0xfffe);
    if (a & 0x8000)
        colorA = {(a >> 10) & 31, (a >> 5) & 31, Widen4To5((a >> 1) & 15), 15};
    else
        colorA = {Widen4To5((a >> 8) & 15), Widen4To5((a >> 4) & 15), Widen3To5((a >> 1) & 7), ((a >> 12) & 7) << 1};

    // Colour B comes from the upper half: opaque 5/5/5, or 4/4/4 with 3-bit alpha.
    const int b = (int)(word >> 16);
    if (b & 0x8000)
        colorB = {(b >> 10) & 31, (b >> 5) & 31, b & 31, 15};
    else
        colorB = {Widen4To5((b >> 8) & 15), Widen4To5((b >> 4) & 15), Widen4To5(b & 15), ((b >> 12) & 7) << 1};
}

// Weights out of 8 toward colour B for each 2-bit modulation value; the second set is used by 4
// bpp words whose mode bit is set.
const int pvrtcWeights[4] = {0, 3, 5, 8};
const int pvrtcPunchThroughWeights[4] = {0, 4, 4, 8};

// Per-cell modulation flags of the working area.
enum PvrtcCellKind : unsigned char
{
    PVRTC_CELL_PLAIN = 0,
    PVRTC_CELL_TRANSPARENT,
    // 2 bpp cells without a stored value, whose weight is the mean of the neighbours on both axes, of the
    // left and right ones only, or of the ones above and below only.
    PVRTC_CELL_FROM_ALL,
    PVRTC_CELL_FROM_ROW,
    PVRTC_CELL_FROM_COLUMN,
};

class PvrtcDecoder
{
public:
    // Each word covers wordWidth_ by 4 pixels and takes 8 bytes of data.
    PvrtcDecoder(const unsigned char* data, int width, int height, bool twoBpp) :
        data_(data),
        width_(width),
        height_(height),
        wordWidth_(twoBpp ? 8 : 4),
        twoBpp_(twoBpp)
    {
        // Levels smaller than 2 x 2 words are stored at that size: decoded as such and cropped to the level.
        paddedWidth_ = std::max(width, 2 * wordWidth_);
        // A 4 bpp level of 4 x 4 pads to 8 x 8, giving 2 x 2 words.
        paddedHeight_ = std::max(height, 8);
        wordsX_ = paddedWidth_ / wordWidth_;
        wordsY_ = paddedHeight_ / 4;
        numWords_ = (size_t)wordsX_ * (size_t)wordsY_;
        // The smallest count of bits covering the shorter axis; wordsX_ 8 and wordsY_ 2 give 1.
        const int smaller = std::min(wordsX_, wordsY_);
        while ((1 << interleavedBits_) < smaller)
            ++interleavedBits_;
    }

    void Decode(unsigned char* dest)
    {
        const int halfWord = wordWidth_ / 2;
        // Indices of the four words now in the working area; SIZE_MAX makes the first pixel
        // unpack.
        size_t current[4] = {SIZE_MAX, SIZE_MAX, SIZE_MAX, SIZE_MAX};
        for (int y = 0; y < height_; ++y)
        {
            // Shifting by half a word (2 rows) finds the upper pair of surrounding words; the mask
            // wraps the top rows to the bottom, exact for power-of-two padded sizes, and min
            // clamps other sizes. For y = 0 and padded height 8: (-2) & 7 = 6, so wy = 1 and
            // wyNext = 0.
            const int wy = std::min(((y - 2) & (paddedHeight_ - 1)) / 4, wordsY_ - 1);
            const int wyNext = (wy + 1) & (wordsY_ - 1);
            // Row inside the span between word centres: y = 0 gives 2.
            const int v = (y + 2) % 4;
            unsigned char* out = dest + (size_t)y * (size_t)width_ * 4;
            int previousWx = -1;
            for (int x = 0; x < width_; ++x, out += 4)
            {
                const int wx = std::min(((x - halfWord) & (paddedWidth_ - 1)) / wordWidth_, wordsX_ - 1);
                // Words change only when wx does, and memcmp skips Unpack when the same four words
                // are already unpacked, as on following rows of one word band.
                if (wx != previousWx)
                {
                    previousWx = wx;
                    const int wxNext = (wx + 1) & (wordsX_ - 1);
                    const size_t words[4] = {WordIndex(wx, wy), WordIndex(wxNext, wy), WordIndex(wx, wyNext),
                        WordIndex(wxNext, wyNext)};
                    if (std::memcmp(words, current, sizeof words) != 0)
                    {
                        std::memcpy(current, words, sizeof words);
                        Unpack(words);
                    }
                }
                DecodePixel(out, (x + halfWord) % wordWidth_, v);
            }
        }
    }

private:
    size_t WordIndex(int wx, int wy) const
    {
        size_t index = 0;
        for (int bit = 0; bit < interleavedBits_; ++bit)
        {
            index |= (size_t)((wy >> bit) & 1) << (2 * bit);
            index |= (size_t)((wx >> bit) & 1) << (2 * bit + 1);
        }
        const int rest = wordsX_ > wordsY_ ? wx >> interleavedBits_ : wy >> interleavedBits_;
        index |= (size_t)rest << (2 * interleavedBits_);
        // Only sizes that are not powers of two can point past the data; keep those reads inside it.
        return index < numWords_ ? index : index % numWords_;
    }

    void Unpack(const size_t* words)
    {
        for (int q = 0; q < 4; ++q)
        {
            const unsigned char* word = data_ + words[q] * 8;
            const uint32_t modulation = ReadLE32(word);
            const uint32_t colors = ReadLE32(word + 4);
            UnpackPvrtcColors(colors, colorA_[q], colorB_[q]);
            const bool mode = (colors & 1) != 0;
            // Each of the four words fills its quarter of the working area: columns by q's low
            // bit, rows by its high bit.
            const int left = (q & 1) * wordWidth_;
            const int top = (q >> 1) * 4;
            if (!twoBpp_)
            {
                // 4 bpp: sixteen 2-bit values in row order, four per row.
                for (int i = 0; i < 16; ++i)
                {
                    const int value = (int)((modulation >> (2 * i)) & 3);
                    // Mode set with value 2 marks the cell transparent, and DecodePixel then
                    // forces its alpha to 0.
                    SetCell(top + i / 4, left + i % 4, mode ? pvrtcPunchThroughWeights[value] : pvrtcWeights[value],
                        mode && value == 2 ? PVRTC_CELL_TRANSPARENT : PVRTC_CELL_PLAIN);
                }
            }
            else if (!mode)
            {
                // 2 bpp without mode: one bit per pixel over 8 columns; 1 means all of colour B, 0
                // all of colour A.
                for (int i = 0; i < 32; ++i)
                    SetCell(top + i / 8, left + i % 8, (modulation >> i) & 1 ? 8 : 0, PVRTC_CELL_PLAIN);
            }
            else
            {
                // Sixteen stored 2-bit values. The low bit of the first is a flag: clear, the cells in between
                // take the mean of all four neighbours; set, the low bit of the value at row 2, column 4 picks
                // the neighbours above and below (set) or left and right (clear). A value whose low bit is a flag
                // is 0 or 3 by its high bit.
                uint32_t values = modulation;
                PvrtcCellKind rebuilt = PVRTC_CELL_FROM_ALL;
                if (values & 1)
                {
                    rebuilt = (values >> 20) & 1 ? PVRTC_CELL_FROM_COLUMN : PVRTC_CELL_FROM_ROW;
                    // The flag at bit 20 is read, then overwritten with a copy of bit 21.
                    values = (values & ~(1u << 20)) | ((values >> 1) & (1u << 20));
                }
                // The same for the first value's flag at bit 0, taken from bit 1.
                values = (values & ~1u) | ((values >> 1) & 1u);
                for (int row = 0; row < 4; ++row)
                {
                    for (int col = 0; col < 8; ++col)
                    {
                        // Checkerboard: cells with odd row + col have no stored value; the even
                        // ones take the sixteen values in order.
                        if ((row + col) & 1)
                            SetCell(top + row, left + col, 0, rebuilt);
                        else
                        {
                            SetCell(top + row, left + col, pvrtcWeights[values & 3], PVRTC_CELL_PLAIN);
                            values >>= 2;
                        }
                    }
                }
            }
        }
    }

    void SetCell(int row, int col, int weight, PvrtcCellKind kind)
    {
        weights_[row][col] = (signed char)weight;
        kinds_[row][col] = kind;
    }

    void DecodePixel(unsigned char* out, int u, int v) const
    {
        const int w = wordWidth_;
        // Bilinear mix of the four words' channel scaled by w horizontally and 4 vertically, so
        // the result is the channel times 4 * w.
        auto interpolate = [&](const PvrtcColor* colors, int PvrtcColor::*channel) {
            const int top = colors[0].*channel * w + (colors[1].*channel - colors[0].*channel) * u;
            const int bottom = colors[2].*channel * w + (colors[3].*channel - colors[2].*channel) * u;
            return top * 4 + (bottom - top) * v;
        };
        // Brings each result to 8-bit scale: a 5-bit 31 at 4 bpp is 31 * 16 >> 1 = 248, plus 248 /
        // 32 gives 255; alpha 15 * 16 = 240 plus 15 gives 255. 2 bpp shifts one more for its
        // doubled scale.
        const int colorShift = twoBpp_ ? 2 : 1;
        const int alphaShift = twoBpp_ ? 1 : 0;
        int a[4], b[4];
        const PvrtcColor* sets[2] = {colorA_, colorB_};
        int* results[2] = {a, b};
        for (int s = 0; s < 2; ++s)
        {
            int* result = results[s];
            result[0] = interpolate(sets[s], &PvrtcColor::r) >> colorShift;
            result[1] = interpolate(sets[s], &PvrtcColor::g) >> colorShift;
            result[2] = interpolate(sets[s], &PvrtcColor::b) >> colorShift;
            result[3] = interpolate(sets[s], &PvrtcColor::a) >> alphaShift;
            for (int c = 0; c < 3; ++c)
                result[c] += result[c] / 32;
            result[3] += result[3] / 16;
        }

        // v counts from a word centre and u from half a word, so the cell sits in the middle rows;
        // its neighbours at row and col plus or minus 1 stay inside the area.
        const int row = v + 2;
        const int col = u + w / 2;
        int weight = weights_[row][col];
        const PvrtcCellKind kind = kinds_[row][col];
        switch (kind)
        {
        case PVRTC_CELL_FROM_ALL:
            // Means round to nearest: + 2 before dividing by 4, + 1 before dividing by 2.
            weight = (weights_[row - 1][col] + weights_[row + 1][col] + weights_[row][col - 1] +
                         weights_[row][col + 1] + 2) /
                4;
            break;
        case PVRTC_CELL_FROM_ROW:
            weight = (weights_[row][col - 1] + weights_[row][col + 1] + 1) / 2;
            break;
        case PVRTC_CELL_FROM_COLUMN:
            weight = (weights_[row - 1][col] + weights_[row + 1][col] + 1) / 2;
            break;
        default:
            break;
        }
        // Moves from colour A toward colour B by weight / 8: A 0, B 255, weight 3 gives 765 / 8 =
        // 95.
        for (int c = 0; c < 4; ++c)
            out[c] = (unsigned char)((a[c] * 8 + (b[c] - a[c]) * weight) / 8);
        if (kind == PVRTC_CELL_TRANSPARENT)
            out[3] = 0;
    }

    const unsigned char* data_;
    int width_;
    int height_;
    int wordWidth_;
    bool twoBpp_;
    int paddedWidth_ = 0;
    int paddedHeight_ = 0;
    int wordsX_ = 0;
    int wordsY_ = 0;
    size_t numWords_ = 0;
    int interleavedBits_ = 0;
    // Colours A and B of the words P, Q, R and S.
    PvrtcColor colorA_[4] = {};
    PvrtcColor colorB_[4] = {};
    // Working area of the four words: 8 rows by up to 16 columns.
    signed char weights_[8][16] = {};
    PvrtcCellKind kinds_[8][16] = {};
};

// Reverses the four 2-bit indices of one DXT colour row: 0b00011011 becomes 0b11100100.
inline unsigned char ReverseFields2(unsigned char byte)
{
    return (unsigned char)((byte & 0x03) << 6 | (byte & 0x0c) << 2 | (byte & 0x30) >> 2 | (byte & 0xc0) >> 6);
}

// Swaps the two 4-bit alpha values held in one DXT3 byte.
inline unsigned SwapNibbles(unsigned char byte) { return (unsigned)((byte & 0x0f) << 4 | (byte & 0xf0) >> 4); }

// Reverses the four 3-bit indices of a 12-bit DXT5 alpha row.
inline uint32_t Reverse3BitFields(uint32_t row)
{
    return (row & 0x007) << 9 | (row & 0x038) << 3 | (row & 0x1c0) >> 3 | (row & 0xe00) >> 9;
}

void FlipDxtColorsVertical(unsigned char* dest, const unsigned char* src)
{
    // The two endpoint colours stay; byte 4 + row holds row's indices, so reversing those bytes
    // flips the rows.
    std::memcpy(dest, src, 4);
    for (int row = 0; row < 4; ++row)
        dest[4 + row] = src[7 - row];
}

void FlipDxtColorsHorizontal(unsigned char* dest, const unsigned char* src)
{
    std::memcpy(dest, src, 4);
    for (int row = 0; row < 4; ++row)
        dest[4 + row] = ReverseFields2(src[4 + row]);
}

// The 48 index bits of a DXT5 alpha block as four 12-bit rows.
void ReadDxt5AlphaRows(const unsigned char* src, uint32_t* rows)
{
    // Each group of 3 bytes holds two rows of four 3-bit indices, the upper row in the low 12
    // bits.
    const uint32_t first = src[2] | (uint32_t)src[3] << 8 | (uint32_t)src[4] << 16;
    const uint32_t second = src[5] | (uint32_t)src[6] << 8 | (uint32_t)src[7] << 16;
    rows[0] = first & 0xfff;
    rows[1] = first >> 12;
    rows[2] = second & 0xfff;
    rows[3] = second >> 12;
}

void WriteDxt5AlphaRows(unsigned char* dest, const uint32_t* rows)
{
    // Inverse of ReadDxt5AlphaRows: packs two rows per 3 bytes, low byte first.
    const uint32_t first = rows[0] | rows[1] << 12;
    const uint32_t second = rows[2] | rows[3] << 12;
    for (int i = 0; i < 3; ++i)
    {
        dest[2 + i] = (unsigned char)(first >> (8 * i));
        dest[5 + i] = (unsigned char)(second >> (8 * i));
    }
}

}

void DecodeDxtImage(unsigned char* dest, const void* blocks, int width, int height, int depth, CompressedFormat format)
{
    // Bad arguments or other formats return without writing. dest needs width * height * 4 bytes
    // per slice; for 6 x 6 DXT1, 2 x 2 blocks of 8 bytes give 144 bytes.
    if (!dest || !blocks || width <= 0 || height <= 0 || depth <= 0)
        return;
    if (format != CF_DXT1 && format != CF_DXT3 && format != CF_DXT5)
        return;

    const unsigned char* src = static_cast<const unsigned char*>(blocks);
    const size_t blockSize = format == CF_DXT1 ? 8 : 16;
    const int blocksX = (width + 3) / 4;
    const int blocksY = (height + 3) / 4;
    const size_t sliceBytes = (size_t)width * (size_t)height * 4;
    uint32_t pixels[16];

    for (int z = 0; z < depth; ++z)
    {
        unsigned char* slice = dest + (size_t)z * sliceBytes;
        for (int by = 0; by < blocksY; ++by)
        {
            for (int bx = 0; bx < blocksX; ++bx)
            {
                switch (format)
                {
                case CF_DXT1:
                    DecodeDxtColors(pixels, src, true);
                    break;
                // DXT3 and DXT5 keep alpha in the first 8 bytes and colour in the last 8; colours
                // always use four-colour mode before alpha overwrites.
                case CF_DXT3:
                    DecodeDxtColors(pixels, src + 8, false);
                    DecodeDxt3Alpha(pixels, src);
                    break;
                default:
                    DecodeDxtColors(pixels, src + 8, false);
                    DecodeDxt5Alpha(pixels, src);
                    break;
                }
                StoreBlock(slice, pixels, width, height, bx, by);
                src += blockSize;
            }
        }
    }
}

void DecodeEtc1Image(unsigned char* dest, const void* blocks, int width, int height)
{
    if (!dest || !blocks || width <= 0 || height <= 0)
        return;

    const unsigned char* src = static_cast<const unsigned char*>(blocks);
    const int blocksX = (width + 3) / 4;
    const int blocksY = (height + 3) / 4;
    uint32_t pixels[16];
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx)
        {
            DecodeEtc1Block(pixels, src);
            StoreBlock(dest, pixels, width, height, bx, by);
            src += 8;
        }
    }
}

void DecodePvrtcImage(unsigned char* dest, const void* blocks, int width, int height, CompressedFormat format)
{
    if (!dest || !blocks || width <= 0 || height <= 0)
        return;
    if (format < CF_PVRTC_RGB_2BPP || format > CF_PVRTC_RGBA_4BPP)
        return;

    // The two 2 bpp formats are named; every other format in the range decodes as 4 bpp, and RGB
    // and RGBA decode alike, alpha coming from the words.
    const bool twoBpp = format == CF_PVRTC_RGB_2BPP || format == CF_PVRTC_RGBA_2BPP;
    PvrtcDecoder decoder(static_cast<const unsigned char*>(blocks), width, height, twoBpp);
    decoder.Decode(dest);
}

void FlipBlocksVertical(unsigned char* dest, const unsigned char* src, CompressedFormat format)
{
    switch (format)
    {
    // A single pixel mirrors to itself; formats not listed leave dest unwritten.
    case CF_RGBA:
        std::memcpy(dest, src, 4);
        break;

    case CF_DXT1:
        FlipDxtColorsVertical(dest, src);
        break;

    case CF_DXT3:
        for (int row = 0; row < 4; ++row)
        {
            // DXT3 alpha takes 2 bytes per row, so the row pairs swap.
            dest[row * 2] = src[(3 - row) * 2];
            dest[row * 2 + 1] = src[(3 - row) * 2 + 1];
        }
        FlipDxtColorsVertical(dest + 8, src + 8);
        break;

    case CF_DXT5:
    {
        uint32_t rows[4];
        ReadDxt5AlphaRows(src, rows);
        const uint32_t flipped[4] = {rows[3], rows[2], rows[1], rows[0]};
        // Both alpha endpoints keep their places; only index rows move.
        dest[0] = src[0];
        dest[1] = src[1];
        WriteDxt5AlphaRows(dest, flipped);
        FlipDxtColorsVertical(dest + 8, src + 8);
        break;
    }

    default:
        break;
    }
}

void FlipBlocksHorizontal(unsigned char* dest, const unsigned char* src, CompressedFormat format)
{
    switch (format)
    {
    case CF_RGBA:
        std::memcpy(dest, src, 4);
        break;

    case CF_DXT1:
        FlipDxtColorsHorizontal(dest, src);
        break;

    case CF_DXT3:
        for (int row = 0; row < 4; ++row)
        {
            // Swapping the two bytes and each one's nibbles reverses the row's four alpha values:
            // 0x21 0x43 (1, 2, 3, 4) becomes 0x34 0x12 (4, 3, 2, 1).
            const unsigned char first = src[row * 2];
            const unsigned char second = src[row * 2 + 1];
            dest[row * 2] = (unsigned char)SwapNibbles(second);
            dest[row * 2 + 1] = (unsigned char)SwapNibbles(first);
        }
        FlipDxtColorsHorizontal(dest + 8, src + 8);
        break;

    case CF_DXT5:
    {
        uint32_t rows[4];
        ReadDxt5AlphaRows(src, rows);
        for (uint32_t& row : rows)
            row = Reverse3BitFields(row);
        dest[0] = src[0];
        dest[1] = src[1];
        WriteDxt5AlphaRows(dest, rows);
        FlipDxtColorsHorizontal(dest + 8, src + 8);
        break;
    }

    default:
        break;
    }
}

}
