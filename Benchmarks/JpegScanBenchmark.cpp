// Image::Load of progressive JPEG files whose scans cost the decoder a walk over every block of the picture each,
// whatever data they hold: a file with one scan repeated many times, and the longest valid progression.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ImageFileCheck.h>
#include <Morvek/Resources/MemoryBuffer.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

/// Quantised DC value of every block. Odd, so that the last DC refinement sends 1-bits, whose bytes need stuffing.
constexpr unsigned FLAT_DC = 17;
/// DC step of the quantisation table: a block of DC d decodes to 128 + d * step / 8.
constexpr unsigned DC_STEP = 8;
constexpr unsigned FLAT_GREY = 128 + FLAT_DC * DC_STEP / 8;
/// Longest end-of-band run one code gives: symbol 14 and 14 more bits.
constexpr uint64_t MAX_BAND_RUN = 32767;
/// Finest bit a progression can split a coefficient into.
constexpr unsigned MAX_APPROXIMATION = 13;
/// Blocks the file check lets a large picture's scans walk per byte of the file.
constexpr uint64_t WALKS_PER_BYTE = ImageFileCheck::MAX_SCAN_BLOCKS_PER_BYTE;
/// Cases that walk more blocks than this took seconds before the check bounded walks: they run once.
constexpr uint64_t LONG_CASE_WALKS = 1u << 24;

/// Coefficient band and successive approximation bits of a scan.
struct ScanShape
{
    unsigned start_;
    unsigned end_;
    unsigned high_;
    unsigned low_;
};

/// The progression encoders commonly write for a grey picture; it ends with an AC refinement.
const ScanShape GREY_PROGRESSION[] = {{0, 0, 0, 1}, {1, 5, 0, 2}, {6, 63, 0, 2}, {1, 63, 2, 1}, {0, 0, 1, 0},
    {1, 63, 1, 0}};

/// Entropy-coded bits, most significant first, with every 0xFF byte followed by a 0x00.
class BitWriter
{
public:
    explicit BitWriter(std::vector<unsigned char>& out) : out_(out) {}

    void Put(unsigned value, unsigned count)
    {
        while (count--)
        {
            byte_ = (byte_ << 1) | ((value >> count) & 1);
            if (++bits_ == 8)
            {
                out_.push_back((unsigned char)byte_);
                if (byte_ == 0xFF)
                    out_.push_back(0);
                byte_ = 0;
                bits_ = 0;
            }
        }
    }
    /// 1-bits fill the last byte: no code of the tables is all ones, so they decode to nothing.
    void Finish()
    {
        while (bits_)
            Put(1, 1);
    }

private:
    std::vector<unsigned char>& out_;
    unsigned byte_ = 0;
    unsigned bits_ = 0;
};

unsigned BitLength(uint64_t value)
{
    unsigned length = 0;
    for (; value; value >>= 1)
        ++length;
    return length;
}

