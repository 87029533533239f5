/*
 * Keeps drawables in a loose octree: each cell's culling box reaches half a cell past its edges,
 * and a drawable sits in the deepest cell along its box's centre path that can still hold the
 * whole box. Drawables queue themselves with QueueUpdate. Update runs their own updates on the
 * work queue, sends a scene event, then moves each one with PlaceDrawable. StoreDrawable and
 * UnstoreDrawable keep a per-subtree drawable count, and octants that empty go into octantPool_
 * for AcquireOctant to reuse. Volume queries walk the culling boxes, either whole or cut by
 * SplitQuery into parts; ray queries gather candidates, then test them serially or in work items.
 */
#include <Morvek/Renderer/Octree.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Prefetch.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/Sort.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Scene/Scene.h>

#include <cmath>

namespace Morvek
{

// Triangle-level ray queries go to work items only from this many candidates, this many per item.
static constexpr unsigned RAYCAST_MIN_THREADED_DRAWABLES = 8;
// With 10 candidates Raycast makes items of 4, 4 and 2; with fewer than 8 it tests them all on the
// calling thread.
static constexpr unsigned RAYCAST_DRAWABLES_PER_ITEM = 4;

static const Color OCTANT_DEBUG_COLOR(0.25f, 0.25f, 0.25f, 1.0f);

/// Ask for the cache lines of the children a walk enters next: octants lie scattered in memory, and a walk that
/// waits for each in turn spends much of its time waiting.
static inline void PrefetchChildren(Octant* const* children)
{
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
    {
        // Children exist only once ChildAt has created them, so most slots are null.
        if (children[i])
            PrefetchObject(children[i]);
    }
}

// SetCell derives the centre, half size and loose culling box that placement and queries read; the
// Octree passes itself as root.
Octant::Octant(const BoundingBox& box, unsigned level, Octant* parent, Octree* root, unsigned index) :
    level_(level),
    parent_(parent),
    root_(root),
    index_(index)
{
    SetCell(box);
}

Octant::~Octant()
{
    // A null root_ means the tree is being torn down (DetachDrawables and the Octree destructor
    // clear it), so nothing is moved or queued.
    if (root_)
    {
        // Drawables still here go to the root and are placed again at the next update.
        for (Drawable* drawable : drawables_)
        {
            drawable->octant_ = root_;
            root_->drawables_.Push(drawable);
            root_->QueueUpdate(drawable);
        }
        drawables_.Clear();
        numDrawables_ = 0;
    }
    // Deleting a child runs this same destructor, so the whole subtree goes depth first.
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
        DropChild(i);
}

// The culling box grows by half the cell size on each side. Example: a cell from -8 to 8 has
// halfSize_ 8 and a culling box from -16 to 16.
void Octant::SetCell(const BoundingBox& box)
{
    worldBoundingBox_ = box;
    center_ = box.Center();
    halfSize_ = 0.5f * box.Size();
    cullingBox_ = BoundingBox(worldBoundingBox_.min - halfSize_, worldBoundingBox_.max + halfSize_);
}

// Bit 0 picks the upper x half, bit 1 the upper y half and bit 2 the upper z half. Example: index
// 5 is upper x, lower y, upper z. Children are made only on first use.
Octant* Octant::ChildAt(unsigned index)
{
    if (children_[index])
        return children_[index];

    Vector3 newMin = worldBoundingBox_.min;
    Vector3 newMax = worldBoundingBox_.max;
    if (index & 1)
        newMin.x = center_.x;
    else
        newMax.x = center_.x;
    if (index & 2)
        newMin.y = center_.y;
    else
        newMax.y = center_.y;
    if (index & 4)
        newMin.z = center_.z;
    else
        newMax.z = center_.z;
    children_[index] = root_->AcquireOctant(BoundingBox(newMin, newMax), level_ + 1, this, index);
    return children_[index];
}

// Deleting null does nothing, so empty slots are fine.
void Octant::DropChild(unsigned index)
{
    delete children_[index];
    children_[index] = nullptr;
}

// The slot must hold a child. Its children are deleted, not pooled, and its root_ is kept, so
// Reset can reuse it in the same tree.
void Octant::RecycleChild(unsigned index)
{
    Octant* child = children_[index];
    children_[index] = nullptr;
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
        child->DropChild(i);
    child->parent_ = nullptr;
    root_->octantPool_.Push(child);
}

// Called only on pooled octants, whose children and drawables are already gone; root_ stays as it
// was.
void Octant::Reset(const BoundingBox& box, unsigned level, Octant* parent, unsigned index)
{
    SetCell(box);
    level_ = level;
    parent_ = parent;
    index_ = index;
    numDrawables_ = 0;
}

void Octant::DeleteChildren()
{
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
        DropChild(i);
}

// Every ancestor up to the root is counted as well, so numDrawables_ is the total of the whole
// subtree.
void Octant::StoreDrawable(Drawable* drawable)
{
    drawable->octant_ = this;
    drawables_.Push(drawable);
    if (drawable->GetDrawableFlags() & DRAWABLE_ZONE)
        ++root_->numZones_;
    for (Octant* octant = this; octant; octant = octant->parent_)
        ++octant->numDrawables_;
}

// A drawable not listed here is ignored. resetOctant is false when PlaceDrawable has already
// stored it elsewhere.
void Octant::UnstoreDrawable(Drawable* drawable, bool resetOctant)
{
    const unsigned position = drawables_.IndexOf(drawable);
    if (position == drawables_.Size())
        return;
    drawables_.Erase(position);
    if (drawable->GetDrawableFlags() & DRAWABLE_ZONE)
        --root_->numZones_;
    if (resetOctant)
        drawable->octant_ = nullptr;

    // Emptied octants go, walking up to the first one that still holds drawables. An emptied octant's
    // children have gone before it, so it goes back to the pool whole.
    Octant* octant = this;
    // Every ancestor's count drops by one. The root has no parent, so it is never recycled.
    // Example: a drawable alone in a level-3 cell empties that cell, and then its level-2 parent
    // if nothing else lies below it.
    while (octant)
    {
        Octant* parent = octant->parent_;
        if (--octant->numDrawables_ == 0 && parent)
            parent->RecycleChild(octant->index_);
        octant = parent;
    }
}

// True means the drawable stays here. False means it fits within the culling box of the child its
// centre selects.
bool Octant::KeepsDrawable(const BoundingBox& box) const
{
    // Octants at level numLevels_ or deeper never hand drawables down.
    if (level_ >= root_->GetNumLevels())
        return true;
    const Vector3 boxSize = box.Size();
    if (boxSize.x >= halfSize_.x || boxSize.y >= halfSize_.y || boxSize.z >= halfSize_.z)
        return true;
    // Reaching into the outer quarter of the loose area on any side: a child's loose box would not hold it.
    const Vector3 quarter = 0.5f * halfSize_;
    // Example: for a cell from 0 to 16, halfSize_ is 8 and quarter is 4. The upper child's culling
    // box reaches to 20, so a box from 13 to 16 can descend, while one reaching 20 stays.
    if (box.min.x <= worldBoundingBox_.min.x - quarter.x || box.max.x >= worldBoundingBox_.max.x + quarter.x ||
        box.min.y <= worldBoundingBox_.min.y - quarter.y || box.max.y >= worldBoundingBox_.max.y + quarter.y ||
        box.min.z <= worldBoundingBox_.min.z - quarter.z || box.max.z >= worldBoundingBox_.max.z + quarter.z)
        return true;
    return false;
}

// False skips this octant and its whole subtree. Once a culling box tests INSIDE, inside is true
// for every descendant, since it is passed down by value.
bool Octant::EnterQuery(OctreeQuery& query, bool& inside) const
{
    // The root holds everything, including what lies outside its box.
    if (this == root_)
        return true;
    const Intersection result = query.TestOctant(cullingBox_, inside);
    if (result == INSIDE)
        inside = true;
    return result != OUTSIDE;
}

// Own drawables are tested before the children, while the prefetched child lines load.
void Octant::GetDrawablesInternal(OctreeQuery& query, bool inside) const
{
    if (!EnterQuery(query, inside))
        return;
    PrefetchChildren(children_);
    if (drawables_.Size())
    {
        Drawable** start = const_cast<Drawable**>(drawables_.Buffer());
        query.TestDrawables(start, start + drawables_.Size(), inside);
    }
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
    {
        if (children_[i])
            children_[i]->GetDrawablesInternal(query, inside);
    }
}

// A subtree becomes one part when it holds at most maxDrawables or has no children. Otherwise its
// own drawables form a part that excludes the subtree, and the children are split in turn.
// Example: with a limit of 100, a cell holding 250 below it and 10 itself gives a 10-drawable part
// and recurses.
void Octant::SplitQueryInternal(OctreeQuery& query, bool inside, unsigned maxDrawables,
    PODVector<OctreeQueryPart>& parts) const
{
    if (!EnterQuery(query, inside))
        return;
    bool hasChildren = false;
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
        hasChildren = hasChildren || children_[i];
    // The count of a subtree part is numDrawables_, which includes every descendant.
    if (numDrawables_ <= maxDrawables || !hasChildren)
    {
        parts.Push(OctreeQueryPart{this, numDrawables_, inside, true});
        return;
    }
    if (drawables_.Size())
        parts.Push(OctreeQueryPart{this, drawables_.Size(), inside, false});
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
    {
        if (children_[i])
            children_[i]->SplitQueryInternal(query, inside, maxDrawables, parts);
    }
}

// Unlike volume queries, the root's loose box is tested too. A subtree is skipped when its hit
// distance is not below maxDistance_.
void Octant::GetDrawablesInternal(const RayOctreeQuery& query, PODVector<Drawable*>& result) const
{
    if (query.ray_.HitDistance(cullingBox_) >= query.maxDistance_)
        return;
    for (Drawable* drawable : drawables_)
    {
        // A drawable is a candidate only when it shares at least one flag bit and one view-mask
        // bit with the query.
        if ((drawable->GetDrawableFlags() & query.drawableFlags_) && (drawable->GetViewMask() & query.viewMask_))
            result.Push(drawable);
    }
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
    {
        if (children_[i])
            children_[i]->GetDrawablesInternal(query, result);
    }
}

// Clears root_ in every octant of the tree, the Octree included, so later destructors move or
// queue nothing.
void Octant::DetachDrawables()
{
    for (Drawable* drawable : drawables_)
        drawable->octant_ = nullptr;
    drawables_.Clear();
    numDrawables_ = 0;
    root_ = nullptr;
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
    {
        if (children_[i])
            children_[i]->DetachDrawables();
    }
}

void Octant::DrawOctantDebug(DebugRenderer* debug, bool depthTest) const
{
    // Cells outside the debug renderer's camera frustum are skipped with all their children, which lie inside.
    if (!debug->IsInside(worldBoundingBox_))
        return;
    debug->AddBoundingBox(worldBoundingBox_, OCTANT_DEBUG_COLOR, depthTest);
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
    {
        if (children_[i])
            children_[i]->DrawOctantDebug(debug, depthTest);
    }
}

// DEFAULT_OCTREE_SIZE is a half extent; the box runs from its negative to its positive on each
// axis.
static BoundingBox DefaultOctreeBox()
{
    return BoundingBox(Vector3(-DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE),
        Vector3(DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE));
}

// The Octree is both the component and the level-0 octant, and is its own root.
Octree::Octree(Context* context) : Component(context), Octant(DefaultOctreeBox(), 0, nullptr, this)
{
    const WorkQueue* queue = GetSubsystem<WorkQueue>();
    // One result list for each thread index the work queue hands to RaycastDrawablesWork; Raycast
    // resizes it again before use.
    rayQueryResults_.Resize((queue ? queue->GetNumThreads() : 0) + 1);
    // Without a graphics device nobody drives the update; follow the frame instead.
    if (!context->GetSubsystem(StringHash("Graphics")))
        SubscribeToEvent(E_RENDERUPDATE, MORVEK_HANDLER(Octree, HandleRenderUpdate));
}

// Octant children are deleted later, by the base Octant destructor, once root_ is already null.
Octree::~Octree()
{
    // Drawables are detached first and octants lose their root, so that their destructors requeue nothing.
    for (Drawable* drawable : drawableUpdates_)
        drawable->updateQueued_ = false;
    drawableUpdates_.Clear();
    DetachDrawables();
    for (Octant* octant : octantPool_)
    {
        octant->root_ = nullptr;
        delete octant;
    }
}

// The pool is used last in, first out; it grows only through RecycleChild.
Octant* Octree::AcquireOctant(const BoundingBox& box, unsigned level, Octant* parent, unsigned index)
{
    if (octantPool_.Empty())
        return new Octant(box, level, parent, this, index);
    Octant* octant = octantPool_.Back();
    octantPool_.Pop();
    octant->Reset(box, level, parent, index);
    return octant;
}

void Octree::RegisterObject(Context* context)
{
    context->RegisterFactory<Octree>("Subsystem");
    MORVEK_ATTRIBUTE("Bounding Box Min", Vector3, boxMinAttr_,
        Vector3(-DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE, -DEFAULT_OCTREE_SIZE), AM_DEFAULT);
    MORVEK_ATTRIBUTE("Bounding Box Max", Vector3, boxMaxAttr_,
        Vector3(DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE, DEFAULT_OCTREE_SIZE), AM_DEFAULT);
    MORVEK_ATTRIBUTE("Number of Levels", int, numLevelsAttr_, DEFAULT_OCTREE_LEVELS, AM_DEFAULT);
}

void Octree::OnSetAttribute(const AttributeInfo& attr, const Variant& src)
{
    Component::OnSetAttribute(attr, src);
    // Any of the three resizes the tree. The box attributes keep what was given even when the tree refuses it: the
    // two corners arrive one at a time, and a new minimum may lie beyond the old maximum until the new maximum
    // comes. The level count holds what the tree takes.
    SetSize(BoundingBox(boxMinAttr_, boxMaxAttr_), numLevelsAttr_ > 0 ? (unsigned)numLevelsAttr_ : 0);
    // Only values above MAX_OCTREE_LEVELS are written back. A value of 0 or below reaches SetSize
    // as 0, which gives one level, while the attribute keeps it.
    if (numLevelsAttr_ > (int)MAX_OCTREE_LEVELS)
        numLevelsAttr_ = (int)MAX_OCTREE_LEVELS;
}

void Octree::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    if (debug)
        DrawOctantDebug(debug, depthTest);
}

