// What an emitter knows about one kind of particle: material, emission, random ranges, forces and key frames.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Renderer/Material.h>
#include <Morvek/Resources/Resource.h>

namespace Morvek
{

class XMLElement;
class XMLFile;

/// Most colour or texture frames of an effect: one call cannot make a list of gigabytes.
static constexpr unsigned MAX_PARTICLE_FRAMES = 65536;

/// Where new particles start.
enum EmitterType : int
{
    /// On the surface of the ellipsoid whose half-axes are half the emitter size.
    EMITTER_SPHERE = 0,
    /// Anywhere inside the box of the emitter size.
    EMITTER_BOX
};

/// A particle's colour from a time of its life on.
struct ColorFrame
{
    ColorFrame() = default;
    ColorFrame(const Color& color_, float time_ = 0.0f) : color(color_), time(time_) {}

    /// This colour towards the next frame's at a time, not clamped; the next colour when the frames share a time.
    Color Interpolate(const ColorFrame& next, float currentTime) const
    {
        const float span = next.time - time;
        if (span > 0.0f)
            return color.Lerp(next.color, (currentTime - time) / span);
        return next.color;
    }

    Color color = Color::WHITE;
    /// Seconds since birth.
    float time = 0.0f;
};

/// A particle's texture rectangle from a time of its life on.
struct TextureFrame
{
    TextureFrame() = default;
    TextureFrame(const Rect& uv_, float time_ = 0.0f) : uv(uv_), time(time_) {}

    Rect uv = Rect(0.0f, 0.0f, 1.0f, 1.0f);
    float time = 0.0f;
};

/// A particle effect resource, read from and written to XML. Holds no particle state: any number of emitters
/// share one and ask it for the random values of each new particle.
class ParticleEffect : public Resource
{
    MORVEK_OBJECT(ParticleEffect, Resource);

public:
    explicit ParticleEffect(Context* context);
    ~ParticleEffect() override;
    static void RegisterObject(Context* context);

    /// Parse the document; a background load also queues the material. False, with the effect unchanged, for a
    /// stream that is not XML or has no root element; the reason is logged once.
    using Resource::Load;
    using Resource::Save;
    bool BeginLoad(Deserializer& source) override;
    /// Take the material named by the document.
    bool EndLoad() override;
    bool Save(Serializer& dest) const override;
    /// Read from an element after resetting every field; false for a null element.
    bool Load(const XMLElement& source);
    /// Write into an element; false for a null element.
    bool Save(XMLElement& dest) const;

    void SetMaterial(Material* material);
    /// A count that is negative as a signed integer becomes 0.
    void SetNumParticles(unsigned num);
    void SetUpdateInvisible(bool enable) { updateInvisible_ = enable; }
    void SetRelative(bool enable) { relative_ = enable; }
    void SetScaled(bool enable) { scaled_ = enable; }
    void SetSorted(bool enable) { sorted_ = enable; }
    void SetAnimationLodBias(float bias) { animationLodBias_ = bias; }
    void SetEmitterType(EmitterType type) { emitterType_ = type; }
    void SetEmitterSize(const Vector3& size) { emitterSize_ = size; }
    void SetMinDirection(const Vector3& direction) { minDirection_ = direction; }
    void SetMaxDirection(const Vector3& direction) { maxDirection_ = direction; }
    void SetConstantForce(const Vector3& force) { constantForce_ = force; }
    void SetDampingForce(float force) { dampingForce_ = force; }
    void SetActiveTime(float time) { activeTime_ = time; }
    void SetInactiveTime(float time) { inactiveTime_ = time; }
    /// Values not above 0.01 become 0.01.
    void SetMinEmissionRate(float rate);
    void SetMaxEmissionRate(float rate);
    void SetMinParticleSize(const Vector2& size) { minParticleSize_ = size; }
    void SetMaxParticleSize(const Vector2& size) { maxParticleSize_ = size; }
    /// Values not above 0 become 0.
    void SetMinTimeToLive(float time);
    void SetMaxTimeToLive(float time);
    void SetMinVelocity(float velocity) { minVelocity_ = velocity; }
    void SetMaxVelocity(float velocity) { maxVelocity_ = velocity; }
    void SetMinRotation(float rotation) { minRotation_ = rotation; }
    void SetMaxRotation(float rotation) { maxRotation_ = rotation; }
    void SetMinRotationSpeed(float speed) { minRotationSpeed_ = speed; }
    void SetMaxRotationSpeed(float speed) { maxRotationSpeed_ = speed; }
    void SetSizeAdd(float sizeAdd) { sizeAdd_ = sizeAdd; }
    void SetSizeMul(float sizeMul) { sizeMul_ = sizeMul; }

