// DecalSet: the "Decals" attribute, its decals and the bones of skinned decals as bytes.
#include <Morvek/Drawables/DecalSet.h>

#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

namespace
{

/// Bytes of a stored vertex: the decal vertex's own layout, without the skinning elements for static decals.
unsigned StoredVertexSize(bool skinned) { return skinned ? (unsigned)sizeof(DecalSetVertex) : 48u; }
/// The fewest bytes a decal (two floats, two counts) and a bone (a name's terminator, a mask, a matrix) take.
constexpr unsigned MIN_DECAL_BYTES = 10;
constexpr unsigned MIN_BONE_BYTES = 50;
/// Indices of one decal are 16-bit.
constexpr unsigned MAX_DECAL_VERTICES = 65536;

}

// Replaces all decals with those stored in the attribute bytes. The decals are removed first, so
// an empty value or refused data leaves the set with no decals. No member is written until every
// decal and bone has passed its checks.
void DecalSet::SetDecalsAttr(const PODVector<unsigned char>& value)
{
    RemoveAllDecals();
    if (value.Empty())
        return;

    MemoryBuffer source(value);
    // Counts the bytes not yet read. Every count taken from the data is bounded by this before
    // anything is sized from it.
    const auto remaining = [&source]() { return source.GetSize() - source.GetPosition(); };
    // The data comes from outside: it is checked whole before any of it is used, and refused whole.
    const auto refuse = [this](const String& reason) {
        const Node* node = GetNode();
        ReportFailure("Decal set", node ? node->GetName() : String::EMPTY, "corrupt decals: " + reason);
    };

    // The layout is a skinned flag, then a decal count, then for each decal two floats, the vertex
    // and index counts, the vertices and the 16-bit indices. Bones follow only for skinned data,
    // after all the decals.
    const bool skinned = source.ReadBool();
    const unsigned vertexSize = StoredVertexSize(skinned);
    const unsigned numDecals = source.ReadVLE();
    // Every decal takes at least MIN_DECAL_BYTES, so with 100 bytes left at most 10 decals can
    // pass. Dividing instead of multiplying keeps the check from overflowing on a huge count.
    if (numDecals > remaining() / MIN_DECAL_BYTES)
        return refuse(ToString("%u decals in %u bytes", numDecals, remaining()));

    List<ProjectedDecal> decals;
    unsigned totalVertices = 0;
    unsigned totalIndices = 0;
    unsigned largestBlendIndex = 0;
    bool anyBlendIndex = false;
    for (unsigned i = 0; i < numDecals; ++i)
    {
        // The first check bounds the total, but earlier decals may already have used up the bytes,
        // so each decal checks again.
        if (remaining() < MIN_DECAL_BYTES)
            return refuse("the data ends inside a decal");
        ProjectedDecal decal;
        decal.timer = source.ReadFloat();
        decal.timeToLive = source.ReadFloat();
        const unsigned numVertices = source.ReadVLE();
        const unsigned numIndices = source.ReadVLE();
        // The size is computed in 64 bits so a huge count cannot wrap below the remaining bytes.
        // For example, 1000 static vertices at 48 bytes and 300 indices need 48000 + 600 = 48600
        // bytes.
        const unsigned long long bytes = (unsigned long long)numVertices * vertexSize + 2ull * numIndices;
        // The vertex limit matches 16-bit indices, and each index must also be below this decal's
        // own vertex count.
        if (numVertices > MAX_DECAL_VERTICES || bytes > remaining())
            return refuse(ToString("decal %u of %u vertices and %u indices", i, numVertices, numIndices));
        // Only whole triangles are accepted: 6 indices pass, 7 are refused.
        if (numIndices % 3)
            return refuse(ToString("decal %u has %u indices, not whole triangles", i, numIndices));

        decal.vertices.Resize(numVertices);
        for (DecalSetVertex& vertex : decal.vertices)
        {
            // The stored fields follow the vertex's own layout; static decals leave the skinning fields zero.
            vertex = DecalSetVertex();
            source.Read(&vertex, vertexSize);
            if (skinned)
            {
                // Keeps the highest blend index over all skinned vertices. It can only be checked
                // against the bone count after the bones are read, since they come after the
                // decals.
                for (unsigned char index : vertex.blendIndices)
                    largestBlendIndex = Max(largestBlendIndex, (unsigned)index);
                anyBlendIndex = true;
            }
        }
        decal.indices.Resize(numIndices);
        for (unsigned short& index : decal.indices)
        {
            index = source.ReadUShort();
            // An index at or past the vertex count would make drawing read outside this decal's
            // vertices.
            if (index >= numVertices)
                return refuse(ToString("decal %u has index %u of %u vertices", i, index, numVertices));
        }
        // The box is built from the vertices just read, so it must follow the vertex loop.
        decal.CalculateBoundingBox();
        totalVertices += numVertices;
        totalIndices += numIndices;
        decals.Push(std::move(decal));
    }

    Vector<Bone> bones;
    if (skinned)
    {
        const unsigned numBones = source.ReadVLE();
        // Every bone takes at least MIN_BONE_BYTES, which bounds the count by the bytes left.
        // MAX_DECAL_BONES caps it as well.
        if (numBones > MAX_DECAL_BONES || numBones > remaining() / MIN_BONE_BYTES)
            return refuse(ToString("%u bones in %u bytes", numBones, remaining()));
        bones.Resize(numBones);
        for (Bone& bone : bones)
        {
            bone.name = source.ReadString();
            bone.nameHash = StringHash(bone.name);
            if (remaining() < 1)
                return refuse("the data ends inside a bone");
            bone.collisionMask = source.ReadUByte();
            // Bytes this bone still needs: 4 for a radius when the sphere bit is set, 24 for a box
            // when the box bit is set, and always 48 for the offset matrix. With both bits set the
            // bone needs 76 bytes.
            const unsigned shapeBytes = (bone.collisionMask & BONECOLLISION_SPHERE ? 4u : 0u) +
                (bone.collisionMask & BONECOLLISION_BOX ? 24u : 0u) + 48u;
            if (remaining() < shapeBytes)
                return refuse("the data ends inside a bone");
            if (bone.collisionMask & BONECOLLISION_SPHERE)
                bone.radius = source.ReadFloat();
            if (bone.collisionMask & BONECOLLISION_BOX)
                bone.boundingBox = source.ReadBoundingBox();
            bone.offsetMatrix = source.ReadMatrix3x4();
        }
        // The indices choose skin matrices: one beyond the bones would read past the shader's array.
        if (anyBlendIndex && largestBlendIndex >= numBones)
            return refuse(ToString("blend index %u of %u bones", largestBlendIndex, numBones));
    }

    // Reached only when all checks pass, so the new decals, counts and bones are committed
    // together.
    decals_ = std::move(decals);
    numVertices_ = totalVertices;
    numIndices_ = totalIndices;
    skinned_ = skinned;
    bones_ = std::move(bones);
    // One identity skin matrix per bone, held until skinning computes real ones.
    skinMatrices_.Resize(bones_.Size());
    for (Matrix3x4& matrix : skinMatrices_)
        matrix = Matrix3x4::IDENTITY;
    if (skinned_)
    {
        // Static data leaves both flags as they were. Skinned data asks for its bones to be
        // assigned and its skinning updated later.
        assignBonesPending_ = true;
        skinningDirty_ = true;
    }
    // The buffers are sized by the budgets: decals beyond them would not fit.
    TrimToBudgets();

    // These calls run after the members are committed, so they see the new decals and counts.
    UpdateTimerSubscription(true);
    UpdateBatch();
    MarkDecalsDirty();
    bufferSizeDirty_ = true;
}

