// Script classes of the octree, its queries and results, and debug drawing, over real octrees and models.
#include "GraphicsContentAPITestSupport.h"

#include <Morvek/Renderer/DebugRenderer.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Scene/Scene.h>

using namespace Morvek;
using MorvekTest::BOX_MODEL_SCRIPT;
using MorvekTest::GraphicsContentScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

// Holds the scene that scripts reach through TestScene(). SetUp sets it and TearDown clears it, so
// it is null outside a running test.
Scene* testScene = nullptr;

// Registered as a plain cdecl function because the script engine calls it without any fixture
// object. The "@+" return lets the engine add the handle's reference itself, so this returns the
// raw pointer.
Scene* GetTestScene() { return testScene; }

class OctreeScriptAPI : public GraphicsContentScriptFixture
{
protected:
    // The base SetUp runs first because context_ and Engine() come from it. testScene is set
    // before TestScene() is registered so the first script call already sees the scene.
    void SetUp() override
    {
        GraphicsContentScriptFixture::SetUp();
        scene_ = new Scene(context_);
        // Kept so tests can read the lines and triangles scripts queue on this renderer after the
        // run.
        debug_ = scene_->CreateComponent<DebugRenderer>();
        testScene = scene_;
        // A negative return from RegisterGlobalFunction is an error code, which fails the test
        // here.
        ASSERT_GE(Engine()->RegisterGlobalFunction("Scene@+ TestScene()", asFUNCTION(GetTestScene), asCALL_CDECL), 0);
    }

    // Clears the global before releasing the scene so no script can reach a freed scene. The scene
    // is dropped before the base teardown runs.
    void TearDown() override
    {
        testScene = nullptr;
        scene_.Reset();
        GraphicsContentScriptFixture::TearDown();
    }

    SharedPtr<Scene> scene_;
    // Not owned by the fixture; the component belongs to the scene, so it stays valid only while
    // scene_ holds it.
    DebugRenderer* debug_ = nullptr;
};

// Pairs a script type name with a method declaration looked up through GetMethodByDecl.
struct Declaration
{
    const char* type_;
    const char* declaration_;
};

// Each entry must match the registered declaration as written;
// RegistersEveryDeclarationWithoutError fails for any entry the engine cannot resolve on its type.
const Declaration METHODS[] = {
    {"Octree", "void SetSize(const BoundingBox&in, uint)"},
    {"Octree", "void DrawDebugGeometry(bool) const"},
    {"Octree", "void DrawDebugGeometry(DebugRenderer@+, bool)"},
    {"Octree", "void AddManualDrawable(Drawable@+)"},
    {"Octree", "void RemoveManualDrawable(Drawable@+)"},
    {"Octree",
        "Array<RayQueryResult>@ Raycast(const Ray&in, RayQueryLevel level = RAY_TRIANGLE, float maxDistance = "
        "M_INFINITY, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask = DEFAULT_VIEWMASK) const"},
    {"Octree",
        "RayQueryResult RaycastSingle(const Ray&in, RayQueryLevel level = RAY_TRIANGLE, float maxDistance = "
        "M_INFINITY, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask = DEFAULT_VIEWMASK) const"},
    {"Octree",
        "Array<Drawable@>@ GetDrawables(const Vector3&in, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask "
        "= DEFAULT_VIEWMASK)"},
    {"Octree",
        "Array<Drawable@>@ GetDrawables(const BoundingBox&in, uint8 drawableFlags = DRAWABLE_ANY, uint "
        "viewMask = DEFAULT_VIEWMASK)"},
    {"Octree",
        "Array<Drawable@>@ GetDrawables(const Frustum&in, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask "
        "= DEFAULT_VIEWMASK)"},
    {"Octree",
        "Array<Drawable@>@ GetDrawables(const Sphere&in, uint8 drawableFlags = DRAWABLE_ANY, uint viewMask = "
        "DEFAULT_VIEWMASK)"},
    {"Octree", "const BoundingBox& get_worldBoundingBox() const"},
    {"Octree", "uint get_numLevels() const"},
    {"Octree", "Node@+ get_node() const"},
    {"RayQueryResult", "Drawable@+ get_drawable() const"},
    {"RayQueryResult", "Node@+ get_node() const"},
    {"DebugRenderer", "void AddLine(const Vector3&in, const Vector3&in, const Color&in, bool depthTest = true)"},
    {"DebugRenderer",
        "void AddTriangle(const Vector3&in, const Vector3&in, const Vector3&in, const Color&in, bool depthTest = "
        "true)"},
    {"DebugRenderer", "void AddNode(Node@+, float scale = 1.0, bool depthTest = true)"},
    {"DebugRenderer", "void AddBoundingBox(const BoundingBox&in, const Color&in, bool depthTest = true)"},
    {"DebugRenderer", "void AddFrustum(const Frustum&in, const Color&in, bool depthTest = true)"},
    {"DebugRenderer", "void AddPolyhedron(const Polyhedron&in, const Color&in, bool depthTest = true)"},
    {"DebugRenderer", "void AddSphere(const Sphere&in, const Color&in, bool depthTest = true)"},
    {"DebugRenderer", "void AddSkeleton(Skeleton@+, const Color&in, bool depthTest = true)"},
};

