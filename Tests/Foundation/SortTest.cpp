/*
 * Checks Morvek's Sort against std::sort on inputs of many shapes and sizes, and bounds how many
 * comparisons it makes so that no input, including one built adversarially, drives it quadratic.
 * CountingLess adds every comparison to a counter that the test owns. MakeInput builds
 * deterministic inputs from a generator seeded with the size.
 */
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/Vector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Comparison that counts its calls.
struct CountingLess
{
    // Points at a counter owned by the test, so every copy of the comparator made inside Sort adds
    // to the same total.
    long long* calls;
    bool operator()(int lhs, int rhs) const
    {
        ++*calls;
        return lhs < rhs;
    }
};

std::vector<int> MakeInput(const std::string& shape, int count)
{
    std::vector<int> values(count);
    // Seeded with the count, so the same shape and size always produce the same input.
    std::mt19937 random(static_cast<unsigned>(count));
    for (int i = 0; i < count; ++i)
    {
        // "organ" rises to count/2 and falls back: count 6 gives 0 1 2 3 2 1. An unknown shape
        // name leaves the zeros from construction.
        if (shape == "random")
            values[i] = static_cast<int>(random() % 1000000);
        else if (shape == "sorted")
            values[i] = i;
        else if (shape == "reversed")
            values[i] = count - i;
        else if (shape == "equal")
            values[i] = 7;
        else if (shape == "few")
            values[i] = static_cast<int>(random() % 4);
        else if (shape == "organ")
            values[i] = i < count / 2 ? i : count - i;
        else if (shape == "sawtooth")
            values[i] = i % 17;
    }
    return values;
}

}

TEST(Sort, SortsEveryShapeAndSize)
{
    const char* shapes[] = {"random", "sorted", "reversed", "equal", "few", "organ", "sawtooth"};
    // The sizes cluster around 16 and 17, where the sort switches from the insertion pass alone to
    // partitioning.
    const int sizes[] = {0, 1, 2, 3, 15, 16, 17, 18, 33, 100, 1000, 20000};
    for (const char* shape : shapes)
    {
        for (int size : sizes)
        {
            std::vector<int> input = MakeInput(shape, size);
            PODVector<int> values(input.data(), static_cast<unsigned>(input.size()));
            long long calls = 0;
            Sort(values.Begin(), values.End(), CountingLess{&calls});
            std::sort(input.begin(), input.end());
            ASSERT_TRUE(std::equal(input.begin(), input.end(), values.Begin())) << shape << " " << size;
            // No shape makes the sort quadratic (organ pipes did before the heap sort fall-back).
            if (size >= 1000)
            {
                // An n log n bound with a factor of 4: for 1000 elements that is about 39863
                // comparisons.
                EXPECT_LT(calls, 4.0 * size * std::log2(size)) << shape << " " << size;
            }
        }
    }
}

TEST(Sort, SixteenElementsNeedOnlyTheInsertionPass)
{
    // Reversed 16 elements: the insertion pass alone makes exactly n(n-1)/2 comparisons.
    std::vector<int> values = MakeInput("reversed", 16);
    long long calls = 0;
    Sort(values.begin(), values.end(), CountingLess{&calls});
    // Each element of a reversed input is compared with every element before it: 16 * 15 / 2 =
    // 120.
    EXPECT_EQ(calls, 16 * 15 / 2);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    // Seventeen take one partition step first.
    values = MakeInput("reversed", 17);
    calls = 0;
    Sort(values.begin(), values.end(), CountingLess{&calls});
    // Must be fewer than the 136 that a pure insertion pass would need on 17 reversed elements.
    EXPECT_LT(calls, 17 * 16 / 2);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
}

TEST(Sort, StringsByBytes)
{
    Vector<std::string> names{"b", "B", "a"};
    Sort(names.Begin(), names.End());
    // Byte order places 'B' (0x42) before 'a' (0x61).
    EXPECT_EQ(names, (Vector<std::string>{"B", "a", "b"}));

    Vector<std::string> words;
    // Strings of one repeated character, 1 to 6 long, drawn from the 60 characters starting at
    // 'A', which include the punctuation between 'Z' and 'a'.
    std::mt19937 random(3);
    for (int i = 0; i < 500; ++i)
        words.Push(std::string(1 + random() % 6, static_cast<char>('A' + random() % 60)));
    std::vector<std::string> reference(words.Begin(), words.End());
    Sort(words.Begin(), words.End());
    std::sort(reference.begin(), reference.end());
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), words.Begin()));
}

TEST(Sort, PointersByComparisonFunction)
{
    struct Record
    {
        int key;
    };
    std::vector<Record> records(1000);
    std::mt19937 random(9);
    for (Record& record : records)
        record.key = static_cast<int>(random() % 5000);
    PODVector<Record*> pointers;
    for (Record& record : records)
        pointers.Push(&record);
    auto compare = [](const Record* lhs, const Record* rhs) { return lhs->key < rhs->key; };
    Sort(pointers.Begin(), pointers.End(), compare);
    // Only descending adjacent pairs fail, so equal keys may appear in any order.
    for (unsigned i = 1; i < pointers.Size(); ++i)
        ASSERT_FALSE(compare(pointers[i], pointers[i - 1])) << i;
}

TEST(Sort, AdversarialInputStaysBelowQuadratic)
{
    // Build the input that defeats this quicksort's pivot choice by deciding element values only as the
    // comparisons ask for them (gas elements are larger than every settled one, and a compared gas element
    // is settled as small as possible). Then sort that input for real and count comparisons.
    const int count = 20000;
    // Every value starts as gas (count). Settled values count up from 0, so each settled value is
    // below gas and below every value settled after it.
    std::vector<int> value(count, count);
    int settled = 0;
    int candidate = 0;
    const int gas = count;
    auto adversary = [&](int x, int y) {
        if (value[x] == gas && value[y] == gas)
        {
            // When two gas elements meet, the current candidate is settled and the other stays
            // gas.
            if (x == candidate)
                value[x] = settled++;
            else
                value[y] = settled++;
        }
        // The candidate follows whichever gas element last took part in a comparison.
        if (value[x] == gas)
            candidate = x;
        else if (value[y] == gas)
            candidate = y;
        // Settled values never change afterwards, so every answer given stays consistent with the
        // final input.
        return value[x] < value[y];
    };
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    Sort(order.begin(), order.end(), adversary);
    // Elements never settled get the next values, in index order, all above every settled value.
    for (int& v : value)
    {
        if (v == gas)
            v = settled++;
    }

    long long calls = 0;
    // Sorts the finished input for real. The bound of 60 * count, 1.2 million, is far below count
    // * count / 4, 100 million.
    Sort(value.begin(), value.end(), CountingLess{&calls});
    EXPECT_TRUE(std::is_sorted(value.begin(), value.end()));
    // A quadratic run would need on the order of count * count / 4 comparisons.
    EXPECT_LT(calls, 60LL * count);
}

TEST(Sort, EngineStrings)
{
    Vector<String> names{"b", "B", "a"};
    Sort(names.Begin(), names.End());
    // Engine String sorts in the same byte order as std::string.
    EXPECT_EQ(names, (Vector<String>{"B", "a", "b"}));
}
