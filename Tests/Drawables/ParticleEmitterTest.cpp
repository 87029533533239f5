// ParticleEmitter without a device: emission limits, phases, life, visibility, relative and world space, emitter
// shapes, effects set again, the particle attributes, emission rates of 0, effects without colour frames and the
// fixed order of random draws.
#include "ParticleTestSupport.h"

#include <Morvek/Drawables/ParticleEmitter.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>

#include <cmath>
#include <string>

using namespace MorvekTest;

namespace
{

// This is an empty subclass that gives these tests their own fixture name; every helper comes from
// ParticleEmitterFixture.
class ParticleEmitterTest : public ParticleEmitterFixture
{
};

}

// Five particles live 1 s each and one is emitted every 0.1 s, stepped at 0.05 s. The pool fills
// after 0.5 s and then stalls. The timer check allows one emission interval below zero plus float
// slack, so owed emissions do not pile up while the pool is full.
TEST_F(ParticleEmitterTest, FullEmittersStallAndTheTimerKeepsItsFloor)
{
    ParticleEmitter* emitter = AddEmitter(StillEffect(5));
    unsigned most = 0;
    for (int i = 0; i < 100; ++i)
    {
        Step(0.05f, emitter);
        EXPECT_LE(Alive(emitter), 5u);
        EXPECT_GE(emitter->GetEmissionTimer(), -0.1f - 1e-6f);
        most = Max(most, Alive(emitter));
    }
    // A peak of exactly 5 shows the pool did fill at some point, not just that it stayed under the
    // limit.
    EXPECT_EQ(most, 5u);
    // The particle and billboard counts stay at the effect's 5 however many particles are alive.
    EXPECT_EQ(emitter->GetNumParticles(), 5u);
    EXPECT_EQ(emitter->GetNumBillboards(), 5u);
}

// The active time is 2 s and steps are 0.1 s. After 19 steps (1.9 s) the emitter still emits. Two
// more steps cover 2.0 s with room for float error in the summed steps.
TEST_F(ParticleEmitterTest, AnActivePhaseWithoutInactiveTimeStopsForGood)
{
    SharedPtr<ParticleEffect> effect = StillEffect(50, 0.5f);
    effect->SetActiveTime(2.0f);
    ParticleEmitter* emitter = AddEmitter(effect);
    for (int i = 0; i < 19; ++i)
        Step(0.1f, emitter);
    EXPECT_TRUE(emitter->IsEmitting());
    Step(0.1f, emitter);
    Step(0.1f, emitter);
    EXPECT_FALSE(emitter->IsEmitting());
    // Fifty more steps (5 s) outlive every 0.5 s particle. With no inactive time, emission never
    // restarts on its own and the period timer stays at 0.
    for (int i = 0; i < 50; ++i)
        Step(0.1f, emitter);
    EXPECT_FALSE(emitter->IsEmitting());
    EXPECT_EQ(Alive(emitter), 0u);
    EXPECT_EQ(emitter->GetPeriodTimer(), 0.0f);

    // Emission restarted by hand gives exactly one particle in a 0.1 s step, as at the very start.
    emitter->SetEmitting(true);
    Step(0.1f, emitter);
    EXPECT_EQ(Alive(emitter), 1u);
}

// The particle moves at 1 unit/s along +x, lives 0.3 s, and is stepped 0.2 s at a time. Expiry is
// only acted on at the start of the following step, so the second step still carries the particle
// to x = 0.4.
TEST_F(ParticleEmitterTest, TheStepThatPassesALifeStillMovesTheParticle)
{
    SharedPtr<ParticleEffect> effect = StillEffect(1, 0.3f);
    effect->SetMinDirection(Vector3::RIGHT);
    effect->SetMaxDirection(Vector3::RIGHT);
    effect->SetMinVelocity(1.0f);
    effect->SetMaxVelocity(1.0f);
    ParticleEmitter* emitter = AddEmitter(effect);
    Step(0.2f, emitter);
    ASSERT_EQ(Alive(emitter), 1u);
    EXPECT_NEAR(emitter->GetBillboard(0)->position.x, 0.2f, 1e-6f);
    Step(0.2f, emitter);
    ASSERT_EQ(Alive(emitter), 1u);
    EXPECT_NEAR(emitter->GetBillboard(0)->position.x, 0.4f, 1e-6f);
    // The timer of 0.4 s already exceeds the 0.3 s life, yet the billboard is still enabled; the
    // third step disables it.
    EXPECT_GT(emitter->GetParticles()[0].timer, emitter->GetParticles()[0].timeToLive);
    Step(0.2f, emitter);
    EXPECT_EQ(Alive(emitter), 0u);
}

