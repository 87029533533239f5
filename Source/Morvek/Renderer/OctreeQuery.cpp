/*
 * Implements each query shape's two tests. The octree calls TestOctant with an octant's loose box,
 * and TestDrawables on the drawables stored in octants it enters. When an octant is wholly inside,
 * inside is true: octant tests return INSIDE at once, and drawables need only pass the kind, mask
 * or extra condition, with no shape math. The frustum-based queries share one loop,
 * TestDrawablesIf, and differ only in the condition each drawable must meet.
 */
#include <Morvek/Renderer/OctreeQuery.h>

#include <Morvek/Renderer/OcclusionBuffer.h>

namespace Morvek
{

Intersection PointOctreeQuery::TestOctant(const BoundingBox& box, bool inside)
{
    if (inside)
        return INSIDE;
    // A point never holds a whole octant: an octant containing it still has its drawables tested.
    return box.IsInside(point_) == OUTSIDE ? OUTSIDE : INTERSECTS;
}

void PointOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool inside)
{
    for (Drawable** it = start; it != end; ++it)
    {
        Drawable* drawable = *it;
        if (Matches(drawable) && (inside || drawable->GetWorldBoundingBox().IsInside(point_) != OUTSIDE))
            result_.Push(drawable);
    }
}

Intersection SphereOctreeQuery::TestOctant(const BoundingBox& box, bool inside)
{
    return inside ? INSIDE : sphere_.IsInside(box);
}

void SphereOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool inside)
{
    for (Drawable** it = start; it != end; ++it)
    {
        Drawable* drawable = *it;
        if (Matches(drawable) && (inside || sphere_.IsInsideCoarse(drawable->GetWorldBoundingBox()) != OUTSIDE))
            result_.Push(drawable);
    }
}

Intersection BoxOctreeQuery::TestOctant(const BoundingBox& box, bool inside)
{
    return inside ? INSIDE : box_.IsInside(box);
}

// OUTSIDE when the boxes are apart on any axis.
static bool BoxesOverlap(const BoundingBox& a, const BoundingBox& b)
{
    // Only a strict gap separates the boxes, so boxes that just touch overlap: with a.max.x = 5
    // and b.min.x = 5, neither test on x is true and the result is true.
    return !(a.min.x > b.max.x || b.min.x > a.max.x || a.min.y > b.max.y || b.min.y > a.max.y || a.min.z > b.max.z ||
        b.min.z > a.max.z);
}

void BoxOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool inside)
{
    for (Drawable** it = start; it != end; ++it)
    {
        Drawable* drawable = *it;
        if (Matches(drawable) && (inside || BoxesOverlap(box_, drawable->GetWorldBoundingBox())))
            result_.Push(drawable);
    }
}

Intersection FrustumOctreeQuery::TestOctant(const BoundingBox& box, bool inside)
{
    return inside ? INSIDE : frustum_.IsInside(box);
}

template <class Condition>
void FrustumOctreeQuery::TestDrawablesIf(Drawable** start, Drawable** end, bool inside, Condition condition)
{
    for (Drawable** it = start; it != end; ++it)
    {
        Drawable* drawable = *it;
        // INTERSECTS passes as well as INSIDE, so a drawable straddling a frustum plane is kept.
        if (condition(drawable) && (inside || frustum_.IsInsideFast(drawable->GetWorldBoundingBox()) != OUTSIDE))
            result_.Push(drawable);
    }
}

void FrustumOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool inside)
{
    TestDrawablesIf(start, end, inside, [this](Drawable* drawable) { return Matches(drawable); });
}

void ShadowCasterOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool inside)
{
    TestDrawablesIf(start, end, inside,
        [this](Drawable* drawable) { return Matches(drawable) && drawable->GetCastShadows(); });
}

void ZoneOccluderOctreeQuery::TestDrawables(Drawable** start, Drawable** end, bool inside)
{
    TestDrawablesIf(start, end, inside, [this](Drawable* drawable) {
        const unsigned char flags = drawable->GetDrawableFlags();
        // Flags are compared with ==, not &: a drawable whose flags are exactly DRAWABLE_ZONE
        // passes; one with other bits set as well does not. The query's own kind flags are never
        // read here.
        const bool kind = flags == DRAWABLE_ZONE || (flags == DRAWABLE_GEOMETRY && drawable->IsOccluder());
        return kind && (drawable->GetViewMask() & viewMask_);
    });
}

Intersection OccludedFrustumOctreeQuery::TestOctant(const BoundingBox& box, bool inside)
{
    const Intersection result = inside ? INSIDE : frustum_.IsInside(box);
    // The buffer also runs for octants already known to be inside, so a subtree wholly in the
    // frustum can still be dropped as hidden. With a null buffer the frustum result stands.
    if (result != OUTSIDE && buffer_ && !buffer_->IsVisible(box))
        return OUTSIDE;
    return result;
}

}
