/*
 * Holds the shared constant rectangles and the text forms of the integer types, and intersects two
 * float rectangles in Clip, which reads neither rectangle's defined flag.
 */
#include <Morvek/Foundation/Rect.h>

#include <Morvek/Foundation/String.h>

#include <utility>

namespace Morvek
{

const IntVector2 IntVector2::ZERO;
const IntRect IntRect::ZERO;
const Rect Rect::FULL(-1.0f, -1.0f, 1.0f, 1.0f);
const Rect Rect::POSITIVE(0.0f, 0.0f, 1.0f, 1.0f);
const Rect Rect::ZERO(0.0f, 0.0f, 0.0f, 0.0f);

String IntVector2::ToString() const { return IntsToString(Data(), 2); }

String IntRect::ToString() const { return IntsToString(Data(), 4); }

void Rect::Clip(const Rect& rect)
{
    min.x = Max(min.x, rect.min.x);
    min.y = Max(min.y, rect.min.y);
    max.x = Min(max.x, rect.max.x);
    max.y = Min(max.y, rect.max.y);

    // An empty overlap: [0,2] clipped by [3,5] gives min 3 and max 2, which the swap turns into
    // [2,3].
    if (min.x > max.x)
        std::swap(min.x, max.x);
    if (min.y > max.y)
        std::swap(min.y, max.y);
}

}
