// Sound source whose attenuation and panning follow its place relative to the listener.
#pragma once

#include <Morvek/Audio/SoundSource.h>

namespace Morvek
{

/// A SoundSource heard from the Audio subsystem's SoundListener: once per frame, before the source's own
/// update, its attenuation comes from the distance to the listener (1 up to the near distance, falling to 0 at
/// the far distance along a curve with the rolloff factor as exponent) and optionally from a cone around its +Z
/// axis (full angles in degrees: 1 inside the inner angle, falling to 0 at the outer), and its panning from
/// where it lies in the listener's frame. It is silent until its first update, and whenever the listener is
/// missing, not effectively enabled or in another scene.
///
/// Threads: the computation runs on the main thread; the results reach the mixer through the source's atomic
/// attenuation and panning, which it reads once per pass.
class SoundSource3D : public SoundSource
{
    MORVEK_OBJECT(SoundSource3D, SoundSource);

public:
    explicit SoundSource3D(Context* context);
    ~SoundSource3D() override;
    static void RegisterObject(Context* context);

    /// Distance spheres without a cone; with one, the near caps without and the far caps with their edge lines.
    void DrawDebugGeometry(DebugRenderer* debug, bool depthTest) override;
    /// Compute attenuation and panning, then update as a SoundSource.
    void Update(float timeStep) override;

    /// Near and far distance (each at least 0) and rolloff factor (at least 0.1).
    void SetDistanceAttenuation(float nearDistance, float farDistance, float rolloffFactor);
    /// Inner and outer cone angle, each clamped to 0..360; an inner angle of 360 or an outer one of 0 turns the
    /// cone off.
    void SetAngleAttenuation(float innerAngle, float outerAngle);
    void SetNearDistance(float distance);
    void SetFarDistance(float distance);
    void SetInnerAngle(float angle);
    void SetOuterAngle(float angle);
    void SetRolloffFactor(float factor);

    /// Compute attenuation and panning from the listener now.
    void CalculateAttenuation();

    float GetNearDistance() const { return nearDistance_; }
    float GetFarDistance() const { return farDistance_; }
    float GetInnerAngle() const { return innerAngle_; }
    float GetOuterAngle() const { return outerAngle_; }
    float GetRolloffFactor() const { return rolloffFactor_; }

private:
    float nearDistance_ = 0.0f;
    float farDistance_ = 100.0f;
    float innerAngle_ = 360.0f;
    float outerAngle_ = 360.0f;
    float rolloffFactor_ = 2.0f;
};

}
