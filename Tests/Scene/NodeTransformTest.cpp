/*
 * Checks node transform operations against values worked out by hand from a Snapshot taken before
 * each operation. The main test runs every case from Cases under every parent chain from Parents.
 * It builds a fresh scene for each pairing and skips cases flagged uniformScaleOnly when the chain
 * scales unevenly. After each case's own check, it also requires the cached world matrix to equal
 * the parent's world matrix times the node's local transform. The other tests cover reparenting,
 * scale signs, LookAt failure, normalisation, dirty marking of listeners, the planar forms,
 * bit-exact Pitch/Yaw/Roll and a very deep chain.
 */
#include "SceneTestSupport.h"

#include <cstring>
#include <functional>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// An absolute bound applied to each float component separately.
const float tolerance = 1e-5f;

// Checks the three components one by one and streams the label, so a failing case reports which
// quantity was wrong.
void ExpectNear(const Vector3& actual, const Vector3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Equal rotations, whichever sign the quaternion has.
void ExpectSameRotation(const Quaternion& actual, const Quaternion& expected, const char* what)
{
    // A unit quaternion q and its negation -q give the same rotation, so the absolute dot product
    // is compared with 1. For example, actual (-1,0,0,0) against expected (1,0,0,0) gives a dot of
    // -1, and Abs turns that into 1, so the check passes. This only works when both quaternions
    // are unit length.
    EXPECT_NEAR(Abs(actual.DotProduct(expected)), 1.0f, tolerance) << what;
}

// Where the node stood before the operation.
struct Snapshot
{
    Vector3 position;
    Quaternion rotation;
    Vector3 worldPosition;
    Quaternion worldRotation;
    Matrix3x4 world;
    // Identity when the node's parent is the scene, because the scene's own transform does not
    // count for its children.
    Matrix3x4 parentWorld;
    Quaternion parentWorldRotation;
};

// One transform operation paired with the check that judges its result against the Snapshot taken
// before it ran.
struct TransformCase
{
    const char* name;
    // Holds only under parents without non-uniform scale.
    bool uniformScaleOnly;
    // Changes the node.
    std::function<void(Node*)> operation;
    // Reads the node after the change and compares it with the values stored before.
    std::function<void(Node*, const Snapshot&)> check;
};

const Vector3 delta(0.5f, -1.5f, 2.0f);
// An oblique unit axis, so no case reduces to a turn about a single coordinate axis.
const Quaternion turn(37.0f, Vector3(0.3f, 1.0f, -0.2f).Normalized());
// Read as a point in local, parent or world space, depending on the case.
const Vector3 pivot(1.0f, 2.0f, -1.0f);

std::vector<TransformCase> Cases()
{
    // Every case runs on a node that has its own offset, rotation and scale of 1.5, placed under
    // each parent chain.
    return {
        {"Translate local", false, [](Node* n) { n->Translate(delta, TS_LOCAL); },
            [](Node* n, const Snapshot& s) {
                // A local step is first turned by the node's own rotation, then taken through the
                // 3x3 part of the parent's world matrix, which includes the parent's scale. The
                // node's own scale does not enter. Under the scene the 3x3 part is identity, so
                // the world position moves by rotation * delta.
                ExpectNear(n->GetWorldPosition(), s.worldPosition + s.parentWorld.ToMatrix3() * (s.rotation * delta),
                    "position");
            }},
        {"Translate parent", false, [](Node* n) { n->Translate(delta, TS_PARENT); },
            [](Node* n, const Snapshot& s) { ExpectNear(n->GetPosition(), s.position + delta, "position"); }},
        {"Translate world", false, [](Node* n) { n->Translate(delta, TS_WORLD); },
            [](Node* n, const Snapshot& s) { ExpectNear(n->GetWorldPosition(), s.worldPosition + delta, "position"); }},
        {"Rotate local", false, [](Node* n) { n->Rotate(turn, TS_LOCAL); },
            [](Node* n, const Snapshot& s) {
                // Local rotation multiplies on the right of the old world rotation and leaves the
                // node's origin in place.
                ExpectSameRotation(n->GetWorldRotation(), s.worldRotation * turn, "rotation");
                ExpectNear(n->GetWorldPosition(), s.worldPosition, "position");
            }},
        {"Rotate parent", false, [](Node* n) { n->Rotate(turn, TS_PARENT); },
            [](Node* n, const Snapshot& s) { ExpectSameRotation(n->GetRotation(), turn * s.rotation, "rotation"); }},
        {"Rotate world", false, [](Node* n) { n->Rotate(turn, TS_WORLD); },
            [](Node* n, const Snapshot& s) {
                // World rotation multiplies on the left of the old world rotation.
                ExpectSameRotation(n->GetWorldRotation(), turn * s.worldRotation, "rotation");
            }},
        {"RotateAround local", false, [](Node* n) { n->RotateAround(pivot, turn, TS_LOCAL); },
            [](Node* n, const Snapshot& s) {
                // The node's own point stays where it was.
                ExpectNear(n->LocalToWorld(pivot), s.world * pivot, "pivot");
                // Besides keeping the pivot fixed, the rotation composes on the right, as it does
                // for Rotate in local space.
                ExpectSameRotation(n->GetWorldRotation(), s.worldRotation * turn, "rotation");
            }},
        {"RotateAround parent", false, [](Node* n) { n->RotateAround(pivot, turn, TS_PARENT); },
            [](Node* n, const Snapshot& s) {
                // In parent space the local position swings about the pivot. A position equal to
                // pivot (1,2,-1) would stay where it is.
                ExpectNear(n->GetPosition(), pivot + turn * (s.position - pivot), "position");
                ExpectSameRotation(n->GetRotation(), turn * s.rotation, "rotation");
            }},
        {"RotateAround world", true, [](Node* n) { n->RotateAround(pivot, turn, TS_WORLD); },
            [](Node* n, const Snapshot& s) {
                // The same formula as the parent case, applied in world coordinates. The
                // uniformScaleOnly flag keeps this case away from the unevenly scaled parent.
                ExpectNear(n->GetWorldPosition(), pivot + turn * (s.worldPosition - pivot), "position");
                ExpectSameRotation(n->GetWorldRotation(), turn * s.worldRotation, "rotation");
            }},
        {"LookAt world", false, [](Node* n) { EXPECT_TRUE(n->LookAt(pivot, Vector3::UP, TS_WORLD)); },
            [](Node* n, const Snapshot& s) {
                // The forward axis points from the old world position to the target. With UP as
                // the up vector, the right axis ends up with no vertical component.
                ExpectNear(n->GetWorldDirection(), (pivot - s.worldPosition).Normalized(), "direction");
                EXPECT_NEAR(n->GetWorldRight().y, 0.0f, tolerance);
            }},
        {"LookAt local", false, [](Node* n) { EXPECT_TRUE(n->LookAt(pivot, Vector3::UP, TS_LOCAL)); },
            [](Node* n, const Snapshot& s) {
                // In local space the target is first taken to world space through the node's world
                // matrix from before the call.
                ExpectNear(n->GetWorldDirection(), (s.world * pivot - s.worldPosition).Normalized(), "direction");
            }},
        {"LookAt parent", false, [](Node* n) { EXPECT_TRUE(n->LookAt(pivot, Vector3::UP, TS_PARENT)); },
            [](Node* n, const Snapshot& s) {
                // In parent space the target goes through the parent's world matrix, which is
                // identity under the scene.
                ExpectNear(n->GetWorldDirection(), (s.parentWorld * pivot - s.worldPosition).Normalized(), "direction");
            }},
        {"SetWorldPosition", false, [](Node* n) { n->SetWorldPosition(pivot); },
            [](Node* n, const Snapshot&) { ExpectNear(n->GetWorldPosition(), pivot, "position"); }},
        {"SetWorldRotation", false, [](Node* n) { n->SetWorldRotation(turn); },
            [](Node* n, const Snapshot&) { ExpectSameRotation(n->GetWorldRotation(), turn, "rotation"); }},
        {"SetWorldDirection", false, [](Node* n) { n->SetWorldDirection(delta); },
            [](Node* n, const Snapshot&) { ExpectNear(n->GetWorldDirection(), delta.Normalized(), "direction"); }},
        {"SetWorldScale", false,
            [](Node* n) {
                // The node's own rotation is cleared before the world scale is set, so the check
                // starts from an unrotated node.
                n->SetRotation(Quaternion::IDENTITY);
                n->SetWorldScale(Vector3(2.0f, 3.0f, 4.0f));
            },
            [](Node* n, const Snapshot&) { ExpectNear(n->GetWorldScale(), Vector3(2.0f, 3.0f, 4.0f), "scale"); }},
        {"SetWorldTransform", false, [](Node* n) { n->SetWorldTransform(delta, turn); },
            [](Node* n, const Snapshot&) {
                ExpectNear(n->GetWorldPosition(), delta, "position");
                ExpectSameRotation(n->GetWorldRotation(), turn, "rotation");
            }},
        {"WorldToLocal", false, [](Node*) {},
            [](Node* n, const Snapshot&) {
                // WorldToLocal must undo LocalToWorld. A Vector4 with w = 0 is treated as a
                // direction: only the 3x3 part of the world matrix applies, with no translation.
                ExpectNear(n->WorldToLocal(n->LocalToWorld(pivot)), pivot, "round trip");
                ExpectNear(n->LocalToWorld(Vector4(pivot, 0.0f)), n->GetWorldTransform().ToMatrix3() * pivot,
                    "direction");
            }},
    };
}

// One parent chain that the cases run under.
struct ParentSetup
{
    const char* name;
    // False when the chain contains uneven scale. It is tested against
    // TransformCase::uniformScaleOnly.
    bool uniformScale;
    // Builds the parent chain under the scene and returns the node's parent.
    std::function<Node*(Scene*)> build;
};

std::vector<ParentSetup> Parents()
{
    return {
        {"scene", true, [](Scene* scene) { return scene; }},
        {"rotated and uniformly scaled", true,
            [](Scene* scene) {
                Node* grand = scene->CreateChild("Grand");
                // A scale of 0.5 here and 3 on the child below give the node's parent an overall
                // uniform scale of 1.5, under two composed rotations.
                grand->SetTransform(Vector3(3.0f, -1.0f, 2.0f), Quaternion(20.0f, 45.0f, -10.0f), 0.5f);
                Node* parent = grand->CreateChild("Parent");
                parent->SetTransform(Vector3(-1.0f, 4.0f, 0.5f), Quaternion(-60.0f, Vector3::FORWARD), 3.0f);
                return parent;
            }},
        {"rotated and unevenly scaled", false,
            [](Scene* scene) {
                Node* parent = scene->CreateChild("Parent");
                // A scale of (1,2,3) makes the parent's world matrix skew rotated children, which
                // is why the world-space RotateAround case is skipped here.
                parent->SetTransform(Vector3(1.0f, 2.0f, 3.0f), Quaternion(30.0f, -20.0f, 75.0f),
                    Vector3(1.0f, 2.0f, 3.0f));
                return parent;
            }},
    };
}

TEST(NodeTransform, OperationsUnderRotatedAndScaledParents)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);

    for (const ParentSetup& setup : Parents())
    {
        for (const TransformCase& c : Cases())
        {
            if (c.uniformScaleOnly && !setup.uniformScale)
                continue;
            // Prefixes every failure with the parent chain and the case name.
            SCOPED_TRACE(std::string(setup.name) + " / " + c.name);

            // Each pairing gets a new scene, so one case's changes never leak into the next.
            SharedPtr<Scene> scene(new Scene(context));
            // The scene's own transform never counts.
            scene->SetTransform(Vector3(100.0f, 0.0f, 0.0f), Quaternion(90.0f, Vector3::UP), 7.0f);
            Node* parent = setup.build(scene);
            Node* node = parent->CreateChild("Node");
            node->SetTransform(Vector3(0.25f, 1.0f, -2.0f), Quaternion(10.0f, 20.0f, 30.0f), Vector3(1.5f, 1.5f, 1.5f));

            Snapshot before;
            before.position = node->GetPosition();
            before.rotation = node->GetRotation();
            before.worldPosition = node->GetWorldPosition();
            before.worldRotation = node->GetWorldRotation();
            before.world = node->GetWorldTransform();
            // Scene derives from Node, so the comparison works. The scene's own transform is
            // replaced by identity to match how children treat it.
            before.parentWorld = parent == scene ? Matrix3x4::IDENTITY : parent->GetWorldTransform();
            before.parentWorldRotation = parent == scene ? Quaternion::IDENTITY : parent->GetWorldRotation();

            // The operation must run before the check, and the Snapshot must be taken before both.
            c.operation(node);
            c.check(node, before);

            // The cached matrix agrees with its parts.
            const Matrix3x4 expectedWorld = before.parentWorld * node->GetTransform();
            const Matrix3x4& world = node->GetWorldTransform();
            // A Matrix3x4 holds 12 floats, compared one by one. The index is printed on a failure.
            for (unsigned i = 0; i < 12; ++i)
                EXPECT_NEAR(world.Data()[i], expectedWorld.Data()[i], tolerance) << i;
        }
    }
}

