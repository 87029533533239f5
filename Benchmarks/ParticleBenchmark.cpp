// Particles at scale: 10 emitters of 10,000 live particles (life 10 s, 1,000 a second each, a constant force,
// damping and two colour frames) stepped at 60 steps a second, simulation plus vertex-buffer fill per frame, with
// and without worker threads; and the raw loop doing the same arithmetic and vertex writes, as the floor.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/ParticleEmitter.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

using namespace Morvek;

namespace
{

constexpr unsigned NUM_EMITTERS = 10;
constexpr unsigned PARTICLES_PER_EMITTER = 10000;
// A fixed 60 steps a second, used both by the engine frames and by the raw loop.
constexpr float STEP = 1.0f / 60.0f;

/// The workload's scene, warmed up for 10 s so that every emitter is full.
struct ParticleScene
{
    explicit ParticleScene(unsigned workerThreads)
    {
        // Marks this thread as the main thread before the context and its subsystems are created.
        Thread::SetMainThread();
        context_ = new Context();
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        queue_ = new WorkQueue(context_);
        context_->RegisterSubsystem(queue_);
        // With 0 no worker threads are created, and the frame runs on this thread alone.
        if (workerThreads)
            queue_->CreateThreads(workerThreads);

        effect_ = new ParticleEffect(context_);
        effect_->SetNumParticles(PARTICLES_PER_EMITTER);
        effect_->SetMinEmissionRate(1000.0f);
        effect_->SetMaxEmissionRate(1000.0f);
        // Emitting 1,000 a second with a 10 s life gives 10,000 alive at steady state, matching
        // each emitter's capacity.
        effect_->SetMinTimeToLive(10.0f);
        effect_->SetMaxTimeToLive(10.0f);
        effect_->SetConstantForce(Vector3(0.0f, -9.81f, 0.0f));
        effect_->SetDampingForce(0.5f);
        // Colour goes from white at 0 s to orange with zero alpha at 10 s.
        effect_->SetColorFrames({ColorFrame(Color::WHITE, 0.0f), ColorFrame(Color(1.0f, 0.5f, 0.0f, 0.0f), 10.0f)});
        // Simulation runs whether or not the camera sees the emitters.
        effect_->SetUpdateInvisible(true);

        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
        camera_ = scene_->CreateChild("Camera")->CreateComponent<Camera>();
        for (unsigned i = 0; i < NUM_EMITTERS; ++i)
        {
            Node* node = scene_->CreateChild();
            // Emitters are spaced 20 apart along x at z = 50.
            node->SetPosition(Vector3((float)i * 20.0f, 0.0f, 50.0f));
            auto* emitter = node->CreateComponent<ParticleEmitter>();
            emitter->SetEffect(effect_);
            emitters_.push_back(emitter);
        }
        frame_.camera = camera_;
        // 610 frames at 1/60 s is about 10.17 s, just past the 10 s lifetime, so every emitter has
        // had time to fill.
        for (int i = 0; i < 610; ++i)
            Frame();
    }

    /// One frame: the post-update, the octree's drawable update (simulation, in work items) and each set's
    /// batch and geometry update (vertex-buffer fill, on this thread).
    void Frame()
    {
        ++frame_.frameNumber;
        frame_.timeStep = STEP;
        // The event data map is filled with the scene and the fixed step before the scene is sent
        // the post-update event.
        VariantMap& eventData = context_->GetEventDataMap();
        eventData[ScenePostUpdate::P_SCENE] = scene_.Get();
        eventData[ScenePostUpdate::P_TIMESTEP] = STEP;
        scene_->SendEvent(E_SCENEPOSTUPDATE, eventData);
        octree_->Update(frame_);
        for (ParticleEmitter* emitter : emitters_)
        {
            emitter->UpdateBatches(frame_);
            // The vertex fill runs here only when the emitter asks for it on the main thread.
            if (emitter->GetUpdateGeometryType() == UPDATE_GEOMETRY_MAIN_THREAD)
                emitter->UpdateGeometry(frame_);
        }
    }

    unsigned Alive() const
    {
        unsigned alive = 0;
        // Counts enabled billboards across all emitters. After the warm-up this should be near
        // 100,000.
        for (ParticleEmitter* emitter : emitters_)
            for (const Billboard& billboard : emitter->GetBillboards())
                alive += billboard.enabled;
        return alive;
    }