    /// Grows the frames to index + 1 when shorter; an index at or past MAX_PARTICLE_FRAMES is refused. The frame
    /// may be one of this list's own.
    void SetColorFrame(unsigned index, const ColorFrame& frame);
    /// Inserted after the frames of the same or an earlier time.
    void AddColorFrame(const ColorFrame& frame);
    void AddColorTime(const Color& color, float time) { AddColorFrame(ColorFrame(color, time)); }
    /// An index at or past the end removes the last frame; nothing on no frames.
    void RemoveColorFrame(unsigned index);
    /// At most MAX_PARTICLE_FRAMES.
    void SetNumColorFrames(unsigned num);
    void SetColorFrames(const Vector<ColorFrame>& frames) { colorFrames_ = frames; }
    /// Stable sort by time.
    void SortColorFrames();
    void SetTextureFrame(unsigned index, const TextureFrame& frame);
    void AddTextureFrame(const TextureFrame& frame);
    void AddTextureTime(const Rect& uv, float time) { AddTextureFrame(TextureFrame(uv, time)); }
    void RemoveTextureFrame(unsigned index);
    void SetNumTextureFrames(unsigned num);
    void SetTextureFrames(const Vector<TextureFrame>& frames) { textureFrames_ = frames; }
    void SortTextureFrames();

    Material* GetMaterial() const { return material_; }
    unsigned GetNumParticles() const { return numParticles_; }
    bool GetUpdateInvisible() const { return updateInvisible_; }
    bool IsRelative() const { return relative_; }
    bool IsScaled() const { return scaled_; }
    bool IsSorted() const { return sorted_; }
    float GetAnimationLodBias() const { return animationLodBias_; }
    EmitterType GetEmitterType() const { return emitterType_; }
    const Vector3& GetEmitterSize() const { return emitterSize_; }
    const Vector3& GetMinDirection() const { return minDirection_; }
    const Vector3& GetMaxDirection() const { return maxDirection_; }
    const Vector3& GetConstantForce() const { return constantForce_; }
    float GetDampingForce() const { return dampingForce_; }
    float GetActiveTime() const { return activeTime_; }
    float GetInactiveTime() const { return inactiveTime_; }
    float GetMinEmissionRate() const { return minEmissionRate_; }
    float GetMaxEmissionRate() const { return maxEmissionRate_; }
    const Vector2& GetMinParticleSize() const { return minParticleSize_; }
    const Vector2& GetMaxParticleSize() const { return maxParticleSize_; }
    float GetMinTimeToLive() const { return minTimeToLive_; }
    float GetMaxTimeToLive() const { return maxTimeToLive_; }
    float GetMinVelocity() const { return minVelocity_; }
    float GetMaxVelocity() const { return maxVelocity_; }
    float GetMinRotation() const { return minRotation_; }
    float GetMaxRotation() const { return maxRotation_; }
    float GetMinRotationSpeed() const { return minRotationSpeed_; }
    float GetMaxRotationSpeed() const { return maxRotationSpeed_; }
    float GetSizeAdd() const { return sizeAdd_; }
    float GetSizeMul() const { return sizeMul_; }
    const Vector<ColorFrame>& GetColorFrames() const { return colorFrames_; }
    unsigned GetNumColorFrames() const { return colorFrames_.Size(); }
    /// Null for an index out of range.
    const ColorFrame* GetColorFrame(unsigned index) const;
    const Vector<TextureFrame>& GetTextureFrames() const { return textureFrames_; }
    unsigned GetNumTextureFrames() const { return textureFrames_.Size(); }
    const TextureFrame* GetTextureFrame(unsigned index) const;

    /// Three draws: z, then y, then x between the direction limits.
    Vector3 GetRandomDirection() const;
    Vector2 GetRandomSize() const;
    float GetRandomVelocity() const;
    float GetRandomTimeToLive() const;
    float GetRandomRotationSpeed() const;
    float GetRandomRotation() const;

private:
    void ResetToDefaults();
    /// Read every element; the material at once or, while loading, by name for EndLoad.
    void ReadDocument(const XMLElement& source, bool deferMaterial);

    SharedPtr<Material> material_;
    unsigned numParticles_;
    bool updateInvisible_;
    bool relative_;
    bool scaled_;
    bool sorted_;
    float animationLodBias_;
    EmitterType emitterType_;
    Vector3 emitterSize_;
    Vector3 minDirection_;
    Vector3 maxDirection_;
    Vector3 constantForce_;
    float dampingForce_;
    float activeTime_;
    float inactiveTime_;
    float minEmissionRate_;
    float maxEmissionRate_;
    Vector2 minParticleSize_;
    Vector2 maxParticleSize_;
    float minTimeToLive_;
    float maxTimeToLive_;
    float minVelocity_;
    float maxVelocity_;
    float minRotation_;
    float maxRotation_;
    float minRotationSpeed_;
    float maxRotationSpeed_;
    float sizeAdd_;
    float sizeMul_;
    Vector<ColorFrame> colorFrames_;
    Vector<TextureFrame> textureFrames_;
    String loadMaterialName_;
};

}
