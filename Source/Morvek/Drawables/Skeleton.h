// The bones of a skinned model and the skeleton block of its model file.
#pragma once

#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Foundation/StringHash.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

class Deserializer;
class Serializer;

/// Bone carries a collision sphere of its radius.
static constexpr unsigned char BONECOLLISION_SPHERE = 0x1;
/// Bone carries its collision box.
static constexpr unsigned char BONECOLLISION_BOX = 0x2;

/// One bone: its bind pose relative to the parent, the offset matrix skinning uses, collision shapes and the
/// scene node an animated model links to it.
struct Bone
{
    String name;
    StringHash nameHash;
    /// The root bone names itself.
    unsigned parentIndex = 0;
    Vector3 initialPosition = Vector3::ZERO;
    Quaternion initialRotation = Quaternion::IDENTITY;
    Vector3 initialScale = Vector3::ONE;
    Matrix3x4 offsetMatrix = Matrix3x4::IDENTITY;
    bool animated = true;
    unsigned char collisionMask = 0;
    float radius = 0.0f;
    BoundingBox boundingBox;
    WeakPtr<Node> node;
};

/// Bones in file order and the index of the root bone.
class Skeleton
{
public:
    Skeleton() = default;

    /// Replace the bones with a skeleton block; false, with no bones, at the end of the stream. The bone
    /// count is bounded by what the remaining bytes can hold; fields past the end read as zero.
    bool Load(Deserializer& source);
    /// Write the skeleton block; false when any write fails.
    bool Save(Serializer& dest) const;
    /// Copy the bones and root of another skeleton without their node links.
    void Define(const Skeleton& src);
    void ClearBones();
    /// Put the animated bones' nodes back into the bind pose, marking them dirty.
    void Reset();
    /// The same without marking the nodes dirty.
    void ResetSilent();

    const Vector<Bone>& GetBones() const { return bones_; }
    Vector<Bone>& GetModifiableBones() { return bones_; }
    unsigned GetNumBones() const { return bones_.Size(); }
    unsigned GetRootBoneIndex() const { return rootBoneIndex_; }
    Bone* GetRootBone() { return GetBone(rootBoneIndex_); }
    /// Null when the index is not below the bone count.
    Bone* GetBone(unsigned index) { return index < bones_.Size() ? &bones_[index] : nullptr; }
    /// The first bone of that name; null when none.
    Bone* GetBone(const String& name) { return GetBone(StringHash(name)); }
    Bone* GetBone(const char* name) { return GetBone(StringHash(name)); }
    Bone* GetBone(StringHash nameHash);

private:
    Vector<Bone> bones_;
    unsigned rootBoneIndex_ = 0xffffffff;
};

}
