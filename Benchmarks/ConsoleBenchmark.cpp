// A frame of the developer console printing 100 log rows: the rows queued from "LogMessage" and added to the shown
// list on "PostUpdate", in the default style, with 16 rows shown and 16 or 200 kept. Opens a window: run on a
// display, for example
//   xvfb-run -s "-screen 0 1280x1024x24" env LIBGL_ALWAYS_SOFTWARE=1 build/Benchmarks/MorvekBenchmarks
//       --benchmark_filter=Console --benchmark_repetitions=10
#include "UIBenchmarkWindow.h"

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/UI/Console.h>

#include <benchmark/benchmark.h>

#include <vector>

using namespace Morvek;

namespace
{

const int ROWS_PER_FRAME = 100;

// A device and user interface over the engine's data, with a styled, shown console and the event data of 100 log
// messages, every tenth an error.
struct ConsoleWindow : MorvekBenchmark::UIBenchmarkWindow
{
    ConsoleWindow()
    {
        if (!graphics_)
            return;
        console_ = new Console(context_);
        context_->RegisterSubsystem(console_);
        console_->SetDefaultStyle(DefaultStyle());
        console_->SetVisible(true);
        for (int i = 0; i < ROWS_PER_FRAME; ++i)
        {
            VariantMap message;
            message[LogMessage::P_MESSAGE] =
                ToString("INFO: object %d moved to (%d, 0, %d) in zone %d", i, i * 3, i * 7, i % 5);
            message[LogMessage::P_LEVEL] = i % 10 == 9 ? LOG_ERROR : LOG_INFO;
            messages_.push_back(message);
        }
    }

    // One frame: the messages arrive, then the frame's "PostUpdate" adds them.
    void Frame()
    {
        for (VariantMap& message : messages_)
            graphics_->SendEvent(E_LOGMESSAGE, message);
        graphics_->SendEvent(E_POSTUPDATE, postUpdate_);
    }

    Console* console_ = nullptr;
    std::vector<VariantMap> messages_;
    VariantMap postUpdate_;
};

ConsoleWindow* SharedConsoleWindow()
{
    static ConsoleWindow window;
    return window.graphics_ ? &window : nullptr;
}

void ConsolePrint100Rows(benchmark::State& state)
{
    ConsoleWindow* window = SharedConsoleWindow();
    if (!window)
    {
        state.SkipWithError("no display");
        return;
    }
    window->console_->SetNumBufferedRows(static_cast<unsigned>(state.range(0)));
    // Warm: every kept row has been reused and styled both ways.
    for (int i = 0; i < 4; ++i)
        window->Frame();
    for (auto _ : state)
        window->Frame();
    state.counters["rows"] = static_cast<double>(window->console_->GetNumBufferedRows());
}
BENCHMARK(ConsolePrint100Rows)->Arg(16)->Arg(200)->Unit(benchmark::kMicrosecond);

}
