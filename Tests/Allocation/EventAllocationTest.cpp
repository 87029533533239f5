// Checks that sending events allocates nothing once the context's reusable storage has grown.
// Lives in a program of its own because it replaces the global allocation functions.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Object.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// The replacements below pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{
std::atomic<unsigned long> allocations{0};
}

void* operator new(std::size_t size)
{
    ++allocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

using namespace Morvek;

namespace
{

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

unsigned long AllocationsOfFrames(Object* sender, int frames)
{
    const unsigned long before = allocations.load();
    for (int i = 0; i < frames; ++i)
    {
        VariantMap& data = sender->GetEventDataMap();
        data[Update::P_TIMESTEP] = 0.016f;
        sender->SendEvent(E_UPDATE, data);
        sender->SendEvent(E_ENDFRAME);
    }
    return allocations.load() - before;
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

    EXPECT_NE(0u, AllocationsOfFrames(sender, 1));
    EXPECT_EQ(0u, AllocationsOfFrames(sender, 100));
    EXPECT_GT(listeners[0]->sum_, 0.0f);
    EXPECT_EQ(2 * 101, listeners[0]->others_);
}
