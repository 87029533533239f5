// The script classes of the static model group, the skybox and the custom geometry with its vertex record.
#include "GraphicsContentAPITestSupport.h"

using namespace Morvek;
using MorvekTest::BOX_MODEL_SCRIPT;
using MorvekTest::GraphicsContentScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

using StaticDrawablesScriptAPI = GraphicsContentScriptFixture;

}

// Geometry 0 gets three vertices from DefineVertex calls; the other Define calls set attributes of
// the current vertex. DefineGeometry(1, LINE_LIST, 2, ...) gives geometry 1 two vertices. So
// numVertices reads 3, 2 and then 0 for index 2, which is past numGeometries. GetVertex returns
// null both for vertex index 3 and for geometry index 2.
TEST_F(StaticDrawablesScriptAPI, CustomGeometryBuiltAndEditedFromScript)
{
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene();
    scene.CreateComponent("Octree");
    CustomGeometry@ geometry = scene.CreateChild("Custom").CreateComponent("CustomGeometry");
    geometry.numGeometries = 2;
    geometry.BeginGeometry(0, TRIANGLE_LIST);
    geometry.DefineVertex(Vector3(0, 0, 0));
    geometry.DefineNormal(Vector3(0, 0, -1));
    geometry.DefineColor(Color(1, 0, 0, 1));
    geometry.DefineTexCoord(Vector2(0, 1));
    geometry.DefineTangent(Vector4(1, 0, 0, 1));
    geometry.DefineVertex(Vector3(1, 0, 0));
    geometry.DefineVertex(Vector3(0, 1, 0));
    geometry.DefineGeometry(1, LINE_LIST, 2, false, false, false, false);
    geometry.Commit();
    Report(geometry.numGeometries);
    Report(geometry.numVertices[0]);
    Report(geometry.numVertices[1]);
    Report(geometry.numVertices[2]);
    Report(geometry.GetVertex(0, 3) is null);
    Report(geometry.GetVertex(2, 0) is null);
    CustomGeometryVertex@ vertex = geometry.GetVertex(0, 0);
    Report(vertex.color);
    Report(vertex.texCoord.y);
    vertex.position = Vector3(0, 0, 5);
    Report(geometry.worldBoundingBox.max.z);
    geometry.Commit();
    Report(geometry.worldBoundingBox.max.z);

    Material@ m = Material();
    @geometry.material = m;
    Report(geometry.materials[1] is m);
    Report(geometry.materials[5] is null);
    Report(geometry.set_materials(5, m));
    geometry.dynamic = true;
    Report(geometry.dynamic);
    Report(geometry.zone is null);
    Drawable@ drawable = geometry;
    Report(cast<CustomGeometry>(drawable) is geometry);
    geometry.Clear();
    Report(geometry.numGeometries);
}
)");
    EXPECT_RUN(run);
    // Moving the vertex to z = 5 leaves worldBoundingBox.max.z at 0 until the second Commit, which
    // raises it to 5. Setting the material fills every geometry, so materials[1] is m. Index 5
    // reads null, and set_materials(5, m) fails. Clear brings numGeometries back to 0.
    EXPECT_EQ(run.reports_, Split("2|3|2|0|true|true|4278190335|1|0|5|true|true|false|true|true|true|0"));
}

// Adding node a twice still counts as one instance node, so the count is 2. Index 2 is past the
// end and reads null.
TEST_F(StaticDrawablesScriptAPI, StaticModelGroupAndSkyboxMembers)
{
    const RunResult run = Run(std::string(BOX_MODEL_SCRIPT) + R"(
void main()
{
    Scene@ scene = Scene();
    scene.CreateComponent("Octree");
    StaticModelGroup@ group = scene.CreateChild("Group").CreateComponent("StaticModelGroup");
    @group.model = LoadBox(0.5f);
    Node@ a = scene.CreateChild("A");
    Node@ b = scene.CreateChild("B");
    group.AddInstanceNode(a);
    group.AddInstanceNode(a);
    group.AddInstanceNode(b);
    Report(group.numInstanceNodes);
    Report(group.instanceNodes[1] is b);
    Report(group.instanceNodes[2] is null);
    b.Remove();
    @b = null;
    Report(group.instanceNodes[1] is null);
    group.RemoveInstanceNode(a);
    Report(group.numInstanceNodes);
    group.RemoveAllInstanceNodes();
    Report(group.numInstanceNodes);
    const StaticModelGroup@ constant = group;
    constant.occlusionLodLevel = 0;
    Report(group.occlusionLodLevel);
    Report(group.zone is null);
    Report(group.model.name);

    Skybox@ sky = scene.CreateChild("Sky").CreateComponent("Skybox");
    @sky.model = LoadBox(0.5f);
    Report(sky.numGeometries);
    Report(sky.zone is null);
    StaticModel@ model = sky;
    Report(cast<Skybox>(model) is sky);
    Report(sky.worldBoundingBox.max.x);
}
)");
    EXPECT_RUN(run);
    // After b.Remove() its slot reads null but is still counted: removing a leaves a count of 1,
    // not 0. The skybox reports a world bounding box far larger than its 0.5 box.
    EXPECT_EQ(run.reports_, Split("2|true|true|true|1|0|0|true|Box|1|true|true|100000000"));
}

// Each snippet here must fail to compile. The vertex record has neither a value constructor nor a
// factory. The custom geometry's material can only be written. numVertices, numInstanceNodes and
// instanceNodes are read-only. A plain StaticModel has no zone.
TEST_F(StaticDrawablesScriptAPI, ScriptsCannotCreateOrReadWhatIsNotOffered)
{
    const char* const refused[] = {
        "void main() { CustomGeometryVertex v; }",
        "void main() { CustomGeometryVertex@ v = CustomGeometryVertex(); }",
        "void main() { CustomGeometry@ g; Material@ m = g.material; }",
        "void main() { CustomGeometry@ g; g.numVertices[0] = 3; }",
        "void main() { StaticModelGroup@ g; g.numInstanceNodes = 3; }",
        "void main() { StaticModelGroup@ g; @g.instanceNodes[0] = null; }",
        "void main() { StaticModel@ m; Zone@ z = m.zone; }",
    };
    for (const char* code : refused)
        EXPECT_FALSE(Compiles(code)) << code;
    // zone is readable on the skybox, the group and the custom geometry, unlike on StaticModel.
    // TRIANGLE_FAN is a PrimitiveType value. On failure, Messages() shows why.
    EXPECT_TRUE(Compiles("void main() { PrimitiveType t = TRIANGLE_FAN; Skybox@ s; Zone@ z = s.zone; "
                         "StaticModelGroup@ g; @z = g.zone; CustomGeometry@ c; @z = c.zone; }"))
        << Messages();
}
