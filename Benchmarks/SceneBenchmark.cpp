// Scene graph hot paths: dirty propagation, world transform updates, ID allocation and the update chain.
#include <Morvek/Foundation/Context.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <benchmark/benchmark.h>

#include <vector>

using namespace Morvek;

namespace
{

// A listener that only counts, like a drawable noting that its bounds are stale.
class DirtyCounter : public Component
{
    MORVEK_OBJECT(DirtyCounter, Component);

public:
    explicit DirtyCounter(Context* context) : Component(context) {}
    void OnMarkedDirty(Node*) override { ++count_; }
    unsigned count_ = 0;
};

// 10,000 descendants: 100 branches of 10 children with 9 grandchildren each (100 x (10 + 90) = 10,000).
void BuildTree(Node* root, std::vector<Node*>* all, bool listeners)
{
    for (int branch = 0; branch < 100; ++branch)
    {
        Node* b = root->CreateChild();
        all->push_back(b);
        for (int child = 0; child < 9; ++child)
        {
            Node* c = b->CreateChild();
            c->SetPosition(Vector3(1.0f, 0.0f, 0.0f));
            all->push_back(c);
            for (int grand = 0; grand < 10; ++grand)
            {
                Node* g = c->CreateChild();
                g->SetRotation(Quaternion(10.0f, Vector3::UP));
                all->push_back(g);
            }
        }
    }
    if (listeners)
    {
        for (Node* node : *all)
            node->AddListener(node->CreateComponent<DirtyCounter>());
    }
}

}

// Moving the root of 10,000 descendants once per frame: every listener hears of it.
static void SceneDirtyPropagation10000(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    context->RegisterFactory<DirtyCounter>();
    SharedPtr<Scene> scene(new Scene(context));
    Node* root = scene->CreateChild();
    std::vector<Node*> all;
    BuildTree(root, &all, true);
    state.counters["descendants"] = static_cast<double>(root->GetNumChildren(true));

    float x = 0.0f;
    for (auto _ : state)
    {
        root->SetPosition(Vector3(x, 0.0f, 0.0f));
        x += 0.001f;
    }
}
BENCHMARK(SceneDirtyPropagation10000);

// Bringing the world transforms of 10,000 nodes up to date after their root moved.
static void SceneWorldTransforms10000(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    SharedPtr<Scene> scene(new Scene(context));
    Node* root = scene->CreateChild();
    std::vector<Node*> all;
    BuildTree(root, &all, false);

    float x = 0.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        root->SetPosition(Vector3(x, 0.0f, 0.0f));
        x += 0.001f;
        state.ResumeTiming();
        float sum = 0.0f;
        for (Node* node : all)
            sum += node->GetWorldPosition().x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(SceneWorldTransforms10000);

// Allocating node IDs in a scene whose range is densely used: 100,000 nodes, then create and remove one
// child at a time with the counter running through the used block.
static void SceneIDAllocationDense(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    SharedPtr<Scene> scene(new Scene(context));
    for (int i = 0; i < 100000; ++i)
        scene->CreateChild();
    // Every tenth ID free again.
    for (unsigned id = 10; id < 100000; id += 10)
        scene->GetNode(id)->Remove();

    for (auto _ : state)
    {
        // Restart in the dense block so the search must skip used IDs.
        scene->SetAttribute("Next Replicated Node ID", 2);
        const unsigned id = scene->GetFreeNodeID(REPLICATED);
        benchmark::DoNotOptimize(id);
    }
}
BENCHMARK(SceneIDAllocationDense);

// One scene update with a few receivers of each event.
static void SceneUpdateChain(benchmark::State& state)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    SharedPtr<Scene> scene(new Scene(context));
    for (auto _ : state)
        scene->Update(0.016f);
}
BENCHMARK(SceneUpdateChain);
