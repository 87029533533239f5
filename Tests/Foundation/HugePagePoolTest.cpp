/*
 * Tests a fixed-size slot allocator whose slots come from large aligned blocks. Slot sizes round
 * up to 8- or 16-byte alignment and are capped at one block. Slots never overlap and keep their
 * bytes across block boundaries, Contains recognizes only this pool's memory, and freed slots are
 * handed out again before new memory is taken. MapBlocks and UnmapBlocks are checked on their own
 * as the raw block source, and four threads share one pool. When MORVEK_POOL_POISONING is defined,
 * death tests expect AddressSanitizer to report a touch of a freed slot or of the byte past a
 * slot.
 */
#include <Morvek/Foundation/HugePagePool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace Morvek;

TEST(HugePagePool, SlotsSpanBlocksKeepTheirBytesAndAreReused)
{
    // 1000 is not a multiple of 16, so the slot grows to the next multiple, 1008; every later size
    // and fill in this test uses GetSlotSize rather than 1000.
    HugePagePool pool(1000);
    EXPECT_EQ(pool.GetSlotSize(), 1008u);
    // More slots than one block holds.
    const size_t count = 2 * HugePagePool::BLOCK_SIZE / pool.GetSlotSize() + 10;
    std::vector<unsigned char*> slots;
    for (size_t i = 0; i < count; ++i)
    {
        unsigned char* slot = static_cast<unsigned char*>(pool.Allocate());
        ASSERT_EQ((uintptr_t)slot % 16, 0u);
        // Each slot is filled end to end with its own byte, index mod 256, so a later fill that
        // overlapped an earlier slot would change that slot's first or last byte.
        memset(slot, (int)(i & 0xff), pool.GetSlotSize());
        slots.push_back(slot);
    }
    std::vector<unsigned char*> sorted = slots;
    std::sort(sorted.begin(), sorted.end());
    // Sorting makes the overlap check linear: if neighbouring addresses are at least one slot
    // apart, no two slots share a byte.
    for (size_t i = 1; i < sorted.size(); ++i)
        ASSERT_GE(sorted[i] - sorted[i - 1], (ptrdiff_t)pool.GetSlotSize());
    for (size_t i = 0; i < count; ++i)
    {
        ASSERT_TRUE(pool.Contains(slots[i]));
        // The last byte of each slot must count as inside the pool too, not only its start.
        ASSERT_TRUE(pool.Contains(slots[i] + pool.GetSlotSize() - 1));
        ASSERT_EQ(slots[i][0], (unsigned char)(i & 0xff));
        ASSERT_EQ(slots[i][pool.GetSlotSize() - 1], (unsigned char)(i & 0xff));
    }

    // Memory of the heap or of another pool is not this pool's.
    std::unique_ptr<int> heap(new int(1));
    EXPECT_FALSE(pool.Contains(heap.get()));
    HugePagePool other(64);
    void* otherSlot = other.Allocate();
    EXPECT_FALSE(pool.Contains(otherSlot));
    EXPECT_TRUE(other.Contains(otherSlot));
    other.Free(otherSlot);

    // Freed slots come back before new memory is taken.
    pool.Free(slots[5]);
    pool.Free(slots[count - 1]);
    // Free(nullptr) is accepted, and the two allocations that follow must still return exactly the
    // two freed slots, not null.
    pool.Free(nullptr);
    std::vector<void*> again = {pool.Allocate(), pool.Allocate()};
    // Both lists are sorted so they compare as sets, which fixes which slots come back but not in
    // what order.
    std::sort(again.begin(), again.end());
    std::vector<void*> freed = {slots[5], slots[count - 1]};
    std::sort(freed.begin(), freed.end());
    EXPECT_EQ(again, freed);
    // slots[5] and slots[count - 1] were handed out again into again, so this loop frees every
    // live slot once, two of them through their old pointers.
    for (unsigned char* slot : slots)
        pool.Free(slot);
}

TEST(HugePagePool, SlotSizesRoundToTheirAlignment)
{
    // Slots of up to 8 bytes are packed at 8; larger ones are aligned to 16, and no slot exceeds a block.
    const struct
    {
        size_t requested;
        size_t slot;
    } cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {1000, 1008},
        {3 * HugePagePool::BLOCK_SIZE, HugePagePool::BLOCK_SIZE}};
    // Sizes up to 8 round to 8, larger ones to the next multiple of 16 (17 gives 32), and three
    // blocks' worth is cut to one block.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.requested);
        HugePagePool pool(c.requested);
        EXPECT_EQ(pool.GetSlotSize(), c.slot);
        char* first = static_cast<char*>(pool.Allocate());
        char* second = static_cast<char*>(pool.Allocate());
        // The expected alignment is the slot size itself for 8-byte slots and 16 for all others.
        EXPECT_EQ((uintptr_t)first % (c.slot < 16 ? c.slot : 16), 0u);
        // The distance between the two slots, taken in either direction, must be at least one
        // slot.
        EXPECT_GE(second > first ? second - first : first - second, (ptrdiff_t)c.slot);
        pool.Free(first);
        pool.Free(second);
    }
}

