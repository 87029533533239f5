/*
 * Builds a grid of terrain patches from a height-map image. SizeGrid fixes the grid and the LOD
 * count and keeps or reallocates the height arrays. ReadHeights converts the pixels and marks the
 * patches that changed, CreatePatches finds or makes one child node with a TerrainPatch per grid
 * cell, and UpdatePatches rebuilds the dirty patches' vertices and LOD errors and links
 * neighbours. One shared 16-bit index buffer holds each level's triangle patterns, one per set of
 * edges stitched to coarser neighbours, and UpdatePatchLod picks a pattern from the neighbours'
 * levels. Height and normal queries interpolate across the cell triangle holding the point.
 */
#include <Morvek/Drawables/Terrain.h>

#include <Morvek/Drawables/TerrainPatch.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DrawableEvents.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace Morvek
{

namespace
{

/// Stitch bits of an index pattern: the edges drawn towards a coarser neighbour.
constexpr unsigned STITCH_NORTH = 1;
constexpr unsigned STITCH_SOUTH = 2;
constexpr unsigned STITCH_WEST = 4;
constexpr unsigned STITCH_EAST = 8;
/// Patterns per level of detail: every combination of the four stitch bits.
constexpr unsigned PATTERNS_PER_LEVEL = 16;
/// Position, normal, texture coordinate and tangent.
constexpr unsigned PATCH_ELEMENT_MASK = MASK_POSITION | MASK_NORMAL | MASK_TEXCOORD | MASK_TANGENT;
/// Length of "Patch_", before the grid coordinates of a patch node's name.
constexpr unsigned PATCH_NAME_PREFIX_LENGTH = 6;

// size & (size - 1) clears the lowest set bit, so it is zero only for a power of two. For example,
// 48 gives 32 and is rejected.
bool IsValidPatchSize(int size) { return size >= 4 && size <= 128 && (size & (size - 1)) == 0; }

/// An uninitialised height array, or null when the memory cannot be had.
std::unique_ptr<float[]> AllocateHeights(uint64_t count)
{
    // Counts above MAX_TERRAIN_VERTICES are refused before the size_t cast, and nothrow new turns
    // a failed allocation into null instead of an exception.
    if (count > MAX_TERRAIN_VERTICES)
        return nullptr;
    return std::unique_ptr<float[]>(new (std::nothrow) float[(size_t)count]);
}

/// A decimal number without sign; false for anything else or for one beyond the int range.
bool ParseGridCoordinate(const String& text, int& value)
{
    // At most nine digits keeps the value below 1000000000, inside int, so the loop cannot
    // overflow.
    if (text.Empty() || text.Length() > 9)
        return false;
    value = 0;
    for (unsigned i = 0; i < text.Length(); ++i)
    {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

/// Whether a patch node's name, after "Patch_", is "<x>_<z>" inside a grid of that many patches.
bool IsPatchNameInGrid(const String& name, const IntVector2& numPatches)
{
    // The first PATCH_NAME_PREFIX_LENGTH characters are skipped without being compared; a name no
    // longer than that has no coordinates.
    if (name.Length() <= PATCH_NAME_PREFIX_LENGTH)
        return false;
    const String coordinates = name.Substring(PATCH_NAME_PREFIX_LENGTH);
    const unsigned separator = coordinates.Find('_');
    if (separator == NPOS)
        return false;
    int x;
    int z;
    // Coordinates carry no sign, so only the upper bounds are checked; "3_x" or a text without '_'
    // fails.
    return ParseGridCoordinate(coordinates.Substring(0, separator), x) &&
        ParseGridCoordinate(coordinates.Substring(separator + 1), z) && x < numPatches.x && z < numPatches.y;
}

/// Height of a pixel of two or more components: the first, with the second as the fraction below it.
float PixelHeight(const unsigned char* pixel, float scale)
{
    // Example: bytes 100 and 128 with scale 0.25 give (100 + 0.5) * 0.25 = 25.125.
    return ((float)pixel[0] + (float)pixel[1] / 256.0f) * scale;
}

/// The three vertices of a grid cell's triangle that holds a point, with the point's weights. The cell of the given
/// size has its corner at (cellX, cellZ); xf and zf are the point's fractions across it. Below the diagonal the
/// triangle is (0, 0), (1, 0), (0, 1); above it (1, 1), (0, 1), (1, 0), with the fractions mirrored.
struct CellTriangle
{
    IntVector2 corners[3];
    float weights[3];
};

CellTriangle GetCellTriangle(int cellX, int cellZ, int size, float xf, float zf)
{
    CellTriangle triangle;
    // Example with size 1: fractions (0.25, 0.5) lie below the diagonal and weigh (0,0), (1,0),
    // (0,1) by 0.25, 0.25, 0.5. Fractions (0.75, 0.5) sum past 1, are mirrored to (0.25, 0.5) and
    // weigh (1,1), (0,1), (1,0) by 0.25, 0.25, 0.5, which rebuilds the point (0.75, 0.5).
    if (xf + zf >= 1.0f)
    {
        xf = 1.0f - xf;
        zf = 1.0f - zf;
        triangle.corners[0] = IntVector2(cellX + size, cellZ + size);
        triangle.corners[1] = IntVector2(cellX, cellZ + size);
        triangle.corners[2] = IntVector2(cellX + size, cellZ);
    }
    else
    {
        triangle.corners[0] = IntVector2(cellX, cellZ);
        triangle.corners[1] = IntVector2(cellX + size, cellZ);
        triangle.corners[2] = IntVector2(cellX, cellZ + size);
    }
    triangle.weights[0] = 1.0f - xf - zf;
    triangle.weights[1] = xf;
    triangle.weights[2] = zf;
    return triangle;
}

}

// One index buffer, set shadowed, is shared by every patch's geometries.
Terrain::Terrain(Context* context) : Component(context), indexBuffer_(new IndexBuffer(context))
{
    indexBuffer_->SetShadowed(true);
}

Terrain::~Terrain() = default;

void Terrain::RegisterObject(Context* context)
{
    context->RegisterFactory<Terrain>("Geometry");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Height Map", GetHeightMapAttr, SetHeightMapAttr, ResourceRef,
        ResourceRef(Image::GetTypeStatic()), AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Material", GetMaterialAttr, SetMaterialAttr, ResourceRef,
        ResourceRef(Material::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ATTRIBUTE("Vertex Spacing", Vector3, spacing_, Vector3(1.0f, 0.25f, 1.0f), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Patch Size", GetPatchSize, SetPatchSizeAttr, int, 32, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Smooth Height Map", bool, smoothing_, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Is Occluder", IsOccluder, SetOccluder, bool, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Can Be Occluded", IsOccludee, SetOccludee, bool, true, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Cast Shadows", GetCastShadows, SetCastShadows, bool, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Draw Distance", GetDrawDistance, SetDrawDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Distance", GetShadowDistance, SetShadowDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("LOD Bias", GetLodBias, SetLodBias, float, 1.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Max Lights", GetMaxLights, SetMaxLights, unsigned, 0, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("View Mask", GetViewMask, SetViewMask, unsigned, -1, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Light Mask", GetLightMask, SetLightMask, unsigned, -1, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Mask", GetShadowMask, SetShadowMask, unsigned, -1, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Zone Mask", GetZoneMask, SetZoneMask, unsigned, -1, AM_DEFAULT);
}

void Terrain::OnSetAttribute(const AttributeInfo& attr, const Variant& value)
{
    // Attributes without an accessor, such as spacing and smoothing, write their fields directly
    // without a setter, so the rebuild waits for ApplyAttributes.
    Component::OnSetAttribute(attr, value);
    if (!attr.accessor_)
        recreateTerrain_ = true;
}

void Terrain::ApplyAttributes()
{
    if (recreateTerrain_)
        CreateGeometry();
}

void Terrain::OnSetEnabled()
{
    // Patches follow the component's effective enabled state, not only its own flag.
    const bool enabled = IsEnabledEffective();
    for (const WeakPtr<TerrainPatch>& patch : patches_)
    {
        if (patch)
            patch->SetEnabled(enabled);
    }
}

void Terrain::SetPatchSize(int size)
{
    // Invalid sizes are ignored without a report; an equal size skips the rebuild.
    if (!IsValidPatchSize(size) || size == patchSize_)
        return;
    patchSize_ = size;
    CreateGeometry();
    MarkNetworkUpdate();
}

void Terrain::SetSpacing(const Vector3& spacing)
{
    if (spacing == spacing_)
        return;
    spacing_ = spacing;
    CreateGeometry();
    MarkNetworkUpdate();
}

void Terrain::SetSmoothing(bool enable)
{
    if (enable == smoothing_)
        return;
    smoothing_ = enable;
    CreateGeometry();
    MarkNetworkUpdate();
}

bool Terrain::SetHeightMap(Image* image)
{
    // Unlike the attribute setter, this rebuilds at once.
    const bool success = SetHeightMapInternal(image, true);
    MarkNetworkUpdate();
    return success;
}

void Terrain::ApplyHeightMap()
{
    // Rebuilds from the image's current data; without a map it does nothing.
    if (heightMap_)
        CreateGeometry();
}

void Terrain::SetMaterial(Material* material)
{
    material_ = material;
    for (const WeakPtr<TerrainPatch>& patch : patches_)
    {
        if (patch)
            patch->SetMaterial(material);
    }
    MarkNetworkUpdate();
}

// Each drawable setting is kept unclamped here and handed to every live patch through the patch's own setter.
#define MORVEK_TERRAIN_PATCH_SETTER(function, type, field) \
    void Terrain::function(type value) \
    { \
        field = value; \
        for (const WeakPtr<TerrainPatch>& patch : patches_) \
        { \
            if (patch) \
                patch->function(value); \
        } \
        MarkNetworkUpdate(); \
    }

MORVEK_TERRAIN_PATCH_SETTER(SetDrawDistance, float, drawDistance_)
MORVEK_TERRAIN_PATCH_SETTER(SetShadowDistance, float, shadowDistance_)
MORVEK_TERRAIN_PATCH_SETTER(SetLodBias, float, lodBias_)
MORVEK_TERRAIN_PATCH_SETTER(SetViewMask, unsigned, viewMask_)
MORVEK_TERRAIN_PATCH_SETTER(SetLightMask, unsigned, lightMask_)
MORVEK_TERRAIN_PATCH_SETTER(SetShadowMask, unsigned, shadowMask_)
MORVEK_TERRAIN_PATCH_SETTER(SetZoneMask, unsigned, zoneMask_)
MORVEK_TERRAIN_PATCH_SETTER(SetMaxLights, unsigned, maxLights_)
MORVEK_TERRAIN_PATCH_SETTER(SetCastShadows, bool, castShadows_)
MORVEK_TERRAIN_PATCH_SETTER(SetOccluder, bool, occluder_)
MORVEK_TERRAIN_PATCH_SETTER(SetOccludee, bool, occludee_)

#undef MORVEK_TERRAIN_PATCH_SETTER

TerrainPatch* Terrain::GetPatch(unsigned index) const
{
    // A weak entry can expire, so an index within range may still give null.
    return index < patches_.Size() ? patches_[index].Get() : nullptr;
}

TerrainPatch* Terrain::GetPatch(int x, int z) const
{
    // Patches are stored row by row, so (x, z) is at z * numPatches.x + x. For example, (2, 1) in
    // a grid 4 wide is at index 6.
    if (x < 0 || z < 0 || x >= numPatches_.x || z >= numPatches_.y)
        return nullptr;
    return GetPatch((unsigned)(z * numPatches_.x + x));
}

bool Terrain::WorldToGrid(const Vector3& worldPosition, float& gridX, float& gridZ) const
{
    // The origin is the corner of patch (0, 0) in the node's space, so grid coordinates count
    // vertex spacings from that corner.
    const Vector3 position = GetNode()->GetWorldTransform().Inverse() * worldPosition;
    gridX = (position.x - patchWorldOrigin_.x) / spacing_.x;
    gridZ = (position.z - patchWorldOrigin_.y) / spacing_.z;
    // Converting a value beyond the int range (or NaN) to int is undefined: such positions have no grid cell.
    constexpr float LIMIT = 2147483520.0f;
    return std::fabs(gridX) < LIMIT && std::fabs(gridZ) < LIMIT;
}

float Terrain::GetHeight(const Vector3& worldPosition) const
{
    const Node* node = GetNode();
    float gridX;
    float gridZ;
    if (!node || !WorldToGrid(worldPosition, gridX, gridZ))
        return 0.0f;
    // Interpolates across the cell triangle holding the point, split along the same diagonal as
    // the full-detail index pattern.
    const CellTriangle triangle =
        GetCellTriangle((int)gridX, (int)gridZ, 1, gridX - std::floor(gridX), gridZ - std::floor(gridZ));
    float height = 0.0f;
    for (unsigned i = 0; i < 3; ++i)
        height += GetRawHeight(triangle.corners[i].x, triangle.corners[i].y) * triangle.weights[i];
    // Returned in world space: the local height is scaled by the node's world Y scale and raised
    // by its world Y position.
    return node->GetWorldScale().y * height + node->GetWorldPosition().y;
}

Vector3 Terrain::GetNormal(const Vector3& worldPosition) const
{
    const Node* node = GetNode();
    float gridX;
    float gridZ;
    if (!node || !WorldToGrid(worldPosition, gridX, gridZ))
        return Vector3::UP;
    const CellTriangle triangle =
        GetCellTriangle((int)gridX, (int)gridZ, 1, gridX - std::floor(gridX), gridZ - std::floor(gridZ));
    Vector3 normal;
    for (unsigned i = 0; i < 3; ++i)
        normal += GetRawNormal(triangle.corners[i].x, triangle.corners[i].y) * triangle.weights[i];
    // Blended over the same triangle as GetHeight, renormalised, then turned by the node's world
    // rotation.
    return node->GetWorldRotation() * normal.Normalized();
}

IntVector2 Terrain::WorldToHeightMap(const Vector3& worldPosition) const
{
    float gridX;
    float gridZ;
    if (!GetNode() || !WorldToGrid(worldPosition, gridX, gridZ))
        return IntVector2::ZERO;
    // Z is flipped because the image's top row is the grid's far edge: grid z 0 of a 257-row map
    // is image row 256.
    return IntVector2((int)gridX, numVertices_.y - 1 - (int)gridZ);
}

float Terrain::GetSourceHeight(int x, int z) const
{
    // The source array exists only while smoothing is on; otherwise every read gives 0.
    if (!sourceHeightData_)
        return 0.0f;
    // Reads past the edges clamp to the nearest border vertex, which SmoothHeights relies on at
    // the grid's rim.
    x = Clamp(x, 0, numVertices_.x - 1);
    z = Clamp(z, 0, numVertices_.y - 1);
    return sourceHeightData_[(size_t)z * (size_t)numVertices_.x + (size_t)x];
}

float Terrain::GetLodHeight(int x, int z, unsigned level) const
{
    // Height of the coarser mesh at this vertex, found in its cell of 2^level spacings. Example:
    // level 2 with x = 6, z = 1 gives cell (4, 0) and fractions 0.5 and 0.25.
    const int offset = 1 << level;
    const CellTriangle triangle = GetCellTriangle(x - x % offset, z - z % offset, offset,
        (float)(x % offset) / (float)offset, (float)(z % offset) / (float)offset);
    float height = 0.0f;
    for (unsigned i = 0; i < 3; ++i)
        height += GetRawHeight(triangle.corners[i].x, triangle.corners[i].y) * triangle.weights[i];
    return height;
}

Vector3 Terrain::GetRawNormal(int x, int z) const
{
    // Differences to the eight neighbours, read straight from the rows away from the grid's edges.
    float nw, n, ne, e, se, s, sw, w;
    if (heightData_ && x > 0 && z > 0 && x < numVertices_.x - 1 && z < numVertices_.y - 1)
    {
        // Signed: the offsets to the row below are negative (an unsigned 1 - stride would wrap around).
        const ptrdiff_t stride = numVertices_.x;
        const float* row = heightData_.get() + (ptrdiff_t)z * stride + x;
        const float base = row[0];
        nw = row[stride - 1] - base;
        n = row[stride] - base;
        ne = row[stride + 1] - base;
        e = row[1] - base;
        se = row[1 - stride] - base;
        s = row[-stride] - base;
        sw = row[-1 - stride] - base;
        w = row[-1] - base;
    }
    else
    {
        const float base = GetRawHeight(x, z);
        const auto d = [this, x, z, base](int dx, int dz) { return GetRawHeight(x + dx, z + dz) - base; };
        nw = d(-1, 1);
        n = d(0, 1);
        ne = d(1, 1);
        e = d(1, 0);
        se = d(1, -1);
        s = d(0, -1);
        sw = d(-1, -1);
        w = d(-1, 0);
    }
    // up is the mean horizontal spacing, and each neighbour adds a vector tilted away from a rise.
    // Example: e = 1, w = -1 and the rest 0 sum to (-2, 8 * up, 0), tilted towards -x.
    const float up = 0.5f * (spacing_.x + spacing_.z);
    return (Vector3(0.0f, up, s) + Vector3(-se, up, se) + Vector3(-e, up, 0.0f) + Vector3(-ne, up, -ne) +
        Vector3(0.0f, up, -n) + Vector3(nw, up, -nw) + Vector3(w, up, 0.0f) + Vector3(sw, up, sw))
        .Normalized();
}

void Terrain::CreatePatchGeometry(TerrainPatch* patch)
{
    // A patch of size 32 has 33 x 33 = 1089 vertices and shares its edge rows with its neighbours.
    const unsigned row = (unsigned)patchSize_ + 1;
    const unsigned numVertices = row * row;
    VertexBuffer* vertexBuffer = patch->GetVertexBuffer();
    const bool sameSize = vertexBuffer->GetVertexCount() == numVertices;
    // The buffer is resized only when the count or layout differs, so rebuilding a patch of the
    // same size keeps the existing buffer.
    if (!sameSize || vertexBuffer->GetElementMask() != PATCH_ELEMENT_MASK)
        vertexBuffer->SetSize(numVertices, PATCH_ELEMENT_MASK, false);
    // The CPU copy of the positions for ray tests and occlusion; the last one is rewritten when nothing else holds it.
    SharedArrayPtr<unsigned char> positions = patch->GetGeometry()->GetRawVertexData();
    // This local and the three geometries that share the array below make four references. More
    // means another holder, so a new array is made instead of overwriting the old one.
    if (!positions || positions.Refs() > 4 || patch->GetGeometry()->GetRawVertexSize() != sizeof(Vector3) || !sameSize)
        positions = new unsigned char[(size_t)numVertices * sizeof(Vector3)];
    auto* position = reinterpret_cast<float*>(positions.Get());

    const IntVector2& coordinates = patch->GetCoordinates();
    // A failed lock leaves dest null. The CPU positions and the box are still built; only the
    // vertex buffer is skipped.
    auto* dest = static_cast<float*>(vertexBuffer->Lock(0, numVertices));
    BoundingBox box;
    const float invVerticesX = 1.0f / (float)numVertices_.x;
    const float invVerticesZ = 1.0f / (float)numVertices_.y;
    for (int z = 0; z <= patchSize_; ++z)
    {
        for (int x = 0; x <= patchSize_; ++x)
        {
            const int gridX = coordinates.x * patchSize_ + x;
            const int gridZ = coordinates.y * patchSize_ + z;
            // Vertices are in the patch node's space: x and z from the patch corner, y the height
            // of the matching vertex of the whole grid.
            const Vector3 vertex((float)x * spacing_.x, GetRawHeight(gridX, gridZ), (float)z * spacing_.z);
            box.Merge(vertex);
            *position++ = vertex.x;
            *position++ = vertex.y;
            *position++ = vertex.z;
            if (!dest)
                continue;
            const Vector3 normal = GetRawNormal(gridX, gridZ);
            // The tangent is the x axis made perpendicular to the normal.
            const Vector3 tangent = (Vector3::RIGHT - normal * normal.DotProduct(Vector3::RIGHT)).Normalized();
            // Twelve floats in PATCH_ELEMENT_MASK order: position, normal, texture coordinate and
            // tangent with +1 in w. Texture coordinates span the whole terrain, so gridX 128 of
            // 257 gives u of about 0.498, and v is flipped like the image rows.
            const float values[12] = {vertex.x, vertex.y, vertex.z, normal.x, normal.y, normal.z,
                (float)gridX * invVerticesX, 1.0f - (float)gridZ * invVerticesZ, tangent.x, tangent.y, tangent.z, 1.0f};
            std::memcpy(dest, values, sizeof(values));
            dest += 12;
        }
    }
    if (dest)
    {
        vertexBuffer->Unlock();
        vertexBuffer->ClearDataLost();
    }

    patch->SetBoundingBox(box);
    // Before index data exists the geometries are left as they are. Full detail and max LOD use
    // the first range (level 0, no stitching); occlusion uses the coarsest range.
    if (!drawRanges_.Empty())
    {
        const TerrainDrawRange& full = drawRanges_.Front();
        const TerrainDrawRange& coarsest = drawRanges_.Back();
        Geometry* geometries[3] = {patch->GetGeometry(), patch->GetMaxLodGeometry(), patch->GetOcclusionGeometry()};
        for (unsigned i = 0; i < 3; ++i)
        {
            const TerrainDrawRange& range = i < 2 ? full : coarsest;
            geometries[i]->SetIndexBuffer(indexBuffer_);
            geometries[i]->SetDrawRange(TRIANGLE_LIST, range.start, range.count, 0, numVertices);
            geometries[i]->SetRawVertexData(positions, sizeof(Vector3), MASK_POSITION, numVertices);
        }
    }
    // Minus half the mean spacing, for example -1 with spacing 1 x 1.
    patch->SetOcclusionOffset(-0.5f * (spacing_.x + spacing_.z));
    patch->ResetLod();
}

void Terrain::CalculateLodErrors(TerrainPatch* patch)
{
    PODVector<float>& errors = patch->GetLodErrors();
    errors.Clear();
    const IntVector2& coordinates = patch->GetCoordinates();
    const int startX = coordinates.x * patchSize_;
    const int startZ = coordinates.y * patchSize_;
    // One error per level, indexed by level. With spacing 1 x 1 the floors are 0.5, 1, 2 and 4 for
    // levels 0 to 3, however flat the heights are.
    for (unsigned level = 0; level < numLodLevels_; ++level)
    {
        float maxError = 0.0f;
        const int offset = 1 << level;
        // Level 0 is the full mesh and has only the spacing floor.
        if (level > 0)
        {
            const size_t stride = (size_t)numVertices_.x;
            const float* heights = heightData_.get();
            for (int z = startZ; z <= startZ + patchSize_; ++z)
            {
                const int cellZ = z - z % offset;
                for (int x = startX; x <= startX + patchSize_; ++x)
                {
                    // Corners of the level's cells lie on the coarse mesh and have no error, so
                    // they are skipped.
                    if (!(x % offset) && !(z % offset))
                        continue;
                    const int cellX = x - x % offset;
                    // The cell's corners straight from the rows where the whole cell lies inside the grid (all but
                    // the far edges of the last patches).
                    if (cellX + offset >= numVertices_.x || cellZ + offset >= numVertices_.y)
                    {
                        // Where the cell reaches past the grid, GetLodHeight and GetRawHeight take
                        // the place of the direct array reads.
                        maxError = Max(maxError, std::fabs(GetLodHeight(x, z, level) - GetRawHeight(x, z)));
                        continue;
                    }
                    const CellTriangle triangle = GetCellTriangle(cellX, cellZ, offset,
                        (float)(x % offset) / (float)offset, (float)(z % offset) / (float)offset);
                    float lodHeight = 0.0f;
                    for (unsigned i = 0; i < 3; ++i)
                    {
                        const IntVector2& c = triangle.corners[i];
                        lodHeight += heights[(size_t)c.y * stride + (size_t)c.x] * triangle.weights[i];
                    }
                    maxError = Max(maxError, std::fabs(lodHeight - heights[(size_t)z * stride + (size_t)x]));
                }
            }
        }
        // A flat patch still loses horizontal detail at coarser levels: the error grows with the cell size.
        errors.Push(Max(maxError, 0.25f * (spacing_.x + spacing_.z) * (float)offset));
    }
}

void Terrain::UpdatePatchLod(TerrainPatch* patch)
{
    const unsigned level = patch->GetLodLevel();
    // Patterns are laid out by level, 16 per level and one for the last. With 4 levels, level 2
    // with a coarser north neighbour uses range 2 * 16 + 1 = 33, and level 3 always uses range 48.
    unsigned index = level * PATTERNS_PER_LEVEL;
    // The last level has only its plain pattern: there is no coarser neighbour to stitch to.
    if (level + 1 < numLodLevels_)
    {
        const TerrainPatch* neighbors[4] = {patch->GetNorthPatch(), patch->GetSouthPatch(), patch->GetWestPatch(),
            patch->GetEastPatch()};
        const unsigned bits[4] = {STITCH_NORTH, STITCH_SOUTH, STITCH_WEST, STITCH_EAST};
        for (unsigned i = 0; i < 4; ++i)
        {
            // A bit is set only for a neighbour drawn coarser. An equal or finer neighbour needs
            // no stitch on this side, and a missing neighbour at the grid edge never adds one.
            if (neighbors[i] && neighbors[i]->GetLodLevel() > level)
                index |= bits[i];
        }
    }
    // While drawRanges_ is still empty, the patch keeps its current range.
    if (index < drawRanges_.Size())
    {
        const unsigned row = (unsigned)patchSize_ + 1;
        const TerrainDrawRange& range = drawRanges_[index];
        patch->GetGeometry()->SetDrawRange(TRIANGLE_LIST, range.start, range.count, 0, row * row, false);
    }
}

void Terrain::SetHeightMapAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // An empty name or a missing cache clears the map; the rebuild waits for ApplyAttributes.
    Image* image = cache && !value.name.Empty() ? cache->GetResource<Image>(value.name) : nullptr;
    SetHeightMapInternal(image, false);
}

ResourceRef Terrain::GetHeightMapAttr() const
{
    return ResourceRef(Image::GetTypeStatic(), heightMap_ ? heightMap_->GetName() : String::EMPTY);
}

void Terrain::SetMaterialAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    SetMaterial(cache && !value.name.Empty() ? cache->GetResource<Material>(value.name) : nullptr);
}

ResourceRef Terrain::GetMaterialAttr() const
{
    return ResourceRef(Material::GetTypeStatic(), material_ ? material_->GetName() : String::EMPTY);
}

void Terrain::SetPatchSizeAttr(int size)
{
    // Stores the size without rebuilding; ApplyAttributes rebuilds once all attributes are set.
    if (!IsValidPatchSize(size) || size == patchSize_)
        return;
    patchSize_ = size;
    recreateTerrain_ = true;
}

bool Terrain::CheckHeightMap(const Image* image) const
{
    // No image is accepted and clears the terrain.
    if (!image)
        return true;
    if (image->IsCompressed())
    {
        ReportFailure("Height map", image->GetName(), "is block-compressed");
        return false;
    }
    // Widened to 64 bits so that width times height cannot overflow before the comparison.
    if ((uint64_t)image->GetWidth() * (uint64_t)image->GetHeight() > MAX_TERRAIN_VERTICES)
    {
        ReportFailure("Height map", image->GetName(),
            ToString("has %d x %d pixels, more than a terrain holds", image->GetWidth(), image->GetHeight()));
        return false;
    }
    return true;
}

bool Terrain::SetHeightMapInternal(Image* image, bool recreateNow)
{
    // A rejected image leaves the current map, its subscription and the terrain unchanged.
    if (!CheckHeightMap(image))
        return false;
    // Reload events are followed only for the current map.
    if (heightMap_)
        UnsubscribeFromEvent(heightMap_, E_RELOADFINISHED);
    if (image)
        SubscribeToEvent(image, E_RELOADFINISHED, MORVEK_HANDLER(Terrain, HandleHeightMapReloadFinished));
    heightMap_ = image;
    if (recreateNow)
        CreateGeometry();
    else
        recreateTerrain_ = true;
    return true;
}

void Terrain::HandleHeightMapReloadFinished(StringHash /*eventType*/, VariantMap& /*eventData*/) { CreateGeometry(); }

void Terrain::CreateGeometry()
{
    // Cleared first, so even an early return ends the pending rebuild.
    recreateTerrain_ = false;
    Node* node = GetNode();
    if (!node)
        return;
    // A reloaded image may no longer be readable as heights: the terrain then stays as it was built.
    if (!CheckHeightMap(heightMap_))
        return;
    // An image without pixel data is treated as no image, which empties the grid.
    const Image* image = heightMap_ && heightMap_->GetData() ? heightMap_.Get() : nullptr;

    const bool updateAll = SizeGrid(image);
    const IntVector2 numPatches = numPatches_;
    // Patch nodes outside the new grid go; those inside are reused with their settings.
    if (updateAll)
    {
        // The child list is copied because RemoveChild changes the node's children during the
        // loop.
        const Vector<SharedPtr<Node>> children = node->GetChildren();
        for (const SharedPtr<Node>& child : children)
        {
            if (child->HasComponent(TerrainPatch::GetTypeStatic()) && !IsPatchNameInGrid(child->GetName(), numPatches))
                node->RemoveChild(child);
        }
    }

    const bool hadPatches = !patches_.Empty();
    // One flag per patch, all set when everything must be rebuilt; otherwise ReadHeights sets the
    // flags of changed patches.
    PODVector<unsigned char> dirtyPatches((unsigned)(numPatches.x * numPatches.y));
    for (unsigned char& dirty : dirtyPatches)
        dirty = updateAll;
    // The weak list is rebuilt by CreatePatches from the nodes that exist now.
    patches_.Clear();

    if (image)
    {
        ReadHeights(image, updateAll, dirtyPatches);
        CreatePatches(node);
        // Index patterns depend only on the patch size and LOD count, so they are remade only when
        // the grid changed.
        if (updateAll)
            CreateIndexData();
        // Smoothing runs after the raw heights are read and before the patch geometry is built
        // from the smoothed heights.
        if (smoothing_)
            SmoothHeights(dirtyPatches);
        UpdatePatches(dirtyPatches);
    }

    // The event also fires when a terrain that had patches loses them all.
    if (!patches_.Empty() || hadPatches)
    {
        using namespace TerrainCreated;
        VariantMap& eventData = GetEventDataMap();
        eventData[P_NODE] = node;
        node->SendEvent(E_TERRAINCREATED, eventData);
    }
}

bool Terrain::SizeGrid(const Image*& image)
{
    // Counts halvings while the size stays above 4: size 32 gives 4 levels down to 4 cells per
    // side, and size 4 gives 1. The count is capped at MAX_TERRAIN_LOD_LEVELS.
    numLodLevels_ = 1;
    for (int size = patchSize_; size > 4 && numLodLevels_ < MAX_TERRAIN_LOD_LEVELS; size /= 2)
        ++numLodLevels_;
    patchWorldSize_ = Vector2(spacing_.x * (float)patchSize_, spacing_.z * (float)patchSize_);

    IntVector2 numPatches;
    IntVector2 numVertices;
    if (image)
    {
        // Pixels beyond whole patches are ignored. A width of 300 with patch size 32 gives 299 /
        // 32 = 9 patches and 289 vertices; a width of 257 gives 8 patches and uses all 257 pixels.
        numPatches = IntVector2((image->GetWidth() - 1) / patchSize_, (image->GetHeight() - 1) / patchSize_);
        numVertices = IntVector2(numPatches.x * patchSize_ + 1, numPatches.y * patchSize_ + 1);
    }
    // A change of vertex count, spacing or patch size rebuilds every patch; otherwise only patches
    // with changed heights are rebuilt.
    bool updateAll = numVertices != lastNumVertices_ || spacing_ != lastSpacing_ || patchSize_ != lastPatchSize_;
    const uint64_t numHeights = (uint64_t)numVertices.x * (uint64_t)numVertices.y;
    // Arrays of the right size are overwritten in place: a new one would only cost fresh memory.
    const bool resized = numVertices != lastNumVertices_;
    if (image)
    {
        if (!heightData_ || resized)
            heightData_ = AllocateHeights(numHeights);
        // Smoothing keeps the raw heights in a second array and always rebuilds every patch.
        if (smoothing_)
        {
            if (!sourceHeightData_ || resized)
                sourceHeightData_ = AllocateHeights(numHeights);
            updateAll = true;
        }
        else
            sourceHeightData_.reset();
        // If allocation fails, the terrain is emptied: zero patches and vertices, and both arrays
        // freed below.
        if (!heightData_ || (smoothing_ && !sourceHeightData_))
        {
            ReportFailure("Height map", heightMap_->GetName(), "needs more memory than there is");
            image = nullptr;
            numPatches = numVertices = IntVector2::ZERO;
            updateAll = true;
        }
    }
    if (!image)
    {
        heightData_.reset();
        sourceHeightData_.reset();
    }
    numPatches_ = numPatches;
    numVertices_ = numVertices;
    // The grid is centred on the node: 8 patches of 32 with spacing 1 put the origin at -128.
    patchWorldOrigin_ =
        Vector2(-0.5f * (float)numPatches.x * patchWorldSize_.x, -0.5f * (float)numPatches.y * patchWorldSize_.y);
    // Remembered so the next call can tell whether the grid's shape changed.
    lastNumVertices_ = numVertices;
    lastSpacing_ = spacing_;
    lastPatchSize_ = patchSize_;
    return updateAll;
}

void Terrain::CreatePatches(Node* node)
{
    // One pass over the children finds every existing patch node by name.
    HashMap<StringHash, Node*> childrenByName;
    // Children are matched by name hash; a later child with the same hash replaces an earlier one
    // in the map.
    for (const SharedPtr<Node>& child : node->GetChildren())
        childrenByName[child->GetNameHash()] = child;
    patches_.Reserve((unsigned)(numPatches_.x * numPatches_.y));
    for (int z = 0; z < numPatches_.y; ++z)
    {
        for (int x = 0; x < numPatches_.x; ++x)
        {
            const String name = "Patch_" + String(x) + "_" + String(z);
            auto it = childrenByName.Find(StringHash(name));
            Node* patchNode = it != childrenByName.End() ? it->second_ : nullptr;
            if (!patchNode)
            {
                // New patch nodes are created LOCAL and made temporary; reused nodes keep their
                // own mode and flag.
                patchNode = node->CreateChild(name, LOCAL);
                patchNode->SetTemporary(true);
            }
            // Pushed with z outer and x inner, the order GetPatch(x, z) indexes by.
            patches_.Push(WeakPtr<TerrainPatch>(PreparePatch(patchNode, x, z)));
        }
    }
}

void Terrain::UpdatePatches(const PODVector<unsigned char>& dirtyPatches)
{
    for (unsigned i = 0; i < patches_.Size(); ++i)
    {
        TerrainPatch* patch = patches_[i];
        // Clean patches keep their vertices and errors but still get new neighbour links, since
        // patches_ was rebuilt.
        if (dirtyPatches[i])
        {
            CreatePatchGeometry(patch);
            CalculateLodErrors(patch);
        }
        const IntVector2& coordinates = patch->GetCoordinates();
        // North is +z, south -z, west -x and east +x; GetPatch gives null past the grid edges.
        patch->SetNeighbors(GetPatch(coordinates.x, coordinates.y + 1), GetPatch(coordinates.x, coordinates.y - 1),
            GetPatch(coordinates.x - 1, coordinates.y), GetPatch(coordinates.x + 1, coordinates.y));
    }
}

TerrainPatch* Terrain::PreparePatch(Node* patchNode, int x, int z)
{
    // An unchanged position is left alone: setting it would move the patch in the octree again.
    const Vector3 position(patchWorldOrigin_.x + (float)x * patchWorldSize_.x, 0.0f,
        patchWorldOrigin_.y + (float)z * patchWorldSize_.y);
    if (patchNode->GetPosition() != position)
        patchNode->SetPosition(position);
    // Settings are copied only into a new component; an existing one keeps its settings, which the
    // terrain's setters have kept in step.
    auto* patch = patchNode->GetComponent<TerrainPatch>();
    if (!patch)
    {
        patch = patchNode->CreateComponent<TerrainPatch>(LOCAL);
        patch->SetEnabled(IsEnabledEffective());
        patch->SetMaterial(material_);
        patch->SetDrawDistance(drawDistance_);
        patch->SetShadowDistance(shadowDistance_);
        patch->SetLodBias(lodBias_);
        patch->SetViewMask(viewMask_);
        patch->SetLightMask(lightMask_);
        patch->SetShadowMask(shadowMask_);
        patch->SetZoneMask(zoneMask_);
        patch->SetMaxLights(maxLights_);
        patch->SetCastShadows(castShadows_);
        patch->SetOccluder(occluder_);
        patch->SetOccludee(occludee_);
    }
    // A reused node's name says where it lies; its owner and coordinates are this terrain's grid.
    patch->SetOwner(this);
    patch->SetCoordinates(IntVector2(x, z));
    return patch;
}

void Terrain::ReadHeights(const Image* image, bool updateAll, PODVector<unsigned char>& dirtyPatches)
{
    // With smoothing on, raw heights go to the source array and SmoothHeights fills heightData_
    // from it.
    float* heights = smoothing_ ? sourceHeightData_.get() : heightData_.get();
    const unsigned components = image->GetComponents();
    const unsigned char* data = image->GetData();
    // The row stride is the image's full width, which may be larger than the vertex count per row.
    const size_t rowBytes = (size_t)image->GetWidth() * components;
    const float scale = spacing_.y;
    PODVector<float> row((unsigned)numVertices_.x);
    IntRect dirty(-1, -1, -1, -1);
    for (int z = 0; z < numVertices_.y; ++z)
    {
        // The image's top row is the terrain's far edge. Each row is converted whole, then compared: rows that did
        // not change cost one comparison of their bytes.
        const unsigned char* pixel = data + (size_t)(numVertices_.y - 1 - z) * rowBytes;
        if (components == 1)
        {
            for (int x = 0; x < numVertices_.x; ++x)
                row[x] = (float)pixel[x] * scale;
        }
        else
        {
            for (int x = 0; x < numVertices_.x; ++x, pixel += components)
                row[x] = PixelHeight(pixel, scale);
        }
        float* dest = heights + (size_t)z * (size_t)numVertices_.x;
        const size_t bytes = (size_t)numVertices_.x * sizeof(float);
        // Compares bit patterns, not float values. Only a row that differs is scanned vertex by
        // vertex to grow the dirty rectangle in grid coordinates.
        if (!updateAll && std::memcmp(dest, row.Buffer(), bytes) != 0)
        {
            for (int x = 0; x < numVertices_.x; ++x)
            {
                if (std::memcmp(&dest[x], &row[x], sizeof(float)) == 0)
                    continue;
                if (dirty.left < 0)
                    dirty = IntRect(x, z, x, z);
                else
                    dirty = IntRect(Min(dirty.left, x), Min(dirty.top, z), Max(dirty.right, x), Max(dirty.bottom, z));
            }
        }
        // Every row is written, whether it changed or not.
        std::memcpy(dest, row.Buffer(), bytes);
    }
    if (updateAll)
        return;

    // A changed vertex moves the normals and the coarser levels' triangles around it: the patches within the
    // coarsest cell size (one more on the right and bottom, where a vertex's normal reads its neighbours) follow.
    const int extent = 1 << (numLodLevels_ - 1);
    // Example with 4 levels (extent 8) and patch size 32: a change only at x = 40 marks columns 32
    // / 32 = 1 to 49 / 32 = 1, and one at x = 30 marks columns 0 to 1.
    const int left = Max((dirty.left - extent) / patchSize_, 0);
    const int top = Max((dirty.top - extent) / patchSize_, 0);
    const int right = Min((dirty.right + extent + 1) / patchSize_, numPatches_.x - 1);
    const int bottom = Min((dirty.bottom + extent + 1) / patchSize_, numPatches_.y - 1);
    for (int z = top; z <= bottom; ++z)
    {
        for (int x = left; x <= right; ++x)
            dirtyPatches[(unsigned)(z * numPatches_.x + x)] = 1;
    }
}

void Terrain::SmoothHeights(const PODVector<unsigned char>& dirtyPatches)
{
    for (int patchZ = 0; patchZ < numPatches_.y; ++patchZ)
    {
        for (int patchX = 0; patchX < numPatches_.x; ++patchX)
        {
            if (!dirtyPatches[(unsigned)(patchZ * numPatches_.x + patchX)])
                continue;
            // A patch's range includes its shared edge rows, so neighbours write the same border
            // vertices with the same values.
            for (int z = patchZ * patchSize_; z <= (patchZ + 1) * patchSize_; ++z)
            {
                float* dest = heightData_.get() + (size_t)z * (size_t)numVertices_.x;
                for (int x = patchX * patchSize_; x <= (patchX + 1) * patchSize_; ++x)
                {
                    // A 3 x 3 blur weighted 1 2 1 / 2 4 2 / 1 2 1, which sums to 16; reads at the
                    // grid edge clamp to the border.
                    const float smoothed = GetSourceHeight(x - 1, z - 1) + 2.0f * GetSourceHeight(x, z - 1) +
                        GetSourceHeight(x + 1, z - 1) + 2.0f * GetSourceHeight(x - 1, z) +
                        4.0f * GetSourceHeight(x, z) + 2.0f * GetSourceHeight(x + 1, z) +
                        GetSourceHeight(x - 1, z + 1) + 2.0f * GetSourceHeight(x, z + 1) +
                        GetSourceHeight(x + 1, z + 1);
                    dest[x] = smoothed / 16.0f;
                }
            }
        }
    }
}

void Terrain::CreateIndexData()
{
    // 16-bit indices are enough: the largest patch, size 128, has 129 * 129 = 16641 vertices.
    PODVector<unsigned short> indices;
    drawRanges_.Clear();
    const int row = patchSize_ + 1;
    // Indices are local to one patch, row by row with row = patchSize + 1, the vertex order
    // CreatePatchGeometry writes.
    const auto add = [&indices, row](int x, int z) { indices.Push((unsigned short)(z * row + x)); };
    const auto triangle = [&add](int x1, int z1, int x2, int z2, int x3, int z3) {
        add(x1, z1);
        add(x2, z2);
        add(x3, z3);
    };

    for (unsigned level = 0; level < numLodLevels_; ++level)
    {
        const int k = 1 << level;
        // Every level but the last gets all 16 patterns in bit order, so a pattern's range index
        // is level * 16 + bits.
        const unsigned numPatterns = level + 1 < numLodLevels_ ? PATTERNS_PER_LEVEL : 1;
        for (unsigned pattern = 0; pattern < numPatterns; ++pattern)
        {
            const bool north = pattern & STITCH_NORTH;
            const bool south = pattern & STITCH_SOUTH;
            const bool west = pattern & STITCH_WEST;
            const bool east = pattern & STITCH_EAST;
            const unsigned start = indices.Size();

            // The interior, without the stitched edges.
            for (int z = south ? k : 0; z < patchSize_ - (north ? k : 0); z += k)
            {
                for (int x = west ? k : 0; x < patchSize_ - (east ? k : 0); x += k)
                {
                    // Both triangles split the cell along the diagonal from (x, z + k) to (x + k,
                    // z), the split GetCellTriangle assumes.
                    triangle(x, z + k, x + k, z, x, z);
                    triangle(x, z + k, x + k, z + k, x + k, z);
                }
            }
            // Each stitched edge: a fan of the fine row's vertices to every second coarse vertex, leaving the
            // corner triangles to the neighbouring stitched edge where there is one.
            if (north)
            {
                // The north strip is the last row of cells; each step of 2k matches one edge
                // segment of the coarser neighbour.
                const int z = patchSize_ - k;
                for (int x = 0; x < patchSize_; x += 2 * k)
                {
                    if (x > 0 || !west)
                        triangle(x, z + k, x + k, z, x, z);
                    triangle(x, z + k, x + 2 * k, z + k, x + k, z);
                    if (x < patchSize_ - 2 * k || !east)
                        triangle(x + 2 * k, z + k, x + 2 * k, z, x + k, z);
                }
            }
            if (south)
            {
                const int z = 0;
                for (int x = 0; x < patchSize_; x += 2 * k)
                {
                    if (x > 0 || !west)
                        triangle(x, z + k, x + k, z + k, x, z);
                    triangle(x, z, x + k, z + k, x + 2 * k, z);
                    if (x < patchSize_ - 2 * k || !east)
                        triangle(x + k, z + k, x + 2 * k, z + k, x + 2 * k, z);
                }
            }
            if (west)
            {
                const int x = 0;
                for (int z = 0; z < patchSize_; z += 2 * k)
                {
                    if (z > 0 || !south)
                        triangle(x, z, x + k, z + k, x + k, z);
                    triangle(x, z + 2 * k, x + k, z + k, x, z);
                    if (z < patchSize_ - 2 * k || !north)
                        triangle(x, z + 2 * k, x + k, z + 2 * k, x + k, z + k);
                }
            }
            if (east)
            {
                const int x = patchSize_ - k;
                for (int z = 0; z < patchSize_; z += 2 * k)
                {
                    if (z > 0 || !south)
                        triangle(x, z, x, z + k, x + k, z);
                    triangle(x, z + k, x + k, z + 2 * k, x + k, z);
                    if (z < patchSize_ - 2 * k || !north)
                        triangle(x, z + k, x, z + 2 * k, x + k, z + 2 * k);
                }
            }
            // Ranges are pushed in pattern order, so their index matches the one UpdatePatchLod
            // computes.
            drawRanges_.Push(TerrainDrawRange{start, indices.Size() - start});
        }
    }

    // All levels and patterns share one buffer, which is replaced whole.
    indexBuffer_->SetSize(indices.Size(), false);
    indexBuffer_->SetData(indices.Buffer());
}

}
