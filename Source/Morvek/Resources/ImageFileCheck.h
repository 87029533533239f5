// The engine's own check of an image file before the general image decoder reads it.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/String.h>

#include <cstdint>

namespace Morvek
{

/// Reads the header and walks the layout of the pixel data of an image file in memory, in each format the general
/// image decoder (stb_image) reads: PNG, BMP, GIF, PSD, PIC, JPEG, PNM, HDR and TGA, recognised as that decoder
/// recognises them, and each field as the decoder reads it (its sign, width and, for text, where it ends). The decoder
/// believes what a header declares: it allocates the pixels a header claims, the bytes a PNG chunk length claims, and
/// where the file ends early it fills the rest with zeros or leaves memory unwritten (an HDR file cut within a run
/// never ends; a PIC file cut anywhere ends the process). So a file reaches it only once this check has found every
/// declared chunk, section and segment within the file and pixel data for every declared pixel: the bytes an
/// uncompressed layout needs, the runs of a run-length layout (walked run by run), the codes of a GIF frame, a JPEG's
/// scans up to its end marker with at least the bits every block needs, every colour component in one and every
/// table a scan uses defined before it, and for PNG at least the deflate stream that can expand to the declared rows
/// (deflate expands at most 1032 times). BMP colour indices must lie within the palette. Where a format can describe
/// many pixels in few bytes (the canvas of a GIF, the long runs of PIC), the decoded size is bounded by what the data
/// describes (a GIF canvas by its frames, PIC pixels by packets that carry colour channels) and by
/// MAX_DECODE_EXPANSION times the file's size. A progressive JPEG's scans must follow the progression, each bit of
/// each coefficient coded once, and since the decoder walks every block of a scan's components however few bytes the
/// scan holds, all its scans together walk at most MAX_SCAN_BLOCKS_PER_BYTE blocks per byte of the file. A JPEG scan
/// names each component once, and a JPEG of a kind the decoder does not read (arithmetic coding, samples of other
/// than 8 bits, lossless or hierarchical frames) is refused by its kind. The check
/// reads each byte a bounded number of times and allocates no more than a table of GIF code lengths.
class ImageFileCheck
{
public:
    /// Check the file; false with the reason (GetError) when it is refused.
    bool Check(const unsigned char* data, unsigned size);

    /// Why the last Check refused the file; empty after success.
    const String& GetError() const { return error_; }
    /// Name of the format the last Check recognised ("PNG", "JPEG", ...); empty when none.
    const char* GetFormatName() const { return formatName_; }
    /// Whether the last file checked is a PNG of colour indices with fewer than 256 palette entries. The decoder
    /// keeps its palette in memory it does not clear, so an index past the stored entries would take its colour
    /// from whatever that memory held: such a file is decoded from PadPalettes' copy.
    bool HasShortPalette() const { return shortPalette_; }
    /// The PNG last checked (the same bytes) with each palette chunk filled up to 256 entries of black.
    PODVector<unsigned char> PadPalettes(const unsigned char* data, unsigned size) const;
    /// Whether the last file checked is a BMP of colour indices with the 12-byte header, whose palette entries are
    /// of three bytes. The decoder counts four entries too few in such a palette, so that pixels of the last four
    /// would take their colour from memory it never set: such a file is decoded from WidenCoreHeader's copy.
    bool HasCorePalette() const { return corePalette_; }
    /// The BMP last checked (the same bytes) with its 12-byte header widened to the 40-byte one and its palette
    /// entries to four bytes, which the decoder reads whole.
    PODVector<unsigned char> WidenCoreHeader(const unsigned char* data, unsigned size) const;
    /// The largest sample value the PNM last checked declares (1 to 65535; samples of two bytes above 255); 0 for
    /// other formats. The decoder leaves samples as stored, so they need scaling to the full range.
    unsigned GetSampleMaxValue() const { return sampleMaxValue_; }
    /// Where the samples of the PNM last checked start in the file.
    uint64_t GetSampleOffset() const { return sampleOffset_; }

    /// Most decoded bytes per file byte that a GIF or PIC file may declare: a GIF frame's codes expand at most
    /// some 2,730 pixels per byte (10,920 decoded bytes) and a PIC row run reaches 65,535 pixels, but a file of
    /// real pixels stays far below it.
    static constexpr uint64_t MAX_DECODE_EXPANSION = 16384;
    /// Decoded bytes always allowed, whatever the file's size.
    static constexpr uint64_t MIN_DECODE_ALLOWANCE = 1 << 20;
    /// Most blocks of 8 x 8 samples that the scans of a JPEG whose image decodes to more than MIN_DECODE_ALLOWANCE
    /// may walk per byte of the file. The least data a progressive file can hold is one bit per block of its first
    /// DC scan, after which each further scan (up to the 100 an encoder writes) walks about 8 blocks per byte; a
    /// photograph walks fewer than 10.
    static constexpr uint64_t MAX_SCAN_BLOCKS_PER_BYTE = 1024;
    /// Why a file whose pixel data ends early is refused, by this check and by the image's own container readers.
    static constexpr const char* CUT_REASON = "the file ends within its pixel data";

private:
    bool CheckPng();
    bool CheckBmp();
    bool CheckGif();
    /// The codes of a GIF frame from its code size byte: pixels for the whole frame.
    bool CheckGifCodes(uint64_t pos, uint64_t pixels);
    /// A canvas not far larger than the pixels its frames describe, from the first frame's code size byte.
    bool CheckGifCanvas(uint64_t pos, uint64_t framePixels);
    bool CheckPsd();
    bool CheckPic();
    bool CheckJpeg();
    bool CheckPnm();
    bool CheckHdr();
    bool CheckTga();
    /// Refuse a declared decoded size above the expansion bound.
    bool CheckExpansion(uint64_t width, uint64_t height, uint64_t components);

    bool Fail(const String& reason);
    bool FailCut();
    bool FailCorrupt();
    bool FailTooShort();
    /// A chunk, section or segment whose declared length runs past the end of the file.
    bool FailPastEnd(const String& what, uint32_t length);

    /// Byte at a position, 0 past the end (as the decoder reads).
    unsigned Byte(uint64_t pos) const { return pos < size_ ? data_[pos] : 0; }
    unsigned Be16(uint64_t pos) const { return Byte(pos) << 8 | Byte(pos + 1); }
    uint32_t Be32(uint64_t pos) const { return (uint32_t)Be16(pos) << 16 | Be16(pos + 2); }
    unsigned Le16(uint64_t pos) const { return Byte(pos) | Byte(pos + 1) << 8; }
    uint32_t Le32(uint64_t pos) const { return Le16(pos) | (uint32_t)Le16(pos + 2) << 16; }

    const unsigned char* data_ = nullptr;
    uint64_t size_ = 0;
    /// Declared size, for the reasons.
    int64_t width_ = 0;
    int64_t height_ = 0;
    const char* formatName_ = "";
    bool shortPalette_ = false;
    bool corePalette_ = false;
    unsigned sampleMaxValue_ = 0;
    uint64_t sampleOffset_ = 0;
    String error_;
};

}
