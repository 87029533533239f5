// Script classes of the octree, its queries and ray query results, and the drawing methods of the debug renderer.
#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>
#include <Morvek/ScriptAPI/SceneAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Ray query results name their drawable and node by plain pointers, valid only while those live. Every drawable
// and node handed to scripts in a result is remembered here weakly, so that reading a result kept after its
// drawable or node was destroyed gives null instead of a dangling handle. Main thread only, as all script calls.
template <class T> class WeakTargets
{
public:
    // Adds the pointer or rebinds its entry, then sweeps expired entries once the table reaches
    // the sweep threshold. A null pointer is ignored, so a result without a drawable or node adds
    // nothing.
    void Remember(T* object)
    {
        if (!object)
            return;
        // operator[] inserts an empty weak pointer when the address is new, so one lookup serves
        // both a first sighting and a repeat.
        WeakPtr<T>& entry = targets_[object];
        // The entry is rebound when it is new (Get gives null) or when its old object died and a
        // new object took the same address. A repeat of a live object keeps its entry as it is.
        if (entry.Get() != object)
            entry = object;
        // Forget dead entries once the table has doubled since the last sweep, so it stays proportional to the
        // live objects.
        if (targets_.Size() >= sweepSize_)
        {
            // Erase returns the iterator after the erased entry, so each pass advances either by
            // erasing or by incrementing, never both.
            for (auto i = targets_.Begin(); i != targets_.End();)
                i = i->second_.Expired() ? targets_.Erase(i) : ++i;
            // The next sweep waits until the table reaches twice the live count, but never below
            // MIN_SWEEP_SIZE: 700 live entries after a sweep give 1400, and 300 give 1024.
            sweepSize_ = targets_.Size() * 2 > MIN_SWEEP_SIZE ? targets_.Size() * 2 : MIN_SWEEP_SIZE;
        }
    }

    /// The object when it was remembered and lives; null when it was remembered and is gone. A pointer never
    /// handed out (a result the script built itself) is given back as it is.
    T* Resolve(T* object) const
    {
        if (!object)
            return nullptr;
        auto i = targets_.Find(object);
        return i != targets_.End() ? i->second_.Get() : object;
    }

private:
    // Lower bound on the sweep threshold, so a small table is not swept on every insertion.
    static constexpr unsigned MIN_SWEEP_SIZE = 1024;

    // Keyed by the raw address handed to scripts; the weak pointer tells whether the object at
    // that address is still the one remembered.
    HashMap<T*, WeakPtr<T>> targets_;
    // Size at which Remember next sweeps; it starts at MIN_SWEEP_SIZE and is reset after each
    // sweep.
    unsigned sweepSize_ = MIN_SWEEP_SIZE;
};

// Function-local static: one table for every drawable handed out in results, built on first use
// and shared by all scripts.
WeakTargets<Drawable>& ResultDrawables()
{
    static WeakTargets<Drawable> targets;
    return targets;
}

// Same as ResultDrawables, for nodes.
WeakTargets<Node>& ResultNodes()
{
    static WeakTargets<Node> targets;
    return targets;
}

// Called for each result before it reaches a script, so the getters below can later resolve its
// pointers.
void RememberResult(const RayQueryResult& result)
{
    ResultDrawables().Remember(result.drawable_);
    ResultNodes().Remember(result.node_);
}

// Script getter for the drawable, for example of a result a script kept across frames: if the
// drawable was destroyed meanwhile, it reads as null.
Drawable* RayQueryResultGetDrawable(const RayQueryResult* result)
{
    return ResultDrawables().Resolve(result->drawable_);
}

Node* RayQueryResultGetNode(const RayQueryResult* result) { return ResultNodes().Resolve(result->node_); }

