/*
 * Checks how ScriptInstance exposes its state as attributes. There are six registered ones,
 * followed by the script object's public fields, plus binary records for delayed calls, for
 * whole-component save and load, and for script-defined data. Each test creates instances of the
 * shared Fields script through Create. It then writes or reads attributes by name and checks their
 * values, types and modes, or the strings the script reports. Handle fields and queued calls only
 * take effect once an object exists and attributes are applied, so the order of SetAttribute,
 * CreateObject and ApplyAttributes is itself under test.
 */
#include "ScriptTestSupport.h"

#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Script/ScriptInstance.h>

using namespace Morvek;
using MorvekTest::ScriptHostFixture;

namespace
{

// Fields mixes field kinds. PublicFieldsBecomeAttributes shows that double, int8, int64, private,
// underscore-prefixed and Object@ fields are not listed. The script's ApplyAttributes reports
// "applied", which marks when the instance calls it.
const char* fieldsScript =
    "class Fields : ScriptObject {\n"
    "  int count = 3; uint ucount = 4; float speed = 1.5f; bool flag = true; String label = \"x\";\n"
    "  Vector3 dir = Vector3(1, 2, 3); Color tint;\n"
    "  double d; int8 small; int64 big; private int hidden; int _skip;\n"
    "  ScriptFile@ file; ScriptInstance@ other; Object@ anything;\n"
    "  void Show() { Report(count); Report(speed); Report(label); Report(other is null);\n"
    "    if (other !is null) Report(other.className); Report(file is null); }\n"
    "  void Tick(int n, const String&in s) { Report(\"tick \" + n + \" \" + s); }\n"
    "  void ApplyAttributes() { Report(\"applied\"); }\n"
    "}\n"
    "class Empty : ScriptObject { }\n";

class ScriptInstanceAttributeTest : public ScriptHostFixture
{
protected:
    ScriptInstanceAttributeTest() : scene_(new Scene(context_))
    {
        file_ = LoadScript("Fields.as", fieldsScript);
        node_ = scene_->CreateChild("Node");
    }

    // Attaches to node_ unless another node is given. A failed CreateObject is recorded as a test
    // failure, but the instance is still returned.
    ScriptInstance* Create(const char* className, Node* node = nullptr)
    {
        auto* instance = (node ? node : node_)->CreateComponent<ScriptInstance>();
        EXPECT_TRUE(instance->CreateObject(file_, className));
        return instance;
    }

    // Attribute names in index order, so registered ones and fields can be compared as one list.
    static std::vector<std::string> Names(const ScriptInstance* instance)
    {
        std::vector<std::string> names;
        for (const AttributeInfo& attr : *instance->GetAttributes())
            names.emplace_back(attr.name_.CString());
        return names;
    }

    SharedPtr<Scene> scene_;
    ScriptFile* file_ = nullptr;
    Node* node_ = nullptr;
};

}

TEST_F(ScriptInstanceAttributeTest, RegisteredAttributes)
{
    auto* instance = node_->CreateComponent<ScriptInstance>();
    EXPECT_EQ(Names(instance),
        (std::vector<std::string>{"Is Enabled", "Delayed Method Calls", "Script File", "Class Name", "Script Data",
            "Script Network Data"}));
    const Vector<AttributeInfo>& attrs = *instance->GetAttributes();
    const VariantType types[] = {VAR_BOOL, VAR_BUFFER, VAR_RESOURCEREF, VAR_STRING, VAR_BUFFER, VAR_BUFFER};
    const unsigned modes[] = {AM_DEFAULT, AM_FILE | AM_NOEDIT, AM_DEFAULT, AM_DEFAULT, AM_FILE | AM_NOEDIT,
        AM_NET | AM_NOEDIT};
    // Index i pairs with the i-th name in the list above.
    for (unsigned i = 0; i < 6; ++i)
    {
        EXPECT_EQ(attrs[i].type_, types[i]) << i;
        EXPECT_EQ(attrs[i].mode_, modes[i]) << i;
    }
    // The Script File default is a ResourceRef that carries only the ScriptFile type.
    EXPECT_EQ(attrs[2].defaultValue_, Variant(ResourceRef(ScriptFile::GetTypeStatic())));
    // The network attributes are the registered ones with the network mode.
    const Vector<AttributeInfo>* network = instance->GetNetworkAttributes();
    ASSERT_NE(network, nullptr);
    ASSERT_EQ(network->Size(), 4u);
    // Without an object the script data reads empty.
    EXPECT_EQ(instance->GetAttribute("Script Data"), Variant(PODVector<unsigned char>()));
}

