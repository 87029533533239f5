// The height-map terrain: a grid of patches built from an image, with height and normal queries.
#pragma once

#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Resources/Resource.h>
#include <Morvek/Scene/Component.h>

#include <cstdint>
#include <memory>

namespace Morvek
{

class Image;
class IndexBuffer;
class Material;
class TerrainPatch;

/// Most levels of detail a terrain builds.
static constexpr unsigned MAX_TERRAIN_LOD_LEVELS = 4;
/// Largest height map a terrain builds, in pixels (a 4,097-pixel square, about 1 GB of vertices and heights);
/// larger images are refused.
static constexpr uint64_t MAX_TERRAIN_VERTICES = 4097ull * 4097ull;

/// One pattern of the shared index buffer: its first index and its index count.
struct TerrainDrawRange
{
    unsigned start = 0;
    unsigned count = 0;
};

/// Turns a height-map Image into a grid of square TerrainPatch drawables on local, temporary child nodes named
/// "Patch_<x>_<z>". One shared index buffer holds every level's index pattern with its stitched variants. Heights
/// are the image's first component (plus the second / 256 when there is one) times spacing.y; the image's top row
/// is the terrain's far (+z) edge. Answers height and normal queries at world positions. Scene loading builds once,
/// in ApplyAttributes; script and code setters build at once; a reload of the image rebuilds. A change of heights
/// only rebuilds the patches near the changed pixels.
class Terrain : public Component
{
    MORVEK_OBJECT(Terrain, Component);

public:
    explicit Terrain(Context* context);
    ~Terrain() override;
    static void RegisterObject(Context* context);

    /// Attributes stored directly ("Vertex Spacing", "Smooth Height Map") make a rebuild due.
    void OnSetAttribute(const AttributeInfo& attr, const Variant& value) override;
    /// Builds when an attribute made a rebuild due.
    void ApplyAttributes() override;
    /// Patches follow the terrain's effective enabled state.
    void OnSetEnabled() override;

    /// Powers of two from 4 to 128; anything else is ignored. Rebuilds on a change.
    void SetPatchSize(int size);
    /// x and z: distance between vertices; y: height per height-map unit. Rebuilds on a change.
    void SetSpacing(const Vector3& spacing);
    /// Filter the heights with a 1-2-1 kernel. Rebuilds on a change.
    void SetSmoothing(bool enable);
    /// Store the image and rebuild at once. False, with the terrain unchanged, for a block-compressed image or one
    /// of more than MAX_TERRAIN_VERTICES pixels.
    bool SetHeightMap(Image* image);
    /// Build again from the current image, after its pixels were changed.
    void ApplyHeightMap();
    void SetMaterial(Material* material);
    /// The drawable settings below are stored as given and handed to every patch, whose setters may clamp.
    void SetDrawDistance(float distance);
    void SetShadowDistance(float distance);
    void SetLodBias(float bias);
    void SetViewMask(unsigned mask);
    void SetLightMask(unsigned mask);
    void SetShadowMask(unsigned mask);
    void SetZoneMask(unsigned mask);
    void SetMaxLights(unsigned num);
    void SetCastShadows(bool enable);
    void SetOccluder(bool enable);
    void SetOccludee(bool enable);

    Image* GetHeightMap() const { return heightMap_; }
    Material* GetMaterial() const { return material_; }
    int GetPatchSize() const { return patchSize_; }
    const Vector3& GetSpacing() const { return spacing_; }
    bool GetSmoothing() const { return smoothing_; }
    unsigned GetNumLodLevels() const { return numLodLevels_; }
    const IntVector2& GetNumVertices() const { return numVertices_; }
    const IntVector2& GetNumPatches() const { return numPatches_; }
    unsigned GetNumPatchesTotal() const { return patches_.Size(); }
    /// The live patch at that index (z-major); null out of range or when it no longer exists.
    TerrainPatch* GetPatch(unsigned index) const;
    /// The patch at grid coordinates; null outside the grid.
    TerrainPatch* GetPatch(int x, int z) const;
    /// Height at a world position, between vertices along the two triangles of the grid cell; 0 without a node
    /// or for a position that is not finite.
    float GetHeight(const Vector3& worldPosition) const;
    /// Unit surface normal at a world position; up without a node or for a position that is not finite.
    Vector3 GetNormal(const Vector3& worldPosition) const;
    /// The height-map pixel under a world position, not clamped; (0, 0) without a node or for a position that is
    /// not finite.
    IntVector2 WorldToHeightMap(const Vector3& worldPosition) const;
    IndexBuffer* GetIndexBuffer() const { return indexBuffer_; }
    const PODVector<TerrainDrawRange>& GetDrawRanges() const { return drawRanges_; }
    const Vector2& GetPatchWorldSize() const { return patchWorldSize_; }
    const Vector2& GetPatchWorldOrigin() const { return patchWorldOrigin_; }
    float GetDrawDistance() const { return drawDistance_; }
    float GetShadowDistance() const { return shadowDistance_; }
    float GetLodBias() const { return lodBias_; }
    unsigned GetViewMask() const { return viewMask_; }
    unsigned GetLightMask() const { return lightMask_; }
    unsigned GetShadowMask() const { return shadowMask_; }
    unsigned GetZoneMask() const { return zoneMask_; }
    unsigned GetMaxLights() const { return maxLights_; }
    bool GetCastShadows() const { return castShadows_; }
    bool IsOccluder() const { return occluder_; }
    bool IsOccludee() const { return occludee_; }

