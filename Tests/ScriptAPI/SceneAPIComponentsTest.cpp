/*
 * Exercises the script bindings of two scene components, a smoothing transform and a spline path.
 * Most tests run a script body through the fixture and compare the values it Reports, in order,
 * with a '|'-separated list. Two tests build a module by hand to pass native objects in. One shows
 * that drawing through a Component handle reaches the path's own curve. The other counts
 * references on a controlled node, showing that reading the property from script keeps none and
 * that it reads null once the node is removed.
 */
#include "SceneAPITestSupport.h"

#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Scene/SplinePath.h>

using namespace Morvek;
using MorvekTest::RunResult;
using MorvekTest::SceneScriptFixture;
using MorvekTest::Split;

namespace
{

using SceneScriptAPI = SceneScriptFixture;

// The helper compares vectors by the length of their difference against 0.0001, so small
// floating-point error in smoothing or curve evaluation still reports true.
const char* const NEAR_FUNCTIONS = R"(
bool Near(const Vector3&in a, const Vector3&in b) { return (a - b).length < 0.0001f; }
)";

// Prepends the helper and wraps the body as main(), so each test supplies only the statements it
// runs; the body must be valid inside a function.
std::string Program(const std::string& body)
{
    return std::string(NEAR_FUNCTIONS) + "void main()\n{\n" + body + "\n}\n";
}

}

