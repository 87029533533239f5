// Emitters stepping on worker threads together, all drawing from the one process-wide random generator.
#include "ParticleTestSupport.h"

#include <Morvek/Foundation/WorkQueue.h>

#include <cmath>
#include <vector>

using namespace MorvekTest;

namespace
{

class ParticleEmitterThreaded : public ParticleEmitterFixture
{
};

}

// Eight emitters share one effect and sit 10 units apart on x, stepped by four worker threads.
// Nothing is marked in view, so updateInvisible is what keeps them updating.
TEST_F(ParticleEmitterThreaded, EightEmittersStepOnFourWorkers)
{
    SharedPtr<WorkQueue> queue(new WorkQueue(context_));
    context_->RegisterSubsystem(queue);
    queue->CreateThreads(4);

    SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
    effect->SetNumParticles(500);
    effect->SetMinEmissionRate(500.0f);
    effect->SetMaxEmissionRate(1000.0f);
    effect->SetMinTimeToLive(0.5f);
    effect->SetMaxTimeToLive(1.0f);
    effect->SetConstantForce(Vector3(0.0f, -1.0f, 0.0f));
    effect->SetDampingForce(0.5f);
    effect->SetEmitterType(EMITTER_BOX);
    effect->SetEmitterSize(Vector3(1.0f, 1.0f, 1.0f));
    effect->SetUpdateInvisible(true);
    std::vector<ParticleEmitter*> emitters;
    for (int i = 0; i < 8; ++i)
        emitters.push_back(AddEmitter(effect, Vector3((float)i * 10.0f, 0.0f, 0.0f)));

    // Sixty steps of 1/30 s simulate 2 s, twice the longest 1 s life, so the pools reach a steady
    // state.
    for (int step = 0; step < 60; ++step)
        Step(1.0f / 30.0f);

    for (ParticleEmitter* emitter : emitters)
    {
        const unsigned alive = Alive(emitter);
        // Emitting at least 500/s with lives of at least 0.5 s keeps a few hundred alive, well
        // above 100.
        EXPECT_GT(alive, 100u);
        EXPECT_LE(alive, 500u);
        for (unsigned i = 0; i < emitter->GetNumBillboards(); ++i)
        {
            const Billboard& billboard = *emitter->GetBillboard(i);
            if (!billboard.enabled)
                continue;
            const Particle& particle = emitter->GetParticles()[i];
            // ASSERT rather than EXPECT stops at the first bad particle instead of reporting
            // hundreds of failures.
            ASSERT_GE(particle.timeToLive, 0.5f);
            ASSERT_LE(particle.timeToLive, 1.0f);
            ASSERT_LT(std::abs(billboard.position.x), 10.0f);
        }
    }
    // The work queue subsystem is removed before the fixture's teardown runs.
    context_->RemoveSubsystem<WorkQueue>();
}