    SharedPtr<Context> context_;
    SharedPtr<WorkQueue> queue_;
    SharedPtr<ParticleEffect> effect_;
    SharedPtr<Scene> scene_;
    Octree* octree_ = nullptr;
    Camera* camera_ = nullptr;
    std::vector<ParticleEmitter*> emitters_;
    FrameInfo frame_;
};

void BM_ParticleFrame(benchmark::State& state)
{
    ParticleScene scene((unsigned)state.range(0));
    for (auto _ : state)
        scene.Frame();
    state.counters["alive"] = (double)scene.Alive();
    // Items are the nominal 100,000 particles per frame, not the alive count.
    state.SetItemsProcessed((int64_t)state.iterations() * NUM_EMITTERS * PARTICLES_PER_EMITTER);
}
BENCHMARK(BM_ParticleFrame)->Arg(0)->Arg(3)->Arg(7)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The same arithmetic without the engine: the per-particle steps and the four 32-byte vertices.
struct RawParticle
{
    Vector3 velocity;
    Vector3 position;
    Vector2 size;
    float timer;
    float timeToLive;
    float rotation;
    float rotationSpeed;
    Color color;
    bool enabled;
};

void BM_ParticleRawLoop(benchmark::State& state)
{
    const unsigned count = NUM_EMITTERS * PARTICLES_PER_EMITTER;
    std::vector<RawParticle> particles(count);
    for (unsigned i = 0; i < count; ++i)
    {
        RawParticle& p = particles[i];
        p.velocity = Vector3(0.1f * (float)(i % 7), 1.0f, 0.2f);
        p.position = Vector3::ZERO;
        p.size = Vector2(0.1f, 0.1f);
        // Timers are staggered from 0 to about 9.98 s (i % 600 / 60), so colours differ from one
        // particle to the next.
        p.timer = (float)(i % 600) / 60.0f;
        // A lifetime of 1e6 s means no particle expires during a run. All stay enabled, and each
        // iteration does the same work.
        p.timeToLive = 1e6f;
        p.rotation = 0.0f;
        p.rotationSpeed = 0.0f;
        p.enabled = true;
    }
    // 4 vertices of 8 floats (32 bytes) per particle: 100,000 particles × 128 bytes = 12.8 MB of
    // vertex data.
    std::vector<float> vertices((size_t)count * 4 * 8);
    // The force's per-step change is precomputed: (0, -9.81, 0) / 60 ≈ (0, -0.1635, 0).
    const Vector3 forceStep = Vector3(0.0f, -9.81f, 0.0f) * STEP;
    const float damping = 0.5f;
    const ColorFrame first(Color::WHITE, 0.0f);
    const ColorFrame second(Color(1.0f, 0.5f, 0.0f, 0.0f), 10.0f);
    for (auto _ : state)
    {
        for (RawParticle& p : particles)
        {
            if (!p.enabled)
                continue;
            if (p.timer >= p.timeToLive)
            {
                p.enabled = false;
                continue;
            }
            p.timer += STEP;
            p.velocity += forceStep;
            // Damping removes 0.5 × STEP, about 0.83 %, of the velocity each step.
            p.velocity += (-damping * p.velocity) * STEP;
            p.position += p.velocity * STEP;
            p.rotation += p.rotationSpeed * STEP;
            // The colour is interpolated between the two frames by the particle's age.
            p.color = first.Interpolate(second, p.timer);
        }
        float* dest = vertices.data();
        for (const RawParticle& p : particles)
        {
            if (!p.enabled)
                continue;
            const float c = Cos(p.rotation);
            const float s = Sin(p.rotation);
            const unsigned color = p.color.ToUInt();
            const float cornerX[4] = {-p.size.x, p.size.x, p.size.x, -p.size.x};
            const float cornerY[4] = {p.size.y, p.size.y, -p.size.y, -p.size.y};
            const float u[4] = {0.0f, 1.0f, 1.0f, 0.0f};
            const float v[4] = {0.0f, 0.0f, 1.0f, 1.0f};
            for (int corner = 0; corner < 4; ++corner)
            {
                dest[0] = p.position.x;
                dest[1] = p.position.y;
                dest[2] = p.position.z;
                // The packed colour's bits are copied into a float slot unchanged. Converting it
                // as a number would alter the bits.
                std::memcpy(dest + 3, &color, sizeof color);
                dest[4] = u[corner];
                dest[5] = v[corner];
                // The corner offset is rotated by the particle's rotation. At rotation 0, c = 1
                // and s = 0, so the corner passes through unchanged.
                dest[6] = cornerX[corner] * c + cornerY[corner] * s;
                dest[7] = -cornerX[corner] * s + cornerY[corner] * c;
                dest += 8;
            }
        }
        // These two calls make the vertex writes count as used, so they are not optimised away.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * count);
}
BENCHMARK(BM_ParticleRawLoop)->Unit(benchmark::kMillisecond)->UseRealTime();

}
