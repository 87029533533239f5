// Components of types this build does not know: kept through binary and XML round trips.
#include "SceneFileTestSupport.h"

#include <Morvek/Resources/XMLFile.h>

#include <string>

using namespace MorvekTest;

namespace
{

// A component type known only to the context that writes the files.
class Gadget : public Component
{
    MORVEK_OBJECT(Gadget, Component);

public:
    explicit Gadget(Context* context) : Component(context) {}
    // Registers the factory and three attributes of int, String and VariantMap type, so a saved
    // Gadget record holds values of all three kinds that a reader without this type has to carry
    // through unparsed.
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Gadget>();
        MORVEK_ATTRIBUTE("Power", int, power_, 0, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Label", String, label_, String::EMPTY, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Data", VariantMap, data_, Variant::emptyVariantMap, AM_DEFAULT);
    }

    int power_ = 0;
    String label_;
    VariantMap data_;
};

// The first lower-case name of up to the given length with the hash, in the order in which the first
// letter changes fastest; a plain search for comparison.
std::string ReferenceName(unsigned hash, unsigned maxLength)
{
    // Tries every length from 1 up to maxLength, shortest first, so a one-letter match always wins
    // over any two-letter one with the same hash.
    for (unsigned length = 1; length <= maxLength; ++length)
    {
        // total ends as 26 to the power of length, for example 456976 for four letters, so names
        // of up to four letters mean 475254 hashes in all.
        unsigned total = 1;
        for (unsigned k = 0; k < length; ++k)
            total *= 26;
        for (unsigned j = 0; j < total; ++j)
        {
            std::string name(length, 'a');
            unsigned rest = j;
            // j is read as a base-26 number whose lowest digit becomes name[0]; for length 2, j =
            // 1 gives "ba" and j = 27 gives "bb", so the first letter changes fastest.
            for (unsigned k = 0; k < length; ++k, rest /= 26)
                name[k] = static_cast<char>('a' + rest % 26);
            if (StringHash(name.c_str()).Value() == hash)
                return name;
        }
    }
    // Reached only when no lower-case name of up to maxLength letters has the hash.
    return std::string();
}

class UnknownComponentTest : public SceneFixture
{
protected:
    // writer_ is a second context holding the scene library and Gadget; the fixture's own context_
    // is the reader that lacks Gadget.
    UnknownComponentTest() : writer_(new Context())
    {
        RegisterSceneLibrary(writer_);
        Gadget::RegisterObject(writer_);
    }

    // A scene of the writing context with a configured gadget between two known components.
    PODVector<unsigned char> GadgetSceneFile()
    {
        // Probe must also be known to writer_ for the CreateComponent<Probe> calls below; this
        // runs again on every call of GadgetSceneFile.
        Probe::RegisterObject(writer_);
        SharedPtr<Scene> scene(new Scene(writer_));
        Node* node = scene->CreateChild("Holder");
        node->CreateComponent<Probe>()->value_ = 1;
        // Created between two Probes, so the Gadget sits at component index 1 and the tests can
        // check that its neighbours still hold 1 and 2.
        auto* gadget = node->CreateComponent<Gadget>();
        gadget->power_ = 9000;
        gadget->label_ = "zap";
        gadget->data_[StringHash("x")] = Vector3(1.0f, 2.0f, 3.0f);
        node->CreateComponent<Probe>()->value_ = 2;
        // The bytes come from writer_, so they include the full Gadget attribute data.
        return SaveBinary(scene);
    }

    SharedPtr<Context> writer_;
};

}

