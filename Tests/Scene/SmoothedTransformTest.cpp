/*
 * Tests SmoothedTransform on a scene fixture. Setting a target position or rotation marks that
 * channel in the smoothing mask and subscribes the component to the scene's smoothing update. Each
 * update then moves the node part of the way and snaps once it is close, beyond the squared
 * threshold, or at a constant of one or more; updates come from Scene::Update or from calling
 * Update(constant, squaredSnapThreshold) directly. Once no channel remains, the component stops
 * listening. The cases also cover registration, world-space targets through a parent, the network
 * attributes, and setups with no scene or node to drive it.
 */
#include "SceneTestSupport.h"

#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/SmoothedTransform.h>

#include <cmath>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class SmoothedTransformTest : public SceneFixture
{
protected:
    // Every test starts with one node under a fresh scene carrying the component, at the origin
    // with identity rotation, so targets are approached from there.
    SmoothedTransformTest() : scene_(new Scene(context_))
    {
        node_ = scene_->CreateChild("Smoothed");
        smoothed_ = node_->CreateComponent<SmoothedTransform>();
    }

    // The interpolation constant the scene hands out for a time step at its default smoothing constant.
    float ConstantFor(float timeStep) const
    {
        // Exponential easing gives the share of the remaining gap covered in one step; for
        // example, a smoothing constant of 50 with a step of 0.02 gives 1 - 2^-1 = 0.5, and longer
        // steps approach 1.
        return 1.0f - std::pow(2.0f, -scene_->GetSmoothingConstant() * timeStep);
    }

    SharedPtr<Scene> scene_;
    Node* node_ = nullptr;
    SmoothedTransform* smoothed_ = nullptr;
};

// Counts the target-change events sent by one component.
class TargetEvents : public Object
{
    MORVEK_OBJECT(TargetEvents, Object);

public:
    // Subscribes to the given sender only, so the counters see events from that one component and
    // not from any other in the scene.
    TargetEvents(Context* context, Object* sender) : Object(context)
    {
        SubscribeToEvent(sender, E_TARGETPOSITIONCHANGED, MORVEK_HANDLER(TargetEvents, HandlePosition));
        SubscribeToEvent(sender, E_TARGETROTATIONCHANGED, MORVEK_HANDLER(TargetEvents, HandleRotation));
    }
    void HandlePosition(StringHash, VariantMap&) { ++position_; }
    void HandleRotation(StringHash, VariantMap&) { ++rotation_; }

    int position_ = 0;
    int rotation_ = 0;
};

// The component registers a type name but no attributes and belongs to no category; the loop
// streams the name of any category that would wrongly hold it.
TEST_F(SmoothedTransformTest, RegisteredWithoutAttributesOrCategory)
{
    EXPECT_EQ(context_->GetTypeName(SmoothedTransform::GetTypeStatic()), "SmoothedTransform");
    EXPECT_EQ(context_->GetAttributes(SmoothedTransform::GetTypeStatic()), nullptr);
    EXPECT_TRUE(context_->GetObjectCategories().Find("SmoothedTransform") == context_->GetObjectCategories().End());
    for (auto i = context_->GetObjectCategories().Begin(); i != context_->GetObjectCategories().End(); ++i)
        EXPECT_FALSE(i->second_.Contains(SmoothedTransform::GetTypeStatic())) << i->first_.CString();
    EXPECT_EQ(smoothed_->GetBaseType(), Component::GetTypeStatic());
}