TEST_F(ScriptInstanceAttributeTest, PublicFieldsBecomeAttributes)
{
    ScriptInstance* instance = Create("Fields");
    // Fields are appended after the six registered attributes in declaration order. The ten
    // skipped fields leave nine entries, at indices 6 to 14.
    EXPECT_EQ(Names(instance),
        (std::vector<std::string>{"Is Enabled", "Delayed Method Calls", "Script File", "Class Name", "Script Data",
            "Script Network Data", "count", "ucount", "speed", "flag", "label", "dir", "tint", "file", "other"}));
    const Vector<AttributeInfo>& attrs = *instance->GetAttributes();
    // uint maps to VAR_INT. ScriptFile@ becomes a ResourceRef, and ScriptInstance@ an int ID
    // marked AM_COMPONENTID.
    const VariantType types[] = {VAR_INT, VAR_INT, VAR_FLOAT, VAR_BOOL, VAR_STRING, VAR_VECTOR3, VAR_COLOR,
        VAR_RESOURCEREF, VAR_INT};
    const unsigned modes[] = {AM_FILE, AM_FILE, AM_FILE, AM_FILE, AM_FILE, AM_FILE, AM_FILE, AM_FILE,
        AM_FILE | AM_COMPONENTID};
    for (unsigned i = 0; i < 9; ++i)
    {
        EXPECT_EQ(attrs[6 + i].type_, types[i]) << i;
        EXPECT_EQ(attrs[6 + i].mode_, modes[i]) << i;
    }
    // Index 13 is "file" (6 + 7), which shares the Script File default.
    EXPECT_EQ(attrs[13].defaultValue_, Variant(ResourceRef(ScriptFile::GetTypeStatic())));

    // Values are read and written in the object's own fields.
    EXPECT_EQ(instance->GetAttribute("count"), Variant(3));
    EXPECT_EQ(instance->GetAttribute("dir"), Variant(Vector3(1, 2, 3)));
    EXPECT_TRUE(instance->SetAttribute("count", Variant(7)));
    EXPECT_TRUE(instance->SetAttribute("speed", Variant(2.5f)));
    EXPECT_TRUE(instance->SetAttribute("label", Variant(String("hello"))));
    EXPECT_TRUE(instance->SetAttribute("file", Variant(ResourceRef(ScriptFile::GetTypeStatic(), "Fields.as"))));
    EXPECT_EQ(instance->GetAttribute("file"), Variant(ResourceRef(ScriptFile::GetTypeStatic(), "Fields.as")));
    ASSERT_TRUE(instance->Execute("void Show()"));
    // Show reports count 7, speed 2.5, label hello, and other is null. The final "false" shows
    // that file now holds the resource named by the written ResourceRef.
    EXPECT_EQ(reports_, (std::vector<std::string>{"7", "2.5", "hello", "true", "false"}));

    // Releasing the object leaves the registered attributes only.
    instance->SetClassName("Empty");
    // Empty has no fields, so only the six registered attributes remain.
    EXPECT_EQ(instance->GetNumAttributes(), 6u);
}

TEST_F(ScriptInstanceAttributeTest, ComponentHandlesResolveByIDAfterApply)
{
    ScriptInstance* target = Create("Empty", scene_->CreateChild("Target"));
    ScriptInstance* instance = Create("Fields");
    EXPECT_EQ(instance->GetAttribute("other"), Variant(0));

    // Written IDs stay pending until the attributes are applied.
    ASSERT_TRUE(instance->SetAttribute("other", Variant(static_cast<int>(target->GetID()))));
    // The written ID reads back at once, before it is resolved.
    EXPECT_EQ(instance->GetAttribute("other"), Variant(static_cast<int>(target->GetID())));
    instance->ApplyAttributes();
    EXPECT_EQ(instance->GetAttribute("other"), Variant(static_cast<int>(target->GetID())));
    ASSERT_TRUE(instance->Execute("void Show()"));
    // Applying calls the script's ApplyAttributes first, hence "applied". The first three values
    // show the field defaults. The other handle is not null and reports Empty, and file is null.
    EXPECT_EQ(reports_, (std::vector<std::string>{"applied", "3", "1.5", "x", "false", "Empty", "true"}));

    // An unknown ID resolves to null, releasing the earlier component.
    reports_.clear();
    ASSERT_TRUE(instance->SetAttribute("other", Variant(12345)));
    instance->ApplyAttributes();
    // After an apply, an unresolved ID reads back as 0, not as the written value.
    EXPECT_EQ(instance->GetAttribute("other"), Variant(0));
    const int refsBefore = target->Refs();
    ASSERT_TRUE(instance->SetAttribute("other", Variant(static_cast<int>(target->GetID()))));
    instance->ApplyAttributes();
    // Holding the resolved handle adds exactly one reference to the target. Releasing the object
    // drops it again.
    EXPECT_EQ(target->Refs(), refsBefore + 1);
    instance->SetClassName("Empty");
    EXPECT_EQ(target->Refs(), refsBefore);
}

