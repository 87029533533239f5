// Moves its node's local position and rotation gradually toward targets, driven by the scene.
#pragma once

#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Vector3.h>
#include <Morvek/Scene/Component.h>

namespace Morvek
{

// Bits of the smoothing mask.
static const unsigned char SMOOTH_NONE = 0;
static const unsigned char SMOOTH_POSITION = 1;
static const unsigned char SMOOTH_ROTATION = 2;

// Follows the scene's "UpdateSmoothing" only while a target is still to be reached. Keeps no
// attributes, so it is never saved with data of its own.
class SmoothedTransform : public Component
{
    MORVEK_OBJECT(SmoothedTransform, Component);

public:
    explicit SmoothedTransform(Context* context);
    ~SmoothedTransform() override;
    static void RegisterObject(Context* context);

    // Targets in the node's parent space.
    void SetTargetPosition(const Vector3& position);
    void SetTargetRotation(const Quaternion& rotation);
    // Targets in world space, converted through the parent's world transform.
    void SetTargetWorldPosition(const Vector3& position);
    void SetTargetWorldRotation(const Quaternion& rotation);

    const Vector3& GetTargetPosition() const { return targetPosition_; }
    const Quaternion& GetTargetRotation() const { return targetRotation_; }
    Vector3 GetTargetWorldPosition() const;
    Quaternion GetTargetWorldRotation() const;
    bool IsInProgress() const { return smoothingMask_ != SMOOTH_NONE; }
    unsigned char GetSmoothingMask() const { return smoothingMask_; }

    // One smoothing step: moves by the constant (0..1) toward the targets; a position further away
    // than the snap threshold makes both jump to their targets.
    void Update(float constant, float squaredSnapThreshold);

    // Adopts the node's current transform as the targets, so attaching moves nothing.
    void OnNodeSet(Node* node) override;

private:
    void SubscribeToSmoothing();
    void HandleUpdateSmoothing(StringHash eventType, VariantMap& eventData);

    Vector3 targetPosition_;
    Quaternion targetRotation_;
    unsigned char smoothingMask_ = SMOOTH_NONE;
    bool subscribed_ = false;
};

}