// Moves a node that has uneven scale (1,2,3) between uniformly scaled parents and the scene. Each
// move must keep its world position, rotation and scale.
TEST(NodeTransform, SetParentKeepsWorldTransform)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Scene> scene(new Scene(context));
    Node* from = scene->CreateChild("From");
    from->SetTransform(Vector3(1.0f, 2.0f, 3.0f), Quaternion(10.0f, 50.0f, 0.0f), 2.0f);
    Node* to = scene->CreateChild("To");
    to->SetTransform(Vector3(-4.0f, 0.0f, 1.0f), Quaternion(-35.0f, Vector3(1.0f, 1.0f, 0.0f).Normalized()), 0.5f);
    Node* node = from->CreateChild("Node");
    node->SetTransform(Vector3(0.0f, 1.0f, 0.0f), Quaternion(0.0f, 0.0f, 45.0f), Vector3(1.0f, 2.0f, 3.0f));

    // The cast is needed because a braced list must have one element type, and the scene is a
    // Scene*. The loop ends with the node back under From.
    for (Node* target : {to, static_cast<Node*>(scene.Get()), from})
    {
        const Vector3 position = node->GetWorldPosition();
        const Quaternion rotation = node->GetWorldRotation();
        const Vector3 scale = node->GetWorldScale();
        node->SetParent(target);
        EXPECT_EQ(node->GetParent(), target);
        ExpectNear(node->GetWorldPosition(), position, "position");
        ExpectSameRotation(node->GetWorldRotation(), rotation, "rotation");
        ExpectNear(node->GetWorldScale(), scale, "scale");
    }

    // A refused parent changes nothing.
    Node* below = node->CreateChild("Below");
    // Making the node a child of its own child is refused, so the parent stays From.
    node->SetParent(below);
    EXPECT_EQ(node->GetParent(), from);
}

