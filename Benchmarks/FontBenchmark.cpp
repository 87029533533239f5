// Face creation against FreeType's own rendering loop, faces of a font whose em is hostilely small, the first load of
// a styled layout (which makes its faces), and text layout throughput. On a display:
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build-release/Benchmarks/MorvekBenchmarks
//       --benchmark_filter='Font|Text|StyledLayout' --benchmark_repetitions=5
#include "GraphicsBenchmarkWindow.h"
#include "UIBenchmarkWindow.h"

#include <Common/FontFileEdit.h>
#include <Common/PeakMemory.h>

#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/Text.h>
#include <Morvek/UI/UI.h>

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

using namespace Morvek;

namespace
{

std::string ReadSans()
{
    std::ifstream in(MORVEK_SOURCE_DIR "/bin/CoreData/Fonts/DejaVuSans.ttf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

SharedPtr<Font> LoadSans(Context* context)
{
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        Font::RegisterObject(context);
        UIElement::RegisterObject(context);
        Text::RegisterObject(context);
    }
    static const std::string bytes = ReadSans();
    SharedPtr<Font> font(new Font(context));
    font->SetName("Fonts/DejaVuSans.ttf");
    MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
    if (!font->Load(buffer))
        font.Reset();
    return font;
}

// A face of 96 points of DejaVu Sans whose em is 16 or 99 units instead of 2048. Counters: the resident memory the
// process peaked at while the face loaded (peakMB) and how much above its resident memory before the load that was
// (growthMB), with the face's glyphs and pages.
void FontFaceCreateSmallEm(benchmark::State& state)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no display");
        return;
    }
    LoadSans(graphics->GetContext());
    const std::string bytes = MorvekTest::WithUnitsPerEm(ReadSans(), static_cast<unsigned>(state.range(0)));
    SharedPtr<Font> font(new Font(graphics->GetContext()));
    font->SetName("Fonts/SmallEm.ttf");
    MemoryBuffer buffer(bytes.data(), (unsigned)bytes.size());
    if (bytes.empty() || !font->Load(buffer))
    {
        state.SkipWithError("the font did not load");
        return;
    }
    uint64_t peak = 0;
    uint64_t growth = 0;
    unsigned glyphs = 0;
    unsigned pages = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        font->ClearFaces();
        const uint64_t before = MorvekTest::ResidentBytes();
        const bool reset = MorvekTest::ResetPeakResident();
        state.ResumeTiming();
        FontFace* face = font->GetFace(96);
        benchmark::DoNotOptimize(face);
        state.PauseTiming();
        const uint64_t high = reset ? MorvekTest::PeakResidentSinceReset() : 0;
        peak = std::max(peak, high);
        growth = std::max(growth, high > before ? high - before : 0);
        glyphs = face ? face->GetGlyphs().Size() : 0;
        pages = face ? face->GetTextures().Size() : 0;
        state.ResumeTiming();
    }
    state.counters["peakMB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
    state.counters["growthMB"] = static_cast<double>(growth) / (1024.0 * 1024.0);
    state.counters["glyphs"] = glyphs;
    state.counters["pages"] = pages;
}
BENCHMARK(FontFaceCreateSmallEm)->Arg(16)->Arg(99)->ArgName("unitsPerEm")->Unit(benchmark::kMillisecond);

// A face of DejaVu Sans. At 12 points every glyph is measured, rendered onto one page and uploaded; at 96 points the
// glyphs do not fit one page, and loading measures them until the page is full and puts the first 256 code points
// on it.
void FontFaceCreateSans(benchmark::State& state)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no display");
        return;
    }
    SharedPtr<Font> font = LoadSans(graphics->GetContext());
    unsigned glyphs = 0;
    for (auto _ : state)
    {
        font->ClearFaces();
        FontFace* face = font->GetFace(static_cast<int>(state.range(0)));
        glyphs = face ? face->GetGlyphs().Size() : 0;
        benchmark::DoNotOptimize(face);
    }
    state.counters["glyphs"] = glyphs;
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(FontFaceCreateSans)->Arg(12)->Arg(96)->ArgName("size")->Unit(benchmark::kMillisecond);

