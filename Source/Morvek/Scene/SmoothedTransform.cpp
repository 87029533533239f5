/*
 * Moves a node's local position and rotation a fraction of the way toward targets each time the
 * scene sends its smoothing event. Setting a target marks it in the smoothing mask and subscribes
 * to the event. Update advances each marked component and clears its bit once the target is
 * reached. When the mask is empty, the component unsubscribes, so a later target subscribes it
 * again.
 */
#include <Morvek/Scene/SmoothedTransform.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

namespace
{

// A missing or non-float parameter reads as 0. A threshold of 0 makes any remaining distance snap,
// and a constant of 0 moves nothing.
float GetFloatParameter(const VariantMap& eventData, StringHash name)
{
    auto i = eventData.Find(name);
    return i != eventData.End() && i->second_.GetType() == VAR_FLOAT ? i->second_.GetFloat() : 0.0f;
}

}

SmoothedTransform::SmoothedTransform(Context* context) : Component(context) {}

SmoothedTransform::~SmoothedTransform() = default;

void SmoothedTransform::RegisterObject(Context* context) { context->RegisterFactory<SmoothedTransform>(); }

void SmoothedTransform::SetTargetPosition(const Vector3& position)
{
    targetPosition_ = position;
    smoothingMask_ |= SMOOTH_POSITION;
    SubscribeToSmoothing();
    SendEvent(E_TARGETPOSITIONCHANGED);
}

void SmoothedTransform::SetTargetRotation(const Quaternion& rotation)
{
    targetRotation_ = rotation;
    smoothingMask_ |= SMOOTH_ROTATION;
    SubscribeToSmoothing();
    SendEvent(E_TARGETROTATIONCHANGED);
}

void SmoothedTransform::SetTargetWorldPosition(const Vector3& position)
{
    // Parent space is where the node's local position lives. Without a node or parent, world and
    // parent space are the same.
    Node* parent = GetNode() ? GetNode()->GetParent() : nullptr;
    SetTargetPosition(parent ? parent->GetWorldTransform().Inverse() * position : position);
}

void SmoothedTransform::SetTargetWorldRotation(const Quaternion& rotation)
{
    Node* parent = GetNode() ? GetNode()->GetParent() : nullptr;
    // Multiplying by the inverse parent world rotation turns a world rotation into one relative to
    // the parent.
    SetTargetRotation(parent ? parent->GetWorldRotation().Inverse() * rotation : rotation);
}

Vector3 SmoothedTransform::GetTargetWorldPosition() const
{
    Node* parent = GetNode() ? GetNode()->GetParent() : nullptr;
    return parent ? parent->GetWorldTransform() * targetPosition_ : targetPosition_;
}

Quaternion SmoothedTransform::GetTargetWorldRotation() const
{
    Node* parent = GetNode() ? GetNode()->GetParent() : nullptr;
    return parent ? parent->GetWorldRotation() * targetRotation_ : targetRotation_;
}

void SmoothedTransform::Update(float constant, float squaredSnapThreshold)
{
    Node* node = GetNode();
    // Position is handled first because a snap there sets the constant to 1 for the rest of the
    // call. Example: node at (0,0,0), target (10,0,0), constant 0.1. With threshold 100 the
    // squared distance 100 is not above it, so the node moves to (1,0,0). With threshold 50 both
    // position and rotation jump to their targets.
    if (smoothingMask_ && node)
    {
        Vector3 position = node->GetPosition();
        Quaternion rotation = node->GetRotation();

        if (smoothingMask_ & SMOOTH_POSITION)
        {
            const float delta = (position - targetPosition_).LengthSquared();
            // A large jump is not worth smoothing: everything snaps at once.
            if (delta > squaredSnapThreshold)
                constant = 1.0f;
            // Clearing the bit here ends the smoothing of this component for good, until a new
            // target is set.
            if (delta < M_EPSILON || constant >= 1.0f)
            {
                position = targetPosition_;
                smoothingMask_ &= ~SMOOTH_POSITION;
            }
            else
                position = position.Lerp(targetPosition_, constant);
            node->SetPosition(position);
        }

        if (smoothingMask_ & SMOOTH_ROTATION)
        {
            const float delta = (rotation - targetRotation_).LengthSquared();
            if (delta < M_EPSILON || constant >= 1.0f)
            {
                rotation = targetRotation_;
                smoothingMask_ &= ~SMOOTH_ROTATION;
            }
            else
                rotation = rotation.Slerp(targetRotation_, constant);
            node->SetRotation(rotation);
        }
    }

    // Reached after both bits are cleared, or when the mask was already empty.
    if (!smoothingMask_)
    {
        // Resetting the flag lets the next SetTarget call subscribe again.
        UnsubscribeFromEvent(GetScene(), E_UPDATESMOOTHING);
        subscribed_ = false;
    }
}

void SmoothedTransform::OnNodeSet(Node* node)
{
    if (node)
    {
        // When the component is detached (null node), the targets are kept.
        targetPosition_ = node->GetPosition();
        targetRotation_ = node->GetRotation();
    }
}

void SmoothedTransform::SubscribeToSmoothing()
{
    if (subscribed_)
        return;
    // Marked subscribed even without a scene: a component set up outside a scene stays still.
    if (Scene* scene = GetScene())
        SubscribeToEvent(scene, E_UPDATESMOOTHING, MORVEK_HANDLER(SmoothedTransform, HandleUpdateSmoothing));
    subscribed_ = true;
}

void SmoothedTransform::HandleUpdateSmoothing(StringHash /*eventType*/, VariantMap& eventData)
{
    Update(GetFloatParameter(eventData, UpdateSmoothing::P_CONSTANT),
        GetFloatParameter(eventData, UpdateSmoothing::P_SQUAREDSNAPTHRESHOLD));
}

}
