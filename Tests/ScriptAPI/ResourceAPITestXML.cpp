/*
 * Tests the script binding of XMLFile, XMLElement, XPathResultSet and XPathQuery. Scripts build,
 * save and reload documents with typed attributes, remove attributes and children, and apply
 * patches. They also select with XPath, both plain and prepared with typed variables, and keep
 * using elements and result sets after their document or set has been let go. Each test checks the
 * reported values as a list, and the first also inspects the saved text for the chosen
 * indentation.
 */
#include "ResourceAPITestSupport.h"

#include <Morvek/Resources/XMLFile.h>

using namespace Morvek;
using MorvekTest::ResourceScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

using ResourceScriptXML = ResourceScriptFixture;

}

TEST_F(ResourceScriptXML, EditSaveAndReadBack)
{
    const std::string path = PathOf("Saved/settings.xml");
    // The placeholder file puts a Saved directory under the resource directory for the script's
    // File to write into.
    temp_.WriteFile("Saved/.keep", "");
    const RunResult run = Run(R"(
void main()
{
    XMLFile@ xml = XMLFile();
    XMLElement root = xml.CreateRoot("settings");
    root.SetInt("version", -3);
    root.SetUInt("seed", 4000000000);
    root.SetBool("fullscreen", true);
    root.SetFloat("gamma", 2.5f);
    root.SetVector3("spawn", Vector3(1, 2, 3));
    root.SetQuaternion("facing", Quaternion(1, 0, 0, 0));
    root.SetColor("tint", Color(0.5f, 0.25f, 1, 1));
    root.SetAttribute("title", "Morvek");
    XMLElement player = root.CreateChild("player");
    player.SetAttribute("name", "one");
    player.value = "first";
    root.CreateChild("player").SetAttribute("name", "two");
    root.CreateChild("player").SetAttribute("name", "three");

    XMLElement list = root.CreateChild("list");
    Variant[] values = {Variant(1), Variant("two"), Variant(Vector2(3, 4))};
    Report(list.SetVariantVector(values));
    XMLElement map = root.CreateChild("map");
    VariantMap entries;
    entries["speed"] = 2.5f;
    Report(map.SetVariantMap(entries));
    XMLElement ref = root.CreateChild("ref");
    Report(ref.SetResourceRef("ignored", ResourceRef()));

    File@ output = File(")" +
        path + R"(", FILE_WRITE);
    Report(xml.Save(output, "  "));
    output.Close();

    File@ input = File(")" +
        path + R"(", FILE_READ);
    XMLFile@ loaded = XMLFile();
    Report(loaded.Load(input));
    XMLElement r = loaded.GetRoot("settings");
    Report(r.GetInt("version"));
    Report(r.GetUInt("seed"));
    Report(r.GetBool("fullscreen"));
    Report(r.GetFloat("gamma"));
    Report(r.GetVector3("spawn").z);
    Report(r.GetColor("tint").g);
    Report(r.GetAttributeUpper("title"));
    Report(r.GetAttributeLower("title"));
    Report(r.numAttributes);
    Report(r.HasChild("player"));
    Report(r.GetChild("player").value);
    Report(r.GetChild("player").GetNext("player").GetAttribute("name"));
    Report(r.GetChild("list").GetVariantVector().length);
    Report(r.GetChild("list").GetVariantVector()[1].GetString());
    Report(r.GetChild("map").GetVariantMap()["speed"].GetFloat());
    String[]@ names = r.GetAttributeNames();
    Report(names[0] + "," + names[names.length - 1]);
    Report(r.GetChild("player").parent.name);
    Report(r.file is loaded);
}
)");
    EXPECT_RUN(run);
    // The variant and reference setters, Save and Load all succeed, and the typed values come
    // back, with 4000000000, which is above the signed int range, read through GetUInt. The title
    // reads upper- and lower-cased, and the root has 8 attributes. The second player is named two,
    // the list keeps 3 values, and the attribute names run from version to title in the order they
    // were set.
    EXPECT_EQ(run.reports_,
        Split("true|true|true|true|true|-3|4000000000|true|2.5|3|0.25|MORVEK|morvek|8|true|first|two|"
              "3|two|2.5|version,title|settings|true"));

    // The indentation the script chose is in the file.
    const std::string text = MorvekTest::TempDirectory::ReadFile(path);
    // The two spaces before the first child show that Save used the script's indent string, and
    // the text between the tags is the element's value.
    EXPECT_NE(text.find("\n  <player name=\"one\">first</player>"), std::string::npos) << text;
}