// The test runs once for each setting and removes the node at the end of each pass, so the second
// pass's emitter is alone in the scene.
TEST_F(ParticleEmitterTest, InvisibleEmittersFreezeUnlessTheEffectSaysOtherwise)
{
    for (bool updateInvisible : {false, true})
    {
        SCOPED_TRACE(updateInvisible);
        SharedPtr<ParticleEffect> effect = StillEffect(10, 100.0f);
        effect->SetUpdateInvisible(updateInvisible);
        effect->SetMinVelocity(1.0f);
        effect->SetMaxVelocity(1.0f);
        ParticleEmitter* emitter = AddEmitter(effect);
        // The first step runs whether seen or not.
        Step(0.1f);
        ASSERT_EQ(Alive(emitter), 1u);
        const Vector3 start = emitter->GetBillboard(0)->position;
        // These two steps pass no emitter, so this emitter is not marked in view. Without
        // updateInvisible it freezes: same position, 1 alive. With updateInvisible it keeps going:
        // it moves and two more emissions give 3.
        Step(0.1f);
        Step(0.1f);
        if (updateInvisible)
        {
            EXPECT_NE(emitter->GetBillboard(0)->position, start);
            EXPECT_EQ(Alive(emitter), 3u);
        }
        else
        {
            EXPECT_EQ(emitter->GetBillboard(0)->position, start);
            EXPECT_EQ(Alive(emitter), 1u);
        }
        // Seen again, it moves on.
        Step(0.1f, emitter);
        EXPECT_NE(emitter->GetBillboard(0)->position, start);
        // Removing the node keeps the next pass from stepping this emitter alongside the new one.
        emitter->GetNode()->Remove();
    }
}

// The emitter starts at x = 5. After one emission its node is moved to x = 10.
TEST_F(ParticleEmitterTest, RelativeParticlesMoveWithTheNodeAndWorldParticlesStay)
{
    for (bool relative : {true, false})
    {
        SCOPED_TRACE(relative);
        SharedPtr<ParticleEffect> effect = StillEffect(1, 100.0f);
        effect->SetRelative(relative);
        ParticleEmitter* emitter = AddEmitter(effect, Vector3(5.0f, 0.0f, 0.0f));
        EXPECT_EQ(emitter->IsRelative(), relative);
        Step(0.1f, emitter);
        ASSERT_EQ(Alive(emitter), 1u);
        // Relative particles store node-local positions, so the new particle sits at the origin.
        // World particles store the world position at emission, (5, 0, 0).
        EXPECT_EQ(emitter->GetBillboard(0)->position, relative ? Vector3::ZERO : Vector3(5.0f, 0.0f, 0.0f));
        emitter->GetNode()->SetPosition(Vector3(10.0f, 0.0f, 0.0f));
        Step(0.1f, emitter);
        const float worldX = emitter->GetWorldBoundingBox().Center().x;
        // The box holds the particle and the node.
        EXPECT_EQ(emitter->GetWorldBoundingBox().max.x, relative ? 10.0f + 0.1f * 2.0f * 0.70710678f : 10.0f);
        // In world mode the box spans the particle near x = 5 and the node at x = 10, so its
        // centre falls well below 10.
        EXPECT_LE(worldX, 10.0f + 1e-3f);
        // Moving the node leaves stored positions unchanged. Relative ones stay local and follow
        // the node only through its transform; world ones stay where they were emitted.
        EXPECT_EQ(emitter->GetBillboard(0)->position, relative ? Vector3::ZERO : Vector3(5.0f, 0.0f, 0.0f));
        emitter->GetNode()->Remove();
    }
}

