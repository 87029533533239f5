// The script class of the decal set, with a graphics device: decals added from script with the default arguments
// and the counters scripts read.
#include "GraphicsAPITestSupport.h"

#include <Common/BoxModelScript.h>

using namespace MorvekTest;

TEST_F(DeviceScriptTest, DecalsAddedFromScript)
{
    OpenWindow(64, 48);
    const ScriptRun run = env_.Run(std::string(MorvekTest::BOX_MODEL_SCRIPT) + R"(
void main()
{
    Scene@ scene = Scene();
    scene.CreateComponent("Octree");
    StaticModel@ box = scene.CreateChild("Box").CreateComponent("StaticModel");
    @box.model = LoadBox(1.0f);
    DecalSet@ decals = scene.CreateChild("Decals").CreateComponent("DecalSet");
    Material@ material = Material();
    @decals.material = material;
    Report(decals.material is material);
    Report(decals.AddDecal(box, Vector3(0, 0, -1), Quaternion(), 1.0f, 1.0f, 1.0f, Vector2(0, 0), Vector2(1, 1)));
    Report(decals.numDecals);
    Report(decals.numVertices);
    Report(decals.numIndices);
    // A second one on the side, with every argument given: the side faces +X.
    Report(decals.AddDecal(box, Vector3(1, 0, 0), Quaternion(-90, Vector3(0, 1, 0)), 0.5f, 2.0f, 1.0f,
        Vector2(0, 0), Vector2(0.5f, 0.5f), 10.0f, 0.5f, 0));
    Report(decals.numDecals);
    Report(decals.AddDecal(null, Vector3(0, 0, -1), Quaternion(), 1.0f, 1.0f, 1.0f, Vector2(0, 0), Vector2(1, 1)));
    decals.maxVertices = 2;
    Report(decals.maxVertices);
    Report(decals.numDecals);
    decals.maxVertices = 1000;
    decals.maxIndices = 3;
    Report(decals.maxIndices);
    decals.maxIndices = 3000;
    decals.AddDecal(box, Vector3(0, 0, -1), Quaternion(), 1.0f, 1.0f, 1.0f, Vector2(0, 0), Vector2(1, 1));
    decals.AddDecal(box, Vector3(0, 0, -1), Quaternion(), 1.0f, 1.0f, 1.0f, Vector2(0, 0), Vector2(1, 1));
    decals.RemoveDecals(1);
    Report(decals.numDecals);
    decals.RemoveAllDecals();
    Report(decals.numDecals);
    Report(decals.numVertices);
    Report(decals.zone is null);
    Drawable@ drawable = decals;
    Report(cast<DecalSet>(drawable) is decals);
}
)");
    ASSERT_FINISHED(run);
    // The square on the face shares its 4 corners; the clipped halves of the face's two triangles leave two
    // triangles of no area beside the two that cover it, so 12 indices.
    EXPECT_EQ("true|true|1|4|12|true|2|false|4|0|6|1|0|0|true|true", Bar(run.reports_));
}
