/*
 * Collects one pass's batches for a frame and draws them in a chosen order. AddBatch sends
 * instanceable batches into groups keyed by zone, light queue, pass, material and geometry, and
 * all other batches into a flat list; a static batch with several transforms is split into one
 * batch per transform. A Sort call then fills the pointer lists that Draw walks, with groups drawn
 * before single batches. Front-to-back sorting rewrites each sort key, using radix and counting
 * sorts over scratch arrays kept between frames. Clear starts the next frame and keeps the groups'
 * instance memory for reuse.
 */
#include <Morvek/Foundation/Sort.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/Renderer/BatchQueue.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/View.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Morvek
{

// Sizes the table to the smallest power of two, at least 16, that is at least twice maxKeys:
// maxKeys 20 tries 16, then 32, then takes 64, so mask_ becomes 63. Clear runs first, so the
// previous use's touched slots are reset while their indices are still valid. The table only
// grows, and a grown used_ is zeroed in full.
void FirstAppearanceNumbers::Begin(unsigned maxKeys)
{
    Clear();
    // At most half full, so that probes stay short.
    unsigned size = 16;
    while (size < maxKeys * 2)
        size <<= 1;
    if (used_.Size() < size)
    {
        keys_.Resize(size);
        numbers_.Resize(size);
        used_.Resize(size);
        std::memset(used_.Buffer(), 0, size);
        touched_.Reserve(size);
    }
    mask_ = size - 1;
}

// Resets only the slots listed in touched_, so the cost follows the number of keys seen rather
// than the table size.
void FirstAppearanceNumbers::Clear()
{
    for (unsigned slot : touched_)
        used_[slot] = 0;
    touched_.Clear();
    count_ = 0;
}

// A negative maxSortedInstances is clamped to 0. SortFrontToBack then scans every non-empty group
// for its nearest distance instead of sorting its instances.
void BatchQueue::Clear(int maxSortedInstances)
{
    batches_.Clear();
    sortedBatches_.Clear();
    sortedBatchGroups_.Clear();
    // The groups' instance lists go to the spares with their memory, for the next frame's groups.
    for (HashMap<BatchGroupKey, BatchGroup>::Iterator it = batchGroups_.Begin(); it != batchGroups_.End(); ++it)
    {
        // Only lists that own memory are kept; an empty-capacity list would save no allocation.
        if (it->second_.instances.Capacity())
        {
            spareInstances_.Push(PODVector<BatchInstance>());
            spareInstances_.Back().Swap(it->second_.instances);
        }
    }
    batchGroups_.Clear();
    maxSortedInstances_ = (unsigned)Max(maxSortedInstances, 0);
}

void BatchQueue::AddBatch(Batch& batch, Renderer* renderer, Technique* technique, bool allowInstancing,
    bool allowShadows, int minInstances)
{
    // The group key and the shader choice below use the renderer's default material in place of a
    // null one.
    if (!batch.material)
        batch.material = renderer->GetDefaultMaterial();

    // Only static geometry with an index buffer becomes instanceable; other geometry types keep
    // their own type.
    if (allowInstancing && batch.geometryType == GEOMETRY_STATIC && batch.geometry && batch.geometry->GetIndexBuffer())
        batch.geometryType = GEOMETRY_INSTANCED;

    if (batch.geometryType == GEOMETRY_INSTANCED)
    {
        const BatchGroupKey key(batch);
        HashMap<BatchGroupKey, BatchGroup>::Iterator it = batchGroups_.Find(key);
        if (it == batchGroups_.End())
        {
            // A new group draws with static shaders until it has enough instances.
            BatchGroup group(batch);
            group.geometryType = GEOMETRY_STATIC;
            renderer->ChooseBatchShaders(group, technique, allowShadows);
            group.ComputeSortKey();
            it = batchGroups_.Insert(key, group);
            // The spare list is swapped in and then cleared, so the group keeps its capacity
            // without allocating.
            if (!spareInstances_.Empty())
            {
                it->second_.instances.Swap(spareInstances_.Back());
                it->second_.instances.Clear();
                spareInstances_.Pop();
            }
        }
        BatchGroup& group = it->second_;
        const unsigned before = group.instances.Size();
        group.AddInstances(batch);
        // Crossing the threshold switches the group exactly once. For example, with minInstances
        // 3, a group at 2 that gains a batch with 2 transforms goes from before 2 < 3 to size 4 ≥
        // 3, so it becomes instanced with new shaders and a new key. Later additions start at 3 or
        // more and leave it unchanged.
        const unsigned threshold = (unsigned)Max(minInstances, 0);
        if (before < threshold && group.instances.Size() >= threshold)
        {
            group.geometryType = GEOMETRY_INSTANCED;
            renderer->ChooseBatchShaders(group, technique, allowShadows);
            group.ComputeSortKey();
        }
        return;
    }

    renderer->ChooseBatchShaders(batch, technique, allowShadows);
    batch.ComputeSortKey();
    // A batch with 3 transforms pushes 3 copies, each with one transform, pointing at
    // worldTransform, worldTransform + 1 and worldTransform + 2.
    if (batch.geometryType == GEOMETRY_STATIC && batch.numWorldTransforms > 1 && batch.worldTransform)
    {
        // Static geometry that cannot be instanced is drawn once per transform.
        Batch single(batch);
        single.numWorldTransforms = 1;
        for (unsigned i = 0; i < batch.numWorldTransforms; ++i)
        {
            single.worldTransform = batch.worldTransform + i;
            batches_.Push(single);
        }
    }
    else
        batches_.Push(batch);
}

// Single batches go farther first. Groups are listed in hash-map order without sorting, and their
// instances and distances are left as they are.
void BatchQueue::SortBackToFront()
{
    sortedBatches_.Resize(batches_.Size());
    for (unsigned i = 0; i < batches_.Size(); ++i)
        sortedBatches_[i] = &batches_[i];
    Sort(sortedBatches_.Begin(), sortedBatches_.End(), CompareBatchesBackToFront);

    sortedBatchGroups_.Resize(batchGroups_.Size());
    unsigned index = 0;
    for (HashMap<BatchGroupKey, BatchGroup>::Iterator it = batchGroups_.Begin(); it != batchGroups_.End(); ++it)
        sortedBatchGroups_[index++] = &it->second_;
}

void BatchQueue::SortFrontToBack()
{
    sortedBatches_.Resize(batches_.Size());
    for (unsigned i = 0; i < batches_.Size(); ++i)
        sortedBatches_[i] = &batches_[i];
    SortByStateAndDistance(sortedBatches_);

    for (HashMap<BatchGroupKey, BatchGroup>::Iterator it = batchGroups_.Begin(); it != batchGroups_.End(); ++it)
    {
        BatchGroup& group = it->second_;
        // A group of up to maxSortedInstances_ instances is sorted nearest first and takes its
        // first instance's distance. A larger group keeps its instance order and only takes the
        // nearest distance. An empty group keeps its previous distance.
        if (group.instances.Size() <= maxSortedInstances_)
        {
            // Through a lambda rather than the function's address, so that every comparison is inlined.
            Sort(group.instances.Begin(), group.instances.End(),
                [](const BatchInstance& lhs, const BatchInstance& rhs) {
                    return CompareInstancesFrontToBack(lhs, rhs);
                });
            if (!group.instances.Empty())
                group.distance = group.instances[0].distance;
        }
        else
        {
            // Because the scan starts at infinity and FloatLess(NaN, x) is false, a group whose
            // distances are all NaN ends at infinity.
            float nearest = M_INFINITY;
            for (const BatchInstance& instance : group.instances)
            {
                if (FloatLess(instance.distance, nearest))
                    nearest = instance.distance;
            }
            group.distance = nearest;
        }
    }

    sortedBatchGroups_.Resize(batchGroups_.Size());
    unsigned index = 0;
    for (HashMap<BatchGroupKey, BatchGroup>::Iterator it = batchGroups_.Begin(); it != batchGroups_.End(); ++it)
        sortedBatchGroups_[index++] = &it->second_;
    SortByStateAndDistance(sortedBatchGroups_);
}

namespace
{

/// A distance as an unsigned key in FloatLess's order: -0 and +0 alike, every NaN after +infinity.
inline std::uint32_t DistanceKey(float distance)
{
    if (std::isnan(distance))
        return 0xffffffffu;
    // Setting -0 to +0 gives both the same key. Without it, -0 would map to 0x7fffffff and sort
    // before +0's 0x80000000.
    if (distance == 0.0f)
        distance = 0.0f;
    std::uint32_t bits;
    std::memcpy(&bits, &distance, sizeof bits);
    // Negative bit patterns are inverted, so a larger magnitude gives a smaller key. Non-negative
    // patterns get the top bit set, which puts them above every negative.
    return (bits & 0x80000000u) ? ~bits : bits | 0x80000000u;
}

/// Stable radix sort of values by their upper 32 bits, a byte per pass, skipping bytes that every value shares.
/// The result ends in data; scratch holds as many values.
void RadixSortByUpperWord(std::uint64_t* data, std::uint64_t* scratch, unsigned count)
{
    // All four byte histograms are built in one pass over the data.
    unsigned histograms[4][256] = {};
    for (unsigned i = 0; i < count; ++i)
    {
        const std::uint32_t key = (std::uint32_t)(data[i] >> 32);
        ++histograms[0][key & 0xffu];
        ++histograms[1][(key >> 8) & 0xffu];
        ++histograms[2][(key >> 16) & 0xffu];
        ++histograms[3][key >> 24];
    }

    std::uint64_t* from = data;
    std::uint64_t* to = scratch;
    for (unsigned pass = 0; pass < 4; ++pass)
    {
        // Only the upper 32 bits are examined; the lower word is carried along unchanged.
        const unsigned shift = 32 + 8 * pass;
        unsigned* histogram = histograms[pass];
        // If the first value's bucket holds the whole count, every value shares this byte and the
        // pass would copy the data unchanged. This check reads from[0], so count must be at least
        // 1; the caller passes at least 2.
        if (histogram[(from[0] >> shift) & 0xffu] == count)
            continue;
        // An exclusive prefix sum turns the counts into start positions. Scattering in input order
        // keeps the sort stable.
        unsigned offset = 0;
        for (unsigned bucket = 0; bucket < 256; ++bucket)
        {
            const unsigned size = histogram[bucket];
            histogram[bucket] = offset;
            offset += size;
        }
        for (unsigned i = 0; i < count; ++i)
            to[histogram[(from[i] >> shift) & 0xffu]++] = from[i];
        std::uint64_t* swap = from;
        from = to;
        to = swap;
    }
    // After an odd number of performed passes, the result sits in scratch and is copied back.
    if (from != data)
        std::memcpy(data, from, count * sizeof(std::uint64_t));
}

}

// Stably scatters element indices from `from` into `to` by buckets[index]. The count comes from
// order_.Size(), so both arrays must hold that many entries, and every bucket value must be below
// numBuckets.
void BatchQueue::CountingSort(const unsigned* from, unsigned* to, const unsigned* buckets, unsigned numBuckets)
{
    const unsigned count = order_.Size();
    bucketStarts_.Resize(numBuckets);
    unsigned* starts = bucketStarts_.Buffer();
    std::memset(starts, 0, numBuckets * sizeof(unsigned));
    for (unsigned i = 0; i < count; ++i)
        ++starts[buckets[from[i]]];
    unsigned offset = 0;
    for (unsigned bucket = 0; bucket < numBuckets; ++bucket)
    {
        const unsigned size = starts[bucket];
        starts[bucket] = offset;
        offset += size;
    }
    for (unsigned i = 0; i < count; ++i)
        to[starts[buckets[from[i]]]++] = from[i];
}

template <class T> void BatchQueue::SortByStateAndDistance(PODVector<T*>& list)
{
    const unsigned count = list.Size();
    if (count < 2)
    {
        // A single element still takes its renumbered key: every part numbered 0, the flags kept.
        if (count)
            list[0]->sortKey = (list[0]->sortKey >> 32 & 0xc0000000u) << 32;
        return;
    }

    // Depth order: nearer first, equal distances by key. The radix sort orders by distance and keeps equal
    // distances in list order; runs of equal distances are then ordered by key.
    depthOrder_.Resize(count);
    depthScratch_.Resize(count);
    oldKeys_.Resize(count);
    for (unsigned i = 0; i < count; ++i)
    {
        oldKeys_[i] = list[i]->sortKey;
        // The upper word holds the distance key and the lower word holds the list index.
        depthOrder_[i] = (std::uint64_t)DistanceKey(list[i]->distance) << 32 | i;
    }
    RadixSortByUpperWord(depthOrder_.Buffer(), depthScratch_.Buffer(), count);
    const std::uint64_t* keys = oldKeys_.Buffer();
    for (unsigned begin = 0; begin < count;)
    {
        const std::uint64_t distanceKey = depthOrder_[begin] >> 32;
        unsigned end = begin + 1;
        while (end < count && depthOrder_[end] >> 32 == distanceKey)
            ++end;
        if (end - begin > 1)
        {
            // std::sort is not stable, so equal old keys at an equal distance may come out in any
            // order.
            std::sort(depthOrder_.Buffer() + begin, depthOrder_.Buffer() + end,
                [keys](std::uint64_t lhs, std::uint64_t rhs) { return keys[(unsigned)lhs] < keys[(unsigned)rhs]; });
        }
        begin = end;
    }

    // Renumber the key's parts by first appearance in depth order, so that the state groups whose nearest member
    // is nearest come first; the not-base and alpha-mask flags stay on top.
    shaderRanks_.Resize(count);
    materialNumbers_.Resize(count);
    geometryNumbers_.Resize(count);
    order_.Resize(count);
    orderScratch_.Resize(count);
    shaderRemapping_.Begin(count);
    // A 16-bit field has at most 65536 distinct values, so these tables need no more room than
    // that.
    materialRemapping_.Begin(Min(count, 65536u));
    geometryRemapping_.Begin(Min(count, 65536u));
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned index = (unsigned)depthOrder_[i];
        const std::uint64_t key = keys[index];
        const unsigned shaderKey = (unsigned)(key >> 32);
        // The first-appearance number is taken over the whole upper word, flags included. The rank
        // keeps the two flag bits below that number.
        shaderRanks_[index] = shaderRemapping_.Number(shaderKey) << 2 | shaderKey >> 30;
        materialNumbers_[index] = materialRemapping_.Number((unsigned)(key >> 16) & 0xffffu) & 0xffffu;
        geometryNumbers_[index] = geometryRemapping_.Number((unsigned)key & 0xffffu) & 0xffffu;
        order_[i] = index;
    }
    const unsigned numShaders = shaderRemapping_.Size();
    const unsigned numMaterials = Min(materialRemapping_.Size(), 65536u);
    const unsigned numGeometries = Min(geometryRemapping_.Size(), 65536u);
    shaderRemapping_.Clear();
    materialRemapping_.Clear();
    geometryRemapping_.Clear();

    // State order: by the new key, equal keys nearer first. The depth order is stable-sorted by the key's parts from
    // the lowest: geometry, material, then flags and shader number (the flags rank first).
    unsigned* from = order_.Buffer();
    unsigned* to = orderScratch_.Buffer();
    // A pass with only one value is skipped, because a stable sort by a constant changes nothing.
    if (numGeometries > 1)
    {
        CountingSort(from, to, geometryNumbers_.Buffer(), numGeometries);
        Swap(from, to);
    }
    if (numMaterials > 1)
    {
        CountingSort(from, to, materialNumbers_.Buffer(), numMaterials);
        Swap(from, to);
    }
    // Flags first, then the shader number: rank with the flags moved on top.
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned rank = shaderRanks_[i];
        // Moves the flags above the shader number. For example, with numShaders 3, shader number 2
        // and flags 1, rank 9 becomes 1*3+2 = 5, so flag-0 ranks 0..2 all come before flag-1 ranks
        // 3..5.
        shaderRanks_[i] = (rank & 3u) * numShaders + (rank >> 2);
    }
    // Each counting sort is stable and starts from depth order, so batches with equal new keys
    // stay nearer first.
    CountingSort(from, to, shaderRanks_.Buffer(), 4 * numShaders);
    Swap(from, to);

    // The new keys go into the batches, the batches into the list in their order.
    items_.Resize(count);
    for (unsigned i = 0; i < count; ++i)
        items_[i] = list[i];
    for (unsigned i = 0; i < count; ++i)
    {
        const unsigned index = from[i];
        T* batch = static_cast<T*>(items_[index]);
        const unsigned rank = shaderRanks_[index];
        // Decodes the rank back into parts: the flags are rank / numShaders and return to bit 30,
        // and the remainder is the shader number.
        const unsigned flags = rank / numShaders;
        const unsigned shaderID = (rank % numShaders) | flags << 30;
        batch->sortKey =
            (std::uint64_t)shaderID << 32 | (std::uint64_t)materialNumbers_[index] << 16 | geometryNumbers_[index];
        list[i] = batch;
    }
}