// A scene with an octree, three script-written unit boxes on the z axis at 0, 3 and 6 and a
// point light away from them, updated once.
const char* const BOX_ROW = R"(
Scene@ BuildRow()
{
    Scene@ scene = Scene();
    scene.CreateComponent("Octree");
    Model@ box = LoadBox(0.5f);
    for (int i = 0; i < 3; ++i)
    {
        Node@ n = scene.CreateChild("Box" + i);
        n.position = Vector3(0, 0, i * 3);
        StaticModel@ model = n.CreateComponent("StaticModel");
        @model.model = box;
    }
    Node@ lightNode = scene.CreateChild("Light");
    lightNode.position = Vector3(50, 50, 50);
    lightNode.CreateComponent("Light");
    SendEvent("RenderUpdate");
    return scene;
}
)";

}

namespace MorvekTest
{
// The inline namespace lets the script text below be named as MorvekTest::OCTREE_DECLARATIONS.
inline namespace ScriptAPISupport
{

// Uses every octree, query result and debug renderer binding at least once, both with default
// arguments and with all of them spelled out. A script that references a missing or changed
// declaration fails to compile.
const char* const OCTREE_DECLARATIONS = R"(
void TouchOctreeDeclarations()
{
    RayQueryLevel level = RAY_AABB; level = RAY_OBB; level = RAY_TRIANGLE;
    RayQueryResult r;
    Vector3 v = r.position; v = r.normal;
    float d = r.distance;
    Drawable@ drawable = r.drawable;
    Node@ node = r.node;
    uint sub = r.subObject;
    r.position = v; r.normal = v; r.distance = d; r.subObject = sub;

    Scene@ scene = Scene();
    Octree@ octree = scene.CreateComponent("Octree");
    DebugRenderer@ debug = scene.CreateComponent("DebugRenderer");
    octree.SetSize(BoundingBox(-100, 100), 6);
    octree.DrawDebugGeometry(false);
    octree.DrawDebugGeometry(debug, true);
    Node@ n = scene.CreateChild("Box");
    StaticModel@ manual = n.CreateComponent("StaticModel");
    octree.RemoveManualDrawable(manual);
    octree.AddManualDrawable(manual);
    Ray ray(Vector3(0, 0, -5), Vector3(0, 0, 1));
    Array<RayQueryResult>@ hits = octree.Raycast(ray);
    @hits = octree.Raycast(ray, RAY_OBB, 10.0f, DRAWABLE_GEOMETRY, 1);
    r = octree.RaycastSingle(ray);
    r = octree.RaycastSingle(ray, RAY_AABB, 10.0f, DRAWABLE_GEOMETRY, 1);
    Array<Drawable@>@ found = octree.GetDrawables(Vector3(0, 0, 0));
    @found = octree.GetDrawables(Vector3(0, 0, 0), DRAWABLE_GEOMETRY, 1);
    @found = octree.GetDrawables(BoundingBox(-1, 1));
    @found = octree.GetDrawables(BoundingBox(-1, 1), DRAWABLE_GEOMETRY, 1);
    Frustum frustum;
    frustum.Define(60, 1, 1, 0.1f, 100, Matrix3x4());
    @found = octree.GetDrawables(frustum);
    @found = octree.GetDrawables(frustum, DRAWABLE_GEOMETRY, 1);
    @found = octree.GetDrawables(Sphere(Vector3(0, 0, 0), 1));
    @found = octree.GetDrawables(Sphere(Vector3(0, 0, 0), 1), DRAWABLE_GEOMETRY, 1);
    BoundingBox bounds = octree.worldBoundingBox;
    uint levels = octree.numLevels;

    Color c(1, 0, 0);
    debug.AddLine(Vector3(0, 0, 0), Vector3(1, 0, 0), c);
    debug.AddLine(Vector3(0, 0, 0), Vector3(1, 0, 0), c, false);
    debug.AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), c);
    debug.AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), c, false);
    debug.AddNode(n);
    debug.AddNode(n, 2.0f, false);
    debug.AddBoundingBox(bounds, c);
    debug.AddBoundingBox(bounds, c, false);
    debug.AddFrustum(frustum, c);
    debug.AddFrustum(frustum, c, false);
    debug.AddPolyhedron(Polyhedron(bounds), c);
    debug.AddPolyhedron(Polyhedron(bounds), c, false);
    debug.AddSphere(Sphere(Vector3(0, 0, 0), 1), c);
    debug.AddSphere(Sphere(Vector3(0, 0, 0), 1), c, false);
    Model@ model = Model();
    debug.AddSkeleton(model.skeleton, c);
    debug.AddSkeleton(model.skeleton, c, false);
}
)";

}
}

