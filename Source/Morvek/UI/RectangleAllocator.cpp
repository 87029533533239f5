/*
 * Hands out rectangles from a list of free areas by best fit, and grows the whole area when
 * nothing fits. Allocate searches freeAreas_, grows size_ and the list until a candidate appears
 * or the limit stops it, then places the cell at the candidate's top-left corner. Fast mode splits
 * the chosen area in place, guillotine style. The other mode keeps maximal free rectangles that
 * may overlap: Cut subtracts each cell from all of them, then Prune drops the ones contained in
 * others.
 */
#include <Morvek/UI/RectangleAllocator.h>

namespace Morvek
{

// With a zero size and a zero limit, only 0×0 requests succeed; any other request fails at once
// because neither direction may grow.
RectangleAllocator::RectangleAllocator() { Reset(0, 0, 0, 0, true); }

RectangleAllocator::RectangleAllocator(int width, int height, int maxWidth, int maxHeight, bool fastMode)
{
    Reset(width, height, maxWidth, maxHeight, fastMode);
}

void RectangleAllocator::Reset(int width, int height, int maxWidth, int maxHeight, bool fastMode)
{
    size_ = IntVector2(width, height);
    maxSize_ = IntVector2(maxWidth, maxHeight);
    // Growth always starts with the width after a reset, and the whole area starts as one free
    // rectangle.
    doubleWidth_ = true;
    fastMode_ = fastMode;
    freeAreas_.Clear();
    freeAreas_.Push(IntRect(0, 0, width, height));
}

bool RectangleAllocator::Allocate(int width, int height, int& x, int& y)
{
    // Negative sizes act as 0, and a 0×0 request fits any free area, even an empty one.
    if (width < 0)
        width = 0;
    if (height < 0)
        height = 0;

    unsigned best;
    for (;;)
    {
        best = M_MAX_UNSIGNED;
        long long bestArea = 0;
        for (unsigned i = 0; i < freeAreas_.Size(); ++i)
        {
            const IntRect& area = freeAreas_[i];
            const int areaWidth = area.Width();
            const int areaHeight = area.Height();
            if (areaWidth < width || areaHeight < height)
                continue;
            // The product is taken in long long so that large areas cannot overflow int.
            const long long areaSize = (long long)areaWidth * areaHeight;
            // Best fit means the least area. The strict comparison keeps the first of several
            // candidates with equal area.
            if (best == M_MAX_UNSIGNED || areaSize < bestArea)
            {
                best = i;
                bestArea = areaSize;
            }
        }
        if (best != M_MAX_UNSIGNED)
            break;

        // Growth alternates direction each round and repeats until the request fits, so one call
        // may double several times. Example: 128×128, max 512×512, a 200×100 request. If nothing
        // has been allocated, the single area widens to 256×128 and fits. Otherwise the strip
        // (128,0,256,128) is too narrow, the height doubles next, and the strip (0,128,256,256)
        // fits.
        if (doubleWidth_)
        {
            // Only the direction that is due is checked: once the width is at its maximum the call
            // fails, even if the height could still double.
            if (size_.x >= maxSize_.x)
                return false;
            const int oldWidth = size_.x;
            size_.x <<= 1;
            // An untouched area is widened in place rather than gaining a neighbouring strip, so
            // it stays one rectangle.
            if (freeAreas_.Size() == 1 && freeAreas_[0] == IntRect(0, 0, oldWidth, size_.y))
                freeAreas_[0].right = size_.x;
            else
                freeAreas_.Push(IntRect(oldWidth, 0, size_.x, size_.y));
        }
        else
        {
            if (size_.y >= maxSize_.y)
                return false;
            const int oldHeight = size_.y;
            size_.y <<= 1;
            if (freeAreas_.Size() == 1 && freeAreas_[0] == IntRect(0, 0, size_.x, oldHeight))
                freeAreas_[0].bottom = size_.y;
            else
                freeAreas_.Push(IntRect(0, oldHeight, size_.x, size_.y));
        }
        doubleWidth_ = !doubleWidth_;
    }

    const IntRect chosen = freeAreas_[best];
    const IntRect reserved(chosen.left, chosen.top, chosen.left + width, chosen.top + height);
    x = reserved.left;
    y = reserved.top;

    // In fast mode the chosen area loses the cell's width on its left. Example: chosen
    // (0,0,256,256) and a 20×30 cell. Since 256 > 60, the area becomes (20,0,256,30) and
    // (0,30,256,256) is added below it.
    if (fastMode_)
    {
        IntRect& area = freeAreas_[best];
        area.left = reserved.right;
        // When neither test holds, the area keeps its full height. Example: chosen (100,0,256,50),
        // a 20×30 cell and a 256-high page. The area becomes (120,0,256,50), and (100,30,120,50)
        // belongs to no free area from then on.
        if (chosen.Height() > 2 * height || height >= size_.y / 2)
        {
            area.bottom = reserved.bottom;
            freeAreas_.Push(IntRect(reserved.left, reserved.bottom, chosen.right, chosen.bottom));
        }
    }
    else
    {
        // Cut must come before Prune: subtracting creates the overlapping pieces that Prune then
        // thins out.
        Cut(reserved);
        Prune();
    }
    return true;
}

void RectangleAllocator::Cut(const IntRect& reserved)
{
    PODVector<IntRect> pieces;
    // i is not advanced after Erase because another area takes slot i. Pieces are appended only
    // after the loop, so they are never tested against reserved again.
    for (unsigned i = 0; i < freeAreas_.Size();)
    {
        const IntRect area = freeAreas_[i];
        // Edges are half-open, so rectangles that only touch do not overlap.
        const bool overlaps = !(reserved.left >= area.right || reserved.right <= area.left ||
            reserved.top >= area.bottom || reserved.bottom <= area.top);
        if (!overlaps)
        {
            ++i;
            continue;
        }
        // Each side yields a piece spanning the whole area in the other direction, so the pieces
        // overlap. Example: area (0,0,100,100) minus (0,0,30,20) leaves (30,0,100,100) and
        // (0,20,100,100).
        if (reserved.right < area.right)
            pieces.Push(IntRect(reserved.right, area.top, area.right, area.bottom));
        if (reserved.left > area.left)
            pieces.Push(IntRect(area.left, area.top, reserved.left, area.bottom));
        if (reserved.bottom < area.bottom)
            pieces.Push(IntRect(area.left, reserved.bottom, area.right, area.bottom));
        if (reserved.top > area.top)
            pieces.Push(IntRect(area.left, area.top, area.right, reserved.top));
        freeAreas_.Erase(i);
    }
    for (const IntRect& piece : pieces)
        freeAreas_.Push(piece);
}

void RectangleAllocator::Prune()
{
    auto inside = [](const IntRect& a, const IntRect& b) {
        return a.left >= b.left && a.top >= b.top && a.right <= b.right && a.bottom <= b.bottom;
    };
    // Every pair is checked, quadratically. When area i lies inside a later one, it is erased and
    // the scan restarts for the area that takes slot i. Identical rectangles hit this case, so one
    // copy survives.
    for (unsigned i = 0; i < freeAreas_.Size(); ++i)
    {
        for (unsigned j = i + 1; j < freeAreas_.Size();)
        {
            if (inside(freeAreas_[i], freeAreas_[j]))
            {
                freeAreas_.Erase(i);
                j = i + 1;
                if (i >= freeAreas_.Size())
                    break;
                continue;
            }
            if (inside(freeAreas_[j], freeAreas_[i]))
                freeAreas_.Erase(j);
            else
                ++j;
        }
    }
}

}