TEST(NodeTransform, ChildOfSceneIgnoresSceneTransform)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Scene> scene(new Scene(context));
    scene->SetPosition(Vector3(10.0f, 20.0f, 30.0f));
    scene->SetScale(4.0f);
    Node* node = scene->CreateChild("Node");
    node->SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    // The scene's position and scale of 4 are ignored, so the world position equals the local
    // position exactly.
    EXPECT_EQ(node->GetWorldPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(node->GetWorldScale(), Vector3::ONE);
}

TEST(NodeTransform, ScaleSetters)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> node(new Node(context));
    // SetScale stores absolute values, so (-1,2,-3) becomes (1,2,3), and -2 becomes 2 on every
    // axis.
    node->SetScale(Vector3(-1.0f, 2.0f, -3.0f));
    EXPECT_EQ(node->GetScale(), Vector3(1.0f, 2.0f, 3.0f));
    node->SetScale(-2.0f);
    EXPECT_EQ(node->GetScale(), Vector3(2.0f, 2.0f, 2.0f));
    // SetTransform keeps the signs that SetScale drops.
    node->SetTransform(Vector3::ZERO, Quaternion::IDENTITY, Vector3(-1.0f, 2.0f, -3.0f));
    EXPECT_EQ(node->GetScale(), Vector3(-1.0f, 2.0f, -3.0f));
    // Scale multiplies component by component: (-1,2,-3) times (-1,1,2) gives (1,2,-6). Then 0.5
    // gives (0.5,1,-3).
    node->Scale(Vector3(-1.0f, 1.0f, 2.0f));
    EXPECT_EQ(node->GetScale(), Vector3(1.0f, 2.0f, -6.0f));
    node->Scale(0.5f);
    EXPECT_EQ(node->GetScale(), Vector3(0.5f, 1.0f, -3.0f));
}