TEST_F(UnknownComponentTest, BinaryRecordIsSavedBackByteForByte)
{
    const PODVector<unsigned char> bytes = GadgetSceneFile();

    // context_ has no Gadget factory, so loading has to keep that record as an UnknownComponent.
    SharedPtr<Scene> scene(new Scene(context_));
    ASSERT_TRUE(LoadBinary(scene, bytes));
    Node* node = scene->GetChild("Holder");
    ASSERT_TRUE(node);
    ASSERT_EQ(node->GetNumComponents(), 3u);
    Component* unknown = node->GetComponents()[1];
    ASSERT_TRUE(unknown->IsInstanceOf<UnknownComponent>());
    // The unknown component reports the hash read from the record as its type, with Component as
    // its base.
    EXPECT_EQ(unknown->GetType(), StringHash("Gadget"));
    EXPECT_EQ(unknown->GetBaseType(), Component::GetTypeStatic());
    EXPECT_EQ(unknown->GetID(), 2u);
    // No attributes are exposed, because a binary record's data is kept as opaque bytes rather
    // than parsed.
    EXPECT_EQ(unknown->GetNumAttributes(), 0u);
    // The known components around it are not disturbed.
    EXPECT_EQ(static_cast<Probe*>(node->GetComponents()[0].Get())->value_, 1);
    EXPECT_EQ(static_cast<Probe*>(node->GetComponents()[2].Get())->value_, 2);

    // Saving again must give exactly the input bytes, which shows the opaque data is written back
    // unchanged and in its original place.
    EXPECT_TRUE(SaveBinary(scene) == bytes);

    // Back in a context that knows the type, the data is all there.
    SharedPtr<Scene> known(new Scene(writer_));
    // The resaved bytes are loaded into a scene of writer_, which can read Gadget again.
    const PODVector<unsigned char> resavedBytes = SaveBinary(scene);
    MemoryBuffer resaved(resavedBytes);
    ASSERT_TRUE(known->Load(resaved));
    auto* gadget = known->GetChild("Holder")->GetComponent<Gadget>();
    ASSERT_TRUE(gadget);
    EXPECT_EQ(gadget->power_, 9000);
    EXPECT_EQ(gadget->label_, "zap");
    // All three attribute kinds survived the pass through a context that could not read them.
    EXPECT_EQ(gadget->data_[StringHash("x")].GetVector3(), Vector3(1.0f, 2.0f, 3.0f));
}

TEST_F(UnknownComponentTest, BinaryRecordSavedAsXMLHasOnlyTypeAndID)
{
    SharedPtr<Scene> scene(new Scene(context_));
    // The record came from binary, so the unknown component has no name of its own, only a hash.
    ASSERT_TRUE(LoadBinary(scene, GadgetSceneFile()));
    Component* unknown = scene->GetChild("Holder")->GetComponents()[1];

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement element = xml->CreateRoot("component");
    ASSERT_TRUE(unknown->SaveXML(element));
    // With no stored name, the XML type is the name derived from the hash.
    EXPECT_EQ(element.GetAttribute("type"), UnknownComponent::DeriveTypeName(StringHash("Gadget")));
    EXPECT_EQ(element.GetInt("id"), 2);
    // The binary attribute data cannot be written as XML attributes, so the element gets no child
    // elements.
    EXPECT_FALSE(element.GetChild());
}

TEST_F(UnknownComponentTest, XMLRecordKeepsTypeAndAttributesInOrder)
{
    const std::string text = "<scene id=\"1\"><node id=\"2\">"
                             "<component type=\"Mystery\" id=\"-2\">"
                             "<attribute name=\"Zeta\" value=\"1 2 3\"/>"
                             "<attribute value=\"no name, skipped\"/>"
                             "<attribute name=\"Alpha\" value=\"text\"/>"
                             "</component></node></scene>";
    SharedPtr<Scene> scene(new Scene(context_));
    // In the text, the attribute element without a name is dropped, so only Zeta and Alpha are
    // kept, in file order.
    ASSERT_TRUE(LoadXMLText(scene, text));
    Node* node = scene->GetNode(2);
    ASSERT_TRUE(node);
    ASSERT_EQ(node->GetNumComponents(), 1u);
    auto* unknown = static_cast<UnknownComponent*>(node->GetComponents()[0].Get());
    ASSERT_TRUE(unknown->IsInstanceOf<UnknownComponent>());
    // A record read from XML is flagged as such and keeps the type name given in the text.
    EXPECT_TRUE(unknown->GetUseXML());
    EXPECT_EQ(unknown->GetTypeName(), "Mystery");
    EXPECT_EQ(unknown->GetType(), StringHash("Mystery"));
    // The text id -2, stored as unsigned, becomes 0xfffffffe.
    EXPECT_EQ(unknown->GetID(), 0xfffffffeu);

    // The kept texts are ordinary String attributes.
    ASSERT_EQ(unknown->GetNumAttributes(), 2u);
    // Attributes can be looked up by name or by index; index 1 is Alpha because the nameless
    // element was skipped.
    EXPECT_EQ(unknown->GetAttribute("Zeta"), Variant("1 2 3"));
    EXPECT_EQ(unknown->GetAttribute(1u), Variant("text"));
    EXPECT_TRUE(unknown->SetAttribute("Alpha", Variant("changed")));
    // SetAttribute writes into the same stored text list that SaveXML writes out.
    EXPECT_EQ(unknown->GetXMLAttributeValues()[1], "changed");

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement element = xml->CreateRoot("component");
    ASSERT_TRUE(unknown->SaveXML(element));
    // Written back with the original names and order and the changed value.
    EXPECT_EQ(xml->ToString(""),
        "<?xml version=\"1.0\"?>\n<component type=\"Mystery\" id=\"-2\">\n"
        "<attribute name=\"Zeta\" value=\"1 2 3\" />\n"
        "<attribute name=\"Alpha\" value=\"changed\" />\n</component>\n");

    // In binary it writes only its type hash and ID.
    VectorBuffer record;
    ASSERT_TRUE(unknown->Save(record));
    VectorBuffer expected;
    // The expected record is just the hash of the type name followed by the ID, with no attribute
    // data.
    expected.WriteStringHash(StringHash("Mystery"));
    expected.WriteUInt(0xfffffffeu);
    EXPECT_TRUE(record.GetBuffer() == expected.GetBuffer());
}

