/*
 * Exercises the scene graph's script bindings: registered methods and constants, building and
 * rearranging hierarchies, finding components by type name, handle casts along the class chain,
 * transforms in each space, attributes, variables, enabled state, cloning, lookup by script class,
 * the default scene and serialization through base handles. Most tests run a body wrapped by
 * Program and compare its Report values, in order, with a '|'-separated list. Some scripts end on
 * a deliberate out-of-bounds index, so those tests check the compiled flag, the exception text and
 * the earlier reports. Others build a module in C++ to pass native objects in and inspect them
 * afterwards.
 */
#include "SceneAPITestSupport.h"

#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

using namespace Morvek;
using MorvekTest::Mover;
using MorvekTest::RunResult;
using MorvekTest::SceneScriptFixture;
using MorvekTest::Split;

namespace
{

using SceneScriptAPI = SceneScriptFixture;

// Comparisons with a tolerance, for results of rotations.
const char* const NEAR_FUNCTIONS = R"(
bool Near(float a, float b) { return Abs(a - b) < 0.0001f; }
bool Near(const Vector3&in a, const Vector3&in b) { return (a - b).length < 0.0001f; }
)";

// Each body becomes the body of main, with both Near overloads in front, one for floats and one
// for Vector3, each with a tolerance of 0.0001.
std::string Program(const std::string& body)
{
    return std::string(NEAR_FUNCTIONS) + "void main()\n{\n" + body + "\n}\n";
}

}

