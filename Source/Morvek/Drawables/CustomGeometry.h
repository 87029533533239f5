// The drawable whose geometries are defined vertex by vertex instead of loaded from a model.
#pragma once

#include <Morvek/Foundation/Vector2.h>
#include <Morvek/Foundation/Vector4.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/Renderer/Drawable.h>

namespace Morvek
{

class Material;
class VertexBuffer;

/// One source vertex; colour packed with red in the lowest byte.
struct CustomGeometryVertex
{
    Vector3 position;
    Vector3 normal;
    unsigned color = 0;
    Vector2 texCoord;
    Vector4 tangent;
};

/// Geometries built from listed vertices, each with its primitive type and material, packed at Commit into one
/// shadowed vertex buffer that every geometry draws a range of. Takes part in ray queries and occlusion like a
/// static model.
class CustomGeometry : public Drawable
{
    MORVEK_OBJECT(CustomGeometry, Drawable);

public:
    explicit CustomGeometry(Context* context);
    ~CustomGeometry() override;
    static void RegisterObject(Context* context);

    void ProcessRayQuery(const RayOctreeQuery& query, PODVector<RayQueryResult>& results) override;
    /// The geometry of that batch at every level.
    Geometry* GetLodGeometry(unsigned batchIndex, unsigned level) override;
    unsigned GetNumOccluderTriangles() override;
    bool DrawOcclusion(OcclusionBuffer* buffer) override;

    /// No geometries at all; the element mask is back to positions only.
    void Clear();
    /// Slots beyond the old count start as empty triangle lists; kept slots keep their vertices.
    void SetNumGeometries(unsigned num);
    /// Start (again) a geometry below the count: its vertices are emptied. Geometry 0 resets the element mask.
    void BeginGeometry(unsigned index, PrimitiveType type);
    /// Size a geometry's vertex list for filling through GetVertex; each flag adds its element to the mask.
    void DefineGeometry(unsigned index, PrimitiveType type, unsigned numVertices, bool hasNormals, bool hasColors,
        bool hasTexCoords, bool hasTangents);
    void DefineVertex(const Vector3& position);
    /// The following four set the last vertex of the current geometry and add their element to the mask.
    void DefineNormal(const Vector3& normal);
    void DefineColor(const Color& color);
    void DefineTexCoord(const Vector2& texCoord);
    void DefineTangent(const Vector4& tangent);
    /// Pack every geometry into the vertex buffer and give each its range; the bounds follow the vertices.
    void Commit();
    void SetMaterial(Material* material);
    /// False for an index out of range.
    bool SetMaterial(unsigned index, Material* material);
    /// Takes effect at the next Commit.
    void SetDynamic(bool enable);

    unsigned GetNumGeometries() const { return geometries_.Size(); }
    /// 0 for an index out of range.
    unsigned GetNumVertices(unsigned index) const;
    bool IsDynamic() const { return dynamic_; }
    /// Null for an index out of range.
    Material* GetMaterial(unsigned index = 0) const;
    /// For editing until the next change of that geometry's list; null when either index is out of range.
    CustomGeometryVertex* GetVertex(unsigned geometryIndex, unsigned vertexNum);
    Vector<Vector<CustomGeometryVertex>>& GetVertices() { return vertices_; }
    PrimitiveType GetPrimitiveType(unsigned index) const
    {
        return index < primitiveTypes_.Size() ? primitiveTypes_[index] : TRIANGLE_LIST;
    }
    unsigned GetElementMask() const { return elementMask_; }
    VertexBuffer* GetVertexBuffer() const { return vertexBuffer_; }
    Geometry* GetGeometry(unsigned index) const { return index < geometries_.Size() ? geometries_[index] : nullptr; }

    /// The element mask bits a custom geometry may hold.
    static constexpr unsigned ELEMENT_MASK = MASK_POSITION | MASK_NORMAL | MASK_COLOR | MASK_TEXCOORD | MASK_TANGENT;

    void SetGeometryDataAttr(const PODVector<unsigned char>& value);
    PODVector<unsigned char> GetGeometryDataAttr() const;
    void SetMaterialsAttr(const ResourceRefList& value);
    const ResourceRefList& GetMaterialsAttr() const;

protected:
    void OnWorldBoundingBoxUpdate() override;

private:
    Vector<PrimitiveType> primitiveTypes_;
    Vector<Vector<CustomGeometryVertex>> vertices_;
    Vector<SharedPtr<Geometry>> geometries_;
    SharedPtr<VertexBuffer> vertexBuffer_;
    unsigned elementMask_ = MASK_POSITION;
    unsigned geometryIndex_ = 0;
    mutable ResourceRefList materialsAttr_;
    bool dynamic_ = false;
};

}
