/*
 * Tests SplinePath, which keeps a list of control-point nodes and mirrors the world positions of
 * the enabled ones as spline knots; the tests expect the knots and length to follow changes to
 * those nodes. Move adds time to the elapsed total, turns elapsed time times speed over length
 * into a traveled factor, and places the controlled node in world space at that point. The
 * "Control Points" attribute stores a count followed by node IDs, and "Controlled" stores one ID.
 * ApplyAttributes alone resolves those IDs into nodes, which lets saved paths and clones find
 * their nodes in another scene. Debug drawing fills DebugRenderer's line queues.
 */
#include "SceneTestSupport.h"

#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/SplinePath.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class SplinePathTest : public SceneFixture
{
protected:
    // Each test gets a path on its own node and a separate mover node, all directly under a fresh
    // scene; nothing is controlled until a test sets it.
    SplinePathTest() : scene_(new Scene(context_))
    {
        pathNode_ = scene_->CreateChild("Path");
        path_ = pathNode_->CreateComponent<SplinePath>();
        controlled_ = scene_->CreateChild("Mover");
    }

    // Points are children of the scene root, so their local position is also their world position
    // unless a test builds a parent.
    Node* Point(const Vector3& position, const char* name = "Point")
    {
        Node* point = scene_->CreateChild(name);
        point->SetPosition(position);
        return point;
    }

    // The knots must always be the world positions of the enabled control points, in path order.
    void ExpectKnotsInStep(const SplinePath* path) const
    {
        // Null entries from destroyed nodes and disabled nodes are skipped, matching the points
        // the spline should hold.
        VariantVector expected;
        for (unsigned i = 0; i < path->GetNumControlPoints(); ++i)
        {
            Node* point = path->GetControlPoint(i);
            if (point && point->IsEnabled())
                expected.Push(point->GetWorldPosition());
        }
        const VariantVector& knots = path->GetSpline().GetKnots();
        ASSERT_EQ(knots.Size(), expected.Size());
        for (unsigned i = 0; i < knots.Size(); ++i)
            EXPECT_TRUE(knots[i].GetVector3().Equals(expected[i].GetVector3())) << "knot " << i;
    }

    // Builds Int variants in the layout of the "Control Points" attribute: the count first, then
    // one node ID per point.
    static VariantVector Ints(std::initializer_list<int> values)
    {
        VariantVector result;
        for (int value : values)
            result.Push(Variant(value));
        return result;
    }

    SharedPtr<Scene> scene_;
    Node* pathNode_ = nullptr;
    SplinePath* path_ = nullptr;
    Node* controlled_ = nullptr;
};

TEST_F(SplinePathTest, RegisteredAsLogicWithItsAttributes)
{
    const auto& categories = context_->GetObjectCategories();
    // SplinePath must be listed under the "Logic" category.
    auto logic = categories.Find("Logic");
    ASSERT_TRUE(logic != categories.End());
    EXPECT_TRUE(logic->second_.Contains(SplinePath::GetTypeStatic()));

    struct Expected
    {
        const char* name;
        VariantType type;
        unsigned mode;
    };
    // Order matters, because the loop checks each registered attribute against the same index here
    // and the counts must match; AM_NODEID and AM_NODEIDVECTOR mark values holding node IDs.
    const Expected expected[] = {
        {"Interpolation Mode", VAR_INT, AM_FILE},
        {"Speed", VAR_FLOAT, AM_FILE},
        {"Traveled", VAR_FLOAT, AM_FILE | AM_NOEDIT},
        {"Elapsed Time", VAR_FLOAT, AM_FILE | AM_NOEDIT},
        {"Controlled", VAR_INT, AM_FILE | AM_NODEID},
        {"Control Points", VAR_VARIANTVECTOR, AM_FILE | AM_NODEIDVECTOR},
    };
    const Vector<AttributeInfo>* attributes = context_->GetAttributes(SplinePath::GetTypeStatic());
    ASSERT_NE(attributes, nullptr);
    ASSERT_EQ(attributes->Size(), std::size(expected));
    for (unsigned i = 0; i < attributes->Size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(attributes->At(i).name_, expected[i].name);
        EXPECT_EQ(attributes->At(i).type_, expected[i].type);
        EXPECT_EQ(attributes->At(i).mode_, expected[i].mode);
    }
    // The interpolation mode names end in a null entry right after "Bezier".
    ASSERT_NE(attributes->At(0).enumNames_, nullptr);
    EXPECT_STREQ(attributes->At(0).enumNames_[0], "Bezier");
    EXPECT_EQ(attributes->At(0).enumNames_[1], nullptr);
    // Speed defaults to 1.
    EXPECT_EQ(attributes->At(1).defaultValue_, Variant(1.0f));

    // A new path reports no control points as [0].
    EXPECT_EQ(path_->GetAttribute("Control Points"), Variant(Ints({0})));
    // A path with no controlled node reports ID 0.
    EXPECT_EQ(path_->GetAttribute("Controlled"), Variant(0));
    EXPECT_EQ(path_->GetSpeed(), 1.0f);
    EXPECT_EQ(path_->GetInterpolationMode(), BEZIER_CURVE);
}

