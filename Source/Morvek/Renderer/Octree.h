// The scene's loose octree of drawables and its queries.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Renderer/FrameInfo.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Scene/Component.h>

namespace Morvek
{

class Drawable;
class Octree;
struct WorkItem;

static constexpr unsigned NUM_OCTANTS = 8;
static constexpr unsigned ROOT_INDEX = 0xffffffff;
/// The root cell and depth of a new octree.
static constexpr float DEFAULT_OCTREE_SIZE = 1000.0f;
static constexpr int DEFAULT_OCTREE_LEVELS = 8;
/// The deepest tree an octree builds, whatever a scene file asks for: at 16 levels the smallest cell is 1/65536 of
/// the root, finer than any real scene needs, and the tree's destruction and walks recurse once per level, so a
/// bound here is also the bound on their stack depth.
static constexpr unsigned MAX_OCTREE_LEVELS = 16;

/// A piece of a query's walk over an octree, so that several threads can walk one tree: an octant the query has
/// tested already, with either its whole subtree or only the drawables stored in it.
struct OctreeQueryPart
{
    const Octant* octant_;
    /// Drawables the part may find at most: the subtree's, or the octant's own.
    unsigned numDrawables_;
    /// The octant lies wholly inside the query's shape.
    bool inside_;
    /// The children's subtrees too, else only the octant's own drawables.
    bool subtree_;
};

/// A cell of the octree. Its loose culling box is the cell grown by half its size on every side, so that a
/// drawable may stay in a small octant while it crosses the cell border. Children are made on demand and
/// deleted as soon as their subtree holds no drawable.
class Octant
{
public:
    Octant(const BoundingBox& box, unsigned level, Octant* parent, Octree* root, unsigned index = ROOT_INDEX);
    /// Moves any drawables still stored into the root, queued for reinsertion, then deletes the children.
    virtual ~Octant();
    Octant(const Octant&) = delete;
    Octant& operator=(const Octant&) = delete;

    /// The child at an index (bit 0: +x half, bit 1: +y, bit 2: +z), created when missing.
    Octant* ChildAt(unsigned index);
    void DropChild(unsigned index);
    /// Hand an emptied child back to the octree's pool of unused octants.
    void RecycleChild(unsigned index);
    void StoreDrawable(Drawable* drawable);
    /// Remove a drawable; octants left empty are deleted up to the first that still holds drawables.
    void UnstoreDrawable(Drawable* drawable, bool resetOctant);
    /// Whether a drawable of this box must stay here rather than go to a child.
    bool KeepsDrawable(const BoundingBox& box) const;

    const BoundingBox& GetWorldBoundingBox() const { return worldBoundingBox_; }
    const BoundingBox& GetCullingBox() const { return cullingBox_; }
    unsigned GetLevel() const { return level_; }
    Octant* GetParent() const { return parent_; }
    Octree* GetRoot() const { return root_; }
    Octant* GetChild(unsigned index) const { return children_[index]; }
    unsigned GetNumDrawables() const { return numDrawables_; }
    const PODVector<Drawable*>& GetDrawables() const { return drawables_; }

protected:
    void SetCell(const BoundingBox& box);
    /// Delete the children, moving their drawables into the root.
    void DeleteChildren();
    /// Test the octant against the query: false when it lies outside; sets inside when it lies wholly inside.
    bool EnterQuery(OctreeQuery& query, bool& inside) const;
    void GetDrawablesInternal(OctreeQuery& query, bool inside) const;
    /// Drawables matching the ray query's kinds and masks in octants the ray reaches before its maximum.
    void GetDrawablesInternal(const RayOctreeQuery& query, PODVector<Drawable*>& result) const;
    /// Take the place of a child: a new cell, level, parent and index, holding nothing.
    void Reset(const BoundingBox& box, unsigned level, Octant* parent, unsigned index);
    /// Forget every drawable of the subtree and the root, for the octree's destruction.
    void DetachDrawables();
    /// Test this octant with the query and add the parts of its walk, opening subtrees of more drawables than the
    /// limit.
    void SplitQueryInternal(OctreeQuery& query, bool inside, unsigned maxDrawables,
        PODVector<OctreeQueryPart>& parts) const;
    /// The cells the debug renderer can see, recursively.
    void DrawOctantDebug(DebugRenderer* debug, bool depthTest) const;