// A box of size (2, 0, 0) confines starts to x in [-1, 1] with y and z exactly 0. A rate of 1000/s
// over a 1 s step asks for 1000 particles, against a pool of 200.
TEST_F(ParticleEmitterTest, ABoxOfOneAxisEmitsAlongThatAxis)
{
    SharedPtr<ParticleEffect> effect = StillEffect(200, 100.0f);
    effect->SetEmitterType(EMITTER_BOX);
    effect->SetEmitterSize(Vector3(2.0f, 0.0f, 0.0f));
    effect->SetMinEmissionRate(1000.0f);
    effect->SetMaxEmissionRate(1000.0f);
    ParticleEmitter* emitter = AddEmitter(effect);
    Step(1.0f, emitter);
    // At most 100 a step.
    EXPECT_EQ(Alive(emitter), 100u);
    float lowest = 1.0f;
    float highest = -1.0f;
    for (const Billboard& billboard : emitter->GetBillboards())
    {
        if (!billboard.enabled)
            continue;
        EXPECT_GE(billboard.position.x, -1.0f);
        EXPECT_LE(billboard.position.x, 1.0f);
        EXPECT_EQ(billboard.position.y, 0.0f);
        EXPECT_EQ(billboard.position.z, 0.0f);
        lowest = Min(lowest, billboard.position.x);
        highest = Max(highest, billboard.position.x);
    }
    // The extremes start at the opposite ends of the range, so these checks show the random starts
    // reach both ends of the box rather than bunching at the centre.
    EXPECT_LT(lowest, -0.8f);
    EXPECT_GT(highest, 0.8f);
}

TEST_F(ParticleEmitterTest, SettingTheSameEffectAgainKeepsTheParticles)
{
    SharedPtr<ParticleEffect> effect = StillEffect(10, 100.0f);
    ParticleEmitter* emitter = AddEmitter(effect);
    // A 0.35 s step at one particle per 0.1 s leaves 4 alive.
    Step(0.35f, emitter);
    ASSERT_EQ(Alive(emitter), 4u);
    // Passing the effect already set changes nothing. A different effect clears every particle,
    // zeroes the emission timer and turns emission back on.
    emitter->SetEffect(effect);
    EXPECT_EQ(Alive(emitter), 4u);
    emitter->SetEffect(StillEffect(10));
    EXPECT_EQ(Alive(emitter), 0u);
    EXPECT_EQ(emitter->GetEmissionTimer(), 0.0f);
    EXPECT_TRUE(emitter->IsEmitting());
}

TEST_F(ParticleEmitterTest, ParticleAttributesCarryTheStateOrOnlyTheCount)
{
    SharedPtr<ParticleEffect> effect = StillEffect(6, 100.0f);
    // Speeds are drawn between 1 and 2, so particles differ from one another and a copy that mixed
    // them up would fail the per-index checks.
    effect->SetMinVelocity(1.0f);
    effect->SetMaxVelocity(2.0f);
    ParticleEmitter* emitter = AddEmitter(effect);
    Step(0.35f, emitter);
    ASSERT_EQ(Alive(emitter), 4u);

    auto* copy = scene_->CreateChild()->CreateComponent<ParticleEmitter>();
    // Particles are copied before Billboards. Together they reproduce the pool size, the 4 alive
    // and, per index, velocity, timer, life and position.
    ASSERT_TRUE(copy->SetAttribute("Particles", emitter->GetAttribute("Particles")));
    ASSERT_TRUE(copy->SetAttribute("Billboards", emitter->GetAttribute("Billboards")));
    ASSERT_EQ(copy->GetNumParticles(), 6u);
    EXPECT_EQ(Alive(copy), 4u);
    for (unsigned i = 0; i < 6; ++i)
    {
        const Particle& a = emitter->GetParticles()[i];
        const Particle& b = copy->GetParticles()[i];
        EXPECT_EQ(a.velocity, b.velocity);
        EXPECT_EQ(a.timer, b.timer);
        EXPECT_EQ(a.timeToLive, b.timeToLive);
        EXPECT_EQ(copy->GetBillboard(i)->position, emitter->GetBillboard(i)->position);
    }

    // With serialization off, each attribute holds only the count as a single Variant. Loading it
    // resizes both arrays to 6 and leaves every billboard disabled.
    emitter->SetSerializeParticles(false);
    EXPECT_EQ(emitter->GetAttribute("Particles").GetVariantVector(), VariantVector{Variant(6)});
    EXPECT_EQ(emitter->GetAttribute("Billboards").GetVariantVector(), VariantVector{Variant(6)});
    auto* countOnly = scene_->CreateChild()->CreateComponent<ParticleEmitter>();
    ASSERT_TRUE(countOnly->SetAttribute("Particles", emitter->GetAttribute("Particles")));
    ASSERT_TRUE(countOnly->SetAttribute("Billboards", emitter->GetAttribute("Billboards")));
    EXPECT_EQ(countOnly->GetNumParticles(), 6u);
    EXPECT_EQ(countOnly->GetNumBillboards(), 6u);
    EXPECT_EQ(Alive(countOnly), 0u);

    // Another type in entry 0 gives no particles.
    ASSERT_TRUE(countOnly->SetAttribute("Particles", VariantVector{Variant("six")}));
    // The non-integer first entry is read as a count of 0, which empties the pool.
    EXPECT_EQ(countOnly->GetNumParticles(), 0u);
}