// Calls every group in hash-map order, passing freeIndex through so that consecutive groups take
// consecutive vertices.
void BatchQueue::WriteTransforms(void* lockedData, unsigned& freeIndex)
{
    for (HashMap<BatchGroupKey, BatchGroup>::Iterator it = batchGroups_.Begin(); it != batchGroups_.End(); ++it)
        it->second_.WriteTransforms(lockedData, freeIndex);
}

// Counts only groups switched to instancing in AddBatch; static groups add nothing.
unsigned BatchQueue::CountInstances() const
{
    unsigned total = 0;
    for (HashMap<BatchGroupKey, BatchGroup>::ConstIterator it = batchGroups_.Begin(); it != batchGroups_.End(); ++it)
    {
        if (it->second_.geometryType == GEOMETRY_INSTANCED)
            total += it->second_.instances.Size();
    }
    return total;
}

// Draws only from the sorted lists, so a Sort call is needed after the last AddBatch; groups are
// drawn before single batches.
void BatchQueue::Draw(View* view, bool markToStencil, bool usingLightOptimization, bool allowDepthWrite,
    bool splitLargeGroups) const
{
    Graphics* graphics = view->GetGraphics();
    Renderer* renderer = view->GetRenderer();

    // Without the light optimization, scissoring is turned off, and stenciling too unless marking.
    // With it, both are left as the caller set them.
    if (!usingLightOptimization)
    {
        graphics->SetScissorTest(false, IntRect::ZERO);
        if (!markToStencil)
            graphics->SetStencilTest(false);
    }

    for (const BatchGroup* group : sortedBatchGroups_)
    {
        // When marking, each draw always passes the stencil test and writes its own lightMask as
        // the reference value.
        if (markToStencil)
            graphics->SetStencilTest(true, CMP_ALWAYS, OP_REF, OP_KEEP, OP_KEEP, group->lightMask);
        group->Draw(view, allowDepthWrite, splitLargeGroups);
    }

    for (const Batch* batch : sortedBatches_)
    {
        if (markToStencil)
            graphics->SetStencilTest(true, CMP_ALWAYS, OP_REF, OP_KEEP, OP_KEEP, batch->lightMask);
        if (!usingLightOptimization)
        {
            // Light batches are restricted to their light's area of the screen.
            if (!batch->isBase && batch->lightQueue)
                renderer->ScissorToLight(batch->lightQueue->light, batch->camera);
            else
                graphics->SetScissorTest(false, IntRect::ZERO);
        }
        batch->Draw(view, allowDepthWrite);
    }
}

}
