// In-place unstable sort of random access ranges: a quicksort pass that leaves short runs, then one
// insertion pass over the whole range.
#pragma once

#include <Morvek/Foundation/Swap.h>

#include <cstddef>
#include <utility>

namespace Morvek
{

/// Runs of this many elements or fewer are left to the insertion pass.
static constexpr std::ptrdiff_t QUICKSORT_THRESHOLD = 16;

namespace Detail
{

struct SortLess
{
    template <class T> bool operator()(const T& lhs, const T& rhs) const { return lhs < rhs; }
};

/// Heap sort of a range; the quicksort pass falls back to it where its pivots keep failing, so that no
/// input can make the sort quadratic or its recursion deep.
template <class Iterator, class Compare> void HeapSortPass(Iterator begin, Iterator end, Compare compare)
{
    const std::ptrdiff_t count = end - begin;
    auto siftDown = [&](std::ptrdiff_t root, std::ptrdiff_t size) {
        for (;;)
        {
            std::ptrdiff_t child = 2 * root + 1;
            if (child >= size)
                break;
            if (child + 1 < size && compare(begin[child], begin[child + 1]))
                ++child;
            if (!compare(begin[root], begin[child]))
                break;
            Swap(begin[root], begin[child]);
            root = child;
        }
    };
    for (std::ptrdiff_t i = count / 2; i-- > 0;)
        siftDown(i, count);
    for (std::ptrdiff_t last = count - 1; last > 0; --last)
    {
        Swap(begin[0], begin[last]);
        siftDown(0, last);
    }
}

template <class Iterator, class Compare>
void QuickSortPass(Iterator begin, Iterator end, Compare compare, unsigned depthBudget)
{
    std::ptrdiff_t count = end - begin;
    while (count > QUICKSORT_THRESHOLD)
    {
        if (!depthBudget)
        {
            HeapSortPass(begin, end, compare);
            return;
        }
        --depthBudget;

        // Median of three; the pivot value is copied out because the partition moves elements.
        Iterator pivot = begin + count / 2;
        Iterator last = end - 1;
        if (compare(*begin, *pivot) && compare(*last, *begin))
            pivot = begin;
        else if (compare(*last, *pivot) && compare(*begin, *last))
            pivot = last;
        auto pivotValue = *pivot;

        // Hoare partition; the scans stop at elements equal to the pivot, so runs of equal elements are
        // split in the middle instead of peeled one by one.
        std::ptrdiff_t i = -1;
        std::ptrdiff_t j = count;
        for (;;)
        {
            do
                --j;
            while (compare(pivotValue, begin[j]));
            do
                ++i;
            while (compare(begin[i], pivotValue));
            if (i >= j)
                break;
            Swap(begin[i], begin[j]);
        }

        QuickSortPass(begin, begin + (j + 1), compare, depthBudget);
        begin += j + 1;
        count = end - begin;
    }
}

template <class Iterator, class Compare> void InsertionSortPass(Iterator begin, Iterator end, Compare compare)
{
    const std::ptrdiff_t count = end - begin;
    // After the quicksort pass the smallest element is in the first run, so once that run is in order
    // the scans further right are stopped by it and need no bounds test.
    const std::ptrdiff_t guarded = count < QUICKSORT_THRESHOLD ? count : QUICKSORT_THRESHOLD;
    for (std::ptrdiff_t p = 1; p < count; ++p)
    {
        if (!compare(begin[p], begin[p - 1]))
            continue;
        auto value = std::move(begin[p]);
        std::ptrdiff_t q = p;
        if (p < guarded)
        {
            do
            {
                begin[q] = std::move(begin[q - 1]);
                --q;
            } while (q > 0 && compare(value, begin[q - 1]));
        }
        else
        {
            do
            {
                begin[q] = std::move(begin[q - 1]);
                --q;
            } while (compare(value, begin[q - 1]));
        }
        begin[q] = std::move(value);
    }
}

}

/// Sort a range with a comparison that answers true when its first argument must come before the second.
/// The comparison must be a strict ordering (false for equal elements). Not stable.
template <class Iterator, class Compare> void Sort(Iterator begin, Iterator end, Compare compare)
{
    const std::ptrdiff_t count = end - begin;
    if (count < 2)
        return;
    // Twice the depth of a balanced partition tree before the heap sort takes over.
    unsigned depthBudget = 0;
    for (std::ptrdiff_t n = count; n > 1; n >>= 1)
        depthBudget += 2;
    Detail::QuickSortPass(begin, end, compare, depthBudget);
    Detail::InsertionSortPass(begin, end, compare);
}

/// Sort a range ascending by the elements' less-than. Not stable.
template <class Iterator> void Sort(Iterator begin, Iterator end) { Sort(begin, end, Detail::SortLess()); }

}
