/*
 * Checks the script bindings that save and load scenes and nodes: XML and binary forms through
 * files and memory buffers, instantiating node trees at a given position, and loading a scene over
 * several updates. Each test splices paths from the fixture's temporary directory into the script
 * text, runs it and compares the reported values. The first test also reads the written files back
 * in C++ and compares their text.
 */
#include "SceneAPITestSupport.h"

#include <Morvek/Scene/Scene.h>

using namespace Morvek;
using MorvekTest::RunResult;
using MorvekTest::SceneScriptFixture;
using MorvekTest::Split;

namespace
{

using SceneScriptAPI = SceneScriptFixture;

}

TEST_F(SceneScriptAPI, SceneSavedAsXMLLoadsAndSavesAgainByteForByte)
{
    // These are paths inside the fixture's temporary directory. They are spliced into the script
    // text between raw-string pieces, so each one becomes a string literal in the script.
    const std::string first = PathOf("first.xml");
    const std::string second = PathOf("second.xml");
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene("Saved");
    Node@ hero = scene.CreateChild("Hero");
    hero.position = Vector3(1, 2, 3);
    hero.vars["score"] = 42;
    Component@ mover = hero.CreateComponent("Mover");
    mover.SetAttribute("Label", Variant("quick"));
    hero.CreateChild("Hand", LOCAL).CreateComponent("Marker");
    hero.CreateComponent("SmoothedTransform");
    File@ output = File(")" +
        first + R"(", FILE_WRITE);
    Report(scene.SaveXML(output));
    output.Close();

    Scene@ loaded = Scene();
    File@ input = File(")" +
        first + R"(", FILE_READ);
    Report(loaded.LoadXML(input));
    input.Close();
    Report(loaded.GetChild("Hero").vars["score"].GetInt());
    Report(loaded.GetChild("Hand", true).HasComponent("Marker"));
    File@ again = File(")" +
        second + R"(", FILE_WRITE);
    Report(loaded.SaveXML(again));
    again.Close();

    // Null files fail without touching the scene.
    File@ none;
    Report(loaded.LoadXML(none));
    Report(loaded.SaveXML(none));
    Report(loaded.numChildren);
}
)");
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // Trace: the save, the load and the second save all succeed, score reads back as 42, and the
    // LOCAL child Hand keeps its Marker. Null files make both calls return false and leave the
    // loaded scene with its single child, Hero.
    EXPECT_EQ(run.reports_, Split("true|true|42|true|true|false|false|1"));
    const std::string firstText = MorvekTest::TempDirectory::ReadFile(first);
    ASSERT_FALSE(firstText.empty());
    // The first element after the XML declaration must be the scene itself: the first '<' past
    // '?>' is where '<scene' is found.
    EXPECT_EQ(firstText.find("<scene"), firstText.find('<', firstText.find("?>")));
    // At least one attribute element starts a new line indented by one tab.
    EXPECT_NE(firstText.find("\n\t<attribute"), std::string::npos);
    // Saving the loaded scene reproduces the first file, so nothing is lost or reordered on the
    // way through.
    EXPECT_EQ(MorvekTest::TempDirectory::ReadFile(second), firstText);
}

TEST_F(SceneScriptAPI, SavesAndLoadsThroughBaseHandlesAndBuffers)
{
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene("Binary");
    scene.CreateChild("A").CreateChild("B").CreateComponent("Mover");
    // Through a Serializable handle the scene writes its whole file.
    Serializable@ asSerializable = scene;
    VectorBuffer buffer;
    Report(asSerializable.Save(buffer));
    buffer.Seek(0);
    Report(buffer.ReadFileID());
    buffer.Seek(0);
    Scene@ copy = Scene();
    Report(copy.Load(buffer));
    Report(copy.numAllChildren);
    Report(copy.GetChild("B", true).HasComponent("Mover"));

    // XML through buffers; a node saves a document of its own.
    VectorBuffer xml;
    Report(scene.SaveXML(xml));
    xml.Seek(0);
    Scene@ fromXML = Scene();
    Report(fromXML.LoadXML(xml));
    Report(fromXML.numAllChildren);
    VectorBuffer nodeXML;
    Node@ a = scene.GetChild("A");
    Report(a.SaveXML(nodeXML, ""));
    nodeXML.Seek(0);
    Report(nodeXML.ReadLine().StartsWith("<?xml"));
    File@ none;
    Report(a.SaveXML(none));
    Report(a.Load(none));
}
)");
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // Trace: the binary save succeeds and its first field reads KSCN. Both copies, binary and XML,
    // hold the two nodes A and B, with B keeping its Mover. The node's own XML starts with an XML
    // declaration, so it is a document of its own. A null file fails both SaveXML and Load.
    EXPECT_EQ(run.reports_, Split("true|KSCN|true|2|true|true|true|2|true|true|false|false"));
}

