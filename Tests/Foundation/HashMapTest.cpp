/*
 * Checks HashMap, HashSet and FixedHashTable: when buckets grow, iteration in insertion order,
 * erasing while walking, chains of colliding keys, sorting, node reuse after Clear, swaps and
 * moves between empty and filled containers, copy semantics, and the hash MakeHash gives each key
 * type. A random run compares HashMap with std::unordered_map plus a vector that records the
 * expected order. Order renders iteration as text for compact expectations. NamedKey lets a test
 * pick any key's hash, and Counted counts live values to show that copies, erases and destruction
 * are balanced.
 */
#include <Morvek/Foundation/FixedHashTable.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/StringHash.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

using namespace Morvek;

namespace
{

// Walks from Begin to End and joins the elements with commas; if constexpr prints set elements
// bare and map entries as key=value.
template <class Map> std::string Order(const Map& map)
{
    std::string text;
    for (auto it = map.Begin(); it != map.End(); ++it)
    {
        if (!text.empty())
            text += ",";
        if constexpr (std::is_same_v<Map, HashSet<int>>)
            text += std::to_string(*it);
        else
            text += std::to_string(it->first_) + "=" + std::to_string(it->second_);
    }
    return text;
}

// Key with its own hash and less-than; equal hashes force keys into one chain.
struct NamedKey
{
    std::string name;
    // ToHash returns this field unchanged, so tests choose the bucket directly; equality and
    // ordering look only at name.
    unsigned hash;

    bool operator==(const NamedKey& rhs) const { return name == rhs.name; }
    bool operator<(const NamedKey& rhs) const { return name < rhs.name; }
    unsigned ToHash() const { return hash; }
};

// Value that counts its live instances.
struct Counted
{
    // Shared by every Counted, so a test must reset it before counting. Each constructor adds one
    // and the destructor takes one; the defaulted assignment leaves the count alone.
    static int live;
    Counted() { ++live; }
    Counted(int v) : value(v) { ++live; }
    Counted(const Counted& other) : value(other.value) { ++live; }
    ~Counted() { --live; }
    Counted& operator=(const Counted&) = default;
    bool operator==(const Counted& rhs) const { return value == rhs.value; }
    int value = 0;
};

int Counted::live = 0;

}

TEST(HashMap, BucketsStartAtEightAndDoubleAboveFourPerBucket)
{
    HashMap<int, int> map;
    EXPECT_EQ(map.NumBuckets(), 0u);
    const struct
    {
        int entries;
        unsigned buckets;
    } steps[] = {{1, 8}, {32, 8}, {33, 16}, {64, 16}, {65, 32}, {128, 32}, {129, 64}, {1000, 256}};
    int inserted = 0;
    for (const auto& step : steps)
    {
        while (inserted < step.entries)
        {
            map[inserted * 7] = inserted;
            ++inserted;
        }
        EXPECT_EQ(map.NumBuckets(), step.buckets) << step.entries << " entries";
        EXPECT_EQ(map.Size(), static_cast<unsigned>(step.entries));
    }
    for (int i = 0; i < inserted; ++i)
        ASSERT_EQ(map[i * 7], i);
    // Clearing keeps the buckets.
    map.Clear();
    EXPECT_EQ(map.NumBuckets(), 256u);
    EXPECT_TRUE(map.Empty());
}

TEST(HashMap, IterationFollowsInsertionOrder)
{
    HashMap<int, int> map;
    map.Insert(3, 30);
    map.Insert(1, 10);
    map.Insert(2, 20);
    EXPECT_EQ(Order(map), "3=30,1=10,2=20");
    // Inserting an existing key replaces its value and keeps its place; only erasing and inserting
    // again moves it to the end.
    auto it = map.Insert(1, 11);
    EXPECT_EQ(it->second_, 11);
    EXPECT_EQ(Order(map), "3=30,1=11,2=20");
    EXPECT_TRUE(map.Erase(1));
    EXPECT_FALSE(map.Erase(1));
    map.Insert(1, 12);
    EXPECT_EQ(Order(map), "3=30,2=20,1=12");
    // operator[] on a missing key appends a default-constructed value, here 0.
    map[5];
    EXPECT_EQ(Order(map), "3=30,2=20,1=12,5=0");
    EXPECT_EQ(map.Front().first_, 3);
    EXPECT_EQ(map.Back().first_, 5);
    EXPECT_EQ(map.Keys(), (Vector<int>{3, 2, 1, 5}));
    EXPECT_EQ(map.Values(), (Vector<int>{30, 20, 12, 0}));

    // Backwards from End.
    std::string backwards;
    // Starts from the element before End and stops after visiting Begin, so the walk never steps
    // before the first element.
    for (auto rit = --map.End();; --rit)
    {
        backwards += std::to_string(rit->first_);
        if (rit == map.Begin())
            break;
    }
    EXPECT_EQ(backwards, "5123");
}

