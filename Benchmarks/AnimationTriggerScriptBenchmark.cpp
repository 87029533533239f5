// 1,000 "AnimationTrigger" events per frame heard by one script handler that reads the node, name, time and data
// of each: per event, the state's time step that crosses the trigger point, the event dispatch to the script and
// the handler's reads. A handler that only counts gives the dispatch without the reads, and the same without a
// handler the engine's own share.
#include <Morvek/Drawables/Animation.h>
#include <Morvek/Drawables/AnimationState.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Morvek;

namespace
{

const char* const TRIGGER_SCRIPT = R"(
int heard = 0;
void Listen() { SubscribeToEvent("AnimationTrigger", "HandleTrigger"); }
void HandleTrigger(StringHash eventType, VariantMap& eventData)
{
    Node@ node = eventData["Node"].GetPtr();
    float time = eventData["Time"].GetFloat();
    if (node !is null && time > 0 && eventData["Name"].GetString().length > 0)
        heard += eventData["Data"].GetInt();
}
void ListenWithoutReading() { SubscribeToEvent("AnimationTrigger", "CountTrigger"); }
void CountTrigger(StringHash eventType, VariantMap& eventData) { ++heard; }
)";

constexpr unsigned NUM_STATES = 1000;

struct TriggerScene
{
    /// listener: the script function that subscribes the handler; none when empty.
    explicit TriggerScene(const char* listener)
    {
        context_ = new Context();
        context_->RegisterSubsystem(new FileSystem(context_));
        context_->RegisterSubsystem(new ResourceCache(context_));
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        context_->RegisterSubsystem(new Script(context_));
        file_ = new ScriptFile(context_);
        file_->SetName("Triggers.as");
        MemoryBuffer source(TRIGGER_SCRIPT, (unsigned)strlen(TRIGGER_SCRIPT));
        file_->Load(source);
        if (*listener)
            file_->Execute(listener);

        // One track for the root node itself, a trigger point a quarter in.
        animation_ = new Animation(context_);
        animation_->SetAnimationName("Step");
        animation_->SetLength(1.0f);
        Vector<AnimationTrack>& tracks = animation_->GetModifiableTracks();
        tracks.Resize(1);
        tracks[0].name = "Root";
        tracks[0].nameHash = StringHash("Root");
        tracks[0].channelMask = CHANNEL_POSITION;
        tracks[0].keyFrames.Resize(1);
        animation_->AddTrigger(0.25f, false, Variant(1));

        scene_ = new Scene(context_);
        for (unsigned i = 0; i < NUM_STATES; ++i)
            states_.push_back(SharedPtr<AnimationState>(new AnimationState(scene_->CreateChild("Root"), animation_)));
    }

    /// Every state crosses its trigger point once.
    void Frame()
    {
        for (const SharedPtr<AnimationState>& state : states_)
        {
            state->SetTime(0.0f);
            state->AddTime(0.5f);
        }
    }

    SharedPtr<Context> context_;
    SharedPtr<ScriptFile> file_;
    SharedPtr<Animation> animation_;
    SharedPtr<Scene> scene_;
    std::vector<SharedPtr<AnimationState>> states_;
};

void TriggerEvents(benchmark::State& state, const char* listener)
{
    TriggerScene setUp(listener);
    setUp.Frame();
    for (auto _ : state)
        setUp.Frame();
    state.SetItemsProcessed(state.iterations() * NUM_STATES);
}

void BM_AnimationTriggerScriptHandler(benchmark::State& state) { TriggerEvents(state, "void Listen()"); }
BENCHMARK(BM_AnimationTriggerScriptHandler)->Unit(benchmark::kMicrosecond);

// A handler that only counts: the dispatch to the script without the handler's reads of the data.
void BM_AnimationTriggerCountingScriptHandler(benchmark::State& state)
{
    TriggerEvents(state, "void ListenWithoutReading()");
}
BENCHMARK(BM_AnimationTriggerCountingScriptHandler)->Unit(benchmark::kMicrosecond);

void BM_AnimationTriggerNoHandler(benchmark::State& state) { TriggerEvents(state, ""); }
BENCHMARK(BM_AnimationTriggerNoHandler)->Unit(benchmark::kMicrosecond);

}
