// The model resource: vertex and index buffers, geometries with their levels of detail, morphs and a skeleton,
// loaded from and saved to "KMDL" files.
#pragma once

#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/GraphicsDevice/GraphicsDefs.h>
#include <Morvek/GraphicsDevice/IndexBuffer.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

/// What one morph changes in one vertex buffer. The data holds vertexCount records: a 32-bit vertex index,
/// then three floats each for the position, normal and tangent offsets the mask names, in that order.
struct VertexBufferMorph
{
    unsigned elementMask = 0;
    unsigned vertexCount = 0;
    unsigned dataSize = 0;
    SharedArrayPtr<unsigned char> morphData;
};

/// A named vertex morph over one or more vertex buffers.
struct ModelMorph
{
    String name;
    StringHash nameHash;
    float weight = 0.0f;
    HashMap<unsigned, VertexBufferMorph> buffers;
};

/// A mesh as a resource. All its buffers keep CPU shadows so that ray tests, occlusion, decals and skinning
/// can read them. A synchronous load reads the vertex and index data straight into the buffers; a background
/// load keeps it pending until EndLoad on the main thread creates the buffers. Counts and sizes in the file
/// are checked against the bytes that remain, so a corrupt file fails the load instead of allocating or
/// reading what is not there.
class Model : public Resource
{
    MORVEK_RESOURCE(Model, Resource);

public:
    explicit Model(Context* context);
    ~Model() override;
    static void RegisterObject(Context* context);

    bool BeginLoad(Deserializer& source) override;
    bool EndLoad() override;
    /// False when any write fails.
    bool Save(Serializer& dest) const override;
    /// A copy with its own buffers, geometries and morph data.
    SharedPtr<Model> Clone(const String& cloneName = String::EMPTY) const;

    const BoundingBox& GetBoundingBox() const { return boundingBox_; }
    Skeleton& GetSkeleton() { return skeleton_; }
    const Skeleton& GetSkeleton() const { return skeleton_; }
    const Vector<SharedPtr<VertexBuffer>>& GetVertexBuffers() const { return vertexBuffers_; }
    const Vector<SharedPtr<IndexBuffer>>& GetIndexBuffers() const { return indexBuffers_; }
    unsigned GetNumGeometries() const { return geometries_.Size(); }
    /// Level count of a geometry; 0 when out of range.
    unsigned GetNumGeometryLodLevels(unsigned index) const;
    const Vector<Vector<SharedPtr<Geometry>>>& GetGeometries() const { return geometries_; }
    /// Null when either index is out of range.
    Geometry* GetGeometry(unsigned index, unsigned lodLevel) const;
    const Vector<PODVector<unsigned>>& GetGeometryBoneMappings() const { return geometryBoneMappings_; }
    const PODVector<Vector3>& GetGeometryCenters() const { return geometryCenters_; }
    /// The zero vector when out of range.
    const Vector3& GetGeometryCenter(unsigned index) const;
    const Vector<ModelMorph>& GetMorphs() const { return morphs_; }
    unsigned GetNumMorphs() const { return morphs_.Size(); }
    /// 0 when bufferIndex is not below the number of vertex buffers.
    unsigned GetMorphRangeStart(unsigned bufferIndex) const;
    unsigned GetMorphRangeCount(unsigned bufferIndex) const;

private:
    /// Vertex data read on the loader thread, waiting for EndLoad.
    struct PendingVertexBuffer
    {
        unsigned vertexCount = 0;
        unsigned elementMask = 0;
        unsigned dataSize = 0;
        SharedArrayPtr<unsigned char> data;
    };
    struct PendingIndexBuffer
    {
        unsigned indexCount = 0;
        unsigned indexSize = 0;
        unsigned dataSize = 0;
        SharedArrayPtr<unsigned char> data;
    };
    struct PendingGeometry
    {
        PrimitiveType type = TRIANGLE_LIST;
        unsigned vbRef = 0;
        unsigned ibRef = 0;
        unsigned indexStart = 0;
        unsigned indexCount = 0;
    };

    bool LoadVertexBuffers(Deserializer& source, bool async, unsigned& memoryUse);
    bool LoadIndexBuffers(Deserializer& source, bool async, unsigned& memoryUse);
    bool LoadGeometries(Deserializer& source, unsigned& memoryUse);
    bool LoadMorphs(Deserializer& source, unsigned& memoryUse);
    /// Drop what BeginLoad left for EndLoad and fail the load.
    bool FailLoad(const char* reason);

    BoundingBox boundingBox_;
    Skeleton skeleton_;
    Vector<SharedPtr<VertexBuffer>> vertexBuffers_;
    Vector<SharedPtr<IndexBuffer>> indexBuffers_;
    Vector<Vector<SharedPtr<Geometry>>> geometries_;
    Vector<PODVector<unsigned>> geometryBoneMappings_;
    PODVector<Vector3> geometryCenters_;
    Vector<ModelMorph> morphs_;
    PODVector<unsigned> morphRangeStarts_;
    PODVector<unsigned> morphRangeCounts_;
    Vector<PendingVertexBuffer> loadVBData_;
    Vector<PendingIndexBuffer> loadIBData_;
    Vector<Vector<PendingGeometry>> loadGeometries_;
};

}