// The enum and the type must exist before RegisterOctree, whose Raycast declarations name both;
// BindOctreeScriptApi calls them in that order.
void RegisterRayQueryResult(asIScriptEngine* engine)
{
    engine->RegisterEnum("RayQueryLevel");
    engine->RegisterEnumValue("RayQueryLevel", "RAY_AABB", RAY_AABB);
    engine->RegisterEnumValue("RayQueryLevel", "RAY_OBB", RAY_OBB);
    engine->RegisterEnumValue("RayQueryLevel", "RAY_TRIANGLE", RAY_TRIANGLE);

    // Copied bit for bit: the record holds plain pointers and values only. Its size is the engine record's
    // (56 bytes on 64-bit Linux).
    engine->RegisterObjectType("RayQueryResult", sizeof(RayQueryResult), ValueTypeFlags<RayQueryResult>(asOBJ_POD));
    // Default constructor for results a script builds itself. Such a result was never remembered,
    // so its getters return its pointers as they stand.
    engine->RegisterObjectBehaviour("RayQueryResult", asBEHAVE_CONSTRUCT, "void f()",
        asFUNCTION(ValueConstructor<RayQueryResult>::Construct), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectProperty("RayQueryResult", "Vector3 position", asOFFSET(RayQueryResult, position_));
    engine->RegisterObjectProperty("RayQueryResult", "Vector3 normal", asOFFSET(RayQueryResult, normal_));
    engine->RegisterObjectProperty("RayQueryResult", "float distance", asOFFSET(RayQueryResult, distance_));
    // drawable and node are methods rather than properties at offsets, so reads go through Resolve
    // instead of the raw pointer. The @+ return leaves the handle's reference to the engine.
    engine->RegisterObjectMethod("RayQueryResult", "Drawable@+ get_drawable() const",
        asFUNCTION(RayQueryResultGetDrawable), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("RayQueryResult", "Node@+ get_node() const", asFUNCTION(RayQueryResultGetNode),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectProperty("RayQueryResult", "uint subObject", asOFFSET(RayQueryResult, subObject_));
}

// Query results are collected into one vector per kind, reused from call to call.
PODVector<RayQueryResult>& RayResults()
{
    // One vector is shared by both raycast wrappers and cleared on each call, so a query starts
    // empty. Its contents last only until the next query.
    static PODVector<RayQueryResult> results;
    results.Clear();
    return results;
}

// Same pattern for the volume queries.
PODVector<Drawable*>& DrawableResults()
{
    static PODVector<Drawable*> results;
    results.Clear();
    return results;
}

// Runs the query into the shared vector, remembers every hit's drawable and node, then returns the
// hits as a script array.
CScriptArray* OctreeRaycast(const Ray& ray, RayQueryLevel level, float maxDistance, unsigned char drawableFlags,
    unsigned viewMask, const Octree* octree)
{
    PODVector<RayQueryResult>& results = RayResults();
    RayOctreeQuery query(results, ray, level, maxDistance, drawableFlags, viewMask);
    octree->Raycast(query);
    for (const RayQueryResult& result : results)
        RememberResult(result);
    return VectorToArray(results, "Array<RayQueryResult>");
}

// Returns the first result the single raycast left in the vector, remembered like the others.
RayQueryResult OctreeRaycastSingle(const Ray& ray, RayQueryLevel level, float maxDistance, unsigned char drawableFlags,
    unsigned viewMask, const Octree* octree)
{
    PODVector<RayQueryResult>& results = RayResults();
    RayOctreeQuery query(results, ray, level, maxDistance, drawableFlags, viewMask);
    octree->RaycastSingle(query);
    if (!results.Empty())
    {
        RememberResult(results[0]);
        return results[0];
    }
    // On a miss a default result is returned with distance M_INFINITY, so scripts can tell a hit
    // by its distance.
    RayQueryResult miss;
    miss.distance_ = M_INFINITY;
    return miss;
}

// One wrapper per volume type: Query is the octree query class for Volume, paired by each overload
// that registers it.
template <class Query, class Volume>
CScriptArray* OctreeGetDrawables(const Volume& volume, unsigned char drawableFlags, unsigned viewMask, Octree* octree)
{
    PODVector<Drawable*>& results = DrawableResults();
    Query query(results, volume, drawableFlags, viewMask);
    octree->GetDrawables(query);
    // The drawables found are handed to scripts as handles; unlike ray results, they are not
    // remembered.
    return VectorToHandleArray(results, "Array<Drawable@>");
}

// Draws only when the octree's own node carries a DebugRenderer; otherwise the call does nothing.
// The cast is needed because the script method is declared const while DrawableDebugGeometry is
// called on a non-const octree.
void OctreeDrawDebugGeometry(bool depthTest, const Octree* octree)
{
    Node* node = octree->GetNode();
    DebugRenderer* debug = node ? node->GetComponent<DebugRenderer>() : nullptr;
    if (debug)
        const_cast<Octree*>(octree)->DrawDebugGeometry(debug, depthTest);
}

const BoundingBox& OctreeGetWorldBoundingBox(const Octree* octree)
{
    // The box is read through the Octant base; the returned reference points into the octree and
    // is valid while it lives.
    return static_cast<const Octant*>(octree)->GetWorldBoundingBox();
}

void RegisterOctree(asIScriptEngine* engine)
{
    // Shared component members are registered before the octree's own.
    BindComponentMembers<Octree>(engine, "Octree", true, true);
    engine->RegisterObjectMethod("Octree", "void SetSize(const BoundingBox&in, uint)", asMETHOD(Octree, SetSize),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Octree", "void DrawDebugGeometry(bool) const", asFUNCTION(OctreeDrawDebugGeometry),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Octree", "void AddManualDrawable(Drawable@+)", asMETHOD(Octree, AddManualDrawable),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Octree", "void RemoveManualDrawable(Drawable@+)",
        asMETHOD(Octree, RemoveManualDrawable), asCALL_THISCALL);
    // The defaults let scripts call Raycast(ray) for a triangle-level test over any distance,
    // drawable kind and view.
    engine->RegisterObjectMethod("Octree",
        "Array<RayQueryResult>@ Raycast(const Ray&in, RayQueryLevel level = RAY_TRIANGLE, float maxDistance = "
        "M_INFINITY, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask = DEFAULT_VIEWMASK) const",
        asFUNCTION(OctreeRaycast), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Octree",
        "RayQueryResult RaycastSingle(const Ray&in, RayQueryLevel level = RAY_TRIANGLE, float maxDistance = "
        "M_INFINITY, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask = DEFAULT_VIEWMASK) const",
        asFUNCTION(OctreeRaycastSingle), asCALL_CDECL_OBJLAST);
    // The four GetDrawables overloads differ only in the volume argument, which picks the query:
    // point, box, frustum or sphere.
    engine->RegisterObjectMethod("Octree",
        "Array<Drawable@>@ GetDrawables(const Vector3&in, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask = "
        "DEFAULT_VIEWMASK)",
        asFUNCTION((OctreeGetDrawables<PointOctreeQuery, Vector3>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Octree",
        "Array<Drawable@>@ GetDrawables(const BoundingBox&in, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask = "
        "DEFAULT_VIEWMASK)",
        asFUNCTION((OctreeGetDrawables<BoxOctreeQuery, BoundingBox>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Octree",
        "Array<Drawable@>@ GetDrawables(const Frustum&in, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask = "
        "DEFAULT_VIEWMASK)",
        asFUNCTION((OctreeGetDrawables<FrustumOctreeQuery, Frustum>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Octree",
        "Array<Drawable@>@ GetDrawables(const Sphere&in, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask = "
        "DEFAULT_VIEWMASK)",
        asFUNCTION((OctreeGetDrawables<SphereOctreeQuery, Sphere>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Octree", "const BoundingBox& get_worldBoundingBox() const",
        asFUNCTION(OctreeGetWorldBoundingBox), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Octree", "uint get_numLevels() const", asMETHOD(Octree, GetNumLevels),
        asCALL_THISCALL);
}

/// A line from each bone's node to its parent bone's node. Nothing for a null skeleton.
void DebugAddSkeleton(Skeleton* skeleton, const Color& color, bool depthTest, DebugRenderer* debug)
{
    if (skeleton)
        debug->AddSkeleton(*skeleton, color, depthTest);
}

}

void BindDebugRendererScriptApi(asIScriptEngine* engine)
{
    // asMETHODPR names the exact parameter list, which selects one overload of each engine method.
    engine->RegisterObjectMethod("DebugRenderer",
        "void AddLine(const Vector3&in, const Vector3&in, const Color&in, bool depthTest = true)",
        asMETHODPR(DebugRenderer, AddLine, (const Vector3&, const Vector3&, const Color&, bool), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugRenderer",
        "void AddTriangle(const Vector3&in, const Vector3&in, const Vector3&in, const Color&in, bool depthTest = "
        "true)",
        asMETHODPR(DebugRenderer, AddTriangle, (const Vector3&, const Vector3&, const Vector3&, const Color&, bool),
            void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugRenderer", "void AddNode(Node@+, float scale = 1.0, bool depthTest = true)",
        asMETHOD(DebugRenderer, AddNode), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugRenderer",
        "void AddBoundingBox(const BoundingBox&in, const Color&in, bool depthTest = true)",
        asMETHODPR(DebugRenderer, AddBoundingBox, (const BoundingBox&, const Color&, bool), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugRenderer",
        "void AddFrustum(const Frustum&in, const Color&in, bool depthTest = true)", asMETHOD(DebugRenderer, AddFrustum),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugRenderer",
        "void AddPolyhedron(const Polyhedron&in, const Color&in, bool depthTest = true)",
        asMETHOD(DebugRenderer, AddPolyhedron), asCALL_THISCALL);
    engine->RegisterObjectMethod("DebugRenderer",
        "void AddSphere(const Sphere&in, const Color&in, bool depthTest = true)", asMETHOD(DebugRenderer, AddSphere),
        asCALL_THISCALL);
    // Bound through a wrapper, so scripts pass a skeleton handle while the engine method takes a
    // reference.
    engine->RegisterObjectMethod("DebugRenderer", "void AddSkeleton(Skeleton@+, const Color&in, bool depthTest = true)",
        asFUNCTION(DebugAddSkeleton), asCALL_CDECL_OBJLAST);
}

void BindOctreeScriptApi(asIScriptEngine* engine)
{
    // Ray query results come first, since the octree's raycast declarations use that type and its
    // enum.
    RegisterRayQueryResult(engine);
    RegisterOctree(engine);
}

}
