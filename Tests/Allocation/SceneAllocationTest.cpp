// Checks that the scene update chain and world transform updates allocate nothing once warm.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include "AllocationTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;

namespace
{

// Reads the step of every scene update event and keeps a listened node's world position.
class Watcher : public Component
{
    MORVEK_OBJECT(Watcher, Component);

public:
    explicit Watcher(Context* context) : Component(context) {}

    // Routes four scene update events to HandleStep, which reads P_TIMESTEP, and the smoothing
    // event to HandleSmoothing, which reads P_CONSTANT, so every step adds to sum_.
    void Listen(Scene* scene)
    {
        for (StringHash event : {E_SCENEUPDATE, E_ATTRIBUTEANIMATIONUPDATE, E_SCENESUBSYSTEMUPDATE, E_SCENEPOSTUPDATE})
            SubscribeToEvent(scene, event, MORVEK_HANDLER(Watcher, HandleStep));
        SubscribeToEvent(scene, E_UPDATESMOOTHING, MORVEK_HANDLER(Watcher, HandleSmoothing));
    }
    void HandleStep(StringHash, VariantMap& eventData) { sum_ += eventData[SceneUpdate::P_TIMESTEP].GetFloat(); }
    void HandleSmoothing(StringHash, VariantMap& eventData)
    {
        sum_ += eventData[UpdateSmoothing::P_CONSTANT].GetFloat();
    }
    // Runs when the listened node is marked dirty; reading the world position there recomputes the
    // transform during the dirty notification itself.
    void OnMarkedDirty(Node* node) override { position_ = node->GetWorldPosition(); }

    float sum_ = 0.0f;
    Vector3 position_;
};

// Each frame sends E_UPDATE with a 0.016 step, moves and turns the mover so that its whole subtree
// is dirtied, and then reads every node's world transform and rotation. It returns the allocations
// counted across all the frames.
unsigned long AllocationsOfFrames(Object* engine, Node* mover, const std::vector<Node*>& nodes, int frames)
{
    const unsigned long before = MorvekTest::AllocationCount();
    for (int i = 0; i < frames; ++i)
    {
        // Reuses the sender's event data map instead of building a fresh map each frame.
        VariantMap& data = engine->GetEventDataMap();
        data[Update::P_TIMESTEP] = 0.016f;
        engine->SendEvent(E_UPDATE, data);

        mover->Translate(Vector3(0.1f, 0.0f, 0.0f));
        mover->Rotate(Quaternion(1.0f, Vector3::UP), TS_WORLD);
        float sum = 0.0f;
        for (Node* node : nodes)
            sum += node->GetWorldTransform().m03 + node->GetWorldRotation().w;
        // sum == sum fails only for NaN; the check keeps the transform reads from being discarded.
        EXPECT_TRUE(sum == sum);
    }
    return MorvekTest::AllocationCount() - before;
}

}

TEST(SceneAllocation, UpdateChainAndWorldTransformsAllocateNothingOnceWarm)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    context->RegisterFactory<Watcher>();
    SharedPtr<Scene> scene(new Scene(context));

    Node* mover = scene->CreateChild("Mover");
    std::vector<Node*> nodes;
    Node* current = mover;
    // Builds a 50-deep chain with each Chain node one unit above its parent and a scaled Side
    // sibling at every level, which gives 100 listened nodes.
    for (int i = 0; i < 50; ++i)
    {
        Node* side = current->CreateChild("Side");
        side->SetScale(Vector3(1.0f, 2.0f, 3.0f));
        current = current->CreateChild("Chain");
        current->SetPosition(Vector3(0.0f, 1.0f, 0.0f));
        nodes.push_back(side);
        nodes.push_back(current);
    }
    std::vector<Watcher*> watchers;
    for (Node* node : nodes)
    {
        Watcher* watcher = node->CreateComponent<Watcher>();
        watcher->Listen(scene);
        node->AddListener(watcher);
        watchers.push_back(watcher);
    }
    // A bare Watcher object sends the E_UPDATE events.
    SharedPtr<Object> engine(new Watcher(context));

    // Two unmeasured frames let subscriptions and transform caches settle.
    AllocationsOfFrames(engine, mover, nodes, 2);
    EXPECT_EQ(0u, AllocationsOfFrames(engine, mover, nodes, 100));
    EXPECT_GT(watchers[0]->sum_, 0.0f);
    // The 102 frames of 0.016 add up to 1.632 seconds, which is above the 1.0 bound.
    EXPECT_GT(scene->GetElapsedTime(), 1.0f);
}