TEST(HugePagePool, MappedBlocksAreAlignedAndWritable)
{
    // The extra 100 bytes make the size not a multiple of BLOCK_SIZE, so writing the last byte
    // checks that the partial tail is mapped and writable.
    const size_t size = 3 * HugePagePool::BLOCK_SIZE + 100;
    unsigned char* memory = static_cast<unsigned char*>(HugePagePool::MapBlocks(size));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ((uintptr_t)memory % HugePagePool::BLOCK_SIZE, 0u);
    memory[0] = 1;
    memory[size - 1] = 2;
    EXPECT_EQ(memory[0] + memory[size - 1], 3);
    // UnmapBlocks is given the same unrounded size that MapBlocks was given.
    HugePagePool::UnmapBlocks(memory, size);
}

TEST(HugePagePoolThreaded, ThreadsTakeAndGiveBackSlots)
{
    // 48 is a multiple of 16, so each slot holds six 64-bit words and slot[5] is its last word.
    HugePagePool pool(48);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&pool, &failures, t] {
            std::vector<uint64_t*> mine;
            for (int round = 0; round < 20; ++round)
            {
                for (int i = 0; i < 2000; ++i)
                {
                    uint64_t* slot = static_cast<uint64_t*>(pool.Allocate());
                    // The tag holds the thread in the high 32 bits and the index in the low 32, so
                    // it is unique over all threads, and it is written to the first and last word;
                    // a slot given to two threads at once would show the other's tag.
                    slot[0] = (uint64_t)t << 32 | (uint64_t)i;
                    slot[5] = slot[0];
                    mine.push_back(slot);
                }
                // mine is cleared after each round, so mine[i] is the slot tagged with i in this
                // round.
                for (size_t i = 0; i < mine.size(); ++i)
                {
                    const uint64_t expected = (uint64_t)t << 32 | (uint64_t)i;
                    if (mine[i][0] != expected || mine[i][5] != expected)
                        ++failures[(size_t)t];
                    pool.Free(mine[i]);
                }
                mine.clear();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Each thread counts into its own element, so no thread writes another thread's counter.
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// A slot handed out again after it was freed is whole and writable, in every build.
TEST(HugePagePool, FreedSlotsAreWholeWhenHandedOutAgain)
{
    for (size_t size : {8u, 48u, 640u})
    {
        SCOPED_TRACE(size);
        HugePagePool pool(size);
        std::vector<unsigned char*> slots;
        for (int i = 0; i < 100; ++i)
            slots.push_back(static_cast<unsigned char*>(pool.Allocate()));
        for (unsigned char* slot : slots)
            pool.Free(slot);
        // All 100 slots were freed before this pass, so it is served from freed slots, and each
        // one is filled to its full size.
        for (int i = 0; i < 100; ++i)
        {
            unsigned char* slot = static_cast<unsigned char*>(pool.Allocate());
            memset(slot, 0x5a, pool.GetSlotSize());
            ASSERT_EQ(slot[pool.GetSlotSize() - 1], 0x5a);
        }
    }
}

#ifdef MORVEK_POOL_POISONING
// Under AddressSanitizer what is not a slot in use is poisoned: a freed slot and the gap after each slot are
// reported when touched, as a freed or overrun heap block is.
TEST(HugePagePoolDeathTest, UseOfAFreedSlotIsReported)
{
    HugePagePool pool(48);
    // volatile keeps the compiler from dropping or moving the accesses that AddressSanitizer is
    // expected to report.
    volatile unsigned char* slot = static_cast<unsigned char*>(pool.Allocate());
    slot[0] = 1;
    pool.Free(const_cast<unsigned char*>(slot));
    // EXPECT_DEATH runs the write in a child process, so in this process the slot stays freed and
    // untouched.
    EXPECT_DEATH(slot[40] = 2, "AddressSanitizer: use-after-poison");
    // Handed out again, the slot is usable.
    volatile unsigned char* again = static_cast<unsigned char*>(pool.Allocate());
    // The only freed slot is the one handed out next, and it must be unpoisoned again.
    ASSERT_EQ(again, slot);
    again[40] = 3;
    EXPECT_EQ(again[40], 3);
}

TEST(HugePagePoolDeathTest, OverrunOfASlotIsReported)
{
    HugePagePool pool(48);
    volatile unsigned char* slot = static_cast<unsigned char*>(pool.Allocate());
    volatile unsigned char* next = static_cast<unsigned char*>(pool.Allocate());
    // Reading next checks that a live neighbouring slot is not poisoned before the write just past
    // slot is expected to be reported.
    EXPECT_EQ(next[0], next[0]);
    EXPECT_DEATH(slot[pool.GetSlotSize()] = 1, "AddressSanitizer: use-after-poison");
}
#endif
