// One draw of a view, and groups of draws that differ only by world transform.
#pragma once

#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Renderer/Drawable.h>

#include <cmath>
#include <cstdint>

namespace Morvek
{

class Camera;
class Geometry;
class Light;
class Material;
class Matrix4;
class Pass;
class Renderer;
class ShaderVariation;
class VertexBuffer;
class View;
class Zone;
struct LightBatchQueue;

/// A geometry drawn with one pass of a material, its world transforms, and the camera, zone and light it is
/// lit in. Copied by value into queues; never moved once queued in a frame.
struct Batch
{
    Batch() = default;
    /// Take the distance, geometry, material, transforms and geometry type of a drawable's source batch.
    explicit Batch(const SourceBatch& source) :
        distance(source.distance),
        geometry(source.geometry),
        material(source.material.Get()),
        worldTransform(source.worldTransform),
        numWorldTransforms(source.numWorldTransforms),
        geometryType(source.geometryType)
    {
    }

    /// Pack the state key: not-base flag, alpha-mask flag, shaders, light queue, material and geometry. Call
    /// after the shaders are chosen.
    void ComputeSortKey();
    /// Set render states, shaders, parameters and textures on the view's device; nothing without both shaders.
    void Prepare(View* view, bool setModelTransform, bool allowDepthWrite) const;
    /// Prepare with the model transform and draw, unless the geometry is empty.
    void Draw(View* view, bool allowDepthWrite) const;

    std::uint64_t sortKey = 0;
    float distance = 0.0f;
    Geometry* geometry = nullptr;
    Material* material = nullptr;
    /// First of numWorldTransforms consecutive transforms.
    const Matrix3x4* worldTransform = nullptr;
    unsigned numWorldTransforms = 0;
    Camera* camera = nullptr;
    /// Null for light volumes.
    Zone* zone = nullptr;
    /// The per-pixel light, the vertex lights, or null.
    LightBatchQueue* lightQueue = nullptr;
    /// Null for light volumes.
    Pass* pass = nullptr;
    ShaderVariation* vertexShader = nullptr;
    ShaderVariation* pixelShader = nullptr;
    GeometryType geometryType = GEOMETRY_STATIC;
    /// Ambient or first-light batch; false for additive light batches.
    bool isBase = false;
    /// Written to the stencil buffer when a scene pass marks light masks.
    unsigned char lightMask = 0;
};

/// One transform of a grouped batch.
struct BatchInstance
{
    const Matrix3x4* worldTransform = nullptr;
    float distance = 0.0f;
};

/// Batches that differ only by world transform, drawn with hardware instancing once there are enough.
struct BatchGroup : public Batch
{
    /// Instance not yet written into the instancing buffer this frame.
    static constexpr unsigned NO_START_INDEX = 0xffffffffu;

    BatchGroup() = default;
    /// A copy of the batch without instances.
    explicit BatchGroup(const Batch& batch) : Batch(batch) {}

    /// One instance per world transform of the batch, at the batch's distance.
    void AddInstances(const Batch& batch);
    /// Instanced groups only: copy the transforms into consecutive vertices from freeIndex and advance it.
    void WriteTransforms(void* lockedData, unsigned& freeIndex);
    /// Draw every instance: instanced through the renderer's buffer when the group is instanced, else one
    /// draw per instance. With split, a group placed in the buffer with at least the renderer's split instances
    /// draws in two parts, its nearest third first, flushed after it.
    void Draw(View* view, bool allowDepthWrite, bool split = false) const;

    PODVector<BatchInstance> instances;
    unsigned startIndex = NO_START_INDEX;
};

/// What groups batches: the five pointers of a batch.
struct BatchGroupKey
{
    BatchGroupKey() = default;
    explicit BatchGroupKey(const Batch& batch) :
        zone(batch.zone),
        lightQueue(batch.lightQueue),
        pass(batch.pass),
        material(batch.material),
        geometry(batch.geometry)
    {
    }

    bool operator==(const BatchGroupKey& rhs) const
    {
        return zone == rhs.zone && lightQueue == rhs.lightQueue && pass == rhs.pass && material == rhs.material &&
            geometry == rhs.geometry;
    }
    bool operator!=(const BatchGroupKey& rhs) const { return !(*this == rhs); }
    /// Sum of the five identity hashes.
    unsigned ToHash() const;

    Zone* zone = nullptr;
    LightBatchQueue* lightQueue = nullptr;
    Pass* pass = nullptr;
    Material* material = nullptr;
    Geometry* geometry = nullptr;
};

/// A NaN sorts after every number, so that orderings over floats stay strict whatever a scene holds.
inline bool FloatLess(float lhs, float rhs)
{
    if (std::isnan(lhs))
        return false;
    return std::isnan(rhs) || lhs < rhs;
}

/// Equal under FloatLess's ordering: NaN equals NaN.
inline bool FloatEquivalent(float lhs, float rhs) { return !FloatLess(lhs, rhs) && !FloatLess(rhs, lhs); }

/// Depth order: nearer first, equal distances by state key.
inline bool CompareBatchesFrontToBack(const Batch* lhs, const Batch* rhs)
{
    if (!FloatEquivalent(lhs->distance, rhs->distance))
        return FloatLess(lhs->distance, rhs->distance);
    return lhs->sortKey < rhs->sortKey;
}

/// Depth order: farther first, equal distances by state key.
inline bool CompareBatchesBackToFront(const Batch* lhs, const Batch* rhs)
{
    if (!FloatEquivalent(lhs->distance, rhs->distance))
        return FloatLess(rhs->distance, lhs->distance);
    return lhs->sortKey < rhs->sortKey;
}

inline bool CompareInstancesFrontToBack(const BatchInstance& lhs, const BatchInstance& rhs)
{
    return FloatLess(lhs.distance, rhs.distance);
}

/// Texture-space matrix of a shadow split of a light queue, offset by a translation; unchanged without a
/// shadow map.
void ShadowTextureMatrix(Matrix4& dest, LightBatchQueue* queue, unsigned split, Renderer* renderer,
    const Vector3& translation);
/// Texture-space matrix of a spot light's projection, offset by a translation.
void SpotTextureMatrix(Matrix4& dest, Light* light, const Vector3& translation);

}