TEST_F(SplinePathTest, OnePointHasNoLengthAndNothingMoves)
{
    // With one knot the length is 0 and GetPoint returns that knot at any factor, so Move neither
    // advances elapsed time nor moves the controlled node.
    path_->AddControlPoint(Point(Vector3(1.0f, 2.0f, 3.0f)));
    path_->SetControlledNode(controlled_);
    EXPECT_EQ(path_->GetLength(), 0.0f);
    EXPECT_EQ(path_->GetPoint(0.7f), Vector3(1.0f, 2.0f, 3.0f));
    path_->Move(1.0f);
    EXPECT_EQ(path_->GetElapsedTime(), 0.0f);
    EXPECT_EQ(controlled_->GetPosition(), Vector3::ZERO);
}

TEST_F(SplinePathTest, NoKnotsGiveTheZeroVector)
{
    // With no knots, every query returns zero.
    EXPECT_EQ(path_->GetPoint(0.5f), Vector3::ZERO);
    EXPECT_EQ(path_->GetPosition(), Vector3::ZERO);
    EXPECT_EQ(path_->GetLength(), 0.0f);
}

TEST_F(SplinePathTest, TwoPointsMakeAStraightSegment)
{
    path_->AddControlPoint(Point(Vector3(0.0f, 0.0f, 0.0f)));
    path_->AddControlPoint(Point(Vector3(10.0f, 0.0f, 0.0f)));
    EXPECT_NEAR(path_->GetLength(), 10.0f, 1e-3f);
    // A two-knot curve is the straight line, so factor 0.25 lands a quarter of the way along, at
    // 2.5.
    EXPECT_TRUE(path_->GetPoint(0.25f).Equals(Vector3(2.5f, 0.0f, 0.0f)));
    // Factors are clamped.
    EXPECT_EQ(path_->GetPoint(-1.0f), Vector3::ZERO);
    EXPECT_EQ(path_->GetPoint(2.0f), Vector3(10.0f, 0.0f, 0.0f));
}

