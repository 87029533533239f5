// Queries that collect drawables from an octree by point, sphere, box, frustum or ray.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Ray.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/Renderer/Drawable.h>

namespace Morvek
{

class Node;
class OcclusionBuffer;

/// A shape test over octants and drawables. A drawable passes when its kind shares a bit with the query's
/// flags, its view mask one with the query's, any extra condition holds, and it is inside an octant found
/// wholly inside or its world box passes the shape test.
class OctreeQuery
{
public:
    OctreeQuery(PODVector<Drawable*>& result, unsigned char drawableFlags, unsigned viewMask) :
        result_(result),
        drawableFlags_(drawableFlags),
        viewMask_(viewMask)
    {
    }
    virtual ~OctreeQuery() = default;
    OctreeQuery(const OctreeQuery&) = delete;
    OctreeQuery& operator=(const OctreeQuery&) = delete;

    /// The octant's loose box against the shape; with inside set, INSIDE without testing.
    virtual Intersection TestOctant(const BoundingBox& box, bool inside) = 0;
    /// Append the drawables of a range that pass.
    virtual void TestDrawables(Drawable** start, Drawable** end, bool inside) = 0;

    PODVector<Drawable*>& result_;
    unsigned char drawableFlags_;
    unsigned viewMask_;

protected:
    bool Matches(Drawable* drawable) const
    {
        return (drawable->GetDrawableFlags() & drawableFlags_) && (drawable->GetViewMask() & viewMask_);
    }
};

class PointOctreeQuery : public OctreeQuery
{
public:
    PointOctreeQuery(PODVector<Drawable*>& result, const Vector3& point, unsigned char drawableFlags = DRAWABLE_ANY,
        unsigned viewMask = 0xffffffff) :
        OctreeQuery(result, drawableFlags, viewMask),
        point_(point)
    {
    }
    Intersection TestOctant(const BoundingBox& box, bool inside) override;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;

    Vector3 point_;
};

class SphereOctreeQuery : public OctreeQuery
{
public:
    SphereOctreeQuery(PODVector<Drawable*>& result, const Sphere& sphere, unsigned char drawableFlags = DRAWABLE_ANY,
        unsigned viewMask = 0xffffffff) :
        OctreeQuery(result, drawableFlags, viewMask),
        sphere_(sphere)
    {
    }
    Intersection TestOctant(const BoundingBox& box, bool inside) override;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;

    Sphere sphere_;
};

class BoxOctreeQuery : public OctreeQuery
{
public:
    BoxOctreeQuery(PODVector<Drawable*>& result, const BoundingBox& box, unsigned char drawableFlags = DRAWABLE_ANY,
        unsigned viewMask = 0xffffffff) :
        OctreeQuery(result, drawableFlags, viewMask),
        box_(box)
    {
    }
    Intersection TestOctant(const BoundingBox& box, bool inside) override;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;

    BoundingBox box_;
};

class FrustumOctreeQuery : public OctreeQuery
{
public:
    FrustumOctreeQuery(PODVector<Drawable*>& result, const Frustum& frustum, unsigned char drawableFlags = DRAWABLE_ANY,
        unsigned viewMask = 0xffffffff) :
        OctreeQuery(result, drawableFlags, viewMask),
        frustum_(frustum)
    {
    }
    Intersection TestOctant(const BoundingBox& box, bool inside) override;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;

    Frustum frustum_;

protected:
    /// The frustum test with an extra condition on each drawable.
    template <class Condition> void TestDrawablesIf(Drawable** start, Drawable** end, bool inside, Condition condition);
};

/// Frustum query for shadow casters.
class ShadowCasterOctreeQuery : public FrustumOctreeQuery
{
public:
    using FrustumOctreeQuery::FrustumOctreeQuery;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;
};

/// Frustum query for zones and occluders, whatever the query's kind flags.
class ZoneOccluderOctreeQuery : public FrustumOctreeQuery
{
public:
    using FrustumOctreeQuery::FrustumOctreeQuery;
    void TestDrawables(Drawable** start, Drawable** end, bool inside) override;
};

/// Frustum query that also drops octants hidden behind the occluders drawn into a buffer. Drawables are tested
/// against the frustum only: whether an occludee is hidden is for the caller to ask the buffer.
class OccludedFrustumOctreeQuery : public FrustumOctreeQuery
{
public:
    /// A null buffer hides nothing.
    OccludedFrustumOctreeQuery(PODVector<Drawable*>& result, const Frustum& frustum, OcclusionBuffer* buffer,
        unsigned char drawableFlags = DRAWABLE_ANY, unsigned viewMask = 0xffffffff) :
        FrustumOctreeQuery(result, frustum, drawableFlags, viewMask),
        buffer_(buffer)
    {
    }
    /// Also OUTSIDE, whether inside the frustum or not, when the buffer does not see the octant's box.
    Intersection TestOctant(const BoundingBox& box, bool inside) override;

    OcclusionBuffer* buffer_;
};

/// How precisely a ray query tests drawables.
enum RayQueryLevel
{
    RAY_AABB = 0,
    RAY_OBB,
    RAY_TRIANGLE
};

/// One hit of a ray query.
struct RayQueryResult
{
    Vector3 position_ = Vector3::ZERO;
    Vector3 normal_ = Vector3::ZERO;
    float distance_ = 0.0f;
    Drawable* drawable_ = nullptr;
    Node* node_ = nullptr;
    unsigned subObject_ = 0;
};

/// A ray through an octree, collecting hits before maxDistance.
class RayOctreeQuery
{
public:
    RayOctreeQuery(PODVector<RayQueryResult>& result, const Ray& ray, RayQueryLevel level = RAY_TRIANGLE,
        float maxDistance = M_INFINITY, unsigned char drawableFlags = DRAWABLE_ANY, unsigned viewMask = 0xffffffff) :
        result_(result),
        ray_(ray),
        drawableFlags_(drawableFlags),
        viewMask_(viewMask),
        maxDistance_(maxDistance),
        level_(level)
    {
    }
    RayOctreeQuery(const RayOctreeQuery&) = delete;
    RayOctreeQuery& operator=(const RayOctreeQuery&) = delete;

    PODVector<RayQueryResult>& result_;
    Ray ray_;
    unsigned char drawableFlags_;
    unsigned viewMask_;
    float maxDistance_;
    RayQueryLevel level_;
};

}
