/*
 * Unit tests for the XML element wrapper, its XPath result sets and prepared XPath queries, each
 * run against a fresh Context and XMLFile made by the fixture. Each test either parses a literal
 * document through Load or builds one with CreateRoot and CreateChild, then checks navigation,
 * attribute text forms, Variant serialisation and query evaluation through the element. Elements
 * report the file they came from, and several tests check how an element behaves once that file is
 * released or was never given. The last test changes the shared STYLE_XPATH_QUERY object through
 * SetVariable, so its variable keeps the last value set.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Resources/XPathQuery.h>
#include <Morvek/Resources/XPathResultSet.h>
#include <Morvek/UI/UIElement.h>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

using namespace Morvek;

namespace
{

// Fixture giving every test its own context and empty XML file; gtest builds a new instance per
// test, so no document carries over from one test to the next.
class XMLElementTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context must exist before the type is registered and the file is created, since both
        // take it as an argument.
        context_ = new Context();
        // Registers XMLFile with the context; the ResourceRef tests expect the text "XMLFile;" for
        // this type, while a type with no factory writes only ";".
        XMLFile::RegisterObject(context_);
        file_ = new XMLFile(context_);
    }

    // Parse a document into the file; fails the test when it does not load.
    XMLElement Load(const char* text)
    {
        // EXPECT rather than ASSERT, so a parse failure is reported but the test goes on with
        // whatever root the file then holds; callers assert on the root where they need it.
        EXPECT_TRUE(file_->FromString(text)) << text;
        return file_->GetRoot();
    }

    // Declared before file_, so members are destroyed in reverse order: the file is released
    // before the context it was built with.
    SharedPtr<Context> context_;
    SharedPtr<XMLFile> file_;
};

TEST_F(XMLElementTest, NullElementIsHarmless)
{
    // A default-constructed element points at no node; the checks below expect each reader to
    // return an empty, zero or null value and each writer to report failure.
    XMLElement null;
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(null.NotNull());
    EXPECT_FALSE(static_cast<bool>(null));
    EXPECT_EQ("", null.GetName());
    EXPECT_TRUE(null.GetChild().IsNull());
    EXPECT_TRUE(null.CreateChild("a").IsNull());
    EXPECT_FALSE(null.SetAttribute("a", "b"));
    // On a null element the raw attribute reader gives nullptr, whereas on a real element a
    // missing attribute gives "" (see AttributesAndText).
    EXPECT_EQ(nullptr, null.GetAttributeChars("a"));
    EXPECT_EQ("", null.GetAttribute("a"));
    EXPECT_EQ(0, null.GetInt("a"));
    EXPECT_FALSE(null.RemoveChildren());
    EXPECT_TRUE(null.Select("//a").Empty());
    EXPECT_TRUE(null.SelectSingle("//a").IsNull());
    EXPECT_EQ(nullptr, null.GetFile());
    EXPECT_TRUE(XMLElement::EMPTY.IsNull());
}

TEST_F(XMLElementTest, Navigation)
{
    // Children in order: a(n=1), a text node, b, a(n=2), c; the text node sits between named
    // elements to show the difference between named and unnamed stepping.
    XMLElement root = Load("<root><a n=\"1\"/>text<b/><a n=\"2\"/><c/></root>");
    ASSERT_TRUE(root);
    EXPECT_EQ("root", root.GetName());
    EXPECT_EQ(file_.Get(), root.GetFile());

    XMLElement a = root.GetChild("a");
    EXPECT_EQ(1, a.GetInt("n"));
    // The named step skips the text node and b to reach the second a; one more named step finds
    // nothing.
    EXPECT_EQ(2, a.GetNext("a").GetInt("n"));
    EXPECT_TRUE(a.GetNext("a").GetNext("a").IsNull());
    // Without a name the next node of any kind, text included.
    XMLElement text = a.GetNext();
    EXPECT_TRUE(text.NotNull());
    EXPECT_EQ("", text.GetName());
    EXPECT_EQ("b", text.GetNext().GetName());
    EXPECT_TRUE(root.HasChild("c"));
    EXPECT_FALSE(root.HasChild("d"));
    EXPECT_TRUE(root.GetChild("d").IsNull());

    // The root's parent is the document node: not null, with an empty name.
    XMLElement document = root.GetParent();
    EXPECT_TRUE(document.NotNull());
    EXPECT_EQ("", document.GetName());
    EXPECT_EQ("root", a.GetParent().GetName());
}

TEST_F(XMLElementTest, FirstChildMayBeText)
{
    XMLElement root = Load("<root>lead<x/></root>");
    // The unnamed GetChild returns the leading text node, while the named form skips past it to x.
    XMLElement first = root.GetChild();
    ASSERT_TRUE(first);
    EXPECT_EQ("", first.GetName());
    EXPECT_EQ("x", root.GetChild("x").GetName());
}

TEST_F(XMLElementTest, CreateAndRemoveChildren)
{
    // CreateChild appends, so the order read back is a, b, a, the same as the creation order.
    XMLElement root = file_->CreateRoot("root");
    XMLElement a1 = root.CreateChild("a");
    root.CreateChild("b");
    root.CreateChild("a");
    ASSERT_TRUE(a1);
    EXPECT_EQ("a", root.GetChild().GetName());
    EXPECT_EQ("b", root.GetChild().GetNext().GetName());
    EXPECT_EQ("a", root.GetChild().GetNext().GetNext().GetName());

    // A second CreateRoot gives a fresh root: later only one b can be removed and the root ends up
    // childless, so the first a, b, a are gone.
    root = file_->CreateRoot("root");
    root.CreateChild("a");
    root.CreateChild("b");
    root.CreateChild("a");
    root.CreateChild("c");

    // Removes both a children in one call; RemoveChild below removes a single match and returns
    // false once none is left.
    EXPECT_TRUE(root.RemoveChildren("a"));
    EXPECT_FALSE(root.HasChild("a"));
    EXPECT_TRUE(root.HasChild("b"));
    EXPECT_TRUE(root.RemoveChild("b"));
    EXPECT_FALSE(root.RemoveChild("b"));

    XMLElement c = root.GetChild("c");
    XMLElement nested = c.CreateChild("nested");
    // Only direct children are removed.
    EXPECT_FALSE(root.RemoveChild(nested));
    EXPECT_TRUE(c.RemoveChild(nested));
    EXPECT_TRUE(root.RemoveChild(c));
    EXPECT_TRUE(root.GetChild().IsNull());

    // Nothing to remove is still success.
    EXPECT_TRUE(root.RemoveChildren());
    EXPECT_TRUE(root.RemoveChildren("x"));

    root.CreateChild("x");
    root.SetValue("text");
    // The unnamed form removes every child, the text node added by SetValue included, so GetChild
    // then finds nothing.
    EXPECT_TRUE(root.RemoveChildren());
    EXPECT_TRUE(root.GetChild().IsNull());
}

TEST_F(XMLElementTest, ChildOfTextNodeIsNullButKeepsFile)
{
    XMLElement root = Load("<root>text</root>");
    XMLElement text = root.GetChild();
    // A text node cannot hold elements, so creation gives a null element, yet that element still
    // reports the file it came from.
    XMLElement child = text.CreateChild("x");
    EXPECT_TRUE(child.IsNull());
    EXPECT_EQ(file_.Get(), child.GetFile());
}

TEST_F(XMLElementTest, AttributesAndText)
{
    XMLElement root = Load("<root b=\"2\" a=\"1\" Mixed=\"AbC\"/>");
    // Attribute names come back in document order (b, a, Mixed), not sorted.
    EXPECT_EQ(3u, root.GetNumAttributes());
    const Vector<String> names = root.GetAttributeNames();
    ASSERT_EQ(3u, names.Size());
    EXPECT_EQ("b", names[0]);
    EXPECT_EQ("a", names[1]);
    EXPECT_EQ("Mixed", names[2]);
    EXPECT_EQ("abc", root.GetAttributeLower("Mixed"));
    EXPECT_EQ("ABC", root.GetAttributeUpper("Mixed"));
    EXPECT_STREQ("", root.GetAttributeChars("missing"));
    EXPECT_STREQ("2", root.GetAttributeChars("b"));
    // Attribute names are matched case-sensitively: "mixed" does not find "Mixed".
    EXPECT_FALSE(root.HasAttribute("mixed"));
    EXPECT_TRUE(root.HasAttribute("Mixed"));

    // Setting an existing attribute changes it in place; a new one is appended.
    EXPECT_TRUE(root.SetAttribute("a", "x"));
    EXPECT_TRUE(root.SetAttribute("c", "y"));
    EXPECT_EQ("x", root.GetAttribute("a"));
    EXPECT_EQ("c", root.GetAttributeNames()[3]);
    // The value-only form is for attribute results alone.
    EXPECT_FALSE(root.SetAttribute(String("z")));

    EXPECT_TRUE(root.RemoveAttribute("a"));
    EXPECT_FALSE(root.RemoveAttribute("a"));
    // After removing a, three remain: b, Mixed and the appended c.
    EXPECT_EQ(3u, root.GetNumAttributes());

    // SetValue appends a text node each time; GetValue reads the first.
    EXPECT_EQ("", root.GetValue());
    EXPECT_TRUE(root.SetValue("a"));
    EXPECT_TRUE(root.SetValue("b"));
    EXPECT_EQ("a", root.GetValue());
    // Reads the root's last child through pugixml directly to show the second SetValue added a new
    // text node rather than replacing the first.
    EXPECT_EQ("b", String(pugi::xml_node(root.GetNode()).last_child().value()));

    XMLElement cdata = Load("<root><![CDATA[<raw>]]></root>");
    // CDATA content is returned as the raw text, angle brackets included.
    EXPECT_EQ("<raw>", cdata.GetValue());
}

TEST_F(XMLElementTest, BoolTexts)
{
    struct Case
    {
        const char* text;
        bool expected;
    };
    // The cases show that leading spaces and tabs are skipped and case is ignored: "Yes" and "T"
    // read as true, while "x" and "" read as false.
    const Case cases[] = {
        {"true", true},
        {"Yes", true},
        {"1", true},
        {" true", true},
        {"\tyes", true},
        {"T", true},
        {"false", false},
        {"no", false},
        {"0", false},
        {"", false},
        {"x", false},
    };
    XMLElement root = file_->CreateRoot("root");
    for (const Case& c : cases)
    {
        // The same attribute "v" is overwritten on each pass, so each case reads only its own
        // text.
        root.SetAttribute("v", c.text);
        EXPECT_EQ(c.expected, root.GetBool("v")) << '"' << c.text << '"';
    }
    EXPECT_FALSE(root.GetBool("missing"));
    // SetBool writes the words "true" and "false", not digits.
    EXPECT_TRUE(root.SetBool("b", true));
    EXPECT_EQ("true", root.GetAttribute("b"));
    root.SetBool("b", false);
    EXPECT_EQ("false", root.GetAttribute("b"));
}

TEST_F(XMLElementTest, TypedAttributesWriteEngineTextForms)
{
    XMLElement root = file_->CreateRoot("root");
    root.SetInt("i", -42);
    // 4000000000 is above the signed int range, so this value goes through the unsigned writer and
    // reader.
    root.SetUInt("u", 4000000000u);
    root.SetFloat("f", 1234567.0f);
    root.SetFloat("g", 0.5f);
    root.SetVector2("v2", Vector2(1.0f, 2.5f));
    root.SetVector3("v3", Vector3(1.0f, -2.0f, 3.0f));
    root.SetVector4("v4", Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    root.SetColor("c", Color(0.5f, 0.25f, 1.0f, 0.75f));
    root.SetQuaternion("q", Quaternion(1.0f, 0.0f, 0.0f, 0.0f));
    root.SetString("s", "text");

    EXPECT_EQ("-42", root.GetAttribute("i"));
    EXPECT_EQ("4000000000", root.GetAttribute("u"));
    // Floats are written with six significant digits: 1234567 becomes "1.23457e+006", so reading
    // it back gives 1234570, which is why the read check below uses EXPECT_FLOAT_EQ against
    // 1234570.
    EXPECT_EQ("1.23457e+006", root.GetAttribute("f"));
    EXPECT_EQ("0.5", root.GetAttribute("g"));
    EXPECT_EQ("1 2.5", root.GetAttribute("v2"));
    EXPECT_EQ("1 -2 3", root.GetAttribute("v3"));
    EXPECT_EQ("1 2 3 4", root.GetAttribute("v4"));
    EXPECT_EQ("0.5 0.25 1 0.75", root.GetAttribute("c"));
    // Quaternion(1, 0, 0, 0) is written as "1 0 0 0" and read back equal to IDENTITY.
    EXPECT_EQ("1 0 0 0", root.GetAttribute("q"));
    EXPECT_EQ("text", root.GetAttribute("s"));

    EXPECT_EQ(-42, root.GetInt("i"));
    EXPECT_EQ(4000000000u, root.GetUInt("u"));
    EXPECT_FLOAT_EQ(1234570.0f, root.GetFloat("f"));
    EXPECT_EQ(Vector2(1.0f, 2.5f), root.GetVector2("v2"));
    EXPECT_EQ(Vector3(1.0f, -2.0f, 3.0f), root.GetVector3("v3"));
    EXPECT_EQ(Vector4(1.0f, 2.0f, 3.0f, 4.0f), root.GetVector4("v4"));
    EXPECT_EQ(Color(0.5f, 0.25f, 1.0f, 0.75f), root.GetColor("c"));
    EXPECT_EQ(Quaternion::IDENTITY, root.GetQuaternion("q"));

    // Defaults for missing or unparsable text.
    EXPECT_EQ(0, root.GetInt("missing"));
    // "text" does not parse as a number, so the float reader falls back to 0.
    EXPECT_EQ(0.0f, root.GetFloat("s"));
    EXPECT_EQ(Vector3::ZERO, root.GetVector3("missing"));
    EXPECT_EQ(Color(), root.GetColor("missing"));
}

TEST_F(XMLElementTest, ShortFormsOfColorQuaternionAndVector4)
{
    XMLElement root = Load("<root c=\"0.5 0.5 0.5\" q=\"0 90 0\" v=\"1 2 3\" r=\"1 2 3 4\"/>");
    // A three-number color gets an alpha of 1.
    EXPECT_EQ(Color(0.5f, 0.5f, 0.5f, 1.0f), root.GetColor("c"));
    // A three-number quaternion reads back equal to the three-argument Quaternion constructor,
    // compared with Equals rather than exact equality.
    EXPECT_TRUE(Quaternion(0.0f, 90.0f, 0.0f).Equals(root.GetQuaternion("q")));
    // A Vector4 needs all four components.
    EXPECT_EQ(Vector4::ZERO, root.GetVector4("v"));
    EXPECT_EQ(Rect(1.0f, 2.0f, 3.0f, 4.0f), root.GetRect("r"));
}

TEST_F(XMLElementTest, MatricesRowByRow)
{
    XMLElement root = file_->CreateRoot("root");
    const Matrix3 m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Matrix3x4 m34(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    const Matrix4 m4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    root.SetMatrix3("m3", m3);
    root.SetMatrix3x4("m34", m34);
    root.SetMatrix4("m4", m4);
    // Matrices are written with the constructor arguments in order, e.g. the 3x3 with values 1 to
    // 9 becomes "1 2 3 4 5 6 7 8 9".
    EXPECT_EQ("1 2 3 4 5 6 7 8 9", root.GetAttribute("m3"));
    EXPECT_EQ("1 2 3 4 5 6 7 8 9 10 11 12", root.GetAttribute("m34"));
    EXPECT_EQ(m3, root.GetMatrix3("m3"));
    EXPECT_EQ(m34, root.GetMatrix3x4("m34"));
    EXPECT_EQ(m4, root.GetMatrix4("m4"));
}

TEST_F(XMLElementTest, BoundingBoxUsesMinAndMax)
{
    XMLElement root = file_->CreateRoot("root");
    // A bounding box is stored as two Vector3 attributes, "min" and "max", rather than as one
    // value.
    EXPECT_TRUE(root.SetBoundingBox(BoundingBox(Vector3(-1, -2, -3), Vector3(1, 2, 3))));
    EXPECT_EQ("-1 -2 -3", root.GetAttribute("min"));
    EXPECT_EQ("1 2 3", root.GetAttribute("max"));
    const BoundingBox box = root.GetBoundingBox();
    EXPECT_TRUE(box.defined);
    EXPECT_EQ(Vector3(-1, -2, -3), box.min);
    EXPECT_EQ(Vector3(1, 2, 3), box.max);
    // Missing attributes still give a defined box.
    XMLElement empty = root.CreateChild("empty");
    EXPECT_TRUE(empty.GetBoundingBox().defined);
}

TEST_F(XMLElementTest, VectorVariantOnlyForVectorKinds)
{
    XMLElement root = file_->CreateRoot("root");
    // Float, vector and matrix variants are accepted; int and string are refused, and a refused
    // write leaves no attribute behind.
    EXPECT_TRUE(root.SetVectorVariant("f", Variant(1.5f)));
    EXPECT_TRUE(root.SetVectorVariant("v", Variant(Vector3(1, 2, 3))));
    EXPECT_TRUE(root.SetVectorVariant("m", Variant(Matrix3::IDENTITY)));
    EXPECT_FALSE(root.SetVectorVariant("i", Variant(5)));
    EXPECT_FALSE(root.SetVectorVariant("s", Variant(String("x"))));
    EXPECT_FALSE(root.HasAttribute("i"));
    EXPECT_EQ(Variant(1.5f), root.GetVectorVariant("f"));
    EXPECT_EQ(Variant(Vector3(1, 2, 3)), root.GetVectorVariant("v"));
    EXPECT_EQ(Variant(Matrix3::IDENTITY), root.GetVectorVariant("m"));
}

TEST_F(XMLElementTest, VariantRoundTrips)
{
    VariantMap nested;
    nested[StringHash("inner")] = Variant(String("deep"));
    VariantVector vector;
    vector.Push(Variant(7));
    vector.Push(Variant(nested));

    // One value of each listed Variant type, nested containers included; each is written to its
    // own "item" child whose "type" attribute must equal the type name.
    const Variant values[] = {
        Variant(),
        Variant(-5),
        Variant(true),
        Variant(2.5f),
        Variant(Vector2(1, 2)),
        Variant(Vector3(1, 2, 3)),
        Variant(Vector4(1, 2, 3, 4)),
        Variant(Quaternion(0.0f, 0.6f, 0.8f, 0.0f)),
        Variant(Color(0.1f, 0.2f, 0.3f, 0.4f)),
        Variant(String("hello world")),
        Variant(PODVector<unsigned char>{1, 2, 255}),
        Variant(IntRect(1, 2, 3, 4)),
        Variant(IntVector2(-3, 4)),
        Variant(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)),
        Variant(Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)),
        Variant(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)),
        Variant(ResourceRef(XMLFile::GetTypeStatic(), "Data/file.xml")),
        Variant(ResourceRefList(XMLFile::GetTypeStatic(), Vector<String>{"a.xml", "b.xml"})),
        Variant(vector),
        Variant(nested),
    };
    XMLElement root = file_->CreateRoot("root");
    for (const Variant& value : values)
    {
        XMLElement element = root.CreateChild("item");
        ASSERT_TRUE(element.SetVariant(value)) << value.GetTypeName().CString();
        EXPECT_EQ(value.GetTypeName(), element.GetAttribute("type"));
        EXPECT_EQ(value, element.GetVariant()) << value.GetTypeName().CString();
    }

    // Through text and back, as the document would be saved and loaded.
    SharedPtr<XMLFile> copy(new XMLFile(context_));
    ASSERT_TRUE(copy->FromString(file_->ToString()));
    unsigned index = 0;
    for (XMLElement element = copy->GetRoot().GetChild("item"); element; element = element.GetNext("item"))
        EXPECT_EQ(values[index++], element.GetVariant()) << index;
    EXPECT_EQ(sizeof(values) / sizeof(values[0]), index);
}

TEST_F(XMLElementTest, VariantTypeNameIgnoresCaseAndUnknownGivesNone)
{
    // "vector3" in lower case is still recognised; the unknown type "Gizmo" gives an empty
    // Variant; c has a type but no value.
    XMLElement root = Load("<root><a type=\"vector3\" value=\"1 2 3\"/><b type=\"Gizmo\" value=\"1\"/>"
                           "<c type=\"Int\"/></root>");
    EXPECT_EQ(Variant(Vector3(1, 2, 3)), root.GetChild("a").GetVariant());
    EXPECT_EQ(VAR_NONE, root.GetChild("b").GetVariant().GetType());
    // A missing value parses as "".
    EXPECT_EQ(Variant(0), root.GetChild("c").GetVariant());
}

TEST_F(XMLElementTest, VariantMapExample)
{
    VariantMap map;
    map[StringHash(123u)] = Variant(Vector3(1, 2, 3));
    XMLElement root = file_->CreateRoot("root");
    // A map is written as the type "VariantMap" on the element plus one "variant" child per entry
    // carrying hash, type and value attributes.
    ASSERT_TRUE(root.SetVariant(Variant(map)));
    EXPECT_EQ("VariantMap", root.GetAttribute("type"));
    XMLElement child = root.GetChild("variant");
    ASSERT_TRUE(child);
    EXPECT_EQ("123", child.GetAttribute("hash"));
    EXPECT_EQ("Vector3", child.GetAttribute("type"));
    EXPECT_EQ("1 2 3", child.GetAttribute("value"));
    EXPECT_TRUE(child.GetNext("variant").IsNull());
    EXPECT_EQ(map, root.GetVariantMap());
}

TEST_F(XMLElementTest, VariantMapKeyWithTopBitSet)
{
    VariantMap map;
    map[StringHash(0xffffffffu)] = Variant(1);
    map[StringHash(0x80000000u)] = Variant(2);
    XMLElement root = file_->CreateRoot("root");
    ASSERT_TRUE(root.SetVariantMap(map));
    // Hashes are written as signed ints: 0xffffffff becomes "-1" and 0x80000000 becomes
    // "-2147483648"; reading back restores the same unsigned keys, so the map compares equal.
    EXPECT_EQ("-1", root.GetChild("variant").GetAttribute("hash"));
    EXPECT_EQ("-2147483648", root.GetChild("variant").GetNext("variant").GetAttribute("hash"));
    VariantMap back = root.GetVariantMap();
    EXPECT_EQ(map, back);
    EXPECT_EQ(Variant(1), back[StringHash(0xffffffffu)]);
}

TEST_F(XMLElementTest, VariantMapLaterDuplicateWins)
{
    // Two entries share hash 5; the map holds one entry and keeps the later value, 2.
    XMLElement root = Load("<root><variant hash=\"5\" type=\"Int\" value=\"1\"/>"
                           "<variant hash=\"5\" type=\"Int\" value=\"2\"/></root>");
    VariantMap map = root.GetVariantMap();
    EXPECT_EQ(1u, map.Size());
    EXPECT_EQ(Variant(2), map[StringHash(5u)]);
}

TEST_F(XMLElementTest, VariantVectorReplacesOldChildren)
{
    XMLElement root = file_->CreateRoot("root");
    root.CreateChild("keep");
    VariantVector first{Variant(1), Variant(2), Variant(3)};
    VariantVector second{Variant(String("x"))};
    // The second write replaces the three "variant" children of the first, leaving one, while the
    // unrelated "keep" child survives.
    ASSERT_TRUE(root.SetVariantValue(Variant(first)));
    ASSERT_TRUE(root.SetVariantValue(Variant(second)));
    EXPECT_EQ(second, root.GetVariantVector());
    EXPECT_TRUE(root.HasChild("keep"));
    // An empty vector is a successful write that removes every "variant" child.
    EXPECT_TRUE(root.SetVariantVector(VariantVector()));
    EXPECT_FALSE(root.HasChild("variant"));
}

TEST_F(XMLElementTest, VariantVectorOnTextNodeFails)
{
    XMLElement root = Load("<root>text</root>");
    XMLElement text = root.GetChild();
    // A text node cannot take child elements, so both container writes fail.
    EXPECT_FALSE(text.SetVariantVector(VariantVector{Variant(1)}));
    EXPECT_FALSE(text.SetVariantMap(VariantMap{{StringHash(1u), Variant(1)}}));
}

TEST_F(XMLElementTest, ResourceRefForms)
{
    XMLElement root = file_->CreateRoot("root");

    // A type without a factory writes only ";" and the name, and reads back empty.
    XMLElement unknown = root.CreateChild("a");
    ASSERT_TRUE(unknown.SetResourceRef(ResourceRef(StringHash("NoSuchType"), "x.png")));
    EXPECT_EQ(";x.png", unknown.GetAttribute("value"));
    EXPECT_EQ(ResourceRef(), unknown.GetResourceRef());

    // An empty name writes the type name and ";", and also reads back empty.
    XMLElement noName = root.CreateChild("b");
    ASSERT_TRUE(noName.SetResourceRef(ResourceRef(XMLFile::GetTypeStatic(), "")));
    EXPECT_EQ("XMLFile;", noName.GetAttribute("value"));
    EXPECT_EQ(ResourceRef(), noName.GetResourceRef());

    XMLElement good = root.CreateChild("c");
    good.SetResourceRef(ResourceRef(XMLFile::GetTypeStatic(), "UI/Style.xml"));
    // The full form is the type name, ";", then the resource name.
    EXPECT_EQ("XMLFile;UI/Style.xml", good.GetAttribute("value"));
    EXPECT_EQ(ResourceRef(XMLFile::GetTypeStatic(), "UI/Style.xml"), good.GetResourceRef());
}

TEST_F(XMLElementTest, ResourceRefListKeepsEmptySlots)
{
    XMLElement root = file_->CreateRoot("root");
    const ResourceRefList list(XMLFile::GetTypeStatic(), Vector<String>{"a", "", "b"});
    ASSERT_TRUE(root.SetResourceRefList(list));
    // Names are joined after the type with ";" and an empty name keeps its slot, giving ";;"
    // between a and b, and reading back restores all three entries.
    EXPECT_EQ("XMLFile;a;;b", root.GetAttribute("value"));
    EXPECT_EQ(list, root.GetResourceRefList());

    const ResourceRefList emptyList(XMLFile::GetTypeStatic());
    root.SetResourceRefList(emptyList);
    // An empty list writes only the type name, with no trailing ";".
    EXPECT_EQ("XMLFile", root.GetAttribute("value"));
    EXPECT_EQ(emptyList, root.GetResourceRefList());

    root.SetAttribute("value", "");
    // An empty value reads back as a default list, not one with the XMLFile type.
    EXPECT_EQ(ResourceRefList(), root.GetResourceRefList());
}

// The walk without copies reads what GetNext, GetName and GetAttribute read, also from an XPath result, and
// tells a missing attribute from an empty one.
TEST_F(XMLElementTest, FastChildWalk)
{
    XMLElement root = Load("<root>text<a n=\"1\" e=\"\"/><b/><a n=\"2\"/></root>");
    std::vector<std::string> walked;
    // An empty name behaves like the unnamed GetChild, so the walk starts at the leading text node
    // and MoveToNext then moves the same element through every sibling.
    for (XMLElement child = root.GetChild(""); child; child.MoveToNext())
        walked.push_back(std::string(child.GetNameChars()) + "=" + child.GetAttributeChars("n"));
    // The text node has no name and b has no n, so both give an empty string rather than nullptr,
    // hence "=" and "b=".
    EXPECT_EQ((std::vector<std::string>{"=", "a=1", "b=", "a=2"}), walked);

    XMLElement a = root.GetChild("a");
    // FindAttributeChars tells the two apart: an empty attribute gives "", a missing one gives
    // nullptr.
    EXPECT_STREQ("", a.FindAttributeChars("e"));
    EXPECT_EQ(nullptr, a.FindAttributeChars("missing"));
    // MoveToNext with a name moves the element in place to the next a; at the end it returns
    // false, leaves the element null but keeps its file.
    EXPECT_TRUE(a.MoveToNext("a"));
    EXPECT_STREQ("2", a.GetAttributeChars("n"));
    EXPECT_FALSE(a.MoveToNext("a"));
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(file_.Get(), a.GetFile());

    // From a query's result: the walk and the plain element leave the result behind.
    XMLElement found = root.SelectSingle("b");
    // A query result carries its XPath node; GetPlainElement gives the same document node without
    // it.
    ASSERT_TRUE(found.GetXPathNode());
    const XMLElement plain = found.GetPlainElement();
    EXPECT_EQ(nullptr, plain.GetXPathNode());
    EXPECT_EQ(found.GetXPathNode()->node().internal_object(), plain.GetNode());
    // Moving a result on makes it a plain element at the next sibling, the second a, with no XPath
    // node.
    EXPECT_TRUE(found.MoveToNext());
    EXPECT_EQ(nullptr, found.GetXPathNode());
    EXPECT_STREQ("2", found.GetAttributeChars("n"));
    XMLElement attribute = root.SelectSingle("a/@n");
    // An attribute result has no element node, so its plain form is null, while its name and
    // FindAttributeChars answer for the attribute itself only.
    EXPECT_TRUE(attribute.GetPlainElement().IsNull());
    EXPECT_STREQ("n", attribute.GetNameChars());
    EXPECT_STREQ("1", attribute.FindAttributeChars("n"));
    EXPECT_EQ(nullptr, attribute.FindAttributeChars("m"));

    XMLElement orphan = root.GetChild("b");
    // Once the fixture drops its file reference, the element's reads return empty or null, it
    // cannot move, and it reports no file.
    file_.Reset();
    EXPECT_STREQ("", orphan.GetNameChars());
    EXPECT_EQ(nullptr, orphan.FindAttributeChars("n"));
    EXPECT_TRUE(orphan.GetPlainElement().IsNull());
    EXPECT_FALSE(orphan.MoveToNext());
    EXPECT_EQ(nullptr, orphan.GetFile());
}

TEST_F(XMLElementTest, ElementOutlivingItsFileIsUnusable)
{
    XMLElement root = file_->CreateRoot("root");
    ASSERT_EQ(file_.Get(), root.GetFile());
    SharedPtr<XMLFile> keep = file_;
    keep.Reset();
    // An element built with a null file around a real node counts as set, but reads give empty
    // results and writes fail.
    XMLElement other(nullptr, root.GetNode());
    // Without a live file a plain node is not used, though it still counts as set.
    EXPECT_TRUE(other.NotNull());
    EXPECT_EQ("", other.GetName());
    EXPECT_FALSE(other.SetAttribute("a", "b"));
}

TEST_F(XMLElementTest, SelectSortsIntoDocumentOrder)
{
    XMLElement root = Load("<root><a n=\"1\"><b n=\"2\"/></a><b n=\"3\"/><a n=\"4\"/></root>");
    // The union is returned in document order, nested b (n=2) between its parent a and the later
    // b, so n runs 1 to 4.
    XPathResultSet result = root.Select("//b | //a");
    ASSERT_EQ(4u, result.Size());
    EXPECT_FALSE(result.Empty());
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(static_cast<int>(i + 1), result[i].GetInt("n"));
    // An index past the end gives a null element rather than failing.
    EXPECT_TRUE(result[4].IsNull());
    EXPECT_EQ(file_.Get(), result.FirstResult().GetFile());

    // Relative to the element.
    XMLElement a = root.GetChild("a");
    // A relative query from a finds only a's own b child, not the b under root.
    EXPECT_EQ(1u, a.Select("b").Size());
    EXPECT_TRUE(root.Select("nothing").Empty());
}

TEST_F(XMLElementTest, NextResultWalksTheSet)
{
    XMLElement root = Load("<root><i n=\"1\"/><i n=\"2\"/><i n=\"3\"/></root>");
    XPathResultSet result = root.Select("i");
    XMLElement element = result.FirstResult();
    EXPECT_EQ(1, element.GetInt("n"));
    // Repeated NextResult calls on the same element give the following entries in turn: first n=2,
    // then n=3, then null.
    XMLElement second = element.NextResult();
    EXPECT_EQ(2, second.GetInt("n"));
    XMLElement third = element.NextResult();
    EXPECT_EQ(3, third.GetInt("n"));
    EXPECT_TRUE(element.NextResult().IsNull());
    // A plain element has no next result.
    EXPECT_TRUE(root.NextResult().IsNull());
}

TEST_F(XMLElementTest, InvalidExpressionsGiveEmptyResults)
{
    XMLElement root = Load("<root><a/></root>");
    // Malformed expressions, the empty one included, give an empty set and a null element.
    const char* bad[] = {"//[", "a[@", "", "1 +", "foo(", "/a/b/)"};
    for (const char* query : bad)
    {
        EXPECT_TRUE(root.Select(query).Empty()) << query;
        EXPECT_TRUE(root.SelectSingle(query).IsNull()) << query;
    }
    // A valid expression of another result type selects nothing either.
    EXPECT_TRUE(root.Select("1 + 1").Empty());
    EXPECT_TRUE(root.SelectSingle("count(a)").IsNull());
}

TEST_F(XMLElementTest, SelectSingleOwnsItsResult)
{
    XMLElement root = Load("<root><a n=\"1\"/><a n=\"2\"/></root>");
    XMLElement first = root.SelectSingle("a");
    ASSERT_TRUE(first);
    EXPECT_EQ(1, first.GetInt("n"));
    // Copies of a selected element stay usable after the original is cleared, so each copy holds
    // on to the result it reads from.
    XMLElement copy = first;
    XMLElement assigned;
    assigned = copy;
    first = XMLElement();
    EXPECT_EQ(1, assigned.GetInt("n"));
    EXPECT_EQ("a", copy.GetName());
    EXPECT_TRUE(root.SelectSingle("nothing").IsNull());
    // A selected element cannot be the source of a next result.
    EXPECT_TRUE(copy.NextResult().IsNull());
}

TEST_F(XMLElementTest, AttributeResults)
{
    XMLElement root = Load("<root><a x=\"1\" y=\"2\"/></root>");
    XMLElement attr = root.SelectSingle("a/@y");
    ASSERT_TRUE(attr);
    EXPECT_EQ("y", attr.GetName());
    // On an attribute result GetAttribute ignores the name passed and returns the attribute's own
    // value.
    EXPECT_EQ("2", attr.GetAttribute("whatever"));
    EXPECT_TRUE(attr.HasAttribute("y"));
    EXPECT_FALSE(attr.HasAttribute("x"));
    // An attribute has no attributes of its own, so the count is 0 and the name list is empty.
    EXPECT_EQ(0u, attr.GetNumAttributes());
    EXPECT_TRUE(attr.GetAttributeNames().Empty());
    // Both SetAttribute forms write the attribute's value on its owner, whatever name is passed.
    EXPECT_TRUE(attr.SetAttribute(String("5")));
    EXPECT_EQ("5", root.GetChild("a").GetAttribute("y"));
    EXPECT_TRUE(attr.SetAttribute("ignored", "6"));
    EXPECT_EQ("6", root.GetChild("a").GetAttribute("y"));
    EXPECT_EQ(6, attr.GetInt("anything"));
    // No children under an attribute.
    EXPECT_TRUE(attr.CreateChild("c").IsNull());
    // RemoveAttribute removes the selected attribute y from its owner whatever name is passed, and
    // leaves x in place.
    EXPECT_TRUE(attr.RemoveAttribute("ignored"));
    EXPECT_FALSE(root.GetChild("a").HasAttribute("y"));
    EXPECT_TRUE(root.GetChild("a").HasAttribute("x"));

    XPathResultSet set = root.Select("a/@x");
    ASSERT_EQ(1u, set.Size());
    EXPECT_EQ("x", set[0].GetName());
    // The argument-free GetAttribute on a set entry gives the attribute's value.
    EXPECT_EQ("1", set[0].GetAttribute());
}

TEST_F(XMLElementTest, ResultSetCopies)
{
    XMLElement root = Load("<root><a/><a/></root>");
    XPathResultSet original = root.Select("a");
    XPathResultSet copy(original);
    XPathResultSet assigned;
    EXPECT_TRUE(assigned.Empty());
    EXPECT_EQ(0u, assigned.Size());
    EXPECT_TRUE(assigned.FirstResult().IsNull());
    assigned = copy;
    // Clearing the original leaves both the copy and the assigned set with their two results.
    original = XPathResultSet();
    EXPECT_EQ(2u, copy.Size());
    EXPECT_EQ(2u, assigned.Size());
    EXPECT_EQ("a", assigned[1].GetName());
}

TEST_F(XMLElementTest, PreparedQueries)
{
    XMLElement root =
        Load("<root><item name=\"x\" v=\"1\"/><item name=\"y\" v=\"2\"/><item name=\"y\" v=\"3\"/></root>");
    // The declaration "n:String" makes $n a string variable; the match order is document order, so
    // the first y item is v=2.
    XPathQuery query("item[@name=$n]", "n:String");
    EXPECT_EQ("item[@name=$n]", query.GetQuery());
    EXPECT_TRUE(query.SetVariable("n", "y"));
    XPathResultSet result = root.SelectPrepared(query);
    ASSERT_EQ(2u, result.Size());
    EXPECT_EQ(2, result[0].GetInt("v"));
    EXPECT_EQ(2, root.SelectSinglePrepared(query).GetInt("v"));
    // Evaluate on the query gives the same two nodes as SelectPrepared on the element.
    EXPECT_EQ(2u, query.Evaluate(root).Size());

    // Values set after binding are seen by later evaluations.
    query.SetVariable("n", String("x"));
    EXPECT_EQ(1, root.SelectSinglePrepared(query).GetInt("v"));

    // Wrong type for a declared variable.
    EXPECT_FALSE(query.SetVariable("n", 1.0f));
    EXPECT_FALSE(query.SetVariable("n", true));
}

TEST_F(XMLElementTest, VariablesOfEveryType)
{
    XMLElement root = Load("<root><i v=\"1\"/><i v=\"2\"/><i v=\"3\"/></root>");
    XPathQuery query;
    // With min=1 and flag=true: two items have v above 1, and number(true) is 1, so the sum is 3.
    ASSERT_TRUE(query.SetQuery("count(i[@v > $min]) + number($flag)", "min:Float, flag:Bool, s:String, set:ResultSet"));
    EXPECT_TRUE(query.SetVariable("min", 1.0f));
    EXPECT_TRUE(query.SetVariable("flag", true));
    EXPECT_FLOAT_EQ(3.0f, query.EvaluateToFloat(root));

    XPathResultSet items = root.Select("i");
    EXPECT_TRUE(query.SetVariable("set", items));
    // An empty result set is refused as a variable value, so $set keeps the three items.
    EXPECT_FALSE(query.SetVariable("set", XPathResultSet()));
    // No declaration is given, so the variables declared before stay and count($set) gives 3.
    ASSERT_TRUE(query.SetQuery("count($set)"));
    EXPECT_FLOAT_EQ(3.0f, query.EvaluateToFloat(root));

    // A variable declared after binding is missing until the next Bind.
    XPathQuery late("$late = 'a'");
    // No compiled query exists yet, so the text alone is not enough to evaluate.
    EXPECT_EQ(nullptr, late.GetXPathQuery());
    // Setting the value succeeds even though $late was not declared beforehand.
    EXPECT_TRUE(late.SetVariable("late", "a"));
    EXPECT_FALSE(late.EvaluateToBool(root));
    late.Bind();
    EXPECT_TRUE(late.EvaluateToBool(root));
}

TEST_F(XMLElementTest, DeclarationStrings)
{
    XPathQuery query;
    EXPECT_TRUE(query.SetQuery("$name", "name:String, count:Float"));
    EXPECT_EQ("$name", query.GetQuery());
    // Type names are exact and may not be padded.
    EXPECT_FALSE(query.SetQuery("$count", "count : Float"));
    // A failed SetQuery leaves the query text empty.
    EXPECT_EQ("", query.GetQuery());
    EXPECT_FALSE(query.SetQuery("$flag", "flag : Bool"));
    EXPECT_FALSE(query.SetQuery("$x", "x:Integer"));
    // Type names are case-sensitive: "bool" is not "Bool".
    EXPECT_FALSE(query.SetQuery("$x", "x:bool"));
    // A name declared twice with different types.
    EXPECT_FALSE(query.SetQuery("$x", "x:Bool,x:Float"));
    // Pieces that do not split in two are ignored; spaces and tabs around a piece are trimmed.
    EXPECT_TRUE(query.SetQuery("$x", "junk, \tx:Bool\t ,a:b:c"));
    EXPECT_TRUE(query.SetVariable("x", true));
    XMLElement root = file_->CreateRoot("root");
    EXPECT_TRUE(query.EvaluateToBool(root));

    // An empty declaration keeps the variables.
    EXPECT_TRUE(query.SetQuery("not($x)"));
    EXPECT_FALSE(query.EvaluateToBool(root));

    // Clear drops the text, the compiled query and the variable set together.
    query.Clear();
    EXPECT_EQ("", query.GetQuery());
    EXPECT_EQ(nullptr, query.GetXPathQuery());
    EXPECT_EQ(nullptr, query.GetXPathVariableSet());
}

TEST_F(XMLElementTest, EvaluateForms)
{
    XMLElement root = Load("<root><a>text</a><a/></root>");
    XPathQuery concat("concat('a','b')");
    EXPECT_EQ("ab", concat.EvaluateToString(root));
    XPathQuery count("count(a)");
    EXPECT_FLOAT_EQ(2.0f, count.EvaluateToFloat(root));
    // The count 2 is nonzero, so as a bool it is true, and as a string it is "2".
    EXPECT_TRUE(count.EvaluateToBool(root));
    EXPECT_EQ("2", count.EvaluateToString(root));
    // A number query asked for a node set gives an empty set.
    EXPECT_TRUE(count.Evaluate(root).Empty());
    XPathQuery nodes("a");
    // A node-set query as a string gives the text of the first match, "text".
    EXPECT_EQ("text", nodes.EvaluateToString(root));
    EXPECT_EQ(2u, nodes.Evaluate(root).Size());
    EXPECT_EQ(file_.Get(), nodes.Evaluate(root).GetFile());
    // No element to evaluate against.
    EXPECT_EQ("", concat.EvaluateToString(XMLElement()));
    EXPECT_TRUE(nodes.Evaluate(XMLElement()).Empty());
}

TEST_F(XMLElementTest, UnboundAndInvalidQueriesEvaluateToNothing)
{
    XMLElement root = Load("<root><a/></root>");
    XPathQuery unbound;
    // With binding turned off by the last argument, every evaluation finds nothing until Bind is
    // called.
    ASSERT_TRUE(unbound.SetQuery("a", String::EMPTY, false));
    EXPECT_TRUE(root.SelectPrepared(unbound).Empty());
    EXPECT_TRUE(root.SelectSinglePrepared(unbound).IsNull());
    EXPECT_TRUE(unbound.Evaluate(root).Empty());
    EXPECT_FALSE(unbound.EvaluateToBool(root));
    unbound.Bind();
    EXPECT_EQ(1u, root.SelectPrepared(unbound).Size());

    XPathQuery invalid("a[");
    // An invalid expression keeps its text but evaluates to false, 0 and "".
    EXPECT_EQ("a[", invalid.GetQuery());
    EXPECT_TRUE(root.SelectPrepared(invalid).Empty());
    EXPECT_TRUE(root.SelectSinglePrepared(invalid).IsNull());
    EXPECT_FALSE(invalid.EvaluateToBool(root));
    EXPECT_EQ(0.0f, invalid.EvaluateToFloat(root));
    EXPECT_EQ("", invalid.EvaluateToString(root));
}

TEST_F(XMLElementTest, StyleQueryFindsAnElementStyle)
{
    XMLElement root = Load("<elements><element type=\"Button\" n=\"1\"/><element type=\"Text\" n=\"2\"/></elements>");
    EXPECT_EQ("/elements/element[@type=$typeName]", STYLE_XPATH_QUERY.GetQuery());
    // The style query is one shared object, so each SetVariable here changes it for later users
    // too; the first call finds the element with type Text (n=2), the second the one with type
    // Button (n=1).
    ASSERT_TRUE(STYLE_XPATH_QUERY.SetVariable("typeName", "Text"));
    EXPECT_EQ(2, root.SelectSinglePrepared(STYLE_XPATH_QUERY).GetInt("n"));
    ASSERT_TRUE(STYLE_XPATH_QUERY.SetVariable("typeName", "Button"));
    EXPECT_EQ(1, root.SelectSinglePrepared(STYLE_XPATH_QUERY).GetInt("n"));
}

}
