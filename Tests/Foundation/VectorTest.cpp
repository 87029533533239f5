/*
 * Tests Vector and PODVector. Most checks are typed tests that run the same body on Vector<int>
 * and PODVector<int>, holding both containers to one growth policy. They also share one set of
 * bounds rules for Insert and Erase and one way of handling arguments that point into the
 * container's own buffer. Vector<Tracked> tests use a fixture that resets a live-instance counter
 * and checks it again afterwards, so every element constructed must also be destroyed; a
 * unique_ptr vector covers move-only elements. A long random run compares both containers with
 * std::vector after every step.
 */
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Element that counts its live instances so that leaks and double destruction show up.
struct Tracked
{
    // Every constructor increments this count and the destructor decrements it, while assignments
    // leave it alone, so it always equals the number of objects alive.
    static int live;

    // A default-constructed element holds -1, which marks the elements that Resize creates.
    Tracked() : value(-1) { ++live; }
    Tracked(int v) : value(v) { ++live; }
    Tracked(const Tracked& other) : value(other.value) { ++live; }
    // A moved-from object holds -2, so a test can see which element was moved out.
    Tracked(Tracked&& other) noexcept : value(other.value)
    {
        other.value = -2;
        ++live;
    }
    ~Tracked() { --live; }
    Tracked& operator=(const Tracked& other) = default;
    Tracked& operator=(Tracked&& other) noexcept
    {
        value = other.value;
        other.value = -2;
        return *this;
    }
    bool operator==(const Tracked& other) const { return value == other.value; }

    int value;
};

int Tracked::live = 0;

class VectorTest : public ::testing::Test
{
protected:
    // live is static and shared by all tests, so it is reset before each test and must be back to
    // zero after it.
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::live, 0); }
};

// Renders the elements comma-separated, so one comparison checks the whole contents and a failure
// prints them.
template <class V> std::string Contents(const V& vector)
{
    std::string text;
    for (unsigned i = 0; i < vector.Size(); ++i)
    {
        if (i)
            text += ",";
        // Tracked has no to_string, so its value is printed instead.
        if constexpr (std::is_same_v<typename V::ValueType, Tracked>)
            text += std::to_string(vector[i].value);
        else
            text += std::to_string(vector[i]);
    }
    return text;
}

template <class V> class BothVectors : public ::testing::Test
{
};

using VectorTypes = ::testing::Types<Vector<int>, PODVector<int>>;
TYPED_TEST_SUITE(BothVectors, VectorTypes);

}

TYPED_TEST(BothVectors, PushGrowsByHalf)
{
    TypeParam v;
    EXPECT_EQ(v.Capacity(), 0u);
    EXPECT_EQ(v.Buffer(), nullptr);
    // The expected capacities follow old + ceil(old / 2), starting from 1: 3 grows to 5 and 12 to
    // 18, while pushes that still fit keep the capacity.
    const unsigned expected[] = {1, 2, 3, 5, 5, 8, 8, 8, 12, 12, 12, 12, 18};
    for (unsigned i = 0; i < sizeof(expected) / sizeof(expected[0]); ++i)
    {
        v.Push(static_cast<int>(i));
        EXPECT_EQ(v.Capacity(), expected[i]) << "after push " << i + 1;
    }
    std::vector<unsigned> capacities;
    unsigned last = v.Capacity();
    for (int i = 0; i < 200; ++i)
    {
        v.Push(i);
        if (v.Capacity() != last)
            capacities.push_back(last = v.Capacity());
    }
    // The same rule continues: 18 → 27 → 41 → 62 → 93 → 140 → 210 → 315.
    EXPECT_EQ(capacities, (std::vector<unsigned>{27, 41, 62, 93, 140, 210, 315}));
}

