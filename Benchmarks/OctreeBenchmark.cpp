// The octree: frustum queries over 100,000 drawables against testing them all, and the per-frame update of
// 10,000 moving drawables with 0, 1, 3 and 7 worker threads.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Drawable.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace Morvek;

namespace
{

// A unit box whose per-frame update does a little work of its own, as animated drawables do.
class BenchBox : public Drawable
{
    // A drawable whose update runs 64 sine steps. The result is kept in work_ so the loop has an
    // observable effect.
    MORVEK_OBJECT(BenchBox, Drawable);

public:
    explicit BenchBox(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
    {
        boundingBox_ = BoundingBox(-0.5f, 0.5f);
    }
    void Update(const FrameInfo& frame) override
    {
        float value = frame.timeStep;
        for (int i = 0; i < 64; ++i)
            value = std::sin(value + 0.5f);
        work_ = value;
    }
    void Queue() { MarkForUpdate(); }

    float work_ = 0.0f;

protected:
    void OnWorldBoundingBoxUpdate() override
    {
        // The world box is the local unit box transformed by the node. With the node scales of 0.5
        // to 7.5, boxes range from half a unit to 7.5 units across.
        worldBoundingBox_ = boundingBox_.Transformed(GetNode()->GetWorldTransform());
    }
};

struct World
{
    explicit World(unsigned count, unsigned threads)
    {
        context_ = new Context();
        auto* queue = new WorkQueue(context_);
        context_->RegisterSubsystem(queue);
        // The thread count is the benchmark's worker count. The octree update can spread drawable
        // updates over these workers.
        queue->CreateThreads(threads);
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        context_->RegisterFactory<BenchBox>();
        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
        std::mt19937 random(5);
        std::uniform_real_distribution<float> position(-900.0f, 900.0f);
        for (unsigned i = 0; i < count; ++i)
        {
            Node* node = scene_->CreateChild();
            // Positions span ±900 in x and z but only ±90 in y, giving a flat spread of boxes.
            node->SetPosition(Vector3(position(random), position(random) * 0.1f, position(random)));
            // Scale cycles 0.5, 1.5, … 7.5 with i % 8.
            node->SetScale(0.5f + (i % 8));
            boxes_.push_back(node->CreateComponent<BenchBox>());
        }
        frame_.timeStep = 0.016f;
        // A first update inserts every box, so the query benchmarks start from a built tree.
        octree_->Update(frame_);
    }

    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
    Octree* octree_;
    std::vector<BenchBox*> boxes_;
    FrameInfo frame_;
};

Frustum ViewFrustum()
{
    Frustum frustum;
    // The view sits at (0, 10, -200) with identity rotation, seeing the near part of the ±900
    // spread.
    frustum.Define(60.0f, 16.0f / 9.0f, 1.0f, 0.1f, 300.0f,
        Matrix3x4(Vector3(0, 10, -200), Quaternion::IDENTITY, 1.0f));
    return frustum;
}

void BM_FrustumQueryOctree(benchmark::State& state)
{
    World world(100000, 0);
    const Frustum frustum = ViewFrustum();
    PODVector<Drawable*> result;
    for (auto _ : state)
    {
        FrustumOctreeQuery query(result, frustum);
        world.octree_->GetDrawables(query);
        benchmark::DoNotOptimize(result.Size());
    }
    state.counters["found"] = (double)result.Size();
}
BENCHMARK(BM_FrustumQueryOctree)->Unit(benchmark::kMicrosecond);

void BM_FrustumQueryBruteForce(benchmark::State& state)
{
    World world(100000, 0);
    const Frustum frustum = ViewFrustum();
    PODVector<Drawable*> result;
    for (auto _ : state)
    {
        result.Clear();
        for (BenchBox* box : world.boxes_)
        {
            // Both boxes inside the frustum and boxes crossing its planes are kept, matching what
            // the octree query returns.
            if (frustum.IsInsideFast(box->GetWorldBoundingBox()) != OUTSIDE)
                result.Push(box);
        }
        benchmark::DoNotOptimize(result.Size());
    }
    state.counters["found"] = (double)result.Size();
}
BENCHMARK(BM_FrustumQueryBruteForce)->Unit(benchmark::kMicrosecond);

// Every drawable moves a little and is updated and reinserted, as in a frame where everything animates.
void BM_OctreeUpdateMoving(benchmark::State& state)
{
    World world(10000, (unsigned)state.range(0));
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.01f;
        // All boxes move by the same offset each iteration. The offset walks around a unit circle,
        // so every node changes every frame and must be reinserted.
        const Vector3 offset(std::sin(t), 0.0f, std::cos(t));
        for (BenchBox* box : world.boxes_)
            box->GetNode()->Translate(offset);
        // A new frame number each iteration marks this as a fresh frame for the update.
        ++world.frame_.frameNumber;
        world.octree_->Update(world.frame_);
    }
}
BENCHMARK(BM_OctreeUpdateMoving)->Arg(0)->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();

}
