// Where in a directional shadow map a caster's shadow can fall on something the view sees.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/PODVector.h>

namespace Morvek
{

/// A coarse grid over the light-space extent of a shadow split's receivers. Each cell keeps the greatest
/// light-space depth of the receivers over it, so a caster over no cell with a receiver at or behind its
/// nearest point cannot darken anything: its texels are never sampled, or only where it is not in front.
/// Receiver boxes grow by a margin (the texels that filtering reads around a sample) before they are entered.
class ShadowReceiverGrid
{
public:
    /// Cells along each side.
    static constexpr unsigned GRID_SIZE = 32;

    /// Forget the receivers of the last split; the storage is kept.
    void Clear();
    /// Add a receiver's bounding box in the shadow camera's view space.
    void AddReceiver(const BoundingBox& lightViewBox) { receivers_.Push(lightViewBox); }
    /// Fill the cells from the receivers, each grown by margin on both light-space axes across the light.
    void Build(float margin);
    /// Whether a caster with this light-space box can darken a receiver. With checkDepth false only the
    /// footprint counts (when a depth bias could pull the caster towards the light); depthMargin is how far
    /// in front of its box a caster's depth may still land.
    bool MayShadow(const BoundingBox& lightViewBox, bool checkDepth, float depthMargin) const;

    /// Receivers added since the last Clear.
    unsigned GetNumReceivers() const { return receivers_.Size(); }

private:
    /// The cell range that a light-space interval covers, clamped to the grid.
    void CellRange(float min, float max, float origin, float invCellSize, unsigned& first, unsigned& last) const;

    /// Receiver boxes of the current split.
    PODVector<BoundingBox> receivers_;
    /// Greatest receiver depth per cell, rows of GRID_SIZE; the lowest float where no receiver reaches.
    float cellDepth_[GRID_SIZE * GRID_SIZE];
    /// Light-space corner of the grid and the inverse of a cell's size.
    float originX_ = 0.0f;
    float originY_ = 0.0f;
    float invCellX_ = 0.0f;
    float invCellY_ = 0.0f;
    /// Whether any receiver was entered.
    bool hasReceivers_ = false;
};

}
