/*
 * Tests the script binding of JSONFile and JSONValue in both directions. In one test a script
 * builds a document and saves it with its own indentation, and the engine then reads it. In
 * another a script reads, through the resource cache, a file the test wrote. The last checks which
 * root kinds, setters and adders apply, and how null values and null files behave, by comparing
 * the script's reported values with an expected list.
 */
#include "ResourceAPITestSupport.h"

#include <Morvek/Resources/File.h>
#include <Morvek/Resources/JSONFile.h>

using namespace Morvek;
using MorvekTest::ResourceScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

using ResourceScriptJSON = ResourceScriptFixture;

}

TEST_F(ResourceScriptJSON, BuildSaveAndReadBack)
{
    // An absolute path, because the script opens the file itself with File rather than through the
    // cache.
    const std::string path = PathOf("save.json");
    const RunResult run = Run(R"(
void main()
{
    JSONFile@ json = JSONFile();
    JSONValue root = json.CreateRoot(JSON_OBJECT);
    root.SetInt("level", 12);
    root.SetBool("hard", true);
    root.SetFloat("time", 1.5f);
    root.SetString("player", "Ann");
    root.SetString("empty", "");
    root.SetVector3("position", Vector3(1, 2, 3));
    root.SetQuaternion("rotation", Quaternion(1, 0, 0, 0));
    root.SetVector4("asVector", Vector4(1, 0, 0, 0));
    root.SetColor("tint", Color(1, 0.5f, 0, 1));
    root.SetIntRect("area", IntRect(1, 2, 3, 4));
    root.SetIntVector2("cell", IntVector2(-5, 6));
    root.SetVariant("extra", Variant(Vector2(7, 8)));
    root.SetVariantValue("plain", Variant(99));
    root.SetVectorVariant("scale", Variant(Vector2(2, 3)));
    JSONValue items = root.CreateChild("items", JSON_ARRAY);
    items.AddInt(4);
    items.AddString("five");
    items.AddString("");
    items.AddFloat(6.5f);
    items.AddBool(false);
    items.AddVector2(Vector2(1, 2));
    items.AddColor(Color(0, 0, 0, 1));
    JSONValue nested = items.CreateChild(JSON_OBJECT);
    nested.SetInt("deep", 1);
    root.CreateChild("settings").SetInt("volume", 80);

    File@ output = File(")" +
        path + R"(", FILE_WRITE);
    Report(json.Save(output, "  "));
    output.Close();
}
)");
    EXPECT_RUN(run);
    EXPECT_EQ(run.reports_, Split("true"));

    // The engine reads the script's document.
    JSONFile loaded(context_);
    File file(context_, String(path.c_str()));
    ASSERT_TRUE(loaded.Load(file));
    JSONValue root = loaded.GetRoot(JSON_OBJECT);
    EXPECT_EQ(root.GetInt("level"), 12);
    EXPECT_EQ(root.GetString("player"), "Ann");
    EXPECT_EQ(root.GetString("empty"), "");
    EXPECT_EQ(root.GetVector3("position"), Vector3(1, 2, 3));
    // Eight entries: an int, two strings (one of them empty), a float, a bool, a Vector2, a Color
    // and the nested object.
    EXPECT_EQ(root.GetChild("items", JSON_ARRAY).GetSize(), 8u);
    EXPECT_EQ(root.GetChild("items").GetString(1u), "five");
    EXPECT_EQ(root.GetChild("settings").GetInt("volume"), 80);
    // The two-space indent passed to Save appears in the raw text before the key.
    EXPECT_NE(MorvekTest::TempDirectory::ReadFile(path).find("\n  \"level\": 12"), std::string::npos);
}

TEST_F(ResourceScriptJSON, ReadFromTheCache)
{
    // Written under the resource directory as Data/game.json, which is the name the script asks
    // the cache for.
    temp_.WriteFile("Data/game.json", R"({"name": "demo", "count": 3, "on": true, "ratio": 0.25,
        "list": [1, "two", [3], {"x": 1}], "pos": "1 2 3", "rot": "1 0 0 0", "obj": {"a": 1}})");
    const RunResult run = Run(R"(
void main()
{
    JSONFile@ json = cast<JSONFile>(cache.GetResource("JSONFile", "Data/game.json"));
    JSONValue root = json.GetRoot();
    Report(root.isObject);
    Report(root.isArray);
    Report(root.GetString("name"));
    Report(root.GetInt("count"));
    Report(root.GetBool("on"));
    Report(root.GetFloat("ratio"));
    Report(root.GetVector3("pos").y);
    Report(root.GetQuaternion("rot").w);
    Report(root.GetChild("obj", JSON_OBJECT).GetInt("a"));
    Report(root.GetChild("obj", JSON_ARRAY).isNull);
    Report(root.GetChild("missing").isNull);

    JSONValue list = root.GetChild("list");
    Report(list.size);
    Report(list.GetInt(0));
    Report(list.GetString(1));
    Report(list.GetChild(2, JSON_ARRAY).size);
    Report(list.GetChild(3).GetInt("x"));
    Report(list.GetChild(9).isNull);
    Report(list.GetInt(9));
    Report(root.size);

    String[]@ values = root.GetValueNames();
    String[]@ children = root.GetChildNames();
    Report(values.length);
    Report(children[0] + "," + children[1]);
    Report(list.GetValueNames().length);

    JSONValue none;
    Report(none.isNull);
    Report(none.GetInt("count"));
    Report(none.CreateChild("x").isNull);
    JSONValue copy(root);
    Report(copy.notNull);
    none = copy;
    Report(none.GetString("name"));
}
)");
    EXPECT_RUN(run);
    // The object root reports size 0, while GetValueNames lists its six plain values (name, count,
    // on, ratio, pos, rot) and GetChildNames its two containers, list and obj. Reading past the
    // array's end, or from a null value, gives 0. A null value assigned from a copy of the root
    // then reads the root's name.
    EXPECT_EQ(run.reports_,
        Split("true|false|demo|3|true|0.25|2|1|1|true|true|4|1|two|1|1|true|0|0|6|list,obj|0|true|0|"
              "true|true|demo"));
}

TEST_F(ResourceScriptJSON, RootKindsAndNullFiles)
{
    const RunResult run = Run(R"(
void main()
{
    JSONFile@ json = JSONFile();
    JSONValue root = json.CreateRoot();
    Report(root.isArray);
    Report(json.GetRoot(JSON_OBJECT).isNull);
    Report(json.GetRoot(JSON_ARRAY).notNull);
    root.AddQuaternion(Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    root.AddVector4(Vector4(0.5f, 0.5f, 0.5f, 0.5f));
    Report(root.GetString(0) == root.GetString(1));
    Report(root.GetQuaternion(0).x);

    // Setters need an object, adders an array.
    root.SetInt("ignored", 1);
    Report(root.size);
    JSONValue object = json.CreateRoot(JSON_OBJECT);
    object.AddInt(3);
    Report(object.GetValueNames().length);

    File@ none;
    Report(json.Save(none, "\t"));
}
)");
    EXPECT_RUN(run);
    // CreateRoot without a kind makes an array. A Quaternion and a Vector4 with equal components
    // write the same string. SetInt on the array and AddInt on an object are ignored, giving size
    // 2 and no names, and Save to a null File reports false.
    EXPECT_EQ(run.reports_, Split("true|true|true|true|0.5|2|0|false"));
}