TEST_F(ResourceScriptXML, RootsRemovalAndText)
{
    const RunResult run = Run(R"(
void main()
{
    XMLFile@ xml = XMLFile();
    Report(xml.FromString(""));
    Report(xml.FromString("<root a=\"1\" b=\"2\"><x/><y/><x/></root>"));
    Report(xml.GetRoot("root").notNull);
    Report(xml.GetRoot("other").isNull);
    Report(xml.root.name);

    XMLElement root = xml.root;
    Report(root.RemoveAttribute("a"));
    Report(root.HasAttribute("a"));
    Report(root.RemoveChild("x"));
    Report(root.GetChild().name);
    Report(root.RemoveChildren("x"));
    Report(root.GetChild().name);
    Report(root.RemoveChildren());
    Report(root.GetChild().isNull);

    XMLElement a = root.CreateChild("a");
    a.CreateChild("b");
    Report(xml.ToString());

    XMLElement nothing;
    Report(nothing.isNull);
    Report(nothing.CreateChild("c").isNull);
    Report(nothing.SetAttribute("k", "v"));
    Report(nothing.GetAttribute("k").empty);
    Report(nothing.RemoveChildren());
    Report(nothing.SetVariantVector(null));
    Report(nothing.file is null);

    // A null array is a failure and leaves the children alone.
    Report(a.SetVariantVector(null));
    Report(a.HasChild("b"));

    xml.Patch(null);
    Report(xml.root.name);
}
)");
    EXPECT_RUN(run);
    // The expected text shows ToString's tab indentation, and that attribute a is gone while b
    // stays. On a null element every writer reports false and CreateChild gives null.
    // SetVariantVector(null) on a real element fails and keeps its child b, and Patch(null) leaves
    // the root as it was.
    EXPECT_EQ(run.reports_,
        Split("false|true|true|true|root|true|false|true|y|true|y|true|true|"
              "<?xml version=\"1.0\"?>\n<root b=\"2\">\n\t<a>\n\t\t<b />\n\t</a>\n</root>\n|"
              "true|true|false|true|false|false|true|false|true|root"));
}

TEST_F(ResourceScriptXML, ElementsDoNotKeepTheirDocument)
{
    const RunResult run = Run(R"(
void main()
{
    XMLFile@ xml = XMLFile();
    XMLElement root = xml.CreateRoot("r");
    root.SetInt("n", 5);
    root.CreateChild("i").SetInt("v", 1);
    XMLElement single = root.SelectSingle("i");
    XPathResultSet set = root.Select("i");
    XMLElement fromSet = set[0];
    XMLElement attribute = root.SelectSingle("i/@v");
    Report(single.GetInt("v") + fromSet.GetInt("v") + attribute.GetAttribute().ToInt());
    @xml = null;
    Report(root.GetInt("n"));
    Report(root.file is null);
    Report(root.SetInt("n", 6));
    // Results of a document that is gone read as null too.
    Report(single.GetInt("v"));
    Report(fromSet.GetInt("v"));
    Report(set[0].GetChild().isNull);
    Report(attribute.GetAttribute().empty);
    Report(attribute.SetAttribute("2"));
    Report(set[0].nextResult.isNull);
}
)");
    EXPECT_RUN(run);
    // The sum 3 is 1 from the selected element, 1 from the set and 1 from the attribute text. Once
    // the script drops its only handle to the document, every element and result reads 0, empty or
    // null, and every write reports false.
    EXPECT_EQ(run.reports_, Split("3|0|true|false|0|0|true|true|false|true"));
}

TEST_F(ResourceScriptXML, PatchFromScript)
{
    const RunResult run = Run(R"(
void main()
{
    XMLFile@ xml = XMLFile();
    xml.FromString("<root><a v=\"1\"/></root>");
    XMLFile@ patch = XMLFile();
    patch.FromString("<patch><add sel=\"/root\"><b/></add><replace sel=\"/root/a/@v\">2</replace></patch>");
    xml.Patch(patch);
    Report(xml.root.GetChild("a").GetAttribute("v"));
    Report(xml.root.HasChild("b"));

    XMLFile@ second = XMLFile();
    second.FromString("<patch><remove sel=\"/root/b\"/></patch>");
    xml.Patch(second.root);
    Report(xml.root.HasChild("b"));
}
)");
    EXPECT_RUN(run);
    // The first patch adds b under root and replaces attribute v with 2. The second is passed as a
    // root element rather than a file and removes b again.
    EXPECT_EQ(run.reports_, Split("2|true|false"));
}