TEST_F(SplinePathTest, CurvePassesThroughTheEndsOnly)
{
    path_->AddControlPoint(Point(Vector3(0.0f, 0.0f, 0.0f)));
    path_->AddControlPoint(Point(Vector3(1.0f, 2.0f, 0.0f)));
    path_->AddControlPoint(Point(Vector3(2.0f, 0.0f, 0.0f)));
    EXPECT_EQ(path_->GetPoint(0.0f), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(path_->GetPoint(1.0f), Vector3(2.0f, 0.0f, 0.0f));
    // The middle point only pulls the curve: a quarter, a half and a quarter at t = 0.5.
    EXPECT_TRUE(path_->GetPoint(0.5f).Equals(Vector3(1.0f, 1.0f, 0.0f)));
    // Same values as the spline's own evaluation.
    for (float t : {0.1f, 0.33f, 0.5f, 0.9f})
        EXPECT_EQ(path_->GetPoint(t), path_->GetSpline().GetPoint(t).GetVector3()) << t;
    // The parabola is longer than the chord and shorter than the control polygon.
    EXPECT_GT(path_->GetLength(), 2.0f);
    // The upper bound is the two control-polygon legs, each sqrt(5) ≈ 2.236 long, about 4.47 in
    // total.
    EXPECT_LT(path_->GetLength(), 2.0f * Vector3(1.0f, 2.0f, 0.0f).Length());
}

TEST_F(SplinePathTest, InsertionIndexOrdersThePoints)
{
    Node* a = Point(Vector3(1.0f, 0.0f, 0.0f), "A");
    Node* b = Point(Vector3(2.0f, 0.0f, 0.0f), "B");
    Node* c = Point(Vector3(3.0f, 0.0f, 0.0f), "C");
    Node* d = Point(Vector3(4.0f, 0.0f, 0.0f), "D");
    // The list goes [A, B], then C at 0 gives [C, A, B] and D at 1 gives [C, D, A, B]; the null
    // add is ignored, leaving four.
    path_->AddControlPoint(a);
    path_->AddControlPoint(b);
    path_->AddControlPoint(c, 0);
    path_->AddControlPoint(d, 1);
    path_->AddControlPoint(nullptr);
    ASSERT_EQ(path_->GetNumControlPoints(), 4u);
    EXPECT_EQ(path_->GetControlPoint(0), c);
    EXPECT_EQ(path_->GetControlPoint(1), d);
    EXPECT_EQ(path_->GetControlPoint(2), a);
    EXPECT_EQ(path_->GetControlPoint(3), b);
    ExpectKnotsInStep(path_);
    // The attribute lists the count 4, then the IDs in path order.
    EXPECT_EQ(path_->GetAttribute("Control Points"),
        Variant(Ints({4, (int)c->GetID(), (int)d->GetID(), (int)a->GetID(), (int)b->GetID()})));
}

TEST_F(SplinePathTest, MoveTravelsAtTheSpeed)
{
    path_->AddControlPoint(Point(Vector3(0.0f, 0.0f, 0.0f)));
    path_->AddControlPoint(Point(Vector3(10.0f, 0.0f, 0.0f)));
    path_->SetControlledNode(controlled_);
    path_->SetSpeed(2.0f);
    // The expectations divide by the measured length, so rounding in the computed length does not
    // matter.
    const float length = path_->GetLength();

    // Speed 2 for 1 second covers 2 units, a traveled factor of 2 / 10 = 0.2.
    path_->Move(1.0f);
    EXPECT_FLOAT_EQ(path_->GetTraveled(), 2.0f / length);
    EXPECT_TRUE(controlled_->GetWorldPosition().Equals(path_->GetPoint(2.0f / length)));
    EXPECT_FALSE(path_->IsFinished());

    // Placing by factor moves nothing; the next move counts from the elapsed time again.
    path_->SetPosition(0.5f);
    EXPECT_EQ(path_->GetTraveled(), 0.5f);
    EXPECT_TRUE(path_->GetPosition().Equals(Vector3(5.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(controlled_->GetWorldPosition().Equals(path_->GetPoint(2.0f / length)));
    // Elapsed time goes from 1 to 1.5 seconds, and 1.5 × 2 = 3 units gives 0.3, so the factor set
    // by SetPosition is replaced rather than added to.
    path_->Move(0.5f);
    EXPECT_FLOAT_EQ(path_->GetTraveled(), 3.0f / length);
    // SetPosition clamps its factor to [0, 1].
    path_->SetPosition(7.0f);
    EXPECT_EQ(path_->GetTraveled(), 1.0f);
    path_->SetPosition(-1.0f);
    EXPECT_EQ(path_->GetTraveled(), 0.0f);

    // The end is reached after 5 seconds in all, and ten moves bound the loop.
    for (int i = 0; i < 10 && !path_->IsFinished(); ++i)
        path_->Move(1.0f);
    EXPECT_TRUE(path_->IsFinished());
    EXPECT_TRUE(controlled_->GetWorldPosition().Equals(Vector3(10.0f, 0.0f, 0.0f)));
    const float elapsed = path_->GetElapsedTime();
    // Once finished, Move adds no more elapsed time.
    path_->Move(1.0f);
    EXPECT_EQ(path_->GetElapsedTime(), elapsed);

    // Reset clears the factor and the time but leaves the controlled node where it was.
    path_->Reset();
    EXPECT_EQ(path_->GetTraveled(), 0.0f);
    EXPECT_EQ(path_->GetElapsedTime(), 0.0f);
    EXPECT_TRUE(controlled_->GetWorldPosition().Equals(Vector3(10.0f, 0.0f, 0.0f)));
}

TEST_F(SplinePathTest, MovePlacesAChildInWorldSpace)
{
    Node* parent = scene_->CreateChild("Parent");
    parent->SetPosition(Vector3(0.0f, 5.0f, 0.0f));
    Node* child = parent->CreateChild("Child");
    path_->AddControlPoint(Point(Vector3(0.0f, 0.0f, 0.0f)));
    path_->AddControlPoint(Point(Vector3(4.0f, 0.0f, 0.0f)));
    path_->SetControlledNode(child);
    // Speed 1 for 2 seconds on a length-4 path gives factor 0.5 and world point (2, 0, 0), which
    // under a parent raised by 5 is local y = -5.
    path_->Move(2.0f);
    EXPECT_TRUE(child->GetWorldPosition().Equals(path_->GetPoint(path_->GetTraveled())));
    EXPECT_NEAR(child->GetPosition().y, -5.0f, 1e-5f);
}

TEST_F(SplinePathTest, MoveWithoutAControlledNodeDoesNothing)
{
    path_->AddControlPoint(Point(Vector3(0.0f, 0.0f, 0.0f)));
    path_->AddControlPoint(Point(Vector3(4.0f, 0.0f, 0.0f)));
    // Without a controlled node Move does nothing, not even count time.
    path_->Move(1.0f);
    EXPECT_EQ(path_->GetElapsedTime(), 0.0f);

    path_->SetControlledNode(controlled_);
    // Removing the controlled node from the scene leaves the path with no controlled node, so Move
    // again does nothing.
    controlled_->Remove();
    path_->Move(1.0f);
    EXPECT_EQ(path_->GetControlledNode(), nullptr);
    EXPECT_EQ(path_->GetElapsedTime(), 0.0f);
}

TEST_F(SplinePathTest, ClearingKeepsTheMeasuredLength)
{
    Node* a = Point(Vector3(0.0f, 0.0f, 0.0f));
    path_->AddControlPoint(a);
    path_->AddControlPoint(Point(Vector3(3.0f, 4.0f, 0.0f)));
    // The points form a 3-4-5 triangle, so they are 5 apart.
    const float length = path_->GetLength();
    EXPECT_NEAR(length, 5.0f, 1e-3f);
    path_->ClearControlPoints();
    EXPECT_EQ(path_->GetNumControlPoints(), 0u);
    EXPECT_TRUE(path_->GetSpline().GetKnots().Empty());
    // Clearing empties the knots and resets the attribute but keeps the last measured length.
    EXPECT_EQ(path_->GetLength(), length);
    EXPECT_EQ(path_->GetAttribute("Control Points"), Variant(Ints({0})));
    // No longer listening.
    a->SetPosition(Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_TRUE(path_->GetSpline().GetKnots().Empty());
}

TEST_F(SplinePathTest, KnotsFollowMovingPoints)
{
    Node* parent = scene_->CreateChild("Group");
    Node* a = parent->CreateChild("A");
    Node* b = parent->CreateChild("B");
    b->SetPosition(Vector3(1.0f, 0.0f, 0.0f));
    path_->AddControlPoint(a);
    path_->AddControlPoint(b);
    EXPECT_NEAR(path_->GetLength(), 1.0f, 1e-4f);

    // Moving a point updates its knot and the length, now 3.
    b->SetPosition(Vector3(0.0f, 3.0f, 0.0f));
    ExpectKnotsInStep(path_);
    EXPECT_NEAR(path_->GetLength(), 3.0f, 1e-4f);

    // A moving parent moves the knots of its children.
    parent->SetPosition(Vector3(5.0f, 0.0f, 0.0f));
    ExpectKnotsInStep(path_);
    EXPECT_EQ(path_->GetPoint(0.0f), Vector3(5.0f, 0.0f, 0.0f));
}

// Every sequence of changes keeps one knot per enabled control point, in path order.
TEST_F(SplinePathTest, KnotsStayInStepWithTheEnabledPoints)
{
    // Each step names a change, applies it to the five nodes, and gives the knot count expected
    // after it.
    struct Step
    {
        const char* what;
        std::function<void(std::vector<Node*>&)> apply;
        unsigned knots;
    };
    // From four enabled points, disabling p[1] leaves 3, and moving it while disabled changes
    // nothing; disabling p[0] leaves p[2] and p[3], and enabling p[1] gives 3. Removing p[3]
    // leaves p[1] and p[2], with p[0] still listed but disabled. Enabling p[0] gives 3, and a
    // disabled p[4] at the front adds no knot. Removing p[0] leaves p[1] and p[2], and disabling
    // p[2] recursively leaves only p[1].
    const std::vector<Step> steps = {
        {"disable the second", [](std::vector<Node*>& p) { p[1]->SetEnabled(false); }, 3},
        {"move the third", [](std::vector<Node*>& p) { p[2]->SetPosition(Vector3(7.0f, 7.0f, 0.0f)); }, 3},
        {"move the disabled one", [](std::vector<Node*>& p) { p[1]->SetPosition(Vector3(-7.0f, 0.0f, 0.0f)); }, 3},
        {"disable the first", [](std::vector<Node*>& p) { p[0]->SetEnabled(false); }, 2},
        {"enable the second", [](std::vector<Node*>& p) { p[1]->SetEnabled(true); }, 3},
        {"remove the fourth", [this](std::vector<Node*>& p) { path_->RemoveControlPoint(p[3]); }, 2},
        {"move the third again", [](std::vector<Node*>& p) { p[2]->SetPosition(Vector3(1.0f, 8.0f, 0.0f)); }, 2},
        {"enable the first", [](std::vector<Node*>& p) { p[0]->SetEnabled(true); }, 3},
        {"add a disabled point at the front",
            [this](std::vector<Node*>& p) {
                // The fifth node is disabled before it joins, so it adds an entry but no knot.
                p[4]->SetEnabled(false);
                path_->AddControlPoint(p[4], 0);
            },
            3},
        {"remove the first enabled", [this](std::vector<Node*>& p) { path_->RemoveControlPoint(p[0]); }, 2},
        {"disable recursively from a parent", [](std::vector<Node*>& p) { p[2]->SetEnabledRecursive(false); }, 1},
    };

    std::vector<Node*> points;
    // Point i sits at (i, i², 0), so every knot position differs.
    for (int i = 0; i < 5; ++i)
        points.push_back(Point(Vector3(static_cast<float>(i), static_cast<float>(i * i), 0.0f)));
    for (int i = 0; i < 4; ++i)
        path_->AddControlPoint(points[i]);
    // Only the first four join the path; the fifth waits for the front-insertion step.
    ExpectKnotsInStep(path_);

    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.apply(points);
        EXPECT_EQ(path_->GetSpline().GetKnots().Size(), step.knots);
        ExpectKnotsInStep(path_);
    }
}

TEST_F(SplinePathTest, APointListedTwiceStaysHeardAfterOneRemoval)
{
    Node* a = Point(Vector3(0.0f, 0.0f, 0.0f));
    Node* b = Point(Vector3(1.0f, 0.0f, 0.0f));
    // The same node may be listed twice and gives one knot for each listing.
    path_->AddControlPoint(a);
    path_->AddControlPoint(b);
    path_->AddControlPoint(a);
    EXPECT_EQ(path_->GetSpline().GetKnots().Size(), 3u);

    // Removal takes out the first listing only, leaving [B, A], and the remaining listing of A
    // must still follow its moves.
    path_->RemoveControlPoint(a);
    ASSERT_EQ(path_->GetNumControlPoints(), 2u);
    EXPECT_EQ(path_->GetControlPoint(0), b);
    EXPECT_EQ(path_->GetControlPoint(1), a);
    a->SetPosition(Vector3(0.0f, 6.0f, 0.0f));
    ExpectKnotsInStep(path_);

    // Removing a node that is not on the path only measures again.
    path_->RemoveControlPoint(Point(Vector3::ONE));
    path_->RemoveControlPoint(nullptr);
    // The count stays 2.
    EXPECT_EQ(path_->GetNumControlPoints(), 2u);
}

TEST_F(SplinePathTest, DestroyedPointsReportIDZero)
{
    Node* a = Point(Vector3(0.0f, 0.0f, 0.0f));
    Node* b = Point(Vector3(1.0f, 0.0f, 0.0f));
    Node* c = Point(Vector3(2.0f, 0.0f, 0.0f));
    path_->AddControlPoint(a);
    path_->AddControlPoint(b);
    const int idA = static_cast<int>(a->GetID());
    // A removed node keeps its slot: the attribute reports ID 0 there and a count of 3, while the
    // knots hold only the two live points.
    b->Remove();
    path_->AddControlPoint(c);
    EXPECT_EQ(path_->GetAttribute("Control Points"), Variant(Ints({3, idA, 0, (int)c->GetID()})));
    ExpectKnotsInStep(path_);
    EXPECT_EQ(path_->GetSpline().GetKnots().Size(), 2u);
}

TEST_F(SplinePathTest, ControlPointsAttributeKeepsItsCountWithinTheEntriesGiven)
{
    // Each case gives the value written to the attribute and the value read back afterwards.
    struct Case
    {
        const char* name;
        VariantVector given;
        VariantVector stored;
    };
    VariantVector mixed = Ints({2, 5});
    mixed.Push(Variant("text"));
    VariantVector textCount;
    textCount.Push(Variant("3"));
    textCount.Push(Variant(9));
    // Entries are read up to the count and only as far as they exist: {1, 10, 11} keeps one ID,
    // and {3, 10} finds one and reports a count of 1. A count of 2000000000 with no entries, or
    // any negative count, keeps nothing; entries that are not Int read as ID 0, and a count that
    // is not Int reads as 0.
    const Case cases[] = {
        {"exact", Ints({2, 10, 11}), Ints({2, 10, 11})},
        {"entries beyond the count are dropped", Ints({1, 10, 11}), Ints({1, 10})},
        // A count larger than the entries cannot make the list grow.
        {"count beyond the entries", Ints({3, 10}), Ints({1, 10})},
        {"hostile count", Ints({2000000000}), Ints({0})},
        {"negative count", Ints({-4, 10}), Ints({0})},
        {"empty", VariantVector(), Ints({0})},
        {"non-Int entries read as 0", mixed, Ints({2, 5, 0})},
        {"non-Int count reads as 0", textCount, Ints({0})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // SetAttribute succeeds in every case, and reading back shows how the value was trimmed.
        ASSERT_TRUE(path_->SetAttribute("Control Points", Variant(c.given)));
        EXPECT_EQ(path_->GetAttribute("Control Points"), Variant(c.stored));
    }
}

TEST_F(SplinePathTest, ApplyingAttributesFindsTheNodesByID)
{
    Node* a = Point(Vector3(0.0f, 0.0f, 0.0f), "A");
    Node* b = Point(Vector3(4.0f, 0.0f, 0.0f), "B");
    // This point is listed first so the test can show that applying the attribute replaces the
    // list.
    Node* old = Point(Vector3(9.0f, 9.0f, 9.0f), "Old");
    path_->AddControlPoint(old);

    // 9999 serves as an ID that no node in this scene has.
    const VariantVector ids = Ints({3, (int)a->GetID(), 9999, (int)b->GetID()});
    ASSERT_TRUE(path_->SetAttribute("Control Points", Variant(ids)));
    ASSERT_TRUE(path_->SetAttribute("Controlled", Variant((int)controlled_->GetID())));
    // Nothing changes until the attributes are applied.
    EXPECT_EQ(path_->GetControlPoint(0), old);
    EXPECT_EQ(path_->GetControlledNode(), nullptr);

    // ApplyAttributes resolves each stored ID to a node and skips the unknown one, so the path
    // holds A and B, 4 apart.
    path_->ApplyAttributes();
    ASSERT_EQ(path_->GetNumControlPoints(), 2u);
    EXPECT_EQ(path_->GetControlPoint(0), a);
    EXPECT_EQ(path_->GetControlPoint(1), b);
    EXPECT_EQ(path_->GetControlledNode(), controlled_);
    EXPECT_NEAR(path_->GetLength(), 4.0f, 1e-3f);
    // The unknown ID stays in the stored list.
    EXPECT_EQ(path_->GetAttribute("Control Points"), Variant(ids));
    ExpectKnotsInStep(path_);

    // The old point is no longer heard; the new ones are.
    old->SetPosition(Vector3::ZERO);
    b->SetPosition(Vector3(0.0f, 2.0f, 0.0f));
    ExpectKnotsInStep(path_);
    EXPECT_NEAR(path_->GetLength(), 2.0f, 1e-3f);

    // Applying again without a change does nothing.
    path_->ClearControlPoints();
    // The stored attribute has not changed since it was last applied, so the cleared list stays
    // empty.
    path_->ApplyAttributes();
    EXPECT_EQ(path_->GetNumControlPoints(), 0u);
}

TEST_F(SplinePathTest, ControlledAttributeIgnoresZeroAndTheLargestValue)
{
    // Zero and -1 are ignored when set, keeping the earlier ID, which applying then resolves.
    ASSERT_TRUE(path_->SetAttribute("Controlled", Variant((int)controlled_->GetID())));
    ASSERT_TRUE(path_->SetAttribute("Controlled", Variant(0)));
    EXPECT_EQ(path_->GetAttribute("Controlled"), Variant((int)controlled_->GetID()));
    ASSERT_TRUE(path_->SetAttribute("Controlled", Variant(-1)));
    EXPECT_EQ(path_->GetAttribute("Controlled"), Variant((int)controlled_->GetID()));
    path_->ApplyAttributes();
    EXPECT_EQ(path_->GetControlledNode(), controlled_);

    // An ID of no node keeps the controlled node as it was.
    ASSERT_TRUE(path_->SetAttribute("Controlled", Variant(4242)));
    path_->ApplyAttributes();
    EXPECT_EQ(path_->GetControlledNode(), controlled_);

    // Setting the node in code is what the attribute then reports.
    Node* other = scene_->CreateChild("Other");
    path_->SetControlledNode(other);
    EXPECT_EQ(path_->GetAttribute("Controlled"), Variant((int)other->GetID()));
}

TEST_F(SplinePathTest, SavedPathReloadsIntoAnotherScene)
{
    Node* a = Point(Vector3(0.0f, 0.0f, 0.0f), "A");
    Node* b = Point(Vector3(1.0f, 3.0f, 0.0f), "B");
    Node* c = Point(Vector3(6.0f, 0.0f, 0.0f), "C");
    path_->AddControlPoint(a);
    path_->AddControlPoint(b);
    path_->AddControlPoint(c);
    path_->SetControlledNode(controlled_);
    path_->SetSpeed(3.0f);
    // Speed 3 for half a second moves part way along the three-point curve, so traveled and
    // elapsed time are nonzero when saved.
    path_->Move(0.5f);

    SharedPtr<XMLFile> file(new XMLFile(context_));
    XMLElement root = file->CreateRoot("component");
    ASSERT_TRUE(path_->SaveXML(root));

    // A scene holding the same IDs, as a loaded copy would.
    SharedPtr<Scene> copy(new Scene(context_));
    for (Node* original : {a, b, c, controlled_})
    {
        // CreateChild with an explicit ID and REPLICATED gives each copy node the original's ID,
        // which the assert confirms.
        Node* node = copy->CreateChild(original->GetID(), REPLICATED);
        ASSERT_EQ(node->GetID(), original->GetID());
        // Copy nodes sit under the scene root like the originals, so the same local positions
        // yield the same world knots.
        node->SetPosition(original->GetPosition());
    }
    SplinePath* loaded = copy->CreateChild("Path")->CreateComponent<SplinePath>();
    ASSERT_TRUE(loaded->LoadXML(root));
    // Loading only stores the attribute values, and applying them on the node resolves the IDs
    // into the copy's nodes.
    loaded->GetNode()->ApplyAttributes();

    ASSERT_EQ(loaded->GetNumControlPoints(), 3u);
    EXPECT_EQ(loaded->GetControlPoint(1), copy->GetNode(b->GetID()));
    EXPECT_EQ(loaded->GetControlledNode(), copy->GetNode(controlled_->GetID()));
    // Floats travel through text with six significant digits.
    EXPECT_NEAR(loaded->GetTraveled(), path_->GetTraveled(), 1e-5f);
    EXPECT_NEAR(loaded->GetElapsedTime(), path_->GetElapsedTime(), 1e-5f);
    EXPECT_EQ(loaded->GetSpeed(), 3.0f);
    EXPECT_EQ(loaded->GetLength(), path_->GetLength());
    // Another half second on both paths must put the two controlled nodes at the same world point,
    // within 1e-4.
    loaded->Move(0.5f);
    path_->Move(0.5f);
    const Vector3 difference = loaded->GetControlledNode()->GetWorldPosition() - controlled_->GetWorldPosition();
    EXPECT_LT(difference.Length(), 1e-4f);
}

TEST_F(SplinePathTest, CloningPointsTheCopyAtTheCopiedNodes)
{
    Node* group = scene_->CreateChild("Group");
    Node* a = group->CreateChild("A");
    Node* b = group->CreateChild("B");
    b->SetPosition(Vector3(2.0f, 0.0f, 0.0f));
    Node* mover = group->CreateChild("Mover");
    // The path sits on the group whose children are its points and mover, so cloning the group
    // carries all of them.
    SplinePath* path = group->CreateComponent<SplinePath>();
    path->AddControlPoint(a);
    path->AddControlPoint(b);
    path->SetControlledNode(mover);

    // The clone's path must refer to the clone's own children, found here by name, not to the
    // originals.
    Node* clone = group->Clone();
    ASSERT_NE(clone, nullptr);
    SplinePath* cloned = clone->GetComponent<SplinePath>();
    ASSERT_NE(cloned, nullptr);
    ASSERT_EQ(cloned->GetNumControlPoints(), 2u);
    EXPECT_EQ(cloned->GetControlPoint(0), clone->GetChild("A"));
    EXPECT_EQ(cloned->GetControlPoint(1), clone->GetChild("B"));
    EXPECT_EQ(cloned->GetControlledNode(), clone->GetChild("Mover"));
    ExpectKnotsInStep(cloned);
}

TEST_F(SplinePathTest, DebugGeometryDrawsThePathAndItsNodes)
{
    SharedPtr<DebugRenderer> debug(new DebugRenderer(context_));
    path_->AddControlPoint(Point(Vector3(0.0f, 0.0f, 0.0f)));
    path_->AddControlPoint(Point(Vector3(1.0f, 1.0f, 0.0f)));
    path_->AddControlPoint(Point(Vector3(2.0f, 0.0f, 0.0f)));
    path_->SetControlledNode(controlled_);

    // Three knots and a controlled node are drawn; the test expects every line in the depth-tested
    // queue and none in the no-depth one.
    path_->DrawDebugGeometry(debug, false);
    const PODVector<QueuedLine>& lines = debug->GetLines();
    // 100 segments, then three axes for each of the three points and the controlled node.
    ASSERT_EQ(lines.Size(), 100u + 4u * 3u);
    EXPECT_TRUE(debug->GetNoDepthLines().Empty());
    EXPECT_EQ(lines[0].start_, path_->GetPoint(0.0f));
    // The last step lands just short of 1 in single precision.
    EXPECT_NEAR(lines[99].end_.x, 2.0f, 1e-4f);
    EXPECT_NEAR(lines[99].end_.y, 0.0f, 1e-4f);
    // Path segments are green and join end to start, forming one continuous line.
    for (unsigned i = 0; i < 100; ++i)
    {
        EXPECT_EQ(lines[i].color_, Color(0.0f, 1.0f, 0.0f, 1.0f).ToUInt());
        if (i)
        {
            EXPECT_EQ(lines[i].start_, lines[i - 1].end_);
        }
    }
    // The first point's axes start at its position, the origin: x in red to (1, 0, 0), then y and
    // z.
    EXPECT_EQ(lines[100].start_, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(lines[100].end_, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(lines[100].color_, Color::RED.ToUInt());
    EXPECT_EQ(lines[101].end_, Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(lines[102].end_, Vector3(0.0f, 0.0f, 1.0f));

    // The queue lasts one frame.
    debug->SendEvent(E_ENDFRAME);
    EXPECT_TRUE(debug->GetLines().Empty());

    // Nothing while disabled, without a debug renderer or detached.
    path_->SetEnabled(false);
    path_->DrawDebugGeometry(debug, true);
    EXPECT_TRUE(debug->GetLines().Empty());
    path_->SetEnabled(true);
    path_->DrawDebugGeometry(nullptr, true);
    // A path created without a node has nothing to draw.
    SharedPtr<SplinePath> detached(new SplinePath(context_));
    detached->DrawDebugGeometry(debug, true);
    EXPECT_TRUE(debug->GetLines().Empty());

    // A single knot draws no segments, only the axes.
    path_->ClearControlPoints();
    path_->AddControlPoint(Point(Vector3::ONE));
    // After clearing, one point plus the still-controlled mover give 2 × 3 = 6 axis lines and no
    // segment.
    path_->DrawDebugGeometry(debug, true);
    EXPECT_EQ(debug->GetLines().Size(), 6u);
}

TEST_F(SplinePathTest, DebugRendererQueuesByDepthTest)
{
    SharedPtr<DebugRenderer> debug(new DebugRenderer(context_));
    EXPECT_TRUE(debug->IsInstanceOf<Component>());
    EXPECT_EQ(debug->GetBaseType(), Component::GetTypeStatic());
    // With depth testing off the line goes to the no-depth queue, and a null node adds nothing.
    debug->AddLine(Vector3::ZERO, Vector3::ONE, Color::BLUE, false);
    debug->AddNode(nullptr, 1.0f, true);
    Node* scaled = Point(Vector3(1.0f, 0.0f, 0.0f));
    scaled->SetRotation(Quaternion(90.0f, Vector3::UP));
    // The node's three axes, scaled to length 2 from its position, join the no-depth queue for
    // four lines in all.
    debug->AddNode(scaled, 2.0f, false);
    EXPECT_TRUE(debug->GetLines().Empty());
    ASSERT_EQ(debug->GetNoDepthLines().Size(), 4u);
    // The x axis turned by 90 degrees about up points along -z.
    EXPECT_TRUE(debug->GetNoDepthLines()[1].end_.Equals(Vector3(1.0f, 0.0f, -2.0f)));
    // ClearLines empties the no-depth queue without waiting for the frame end.
    debug->ClearLines();
    EXPECT_TRUE(debug->GetNoDepthLines().Empty());
}

}
