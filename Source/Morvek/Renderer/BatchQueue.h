// The batches of one scene pass, light or shadow split: grouping, sorting and drawing.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Renderer/Batch.h>

namespace Morvek
{

class Technique;
class Texture2D;

/// Numbers 32-bit keys in order of first appearance. An open-addressing table with a mixing hash: the state
/// keys share their low bits (a null light queue hashes to 0), which would chain in an identity-hashed map.
/// Its memory is kept between uses, so warm sorts allocate nothing.
class FirstAppearanceNumbers
{
public:
    /// Start a numbering of at most maxKeys distinct keys.
    void Begin(unsigned maxKeys);
    /// The key's number, counted from 0 in order of first appearance.
    unsigned Number(unsigned key)
    {
        unsigned slot = Mix(key) & mask_;
        while (used_[slot] && keys_[slot] != key)
            slot = (slot + 1) & mask_;
        if (!used_[slot])
        {
            used_[slot] = 1;
            keys_[slot] = key;
            numbers_[slot] = count_++;
            touched_.Push(slot);
        }
        return numbers_[slot];
    }
    /// Forget every key, keeping the memory.
    void Clear();
    /// Distinct keys numbered since Begin.
    unsigned Size() const { return count_; }
    bool Empty() const { return count_ == 0; }

private:
    static unsigned Mix(unsigned key)
    {
        key ^= key >> 16;
        key *= 0x7feb352du;
        key ^= key >> 15;
        key *= 0x846ca68bu;
        key ^= key >> 16;
        return key;
    }

    PODVector<unsigned> keys_;
    PODVector<unsigned> numbers_;
    PODVector<unsigned char> used_;
    PODVector<unsigned> touched_;
    unsigned mask_ = 0;
    unsigned count_ = 0;
};

/// Batches of one queue. Non-instanced batches live in a vector, instanced ones in groups keyed by zone, light
/// queue, pass, material and geometry; sorting works on pointers to both.
class BatchQueue
{
public:
    /// Empty the batches and groups (keeping their memory) and take the sorted-instance limit.
    void Clear(int maxSortedInstances);
    /// Add a batch by the grouping rule: the default material for none; an indexed static batch becomes
    /// instanced when allowed and joins its group, which switches to instanced shaders at minInstances;
    /// other batches are queued once per world transform when static, else once.
    void AddBatch(Batch& batch, Renderer* renderer, Technique* technique, bool allowInstancing, bool allowShadows,
        int minInstances);
    /// Farther first; groups in insertion order.
    void SortBackToFront();
    /// Nearer first, then state groups in order of their nearest member; groups likewise.
    void SortFrontToBack();
    /// Place every instanced group's transforms into the locked instancing data from freeIndex on.
    void WriteTransforms(void* lockedData, unsigned& freeIndex);
    /// Instances of the instanced groups.
    unsigned CountInstances() const;
    /// Draw the groups, then the batches, optionally writing light masks to the stencil buffer; without the
    /// light optimisation scissor and stencil are switched off (light batches scissored to their light).
    /// splitLargeGroups lets large instanced groups draw in two flushed parts (see Renderer::SetSplitInstances).
    void Draw(View* view, bool markToStencil, bool usingLightOptimization, bool allowDepthWrite,
        bool splitLargeGroups = false) const;
    bool IsEmpty() const { return batches_.Empty() && batchGroups_.Empty(); }

    HashMap<BatchGroupKey, BatchGroup> batchGroups_;
    /// Scratch numberings of the state sort, empty between sorts.
    FirstAppearanceNumbers shaderRemapping_;
    FirstAppearanceNumbers materialRemapping_;
    FirstAppearanceNumbers geometryRemapping_;
    /// Batches that are not grouped.
    PODVector<Batch> batches_;
    /// Pointers into batches_, in drawing order.
    PODVector<Batch*> sortedBatches_;
    /// Pointers into batchGroups_, in drawing order.
    PODVector<BatchGroup*> sortedBatchGroups_;
    unsigned maxSortedInstances_ = 0;

private:
    /// Sort by depth, renumber the keys by first appearance, then sort by key. Works on compact arrays of keys and
    /// indices with radix and counting sorts, which give the same order as comparison sorts by those keys.
    template <class T> void SortByStateAndDistance(PODVector<T*>& list);
    /// Stable counting sort of the indices in from into to by their bucket, numBuckets apart from 0.
    void CountingSort(const unsigned* from, unsigned* to, const unsigned* buckets, unsigned numBuckets);

    /// Scratch of the state sort, kept between sorts so that warm sorts allocate nothing: the depth order as
    /// (distance key << 32 | index), the old keys, the renumbered parts and two index orders.
    PODVector<std::uint64_t> depthOrder_;
    PODVector<std::uint64_t> depthScratch_;
    PODVector<std::uint64_t> oldKeys_;
    PODVector<unsigned> shaderRanks_;
    PODVector<unsigned> materialNumbers_;
    PODVector<unsigned> geometryNumbers_;
    PODVector<unsigned> order_;
    PODVector<unsigned> orderScratch_;
    PODVector<unsigned> bucketStarts_;
    PODVector<Batch*> items_;
    /// Instance lists of last frame's groups, kept with their memory for new groups.
    Vector<PODVector<BatchInstance>> spareInstances_;
};

/// One shadow split of a light: its camera, its rectangle of the shadow map and its casters' batches.
struct ShadowBatchQueue
{
    Camera* shadowCamera = nullptr;
    IntRect shadowViewport = IntRect::ZERO;
    BatchQueue shadowBatches;
    float nearSplit = 0.0f;
    float farSplit = 0.0f;
};

/// The batches one per-pixel light draws, or (light null) the list of vertex lights shared by base batches.
struct LightBatchQueue
{
    Light* light = nullptr;
    /// Lent by the renderer for the frame; null when unshadowed.
    Texture2D* shadowMap = nullptr;
    /// The light's first pass drawn with the replace blend instead of the base pass.
    BatchQueue litBaseBatches;
    /// Additive light batches.
    BatchQueue litBatches;
    Vector<ShadowBatchQueue> shadowSplits;
    PODVector<Light*> vertexLights;
    /// The light volume of deferred paths.
    PODVector<Batch> volumeBatches;
};

}