// Checks registration three ways: no message, every listed declaration resolvable, and the script
// using all of them compiles and runs.
TEST_F(OctreeScriptAPI, RegistersEveryDeclarationWithoutError)
{
    EXPECT_EQ(registrationMessage_, "");
    asIScriptEngine* engine = Engine();
    for (const Declaration& method : METHODS)
    {
        asITypeInfo* type = engine->GetTypeInfoByName(method.type_);
        ASSERT_NE(type, nullptr) << method.type_;
        EXPECT_NE(type->GetMethodByDecl(method.declaration_), nullptr) << method.type_ << " " << method.declaration_;
    }
    // Registered with the engine record's own size, which holds two pointers on this platform.
    asITypeInfo* result = engine->GetTypeInfoByName("RayQueryResult");
    ASSERT_NE(result, nullptr);
    // Comparing with sizeof alone would follow any layout change. The fixed 56 on 64-bit platforms
    // catches a change in the record itself.
    EXPECT_EQ(result->GetSize(), sizeof(RayQueryResult));
    if (sizeof(void*) == 8)
    {
        EXPECT_EQ(result->GetSize(), 56u);
    }
    // The POD flag lets scripts copy RayQueryResult values byte-wise, as done when assigning
    // RaycastSingle results.
    EXPECT_TRUE(result->GetFlags() & asOBJ_POD);

    // The declaration script is prepended so main can call TouchOctreeDeclarations; EXPECT_RUN
    // fails the test if the run did not succeed.
    const RunResult run = Run(
        std::string(MorvekTest::OCTREE_DECLARATIONS) + "void main() { TouchOctreeDeclarations(); Report(\"done\"); }");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("done"));
}

TEST_F(OctreeScriptAPI, RaycastsFindTheBoxesTheGeometryGives)
{
    // The ray starts at z = -5 heading +z, and each box spans 0.5 around its centre. Box0's front
    // face at z = -0.5 gives distance 4.5; Box2's face at 5.5 gives 10.5. With maxDistance 6,
    // Box1's face at 7.5 is out of reach, so one hit remains. The light at (50, 50, 50) lies off
    // the ray, so a light-only query finds none.
    const RunResult run = Run(std::string(BOX_MODEL_SCRIPT) + BOX_ROW + R"(
void main()
{
    Scene@ scene = BuildRow();
    Octree@ octree = scene.GetComponent("Octree");
    Ray ray(Vector3(0, 0, -5), Vector3(0, 0, 1));
    Array<RayQueryResult>@ hits = octree.Raycast(ray);
    Report(hits.length);
    Report(Abs(hits[0].distance - 4.5f) < 0.01f);
    Report(hits[0].node.name);
    Report(hits[0].drawable is hits[0].node.GetComponent("StaticModel"));
    // A static model names no sub-object.
    Report(hits[0].subObject);
    Report(hits[0].position.Equals(Vector3(0, 0, -0.5f)));
    Report(hits[0].normal.Equals(Vector3(0, 0, -1)));
    Report(hits[1].node.name + " " + hits[2].node.name);
    Report(Abs(hits[2].distance - 10.5f) < 0.01f);

    // Box precision hits the same boxes; a maximum distance stops before the second box's face at 7.5.
    Report(octree.Raycast(ray, RAY_AABB).length);
    Report(octree.Raycast(ray, RAY_TRIANGLE, 6.0f).length);
    Report(octree.Raycast(ray, RAY_TRIANGLE, M_INFINITY, DRAWABLE_LIGHT).length);

    RayQueryResult single = octree.RaycastSingle(ray);
    Report(single.node.name);
    Report(Abs(single.distance - 4.5f) < 0.01f);
    // A ray beside the boxes.
    single = octree.RaycastSingle(Ray(Vector3(5, 0, -5), Vector3(0, 0, 1)));
    Report(single.distance > 1e30f);
    Report(single.drawable is null);
}
)");
    EXPECT_RUN(run);
    // 4294967295 is the subObject a static model reports; it equals M_MAX_UNSIGNED.
    EXPECT_EQ(run.reports_, Split("3|true|Box0|true|4294967295|true|true|Box1 Box2|true|3|1|0|Box0|true|true|true"));
}

