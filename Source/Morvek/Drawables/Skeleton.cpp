/*
 * Reads and writes a skeleton block and manages its bones. The block holds a bone count, then for
 * each bone a name, parent index, bind pose, offset matrix, collision mask and the shapes that
 * mask selects. Load and Save use the same field order. The root bone is the one whose parent
 * index equals its own index. Reset and ResetSilent return the nodes linked to animated bones to
 * their bind pose.
 */
#include <Morvek/Drawables/Skeleton.h>

#include <Morvek/Resources/Deserializer.h>
#include <Morvek/Resources/Serializer.h>

namespace Morvek
{

// The fixed part of a bone record: an empty name's terminator, parent, position, rotation, scale, offset
// matrix and collision mask.
static constexpr unsigned MIN_BONE_RECORD_SIZE = 1 + 4 + 12 + 16 + 12 + 48 + 1;

bool Skeleton::Load(Deserializer& source)
{
    // Bones are cleared first, so a stream at its end leaves an empty skeleton.
    ClearBones();
    if (source.IsEof())
        return false;

    unsigned numBones = source.ReadUInt();
    // A count the stream cannot hold comes from corrupt data: keep only the bones that can be there.
    const unsigned remaining = source.GetSize() > source.GetPosition() ? source.GetSize() - source.GetPosition() : 0;
    // Every bone needs at least MIN_BONE_RECORD_SIZE (94) bytes. For example, 1000 remaining bytes
    // allow at most 10 bones, whatever count the stream claims.
    const unsigned maxBones = remaining / MIN_BONE_RECORD_SIZE;
    if (numBones > maxBones)
        numBones = maxBones;
    bones_.Reserve(numBones);

    for (unsigned i = 0; i < numBones; ++i)
    {
        Bone bone;
        bone.name = source.ReadString();
        bone.nameHash = StringHash(bone.name);
        bone.parentIndex = source.ReadUInt();
        bone.initialPosition = source.ReadVector3();
        bone.initialRotation = source.ReadQuaternion();
        bone.initialScale = source.ReadVector3();
        bone.offsetMatrix = source.ReadMatrix3x4();
        bone.collisionMask = source.ReadUByte();
        // The optional shapes are present only when their mask bits are set, as Save writes them.
        if (bone.collisionMask & BONECOLLISION_SPHERE)
            bone.radius = source.ReadFloat();
        if (bone.collisionMask & BONECOLLISION_BOX)
            bone.boundingBox = source.ReadBoundingBox();
        // If several bones name themselves, the last one becomes the root. If none does, the index
        // stays at M_MAX_UNSIGNED and GetRootBone returns null.
        if (bone.parentIndex == i)
            rootBoneIndex_ = i;
        bones_.Push(bone);
    }
    return true;
}

bool Skeleton::Save(Serializer& dest) const
{
    // Writing continues after a failure; the result is false if any single write failed.
    bool ok = dest.WriteUInt(bones_.Size());
    for (const Bone& bone : bones_)
    {
        ok &= dest.WriteString(bone.name);
        ok &= dest.WriteUInt(bone.parentIndex);
        ok &= dest.WriteVector3(bone.initialPosition);
        ok &= dest.WriteQuaternion(bone.initialRotation);
        ok &= dest.WriteVector3(bone.initialScale);
        ok &= dest.WriteMatrix3x4(bone.offsetMatrix);
        ok &= dest.WriteUByte(bone.collisionMask);
        if (bone.collisionMask & BONECOLLISION_SPHERE)
            ok &= dest.WriteFloat(bone.radius);
        if (bone.collisionMask & BONECOLLISION_BOX)
            ok &= dest.WriteBoundingBox(bone.boundingBox);
    }
    return ok;
}

void Skeleton::Define(const Skeleton& src)
{
    ClearBones();
    bones_ = src.bones_;
    // Node links are dropped so the copy does not drive the source skeleton's nodes.
    for (Bone& bone : bones_)
        bone.node.Reset();
    rootBoneIndex_ = src.rootBoneIndex_;
}

void Skeleton::ClearBones()
{
    bones_.Clear();
    // M_MAX_UNSIGNED marks the absence of a root.
    rootBoneIndex_ = M_MAX_UNSIGNED;
}

void Skeleton::Reset()
{
    for (Bone& bone : bones_)
    {
        Node* node = bone.node.Get();
        // Bones that are not animated, or whose node is gone, are skipped.
        if (bone.animated && node)
            node->SetTransform(bone.initialPosition, bone.initialRotation, bone.initialScale);
    }
}

void Skeleton::ResetSilent()
{
    for (Bone& bone : bones_)
    {
        Node* node = bone.node.Get();
        if (bone.animated && node)
            node->SetTransformSilent(bone.initialPosition, bone.initialRotation, bone.initialScale);
    }
}

Bone* Skeleton::GetBone(StringHash nameHash)
{
    for (Bone& bone : bones_)
    {
        // A linear search that returns the first match, so a duplicated name finds the earlier
        // bone.
        if (bone.nameHash == nameHash)
            return &bone;
    }
    return nullptr;
}

}