// Each effect has 20 particles living 1000 s, so none die during the test and the alive count
// reflects emission alone.
TEST_F(ParticleEmitterTest, EmissionRatesOfZeroKeepTheTimerFinite)
{
    struct Case
    {
        const char* document;
        unsigned aliveAfterFirstStep;
    };
    // Rates of 0 are floored at 0.01 per second for the intervals; infinite rates give intervals of 0.
    const Case cases[] = {{"<emissionrate value=\"0\"/>", 1}, {"<emissionrate min=\"0\" max=\"10\"/>", 1},
        {"<interval value=\"0\"/>", 20}, {"<interval value=\"-1\"/>", 1}};
    // With a rate of 0 floored to 0.01/s, the interval is 100 s, so one particle appears on the
    // first step. An interval of 0 emits until the pool of 20 is full.
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.document);
        const std::string text = std::string("<particleeffect><numparticles value=\"20\"/>") + test.document +
            "<timetolive value=\"1000\"/></particleeffect>";
        SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
        MemoryBuffer buffer(text.data(), (unsigned)text.size());
        ASSERT_TRUE(effect->Load(buffer));
        ParticleEmitter* emitter = AddEmitter(effect);
        Step(0.1f, emitter);
        EXPECT_EQ(Alive(emitter), test.aliveAfterFirstStep);
        for (int i = 0; i < 20; ++i)
        {
            // Steps alternate between 0.1 s and 0 s. A zero-length step with a zero interval must
            // not push the timer to infinity or NaN. The floor of -100 is one interval at the
            // floored 0.01/s rate.
            Step(i % 2 ? 0.0f : 0.1f, emitter);
            EXPECT_TRUE(std::isfinite(emitter->GetEmissionTimer())) << i;
            EXPECT_GE(emitter->GetEmissionTimer(), -100.0f - 1e-3f);
        }
        emitter->GetNode()->Remove();
    }
    // The stored value survives for round trips.
    SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
    const std::string text = "<particleeffect><emissionrate value=\"0\"/></particleeffect>";
    MemoryBuffer buffer(text.data(), (unsigned)text.size());
    ASSERT_TRUE(effect->Load(buffer));
    // The loaded rate reads back as 0, because the 0.01/s floor only enters the interval
    // computation.
    EXPECT_EQ(effect->GetMinEmissionRate(), 0.0f);
}

TEST_F(ParticleEmitterTest, WithoutColourFramesParticlesKeepTheirColour)
{
    SharedPtr<ParticleEffect> effect = StillEffect(3, 100.0f);
    effect->SetNumColorFrames(0);
    ParticleEmitter* emitter = AddEmitter(effect);
    // Billboard 0 is coloured before any emission. The first particle takes index 0, so with no
    // frames it keeps this red.
    emitter->GetBillboard(0)->color = Color::RED;
    Step(0.1f, emitter);
    ASSERT_EQ(Alive(emitter), 1u);
    EXPECT_EQ(emitter->GetBillboard(0)->color, Color::RED);
    Step(0.1f, emitter);
    EXPECT_EQ(emitter->GetBillboard(0)->color, Color::RED);

    // With frames, colours advance one frame a step and interpolate between them.
    effect->SetColorFrames(
        {ColorFrame(Color::BLACK, 0.0f), ColorFrame(Color::WHITE, 1.0f), ColorFrame(Color::RED, 1.1f)});
    // A different effect is set first because passing the same effect again keeps the old
    // particles. The switch back resets the emitter to the edited effect.
    emitter->SetEffect(StillEffect(1));
    emitter->SetEffect(effect);
    Step(0.5f, emitter);
    // At 0.5 s the particle sits halfway between black at 0 s and white at 1 s, giving grey 0.5.
    EXPECT_EQ(emitter->GetBillboard(0)->color, Color(0.5f, 0.5f, 0.5f, 1.0f));
    Step(0.7f, emitter);
    // Past both later frames at 1.2 s: one frame at a time, so white towards red.
    EXPECT_EQ(emitter->GetParticles()[0].colorIndex, 1u);
    // One more step moves to frame 2. At 1.3 s the particle is past its last frame (red at 1.1 s),
    // so the colour is plain red.
    Step(0.1f, emitter);
    EXPECT_EQ(emitter->GetParticles()[0].colorIndex, 2u);
    EXPECT_EQ(emitter->GetBillboard(0)->color, Color::RED);
}

