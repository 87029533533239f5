#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Object.h>
#include <benchmark/benchmark.h>

#include <vector>

using namespace Morvek;

namespace
{

class BenchReceiver : public Object
{
    MORVEK_OBJECT(BenchReceiver, Object);

public:
    explicit BenchReceiver(Context* context) : Object(context) {}

    void SubscribeGlobal() { SubscribeToEvent(E_UPDATE, MORVEK_HANDLER(BenchReceiver, HandleUpdate)); }
    void SubscribeTo(Object* sender)
    {
        SubscribeToEvent(sender, E_UPDATE, MORVEK_HANDLER(BenchReceiver, HandleUpdate));
    }
    void HandleUpdate(StringHash, VariantMap& eventData) { sum_ += eventData[Update::P_TIMESTEP].GetFloat(); }

    float sum_ = 0.0f;
};

// Sends the update event once per iteration; the figure is the time per handler call.
void SendUpdates(benchmark::State& state, Object* sender, const std::vector<SharedPtr<BenchReceiver>>& receivers)
{
    for (auto _ : state)
    {
        VariantMap& data = sender->GetEventDataMap();
        data[Update::P_TIMESTEP] = 0.016f;
        sender->SendEvent(E_UPDATE, data);
    }
    benchmark::DoNotOptimize(receivers.front()->sum_);
    state.counters["ns_per_handler_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * receivers.size(),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}

// A frame-style event sent to N receivers that subscribed to it from any sender.
static void BM_SendEventGlobal(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    SharedPtr<Context> context(new Context());
    SharedPtr<BenchReceiver> sender(new BenchReceiver(context.Get()));
    std::vector<SharedPtr<BenchReceiver>> receivers;
    for (unsigned i = 0; i < count; ++i)
    {
        receivers.emplace_back(new BenchReceiver(context.Get()));
        receivers.back()->SubscribeGlobal();
    }
    SendUpdates(state, sender.Get(), receivers);
}
BENCHMARK(BM_SendEventGlobal)->Arg(1)->Arg(10)->Arg(100);

// N receivers subscribed to the sender and also to any sender: every global call must be skipped
// as already made.
static void BM_SendEventSpecificAndGlobal(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    SharedPtr<Context> context(new Context());
    SharedPtr<BenchReceiver> sender(new BenchReceiver(context.Get()));
    std::vector<SharedPtr<BenchReceiver>> receivers;
    for (unsigned i = 0; i < count; ++i)
    {
        receivers.emplace_back(new BenchReceiver(context.Get()));
        receivers.back()->SubscribeTo(sender);
        receivers.back()->SubscribeGlobal();
    }
    SendUpdates(state, sender.Get(), receivers);
}
BENCHMARK(BM_SendEventSpecificAndGlobal)->Arg(1)->Arg(10)->Arg(100);

// A scene's worth of receivers subscribed to one sender (as script objects are to their scene's update)
// and a few that take the event from any sender: the second group must not cost a pass over the first
// per receiver of it, nor a sort of it per send.
static void BM_SendEventSpecificWithFewGlobal(benchmark::State& state)
{
    const unsigned count = static_cast<unsigned>(state.range(0));
    const unsigned globalCount = static_cast<unsigned>(state.range(1));
    SharedPtr<Context> context(new Context());
    SharedPtr<BenchReceiver> sender(new BenchReceiver(context.Get()));
    std::vector<SharedPtr<BenchReceiver>> receivers;
    for (unsigned i = 0; i < count + globalCount; ++i)
    {
        receivers.emplace_back(new BenchReceiver(context.Get()));
        if (i < count)
            receivers.back()->SubscribeTo(sender);
        else
            receivers.back()->SubscribeGlobal();
    }
    SendUpdates(state, sender.Get(), receivers);
}
BENCHMARK(BM_SendEventSpecificWithFewGlobal)
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Args({10000, 32})
    ->Args({10000, 64})
    ->Args({10000, 512});

static void BM_ContextCreateObject(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    context->RegisterFactory<BenchReceiver>("Bench");
    for (auto _ : state)
    {
        SharedPtr<Object> object = context->CreateObject(BenchReceiver::GetTypeStatic());
        benchmark::DoNotOptimize(object.Get());
    }
}
BENCHMARK(BM_ContextCreateObject);