    /// Height of grid vertex (x, z), clamped into the grid; 0 without heights.
    float GetRawHeight(int x, int z) const
    {
        if (!heightData_)
            return 0.0f;
        x = Clamp(x, 0, numVertices_.x - 1);
        z = Clamp(z, 0, numVertices_.y - 1);
        return heightData_[(size_t)z * (size_t)numVertices_.x + (size_t)x];
    }
    /// Height of the unsmoothed heights at grid vertex (x, z), clamped into the grid; 0 without smoothing.
    float GetSourceHeight(int x, int z) const;
    /// Height at grid vertex (x, z) as the level's coarser triangles give it.
    float GetLodHeight(int x, int z, unsigned level) const;
    /// Unit normal of the grid at vertex (x, z) from its eight neighbours.
    Vector3 GetRawNormal(int x, int z) const;
    /// Write the patch's vertices, box and geometries from the heights.
    void CreatePatchGeometry(TerrainPatch* patch);
    /// The largest height error of each level over the patch's vertices.
    void CalculateLodErrors(TerrainPatch* patch);
    /// The patch's draw range for its level and its coarser neighbours.
    void UpdatePatchLod(TerrainPatch* patch);

    void SetHeightMapAttr(const ResourceRef& value);
    ResourceRef GetHeightMapAttr() const;
    void SetMaterialAttr(const ResourceRef& value);
    ResourceRef GetMaterialAttr() const;
    /// Like SetPatchSize, but only makes a rebuild due.
    void SetPatchSizeAttr(int size);

private:
    /// Refuse images that cannot be read as heights, with the reason.
    bool CheckHeightMap(const Image* image) const;
    /// Store the image; build now, or leave the build to ApplyAttributes.
    bool SetHeightMapInternal(Image* image, bool recreateNow);
    /// Build (or update) the heights, the patch nodes and their geometry from the height map.
    void CreateGeometry();
    /// Steps of CreateGeometry. The patch grid, the origin and the height arrays for the image (taken as none when
    /// its heights cannot be allocated); true when every patch must be rebuilt.
    bool SizeGrid(const Image*& image);
    /// Find or create the patch nodes of the grid, in rows from the grid's origin.
    void CreatePatches(Node* node);
    /// Build the dirty patches' geometry, and link every patch with its neighbours.
    void UpdatePatches(const PODVector<unsigned char>& dirtyPatches);
    /// The index patterns of every level and stitching.
    void CreateIndexData();
    /// Read the image's pixels into the heights; unless everything is rebuilt, mark the patches near changed
    /// heights dirty.
    void ReadHeights(const Image* image, bool updateAll, PODVector<unsigned char>& dirtyPatches);
    /// Filter the heights of the dirty patches from the unsmoothed ones.
    void SmoothHeights(const PODVector<unsigned char>& dirtyPatches);
    /// Find or create the patch node and component at grid coordinates (x, z).
    TerrainPatch* PreparePatch(Node* patchNode, int x, int z);
    /// Grid coordinates of a world position; false for a position that is not finite.
    bool WorldToGrid(const Vector3& worldPosition, float& gridX, float& gridZ) const;
    void HandleHeightMapReloadFinished(StringHash eventType, VariantMap& eventData);

    SharedPtr<IndexBuffer> indexBuffer_;
    SharedPtr<Image> heightMap_;
    SharedPtr<Material> material_;
    std::unique_ptr<float[]> heightData_;
    std::unique_ptr<float[]> sourceHeightData_;
    Vector<WeakPtr<TerrainPatch>> patches_;
    PODVector<TerrainDrawRange> drawRanges_;
    Vector3 spacing_{1.0f, 0.25f, 1.0f};
    Vector3 lastSpacing_;
    Vector2 patchWorldSize_;
    Vector2 patchWorldOrigin_;
    IntVector2 numVertices_;
    IntVector2 lastNumVertices_;
    IntVector2 numPatches_;
    int patchSize_ = 32;
    int lastPatchSize_ = 0;
    unsigned numLodLevels_ = 1;
    bool smoothing_ = false;
    bool castShadows_ = false;
    bool occluder_ = false;
    bool occludee_ = true;
    unsigned viewMask_ = 0xffffffff;
    unsigned lightMask_ = 0xffffffff;
    unsigned shadowMask_ = 0xffffffff;
    unsigned zoneMask_ = 0xffffffff;
    float drawDistance_ = 0.0f;
    float shadowDistance_ = 0.0f;
    float lodBias_ = 1.0f;
    unsigned maxLights_ = 0;
    bool recreateTerrain_ = false;
};

}