static bool IsFinite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Deleting the children runs their destructors, which move every drawable below them into the
// root's list and queue it for placement.
void Octree::SetSize(const BoundingBox& box, unsigned numLevels)
{
    DeleteChildren();
    // A box of infinities or NaN never lets a drawable stop descending, and an empty or inverted one has no inside
    // to divide: keep the previous one. Its size must be finite too, or the halves of the cells are not.
    const bool subdividable = box.defined && IsFinite(box.min) && IsFinite(box.max) && IsFinite(box.max - box.min) &&
        box.min.x < box.max.x && box.min.y < box.max.y && box.min.z < box.max.z;
    if (subdividable)
        SetCell(box);
    // Moved drawables were pushed without counting, so the root's count is set again from its own
    // list.
    numDrawables_ = drawables_.Size();
    // Clamped to 1..MAX_OCTREE_LEVELS; 0 and 1 both give 1.
    numLevels_ = numLevels > 1 ? (numLevels < MAX_OCTREE_LEVELS ? numLevels : MAX_OCTREE_LEVELS) : 1;
}

// The order is fixed. Drawable updates run first, inside the scene's threaded update, so
// QueueUpdate takes the mutex. Then the event is sent. Then drawables are placed from the final
// boxes.
void Octree::Update(const FrameInfo& frame)
{
    Scene* scene = GetScene();
    if (drawableUpdates_.Size())
    {
        if (scene)
            scene->BeginThreadedUpdate();
        CompleteInSlices(GetSubsystem<WorkQueue>(), drawableUpdates_.Buffer(), drawableUpdates_.Size(),
            UpdateDrawablesWork, const_cast<FrameInfo*>(&frame));
        if (scene)
            scene->EndThreadedUpdate();
    }

    if (scene)
    {
        using namespace SceneDrawableUpdateFinished;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_SCENE] = scene;
        eventData[P_TIMESTEP] = frame.timeStep;
        scene->SendEvent(E_SCENEDRAWABLEUPDATEFINISHED, eventData);
    }

    // Handlers above may have queued more; the list may grow while it is walked.
    for (unsigned i = 0; i < drawableUpdates_.Size(); ++i)
    {
        Drawable* drawable = drawableUpdates_[i];
        drawable->updateQueued_ = false;
        Octant* octant = drawable->GetOctant();
        // Drawables that were removed, or moved into another octree since they were queued, are
        // dropped.
        if (!octant || octant->GetRoot() != this)
            continue;
        const BoundingBox& box = drawable->GetWorldBoundingBox();
        // An occludee still wholly inside its current loose box, and still kept there, needs no
        // move.
        if (drawable->IsOccludee() && octant->GetCullingBox().IsInside(box) == INSIDE && octant->KeepsDrawable(box))
            continue;
        PlaceDrawable(drawable);
    }
    drawableUpdates_.Clear();
}