TEST_F(UnknownComponentTest, XMLSceneWithUnknownComponentSavesBackTheSameText)
{
    const std::string text = "<scene id=\"1\"><node id=\"2\"><component type=\"Mystery\" id=\"5\">"
                             "<attribute name=\"First\" value=\"1\"/><attribute name=\"Second\" value=\"two\"/>"
                             "</component></node></scene>";
    SharedPtr<Scene> scene(new Scene(context_));
    ASSERT_TRUE(LoadXMLText(scene, text));
    // One load and save pass can normalise the text, so the test compares the output of the second
    // pass with the first.
    const std::string saved = SaveXMLText(scene);

    SharedPtr<Scene> again(new Scene(context_));
    ASSERT_TRUE(LoadXMLText(again, saved));
    EXPECT_EQ(SaveXMLText(again), saved);
    EXPECT_NE(saved.find("<component type=\"Mystery\" id=\"5\">"), std::string::npos);
    // The attributes must come out in the order they were read.
    EXPECT_LT(saved.find("name=\"First\" value=\"1\""), saved.find("name=\"Second\" value=\"two\""));
}

TEST_F(UnknownComponentTest, NamesBeginningWithUnknownAreTakenFromTheHash)
{
    SharedPtr<Scene> scene(new Scene(context_));
    Node* node = scene->CreateChild();
    // The given type name is not used; the name is derived from the hash, and the hash of "abc"
    // gives "abc".
    Component* byName = node->CreateComponentOrUnknown("unknownThing", StringHash("abc"), REPLICATED, 0);
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName->GetTypeName(), "abc");
    EXPECT_EQ(byName->GetType(), StringHash("abc"));

    // A record naming the stand-in class itself stays a stand-in, not an empty component.
    Component* itself = node->CreateComponentOrUnknown(String::EMPTY, UnknownComponent::GetTypeStatic(), REPLICATED, 0);
    // The type hash of UnknownComponent itself gives a component with that same type.
    ASSERT_TRUE(itself);
    EXPECT_EQ(itself->GetType(), UnknownComponent::GetTypeStatic());

    // Registered types are created as themselves.
    EXPECT_TRUE(node->CreateComponentOrUnknown("Probe", StringHash("Probe"), REPLICATED, 0)->IsInstanceOf<Probe>());
}

TEST(UnknownComponentNames, DerivedNamesAreTheFirstLowerCaseMatch)
{
    // Upper- and lower-case input give the same derived name, so the hash does not depend on case,
    // and names come out in lower case.
    EXPECT_EQ(UnknownComponent::DeriveTypeName(StringHash("abc")), "abc");
    EXPECT_EQ(UnknownComponent::DeriveTypeName(StringHash("ABC")), "abc");
    EXPECT_EQ(UnknownComponent::DeriveTypeName(StringHash("Light")), "light");
    EXPECT_EQ(UnknownComponent::DeriveTypeName(StringHash("a")), "a");
    EXPECT_EQ(UnknownComponent::DeriveTypeName(StringHash("zzzzz")), "zzzzz");

    // Against a plain search, on names of up to four letters.
    const char* samples[] = {"q", "zz", "az", "za", "mid", "zzz", "Yq", "qRs", "wxyz", "Abcd", "zzzz"};
    // ReferenceName with a limit of 4 letters must agree with DeriveTypeName, so the derivation
    // also tries shorter names first, with the first letter changing fastest.
    for (const char* sample : samples)
    {
        const unsigned hash = StringHash(sample).Value();
        EXPECT_EQ(std::string(UnknownComponent::DeriveTypeName(StringHash(hash)).CString()), ReferenceName(hash, 4))
            << sample;
    }
    // Whatever is derived hashes back to the hash, or is the name given when nothing matches.
    for (unsigned hash : {0u, 1u, 0xdeadbeefu, 0x12345678u, StringHash("Gadget").Value()})
    {
        const String name = UnknownComponent::DeriveTypeName(StringHash(hash));
        // For hashes with no short lower-case name, the result may be "ZZZZZ", which does not hash
        // back to them.
        EXPECT_TRUE(StringHash(name).Value() == hash || name == "ZZZZZ") << hash;
        EXPECT_LE(name.Length(), 5u);
    }
}
