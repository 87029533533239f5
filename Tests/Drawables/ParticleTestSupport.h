// Shared set-up of the particle tests: a headless scene, effects of still particles and frames stepped as the
// engine steps them.
#pragma once

#include <Renderer/DrawableTestSupport.h>

#include <Morvek/Drawables/ParticleEmitter.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Foundation/Thread.h>

namespace MorvekTest
{
inline namespace DrawablesSupport
{

using namespace MorvekTest;

/// A headless scene with an octree that emitters step in, one frame at a time.
class ParticleEmitterFixture : public DrawableFixture
{
protected:
    void SetUp() override
    {
        Thread::SetMainThread();
        DrawableFixture::SetUp();
        frame_.frameNumber = 1;
    }

    /// An effect of still particles: no speed, fixed life, one particle every 0.1 s.
    SharedPtr<ParticleEffect> StillEffect(unsigned numParticles, float timeToLive = 1.0f)
    {
        SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
        effect->SetNumParticles(numParticles);
        effect->SetMinVelocity(0.0f);
        effect->SetMaxVelocity(0.0f);
        effect->SetMinTimeToLive(timeToLive);
        effect->SetMaxTimeToLive(timeToLive);
        return effect;
    }

    ParticleEmitter* AddEmitter(ParticleEffect* effect, const Vector3& position = Vector3::ZERO)
    {
        Node* node = scene_->CreateChild();
        node->SetPosition(position);
        auto* emitter = node->CreateComponent<ParticleEmitter>();
        emitter->SetEffect(effect);
        return emitter;
    }

    /// One frame: the scene's post-update with the time step, then the octree's drawable update. Seen emitters are
    /// marked in view first, as a view would.
    void Step(float timeStep, ParticleEmitter* seen = nullptr)
    {
        ++frame_.frameNumber;
        frame_.timeStep = timeStep;
        if (seen)
            seen->MarkInView(frame_.frameNumber, nullptr);
        VariantMap data;
        data[ScenePostUpdate::P_SCENE] = scene_.Get();
        data[ScenePostUpdate::P_TIMESTEP] = timeStep;
        scene_->SendEvent(E_SCENEPOSTUPDATE, data);
        octree_->Update(frame_);
    }

    static unsigned Alive(ParticleEmitter* emitter)
    {
        unsigned alive = 0;
        for (const Billboard& billboard : emitter->GetBillboards())
            alive += billboard.enabled;
        return alive;
    }

    FrameInfo frame_;
};

}
}