TEST_F(ParticleEmitterTest, RandomDrawsFollowTheFixedOrder)
{
    SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
    effect->SetNumParticles(1);
    effect->SetEmitterSize(Vector3(2.0f, 4.0f, 6.0f));
    effect->SetMinDirection(Vector3(0.1f, 0.2f, 0.3f));
    effect->SetMaxDirection(Vector3(1.0f, 2.0f, 3.0f));
    effect->SetMinVelocity(1.0f);
    effect->SetMaxVelocity(3.0f);
    effect->SetMinParticleSize(Vector2(0.5f, 0.5f));
    effect->SetMaxParticleSize(Vector2(1.5f, 2.5f));
    effect->SetMinTimeToLive(10.0f);
    effect->SetMaxTimeToLive(20.0f);
    effect->SetMinRotationSpeed(-30.0f);
    effect->SetMaxRotationSpeed(30.0f);
    effect->SetMinRotation(0.0f);
    effect->SetMaxRotation(360.0f);
    ParticleEmitter* emitter = AddEmitter(effect);

    // Thirteen reference draws are taken from seed 4242. Reseeding before the step makes the
    // emission consume the same sequence.
    SetRandomSeed(4242);
    float draws[13];
    for (float& draw : draws)
        draw = Random(1.0f);
    SetRandomSeed(4242);
    // Draw 0 is skipped. Draws 1–3, mapped to [-1, 1], are the start-point vector this emitter
    // uses.
    Random(1.0f);
    const float dx = Random(2.0f) - 1.0f;
    const float dy = Random(2.0f) - 1.0f;
    const float dz = Random(2.0f) - 1.0f;
    SetRandomSeed(4242);
    Step(0.1f, emitter);
    ASSERT_EQ(Alive(emitter), 1u);

    const Particle& particle = emitter->GetParticles()[0];
    const Billboard& billboard = *emitter->GetBillboard(0);
    const auto lerp = [](float a, float b, float t) { return a * (1.0f - t) + b * t; };
    // The start is that vector normalised and scaled by half the emitter size per axis.
    const Vector3 start = Vector3(2.0f, 4.0f, 6.0f) * Vector3(dx, dy, dz).Normalized() * 0.5f;
    const Vector3 direction =
        Vector3(lerp(0.1f, 1.0f, draws[6]), lerp(0.2f, 2.0f, draws[5]), lerp(0.3f, 3.0f, draws[4])).Normalized();
    const Vector3 velocity = direction * lerp(1.0f, 3.0f, draws[7]);
    EXPECT_EQ(particle.velocity, velocity);
    EXPECT_EQ(particle.size, Vector2(0.5f, 0.5f) * (1.0f - draws[8]) + Vector2(1.5f, 2.5f) * draws[8]);
    EXPECT_EQ(particle.timeToLive, lerp(10.0f, 20.0f, draws[9]));
    EXPECT_EQ(particle.rotationSpeed, lerp(-30.0f, 30.0f, draws[10]));
    // The rotation has already advanced by rotationSpeed × 0.1 s in the emitting step, so an exact
    // match is not expected.
    EXPECT_FLOAT_EQ(billboard.rotation, lerp(0.0f, 360.0f, draws[11]) + particle.rotationSpeed * 0.1f);
    // The position has likewise moved by velocity × the 0.1 s step.
    EXPECT_EQ(billboard.position, start + velocity * 0.1f);
    // Exactly 12 draws were taken.
    EXPECT_EQ(Random(1.0f), draws[12]);
}