TEST(NodeTransform, LookAtOwnPositionFails)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> node(new Node(context));
    node->SetTransform(Vector3(1.0f, 2.0f, 3.0f), Quaternion(10.0f, Vector3::UP));
    const Quaternion rotation = node->GetRotation();
    // Looking at its own position gives no direction, so LookAt returns false and the rotation
    // stays as it was.
    EXPECT_FALSE(node->LookAt(Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(node->GetRotation(), rotation);
    // An unknown space looks at the origin.
    EXPECT_TRUE(node->LookAt(Vector3(50.0f, 50.0f, 50.0f), Vector3::UP, static_cast<TransformSpace>(7)));
    // The origin minus the position (1,2,3) gives the direction -(1,2,3), normalised.
    ExpectNear(node->GetWorldDirection(), (-Vector3(1.0f, 2.0f, 3.0f)).Normalized(), "direction");
}

TEST(NodeTransform, RotationNormalisation)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> parent(new Node(context));
    parent->SetRotation(Quaternion(33.0f, Vector3::RIGHT));
    Node* node = parent->CreateChild("Node");
    // A quaternion with length squared 4.
    const Quaternion unnormalised(2.0f, 0.0f, 0.0f, 0.0f);

    node->SetRotation(unnormalised);
    // SetRotation stores the quaternion exactly as given, without normalising it.
    EXPECT_EQ(node->GetRotation(), unnormalised);
    node->Rotate(Quaternion(10.0f, Vector3::UP), TS_LOCAL);
    // Local and parent rotations renormalise the result to unit length.
    EXPECT_NEAR(node->GetRotation().LengthSquared(), 1.0f, 1e-6f);
    node->SetRotation(unnormalised);
    node->Rotate(Quaternion(10.0f, Vector3::UP), TS_PARENT);
    EXPECT_NEAR(node->GetRotation().LengthSquared(), 1.0f, 1e-6f);
    // World rotations under a parent are not renormalised.
    node->SetRotation(unnormalised);
    node->Rotate(Quaternion(10.0f, Vector3::UP), TS_WORLD);
    // The length squared of about 4 survives, so it stays well above 1.5.
    EXPECT_GT(node->GetRotation().LengthSquared(), 1.5f);
}

