/*
 * Emits and simulates the particles of a ParticleEffect as the billboards of a billboard set. The
 * scene's post-update handler records the time step and flags a step when a view drew the emitter
 * since its last step, or when the effect updates invisible emitters; the octree's drawable update
 * then runs Update. Update advances the emitting and pausing period, starts new particles in
 * disabled slots, then steps every live particle. Particles and billboards are parallel arrays,
 * and a billboard's enabled flag marks its slot as live. freeHint_ carries the lowest free index
 * from one step to the next, and it counts only while commitCount_ is unchanged. The attributes
 * store particle state as a count followed by eight entries per particle.
 */
#include <Morvek/Drawables/ParticleEmitter.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <cmath>

namespace Morvek
{

/// Most particles one emitter starts in one step.
static constexpr int MAX_EMISSIONS_PER_STEP = 100;
/// The emission rate setters' floor. A document may hold a rate of 0; the intervals are taken from floored rates,
/// or the longest interval would be infinite and the emission timer would never recover.
static constexpr float MIN_EMISSION_RATE = 0.01f;

namespace
{

/// What one step does to every live particle, taken from the effect and the node once per step.
struct ParticleStep
{
    // Seconds covered by this step.
    float timeStep;
    // Per-axis factor on each particle's movement: the node's world scale for scaled, non-relative
    // emitters, otherwise ONE.
    Vector3 scale;
    bool hasForce;
    // The constant force already multiplied by the time step, so it is added to the velocity as it
    // is.
    Vector3 forceStep;
    float damping;
    bool sizeChanges;
    // The raw multiplier per second. It is only compared with 1 so that the multiplication can be
    // skipped.
    float sizeMul;
    // timeStep * (sizeMul - 1) + 1. For example, sizeMul 2 over a 0.1 s step gives 1.1 per step.
    float sizeMulStep;
    float sizeAddStep;
    // Points into the effect's frame vectors and is valid only for the step that built it.
    const ColorFrame* colorFrames;
    unsigned numColorFrames;
    const TextureFrame* textureFrames;
    unsigned numTextureFrames;
};

/// Age, move, grow, colour and animate one live particle and its billboard by one step.
inline void StepParticle(Particle& particle, Billboard& billboard, const ParticleStep& step)
{
    const float timeStep = step.timeStep;
    // The timer is advanced before the frame lookups below, so they use the particle's age at the
    // end of this step.
    particle.timer += timeStep;

    if (step.hasForce)
        particle.velocity += step.forceStep;
    if (step.damping != 0.0f)
        particle.velocity += (-step.damping * particle.velocity) * timeStep;
    // The position moves with the velocity that this step's force and damping produced.
    billboard.position += (particle.velocity * timeStep) * step.scale;
    billboard.rotation += particle.rotationSpeed * timeStep;

    if (step.sizeChanges)
    {
        // The additive growth comes first and is clamped at zero, so a negative sizeAdd shrinks
        // the particle to nothing and never below. Multiplicative growth follows.
        particle.scale += step.sizeAddStep;
        if (particle.scale < 0.0f)
            particle.scale = 0.0f;
        // With sizeMul at 1, sizeMulStep is exactly 1, so the multiplication is skipped.
        if (step.sizeMul != 1.0f)
            particle.scale *= step.sizeMulStep;
        billboard.size = particle.size * particle.scale;
    }

    // Without colour frames (all removed by a script) the billboard keeps its colour.
    const ColorFrame* colorFrames = step.colorFrames;
    const unsigned numColorFrames = step.numColorFrames;
    unsigned& colorIndex = particle.colorIndex;
    // An index at or past the frame count, for example after frames were removed, leaves the
    // colour alone.
    if (colorIndex < numColorFrames)
    {
        // The index advances at most one frame per step. If several frame times pass within one
        // step, the index catches up over the following steps.
        if (colorIndex + 1 < numColorFrames && colorFrames[colorIndex + 1].time <= particle.timer)
            ++colorIndex;
        // While a next frame exists, the colour is blended toward it. Once on the last frame, the
        // particle holds that frame's colour.
        billboard.color = colorIndex + 1 < numColorFrames
            ? colorFrames[colorIndex].Interpolate(colorFrames[colorIndex + 1], particle.timer)
            : colorFrames[colorIndex].color;
    }

    const TextureFrame* textureFrames = step.textureFrames;
    const unsigned numTextureFrames = step.numTextureFrames;
    unsigned& texIndex = particle.texIndex;
    // Texture frames switch without blending, also one frame per step. The first frame's uv is set
    // when the particle is emitted.
    if (numTextureFrames && texIndex + 1 < numTextureFrames && textureFrames[texIndex + 1].time <= particle.timer)
    {
        billboard.uv = textureFrames[texIndex + 1].uv;
        ++texIndex;
    }
}

}

// Ten slots exist until an effect sets its own count.
ParticleEmitter::ParticleEmitter(Context* context) : BillboardSet(context) { SetNumParticles(10); }

ParticleEmitter::~ParticleEmitter() = default;

void ParticleEmitter::RegisterObject(Context* context)
{
    context->RegisterFactory<ParticleEmitter>("Geometry");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Effect", GetEffectAttr, SetEffectAttr, ResourceRef,
        ResourceRef(ParticleEffect::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ENUM_ACCESSOR_ATTRIBUTE("Face Camera Mode", GetFaceCameraMode, SetFaceCameraMode, FaceCameraMode,
        faceCameraModeNames, FC_ROTATE_XYZ, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Can Be Occluded", IsOccludee, SetOccludee, bool, true, AM_DEFAULT);
    MORVEK_ATTRIBUTE("Cast Shadows", bool, castShadows_, false, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Draw Distance", GetDrawDistance, SetDrawDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Shadow Distance", GetShadowDistance, SetShadowDistance, float, 0.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Animation LOD Bias", GetAnimationLodBias, SetAnimationLodBias, float, 1.0f, AM_DEFAULT);
    // The emitting state and both timers are saved, so a loaded emitter resumes partway through
    // its period and emission interval.
    MORVEK_ACCESSOR_ATTRIBUTE("Is Emitting", IsEmitting, SetEmitting, bool, true, AM_FILE);
    MORVEK_ATTRIBUTE("Period Timer", float, periodTimer_, 0.0f, AM_FILE | AM_NOEDIT);
    MORVEK_ATTRIBUTE("Emission Timer", float, emissionTimer_, 0.0f, AM_FILE | AM_NOEDIT);
    context->CopyBaseAttributes<Drawable, ParticleEmitter>();
    // SetParticlesAttr takes the particle count from the first entry and resizes particles and
    // billboards to it.
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Particles", GetParticlesAttr, SetParticlesAttr, VariantVector,
        Variant::emptyVariantVector, AM_FILE | AM_NOEDIT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Billboards", GetParticleBillboardsAttr, SetBillboardsAttr, VariantVector,
        Variant::emptyVariantVector, AM_FILE | AM_NOEDIT);
    // When false, the Particles and Billboards attributes carry only their counts.
    MORVEK_ATTRIBUTE("Serialize Particles", bool, serializeParticles_, true, AM_FILE);
}

void ParticleEmitter::OnSetEnabled()
{
    BillboardSet::OnSetEnabled();
    // The emitter subscribes to post-update only while it is in a scene and effectively enabled,
    // so a detached or disabled emitter never steps.
    UpdateSceneSubscription();
}

void ParticleEmitter::OnNodeSet(Node* node)
{
    BillboardSet::OnNodeSet(node);
    UpdateSceneSubscription();
}

void ParticleEmitter::UpdateSceneSubscription()
{
    Scene* scene = GetScene();
    if (scene && IsEnabledEffective())
        SubscribeToEvent(scene, E_SCENEPOSTUPDATE, MORVEK_HANDLER(ParticleEmitter, HandleScenePostUpdate));
    else
        UnsubscribeFromEvent(E_SCENEPOSTUPDATE);
}

void ParticleEmitter::HandleScenePostUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    const auto timeStep = eventData.Find(ScenePostUpdate::P_TIMESTEP);
    // If the time step is missing or not a float, the step uses 0. Particles then do not move, but
    // expired particles are still removed.
    lastTimeStep_ =
        timeStep != eventData.End() && timeStep->second_.GetType() == VAR_FLOAT ? timeStep->second_.GetFloat() : 0.0f;

    // An unchanged viewFrameNumber_ means no view drew the emitter since its last step, so the
    // step is skipped unless the effect updates invisible emitters.
    if (viewFrameNumber_ == lastUpdateFrameNumber_ && (!effect_ || !effect_->GetUpdateInvisible()))
        return;
    lastUpdateFrameNumber_ = viewFrameNumber_;
    needUpdate_ = true;
    // MarkForUpdate queues Update for the octree's drawable update.
    MarkForUpdate();
}

void ParticleEmitter::Update(const FrameInfo& /*frame*/)
{
    // needUpdate_ limits Update to one step per flagged post-update, even if the octree calls it
    // more often.
    if (!effect_ || !needUpdate_)
        return;
    // The counts can differ after attributes or scripts change one of them. StepParticles indexes
    // both arrays with the particle count, so the billboards are resized to match.
    if (particles_.Size() != billboards_.Size())
        SetNumBillboards(particles_.Size());

    const ParticleEffect& effect = *effect_;
    const float timeStep = lastTimeStep_;
    // The period is advanced first, so a pause that starts in this step already stops this step's
    // emission.
    UpdateEmissionPeriod(effect, timeStep);
    // A paused emitter skips EmitParticles entirely, so its emission timer does not advance during
    // the pause.
    bool needCommit = emitting_ && EmitParticles(effect, timeStep);
    // Starts at the particle count, meaning no free slot; StepParticles lowers it to the first
    // disabled index it meets.
    unsigned firstFree = particles_.Size();
    // Newly emitted particles are stepped in the same update, so they move by one step at birth.
    if (StepParticles(effect, timeStep, firstFree))
        needCommit = true;

    if (needCommit)
    {
        Commit();
        // The box walks every particle: done here, it is done in this work item rather than by the octree's
        // reinsertion on the main thread.
        GetWorldBoundingBox();
    }
    // The hint is recorded after this step's own Commit, so that commit does not void it. A later
    // commit, for example from RemoveAllParticles, makes EmitParticles search from index 0.
    freeHint_ = firstFree;
    freeHintCommit_ = commitCount_;
    needUpdate_ = false;
}

void ParticleEmitter::UpdateEmissionPeriod(const ParticleEffect& effect, float timeStep)
{
    periodTimer_ += timeStep;
    if (emitting_)
    {
        const float activeTime = effect.GetActiveTime();
        // An active time of 0 means the emitter emits without end.
        if (activeTime != 0.0f && periodTimer_ >= activeTime)
        {
            emitting_ = false;
            // The timer is reduced rather than zeroed so that overshoot carries into the pause.
            // For example, active time 2 and timer 2.3 leave 0.3 s already spent pausing.
            periodTimer_ -= activeTime;
        }
    }
    else
    {
        const float inactiveTime = effect.GetInactiveTime();
        // With no inactive time, the timer is held at 0 and the emitter stays paused until
        // SetEmitting(true) or Reset.
        if (inactiveTime == 0.0f)
            periodTimer_ = 0.0f;
        else if (periodTimer_ >= inactiveTime)
        {
            emitting_ = true;
            periodTimer_ -= inactiveTime;
        }
    }
}

bool ParticleEmitter::EmitParticles(const ParticleEffect& effect, float timeStep)
{
    emissionTimer_ += timeStep;
    // A higher rate gives a shorter interval. For example, rates 10..20 per second give intervals
    // of 0.05..0.1 s.
    const float intervalMin = 1.0f / Max(effect.GetMaxEmissionRate(), MIN_EMISSION_RATE);
    const float intervalMax = 1.0f / Max(effect.GetMinEmissionRate(), MIN_EMISSION_RATE);
    // A non-finite time step must not leave the timer without a way back.
    if (!std::isfinite(emissionTimer_))
        emissionTimer_ = 0.0f;
    // A timer loaded from a file, or left over from a slower rate, waits at most one longest
    // interval before emission resumes.
    if (emissionTimer_ < -intervalMax)
        emissionTimer_ = -intervalMax;

    bool emitted = false;
    // The hint is used only while no commit has come since it was recorded; otherwise the search
    // starts at slot 0.
    unsigned searchStart = freeHintCommit_ == commitCount_ ? freeHint_ : 0u;
    // At most MAX_EMISSIONS_PER_STEP particles start per step, and any positive timer left over
    // carries into the next step. For example, 1000 per second over a 1 s step starts 100
    // particles.
    for (int counter = MAX_EMISSIONS_PER_STEP; counter > 0 && emissionTimer_ > 0.0f; --counter)
    {
        const float t = Random(1.0f);
        // The interval is a random blend of the shortest and longest intervals. It is subtracted
        // before the slot search, so a failed search still uses up one interval.
        emissionTimer_ -= (1.0f - t) * intervalMin + t * intervalMax;
        if (!EmitNewParticle(searchStart))
            break;
        emitted = true;
    }
    return emitted;
}

bool ParticleEmitter::StepParticles(const ParticleEffect& effect, float timeStep, unsigned& firstFree)
{
    Node* node = GetNode();
    // Relative emitters keep particles in node space, so world scale is applied to motion only for
    // scaled emitters that are not relative.
    const Vector3 scale = scaled_ && !relative_ && node ? node->GetWorldScale() : Vector3::ONE;
    Vector3 force = effect.GetConstantForce();
    if (relative_ && node)
        force = node->GetWorldRotation().Inverse() * force;
    const float sizeAdd = effect.GetSizeAdd();
    const float sizeMul = effect.GetSizeMul();
    const Vector<ColorFrame>& colorFrames = effect.GetColorFrames();
    const Vector<TextureFrame>& textureFrames = effect.GetTextureFrames();
    const ParticleStep step{timeStep, scale, force != Vector3::ZERO, force * timeStep, effect.GetDampingForce(),
        sizeAdd != 0.0f || sizeMul != 1.0f, sizeMul, timeStep * (sizeMul - 1.0f) + 1.0f, timeStep * sizeAdd,
        colorFrames.Buffer(), colorFrames.Size(), textureFrames.Buffer(), textureFrames.Size()};

    bool live = false;
    // In a local: a store through the reference could otherwise reach what the loop reads.
    unsigned firstFreeLocal = firstFree;
    // Update resized the billboards to the particle count, so both buffers have at least count
    // entries.
    const unsigned count = particles_.Size();
    Particle* particles = particles_.Buffer();
    Billboard* billboards = billboards_.Buffer();
    for (unsigned i = 0; i < count; ++i)
    {
        Billboard& billboard = billboards[i];
        if (!billboard.enabled)
        {
            // Each disabled slot lowers firstFree, so after the loop it holds the first disabled
            // index, or the count if there is none.
            firstFreeLocal = Min(firstFreeLocal, i);
            continue;
        }
        Particle& particle = particles[i];
        // live is set before the expiry check. The step that removes the last particle therefore
        // still returns true, and Update commits the removal.
        live = true;

        // The step that passes a particle's life still moves it; the next one removes it.
        if (particle.timer >= particle.timeToLive)
        {
            billboard.enabled = false;
            firstFreeLocal = Min(firstFreeLocal, i);
            continue;
        }
        StepParticle(particle, billboard, step);
    }
    firstFree = firstFreeLocal;
    return live;
}

bool ParticleEmitter::EmitNewParticle(unsigned& searchStart)
{
    unsigned index = searchStart;
    // The smaller of the two sizes is used because this can be called outside Update, where the
    // counts may differ.
    const unsigned count = Min(particles_.Size(), billboards_.Size());
    while (index < count && billboards_[index].enabled)
        ++index;
    // The start moves past the slot taken, so the next emission in the same step does not test it
    // again.
    searchStart = index + 1;
    if (index >= count)
        return false;

    const ParticleEffect& effect = *effect_;
    const Vector3& emitterSize = effect.GetEmitterSize();
    Vector3 position = Vector3::ZERO;
    switch (effect.GetEmitterType())
    {
    // A random point in the unit cube, normalised to a direction and scaled by half the size.
    // Particles start on the surface of an ellipsoid whose per-axis diameters are emitterSize.
    case EMITTER_SPHERE:
    {
        const float x = Random(2.0f) - 1.0f;
        const float y = Random(2.0f) - 1.0f;
        const float z = Random(2.0f) - 1.0f;
        position = emitterSize * Vector3(x, y, z).Normalized() * 0.5f;
        break;
    }
    // Each axis is drawn across the full size and shifted by half, so positions fill a box centred
    // on the node.
    case EMITTER_BOX:
    {
        const float x = Random(emitterSize.x) - emitterSize.x * 0.5f;
        const float y = Random(emitterSize.y) - emitterSize.y * 0.5f;
        const float z = Random(emitterSize.z) - emitterSize.z * 0.5f;
        position = Vector3(x, y, z);
        break;
    }
    }

    Vector3 direction = effect.GetRandomDirection().Normalized();
    Node* node = GetNode();
    // Non-relative particles are placed in world space at birth, so later node movement does not
    // carry them. Relative particles keep local coordinates.
    if (!relative_ && node)
    {
        position = node->GetWorldTransform() * position;
        direction = node->GetWorldRotation() * direction;
    }

    Particle& particle = particles_[index];
    particle.velocity = direction * effect.GetRandomVelocity();
    particle.size = effect.GetRandomSize();
    particle.timer = 0.0f;
    particle.timeToLive = effect.GetRandomTimeToLive();
    particle.scale = 1.0f;
    particle.rotationSpeed = effect.GetRandomRotationSpeed();
    particle.colorIndex = 0;
    particle.texIndex = 0;

    Billboard& billboard = billboards_[index];
    billboard.position = position;
    billboard.size = particle.size;
    const Vector<TextureFrame>& textureFrames = effect.GetTextureFrames();
    // Without texture frames, the particle uses the whole texture.
    billboard.uv = textureFrames.Empty() ? Rect(0.0f, 0.0f, 1.0f, 1.0f) : textureFrames[0].uv;
    billboard.rotation = effect.GetRandomRotation();
    // Without colour frames the billboard keeps the colour it has.
    if (effect.GetNumColorFrames())
        billboard.color = effect.GetColorFrames()[0].color;
    billboard.enabled = true;
    return true;
}

void ParticleEmitter::SetEffect(ParticleEffect* effect)
{
    if (effect == effect_)
        return;
    // Particles of the old effect are cleared before the switch.
    Reset();
    // The reload subscription moves from the old effect to the new one.
    if (effect_)
        UnsubscribeFromEvent(effect_, E_RELOADFINISHED);
    effect_ = effect;
    if (effect_)
        SubscribeToEvent(effect_, E_RELOADFINISHED, MORVEK_HANDLER(ParticleEmitter, HandleEffectReloadFinished));
    ApplyEffect();
    MarkNetworkUpdate();
}

void ParticleEmitter::HandleEffectReloadFinished(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // A reloaded effect may change its count or material, so particles are cleared and its
    // settings are applied again.
    Reset();
    ApplyEffect();
}

void ParticleEmitter::ApplyEffect()
{
    // Without an effect, the emitter keeps its current material, count and flags.
    if (!effect_)
        return;
    SetMaterial(effect_->GetMaterial());
    SetNumParticles(effect_->GetNumParticles());
    SetRelative(effect_->IsRelative());
    SetScaled(effect_->IsScaled());
    SetSorted(effect_->IsSorted());
    SetAnimationLodBias(effect_->GetAnimationLodBias());
}

void ParticleEmitter::SetNumParticles(unsigned num)
{
    // Counts above the int range become 0. For example, -1 read by SetParticlesAttr and cast to
    // unsigned gives 0 here.
    if (static_cast<int>(num) < 0)
        num = 0;
    num = Min(num, MAX_BILLBOARDS);
    const unsigned oldNum = particles_.Size();
    particles_.Resize(num);
    // Only newly added slots are reset; existing particles keep their state.
    for (unsigned i = oldNum; i < num; ++i)
        particles_[i] = Particle();
    SetNumBillboards(num);
}

void ParticleEmitter::SetEmitting(bool enable)
{
    if (enable != emitting_)
    {
        emitting_ = enable;
        // The period timer restarts only on a real change of state, so repeated calls do not
        // disturb a running period.
        periodTimer_ = 0.0f;
    }
}

void ParticleEmitter::RemoveAllParticles()
{
    for (Billboard& billboard : billboards_)
        billboard.enabled = false;
    // The commit also invalidates the free hint, so the next emission searches from slot 0.
    Commit();
}

void ParticleEmitter::Reset()
{
    RemoveAllParticles();
    ResetEmissionTimer();
    SetEmitting(true);
}

void ParticleEmitter::SetEffectAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // Without a resource cache the effect is cleared, which also removes all particles.
    SetEffect(cache ? cache->GetResource<ParticleEffect>(value.name) : nullptr);
}

ResourceRef ParticleEmitter::GetEffectAttr() const
{
    return ResourceRef(ParticleEffect::GetTypeStatic(), effect_ ? effect_->GetName() : String::EMPTY);
}

void ParticleEmitter::SetParticlesAttr(const VariantVector& value)
{
    // The count comes from the first entry if it is an int, otherwise 0.
    const unsigned num =
        !value.Empty() && value[0].GetType() == VAR_INT ? static_cast<unsigned>(value[0].GetInt()) : 0u;
    SetNumParticles(num);

    // Index 0 holds the count; each particle's eight entries follow in the order GetParticlesAttr
    // writes them.
    unsigned index = 1;
    // Entries past the end read as Variant::EMPTY, so a truncated last record gives zeros for its
    // missing fields.
    const auto entry = [&value](unsigned i) -> const Variant& { return i < value.Size() ? value[i] : Variant::EMPTY; };
    // Entries of another type read as zero: the typed getters of a mismatched variant give zero values.
    for (unsigned i = 0; i < particles_.Size() && index < value.Size(); ++i, index += 8)
    {
        Particle& particle = particles_[i];
        particle.velocity = entry(index).GetVector3();
        particle.size = entry(index + 1).GetVector2();
        particle.timer = entry(index + 2).GetFloat();
        particle.timeToLive = entry(index + 3).GetFloat();
        particle.scale = entry(index + 4).GetFloat();
        particle.rotationSpeed = entry(index + 5).GetFloat();
        particle.colorIndex = static_cast<unsigned>(entry(index + 6).GetInt());
        particle.texIndex = static_cast<unsigned>(entry(index + 7).GetInt());
    }
}

VariantVector ParticleEmitter::GetParticlesAttr() const
{
    VariantVector ret;
    if (!serializeParticles_)
    {
        // Only the count is written, so loading resizes the emitter without restoring its
        // particles.
        ret.Push(static_cast<int>(particles_.Size()));
        return ret;
    }
    // The reserve matches the layout: one count, then eight entries per particle.
    ret.Reserve(particles_.Size() * 8 + 1);
    ret.Push(static_cast<int>(particles_.Size()));
    for (const Particle& particle : particles_)
    {
        ret.Push(particle.velocity);
        ret.Push(particle.size);
        ret.Push(particle.timer);
        ret.Push(particle.timeToLive);
        ret.Push(particle.scale);
        ret.Push(particle.rotationSpeed);
        ret.Push(static_cast<int>(particle.colorIndex));
        ret.Push(static_cast<int>(particle.texIndex));
    }
    return ret;
}

VariantVector ParticleEmitter::GetParticleBillboardsAttr() const
{
    // Billboards follow the same rule: full data only when particles are serialized, otherwise
    // just their count.
    if (serializeParticles_)
        return GetBillboardsAttr();
    VariantVector ret;
    ret.Push(static_cast<int>(billboards_.Size()));
    return ret;
}

}