TEST_F(SceneScriptAPI, InstantiatesNodeTrees)
{
    // A document whose root element is named prefab, holding a Mover with speed 4 and a child
    // named Lid.
    temp_.WriteFile("Prefab.xml",
        "<?xml version=\"1.0\"?>\n<prefab id=\"7\">\n"
        "\t<attribute name=\"Name\" value=\"Crate\" />\n"
        "\t<component type=\"Mover\" id=\"3\">\n"
        "\t\t<attribute name=\"Speed\" value=\"4\" />\n\t</component>\n"
        "\t<node id=\"8\">\n\t\t<attribute name=\"Name\" value=\"Lid\" />\n\t</node>\n"
        "</prefab>\n");
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene();
    // A binary node record and an XML document of a node, both saved from a model node.
    Node@ model = Node("Barrel");
    model.CreateComponent("Mover");
    model.CreateChild("Hoop");
    VectorBuffer binary;
    model.Save(binary);
    binary.Seek(0);
    Node@ barrel = scene.Instantiate(binary, Vector3(1, 0, 0), Quaternion());
    Report(barrel.name);
    Report(barrel.parent is scene);
    Report(barrel.position.ToString());
    Report(barrel.numChildren);
    VectorBuffer xml;
    model.SaveXML(xml);
    xml.Seek(0);
    Node@ local = scene.InstantiateXML(xml, Vector3(0, 2, 0), Quaternion(), LOCAL);
    Report(local.id >= FIRST_LOCAL_ID);
    Report(local.position.ToString());

    // From a document whose root has any name, and from one of its elements.
    XMLFile@ prefab = cache.GetResource("XMLFile", "Prefab.xml");
    Node@ crate = scene.InstantiateXML(prefab, Vector3(0, 0, 5), Quaternion());
    Report(crate.name);
    Report(cast<Mover>(crate.GetComponent("Mover")).speed);
    Report(crate.GetChild("Lid") !is null);
    Node@ second = scene.InstantiateXML(prefab.root, Vector3(), Quaternion());
    Report(second !is crate);
    Report(second.id != crate.id);

    // Null sources give null.
    File@ none;
    XMLFile@ noDocument;
    Report(scene.Instantiate(none, Vector3(), Quaternion()) is null);
    Report(scene.InstantiateXML(none, Vector3(), Quaternion()) is null);
    Report(scene.InstantiateXML(noDocument, Vector3(), Quaternion()) is null);
    VectorBuffer garbage;
    garbage.WriteString("not a node");
    garbage.Seek(0);
    Report(scene.InstantiateXML(garbage, Vector3(), Quaternion()) is null);
    Report(scene.numChildren);
}
)");
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // Trace: the binary copy keeps the name Barrel, joins the scene at 1 0 0 and keeps its one
    // child. The LOCAL XML copy gets a local ID and sits at 0 2 0. The prefab gives Crate with
    // speed 4 and Lid, and its root element gives a second node with a different ID. Each null or
    // unreadable source gives null, so the scene ends with four children: the barrel, the local
    // copy and two crates.
    EXPECT_EQ(run.reports_, Split("Barrel|true|1 0 0|1|true|0 2 0|Crate|4|true|true|true|true|true|true|true|4"));
}

TEST_F(SceneScriptAPI, SceneLoadsAsynchronouslyThroughItsUpdates)
{
    const std::string path = PathOf("async.xml");
    // asyncLoadingMs set to 0 reads back as 1. The loop records whether asyncProgress ever drops
    // and stops after at most 1000 updates, so a load that never ends cannot hang the test.
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene("Source");
    for (int i = 0; i < 50; ++i)
        scene.CreateChild("Child" + i).position = Vector3(i, 0, 0);
    File@ output = File(")" +
        path + R"(", FILE_WRITE);
    scene.SaveXML(output);
    output.Close();

    Scene@ loaded = Scene();
    loaded.asyncLoadingMs = 0;
    Report(loaded.asyncLoadingMs);
    File@ input = File(")" +
        path + R"(", FILE_READ);
    Report(loaded.LoadAsyncXML(input, LOAD_SCENE));
    Report(loaded.asyncLoading);
    Report(loaded.asyncLoadMode == LOAD_SCENE);
    float last = -1.0f;
    bool monotone = true;
    for (int step = 0; step < 1000 && loaded.asyncLoading; ++step)
    {
        if (loaded.asyncProgress < last)
            monotone = false;
        last = loaded.asyncProgress;
        loaded.Update(0.016f);
    }
    Report(loaded.asyncLoading);
    Report(monotone);
    Report(loaded.numChildren);
    Report(loaded.GetChild("Child49").position.x);

    // Stopping keeps what was read; null files start nothing.
    File@ again = File(")" +
        path + R"(", FILE_READ);
    Report(loaded.LoadAsyncXML(again));
    loaded.StopAsyncLoading();
    Report(loaded.asyncLoading);
    File@ none;
    Report(loaded.LoadAsync(none));
    Report(loaded.LoadAsyncXML(none));
}
)");
    ASSERT_TRUE(run.Finished()) << run.exception_ << MorvekTest::Join(run.messages_);
    // After loading, all 50 children are present, with Child49 at x 49. A second LoadAsyncXML
    // starts (true) and StopAsyncLoading ends it at once. Null files make both LoadAsync and
    // LoadAsyncXML return false.
    EXPECT_EQ(run.reports_, Split("1|true|true|true|false|true|50|49|true|false|false|false"));
}
