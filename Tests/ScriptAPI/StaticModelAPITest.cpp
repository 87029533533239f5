// The script class of the static model over a script-written box model.
#include "GraphicsContentAPITestSupport.h"

using namespace Morvek;
using MorvekTest::BOX_MODEL_SCRIPT;
using MorvekTest::GraphicsContentScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

using StaticModelScriptAPI = GraphicsContentScriptFixture;

// Pairs a registered type name with one method declaration, written exactly as GetMethodByDecl
// must match it.
struct Declaration
{
    const char* type_;
    const char* declaration_;
};

// set_occlusionLodLevel is declared const, which is why the tests can set occlusionLodLevel
// through a const handle.
const Declaration METHODS[] = {
    {"StaticModel", "void ApplyMaterialList(const String&in fileName = String())"},
    {"StaticModel", "bool IsInside(const Vector3&in) const"},
    {"StaticModel", "bool IsInsideLocal(const Vector3&in) const"},
    {"StaticModel", "void set_model(Model@+)"},
    {"StaticModel", "Model@+ get_model() const"},
    {"StaticModel", "void set_material(Material@+)"},
    {"StaticModel", "bool set_materials(uint, Material@+)"},
    {"StaticModel", "Material@+ get_materials(uint) const"},
    {"StaticModel", "uint get_numGeometries() const"},
    {"StaticModel", "void set_occlusionLodLevel(uint) const"},
    {"StaticModel", "uint get_occlusionLodLevel() const"},
    {"StaticModel", "const BoundingBox& get_worldBoundingBox()"},
    {"StaticModel", "void set_viewMask(uint)"},
    {"StaticModel", "Node@+ get_node() const"},
};

}

namespace MorvekTest
{
// Being inline, this namespace lets other tests name the string as
// MorvekTest::STATIC_MODEL_DECLARATIONS.
inline namespace ScriptAPISupport
{

// Defines one script function that touches each StaticModel member once. It needs BOX_MODEL_SCRIPT
// in front of it for LoadBox. It declares no main of its own, so it can be joined with the other
// groups' declaration strings in one module.
const char* const STATIC_MODEL_DECLARATIONS = R"(
void TouchStaticModelDeclarations()
{
    Scene@ scene = Scene();
    scene.CreateComponent("Octree");
    StaticModel@ model = scene.CreateChild("Box").CreateComponent("StaticModel");
    @model.model = LoadBox(0.5f);
    Model@ m = model.model;
    @model.material = Material();
    bool b = model.set_materials(0, Material());
    Material@ material = model.materials[0];
    @model.materials[0] = material;
    uint n = model.numGeometries;
    model.occlusionLodLevel = 1;
    n = model.occlusionLodLevel;
    b = model.IsInside(Vector3(0, 0, 0));
    b = model.IsInsideLocal(Vector3(0, 0, 0));
    model.ApplyMaterialList();
    model.ApplyMaterialList("Materials/List.txt");
    Drawable@ drawable = model;
    @model = drawable;
}
)";

}
}

TEST_F(StaticModelScriptAPI, RegistersEveryDeclarationWithoutError)
{
    // An empty message means the engine accepted every declaration of the area.
    EXPECT_EQ(registrationMessage_, "");
    asIScriptEngine* engine = Engine();
    for (const Declaration& method : METHODS)
    {
        asITypeInfo* type = engine->GetTypeInfoByName(method.type_);
        // A missing type stops the test, since GetMethodByDecl cannot be called on null.
        ASSERT_NE(type, nullptr) << method.type_;
        EXPECT_NE(type->GetMethodByDecl(method.declaration_), nullptr) << method.type_ << " " << method.declaration_;
    }
    // BOX_MODEL_SCRIPT must come first so that LoadBox is declared for the touched members.
    const RunResult run = Run(std::string(BOX_MODEL_SCRIPT) + MorvekTest::STATIC_MODEL_DECLARATIONS +
        "void main() { TouchStaticModelDeclarations(); Report(\"done\"); }");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("done"));
}