TEST_F(ScriptInstanceAttributeTest, DelayedMethodCallsRoundTrip)
{
    ScriptInstance* instance = Create("Fields");
    // The first call repeats every 0.5 s with two parameters. The second waits 2.0 s without
    // repeating.
    instance->DelayedExecute(0.5f, true, "void Tick(int, const String&in)", {Variant(5), Variant(String("five"))});
    instance->DelayedExecute(2.0f, false, "void Show()");
    const Variant saved = instance->GetAttribute("Delayed Method Calls");

    // The record: count, then period, delay, repeat, declaration and parameters of each call.
    MemoryBuffer reader(saved.GetBuffer());
    EXPECT_EQ(reader.ReadVLE(), 2u);
    EXPECT_EQ(reader.ReadFloat(), 0.5f);
    // Period and delay are both 0.5 because the call was just queued with 0.5.
    EXPECT_EQ(reader.ReadFloat(), 0.5f);
    EXPECT_TRUE(reader.ReadBool());
    EXPECT_EQ(reader.ReadString(), "void Tick(int, const String&in)");
    EXPECT_EQ(reader.ReadVariantVector().Size(), 2u);

    // Read before the object exists, the calls are kept and subscribe the instance once it does.
    auto* copy = scene_->CreateChild("Copy")->CreateComponent<ScriptInstance>();
    ASSERT_TRUE(copy->SetAttribute("Delayed Method Calls", saved));
    ASSERT_EQ(copy->GetDelayedCalls().Size(), 2u);
    // Calls set before any object exists are kept, but the instance does not subscribe to the
    // scene update yet.
    EXPECT_FALSE(copy->HasSubscribedToEvent(scene_, E_SCENEUPDATE));
    ASSERT_TRUE(copy->CreateObject(file_, "Fields"));
    EXPECT_TRUE(copy->HasSubscribedToEvent(scene_, E_SCENEUPDATE));
    // The copy writes back the same bytes it read.
    EXPECT_EQ(copy->GetAttribute("Delayed Method Calls"), saved);
    instance->Remove();
    // Removing the original leaves only the copy's calls. A 0.5 step makes Tick due, while Show
    // still has time left.
    scene_->Update(0.5f);
    EXPECT_EQ(reports_, std::vector<std::string>{"tick 5 five"});
}

TEST_F(ScriptInstanceAttributeTest, CorruptDelayedMethodCalls)
{
    ScriptInstance* instance = Create("Fields");
    instance->DelayedExecute(1.0f, false, "void Show()");

    // A two-call record with period 1.0, delay 0.5, no repeat and no parameters.
    VectorBuffer valid;
    valid.WriteVLE(2);
    for (unsigned i = 0; i < 2; ++i)
    {
        valid.WriteFloat(1.0f);
        valid.WriteFloat(0.5f);
        valid.WriteBool(false);
        valid.WriteString("void Show()");
        valid.WriteVariantVector(VariantVector());
    }
    const PODVector<unsigned char>& bytes = valid.GetBuffer();

    struct Case
    {
        const char* name;
        PODVector<unsigned char> data;
        unsigned calls;
    };
    // A count far beyond what the bytes can hold, a record cut inside its second call, and nothing at all.
    VectorBuffer huge;
    huge.WriteVLE(0x0fffffff);
    huge.WriteFloat(1.0f);
    PODVector<unsigned char> cut(bytes.Buffer(), bytes.Size() - 6);
    const Case cases[] = {
        {"huge count", huge.GetBuffer(), 0},
        {"cut", cut, 1},
        {"empty", PODVector<unsigned char>(), 0},
        {"valid", bytes, 2},
    };
    // Each write replaces the whole list, so the count is what that record alone decodes to.
    // Corrupt data still returns true. The last, valid case leaves the calls checked below.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(instance->SetAttribute("Delayed Method Calls", Variant(c.data)));
        EXPECT_EQ(instance->GetDelayedCalls().Size(), c.calls);
    }
    EXPECT_EQ(instance->GetDelayedCalls()[1].delay_, 0.5f);
    EXPECT_EQ(instance->GetDelayedCalls()[1].period_, 1.0f);
}

