// Packs rectangles into an area that grows by doubling, alternately in width and height.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Vector2.h>

namespace Morvek
{

// Hands out cells of glyph pages. Best fit among the free rectangles; when nothing fits the area
// doubles (width first, then height, alternating) up to its maximum. A plain value: copying copies
// the free list.
class RectangleAllocator
{
public:
    RectangleAllocator();
    RectangleAllocator(int width, int height, int maxWidth, int maxHeight, bool fastMode = true);

    void Reset(int width, int height, int maxWidth, int maxHeight, bool fastMode = true);
    // The top-left corner of a free cell of that size; false when the area can grow no more in the
    // direction it has to grow next.
    bool Allocate(int width, int height, int& x, int& y);

    int GetWidth() const { return size_.x; }
    int GetHeight() const { return size_.y; }

private:
    void Cut(const IntRect& reserved);
    void Prune();

    PODVector<IntRect> freeAreas_;
    IntVector2 size_;
    IntVector2 maxSize_;
    bool doubleWidth_ = true;
    bool fastMode_ = true;
};

}
