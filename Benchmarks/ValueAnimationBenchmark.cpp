// Value animation files of 100,000 key frames or event frames written in ascending, descending and shuffled
// time order: the load of each against the XML parse of the same text; and key frames added one at a time.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/ValueAnimation.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Number of frames in every generated file, and the count that a load must reproduce to be
// accepted; AddKeyFramesOneByOne takes its counts from its arguments instead.
const int NUM_FRAMES = 100000;

// Order in which frame times are written or added; all three orders yield the same set of times.
enum FrameOrder
{
    ASCENDING,
    DESCENDING,
    SHUFFLED,
};

// Builds the times 0 to count-1 in the requested order.
std::vector<int> FrameTimes(int count, FrameOrder order)
{
    std::vector<int> times(count);
    for (int i = 0; i < count; ++i)
        times[i] = order == DESCENDING ? count - 1 - i : i;
    if (order == SHUFFLED)
        std::shuffle(times.begin(), times.end(), std::mt19937(1234));
    return times;
}

// Builds the whole document once, outside the timed loop. A frame's time also serves as its value
// (key frames) or as its event type (event frames), so time 7 becomes time="7" value="7".
std::string AnimationText(FrameOrder order, bool eventFrames)
{
    std::string text = "<valueanimation interpolationmethod=\"Linear\">";
    for (int time : FrameTimes(NUM_FRAMES, order))
    {
        const std::string t = std::to_string(time);
        if (eventFrames)
            text += "<eventframe time=\"" + t + "\" eventtype=\"" + t + "\"><eventdata/></eventframe>";
        else
            text += "<keyframe time=\"" + t + "\" type=\"Float\" value=\"" + t + "\"/>";
    }
    return text + "</valueanimation>";
}

void LoadFile(benchmark::State& state, FrameOrder order, bool eventFrames)
{
    SharedPtr<Context> context(new Context());
    const std::string text = AnimationText(order, eventFrames);
    for (auto _ : state)
    {
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context));
        // The buffer is rebuilt in every iteration so that each Load starts reading at the
        // beginning of the text.
        MemoryBuffer buffer(text.data(), static_cast<unsigned>(text.size()));
        // A load that fails or ends with a different frame count marks the run as an error, so a
        // short load is not reported as a fast one.
        if (!animation->Load(buffer) ||
            (eventFrames ? animation->GetEventFrames().Size() : animation->GetKeyFrames().Size()) != NUM_FRAMES)
            state.SkipWithError("the animation did not load whole");
    }
    // Throughput is counted in frames, which makes it comparable with ParseOnly.
    state.SetItemsProcessed(state.iterations() * NUM_FRAMES);
}

// The floor under every load: parsing the text alone.
void ParseOnly(benchmark::State& state, bool eventFrames)
{
    SharedPtr<Context> context(new Context());
    // Only the shuffled text is parsed. All three orders contain the same elements and the same
    // numbers, so the texts have equal length and shape.
    const std::string text = AnimationText(SHUFFLED, eventFrames);
    for (auto _ : state)
    {
        SharedPtr<XMLFile> xml(new XMLFile(context));
        MemoryBuffer buffer(text.data(), static_cast<unsigned>(text.size()));
        benchmark::DoNotOptimize(xml->Load(buffer));
    }
    state.SetItemsProcessed(state.iterations() * NUM_FRAMES);
}

// What a script or program that adds frames one by one pays.
void AddKeyFramesOneByOne(benchmark::State& state, FrameOrder order)
{
    SharedPtr<Context> context(new Context());
    // range(0) is the frame count from Arg, either 10,000 or 100,000.
    const std::vector<int> times = FrameTimes(static_cast<int>(state.range(0)), order);
    for (auto _ : state)
    {
        // A fresh animation in each iteration means every round starts empty and pays for all
        // insertions in the chosen order.
        SharedPtr<ValueAnimation> animation(new ValueAnimation(context));
        for (int time : times)
            animation->SetKeyFrame(static_cast<float>(time), Variant(static_cast<float>(time)));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}

BENCHMARK_CAPTURE(LoadFile, KeyFramesAscending, ASCENDING, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadFile, KeyFramesDescending, DESCENDING, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadFile, KeyFramesShuffled, SHUFFLED, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadFile, EventFramesAscending, ASCENDING, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadFile, EventFramesDescending, DESCENDING, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadFile, EventFramesShuffled, SHUFFLED, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseOnly, KeyFrames, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ParseOnly, EventFrames, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddKeyFramesOneByOne, Ascending, ASCENDING)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddKeyFramesOneByOne, Descending, DESCENDING)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AddKeyFramesOneByOne, Shuffled, SHUFFLED)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