TEST_F(ScriptInstanceAttributeTest, BinaryRecordRoundTrip)
{
    ScriptInstance* instance = Create("Fields");
    ASSERT_TRUE(instance->SetAttribute("count", Variant(11)));
    ASSERT_TRUE(instance->SetAttribute("label", Variant(String("saved"))));
    instance->DelayedExecute(1.0f, true, "void Show()");
    VectorBuffer record;
    // Save writes every attribute, including the appended fields, in index order.
    ASSERT_TRUE(instance->Serializable::Save(record));

    // Loading writes the file and the class first, which creates the object and appends its fields,
    // whose values follow in the same record.
    auto* copy = scene_->CreateChild("Copy")->CreateComponent<ScriptInstance>();
    MemoryBuffer source(record.GetBuffer());
    ASSERT_TRUE(copy->Serializable::Load(source));
    // The whole record was consumed: the field values were read after the class name had created
    // the fields.
    EXPECT_TRUE(source.IsEof());
    ASSERT_NE(copy->GetScriptObject(), nullptr);
    EXPECT_EQ(copy->GetAttribute("count"), Variant(11));
    EXPECT_EQ(copy->GetAttribute("label"), Variant(String("saved")));
    EXPECT_EQ(copy->GetDelayedCalls().Size(), 1u);
    // The loaded delayed call subscribed the copy once the object existed.
    EXPECT_TRUE(copy->HasSubscribedToEvent(scene_, E_SCENEUPDATE));
}

TEST_F(ScriptInstanceAttributeTest, ScriptDataThroughSaveAndLoad)
{
    Write("Data.as",
        "class Saver : ScriptObject { int value = 5;\n"
        "  void Save(Serializer& dest) { dest.WriteInt(value); dest.WriteString(\"tail\"); }\n"
        "  void Load(Deserializer& source) { value = source.ReadInt(); Report(source.ReadString()); Report(value); }\n"
        "  void WriteNetworkUpdate(Serializer& dest) { dest.WriteInt(-value); }\n"
        "  void ReadNetworkUpdate(Deserializer& source) { Report(source.ReadInt()); } }\n");
    auto* file = cache_->GetResource<ScriptFile>("Data.as");
    ASSERT_NE(file, nullptr) << script_->GetLastMessage().CString();
    auto* instance = node_->CreateComponent<ScriptInstance>();
    ASSERT_TRUE(instance->CreateObject(file, "Saver"));

    const Variant data = instance->GetAttribute("Script Data");
    // 9 bytes: 4 for the int and 5 for "tail" as written by the script's Save.
    ASSERT_EQ(data.GetBuffer().Size(), 9u);
    MemoryBuffer reader(data.GetBuffer());
    EXPECT_EQ(reader.ReadInt(), 5);
    EXPECT_EQ(reader.ReadString(), "tail");

    VectorBuffer incoming;
    incoming.WriteInt(12);
    incoming.WriteString("loaded");
    ASSERT_TRUE(instance->SetAttribute("Script Data", Variant(incoming.GetBuffer())));
    // Writing Script Data calls the script's Load, which reads the string and then reports the int
    // it stored.
    EXPECT_EQ(reports_, (std::vector<std::string>{"loaded", "12"}));

    const Variant network = instance->GetAttribute("Script Network Data");
    MemoryBuffer networkReader(network.GetBuffer());
    // WriteNetworkUpdate writes the negated value, so the 12 that Load stored becomes -12.
    EXPECT_EQ(networkReader.ReadInt(), -12);
    reports_.clear();
    ASSERT_TRUE(instance->SetAttribute("Script Network Data", network));
    // Writing the network record back calls ReadNetworkUpdate with the same bytes.
    EXPECT_EQ(reports_, std::vector<std::string>{"-12"});

    // An object without "void Save(Serializer&)" gives empty data, and reading data calls nothing.
    auto* empty = node_->CreateComponent<ScriptInstance>();
    ASSERT_TRUE(empty->CreateObject(file_, "Empty"));
    EXPECT_TRUE(empty->GetAttribute("Script Data").GetBuffer().Empty());
    EXPECT_TRUE(empty->SetAttribute("Script Data", Variant(incoming.GetBuffer())));
}
