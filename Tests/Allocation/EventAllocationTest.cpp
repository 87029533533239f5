// Checks that sending events allocates nothing once the context's reusable storage has grown.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Object.h>

#include "AllocationTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;

namespace
{

// Sums the timesteps of the updates it gets and counts every other event; with nested_ set, its
// update handler makes nested_ send E_POSTUPDATE while the outer E_UPDATE is still being
// delivered.
class Listener : public Object
{
    MORVEK_OBJECT(Listener, Object);

public:
    explicit Listener(Context* context) : Object(context) {}

    void HandleUpdate(StringHash, VariantMap& eventData)
    {
        sum_ += eventData[Update::P_TIMESTEP].GetFloat();
        if (nested_)
            nested_->SendEvent(E_POSTUPDATE, GetEventDataMap());
    }
    void HandleOther(StringHash, VariantMap&) { ++others_; }
    void SubscribeGlobal(StringHash eventType) { SubscribeToEvent(eventType, MORVEK_HANDLER(Listener, HandleUpdate)); }
    void SubscribeOther(StringHash eventType) { SubscribeToEvent(eventType, MORVEK_HANDLER(Listener, HandleOther)); }
    void SubscribeTo(Object* sender, StringHash eventType)
    {
        SubscribeToEvent(sender, eventType, MORVEK_HANDLER(Listener, HandleUpdate));
    }

    float sum_ = 0.0f;
    int others_ = 0;
    Object* nested_ = nullptr;
};

// Each frame refills the sender's event data map and sends E_UPDATE with it, then E_ENDFRAME with
// no data, and returns how many allocations the frames made together.
unsigned long AllocationsOfFrames(Object* sender, int frames)
{
    const unsigned long before = MorvekTest::AllocationCount();
    for (int i = 0; i < frames; ++i)
    {
        VariantMap& data = sender->GetEventDataMap();
        data[Update::P_TIMESTEP] = 0.016f;
        sender->SendEvent(E_UPDATE, data);
        sender->SendEvent(E_ENDFRAME);
    }
    return MorvekTest::AllocationCount() - before;
}

} // namespace

TEST(EventAllocation, SendingAllocatesNothingOnceWarm)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Listener> sender(new Listener(context.Get()));
    SharedPtr<Listener> inner(new Listener(context.Get()));
    std::vector<SharedPtr<Listener>> listeners;
    for (int i = 0; i < 30; ++i)
    {
        listeners.emplace_back(new Listener(context.Get()));
        // Global only, specific only, and both (which needs the record of called receivers).
        if (i % 3 != 1)
            listeners.back()->SubscribeGlobal(E_UPDATE);
        if (i % 3 != 0)
            listeners.back()->SubscribeTo(sender, E_UPDATE);
        listeners.back()->SubscribeOther(E_ENDFRAME);
        listeners.back()->SubscribeOther(E_POSTUPDATE);
    }
    // One receiver sends a nested event from its handler.
    listeners[4]->nested_ = inner;

    // The first frame grows the context's storage, so it must allocate; the 100 frames after it
    // reuse that storage and must allocate nothing.
    EXPECT_NE(0u, AllocationsOfFrames(sender, 1));
    EXPECT_EQ(0u, AllocationsOfFrames(sender, 100));
    // Listener 0 subscribes globally to E_UPDATE, so its sum grows; each of the 1 + 100 frames
    // brings it one E_ENDFRAME and one E_POSTUPDATE, sent through inner from listener 4's handler
    // (listener 4 gets E_UPDATE from sender), for 2 * 101.
    EXPECT_GT(listeners[0]->sum_, 0.0f);
    EXPECT_EQ(2 * 101, listeners[0]->others_);
}
