/*
 * Turns a source's world placement into the attenuation and panning of its SoundSource base, and
 * draws the zones that shape them. Update runs CalculateAttenuation first. It finds the Audio
 * subsystem's listener and measures distance and direction in the listener's frame. It may
 * multiply in a cone factor taken from the source's own frame, then stores both results through
 * SetComputedAttenuation. Every distance, angle and rolloff passes through AtLeast or ToAngle on
 * the way in, so the computation sees non-negative distances, a rolloff of at least 0.1 and angles
 * within 0..360. DrawDebugGeometry picks cones or spheres with the same cone test the computation
 * uses.
 */
#include <Morvek/Audio/SoundSource3D.h>

#include <Morvek/Audio/Audio.h>
#include <Morvek/Audio/SoundListener.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Scene/Node.h>

namespace Morvek
{

namespace
{

// The near-distance sphere and the inner-angle cones are drawn in this color; OUTER_COLOR marks
// the far sphere and the outer-angle cones.
const Color INNER_COLOR(1.0f, 0.5f, 1.0f);
const Color OUTER_COLOR(1.0f, 0.0f, 1.0f);

/// A distance or rolloff factor as stored: at least the minimum; not a number gives the minimum.
float AtLeast(float value, float minimum) { return value > minimum ? value : minimum; }

/// An angle as stored: within 0..360; not a number gives 0.
float ToAngle(float value) { return value > 0.0f ? (value < 360.0f ? value : 360.0f) : 0.0f; }

/// Draw one cone shape: the cap at a radius around the +Z axis, spanning the full angle both ways.
void DrawCone(DebugRenderer* debug, const Vector3& position, const Quaternion& rotation, float angle, float radius,
    bool edgeLines, const Color& color, bool depthTest)
{
    // A cone of zero width has no extent, so nothing is drawn.
    if (angle <= 0.0f)
        return;
    // A full 360-degree cone covers every direction, so it is drawn as the sphere of that radius.
    if (angle >= 360.0f)
    {
        debug->AddSphere(Sphere(position, radius), color, depthTest);
        return;
    }

    const unsigned packed = color.ToUInt();
    const float half = angle * 0.5f;
    // Maps a horizontal angle theta and a vertical angle phi to a point at the given radius in the
    // node's frame. Theta = phi = 0 gives (0, 0, radius), straight along +Z, and a positive phi
    // lowers the point toward -Y. The result is then rotated and moved to the world position.
    auto point = [&](float theta, float phi) {
        return position +
            rotation * Vector3(radius * Sin(theta) * Cos(phi), -radius * Sin(phi), radius * Cos(theta) * Cos(phi));
    };
    if (edgeLines)
    {
        // Edge lines run from the apex to the four corners of the cap, at plus or minus half in
        // both directions.
        debug->AddLine(position, point(half, half), packed, depthTest);
        debug->AddLine(position, point(-half, half), packed, depthTest);
        debug->AddLine(position, point(half, -half), packed, depthTest);
        debug->AddLine(position, point(-half, -half), packed, depthTest);
    }
    // The four edges of the cap, each in four segments.
    for (float i = -1.0f; i < 1.0f; i += 0.5f)
    {
        // i takes the values -1, -0.5, 0 and 0.5, so with j = i + 0.5 each edge goes from -half to
        // +half in four segments; the edge at phi = half, for example, joins theta = -half,
        // -half/2, 0, half/2 and half.
        const float j = i + 0.5f;
        debug->AddLine(point(half * i, half), point(half * j, half), packed, depthTest);
        debug->AddLine(point(half * i, -half), point(half * j, -half), packed, depthTest);
        debug->AddLine(point(half, half * i), point(half, half * j), packed, depthTest);
        debug->AddLine(point(-half, half * i), point(-half, half * j), packed, depthTest);
    }
}

}

SoundSource3D::SoundSource3D(Context* context) : SoundSource(context)
{
    // Silent until the first update has placed it relative to the listener.
    SetComputedAttenuation(0.0f, GetPanning());
}

SoundSource3D::~SoundSource3D() = default;

void SoundSource3D::RegisterObject(Context* context)
{
    context->RegisterFactory<SoundSource3D>("Audio");
    context->CopyBaseAttributes<SoundSource, SoundSource3D>();
    // Computed every frame.
    context->RemoveAttribute<SoundSource3D>("Attenuation");
    context->RemoveAttribute<SoundSource3D>("Panning");
    // Through the setters: a negative rolloff or distance from a file would make attenuations above 1 or
    // infinite, which the mixer cannot turn into a volume.
    MORVEK_ACCESSOR_ATTRIBUTE("Near Distance", GetNearDistance, SetNearDistance, float, 0.0f, AM_DEFAULT);
    // The defaults given here match the field initializers in the header.
    MORVEK_ACCESSOR_ATTRIBUTE("Far Distance", GetFarDistance, SetFarDistance, float, 100.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Inner Angle", GetInnerAngle, SetInnerAngle, float, 360.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Outer Angle", GetOuterAngle, SetOuterAngle, float, 360.0f, AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Rolloff Factor", GetRolloffFactor, SetRolloffFactor, float, 2.0f, AM_DEFAULT);
}

void SoundSource3D::DrawDebugGeometry(DebugRenderer* debug, bool depthTest)
{
    Node* node = GetNode();
    if (!debug || !node || !IsEnabledEffective())
        return;

    const Vector3 position = node->GetWorldPosition();
    const Quaternion rotation = node->GetWorldRotation();
    // This is the same test CalculateAttenuation uses, so cones appear only while the cone
    // actually changes the volume.
    if (innerAngle_ < 360.0f && outerAngle_ > 0.0f)
    {
        DrawCone(debug, position, rotation, innerAngle_, nearDistance_, false, INNER_COLOR, depthTest);
        DrawCone(debug, position, rotation, outerAngle_, nearDistance_, false, OUTER_COLOR, depthTest);
        DrawCone(debug, position, rotation, innerAngle_, farDistance_, true, INNER_COLOR, depthTest);
        DrawCone(debug, position, rotation, outerAngle_, farDistance_, true, OUTER_COLOR, depthTest);
    }
    else
    {
        // Without a cone the zones are spheres: full volume inside the near one, silence beyond
        // the far one.
        debug->AddSphere(Sphere(position, nearDistance_), INNER_COLOR, depthTest);
        debug->AddSphere(Sphere(position, farDistance_), OUTER_COLOR, depthTest);
    }
}

void SoundSource3D::Update(float timeStep)
{
    CalculateAttenuation();
    SoundSource::Update(timeStep);
}

void SoundSource3D::SetDistanceAttenuation(float nearDistance, float farDistance, float rolloffFactor)
{
    // Far is not forced above near: with far at or below near, CalculateAttenuation switches to a
    // hard step at the near distance.
    nearDistance_ = AtLeast(nearDistance, 0.0f);
    farDistance_ = AtLeast(farDistance, 0.0f);
    rolloffFactor_ = AtLeast(rolloffFactor, 0.1f);
    MarkNetworkUpdate();
}

void SoundSource3D::SetAngleAttenuation(float innerAngle, float outerAngle)
{
    innerAngle_ = ToAngle(innerAngle);
    outerAngle_ = ToAngle(outerAngle);
    MarkNetworkUpdate();
}

void SoundSource3D::SetNearDistance(float distance)
{
    nearDistance_ = AtLeast(distance, 0.0f);
    MarkNetworkUpdate();
}

void SoundSource3D::SetFarDistance(float distance)
{
    farDistance_ = AtLeast(distance, 0.0f);
    MarkNetworkUpdate();
}

void SoundSource3D::SetInnerAngle(float angle)
{
    innerAngle_ = ToAngle(angle);
    MarkNetworkUpdate();
}

void SoundSource3D::SetOuterAngle(float angle)
{
    outerAngle_ = ToAngle(angle);
    MarkNetworkUpdate();
}

void SoundSource3D::SetRolloffFactor(float factor)
{
    rolloffFactor_ = AtLeast(factor, 0.1f);
    MarkNetworkUpdate();
}

void SoundSource3D::CalculateAttenuation()
{
    Audio* audio = GetAudio();
    // Without an Audio subsystem the last computed values stay in place.
    if (!audio)
        return;

    const float interval = farDistance_ - nearDistance_;
    SoundListener* listener = audio->GetListener();
    Scene* listenerScene = listener ? listener->GetScene() : nullptr;
    Node* node = GetNode();
    // A listener whose scene is null still counts; only a listener in a different scene silences
    // the source. Silencing keeps the previous panning.
    if (!node || !listener || !listener->IsEnabledEffective() || (listenerScene && listenerScene != GetScene()))
    {
        SetComputedAttenuation(0.0f, GetPanning());
        return;
    }

    const Node* listenerNode = listener->GetNode();
    const Vector3 listenerPosition = listenerNode->GetWorldPosition();
    const Vector3 position = node->GetWorldPosition();
    // The offset is turned into the listener's local frame, so its x component is the sideways
    // part used for panning below.
    const Vector3 relative = listenerNode->GetWorldRotation().Inverse() * (position - listenerPosition);
    const float distance = relative.Length();

    float attenuation;
    // With near 0, far 100 and rolloff 2, a distance of 50 gives (1 - 50/100)^2 = 0.25, a distance
    // at or below 0 gives 1, and anything from 100 up gives 0. The clamp keeps the base within
    // 0..1, so Pow never sees a negative base.
    if (interval > 0.0f)
        attenuation = Pow(1.0f - Clamp(distance - nearDistance_, 0.0f, interval) / interval, rolloffFactor_);
    else
        attenuation = distance <= nearDistance_ ? 1.0f : 0.0f;
    // This is the x of the unit offset in the listener's frame: 0 for a source straight ahead or
    // behind, plus or minus 1 for one directly to a side.
    const float panning = relative.Normalized().x;

    if (innerAngle_ < 360.0f && outerAngle_ > 0.0f)
    {
        // The listener's direction is taken in the source's own frame, so the cone follows the
        // node's rotation.
        const Vector3 toListener = (node->GetWorldRotation().Inverse() * (listenerPosition - position)).Normalized();
        // Acos clamps its argument: rounding can push the dot product of unit vectors just past 1.
        const float angle = 2.0f * Acos(toListener.DotProduct(Vector3::FORWARD));
        // An outer angle below the inner one gives a zero interval, and the factor then drops
        // straight from 1 to 0 at the inner angle.
        const float angleInterval = Max(outerAngle_ - innerAngle_, 0.0f);
        float factor;
        // With inner 90, outer 180 and rolloff 2, an angle of 135 gives (1 - 45/90)^2 = 0.25; at
        // 180 and beyond the factor is 0.
        if (angle <= innerAngle_)
            factor = 1.0f;
        else if (angleInterval > 0.0f)
            factor = Pow(1.0f - Clamp(angle - innerAngle_, 0.0f, angleInterval) / angleInterval, rolloffFactor_);
        else
            factor = 0.0f;
        // The cone factor scales the distance attenuation, so either one reaching 0 silences the
        // source.
        attenuation *= factor;
    }

    SetComputedAttenuation(attenuation, panning);
}

}
