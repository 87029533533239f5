// Skeleton blocks: roots, lookups by shared names, resets of destroyed bone nodes and collision masks.
#include "AnimationTestSupport.h"

#include <Morvek/Drawables/Skeleton.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// The parent is written as given, even out of range. The mask is the collision-mask byte, whose
// bits 0 and 1 select the optional data.
struct BoneDesc
{
    std::string name;
    unsigned parent;
    unsigned char mask;
};

// The fixed part of a bone record: parent, position, rotation, scale and offset matrix after the name.
constexpr size_t FIXED_BONE_SIZE = 4 + 12 + 16 + 12 + 48 + 1;

Bytes SkeletonBlock(const std::vector<BoneDesc>& bones)
{
    Bytes out;
    PutUInt(out, (unsigned)bones.size());
    for (const BoneDesc& bone : bones)
    {
        PutString(out, bone.name);
        PutUInt(out, bone.parent);
        PutVector3(out, Vector3(1, 2, 3));
        PutQuaternion(out, Quaternion::IDENTITY);
        PutVector3(out, Vector3::ONE);
        for (int i = 0; i < 12; ++i)
            PutFloat(out, i % 5 == 0 ? 1.0f : 0.0f);
        out.push_back(bone.mask);
        if (bone.mask & 1)
            PutFloat(out, 0.5f);
        if (bone.mask & 2)
        {
            PutVector3(out, Vector3(-1, -1, -1));
            PutVector3(out, Vector3(1, 1, 1));
        }
    }
    return out;
}

bool LoadSkeleton(Skeleton& skeleton, const Bytes& block)
{
    // MemoryBuffer reads from this vector, so the vector is kept alive for the whole Load.
    PODVector<unsigned char> data = ToPOD(block);
    MemoryBuffer source(data);
    return skeleton.Load(source);
}

class SkeletonTest : public AnimationFixture
{
};

// The parents 1, 0 and 7 never equal the bone's own index, so no bone is a root. The out-of-range
// 7 still loads.
TEST_F(SkeletonTest, NoBoneNamingItselfMeansNoRoot)
{
    Skeleton skeleton;
    ASSERT_TRUE(LoadSkeleton(skeleton, SkeletonBlock({{"Hips", 1, 0}, {"Spine", 0, 0}, {"Head", 7, 0}})));
    EXPECT_EQ(skeleton.GetNumBones(), 3u);
    EXPECT_EQ(skeleton.GetRootBone(), nullptr);
    EXPECT_EQ(skeleton.GetRootBoneIndex(), M_MAX_UNSIGNED);
}

TEST_F(SkeletonTest, SharedNameFindsTheLowerIndex)
{
    Skeleton skeleton;
    // "Twin" appears at indices 1 and 2. Mask 1 marks index 1, so the collision-mask check also
    // confirms which bone the lookups return.
    ASSERT_TRUE(LoadSkeleton(skeleton, SkeletonBlock({{"Root", 0, 0}, {"Twin", 0, 1}, {"Twin", 1, 2}})));
    EXPECT_EQ(skeleton.GetBone("Twin"), skeleton.GetBone(1u));
    EXPECT_EQ(skeleton.GetBone(StringHash("Twin")), skeleton.GetBone(1u));
    EXPECT_EQ(skeleton.GetBone(1u)->collisionMask, 1u);
}

TEST_F(SkeletonTest, ResetSkipsBonesWhoseNodeWasDestroyed)
{
    Skeleton skeleton;
    ASSERT_TRUE(LoadSkeleton(skeleton, SkeletonBlock({{"Root", 0, 0}, {"Arm", 0, 0}})));
    SharedPtr<Node> kept(new Node(context_));
    skeleton.GetBone(0u)->node = kept;
    {
        // The only strong reference ends with this block. The bone's node pointer does not keep
        // the node alive and reads null afterwards.
        SharedPtr<Node> gone(new Node(context_));
        skeleton.GetBone(1u)->node = gone;
    }
    EXPECT_EQ(skeleton.GetBone(1u)->node.Get(), nullptr);
    // Both resets move the surviving node back to the stored position (1, 2, 3) and skip the bone
    // whose node is gone.
    skeleton.Reset();
    EXPECT_EQ(kept->GetPosition(), Vector3(1, 2, 3));
    kept->SetPosition(Vector3::ZERO);
    skeleton.ResetSilent();
    EXPECT_EQ(kept->GetPosition(), Vector3(1, 2, 3));
}

TEST_F(SkeletonTest, CollisionMaskDecidesWhatIsStored)
{
    struct Case
    {
        unsigned char mask;
        size_t extra;
    };
    // Mask 0 and masks of higher bits only store neither the radius nor the box.
    const Case cases[] = {{0, 0}, {1, 4}, {2, 24}, {3, 28}, {0xfc, 0}, {0x81, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE((int)c.mask);
        const Bytes block = SkeletonBlock({{"Root", 0, c.mask}});
        // The total is 4 for the count, plus 5 for "Root" and its terminator, plus the fixed part,
        // plus the extra bytes.
        EXPECT_EQ(block.size(), 4 + 5 + FIXED_BONE_SIZE + c.extra);
        Skeleton skeleton;
        ASSERT_TRUE(LoadSkeleton(skeleton, block));
        const Bone* bone = skeleton.GetBone(0u);
        EXPECT_EQ(bone->collisionMask, c.mask);
        EXPECT_EQ(bone->radius, (c.mask & 1) ? 0.5f : 0.0f);
        EXPECT_EQ(bone->boundingBox.defined, (c.mask & 2) != 0);
        VectorBuffer out;
        EXPECT_TRUE(skeleton.Save(out));
        // Saving must reproduce the block byte for byte, including mask bits above the two low
        // ones.
        EXPECT_EQ(Bytes(out.GetBuffer().Begin(), out.GetBuffer().End()), block);
    }
}

}