// aux_ carries the FrameInfo given to Update; null entries are passed over.
void Octree::UpdateDrawablesWork(const WorkItem* item, unsigned /*threadIndex*/)
{
    const FrameInfo& frame = *static_cast<const FrameInfo*>(item->aux_);
    Drawable** start = static_cast<Drawable**>(item->start_);
    Drawable** end = static_cast<Drawable**>(item->end_);
    for (Drawable** it = start; it != end; ++it)
    {
        if (*it)
            (*it)->Update(frame);
    }
}

// The drawable goes straight into the root's own list, with no descent, and is not queued.
void Octree::AddManualDrawable(Drawable* drawable)
{
    if (drawable && !drawable->GetOctant())
        StoreDrawable(drawable);
}

// Only drawables held by this tree are removed, and their octant pointer is cleared.
void Octree::RemoveManualDrawable(Drawable* drawable)
{
    if (!drawable)
        return;
    Octant* octant = drawable->GetOctant();
    if (octant && octant->GetRoot() == this)
        octant->UnstoreDrawable(drawable, true);
}

// Nothing here rejects a drawable that is already queued.
void Octree::QueueUpdate(Drawable* drawable)
{
    Scene* scene = GetScene();
    if (scene && scene->IsThreadedUpdate())
    {
        MutexLock lock(octreeMutex_);
        drawableUpdates_.Push(drawable);
    }
    else
        drawableUpdates_.Push(drawable);
    drawable->updateQueued_ = true;
}