/// A progressive one-component JPEG of a flat grey square, written scan by scan. Its Huffman tables: DC "0" for
/// no difference and 5-bit codes for the categories 1-11; AC the end-of-band runs alone, symbol r << 4 coded as
/// r on 4 bits, so that a scan codes all its blocks as runs.
class FlatJpegWriter
{
public:
    explicit FlatJpegWriter(unsigned side) : blocks_((uint64_t)((side + 7) / 8) * ((side + 7) / 8))
    {
        out_ = {0xFF, 0xD8};
        std::vector<unsigned char> quantisation{0x00, DC_STEP};
        quantisation.resize(65, 16);
        Segment(0xDB, quantisation);
        Segment(0xC2,
            {8, (unsigned char)(side >> 8), (unsigned char)side, (unsigned char)(side >> 8), (unsigned char)side, 1, 1,
                0x11, 0});
        std::vector<unsigned char> tables{0x00, 1, 0, 0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        for (unsigned category = 1; category <= 11; ++category)
            tables.push_back((unsigned char)category);
        tables.insert(tables.end(), {0x10, 0, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        for (unsigned run = 0; run <= 14; ++run)
            tables.push_back((unsigned char)(run << 4));
        Segment(0xC4, tables);
    }

    /// Without runs an AC scan holds a single zero byte, the least the decoder takes before it reads zero bits past
    /// the data: a run of one block, for every block.
    void Scan(const ScanShape& shape, bool runs = true)
    {
        Segment(0xDA,
            {1, 1, 0x00, (unsigned char)shape.start_, (unsigned char)shape.end_,
                (unsigned char)(shape.high_ << 4 | shape.low_)});
        walks_ += blocks_;
        if (!runs && shape.start_)
        {
            out_.push_back(0);
            return;
        }
        BitWriter bits(out_);
        const unsigned dc = FLAT_DC >> shape.low_;
        if (shape.start_)
        {
            for (uint64_t left = blocks_; left;)
            {
                const uint64_t run = std::min(left, MAX_BAND_RUN);
                const unsigned symbol = BitLength(run) - 1;
                bits.Put(symbol, 4);
                bits.Put((unsigned)(run - ((uint64_t)1 << symbol)), symbol);
                left -= run;
            }
        }
        else if (shape.high_)
        {
            for (uint64_t i = 0; i < blocks_; ++i)
                bits.Put(dc & 1, 1);
        }
        else
        {
            // The first block carries the value, the others no difference.
            const unsigned category = BitLength(dc);
            if (category)
            {
                bits.Put(0x10 + category - 1, 5);
                bits.Put(dc, category);
            }
            else
                bits.Put(0, 1);
            for (uint64_t i = 1; i < blocks_; ++i)
                bits.Put(0, 1);
        }
        bits.Finish();
    }

    /// Comment segments that bring the file, once ended, to at least one byte per WALKS_PER_BYTE blocks walked.
    void PadToWalkBound()
    {
        const uint64_t bound = GetWalkBoundSize();
        uint64_t missing = bound > GetEndedSize() ? bound - GetEndedSize() : 0;
        while (missing)
        {
            const uint64_t segment = std::min<uint64_t>(std::max<uint64_t>(missing, 4), 65537);
            Segment(0xFE, std::vector<unsigned char>(segment - 4, ' '));
            missing -= std::min(missing, segment);
        }
    }

    std::vector<unsigned char> End()
    {
        out_.insert(out_.end(), {0xFF, 0xD9});
        return std::move(out_);
    }

    uint64_t GetWalks() const { return walks_; }
    /// The file's size once ended.
    uint64_t GetEndedSize() const { return out_.size() + 2; }
    /// The least size of a file whose scans walk as many blocks within the bound.
    uint64_t GetWalkBoundSize() const { return (walks_ + WALKS_PER_BYTE - 1) / WALKS_PER_BYTE; }

private:
    void Segment(unsigned marker, const std::vector<unsigned char>& body)
    {
        const size_t length = body.size() + 2;
        out_.insert(out_.end(), {0xFF, (unsigned char)marker, (unsigned char)(length >> 8), (unsigned char)length});
        out_.insert(out_.end(), body.begin(), body.end());
    }

    std::vector<unsigned char> out_;
    const uint64_t blocks_;
    /// Blocks the decoder walks over all the scans so far.
    uint64_t walks_ = 0;
};

/// Loads the file over and over. A loaded file must be the flat grey square it codes.
void LoadFile(benchmark::State& state, const std::vector<unsigned char>& file, unsigned side, uint64_t walks)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Image> image(new Image(context));
    MemoryBuffer source(file.data(), (unsigned)file.size());
    bool loaded = false;
    for (auto _ : state)
    {
        loaded = image->Load(source);
        benchmark::DoNotOptimize(image->GetData());
    }

    state.counters["bytes"] = (double)file.size();
    state.counters["loaded"] = loaded;
    if (!loaded)
        return;
    const unsigned char* pixels = image->GetData();
    const size_t count = (size_t)side * side;
    if (image->GetWidth() != (int)side || image->GetHeight() != (int)side || image->GetComponents() != 1 ||
        std::count(pixels, pixels + count, (unsigned char)FLAT_GREY) != (ptrdiff_t)count)
    {
        state.SkipWithError("the picture decodes to something other than the flat grey it codes");
        return;
    }
    state.counters["walks"] = (double)walks;
    state.counters["walks/byte"] = (double)walks / (double)file.size();
    // Seconds per block walked and per file byte.
    state.counters["s/walk"] = benchmark::Counter((double)walks,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    state.counters["s/byte"] = benchmark::Counter((double)file.size(),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

// The common grey progression of a flat square with its last scan, an AC refinement, repeated before the end: every
// copy walks the whole picture for a few bytes.
void BM_JpegRepeatedScan(benchmark::State& state, unsigned side, unsigned repeats)
{
    FlatJpegWriter writer(side);
    for (const ScanShape& shape : GREY_PROGRESSION)
        writer.Scan(shape);
    for (unsigned i = 0; i < repeats; ++i)
        writer.Scan(GREY_PROGRESSION[std::size(GREY_PROGRESSION) - 1]);
    const uint64_t walks = writer.GetWalks();
    LoadFile(state, writer.End(), side, walks);
}

// The most scans a valid progression of a flat square has: the DC in one scan (each DC scan costs a bit a block),
// then every AC band first with Al 13 and refined 13 times, down to Al 0. Bands of one coefficient give the most
// scans; of all 63, the most work per block walked (a refinement walks its whole band in every block); of 7, the
// narrowest whose files at both sides meet the walk bound unpadded. AC scans code their blocks as runs, or hold a
// zero byte. Padded, comments bring the file up to the walk bound.
FlatJpegWriter LongestProgression(unsigned side, unsigned band, bool runs, bool padded)
{
    FlatJpegWriter writer(side);
    writer.Scan({0, 0, 0, 0});
    for (int low = MAX_APPROXIMATION; low >= 0; --low)
    {
        const unsigned high = low == (int)MAX_APPROXIMATION ? 0 : (unsigned)low + 1;
        for (unsigned start = 1; start <= 63; start += band)
            writer.Scan({start, std::min(start + band - 1, 63u), high, (unsigned)low}, runs);
    }
    if (padded)
        writer.PadToWalkBound();
    return writer;
}

void BM_JpegLongestProgression(benchmark::State& state, unsigned side, unsigned band, bool runs, bool padded)
{
    FlatJpegWriter writer = LongestProgression(side, band, runs, padded);
    const uint64_t walks = writer.GetWalks();
    LoadFile(state, writer.End(), side, walks);
}

void SetRuns(benchmark::internal::Benchmark* benchmark, uint64_t walks)
{
    benchmark->Unit(benchmark::kMillisecond);
    if (walks > LONG_CASE_WALKS)
        benchmark->Iterations(1)->Repetitions(1);
}

int RegisterJpegScanBenchmarks()
{
    for (unsigned side : {2048u, 4096u})
    {
        const uint64_t blocks = (uint64_t)((side + 7) / 8) * ((side + 7) / 8);
        for (unsigned repeats : {0u, 10u, 100u, 300u, 1000u, 3000u})
        {
            const std::string name = "BM_JpegRepeatedScan/" + std::to_string(side) + "/" + std::to_string(repeats);
            SetRuns(benchmark::RegisterBenchmark(name.c_str(), BM_JpegRepeatedScan, side, repeats), blocks * repeats);
        }
    }
    for (unsigned side : {2048u, 4096u})
    {
        for (unsigned band : {1u, 7u, 63u})
        {
            for (bool runs : {true, false})
            {
                const FlatJpegWriter asIs = LongestProgression(side, band, runs, false);
                const bool needsPadding = asIs.GetEndedSize() < asIs.GetWalkBoundSize();
                for (bool padded : {false, true})
                {
                    // A file within the bound as it is has nothing to pad.
                    if (padded && !needsPadding)
                        continue;
                    const std::string name = "BM_JpegLongestProgression/" + std::to_string(side) + "/band" +
                        std::to_string(band) + (runs ? "/runs" : "/zeros") + (padded ? "/padded" : "/asis");
                    SetRuns(
                        benchmark::RegisterBenchmark(name.c_str(), BM_JpegLongestProgression, side, band, runs, padded),
                        asIs.GetWalks());
                }
            }
        }
    }
    return 0;
}

[[maybe_unused]] const int registered = RegisterJpegScanBenchmarks();

}
