// A skinned model and its animations written by a script of its own, for tests that animate from script.
#pragma once

namespace MorvekTest
{

/// Script functions, to be appended to BOX_MODEL_SCRIPT:
/// - "void WriteSkinnedBoxes(VectorBuffer&)": a model file of two unit boxes, the lower one (y 0..1) on the root
///   bone "Root" at the origin, the upper one (y 1.5..2.5) on its child "Upper" at (0, 1.5, 0); each vertex is
///   weighted fully to its box's bone;
/// - "void WriteUpperAnimation(VectorBuffer&, const String&in name, float length, const Array<float>@ times,
///   const Array<Vector3>@ positions)": an animation file of one track that moves "Upper" through the positions
///   at the times.
extern const char* const SKINNED_MODEL_SCRIPT;

}