void Octree::CancelDrawableUpdate(Drawable* drawable)
{
    drawableUpdates_.Remove(drawable);
    drawable->updateQueued_ = false;
}

// Non-occludees, and boxes not wholly inside the root's loose box, stay at the root.
void Octree::PlaceDrawable(Drawable* drawable)
{
    const BoundingBox& box = drawable->GetWorldBoundingBox();
    Octant* octant = this;
    for (;;)
    {
        if (octant == this && (!drawable->IsOccludee() || cullingBox_.IsInside(box) != INSIDE))
            break;
        if (octant->KeepsDrawable(box))
            break;
        const Vector3 center = box.Center();
        const Vector3& octantCenter = octant->center_;
        const unsigned x = center.x < octantCenter.x ? 0 : 1;
        const unsigned y = center.y < octantCenter.y ? 0 : 2;
        const unsigned z = center.z < octantCenter.z ? 0 : 4;
        // Example: a box centred at (3, -2, 5) in a cell centred at the origin gives 1 + 0 + 4, so
        // child 5.
        octant = octant->ChildAt(x + y + z);
    }

    // An unmoved drawable returns here, which also leaves any cells created on the way down empty
    // until later recycling.
    Octant* oldOctant = drawable->GetOctant();
    if (octant == oldOctant)
        return;
    // Store first, so that removing from the old octant cannot delete the branch the new one hangs on.
    octant->StoreDrawable(drawable);
    if (oldOctant)
        oldOctant->UnstoreDrawable(drawable, false);
}