TYPED_TEST(BothVectors, ResizeAndReserve)
{
    TypeParam v;
    v.Reserve(0);
    EXPECT_EQ(v.Capacity(), 0u);
    EXPECT_EQ(v.Buffer(), nullptr);
    // Growing from an empty buffer allocates exactly the requested size.
    v.Resize(5);
    EXPECT_EQ(v.Capacity(), 5u);
    v.Push(1);
    // One push past a full capacity of 5 grows it to 5 + 3 = 8.
    EXPECT_EQ(v.Capacity(), 8u);
    v.Resize(20);
    // The growth step repeats until the size fits: for a size of 20 it goes 8 → 12 → 18 → 27.
    EXPECT_EQ(v.Capacity(), 27u);
    v.Resize(3);
    EXPECT_EQ(v.Size(), 3u);
    EXPECT_EQ(v.Capacity(), 27u);
    v.Reserve(1);
    // Reserve may shrink the capacity but never below the current size, so asking for 1 with 3
    // elements gives 3.
    EXPECT_EQ(v.Capacity(), 3u);
    v.Reserve(100);
    EXPECT_EQ(v.Capacity(), 100u);
    v.Clear();
    EXPECT_EQ(v.Capacity(), 100u);
    EXPECT_TRUE(v.Empty());
    v.Reserve(0);
    // With no elements, Reserve(0) releases the buffer entirely.
    EXPECT_EQ(v.Capacity(), 0u);
    EXPECT_EQ(v.Buffer(), nullptr);
}

TYPED_TEST(BothVectors, InsertEraseRemoveFind)
{
    TypeParam v{1, 2, 3, 4, 5};
    // Indexes past the end append: both 100 and 0xffffffff put their value last.
    v.Insert(0, 0);
    v.Insert(100, 6);
    v.Insert(0xffffffffu, 7);
    v.Insert(3, 9);
    EXPECT_EQ(Contents(v), "0,1,2,9,3,4,5,6,7");

    // Ranges that do not lie inside the vector, including ones whose end wraps in 32 bits.
    const struct
    {
        unsigned index, count;
    } ignored[] = {{0, 0}, {8, 2}, {9, 1}, {2, 0xffffffffu}, {0xffffffffu, 2}, {0xfffffffeu, 3}, {1, 0xfffffffeu}};
    for (const auto& range : ignored)
    {
        v.Erase(range.index, range.count);
        EXPECT_EQ(Contents(v), "0,1,2,9,3,4,5,6,7") << range.index << " " << range.count;
    }

    // One-argument Erase removes a single element, here the 9.
    v.Erase(3);
    v.Erase(0, 2);
    EXPECT_EQ(Contents(v), "2,3,4,5,6,7");
    v.Erase(4, 2);
    EXPECT_EQ(Contents(v), "2,3,4,5");

    // Erasing by iterator returns an iterator to the element that followed, here 4.
    auto it = v.Erase(v.Begin() + 1);
    EXPECT_EQ(*it, 4);
    it = v.Erase(v.End() - 1);
    EXPECT_EQ(it, v.End());
    EXPECT_EQ(v.Erase(v.End()), v.End());
    int outside = 0;
    // An iterator that does not point into the vector is ignored, and End is returned.
    EXPECT_EQ(v.Erase(typename TypeParam::ConstIterator(&outside)), v.End());
    EXPECT_EQ(Contents(v), "2,4");

    v.Push(2);
    // Remove drops only the first match: 2,4,2 becomes 4,2.
    EXPECT_TRUE(v.Remove(2));
    EXPECT_EQ(Contents(v), "4,2");
    EXPECT_FALSE(v.Remove(3));
    EXPECT_EQ(v.Find(2), v.Begin() + 1);
    EXPECT_EQ(v.Find(7), v.End());
    EXPECT_TRUE(v.Contains(4));
    EXPECT_FALSE(v.Contains(5));
}

TYPED_TEST(BothVectors, InsertRange)
{
    TypeParam v{1, 2, 3};
    const int extra[] = {7, 8, 9, 10};
    TypeParam source(extra, 4);
    auto it = v.Insert(v.Begin() + 1, source.Begin(), source.End());
    // Range insert returns an iterator to the first inserted element.
    EXPECT_EQ(it, v.Begin() + 1);
    EXPECT_EQ(Contents(v), "1,7,8,9,10,2,3");
    // A position past the end is clamped to End.
    v.Insert(v.End() + 5, source.Begin(), source.Begin() + 1);
    EXPECT_EQ(Contents(v), "1,7,8,9,10,2,3,7");
    // A range from the vector itself.
    v.Insert(v.Begin(), v.Begin() + 5, v.End());
    EXPECT_EQ(Contents(v), "2,3,7,1,7,8,9,10,2,3,7");
    // Pushing the vector onto itself doubles it from 11 to 22 elements, and v[11] holds the old
    // first element.
    v.Push(v);
    EXPECT_EQ(v.Size(), 22u);
    EXPECT_EQ(v[11], 2);
}