TEST_F(SceneScriptAPI, SmoothsTransformsTowardTheirTargets)
{
    // Trace: with no target set, inProgress is false, and a new target turns it true. With a
    // second argument of 100, Update(0.5) leaves the node at 1 0 0, halfway to 2 0 0, and
    // Update(1.0) reaches 2 0 0 and ends the smoothing. The jump to 20 0 0 is larger than the
    // second argument of 1, so a single Update lands on it.
    const RunResult run = Run(Program(R"(
    Scene@ scene = Scene();
    Node@ n = scene.CreateChild("Smoothed");
    SmoothedTransform@ smooth = n.CreateComponent("SmoothedTransform");
    Report(smooth.inProgress);
    smooth.targetPosition = Vector3(2, 0, 0);
    Report(smooth.inProgress);
    Report(smooth.targetPosition.ToString());
    smooth.Update(0.5f, 100.0f);
    Report(n.position.ToString());
    Report(smooth.inProgress);
    smooth.Update(1.0f, 100.0f);
    Report(n.position.ToString());
    Report(smooth.inProgress);

    // A jump beyond the snap threshold is taken at once.
    smooth.targetPosition = Vector3(20, 0, 0);
    smooth.Update(0.1f, 1.0f);
    Report(n.position.ToString());

    // Targets in world space go through the parent's transform.
    Node@ parent = scene.CreateChild("Parent");
    parent.position = Vector3(0, 10, 0);
    @n.parent = parent;
    smooth.targetWorldPosition = Vector3(1, 11, 0);
    Report(smooth.targetPosition.ToString());
    Report(Near(smooth.targetWorldPosition, Vector3(1, 11, 0)));
    smooth.targetWorldRotation = Quaternion(0, 90, 0);
    Report(smooth.targetRotation.Equals(Quaternion(0, 90, 0)));
    Report(smooth.targetWorldRotation.Equals(Quaternion(0, 90, 0)));
    // The scene drives the smoothing while it updates.
    scene.snapThreshold = 1000.0f;
    for (int i = 0; i < 100; ++i)
        scene.Update(0.1f);
    Report(smooth.inProgress);
    Report(Near(n.worldPosition, Vector3(1, 11, 0)));

    // Casts between the component classes.
    Component@ asComponent = smooth;
    SplinePath@ notPath = asComponent;
    Report(notPath is null);
    SmoothedTransform@ same = asComponent;
    Report(same is smooth);
    Report(smooth.node is n);
)"));
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // The world target 1 11 0 under a parent at 0 10 0 reports as local 1 1 0. With a snap
    // threshold of 1000, the move of about 19 units is smoothed rather than snapped. After 100
    // scene updates of 0.1 the node is at the world target and inProgress reads false.
    EXPECT_EQ(run.reports_,
        Split("false|true|2 0 0|1 0 0|true|2 0 0|false|20 0 0|1 1 0|true|true|true|false|true|true|"
              "true|true"));
}

TEST_F(SceneScriptAPI, DrivesNodesAlongSplinePaths)
{
    // Trace: the curve runs through A at the origin, B at 5 5 0 inserted at index 1, and C at 10 0
    // 0, and its ends are the first and last points. Without B the midpoint is 5 0 0. At speed 5
    // over a 10-unit path, Move(1) puts the walker at 5 0 0, unfinished, and two more seconds end
    // it at 10 0 0, finished. Reset clears isFinished, and a fraction of 0.25 gives 2.5 0 0. With
    // no control points left, GetPoint gives the origin.
    const RunResult run = Run(Program(R"(
    Scene@ scene = Scene();
    Node@ pathNode = scene.CreateChild("Path");
    SplinePath@ path = pathNode.CreateComponent("SplinePath");
    path.interpolationMode = BEZIER_CURVE;
    Report(path.interpolationMode == BEZIER_CURVE);
    Node@ a = scene.CreateChild("A");
    Node@ c = scene.CreateChild("C");
    c.position = Vector3(10, 0, 0);
    path.AddControlPoint(a);
    path.AddControlPoint(c);
    Node@ b = scene.CreateChild("B");
    b.position = Vector3(5, 5, 0);
    path.AddControlPoint(b, 1);
    Report(Near(path.GetPoint(0.0f), Vector3(0, 0, 0)));
    Report(Near(path.GetPoint(1.0f), Vector3(10, 0, 0)));
    path.RemoveControlPoint(b);
    Report(Near(path.GetPoint(0.5f), Vector3(5, 0, 0)));

    Node@ walker = scene.CreateChild("Walker");
    @path.controlledNode = walker;
    Report(path.controlledNode is walker);
    path.speed = 5.0f;
    Report(path.speed);
    path.Move(1.0f);
    Report(Near(walker.worldPosition, Vector3(5, 0, 0)));
    // The traveled fraction is set as a number and read as the point on the path, so the two accessors are
    // called by name.
    Report(Near(path.get_position(), Vector3(5, 0, 0)));
    Report(path.isFinished);
    path.Move(2.0f);
    Report(path.isFinished);
    Report(Near(walker.worldPosition, Vector3(10, 0, 0)));
    path.Reset();
    Report(path.isFinished);
    path.set_position(0.25f);
    Report(Near(path.get_position(), Vector3(2.5f, 0, 0)));

    // Debug drawing: the path draws its curve, a debug renderer itself nothing.
    DebugRenderer@ debug = scene.CreateComponent("DebugRenderer");
    debug.DrawDebugGeometry(debug, true);
    path.DrawDebugGeometry(debug, true);
    Component@ asComponent = path;
    asComponent.DrawDebugGeometry(null, false);
    Report(debug.node is scene);

    path.ClearControlPoints();
    Report(Near(path.GetPoint(0.5f), Vector3(0, 0, 0)));
)"));
    // On failure the exception and the engine messages are printed; the lone 5 in the list is
    // path.speed.
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    EXPECT_EQ(run.reports_, Split("true|true|true|true|true|5|true|true|false|true|true|false|true|true|true"));
}

TEST_F(SceneScriptAPI, DebugDrawingReachesTheComponentsOwnDrawing)
{
    SharedPtr<Scene> scene(new Scene(context_));
    auto* debug = scene->CreateComponent<DebugRenderer>();
    ASSERT_NE(debug, nullptr);
    auto* path = scene->CreateChild("Path")->CreateComponent<SplinePath>();
    path->AddControlPoint(scene->CreateChild("A"));
    Node* end = scene->CreateChild("B");
    end->SetPosition(Vector3(4.0f, 0.0f, 0.0f));
    path->AddControlPoint(end);

    // The module is built by hand so native objects can be passed as handle arguments;
    // asGM_ALWAYS_CREATE replaces any module already named Draw.
    asIScriptModule* module = Engine()->GetModule("Draw", asGM_ALWAYS_CREATE);
    const std::string code = "void Draw(Component@ c, DebugRenderer@ d) { c.DrawDebugGeometry(d, false); }\n"
                             "void DrawSelf(DebugRenderer@ d) { d.DrawDebugGeometry(d, true); }";
    module->AddScriptSection("draw", code.c_str(), code.size());
    ASSERT_GE(module->Build(), 0);
    asIScriptContext* context = Engine()->CreateContext();
    // DrawSelf runs first, so the empty line lists afterwards show that asking the renderer to
    // draw itself adds nothing before the path draws.
    context->Prepare(module->GetFunctionByDecl("void DrawSelf(DebugRenderer@)"));
    context->SetArgObject(0, debug);
    EXPECT_EQ(context->Execute(), asEXECUTION_FINISHED);
    // The debug renderer has nothing of its own to draw.
    EXPECT_TRUE(debug->GetLines().Empty());
    EXPECT_TRUE(debug->GetNoDepthLines().Empty());
    context->Prepare(module->GetFunctionByDecl("void Draw(Component@, DebugRenderer@)"));
    context->SetArgObject(0, path);
    context->SetArgObject(1, debug);
    EXPECT_EQ(context->Execute(), asEXECUTION_FINISHED);
    context->Release();
    module->Discard();
    // Through the Component handle the path drew its own curve.
    EXPECT_FALSE(debug->GetLines().Empty());
}

TEST_F(SceneScriptAPI, ControlledNodeReadsKeepNoReferenceAndGoNullWithTheNode)
{
    SharedPtr<Scene> scene(new Scene(context_));
    auto* path = scene->CreateChild("Path")->CreateComponent<SplinePath>();
    Node* walker = scene->CreateChild("Walker");
    path->SetControlledNode(walker);
    // Counted after SetControlledNode so whatever the path holds is included; the script's reads
    // must leave this number unchanged.
    const int refsBefore = walker->Refs();

    asIScriptModule* module = Engine()->GetModule("Controlled", asGM_ALWAYS_CREATE);
    // Ten reads in a row, so a reference kept on each read would raise Refs() by ten.
    const std::string code = R"(
bool Read(SplinePath@ path)
{
    bool same = true;
    for (int i = 0; i < 10; ++i)
        same = same && path.controlledNode !is null;
    return same;
}
bool IsNull(SplinePath@ path) { return path.controlledNode is null; }
)";
    module->AddScriptSection("controlled", code.c_str(), code.size());
    ASSERT_GE(module->Build(), 0);
    asIScriptContext* context = Engine()->CreateContext();
    context->Prepare(module->GetFunctionByDecl("bool Read(SplinePath@)"));
    context->SetArgObject(0, path);
    EXPECT_EQ(context->Execute(), asEXECUTION_FINISHED);
    EXPECT_TRUE(context->GetReturnByte() != 0);
    EXPECT_EQ(walker->Refs(), refsBefore);

    // Once the walker is removed from the scene, the path's property must read as null from
    // script.
    walker->Remove();
    context->Prepare(module->GetFunctionByDecl("bool IsNull(SplinePath@)"));
    context->SetArgObject(0, path);
    EXPECT_EQ(context->Execute(), asEXECUTION_FINISHED);
    EXPECT_TRUE(context->GetReturnByte() != 0);
    context->Release();
    module->Discard();
}