TEST(NodeTransform, UnknownSpaceChangesNothingButMarksDirty)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> node(new Node(context));
    node->SetTransform(Vector3(1.0f, 0.0f, 0.0f), Quaternion(45.0f, Vector3::UP));
    // Reading the world transform first clears the dirty flag, so IsDirty below can only be true
    // because of the calls that follow.
    node->GetWorldTransform();
    // A TransformSpace value outside the named ones.
    const auto bad = static_cast<TransformSpace>(5);
    node->Translate(Vector3::ONE, bad);
    node->Rotate(Quaternion(10.0f, Vector3::UP), bad);
    node->RotateAround(Vector3::ONE, Quaternion(10.0f, Vector3::UP), bad);
    EXPECT_EQ(node->GetPosition(), Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(node->GetRotation(), Quaternion(45.0f, Vector3::UP));
    EXPECT_TRUE(node->IsDirty());
}

TEST(NodeTransform, DirectionsAndLocalAxes)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> node(new Node(context));
    // Facing +X gives an up axis of UP and a right axis of BACK.
    node->SetDirection(Vector3(1.0f, 0.0f, 0.0f));
    ExpectNear(node->GetDirection(), Vector3::RIGHT, "direction");
    ExpectNear(node->GetUp(), Vector3::UP, "up");
    ExpectNear(node->GetRight(), Vector3::BACK, "right");
    // Pitching by 90 from facing right turns the direction straight down.
    node->Pitch(90.0f);
    ExpectNear(node->GetDirection(), Vector3::DOWN, "pitched");
    node->SetRotation(Quaternion::IDENTITY);
    node->Yaw(90.0f);
    ExpectNear(node->GetDirection(), Vector3::RIGHT, "yawed");
}