TYPED_TEST(BothVectors, PushAndInsertOwnElement)
{
    TypeParam v{5};
    // v[0] is a reference into the buffer, and 40 pushes cross several reallocations; every copy
    // must still read 5.
    for (int i = 0; i < 40; ++i)
        v.Push(v[0]);
    EXPECT_EQ(v.Size(), 41u);
    for (unsigned i = 0; i < v.Size(); ++i)
        ASSERT_EQ(v[i], 5);
    TypeParam w{1, 2, 3};
    w.Compact();
    // w[2] and Back() are references into w's own buffer. Traced: 1,2,3 → 3,1,2,3 → 3,1,3,2,3.
    w.Insert(0, w[2]);
    w.Insert(2, w.Back());
    EXPECT_EQ(Contents(w), "3,1,3,2,3");
}

TYPED_TEST(BothVectors, CopyAssignCompare)
{
    TypeParam a{1, 2, 3};
    TypeParam b(a);
    // A copy gets a capacity equal to its size.
    EXPECT_EQ(b.Capacity(), 3u);
    EXPECT_TRUE(a == b);
    b[1] = 5;
    EXPECT_TRUE(a != b);
    TypeParam c;
    c.Reserve(10);
    c = a;
    // Assignment reuses an existing larger buffer instead of shrinking it.
    EXPECT_EQ(c.Capacity(), 10u);
    EXPECT_EQ(c, a);
    // Self-assignment must leave the contents as they were.
    c = c;
    EXPECT_EQ(Contents(c), "1,2,3");
    TypeParam d{1, 2};
    EXPECT_NE(a, d);
    TypeParam moved(std::move(c));
    EXPECT_EQ(Contents(moved), "1,2,3");
    // The moved-from vector is left empty.
    EXPECT_TRUE(c.Empty());
    Swap(moved, d);
    EXPECT_EQ(Contents(moved), "1,2");
    EXPECT_EQ(Contents(d), "1,2,3");
    int sum = 0;
    for (int x : d)
        sum += x;
    EXPECT_EQ(sum, 6);
}

TEST_F(VectorTest, ConstructsAndDestroysEachElement)
{
    {
        Vector<Tracked> v;
        for (int i = 0; i < 10; ++i)
            v.Push(Tracked(i));
        EXPECT_EQ(Tracked::live, 10);
        // Shrinking destroys the seven dropped elements; the capacity stays at 12, reached through
        // the pushes (1, 2, 3, 5, 8, 12).
        v.Resize(3);
        EXPECT_EQ(Tracked::live, 3);
        EXPECT_EQ(v.Capacity(), 12u);
        v.Resize(5);
        EXPECT_EQ(v[3].value, -1);
        const Tracked source[] = {Tracked(20), Tracked(21)};
        // New elements beyond the old size are copied from the given array: 20 and 21.
        v.Resize(7, source);
        EXPECT_EQ(Contents(v), "0,1,2,-1,-1,20,21");
        v.Erase(1, 3);
        EXPECT_EQ(Contents(v), "0,-1,20,21");
        // Four elements in the vector plus the two in source.
        EXPECT_EQ(Tracked::live, 4 + 2);
        v.Insert(1, Tracked(9));
        v.Insert(0, v[4]);
        // v[0] holds the 21 copied in by the previous insert. Moving it out leaves -2 there, and
        // the moved value lands at index 5: -2,0,9,-1,20,21,21.
        v.Insert(5, std::move(v[0]));
        EXPECT_EQ(Contents(v), "-2,0,9,-1,20,21,21");
        // Reserve(7) on seven elements trims the capacity down to the size.
        v.Reserve(7);
        EXPECT_EQ(v.Capacity(), 7u);
        Vector<Tracked> w(v);
        // A range of a different vector is inserted in the middle, then again at index 8 of the
        // grown w.
        w.Insert(w.Begin() + 2, v.Begin(), v.Begin() + 3);
        w.Insert(w.Begin() + 8, v.Begin(), v.Begin() + 3);
        EXPECT_EQ(Contents(w), "-2,0,-2,0,9,9,-1,20,-2,0,9,21,21");
        // Remove compares with operator== and drops only the first 21.
        EXPECT_TRUE(w.Remove(Tracked(21)));
        EXPECT_EQ(Contents(w), "-2,0,-2,0,9,9,-1,20,-2,0,9,21");
        w = v;
        EXPECT_EQ(w, v);
        w.Clear();
        // v's seven elements and the two in source are still alive after w is cleared.
        EXPECT_EQ(Tracked::live, 7 + 2);
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST_F(VectorTest, OwningElementsAreReleased)
{
    Vector<std::unique_ptr<int>> v;
    // Each unique_ptr is constructed in place from a raw pointer.
    for (int i = 0; i < 20; ++i)
        v.EmplaceBack(new int(i));
    v.Insert(3, std::make_unique<int>(100));
    v.Erase(0, 2);
    // After 100 is inserted at index 3 and indexes 0 and 1 are erased, the elements are 2,100,3,…,
    // so index 1 holds 100.
    EXPECT_EQ(*v[1], 100);
    EXPECT_EQ(*v.Back(), 19);
    v.Pop();
    // 21 elements, minus 2 erased, minus 1 popped.
    EXPECT_EQ(v.Size(), 18u);
}

TEST(PODVector, InsertShiftsBytes)
{
    PODVector<unsigned char> bytes;
    for (unsigned char c = 'a'; c <= 'z'; ++c)
        bytes.Push(c);
    bytes.Insert(bytes.Begin() + 3, '-');
    // Erase(10, 5) drops j through n, which sit at indexes 10 to 14 once the '-' has been
    // inserted.
    bytes.Erase(10, 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.Buffer()), bytes.Size()), "abc-defghiopqrstuvwxyz");
    PODVector<unsigned char> other(bytes);
    EXPECT_EQ(other, bytes);
    other.Back() = 'Z';
    EXPECT_NE(other, bytes);
}

