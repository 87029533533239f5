// A billboard set whose billboards are particles, emitted and moved as a particle effect describes.
#pragma once

#include <Morvek/Drawables/BillboardSet.h>
#include <Morvek/Drawables/ParticleEffect.h>

namespace Morvek
{

/// Motion and life of one particle; the billboard of the same index holds what is drawn.
struct Particle
{
    /// Units per second in billboard space.
    Vector3 velocity = Vector3::ZERO;
    /// Size at birth; the billboard's is this times scale.
    Vector2 size = Vector2::ZERO;
    /// Seconds since birth.
    float timer = 0.0f;
    float timeToLive = 0.0f;
    float scale = 0.0f;
    /// Degrees per second.
    float rotationSpeed = 0.0f;
    unsigned colorIndex = 0;
    unsigned texIndex = 0;
};

/// Emits and simulates particles of a ParticleEffect. Steps when the scene's post-update has run and the emitter
/// was seen since its last step (or always, when the effect updates invisible emitters); the step itself runs in
/// the octree's drawable update, possibly on a worker thread.
class ParticleEmitter : public BillboardSet
{
    MORVEK_OBJECT(ParticleEmitter, BillboardSet);

public:
    explicit ParticleEmitter(Context* context);
    ~ParticleEmitter() override;
    static void RegisterObject(Context* context);

    void OnSetEnabled() override;
    void Update(const FrameInfo& frame) override;

    /// Nothing when it is the current effect; else resets and applies the new one.
    void SetEffect(ParticleEffect* effect);
    /// Copy the effect's material, particle count and set flags.
    void ApplyEffect();
    /// Clamped to 0..MAX_BILLBOARDS.
    void SetNumParticles(unsigned num);
    void SetEmitting(bool enable);
    void SetSerializeParticles(bool enable) { serializeParticles_ = enable; }
    void ResetEmissionTimer() { emissionTimer_ = 0.0f; }
    void RemoveAllParticles();
    /// All particles removed, emission timer 0, emitting.
    void Reset();

    ParticleEffect* GetEffect() const { return effect_; }
    unsigned GetNumParticles() const { return particles_.Size(); }
    bool IsEmitting() const { return emitting_; }
    bool GetSerializeParticles() const { return serializeParticles_; }
    const PODVector<Particle>& GetParticles() const { return particles_; }
    /// Null for an index out of range; changes take effect at the next step.
    Particle* GetParticle(unsigned index) { return index < particles_.Size() ? &particles_[index] : nullptr; }
    float GetEmissionTimer() const { return emissionTimer_; }
    float GetPeriodTimer() const { return periodTimer_; }

    void SetEffectAttr(const ResourceRef& value);
    ResourceRef GetEffectAttr() const;
    void SetParticlesAttr(const VariantVector& value);
    VariantVector GetParticlesAttr() const;
    VariantVector GetParticleBillboardsAttr() const;

protected:
    void OnNodeSet(Node* node) override;
    /// Start the first disabled particle at or after an index below which all are enabled; false when none is
    /// free. The index moves past the particle started.
    bool EmitNewParticle(unsigned& searchStart);
    bool EmitNewParticle()
    {
        unsigned searchStart = 0;
        return EmitNewParticle(searchStart);
    }

private:
    /// Steps of Update: the emitting and pausing periods, the emission of new particles (true when any started),
    /// then every particle's step (true when any was live; firstFree lowered to the first disabled one).
    void UpdateEmissionPeriod(const ParticleEffect& effect, float timeStep);
    bool EmitParticles(const ParticleEffect& effect, float timeStep);
    bool StepParticles(const ParticleEffect& effect, float timeStep, unsigned& firstFree);
    void HandleScenePostUpdate(StringHash eventType, VariantMap& eventData);
    void HandleEffectReloadFinished(StringHash eventType, VariantMap& eventData);
    void UpdateSceneSubscription();

    SharedPtr<ParticleEffect> effect_;
    PODVector<Particle> particles_;
    float periodTimer_ = 0.0f;
    float emissionTimer_ = 0.0f;
    float lastTimeStep_ = 0.0f;
    unsigned lastUpdateFrameNumber_ = 0xffffffff;
    bool emitting_ = true;
    bool needUpdate_ = false;
    bool serializeParticles_ = true;
    /// Every billboard below this index was enabled at the end of the last step, if no commit came since then:
    /// emission need not search them again. Full emitters would otherwise search all their particles for each
    /// particle they try to start.
    unsigned freeHint_ = 0;
    unsigned freeHintCommit_ = 0;
};

}
