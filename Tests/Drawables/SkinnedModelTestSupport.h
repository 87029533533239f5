// A test writer of skinned model files: two boxes on two bones, written byte by byte.
#pragma once

#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector3.h>

namespace MorvekTest
{
inline namespace DrawablesSupport
{

/// What the skinned two-box model carries. The lower box (y 0..1) is weighted to the root bone "Root" at the
/// origin, the upper box (y 1.5..2.5) to its child "Upper" at (0, 1.5, 0); each box is its own geometry.
struct SkinnedModelDesc
{
    /// Per-geometry bone mappings ([0] and [1]) with every blend index 0; otherwise no mappings and the blend
    /// index is the bone's.
    bool boneMappings = true;
    /// Appended to the upper geometry's mapping when not 0 (a bone the skeleton lacks when 2 or more).
    unsigned extraMappingEntry = 0;
    /// Morph "Stretch" moves the upper box's top four vertices by (0, 1, 0); "Shift", when wanted, moves the
    /// first of them by (1, 0, 0) too.
    bool shiftMorph = false;
    /// A further "Stretch" record for this vertex index when not 0 (outside the morphable range, the upper box,
    /// when below 24 or at or above 48).
    unsigned extraMorphVertex = 0;
    /// Elements of the morph data: position, optionally normal and tangent (the vertices have no tangent).
    unsigned morphElementMask = 1;
    /// Collision of the root bone: mask and radius.
    unsigned char rootCollisionMask = 0;
    float rootRadius = 0.0f;
    /// Further bones without collision, children of the upper bone, which no vertex uses.
    unsigned extraBones = 0;
    /// Name of the upper bone, so that reloads can change the skeleton.
    const char* upperBoneName = "Upper";
};

/// The vertex index of the first top vertex of the upper box and the number of vertices per box.
constexpr unsigned UPPER_TOP_VERTEX = 24 + 8;
constexpr unsigned BOX_VERTICES = 24;

Morvek::PODVector<unsigned char> SkinnedBoxesModel(const SkinnedModelDesc& desc = SkinnedModelDesc());

/// Where a vertex of the model sits: its position in the file.
Morvek::Vector3 SkinnedBoxesVertex(unsigned index);

}
}