// Writes the same layout that SetDecalsAttr reads: the vertex size follows skinned_, and bones are
// written only for skinned sets, so the bytes load back unchanged.
PODVector<unsigned char> DecalSet::GetDecalsAttr() const
{
    VectorBuffer dest;
    dest.WriteBool(skinned_);
    dest.WriteVLE(decals_.Size());
    const unsigned vertexSize = StoredVertexSize(skinned_);
    for (const ProjectedDecal& decal : decals_)
    {
        dest.WriteFloat(decal.timer);
        dest.WriteFloat(decal.timeToLive);
        dest.WriteVLE(decal.vertices.Size());
        dest.WriteVLE(decal.indices.Size());
        for (const DecalSetVertex& vertex : decal.vertices)
            dest.Write(&vertex, vertexSize);
        for (unsigned short index : decal.indices)
            dest.WriteUShort(index);
    }
    if (skinned_)
    {
        // Each bone writes its radius and box only when the matching mask bits are set, in the
        // order the reader expects.
        dest.WriteVLE(bones_.Size());
        for (const Bone& bone : bones_)
        {
            dest.WriteString(bone.name);
            dest.WriteUByte(bone.collisionMask);
            if (bone.collisionMask & BONECOLLISION_SPHERE)
                dest.WriteFloat(bone.radius);
            if (bone.collisionMask & BONECOLLISION_BOX)
                dest.WriteBoundingBox(bone.boundingBox);
            dest.WriteMatrix3x4(bone.offsetMatrix);
        }
    }
    return dest.GetBuffer();
}

}