void Octree::GetDrawables(OctreeQuery& query) const
{
    query.result_.Clear();
    GetDrawablesInternal(query, false);
}

void Octree::SplitQuery(OctreeQuery& query, unsigned maxDrawables, PODVector<OctreeQueryPart>& parts) const
{
    parts.Clear();
    SplitQueryInternal(query, false, maxDrawables, parts);
}

// The part's own octant is not tested again; SplitQuery already did that and recorded inside_.
void Octree::QueryPart(OctreeQuery& query, const OctreeQueryPart& part)
{
    const Octant* octant = part.octant_;
    if (part.subtree_)
        PrefetchChildren(octant->children_);
    if (octant->drawables_.Size())
    {
        Drawable** start = const_cast<Drawable**>(octant->drawables_.Buffer());
        query.TestDrawables(start, start + octant->drawables_.Size(), part.inside_);
    }
    if (!part.subtree_)
        return;
    for (unsigned i = 0; i < NUM_OCTANTS; ++i)
    {
        if (octant->children_[i])
            octant->children_[i]->GetDrawablesInternal(query, part.inside_);
    }
}

// False leaves candidates empty. An infinite maxDistance_ is allowed; only NaN is refused.
bool Octree::CollectRayCandidates(const RayOctreeQuery& query, PODVector<Drawable*>& candidates) const
{
    candidates.Clear();
    // A zero or non-finite direction gives no distances to sort by.
    const Vector3& direction = query.ray_.direction;
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(direction.z) ||
        direction == Vector3::ZERO || !std::isfinite(query.ray_.origin.x) || !std::isfinite(query.ray_.origin.y) ||
        !std::isfinite(query.ray_.origin.z) || std::isnan(query.maxDistance_))
        return false;
    GetDrawablesInternal(query, candidates);
    return true;
}