TEST(NodeTransform, PlanarForms)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> parent(new Node(context));
    // The 2D setter writes z position 0 and z scale 1.
    parent->SetTransform2D(Vector2(1.0f, 2.0f), 90.0f, Vector2(2.0f, 2.0f));
    EXPECT_EQ(parent->GetPosition(), Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(parent->GetScale(), Vector3(2.0f, 2.0f, 1.0f));
    EXPECT_NEAR(parent->GetRotation2D(), 90.0f, 1e-4f);

    Node* node = parent->CreateChild("Node");
    node->SetPosition2D(1.0f, 0.0f);
    const Vector2 world = node->GetWorldPosition2D();
    // The parent is at (1,2), turned 90 and scaled by 2, so local (1,0) scales to (2,0), turns to
    // (0,2), and lands at world (1,4).
    EXPECT_NEAR(world.x, 1.0f, tolerance);
    EXPECT_NEAR(world.y, 4.0f, tolerance);
    node->SetWorldPosition2D(Vector2(5.0f, 5.0f));
    EXPECT_NEAR(node->GetWorldPosition2D().x, 5.0f, tolerance);
    EXPECT_NEAR(node->GetWorldPosition2D().y, 5.0f, tolerance);
    node->SetWorldRotation2D(30.0f);
    EXPECT_NEAR(node->GetWorldRotation2D(), 30.0f, 1e-4f);
    node->SetWorldScale2D(4.0f, 6.0f);
    EXPECT_NEAR(node->GetWorldScale2D().x, 4.0f, tolerance);
    EXPECT_NEAR(node->GetWorldScale2D().y, 6.0f, tolerance);
    node->SetScale2D(Vector2(3.0f, 4.0f));
    EXPECT_EQ(node->GetScale(), Vector3(3.0f, 4.0f, 1.0f));
    // Component by component, (3,4) times (2,0.5) gives (6,2).
    node->Scale2D(Vector2(2.0f, 0.5f));
    EXPECT_EQ(node->GetScale2D(), Vector2(6.0f, 2.0f));

    const Vector2 local(0.5f, -0.25f);
    const Vector2 back = node->WorldToLocal2D(node->LocalToWorld2D(local));
    EXPECT_NEAR(back.x, local.x, tolerance);
    EXPECT_NEAR(back.y, local.y, tolerance);

    node->SetWorldTransform2D(Vector2(-1.0f, 1.0f), 45.0f, 2.0f);
    EXPECT_NEAR(node->GetWorldPosition2D().x, -1.0f, tolerance);
    EXPECT_NEAR(node->GetWorldRotation2D(), 45.0f, 1e-4f);
    EXPECT_NEAR(node->GetWorldScale2D().y, 2.0f, tolerance);

    node->Translate2D(Vector2(1.0f, 0.0f), TS_WORLD);
    EXPECT_NEAR(node->GetWorldPosition2D().x, 0.0f, tolerance);
    // Parent-space RotateAround works on local values only. An unparented twin with the same local
    // transform must therefore match the 3D call with a FORWARD axis and a pivot at z = 0 exactly.
    SharedPtr<Node> twin(new Node(context));
    twin->SetTransform(node->GetPosition(), node->GetRotation(), node->GetScale());
    node->RotateAround2D(Vector2(0.5f, -1.0f), 90.0f, TS_PARENT);
    twin->RotateAround(Vector3(0.5f, -1.0f, 0.0f), Quaternion(90.0f, Vector3::FORWARD), TS_PARENT);
    EXPECT_EQ(node->GetPosition(), twin->GetPosition());
    EXPECT_EQ(node->GetRotation(), twin->GetRotation());
}