TEST(HashMap, NeverInsertedContainerHasNoBuckets)
{
    HashMap<int, int> map;
    EXPECT_EQ(map.Find(1), map.End());
    EXPECT_FALSE(map.Contains(1));
    EXPECT_FALSE(map.Erase(1));
    EXPECT_EQ(map.Erase(map.Begin()), map.End());
    EXPECT_EQ(map.Erase(HashMap<int, int>::ConstIterator()), map.End());
    int value = 7;
    // A failed lookup leaves the output argument untouched, so it still holds 7.
    EXPECT_FALSE(map.TryGetValue(1, value));
    EXPECT_EQ(value, 7);
    map.Sort();
    map.Clear();
    EXPECT_EQ(map.NumBuckets(), 0u);
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_TRUE(map.Keys().Empty());
    EXPECT_EQ(map.Begin(), map.End());
}

TEST(HashMap, EraseByIteratorContinuesTheWalk)
{
    HashMap<int, int> map;
    for (int i = 0; i < 100; ++i)
        map[i] = i * i;
    // Erase returns the iterator after the removed entry, so the loop advances only when nothing
    // was erased. Keys 0 to 99 include 34 multiples of 3, leaving 66.
    for (auto it = map.Begin(); it != map.End();)
    {
        if (it->first_ % 3 == 0)
            it = map.Erase(it);
        else
            ++it;
    }
    EXPECT_EQ(map.Size(), 66u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(map.Contains(i), i % 3 != 0) << i;
    EXPECT_EQ(map.Erase(map.End()), map.End());
    // An iterator of another map is not this map's to erase.
    HashMap<int, int> other;
    other[1] = 1;
    // An iterator from a different map leaves both maps unchanged and yields End.
    EXPECT_EQ(map.Erase(other.Begin()), map.End());
    EXPECT_EQ(map.Size(), 66u);
    EXPECT_EQ(other.Size(), 1u);
    // Erasing the last entry returns End.
    EXPECT_EQ(map.Erase(--map.End()), map.End());
    EXPECT_EQ(map.Size(), 65u);
}

TEST(HashMap, CollidingKeysShareAChain)
{
    HashMap<NamedKey, int> map;
    const char* names[] = {"d", "b", "a", "e", "c"};
    // Every key hashes to 42, so all five share one bucket chain.
    for (int i = 0; i < 5; ++i)
        map[(NamedKey{names[i], 42})] = i;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(map[(NamedKey{names[i], 42})], i);
    // Remove from the head, the middle and the end of the chain.
    EXPECT_TRUE(map.Erase(NamedKey{"c", 42}));
    EXPECT_TRUE(map.Erase(NamedKey{"d", 42}));
    // Order is now b, a, e after c and d went, so erasing a returns the iterator at e.
    EXPECT_EQ(map.Erase(map.Find(NamedKey{"a", 42}))->first_.name, "e");
    EXPECT_FALSE(map.Contains(NamedKey{"a", 42}));
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(map[(NamedKey{"b", 42})], 1);
    EXPECT_EQ(map[(NamedKey{"e", 42})], 3);
}

TEST(HashMap, SortReordersIterationOnly)
{
    HashMap<NamedKey, int> map;
    map[(NamedKey{"b", 1})] = 1;
    map[(NamedKey{"a", 2})] = 2;
    map[(NamedKey{"c", 3})] = 3;
    map.Sort();
    std::string order;
    for (auto& entry : map)
        order += entry.first_.name;
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(map[(NamedKey{"a", 2})], 2);
    EXPECT_EQ(map[(NamedKey{"b", 1})], 1);
    EXPECT_EQ(map[(NamedKey{"c", 3})], 3);
    EXPECT_EQ(map.Size(), 3u);
    // New entries still go to the end.
    map[(NamedKey{"0", 4})] = 4;
    EXPECT_EQ(map.Back().first_.name, "0");

    HashMap<int, int> big;
    std::mt19937 random(5);
    // Draws may repeat; the strict less-than check below shows duplicates were merged and the sort
    // put keys in increasing order.
    for (int i = 0; i < 500; ++i)
        big[static_cast<int>(random() % 100000)] = i;
    big.Sort();
    int previous = -1;
    unsigned count = 0;
    for (auto& entry : big)
    {
        EXPECT_LT(previous, entry.first_);
        previous = entry.first_;
        EXPECT_TRUE(big.Contains(entry.first_));
        ++count;
    }
    EXPECT_EQ(count, big.Size());
    EXPECT_EQ(big.Back().first_, previous);
}

TEST(HashMap, ClearReusesNodesAndBuckets)
{
    HashMap<int, int> map;
    // Forty entries exceed 32, the four-per-bucket limit for 8 buckets, so the table grows to 16.
    for (int i = 0; i < 40; ++i)
        map[i] = i;
    std::set<const void*> nodes;
    for (auto& entry : map)
        nodes.insert(&entry);
    map.Clear();
    EXPECT_EQ(map.NumBuckets(), 16u);
    for (int i = 100; i < 140; ++i)
        map[i] = i;
    // Every new entry's address was also held by an old entry, showing that Clear keeps the nodes
    // for reuse instead of freeing them.
    for (auto& entry : map)
        EXPECT_TRUE(nodes.count(&entry)) << "entry " << entry.first_ << " did not reuse a node";
    EXPECT_EQ(map.NumBuckets(), 16u);
}

TEST(HashMap, SwapsAndMovesBetweenEmptyAndFilledContainers)
{
    // Empty containers end at a shared sentinel until their first insertion: every swap must leave each
    // side iterating exactly its own elements, and both must keep working afterwards.
    const auto keys = [](const HashMap<int, int>& map) {
        std::vector<int> order;
        for (auto it = map.Begin(); it != map.End(); ++it)
            order.push_back(it->first_);
        return order;
    };
    HashMap<int, int> filled{{3, 30}, {1, 10}, {2, 20}};
    HashMap<int, int> empty;
    HashMap<int, int> other;
    filled.Swap(empty);
    EXPECT_EQ(keys(empty), (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(keys(filled).empty());
    EXPECT_EQ(filled.Begin(), filled.End());
    filled.Swap(other);
    EXPECT_TRUE(keys(filled).empty());
    EXPECT_TRUE(keys(other).empty());
    filled[5] = 50;
    other[6] = 60;
    EXPECT_EQ(keys(filled), std::vector<int>{5});
    EXPECT_EQ(keys(other), std::vector<int>{6});
    EXPECT_EQ(filled.Back().second_, 50);

    HashMap<int, int> moved(std::move(empty));
    EXPECT_EQ(keys(moved), (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(keys(empty).empty());
    empty[9] = 90;
    empty.Clear();
    EXPECT_TRUE(keys(empty).empty());
    empty = std::move(moved);
    EXPECT_EQ(keys(empty), (std::vector<int>{3, 1, 2}));
    EXPECT_TRUE(keys(moved).empty());
    // End of an untouched container is nothing another container can erase.
    HashMap<int, int> untouched;
    // This container's End has never been used for an insertion, so erasing it leaves the other
    // map intact.
    EXPECT_EQ(empty.Erase(untouched.End()), empty.End());
    EXPECT_EQ(empty.Size(), 3u);

    HashSet<int> set{4, 2};
    HashSet<int> emptySet;
    set.Swap(emptySet);
    EXPECT_TRUE(set.Empty());
    EXPECT_EQ(set.Begin(), set.End());
    EXPECT_EQ(emptySet.Front(), 4);
    EXPECT_EQ(emptySet.Back(), 2);
    set.Insert(7);
    // The set that gave away its elements must still accept inserts after the swap.
    EXPECT_EQ(set.Front(), 7);
}

TEST(HashMap, CopyAssignAndCompare)
{
    // Reset because the counter is shared by all tests.
    Counted::live = 0;
    {
        HashMap<int, Counted> map;
        for (int i = 0; i < 50; ++i)
            map[50 - i] = Counted(i);
        HashMap<int, Counted> copy(map);
        EXPECT_EQ(copy.Keys(), map.Keys());
        EXPECT_TRUE(copy == map);
        copy[3].value = -1;
        EXPECT_TRUE(copy != map);
        // Self-assignment keeps the entries and the changed value.
        copy = copy;
        EXPECT_EQ(copy.Size(), 50u);
        EXPECT_EQ(copy[3].value, -1);
        copy = map;
        EXPECT_TRUE(copy == map);
        HashMap<int, Counted> moved(std::move(copy));
        EXPECT_EQ(moved.Size(), 50u);
        EXPECT_TRUE(copy.Empty());
        copy[1] = Counted(1);
        EXPECT_EQ(copy.Size(), 1u);
        // Inserting a whole map overwrites the value of key 1, which already exists, so the size
        // stays 50.
        moved.Insert(copy);
        EXPECT_EQ(moved[1].value, 1);
        EXPECT_EQ(moved.Size(), 50u);
        // Live values: 50 in map, 50 in moved and 1 in copy.
        EXPECT_EQ(Counted::live, 50 + 50 + 1);
        moved.Erase(1);
        EXPECT_EQ(Counted::live, 50 + 49 + 1);
    }
    EXPECT_EQ(Counted::live, 0);
}

TEST(HashMap, MatchesReferenceUnderRandomOperations)
{
    HashMap<unsigned, int> map;
    std::unordered_map<unsigned, int> values;
    std::vector<unsigned> order;
    std::mt19937 random(11);
    for (int step = 0; step < 20000; ++step)
    {
        // Keys below 700 keep collisions frequent, so inserts, erases and lookups often hit
        // existing keys.
        const unsigned key = random() % 700;
        switch (random() % 4)
        {
        case 0:
        case 1:
            map.Insert(key, step);
            // New keys join the end of the expected order; an existing key keeps its place and
            // only its value changes.
            if (!values.count(key))
                order.push_back(key);
            values[key] = step;
            break;
        case 2:
        {
            const bool present = values.erase(key) != 0;
            ASSERT_EQ(map.Erase(key), present);
            if (present)
                order.erase(std::find(order.begin(), order.end(), key));
        }
        break;
        default:
            ASSERT_EQ(map.Contains(key), values.count(key) != 0);
            break;
        }
        if (step % 1000 == 0)
            map.Sort(), std::sort(order.begin(), order.end());
    }
    ASSERT_EQ(map.Size(), values.size());
    unsigned i = 0;
    for (auto& entry : map)
    {
        ASSERT_EQ(entry.first_, order[i++]);
        ASSERT_EQ(entry.second_, values[entry.first_]);
    }
}

TEST(HashMap, MakeHashByKeyType)
{
    // Integer keys hash to their own value, and -1 becomes all ones as an unsigned.
    EXPECT_EQ(MakeHash(12345), 12345u);
    EXPECT_EQ(MakeHash(-1), 0xffffffffu);
    EXPECT_EQ(MakeHash(0x12345678u), 0x12345678u);
    // 64-bit keys fold their two 32-bit halves into one value: halves 1 and 2 give 3.
    EXPECT_EQ(MakeHash(static_cast<std::uint64_t>(0x0000000100000002ull)), 3u);
    EXPECT_EQ(MakeHash(static_cast<long long>(0x00f0000000000f00ll)), 0x00f00f00u);
    int array[4];
    // Typed pointers hash in element steps, so neighbouring ints differ by 1, while void pointers
    // differ by the byte size.
    EXPECT_EQ(MakeHash(&array[1]) - MakeHash(&array[0]), 1u);
    EXPECT_EQ(MakeHash(static_cast<void*>(&array[1])) - MakeHash(static_cast<void*>(&array[0])), sizeof(int));
    // For this pair the second value ends in the upper 16 bits and the first keeps its lower 16
    // bits, giving 0xabcd5678.
    EXPECT_EQ(MakeHash(MakePair(0x12345678, 0xabcdu)), 0xabcd5678u);
    EXPECT_EQ(MakeHash(NamedKey{"x", 99}), 99u);

    HashMap<Pair<int, int>, int> byPair;
    // The pairs (1, 2) and (2, 1) must stay separate keys.
    byPair[MakePair(1, 2)] = 12;
    byPair[MakePair(2, 1)] = 21;
    EXPECT_EQ(byPair[MakePair(1, 2)], 12);
    EXPECT_EQ(byPair.Size(), 2u);
    HashMap<const int*, int> byPointer;
    byPointer[&array[2]] = 2;
    EXPECT_TRUE(byPointer.Contains(&array[2]));
    EXPECT_FALSE(byPointer.Contains(&array[1]));
}

TEST(HashSet, InsertionOrderAndBuckets)
{
    HashSet<int> set;
    EXPECT_FALSE(set.Contains(1));
    EXPECT_FALSE(set.Erase(1));
    EXPECT_EQ(set.NumBuckets(), 0u);
    set.Insert(3);
    set.Insert(1);
    set.Insert(2);
    bool existed = false;
    // With a key already present, Insert sets the flag and returns the existing element.
    auto it = set.Insert(1, existed);
    EXPECT_TRUE(existed);
    EXPECT_EQ(*it, 1);
    EXPECT_EQ(Order(set), "3,1,2");
    EXPECT_TRUE(set.Erase(1));
    set.Insert(1);
    EXPECT_EQ(Order(set), "3,2,1");
    set.Sort();
    EXPECT_EQ(Order(set), "1,2,3");
    // After sorting to 1, 2, 3, erasing 2 returns the iterator at 3.
    EXPECT_EQ(set.Erase(set.Find(2)), set.Find(3));
    EXPECT_EQ(Order(set), "1,3");

    HashSet<int> big;
    for (int i = 0; i < 32; ++i)
        big.Insert(i);
    // Thirty-two entries fill 8 buckets at four each; the 33rd doubles the count to 16.
    EXPECT_EQ(big.NumBuckets(), 8u);
    big.Insert(32);
    EXPECT_EQ(big.NumBuckets(), 16u);
    HashSet<int> copy(big);
    EXPECT_TRUE(copy == big);
    copy.Erase(5);
    EXPECT_TRUE(copy != big);
    copy = copy;
    EXPECT_EQ(copy.Size(), 32u);
    copy.Clear();
    EXPECT_EQ(copy.NumBuckets(), 16u);
    // Inserting a whole set into a cleared one reproduces the source's order.
    copy.Insert(big);
    EXPECT_EQ(copy.Keys(), big.Keys());
}

// Keys known to be absent go in without a search, and the containers end as if each had been inserted.
TEST(HashMap, InsertingAbsentKeysMatchesInserting)
{
    HashMap<int, int> searched;
    HashMap<int, int> direct;
    HashSet<int> searchedSet;
    HashSet<int> directSet;
    for (int i = 0; i < 300; ++i)
    {
        // Each key above the ones before, and every third one inserted by search in both.
        const int key = i * 7 + 3;
        searched.Insert(key, i);
        searchedSet.Insert(key);
        if (i % 3 == 0)
        {
            direct.Insert(key, i);
            directSet.Insert(key);
        }
        else
        {
            EXPECT_EQ(direct.InsertAbsent(key, i)->second_, i);
            EXPECT_EQ(*directSet.InsertAbsent(key), key);
        }
    }
    EXPECT_EQ(Order(direct), Order(searched));
    EXPECT_EQ(Order(directSet), Order(searchedSet));
    // Equal bucket counts show that InsertAbsent grows the table at the same sizes as Insert.
    EXPECT_EQ(direct.NumBuckets(), searched.NumBuckets());
    EXPECT_EQ(directSet.NumBuckets(), searchedSet.NumBuckets());
    for (int i = 0; i < 300; ++i)
    {
        ASSERT_TRUE(direct.Contains(i * 7 + 3));
        EXPECT_EQ(direct[i * 7 + 3], i);
        EXPECT_TRUE(directSet.Contains(i * 7 + 3));
    }
    EXPECT_TRUE(direct.Erase(10));
    EXPECT_FALSE(direct.Contains(10));
    EXPECT_EQ(direct.Size(), 299u);

    // Into a never used container, and one whose nodes own memory.
    HashSet<int> fresh;
    fresh.InsertAbsent(5);
    EXPECT_EQ(Order(fresh), "5");
    HashMap<String, String> owning;
    for (int i = 0; i < 50; ++i)
        owning.InsertAbsent(String(i) + " with a name too long to be kept inside", String(i));
    EXPECT_EQ(owning.Size(), 50u);
    EXPECT_EQ(owning["7 with a name too long to be kept inside"], "7");
}

TEST(FixedHashTable, BucketsByLowBits)
{
    FixedHashTable<int> table;
    EXPECT_EQ(table.Find(1), nullptr);
    table.Insert(1, 10);
    table.Insert(17, 170);
    table.Insert(2, 20);
    table.Insert(0, 0);
    table.Insert(1, 11);
    ASSERT_NE(table.Find(1), nullptr);
    EXPECT_EQ(*table.Find(1), 11);
    EXPECT_EQ(*table.Find(17), 170);
    EXPECT_EQ(table.Find(33), nullptr);
    PODVector<int> values;
    table.GetValues(values);
    // Values come out bucket by bucket: 0, then the bucket holding 1 and 17 with the later 17
    // first, then 2. Key 33 shares 17's low bits but was never inserted.
    EXPECT_EQ(values, (PODVector<int>{0, 170, 11, 20}));
    EXPECT_TRUE(table.Erase(17));
    EXPECT_FALSE(table.Erase(17));
    values.Clear();
    table.GetValues(values);
    EXPECT_EQ(values, (PODVector<int>{0, 11, 20}));
}

TEST(HashMap, StringKeys)
{
    HashMap<String, int> map;
    map["Name"] = 1;
    map["name"] = 2;
    EXPECT_EQ(map.Size(), 2u);
    EXPECT_EQ(map["Name"], 1);
    EXPECT_EQ(map["name"], 2);
    // Case-sensitive running hash over signed bytes: 0xC3 counts as -61.
    EXPECT_EQ(MakeHash(String("\xc3")), static_cast<unsigned>(-61));
    // Each byte is added to the running total times 65599: 97 for "a", then 97 * 65599 + (-61).
    EXPECT_EQ(MakeHash(String("a\xc3")), 97u * 65599u - 61u);

    HashMap<String, int> sorted;
    sorted["b"] = 2;
    sorted["a"] = 1;
    sorted["c"] = 3;
    sorted.Sort();
    EXPECT_EQ(sorted.Keys(), (Vector<String>{"a", "b", "c"}));
    // Lookups with plain C strings still find the sorted keys.
    for (const char* key : {"a", "b", "c"})
        EXPECT_TRUE(sorted.Contains(key)) << key;
    HashMap<String, int> empty;
    // Sorting an empty map must work and leave it empty.
    empty.Sort();
    EXPECT_TRUE(empty.Empty());
}

TEST(HashMap, StringHashKeys)
{
    HashMap<StringHash, int> map;
    map[StringHash("Update")] = 1;
    map[StringHash("UPDATE")] = 2;
    // StringHash ignores case here: "Update" and "UPDATE" give one key, so the second assignment
    // overwrites the first.
    EXPECT_EQ(map.Size(), 1u);
    // MakeHash of a StringHash is its stored value.
    EXPECT_EQ(MakeHash(StringHash("Update")), StringHash("Update").Value());
    EXPECT_EQ(map[StringHash("update")], 2);
}

TEST(FixedHashTable, OwnsItsValues)
{
    FixedHashTable<std::string> table;
    for (unsigned i = 0; i < 100; ++i)
        table.Insert(i * 16 + 3, std::string(50, static_cast<char>('a' + i % 26)));
    EXPECT_EQ(*table.Find(3), std::string(50, 'a'));
    EXPECT_EQ(*table.Find(99 * 16 + 3), std::string(50, static_cast<char>('a' + 99 % 26)));
    table.Clear();
    // Clear destroys every value, and the table still accepts new inserts afterwards.
    EXPECT_EQ(table.Find(3), nullptr);
    table.Insert(3, "again");
    EXPECT_EQ(*table.Find(3), "again");
}
