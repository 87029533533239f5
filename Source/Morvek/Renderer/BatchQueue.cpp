#include <Morvek/Foundation/Sort.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/Renderer/BatchQueue.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Renderer/View.h>

#include <cstring>

namespace Morvek
{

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

void FirstAppearanceNumbers::Clear()
{
    for (unsigned slot : touched_)
        used_[slot] = 0;
    touched_.Clear();
    count_ = 0;
}

void BatchQueue::Clear(int maxSortedInstances)
{
    batches_.Clear();
    sortedBatches_.Clear();
    sortedBatchGroups_.Clear();
    // The groups' instance lists go to the spares with their memory, for the next frame's groups.
    for (HashMap<BatchGroupKey, BatchGroup>::Iterator it = batchGroups_.Begin(); it != batchGroups_.End(); ++it)
    {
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
    if (!batch.material)
        batch.material = renderer->GetDefaultMaterial();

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
        if (group.instances.Size() <= maxSortedInstances_)
        {
            Sort(group.instances.Begin(), group.instances.End(), CompareInstancesFrontToBack);
            if (!group.instances.Empty())
                group.distance = group.instances[0].distance;
        }
        else
        {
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

template <class T> void BatchQueue::SortByStateAndDistance(PODVector<T*>& list)
{
    const unsigned count = list.Size();
    sortEntries_.Resize(count);
    for (unsigned i = 0; i < count; ++i)
        sortEntries_[i] = SortEntry{list[i]->sortKey, list[i]->distance, list[i]};
    Sort(sortEntries_.Begin(), sortEntries_.End(), [](const SortEntry& lhs, const SortEntry& rhs) {
        if (!FloatEquivalent(lhs.distance, rhs.distance))
            return FloatLess(lhs.distance, rhs.distance);
        return lhs.sortKey < rhs.sortKey;
    });

    // Renumber the key's parts by first appearance in depth order, so that the state groups whose nearest
    // member is nearest come first; the not-base and alpha-mask flags stay on top.
    shaderRemapping_.Begin(count);
    materialRemapping_.Begin(Min(count, 65536u));
    geometryRemapping_.Begin(Min(count, 65536u));
    for (SortEntry& entry : sortEntries_)
    {
        const unsigned shaderKey = (unsigned)(entry.sortKey >> 32);
        const unsigned shaderID = shaderRemapping_.Number(shaderKey) | (shaderKey & 0xc0000000u);
        const unsigned materialID = materialRemapping_.Number((unsigned)(entry.sortKey >> 16) & 0xffffu) & 0xffffu;
        const unsigned geometryID = geometryRemapping_.Number((unsigned)entry.sortKey & 0xffffu) & 0xffffu;
        entry.sortKey = (std::uint64_t)shaderID << 32 | (std::uint64_t)materialID << 16 | geometryID;
        entry.batch->sortKey = entry.sortKey;
    }
    shaderRemapping_.Clear();
    materialRemapping_.Clear();
    geometryRemapping_.Clear();

    Sort(sortEntries_.Begin(), sortEntries_.End(), [](const SortEntry& lhs, const SortEntry& rhs) {
        if (lhs.sortKey != rhs.sortKey)
            return lhs.sortKey < rhs.sortKey;
        return FloatLess(lhs.distance, rhs.distance);
    });
    for (unsigned i = 0; i < count; ++i)
        list[i] = static_cast<T*>(sortEntries_[i].batch);
}

void BatchQueue::WriteTransforms(void* lockedData, unsigned& freeIndex)
{
    for (HashMap<BatchGroupKey, BatchGroup>::Iterator it = batchGroups_.Begin(); it != batchGroups_.End(); ++it)
        it->second_.WriteTransforms(lockedData, freeIndex);
}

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

void BatchQueue::Draw(View* view, bool markToStencil, bool usingLightOptimization, bool allowDepthWrite) const
{
    Graphics* graphics = view->GetGraphics();
    Renderer* renderer = view->GetRenderer();

    if (!usingLightOptimization)
    {
        graphics->SetScissorTest(false, IntRect::ZERO);
        if (!markToStencil)
            graphics->SetStencilTest(false);
    }

    for (const BatchGroup* group : sortedBatchGroups_)
    {
        if (markToStencil)
            graphics->SetStencilTest(true, CMP_ALWAYS, OP_REF, OP_KEEP, OP_KEEP, group->lightMask);
        group->Draw(view, allowDepthWrite);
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