// rayQuery_ and the per-thread lists are members, so the work items read them through aux_, and
// Complete must finish before they are reset.
void Octree::Raycast(RayOctreeQuery& query) const
{
    query.result_.Clear();
    if (!CollectRayCandidates(query, rayQueryDrawables_))
        return;

    WorkQueue* queue = GetSubsystem<WorkQueue>();
    const unsigned numCandidates = rayQueryDrawables_.Size();
    // Work items are used only when worker threads exist, the query is at triangle level and there
    // are at least 8 candidates.
    if (queue && queue->GetNumThreads() && query.level_ == RAY_TRIANGLE &&
        numCandidates >= RAYCAST_MIN_THREADED_DRAWABLES)
    {
        rayQuery_ = &query;
        rayQueryResults_.Resize(queue->GetNumThreads() + 1);
        for (PODVector<RayQueryResult>& results : rayQueryResults_)
            results.Clear();
        Drawable** start = rayQueryDrawables_.Buffer();
        Drawable** end = start + numCandidates;
        while (start < end)
        {
            Drawable** itemEnd =
                end - start > (ptrdiff_t)RAYCAST_DRAWABLES_PER_ITEM ? start + RAYCAST_DRAWABLES_PER_ITEM : end;
            SharedPtr<WorkItem> item = queue->GetFreeItem();
            item->priority_ = M_MAX_UNSIGNED;
            item->workFunction_ = RaycastDrawablesWork;
            item->aux_ = const_cast<Octree*>(this);
            item->start_ = start;
            item->end_ = itemEnd;
            queue->AddWorkItem(item);
            start = itemEnd;
        }
        // The items use priority M_MAX_UNSIGNED, so completing that priority waits for all of
        // them.
        queue->Complete(M_MAX_UNSIGNED);
        for (const PODVector<RayQueryResult>& results : rayQueryResults_)
            query.result_.Push(results);
        rayQuery_ = nullptr;
    }
    else
    {
        for (Drawable* drawable : rayQueryDrawables_)
            drawable->ProcessRayQuery(query, query.result_);
    }

    Sort(query.result_.Begin(), query.result_.End(),
        [](const RayQueryResult& lhs, const RayQueryResult& rhs) { return lhs.distance_ < rhs.distance_; });
}

