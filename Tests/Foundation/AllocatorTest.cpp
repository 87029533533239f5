#include <Morvek/Foundation/Allocator.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

using namespace Morvek;

TEST(Allocator, GrowsByHalfItsCapacity)
{
    AllocatorBlock* allocator = AllocatorInitialize(24, 1);
    std::vector<unsigned> capacities;
    std::set<void*> payloads;
    for (int i = 0; i < 20; ++i)
    {
        void* payload = AllocatorReserve(allocator);
        ASSERT_NE(payload, nullptr);
        EXPECT_TRUE(payloads.insert(payload).second) << "node handed out twice";
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(payload) % alignof(std::max_align_t), 0u);
        // Payloads are writable over their whole size without touching their neighbours.
        std::memset(payload, 0xab, 24);
        capacities.push_back(allocator->capacity_);
    }
    EXPECT_EQ(capacities,
        (std::vector<unsigned>{1, 2, 3, 5, 5, 8, 8, 8, 12, 12, 12, 12, 18, 18, 18, 18, 18, 18, 27, 27}));
    for (void* payload : payloads)
        AllocatorFree(allocator, payload);
    EXPECT_EQ(allocator->capacity_, 27u);
    AllocatorUninitialize(allocator);
}

TEST(Allocator, InitialCapacityAndReuse)
{
    AllocatorBlock* allocator = AllocatorInitialize(8, 0);
    EXPECT_EQ(allocator->capacity_, 1u);
    EXPECT_EQ(allocator->nodeSize_, 8u);
    AllocatorUninitialize(allocator);

    allocator = AllocatorInitialize(40, 4);
    void* a = AllocatorReserve(allocator);
    void* b = AllocatorReserve(allocator);
    void* c = AllocatorReserve(allocator);
    AllocatorFree(allocator, a);
    AllocatorFree(allocator, c);
    // The most recently freed node comes back first; no block is added while nodes are free.
    EXPECT_EQ(AllocatorReserve(allocator), c);
    EXPECT_EQ(AllocatorReserve(allocator), a);
    EXPECT_NE(AllocatorReserve(allocator), b);
    EXPECT_EQ(allocator->capacity_, 4u);
    AllocatorReserve(allocator);
    EXPECT_EQ(allocator->capacity_, 6u);
    AllocatorUninitialize(allocator);
}

TEST(Allocator, NullArgumentsDoNothing)
{
    EXPECT_EQ(AllocatorReserve(nullptr), nullptr);
    AllocatorFree(nullptr, nullptr);
    AllocatorUninitialize(nullptr);
    AllocatorBlock* allocator = AllocatorInitialize(8);
    AllocatorFree(allocator, nullptr);
    EXPECT_NE(AllocatorReserve(allocator), nullptr);
    AllocatorUninitialize(allocator);
}

TEST(Allocator, TypedFrontEndConstructsAndDestroys)
{
    static int live = 0;
    struct Counted
    {
        Counted(int v) : value(v) { ++live; }
        ~Counted() { --live; }
        int value;
    };
    Allocator<Counted> allocator;
    Counted* first = allocator.Reserve(5);
    Counted* second = allocator.Reserve(6);
    EXPECT_EQ(first->value + second->value, 11);
    EXPECT_EQ(live, 2);
    allocator.Free(first);
    allocator.Free(nullptr);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(allocator.Reserve(7), first);
    allocator.Free(first);
    allocator.Free(second);
    EXPECT_EQ(live, 0);
}

TEST(Allocator, EnsureCapacityAddsOneBlockAndLosesNoNode)
{
    struct Case
    {
        unsigned taken;
        unsigned wanted;
        unsigned capacity;
    };
    // Taking four nodes from one grows the allocator to 5 with one node never handed out. Wanting more adds the
    // missing nodes or half the capacity, whichever is more; wanting what it has already adds nothing.
    const Case cases[] = {{4, 20, 20}, {4, 6, 8}, {4, 5, 5}, {4, 0, 5}, {0, 2, 2}, {5, 9, 9}};
    for (const Case& c : cases)
    {
        AllocatorBlock* allocator = AllocatorInitialize(16, 1);
        std::set<void*> payloads;
        for (unsigned i = 0; i < c.taken; ++i)
            payloads.insert(AllocatorReserve(allocator));
        AllocatorEnsureCapacity(allocator, c.wanted);
        EXPECT_EQ(allocator->capacity_, c.capacity) << c.taken << " taken, " << c.wanted << " wanted";
        // Every node up to the capacity is handed out once, with no further block: none of the first block's
        // untouched nodes went missing.
        while (payloads.size() < c.capacity)
            EXPECT_TRUE(payloads.insert(AllocatorReserve(allocator)).second);
        EXPECT_EQ(allocator->capacity_, c.capacity);
        AllocatorUninitialize(allocator);
    }
    AllocatorEnsureCapacity(nullptr, 10);
}