// The floor: FreeType opening the same font and loading and rendering each mapped glyph once.
void FontFreeTypeBareLoopSans12(benchmark::State& state)
{
    const std::string bytes = ReadSans();
    FT_Library library;
    FT_Init_FreeType(&library);
    unsigned glyphs = 0;
    for (auto _ : state)
    {
        FT_Face face;
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()), (FT_Long)bytes.size(), 0, &face);
        FT_Set_Char_Size(face, 0, 12 * 64, 96, 96);
        glyphs = 0;
        FT_UInt index;
        for (FT_ULong c = FT_Get_First_Char(face, &index); index; c = FT_Get_Next_Char(face, c, &index))
        {
            if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) == 0)
                FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            ++glyphs;
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    state.counters["glyphs"] = glyphs;
    state.SetItemsProcessed(state.iterations() * glyphs);
}
BENCHMARK(FontFreeTypeBareLoopSans12)->Unit(benchmark::kMillisecond);

// A small settings window in the default style: a title, a line edit, a list of a few rows, a check box and two
// buttons with labels. Its texts need faces of two sizes of DejaVu Sans.
const char* const SETTINGS_LAYOUT = R"(<element type="Window">
	<attribute name="Size" value="300 240" />
	<attribute name="Layout Mode" value="Vertical" />
	<element type="Text"><attribute name="Text" value="Settings" /></element>
	<element type="LineEdit"><attribute name="Min Size" value="0 20" /></element>
	<element type="ListView"><attribute name="Min Size" value="0 100" /></element>
	<element type="CheckBox" />
	<element>
		<attribute name="Layout Mode" value="Horizontal" />
		<element type="Button"><element type="Text"><attribute name="Text" value="OK" /></element></element>
		<element type="Button"><element type="Text"><attribute name="Text" value="Cancel" /></element></element>
	</element>
</element>)";

struct StyledLayoutWindow : MorvekBenchmark::UIBenchmarkWindow
{
    StyledLayoutWindow() : layout_(context_ ? new XMLFile(context_) : nullptr)
    {
        if (!graphics_)
            return;
        layout_->FromString(SETTINGS_LAYOUT);
        style_ = DefaultStyle();
        sans_ = context_->GetSubsystem<ResourceCache>()->GetResource<Font>("Fonts/DejaVuSans.ttf");
    }

    SharedPtr<XMLFile> layout_;
    SharedPtr<XMLFile> style_;
    SharedPtr<Font> sans_;
};

// The first load of a styled layout in a program: the style file and the font file are loaded already, the font's
// faces are not, so the load makes them (sizes 11 and 12). Faces are discarded between loads, untimed.
void LoadStyledLayoutWithFreshFaces(benchmark::State& state)
{
    static StyledLayoutWindow window;
    if (!window.graphics_ || !window.style_ || !window.sans_)
    {
        state.SkipWithError("no display or no data");
        return;
    }
    UI* ui = window.context_->GetSubsystem<UI>();
    unsigned faces = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        window.sans_->ClearFaces();
        state.ResumeTiming();
        SharedPtr<UIElement> root = ui->LoadLayout(window.layout_, window.style_);
        if (!root)
            state.SkipWithError("the layout did not load");
        faces = (window.sans_->GetFace(11) ? 1u : 0u) + (window.sans_->GetFace(12) ? 1u : 0u);
        benchmark::DoNotOptimize(root.Get());
    }
    state.counters["faces"] = faces;
}
BENCHMARK(LoadStyledLayoutWithFreshFaces)->Unit(benchmark::kMillisecond);

// Rows, wrapping and placement of 10,000 characters each frame; items are characters.
void TextLayout10000(benchmark::State& state)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no display");
        return;
    }
    SharedPtr<Font> font = LoadSans(graphics->GetContext());
    const bool wrap = state.range(0) != 0;
    String source;
    while (source.Length() < 10000)
        source += wrap ? "Quick brown foxes jump over lazy dogs again and again. "
                       : "Quick brown foxes jump over lazy dogs again and again.\n";
    source.Resize(10000);
    SharedPtr<Text> text(new Text(graphics->GetContext()));
    text->SetFont(font, 12);
    text->SetWordwrap(wrap);
    if (wrap)
        text->SetFixedWidth(400);
    text->SetText(source);
    for (auto _ : state)
    {
        text->UpdateText();
        text->UpdatePlacements();
        benchmark::DoNotOptimize(text->GetNumRows());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(TextLayout10000)->Arg(0)->Arg(1)->ArgName("wrap");

}
