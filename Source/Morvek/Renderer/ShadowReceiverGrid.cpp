/*
 * Holds light-space receiver boxes for one shadow split and turns them into a GRID_SIZE by
 * GRID_SIZE depth grid over their margin-grown extent. Callers add receivers, then Build fills
 * cellDepth_ and the cell mapping, then MayShadow maps a caster's box onto the same cells and
 * compares depths. When Build stops on a non-finite value, hasReceivers_ stays false while
 * receivers remain, and MayShadow then lets every caster through.
 */
#include <Morvek/Renderer/ShadowReceiverGrid.h>

#include <cfloat>
#include <cmath>

namespace Morvek
{

void ShadowReceiverGrid::Clear()
{
    receivers_.Clear();
    hasReceivers_ = false;
}

void ShadowReceiverGrid::Build(float margin)
{
    // Cells start at -FLT_MAX, the value MayShadow treats as holding no receiver.
    for (float& depth : cellDepth_)
        depth = -FLT_MAX;
    hasReceivers_ = false;
    if (receivers_.Empty())
        return;

    BoundingBox extent;
    for (const BoundingBox& box : receivers_)
    {
        // A box gone wrong (NaN or infinite) could be anywhere: every caster stays in.
        if (!std::isfinite(box.min.x + box.max.x + box.min.y + box.max.y + box.max.z))
            return;
        extent.Merge(box);
    }
    margin = Max(margin, 0.0f);
    const float minX = extent.min.x - margin;
    const float minY = extent.min.y - margin;
    const float sizeX = extent.max.x + margin - minX;
    const float sizeY = extent.max.y + margin - minY;
    // A non-finite extent leaves every caster in.
    if (!std::isfinite(sizeX) || !std::isfinite(sizeY))
        return;
    originX_ = minX;
    originY_ = minY;
    // Example: an extent in x from 10 to 30 with margin 2 gives origin 8, size 24 and 32/24 ≈ 1.33
    // cells per unit. A zero size gives 0, which maps every x to cell 0 in both Build and
    // MayShadow.
    invCellX_ = sizeX > 0.0f ? (float)GRID_SIZE / sizeX : 0.0f;
    invCellY_ = sizeY > 0.0f ? (float)GRID_SIZE / sizeY : 0.0f;

    for (const BoundingBox& box : receivers_)
    {
        unsigned firstX, lastX, firstY, lastY;
        CellRange(box.min.x - margin, box.max.x + margin, originX_, invCellX_, firstX, lastX);
        CellRange(box.min.y - margin, box.max.y + margin, originY_, invCellY_, firstY, lastY);
        // Only the box's far z is kept, so each covered cell ends with the greatest depth any
        // receiver reaches there.
        const float depth = box.max.z;
        for (unsigned y = firstY; y <= lastY; ++y)
        {
            float* row = cellDepth_ + y * GRID_SIZE;
            for (unsigned x = firstX; x <= lastX; ++x)
                row[x] = Max(row[x], depth);
        }
    }
    hasReceivers_ = true;
}

bool ShadowReceiverGrid::MayShadow(const BoundingBox& lightViewBox, bool checkDepth, float depthMargin) const
{
    // With no grid built, receivers still present mean Build met a non-finite value, so every
    // caster counts. No receivers at all mean nothing can be shadowed.
    if (!hasReceivers_)
        return !receivers_.Empty();
    if (!std::isfinite(lightViewBox.min.x + lightViewBox.max.x + lightViewBox.min.y + lightViewBox.max.y))
        return true;
    unsigned firstX, lastX, firstY, lastY;
    // Casters wholly beside the grid reach no receiver.
    const float endX = originX_ + (float)GRID_SIZE / Max(invCellX_, M_EPSILON);
    const float endY = originY_ + (float)GRID_SIZE / Max(invCellY_, M_EPSILON);
    if (lightViewBox.max.x < originX_ || lightViewBox.max.y < originY_ ||
        (invCellX_ > 0.0f && lightViewBox.min.x > endX) || (invCellY_ > 0.0f && lightViewBox.min.y > endY))
        return false;
    CellRange(lightViewBox.min.x, lightViewBox.max.x, originX_, invCellX_, firstX, lastX);
    CellRange(lightViewBox.min.y, lightViewBox.max.y, originY_, invCellY_, firstY, lastY);
    // Example: min.z 5 and depthMargin 0.5 give 4.5, so a cell of depth 6 counts and one of depth
    // 4 does not. Without the depth check any filled cell counts.
    const float nearest = checkDepth ? lightViewBox.min.z - depthMargin : -FLT_MAX;
    for (unsigned y = firstY; y <= lastY; ++y)
    {
        const float* row = cellDepth_ + y * GRID_SIZE;
        for (unsigned x = firstX; x <= lastX; ++x)
        {
            if (row[x] > -FLT_MAX && row[x] >= nearest)
                return true;
        }
    }
    return false;
}

void ShadowReceiverGrid::CellRange(float min, float max, float origin, float invCellSize, unsigned& first,
    unsigned& last) const
{
    const float last1 = (float)(GRID_SIZE - 1);
    // Clamping before the unsigned cast keeps indices in 0..GRID_SIZE-1. A coordinate exactly at
    // the far edge floors to 32 and becomes 31, and one below the origin becomes 0.
    const float a = Clamp(floorf((min - origin) * invCellSize), 0.0f, last1);
    const float b = Clamp(floorf((max - origin) * invCellSize), 0.0f, last1);
    first = (unsigned)a;
    last = (unsigned)b;
}

}