TEST_F(ResourceScriptXML, XPathSelection)
{
    const RunResult run = Run(R"(
void main()
{
    XMLFile@ xml = XMLFile();
    xml.FromString("<r><i v=\"1\"/><i v=\"5\"/><i v=\"9\"/><j/></r>");
    XMLElement root = xml.root;

    XPathResultSet set = root.Select("i");
    Report(set.size);
    Report(set.empty);
    Report(set[2].GetInt("v"));
    Report(set[3].isNull);
    Report(set.firstResult.GetInt("v"));

    // The result element advances its own index.
    XMLElement result = set.firstResult;
    Report(result.nextResult.GetInt("v"));
    Report(result.nextResult.GetInt("v"));
    Report(result.nextResult.isNull);
    Report(root.nextResult.isNull);

    Report(root.SelectSingle("i[@v > 3]").GetInt("v"));
    Report(root.SelectSingle("k").isNull);
    Report(root.Select("not a path ((").empty);

    XPathResultSet copy(set);
    XPathResultSet assigned;
    assigned = copy;
    Report(assigned.size);

    // An attribute result stands for its attribute.
    XMLElement attribute = root.SelectSingle("i/@v");
    Report(attribute.name);
    Report(attribute.GetAttribute());
    Report(attribute.SetAttribute("4"));
    Report(root.GetChild("i").GetInt("v"));
}
)");
    EXPECT_RUN(run);
    // nextResult moves the element it is called on through the set: 1, then 5, then 9, then null.
    // root was not taken from a set, so it has no next result. The attribute result is named v,
    // and writing 4 through it changes the first i element.
    EXPECT_EQ(run.reports_, Split("3|false|9|true|1|5|9|true|true|5|true|true|3|v|1|true|4"));
}

TEST_F(ResourceScriptXML, PreparedQueries)
{
    // A custom raw-string delimiter is needed because the script contains )" sequences, as in
    // "count(i)", which would end a plain R"( literal.
    const RunResult run = Run(R"S(
void main()
{
    XMLFile@ xml = XMLFile();
    xml.FromString("<r><i v=\"1\"/><i v=\"5\"/><i v=\"9\"/></r>");
    XMLElement root = xml.root;

    XPathQuery query("i[@v > $min]", "min:Float");
    Report(query.SetVariable("min", 4.0f));
    Report(root.SelectPrepared(query).size);
    Report(root.SelectSinglePrepared(query).GetInt("v"));
    Report(query.Evaluate(root).size);
    Report(query.query);

    XPathQuery counter;
    counter.query = "count(i)";
    Report(counter.EvaluateToFloat(root));
    Report(counter.EvaluateToString(root));
    counter.query = "count(i) = 3";
    Report(counter.EvaluateToBool(root));

    XPathQuery named;
    Report(named.SetQuery("i[@v = $s]", "s:String", false));
    Report(named.SetVariable("s", "9"));
    named.Bind();
    Report(named.Evaluate(root).size);

    XPathQuery sets;
    Report(sets.SetQuery("count($set)", "set:ResultSet"));
    Report(sets.SetVariable("set", root.Select("i")));
    Report(sets.EvaluateToFloat(root));

    XPathQuery flag("$b", "b:Bool");
    Report(flag.SetVariable("b", true));
    Report(flag.EvaluateToBool(root));

    // An unknown type name fails and does not take the new expression.
    XPathQuery typed("count(i)");
    Report(typed.SetQuery("$x", "x:Integer"));
    Report(typed.query != "$x");

    typed.Clear();
    Report(typed.query.empty);
    Report(typed.EvaluateToBool(root));
}
)S");
    EXPECT_RUN(run);
    // With min set to 4 the query matches the elements with values 5 and 9, and count(i) gives 3
    // both as a float and as text. A ResultSet variable counts the three i elements. An unknown
    // type name makes SetQuery report false and keeps count(i). After Clear the text is empty and
    // the bool evaluation is false.
    EXPECT_EQ(run.reports_,
        Split("true|2|5|2|i[@v > $min]|3|3|true|true|true|1|true|true|3|true|true|false|true|true|false"));
}

TEST_F(ResourceScriptXML, ResultsOutliveTheirTemporarySets)
{
    // Elements taken from a set that the script does not keep, or from a set assigned anew, still reach
    // their results.
    const RunResult run = Run(R"(
void main()
{
    XMLFile@ xml = XMLFile();
    xml.FromString("<r><i v=\"1\"/><i v=\"5\"/><i v=\"9\"/></r>");
    XMLElement root = xml.root;

    XMLElement second = root.Select("i")[1];
    Report(second.GetInt("v"));
    XMLElement first = root.Select("i").firstResult;
    Report(first.nextResult.GetInt("v"));
    Report(first.nextResult.GetInt("v"));
    Report(first.nextResult.isNull);

    XPathResultSet set = root.Select("i");
    XMLElement last = set[2];
    set = root.Select("k");
    Report(last.GetInt("v"));
    Report(set.empty);
}
)");
    EXPECT_RUN(run);
    // An element taken from a temporary set still advances through it (5, then 9, then null). An
    // element read from a set keeps its value of 9 after the set variable is assigned an empty
    // result.
    EXPECT_EQ(run.reports_, Split("5|5|9|true|9|true"));
}