// Each thread appends only to its own list, picked by threadIndex; the lists are merged after
// Complete.
void Octree::RaycastDrawablesWork(const WorkItem* item, unsigned threadIndex)
{
    Octree* octree = static_cast<Octree*>(item->aux_);
    const RayOctreeQuery& query = *octree->rayQuery_;
    PODVector<RayQueryResult>& results = octree->rayQueryResults_[threadIndex];
    Drawable** start = static_cast<Drawable**>(item->start_);
    Drawable** end = static_cast<Drawable**>(item->end_);
    for (Drawable** it = start; it != end; ++it)
        (*it)->ProcessRayQuery(query, results);
}

// Each candidate's sort value is overwritten with its box hit distance.
void Octree::RaycastSingle(RayOctreeQuery& query) const
{
    query.result_.Clear();
    if (!CollectRayCandidates(query, rayQueryDrawables_))
        return;

    // Nearest boxes first; stop once a box lies beyond the nearest hit found.
    for (Drawable* drawable : rayQueryDrawables_)
        drawable->SetSortValue(query.ray_.HitDistance(drawable->GetWorldBoundingBox()));
    Sort(rayQueryDrawables_.Begin(), rayQueryDrawables_.End(), CompareDrawables);

    float closest = M_INFINITY;
    for (Drawable* drawable : rayQueryDrawables_)
    {
        const float limit = closest < query.maxDistance_ ? closest : query.maxDistance_;
        // Written as a negation, so a NaN sort value also ends the loop. Example: after a hit at
        // 5, a box first hit at 7 stops the search.
        if (!(drawable->GetSortValue() < limit))
            break;
        const unsigned oldSize = query.result_.Size();
        drawable->ProcessRayQuery(query, query.result_);
        // Only the last appended result is compared with the nearest so far.
        if (query.result_.Size() > oldSize && query.result_.Back().distance_ < closest)
            closest = query.result_.Back().distance_;
    }

    if (query.result_.Size() > 1)
    {
        Sort(query.result_.Begin(), query.result_.End(),
            [](const RayQueryResult& lhs, const RayQueryResult& rhs) { return lhs.distance_ < rhs.distance_; });
        query.result_.Resize(1);
    }
}

// Builds a frame with no camera, a zero view size, frame number 0 without Time, and time step 0
// when the event's value is not a float.
void Octree::HandleRenderUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    Scene* scene = GetScene();
    if (!scene || !scene->IsUpdateEnabled())
        return;
    FrameInfo frame;
    const Time* time = GetSubsystem<Time>();
    frame.frameNumber = time ? time->GetFrameNumber() : 0;
    const Variant& timeStep = eventData[RenderUpdate::P_TIMESTEP];
    frame.timeStep = timeStep.GetType() == VAR_FLOAT ? timeStep.GetFloat() : 0.0f;
    frame.camera = nullptr;
    frame.viewSize = IntVector2::ZERO;
    Update(frame);
}

}