TEST_F(StaticModelScriptAPI, MaterialIsWriteOnlyAndThereIsNoZone)
{
    const char* const refused[] = {
        "void main() { StaticModel@ m; Material@ x = m.material; }",
        "void main() { StaticModel@ m; Zone@ z = m.zone; }",
        "void main() { StaticModel@ m; Material@ x = m.get_material(); }",
        "void main() { StaticModel@ m = StaticModel(); }",
    };
    for (const char* code : refused)
        EXPECT_FALSE(Compiles(code)) << code;
    // Reading through the indexed materials property still compiles; only the single material
    // property is write-only.
    EXPECT_TRUE(Compiles("void main() { StaticModel@ m; Material@ x = m.materials[0]; }")) << Messages();
}

TEST_F(StaticModelScriptAPI, MaterialsByGeometryAndInsideTests)
{
    // The list file holds one path to the material written just before it. ApplyMaterialList then
    // loads that material into geometry 0, and its name reads back as that path.
    temp_.WriteFile("Materials/Red.xml", "<material/>");
    temp_.WriteFile("Materials/List.txt", "Materials/Red.xml\n");
    // Before a model is set there are no geometries and materials[0] is null. The box gives one
    // geometry, so set_materials(1, red) fails while set_materials(0, null) succeeds. Node x is 10
    // and scale 2, so the 0.5 box spans world x 9 to 11. Then 10.9 is inside and 11.1 is not,
    // local 0.4 is inside and 0.6 is not, and max.x reads 11.
    const RunResult run = Run(std::string(BOX_MODEL_SCRIPT) + R"(
void main()
{
    Scene@ scene = Scene();
    scene.CreateComponent("Octree");
    Node@ node = scene.CreateChild("Box");
    node.position = Vector3(10, 0, 0);
    node.scale = Vector3(2, 2, 2);
    StaticModel@ model = node.CreateComponent("StaticModel");
    Report(model.numGeometries);
    Report(model.materials[0] is null);
    @model.model = LoadBox(0.5f);
    Report(model.numGeometries);
    Report(model.model.name);
    Material@ red = Material("Red");
    @model.material = red;
    Report(model.materials[0] is red);
    Report(model.materials[1] is null);
    Report(model.materials[0xffffffff] is null);
    Report(model.set_materials(1, red));
    Report(model.set_materials(0, null));
    Report(model.materials[0] is null);
    model.ApplyMaterialList("Materials/List.txt");
    Report(model.materials[0].name);

    Report(model.IsInside(Vector3(10.9f, 0, 0)));
    Report(model.IsInside(Vector3(11.1f, 0, 0)));
    Report(model.IsInsideLocal(Vector3(0.4f, 0, 0)));
    Report(model.IsInsideLocal(Vector3(0.6f, 0, 0)));
    Report(model.worldBoundingBox.max.x);

    const StaticModel@ constant = model;
    constant.occlusionLodLevel = 0;
    Report(model.occlusionLodLevel);
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_,
        Split("0|true|1|Box|true|true|true|false|true|true|Materials/Red.xml|true|false|true|false|11|0"));
}

TEST_F(StaticModelScriptAPI, EveryDeclarationOfTheGroupsBuildsInOneModule)
{
    // Joining the material, octree and static model declaration strings in one module checks that
    // they clash in no name and that all of them still compile together.
    const RunResult run = Run(std::string(BOX_MODEL_SCRIPT) + MorvekTest::MATERIAL_DECLARATIONS +
        MorvekTest::OCTREE_DECLARATIONS + MorvekTest::STATIC_MODEL_DECLARATIONS + R"(
void main()
{
    TouchMaterialDeclarations();
    TouchOctreeDeclarations();
    TouchStaticModelDeclarations();
    Report("done");
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("done"));
}