TEST_F(SceneScriptAPI, RegistersTheAreaWithoutError)
{
    asIScriptEngine* engine = Engine();
    // Pairs of type name and method declaration; GetMethodByDecl must find the exact signature,
    // const qualifiers and @+ handles included.
    struct Declaration
    {
        const char* type_;
        const char* declaration_;
    };
    const Declaration present[] = {
        {"Serializable", "bool Load(File@+, bool)"},
        {"Serializable", "const AttributeInfo& get_attributeInfos(uint) const"},
        {"Serializable", "bool set_attributes(uint, const Variant&in) const"},
        {"Animatable", "void SetAttributeAnimation(const String&in, ValueAnimation@+, WrapMode, float)"},
        {"Component", "Node@+ get_node() const"},
        {"Component", "uint get_id()"},
        {"Node", "VariantMap& get_vars()"},
        {"Node", "Node@+ Clone(CreateMode)"},
        {"Node", "Scene@+ get_scene() const"},
        {"Node", "bool LookAt(const Vector3&in, const Vector3&in, TransformSpace)"},
        {"Node", "void AddChild(Node@+, uint)"},
        {"Node", "Array<Node@>@ GetChildrenWithScript(const String&in, bool) const"},
        {"Node", "Vector3 get_worldPosition()"},
        {"Node", "const Matrix3x4& get_worldTransform() const"},
        {"Scene", "void UnregisterAllVars(const String&in)"},
        {"Scene", "Array<PackageFile@>@ get_requiredPackageFiles() const"},
        {"Scene", "VariantMap& get_vars()"},
        {"Scene", "Component@+ GetComponent(uint)"},
        {"Scene", "Component@+ GetComponent(const String&in) const"},
        {"ValueAnimation", "void SetEventFrame(float, const String&in, const VariantMap&in)"},
        {"ValueAnimation", "void SetKeyFrame(float, const Variant&in)"},
        {"ObjectAnimation", "float get_speeds(const String&in) const"},
        {"Mover", "Node@+ get_node() const"},
        {"Mover", "void SetAttributeAnimationSpeed(const String&in, float)"},
    };
    // A missing type stops the test here, since the method lookup below would otherwise go through
    // a null pointer.
    for (const Declaration& method : present)
    {
        asITypeInfo* type = engine->GetTypeInfoByName(method.type_);
        ASSERT_NE(type, nullptr) << method.type_;
        EXPECT_NE(type->GetMethodByDecl(method.declaration_), nullptr) << method.type_ << " " << method.declaration_;
    }
    // The members registered on Node alone.
    asITypeInfo* scene = engine->GetTypeInfoByName("Scene");
    for (const char* declaration : {"void SetDeepEnabled(bool)", "Node@+ Clone(CreateMode)", "bool get_enabled() const",
             "bool get_enabledSelf() const"})
        EXPECT_EQ(scene->GetMethodByDecl(declaration), nullptr) << declaration;
    // node and scene are global accessors, next to the object category queries.
    for (const char* declaration : {"Node@+ get_node()", "Scene@+ get_scene()", "Array<String>@ GetObjectCategories()",
             "Array<String>@ GetObjectsByCategory(const String&in)"})
        EXPECT_NE(engine->GetGlobalFunctionByDecl(declaration), nullptr) << declaration;

    const RunResult run = Run(Program(R"(
    Report(AM_FILE); Report(AM_NET); Report(AM_DEFAULT); Report(AM_LATESTDATA); Report(AM_NOEDIT);
    Report(AM_NODEID); Report(AM_COMPONENTID); Report(AM_NODEIDVECTOR);
    Report(FIRST_REPLICATED_ID); Report(LAST_REPLICATED_ID); Report(FIRST_LOCAL_ID); Report(LAST_LOCAL_ID);
    Report(int(TS_WORLD)); Report(int(LOCAL)); Report(int(WM_CLAMP)); Report(int(IM_SPLINE));
    Report(int(LOAD_SCENE_AND_RESOURCES));
    // Outside a script object on a node there is neither node nor scene.
    Report(node is null); Report(scene is null);
)"));
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // AM_DEFAULT is 3, the sum of AM_FILE and AM_NET; the other AM_ values are single bits up to
    // 64. Replicated IDs run from 1 to 16777215 and local IDs from 16777216 to 4294967295. Enum
    // values are cast to int so they print as numbers. The last two trues show that node and scene
    // are null.
    EXPECT_EQ(run.reports_, Split("1|2|3|4|8|16|32|64|1|16777215|16777216|4294967295|2|1|2|1|2|true|true"));
}

TEST_F(SceneScriptAPI, BuildsWalksAndChangesTheGraph)
{
    // Trace: A reports ID 2 and the LOCAL node B a local ID. The scene has 2 direct children and 4
    // nodes in all, listed A A1 A2 B, with A's children right after A. After the moves A keeps one
    // child, A1 is B's first child and A2 its second, and First goes in at index 0. Removing A
    // leaves one child in the scene. Removing A2 leaves B with First and A1; after
    // RemoveAllChildren the scene holds only B.
    const RunResult run = Run(Program(R"(
    Scene@ scene = Scene("World");
    Report(scene.name);
    Node@ a = scene.CreateChild("A");
    Node@ b = scene.CreateChild("B", LOCAL);
    Node@ a1 = a.CreateChild("A1");
    Node@ a2 = a.CreateChild("A2");
    Report(a.id);
    Report(b.id >= FIRST_LOCAL_ID);
    Report(scene.numChildren);
    Report(scene.numAllChildren);
    Array<Node@>@ all = scene.GetChildren(true);
    String names;
    for (uint i = 0; i < all.length; ++i)
        names += all[i].name + " ";
    Report(names);
    Report(scene.GetChildren().length);
    Report(scene.children[1].name);
    Report(scene.GetChild("A2", true) is a2);
    Report(scene.GetChild("A2") is null);
    Report(a2.parent is a);
    Report(scene.GetNode(a2.id) is a2);
    Report(a2.scene is scene);

    // A child moved without an index goes last.
    b.AddChild(a1);
    Report(a.numChildren);
    Report(b.children[0] is a1);
    @a2.parent = b;
    Report(b.children[1] is a2);
    b.AddChild(scene.CreateChild("First"), 0);
    Report(b.children[0].name);

    // A detached node lives on in the script's handle, outside the scene.
    a.Remove();
    Report(scene.numChildren);
    Report(a.parent is null);
    Report(a.scene is null);
    b.RemoveChild(a2);
    Report(b.numChildren);
    b.RemoveAllChildren();
    Report(scene.numAllChildren);

    // The last index is the last child; one more is out of bounds.
    Report(scene.children[scene.numChildren - 1] is b);
    Node@ none = scene.children[scene.numChildren];
    Report("not reached");
)"));
    // The script compiles and then fails on purpose, so EXPECT is used instead of ASSERT; that way
    // the exception and the reports made before it are checked too.
    EXPECT_TRUE(run.compiled_) << MorvekTest::Join(run.messages_);
    EXPECT_EQ(run.exception_, "Index out of bounds");
    // 'not reached' must be absent from the list, because the out-of-bounds index on the children
    // array stops main before it.
    EXPECT_EQ(run.reports_,
        Split("World|2|true|2|4|A A1 A2 B |2|B|true|true|true|true|true|1|true|true|First|1|true|"
              "true|2|1|true"));
}

TEST_F(SceneScriptAPI, CreatesAndFindsComponentsByTypeName)
{
    // Trace: unknown type names give null from both CreateComponent and GetOrCreateComponent, and
    // GetOrCreate returns the existing Mover. GetComponents finds 2 Movers with recursion and 1
    // without, and both of N's components when no type is given. GetChildrenWithComponent counts N
    // and C with recursion and N alone without. Disabling N leaves c.enabled true but
    // enabledEffective false. C ends up with three components, two of them created LOCAL;
    // RemoveComponents(false, true) leaves 1 of them and RemoveAllComponents leaves none.
    const RunResult run = Run(Program(R"(
    Scene@ scene = Scene();
    Node@ n = scene.CreateChild("N");
    Component@ c = n.CreateComponent("Mover");
    Report(c.typeName);
    Report(c.node is n);
    // Type names are hashed, so their letter case does not matter.
    Component@ marker = n.CreateComponent("marker");
    Report(marker.typeName);
    Report(n.CreateComponent("NoSuchType") is null);
    Report(n.GetOrCreateComponent("Mover") is c);
    Report(n.GetOrCreateComponent("NoSuchType") is null);
    Report(n.numComponents);
    Report(n.HasComponent("MARKER"));
    Report(n.HasComponent("NoSuchType"));
    Report(n.GetComponent("Marker") is marker);
    Report(n.GetComponent("NoSuchType") is null);
    Report(n.components[0] is c);
    Node@ child = n.CreateChild("C");
    Component@ local = child.CreateComponent("Mover", LOCAL);
    Report(local.id >= FIRST_LOCAL_ID);
    Report(scene.GetComponent(local.id) is local);
    Report(n.GetComponents("Mover", true).length);
    Report(n.GetComponents("Mover").length);
    Report(n.GetComponents().length);
    Report(n.GetComponents("NoSuchType", true).length);
    Report(scene.GetChildrenWithComponent("mover", true).length);
    Report(scene.GetChildrenWithComponent("Mover").length);
    Component@ copy = child.CloneComponent(c);
    Report(copy.typeName);
    Report(copy.node is child);
    Report(child.CloneComponent(c, LOCAL, 0).id >= FIRST_LOCAL_ID);

    // Enabled state of the component and through its node.
    c.enabled = false;
    Report(c.enabled);
    c.enabled = true;
    n.enabled = false;
    Report(c.enabled);
    Report(c.enabledEffective);
    n.enabled = true;

    n.RemoveComponent("marker");
    n.RemoveComponent("NoSuchType");
    Report(n.numComponents);
    Report(marker.node is null);
    c.Remove();
    Report(n.numComponents);
    child.RemoveComponents(false, true);
    Report(child.numComponents);
    child.RemoveAllComponents();
    Report(child.numComponents);
    Component@ none = n.components[0];
    Report("not reached");
)"));
    EXPECT_TRUE(run.compiled_) << MorvekTest::Join(run.messages_);
    // Index 0 fails because every component of N has been removed by that point.
    EXPECT_EQ(run.exception_, "Index out of bounds");
    EXPECT_EQ(run.reports_,
        Split("Mover|true|Marker|true|true|true|2|true|false|true|true|true|true|true|2|1|2|0|2|1|"
              "Mover|true|true|false|true|false|1|true|0|1|0"));
}

TEST_F(SceneScriptAPI, ConvertsHandlesAlongTheClassChain)
{
    // typeName reports the object's class, so the Serializable handle gives Scene and the Object
    // handle gives Mover. Down-casts to the wrong class and from a null handle give null instead
    // of an exception, which is why the run must finish.
    const RunResult run = Run(Program(R"(
    Scene@ scene = Scene();
    // Up-casts need no cast expression.
    Node@ asNode = scene;
    Animatable@ animatable = scene;
    Serializable@ serializable = scene;
    Object@ object = scene;
    RefCounted@ counted = scene;
    Report(serializable.typeName);
    // Down-casts test the object's class.
    Scene@ back = asNode;
    Report(back is scene);
    Scene@ fromCounted = counted;
    Report(fromCounted is scene);
    Node@ plain = scene.CreateChild("Plain");
    Scene@ notScene = plain;
    Report(notScene is null);
    Component@ c = plain.CreateComponent("Mover");
    Mover@ mover = c;
    Report(mover !is null);
    mover.speed = 3.5f;
    Report(mover.node is plain);
    Component@ marker = plain.CreateComponent("Marker");
    Mover@ wrong = marker;
    Report(wrong is null);
    Serializable@ s = c;
    Mover@ again = s;
    Report(again is mover);
    Object@ o = mover;
    Report(o.typeName);
    Animatable@ a = marker;
    Component@ fromAnimatable = a;
    Report(fromAnimatable is marker);
    Node@ nodeFromComponent = cast<Node>(s);
    Report(nodeFromComponent is null);
    Component@ nothing;
    Mover@ fromNull = nothing;
    Report(fromNull is null);
)"));
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    EXPECT_EQ(run.reports_, Split("Scene|true|true|true|true|true|true|true|Mover|true|true|true"));
}

TEST_F(SceneScriptAPI, SetsTransformsInEverySpace)
{
    // Trace: the parent sits at 10 0 0, yawed 90 and scaled 2, so local 1 0 0 scales to 2 0 0 and
    // rotates to 0 0 -2, giving world 10 0 -2; world 10 4 0 maps back to local 0 2 0. Local and
    // parent moves of 1 in x both add 1 to x, since the child is unrotated. A world move of 2 in x
    // undoes the yaw and the scale and adds 1 to z. A Vector4 with w 0 leaves out the translation,
    // giving 0 0 -2.
    const RunResult run = Run(Program(R"(
    Scene@ scene = Scene();
    Node@ parent = scene.CreateChild("P");
    parent.SetTransform(Vector3(10, 0, 0), Quaternion(0, 90, 0), 2.0f);
    Node@ child = parent.CreateChild("C");
    child.position = Vector3(1, 0, 0);
    Report(Near(child.worldPosition, Vector3(10, 0, -2)));
    child.worldPosition = Vector3(10, 4, 0);
    Report(Near(child.position, Vector3(0, 2, 0)));
    child.Translate(Vector3(1, 0, 0));
    Report(Near(child.position, Vector3(1, 2, 0)));
    child.Translate(Vector3(1, 0, 0), TS_PARENT);
    Report(Near(child.position, Vector3(2, 2, 0)));
    child.Translate(Vector3(2, 0, 0), TS_WORLD);
    Report(Near(child.position, Vector3(2, 2, 1)));
    Report(Near(parent.LocalToWorld(Vector3(1, 0, 0)), Vector3(10, 0, -2)));
    Report(Near(parent.LocalToWorld(Vector4(1, 0, 0, 0)), Vector3(0, 0, -2)));
    Report(Near(parent.WorldToLocal(Vector3(10, 0, -2)), Vector3(1, 0, 0)));
    Report(Near(parent.worldTransform.Translation(), Vector3(10, 0, 0)));
    Report(Near(parent.transform.Scale(), Vector3(2, 2, 2)));
    Report(Near(child.worldScale, Vector3(2, 2, 2)));

    // Rotations: local, and world through the rotated parent.
    child.Yaw(90);
    Report(Near(child.direction, Vector3(1, 0, 0)));
    Report(Near(child.worldDirection, Vector3(0, 0, -1)));
    child.rotation = Quaternion();
    child.Yaw(90, TS_WORLD);
    Report(Near(child.worldDirection, Vector3(0, 0, -1)));
    Report(Near(child.direction, Vector3(1, 0, 0)));
    child.worldRotation = Quaternion();
    Report(Near(child.worldDirection, Vector3(0, 0, 1)));
    Report(Near(child.worldUp, Vector3(0, 1, 0)));
    Report(Near(child.worldRight, Vector3(1, 0, 0)));
    child.worldDirection = Vector3(1, 0, 0);
    Report(Near(child.worldDirection, Vector3(1, 0, 0)));
    child.worldScale = Vector3(1, 1, 1);
    Report(Near(child.scale, Vector3(0.5f, 0.5f, 0.5f)));

    // Pitch, roll and the 2D forms on a node of its own.
    Node@ n = scene.CreateChild();
    n.Pitch(90);
    Report(Near(n.up, Vector3(0, 0, 1)));
    n.rotation = Quaternion();
    n.Roll(30);
    Node@ m = scene.CreateChild();
    m.Rotate2D(30);
    Report(n.rotation == m.rotation);
    Report(Near(n.rotation2D, 30));
    n.Rotate(Quaternion(0, 0, 15), TS_PARENT);
    Report(Near(n.rotation2D, 45));
    n.position2D = Vector2(3, 4);
    Report(n.position.ToString());
    n.scale2D = Vector2(2, 3);
    Report(n.scale.ToString());
    n.SetScale(4);
    Report(n.scale2D.ToString());
    n.Scale(0.5f);
    n.Scale(Vector3(1, 2, 1));
    n.Scale2D(Vector2(2, 1));
    Report(n.scale.ToString());
    n.SetScale2D(1, 1);
    n.SetPosition2D(1, 1);
    n.Translate2D(Vector2(1, 2), TS_PARENT);
    Report(n.position2D.ToString());
    n.SetTransform2D(Vector2(5, 5), 90, 2);
    Report(Near(n.LocalToWorld2D(Vector2(1, 0)).x, 5));
    Report(Near(n.LocalToWorld2D(Vector2(1, 0)).y, 7));
    Report(Near(n.WorldToLocal2D(Vector2(5, 7)).x, 1));
    n.SetWorldTransform2D(Vector2(1, 2), 0, Vector2(3, 3));
    Report(n.worldPosition2D.ToString());
    Report(n.worldScale2D.ToString());
    n.worldRotation2D = 10;
    Report(Near(n.worldRotation2D, 10));
    n.RotateAround2D(Vector2(0, 0), 90, TS_WORLD);
    Report(Near(n.worldPosition, Vector3(-2, 1, 0)));
    n.SetWorldTransform(Vector3(0, 0, 0), Quaternion(), 1.0f);
    n.RotateAround(Vector3(1, 0, 0), Quaternion(0, 180, 0), TS_WORLD);
    Report(Near(n.worldPosition, Vector3(2, 0, 0)));

    // Looking at a point; at the node itself there is no direction.
    Node@ eye = scene.CreateChild();
    Report(eye.LookAt(Vector3(0, 0, 5)));
    Report(Near(eye.worldDirection, Vector3(0, 0, 1)));
    Report(eye.LookAt(Vector3(0, 0, 0)));
    eye.position = Vector3(0, 0, 0);
    eye.direction = Vector3(-1, 0, 0);
    Report(Near(eye.right, Vector3(0, 0, 1)));
)"));
    // Rotations: a local yaw of 90 turns forward to 1 0 0 locally and to 0 0 -1 in the world
    // through the yawed parent, and a world yaw of 90 gives the same. A world scale of 1 under a
    // parent scale of 2 is stored as 0.5. Pitch 90 turns up to 0 0 1. Roll(30) matches
    // Rotate2D(30), and a parent-space roll of 15 brings rotation2D to 45. LookAt from the origin
    // to 0 0 5 faces 0 0 1, while looking at its own position returns false. Facing -1 0 0 puts
    // right at 0 0 1.
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // 2D trace: position2D 3 4 keeps z at 0 and scale2D 2 3 keeps z at 1, and SetScale(4) reads
    // back as 4 4. Scaling by 0.5, then by 1 2 1, then by 2 1 gives 4 4 2. Position 1 1 moved by 1
    // 2 gives 2 3. At 5 5, turned 90 and scaled 2, local 1 0 maps to 5 7. Rotating world 1 2 by 90
    // about the origin gives -2 1 0, and a yaw of 180 about 1 0 0 carries the origin to 2 0 0.
    EXPECT_EQ(run.reports_,
        Split(
            "true|true|true|true|true|true|true|true|true|true|true|true|true|true|true|true|true|true|true|true|"
            "true|true|true|true|3 4 0|2 3 1|4 4|4 4 2|2 3|true|true|true|1 2|3 3|true|true|true|true|true|false|true"));
}

TEST_F(SceneScriptAPI, ReadsAndWritesAttributesAndVariables)
{
    // Trace: the node reports its name. Position accepts a Vector3 but refuses a string, and
    // unknown names fail on write and read as empty. Mover has three attributes, with Speed at
    // index 1 and a default of 1. Writing 2.5 through attributes[1] reads back through
    // GetAttribute. ResetToDefault restores speed 1 and an empty label. attributes[99] reads as an
    // empty Variant, whereas attributeInfos past the end throws at the end of the script.
    const RunResult run = Run(Program(R"(
    Scene@ scene = Scene();
    Node@ n = scene.CreateChild("Hero");
    Report(n.GetAttribute("Name").GetString());
    Report(n.SetAttribute("Position", Variant(Vector3(1, 2, 3))));
    Report(n.position.ToString());
    Report(n.SetAttribute("Position", Variant("wrong type")));
    Report(n.SetAttribute("No Such Attribute", Variant(1)));
    Report(n.GetAttribute("No Such Attribute").empty);

    Component@ c = n.CreateComponent("Mover");
    Report(c.numAttributes);
    String names;
    for (uint i = 0; i < c.numAttributes; ++i)
        names += c.attributeInfos[i].name + ",";
    Report(names);
    Report(c.attributeInfos[1].mode == AM_DEFAULT);
    Report(c.attributes[1].GetFloat());
    c.attributes[1] = Variant(2.5f);
    Report(c.GetAttribute("Speed").GetFloat());
    Report(c.SetAttribute("Label", Variant("fast")));
    Report(c.attributeDefaults[1].GetFloat());
    Report(c.GetAttributeDefault("Label").GetString().length);
    c.ResetToDefault();
    Report(c.GetAttribute("Speed").GetFloat());
    Report(c.GetAttribute("Label").GetString().length);
    Report(c.attributes[99].empty);

    // Variables written through the property land in the node's own map.
    n.vars["score"] = 42;
    n.vars[StringHash("level")] = "cave";
    Report(n.vars["score"].GetInt());
    Report(n.vars.Contains("level"));
    Report(n.temporary);
    n.temporary = true;
    Report(n.temporary);
    // One past the last attribute description is out of bounds.
    AttributeInfo info = c.attributeInfos[c.numAttributes];
    Report("not reached");
)"));
    EXPECT_TRUE(run.compiled_) << MorvekTest::Join(run.messages_);
    // The exception comes from attributeInfos at index numAttributes, which is 3, unlike the
    // attributes[99] read earlier.
    EXPECT_EQ(run.exception_, "Index out of bounds");
    EXPECT_EQ(run.reports_,
        Split("Hero|true|1 2 3|false|false|true|3|Is Enabled,Speed,Label,|true|1|2.5|true|1|0|1|0|"
              "true|42|true|false|true"));
}

TEST_F(SceneScriptAPI, VariablesAreTheNodesOwn)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild("Target");
    // The script adds 1 to this value, so reading 8 back from C++ shows that writes through vars
    // reach the node's own map.
    node->SetVar("before", 7);
    asIScriptModule* module = Engine()->GetModule("Vars", asGM_ALWAYS_CREATE);
    const std::string code =
        "void Change(Node@ n) { n.vars[\"added\"] = 3; n.vars[\"before\"] = n.vars[\"before\"].GetInt() + 1; }";
    module->AddScriptSection("vars", code.c_str(), code.size());
    ASSERT_GE(module->Build(), 0);
    asIScriptContext* context = Engine()->CreateContext();
    context->Prepare(module->GetFunctionByDecl("void Change(Node@)"));
    // The node is passed as a handle argument, and Refs() must be back at 1 once the context is
    // released and the module discarded.
    context->SetArgObject(0, node);
    EXPECT_EQ(context->Execute(), asEXECUTION_FINISHED);
    context->Release();
    module->Discard();
    EXPECT_EQ(node->GetVar("added").GetInt(), 3);
    EXPECT_EQ(node->GetVar("before").GetInt(), 8);
    // The script's handles are gone.
    EXPECT_EQ(node->Refs(), 1);
}

TEST_F(SceneScriptAPI, NodeFactoriesAndEnabledState)
{
    // Trace: a free node has an empty name, ID 0 and no scene. SetDeepEnabled(false) disables the
    // child in effect but keeps its own flag, and ResetDeepEnabled restores it.
    // SetEnabledRecursive(false) clears the child's own flag, so enabling the player afterwards
    // leaves the child disabled. The clone is a new node under the scene, named Original, at 1 0
    // 0, with Leaf and its Mover.
    const RunResult run = Run(Program(R"(
    Node@ unnamed = Node();
    Report(unnamed.name.length);
    Report(unnamed.id);
    Report(unnamed.scene is null);
    Node@ player = Node("Player");
    Report(player.name);
    Node@ child = player.CreateChild("Child");
    player.SetDeepEnabled(false);
    Report(child.enabled);
    Report(child.enabledSelf);
    player.ResetDeepEnabled();
    Report(child.enabled);
    player.SetEnabledRecursive(false);
    Report(child.enabledSelf);
    player.enabled = true;
    Report(player.enabled);
    Report(child.enabled);

    // A clone joins the same parent with a copy of the subtree.
    Scene@ scene = Scene();
    Node@ original = scene.CreateChild("Original");
    original.CreateChild("Leaf").CreateComponent("Mover");
    original.position = Vector3(1, 0, 0);
    Node@ copy = original.Clone();
    Report(copy !is original);
    Report(copy.parent is scene);
    Report(copy.name);
    Report(copy.position.ToString());
    Report(copy.GetChild("Leaf").HasComponent("Mover"));
)"));
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    EXPECT_EQ(run.reports_, Split("0|0|true|Player|false|true|true|false|true|false|true|true|Original|1 0 0|true"));
}

TEST_F(SceneScriptAPI, FindsNodesByScriptClass)
{
    // Script classes loaded by file name. Check runs later through ScriptInstance.Execute on the
    // deep node and reports from inside the object.
    temp_.WriteFile("Classes.as", R"(
class Enemy : ScriptObject
{
    void Check()
    {
        // Inside a script object the node and scene are those of its instance.
        Report(node is self.node);
        Report(scene is node.scene);
    }
}
class Ally : ScriptObject {}
)");
    // Trace: Enemy holds two script components. Without a class filter, the nodes with scripts are
    // Enemy and Ally, plus Deep with recursion. Filtering by Enemy counts Enemy twice, once per
    // component, and adds Deep with recursion; lower-case enemy matches nothing. The two trues
    // printed inside Check come before Execute's own true.
    const RunResult run = Run(Program(R"s(
    const String file = "Classes.as";
    Scene@ scene = Scene();
    Node@ enemy = scene.CreateChild("Enemy");
    enemy.CreateScriptObject(file, "Enemy");
    enemy.CreateScriptObject(file, "Enemy");
    Node@ deep = enemy.CreateChild("Deep");
    deep.CreateScriptObject(file, "Enemy");
    Node@ ally = scene.CreateChild("Ally");
    ally.CreateScriptObject(file, "Ally");
    scene.CreateChild("Plain");
    Report(enemy.numComponents);
    Report(scene.GetChildrenWithScript().length);
    Report(scene.GetChildrenWithScript(true).length);
    // Once per matching script component; class names compare with their letter case.
    Report(scene.GetChildrenWithScript("Enemy").length);
    Report(scene.GetChildrenWithScript("Enemy", true).length);
    Report(scene.GetChildrenWithScript("enemy", true).length);
    Report(scene.GetChildrenWithScript("Ally")[0] is ally);
    ScriptInstance@ instance = deep.GetComponent("ScriptInstance");
    Report(instance.Execute("void Check()"));
)s"));
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    EXPECT_EQ(run.reports_, Split("2|2|3|2|3|0|true|true|true|true"));
}

TEST_F(SceneScriptAPI, TheScriptHostsDefaultSceneServesOutsideScriptObjects)
{
    SharedPtr<Scene> scene(new Scene(context_));
    scene->SetName("Default");
    // Outside any script object, the global scene accessor returns this default scene, while node
    // still reads null.
    script_->SetDefaultScene(scene);
    const RunResult run = Run(Program(R"(
    Report(scene.name);
    Report(node is null);
)"));
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    EXPECT_EQ(run.reports_, Split("Default|true"));
}

TEST_F(SceneScriptAPI, SerializesThroughBaseHandles)
{
    temp_.WriteFile("empty.bin", "");
    // Trace: Save writes the Mover record. After the type hash and ID are read from its front, the
    // rest loads into another Mover through a Serializable handle, giving speed 7 and label quick.
    // Null files fail both ways and leave speed at 7. SaveXML writes type Mover on the root
    // element, and LoadXML from it restores the speed and label.
    const RunResult run = Run(Program(R"(
    Scene@ scene = Scene();
    Node@ n = scene.CreateChild("N");
    Mover@ source = n.CreateComponent("Mover");
    source.speed = 7;
    source.SetAttribute("Label", Variant("quick"));
    VectorBuffer buffer;
    Report(source.Save(buffer));
    // The component's own record starts with its type and ID; the attribute record follows.
    buffer.Seek(0);
    Report(buffer.ReadStringHash() == StringHash("Mover"));
    Report(buffer.ReadUInt() == source.id);
    Mover@ target = n.CreateComponent("Mover");
    Serializable@ asSerializable = target;
    Report(asSerializable.Load(buffer));
    Report(target.speed);
    Report(target.GetAttribute("Label").GetString());

    // A null file is a failure that leaves the object as it was.
    File@ none;
    Report(target.Load(none));
    Report(target.Save(none));
    Report(target.speed);

    // The XML form: type and ID of the component, then its attributes.
    XMLFile@ xml = XMLFile();
    XMLElement root = xml.CreateRoot("component");
    Report(source.SaveXML(root));
    Report(root.GetAttribute("type"));
    Mover@ fromXML = n.CreateComponent("Mover");
    Report(fromXML.LoadXML(root));
    Report(fromXML.speed);
    Report(fromXML.GetAttribute("Label").GetString());
)"));
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    EXPECT_EQ(run.reports_, Split("true|true|true|true|7|quick|false|false|7|true|Mover|true|7|quick"));
}