TEST_F(SmoothedTransformTest, AttachingAdoptsTheCurrentTransformAsTargets)
{
    Node* other = scene_->CreateChild("Placed");
    other->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    other->SetRotation(Quaternion(30.0f, Vector3::UP));
    // Created on a node that is already placed, its targets equal the current transform, so
    // nothing is in progress and no update subscription exists.
    SmoothedTransform* attached = other->CreateComponent<SmoothedTransform>();
    EXPECT_EQ(attached->GetTargetPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(attached->GetTargetRotation(), Quaternion(30.0f, Vector3::UP));
    EXPECT_FALSE(attached->IsInProgress());
    EXPECT_FALSE(attached->HasSubscribedToEvent(scene_, E_UPDATESMOOTHING));

    // An update with nothing in progress leaves the node where it was.
    scene_->Update(0.1f);
    EXPECT_EQ(other->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(SmoothedTransformTest, PositionApproachesTheTargetStepByStep)
{
    TargetEvents events(context_, smoothed_);
    // Each target set sends one change event for its own channel only, so the rotation counter
    // stays at zero.
    smoothed_->SetTargetPosition(Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(events.position_, 1);
    EXPECT_EQ(events.rotation_, 0);
    EXPECT_TRUE(smoothed_->IsInProgress());
    EXPECT_EQ(smoothed_->GetSmoothingMask(), SMOOTH_POSITION);
    EXPECT_TRUE(smoothed_->HasSubscribedToEvent(scene_, E_UPDATESMOOTHING));
    // The target alone moves nothing.
    EXPECT_EQ(node_->GetPosition(), Vector3::ZERO);

    const float step = 0.01f;
    const float constant = ConstantFor(step);
    scene_->Update(step);
    // After a single step the node has covered the constant's share of the 2-unit gap.
    EXPECT_NEAR(node_->GetPosition().x, 2.0f * constant, 1e-5f);

    float previous = node_->GetPosition().x;
    int updates = 1;
    // The cap of 1000 keeps the loop finite; the test then expects the target reached in under 100
    // steps, with x only growing and never passing 2.
    while (smoothed_->IsInProgress() && updates < 1000)
    {
        scene_->Update(step);
        const float x = node_->GetPosition().x;
        EXPECT_GE(x, previous);
        EXPECT_LE(x, 2.0f);
        previous = x;
        ++updates;
    }
    EXPECT_FALSE(smoothed_->IsInProgress());
    EXPECT_LT(updates, 100);
    // Finishing lands exactly on the target, not a float remainder away from it.
    EXPECT_EQ(node_->GetPosition(), Vector3(2.0f, 0.0f, 0.0f));
    // Idle again: no longer listening to the scene.
    EXPECT_FALSE(smoothed_->HasSubscribedToEvent(scene_, E_UPDATESMOOTHING));
}

TEST_F(SmoothedTransformTest, RotationFollowsBySphericalInterpolation)
{
    const Quaternion target(90.0f, Vector3::UP);
    smoothed_->SetTargetRotation(target);
    EXPECT_EQ(smoothed_->GetSmoothingMask(), SMOOTH_ROTATION);

    // With no position gap the threshold of 25 triggers no snap, so a constant of 0.5 slerps half
    // way, from 0 to 45 degrees of yaw.
    smoothed_->Update(0.5f, 25.0f);
    EXPECT_TRUE(node_->GetRotation().Equals(Quaternion::IDENTITY.Slerp(target, 0.5f)));
    EXPECT_NEAR(node_->GetRotation().YawAngle(), 45.0f, 1e-3f);
    EXPECT_TRUE(smoothed_->IsInProgress());

    // Each further step halves the remaining angle, and 40 rounds bound the wait for the component
    // to report the target reached.
    for (int i = 0; i < 40 && smoothed_->IsInProgress(); ++i)
        smoothed_->Update(0.5f, 25.0f);
    EXPECT_FALSE(smoothed_->IsInProgress());
    EXPECT_EQ(node_->GetRotation(), target);
}

// One step from the identity transform at the origin, for targets near and far.
TEST_F(SmoothedTransformTest, OneStepTowardTheTargets)
{
    // Each case gives a target position and yaw, the constant and squared snap threshold for one
    // update, and the channels expected to remain in the mask afterwards.
    struct Case
    {
        const char* name;
        Vector3 position;
        float yaw;
        float constant;
        float squaredSnapThreshold;
        unsigned char maskAfter;
    };
    // Within the threshold the squared distance 16 is below 25, so x moves 4 × 0.1 = 0.4 and the
    // yaw 6 of 60 degrees; constants of one or more finish both channels at once, and gaps of
    // 0.0005 units or 0.05 degrees count as already reached.
    const Case cases[] = {
        // Squared distance 36 beyond the squared threshold 25: position and rotation both snap.
        {"jump beyond the snap threshold", Vector3(6.0f, 0.0f, 0.0f), 60.0f, 0.1f, 25.0f, SMOOTH_NONE},
        {"within the threshold", Vector3(4.0f, 0.0f, 0.0f), 60.0f, 0.1f, 25.0f, SMOOTH_POSITION | SMOOTH_ROTATION},
        {"constant of one", Vector3(1.0f, 0.0f, 0.0f), 60.0f, 1.0f, 25.0f, SMOOTH_NONE},
        {"constant above one", Vector3(1.0f, 0.0f, 0.0f), 60.0f, 3.0f, 25.0f, SMOOTH_NONE},
        {"position already there", Vector3(0.0005f, 0.0f, 0.0f), 60.0f, 0.1f, 25.0f, SMOOTH_ROTATION},
        {"rotation already there", Vector3(4.0f, 0.0f, 0.0f), 0.05f, 0.1f, 25.0f, SMOOTH_POSITION},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every case starts from the origin and identity, so the expected lerp and slerp are taken
        // from there.
        node_->SetTransform(Vector3::ZERO, Quaternion::IDENTITY);
        const Quaternion rotation(c.yaw, Vector3::UP);
        smoothed_->SetTargetPosition(c.position);
        smoothed_->SetTargetRotation(rotation);
        smoothed_->Update(c.constant, c.squaredSnapThreshold);

        EXPECT_EQ(smoothed_->GetSmoothingMask(), c.maskAfter);
        // A channel still in the mask must have moved by exactly the lerp or slerp at the case's
        // constant, and a cleared one must sit on its target.
        if (c.maskAfter & SMOOTH_POSITION)
            EXPECT_EQ(node_->GetPosition(), Vector3::ZERO.Lerp(c.position, c.constant));
        else
            EXPECT_EQ(node_->GetPosition(), c.position);
        if (c.maskAfter & SMOOTH_ROTATION)
            EXPECT_EQ(node_->GetRotation(), Quaternion::IDENTITY.Slerp(rotation, c.constant));
        else
            EXPECT_EQ(node_->GetRotation(), rotation);
        // The scene subscription is held only while some channel is still in the mask.
        EXPECT_EQ(smoothed_->HasSubscribedToEvent(scene_, E_UPDATESMOOTHING), c.maskAfter != SMOOTH_NONE);

        // Finish whatever is left before the next case.
        smoothed_->Update(1.0f, 0.0f);
        EXPECT_FALSE(smoothed_->IsInProgress());
    }
}

TEST_F(SmoothedTransformTest, MissingEventParametersSnap)
{
    // Without parameters the squared threshold is 0, so any distance counts as a jump.
    smoothed_->SetTargetPosition(Vector3(0.5f, 0.0f, 0.0f));
    VariantMap data;
    data[UpdateSmoothing::P_CONSTANT] = 1; // an Int is no float: read as 0
    // Sent straight from the scene, the event reaches the component through its subscription, as
    // Scene::Update would.
    scene_->SendEvent(E_UPDATESMOOTHING, data);
    EXPECT_EQ(node_->GetPosition(), Vector3(0.5f, 0.0f, 0.0f));
    EXPECT_FALSE(smoothed_->IsInProgress());
}

TEST_F(SmoothedTransformTest, OtherScenesDoNotDriveIt)
{
    // A second scene's smoothing update must not reach a component subscribed to the first.
    SharedPtr<Scene> other(new Scene(context_));
    smoothed_->SetTargetPosition(Vector3(1.0f, 0.0f, 0.0f));
    other->Update(0.1f);
    EXPECT_EQ(node_->GetPosition(), Vector3::ZERO);
    scene_->Update(0.1f);
    EXPECT_NE(node_->GetPosition(), Vector3::ZERO);
}

TEST_F(SmoothedTransformTest, TargetSetOutsideASceneNeverSmooths)
{
    SharedPtr<Node> loose(new Node(context_));
    // The node has no scene, so setting the target marks position in progress while there is
    // nothing to subscribe to.
    SmoothedTransform* component = loose->CreateComponent<SmoothedTransform>();
    component->SetTargetPosition(Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(component->IsInProgress());

    // Marked as subscribed without a scene to listen to, so joining a scene later changes nothing.
    scene_->AddChild(loose);
    // A new target while already marked does not subscribe again, so the node stays at the origin
    // after the update.
    component->SetTargetPosition(Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_FALSE(component->HasSubscribedToEvent(scene_, E_UPDATESMOOTHING));
    scene_->Update(0.1f);
    EXPECT_EQ(loose->GetPosition(), Vector3::ZERO);
}

TEST_F(SmoothedTransformTest, UpdateWithoutANodeChangesNothing)
{
    // Without a node, Update leaves the channel in progress, and the world target equals the local
    // one.
    SharedPtr<SmoothedTransform> detached(new SmoothedTransform(context_));
    detached->SetTargetPosition(Vector3(1.0f, 0.0f, 0.0f));
    detached->Update(1.0f, 0.0f);
    EXPECT_TRUE(detached->IsInProgress());
    EXPECT_EQ(detached->GetTargetWorldPosition(), Vector3(1.0f, 0.0f, 0.0f));
}

TEST_F(SmoothedTransformTest, WorldTargetsGoThroughTheParent)
{
    Node* parent = scene_->CreateChild("Parent");
    // The parent is offset 10 on x, turned 90 degrees about up and scaled by 2, so world targets
    // must undo all three to become local ones.
    parent->SetTransform(Vector3(10.0f, 0.0f, 0.0f), Quaternion(90.0f, Vector3::UP), 2.0f);
    Node* child = parent->CreateChild("Child");
    SmoothedTransform* component = child->CreateComponent<SmoothedTransform>();

    const Vector3 world(10.0f, 0.0f, 4.0f);
    component->SetTargetWorldPosition(world);
    EXPECT_TRUE(component->GetTargetWorldPosition().Equals(world));
    // The local target is the world point run through the inverse of the parent's world transform.
    EXPECT_TRUE(component->GetTargetPosition().Equals(parent->GetWorldTransform().Inverse() * world));

    const Quaternion worldRotation(45.0f, Vector3::UP);
    component->SetTargetWorldRotation(worldRotation);
    EXPECT_TRUE(component->GetTargetWorldRotation().Equals(worldRotation));
    // The parent's 90-degree yaw is taken off the world 45, leaving -45 locally.
    EXPECT_NEAR(component->GetTargetRotation().YawAngle(), -45.0f, 1e-3f);

    // A constant of one with a threshold of 100 finishes both channels in one update, placing the
    // child exactly on the world targets.
    component->Update(1.0f, 100.0f);
    EXPECT_TRUE(child->GetWorldPosition().Equals(world));
    EXPECT_TRUE(child->GetWorldRotation().Equals(worldRotation));
}

TEST_F(SmoothedTransformTest, NetworkTransformBecomesTheTarget)
{
    VectorBuffer packed;
    // The network rotation attribute takes a buffer holding a packed quaternion, so one is written
    // here for a 90-degree yaw.
    packed.WritePackedQuaternion(Quaternion(90.0f, Vector3::UP));
    const Variant rotationValue(packed.GetBuffer());

    // With the component the network values become targets.
    EXPECT_TRUE(node_->SetAttribute("Network Position", Vector3(3.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(node_->SetAttribute("Network Rotation", rotationValue));
    // With the component present the node keeps its transform, while the targets take the values
    // and both channels begin smoothing.
    EXPECT_EQ(node_->GetPosition(), Vector3::ZERO);
    EXPECT_EQ(node_->GetRotation(), Quaternion::IDENTITY);
    EXPECT_EQ(smoothed_->GetTargetPosition(), Vector3(3.0f, 0.0f, 0.0f));
    EXPECT_NEAR(smoothed_->GetTargetRotation().YawAngle(), 90.0f, 0.01f);
    EXPECT_EQ(smoothed_->GetSmoothingMask(), SMOOTH_POSITION | SMOOTH_ROTATION);
    // One short step moves the node part way: past the origin but short of 3.
    scene_->Update(0.01f);
    EXPECT_GT(node_->GetPosition().x, 0.0f);
    EXPECT_LT(node_->GetPosition().x, 3.0f);

    // Without it they are applied at once.
    Node* plain = scene_->CreateChild("Plain");
    EXPECT_TRUE(plain->SetAttribute("Network Position", Vector3(3.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(plain->SetAttribute("Network Rotation", rotationValue));
    EXPECT_EQ(plain->GetPosition(), Vector3(3.0f, 0.0f, 0.0f));
    EXPECT_NEAR(plain->GetRotation().YawAngle(), 90.0f, 0.01f);
}

}
