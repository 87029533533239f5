// Text in the scene: 1,000 labels of 16 characters laid out again (new text, batches, materials) and their vertices
// uploaded, on the shared benchmark window. Run on a display, for example
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter=Text3D --benchmark_repetitions=5
#include "GraphicsBenchmarkWindow.h"

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/Text3D.h>
#include <Morvek/UI/UI.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace Morvek;

namespace
{

constexpr unsigned NUM_LABELS = 1000;

void Text3DUpdateAndUpload1000Labels(benchmark::State& state)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no display");
        return;
    }
    Context* context = graphics->GetContext();
    auto* cache = context->GetSubsystem<ResourceCache>();
    if (!context->GetSubsystem<FileSystem>())
        context->RegisterSubsystem(new FileSystem(context));
    if (!cache)
    {
        cache = new ResourceCache(context);
        context->RegisterSubsystem(cache);
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
    }
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    RegisterUILibrary(context);
    // Font faces take their settings from the user interface.
    if (!context->GetSubsystem<UI>())
        context->RegisterSubsystem(new UI(context));
    Font* font = cache->GetResource<Font>("Fonts/DejaVuSans.ttf");

    SharedPtr<Scene> scene(new Scene(context));
    scene->CreateComponent<Octree>();
    std::vector<Text3D*> labels;
    for (unsigned i = 0; i < NUM_LABELS; ++i)
    {
        auto* label = scene->CreateChild()->CreateComponent<Text3D>();
        label->SetFont(font, 16);
        labels.push_back(label);
    }
    labels.front()->SetText("Check");
    if (labels.front()->GetVertexData().Empty())
    {
        state.SkipWithError("the font gave no glyphs");
        return;
    }
    const String texts[] = {"Label number 001", "Another label 02"};
    FrameInfo frame;
    unsigned round = 0;
    for (auto _ : state)
    {
        const String& text = texts[round++ & 1u];
        for (Text3D* label : labels)
        {
            label->SetText(text);
            label->UpdateGeometry(frame);
        }
    }
    // Seconds per label, shown in microseconds by the unit below.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * NUM_LABELS);
}
BENCHMARK(Text3DUpdateAndUpload1000Labels)->Unit(benchmark::kMillisecond);

}