TEST(NodeTransform, RollAndRotate2DAgree)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> a(new Node(context));
    SharedPtr<Node> b(new Node(context));
    for (Node* n : {a.Get(), b.Get()})
        n->SetRotation(Quaternion(10.0f, 20.0f, 30.0f));
    // The turns add up over the three spaces, and the two nodes must agree after each one.
    for (TransformSpace space : {TS_LOCAL, TS_PARENT, TS_WORLD})
    {
        a->Roll(25.0f, space);
        b->Rotate2D(25.0f, space);
        EXPECT_EQ(a->GetRotation(), b->GetRotation());
    }
}

TEST(NodeTransform, AxisTurnsMatchRotateBitForBit)
{
    // Pitch, Yaw and Roll build their rotation without normalising the axis: the stored rotation must be the very
    // bits Rotate gives with the axis, the signs of zero components included.
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> turned(new Node(context));
    SharedPtr<Node> rotated(new Node(context));
    const Vector3 axes[] = {Vector3::RIGHT, Vector3::UP, Vector3::FORWARD};
    // Signed zeros, a tiny angle, angles past 360 and a huge one, all of which must still give
    // identical bits.
    for (float angle : {0.0f, -0.0f, 0.016f, -0.016f, 90.0f, -135.5f, 720.25f, 1e-30f, -3e7f})
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            for (TransformSpace space : {TS_LOCAL, TS_PARENT, TS_WORLD})
            {
                // Both nodes are reset to the same start for every combination.
                for (Node* n : {turned.Get(), rotated.Get()})
                    n->SetRotation(Quaternion(10.0f, 20.0f, 30.0f));
                if (axis == 0)
                    turned->Pitch(angle, space);
                else if (axis == 1)
                    turned->Yaw(angle, space);
                else
                    turned->Roll(angle, space);
                rotated->Rotate(Quaternion(angle, axes[axis]), space);
                const Quaternion a = turned->GetRotation();
                const Quaternion b = rotated->GetRotation();
                // Comparing bytes also tells +0 from -0, which EXPECT_EQ on floats would not.
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "angle " << angle << " axis " << axis;
            }
            // The reference turn for a fresh node, whose rotation starts at identity.
            const Quaternion direct(angle, axes[axis]);
            SharedPtr<Node> single(new Node(context));
            if (axis == 0)
                single->Pitch(angle, TS_PARENT);
            else if (axis == 1)
                single->Yaw(angle, TS_PARENT);
            else
                single->Roll(angle, TS_PARENT);
            // From the identity the turn itself is stored (normalised, as Rotate does).
            const Quaternion expected = (direct * Quaternion::IDENTITY).Normalized();
            const Quaternion got = single->GetRotation();
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "angle " << angle << " axis " << axis;
        }
    }
}