TYPED_TEST(BothVectors, MatchesReferenceUnderRandomOperations)
{
    TypeParam v;
    std::vector<int> reference;
    // A fixed seed makes any failing step reproducible.
    std::mt19937 random(17);
    for (int step = 0; step < 5000; ++step)
    {
        const unsigned size = static_cast<unsigned>(reference.size());
        // Indices and counts stray past the end, sometimes far enough to wrap a 32-bit sum.
        const unsigned index = random() % 8 == 0 ? 0xffffffffu - random() % 4 : random() % (size + 3);
        const unsigned count = random() % 8 == 0 ? 0xffffffffu - random() % 4 : random() % 5;
        const int value = static_cast<int>(random() % 1000);
        switch (random() % 7)
        {
        case 0:
            v.Push(value);
            reference.push_back(value);
            break;
        case 1:
            v.Insert(index, value);
            // std::min mirrors Insert's rule that an index past the end appends.
            reference.insert(reference.begin() + std::min(index, size), value);
            break;
        case 2:
            v.Erase(index, count);
            // This mirrors Erase: only a non-empty range lying wholly inside is removed. Writing
            // size - index avoids the 32-bit wrap that index + count could hit.
            if (count && index < size && count <= size - index)
                reference.erase(reference.begin() + index, reference.begin() + index + count);
            break;
        case 3:
            if (size)
            {
                // A range of the vector's own elements.
                const unsigned start = random() % size;
                const unsigned length = random() % (size - start + 1);
                const unsigned dest = random() % (size + 1);
                v.Insert(v.Begin() + dest, v.Begin() + start, v.Begin() + start + length);
                // std::vector cannot insert a range taken from itself, so the piece is copied
                // first.
                const std::vector<int> piece(reference.begin() + start, reference.begin() + start + length);
                reference.insert(reference.begin() + dest, piece.begin(), piece.end());
            }
            break;
        case 4:
            // Halving only above 40 keeps the size bounded without emptying small vectors.
            if (size > 40)
            {
                v.Resize(size / 2);
                reference.resize(size / 2);
            }
            break;
        case 5:
            // The requested capacity may be below the size; the resulting capacity must still hold
            // every element.
            v.Reserve(random() % (size + 10));
            ASSERT_GE(v.Capacity(), v.Size());
            break;
        default:
            if (size)
            {
                const unsigned from = random() % size;
                // Pushes a reference into the vector's own buffer.
                v.Push(v[from]);
                reference.push_back(reference[from]);
            }
            break;
        }
        ASSERT_EQ(v.Size(), reference.size()) << "step " << step;
        // Compares element by element through the raw iterator, so both contents and order must
        // match.
        ASSERT_TRUE(std::equal(reference.begin(), reference.end(), v.Begin())) << "step " << step;
    }
}