    BoundingBox worldBoundingBox_;
    BoundingBox cullingBox_;
    PODVector<Drawable*> drawables_;
    Octant* children_[NUM_OCTANTS] = {};
    Vector3 center_;
    Vector3 halfSize_;
    unsigned level_;
    unsigned numDrawables_ = 0;
    Octant* parent_;
    Octree* root_;
    unsigned index_;

    friend class Octree;
};

/// The scene component holding its drawables in a loose octree. Drawables queue themselves when they move;
/// Update lets the queued ones update in parallel and then reinserts them. Headless (no graphics device) it
/// updates itself on "RenderUpdate".
class Octree : public Component, public Octant
{
    MORVEK_OBJECT(Octree, Component);

public:
    explicit Octree(Context* context);
    ~Octree() override;
    static void RegisterObject(Context* context);

    void OnSetAttribute(const AttributeInfo& attr, const Variant& src) override;
    /// The cells in grey where the debug renderer can see them.
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;

    /// Resize the root cell; every drawable is requeued. 0 levels are taken as 1 and more than MAX_OCTREE_LEVELS as
    /// that maximum. A box that is not finite or is empty cannot be subdivided: the root keeps its previous box.
    void SetSize(const BoundingBox& box, unsigned numLevels);
    /// Update the queued drawables (in work items) and reinsert them.
    void Update(const FrameInfo& frame);
    /// Store a drawable without a node in the root.
    void AddManualDrawable(Drawable* drawable);
    void RemoveManualDrawable(Drawable* drawable);
    /// Queue a drawable for the next update; safe from worker threads during the scene's threaded update.
    void QueueUpdate(Drawable* drawable);
    void CancelDrawableUpdate(Drawable* drawable);
    /// Move a drawable into the octant that fits its world box.
    void PlaceDrawable(Drawable* drawable);

    /// Drawables passing the query, in tree order.
    void GetDrawables(OctreeQuery& query) const;
    /// The drawables stored in the root octant itself.
    using Octant::GetDrawables;
    /// Cut the walk of a query into parts in tree order, testing octants with the query on the calling thread:
    /// the parts' results, appended in order, are what GetDrawables finds. Subtrees of more drawables than the limit
    /// are opened into their octant's own drawables and their children's parts.
    void SplitQuery(OctreeQuery& query, unsigned maxDrawables, PODVector<OctreeQueryPart>& parts) const;
    /// Append what one part of a walk finds to the query's result. Parts of one walk may run on different threads,
    /// each with its own query.
    static void QueryPart(OctreeQuery& query, const OctreeQueryPart& part);
    /// Every hit before the maximum distance, nearest first. A ray without a finite, non-zero direction hits
    /// nothing.
    void Raycast(RayOctreeQuery& query) const;
    /// Only the nearest hit.
    void RaycastSingle(RayOctreeQuery& query) const;

    unsigned GetNumLevels() const { return numLevels_; }
    unsigned GetNumPendingUpdates() const { return drawableUpdates_.Size(); }
    /// Zones stored anywhere in the tree.
    unsigned GetNumZones() const { return numZones_; }

private:
    /// An octant for a new child, from the pool of emptied ones when it has any: drawables moving between
    /// cells every frame then allocate neither octants nor their drawable lists.
    Octant* AcquireOctant(const BoundingBox& box, unsigned level, Octant* parent, unsigned index);
    void HandleRenderUpdate(StringHash eventType, VariantMap& eventData);
    /// The candidates of a ray query; false for a ray that cannot hit anything.
    bool CollectRayCandidates(const RayOctreeQuery& query, PODVector<Drawable*>& candidates) const;
    static void UpdateDrawablesWork(const WorkItem* item, unsigned threadIndex);
    static void RaycastDrawablesWork(const WorkItem* item, unsigned threadIndex);

    PODVector<Drawable*> drawableUpdates_;
    /// Emptied octants kept for reuse, with their drawable lists' capacity.
    PODVector<Octant*> octantPool_;
    Mutex octreeMutex_;
    /// The running triangle-level ray query and its per-thread results (index 0 is the main thread).
    mutable const RayOctreeQuery* rayQuery_ = nullptr;
    mutable PODVector<Drawable*> rayQueryDrawables_;
    mutable Vector<PODVector<RayQueryResult>> rayQueryResults_;
    unsigned numLevels_ = DEFAULT_OCTREE_LEVELS;
    unsigned numZones_ = 0;
    Vector3 boxMinAttr_ = Vector3(-DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE);
    Vector3 boxMaxAttr_ = Vector3(DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE);
    int numLevelsAttr_ = DEFAULT_OCTREE_LEVELS;

    friend class Octant;
};

}