TEST_F(ParticleEmitterTest, EmissionTakesTheFirstFreeParticleByIndex)
{
    SharedPtr<ParticleEffect> effect = StillEffect(5, 100.0f);
    ParticleEmitter* emitter = AddEmitter(effect);
    // Five particles fill the pool in 0.5 s. The extra 0.1 s step makes the next emission due on
    // the following step.
    Step(0.5f, emitter);
    ASSERT_EQ(Alive(emitter), 5u);
    Step(0.1f, emitter);

    // Freed by a script between steps: the next particle starts there.
    emitter->GetBillboard(3)->enabled = false;
    emitter->GetBillboard(1)->enabled = false;
    // Commit is needed after editing billboards directly. The next emission takes index 1, the
    // lowest free one, not 3, and its timer equals that one 0.1 s step.
    emitter->Commit();
    Step(0.1f, emitter);
    EXPECT_TRUE(emitter->GetBillboard(1)->enabled);
    EXPECT_FALSE(emitter->GetBillboard(3)->enabled);
    EXPECT_EQ(emitter->GetParticles()[1].timer, 0.1f);

    // Freed by the end of its life during a step: the step after starts the next particle there.
    emitter->GetParticle(0)->timeToLive = 0.0f;
    EXPECT_EQ(emitter->GetParticle(5), nullptr);
    Step(0.1f, emitter);
    // That step emits into index 3, still the first free slot when emission runs, and only then
    // frees index 0. The step after fills 0, back to 5 alive.
    EXPECT_FALSE(emitter->GetBillboard(0)->enabled);
    EXPECT_TRUE(emitter->GetBillboard(3)->enabled);
    Step(0.1f, emitter);
    EXPECT_TRUE(emitter->GetBillboard(0)->enabled);
    EXPECT_EQ(Alive(emitter), 5u);
}

TEST_F(ParticleEmitterTest, ScenesSaveAndLoadEmittersAndSetsInBothForms)
{
    ParticleEmitter* emitter = AddEmitter(StillEffect(6, 100.0f));
    emitter->GetNode()->SetName("Emitter");
    Step(0.35f, emitter);
    ASSERT_EQ(Alive(emitter), 4u);
    // The emitter is stopped with 4 live particles, so the loaded copy must restore both the
    // particles and the stopped state.
    emitter->SetEmitting(false);
    auto* set = scene_->CreateChild("Set")->CreateComponent<BillboardSet>();
    set->SetNumBillboards(3);
    set->GetBillboard(2)->enabled = true;
    set->GetBillboard(2)->uv = Rect(0.5f, 0.25f, 0.75f, 1.0f);
    set->SetFaceCameraMode(FC_LOOKAT_Y);
    set->Commit();

    for (bool xml : {false, true})
    {
        SCOPED_TRACE(xml);
        VectorBuffer buffer;
        ASSERT_TRUE(xml ? scene_->SaveXML(buffer) : scene_->Save(buffer));
        // The save leaves the position at the end of the buffer, so the buffer is rewound before
        // loading.
        buffer.Seek(0);
        SharedPtr<Scene> loaded(new Scene(context_));
        ASSERT_TRUE(xml ? loaded->LoadXML(buffer) : loaded->Load(buffer));

        auto* loadedEmitter = loaded->GetChild("Emitter")->GetComponent<ParticleEmitter>();
        ASSERT_NE(loadedEmitter, nullptr);
        EXPECT_EQ(loadedEmitter->GetNumParticles(), 6u);
        EXPECT_EQ(Alive(loadedEmitter), 4u);
        EXPECT_FALSE(loadedEmitter->IsEmitting());
        // Binary scenes keep every bit; XML keeps the six significant digits of its number text.
        const float tolerance = xml ? 1e-5f : 0.0f;
        EXPECT_NEAR(loadedEmitter->GetEmissionTimer(), emitter->GetEmissionTimer(), tolerance);
        for (unsigned i = 0; i < 6; ++i)
        {
            EXPECT_NEAR(loadedEmitter->GetParticles()[i].timer, emitter->GetParticles()[i].timer, tolerance) << i;
            EXPECT_LE((loadedEmitter->GetBillboard(i)->position - emitter->GetBillboard(i)->position).Length(),
                tolerance)
                << i;
        }
        auto* loadedSet = loaded->GetChild("Set")->GetComponent<BillboardSet>();
        ASSERT_NE(loadedSet, nullptr);
        ASSERT_EQ(loadedSet->GetNumBillboards(), 3u);
        EXPECT_TRUE(loadedSet->GetBillboard(2)->enabled);
        EXPECT_EQ(loadedSet->GetBillboard(2)->uv, Rect(0.5f, 0.25f, 0.75f, 1.0f));
        EXPECT_EQ(loadedSet->GetFaceCameraMode(), FC_LOOKAT_Y);
    }
}
