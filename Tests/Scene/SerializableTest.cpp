/*
 * Tests attribute storage on serializable objects: access by index and name, the binary record,
 * the XML form, instance defaults, reset, the temporary flag and network state. AllTypes carries
 * one attribute of each storable type, plus an enum, an accessor and three attributes with special
 * flags, so one Fill and one ExpectSameAs cover a whole round trip. Nesting loads a second object
 * from inside its own setter while the outer load is still running. Growing registers more
 * attributes part way through a load. Each test gets a fresh context whose SetUp registers these
 * types, and TempDirectory supplies real files for the file round trips.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Serializable.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

using namespace Morvek;

namespace
{

// The underlying type is one byte, so the enum attribute has a single byte of storage; afterMood_
// checks that nothing past it is written.
enum class Mood : unsigned char
{
    Calm = 0,
    Happy,
    Angry,
};

// The name table ends at nullptr, and a name's index is its stored value, so "Angry" is 2.
const char* const moodNames[] = {"Calm", "Happy", "Angry", nullptr};

// One attribute of every type that can be kept in attribute storage, an enum and two accessors.
class AllTypes : public Serializable
{
    MORVEK_OBJECT(AllTypes, Serializable);

public:
    explicit AllTypes(Context* context) : Serializable(context) {}

    // Registration order fixes the indices the tests use: Int is 0, Quaternion 6, Color 7, Mood 16
    // and Scale 17.
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<AllTypes>();
        MORVEK_ATTRIBUTE("Int", int, int_, 7, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Bool", bool, bool_, false, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Float", float, float_, 0.0f, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Vector2", Vector2, vector2_, Vector2::ZERO, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Vector3", Vector3, vector3_, Vector3::ZERO, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Vector4", Vector4, vector4_, Vector4::ZERO, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Quaternion", Quaternion, quaternion_, Quaternion::IDENTITY, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Color", Color, color_, Color::WHITE, AM_DEFAULT);
        MORVEK_ATTRIBUTE("String", String, string_, String::EMPTY, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Buffer", PODVector<unsigned char>, buffer_, Variant::emptyBuffer, AM_DEFAULT);
        MORVEK_ATTRIBUTE("ResourceRef", ResourceRef, resourceRef_, Variant::emptyResourceRef, AM_DEFAULT);
        MORVEK_ATTRIBUTE("ResourceRefList", ResourceRefList, resourceRefList_, Variant::emptyResourceRefList,
            AM_DEFAULT);
        MORVEK_ATTRIBUTE("VariantVector", VariantVector, variantVector_, Variant::emptyVariantVector, AM_DEFAULT);
        MORVEK_ATTRIBUTE("VariantMap", VariantMap, variantMap_, Variant::emptyVariantMap, AM_DEFAULT);
        MORVEK_ATTRIBUTE("IntRect", IntRect, intRect_, IntRect::ZERO, AM_DEFAULT);
        MORVEK_ATTRIBUTE("IntVector2", IntVector2, intVector2_, IntVector2::ZERO, AM_DEFAULT);
        MORVEK_ENUM_ATTRIBUTE("Mood", mood_, moodNames, 0, AM_DEFAULT);
        MORVEK_ACCESSOR_ATTRIBUTE("Scale", GetScale, SetScale, float, 1.0f, AM_DEFAULT);
        // Not a file attribute: never in the binary record or the XML form.
        MORVEK_ATTRIBUTE("NetOnly", int, netOnly_, 0, AM_NET);
        // NoEdit and NodeRef are file attributes that ResetToDefault is expected to leave alone,
        // one through AM_NOEDIT and one through AM_NODEID.
        MORVEK_ATTRIBUTE("NoEdit", int, noEdit_, 0, AM_FILE | AM_NOEDIT);
        MORVEK_ATTRIBUTE("NodeRef", int, nodeRef_, 0, AM_FILE | AM_NODEID);
    }

    float GetScale() const { return scale_; }
    // Counting calls lets a test tell a write through the accessor from a direct write to scale_.
    void SetScale(float scale)
    {
        scale_ = scale;
        ++scaleSets_;
    }
    // Counts calls; the tests expect one per SetAttribute on an attribute that includes AM_NET and
    // none for a file-only one.
    void MarkNetworkUpdate() override { ++networkUpdates_; }

    // Gives every attribute a value different from its default.
    void Fill()
    {
        int_ = -123456;
        bool_ = true;
        float_ = 3.25f;
        vector2_ = Vector2(1.5f, -2.0f);
        vector3_ = Vector3(1.0f, 2.0f, 3.0f);
        vector4_ = Vector4(4.0f, 5.0f, 6.0f, 7.0f);
        quaternion_ = Quaternion(0.5f, 0.5f, 0.5f, 0.5f);
        color_ = Color(0.25f, 0.5f, 0.75f, 0.125f);
        string_ = "text with spaces";
        // Holds a zero byte and 255, the lowest and highest byte values, so the buffer must round
        // trip byte for byte.
        buffer_ = {1, 2, 0, 255};
        resourceRef_ = ResourceRef(XMLFile::GetTypeStatic(), "Objects/Stone.xml");
        // The empty name between two names checks that empty entries keep their place in the list.
        resourceRefList_ = ResourceRefList(ValueAnimation::GetTypeStatic(), {"A.xml", "", "B.xml"});
        variantVector_ = {Variant(5), Variant("five"), Variant(Vector3(5.0f, 5.0f, 5.0f))};
        variantMap_[StringHash("Health")] = 42;
        variantMap_[StringHash("Name")] = "hero";
        intRect_ = IntRect(1, 2, 3, 4);
        intVector2_ = IntVector2(-5, 6);
        mood_ = Mood::Angry;
        scale_ = 2.5f;
        noEdit_ = 9;
        nodeRef_ = 11;
    }

    // Each check is an EXPECT, so a single call reports every mismatch; netOnly_, scaleSets_ and
    // networkUpdates_ are left out because they are not expected to round trip.
    void ExpectSameAs(const AllTypes& o) const
    {
        EXPECT_EQ(int_, o.int_);
        EXPECT_EQ(bool_, o.bool_);
        EXPECT_EQ(float_, o.float_);
        EXPECT_EQ(vector2_, o.vector2_);
        EXPECT_EQ(vector3_, o.vector3_);
        EXPECT_EQ(vector4_, o.vector4_);
        EXPECT_EQ(quaternion_, o.quaternion_);
        EXPECT_EQ(color_, o.color_);
        EXPECT_EQ(string_, o.string_);
        EXPECT_EQ(buffer_, o.buffer_);
        EXPECT_EQ(resourceRef_, o.resourceRef_);
        EXPECT_EQ(resourceRefList_, o.resourceRefList_);
        EXPECT_EQ(variantVector_, o.variantVector_);
        EXPECT_EQ(variantMap_, o.variantMap_);
        EXPECT_EQ(intRect_, o.intRect_);
        EXPECT_EQ(intVector2_, o.intVector2_);
        EXPECT_EQ(mood_, o.mood_);
        EXPECT_EQ(scale_, o.scale_);
        EXPECT_EQ(noEdit_, o.noEdit_);
        EXPECT_EQ(nodeRef_, o.nodeRef_);
    }

    int int_ = 7;
    bool bool_ = false;
    float float_ = 0.0f;
    Vector2 vector2_;
    Vector3 vector3_;
    Vector4 vector4_;
    Quaternion quaternion_;
    Color color_;
    String string_;
    PODVector<unsigned char> buffer_;
    ResourceRef resourceRef_;
    ResourceRefList resourceRefList_;
    VariantVector variantVector_;
    VariantMap variantMap_;
    IntRect intRect_;
    IntVector2 intVector2_;
    Mood mood_ = Mood::Calm;
    // Guards the byte after the one-byte enum against wide writes.
    unsigned char afterMood_ = 0xAB;
    float scale_ = 1.0f;
    int scaleSets_ = 0;
    int netOnly_ = 0;
    int noEdit_ = 0;
    int nodeRef_ = 0;
    int networkUpdates_ = 0;
};

// Number of file attributes of AllTypes.
const unsigned NUM_FILE_ATTRIBUTES = 20;

// A type that registers no attributes.
class Bare : public Serializable
{
    MORVEK_OBJECT(Bare, Serializable);

public:
    explicit Bare(Context* context) : Serializable(context) {}
};

// Counts TemporaryChanged events and keeps the last P_SERIALIZABLE pointer, so a test can check
// both how many were sent and who sent them.
class Listener : public Object
{
    MORVEK_OBJECT(Listener, Object);

public:
    explicit Listener(Context* context) : Object(context) {}
    void HandleTemporary(StringHash, VariantMap& eventData)
    {
        ++count_;
        sender_ = eventData[TemporaryChanged::P_SERIALIZABLE].GetPtr();
    }
    int count_ = 0;
    RefCounted* sender_ = nullptr;
};

// A record that can hold another: setting "Inner" loads a second object from the bytes while the first is
// still being loaded.
class Nesting : public Serializable
{
    MORVEK_OBJECT(Nesting, Serializable);

public:
    explicit Nesting(Context* context) : Serializable(context) {}
    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Nesting>();
        MORVEK_ATTRIBUTE("Name", String, name_, String::EMPTY, AM_DEFAULT);
        MORVEK_ACCESSOR_ATTRIBUTE("Inner", GetInner, SetInner, PODVector<unsigned char>, Variant::emptyBuffer,
            AM_DEFAULT);
        MORVEK_ATTRIBUTE("Position", Vector3, position_, Vector3::ZERO, AM_DEFAULT);
        MORVEK_ATTRIBUTE("Tag", String, tag_, String::EMPTY, AM_DEFAULT);
    }
    const PODVector<unsigned char>& GetInner() const { return innerRecord_; }
    // Keeps the raw bytes for GetInner, then drops any old inner object; for non-empty bytes it
    // builds a new one and loads it with instance defaults while the outer Load is still partway
    // through its own record.
    void SetInner(const PODVector<unsigned char>& record)
    {
        innerRecord_ = record;
        inner_.Reset();
        if (record.Empty())
            return;
        inner_ = new Nesting(context_);
        MemoryBuffer source(record);
        // innerLoaded_ is only written here, so it keeps its previous value when the bytes are
        // empty.
        innerLoaded_ = inner_->Load(source, true);
    }

    String name_;
    PODVector<unsigned char> innerRecord_;
    Vector3 position_;
    String tag_;
    SharedPtr<Nesting> inner_;
    bool innerLoaded_ = false;
};

class SerializableTest : public ::testing::Test
{
protected:
    // XMLFile and ValueAnimation are registered because the XML form names the resource types that
    // Fill's ResourceRef and ResourceRefList use.
    void SetUp() override
    {
        AllTypes::RegisterObject(context_);
        Nesting::RegisterObject(context_);
        // The XML form names resource types by their registered names.
        XMLFile::RegisterObject(context_);
        ValueAnimation::RegisterObject(context_);
    }

    SharedPtr<Context> context_{new Context()};
    MorvekTest::TempDirectory dir_;
};

TEST_F(SerializableTest, AttributesByIndexAndName)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    // The 20 file attributes plus the single AM_NET one.
    EXPECT_EQ(object->GetNumAttributes(), NUM_FILE_ATTRIBUTES + 1);

    // Index 0 is Int, whose registered default is 7.
    EXPECT_EQ(object->GetAttribute(0), Variant(7));
    EXPECT_TRUE(object->SetAttribute(0, Variant(99)));
    EXPECT_EQ(object->int_, 99);
    EXPECT_TRUE(object->SetAttribute("Vector3", Variant(Vector3(1.0f, 2.0f, 3.0f))));
    EXPECT_EQ(object->GetAttribute("Vector3"), Variant(Vector3(1.0f, 2.0f, 3.0f)));

    // Accessor attributes go through the class's setter.
    EXPECT_TRUE(object->SetAttribute("Scale", Variant(4.0f)));
    EXPECT_EQ(object->scaleSets_, 1);
    EXPECT_EQ(object->GetAttribute("Scale"), Variant(4.0f));

    // Enums live in one byte and read back as Int.
    EXPECT_TRUE(object->SetAttribute("Mood", Variant(2)));
    EXPECT_EQ(object->mood_, Mood::Angry);
    // 0xAB still in place shows that writing Mood touched only its one byte.
    EXPECT_EQ(object->afterMood_, 0xAB);
    EXPECT_EQ(object->GetAttribute("Mood"), Variant(2));

    // Names match exactly.
    EXPECT_FALSE(object->SetAttribute("vector3", Variant(Vector3::ONE)));
    EXPECT_TRUE(object->GetAttribute("vector3").IsEmpty());
    // An unknown name or an index past the end gives an empty Variant on read and false on write.
    EXPECT_TRUE(object->GetAttribute(1000).IsEmpty());
    EXPECT_FALSE(object->SetAttribute(1000, Variant(1)));
}

TEST_F(SerializableTest, WrongTypeIsRefusedButDirectWriteGivesTypeDefault)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    object->Fill();
    // SetAttribute refuses a Float for a Color attribute and keeps the old value; OnSetAttribute
    // skips that check, and the test expects the target type's default (white, identity) to be
    // written instead.
    EXPECT_FALSE(object->SetAttribute("Color", Variant(1.0f)));
    EXPECT_EQ(object->color_, Color(0.25f, 0.5f, 0.75f, 0.125f));

    const Vector<AttributeInfo>& attributes = *object->GetAttributes();
    // Index 7 is Color and index 6 is Quaternion.
    object->OnSetAttribute(attributes[7], Variant(1.0f));
    EXPECT_EQ(object->color_, Color::WHITE);
    object->OnSetAttribute(attributes[6], Variant(1.0f));
    EXPECT_EQ(object->quaternion_, Quaternion::IDENTITY);
}

TEST_F(SerializableTest, NetworkAttributesMarkAnUpdateOnStorageWrites)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    // Int is registered with AM_DEFAULT and marks an update; NoEdit is AM_FILE | AM_NOEDIT, so the
    // count stays at 1.
    EXPECT_TRUE(object->SetAttribute("Int", Variant(1)));
    EXPECT_EQ(object->networkUpdates_, 1);
    EXPECT_TRUE(object->SetAttribute("NoEdit", Variant(1)));
    EXPECT_EQ(object->networkUpdates_, 1);
}

TEST_F(SerializableTest, BinaryRecordThroughRealFileRestoresEveryValue)
{
    SharedPtr<AllTypes> source(new AllTypes(context_));
    source->Fill();
    source->netOnly_ = 77;
    // Writing in an inner scope closes the file before it is reopened for reading.
    const String path((dir_ / "record.bin").c_str());
    {
        File file(context_, path, FILE_WRITE);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(source->Save(file));
    }

    SharedPtr<AllTypes> loaded(new AllTypes(context_));
    File file(context_, path, FILE_READ);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_TRUE(loaded->Load(file));
    // IsEof confirms that Load used the whole record and left no trailing bytes.
    EXPECT_TRUE(file.IsEof());
    source->ExpectSameAs(*loaded);
    // Not a file attribute.
    EXPECT_EQ(loaded->netOnly_, 0);
}

TEST_F(SerializableTest, BinaryRecordIsPlainConcatenationOfValues)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    VectorBuffer expected;
    const Vector<AttributeInfo>& attributes = *object->GetAttributes();
    // Writes each AM_FILE attribute's value with WriteVariantData in registration order and skips
    // NetOnly; equal buffers mean the record holds nothing besides these values.
    for (unsigned i = 0; i < attributes.Size(); ++i)
    {
        if (attributes[i].mode_ & AM_FILE)
            expected.WriteVariantData(object->GetAttribute(i));
    }
    VectorBuffer record;
    EXPECT_TRUE(object->Save(record));
    EXPECT_EQ(record.GetBuffer(), expected.GetBuffer());
}

TEST_F(SerializableTest, TruncatedRecordFailsAndKeepsWhatWasRead)
{
    SharedPtr<AllTypes> source(new AllTypes(context_));
    source->Fill();
    VectorBuffer record;
    ASSERT_TRUE(source->Save(record));

    // Cut after the first three values: Int (4 bytes), Bool (1), Float (4).
    const unsigned cut = 9;
    // Load reads three values, fails on the fourth, returns false and leaves the buffer's position
    // at the cut.
    MemoryBuffer truncated(record.GetData(), cut);
    SharedPtr<AllTypes> loaded(new AllTypes(context_));
    EXPECT_FALSE(loaded->Load(truncated));
    EXPECT_EQ(truncated.GetPosition(), cut);
    EXPECT_EQ(loaded->int_, source->int_);
    EXPECT_EQ(loaded->bool_, source->bool_);
    EXPECT_EQ(loaded->float_, source->float_);
    // The rest is untouched.
    EXPECT_EQ(loaded->vector2_, Vector2::ZERO);
    EXPECT_EQ(loaded->string_, String::EMPTY);
    EXPECT_EQ(loaded->scale_, 1.0f);

    // Cut inside the Vector2 that follows: it keeps its old value.
    MemoryBuffer inside(record.GetData(), cut + 5);
    // cut + 5 is 14, five bytes into the 8-byte Vector2; a partial value must not be written.
    SharedPtr<AllTypes> partly(new AllTypes(context_));
    partly->vector2_ = Vector2(9.0f, 9.0f);
    EXPECT_FALSE(partly->Load(inside));
    EXPECT_EQ(partly->float_, source->float_);
    EXPECT_EQ(partly->vector2_, Vector2(9.0f, 9.0f));

    // An empty record fails at once and changes nothing.
    MemoryBuffer empty(record.GetData(), 0);
    // With nothing to read, Int keeps its registered default of 7.
    SharedPtr<AllTypes> untouched(new AllTypes(context_));
    EXPECT_FALSE(untouched->Load(empty));
    EXPECT_EQ(untouched->int_, 7);
}

TEST_F(SerializableTest, LoadCanSetInstanceDefaults)
{
    SharedPtr<AllTypes> source(new AllTypes(context_));
    source->Fill();
    VectorBuffer record;
    ASSERT_TRUE(source->Save(record));

    SharedPtr<AllTypes> loaded(new AllTypes(context_));
    // Save left the position at the end, so the record is rewound first; passing true stores each
    // loaded value as an instance default.
    record.Seek(0);
    ASSERT_TRUE(loaded->Load(record, true));
    EXPECT_EQ(loaded->GetInstanceDefault("String"), Variant("text with spaces"));
    EXPECT_EQ(loaded->GetAttributeDefault("Int"), Variant(-123456));
    // Index 17 is Scale, which was loaded as 2.5.
    EXPECT_EQ(loaded->GetAttributeDefault(17), Variant(2.5f));
    // NetOnly is not in the record, so it gets no instance default.
    EXPECT_TRUE(loaded->GetInstanceDefault("NetOnly").IsEmpty());

    // After removal, attribute defaults fall back to the registered values, and unknown names or
    // indices give empty.
    loaded->RemoveInstanceDefault();
    EXPECT_TRUE(loaded->GetInstanceDefault("String").IsEmpty());
    EXPECT_EQ(loaded->GetAttributeDefault("Int"), Variant(7));
    EXPECT_TRUE(loaded->GetAttributeDefault("Missing").IsEmpty());
    EXPECT_TRUE(loaded->GetAttributeDefault(1000).IsEmpty());
}

TEST_F(SerializableTest, LoadsInsideASetterAndRecordAfterRecordKeepEveryValueApart)
{
    // Innermost first: each record holds the next one in as its "Inner" bytes.
    PODVector<unsigned char> innerBytes;
    // The long innermost name gives each level a string of a different length from the levels
    // around it.
    const char* const names[] = {"a rather long innermost name, longer than the outer ones", "mid", "outer"};
    // Level 0 is saved with empty Inner, and each later level embeds the record before it, so
    // level 2 holds level 1, which holds level 0.
    for (unsigned level = 0; level < 3; ++level)
    {
        SharedPtr<Nesting> object(new Nesting(context_));
        object->name_ = names[level];
        object->innerRecord_ = innerBytes;
        object->position_ = Vector3((float)level, 1.0f, 2.0f);
        object->tag_ = String("tag ") + String(level);
        VectorBuffer record;
        ASSERT_TRUE(object->Save(record));
        innerBytes = record.GetBuffer();
    }
    const PODVector<unsigned char> outerBytes = innerBytes;

    // The same record twice, and a short one between, into objects of one type.
    SharedPtr<Nesting> shortOne(new Nesting(context_));
    shortOne->name_ = "s";
    VectorBuffer shortRecord;
    ASSERT_TRUE(shortOne->Save(shortRecord));
    // Loading outer, then short, then outer again checks that no load leaves state behind that
    // changes the next one.
    const PODVector<unsigned char>* const sequence[] = {&outerBytes, &shortRecord.GetBuffer(), &outerBytes};
    for (const PODVector<unsigned char>* bytes : sequence)
    {
        SharedPtr<Nesting> loaded(new Nesting(context_));
        MemoryBuffer source(*bytes);
        ASSERT_TRUE(loaded->Load(source, true));
        // The short record was saved with empty Inner and Tag, so it has no inner object and an
        // empty tag.
        if (bytes != &outerBytes)
        {
            EXPECT_EQ(loaded->name_, "s");
            EXPECT_TRUE(loaded->inner_.Null());
            EXPECT_EQ(loaded->tag_, "");
            continue;
        }
        // Walks inward from the outer object at depth 2; each inner_ must hold the level saved at
        // that depth, and the innermost has no inner_.
        const Nesting* level = loaded;
        for (int depth = 2; depth >= 0; --depth)
        {
            SCOPED_TRACE(depth);
            ASSERT_NE(level, nullptr);
            EXPECT_EQ(level->name_, names[depth]);
            EXPECT_EQ(level->position_, Vector3((float)depth, 1.0f, 2.0f));
            EXPECT_EQ(level->tag_, String("tag ") + String(depth));
            // The value handed to the instance defaults after the setter's own load is still the one read.
            EXPECT_EQ(level->GetInstanceDefault("Inner"), Variant(level->innerRecord_));
            EXPECT_EQ(level->GetInstanceDefault("Name"), Variant(names[depth]));
            // Level 0 had empty Inner bytes, so SetInner returned early and innerLoaded_ stayed
            // false.
            if (depth)
            {
                EXPECT_TRUE(level->innerLoaded_);
            }
            level = level->inner_;
        }
        EXPECT_EQ(level, nullptr);
    }
}

TEST_F(SerializableTest, ResetToDefaultSkipsNoEditAndIdsAndPrefersInstanceDefaults)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    object->Fill();
    // The instance default of 8 wins over the registered 0 for Float, while NoEdit and NodeRef
    // keep Fill's 9 and 11.
    object->SetInstanceDefault("Float", Variant(8.0f));
    object->ResetToDefault();
    EXPECT_EQ(object->int_, 7);
    EXPECT_EQ(object->float_, 8.0f);
    EXPECT_EQ(object->string_, String::EMPTY);
    EXPECT_EQ(object->color_, Color::WHITE);
    EXPECT_EQ(object->mood_, Mood::Calm);
    EXPECT_EQ(object->scale_, 1.0f);
    EXPECT_EQ(object->noEdit_, 9);
    EXPECT_EQ(object->nodeRef_, 11);
}

TEST_F(SerializableTest, TypeWithoutAttributesLoadsAndSavesNothing)
{
    SharedPtr<Bare> object(new Bare(context_));
    // With no attributes, Save writes zero bytes, loading an empty buffer succeeds, and index 0 is
    // out of range.
    EXPECT_EQ(object->GetNumAttributes(), 0u);
    VectorBuffer buffer;
    EXPECT_TRUE(object->Save(buffer));
    EXPECT_EQ(buffer.GetSize(), 0u);
    EXPECT_TRUE(object->Load(buffer));
    EXPECT_FALSE(object->SetAttribute(0, Variant(1)));
    EXPECT_TRUE(object->GetAttribute(0).IsEmpty());
}

TEST_F(SerializableTest, TemporaryFlagSendsEventOnlyOnChange)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    SharedPtr<Listener> listener(new Listener(context_));
    // Subscribes only to this object's TemporaryChanged events.
    listener->SubscribeToEvent(object, E_TEMPORARYCHANGED,
        new EventHandlerImpl<Listener>(listener.Get(), &Listener::HandleTemporary));

    EXPECT_FALSE(object->IsTemporary());
    // Setting the current value sends nothing; each real change sends exactly one event.
    object->SetTemporary(false);
    EXPECT_EQ(listener->count_, 0);
    object->SetTemporary(true);
    EXPECT_TRUE(object->IsTemporary());
    EXPECT_EQ(listener->count_, 1);
    EXPECT_EQ(listener->sender_, object.Get());
    object->SetTemporary(true);
    EXPECT_EQ(listener->count_, 1);
    object->SetTemporary(false);
    EXPECT_EQ(listener->count_, 2);
}

// Saves the object's XML form into a fresh document and returns its root.
XMLElement SaveToDocument(const Serializable& object, XMLFile& file)
{
    XMLElement root = file.CreateRoot("object");
    EXPECT_TRUE(object.SaveXML(root));
    return root;
}

// A type that saves attributes equal to their defaults too, as nodes and scenes do.
class SavesDefaults : public AllTypes
{
    MORVEK_OBJECT(SavesDefaults, AllTypes);

public:
    explicit SavesDefaults(Context* context) : AllTypes(context) {}
    // Returns AllTypes' list, since this type registers no attributes of its own.
    const Vector<AttributeInfo>* GetAttributes() const override
    {
        return context_->GetAttributes(AllTypes::GetTypeStatic());
    }
    // Makes SaveXML write every file attribute, including those equal to their defaults.
    bool SaveDefaultAttributes() const override { return true; }
};

TEST_F(SerializableTest, XMLThroughRealFileRestoresEveryValue)
{
    SharedPtr<AllTypes> source(new AllTypes(context_));
    source->Fill();
    const String path((dir_ / "object.xml").c_str());
    {
        SharedPtr<XMLFile> xml(new XMLFile(context_));
        SaveToDocument(*source, *xml);
        File file(context_, path, FILE_WRITE);
        ASSERT_TRUE(file.IsOpen());
        ASSERT_TRUE(xml->Save(file));
    }

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    File file(context_, path, FILE_READ);
    ASSERT_TRUE(xml->Load(file));
    SharedPtr<AllTypes> loaded(new AllTypes(context_));
    EXPECT_TRUE(loaded->LoadXML(xml->GetRoot("object")));
    source->ExpectSameAs(*loaded);

    // The enum is written by name.
    bool sawMood = false;
    // Looks at every saved element: Mood must be written by its table name and NetOnly must not
    // appear.
    for (XMLElement e = xml->GetRoot().GetChild("attribute"); e; e = e.GetNext("attribute"))
    {
        if (e.GetAttribute("name") == "Mood")
        {
            EXPECT_EQ(e.GetAttribute("value"), "Angry");
            sawMood = true;
        }
        EXPECT_NE(e.GetAttribute("name"), "NetOnly");
    }
    EXPECT_TRUE(sawMood);
}

TEST_F(SerializableTest, XMLWritesOnlyValuesThatDifferFromTheirDefaults)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    object->float_ = 2.0f;
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = SaveToDocument(*object, *xml);
    XMLElement only = root.GetChild("attribute");
    ASSERT_TRUE(only);
    EXPECT_EQ(only.GetAttribute("name"), "Float");
    // Float 2.0 is written as "2"; every other attribute equals its default and is left out.
    EXPECT_EQ(only.GetAttribute("value"), "2");
    EXPECT_FALSE(only.GetNext("attribute"));

    // An instance default counts as the default.
    object->SetInstanceDefault("Float", Variant(2.0f));
    SharedPtr<XMLFile> none(new XMLFile(context_));
    EXPECT_FALSE(SaveToDocument(*object, *none).GetChild("attribute"));

    // Classes that save defaults list every file attribute in registration order.
    SharedPtr<SavesDefaults> full(new SavesDefaults(context_));
    SharedPtr<XMLFile> fullXml(new XMLFile(context_));
    unsigned count = 0;
    const Vector<AttributeInfo>& attributes = *full->GetAttributes();
    unsigned index = 0;
    // The inner while skips non-file attributes, so each element is paired with the next file
    // attribute; count must end at 20.
    for (XMLElement e = SaveToDocument(*full, *fullXml).GetChild("attribute"); e; e = e.GetNext("attribute"), ++count)
    {
        while (!(attributes[index].mode_ & AM_FILE))
            ++index;
        EXPECT_EQ(e.GetAttribute("name"), attributes[index++].name_);
    }
    EXPECT_EQ(count, NUM_FILE_ATTRIBUTES);
}

TEST_F(SerializableTest, XMLElementsMatchInAnyOrder)
{
    SharedPtr<AllTypes> source(new AllTypes(context_));
    source->Fill();
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement saved = SaveToDocument(*source, *xml);

    // The elements in reverse order in a second document.
    SharedPtr<XMLFile> reversed(new XMLFile(context_));
    XMLElement root = reversed->CreateRoot("object");
    Vector<XMLElement> elements;
    for (XMLElement e = saved.GetChild("attribute"); e; e = e.GetNext("attribute"))
        elements.Push(e);
    // i-- > 0 walks from the last element to the first without the unsigned index wrapping past
    // zero.
    for (unsigned i = elements.Size(); i-- > 0;)
    {
        // Elements are rebuilt from the source's values so that nested forms survive.
        const String name = elements[i].GetAttribute("name");
        XMLElement e = root.CreateChild("attribute");
        e.SetAttribute("name", name);
        if (name == "Mood")
            e.SetAttribute("value", "angry");
        else
            e.SetVariantValue(source->GetAttribute(name));
    }
    // Unknown names are skipped without failing.
    XMLElement unknown = root.CreateChild("attribute");
    unknown.SetAttribute("name", "Nonexistent");
    unknown.SetAttribute("value", "1");
    // A value that reads as nothing is skipped too.
    XMLElement empty = root.CreateChild("attribute");
    empty.SetAttribute("name", "NetOnly");
    empty.SetAttribute("value", "5");

    SharedPtr<AllTypes> loaded(new AllTypes(context_));
    EXPECT_TRUE(loaded->LoadXML(root));
    // Enum names match ignoring case.
    source->ExpectSameAs(*loaded);
    // Not a file attribute: never loaded from XML.
    EXPECT_EQ(loaded->netOnly_, 0);
}

TEST_F(SerializableTest, XMLStartIndexWrapsAroundForRepeatedNames)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("object");
    const char* const cases[][2] = {
        {"Mood", "Happy"},
        {"Int", "5"},
        {"Mood", "calm"},
        {"Int", "6"},
        {"Mood", "Furious"},
        {"NodeRef", "3"},
    };
    for (const auto& c : cases)
    {
        XMLElement e = root.CreateChild("attribute");
        e.SetAttribute("name", c[0]);
        e.SetAttribute("value", c[1]);
    }
    // Loaded with instance defaults. Each repeated name applies in turn, so Int ends at 6.
    // "Furious" is not in moodNames, so Mood keeps 0 from "calm". Each search goes on past the end
    // of the list, so Int is found after Mood.
    SharedPtr<AllTypes> loaded(new AllTypes(context_));
    loaded->mood_ = Mood::Angry;
    EXPECT_TRUE(loaded->LoadXML(root, true));
    EXPECT_EQ(loaded->int_, 6);
    // The unmatched enum name left the value set by the element before it.
    EXPECT_EQ(loaded->mood_, Mood::Calm);
    EXPECT_EQ(loaded->nodeRef_, 3);
    EXPECT_EQ(loaded->GetInstanceDefault("Int"), Variant(6));
    EXPECT_EQ(loaded->GetInstanceDefault("Mood"), Variant(0));
    EXPECT_TRUE(loaded->GetInstanceDefault("Float").IsEmpty());
}

TEST_F(SerializableTest, XMLEnumOutsideItsTableIsWrittenAsNumberAndReadsAsNothing)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    // 7 is past the three names in moodNames, so SaveXML writes the number; LoadXML finds no
    // matching name and leaves Happy in place.
    object->mood_ = static_cast<Mood>(7);
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = SaveToDocument(*object, *xml);
    XMLElement e = root.GetChild("attribute");
    ASSERT_TRUE(e);
    EXPECT_EQ(e.GetAttribute("name"), "Mood");
    EXPECT_EQ(e.GetAttribute("value"), "7");

    SharedPtr<AllTypes> loaded(new AllTypes(context_));
    loaded->mood_ = Mood::Happy;
    EXPECT_TRUE(loaded->LoadXML(root));
    EXPECT_EQ(loaded->mood_, Mood::Happy);
}

TEST_F(SerializableTest, XMLNullElementsFailAndBareTypesSucceed)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    // A default-constructed XMLElement is null, and both load and save fail on it, even for a type
    // with no attributes.
    XMLElement null;
    EXPECT_FALSE(object->LoadXML(null));
    EXPECT_FALSE(object->SaveXML(null));

    SharedPtr<Bare> bare(new Bare(context_));
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("object");
    EXPECT_TRUE(bare->SaveXML(root));
    EXPECT_FALSE(root.GetChild("attribute"));
    XMLElement e = root.CreateChild("attribute");
    e.SetAttribute("name", "Int");
    e.SetAttribute("value", "1");
    // Bare has no attributes, so the Int element is skipped and the load still succeeds.
    EXPECT_TRUE(bare->LoadXML(root));
    EXPECT_FALSE(bare->LoadXML(null));
}

// Setting "Count" registers that many more attributes for the type, as script objects do when their
// class is set; their values follow in the same record.
class Growing : public Serializable
{
    MORVEK_OBJECT(Growing, Serializable);

public:
    explicit Growing(Context* context) : Serializable(context) {}

    static void RegisterObject(Context* context)
    {
        context->RegisterFactory<Growing>();
        MORVEK_ACCESSOR_ATTRIBUTE("Count", GetCount, SetCount, int, 0, AM_DEFAULT);
    }

    int GetCount() const { return count_; }
    // Registers ValueN on the type's shared list for each N from Size()-1 up to count-1; with only
    // Count registered, Size is 1, so SetCount(40) adds Value0 to Value39, and a second call with
    // 40 starts at 40 and adds none.
    void SetCount(int count)
    {
        count_ = count;
        for (int i = static_cast<int>(context_->GetAttributes(GetTypeStatic())->Size()) - 1; i < count; ++i)
        {
            // The offset of values_[i] inside Growing, so the attribute reads and writes that int
            // in place.
            AttributeInfo info(VAR_INT, "", MORVEK_OFFSETOF(Growing, values_) + sizeof(int) * i, Variant(0),
                AM_DEFAULT);
            info.name_ = "Value" + String(i);
            context_->RegisterAttribute<Growing>(info);
        }
    }

    int count_ = 0;
    int values_[64] = {};
};

TEST_F(SerializableTest, AttributesAppendedDuringALoadAreLoadedInTheSamePass)
{
    Growing::RegisterObject(context_);
    SharedPtr<Growing> source(new Growing(context_));
    source->SetCount(40);
    for (int i = 0; i < 40; ++i)
        source->values_[i] = i * 3 + 1;
    VectorBuffer record;
    ASSERT_TRUE(source->Save(record));
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = SaveToDocument(*source, *xml);

    // A fresh context starts with the one registered attribute.
    for (int form = 0; form < 2; ++form)
    {
        // Each form gets a fresh context, so the Value attributes do not exist yet; they must be
        // registered when Count is set and then loaded in the same pass.
        SharedPtr<Context> fresh(new Context());
        Growing::RegisterObject(fresh);
        SharedPtr<Growing> loaded(new Growing(fresh));
        // The record is rewound for each pass, though only the binary form reads it.
        record.Seek(0);
        EXPECT_TRUE(form == 0 ? loaded->Load(record) : loaded->LoadXML(root));
        EXPECT_EQ(loaded->count_, 40);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(loaded->values_[i], i * 3 + 1) << "form " << form << " value " << i;
    }
}

TEST_F(SerializableTest, NetworkStateIsCreatedOnceWithTheNetworkAttributes)
{
    SharedPtr<AllTypes> object(new AllTypes(context_));
    // No network state exists until AllocateNetworkState is called; a second call keeps the same
    // state, and the attribute list pointer stays the same.
    EXPECT_EQ(object->GetNetworkState(), nullptr);
    const Vector<AttributeInfo>* networkAttributes = object->GetNetworkAttributes();
    ASSERT_NE(networkAttributes, nullptr);
    object->AllocateNetworkState();
    NetworkState* state = object->GetNetworkState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->attributes_, networkAttributes);
    // One current value slot for each network attribute.
    EXPECT_EQ(state->currentValues_.Size(), networkAttributes->Size());
    object->AllocateNetworkState();
    EXPECT_EQ(object->GetNetworkState(), state);
    EXPECT_EQ(object->GetNetworkAttributes(), networkAttributes);
}

}