TEST_F(OctreeScriptAPI, RaycastSingleOnAnEmptyOctreeMissesAtInfinity)
{
    // On an empty octree, a miss has infinite distance, null drawable and node, a zero position
    // and subObject 0. A default-constructed result instead has distance 0.
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene();
    Octree@ octree = scene.CreateComponent("Octree");
    RayQueryResult r = octree.RaycastSingle(Ray(Vector3(0, 0, -5), Vector3(0, 0, 1)));
    Report(r.distance == M_INFINITY);
    Report(r.drawable is null);
    Report(r.node is null);
    Report(r.position.Equals(Vector3(0, 0, 0)));
    Report(r.subObject);
    Report(octree.Raycast(Ray(Vector3(0, 0, -5), Vector3(0, 0, 1))).length);
    RayQueryResult made;
    Report(made.position.Equals(Vector3(0, 0, 0)) && made.normal.Equals(Vector3(0, 0, 0)));
    Report(made.distance);
    Report(made.drawable is null && made.node is null);
}
)");
    EXPECT_RUN(run);
    // The reported subObject here is 0, unlike the all-ones value a static model hit gives.
    EXPECT_EQ(run.reports_, Split("true|true|true|true|0|0|true|0|true"));
}

TEST_F(OctreeScriptAPI, GetDrawablesInEveryVolumeGivesCastableHandles)
{
    // Names casts each handle to StaticModel and to Light, where a failed cast reads null, and
    // sorts the names so octree order does not matter. Expected matches: the point (0, 0, 3) lies
    // only in Box1. The box z 2..7 covers Box1 (2.5..3.5) and Box2 (5.5..6.5). The frustum from z
    // = -2 with far 4 ends at z = 2, reaching only Box0. The sphere spanning z 3.3..5.7 touches
    // Box1 and Box2.
    const RunResult run = Run(std::string(BOX_MODEL_SCRIPT) + BOX_ROW + R"(
String Names(Array<Drawable@>@ found)
{
    Array<String> names;
    for (uint i = 0; i < found.length; ++i)
    {
        StaticModel@ model = found[i];
        Light@ light = found[i];
        names.Push((model !is null ? "model " : light !is null ? "light " : "other ") + found[i].node.name);
    }
    names.Sort();
    String text;
    for (uint i = 0; i < names.length; ++i)
        text += names[i] + ";";
    return text;
}

void main()
{
    Scene@ scene = BuildRow();
    Octree@ octree = scene.GetComponent("Octree");
    Report(Names(octree.GetDrawables(Vector3(0, 0, 3), DRAWABLE_GEOMETRY)));
    Report(Names(octree.GetDrawables(BoundingBox(Vector3(-1, -1, 2), Vector3(1, 1, 7)), DRAWABLE_GEOMETRY)));
    Frustum frustum;
    frustum.Define(30, 1, 1, 0.1f, 4, Matrix3x4(Vector3(0, 0, -2), Quaternion(), 1));
    Report(Names(octree.GetDrawables(frustum, DRAWABLE_GEOMETRY)));
    Report(Names(octree.GetDrawables(Sphere(Vector3(0, 0, 4.5f), 1.2f), DRAWABLE_GEOMETRY)));
    Report(Names(octree.GetDrawables(Sphere(Vector3(0, 0, 0), 1000), DRAWABLE_LIGHT)));
    Report(Names(octree.GetDrawables(Sphere(Vector3(0, 0, 0), 1000))));

    // View masks filter.
    Drawable@ middle = scene.GetChild("Box1").GetComponent("StaticModel");
    middle.viewMask = 2;
    Report(Names(octree.GetDrawables(BoundingBox(-100, 100), DRAWABLE_GEOMETRY, 1)));
    Report(Names(octree.GetDrawables(BoundingBox(-100, 100), DRAWABLE_GEOMETRY, 2)));
    Report(octree.Raycast(Ray(Vector3(0, 0, -5), Vector3(0, 0, 1)), RAY_TRIANGLE, M_INFINITY, DRAWABLE_ANY, 1).length);
}
)");
    EXPECT_RUN(run);
    // After Box1 gets viewMask 2, mask 1 skips it but mask 2 still finds all three, so the other
    // boxes' default masks include bit 2. The raycast with mask 1 then hits only 2 boxes.
    EXPECT_EQ(run.reports_,
        Split(
            "model Box1;|model Box1;model Box2;|model Box0;|model Box1;model Box2;|light Light;|"
            "light Light;model Box0;model Box1;model Box2;|model Box0;model Box2;|model Box0;model Box1;model Box2;|2"));
}

