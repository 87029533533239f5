// Animated models updated by the octree's worker threads, with models attached to their bones: the bone moves
// reach the attachments on the main thread, so that nothing races.
#include "AnimationTestSupport.h"
#include "SkinnedModelTestSupport.h"

#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/AnimationController.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Scene/Scene.h>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

constexpr unsigned NUM_MODELS = 100;

class AnimatedModelThreadedTest : public AnimationFixture
{
};

TEST_F(AnimatedModelThreadedTest, BoneAttachmentsFollowAnimationsUpdatedOnWorkerThreads)
{
    Thread::SetMainThread();
    auto* queue = new WorkQueue(context_);
    context_->RegisterSubsystem(queue);
    queue->CreateThreads(4);

    SharedPtr<Model> model(new Model(context_));
    {
        const PODVector<unsigned char> bytes = SkinnedBoxesModel();
        MemoryBuffer source(bytes);
        ASSERT_TRUE(model->Load(source));
    }
    // "Upper" rises from 1.5 to 3.5 over a second.
    SharedPtr<Animation> animation(new Animation(context_));
    {
        AnimationDesc desc{"Rise", 1.0f,
            {TrackDesc{"Upper", CHANNEL_POSITION,
                {KeyDesc{0.0f, Vector3(0.0f, 1.5f, 0.0f), Quaternion::IDENTITY, Vector3::ONE},
                    KeyDesc{1.0f, Vector3(0.0f, 3.5f, 0.0f), Quaternion::IDENTITY, Vector3::ONE}}}}};
        const PODVector<unsigned char> bytes = ToPOD(KaniFile(desc));
        MemoryBuffer source(bytes);
        ASSERT_TRUE(animation->Load(source));
    }

    SharedPtr<Scene> scene(new Scene(context_));
    auto* octree = scene->CreateComponent<Octree>();
    // The bodies' states first: the octree deals its queue in runs to the threads, so that a body and the model
    // in its hand update on different threads.
    std::vector<AnimationState*> states;
    std::vector<AnimationState*> swordStates;
    std::vector<AnimatedModel*> attachments;
    std::vector<AnimatedModel*> models;
    for (unsigned i = 0; i < NUM_MODELS; ++i)
    {
        Node* node = scene->CreateChild("Body");
        node->SetPosition(Vector3((float)(i % 10) * 3.0f, 0.0f, (float)(i / 10) * 3.0f));
        auto* animated = node->CreateComponent<AnimatedModel>();
        animated->SetModel(model);
        AnimationState* state = animated->AddAnimationState(animation);
        ASSERT_NE(nullptr, state);
        state->SetWeight(1.0f);
        state->SetLooped(true);
        states.push_back(state);
        models.push_back(animated);
        // Every other model holds a model in the upper bone's hand; the others mark their bones on the
        // worker thread, half of them beside an animation controller, which does not listen to the node.
        if (i % 2)
        {
            if (i % 4 == 1)
                node->CreateComponent<AnimationController>();
            attachments.push_back(nullptr);
            continue;
        }
        Node* hand = node->GetChild("Upper", true)->CreateChild("Sword");
        hand->SetPosition(Vector3(1.0f, 0.0f, 0.0f));
        // The held model is animated too, so that its own update runs in the same threaded update.
        auto* sword = hand->CreateComponent<AnimatedModel>();
        sword->SetModel(model);
        AnimationState* swordState = sword->AddAnimationState(animation);
        ASSERT_NE(nullptr, swordState);
        swordState->SetWeight(1.0f);
        swordState->SetLooped(true);
        swordStates.push_back(swordState);
        attachments.push_back(sword);
    }

    FrameInfo frame;
    frame.timeStep = 0.05f;
    for (unsigned f = 1; f <= 12; ++f)
    {
        frame.frameNumber = f;
        for (AnimationState* state : states)
            state->AddTime(frame.timeStep);
        for (AnimationState* state : swordStates)
            state->AddTime(frame.timeStep);
        octree->Update(frame);

        const float expectedY = 1.5f + 2.0f * states[0]->GetTime();
        for (unsigned i = 0; i < NUM_MODELS; ++i)
        {
            ASSERT_FALSE(models[i]->IsAnimationDirty());
            ASSERT_NEAR(expectedY, models[i]->GetNode()->GetChild("Upper", true)->GetWorldPosition().y, 1e-3f)
                << "frame " << f << " model " << i;
            if (!attachments[i])
                continue;
            Node* hand = attachments[i]->GetNode();
            ASSERT_NEAR(expectedY, hand->GetWorldPosition().y, 1e-3f) << "frame " << f << " model " << i;
            // The attachment's box was marked dirty by the move, so that it follows the hand: its upper bone's
            // box starts where its own animation put that bone above the hand.
            const BoundingBox& box = attachments[i]->GetWorldBoundingBox();
            ASSERT_NEAR(2.0f * expectedY, box.min.y, 1e-3f);
            ASSERT_FALSE(attachments[i]->IsAnimationDirty());
        }
    }
}

}