TEST(NodeTransform, SilentTransformMarksNothing)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> node(new Node(context));
    SharedPtr<Probe> listener(new Probe(context));
    // Clears the dirty flag before the listener is attached.
    node->GetWorldTransform();
    node->AddListener(listener);
    node->SetTransformSilent(Vector3::ONE, Quaternion::IDENTITY, Vector3::ONE);
    EXPECT_FALSE(node->IsDirty());
    // No listener is notified of any change.
    EXPECT_TRUE(listener->markedDirty_.empty());
    EXPECT_EQ(node->GetPosition(), Vector3::ONE);

    // The single parts store their value as given (a negative scale too) and mark nothing either.
    const Quaternion rotation(30.0f, Vector3::UP);
    node->SetPositionSilent(Vector3(1.0f, 2.0f, 3.0f));
    node->SetRotationSilent(rotation);
    node->SetScaleSilent(Vector3(-2.0f, 1.0f, 0.5f));
    EXPECT_FALSE(node->IsDirty());
    EXPECT_TRUE(listener->markedDirty_.empty());
    EXPECT_EQ(node->GetPosition(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(node->GetRotation(), rotation);
    EXPECT_EQ(node->GetScale(), Vector3(-2.0f, 1.0f, 0.5f));
}

// Every listener in the subtree hears of every change, also when its node is already dirty.
TEST(NodeTransform, DirtyPropagationReachesEveryListener)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> root(new Node(context));
    std::vector<SharedPtr<Probe>> listeners;
    std::vector<Node*> nodes;
    // A chain with side branches.
    Node* current = root;
    // Five levels, each with a side child and a chain child, give ten nodes. In the vector, the
    // side child comes first and the chain child second.
    for (int depth = 0; depth < 5; ++depth)
    {
        Node* side = current->CreateChild("Side");
        current = current->CreateChild("Chain");
        nodes.push_back(side);
        nodes.push_back(current);
    }
    for (Node* node : nodes)
    {
        SharedPtr<Probe> listener(new Probe(context));
        node->AddListener(listener);
        listeners.push_back(listener);
    }
    // Cleared so that only the two SetPosition calls below are counted.
    for (auto& listener : listeners)
        listener->markedDirty_.clear();

    root->SetPosition(Vector3::ONE);
    // The second change arrives while every node is already dirty, yet each listener must still
    // record it.
    root->SetPosition(Vector3::ZERO);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        ASSERT_EQ(listeners[i]->markedDirty_.size(), 2u) << i;
        // The first record names the listener's own node.
        EXPECT_EQ(listeners[i]->markedDirty_[0], nodes[i]);
        EXPECT_TRUE(nodes[i]->IsDirty());
    }

    // The getters bring the cache up to date, parents first.
    EXPECT_EQ(current->GetWorldPosition(), Vector3::ZERO);
    // Reading the deepest node's world position also brings every ancestor up to date, including
    // the root.
    EXPECT_FALSE(current->IsDirty());
    EXPECT_FALSE(root->IsDirty());
}

TEST(NodeTransform, DeepChainWorldTransform)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Node> root(new Node(context));
    Node* current = root;
    // Three thousand levels, each offset by 1 in x.
    const int depth = 3000;
    for (int i = 0; i < depth; ++i)
    {
        current = current->CreateChild();
        current->SetPosition(Vector3(1.0f, 0.0f, 0.0f));
    }
    root->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    // Each addition of 1.0 is exact in float, so the sum is exactly 3000, with y = 5 taken from
    // the root.
    EXPECT_EQ(current->GetWorldPosition(), Vector3(static_cast<float>(depth), 5.0f, 0.0f));
}

}