TEST_F(OctreeScriptAPI, ResultsOfDestroyedDrawablesReadNull)
{
    // Query results keep no ownership. Once a node or its drawable component is destroyed, the
    // drawable and node getters read null. A result whose component alone was removed still reads
    // its node. Releasing the last scene handle nulls the remaining result too.
    const RunResult run = Run(std::string(BOX_MODEL_SCRIPT) + BOX_ROW + R"(
void main()
{
    Scene@ scene = BuildRow();
    Octree@ octree = scene.GetComponent("Octree");
    Ray ray(Vector3(0, 0, -5), Vector3(0, 0, 1));
    Array<RayQueryResult>@ hits = octree.Raycast(ray);
    RayQueryResult first = octree.RaycastSingle(ray);
    scene.GetChild("Box0").Remove();
    Report(hits[0].drawable is null);
    Report(hits[0].node is null);
    Report(first.drawable is null);
    Report(hits[1].node.name);
    // The component alone goes too.
    hits[1].node.RemoveComponent("StaticModel");
    Report(hits[1].drawable is null);
    Report(hits[1].node.name);
    @scene = null;
    Report(hits[2].drawable is null && hits[2].node is null);
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("true|true|true|Box1|true|Box1|true"));
}

TEST_F(OctreeScriptAPI, DebugDrawingQueuesLinesForTheFrame)
{
    // TestScene() returns the fixture scene, so these calls land on debug_. The null node, the
    // null skeleton and an empty model's skeleton add nothing, as the counts below confirm.
    const RunResult run = Run(R"(
void main()
{
    DebugRenderer@ debug = TestScene().GetComponent("DebugRenderer");
    Color red(1, 0, 0);
    debug.AddLine(Vector3(0, 0, 0), Vector3(1, 2, 3), red);
    debug.AddTriangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), red, false);
    debug.AddBoundingBox(BoundingBox(-1, 1), red);
    debug.AddSphere(Sphere(Vector3(0, 0, 0), 1), red, false);
    Node@ n = TestScene().CreateChild();
    debug.AddNode(n, 2.0f);
    debug.AddNode(null);
    Frustum frustum;
    frustum.Define(60, 1, 1, 0.1f, 10, Matrix3x4());
    debug.AddFrustum(frustum, red, false);
    debug.AddPolyhedron(Polyhedron(BoundingBox(-1, 1)), red);
    debug.AddSkeleton(null, red);
    Model@ model = Model();
    debug.AddSkeleton(model.skeleton, red);
    Report("drawn");
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("drawn"));
    // 1 line, 12 box edges, 3 node axes and 24 polyhedron edges tested; 128 sphere lines and 12 frustum edges on top.
    ASSERT_EQ(debug_->GetLines().Size(), 1u + 12u + 3u + 24u);
    EXPECT_EQ(debug_->GetNoDepthLines().Size(), 128u + 12u);
    EXPECT_EQ(debug_->GetLines()[0].end_, Vector3(1, 2, 3));
    // Index 13 is the first entry after the line (0) and the twelve box edges (1 to 12): the
    // node's x axis at the origin, scaled by 2.
    EXPECT_EQ(debug_->GetLines()[13].end_, Vector3(2, 0, 0));
    ASSERT_EQ(debug_->GetNoDepthTriangles().Size(), 1u);
    EXPECT_EQ(debug_->GetNoDepthTriangles()[0].vertex2_, Vector3(1, 0, 0));
    // Triangle colours are stored packed, so the comparison uses Color.ToUInt.
    EXPECT_EQ(debug_->GetNoDepthTriangles()[0].color_, Color(1, 0, 0).ToUInt());
}
