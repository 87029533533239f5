// Checks that hash containers which stay empty allocate nothing, however they are made, copied or moved.
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Variant.h>

#include "AllocationTestSupport.h"

#include <gtest/gtest.h>

#include <utility>

using namespace Morvek;

TEST(ContainerAllocation, EmptyHashContainersAllocateNothing)
{
    const unsigned long before = MorvekTest::AllocationCount();
    {
        HashMap<int, String> map;
        HashSet<StringHash> set;
        VariantMap vars;
        HashMap<int, String> copy(map);
        HashSet<StringHash> setCopy(set);
        VariantMap moved(std::move(vars));
        copy = map;
        moved.Clear();
        EXPECT_EQ(map.Find(3), map.End());
        EXPECT_FALSE(set.Contains(StringHash(1u)));
        EXPECT_TRUE(moved.Begin() == moved.End());
        Variant variant(moved);
        EXPECT_TRUE(variant.GetVariantMap().Empty());
    }
    EXPECT_EQ(MorvekTest::AllocationCount() - before, 0u);

    // The first insertion makes what the container needs.
    HashMap<int, int> map;
    map[1] = 2;
    EXPECT_GT(MorvekTest::AllocationCount() - before, 0u);
    EXPECT_EQ(map[1], 2);
}
