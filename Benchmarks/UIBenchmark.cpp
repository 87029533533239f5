#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/Texture2D.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/BorderImage.h>
#include <Morvek/UI/Button.h>
#include <Morvek/UI/CheckBox.h>
#include <Morvek/UI/ListView.h>
#include <Morvek/UI/QuadBatch.h>
#include <Morvek/UI/UI.h>
#include <Morvek/UI/UIElement.h>

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <cstring>
#include <vector>

using namespace Morvek;

namespace
{

constexpr int NUM_ELEMENTS = 1000;

// Draws its rectangle as one untextured quad, as the simplest widgets do.
class Panel : public UIElement
{
    MORVEK_OBJECT(Panel, UIElement);

public:
    using UIElement::UIElement;

    void GetBatches(PODVector<QuadBatch>& batches, PODVector<float>& vertexData, const IntRect& currentScissor) override
    {
        QuadBatch batch(this, BLEND_ALPHA, currentScissor, nullptr, &vertexData);
        batch.AddQuad(0, 0, GetWidth(), GetHeight(), 0, 0);
        QuadBatch::AddOrMerge(batch, batches);
    }
};

SharedPtr<UIElement> VerticalList(Context* context)
{
    SharedPtr<UIElement> list(new UIElement(context));
    list->SetSize(200, NUM_ELEMENTS * 20);
    for (int i = 0; i < NUM_ELEMENTS; ++i)
    {
        UIElement* item = list->CreateChild<UIElement>();
        item->SetMinHeight(5);
    }
    list->SetLayoutMode(LM_VERTICAL);
    return list;
}

// A layout pass that moves and resizes every child: the list's height alternates.
void UpdateLayoutVertical1000Resized(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    UIElement::RegisterObject(context);
    SharedPtr<UIElement> list = VerticalList(context);
    int frame = 0;
    for (auto _ : state)
        list->SetHeight((++frame & 1) ? NUM_ELEMENTS * 10 : NUM_ELEMENTS * 20);
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(UpdateLayoutVertical1000Resized);

// A layout pass over settled children: everything is computed, nothing changes.
void UpdateLayoutVertical1000Settled(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    UIElement::RegisterObject(context);
    SharedPtr<UIElement> list = VerticalList(context);
    for (auto _ : state)
        list->UpdateLayout();
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(UpdateLayoutVertical1000Settled);

// Batches of 1000 untextured quads of 1000 elements, collected into arrays that have grown already.
void CollectBatches1000Quads(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<UIElement> root(new UIElement(context));
    root->SetSize(1024, 768);
    for (int i = 0; i < NUM_ELEMENTS; ++i)
    {
        SharedPtr<Panel> panel(new Panel(context));
        root->AddChild(panel);
        panel->SetPosition(i % 40 * 25, i / 40 * 30);
        panel->SetSize(20, 24);
        panel->SetColor(Color(0.2f, 0.4f, 0.6f, 0.8f));
    }
    PODVector<QuadBatch> batches;
    PODVector<float> vertexData;
    const IntRect scissor(0, 0, 1024, 768);
    for (auto _ : state)
    {
        batches.Clear();
        vertexData.Clear();
        for (unsigned i = 0; i < NUM_ELEMENTS; ++i)
            root->GetChild(i)->GetBatches(batches, vertexData, scissor);
        benchmark::DoNotOptimize(vertexData.Buffer());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(CollectBatches1000Quads);

// The peer: a plain loop that writes the same 36 floats per quad from positions, sizes and a colour.
void PlainLoop1000Quads(benchmark::State& state)
{
    struct Rectangle
    {
        int x, y, width, height;
        unsigned color;
    };
    std::vector<Rectangle> rectangles;
    for (int i = 0; i < NUM_ELEMENTS; ++i)
        rectangles.push_back({i % 40 * 25, i / 40 * 30, 20, 24, Color(0.2f, 0.4f, 0.6f, 0.8f).ToUInt()});
    std::vector<float> vertexData(NUM_ELEMENTS * 36);
    for (auto _ : state)
    {
        float* dest = vertexData.data();
        for (const Rectangle& r : rectangles)
        {
            float color;
            std::memcpy(&color, &r.color, sizeof color);
            const float left = static_cast<float>(r.x);
            const float top = static_cast<float>(r.y);
            const float right = left + static_cast<float>(r.width);
            const float bottom = top + static_cast<float>(r.height);
            const float u1 = static_cast<float>(r.width);
            const float v1 = static_cast<float>(r.height);
            const float quad[36] = {left, top, 0.0f, color, 0.0f, 0.0f, right, top, 0.0f, color, u1, 0.0f, left, bottom,
                0.0f, color, 0.0f, v1, right, top, 0.0f, color, u1, 0.0f, right, bottom, 0.0f, color, u1, v1, left,
                bottom, 0.0f, color, 0.0f, v1};
            std::memcpy(dest, quad, sizeof quad);
            dest += 36;
        }
        benchmark::DoNotOptimize(vertexData.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(PlainLoop1000Quads);

// A user interface with its own 800 x 600 window over the engine's data: a thousand framed images sharing one
// texture. Null without a display. Run on one, for example
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter=UIFrame --benchmark_repetitions=10
struct UIFrameWindow
{
    UIFrameWindow() : context_(new Context())
    {
        graphics_ = new Graphics(context_);
        context_->RegisterSubsystem(graphics_);
        if (!graphics_->SetMode(800, 600, false, false, false, false, false, 1))
        {
            graphics_.Reset();
            return;
        }
        ResourceCache* cache = new ResourceCache(context_);
        context_->RegisterSubsystem(cache);
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        ui_ = new UI(context_);
        context_->RegisterSubsystem(ui_);

        texture_ = new Texture2D(context_);
        texture_->SetSize(32, 32, Graphics::GetRGBAFormat());
        for (int i = 0; i < NUM_ELEMENTS; ++i)
        {
            BorderImage* image = ui_->GetRoot()->CreateChild<BorderImage>();
            image->SetPosition(i % 40 * 20, i / 40 * 24);
            image->SetSize(18, 22);
            image->SetTexture(texture_);
            image->SetBorder(IntRect(3, 3, 3, 3));
        }
    }

    SharedPtr<Context> context_;
    SharedPtr<Graphics> graphics_;
    SharedPtr<UI> ui_;
    SharedPtr<Texture2D> texture_;
};

UIFrameWindow* SharedUIFrameWindow()
{
    static UIFrameWindow window;
    return window.graphics_ ? &window : nullptr;
}

// The main thread's share of a frame of the interface: collecting the quads and submitting them (upload,
// state, draw calls). The window's frame begin and swap stay outside the measurement.
void UIFrameRenderUpdateAndRender1000Images(benchmark::State& state)
{
    UIFrameWindow* window = SharedUIFrameWindow();
    if (!window)
    {
        state.SkipWithError("no display");
        return;
    }
    Graphics* graphics = window->graphics_;
    UI* ui = window->ui_;
    for (auto _ : state)
    {
        state.PauseTiming();
        graphics->BeginFrame();
        state.ResumeTiming();
        ui->RenderUpdate();
        ui->Render();
        state.PauseTiming();
        graphics->EndFrame();
        state.ResumeTiming();
    }
    state.counters["batches"] = static_cast<double>(ui->GetBatches().Size());
    state.counters["drawCalls"] = static_cast<double>(graphics->GetNumBatches());
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(UIFrameRenderUpdateAndRender1000Images)->Unit(benchmark::kMicrosecond);

// The collection alone: the interface's tree walk and the nine-piece builder of a thousand images.
void UIFrameRenderUpdate1000Images(benchmark::State& state)
{
    UIFrameWindow* window = SharedUIFrameWindow();
    if (!window)
    {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state)
        window->ui_->RenderUpdate();
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(UIFrameRenderUpdate1000Images)->Unit(benchmark::kMicrosecond);

// Loading a layout nested to the deepest level allowed: with insertion independent of depth the time grows
// linearly with the levels.
void LoadLayoutNested(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<UI> ui(new UI(context));
    context->RegisterSubsystem(ui);
    const int levels = static_cast<int>(state.range(0));
    String text;
    for (int i = 0; i < levels; ++i)
        text += "<element>";
    for (int i = 0; i < levels; ++i)
        text += "</element>";
    SharedPtr<XMLFile> file(new XMLFile(context));
    file->FromString(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(ui->LoadLayout(file).Get());
    state.SetItemsProcessed(state.iterations() * levels);
}
BENCHMARK(LoadLayoutNested)->Arg(100)->Arg(990)->Unit(benchmark::kMicrosecond);

// A styled layout of 1,000 widgets in a few rows, as a settings screen would have, with its style file. Every
// element applies a style; most keep some values of their own.
struct StyledLayout
{
    explicit StyledLayout(Context* context) : style(new XMLFile(context))
    {
        style->FromString("<elements>"
                          "<element type=\"BorderImage\"><attribute name=\"Image Rect\" value=\"0 0 16 16\" />"
                          "<attribute name=\"Border\" value=\"4 4 4 4\" /></element>"
                          "<element type=\"Button\"><attribute name=\"Image Rect\" value=\"0 16 16 32\" />"
                          "<attribute name=\"Border\" value=\"4 4 4 4\" />"
                          "<attribute name=\"Hover Image Offset\" value=\"16 0\" />"
                          "<attribute name=\"Pressed Image Offset\" value=\"32 0\" /></element>"
                          "<element type=\"CheckBox\"><attribute name=\"Min Size\" value=\"16 16\" />"
                          "<attribute name=\"Max Size\" value=\"16 16\" />"
                          "<attribute name=\"Image Rect\" value=\"0 32 16 48\" />"
                          "<attribute name=\"Checked Image Offset\" value=\"32 0\" /></element>"
                          "<element type=\"RepeatButton\" style=\"Button\">"
                          "<attribute name=\"Repeat Rate\" value=\"8\" /></element>"
                          "</elements>");
        std::string xml = "<?xml version=\"1.0\"?>\n<element>\n\t<attribute name=\"Size\" value=\"1280 720\" />\n";
        const char* const types[] = {"BorderImage", "Button", "CheckBox", "Button"};
        for (int i = 0; i < NUM_ELEMENTS; ++i)
        {
            const int kind = i % 4;
            xml += std::string("\t<element type=\"") + types[kind] + "\"" +
                (kind == 3 ? " style=\"RepeatButton\"" : "") + ">\n";
            xml += "\t\t<attribute name=\"Name\" value=\"item" + std::to_string(i) + "\" />\n";
            xml += "\t\t<attribute name=\"Position\" value=\"" + std::to_string(i % 40 * 32) + " " +
                std::to_string(i / 40 * 28) + "\" />\n";
            if (kind != 2)
                xml += "\t\t<attribute name=\"Size\" value=\"30 24\" />\n";
            else if (i % 8 == 2)
                xml += "\t\t<attribute name=\"Is Checked\" value=\"true\" />\n";
            xml += "\t</element>\n";
        }
        xml += "</element>\n";
        text = xml;
    }

    SharedPtr<XMLFile> style;
    std::string text;
};

// Loading the layout from its text: parsing, creating, styling and laying out 1,000 widgets.
void LoadLayout1000Styled(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<UI> ui(new UI(context));
    context->RegisterSubsystem(ui);
    StyledLayout layout(context);
    for (auto _ : state)
    {
        MemoryBuffer source(layout.text.data(), static_cast<unsigned>(layout.text.size()));
        SharedPtr<UIElement> root = ui->LoadLayout(source, layout.style);
        if (!root || root->GetNumChildren() != NUM_ELEMENTS)
            state.SkipWithError("the layout did not load");
        benchmark::DoNotOptimize(root.Get());
    }
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(LoadLayout1000Styled)->Unit(benchmark::kMicrosecond);

// The floor: pugixml parsing the same text into a document, nothing built from it.
void LoadLayout1000StyledPugixmlParseOnly(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    StyledLayout layout(context);
    for (auto _ : state)
    {
        pugi::xml_document document;
        if (!document.load_buffer(layout.text.data(), layout.text.size()))
            state.SkipWithError("pugixml refused the text");
        benchmark::DoNotOptimize(document.first_child());
    }
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(LoadLayout1000StyledPugixmlParseOnly)->Unit(benchmark::kMicrosecond);

// Saving the loaded layout: every widget compares its values with its style and the layout's implied ones.
void SaveLayout1000Styled(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<UI> ui(new UI(context));
    context->RegisterSubsystem(ui);
    StyledLayout layout(context);
    MemoryBuffer source(layout.text.data(), static_cast<unsigned>(layout.text.size()));
    SharedPtr<UIElement> root = ui->LoadLayout(source, layout.style);
    VectorBuffer dest;
    for (auto _ : state)
    {
        dest.Clear();
        if (!ui->SaveLayout(dest, root))
            state.SkipWithError("the layout did not save");
        benchmark::DoNotOptimize(dest.GetData());
    }
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(SaveLayout1000Styled)->Unit(benchmark::kMicrosecond);

// The floor: pugixml writing the saved document, already built, into memory.
void SaveLayout1000StyledPugixmlWriteOnly(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<UI> ui(new UI(context));
    context->RegisterSubsystem(ui);
    StyledLayout layout(context);
    MemoryBuffer source(layout.text.data(), static_cast<unsigned>(layout.text.size()));
    SharedPtr<UIElement> root = ui->LoadLayout(source, layout.style);
    VectorBuffer saved;
    ui->SaveLayout(saved, root);
    pugi::xml_document document;
    document.load_buffer(saved.GetData(), saved.GetSize());
    struct Writer : pugi::xml_writer
    {
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
        std::string text;
    } writer;
    for (auto _ : state)
    {
        writer.text.clear();
        document.save(writer, "\t");
        benchmark::DoNotOptimize(writer.text.data());
    }
    state.SetItemsProcessed(state.iterations() * NUM_ELEMENTS);
}
BENCHMARK(SaveLayout1000StyledPugixmlWriteOnly)->Unit(benchmark::kMicrosecond);

}

namespace
{

constexpr unsigned NUM_LIST_ITEMS = 10000;

// How a list is filled: item by item as they come, or with layout updates of the list itself or of its item
// container suspended around the whole batch (as the console and the file selector fill theirs).
enum ListFill
{
    FILL_ONE_BY_ONE = 0,
    FILL_LIST_SUSPENDED,
    FILL_CONTAINER_SUSPENDED
};

SharedPtr<ListView> FilledList(Context* context, ListFill fill)
{
    SharedPtr<ListView> list(new ListView(context));
    list->GetContentElement()->SetLayoutMode(LM_VERTICAL);
    list->SetSize(200, 400);
    UIElement* container = list->GetContentElement();
    if (fill == FILL_LIST_SUSPENDED)
        list->DisableLayoutUpdate();
    if (fill == FILL_CONTAINER_SUSPENDED)
        container->DisableLayoutUpdate();
    for (unsigned i = 0; i < NUM_LIST_ITEMS; ++i)
    {
        UIElement* item = new UIElement(context);
        item->SetFixedHeight(20);
        list->AddItem(item);
    }
    if (fill == FILL_LIST_SUSPENDED)
    {
        list->EnableLayoutUpdate();
        list->UpdateLayout();
    }
    if (fill == FILL_CONTAINER_SUSPENDED)
    {
        container->EnableLayoutUpdate();
        container->UpdateLayout();
    }
    return list;
}

// 10,000 items added to a list view, each insert laying out the items.
void ListViewAddItems(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    RegisterUILibrary(context);
    for (auto _ : state)
    {
        SharedPtr<ListView> list = FilledList(context, static_cast<ListFill>(state.range(0)));
        if (list->GetItem(NUM_LIST_ITEMS - 1)->GetPosition().y != static_cast<int>(NUM_LIST_ITEMS - 1) * 20)
            state.SkipWithError("the items are not laid out");
    }
    state.SetItemsProcessed(state.iterations() * NUM_LIST_ITEMS);
}
BENCHMARK(ListViewAddItems)
    ->ArgName("fill")
    ->Arg(FILL_ONE_BY_ONE)
    ->Arg(FILL_LIST_SUSPENDED)
    ->Arg(FILL_CONTAINER_SUSPENDED)
    ->Unit(benchmark::kMillisecond);

// Every tenth item of a 10,000-item multiselect list selected at once, after another thousand were selected.
void ListViewSetSelections1000(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    RegisterUILibrary(context);
    SharedPtr<ListView> list = FilledList(context, FILL_CONTAINER_SUSPENDED);
    list->SetMultiselect(true);
    PODVector<unsigned> indices[2];
    for (unsigned i = 0; i < 1000; ++i)
    {
        indices[0].Push(i * 10);
        indices[1].Push(i * 10 + 5);
    }
    unsigned round = 0;
    for (auto _ : state)
        list->SetSelections(indices[++round & 1]);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(ListViewSetSelections1000)->Unit(benchmark::kMicrosecond);

}
