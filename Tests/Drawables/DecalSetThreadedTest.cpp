// Skinned decals whose bones several animated models move on the octree's worker threads at once: the set hears of
// the moves on the main thread, after the threaded update, and skins with the posed bones.
#include "AnimationTestSupport.h"
#include "SkinnedModelTestSupport.h"

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/DecalSet.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Scene.h>

#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

constexpr unsigned NUM_MODELS = 16;

class DecalSetThreadedTest : public AnimationFixture
{
};

std::string UpperName(unsigned i) { return "Upper" + std::to_string(i); }

/// One skinned decal of a vertex per model, each weighted to that model's upper bone.
PODVector<unsigned char> DecalsOnEveryUpperBone()
{
    VectorBuffer out;
    out.WriteBool(true);
    out.WriteVLE(1);
    out.WriteFloat(0.0f);
    out.WriteFloat(0.0f);
    // Whole triangles of consecutive vertices, at least one vertex per model.
    const unsigned numVertices = (NUM_MODELS + 2) / 3 * 3;
    out.WriteVLE(numVertices);
    out.WriteVLE(numVertices);
    for (unsigned v = 0; v < numVertices; ++v)
    {
        out.WriteVector3(Vector3((float)v, 2.0f, -0.5f));
        out.WriteVector3(Vector3::BACK);
        out.WriteVector2(Vector2::ZERO);
        out.WriteVector4(Vector4(1.0f, 0.0f, 0.0f, 1.0f));
        out.WriteVector4(Vector4(1.0f, 0.0f, 0.0f, 0.0f));
        out.WriteUByte((unsigned char)(v % NUM_MODELS));
        out.WriteUByte(0);
        out.WriteUByte(0);
        out.WriteUByte(0);
    }
    for (unsigned i = 0; i < numVertices; i += 3)
    {
        out.WriteUShort((unsigned short)i);
        out.WriteUShort((unsigned short)(i + 1));
        out.WriteUShort((unsigned short)(i + 2));
    }
    out.WriteVLE(NUM_MODELS);
    for (unsigned i = 0; i < NUM_MODELS; ++i)
    {
        out.WriteString(UpperName(i).c_str());
        out.WriteUByte(BONECOLLISION_BOX);
        out.WriteBoundingBox(BoundingBox(Vector3(-0.5f, 0.0f, -0.5f), Vector3(0.5f, 1.0f, 0.5f)));
        out.WriteMatrix3x4(Matrix3x4(Vector3(0.0f, -1.5f, 0.0f), Quaternion::IDENTITY, 1.0f));
    }
    return out.GetBuffer();
}

}

TEST_F(DecalSetThreadedTest, BonesMovedOnWorkerThreadsReachTheSetOnTheMainThread)
{
    Thread::SetMainThread();
    auto* queue = new WorkQueue(context_);
    context_->RegisterSubsystem(queue);
    queue->CreateThreads(4);

    SharedPtr<Scene> scene(new Scene(context_));
    auto* octree = scene->CreateComponent<Octree>();
    // The set sits above the bodies, so each body's node keeps its model alone: the models mark their bones on
    // the worker threads, and the set listens to a bone of every one of them.
    Node* group = scene->CreateChild("Group");
    std::vector<AnimationState*> states;
    std::vector<Node*> uppers;
    std::vector<SharedPtr<Model>> models;
    std::vector<SharedPtr<Animation>> animations;
    for (unsigned i = 0; i < NUM_MODELS; ++i)
    {
        const std::string upperName = UpperName(i);
        SkinnedModelDesc desc;
        desc.upperBoneName = upperName.c_str();
        SharedPtr<Model> model(new Model(context_));
        {
            const PODVector<unsigned char> bytes = SkinnedBoxesModel(desc);
            MemoryBuffer source(bytes);
            ASSERT_TRUE(model->Load(source));
        }
        // The upper bone rises from 1.5 to 3.5 over a second.
        SharedPtr<Animation> animation(new Animation(context_));
        {
            AnimationDesc animationDesc{"Rise", 1.0f,
                {TrackDesc{upperName, CHANNEL_POSITION,
                    {KeyDesc{0.0f, Vector3(0.0f, 1.5f, 0.0f), Quaternion::IDENTITY, Vector3::ONE},
                        KeyDesc{1.0f, Vector3(0.0f, 3.5f, 0.0f), Quaternion::IDENTITY, Vector3::ONE}}}}};
            const PODVector<unsigned char> bytes = ToPOD(KaniFile(animationDesc));
            MemoryBuffer source(bytes);
            ASSERT_TRUE(animation->Load(source));
        }
        Node* node = group->CreateChild("Body");
        node->SetPosition(Vector3((float)i * 3.0f, 0.0f, 0.0f));
        auto* animated = node->CreateComponent<AnimatedModel>();
        animated->SetModel(model);
        AnimationState* state = animated->AddAnimationState(animation);
        ASSERT_NE(nullptr, state);
        state->SetWeight(1.0f);
        state->SetLooped(true);
        states.push_back(state);
        uppers.push_back(node->GetChild(upperName.c_str(), true));
        models.push_back(model);
        animations.push_back(animation);
    }

    auto* set = group->CreateComponent<DecalSet>();
    set->SetAttribute("Decals", DecalsOnEveryUpperBone());
    set->ApplyAttributes();
    ASSERT_EQ(1u, set->GetNumDecals());
    ASSERT_EQ(NUM_MODELS, set->GetBones().Size());
    for (unsigned i = 0; i < NUM_MODELS; ++i)
        ASSERT_EQ(uppers[i], set->GetBones()[i].node.Get());

    FrameInfo frame;
    frame.timeStep = 0.05f;
    for (unsigned f = 1; f <= 10; ++f)
    {
        frame.frameNumber = f;
        for (AnimationState* state : states)
            state->AddTime(frame.timeStep);
        octree->Update(frame);

        // Heard of on the main thread: the skinning is to be redone (after the first frame, which fills the
        // buffers, on a worker thread), and then follows every bone.
        ASSERT_EQ(f == 1 ? UPDATE_GEOMETRY_MAIN_THREAD : UPDATE_GEOMETRY_WORKER_THREAD, set->GetUpdateGeometryType())
            << f;
        set->UpdateGeometry(frame);
        ASSERT_EQ(UPDATE_GEOMETRY_NONE, set->GetUpdateGeometryType()) << f;
        const float expectedY = 1.5f + 2.0f * states[0]->GetTime();
        for (unsigned i = 0; i < NUM_MODELS; ++i)
        {
            ASSERT_NEAR(expectedY, uppers[i]->GetWorldPosition().y, 1e-3f) << f;
            ASSERT_NEAR(expectedY - 1.5f, set->GetSkinMatrices()[i].Translation().y, 1e-3f) << "frame " << f;
        }
        // The world box follows the bones' boxes.
        ASSERT_NEAR(expectedY, set->GetWorldBoundingBox().min.y, 1e-3f) << f;
    }
}
